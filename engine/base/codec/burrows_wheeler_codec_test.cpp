/*
 * Checks the block transform against encoded blocks built by hand, then with longer input, refused
 * blocks and arbitrary columns, and ends with a short check of the move-to-front codec.
 * encodedBlock writes the stored format without using the encoder, so the two directions are
 * tested apart from each other and blocks that the encoder would not produce can be fed to the
 * decoder.
 */
#include "base/codec/burrows_wheeler_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"
#include "base/codec/move_to_front_codec.h"

using codec_test::Bytes;

namespace {

void appendWord(Bytes& bytes, uint32_t word) {
  for (int32_t i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
}

// count, last column, row of suffix 1, row of suffix 0.
Bytes encodedBlock(const Bytes& lastColumn, uint32_t rowOfSuffix1, uint32_t rowOfSuffix0) {
  Bytes bytes;
  // The count is the size of the column, so callers must include the row of the whole block.
  appendWord(bytes, static_cast<uint32_t>(lastColumn.size()));
  bytes.insert(bytes.end(), lastColumn.begin(), lastColumn.end());
  appendWord(bytes, rowOfSuffix1);
  appendWord(bytes, rowOfSuffix0);
  return bytes;
}

// Returns the whole run and not just the bytes, since some tests expect it to fail.
codec_test::SRunResult transform(const Bytes& input, bool forward) {
  CCodec* codec = getCodec(kCodecBurrowsWheeler, forward);
  codec_test::SRunResult run = codec_test::runCodec(codec, input);
  destroyCodec(codec);
  return run;
}

TEST(BurrowsWheelerTest, HandDerivedBlocks) {
  struct SCase {
    Bytes block;
    Bytes encoded;
  };
  const SCase cases[] = {
      // X: suffixes "X" (0), "" (1).
      {{'X'}, encodedBlock({'?', 'X'}, 1, 0)},
      // ab: "ab" (0), "b" (1), "" (2).
      {{'a', 'b'}, encodedBlock({'?', 'a', 'b'}, 1, 0)},
      // ba: "a" (1), "ba" (0), "" (2).
      {{'b', 'a'}, encodedBlock({'b', '?', 'a'}, 0, 1)},
      // aa: "a" is a prefix of "aa", so the longer one comes first.
      {{'a', 'a'}, encodedBlock({'?', 'a', 'a'}, 1, 0)},
      // bytes compare unsigned: 0x80 (1) after 0x01 (0).
      {{0x01, 0x80}, encodedBlock({'?', 0x01, 0x80}, 1, 0)},
  };
  for (const SCase& c : cases) {
    codec_test::SRunResult forward = transform(c.block, true);
    ASSERT_TRUE(forward.ok);
    EXPECT_EQ(forward.output, c.encoded);
    codec_test::SRunResult back = transform(c.encoded, false);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.output, c.block);
  }
}

TEST(BurrowsWheelerTest, BlocksOf2048) {
  Bytes input = codec_test::textBytes(5000);
  codec_test::SRunResult forward = transform(input, true);
  ASSERT_TRUE(forward.ok);
  // Three blocks: 2048, 2048 and 904 bytes, each with 12 bytes of framing
  // and one extra row.
  EXPECT_EQ(forward.output.size(), 5000u + 3 * 13);
  // 2049 is 0x0801, so the first two bytes are 1 and 8.
  EXPECT_EQ(forward.output[0] | forward.output[1] << 8, 2049);
  codec_test::SRunResult back = transform(forward.output, false);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, input);
}

TEST(BurrowsWheelerTest, InvalidBlocksFail) {
  Bytes zeroCount;
  // The stored count is the block length plus one, so even an empty block has 1.
  appendWord(zeroCount, 0);
  EXPECT_FALSE(transform(zeroCount, false).ok);
  Bytes hugeCount;
  // One above the largest count, 2049. The block is then filled to its full size, so a failure
  // cannot be put down to missing bytes.
  appendWord(hugeCount, 2050);
  hugeCount.resize(4 + 2050 + 8);
  EXPECT_FALSE(transform(hugeCount, false).ok);
  // Two rows allow only 0 and 1; the first case breaks the row of suffix 1, the second the row of
  // suffix 0.
  EXPECT_FALSE(transform(encodedBlock({'?', 'X'}, 2, 0), false).ok);
  EXPECT_FALSE(transform(encodedBlock({'?', 'X'}, 1, 7), false).ok);
}

TEST(BurrowsWheelerTest, ArbitraryBlocksNeverBreakTheDecoder) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Sizes run from 98 rows for seed 1 to 1941 for seed 20.
    Bytes column = codec_test::randomBytes(1 + seed * 97 % 2049, seed);
    // The remainders keep both rows below the count, so the block passes the decoder's checks
    // although its column is random.
    Bytes block = encodedBlock(column, seed * 31 % column.size(), seed * 7 % column.size());
    codec_test::SRunResult run = transform(block, false);
    ASSERT_TRUE(run.ok);
    // The output length depends on the count alone, even where the links run in a cycle that
    // misses some rows.
    EXPECT_EQ(run.output.size(), column.size() - 1);
  }
}

TEST(MoveToFrontTest, PositionsAndBack) {
  // 5 is at position 5, then at the front; 0 has moved back to position 1.
  CCodec* forward = getCodec(kCodecMoveToFront, true);
  codec_test::SRunResult run = codec_test::runCodec(forward, Bytes{5, 5, 0, 1, 5}, 1, 1);
  ASSERT_TRUE(run.ok);
  // After 5, 5, 0 the list starts 0, 5, 1, so 1 gives 2; then it starts 1, 0, 5, so 5 gives 2 as
  // well.
  EXPECT_EQ(run.output, (Bytes{5, 0, 1, 2, 2}));
  destroyCodec(forward);
  CCodec* inverse = getCodec(kCodecMoveToFront, false);
  codec_test::SRunResult back = codec_test::runCodec(inverse, run.output, 1, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, (Bytes{5, 5, 0, 1, 5}));
  destroyCodec(inverse);
}

}  // namespace
