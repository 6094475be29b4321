// The convex penetration solver against analytic depths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/convex_distance.h"
#include "collision/shape_records.h"

using namespace collision_test;

namespace {

// The support point is the centre plus the direction rescaled to the radius, so the direction need
// not be unit length.
class CSphereShape final : public IConvexSupport {
 public:
  CSphereShape(const CVector& c, float r) : centre(c), radius(r) {}
  void support(const CVector& d, CVector& out) const override {
    const float len = d.length();
    // A zero direction has no farthest point; returning the centre avoids dividing by zero and
    // keeps the result inside the sphere.
    out = len > 0.0f ? centre + d * (radius / len) : centre;
  }
  CVector centre;
  float radius;
};

class CBoxShape final : public IConvexSupport {
 public:
  explicit CBoxShape(const SBox& b) : box(b) {}
  void support(const CVector& d, CVector& out) const override {
    out = box.centre;
    // Each axis contributes plus or minus its extent by the sign of the dot product, so the result
    // is one of the eight corners; ties go to the positive side.
    for (int k = 0; k < 3; ++k) out += box.axis(k) * (d.dot(box.axis(k)) >= 0.0f ? box.extent(k) : -box.extent(k));
  }
  SBox box;
};

// Least overlap of two boxes over the 15 separating axes, in double.
double boxPenetration(const SBox& a, const SBox& b) {
  // Three face normals from each box plus nine edge cross products make the 15 axes.
  std::vector<CVector> axes;
  for (int i = 0; i < 3; ++i) axes.push_back(a.axis(i)), axes.push_back(b.axis(i));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes.push_back(a.axis(i).crossProduct(b.axis(j)));
  double best = 1e30;
  for (CVector n : axes) {
    const double len = n.length();
    // Parallel edges give a cross product near zero that cannot be normalised; the face normals
    // already cover that case.
    if (len < 1e-4) continue;
    n = n * static_cast<float>(1.0 / len);
    const double ra = std::fabs(n.dot(a.axis0)) * a.extent0 + std::fabs(n.dot(a.axis1)) * a.extent1 +
                      std::fabs(n.dot(a.axis2)) * a.extent2;
    const double rb = std::fabs(n.dot(b.axis0)) * b.extent0 + std::fabs(n.dot(b.axis1)) * b.extent1 +
                      std::fabs(n.dot(b.axis2)) * b.extent2;
    const double dist = std::fabs(static_cast<double>(n.dot(b.centre - a.centre)));
    // Projected radii minus centre distance: positive is overlap, negative a gap. Unit cubes 0.8
    // apart along x give 0.5 + 0.5 - 0.8 = 0.2.
    best = std::min(best, ra + rb - dist);
  }
  return best;
}

SBox axisBox(const CVector& centre, float half) {
  return SBox{CVector(1, 0, 0), half, CVector(0, 1, 0), half, CVector(0, 0, 1), half, centre};
}

}  // namespace

// A ends at x = 0.5 and B starts at x = 0.3, so moving B by +0.2 along x separates them.
TEST(ConvexDistance, UnitCubesOverlappingAlongX) {
  const CBoxShape a(axisBox(CVector(0, 0, 0), 0.5f)), b(axisBox(CVector(0.8f, 0, 0), 0.5f));
  CConvexDistance solver;
  CVector pen(-0.8f, 0, 0), pa, pb;
  ASSERT_TRUE(solver.solve(pen, pa, pb, a, b));
  EXPECT_TRUE(near(pen, CVector(0.2f, 0, 0), 1e-4f));
  EXPECT_NEAR(pa.x, 0.5f, 1e-4f);
  EXPECT_NEAR(pb.x, 0.3f, 1e-4f);
}

TEST(ConvexDistance, SeparatedAndTouchingGiveFalse) {
  CConvexDistance solver;
  CVector pen(-3, 0, 0), pa, pb;
  const CBoxShape a(axisBox(CVector(0, 0, 0), 0.5f));
  EXPECT_FALSE(solver.solve(pen, pa, pb, a, CBoxShape(axisBox(CVector(3, 0, 0), 0.5f))));
  // The argument is both input and output, so each solve needs a fresh search direction. Here the
  // cubes share only the face x = 0.5.
  pen.set(-1, 0, 0);
  EXPECT_FALSE(solver.solve(pen, pa, pb, a, CBoxShape(axisBox(CVector(1, 0, 0), 0.5f))));
  pen.set(-1, -0.2f, 0);
  EXPECT_FALSE(solver.solve(pen, pa, pb, CSphereShape(CVector(0, 0, 0), 1), CSphereShape(CVector(3, 0.5f, 0), 1)));
}

TEST(ConvexDistance, RandomSpheresAndBoxesWithinOnePercent) {
  std::mt19937 rng(111);
  int capped = 0, solved = 0;
  for (int i = 0; i < 400; ++i) {
    CConvexDistance solver;
    CVector pa, pb;
    if (i % 2 == 0) {
      const float ra = 0.5f + std::fabs(randomVector(rng, 1).x), rb = 0.5f + std::fabs(randomVector(rng, 1).y);
      const CVector ca = randomVector(rng, 1);
      // The centre distance is a fraction of the radius sum; a fraction of 0.6 leaves a depth of
      // 0.4 times that sum.
      const CVector cb = ca + randomUnit(rng) * ((ra + rb) * (0.3f + 0.6f * std::fabs(randomVector(rng, 1).z)));
      const float depth = ra + rb - (cb - ca).length();
      CVector pen = ca - cb;
      ASSERT_TRUE(solver.solve(pen, pa, pb, CSphereShape(ca, ra), CSphereShape(cb, rb))) << i;
      EXPECT_NEAR(pen.length(), depth, 0.01f * depth) << "spheres " << i;
      if (solver.lastHitCap) ++capped;
    } else {
      float r12[12];
      SBox a, b;
      toRotation12(randomRotation(rng), r12);
      buildBox(a, randomVector(rng, 0.5f), r12, CVector(1, 0.8f, 1.3f) + randomVector(rng, 0.3f));
      toRotation12(randomRotation(rng), r12);
      buildBox(b, randomVector(rng, 1.0f), r12, CVector(0.9f, 1.1f, 0.7f) + randomVector(rng, 0.3f));
      const double depth = boxPenetration(a, b);
      CVector pen = a.centre - b.centre;
      const bool hit = solver.solve(pen, pa, pb, CBoxShape(a), CBoxShape(b));
      // Within 0.001 of touching, rounding may tip the solver either way, so both answers pass;
      // only a clearer gap must report a miss.
      if (depth < 1e-3) {
        if (depth < -1e-3) {
          EXPECT_FALSE(hit) << "boxes " << i;
        }
        continue;
      }
      ASSERT_TRUE(hit) << "boxes " << i;
      // The absolute term keeps shallow cases from demanding more than float precision: a depth of
      // 0.001 allows an error of 0.00002.
      EXPECT_NEAR(pen.length(), depth, 0.01 * depth + 1e-5) << "boxes " << i;
    }
    ++solved;
  }
  // Near-touching and separated box pairs are not counted. The 200 sphere pairs all are, so over
  // 100 box pairs must have been measured too.
  EXPECT_GT(solved, 300);
  (void)capped;
}

TEST(ConvexDistance, PastTheSupportPointCapReturnsTheBestFace) {
  // Smooth shapes need many support points for the relative tolerance.
  std::mt19937 rng(112);
  bool sawCap = false;
  for (int i = 0; i < 200 && !sawCap; ++i) {
    CConvexDistance solver;
    // Unit spheres with centres 1.2 apart overlap by 2 - 1.2 = 0.8, whatever the direction.
    const CVector cb = randomUnit(rng) * 1.2f;
    CVector pen = -cb, pa, pb;
    const bool hit = solver.solve(pen, pa, pb, CSphereShape(CVector(0, 0, 0), 1), CSphereShape(cb, 1));
    if (solver.lastHitCap) {
      sawCap = true;
      EXPECT_TRUE(hit);
      EXPECT_NEAR(pen.length(), 0.8f, 0.01f * 0.8f);
    }
  }
  // Without one capped solve the checks in the loop would never have run, and the test would pass
  // without proving anything.
  EXPECT_TRUE(sawCap);
}
