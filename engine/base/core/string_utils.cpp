#include "base/core/string_utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"

static_assert(g_charClass['\t'] == (kCharWhitespace | kCharControl));
static_assert(g_charClass[' '] == kCharWhitespace);
static_assert(g_charClass['a'] == (kCharLower | kCharLetter | kCharHexDigit));
static_assert(g_charClass[0xE9] == 0 && g_foldTable[0xC9] == 0xC9);

namespace {

inline uint8_t byteAt(const char* p) { return static_cast<uint8_t>(*p); }

// Folded bytes compare as signed 8-bit values: the engine's sort order puts
// bytes 0x80-0xFF before every ASCII character, and sorted lists on disk
// (sound banks, package tables) depend on that order.
inline int8_t foldedSigned(const char* p) { return static_cast<int8_t>(g_foldTable[byteAt(p)]); }

}  // namespace

char* trimWhitespace(char* text) {
  if (!text) return text;
  size_t len = strlen(text);
  while (len > 0 && isWhitespaceChar(text[len - 1])) --len;
  text[len] = '\0';
  size_t lead = 0;
  while (lead < len && isWhitespaceChar(text[lead])) ++lead;
  if (lead > 0) memmove(text, text + lead, len - lead + 1);
  return text;
}

void removeWhitespace(char* text) {
  if (!text) return;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (!isWhitespaceChar(*in)) *out++ = *in;
  }
  *out = '\0';
}

const char* skipWhitespace(const char* text) {
  if (!text) return text;
  while (isWhitespaceChar(*text)) ++text;
  return text;
}

char* skipWhitespace(char* text) {
  return const_cast<char*>(skipWhitespace(static_cast<const char*>(text)));
}

char* stripComment(char* text) {
  if (!text) return nullptr;
  char* cut = strstr(text, "//");
  if (cut) *cut = '\0';
  return cut;
}

bool simplePatternMatch(const char* pattern, const char* text, bool caseSensitive) {
  if (!pattern) pattern = "";
  if (!text) text = "";
  // Iterative form of the backtracking match: on a mismatch after a '*', the
  // '*' takes one more character and the rest of the pattern is tried again.
  // Only the last '*' needs to be retried, which keeps the cost at
  // O(pattern * text) instead of exponential for patterns with many stars.
  const char* star = nullptr;
  const char* starText = nullptr;
  for (;;) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      star = pattern;
      starText = text;
      continue;
    }
    if (*pattern == '\0' && *text == '\0') return true;
    bool same = false;
    if (*text != '\0' && *pattern != '\0') {
      if (*pattern == '?') {
        same = true;
      } else if (caseSensitive) {
        same = *pattern == *text;
      } else {
        same = g_foldTable[byteAt(pattern)] == g_foldTable[byteAt(text)];
      }
    }
    if (same) {
      ++pattern;
      ++text;
      continue;
    }
    if (!star || *starText == '\0') return false;
    pattern = star;
    text = ++starText;
  }
}

int32_t strcmpNoCase(const char* a, const char* b) {
  if (!a) return -1;
  if (!b) return 1;
  for (;; ++a, ++b) {
    const int8_t ca = foldedSigned(a);
    const int8_t cb = foldedSigned(b);
    if (ca > cb) return 1;
    if (ca < cb) return -1;
    if (ca == 0) return 0;
  }
}

int32_t strncmpNoCase(const char* a, const char* b, int32_t n) {
  if (!a) return -1;
  if (!b) return 1;
  for (; n > 0; --n, ++a, ++b) {
    const int8_t ca = foldedSigned(a);
    const int8_t cb = foldedSigned(b);
    if (ca > cb) return 1;
    if (ca < cb) return -1;
    if (ca == 0) return 0;
  }
  return 0;
}

const char* strstrNoCase(const char* text, const char* part) {
  if (!text || !part) return nullptr;
  const size_t partLen = strlen(part);
  if (partLen == 0) return text;
  const size_t textLen = strlen(text);
  if (partLen > textLen) return nullptr;
  const uint8_t first = g_foldTable[byteAt(part)];
  for (size_t start = 0; start <= textLen - partLen; ++start) {
    if (g_foldTable[byteAt(text + start)] != first) continue;
    size_t i = 1;
    while (i < partLen && g_foldTable[byteAt(text + start + i)] == g_foldTable[byteAt(part + i)]) ++i;
    if (i == partLen) return text + start;
  }
  return nullptr;
}

char* strstrNoCase(char* text, const char* part) {
  return const_cast<char*>(strstrNoCase(static_cast<const char*>(text), part));
}

void strToUpper(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = upperChar(*text);
}

void strToLower(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = foldChar(*text);
}

uint32_t hashString(const char* text, uint32_t seed) {
  if (!text) return seed;
  // Signed 64-bit state: bytes 0x80-0xFF add negative values and the
  // remainder keeps the sign of the state, as the stored hashes in archives
  // and packet ids expect. The product wraps in 64 bits (done unsigned to
  // keep it defined).
  int64_t h = static_cast<int32_t>(seed);
  for (; *text; ++text) {
    h += static_cast<int8_t>(g_upperTable[byteAt(text)]);
    h = static_cast<int64_t>(static_cast<uint64_t>(h) * 314159821u);
    h %= 4294967291LL;
  }
  return static_cast<uint32_t>(h);
}

void unescapeString(char* text) {
  if (!text) return;
  char* out = text;
  const char* in = text;
  while (*in) {
    if (*in == '\\') {
      char resolved = 0;
      switch (in[1]) {
        case '"': resolved = '"'; break;
        case '\'': resolved = '\''; break;
        case '\\': resolved = '\\'; break;
        case 'n': resolved = '\n'; break;
        case 't': resolved = '\t'; break;
        default: break;
      }
      if (resolved) {
        *out++ = resolved;
        in += 2;
        continue;
      }
    }
    *out++ = *in++;
  }
  *out = '\0';
}

int32_t decimalDigitsLastFirst(uint64_t value, char* digits) {
  int32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10u);
    value /= 10u;
  } while (value != 0);
  return count;
}

int32_t formatDecimal(int32_t value, char* out) {
  // The magnitude is unsigned so that INT32_MIN has one.
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[kDecimalDigitsMost];
  int32_t count = decimalDigitsLastFirst(magnitude, digits);
  int32_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  out[length] = '\0';
  return length;
}

bool parseInt(const char* text, int32_t* result) {
  if (!text) return false;
  text = skipWhitespace(text);
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // Unsigned so that a value beyond 32 bits wraps instead of being undefined.
  uint32_t value = 0;
  for (; *text; ++text) {
    if (!(g_charClass[byteAt(text)] & kCharDigit)) return false;
    value = value * 10u + static_cast<uint32_t>(*text - '0');
  }
  if (negative) value = 0u - value;
  *result = static_cast<int32_t>(value);
  return true;
}

bool parseFloat(const char* text, float* result) {
  if (!text) return false;
  char* end = nullptr;
  const double value = strtod(text, &end);
  if (!(end[0] == '\0' || ((end[0] == 'f' || end[0] == 'F') && end[1] == '\0'))) return false;
  *result = static_cast<float>(value);
  return true;
}

int32_t formatIntoTruncatedV(char* buffer, size_t bufferSize, const char* format, va_list args) {
  if (!buffer || bufferSize == 0) return 0;
  const int n = vsnprintf(buffer, bufferSize, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  const size_t stored = static_cast<size_t>(n) < bufferSize ? static_cast<size_t>(n) : bufferSize - 1;
  return static_cast<int32_t>(stored);
}

int32_t formatIntoTruncated(char* buffer, size_t bufferSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = formatIntoTruncatedV(buffer, bufferSize, format, args);
  va_end(args);
  return n;
}

int32_t formatIntoV(char* buffer, size_t bufferSize, const char* format, va_list args) {
  // vsnprintf answers the full length even when it cuts; a missing buffer
  // holds nothing, not even the NUL.
  const int needed = vsnprintf(buffer, buffer != nullptr ? bufferSize : 0, format, args);
  if (needed < 0) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    return 0;
  }
  if (buffer == nullptr || static_cast<size_t>(needed) >= bufferSize) {
    FATAL_ERROR("formatInto - %d characters do not fit in %d bytes", needed, static_cast<int32_t>(bufferSize));
    return buffer != nullptr && bufferSize > 0 ? static_cast<int32_t>(bufferSize - 1) : 0;
  }
  return needed;
}

int32_t formatInto(char* buffer, size_t bufferSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = formatIntoV(buffer, bufferSize, format, args);
  va_end(args);
  return n;
}
