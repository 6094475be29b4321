#include "base/codec/fibonacci_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"

using codec_test::Bytes;

namespace {

TEST(FibonacciCodecTest, Codes) {
  struct SCase {
    int32_t value;
    uint32_t bits;  // in write order, first bit in bit 0
    int32_t length;
  };
  const SCase cases[] = {
      {1, 0x3, 2},                                                 // 1: bits 1,1
      {2, 0x6, 3},                                                 // 2: bits 0,1,1
      {3, 0xC, 4},                                                 // 3: bits 0,0,1,1
      {4, 0xD, 4},                                                 // 3 + 1: bits 1,0,1,1
      {12, 0x35, 6},                                               // 8 + 3 + 1: bits 1,0,1,0,1,1
      {256, (1u << 1) | (1u << 6) | (1u << 11) | (1u << 12), 13},  // 233 + 21 + 2
  };
  for (const SCase& c : cases) {
    int32_t length = 0;
    EXPECT_EQ(fibonacciCode(c.value, &length), c.bits | (1u << (c.length - 1))) << c.value;
    EXPECT_EQ(length, c.length) << c.value;
  }
}

TEST(FibonacciCodecTest, BytesBecomeCodes) {
  // Byte 0 -> 1,1; byte 1 -> 0,1,1: 11 011 packed as 0001 1011.
  codec_test::SRunResult run = codec_test::runNumber(kCompressionFibonacci, true, Bytes{0, 1});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x1B}));
  // Byte 255 takes 13 bits: two bytes.
  codec_test::SRunResult top = codec_test::runNumber(kCompressionFibonacci, true, Bytes{255});
  ASSERT_TRUE(top.ok);
  EXPECT_EQ(top.output, (Bytes{0x42, 0x18}));
}

TEST(FibonacciCodecTest, DecodesHandBuiltBits) {
  codec_test::SRunResult run = codec_test::runNumber(kCompressionFibonacci, false, Bytes{0x1B});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0, 1}));  // the three zero bits of padding are no code
  codec_test::SRunResult top =
      codec_test::runNumber(kCompressionFibonacci, false, Bytes{0x42, 0x18}, 1, 1);
  ASSERT_TRUE(top.ok);
  EXPECT_EQ(top.output, (Bytes{255}));
}

TEST(FibonacciCodecTest, ValuesAboveTheByteRangeFail) {
  // 233 + 34 = 267: term bits 7 and 11, closing bit 12 -> 0x1880.
  EXPECT_FALSE(codec_test::runNumber(kCompressionFibonacci, false, Bytes{0x80, 0x18}).ok);
  // Thirteen bits without a closing pair can only continue into a term above 233.
  EXPECT_FALSE(codec_test::runNumber(kCompressionFibonacci, false, Bytes{0x00, 0x00}).ok);
}

TEST(FibonacciCodecTest, StaysFailedWhenDrivenOnAfterAnOverlongCode) {
  // A fuzzer's input: a pipe that seeks decodes ahead, and reading must not
  // go on after a seek met a failure. Thirteen zero bits fail; the ones that
  // follow, over further calls, would close a code of 15 bits or more whose
  // terms lie beyond the table of twelve (a read out of bounds).
  CCodec* codec = getCompressor(kCompressionFibonacci, false);
  codec->reset();
  const uint8_t zeros[2] = {0x00, 0x00};
  const uint8_t ones[2] = {0xFF, 0xFF};
  uint8_t out[16];
  CInStreamMemory first(zeros, 2);
  COutStreamMemory firstOut(out, 16);
  EXPECT_EQ(codec->convert(&first, &firstOut), kCodecFailed);
  for (int32_t call = 0; call < 8; ++call) {
    CInStreamMemory more(ones, 2);
    COutStreamMemory moreOut(out, 16);
    EXPECT_EQ(codec->convert(&more, &moreOut), kCodecFailed) << call;
    EXPECT_EQ(moreOut.tell(), 0) << call;
  }
  destroyCodec(codec);
}

TEST(FibonacciCodecTest, RoundTripsEveryByte) {
  Bytes all;
  for (int32_t i = 0; i < 256 * 3; ++i) {
    all.push_back(static_cast<uint8_t>(i * 37));
  }
  codec_test::SRunResult packed = codec_test::runNumber(kCompressionFibonacci, true, all, 5, 1);
  ASSERT_TRUE(packed.ok);
  codec_test::SRunResult back =
      codec_test::runNumber(kCompressionFibonacci, false, packed.output, 1, 2);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, all);
}

}  // namespace
