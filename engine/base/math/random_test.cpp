/*
 * Pins the random functions to exact draws from known seeds and checks their ranges, step counts
 * and edge cases. The state is the global randomSeed, so each test sets it before drawing and does
 * not depend on test order. From seed 0 the states run 12345, 1406932606, 654583775, which drive
 * many of the worked values. Comparing randomSeed after a call shows how many steps it took; a
 * different count would shift the draws that follow.
 */
#include "base/math/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/math/math_test_util.h"
#include "base/math/vector.h"

namespace {

// Seed whose next step yields x = 2^31 - 1, the largest draw: the state s with
// 1103515245 * s + 12345 = 2^31 - 1 (mod 2^31).
constexpr uint32_t kSeedBeforeMaxDraw = 230538014u;

TEST(Random, StepSequenceFromZero) {
  randomSeed = 0;
  EXPECT_EQ(randomStep(), 12345u);
  EXPECT_EQ(randomStep(), 1406932606u);
  EXPECT_EQ(randomStep(), 654583775u);
  EXPECT_EQ(randomSeed, 654583775u);
}

TEST(Random, StepKeepsStateIn31Bits) {
  // This seed lies outside the 31-bit range; the first step masks it back in.
  randomSeed = 0xffffffffu;
  for (int i = 0; i < 1000; ++i) EXPECT_LE(randomStep(), 0x7fffffffu);
}

// Other tests rely on this seed for their edge cases, so if this one fails, theirs no longer see
// the largest draw.
TEST(Random, MaxDrawSeed) {
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(randomStep(), 0x7fffffffu);
}

TEST(Random, FloatDrawsFromKnownState) {
  randomSeed = 0;
  // 12345 * 2^-31 is about 0.00000575; times the range 20, less 10, gives -9.999885.
  EXPECT_EQ(fRand(-10.0f, 10.0f), -9.999884605407715f);
  EXPECT_EQ(fRand(-10.0f, 10.0f), 3.103080987930298f);
  // Starting at 12345 repeats the second draw above: 0.655154 * 2 - 1 = 0.310308.
  randomSeed = 12345;
  EXPECT_EQ(randomSymmetric(), 0.3103080987930298f);
  EXPECT_EQ(randomUnit(), 0.30481430888175964f);
}

TEST(Random, FRandDegenerateRangeAndUpperBound) {
  randomSeed = 777;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(fRand(2.0f, 2.0f), 2.0f);
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(fRand(0.0f, 1.0f), 1.0f);  // rounding reaches max, never beyond
  randomSeed = 99;
  for (int i = 0; i < 10000; ++i) {
    const float v = fRand(0.0f, 1.0f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(Random, FRandRoundsOnceAtTheEnd) {
  // max - min = 16777217.5 is not a float; taken as a float it would round up
  // to 16777218 and the largest draw would land near 2, beyond max.
  randomSeed = kSeedBeforeMaxDraw;
  // The draw is 1 - 2^-31, so the value is 1.5 - 16777217.5 * 2^-31, about 1.5 - 0.0078125.
  EXPECT_EQ(fRand(-16777216.0f, 1.5f), 1.4921875f);
}

TEST(Random, UnitDrawCanRoundToOne) {
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(randomUnit(), 1.0f);
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(randomSymmetric(), 1.0f);
}

TEST(Random, IRandFromKnownState) {
  // u = 1406932606 * 2^-31 as float = 0.6551540493965149;
  // d = 100 + 0.99999f; 100.99999 * u - 50 = 16.17... -> 16.
  randomSeed = 12345;
  EXPECT_EQ(iRand(-50, 50), 16);
  EXPECT_EQ(randomSeed, 1406932606u);
}

TEST(Random, IRandRanges) {
  randomSeed = 5;
  EXPECT_EQ(iRand(5, 5), 5);
  EXPECT_EQ(randomSeed, (5u * 1103515245u + 12345u) & 0x7fffffffu);  // one step taken

  randomSeed = 1;
  int counts[2] = {0, 0};
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = iRand(0, 1);
    // ASSERT rather than EXPECT: v indexes counts, so a wrong value must end the test before the
    // write.
    ASSERT_TRUE(v == 0 || v == 1);
    ++counts[v];
  }
  EXPECT_NEAR(counts[0], 10000, 400);

  for (int i = 0; i < 5000; ++i) {
    // Truncation goes towards zero, so a draw of 0.9 gives 2.99999 * 0.9 - 3 = -0.3 and then 0,
    // which iRand clamps back to -1.
    const int32_t v = iRand(-3, -1);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, -1);
  }
}

TEST(Random, IRandClampsRoundedUnitAndWrappedRange) {
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(iRand(0, 1), 1);  // u = 1.0: 1.99999 truncates to 1
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_EQ(iRand(0, 0), 0);
  // max - min wraps to -1 in 32-bit arithmetic; the result must stay in range.
  randomSeed = 3;
  for (int i = 0; i < 100; ++i) {
    // The scale is -1 + 0.99999 = -0.00001, so min plus that times u truncates to INT_MIN on each
    // draw.
    const int32_t v = iRand(INT_MIN, INT_MAX);
    EXPECT_EQ(v, INT_MIN);
  }
}

TEST(Random, WeightedIndexDrawCounts) {
  struct Case {
    int32_t count;
    float weights[4];
    uint32_t seed;
    int32_t expected;
    int steps;
  };
  const Case cases[] = {
      {3, {0, 0, 0}, 0, 0, 0},
      {1, {5}, 0, 0, 0},
      {0, {}, 0, 0, 0},
      {2, {0, 5}, 0, 1, 1},                   // u tiny: 5/5 > u
      {2, {0, 5}, kSeedBeforeMaxDraw, 0, 1},  // u = 1.0: 1 is not > 1
      {3, {1, 0, 3}, 0, 2, 1},                // 3/4 > u
      {3, {1, 0, 3}, kSeedBeforeMaxDraw, 0, 1},
      {4, {1, -2, 1, 1}, 0, 2, 2},  // 1/2 > tiny u, then 1/3 < 0.655
  };
  for (const Case& c : cases) {
    randomSeed = c.seed;
    uint32_t expectedSeed = c.seed;
    // Steps with the multiplier 1103515245, while randomStep subtracts with its complement; equal
    // states confirm both the count and the formula.
    for (int i = 0; i < c.steps; ++i)
      expectedSeed = (1103515245u * expectedSeed + 12345u) & 0x7fffffffu;
    EXPECT_EQ(randomWeightedIndex(c.count, c.weights), c.expected) << "count " << c.count;
    EXPECT_EQ(randomSeed, expectedSeed) << "count " << c.count;
  }
}

TEST(Random, WeightedIndexProportions) {
  const float weights[3] = {1, 0, 3};
  randomSeed = 42;
  int hits = 0;
  for (int i = 0; i < 20000; ++i) hits += randomWeightedIndex(3, weights) == 2;
  EXPECT_NEAR(hits, 15000, 400);
}

TEST(Random, Chance) {
  randomSeed = 0;
  EXPECT_TRUE(randomChance(0.5f));  // u = 12345 * 2^-31
  randomSeed = kSeedBeforeMaxDraw;
  EXPECT_FALSE(randomChance(1.0f));  // u rounds to 1.0, not below 1
  EXPECT_EQ(randomSeed, 0x7fffffffu);
}

TEST(Random, PerturbVerticalWithoutPitchStillTakesTwoSteps) {
  randomSeed = 0;
  CVector out;
  // With x = z = 0 there is no horizontal length to divide by, so a separate branch runs. Both
  // draws come before it, which keeps the step count at two.
  perturbDirection(out, CVector(0, 1, 0), 0.0f, 1.0f);
  EXPECT_TRUE(vectorEq(out, CVector(0, 1, 0)));
  EXPECT_EQ(randomSeed, 1406932606u);
}

TEST(Random, PerturbDrawsYawFirst) {
  // Seed 0: s1 = 12345 * 2^-30 - 1 = -0.9999884963035583, so yaw = s1 * 0.5;
  // the pitch range is 0. Yaw turns +z towards +x.
  randomSeed = 0;
  CVector out;
  perturbDirection(out, CVector(0, 0, 1), 0.0f, 0.5f);
  const float yaw = -0.4999942481517792f;
  EXPECT_TRUE(vectorNear(out, CVector(std::sin(yaw), 0, std::cos(yaw)), 1e-7f));

  // s2 = 1406932606 * 2^-30 - 1 = 0.3103...: a positive pitch tilts down.
  randomSeed = 0;
  // Were pitch drawn first, it would use s1 and come out near -0.5 instead of 0.155.
  perturbDirection(out, CVector(0, 0, 1), 0.5f, 0.0f);
  const float pitch = 0.3103080987930298f * 0.5f;
  EXPECT_TRUE(vectorNear(out, CVector(0, -std::sin(pitch), std::cos(pitch)), 1e-7f));
}

TEST(Random, PerturbKeepsUnitLengthAndRange) {
  randomSeed = 4242;
  const CVector dirs[] = {
      {0.6f, 0.0f, 0.8f}, {0.48f, -0.6f, 0.64f}, {0, -1, 0}, {-0.36f, 0.8f, 0.48f}};
  for (int i = 0; i < 400; ++i) {
    const CVector& dir = dirs[i % 4];
    CVector out;
    const uint32_t before = randomSeed;
    perturbDirection(out, dir, 0.3f, 0.2f);
    EXPECT_NEAR(out.length(), 1.0f, 2e-6f);
    // Pitch and yaw together turn by at most |pitch| + |yaw|.
    EXPECT_GE(out.dot(dir), std::cos(0.5f) - 1e-5f);
    // Replays two plain steps from the saved state to learn where a call must leave the generator,
    // then rewinds for the aliased call.
    randomSeed = before;
    randomStep();
    randomStep();
    const uint32_t afterTwo = randomSeed;
    randomSeed = before;
    perturbDirection(out, out, 0.3f, 0.2f);  // out aliasing dir
    EXPECT_EQ(randomSeed, afterTwo);
  }
}

TEST(Random, ConeWithoutAngleCopiesWithoutDrawing) {
  randomSeed = 77;
  CVector out;
  // A start value that no drawn angle can have, so finding it unchanged proves that nothing was
  // written.
  float angle = -5.0f;
  randomDirectionInCone(out, CVector(0.6f, 0, 0.8f), 0.0f, &angle);
  EXPECT_TRUE(vectorEq(out, CVector(0.6f, 0, 0.8f)));
  EXPECT_EQ(randomSeed, 77u);
  EXPECT_EQ(angle, -5.0f);
  randomDirectionInCone(out, CVector(0.6f, 0, 0.8f), -1.0f, nullptr);
  EXPECT_EQ(randomSeed, 77u);
}

TEST(Random, ConeTurnsByTheDrawnAngle) {
  // Seed 0: the fourth step gives 1449466924; angle = x * 2^-31 * 0.5.
  randomSeed = 0;
  const CVector dir(0.48f, -0.6f, 0.64f);
  CVector out;
  float angle = -1.0f;
  randomDirectionInCone(out, dir, 0.5f, &angle);
  EXPECT_EQ(angle, 0.3374803066253662f);
  EXPECT_EQ(randomSeed, 1449466924u);
  EXPECT_NEAR(out.length(), 1.0f, 2e-6f);
  // Rounding can lift the dot product just above 1, where acos gives NaN; fmin prevents that.
  EXPECT_NEAR(std::acos(std::fmin(1.0f, out.dot(dir))), angle, 2e-3f);

  for (int i = 0; i < 200; ++i) {
    randomDirectionInCone(out, dir, 0.25f, &angle);
    EXPECT_GE(angle, 0.0f);
    EXPECT_LE(angle, 0.25f);
    EXPECT_GE(out.dot(dir), std::cos(0.25f) - 1e-5f);
  }
}

}  // namespace
