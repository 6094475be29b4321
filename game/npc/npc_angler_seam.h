#pragma once

// What the NPC anglers' AI needs of the anglers and their boats, which are
// built later: one narrow interface for a boat and one for the anglers,
// under the names their owners give the operations. The angler and boat
// classes install an implementation with setNpcAnglerSeam; until they do, a
// stand-in answers "none" (no boat, no hero, state on foot). Tests install a
// recording boat and a small human of the "CAngler" start-up entry.
//
// Feet, radians, seconds; y is up. Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "characters/angler_state.h"

class CActorBase;
class CCharacter;

/// The boat's motor states (the boat's own word). The NPC drives off in 2,
/// idles in 3, goes forward in 4 and back in 5, fishes with the boat in 7,
/// and a boat without driver is in 8.
enum EBoatMotorState : int32_t {
  eMotorOff = 0,
  eMotorStarting = 1,
  eMotorStartingFromTrolling = 2,
  eMotorIdle = 3,
  eMotorForward = 4,
  eMotorReverse = 5,
  eMotorTrolling = 6,  ///< main motor off, the angler works the trolling motor
  eMotorStoppingToTrolling = 7,
  eMotorStopping = 8,
};

/// The boat type whose hero never gives an NPC the race boost.
constexpr int32_t kBoatTypeNoRaceBoost = 8;
/// The boat's tag at which a fishing angler sits.
constexpr int32_t kBoatFishingTag = 0;

/// A boat as an NPC angler drives it.
class INpcBoat {
 public:
  virtual ~INpcBoat() = default;

  /// The boat's actor (null for a boat that is not placed in a level).
  virtual CActorBase* getActor() = 0;
  /// World position, feet.
  virtual CVector getPosition() = 0;
  /// Euler angles, radians; y is the yaw.
  virtual CEulerAngles getAngles() = 0;
  /// Bounding-box maximum x minus minimum x, feet.
  virtual float getExtentX() = 0;
  /// The boat type (m_eBoatType).
  virtual int32_t getBoatType() = 0;

  /// CBoat::setDriver: seats actor as driver with a motor state; a null
  /// actor leaves the boat without driver (eMotorStopping).
  virtual void setDriver(CActorBase* actor, int32_t motorState) = 0;
  /// CBoat::attachAtTag: attaches the driver at the boat's tag.
  virtual void attachAtTag(int32_t tagIndex) = 0;
  /// CBoat::stopControls: neutral controls.
  virtual void stopControls() = 0;
  virtual void setMotorState(int32_t state) = 0;
  virtual int32_t getMotorState() = 0;
  /// CVehicleBase::stopMotion: the boat stops at once.
  virtual void stopMotion() = 0;
  /// CVehicleBase::getSignedSpeed: feet per second, negative backwards.
  virtual float getSignedSpeed() = 0;
  /// CVehicleBase::m_boost.
  virtual bool getBoost() = 0;
  virtual void setBoost(bool boost) = 0;
  /// CVehicleDef::setControls with the boat's body: throttle -1..1, brake
  /// 0..1, taking effect in the next physics step.
  virtual void setControls(float throttle, float brake, float dt) = 0;
  /// CVehicleDef::setSteeringInput with the boat's body, radians.
  virtual void setSteeringInput(float steer, float dt) = 0;
};

/// The anglers as the NPC AI sees them.
class INpcAnglerSeam {
 public:
  virtual ~INpcAnglerSeam() = default;

  /// The hero angler (the current angler CGame::setHero keeps), or null.
  virtual CCharacter* getHeroAngler();
  /// The angler's state word (EAnglerState); eAnglerStateOnFoot for null.
  virtual int32_t getAnglerState(CActorBase* angler) = 0;
  /// The angler's boat field, null without a boat.
  virtual INpcBoat* getBoat(CActorBase* angler) = 0;
  /// enterBoat: boards the nearest vehicle entry in reach; true when the
  /// angler then has a boat.
  virtual bool enterBoat(CActorBase* angler) = 0;
  /// stowRod: true puts the rod away from the hand, false takes it out.
  virtual void stowRod(CActorBase* angler, bool stow) = 0;
  /// Sets the angler's rod-permission byte.
  virtual void setRodPermission(CActorBase* angler, uint8_t permission) = 0;
};

/// INpcAnglerSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingNpcAnglerSeam : public INpcAnglerSeam {
 public:
  int32_t getAnglerState(CActorBase* angler) override { return eAnglerStateOnFoot; }
  INpcBoat* getBoat(CActorBase* angler) override { return nullptr; }
  bool enterBoat(CActorBase* angler) override { return false; }
  void stowRod(CActorBase* angler, bool stow) override {}
  void setRodPermission(CActorBase* angler, uint8_t permission) override {}
};

/// Installs the seam; null restores the stand-in.
void setNpcAnglerSeam(INpcAnglerSeam* seam);
/// The installed seam, never null.
INpcAnglerSeam& npcAnglerSeam();
/// True when actor is of the "CAngler" start-up entry or derives from it.
bool isAnglerActor(const CActorBase* actor);
