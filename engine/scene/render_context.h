#pragma once

// Render contexts: what kind of drawing is going on (plain, ambient pass,
// additive light pass, shadow map, refraction pre-pass, ...), which light
// and shader modes apply, and the switches of the current pass. A context is
// built on the stack of whoever draws one scene or one object, handed to the
// display list's draw callbacks and, at the bottom, to the two drawing
// operations below: renderMeshWithContext for rigid geometry and
// CDemonSet::renderBoneMesh for skinned geometry with morph targets.
//
// Calling order: SRenderContext::init; set kind, the lights, the caller's
// shader modes and the view words; SRenderContext::setPassFlags with a local
// SRenderPassFlags filled by setDefaults and setPassType; for pass types 2
// and 3 applyPassLighting. The context is then passed down unchanged.
//
// Threads: the thread that draws the frame. The morph scratch and the
// context-draw saved state are single global instances.

#include <cstdint>
#include <limits>

#include "render/material_select.h"
#include "render/mesh.h"

class CBasicLightInfo;
class CMaterialGen3;
class CDisplayList;
class CBaseView;
struct SDisplayListEntry;
struct SViewPass;
struct SCullSlabList;

/// Context kinds.
enum : uint32_t {
  kContextPlain = 0,
  kContextWhite = 1,
  kContextAmbient = 3,
  kContextLight = 4,
  kContextDepth = 8,
  kContextLightAlt = 9,
  kContextAsSet = 11,
  kContextDepthAlt = 12,
  kContextRefraction = 13,
  kContextProjector = 14,
};

/// Material flags the context drawing reads.
constexpr uint32_t kMaterialTakesLightA = 0x2;
constexpr uint32_t kMaterialTakesLightB = 0x8;
constexpr uint32_t kMaterialRefracts = 0x800;
constexpr uint32_t kMaterialTwoSided = 0x1000;

/// The switches of a light that the shadow decision reads.
struct SLightShadowSwitches {
  uint8_t lightSetFlag;
  uint8_t lightActorFlag;
  uint8_t castSetShadows;
  uint8_t castActorShadows;
  uint8_t sixthSwitch;  ///< the light's sixth switch (left out of set lighting)
  uint32_t lightType;
};

/// The pass switches, always copied whole.
struct SRenderPassFlags {
  uint32_t passType;         ///< 0-6; 5 is stored as 4
  uint8_t unlit;             ///< no lights gathered; every set shader mode 53
  uint8_t switchByte;        ///< 1 only for pass type 1
  uint8_t setLightingSwitch; ///< set geometry uses modes 56, 57, 63, 64
  uint8_t probeSwitch;       ///< ambient from lighting probes: modes 58, 59
  uint32_t mode;             ///< always 3
  uint8_t lightsViaRooms;
  uint8_t portalVisibility;  ///< default 1
  uint8_t postProcessing;    ///< default 1
  uint8_t halfAlpha;         ///< default 0
  uint32_t word;             ///< default 0
  uint8_t extraSwitches[3];  ///< default 0; the first is read by set drawing
  uint8_t pad;

  /// Stores the type (5 as 4) and its switches; mode 3; nothing else changes.
  void setPassType(uint32_t type);
  /// Defaults, then pass type 4 when the camera stands in an outdoor room of
  /// a loaded portal set, else pass type 1.
  void setDefaults();
  /// 0, 1 or 3: how a light casts shadows in this pass (1 takes a 2D map).
  uint32_t getShadowMode(const SLightShadowSwitches& light) const;
  /// The same for a light record (its skip switch is the sixth).
  uint32_t getShadowMode(const CBasicLightInfo& light) const;
};
static_assert(sizeof(SRenderPassFlags) == 24, "copied whole by assignment");

/// What the pass switches read of the current portal set. Whoever owns the
/// portal set installs these; unset, no set is loaded and there is no moon.
struct SRenderPortalSetSource {
  /// A set is loaded, its camera room is valid and that room is outdoor.
  bool (*cameraInOutdoorRoom)() = nullptr;
  /// The set's moon-light flag.
  bool (*moonLightFlag)() = nullptr;
};
void setRenderPortalSetSource(const SRenderPortalSetSource& source);

struct SRenderContext {
  uint32_t kind;
  CBasicLightInfo* light;        ///< light of a light pass
  uint32_t word;                 ///< cleared by init
  CBasicLightInfo* secondLight;  ///< second light of an ambient pass, or null
  uint32_t setShaderModes[6];    ///< three pairs (without sun, with sun)
  uint32_t shadowShaderMode;     ///< set by the caller
  uint32_t lightShaderMode;      ///< set by the caller
  uint32_t refractionShaderMode; ///< 65 after updateInputIds
  SRenderPassFlags passFlags;
  // Set and read by the views only.
  SDisplayListEntry* currentItem;
  CDisplayList* list;
  CBaseView* view;
  SViewPass* pass;
  const SCullSlabList* volume;
  /// The pass draws the water surface, around its own camera and uncut by
  /// any clip plane, after the scene: what the surface hides from that
  /// camera need not be drawn.
  bool waterDrawnOver = false;
  /// What lies wholly above this height cannot show where the pass's
  /// picture is read (the water's refraction texture, read where the
  /// surface is seen from above): the pass leaves it out. Infinity: the
  /// pass draws everything.
  float keepBelow = std::numeric_limits<float>::infinity();
  /// What lies wholly below this height is cut away by the pass's clip
  /// plane (the water's reflection): the pass leaves it out. Minus
  /// infinity: the pass draws everything.
  float keepAbove = -std::numeric_limits<float>::infinity();

  /// Clears every field up to passFlags, default pass flags, updateInputIds.
  /// The view words are left as they are.
  void init();
  void setPassFlags(const SRenderPassFlags& flags);
  void updateInputIds();
  /// The fixed two-light rig of pass types 2 and 3.
  void applyPassLighting();
};

/// Draws count meshes with their materials (one per mesh) by the context's
/// kind; transforms: count 4 x 4 row-vector matrices, or null.
void renderMeshWithContext(const SRenderContext* ctx, CMesh* const* meshes,
                           CMaterialGen3* const* materials, int32_t count, const float* transforms);

/// Skinned drawing. The skinned-model set's other members join this class
/// where that set is built.
class CDemonSet {
 public:
  /// Draws count (at least 1) packets in runs of equal material; weights
  /// (or null) morph the first packet (only with a one-packet list).
  static void renderBoneMesh(const SRenderContext* ctx, CRenderPacket* const* packets,
                             CMaterialGen3* const* materials, int32_t count,
                             const SMorphWeights* weights);
  static void renderBoneMeshSimple(const SRenderContext* ctx, CRenderPacket* const* packets,
                                   CMaterialGen3* const* materials, int32_t count);
  static void renderBoneMeshWithParams(const SRenderContext* ctx, CRenderPacket* packet,
                                       CMaterialGen3* material, const SMorphWeights* weights);
};

/// The device-facing steps of the two drawing operations. The defaults are
/// the engine's own (material selection, the stock white material, packet
/// drawing); tests put recorders in their place.
struct SContextDrawOps {
  void (*select)(CMaterialGen3* material);
  void (*selectOrBlack)(CMaterialGen3* material);
  void (*selectWhiteDiffuse)();
  void (*renderMesh)(CMesh* mesh);
  void (*renderPacketList)(CRenderPacket* const* packets, int32_t count);
  void (*triangleList)(const void* vertices, int32_t vertexCount, const uint16_t* faces,
                       int32_t faceCount);
  bool (*texturesLoaded)(const CMaterialGen3* material);
};
/// The engine's own steps.
SContextDrawOps defaultContextDrawOps();
/// Replaces the steps (tests); returns the previous ones.
SContextDrawOps setContextDrawOps(const SContextDrawOps& ops);
/// The steps in force.
const SContextDrawOps& getContextDrawOps();

/// Vertices and faces the morph scratch holds.
constexpr int32_t kMorphScratchVertices = 5000;
constexpr int32_t kMorphScratchFaces = 5000;
/// Bytes of one "BoneVertex".
constexpr int32_t kBoneVertexBytes = 92;

/// The morph scratch of skinned drawing (one static instance each). The
/// counts are 0 when the last skinned draw had no morphing.
extern uint8_t morphVertexBuffer[kMorphScratchVertices * kBoneVertexBytes];
extern uint16_t morphFaceBuffer[kMorphScratchFaces * 3];
extern uint32_t morphVertexCount;
extern uint32_t morphFaceCount;

// The context-draw saved state (contextDrawActive and the three saved
// values) lives with material selection, which reads it.
