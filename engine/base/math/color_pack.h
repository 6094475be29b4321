#pragma once

// Packing of four float colour channels into one 32-bit colour word, the form
// vertex colours, HUD elements and effect variables hand to the renderer.

#include <cstdint>

namespace color_pack_detail {

// Truncation of a scaled channel; the limits keep the conversion defined for
// channels far outside 0..1.
inline uint32_t scaledChannel(float c) {
  const float v = c * 255.0f;
  if (!(v > -2147483648.0f)) return 0x80000000u;
  if (v >= 2147483647.0f) return 0x7FFFFFFFu;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

}  // namespace color_pack_detail

/// Each channel times 255, truncated towards zero, packed with the first
/// channel in the top byte and the fourth in the bottom byte. Channels are
/// not clamped: a value outside 0..1 spills into (or borrows from) the
/// neighbouring bytes exactly as the integer sum of the shifted parts does.
/// Products beyond the 32-bit integer range count as that range's limit.
/// Inline: particle and vertex loops pack one colour per element.
inline uint32_t packColorRGBA(float c0, float c1, float c2, float c3) {
  using color_pack_detail::scaledChannel;
  return (scaledChannel(c0) << 24) | (scaledChannel(c1) << 16) | (scaledChannel(c2) << 8) | scaledChannel(c3);
}
