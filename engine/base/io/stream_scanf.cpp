#include "base/io/stream.h"

#include <climits>
#include <cstdlib>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"

// The engine's scanf reads byte by byte (from the stream's read window when
// it lends one, else through getChar) and pushes back the one byte that ends
// a field. Unlike the C library, a field
// that finds nothing it can use does not stop the scan; only the end of the
// input, a stream error or a literal that does not match does.

namespace {

enum class EStatus { kNone, kEnd, kError };

constexpr int32_t kFloatTextLimit = 99;  // characters collected for one float

bool isScanWhitespace(int32_t c) { return (g_charClass[static_cast<uint8_t>(c)] & kCharWhitespace) != 0; }

// Digit value through the upper-case table; 99 for a byte that is no digit.
int32_t digitValue(int32_t c) {
  const uint8_t u = g_upperTable[static_cast<uint8_t>(c)];
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

bool isDecimalDigit(int32_t c) { return c >= '0' && c <= '9'; }

// The state of one scan, and the reading of one field. A field reads its
// current byte into `c`; accept() counts it, and reads the next one unless
// the width is used up. When a field stops at a byte it can't use, finish()
// pushes that byte back.
class CScan {
 public:
  explicit CScan(CInStream* stream) : m_stream(stream) {}

  EStatus status = EStatus::kNone;
  int32_t assigned = 0;
  int32_t matched = 0;
  int32_t consumed = 0;  // the count %n reports

  // Reads a byte; on the end or an error sets the status and returns -1.
  // Bytes come straight from the stream's read window when it lends one;
  // the stream's position catches up in sync().
  int32_t next() {
    if (m_cursor < m_end) return *m_cursor++;
    if (!m_noWindow && refill()) return *m_cursor++;
    const int32_t c = m_stream->getChar();
    if (c >= 0) {
      m_noWindow = true;  // a stream with bytes but no window: stop asking
      return c;
    }
    status = (c == -1) ? EStatus::kEnd : EStatus::kError;
    return -1;
  }

  // Gives back the byte just read; false when the stream refuses it.
  bool unget(int32_t c) {
    if (m_cursor > m_window) {
      --m_cursor;
      return true;
    }
    return m_stream->ungetChar(c);
  }

  void pushBack(int32_t c) {
    // A byte that can't be returned would be lost without a trace.
    if (!unget(c)) status = EStatus::kError;
  }

  bool skipSpace() {
    bool skipped = false;
    for (;;) {
      while (m_cursor < m_end && isScanWhitespace(*m_cursor)) {
        ++m_cursor;
        skipped = true;
      }
      if (m_cursor < m_end) return true;
      if (m_noWindow || !refill()) break;
    }
    const int32_t r = m_stream->skipWhitespace();
    if (r >= 0 || (r == -1 && skipped)) return true;
    status = (r == -1) ? EStatus::kEnd : EStatus::kError;
    return false;
  }

  // Moves the stream past the bytes taken from its window.
  void sync() {
    if (m_cursor != m_window) m_stream->skipReadWindow(static_cast<int32_t>(m_cursor - m_window));
    m_window = m_cursor = m_end = nullptr;
  }

  // Starts a field of at most width bytes (0: no limit); false at the end.
  bool begin(int32_t width) {
    m_remaining = width > 0 ? width : INT32_MAX;
    m_pending = false;
    c = next();
    if (c < 0) return false;
    m_pending = true;
    return true;
  }

  // Takes the current byte; false when the field can read no further.
  bool accept() {
    m_pending = false;
    ++consumed;
    if (--m_remaining == 0) return false;
    c = next();
    if (c < 0) return false;
    m_pending = true;
    return true;
  }

  // Ends the field at the current byte, which it did not take.
  void finish() {
    if (m_pending) pushBack(c);
    m_pending = false;
  }

  int32_t c = -1;

 private:
  bool refill() {
    sync();
    const uint8_t* window = nullptr;
    const int32_t size = m_stream->getReadWindow(&window);
    if (size <= 0) return false;
    m_window = m_cursor = window;
    m_end = window + size;
    return true;
  }

  CInStream* m_stream;
  const uint8_t* m_window = nullptr;  // the window lent by the stream
  const uint8_t* m_cursor = nullptr;  // next byte in it
  const uint8_t* m_end = nullptr;
  bool m_noWindow = false;
  int32_t m_remaining = 0;
  bool m_pending = false;
};

bool scanInteger(CScan& scan, char letter, int32_t width, uint32_t* result) {
  uint32_t base = 10;
  bool signAllowed = true;
  bool prefixAllowed = false;
  switch (letter) {
    case 'o': case 'O': base = 8; break;
    case 'x': case 'X': base = 16; prefixAllowed = true; break;
    case 'i': prefixAllowed = true; break;
    case 'u': case 'U': signAllowed = false; break;
    case 'p': case 'P': base = 16; signAllowed = false; break;
    default: break;
  }
  if (!scan.skipSpace() || !scan.begin(width)) return false;

  bool negative = false;
  bool anyDigit = false;
  uint32_t value = 0;
  bool more = true;
  if (signAllowed && (scan.c == '+' || scan.c == '-')) {
    negative = scan.c == '-';
    more = scan.accept();
  }
  if (more && prefixAllowed && scan.c == '0') {
    anyDigit = true;  // a lone 0 is the value 0
    more = scan.accept();
    if (more && (scan.c == 'x' || scan.c == 'X')) {
      base = 16;
      more = scan.accept();
    } else if (letter == 'i') {
      base = 8;
    }
  }
  while (more) {
    const int32_t digit = digitValue(scan.c);
    if (digit >= static_cast<int32_t>(base)) break;
    value = value * base + static_cast<uint32_t>(digit);
    anyDigit = true;
    more = scan.accept();
  }
  scan.finish();
  if (!anyDigit) return false;
  *result = negative ? 0u - value : value;
  return true;
}

bool scanFloat(CScan& scan, int32_t width, double* result) {
  if (!scan.skipSpace()) return false;
  const int32_t limit = (width > 0 && width < kFloatTextLimit) ? width : kFloatTextLimit;
  if (!scan.begin(limit)) return false;

  char text[kFloatTextLimit + 1];
  int32_t length = 0;
  bool anyDigit = false;
  auto take = [&](bool store) {
    if (store) text[length++] = static_cast<char>(scan.c);
    return scan.accept();
  };

  bool more = true;
  if (scan.c == '+' || scan.c == '-') more = take(scan.c == '-');
  while (more && isDecimalDigit(scan.c)) {
    anyDigit = true;
    more = take(true);
  }
  if (more && scan.c == '.') {
    more = take(true);
    while (more && isDecimalDigit(scan.c)) {
      anyDigit = true;
      more = take(true);
    }
  }
  if (more && anyDigit && (scan.c == 'e' || scan.c == 'E')) {
    more = take(true);
    if (more && (scan.c == '+' || scan.c == '-')) more = take(scan.c == '-');
    while (more && isDecimalDigit(scan.c)) more = take(true);
  }
  scan.finish();
  if (!anyDigit) return false;
  text[length] = '\0';
  *result = atof(text);
  return true;
}

// Reads a run of non-whitespace bytes into target (when not null) and a NUL.
bool scanWord(CScan& scan, int32_t width, char* target) {
  if (!scan.skipSpace() || !scan.begin(width)) return false;
  int32_t length = 0;
  bool more = true;
  while (more && !isScanWhitespace(scan.c)) {
    if (target != nullptr) target[length] = static_cast<char>(scan.c);
    ++length;
    more = scan.accept();
  }
  scan.finish();
  if (length == 0) return false;
  if (target != nullptr) target[length] = '\0';
  return true;
}

bool scanChars(CScan& scan, int32_t width, char* target) {
  if (!scan.begin(width > 0 ? width : 1)) return false;
  int32_t length = 0;
  bool more = true;
  while (more) {
    if (target != nullptr) target[length] = static_cast<char>(scan.c);
    ++length;
    more = scan.accept();
  }
  scan.finish();
  return true;
}

// Parses the set that follows '[' in the format; returns the format position
// after the closing ']' (or the end of the format when it has none).
const char* parseScanSet(const char* p, bool member[256]) {
  bool complement = false;
  if (*p == '^') {
    complement = true;
    ++p;
  }
  bool listed[128] = {};
  bool first = true;
  while (*p != '\0' && (*p != ']' || first)) {
    const uint8_t from = static_cast<uint8_t>(*p);
    if (p[1] == '-' && p[2] != ']' && p[2] != '\0') {
      const uint8_t to = static_cast<uint8_t>(p[2]);
      const uint8_t low = from < to ? from : to;
      const uint8_t high = from < to ? to : from;
      for (uint32_t b = low; b <= high; ++b) {
        if (b < 128) listed[b] = true;
      }
      p += 3;
    } else {
      if (from < 128) listed[from] = true;
      ++p;
    }
    first = false;
  }
  if (*p == ']') ++p;
  for (int32_t b = 0; b < 256; ++b) member[b] = b < 128 && listed[b] != complement;
  return p;
}

bool scanSet(CScan& scan, int32_t width, const bool member[256], char* target) {
  if (!scan.begin(width)) return false;
  int32_t length = 0;
  bool more = true;
  while (more && member[scan.c]) {
    if (target != nullptr) target[length] = static_cast<char>(scan.c);
    ++length;
    more = scan.accept();
  }
  scan.finish();
  if (length == 0) return false;
  if (target != nullptr) target[length] = '\0';
  return true;
}

bool isConversionLetter(char c) {
  switch (c) {
    case 'd': case 'D': case 'o': case 'O': case 'x': case 'X': case 'i':
    case 'u': case 'U': case 'p': case 'P':
    case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
    case 's': case 'c': case '[': case 'n':
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t CInStream::scanf(CInStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = stream->vscanf(format, args);
  va_end(args);
  return result;
}

int32_t CInStream::vscanf(const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list ap;
  va_copy(ap, args);
  CScan scan(this);
  const char* p = format;

  while (*p != '\0' && scan.status == EStatus::kNone) {
    char literal = *p;
    if (*p == '\n') {
      ++p;
      ++scan.consumed;
      for (;;) {
        const int32_t c = scan.next();
        if (c < 0 || c == '\n') break;
      }
      continue;
    }
    if (isScanWhitespace(static_cast<uint8_t>(*p))) {
      ++p;
      scan.skipSpace();
      continue;
    }
    if (*p == '%') {
      if (p[1] == '%') {
        literal = '%';
        p += 1;
      } else {
        bool suppress = false;
        char size = 0;
        int32_t width = 0;
        ++p;
        for (;; ++p) {
          if (*p == '*') {
            suppress = true;
          } else if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'F' || *p == 'N') {
            size = *p;
          } else if (isDecimalDigit(*p)) {
            width = width < 100000000 ? width * 10 + (*p - '0') : width;
          } else {
            break;
          }
        }
        const char letter = *p;
        if (letter == '\0') break;
        if (isConversionLetter(letter)) {
          ++p;
          // The target is taken from the argument list whether or not the
          // field finds anything, so a later conversion never writes through
          // a pointer meant for an earlier one.
          void* target = suppress || letter == 'n' ? nullptr : va_arg(ap, void*);
          bool found = false;
          switch (letter) {
            case 'e': case 'f': case 'g': case 'E': case 'F': case 'G': {
              double value = 0.0;
              found = scanFloat(scan, width, &value);
              if (found && target != nullptr) {
                if (size == 'l' || size == 'L')
                  *static_cast<double*>(target) = value;
                else
                  *static_cast<float*>(target) = static_cast<float>(value);
              }
              break;
            }
            case 's': case '[': {
              bool member[256];
              if (letter == '[') p = parseScanSet(p, member);
              if (target != nullptr && width == 0) {
                FATAL_ERROR("CInStream::vscanf - %%s and %%[ need a field width");
                target = nullptr;  // never store without a bound
              }
              char* text = static_cast<char*>(target);
              found = letter == 's' ? scanWord(scan, width, text) : scanSet(scan, width, member, text);
              break;
            }
            case 'c':
              found = scanChars(scan, width, static_cast<char*>(target));
              break;
            case 'n':
              if (!suppress) *va_arg(ap, int32_t*) = scan.consumed;
              continue;
            default: {
              uint32_t value = 0;
              found = scanInteger(scan, letter, width, &value);
              if (found && target != nullptr) {
                if (size == 'h')
                  *static_cast<int16_t*>(target) = static_cast<int16_t>(value);
                else
                  *static_cast<int32_t*>(target) = static_cast<int32_t>(value);
              }
              break;
            }
          }
          if (found) {
            ++scan.matched;
            if (!suppress) ++scan.assigned;
          }
          continue;
        }
        literal = letter;
      }
    }

    // An ordinary character must match the next input byte.
    ++p;
    const int32_t c = scan.next();
    if (c < 0) break;
    if (c != static_cast<uint8_t>(literal)) {
      va_end(ap);
      const bool back = scan.unget(c);
      scan.sync();
      return back ? scan.assigned : -1;
    }
    ++scan.consumed;
  }
  va_end(ap);
  scan.sync();
  if (scan.status == EStatus::kError) return -1;
  if (scan.status == EStatus::kEnd && scan.matched == 0) return -1;
  return scan.assigned;
}
