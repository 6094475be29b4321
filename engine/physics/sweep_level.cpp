/*
 * Builds the indexes that let the object set find its place in a level quickly: a quad tree over x
 * and z, and sorted markers along each axis. The level box is clamped and split into the tree, the
 * root's bounds then give the marker positions, and the markers are threaded into fresh axis lists
 * between two sentinels. The registered objects are linked back in last. Later, findSweepMarker
 * searches the markers for a point from which to walk a list.
 */
#include "physics/sweep_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/core/fatal_error.h"
#include "physics/sweep_objects.h"

namespace {

constexpr int32_t kQuadLevels = 5;
constexpr float kMarkerCell = 50.0f;  // feet

struct SFloatBox {
  float min[3];
  float max[3];
};

float clampCoord(float f) {
  if (std::isnan(f)) return 0.0f;
  return std::clamp(f, -kSweepCoordLimit, kSweepCoordLimit);
}

// Nodes lie in one array without gaps: the children of node n are 4n + 1 to 4n + 4, so five levels
// fill 1 + 4 + 16 + 64 + 256 = 341 entries. The returned index is what the parent stores; leaves
// keep the -1 set before the call.
int32_t subdivideQuadNode(SSweepQuadNode* nodes, int32_t node, int32_t level, const SFloatBox& box) {
  SSweepQuadNode& n = nodes[node];
  float centre[3];
  for (int a = 0; a < 3; ++a) {
    centre[a] = (box.min[a] + box.max[a]) * 0.5f;
    n.bounds[a] = sweepCoordKey(box.min[a]);
    n.bounds[3 + a] = sweepCoordKey(box.max[a]);
    n.centre[a] = sweepCoordKey(centre[a]);
  }
  if (level < kQuadLevels) {
    for (int q = 0; q < 4; ++q) {
      SFloatBox c = box;
      // Bit 0 of q picks the upper half in x and bit 1 the upper half in z, so q = 2 is low x,
      // high z. The y range is passed down unsplit.
      if (q & 1) c.min[0] = centre[0]; else c.max[0] = centre[0];
      if (q & 2) c.min[2] = centre[2]; else c.max[2] = centre[2];
      n.child[q] = static_cast<int16_t>(subdivideQuadNode(nodes, 4 * node + q + 1, level + 1, c));
    }
  }
  return node;
}

// An in-order walk of an implicit binary tree (children 2n + 1 and 2n + 2) that hands out markers
// in ascending order. With five markers the nodes are visited as 3, 1, 4, 0, 2, so the root gets
// marker 3. The marker array itself thus stays sorted, which findSweepMarker relies on.
void buildMarkerTree(CSweepBST& bst, int axis, int32_t node, const float* positions,
                     int32_t& counter) {
  if (node >= bst.markerCount[axis]) return;
  buildMarkerTree(bst, axis, 2 * node + 1, positions, counter);
  SSweepEndpoint* marker = &bst.markers[counter];
  marker->key[axis] = sortableKey(positions[counter]);
  bst.tree[axis][node] = {marker->key[axis], marker};
  ++counter;
  buildMarkerTree(bst, axis, 2 * node + 2, positions, counter);
}

// Repeats the in-order walk and carries the last key along; equal neighbours pass, a falling key
// is fatal.
void checkMarkerTree(const CSweepBST& bst, int axis, int32_t node, uint32_t& last) {
  if (node >= bst.markerCount[axis]) return;
  checkMarkerTree(bst, axis, 2 * node + 1, last);
  if (bst.tree[axis][node].key < last) FATAL_ERROR("Invalid BST");
  last = bst.tree[axis][node].key;
  checkMarkerTree(bst, axis, 2 * node + 2, last);
}

}  // namespace

void buildSweepQuadTree(CSweepObjects& set, const float* levelBox) {
  // The old tree goes first, as its pointer is overwritten below.
  releaseSweepLevelData(set);
  auto* nodes = static_cast<SSweepQuadNode*>(std::malloc(kSweepQuadNodes * sizeof(SSweepQuadNode)));
  if (!nodes) FATAL_ERROR("Out of memory");
  for (int32_t i = 0; i < kSweepQuadNodes; ++i) {
    for (int16_t& c : nodes[i].child) c = -1;
    nodes[i].nodeObjects = nullptr;
  }
  SFloatBox box;
  // An unknown limit is taken as unbounded (the marker build then gives
  // that axis one marker).
  for (int a = 0; a < 3; ++a) {
    // NaN becomes the limit on its own side; clampCoord alone would turn it into 0 and make the
    // axis look bounded.
    box.min[a] = std::isnan(levelBox[a]) ? -kSweepCoordLimit : clampCoord(levelBox[a]);
    box.max[a] = std::isnan(levelBox[3 + a]) ? kSweepCoordLimit : clampCoord(levelBox[3 + a]);
  }
  subdivideQuadNode(nodes, 0, 1, box);
  set.quadTree.nodes = nodes;
  set.quadTree.nodeCount = kSweepQuadNodes;
  set.quadTree.root = 0;
}

void buildSweepMarkers(CSweepObjects& set) {
  CSweepBST& bst = set.markers;
  const SSweepQuadNode& root = set.quadTree.nodes[set.quadTree.root];
  // This key lies below any marker position, as those start at or above the clamped minimum, so it
  // also serves as the starting value for the order check.
  const uint32_t unused = sortableKey(-1e30f);
  for (int a = 0; a < 3; ++a) {
    for (CSweepBST::SNode& n : bst.tree[a]) n = {unused, nullptr};
  }
  for (SSweepEndpoint& m : bst.markers) {
    m = {};
    for (uint32_t& k : m.key) k = unused;
    m.kind = kSweepEndMarker;
  }
  for (int a = 0; a < 3; ++a) {
    const float lo = floatFromSortableKey(root.bounds[a]);
    const float hi = floatFromSortableKey(root.bounds[3 + a]);
    const float extent = hi - lo;
    float cell = kMarkerCell;
    int32_t count = 1;
    // An inverted or unbounded axis gets the one marker at its minimum.
    if (extent > 0.0f && lo > -kSweepCoordLimit && hi < kSweepCoordLimit) {
      count = static_cast<int32_t>(std::ceil(extent / cell)) + 1;
      // Beyond 1500 feet the spacing stretches instead of the count: an extent of 3000 would need
      // 61 markers, so 31 are set 100 feet apart, the last one on the maximum.
      if (count > kSweepMarkers) {
        count = kSweepMarkers;
        cell = extent / 30.0f;
      }
    }
    float positions[kSweepMarkers];
    for (int32_t k = 0; k < count; ++k) positions[k] = static_cast<float>(k) * cell + lo;
    bst.markerCount[a] = count;
    int32_t counter = 0;
    buildMarkerTree(bst, a, 0, positions, counter);
    uint32_t last = unused;
    checkMarkerTree(bst, a, 0, last);
  }
  restartSweepLists(set);
}

// Whatever was linked before drops out of the lists, so registered objects must be relinked
// afterwards. The markers are taken in tree order, which is not ascending; the sorted insertion
// puts them right.
void restartSweepLists(CSweepObjects& set) {
  SSweepEndpoint& lo = set.lowSentinel;
  SSweepEndpoint& hi = set.highSentinel;
  for (int a = 0; a < 3; ++a) {
    set.listHead[a] = &lo;
    lo.key[a] = sortableKey(-1e31f);
    lo.prev[a] = nullptr;
    lo.next[a] = &hi;
    hi.key[a] = sortableKey(1e31f);
    hi.prev[a] = &lo;
    hi.next[a] = nullptr;
  }
  lo.owner = hi.owner = nullptr;
  lo.kind = hi.kind = kSweepEndSentinel;
  for (int a = 0; a < 3; ++a)
    for (int32_t n = 0; n < set.markers.markerCount[a]; ++n)
      insertSortedEndpoint(set, set.markers.tree[a][n].marker, a);
}

// The walk has no end test of its own: it stops at the high sentinel at the latest, so the key
// must not exceed that sentinel's.
void insertSortedEndpoint(CSweepObjects& set, SSweepEndpoint* e, int32_t axis) {
  SSweepEndpoint* at = set.listHead[axis];
  while (at->key[axis] < e->key[axis]) at = at->next[axis];
  e->prev[axis] = at->prev[axis];
  e->next[axis] = at;
  if (at->prev[axis]) {
    at->prev[axis]->next[axis] = e;
  } else {
    set.listHead[axis] = e;
  }
  at->prev[axis] = e;
}

void buildSweepLevelData(CSweepObjects& set, const float* levelBox) {
  // The order matters: the markers read the tree's root bounds, and relinking needs both the new
  // tree and the restarted lists.
  buildSweepQuadTree(set, levelBox);
  buildSweepMarkers(set);
  set.relinkRegistered();
}

void buildSweepLevelData(const float* levelBox) { buildSweepLevelData(*g_sweepObjects, levelBox); }

void releaseSweepLevelData(CSweepObjects& set) {
  std::free(set.quadTree.nodes);
  set.quadTree.nodes = nullptr;
  set.quadTree.nodeCount = 0;
  set.quadTree.root = -1;
}

void releaseSweepLevelData() { releaseSweepLevelData(*g_sweepObjects); }

// Finds the last marker strictly below the key, or the list head if there is none. With markers at
// 0, 50 and 100, a key for 100 gives the one at 50: an equal marker would be too late a start,
// since an endpoint belongs before entries with its own key.
SSweepEndpoint* CSweepObjects::findSweepMarker(int32_t axis, uint32_t key) {
  SSweepEndpoint* found = listHead[axis];
  int32_t lo = 0, hi = markers.markerCount[axis] - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    SSweepEndpoint* m = &markers.markers[mid];
    if (key > m->key[axis]) {
      found = m;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}
