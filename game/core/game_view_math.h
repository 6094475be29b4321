#pragma once

// The small geometry the game camera's modes share (internal to the camera):
// its fixed lags and limits and the direction and orientation helpers.
// Feet, seconds, radians.

#include <algorithm>

#include "base/math/angles.h"
#include "base/math/matrix.h"

namespace camera_math {

constexpr float kDegrees = kMathPi / 180.0f;
constexpr float kHeadingLag = 10.0f;
constexpr float kFovLag = 2.0f;
constexpr float kLookOffsetLag = 4.0f;
constexpr float kLookPitchLimit = 35.0f * kDegrees;
constexpr float kLookHeadingLimit = 60.0f * kDegrees;
/// How far the collision step keeps the camera from what it hits.
constexpr float kCameraRadius = 0.75f;
/// The fishing views hand the bobbing a speed that never stops it.
constexpr float kWobbleSpeed = -1.0f;

inline CVector unitOrZero(const CVector& v) {
  CVector out = v;
  out.normalize();
  return out;
}

/// The way from the angler to the lure seen from above: the lure views keep
/// behind the lure along it. Along the slant from the angler's feet down to
/// a lure near the boat the camera would stand over the lure and look
/// straight down at the bottom.
inline CVector levelWayTo(const CVector& from, const CVector& to) {
  return unitOrZero(CVector(to.x - from.x, 0.0f, to.z - from.z));
}

/// rate x step, at most 1.
inline float lagFactor(float rate, float step) { return std::min(rate * step, 1.0f); }

/// The heading of a direction (rotation about up from +z towards +x).
inline float headingOf(const CVector& d) { return atan2Safe(d.x, d.z); }

inline CVector forwardOf(const CEulerAngles& o) {
  CVector f;
  orientToDelta(f, o);
  return f;
}

/// The orientation (roll 0) that looks along d.
inline CEulerAngles lookAlong(const CVector& d) {
  CEulerAngles o;
  deltaToOrient(o, d);
  return o;
}

/// The rotation by a heading alone applied to v.
inline CVector turnedByHeading(float heading, const CVector& v) {
  CMatrix rotation;
  rotation.setEulerAngles(CEulerAngles(0.0f, heading, 0.0f));
  CVector out;
  rotation.multiplyVector(out, v);
  return out;
}

}  // namespace camera_math
