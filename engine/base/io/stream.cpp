/*
 * Line and whitespace skipping built only on the virtual getChar and ungetChar, so any stream gets
 * them, one virtual call per byte.
 */
#include "base/io/stream.h"

#include "base/core/string_utils.h"

int32_t CInStream::readLine(char* buffer, int32_t size) {
  // With no room at all nothing is stored, but the line is still consumed.
  const bool hasRoom = buffer != nullptr && size > 0;
  const int32_t limit = hasRoom ? size - 1 : 0;
  int32_t stored = 0;
  for (;;) {
    const int32_t c = getChar();
    if (c < 0) {
      if (hasRoom) buffer[stored] = '\0';
      // Only stored characters count: an unterminated last line of just carriage returns, or one
      // read with size 1, also gives -1.
      if (c == -1) return stored > 0 ? stored : -1;
      return -2;
    }
    if (c == '\n') break;
    if (c == '\r') continue;
    if (stored < limit) buffer[stored++] = static_cast<char>(c);
  }
  if (hasRoom) buffer[stored] = '\0';
  return stored;
}

int32_t CInStream::skipLines(int32_t count) {
  if (count < 1) return 0;
  int32_t passed = 0;
  while (passed < count) {
    const int32_t c = getChar();
    if (c < 0) return c == -1 ? -1 : -2;
    if (c == '\n') ++passed;
  }
  return count;
}

int32_t CInStream::skipWhitespace() {
  int32_t c = getChar();
  if (c < 0) return c;
  // c must not be negative here: the cast would turn -1 into index 255, so each getChar result is
  // tested first.
  while (g_charClass[static_cast<uint8_t>(c)] & kCharWhitespace) {
    c = getChar();
    if (c == -1) return 0;
    if (c < 0) return -2;
  }
  return ungetChar(c) ? 0 : -2;
}
