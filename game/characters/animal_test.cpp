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

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "characters/character_fixture.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "entity/startup_registrations.h"

namespace {

// A duck that keeps the damage it is handed instead of taking it.
class CHurtDuck : public CMallard {
 public:
  bool getHurt(SDamageInfo* damage) override {
    ++hurts;
    last = *damage;
    return true;
  }
  void kill() override { ++kills; }
  int32_t hurts = 0, kills = 0;
  SDamageInfo last;
};

// A vehicle of the "CVehicle" entry.
class CTestVehicle : public CTestProp {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CVehicle; }
};

using AnimalContactScene = CCharacterGameTest;

SHitInfo contact(CActorBase* other, const CVector& point, const CVector& normal, const CVector& otherVelocity) {
  SHitInfo h;
  h.valid = 1;
  h.point = point;
  h.normal = normal;
  h.otherActor = other;
  h.otherVelocity = otherVelocity;
  h.otherInvMass = 0.5f;  // the duck has no body and no mass: m = 0.5
  return h;
}

TEST_F(AnimalContactScene, ClosingSpeedAboveTenHurtsFromTheOtherActor) {
  CHurtDuck duck;
  CTestProp rock;
  // Exactly 10.0 closing: nothing.
  SHitInfo ten[] = {contact(&rock, {0, 0, 0}, {0, 1, 0}, {0, -10, 0})};
  EXPECT_FALSE(duck.onContacts(1, ten));
  EXPECT_EQ(duck.hurts, 0);
  // 12.0 closing along the normal and a zero normal with relative speed
  // |(0, 0, 13)| = 13: (12 - 10) / 0.5 + (13 - 10) / 0.5 = 10.0, averaged
  // over the points (2, 0, 0) and (4, 2, 0).
  SHitInfo two[] = {contact(&rock, {2, 0, 0}, {0, 1, 0}, {0, -12, 0}),
                    contact(nullptr, {4, 2, 0}, {0, 0, 0}, {0, 0, 13})};
  EXPECT_TRUE(duck.onContacts(2, two));
  ASSERT_EQ(duck.hurts, 1);
  EXPECT_FLOAT_EQ(duck.last.strength, 10.0f);
  EXPECT_EQ(duck.last.damageType, 100);
  EXPECT_EQ(duck.last.hit.point, CVector(3, 1, 0));
  EXPECT_EQ(duck.last.wSourceOfDamage, CVector(3, 1, 0));
  EXPECT_EQ(duck.last.hit.normal, CVector(0, 1, 0));
  EXPECT_EQ(duck.last.hit.kindFlag, 0);
  EXPECT_EQ(duck.last.hit.useFlag, 0);
  // The first counted contact's actor is the one responsible.
  EXPECT_NE(duck.last.whoFired, 0u);
  EXPECT_EQ(duck.last.whoFired, getActorScriptRef(&rock));
  EXPECT_EQ(duck.last.hit.otherActor, &rock);
}

TEST_F(AnimalContactScene, AVehicleFasterThanOneKillsOnce) {
  CHurtDuck duck;
  CTestVehicle boat;
  SHitInfo slow[] = {contact(&boat, {0, 0, 0}, {0, 0, -1}, {0, 0, 1.0f})};
  EXPECT_FALSE(duck.onContacts(1, slow));
  EXPECT_EQ(duck.kills, 0);
  SHitInfo fast[] = {contact(&boat, {0, 0, 0}, {0, 0, -1}, {0, 0, 1.5f}),
                     contact(&boat, {0, 0, 0}, {0, 0, -1}, {0, 0, 30.0f})};
  EXPECT_TRUE(duck.onContacts(2, fast));
  EXPECT_EQ(duck.kills, 1);
  EXPECT_EQ(duck.hurts, 0);
}

TEST_F(AnimalContactScene, QueriesRunWithFlagWordSixteenAndLeaveItCleared) {
  CMallard duck;
  // A line-of-sight query never reaches the test, yet the word is cleared.
  for (int32_t purpose : {1, 10}) {
    CCollisionInfo query;
    query.setSegment(CVector(0, 3, -5), CVector(0, 3, 5));
    query.collisionClass = purpose;
    query.classFlag = 5;
    CActorCollisionQuery view(query);
    EXPECT_FALSE(duck.collidesWith(&view));
    EXPECT_EQ(query.classFlag, 0) << purpose;
  }
}

}  // namespace
