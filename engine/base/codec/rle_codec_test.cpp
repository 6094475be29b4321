#include "base/codec/rle_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"
#include "base/io/memory_stream.h"

using codec_test::Bytes;

namespace {

TEST(RLECodecTest, RunThenLiteral) {
  codec_test::SRunResult run =
      codec_test::runNumber(kCompressionRLE, true, Bytes{0x00, 0x00, 0x00, 0x01});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x82, 0x00, 0x00, 0x01}));
}

TEST(RLECodecTest, LongRunSplitsAt128) {
  codec_test::SRunResult run = codec_test::runNumber(kCompressionRLE, true, Bytes(130, 0x7A));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0xFF, 0x7A, 0x81, 0x7A}));
}

TEST(RLECodecTest, LiteralBeforeRun) {
  // a b c c c: the literal a b goes out when the run of c starts.
  codec_test::SRunResult run =
      codec_test::runNumber(kCompressionRLE, true, Bytes{'a', 'b', 'c', 'c', 'c'});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x01, 'a', 'b', 0x82, 'c'}));
}

TEST(RLECodecTest, WideElements) {
  // RLE2: 12 34 three times, then 56 78: a run of three 2-byte elements and a
  // literal of one.
  codec_test::SRunResult run = codec_test::runNumber(
      kCompressionRLE2, true, Bytes{0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x82, 0x12, 0x34, 0x00, 0x56, 0x78}));
  // RLE4 over 8192 zero bytes: 2048 elements in 16 runs of 128.
  codec_test::SRunResult zeros = codec_test::runNumber(kCompressionRLE4, true, Bytes(8192, 0));
  ASSERT_TRUE(zeros.ok);
  EXPECT_EQ(zeros.output.size(), 80u);
}

TEST(RLECodecTest, OddLengthFailsForTwoByteElements) {
  EXPECT_FALSE(codec_test::runNumber(kCompressionRLE2, true, Bytes{1, 2, 3}).ok);
  EXPECT_FALSE(codec_test::runNumber(kCompressionRLE4, true, Bytes{1, 2, 3, 4, 5, 6}).ok);
}

TEST(RLECodecTest, DecodesHandBuiltPackets) {
  // literal of 3 (control 02), run of 4 (control 83), literal of 1 (control 00).
  const Bytes packets = {0x02, 'A', 'B', 'C', 0x83, 'Z', 0x00, '!'};
  codec_test::SRunResult run = codec_test::runNumber(kCompressionRLE, false, packets, 1, 1);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{'A', 'B', 'C', 'Z', 'Z', 'Z', 'Z', '!'}));

  // RLE4: run of 2 (control 81) of DE AD BE EF.
  codec_test::SRunResult wide =
      codec_test::runNumber(kCompressionRLE4, false, Bytes{0x81, 0xDE, 0xAD, 0xBE, 0xEF}, 2, 3);
  ASSERT_TRUE(wide.ok);
  EXPECT_EQ(wide.output, (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(RLECodecTest, TruncatedPacketsAtFinish) {
  // A literal of 6 with only one element: failure.
  EXPECT_FALSE(codec_test::runNumber(kCompressionRLE, false, Bytes{0x05, 'A'}).ok);
  // A run whose element never came: failure.
  EXPECT_FALSE(codec_test::runNumber(kCompressionRLE2, false, Bytes{0x80, 0x11}).ok);
}

TEST(RLECodecTest, PacketIsWrittenWholeOrNotAtAll) {
  CRLECompress codec(1);
  codec.reset();
  const uint8_t input[6] = {'a', 'b', 'c', 'd', 'e', 'e'};
  CInStreamMemory in(input, 6);
  uint8_t out[8] = {};
  COutStreamMemory small(out, 3);  // the literal a b c d needs 5 bytes
  EXPECT_EQ(codec.convert(&in, &small), kCodecOutputFull);
  EXPECT_EQ(small.tell(), 0);
  EXPECT_EQ(in.tell(), 5);  // the element that triggered the packet is given back
  COutStreamMemory room(out, 8);
  EXPECT_EQ(codec.convert(&in, &room), kCodecInputUsed);
  EXPECT_EQ(codec.finish(&room), kCodecDone);
  ASSERT_EQ(room.tell(), 7);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x03, 'a', 'b', 'c', 'd', 0x81, 'e'}));
}

TEST(RLECodecTest, RoundTrips) {
  for (int32_t number : {kCompressionRLE, kCompressionRLE2, kCompressionRLE4}) {
    for (const Bytes& sample : codec_test::sampleInputs()) {
      if (sample.size() % 4 != 0) {
        continue;
      }
      // The output must have room for a whole packet.
      codec_test::SRunResult packed = codec_test::runNumber(number, true, sample, 4, 1 + 128 * 4);
      ASSERT_TRUE(packed.ok);
      codec_test::SRunResult back = codec_test::runNumber(number, false, packed.output, 5, 2);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.output, sample);
    }
  }
}

}  // namespace

namespace {

TEST(RLECodecTest, PartialElementIsPushedBack) {
  // A literal of two RLE4 elements whose second element is cut after two
  // bytes: the first element comes out, the cut bytes stay in the input, and
  // the conversion waits for more (returns 1) with the position after the
  // whole element.
  for (int32_t number : {kCompressionRLE2, kCompressionRLE4}) {
    const int32_t size = number == kCompressionRLE2 ? 2 : 4;
    CCodec* codec = getCompressor(number, false);
    codec->reset();
    Bytes packet = {0x01};
    for (int32_t i = 0; i < size + size / 2; ++i) packet.push_back(static_cast<uint8_t>(0x10 + i));
    uint8_t out[16];
    CInStreamMemory in(packet.data(), static_cast<int32_t>(packet.size()));
    COutStreamMemory target(out, sizeof out);
    EXPECT_EQ(codec->convert(&in, &target), kCodecInputUsed) << number;
    EXPECT_EQ(in.tell(), 1 + size) << number;
    EXPECT_EQ(target.tell(), size) << number;
    // The rest of the element, handed over with the bytes left behind.
    Bytes rest(packet.begin() + 1 + size, packet.end());
    for (int32_t i = size / 2; i < size; ++i) rest.push_back(static_cast<uint8_t>(0x10 + size + i));
    CInStreamMemory more(rest.data(), static_cast<int32_t>(rest.size()));
    COutStreamMemory moreOut(out, sizeof out);
    EXPECT_EQ(codec->convert(&more, &moreOut), kCodecInputUsed) << number;
    EXPECT_EQ(more.tell(), size) << number;
    EXPECT_EQ(moreOut.tell(), size) << number;
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(out[i], 0x10 + size + i) << number;
    EXPECT_EQ(codec->finish(&moreOut), kCodecDone) << number;
    destroyCodec(codec);
  }
}

}  // namespace
