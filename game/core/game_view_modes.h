#pragma once

// How the game camera's modes meet the level: collision queries against the
// level's portal set, its ground height and its water surface. The game runs
// on the portal set itself; tests and benchmarks may put their own level in
// its place. Also the orientation helpers the modes share with the mode
// switching, and the camera's random bobbing.
//
// Feet, seconds, radians. Main thread only.

#include "base/math/angles.h"
#include "base/math/matrix.h"

class CCollisionInfo;
struct SCameraWobble;

struct SCameraWorld {
  /// Runs a query against the level and its actors; true on a hit, the
  /// nearest hit's parameter in the query's limit.
  bool (*collide)(CCollisionInfo& query) = nullptr;
  /// Height of the first hit of a downward ray from (x, y, z).
  float (*groundHeight)(float x, float y, float z) = nullptr;
  /// The water surface height at point; false when the level has no water.
  bool (*waterHeight)(const CVector& point, float* height) = nullptr;
};

/// Installs a level; a null member restores the portal set's own.
void setCameraWorld(const SCameraWorld& world);
/// The installed level; never a null member.
const SCameraWorld& cameraWorld();

/// A world orientation expressed in frame (the frame's transpose applied).
CEulerAngles orientationInFrame(const CMatrix& frame, const CEulerAngles& world);
/// An orientation in frame mapped back to the world.
CEulerAngles orientationToWorld(const CMatrix& frame, const CEulerAngles& local);

/// One step of a bobbing generator with the step and a speed value (the
/// fishing views pass -1): the offset it adds, 0 while inactive, while a
/// delay is pending and in the update that ends a cycle.
float evaluateWobble(SCameraWobble& wobble, float step, float speed);
