/*
 * Keeps a priority-sorted list of owned goals and decides which one runs. think() drops finished
 * goals and picks one by desirability while commandLevel is 0; above that, the goal set by
 * setCommand() keeps running. currentGoal is an index, so insertions and removals must correct it.
 * Goal callbacks can re-enter the controller and shrink the list, so state is checked again after
 * exit().
 */
#include "ai/ai_controller_base.h"

#include <algorithm>
#include <cstdio>

#include "ai/ai_goal.h"
#include "ai/default_goals.h"
#include "characters/character.h"

namespace {
char g_goalError[96] = {};

float countDown(float value, float dt) {
  const float left = value - dt;
  return left > 0.0f ? left : 0.0f;
}
}  // namespace

CAiControllerBase::CAiControllerBase(CCharacter* owner) : owner(owner) {}

CAiControllerBase::~CAiControllerBase() {
  for (int32_t i = 0; i < goals.count(); ++i) delete goals[i];
  goals.clear();
}

const char* CAiControllerBase::lastGoalError() { return g_goalError; }

CAIGoal* CAiControllerBase::createNewGoal(int32_t number) {
  switch (number) {
    case eGoalIdle:
      return new CIdleGoal(owner);
    case eGoalFollowActor:
      return new CFollowActorGoal(owner);
    case eGoalGoToPoint:
      return new CGoToPointGoal(owner);
    case eGoalPatrol:
      return new CPatrolGoal(owner);
    default:
      // One buffer serves all controllers: the next refusal overwrites it, and a later success
      // leaves the old text.
      snprintf(g_goalError, sizeof(g_goalError), "CAiControllerBase::createNewGoal - invalid goal type %d.",
               static_cast<int>(number));
      return nullptr;
  }
}

void CAiControllerBase::createDefaultGoals() {
  addGoal(eGoalIdle);
  addGoal(eGoalFollowActor);
  addGoal(eGoalGoToPoint);
  addGoal(eGoalPatrol);
}

void CAiControllerBase::addGoal(int32_t number) {
  if (hasGoalOfType(number)) return;
  CAIGoal* created = createNewGoal(number);
  if (created == nullptr) return;
  const float priority = created->getPriority();
  // Passing equal priorities keeps insertion order: with 3, 2, 2, 1 listed, a new 2 lands at index
  // 3, and a currentGoal of 3 becomes 4. A currentGoal of -1 stays.
  int32_t at = 0;
  while (at < goals.count() && goals[at]->getPriority() >= priority) ++at;
  goals.insertAt(at, created);
  // Keep the same goal current when the new one lands before it.
  if (currentGoal >= at) ++currentGoal;
}

int32_t CAiControllerBase::findGoalIndex(int32_t number) const {
  for (int32_t i = 0; i < goals.count(); ++i) {
    if (goals[i]->getType() == number) return i;
  }
  return -1;
}

CAIGoal* CAiControllerBase::getCurrentGoal() const {
  return (currentGoal >= 0 && currentGoal < goals.count()) ? goals[currentGoal] : nullptr;
}

CAIGoal* CAiControllerBase::getCurrentGoalOfType(int32_t number) const {
  CAIGoal* current = getCurrentGoal();
  return (current != nullptr && current->getType() == number) ? current : nullptr;
}

void CAiControllerBase::setGoal(int32_t index, int32_t level) {
  if (level < commandLevel) return;
  if (CAIGoal* current = getCurrentGoal()) current->exit();
  // exit may have emptied the list: an index that no longer exists leaves
  // no goal current.
  currentGoal = (index >= 0 && index < goals.count()) ? index : -1;
  if (currentGoal >= 0) {
    goals[currentGoal]->enter();
    commandLevel = level;
  }
}

void CAiControllerBase::startLastGoal() {
  if (CAIGoal* current = getCurrentGoal()) current->exit();
  // Counted after exit(), so a list emptied there gives -1 and nothing is entered.
  currentGoal = goals.count() - 1;
  if (currentGoal >= 0) goals[currentGoal]->enter();
}

void CAiControllerBase::clearCommand(bool force) {
  if (commandLevel == 2 && !force) return;
  startLastGoal();
}

// A goal other than idle that calls this from its own update() or exit() is deleted before the
// call returns and must not touch its members afterwards.
void CAiControllerBase::clearGoalsExceptIdle() {
  if (CAIGoal* current = getCurrentGoal()) {
    // Reset before exit(), so a nested call from there cannot exit the same goal again.
    currentGoal = -1;
    current->exit();
  }
  for (int32_t i = goals.count() - 1; i >= 0; --i) {
    if (i >= goals.count()) continue;
    CAIGoal* g = goals[i];
    if (g->getType() == eGoalIdle) continue;
    goals.removeAt(i);
    delete g;
  }
}

void CAiControllerBase::removeFinishedGoals() {
  // Walking backwards keeps the unvisited indices valid. With goals 0 and 1 finished and
  // currentGoal 2, the removals shift it to 1, then 0: still the same goal.
  for (int32_t i = goals.count() - 1; i >= 0; --i) {
    CAIGoal* g = goals[i];
    if (!g->isFinished()) continue;
    goals.removeAt(i);
    delete g;
    if (i == currentGoal) {
      currentGoal = -1;
    } else if (i < currentGoal) {
      --currentGoal;
    }
  }
}

void CAiControllerBase::think(float dt) {
  removeFinishedGoals();
  if (commandLevel == 0) {
    int32_t chosen = -1;
    for (int32_t i = 0; i < goals.count(); ++i) {
      if (goals[i]->getDesirability() > 0.0f) {
        chosen = i;
        break;
      }
    }
    // With nothing desirable, the current goal stays but gets no update from this call.
    if (chosen < 0) return;
    if (chosen != currentGoal) {
      // exit() may delete this goal, so the pointer is only a search key until find() shows it is
      // still listed.
      CAIGoal* next = goals[chosen];
      if (CAIGoal* current = getCurrentGoal()) current->exit();
      // The exit may have changed the list; find the chosen goal again.
      currentGoal = goals.find(next);
      if (currentGoal >= 0) next->enter();
      commandLevel = 0;
      return;
    }
  }
  if (CAIGoal* current = getCurrentGoal()) current->update(dt);
}

void CAiControllerBase::update(float dt) {
  if (freezeState != kAiRunning) return;
  if (!scriptAiControl) {
    scanForTargets(dt);
    updateAwareness();
    think(dt);
  }
  // Without script control, a goal that stays current can get two update() calls per frame, each
  // with the full dt; updateTimers() calls its tick() once.
  think(dt);
  steer(dt);
  updateMovement(dt);
}

void CAiControllerBase::updateTimers(float dt) {
  for (int32_t i = 0; i < goals.count(); ++i) goals[i]->tick(dt);
  awareTimer = countDown(awareTimer, dt);
  scanTimer = countDown(scanTimer, dt);
  lostTargetTimer = countDown(lostTargetTimer, dt);
  attackerMemoryTimer = countDown(attackerMemoryTimer, dt);
  pauseTime = countDown(pauseTime, dt);
  // The exact comparison works because countDown() clamps to 0.0: a 0.5 s pause in steps of 0.25
  // reads 0.25, then 0.0, and ends.
  if (pauseTime == 0.0f && freezeState == kAiPaused) freezeState = kAiRunning;
}

void CAiControllerBase::setFreezeState(int32_t state, float time) { IAiController::setFreezeState(state, time); }

void CAiControllerBase::setCommand(const SAiCommand& command) {
  IAiController::setCommand(command);
  // Fields are filled before setGoal() so that enter() can use them. They change even if setGoal()
  // then refuses, as for an unforced command at level 2.
  if (command.type == eAiCommandFollowActor) {
    const int32_t at = findGoalIndex(eGoalFollowActor);
    if (auto* follow = at >= 0 ? dynamic_cast<CFollowActorGoal*>(goals[at]) : nullptr) {
      follow->actor = command.actorToFollow;
      follow->xOffset = command.xOffset;
      follow->zOffset = command.zOffset;
      follow->posture = command.followPosture;
      follow->run = command.run;
    }
  } else if (command.type == eAiCommandGoToPoint) {
    const int32_t at = findGoalIndex(eGoalGoToPoint);
    if (auto* go = at >= 0 ? dynamic_cast<CGoToPointGoal*>(goals[at]) : nullptr) {
      go->configure(command.destActor, command.wDest, command.orient, command.atDestTol, command.facingTol,
                    command.runDistTol, command.posture);
    }
  }
  const int32_t index = findGoalIndex(command.type);
  // Repeating a command for the current goal stops here, so forced does not raise level 1 to 2.
  if (index < 0 || index == currentGoal) return;
  setGoal(index, command.forced ? 2 : 1);
}

bool CAiControllerBase::setPatrolPath(const char* pattern) {
  const int32_t at = findGoalIndex(eGoalPatrol);
  auto* patrol = at >= 0 ? dynamic_cast<CPatrolGoal*>(goals[at]) : nullptr;
  // Also false when the list holds no CPatrolGoal under that number.
  return patrol != nullptr && patrol->setPath(pattern);
}
