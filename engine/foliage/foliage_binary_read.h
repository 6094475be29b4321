#pragma once

// Little-endian field readers for the foliage layer's binary files, and the
// check that keeps a damaged count from reading on or reserving what the
// file could never hold. Internal to the foliage layer.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/io/stream.h"

namespace foliage_read {

inline bool int32(CInStream& stream, int32_t* value) {
  uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

inline bool float32(CInStream& stream, float* value) {
  int32_t bits;
  if (!int32(stream, &bits)) return false;
  std::memcpy(value, &bits, sizeof(float));
  return true;
}

inline bool floats(CInStream& stream, float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!float32(stream, &values[i])) return false;
  }
  return true;
}

/// True when none of the values is an infinity or a NaN.
inline bool finite(const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

/// The stream's size in bytes (the position goes back to the start); 0 when
/// it cannot seek.
inline int32_t size(CInStream& stream) {
  int32_t bytes = 0;
  if (stream.seek(0, 2) != 0) bytes = stream.tell();
  stream.seek(0, 0);
  return bytes < 0 ? 0 : bytes;
}

/// True when count is not negative and count records of at least
/// recordBytes each fit in the bytes left before size.
inline bool countFits(CInStream& stream, int32_t size, int32_t count, int32_t recordBytes) {
  if (count < 0) return false;
  const int64_t left = static_cast<int64_t>(size) - stream.tell();
  return left >= 0 && static_cast<int64_t>(count) * recordBytes <= left;
}

}  // namespace foliage_read
