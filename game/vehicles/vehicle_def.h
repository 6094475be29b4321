#pragma once

// CVehicleDef: the interface through which a vehicle turns its driver's
// controls into forces. The vehicle calls update once per frame on the main
// thread and step once per physics sub-step from its force callback (on a
// physics job worker). The base answers 0 or false and does nothing; the boat
// definition (CBoatDef, boat_def.h) fills the operations it uses.
//
// Units: feet, seconds; controls in [-1, 1] (brake [0, 1]).

#include <cstdint>

#include "base/math/vector.h"

class CVehicleBase;
struct SVehicleState;

/// Surface code of water in a contact record.
constexpr int32_t kSurfaceWater = 6;

/// What the water query answers for a world point.
struct SWaterContact {
  CVector queryPoint{0, 0, 0};    ///< world point asked about
  CVector surfacePoint{0, 0, 0};  ///< the water surface under it
  CVector normal{0, 1, 0};        ///< world
  float depth = 0.0f;             ///< surface height minus point height
  int32_t surfaceCode = 0;        ///< kSurfaceWater
  int32_t secondCode = 0;
};

class CVehicleDef {
 public:
  CVehicleDef() = default;
  virtual ~CVehicleDef() = default;
  CVehicleDef(const CVehicleDef&) = delete;
  CVehicleDef& operator=(const CVehicleDef&) = delete;

  // Virtual operations, in slot order.
  virtual void setSteering(float steering) {}
  virtual void setBrake(float brake) {}
  virtual void setThrottle(float throttle) {}
  virtual void selectReverseGear() {}
  virtual int32_t selectForwardGear() { return 0; }
  virtual void switchEngineOff() {}
  /// The vehicle this definition drives.
  virtual void setOwner(CVehicleBase* owner) { m_owner = owner; }
  /// Forces of one physics sub-step (worker thread).
  virtual void step(SVehicleState& state, float dt) {}
  /// Once per frame (main thread).
  virtual void update(SVehicleState& state, float dt) {}
  /// A throttle other than 0 selects a forward gear, a brake above 0.5 gear
  /// -1; then setThrottle and setBrake. spare and dt are not read.
  virtual void setControls(float throttle, float brake, SVehicleState* spare, float dt);
  /// setSteering of the steering unchanged (a signed square-law blend of
  /// weight 0).
  virtual void setSteeringInput(float steering, SVehicleState* spare, float dt);
  virtual void reservedOneArgument(float value) {}
  virtual float getSteering() const { return 0.0f; }
  virtual float getBrake() const { return 0.0f; }
  virtual float reservedQueryA() const { return 0.0f; }
  virtual float getThrottle() const { return 0.0f; }
  virtual bool isReversing() const { return false; }
  virtual bool isNotReversing() const { return false; }
  virtual bool isEngineOff() const { return false; }
  virtual float reservedQueryB() const { return 0.0f; }
  virtual float reservedQueryC() const { return 0.0f; }
  virtual float reservedQueryD() const { return 0.0f; }
  /// Top speed, miles per hour.
  virtual float getTopSpeed() const { return 0.0f; }
  /// Fills the record for its query point (world): the water surface under
  /// it lowered by the draft offset (a further 0.25 while the owner moves
  /// slower than 0.2 ft/s forwards or backwards). Reads only the water and
  /// the owner's driving state; safe on a physics worker.
  virtual void queryWaterContact(SWaterContact& contact) const;
  virtual bool getStepFlagA() const { return m_stepFlagA; }
  virtual bool getStepFlagA2() const { return m_stepFlagA; }
  virtual bool getStepFlagB() const { return m_stepFlagB; }
  /// Clears both per-step flags; false.
  virtual bool endStep();
  virtual float reservedQueryE() const { return 0.0f; }
  virtual float reservedQueryF() const { return 0.0f; }

  /// Clears the unused floats, then setSteering(0), setBrake(0) and
  /// setThrottle(0) through the virtual operations.
  void resetControls();
  /// Collision drag (world, against the heading) and the collision push
  /// (body frame) as forces. The push is multiplied by 100 in place at each
  /// call (each physics sub-step) and the product added: the owner sets it
  /// back once a frame while a bump lasts.
  void applyCollisionForces(SVehicleState& state);
  /// Collision push := 0.
  void clearCollisionPush() { m_collisionPush = CVector(0, 0, 0); }

  CVehicleBase* getOwner() const { return m_owner; }

  CVehicleBase* m_owner = nullptr;
  float m_unused[9] = {};
  CVector m_unusedVectorA{0, 0, 0};
  CVector m_unusedVectorB{0, 0, 0};
  float m_unusedFloat = 0.0f;
  bool m_unusedFlags[3] = {};
  bool m_stepFlagA = false;
  bool m_stepFlagB = false;
  float m_draftOffset = 0.0f;           ///< feet below the water line
  float m_collisionDrag = 0.0f;         ///< pounds-force, 2000 after a buoy hit
  CVector m_collisionPush{0, 0, 0};     ///< body frame, while a bump lasts
};
