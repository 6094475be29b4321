/*
 * Exercises the memory streams through their result codes, positions and capacities, and checks
 * the debug stream at the end. The input tests cover the limits of reading and seeking, and the
 * difference between an exhausted stream and one that isn't open. The output tests set fixed
 * buffers, which cut a write short, against growable ones, whose exact growth steps are expected.
 * The transfer tests then follow a block from writer to reader and check who owns it afterwards.
 */
#include "base/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/io/debug_stream.h"

namespace {

TEST(MemoryStream, InputOverThreeBytes) {
  // 0xFF must come back as 255. Read as a signed char it would be -1, the code for the end.
  const uint8_t bytes[3] = {'a', 0xFF, 'c'};
  CInStreamMemory in(bytes, 3);
  EXPECT_TRUE(in.isOpen());
  // Refused because the position is 0, whatever the byte.
  EXPECT_FALSE(in.ungetChar('x'));
  EXPECT_EQ(in.getChar(), 'a');
  EXPECT_EQ(in.getChar(), 0xFF);
  EXPECT_EQ(in.getChar(), 'c');
  EXPECT_EQ(in.getChar(), -1);
  // The failed getChar did not move the position past the size.
  EXPECT_EQ(in.tell(), 3);
  EXPECT_EQ(in.eof(), 1);

  EXPECT_EQ(in.seek(0, 0), 1);
  EXPECT_EQ(in.eof(), 0);
  EXPECT_EQ(in.seek(0, 2), 1);
  EXPECT_EQ(in.eof(), 1);
  // One beyond the size of 3 is refused, and the position stays at 3.
  EXPECT_EQ(in.seek(4, 0), 0);
  EXPECT_EQ(in.tell(), 3);
  // 3 - 1 gives position 2, the last byte; the -3 below would then lead to -1 and is refused.
  EXPECT_EQ(in.seek(-1, 1), 1);
  EXPECT_EQ(in.peekChar(), 'c');
  EXPECT_EQ(in.seek(-3, 1), 0);
  EXPECT_EQ(in.seek(0, 3), 0);
}

TEST(MemoryStream, InputUngetStepsBackWithoutComparing) {
  const char text[] = "xy";
  CInStreamMemory in(text, 2);
  EXPECT_EQ(in.getChar(), 'x');
  EXPECT_FALSE(in.ungetChar(256));
  // Accepted although the byte read was 'x'; the next getChar still returns 'x' because the block
  // isn't changed.
  EXPECT_TRUE(in.ungetChar('q'));
  EXPECT_EQ(in.getChar(), 'x');
}

TEST(MemoryStream, InputGetCharAtAndRead) {
  const char text[] = "abcdef";
  CInStreamMemory in(text, 6);
  EXPECT_EQ(in.getCharAt(5), 'f');
  EXPECT_EQ(in.getCharAt(6), -1);
  EXPECT_EQ(in.getCharAt(-1), -1);
  // getCharAt takes its own position and leaves the stream's at 0.
  EXPECT_EQ(in.tell(), 0);
  char buffer[8] = {};
  EXPECT_EQ(in.read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(in.read(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // Exactly at the end the result is -1, not a count of 0.
  EXPECT_EQ(in.read(buffer, 4), -1);
}

TEST(MemoryStream, InputNotOpen) {
  CInStreamMemory in;
  char buffer[4];
  EXPECT_FALSE(in.isOpen());
  EXPECT_EQ(in.getChar(), -2);
  EXPECT_EQ(in.peekChar(), -2);
  EXPECT_EQ(in.getCharAt(0), -2);
  EXPECT_EQ(in.read(buffer, 4), -2);
  EXPECT_EQ(in.seek(0, 0), 0);  // failure, never a non-zero "success"
  EXPECT_EQ(in.tell(), -1);
  EXPECT_EQ(in.eof(), -1);
  EXPECT_FALSE(in.ungetChar('a'));
  // Closing a stream that was never opened succeeds too.
  EXPECT_TRUE(in.close());
}

TEST(MemoryStream, InputOwnedBlockIsFreedOnClose) {
  // Run under the address sanitizer this shows a leak or a double free.
  char* block = static_cast<char*>(malloc(4));
  memcpy(block, "abcd", 4);
  CInStreamMemory in;
  in.openOwned(block, 4);
  EXPECT_EQ(in.getChar(), 'a');
  // A stack array: open() must leave the stream not owning it, or the destructor would free it.
  const char other[] = "z";
  in.open(other, 1);  // closes, freeing the owned block
  EXPECT_EQ(in.getChar(), 'z');
}

TEST(MemoryStream, FixedOutputTakesWhatFits) {
  char buffer[4];
  COutStreamMemory out(buffer, sizeof buffer);
  EXPECT_EQ(out.write("abcdef", 6), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(out.putChar('x'), -1);
  EXPECT_EQ(out.write("x", 1), -1);
  // A count of 0 gives 0 even on a full buffer, since it is tested before the room is.
  EXPECT_EQ(out.write("x", 0), 0);
  EXPECT_EQ(out.tell(), 4);
  EXPECT_EQ(out.getLength(), 4);
}

TEST(MemoryStream, GrowableOutputGrowth) {
  COutStreamMemory out;
  EXPECT_EQ(out.getCapacity(), 0);
  EXPECT_EQ(out.putChar('a'), 0);
  EXPECT_EQ(out.getCapacity(), 16384);
  // Together with the first byte this fills the 16384 bytes exactly, so no growth is due yet.
  for (int32_t i = 1; i < 16384; ++i) ASSERT_EQ(out.putChar('b'), 0);
  EXPECT_EQ(out.getCapacity(), 16384);
  EXPECT_EQ(out.putChar('c'), 0);
  // Growth is from position 16384 by 16384 * 3 / 2 = 24576.
  EXPECT_EQ(out.getCapacity(), 16384 + 24576);
  EXPECT_EQ(out.getLength(), 16385);
}

TEST(MemoryStream, GrowthIncrementIsCappedAtOneMegabyte) {
  COutStreamMemory out;
  std::string block(1000000, 'm');
  EXPECT_EQ(out.write(block.data(), static_cast<int32_t>(block.size())), 1000000);
  // A write grows to position + count + slack, without the 3 / 2 step of putChar.
  EXPECT_EQ(out.getCapacity(), 1000000 + 16384);
  // Whence 2 counts from the capacity, so the next byte is the first without room.
  ASSERT_TRUE(out.seek(0, 2));
  EXPECT_EQ(out.putChar('x'), 0);
  // 1016384 * 3 / 2 = 1524576 is over the maximum, so the step is cut to 1048576.
  EXPECT_EQ(out.getCapacity(), 1016384 + 1048576);
}

TEST(MemoryStream, OutputSeek) {
  char buffer[8];
  COutStreamMemory fixed(buffer, sizeof buffer);
  EXPECT_TRUE(fixed.seek(8, 0));
  EXPECT_FALSE(fixed.seek(9, 0));
  EXPECT_FALSE(fixed.seek(-1, 0));
  // Measured from the capacity of 8, not from the written length, which is still 0.
  EXPECT_TRUE(fixed.seek(-2, 2));
  EXPECT_EQ(fixed.tell(), 6);
  EXPECT_TRUE(fixed.seek(-6, 1));
  EXPECT_EQ(fixed.tell(), 0);
  EXPECT_FALSE(fixed.seek(0, 5));
  EXPECT_EQ(fixed.getLength(), 0);

  COutStreamMemory growable;
  EXPECT_TRUE(growable.seek(100, 0));  // beyond the capacity is fine when it can grow
  EXPECT_EQ(growable.putChar('z'), 0);
  // The length is the highest written position, so it includes the 100 bytes skipped over.
  EXPECT_EQ(growable.getLength(), 101);
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(growable.getData()[i], 0) << i;
  EXPECT_EQ(growable.getData()[100], 'z');
  EXPECT_TRUE(growable.seek(0, 0));
  EXPECT_EQ(growable.write("ab", 2), 2);
  EXPECT_EQ(growable.getLength(), 101);  // seek and overwrite keep the length
}

TEST(MemoryStream, OutputCloseAndReopen) {
  COutStreamMemory out;
  out.write("abc", 3);
  out.close();
  EXPECT_TRUE(out.isGrowable());
  EXPECT_EQ(out.getCapacity(), 0);
  EXPECT_EQ(out.getLength(), 0);
  EXPECT_EQ(out.tell(), 0);
  char buffer[2];
  out.open(buffer, 2);
  EXPECT_FALSE(out.isGrowable());
  EXPECT_EQ(out.write("xyz", 3), 2);
  // Must not free the stack buffer, and puts the stream back into growable mode.
  out.close();
  EXPECT_TRUE(out.isGrowable());
  EXPECT_EQ(out.putChar('q'), 0);
}

TEST(MemoryStream, TransferToMakesWrittenTextReadable) {
  COutStreamMemory out;
  COutStream::printf(&out, "depth=%d", 12);
  CInStreamMemory in;
  out.transferTo(in);
  EXPECT_EQ(out.getData(), nullptr);
  EXPECT_EQ(out.getLength(), 0);
  EXPECT_TRUE(out.isGrowable());
  ASSERT_TRUE(in.isOpen());
  // "depth=12" is 8 characters; no terminating NUL is handed over.
  EXPECT_EQ(in.getSize(), 8);
  int32_t depth = 0;
  EXPECT_EQ(CInStream::scanf(&in, "depth=%d", &depth), 1);
  EXPECT_EQ(depth, 12);

  // With nothing written the input stream is closed.
  COutStreamMemory empty;
  // in still owns the block from the first transfer, so this also makes it free that block.
  empty.transferTo(in);
  EXPECT_FALSE(in.isOpen());
}

TEST(MemoryStream, TransferFromFixedBufferLeavesItWithTheCaller) {
  char buffer[8];
  COutStreamMemory out(buffer, sizeof buffer);
  out.write("hi", 2);
  CInStreamMemory in;
  out.transferTo(in);
  // The same address shows that the bytes are not copied.
  EXPECT_EQ(in.getData(), reinterpret_cast<uint8_t*>(buffer));
  EXPECT_EQ(in.getSize(), 2);
  in.close();  // must not free the caller's stack buffer
  EXPECT_EQ(buffer[0], 'h');
}

TEST(DebugStream, AcceptsEverything) {
  for (int32_t i = 0; i < 10000; ++i) ASSERT_EQ(g_debugStream.putChar('a' + i % 26), 0);
  EXPECT_EQ(g_debugStream.write("abc", 3), 3);
  EXPECT_EQ(g_debugStream.write("abc", 0), 0);
  // The count comes straight back, even when negative and with a null buffer.
  EXPECT_EQ(g_debugStream.write(nullptr, -5), -5);
  EXPECT_FALSE(g_debugStream.seek(0, 0));
  EXPECT_EQ(g_debugStream.tell(), -1);
  // "report 7" is 8 characters.
  EXPECT_EQ(COutStream::printf(&g_debugStream, "%s %d", "report", 7), 8);
}

}  // namespace
