#include "base/core/time_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

class TimeScale : public ::testing::Test {
 protected:
  void SetUp() override { g_timeScaleManager->reset(); }
  void TearDown() override { g_timeScaleManager->reset(); }
  CTimeScaleManager& m = *g_timeScaleManager;
};

TEST_F(TimeScale, RampsAreGeometric) {
  STimeRamp ramp;
  ramp.init(1.0f, 0.25f, 2.0f);
  struct SCase {
    float elapsed;
    float factor;  // 0.25^(elapsed / 2)
  };
  for (const SCase& c : {SCase{0.0f, 1.0f}, SCase{0.5f, 0.70710678f}, SCase{1.0f, 0.5f}, SCase{1.5f, 0.35355339f},
                         SCase{2.0f, 0.25f}, SCase{3.0f, 0.25f}, SCase{-1.0f, 0.25f}}) {
    ramp.setElapsed(c.elapsed);
    EXPECT_NEAR(ramp.getFactor(), c.factor, 1e-6f) << c.elapsed;
  }
}

TEST_F(TimeScale, SettingOneEndKeepsTheRampsPlace) {
  struct SCase {
    bool setFrom;
    float factor;  // the new end, set halfway through a ramp from 1.0 to 0.25 over 2 s
    float halfway;
  };
  for (const SCase& c : {SCase{true, 4.0f, 1.0f}, SCase{false, 4.0f, 2.0f}}) {
    STimeRamp ramp;
    ramp.init(1.0f, 0.25f, 2.0f);
    ramp.setElapsed(1.0f);
    if (c.setFrom) {
      ramp.setFrom(c.factor);
    } else {
      ramp.setTo(c.factor);
    }
    EXPECT_EQ(ramp.getElapsed(), 1.0f) << c.setFrom;
    EXPECT_EQ(ramp.getDuration(), 2.0f) << c.setFrom;
    EXPECT_NEAR(ramp.getFactor(), c.halfway, 1e-6f) << c.setFrom;
  }
}

TEST_F(TimeScale, SetTimeFactorAppliesAtOnceToEveryChannel) {
  m.setMasterTimeFactor(1.0f);
  m.rampTimeFactor(0.5f, 0.0f);
  STimeChannelRef ref;
  for (int32_t channel = 0; channel < 6; ++channel) {
    ref.setChannel(channel);
    EXPECT_FLOAT_EQ(ref.getTimeFactor(), 0.5f);
  }
  for (int32_t i = 0; i < 100; ++i) m.update(0.1f);
  EXPECT_FLOAT_EQ(m.getFactorCached(5), 0.5f);
  EXPECT_TRUE(m.isOverrideActive());
}

TEST_F(TimeScale, OverrideToOneEndsOneUpdateLate) {
  m.rampTimeFactor(0.5f, 0.0f);
  m.rampTimeFactor(1.0f, 2.0f);
  EXPECT_FLOAT_EQ(m.getFactorCached(5), 0.5f);
  m.update(1.0f);
  EXPECT_NEAR(m.getFactorCached(5), std::sqrt(0.5f), 1e-6f);
  m.update(1.0f);  // elapsed reaches 2 s: the test saw 1 s, so still active
  EXPECT_TRUE(m.isOverrideActive());
  EXPECT_FLOAT_EQ(m.getFactorCached(5), 1.0f);
  m.update(0.0f);
  EXPECT_FALSE(m.isOverrideActive());
}

TEST_F(TimeScale, MasterFactorMultipliesTheRampStart) {
  m.rampTimeFactor(0.5f, 0.0f);
  m.setMasterTimeFactor(2.0f);
  m.rampTimeFactor(0.25f, 1.0f);
  // The ramp starts from 0.5 x 2 = 1.0; a lookup multiplies by 2 again.
  EXPECT_FLOAT_EQ(m.getFactorCached(5), 2.0f);
}

TEST_F(TimeScale, OutOfRangeChannelBecomesTheGlobalOne) {
  for (int32_t channel : {-1, 6}) {
    STimeChannelRef ref;
    ref.setChannel(channel);
    EXPECT_FLOAT_EQ(ref.getTimeFactor(), 1.0f);
    EXPECT_EQ(ref.channel, 5);
  }
}

TEST_F(TimeScale, NonPositiveFactorsAreClampedAboveZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {0.0f, -1.0f, nan}) {
    m.reset();
    m.rampTimeFactor(bad, 1.0f);
    m.update(0.5f);
    const float factor = m.getFactorCached(5);
    EXPECT_TRUE(std::isfinite(factor)) << bad;
    EXPECT_GT(factor, 0.0f) << bad;
    m.setMasterTimeFactor(bad);
    EXPECT_FLOAT_EQ(m.getMasterTimeFactor(), kMinimumTimeFactor);
    m.setMasterTimeFactor(1.0f);
    m.setTimedFactor(bad, 1.0f);
    EXPECT_TRUE(std::isfinite(m.getFactorCached(5)));
  }
}

TEST_F(TimeScale, TimedFactorAppliesForItsSeconds) {
  m.setTimedFactor(0.5f, 1.0f);
  STimeChannelRef ref;
  ref.setChannel(0);
  EXPECT_FLOAT_EQ(ref.getTimeFactor(), 0.5f);
  m.update(1.0f);
  EXPECT_FLOAT_EQ(ref.getTimeFactor(), 1.0f);
}
