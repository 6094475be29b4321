#pragma once

// SAttachedEffect: the record through which an owner (a boat, a buoy, a
// lure) keeps one effect of its own running: the effect file, the bone it
// sits at, and the handle of the running instance, with one call each to
// restart, place, stop and query it through the effects manager.
//
// Starting again is restart followed by placeAt. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "effects/effects_manager.h"

class CStrList;

/// An owner as an attached effect places itself by: its skinned model's
/// skeleton and bones, and its own placement.
class IAttachedEffectOwner {
 public:
  /// The bone's index in the owner's skeleton; -1 when unknown or when the
  /// owner has no skinned model.
  virtual int32_t findBone(const char* name) const = 0;
  /// The bone's matrix in the model's space.
  virtual void getBoneMatrix(int32_t bone, CXform& out) const = 0;
  virtual CVector getOwnerPosition() const = 0;
  /// The owner's local-to-world rotation.
  virtual CMatrix getOwnerMatrix() const = 0;
  virtual CEulerAngles getOwnerAngles() const = 0;

 protected:
  ~IAttachedEffectOwner() = default;
};

struct SAttachedEffect {
  const char* effectName = nullptr;
  const char* boneName = nullptr;
  HEffectInstance instance = 0;
  int32_t boneIndex = -1;

  /// Stores both names; no instance, no bone index.
  void init(const char* effect, const char* bone);
  /// Caches the effect with the caller's error text and list.
  bool cache(String& error, CStrList& errors) const;
  /// Stops a running instance, starts the effect again in group 0 and
  /// attaches it with neither position nor matrix (it stays at the origin
  /// until placed, and never hibernates). The arguments are not used.
  void startOnTransform(const CVector& position, const CEulerAngles& angles);
  /// Stores the bone index, stops a running instance and starts the effect
  /// again in group 0.
  void restart(const IAttachedEffectOwner* owner, int32_t bone);
  /// Places the running instance: at the position and angles without an
  /// owner, else at the owner's bone (see the definition).
  void placeAt(const IAttachedEffectOwner* owner, const CEulerAngles& angles, const CVector& position, bool keep);
  /// Kills (kill set) or stops the instance; then no instance.
  void stop(bool kill);
  /// Stops the instance; then no instance.
  void release();
  bool isActive() const;
};
