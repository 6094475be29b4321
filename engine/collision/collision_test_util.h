#pragma once

// Test helpers of the collision area: random poses, triangles and
// rotations, approximate vector comparison, and a brute-force triangle list
// that answers the tree walks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "collision/collision_query.h"
#include "collision/mesh_records.h"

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

// A hull record over points with faces given as index loops; each loop is
// turned to run counter-clockwise seen from outside (the centroid of all
// points is inside).
struct SHullFixture {
  std::vector<CVector> points;
  std::vector<uint8_t> faces;
  std::vector<uint8_t> edges;
  SConvexHull hull;

  SHullFixture(std::vector<CVector> pts, const std::vector<std::vector<uint8_t>>& loops) : points(std::move(pts)) {
    CVector centre(0, 0, 0);
    for (const CVector& p : points) centre += p;
    centre *= 1.0f / float(points.size());
    for (std::vector<uint8_t> loop : loops) {
      const CVector n = (points[loop[1]] - points[loop[0]]).crossProduct(points[loop[2]] - points[loop[1]]);
      if (n.dot(points[loop[0]] - centre) < 0.0f) std::reverse(loop.begin(), loop.end());
      for (int i = 0; i < 16; ++i) faces.push_back(i < int(loop.size()) ? loop[size_t(i)] : 255);
    }
    hull.init();
    hull.fill(points.data(), int32_t(points.size()), faces.data(), int32_t(loops.size()), edges.data(), 0, centre);
  }
  SHullFixture(const SHullFixture&) = delete;
  ~SHullFixture() { hull.release(); }
};

/// A box hull of half sizes half, turned by r about its centre.
SHullFixture boxHull(const CMatrix& r, const CVector& centre, const CVector& half);

/// Heap allocations made by this test binary so far (operator new counts).
int64_t allocationCount();

}  // namespace collision_test
