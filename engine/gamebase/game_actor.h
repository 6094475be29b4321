#pragma once

// CActor: the game's actor base between CActorBase and every game actor
// class (characters, paths, tackle, boats, props, menu actors). It holds no
// data of its own; it adds six operations whose answers suit an inanimate
// actor and which characters and vehicles override. The game base's active
// set asks getDeathState of characters and tells every set member whether it
// is within reach of the camera (onEnterSet / onLeaveSet).
//
// The class is abstract in the registry (no factory): a level file cannot
// create a plain "CActor".
//
// Main thread only.

#include <cstdint>

#include "actors/actor_base.h"

/// Death states answered by getDeathState.
constexpr int32_t kDeathStateAlive = 0;
constexpr int32_t kDeathStateNotCharacter = 1;
constexpr int32_t kDeathStateDead = 2;

class CActor : public CActorBase {
 public:
  CActor() = default;
  ~CActor() override = default;

  CEntityClassType* getClassType() const override;

  /// 0 alive, 2 dead for characters; 1 for every other actor.
  virtual int32_t getDeathState();
  /// Whether the game's spawning code may use this actor.
  virtual bool isSpawnable();
  /// Brings the actor back for a new life at a place (position in feet,
  /// angles in radians); nothing here.
  virtual void respawnAt(const CVector& position, const CEulerAngles& angles);
  virtual bool isVehicle();
  /// The actor came within / went out of the camera's process radius.
  virtual void onEnterSet();
  virtual void onLeaveSet();

  /// out = v turned by the actor's orientation (local direction to world);
  /// no translation. out may alias v.
  void rotateVector(CVector& out, const CVector& v) const;
  /// out = v turned by the inverse (transpose) of the orientation (world
  /// direction to local). out may alias v.
  void rotateVectorTransposed(CVector& out, const CVector& v) const;

  /// Enters the entry in the class registry (copying CActorBase's
  /// properties, adding none) and declares the script class "CActor" as
  /// derived from "CActorBase". Once at start-up, after CActorBase.
  static void registerClass();

  static CEntityClassType& s_classType;
};

/// The actor as a CActor when its class derives from "CActor"; null otherwise
/// (a plain CActorBase, or null).
CActor* asGameActor(CActorBase* actor);
