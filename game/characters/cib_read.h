#pragma once

// Field-by-field reading of the character info format. Every read checks
// that the stream delivered the whole field and that it lies within the
// bytes the stream has left; counts are checked against those bytes (each
// element's smallest stored size) before anything is sized. The first fault
// sets the error text and fails every later read, so a reader can read a run
// of fields and test once.

#include <cstdint>

#include "base/core/engine_string.h"

class CInStream;

/// Longest stored name or text read, its terminator not counted.
constexpr int32_t kCibMaxNameLength = 1023;

struct SCibReader {
  SCibReader(CInStream* stream, String* error);

  bool bytes(void* out, int32_t count, const char* field);
  bool u32(uint32_t& v, const char* field);
  bool i32(int32_t& v, const char* field);
  bool u16(uint16_t& v, const char* field);
  bool f32(float& v, const char* field);
  /// A u32 word, non-zero meaning true.
  bool boolean(bool& v, const char* field);
  /// A fixed text field of width bytes; the copy always ends within it.
  bool text(char* out, int32_t width, const char* field);
  /// A NUL-terminated string with no padding, at most kCibMaxNameLength
  /// characters before its terminator.
  bool name(String& out, const char* field);
  /// A u32 count whose elements take at least minBytesEach bytes each: more
  /// than the bytes left can hold is refused.
  bool count(uint32_t& v, int64_t minBytesEach, const char* field);
  /// Refuses the data: sets the error text once and fails every later read.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Bytes the stream has left after the current position.
  int64_t left() const { return m_left; }
  /// Re-reads the bytes left (after something else read from the stream).
  void resync();

  CInStream* stream;
  String* error;
  bool ok = true;

 private:
  int64_t m_left = 0;
};
