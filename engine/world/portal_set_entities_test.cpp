/*
 * Checks entity linking, room lists, sphere searches, waking, ground height and box culling on
 * small generated BSP sets, against brute force or hand-worked cases. The fixture builds a grid of
 * 6 by 5 rooms, 20 units wide, and owns the actors, which add links as it creates them. The tests
 * then move, relink or search, and compare the outcome with a plain loop over the room boxes or
 * the actors. Random cases draw from fixed seeds, so they repeat from run to run. The culling
 * tests share one camera and set the visibility of rooms by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "world/bsp_test_set.h"
#include "world/bsp_walks.h"
#include "world/portal_view.h"
#include "world/world_test_util.h"

namespace {

// The rooms whose box the actor's world box touches, by brute force over
// the room boxes (the test set's leaves are exactly its room boxes).
std::set<int32_t> roomsTouched(const CBspTestSet& set, CActorBase* actor) {
  // The corners are taken through bodyToWorld and boxed again along the world axes, so the result
  // bounds the actor's box wherever it stands.
  CBoundingBox world;
  world.setEmpty();
  for (int32_t k = 0; k < 8; ++k) {
    CVector c;
    actor->getBounds().getCorner(c, k);
    world.includePoint(actor->bodyToWorld(c));
  }
  std::set<int32_t> rooms;
  for (int32_t i = 0; i < int32_t(set.roomBoxes.size()); ++i) {
    const CBoundingBox& b = set.roomBoxes[size_t(i)];
    // Height is left out, as the rooms are told apart by x and z alone. The comparisons are
    // strict, so a room that only shares an edge with the actor is not touched.
    if (world.max.x > b.min.x && world.min.x < b.max.x && world.max.z > b.min.z && world.min.z < b.max.z)
      rooms.insert(i);
  }
  return rooms;
}

int32_t nodeListLength(const SBspNode& node) {
  int32_t n = 0;
  for (CEntity* e = node.entities; e != nullptr; e = static_cast<CActorBase*>(e)->bspNext()) ++n;
  return n;
}

class BspEntities : public ::testing::Test {
 protected:
  void SetUp() override {
    SBspTestSetOptions options;
    options.columns = 6;
    options.rows = 5;
    options.roomSize = 20.0f;
    options.groundCells = 2;
    options.looseTriangles = 0;
    set.build(options);
  }
  // Unlinking writes to the node heads and to neighbouring actors, so it has to happen while the
  // set and all the actors still exist.
  void TearDown() override {
    for (auto& a : actors) bspUnlinkEntity(a.get());
  }
  // Returns a pointer that the fixture owns. It stays valid as more actors are added, because a
  // growing vector moves the unique_ptrs and not the actors, which also keeps the list links
  // intact.
  CBspTestActor* add(const CVector& p, const CVector& half, bool derived = false) {
    actors.push_back(std::make_unique<CBspTestActor>(p, CBoundingBox(-half, half), derived));
    bspLinkEntity(set.world, actors.back().get());
    return actors.back().get();
  }
  CBspTestSet set;
  std::vector<std::unique_ptr<CBspTestActor>> actors;
};

TEST_F(BspEntities, RoomListsMatchTheRoomBoxesTouched) {
  std::mt19937 rng(21);
  for (int32_t i = 0; i < 300; ++i) {
    const CVector p(randomFloat(rng, 1, 119), 10, randomFloat(rng, 1, 99));
    // Half sizes up to 12 make some actors wider than a room: a centre at 30 with half size 12
    // spans 18 to 42 and so touches three columns. Three columns by three rows are 9 rooms, one
    // more than the list holds.
    const CVector half(randomFloat(rng, 0.2f, 12), 2, randomFloat(rng, 0.2f, 12));
    CBspTestActor* a = add(p, half);
    const std::set<int32_t> expected = roomsTouched(set, a);
    const std::set<int32_t> got(a->getRoomList(), a->getRoomList() + a->getRoomCount());
    EXPECT_EQ(a->getRoom(), bspFindRoomForPoint(set.world, p));
    if (expected.size() <= size_t(kActorMaxRooms)) {
      EXPECT_EQ(got, expected) << "actor " << i;
    } else {
      // Distances are not checked here, only that the list is full, free of duplicates and made of
      // rooms the actor does touch.
      EXPECT_EQ(got.size(), size_t(kActorMaxRooms));
      for (int32_t r : got) EXPECT_TRUE(expected.count(r));
    }
    // Linked into exactly one node, whose list holds it.
    const SBspNode& node = set.nodes[size_t(a->getBspNode())];
    bool listed = false;
    for (CEntity* e = node.entities; e != nullptr; e = static_cast<CActorBase*>(e)->bspNext()) listed |= e == a;
    EXPECT_TRUE(listed);
    // A leaf link means one room.
    if (node.isLeaf()) {
      EXPECT_EQ(a->getRoomCount(), 1);
    }
  }
}

TEST_F(BspEntities, NinthRoomReplacesTheFarthestOnlyWhenNearer) {
  // Rooms farther by index; an actor over 3 x 4 = 12 rooms keeps the 8 nearest.
  for (int32_t i = 0; i < set.world.roomCount; ++i) set.roomDistances[size_t(i)] = float(i);
  // The box spans x 11 to 49 and z 11 to 69, which is three columns by four rows. The distances
  // are set before this call because linking is what reads them.
  CBspTestActor* a = add(CVector(30, 10, 40), CVector(19, 2, 29));
  const std::set<int32_t> touched = roomsTouched(set, a);
  ASSERT_EQ(touched.size(), 12u);
  // The set iterates in ascending order and each distance equals the room's index, so the first
  // eight entries are the eight nearest.
  std::vector<int32_t> nearest(touched.begin(), touched.end());
  nearest.resize(8);
  std::vector<int32_t> got(a->getRoomList(), a->getRoomList() + a->getRoomCount());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, nearest);
  // All equally far: the first eight found stay.
  std::fill(set.roomDistances.begin(), set.roomDistances.end(), 5.0f);
  // The room list is rebuilt by linking, so the new distances count only once the actor is linked
  // again.
  bspUnlinkEntity(a);
  bspLinkEntity(set.world, a);
  EXPECT_EQ(a->getRoomCount(), 8);
}

// An entity whose world link mode is 1 stays out of the BSP: linking it
// unlinks it.
TEST_F(BspEntities, WorldLinkModeOneKeepsTheEntityOut) {
  CBspTestActor* a = add(CVector(30, 10, 30), CVector(3, 2, 3));
  ASSERT_GE(a->getBspNode(), 0);
  // bspLinkEntity reads the mode on each call, so a link call follows each change here, first to
  // take the actor out and then to put it back.
  a->setWorldLinkMode(1);
  bspLinkEntity(set.world, a);
  EXPECT_EQ(a->getBspNode(), -1);
  EXPECT_EQ(a->getRoomCount(), 0);
  a->setWorldLinkMode(0);
  bspLinkEntity(set.world, a);
  EXPECT_GE(a->getBspNode(), 0);
}

TEST_F(BspEntities, UnlinkAndRelinkKeepTheListsWhole) {
  std::mt19937 rng(22);
  for (int32_t i = 0; i < 40; ++i) add(CVector(randomFloat(rng, 1, 119), 10, randomFloat(rng, 1, 99)), CVector(3, 2, 3));
  for (int32_t round = 0; round < 200; ++round) {
    CBspTestActor* a = actors[size_t(rng() % actors.size())].get();
    // Rounds 0, 3, 6 and so on unlink. The actor is picked at random, so it may already be out of
    // the tree, which covers repeated unlinking; the other rounds relink actors that may or may
    // not be in a list.
    if (round % 3 == 0) {
      bspUnlinkEntity(a);
      EXPECT_EQ(a->getBspNode(), -1);
      EXPECT_EQ(a->getRoom(), -1);
      EXPECT_EQ(a->getRoomCount(), 0);
    } else {
      const CVector p(randomFloat(rng, 1, 119), 10, randomFloat(rng, 1, 99));
      a->moveTo(&p, nullptr);
      bspLinkEntity(set.world, a);
    }
  }
  int32_t linked = 0;
  for (auto& a : actors) linked += a->getBspNode() >= 0 ? 1 : 0;
  int32_t listed = 0;
  for (const SBspNode& node : set.nodes) listed += nodeListLength(node);
  // An actor dropped from a list or left in two would make the lists' total differ from the number
  // of actors that hold a node.
  EXPECT_EQ(listed, linked);
}

TEST_F(BspEntities, SearchesMatchBruteForce) {
  std::mt19937 rng(23);
  for (int32_t i = 0; i < 120; ++i) {
    CBspTestActor* a = add(CVector(randomFloat(rng, 1, 119), randomFloat(rng, 2, 18), randomFloat(rng, 1, 99)),
                           CVector(randomFloat(rng, 0.3f, 5), 1, randomFloat(rng, 0.3f, 5)), i % 4 == 0);
    // Every fourth actor is of the derived class and every fifth loses the collidable flag, so the
    // two properties overlap only at multiples of 20 and the class and mask searches get different
    // answers.
    if (i % 5 == 0) a->setFlags(a->getFlags() & ~kActorFlagCollidable);
  }
  for (int32_t q = 0; q < 200; ++q) {
    // Centres reach 5 units past the 120 by 100 grid on each side, so searches from outside the
    // rooms are covered too.
    const CVector c(randomFloat(rng, -5, 125), randomFloat(rng, 0, 20), randomFloat(rng, -5, 105));
    const float r = randomFloat(rng, 0, 25);
    std::set<CActorBase*> all, collidable, derived;
    for (auto& a : actors) {
      CVector centre;
      a->getBoundsCenter(centre);
      // The same closed test as in the search, but applied to all actors, so a branch that the
      // walk wrongly skips shows up as a missing entry.
      const float reach = a->getBoundingSphereRadius() + r;
      if ((centre - c).lengthSquared() > reach * reach) continue;
      all.insert(a.get());
      if ((a->getFlags() & kActorFlagCollidable) != 0) collidable.insert(a.get());
      if (CEntity::isOfType(a.get(), "CBspTestDerived")) derived.insert(a.get());
    }
    CActorBase* out[256];
    int32_t n = bspFindEntitiesInSphere(set.world, c, r, out, 256, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(std::set<CActorBase*>(out, out + n), all);
    // The set comparison would hide an actor returned twice; the count does not.
    EXPECT_EQ(size_t(n), all.size());
    n = bspFindEntitiesInSphere(set.world, c, r, out, 256, nullptr, kActorFlagCollidable);
    EXPECT_EQ(std::set<CActorBase*>(out, out + n), collidable);
    n = bspFindEntitiesInSphere(set.world, c, r, out, 256, "CBspTestDerived", 0xFFFFFFFFu);
    EXPECT_EQ(std::set<CActorBase*>(out, out + n), derived);
    CEntity* filtered[256];
    n = bspFindEntitiesInSphereFiltered(set.world, c, r, filtered, 256, kActorFlagCollidable, nullptr, nullptr);
    EXPECT_EQ(size_t(n), collidable.size());
  }
}

TEST_F(BspEntities, SearchEdgesCapacityTouchingAndMasks) {
  // Five actors around one point, the sphere of each touching the search's.
  for (int32_t i = 0; i < 5; ++i) add(CVector(30.0f + float(i), 10, 30), CVector(0.5f, 0.5f, 0.5f));
  CActorBase* all[8];
  ASSERT_EQ(bspFindEntitiesInSphere(set.world, CVector(32, 10, 30), 5, all, 8, nullptr, 0xFFFFFFFFu), 5);
  CActorBase* three[3];
  // The walk stops at the third hit, though all five lie within 2 units of the search centre.
  ASSERT_EQ(bspFindEntitiesInSphere(set.world, CVector(32, 10, 30), 5, three, 3, nullptr, 0xFFFFFFFFu), 3);
  EXPECT_TRUE(std::equal(three, three + 3, all));  // the first three in walk order

  // Exactly touching: distance = sum of the radii (a power-of-two distance).
  CBspTestActor* far = add(CVector(70, 10, 30), CVector(0.5f, 0.5f, 0.5f));
  CVector centre;
  far->getBoundsCenter(centre);
  const float gap = 4.0f;
  // The search adds the actor's radius back, so the reach is 4 at a distance of 4, and 16 <= 16
  // counts as touching. The five earlier actors are more than 30 away and cannot add to the
  // result.
  const float r = gap - far->getBoundingSphereRadius();
  CActorBase* out[8];
  EXPECT_EQ(bspFindEntitiesInSphere(set.world, centre - CVector(gap, 0, 0), r, out, 8, nullptr, 0xFFFFFFFFu), 1);

  // No flags at all: the mask 0xFFFFFFFF takes it in the plain search only.
  far->setFlags(0);
  EXPECT_EQ(bspFindEntitiesInSphere(set.world, centre, 1, out, 8, nullptr, 0xFFFFFFFFu), 1);
  CEntity* filtered[8];
  EXPECT_EQ(bspFindEntitiesInSphereFiltered(set.world, centre, 1, filtered, 8, 0xFFFFFFFFu, nullptr, nullptr), 0);
  // A filter sees every candidate and decides.
  far->setFlags(kActorFlagCollidable);
  auto rejectAll = [](CEntity*, void* context) {
    ++*static_cast<int32_t*>(context);
    return false;
  };
  int32_t asked = 0;
  EXPECT_EQ(bspFindEntitiesInSphereFiltered(set.world, centre, 1, filtered, 8, 0xFFFFFFFFu, rejectAll, &asked), 0);
  // The one candidate was offered once, and its refusal left the count at 0.
  EXPECT_EQ(asked, 1);
}

TEST_F(BspEntities, WakeReachesFiftyFeetBeyondTheSphere) {
  CBspTestActor* near = add(CVector(10, 10, 10), CVector(1, 1, 1));
  CBspTestActor* edge = add(CVector(100, 10, 10), CVector(1, 1, 1));
  CVector c;
  edge->getBoundsCenter(c);
  // edge's centre 90 feet away: woken for radius r when 90 < r + 50 - its radius.
  const float radius = edge->getBoundingSphereRadius();
  // The actor's radius cancels out: the limit is 39.99 + 50 = 89.99, just short of the 90 between
  // the centres. The second call raises it to 90.01.
  bspWakeEntitiesInSphere(set.world, CVector(10, 10, 10), 39.99f + radius);
  EXPECT_EQ(near->wakes, 1);
  EXPECT_EQ(edge->wakes, 0);
  bspWakeEntitiesInSphere(set.world, CVector(10, 10, 10), 40.01f + radius);
  EXPECT_EQ(edge->wakes, 1);
  // The actor is told the caller's radius, not the one enlarged by the margin.
  EXPECT_FLOAT_EQ(edge->wakeRadius, 40.01f + radius);
  EXPECT_EQ(near->wakes, 2);
}

TEST_F(BspEntities, GroundHeightIsTheFirstSurfaceBelow) {
  // The crate fills heights 13 to 17 over x 30, z 30, so a ground search that counted entities
  // would answer about 17 there and not less than 10.
  CBspTestActor* crate = add(CVector(30, 15, 30), CVector(2, 2, 2));
  CCollisionInfo down;
  down.setSegment(CVector(25, 29, 25), CVector(25, -1, 25));
  down.ignoreCount = -1;
  ASSERT_TRUE(bspCollide(set.world, down));
  EXPECT_FLOAT_EQ(bspGetGroundHeight(set.world, 25, 29, 25), down.results[0].point.y);
  EXPECT_GT(down.results[0].point.y, 2.0f);
  // Entities are not ground.
  EXPECT_LT(bspGetGroundHeight(set.world, 30, 29, 30), 10.0f);
  (void)crate;
  // Outside every room nothing is below: the bounds' floor minus one.
  EXPECT_FLOAT_EQ(bspGetGroundHeight(set.world, -50, 29, -50), -1.0f);
}

// A view looking down -z from far out in +z at the set, 200 x 200 pixels.
SPortalView makeView() {
  SPortalView view{};
  view.setProjection(0, 1.0f, 1.0f, 1.0f, 1000.0f);
  // A half turn about the y axis: x and z change sign and y stays.
  const float orientation[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  view.setViewport(0, 0, 200, 200);
  view.setTransform(CVector(60, 10, 300), orientation);
  view.resetClipRect();
  return view;
}

TEST_F(BspEntities, BoxCulledByTheRoomRectangles) {
  SPortalView view = makeView();
  CMatrix rotation;
  rotation.identity();
  // The corners lie about 1.73 from the centre, so the radius of 1.8 passed below encloses the
  // box, as the sphere test against each plane needs.
  const CVector half(1, 1, 1);
  const CVector inRoom0(10, 10, 10);
  const int32_t room0 = bspFindRoomForPoint(set.world, inRoom0);
  ASSERT_EQ(room0, 0);
  CVector screen;
  ASSERT_GE(view.projectPoint(inRoom0, &screen), 0);
  // Room 0 visible over the whole screen: not culled; over a far corner
  // rectangle only: culled; not visible at all: culled.
  view.rooms[0].state = kVisVisible;
  view.rooms[0].seen = {0, 0, 200, 200};
  EXPECT_FALSE(bspIsBoxCulled(set.world, inRoom0, rotation, half, 1.8f, view));
  // Picks the corner rectangle on the other half of the screen from the box, so the two cannot
  // overlap whichever way x is projected.
  view.rooms[0].seen = screen.x > 100 ? SScreenRect{0, 0, 10, 10} : SScreenRect{190, 190, 200, 200};
  EXPECT_TRUE(bspIsBoxCulled(set.world, inRoom0, rotation, half, 1.8f, view));
  view.rooms[0].state = kVisNotInView;
  EXPECT_TRUE(bspIsBoxCulled(set.world, inRoom0, rotation, half, 1.8f, view));
  // Behind the camera: every corner beyond the near plane.
  EXPECT_TRUE(bspIsBoxCulled(set.world, CVector(60, 10, 400), rotation, half, 1.8f, view));
}

TEST(BspEntitiesHoles, BoxInALeafOutsideAllRoomsIsNotCulled) {
  CBspTestSet set;
  SBspTestSetOptions options;
  options.columns = 2;
  options.rows = 1;
  // The first cell stays a room and the second becomes a hole, a leaf whose room is -1.
  options.holes = {0, 1};
  set.build(options);
  SPortalView view = makeView();
  // With the only room out of view, a box can escape culling only by reaching the hole.
  view.rooms[0].state = kVisNotInView;
  CMatrix rotation;
  rotation.identity();
  const CVector inHole(60, 10, 20);
  ASSERT_EQ(bspFindRoomForPoint(set.world, inHole), -1);
  EXPECT_FALSE(bspIsBoxCulled(set.world, inHole, rotation, CVector(1, 1, 1), 1.8f, view));
  EXPECT_TRUE(bspIsBoxCulled(set.world, CVector(20, 10, 20), rotation, CVector(1, 1, 1), 1.8f, view));
  // Straddling both leaves: seen through the hole.
  EXPECT_FALSE(bspIsBoxCulled(set.world, CVector(40, 10, 20), rotation, CVector(3, 1, 1), 3.4f, view));
}

}  // namespace
