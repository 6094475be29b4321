#pragma once

// CVehicleBase: the actor base of every driven vehicle (the boat is the only
// concrete kind). It joins a skinned model, a rigid body with its collision
// geoms, a vehicle definition that turns controls into forces, and the
// driving state through which the definition reads the body and accumulates
// its forces.
//
// The physics manager calls computeForces once per sub-step on a physics job
// worker: it refreshes the driving state from the body, lets the definition
// add its forces and writes their world-space sum to the outputs. It reads
// only the vehicle's own records, its definition and the water queries, and
// allocates nothing. postStep runs once per frame on the main thread after
// the frame's physics: it moves the actor to the body, keeps the actor at or
// below height 0 and limits pitch and roll, and records the frame's motion
// that the speed queries answer from, so that the HUD and views, which run
// while the next frame's jobs step the body, never read the body itself.
//
// Units: feet, seconds, radians. Main thread except computeForces.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "physobj/geom_container.h"
#include "skinned/deformable_model_instance.h"
#include "vehicles/vehicle_state.h"

class CVehicleDef;
struct rbxBody;

/// Limits of the post-step correction (radians): pitch in [-15 deg, 0], roll
/// in [-15 deg, 15 deg]; the body at most this far above its lowest height.
constexpr float kVehiclePitchLimit = 0.2617994f;
constexpr float kVehicleRollLimit = 0.2617994f;
constexpr float kVehicleBodyRiseLimit = 0.25f;
/// Reference vector of the driving state.
constexpr float kVehicleStateReferenceZ = -10.0f;
/// Square of the speed (ft/s) at which motor sounds reach their top.
constexpr float kVehicleMotorSoundTopSquared = 5476.0f;
/// Actor flag set by the vehicle's set-up.
constexpr uint32_t kVehicleSetupActorFlag = 4;
/// Surface code a geom hit reports.
constexpr int32_t kVehicleGeomSurfaceCode = 22;

class CVehicleBase : public CActor {
 public:
  CVehicleBase();
  /// Destroys the body, releases the geoms and the model instance.
  ~CVehicleBase() override;
  CVehicleBase(const CVehicleBase&) = delete;
  CVehicleBase& operator=(const CVehicleBase&) = delete;

  // ------------------------------------------------ overrides
  CEntityClassType* getClassType() const override;
  /// Entity size, plus the body's and the geom container's memory.
  uint32_t getClassSize() const override;
  /// The base behaviour, then every geom with it.
  void setEnabled(bool enable) override;
  /// Base set-up, model binding, bounds, owner link, placement, physics.
  bool setup(String& error, CStrList* warnings) override;
  /// Actor pose into the driving state, the definition's update, the motor
  /// sound from the horizontal speed.
  void process(float frameTime) override;
  void deactivate(int32_t reason) override;
  /// The model at the actor's transform.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Adds "CSnagVol" to the filter; kinds 9, 10, 12 never hit, 1, 4, 7 test
  /// the model, others the geoms (surface code 22).
  bool collidesWith(ICollisionQuery* query) override;
  /// Body-frame linear velocity of the driving state.
  void setVelocity(const CVector& velocity) override;
  IActorModel* getDeformableModelInstance() override;
  void getInertialVelocity(CVector& out) override;
  bool isVehicle() override { return true; }

  // ------------------------------------------------ added operations, slot order
  virtual void computeBounds() = 0;
  virtual void createPhysics() {}
  /// Orientation from the actor's angles, the driving state, the placed flag.
  virtual void placeAtActor();
  /// Actor pose, gravity 32, mass 100, box inertia, centre, zero velocities,
  /// no collision push.
  virtual void initDrivingState();
  virtual void updateMotorSound(float dt, float horizontalSpeedSquared, float topSpeedSquared) {}
  virtual bool reservedQueryA(int32_t argument) { return true; }
  virtual bool reservedQueryB() { return false; }
  virtual bool reservedQueryC() { return false; }
  virtual void setMotorState(int32_t state) {}
  virtual int32_t getMotorState() { return -1; }
  virtual void processDriverInput(float dt) {}
  /// Attaches the actor at the seat tag; false without one or without actor.
  virtual bool attachDriver(CActorBase* actor);
  /// On: body and geoms enabled and bound, callbacks installed. Off: body
  /// disabled and stopped, geoms unbound, controls reset, callbacks removed.
  virtual void setPhysicsActive(bool active);

  // ------------------------------------------------ other operations
  /// Zeroes the definition's collision push and clears bit 4 (0x10) of every
  /// geom's user flags; the boat also ends its bump.
  virtual void stopMotion();
  /// True when the hull model drives with the trolling motor (a player-owned
  /// boat in its trolling state). Read on physics workers; the main thread
  /// changes what it answers only between physics frames.
  virtual bool isTrollingDrive() const { return false; }
  /// True when the vehicle, its actor at `actor` turned by `rotation`,
  /// stands over land it must not reach (a boat's hull over the shore);
  /// the post-step then puts it back where it last stood clear. A vehicle
  /// bound to no water never does.
  virtual bool standsOverLand(const CVector& actor, const CMatrix& rotation) const { return false; }

  /// Horizontal speed (ft/s) of the last finished physics frame, negative
  /// when the forward component is below 0 (0 counts as forward).
  float getSignedSpeed() const;
  /// The forward component alone (ft/s).
  float getSpeedometerSpeed() const;
  /// vx^2 + vz^2 of the world linear velocity.
  float getHorizontalSpeedSquared() const;

  /// Force callback of the body (physics worker): data is the vehicle.
  static void computeForces(void* vehicle, float* force, float* torque, float dt);
  /// Post-step callback of the body (main thread, once per frame).
  static void postStep(void* vehicle);

  /// The state's driving position/orientation from the actor (invalid
  /// values skipped).
  void copyActorPoseToState();
  /// The motion the speed queries read, taken from the body (postStep, and
  /// when physics is switched on).
  void recordMotion();
  /// Sets the motion the speed queries answer as recordMotion leaves it
  /// (world velocity, the rotation's r00 and r02), for tests without a body.
  void setRecordedMotion(const CVector& velocity, float r00, float r02) {
    m_frameVelocity = velocity;
    m_frameR00 = r00;
    m_frameR02 = r02;
  }

  rbxBody* getBody() const { return m_body; }
  CVehicleDef* getDef() const { return m_pDef; }
  SVehicleState& getState() { return m_state; }
  const CBoundingBox& getVehicleBounds() const { return m_bounds; }
  CGeomContainer& getGeoms() { return m_geoms; }
  CDeformableModelInstance& getModel() { return m_model; }

  /// Registers "CVehicleBase" (no factory) and its script class; once at
  /// start-up, after CActor.
  static void registerClass();
  static CEntityClassType& s_classType;

  SVehicleState m_spareState;
  bool m_physicsPlaced = false;
  CDeformableModelInstance m_model;
  CBoundingBox m_bounds{CVector(0, 0, 0), CVector(0, 0, 0)};
  const char* m_seatTag = "";
  CVehicleDef* m_pDef = nullptr;
  SVehicleState m_state;
  CGeomContainer m_geoms;
  rbxBody* m_body = nullptr;
  CVector m_placedPosition{0, 0, 0};
  CVector m_centreOffset{0, 0, 0};
  bool m_boost = false;

 private:
  // The body's pose at the end of the last frame that left it clear of the
  // land (main thread only).
  bool m_clearPoseKept = false;
  float m_clearPosition[3] = {};
  float m_clearRotation[12] = {};
  // The last finished frame's body motion (main thread only).
  CVector m_frameVelocity{0, 0, 0};
  float m_frameR00 = 1.0f;
  float m_frameR02 = 0.0f;
};

/// The registered but never constructed "CVehicle" class: its registry
/// entry (base CActor, no factory), script class and the editable warp
/// call "CVehicle_CRPC_warpTo" (48 bytes: position, rotation).
void registerVehicleClass();
