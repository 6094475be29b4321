#include "base/math/color_pack.h"

namespace {

// Truncation of a scaled channel; the limits keep the conversion defined for
// channels far outside 0..1.
uint32_t scaledChannel(float c) {
  const float v = c * 255.0f;
  if (!(v > -2147483648.0f)) return 0x80000000u;
  if (v >= 2147483647.0f) return 0x7FFFFFFFu;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

}  // namespace

uint32_t packColorRGBA(float c0, float c1, float c2, float c3) {
  return (scaledChannel(c0) << 24) | (scaledChannel(c1) << 16) | (scaledChannel(c2) << 8) | scaledChannel(c3);
}
