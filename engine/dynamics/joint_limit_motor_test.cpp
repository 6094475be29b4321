/*
 * Checks the stop test, the parameter store and the plane basis; the stop and parameter tests
 * share one record, which SetUp refills with the world's defaults before each test.
 */
#include "dynamics/joint_limit_motor.h"

#include <cmath>

#include "dynamics/dynamics_test_util.h"

namespace {

class JointLimitMotorTest : public WorldTest {
 protected:
  rbxJointLimitMotor lm{};
  void SetUp() override { lm.init(world); }
};

TEST_F(JointLimitMotorTest, StopsAreInclusiveAndErrorsWrap) {
  lm.lostop = -1.0f;
  lm.histop = 1.0f;
  EXPECT_TRUE(lm.testRotationalLimit(-1.0f));
  EXPECT_EQ(lm.limit, 1);
  EXPECT_TRUE(lm.testRotationalLimit(1.0f));
  EXPECT_EQ(lm.limit, 2);
  EXPECT_FALSE(lm.testRotationalLimit(0.0f));
  EXPECT_EQ(lm.limit, 0);
  // 4.5 lies 3.5 past the high stop, which is more than pi, so the recorded error is a full turn
  // lower: 3.5 - 6.283 = about -2.783.
  lm.testRotationalLimit(4.5f);
  EXPECT_FLOAT_EQ(lm.limitError, 3.5f - 6.2831853f);
}

TEST_F(JointLimitMotorTest, SetIgnoresOutOfRangeValues) {
  lm.set(kParamFMax, 2.0f);
  lm.set(kParamFMax, -1.0f);
  EXPECT_EQ(lm.get(kParamFMax), 2.0f);
  // 1.5 is outside [0, 1], so the value read next is still the 1.0 that init stored.
  lm.set(kParamFudgeFactor, 1.5f);
  EXPECT_EQ(lm.get(kParamFudgeFactor), 1.0f);
  lm.set(99, 5.0f);
  EXPECT_EQ(lm.get(99), 0.0f);
}

TEST_F(JointLimitMotorTest, PlaneSpaceIsOrthonormal) {
  const float ns[3][3] = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f}, {0.0f, 0.6f, -0.8f}};
  for (const auto& n : ns) {
    float p[3], q[3];
    rbPlaneSpace(n, p, q);
    EXPECT_NEAR(p[0] * n[0] + p[1] * n[1] + p[2] * n[2], 0.0f, 1e-6f);
    EXPECT_NEAR(q[0] * n[0] + q[1] * n[1] + q[2] * n[2], 0.0f, 1e-6f);
    EXPECT_NEAR(p[0] * q[0] + p[1] * q[1] + p[2] * q[2], 0.0f, 1e-6f);
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-6f);
  }
}

}  // namespace
