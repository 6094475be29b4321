/*
 * Runs an alligator that floats at the water's surface, swims when a boat or fishing tackle comes
 * near and sinks when the boat comes closer still. Setup loads the model, gives it a controller
 * with a swim goal and looks up its two clips. On each process call the base animal moves first,
 * depthStep then corrects height and tilt, and watchAnglers measures the distances last. The
 * swimming and diving flags carry its result to the clip choice and to the next depthStep.
 */
#include "fish/alligator.h"

#include <cmath>

#include "actors/actor_group.h"
#include "ai/ai_goal.h"
#include "fish/animal_ai_controller.h"
#include "anim/skeleton.h"
#include "base/math/quaternion.h"
#include "characters/character_info.h"
#include "characters/mallard.h"
#include "core/game_seams.h"
#include "core/startup.h"
#include "effects/effects_manager.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "script/script_vm.h"
#include "world/water.h"

CEntityClassType& CAlligator::s_classType = g_entityClass_CAlligator;

namespace {

constexpr float kPi = 3.14159265358979f;
// setup passes the count of 3 by hand, so a change in length must be made there too.
const char* const kAlligatorAnimations[] = {"NULL", "SWIM", "SWIM_IDLE"};

CEntity* makeAlligator() { return new CAlligator(); }

float distanceTo(const CVector& from, CActorBase* actor) {
  const CVector at = actor != nullptr ? actor->getPosition() : CVector(0, 0, 0);
  return (at - from).length();
}

}  // namespace

// Only raises the flags: out of range, both keep their earlier values. The dive check sits inside
// the swim check, so a near lure or line alone starts swimming, while diving also needs the boat
// within kDiveBoatRange.
void alligatorReaction(float boatDistance, float lureDistance, float lineDistance, bool& swim, bool& dive) {
  if (boatDistance < CAlligator::kSwimBoatRange || lureDistance < CAlligator::kSwimTackleRange ||
      lineDistance < CAlligator::kSwimTackleRange) {
    swim = true;
    if (boatDistance < CAlligator::kDiveBoatRange) dive = true;
  }
}

CAlligator::CAlligator() { alwaysThink = 1; }

CAlligator::~CAlligator() { anglers.clear(); }

CEntityClassType* CAlligator::getClassType() const { return &s_classType; }

bool CAlligator::setup(String& error, CStrList* warnings) {
  modelInstance.loadModel("Alligator.dfm");
  charInfoFilename = "Alligator.cit";
  capsuleRadius = 9.0f;
  capsuleLength = 2.5f;
  // A controller that is already there is kept, and the cast further down relies on it being a
  // CAnimalAiController.
  if (ownedController == nullptr) {
    auto* controller = new CAnimalAiController(this);
    controller->waterMover = true;
    controller->setMoveMode(2);
    setOwnedController(controller);
  }
  if (!CAnimal::setup(error, warnings)) return false;
  // The null test comes first, so setAnimationList is not called without character info; that case
  // writes its own error text.
  if (characterInfo == nullptr || !characterInfo->setAnimationList(kAlligatorAnimations, 3, error)) {
    if (characterInfo == nullptr) error = "CAlligator::setup - no character info";
    return false;
  }
  loadLocomotionAnimations();
  loadIdleAnimation();
  loadAnimations();
  swimAnimation = modelInstance.getSkeletonPtr()->findAnimation("SWIM");
  swimIdleAnimation = modelInstance.getSkeletonPtr()->findAnimation("SWIM_IDLE");
  // watchAnglers reacts to boats only while the controller holds this goal.
  static_cast<CAnimalAiController*>(ownedController)->addGoal(eGoalAnimalSwim);
  return true;
}

void CAlligator::updateLocomotion() {
  // A locked transition or a running hold timer keeps its clip; the swim clips wait until both are
  // over.
  if (isPlayingLockedTransAni() || animationHoldTimer > 0.0f) return;
  updateLocomotionAnimation();
}

void CAlligator::updateLocomotionAnimation() {
  const int32_t animation = swimming ? swimAnimation : swimIdleAnimation;
  // A skeleton without the clip starts nothing.
  if (animation < 0) return;
  // Without this return, every call would restart the running clip at a new random frame.
  if (modelInstance.getLayerCount() > 0 && modelInstance.getLayer(0).animation == animation) return;
  const SAnimation* record = modelInstance.getAnimation(animation);
  setAnimationState(animation, randomLoopStartFrame(record != nullptr ? record->frameCount : 0), -1.0f, 0);
}

void CAlligator::think(float frameTime) {
  CEulerAngles rootAngles;
  CQuaternion::toEulerAngles(rootAngles, modelInstance.getRootRotation());
  // Set before the base think, so that this frame's limit is in place when it runs.
  maxTurnStep = animalFrameTurnLimit(isPlayingTurnAni(), rootAngles.y, frameTime, kPi);
  CAnimal::think(frameTime);
}

void CAlligator::process(float frameTime) {
  CAnimal::process(frameTime);
  // Follows the base step, so the height and level pose set here are applied over its movement. A
  // dive noticed by watchAnglers below starts to sink on the next call.
  depthStep();
  watchAnglers();
}

void CAlligator::depthStep() {
  CVector p = getPosition();
  if (diving) {
    // The effect starts once, while the depth grows on every diving call by kSinkSteps times
    // kSinkStep, whatever the frame time.
    if (!sinkEffectStarted) {
      startSinkEffect();
      sinkEffectStarted = true;
    }
    for (int32_t i = 0; i < kSinkSteps; ++i) swimDepth += kSinkStep;
  }
  // Floating or diving, the depth is measured from the level's surface, as
  // the sinking effect is placed on it.
  p.y = animalSwimHeight(*this);
  moveTo(&p, nullptr);
  // Keeps the y angle and zeroes the other two, so the body stays level however the base step
  // tilted it.
  const CEulerAngles level(0.0f, getOrient().y, 0.0f);
  moveToEuler(nullptr, &level);
}

void CAlligator::startSinkEffect() {
  // There is one handle for the effect, so a running one is ended before the handle is
  // overwritten.
  if (Pyrolume::isEffectActive(sinkEffect)) Pyrolume::killEffect(sinkEffect);
  sinkEffect = Pyrolume::startEffect(kAnimalSinkEffect, 0);
  CVector at = getPosition();
  float water = 0.0f;
  // If no water height is found, the effect stays at the animal's own position.
  if (getWaterHeight(at, &water)) at.y = water;
  Pyrolume::setEffectPosition(sinkEffect, &at);
}

void CAlligator::watchAnglers() {
  // The search runs once, on the first call; anglers that appear later are not added. Handles are
  // stored instead of pointers, and one that yields null is skipped below.
  if (!anglersCollected) {
    CActorGroup found;
    const int32_t count = findActorsByWildcardGlobal(&found, "Angler*");
    for (int32_t i = 0; i < count && i < found.getCount(); ++i) anglers.push_back(SEntityHandle(found.get(i)));
    anglersCollected = true;
  }
  IHeroAnglerSeam* seam = gameSeams().heroAngler;
  auto* controller = static_cast<CAiControllerBase*>(ownedController);
  for (const SEntityHandle& handle : anglers) {
    CActorBase* angler = static_cast<CActorBase*>(handle.get());
    if (angler == nullptr) continue;
    CActorBase* boat = seam->boatOfAngler(angler);
    if (boat == nullptr) {
      anglerHasBoat = false;
      continue;
    }
    anglerHasBoat = true;
    if (controller == nullptr || !controller->hasGoalOfType(eGoalAnimalSwim)) continue;
    watchedBoat = boat;
    const CVector here = getPosition();
    CActorBase* lure = seam->present() ? seam->rodLure() : nullptr;
    CActorBase* line = seam->present() ? seam->rodLine() : nullptr;
    // The flags are passed by reference and only raised, so with several anglers any one of them
    // can set off the reaction.
    alligatorReaction(distanceTo(here, boat), distanceTo(here, lure), distanceTo(here, line), swimming, diving);
  }
}

void CAlligator::animate(float dt) {
  updateBones();
  positionCarriedActors();
  applyBoundsRule();
  talkStep(dt);
}

void CAlligator::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeAlligator);
  setStartupEntityClassSize(s_classType, sizeof(CAlligator));
  // Inherits only while the class has no members, so registering again does not repeat it.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CAlligator", "CAnimal", 0);
}

void installAnimalRegistrations() {
  // Static, so the table outlives this call; the count comes from its size, so a new row needs no
  // other change.
  static const SStartupRegistration kTable[] = {
      {"CAlligator", [] { CAlligator::registerClass(); }},
  };
  installGameplayRegistrations(kTable, int32_t(sizeof kTable / sizeof kTable[0]));
}
