#include "ai/ai_controller_base.h"

#include "characters/character.h"

// Perception as the controller starts out: nobody is ever a candidate, so
// the scan finds no target and awareness stays 0.

void CAiControllerBase::setAwareness(int32_t level) {
  awareness = level;
  if (level == 0 && owner != nullptr) owner->awarenessTimer = 0.0f;
  if (level == 1) awareTimer = awareTime;
}

void CAiControllerBase::scanForTargets(float dt) {}

void CAiControllerBase::updateAwareness() {}

bool CAiControllerBase::hasLineOfSight(CActorBase* actor) { return false; }

void CAiControllerBase::setTarget(CActorBase* actor, int32_t mode, bool flag) {
  if (actor == nullptr) {
    target = nullptr;
    targetDistance = 1e20f;
    targetMode = 0;
    targetFlag = false;
    return;
  }
  target = actor;
  targetDistance = (actor->getPosition() - owner->getPosition()).length();
  targetMode = mode;
  targetFlag = flag;
  setFocusActor(actor);
}

void CAiControllerBase::clearTarget(bool force) {
  setTarget(nullptr, 0, false);
  attackerMemoryTimer = 0.0f;
  rememberedAttacker = nullptr;
  setFocusActor(nullptr);
}

void CAiControllerBase::getTargetPos(CVector& out) {
  if (target == nullptr) {
    out = CVector(0, 0, 0);
    return;
  }
  out = target->getPosition();
}

void CAiControllerBase::scoreCandidate(CActorBase* actor, float& score, bool& visible) {
  score = 0.0f;
  visible = false;
}
