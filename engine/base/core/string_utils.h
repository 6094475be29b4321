#pragma once

// The engine's own functions on NUL-terminated 8-bit text.
//
// Letters, case and whitespace are ASCII only and never depend on a locale:
// everything goes through the three 256-entry tables below, indexed by the
// unsigned byte value. Bytes 0x80-0xFF have no class, fold to themselves and
// have no upper case. None of the functions allocates; those that change text
// do it in place. All are safe to call from any thread (the tables are
// constant).

#include <cstdarg>
#include <cstddef>
#include <cstdint>

/// Bits of the character class table.
constexpr uint8_t kCharWhitespace = 0x01;  ///< tab, line feed, vertical tab, form feed, CR, blank
constexpr uint8_t kCharUpper = 0x02;       ///< 'A'-'Z'
constexpr uint8_t kCharLower = 0x04;       ///< 'a'-'z'
constexpr uint8_t kCharLetter = 0x08;      ///< 'A'-'Z' and 'a'-'z'
constexpr uint8_t kCharDigit = 0x10;       ///< '0'-'9'
constexpr uint8_t kCharHexDigit = 0x20;    ///< '0'-'9', 'A'-'F', 'a'-'f'
constexpr uint8_t kCharPunct = 0x40;       ///< printable, neither letter, digit nor blank
constexpr uint8_t kCharControl = 0x80;     ///< 0x00-0x1F and 0x7F

struct SCharTables {
  uint8_t charClass[256];  ///< kChar* bits per byte value
  uint8_t fold[256];       ///< 'A'-'Z' to 'a'-'z', every other byte to itself
  uint8_t upper[256];      ///< 'a'-'z' to 'A'-'Z', every other byte to itself
};

constexpr SCharTables buildCharTables() {
  SCharTables t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t cls = 0;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if ((c >= 0x09 && c <= 0x0D) || c == ' ') cls |= kCharWhitespace;
    if (upper) cls |= kCharUpper | kCharLetter;
    if (lower) cls |= kCharLower | kCharLetter;
    if (digit) cls |= kCharDigit | kCharHexDigit;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) cls |= kCharHexDigit;
    if (c > 0x20 && c < 0x7F && !upper && !lower && !digit) cls |= kCharPunct;
    if (c < 0x20 || c == 0x7F) cls |= kCharControl;
    t.charClass[c] = cls;
    t.fold[c] = static_cast<uint8_t>(upper ? c - 'A' + 'a' : c);
    t.upper[c] = static_cast<uint8_t>(lower ? c - 'a' + 'A' : c);
  }
  return t;
}

inline constexpr SCharTables g_charTables = buildCharTables();

/// The three tables as plain arrays, indexed by the unsigned byte value.
inline constexpr const uint8_t (&g_charClass)[256] = g_charTables.charClass;
inline constexpr const uint8_t (&g_foldTable)[256] = g_charTables.fold;
inline constexpr const uint8_t (&g_upperTable)[256] = g_charTables.upper;

inline bool isWhitespaceChar(char c) { return (g_charClass[static_cast<uint8_t>(c)] & kCharWhitespace) != 0; }
inline char foldChar(char c) { return static_cast<char>(g_foldTable[static_cast<uint8_t>(c)]); }
inline char upperChar(char c) { return static_cast<char>(g_upperTable[static_cast<uint8_t>(c)]); }

/// Removes trailing, then leading whitespace in place; returns text. Null is ignored.
char* trimWhitespace(char* text);

/// Removes every whitespace character in place ("a b\t c " becomes "abc"). Null is ignored.
void removeWhitespace(char* text);

/// The address of the first non-whitespace character (the terminating NUL when
/// there is none). Null gives null.
const char* skipWhitespace(const char* text);
char* skipWhitespace(char* text);

/// Cuts the text at the first "//" by writing a NUL there; returns where it
/// cut, or null when there is no "//" (or text is null).
char* stripComment(char* text);

/// Wildcard match: '*' matches any run of characters (also none), '?' any one
/// character. Without caseSensitive, characters compare through the fold
/// table. An empty pattern matches only an empty text; a null pattern or text
/// counts as empty.
bool simplePatternMatch(const char* pattern, const char* text, bool caseSensitive);

/// Three-way compare (-1, 0, 1) through the fold table, folded bytes taken as
/// signed 8-bit values, so bytes 0x80-0xFF sort before ASCII. A null a gives
/// -1 (also when b is null); otherwise a null b gives 1.
int32_t strcmpNoCase(const char* a, const char* b);

/// As strcmpNoCase for at most n characters; null a -1, null b 1, n < 1 gives 0.
int32_t strncmpNoCase(const char* a, const char* b, int32_t n);

/// First occurrence of part in text without regard to case; null when absent
/// or when either is null; an empty part gives text itself.
const char* strstrNoCase(const char* text, const char* part);
char* strstrNoCase(char* text, const char* part);

/// Case conversion in place through the upper-case and fold tables. Null is ignored.
void strToUpper(char* text);
void strToLower(char* text);

/// The engine's 32-bit string hash, blind to the case of ASCII letters: packet
/// ids, property keys, script declarations, archive entry names, animation and
/// user-data names. Null text returns the seed. hashString("abc") ==
/// hashString("ABC") == 2670266166.
uint32_t hashString(const char* text, uint32_t seed = 0);

/// Resolves \" \' \\ \n and \t in place; a backslash before anything else
/// (or at the end) stays a backslash. Null is ignored.
void unescapeString(char* text);

/// Strict decimal parse: leading whitespace, an optional sign, then only
/// digits up to the end. Any other character returns false and leaves
/// *result alone. No digits at all stores 0 and returns true. Values beyond
/// 32 bits wrap modulo 2^32 (no overflow check).
bool parseInt(const char* text, int32_t* result);

/// Writes value in decimal, as printf's "%d" would, with its NUL into out
/// (at least kDecimalTextSize bytes); returns the number of characters.
constexpr int32_t kDecimalTextSize = 12;
int32_t formatDecimal(int32_t value, char* out);

/// The decimal digits of value, the last first, into digits (room for
/// kDecimalDigitsMost); returns their number, at least one.
constexpr int32_t kDecimalDigitsMost = 20;
int32_t decimalDigitsLastFirst(uint64_t value, char* digits);

/// strtod to float; what follows the number must be nothing or exactly one
/// 'f' or 'F', else false with *result untouched.
bool parseFloat(const char* text, float* result);

/// Standard printf-style formatting into buffer (bufferSize bytes, the NUL
/// included). A text that does not fit whole is a broken invariant: the fatal
/// error "formatInto - %d characters do not fit in %d bytes". Returns the
/// number of characters stored, not counting the NUL.
int32_t formatInto(char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t formatIntoV(char* buffer, size_t bufferSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

/// The same formatting for texts whose cut is intended (names kept in fixed
/// fields, messages into a caller's buffer): never writes more than
/// bufferSize bytes, always NUL-terminated when bufferSize > 0, and cut short
/// when the text does not fit. Returns the number of characters stored, not
/// counting the NUL, so `p += formatIntoTruncated(p, end - p, ...)` stays
/// inside the buffer; a result of bufferSize - 1 means the text may be cut.
int32_t formatIntoTruncated(char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t formatIntoTruncatedV(char* buffer, size_t bufferSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
