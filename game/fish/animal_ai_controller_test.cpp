/*
 * Checks the swim goal, its easing and height functions and the alligator's reaction and depth
 * step on bare objects, without opening a level. Expected heights count from a water surface at 0.
 * The desirability test swaps its own hero into the global hero table and puts the old entry and
 * count back at the end, since other tests share them.
 */
#include "fish/animal_ai_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "characters/animal.h"
#include "gamebase/game_base.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A bare animal: the goal reads and writes its swim fields.
class CBareAnimal : public CAnimal {};

TEST(AnimalSwimGoal, YawEasesTheShortWayThroughPi) {
  // From 3.0 toward -3.0: the short way is 2pi - 6 = 0.283 through pi.
  const CEulerAngles eased = easeSwimAngles({0.0f, 3.0f, 0.4f}, {0.0f, -3.0f, 0.0f});
  // 2 pi - 6 is about 0.2832 and 8% of it 0.0227, so the yaw reaches 3.0227, still below pi and
  // not wrapped.
  const float expected = 3.0f + 0.08f * (2.0f * kPi - 6.0f);
  EXPECT_NEAR(eased.y, expected, 1e-5f);
  EXPECT_GT(eased.y, 3.0f);  // away from 0, toward pi
  EXPECT_EQ(eased.z, 0.0f);
  // Past pi the yaw wraps back into [-pi, pi].
  const CEulerAngles wrapped = easeSwimAngles({0.0f, 3.13f, 0.0f}, {0.0f, -2.0f, 0.0f});
  EXPECT_LE(wrapped.y, kPi);
  // The unwrapped sum is about 3.222, past pi; taking off 2 pi gives -3.061, the same heading.
  EXPECT_NEAR(wrapped.y, 3.13f + 0.08f * (-2.0f - 3.13f + 2.0f * kPi) - 2.0f * kPi, 1e-5f);
  // Pitch and yaw inside pi move 8% straight.
  const CEulerAngles plain = easeSwimAngles({1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 0.0f});
  EXPECT_NEAR(plain.x, 1.08f, 1e-6f);
  EXPECT_NEAR(plain.y, 0.92f, 1e-6f);
}

TEST(AnimalSwimGoal, HeroRangeAndSwimPeriodDecideDesirability) {
  CBareAnimal animal;
  CAnimalAiController controller(&animal);
  // The constructor must recognise its owner as an animal; with a null animal the goal would
  // report 0 throughout.
  ASSERT_EQ(controller.animal, &animal);
  CAnimalSwimGoal goal(&controller, &animal);
  const int32_t savedCount = g_heroCount;
  CActorBase* savedHero = g_heroes[0];
  CBareAnimal hero;
  g_heroes[0] = &hero;
  g_heroCount = 1;
  const CVector origin(0, 0, 0);
  animal.moveTo(&origin, nullptr);
  // The swimming flag is still false here, so distance alone decides. The limit is strict: exactly
  // 60.0 feet is already out of range.
  const struct {
    float distance;
    float expected;
  } cases[] = {{60.0f, 0.0f}, {59.9f, 8.0f}};
  for (const auto& c : cases) {
    const CVector at(c.distance, 0, 0);
    hero.moveTo(&at, nullptr);
    EXPECT_EQ(goal.getDesirability(), c.expected) << c.distance;
  }
  // A swim period keeps the goal while it runs, whatever the hero does.
  const CVector far(500, 0, 0);
  hero.moveTo(&far, nullptr);
  animal.swimming = true;
  // 20 is the full period and the inclusive upper bound of the timer test.
  goal.swimTimer = 20.0f;
  EXPECT_EQ(goal.getDesirability(), 8.0f);
  // Uses up the period exactly; with the timer at 0 the distant hero decides, although swimming is
  // still set.
  goal.tick(20.0f);
  EXPECT_EQ(goal.swimTimer, 0.0f);
  EXPECT_EQ(goal.getDesirability(), 0.0f);
  g_heroes[0] = savedHero;
  g_heroCount = savedCount;
  // The period is over, so this needs the restored table to hold no hero within 60 feet.
  EXPECT_EQ(goal.getDesirability(), 0.0f);
}

TEST(AnimalSwimGoal, LeavingResetsDepthAndEndsTheDive) {
  CBareAnimal animal;
  CAnimalAiController controller(&animal);
  CAnimalSwimGoal goal(&controller, &animal);
  animal.swimming = animal.diving = animal.sinkEffectStarted = true;
  animal.swimDepth = 2.5f;
  // While diving the height comes from swimDepth, not from the fixed surface depth.
  EXPECT_FLOAT_EQ(animalSwimHeight(animal), -2.5f);
  // A value other than 1, so that the reset in exit() shows.
  goal.swimTimer = 7.0f;
  goal.exit();
  EXPECT_FALSE(animal.swimming || animal.diving || animal.sinkEffectStarted);
  EXPECT_FLOAT_EQ(animal.swimDepth, 0.89f);
  EXPECT_FLOAT_EQ(goal.swimTimer, 1.0f);
  EXPECT_FLOAT_EQ(animalSwimHeight(animal), -0.89f);
}

TEST(AnimalSwimGoal, GoalTwentyIsTheSwimGoal) {
  CBareAnimal animal;
  CAnimalAiController controller(&animal);
  CAIGoal* goal = controller.createNewGoal(eGoalAnimalSwim);
  ASSERT_NE(goal, nullptr);
  EXPECT_STREQ(goal->getName(), "Animal Swimming");
  EXPECT_EQ(goal->getPriority(), 8.0f);
  EXPECT_EQ(goal->getDebugColor(), 0x00008000u);
  // The goal was never added to the controller, so the test has to free it.
  delete goal;
}

}  // namespace

namespace {

TEST(AnimalSwimGoal, NoTerritoryMeansNoSwimPoints) {
  CBareAnimal animal;
  CAnimalAiController controller(&animal);
  CAnimalSwimGoal goal(&controller, &animal);
  // Recognisable values: if a point were picked after all, the target would change.
  controller.targetPoint = CVector(5, 6, 7);
  goal.enter();
  EXPECT_EQ(goal.territory, nullptr);
  EXPECT_EQ(animal.territoryNode, nullptr);
  // Still the initial 1, not 20: the entry ends before the period starts when no node is found.
  EXPECT_FLOAT_EQ(goal.swimTimer, 1.0f);
  goal.chooseSwimPoint();
  EXPECT_EQ(controller.targetPoint.x, 5.0f);
  EXPECT_EQ(controller.targetPoint.z, 7.0f);
}

}  // namespace

#include "fish/alligator.h"

namespace {

TEST(Alligator, BoatsLuresAndLinesStartTheSwimAndCloseBoatsTheDive) {
  // The rows sit on both sides of each limit, and 500 keeps a distance out of play. Every limit is
  // strict, and a near lure or line alone starts the swim but not the dive.
  const struct {
    float boat, lure, line;
    bool swim, dive;
  } cases[] = {
      {100.0f, 500.0f, 500.0f, false, false},
      {99.9f, 500.0f, 500.0f, true, false},
      {500.0f, 29.9f, 500.0f, true, false},
      {500.0f, 30.0f, 30.0f, false, false},
      {500.0f, 500.0f, 29.9f, true, false},
      {29.9f, 500.0f, 500.0f, true, true},
      {30.0f, 500.0f, 500.0f, true, false},
  };
  for (const auto& c : cases) {
    // Both results come back through references, so they start from false in each case and nothing
    // carries over from the row before.
    bool swim = false, dive = false;
    alligatorReaction(c.boat, c.lure, c.line, swim, dive);
    EXPECT_EQ(swim, c.swim) << c.boat << " " << c.lure << " " << c.line;
    EXPECT_EQ(dive, c.dive) << c.boat;
  }
}

TEST(Alligator, DiveSinksEightStepsAFrameAndNeverTilts) {
  CAlligator gator;
  EXPECT_EQ(gator.alwaysThink, 1);
  // Five feet above the water, to show that one step sets the floating height outright while x and
  // yaw stay as they were.
  const CVector start(3, 5, 4);
  const CEulerAngles tilted(0.3f, 1.2f, -0.4f);
  gator.moveTo(&start, nullptr);
  gator.moveToEuler(nullptr, &tilted);
  gator.depthStep();
  EXPECT_FLOAT_EQ(gator.getPosition().y, -0.89f);
  EXPECT_EQ(gator.getPosition().x, 3.0f);
  EXPECT_EQ(gator.getOrient().x, 0.0f);
  EXPECT_EQ(gator.getOrient().z, 0.0f);
  EXPECT_NEAR(gator.getOrient().y, 1.2f, 1e-5f);
  gator.diving = true;
  gator.depthStep();
  EXPECT_TRUE(gator.sinkEffectStarted);
  // Eight steps of 0.015 make 0.12, so the depth goes from 0.89 to 1.01; the tolerance covers
  // rounding in the repeated additions.
  EXPECT_NEAR(gator.swimDepth, 0.89f + 0.12f, 1e-5f);
  gator.depthStep();
  // The second diving step adds another 0.12 to the kept depth: 1.13 feet under the surface.
  EXPECT_NEAR(gator.getPosition().y, -(0.89f + 0.24f), 1e-5f);
}

}  // namespace
