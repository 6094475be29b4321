/*
 * Formats a text as vsnprintf does and, when it overruns the buffer, formats it again with long %s
 * arguments shortened. The C library is tried first; after that a walk over the format is repeated
 * with a bound that halves from 1024 to 16. Each pass starts on a fresh copy of the argument list
 * and overwrites the output, and the output object keeps counting past the end so the caller
 * learns whether the text fitted. If the last pass is still too long, its end is overwritten with
 * the mark.
 */
#include "base/core/message_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

// A text that does not fit is formatted again conversion by conversion: the
// format is walked here, each conversion's argument is taken with va_arg of
// the type its size letters and letter give (as the C library would take it),
// and the C library formats that one conversion. Only the %s arguments are
// changed on the way, and only when they are longer than the bound.

namespace {

constexpr int32_t kConversionLimit = 64;  // longer conversion texts are copied as they stand

// kChar and kShort get no case of their own below: such arguments reach a variadic call as int,
// and the conversion text keeps its h letters for the library to narrow the value.
enum class ESize { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrDiff, kLongDouble };

// The output with the length the whole text would have.
class COutput {
 public:
  COutput(char* out, int32_t size) : m_out(out), m_size(size) { m_out[0] = 0; }

  int64_t total() const { return m_total; }
  char* at() const { return m_out + used(); }
  size_t room() const { return static_cast<size_t>(m_size - used()); }
  void put(const char* text, size_t length) {
    // room() is at least 1, so this cannot wrap; the byte held back is for the NUL.
    const size_t space = room() - 1;
    const size_t kept = length < space ? length : space;
    memcpy(at(), text, kept);
    at()[kept] = 0;
    m_total += static_cast<int64_t>(length);
  }
  /// Counts what snprintf reported it wrote (or would have written) at at().
  void advance(int produced) { m_total += produced; }

 private:
  // Stops at the last byte, where the NUL stays, while m_total runs on. With size 8 and a total of
  // 12 this is 7, room() is 1, and later writes store only a NUL but are still counted.
  int32_t used() const { return m_total < m_size - 1 ? static_cast<int32_t>(m_total) : m_size - 1; }

  char* m_out;
  int32_t m_size;
  int64_t m_total = 0;
};

// The conversion text still holds its asterisks, so the library must be given the star values
// again, width before precision, ahead of the value. T has to be the type the conversion names,
// because it goes through a variadic call.
template <typename T>
int putValue(COutput& out, const char* conversion, const int* stars, int32_t starCount, T value) {
  switch (starCount) {
    case 0:
      return snprintf(out.at(), out.room(), conversion, value);
    case 1:
      return snprintf(out.at(), out.room(), conversion, stars[0], value);
    default:
      return snprintf(out.at(), out.room(), conversion, stars[0], stars[1], value);
  }
}

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves p past the size letters and leaves it on the conversion letter; with no size letters p
// stays put.
ESize readSize(const char*& p) {
  switch (*p) {
    case 'h':
      ++p;
      if (*p == 'h') {
        ++p;
        return ESize::kChar;
      }
      return ESize::kShort;
    case 'l':
      ++p;
      if (*p == 'l') {
        ++p;
        return ESize::kLongLong;
      }
      return ESize::kLong;
    case 'q':
      ++p;
      return ESize::kLongLong;
    case 'j':
      ++p;
      return ESize::kMax;
    case 'z':
      ++p;
      return ESize::kSize;
    case 't':
      ++p;
      return ESize::kPtrDiff;
    case 'L':
      ++p;
      return ESize::kLongDouble;
    default:
      return ESize::kNone;
  }
}

// One formatting of the whole text with %s arguments longer than `bound` cut;
// the length the whole text has (what vsnprintf returns), or -1.
int64_t formatCutting(char* out, int32_t size, const char* format, va_list args, int32_t bound) {
  COutput text(out, size);
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      const char* run = p;
      while (*p != 0 && *p != '%') ++p;
      text.put(run, static_cast<size_t>(p - run));
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      text.put("%", 1);
      ++p;
      continue;
    }
    // At most one star for the width and one for the precision, taken from the list in the order
    // they stand, before the value itself.
    int stars[2] = {0, 0};
    int32_t starCount = 0;
    while (isFlag(*p)) ++p;
    if (*p == '*') {
      stars[starCount++] = va_arg(args, int);
      ++p;
    } else {
      while (isDigit(*p)) ++p;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        stars[starCount++] = va_arg(args, int);
        ++p;
      } else {
        while (isDigit(*p)) ++p;
      }
    }
    const ESize sizeLetters = readSize(p);
    const char letter = *p;
    // The length up to and including the letter is p - start + 1 and the NUL takes one more, so
    // the longest accepted conversion has 63 characters.
    if (letter == 0 || p - start + 2 > kConversionLimit) {
      // Not a conversion the walk knows: the rest goes out as it stands.
      text.put(start, strlen(start));
      break;
    }
    ++p;
    char conversion[kConversionLimit];
    memcpy(conversion, start, static_cast<size_t>(p - start));
    conversion[p - start] = 0;

    // Stays 0 where nothing goes through snprintf: %n prints nothing, and put has already counted
    // an unknown conversion.
    int produced = 0;
    switch (letter) {
      case 'd':
      case 'i':
        switch (sizeLetters) {
          case ESize::kLong: produced = putValue(text, conversion, stars, starCount, va_arg(args, long)); break;
          case ESize::kLongLong:
          case ESize::kLongDouble:
            produced = putValue(text, conversion, stars, starCount, va_arg(args, long long));
            break;
          case ESize::kMax: produced = putValue(text, conversion, stars, starCount, va_arg(args, intmax_t)); break;
          case ESize::kSize:
            produced = putValue(text, conversion, stars, starCount, va_arg(args, std::make_signed_t<size_t>));
            break;
          case ESize::kPtrDiff: produced = putValue(text, conversion, stars, starCount, va_arg(args, ptrdiff_t)); break;
          default: produced = putValue(text, conversion, stars, starCount, va_arg(args, int)); break;
        }
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        switch (sizeLetters) {
          case ESize::kLong: produced = putValue(text, conversion, stars, starCount, va_arg(args, unsigned long)); break;
          case ESize::kLongLong:
          case ESize::kLongDouble:
            produced = putValue(text, conversion, stars, starCount, va_arg(args, unsigned long long));
            break;
          case ESize::kMax: produced = putValue(text, conversion, stars, starCount, va_arg(args, uintmax_t)); break;
          case ESize::kSize: produced = putValue(text, conversion, stars, starCount, va_arg(args, size_t)); break;
          case ESize::kPtrDiff:
            produced = putValue(text, conversion, stars, starCount, va_arg(args, std::make_unsigned_t<ptrdiff_t>));
            break;
          default: produced = putValue(text, conversion, stars, starCount, va_arg(args, unsigned int)); break;
        }
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (sizeLetters == ESize::kLongDouble) {
          produced = putValue(text, conversion, stars, starCount, va_arg(args, long double));
        } else {
          produced = putValue(text, conversion, stars, starCount, va_arg(args, double));
        }
        break;
      case 'c':
        if (sizeLetters == ESize::kLong) {
          produced = putValue(text, conversion, stars, starCount, va_arg(args, wint_t));
        } else {
          produced = putValue(text, conversion, stars, starCount, va_arg(args, int));
        }
        break;
      case 's':
        if (sizeLetters == ESize::kLong) {
          produced = putValue(text, conversion, stars, starCount, va_arg(args, const wchar_t*));
        } else {
          const char* value = va_arg(args, const char*);
          char cut[kMessageNameLongest + 1];
          // strnlen looks no further than one character past the bound, enough to tell that a name
          // is too long. A null pointer goes to the library unchanged.
          if (value != nullptr && strnlen(value, static_cast<size_t>(bound) + 1) > static_cast<size_t>(bound)) {
            // With a bound of 16, 13 characters and the three dots make 16; the NUL fits because
            // cut has one byte more than the largest bound.
            const size_t kept = static_cast<size_t>(bound) - strlen(kMessageCutMark);
            memcpy(cut, value, kept);
            memcpy(cut + kept, kMessageCutMark, strlen(kMessageCutMark) + 1);
            value = cut;
          }
          produced = putValue(text, conversion, stars, starCount, value);
        }
        break;
      case 'p':
        produced = putValue(text, conversion, stars, starCount, va_arg(args, void*));
        break;
      case 'n':
        // A count of characters written is no part of a message.
        (void)va_arg(args, void*);
        break;
      default:
        // An unknown letter takes no argument the walk could name.
        text.put(conversion, strlen(conversion));
        break;
    }
    if (produced < 0) return -1;
    text.advance(produced);
  }
  return text.total();
}

// Overwrites the last three characters before the NUL: with size 8 the mark starts at offset 4 and
// the NUL lands at 7. Expects a full buffer of at least 4 bytes.
void cutEnd(char* out, int32_t size) {
  const size_t mark = strlen(kMessageCutMark);
  memcpy(out + size - 1 - mark, kMessageCutMark, mark + 1);
}

}  // namespace

int32_t formatMessageText(char* out, int32_t size, const char* format, va_list args) {
  if (format == nullptr) format = "";
  va_list copy;
  va_copy(copy, args);
  // vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for the passes
  // below.
  int64_t length = vsnprintf(out, static_cast<size_t>(size), format, copy);
  va_end(copy);
  // length leaves out the NUL, so a length equal to size already overruns. The bounds run 1024,
  // 512, 256 and on down to 16, at most seven passes; a -1 from either formatter ends the loop at
  // once.
  for (int32_t bound = kMessageNameLongest; length >= size && bound >= kMessageNameShortest; bound /= 2) {
    va_copy(copy, args);
    length = formatCutting(out, size, format, copy, bound);
    va_end(copy);
  }
  // A failed pass may have left part of a text behind, so out is emptied.
  if (length < 0) {
    out[0] = 0;
    return -1;
  }
  if (length >= size) {
    cutEnd(out, size);
    return size - 1;
  }
  return static_cast<int32_t>(length);
}

int32_t formatMessageTextf(char* out, int32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t length = formatMessageText(out, size, format, args);
  va_end(args);
  return length;
}
