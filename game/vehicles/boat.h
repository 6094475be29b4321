#pragma once

// CBoat: the bass boat the angler drives to fishing spots, fishes from and
// races in. A vehicle whose definition is an embedded CBoatDef; this class
// adds the choice of hull from the built-in catalogue and the garage, the
// motor state machine with its sounds and animations, the driver's input,
// the water effects, the turned bones (outboard, wheel, propeller), and the
// boat's answers to contacts with buoys, other boats and the shore.
//
// Contacts: the geoms' contact callback runs where the physics manager runs
// contact callbacks (a physics job worker). It only records what it saw,
// one pending contact per boat (a later one replaces it); the next
// process on the main thread bumps, plays the sounds, counts the stuck
// contacts and shows the hint, by the same rules.
//
// The boat is the angler's vehicle (IAnglerVehicle) and, through its NPC
// link, the NPC anglers' boat (INpcBoat).
//
// Feet, seconds, radians (the deck aim in degrees). Main thread except
// onContact.

#include <cstdint>

#include "npc/npc_angler_seam.h"
#include "angler/angler.h"
#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "effects/attached_effect.h"
#include "entity/entity_handle.h"
#include "vehicles/boat_def.h"
#include "vehicles/boat_sounds.h"
#include "vehicles/boat_tables.h"
#include "vehicles/vehicle_base.h"

class CBoat;
class CItemBoat;
struct SControlMap;
struct SControllerState;
struct SHudRaceActor;
struct rbxGeom;

/// The boat as the NPC anglers' AI drives it.
class CBoatNpcLink final : public INpcBoat {
 public:
  explicit CBoatNpcLink(CBoat& boat) : m_boat(boat) {}
  CActorBase* getActor() override;
  CVector getPosition() override;
  CEulerAngles getAngles() override;
  float getExtentX() override;
  int32_t getBoatType() override;
  void setDriver(CActorBase* actor, int32_t motorState) override;
  void attachAtTag(int32_t tagIndex) override;
  void stopControls() override;
  void setMotorState(int32_t state) override;
  int32_t getMotorState() override;
  void stopMotion() override;
  float getSignedSpeed() override;
  bool getBoost() override;
  void setBoost(bool boost) override;
  void setControls(float throttle, float brake, float dt) override;
  void setSteeringInput(float steer, float dt) override;

 private:
  CBoat& m_boat;
};

/// What a contact callback leaves for the next process.
struct SBoatPendingContact {
  enum : int32_t { eNone = 0, eBoat = 1, eBuoy = 2, eLevel = 3 };
  int32_t kind = eNone;
  SEntityHandle otherBoat;          ///< eBoat: the other boat (it may go before the record is read)
  CVector normalSum{0, 0, 0};       ///< eLevel: the contact normals, vertical part removed
  int32_t geomRole = 0;             ///< eLevel: 0 other geom, 1 bow, 2 stern
};

/// The hint of a boat stuck against the shore.
extern const char* const kBoatStuckHint;

class CBoat : public CVehicleBase, public IAnglerVehicle {
 public:
  CBoat();
  ~CBoat() override;

  // ------------------------------------------------ actor overrides (boat.cpp)
  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// The boat joins / leaves the active set: onEnterSet / onLeaveSet.
  void activate() override;
  void deactivate(int32_t reason) override;
  void computeBounds() override;
  void createPhysics() override;
  bool isTrollingDrive() const override;
  /// True when a corner of the hull's footprint (its bounds' four corners
  /// at the water) stands over land: ground less than a foot under the
  /// water's surface there, or above it.
  bool standsOverLand(const CVector& actor, const CMatrix& rotation) const override;

  /// Sounds come back when the boat joins the active set.
  void onEnterSet();
  /// Every sound slot stops.
  void onLeaveSet();

  // ------------------------------------------------ motor (boat_motor.cpp)
  void setMotorState(int32_t state) override;
  int32_t getMotorState() override { return m_motorState; }
  /// The motor tick: the state changes that follow the one-shots, and the
  /// engine crossfade.
  void updateMotorSound(float dt, float horizontalSpeedSquared, float topSpeedSquared) override;
  /// The driver's input from the hero's control map.
  void processDriverInput(float dt) override;
  /// The driver's input from a control map (null: none), the keys W, S, A,
  /// D and the hero's controller record of device kind 5.
  void driverInput(const SControlMap* map, float dt);

  // ------------------------------------------------ services
  /// No actor: motor state 8 and true. Else the actor as driver at the seat
  /// tag (false when that fails), the motor state, and the engine reads the
  /// garage's boat again.
  bool setDriver(CActorBase* actor, int32_t motorState);
  /// Attaches actor at the model tag of tag-list entry index (0 "Fishing").
  bool attachAtTag(CActorBase* actor, int32_t index);
  /// Attaches actor at the model tag "Claiming".
  void attachClaiming(CActorBase* actor);
  /// The definition's controls with throttle 0 and brake 0.
  void stopControls() override;
  /// Ends a bump, the definition's push and the geoms' bit 0x10.
  void stopMotion() override;
  /// This is the hero angler's current boat.
  bool isHeroBoat();
  /// The top speed of the definition, feet per second.
  float topSpeedFeet() const;

  // ------------------------------------------------ contacts (boat_contacts.cpp)
  /// Contact callback of every boat geom (physics worker): data is the boat.
  static void onContact(void* data, rbxGeom* geom, void* block);
  /// Records a contact for the next process: other is the second actor
  /// (null for the level), normalSum the summed normals, geomRole the role
  /// of the boat's own geom (0 other, 1 bow, 2 stern).
  void recordContact(CActorBase* other, const CVector& normalSum, int32_t geomRole);
  /// Handles the pending contact, if any (main thread).
  void handlePendingContact();
  /// Two boats meet: each gets its share of the push.
  void meetBoat(CBoat& other);
  void onBuoyHit();
  /// Bumps the boat by a world push (ignored within 0.2 s of the last).
  void bump(const CVector& push);
  void onWorldContact(const CVector& push, int32_t geomRole);
  /// Counts stuck contacts on the bow and stern and shows the hint.
  void checkStuck(int32_t geomRole);
  void playCollisionSound();
  /// The buoy drag and the bump of the frame (the definition's collision
  /// drag and push).
  void updateCollisionTimers(float dt);

  // ------------------------------------------------ IAnglerVehicle
  CActorBase* getVehicleActor() override { return this; }
  float getHorizontalSpeedSquared() override { return CVehicleBase::getHorizontalSpeedSquared(); }
  bool attachAtTag(CAngler& angler, int32_t tag) override;
  void attachClaiming(CAngler& angler) override;
  bool setDriver(CAngler& angler, int32_t motorState) override;
  void processDriverInput(SControlMap& controls, float dt) override { driverInput(&controls, dt); }
  float getDeckAimAngle() override { return m_sweep; }
  void setDeckAimAngle(float degrees) override { m_sweep = degrees; }
  void setTrollSteerEnabled(bool on) override { m_trollSteerEnabled = on; }
  void setTrollThrottleEnabled(bool on) override { m_trollThrottleEnabled = on; }
  float getSteering() override { return m_def.getSteering(); }
  float getThrottle() override { return m_def.getThrottle(); }
  float getForwardSpeed() override { return getSpeedometerSpeed(); }
  float getBoatSignedSpeed() override { return getSignedSpeed(); }
  void stopBoatMotion() override { stopMotion(); }
  void releaseDriver() override { setDriver(static_cast<CActorBase*>(nullptr), eMotorStopping); }
  /// Position, yaw, both speeds, motor state, the class number m_eBoatType
  /// and the entity handle.
  bool describeForHud(SHudBoat* out) override;

  /// Registers "CBoat" (factory, size, the two properties) and its script
  /// class; once at start-up, after CVehicleBase.
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ fields
  bool m_bPlayerOwned = false;
  int32_t m_eBoatType = 1;

  CBoatDef m_def;
  bool m_trollThrottleEnabled = false;
  bool m_trollSteerEnabled = false;
  const char* m_tagNames[1] = {"Fishing"};
  int32_t m_bones[kBoatBoneCount] = {-1, -1, -1};
  float m_propellerAngle = 0.0f;
  int32_t m_trollingAnimation = -1;
  int32_t m_trollingUpAnimation = -1;
  float m_steerSmoothed = 0.0f;
  float m_draftOffset = 0.85f;
  float m_floatDepth = 1.3f;
  float m_hitDragTime = 0.0f;
  CVector m_bumpVector{0, 0, 0};
  float m_bumpTime = 0.0f;
  int32_t m_bowContacts = 0;
  int32_t m_sternContacts = 0;
  QXArray<rbxGeom*> m_bowGeoms;
  QXArray<rbxGeom*> m_sternGeoms;
  CVector m_lastPosition{0, 0, 0};
  int32_t m_motorState = eMotorOff;
  SAttachedEffect m_effects[kBoatEffectCount];
  CBoatSounds m_sounds;
  float m_soundClock = 10000.0f;
  int32_t m_soundVariant = 0;
  bool m_soundsActive = false;
  int32_t m_aimingAnimation = -1;
  float m_sweep = 0.0f;
  int32_t m_sweepVariable = -1;

  /// The driver setDriver seated (a handle: the driver may go away).
  SEntityHandle m_driver;

  SBoatPendingContact m_pendingContact;
  CBoatNpcLink m_npcLink{*this};

 private:
  /// Catalogue row, hull model, definition's draft offset.
  void applyCatalogueEntry();
  void loadBoatItem(CItemBoat* item);
  /// The garage's equipped boat chooses the type (player-owned or race).
  void chooseTypeFromGarage();
  /// The sounds of the current state start again (onEnterSet).
  void restartStateSounds();
  /// Bones, motor geom and propeller of the frame.
  void turnBones(float dt);
  /// The water effects of the frame.
  void updateEffects();
  /// The hero's controller record when it is of device kind 5.
  const SControllerState* throttleDevice() const;
  void playModelAnimation(int32_t animation);
};

/// The boat as an actor's boat when actor is a boat; null otherwise.
CBoat* asBoat(CActorBase* actor);

/// The race map's description of a boat (its drive state); false for other
/// actors.
bool describeBoatForRace(CActorBase* actor, SHudRaceActor* out);

/// Installs the registrations of CVehicleBase, CVehicle, CBoat and
/// CVehicleEntryNode as gameplay registrations, and the boats' seams for
/// the angler and the NPC anglers (boat_boarding.h).
void installVehicleRegistrations();
