/*
 * Discards the bytes it is given; write still passes them one by one through the virtual putChar.
 */
#include "base/io/debug_stream.h"

constinit COutStreamDebug g_debugStream;

int32_t COutStreamDebug::putChar(int32_t byte) { return 0; }

int32_t COutStreamDebug::write(const void* buffer, int32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  for (int32_t i = 0; i < count; ++i) putChar(bytes[i]);
  return count;
}
