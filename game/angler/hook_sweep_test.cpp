// The hook-set sweep: 0.7 of rising lift without a fall.

#include <gtest/gtest.h>

#include <vector>

#include "angler/hook_sweep.h"

TEST(HookSweep, FramesUntilTheHookIsSet) {
  // Readings from 0; the frame (1-based) at which the sweep first holds
  // 0.7, or 0 for never. 6 x 0.125 = 0.75 is the first total over 0.7.
  const struct {
    std::vector<float> steps;
    int32_t setAt;
  } cases[] = {
      {{0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f}, 6},
      // A dip restarts the count: four more rising frames after it are not
      // enough, six are.
      {{0.125f, 0.125f, 0.125f, -0.01f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f}, 10},
      // Still frames change nothing.
      {{0.35f, 0.0f, 0.0f, 0.0f, 0.35f}, 5},
      {{0.7f}, 1},
      {{0.69f, -0.69f, 0.69f}, 0},
  };
  for (const auto& c : cases) {
    SHookSweep sweep;
    sweep.begin(0.0f);
    float v = 0.0f;
    int32_t setAt = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      v += c.steps[i];
      if (sweep.step(v, 1.0f / 60.0f) && setAt == 0) setAt = int32_t(i) + 1;
    }
    EXPECT_EQ(setAt, c.setAt) << c.steps.size();
  }
}

TEST(HookSweep, TheTimerRunsOnlyWhileRisingAndRestartsOnAFall) {
  SHookSweep sweep;
  sweep.begin(0.5f);
  EXPECT_EQ(sweep.last, 0.5f);
  sweep.step(0.6f, 0.25f);
  sweep.step(0.6f, 0.25f);
  EXPECT_FLOAT_EQ(sweep.timer, 0.5f);
  EXPECT_NEAR(sweep.amount, 0.1f, 1e-6f);
  sweep.step(0.4f, 0.25f);
  EXPECT_EQ(sweep.timer, 1.0f);
  EXPECT_EQ(sweep.amount, 0.0f);
  EXPECT_EQ(sweep.last, 0.4f);
}
