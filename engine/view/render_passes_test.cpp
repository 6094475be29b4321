// Render passes: order, sort keys, caster and receiver lists, the water
// passes, room marks and the rooms of the shadow-map passes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "view/view_test_support.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

class RenderPassesTest : public CViewTest {
 protected:
  /// A pass camera at eye with the given axes (columns right, up, forward).
  static void placeCamera(SViewPass& pass, const CVector& eye, const float* orientation,
                          float farDistance) {
    pass.camera.setViewport(0.0f, 0.0f, 256.0f, 256.0f);
    pass.camera.setProjection(0, 1.0f, 1.0f, 0.25f, farDistance);
    pass.camera.setTransform(eye, orientation);
    pass.camera.setCameraPosition(eye);
    pass.camera.resetClipRect();
  }
  static constexpr float kLookZ[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static constexpr float kLookPlusX[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
};

TEST_F(RenderPassesTest, PassesAreDrawnInReverseOrder) {
  CBaseView view;
  g_displayList.passCount = 3;
  g_displayList.passes[0].kind = kPassMain;
  g_displayList.passes[1].kind = kPassWaterReflection;
  g_displayList.passes[2].kind = kPassWaterRefraction;
  view.orderPasses(g_displayList);
  EXPECT_EQ(g_displayList.passOrder[0]->kind, kPassWaterRefraction);
  EXPECT_EQ(g_displayList.passOrder[1]->kind, kPassWaterReflection);
  EXPECT_EQ(g_displayList.passOrder[2]->kind, kPassMain);
  EXPECT_EQ(g_displayList.passOrder[3], nullptr);
}

TEST_F(RenderPassesTest, SortKeysPutOpaqueNearFirstAndTransparentFarFirst) {
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 0;
  SViewPass& pass = list.passes[0];
  placeCamera(pass, CVector(0, 0, 0), kLookZ, 1000.0f);
  struct SCase {
    CVector centre;
    uint32_t flags;
    float key;
  } cases[] = {
      {CVector(0, 0, 20), kEntryOpaque, -980.0f},
      {CVector(0, 0, 10), kEntryOpaque, -990.0f},
      {CVector(0, 0, 2000), kEntryOpaque, -1.0f},  // beyond far
      {CVector(0, 0, 10), kEntryTranslucent, 990.0f},
      {CVector(0, 0, 20), kEntryTranslucent, 980.0f},
      {CVector(0, 0, 30), kEntryOpaque | kEntryTranslucent, 970.0f},  // sorted as transparent
  };
  for (const SCase& c : cases) addEntry(list, c.centre, c.flags);
  addEntry(list, CVector(0, 0, 5), kEntryCastsShadows);  // not drawn in a lit pass
  CBaseView view;
  view.buildPassList(list, pass);
  ASSERT_EQ(pass.itemCount, 6);
  const float ascending[6] = {-990.0f, -980.0f, -1.0f, 970.0f, 980.0f, 990.0f};
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(pass.sortedItems[i].key, ascending[i]) << i;
  // items keeps the display-list order.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(pass.items[i], &list.entries[i]);
  EXPECT_EQ(pass.sortedItems[0].entry, &list.entries[1]);
  EXPECT_EQ(pass.sortedItems[5].entry, &list.entries[3]);
}

TEST_F(RenderPassesTest, DistanceIsToTheOrientedBoxAndDepthSortUsesTheViewAxis) {
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 0;
  SViewPass& pass = list.passes[0];
  placeCamera(pass, CVector(0, 0, 0), kLookZ, 1000.0f);
  // A box 2 x 2 x 10 long along z at 20: its near face is 15 away.
  SDisplayListEntry& straight = addEntry(list, CVector(0, 0, 20), kEntryOpaque);
  straight.halfExtents = CVector(1, 1, 5);
  // The same box turned a quarter about y: long along its own x axis.
  SDisplayListEntry& turned = addEntry(list, CVector(0, 0, 20), kEntryTranslucent);
  turned.halfExtents = CVector(5, 1, 1);
  const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::memcpy(turned.rotation, quarter, sizeof(quarter));
  turned.sortBias = 0.5f;
  // Sorted by view depth: centre depth 40 minus radius 3.
  SDisplayListEntry& deep = addEntry(list, CVector(7, 0, 40), kEntryOpaque | uint32_t{kEntryDepthSorted});
  deep.radius = 3.0f;
  CBaseView view;
  view.buildPassList(list, pass);
  ASSERT_EQ(pass.itemCount, 3);
  EXPECT_FLOAT_EQ(pass.sortedItems[0].key, -985.0f);
  EXPECT_FLOAT_EQ(pass.sortedItems[1].key, -963.0f);
  EXPECT_FLOAT_EQ(pass.sortedItems[2].key, 985.5f);
}

TEST_F(RenderPassesTest, OnlyThirtyTwoProjectorReceiversAreKept) {
  CDisplayList& list = g_displayList;
  for (int32_t i = 0; i < 33; ++i) addEntry(list, CVector(0, 0, 0), kEntryOpaque | uint32_t{kEntryProjectorReceiver});
  CBaseView view;
  list.passCount = 0;
  view.buildPassLists(list);
  ASSERT_EQ(g_projectorReceivers.count, 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(g_projectorReceivers.items[i], &list.entries[i]);
}

TEST_F(RenderPassesTest, ShadowPassesTakeCastersByTheLightsSwitchesAndId) {
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 0;
  SDisplayListEntry& set = addEntry(list, CVector(0, 0, 0), kEntryCastsShadows | kEntrySet);
  SDisplayListEntry& actor = addEntry(list, CVector(0, 0, 0), kEntryCastsShadows);
  addEntry(list, CVector(0, 0, 0), kEntryOpaque);
  SDisplayListEntry& projected5 = addEntry(list, CVector(0, 0, 0), kEntryProjectorCaster);
  projected5.id = 5;
  SDisplayListEntry& projected6 = addEntry(list, CVector(0, 0, 0), kEntryProjectorCaster);
  projected6.id = 6;

  list.lightCount = 2;
  CBasicLightInfo& spot = list.lights[0].info;
  spot.castSetShadows = 0;
  spot.castActorShadows = 1;
  CBasicLightInfo& projector = list.lights[1].info;
  projector.projectorFlag = 1;
  projector.id = 5;
  projector.castSetShadows = 1;
  projector.castActorShadows = 1;
  list.passCount = 3;
  list.passes[1].light = &list.lights[0];
  list.passes[2].light = &list.lights[1];

  CBaseView view;
  auto entriesOf = [](const SViewPass& pass) {
    std::vector<SDisplayListEntry*> out;
    for (int32_t i = 0; i < pass.itemCount; ++i) {
      out.push_back(pass.sortedItems[i].entry);
      EXPECT_EQ(pass.sortedItems[i].key, 0.0f);
    }
    return out;
  };
  // Inside the frame's build (caster lists) and outside it (a scan) alike.
  for (bool inFrame : {true, false}) {
    spot.castSetShadows = 0;
    if (inFrame) {
      view.buildPassLists(list);
    } else {
      view.buildPassList(list, list.passes[1]);
      view.buildPassList(list, list.passes[2]);
    }
    EXPECT_EQ(entriesOf(list.passes[1]), std::vector<SDisplayListEntry*>{&actor}) << inFrame;
    EXPECT_EQ(entriesOf(list.passes[2]), std::vector<SDisplayListEntry*>{&projected5}) << inFrame;
    spot.castSetShadows = 1;
    view.buildPassList(list, list.passes[1]);
    EXPECT_EQ(entriesOf(list.passes[1]), (std::vector<SDisplayListEntry*>{&set, &actor}));
  }
}

TEST_F(RenderPassesTest, ShadowCastersOutsideThePassVolumeAreLeftOut) {
  CDisplayList& list = g_displayList;
  list.passFlags.portalVisibility = 1;
  addEntry(list, CVector(0, 0, 0), kEntryCastsShadows, 1.0f);
  addEntry(list, CVector(100, 0, 0), kEntryCastsShadows, 1.0f);
  list.lights[0].info.castActorShadows = 1;
  list.passCount = 2;
  SViewPass& pass = list.passes[1];
  pass.light = &list.lights[0];
  pass.camera.viewVolume.setFromBox(CBoundingBox(CVector(-10, -10, -10), CVector(10, 10, 10)));
  CBaseView view;
  view.buildPassList(list, pass);
  ASSERT_EQ(pass.itemCount, 1);
  EXPECT_EQ(pass.sortedItems[0].entry, &list.entries[0]);
}

// A view whose last building step writes room lists with doorway entries and
// indices outside the set, to see which rooms the marks take.
class CMarkView : public CBaseView {
 public:
  void resolvePassRooms(CDisplayList& list) override {
    CBaseView::resolvePassRooms(list);
    SViewPass& main = list.passes[0];
    main.camera.visibleCount = 3;
    main.camera.visibleRooms[0] = 1;
    main.camera.visibleRooms[1] = static_cast<int32_t>(0x80000000u | 0u);
    main.camera.visibleRooms[2] = 700;
    for (uint32_t i = 1; i < list.passCount; ++i) list.passes[i].camera.visibleCount = 0;
    SViewPass& shadow = list.passes[list.passCount - 1];
    shadow.light = &list.lights[0];
    shadow.camera.visibleCount = 1;
    shadow.camera.visibleRooms[0] = 1;
  }
};

TEST_F(RenderPassesTest, RoomMarksSkipDoorwaysAndRoomsOutsideTheSet) {
  loadTwoRoomSet();
  CMarkView view;
  view.setViewportRect(0, 0, 640, 480);
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 1.5707964f, 0));
  view.setupCamera(g_displayList);
  view.buildPasses(g_displayList);
  EXPECT_EQ(g_displayList.roomMarks[0], 0);
  EXPECT_EQ(g_displayList.roomMarks[1], kRoomMarkCamera | kRoomMarkShadow);
  for (uint32_t i = 2; i < kDisplayListRooms; ++i) ASSERT_EQ(g_displayList.roomMarks[i], 0) << i;
}

TEST_F(RenderPassesTest, FrameOfTheTwoRoomSetHasWaterPassesAndADepthCopy) {
  loadTwoRoomSet();
  gWater->surfaceHeight = 2.0f;
  CBaseView view;
  view.setViewportRect(0, 0, 640, 480);
  // In the hall, looking along +x at the doorway into the yard.
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 1.5707964f, 0));
  view.buildDisplayList(g_displayList);
  ASSERT_EQ(g_displayList.passCount, 4u);
  const SViewPass* passes = g_displayList.passes;
  EXPECT_EQ(passes[0].kind, kPassMain);
  EXPECT_EQ(passes[1].kind, kPassWaterReflection);
  EXPECT_EQ(passes[2].kind, kPassWaterRefraction);
  EXPECT_EQ(passes[3].kind, kPassDepthCopy);
  EXPECT_EQ(g_displayList.renderTargetPassCount, 1u);
  // The reflection's eye is mirrored in the water plane y = 2.
  EXPECT_NEAR(passes[1].camera.eye.x, 5.0f, 1e-4f);
  EXPECT_NEAR(passes[1].camera.eye.y, -1.0f, 1e-4f);
  EXPECT_NEAR(passes[1].camera.eye.z, 5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(passes[2].camera.eye.y, 5.0f);
  EXPECT_FLOAT_EQ(passes[1].camera.viewportX1 - passes[1].camera.viewportX0, 800.0f);
  // The main camera sees the hall and, through the doorway, the yard.
  EXPECT_EQ(g_displayList.roomMarks[0] & kRoomMarkCamera, kRoomMarkCamera);
  EXPECT_EQ(g_displayList.roomMarks[1] & kRoomMarkCamera, kRoomMarkCamera);
}

TEST_F(RenderPassesTest, CameraAtTheWaterHeightReflectsToTheSameHeight) {
  loadTwoRoomSet();
  gWater->surfaceHeight = 5.0f;
  CBaseView view;
  view.setViewportRect(0, 0, 640, 480);
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 1.5707964f, 0));
  view.setupCamera(g_displayList);
  view.addWaterReflectionPass(g_displayList);
  ASSERT_EQ(g_displayList.passCount, 2u);
  EXPECT_FLOAT_EQ(g_displayList.passes[1].camera.eye.y, 5.0f);
}

TEST_F(RenderPassesTest, TheReflectionTakesWhatItsMirroredCameraSeesNotWhatTheMainViewSees) {
  loadTwoRoomSet();
  gWater->surfaceHeight = 4.0f;
  CDisplayList& list = g_displayList;
  CBaseView view;
  view.setViewportRect(0, 0, 640, 480);
  // In the yard, 2 ft over the water, looking along +x and 25 degrees down:
  // the mirrored camera stands 2 ft under the water (still in the yard)
  // looking 25 degrees up.
  view.setCamera(CVector(11, 6, 5), CEulerAngles(0.436f, 1.5707964f, 0));
  view.setupCamera(list);
  view.buildPasses(list);
  ASSERT_GE(list.passCount, 2u);
  ASSERT_EQ(list.passes[1].kind, kPassWaterReflection);
  ASSERT_NEAR(list.passes[1].camera.eye.y, 2.0f, 1e-4f);
  list.passFlags.portalVisibility = 1;
  // Just over the water 4.3 ft out: both views see it, the reflection on the
  // water in front of the eye.
  SDisplayListEntry& mirrored = addEntry(list, CVector(15.3f, 4.2f, 5), kEntryOpaque, 0.1f);
  // 1.5 ft out, a little under the eye: the main view sees it 8 degrees down,
  // the mirrored camera 68 degrees up, 43 over its axis: its image would lie
  // on water under the main view's lower edge.
  SDisplayListEntry& overhead = addEntry(list, CVector(12.5f, 5.8f, 5), kEntryOpaque, 0.1f);
  // Behind both cameras.
  addEntry(list, CVector(10.4f, 5, 5), kEntryOpaque, 0.1f);
  auto itemsOf = [](const SViewPass& pass) {
    return std::vector<SDisplayListEntry*>(pass.items, pass.items + pass.itemCount);
  };
  view.buildPassList(list, list.passes[0]);
  EXPECT_EQ(itemsOf(list.passes[0]), (std::vector<SDisplayListEntry*>{&mirrored, &overhead}));
  view.buildPassList(list, list.passes[1]);
  EXPECT_EQ(itemsOf(list.passes[1]), std::vector<SDisplayListEntry*>{&mirrored});
}

TEST_F(RenderPassesTest, WaterPassesAreDroppedWithoutASet) {
  CBaseView view;
  view.setViewportRect(0, 0, 640, 480);
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 0, 0));
  view.buildDisplayList(g_displayList);
  ASSERT_EQ(g_displayList.passCount, 2u);
  EXPECT_EQ(g_displayList.passes[1].kind, kPassDepthCopy);
}

TEST_F(RenderPassesTest, PassAppendsStopAtThirtyTwoRecords) {
  CBaseView view;
  g_displayList.passCount = kDisplayListPasses;
  view.addWaterReflectionPass(g_displayList);
  view.addWaterRefractionPass(g_displayList);
  view.addRenderTargetPasses(g_displayList);
  EXPECT_EQ(g_displayList.passCount, kDisplayListPasses);
  EXPECT_EQ(g_displayList.renderTargetPassCount, 0u);
}

TEST_F(RenderPassesTest, DirectionalShadowRoomsFollowTheNamedSetRule) {
  loadTwoRoomSet();
  CDisplayList& list = g_displayList;
  // From the hall looking through the doorway into the yard; the pass
  // volume holds only the hall, so only the portal walk reaches the yard.
  struct SCase {
    const char* setName;
    bool directional;
    std::vector<int32_t> rooms;
  } cases[] = {
      {"Library1A", true, {1}},  // portal walk, outdoor rooms kept: the yard
      {"two", true, {}},         // outdoor visibility: only the hall, not outdoor
      {"two", false, {0, 1}},    // another light: the portal walk
  };
  CBaseView view;
  view.setupCamera(list);
  for (const SCase& c : cases) {
    std::strncpy(gPortalSet->name, c.setName, sizeof(gPortalSet->name) - 1);
    list.passCount = 2;
    SViewPass& pass = list.passes[1];
    placeCamera(pass, CVector(5, 5, 5), kLookPlusX, 100.0f);
    pass.volume.setFromBox(CBoundingBox(CVector(-50, -50, -50), CVector(9.5f, 50, 50)));
    pass.light = c.directional ? &list.directionalLights[0] : &list.lights[0];
    list.lights[0].info.projectorFlag = 0;
    view.resolvePassRooms(list);
    std::vector<int32_t> rooms(pass.camera.visibleRooms,
                               pass.camera.visibleRooms + pass.camera.visibleCount);
    EXPECT_EQ(rooms, c.rooms) << c.setName << " " << c.directional;
  }
}

}  // namespace
