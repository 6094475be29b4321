#pragma once

// CBoneSimActor: the placeable form of the engine's bone-simulation actor
// (a skinned model whose bones hang in a wind-driven spring simulation:
// flags, cloth, hanging props). It adds no behaviour; level files place it
// by the class name "CBoneSimActor".

#include "level_actors/bone_sim_actor_base.h"

class CBoneSimActor : public CBoneSimActorBase {
 public:
  CBoneSimActor() = default;
  ~CBoneSimActor() override = default;
  CEntityClassType* getClassType() const override;

  /// Enters the class with its factory, copies the base's properties and
  /// flags, and declares the script class with the base as its parent.
  static void registerClass();
  static CEntityClassType& s_classType;
};
