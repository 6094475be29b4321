// Hit accumulation and contact reduction.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "collision/collision_query.h"
#include "collision/collision_test_util.h"
#include "collision/contact_result.h"

using namespace collision_test;

namespace {

// The largest finite float, handed over as the upper limit so that no finite value lies above it.
constexpr float kFar = 3.4028235e38f;

// Passes the result through unchanged. True does not mean the count grew: a merged hit and one
// dropped by the reduction return true as well.
bool add(CCollision& q, const CVector& p, const CVector& n, float depth) {
  return addContactResultV(q, p, n, depth, nullptr, 0.0f, kFar, 0);
}

}  // namespace

TEST(ContactResult, MergesDuplicatesAndRejectsBadInput) {
  CCollisionInfo q;
  SCollisionResult array[12];
  q.setResultBuffer(array, 0, 12);
  const CVector up(0, 1, 0);
  EXPECT_TRUE(add(q, CVector(0, 0, 0), up, 0.1f));
  // 0.005 from the first point with the same normal, so the two merge: the count stays 1 and the
  // greater depth, 0.3, is the one kept.
  EXPECT_TRUE(add(q, CVector(0.005f, 0, 0), up, 0.3f));
  EXPECT_EQ(q.resultCount, 1);
  EXPECT_EQ(array[0].depth, 0.3f);
  // Two kinds of bad input, a normal of length 1.01 and a point 100000 out, are refused without
  // touching the count.
  EXPECT_FALSE(add(q, CVector(5, 0, 0), CVector(0, 1.01f, 0), 0.1f));
  EXPECT_FALSE(add(q, CVector(100000, 0, 0), up, 0.1f));
  EXPECT_EQ(q.resultCount, 1);
}

TEST(ContactResult, SingleRecordKeepsTheDeeper) {
  // No result buffer is set here, so there is a single record to compete for. The deeper hit wins
  // even though its point and normal differ: 0.3 replaces 0.2, then 0.1 is turned away.
  CCollisionInfo q;
  EXPECT_TRUE(add(q, CVector(0, 0, 0), CVector(0, 1, 0), 0.2f));
  EXPECT_TRUE(add(q, CVector(1, 0, 0), CVector(1, 0, 0), 0.3f));
  EXPECT_EQ(q.results[0].depth, 0.3f);
  EXPECT_FALSE(add(q, CVector(2, 0, 0), CVector(0, 0, 1), 0.1f));
  EXPECT_EQ(q.resultCount, 1);
}

TEST(ContactResult, SquareCornersStayCentreIsDropped) {
  CCollisionInfo q;
  SCollisionResult array[12];
  q.setResultBuffer(array, 0, 12);
  const CVector up(0, 1, 0);
  const CVector corners[4] = {CVector(-1, 0, -1), CVector(1, 0, -1), CVector(1, 0, 1), CVector(-1, 0, 1)};
  for (const CVector& c : corners) EXPECT_TRUE(add(q, c, up, 0.1f));
  EXPECT_EQ(q.resultCount, 4);
  // The depths are equal, so the spread of the points decides: the centre adds nothing to the
  // square and is the one of the five to go.
  EXPECT_TRUE(add(q, CVector(0, 0, 0), up, 0.1f));
  ASSERT_EQ(q.resultCount, 4);
  // A tolerance of zero and matching indices: the corners must survive unmoved and in the order
  // they were added.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(array[i].point, corners[i], 0.0f));
}

TEST(ContactResult, SeededPropertyCheck) {
  std::mt19937 rng(108);
  std::uniform_int_distribution<int> cap(1, 12);
  for (int round = 0; round < 400; ++round) {
    const int capacity = cap(rng);
    // Guard records around the array catch any write outside it.
    SCollisionResult guarded[14];
    std::memset(static_cast<void*>(guarded), 0xAB, sizeof(guarded));
    SCollisionResult before0 = guarded[0], before13 = guarded[13];
    CCollisionInfo q;
    // The query gets slots 1 to capacity, so slot 0 and the slots from capacity + 1 to 13 must
    // keep their fill.
    q.setResultBuffer(guarded + 1, 0, capacity);
    const CVector n = randomUnit(rng);
    const bool flatPatch = round % 2 == 0;
    float deepest = 0.0f;
    CVector deepestPoint;
    for (int k = 0; k < 30; ++k) {
      CVector p = randomVector(rng, 2);
      p = p - n * n.dot(p);  // on one plane through the origin
      const CVector normal = flatPatch ? n : randomUnit(rng);
      std::uniform_real_distribution<float> d(0.0f, 0.2f);
      float depth = d(rng);
      // The other depths stay below 0.2, so the hit at 0.5 cannot tie with another.
      if (k == 17) depth = 0.5f;  // one clearly deepest hit in the patch
      if (k == 17) deepest = depth, deepestPoint = p;
      add(q, p, normal, depth);
      ASSERT_LE(q.resultCount, capacity);
    }
    EXPECT_EQ(std::memcmp(&guarded[0], &before0, sizeof(SCollisionResult)), 0);
    EXPECT_EQ(std::memcmp(&guarded[13], &before13, sizeof(SCollisionResult)), 0);
    for (int i = capacity + 1; i < 13; ++i) EXPECT_EQ(guarded[i].valid, 0xAB);
    // Survival of the deepest hit is asked for just where all normals agree and there is room for
    // three or more.
    if (flatPatch && capacity >= 3) {
      bool kept = false;
      for (int i = 0; i < q.resultCount; ++i)
        if (q.results[i].depth == deepest && near(q.results[i].point, deepestPoint, 0.0f)) kept = true;
      EXPECT_TRUE(kept) << "round " << round << " capacity " << capacity;
    }
    q.reset();
  }
}
