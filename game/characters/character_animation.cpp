// Animation control of CCharacter: the sixteen named ranges, animation
// requests, animation events, the AI's turn and locomotion codes,
// synchronised animations (a slave character playing its host's animation
// in lock step) and the movement state with the walk timeout and its
// arrival event.
//
// A synchronised animation links two characters both ways (the slave's
// syncHost, the host's syncPartner) and makes the slave update after its
// host by giving it the host's processing priority plus one; stopping puts
// the slave's own priority back.

#include <algorithm>
#include <cmath>

#include "actors/actor_script.h"
#include "anim/skeleton.h"
#include "base/core/seam_registry.h"
#include "base/math/xform.h"
#include "characters/character.h"
#include "script/event_command.h"
#include "script/script_value.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Null until setCharacterViewShake installs a handler; while it is null, handleAnimationEvent
// drops shake events.
CharacterViewShake s_viewShake = nullptr;

/// Event number of the camera-shake event, its strength without a value,
/// and the shake's duration and ramps (seconds).
constexpr int32_t kShakeEvent = 903;
constexpr float kShakeDefaultStrength = 0.1f;
constexpr float kShakeDuration = 1.0f;
constexpr float kShakeRampUp = 0.0f;
constexpr float kShakeRampDown = 1.0f;

/// Share of the horizontal input at which a motion counts as a pure sidestep,
/// and the raw input below which such a sidestep is no motion at all.
constexpr float kSidestepShare = 0.98f;
constexpr float kSidestepDeadZone = 0.1f;

/// Walk timeouts: half the distance in seconds, at least the minimum (a
/// queued walk's is lower than a walk started at once), at most 60.
constexpr float kQueuedWalkMinTimeout = 5.0f;
constexpr float kWalkMaxTimeout = 60.0f;

const char kAlreadySyncing[] = "Already involved in sync animation";
const char kWarpName[] = "CCharacter::warpToStartPosAndOrientForSyncing";

/// The world placement of a model-space tag of the host: the tag's frame
/// followed by the host's world frame.
void tagToWorld(CCharacter* host, const CXform& tag, CVector& position, CEulerAngles& angles) {
  // The order matters: the tag's offset is turned by the host before the host's position is added.
  // A host at (10, 0, 5) turned 90 degrees with a tag at (2, 0, 3) gives (13, 0, 3).
  CXform world;
  host->getTransform(world);
  CXform placed;
  CXform::concatenate(placed, tag, world);
  placed.getPosition(position);
  placed.getEulerAngles(angles);
}

// Does not check the layer number, so the caller must first make sure that the instance has that
// layer.
int32_t layerAnimation(CDeformableModelInstance* instance, int32_t layer) {
  return instance->getLayer(layer).animation;
}

}  // namespace

void setCharacterViewShake(CharacterViewShake shake) { s_viewShake = shake; }

const CSeamRegistration kViewShakeSeam("the characters' view shake", [] { return s_viewShake != nullptr; });

// ---------------------------------------------------------------- ranges

void CCharacter::loadMotionAnimations() {
  // Without a model every entry becomes -1, which isPlayingRange reads as a range the character
  // lacks.
  const CSkeleton* skeleton = hasAnimatedModel() ? getModelInstanceOf()->getSkeletonPtr() : nullptr;
  for (int32_t i = 0; i < eRangeCount; ++i) {
    ranges[i] = skeleton != nullptr ? skeleton->findRange(g_characterRangeNames[i], nullptr) : -1;
  }
}

// Takes the character's own range number and finds the skeleton's through ranges, so the bounds
// test has to come before the array access.
bool CCharacter::isPlayingRange(int32_t range) {
  if (range < 0 || range >= eRangeCount || ranges[range] < 0) return false;
  if (!hasAnimatedModel() || getModelInstanceOf()->getLayerCount() < 1) return false;
  return getModelInstanceOf()->findRangeMark(ranges[range], 0) != nullptr;
}

bool CCharacter::isPlayingHurtAni() {
  if (isPlayingRange(eRangeHurt)) return true;
  if (ranges[eRangeHurt] < 0 || !hasAnimatedModel()) return false;
  CDeformableModelInstance* instance = getModelInstanceOf();
  return instance->getLayerCount() > 1 && instance->isLayerActive(1) &&
         instance->findRangeMark(ranges[eRangeHurt], 1) != nullptr;
}

bool CCharacter::isPlayingDodgeAni() { return isPlayingRange(eRangeDodge); }
bool CCharacter::isPlayingNoCollisionAni() { return isPlayingRange(eRangeNoCollision); }
bool CCharacter::usesGravity() { return !isPlayingRange(eRangeNoGravity); }

// ---------------------------------------------------------------- requests

void CCharacter::requestAnimation(const SAnimRequest& request) {
  SAnimRequest r = request;
  if (r.animation < 0) r.animation = 0;
  if (r.animation != animationState) animationState = r.animation;
  if (!hasAnimatedModel()) return;
  getModelInstanceOf()->restartAnimation(r);
}

// Unlike requestAnimation it keeps the raw state: -3 plays animation 0, but animationState still
// reads -3. It therefore calls the instance itself, as requestAnimation would overwrite the state
// with 0.
void CCharacter::setAnimationState(int32_t state, float startFrame, float blendTime, int32_t layer) {
  if (state != animationState) animationState = state;
  if (!hasAnimatedModel()) return;
  CDeformableModelInstance* instance = getModelInstanceOf();
  const int32_t animation = std::max(state, 0);
  if (instance->getLayerCount() > 0 && layerAnimation(instance, 0) != animation) animationSound.stopSound();
  SAnimRequest r;
  r.animation = animation;
  r.startFrame = startFrame;
  r.blendTime = blendTime;
  r.layer = layer;
  instance->restartAnimation(r);
}

void CCharacter::playAnimationOnLayer(int32_t index, int32_t layer) {
  if (!hasAnimatedModel() || layer < 0 || layer >= getModelInstanceOf()->getLayerCount()) return;
  if (layerAnimation(getModelInstanceOf(), layer) == index) return;
  SAnimRequest r;
  r.animation = index;
  r.startFrame = 0.0f;
  r.blendTime = 0.5f;
  r.layer = layer;
  requestAnimation(r);
}

void CCharacter::playAnimationOnLayer(const SAnimRequest& request) {
  if (!hasAnimatedModel() || request.layer < 0 || request.layer >= getModelInstanceOf()->getLayerCount()) return;
  // A negative number skips this comparison and reaches requestAnimation, which restarts animation
  // 0 even if the layer already plays it.
  if (request.animation >= 0 && layerAnimation(getModelInstanceOf(), request.layer) == request.animation) return;
  requestAnimation(request);
}

// getMovementState watches layer 0 for the end of the lock. With exitFlag false the lock ends once
// another animation plays there; with true it moves on to that animation.
void CCharacter::lockAnimation(int32_t index, bool exitFlag) {
  lockedAnimation = index;
  lockedAnimationExit = exitFlag ? 1 : 0;
  playAnimationOnLayer(index, 0);
}

void CCharacter::advanceAnimation(float dt) {
  if (hasAnimatedModel()) getModelInstanceOf()->advance(dt);
}

void CCharacter::onAnimationEvent(const SAnimEvent& event) { handleAnimationEvent(&event); }

void CCharacter::handleAnimationEvent(const SAnimEvent* event) {
  // The kind is tested as well as the number, since an event of another kind may also carry 903
  // and must not shake the view.
  if (event == nullptr || event->kind != 0 || event->number != kShakeEvent) return;
  float strength = kShakeDefaultStrength;
  event->parameters.getFloat("strength", strength);
  strength = std::clamp(strength, 0.0f, 1.0f);
  if (s_viewShake != nullptr) s_viewShake(strength, kShakeDuration, kShakeRampUp, kShakeRampDown);
}

// ---------------------------------------------------------------- steering

void CCharacter::turnTowardPoint(const CVector& point) {
  // One call uses up the step, so a second does nothing until maxTurnStep is set again. The
  // negated test also turns away NaN, and a positive limit keeps the clamp's bounds in order.
  const float limit = maxTurnStep;
  if (!(limit > 0.0f)) return;
  const CVector local = worldToBody(point);
  // The angle runs from the body's z axis towards x. With limit 0.5, a point 90 degrees to the
  // right gives yaw 0.5 and input 1.0.
  const float yaw = std::clamp(atan2Safe(local.x, local.z), -limit, limit);
  turnRate = yaw;
  locomotionInput.x = std::clamp(yaw / limit, -1.0f, 1.0f);
  maxTurnStep = 0.0f;
}

int32_t CCharacter::getLocomotionCode(int32_t mode) {
  const float x = locomotionInput.x;
  const float z = locomotionInput.z;
  if (x == 0.0f && z == 0.0f) return 0;
  // Flag 8 skips the sidestep test: input (1, 0) in mode 3 gives 5 with it and 2 without. The test
  // precedes the mode, so an unknown mode can also yield 1 or 2.
  if ((motionFlags & 8) == 0) {
    const float share = std::fabs(x) / std::sqrt(x * x + z * z);
    if (share >= kSidestepShare) {
      if (std::fabs(x) < kSidestepDeadZone) return 0;
      return x < 0.0f ? 1 : 2;
    }
  }
  switch (mode) {
    case 0:
      return 3;
    case 1:
      return z >= 0.0f ? 3 : 7;
    case 2:
      if (std::fabs(x) >= std::fabs(z)) return x > 0.0f ? 5 : 9;
      return z >= 0.0f ? 3 : 7;
    case 3: {
      static const int32_t kSectorCodes[8] = {5, 4, 3, 10, 9, 8, 7, 6};
      // Cuts the circle into eight 45-degree sectors centred on the axes and diagonals. The 0.5
      // does the centring, and the 8 keeps the value positive for the remainder. For (-0.5, 1) the
      // angle is about 2.03, the sum 11.09 and the sector 3, which is code 10.
      int32_t sector = static_cast<int32_t>(std::floor(std::atan2(z, x) * (4.0f / kMathPi) + 8.5f)) % 8;
      if (sector < 0) sector += 8;
      return kSectorCodes[sector];
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- synchronised animations

bool CCharacter::startSyncingAnimation(CCharacter* host, const char* name, String& error) {
  if (syncHost != nullptr && syncHost != host) {
    error = kAlreadySyncing;
    return false;
  }
  // The two play one animation in place: they may overlap.
  ignoreCharacterCollisions = true;
  // Cleared ahead of the checks below, so a request that fails there has still lost its overlaps
  // and keeps the collision flag set.
  overlapCount = 0;
  for (CCharacter*& o : overlaps) o = nullptr;

  if (name == nullptr) name = "";
  const int32_t own = hasAnimatedModel() ? getModelInstanceOf()->findAnimation(name, nullptr) : -1;
  if (own < 0) {
    error = String::makeFormatted("'%s' doesn't have animation %s", getName(), name);
    return false;
  }
  if (host == nullptr) {
    error = String::makeFormatted("No host for sync animation %s", name);
    return false;
  }
  const int32_t hosts = host->hasAnimatedModel() ? host->getModelInstanceOf()->findAnimation(name, nullptr) : -1;
  if (hosts < 0) {
    error = String::makeFormatted("%s doesn't have animation %s", host->getName(), name);
    return false;
  }
  const int32_t ownFrames = getModelInstanceOf()->getAnimation(own)->frameCount;
  const int32_t hostFrames = host->getModelInstanceOf()->getAnimation(hosts)->frameCount;
  // followSyncHost copies the host's frame number straight onto the slave, which makes sense only
  // when both animations have the same length.
  if (ownFrames != hostFrames) {
    error = String::makeFormatted("Frame count mismatch (%d vs %d)", ownFrames, hostFrames);
    return false;
  }
  CDeformableModelInstance* instance = getModelInstanceOf();
  // An animation already on layer 0 is not restarted. When it is started here a script lock must
  // go, as getMovementState would report 3 ahead of 5.
  if (instance->getLayerCount() < 1 || layerAnimation(instance, 0) != own) {
    setAnimationState(own, 0.0f, -1.0f, 0);
    lockedAnimation = -1;
    lockedAnimationExit = 0;
  }
  syncHost = host;
  host->syncPartner = this;
  savedUpdateOrder = getPriority();
  setPriority(host->getPriority() + 1);
  return true;
}

void CCharacter::stopSyncingAnimation() {
  if (syncHost != nullptr) {
    // A host has room for one partner, so a later slave may have taken the link; clearing it then
    // would cut that one off.
    if (syncHost->syncPartner == this) syncHost->syncPartner = nullptr;
    // Only a started synchronisation saved a priority; restoring one that
    // was never saved would move the character in the processing order.
    setPriority(savedUpdateOrder);
  }
  syncHost = nullptr;
  const CVector position = getPosition();
  // The host's tag may have left the slave tilted. Position and yaw stay, and the character is set
  // upright even when it had no host.
  const CEulerAngles upright(0.0f, getOrient().y, 0.0f);
  moveToEuler(&position, &upright);
}

void CCharacter::followSyncHost() {
  if (syncHost == nullptr) {
    stopSyncingAnimation();
    return;
  }
  if (!hasAnimatedModel() || !syncHost->hasAnimatedModel()) return;
  CDeformableModelInstance* instance = getModelInstanceOf();
  CDeformableModelInstance* hostInstance = syncHost->getModelInstanceOf();
  if (instance->getLayerCount() < 1 || hostInstance->getLayerCount() < 1) return;

  const int32_t animation = layerAnimation(instance, 0);
  // Read before playAnimation replaces it; the event search below needs both ends of the step.
  const float oldFrame = instance->getLayer(0).frame;
  const float newFrame = hostInstance->getLayer(0).frame;
  instance->playAnimation(animation, newFrame, 0.0f, 0);

  // One event per call: the first numbered event passed since the last frame,
  // across the end when the host's animation wrapped.
  const SAnimation* record = instance->getAnimation(animation);
  if (record != nullptr) {
    for (int32_t i = 0; i < record->eventCount; ++i) {
      const SAnimEvent& event = record->events[i];
      if (event.kind != 0) continue;
      const float f = static_cast<float>(event.frame);
      // The lower end is excluded and the upper included, so an event on a shared boundary fires
      // once and an unchanged frame fires none. From 25 to 12, frames above 25 or up to 12 count
      // as passed.
      const bool passed = newFrame >= oldFrame ? (f > oldFrame && f <= newFrame) : (f > oldFrame || f <= newFrame);
      if (passed) {
        handleAnimationEvent(&event);
        break;
      }
    }
  }

  CXform tag;
  // Reads the host's present pose, so the host has to be updated first. Without the tag the slave
  // keeps its place but still follows the frames.
  if (hostInstance->getTagMatrix("sync", tag, nullptr)) {
    CVector position;
    CEulerAngles angles;
    tagToWorld(syncHost, tag, position, angles);
    moveToEuler(&position, &angles);
  }
}

bool CCharacter::warpToStartPosAndOrientForSyncing(CCharacter* host, const char* name, String& error) {
  const int32_t animation = host != nullptr && host->hasAnimatedModel() && name != nullptr
                                ? host->getModelInstanceOf()->findAnimation(name, nullptr)
                                : -1;
  if (animation < 0) {
    error = String::makeFormatted("%s: animation not found", kWarpName);
    return false;
  }
  CXform tag;
  // Computes the tag at frame 0 of the named animation, so the host need not be playing it. No
  // link is made here; startSyncingAnimation does that.
  if (!host->getModelInstanceOf()->computeTagMatrix("sync", tag, animation, 0.0f, false)) {
    error = String::makeFormatted("%s: tag sync not found", kWarpName);
    return false;
  }
  CVector position;
  CEulerAngles angles;
  tagToWorld(host, tag, position, angles);
  warpToEuler(position, angles);
  return true;
}

// ---------------------------------------------------------------- movement state

void CCharacter::setWalkTimeout(float seconds) { walkTimeout = seconds; }

bool CCharacter::steerWalk(float dt) { return false; }

// The tests run in order of rank: frozen, script lock, walk, spline path, synchronisation, player,
// and 0 for none. The call also changes state: it can release a lock, add to turnRate and finish a
// walk.
int32_t CCharacter::getMovementState(float dt) {
  if ((getFlags() & kActorFlagFrozen) != 0) return 4;
  if (lockedAnimation >= 0) {
    CDeformableModelInstance* instance = hasAnimatedModel() ? getModelInstanceOf() : nullptr;
    // A missing model or layer reads as -1, which cannot equal a held lock, so the lock gives way.
    const int32_t current = instance != nullptr && instance->getLayerCount() > 0 ? layerAnimation(instance, 0) : -1;
    if (current != lockedAnimation) {
      if (lockedAnimationExit == 0) {
        lockedAnimation = -1;
        return 0;
      }
      lockedAnimation = current;
    }
    if (instance != nullptr) {
      CEulerAngles rootAngles;
      CQuaternion::toEulerAngles(rootAngles, instance->getRootRotation());
      turnRate += rootAngles.y;
    }
    return 3;
  }
  if (m_walkQueueCount > 0 && m_walkQueue[0].destActor != nullptr) {
    // Runs before steering, so after an expiry steerWalk already deals with the next walk. The
    // result is 2 even if the queue has just emptied.
    checkWalkTimeout();
    if (!steerWalk(dt) && walkState == 1) motionFlags |= 2;
    return 2;
  }
  if (splinePath != nullptr) return 6;
  if (syncHost != nullptr) return 5;
  return getPlayerIndex() >= 0 ? 1 : 0;
}

void CCharacter::checkWalkTimeout() {
  // State 4 marks a walk that has arrived. popWalk can leave such a walk at the head, and without
  // this test its arrival event would be sent again while the timeout stays 0.
  if (m_walkQueueCount < 1 || m_walkQueue[0].destActor == nullptr || walkState == 4) return;
  // Only a running timeout that has just expired finishes the walk.
  if (walkTimeout != 0.0f) return;
  // A reference into the queue, so popWalk has to come last: it shifts the entries underneath.
  const SWalkInfo& walk = m_walkQueue[0];
  CActorBase* destination = walk.destActor;
  // A tolerance of 1.0 takes the destination's facing; one of pi or more keeps the character's
  // own.
  const CEulerAngles facing = walk.facingTol < kMathPi ? destination->getOrient() : getOrient();
  warpToEuler(destination->getPosition(), facing);
  walkState = 4;
  if (walk.eventFunction != 0) {
    CEventCommand arrival("void <actor>_reachDest(@CCharacter character, String destName)", 8);
    arrival.setFunction(walk.eventFunction);
    // The block carries just the string's word, so the string object has to stay in scope until
    // the call is over.
    const CMirtoString destName{String(destination->getName())};
    uint32_t block[2] = {getActorScriptRef(this), destName.value()};
    arrival.call(block, sizeof block, nullptr);
  }
  popWalk();
}

void CCharacter::popWalk() {
  if (m_walkQueueCount < 1) return;
  const bool nextFree = m_walkQueueCount < 2 || m_walkQueue[1].destActor == nullptr;
  // Unless it has cancelScriptControl set, a walk with no successor stays at the head, and
  // getMovementState goes on returning 2 for it.
  if (nextFree && !m_walkQueue[0].cancelScriptControl) return;
  for (int32_t i = 0; i + 1 < kCharacterWalkQueueSize; ++i) m_walkQueue[i] = m_walkQueue[i + 1];
  m_walkQueue[kCharacterWalkQueueSize - 1] = SWalkInfo();
  --m_walkQueueCount;
  if (m_walkQueueCount < 1 || m_walkQueue[0].destActor == nullptr) return;
  const SWalkInfo& next = m_walkQueue[0];
  walkState = next.atDestTol > next.runDistTol ? 1 : 2;
  if (asCharacter(next.destActor) != nullptr) {
    // Another character may keep moving, so distance sets no limit; -1 is not the 0 that
    // checkWalkTimeout waits for.
    setWalkTimeout(-1.0f);
  } else {
    const float distance = (next.destActor->getPosition() - getPosition()).length();
    // A distance of 40 gives 20 seconds, 4 is raised to 5 and 150 is cut from 75 to 60.
    setWalkTimeout(std::clamp(distance * 0.5f, kQueuedWalkMinTimeout, kWalkMaxTimeout));
  }
}
