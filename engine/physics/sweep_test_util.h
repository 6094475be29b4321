#pragma once

// Fixture pieces of the sweep-and-prune tests: a geom whose bounds the test
// writes, a fresh object set over a level box, and the invariant checker,
// which derives every expectation from the boxes themselves (brute-force
// overlap, a descent written apart from the object set's) rather than from
// the incremental bookkeeping it checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "dynamics/geom.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"

/// A geom whose bounds are what the test writes (computeAABB keeps them).
struct STestBoxGeom : rbxGeom {
  explicit STestBoxGeom(rbxGeom* space = nullptr, int32_t cls = kGeomClassBox)
      : rbxGeom(space, false) {
    geomClass = cls;
  }
  void computeAABB() override {}
  void setBox(float x0, float x1, float y0, float y1, float z0, float z1) {
    aabb[0] = x0;
    aabb[1] = x1;
    aabb[2] = y0;
    aabb[3] = y1;
    aabb[4] = z0;
    aabb[5] = z1;
  }
};

/// Level box used by most tests: 1000 x 100 x 1000 feet around the origin.
inline const float kTestLevelBox[6] = {-500.0f, -50.0f, -500.0f, 500.0f, 50.0f, 500.0f};

/// Resets the one object set and builds its level data; the sweep heap is
/// set up and unlocked.
inline void freshSweepObjects(const float* levelBox = kTestLevelBox) {
  CSweepHeap::init();
  g_sweepObjects->reset();
  buildSweepLevelData(levelBox);
}

inline uint32_t testKey(float f) {
  if (std::isnan(f)) f = 0.0f;
  return sortableKey(std::clamp(f, -1e30f, 1e30f));
}

inline bool testOverlap(const float* a, const float* b) {
  for (int axis = 0; axis < 3; ++axis)
    if (testKey(a[2 * axis]) > testKey(b[2 * axis + 1]) ||
        testKey(b[2 * axis]) > testKey(a[2 * axis + 1]))
      return false;
  return true;
}

inline bool testMayPair(const rbxGeom* a, const rbxGeom* b) {
  return (a->categoryBits & b->collideBits) && (a->collideBits & b->categoryBits) &&
         a->body != b->body;
}

/// Checks every invariant of the object set against the registered geoms'
/// current bounds (boxes[slot] when given, else each geom's aabb).
inline void checkSweepInvariants(const CSweepObjects& set) {
  std::vector<int32_t> live;
  for (int32_t s = 0; s < kSweepSlots; ++s) {
    if (set.slots[s].inUse) {
      live.push_back(s);
      ASSERT_NE(set.slots[s].geom, nullptr);
      ASSERT_EQ(set.slots[s].geom->sweepSlot, s);
      ASSERT_EQ(set.slotNext[s], -2);
    }
  }
  ASSERT_EQ(live.size(), set.count);

  // Keys are the sortable keys of the clamped bounds.
  for (int32_t s : live) {
    const SSweepObject& o = set.objects[s];
    const float* b = set.slots[s].geom->aabb;
    for (int a = 0; a < 3; ++a) {
      ASSERT_EQ(o.minEnd.key[a], testKey(b[2 * a])) << "slot " << s;
      ASSERT_EQ(o.maxEnd.key[a], testKey(b[2 * a + 1])) << "slot " << s;
    }
    ASSERT_EQ(o.id, s);
  }

  // Axis lists: sentinel to sentinel, sorted, minimum ends before maximum
  // ends at one key, holding exactly the objects' ends and the axis' markers.
  for (int a = 0; a < 3; ++a) {
    ASSERT_EQ(set.listHead[a], &set.lowSentinel);
    std::set<const SSweepEndpoint*> seen;
    const SSweepEndpoint* prev = nullptr;
    const SSweepEndpoint* e = set.listHead[a];
    for (; e; prev = e, e = e->next[a]) {
      ASSERT_EQ(e->prev[a], prev);
      if (prev) {
        ASSERT_LE(prev->key[a], e->key[a]) << "axis " << a;
        if (prev->key[a] == e->key[a]) {
          ASSERT_FALSE(prev->kind == kSweepEndMax && e->kind == kSweepEndMin) << "axis " << a;
        }
      }
      ASSERT_TRUE(seen.insert(e).second);
    }
    ASSERT_EQ(prev, &set.highSentinel);
    std::set<const SSweepEndpoint*> expected = {&set.lowSentinel, &set.highSentinel};
    for (int32_t s : live) {
      expected.insert(&set.objects[s].minEnd);
      expected.insert(&set.objects[s].maxEnd);
    }
    for (int32_t k = 0; k < set.markers.markerCount[a]; ++k) expected.insert(&set.markers.markers[k]);
    ASSERT_EQ(seen, expected) << "axis " << a;
  }

  // Pairs: brute force under the pair filter, then the lists.
  std::set<std::pair<int32_t, int32_t>> want;
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j) {
      const rbxGeom* g1 = set.slots[live[i]].geom;
      const rbxGeom* g2 = set.slots[live[j]].geom;
      if (testOverlap(g1->aabb, g2->aabb) && testMayPair(g1, g2)) want.insert({live[i], live[j]});
    }
  std::set<std::pair<int32_t, int32_t>> have;
  std::set<uint16_t> elems;
  for (uint32_t s = 0; s < set.pairHeadCount; ++s) {
    int32_t lastOther = -1;
    for (uint16_t e = set.pairHead[s]; e; e = set.nextInList(static_cast<int32_t>(s), e)) {
      const SSweepPairElem& pe = set.pairElems[e];
      ASSERT_TRUE(pe.low == s || pe.high == s);
      ASSERT_LT(pe.low, pe.high);
      const int32_t other = pe.low == s ? pe.high : pe.low;
      ASSERT_GT(other, lastOther) << "list of slot " << s << " not sorted by the other slot";
      lastOther = other;
      have.insert({pe.low, pe.high});
      elems.insert(e);
    }
  }
  ASSERT_EQ(have, want);
  // Each element was met twice (once per slot list) but counted once.
  ASSERT_EQ(elems.size(), set.pairCount);
  ASSERT_EQ(have.size(), set.pairCount);
  size_t free = 0;
  for (uint16_t e = set.freeElemHead; e; e = set.pairElems[e].nextLow) ++free;
  ASSERT_EQ(free + set.pairCount, static_cast<size_t>(kMaxSweepPairElems - 1));

  // Quad tree: every object in exactly one node list, the node where a
  // descent by the centre lines stops (or the root when the root cannot
  // hold it).
  std::vector<int> hits(kSweepSlots, 0);
  const CSweepQuadTree& qt = set.quadTree;
  for (int32_t n = 0; n < qt.nodeCount; ++n) {
    const SSweepObject* prev = nullptr;
    for (const SSweepObject* o = qt.nodes[n].nodeObjects; o; prev = o, o = o->nodeNext) {
      ASSERT_EQ(o->nodePrev, prev);
      ASSERT_EQ(o->node, n);
      ++hits[o->id];
    }
  }
  for (int32_t s : live) {
    ASSERT_EQ(hits[s], 1) << "slot " << s;
    const SSweepObject& o = set.objects[s];
    auto holds = [&](int32_t n) {
      const SSweepQuadNode& q = qt.nodes[n];
      return q.bounds[0] <= o.minEnd.key[0] && q.bounds[3] >= o.maxEnd.key[0] &&
             q.bounds[2] <= o.minEnd.key[2] && q.bounds[5] >= o.maxEnd.key[2];
    };
    int32_t want = qt.root;
    if (holds(qt.root)) {
      for (;;) {
        const SSweepQuadNode& q = qt.nodes[want];
        const bool upperX = o.minEnd.key[0] > q.centre[0];
        const bool lowerX = o.maxEnd.key[0] < q.centre[0];
        const bool upperZ = o.minEnd.key[2] > q.centre[2];
        const bool lowerZ = o.maxEnd.key[2] < q.centre[2];
        if (!(upperX || lowerX) || !(upperZ || lowerZ)) break;
        const int32_t c = q.child[(upperX ? 1 : 0) | (upperZ ? 2 : 0)];
        if (c < 0) break;
        want = c;
      }
    }
    ASSERT_EQ(o.node, want) << "slot " << s;
  }
}
