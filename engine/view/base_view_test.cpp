// The view and the frame: letterbox, far clip, pass type, the rooms kept
// after render, the field of view, two views on one list, queued callbacks,
// the water textures' reservation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/device_textures.h"
#include "render/mini3d_state.h"
#include "view/view_test_support.h"
#include "world/portal_set.h"

namespace {

// Drives the view one step at a time and checks the state each step leaves behind. Input goes in
// through the view's setters and the global portal set; results are read from the shared display
// list, the renderer's state and the view's own fields. A recording subclass stands in for the
// heavier steps where only their order matters. The view switches, the render-texture table and
// the queued shapes are globals that outlive a test, so the tests that change them put them back
// or clear them.
class BaseViewTest : public CViewTest {};

TEST_F(BaseViewTest, LetterboxKeepsASixteenByNinePicture) {
  struct SCase {
    float width, height;
    int32_t bar;
  } cases[] = {
      {640.0f, 480.0f, 60},     // (480 - 640 / (16/9)) / 2
      {640.0f, 360.0f, 0},      // already 16:9
      {800.0f, 300.0f, 0},      // wider: never negative
      {640.0f, 481.0f, 60},     // truncated toward zero
  };
  // The expected bars hold only for square pixels, because getLetterboxSize multiplies the picture
  // height by this factor.
  ASSERT_FLOAT_EQ(CMini3D::getPixelAspect(), 1.0f);
  CBaseView view;
  for (const SCase& c : cases) {
    view.setViewportRect(0.0f, 0.0f, c.width, c.height);
    // For 640 x 481 the picture is 360 high, so each bar is (481 - 360) / 2 = 60.5, and the
    // integer cast drops the half. For 800 x 300 the picture would need 450, giving -75, which is
    // clamped to 0.
    EXPECT_EQ(view.getLetterboxSize(), c.bar) << c.width << " x " << c.height;
  }
  EXPECT_FLOAT_EQ(view.getAspectRatio(), 1.7777778f);
}

TEST_F(BaseViewTest, FarClipFollowsTheSetAndItsFog) {
  struct SCase {
    float diagonal;
    bool fog;
    float fogMaximum, fogEnd;
    float farClip;
  } cases[] = {
      {1000.0f, false, 1.0f, 0.0f, 2048.0f},
      {50000.0f, false, 1.0f, 0.0f, 30000.0f},
      {5000.0f, false, 1.0f, 900.0f, 5000.0f},
      {5000.0f, true, 0.8f, 900.0f, 5000.0f},  // thin fog never shortens it
      {5000.0f, true, 1.0f, 900.0f, 900.0f},
      {5000.0f, true, 1.0f, 8000.0f, 5000.0f},
  };
  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  for (const SCase& c : cases) {
    // A cube whose diagonal is the case's.
    const float side = c.diagonal / std::sqrt(3.0f);
    // The box spans one side on each axis, so its diagonal is side times the square root of 3, the
    // length setupCamera measures.
    gPortalSet->bounds = CBoundingBox(CVector(-side, 0, 0), CVector(0, side, side));
    gPortalSet->fogEnabled = c.fog ? 1 : 0;
    gPortalSet->fogAllowed = 1;
    gPortalSet->fogMaximum = c.fogMaximum;
    gPortalSet->fogEnd = c.fogEnd;
    // The diagonal is clamped to 2048..30000 first and the fog applied afterwards, which is why a
    // fog end of 900 may bring the far clip below the minimum. Fog only shortens: an end of 8000
    // leaves 5000 alone, and a maximum below 1 leaves distant things showing through.
    view.setupCamera(g_displayList);
    EXPECT_NEAR(g_mini3d.farClip, c.farClip, c.farClip * 1e-5f) << c.diagonal;
    EXPECT_FLOAT_EQ(g_mini3d.nearClip, 0.25f);
  }
  gPortalSet->fogEnabled = 1;
}

TEST_F(BaseViewTest, CameraSetUpStartsTheListAtOnePass) {
  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  view.setCamera(CVector(5, 2, 5), CEulerAngles(0, 0, 0));
  // A leftover count shows that setupCamera assigns 1 itself and doesn't rely on the list having
  // been reset.
  g_displayList.passCount = 7;
  view.setupCamera(g_displayList);
  EXPECT_EQ(g_displayList.currentView, &view);
  EXPECT_EQ(g_displayList.passCount, 1u);
  EXPECT_EQ(g_displayList.passes[0].owner, &view);
  EXPECT_FLOAT_EQ(g_displayList.passes[0].camera.eye.x, 5.0f);
  // No set: the camera is in no room, pass type 1.
  EXPECT_EQ(g_displayList.passFlags.passType, 1u);
  // The view and the list each hold their own copy of the flags, so both are checked.
  EXPECT_EQ(view.passFlags.passType, 1u);
}

TEST_F(BaseViewTest, PassTypeIsOutdoorWhenTheEyeIsInAnOutdoorRoom) {
  loadTwoRoomSet();
  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  // The set still names the other room (last frame's, or none after a load):
  // this frame's eye decides.
  struct SCase {
    float x;
    int32_t staleRoom;
    uint32_t passType;
  } cases[] = {{5.0f, 1, 1u}, {15.0f, 0, 4u}, {15.0f, -1, 4u}, {25.0f, 1, 1u}};
  for (const SCase& c : cases) {
    gPortalSet->cameraRoom = c.staleRoom;
    // setCamera also sets passPosition, the point whose room is looked up; writing position alone
    // would not move that lookup.
    view.setCamera(CVector(c.x, 5.0f, 5.0f), CEulerAngles(0, 0, 0));
    view.setupCamera(g_displayList);
    EXPECT_EQ(g_displayList.passFlags.passType, c.passType) << c.x;
  }
}

TEST_F(BaseViewTest, RenderKeepsAtMostSeventyFiveVisibleRooms) {
  CBaseView view;
  gPortalSet->cameraRoom = 3;
  gPortalSet->visibleRoomCount = 90;
  for (int32_t i = 0; i < 90; ++i) gPortalSet->visibleRooms[i] = 1000 + i;
  // Marks the last slot the view has, so the loop below proves that slot 74 is copied too. The set
  // offers 90 rooms, and the clamp to 75 keeps the copy inside the array.
  view.visibleRooms[75 - 1] = -7;
  // A stale count, which render must clear before it draws.
  view.stats[2].faces = 9;
  view.render(g_displayList);
  EXPECT_EQ(view.cameraRoom, 3);
  EXPECT_EQ(view.visibleRoomCount, 75);
  for (int32_t i = 0; i < 75; ++i) EXPECT_EQ(view.visibleRooms[i], 1000 + i);
  EXPECT_EQ(view.stats[2].faces, 0u);
}

TEST_F(BaseViewTest, FieldOfViewRoundTrip) {
  CBaseView view;
  EXPECT_FLOAT_EQ(view.fieldOfView, 28.0f);
  view.setFieldOfView(1.5f, 2);
  // The zoom is stored times 18: 1.5 becomes 27, and the getter divides it back.
  EXPECT_FLOAT_EQ(view.fieldOfView, 27.0f);
  EXPECT_FLOAT_EQ(view.getFieldOfView(), 1.5f);
  EXPECT_EQ(view.aspectMode, 2u);
  // The raw setter skips the scaling, so 36 reads back as a zoom of 2.
  view.setFieldOfViewRaw(36.0f, 1);
  EXPECT_FLOAT_EQ(view.getFieldOfView(), 2.0f);
  EXPECT_EQ(view.aspectMode, 1u);
}

TEST_F(BaseViewTest, DefaultsAndCamera) {
  CBaseView view;
  view.setCamera(CVector(1, 2, 3), CEulerAngles(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(view.passPosition.y, 2.0f);
  EXPECT_FLOAT_EQ(view.angles.z, 0.3f);
  view.setViewportRect(1, 2, 3, 4);
  // Reset clears the viewport along with the camera, so a caller must set the rectangle again
  // before the next build.
  view.reset();
  EXPECT_FLOAT_EQ(view.position.x, 0.0f);
  EXPECT_FLOAT_EQ(view.passPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(view.viewport[3], 0.0f);
  EXPECT_EQ(view.cameraRoom, -1);
  EXPECT_FLOAT_EQ(view.fieldOfView, 28.0f);
}

// Records which steps ran, in order.
class CStepView : public CBaseView {
 public:
  // The numbers are the operations' slots as base_view.h groups them: 7 and 8 and 17 belong to
  // building, 20, 21 and 23 to drawing.
  std::vector<int32_t> steps;
  void setupCamera(CDisplayList& list) override {
    steps.push_back(7);
    // The base step still has to run, since it is what sets the list's currentView that the test
    // reads.
    CBaseView::setupCamera(list);
  }
  void buildPasses(CDisplayList& list) override { steps.push_back(8); }
  void collectScene(CDisplayList& list) override {
    steps.push_back(17);
    // One entry per build makes a missing reset visible: the second build would then end with two.
    CViewTest::addEntry(list, CVector(0, 0, 0), kEntryOpaque);
  }
  void orderPasses(CDisplayList& list) override { steps.push_back(20); }
  void buildPassLists(CDisplayList& list) override { steps.push_back(21); }
  void renderAllPasses(CDisplayList& list) override { steps.push_back(23); }
};

TEST_F(BaseViewTest, TwoViewsShareTheListOneAfterTheOther) {
  CStepView first;
  CStepView second;
  first.setViewportRect(0, 0, 640, 240);
  second.setViewportRect(0, 240, 640, 480);
  first.buildDisplayList(g_displayList);
  first.render(g_displayList);
  // Slot 18, collectDebugDraw, is absent because neither buildDisplayList nor render calls it.
  EXPECT_EQ((std::vector<int32_t>{7, 8, 17, 20, 21, 23}), first.steps);
  EXPECT_EQ(g_displayList.entryCount, 1u);
  EXPECT_EQ(g_displayList.currentView, &first);
  // The second build clears what the first drew.
  g_displayList.lightCount = 3;
  second.buildDisplayList(g_displayList);
  EXPECT_EQ(g_displayList.entryCount, 1u);
  // The replaced buildPasses collects no lights, so only the reset at the start of the build can
  // bring 3 down to 0.
  EXPECT_EQ(g_displayList.lightCount, 0u);
  EXPECT_EQ(g_displayList.currentView, &second);
}

// Holds copies of the call's fields. runQueuedCallbacks reuses one local record and changes its
// pair before each call, so a kept pointer to the record would be useless afterwards.
struct SCallbackSeen {
  const void* pair;
  CDisplayList* list;
  CBaseView* view;
};
std::vector<SCallbackSeen> g_seen;
void recordCall(void* data) {
  // The argument is the call record, not the pointer given to queueCallback; that one is reached
  // through the pair.
  const SQueuedCallbackCall* call = static_cast<const SQueuedCallbackCall*>(data);
  g_seen.push_back({call->pair, call->list, call->view});
}

TEST_F(BaseViewTest, QueuedCallbacksGetTheirPairTheListAndTheView) {
  g_seen.clear();
  int32_t a = 1;
  int32_t b = 2;
  ASSERT_NE(g_displayList.queueCallback(recordCall, 0, &a), nullptr);
  ASSERT_NE(g_displayList.queueCallback(recordCall, 0, &b), nullptr);
  CBaseView view;
  view.runQueuedCallbacks(g_displayList);
  ASSERT_EQ(g_seen.size(), 2u);
  for (int32_t i = 0; i < 2; ++i) {
    // The pair points into the list's own array, so matching indices also prove that callbacks run
    // in queue order.
    EXPECT_EQ(g_seen[i].pair, &g_displayList.callbacks[i]);
    EXPECT_EQ(g_seen[i].list, &g_displayList);
    EXPECT_EQ(g_seen[i].view, &view);
  }
}

TEST_F(BaseViewTest, WaterTexturesAreReservedAfterTheOthers) {
  const SRenderTargetConfig saved = renderTargetConfig;
  renderTargetConfig.renderTextureCount = 4;
  CBaseView::reserveRenderTextures();
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 6);
  EXPECT_EQ(CBaseView::waterReflectionTexture, 4);
  EXPECT_EQ(CBaseView::waterRefractionTexture, 5);
  for (int32_t i : {4, 5}) {
    EXPECT_EQ(renderTargetConfig.renderTextureSize[i][0], 800);
    EXPECT_EQ(renderTargetConfig.renderTextureSize[i][1], 600);
    EXPECT_EQ(renderTargetConfig.renderTextureFormat[i], 0);
  }
  // A full table gets no water textures rather than writing past it.
  renderTargetConfig.renderTextureCount = kMaxRenderTextures - 1;
  // One free slot is not enough for two textures. The second index fails the range check before
  // anything is written, so the count stays and both indices become -1.
  CBaseView::reserveRenderTextures();
  EXPECT_EQ(renderTargetConfig.renderTextureCount, kMaxRenderTextures - 1);
  EXPECT_EQ(CBaseView::waterReflectionTexture, -1);
  renderTargetConfig = saved;
  CBaseView::waterReflectionTexture = CBaseView::waterRefractionTexture = -1;
}

}  // namespace

#include "physics/physics_test_util.h"
#include "tools/editor_tools.h"
#include "tools/queued_shapes.h"

namespace {

TEST_F(BaseViewTest, PhysicsDebugDrawingJoinsTheListWhileItsSwitchIsOn) {
  CPhysicsScene scene(1);
  scene.addBody(kGeomClassSphere, CVector(0, 5, 0));
  scene.addBody(kGeomClassBox, CVector(5, 5, 0));
  CDisplayList& list = g_displayList;
  // The frame's build normally fills these bounds. Here collectDebugDraw is called alone, so a box
  // large enough to hold both bodies is set by hand, and the volume is then built from the hull.
  list.sceneHull.setFromBox(CBoundingBox(CVector(-500, -500, -500), CVector(500, 500, 500)));
  list.sceneVolume.build(list.sceneHull);
  const SViewSwitches saved = g_viewSwitches;
  CBaseView view;
  g_viewSwitches.physicsDebug = false;
  view.collectDebugDraw(list);
  // Queued editor shapes are collected whatever this switch says, so zero also depends on that
  // queue being empty.
  EXPECT_EQ(list.entryCount, 0u);
  g_viewSwitches.physicsDebug = true;
  view.collectDebugDraw(list);
  EXPECT_EQ(list.entryCount, 2u);  // the sphere and the box
  g_viewSwitches = saved;
  list.sceneHull.clear();
}

TEST_F(BaseViewTest, QueuedDebugShapesJoinEveryViewsList) {
  CDisplayList& list = g_displayList;
  list.sceneHull.setFromBox(CBoundingBox(CVector(-500, -500, -500), CVector(500, 500, 500)));
  list.sceneVolume.build(list.sceneHull);
  // The queue is shared, and shapes left in it would upset the counts below.
  CEditorTools::clearQueuedShapes();
  CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0xFFFFFFFF, 3, "a line");
  CEditorTools::queueSphere(CVector(0, 5, 0), 1.0f, 0, 0xFFFFFFFF, 3, "a sphere");
  queueText2D("text", 10, 10, 0xFFFFFFFF, 3, "a text");
  CBaseView view;
  // The text arrives as a callback rather than an entry, so callbacks are counted as a difference
  // while the line and the sphere make the two entries.
  const uint32_t callbacks = list.callbackCount;
  view.collectDebugDraw(list);
  EXPECT_EQ(list.entryCount, 2u);
  EXPECT_EQ(list.callbackCount - callbacks, 1u);
  CEditorTools::clearQueuedShapes();
  list.reset();
  list.sceneHull.clear();
}

}  // namespace
