#include "fishing/fish_on.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/math/random.h"
#include "fishing/line.h"
#include "fishing/point_mass.h"
#include "platform/rumble.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

// A fish stand-in: it swims by itself (speed along its swim direction) when
// the test calls swim(), and records what the line tells it.
class CFakeFish final : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return weight; }
  float getStamina() const override { return stamina; }
  bool isExhausted() const override { return exhausted; }
  bool isLanded() const override { return landed; }
  CVector getPosition() const override { return position; }
  CVector getMouthPosition() const override { return position + CVector(0, 0, -0.25f); }
  CVector getSwimDirection() const override { return swimDirection; }
  void setLineHeld(bool held) override { lineHeld = held; }
  float getTopHeight() const override { return position.y + 0.5f; }
  void moveKeepingOrientation(const CVector& to) override { position = to; }
  bool isLiftable() const override { return liftable; }
  void setLinePull(const SFishLinePull& pull) override { pulls.push_back(pull); }

  void swim(float dt) { position += swimDirection * (speed * dt); }

  float weight = 3.0f;
  float stamina = 1.0f;
  bool exhausted = false;
  bool landed = false;
  bool liftable = false;
  bool lineHeld = false;
  float speed = 0.0f;
  CVector position;
  CVector swimDirection;
  std::vector<SFishLinePull> pulls;
};

// Tip and rod target at the origin and the fish on the z axis at their
// height: every move is along the axis, so distances to the tip are exactly
// what the line gives or takes.
class FishOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fish.position = CVector(0, 0, 50);
    frame.dt = kFrame;
    frame.tipNode = &tip;
    frame.lureNode = &lure;
    frame.forward = CVector(0, 0, 1);
    frame.side = CVector(1, 0, 0);
    frame.lineStrength = 10.0f;
    frame.rumbleSlot = 0;
    g_rumbleTable->bind(0, true);
  }
  void TearDown() override { g_rumbleTable->bind(0, false); }

  float distance() const { return fish.position.length(); }
  void clearRumble() { startRumble(0, 0.0f, 0.0f, 0.0f); }
  float rumbleLeft() const { return static_cast<float>(g_rumbleTable->records[0].leftSpeed) / 65535.0f; }

  void frameOf(float swimSpeed) {
    fish.speed = swimSpeed;
    fish.swim(frame.dt);
    model.step(frame);
  }

  CFakeFish fish;
  PhysicsNode tip{10.0f};
  LureNode lure{1.0f, nullptr};
  SFishOnFrame frame;
  CFishOnModel model;
};

TEST_F(FishOnTest, HookingStartsAfreshWithTheDragPull) {
  model.tension = 0.8f;
  model.lossResult = 1;
  frame.dragSetting = 3;
  model.setFish(&fish, frame.rodTarget, frame.dragSetting);
  EXPECT_EQ(model.tension, 0.0f);
  EXPECT_EQ(model.lossResult, 0);
  EXPECT_EQ(model.fishPull, CVector(3, 0, 0));
  ASSERT_EQ(fish.pulls.size(), 1u);
  EXPECT_EQ(fish.pulls[0].mode, SFishLinePull::kDrag);
  // Toward the rod target, 2 x drag setting long.
  EXPECT_EQ(fish.pulls[0].pull, CVector(0, 0, -6));
}

TEST_F(FishOnTest, DragSettingOneHoldsBelowTwoPoundsAndSlipsFromTwo) {
  struct Case {
    float weight;
    bool holds;
  } cases[] = {{1.5f, true}, {1.99f, true}, {2.0f, false}, {4.0f, false}};
  for (const Case& c : cases) {
    SetUp();
    model = CFishOnModel();
    fish.weight = c.weight;
    fish.swimDirection = CVector(0, 0, 1);
    frame.dragSetting = 1;
    model.setFish(&fish, frame.rodTarget, 1);
    const float start = distance();
    for (int i = 0; i < 64; ++i) {
      clearRumble();
      frameOf(2.0f);
      EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kDrag) << c.weight;
    }
    if (c.holds) {
      // The fish loses what it swam each frame; the line force is its pull.
      EXPECT_NEAR(distance(), start, 1e-3f) << c.weight;
      EXPECT_FLOAT_EQ(model.lineForce, c.weight);
      EXPECT_NEAR(rumbleLeft(), 0.3f, 1e-4f);
    } else {
      // It takes 2 ft/s of line for 2 s; the line force is the drag.
      EXPECT_NEAR(distance(), start + 4.0f, 1e-3f) << c.weight;
      EXPECT_FLOAT_EQ(model.lineForce, 2.0f);
      EXPECT_EQ(rumbleLeft(), 0.0f);
    }
    // 2 s at 0.5 per second reaches any target up to 1: target tension is
    // lineForce / pound test.
    EXPECT_NEAR(model.tension, model.lineForce / 10.0f, 1e-5f) << c.weight;
    // Drag pull: toward the rod, 2 x drag setting.
    EXPECT_NEAR(fish.pulls.back().pull.length(), 2.0f, 1e-5f);
  }
}

TEST_F(FishOnTest, AFishPastTheLongestLineIsPulledBackTo200Feet) {
  fish.position = CVector(0, 0, 210);
  fish.swimDirection = CVector(0, 0, 1);
  fish.weight = 3.0f;
  model.setFish(&fish, frame.rodTarget, 1);
  clearRumble();
  frameOf(0.32f);  // 0.01 ft farther this frame
  EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kMaxed);
  EXPECT_NEAR(distance(), 200.0f, 1e-3f);
  EXPECT_FLOAT_EQ(model.lineForce, 3.0f);
  EXPECT_NEAR(rumbleLeft(), 0.4f, 1e-4f);
  // From 200 the fish takes drag line again until it passes 200.1.
  int maxedFrames = 0;
  for (int i = 0; i < 40; ++i) {
    frameOf(0.32f);
    if (fish.pulls.back().mode == SFishLinePull::kMaxed) {
      ++maxedFrames;
      EXPECT_NEAR(distance(), 200.0f, 1e-3f);
    } else {
      EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kDrag);
      EXPECT_LE(distance(), 200.1001f);
    }
  }
  EXPECT_GE(maxedFrames, 3);
}

TEST_F(FishOnTest, SlackHoldsUntilReeledBackBelowZero) {
  model.setFish(&fish, frame.rodTarget, 1);
  // The fish swims 2 ft toward the tip in one frame: 2 ft of slack.
  fish.swimDirection = CVector(0, 0, -1);
  frameOf(64.0f);
  EXPECT_TRUE(model.isSlack);
  EXPECT_FLOAT_EQ(model.slackLine, 2.0f);
  EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kSlack);
  EXPECT_EQ(fish.pulls.back().pull, CVector(0, 0, 0));
  EXPECT_FLOAT_EQ(model.getTargetTension(10.0f), -2.0f * 0.02f);
  // Reeling at 1 takes 1/32 ft per frame: 2 ft are gone after 64 frames,
  // but only falling below 0 ends the slack (frame 65).
  fish.swimDirection = CVector(0, 0, 0);
  frame.reel = 1.0f;
  const float held = distance();
  for (int n = 1; n <= 64; ++n) {
    clearRumble();
    frameOf(0.0f);
    ASSERT_TRUE(model.isSlack) << n;
    EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kSlack);
    EXPECT_FLOAT_EQ(model.slackLine, 2.0f - n / 32.0f);
    EXPECT_EQ(rumbleLeft(), 0.0f);
  }
  EXPECT_EQ(distance(), held);  // slack line moves nothing
  frameOf(0.0f);
  EXPECT_FALSE(model.isSlack);
  EXPECT_EQ(model.slackLine, 0.0f);
  EXPECT_NEAR(rumbleLeft(), 0.8f, 1e-4f);
  frameOf(0.0f);
  EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kReeling);
  EXPECT_NEAR(distance(), held - 1.0f / 32.0f, 1e-4f);
}

TEST_F(FishOnTest, AnExhaustedFishReelsFasterWithFullTermsAndNoLossRoll) {
  fish.stamina = 0.0f;
  fish.exhausted = true;
  fish.weight = 4.0f;
  fish.swimDirection = CVector(0, 0, 1);
  frame.reel = 0.4f;
  frame.reelFactor = 1.0f;
  model.setFish(&fish, frame.rodTarget, 1);
  const float start = distance();
  frameOf(1.0f);  // swims 1/32 ft away
  EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kReeling);
  // a = b = 1 (2k = 1.4 would give b = 0.4): line force |pull| + weight / 2;
  // the fish loses its gain and 0.4 x 1.75 / 32 ft more.
  EXPECT_FLOAT_EQ(model.lineForce, 4.0f + 2.0f);
  EXPECT_NEAR(distance(), start - 0.4f * 1.75f / 32.0f, 1e-4f);

  struct Case {
    float tension, hud;
  } cases[] = {{1.6f, 0.5f}, {0.6f, 0.3f}, {-1.4f, -0.5f}, {-0.2f, -0.1f}};
  for (const Case& c : cases) {
    model.tension = c.tension;
    EXPECT_FLOAT_EQ(model.getHudTension(), c.hud) << c.tension;
  }
  model.tension = 1.0f;
  const uint32_t seed = randomSeed;
  for (int i = 0; i < 320; ++i) EXPECT_EQ(model.rollLineLoss(kFrame), 0);
  EXPECT_EQ(randomSeed, seed);  // no draw at all
}

// What tires a fish is the rod's tension fraction, 0.5 + 0.5 x tension:
// above 0.66, or above 0.5 while the reel turns. A 3.6-lb bass running away
// from a full reel (factor 1: k = 1, a = b = 1) pulls 3.6 + 0.5 x 3.6 =
// 5.4 lb: 0.45 on a 12-lb line, a fraction of 0.725, so it tires. Let go of
// the reel and the drag (3: 6 lb) holds it at its own 3.6 lb, 0.3 and 0.65,
// and it rests; the rod pulled full back adds 4 lb: 7.6 / 12 and 0.8167.
TEST_F(FishOnTest, ABassOnATwelvePoundLineTiresWhileReeledOrPumped) {
  struct Case {
    float line, reel, stickY;
    int32_t drag;
    int32_t mode;
    float force, tension, fraction;
    bool tires;
  } cases[] = {
      {12.0f, 1.0f, 0.0f, 3, SFishLinePull::kReeling, 5.4f, 0.45f, 0.725f, true},
      {12.0f, 0.0f, 0.0f, 3, SFishLinePull::kDrag, 3.6f, 0.3f, 0.65f, false},
      {12.0f, 0.0f, -1.0f, 3, SFishLinePull::kDrag, 7.6f, 7.6f / 12.0f, 0.8166667f, true},
      {12.0f, 0.0f, 0.0f, 1, SFishLinePull::kDrag, 2.0f, 2.0f / 12.0f, 0.5833333f, false},
      {12.0f, 0.0f, -1.0f, 1, SFishLinePull::kDrag, 6.0f, 0.5f, 0.75f, true},
      {8.0f, 1.0f, 0.0f, 3, SFishLinePull::kReeling, 5.4f, 0.675f, 0.8375f, true},
  };
  for (const Case& c : cases) {
    fish = CFakeFish();
    fish.position = CVector(0, 0, 50);
    fish.weight = 3.6f;
    fish.stamina = 10.0f;
    fish.swimDirection = CVector(0, 0, 1);
    model = CFishOnModel();
    frame.lineStrength = c.line;
    frame.reel = c.reel;
    frame.reelFactor = 1.0f;
    frame.stickY = c.stickY;  // back: away from the fish
    frame.dragSetting = c.drag;
    model.setFish(&fish, frame.rodTarget, c.drag);
    // Two seconds of a 4-ft/s run: the tension climbs 0.5 a second.
    for (int32_t i = 0; i < 64; ++i) frameOf(4.0f);
    EXPECT_EQ(fish.pulls.back().mode, c.mode) << c.line << " " << c.reel << " " << c.stickY << " " << c.drag;
    EXPECT_FLOAT_EQ(model.lineForce, c.force) << c.line << " " << c.reel << " " << c.stickY << " " << c.drag;
    EXPECT_NEAR(model.tension, c.tension, 1e-5f) << c.line << " " << c.reel << " " << c.stickY << " " << c.drag;
    const float fraction = 0.5f + 0.5f * model.getHudTension();
    EXPECT_NEAR(fraction, c.fraction, 1e-5f);
    EXPECT_EQ(fraction > 0.66f || (c.reel > 0.0f && fraction > 0.5f), c.tires)
        << c.line << " " << c.reel << " " << c.stickY << " " << c.drag;
  }
}

TEST_F(FishOnTest, ReelFactorZeroGivesNoReelingTerm) {
  fish.swimDirection = CVector(0, 0, 1);
  frame.reel = 1.0f;
  frame.reelFactor = 0.0f;
  model.setFish(&fish, frame.rodTarget, 1);
  frameOf(64.0f);  // 2 ft away, more than the reel takes in
  EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kReeling);
  EXPECT_EQ(model.lineForce, 0.0f);  // a = b = 0
  EXPECT_TRUE(std::isfinite(model.tension));
}

// The loss roll against an independent run of the program's generator: a
// roll every 0.2 s (7 frames of 1/32 s carry 0.21875 s), chance 2 % at
// |t| = 0.7 rising linearly to 4 % at 1.
TEST_F(FishOnTest, LossRollsEveryFifthOfASecondAtTheStatedChance) {
  model.setFish(&fish, frame.rodTarget, 1);
  struct Case {
    float tension;
    double chance;
    int32_t sign;
  } cases[] = {{0.7f, 0.02, 1}, {-0.85f, 0.03, -1}, {1.0f, 0.04, 1}, {-3.0f, 0.04, -1}};
  for (const Case& c : cases) {
    randomSeed = 12345;
    uint32_t word = 12345;
    model.tension = c.tension;
    model.lossTimer = 0.0f;
    float timer = 0.0f;
    int losses = 0;
    for (int i = 0; i < 20000; ++i) {
      const int32_t got = model.rollLineLoss(kFrame);
      timer += kFrame;
      int32_t expected = 0;
      if (timer >= 0.2f) {
        timer -= 0.2f;
        const double r = static_cast<double>(randomStep(word)) / 2147483648.0;
        if (r < c.chance) expected = c.sign;
      }
      ASSERT_EQ(got, expected) << c.tension << " frame " << i;
      if (got != 0) ++losses;
    }
    // 20000 frames hold 3125 rolls.
    EXPECT_NEAR(losses / 3125.0, c.chance, 0.012) << c.tension;
  }
  // Below 0.7 nothing is drawn and the timer keeps its value.
  model.tension = 0.69f;
  model.lossTimer = 0.1f;
  const uint32_t seed = randomSeed;
  EXPECT_EQ(model.rollLineLoss(1.0f), 0);
  EXPECT_EQ(randomSeed, seed);
  EXPECT_EQ(model.lossTimer, 0.1f);
}

TEST_F(FishOnTest, LandingNeedsAnExhaustedFishAtTheRodOrALiftableOne) {
  EXPECT_FALSE(model.canLandFish(0));
  model.setFish(&fish, frame.rodTarget, 1);
  EXPECT_FALSE(model.canLandFish(0));
  fish.exhausted = true;
  EXPECT_TRUE(model.canLandFish(0));
  EXPECT_FALSE(model.canLandFish(1));
  fish.liftable = true;
  EXPECT_TRUE(model.canLandFish(5));
  fish.landed = true;
  EXPECT_FALSE(model.canLandFish(0));
}

TEST_F(FishOnTest, TheLureRidesInTheMouthAndTugsReachTheFish) {
  model.setFish(&fish, frame.rodTarget, 1);
  fish.swimDirection = CVector(0, 0, 1);
  frame.tugLeft = true;
  frame.tugBack = true;
  frameOf(1.0f);
  EXPECT_EQ(lure.position, fish.getMouthPosition());
  EXPECT_TRUE(fish.pulls.back().tugLeft);
  EXPECT_FALSE(fish.pulls.back().tugRight);
  EXPECT_TRUE(fish.pulls.back().tugBack);
  EXPECT_FLOAT_EQ(model.hookedTime, kFrame);
  EXPECT_EQ(model.lastFishPos, fish.position);
}

// Reeling draws a fish at the surface across it, never up out of it; a deep
// fish comes straight at the rod target; within half a foot of it
// (horizontally) the line holds the fish.
TEST_F(FishOnTest, ReelingKeepsASurfaceFishInTheWaterAndHoldsItAtTheRod) {
  const float surface = lineWaterHeight(CVector(0, 0, 20));
  frame.rodTarget = CVector(0, surface + 6.0f, 0);
  tip.position = frame.rodTarget;
  struct Case {
    float depth;  // the fish's height below the surface
    bool level;   // moved horizontally only
  } cases[] = {{0.5f, true}, {1.4f, true}, {3.0f, false}};
  for (const Case& c : cases) {
    model = CFishOnModel();
    fish.position = CVector(0, surface - c.depth, 20);
    model.setFish(&fish, frame.rodTarget, 1);
    frame.reel = 1.0f;
    frame.reelFactor = 1.0f;
    fish.swimDirection = CVector(0, 0, 0);
    frameOf(0.0f);
    EXPECT_EQ(fish.pulls.back().mode, SFishLinePull::kReeling) << c.depth;
    if (c.level) {
      EXPECT_EQ(fish.position.y, surface - c.depth) << c.depth;
      EXPECT_NEAR(fish.position.z, 20.0f - 1.0f / 32.0f, 1e-5f) << c.depth;
    } else {
      EXPECT_GT(fish.position.y, surface - c.depth) << c.depth;
    }
  }
  // Within 0.5 ft horizontally the line holds the fish; the next step frees
  // it again before deciding.
  model = CFishOnModel();
  fish.position = CVector(0.3f, surface - 3.0f, 0.3f);
  model.setFish(&fish, frame.rodTarget, 1);
  frameOf(0.0f);
  EXPECT_TRUE(fish.lineHeld);
  fish.position = CVector(0, surface - 3.0f, 20);
  model.setFish(&fish, frame.rodTarget, 1);
  frameOf(0.0f);
  EXPECT_FALSE(fish.lineHeld);
}

}  // namespace
