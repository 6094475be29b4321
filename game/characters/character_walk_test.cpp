// Tests of the character's walk queue (refusal, cancelling, timeouts, the
// facing tolerance's unit) and of following a spline path in feet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "bfm_writer/sample_character.h"
#include "characters/character_animation_fixture.h"
#include "characters/character_fixture.h"
#include "gamebase/spline_path.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

namespace {

using CharacterWalk = CCharacterSceneTest;

CMatrix still() {
  CMatrix m;
  m.setEulerAngles(CEulerAngles(0, 0, 0));
  return m;
}

TEST_F(CharacterWalk, TheThirtyThirdWalkIsRefusedAndChangesNothing) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  SWalkInfo walk;
  walk.destActor = game->findActorByName("Point");
  for (int32_t i = 0; i < kCharacterWalkQueueSize; ++i) {
    walk.atDestTol = static_cast<float>(i);
    ASSERT_TRUE(c->addWalkTo(walk, false)) << i;
  }
  const float timeout = c->walkTimeout;
  walk.atDestTol = 99.0f;
  EXPECT_FALSE(c->addWalkTo(walk, false));
  EXPECT_EQ(c->getWalkQueueCount(), kCharacterWalkQueueSize);
  EXPECT_EQ(c->getWalk(kCharacterWalkQueueSize - 1).atDestTol, 31.0f);
  EXPECT_EQ(c->walkTimeout, timeout);

  // Replacing starts over with one walk.
  EXPECT_TRUE(c->addWalkTo(walk, true));
  EXPECT_EQ(c->getWalkQueueCount(), 1);
  EXPECT_EQ(c->getWalk(0).atDestTol, 99.0f);
}

TEST_F(CharacterWalk, AWalkWithoutDestinationCancelsWalking) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  SWalkInfo walk;
  walk.destActor = game->findActorByName("Point");
  c->beginWalkTo(walk);
  c->queueWalkTo(walk);
  ASSERT_EQ(c->walkState, 2);
  ASSERT_GT(c->walkTimeout, 0.0f);
  walk.destActor = nullptr;
  EXPECT_TRUE(c->addWalkTo(walk, false));
  EXPECT_EQ(c->walkState, 0);
  EXPECT_EQ(c->walkTimeout, -1.0f);
  EXPECT_EQ(c->getWalkQueueCount(), 0);
  EXPECT_EQ(c->getWalk(0).destActor, nullptr);
  EXPECT_EQ(c->getWalk(1).destActor, nullptr);
  EXPECT_EQ(c->getMovementState(0.0f), 0);
}

// A walk started at once waits half its distance in seconds, within 10 and
// 60; toward a character it never times out. The run state follows the
// tolerances.
TEST_F(CharacterWalk, ADirectWalkTimesOutAfterHalfItsDistanceWithinTenAndSixty) {
  openCourse(2, {{"Near", "CTestProp", {}}, {"Mid", "CTestProp", {}}, {"Far", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  place(c, CVector(-80, 0, 0), 0.0f);
  struct SCase {
    const char* name;
    float z;
    float runDistTol;
    float timeout;
    int32_t state;
  };
  const SCase cases[] = {{"Near", 4.0f, 1e30f, 10.0f, 2},
                         {"Mid", 40.0f, 1.0f, 20.0f, 1},
                         {"Far", -200.0f, 1e30f, 60.0f, 2},
                         {"Walker1", 40.0f, 1e30f, -1.0f, 2}};
  for (const SCase& k : cases) {
    CActorBase* target = game->findActorByName(k.name);
    ASSERT_NE(target, nullptr);
    target->warpTo(CVector(-80, 0, k.z), still());
    SWalkInfo walk;
    walk.destActor = target;
    walk.runDistTol = k.runDistTol;
    EXPECT_TRUE(c->addWalkTo(walk, true));
    EXPECT_FLOAT_EQ(c->walkTimeout, k.timeout) << k.name;
    EXPECT_EQ(c->walkState, k.state) << k.name;
  }
}

TEST_F(CharacterWalk, TheFacingToleranceIsStoredInRadians) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  SWalkInfo walk;
  walk.destActor = game->findActorByName("Point");
  walk.facingTol = 90.0f;
  c->beginWalkTo(walk);
  EXPECT_EQ(c->getWalk(0).facingTol, 1.5707964f);
}

// At a facing tolerance of 180 degrees or more the timeout places the
// character at the destination keeping its own heading.
TEST_F(CharacterWalk, AnExpiredWalkWithAWideFacingToleranceKeepsTheHeading) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  place(c, CVector(-80, 0, 0), 0.5f);
  CActorBase* point = game->findActorByName("Point");
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0, 1.0f, 0));
  point->warpTo(CVector(-80, 0, 30), turned);
  SWalkInfo walk;
  walk.destActor = point;
  walk.facingTol = 180.0f;
  c->beginWalkTo(walk);
  EXPECT_FLOAT_EQ(c->walkTimeout, 15.0f);
  c->setWalkTimeout(0.0f);
  EXPECT_EQ(c->getMovementState(0.0f), 2);
  EXPECT_EQ(c->getPosition(), CVector(-80, 0, 30));
  EXPECT_NEAR(c->getOrient().y, 0.5f, 1e-5f);
  EXPECT_EQ(c->walkState, 4);
}

TEST_F(CharacterWalk, LocomotionAmountIsTheHorizontalInputWithinOne) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  const struct {
    CVector input;
    float amount;
  } cases[] = {{{0.3f, 5.0f, 0.4f}, 0.5f}, {{3.0f, 0.0f, 4.0f}, 1.0f}, {{0, 1, 0}, 0.0f}};
  for (const auto& k : cases) {
    c->locomotionInput = k.input;
    EXPECT_FLOAT_EQ(c->getLocomotionAmount(), k.amount);
  }
}

class CharacterSpline : public CCharacterSceneTest {
 protected:
  void SetUp() override {
    CCharacterSceneTest::SetUp();
    CSplinePath::registerClass();
  }
  /// A straight path along z from (-80, 0, 0), 30 feet, keys 10 feet apart.
  CSplinePath* makePath() {
    auto* path = new CSplinePath();
    path->setName("Track");
    path->appendToGameList(&game->actorList);
    path->setKeyCount(4);
    for (int32_t i = 0; i < 4; ++i) path->getKey(i)->position = CVector(-80, 0, 10.0f * static_cast<float>(i));
    String error;
    EXPECT_TRUE(path->setup(error, nullptr)) << error.c_str();
    return path;
  }
};

TEST_F(CharacterSpline, FollowingStartsAtTheSplineStartOrStops) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  CSplinePath* path = makePath();
  SWalkInfo info;
  info.destActor = path;
  EXPECT_TRUE(c->followSpline(info, true));
  EXPECT_EQ(c->splinePath, path);
  EXPECT_EQ(c->walkState, 1);
  EXPECT_NEAR((c->getPosition() - CVector(-80, 0, 0)).length(), 0.0f, 1e-4f);
  EXPECT_EQ(c->getMovementState(0.0f), 6);

  info.destActor = game->findActorByName("Point");
  EXPECT_FALSE(c->followSpline(info, false));
  EXPECT_EQ(c->splinePath, nullptr);

  EXPECT_TRUE(c->followSpline(info = SWalkInfo(), false));
  EXPECT_EQ(c->walkState, 4);
  EXPECT_FALSE(c->followSplineStep(1.0f / 30.0f));
}

// The script methods reach the queue and the spline: "setFollowSplineInfo"
// with shouldWalk, "beginWalkTo" with a null destination cancels.
TEST_F(CharacterSpline, ScriptMethodsFollowSplinesAndCancelWalks) {
  openCourse(1, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  CSplinePath* path = makePath();
  uint8_t record[kScriptWalkInfoSize];
  SWalkInfo info;
  info.destActor = path;
  walkInfoToScript(info, record);
  const uint32_t ref = MirtoVirtualMachine::getObjectRef(record, kScriptWalkInfoSize, nullptr);
  bool called = false;
  callNativeWords("CCharacter", "void setFollowSplineInfo(@SScriptWalkInfo info, bool shouldWalk)",
                  {getActorScriptRef(c), ref, 1}, &called);
  EXPECT_TRUE(called);
  EXPECT_EQ(c->splinePath, path);
  EXPECT_EQ(c->walkState, 1);

  info.destActor = game->findActorByName("Point");
  walkInfoToScript(info, record);
  callNativeWords("CCharacter", "void queueWalkTo(@SScriptWalkInfo info)", {getActorScriptRef(c), ref}, &called);
  EXPECT_EQ(c->getWalkQueueCount(), 1);
  EXPECT_EQ(c->walkState, 2);
  walkInfoToScript(SWalkInfo(), record);
  callNativeWords("CCharacter", "void beginWalkTo(@SScriptWalkInfo info)", {getActorScriptRef(c), ref}, &called);
  EXPECT_EQ(c->getWalkQueueCount(), 0);
  EXPECT_EQ(c->walkState, 0);
  EXPECT_EQ(c->walkTimeout, -1.0f);
  MirtoVirtualMachine::releaseObject(record);
}

// A walk comes before the followed spline, which comes before a
// synchronised animation's host.
TEST_F(CharacterSpline, TheMovementStatePutsWalksBeforeSplinesBeforeSyncing) {
  openCourse(2, {{"Point", "CTestProp", {}}});
  CWalkerCharacter* c = walker(0);
  CSplinePath* path = makePath();
  SWalkInfo info;
  info.destActor = path;
  ASSERT_TRUE(c->followSpline(info, false));
  c->syncHost = walker(1);
  info.destActor = game->findActorByName("Point");
  c->addWalkTo(info, true);
  EXPECT_EQ(c->getMovementState(0.0f), 2);
  c->addWalkTo(SWalkInfo(), true);
  EXPECT_EQ(c->getMovementState(0.0f), 6);
  c->followSpline(SWalkInfo(), false);
  EXPECT_EQ(c->getMovementState(0.0f), 5);
  c->syncHost = nullptr;
}

// Half a foot ahead in a thirtieth of a second is 15 feet per second: full
// forward input. Two feet beside the path the pull turns the character
// toward it, limited by maxTurnStep; without root motion it does not move.
TEST_F(CharacterSpline, AStepTurnsTowardThePathAndMovesNoFurtherThanTheRootMotion) {
  openCourse(1);
  CWalkerCharacter* c = walker(0);
  CSplinePath* path = makePath();
  SWalkInfo info;
  info.destActor = path;
  ASSERT_TRUE(c->followSpline(info, true));
  place(c, CVector(-78, 0, 10), 0.0f);
  c->maxTurnStep = 1.0f;
  c->motionFlags = 0;
  ASSERT_TRUE(c->followSplineStep(1.0f / 30.0f));
  EXPECT_NEAR(c->locomotionInput.z, 1.0f, 1e-3f);
  const CVector toPath = c->inertialToBody(CVector(-2, 0, 15));
  EXPECT_NEAR(c->turnRate, std::atan2(toPath.x, toPath.z), 1e-3f);
  EXPECT_EQ(c->moveRequest, CVector(0, 0, 0));
  EXPECT_EQ(c->motionFlags & 2, 2);

  c->maxTurnStep = 0.05f;
  c->followSplineStep(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(std::fabs(c->turnRate), 0.05f);

  // A slower frame: 0.5 feet in a tenth of a second is a third of full input.
  c->followSplineStep(0.1f);
  EXPECT_NEAR(c->locomotionInput.z, 5.0f / 15.0f, 1e-3f);
}

// The sample hero's walk carries it 4 feet a second. Its root motion caps a
// step that asks for more, is capped by a step that asks for less, and is
// consumed either way.
class CharacterSplineRootMotion : public CCharacterAnimationTest {
 protected:
  void SetUp() override {
    CCharacterAnimationTest::SetUp();
    CSplinePath::registerClass();
  }
};

TEST_F(CharacterSplineRootMotion, TheWalksRootMotionCapsTheStep) {
  openWith(0, {"Actor"});
  CAnimCharacter* c = animated("Actor");
  auto* path = new CSplinePath();
  path->setName("Track");
  path->appendToGameList(&game->actorList);
  path->setKeyCount(4);
  for (int32_t i = 0; i < 4; ++i) path->getKey(i)->position = CVector(-80, 0, 10.0f * static_cast<float>(i));
  String error;
  ASSERT_TRUE(path->setup(error, nullptr)) << error.c_str();
  SWalkInfo info;
  info.destActor = path;
  ASSERT_TRUE(c->followSpline(info, true));
  CDeformableModelInstance* instance = c->getModelInstanceOf();
  ASSERT_NE(instance, nullptr);

  struct SCase {
    float walked;  ///< seconds of walk before the step
    float dt;      ///< the step's frame time
    float moved;   ///< feet the step asks for
  };
  // On the path, straight ahead: half a foot in dt, at input min(v / 15, 1).
  const SCase cases[] = {
      {0.25f, 1.0f / 30.0f, 1.0f},                       // asks 15 ft, the legs give 1 ft
      {0.5f, 1.0f / 30.0f, 2.0f},                        // asks 15 ft, the legs give 2 ft
      {0.25f, 1.0f, 0.5f * (0.5f / 15.0f)},              // asks 1/60 ft of 1 ft
  };
  for (const SCase& k : cases) {
    place(c, CVector(-80, 0, 10), 0.0f);
    c->maxTurnStep = 1.0f;
    playAt(c, kAnimWalk, 0.0f);
    instance->clearRootMotion();
    c->advanceAnimation(k.walked);
    ASSERT_NEAR(instance->getRootTranslation().length(), bfm_writer::kSampleWalkSpeed * k.walked, 1e-3f) << k.walked;
    ASSERT_TRUE(c->followSplineStep(k.dt));
    EXPECT_NEAR(c->moveRequest.length(), std::min(k.moved, bfm_writer::kSampleWalkSpeed * k.walked), 1e-3f) << k.dt;
    EXPECT_NEAR(c->moveRequest.x, 0.0f, 1e-3f);
    EXPECT_GT(c->moveRequest.z, 0.0f);
    EXPECT_EQ(instance->getRootTranslation(), CVector(0, 0, 0));
  }
}

}  // namespace
