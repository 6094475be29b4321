/*
 * Derives a spring and damper from mass, gravity and size, then turns an error and its rate into
 * an output; reset() comes first, because setup() leaves the error limit and the remembered values
 * alone.
 */
#include "base/math/pd_controller.h"

#include <cmath>

#include "base/math/angles.h"

namespace {

constexpr float kFourPiSquared = 39.47842025756836f;

}  // namespace

void SPDController::reset() {
  stiffness = damping = springScale = dampingRatio = errorLimit = lastError = lastRate = 0.0f;
}

void SPDController::setup(float mass, float g, float ratio, float scale) {
  springScale = scale;
  dampingRatio = ratio;
  setFrequency(mass, g);
}

void SPDController::setFrequency(float mass, float g) {
  const float half = springScale * 0.5f;
  float f = 0.0f;
  if (half > 0.0f) {
    const float q = g / (half * kFourPiSquared);
    if (q > 0.0f) f = std::sqrt(q);
  }
  const float omega = kMathTwoPi * f;
  // Here omega squared is g / half, so mass 2, g 32 and scale 1 give 64 * 2 = 128.
  stiffness = omega * omega * mass;
  damping = -omega * mass * 2.0f * dampingRatio;
}

float SPDController::compute(float error, float rate) {
  lastError = error;
  lastRate = rate;
  if (errorLimit > 0.0f) {
    if (error < 0.0f) error = 0.0f;
    if (error > errorLimit) error = errorLimit;
  }
  const float spring = stiffness * error;
  const float sum = spring + damping * rate;
  return sum < 0.0f ? spring : sum;
}
