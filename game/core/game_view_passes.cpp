// The game view's additions to the frame: the refraction pass (kind 101)
// that draws the refracting items into the post-processing's render texture,
// and the underwater blur of each frame.

#include <algorithm>

#include "core/game.h"
#include "core/game_view.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/pass_draw.h"
#include "view/post_process.h"
#include "world/portal_set.h"
#include "world/portal_view.h"
#include "world/water.h"

namespace {

constexpr float kInverseFovScale = 1.0f / 18.0f;
constexpr float kFourThirds = 4.0f / 3.0f;
constexpr float kUnderwaterBlur = 0.5f;
/// Items of the display list drawn into the refraction texture.
constexpr uint32_t kEntryRefracting = 0x10000;
/// Clear flags: colour and depth.
constexpr int32_t kClearColourAndDepth = 1 | 2;

bool refractionWanted() { return gPostProcessFx != nullptr && gPostProcessFx->refractionEnabled != 0; }

/// Width and height of the refraction texture (800 x 600 when the table
/// does not hold it).
void refractionTextureSize(float& width, float& height) {
  const int32_t index = gPostProcessFx != nullptr ? gPostProcessFx->refractionTexture : -1;
  if (index >= 0 && index < renderTargetConfig.renderTextureCount && index < kMaxRenderTextures) {
    width = static_cast<float>(renderTargetConfig.renderTextureSize[index][0]);
    height = static_cast<float>(renderTargetConfig.renderTextureSize[index][1]);
    return;
  }
  width = static_cast<float>(kWaterTextureWidth);
  height = static_cast<float>(kWaterTextureHeight);
}

}  // namespace

void CGameView::buildPasses(CDisplayList& list) {
  CBaseView::buildPasses(list);
  if (refractionWanted()) addRefractionPass(list);
}

bool CGameView::addRefractionPass(CDisplayList& list) {
  // The same append check as every other pass: a full list drops it.
  if (list.passCount >= kDisplayListPasses) return false;
  const SViewPass& first = list.passes[0];
  SViewPass& pass = list.passes[list.passCount];
  pass.camera = first.camera;
  pass.volume = first.volume;
  pass.kind = kPassGameView;
  pass.owner = first.owner;
  pass.light = nullptr;
  pass.mirror = nullptr;
  pass.renderTarget = nullptr;
  pass.cubeFace = -1;
  pass.itemCount = 0;
  pass.cameraInOutdoorRoom = first.cameraInOutdoorRoom;

  float width = 0.0f;
  float height = 0.0f;
  refractionTextureSize(width, height);
  pass.camera.setViewport(0.0f, 0.0f, width, height);
  float zoom = fieldOfView * kInverseFovScale;
  const float viewHeight = viewport[3] - viewport[1];
  const float aspect = viewHeight > 0.0f ? (viewport[2] - viewport[0]) / viewHeight : kFourThirds;
  if (aspect > kFourThirds) zoom *= kFourThirds / aspect;
  pass.camera.setProjection(0, zoom, zoom * aspect, g_mini3d.nearClip, g_mini3d.farClip);
  pass.camera.setTransform(first.camera.eye, first.camera.orientation);
  pass.camera.updateCameraRoom();
  pass.camera.resetClipRect();
  computeVisibleRoomList(*gPortalSet, pass.camera);
  if (pass.camera.visibleCount <= 0) return false;
  refractionSkyColour = gPortalSet->getSkyColour();
  ++list.passCount;
  return true;
}

void CGameView::computePassVisibility(CDisplayList& list) {
  CBaseView::computePassVisibility(list);
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) {
    if (list.passes[i].kind == kPassGameView) computeVisibleRoomList(*gPortalSet, list.passes[i].camera);
  }
}

void CGameView::renderPass(CDisplayList& list, SViewPass& pass) {
  // The refraction pass is only its texture: drawing it as a main pass too
  // would put a second, narrower picture of the scene on the back buffer.
  if (pass.kind != kPassGameView) {
    CBaseView::renderPass(list, pass);
    return;
  }
  // A picture of the world for the refraction, not what the player reads.
  const CTextProbeMute mute;
  beginRenderRTTScene(list, pass);
  CPortalSet& set = *gPortalSet;
  for (int32_t i = 0; i < pass.itemCount; ++i) {
    SDisplayListEntry& item = *pass.sortedItems[i].entry;
    if ((item.flags & kEntryRefracting) == 0 || item.draw == nullptr) continue;
    if (item.room == -1) item.room = set.findRoomForPoint(item.centre);
    const bool pushed = (item.flags & (kEntryIdentity | kEntryOwnTransform)) == 0;
    if ((item.flags & kEntryOwnTransform) == 0) {
      const float origin[3] = {0.0f, 0.0f, 0.0f};
      CMini3D::setMatrixTranslationFromCamera(origin);
      if (pushed) CMini3D::pushTransform(item.rotation, item.origin);
    }
    SRenderContext ctx;
    ctx.init();
    ctx.view = this;
    ctx.list = &list;
    ctx.pass = &pass;
    ctx.volume = &pass.volume;
    ctx.currentItem = &item;
    const SItemProfileTag tag = itemProfileTag(item);
    const CGpuProfileKind profiled(tag.kind, tag.detail);
    item.draw(&ctx);
    if (pushed) CMini3D::popMatrix();
  }
  endRenderRTTScene(list, pass);
}

void CGameView::beginRenderRTTScene(CDisplayList& list, SViewPass& pass) {
  if (pass.kind != kPassGameView) {
    CBaseView::beginRenderRTTScene(list, pass);
    return;
  }
  const int32_t texture = gPostProcessFx != nullptr ? gPostProcessFx->refractionTexture : -1;
  CMini3D::beginRenderToTexture(texture, 0);
  CMini3D::beginScene();
  pass.camera.applyToRenderer();
  // Without a texture the target stays the back buffer: leave it alone.
  if (texture >= 0) CMini3D::clearWithColour(kClearColourAndDepth, refractionSkyColour);
}

void CGameView::endRenderRTTScene(CDisplayList& list, SViewPass& pass) {
  // Mirrors and gizmos still need the base's ending (clip plane and cull
  // mode back, the mirror's blur).
  if (pass.kind != kPassGameView) {
    CBaseView::endRenderRTTScene(list, pass);
    return;
  }
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
}

void CGameView::applyUnderwaterBlur() {
  if (gPostProcessFx == nullptr || !gWater->isCameraBelowSurface()) return;
  const CGame* game = getGame();
  if (game != nullptr && game->isFrontEndLevel()) return;
  gPostProcessFx->setBlurAmount(kUnderwaterBlur);
}
