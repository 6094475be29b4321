/*
 * Checks the BSP collision walk against a brute-force pass over every room tree and actor of a
 * small generated set. The fixture builds the set and links random actors into its nodes;
 * compare() then runs one query both ways and matches the outcomes. The remaining tests aim single
 * queries at one rule each: collision classes, line-of-sight shortcuts, the water plane, rooms
 * with two leaves, the sphere's plane test, the thread check and a world without nodes. The random
 * generators have fixed seeds, so a failure repeats. Tests that need an unobstructed set unlink
 * the actors first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "world/bsp_test_set.h"
#include "world/bsp_walks.h"
#include "world/collision_class_masks.h"
#include "world/world_test_util.h"

namespace {

// Room for the many hits of an overlap query; nearest-hit comparisons use a capacity of 1 instead.
constexpr int32_t kResultCapacity = 4096;

// A set of 5 x 4 rooms with two holes and a dozen box actors, some of them
// across room walls.
class BspCollide : public ::testing::Test {
 protected:
  void SetUp() override {
    SBspTestSetOptions options;
    options.columns = 5;
    options.rows = 4;
    options.groundCells = 4;
    options.looseTriangles = 6;
    options.holes.assign(20, 0);
    // Cells count along x first: 7 is column 2 of row 1, the hole around (100, 25, 60) that the
    // line-of-sight test starts from.
    options.holes[7] = 1;
    options.holes[13] = 1;
    set.build(options);
    std::mt19937 rng(5);
    for (int32_t i = 0; i < 14; ++i) {
      const CVector p(randomFloat(rng, 5, 195), randomFloat(rng, 5, 20), randomFloat(rng, 5, 155));
      const CVector half(randomFloat(rng, 0.5f, 4), randomFloat(rng, 0.5f, 4), randomFloat(rng, 0.5f, 4));
      actors.push_back(std::make_unique<CBspTestActor>(p, CBoundingBox(-half, half)));
      bspLinkEntity(set.world, actors.back().get());
    }
  }
  // The nodes hold links to the actors, so these are undone before either is destroyed. Some tests
  // have already unlinked them, so bspUnlinkEntity is also called on actors that are no longer
  // linked.
  void TearDown() override {
    for (auto& a : actors) bspUnlinkEntity(a.get());
  }

  // Every room tree and every actor tested directly, in no particular order.
  bool bruteForce(CCollision& q) {
    bool hit = false;
    for (int32_t room = 0; room < set.world.roomCount; ++room) {
      if (q.skipLevelGeometry) break;
      CBoundingVolumeTree::setPartMask(getCollisionClassMask(q.collisionClass));
      q.current.room = room;
      CBvtCollisionTree tree(set.trees[size_t(room)]->root);
      const bool h = q.collideTree(&tree);
      // The context is cleared by hand after each tree, as the walk does, so that actor hits are
      // not recorded with a room.
      q.current.room = -1;
      q.current.levelIndex1 = q.current.levelIndex2 = q.current.breaker = -1;
      q.current.material = 0;
      if (h && q.firstHitOnly) return true;
      hit |= h;
    }
    if (q.ignoreCount < 0 || q.collisionClass == kCollisionClassLevelOnly) return hit;
    for (auto& a : actors) {
      if ((a->getFlags() & kActorFlagCollidable) == 0 || q.isActorIgnored(a.get())) continue;
      q.current.actor = a.get();
      CActorCollisionQuery view(q);
      const bool h = a->collidesWith(&view);
      q.current.actor = nullptr;
      if (h && q.firstHitOnly) return true;
      hit |= h;
    }
    return hit;
  }

  using Hit = std::tuple<int32_t, const void*, int32_t, int32_t, int32_t, int32_t>;
  // Room, actor, triangle and point of every hit (an actor's own hits name
  // no triangle of the set). Box contacts depend on the order the triangles
  // come in, so for boxes only who was hit counts.
  static std::vector<Hit> hitsOf(CCollision& q, bool points) {
    // Points are rounded to hundredths, so 12.344 becomes 1234 and tiny float differences do not
    // matter. Sorting removes the order of visits, while duplicates stay in, so the number of hits
    // must agree as well.
    std::vector<Hit> hits;
    for (int32_t i = 0; i < q.resultCount; ++i) {
      const SCollisionResult& r = q.results[i];
      if (!points) {
        hits.emplace_back(r.room, static_cast<const void*>(r.actor), 0, 0, 0, 0);
        continue;
      }
      hits.emplace_back(r.room, static_cast<const void*>(r.actor), r.actor != nullptr ? -1 : r.triangleIndex,
                        int32_t(std::lround(r.point.x * 100)), int32_t(std::lround(r.point.y * 100)),
                        int32_t(std::lround(r.point.z * 100)));
    }
    std::sort(hits.begin(), hits.end());
    return hits;
  }

  // Runs make() on two queries, one through the BSP and one by brute force,
  // and compares the outcome: nearest-hit kinds by their limit and first
  // record, overlap kinds by their sets of hits.
  void compare(const std::function<void(CCollisionInfo&)>& make, bool nearest, uint64_t* visits = nullptr) {
    CCollisionInfo walked;
    CCollisionInfo direct;
    SCollisionResult walkedResults[kResultCapacity];
    SCollisionResult directResults[kResultCapacity];
    make(walked);
    make(direct);
    walked.setResultBuffer(walkedResults, 0, nearest ? 1 : kResultCapacity);
    direct.setResultBuffer(directResults, 0, nearest ? 1 : kResultCapacity);
    const bool a = bspCollide(set.world, walked);
    const bool b = bruteForce(direct);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next shape.
    ASSERT_EQ(a, b);
    if (visits != nullptr) *visits += walked.traversalCounters[0];
    if (!a) return;
    if (nearest) {
      // Nearest hits are matched by limit, room and actor. The triangle is not compared.
      EXPECT_NEAR(walked.limit, direct.limit, 1e-5f);
      EXPECT_EQ(walked.results[0].room, direct.results[0].room);
      EXPECT_EQ(walked.results[0].actor, direct.results[0].actor);
    } else {
      const bool points = walked.kind != kQueryBox;
      EXPECT_EQ(hitsOf(walked, points), hitsOf(direct, points));
    }
  }

  // Reaches 10 units past the rooms in x and z, so some queries start or end outside the set.
  CVector randomPoint(std::mt19937& rng) {
    return CVector(randomFloat(rng, -10, 210), randomFloat(rng, 0, 30), randomFloat(rng, -10, 170));
  }

  CBspTestSet set;
  std::vector<std::unique_ptr<CBspTestActor>> actors;
};

// Besides matching brute force, the walk has to prune: on average it may enter fewer than 60% of
// the nodes, so under 18 in a set of 30.
TEST_F(BspCollide, SegmentsMatchBruteForceWithFewerNodes) {
  std::mt19937 rng(11);
  uint64_t visits = 0;
  int32_t hits = 0;
  for (int32_t i = 0; i < 400; ++i) {
    const CVector a = randomPoint(rng);
    // Every third segment drops 25 units with little sideways drift, which makes ground hits
    // likely; the others join two random points.
    const CVector b = i % 3 == 0 ? a + CVector(randomFloat(rng, -8, 8), -25, randomFloat(rng, -8, 8)) : randomPoint(rng);
    compare([&](CCollisionInfo& q) { q.setSegment(a, b); }, true, &visits);
    // compare() does not report whether it hit, so the segment is run once more to count. The
    // count guards against a test that passes because nearly all segments miss.
    CCollisionInfo probe;
    probe.setSegment(a, b);
    hits += bspCollide(set.world, probe) ? 1 : 0;
  }
  EXPECT_GT(hits, 100);
  EXPECT_LT(double(visits) / 400.0, double(set.world.nodeCount) * 0.6);
}

// Spheres are overlap queries, compared by all their hits, while swept spheres are compared by
// their nearest one. Only the plain spheres add to the visit total.
TEST_F(BspCollide, SpheresAndSweptSpheresMatchBruteForce) {
  std::mt19937 rng(12);
  uint64_t visits = 0;
  for (int32_t i = 0; i < 300; ++i) {
    const CVector c = randomPoint(rng);
    const float r = randomFloat(rng, 0.5f, 12);
    compare([&](CCollisionInfo& q) { q.setSphere(c, r); }, false, &visits);
    const CVector m(randomFloat(rng, -40, 40), randomFloat(rng, -20, 5), randomFloat(rng, -40, 40));
    // The swept sphere is smaller than the resting one: r = 10 becomes 3.
    compare([&](CCollisionInfo& q) { q.setSweptSphere(c, r * 0.3f, m); }, true);
  }
  EXPECT_LT(double(visits) / 300.0, double(set.world.nodeCount));
}

// Covers the walks that work from the query's box. Resting boxes and capsules compare whole sets
// of hits; the moving shapes and the parabola compare the nearest. SCOPED_TRACE names the shape in
// a failure, since all share compare().
TEST_F(BspCollide, BoxesCapsulesSweptShapesAndParabolasMatchBruteForce) {
  std::mt19937 rng(13);
  for (int32_t i = 0; i < 200; ++i) {
    const CVector c = randomPoint(rng);
    const CVector size(randomFloat(rng, 1, 16), randomFloat(rng, 1, 10), randomFloat(rng, 1, 16));
    // Identity rotation in rows of four, so the boxes stay aligned with the axes.
    const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    { SCOPED_TRACE("box"); compare([&](CCollisionInfo& q) { q.setBox(c, rotation, size); }, false); }
    const CVector to = c + CVector(randomFloat(rng, -10, 10), randomFloat(rng, -10, 10), randomFloat(rng, -10, 10));
    const float cr = randomFloat(rng, 0.5f, 3);
    { SCOPED_TRACE("capsule"); compare([&](CCollisionInfo& q) { q.setCapsule(c, to, cr); }, false); }
    const CVector v(randomFloat(rng, -30, 30), randomFloat(rng, 0, 20), randomFloat(rng, -30, 30));
    { SCOPED_TRACE("swept capsule"); compare([&](CCollisionInfo& q) { q.setSweptCapsule(c, to, cr, v * 0.5f); }, true); }
    {
      SCOPED_TRACE("swept box");
      compare([&](CCollisionInfo& q) { q.setSweptBox(c, rotation, size, v.x * 0.5f, -v.y, v.z * 0.5f); }, true);
    }
    { SCOPED_TRACE("parabola"); compare([&](CCollisionInfo& q) { q.setParabola(c, v, CVector(0, -32, 0), 1.5f); }, true); }
  }
}

// Only the yes or no is compared. A first-hit query may stop at a hit that is not the nearest, so
// its record can rightly differ from the full query's.
TEST_F(BspCollide, FirstHitStopsAndAgreesOnWhetherAnythingIsHit) {
  std::mt19937 rng(14);
  for (int32_t i = 0; i < 200; ++i) {
    const CVector a = randomPoint(rng);
    const CVector b = randomPoint(rng);
    CCollisionInfo q;
    q.setSegment(a, b);
    q.firstHitOnly = true;
    CCollisionInfo all;
    all.setSegment(a, b);
    EXPECT_EQ(bspCollide(set.world, q), bspCollide(set.world, all));
  }
}

// Runs nearly the same downward segment under four settings, so that each result shows which of
// actor and ground was considered.
TEST_F(BspCollide, ClassesSkipWorldAndLevelOnly) {
  // A segment straight down through an actor onto the ground of room 0.
  CBspTestActor* actor = actors[0].get();
  const CVector place(10, 15, 10);
  actor->moveTo(&place, nullptr);
  // The actor was linked at its random place; after the move it is linked again so that the nodes
  // match its new position.
  bspLinkEntity(set.world, actor);
  CVector centre;
  actor->getBoundsCenter(centre);
  // Starts just above the actor: with a half height of 2, the segment begins 2.25 over its centre,
  // leaving little space for something else to be hit first.
  const CVector top(centre.x, centre.y + actor->getBounds().max.y + 0.25f, centre.z);
  const CVector bottom(centre.x, 0.5f, centre.z);

  CCollisionInfo general;
  general.setSegment(top, bottom);
  ASSERT_TRUE(bspCollide(set.world, general));
  EXPECT_EQ(general.results[0].actor, actor);

  CCollisionInfo levelOnly;
  levelOnly.setSegment(top, bottom);
  // The actor is still in the way, but level-only queries skip the entity lists, so the ground of
  // room 0 is the nearest hit.
  levelOnly.collisionClass = kCollisionClassLevelOnly;
  ASSERT_TRUE(bspCollide(set.world, levelOnly));
  EXPECT_EQ(levelOnly.results[0].actor, nullptr);
  EXPECT_EQ(levelOnly.results[0].room, 0);

  CCollisionInfo actorsOnly;
  actorsOnly.setSegment(CVector(centre.x, 29.0f, centre.z), CVector(centre.x, 0.5f, centre.z));
  // With the room trees skipped, only actors can be hit, so the segment can start higher up, at
  // 29.
  actorsOnly.skipLevelGeometry = true;
  ASSERT_TRUE(bspCollide(set.world, actorsOnly));
  EXPECT_EQ(actorsOnly.results[0].actor, actor);

  CCollisionInfo ignored;
  ignored.setSegment(top, bottom);
  // Ignoring one actor must not hide the ground behind it.
  ignored.ignoreActor(actor);
  ASSERT_TRUE(bspCollide(set.world, ignored));
  EXPECT_EQ(ignored.results[0].actor, nullptr);
}

TEST_F(BspCollide, LooseTrianglesAreSeeThroughForLineOfSightOnly) {
  // Find a loose triangle (part 1) and shoot through its centre.
  const SBvtSoupTriangle& t = set.roomTriangles[0].back();
  ASSERT_EQ(t.part, 1u);
  const CVector c = (t.v[0] + t.v[1] + t.v[2]) * (1.0f / 3.0f);
  CVector n = (t.v[1] - t.v[0]).crossProduct(t.v[2] - t.v[0]);
  // Unit length makes the offsets below 0.5 on each side, so the segment passes through the
  // triangle at its middle.
  n.normalize();
  for (auto& a : actors) bspUnlinkEntity(a.get());
  CCollisionInfo general;
  general.setSegment(c + n * 0.5f, c - n * 0.5f);
  EXPECT_TRUE(bspCollide(set.world, general));
  CCollisionInfo sight;
  sight.setSegment(c + n * 0.5f, c - n * 0.5f);
  sight.collisionClass = kCollisionClassLineOfSight;
  sight.firstHitOnly = true;
  // A false result also shows that the visibility shortcut was not taken, since that would have
  // returned true. The segment was walked and the class mask left the loose part out.
  EXPECT_FALSE(bspCollide(set.world, sight));
}

TEST_F(BspCollide, LineOfSightBetweenRoomsThatCannotSeeEachOtherIsBlockedWithoutWalking) {
  const int32_t rooms = set.world.roomCount;
  set.visibility.assign(size_t(rooms * rooms), 1);
  // The table is indexed by start room times the room count plus end room, so this clears only the
  // view from room 0 to room 1.
  set.visibility[size_t(0 * rooms + 1)] = 0;
  const CVector inRoom0(20, 25, 20);
  const CVector inRoom1(60, 25, 20);
  ASSERT_EQ(bspFindRoomForPoint(set.world, inRoom1), 1);
  const uint64_t before = bspWalkStats().lineOfSightShortcuts;
  CCollisionInfo q;
  q.setSegment(inRoom0, inRoom1);
  q.collisionClass = kCollisionClassLineOfSight;
  q.firstHitOnly = true;
  EXPECT_TRUE(bspCollide(set.world, q));
  // No node was entered, so the answer came from the visibility table and not from geometry.
  EXPECT_EQ(q.traversalCounters[0], 0u);
  EXPECT_EQ(bspWalkStats().lineOfSightShortcuts, before + 1);
  // Not a first-hit query: walked, and nothing is in the way up there.
  CCollisionInfo walked;
  walked.setSegment(inRoom0, inRoom1);
  walked.collisionClass = kCollisionClassLineOfSight;
  for (auto& a : actors) bspUnlinkEntity(a.get());
  EXPECT_FALSE(bspCollide(set.world, walked));
  EXPECT_GT(walked.traversalCounters[0], 0u);
  // From a hole (outside all rooms): blocked.
  CCollisionInfo fromHole;
  fromHole.setSegment(CVector(100, 25, 60), inRoom0);
  fromHole.collisionClass = kCollisionClassLineOfSight;
  fromHole.firstHitOnly = true;
  ASSERT_EQ(bspFindRoomForPoint(set.world, CVector(100, 25, 60)), -1);
  EXPECT_TRUE(bspCollide(set.world, fromHole));
  EXPECT_EQ(fromHole.traversalCounters[0], 0u);
}

// The water is tested on top of the walk, so each case checks both the crossing fraction and
// whether something nearer wins.
TEST_F(BspCollide, WaterPlaneForSegmentsOnly) {
  for (auto& a : actors) bspUnlinkEntity(a.get());
  set.world.hasWater = true;
  set.world.waterHeight = 20.0f;
  struct SCase {
    CVector from, to;
    bool water;
    float t;
  };
  // The third case would cross at (20 - 25) / (21 - 25) = 1.25, past the segment's end. The fourth
  // has no change in y and is dropped before the division.
  const SCase cases[] = {
      {{30, 28, 30}, {30, 0.5f, 30}, true, 8.0f / 27.5f},  // down through the surface onto the ground
      {{30, 10, 30}, {30, 28, 30}, true, 10.0f / 18.0f},   // up from below
      {{30, 25, 30}, {30, 21, 30}, false, 0},              // ends above the surface
      {{10, 20, 10}, {70, 20, 30}, false, 0},              // horizontal, on the surface
  };
  for (const SCase& c : cases) {
    CCollisionInfo q;
    q.setSegment(c.from, c.to);
    q.hitWater = true;
    const bool hit = bspCollide(set.world, q);
    if (c.water) {
      ASSERT_TRUE(hit);
      EXPECT_NEAR(q.limit, c.t, 1e-5f);
      const SCollisionResult& r = *q.lastResult();
      EXPECT_EQ(r.material, kSurfaceWater);
      EXPECT_NEAR(r.point.y, 20.0f, 1e-4f);
      EXPECT_EQ(r.normal.y, 1.0f);
      EXPECT_EQ(r.room, bspFindRoomForPoint(set.world, r.point));
      EXPECT_EQ(q.current.material, kSurfaceWater);
    } else {
      // A miss is fine here, and so is a hit on level geometry. The last result is read only when
      // there was a hit.
      EXPECT_TRUE(!hit || q.lastResult()->material != kSurfaceWater);
    }
  }
  // Ground above the water: the ground is nearer, no water record.
  set.world.waterHeight = 1.0f;
  CCollisionInfo q;
  q.setSegment(CVector(30, 28, 30), CVector(30, 0.5f, 30));
  q.hitWater = true;
  ASSERT_TRUE(bspCollide(set.world, q));
  EXPECT_NE(q.lastResult()->material, kSurfaceWater);
  // A sphere never meets the water.
  CCollisionInfo s;
  // The sphere's centre lies exactly at the water's height, so it would touch the plane if the
  // query's kind did not rule it out.
  s.setSphere(CVector(30, 1, 30), 0.5f);
  s.hitWater = true;
  EXPECT_FALSE(bspCollide(set.world, s));
}

// Both leaves now name room 0 and the segment runs through both, so only the visited mark keeps
// the tree from being collided twice.
TEST_F(BspCollide, TwoLeavesOfOneRoomCollideItsTreeOnce) {
  for (auto& a : actors) bspUnlinkEntity(a.get());
  // Leaf of room 1 made a second leaf of room 0.
  int32_t leafOfRoom1 = -1;
  for (int32_t i = 0; i < set.world.nodeCount; ++i)
    if (set.nodes[size_t(i)].room == 1) leafOfRoom1 = i;
  ASSERT_GE(leafOfRoom1, 0);
  set.nodes[size_t(leafOfRoom1)].room = 0;
  // The counter runs on over all queries of the process, so the test compares with its value
  // beforehand.
  const uint64_t before = bspWalkStats().treeCollisions;
  CCollisionInfo q;
  q.setSegment(CVector(5, 25, 20), CVector(75, 25, 20));
  bspCollide(set.world, q);
  EXPECT_EQ(bspWalkStats().treeCollisions, before + 1);
}

TEST_F(BspCollide, SphereAtExactlyItsRadiusFromAPlaneStaysOnItsSide) {
  for (auto& a : actors) bspUnlinkEntity(a.get());
  // The root splits x at 120 (columns 0-1 behind, 2-4 in front).
  const SBspNode& root = set.nodes[size_t(set.world.root)];
  // The helper below moves the centre along x only, which equals the distance to the root plane
  // only if the plane's normal points along x.
  ASSERT_EQ(root.normal[0], 1.0f);
  const float x = root.distance;
  auto visits = [&](float centreX) {
    CCollisionInfo q;
    q.setSphere(CVector(centreX, 25, 20), 2.0f);
    bspCollide(set.world, q);
    return q.traversalCounters[0];
  };
  // At exactly 2.0 the test s < r is 2 < 2 and fails, so the back subtree is skipped. At 1.999 it
  // holds, and the extra nodes show in the count.
  const uint32_t exact = visits(x + 2.0f);
  const uint32_t inside = visits(x + 1.999f);
  EXPECT_LT(exact, inside);
}

// The first query makes this thread the owner. Without it, run on its own, the test would let the
// other thread claim that role and nothing would die.
TEST(BspCollideDeath, OffTheQueryThreadIsFatal) {
  CBspTestSet set;
  set.build(SBspTestSetOptions());
  CCollisionInfo first;
  first.setSphere(CVector(1, 1, 1), 1);
  bspCollide(set.world, first);
  EXPECT_DEATH(
      {
        std::thread other([&] {
          CCollisionInfo q;
          q.setSphere(CVector(1, 1, 1), 1);
          bspCollide(set.world, q);
        });
        other.join();
      },
      "CPortalSet::collide - called off the main thread");
}

// With no nodes the walk returns at once, whatever the segment. The ground query then falls back
// to one below the bounds: -7 - 1 = -8.
TEST(BspCollideEmpty, NoBspHitsNothingAndGroundFallsBelowTheBounds) {
  SBspWorld world;
  world.bounds = CBoundingBox(CVector(0, -7, 0), CVector(1, 1, 1));
  CCollisionInfo q;
  q.setSegment(CVector(0, 10, 0), CVector(0, -10, 0));
  EXPECT_FALSE(bspCollide(world, q));
  EXPECT_EQ(bspFindRoomForPoint(world, CVector(0, 0, 0)), -1);
  EXPECT_FLOAT_EQ(bspGetGroundHeight(world, 0, 10, 0), -8.0f);
}

}  // namespace
