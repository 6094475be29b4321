/*
 * Runs the duck on top of the base animal. setup names its model and info file, lets
 * CAnimal::setup build on them, then fills the animation tables and looks up the "FLY" clip.
 * updateLocomotion starts that clip unless a locked transition or an animation hold is under way.
 * think sets the turn limit ahead of the base call, while process measures the velocity after it.
 */
#include "characters/mallard.h"

#include <cmath>

#include "anim/skeleton.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "characters/character_info.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CMallard::s_classType = g_entityClass_CMallard;

namespace {

constexpr float kPi = 3.14159265358979f;
const char* const kMallardAnimations[] = {"NULL", "FLY", "MALLARD_TAKESOFF"};

CEntity* makeMallard() { return new CMallard(); }

}  // namespace

float animalFrameTurnLimit(bool turnAnimation, float rootYaw, float dt, float rate) {
  return turnAnimation ? std::fabs(rootYaw) : dt * rate;
}

float randomLoopStartFrame(int32_t frames) {
  if (frames - 1 <= 0) return 0.0f;
  return fRand(0.0f, float(frames - 1));
}

CEntityClassType* CMallard::getClassType() const { return &s_classType; }

bool CMallard::setup(String& error, CStrList* warnings) {
  modelInstance.loadModel("Mallard.dfm");
  charInfoFilename = "Mallard.cit";
  capsuleRadius = 1.0f;
  capsuleLength = 2.5f;
  if (!CAnimal::setup(error, warnings)) return false;
  // setAnimationList gets error to report its own failure, so only the null case writes a text
  // here.
  if (characterInfo == nullptr || !characterInfo->setAnimationList(kMallardAnimations, 3, error)) {
    if (characterInfo == nullptr) error = "CMallard::setup - no character info";
    return false;
  }
  loadLocomotionAnimations();
  loadIdleAnimation();
  loadAnimations();
  flyAnimation = modelInstance.getSkeletonPtr()->findAnimation("FLY");
  setSimMode(1);
  return true;
}

void CMallard::think(float frameTime) {
  CEulerAngles rootAngles;
  CQuaternion::toEulerAngles(rootAngles, modelInstance.getRootRotation());
  // Outside a turn clip, a frame of 1/60 s allows 0.314 / 60, about 0.005 radians.
  maxTurnStep = animalFrameTurnLimit(isPlayingTurnAni(), rootAngles.y, frameTime, kPi / 10.0f);
  CAnimal::think(frameTime);
}

void CMallard::process(float frameTime) {
  CAnimal::process(frameTime);
  // A step of zero would divide by zero, so the last velocity stands. Moving 0.5 feet in 1/60 s
  // gives 30 feet per second.
  if (frameTime > 0.0f) flightVelocity = (getPosition() - previousPosition) * (1.0f / frameTime);
}

void CMallard::animate(float dt) {
  updateBones();
  positionCarriedActors();
  applyBoundsRule();
  talkStep(dt);
}

void CMallard::updateLocomotion() {
  if (isPlayingLockedTransAni() || animationHoldTimer > 0.0f) return;
  updateLocomotionAnimation();
}

void CMallard::updateLocomotionAnimation() {
  // Without a "FLY" clip there is nothing to start.
  if (flyAnimation < 0) return;
  // Without this test each call would restart the loop at another random frame.
  if (modelInstance.getLayerCount() > 0 && modelInstance.getLayer(0).animation == flyAnimation) return;
  const SAnimation* record = modelInstance.getAnimation(flyAnimation);
  const float start = randomLoopStartFrame(record != nullptr ? record->frameCount : 0);
  setAnimationState(flyAnimation, start, -1.0f, 0);
}

void CMallard::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMallard);
  setStartupEntityClassSize(s_classType, sizeof(CMallard));
  // Inherits only while the type has no members, so a type already filled is left as it is.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CMallard", "CAnimal", 0);
}
