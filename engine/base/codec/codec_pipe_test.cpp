/*
 * Checks codec chains and the decoding input stream by running known data through them and
 * comparing the bytes that come out. The chain tests vary the size of the input pieces and the
 * output room, so that the pipe has to stop and resume with bytes still waiting inside it. The
 * stream tests share a fixture that packs plain text, then read, seek and close over the packed
 * bytes. Heap tests compare the free byte count before and after, and fatal errors are checked in
 * a child process.
 */
#include "base/codec/codec_pipe.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"
#include "base/io/memory_stream.h"

using codec_test::Bytes;

namespace {

TEST(CodecPipeTest, EmptyPipeCopies) {
  CCodec* pipe = getCodec(kCodecPipe, true);
  Bytes input = codec_test::randomBytes(3000, 4);
  codec_test::SRunResult run = codec_test::runCodec(pipe, input, 100, 7);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, input);
  destroyCodec(pipe);
}

TEST(CodecPipeTest, StagesUndoEachOther) {
  CPipeCodec pipe;
  // The second half undoes the first in mirrored order, because the transform applied last has to
  // be undone first.
  const SCodecStage stages[4] = {{kCodecMoveToFront, true},
                                 {kCodecBurrowsWheeler, true},
                                 {kCodecBurrowsWheeler, false},
                                 {kCodecMoveToFront, false}};
  buildCodecPipe(&pipe, 4, stages);
  ASSERT_EQ(pipe.getStageCount(), 4);
  // Move-to-front keeps the length, so 10000 bytes cross the first 2048-byte link and it has to be
  // filled and drained more than four times.
  Bytes input = codec_test::textBytes(10000);
  codec_test::SRunResult run = codec_test::runCodec(&pipe, input, 999, 333);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, input);

  // One stage: the pipe is that stage.
  const SCodecStage one[1] = {{kCodecMoveToFront, true}};
  // Rebuilds a pipe that has already run. With one stage there are no links, so the stage works
  // directly between input and output.
  buildCodecPipe(&pipe, 1, one);
  codec_test::SRunResult single = codec_test::runCodec(&pipe, Bytes{5, 5, 0});
  ASSERT_TRUE(single.ok);
  // The value 5 starts at position 5 and moves to the front, so the second 5 gives 0. That move
  // pushed value 0 from position 0 to 1, hence the final 1.
  EXPECT_EQ(single.output, (Bytes{5, 0, 1}));
}

TEST(CodecPipeTest, HandDerivedTwoStagePipe) {
  // The first two stages of number 9 over the single byte X (0x58).
  // Burrows-Wheeler: count 2, last column ? X, rows 1 and 0:
  //   02 00 00 00 3F 58 01 00 00 00 00 00 00 00
  // Move-to-front: 02 at position 2; 00 now at 1; then 00, 00; 3F and 58 at
  // their own positions; 01 behind 58 3F 00 02 at 4; 00 behind 01 58 3F at 3.
  CPipeCodec pipe;
  const SCodecStage stages[2] = {{kCodecBurrowsWheeler, true}, {kCodecMoveToFront, true}};
  buildCodecPipe(&pipe, 2, stages);
  // One byte of room makes the pipe report a full output again and again while the 14 bytes leave
  // it. 3F and 58 keep their own positions because the values moved to the front before them are
  // all smaller.
  codec_test::SRunResult run = codec_test::runCodec(&pipe, Bytes{0x58}, 1, 1);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x02, 0x01, 0x00, 0x00, 0x3F, 0x58, 0x04, 0x03, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00}));
  // Both the order and the directions are reversed, since the Burrows-Wheeler decoder needs its
  // block back before it can restore the byte.
  const SCodecStage inverse[2] = {{kCodecMoveToFront, false}, {kCodecBurrowsWheeler, false}};
  buildCodecPipe(&pipe, 2, inverse);
  codec_test::SRunResult back = codec_test::runCodec(&pipe, run.output, 1, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, (Bytes{0x58}));
}

TEST(CodecPipeTest, RebuildingReleasesEverything) {
  initCodecHeap();
  // The baseline is taken before any stage exists. The pipe object itself is on the stack, so just
  // its stages and links can change this count.
  int32_t before = getCodecHeapFreeBytes();
  {
    CPipeCodec pipe;
    const SCodecStage three[3] = {
        {kCodecRLE, true}, {kCodecMoveToFront, true}, {kCodecHuffman, true}};
    const SCodecStage two[2] = {{kCodecLZW, false}, {kCodecFibonacci, false}};
    buildCodecPipe(&pipe, 3, three);
    buildCodecPipe(&pipe, 3, three);
    buildCodecPipe(&pipe, 2, two);
    buildCodecPipe(&pipe, 0, nullptr);
    EXPECT_EQ(getCodecHeapFreeBytes(), before);
    // Left filled on purpose: the end of the block makes the destructor release three stages,
    // where the calls above test the release inside buildCodecPipe.
    buildCodecPipe(&pipe, 3, three);
  }
  EXPECT_EQ(getCodecHeapFreeBytes(), before);
}

TEST(CodecPipeTest, Number8SurvivesAnySplit) {
  Bytes input = codec_test::textBytes(12000);
  Bytes tail = codec_test::randomBytes(3000, 5);
  input.insert(input.end(), tail.begin(), tail.end());
  Bytes packed = codec_test::runNumber(kCompressionPipeHuffman, true, input).output;
  ASSERT_LT(packed.size(), input.size());
  // 2047, 2048 and 2049 lie around the link size, and 100000 hands over the whole packed input at
  // once, as it is shorter than 15000 bytes.
  for (int32_t piece : {1, 2, 5, 64, 2047, 2048, 2049, 100000}) {
    for (int32_t room : {1, 3, 2048, 5000}) {
      codec_test::SRunResult run =
          codec_test::runNumber(kCompressionPipeHuffman, false, packed, piece, room);
      ASSERT_TRUE(run.ok) << "piece " << piece << " room " << room;
      EXPECT_EQ(run.output, input) << "piece " << piece << " room " << room;
    }
  }
}

TEST(CodecPipeTest, OutputThatRefusesEverythingLosesNothing) {
  Bytes input = codec_test::textBytes(6000);
  Bytes packed = codec_test::runNumber(kCompressionPipeLZW, true, input).output;
  CCodec* pipe = getCompressor(kCompressionPipeLZW, false);
  pipe->reset();
  CInStreamMemory in(packed.data(), static_cast<int32_t>(packed.size()));
  // An array needs at least one element, so the stream is given a size of 0 to offer no room.
  uint8_t none[1];
  COutStreamMemory refusing(none, 0);
  EXPECT_EQ(pipe->convert(&in, &refusing), kCodecOutputFull);
  // The first call may already have taken input into the stages and links. The repeat must neither
  // drop those bytes nor report the input as used up.
  EXPECT_EQ(pipe->convert(&in, &refusing), kCodecOutputFull);
  COutStreamMemory roomy;
  // Continues on the same input stream without a reset, so the comparison below also covers bytes
  // taken in during the two refused calls.
  EXPECT_EQ(pipe->convert(&in, &roomy), kCodecInputUsed);
  EXPECT_EQ(pipe->finish(&roomy), kCodecDone);
  Bytes output(roomy.getData(), roomy.getData() + roomy.tell());
  EXPECT_EQ(output, input);
  destroyCodec(pipe);
}

TEST(CodecPipeTest, CorruptInputFails) {
  Bytes input = codec_test::textBytes(3000);
  Bytes packed = codec_test::runNumber(kCompressionPipeFibonacci, true, input).output;
  // The Fibonacci stage meets eleven 0 bits and then a 1: no code is that long.
  Bytes corrupt = packed;
  // Bits are read from the least significant end: 0x00 gives eight 0 bits and 0xF8 (1111 1000)
  // three more before its first 1, which makes eleven.
  corrupt[0] = 0x00;
  corrupt[1] = 0xF8;
  codec_test::SRunResult run = codec_test::runNumber(kCompressionPipeFibonacci, false, corrupt);
  EXPECT_FALSE(run.ok);
}

// Packs 7000 bytes with LZW anew for each test. Tests that set a logical size for this data must
// use the same 7000.
class InStreamPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_plain = codec_test::textBytes(7000);
    m_packed = codec_test::runNumber(kCompressionLZW, true, m_plain).output;
  }
  Bytes m_plain;
  Bytes m_packed;
};

TEST_F(InStreamPipeTest, ReadsTheDecodedBytes) {
  CInStreamMemory source;
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionLZW, false);
  source.open(m_packed.data(), static_cast<int32_t>(m_packed.size()));
  // With false as the third argument the stream does not own the codec or the source, so the test
  // destroys the codec itself and the source can live on the stack.
  pipe.open(codec, &source, false, 2048);
  pipe.setLogicalSize(7000);
  EXPECT_TRUE(pipe.isOpen());
  EXPECT_EQ(pipe.eof(), 0);
  EXPECT_EQ(pipe.peekChar(), m_plain[0]);
  EXPECT_EQ(pipe.getChar(), m_plain[0]);
  EXPECT_TRUE(pipe.ungetChar(m_plain[0]));
  EXPECT_EQ(pipe.tell(), 0);
  Bytes all(8000);
  // Asking for 8000 gives the 7000 bytes that exist. A further read at the end answers -1 rather
  // than 0.
  EXPECT_EQ(pipe.read(all.data(), 8000), 7000);
  all.resize(7000);
  EXPECT_EQ(all, m_plain);
  EXPECT_EQ(pipe.getChar(), -1);
  EXPECT_EQ(pipe.eof(), 1);
  EXPECT_EQ(pipe.read(all.data(), 10), -1);
  // Position 4321 lies behind the current one, so it has to be decoded again from the source's
  // start. The stream then returns to 7000, as tell shows.
  EXPECT_EQ(pipe.getCharAt(4321), m_plain[4321]);
  EXPECT_EQ(pipe.tell(), 7000);
  pipe.close();
  EXPECT_FALSE(pipe.isOpen());
  // A closed stream answers -2, which keeps it apart from the -1 for the end of the data. In the
  // same way eof gives -1 here and 1 at the end.
  EXPECT_EQ(pipe.getChar(), -2);
  EXPECT_EQ(pipe.eof(), -1);
  destroyCodec(codec);
}

TEST_F(InStreamPipeTest, SeeksWithinTheLogicalSize) {
  CInStreamMemory source;
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionLZW, false);
  source.open(m_packed.data(), static_cast<int32_t>(m_packed.size()));
  pipe.open(codec, &source, false, 2048);
  pipe.setLogicalSize(7000);

  EXPECT_EQ(pipe.seek(0, 2), 1);
  EXPECT_EQ(pipe.tell(), 7000);
  EXPECT_EQ(pipe.getChar(), -1);
  // The end itself, 7000, is a valid target, but one byte beyond it is refused with 0, whether
  // counted from the end or from the start.
  EXPECT_EQ(pipe.seek(1, 2), 0);
  EXPECT_EQ(pipe.seek(7001, 0), 0);

  // Backwards: decoded again from the start.
  EXPECT_EQ(pipe.seek(10, 0), 1);
  EXPECT_EQ(pipe.getChar(), m_plain[10]);
  // Forwards beyond the buffer, then relative.
  EXPECT_EQ(pipe.seek(5000, 0), 1);
  EXPECT_EQ(pipe.getChar(), m_plain[5000]);
  // The read above moved the position to 5001, so -2 leads to 4999. After the next read it is
  // 5000, and 1500 more gives 6500, which leaves 500 bytes.
  EXPECT_EQ(pipe.seek(-2, 1), 1);
  EXPECT_EQ(pipe.getChar(), m_plain[4999]);
  EXPECT_EQ(pipe.seek(1500, 1), 1);
  EXPECT_EQ(pipe.tell(), 6500);
  Bytes rest(600);
  EXPECT_EQ(pipe.read(rest.data(), 600), 500);
  EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 500, m_plain.begin() + 6500));
  // A forward seek that skips the unread part of the buffer.
  EXPECT_EQ(pipe.seek(100, 0), 1);
  EXPECT_EQ(pipe.getChar(), m_plain[100]);
  EXPECT_EQ(pipe.seek(4000, 0), 1);
  EXPECT_EQ(pipe.getChar(), m_plain[4000]);
  destroyCodec(codec);
}

TEST_F(InStreamPipeTest, SeekFromTheEndNeedsTheLogicalSize) {
  CInStreamMemory source(m_packed.data(), static_cast<int32_t>(m_packed.size()));
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionLZW, false);
  pipe.open(codec, &source, false, 2048);
  // The logical size is still -1 here. The exit happens in a child process, so the codec in this
  // process is intact and still has to be destroyed.
  EXPECT_EXIT(pipe.seek(0, 2), ::testing::ExitedWithCode(1),
              "Tried to SEEK_END on a CInStreamPipe without giving it the logical file size");
  destroyCodec(codec);
}

TEST_F(InStreamPipeTest, OwnedCodecAndSourceAreReleased) {
  initCodecHeap();
  int32_t before = getCodecHeapFreeBytes();
  {
    CInStreamPipe pipe;
    CInStreamMemory* source =
        new CInStreamMemory(m_packed.data(), static_cast<int32_t>(m_packed.size()));
    // Ownership of both objects passes to the stream, whose destructor releases them without an
    // explicit close. The free count covers the codec and the 2048-byte buffer.
    pipe.open(getCompressor(kCompressionLZW, false), source, true, 2048);
    EXPECT_EQ(pipe.getChar(), m_plain[0]);
  }
  EXPECT_EQ(getCodecHeapFreeBytes(), before);
}

TEST_F(InStreamPipeTest, CodecFailureIsFatal) {
  const uint8_t badHeader[12] = {9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CInStreamMemory source(badHeader, 12);
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionDBC, false);
  pipe.open(codec, &source, false, 2048);
  // Opening does not decode yet, so the bad header is first noticed when a byte is requested.
  EXPECT_EXIT(pipe.getChar(), ::testing::ExitedWithCode(1), "Codec failure in CInStreamPipe");
  destroyCodec(codec);
}

TEST_F(InStreamPipeTest, SeekThroughUndecodableDataIsFatal) {
  // A fuzzer's input (pipe of compression number 10, 64-byte buffer): the
  // Fibonacci stage fails partway; a seek must not answer 0 and read on
  // from the failed codec.
  const uint8_t data[18] = {0x14, 0x0E, 0x17, 0xC2, 0x90, 0xDE, 0x28, 0xCD, 0x90,
                            0xBE, 0x29, 0x34, 0x6C, 0x45, 0xEF, 0xB0, 0x15, 0x3D};
  CInStreamMemory source(data, 18);
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionPipeFibonacci, false);
  // Reaching position 1000 takes more than fifteen 64-byte refills, so the failure comes up inside
  // the seek and not in a later read.
  pipe.open(codec, &source, false, 64);
  EXPECT_EXIT(pipe.seek(1000, 0), ::testing::ExitedWithCode(1), "Codec failure in CInStreamPipe");
  destroyCodec(codec);
}

TEST_F(InStreamPipeTest, SeeksOverDbcBlocks) {
  Bytes plain = codec_test::textBytes(30000);
  Bytes packed = codec_test::runNumber(kCompressionDBC, true, plain).output;
  CInStreamMemory source(packed.data(), static_cast<int32_t>(packed.size()));
  CInStreamPipe pipe;
  CCodec* codec = getCompressor(kCompressionDBC, false);
  pipe.open(codec, &source, false, 2048);
  pipe.setLogicalSize(30000);
  // The order mixes directions: 8192 and 0 lie behind the position reached and force a new start,
  // the others go forward. 30000 is the end, where the seek succeeds but the read gives -1.
  for (int32_t target : {25000, 8192, 16384, 29999, 0, 30000}) {
    EXPECT_EQ(pipe.seek(target, 0), 1) << target;
    EXPECT_EQ(pipe.getChar(), target < 30000 ? plain[target] : -1) << target;
  }
  destroyCodec(codec);
}

}  // namespace
