#pragma once

// CBoundingVolumeTree: the collision geometry of the level's rooms and of
// model collision meshes, a binary tree of axis-aligned boxes whose leaves
// hold small batches of packed triangles. A loaded tree lives in one block.
// After a portal set loads, buildSetBVT hangs every room tree under one
// global set tree, splitting the rooms by their box centres.
//
// The stored block (version 3) was laid out for 4-byte pointers: its memory
// size is 40 x nodes + 12 x leaves + 12 x vertices + 4 x triangles. The
// loader checks every count and index against that size and the leaf limits
// while it reads, and lays the tree out for this machine's records.
//
// Threads: loading and set-tree building run on the main thread while a
// level loads; the trees are read-only while queries run.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

class CCollision;
class CInStream;
class String;
struct STriangle;
struct SBvtRayHit;
struct SBvtCacheStats;

/// Leaf limits: triangles are cached 16 at a time, indices are 5 bits.
constexpr int32_t kBvtMaxLeafTriangles = 16;
constexpr int32_t kBvtMaxLeafVertices = 32;
/// Deepest tree a block may describe.
constexpr int32_t kBvtMaxDepth = 64;
/// The block format's version.
constexpr uint32_t kBvtVersion = 3;
/// Owner word of the set tree's inner nodes.
constexpr intptr_t kBvtSetNodeOwner = 1;

/// Packed triangle: bits 0-4, 5-9, 10-14 vertex indices; 15-17 edge flags;
/// 18-20 vertex flags; 21-31 part index into the owning room's part table.
inline int32_t bvtTriangleVertex(uint32_t t, int32_t corner) { return static_cast<int32_t>((t >> (5 * corner)) & 31u); }
inline uint32_t bvtTrianglePart(uint32_t t) { return t >> 21; }

struct SBvtLeaf {
  int16_t vertexCount;
  int16_t triangleCount;
  const CVector* vertices;
  const uint32_t* triangles;
};

struct SBvtNode {
  SBvtNode* child0;
  /// Child 1 of an inner node; in a leaf (child0 null, owner not 1) the
  /// leaf record.
  void* child1;
  /// 1: inner node of the set tree; in a room tree the room record once the
  /// set tree is built; a loaded root carries the loader's tag.
  intptr_t owner;
  CBoundingBox box;
  SBvtNode* parent;

  bool isLeaf() const { return child0 == nullptr && owner != kBvtSetNodeOwner; }
  SBvtNode* getChild1() const { return static_cast<SBvtNode*>(child1); }
  const SBvtLeaf* getLeaf() const { return static_cast<const SBvtLeaf*>(child1); }
};

class CBoundingVolumeTree {
 public:
  SBvtNode* root = nullptr;
  void* block = nullptr;  ///< the single allocation of a loaded tree

  CBoundingVolumeTree() = default;
  CBoundingVolumeTree(const CBoundingVolumeTree&) = delete;
  CBoundingVolumeTree& operator=(const CBoundingVolumeTree&) = delete;
  ~CBoundingVolumeTree() { freeBlock(); }

  /// Reads a version-3 block. Fatal "CBoundingVolumeTree::loadBinary -
  /// Version mismatch" for another version, "... - Memory mismatch" (naming
  /// the fault) when the records disagree with the stored size, break a limit
  /// or the stream ends early. A stored size of 0 leaves the tree unchanged.
  /// The root's owner becomes ownerTag.
  void loadBinary(CInStream* stream, intptr_t ownerTag);
  /// As loadBinary, for a block inside a larger file that reports its own
  /// faults: a damaged block returns false with the fault ("Version
  /// mismatch", "Memory mismatch (...)") and leaves the tree unchanged; the
  /// stream is then somewhere inside the block. Out of memory stays fatal.
  bool readBinary(CInStream* stream, intptr_t ownerTag, String& fault);
  /// 8 plus the stored memory size of the loaded tree (0 when none is loaded).
  uint32_t getMemorySize() const { return root != nullptr ? 8u + storedSize_ : 0u; }
  void freeBlock();

  int32_t countNodes() const { return nodeCount_; }
  int32_t countLeaves() const { return leafCount_; }

  /// Rebuilds the global set tree over the rooms whose trees have a root, in
  /// index order. Fatal "CBoundingVolumeTree::buildSetBVT - Bad room count"
  /// when not every listed room tree was attached, and "... - Part index %d
  /// past the %d parts of room %d" when a room tree names a part its room
  /// does not have (checked as the tree is attached).
  static void buildSetBVT(const struct SBvtRoom* rooms, int32_t count);
  /// Frees the set tree's own inner nodes (owner 1) and clears its root; the
  /// room trees stay as they are.
  static void destroySetTree();
  /// The global set tree's root (null until built).
  static SBvtNode* getSetTreeRoot();

  // Query state and walks (world/bvt_query.h tells how hits are completed).
  /// Triangles whose part flags share a bit with the mask are ignored (this thread).
  static void setPartMask(uint32_t mask);
  /// The room whose part table applies to direct leaf calls (collideLeaf,
  /// getLeafTriangles) on this thread; every walk sets its own and clears it
  /// when it ends, so no room is kept between queries.
  static void setCurrentRoom(const struct SBvtRoomRecord* room);
  static uint32_t getPartMask();
  /// Only triangles of intact breakers count (this thread).
  static void setBreakerMode(bool on);
  /// One-sided rays: only triangles facing the ray are hit (this thread).
  static void setOneSidedRays(bool on);
  static void clearBreakerHits();
  static int32_t getBreakerHitCount();
  static int32_t getBreakerHit(int32_t index);
  /// Makes every thread's cached triangle lists stale.
  static void invalidateTriangleCaches();
  static bool getHitFlag();
  static const SBvtRayHit& getRayHit();
  static SBvtCacheStats getCacheStats();
  static void resetCacheStats();

  /// The thread's filtered, expanded triangles of a leaf (cached); count out.
  static const STriangle* getLeafTriangles(const SBvtLeaf* leaf, const CCollision& query, int32_t* count,
                                    const int32_t** leafIndices);

  /// Collides the query with the leaf's triangles (the room current now
  /// applies) and completes the new results; sets the hit flag on a hit.
  static bool collideLeaf(const SBvtLeaf* leaf, CCollision& query);
  /// Prepares queryBoxes on this thread: the query tree's placement (its
  /// columns are the query's axes in world space), the output list of part
  /// indices and its capacity; clears the count and the reported parts.
  static void setBoxQuery(const CVector& position, const class CMatrix& orientation, int32_t* output,
                          int32_t capacity);
  static int32_t getBoxQueryCount();
  /// Of this thread's last queryBoxes: box tests made, pairs separated by an
  /// edge axis (tested on the first box test only), leaf pairs reached.
  static void getBoxQueryStats(int32_t* boxTests, int32_t* edgeSeparations, int32_t* leafPairs);
  /// The query tree (placed by setBoxQuery) against the tree under root:
  /// each part of the query tree whose leaf box touches a triangle is listed
  /// once. Fatal "Too many boxes" past the capacity. True on any new part.
  static bool queryBoxes(const SBvtNode* root, CCollision& query, const SBvtNode* queryRoot);
  /// Akenine-Moller triangle against the box (centre, half extents).
  static bool triangleBoxOverlap(const CVector& p0, const CVector& p1, const CVector& p2,
                                 const CVector& centre, const CVector& half);
  /// For each leaf node (from collectLeavesCached): its room current, the
  /// query's solid triangle-list test over its triangles; the hit flag.
  static bool collideLeafList(CCollision& query, const SBvtNode* const* leaves, int32_t count);

  /// Walks; each clears and returns the thread's hit flag (the ray cast
  /// returns whether it found a hit). Called on a tree's root node.
  static bool queryAabb(const SBvtNode* root, CCollision& query, const CBoundingBox& box);
  static bool querySphere(const SBvtNode* root, CCollision& query, const CVector& centre, float radius);
  static bool querySegment(const SBvtNode* root, CCollision& query, const CVector& start, float radius,
                    const CVector& displacement);
  static bool queryShape(const SBvtNode* root, CCollision& query);
  /// Nearest triangle along origin + t direction for 0 <= t < maxFraction (a
  /// hit exactly at the maximum does not count); on a hit the query's limit
  /// becomes t and one new hit record is filled.
  static bool rayCast(const SBvtNode* root, CCollision& query, const CVector& origin,
               const CVector& direction, float maxFraction);

  /// Ray-box entry fraction, 1e30 for a miss (0 from inside).
  static float rayBoxEntry(const CBoundingBox& box, const CVector& origin, const CVector& inverse,
                    const CVector& direction);
  /// Moller-Trumbore: the fraction t of the hit, 1e30 for a miss.
  static float rayTriangle(const STriangle& t, const CVector& origin, const CVector& direction, bool oneSided);

 private:
  static void buildFromRoomListRecursive(SBvtNode* node, const struct SBvtRoom* const* rooms,
                                         int32_t count, int32_t depth);

  uint32_t storedSize_ = 0;
  int32_t nodeCount_ = 0;
  int32_t leafCount_ = 0;
};

/// One room as the set tree sees it: its tree (may be empty), its box, the
/// record its tree's nodes carry as owner (never 1) and the size of its part
/// table, which every triangle's part index must stay below (-1: a room
/// without a part table, not checked).
struct SBvtRoom {
  CBoundingVolumeTree* tree;
  CBoundingBox box;
  intptr_t record;
  int32_t partCount = -1;
};
