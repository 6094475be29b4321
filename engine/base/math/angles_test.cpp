/*
 * Checks the angle helpers mostly by exact float equality, so a change in the order or precision
 * of the arithmetic can fail a test even when the result is still mathematically fair. Tolerances
 * appear where a result is compared with the ideal value or passes through sine and cosine. The
 * last test runs directions through both conversions and expects the same direction back.
 */
#include "base/math/angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/math_test_util.h"

namespace {

TEST(Angles, Constants) {
  // Widening a float to double is exact, so these comparisons pin the stored values to the last
  // bit.
  EXPECT_EQ(static_cast<double>(kMathPi), 3.1415927410125732);
  EXPECT_EQ(static_cast<double>(kMathTwoPi), 6.2831854820251465);
  EXPECT_EQ(static_cast<double>(kMathInvTwoPi), 0.15915493667125702);
  EXPECT_EQ(static_cast<double>(kMathHalfPi), 1.5707963705062866);
}

TEST(Angles, WrapPi) {
  EXPECT_EQ(wrapPi(kMathPi), kMathPi);
  EXPECT_EQ(wrapPi(-kMathPi), -kMathPi);
  EXPECT_EQ(wrapPi(1.0f), 1.0f);
  // Values worked through the rounded steps b = a + pi, floor(b / 2pi),
  // r = b - f 2pi, r - pi.
  const float threeHalfPi = 3.0f * kMathPi / 2.0f;
  EXPECT_EQ(wrapPi(threeHalfPi), -1.570796251296997f);
  // The exact check above pins the rounded result; this one ties it to the true answer, which
  // differs in the last digits.
  EXPECT_NEAR(wrapPi(threeHalfPi), -kMathHalfPi, 2e-7f);
  EXPECT_EQ(wrapPi(7.0f), 0.7168147563934326f);
  EXPECT_NEAR(wrapPi(7.0f), 7.0f - kMathTwoPi, 3e-7f);
  EXPECT_EQ(wrapPi(-7.0f), -0.7168145179748535f);
  EXPECT_EQ(wrapPi(100.0f), -0.5309665203094482f);
  // Just above pi wraps to just above -pi: the range is [-pi, pi).
  EXPECT_EQ(wrapPi(std::nextafter(kMathPi, 4.0f)), -3.141592264175415f);
}

TEST(Angles, WrapTwoPi) {
  EXPECT_EQ(wrapTwoPi(-0.5f), kMathTwoPi - 0.5f);
  EXPECT_EQ(wrapTwoPi(7.0f), 7.0f - kMathTwoPi);
  EXPECT_EQ(wrapTwoPi(0.0f), 0.0f);
  EXPECT_EQ(wrapTwoPi(-7.0f), 5.566370964050293f);
  // 100 / 2pi is about 15.9, so 15 whole turns come off and 5.752 is left.
  EXPECT_EQ(wrapTwoPi(100.0f), 5.752217769622803f);
  EXPECT_EQ(wrapTwoPi(kMathTwoPi), 0.0f);
  // Neighbouring floats near 1e30 lie far more than a turn apart, so no particular angle is
  // expected, just a finite one.
  EXPECT_TRUE(std::isfinite(wrapTwoPi(1e30f)));
}

TEST(Angles, WrapAngles) {
  CEulerAngles e(7.0f, -7.0f, 1.0f);
  CEulerAngles out;
  wrapAngles(out, e);
  EXPECT_EQ(out, CEulerAngles(wrapPi(7.0f), wrapPi(-7.0f), 1.0f));
  e.wrapToPi();
  EXPECT_EQ(e, out);
}

TEST(Angles, LimitAngleDelta) {
  EXPECT_EQ(limitAngleDelta(5.0f, 10.0f), 5.0f);  // within the limit: not wrapped
  EXPECT_EQ(limitAngleDelta(5.0f, 1.0f), -1.0f);  // wrapPi(5) = 5 - 2pi, clamped
  // The wrapped value -1.283 already lies within 2 of zero, so it comes back unclamped.
  EXPECT_EQ(limitAngleDelta(5.0f, 2.0f), -1.2831852436065674f);
  EXPECT_EQ(limitAngleDelta(-0.5f, 0.25f), -0.25f);
}

TEST(Angles, Atan2Safe) {
  EXPECT_EQ(atan2Safe(0, 0), 0.0f);
  EXPECT_EQ(atan2Safe(0, 3), 0.0f);
  EXPECT_EQ(atan2Safe(0, -1), kMathPi);
  EXPECT_EQ(atan2Safe(-2, 0), -kMathHalfPi);
  EXPECT_EQ(atan2Safe(2, 0), kMathHalfPi);
  EXPECT_EQ(atan2Safe(1, 1), 0.7853981852531433f);  // pi/4 rounded to float
}

TEST(Angles, BlendAndMoveTakeTheShortWay) {
  EXPECT_EQ(blendAngleTowards(7.0f, 0.0f, 0.0f, 0.1f), wrapPi(7.0f));
  // From 3 towards -3 is +0.283 the short way; a quarter of it.
  EXPECT_EQ(blendAngleTowards(-3.0f, 0.5f, 3.0f, 0.5f), 3.070796489715576f);

  // From 3.1 towards -3 by at most 0.1: 3.2 before wrapping.
  EXPECT_EQ(moveAngleTowards(-3.0f, 1.0f, 3.1f, 0.1f, 0), 3.1999998092651367f);
  EXPECT_EQ(moveAngleTowards(-3.0f, 1.0f, 3.1f, 0.1f, 1), -3.0831854343414307f);
  // 3.2 lies inside [0, 2 pi], so mode 2 gives the same value as mode 0.
  EXPECT_EQ(moveAngleTowards(-3.0f, 1.0f, 3.1f, 0.1f, 2), 3.1999998092651367f);
  // The raw difference 6.1 wraps to -0.183 and is clamped to -0.1; the sum -3.2 is then lifted by
  // a full turn to 3.083.
  EXPECT_EQ(moveAngleTowards(3.0f, 1.0f, -3.1f, 0.1f, 2), 3.0831856727600098f);
  // The remaining 0.05 is less than the largest step of 0.1, so the move ends on the target
  // without overshooting.
  EXPECT_EQ(moveAngleTowards(0.05f, 1.0f, 0.0f, 0.1f, 0), 0.05f);
}

TEST(Angles, OrientAndDelta) {
  CEulerAngles e;
  deltaToOrient(e, CVector(0, 1, 0));
  EXPECT_EQ(e, CEulerAngles(-kMathHalfPi, 0, 0));
  deltaToOrient(e, CVector(0, -3, 0));
  EXPECT_EQ(e, CEulerAngles(kMathHalfPi, 0, 0));
  deltaToOrient(e, CVector(0, 0, 0));
  EXPECT_EQ(e, CEulerAngles(kMathHalfPi, 0, 0));
  deltaToOrient(e, CVector(1, 0, 0));
  // Pitch is a negated zero here, which operator== treats as equal to 0.
  EXPECT_EQ(e, CEulerAngles(0, kMathHalfPi, 0));

  CVector d;
  orientToDelta(d, CEulerAngles(0, kMathHalfPi, 0));
  // The float nearest pi/2 has a cosine that is tiny but not zero, so z needs a tolerance.
  EXPECT_TRUE(vectorNear(d, CVector(1, 0, 0), 1e-7f));
  orientToDelta(d, CEulerAngles(0.5f, 0, 0));  // positive pitch looks down
  EXPECT_LT(d.y, 0.0f);
  orientToDelta(d, CEulerAngles(0, 0, 1.0f));  // roll is ignored
  EXPECT_TRUE(vectorEq(d, CVector(0, -0.0f, 1)));

  // The directions mix signs and lengths, including one almost straight backwards; orientToDelta
  // returns unit length, so each is normalized before comparing.
  const CVector dirs[] = {{3, 4, 5}, {-1, -2, 0.5f}, {0.1f, 0, -7}, {-2, 9, -1}};
  for (const CVector& dir : dirs) {
    deltaToOrient(e, dir);
    EXPECT_EQ(e.z, 0.0f);
    orientToDelta(d, e);
    CVector unit = dir;
    unit.normalize();
    EXPECT_TRUE(vectorNear(d, unit, 2e-6f));
  }
}

}  // namespace
