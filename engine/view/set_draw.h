#pragma once

// The portal set's part of a frame: what the set adds to the display list
// (one entry for all its opaque geometry, one entry per translucent room mesh
// seen by a lit pass, and its actors), its background (clear and sky), and
// the drawing of its room meshes.
//
// Opaque room geometry is never recorded mesh by mesh. The whole-set entry's
// draw function switches on the render context's kind: the ambient draw
// sorts the visible meshes into buckets by material, lighting technique and
// transform kind so that each material is selected once and meshes without
// a transform of their own go to the card in packet lists of up to 2048; the
// light draws of the same lit scene walk those buckets again; depth and
// shadow draws sort opaque meshes front to back.
//
// Lighting techniques of a room mesh: 0 unlit, 1 light-mapped, 2 vertex-lit,
// 3 room-ambient, 4, 5, 6 the same three with the directional (moon) light.
// Techniques 1-6 take the context's set shader mode pair of their kind
// (without sun for 1-3, with sun for 4-6); technique 0 always draws with
// shader mode 53.
//
// The buckets, the packet queue and the material marks are static and
// rebuilt every frame: main thread only, not re-entrant.

#include <cstdint>

class CActorBase;
class CBoundingBox;
class CDisplayList;
class CMaterialGen3;
class CVector;
struct SCullSlabList;
struct SLightingProbe;
struct SRenderContext;
struct SRenderPassFlags;
struct SRoomMesh;
struct STextureRef;

/// Meshes one packet list draws.
constexpr int32_t kMeshPacketQueue = 2048;
/// Lighting techniques and transform kinds of the buckets.
constexpr int32_t kSetTechniques = 7;
constexpr int32_t kSetTransformKinds = 3;
/// Shader mode of technique 0.
constexpr uint32_t kUnlitSetShaderMode = 53;
/// A material seen within this distance of the camera gets cache state 2.
constexpr float kMaterialPriorityDistance = 50.0f;
/// An actor whose sphere surface is nearer than this gets cache state 2.
constexpr float kActorCacheDistance = 10.0f;
/// sortBias of the whole-set entry: it sorts before every other opaque item.
constexpr float kSetEntrySortBias = -10000.0f;
/// Flags of the whole-set entry (opaque, caster, set geometry, projector
/// receiver) and of a translucent room mesh (translucent, set geometry).
constexpr uint32_t kSetEntryFlags = 0x1025;
constexpr uint32_t kSetMeshEntryFlags = 0x22;
/// Actor flags the scene collection reads.
constexpr uint32_t kActorFlagAlwaysVisible = 0x200;
constexpr uint32_t kActorFlagAlwaysDrawn = 0x400;

/// The set-drawing "Rendering" tunables, all on at start.
struct SSetDrawTunables {
  bool renderSet = true;             ///< "Render set"
  bool renderActors = true;          ///< "Render actors"
  bool renderOpaqueSet = true;       ///< "Render opaque set"
  bool renderTransparentSet = true;  ///< "Render transparent set"
  bool renderLightMappedSet = true;  ///< "Render light mapped set"
  bool renderVertexLitSet = true;    ///< "Render vertex lit set"
};
extern SSetDrawTunables g_setDrawTunables;

/// The device-facing steps of the set drawing and the services of other
/// layers it calls. Material selection and mesh and packet drawing go
/// through the render context's drawing steps (setContextDrawOps); tests
/// replace both with recorders. The atmosphere's services start narrow:
/// no moon, no sky box, no water backdrop.
struct SSetDrawOps {
  void (*setShaderMode)(uint32_t mode);
  /// A room texture into a stage.
  void (*selectTexture)(STextureRef* ref, int32_t stage);
  void (*selectWhiteTexture)(int32_t stage);
  /// The room's ambient colour (black for -1).
  void (*applyRoomAmbient)(int32_t room);
  /// The probe's environment map; the default maps for null.
  void (*selectEnvironmentMap)(const SLightingProbe* probe);
  /// The set's moon colour, its three components summed.
  float (*moonColourSum)();
  /// The global sky box is missing or empty.
  bool (*skyBoxEmpty)();
  void (*renderSkyBox)(uint32_t skyRenderWord);
  /// A sky drawn after the world: makes its group current and says whether
  /// the sky starts with a clear (CSkyBox::beginGroup), and draws its layers
  /// without that clear (CSkyBox::renderLayers).
  bool (*beginSkyBoxGroup)(uint32_t skyRenderWord);
  void (*renderSkyBoxLayers)(uint32_t skyRenderWord);
  void (*renderWaterBackdrop)();
  /// Whether the water's backdrop writes depth (the camera under the
  /// surface): what is drawn after it must be tested against it.
  bool (*waterBackdropWritesDepth)();
  /// A material's texture cache state (2: wanted soon).
  void (*setMaterialCacheState)(CMaterialGen3* material, int32_t state);
  /// The first actor of the game's actor list (linked by getGameListNext);
  /// by default the game's (g_game), none without a game.
  CActorBase* (*firstActor)();
  /// The renderer's light 0 colour (the sun or moon an ambient context
  /// sends): read, and set.
  void (*getSunColour)(float* rgb);
  void (*setSunColour)(const float* rgb);
};
/// The engine's own steps.
SSetDrawOps defaultSetDrawOps();
/// Replaces the steps; returns the previous ones.
SSetDrawOps setSetDrawOps(const SSetDrawOps& ops);

/// The set drawing of the current portal set (gPortalSet). Named as the set's
/// own operations; kept here because they draw through the display list.
class CPortalSetDrawing {
 public:
  /// Adds the set's entries and its actors to the list (the whole-set entry,
  /// translucent meshes of rooms seen by a lit pass, actors of the first
  /// pass's potentially visible rooms).
  static void collectScene(CDisplayList& list);
  /// Clear and sky at the start of a lit scene.
  static void renderBackground(const SRenderContext& ctx, bool drawSky);
  /// The start of a lit scene whose sky is drawn after its opaque world
  /// (renderSkyBehindWorld): the clears renderBackground would make, the
  /// sky's own among them, and true. When the sky can't wait (no sky to
  /// draw, a mirror's pass, or a water backdrop that writes depth), the
  /// whole background as renderBackground draws it, and false.
  static bool renderBackgroundBeforeWorld(const SRenderContext& ctx);
  /// The sky and the water's backdrop of renderBackgroundBeforeWorld's
  /// scene, as a far backdrop (setFarBackdrop): they fill only the pixels
  /// that nothing drawn since covers, with what renderBackground would have
  /// left there. Called after the opaque world's draws that don't blend
  /// and before any that blends over what lies behind it.
  static void renderSkyBehindWorld(const SRenderContext& ctx);
  /// Technique 0-6 of a mesh in its drawing room (the mesh's room word), or
  /// -1 when it is not drawn.
  static int32_t selectMeshTechnique(const SRenderPassFlags& flags, const SRoomMesh& mesh);
  /// Marks the mesh's material (once a frame) when the camera point lies
  /// within 50 units of its world box.
  static void updateMaterialPriority(const SRoomMesh& mesh, const CVector& camera);
  /// Kind 1: under the mesh's own transform; kind 2: at its brush placement.
  static void drawMeshTransformed(SRoomMesh& mesh, int32_t kind);
  /// True when the box lies wholly outside one slab (either side); false
  /// for no slab list.
  static bool boxOutsideSlabs(const SCullSlabList* slabs, const CBoundingBox& box);
  /// The room's ambient colour to the renderer (black for -1).
  static void applyRoomAmbient(int32_t room);
  /// The set's moon colour, its three components summed.
  static float moonColourSum();
  /// The sky box of a room (nothing for an invalid room).
  static void renderRoomSkyBox(int32_t room);
  /// Display-list entries name a lighting probe by number: its index in the
  /// set's probes + 1; 0 for none.
  static uint32_t probeNumber(const SLightingProbe* probe);
  static const SLightingProbe* probeFromNumber(uint32_t number);
  /// The frame's material mark of a set material (2 once marked), for tests.
  static uint32_t materialMark(int32_t material);
};

/// Draw function of the whole-set entry: dispatches on the context kind.
void setGeometryDraw(SRenderContext* ctx);
/// Draw function of a translucent room mesh entry (userData: the mesh).
void setMeshDraw(SRenderContext* ctx);
/// Appends the mesh's packet to the queue; a full queue is drawn first.
void queueMeshPacket(SRoomMesh& mesh);
/// Draws the queued packets as one list and empties the queue.
void flushMeshPackets();
