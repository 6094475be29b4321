#include "characters/animal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SGaitTargetCase {
  float amount;
  bool forceWalk;
  float walk, run;
};

TEST(AnimalLocomotion, GaitTargetsFollowTheAmount) {
  const SGaitTargetCase cases[] = {
      {0.0f, false, 1.0f, 0.0f},
      {0.3f, false, 1.0f, 0.0f},                       // exactly the walk limit: walk only
      {1.0f, false, 1.0f - 0.7f / 9.7f, 0.7f / 9.7f},  // full stick stays near walking
      {1.0f, true, 1.0f, 0.0f},                        // forced walk
      {10.0f, false, 0.0f, 1.0f},
  };
  for (const SGaitTargetCase& c : cases) {
    float walk = 0.0f, run = 0.0f;
    animalGaitWeightTargets(c.amount, c.forceWalk, walk, run);
    EXPECT_NEAR(walk, c.walk, 1e-6f) << c.amount;
    EXPECT_NEAR(run, c.run, 1e-6f) << c.amount;
  }
}

TEST(AnimalLocomotion, HalfWalkHalfRunGivesSpeedAndPlaybackRate) {
  // A walk of 2 ft over 1 s and a run of 6 ft over 0.5 s (12 ft/s).
  SGaitClips clips;
  clips.walkForward = {2.0f, 1.0f};
  clips.runForward = {6.0f, 0.5f};
  EXPECT_FLOAT_EQ(animalGaitSpeed(clips, 0.5f, 0.5f, 1.0f, 0.0f, false), 7.0f);
  // W / R = 1.0 / 0.5: 1 + 0.5 x (2 - 1).
  EXPECT_FLOAT_EQ(animalPlaybackScale(clips, 0.5f, 1.0f, 0.0f), 1.5f);
  EXPECT_FLOAT_EQ(animalPlaybackScale(clips, 0.0f, 1.0f, 0.0f), 1.0f);
  // Free-direction movement weighs each term by its amount.
  EXPECT_FLOAT_EQ(animalGaitSpeed(clips, 0.5f, 0.5f, 0.5f, 0.0f, true), 3.5f);
  // Backward reads the backward clips by their absolute displacement.
  clips.walkBackward = {-3.0f, 1.0f};
  EXPECT_FLOAT_EQ(animalGaitSpeed(clips, 1.0f, 0.0f, 0.0f, 1.0f, false), 3.0f);
}

TEST(AnimalLocomotion, OneFrameClipsNeverDivideByZero) {
  SGaitClips clips;
  clips.walkForward = {2.0f, 0.0f};
  clips.runForward = {6.0f, 0.0f};
  const float speed = animalGaitSpeed(clips, 0.5f, 0.5f, 1.0f, 0.0f, false);
  EXPECT_TRUE(std::isfinite(speed));
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(animalPlaybackScale(clips, 0.5f, 1.0f, 0.0f), 1.0f);
  EXPECT_EQ(gaitPartnerStartFrame(0.0f, 1, 11), 10.0f);
  EXPECT_EQ(gaitPartnerStartFrame(6.0f, 11, 1), 0.0f);
}

TEST(AnimalLocomotion, PartnerStartsAtTheMirroredPhase) {
  // Frame 6 of an 11-frame walk is phase 0.6: the partner starts at 0.4.
  EXPECT_FLOAT_EQ(gaitPartnerStartFrame(6.0f, 11, 11), 4.0f);
  EXPECT_FLOAT_EQ(gaitPartnerStartFrame(6.0f, 11, 21), 8.0f);
}

TEST(AnimalContacts, ClosingSpeed) {
  // A zero normal takes the whole relative speed.
  EXPECT_FLOAT_EQ(contactClosingSpeed({0, 0, 0}, {3, 4, 0}), 5.0f);
  EXPECT_FLOAT_EQ(contactClosingSpeed({0, 1, 0}, {3, -12, 0}), 12.0f);
  EXPECT_FLOAT_EQ(contactClosingSpeed({0, 1, 0}, {3, 12, 0}), -12.0f);
}

}  // namespace

#include "characters/mallard.h"

namespace {

TEST(AnimalTurnLimit, FlyersAndSwimmersTurnByRateOrRootTurn) {
  constexpr float kPi = 3.14159265358979f;
  EXPECT_FLOAT_EQ(animalFrameTurnLimit(false, 0.7f, 0.5f, kPi / 10.0f), 0.5f * kPi / 10.0f);
  EXPECT_FLOAT_EQ(animalFrameTurnLimit(false, 0.7f, 0.5f, kPi), 0.5f * kPi);
  EXPECT_FLOAT_EQ(animalFrameTurnLimit(true, -0.7f, 0.5f, kPi), 0.7f);
}

TEST(AnimalTurnLimit, LoopStartFramesStayInsideTheClip) {
  EXPECT_EQ(randomLoopStartFrame(0), 0.0f);
  EXPECT_EQ(randomLoopStartFrame(1), 0.0f);
  for (int32_t i = 0; i < 200; ++i) {
    const float f = randomLoopStartFrame(11);
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 10.0f);
  }
}

TEST(AnimalClasses, MallardAndBoneSimActorKnowTheirClasses) {
  CMallard duck;
  EXPECT_EQ(duck.getClassType(), &CMallard::s_classType);
  EXPECT_FALSE(duck.usesGravity());
  EXPECT_EQ(duck.setFlightPoint({1, 2, 3}).y, 2.0f);
  EXPECT_EQ(duck.getFlightPoint().z, 3.0f);
  // A fresh animal: every table entry unset, swimming at the default depth.
  for (int32_t i = 0; i < CCharacterStateTable::kCount; ++i) EXPECT_EQ(duck.stateTable[i], -1);
  EXPECT_FLOAT_EQ(duck.swimDepth, 0.89f);
  EXPECT_EQ(duck.hitPoints, 0.0f);
  EXPECT_EQ(duck.getCarrySlotCount(), 3);
  EXPECT_EQ(duck.aiController, nullptr);
}

}  // namespace
