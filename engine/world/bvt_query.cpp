/*
 * Runs box, sphere, shape, swept-sphere and ray queries against a bounding-volume tree. A walk
 * picks the leaves whose boxes the query can touch, triangleList supplies each leaf's triangles
 * that pass the filter, and a hit is completed with the room and part it belongs to. Filter
 * settings, current room, cached lists and results are all per thread, so the mask and modes have
 * to be set, and the results read, on the thread that runs the query. Settings persist from one
 * query to the next, while the hit flag starts afresh with each tree query.
 */
#include "world/bvt_query.h"

#include <atomic>
#include <cmath>

#include "base/core/fatal_error.h"

namespace {

// Returned as the fraction of a miss, so the limits passed to a query have to stay below it.
constexpr float kMiss = 1e30f;

// One leaf's triangles under one filter setting. The fields before count are the key. The state of
// a breaker is not part of it, so in breaker mode a change to breakerIntact shows only after
// invalidateTriangleCaches.
struct SCacheEntry {
  const SBvtLeaf* leaf;
  const SBvtRoomRecord* room;
  uint32_t mask;
  uint32_t stamp;
  bool breakerMode;
  bool acceptBreakers;
  int32_t count;
  STriangle triangles[kBvtMaxLeafTriangles];
  int32_t leafIndex[kBvtMaxLeafTriangles];
};

// Everything a query writes lives here, one copy per thread.
struct SThreadState {
  uint32_t partMask = 0;
  bool breakerMode = false;
  bool oneSided = false;
  int32_t breakerHitCount = 0;
  int32_t breakerHits[kBvtMaxBreakerHits] = {};
  bool hitFlag = false;
  const SBvtRoomRecord* room = nullptr;
  SBvtRayHit rayHit = {};
  SCacheEntry cache[kBvtTriangleCacheEntries] = {};
  int32_t cursor = 0;
  SBvtCacheStats stats = {};
};

thread_local SThreadState t_state;
// Starts at 1 so that the zeroed entries of a new thread, with stamp 0, match no lookup.
std::atomic<uint32_t> g_stamp{1};

const SBvtRoomRecord* roomOf(const SBvtNode* node) {
  const intptr_t owner = node->owner;
  // Only the remaining values of owner are addresses; these two must not be dereferenced.
  if (owner == 0 || owner == kBvtSetNodeOwner) return nullptr;
  return reinterpret_cast<const SBvtRoomRecord*>(owner);
}

const SBvtPart* partOf(const SBvtRoomRecord* room, uint32_t packed) {
  const uint32_t index = bvtTrianglePart(packed);
  if (index >= static_cast<uint32_t>(room->partCount)) {
    FATAL_ERROR("CBoundingVolumeTree - part %u past room %d's %d parts", index, room->roomIndex,
                room->partCount);
  }
  return &room->parts[index];
}

bool breakerIntact(const SBvtRoomRecord* room, int32_t breaker) {
  return breaker >= 0 && breaker < room->breakerCount && room->breakerIntact[breaker] != 0;
}

// True when the thread's filter ignores the triangle.
bool ignored(const SThreadState& s, bool acceptBreakers, uint32_t packed) {
  // Breaker mode reverses the choice: only triangles of intact breakers remain, and neither the
  // mask nor acceptBreakers counts.
  if (s.breakerMode) {
    if (s.room == nullptr) return true;
    const SBvtPart* part = partOf(s.room, packed);
    return part->breaker < 0 || !breakerIntact(s.room, part->breaker);
  }
  if (s.room == nullptr) return false;
  const SBvtPart* part = partOf(s.room, packed);
  // A breaker's triangles pass whatever the mask while the query accepts
  // breakers; otherwise they are skipped.
  if (part->breaker >= 0) return !acceptBreakers;
  return (part->flags & s.partMask) != 0;
}

// Keeps each breaker once, however many of its triangles are hit, so the limit applies to distinct
// breakers.
void addBreakerHit(SThreadState& s, int32_t breaker) {
  for (int32_t i = 0; i < s.breakerHitCount; ++i) {
    if (s.breakerHits[i] == breaker) return;
  }
  if (s.breakerHitCount >= kBvtMaxBreakerHits) FATAL_ERROR("Too many breakers");
  s.breakerHits[s.breakerHitCount++] = breaker;
}

const SCacheEntry& triangleList(const SBvtLeaf* leaf, bool acceptBreakers) {
  SThreadState& s = t_state;
  const uint32_t stamp = g_stamp.load(std::memory_order_relaxed);
  for (const SCacheEntry& e : s.cache) {
    if (e.leaf == leaf && e.room == s.room && e.mask == s.partMask && e.stamp == stamp &&
        e.breakerMode == s.breakerMode && e.acceptBreakers == acceptBreakers) {
      ++s.stats.hits;
      return e;
    }
  }
  ++s.stats.builds;
  SCacheEntry& e = s.cache[s.cursor];
  s.cursor = (s.cursor + 1) % kBvtTriangleCacheEntries;
  e.leaf = leaf;
  e.room = s.room;
  e.mask = s.partMask;
  e.stamp = stamp;
  e.breakerMode = s.breakerMode;
  e.acceptBreakers = acceptBreakers;
  e.count = 0;
  for (int32_t i = 0; i < leaf->triangleCount; ++i) {
    const uint32_t packed = leaf->triangles[i];
    if (ignored(s, acceptBreakers, packed)) continue;
    STriangle& t = e.triangles[e.count];
    t.vertex0 = leaf->vertices[bvtTriangleVertex(packed, 0)];
    t.vertex1 = leaf->vertices[bvtTriangleVertex(packed, 1)];
    t.vertex2 = leaf->vertices[bvtTriangleVertex(packed, 2)];
    CVector n = (t.vertex1 - t.vertex0).crossProduct(t.vertex2 - t.vertex0);
    n.normalize();
    t.setNormal(n);
    // Bits 15 to 20, the edge flags below the vertex flags: edge flags 1 and vertex flags 1 give 1
    // + 8 = 9.
    t.extraWord = (packed >> 15) & 63u;
    e.leafIndex[e.count] = i;
    ++e.count;
  }
  return e;
}

// Fills the room fields of a hit made on the leaf's triangle leafTriangle.
void completeHit(SThreadState& s, SCollisionResult& r, const SBvtLeaf* leaf, int32_t leafTriangle) {
  r.triangleIndex = leafTriangle;
  // Without a room there is no part table to read, so the remaining fields stay as the query left
  // them.
  if (s.room == nullptr) return;
  const uint32_t packed = leaf->triangles[leafTriangle];
  const SBvtPart* part = partOf(s.room, packed);
  r.room = s.room->roomIndex;
  r.levelIndex1 = static_cast<int32_t>(bvtTrianglePart(packed));
  r.material = part->material;
  r.levelIndex2 = static_cast<int32_t>(part->flags);
  r.breaker = part->breaker;
  if (s.breakerMode && part->breaker >= 0) addBreakerHit(s, part->breaker);
}

bool stopAfterChild(const CCollision& query) { return query.firstHitOnly && t_state.hitFlag; }

// Depth first, child 0 before child 1. stop is shared by the whole recursion, so one leaf can end
// the walk. With leafOwnersCurrent each leaf's own room becomes current; otherwise the room the
// caller set stays in force.
template <typename Test>
void walkLeaves(const SBvtNode* node, CCollision& query, bool leafOwnersCurrent, const Test& test,
                bool& stop) {
  if (node == nullptr || stop || !test(node->box)) return;
  if (node->isLeaf()) {
    if (leafOwnersCurrent) t_state.room = roomOf(node);
    CBoundingVolumeTree::collideLeaf(node->getLeaf(), query);
    stop = stopAfterChild(query);
    return;
  }
  walkLeaves(node->child0, query, leafOwnersCurrent, test, stop);
  if (!stop) walkLeaves(node->getChild1(), query, leafOwnersCurrent, test, stop);
}

struct SRay {
  CVector origin;
  CVector direction;
  CVector inverse;
  float best;
  float radius;  ///< swept spheres: boxes grow by it and fractions stop at 1
};

// A zero component gets a huge finite inverse, which keeps the division defined; rayBoxEntry
// rejects such an axis when the origin lies outside its range and the ray moves on another axis.
CVector inverseOf(const CVector& d) {
  return CVector(d.x != 0.0f ? 1.0f / d.x : kMiss, d.y != 0.0f ? 1.0f / d.y : kMiss,
                 d.z != 0.0f ? 1.0f / d.z : kMiss);
}

float entryOf(const SBvtNode* node, const SRay& ray, bool swept) {
  if (node == nullptr) return kMiss;
  if (!swept) return CBoundingVolumeTree::rayBoxEntry(node->box, ray.origin, ray.inverse, ray.direction);
  CBoundingBox grown = node->box;
  // Growing the box lets the moving sphere be tested as a moving point. The grown corners reach
  // further than the sphere would, which costs extra visits but loses no leaf.
  grown.expand(ray.radius);
  const float t = CBoundingVolumeTree::rayBoxEntry(grown, ray.origin, ray.inverse, ray.direction);
  return t <= 1.0f ? t : kMiss;
}

void rayLeaf(const SBvtNode* node, CCollision& query, SRay& ray) {
  SThreadState& s = t_state;
  s.room = roomOf(node);
  const SBvtLeaf* leaf = node->getLeaf();
  const SCacheEntry& list = triangleList(leaf, query.acceptBreakers);
  for (int32_t i = 0; i < list.count; ++i) {
    const float t = CBoundingVolumeTree::rayTriangle(list.triangles[i], ray.origin, ray.direction, s.oneSided);
    // Strictly less: a triangle exactly at the limit does not count, and of two at the same
    // fraction the first one met stays.
    if (t < ray.best) {
      ray.best = t;
      // The room is kept with the hit because s.room changes at the next leaf.
      s.rayHit = {leaf, s.room, list.leafIndex[i]};
      // With firstHitOnly this is the first triangle found, not necessarily the nearest.
      if (query.firstHitOnly) break;
    }
  }
}

// Nearer child first, the farther one only while it can still beat the best.
void rayWalk(const SBvtNode* node, CCollision& query, SRay& ray, bool swept, bool& stop) {
  if (node->isLeaf()) {
    if (swept) {
      CBoundingVolumeTree::collideLeaf(node->getLeaf(), query);
      // Takes over the query's limit, so a hit that shortened it also rules out boxes still to be
      // visited.
      ray.best = query.limit;
      stop = stopAfterChild(query);
    } else {
      rayLeaf(node, query, ray);
      stop = query.firstHitOnly && t_state.rayHit.leaf != nullptr;
    }
    return;
  }
  const SBvtNode* c0 = node->child0;
  const SBvtNode* c1 = node->getChild1();
  const float t0 = entryOf(c0, ray, swept);
  const float t1 = entryOf(c1, ray, swept);
  const SBvtNode* nearNode = t1 < t0 ? c1 : c0;
  const SBvtNode* farNode = t1 < t0 ? c0 : c1;
  const float nearT = t1 < t0 ? t1 : t0;
  const float farT = t1 < t0 ? t0 : t1;
  // Example: children entered at 0.2 and 0.6. A hit at 0.5 in the nearer one leaves best at 0.5,
  // so the farther is skipped; a hit at 0.7 does not rule it out, since it may hold something at
  // 0.65.
  if (nearNode != nullptr && nearT < kMiss && nearT <= ray.best) {
    rayWalk(nearNode, query, ray, swept, stop);
    if (stop) return;
  }
  if (farNode != nullptr && farT < kMiss && ray.best > farT) rayWalk(farNode, query, ray, swept, stop);
}

}  // namespace


void CBoundingVolumeTree::setPartMask(uint32_t mask) { t_state.partMask = mask; }
// For direct calls of collideLeaf and getLeafTriangles. The tree queries choose the room
// themselves and leave it null after a walk, so it has to be set again afterwards.
void CBoundingVolumeTree::setCurrentRoom(const SBvtRoomRecord* room) { t_state.room = room; }
uint32_t CBoundingVolumeTree::getPartMask() { return t_state.partMask; }
void CBoundingVolumeTree::setBreakerMode(bool on) { t_state.breakerMode = on; }
// Read by rayCast alone; the other queries ignore it.
void CBoundingVolumeTree::setOneSidedRays(bool on) { t_state.oneSided = on; }
// No query clears the list, so breakers gather over several queries until this is called.
void CBoundingVolumeTree::clearBreakerHits() { t_state.breakerHitCount = 0; }
int32_t CBoundingVolumeTree::getBreakerHitCount() { return t_state.breakerHitCount; }
// index has to be below getBreakerHitCount(); it is not checked here.
int32_t CBoundingVolumeTree::getBreakerHit(int32_t index) { return t_state.breakerHits[index]; }
// Moving the shared stamp makes the lists of every thread stale without touching their
// thread-local memory; each is rebuilt when next asked for.
void CBoundingVolumeTree::invalidateTriangleCaches() { g_stamp.fetch_add(1, std::memory_order_relaxed); }
bool CBoundingVolumeTree::getHitFlag() { return t_state.hitFlag; }
const SBvtRayHit& CBoundingVolumeTree::getRayHit() { return t_state.rayHit; }
SBvtCacheStats CBoundingVolumeTree::getCacheStats() { return t_state.stats; }
void CBoundingVolumeTree::resetCacheStats() { t_state.stats = {}; }

// The pointers lead into this thread's cache, so use them before further queries or calls can
// overwrite the entry. leafIndices maps each position in the filtered list back to the leaf's own
// triangle.
const STriangle* CBoundingVolumeTree::getLeafTriangles(const SBvtLeaf* leaf, const CCollision& query, int32_t* count,
                                  const int32_t** leafIndices) {
  const SCacheEntry& e = triangleList(leaf, query.acceptBreakers);
  *count = e.count;
  if (leafIndices != nullptr) *leafIndices = e.leafIndex;
  return e.triangles;
}

namespace {

bool collideLeafWith(const SBvtLeaf* leaf, CCollision& query, bool solid) {
  SThreadState& s = t_state;
  const SCacheEntry& list = triangleList(leaf, query.acceptBreakers);
  if (list.count == 0) return false;
  // Results from earlier leaves already carry leaf indices; only those added from here on may be
  // converted.
  const int32_t before = query.resultCount;
  const bool hit = solid ? query.collideTriangleListSolid(list.triangles, list.count)
                         : query.collideTriangleList(list.triangles, list.count);
  if (!hit) return false;
  s.hitFlag = true;
  for (int32_t i = before; i < query.resultCount; ++i) {
    SCollisionResult& r = query.results[i];
    if (r.triangleIndex < 0 || r.triangleIndex >= list.count) continue;
    // The query counts in the filtered list: if triangles 0 and 2 of the leaf passed, its index 1
    // becomes 2.
    completeHit(s, r, leaf, list.leafIndex[r.triangleIndex]);
  }
  return true;
}

}  // namespace

bool CBoundingVolumeTree::collideLeaf(const SBvtLeaf* leaf, CCollision& query) {
  return collideLeafWith(leaf, query, false);
}

// Tests an already collected list of leaves with the solid variant, each under its own room. It
// goes through the whole list even with firstHitOnly and does not check the leaves' boxes.
bool CBoundingVolumeTree::collideLeafList(CCollision& query, const SBvtNode* const* leaves, int32_t count) {
  SThreadState& s = t_state;
  s.hitFlag = false;
  for (int32_t i = 0; i < count; ++i) {
    s.room = roomOf(leaves[i]);
    collideLeafWith(leaves[i]->getLeaf(), query, true);
  }
  s.room = nullptr;
  return s.hitFlag;
}

bool CBoundingVolumeTree::queryAabb(const SBvtNode* root, CCollision& query, const CBoundingBox& box) {
  t_state.hitFlag = false;
  bool stop = false;
  walkLeaves(root, query, true, [&box](const CBoundingBox& b) { return aabbOverlap(b, box); }, stop);
  t_state.room = nullptr;
  return t_state.hitFlag;
}

bool CBoundingVolumeTree::querySphere(const SBvtNode* root, CCollision& query, const CVector& centre, float radius) {
  t_state.hitFlag = false;
  if (root == nullptr) return false;
  // The root's owner decides the room for the whole walk, so filter and hit records do not follow
  // the owners of individual leaves.
  t_state.room = roomOf(root);
  bool stop = false;
  walkLeaves(root, query, false,
             [&centre, radius](const CBoundingBox& b) { return aabbNearPoint(b, centre, radius); }, stop);
  t_state.room = nullptr;
  return t_state.hitFlag;
}

bool CBoundingVolumeTree::queryShape(const SBvtNode* root, CCollision& query) {
  t_state.hitFlag = false;
  if (root == nullptr) return false;
  t_state.room = roomOf(root);
  bool stop = false;
  walkLeaves(root, query, false, [&query](const CBoundingBox& b) { return !query.missesBox(b); }, stop);
  t_state.room = nullptr;
  return t_state.hitFlag;
}

bool CBoundingVolumeTree::querySegment(const SBvtNode* root, CCollision& query, const CVector& start, float radius,
                  const CVector& displacement) {
  t_state.hitFlag = false;
  if (root == nullptr) return false;
  t_state.room = roomOf(root);
  // query.limit is the starting best fraction, so boxes entered later than that are not visited.
  SRay ray{start, displacement, inverseOf(displacement), query.limit, radius};
  bool stop = false;
  if (entryOf(root, ray, true) <= ray.best) rayWalk(root, query, ray, true, stop);
  t_state.room = nullptr;
  return t_state.hitFlag;
}

// The walk only notes the best triangle in rayHit; the hit record is built once, afterwards.
// Fractions count in lengths of direction: with a direction 10 units long, a limit of 1 reaches 10
// units and a hit at 0.3 lies 3 units away.
bool CBoundingVolumeTree::rayCast(const SBvtNode* root, CCollision& query, const CVector& origin,
             const CVector& direction, float maxFraction) {
  SThreadState& s = t_state;
  s.hitFlag = false;
  s.rayHit = {};
  if (root == nullptr) return false;
  SRay ray{origin, direction, inverseOf(direction), maxFraction, 0.0f};
  bool stop = false;
  const float entry = entryOf(root, ray, false);
  if (entry < kMiss && entry <= ray.best) rayWalk(root, query, ray, false, stop);
  s.room = nullptr;
  if (s.rayHit.leaf == nullptr) return false;
  // The hit record: the query's identity template, then point, normal and
  // triangle, with the room fields when a room was current.
  query.limit = ray.best;
  SCollisionResult* r = query.newHit();
  s.room = s.rayHit.room;
  const SBvtLeaf* leaf = s.rayHit.leaf;
  // Read from the leaf again, because the cached list it was found in may have been overwritten by
  // later builds.
  const uint32_t packed = leaf->triangles[s.rayHit.triangle];
  STriangle& t = r->triangle;
  t.vertex0 = leaf->vertices[bvtTriangleVertex(packed, 0)];
  t.vertex1 = leaf->vertices[bvtTriangleVertex(packed, 1)];
  t.vertex2 = leaf->vertices[bvtTriangleVertex(packed, 2)];
  CVector n = (t.vertex1 - t.vertex0).crossProduct(t.vertex2 - t.vertex0);
  n.normalize();
  t.setNormal(n);
  t.extraWord = (packed >> 15) & 63u;
  // Points into the record itself, so a copy of the record would still refer to the triangle in
  // the original.
  r->triangleSource = &r->triangle;
  r->point = origin + direction * ray.best;
  // Follows the winding and is not turned towards the origin: a two-sided ray from behind gets a
  // normal that points along with it.
  r->normal = n;
  r->depth = ray.best;
  completeHit(s, *r, leaf, s.rayHit.triangle);
  s.room = nullptr;
  s.hitFlag = true;
  return true;
}

// Returns the fraction at which the ray enters the box, 0 from inside, kMiss if it does not. For
// each axis on which the origin lies outside, the fraction to the nearer plane is a candidate; the
// largest is the last plane crossed and the only possible entry. Box x 2 to 3, origin x = 0,
// direction x = 4: the candidate is 2 x 0.25 = 0.5.
float CBoundingVolumeTree::rayBoxEntry(const CBoundingBox& box, const CVector& origin, const CVector& inverse,
                  const CVector& direction) {
  const float o[3] = {origin.x, origin.y, origin.z};
  const float inv[3] = {inverse.x, inverse.y, inverse.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  float candidate[3] = {-1.0f, -1.0f, -1.0f};
  bool inside = true;
  for (int32_t a = 0; a < 3; ++a) {
    if (o[a] < lo[a]) {
      candidate[a] = (lo[a] - o[a]) * inv[a];
      inside = false;
    } else if (o[a] > hi[a]) {
      candidate[a] = (hi[a] - o[a]) * inv[a];
      inside = false;
    }
  }
  if (inside) return 0.0f;
  int32_t axis = 0;
  if (candidate[1] > candidate[axis]) axis = 1;
  if (candidate[2] > candidate[axis]) axis = 2;
  const float t = candidate[axis];
  // Still negative when the ray moves away from the planes it would have to cross.
  if (t < 0.0f) return kMiss;
  // At the entry point the other two axes have to be within the box, or the ray passes beside it.
  for (int32_t a = 0; a < 3; ++a) {
    if (a == axis) continue;
    const float p = o[a] + d[a] * t;
    if (p < lo[a] || p > hi[a]) return kMiss;
  }
  return t;
}

// Solves for the barycentric u and v and the fraction t together, without needing the plane.
// Triangle (0,0,0), (1,0,0), (0,1,0), origin (0.25, 0.25, 2), direction (0, 0, -4): det is 4, u
// and v are 0.25 each, and t = 2 / 4 = 0.5.
float CBoundingVolumeTree::rayTriangle(const STriangle& tri, const CVector& origin, const CVector& direction, bool oneSided) {
  const CVector e1 = tri.vertex1 - tri.vertex0;
  const CVector e2 = tri.vertex2 - tri.vertex0;
  const CVector p = direction.crossProduct(e2);
  const float det = e1.dot(p);
  const CVector s = origin - tri.vertex0;
  const CVector q = s.crossProduct(e1);
  if (oneSided) {
    // det is positive only when the ray runs against the winding normal, so this drops back faces
    // as well as nearly parallel rays. Below, u and v stay multiplied by det and are compared with
    // det instead of 1, leaving the division to rays that hit.
    if (det < 1e-6f) return kMiss;
    const float u = s.dot(p);
    if (u < 0.0f || u > det) return kMiss;
    const float v = direction.dot(q);
    if (v < 0.0f || u + v > det) return kMiss;
    const float t = e2.dot(q) / det;
    return t >= 0.0f ? t : kMiss;
  }
  if (det > -1e-6f && det < 1e-6f) return kMiss;
  const float inv = 1.0f / det;
  const float u = s.dot(p) * inv;
  if (u < 0.0f || u > 1.0f) return kMiss;
  const float v = direction.dot(q) * inv;
  if (v < 0.0f || u + v > 1.0f) return kMiss;
  const float t = e2.dot(q) * inv;
  return t >= 0.0f ? t : kMiss;
}


bool CBvtCollisionTree::walkSegment(CCollision& query, const CVector& start, const CVector& delta,
                                    float limit) {
  return CBoundingVolumeTree::rayCast(root_, query, start, delta, limit);
}

bool CBvtCollisionTree::walkSphere(CCollision& query, const CVector& centre, float radius) {
  return CBoundingVolumeTree::querySphere(root_, query, centre, radius);
}

// The start is the centre of the query's own sphere, while the radius comes from the argument; the
// limit is the one already in query.
bool CBvtCollisionTree::walkSweptSphere(CCollision& query, float radius, const CVector& motion) {
  return CBoundingVolumeTree::querySegment(root_, query, query.shape.sphere.centre, radius, motion);
}

bool CBvtCollisionTree::walkQueryShape(CCollision& query) { return CBoundingVolumeTree::queryShape(root_, query); }

bool CBvtCollisionTree::walkLeavesInBox(CCollision& query, const CBoundingBox& box) {
  return CBoundingVolumeTree::queryAabb(root_, query, box);
}
