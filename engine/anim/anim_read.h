#pragma once

// Field-by-field reading of the little-endian animation formats. Every read
// checks that the stream delivered the whole field; the first short read sets
// the error text (naming the field) and every later read fails too, so a
// loader can read a run of fields and test once.

#include <cstdint>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/stream.h"

struct SAnimReader {
  CInStream* stream;
  String* error;
  bool ok = true;

  bool bytes(void* out, int32_t count, const char* field) {
    if (!ok) return false;
    if (count < 0 || (count > 0 && stream->read(out, count) != count)) {
      fail("Short file reading %s", field);
      return false;
    }
    return true;
  }
  bool u32(uint32_t& v, const char* field) {
    uint8_t b[4];
    if (!bytes(b, 4, field)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool i32(int32_t& v, const char* field) {
    uint32_t u = 0;
    if (!u32(u, field)) return false;
    v = int32_t(u);
    return true;
  }
  bool i16(int16_t& v, const char* field) {
    uint8_t b[2];
    if (!bytes(b, 2, field)) return false;
    v = int16_t(uint16_t(b[0] | b[1] << 8));
    return true;
  }
  bool f32(float& v, const char* field) {
    uint32_t u = 0;
    if (!u32(u, field)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  /// A fixed text field of `width` bytes; the copy is always NUL-terminated
  /// within `width` (the last byte is forced to 0).
  bool text(char* out, int32_t width, const char* field) {
    if (!bytes(out, width, field)) return false;
    out[width - 1] = '\0';
    return true;
  }
  /// Refuses the data: sets the error text once and fails every later read.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
