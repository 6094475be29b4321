#include "base/math/pd_controller.h"

#include <gtest/gtest.h>

namespace {

TEST(PDController, SetupForUnitScale) {
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 2.0f, 1.0f);
  // f = sqrt(32 / (0.5 * 4 pi^2)); (2 pi f)^2 = 64 per unit mass.
  EXPECT_EQ(c.stiffness, 128.0f);
  EXPECT_EQ(c.damping, -64.0f);
  EXPECT_EQ(c.springScale, 1.0f);
  EXPECT_EQ(c.dampingRatio, 2.0f);
  EXPECT_EQ(c.errorLimit, 0.0f);
}

TEST(PDController, NonPositiveScaleGivesNoSpring) {
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 1.0f, 0.0f);
  EXPECT_EQ(c.stiffness, 0.0f);
  c.setup(2.0f, -32.0f, 1.0f, 1.0f);
  EXPECT_EQ(c.stiffness, 0.0f);
  EXPECT_EQ(c.compute(1.0f, 1.0f), 0.0f);
}

TEST(PDController, Compute) {
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 2.0f, 1.0f);
  EXPECT_EQ(c.compute(0.75f, -1.0f), 160.0f);  // 128 * 0.75 + (-64) * (-1)
  EXPECT_EQ(c.lastError, 0.75f);
  EXPECT_EQ(c.lastRate, -1.0f);
  EXPECT_EQ(c.compute(0.75f, 3.0f), 96.0f);  // the sum is negative: spring alone
  c.errorLimit = 0.5f;
  EXPECT_EQ(c.compute(0.75f, 0.0f), 64.0f);  // error clamped to the limit
  EXPECT_EQ(c.compute(-0.75f, 0.0f), 0.0f);  // and to 0 below
}


TEST(PDController, SetupFromMassAndGravity) {
  // Size 4: h = 2, w = sqrt(32 / 2) = 4; k = 2 * 16, c = -(2 * 1 * 2 * 4).
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 1.0f, 4.0f);
  EXPECT_NEAR(c.stiffness, 32.0f, 1e-4f);
  EXPECT_NEAR(c.damping, -16.0f, 1e-4f);
  EXPECT_EQ(c.springScale, 4.0f);
  EXPECT_EQ(c.dampingRatio, 1.0f);
}

TEST(PDController, NoSpringWithoutSizeOrPositiveGravity) {
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 1.0f, 0.0f);
  EXPECT_EQ(c.stiffness, 0.0f);
  EXPECT_EQ(c.damping, 0.0f);
  c.springScale = 4.0f;
  c.setFrequency(2.0f, 0.0f);
  EXPECT_EQ(c.stiffness, 0.0f);
  c.setFrequency(2.0f, -32.0f);
  EXPECT_EQ(c.stiffness, 0.0f);
  EXPECT_EQ(c.damping, 0.0f);
}

TEST(PDController, SetFrequencyFollowsANewLoad) {
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 1.0f, 4.0f);
  c.setFrequency(4.0f, 32.0f);  // twice the mass: twice k and c
  EXPECT_NEAR(c.stiffness, 64.0f, 2e-4f);
  EXPECT_NEAR(c.damping, -32.0f, 2e-4f);
}

struct ComputeCase {
  float limit;
  float error;
  float rate;
  float out;
};

TEST(PDController, ComputeTable) {
  const ComputeCase cases[] = {
      {0.0f, 1.0f, 1.0f, 16.0f},    // 32 - 16
      {0.0f, 1.0f, 3.0f, 32.0f},    // 32 - 48 is negative: the spring alone
      {0.0f, -1.0f, 0.0f, -32.0f},  // no limit: a negative spring term stays
      {0.5f, 2.0f, 0.0f, 16.0f},    // error clamped to 0.5
      {0.5f, -1.0f, 0.0f, 0.0f},    // and to 0 below
  };
  for (const ComputeCase& k : cases) {
    SPDController c;
    c.reset();
    c.stiffness = 32.0f;
    c.damping = -16.0f;
    c.errorLimit = k.limit;
    EXPECT_EQ(c.compute(k.error, k.rate), k.out) << k.error << " " << k.rate;
    EXPECT_EQ(c.lastError, k.error);  // remembered unclamped
    EXPECT_EQ(c.lastRate, k.rate);
  }
}

}  // namespace
