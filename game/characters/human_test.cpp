#include "characters/human.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actors/damage_info.h"

namespace {

// A small person: its model always validates, and it holds the rod (hand 1)
// while slot 0 carries something.
class CTestHuman : public CHuman {
 public:
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  bool validateModel(String&) override { return true; }
  bool findNamedBones(String&) override { return true; }
  int32_t getHandState() override { return getCarrySlot(0).actor != nullptr ? 1 : 0; }
};

TEST(HumanGetUp, EarlierInTheListRisesFirst) {
  int a = 0, b = 0, c = 0;
  const CVector here(0, 0, 0);
  const CVector near(2.9f, 0, 0);
  const CVector far(3.1f, 0, 0);
  // Two people down within 3.0: the earlier rises, the later waits.
  const SGetUpNeighbour both[] = {{&a, here, true, true}, {&b, near, true, true}};
  EXPECT_FALSE(humanGetUpBlocked(both, 2, &a, here));
  EXPECT_TRUE(humanGetUpBlocked(both, 2, &b, near));
  // A living bystander later in the list that is not getting up blocks.
  const SGetUpNeighbour bystander[] = {{&a, here, true, true}, {&b, near, true, false}};
  EXPECT_TRUE(humanGetUpBlocked(bystander, 2, &a, here));
  // The dead and the far never block; the list ends at the first empty entry.
  const SGetUpNeighbour others[] = {{&b, near, false, false}, {&c, far, true, false}, {nullptr, here, true, false},
                                    {&a, here, true, true}, {&b, near, true, false}};
  EXPECT_FALSE(humanGetUpBlocked(others, 5, &a, here));
}

TEST(HumanCharacter, ConstructionDefaults) {
  CTestHuman h;
  EXPECT_STREQ(h.charInfoFilename.c_str(), "ranger.cit");
  EXPECT_FLOAT_EQ(h.capsuleRadius, 1.2f);
  EXPECT_FLOAT_EQ(h.capsuleLength, 6.0f);
  EXPECT_FLOAT_EQ(h.hitPoints, 100.0f);
  EXPECT_EQ(h.getCarrySlotCount(), 3);
  EXPECT_EQ(h.getVehicleSpeed(), 0.0f);
  EXPECT_FALSE(h.canRespawn());
  EXPECT_STREQ(h.getHandTagName(), "R_hand");
  for (int32_t i = 0; i < eHumanBoneCount; ++i) EXPECT_EQ(h.namedBones[i], -1);
}

TEST(HumanCharacter, StanceTimeStopsAtZero) {
  CTestHuman h;
  h.stanceTime = 0.3f;
  h.updateTimers(0.5f);
  EXPECT_EQ(h.stanceTime, 0.0f);
}

TEST(HumanCharacter, HandOneSetsWithTheRodAndSwapRefills) {
  CTestHuman h;
  // Walk forward of hand 0 is 100 + direction, of hand 1 200 + direction.
  for (int32_t d = 0; d < kHumanDirections; ++d) {
    h.locomotionAnimations[humanLocomotionIndex(0, 0, 0, d)] = int16_t(100 + d);
    h.locomotionAnimations[humanLocomotionIndex(0, 0, 1, d)] = int16_t(200 + d);
    h.locomotionAnimations[humanLocomotionIndex(1, 0, 1, d)] = int16_t(300 + d);
  }
  h.locomotionAnimations[humanLocomotionIndex(2, 0, 1, 2)] = 400;
  h.locomotionAnimations[humanLocomotionIndex(2, 0, 1, 3)] = 401;
  h.idleAnimations[0] = 10;
  h.idleAnimations[1] = 11;
  h.loadAnimations();
  EXPECT_EQ(h.stateTable[0], 10);
  EXPECT_EQ(h.stateTable[1], 100);
  EXPECT_EQ(h.stateTable[7], -1);
  CTestHuman rod;  // any actor stands in for the rod
  h.getCarrySlot(2).actor = &rod;
  EXPECT_TRUE(h.swapCarriedSlots(false));
  EXPECT_EQ(h.getCarrySlot(0).actor, &rod);
  EXPECT_EQ(h.getCarrySlot(2).actor, nullptr);
  EXPECT_EQ(h.stateTable[0], 11);
  EXPECT_EQ(h.stateTable[6], 205);
  EXPECT_EQ(h.stateTable[12], 305);
  EXPECT_EQ(h.stateTable[18], 400);
  EXPECT_EQ(h.stateTable[19], 401);
  EXPECT_EQ(h.previousStateTable[0], 10);
  h.getCarrySlot(0).actor = nullptr;
}

TEST(HumanCharacter, SelfInflictedDamageIsRefused) {
  CTestHuman h;
  SDamageInfo damage;
  damage.strength = 50.0f;
  damage.hit.otherActor = &h;
  EXPECT_FALSE(h.getHurt(&damage));
  EXPECT_FLOAT_EQ(h.hitPoints, 100.0f);
  EXPECT_EQ(damage.hit.kindFlag, 0);
}

TEST(HumanCharacter, DeathPushBoneFollowsTheDraw) {
  CTestHuman h;
  h.namedBones[eHumanBoneDeathPushA] = 6;
  h.namedBones[eHumanBoneDeathPushB] = 9;
  EXPECT_EQ(h.deathPushBone(true), 6);
  EXPECT_EQ(h.deathPushBone(false), 9);
}

TEST(HumanCharacter, PartCategoriesByGroup) {
  CTestHuman h;
  for (int32_t i = 0; i < kHumanBodyParts; ++i) h.bodyParts[i] = 20 + i;
  const int32_t expected[kHumanBodyParts] = {3, 3, 3, 3, 4, 4, 4, 2, 2, 2, 2, 5, 0};
  for (int32_t i = 0; i < kHumanBodyParts; ++i) EXPECT_EQ(h.getAnimationCategory(20 + i), expected[i]) << i;
  EXPECT_EQ(h.getAnimationCategory(-1), 0);
}

TEST(HumanCharacter, StanceChangeRefillsTheTable) {
  CTestHuman h;
  h.idleAnimations[0] = 10;
  h.setStance(0, 1.0f);
  EXPECT_EQ(h.stateTable[0], -1);  // unchanged stance: no refill
  h.setStance(2, 1.0f);
  EXPECT_EQ(h.stateTable[0], 10);
  EXPECT_EQ(h.stance, 2);
}

}  // namespace

#include "anim/skeleton.h"
#include "skinned/deformable_model_instance.h"

namespace {

TEST(HumanPosing, NothingBlendsWithoutRunWeightOrLean) {
  CTestHuman h;
  CDeformableModelInstance instance;
  SPoseSample sample;
  sample.animation = 5;
  h.stateTable.set(1, 5);
  h.stateTable.set(7, 6);
  h.runWeight = 0.0f;
  EXPECT_FALSE(h.poseLocomotion(instance, sample));
  // The walk is a gait animation of the current table; the idle is not.
  EXPECT_TRUE(h.isGaitAnimation(5));
  h.stateTable.set(0, 9);
  EXPECT_FALSE(h.isGaitAnimation(9));
  // No lean without a head-look yaw, or without both lean entries.
  h.lookYaw = 0.0f;
  h.lookWeight = 1.0f;
  EXPECT_FALSE(h.poseIdle(instance, sample));
  h.lookYaw = 0.3f;
  h.stateTable.set(84, 12);
  EXPECT_FALSE(h.poseIdle(instance, sample));
}

}  // namespace
