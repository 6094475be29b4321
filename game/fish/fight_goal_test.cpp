/*
 * Checks the fight goal on a small lake. openFight must come first, as it fills the fixture's
 * pointers; hook then starts the fight. Most tests set timers, stamina and place by hand and call
 * update directly: without tick the timers stand still, so a 0 fires a step and a 100 keeps it
 * out. Tests about elapsed time run fishFrame instead. A spit deletes the goal, so the pointer
 * from hook is dead after one.
 */
#include "fish/fight_goal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/nav_mesh.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "fish/fish_test_fixture.h"
#include "base/math/random.h"
#include "core/statistics.h"
#include "fishing/lure.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

constexpr float kDt = 0.1f;

void place(CActorBase* a, const CVector& p, float yaw = 0.0f, float pitch = 0.0f) {
  // The helper takes yaw first, the angles take pitch first.
  const CEulerAngles angles(pitch, yaw, 0.0f);
  a->moveToEuler(&p, &angles);
}

class FishFightTest : public CFishLakeTest {
 protected:
  void TearDown() override {
    // stats belongs to the fixture, so the global must stop pointing at it before the fixture
    // goes.
    gStatistics = savedStatistics;
    CFishLakeTest::TearDown();
  }
  // A fish in open water, its territory around it, the hero on the bank.
  void openFight(bool territory = true) {
    std::vector<SLevelActor> actors = {{"Hero", "CTestProp", {{"pos", "50, 0, 90"}}},
                                       {"Fish", "CLMBass", {{"pos", "50, -3, 20"}}}};
    if (territory) actors.insert(actors.begin(), {"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}});
    openLake(std::move(actors));
    f = fish("Fish");
    ASSERT_NE(f, nullptr);
    c = &f->controller();
    hero = actor("Hero");
    makeHero(hero);
    f->lure = &lure;
    place(&lure, CVector(50, -3, 21));
    savedStatistics = gStatistics;
    gStatistics = &stats;
  }
  // The take: the fish gets its fight goal and enters it.
  CFightGoal* hook() {
    // Needed before think: the goal's desirability is 0 until the fish is struck or hooked.
    f->ai.struck = true;
    f->enterHooked();
    c->think(0.0f);
    return dynamic_cast<CFightGoal*>(c->getCurrentGoalOfType(eGoalFight));
  }
  // The fish's ground clearance at its position.
  float clearance() {
    const CVector p = f->getPosition();
    return p.y - gPortalSet->getGroundHeight(p.x, 5.0f, p.z);
  }

  CLure lure;
  CStatistics stats;
  CStatistics* savedStatistics = nullptr;
  CTestFish* f = nullptr;
  CFishAiController* c = nullptr;
  CActorBase* hero = nullptr;
};

TEST_F(FishFightTest, EnterStartsTheFightWithItsTerritory) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(f->ai.fishState, eFishStateHooked);
  EXPECT_EQ(f->ai.currentAnimation, eFishAnimFightSwim);
  // Exact, because hook thinks with a dt of 0 and no time has been counted off.
  EXPECT_EQ(g->spitTimer, 3.0f);
  EXPECT_EQ(c->fightSpeedFactor, 2.25f);
  EXPECT_EQ(c->arrivalTolerance, 0.5f);
  EXPECT_GE(g->leapTimer, 5.0f);
  EXPECT_LT(g->leapTimer, 25.0f);
  EXPECT_GE(g->shakeCount, 2);
  EXPECT_LE(g->shakeCount, 5);
  EXPECT_NE(f->ai.territoryNode.get(), nullptr);
}

// The wander point lies in one of the territory's water polygons at the
// fish's swim depth; without a territory there is none.
TEST_F(FishFightTest, WanderPointsLieInTheTerritorysWater) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  std::vector<int32_t>* polygons = territoryPolygons(g->territoryNode);
  ASSERT_NE(polygons, nullptr);
  ASSERT_FALSE(polygons->empty());
  CNavMesh& mesh = navMesh();
  // Several seeds, as one draw could land inside by luck.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    randomSeed = seed;
    // The height of 999 shows whether the call wrote the point's height.
    CVector p(0, 999, 0);
    ASSERT_TRUE(g->pickWanderPoint(p));
    SNavPoly* under = mesh.findPolyAt(p, kFishTerrainMask, true);
    ASSERT_NE(under, nullptr) << p.x << " " << p.z;
    // The distance from polygon 0 is the polygon's index, the form in which the territory lists
    // it.
    EXPECT_NE(std::find(polygons->begin(), polygons->end(), int32_t(under - &mesh.poly(0))), polygons->end());
    CVector clamped = p;
    c->clampToSwimDepth(clamped);
    // Clamping a second time must change nothing, which shows the point was already at swim depth.
    EXPECT_EQ(clamped.y, p.y);
    EXPECT_LT(p.y, fishWaterSurface());
  }
  g->territoryNode = nullptr;
  CVector untouched(1, 2, 3);
  EXPECT_FALSE(g->pickWanderPoint(untouched));
  EXPECT_EQ(untouched, CVector(1, 2, 3));
}

TEST_F(FishFightTest, NoTerritoryWithin1000LeavesEnterShort) {
  openFight(false);
  f->ai.struck = true;
  f->enterHooked();
  f->ai.fishState = eFishStateLure;  // marks what enter leaves alone
  c->think(0.0f);
  auto* g = dynamic_cast<CFightGoal*>(c->getCurrentGoalOfType(eGoalFight));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(f->ai.fishState, eFishStateLure);
  // Zero timers show that enter returned before drawing them; the spit timer below is set ahead of
  // that return.
  EXPECT_EQ(g->runTimer, 0.0f);
  EXPECT_EQ(g->thrashTimer, 0.0f);
  EXPECT_EQ(g->leapTimer, 0.0f);
  EXPECT_EQ(g->spitTimer, 3.0f);
  EXPECT_EQ(c->fightSpeedFactor, 1.0f);
}

TEST_F(FishFightTest, SpitAtTheFirstCheckWithCertainChance) {
  openFight();
  f->ai.spitChance = 1.0f;
  ASSERT_NE(hook(), nullptr);
  float t = 0.0f;
  // Five goals mark the spit. The cap of 100 frames, 10 s, ends the loop if none comes.
  for (int32_t frames = 0; frames < 100 && c->goalCount() != 5; ++frames) {
    f->fishFrame(kDt);  // the spit restores the five default goals
    t += kDt;
  }
  // Repeated float steps of 0.1 may need one frame more or less to reach 3 s, so half a frame
  // beyond one is allowed.
  EXPECT_NEAR(t, 3.0f, kDt * 1.5f);
  EXPECT_EQ(stats.getStat(32), 1);
  // One message, although the end of the fight enters exit a second time.
  ASSERT_EQ(angler.messages.size(), 1u);
  EXPECT_EQ(angler.messages[0], "You failed to set the hook.");
  EXPECT_FALSE(f->ai.struck);
  EXPECT_FALSE(f->ai.hookSet);
  EXPECT_EQ(c->goalCount(), 5);
  EXPECT_EQ(c->currentGoal, -1);
  EXPECT_EQ(f->ai.fishState, eFishStateSwimming);
}

TEST_F(FishFightTest, HookedOrUnluckyFishNeverSpits) {
  openFight();
  ASSERT_NE(hook(), nullptr);
  // Hooked with a certain spit chance, then unhooked with none.
  f->ai.spitChance = 1.0f;
  f->ai.hookSet = true;
  // The spit timer runs out here and stays at 0, since a set hook skips the check. Clearing
  // hookSet below therefore brings a check in the very next update, then one about every 2 s.
  for (int32_t i = 0; i < 100; ++i) f->fishFrame(kDt);
  f->ai.spitChance = 0.0f;
  f->ai.hookSet = false;
  for (int32_t i = 0; i < 100; ++i) f->fishFrame(kDt);
  EXPECT_NE(c->getCurrentGoalOfType(eGoalFight), nullptr);
  EXPECT_EQ(stats.getStat(32), 0);
  EXPECT_TRUE(angler.messages.empty());
}

TEST_F(FishFightTest, StaminaDrainsOnlyUnderTension) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  struct Case {
    float tension;
    float retrieve;
    bool drains;
  } cases[] = {{0.67f, 0.0f, true}, {0.66f, 0.0f, false}, {0.51f, 1.0f, true}, {0.5f, 1.0f, false}, {0.6f, 0.0f, false}};
  // The limits themselves, 0.66 at rest and 0.5 while reeling, must not drain; 0.6 shows that the
  // lower limit needs the reel.
  for (const Case& k : cases) {
    angler.tension = k.tension;
    angler.retrieveSpeed = k.retrieve;
    // Put back for each case, so the drains don't add up and the fish isn't exhausted.
    f->ai.stamina = 0.5f;
    g->update(kDt);
    EXPECT_FLOAT_EQ(f->ai.stamina, k.drains ? 0.5f - kDt : 0.5f) << k.tension << " " << k.retrieve;
  }
}

TEST_F(FishFightTest, ExhaustedFishIsDrawnInWithin15Feet) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  for (float z : {75.0f, 74.99f}) {  // 15 and 15.01 ft from the hero
    place(f, CVector(50, -3, z));
    f->ai.stamina = 0.0f;
    f->ai.exhausted = true;
    f->ai.lineHeld = true;
    // Above 0, so the exhausted fish's random thrash stays out of the way.
    g->thrashTimer = 1.0f;
    // Differs from the 1 that drawing in sets, so the farther fish shows the factor was left
    // alone.
    c->fightSpeedFactor = 3.0f;
    g->update(kDt);
    const bool drawn = z == 75.0f;
    EXPECT_EQ(c->targetPoint == hero->getPosition(), drawn) << z;
    EXPECT_EQ(c->fightSpeedFactor == 1.0f, drawn) << z;
    EXPECT_EQ(f->ai.lineHeld, !drawn) << z;
  }
}

TEST_F(FishFightTest, StaminaRunningOutExhaustsTheFish) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  f->ai.stamina = 0.0f;
  g->update(kDt);
  EXPECT_TRUE(f->ai.exhausted);
  EXPECT_TRUE(f->ai.hookSet);
  // The trail is stopped in the step that marks the fish exhausted.
  EXPECT_EQ(f->trailStops, 1);
}

TEST_F(FishFightTest, LeapNeeds15FeetFromTheHero) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  for (float z : {76.0f, 60.0f}) {  // 14 and 30 ft away
    place(f, CVector(50, -3, z));
    g->leapTimer = 0.0f;
    // Preparation lasts until a leap starts, so the first case could carry over into the second.
    g->leapPreparation = false;
    f->ai.stamina = 1.0f;
    g->update(kDt);
    EXPECT_EQ(g->leapPreparation, z == 60.0f) << z;
    EXPECT_FALSE(f->ai.jumping) << z;  // 3 ft down: too deep to leave the water
  }
}

TEST_F(FishFightTest, AFishPreparingToLeapRunsToTheLakesSurface) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  // A second height shows that the run follows the water's surface and not a fixed y of 0.
  for (float surface : {0.0f, 2.0f}) {
    gWater->setSurfaceHeight(surface);
    place(f, CVector(50, -3, 60));  // 30 ft from the hero
    g->leapTimer = 0.0f;
    g->leapPreparation = false;
    // A fish still backing away would leave its target in place, and the test expects a clear run.
    g->avoiding = false;
    f->ai.stamina = 1.0f;
    g->update(kDt);
    ASSERT_TRUE(g->leapPreparation) << surface;
    EXPECT_FALSE(g->avoiding) << surface;
    EXPECT_FLOAT_EQ(g->runPoint.y, surface);
  }
  gWater->setSurfaceHeight(0.0f);
}

TEST_F(FishFightTest, TiredFishThrashesButDoesNotShakeItsHead) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  struct Case {
    float staminaPct;
    float thrashTimer;
    int32_t animation;
  } cases[] = {
      {0.25f, 0.0f, eFishAnimFight},       // thrash
      {0.25f, 1.0f, eFishAnimFightSwim},   // no head shake at 0.25
      {0.35f, 1.0f, eFishAnimFight02},     // head shake above 0.3
  };
  for (const Case& k : cases) {
    f->ai.stamina = k.staminaPct;
    f->ai.currentAnimation = eFishAnimFightSwim;
    g->thrashTimer = k.thrashTimer;
    // Due in all three cases, so the first also shows the thrash being tried before the shake.
    g->shakeTimer = 0.0f;
    g->leapTimer = 100.0f;
    g->leapPreparation = false;
    g->update(kDt);
    EXPECT_EQ(f->ai.currentAnimation, k.animation) << k.staminaPct << " " << k.thrashTimer;
  }
}

TEST_F(FishFightTest, RunsGrowByTheSquareUntilOutInFrontOfTheHero) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  // The hero at z 90 faces +z: runs stop once 15 ft out in front of it.
  struct Case {
    float z;
    float step;  // i squared of the last try
  } cases[] = {{20.0f, 36.0f}, {80.0f, 25.0f}, {95.0f, 16.0f}};
  // The stop point is z 105. From 20 even the sixth try ends at 56, so the try limit decides; from
  // 80 the fourth gives 96 and the fifth 105; from 95 the third gives 104 and the fourth 111.
  for (const Case& k : cases) {
    place(f, CVector(50, -3, k.z));
    ASSERT_GT(clearance(), 2.0f);
    g->avoiding = false;
    g->leapTimer = 100.0f;
    g->runTimer = 1.0f;  // keeps the first try's direction
    // A zero direction is replaced by the one to the hero. Fish and hero share x 50, so the runs
    // stay on that line.
    g->runDirection = CVector(0, 0, 0);
    f->ai.currentAnimation = eFishAnimFightSwim;
    g->update(kDt);
    ASSERT_FALSE(g->avoiding);
    EXPECT_NEAR(c->targetPoint.z, k.z + k.step, 1e-3f) << k.z;
    EXPECT_NEAR(c->targetPoint.x, 50.0f, 1e-3f) << k.z;
  }
}

TEST_F(FishFightTest, AFloorUnderTheNoseTurnsOnlyAFishNearTheSurface) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  // Nose 20 degrees down, 0.78 ft over the floor: the front probe passes
  // over it, the steeper dive probe meets it.
  const float ground = gPortalSet->getGroundHeight(50.0f, 5.0f, 40.0f);
  // Over a level floor the front probe drops 2 * sin(20 degrees), about 0.68 ft, and the dive
  // probe 1.5 * sin(35 degrees), about 0.86 ft; 0.78 lies between them.
  const CVector p(50, ground + 0.78f, 40);
  const struct {
    float under;  // the fish's depth under the lake's surface
    bool turns;
  } cases[] = {{2.9f, true}, {3.1f, false}};
  for (const auto& k : cases) {
    // The water is moved, not the fish, so both probes meet the same floor at both depths.
    gWater->setSurfaceHeight(p.y + k.under);
    place(f, p, 0.0f, 0.35f);
    g->avoiding = false;
    g->leapTimer = 100.0f;
    g->runTimer = 10.0f;
    // Unlike the fish's own axis, so a kept direction can be told from a turn.
    g->runDirection = CVector(1, 0, 0);
    // An exhausted fish skips the dive probe, and the case would then meet nothing.
    f->ai.exhausted = false;
    f->ai.stamina = 1.0f;
    g->update(kDt);
    ASSERT_TRUE(g->avoiding) << k.under;
    CVector forward;
    orientToDelta(forward, f->getOrient());
    const CVector expected = k.turns ? CVector(0, 0, 0) - forward : CVector(1, 0, 0);
    EXPECT_NEAR(g->runDirection.x, expected.x, 1e-4f) << k.under;
    EXPECT_NEAR(g->runDirection.z, expected.z, 1e-4f) << k.under;
  }
  gWater->setSurfaceHeight(0.0f);
}

TEST_F(FishFightTest, BlockedFishWithBothSidesClearBacksStraightAway) {
  openFight();
  CFightGoal* g = hook();
  ASSERT_NE(g, nullptr);
  // Nose down a foot above the lake's floor: the front probe meets it.
  const float ground = gPortalSet->getGroundHeight(50.0f, 5.0f, 40.0f);
  const CVector p(50, ground + 1.0f, 40);
  // At 1 rad down the 2 ft front probe reaches about 1.7 ft below the fish, well past the floor a
  // foot away.
  place(f, p, 0.0f, 1.0f);
  g->avoiding = false;
  g->leapTimer = 100.0f;
  f->ai.exhausted = false;
  f->ai.stamina = 1.0f;
  g->update(kDt);
  ASSERT_TRUE(g->avoiding);
  CVector back;
  orientToDelta(back, f->getOrient());
  back = CVector(0, 0, 0) - back;
  // Eight capsule radii straight back along the body, which for a lowered nose is also upward. A
  // blocked side would add a 3 ft step across.
  const CVector runPoint = p + back * (8.0f * f->getCapsuleRadius());
  EXPECT_NEAR(g->runPoint.x, runPoint.x, 1e-4f);
  EXPECT_NEAR(g->runPoint.y, runPoint.y, 1e-4f);
  EXPECT_NEAR(g->runPoint.z, runPoint.z, 1e-4f);
}

}  // namespace

namespace {

TEST_F(FishFightTest, SpitWhenTheCheckDrawIsAtMostTheChance) {
  openFight();
  // The case without a spit goes first, as the other one ends the fight; hook starts a new one for
  // each.
  for (bool atChance : {false, true}) {
    CFightGoal* g = hook();
    ASSERT_NE(g, nullptr);
    // The check's draw is the first of the update: replay it.
    randomSeed = 4242;
    const float draw = randomUnit();
    // The next float below the draw is the closest chance that must fail, so the pair pins the
    // comparison as at most, not less than.
    f->ai.spitChance = atChance ? draw : std::nextafter(draw, 0.0f);
    f->ai.hookSet = false;
    g->spitTimer = 0.0f;
    // Replaying the draw used up the seed's first number; seeding again gives the same number to
    // the check.
    randomSeed = 4242;
    g->update(kDt);  // deletes g on a spit
    if (atChance) {
      EXPECT_EQ(c->goalCount(), 5);
      EXPECT_EQ(stats.getStat(32), 1);
    } else {
      ASSERT_EQ(c->getCurrentGoalOfType(eGoalFight), g);
      // A failed check sets the next one 2 s ahead, and update alone counts nothing off.
      EXPECT_EQ(g->spitTimer, 2.0f);
      EXPECT_EQ(stats.getStat(32), 0);
    }
  }
}

}  // namespace
