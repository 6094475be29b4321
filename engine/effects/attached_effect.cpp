/*
 * Drives one effect instance through its handle, where 0 means that none is running. Starting
 * stores the handle, placing uses it together with the owner's bone and transform, and stopping
 * clears it, so a repeated stop does nothing. A start stops the old instance first, as its handle
 * is about to be overwritten.
 */
#include "effects/attached_effect.h"

#include "base/core/str_list.h"

void SAttachedEffect::init(const char* effect, const char* bone) {
  effectName = effect;
  boneName = bone;
  instance = 0;
  boneIndex = -1;
}

bool SAttachedEffect::cache(String& error, CStrList& errors) const {
  return Pyrolume::cacheEffect(effectName, error, errors);
}

void SAttachedEffect::startOnTransform(const CVector&, const CEulerAngles&) {
  if (instance != 0) Pyrolume::stopEffect(instance);
  instance = Pyrolume::startEffect(effectName, 0);
  Pyrolume::attachEffectToTransform(instance, nullptr, nullptr);
}

void SAttachedEffect::restart(const IAttachedEffectOwner*, int32_t bone) {
  boneIndex = bone;
  if (instance != 0) Pyrolume::stopEffect(instance);
  instance = Pyrolume::startEffect(effectName, 0);
}

void SAttachedEffect::placeAt(const IAttachedEffectOwner* owner, const CEulerAngles& angles, const CVector& position,
                              bool keep) {
  if (owner == nullptr) {
    Pyrolume::setEffectPositionAngles(instance, &position, &angles);
    return;
  }
  // Looked up once and then kept; a failed lookup stays -1 and is tried again on the next call.
  if (boneIndex == -1 && boneName != nullptr) boneIndex = owner->findBone(boneName);
  if (boneIndex == -1) return;
  CXform bone;
  owner->getBoneMatrix(boneIndex, bone);
  CVector origin;
  bone.getPosition(origin);
  CVector world;
  // Rotates the bone's origin from model space, then adds the owner's position.
  owner->getOwnerMatrix().multiplyVector(world, origin);
  world += owner->getOwnerPosition();
  if (keep) {
    // A component of exactly 0 counts as not given: (0, 5, 0) replaces only the height.
    if (position.x != 0.0f) world.x = position.x;
    if (position.y != 0.0f) world.y = position.y;
    if (position.z != 0.0f) world.z = position.z;
  }
  // All-zero angles likewise mean the owner's own.
  const bool noAngles = angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f;
  const CEulerAngles used = noAngles ? owner->getOwnerAngles() : angles;
  Pyrolume::setEffectPositionAngles(instance, &world, &used);
}

void SAttachedEffect::stop(bool kill) {
  if (instance == 0) return;
  if (kill) {
    Pyrolume::killEffect(instance);
  } else {
    Pyrolume::stopEffect(instance);
  }
  instance = 0;
}

void SAttachedEffect::release() {
  if (instance == 0) return;
  Pyrolume::stopEffect(instance);
  instance = 0;
}

bool SAttachedEffect::isActive() const { return instance != 0 && Pyrolume::isEffectActive(instance); }
