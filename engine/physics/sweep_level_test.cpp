// The object set's level indexes: the quad tree's shape and bounds, marker
// counts and spacing per extent, and the lists that every build restarts.

#include "physics/sweep_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "dynamics/body.h"
#include "dynamics/world.h"
#include "physics/sweep_test_util.h"

namespace {

class SweepLevelTest : public ::testing::Test {
 protected:
  ~SweepLevelTest() override {
    if (world != nullptr) {
      rbGeomSetBody(geoms[0], nullptr);  // the world frees its bodies without detaching geoms
      rbWorldDestroy(world);
    }
    g_sweepObjects->reset();
    for (rbxGeom* g : geoms) rbGeomDestroy(g);
    freshSweepObjects();
  }
  CSweepObjects& set = *g_sweepObjects;
  std::vector<rbxGeom*> geoms;
  rbxWorld* world = nullptr;

  /// Two boxes (x, y and z ranges, low then high) registered in the lists;
  /// the first gets a body, since pairs of body-less geoms never form.
  std::pair<STestBoxGeom*, STestBoxGeom*> registerPair(const float (&first)[6], const float (&second)[6]) {
    auto* a = new STestBoxGeom;
    auto* b = new STestBoxGeom;
    geoms = {a, b};
    a->setBox(first[0], first[1], first[2], first[3], first[4], first[5]);
    b->setBox(second[0], second[1], second[2], second[3], second[4], second[5]);
    world = rbWorldCreate();
    rbGeomSetBody(a, rbBodyCreate(world));
    set.addObjectLocked(a);
    set.addObjectLocked(b);
    return {a, b};
  }

  std::vector<float> markerPositions(int axis) const {
    std::vector<float> out;
    for (const SSweepEndpoint* e = set.listHead[axis]; e; e = e->next[axis])
      if (e->kind == kSweepEndMarker) out.push_back(floatFromSortableKey(e->key[axis]));
    return out;
  }
};

TEST_F(SweepLevelTest, QuadTreeHas341NodesSplitOnXAndZ) {
  const float box[6] = {-800.0f, -20.0f, 0.0f, 800.0f, 60.0f, 1600.0f};
  freshSweepObjects(box);
  const CSweepQuadTree& qt = set.quadTree;
  ASSERT_EQ(qt.nodeCount, 341);
  EXPECT_EQ(qt.root, 0);
  int leaves = 0;
  for (int32_t n = 0; n < qt.nodeCount; ++n) {
    const SSweepQuadNode& node = qt.nodes[n];
    if (node.child[0] < 0) {
      ++leaves;
      for (int q = 0; q < 4; ++q) EXPECT_EQ(node.child[q], -1);
      continue;
    }
    for (int q = 0; q < 4; ++q) {
      ASSERT_EQ(node.child[q], 4 * n + q + 1);
      const SSweepQuadNode& c = qt.nodes[node.child[q]];
      // Upper x half with bit 0, upper z half with bit 1; y never divided.
      EXPECT_EQ(c.bounds[0], (q & 1) ? node.centre[0] : node.bounds[0]);
      EXPECT_EQ(c.bounds[3], (q & 1) ? node.bounds[3] : node.centre[0]);
      EXPECT_EQ(c.bounds[2], (q & 2) ? node.centre[2] : node.bounds[2]);
      EXPECT_EQ(c.bounds[5], (q & 2) ? node.bounds[5] : node.centre[2]);
      EXPECT_EQ(c.bounds[1], node.bounds[1]);
      EXPECT_EQ(c.bounds[4], node.bounds[4]);
    }
  }
  EXPECT_EQ(leaves, 256);
  // Leaves are 1600 / 16 = 100 feet square; the first leaf of the deepest
  // row (node 85) starts at the level's corner.
  const SSweepQuadNode& leaf = qt.nodes[85];
  EXPECT_EQ(floatFromSortableKey(leaf.bounds[0]), -800.0f);
  EXPECT_EQ(floatFromSortableKey(leaf.bounds[3]), -700.0f);
  EXPECT_EQ(floatFromSortableKey(leaf.bounds[2]), 0.0f);
  EXPECT_EQ(floatFromSortableKey(leaf.bounds[5]), 100.0f);
  EXPECT_EQ(floatFromSortableKey(qt.nodes[0].centre[1]), 20.0f);
}

TEST_F(SweepLevelTest, MarkerCountsFollowTheExtent) {
  struct SCase {
    float extent;
    int32_t count;
    float spacing;
  };
  const SCase cases[] = {
      {0.0f, 1, 0.0f},        {50.0f, 2, 50.0f},        {75.0f, 3, 50.0f},
      {1500.0f, 31, 50.0f},   {1500.5f, 31, 1500.5f / 30.0f}, {6000.0f, 31, 200.0f},
  };
  for (const SCase& c : cases) {
    const float box[6] = {-100.0f, 10.0f, 3.0f, -100.0f + c.extent, 10.0f, 3.0f + c.extent};
    freshSweepObjects(box);
    EXPECT_EQ(set.markers.markerCount[0], c.count) << c.extent;
    EXPECT_EQ(set.markers.markerCount[1], 1) << "flat y still has one marker";
    EXPECT_EQ(set.markers.markerCount[2], c.count) << c.extent;
    const std::vector<float> xs = markerPositions(0);
    ASSERT_EQ(static_cast<int32_t>(xs.size()), c.count);
    for (int32_t k = 0; k < c.count; ++k)
      EXPECT_FLOAT_EQ(xs[k], -100.0f + static_cast<float>(k) * c.spacing) << c.extent << " " << k;
    if (c.count == 31 && c.spacing != 50.0f) {
      EXPECT_FLOAT_EQ(xs.back(), -100.0f + c.extent);
    }
    EXPECT_EQ(markerPositions(1), std::vector<float>{10.0f});
    // The search trees are in order and every node names its marker.
    for (int axis = 0; axis < 3; ++axis)
      for (int32_t n = 0; n < set.markers.markerCount[axis]; ++n)
        EXPECT_EQ(set.markers.tree[axis][n].key, set.markers.tree[axis][n].marker->key[axis]);
  }
}

TEST_F(SweepLevelTest, InvertedOrUnboundedAxesGetOneMarker) {
  const float box[6] = {100.0f, -INFINITY, NAN, -100.0f, 40.0f, 200.0f};
  freshSweepObjects(box);
  EXPECT_EQ(set.markers.markerCount[0], 1);
  EXPECT_EQ(set.markers.markerCount[1], 1);
  EXPECT_EQ(set.markers.markerCount[2], 1);
  // Objects can still be registered and pair.
  registerPair({0, 1, 0, 1, 0, 1}, {1, 2, 0, 1, 0, 1});
  EXPECT_EQ(set.pairCount, 1u);
  EXPECT_NO_FATAL_FAILURE(checkSweepInvariants(set));
}

TEST_F(SweepLevelTest, FindSweepMarkerStartsBelowTheKey) {
  const float box[6] = {0.0f, 0.0f, 0.0f, 200.0f, 10.0f, 200.0f};  // x markers 0, 50, ..., 200
  freshSweepObjects(box);
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(-5.0f)), set.listHead[0]);
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(0.0f)), set.listHead[0]);  // strictly below
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(0.5f)), &set.markers.markers[0]);
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(50.0f)), &set.markers.markers[0]);
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(120.0f)), &set.markers.markers[2]);
  EXPECT_EQ(set.findSweepMarker(0, sortableKey(1e6f)), &set.markers.markers[4]);
}

// A build while objects are registered puts them back: each in the lists
// between the markers by its box, in the new tree, with its pairs.
TEST_F(SweepLevelTest, ABuildKeepsTheRegisteredObjectsAndTheirPairs) {
  freshSweepObjects();
  const auto [a, b] = registerPair({10, 20, 0, 5, 10, 20}, {15, 30, 0, 5, 15, 30});
  ASSERT_EQ(set.pairCount, 1u);
  const float other[6] = {0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 100.0f};
  buildSweepLevelData(other);
  EXPECT_EQ(set.count, 2u);
  EXPECT_EQ(set.pairCount, 1u);
  EXPECT_NO_FATAL_FAILURE(checkSweepInvariants(set));
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<float> ends;
    uint32_t last = 0;
    for (const SSweepEndpoint* e = set.listHead[axis]; e; e = e->next[axis]) {
      EXPECT_GE(e->key[axis], last);
      last = e->key[axis];
      if (e->kind == kSweepEndMin || e->kind == kSweepEndMax) ends.push_back(floatFromSortableKey(e->key[axis]));
    }
    EXPECT_EQ(ends.size(), 4u) << axis;
  }
  for (const STestBoxGeom* g : {a, b}) {
    const SSweepObject& o = set.objects[g->sweepSlot];
    ASSERT_GE(o.node, 0);
    bool linked = false;
    for (const SSweepObject* n = set.quadTree.nodes[o.node].nodeObjects; n; n = n->nodeNext) linked |= n == &o;
    EXPECT_TRUE(linked);
  }
  // The lists still work: moving b away ends the pair.
  const float away[6] = {60, 70, 0, 5, 60, 70};
  set.updateObject(b->sweepSlot, away);
  EXPECT_EQ(set.pairCount, 0u);
  set.reset();
  a->sweepSlot = b->sweepSlot = -1;
}

TEST_F(SweepLevelTest, EveryBuildRestartsTheLists) {
  freshSweepObjects();
  auto* g = new STestBoxGeom;
  geoms = {g};
  g->setBox(0, 1, 0, 1, 0, 1);
  set.addObjectLocked(g);
  set.reset();
  g->sweepSlot = -1;
  const float other[6] = {0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 100.0f};
  buildSweepLevelData(other);
  for (int axis = 0; axis < 3; ++axis) {
    int entries = 0;
    for (const SSweepEndpoint* e = set.listHead[axis]; e; e = e->next[axis]) {
      EXPECT_NE(e->kind, kSweepEndMin);
      EXPECT_NE(e->kind, kSweepEndMax);
      ++entries;
    }
    EXPECT_EQ(entries, 2 + 3);  // sentinels and markers at 0, 50, 100
  }
  releaseSweepLevelData();
  EXPECT_EQ(set.quadTree.nodeCount, 0);
  EXPECT_EQ(set.quadTree.root, -1);
  EXPECT_EXIT(set.addObjectLocked(g), ::testing::ExitedWithCode(1),
              "CSweepObjects::addObject - no level data");
}

}  // namespace
