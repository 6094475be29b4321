/*
 * Decodes little-endian fields from a stream under one shared byte budget. Fixed-size fields go
 * through bytes(), which checks and charges the budget, and the wider types are built from its
 * result; name() reads single characters because its length is not known beforehand. Both report
 * through fail(), whose cleared ok flag stops later reads before they touch the stream.
 */
#include "characters/cib_read.h"

#include <cstdarg>
#include <cstring>

#include "base/io/stream.h"

// A negative limit becomes INT64_MAX, so the comparisons with m_left need no special case.
SCibReader::SCibReader(CInStream* s, String* e, int64_t byteLimit)
    : stream(s), error(e), m_left(byteLimit >= 0 ? byteLimit : INT64_MAX) {}

void SCibReader::fail(const char* format, ...) {
  // Keeps the first message; later failures would hide the cause.
  if (!ok) return;
  ok = false;
  if (error == nullptr) return;
  va_list args;
  va_start(args, format);
  error->vsprintf(format, args);
  va_end(args);
}

bool SCibReader::bytes(void* out, int32_t count, const char* field) {
  if (!ok) return false;
  // The budget is tested before the stream is read, so an oversized request consumes nothing. A
  // count of zero succeeds without a read.
  if (count < 0 || count > m_left || (count > 0 && stream->read(out, count) != count)) {
    fail("Short file reading %s", field);
    return false;
  }
  m_left -= count;
  return true;
}

bool SCibReader::u32(uint32_t& v, const char* field) {
  uint8_t b[4];
  if (!bytes(b, 4, field)) return false;
  // Shifting bytes together gives the same value on any host byte order: 01 02 00 00 is 513.
  v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool SCibReader::i32(int32_t& v, const char* field) {
  uint32_t u = 0;
  if (!u32(u, field)) return false;
  v = int32_t(u);
  return true;
}

bool SCibReader::u16(uint16_t& v, const char* field) {
  uint8_t b[2];
  if (!bytes(b, 2, field)) return false;
  v = uint16_t(b[0] | b[1] << 8);
  return true;
}

bool SCibReader::f32(float& v, const char* field) {
  uint32_t u = 0;
  if (!u32(u, field)) return false;
  // Copies the bit pattern; an assignment would convert the integer's value.
  std::memcpy(&v, &u, 4);
  return true;
}

bool SCibReader::boolean(bool& v, const char* field) {
  uint32_t u = 0;
  if (!u32(u, field)) return false;
  v = u != 0;
  return true;
}

bool SCibReader::text(char* out, int32_t width, const char* field) {
  if (!bytes(out, width, field)) return false;
  // Overwrites the last stored byte, so width must be at least 1.
  out[width - 1] = '\0';
  return true;
}

bool SCibReader::name(String& out, const char* field) {
  if (!ok) return false;
  char buffer[kCibMaxNameLength + 1];
  for (int32_t length = 0; length <= kCibMaxNameLength; ++length) {
    const int32_t c = m_left > 0 ? stream->getChar() : -1;
    if (c < 0) {
      fail("Short file reading %s", field);
      return false;
    }
    --m_left;
    buffer[length] = char(c);
    if (c == 0) {
      out = buffer;
      return true;
    }
  }
  fail("Unterminated %s (longer than %d characters)", field, kCibMaxNameLength);
  return false;
}

bool SCibReader::count(uint32_t& v, int64_t minBytesEach, const char* field) {
  if (!u32(v, field)) return false;
  if (v > kCibMaxCount) {
    fail("Bad %s %u: more than %u", field, v, kCibMaxCount);
    return false;
  }
  // The ceiling above is tested first, which keeps v small here. With 100 bytes left, 30 elements
  // of 4 bytes need 120 and are refused. v already holds the refused count, so callers must test
  // the result.
  if (int64_t(v) * minBytesEach > m_left) {
    fail("Bad %s %u: more than the %lld bytes left hold", field, v, static_cast<long long>(m_left));
    return false;
  }
  return true;
}
