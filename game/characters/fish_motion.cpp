// The fish's body and motion: physics body and shapes, animation tables,
// swim blending, procedural bending, swim velocity and moveTo's rules.
//
// Placeholder bodies: each forwards to the character or answers the
// neutral value until the movement and animation work lands here.

#include <algorithm>
#include <iterator>

#include "characters/fish.h"

bool CFish::moveTo(const CVector* position, const CMatrix* rotation) { return CCharacter::moveTo(position, rotation); }

void CFish::syncPhysicsBody() { CCharacter::syncPhysicsBody(); }

bool CFish::getCapsule(CVector& bottom, CVector& top, float& radius) {
  return CCharacter::getCapsule(bottom, top, radius);
}

bool CFish::CollisionDetection(const CVector& d) { return CCharacter::CollisionDetection(d); }

bool CFish::createPhysics() { return CCharacter::createPhysics(); }

bool CFish::createCollisionGeom() { return CCharacter::createCollisionGeom(); }

void CFish::createExtraGeom() { CCharacter::createExtraGeom(); }

// The old table is saved before the current one is emptied; in the reverse order the previous
// table would hold only -1. A second call in a row empties both.
void CFish::loadAnimations() {
  std::copy(std::begin(fishAnimationTable), std::end(fishAnimationTable), std::begin(previousAnimationTable));
  std::fill(std::begin(fishAnimationTable), std::end(fishAnimationTable), int16_t(-1));
}

void CFish::loadMotionAnimations() { CCharacter::loadMotionAnimations(); }

void CFish::handleAnimationEvent(const SAnimEvent* event) { CCharacter::handleAnimationEvent(event); }

// Answers true even for a zero velocity, so the caller takes out as the displacement. Velocity
// times dt gives the distance for this step: 4 feet per second over 0.05 s would be 0.2 feet.
bool CFish::getMotionDisplacement(float dt, CVector& out) {
  CVector v;
  getSwimVelocity(v);
  out = v * dt;
  return true;
}

float CFish::computeLayerPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer) {
  return CCharacter::computeLayerPose(instance, pose, layer);
}

void CFish::bindProceduralVariables(String& error) { proceduralPoseEnabled = false; }

void CFish::updateProceduralPose(float dt) {}

// False tells the caller that pose was left unwritten.
bool CFish::blendSwimPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer) { return false; }

// The two weights add up to 1, with the whole share on the slow clip.
void CFish::getSwimBlendWeights(float& slow, float& fast) {
  slow = 1.0f;
  fast = 0.0f;
}

void CFish::updateSwimBlend(float dt) {}

void CFish::updateSwimAnimation(float dt) {}

int32_t CFish::getMoveAnimation() { return 0; }

void CFish::playSwimAnimation() {}

void CFish::buildSwimAnimationTable() { std::fill(std::begin(swimAnimationTable), std::end(swimAnimationTable), int16_t(-1)); }

void CFish::buildIdleAnimationTable() { std::fill(std::begin(idleAnimationTable), std::end(idleAnimationTable), -1); }

int32_t CFish::getLocomotionState() { return isPlayingJumpAni() ? 3 : 2; }

// A fish counts as busy as soon as it is not alive, and also while a locked transition or a jump
// plays.
bool CFish::isBusy() { return deathState != kDeathStateAlive || isPlayingLockedTransAni() || isPlayingJumpAni(); }

void CFish::getSwimVelocity(CVector& out) { out = CVector(0.0f, 0.0f, 0.0f); }

void CFish::collideWithSpace(float dt) {}

void CFish::startWaterSplash() {}

// The target is a fraction from -1 to 1; a larger request is cut, so 2.5 is stored as 1.
void CFish::setHeadingTarget(float target) { headingTarget = std::clamp(target, -1.0f, 1.0f); }

void CFish::setBendTarget(float target) { bendTarget = std::clamp(target, -1.0f, 1.0f); }

// Only the number is recorded: no layer of the model is touched and the index is not checked.
void CFish::playFishAnimation(int32_t animation) { ai.currentAnimation = animation; }

void CFish::setFishAnimationState(int32_t animation) { ai.currentAnimation = animation; }

bool CFish::isFishAnimationAtEnd(int32_t animation) { return false; }

float CFish::getFishAnimationLength(int32_t animation) { return 0.0f; }
