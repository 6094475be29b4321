/*
 * Keeps a body's motion in step between the world frame and the body frame, and moves summed
 * forces from one to the other. A velocity setter derives the other frame's vector with the
 * orientation held at that moment, so the orientation has to be set first; a later change does not
 * refresh the stored velocities.
 */
#include "vehicles/vehicle_state.h"

#include <cmath>

namespace {

bool isFiniteMatrix(const CMatrix& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

}  // namespace

SVehicleState::SVehicleState(const CVector& referenceVector, CVehicleBase* ownerVehicle)
    : owner(ownerVehicle), reference(referenceVector) {
  orientation.identity();
}

void SVehicleState::setPosition(const CVector& p) {
  if (isFiniteVector(p)) position = p;
}

void SVehicleState::setOrientation(const CMatrix& o) {
  if (isFiniteMatrix(o) && !o.isNotOrthonormal()) orientation = o;
}

void SVehicleState::setVelocity(const CVector& v) {
  if (!isFiniteVector(v)) return;
  velocity = v;
  localVelocity = toBody(v);
}

void SVehicleState::setLocalVelocity(const CVector& v) {
  if (!isFiniteVector(v)) return;
  localVelocity = v;
  velocity = toWorld(v);
}

void SVehicleState::setAngularVelocity(const CVector& w) {
  if (!isFiniteVector(w)) return;
  angularVelocity = w;
  localAngularVelocity = toBody(w);
}

void SVehicleState::setLocalAngularVelocity(const CVector& w) {
  if (!isFiniteVector(w)) return;
  localAngularVelocity = w;
  angularVelocity = toWorld(w);
}

void SVehicleState::mergeToWorld() {
  // The mark alone decides. The adders set it to Dirty, but a sum written straight into a field is
  // not seen while the mark still says World. The source sums are zeroed below so that a later
  // merge cannot count them twice.
  if (frame == eVehicleFrameWorld) return;
  force = force + toWorld(localForce);
  torque = torque + toWorld(localTorque);
  localForce = CVector(0, 0, 0);
  localTorque = CVector(0, 0, 0);
  frame = eVehicleFrameWorld;
}

void SVehicleState::mergeToBody() {
  if (frame == eVehicleFrameBody) return;
  localForce = localForce + toBody(force);
  localTorque = localTorque + toBody(torque);
  force = CVector(0, 0, 0);
  torque = CVector(0, 0, 0);
  frame = eVehicleFrameBody;
}

void SVehicleState::clearAccumulators() {
  localForce = localTorque = force = torque = CVector(0, 0, 0);
  cleared = 1;
  frame = eVehicleFrameCleared;
}
