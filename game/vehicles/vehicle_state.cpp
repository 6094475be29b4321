#include "vehicles/vehicle_state.h"

#include <cmath>

namespace {

bool isFiniteMatrix(const CMatrix& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

// o v and o^T v.
CVector times(const CMatrix& o, const CVector& v) {
  return CVector(o.m[0][0] * v.x + o.m[0][1] * v.y + o.m[0][2] * v.z,
                 o.m[1][0] * v.x + o.m[1][1] * v.y + o.m[1][2] * v.z,
                 o.m[2][0] * v.x + o.m[2][1] * v.y + o.m[2][2] * v.z);
}
CVector timesTransposed(const CMatrix& o, const CVector& v) {
  return CVector(o.m[0][0] * v.x + o.m[1][0] * v.y + o.m[2][0] * v.z,
                 o.m[0][1] * v.x + o.m[1][1] * v.y + o.m[2][1] * v.z,
                 o.m[0][2] * v.x + o.m[1][2] * v.y + o.m[2][2] * v.z);
}

}  // namespace

bool isFiniteVector(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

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
  localVelocity = times(orientation, v);
}

void SVehicleState::setLocalVelocity(const CVector& v) {
  if (!isFiniteVector(v)) return;
  localVelocity = v;
  velocity = timesTransposed(orientation, v);
}

void SVehicleState::setAngularVelocity(const CVector& w) {
  if (!isFiniteVector(w)) return;
  angularVelocity = w;
  localAngularVelocity = times(orientation, w);
}

void SVehicleState::setLocalAngularVelocity(const CVector& w) {
  if (!isFiniteVector(w)) return;
  localAngularVelocity = w;
  angularVelocity = timesTransposed(orientation, w);
}

void SVehicleState::addForce(const CVector& f) {
  if (!isFiniteVector(f)) return;
  force = force + f;
  frame = eVehicleFrameDirty;
}

void SVehicleState::addTorque(const CVector& t) {
  if (!isFiniteVector(t)) return;
  torque = torque + t;
  frame = eVehicleFrameDirty;
}

void SVehicleState::addLocalForce(const CVector& f) {
  if (!isFiniteVector(f)) return;
  localForce = localForce + f;
  frame = eVehicleFrameDirty;
}

void SVehicleState::addLocalTorque(const CVector& t) {
  if (!isFiniteVector(t)) return;
  localTorque = localTorque + t;
  frame = eVehicleFrameDirty;
}

void SVehicleState::mergeToWorld() {
  if (frame == eVehicleFrameWorld) return;
  force = force + timesTransposed(orientation, localForce);
  torque = torque + timesTransposed(orientation, localTorque);
  localForce = CVector(0, 0, 0);
  localTorque = CVector(0, 0, 0);
  frame = eVehicleFrameWorld;
}

void SVehicleState::mergeToBody() {
  if (frame == eVehicleFrameBody) return;
  localForce = localForce + times(orientation, force);
  localTorque = localTorque + times(orientation, torque);
  force = CVector(0, 0, 0);
  torque = CVector(0, 0, 0);
  frame = eVehicleFrameBody;
}

void SVehicleState::clearAccumulators() {
  localForce = localTorque = force = torque = CVector(0, 0, 0);
  cleared = 1;
  frame = eVehicleFrameCleared;
}

CVector SVehicleState::getLocalPointVelocity(const CVector& point) const {
  return localVelocity + localAngularVelocity.crossProduct(point);
}

CVector SVehicleState::toBody(const CVector& worldVector) const { return times(orientation, worldVector); }
CVector SVehicleState::toWorld(const CVector& bodyVector) const { return timesTransposed(orientation, bodyVector); }
