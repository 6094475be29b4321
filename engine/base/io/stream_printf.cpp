#include "base/io/stream.h"

#include <cstdio>
#include <cstring>

#include "base/core/string_utils.h"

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
  char digits[kDecimalDigitsMost];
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
      count = decimalDigitsLastFirst(magnitude, digits);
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

// The precision of a plain "%f" (6) or "%.Nf" with N of 0 to 9; -1 for any
// other text.
int32_t plainFixedPrecision(const char* libraryText) {
  if (libraryText[1] == 'f' && libraryText[2] == '\0') return 6;
  if (libraryText[1] == '.' && isDigit(libraryText[2]) && libraryText[3] == 'f' && libraryText[4] == '\0') {
    return libraryText[2] - '0';
  }
  return -1;
}

// "%f" and "%.Nf" as the C library gives them, for values below 10^9 in
// magnitude: the double's exact binary value is scaled by 10^N in 128-bit
// integers and rounded half to even, as the library rounds an exact tie.
// Returns the length written into out, or -1 to leave it to the library.
int32_t formatFixedQuickly(const char* libraryText, double value, char* out) {
  const int32_t precision = plainFixedPrecision(libraryText);
  if (precision < 0 || !(value > -1e9 && value < 1e9)) return -1;  // NaN fails too
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int32_t exponentField = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int32_t exponent;
  if (exponentField == 0) {
    exponent = -1074;  // zero or subnormal
  } else {
    mantissa |= uint64_t{1} << 52;
    exponent = exponentField - 1075;
  }
  static constexpr uint64_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
  const uint64_t scale = kPowers[precision];
  uint64_t scaled;  // round(|value| x 10^precision)
  if (exponent >= 0) {
    scaled = (mantissa << exponent) * scale;  // below 10^9 x 10^9: fits
  } else {
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * scale;
    const int32_t shift = -exponent;
    if (shift >= 120) {
      scaled = 0;  // far below half a unit of the last digit
    } else {
      const unsigned __int128 whole = product >> shift;
      const unsigned __int128 rest = product - (whole << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      scaled = static_cast<uint64_t>(whole);
      if (rest > half || (rest == half && (scaled & 1u) != 0)) ++scaled;
    }
  }
  const uint64_t integer = scaled / scale;
  uint64_t fraction = scaled % scale;
  char digits[kDecimalDigitsMost];
  int32_t count = decimalDigitsLastFirst(integer, digits);
  int32_t o = 0;
  if (negative) out[o++] = '-';
  while (count > 0) out[o++] = digits[--count];
  if (precision > 0) {
    out[o++] = '.';
    for (int32_t k = precision - 1; k >= 0; --k) {
      out[o + k] = static_cast<char>('0' + fraction % 10u);
      fraction /= 10u;
    }
    o += precision;
  }
  return o;
}

constexpr int32_t kGroupMost = 4;          // floating-point conversions formatted in one call
constexpr int32_t kGroupTextLimit = 256;   // text of such a group

// A floating-point conversion whose output stays short: width and precision
// of at most two digits (a double then needs at most 309 + 99 + 2 characters,
// so four of them and a group text below 256 characters fit the conversion
// buffer).
bool isBoundedDouble(const char* libraryText) {
  int32_t digits = 0;
  for (const char* t = libraryText + 1; *t != '\0'; ++t) {
    if (isDigit(*t)) {
      if (++digits > 2) return false;
    } else {
      digits = 0;
    }
  }
  return true;
}

// Appends text[0..length) to group at `at`; the new length, or -1 when it
// would not fit (with room for the NUL).
int32_t appendText(char* group, int32_t at, const char* text, int32_t length) {
  if (at < 0 || at + length >= kGroupTextLimit) return -1;
  memcpy(group + at, text, static_cast<size_t>(length));
  return at + length;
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

    if (argument == EArgument::kDouble && wellFormed && plainFixedPrecision(libraryText) < 0 &&
        isBoundedDouble(libraryText)) {
      // Floating-point conversions separated by ordinary text ("%f, %f\n")
      // go to the C library in one call: the same characters, one call's
      // overhead instead of one per conversion.
      char group[kGroupTextLimit];
      const char* pieceEnd[kGroupMost] = {};
      int32_t groupLength = appendText(group, 0, libraryText, static_cast<int32_t>(strlen(libraryText)));
      int32_t conversions = 1;
      const char* q = p;
      const char* groupEnd = nullptr;  // the format position after the group's last text
      int32_t textAfter = 0;
      for (;;) {
        const char* run = q;
        while (*q != '\0' && *q != '%') ++q;
        if (q == run) break;  // a group ends with ordinary text
        groupLength = appendText(group, groupLength, run, static_cast<int32_t>(q - run));
        if (groupLength < 0) break;
        pieceEnd[conversions - 1] = q;
        groupEnd = q;
        textAfter = groupLength;
        if (*q != '%' || conversions == kGroupMost) break;
        const char* next = q + 1;
        while (*next != '\0' && argumentOf(*next) == EArgument::kNone) ++next;
        if (*next == '\0' || argumentOf(*next) != EArgument::kDouble) break;
        ++next;
        char nextText[kConversionTextLimit];
        if (next - q >= kConversionTextLimit ||
            !buildLibraryText(q, static_cast<int32_t>(next - q), nextText) || !isBoundedDouble(nextText)) {
          break;
        }
        groupLength = appendText(group, groupLength, nextText, static_cast<int32_t>(strlen(nextText)));
        if (groupLength < 0) break;
        ++conversions;
        q = next;
      }
      if (groupEnd != nullptr) {
        // Only the conversions followed by their text are in the group.
        while (pieceEnd[conversions - 1] != groupEnd) --conversions;
        group[textAfter] = '\0';
        double values[kGroupMost];
        for (int32_t k = 0; k < conversions; ++k) values[k] = va_arg(ap, double);
        int32_t produced = -1;
        switch (conversions) {
          case 1: produced = snprintf(formatted, sizeof formatted, group, values[0]); break;
          case 2: produced = snprintf(formatted, sizeof formatted, group, values[0], values[1]); break;
          case 3:
            produced = snprintf(formatted, sizeof formatted, group, values[0], values[1], values[2]);
            break;
          default:
            produced = snprintf(formatted, sizeof formatted, group, values[0], values[1], values[2], values[3]);
            break;
        }
        // Bounded conversions and a short text keep the group inside the
        // buffer, so no conversion is ever cut.
        if (produced < 0) produced = 0;
        if (produced >= kConversionBufferSize) produced = kConversionBufferSize - 1;
        result = produced > 0 ? write(formatted, produced) : 0;
        if (result < produced) {
          va_end(ap);
          return result < 0 ? result : -1;
        }
        count += produced;
        result = 0;
        p = groupEnd;
        continue;
      }
    }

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
        if (wellFormed) {
          length = formatFixedQuickly(libraryText, value, formatted);
          if (length < 0) length = snprintf(formatted, sizeof formatted, libraryText, value);
        }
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
