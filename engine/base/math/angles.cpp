/*
 * Brings angles into a single turn, steps one angle towards another, and converts between
 * pitch/yaw and direction vectors. The stepping functions wrap the difference between target and
 * current first, which makes them take the short way round, and then deal with the sum. No state
 * is kept between calls.
 */
#include "base/math/angles.h"

#include <cmath>

void CEulerAngles::wrapToPi() {
  x = wrapPi(x);
  y = wrapPi(y);
  z = wrapPi(z);
}

float atan2Safe(float y, float x) {
  // -0 also compares equal to 0, so a negative x gives +pi here where std::atan2 would give -pi
  // for y = -0.
  if (y == 0.0f) return x >= 0.0f ? 0.0f : kMathPi;
  if (x == 0.0f) return y > 0.0f ? kMathHalfPi : -kMathHalfPi;
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float wrapPi(float a) {
  // Keeps +pi as it is; the steps below would turn it into -pi.
  if (std::fabs(a) <= kMathPi) return a;
  const float b = a + kMathPi;
  const float scaled = b * kMathInvTwoPi;
  const float f = std::floor(scaled);
  const float r = b - f * kMathTwoPi;
  return r - kMathPi;
}

void wrapAngles(CEulerAngles& out, const CEulerAngles& e) {
  out.x = wrapPi(e.x);
  out.y = wrapPi(e.y);
  out.z = wrapPi(e.z);
}

float wrapTwoPi(float a) {
  const float quotient = a / kMathTwoPi;
  // Truncate in floating point: huge angles would overflow an int conversion.
  const double q = std::trunc(static_cast<double>(quotient));
  float r = static_cast<float>(static_cast<double>(a) - q * static_cast<double>(kMathTwoPi));
  if (r > kMathTwoPi) r = r - kMathTwoPi;
  // trunc rounds towards zero, so a negative angle leaves a negative remainder: -7 gives q = -1
  // and r = -0.717, lifted to 5.566.
  if (r < 0.0f) r = r + kMathTwoPi;
  return r;
}

float limitAngleDelta(float delta, float max) {
  if (std::fabs(delta) <= max) return delta;
  const float w = wrapPi(delta);
  if (w < -max) return -max;
  if (w > max) return max;
  return w;
}

float blendAngleTowards(float target, float rate, float current, float dt) {
  // A factor of 1 or more would overshoot, so it lands on the target; a zero or negative rate
  // jumps there too.
  if (rate * dt >= 1.0f || rate <= 0.0f) return wrapPi(target);
  return wrapPi(current + wrapPi(target - current) * rate * dt);
}

float moveAngleTowards(float target, float speed, float current, float dt, int32_t mode) {
  const float maxStep = speed * dt;
  float step = wrapPi(target - current);
  if (step < -maxStep) step = -maxStep;
  if (step > maxStep) step = maxStep;
  const float r = current + step;
  if (mode == 1) return wrapPi(r);
  if (mode == 2) return wrapTwoPi(r);
  return r;
}

void orientToDelta(CVector& out, const CEulerAngles& e) {
  const float cp = std::cos(e.x);
  const float sp = std::sin(e.x);
  const float cy = std::cos(e.y);
  const float sy = std::sin(e.y);
  out.set(sy * cp, -sp, cy * cp);
}

void deltaToOrient(CEulerAngles& out, const CVector& d) {
  if (d.x == 0.0f && d.z == 0.0f) {
    out.x = d.y > 0.0f ? -kMathHalfPi : kMathHalfPi;
    out.y = 0.0f;
    out.z = 0.0f;
    return;
  }
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  const float yaw =
      static_cast<float>(std::atan2(static_cast<double>(d.x), static_cast<double>(d.z)));
  // Negated because positive pitch looks down. h is never negative, which keeps pitch within a
  // quarter turn of level, and d needs no normalizing since only ratios count.
  const float pitch =
      -static_cast<float>(std::atan2(static_cast<double>(d.y), static_cast<double>(h)));
  out.x = pitch;
  out.y = yaw;
  out.z = 0.0f;
}
