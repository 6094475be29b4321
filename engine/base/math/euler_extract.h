#pragma once

// What matrix.cpp, xform.cpp and quaternion.cpp share when they take Euler
// angles back out of a rotation. Internal to engine/base.

#include <cmath>

#include "base/math/angles.h"

/// atan2 evaluated in double and rounded once to float, so that the angles
/// read back from a rotation do not depend on the float library's atan2f.
inline float atan2Rounded(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

/// Stores the pitch (radians) whose sine is sinPitch into pitch and returns
/// its cosine. Within 1e-5 of +-1 (and for NaN, which reads as +1) the pitch
/// is taken as exactly +-pi/2 with cosine 0, so that callers see gimbal lock
/// rather than a tiny cosine that amplifies rounding.
inline float pitchFromSine(float sinPitch, float& pitch) {
  if (sinPitch < -0.99999f) {
    pitch = -kMathHalfPi;
    return 0.0f;
  }
  if (sinPitch <= 0.99999f) {
    pitch = std::asin(sinPitch);
    return std::sqrt(1.0f - sinPitch * sinPitch);
  }
  pitch = kMathHalfPi;
  return 0.0f;
}
