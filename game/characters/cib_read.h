#pragma once

// Field-by-field reading of the character info format. Every read checks
// that the stream delivered the whole field and, when the caller knows how
// many bytes the data has (a file's size), that it lies within them; counts
// are checked against those bytes (each element's smallest stored size) and
// against a ceiling before anything is sized. The first fault sets the error
// text and fails every later read, so a reader can read a run of fields and
// test once.
//
// The bytes left are counted by the reader itself: streams are never asked
// to seek to their end (a decompressing stream would decode it all).

#include <cstdint>

#include "base/core/engine_string.h"

class CInStream;

/// Longest stored name or text read, its terminator not counted.
constexpr int32_t kCibMaxNameLength = 1023;
/// Largest count of any table in the format, far above any real asset: it
/// keeps a damaged count from sizing gigabytes when the size is unknown.
constexpr uint32_t kCibMaxCount = 4096;
/// A byte count that says the size of the data is not known.
constexpr int64_t kCibUnknownSize = -1;

struct SCibReader {
  /// byteLimit: the bytes the data has from the stream's position, or
  /// kCibUnknownSize.
  SCibReader(CInStream* stream, String* error, int64_t byteLimit);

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
  /// A u32 count whose elements take at least minBytesEach bytes each: above
  /// kCibMaxCount or more than the bytes left can hold is refused.
  bool count(uint32_t& v, int64_t minBytesEach, const char* field);
  /// Refuses the data: sets the error text once and fails every later read.
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Bytes the data has left after the current position (INT64_MAX when
  /// the size is not known).
  int64_t left() const { return m_left; }

  CInStream* stream;
  String* error;
  bool ok = true;

 private:
  int64_t m_left = 0;
};
