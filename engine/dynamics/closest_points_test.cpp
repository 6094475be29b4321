/*
 * Feeds the closest-point, intersection and root functions small inputs whose answers can be
 * worked by hand. The same segment pairs go through the distance, threshold and closest-point
 * functions, so these must agree with one another as well as with the table. Where several answers
 * are equally good, the checks accept a distance or a range, except in the last test, which pins
 * down the pair returned.
 */
#include "dynamics/closest_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dynamics/geom.h"

namespace {

TEST(ClosestPoints, SphereSphereContact) {
  const float c1[3] = {1.5f, 0, 0}, c2[3] = {0, 0, 0};
  rbGeomContact c;
  // Sphere 1 reaches down to x = 0.5 and sphere 2 up to x = 1, so the depth is 0.5 and the
  // position 0.75 is the middle of the overlap.
  ASSERT_EQ(sphereSphereContact(c1, 1, c2, 1, &c), 1);
  EXPECT_FLOAT_EQ(c.normal[0], 1.0f);
  EXPECT_FLOAT_EQ(c.depth, 0.5f);
  EXPECT_FLOAT_EQ(c.pos[0], 0.75f);
  const float c3[3] = {2, 0, 0};
  ASSERT_EQ(sphereSphereContact(c3, 1, c2, 1, &c), 1);
  EXPECT_FLOAT_EQ(c.depth, 0.0f);
  const float c4[3] = {2.0001f, 0, 0};
  EXPECT_EQ(sphereSphereContact(c4, 1, c2, 1, &c), 0);
  // Coincident centres give no direction to normalise, so the fixed normal +x is expected, with
  // the full depth 1 + 2 = 3.
  ASSERT_EQ(sphereSphereContact(c2, 1, c2, 2, &c), 1);
  EXPECT_EQ(c.normal[0], 1.0f);
  EXPECT_EQ(c.depth, 3.0f);
}

TEST(ClosestPoints, NearlyParallelLinesGiveZeroParameters) {
  const float pa[3] = {0, 0, 0}, pb[3] = {0, 1, 5}, u[3] = {1, 0, 0};
  // Start away from zero, so that the checks prove both outputs were written.
  float a = 7, b = 7;
  closestApproachOfLines(pa, u, pb, u, &a, &b);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  // Line b now runs along z through (3, 1, -2); the closest points are (3, 0, 0) and (3, 1, 0), 3
  // and 2 units along the lines.
  const float ub[3] = {0, 0, 1};
  const float pc[3] = {3, 1, -2};
  closestApproachOfLines(pa, u, pc, ub, &a, &b);
  EXPECT_FLOAT_EQ(a, 3.0f);
  EXPECT_FLOAT_EQ(b, 2.0f);
}

TEST(ClosestPoints, PointSegment) {
  const float S[3] = {0, 0, 0}, D[3] = {2, 0, 0}, Z[3] = {0, 0, 0};
  // t is a fraction of D, not a length: (1, 2, 0) projects to x = 1 on a segment of length 2, so t
  // = 0.5. The first two points project beyond the ends and clamp.
  struct {
    float p[3];
    float t, d2;
  } cases[] = {{{-1, 1, 0}, 0, 2}, {{3, 0, 0}, 1, 1}, {{1, 2, 0}, 0.5f, 4}};
  for (const auto& c : cases) {
    float t = -1;
    EXPECT_FLOAT_EQ(pointSegmentDistanceSq(S, D, c.p, &t), c.d2);
    EXPECT_FLOAT_EQ(t, c.t);
  }
  // A zero-length segment cannot be projected on; t must be 0 and the distance that to S.
  float t = -1;
  const float P[3] = {1, 0, 0};
  EXPECT_FLOAT_EQ(pointSegmentDistanceSq(S, Z, P, &t), 1.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(ClosestPoints, SegmentDistancesAgree) {
  struct {
    float p0[3], p1[3], q0[3], q1[3];
    float d2;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, -1}, {0.5f, 1, 1}, 1.0f},   // crossing
      {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, 2.0f},          // parallel apart
      {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}, 1.0f},          // parallel overlapping
      {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}, 1.0f},          // opposite directions
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, -1, 0}, 1.0f},         // a point
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 4}, {3, 0, 8}, 20.0f},         // end to end
  };
  for (const auto& c : cases) {
    float s, t;
    EXPECT_NEAR(segmentEndsDistanceSq(c.p0, c.p1, c.q0, c.q1, &s, &t), c.d2, 1e-5f);
    const float D0[3] = {c.p1[0] - c.p0[0], c.p1[1] - c.p0[1], c.p1[2] - c.p0[2]};
    const float D1[3] = {c.q1[0] - c.q0[0], c.q1[1] - c.q0[1], c.q1[2] - c.q0[2]};
    EXPECT_NEAR(segmentSegmentDistanceSq(c.p0, D0, c.q0, D1, &s, &t), c.d2, 1e-5f);
    EXPECT_TRUE(segmentsWithinDistance(c.p0, D0, c.q0, D1, c.d2 + 0.01f));
    EXPECT_FALSE(segmentsWithinDistance(c.p0, D0, c.q0, D1, c.d2 - 0.01f));
    // Compare the distance between the points, not the points, because the overlapping parallel
    // rows have many equally close pairs.
    float a[3], b[3];
    closestSegmentPoints(c.p0, c.p1, c.q0, c.q1, a, b);
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], c.d2, 1e-5f);
  }
  const float O[3] = {1, 1, 1}, D[3] = {1, 0, 0};
  EXPECT_TRUE(segmentsWithinDistance(O, D, O, D, 0.001f));
}

TEST(ClosestPoints, SegmentBox) {
  const float c[3] = {0, 0, 0}, sides[3] = {2, 2, 2};
  const float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float s[3], b[3];
  const float p1[3] = {-3, 2, 0}, p2[3] = {3, 2, 0};
  closestSegmentBoxPoints(p1, p2, c, R, sides, s, b);
  EXPECT_NEAR(s[1], 2.0f, 1e-6f);
  EXPECT_NEAR(b[1], 1.0f, 1e-6f);
  // The segment runs parallel to the face y = 1, so any x from -1 to 1 is a correct answer.
  EXPECT_LE(std::fabs(s[0]), 1.0f);
  // A segment entering the box: its first point inside, twice.
  const float q1[3] = {-3, 0.5f, 0}, q2[3] = {3, 0.5f, 0};
  closestSegmentBoxPoints(q1, q2, c, R, sides, s, b);
  EXPECT_NEAR(s[0], -1.0f, 1e-6f);
  EXPECT_NEAR(b[0], -1.0f, 1e-6f);
  EXPECT_NEAR(b[1], 0.5f, 1e-6f);
  // Past a corner.
  const float r1[3] = {2, 3, 0}, r2[3] = {3, 2, 0};
  closestSegmentBoxPoints(r1, r2, c, R, sides, s, b);
  EXPECT_NEAR(s[0], 2.5f, 1e-5f);
  EXPECT_NEAR(b[0], 1.0f, 1e-6f);
  EXPECT_NEAR(b[1], 1.0f, 1e-6f);
}

TEST(ClosestPoints, LineSphere) {
  const float O[3] = {-5, 0, 0}, d[3] = {1, 0, 0}, Q[3] = {0, 0, 0};
  float t[2];
  ASSERT_EQ(lineSphereIntersections(O, d, Q, 2, t), 2);
  EXPECT_FLOAT_EQ(t[0], 3.0f);
  EXPECT_FLOAT_EQ(t[1], 7.0f);
  const float O2[3] = {-5, 2, 0};
  // A tangent line: the double root is reported once.
  ASSERT_EQ(lineSphereIntersections(O2, d, Q, 2, t), 1);
  EXPECT_FLOAT_EQ(t[0], 5.0f);
  const float O3[3] = {-5, 3, 0};
  EXPECT_EQ(lineSphereIntersections(O3, d, Q, 2, t), 0);
}

TEST(ClosestPoints, Polynomials) {
  float r[4];
  int32_t n = -1;
  // Coefficients start with the constant term, so this is the polynomial 1, which has no roots.
  solveQuadratic(r, &n, 1, 0, 0, 1e-6f);
  EXPECT_EQ(n, 0);
  solveQuadratic(r, &n, 1, -2, 1, 1e-6f);
  ASSERT_EQ(n, 1);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  // (x - 1)(x - 2)(x - 3). The checks below also fix the order 3, 1, 2, so the roots are not
  // returned sorted.
  solveCubic(r, &n, -6, 11, -6, 1, 1e-6f);
  ASSERT_EQ(n, 3);
  EXPECT_NEAR(r[0], 3.0f, 1e-4f);
  EXPECT_NEAR(r[1], 1.0f, 1e-4f);
  EXPECT_NEAR(r[2], 2.0f, 1e-4f);
  // (x - 1)(x - 2)(x + 1)(x + 3) = x^4 + x^3 - 7x^2 - x + 6
  ASSERT_TRUE(solveQuartic(r, &n, 6, -1, -7, 1, 1, 1e-6f));
  ASSERT_EQ(n, 4);
  float sorted[4] = {r[0], r[1], r[2], r[3]};
  std::sort(sorted, sorted + 4);
  EXPECT_NEAR(sorted[0], -3.0f, 1e-3f);
  EXPECT_NEAR(sorted[1], -1.0f, 1e-3f);
  EXPECT_NEAR(sorted[2], 1.0f, 1e-3f);
  EXPECT_NEAR(sorted[3], 2.0f, 1e-3f);
  EXPECT_FALSE(solveQuartic(r, &n, 1, 0, 0, 0, 1, 1e-6f));  // x^4 + 1
}

}  // namespace

// Overlapping parallel segments have many closest pairs at one distance; the
// answer is the first case in the order end-end, end of b on a's interior,
// end of a on b's interior, interior-interior (worked by hand per row).
TEST(ClosestPoints, ParallelOverlapsFollowTheOrderOfCases) {
  struct SCase {
    const char* what;
    float a1[3], a2[3], b1[3], b2[3];
    float onA[3], onB[3];
  };
  // In "b shifted along a" no two ends face each other, but b1 projects to x = 1 inside a, which
  // gives the pair. In "a inside b" the ends of b project outside a, so a1 on b's interior is
  // taken.
  const SCase cases[] = {
      {"b shifted along a", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"b reversed", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"b inside a", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {2, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"a inside b", {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {4, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"end to end on one line", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {"a a point on b", {1, 2, 0}, {1, 2, 0}, {0, 0, 0}, {4, 0, 0}, {1, 2, 0}, {1, 0, 0}},
  };
  for (const SCase& c : cases) {
    float a[3], b[3];
    closestSegmentPoints(c.a1, c.a2, c.b1, c.b2, a, b);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.onA[i], 1e-6f) << c.what;
      EXPECT_NEAR(b[i], c.onB[i], 1e-6f) << c.what;
    }
  }
}
