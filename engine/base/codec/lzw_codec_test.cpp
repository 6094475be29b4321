#include "base/codec/lzw_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"

using codec_test::Bytes;

namespace {

TEST(LZWCodecTest, WritesShortCodesAgainstTheLargestCode) {
  // a b a b a b: codes 97 and 98 in 8 bits each (M = 255), then 256 in one
  // bit (M = 256: only its top bit is written) and 256 in two bits (M = 257).
  //   97  = 0110 0001 -> bits 0,1,1,0,0,0,0,1
  //   98  = 0110 0010 -> bits 0,1,1,0,0,0,1,0
  //   256 against 1 0000 0000 -> bit 1
  //   256 against 1 0000 0001 -> bits 1,0
  // Packed first bit in bit 0: 1000 0110, 0100 0110, 0000 0011.
  codec_test::SRunResult run =
      codec_test::runNumber(kCompressionLZW, true, Bytes{0x61, 0x62, 0x61, 0x62, 0x61, 0x62});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x86, 0x46, 0x03}));

  codec_test::SRunResult back = codec_test::runNumber(kCompressionLZW, false, run.output);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, (Bytes{0x61, 0x62, 0x61, 0x62, 0x61, 0x62}));
}

TEST(LZWCodecTest, ReaderHasTheEntryAfterTheSecondCode) {
  // 97, 98 and then a single 1 bit: code 256, which exists as soon as 98 was read.
  codec_test::SRunResult run =
      codec_test::runNumber(kCompressionLZW, false, Bytes{0x86, 0x46, 0x01});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x61, 0x62, 0x61, 0x62}));
}

TEST(LZWCodecTest, DictionaryWidthAndReset) {
  CLZWDictionary dictionary;
  dictionary.init(kLZWCapacity, kLZWInitialWidth);
  EXPECT_EQ(dictionary.getNextCode(), 256);
  EXPECT_EQ(dictionary.getWidth(), 8);
  EXPECT_TRUE(dictionary.add('b', 'a'));
  EXPECT_EQ(dictionary.getWidth(), 9);
  EXPECT_EQ(dictionary.findChild('a', 'b'), 256);
  EXPECT_EQ(dictionary.findChild('a', 'c'), -1);
  while (dictionary.getNextCode() < 512) {
    EXPECT_TRUE(dictionary.add(0, 0));
  }
  EXPECT_EQ(dictionary.getWidth(), 9);
  EXPECT_TRUE(dictionary.add(0, 0));
  EXPECT_EQ(dictionary.getWidth(), 10);
  while (dictionary.getNextCode() < kLZWCapacity) {
    EXPECT_TRUE(dictionary.add(1, 1));
  }
  EXPECT_EQ(dictionary.getWidth(), 13);
  EXPECT_FALSE(dictionary.add(2, 2));  // full: reset, entry dropped
  EXPECT_EQ(dictionary.getNextCode(), 256);
  EXPECT_EQ(dictionary.getWidth(), 8);
  EXPECT_EQ(dictionary.findChild('a', 'b'), -1);
}

TEST(LZWCodecTest, RoundTripAcrossDictionaryResets) {
  // Random bytes make about one code per byte, so 60000 of them fill the
  // 8192-code dictionary several times.
  Bytes input = codec_test::randomBytes(60000, 11);
  Bytes text = codec_test::textBytes(200000);
  for (const Bytes& sample : {input, text}) {
    codec_test::SRunResult packed = codec_test::runNumber(kCompressionLZW, true, sample);
    ASSERT_TRUE(packed.ok);
    codec_test::SRunResult back =
        codec_test::runNumber(kCompressionLZW, false, packed.output, 3, 5);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.output, sample);
  }
}

TEST(LZWCodecTest, ArbitraryInputNeverBreaksTheDecoder) {
  // Every bit string decodes to something (no code above M can be read), so
  // random input must simply decode without touching memory it does not own.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    codec_test::SRunResult run =
        codec_test::runNumber(kCompressionLZW, false, codec_test::randomBytes(5000, seed), 17, 9);
    EXPECT_TRUE(run.ok);
  }
}

TEST(LZWCodecTest, TruncatedInputDecodesWhatIsComplete) {
  Bytes input = codec_test::textBytes(3000);
  Bytes packed = codec_test::runNumber(kCompressionLZW, true, input).output;
  packed.resize(packed.size() / 2);
  codec_test::SRunResult run = codec_test::runNumber(kCompressionLZW, false, packed);
  ASSERT_TRUE(run.ok);
  ASSERT_LT(run.output.size(), input.size());
  EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), input.begin()));
}

TEST(LZWCodecTest, InputOfOnlyOneBitsDecodesToARunOfTheLargestCodes) {
  // Every code read is M itself (its one bits all matched), and every string
  // is made of byte 0xFF; the lengths follow from the dictionary rule worked
  // by hand: 8 bytes give 90 output bytes, 32 give 1024, 64 give 3481. A
  // whole 64-bit gather of one bits is where a bit scan has nothing to find.
  struct SCase {
    size_t inputBytes;
    size_t outputBytes;
  };
  for (const SCase& c : {SCase{8, 90}, SCase{32, 1024}, SCase{64, 3481}}) {
    const Bytes ones(c.inputBytes, 0xFF);
    for (int32_t chunk : {1 << 30, 1, 7}) {
      codec_test::SRunResult run = codec_test::runNumber(kCompressionLZW, false, ones, chunk, chunk > 4096 ? 1 << 16 : chunk);
      ASSERT_TRUE(run.ok) << c.inputBytes << " in pieces of " << chunk;
      EXPECT_EQ(run.output, Bytes(c.outputBytes, 0xFF)) << c.inputBytes << " in pieces of " << chunk;
    }
  }
}

}  // namespace
