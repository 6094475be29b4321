// The spring-damper record lives in the base library (base/pd_controller.h);
// these are the rigid-body library's own expectations of it.
#include <gtest/gtest.h>

#include "base/math/pd_controller.h"

namespace {

TEST(SpringDamper, SetupFromMassAndGravity) {
  // Size 4: h = 2, w = sqrt(32 / 2) = 4; k = 2 * 16, c = -(2 * 1 * 2 * 4).
  SPDController c;
  c.reset();
  c.setup(2.0f, 32.0f, 1.0f, 4.0f);
  EXPECT_NEAR(c.stiffness, 32.0f, 1e-4f);
  EXPECT_NEAR(c.damping, -16.0f, 1e-4f);
  EXPECT_EQ(c.springScale, 4.0f);
  EXPECT_EQ(c.dampingRatio, 1.0f);
}

TEST(SpringDamper, NoSpringWithoutSizeOrPositiveGravity) {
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

TEST(SpringDamper, SetFrequencyFollowsANewLoad) {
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

TEST(SpringDamper, ComputeTable) {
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
