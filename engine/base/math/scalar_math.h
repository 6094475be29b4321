#pragma once

// Small scalar helpers that the game's per-frame update code calls: clamps,
// count-downs, approach and blend steps, range tests and half-float packing.
// All compute in single precision as written. The angle-aware approach and
// blend steps are in base/angles.h.

#include <cstdint>

class CVector;

/// min when min > value, else max when max < value, else value. Argument
/// order as the script built-in: min, value, max. When min > max a value below
/// min yields min.
inline float limit(float min, float value, float max) {
  if (min > value) return min;
  if (max < value) return max;
  return value;
}

/// value clamped to [-bound, bound].
inline float limitSymmetric(float value, float bound) {
  if (value < -bound) return -bound;
  if (value > bound) return bound;
  return value;
}

/// counter = counter - amount, or 0 when that is 0 or less (count-down timers
/// driven by the frame time; never negative).
inline void countDown(float& counter, float amount) {
  const float d = counter - amount;
  counter = d > 0.0f ? d : 0.0f;
}

/// 1 for x >= 0 (-0 included), -1 for x < 0.
inline float fSign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

/// min <= value <= max.
inline bool isBetween(float min, float value, float max) { return min <= value && value <= max; }

/// -bound <= value <= bound.
inline bool isWithin(float value, float bound) { return -bound <= value && value <= bound; }

/// (value - lo) / (hi - lo) limited to [0, 1].
inline float inverseLerp(float lo, float hi, float value) {
  return limit(0.0f, (value - lo) / (hi - lo), 1.0f);
}

/// Exponential-style blend: target at once when rate * dt >= 1 or rate <= 0,
/// otherwise current + dt * (rate * (target - current)). rate per second, dt seconds.
inline float blendTowards(float target, float rate, float current, float dt) {
  if (rate * dt >= 1.0f || rate <= 0.0f) return target;
  return current + dt * (rate * (target - current));
}

/// current moved towards target by at most speed * dt.
inline float moveTowards(float target, float speed, float current, float dt) {
  const float maxStep = speed * dt;
  float step = target - current;
  if (step < -maxStep) step = -maxStep;
  if (step > maxStep) step = maxStep;
  return current + step;
}

/// current + (target - current) * factor, the step clamped to
/// [-rate * dt, rate * dt] (current before target).
inline float approachClamped(float current, float target, float rate, float dt, float factor) {
  const float maxStep = rate * dt;
  float step = (target - current) * factor;
  if (step < -maxStep) step = -maxStep;
  if (step > maxStep) step = maxStep;
  return current + step;
}

/// approachClamped on each component of (cx, cy, cz) towards (tx, ty, tz).
void smoothVector(CVector& out, float cx, float cy, float cz, float tx, float ty, float tz,
                  float rate, float dt, float factor);

/// sign(x) * ((1 - blend) * |x| + blend * x^2); 0 for x = 0. blend 0 gives x,
/// blend 1 gives x * |x|.
float signedSquareBlend(float blend, float x);

/// Float to 16-bit half: round to nearest even, magnitudes too large (and
/// infinities, NaN) saturate to sign | 0x7fff, too small flush to signed zero.
uint16_t floatToHalf(float f);
/// Half to float. Exponent field 31 is not special: it gives a large finite float.
float halfToFloat(uint16_t h);

/// 0 for the render kinds 3, 4, 5, 7 and 10, 1 for every other kind.
int32_t renderKindTest(int32_t kind);
