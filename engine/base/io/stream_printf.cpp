#include "base/io/stream.h"

#include <cstdio>
#include <cstring>

// The engine's printf hands each conversion on its own to the C library.
// Which argument a conversion takes is decided here, by its letter alone, and
// pulled with va_arg of that type; the C library then only ever sees a
// conversion text whose type matches the value it is given. That is why the
// text is checked for the plain form '%' flags width precision size letter and
// why size letters that would widen the argument are dropped: an argument
// list can never get out of step, whatever the format holds.

namespace {

constexpr int32_t kConversionBufferSize = 2048;  // at most 2047 characters per conversion
constexpr int32_t kConversionTextLimit = 256;    // a conversion text must be shorter

enum class EArgument { kNone, kInt, kDouble, kString, kPointer, kCount, kPercent };

EArgument argumentOf(char letter) {
  switch (letter) {
    case 'c': case 'C': case 'd': case 'D': case 'o': case 'O':
    case 'u': case 'x': case 'X':
      return EArgument::kInt;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
      return EArgument::kDouble;
    case 's':
      return EArgument::kString;
    case 'p':
      return EArgument::kPointer;
    case 'n':
      return EArgument::kCount;
    case '%':
      return EArgument::kPercent;
    default:
      return EArgument::kNone;
  }
}

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSizeLetter(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'I' || c == 'j' || c == 'z' || c == 't' ||
         c == 'q';
}

// Builds, from the conversion text text[0..length) (from '%' to its letter),
// the text given to the C library: same flags, width and precision; for
// integer letters only an 'h' or "hh" size survives (it narrows an int, which
// is defined); every other size letter is dropped; C, D and O become c, d and
// o. Returns false when the text does not have the plain form.
bool buildLibraryText(const char* text, int32_t length, char* out) {
  const char letter = text[length - 1];
  int32_t i = 1;
  int32_t o = 0;
  out[o++] = '%';
  while (i < length - 1 && isFlag(text[i])) out[o++] = text[i++];
  while (i < length - 1 && isDigit(text[i])) out[o++] = text[i++];
  if (i < length - 1 && text[i] == '.') {
    out[o++] = text[i++];
    while (i < length - 1 && isDigit(text[i])) out[o++] = text[i++];
  }
  int32_t shorts = 0;
  bool otherSize = false;
  while (i < length - 1 && isSizeLetter(text[i])) {
    if (text[i] == 'h')
      ++shorts;
    else
      otherSize = true;
    ++i;
  }
  if (i != length - 1) return false;
  const bool narrowable = letter == 'd' || letter == 'D' || letter == 'o' || letter == 'O' ||
                          letter == 'u' || letter == 'x' || letter == 'X';
  if (narrowable && !otherSize && shorts <= 2) {
    for (int32_t k = 0; k < shorts; ++k) out[o++] = 'h';
  }
  switch (letter) {
    case 'C': out[o++] = 'c'; break;
    case 'D': out[o++] = 'd'; break;
    case 'O': out[o++] = 'o'; break;
    default: out[o++] = letter; break;
  }
  out[o] = '\0';
  return true;
}

// The integer conversions the C library would give for the commonest
// forms, without a call into it: libraryText is '%' [- or 0 flags] [width]
// and one of d u x X o c. Returns the length written into out, or -1 for
// any other form (which then goes to the C library).
int32_t formatIntegerQuickly(const char* libraryText, int value, char* out) {
  const char* t = libraryText + 1;
  bool left = false;
  bool zeros = false;
  for (;; ++t) {
    if (*t == '-') {
      left = true;
    } else if (*t == '0') {
      zeros = true;
    } else {
      break;
    }
  }
  int32_t width = 0;
  while (isDigit(*t)) {
    width = width * 10 + (*t++ - '0');
    if (width > 256) return -1;
  }
  const char letter = *t;
  if (t[1] != '\0') return -1;  // precision or a size letter: the C library's
  char digits[16];
  int32_t count = 0;
  bool negative = false;
  unsigned magnitude = static_cast<unsigned>(value);
  switch (letter) {
    case 'c':
      if (width > 1 || left || zeros) return -1;
      out[0] = static_cast<char>(static_cast<unsigned char>(value));
      return 1;
    case 'd':
      if (value < 0) {
        negative = true;
        magnitude = 0u - magnitude;
      }
      [[fallthrough]];
    case 'u':
      do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
      } while (magnitude != 0);
      break;
    case 'x':
    case 'X': {
      const char* const hex = letter == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      do {
        digits[count++] = hex[magnitude & 15u];
        magnitude >>= 4;
      } while (magnitude != 0);
      break;
    }
    case 'o':
      do {
        digits[count++] = static_cast<char>('0' + (magnitude & 7u));
        magnitude >>= 3;
      } while (magnitude != 0);
      break;
    default:
      return -1;
  }
  const int32_t body = count + (negative ? 1 : 0);
  const int32_t pad = width > body ? width - body : 0;
  int32_t o = 0;
  if (!left && !zeros) {
    for (int32_t k = 0; k < pad; ++k) out[o++] = ' ';
  }
  if (negative) out[o++] = '-';
  if (!left && zeros) {
    for (int32_t k = 0; k < pad; ++k) out[o++] = '0';
  }
  while (count > 0) out[o++] = digits[--count];
  if (left) {
    for (int32_t k = 0; k < pad; ++k) out[o++] = ' ';
  }
  return o;
}

}  // namespace

int32_t COutStream::printf(COutStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = stream->vprintf(format, args);
  va_end(args);
  return result;
}

int32_t COutStream::vprintf(const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list ap;
  va_copy(ap, args);
  int32_t count = 0;
  int32_t result = 0;
  const char* p = format;
  char libraryText[kConversionTextLimit];
  char formatted[kConversionBufferSize];

  while (*p != '\0') {
    if (*p != '%') {
      // A run of ordinary characters goes out in one write; a short write
      // is the full target putChar would have met at the same character.
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      const int32_t runLength = static_cast<int32_t>(p - run);
      result = runLength == 1 ? putChar(static_cast<uint8_t>(*run)) : write(run, runLength);
      if (runLength == 1 && result == 0) result = 1;
      if (result < runLength) {
        va_end(ap);
        return result < 0 ? result : -1;
      }
      count += runLength;
      result = 0;
      continue;
    }

    const char* start = p++;
    while (*p != '\0' && argumentOf(*p) == EArgument::kNone) ++p;
    if (*p == '\0') {
      // The format ended inside a conversion: no letter, so no argument.
      result = write(start, static_cast<int32_t>(p - start));
      if (result < 0) break;
      count += result;
      result = 0;
      continue;
    }
    ++p;
    const int64_t textLength = p - start;
    const EArgument argument = argumentOf(p[-1]);
    const bool wellFormed =
        textLength < kConversionTextLimit &&
        buildLibraryText(start, static_cast<int32_t>(textLength), libraryText);

    // The argument is taken by the letter whatever the text looks like.
    int32_t length = -1;
    const char* direct = nullptr;  // output taken as it is, not from `formatted`
    switch (argument) {
      case EArgument::kInt: {
        const int value = va_arg(ap, int);
        if (wellFormed) {
          length = formatIntegerQuickly(libraryText, value, formatted);
          if (length < 0) length = snprintf(formatted, sizeof formatted, libraryText, value);
        }
        break;
      }
      case EArgument::kDouble: {
        const double value = va_arg(ap, double);
        if (wellFormed) length = snprintf(formatted, sizeof formatted, libraryText, value);
        break;
      }
      case EArgument::kString: {
        const char* value = va_arg(ap, const char*);
        if (wellFormed && value != nullptr && libraryText[1] == 's') {
          // A plain %s is the string itself, cut as any conversion is.
          int32_t plain = 0;
          while (plain < kConversionBufferSize - 1 && value[plain] != '\0') ++plain;
          direct = value;
          length = plain;
          break;
        }
        if (wellFormed) length = snprintf(formatted, sizeof formatted, libraryText, value);
        break;
      }
      case EArgument::kPointer: {
        const void* value = va_arg(ap, const void*);
        if (wellFormed) length = snprintf(formatted, sizeof formatted, libraryText, value);
        break;
      }
      case EArgument::kCount: {
        int32_t* target = va_arg(ap, int32_t*);
        if (wellFormed) {
          if (target != nullptr) *target = count;
          length = 0;
        }
        break;
      }
      case EArgument::kPercent:
        if (wellFormed) {
          formatted[0] = '%';
          length = 1;
        }
        break;
      case EArgument::kNone:
        break;
    }

    const char* out = direct != nullptr ? direct : formatted;
    if (!wellFormed) {
      out = start;
      length = static_cast<int32_t>(textLength);
    } else if (length < 0) {
      length = 0;  // the C library refused the conversion: it produces nothing
    } else if (length >= kConversionBufferSize) {
      length = kConversionBufferSize - 1;
    }
    if (length > 0) {
      result = write(out, length);
      if (result < 0) break;
      count += result;
      result = 0;
    }
  }
  va_end(ap);
  return result < 0 ? result : count;
}
