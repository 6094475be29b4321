/*
 * Checks the tree queries against answers worked out without the tree. Random triangle soups are
 * written to a block, loaded back as a tree and queried, and the same query is run over the
 * triangles one by one. The sphere, box and swept-sphere tests are swapped for simple centroid
 * predicates during a test, so a difference points at the walk rather than the contact geometry.
 * Small hand-made scenes cover ray limits, the room and breaker filter and cache rebuilds. Query
 * settings belong to the calling thread, so the fixture resets them before each test.
 */
#include "world/bvt_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/math_test_util.h"
#include "bvt_writer/bvt_writer.h"
#include "world/bvt_leaf_cache.h"
#include "world/world_test_util.h"

namespace {

// Each triangle gets a centre in a cube of half-width spread and corners up to 3 away from it on
// each axis. Parts are dealt out in turn, so 65 triangles over 65 parts give each part exactly
// one; with parts 0 the modulus is skipped and part 0 used.
std::vector<SBvtSoupTriangle> soupOf(std::mt19937& rng, int32_t count, float spread, uint32_t parts) {
  std::vector<SBvtSoupTriangle> soup;
  for (int32_t i = 0; i < count; ++i) {
    SBvtSoupTriangle t;
    const CVector c(randomFloat(rng, -spread, spread), randomFloat(rng, -spread, spread),
                    randomFloat(rng, -spread, spread));
    for (CVector& v : t.v) v = c + CVector(randomFloat(rng, -3, 3), randomFloat(rng, -3, 3), randomFloat(rng, -3, 3));
    t.flags = 0;
    t.part = parts > 0 ? static_cast<uint32_t>(i) % parts : 0;
    soup.push_back(t);
  }
  return soup;
}

// Goes through the writer and the loader, so the tests run on the packed form. With a leafLimit of
// 1 the tests expect one leaf per triangle.
std::unique_ptr<CBoundingVolumeTree> treeOf(const std::vector<SBvtSoupTriangle>& soup, intptr_t owner,
                                            int32_t leafLimit = 16) {
  SBvtWriteOptions options;
  options.leafTriangleLimit = leafLimit;
  const std::vector<uint8_t> bytes = writeBvtBlock(soup, options);
  auto tree = std::make_unique<CBoundingVolumeTree>();
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  tree->loadBinary(&in, owner);
  return tree;
}

// Stamps the same owner on this node and everything below it; a null child0 marks a leaf. Only the
// address is kept, so a room record must outlive the queries on its tree.
void setOwner(SBvtNode* node, intptr_t owner) {
  node->owner = owner;
  if (node->child0 != nullptr) {
    setOwner(node->child0, owner);
    setOwner(node->getChild1(), owner);
  }
}

STriangle expand(const SBvtSoupTriangle& s) {
  STriangle t;
  t.vertex0 = s.v[0];
  t.vertex1 = s.v[1];
  t.vertex2 = s.v[2];
  CVector n = (s.v[1] - s.v[0]).crossProduct(s.v[2] - s.v[0]);
  n.normalize();
  t.setNormal(n);
  t.extraWord = 0;
  return t;
}

// Stand-in solid tests: deterministic predicates that record one hit each,
// so a walk through the tree and a pass over every triangle can be compared.
bool sphereTest(CCollision& q, const STriangle& t) {
  // The centroid lies inside the triangle and so inside its leaf's box; a walk that culls by box
  // must still reach any triangle this test would accept.
  const CVector c = (t.vertex0 + t.vertex1 + t.vertex2) * (1.0f / 3.0f);
  if ((c - q.shape.sphere.centre).length() > q.shape.sphere.radius) return false;
  q.newHit()->point = c;
  return true;
}

bool boxTest(CCollision& q, const STriangle& t) {
  const CVector c = (t.vertex0 + t.vertex1 + t.vertex2) * (1.0f / 3.0f);
  if (q.bounds.outcode(c) != 0) return false;
  q.newHit()->point = c;
  return true;
}

// Nearest centroid within the radius of the swept centre's path: the
// fraction along the motion, kept when below the limit.
bool sweptTest(CCollision& q, const STriangle& t) {
  const CVector c = (t.vertex0 + t.vertex1 + t.vertex2) * (1.0f / 3.0f);
  const CVector d = q.motion;
  const float len2 = d.lengthSquared();
  // Projects the centroid on the motion. With the centre at the origin, motion (10, 0, 0), radius
  // 2 and a centroid at (4, 1, 0), s is 40 / 100 = 0.4 and the distance is 1, so it is a hit while
  // the limit is above 0.4. No motion gives s = 0.
  float s = len2 > 0 ? (c - q.shape.sphere.centre).dot(d) / len2 : 0.0f;
  if (s < 0.0f || s > 1.0f) return false;
  if ((q.shape.sphere.centre + d * s - c).length() > q.shape.sphere.radius) return false;
  if (s >= q.limit) return false;
  // Each hit lowers the limit, so the final limit is the smallest fraction whatever the visiting
  // order, while the number of hits depends on that order.
  q.limit = s;
  q.newHit()->point = c;
  return true;
}

class BvtQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = collisionTests();
    SCollisionTestTable table = saved_;
    table.sphereTriangle = sphereTest;
    table.boxTriangle = boxTest;
    table.sweptSphereTriangle = sweptTest;
    installCollisionTests(table);
    CBoundingVolumeTree::setPartMask(0);
    CBoundingVolumeTree::setBreakerMode(false);
    CBoundingVolumeTree::setOneSidedRays(false);
    CBoundingVolumeTree::clearBreakerHits();
  }
  void TearDown() override { installCollisionTests(saved_); }

  SCollisionTestTable saved_;
};

struct SQuery {
  CCollisionInfo q;
  SCollisionResult buffer[512];
  SQuery() { q.setResultBuffer(buffer, 0, 512); }
};

}  // namespace

TEST_F(BvtQueryTest, RayCastsMatchBruteForceOneAndTwoSided) {
  std::mt19937 rng(101);
  const std::vector<SBvtSoupTriangle> soup = soupOf(rng, 1500, 60, 0);
  auto tree = treeOf(soup, 0);
  std::vector<STriangle> all;
  for (const SBvtSoupTriangle& s : soup) all.push_back(expand(s));
  int32_t hits = 0;
  for (bool oneSided : {false, true}) {
    CBoundingVolumeTree::setOneSidedRays(oneSided);
    for (int32_t i = 0; i < 400; ++i) {
      const CVector origin(randomFloat(rng, -80, 80), randomFloat(rng, -80, 80), randomFloat(rng, -80, 80));
      // Half the rays aim past a random triangle's centroid, half anywhere.
      const STriangle& aim = all[rng() % all.size()];
      const CVector target = (aim.vertex0 + aim.vertex1 + aim.vertex2) * (1.0f / 3.0f);
      // Aiming 1.5 times the way to the centroid puts it at t = 1 / 1.5, about 0.67. The maximum
      // is drawn from 0.2 to 1, so a ray may end before its target or pass it.
      const CVector direction = i % 2 == 0 ? (target - origin) * 1.5f
                                           : randomUnitVector(rng) * randomFloat(rng, 10, 200);
      const float maximum = randomFloat(rng, 0.2f, 1.0f);
      // Starting at maximum makes the limit exclusive, as in the tree, and the 1e30 that
      // rayTriangle returns for a miss cannot beat it.
      float best = maximum;
      int32_t bestIndex = -1;
      for (size_t k = 0; k < all.size(); ++k) {
        const float t = CBoundingVolumeTree::rayTriangle(all[k], origin, direction, oneSided);
        if (t < best) {
          best = t;
          bestIndex = static_cast<int32_t>(k);
        }
      }
      SQuery query;
      const bool hit = CBoundingVolumeTree::rayCast(tree->root, query.q, origin, direction, maximum);
      ASSERT_EQ(hit, bestIndex >= 0) << i;
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(query.q.limit, best);
      const SCollisionResult& r = query.buffer[0];
      EXPECT_TRUE(vectorNear(r.point, origin + direction * best, 1e-3f));
      const SBvtRayHit& rayHit = CBoundingVolumeTree::getRayHit();
      // Goes from the thread's ray hit back to the source: the packed word yields a vertex index,
      // and that vertex must equal the first corner of the brute-force winner. This ties both the
      // leaf and the index in it to the right triangle.
      const uint32_t packed = rayHit.leaf->triangles[rayHit.triangle];
      EXPECT_EQ(rayHit.leaf->vertices[bvtTriangleVertex(packed, 0)], all[bestIndex].vertex0);
      EXPECT_EQ(r.triangleIndex, rayHit.triangle);
      EXPECT_EQ(r.triangle.vertex1, all[bestIndex].vertex1);
    }
  }
  EXPECT_GT(hits, 120);
}

TEST_F(BvtQueryTest, RayEdgeCases) {
  // One triangle facing -z at z = 5 (wound so its normal is -z).
  std::vector<SBvtSoupTriangle> soup(1);
  soup[0].v[0] = CVector(-1, -1, 5);
  soup[0].v[1] = CVector(0, 1, 5);
  soup[0].v[2] = CVector(1, -1, 5);
  soup[0].flags = 0;
  soup[0].part = 0;
  auto tree = treeOf(soup, 0);
  const CVector origin(0, 0, 0);
  const CVector direction(0, 0, 10);  // hits at t = 0.5
  struct Case {
    float maximum;
    bool hit;
  };
  // The limit is exclusive: the hit lies at exactly 0.5, so a maximum of 0.5 misses and 0.50001
  // hits.
  for (const Case& c : {Case{0.0f, false}, Case{0.5f, false}, Case{0.50001f, true}, Case{1.0f, true}}) {
    SQuery query;
    EXPECT_EQ(CBoundingVolumeTree::rayCast(tree->root, query.q, origin, direction, c.maximum), c.hit) << c.maximum;
  }
  // Parallel to the triangle's plane: |det| < 1e-6 misses in both modes.
  const STriangle flat = expand(soup[0]);
  EXPECT_EQ(CBoundingVolumeTree::rayTriangle(flat, CVector(-5, 0, 5), CVector(10, 0, 0), false), 1e30f);
  EXPECT_EQ(CBoundingVolumeTree::rayTriangle(flat, CVector(-5, 0, 5), CVector(10, 0, 0), true), 1e30f);
  // One-sided: only from the side the normal faces.
  EXPECT_EQ(CBoundingVolumeTree::rayTriangle(flat, origin, direction, true), 0.5f);
  // From z = 10 the ray runs along -z, the same way as the normal, so it meets the back: one-sided
  // misses with 1e30, two-sided gives 5 / 10 = 0.5.
  EXPECT_EQ(CBoundingVolumeTree::rayTriangle(flat, CVector(0, 0, 10), CVector(0, 0, -10), true), 1e30f);
  EXPECT_EQ(CBoundingVolumeTree::rayTriangle(flat, CVector(0, 0, 10), CVector(0, 0, -10), false), 0.5f);
}

TEST_F(BvtQueryTest, TheFarChildIsStillSearched) {
  // Leaf A: a slanted triangle whose box starts at z = 5 (entry 0.1) but which
  // the ray meets at z = 25 (0.5). Leaf B: a small triangle at z = 15 (0.3).
  std::vector<SBvtSoupTriangle> soup(2);
  soup[0].v[0] = CVector(-50, -50, 5);
  soup[0].v[1] = CVector(50, -50, 5);
  soup[0].v[2] = CVector(0, 50, 45);
  soup[1].v[0] = CVector(-1, -1, 15);
  soup[1].v[1] = CVector(1, -1, 15);
  soup[1].v[2] = CVector(0, 1, 15);
  for (SBvtSoupTriangle& t : soup) t.flags = t.part = 0;
  auto tree = treeOf(soup, 0, 1);
  ASSERT_EQ(tree->countLeaves(), 2);
  SQuery query;
  ASSERT_TRUE(CBoundingVolumeTree::rayCast(tree->root, query.q, CVector(0, 0, 0), CVector(0, 0, 50), 1.0f));
  // A hit in A lowers the limit only to 0.5, and B's box is entered at 0.3, so B must still be
  // opened. Ending the walk at the first leaf with a hit could report 0.5.
  EXPECT_FLOAT_EQ(query.q.limit, 0.3f);
  EXPECT_EQ(query.buffer[0].triangle.vertex0, CVector(-1, -1, 15));
}

TEST_F(BvtQueryTest, SphereBoxShapeAndSweptQueriesMatchBruteForce) {
  std::mt19937 rng(202);
  const std::vector<SBvtSoupTriangle> soup = soupOf(rng, 800, 40, 0);
  auto tree = treeOf(soup, 0);
  std::vector<STriangle> all;
  for (const SBvtSoupTriangle& s : soup) all.push_back(expand(s));
  CBvtCollisionTree walker(tree->root);
  int32_t nonEmpty = 0;
  for (int32_t i = 0; i < 120; ++i) {
    const CVector c(randomFloat(rng, -45, 45), randomFloat(rng, -45, 45), randomFloat(rng, -45, 45));
    const float radius = randomFloat(rng, 1, 12);
    for (int32_t kind = 0; kind < 4; ++kind) {
      SQuery walked;
      SQuery brute;
      for (SQuery* s : {&walked, &brute}) {
        if (kind == 0) s->q.setSphere(c, radius);
        if (kind == 1) {
          const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
          s->q.setBox(c, rotation, CVector(radius, radius, radius));
        }
        if (kind == 2) s->q.setSweptSphere(c, radius, CVector(30, -10, 5));
        if (kind == 3) s->q.setParabola(c, CVector(10, 20, 0), CVector(0, -32, 0), 1.5f);
        s->q.setResultBuffer(s->buffer, 0, 512);
      }
      const bool walkedHit = walked.q.collideTree(&walker);
      const bool bruteHit = brute.q.collideTriangleList(all.data(), static_cast<int32_t>(all.size()));
      ASSERT_EQ(walkedHit, bruteHit) << kind << " " << i;
      // The sphere and box tests accept a triangle regardless of the others, so the counts must
      // agree. Where hits lower the limit, the count depends on order: fractions 0.6 then 0.2 give
      // two hits, 0.2 then 0.6 only one. The smallest limit is the same both ways, so that is
      // compared.
      if (kind <= 1) {
        EXPECT_EQ(walked.q.resultCount, brute.q.resultCount) << kind;
      } else {
        EXPECT_EQ(walked.q.limit, brute.q.limit) << kind;
      }
      nonEmpty += walkedHit;
    }
  }
  EXPECT_GT(nonEmpty, 100);
}

TEST_F(BvtQueryTest, FirstHitStopsTheWalk) {
  std::mt19937 rng(303);
  auto tree = treeOf(soupOf(rng, 400, 10, 0), 0);
  SQuery query;
  query.q.setSphere(CVector(0, 0, 0), 30.0f);
  query.q.setResultBuffer(query.buffer, 0, 512);
  // Centroids lie at most 13 from the origin on each axis, so at most about 22.5 away, and the
  // sphere of radius 30 takes in all 400 triangles. A count of 1 therefore shows that the walk
  // stopped.
  query.q.firstHitOnly = true;
  EXPECT_TRUE(CBoundingVolumeTree::queryAabb(tree->root, query.q, query.q.bounds));
  EXPECT_EQ(query.q.resultCount, 1);
}

TEST_F(BvtQueryTest, FilterTruthTable) {
  // One leaf with one triangle of part 0. Rows: breaker mode, the part's
  // breaker state, acceptBreakers, mask sharing a bit with the part flags,
  // a room current; kept or ignored, by the rules.
  std::vector<SBvtSoupTriangle> soup(1);
  soup[0].v[0] = CVector(0, 0, 0);
  soup[0].v[1] = CVector(1, 0, 0);
  soup[0].v[2] = CVector(0, 1, 0);
  soup[0].flags = 0;
  soup[0].part = 0;
  enum Breaker { kNone, kIntact, kBroken };
  struct Row {
    bool breakerMode;
    Breaker breaker;
    bool accept;
    bool maskShares;
    bool room;
    bool kept;
  };
  const Row rows[] = {
      // Breaker mode: only intact breakers count (and only with a room).
      {true, kNone, false, false, true, false},   {true, kIntact, false, false, true, true},
      {true, kBroken, false, false, true, false}, {true, kIntact, true, true, true, true},
      {true, kIntact, false, false, false, false},
      // Otherwise, with a room: breakers pass only when accepted, mask ignored;
      // other parts are ignored when the mask shares a bit.
      {false, kNone, false, false, true, true},   {false, kNone, false, true, true, false},
      {false, kNone, true, true, true, false},    {false, kIntact, false, false, true, false},
      {false, kIntact, true, true, true, true},    {false, kBroken, true, false, true, true},
      // Without a room everything passes.
      {false, kIntact, false, true, false, true}, {false, kNone, false, true, false, true},
  };
  for (const Row& row : rows) {
    uint8_t intact[1] = {static_cast<uint8_t>(row.breaker == kBroken ? 0 : 1)};
    SBvtPart part{7, 0x10u, row.breaker == kNone ? -1 : 0};
    SBvtRoomRecord record{3, &part, 1, intact, 1};
    auto tree = treeOf(soup, 0);
    // Left alone, the nodes keep owner 0, which means no room. The record, part and byte are
    // declared before the tree, so they outlive it.
    if (row.room) setOwner(tree->root, reinterpret_cast<intptr_t>(&record));
    CBoundingVolumeTree::setBreakerMode(row.breakerMode);
    // The part's flags are 0x10: 0x30 shares that bit and 0x01 shares none.
    CBoundingVolumeTree::setPartMask(row.maskShares ? 0x30u : 0x01u);
    // Cached lists hold what passed the filter when they were built; dropping them makes each row
    // filter afresh.
    CBoundingVolumeTree::invalidateTriangleCaches();
    SQuery query;
    query.q.acceptBreakers = row.accept;
    // The ray runs from z = -1 to z = 1 and crosses the triangle's plane at t = 0.5, at (0.2,
    // 0.2), which is inside since 0.2 + 0.2 < 1. Only the filter can turn this into a miss.
    const bool hit = CBoundingVolumeTree::rayCast(tree->root, query.q, CVector(0.2f, 0.2f, -1), CVector(0, 0, 2), 1.0f);
    EXPECT_EQ(hit, row.kept) << row.breakerMode << row.breaker << row.accept << row.maskShares << row.room;
    if (hit && row.room) {
      const SCollisionResult& r = query.buffer[0];
      EXPECT_EQ(r.room, 3);
      EXPECT_EQ(r.levelIndex1, 0);
      EXPECT_EQ(r.material, 7);
      EXPECT_EQ(r.levelIndex2, 0x10);
      EXPECT_EQ(r.breaker, part.breaker);
    }
  }
}

TEST_F(BvtQueryTest, BrokenBreakerAndANewStampRebuildTheLists) {
  std::vector<SBvtSoupTriangle> soup(1);
  soup[0].v[0] = CVector(0, 0, 0);
  soup[0].v[1] = CVector(1, 0, 0);
  soup[0].v[2] = CVector(0, 1, 0);
  soup[0].flags = soup[0].part = 0;
  uint8_t intact[1] = {1};
  SBvtPart part{1, 0, 0};
  SBvtRoomRecord record{0, &part, 1, intact, 1};
  auto tree = treeOf(soup, 0);
  setOwner(tree->root, reinterpret_cast<intptr_t>(&record));
  CBoundingVolumeTree::setBreakerMode(true);
  CBoundingVolumeTree::invalidateTriangleCaches();
  CBoundingVolumeTree::resetCacheStats();
  auto cast = [&tree]() {
    SQuery query;
    return CBoundingVolumeTree::rayCast(tree->root, query.q, CVector(0.2f, 0.2f, -1), CVector(0, 0, 2), 1.0f);
  };
  EXPECT_TRUE(cast());
  EXPECT_TRUE(cast());
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().builds, 1u);
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().hits, 1u);
  // Clearing the byte does not reach lists already built. Whoever breaks a breaker must also
  // invalidate the caches, or queries go on hitting the old triangle.
  intact[0] = 0;
  EXPECT_TRUE(cast());  // the cached list still holds it
  CBoundingVolumeTree::invalidateTriangleCaches();
  EXPECT_FALSE(cast());
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().builds, 2u);
}

TEST_F(BvtQueryTest, TheSeventeenthLeafEvictsRoundRobin) {
  std::mt19937 rng(404);
  auto tree = treeOf(soupOf(rng, 17, 200, 0), 0, 1);
  ASSERT_EQ(tree->countLeaves(), 17);
  std::vector<const SBvtLeaf*> leaves;
  std::vector<const SBvtNode*> stack{tree->root};
  while (!stack.empty()) {
    const SBvtNode* n = stack.back();
    stack.pop_back();
    if (n->isLeaf()) {
      leaves.push_back(n->getLeaf());
    } else {
      // Child1 is pushed first so that child0 is popped first, which lists the leaves depth-first
      // from child0's side.
      stack.push_back(n->getChild1());
      stack.push_back(n->child0);
    }
  }
  CBoundingVolumeTree::invalidateTriangleCaches();
  CBoundingVolumeTree::resetCacheStats();
  SQuery query;
  int32_t count;
  for (const SBvtLeaf* leaf : leaves) CBoundingVolumeTree::getLeafTriangles(leaf, query.q, &count, nullptr);
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().builds, 17u);
  // The 17th took the slot of whichever entry the cursor named; the second
  // leaf is still cached, the first was evicted.
  CBoundingVolumeTree::getLeafTriangles(leaves[1], query.q, &count, nullptr);
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().hits, 1u);
  // The order of these two lookups matters: rebuilding the first leaf takes the next slot in turn,
  // which is the second leaf's, so asking for leaf 0 first would evict leaf 1 before it was
  // checked.
  CBoundingVolumeTree::getLeafTriangles(leaves[0], query.q, &count, nullptr);
  EXPECT_EQ(CBoundingVolumeTree::getCacheStats().builds, 18u);
  EXPECT_EQ(count, 1);
}

TEST_F(BvtQueryTest, SixtyFifthBreakerIsFatal) {
  std::mt19937 rng(505);
  std::vector<SBvtSoupTriangle> soup = soupOf(rng, 65, 5, 65);
  std::vector<SBvtPart> parts;
  // Triangle i is in part i and part i names breaker i, so a query that hits them all touches 65
  // breakers, one more than kBvtMaxBreakerHits.
  for (int32_t i = 0; i < 65; ++i) parts.push_back({0, 0, i});
  std::vector<uint8_t> intact(65, 1);
  SBvtRoomRecord record{0, parts.data(), 65, intact.data(), 65};
  auto tree = treeOf(soup, 0);
  setOwner(tree->root, reinterpret_cast<intptr_t>(&record));
  CBoundingVolumeTree::setBreakerMode(true);
  CBoundingVolumeTree::invalidateTriangleCaches();
  // The body runs in a child process, so the breakers and triangle lists it gathers do not show up
  // in this one.
  EXPECT_DEATH(
      {
        SQuery query;
        query.q.setSphere(CVector(0, 0, 0), 100.0f);
        query.q.setResultBuffer(query.buffer, 0, 512);
        CBoundingVolumeTree::queryAabb(tree->root, query.q, query.q.bounds);
      },
      "Too many breakers");
  // 64 distinct breakers are fine, and a breaker met twice is listed once.
  setOwner(tree->root, reinterpret_cast<intptr_t>(&record));
  // Parts 3 and 64 now share breaker 3, so 65 hits name 64 distinct breakers and just fit.
  parts[64].breaker = 3;
  CBoundingVolumeTree::invalidateTriangleCaches();
  SQuery query;
  query.q.setSphere(CVector(0, 0, 0), 100.0f);
  query.q.setResultBuffer(query.buffer, 0, 512);
  CBoundingVolumeTree::clearBreakerHits();
  EXPECT_TRUE(CBoundingVolumeTree::queryAabb(tree->root, query.q, query.q.bounds));
  EXPECT_EQ(CBoundingVolumeTree::getBreakerHitCount(), 64);
}

TEST_F(BvtQueryTest, FourThreadsQueryingOneTreeMatchTheSerialResults) {
  std::mt19937 rng(606);
  const std::vector<SBvtSoupTriangle> soup = soupOf(rng, 1200, 50, 0);
  auto tree = treeOf(soup, 0);
  struct SRayCase {
    CVector origin;
    CVector direction;
  };
  std::vector<SRayCase> rays(2000);
  for (SRayCase& r : rays) {
    r.origin = CVector(randomFloat(rng, -60, 60), randomFloat(rng, -60, 60), randomFloat(rng, -60, 60));
    r.direction = randomUnitVector(rng) * 150.0f;
  }
  auto castAll = [&tree, &rays](std::vector<float>& out) {
    for (const SRayCase& r : rays) {
      SQuery query;
      out.push_back(CBoundingVolumeTree::rayCast(tree->root, query.q, r.origin, r.direction, 1.0f) ? query.q.limit
                                                                                                   : -1.0f);
    }
  };
  std::vector<float> serial;
  castAll(serial);
  std::vector<std::vector<float>> parallel(4);
  std::vector<std::thread> threads;
  // Each thread fills its own vector, and the outer one already has its four entries, so nothing
  // moves while they run. t is captured by value because the loop changes it. SetUp's settings
  // were made on the main thread only; the workers use their own initial state.
  for (int32_t t = 0; t < 4; ++t) threads.emplace_back([&castAll, &parallel, t]() { castAll(parallel[t]); });
  for (std::thread& t : threads) t.join();
  for (const std::vector<float>& p : parallel) EXPECT_EQ(p, serial);
}

TEST_F(BvtQueryTest, CollectedLeavesCollideLikeTheBoxWalk) {
  std::mt19937 rng(707);
  auto tree = treeOf(soupOf(rng, 600, 30, 0), 0);
  for (int32_t i = 0; i < 50; ++i) {
    const CVector c(randomFloat(rng, -30, 30), randomFloat(rng, -30, 30), randomFloat(rng, -30, 30));
    const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    SQuery walked;
    SQuery listed;
    for (SQuery* s : {&walked, &listed}) {
      s->q.setBox(c, rotation, CVector(6, 6, 6));
      s->q.setResultBuffer(s->buffer, 0, 512);
    }
    const bool a = CBoundingVolumeTree::queryAabb(tree->root, walked.q, walked.q.bounds);
    const SBvtNode* leaves[kLeafCollectMax];
    // Gathers the leaves first and collides them afterwards, where queryAabb does both in one
    // walk. The box test has no limit to lower, so the counts must agree whatever order the leaves
    // come in.
    const int32_t n = collectLeavesCached(tree->root, listed.q.bounds, leaves, nullptr);
    const bool b = CBoundingVolumeTree::collideLeafList(listed.q, leaves, n);
    EXPECT_EQ(a, b);
    EXPECT_EQ(walked.q.resultCount, listed.q.resultCount);
  }
}
