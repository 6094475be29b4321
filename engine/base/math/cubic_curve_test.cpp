/*
 * Checks cubic segments, Bezier searches, spline weights and the sine ease against values that can
 * be worked out by hand. Segments are built from Hermite, Bezier, quadratic or linear input, then
 * evaluated, cut, bounded or measured, and getBezierPoints feeds the closest-point search. Exact
 * comparisons are used where small integers and binary fractions should leave no rounding, and
 * tolerances where thirds, pi or repeated halving come in. Each test builds its own objects, so
 * the tests share no state and can run in any order.
 */
#include "base/math/cubic_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/angles.h"
#include "base/math/math_test_util.h"

namespace {

TEST(CubicCurve, HermiteEndsAndSlopes) {
  const CVector p0(1, 2, 3), t0(4, -1, 0), t1(-2, 5, 1), p1(7, -3, 2);
  CCubicCurve c;
  // On x these inputs give a = -10, b = 12, c = 4, d = 1, so the value at 1 is 7 and the slope
  // there is -30 + 24 + 4 = -2. All of it is whole numbers, hence the exact comparisons.
  c.setHermite(p0, t0, t1, p1);
  EXPECT_EQ(c.evaluate(0), p0);
  EXPECT_EQ(c.evaluate(1), p1);
  EXPECT_EQ(c.getTangent(0), t0);
  EXPECT_EQ(c.getTangent(1), t1);
  EXPECT_EQ(c.evaluateScalar(0, 1), 7.0f);
  EXPECT_EQ(c.evaluateScalar(1, 1), -3.0f);
  EXPECT_EQ(c.evaluateScalar(2, 0), 3.0f);
}

TEST(CubicCurve, BezierPointsRoundTrip) {
  const CVector q0(0, 0, 0), q1(1, 3, -1), q2(4, 3, 2), q3(5, 0, 6);
  CCubicCurve c;
  c.setBezier(q0, q1, q2, q3);
  EXPECT_EQ(c.evaluate(0), q0);
  EXPECT_EQ(c.evaluate(1), q3);
  CVector p0, p1, p2, p3;
  c.getBezierPoints(p0, p1, p2, p3);
  EXPECT_TRUE(vectorNear(p0, q0, 1e-6f));
  EXPECT_TRUE(vectorNear(p1, q1, 1e-6f));
  EXPECT_TRUE(vectorNear(p2, q2, 1e-6f));
  EXPECT_TRUE(vectorNear(p3, q3, 1e-6f));
  // Bezier midpoint: (q0 + 3 q1 + 3 q2 + q3) / 8.
  EXPECT_TRUE(vectorNear(c.evaluate(0.5f), CVector(2.5f, 2.25f, 1.125f), 1e-6f));
}

TEST(CubicCurve, QuadraticAndLinear) {
  CCubicCurve c;
  c.setQuadratic(CVector(0, 0, 0), CVector(2, 4, 0), CVector(4, 0, 8));
  EXPECT_EQ(c.x.a, 0.0f);
  EXPECT_EQ(c.evaluate(0), CVector(0, 0, 0));
  EXPECT_EQ(c.evaluate(1), CVector(4, 0, 8));
  // The weights at the middle are 1/4, 1/2, 1/4, so x is 0 + 1 + 1, y is 0 + 2 + 0 and z is 0 + 0
  // + 2.
  EXPECT_EQ(c.evaluate(0.5f), CVector(2, 2, 2));
  CCubic k;
  k.setQuadratic(0, 2, 4);
  // Evenly spaced control values reduce the quadratic to 4t, which is 1 at t = 0.25.
  EXPECT_EQ(k.evaluate(0.25f), 1.0f);

  c.setLinear(CVector(1, 1, 1), CVector(3, 5, -1));
  EXPECT_EQ(c.evaluate(0.5f), CVector(2, 3, 0));
  // A linear segment has the same derivative p1 - p0 at every t, so 0.3 is an arbitrary choice.
  EXPECT_EQ(c.getTangent(0.3f), CVector(2, 4, -2));
}

TEST(CubicCurve, SubCurve) {
  const CCubic k = {1, -2, 3, 4};
  CCubic sub;
  // An empty range must collapse to a constant: value(0.5) = 0.125 - 0.5 + 1.5 + 4 = 5.125.
  k.getSubCurve(0.5f, 0.5f, sub);
  EXPECT_EQ(sub.a, 0.0f);
  EXPECT_EQ(sub.b, 0.0f);
  EXPECT_EQ(sub.c, 0.0f);
  EXPECT_EQ(sub.d, k.evaluate(0.5f));
  k.getSubCurve(0.7f, 0.2f, sub);  // reversed: constant value(t0)
  EXPECT_EQ(sub.d, k.evaluate(0.7f));
  EXPECT_EQ(sub.c, 0.0f);

  // Cutting out the full range must hand back the coefficients unchanged, without rounding drift.
  k.getSubCurve(0, 1, sub);
  EXPECT_EQ(sub.a, k.a);
  EXPECT_EQ(sub.b, k.b);
  EXPECT_EQ(sub.c, k.c);
  EXPECT_EQ(sub.d, k.d);

  k.getSubCurve(0.25f, 0.75f, sub);
  // u in the piece stands for 0.25 + 0.5u in the original, so u = 0.3 is compared with t = 0.4.
  for (float u : {0.0f, 0.3f, 0.5f, 1.0f})
    EXPECT_NEAR(sub.evaluate(u), k.evaluate(0.25f + 0.5f * u), 1e-5f);
}

TEST(CubicCurve, BoundsContainTheCurve) {
  CCubicCurve c;
  c.setBezier(CVector(0, 0, 0), CVector(1, 3, -1), CVector(4, -3, 2), CVector(5, 0, 6));
  CBoundingBox box;
  c.getSubCurveBounds(0.2f, 0.9f, box);
  // Samples 0.2 to 0.9 in steps of 0.01, both ends included. Only containment is checked, so a
  // looser box would pass too; 1e-10 squared leaves room for about 1e-5 feet of rounding.
  for (int i = 0; i <= 70; ++i) {
    const CVector p = c.evaluate(0.2f + i * 0.01f);
    EXPECT_LE(box.distanceSquaredTo(p), 1e-10f) << i;
  }
  float lo, hi;
  // This is t + 2, whose control values rise evenly from 2 to 3, so here the bounds are also the
  // true extremes.
  const CCubic k = {0, 0, 1, 2};
  k.getBounds(lo, hi);
  EXPECT_EQ(lo, 2.0f);
  EXPECT_EQ(hi, 3.0f);
}

TEST(CubicCurve, ArcLength) {
  // Straight with evenly spaced control points: flat at once.
  const CVector p0(0, 0, 0), p1(4, 0, 0), p2(8, 0, 0), p3(12, 0, 0);
  EXPECT_EQ(bezierArcLength(p0, p1, p2, p3, 0.001f), 12.0f);

  // A quarter circle of radius 1 approximated by the usual Bezier (k = 0.5523).
  const float k = 0.5522847f;
  const float len = bezierArcLength(CVector(1, 0, 0), CVector(1, k, 0), CVector(k, 1, 0),
                                    CVector(0, 1, 0), 1e-5f);
  EXPECT_NEAR(len, kMathHalfPi, 1e-3f);

  CCubicCurve c;
  c.setLinear(CVector(0, 0, 0), CVector(3, 4, 0));
  EXPECT_NEAR(c.getLength(0.001f), 5.0f, 1e-5f);
}

TEST(CubicCurve, ParameterAtLength) {
  // Starts at a value that no expected result equals, so a call that fails to write out is caught.
  float out = -1;
  // The straight segment of length 10 with evenly spaced control points.
  const CVector p0(0, 0, 0), p1(10.0f / 3, 0, 0), p2(20.0f / 3, 0, 0), p3(10, 0, 0);
  // Even spacing makes arc length proportional to t, so 2.5 of 10 feet lies at t = 0.25. The
  // thirds in the control points are rounded, hence the tolerance.
  EXPECT_TRUE(bezierParameterAtLength(p0, p1, p2, p3, 2.5f, out, 0.001f));
  EXPECT_NEAR(out, 0.25f, 1e-6f);
  // On false, out changes meaning from a parameter to the whole length, here 10 feet.
  EXPECT_FALSE(bezierParameterAtLength(p0, p1, p2, p3, 12.0f, out, 0.001f));
  EXPECT_NEAR(out, 10.0f, 1e-5f);

  // Exactly representable spacing gives exact answers.
  const CVector q1(4, 0, 0), q2(8, 0, 0), q3(12, 0, 0);
  EXPECT_TRUE(bezierParameterAtLength(p0, q1, q2, q3, 3.0f, out, 0.001f));
  EXPECT_EQ(out, 0.25f);
  EXPECT_FALSE(bezierParameterAtLength(p0, q1, q2, q3, 13.0f, out, 0.001f));
  EXPECT_EQ(out, 12.0f);
  // A point segment.
  EXPECT_TRUE(bezierParameterAtLength(p0, p0, p0, p0, 0.0f, out, 0.001f));
  EXPECT_EQ(out, 0.0f);

  // A curved segment: the parameter found gives the arc length asked for.
  const CVector c0(0, 0, 0), c1(0, 6, 0), c2(6, 6, 0), c3(6, 0, 0);
  const float whole = bezierArcLength(c0, c1, c2, c3, 1e-4f);
  EXPECT_TRUE(bezierParameterAtLength(c0, c1, c2, c3, whole * 0.5f, out, 1e-4f));
  EXPECT_NEAR(out, 0.5f, 1e-3f);  // symmetric curve: half the length at t = 0.5
  EXPECT_FALSE(bezierParameterAtLength(c0, c1, c2, c3, whole + 1.0f, out, 1e-4f));
  EXPECT_NEAR(out, whole, 1e-3f);
}

TEST(CubicCurve, ClosestPoint) {
  CCubicCurve c;
  c.setLinear(CVector(0, 0, 0), CVector(10, 0, 0));
  CVector p0, p1, p2, p3;
  c.getBezierPoints(p0, p1, p2, p3);

  float best = 0.5f;  // smaller than every sample
  // The nearest point (3, 0, 0) is 25 away in squared distance. That does not improve on 0.5, so
  // the result is -1 and best keeps its value.
  EXPECT_EQ(closestPointOnCurve(c, CVector(3, 5, 0), best, p0, p1, p2, p3, 0, 1), -1.0f);
  EXPECT_EQ(best, 0.5f);

  // best is both input and output, so it has to be reset to a huge value before each independent
  // search.
  best = 1e30f;
  const float t = closestPointOnCurve(c, CVector(3, 5, 0), best, p0, p1, p2, p3, 0, 1);
  EXPECT_NEAR(t, 0.3f, 1e-3f);  // halving stops at pieces of about 0.01 feet
  EXPECT_NEAR(best, 25.0f, 1e-3f);

  CCubicCurve arc;
  arc.setBezier(CVector(0, 0, 0), CVector(0, 6, 0), CVector(6, 6, 0), CVector(6, 0, 0));
  arc.getBezierPoints(p0, p1, p2, p3);
  best = 1e30f;
  const float top = closestPointOnCurve(arc, CVector(3, 10, 0), best, p0, p1, p2, p3, 0, 1);
  EXPECT_NEAR(top, 0.5f, 1e-3f);
  // From (3, 10) down to the top is 5.5 feet, and 5.5 squared is 30.25.
  EXPECT_NEAR(best, 30.25f, 1e-3f);  // the top of the arc is (3, 4.5)
}

TEST(CubicCurve, CardinalWeights) {
  CSplineWeights w;
  w.setCardinal(0, 0);
  EXPECT_EQ(w.w[0], 0.0f);
  EXPECT_EQ(w.w[1], 1.0f);
  EXPECT_EQ(w.w[2], 0.0f);
  EXPECT_EQ(w.w[3], 0.0f);
  w.setCardinal(1, 0);
  EXPECT_EQ(w.w[0], 0.0f);
  EXPECT_EQ(w.w[1], 0.0f);
  EXPECT_EQ(w.w[2], 1.0f);
  EXPECT_EQ(w.w[3], 0.0f);
  // Catmull-Rom at t = 0.5: (-1, 9, 9, -1) / 16; derivative (-0.5, -1.5 + ..).
  w.setCardinal(0.5f, 0);
  EXPECT_EQ(w.w[0], -0.0625f);
  EXPECT_EQ(w.w[1], 0.5625f);
  EXPECT_EQ(w.w[2], 0.5625f);
  EXPECT_EQ(w.w[3], -0.0625f);
  EXPECT_EQ(w.w[4] + w.w[5] + w.w[6] + w.w[7], 0.0f);                  // a constant has zero slope
  // The derivative weights here are 0.125, -1.375, 1.375 and -0.125. They sum to 0, and on the
  // values 0, 1, 2, 3 they give -1.375 + 2.75 - 0.375 = 1.
  EXPECT_EQ(w.w[4] * 0 + w.w[5] * 1 + w.w[6] * 2 + w.w[7] * 3, 1.0f);  // a line has slope 1
}

TEST(CubicCurve, BlendAnglesAcrossPi) {
  CSplineWeights w = {{0, 0.5f, 0.5f, 0, 0, 0, 0, 0}};
  // -3 is first moved to about 3.2832, so the average with 3 is pi; a plain average would give 0,
  // the opposite direction.
  EXPECT_NEAR(w.blendAngles(0, 3.0f, -3.0f, 0), 3.1416f, 1e-4f);
  // a3 is brought near the adjusted a2, not near a1.
  w = {{0, 0, 0, 1, 0, 0, 0, 0}};
  EXPECT_NEAR(w.blendAngles(0, 0.0f, 3.0f, -3.0f), -3.0f + kMathTwoPi, 1e-6f);
  w = {{1, 0, 0, 0, 0, 0, 0, 0}};
  // The first angle is adjusted towards the second, so -3 beside 3 becomes about 3.2832.
  EXPECT_NEAR(w.blendAngles(-3.0f, 3.0f, 3.0f, 3.0f), -3.0f + kMathTwoPi, 1e-6f);
}

TEST(CubicCurve, EaseInOut) {
  EXPECT_EQ(easeInOut(0), 0.0f);
  EXPECT_EQ(easeInOut(0.5f), 0.5f);
  EXPECT_EQ(easeInOut(1), 1.0f);
  // (sin(-pi/4) + 1) / 2 = (1 - 0.7071) / 2.
  EXPECT_NEAR(easeInOut(0.25f), 0.1464f, 1e-4f);
}

}  // namespace
