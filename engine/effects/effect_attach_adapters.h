#pragma once

// The adapters through which effects follow real objects: a skinned model
// instance seen as an IEffectSkinnedModel (bone and tag matrices for
// instances attached in bone mode), and an actor seen as an
// IAttachedEffectOwner (its placement, and the bones of its skinned model
// when it has one).
//
// Both hold references: they must outlive every effect attached through
// them. Main thread only.

#include <cstdint>
#include <optional>

#include "effects/attached_effect.h"
#include "effects/effect_instance.h"
#include "effects/effects_manager.h"

class CActorBase;
class CDeformableModelInstance;

/// A skinned model instance as an attached effect reads it.
class CEffectSkinnedModel final : public IEffectSkinnedModel {
 public:
  explicit CEffectSkinnedModel(CDeformableModelInstance& instance) : m_instance(instance) {}

  /// The tag in the model's space as the instance's layer 0 poses it.
  bool getTagMatrix(const char* tag, CXform& out) const override;
  /// The bone's model-space matrix, brought up to date first.
  void getBoneMatrix(int32_t bone, CXform& out) const override;
  CDeformableModelInstance& getInstance() const { return m_instance; }

 private:
  CDeformableModelInstance& m_instance;
};

/// The skinned model instance behind the actor's deformable model; null when
/// the actor has none (or its model is not a skinned model instance).
CDeformableModelInstance* deformableInstanceOf(CActorBase& actor);

/// An actor as the owner of attached effects. The skinned model instance is
/// looked up once, when the adapter is made.
class CActorEffectOwner final : public IAttachedEffectOwner {
 public:
  explicit CActorEffectOwner(CActorBase& actor);

  /// -1 without a skinned model with a skeleton, or for a name the
  /// skeleton does not know.
  int32_t findBone(const char* name) const override;
  /// The bone's model-space matrix; identity without a skinned model.
  void getBoneMatrix(int32_t bone, CXform& out) const override;
  CVector getOwnerPosition() const override;
  CMatrix getOwnerMatrix() const override;
  CEulerAngles getOwnerAngles() const override;

  /// Attaches the instance to the actor's tag: it then follows the tag as
  /// the model animates and the actor moves. False without a skinned model
  /// or when the effects manager refuses (invalid handle, long name).
  bool attachToTag(HEffectInstance handle, const char* tag) const;
  /// As attachToTag, by bone index.
  bool attachToBone(HEffectInstance handle, int32_t bone) const;

  /// Null when the actor has no skinned model instance.
  const CEffectSkinnedModel* getEffectModel() const { return m_model ? &*m_model : nullptr; }

 private:
  CActorBase& m_actor;
  CDeformableModelInstance* m_instance;
  std::optional<CEffectSkinnedModel> m_model;
};
