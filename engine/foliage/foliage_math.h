#pragma once

// Small numeric helpers shared by the tree models, the cull engine and the
// grass: the bit-pattern square root, the foliage box and the foliage
// vector normalisation.

#include <bit>
#include <cmath>
#include <cstdint>

/// Largest finite float: the empty box's minimum (its negation the maximum).
inline constexpr float kFoliageBoxEmpty = 3.4028235e38f;

/// Square-root estimate from the float's bit pattern: the pattern read as a
/// signed integer, shifted right arithmetically by one, plus 0x1fc00000.
/// Exact at powers of four, up to about 6 % long in between. A negative
/// input gives a negative or infinite pattern (the shift keeps the sign),
/// which the callers never pass on purpose.
inline float fastSqrt(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  // >> on a negative int32 is arithmetic in C++20.
  const uint32_t shifted = static_cast<uint32_t>(bits >> 1) + 0x1fc00000u;
  return std::bit_cast<float>(shifted);
}

/// box: min x, y, z, max x, y, z. The empty box holds +kFoliageBoxEmpty in
/// every minimum and -kFoliageBoxEmpty in every maximum.
inline void setFoliageBoxEmpty(float box[6]) {
  for (int32_t i = 0; i < 3; ++i) {
    box[i] = kFoliageBoxEmpty;
    box[i + 3] = -kFoliageBoxEmpty;
  }
}

/// A box counts as set when any of its six values differs from the empty
/// box's.
inline bool isFoliageBoxSet(const float box[6]) {
  for (int32_t i = 0; i < 3; ++i) {
    if (box[i] != kFoliageBoxEmpty || box[i + 3] != -kFoliageBoxEmpty) return true;
  }
  return false;
}

/// Grows the box to contain the point: the smaller minimum and the larger
/// maximum per axis.
inline void extendFoliageBox(float box[6], float x, float y, float z) {
  const float p[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i) {
    if (p[i] < box[i]) box[i] = p[i];
    if (p[i] > box[i + 3]) box[i + 3] = p[i];
  }
}

/// Divides v by its length, or by 0.01 when its squared length is at most
/// 1.1920929e-05 (so a near-zero vector grows a hundredfold, never divides
/// by zero).
inline void normalizeFoliageVector(float v[3]) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const float length = squared <= 1.1920929e-05f ? 0.01f : std::sqrt(squared);
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}
