/*
 * Hands out the tree leaves near a box, reusing an owner's stored list while its box stays where
 * that list cannot change. Entry and owner refer to each other: the entry holds the address of the
 * owner's slot field, the field holds the entry's index, and a list is reused only when both
 * agree. A miss walks the tree and refills the owner's entry, or takes the next one at the cursor.
 * The cache writes through the stored addresses, so an owner has to release its entry before its
 * field goes away.
 */
#include "world/bvt_leaf_cache.h"

#include <algorithm>

#include "dynamics/geom.h"

namespace {

struct SLeafCacheEntry {
  int32_t* owner;  ///< the owner's slot field
  CBoundingBox valid;
  int32_t leafCount;
  const SBvtNode* leaves[kLeafCacheLeavesPerEntry];
};

SLeafCacheEntry g_entries[kLeafCacheEntries];
int32_t g_cursor = 0;
uint32_t g_walks = 0;

bool overlaps(const CBoundingBox& a, const CBoundingBox& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

bool inside(const CBoundingBox& inner, const CBoundingBox& outer) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

struct SWalk {
  CBoundingBox box;
  const SBvtNode** out;
  int32_t count;
  float gapAbove[3];
  float gapBelow[3];
};

// Overlapping leaves go out in walk order; a node passed over notes on each
// axis how far it lies beyond the box, so the box can grow that far before
// the list could change.
void walk(const SBvtNode* node, SWalk& w) {
  if (node == nullptr) return;
  if (!overlaps(node->box, w.box)) {
    const float lo[3] = {node->box.min.x, node->box.min.y, node->box.min.z};
    const float hi[3] = {node->box.max.x, node->box.max.y, node->box.max.z};
    const float bl[3] = {w.box.min.x, w.box.min.y, w.box.min.z};
    const float bh[3] = {w.box.max.x, w.box.max.y, w.box.max.z};
    // The smallest gap on each axis wins: with a box ending at x = 3 and passed-over nodes
    // starting at 7 and 9, gapAbove becomes 4. A passed-over parent stands for its whole subtree.
    for (int32_t a = 0; a < 3; ++a) {
      if (lo[a] > bh[a]) w.gapAbove[a] = std::min(w.gapAbove[a], lo[a] - bh[a]);
      if (hi[a] < bl[a]) w.gapBelow[a] = std::max(w.gapBelow[a], hi[a] - bl[a]);
    }
    return;
  }
  if (node->isLeaf()) {
    if (w.count < kLeafCollectMax) w.out[w.count++] = node;
    return;
  }
  walk(node->child0, w);
  walk(node->getChild1(), w);
}

}  // namespace

void initLeafCache() {
  // The old owners' fields are not written here, unlike in clearLeafCache, so they need not exist
  // any more.
  for (SLeafCacheEntry& e : g_entries) e = {};
  g_cursor = 0;
  rbSetGeomLeafCacheRelease(releaseLeafCacheSlot);
}

void clearLeafCache() {
  for (SLeafCacheEntry& e : g_entries) {
    if (e.owner != nullptr) *e.owner = -1;
    e.owner = nullptr;
  }
  g_cursor = 0;
}

void releaseLeafCacheEntry(int32_t* owner) {
  if (owner == nullptr || *owner < 0 || *owner >= kLeafCacheEntries) return;
  SLeafCacheEntry& e = g_entries[*owner];
  // A stale index may by now name another owner's entry, which has to stay.
  if (e.owner == owner) e.owner = nullptr;
  *owner = -1;
}

void releaseLeafCacheSlot(int32_t slot) {
  if (slot >= 0 && slot < kLeafCacheEntries) g_entries[slot].owner = nullptr;
}

uint32_t getLeafCacheWalkCount() { return g_walks; }

const int32_t* getLeafCacheEntryOwner(int32_t slot) { return g_entries[slot].owner; }

int32_t collectLeavesCached(const SBvtNode* root, const CBoundingBox& box, const SBvtNode** out,
                            int32_t* owner) {
  SLeafCacheEntry* own = nullptr;
  if (owner != nullptr && *owner >= 0 && *owner < kLeafCacheEntries && g_entries[*owner].owner == owner) {
    own = &g_entries[*owner];
    if (inside(box, own->valid)) {
      int32_t count = 0;
      // The list was gathered for a wider box, so each leaf is tested again. root is not looked
      // at: it must be the tree the entry was filled from.
      for (int32_t i = 0; i < own->leafCount; ++i) {
        if (overlaps(own->leaves[i]->box, box)) out[count++] = own->leaves[i];
      }
      return count;
    }
  }
  ++g_walks;
  SWalk w{box, out, 0, {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  if (owner == nullptr) {
    walk(root, w);
    return w.count;
  }
  w.box.expand(1.0f);
  walk(root, w);
  if (w.count > kLeafCacheLeavesPerEntry) {
    if (own != nullptr) own->owner = nullptr;
    *owner = -1;
    return w.count;
  }
  if (own == nullptr) {
    own = &g_entries[g_cursor];
    if (own->owner != nullptr) *own->owner = -1;
    *owner = g_cursor;
    g_cursor = (g_cursor + 1) % kLeafCacheEntries;
  }
  own->owner = owner;
  CBoundingBox valid = w.box;
  valid.min += CVector(w.gapBelow[0], w.gapBelow[1], w.gapBelow[2]);
  valid.max += CVector(w.gapAbove[0], w.gapAbove[1], w.gapAbove[2]);
  // overlaps counts touching boxes, so the valid box has to stop just short of the nearest
  // passed-over node.
  valid.expand(-1e-5f);
  own->valid = valid;
  own->leafCount = w.count;
  for (int32_t i = 0; i < w.count; ++i) own->leaves[i] = w.out[i];
  return w.count;
}
