#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "world/portal_set_view.h"
#include "world/portal_view.h"
#include "world/synthetic_portal_set.h"
#include "world/world_test_util.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const CVector kEye(0, 5, 1);

// Identity camera (looking down +z), scale 1, near 1, far 1000, 640 x 480:
// a point at view depth z = (p.z - eye.z) lands at x = 320 + 320 (p.x -
// eye.x) / z, y = 240 - 240 (p.y - eye.y) / z.
float screenX(float x, float z) { return 320.0f + 320.0f * (x - kEye.x) / (z - kEye.z); }
float screenY(float y, float z) { return 240.0f - 240.0f * (y - kEye.y) / (z - kEye.z); }

std::unique_ptr<SPortalView> makeView(CSyntheticPortalSet& set, const CVector& eye = kEye) {
  auto view = std::make_unique<SPortalView>();
  view->setProjection(0, 1.0f, 1.0f, 1.0f, 1000.0f);
  view->setTransform(eye, kIdentity);
  view->setViewport(0, 0, 640, 480);
  setCurrentPortalSetView(&set);
  view->setCameraPosition(eye);
  view->resetClipRect();
  CConvexPolyhedron volume;
  view->buildFullViewVolume(volume, false);
  view->viewVolume.build(volume);
  return view;
}

::testing::AssertionResult rectNear(const SScreenRect& a, const SScreenRect& b, float tol = 1e-2f) {
  if (std::fabs(a.x0 - b.x0) <= tol && std::fabs(a.y0 - b.y0) <= tol &&
      std::fabs(a.x1 - b.x1) <= tol && std::fabs(a.y1 - b.y1) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x0 << ", " << a.y0 << ", " << a.x1 << ", "
                                       << a.y1 << ") vs (" << b.x0 << ", " << b.y0 << ", " << b.x1
                                       << ", " << b.y1 << ")";
}

// A doorway's projected rectangle in a wall at z, x from x0 to x1, y 0 to 8.
SScreenRect doorwayRect(float x0, float x1, float z) {
  return {screenX(x0, z), screenY(8, z), screenX(x1, z), screenY(0, z)};
}

std::vector<int32_t> visibleList(const SPortalView& v) {
  return std::vector<int32_t>(v.visibleRooms, v.visibleRooms + v.visibleCount);
}

// Rooms 20 feet deep along +z, 20 wide, 10 high, a 4 x 8 doorway centred in
// each wall between them.
void buildCorridor(CSyntheticPortalSet& set, int32_t rooms, const std::vector<int32_t>& outdoor = {}) {
  for (int32_t i = 0; i < rooms; ++i) {
    bool isOutdoor = false;
    for (int32_t o : outdoor) isOutdoor |= o == i;
    set.addRoom(CBoundingBox(CVector(-10, 0, 20.0f * i), CVector(10, 10, 20.0f * i + 20)), isOutdoor);
  }
  for (int32_t i = 0; i + 1 < rooms; ++i) set.addWallDoorway(i, i + 1, 2, 20.0f * (i + 1), -2, 2, 0, 8);
}

}  // namespace

TEST(Visibility, CorridorNarrowsToEachDoorway) {
  CSyntheticPortalSet set;
  buildCorridor(set, 5);
  set.fillPotentiallyVisibleByLinks(511);
  set.finish();
  auto view = makeView(set);
  ASSERT_EQ(view->cameraRoom, 0);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(rectNear(view->rooms[0].seen, view->clipRect));
  for (int32_t k = 1; k < 5; ++k) {
    // Each doorway lies inside the one before it on screen, so room k is
    // seen exactly through doorway k - 1.
    EXPECT_TRUE(rectNear(view->rooms[k].seen, doorwayRect(-2, 2, 20.0f * k))) << k;
    EXPECT_EQ(view->doorways[k - 1].state, kVisVisible);
  }
  // The potentially visible list: the camera room, then its list as stored.
  ASSERT_EQ(view->potentiallyVisibleCount, set.getRooms()[0].potentiallyVisibleCount + 1);
  EXPECT_EQ(view->potentiallyVisible[0], 0u);
  for (int32_t i = 0; i < set.getRooms()[0].potentiallyVisibleCount; ++i)
    EXPECT_EQ(view->potentiallyVisible[i + 1], set.getRooms()[0].potentiallyVisible[i]);
  // Four inward planes per visible room: the ray through the centre of its
  // seen rectangle is inside, the ray through a corner of the screen is not.
  for (int32_t k = 1; k < 5; ++k) {
    const SRoomVisibility& r = view->rooms[k];
    const CVector centre = view->unproject((r.seen.x0 + r.seen.x1) / 2, (r.seen.y0 + r.seen.y1) / 2, 50);
    const CVector corner = view->unproject(5, 5, 50);
    bool cornerOut = false;
    for (int32_t p = 0; p < 4; ++p) {
      EXPECT_GE(r.planeNormals[p].dot(centre), r.planeDistances[p] - 1e-3f);
      cornerOut |= r.planeNormals[p].dot(corner) < r.planeDistances[p];
    }
    EXPECT_TRUE(cornerOut);
  }
  // The region volume: the corridor's box cut by the view volume.
  EXPECT_NE(classifyBox(view->regionVolume, CBoundingBox(CVector(-1, 4, 30), CVector(1, 6, 31))), -1);
  EXPECT_EQ(classifyBox(view->regionVolume, CBoundingBox(CVector(-1, 4, 300), CVector(1, 6, 301))), -1);
  EXPECT_EQ(classifyBox(view->regionVolume, CBoundingBox(CVector(-1, 4, -30), CVector(1, 6, -20))), -1);

  view->setCurrentRoom();
  EXPECT_EQ(set.storedCameraRoom, 0);
  EXPECT_EQ(set.storedVisible, visibleList(*view));
}

TEST(Visibility, RoomReachedAlongTwoPathsTakesTheUnionAndRevisitsItsNeighbours) {
  CSyntheticPortalSet set;
  set.addRoom(CBoundingBox(CVector(-20, 0, 0), CVector(20, 10, 20)));
  set.addRoom(CBoundingBox(CVector(-20, 0, 20), CVector(20, 10, 40)));
  set.addRoom(CBoundingBox(CVector(-20, 0, 40), CVector(20, 10, 60)));
  const int32_t left = set.addWallDoorway(0, 1, 2, 20, -12, -4, 0, 8);
  const int32_t right = set.addWallDoorway(0, 1, 2, 20, 4, 12, 0, 8);
  const int32_t far = set.addWallDoorway(1, 2, 2, 40, -15, 15, 0, 8);
  set.fillPotentiallyVisibleByLinks(511);
  set.finish();
  auto view = makeView(set);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(rectNear(view->doorways[left].seen, doorwayRect(-12, -4, 20)));
  EXPECT_TRUE(rectNear(view->doorways[right].seen, doorwayRect(4, 12, 20)));
  EXPECT_TRUE(rectNear(view->rooms[1].seen, doorwayRect(-12, 12, 20)));
  // Through the left opening alone the far doorway would be seen only up to
  // x = 320 - 320 x 4 / 19; through both it is seen whole.
  EXPECT_TRUE(rectNear(view->doorways[far].seen, doorwayRect(-15, 15, 40)));
  EXPECT_TRUE(rectNear(view->rooms[2].seen, doorwayRect(-15, 15, 40)));
}

TEST(Visibility, RectanglesTouchingAlongAnEdgeSeeNothing) {
  CSyntheticPortalSet set;
  for (int32_t i = 0; i < 3; ++i) set.addRoom(CBoundingBox(CVector(-10, 0, 20.0f * i), CVector(10, 10, 20.0f * i + 20)));
  // Both openings end exactly on the screen's centre line x = 320.
  set.addWallDoorway(0, 1, 2, 20, -2, 0, 0, 8);
  const int32_t second = set.addWallDoorway(1, 2, 2, 40, 0, 2, 0, 8);
  set.fillPotentiallyVisibleByLinks(511);
  set.finish();
  auto view = makeView(set);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(view->rooms[1].seen.x1, 320.0f);
  EXPECT_EQ(view->doorways[second].own.x0, 320.0f);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(view->doorways[second].state, kVisInView);
  EXPECT_EQ(view->rooms[2].state, kVisInView);
}

TEST(Visibility, ClosedDoorwayStopsVisibilityEvenOnScreen) {
  struct Case {
    int32_t blockers;
    int32_t solid;
    std::vector<int32_t> visible;
  };
  const Case cases[] = {{2, 2, {0}}, {1, 1, {0}}, {2, 1, {0, 1, 2}}, {0, 0, {0, 1, 2}}};
  for (const Case& c : cases) {
    CSyntheticPortalSet set;
    buildCorridor(set, 3);
    set.setBlockers(0, c.blockers, c.solid);
    set.fillPotentiallyVisibleByLinks(511);
    set.finish();
    auto view = makeView(set);
    computeVisibleRoomList(set, *view);
    EXPECT_EQ(visibleList(*view), c.visible) << c.blockers << " " << c.solid;
    if (c.visible.size() == 1) {
      EXPECT_EQ(view->doorways[0].state, kVisNotInView);
    }
  }
}

TEST(Visibility, RoomStraddlingTheEyeTakesTheClipEdgesItsOutcodesName) {
  // Room 1 lies beside the camera room and reaches from z = 0 (behind the eye
  // at z = 1) to z = 20. Its far points give x0 = 320 + 320 x 10 / 19 and
  // beyond-right codes; its near points are behind the eye with codes
  // 1 | 4 (top) or 1 | 8 (bottom). So x1, y0 and y1 go to the clip edges.
  CSyntheticPortalSet set;
  set.addRoom(CBoundingBox(CVector(-10, 0, -10), CVector(10, 10, 20)));
  set.addRoom(CBoundingBox(CVector(10, 0, 0), CVector(30, 10, 20)));
  set.addPotentiallyVisible(0, 1);
  set.finish();
  auto view = makeView(set);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(view->rooms[1].state, kVisInView);
  EXPECT_TRUE(rectNear(view->rooms[1].own, {screenX(10, 20), 0, 640, 480}));
}

TEST(Visibility, CameraOutsideEveryRoomKeepsTheRoomsInTheViewVolume) {
  CSyntheticPortalSet set;
  buildCorridor(set, 3);
  set.addRoom(CBoundingBox(CVector(-10, 0, -120), CVector(10, 10, -100)));  // behind the eye
  set.addRoom(CBoundingBox(CVector(500, 0, 0), CVector(520, 10, 20)));     // far to the side
  set.addRoom(CBoundingBox(CVector(30, 0, 100), CVector(50, 10, 120)));    // in view
  set.fillPotentiallyVisibleByLinks(511);
  set.finish();
  auto view = makeView(set, CVector(0, 5, -50));
  ASSERT_EQ(view->cameraRoom, -1);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 1, 2, 5}));
  for (int32_t r : {0, 1, 2, 5}) EXPECT_TRUE(rectNear(view->rooms[r].seen, view->clipRect));
  EXPECT_EQ(view->rooms[3].state, kVisNotInView);
  EXPECT_EQ(view->rooms[4].state, kVisNotInView);
  ASSERT_EQ(view->potentiallyVisibleCount, 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(view->potentiallyVisible[i], static_cast<uint32_t>(view->visibleRooms[i]));
}

TEST(Visibility, AllOutdoorRoomsAppearBeforeTheWalkInListOrder) {
  CSyntheticPortalSet set;
  buildCorridor(set, 4, {2, 3});
  set.addPotentiallyVisible(0, 3);
  set.addPotentiallyVisible(0, kVisDoorwayBit | 0);
  set.addPotentiallyVisible(0, 1);
  set.addPotentiallyVisible(0, kVisDoorwayBit | 1);
  set.addPotentiallyVisible(0, 2);
  set.finish();
  auto view = makeView(set);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 3, 2, 1}));
  EXPECT_TRUE(rectNear(view->rooms[3].seen, view->rooms[3].own));
}

TEST(Visibility, CameraInAnAllOutdoorRoomUsesItsListAndTheViewVolume) {
  CSyntheticPortalSet set;
  buildCorridor(set, 3, {0});
  set.addRoom(CBoundingBox(CVector(-10, 0, -60), CVector(10, 10, -40)));  // room 3, behind
  set.addPotentiallyVisible(0, kVisDoorwayBit | 0);
  set.addPotentiallyVisible(0, 3);
  set.addPotentiallyVisible(0, 2);
  set.addPotentiallyVisible(0, 1);
  set.finish();
  auto view = makeView(set);
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(visibleList(*view), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(view->rooms[3].state, kVisNotInView);
  for (int32_t r : {0, 1, 2}) EXPECT_TRUE(rectNear(view->rooms[r].seen, view->clipRect));
  ASSERT_EQ(view->potentiallyVisibleCount, 5);
  EXPECT_EQ(view->potentiallyVisible[1], kVisDoorwayBit | 0);
}

TEST(Visibility, RegionVolumeIsTheViewVolumeWhenNothingOfTheRoomsIsInIt) {
  CSyntheticPortalSet set;
  buildCorridor(set, 2);
  set.fillPotentiallyVisibleByLinks(511);
  set.finish();
  auto view = makeView(set);
  view->viewVolume.setFromBox(CBoundingBox(CVector(1000, 1000, 1000), CVector(1010, 1010, 1010)));
  computeVisibleRoomList(set, *view);
  EXPECT_EQ(std::memcmp(&view->regionVolume, &view->viewVolume, sizeof(SCullSlabList)), 0);
}

TEST(Visibility, GridSetWalksWithinTheQueue) {
  CSyntheticPortalSet set;
  buildGridPortalSet(set, 32, 16, 1000);
  ASSERT_EQ(set.getRoomCount(), 512);
  ASSERT_EQ(set.getDoorwayCount(), 1000);
  auto view = makeView(set, CVector(310, 5, 2));
  ASSERT_EQ(view->cameraRoom, 15);
  resetVisibilityQueuePeak();
  computeVisibleRoomList(set, *view);
  EXPECT_GT(view->visibleCount, 4);
  EXPECT_GT(getVisibilityQueuePeak(), 0);
  EXPECT_LT(getVisibilityQueuePeak(), 256);
  // Every visible room is reached through a chain of rectangles on screen.
  for (int32_t i = 0; i < view->visibleCount; ++i) {
    const SRoomVisibility& r = view->rooms[view->visibleRooms[i]];
    EXPECT_GT(r.seen.x1, r.seen.x0);
    EXPECT_GT(r.seen.y1, r.seen.y0);
  }
}

TEST(VisibilityDeathTest, OversizedSetsAndStrayEntriesAreFatal) {
  {
    CSyntheticPortalSet set;
    for (int32_t i = 0; i < 513; ++i) set.addRoom(CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)));
    set.finish();
    auto view = makeView(set, CVector(100, 100, 100));
    EXPECT_DEATH(computeVisibleRoomList(set, *view),
                 "CPortalSet::computeVisibleRoomList - 513 rooms, more than the 512");
  }
  {
    CSyntheticPortalSet set;
    buildCorridor(set, 2);
    for (int32_t i = 0; i < 1000; ++i) set.addWallDoorway(0, 1, 2, 20, -2, 2, 0, 8);
    set.finish();
    auto view = makeView(set);
    EXPECT_DEATH(computeVisibleRoomList(set, *view),
                 "CPortalSet::computeVisibleRoomList - 1001 doorways, more than the 1000");
  }
  {
    CSyntheticPortalSet set;
    buildCorridor(set, 2);
    set.addRawLink(0, 7);
    set.finish();
    auto view = makeView(set);
    EXPECT_DEATH(computeVisibleRoomList(set, *view),
                 "CPortalSet::computeVisibleRoomList - link entry names room 7 of 2");
  }
  {
    CSyntheticPortalSet set;
    buildCorridor(set, 2);
    set.addPotentiallyVisible(0, kVisDoorwayBit | 5);
    set.finish();
    auto view = makeView(set);
    EXPECT_DEATH(computeVisibleRoomList(set, *view),
                 "CPortalSet::computeVisibleRoomList - potentially visible entry names doorway 5 of 1");
  }
}

TEST(VisibilityDeathTest, QueueHoldsAtMost255Waiting) {
  // 300 small openings in the camera room's far wall, all on screen, all
  // linked from it: each is queued before any is taken.
  CSyntheticPortalSet set;
  set.addRoom(CBoundingBox(CVector(-200, 0, 0), CVector(200, 100, 20)));
  set.addRoom(CBoundingBox(CVector(-200, 0, 20), CVector(200, 100, 40)));
  for (int32_t i = 0; i < 300; ++i) {
    const float x = -150.0f + static_cast<float>(i % 30) * 10.0f;
    const float y = 2.0f + static_cast<float>(i / 30) * 4.0f;
    set.addWallDoorway(0, 1, 2, 20, x, x + 2, y, y + 2);
    set.addPotentiallyVisible(0, kVisDoorwayBit | static_cast<uint32_t>(i));
  }
  set.finish();
  auto view = makeView(set, CVector(0, 20, -200));
  view->setCameraPosition(CVector(0, 20, 1));
  EXPECT_DEATH(computeVisibleRoomList(set, *view), "CPortalSet::computeVisibleRoomList - queue full");
}
