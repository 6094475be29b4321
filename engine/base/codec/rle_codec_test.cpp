#include "base/codec/rle_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Decoded in one call with room to spare, the packets go through the loop
// that writes 16 or 32 bytes at a time past their ends: every length of run and
// literal, in an order that mixes the two kinds, must still come out
// exactly, and the bytes after the output must stay untouched.
TEST(RLECodecTest, EveryPacketLengthDecodesInOneCall) {
  for (int32_t size : {1, 2, 4}) {
    const int32_t number = size == 1 ? kCompressionRLE : size == 2 ? kCompressionRLE2 : kCompressionRLE4;
    Bytes packed;
    Bytes expected;
    uint32_t state = 7;
    for (int32_t round = 0; round < 3; ++round) {
      for (int32_t elements = 1; elements <= 128; ++elements) {
        state = state * 1103515245u + 12345u;
        const bool run = ((state >> 16) & 1u) != 0;
        packed.push_back(static_cast<uint8_t>((run ? 0x80 : 0) | (elements - 1)));
        for (int32_t e = 0; e < (run ? 1 : elements); ++e) {
          for (int32_t b = 0; b < size; ++b) packed.push_back(static_cast<uint8_t>(state >> (8 + 3 * b + e)));
        }
        const size_t element = packed.size() - static_cast<size_t>(size);
        if (run) {
          for (int32_t e = 0; e < elements; ++e) {
            expected.insert(expected.end(), packed.begin() + static_cast<std::ptrdiff_t>(element), packed.end());
          }
        } else {
          expected.insert(expected.end(), packed.end() - elements * size, packed.end());
        }
      }
    }
    CCodec* codec = getCompressor(number, false);
    codec->reset();
    Bytes out(expected.size() + 1024, 0xEE);
    CInStreamMemory in(packed.data(), static_cast<int32_t>(packed.size()));
    COutStreamMemory target(out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(codec->convert(&in, &target), kCodecInputUsed) << size;
    EXPECT_EQ(codec->finish(&target), kCodecDone) << size;
    destroyCodec(codec);
    ASSERT_EQ(target.tell(), static_cast<int32_t>(expected.size())) << size;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << size;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected.size()), out.end(),
                            [](uint8_t byte) { return byte == 0xEE; }))
        << size;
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
