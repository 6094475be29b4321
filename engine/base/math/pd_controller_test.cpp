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

}  // namespace
