/*
 * Checks the fish controller in a test lake, mostly by calling one of its steps at a time so that
 * each result can be worked out by hand. A test sets the fish's pose, its shared fields and the
 * target or steer point, makes the call and compares what was written. The steps read many of
 * those fields, so the case loops set them anew before each call. The first fixture works without
 * a fight or lure goal; the second makes one current through think and checks the factors it
 * brings.
 */
#include "fish/fish_ai_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/ai_goal.h"
#include "fish/fight_goal.h"
#include "fish/fish_test_fixture.h"
#include "ai/nav_mesh.h"
#include "base/math/random.h"
#include "fishing/lure.h"
#include "world/water.h"

namespace {

constexpr float kPi = 3.14159265358979f;

SLevelActor fishAt(const char* name, const char* pos) { return {name, "CLMBass", {{"pos", pos}}}; }
SLevelActor propAt(const char* name, const char* pos) { return {name, "CTestProp", {{"pos", pos}}}; }

// Callers give yaw first because most cases turn only that way; CEulerAngles takes pitch first, so
// the two change places here.
void place(CActorBase* a, const CVector& p, float yaw = 0.0f, float pitch = 0.0f) {
  const CEulerAngles angles(pitch, yaw, 0.0f);
  a->moveToEuler(&p, &angles);
}

class FishControllerTest : public CFishLakeTest {
 protected:
  // One fish in open water, away from the island.
  void openOne(std::vector<SLevelActor> extra = {}) {
    // The extra actors go in ahead of the fish, whose controller looks for alligators just once,
    // in its constructor.
    std::vector<SLevelActor> actors = std::move(extra);
    actors.push_back(fishAt("Fish", "30, -5, 30"));
    openLake(std::move(actors));
    f = fish("Fish");
    ASSERT_NE(f, nullptr);
    c = &f->controller();
  }
  CTestFish* f = nullptr;
  CFishAiController* c = nullptr;
};

// The goals are added as fight, swim, school, run away, investigate, so the expected order comes
// from the list's sorting and not from the order of creation.
TEST_F(FishControllerTest, DefaultGoalsInPriorityOrderWithoutIdle) {
  openOne();
  ASSERT_EQ(c->goalCount(), 5);
  const int32_t expected[] = {eGoalFishInvestigate, eGoalFight, eGoalFishRunAway, eGoalSchool, eGoalSwim};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(c->goal(i)->getType(), expected[i]) << i;
  EXPECT_EQ(c->moveMode, kFishMoveMode);
  c->clearGoalsExceptIdle();
  EXPECT_EQ(c->goalCount(), 0);
}

TEST_F(FishControllerTest, ThreatsNearTheFishOrItsLure) {
  openOne({propAt("Alligator0", "90, -5, 90")});
  CLure lure;
  f->lure = &lure;
  const CVector fishPos(30, -5, 30);
  // In the first case the lure is more than 70 ft from the alligator, so the fish's own range of
  // 35 must raise the flag. The second sits exactly on that range, which is exclusive.
  struct Case {
    CVector alligator;
    CVector lure;
    bool threat;
  } cases[] = {
      {fishPos + CVector(34.9f, 0, 0), CVector(0, 0, 0), true},
      {fishPos + CVector(35.0f, 0, 0), CVector(200, 0, 200), false},
      // 30 from the lure, 70 from the fish: no threat; 29.9: threat.
      {CVector(30, -5, 100), CVector(30, -5, 70), false},
      {CVector(30, -5, 100), CVector(30, -5, 70.1f), true},
  };
  for (const Case& k : cases) {
    place(f, fishPos);
    place(actor("Alligator0"), k.alligator);
    place(&lure, k.lure);
    // The flag starts at the opposite of the expected value, so a check that writes nothing fails
    // the case.
    c->threatFlag = !k.threat;
    c->checkThreats();
    EXPECT_EQ(c->threatFlag, k.threat) << k.alligator.x << "," << k.alligator.z;
  }
}

// An empty list returns before any write, so a flag that was raised by other means survives the
// check.
TEST_F(FishControllerTest, NoAlligatorsLeavesTheFlag) {
  openOne();
  c->threatFlag = true;
  c->checkThreats();
  EXPECT_TRUE(c->threatFlag);
}

// A frozen controller, and every controller while the game pauses the AI,
// checks threats and does nothing more.
TEST_F(FishControllerTest, FrozenOrPausedControllerOnlyChecksThreats) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "AI paused" : "frozen");
    openOne({propAt("Alligator0", "40, -5, 30")});
    if (paused) {
      fishAiSettings().aiPaused = true;
    } else {
      c->setFreezeState(kAiFrozen, 0.0f);
    }
    // The alligator stands 10 ft away, well inside the 35 ft range, so the flag must rise even
    // though the frame stops right after the check.
    const CVector before = f->getPosition();
    f->fishFrame(1.0f / 30.0f);
    // The setting is shared by the whole process, so it is cleared before the expectations and
    // cannot carry over into the next pass.
    fishAiSettings().aiPaused = false;
    EXPECT_TRUE(c->threatFlag);
    // Still -1 because think was not reached and no goal was chosen.
    EXPECT_EQ(c->currentGoal, -1);
    EXPECT_EQ(f->getPosition(), before);
  }
}

TEST_F(FishControllerTest, OrientationRatesAndPitchLimit) {
  openOne();
  // In the last case the target pitch is about -1.279, so a step of 0.08 would go from -0.38 to
  // -0.452, and the limit holds it at -0.393.
  struct Case {
    int32_t levelKind;
    float startPitch;
    CVector toTarget;  // from the fish
    float pitch;       // expected after one step
    float yaw;
  } cases[] = {
      // Straight to the side: yaw pi/2 at 0.08 (and at 0.02 on the outdoor lake).
      {-1, 0.0f, CVector(10, 0, 0), 0.0f, 0.08f * kPi / 2},
      {kLevelKindOutdoor, 0.0f, CVector(10, 0, 0), 0.0f, 0.02f * kPi / 2},
      // 45 degrees up (pitch -pi/4): one step of 0.08.
      {-1, 0.0f, CVector(0, 10, 10), -0.08f * kPi / 4, 0.0f},
      // Already near the limit: held at -pi/8.
      {-1, -0.38f, CVector(0, 10, 3), -kPi / 8, 0.0f},
  };
  for (const Case& k : cases) {
    fishAiSettings().levelKind = k.levelKind;
    const CVector p(30, -5, 30);
    place(f, p, 0.0f, k.startPitch);
    // Smoothing starts from currentOrient and not from the character's pose, so the two have to be
    // brought together after each placement.
    f->ai.currentOrient = f->getOrient();
    c->targetPoint = p + k.toTarget;
    c->smoothOrientation();
    EXPECT_NEAR(f->getOrient().x, k.pitch, 1e-5f) << k.levelKind;
    EXPECT_NEAR(f->getOrient().y, k.yaw, 1e-5f) << k.levelKind;
    EXPECT_EQ(f->ai.currentOrient, f->getOrient());
  }
}

TEST_F(FishControllerTest, YawTurnsTheShortWayRound) {
  openOne();
  // First case in numbers: the way round is 0.283, the step 0.0227 and the new yaw 3.0227, with a
  // turn input of 0.283 / 0.785 = 0.36. In the third the difference of 1.183 is over pi/4, so the
  // input is held at 1.
  struct Case {
    float from, to;  // yaw of the fish, yaw of the target
    float yaw;       // after one step at 0.08
    float turnInput;
  } cases[] = {
      // 3.0 toward -3.0 is 2 pi - 6 = 0.283 on through pi, not 6 back through 0.
      {3.0f, -3.0f, 3.0f + 0.08f * (2.0f * kPi - 6.0f), (2.0f * kPi - 6.0f) / (kPi / 4)},
      {-3.0f, 3.0f, -3.0f - 0.08f * (2.0f * kPi - 6.0f), -(2.0f * kPi - 6.0f) / (kPi / 4)},
      // A step that passes pi comes back as the same heading just past -pi.
      {3.1f, -2.0f, 3.1f + 0.08f * (2.0f * kPi - 5.1f) - 2.0f * kPi, 1.0f},
      // Within half a turn nothing wraps.
      {0.5f, -1.0f, 0.5f - 0.08f * 1.5f, -1.0f},
      {0.5f, 0.2f, 0.5f - 0.08f * 0.3f, -0.3f / (kPi / 4)},
  };
  for (const Case& k : cases) {
    const CVector p(30, -5, 30);
    place(f, p, k.from);
    f->ai.currentOrient = f->getOrient();
    // Yaw 0 faces +z and grows toward +x, so sine goes into x and cosine into z. Keeping y level
    // leaves the pitch out of the result.
    c->targetPoint = p + CVector(std::sin(k.to), 0.0f, std::cos(k.to)) * 10.0f;
    c->smoothOrientation();
    EXPECT_NEAR(f->getOrient().y, k.yaw, 1e-4f) << k.from << " to " << k.to;
    EXPECT_NEAR(f->ai.turnInput, k.turnInput, 1e-4f) << k.from << " to " << k.to;
  }
}

TEST_F(FishControllerTest, EqualOrientationZeroesTheTurnInput) {
  openOne();
  const CVector p(30, -5, 30);
  place(f, p, 0.0f);
  f->ai.currentOrient = f->getOrient();
  // A nonzero start shows that the early return for equal orientations really writes the 0.
  f->ai.turnInput = 0.7f;
  c->targetPoint = p + CVector(0, 0, 10);
  c->smoothOrientation();
  EXPECT_EQ(f->ai.turnInput, 0.0f);
}

TEST_F(FishControllerTest, MovementStepForwardInputByYawError) {
  openOne();
  const CVector p(30, -5, 30);
  // A turn step of 10 is larger than pi, so it never cuts the yaw error and the forward input
  // shows the plain angle. The last case has an easy angle of 0.2 but no turn step, which alone
  // forces the input to 0.
  struct Case {
    float yaw;  // of the steer point in the fish's frame
    float turnStep;
    float forward;
  } cases[] = {
      {0.5f, 10.0f, 1.0f}, {3 * kPi / 8, 10.0f, 0.5f}, {kPi / 2 + 0.1f, 10.0f, 0.0f}, {0.2f, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    place(f, p, 0.0f);
    f->locomotionInput = CVector(0, 0, 0);
    f->maxTurnStep = k.turnStep;
    c->steerPoint = p + CVector(std::sin(k.yaw), 0.0f, std::cos(k.yaw)) * 10.0f;
    c->moveStep(1.0f / 30.0f);
    EXPECT_NEAR(f->locomotionInput.z, k.forward, 1e-5f) << k.yaw;
    EXPECT_EQ(f->maxTurnStep, 0.0f);
    f->moveRequest = CVector(0, 0, 0);
  }
}

TEST_F(FishControllerTest, MovementStepFactors) {
  openOne();
  const CVector p(30, -5, 30);
  const float dt = 0.1f;  // 6 ft/s: 0.6 ft per frame
  // The aquarium case gives 0.6 x 0.3 = 0.18. The fast turn has no speed at all and the strike
  // only 0.1 ft in this frame, so both are lifted to the floor of 0.31.
  struct Case {
    int32_t levelKind;
    bool hold;
    int32_t animation;
    float swimSpeed;
    float z;
  } cases[] = {
      {-1, false, eFishAnimSlowSwim, 6.0f, 0.6f},
      {kLevelKindAquarium, false, eFishAnimSlowSwim, 6.0f, 0.18f},
      {-1, true, eFishAnimSlowSwim, 6.0f, 0.0f},
      {-1, false, eFishAnimTurnLFast, 0.0f, 0.31f},
      {-1, false, eFishAnimStrike01, 1.0f, 0.31f},
  };
  for (const Case& k : cases) {
    fishAiSettings().levelKind = k.levelKind;
    place(f, p, 0.0f);
    f->swimSpeed = k.swimSpeed;
    f->ai.currentAnimation = k.animation;
    c->holdPosition = k.hold;
    // The steer point has to lie away from the fish, since at zero distance the step requests no
    // motion.
    c->steerPoint = p + CVector(0, 0, 10);
    f->moveRequest = CVector(0, 0, 0);
    c->moveStep(dt);
    EXPECT_NEAR(f->moveRequest.z, k.z, 1e-5f) << k.levelKind << " " << k.animation;
  }
}

TEST(FishCurveAim, QuadraticEase) {
  EXPECT_FLOAT_EQ(fishCurveAim(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(fishCurveAim(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(fishCurveAim(0.5f), 0.7f);
}

TEST_F(FishControllerTest, CurveEndsAfterAFixedCountOfArrivalsAtAnyFrameTime) {
  openOne();
  // The count follows from float steps of 0.01 from 0.01 to at least 1.
  int32_t expectedFrames = 0;
  for (float t = 0.01f; t < 1.0f; t += 0.01f) ++expectedFrames;
  ASSERT_EQ(expectedFrames, 100);  // 0.01 + 99 x 0.01 rounds just below 1
  for (float dt : {1.0f / 60.0f, 1.0f / 15.0f}) {
    const CVector start(20, -5, 20);
    const CVector end(20, -5, 60);
    place(f, start);
    f->ai.schoolLeader = false;
    // Setting the first target also takes the arrival state back from arrived, which the loop
    // below needs in its second pass.
    c->buildSwimCurve(start, end, CVector(0, 0, 1));
    EXPECT_EQ(f->ai.curveT, 0.01f);
    EXPECT_EQ(f->ai.curveBudget, 15.0f);
    EXPECT_TRUE(f->ai.followingCurve);
    // Small enough that the test against the curve's end does not cut the count short: one step
    // before the last aim point the fish is still about 0.15 ft from the end.
    c->arrivalTolerance = 0.01f;
    int32_t frames = 0;
    while (c->arrivalState != kFishArrivalArrived && frames < 1000) {
      place(f, c->targetPoint);  // arrives at each point it aims at
      // Worked out before the call, because steerToTarget adds the step itself and then aims with
      // the new value.
      const float t = f->ai.curveT + 0.01f;
      c->steerToTarget(dt);
      ++frames;
      if (c->arrivalState == kFishArrivalCurve) {
        const CVector aim = f->ai.curve.evaluate(fishCurveAim(t));
        EXPECT_EQ(c->targetPoint, aim);
      }
    }
    EXPECT_EQ(frames, expectedFrames) << dt;
    EXPECT_EQ(c->targetPoint, f->ai.curve.evaluate(1.0f));
  }
}

TEST_F(FishControllerTest, ClampToSwimDepth) {
  openOne();
  const float r = f->getCapsuleRadius();
  const CVector open(25, 3, 25);
  const float floor = std::max(-10.0f, -gWater->getDepthAt(open.x, open.z));
  ASSERT_LT(floor, -1.0f);  // the lake's ground lies a few feet down
  // A bottom dweller sits on the floor.
  f->ai.depthHabit = 2;
  CVector p = open;
  c->clampToSwimDepth(p);
  EXPECT_FLOAT_EQ(p.y, floor + r);
  f->ai.depthHabit = 0;
  // Above the band: to its top; no polygon (the island): unchanged.
  p = CVector(25, -0.1f, 25);
  c->clampToSwimDepth(p);
  EXPECT_FLOAT_EQ(p.y, 0.0f - r);
  p = CVector(75, 3, 40);
  c->clampToSwimDepth(p);
  EXPECT_EQ(p.y, 3.0f);
  // A bottom over the top wins.
  f->ai.upperSwimHeight = -2.0f;
  // With the floor below -1 this is -1, so the lower limit comes from the swim height and not from
  // the ground. The top is -2 - r and the bottom -1 + r, and the point must land on the bottom.
  f->ai.lowerSwimHeight = std::max(floor, -1.0f);
  p = CVector(25, -9, 25);
  c->clampToSwimDepth(p);
  EXPECT_FLOAT_EQ(p.y, f->ai.lowerSwimHeight + r);
}

TEST_F(FishControllerTest, LeaderRefusesASteepCurveAndKeepsItsOwn) {
  openOne();
  const CVector start(20, -5, 20);
  place(f, start);
  c->buildSwimCurve(start, CVector(20, -5, 50), CVector(0, 0, 1));
  // Neither value is one that starting a curve or falling back would write (0.01 and 15), so a
  // reset by either would show.
  f->ai.curveT = 0.37f;
  f->ai.curveBudget = 4.0f;
  const SFishAiState before = f->ai;
  const CVector target = c->targetPoint;
  f->ai.schoolLeader = true;
  // 20 up over 40: sqrt(40^2 - 20^2) across.
  const bool built = c->buildCheckedSwimCurve(start, start + CVector(0, 20, std::sqrt(1200.0f)), CVector(0, 0, 1));
  EXPECT_FALSE(built);
  EXPECT_EQ(f->ai.curveEnd, before.curveEnd);
  EXPECT_EQ(f->ai.curveT, 0.37f);
  EXPECT_EQ(f->ai.curveBudget, 4.0f);
  EXPECT_TRUE(f->ai.followingCurve);
  EXPECT_EQ(std::memcmp(&f->ai.curve, &before.curve, sizeof before.curve), 0);
  EXPECT_EQ(c->targetPoint, target);
}

TEST_F(FishControllerTest, LeaderCurveThroughTheIslandFallsBackOnAContact) {
  openOne();
  const CVector start(65, -5, 40);
  place(f, start);
  f->ai.schoolLeader = true;
  // With a contact present the fallback takes its contact branch and draws no random number, which
  // makes the target exact: x = 65 + 1 - 2 = 64 before the depth clamp.
  f->contactCount = 1;
  f->contactSurface[0] = 0;
  f->contactNormal[0] = CVector(-1, 0, 0);
  const CVector heading(1, 0, 0);
  EXPECT_FALSE(c->buildCheckedSwimCurve(start, CVector(95, -5, 40), heading));
  EXPECT_EQ(c->arrivalState, kFishArrivalNew);  // set by the fallback's target
  CVector expected = start + heading + CVector(-2, 0, 0);
  c->clampToSwimDepth(expected);
  EXPECT_EQ(c->targetPoint, expected);
  EXPECT_FALSE(f->ai.followingCurve);
  EXPECT_EQ(f->ai.curveT, 0.01f);
  EXPECT_EQ(f->ai.curveBudget, 15.0f);
}

TEST_F(FishControllerTest, LeaderCurveFallbackWandersInItsPolygon) {
  openOne();
  const CVector start(65, -5, 40);
  place(f, start);
  f->ai.schoolLeader = true;
  f->contactCount = 0;
  // Called to fill currentPoly, without which the fallback could not wander.
  c->steer(0.0f);
  ASSERT_NE(c->currentPoly, nullptr);
  // Find a seed whose first draw passes the 0.3 wander test, then replay it.
  uint32_t seed = 1;
  for (;; ++seed) {
    randomSeed = seed;
    if (randomUnit() < 0.3f) break;
  }
  randomSeed = seed;
  // Throws away the draw that the fallback spends on its chance test, so the point below comes
  // from the same place in the random sequence.
  randomUnit();
  CVector expected;
  navMesh().randomPointInPoly(expected, *c->currentPoly, 0.0f, true);
  const float h = std::hypot(expected.x - start.x, expected.z - start.z);
  const float dy = expected.y - start.y;
  if (std::fabs(dy) > 0.5f * h) expected.y = start.y + std::copysign(0.3f * h, dy);
  // The draws above moved the sequence on; putting the seed back lets the controller repeat them.
  randomSeed = seed;
  EXPECT_FALSE(c->buildCheckedSwimCurve(start, CVector(95, -5, 40), CVector(1, 0, 0)));
  EXPECT_EQ(c->targetPoint, expected);
  // A draw that fails sets no target.
  for (;; ++seed) {
    randomSeed = seed;
    if (!(randomUnit() < 0.3f)) break;
  }
  randomSeed = seed;
  // A marker no curve code would produce, so an unchanged value proves that no target was set.
  c->targetPoint = CVector(1, 2, 3);
  EXPECT_FALSE(c->buildCheckedSwimCurve(start, CVector(95, -5, 40), CVector(1, 0, 0)));
  EXPECT_EQ(c->targetPoint, CVector(1, 2, 3));
}

}  // namespace

namespace {

// The lure is a member so that it outlives each use through the fish's pointer. It starts 15 ft
// ahead of the fish along +z.
class FishControllerGoalTest : public CFishLakeTest {
 protected:
  void SetUp() override {
    CFishLakeTest::SetUp();
    openLake({{"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}},
              {"Hero", "CTestProp", {{"pos", "50, 0, 95"}}},
              {"Fish", "CLMBass", {{"pos", "30, -5, 30"}}}});
    f = fish("Fish");
    c = &f->controller();
    makeHero(actor("Hero"));
    f->lure = &lure;
    place(&lure, CVector(30, -5, 45));
  }
  CLure lure;
  CTestFish* f = nullptr;
  CFishAiController* c = nullptr;
};

TEST_F(FishControllerGoalTest, FightScalesTheSwimVelocity) {
  f->ai.struck = true;
  f->enterHooked();
  c->think(0.0f);
  auto* fight = dynamic_cast<CFightGoal*>(c->getCurrentGoalOfType(eGoalFight));
  ASSERT_NE(fight, nullptr);
  const CVector p(30, -5, 30);
  // Species 3 in the fight swim gives 0.6 x 0.5 x 2 x 0.56 = 0.336 ft. At a stamina of 0.01 the
  // floor of 0.075 takes over, and the exhausted case leaves out the fight factor of 2: 0.6 x
  // 0.075 = 0.045 ft.
  struct Case {
    float stamina;
    int32_t species;
    int32_t animation;
    bool leap;
    bool exhausted;
    float factor;  // of the 0.6 ft of this frame's swim
  } cases[] = {
      {0.5f, 2, eFishAnimFightSwim, false, false, 0.5f * 2.0f},
      {0.01f, 2, eFishAnimFightSwim, false, false, 0.075f * 2.0f},
      {0.5f, 3, eFishAnimFightSwim, false, false, 0.5f * 2.0f * 0.56f},
      {0.5f, 4, eFishAnimFight, false, false, 0.5f * 2.0f * 0.56f},
      {0.5f, 2, eFishAnimFight, false, false, 0.5f * 2.0f},
      {0.5f, 3, eFishAnimSlowSwim, false, false, 0.5f * 2.0f},
      {0.5f, 2, eFishAnimFightSwim, true, false, 0.5f * 2.0f * 0.4f},
      {0.0f, 2, eFishAnimFightSwim, false, true, 0.075f},
  };
  for (const Case& k : cases) {
    place(f, p);
    f->ai.stamina = k.stamina;
    f->ai.speciesIndex = k.species;
    f->ai.currentAnimation = k.animation;
    f->ai.exhausted = k.exhausted;
    fight->leapPreparation = k.leap;
    c->fightSpeedFactor = 2.0f;
    c->steerPoint = p + CVector(0, 0, 10);
    f->moveRequest = CVector(0, 0, 0);
    c->moveStep(0.1f);
    EXPECT_NEAR(f->moveRequest.z, 0.6f * k.factor, 1e-5f) << k.stamina << " " << k.species << " " << k.animation;
    EXPECT_EQ(c->getFightGoalLeapFlag(), k.leap);
  }
}

TEST_F(FishControllerGoalTest, LureGoalSpeedsAndTurnsFaster) {
  f->ai.lureNoticed = true;
  f->startLureGoal();
  f->ai.lureNoticed = true;
  c->think(0.0f);
  ASSERT_NE(c->getCurrentGoalOfType(eGoalLure), nullptr);
  const CVector p(30, -5, 30);
  // The first value is the controller's default; the two give 0.72 and 0.84 ft from a plain swim
  // of 0.6.
  for (float factor : {1.2f, 1.4f}) {
    place(f, p);
    c->lureSpeedFactor = factor;
    c->steerPoint = p + CVector(0, 0, 10);
    f->moveRequest = CVector(0, 0, 0);
    c->moveStep(0.1f);
    EXPECT_NEAR(f->moveRequest.z, 0.6f * factor, 1e-5f);
  }
  // Rate 0.16, and the pitch may pass pi/8 while approaching a lure.
  place(f, p, 0.0f, -0.38f);
  f->ai.currentOrient = f->getOrient();
  c->targetPoint = p + CVector(0, 10, 3);
  CEulerAngles target;
  deltaToOrient(target, CVector(0, 10, 3));
  c->smoothOrientation();
  // The target pitch is about -1.279, so the step gives -0.38 - 0.899 x 0.16 = -0.524, well past
  // the -0.393 at which a fish without a lure goal is held.
  EXPECT_NEAR(f->getOrient().x, -0.38f + (target.x + 0.38f) * 0.16f, 1e-5f);
  EXPECT_LT(f->getOrient().x, -kPi / 8);
}

}  // namespace

namespace {

TEST_F(FishControllerTest, DestroyedAlligatorThreatensNobody) {
  openOne({propAt("Alligator0", "40, -5, 30")});
  c->checkThreats();
  ASSERT_TRUE(c->threatFlag);
  // The handle stays in the controller's list and no longer resolves to an actor, so the next
  // check skips it and clears the flag.
  destroyActor(actor("Alligator0"), true);
  c->checkThreats();
  EXPECT_FALSE(c->threatFlag);
}

}  // namespace
