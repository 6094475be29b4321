#pragma once

// Queries against bounding-volume trees: the per-thread query state (part
// mask, breaker mode, breakers touched, hit flag, current room), the filter
// and per-thread cache that turn a leaf's packed triangles into collision
// triangles, the collision of a query with a leaf, and the walks a query
// object takes through a tree (ray, swept sphere, sphere, its own shape, a
// box).
//
// Rooms: every node of a room tree carries its room record as owner once
// the set tree is built (SBvtRoomRecord below); model trees carry 0 and have
// no part table, so their triangles always pass the filter.
//
// Hits: a leaf collision rewrites each new result's triangleIndex to the
// triangle's index in its leaf and, with a room current, sets room, part
// index (levelIndex1), the part's surface material, the part's flags
// (levelIndex2) and its breaker. The ray cast's leaf, room and triangle are
// also kept in the thread's state (getRayHit).
//
// Threads: any thread may query; everything a query writes is the calling
// thread's own, except the stamp that invalidates every thread's caches.
// The trees are read-only while queries run.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "collision/collision_query.h"
#include "world/bounding_volume_tree.h"

/// One part of a room's part table.
struct SBvtPart {
  int32_t material;  ///< surface material, copied into hits
  uint32_t flags;    ///< tested against the thread's part mask
  int32_t breaker;   ///< breaker index, -1 for none
};

/// A room as its tree's nodes name it (the owner word holds its address).
struct SBvtRoomRecord {
  int32_t roomIndex;
  const SBvtPart* parts;
  int32_t partCount;
  const uint8_t* breakerIntact;  ///< 1 while intact, 0 once broken; by breaker index
  int32_t breakerCount;
};

/// Breakers one thread may touch in a query.
constexpr int32_t kBvtMaxBreakerHits = 64;
/// Triangle lists each thread keeps.
constexpr int32_t kBvtTriangleCacheEntries = 16;

/// The nearest ray hit of the thread's last ray cast.
struct SBvtRayHit {
  const SBvtLeaf* leaf;
  const SBvtRoomRecord* room;
  int32_t triangle;  ///< index in the leaf
};

/// The thread's triangle-cache counters (tests and benchmarks).
struct SBvtCacheStats {
  uint32_t hits;
  uint32_t builds;
};



/// A tree as the query object's tree collision sees it.
class CBvtCollisionTree : public ICollisionTree {
 public:
  explicit CBvtCollisionTree(const SBvtNode* root) : root_(root) {}
  bool walkSegment(CCollision& query, const CVector& start, const CVector& delta, float limit) override;
  bool walkSphere(CCollision& query, const CVector& centre, float radius) override;
  bool walkSweptSphere(CCollision& query, float radius, const CVector& motion) override;
  bool walkQueryShape(CCollision& query) override;
  bool walkLeavesInBox(CCollision& query, const CBoundingBox& box) override;

 private:
  const SBvtNode* root_;
};
