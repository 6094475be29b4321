/*
 * Smooths a vector per component, shapes a value with a signed square curve, converts between
 * float and half, and sorts render kinds into two groups. The half conversions work on the float's
 * bits, shifting the exponent bias between 127 and 15 by 112.
 */
#include "base/math/scalar_math.h"

#include <cmath>
#include <cstring>

#include "base/math/vector.h"

void smoothVector(CVector& out, float cx, float cy, float cz, float tx, float ty, float tz,
                  float rate, float dt, float factor) {
  out.set(approachClamped(cx, tx, rate, dt, factor), approachClamped(cy, ty, rate, dt, factor),
          approachClamped(cz, tz, rate, dt, factor));
}

float signedSquareBlend(float blend, float x) {
  if (x == 0.0f) return 0.0f;
  const float a = std::fabs(x);
  const float v = (1.0f - blend) * a + blend * (x * x);
  return x < 0.0f ? -v : v;
}

uint16_t floatToHalf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  const uint32_t a = b & 0x7fffffffu;
  const uint32_t s = (b >> 16) & 0x8000u;
  // From 0x47fff000 up, the rounding below would carry to 0x8000, into the sign bit.
  if (a > 0x47ffefffu) return static_cast<uint16_t>(s | 0x7fffu);
  uint32_t v;
  if (a < 0x38800000u) {
    // Below the smallest normal half: shift the implicit-one mantissa into a
    // denormal; shifts of 32 or more flush to zero (a plain shift would be undefined).
    const uint32_t shift = 113u - (a >> 23);
    v = shift >= 32u ? 0u : ((b & 0x7fffffu) | 0x800000u) >> shift;
  } else {
    v = a - 0x38000000u;
  }
  // Rounds to even: a dropped part of exactly half carries when the lowest kept bit is odd.
  return static_cast<uint16_t>((((v + 0x0fffu + ((v >> 13) & 1u)) >> 13) & 0xffffu) | s);
}

float halfToFloat(uint16_t h) {
  uint32_t m = h & 0x3ffu;
  int32_t e;
  if (h & 0x7c00u) {
    e = (h >> 10) & 31;
  } else if (m != 0) {
    // Each shift lowers e, so h = 1 takes ten and ends at e = -9, which is 2^-24.
    e = 1;
    do {
      m <<= 1;
      --e;
    } while (!(m & 0x400u));
    m &= 0x3ffu;
  } else {
    e = -112;
  }
  const uint32_t bits = (static_cast<uint32_t>(h & 0x8000u) << 16) |
                        (static_cast<uint32_t>(e + 112) << 23) | (m << 13);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

int32_t renderKindTest(int32_t kind) {
  switch (kind) {
    case 3:
    case 4:
    case 5:
    case 7:
    case 10:
      return 0;
    default:
      return 1;
  }
}
