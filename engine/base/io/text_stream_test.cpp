/*
 * Feeds short literals through a text stream laid over a memory stream and checks the exact bytes,
 * line numbers and return codes that come out. Each test builds its own source, since reading uses
 * it up. The fatal calls run in child processes, so the parent's stream is still usable after each
 * of them.
 */
#include "base/io/text_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/memory_stream.h"

namespace {

// Everything the text stream hands on, read with getChar until the end.
std::string drain(CInStreamText& text) {
  std::string out;
  // Stops at any negative result, so a source error would end the text just as its real end does.
  for (int32_t c = text.getChar(); c >= 0; c = text.getChar()) out += static_cast<char>(c);
  return out;
}

TEST(TextStream, Flags23TrimsCutsAndSkips) {
  const char source[] = "  a = 1 // comment\n\n   \nb";
  CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
  // 23 is 1 + 2 + 4 + 16, all four flags together.
  CInStreamText text(&memory, 23, 256);
  ASSERT_TRUE(text.isOpen());
  EXPECT_EQ(text.getLineNumber(), 1);
  std::string first;
  for (int32_t c = text.getChar(); c != '\n'; c = text.getChar()) {
    ASSERT_GE(c, 0);
    first += static_cast<char>(c);
    // The line feed is still unread here, so asking for the number does not load another line.
    EXPECT_EQ(text.getLineNumber(), 1);
  }
  EXPECT_EQ(first, "a = 1");
  EXPECT_EQ(text.getLineNumber(), 4);
  EXPECT_EQ(text.getChar(), 'b');
  EXPECT_EQ(text.getChar(), '\n');
  EXPECT_EQ(text.getChar(), -1);
  EXPECT_EQ(text.eof(), 1);
}

TEST(TextStream, FlagsApplyOneByOne) {
  struct SCase {
    int32_t flags;
    const char* expected;
  };
  // With skipping alone the line of two blanks stays, because its length is 2; it takes a trim
  // flag to make it empty.
  const char source[] = " x // y \n\n  \n";
  const SCase cases[] = {
      {0, " x // y \n\n  \n"},
      {CInStreamText::kTrimLeading, "x // y \n\n\n"},
      {CInStreamText::kTrimTrailing, " x // y\n\n\n"},
      {CInStreamText::kStripComments, " x \n\n  \n"},
      {CInStreamText::kStripComments | CInStreamText::kTrimTrailing, " x\n\n\n"},
      {CInStreamText::kSkipEmpty, " x // y \n  \n"},
      {CInStreamText::kSkipEmpty | CInStreamText::kTrimLeading, "x // y \n"},
  };
  for (const SCase& c : cases) {
    CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
    CInStreamText text(&memory, c.flags, 64);
    EXPECT_EQ(drain(text), c.expected) << c.flags;
  }
}

TEST(TextStream, LongLinesAreCutToBufferSizeMinusTwo) {
  const char source[] = "abcdefgh\nij";
  CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
  // Five bytes leave three for text: "defgh" is dropped, while "ij" fits and gains the line feed
  // it lacked.
  CInStreamText text(&memory, 0, 5);
  EXPECT_EQ(drain(text), "abc\nij\n");
}

TEST(TextStream, UngetStepsBackOverLineFeed) {
  const char source[] = "ab\ncd\n";
  CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
  CInStreamText text(&memory, 0, 64);
  EXPECT_EQ(text.getChar(), 'a');
  EXPECT_EQ(text.getChar(), 'b');
  EXPECT_EQ(text.getChar(), '\n');
  EXPECT_EQ(text.getLineNumber(), 2);  // reads the next line; position 0
  EXPECT_EQ(text.getChar(), 'c');
  EXPECT_TRUE(text.ungetChar('c'));
  EXPECT_EQ(text.getChar(), 'c');
  EXPECT_EQ(text.getChar(), 'd');
  EXPECT_EQ(text.getChar(), '\n');
  // Nothing has asked for the next line since this line feed was taken, so the old line is still
  // in the buffer and the count can go back from 3 to 2.
  EXPECT_TRUE(text.ungetChar('\n'));
  EXPECT_EQ(text.getLineNumber(), 2);
  EXPECT_EQ(text.getChar(), '\n');
  EXPECT_EQ(text.getLineNumber(), 3);
}

TEST(TextStream, ReadAndEof) {
  const char source[] = "one\ntwo";
  CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
  CInStreamText text(&memory, 0, 64);
  char buffer[16];
  EXPECT_EQ(text.read(buffer, 0), 0);
  // eof loads the first line to find out, but takes no byte from it.
  EXPECT_EQ(text.eof(), 0);
  EXPECT_EQ(text.read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "one\nt");
  // The third byte is the line feed added after "two", which the source does not have.
  EXPECT_EQ(text.read(buffer, 16), 3);
  EXPECT_EQ(std::string(buffer, 3), "wo\n");
  EXPECT_EQ(text.eof(), 1);
  EXPECT_EQ(text.read(buffer, 16), -1);
}

TEST(TextStream, ScanfOverTextStream) {
  const char source[] = "// header\n  10, 20   // pair\n\n  3.5\n";
  CInStreamMemory memory(source, static_cast<int32_t>(strlen(source)));
  CInStreamText text(&memory, 23, 128);
  int32_t a = 0, b = 0;
  float f = 0;
  // After filtering, the scan sees "10, 20" directly followed by the line "3.5"; the header and
  // the blank line are gone.
  EXPECT_EQ(CInStream::scanf(&text, "%d,%d\n%f", &a, &b, &f), 3);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  EXPECT_FLOAT_EQ(f, 3.5f);
}

TEST(TextStream, NotOpenAndClosed) {
  CInStreamText text;
  EXPECT_FALSE(text.isOpen());
  EXPECT_EQ(text.getChar(), -2);
  EXPECT_EQ(text.peekChar(), -2);
  EXPECT_EQ(text.eof(), -1);
  EXPECT_EQ(text.getLineNumber(), 0);
  EXPECT_FALSE(text.ungetChar('a'));

  const char source[] = "x";
  CInStreamMemory memory(source, 1);
  text.open(&memory, 0, 16);
  EXPECT_TRUE(text.isOpen());
  EXPECT_TRUE(text.close());
  EXPECT_FALSE(text.isOpen());
  EXPECT_TRUE(memory.isOpen());  // the source is not closed
  memory.close();
  // open does not look at the state of the source; isOpen asks the source on each call.
  text.open(&memory, 0, 16);
  EXPECT_FALSE(text.isOpen());  // a closed source
  EXPECT_EQ(text.getChar(), -2);
  EXPECT_EQ(text.eof(), -1);
}

TEST(TextStreamDeathTest, UnsupportedOperationsAreFatal) {
  const char source[] = "ab\n";
  CInStreamMemory memory(source, 3);
  CInStreamText text(&memory, 0, 16);
  EXPECT_EXIT(text.getCharAt(0), ::testing::ExitedWithCode(1),
              "CInStreamText::getCharAt not supported");
  EXPECT_EXIT(text.seek(0, 0), ::testing::ExitedWithCode(1),
              "seek/tell not supported for CInStreamText");
  EXPECT_EXIT(text.tell(), ::testing::ExitedWithCode(1),
              "seek/tell not supported for CInStreamText");
  // Loads the line without moving off position 0, where stepping back is refused.
  EXPECT_EQ(text.peekChar(), 'a');
  EXPECT_EXIT(text.ungetChar('a'), ::testing::ExitedWithCode(1),
              "CInStreamText::ungetChar- not supported at end of line");
  EXPECT_EXIT(text.open(&memory, 0, 2), ::testing::ExitedWithCode(1),
              "CInStreamText::open - invalid line buffer size 2");
}

}  // namespace
