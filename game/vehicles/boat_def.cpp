/*
 * Limits the driver's inputs and copies them to the engine and hull records, then adds the boat's
 * forces to a physics state. The engine and hull point back to this definition, while the vehicle
 * itself is known only to the base class. Each step runs drag, hull and righting torque on the
 * same state.
 */
#include "vehicles/boat_def.h"

#include "base/math/scalar_math.h"
#include "vehicles/vehicle_state.h"

namespace {

constexpr float kUprightGain = 7.0f;

}  // namespace

CBoatDef::CBoatDef() {
  m_engine.m_owner = this;
  m_hull.setOwner(this);
  m_engine.setBoatItem(nullptr);
}

void CBoatDef::setSteering(float steering) {
  steering = limit(-1.0f, steering, 1.0f);
  m_steering = steering;
  m_engine.m_steering = steering;
  m_hull.steeringTarget = steering;
}

void CBoatDef::setBrake(float brake) {
  brake = limit(0.0f, brake, 1.0f);
  m_brake = brake;
  m_hull.brakeTarget = brake;
}

void CBoatDef::setThrottle(float throttle) {
  throttle = limit(-1.0f, throttle, 1.0f);
  m_throttle = throttle;
  m_engine.m_throttle = throttle;
  m_hull.throttleTarget = throttle;
}

void CBoatDef::selectReverseGear() { m_engine.m_gear = kGearBrake; }

int32_t CBoatDef::selectForwardGear() {
  // A gear already at first or above is kept; only lower ones are raised.
  if (m_engine.m_gear < kGearFirst) m_engine.m_gear = kGearFirst;
  return 1;
}

void CBoatDef::switchEngineOff() { m_engine.m_gear = kGearOff; }

void CBoatDef::setOwner(CVehicleBase* owner) {
  CVehicleDef::setOwner(owner);
  m_engine.m_owner = this;
  m_hull.setOwner(this);
}

void CBoatDef::step(SVehicleState& state, float) {
  applyCollisionForces(state);
  m_engine.applyDrag(state);
  // The hull must have the thrust before its own step runs below.
  m_hull.driveForce = m_engine.m_thrust;
  m_topSpeedCopy = getTopSpeed();
  m_hull.step(state);
  applyUprightTorque(state);
}

void CBoatDef::update(SVehicleState& state, float dt) {
  CVehicleDef::update(state, dt);
  m_engine.update(state, dt);
  m_hull.update(state, dt);
}

void CBoatDef::applyUprightTorque(SVehicleState& state) const {
  // The world's up axis seen from the boat; the torque turns the boat's own
  // up axis towards it, in proportion to each axis' inertia.
  const CVector up = state.toBody(CVector(0, 1, 0));
  // The product is (up.z, 0, -up.x), so yaw is untouched. A 30 degree tilt gives 7 x 0.5 = 3.5; a
  // boat exactly upside down gets none.
  const CVector t = CVector(0, 1, 0).crossProduct(up) * kUprightGain;
  state.addLocalTorque(CVector(t.x * state.inertia.x, t.y * state.inertia.y, t.z * state.inertia.z));
}
