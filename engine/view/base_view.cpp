// The view and the frame: defaults, camera set-up, the two halves of the
// frame (build and render), queued callbacks and the view's own setters.

#include "view/base_view.h"

#include <algorithm>
#include <cmath>

#include "base/jobs/chunk_list.h"
#include "effects/effects_manager.h"
#include "physics/physics_manager.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/view_instance_queue.h"
#include "sys/d3d9/gpu_profile.h"
#include "world/portal_set.h"
#include "world/portal_set_view.h"
#include "world/water.h"
#include "tools/editor_tools.h"

namespace {

/// The field of view is stored times 18; this is the single-precision 1/18.
constexpr float kInverseFovScale = 1.0f / 18.0f;

/// True when the current set is loaded and the room that holds the eye is
/// outdoor. The room is looked up for this frame's eye: the set's own camera
/// room is only found later in the frame, by the first pass's visibility, so
/// it still names last frame's room (none on the first frame after a load,
/// which would leave that frame without the lights that shadow only
/// outdoors).
bool eyeRoomIsOutdoor(const CVector& eye) {
  const CRoom* room = gPortalSet->getRoom(gPortalSet->findRoomForPoint(eye));
  return room != nullptr && room->outdoor != 0;
}

// The entries from first on, for a profiled frame (sys/d3d9/gpu_profile.h).
void tagNewEntries(CDisplayList& list, uint32_t first, const char* kind) {
  if (!gpuProfileOn()) return;
  const uint32_t end = std::min(list.entryCount, kDisplayListEntries);
  for (uint32_t i = first; i < end; ++i) gpuProfileTag(&list.entries[i], kind, nullptr);
}

}  // namespace

int32_t CBaseView::waterReflectionTexture = -1;
int32_t CBaseView::waterRefractionTexture = -1;
SRenderingTunables g_renderingTunables;
SViewSwitches g_viewSwitches;

CBaseView::CBaseView() {
  orientation.identity();
  passFlags.setDefaults();
  CBaseView::setDefaults();
}

CBaseView::~CBaseView() = default;

void CBaseView::reset() { setDefaults(); }

void CBaseView::setDefaults() {
  position = CVector(0.0f, 0.0f, 0.0f);
  angles = CEulerAngles(0.0f, 0.0f, 0.0f);
  fieldOfView = 28.0f;
  for (float& v : viewport) v = 0.0f;
  aspectMode = 0;
  referencePoint = CVector(0.0f, 0.0f, 0.0f);
  cameraLocked = 0;
  passPosition = CVector(0.0f, 0.0f, 0.0f);
  cameraRoom = -1;
  visibleRoomCount = 0;
  for (SRenderStats& s : stats) s.clear();
}

void CBaseView::setCamera(const CVector& newPosition, const CEulerAngles& newAngles) {
  position = newPosition;
  passPosition = newPosition;
  angles = newAngles;
}

int32_t CBaseView::getLetterboxSize() {
  const float width = viewport[2] - viewport[0];
  const float height = viewport[3] - viewport[1];
  const float aspect = getAspectRatio();
  float bar = (height - (width / aspect) * CMini3D::getPixelAspect()) * 0.5f;
  if (bar < 0.0f) bar = 0.0f;
  return static_cast<int32_t>(bar);
}

float CBaseView::getAspectRatio() { return 16.0f / 9.0f; }

void CBaseView::buildDisplayList(CDisplayList& list) {
  list.reset();
  setupCamera(list);
  buildPasses(list);
  collectScene(list);
}

void CBaseView::setupCamera(CDisplayList& list) {
  list.currentView = this;
  // The pass cameras find their rooms in, and hand their visible rooms to,
  // the one portal set.
  setCurrentPortalSetView(gPortalSet);

  CMini3D::setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  CMini3D::setOrthographic(0);
  CMini3D::setFieldOfView(fieldOfView * kInverseFovScale, aspectMode);
  const float eye[3] = {position.x, position.y, position.z};
  CMini3D::setCameraPosition(eye);
  const float turn[3] = {angles.x, angles.y, angles.z};
  CMini3D::setCameraAngles(turn);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setMatrixTranslationFromCamera(origin);

  const CPortalSet& set = *gPortalSet;
  const CVector diagonal = set.bounds.max - set.bounds.min;
  float farClip = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y +
                            diagonal.z * diagonal.z);
  farClip = std::clamp(farClip, kViewMinFarClip, kViewMaxFarClip);
  if (set.fogEnabled != 0 && set.fogAllowed != 0) {
    float fogEnd = set.fogEnd;
    float fogMaximum = set.fogMaximum;
    if (gWater->isCameraBelowSurface()) {
      fogEnd = gWater->fogEnd;
      fogMaximum = gWater->fogMax;
    }
    if (fogMaximum >= 1.0f && farClip > fogEnd) farClip = fogEnd;
  }
  CMini3D::setClipPlanes(kViewNearClip, farClip);

  passFlags.setPassType(eyeRoomIsOutdoor(passPosition) ? 4u : 1u);
  list.passFlags = passFlags;

  list.passCount = 1;
  SViewPass& first = list.passes[0];
  first.camera.setupCamera();
  first.owner = this;
}

void CBaseView::collectScene(CDisplayList& list) {
  g_viewInstanceQueue.clear();
  collectPortalSetScene(list);
  const uint32_t queued = list.entryCount;
  g_viewInstanceQueue.flush(&list);
  tagNewEntries(list, queued, "queued instances");
  // The debris of broken objects: each piece where the breaker system flew
  // it, fading out in its last second.
  {
    const uint32_t first = list.entryCount;
    CSceneChunkDisplayList debris(list);
    CChunkList::renderAll(debris);
    tagNewEntries(list, first, "debris");
  }
  // Each running effect adds one translucent, depth-sorted entry that takes
  // no dynamic light and casts no shadow, so only the lit and water scenes
  // draw it.
  if (g_viewSwitches.drawEffects) {
    const uint32_t first = list.entryCount;
    CSceneChunkDisplayList effects(list);
    Pyrolume::renderEffects(effects);
    tagNewEntries(list, first, "effects");
  }
}

void CBaseView::collectDebugDraw(CDisplayList& list) {
  const uint32_t first = list.entryCount;
  // The shapes code and scripts queued through the editor tools.
  CEditorTools::collectQueuedShapes(list);
  if (g_viewSwitches.physicsDebug) {
    CPhysicsDisplayList shapes(list);
    CPhysics::instance().debugDrawView(&shapes, nullptr);
  }
  tagNewEntries(list, first, "debug shapes");
}

void CBaseView::render(CDisplayList& list) {
  for (SRenderStats& s : stats) s.clear();
  orderPasses(list);
  buildPassLists(list);
  renderAllPasses(list);

  renderedList = &list;
  const CPortalSet& set = *gPortalSet;
  cameraRoom = set.cameraRoom;
  visibleRoomCount = std::clamp(set.visibleRoomCount, 0, kViewVisibleRooms);
  for (int32_t i = 0; i < visibleRoomCount; ++i) visibleRooms[i] = set.visibleRooms[i];
}

void CBaseView::renderAllPasses(CDisplayList& list) {
  const uint32_t count = std::min(list.passCount, kDisplayListPasses);
  for (uint32_t i = 0; i < count; ++i) {
    if (list.passOrder[i] != nullptr) renderPass(list, *list.passOrder[i]);
  }
}

void CBaseView::renderRTTSceneContents(CDisplayList& list, SViewPass& pass) {
  renderScene(list, pass);
}

void CBaseView::beginPass(CDisplayList& list, SViewPass& pass) {
  CMini3D::beginScene();
  pass.camera.applyToRenderer();
}

void CBaseView::renderMainPassContents(CDisplayList& list, SViewPass& pass) {
  renderScene(list, pass);
}

void CBaseView::endPass(CDisplayList& list, SViewPass& pass) {}

void CBaseView::runQueuedCallbacks(CDisplayList& list) {
  SQueuedCallbackCall call = {nullptr, &list, this};
  const uint32_t count = std::min(list.callbackCount, kDisplayListCallbacks);
  for (uint32_t i = 0; i < count; ++i) {
    const SDisplayListCallback& pair = list.callbacks[i];
    call.pair = &pair;
    if (pair.draw != nullptr) pair.draw(&call);
  }
}

void CBaseView::setViewportRect(float left, float top, float right, float bottom) {
  viewport[0] = left;
  viewport[1] = top;
  viewport[2] = right;
  viewport[3] = bottom;
}

void CBaseView::setFieldOfView(float zoom, uint32_t mode) {
  fieldOfView = zoom * 18.0f;
  aspectMode = mode;
}

void CBaseView::setFieldOfViewRaw(float value, uint32_t mode) {
  fieldOfView = value;
  aspectMode = mode;
}

float CBaseView::getFieldOfView() const { return fieldOfView * kInverseFovScale; }

void CBaseView::reserveRenderTextures(int32_t divisor) {
  if (divisor < 1) divisor = 1;
  SRenderTargetConfig& config = renderTargetConfig;
  const int32_t indices[2] = {config.renderTextureCount, config.renderTextureCount + 1};
  for (int32_t index : indices) {
    if (index < 0 || index >= kMaxRenderTextures) {
      // The table is full: the water passes go without their textures.
      waterReflectionTexture = waterRefractionTexture = -1;
      return;
    }
  }
  for (int32_t index : indices) {
    config.renderTextureSize[index][0] = kWaterTextureWidth / divisor;
    config.renderTextureSize[index][1] = kWaterTextureHeight / divisor;
    config.renderTextureFormat[index] = 0;
  }
  config.renderTextureCount += 2;
  waterReflectionTexture = indices[0];
  waterRefractionTexture = indices[1];
}
