#include "vehicles/vehicle_def.h"

#include "vehicles/vehicle_state.h"

void CVehicleDef::setControls(float throttle, float brake, SVehicleState*, float) {
  if (throttle != 0.0f) selectForwardGear();
  if (brake > 0.5f) selectReverseGear();
  setThrottle(throttle);
  setBrake(brake);
}

void CVehicleDef::setSteeringInput(float steering, SVehicleState*, float) { setSteering(steering); }

void CVehicleDef::queryWaterContact(SWaterContact& contact) const {}

bool CVehicleDef::endStep() {
  m_stepFlagA = false;
  m_stepFlagB = false;
  return false;
}

void CVehicleDef::resetControls() {
  for (float& f : m_unused) f = 0.0f;
  setSteering(0.0f);
  setBrake(0.0f);
  setThrottle(0.0f);
}

void CVehicleDef::applyCollisionForces(SVehicleState& state) const {}
