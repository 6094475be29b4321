#include "ai/ai_controller_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_test_fixture.h"
#include "ai/default_goals.h"
#include "platform/markup_font.h"

namespace {

/// A font of 12-pixel lines that records what is drawn.
class CRecordingFont : public IMarkupFont {
 public:
  struct SText {
    int32_t x, y;
    std::string text;
    uint32_t color, shadow;
  };
  int32_t getTextWidth(const char* text) override { return 0; }
  int32_t getLineHeight() override { return 12; }
  float getScale() override { return scale; }
  void drawText(int32_t x, int32_t y, const char* text, uint32_t color, uint32_t shadow) override {
    queued.push_back({x, y, text, color, shadow});
  }
  float scale = 1.0f;
  std::vector<SText> queued;
};

/// A goal whose answers the test sets; it logs what the controller asks.
class CScriptedGoal : public CAIGoal {
 public:
  CScriptedGoal(int32_t type, CCharacter* owner, float priority, std::vector<std::string>& log)
      : CAIGoal(type, owner), priority(priority), m_log(log) {}
  ~CScriptedGoal() override { m_log.push_back("delete " + tag()); }
  float getDesirability() override { return desirability; }
  void enter() override {
    m_log.push_back("enter " + tag());
    if (onEnter) onEnter();
  }
  void exit() override {
    m_log.push_back("exit " + tag());
    if (onExit) onExit();
  }
  void update(float dt) override {
    m_log.push_back("update " + tag());
    if (onUpdate) onUpdate();
  }
  void tick(float dt) override { ++ticks; }
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  float getPriority() override { return priority; }
  std::string tag() const { return std::to_string(getType()); }

  float priority;
  float desirability = 0.0f;
  int32_t ticks = 0;
  std::function<void()> onEnter, onExit, onUpdate;

 private:
  std::vector<std::string>& m_log;
};

/// Goal numbers 100 and up are scripted goals of the priority the test
/// gives; the others come from the base factory.
class CScriptedController : public CAiControllerBase {
 public:
  explicit CScriptedController(CCharacter* owner) : CAiControllerBase(owner) {}
  // The goals log into this class's list: delete them while it lives.
  ~CScriptedController() override {
    for (int32_t i = 0; i < goalCount(); ++i) delete goal(i);
    goals.clear();
  }
  CAIGoal* createNewGoal(int32_t number) override {
    if (number < 100) return CAiControllerBase::createNewGoal(number);
    return new CScriptedGoal(number, owner, nextPriority, log);
  }
  CScriptedGoal* scripted(int32_t number) {
    const int32_t i = findGoalIndex(number);
    return i >= 0 ? dynamic_cast<CScriptedGoal*>(goal(i)) : nullptr;
  }
  void add(int32_t number, float priority) {
    nextPriority = priority;
    addGoal(number);
  }
  float nextPriority = 1.0f;
  std::vector<std::string> log;
};

class AiControllerTest : public CAiLakeTest {
 protected:
  void SetUp() override {
    CAiLakeTest::SetUp();
    openLake(1);
    owner = walker();
    ASSERT_NE(owner, nullptr);
    owner->place(CVector(10, 0, 10));
    controller.emplace(owner);
  }
  void TearDown() override {
    controller.reset();
    CAiLakeTest::TearDown();
  }
  CScriptedController& c() { return *controller; }
  std::vector<std::string>& log() { return controller->log; }

  CAiWalker* owner = nullptr;
  std::optional<CScriptedController> controller;
};

std::vector<int32_t> goalTypes(const CAiControllerBase& c) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < c.goalCount(); ++i) out.push_back(c.goal(i)->getType());
  return out;
}

}  // namespace

TEST_F(AiControllerTest, TheBaseSetIsFollowGoToPatrolIdleAndStartsIdle) {
  CAiControllerBase& ai = owner->ai();
  EXPECT_EQ(goalTypes(ai), (std::vector<int32_t>{eGoalFollowActor, eGoalGoToPoint, eGoalPatrol, eGoalIdle}));
  ASSERT_EQ(ai.currentGoal, 3);
  EXPECT_EQ(ai.commandLevel, 0);
  // The idle goal's enter holds the character where it stands.
  EXPECT_TRUE(ai.holdPosition);
  ai.clearCommand(true);
  EXPECT_EQ(ai.targetPoint, owner->getPosition());
}

TEST_F(AiControllerTest, GoalsSortByPriorityAndKeepInsertionOrderAmongEquals) {
  c().add(100, 2.0f);
  c().add(101, 2.0f);
  c().add(102, 3.0f);
  c().add(103, 1.0f);
  c().add(104, 2.0f);
  c().add(101, 9.0f);  // a number already held: nothing
  EXPECT_EQ(goalTypes(c()), (std::vector<int32_t>{102, 100, 101, 104, 103}));
}

TEST_F(AiControllerTest, AnUnknownGoalNumberAddsNothingAndLeavesItsText) {
  c().addGoal(7);
  EXPECT_EQ(c().goalCount(), 0);
  EXPECT_STREQ(CAiControllerBase::lastGoalError(), "CAiControllerBase::createNewGoal - invalid goal type 7.");
  c().createDefaultGoals();
  EXPECT_EQ(c().goalCount(), 4);
}

TEST_F(AiControllerTest, ADesirabilityOfExactlyZeroIsNeverChosen) {
  c().add(100, 3.0f);
  c().add(101, 2.0f);
  c().add(102, 1.0f);
  c().startLastGoal();
  log().clear();
  // Every goal at 0.0: the current goal keeps its place and is not updated.
  c().think(0.1f);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(c().currentGoal, 2);
  // The first goal above 0.0 in list order wins, however small its value.
  c().scripted(101)->desirability = 1e-30f;
  c().scripted(102)->desirability = 5.0f;
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"exit 102", "enter 101"}));
  EXPECT_EQ(c().currentGoal, 1);
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"update 101"}));
}

TEST_F(AiControllerTest, WithoutScriptControlANewGoalIsEnteredAndUpdatedInOneFrame) {
  struct Case {
    bool scriptControl;
    std::vector<std::string> expected;
  } cases[] = {
      {false, {"exit 101", "enter 100", "update 100"}},
      {true, {"exit 101", "enter 100"}},
  };
  for (const Case& k : cases) {
    controller.emplace(owner);
    c().add(100, 3.0f);
    c().add(101, 1.0f);
    c().startLastGoal();
    c().scriptAiControl = k.scriptControl;
    c().scripted(100)->desirability = 1.0f;
    log().clear();
    c().update(0.1f);
    EXPECT_EQ(log(), k.expected) << k.scriptControl;
  }
}

TEST_F(AiControllerTest, AFrozenControllerDoesNothingAndAPauseRunsOut) {
  c().add(100, 3.0f);
  c().startLastGoal();
  c().scripted(100)->desirability = 1.0f;
  c().setFreezeState(kAiFrozen, 0.0f);
  log().clear();
  c().update(0.1f);
  c().updateTimers(10.0f);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(c().freezeState, kAiFrozen);
  EXPECT_EQ(c().scripted(100)->ticks, 1);  // timers tick whatever the state

  // A pause of 0.0 runs again at the next timer step.
  c().setFreezeState(kAiPaused, 0.0f);
  EXPECT_EQ(c().freezeState, kAiPaused);
  c().updateTimers(0.0f);
  EXPECT_EQ(c().freezeState, kAiRunning);

  c().setFreezeState(kAiPaused, 0.5f);
  c().updateTimers(0.25f);
  EXPECT_EQ(c().freezeState, kAiPaused);
  EXPECT_FLOAT_EQ(c().pauseTime, 0.25f);
  c().updateTimers(0.25f);
  EXPECT_EQ(c().freezeState, kAiRunning);
  EXPECT_EQ(c().pauseTime, 0.0f);
}

TEST_F(AiControllerTest, TimersCountDownToZeroAndNoFurther) {
  c().awareTimer = 1.0f;
  c().scanTimer = 0.05f;
  c().lostTargetTimer = 0.1f;
  c().attackerMemoryTimer = 3.0f;
  c().updateTimers(0.1f);
  EXPECT_FLOAT_EQ(c().awareTimer, 0.9f);
  EXPECT_EQ(c().scanTimer, 0.0f);
  EXPECT_EQ(c().lostTargetTimer, 0.0f);
  EXPECT_FLOAT_EQ(c().attackerMemoryTimer, 2.9f);
}

TEST_F(AiControllerTest, CommandLevelsOnlyYieldToEqualOrHigherLevels) {
  c().add(100, 3.0f);
  c().add(101, 2.0f);
  c().add(102, 1.0f);
  c().startLastGoal();
  c().setGoal(1, 2);
  EXPECT_EQ(c().currentGoal, 1);
  EXPECT_EQ(c().commandLevel, 2);
  log().clear();
  c().setGoal(0, 1);  // lower level: ignored
  c().setGoal(0, 0);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(c().currentGoal, 1);
  c().setGoal(0, 2);  // a forced command replaces a forced one
  EXPECT_EQ(log(), (std::vector<std::string>{"exit 101", "enter 100"}));
  EXPECT_EQ(c().commandLevel, 2);
  // Under a command, arbitration is suspended whatever the desirabilities.
  c().scripted(102)->desirability = 9.0f;
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"update 100"}));
  // An index of -1 leaves no goal current and keeps the level.
  c().setGoal(-1, 2);
  EXPECT_EQ(c().currentGoal, -1);
  EXPECT_EQ(c().commandLevel, 2);
}

TEST_F(AiControllerTest, ClearCommandKeepsTheLevelAndRespectsForcedCommands) {
  c().add(100, 3.0f);
  c().add(101, 1.0f);
  c().startLastGoal();
  c().setGoal(0, 2);
  log().clear();
  c().clearCommand(false);  // forced in force: nothing
  EXPECT_TRUE(log().empty());
  c().clearCommand(true);
  EXPECT_EQ(log(), (std::vector<std::string>{"exit 100", "enter 101"}));
  EXPECT_EQ(c().currentGoal, 1);
  EXPECT_EQ(c().commandLevel, 2);
  // The level stays, so arbitration stays suspended.
  c().scripted(100)->desirability = 1.0f;
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"update 101"}));
}

TEST_F(AiControllerTest, SetCommandForTheCurrentGoalOnlyCopiesItsFields) {
  CAiControllerBase& ai = owner->ai();
  SAiCommand go;
  go.type = eAiCommandGoToPoint;
  go.forced = false;
  go.wDest = CVector(10, 0, 50);
  go.atDestTol = 2.0f;
  go.facingTol = 90.0f;
  go.runDistTol = 7.0f;
  go.posture = eCommandPostureCrouch;
  ai.setCommand(go);
  ASSERT_EQ(ai.currentGoal, ai.findGoalIndex(eGoalGoToPoint));
  EXPECT_EQ(ai.commandLevel, 1);
  auto* goal = dynamic_cast<CGoToPointGoal*>(ai.getCurrentGoal());
  ASSERT_NE(goal, nullptr);
  EXPECT_TRUE(goal->commandPending);
  EXPECT_EQ(ai.targetPoint, CVector(10, 0, 50));
  EXPECT_FLOAT_EQ(goal->facingTolerance, 1.5707964f);

  // Again, forced and elsewhere: the fields change, the goal is not
  // re-entered and the level stays 1.
  go.forced = true;
  go.wDest = CVector(10, 0, 60);
  go.runDistTol = 3.0f;
  ai.setCommand(go);
  EXPECT_EQ(ai.commandLevel, 1);
  EXPECT_EQ(goal->destPoint, CVector(10, 0, 60));
  EXPECT_EQ(goal->runDistance, 3.0f);
  EXPECT_EQ(ai.targetPoint, CVector(10, 0, 50));  // enter did not run again

  // A forced follow command switches goals at level 2; an unforced idle
  // command cannot replace it.
  SAiCommand follow;
  follow.type = eAiCommandFollowActor;
  follow.forced = true;
  follow.actorToFollow = owner;
  follow.xOffset = 1.5f;
  follow.zOffset = -2.0f;
  follow.run = true;
  ai.setCommand(follow);
  auto* followGoal = dynamic_cast<CFollowActorGoal*>(ai.getCurrentGoal());
  ASSERT_NE(followGoal, nullptr);
  EXPECT_EQ(ai.commandLevel, 2);
  EXPECT_EQ(followGoal->actor, owner);
  EXPECT_EQ(followGoal->xOffset, 1.5f);
  EXPECT_EQ(followGoal->zOffset, -2.0f);
  EXPECT_TRUE(followGoal->run);
  EXPECT_TRUE(owner->followingFlag);
  SAiCommand idle;
  idle.type = eAiCommandIdle;
  ai.setCommand(idle);
  EXPECT_EQ(ai.getCurrentGoal(), followGoal);
  idle.forced = true;
  ai.setCommand(idle);
  EXPECT_EQ(ai.getCurrentGoal()->getType(), eGoalIdle);
  // The follow goal's exit dropped its actor and the owner's flag.
  EXPECT_EQ(followGoal->actor, nullptr);
  EXPECT_FALSE(owner->followingFlag);
}

TEST_F(AiControllerTest, AFinishedGoalIsDeletedWithoutExitAndTheCurrentGoalStays) {
  c().add(100, 3.0f);
  c().add(101, 2.0f);
  c().add(102, 1.0f);
  c().setGoal(2, 1);
  c().scripted(100)->setFinished(true);
  c().scripted(101)->setFinished(true);
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"delete 101", "delete 100", "update 102"}));
  EXPECT_EQ(c().currentGoal, 0);
  EXPECT_EQ(c().goal(0)->getType(), 102);
  // The current goal finished: no goal is current and none is updated.
  c().scripted(102)->setFinished(true);
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"delete 102"}));
  EXPECT_EQ(c().currentGoal, -1);
  EXPECT_EQ(c().goalCount(), 0);
  c().update(0.1f);  // an empty list is no fault
}

TEST_F(AiControllerTest, GoalsMayClearTheListFromExitOrUpdate) {
  // From exit: the switch to another goal exits a goal that clears the list.
  c().addGoal(eGoalIdle);
  c().add(100, 3.0f);
  c().add(101, 2.0f);
  c().setGoal(c().findGoalIndex(101), 0);
  c().scripted(101)->onExit = [this] { c().clearGoalsExceptIdle(); };
  c().scripted(100)->desirability = 1.0f;
  c().think(0.1f);
  EXPECT_EQ(goalTypes(c()), (std::vector<int32_t>{eGoalIdle}));
  EXPECT_EQ(c().currentGoal, -1);
  c().update(0.1f);
  EXPECT_EQ(c().getCurrentGoal()->getType(), eGoalIdle);

  // From update: the current goal clears the list (and so exits itself once).
  c().add(102, 3.0f);
  c().scripted(102)->desirability = 1.0f;
  c().think(0.1f);
  ASSERT_EQ(c().getCurrentGoal()->getType(), 102);
  c().scripted(102)->onUpdate = [this] { c().clearGoalsExceptIdle(); };
  log().clear();
  c().think(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"update 102", "exit 102", "delete 102"}));
  EXPECT_EQ(goalTypes(c()), (std::vector<int32_t>{eGoalIdle}));
  EXPECT_EQ(c().currentGoal, -1);

  // An exit that clears again finds no current goal and does not recurse.
  c().add(103, 3.0f);
  c().setGoal(c().findGoalIndex(103), 0);
  int32_t exits = 0;
  c().scripted(103)->onExit = [this, &exits] {
    ++exits;
    c().clearGoalsExceptIdle();
  };
  c().clearGoalsExceptIdle();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(goalTypes(c()), (std::vector<int32_t>{eGoalIdle}));

  // A command whose switch exits a goal that clears the list: the index it
  // asked for no longer exists, so no goal is current.
  c().add(104, 3.0f);
  c().add(105, 2.0f);
  c().setGoal(c().findGoalIndex(104), 0);
  c().scripted(104)->onExit = [this] { c().clearGoalsExceptIdle(); };
  c().setGoal(c().findGoalIndex(105), 1);
  EXPECT_EQ(goalTypes(c()), (std::vector<int32_t>{eGoalIdle}));
  EXPECT_EQ(c().currentGoal, -1);
  c().think(0.1f);
  EXPECT_EQ(c().currentGoal, 0);
}

TEST_F(AiControllerTest, TheDebugTextAdvancesByTheScaledLineHeight) {
  CRecordingFont font;
  font.scale = 2.0f;
  CAiControllerBase& ai = owner->ai();
  float cursor[2] = {5.7f, 10.0f};
  ai.goal(ai.findGoalIndex(eGoalIdle))->drawDebugText(&font, cursor);
  EXPECT_EQ(cursor[1], 34.0f);
  ASSERT_EQ(font.queued.size(), 1u);
  EXPECT_EQ(font.queued[0].x, 5);
  EXPECT_EQ(font.queued[0].y, 34);
  EXPECT_EQ(font.queued[0].text, "Idle");
  EXPECT_EQ(font.queued[0].color, 0xFF007000u);
  EXPECT_EQ(font.queued[0].shadow, 0xFF000000u);

  auto* patrol = dynamic_cast<CPatrolGoal*>(ai.goal(ai.findGoalIndex(eGoalPatrol)));
  patrol->status = CPatrolGoal::kAtPoint;
  patrol->ambientTimer = 1.5f;
  font.queued.clear();
  cursor[1] = 0.0f;
  patrol->drawDebugText(&font, cursor);
  ASSERT_EQ(font.queued.size(), 3u);
  EXPECT_EQ(font.queued[0].text, "Patrol");
  EXPECT_EQ(font.queued[1].text, "Status - At Point\n");
  EXPECT_EQ(font.queued[2].text, "Ambient Timer - 1.500000\n");
  EXPECT_EQ(font.queued[2].y, 72);
  EXPECT_EQ(font.queued[2].color, 0x00008000u);
}

namespace {

/// The vtable slot of a virtual member function (Itanium C++ ABI: the
/// pointer holds 1 + the slot's byte offset).
template <typename F>
std::ptrdiff_t slotOf(F function) {
  static_assert(sizeof(F) == 2 * sizeof(void*));
  uintptr_t words[2];
  std::memcpy(words, &function, sizeof words);
  if ((words[0] & 1) == 0) return -1;
  return static_cast<std::ptrdiff_t>((words[0] - 1) / sizeof(void*));
}

}  // namespace

// Derived controllers (fish, animals, people) replace operations by slot:
// after the destructor's two entries the 28 shared operations come in one
// fixed order, and the four only the character calls follow them.
TEST(AiControllerSlots, TheSharedOperationsComeInOrderAfterTheDestructor) {
  using C = CAiControllerBase;
  const std::ptrdiff_t slots[] = {
      slotOf(&C::createDefaultGoals), slotOf(&C::update),
      slotOf(&C::updateTimers),       slotOf(&C::setCommand),
      slotOf(&C::createNewGoal),      slotOf(&C::steer),
      slotOf(&C::steerToTarget),      slotOf(&C::setTargetPoint),
      slotOf(&C::setHoldPosition),    slotOf(&C::isAtTarget),
      slotOf(&C::canReach),           slotOf(&C::setFacePoint),
      slotOf(&C::setFocusActor),      slotOf(&C::steerAlongPath),
      slotOf(&C::setAwareness),       slotOf(&C::scanForTargets),
      slotOf(&C::hasLineOfSight),     slotOf(&C::setTarget),
      slotOf(&C::getTargetPos),       slotOf(&C::getSightRange),
      slotOf(&C::getAwareRange),      slotOf(&C::getAggressiveRange),
      slotOf(&C::getHorConstraint),   slotOf(&C::getVertConstraintMin),
      slotOf(&C::getVertConstraintMax), slotOf(&C::getFocusActor),
      slotOf(&C::setPatrolPath),      slotOf(&C::queryFlag),
      slotOf(&C::startLastGoal),      slotOf(&C::clearCommand),
      slotOf(&C::setFreezeState),     slotOf(&C::updateMovement)};
  // Slots 0 and 1 are the complete and the deleting destructor.
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2) << i;
  // The character's interface lays the same slots out.
  EXPECT_EQ(slotOf(&IAiController::createDefaultGoals), slots[0]);
  EXPECT_EQ(slotOf(&IAiController::queryFlag), slots[27]);
  EXPECT_EQ(slotOf(&IAiController::updateMovement), slots[31]);
}

TEST_F(AiControllerTest, PathFollowingHookAndFlagQueryDoNothing) {
  c().createDefaultGoals();
  c().startLastGoal();
  c().setTargetPoint(CVector(30, 0, 10));
  const CVector before = owner->getPosition();
  const CVector steerBefore = c().steerPoint;
  c().steerAlongPath(0.5f);
  EXPECT_EQ(owner->getPosition().x, before.x);
  EXPECT_EQ(owner->getPosition().z, before.z);
  EXPECT_EQ(c().steerPoint.x, steerBefore.x);
  EXPECT_EQ(c().arrivalState, kArrivalUnknown);
  IAiController& asInterface = c();
  for (int32_t value : {0, 1, -1, 0x7FFFFFFF}) {
    EXPECT_FALSE(c().queryFlag(value)) << value;
    EXPECT_FALSE(asInterface.queryFlag(value)) << value;
  }
}
