/*
 * Checks the text armour in both directions against characters worked out by hand, then against
 * generated inputs, and checks that a conversion can move to a second output stream when the first
 * is full. The armour and unarmour helpers each take a new codec from getCodec and destroy it
 * after one run, so no leftover bits pass from one expectation to the next.
 */
#include "base/codec/armour_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "base/codec/codec_test_support.h"
#include "base/io/memory_stream.h"

using codec_test::Bytes;

namespace {

std::string armour(const Bytes& input) {
  CCodec* codec = getCodec(kCodecArmour, true);
  codec_test::SRunResult run = codec_test::runCodec(codec, input, 1, 1);
  destroyCodec(codec);
  EXPECT_TRUE(run.ok);
  return std::string(run.output.begin(), run.output.end());
}

Bytes unarmour(const std::string& text) {
  CCodec* codec = getCodec(kCodecArmour, false);
  codec_test::SRunResult run = codec_test::runCodec(codec, Bytes(text.begin(), text.end()), 3, 1);
  destroyCodec(codec);
  EXPECT_TRUE(run.ok);
  return run.output;
}

TEST(ArmourCodecTest, HandDerivedCharacters) {
  EXPECT_EQ(armour({0x00}), "!!");
  EXPECT_EQ(armour({0xFF}), "z*");             // 63, then the remaining two bits: 3
  EXPECT_EQ(armour({'a', 'b', 'c'}), "U4qK");  // 0x636261 in 6-bit groups: 33, 9, 54, 24
  EXPECT_EQ(armour({}), "");
}

TEST(ArmourCodecTest, ArmouredLength) {
  EXPECT_EQ(getArmouredLength(0), 0);
  EXPECT_EQ(getArmouredLength(1), 2);
  EXPECT_EQ(getArmouredLength(3), 4);
  // 32 bits need five full characters and a sixth for the last 2 bits: (32 + 5) / 6 = 6.
  EXPECT_EQ(getArmouredLength(4), 6);
  for (int32_t n = 0; n < 40; ++n) {
    EXPECT_EQ(static_cast<int32_t>(armour(codec_test::randomBytes(n, 3)).size()),
              getArmouredLength(n));
  }
}

TEST(ArmourCodecTest, UnarmourIsLenient) {
  EXPECT_EQ(unarmour("U4qK"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(unarmour("U4\r\nqK"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(unarmour(" U 4 q K "), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(unarmour("O"), unarmour("0"));
  // Two characters are needed to compare a decoded byte: one alone carries 6 bits, which finish
  // drops.
  EXPECT_EQ(unarmour("OO"), unarmour("00"));
  EXPECT_EQ(unarmour("Il"), unarmour("11"));
  // 12 zero bits make one byte, and the other 4 bits are dropped.
  EXPECT_EQ(unarmour("!!"), (Bytes{0x00}));
}

TEST(ArmourCodecTest, RoundTrips) {
  for (const Bytes& sample : codec_test::sampleInputs()) {
    EXPECT_EQ(unarmour(armour(sample)), sample);
  }
}

TEST(ArmourCodecTest, FullOutputLosesNothing) {
  CAsciiArmor codec;
  codec.reset();
  const uint8_t input[3] = {'a', 'b', 'c'};
  CInStreamMemory in(input, 3);
  char text[4] = {};
  COutStreamMemory two(text, 2);
  // Two characters carry 12 of the 24 bits. The rest is still in the codec or in the input stream,
  // so both objects must be used again for the second half.
  EXPECT_EQ(codec.convert(&in, &two), kCodecOutputFull);
  COutStreamMemory rest(text + 2, 2);
  EXPECT_EQ(codec.convert(&in, &rest), kCodecInputUsed);
  // 24 bits fill exactly four characters, so finish has nothing to add to a stream that is already
  // full.
  EXPECT_EQ(codec.finish(&rest), kCodecDone);
  EXPECT_EQ(std::string(text, 4), "U4qK");
}

}  // namespace
