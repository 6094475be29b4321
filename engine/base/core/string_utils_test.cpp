/*
 * Checks the string helpers against tables of inputs with fixed expected results, from the byte
 * classification tables up to bounded formatting. Helpers that edit text in place are given a
 * local char array, because a string literal must not be written to. The parsing tests start from
 * a sentinel value and the bounded formatting tests from a fill byte, so a write that should not
 * happen becomes visible. The fatal overflow of formatInto ends the process and is therefore run
 * in a child. The tests share no state and can run in any order.
 */
#include "base/core/string_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The expected mask is rebuilt from plain ASCII ranges, so it does not depend on the locale.
// Classes overlap: 'A' is upper, letter and hex digit at once, and a tab is both whitespace and
// control.
TEST(StringUtilsTables, ClassesOfEveryByte) {
  for (int c = 0; c < 256; ++c) {
    uint8_t expected = 0;
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ')
      expected |= kCharWhitespace;
    if (c >= 'A' && c <= 'Z') expected |= kCharUpper | kCharLetter;
    if (c >= 'a' && c <= 'z') expected |= kCharLower | kCharLetter;
    if (c >= '0' && c <= '9') expected |= kCharDigit | kCharHexDigit;
    // strchr also finds the terminating zero of its string, so without the c != 0 test byte 0
    // would count as a hex digit, and as punctuation on the next line.
    if (strchr("ABCDEFabcdef", c) && c != 0) expected |= kCharHexDigit;
    if (strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) && c != 0) expected |= kCharPunct;
    if (c < 0x20 || c == 0x7F) expected |= kCharControl;
    EXPECT_EQ(g_charClass[c], expected) << "byte " << c;
  }
}

// Bytes from 0x80 up must map to themselves in both tables. 'A' (65) folds to 97, while '[' (91),
// just after 'Z', stays 91.
TEST(StringUtilsTables, FoldAndUpperTouchOnlyAsciiLetters) {
  for (int c = 0; c < 256; ++c) {
    const int folded = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(g_foldTable[c], folded) << "byte " << c;
    EXPECT_EQ(g_upperTable[c], upper) << "byte " << c;
  }
}

TEST(StringUtilsTrim, TrimWhitespace) {
  // The \xA0 literals are split in two because a hex escape takes in as many hex digits as follow,
  // and 'a' is one.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  hello world \t\r\n", "hello world"},
      {" \t \t", ""},
      {"", ""},
      {"x", "x"},
      {"\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0"},  // bytes above 0x7F are never whitespace
      {"\v\fa b\v", "a b"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    strcpy(buffer, c.in);
    // The returned pointer is the buffer itself, even when leading blanks were cut, so the
    // remaining text has to be moved to the front.
    EXPECT_EQ(trimWhitespace(buffer), buffer);
    EXPECT_STREQ(buffer, c.out) << "input '" << c.in << "'";
  }
  EXPECT_EQ(trimWhitespace(nullptr), nullptr);
}

// Unlike trimming, this also takes out blanks between words, which turns "numdefs = 3" into
// "numdefs=3".
TEST(StringUtilsTrim, RemoveWhitespace) {
  char buffer[] = " numdefs = 3\t\r\n";
  removeWhitespace(buffer);
  EXPECT_STREQ(buffer, "numdefs=3");
  char blanks[] = " \t ";
  removeWhitespace(blanks);
  EXPECT_STREQ(blanks, "");
  removeWhitespace(nullptr);
}

TEST(StringUtilsTrim, SkipWhitespaceAndStripComment) {
  const char* text = " \t\nkey";
  EXPECT_EQ(skipWhitespace(text), text + 3);
  // With nothing but blanks the result points at the terminator, not null, so a caller can read it
  // as an empty string.
  const char* blank = "   ";
  EXPECT_EQ(skipWhitespace(blank), blank + 3);

  // "value = 3 " is 10 characters, so the first "//" starts at offset 10. The text is cut there,
  // the blank before it stays, and the later "//" goes with the rest.
  char line[] = "value = 3 // the count // more";
  char* cut = stripComment(line);
  EXPECT_EQ(cut, line + 10);
  EXPECT_STREQ(line, "value = 3 ");
  // A single slash starts no comment: the answer is null and the text is left as it was.
  char plain[] = "a / b";
  EXPECT_EQ(stripComment(plain), nullptr);
  EXPECT_STREQ(plain, "a / b");
}

TEST(StringUtilsPattern, Matches) {
  // A pattern has to cover the whole text, '*' stands for any run including an empty one, and '?'
  // needs exactly one character. So "a*?" matches "ab" with an empty star, but not "a", where
  // nothing is left for the '?'.
  struct Case {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool match;
  } cases[] = {
      {"*.pod", "MAIN.POD", false, true},
      {"*.pod", "MAIN.POD", true, false},
      {"a?c", "ac", false, false},
      {"a?c", "abc", false, true},
      {"*", "", false, true},
      {"", "", false, true},
      {"", "a", false, false},
      {"a", "", false, false},
      {"abc", "abcd", false, false},
      {"abc*", "abc", false, true},
      {"Alligator*", "alligator_03", false, true},
      {"*lake*", "TOURNAMENT_lake_2", false, true},
      {"*a*b*c", "xxaxxbxxbxc", false, true},
      {"*a*b*c", "xxaxxbxxbx", false, false},
      {"?", "", false, false},
      {"**", "x", false, true},
      {"a*?", "a", false, false},
      {"a*?", "ab", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simplePatternMatch(c.pattern, c.text, c.caseSensitive), c.match)
        << "pattern '" << c.pattern << "' text '" << c.text << "' caseSensitive "
        << c.caseSensitive;
  }
}

TEST(StringUtilsPattern, ManyStarsStayFast) {
  // A backtracking matcher that retries every star would need about 40^8
  // steps here.
  const std::string text(40, 'a');
  // No time is measured here: the text has no 'b', so the match must fail, and a matcher that
  // retries every star would simply not finish.
  EXPECT_FALSE(simplePatternMatch("*a*a*a*a*a*a*a*a*b", text.c_str(), false));
}

// Results are exactly -1, 0 or 1. Null sorts before any string, and two nulls give -1 rather than
// 0. High bytes compare as signed values: 0xE9 is -23 and 0xC9 is -55, so 0xE9 is the greater of
// the two and both lie below 'a'.
TEST(StringUtilsCompare, StrcmpNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int32_t result;
  } cases[] = {
      {nullptr, nullptr, -1}, {nullptr, "a", -1},  {"a", nullptr, 1},
      {"Lake", "lake", 0},    {"", "", 0},         {"a", "b", -1},
      {"B", "a", 1},          {"abc", "ab", 1},    {"ab", "abc", -1},
      {"\xE9", "a", -1},                            // bytes above 0x7F sort before ASCII
      {"a", "\xE9", 1},       {"\xE9", "\xC9", 1},  // and are not folded
      {"[", "a", -1},                               // '[' is 0x5B, 'A' folds to 0x61
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strcmpNoCase(c.a, c.b), c.result)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

TEST(StringUtilsCompare, StrncmpNoCase) {
  EXPECT_EQ(strncmpNoCase(nullptr, nullptr, 3), -1);
  EXPECT_EQ(strncmpNoCase("a", nullptr, 3), 1);
  // A zero or negative count compares nothing and answers equal.
  EXPECT_EQ(strncmpNoCase("abc", "xyz", 0), 0);
  EXPECT_EQ(strncmpNoCase("abc", "xyz", -4), 0);
  EXPECT_EQ(strncmpNoCase("ABCdef", "abcXYZ", 3), 0);
  // The fourth character decides: 'd' is below 'x'. With a count of 3 the same texts are equal.
  EXPECT_EQ(strncmpNoCase("ABCdef", "abcXYZ", 4), -1);
  EXPECT_EQ(strncmpNoCase("ab", "AB", 10), 0);
  EXPECT_EQ(strncmpNoCase("ab", "abc", 10), -1);
}

TEST(StringUtilsCompare, StrstrNoCase) {
  const char* text = "TOURNAMENT_lake_2";
  // "TOURNAMENT_" is 11 characters long, hence the offset.
  EXPECT_EQ(strstrNoCase(text, "lake"), text + 11);
  EXPECT_EQ(strstrNoCase(text, "LAKE_2"), text + 11);
  EXPECT_EQ(strstrNoCase(text, "tourn"), text);
  EXPECT_EQ(strstrNoCase(text, ""), text);
  EXPECT_EQ(strstrNoCase(text, "lake_22"), nullptr);
  EXPECT_EQ(strstrNoCase("ab", "abc"), nullptr);
  EXPECT_EQ(strstrNoCase(static_cast<const char*>(nullptr), "a"), nullptr);
  EXPECT_EQ(strstrNoCase(text, nullptr), nullptr);
  // The try at offset 0 matches "aa" and then fails on the third 'a'. The search must go on from
  // offset 1, since skipping the characters already matched would miss the hit.
  const char* repeat = "aaab";
  EXPECT_EQ(strstrNoCase(repeat, "AAB"), repeat + 1);
}

TEST(StringUtilsCase, UpperAndLower) {
  char text[] = "Mixed Case 123 \xE9z";
  strToUpper(text);
  EXPECT_STREQ(text, "MIXED CASE 123 \xE9Z");
  // Works on the upper-cased result, so the capitals of the first text do not come back. Byte 0xE9
  // passes through both calls unchanged.
  strToLower(text);
  EXPECT_STREQ(text, "mixed case 123 \xE9z");
  strToUpper(nullptr);
  strToLower(nullptr);
}

TEST(StringUtilsHash, KnownValues) {
  // Worked out by hand from the definition: signed 64-bit state, each
  // upper-cased byte added as a signed 8-bit value, times 314159821, then the
  // truncating remainder by 4294967291.
  struct Case {
    const char* text;
    uint32_t seed;
    uint32_t hash;
  } cases[] = {
      {"abc", 0, 2670266166u},
      {"ABC", 0, 2670266166u},
      {"", 0, 0u},
      {"CActor", 0, 2112598265u},
      {"CPacket_CEntityProperty", 0, 2632529805u},
      {"\xE9t\xE9", 0, 536555135u},  // negative byte values
      {"abc", 12345, 3364520374u},
      {"abc", 0xFFFFFFFFu, 147155834u},  // seed sign-extended
      {"", 77, 77u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hashString(c.text, c.seed), c.hash) << c.text << " seed " << c.seed;
  EXPECT_EQ(hashString(nullptr, 1234), 1234u);
  // The same value as 2670266166 above, which fixes the default seed at 0.
  EXPECT_EQ(hashString("abc"), 0x9F290736u);
}

// The remainder is taken after each byte, which keeps the state below 4294967291 and the next
// product within 64 bits however long the text is.
TEST(StringUtilsHash, LongTextWrapsLikeReference) {
  const std::string text(100, 'a');
  EXPECT_EQ(hashString(text.c_str()), 96086764u);
}

TEST(StringUtilsUnescape, Escapes) {
  // Raw literals show the backslashes as the function receives them. An unknown escape such as \x
  // keeps its backslash, and so does one at the very end. Pairs are consumed from the left: a
  // doubled backslash followed by n gives a backslash and the letter n, not a line break.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(say \"hi\")", "say \"hi\""},
      {R"(it\'s)", "it's"},
      {R"(a\\b)", "a\\b"},
      {R"(line\nnext\tcol)", "line\nnext\tcol"},
      {R"(\x)", "\\x"},
      {R"(end\)", "end\\"},
      {R"(\\n)", "\\n"},
      {R"(\\\n)", "\\\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    strcpy(buffer, c.in);
    unescapeString(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  unescapeString(nullptr);
}

TEST(StringUtilsParse, ParseInt) {
  // Leading blanks are accepted and trailing ones are not. A lone sign or an empty text counts as
  // a valid 0. 4294967297 is 2^32 + 1 and so wraps to 1.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {" -42", true, -42},
      {"42 ", false, 0},
      {"4x", false, 0},
      {"+", true, 0},
      {"-", true, 0},
      {"", true, 0},
      {"\t+17", true, 17},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", true, INT32_MIN},  // wraps modulo 2^32, no overflow check
      {"4294967297", true, 1},
      {"- 1", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a refused text leaves the output untouched.
    int32_t value = 12345;
    EXPECT_EQ(parseInt(c.text, &value), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : 12345) << "'" << c.text << "'";
  }
  int32_t value = 0;
  EXPECT_FALSE(parseInt(nullptr, &value));
}

TEST(StringUtilsParse, ParseFloat) {
  // One trailing f or F is allowed, a second one is not.
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"1.5f", true, 1.5f},    {"1.5ff", false, 0.0f}, {"1.5F", true, 1.5f},
      {"-2.25", true, -2.25f}, {" 3", true, 3.0f},     {"3 ", false, 0.0f},
      {"1e3", true, 1000.0f},  {"abc", false, 0.0f},   {"0.1", true, 0.1f},
  };
  for (const Case& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(parseFloat(c.text, &value), c.ok) << "'" << c.text << "'";
    // The comparison is exact, so "0.1" has to give the same float as the literal 0.1f.
    EXPECT_EQ(value, c.ok ? c.value : -99.0f) << "'" << c.text << "'";
  }
}

TEST(StringUtilsFormat, FormatIntoStoresWholeTexts) {
  char buffer[16];
  memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(formatInto(buffer, 8, "%d-%s", 12345, "a"), 7);  // 7 characters and the NUL: exactly full
  EXPECT_STREQ(buffer, "12345-a");
  EXPECT_EQ(buffer[8], 'Z');
  EXPECT_EQ(formatInto(buffer, sizeof buffer, "%s %d", "x", 7), 3);
  EXPECT_STREQ(buffer, "x 7");
}

// The longest value, -2147483648, takes 11 characters and a terminator. INT32_MIN has no positive
// counterpart in 32 bits, while INT32_MIN + 1 is the lowest value that can be negated.
TEST(StringUtilsFormat, FormatDecimalMatchesTheCLibrary) {
  for (const int32_t value : {0, 7, -7, 10, -10, 99, 123456789, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    char expected[kDecimalTextSize];
    snprintf(expected, sizeof expected, "%d", value);
    char text[kDecimalTextSize];
    EXPECT_EQ(formatDecimal(value, text), static_cast<int32_t>(strlen(expected))) << value;
    EXPECT_STREQ(text, expected);
  }
}

TEST(StringUtilsFormatDeathTest, FormatIntoOverflowIsFatal) {
  struct Case {
    size_t size;
    const char* message;
  };
  // "12345-ab" is 8 characters: it needs 9 bytes.
  const Case cases[] = {{8, "formatInto - 8 characters do not fit in 8 bytes"},
                        {1, "formatInto - 8 characters do not fit in 1 bytes"},
                        {0, "formatInto - 8 characters do not fit in 0 bytes"}};
  for (const Case& c : cases) {
    // Larger than any size passed in, so the size argument alone decides whether the text fits.
    char buffer[16];
    EXPECT_EXIT(formatInto(buffer, c.size, "%d-%s", 12345, "ab"), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(StringUtilsFormat, TruncatedFormIsBounded) {
  char buffer[16];
  memset(buffer, 'Z', sizeof buffer);
  // The full text has 12 characters. The result is the 7 that were stored, where snprintf would
  // report 12.
  EXPECT_EQ(formatIntoTruncated(buffer, 8, "%d-%s", 12345, "abcdef"), 7);
  EXPECT_STREQ(buffer, "12345-a");
  EXPECT_EQ(buffer[8], 'Z');  // nothing past the given size

  EXPECT_EQ(formatIntoTruncated(buffer, sizeof buffer, "%s %d", "x", 7), 3);
  EXPECT_STREQ(buffer, "x 7");

  buffer[0] = 'Q';
  // With size 0 not even a terminator is written, and with size 1 the terminator is all there is
  // room for.
  EXPECT_EQ(formatIntoTruncated(buffer, 0, "%d", 5), 0);
  EXPECT_EQ(buffer[0], 'Q');
  EXPECT_EQ(formatIntoTruncated(buffer, 1, "%d", 5), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(StringUtilsFormat, AppendingStaysInside) {
  char buffer[10];
  char* p = buffer;
  char* const end = buffer + sizeof buffer;
  // Two whole items fill 8 bytes, the third is cut to "1", and the last two find room for the
  // terminator alone and add 0. Because the result counts stored characters, p cannot pass end and
  // the size computed from it cannot wrap round.
  for (int i = 0; i < 5; ++i) p += formatIntoTruncated(p, static_cast<size_t>(end - p), "%d,", 100 + i);
  EXPECT_STREQ(buffer, "100,101,1");
  EXPECT_EQ(p, end - 1);
}

}  // namespace
