#pragma once

// CBaseView: the engine's view and render-pass driver. A camera with a
// viewport that, once per frame, fills the frame's display list with render
// passes and drawables (buildDisplayList) and then draws them (render).
// Every step of building and drawing a frame is one virtual operation, so a
// derived view (the game camera) can replace any of them.
//
// Calling order each frame, per player view: setViewportRect,
// buildDisplayList, render. There is one display list in the program; views
// fill and draw it one after the other, so the second view's build clears
// what the first drew.
//
// The operations live in the files of their topic: base_view.cpp (the view
// and the frame), render_passes.cpp (building, ordering and sorting passes),
// view_lights.cpp (lights and shadow-map passes), pass_draw.cpp (drawing the
// passes), set_draw.cpp (the portal set's scene and its drawing).
//
// Units: feet, radians (a positive pitch looks down). The field of view is
// kept as the renderer's zoom factor times 18. Main thread only, inside the
// frame (the renderer's render lock is held by the caller).

#include <cstdint>

#include "base/core/render_stats.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "scene/render_context.h"
#include "scene/view_pass.h"

class CActorBase;
class CBasicLightInfo;
class CDisplayList;
struct SDisplayListEntry;
struct SDisplayListLight;

/// The pass kinds.
enum : uint32_t {
  kPassMain = 1,
  kPassShadowMap = 2,
  kPassMirror = 3,
  kPassGizmo = 4,
  kPassDepthCopy = 6,
  kPassWaterReflection = 7,
  kPassWaterRefraction = 8,
  kPassGameView = 101,
};

/// The room marks of the display list (one byte per portal-set room).
enum : uint8_t {
  kRoomMarkCamera = 0x1,  ///< seen by a pass without light or mirror
  kRoomMarkMirror = 0x2,
  kRoomMarkShadow = 0x4,
};

/// Entry flags the passes read beyond those the display list names.
enum : uint32_t {
  kEntryRefractive = 0x400,         ///< the back buffer is copied before it draws
  kEntryProjectorReceiver = 0x1000, ///< lit by projector lights
  kEntryDepthSorted = 0x20000,      ///< sorted by view depth, not box distance
};

/// Rooms a view keeps from its last rendered frame.
constexpr int32_t kViewVisibleRooms = 75;
/// Projector receivers a frame keeps; later ones are not lit by projectors.
constexpr int32_t kProjectorReceivers = 32;
/// Light indices the light gathering's visited table covers.
constexpr int32_t kVisitedLights = 2000;
/// The clip distances of the main camera.
constexpr float kViewNearClip = 0.25f;
constexpr float kViewMinFarClip = 2048.0f;
constexpr float kViewMaxFarClip = 30000.0f;
/// The water passes' render textures are this size.
constexpr int32_t kWaterTextureWidth = 800;
constexpr int32_t kWaterTextureHeight = 600;

/// The record a queued callback of the display list is called with: the
/// pair being run (updated before each call), the list and the view.
struct SQueuedCallbackCall {
  const void* pair;  ///< the list's SDisplayListCallback being run
  CDisplayList* list;
  class CBaseView* view;
};

/// The frame's projector receivers (entries with 0x1000), filled by the
/// pass-list build and read by the projector light passes until the next
/// frame's build.
struct SProjectorReceivers {
  int32_t count;
  SDisplayListEntry* items[kProjectorReceivers];
};
extern SProjectorReceivers g_projectorReceivers;

/// The "Rendering" tunables (variable table group "Rendering").
struct SRenderingTunables {
  bool renderSetShadows = true;    ///< "Render set shadows"
  bool renderActorShadows = true;  ///< "Render actor shadows"
  bool renderAmbientOnly = false;  ///< "Render ambient only"
  /// "Render dynamic lights on set": listed for the developer; the set's
  /// drawing does not consult it.
  bool renderDynamicLightsOnSet = true;
};
extern SRenderingTunables g_renderingTunables;

/// The views' switches that the game and the developer tools set.
struct SViewSwitches {
  bool drawEffects = true;           ///< the effects system's drawables are collected
  bool physicsDebug = false;         ///< the physics world's debug drawing
  bool editorSecondLayer = false;    ///< the editor tools' second debug layer
  int32_t firstProjectorShadowSlot = 0;  ///< first 2D shadow map projector lights may take
  int32_t depthRenderTexture = -1;   ///< the game's depth render texture, -1 none
  int32_t screenCopyTexture = -1;    ///< the screen-copy render texture, -1 none
  /// The frame leaves out work that changes no pixel of the picture (a
  /// post-processing step that only copies, a pass's objects that cannot
  /// land where the pass's picture is read); off, everything is drawn as
  /// it always was, for the comparisons that prove the picture the same.
  bool skipUnseenWork = true;
  /// A post-processing chain that only copies the picture (hdrChainOnly-
  /// Quantizes) still takes it through its 8-bit copy, so that what the
  /// frame draws over it blends over the 8-bit picture. Off (a software
  /// renderer's default), the chain is left out and the picture keeps its
  /// precision until the present: a translucent pixel of the HUD may then
  /// differ by a level of a channel.
  bool quantizeBeforeOverlays = true;
  /// With skipUnseenWork, the depth copy pass is left out: no shader the
  /// game draws with samples its stage (kStageDepthTexture), so its
  /// full-screen quad changes no pixel. The game sets it on a software
  /// renderer, where that quad costs as much as a full-screen copy; a
  /// graphics card's frame keeps the pass.
  bool leaveOutDepthCopy = false;
  /// With skipUnseenWork, the main pass and the water's refraction draw
  /// their sky after the opaque world and the foliage, as a far backdrop
  /// that fills only the pixels nothing covers
  /// (CPortalSetDrawing::renderSkyBehindWorld), in place of first under
  /// everything: the same picture, without shading the sky under what hides
  /// it. Where the opaque world has draws that blend (over what lies behind
  /// them, the sky among it), those wait and the sky comes before them and
  /// the foliage. The game sets it on a software renderer, where each of
  /// those pixels costs the processor; a graphics card's frame draws the
  /// sky first.
  bool skyAfterWorld = false;
  /// With skipUnseenWork, the lake surface is drawn without blending: its
  /// shader writes alpha 1, so blending gives the same pixels for a read of
  /// each. The game sets it on a software renderer.
  bool unblendedWater = false;
  /// The lake surface's plain shader (half the texture reads, a slightly
  /// different picture): the game's choice (the settings' waterShader).
  bool plainWaterShader = false;
};
extern SViewSwitches g_viewSwitches;

class CBaseView {
 public:
  /// Pass-flag defaults, then the view's defaults (not through the vtable).
  CBaseView();
  CBaseView(const CBaseView&) = delete;
  CBaseView& operator=(const CBaseView&) = delete;

  // ---------------------------------------------------------------- slots 0-5
  virtual ~CBaseView();
  /// Back to the defaults (setDefaults).
  virtual void reset();
  /// The default of every field.
  virtual void setDefaults();
  /// Stores position, passPosition and angles.
  virtual void setCamera(const CVector& newPosition, const CEulerAngles& newAngles);
  /// Height of each black bar that shows a getAspectRatio picture in the
  /// viewport; 0 when the viewport is as wide or wider.
  virtual int32_t getLetterboxSize();
  /// 16/9.
  virtual float getAspectRatio();

  // ---------------------------------------------------------------- building (6-18)
  /// Clears the list, then setupCamera, buildPasses, collectScene.
  virtual void buildDisplayList(CDisplayList& list);
  /// The renderer's camera, the clip distances, the pass type and the first pass.
  virtual void setupCamera(CDisplayList& list);
  /// Completes the first pass and builds the others with their rooms.
  virtual void buildPasses(CDisplayList& list);
  /// Mirror passes, gizmo passes and the depth copy.
  virtual void addRenderTargetPasses(CDisplayList& list);
  /// Visible rooms of the passes that need their own.
  virtual void computePassVisibility(CDisplayList& list);
  /// The list's sceneHull and sceneVolume.
  virtual void computeSceneBounds(CDisplayList& list);
  /// The list's light records and outdoorVisible.
  virtual void collectLights(CDisplayList& list);
  /// Culls one light and appends its record.
  virtual void addLight(CDisplayList& list, const CBasicLightInfo& light);
  /// The list's viewpointVolume.
  virtual void computeViewpointBounds(CDisplayList& list);
  /// Chooses the shadow-casting lights, gives them slots, appends their passes.
  virtual void addShadowPasses(CDisplayList& list);
  /// Visible rooms of the shadow-map passes.
  virtual void resolvePassRooms(CDisplayList& list);
  /// The view-instance queue, the portal set's scene, the effects' drawables.
  virtual void collectScene(CDisplayList& list);
  /// Developer drawing (editor layers, physics debug drawing).
  virtual void collectDebugDraw(CDisplayList& list);

  // ---------------------------------------------------------------- drawing (19-37)
  /// Clears the stats, orders and sorts the passes, draws them, then keeps
  /// the camera room and the visible rooms.
  virtual void render(CDisplayList& list);
  /// passOrder: the passes in reverse creation order.
  virtual void orderPasses(CDisplayList& list);
  /// The frame's caster lists, then buildPassList for every pass.
  virtual void buildPassLists(CDisplayList& list);
  /// One pass's sortedItems, items and itemCount.
  virtual void buildPassList(CDisplayList& list, SViewPass& pass);
  /// renderPass for each pass in passOrder.
  virtual void renderAllPasses(CDisplayList& list);
  /// Draws one pass by its light, mirror, gizmo or kind.
  virtual void renderPass(CDisplayList& list, SViewPass& pass);
  /// Starts a render-to-texture pass (kinds 3, 4, 6, 7, 8; others are fatal).
  virtual void beginRenderRTTScene(CDisplayList& list, SViewPass& pass);
  /// renderScene.
  virtual void renderRTTSceneContents(CDisplayList& list, SViewPass& pass);
  /// Finishes a render-to-texture pass (the mirror's blur included).
  virtual void endRenderRTTScene(CDisplayList& list, SViewPass& pass);
  /// The depth copy: the far value in every texel of the target.
  virtual void renderDepthPass(CDisplayList& list, SViewPass& pass);
  /// renderLitScene.
  virtual void renderScene(CDisplayList& list, SViewPass& pass);
  /// Every opaque or transparent item through its draw function (kind 11).
  virtual void renderItemsDirect(CDisplayList& list, SViewPass& pass);
  /// Begins the scene and sends the pass camera to the renderer.
  virtual void beginPass(CDisplayList& list, SViewPass& pass);
  /// renderScene.
  virtual void renderMainPassContents(CDisplayList& list, SViewPass& pass);
  /// Nothing.
  virtual void endPass(CDisplayList& list, SViewPass& pass);
  /// The lit scene of a main, mirror or gizmo pass.
  virtual void renderLitScene(CDisplayList& list, SViewPass& pass);
  virtual void renderOpaqueItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx);
  virtual void renderLightPasses(CDisplayList& list, SViewPass& pass, SRenderContext& ctx);
  virtual void renderTransparentItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx);

  // ---------------------------------------------------------------- shadow maps (38-42)
  virtual void beginShadowMapPass(CDisplayList& list, SViewPass& pass);
  virtual void renderShadowMapPass(CDisplayList& list, SViewPass& pass);
  virtual void endShadowMapPass(CDisplayList& list, SViewPass& pass);
  /// Calls every queued callback of the list with an SQueuedCallbackCall.
  virtual void runQueuedCallbacks(CDisplayList& list);
  /// Developer overlay: each shadow-map pass shown as a 128 x 128 tile.
  virtual void drawShadowMapThumbnails(CDisplayList& list);

  // ---------------------------------------------------------------- water (43-48)
  /// Appends the kind-7 pass (the eye mirrored in the water plane) when its
  /// volume meets the scene.
  virtual void addWaterReflectionPass(CDisplayList& list);
  virtual void renderWaterReflectionScene(CDisplayList& list, SViewPass& pass);
  /// Appends the kind-8 pass when its volume meets the scene.
  virtual void addWaterRefractionPass(CDisplayList& list);
  virtual void renderWaterRefractionScene(CDisplayList& list, SViewPass& pass);
  virtual void renderItemsOutsideWater(CDisplayList& list, SViewPass& pass, SRenderContext& ctx);
  virtual void renderTransparentOutsideWater(CDisplayList& list, SViewPass& pass,
                                             SRenderContext& ctx);

  // ---------------------------------------------------------------- non-virtual
  /// The viewport in the renderer's virtual coordinates.
  void setViewportRect(float left, float top, float right, float bottom);
  /// fieldOfView := zoom x 18.
  void setFieldOfView(float zoom, uint32_t mode);
  /// fieldOfView := value as given.
  void setFieldOfViewRaw(float value, uint32_t mode);
  /// The zoom factor (fieldOfView / 18).
  float getFieldOfView() const;
  /// Appends the two 800 x 600 water textures to the render-texture table
  /// and keeps their indices. Runs in the game's render-texture set-up.
  /// divisor: the water textures' sides are 800 x 600 divided by it (2 for
  /// the reduced water detail).
  static void reserveRenderTextures(int32_t divisor = 1);
  /// The gizmo step of addRenderTargetPasses: appends the render-to-texture
  /// gizmo passes and returns how many; none until the gizmo manager
  /// installs its builder (null removes it).
  using GizmoPassBuilder = int32_t (*)(CDisplayList& list);
  static void setGizmoPassBuilder(GizmoPassBuilder builder);
  static int32_t waterReflectionTexture;  ///< -1 until reserved
  static int32_t waterRefractionTexture;  ///< -1 until reserved

  // Pass-drawing helpers.
  /// The ambient context of a lit scene; drawingTransparent selects half alpha handling.
  static void setupAmbientContext(SRenderContext& ctx, CDisplayList& list, bool drawingTransparent);
  /// Room ambient or probe, the shader mode, then the item's draw function.
  static void drawItemAmbient(SRenderContext& ctx);
  /// The additive context of the light record in ctx.light.
  static void setupLightContext(SRenderContext& ctx);
  /// True when the light record does not light the item.
  static bool lightSkipsItem(const SDisplayListEntry& item, const SDisplayListLight& light);
  /// The 13-tap blur into shader constants 50 (offsets) and 51 (weights).
  static void computeBlurKernel(float width, float height, float weightScale, float offsetScale);
  /// Shader constants 52, 53 and 54 := the 4 x 4 identity.
  static void setIdentityLightMatrices();
  /// The view's lights for drawing outside the passes (decals): the first
  /// directional light of the list the view last drew when that frame saw an
  /// outdoor room, else renderer light 0 dark; then the camera room's
  /// ambient colour (black outside the rooms).
  void setupLights() const;

  // ---------------------------------------------------------------- fields
  CMatrix orientation;  ///< from angles; refreshed by addWaterReflectionPass
  CVector position = {0.0f, 0.0f, 0.0f};
  CEulerAngles angles = {0.0f, 0.0f, 0.0f};
  float fieldOfView = 28.0f;  ///< zoom x 18
  float viewport[4] = {};     ///< left, top, right, bottom
  uint32_t aspectMode = 0;    ///< 0 fit 4:3, 1 horizontal, 2 vertical
  CVector referencePoint = {0.0f, 0.0f, 0.0f};
  SRenderPassFlags passFlags;  ///< the main pass's switches, rebuilt every frame
  uint8_t cameraLocked = 0;
  CVector passPosition = {0.0f, 0.0f, 0.0f};  ///< the first pass's eye point
  int32_t cameraRoom = -1;
  int32_t visibleRoomCount = 0;
  int32_t visibleRooms[kViewVisibleRooms] = {};
  SRenderStats stats[5] = {};
  /// Where the sound listener stands (the game view keeps it).
  CVector listenerPosition = {0.0f, 0.0f, 0.0f};
  /// Set by the cinematic player while a cinematic drives the view.
  bool cinematic = false;
  /// The list the view last drew (render), null before its first frame.
  const CDisplayList* renderedList = nullptr;
};

// ---------------------------------------------------------------- outside the view
// What the view calls of the portal set's scene collection (set_draw.cpp).

/// Adds the current portal set's entries and actors to the list.
void collectPortalSetScene(CDisplayList& list);
