/*
 * Checks the scalar helpers against worked values, nearly all with exact float equality, so a
 * change in rounding or at a boundary shows up as a failure. The cases cover clamping, timers,
 * sign and range tests, frame-step smoothing, half-precision conversion and a filter on integer
 * kinds. Each test calls the helpers directly and shares no state with the others.
 */
#include "base/math/scalar_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/math/math_test_util.h"
#include "base/math/vector.h"

namespace {

TEST(ScalarMath, Limit) {
  EXPECT_EQ(limit(5, 3, 1), 5.0f);  // min > max: a value below min yields min
  // The arguments run min, value, max, so 3 is cut to 1 here.
  EXPECT_EQ(limit(0, 3, 1), 1.0f);
  EXPECT_EQ(limit(0, 0.5f, 1), 0.5f);
  EXPECT_EQ(limit(0, -2, 1), 0.0f);
  EXPECT_EQ(limitSymmetric(-3, 2), -2.0f);
  EXPECT_EQ(limitSymmetric(3, 2), 2.0f);
  EXPECT_EQ(limitSymmetric(1, 2), 1.0f);
}

TEST(ScalarMath, CountDownNeverGoesNegative) {
  float counter = 0.5f;
  countDown(counter, 1.0f);
  EXPECT_EQ(counter, 0.0f);
  // Needed on its own, because -0.0f also compares equal to 0.0f.
  EXPECT_FALSE(std::signbit(counter));
  counter = 2.0f;
  countDown(counter, 0.5f);
  EXPECT_EQ(counter, 1.5f);
  countDown(counter, 1.5f);
  EXPECT_EQ(counter, 0.0f);
}

TEST(ScalarMath, SignAndRanges) {
  EXPECT_EQ(fSign(-0.0f), 1.0f);
  EXPECT_EQ(fSign(0.0f), 1.0f);
  EXPECT_EQ(fSign(-1e-30f), -1.0f);
  // The value is the middle argument, and both ends belong to the range.
  EXPECT_TRUE(isBetween(1, 1, 2));
  EXPECT_TRUE(isBetween(1, 2, 2));
  EXPECT_FALSE(isBetween(1, 2.5f, 2));
  EXPECT_TRUE(isWithin(-2, 2));
  EXPECT_FALSE(isWithin(-2.01f, 2));
  // (3 - 2) / (6 - 2) = 0.25; values past either end clamp to 1 or 0.
  EXPECT_EQ(inverseLerp(2, 6, 3), 0.25f);
  EXPECT_EQ(inverseLerp(2, 6, 9), 1.0f);
  EXPECT_EQ(inverseLerp(2, 6, 0), 0.0f);
}

TEST(ScalarMath, BlendTowards) {
  // The order is target, rate, current, dt; the last case is 2 + (10 - 2) * 0.25 = 4.
  EXPECT_EQ(blendTowards(10, 0, 2, 0.1f), 10.0f);    // rate 0: at once
  EXPECT_EQ(blendTowards(10, -1, 2, 0.1f), 10.0f);   // negative rate: at once
  EXPECT_EQ(blendTowards(10, 20, 2, 0.05f), 10.0f);  // rate * dt >= 1
  EXPECT_EQ(blendTowards(10, 0.5f, 2, 0.5f), 4.0f);  // rate * dt = 0.25: a quarter of the way
}

TEST(ScalarMath, MoveTowardsAndApproach) {
  // From 2 the step is 4 * 0.5 = 2, giving 4 or 0; a target of 3 is nearer than that and is not
  // overshot.
  EXPECT_EQ(moveTowards(10, 4, 2, 0.5f), 4.0f);
  EXPECT_EQ(moveTowards(-10, 4, 2, 0.5f), 0.0f);
  EXPECT_EQ(moveTowards(3, 4, 2, 0.5f), 3.0f);
  // The gap 10 * 1 * 0.25 gives a step of 2.5; the third argument caps the step itself, not scaled
  // by dt.
  EXPECT_EQ(approachClamped(0, 10, 100, 1, 0.25f), 2.5f);
  EXPECT_EQ(approachClamped(0, 10, 1, 1, 0.25f), 1.0f);
  EXPECT_EQ(approachClamped(0, -10, 1, 1, 0.25f), -1.0f);
  CVector out;
  smoothVector(out, 0, 0, 0, 10, -10, 1, 1, 1, 0.25f);
  EXPECT_TRUE(vectorEq(out, CVector(1, -1, 0.25f)));
}

TEST(ScalarMath, SignedSquareBlend) {
  EXPECT_EQ(signedSquareBlend(0, -3), -3.0f);
  EXPECT_EQ(signedSquareBlend(1, -3), -9.0f);
  EXPECT_EQ(signedSquareBlend(1, 3), 9.0f);
  // Halfway between 2 and its signed square 4.
  EXPECT_EQ(signedSquareBlend(0.5f, 2), 3.0f);
  EXPECT_EQ(signedSquareBlend(0.5f, 0), 0.0f);
}

TEST(ScalarMath, FloatToHalf) {
  struct Case {
    float in;
    uint16_t out;
  };
  // Out-of-range magnitudes and infinity saturate to 0x7fff plus sign, and tiny ones keep only
  // their sign.
  const Case cases[] = {
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {65504.0f, 0x7bff},
      {200000.0f, 0x7fff},
      {-200000.0f, 0xffff},
      {std::numeric_limits<float>::infinity(), 0x7fff},
      {1e-30f, 0x0000},
      {-1e-30f, 0x8000},
      {0.0f, 0x0000},
      {5.9604644775390625e-08f, 0x0001},  // 2^-24, the smallest denormal
      {6.103515625e-05f, 0x0400},         // 2^-14, the smallest normal
      {1.0009765625f, 0x3c01},
      {1.00048828125f, 0x3c00},  // halfway between 0x3c00 and 0x3c01: to even
      {1.00146484375f, 0x3c02},  // halfway between 0x3c01 and 0x3c02: to even
  };
  for (const Case& c : cases) EXPECT_EQ(floatToHalf(c.in), c.out) << c.in;
}

TEST(ScalarMath, HalfToFloat) {
  EXPECT_EQ(halfToFloat(0x3c00), 1.0f);
  EXPECT_EQ(halfToFloat(0x0001), 5.9604644775390625e-08f);
  EXPECT_EQ(halfToFloat(0x03ff), 6.097555160522461e-05f);
  EXPECT_EQ(halfToFloat(0x7bff), 65504.0f);
  EXPECT_EQ(halfToFloat(0xfc00), -65536.0f);  // exponent 31 is not an infinity
  // Bits are compared because the two zeros are equal as floats.
  EXPECT_EQ(floatBits(halfToFloat(0x8000)), 0x80000000u);
  EXPECT_EQ(floatBits(halfToFloat(0x0000)), 0u);
  // Stops before 0x7c00, the first pattern with exponent 31.
  for (uint32_t h = 0; h < 0x7c00; ++h) {
    EXPECT_EQ(floatToHalf(halfToFloat(static_cast<uint16_t>(h))), h);
  }
}

TEST(ScalarMath, RenderKindTest) {
  for (int kind = 0; kind < 12; ++kind) {
    const bool excluded = kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 10;
    EXPECT_EQ(renderKindTest(kind), excluded ? 0 : 1) << kind;
  }
}

}  // namespace
