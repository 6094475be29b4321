/*
 * Checks the locomotion arithmetic against values worked out by hand, calling the functions
 * directly with no scene or model. Results that pass through division or trigonometry are compared
 * with a tolerance, while table entries and values passed straight through are compared exactly.
 * The cases favour the edges where a function changes branch.
 */
#include "characters/human_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

TEST(HumanLocomotion, GaitTargets) {
  // Both thresholds are inclusive, 0.625 is the midpoint between them, and the last row shows a
  // forced walk winning over a full run.
  const struct {
    float s;
    bool walk;
    float w, r;
  } cases[] = {{0.3f, false, 1, 0}, {0.625f, false, 0.5f, 0.5f}, {0.95f, false, 0, 1}, {0.95f, true, 1, 0}};
  for (const auto& c : cases) {
    // Starting at -1, outside the range of the weights, makes an output that was never written
    // fail.
    float w = -1, r = -1;
    humanGaitWeightTargets(c.s, c.walk, w, r);
    EXPECT_NEAR(w, c.w, 1e-6f) << c.s;
    EXPECT_NEAR(r, c.r, 1e-6f) << c.s;
  }
}

TEST(HumanLocomotion, FreeDirectionSplitsTheInputIntoAmounts) {
  const SDirectionAmounts diagonal = humanDirectionAmounts({1, 0, 1}, true);
  EXPECT_NEAR(diagonal.forward, 0.5f, 1e-6f);
  EXPECT_NEAR(diagonal.right, 0.5f, 1e-6f);
  // Exact, because this quadrant never writes back or left and they keep their default 0.
  EXPECT_EQ(diagonal.back + diagonal.left, 0.0f);
  const SDirectionAmounts backLeft = humanDirectionAmounts({-1, 0, -1}, true);
  EXPECT_NEAR(backLeft.back, 0.5f, 1e-6f);
  EXPECT_NEAR(backLeft.left, 0.5f, 1e-6f);
  // Without free direction the sideways 0.4 is ignored and back is the plain 0.5, not a share of
  // an angle.
  const SDirectionAmounts straight = humanDirectionAmounts({0.4f, 0, -0.5f}, false);
  EXPECT_EQ(straight.forward, 0.0f);
  EXPECT_EQ(straight.back, 0.5f);
  EXPECT_EQ(straight.right, 0.0f);
}

TEST(HumanLocomotion, SideEntriesDependOnTheForwardAmount) {
  int32_t rw, rr, lw, lr;
  humanSideEntries(false, rw, rr, lw, lr);
  EXPECT_EQ(rw, 5);
  EXPECT_EQ(rr, 11);
  EXPECT_EQ(lw, 6);
  EXPECT_EQ(lr, 12);
  humanSideEntries(true, rw, rr, lw, lr);
  EXPECT_EQ(rw, 3);
  EXPECT_EQ(rr, 9);
  EXPECT_EQ(lw, 4);
  EXPECT_EQ(lr, 10);
}

TEST(HumanLocomotion, SpeedAndPlaybackRateOverDirections) {
  SHumanGaitClips clips;
  // The first value over the second gives the speed: 6.0 / 0.5 = 12 for the forward run.
  clips.walk[0] = {2.0f, 1.0f};  // 2 ft/s forward
  clips.run[0] = {6.0f, 0.5f};   // 12 ft/s
  clips.walk[2] = {1.0f, 1.0f};  // 1 ft/s right
  clips.run[2] = {4.0f, 0.5f};   // 8 ft/s
  const SDirectionAmounts a = humanDirectionAmounts({1, 0, 1}, true);
  // 0.5 x (0.5 x 2 + 0.5 x 12) + 0.5 x (0.5 x 1 + 0.5 x 8) = 3.5 + 2.25.
  EXPECT_NEAR(humanGaitSpeed(clips, a, 0.5f, 0.5f, true), 5.75f, 1e-5f);
  // W = 0.5 + 0.5, R = 0.25 + 0.25: 1 + 0.5 x (2 - 1).
  EXPECT_NEAR(humanPlaybackScale(clips, a, 0.5f), 1.5f, 1e-6f);
  EXPECT_EQ(humanPlaybackScale(clips, a, 0.0f), 1.0f);
  const SDirectionAmounts fwd = humanDirectionAmounts({0, 0, 1}, false);
  // The forward amount is 1, so 0.5 x 2 + 0.5 x 12 = 7.
  EXPECT_NEAR(humanGaitSpeed(clips, fwd, 0.5f, 0.5f, false), 7.0f, 1e-5f);
}

TEST(HumanLocomotion, HeroesAndStanceTwoNeverTurnInPlace) {
  const struct {
    int32_t code;
    bool hero;
    int32_t stance;
    int32_t entry;
    float hold;
  } cases[] = {
      {0, false, 0, 0, 0.0f}, {2, false, 0, 18, 0.5f}, {1, false, 0, 19, 0.5f}, {2, true, 0, 0, 0.0f},
      {1, false, 2, 0, 0.0f}, {3, false, 0, 1, 0.0f},  {7, true, 0, 2, 0.0f},
  };
  for (const auto& c : cases) {
    // Starts at 0 so that a row expecting no hold fails if a turn's 0.5 is written.
    float hold = 0.0f;
    EXPECT_EQ(humanMoveEntry(c.code, c.hero, c.stance, hold), c.entry) << c.code;
    EXPECT_EQ(hold, c.hold) << c.code;
  }
}

TEST(HumanLocomotion, FlippedSidewaysInputTurnsInsteadOfJumping) {
  const float dt = 0.01f;
  const CVector out = smoothLocomotionInput({1, 0, 0}, {-1, 0, 0}, dt);
  // From yaw pi/2 toward -pi/2 at 5 pi per second: one step of 0.15708.
  const float yaw = std::atan2(out.x, out.z);
  // The target is exactly half a turn away, so fabs accepts a step either way round.
  EXPECT_NEAR(std::fabs(yaw - kPi / 2.0f), 5.0f * kPi * dt, 1e-4f);
  // Easing x by component would have given 1 - 3 x 0.01 = 0.97 here.
  EXPECT_NEAR(out.length(), 1.0f, 1e-5f);
  // Agreeing signs move each component at 3 per second.
  const CVector same = smoothLocomotionInput({0.5f, 0, 0}, {1, 0, 1}, 0.1f);
  // 0.5 + 3 x 0.1 = 0.8, and z climbs from 0 to 0.3; neither reaches its target of 1.
  EXPECT_NEAR(same.x, 0.8f, 1e-6f);
  EXPECT_NEAR(same.z, 0.3f, 1e-6f);
}

TEST(HumanLocomotion, LeanWeightAndSide) {
  int32_t entry = 0;
  float weight = 0.0f;
  humanLean(kPi / 8.0f, 0.5f, entry, weight);
  EXPECT_EQ(entry, 84);
  EXPECT_NEAR(weight, 0.25f, 1e-6f);
  // The mirrored yaw gives -0.25 before the sign is flipped, so just the entry differs from the
  // case above.
  humanLean(-kPi / 8.0f, 0.5f, entry, weight);
  EXPECT_EQ(entry, 83);
  EXPECT_NEAR(weight, 0.25f, 1e-6f);
}

}  // namespace
