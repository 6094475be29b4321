#pragma once

// SVehicleState: the driving state through which a vehicle definition reads
// the body's motion and accumulates its forces. It holds the body's pose and
// velocities in both the world frame and the body frame, and force and torque
// accumulators in both frames that are merged into one of them before use.
//
// The orientation maps world directions into the body frame (body = O world,
// world = O^T body): its rows are the body's right, up and forward axes in
// world coordinates, the transpose of the body's and the actor's rotation.
//
// Every setter and adder ignores a vector with a NaN or infinite component
// and an orientation that is not orthonormal, so a bad value from the solver
// never reaches the definition's formulas.
//
// Units: feet, seconds, radians; mass in the definition's own units (100 for
// every boat). Threads: the owner's force callback writes it on a physics job
// worker while the main thread waits; everything else on the main thread.

#include <cmath>
#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"

class CVehicleBase;

/// Where the accumulators were last merged (SVehicleState::frame).
enum EVehicleFrame : int32_t {
  eVehicleFrameDirty = -1,  ///< something was added since the last merge
  eVehicleFrameCleared = 0,
  eVehicleFrameBody = 1,
  eVehicleFrameWorld = 2,
};

/// Gravity the state starts with and the one the vehicle sets (ft/s^2).
constexpr float kVehicleStateInitialGravity = 32.174f;
constexpr float kVehicleGravity = 32.0f;
/// Mass of every vehicle's state and of the boat's body.
constexpr float kVehicleStateMass = 100.0f;

/// True when every component is finite.
inline bool isFiniteVector(const CVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct SVehicleState {
  SVehicleState(const CVector& referenceVector, CVehicleBase* ownerVehicle);

  CVector position{0, 0, 0};  ///< body position, world
  CMatrix orientation;        ///< world to body, identity at first
  float mass = kVehicleStateMass;
  CVector inertia{0, 0, 0};   ///< diagonal of the inertia tensor
  float gravity = kVehicleStateInitialGravity;
  CVector centre{0, 0, 0};    ///< centre of the model bounds, model space
  CVector localVelocity{0, 0, 0};
  CVector velocity{0, 0, 0};
  CVector localAngularVelocity{0, 0, 0};
  CVector angularVelocity{0, 0, 0};
  CVector localForce{0, 0, 0};
  CVector localTorque{0, 0, 0};
  CVector force{0, 0, 0};
  CVector torque{0, 0, 0};
  int32_t cleared = 0;  ///< 1 after clearAccumulators
  CVehicleBase* owner;
  CVector reference;
  int32_t frame = eVehicleFrameCleared;  ///< EVehicleFrame

  void setPosition(const CVector& p);
  /// o maps world to body; ignored unless orthonormal and finite.
  void setOrientation(const CMatrix& o);
  /// Stores the velocity and derives the other frame's.
  void setVelocity(const CVector& v);
  void setLocalVelocity(const CVector& v);
  void setAngularVelocity(const CVector& w);
  void setLocalAngularVelocity(const CVector& w);

  // Inline: the hull adds a dozen forces per sub-step.
  void addForce(const CVector& f) { accumulate(force, f); }
  void addTorque(const CVector& t) { accumulate(torque, t); }
  void addLocalForce(const CVector& f) { accumulate(localForce, f); }
  void addLocalTorque(const CVector& t) { accumulate(localTorque, t); }
  /// Body-frame accumulators turned into world space and added to the world
  /// ones (which the body-frame ones leave zeroed); nothing when already
  /// merged there.
  void mergeToWorld();
  void mergeToBody();
  /// All four accumulators zero, cleared := 1, frame := 0.
  void clearAccumulators();

  /// Body-frame velocity of a body-frame point: linear + angular x point.
  CVector getLocalPointVelocity(const CVector& point) const {
    return localVelocity + localAngularVelocity.crossProduct(point);
  }
  /// World direction to body frame and back (no translation).
  CVector toBody(const CVector& w) const {
    const CMatrix& o = orientation;
    return CVector(o.m[0][0] * w.x + o.m[0][1] * w.y + o.m[0][2] * w.z,
                   o.m[1][0] * w.x + o.m[1][1] * w.y + o.m[1][2] * w.z,
                   o.m[2][0] * w.x + o.m[2][1] * w.y + o.m[2][2] * w.z);
  }
  CVector toWorld(const CVector& b) const {
    const CMatrix& o = orientation;
    return CVector(o.m[0][0] * b.x + o.m[1][0] * b.y + o.m[2][0] * b.z,
                   o.m[0][1] * b.x + o.m[1][1] * b.y + o.m[2][1] * b.z,
                   o.m[0][2] * b.x + o.m[1][2] * b.y + o.m[2][2] * b.z);
  }

 private:
  void accumulate(CVector& sum, const CVector& v) {
    if (!isFiniteVector(v)) return;
    sum = sum + v;
    frame = eVehicleFrameDirty;
  }
};
