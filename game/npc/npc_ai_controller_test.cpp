#include "npc/npc_ai_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/ai_goal.h"
#include "npc/npc_test_fixture.h"
#include "base/core/str_list.h"

namespace {

// The sample skeleton has five records of its own before the NPC records.
constexpr int32_t kFirstNpcRecord = 5;

using NpcController = CNpcAnglerTest;

// The calls go through the IAiController interface, so they reach the controller's empty override
// by virtual dispatch. The list has false on both sides of true to show that neither value, in
// either order, changes what the constructor set.
TEST_F(NpcController, HoldsPositionWhateverItIsAsked) {
  CTestAngler npc;
  CNPCAiController c(&npc);
  EXPECT_TRUE(c.holdPosition);
  IAiController& asInterface = c;
  for (bool hold : {false, true, false}) {
    asInterface.setHoldPosition(hold);
    EXPECT_TRUE(c.holdPosition) << hold;
  }
}

TEST_F(NpcController, ConstructionDefaults) {
  CTestAngler npc;
  CNPCAiController c(&npc);
  EXPECT_EQ(c.angler, &npc);
  EXPECT_EQ(c.getCurrentAnimation(), -1);
  // The table stays at -1 until loadAnimations runs, so an entry asked for too early counts as a
  // missing animation.
  for (int32_t e = 0; e < kNpcAnimationCount; ++e) EXPECT_EQ(c.getAnimation(e), -1) << e;
  EXPECT_EQ(c.goalCount(), 0);
  // An owner that is no angler gives the controller no angler.
  CSampleCharacter other;
  CNPCAiController notAngler(&other);
  EXPECT_EQ(notAngler.angler, nullptr);
}

// A plain base controller with the same owner serves as the reference. The range -2 to 25 covers
// the accepted numbers 0 to 3 and refused ones on both sides; 19 is skipped because the two
// factories differ there.
TEST_F(NpcController, GoalsOtherThanDriveComeFromTheBaseFactory) {
  CTestAngler npc;
  CNPCAiController c(&npc);
  CAiControllerBase base(&npc);
  for (int32_t number = -2; number <= 25; ++number) {
    if (number == eGoalDrive) continue;
    std::unique_ptr<CAIGoal> ours(c.createNewGoal(number));
    // The refusal text belongs to the class, not to one controller, so it is copied before the
    // base's own call can overwrite it.
    const std::string ourError = CAiControllerBase::lastGoalError();
    std::unique_ptr<CAIGoal> theirs(base.createNewGoal(number));
    ASSERT_EQ(ours != nullptr, theirs != nullptr) << number;
    EXPECT_EQ(ours != nullptr, number >= 0 && number <= 3) << number;
    if (ours != nullptr) {
      EXPECT_EQ(ours->getType(), theirs->getType());
      EXPECT_STREQ(ours->getName(), theirs->getName());
      EXPECT_EQ(ours->getOwner(), &npc);
    } else {
      EXPECT_EQ(ourError, "CAiControllerBase::createNewGoal - invalid goal type " + std::to_string(number) + ".");
    }
  }
}

TEST_F(NpcController, DriveGoalIsNotAskedOfTheBaseFactory) {
  CTestAngler npc;
  CNPCAiController c(&npc);
  // The refused 7 plants a known text. Had 19 been refused by the base factory as well, the text
  // would name 19 instead.
  std::unique_ptr<CAIGoal> refused(c.createNewGoal(7));
  ASSERT_EQ(refused, nullptr);
  std::unique_ptr<CAIGoal> drive(c.createNewGoal(eGoalDrive));
  // The base's refusal text still names 7: 19 went to the drive goal's
  // factory, which makes the goal once it is linked in.
  EXPECT_STREQ(CAiControllerBase::lastGoalError(), "CAiControllerBase::createNewGoal - invalid goal type 7.");
  if (drive != nullptr) {
    EXPECT_EQ(drive->getType(), eGoalDrive);
    EXPECT_EQ(drive->getOwner(), &npc);
  }
}

TEST_F(NpcController, LoadAnimationsFindsTheTableAndStartsTheIdle) {
  CTestAngler npc;
  String error;
  ASSERT_TRUE(npc.loadSampleModel(error)) << error.c_str();
  CNPCAiController c(&npc);
  CStrList warnings;
  c.loadAnimations(&warnings);
  EXPECT_EQ(warnings.getCount(), 0);
  // For example, eNpcAnimReel is 9, so its expected index is 14.
  for (int32_t e = 0; e < kNpcAnimationCount; ++e) EXPECT_EQ(c.getAnimation(e), kFirstNpcRecord + e) << e;
  EXPECT_EQ(c.getCurrentAnimation(), kFirstNpcRecord + eNpcAnimAnglerIdle);
  EXPECT_EQ(npc.instance().getLayer(0).animation, kFirstNpcRecord + eNpcAnimAnglerIdle);
}

TEST_F(NpcController, AMissingNameLeavesItsEntryUnsetAndIsReported) {
  // The names passed here are the ones left out of the skeleton. It has to be written before
  // loadSampleModel, or the model would not show the gap.
  writeNpcSkeleton({"NPC_WAVE"});
  CTestAngler npc;
  String error;
  ASSERT_TRUE(npc.loadSampleModel(error)) << error.c_str();
  CNPCAiController c(&npc);
  CStrList warnings;
  c.loadAnimations(&warnings);
  EXPECT_EQ(c.getAnimation(eNpcAnimWave), -1);
  // The names before it keep their records; those after it move up one.
  EXPECT_EQ(c.getAnimation(eNpcAnimIdle), kFirstNpcRecord + eNpcAnimIdle);
  // With the wave's record gone, entry 4 lands on 5 + 4 - 1 = 8, the index the wave has in the
  // full skeleton.
  EXPECT_EQ(c.getAnimation(eNpcAnimBehindCounter), kFirstNpcRecord + eNpcAnimBehindCounter - 1);
  EXPECT_EQ(c.getAnimation(eNpcAnimDriveRight), kFirstNpcRecord + eNpcAnimDriveRight - 1);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_NE(strstr(warnings.get(0), "Can't find animation \"NPC_WAVE\""), nullptr) << warnings.get(0);
  // Waving without the animation starts nothing.
  c.setAnimationEntry(eNpcAnimWave);
  // The entry's -1 differs from the idle's index 5, so setAnimation records it as current but
  // skips the start, and layer 0 keeps playing the idle.
  EXPECT_EQ(npc.instance().getLayer(0).animation, kFirstNpcRecord + eNpcAnimAnglerIdle);
}

// setAnimation compares the request with its own currentAnimation and does not ask the layer what
// is playing. In the full skeleton the wave is 8, the reel 14 and the idle 7, so each step can be
// told apart on layer 0.
TEST_F(NpcController, SetAnimationTwiceStartsOnce) {
  CTestAngler npc;
  String error;
  ASSERT_TRUE(npc.loadSampleModel(error)) << error.c_str();
  CNPCAiController c(&npc);
  c.loadAnimations();
  const int32_t wave = c.getAnimation(eNpcAnimWave);
  c.setAnimation(wave);
  EXPECT_EQ(c.getCurrentAnimation(), wave);
  EXPECT_EQ(npc.instance().getLayer(0).animation, wave);
  // Something else takes layer 0 behind the controller's back; asking for
  // the wave again does not start it a second time.
  const int32_t reel = c.getAnimation(eNpcAnimReel);
  npc.playAnimationOnLayer(reel, 0);
  c.setAnimation(wave);
  EXPECT_EQ(npc.instance().getLayer(0).animation, reel);
  // Another index starts at once.
  c.setAnimationEntry(eNpcAnimIdle);
  EXPECT_EQ(c.getCurrentAnimation(), c.getAnimation(eNpcAnimIdle));
  EXPECT_EQ(npc.instance().getLayer(0).animation, c.getAnimation(eNpcAnimIdle));
}

}  // namespace

namespace {

TEST_F(CNpcAnglerTest, TheStandInSeamFindsAnAnglerHeroOnly) {
  setNpcAnglerSeam(nullptr);
  INpcAnglerSeam& standIn = npcAnglerSeam();
  CTestAngler angler;
  CSampleCharacter walker;
  EXPECT_TRUE(isAnglerActor(&angler));
  EXPECT_FALSE(isAnglerActor(&walker));
  EXPECT_FALSE(isAnglerActor(nullptr));
  EXPECT_EQ(standIn.getHeroAngler(), nullptr);
  ASSERT_TRUE(cgame->setHero(&angler, 0));
  EXPECT_EQ(standIn.getHeroAngler(), &angler);
  ASSERT_TRUE(cgame->setHero(&walker, 0));
  EXPECT_EQ(standIn.getHeroAngler(), nullptr);
  // Both characters are locals of this test, so the hero is cleared before they go out of scope.
  cgame->setHero(nullptr, 0);
  // Until the anglers and boats install theirs: no boat, on foot.
  EXPECT_EQ(standIn.getBoat(&angler), nullptr);
  EXPECT_FALSE(standIn.enterBoat(&angler));
  EXPECT_EQ(standIn.getAnglerState(&angler), eAnglerStateOnFoot);
  setNpcAnglerSeam(&seam);
  EXPECT_EQ(&npcAnglerSeam(), &seam);
}

// A null controller is enough, since tickTimers touches only the floats and npc() answers null for
// it. The values cover a timer that stays above zero, one that passes it (0.25 - 0.5), one that
// lands on it (0.5 - 0.5) and one already there. All are exact in binary, so EXPECT_EQ can compare
// them.
TEST_F(CNpcAnglerTest, TimersCountDownAndStopAtZero) {
  CDriveGoalState s(nullptr);
  EXPECT_EQ(s.npc(), nullptr);
  s.castDelayTimer = 5.0f;
  s.backUpTimer = 0.25f;
  s.wagerTimer = 7.0f;
  s.driveGraceTimer = 0.5f;
  s.lookTimer = 0.0f;
  s.tickTimers(0.5f);
  EXPECT_EQ(s.castDelayTimer, 4.5f);
  EXPECT_EQ(s.retrieveTimer, 0.5f);  // 1.0 at construction
  EXPECT_EQ(s.backUpTimer, 0.0f);
  EXPECT_EQ(s.wagerTimer, 6.5f);
  EXPECT_EQ(s.driveGraceTimer, 0.0f);
  EXPECT_EQ(s.lookTimer, 0.0f);
}

}  // namespace
