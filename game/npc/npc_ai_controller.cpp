/*
 * Gives an NPC angler its drive goal and its animation table. The constructor settles whether
 * there is an angler at all, loadAnimations turns the names into skeleton indices, and
 * setAnimation starts an index on layer 0 only when it differs from currentAnimation, which both
 * methods write. The drive goal's timers are counted down separately by tickTimers.
 */
#include "npc/npc_ai_controller.h"

#include "ai/ai_goal.h"
#include "anim/skeleton.h"
#include "base/core/str_list.h"
#include "characters/character.h"
#include "skinned/deformable_model_instance.h"

// The order must match ENpcAnimation, because loadAnimations stores each index under the name's
// position here.
const char* const kNpcAnimationNames[kNpcAnimationCount] = {
    "angler_idle",
    "angler_waiting",
    "NPC_IDLE",
    "NPC_WAVE",
    "NPC_behindCounter",
    "NPC_UNDERHAND_CAST_LEFTSIDE",
    "NPC_UNDERHAND_CAST_RIGHTSIDE",
    "NPC_OVERHAND_CAST",
    "NPC_PULLBACK",
    "NPC_REEL",
    "DRIVE_BOAT_LEFT",
    "DRIVE_BOAT_NEUTRAL",
    "DRIVE_BOAT_RIGHT",
};

CNPCAiController::CNPCAiController(CCharacter* owner) : CAiControllerBase(owner) {
  angler = isAnglerActor(owner) ? owner : nullptr;
  holdPosition = true;
}

CAIGoal* CNPCAiController::createNewGoal(int32_t number) {
  if (number == eGoalDrive) return createNpcBoatDriveGoal(*this);
  return CAiControllerBase::createNewGoal(number);
}

void CNPCAiController::loadAnimations(CStrList* warnings) {
  if (angler == nullptr) return;
  CDeformableModelInstance* instance = angler->getModelInstanceOf();
  const CSkeleton* skeleton = instance != nullptr ? instance->getSkeletonPtr() : nullptr;
  if (skeleton == nullptr) return;
  for (int32_t entry = 0; entry < kNpcAnimationCount; ++entry) {
    // Room for the skeleton's text with both names at their longest.
    char error[512] = {};
    const int32_t index = skeleton->findAnimation(kNpcAnimationNames[entry], error);
    animations.set(entry, index);
    if (index < 0 && warnings != nullptr) warnings->add(error);
  }
  // Written directly instead of through setAnimation, so the idle starts even when
  // currentAnimation already holds its index, as on a second load.
  currentAnimation = animations.get(eNpcAnimAnglerIdle);
  if (currentAnimation >= 0) angler->playAnimationOnLayer(currentAnimation, 0);
}

void CNPCAiController::setAnimation(int32_t index) {
  if (index == currentAnimation) return;
  currentAnimation = index;
  // A name the skeleton lacks has no animation to start (a request for -1
  // would start the skeleton's first animation instead).
  if (angler != nullptr && index >= 0) angler->playAnimationOnLayer(index, 0);
}

void CDriveGoalState::tickTimers(float dt) {
  for (float* timer : {&castDelayTimer, &retrieveTimer, &backUpTimer, &wagerTimer, &driveGraceTimer, &lookTimer}) {
    *timer -= dt;
    // A timer at 0.25 ticked by 0.5 reaches -0.25 and is stored as 0.0.
    if (*timer <= 0.0f) *timer = 0.0f;
  }
}
