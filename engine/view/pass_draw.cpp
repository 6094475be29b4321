/*
 * Draws the passes of a frame's display list: shadow maps, mirror and gizmo views, the depth copy,
 * the water's refraction and reflection, and the main scene. renderPass sorts a pass by its light,
 * then its mirror or render target, then its kind, and runs a begin, contents and end step for it.
 * A lit scene lays down ambient light on the opaque items, adds the dynamic lights, then draws
 * foliage, the water surface and the translucent items; an SRenderContext tells each item's draw
 * call which step it is in. The renderer's state is global, so the order of calls matters and
 * scenes save and restore what they change. Fog, foliage, water and probe textures go through
 * replaceable hooks.
 */
#include "view/pass_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/math/matrix4.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/foliage_hooks.h"
#include "render/frame_cycle.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "view/set_draw.h"
#include "world/cull_slab_list.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/water.h"
#include "base/math/angles.h"
#include "gamebase/game_base.h"

// The light passes reach a light's record from the context's light: the
// record starts with the light.
static_assert(std::is_standard_layout_v<SDisplayListLight>);
static_assert(offsetof(SDisplayListLight, info) == 0);

namespace {

// Serves as the zero translation of item matrices and also as zero angles when the mirror blur
// resets the camera.
const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
constexpr uint32_t kRenderFlagsLit = 192;
constexpr uint32_t kRenderFlagsAdditive = 64;
// How far under the water surface the reflection pass still draws, feet.
constexpr float kReflectionClipDepth = 1.0f;

// The hooks the scene code calls through; they start as the defaults and are swapped as a whole by
// setPassDrawHooks.
SPassDrawHooks g_hooks = defaultPassDrawHooks();


void setConstant2(int32_t id, float a, float b) {
  const float values[2] = {a, b};
  CMini3D::setShaderConstant(id, values, 2);
}

// Read as a signed number so that callers can take a negative slot to mean that the light has no
// shadow map.
int32_t shadowSlotOf(const SDisplayListLight& record) { return static_cast<int32_t>(record.shadowSlot); }

float shadowMapWidth(int32_t slot) {
  // A light without a shadow map comes in with a negative slot; it gets width 0 instead of a read
  // outside the table.
  if (slot < 0 || slot >= kMaxRenderTargetsPerKind) return 0.0f;
  return static_cast<float>(renderTargetConfig.shadowMapSize[slot][0]);
}

float shadowCubeEdge(int32_t slot) {
  if (slot < 0 || slot >= kMaxRenderTargetsPerKind) return 0.0f;
  return static_cast<float>(renderTargetConfig.shadowCubeMapEdge[slot]);
}

void renderTextureSize(int32_t index, float& width, float& height) {
  // Both results are zeroed before the index check, so an unset texture index such as -1 yields a
  // size of 0 by 0 and not uninitialized values.
  width = height = 0.0f;
  if (index < 0 || index >= kMaxRenderTextures) return;
  width = static_cast<float>(renderTargetConfig.renderTextureSize[index][0]);
  height = static_cast<float>(renderTargetConfig.renderTextureSize[index][1]);
}

const SDisplayListLight& recordOf(const CBasicLightInfo* light) {
  // Valid only for a light that is the info member of a display list record, because the cast
  // relies on that member sitting at offset 0. A light standing alone would make the caller read
  // past its end.
  return *reinterpret_cast<const SDisplayListLight*>(light);
}

// The directional lights light and shadow the ambient pass.
bool directionalShadowsOn(const CDisplayList& list) {
  // Something outdoors must be in view. While the set's moonLightFlag is on, a list of pass type 1
  // still goes without.
  return list.outdoorVisible != 0 &&
         (gPortalSet->moonLightFlag == 0 || list.passFlags.passType != 1);
}

// Three cases: an item with its own transform is left alone, an identity item gets just the camera
// translation, and any other item also pushes its rotation and origin. Each call needs a matching
// popItemTransform after the draw.
void pushItemTransform(const SDisplayListEntry& item) {
  if ((item.flags & kEntryOwnTransform) != 0) return;
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  if ((item.flags & kEntryIdentity) == 0) CMini3D::pushTransform(item.rotation, item.origin);
}

void popItemTransform(const SDisplayListEntry& item) {
  // Pops in exactly the case where pushItemTransform pushed. The item's flags must not change
  // between the two calls, or the matrix stack loses its balance.
  if ((item.flags & (kEntryIdentity | kEntryOwnTransform)) == 0) CMini3D::popMatrix();
}

// Any flag bit from 0x80 up sends the item's probe before it draws.
bool wantsProbe(const SDisplayListEntry& item) { return item.flags >= kEntryProbe; }

// A screen quad of pre-transformed vertices over a target of w x h pixels,
// corners half a pixel up and left so texels map to pixels.
struct SQuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
// Eight fields of four bytes each. The array is handed to the renderer as raw vertices, so padding
// or an added field would shift what it reads.
static_assert(sizeof(SQuadVertex) == 32);

// The current colour as a vertex colour, each channel clamped to 0-1 (the
// depth copy's colour carries the far distance, which saturates).
uint32_t clampedColour() {
  const SMini3DState& s = g_mini3d;
  auto channel = [](float v) {
    const float c = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    // Adding a half rounds to the nearest step: 0.5 becomes 128, and a far distance of 1000 is
    // clamped to 1 and becomes 255.
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
  };
  return channel(s.colourA) << 24 | channel(s.colourR) << 16 | channel(s.colourG) << 8 | channel(s.colourB);
}

// Pre-transformed vertices carry their view depth: the quad lies on the
// near plane, in front of everything.
void drawTargetQuad(float width, float height) {
  // The quad takes its colour from the current renderer colour, so a caller that wants a certain
  // tint sets it before the call.
  const uint32_t c = clampedColour();
  const float z = g_mini3d.nearClip;
  // For a target 512 wide the quad runs from -0.5 to 511.5, which puts pixel centres on texel
  // centres.
  const float x0 = -0.5f;
  const float y0 = -0.5f;
  const float x1 = width - 0.5f;
  const float y1 = height - 0.5f;
  const SQuadVertex quad[4] = {{x0, y0, z, 1.0f, c, 0xFF000000u, 0.0f, 0.0f},
                               {x1, y0, z, 1.0f, c, 0xFF000000u, 1.0f, 0.0f},
                               {x1, y1, z, 1.0f, c, 0xFF000000u, 1.0f, 1.0f},
                               {x0, y1, z, 1.0f, c, 0xFF000000u, 0.0f, 1.0f}};
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyListIndexed(quad, 4, kIndices, 2);
}

// Expands along the first row. The callers use just the sign: a negative determinant means the
// camera's axes are mirrored, which reverses the winding of the triangles on screen.
float determinant3(const float* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The renderer states a lit scene changes, saved at its start.
struct SSceneStates {
  uint32_t destBlend;
  uint32_t blendEnabled;
  uint32_t shaderMode;
  uint32_t fogEnabled;
  uint32_t lightingMode;
  float colour[4];
};

SSceneStates saveSceneStates() {
  const SMini3DState& s = g_mini3d;
  // Filled by position, so the order must follow the members of SSceneStates. The colour is kept
  // alpha first, as setColor takes it.
  return {s.destBlend,    s.blendEnabled, getCurrentShaderMode(),
          s.fogEnabled,   s.lightingMode, {s.colourA, s.colourR, s.colourG, s.colourB}};
}

void restoreSceneStates(const SSceneStates& saved) {
  CMini3D::setDestBlend(saved.destBlend);
  g_mini3d.blendEnabled = saved.blendEnabled;
  CMini3D::setShaderMode(saved.shaderMode);
  g_mini3d.fogEnabled = saved.fogEnabled;
  CMini3D::setLightingMode(saved.lightingMode);
  CMini3D::setColor(saved.colour[0], saved.colour[1], saved.colour[2], saved.colour[3]);
}

// The context merely points at the view, list and pass, so it must not outlive them. init comes
// first because the lines after it fill in fields of the fresh context; callers that need another
// volume or kind set it afterwards.
void startSceneContext(SRenderContext& ctx, CBaseView& view, CDisplayList& list, SViewPass& pass) {
  ctx.init();
  ctx.view = &view;
  ctx.list = &list;
  ctx.pass = &pass;
  ctx.currentItem = nullptr;
  ctx.volume = &list.sceneVolume;
  ctx.waterDrawnOver = false;
}

// Half alpha, the directional light, the pass flags, and each item's room
// and probe (found once a frame).
void prepareSceneItems(SRenderContext& ctx, CDisplayList& list, SViewPass& pass) {
  if (list.passFlags.halfAlpha != 0) {
    CMini3D::setAlpha(0.5f);
    g_mini3d.blendEnabled = 1;
  }
  if (list.outdoorVisible != 0) ctx.secondLight = &list.directionalLights[0].info;
  ctx.setPassFlags(list.passFlags);
  ctx.applyPassLighting();
  CPortalSet& set = *gPortalSet;
  // The entries are shared by the passes of a frame. Room -1 and probe 0 mean not looked up yet,
  // so a later pass finds the results of an earlier one and skips the search.
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if (item.room == -1) item.room = set.findRoomForPoint(item.centre);
    if (list.passFlags.probeSwitch != 0 && item.nearestLight == 0) {
      // The room has to be settled before this line because the probe search takes it as an
      // argument.
      item.nearestLight = CPortalSetDrawing::probeNumber(set.findNearestLightingProbe(item.centre, item.room));
    }
  }
}

void selectDepthTextureStage() {
  const int32_t depth = g_viewSwitches.depthRenderTexture;
  if (depth >= 0) {
    CMini3D::selectRenderTexture(depth, kStageDepthTexture);
    CMini3D::setTextureFilter(1, kStageDepthTexture);
  } else {
    // With no depth texture the stage gets plain white, so that it does not keep whatever an
    // earlier draw had selected.
    CMini3D::selectWhiteTexture(kStageDepthTexture);
  }
}

// The refraction texture is read by the water surface only: the main pass's
// (from the refraction pass's own camera) unless a mirror or a gizmo pass of
// the frame draws the surface too, from a camera of its own.
bool refractionReadOnlyByMainPass(const CDisplayList& list) {
  // The count is capped at the table size, so the loop cannot run past the pass array.
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) {
    const SViewPass& pass = list.passes[i];
    if (pass.mirror != nullptr || pass.renderTarget != nullptr || pass.kind == kPassMirror ||
        pass.kind == kPassGizmo) {
      return false;
    }
  }
  return true;
}

// Half the height of an item's box in the world.
float itemVerticalReach(const SDisplayListEntry& item) {
  // Entries 1, 4 and 7 are the world y parts of the box's three axes. With half extents (2, 1, 3)
  // an upright box reaches 1 up and down; rolled a quarter turn so that its x axis points up, it
  // reaches 2.
  return std::fabs(item.rotation[1]) * item.halfExtents.x + std::fabs(item.rotation[4]) * item.halfExtents.y +
         std::fabs(item.rotation[7]) * item.halfExtents.z;
}

// An item a pass with a ceiling leaves out: its box lies wholly above it.
bool itemAboveCeiling(const SDisplayListEntry& item, float keepBelow) {
  // An infinite ceiling means no limit. Otherwise the lowest point decides: a box centred at 5
  // with a reach of 1 starts at 4, so a ceiling of 3 leaves it out and one of 4 still keeps it.
  if (!(keepBelow < std::numeric_limits<float>::infinity())) return false;
  return item.centre.y - itemVerticalReach(item) > keepBelow;
}

// An item a pass with a floor leaves out: its box lies wholly below it.
bool itemBelowFloor(const SDisplayListEntry& item, float keepAbove) {
  // Negative infinity means no floor. The test mirrors the ceiling's: the highest point is
  // compared, and a box that just touches the floor is kept.
  if (!(keepAbove > -std::numeric_limits<float>::infinity())) return false;
  return item.centre.y + itemVerticalReach(item) < keepAbove;
}

// The profile's name of a pass's dynamic-light loop.
const char* passProfileLightsName(const SViewPass& pass) {
  switch (pass.kind) {
    case kPassMain:
      return "main: dynamic lights";
    case kPassWaterRefraction:
      return "water refraction: dynamic lights";
    default:
      return "other pass: dynamic lights";
  }
}

// Whether a lit pass draws its sky after its opaque world and foliage
// (g_viewSwitches.skyAfterWorld, work left out as unseen): the main pass and
// the water's refraction, unless the scene is drawn at half alpha, whose
// items write no depth to hide the sky behind them.
bool skyWaitsForWorld(const CDisplayList& list, const SViewPass& pass) {
  if (!g_viewSwitches.skyAfterWorld || !g_viewSwitches.skipUnseenWork) return false;
  if (list.passFlags.halfAlpha != 0 || pass.mirror != nullptr) return false;
  return pass.kind == kPassMain || pass.kind == kPassWaterRefraction;
}

// The opaque items of a lit scene that had draws held back by the blend
// split (renderOpaqueItems), in their order.
std::vector<SDisplayListEntry*> g_itemsWithHeldDraws;

// Those items' blended draws, alone, as renderOpaqueItems draws them.
void drawHeldBlendedDraws(SRenderContext& ctx, CDisplayList& list) {
  // The ambient state is set up again because the sky has been drawn since the opaque items and
  // may have left its own state.
  CBaseView::setupAmbientContext(ctx, list, false);
  setBlendSplit(EBlendSplit::kBlendedOnly);
  for (SDisplayListEntry* item : g_itemsWithHeldDraws) {
    pushItemTransform(*item);
    ctx.currentItem = item;
    CBaseView::drawItemAmbient(ctx);
    popItemTransform(*item);
  }
  // Queued draws must go out while the blended-only split is still in force; switching back first
  // would send them under the wrong rule.
  CMini3D::flushPending();
  setBlendSplit(EBlendSplit::kAll);
  g_itemsWithHeldDraws.clear();
}

// Steps shared by the lit scene and the water refraction: everything but
// the fog and the water surface choice.
void drawLitScene(CBaseView& view, CDisplayList& list, SViewPass& pass, bool drawWater) {
  const SSceneStates saved = saveSceneStates();
  // The ambient-only switch is a global tunable. A mirror may force it on for its own scene, so
  // the old value is put back at the end.
  const bool savedAmbientOnly = g_renderingTunables.renderAmbientOnly;
  if (pass.mirror != nullptr) {
    CMirrorGizmo::applyFog(*pass.mirror);
    if (pass.mirror->ambientOnly) g_renderingTunables.renderAmbientOnly = true;
  } else {
    g_hooks.applySetFog();
  }
  SRenderContext ctx;
  startSceneContext(ctx, view, list, pass);
  // The ceiling applies to the refraction pass alone, and only while no other pass of the frame
  // shows the surface from a camera of its own, for which the left-out items could be visible.
  if (pass.kind == kPassWaterRefraction && g_viewSwitches.skipUnseenWork && refractionReadOnlyByMainPass(list)) {
    ctx.keepBelow = gWater->refractionCeiling(pass.camera.nearRectangleLowest());
  }
  const bool water = drawWater && gPortalSet->shouldRenderWater();
  // Mirror and gizmo passes cut their scene with a clip plane, which may cut
  // the surface away in front of what lies under it.
  ctx.waterDrawnOver = water && pass.kind == kPassMain;
  // True while the sky is still owed to this scene. From here on exactly one of the later places
  // draws it: before the held draws, before the water, or after it.
  bool skyLeft = false;
  {
    const CGpuProfileKind profiled("sky");
    if (skyWaitsForWorld(list, pass)) {
      skyLeft = CPortalSetDrawing::renderBackgroundBeforeWorld(ctx);
    } else {
      CPortalSetDrawing::renderBackground(ctx, true);
    }
  }
  prepareSceneItems(ctx, list, pass);
  if (skyLeft) {
    // The opaque items' draws that blend (a cut-out card's, say) blend over
    // what lies behind them, the sky among it: they wait for the sky.
    g_itemsWithHeldDraws.clear();
    // Draws queued so far belong to the background and must be sent before the split starts to
    // hold blended ones back.
    CMini3D::flushPending();
    setBlendSplit(EBlendSplit::kUnblendedOnly);
  }
  view.renderOpaqueItems(list, pass, ctx);
  if (skyLeft) {
    CMini3D::flushPending();
    setBlendSplit(EBlendSplit::kAll);
  }
  // If some opaque item had blended draws held back, the sky has to come now so that they have it
  // behind them. If none did, it can wait for the lights and foliage to cover more of the screen.
  if (skyLeft && !g_itemsWithHeldDraws.empty()) {
    {
      const CGpuProfileKind profiled("sky behind the world");
      CPortalSetDrawing::renderSkyBehindWorld(ctx);
    }
    skyLeft = false;
    drawHeldBlendedDraws(ctx, list);
  }
  // The light passes add to what the ambient pass left in the frame, so they must come after the
  // opaque items.
  if (!g_renderingTunables.renderAmbientOnly) {
    const CGpuProfilePass lights(gpuProfileOn() ? passProfileLightsName(pass) : nullptr);
    view.renderLightPasses(list, pass, ctx);
  }
  {
    const CGpuProfileKind profiled("foliage");
    g_hooks.renderFoliage(list, ctx.keepBelow);
  }
  // The surface is opaque (it writes alpha 1 over what lies behind it) but
  // writes no depth: before a sky that waits, it marks its pixels for the
  // sky to leave them, where the depth buffer has a stencil to mark.
  const bool waterCoversSky = skyLeft && water && setBackdropCover(true);
  // Without water, or when its pixels cannot be marked, the sky is drawn before the surface, since
  // afterwards it would paint over water that left no depth.
  if (skyLeft && !waterCoversSky) {
    const CGpuProfileKind profiled("sky behind the world");
    CPortalSetDrawing::renderSkyBehindWorld(ctx);
  }
  if (water) {
    const CGpuProfileKind profiled("water");
    g_hooks.renderWaterViewPass(list, pass);
  }
  // The marking is switched off before the sky is drawn, so the sky itself adds no marks.
  if (waterCoversSky) {
    setBackdropCover(false);
    const CGpuProfileKind profiled("sky behind the world");
    CPortalSetDrawing::renderSkyBehindWorld(ctx);
  }
  selectDepthTextureStage();
  view.renderTransparentItems(list, pass, ctx);
  g_mini3d.renderFlags = kRenderFlagsLit;
  // Runs after the last draw of the scene, so fog, blending, shader mode, lighting and colour
  // leave as they came in and the next pass does not inherit a mirror's black fog.
  restoreSceneStates(saved);
  g_renderingTunables.renderAmbientOnly = savedAmbientOnly;
}

// The main camera's speed along its view direction, from its motion over
// the last frame step (measured on main passes, kept for the others).
float g_mainCameraForwardSpeed = 0.0f;
// Where the main camera stood at the last main pass; the difference to the new position gives its
// velocity.
CVector g_lastMainCameraPosition{0.0f, 0.0f, 0.0f};

void renderWaterSurface(CDisplayList&, SViewPass& pass) {
  if (pass.kind == kPassMain && pass.owner != nullptr) {
    const CBaseView& view = *pass.owner;
    // A step of zero, as when time stands still, keeps the last speed and avoids a division by
    // zero. Otherwise a move of 0.5 along the view direction in a step of 0.05 gives 10; sideways
    // motion adds nothing and backward motion is negative.
    if (g_frameStep > 0.0f) {
      CVector forward;
      orientToDelta(forward, view.angles);
      const CVector velocity = (view.position - g_lastMainCameraPosition) * (1.0f / g_frameStep);
      g_mainCameraForwardSpeed = forward.dot(velocity);
    }
    g_lastMainCameraPosition = view.position;
  }
  SWaterPassView water;
  water.camera = pass.camera.eye;
  water.tileSizeU = gPortalSet->waterTileSizeU;
  water.tileSizeV = gPortalSet->waterTileSizeV;
  water.reflectionTexture = CBaseView::waterReflectionTexture;
  water.refractionTexture = CBaseView::waterRefractionTexture;
  // Waves advance once per frame, with the main pass.
  water.timeStep = pass.kind == kPassMain ? g_frameStep : 0.0f;
  water.mainCameraForwardSpeed = g_mainCameraForwardSpeed;
  water.plainShader = g_viewSwitches.plainWaterShader;
  water.unblended = g_viewSwitches.unblendedWater && g_viewSwitches.skipUnseenWork;
  gWater->renderViewPass(water);
}

void drawLitItem(SRenderContext& ctx, SDisplayListEntry& item) {
  ctx.currentItem = &item;
  const SItemProfileTag tag = itemProfileTag(item);
  // The profile scope must stay open until the draw returns, so that the item's cost is booked
  // under its tag.
  const CGpuProfileKind profiled(tag.kind, tag.detail);
  item.draw(&ctx);
}

}  // namespace

SPassDrawHooks defaultPassDrawHooks() {
  SPassDrawHooks hooks;
  hooks.applySetFog = [] { gPortalSet->applyFogToRenderer(); };
  hooks.renderFoliage = [](CDisplayList& list, float keepBelow) {
    if (g_foliageHooks.renderFoliage != nullptr) {
      // The first directional light is passed even when nothing outdoors is visible; the flag
      // before it tells the foliage code which case it is.
      g_foliageHooks.renderFoliage(list.outdoorVisible != 0, &list.directionalLights[0], keepBelow);
    }
  };
  hooks.renderFoliageShadows = [](SDisplayListLight& record, const SCullSlabList& volume) {
    if (g_foliageHooks.renderFoliageShadows == nullptr) return;
    float slabs[kCullSlabCapacity][5];
    // The count is capped at the capacity of the local array before the copy. Each slab is
    // flattened to five floats: the normal, then min and max.
    const uint32_t count = std::min<uint32_t>(volume.count, kCullSlabCapacity);
    for (uint32_t i = 0; i < count; ++i) {
      const SCullSlab& slab = volume.slabs[i];
      slabs[i][0] = slab.normal.x;
      slabs[i][1] = slab.normal.y;
      slabs[i][2] = slab.normal.z;
      slabs[i][3] = slab.min;
      slabs[i][4] = slab.max;
    }
    // The forest takes the light's pitch and heading.
    const float angles[2] = {record.info.orient.x, record.info.orient.y};
    // The trees go through the map's shadow transform as the other casters
    // do (the vertex shader's trapezoid after the light's camera).
    g_foliageHooks.renderFoliageShadows(record.info.shadowTransform, angles, &slabs[0][0],
                                        static_cast<int32_t>(count));
  };
  hooks.renderWaterViewPass = renderWaterSurface;
  hooks.selectProbeTextures = [](uint32_t probeNumber) {
    const std::vector<SLightingProbe>& probes = gPortalSet->probes;
    // Probe numbers start at 1, and 0 means none. With three probes, number 3 selects probes[2],
    // while 0 and 4 select no probe.
    const bool known = probeNumber != 0 && probeNumber <= probes.size();
    SLightingProbe::selectTextures(known ? &probes[probeNumber - 1] : nullptr);
  };
  return hooks;
}

const SPassDrawHooks& passDrawHooks() { return g_hooks; }

SPassDrawHooks setPassDrawHooks(const SPassDrawHooks& hooks) {
  // The old set is returned by value, so a caller can install its own hooks for a while and hand
  // the previous ones back later.
  const SPassDrawHooks previous = g_hooks;
  g_hooks = hooks;
  return previous;
}

// ---------------------------------------------------------------- profile labels

SItemProfileTag itemProfileTag(const SDisplayListEntry& item) {
  SItemProfileTag tag;
  // With profiling off the default tag is returned without a lookup, which keeps the cost per item
  // low.
  if (!gpuProfileOn()) return tag;
  if (!gpuProfileTagOf(&item, &tag.kind, &tag.detail)) tag.kind = "untagged";
  return tag;
}

const char* passProfileName(const SViewPass& pass) {
  // A light decides before the kind does, in the same order as renderPass. The names are string
  // literals, so the returned pointer stays valid after the call; slots from 8 up share one
  // general name.
  if (pass.light != nullptr) {
    static const char* const kSlots[8] = {"shadow map 0", "shadow map 1", "shadow map 2", "shadow map 3",
                                          "shadow map 4", "shadow map 5", "shadow map 6", "shadow map 7"};
    const uint32_t slot = pass.light->shadowSlot;
    if (pass.cubeFace >= 0) return "shadow cube face";
    return slot < 8 ? kSlots[slot] : "shadow map";
  }
  switch (pass.kind) {
    case kPassMain:
      return "main";
    case kPassMirror:
      return "mirror";
    case kPassGizmo:
      return "gizmo";
    case kPassDepthCopy:
      return "depth copy";
    case kPassWaterReflection:
      return "water reflection";
    case kPassWaterRefraction:
      return "water refraction";
    case kPassGameView:
      return "refraction texture";
    default:
      return "other pass";
  }
}

// ---------------------------------------------------------------- dispatch

void CBaseView::renderPass(CDisplayList& list, SViewPass& pass) {
  // The order of the tests matters: a pass with a light is a shadow map whatever its kind says,
  // and one with a mirror or render target goes to a texture. The kind settles the rest, and kinds
  // without a case of their own are drawn like the main pass.
  const CGpuProfilePass profiled(gpuProfileOn() ? passProfileName(pass) : nullptr);
  // Only the main pass draws what the player reads: shadow maps, mirrors,
  // gizmos' views, the water's reflection and refraction and the depth copy
  // are pictures of the world, whatever text lies in it.
  const bool picture = pass.light != nullptr || pass.mirror != nullptr || pass.renderTarget != nullptr ||
                       pass.kind == kPassDepthCopy || pass.kind == kPassWaterRefraction ||
                       pass.kind == kPassWaterReflection;
  const CTextProbeMute mute(picture);
  if (pass.light != nullptr) {
    beginShadowMapPass(list, pass);
    renderShadowMapPass(list, pass);
    endShadowMapPass(list, pass);
    return;
  }
  if (pass.mirror != nullptr || pass.renderTarget != nullptr) {
    beginRenderRTTScene(list, pass);
    renderRTTSceneContents(list, pass);
    endRenderRTTScene(list, pass);
    return;
  }
  switch (pass.kind) {
    case kPassDepthCopy:
      // Leaving the copy out skips begin and end as well, so the depth texture keeps what it held
      // before.
      if (g_viewSwitches.skipUnseenWork && g_viewSwitches.leaveOutDepthCopy) break;
      beginRenderRTTScene(list, pass);
      renderDepthPass(list, pass);
      endRenderRTTScene(list, pass);
      break;
    case kPassWaterRefraction:
      beginRenderRTTScene(list, pass);
      renderWaterRefractionScene(list, pass);
      endRenderRTTScene(list, pass);
      break;
    case kPassWaterReflection: {
      // Keeps what lies above a foot under the surface: the reflection
      // mirrors nothing that swims or grows below the water. The plane is
      // taken from the surface, wherever the set puts it.
      const float up[3] = {0.0f, 1.0f, 0.0f};
      // Points with y + d >= 0 are kept. For a surface at height 3, d = 1 - 3 = -2, so everything
      // from y = 2 upward is drawn.
      CMini3D::setUserClipPlane(0, up, kReflectionClipDepth - gWater->surfaceHeight);
      CMini3D::enableUserClipPlane(0, 1);
      beginRenderRTTScene(list, pass);
      renderWaterReflectionScene(list, pass);
      endRenderRTTScene(list, pass);
      CMini3D::enableUserClipPlane(0, 0);
      break;
    }
    default:
      beginPass(list, pass);
      renderMainPassContents(list, pass);
      endPass(list, pass);
      break;
  }
}

// ---------------------------------------------------------------- render to texture

void CBaseView::beginRenderRTTScene(CDisplayList& list, SViewPass& pass) {
  (void)list;
  switch (pass.kind) {
    case kPassMirror: {
      // The scene goes into the shared screen copy texture first; endRenderRTTScene then blurs it
      // into the mirror's own texture. A pass of this kind must therefore carry its mirror.
      CMini3D::beginRenderToTexture(g_viewSwitches.screenCopyTexture, 0);
      CMini3D::beginScene();
      CMini3D::clear(1);
      pass.camera.applyToRenderer();
      const float* plane = pass.mirror->reflectionPlane;
      // The reflected eye stands behind the mirror, so whatever lies between it and the glass
      // would block the view. The plane cuts that away: with (0, 0, -1) and d = 10, what lies
      // beyond z = 10 is dropped.
      CMini3D::setUserClipPlane(0, plane, plane[3]);
      CMini3D::enableUserClipPlane(0, 1);
      // A mirrored camera turns front faces into back faces, so the culled side is swapped;
      // endRenderRTTScene sets it back.
      if (determinant3(pass.camera.orientation) < 0.0f) CMini3D::setCullMode(1);
      break;
    }
    case kPassGizmo: {
      const SRenderTargetGizmo* gizmo = static_cast<const SRenderTargetGizmo*>(pass.renderTarget);
      // A pass without a gizmo gets texture index -1 in place of a read through a null pointer.
      CMini3D::beginRenderToTexture(gizmo != nullptr ? gizmo->renderTexture : -1, 0);
      CMini3D::beginScene();
      // Colour and depth start afresh: the texture still holds the last
      // frame's picture, and its depth would hide this frame's.
      CMini3D::clear(1 | 2);
      pass.camera.applyToRenderer();
      if (gizmo != nullptr) CMini3D::setUserClipPlane(0, gizmo->plane, gizmo->plane[3]);
      CMini3D::enableUserClipPlane(0, 1);
      if (determinant3(pass.camera.orientation) < 0.0f) CMini3D::setCullMode(1);
      break;
    }
    case kPassDepthCopy: {
      const int32_t target = g_viewSwitches.depthRenderTexture;
      CMini3D::beginRenderToTexture(target, 1);
      CMini3D::beginScene();
      float width = 0.0f;
      float height = 0.0f;
      renderTextureSize(target, width, height);
      // The viewport follows the texture's size and not the window's. It is written into the pass
      // camera, from which renderDepthPass later takes the size of its quad.
      pass.camera.setViewport(0.0f, 0.0f, width, height);
      pass.camera.applyToRenderer();
      break;
    }
    case kPassWaterReflection:
      CMini3D::beginRenderToTexture(waterReflectionTexture, 1);
      CMini3D::beginScene();
      pass.camera.applyToRenderer();
      // Has to be read after the camera is applied, since it records the view the reflection is
      // drawn with for the water to use.
      CMini3D::getViewMatrix(gWater->reflectionMatrix);
      break;
    case kPassWaterRefraction:
      CMini3D::beginRenderToTexture(waterRefractionTexture, 1);
      CMini3D::beginScene();
      pass.camera.applyToRenderer();
      break;
    default:
      // Reached when a pass carries a mirror or render target but its kind has no texture to draw
      // into.
      FATAL_ERROR("CBaseView::beginRenderRTTScene - Invalid Scene Type");
  }
}

void CBaseView::endRenderRTTScene(CDisplayList& list, SViewPass& pass) {
  (void)list;
  // These three kinds changed the clip plane or the culled side; left on, either would cut or hide
  // geometry in the next pass.
  if (pass.kind == kPassMirror || pass.kind == kPassGizmo || pass.kind == kPassWaterReflection) {
    CMini3D::enableUserClipPlane(0, 0);
    CMini3D::setCullMode(0);
  }
  if (pass.kind == kPassMirror && pass.mirror != nullptr) {
    // The scene went into the shared screen copy; the mirror's own texture
    // gets it blurred.
    CMini3D::endRenderToTexture();
    CMini3D::endScene();
    const int32_t target = pass.mirror->renderTexture;
    CMini3D::beginRenderToTexture(target, 0);
    CMini3D::beginScene();
    float width = 0.0f;
    float height = 0.0f;
    renderTextureSize(target, width, height);
    CMini3D::setViewport(0.0f, 0.0f, width, height);
    CMini3D::setCameraPosition(kOrigin);
    CMini3D::setCameraAngles(kOrigin);
    CMini3D::setFieldOfView(1.0f, 0);
    // The kernel steps in texels of the image that is read, the screen copy, so it takes the
    // screen's size and not that of the mirror texture being written.
    computeBlurKernel(static_cast<float>(screenWidth), static_cast<float>(screenHeight), 1.0f, 1.0f);
    CMini3D::setShaderMode(kShaderModeBlur);
    // Blending is off so that the blurred picture replaces the old contents of the mirror texture
    // instead of mixing with them.
    g_mini3d.blendEnabled = 0;
    CMini3D::selectRenderTexture(g_viewSwitches.screenCopyTexture, 0);
    drawTargetQuad(width, height);
    CMini3D::setShaderMode(0);
  }
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
}

void CBaseView::renderScene(CDisplayList& list, SViewPass& pass) { renderLitScene(list, pass); }

// ---------------------------------------------------------------- depth copy and blur

void CBaseView::computeBlurKernel(float width, float height, float weightScale, float offsetScale) {
  // Builds a Gaussian blur over a diamond of 13 taps, the offsets within two steps of the centre
  // counted as |dx| + |dy|: rows of 1, 3, 5, 3 and 1. kBlurTaps has to match that number, because
  // raw is filled by a running index.
  float offsets[kBlurConstantFloats] = {};
  float weights[kBlurConstantFloats] = {};
  float raw[kBlurTaps];
  float sum = 0.0f;
  int32_t tap = 0;
  for (int32_t dy = -2; dy <= 2; ++dy) {
    for (int32_t dx = -2; dx <= 2; ++dx) {
      if (std::abs(dx) + std::abs(dy) > 2) continue;
      // dy goes into the first component and dx into the second. The diamond and its weights are
      // symmetric, so the set of taps is the same either way.
      offsets[tap * 4 + 0] = static_cast<float>(dy) * offsetScale / width;
      offsets[tap * 4 + 1] = static_cast<float>(dx) * offsetScale / height;
      raw[tap] = std::exp(-static_cast<float>(dx * dx + dy * dy) / 2.0f) / std::sqrt(2.0f * 3.14159265f);
      sum += raw[tap];
      ++tap;
    }
  }
  for (int32_t i = 0; i < kBlurTaps; ++i) {
    // Dividing by the sum makes the weights add up to weightScale, so a scale of 1 keeps the
    // brightness. The centre then weighs about 0.184, and the constant factor in the exponential
    // cancels out.
    const float w = raw[i] / sum * weightScale;
    // The weight is repeated in all four components, so the shader can multiply a whole colour by
    // one constant.
    for (int32_t c = 0; c < 4; ++c) weights[i * 4 + c] = w;
  }
  CMini3D::setShaderConstant(kConstantBlurOffsets, offsets, kBlurConstantFloats);
  CMini3D::setShaderConstant(kConstantBlurWeights, weights, kBlurConstantFloats);
}

void CBaseView::setIdentityLightMatrices() {
  // Replaces the matrices of whichever light was set last, so that they cannot affect the depth
  // pass.
  CMini3D::setShaderConstant(kConstantShadowMapMatrix, kIdentityMatrix4, 16);
  CMini3D::setShaderConstant(kConstantLightMatrix, kIdentityMatrix4, 16);
  CMini3D::setShaderConstant(kConstantSecondLightMatrix, kIdentityMatrix4, 16);
}

void CBaseView::renderDepthPass(CDisplayList& list, SViewPass& pass) {
  CMini3D::setColorARGB(0xFFFFFFFF);
  CMini3D::clear(6);
  CMini3D::setMatrixTranslationFromCamera(kOrigin);
  const uint32_t savedBlend = g_mini3d.blendEnabled;
  const uint32_t savedFog = g_mini3d.fogEnabled;
  const uint32_t savedFlags = g_mini3d.renderFlags;
  g_mini3d.blendEnabled = 0;
  g_mini3d.fogEnabled = 0;
  const SPortalView& camera = pass.camera;
  const float nearD = camera.nearDistance;
  const float farD = camera.farDistance;
  // Maps the near distance to 0 and the far distance to 1 after the division by z. With near 1 and
  // far 101, q is 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives 101 / 101 = 1.
  const float q = farD / (farD - nearD);
  float projection[16] = {};
  projection[0] = camera.scaleX;
  projection[5] = camera.scaleY;
  projection[10] = q;
  projection[11] = 1.0f;
  projection[14] = -q * nearD;
  float view[16];
  // Relies on beginRenderRTTScene having applied the pass camera already; otherwise the projector
  // would be built from another pass's view.
  CMini3D::getViewMatrix(view);
  CMini3D::setProjector(view, projection, 1.0f, 1024.0f);
  setIdentityLightMatrices();
  SRenderContext ctx;
  startSceneContext(ctx, *this, list, pass);
  ctx.kind = kContextDepth;
  ctx.volume = &pass.volume;
  ctx.lightShaderMode = kShaderModeDepth;
  // The items are not drawn: one quad leaves the far depth in every texel.
  // The far distance goes in as the constant colour; the colour goes back to
  // white after the quad, or every later unlit draw of the frame (the sky's
  // dome first) would be multiplied by it and saturate.
  CMini3D::setShaderMode(0);
  CMini3D::setColor(1.0f, farD, farD, farD);
  drawTargetQuad(camera.viewportX1 - camera.viewportX0, camera.viewportY1 - camera.viewportY0);
  CMini3D::setColorARGB(0xFFFFFFFF);
  CMini3D::setShaderMode(kShaderModeDepth);
  g_mini3d.renderFlags = savedFlags;
  g_mini3d.blendEnabled = savedBlend;
  g_mini3d.fogEnabled = savedFog;
}

// ---------------------------------------------------------------- lit scenes

void CBaseView::renderLitScene(CDisplayList& list, SViewPass& pass) { drawLitScene(*this, list, pass, true); }

void CBaseView::renderWaterRefractionScene(CDisplayList& list, SViewPass& pass) {
  // The picture made here is what the water surface shows through itself, so the surface is left
  // out of it.
  drawLitScene(*this, list, pass, false);
}

void CBaseView::renderWaterReflectionScene(CDisplayList& list, SViewPass& pass) {
  const SSceneStates saved = saveSceneStates();
  // Underwater fog is off for the whole reflection, which shows what is above the surface, and
  // goes back on before the saved states are restored.
  gWater->enableUnderwaterFog(false);
  CMini3D::setCullMode(1);
  SRenderContext ctx;
  startSceneContext(ctx, *this, list, pass);
  // The clip plane cuts away all that lies a foot under the surface.
  if (g_viewSwitches.skipUnseenWork) ctx.keepAbove = gWater->surfaceHeight - kReflectionClipDepth;
  {
    const CGpuProfileKind profiled("sky");
    CPortalSetDrawing::renderBackground(ctx, false);
    CMini3D::clearWithColour(35, 0);
    // The room's sky box is drawn without the clip plane so that no part of it is cut off; the
    // plane returns for the items.
    CMini3D::enableUserClipPlane(0, 0);
    if (gPortalSet->roomCount > 0) CPortalSetDrawing::renderRoomSkyBox(pass.camera.cameraRoom);
    CMini3D::enableUserClipPlane(0, 1);
  }
  prepareSceneItems(ctx, list, pass);
  renderItemsOutsideWater(list, pass, ctx);
  {
    const CGpuProfileKind profiled("foliage");
    // An infinite ceiling leaves no foliage out by height; the clip plane already removes what
    // lies too deep.
    g_hooks.renderFoliage(list, std::numeric_limits<float>::infinity());
  }
  renderTransparentOutsideWater(list, pass, ctx);
  g_mini3d.renderFlags = kRenderFlagsLit;
  CMini3D::setCullMode(0);
  gWater->enableUnderwaterFog(true);
  restoreSceneStates(saved);
}

void CBaseView::renderOpaqueItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {
  setupAmbientContext(ctx, list, false);
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.items[i];
    // Both low bits are compared and not just the opaque one, so an item whose other low bit
    // differs is left to the other loops.
    if ((item.flags & 3) != kEntryOpaque) continue;
    if (itemAboveCeiling(item, ctx.keepBelow)) continue;
    // The counter is read before the draw and compared after it; a change means that this item had
    // blended draws held back and must be drawn again once the sky is there.
    const uint32_t held = g_stateCache.heldDraws;
    pushItemTransform(item);
    ctx.currentItem = &item;
    drawItemAmbient(ctx);
    popItemTransform(item);
    if (g_stateCache.blendSplit != EBlendSplit::kAll) {
      // Held draws are counted as the queue is sent, so the queue is emptied after each item;
      // otherwise a held draw could be booked to a later one.
      CMini3D::flushPending();
      if (g_stateCache.heldDraws != held) g_itemsWithHeldDraws.push_back(&item);
    }
  }
}

void CBaseView::renderLightPasses(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {
  // Adds each light's contribution to the ambient picture already in the frame instead of
  // replacing it.
  CMini3D::setDestBlend(1);
  g_mini3d.blendEnabled = 1;
  for (uint32_t l = 0; l < list.lightCount; ++l) {
    SDisplayListLight& record = list.lights[l];
    ctx.light = &record.info;
    setupLightContext(ctx);
    int32_t count = 0;
    SDisplayListEntry* const* items = nullptr;
    // Ordinary lights go over the items of the pass. A projector goes over the separate receiver
    // list, and only if it has a shadow slot; without one the count stays 0 and it draws nothing.
    if (record.info.projectorFlag == 0) {
      count = pass.itemCount;
      items = pass.items;
    } else if (shadowSlotOf(record) >= 0) {
      count = g_projectorReceivers.count;
      items = g_projectorReceivers.items;
    }
    for (int32_t i = 0; i < count; ++i) {
      SDisplayListEntry& item = *items[i];
      if ((item.flags & 3) != kEntryOpaque || (item.flags & kEntryNoDynamicLights) != 0) continue;
      if (lightSkipsItem(item, record) || itemAboveCeiling(item, ctx.keepBelow)) continue;
      if (wantsProbe(item)) g_hooks.selectProbeTextures(item.nearestLight);
      pushItemTransform(item);
      drawLitItem(ctx, item);
      popItemTransform(item);
    }
  }
}

void CBaseView::renderTransparentItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {
  // Walks the sorted order and finishes one item, with all its lights, before the next. Blending
  // depends on that order, so the loops cannot be swapped as in renderLightPasses, and the state
  // is set up again for each item.
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if ((item.flags & kEntryTranslucent) == 0) continue;
    // A refractive item reads the picture behind it, so the back buffer is copied just before it,
    // with the translucent items drawn so far included. The scene is closed around the copy, and a
    // pass into a texture makes no copy.
    if ((item.flags & kEntryRefractive) != 0 && g_mini3d.renderToTexture == 0) {
      CMini3D::endScene();
      CMini3D::copyBackBufferToTexture(g_viewSwitches.screenCopyTexture, 0.0f, 0.0f, 0.0f, 0.0f, 0);
      CMini3D::beginScene();
    }
    ctx.currentItem = &item;
    pushItemTransform(item);
    if ((item.flags & kEntryRefractionPrePass) != 0) {
      ctx.kind = kContextRefraction;
      ctx.volume = &list.sceneVolume;
      CMini3D::setShaderMode(ctx.refractionShaderMode);
      CMini3D::setDestBlend(1);
      g_mini3d.blendEnabled = 1;
      g_mini3d.fogEnabled = 1;
      g_mini3d.renderFlags = kRenderFlagsLit;
      const SItemProfileTag tag = itemProfileTag(item);
      const CGpuProfileKind profiled(tag.kind, tag.detail);
      item.draw(&ctx);
    }
    // Brings back normal blending after the refraction draw of this item or the additive lights of
    // the previous one.
    setupAmbientContext(ctx, list, true);
    ctx.currentItem = &item;
    drawItemAmbient(ctx);
    if ((item.flags & kEntryNoDynamicLights) == 0 && !g_renderingTunables.renderAmbientOnly) {
      CMini3D::setDestBlend(1);
      g_mini3d.blendEnabled = 1;
      if (wantsProbe(item)) g_hooks.selectProbeTextures(item.nearestLight);
      for (uint32_t l = 0; l < list.lightCount; ++l) {
        SDisplayListLight& record = list.lights[l];
        // Projectors are left out here; their light reaches opaque receivers through
        // renderLightPasses.
        if (record.info.projectorFlag != 0 || lightSkipsItem(item, record)) continue;
        ctx.light = &record.info;
        setupLightContext(ctx);
        drawLitItem(ctx, item);
      }
    }
    popItemTransform(item);
  }
  g_mini3d.renderFlags = kRenderFlagsLit;
}

void CBaseView::renderItemsOutsideWater(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {
  setupAmbientContext(ctx, list, false);
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if ((item.flags & kEntryNoWater) != 0 || itemBelowFloor(item, ctx.keepAbove)) continue;
    pushItemTransform(item);
    ctx.currentItem = &item;
    drawItemAmbient(ctx);
    popItemTransform(item);
  }
}

void CBaseView::renderTransparentOutsideWater(CDisplayList& list, SViewPass& pass,
                                              SRenderContext& ctx) {
  setupAmbientContext(ctx, list, true);
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if ((item.flags & kEntryTranslucent) == 0 || (item.flags & kEntryNoWater) != 0) continue;
    if (itemBelowFloor(item, ctx.keepAbove)) continue;
    // An item's draw may change the lighting mode, and the ambient setup is done once before the
    // loop, so the mode is put back after each item.
    const uint32_t lighting = g_mini3d.lightingMode;
    pushItemTransform(item);
    drawLitItem(ctx, item);
    popItemTransform(item);
    CMini3D::setLightingMode(lighting);
  }
}

void CBaseView::renderItemsDirect(CDisplayList& list, SViewPass& pass) {
  SRenderContext ctx;
  startSceneContext(ctx, *this, list, pass);
  // No shader mode, light or blend state is set here: the items draw with whatever the caller has
  // left in the renderer.
  ctx.kind = kContextAsSet;
  ctx.volume = &pass.volume;
  ctx.setPassFlags(list.passFlags);
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if ((item.flags & (kEntryOpaque | kEntryTranslucent)) == 0) continue;
    pushItemTransform(item);
    drawLitItem(ctx, item);
    popItemTransform(item);
  }
}

// ---------------------------------------------------------------- contexts

void CBaseView::setupAmbientContext(SRenderContext& ctx, CDisplayList& list, bool drawingTransparent) {
  (void)drawingTransparent;
  ctx.kind = kContextAmbient;
  // With the directional lights on, both shadow maps, their matrices and sizes are bound and the
  // shader mode at index 5 is used. Otherwise the mode at index 4 is used and no light is attached
  // to the context.
  if (directionalShadowsOn(list)) {
    SDisplayListLight& first = list.directionalLights[0];
    SDisplayListLight& second = list.directionalLights[1];
    ctx.light = &first.info;
    ctx.secondLight = &first.info;
    first.info.applyToRenderer();
    CMini3D::selectShadowMap(shadowSlotOf(first), kStageShadowMap);
    CMini3D::setShaderConstant(kConstantLightMatrix, first.info.shadowTransform, 16);
    CMini3D::selectShadowMap(shadowSlotOf(second), kStageSecondShadowMap);
    CMini3D::setShaderConstant(kConstantSecondLightMatrix, second.info.shadowTransform, 16);
    CMini3D::setShaderMode(ctx.setShaderModes[5]);
    setConstant2(kConstantShadowMapSizes, shadowMapWidth(shadowSlotOf(first)),
                 shadowMapWidth(shadowSlotOf(second)));
  } else {
    ctx.light = nullptr;
    ctx.secondLight = nullptr;
    CMini3D::setShaderMode(ctx.setShaderModes[4]);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // Black light with no direction clears what the last dynamic light left in the renderer.
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, 0);
    CMini3D::setLightDirection(zero, 0);
  }
  ctx.volume = &list.sceneVolume;
  CMini3D::setDestBlend(0);
  g_mini3d.blendEnabled = 1;
  g_mini3d.fogEnabled = 1;
  if (list.passFlags.halfAlpha != 0) {
    CMini3D::setAlpha(0.5f);
    g_mini3d.renderFlags = kRenderFlagsAdditive;
  } else {
    CMini3D::setAlpha(1.0f);
    g_mini3d.renderFlags = kRenderFlagsLit;
  }
  setConstant2(kConstantShadowBias, kAmbientBias[0], kAmbientBias[1]);
  // Resets red, green and blue to white but passes the alpha back in, so it must come after
  // setAlpha.
  CMini3D::setColor(g_mini3d.colourA, 1.0f, 1.0f, 1.0f);
}

// Expects currentItem to be set and the item's transform to be pushed already.
void CBaseView::drawItemAmbient(SRenderContext& ctx) {
  SDisplayListEntry& item = *ctx.currentItem;
  const int32_t r = item.room;
  if (ctx.passFlags.probeSwitch != 0) {
    g_hooks.selectProbeTextures(item.nearestLight);
  } else {
    CPortalSetDrawing::applyRoomAmbient(r);
    // Probe number 0 deselects the textures of an earlier item, so that room ambient light is not
    // mixed with a probe's.
    g_hooks.selectProbeTextures(0);
  }
  const CRoom* room = gPortalSet->getRoom(r);
  // The shader mode is chosen per item and overrides the one from setupAmbientContext. An item
  // outside any known room counts as not sunlit, as does an outdoor one while the moon's colour
  // sums to 0.
  const bool sunlit = room != nullptr && room->outdoor != 0 && CPortalSetDrawing::moonColourSum() > 0.0f;
  CMini3D::setShaderMode(sunlit ? ctx.setShaderModes[5] : ctx.setShaderModes[4]);
  const SItemProfileTag tag = itemProfileTag(item);
  const CGpuProfileKind profiled(tag.kind, tag.detail);
  item.draw(&ctx);
}

void CBaseView::setupLightContext(SRenderContext& ctx) {
  CBasicLightInfo& light = *ctx.light;
  const SDisplayListLight& record = recordOf(ctx.light);
  const int32_t slot = shadowSlotOf(record);
  const bool cube = light.isCubeShadowed();
  const bool projector = light.projectorFlag != 0;
  ctx.kind = kContextLight;
  // The cube test comes first because cube slots index a table of their own; the same number taken
  // as a flat map slot would bind the wrong texture.
  if (slot >= 0 && cube) {
    ctx.lightShaderMode = kLightModeShadowCube;
    CMini3D::selectShadowCubeMap(slot);
    setConstant2(kConstantShadowMapSizes, shadowCubeEdge(slot), 0.0f);
    CMini3D::setDestBlend(1);
  } else if (slot >= 0) {
    ctx.lightShaderMode = kLightModeShadowMap;
    CMini3D::selectShadowMap(slot, kStageShadowMap);
    setConstant2(kConstantShadowMapSizes, shadowMapWidth(slot), 0.0f);
    CMini3D::setDestBlend(projector ? 0 : 1);
    CMini3D::setShaderConstant(kConstantLightMatrix, light.shadowTransform, 16);
  } else {
    ctx.lightShaderMode = kLightModeNoShadow;
    CMini3D::setDestBlend(1);
  }
  ctx.volume = &record.volume;
  light.computeWorldToLightMatrix(nullptr);
  light.applyToRenderer();
  CMini3D::setShaderMode(ctx.lightShaderMode);
  CMini3D::setAlpha(ctx.passFlags.halfAlpha != 0 ? 0.5f : 1.0f);
  g_mini3d.renderFlags = kRenderFlagsAdditive;
  if (projector) {
    // A projector replaces the shader mode and context kind chosen above. Its colour goes in as
    // the constant colour, where other lights leave white.
    CMini3D::resetTextureStages();
    ctx.lightShaderMode = kLightModeProjector;
    CMini3D::setShaderMode(kLightModeProjector);
    CMini3D::setColorRGB(light.color);
    ctx.kind = kContextProjector;
  } else {
    CMini3D::setColor(g_mini3d.colourA, 1.0f, 1.0f, 1.0f);
  }
  float bias = 0.0f;
  if (cube) {
    bias = kCubeShadowBias;
  } else if (projector) {
    bias = kProjectorShadowBias;
  } else {
    // The bias shrinks as the light reaches farther: a falloff of 50 gives 1 / 100 = 0.01. A
    // falloff of zero gives no bias and avoids the division.
    bias = light.fallOff > 0.0f ? 1.0f / (2.0f * light.fallOff) : 0.0f;
  }
  setConstant2(kConstantShadowBias, bias, 0.0f);
}

bool CBaseView::lightSkipsItem(const SDisplayListEntry& item, const SDisplayListLight& record) {
  const CBasicLightInfo& light = record.info;
  const bool projector = light.projectorFlag != 0;
  // A light with an id lights just the item that carries the same id; id 0 means no such limit,
  // and projectors ignore it.
  if (!projector && light.id != 0 && item.id != light.id) return true;
  // Items of the set and all others answer to separate flags of the light, so a light can be made
  // to touch one group and not the other.
  if ((item.flags & kEntrySet) != 0 ? light.lightSetFlag == 0 : light.lightActorFlag == 0) return true;
  if (projector && (item.flags & kEntryProjectorReceiver) == 0) return true;
  // The flag tests have removed what they could by now, so the sphere is checked against the
  // light's volume just for the items left.
  return CDisplayList::sphereOutside(record.volume, item.centre, item.radius);
}
