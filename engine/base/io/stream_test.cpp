/*
 * Checks the line helpers, printf and scanf of the stream base classes against small in-memory
 * streams. Input tests hand a text to CTestInStream, call a helper or a scan, then look at the
 * result code, the stored values and the text still unread, so wrong consumption shows up as well
 * as wrong values. Output tests print into a COutStreamMemory or a failing stream and compare text
 * and count with literals or with snprintf of the C library. Each test builds its own streams, so
 * no state passes from one test to another.
 */
#include "base/io/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"

namespace {

// An input stream over a text that fails with -2 once errorAt bytes have
// been read (never when errorAt is negative), and that can refuse ungetChar.
class CTestInStream : public CInStream {
 public:
  explicit CTestInStream(std::string text, int32_t errorAt = -1, bool canUnget = true)
      : m_text(std::move(text)), m_errorAt(errorAt), m_canUnget(canUnget) {}

  bool close() override { return true; }
  // Moves on only after a real character, so the end (-1) and the error (-2) come back again on
  // each further call.
  int32_t getChar() override {
    const int32_t c = peekChar();
    if (c >= 0) ++m_position;
    return c;
  }
  // The cast through uint8_t keeps bytes from 0x80 up positive: 0xE9 is returned as 233, not as a
  // negative number that would look like a failure. The simulated error does not apply here, only
  // in peekChar.
  int32_t getCharAt(int32_t position) override {
    return position >= 0 && position < static_cast<int32_t>(m_text.size())
               ? static_cast<uint8_t>(m_text[position])
               : -1;
  }
  // Only steps the position back and ignores the byte passed in, so the next read gives the
  // original character of the text again.
  bool ungetChar(int32_t byte) override {
    if (!m_canUnget || m_position == 0) return false;
    --m_position;
    return true;
  }
  // The error is tested before the end, so an errorAt equal to the text length gives -2 where a
  // plain end would give -1.
  int32_t peekChar() override {
    if (m_errorAt >= 0 && m_position >= m_errorAt) return -2;
    return getCharAt(m_position);
  }
  int32_t read(void* buffer, int32_t count) override { return -2; }
  bool isOpen() override { return true; }
  int32_t eof() override { return m_position >= static_cast<int32_t>(m_text.size()) ? 1 : 0; }

  // The unread text, including characters that were pushed back. The position never passes the
  // end, because getChar stops advancing there, so substr stays in range.
  std::string rest() const { return m_text.substr(static_cast<size_t>(m_position)); }

 private:
  std::string m_text;
  int32_t m_position = 0;
  int32_t m_errorAt;
  bool m_canUnget;
};

// An output stream whose putChar and write fail with a fixed code.
class CFailingOutStream : public COutStream {
 public:
  explicit CFailingOutStream(int32_t code) : m_code(code) {}
  int32_t putChar(int32_t byte) override { return m_code; }
  int32_t write(const void* buffer, int32_t count) override { return m_code; }

 private:
  int32_t m_code;
};

// Calls the engine printf without the compiler's format check, so that the
// tests can hand it the malformed formats it must survive.
int32_t enginePrintf(COutStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = stream->vprintf(format, args);
  va_end(args);
  return result;
}

// Forwards to vscanf and returns its result unchanged. Callers must match each pointer to its
// conversion by hand: "%hd" needs an int16_t, "%lf" a double.
int32_t engineScanf(CInStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = stream->vscanf(format, args);
  va_end(args);
  return result;
}

// Builds the string from the length, so the stream data needs no terminator and zero bytes would
// be kept.
std::string written(const COutStreamMemory& out) {
  return std::string(reinterpret_cast<const char*>(out.getData()),
                     static_cast<size_t>(out.getLength()));
}

// ---------------------------------------------------------------- line helpers

TEST(StreamLines, ReadLineDropsCarriageReturnAndEndsWithoutLineFeed) {
  // The result is the length without "\r\n", so "a\r\n" gives 1. The last line has no line feed
  // but still counts as a line; only the call after it reports the end, and that call also empties
  // the buffer.
  CTestInStream in("a\r\nb");
  char line[16];
  EXPECT_EQ(in.readLine(line, sizeof line), 1);
  EXPECT_STREQ(line, "a");
  EXPECT_EQ(in.readLine(line, sizeof line), 1);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(in.readLine(line, sizeof line), -1);
  EXPECT_STREQ(line, "");
}

TEST(StreamLines, ReadLineCutsLongLineButConsumesIt) {
  // Four bytes hold three characters and the terminator. The unread "3456789\n" is dropped with
  // the first call, otherwise the second would return "345" instead of "nex".
  CTestInStream in("0123456789\nnext\n");
  char line[4];
  EXPECT_EQ(in.readLine(line, sizeof line), 3);
  EXPECT_STREQ(line, "012");
  EXPECT_EQ(in.readLine(line, sizeof line), 3);
  EXPECT_STREQ(line, "nex");
}

TEST(StreamLines, ReadLineEmptyLineAndError) {
  // The two empty lines take positions 0 to 2 and 'a' is position 3, so the error strikes at 'b'.
  // The third call returns -2 but still leaves the terminated "a" in the buffer.
  CTestInStream in("\n\r\nab", 4);
  char line[8];
  EXPECT_EQ(in.readLine(line, sizeof line), 0);
  EXPECT_EQ(in.readLine(line, sizeof line), 0);
  EXPECT_EQ(in.readLine(line, sizeof line), -2);
  EXPECT_STREQ(line, "a");
}

TEST(StreamLines, ReadLineWithoutRoomStillConsumesTheLine) {
  CTestInStream in("abc\nd\n");
  // Size 0 must not write even a terminator, which the untouched 'x' proves; size 1 has room for
  // the terminator alone. Both calls still consume their whole line.
  char guard[2] = {'x', 'y'};
  EXPECT_EQ(in.readLine(guard, 0), 0);
  EXPECT_EQ(guard[0], 'x');
  EXPECT_EQ(in.readLine(guard, 1), 0);
  EXPECT_EQ(guard[0], '\0');
  EXPECT_EQ(in.rest(), "");
}

TEST(StreamLines, SkipLines) {
  CTestInStream in("1\n2\n3\n4");
  EXPECT_EQ(in.skipLines(0), 0);
  EXPECT_EQ(in.skipLines(-3), 0);
  EXPECT_EQ(in.skipLines(2), 2);
  EXPECT_EQ(in.rest(), "3\n4");
  // Only one line feed is left in "3\n4", so the second line runs into the end and the result is
  // -1 rather than a partial count.
  EXPECT_EQ(in.skipLines(2), -1);
  CTestInStream failing("1\n2\n", 2);
  EXPECT_EQ(failing.skipLines(2), -2);
}

TEST(StreamLines, SkipWhitespace) {
  CTestInStream in(" \t\r\n\v\fx");
  EXPECT_EQ(in.skipWhitespace(), 0);
  EXPECT_EQ(in.rest(), "x");
  EXPECT_EQ(in.skipWhitespace(), 0);
  EXPECT_EQ(in.rest(), "x");

  // An end met at once is -1, while an end met after at least one blank is a success with 0.
  CTestInStream empty("");
  EXPECT_EQ(empty.skipWhitespace(), -1);
  CTestInStream blanks("   ");
  EXPECT_EQ(blanks.skipWhitespace(), 0);
  CTestInStream failing("x", 0);
  EXPECT_EQ(failing.skipWhitespace(), -2);
  // The blanks are passed by reading, so the 'x' has to be pushed back; a stream that refuses this
  // turns the skip into an error.
  CTestInStream noUnget("  x", -1, false);
  EXPECT_EQ(noUnget.skipWhitespace(), -2);
}

// ---------------------------------------------------------------- printf

TEST(StreamPrintf, ConversionsMatchTheCLibrary) {
  struct SCase {
    const char* format;
    int value;
  };
  const SCase ints[] = {{"[%d]", -42}, {"[%5d]", 42},    {"[%-5d]", 42}, {"[%05d]", -42},
                        {"[%+d]", 7},  {"[%x]", 0xBEEF}, {"[%#X]", 255}, {"[%o]", 8},
                        {"[%u]", -1},  {"[%c]", 'Q'},    {"[%.3d]", 5},  {"[% d]", 3}};
  for (const SCase& c : ints) {
    COutStreamMemory out;
    char expected[64];
    // The C library supplies both the text and the count, so a right text with a wrong return
    // value fails too.
    const int n = snprintf(expected, sizeof expected, c.format, c.value);
    EXPECT_EQ(enginePrintf(&out, c.format, c.value), n) << c.format;
    EXPECT_EQ(written(out), expected) << c.format;
  }
  const char* floats[] = {"%f", "%8.3f", "%-10.2e|", "%g", "%G", "%E", "%+.0f"};
  for (const char* format : floats) {
    COutStreamMemory out;
    char expected[64];
    const int n = snprintf(expected, sizeof expected, format, 1234.5678);
    EXPECT_EQ(enginePrintf(&out, format, 1234.5678), n) << format;
    EXPECT_EQ(written(out), expected) << format;
  }
  COutStreamMemory out;
  int local = 0;
  char expected[64];
  // The form of "%p" depends on the platform, so the expected text is made from the same pointer
  // instead of being written out here.
  snprintf(expected, sizeof expected, "<%s|%-6s|%.2s|%p>", "bass", "pike", "walleye",
           static_cast<void*>(&local));
  enginePrintf(&out, "<%s|%-6s|%.2s|%p>", "bass", "pike", "walleye", static_cast<void*>(&local));
  EXPECT_EQ(written(out), expected);
}

TEST(StreamPrintf, CountConversionStoresCharactersWrittenSoFar) {
  // Two characters for "x=", eight for the padded number, one space and four for "lake" make 15 at
  // the "%n"; the '!' brings the total to 16. The "%n" itself writes nothing.
  COutStreamMemory out;
  int32_t before = -1;
  const int32_t total = COutStream::printf(&out, "x=%8.3f %s%n!", 3.14159, "lake", &before);
  EXPECT_EQ(written(out), "x=   3.142 lake!");
  EXPECT_EQ(before, 15);
  EXPECT_EQ(total, 16);
}

TEST(StreamPrintf, FailingPutCharEndsAtTheFirstOrdinaryCharacter) {
  // The code of the failing stream comes back unchanged from literal text and from a conversion.
  // An empty format writes nothing, so it never meets the failure and returns 0.
  CFailingOutStream out(-2);
  EXPECT_EQ(COutStream::printf(&out, "abc"), -2);
  EXPECT_EQ(COutStream::printf(&out, "%d", 5), -2);
  EXPECT_EQ(enginePrintf(&out, ""), 0);
}

TEST(StreamPrintf, FullFixedTargetReturnsMinusOne) {
  char buffer[6];
  COutStreamMemory out(buffer, sizeof buffer);
  EXPECT_EQ(COutStream::printf(&out, "%s", "abcdefgh"), 6);  // the write takes what fits
  COutStreamMemory again(buffer, sizeof buffer);
  // Four literal characters leave two bytes, so only "xy" of the string fits and the count is 6. A
  // conversion cut short is no error; the ordinary 'q' that finds no room at all is.
  EXPECT_EQ(COutStream::printf(&again, "abcd%s", "xyz"), 6);
  EXPECT_EQ(COutStream::printf(&again, "q"), -1);
}

TEST(StreamPrintf, PercentAndCharacterLetters) {
  COutStreamMemory out;
  // "%5%" gives a single '%', ignores the width and takes no argument, so 'Z' still goes to "%C".
  // The capitals D and O act like d and o: 12 stays "12" and 8 becomes octal "10".
  EXPECT_EQ(enginePrintf(&out, "100%% %5% %C%D%O", 'Z', 12, 8), 12);
  EXPECT_EQ(written(out), "100% % Z1210");
}

// The sizes do cut the value: 70000 with 'h' gives 70000 - 65536 = 4464, and 0x1FF with "hh" gives
// ff. The final 9 is printed correctly only if every conversion before it took exactly one
// argument.
TEST(StreamPrintf, SizeLettersNeverDesynchroniseTheArguments) {
  COutStreamMemory out;
  // Each integer letter takes one 32-bit argument, whatever its size letters.
  EXPECT_GT(enginePrintf(&out, "%ld|%lld|%lx|%I64d|%zu|%Lf|%lf|%hd|%hhx|%ls|%d", 1, 2, 0x1F, 3, 4,
                         2.5, 0.25, 70000, 0x1FF, "w", 9),
            0);
  // "%I64d" is not of the plain form: written literally, yet it takes the 3.
  EXPECT_EQ(written(out), "1|2|1f|%I64d|4|2.500000|0.250000|4464|ff|w|9");
}

TEST(StreamPrintf, MalformedConversionIsWrittenLiterallyAndTakesItsArgument) {
  COutStreamMemory star;
  // The '*' takes no width argument of its own. The whole "%*d" uses up the 5 once, which leaves
  // 42 for the next conversion.
  enginePrintf(&star, "%*d|%d", 5, 42);
  EXPECT_EQ(written(star), "%*d|42");

  // The 'o' ends the conversion as the octal letter, so "%i o" is written literally and takes the
  // 1; "k " is ordinary text and "%d" gets the 2.
  COutStreamMemory letterI;
  enginePrintf(&letterI, "%i ok %d", 1, 2);  // 'i' is no letter: the text runs to the 'o'
  EXPECT_EQ(written(letterI), "%i ok 2");

  COutStreamMemory cut;
  EXPECT_EQ(enginePrintf(&cut, "50%", 1), 3);
  EXPECT_EQ(written(cut), "50%");
}

TEST(StreamPrintf, ConversionTextLimitIs255Characters) {
  // "%", 253 zero flags and "d": 255 characters, still formatted.
  const std::string longest = "%" + std::string(253, '0') + "d";
  COutStreamMemory out;
  enginePrintf(&out, (longest + "|%d").c_str(), 7, 8);
  EXPECT_EQ(written(out), "7|8");

  // One zero more makes 256 characters: the text is written as it stands but still takes the 7, so
  // the "%d" after it prints 8.
  const std::string tooLong = "%" + std::string(254, '0') + "d";
  COutStreamMemory out2;
  enginePrintf(&out2, (tooLong + "|%d").c_str(), 7, 8);
  EXPECT_EQ(written(out2), tooLong + "|8");
}

TEST(StreamPrintf, ConversionOutputIsCutAt2047Characters) {
  COutStreamMemory out;
  EXPECT_EQ(enginePrintf(&out, "%3000d", 1), 2047);
  EXPECT_EQ(out.getLength(), 2047);
  const std::string text(5000, 'k');
  COutStreamMemory out2;
  // The cut applies to the one conversion, not to the whole call: the '.' after it is still
  // written, which makes 2047 + 1 = 2048.
  EXPECT_EQ(enginePrintf(&out2, "%s.", text.c_str()), 2048);
  EXPECT_EQ(written(out2), std::string(2047, 'k') + ".");
}

// ---------------------------------------------------------------- scanf

TEST(StreamScanf, FloatsSeparatedByCommaThenRestOfLine) {
  CTestInStream in("1.5, 2 trailing words\nnext\n");
  float a = 0, b = 0;
  // "%f" skips the blank before the 2 by itself. The '\n' in the format skips everything up to and
  // including the line feed, so " trailing words" is dropped.
  EXPECT_EQ(CInStream::scanf(&in, "%f,%f\n", &a, &b), 2);
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, 2.0f);
  EXPECT_EQ(in.rest(), "next\n");

  // A literal that does not match ends the scan and stays unread; the result is the number of
  // conversions made so far.
  CTestInStream semi("1.5;2\n");
  a = b = 0;
  EXPECT_EQ(CInStream::scanf(&semi, "%f,%f\n", &a, &b), 1);
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_EQ(semi.rest(), ";2\n");
}

TEST(StreamScanf, IntegerThatFindsNothing) {
  CTestInStream letters("abc");
  int32_t v = 77;
  // Text that does not fit gives 0 and leaves the variable alone, whereas an end before any
  // conversion gives -1.
  EXPECT_EQ(CInStream::scanf(&letters, "%d", &v), 0);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(letters.rest(), "abc");

  CTestInStream empty("");
  EXPECT_EQ(CInStream::scanf(&empty, "%d", &v), -1);
}

TEST(StreamScanf, IntegerBases) {
  struct SCase {
    const char* format;
    const char* input;
    int32_t value;
    int32_t result;
    const char* rest;
  };
  // The less obvious rows: "%x" takes a sign and a "0x" prefix, and "0xg" yields 0 with the prefix
  // consumed. "%p" knows no prefix and stops at the 'x', and "%u" refuses a sign. "778" in octal
  // is 7 * 8 + 7 = 63 and stops at the 8, while 4294967297 is 2^32 + 1 and wraps to 1.
  const SCase cases[] = {
      {"%x", "0x1F", 31, 1, ""},      {"%X", "-ff;", -255, 1, ";"},
      {"%i", "010", 8, 1, ""},        {"%i", "0x10", 16, 1, ""},
      {"%i", "-12", -12, 1, ""},      {"%o", "778", 63, 1, "8"},
      {"%d", "A", -1, 0, "A"},        {"%d", "0", 0, 1, ""},
      {"%x", "0xg", 0, 1, "g"},       {"%u", "-5", -1, 0, "-5"},
      {"%p", "0x10", 0, 1, "x10"},    {"%d", "+17 ", 17, 1, " "},
      {"%2d", "12345", 12, 1, "345"}, {"%d", "4294967297", 1, 1, ""},
      {"%d", "  \n -7x", -7, 1, "x"}, {"%D", "9", 9, 1, ""},
      {"%U", "9", 9, 1, ""},          {"%P", "aB", 0xAB, 1, ""},
  };
  for (const SCase& c : cases) {
    CTestInStream in(c.input);
    // Rows with result 0 expect -1 here, which proves that a failed conversion stores nothing.
    int32_t v = -1;
    EXPECT_EQ(engineScanf(&in, c.format, &v), c.result) << c.format << " " << c.input;
    EXPECT_EQ(v, c.value) << c.format << " " << c.input;
    EXPECT_EQ(in.rest(), c.rest) << c.format << " " << c.input;
  }
}

TEST(StreamScanf, SuppressedConversionMatchesWithoutAssigning) {
  CTestInStream in("4 5");
  int32_t v = 0;
  // The 4 is read but neither counted nor given a pointer, so &v belongs to the second conversion.
  EXPECT_EQ(engineScanf(&in, "%*d %d", &v), 1);
  EXPECT_EQ(v, 5);
}

TEST(StreamScanf, SizesOfStoredValues) {
  CTestInStream in("70000 -3 2.5 0.125");
  // The neighbours holding 11 show that "%hd" stores exactly 16 bits. "%ld" stores 32 bits here,
  // whatever the size of a long on the platform.
  int16_t shorts[3] = {11, 11, 11};
  int32_t whole = 0;
  float f = 0;
  double d = 0;
  EXPECT_EQ(engineScanf(&in, "%hd %ld %f %lf", &shorts[1], &whole, &f, &d), 4);
  EXPECT_EQ(shorts[0], 11);
  EXPECT_EQ(shorts[1], static_cast<int16_t>(70000 - 65536));
  EXPECT_EQ(shorts[2], 11);
  EXPECT_EQ(whole, -3);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_DOUBLE_EQ(d, 0.125);
}

TEST(StreamScanf, FloatForms) {
  struct SCase {
    const char* input;
    double value;
    int32_t result;
    const char* rest;
  };
  // A sign or an exponent letter is consumed even when no digit follows: "1ex" gives 1 and leaves
  // "x", "-x" gives nothing and also leaves only "x". "e5" has no digit to begin with, so it stays
  // whole.
  const SCase cases[] = {
      {"1e5", 1e5, 1, ""},  {"-2.5E-3,", -2.5e-3, 1, ","}, {".5", 0.5, 1, ""},
      {"+3x", 3.0, 1, "x"}, {"1ex", 1.0, 1, "x"},          {"-x", -1.0, 0, "x"},
      {"7.", 7.0, 1, ""},   {"e5", -1.0, 0, "e5"},         {"1e+2", 100.0, 1, ""},
  };
  for (const SCase& c : cases) {
    CTestInStream in(c.input);
    double v = -1.0;
    EXPECT_EQ(engineScanf(&in, "%lf", &v), c.result) << c.input;
    EXPECT_DOUBLE_EQ(v, c.value) << c.input;
    EXPECT_EQ(in.rest(), c.rest) << c.input;
  }
  // At most 99 characters make one float.
  CTestInStream longNumber(std::string(120, '1'));
  double v = 0;
  EXPECT_EQ(engineScanf(&longNumber, "%lf", &v), 1);
  // Of the 120 digits 99 are taken, so 21 remain for the next conversion.
  EXPECT_EQ(longNumber.rest(), std::string(21, '1'));
  CTestInStream narrow("12345");
  EXPECT_EQ(engineScanf(&narrow, "%3lf", &v), 1);
  EXPECT_DOUBLE_EQ(v, 123.0);
}

TEST(StreamScanf, WordsAndWidths) {
  CTestInStream in("  abcdefgh\tij");
  char a[6], b[6], c[6];
  // The width does not count the terminator, so "%5s" needs six bytes. The first word is cut at
  // five characters and the second conversion goes on with "fgh" from the same word.
  EXPECT_EQ(engineScanf(&in, "%5s%5s%5s", a, b, c), 3);
  EXPECT_STREQ(a, "abcde");
  EXPECT_STREQ(b, "fgh");
  EXPECT_STREQ(c, "ij");

  CTestInStream skipped("first second");
  char word[16];
  EXPECT_EQ(engineScanf(&skipped, "%*s %15s", word), 1);
  EXPECT_STREQ(word, "second");
}

TEST(StreamScanfDeathTest, WordOrSetWithoutWidthIsFatal) {
  CTestInStream in("word");
  char buffer[64];
  // The statement runs in a child process, so the stream here is not advanced and the next check
  // starts at "word" again.
  EXPECT_EXIT(engineScanf(&in, "%s", buffer), ::testing::ExitedWithCode(1),
              "CInStream::vscanf - %s and %\\[ need a field width");
  EXPECT_EXIT(engineScanf(&in, "%[a-z]", buffer), ::testing::ExitedWithCode(1),
              "CInStream::vscanf - %s and %\\[ need a field width");
}

TEST(StreamScanf, ScanSets) {
  struct SCase {
    const char* format;
    const char* input;
    const char* value;
    int32_t result;
    const char* rest;
  };
  // A reversed range such as "z-x" works like "x-z", a ']' right after '[' or '^' belongs to the
  // set, and a leading '-' stands for itself. A negated set does not accept the byte 0xE9, so the
  // last row stops after "caf".
  const SCase cases[] = {
      {"%15[^,]", "hello world,5", "hello world", 1, ",5"},
      {"%15[a-c]", "abcabd", "abcab", 1, "d"},
      {"%15[z-x]", "xyzw", "xyz", 1, "w"},
      {"%15[]a]", "]a]b", "]a]", 1, "b"},
      {"%15[^]x]", "ab]", "ab", 1, "]"},
      {"%15[-a]", "a-b", "a-", 1, "b"},
      {"%15[0-9]", "x12", "", 0, "x12"},
      {"%3[a-z]", "abcdef", "abc", 1, "def"},
      {"%15[^\n]", "caf\xe9 ok\n", "caf", 1, "\xe9 ok\n"},
  };
  for (const SCase& c : cases) {
    CTestInStream in(c.input);
    char buffer[16] = "";
    EXPECT_EQ(engineScanf(&in, c.format, buffer), c.result) << c.format;
    EXPECT_STREQ(buffer, c.value) << c.format;
    EXPECT_EQ(in.rest(), c.rest) << c.format;
  }
}

TEST(StreamScanf, Characters) {
  CTestInStream in(" xyzw");
  char chars[4] = {'-', '-', '-', '-'};
  // "%c" does not skip blanks, so it takes the leading space. "%2c" stores "xy" without a
  // terminator, which leaves the last '-' in place.
  EXPECT_EQ(engineScanf(&in, "%c%2c", &chars[0], &chars[1]), 2);
  EXPECT_EQ(std::string(chars, 4), " xy-");
  CTestInStream shortInput("q");
  char three[3] = {'-', '-', '-'};
  // Fewer characters than the width still count as one conversion; the rest of the target is not
  // touched.
  EXPECT_EQ(engineScanf(&shortInput, "%3c", three), 1);
  EXPECT_EQ(std::string(three, 3), "q--");
}

TEST(StreamScanf, CountOfConsumedCharacters) {
  CTestInStream in("  -12x, ab\nrest");
  int32_t v = 0, n1 = 0, n2 = 0, n3 = 0;
  char word[8];
  // Blanks skipped ahead of a value are not counted: "-12" gives 3, then 'x', ',' and "ab" make 7.
  // The line feed consumed by '\n' does count, giving 8. "%n" adds nothing to the result, which
  // stays 2.
  EXPECT_EQ(engineScanf(&in, "%d%nx, %2s%n\n%n", &v, &n1, word, &n2, &n3), 2);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(n1, 3);
  EXPECT_EQ(n2, 7);
  EXPECT_EQ(n3, 8);
}

TEST(StreamScanf, LiteralsPercentAndUnknownLetters) {
  CTestInStream in("5%y7");
  int32_t a = 0, b = 0;
  // "%%" matches the '%' and the unknown letter in "%y" matches a plain 'y', so neither takes a
  // pointer.
  EXPECT_EQ(engineScanf(&in, "%d%%%y%d", &a, &b), 2);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 7);

  CTestInStream mismatch("5:7");
  EXPECT_EQ(engineScanf(&mismatch, "%d,%d", &a, &b), 1);
  EXPECT_EQ(mismatch.rest(), ":7");

  // The ':' that ends the 5 cannot be put back, so the call gives -1 instead of the count of 1
  // seen above.
  CTestInStream noUnget("5:7", -1, false);
  EXPECT_EQ(engineScanf(&noUnget, "%d,%d", &a, &b), -1);
}

TEST(StreamScanf, EndAndErrorResults) {
  int32_t a = 0, b = 0;
  CTestInStream endAfterOne("8");
  // Once a value has been converted, the end of input returns the count and not -1.
  EXPECT_EQ(engineScanf(&endAfterOne, "%d %d", &a, &b), 1);
  CTestInStream endInLiteral("");
  EXPECT_EQ(engineScanf(&endInLiteral, "x%d", &a), -1);
  // The error strikes at position 4, the '4', after the '3' has been read. Unlike the end of
  // input, an error overrides the count with -1.
  CTestInStream error("12 34", 4);
  EXPECT_EQ(engineScanf(&error, "%d %d", &a, &b), -1);
  EXPECT_EQ(b, 3);  // the conversion completes with what was read
  CTestInStream errorInSkip("12 x\nabc", 4);
  EXPECT_EQ(engineScanf(&errorInSkip, "%d\n", &a), -1);
}

TEST(StreamScanf, ConversionThatFindsNothingDoesNotStopTheScan) {
  CTestInStream in("x 5");
  int32_t a = -1, b = -1;
  char c = 0;
  // The C library would stop at the first "%d". Here it leaves the 'x' for "%c" and the scan goes
  // on, so a caller cannot tell from the count alone which values were set.
  EXPECT_EQ(engineScanf(&in, "%d%c %d", &a, &c, &b), 2);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(b, 5);
}

TEST(StreamScanf, PushBackFailureInAConversionIsAnError) {
  CTestInStream in("12a", -1, false);
  int32_t v = 0;
  EXPECT_EQ(engineScanf(&in, "%d", &v), -1);
}

}  // namespace

namespace {

TEST(StreamPrintf, IntegerFormsMatchTheCLibraryOverTheRange) {
  // Every integer form the printf formats on its own, against the C library,
  // over the values where digits, signs and padding change.
  const char* const formats[] = {"%d", "%u", "%x", "%X", "%o", "%5d", "%-5d|", "%05d", "%-05d|",
                                 "%12u", "%012x", "%1d", "%0d", "%08o", "%-12X|", "%c"};
  const int values[] = {0, 1, -1, 7, 9, 10, -10, 99, 100, 12345, -678, 0x7FFFFFFF,
                        static_cast<int>(0x80000000u), 0xBEEF, 65535, -65536, 1000000000};
  for (const char* format : formats) {
    for (int value : values) {
      // "%c" is limited to printable characters; a zero byte, for one, would end the expected C
      // string early and break the comparison.
      if (format[1] == 'c' && (value < 32 || value > 126)) continue;
      COutStreamMemory out;
      char expected[64];
      const int n = snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(enginePrintf(&out, format, value), n) << format << " " << value;
      EXPECT_EQ(written(out), expected) << format << " " << value;
    }
  }
}

TEST(StreamPrintf, OrdinaryRunsStopWhereTheTargetFills) {
  // A fixed target of 5 bytes: the run "abcdefg" fills it and printf
  // reports the full target, as a putChar at a time would.
  char buffer[5];
  COutStreamMemory out(buffer, sizeof buffer);
  // Five characters fit and the sixth fails, so the result is -1 and not the 5 already written;
  // the "%d" is never reached.
  EXPECT_EQ(enginePrintf(&out, "abcdefg%d", 1), -1);
  EXPECT_EQ(out.tell(), 5);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
}

}  // namespace

namespace {

TEST(StreamPrintf, FloatingPointRunsMatchTheCLibrary) {
  // Consecutive floating-point conversions with text between them, as the
  // C library gives them, whatever the mix of forms and values.
  const char* const formats[] = {"%f, %f, %f\n", "%e|%g|%.2f|%8.3f;", "%f%f.",
                                 "x%.1f y%.1f z%.1f w%.1f v%.1f!", "%99.99f|%f.", "%f"};
  const double values[] = {12.5, -0.03125, 1024.75, 1e300, -7.0, 0.1};
  for (const char* format : formats) {
    COutStreamMemory out;
    char expected[4096];
    // Every format gets all six values; those with fewer conversions ignore the surplus arguments.
    const int n = snprintf(expected, sizeof expected, format, values[0], values[1], values[2], values[3],
                           values[4], values[5]);
    EXPECT_EQ(enginePrintf(&out, format, values[0], values[1], values[2], values[3], values[4], values[5]), n)
        << format;
    EXPECT_EQ(written(out), expected) << format;
  }
}

}  // namespace

namespace {

TEST(StreamPrintf, FixedPointMatchesTheCLibraryOverManyValues) {
  // "%f" and "%.Nf" against the C library: exact ties, values next to
  // rounding boundaries, negative zero, tiny and large values, and a
  // stream of pseudo-random doubles of every magnitude below 10^9.
  std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,      2.5,       -2.5,     0.125,
                                0.0625,  1e-300,  -1e-300, 5e-324,   999999999.9999999, -999999999.5,
                                0.05,    0.15,    0.25,    0.35,     1.0005,    2.675,    1e9 - 1,
                                123.456, -0.0005, 0.0005,  4.375,    12.5,      -0.03125, 1024.75};
  // A fixed seed makes the same values on every run. It must not be zero, since the shifts and
  // xors below would then give zero forever.
  uint64_t state = 88172645463325252ull;
  for (int32_t i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double value;
    uint64_t bits = state;
    memcpy(&value, &bits, sizeof value);
    // The negated test also catches NaN, for which both comparisons are false. The replacement
    // lies from 0 to just under 1953125 in steps of 1/1024, which a double holds exactly, so it
    // brings real ties: 1/1024 = 0.0009765625 is one at nine digits.
    if (!(value > -1e9 && value < 1e9)) value = static_cast<double>(static_cast<int64_t>(state % 2000000000)) / 1024.0;
    values.push_back(value);
  }
  const char* const formats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.5f", "%.9f"};
  for (const char* format : formats) {
    for (double value : values) {
      COutStreamMemory out;
      char expected[512];
      const int n = snprintf(expected, sizeof expected, format, value);
      // ASSERT leaves the test at the first mismatch, which keeps one fault from flooding the log
      // across more than 140,000 combinations.
      ASSERT_EQ(enginePrintf(&out, format, value), n) << format << " " << value;
      ASSERT_EQ(written(out), expected) << format << " " << value;
    }
  }
}

}  // namespace
