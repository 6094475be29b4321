// Copies, instances and merges: a query moved into a random frame, tested
// there against the frame's copy of the geometry and merged back, gives the
// hits of the same test run in world space.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "collision/collision_query.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

namespace {

SCollisionFrame randomFrame(std::mt19937& rng) {
  SCollisionFrame f;
  f.position = randomVector(rng, 10);
  f.rotation = randomRotation(rng);
  return f;
}

// Converts the vertices alone and lets makeTriangle build the rest, so the local triangle does not
// inherit world-space data.
STriangle toLocal(const SCollisionFrame& f, const STriangle& t) {
  return makeTriangle(f.pointToLocal(t.vertex0), f.pointToLocal(t.vertex1), f.pointToLocal(t.vertex2));
}

// Records are compared by index, so both runs must visit their triangles in the same order. The
// count check is an ASSERT, which leaves the helper on a mismatch and keeps the loop from reading
// past the shorter list.
void expectSameHits(const CCollision& world, const CCollision& merged, bool compareTriangles) {
  ASSERT_EQ(world.resultCount, merged.resultCount);
  EXPECT_NEAR(world.limit, merged.limit, 1e-3f);
  for (int i = 0; i < world.resultCount; ++i) {
    EXPECT_TRUE(near(world.results[i].point, merged.results[i].point, 2e-3f));
    EXPECT_TRUE(near(world.results[i].normal, merged.results[i].normal, 2e-3f));
    if (compareTriangles && world.results[i].triangleSource != nullptr) {
      EXPECT_TRUE(near(world.results[i].triangle.vertex1, merged.results[i].triangle.vertex1, 2e-3f));
      EXPECT_TRUE(near(world.results[i].triangle.normal(), merged.results[i].triangle.normal(), 2e-3f));
    }
  }
}

// Runs the query against the triangles in world space, and again through an
// instance in the frame merged back into a fresh copy of the query.
template <typename TSetup>
int compareInFrame(std::mt19937& rng, TSetup setup, int capacity) {
  const SCollisionFrame frame = randomFrame(rng);
  std::vector<STriangle> world, local;
  for (int k = 0; k < 6; ++k) {
    STriangle t = randomTriangle(rng, 1.5f);
    // Triangles are scattered around the frame's origin, and setup receives that same origin, so
    // query and geometry land close together however far out the frame lies.
    const CVector at = frame.position + randomVector(rng, 1.0f);
    t = makeTriangle(t.vertex0 + at, t.vertex1 + at, t.vertex2 + at);
    world.push_back(t);
    local.push_back(toLocal(frame, t));
  }
  // Both queries write into these vectors, which therefore have to outlive them. Equal capacities
  // matter too: a shorter list on one side would cut off its hits earlier and fail the count
  // check.
  std::vector<SCollisionResult> worldArray(capacity), mergedArray(capacity);
  CCollisionInfo a, b;
  a.setResultBuffer(worldArray.data(), 0, capacity);
  b.setResultBuffer(mergedArray.data(), 0, capacity);
  setup(a, frame.position);
  setup(b, frame.position);
  const bool worldHit = a.collideTriangleList(world.data(), static_cast<int32_t>(world.size()));
  CCollisionInfo instance;
  b.instance(frame.position, frame.rotation, instance);
  const bool localHit = instance.collideTriangleList(local.data(), static_cast<int32_t>(local.size()));
  EXPECT_EQ(worldHit, localHit);
  // The merge goes into b, which has run no test of its own, so its records come from the instance
  // alone.
  if (localHit) b.mergeInstancedResults(frame.position, frame.rotation, instance);
  expectSameHits(a, b, true);
  instance.reset();
  const int hits = worldHit ? 1 : 0;
  a.reset();
  b.reset();
  return hits;
}

}  // namespace

TEST(QueryCopy, InstanceWorkedExample) {
  CCollisionInfo q;
  q.setSegment(CVector(10, 0, 5), CVector(10, 0, -5));
  CMatrix r;  // local x -> world -z, local z -> world x
  // Column k holds the world image of local axis k. Column 0 is (0, 0, -1), so the world offset
  // (0, 0, 5) of the segment's start becomes local x = -5.
  r.m[0][0] = 0, r.m[0][1] = 0, r.m[0][2] = 1;
  r.m[1][0] = 0, r.m[1][1] = 1, r.m[1][2] = 0;
  r.m[2][0] = -1, r.m[2][1] = 0, r.m[2][2] = 0;
  CCollisionInfo local;
  q.instance(CVector(10, 0, 0), r, local);
  EXPECT_TRUE(near(local.shape.segment.start, CVector(-5, 0, 0)));
  EXPECT_TRUE(near(local.shape.segment.end, CVector(5, 0, 0)));
  // A hand-made hit leaves local.limit untouched, so the merge sees a tie and appends. Local (3,
  // 0, 0) turns into (0, 0, -3), and adding the frame position gives (10, 0, -3); the normal is
  // turned without the shift.
  SCollisionResult* hit = local.nextResult();
  hit->point.set(3, 0, 0);
  hit->normal.set(1, 0, 0);
  q.mergeInstancedResults(CVector(10, 0, 0), r, local);
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(q.results[0].point, CVector(10, 0, -3)));
  EXPECT_TRUE(near(q.results[0].normal, CVector(0, 0, -1)));
}

TEST(QueryCopy, MergeByLimit) {
  CCollisionInfo world, local;
  SCollisionResult array[4];
  world.setResultBuffer(array, 0, 4);
  world.setSegment(CVector(0, 0, 0), CVector(0, 0, 1));
  // The depth values 1, 2 and 3 serve as tags that tell which record survived a merge.
  world.nextResult()->depth = 1;
  CMatrix identity;
  identity.identity();
  world.instance(CVector(0, 0, 0), identity, local);
  local.nextResult()->depth = 2;
  world.mergeInstancedResults(CVector(0, 0, 0), identity, local);  // equal limits append
  EXPECT_EQ(world.resultCount, 2);
  // Moves the local limit past the world's, so the merge returns before touching the world list.
  local.calcBounds(1.5f);
  local.nextResult();
  world.mergeInstancedResults(CVector(0, 0, 0), identity, local);  // farther: ignored
  EXPECT_EQ(world.resultCount, 2);
  // calcBounds also empties the local list, so a single record tagged 3 crosses over. The world
  // list is emptied in turn, which is why that record lands in array[0].
  local.calcBounds(0.5f);
  local.nextResult()->depth = 3;
  world.mergeInstancedResults(CVector(0, 0, 0), identity, local);  // nearer: replaces
  EXPECT_EQ(world.resultCount, 1);
  EXPECT_EQ(array[0].depth, 3.0f);
  EXPECT_FLOAT_EQ(world.limit, 0.5f);
  local.reset();
  world.reset();
}

TEST(QueryCopy, CopyAllocatesALargerArray) {
  CCollisionInfo source;
  SCollisionResult array[12];
  // Twelve records exceed what a fresh query holds, which forces the allocating branch of
  // operator=. The pointer check below proves that the copy does not share the source's array.
  source.setResultBuffer(array, 0, 12);
  source.setSegment(CVector(0, 0, 0), CVector(1, 0, 0));
  for (int i = 0; i < 12; ++i) source.nextResult()->depth = static_cast<float>(i);
  CCollisionInfo copy;
  copy = source;
  EXPECT_TRUE(copy.ownsResults);
  EXPECT_EQ(copy.resultCapacity, 12);
  EXPECT_NE(copy.results, array);
  ASSERT_EQ(copy.resultCount, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(copy.results[i].depth, static_cast<float>(i));
  source.reset();
}

TEST(QueryCopy, InstanceThenMergeMatchesWorldSpace) {
  // A fixed seed repeats the same cases on each run, which the hit thresholds at the end depend
  // on.
  std::mt19937 rng(107);
  int segmentHits = 0, parabolaHits = 0, meshHits = 0, movingHits = 0;
  for (int i = 0; i < 300; ++i) {
    const CVector a = randomVector(rng, 3), b = randomVector(rng, 3);
    // One record is enough for segments and parabolas, whose triangle tests empty the list before
    // recording. The moving mesh gets 8 because it can keep several contact points at one
    // parameter.
    segmentHits += compareInFrame(
        rng, [&](CCollisionInfo& q, const CVector& at) { q.setSegment(at + a, at + b); }, 1);
    const CVector v = randomVector(rng, 5), g = randomVector(rng, 8);
    parabolaHits += compareInFrame(
        rng, [&](CCollisionInfo& q, const CVector& at) { q.setParabola(at + a, v, g, 1.0f); }, 1);
    const CMatrix rot = randomRotation(rng);
    const CBoundingBox box(CVector(-0.6f, -0.4f, -0.5f), CVector(0.6f, 0.4f, 0.5f));
    // The offset is scaled down because a static box has no motion to carry it into the triangles;
    // it must overlap them where it stands.
    meshHits += compareInFrame(
        rng, [&](CCollisionInfo& q, const CVector& at) { q.setBoxMesh(box, at + a * 0.3f, rot); }, 4);
    const CVector m = randomVector(rng, 3);
    movingHits += compareInFrame(
        rng, [&](CCollisionInfo& q, const CVector& at) { q.setSweptBoxMesh(box, at + a, rot, m); }, 8);
  }
  // Two runs that both miss also agree, so these floors keep the comparison from passing without
  // having compared enough real hits.
  EXPECT_GT(segmentHits, 20);
  EXPECT_GT(parabolaHits, 3);
  EXPECT_GT(meshHits, 20);
  EXPECT_GT(movingHits, 20);
}
