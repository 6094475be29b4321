// The bookkeeping of moving-mesh queries on two-triangle fixtures: a box
// dropped flat onto two coplanar triangles loses the contacts on their
// shared edge, and a box dropped onto a ridge keeps the pairing whose
// triangles lie nearest along the motion.

#include <gtest/gtest.h>

#include <cmath>

#include "collision/collision_query.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

namespace {

struct SDrop {
  SCollisionResult array[12];
  CCollisionInfo q;
  bool hit = false;
};

void dropBox(SDrop& d, const STriangle* world, int count, const CVector& centre, float fall) {
  CMatrix identity;
  identity.identity();
  d.q.setResultBuffer(d.array, 0, 12);
  const CBoundingBox box(CVector(-0.5f, -0.25f, -0.5f), CVector(0.5f, 0.25f, 0.5f));
  d.q.setSweptBoxMesh(box, centre, identity, CVector(0, -fall, 0));
  d.hit = d.q.collideTriangleList(world, count);
}

}  // namespace

TEST(MovingMesh, SharedEdgeContactsAreInvalidated) {
  // A square floor at y = 0 split along its diagonal from (1, 0, -1) to (-1, 0, 1).
  const STriangle floor[2] = {makeTriangle(CVector(-1, 0, -1), CVector(-1, 0, 1), CVector(1, 0, -1)),
                              makeTriangle(CVector(1, 0, -1), CVector(-1, 0, 1), CVector(1, 0, 1))};
  SDrop d;
  dropBox(d, floor, 2, CVector(0.2f, 1.25f, 0.1f), 2.0f);  // bottom face at 1, falls 2
  ASSERT_TRUE(d.hit);
  EXPECT_NEAR(d.q.limit, 0.5f, 1e-4f);
  EXPECT_NEAR(d.q.hitParameter, 0.5f, 1e-4f);
  int valid = 0, onDiagonal = 0;
  for (int i = 0; i < d.q.resultCount; ++i) {
    const SCollisionResult& r = d.array[i];
    EXPECT_NEAR(r.point.y, 0.0f, 1e-4f);
    EXPECT_TRUE(near(r.normal, CVector(0, 1, 0), 1e-4f));
    EXPECT_GT(r.queryWord, 0u);
    const bool diagonal = std::fabs(r.point.x + r.point.z) < 1e-4f;
    const bool corner = std::fabs(std::fabs(r.point.x - 0.2f) - 0.5f) < 1e-4f &&
                        std::fabs(std::fabs(r.point.z - 0.1f) - 0.5f) < 1e-4f;
    if (corner) {
      EXPECT_EQ(r.valid, 1);
    }
    if (diagonal && !corner) {
      ++onDiagonal;
      EXPECT_EQ(r.valid, 0) << "point " << r.point.x << " " << r.point.z;
    }
    if (r.valid) ++valid;
  }
  EXPECT_GT(onDiagonal, 0);
  EXPECT_GE(valid, 4);
  d.q.reset();
}

TEST(MovingMesh, RidgeContactsTakeTheNearestPairing) {
  // A ridge along z at x = 0, y = 0; the second slope is shallower, so its
  // centroid stands higher and lies nearer along the downward motion.
  const STriangle roof[2] = {makeTriangle(CVector(0, 0, 2), CVector(0, 0, -2), CVector(-2, -2, 0)),
                             makeTriangle(CVector(0, 0, -2), CVector(0, 0, 2), CVector(2, -0.5f, 0))};
  ASSERT_GT(roof[0].normalY, 0.0f);
  ASSERT_GT(roof[1].normalY, 0.0f);
  SDrop d;
  dropBox(d, roof, 2, CVector(0, 1.25f, 0), 2.0f);
  ASSERT_TRUE(d.hit);
  EXPECT_NEAR(d.q.limit, 0.5f, 1e-4f);
  int onRidge = 0;
  for (int i = 0; i < d.q.resultCount; ++i) {
    const SCollisionResult& r = d.array[i];
    if (std::fabs(r.point.x) > 1e-4f || std::fabs(r.point.y) > 1e-4f) continue;
    ++onRidge;
    EXPECT_EQ(r.triangleIndex, 1) << "z " << r.point.z;
    EXPECT_TRUE(near(r.triangle.vertex2, roof[1].vertex2, 0.0f));
  }
  EXPECT_GT(onRidge, 0);
  d.q.reset();
}
