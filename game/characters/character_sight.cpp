// Head look, sight and talking of CCharacter.
//
// The head look turns the head bone after the pose is evaluated: a weight
// fades the look in and out, and the yaw and pitch targets are relative to
// the head's own pose. Sight is a line-of-sight segment query against the
// level's portal set (which also answers with the actors linked into it),
// after a room-to-room visibility test. A talk holds the character's process
// radius at 1e30 so that a speaking character stays active at any distance.

#include <algorithm>
#include <cmath>

#include "base/core/fatal_error.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "characters/character.h"
#include "collision/collision_query.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"
#include "world/portal_set.h"

namespace {

/// Head-look limits (radians): candidates and look actors beyond them are
/// not looked at; targets are clamped to the narrower turn of the head.
constexpr float kLookCandidateYaw = 1.2217305f;
constexpr float kLookCandidatePitch = 0.9599311f;
constexpr float kLookTurnYaw = 0.7853982f;
constexpr float kLookTurnPitch = 0.5235988f;
/// Yaw beyond which the head tilts, and the tilt per radian past it.
constexpr float kLookTiltStart = 0.5235988f;
constexpr float kLookTiltDivisor = 10.0f;
constexpr float kLookRangeSq = 4900.0f;
constexpr float kLookFadeOutTime = 0.2f;
constexpr float kLookFollowRate = 0.05f;
/// Aim point of a character without a head bone, in its own frame.
constexpr float kAimHeight = 5.5f;
/// Sight: closer than this always sees; a point is tested up to this short.
constexpr float kSightNear = 1.0f;
constexpr float kPointSightShortening = 0.6f;
constexpr float kTalkingProcessRadius = 1e30f;

/// True when the level has something between from and to; ignored actors
/// are left out.
bool sightBlocked(const CVector& from, const CVector& to, CActorBase* ignoreA, CActorBase* ignoreB) {
  CCollisionInfo query;
  query.setSegment(from, to);
  query.collisionClass = kCollisionClassLineOfSight;
  query.firstHitOnly = true;
  if (ignoreA != nullptr) query.ignoreActor(ignoreA);
  if (ignoreB != nullptr) query.ignoreActor(ignoreB);
  return gPortalSet->collide(query);
}

/// Yaw and pitch (engine convention: positive pitch looks down) of a point
/// given in a frame whose forward axis is +z.
void lookAngles(const CVector& local, float& yaw, float& pitch) {
  CEulerAngles angles;
  deltaToOrient(angles, local);
  yaw = angles.y;
  pitch = angles.x;
}

/// The point the head looks at on an actor.
CVector lookPointOf(CActorBase* actor) {
  if (CCharacter* c = asCharacter(actor)) {
    if (c->hasAnimatedModel()) {
      CVector aim;
      c->getAimPoint(aim);
      return aim;
    }
    return c->getBoundsCentre();
  }
  return actor->getPosition();
}

}  // namespace

// ---------------------------------------------------------------- head look

void CCharacter::setHeadLookAngles(float weight, float yaw, float pitch) {
  lookWeight = weight;
  lookYaw = yaw;
  lookPitch = pitch;
}

float CCharacter::headLookScore(float distance, bool currentLook) {
  const float score = (20.0f / (distance + 20.0f)) * 10.0f;
  return currentLook ? score * 1.1f : score;
}

void CCharacter::applyLookAt() {
  if (!(lookWeight > 0.0f)) return;
  if (headLookBone == -1) fatalError("CCharacter::applyLookAt - never set lookAtHeadBone for actor %s", getName());
  if (lookModeFlags == 0 || !hasAnimatedModel()) return;
  CDeformableModelInstance* instance = getModelInstanceOf();
  if (headLookBone < 0 || headLookBone >= instance->getBoneCount()) return;
  CEulerAngles e;
  CQuaternion::toEulerAngles(e, instance->getBoneRotation(headLookBone));
  const float w = lookWeight;
  if ((lookModeFlags & 1) != 0) e.y += wrapPi(lookYaw - e.y) * w;
  if ((lookModeFlags & 2) != 0) e.x += wrapPi(lookPitch - e.x) * w;
  if ((lookModeFlags & 4) != 0) {
    float rollTarget = 0.0f;
    if ((lookModeFlags & 1) != 0) {
      if (lookYaw > kLookTiltStart) rollTarget = (lookYaw - kLookTiltStart) / kLookTiltDivisor;
      if (lookYaw < -kLookTiltStart) rollTarget = (lookYaw + kLookTiltStart) / kLookTiltDivisor;
    }
    e.z += wrapPi(rollTarget - e.z) * w;
  }
  CQuaternion q;
  CQuaternion::fromEulerAngles(q, e);
  instance->setBoneRotation(headLookBone, q);
}

void CCharacter::updateLookAt(float dt) {
  applyLookAt();
  positionCarriedActors();
  applyBoundsRule();
  // The head bone changed after the pose: its matrices follow.
  if (hasAnimatedModel()) getModelInstanceOf()->updateBoneMatrices();
}

void CCharacter::updateHeadLook(float dt, const CVector* point, CActorBase* actor, bool lookingOff) {
  if (lookingOff || getDeathState() != kDeathStateAlive || headLookBone < 0 || !hasAnimatedModel() ||
      headLookBone >= getModelInstanceOf()->getBoneCount()) {
    lookActor = nullptr;
    lookRepickTimer = 0.0f;
    lookWeight -= dt / kLookFadeOutTime;
    if (lookWeight <= 0.0f) setHeadLookAngles(0.0f, 0.0f, 0.0f);
    return;
  }

  // The head frame: world points relative to the head (its parent bone's
  // frame when it has one, so the targets do not chase the head's own turn).
  CDeformableModelInstance* instance = getModelInstanceOf();
  const int32_t parent = instance->getBoneParent(headLookBone);
  const CXform& bone = instance->getBoneMatrix(parent >= 0 ? parent : headLookBone);
  CXform world;
  getTransform(world);
  CXform headToWorld;
  CXform::concatenate(headToWorld, bone, world);
  CXform worldToHead;
  CXform::inverse(worldToHead, headToWorld);
  CVector head;
  headToWorld.getPosition(head);

  bool haveTarget = false;
  CVector target;
  CActorBase* chosen = nullptr;
  if (scriptLookAtTarget != nullptr) {
    chosen = scriptLookAtTarget;
  } else if (point != nullptr) {
    target = *point;
    haveTarget = true;
  } else if (actor != nullptr) {
    chosen = actor;
  } else if (lookActor != nullptr && lookRepickTimer > 0.0f) {
    lookRepickTimer -= dt;
    chosen = lookActor;
  } else if (g_game != nullptr) {
    float best = -1.0f;
    for (int32_t i = 0; i < g_game->getCharacterSlotCount() && i < kGameCharacterSlots; ++i) {
      CActorBase* slotActor = g_game->getCharacterSlot(i).actor;
      if (slotActor == nullptr) break;
      CCharacter* other = asCharacter(slotActor);
      if (other == nullptr || other == this || other->getDeathState() != kDeathStateAlive) continue;
      CVector aim;
      other->getAimPoint(aim);
      const float distanceSq = (aim - head).lengthSquared();
      if (distanceSq > kLookRangeSq) continue;
      CVector local;
      CXform::transformPoint(local, aim, worldToHead);
      if (local.z < 0.0f) continue;
      float yaw;
      float pitch;
      lookAngles(local, yaw, pitch);
      if (std::fabs(yaw) > kLookCandidateYaw || std::fabs(pitch) > kLookCandidatePitch) continue;
      if (sightBlocked(head, aim, this, other)) continue;
      const float score = headLookScore(std::sqrt(distanceSq), other == lookActor);
      if (score > best) {
        best = score;
        chosen = other;
      }
    }
    lookRepickTimer = fRand(1.0f, 2.0f);
  }
  lookActor = point != nullptr && scriptLookAtTarget == nullptr ? nullptr : chosen;

  if (chosen != nullptr) {
    target = lookPointOf(chosen);
    haveTarget = true;
  }
  float yaw = 0.0f;
  float pitch = 0.0f;
  if (haveTarget) {
    CVector local;
    CXform::transformPoint(local, target, worldToHead);
    lookAngles(local, yaw, pitch);
    if (chosen != nullptr && (std::fabs(yaw) > kLookCandidateYaw || std::fabs(pitch) > kLookCandidatePitch)) {
      lookActor = nullptr;
      haveTarget = false;
    }
  }

  if (haveTarget) {
    yaw = std::clamp(yaw, -kLookTurnYaw, kLookTurnYaw);
    pitch = std::clamp(pitch, -kLookTurnPitch, kLookTurnPitch);
    lookWeight = std::min(lookWeight + 2.0f * dt, 1.0f);
    lookYaw += wrapPi(yaw - lookYaw) * kLookFollowRate;
    lookPitch += wrapPi(pitch - lookPitch) * kLookFollowRate;
  } else {
    lookWeight -= 2.0f * dt;
    if (lookWeight <= 0.0f) setHeadLookAngles(0.0f, 0.0f, 0.0f);
  }
}

void CCharacter::getAimPoint(CVector& out) {
  if (hasAnimatedModel() && headLookBone >= 0 && headLookBone < getModelInstanceOf()->getBoneCount()) {
    out = bodyToWorld(getModelInstanceOf()->getBonePosition(headLookBone));
    return;
  }
  out = bodyToWorld(CVector(0.0f, kAimHeight, 0.0f));
}

// ---------------------------------------------------------------- sight

bool CCharacter::canSeeActor(CActorBase* other, float fieldOfView) {
  if (other == nullptr) return false;

  bool roomsSee = false;
  for (int32_t i = 0; i < getRoomCount() && !roomsSee; ++i) {
    for (int32_t j = 0; j < other->getRoomCount() && !roomsSee; ++j) {
      roomsSee = gPortalSet->areRoomsMutuallyVisible(getRoomList()[i], other->getRoomList()[j]);
    }
  }
  if (!roomsSee) return false;

  if (fieldOfView < 360.0f) {
    const CVector local = worldToBody(other->getPosition());
    const float yaw = atan2Safe(local.x, local.z);
    if (std::fabs(yaw) > fieldOfView * (kMathPi / 180.0f)) return false;
  }

  CVector eye;
  getAimPoint(eye);
  CVector target;
  if (other->getPosition().y <= getPosition().y) {
    // The nearest point of the other's box: from above, its top is in view.
    const CBoundingBox& box = other->getBounds();
    CVector local = other->worldToBody(eye);
    local.x = std::clamp(local.x, box.min.x, box.max.x);
    local.y = std::clamp(local.y, box.min.y, box.max.y);
    local.z = std::clamp(local.z, box.min.z, box.max.z);
    target = other->bodyToWorld(local);
  } else {
    CVector tags[kActorMaxTags];
    target = other->getTagCount(tags, kActorMaxTags) > 0 ? other->bodyToWorld(tags[0]) : other->getBoundsCentre();
  }
  if ((target - eye).length() < kSightNear) return true;
  return !sightBlocked(eye, target, this, other);
}

bool CCharacter::canSeePoint(const CVector& point) {
  CVector eye;
  getAimPoint(eye);
  const CVector delta = point - eye;
  const float length = delta.length();
  if (length <= kPointSightShortening) return true;
  const CVector end = eye + delta * ((length - kPointSightShortening) / length);
  return !sightBlocked(eye, end, this, nullptr);
}

// ---------------------------------------------------------------- talking

float CCharacter::startTalk(const HSound& sound) {
  if (!isCreated() || getDeathState() != kDeathStateAlive) return 0.0f;
  stopTalk();
  const SEntityHandle handle = getHandle();
  const uint32_t owner = (static_cast<uint32_t>(handle.slot) << 16) | handle.serial;
  HSoundInstance instance;
  sound.startTracked(instance, &getPosition(), owner);
  talkSound = instance;
  talkTimeLeft = instance.getSampleLength();
  if (talkTimeLeft > 0.0f) setProcessRadius(kTalkingProcessRadius);
  return talkTimeLeft;
}

void CCharacter::talkStep(float dt) {
  if (!(talkTimeLeft > 0.0f)) return;
  // A talk whose sound has gone (finished or stolen) ends with it; left
  // counting, the character would hold its process radius for ever.
  if (!talkSound.isValid()) {
    stopTalk();
    return;
  }
  if (!(talkSound.getPlaySeconds() > 0.0f)) return;
  talkTimeLeft -= dt;
  if (talkTimeLeft <= 0.0f) stopTalk();
}

void CCharacter::stopTalk() {
  talkSound.stopSound();
  talkTimeLeft = 0.0f;
  setProcessRadius(kCharacterProcessRadius);
}
