#pragma once

// Physical and geometric routines that serve the game: launch velocities for
// thrown or cast objects, buoyancy and drag of a floating body, box inertia
// and frontal area, and the tightest oriented box around a set of points.
// Feet, seconds, radians; gravity is 32 ft/s^2 where not given.
//
// The floating-body routine reaches two later subsystems only through narrow
// interfaces declared here: the physics library's bodies implement
// IFloatingBody, and the world environment installs its water queries with
// setWaterQueries. Main thread only.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"

/// Downward gravity of the game, feet per second squared.
constexpr float kGameGravity = 32.0f;

/// What computeFloatForces reads of a rigid body.
class IFloatingBody {
 public:
  /// World position of the body, feet.
  virtual CVector getPosition() const = 0;
  /// Linear velocity in world space, feet per second.
  virtual CVector getLinearVelocity() const = 0;
  /// Angular velocity, radians per second.
  virtual CVector getAngularVelocity() const = 0;
  /// Total mass.
  virtual float getMass() const = 0;

 protected:
  ~IFloatingBody() = default;
};

/// The two water queries of the loaded world. Either pointer may be null
/// (no world loaded): the query then finds no water.
struct SWaterQueries {
  /// True when the current set has water, with the surface height at point.
  bool (*getWaterHeight)(const CVector& point, float& heightOut);
  /// The surface height under point (the set's default level without a grid).
  float (*getHeightAt)(const CVector& point);
};

/// Installs the world's water queries (both null to remove them).
void setWaterQueries(const SWaterQueries& queries);
/// The surface height at point through the installed getWaterHeight; false
/// when no query is installed or the current set has no water.
bool waterSurfaceHeightAt(const CVector& point, float& heightOut);

/// The launch velocity that carries a point from `from` to `to` in `time`
/// seconds under the downward acceleration gravity (positive). time <= 0 gives
/// the unit direction from `from` to `to`. out may alias from or to.
void calcLaunchVelocityTime(CVector& out, const CVector& from, const CVector& to, float time,
                            float gravity);

/// A launch velocity to the target (gravity 32) whose elevation angle lies in
/// [minPitch, maxPitch] (radians, positive up), found by a bracketing search
/// over the flight time of at most 100 steps. The window is honoured unless
/// all steps are used: a window under one degree never widens the bracket of
/// 1 to 10 seconds, and windows that need flights well under a second can keep
/// the bracket cycling; the velocity of the last time tried (which still
/// reaches the target) is then the result.
void calcLaunchVelocityPitch(CVector& out, const CVector& from, const CVector& to, float minPitch,
                             float maxPitch);

/// Buoyancy and drag force and damping torque of a floating body of the
/// given extents (full size, feet). samplePoint (0, 0, 0) asks the water at
/// the body's position through getWaterHeight; any other point asks
/// getHeightAt there. depthOffset raises the body's waterline. Returns whether
/// the body is in the water; force and torque are zero when it is not (and
/// for a null body).
bool computeFloatForces(const IFloatingBody* body, const CVector& extents, float dampingRatio,
                        float depthOffset, CVector& force, CVector& torque,
                        const CVector& samplePoint);

/// Principal moments of inertia of a solid box of full size `size`.
void boxInertia(CVector& out, float mass, const CVector& size);

/// The area a box of full size presents to a flow along the unit direction.
float boxFrontalArea(const CVector& direction, const CVector& size);

/// A small box around count points (stride bytes apart) in the best of 12 x 12
/// rotated frames: box receives the local min and max, matrix the rotation
/// (columns = the box's axes). No points: an empty box and identity; one
/// point: that point's box and identity.
void fitOrientedBox(int32_t count, const CVector* points, int32_t stride, CBoundingBox& box,
                    CMatrix& matrix);
