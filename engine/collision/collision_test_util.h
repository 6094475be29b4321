#pragma once

// Test helpers of the collision area: random poses, triangles and
// rotations, approximate vector comparison, and a brute-force triangle list
// that answers the tree walks.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "collision/collision_query.h"

namespace collision_test {

inline ::testing::AssertionResult near(const CVector& a, const CVector& b, float tol = 1e-4f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

STriangle makeTriangle(const CVector& a, const CVector& b, const CVector& c);
SMeshTriangle makeMeshTriangle(const CVector& a, const CVector& b, const CVector& c);
CVector randomVector(std::mt19937& rng, float spread);
CVector randomUnit(std::mt19937& rng);
CMatrix randomRotation(std::mt19937& rng);
/// Three rows of four floats, as the physics geoms keep a rotation.
void toRotation12(const CMatrix& m, float* r12);
/// A random non-degenerate triangle near the origin.
STriangle randomTriangle(std::mt19937& rng, float spread);

/// A triangle list that answers every walk by testing all its triangles.
class CBruteForceTree final : public ICollisionTree {
 public:
  std::vector<STriangle> triangles;
  int32_t walks[5] = {0, 0, 0, 0, 0};
  bool walkSegment(CCollision& q, const CVector&, const CVector&, float) override;
  bool walkSphere(CCollision& q, const CVector&, float) override;
  bool walkSweptSphere(CCollision& q, float, const CVector&) override;
  bool walkQueryShape(CCollision& q) override;
  bool walkLeavesInBox(CCollision& q, const CBoundingBox&) override;
};

/// Heap allocations made by this test binary so far (operator new counts).
int64_t allocationCount();

}  // namespace collision_test
