#include "fishing/tug_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kFrame = 1.0f / 32.0f;

struct Frame {
  bool left, right, forward, back;
};

// One controller frame: filter (copies last frame's fired flags), then step.
std::vector<Frame> run(TugFilter& f, const std::vector<std::pair<float, float>>& sticks) {
  std::vector<Frame> seen;
  for (const auto& [x, y] : sticks) {
    SCastInput in;
    in.stickX = x;
    in.stickY = y;
    f.filter(in);
    f.update(kFrame);
    seen.push_back({in.tugLeft, in.tugRight, in.tugForward, in.tugBack});
  }
  return seen;
}

TEST(TugFilter, NamesAndStartState) {
  TugFilter f;
  const char* names[] = {"LEFT", "RIGHT", "BACK", "FORWARD"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(f.detectors[i].name, names[i]);
    EXPECT_EQ(f.detectors[i].state, 0);
    EXPECT_FALSE(f.detectors[i].fired);
  }
}

TEST(TugFilter, FlickFiresOneFrameLateForOneFrame) {
  struct Case {
    float sign;
    bool isX;
    int which;  // 0 left, 1 right, 2 forward, 3 back
  } cases[] = {{1, true, 1}, {-1, true, 0}, {1, false, 2}, {-1, false, 3}};
  for (const Case& c : cases) {
    TugFilter f;
    std::vector<std::pair<float, float>> sticks;
    for (float v : {0.1f, 0.5f, 0.95f, 0.95f, 0.95f}) {
      sticks.push_back(c.isX ? std::make_pair(c.sign * v, 0.0f) : std::make_pair(0.0f, c.sign * v));
    }
    const auto seen = run(f, sticks);
    // Detected in the third frame's step; seen in the fourth frame only.
    for (size_t i = 0; i < seen.size(); ++i) {
      const bool flags[4] = {seen[i].left, seen[i].right, seen[i].forward, seen[i].back};
      for (int d = 0; d < 4; ++d) EXPECT_EQ(flags[d], d == c.which && i == 3) << c.which << " frame " << i;
    }
  }
}

TEST(TugFilter, SlowPushNeverFiresUntilReleased) {
  TugFilter f;
  // 0.5 enters the rising state with 0.1 s; frames step it 0.1, 0.06875,
  // 0.0375, 0.00625, -0.025: the fifth held frame sees it at 0 or less.
  std::vector<std::pair<float, float>> sticks(6, {0.5f, 0.0f});
  sticks.push_back({1.0f, 0.0f});
  sticks.push_back({1.0f, 0.0f});
  auto seen = run(f, sticks);
  for (const Frame& fr : seen) EXPECT_FALSE(fr.right);
  EXPECT_EQ(f.detectors[TugFilter::kRight].state, 2);
  // Back to rest, then a flick fires again.
  seen = run(f, {{0.0f, 0.0f}, {0.95f, 0.0f}, {0.95f, 0.0f}});
  EXPECT_FALSE(seen[1].right);
  EXPECT_TRUE(seen[2].right);
}

TEST(TugFilter, PushJustInsideTheWindowStillFires) {
  TugFilter f;
  // Rising frame, then three held frames (timer 0.1 -> 0.00625 still above
  // 0), then the flick.
  auto seen = run(f, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0.95f, 0}, {0.95f, 0}});
  EXPECT_TRUE(seen[5].right);
}

TEST(TugFilter, DiagonalIsNormalisedAndHoldingFiresOnce) {
  TugFilter f;
  SCastInput in;
  in.stickX = 1;
  in.stickY = 1;
  f.filter(in);
  EXPECT_NEAR(in.stickX, 0.70710678f, 1e-6f);
  EXPECT_NEAR(in.stickY, 0.70710678f, 1e-6f);
  f.update(kFrame);
  auto seen = run(f, std::vector<std::pair<float, float>>(10, {1.0f, 1.0f}));
  for (const Frame& fr : seen) EXPECT_FALSE(fr.right || fr.forward);

  TugFilter held;
  seen = run(held, std::vector<std::pair<float, float>>(20, {0.0f, 1.0f}));
  int fires = 0;
  for (const Frame& fr : seen) fires += fr.forward ? 1 : 0;
  EXPECT_EQ(fires, 1);
  EXPECT_TRUE(seen[1].forward);
}

TEST(TugFilter, ActionDecaysWithoutCrossingZero) {
  // Decay 4 ft/s per second over 1/32 s: 0.125 per frame.
  CVector a(1.0f, -0.1f, -0.5f);
  decayAction(a, 4.0f, kFrame);
  EXPECT_FLOAT_EQ(a.x, 0.875f);
  EXPECT_FLOAT_EQ(a.y, 0.0f);
  EXPECT_FLOAT_EQ(a.z, -0.375f);
  for (int i = 0; i < 7; ++i) decayAction(a, 4.0f, kFrame);
  EXPECT_EQ(a, CVector(0, 0, 0));
}

}  // namespace
