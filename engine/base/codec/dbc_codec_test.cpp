/*
 * Checks the DBC codec from both sides: compressed output is compared byte for byte with blocks
 * written out by hand, and hand-built, damaged or cut streams are fed to the decoder. Expected
 * headers are assembled here rather than with writeDBCHeader, so a mistake in the codec's own
 * header code cannot cancel itself out. Most cases run a whole conversion through the shared
 * helper; those that depend on stream positions or on state kept between calls drive a codec
 * directly and must reset and destroy it themselves.
 */
#include "base/codec/dbc_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"
#include "base/io/memory_stream.h"

using codec_test::Bytes;

namespace {

// Appends a block header, field by field, little-endian.
void appendHeader(Bytes& bytes, uint32_t compression, uint32_t stored, uint32_t decoded) {
  for (uint32_t word : {compression, stored, decoded}) {
    for (int32_t i = 0; i < 4; ++i) {
      // The cast keeps the lowest byte of the shifted word: 8192 (0x2000) becomes 00 20 00 00.
      bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  }
}

TEST(DBCCodecTest, ZeroBlockChoosesRle4) {
  codec_test::SRunResult run = codec_test::runNumber(kCompressionDBC, true, Bytes(8192, 0));
  ASSERT_TRUE(run.ok);
  Bytes expected;
  appendHeader(expected, 7, 80, 8192);
  // 16 groups of 5 bytes make the 80 stored bytes, so each group stands for 512 zeros. Fibonacci
  // would need 2 bits a byte, 2048 bytes in all, and Huffman 8 + 8191 bits, 1025 bytes.
  for (int32_t i = 0; i < 16; ++i) {
    expected.insert(expected.end(), {0xFF, 0x00, 0x00, 0x00, 0x00});
  }
  EXPECT_EQ(run.output, expected);
}

TEST(DBCCodecTest, IncompressibleBlockIsStored) {
  Bytes input = codec_test::randomBytes(100, 4);
  codec_test::SRunResult run = codec_test::runNumber(kCompressionDBC, true, input);
  ASSERT_TRUE(run.ok);
  Bytes expected;
  // Storing caps the growth at the 12 header bytes. The block is shorter than 8192 because finish
  // closes it.
  appendHeader(expected, 0, 100, 100);
  expected.insert(expected.end(), input.begin(), input.end());
  EXPECT_EQ(run.output, expected);
}

TEST(DBCCodecTest, DecodesHandBuiltBlocks) {
  Bytes stream;
  appendHeader(stream, 0, 3, 3);  // stored
  stream.insert(stream.end(), {'x', 'y', 'z'});
  appendHeader(stream, 2, 2, 5);  // RLE: a run of five A
  stream.insert(stream.end(), {0x84, 'A'});
  appendHeader(stream, 4, 1, 1);  // Huffman: the raw bits of Q
  // In a fresh Huffman tree the root is still the NYT, so the path before the raw bits is empty.
  stream.push_back('Q');
  appendHeader(stream, 5, 1, 2);  // Fibonacci: bytes 0 and 1 (bits 11 011)
  stream.push_back(0x1B);
  // 1 and 5 are shorter than a header, 1000 is longer than the whole 55-byte stream.
  for (int32_t piece : {1, 5, 1000}) {
    codec_test::SRunResult run = codec_test::runNumber(kCompressionDBC, false, stream, piece, 2);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.output, (Bytes{'x', 'y', 'z', 'A', 'A', 'A', 'A', 'A', 'Q', 0, 1}));
  }
}

TEST(DBCCodecTest, InvalidHeadersFail) {
  struct SCase {
    uint32_t compression, stored, decoded;
  };
  const SCase cases[] = {
      {8, 1, 1},     // no such number
      {3, 1, 1},     // DBC inside DBC
      {2, 5, 4},     // stored more than decoded
      {2, 2, 9000},  // larger than a block
      {0, 2, 3},     // stored block with two sizes
      {0xFFFFFFFF, 0, 0},
  };
  for (const SCase& c : cases) {
    Bytes stream;
    appendHeader(stream, c.compression, c.stored, c.decoded);
    // A stream that ends inside a block still counts as a success, so the filler covers every
    // stored size in the table: a failure must come from the header.
    stream.resize(stream.size() + 16, 0x84);
    EXPECT_FALSE(codec_test::runNumber(kCompressionDBC, false, stream).ok) << c.compression;
  }
}

TEST(DBCCodecTest, BlockThatDecodesToTheWrongSizeFails) {
  Bytes shortBlock;
  // This header is valid in itself (2 <= 6 <= 8192); only decoding the data can reveal the
  // mismatch.
  appendHeader(shortBlock, 2, 2, 6);  // a run of five cannot fill six bytes
  shortBlock.insert(shortBlock.end(), {0x84, 'A'});
  EXPECT_FALSE(codec_test::runNumber(kCompressionDBC, false, shortBlock).ok);
  Bytes longBlock;
  appendHeader(longBlock, 2, 2, 4);  // nor four
  longBlock.insert(longBlock.end(), {0x84, 'A'});
  EXPECT_FALSE(codec_test::runNumber(kCompressionDBC, false, longBlock).ok);
}

TEST(DBCCodecTest, TruncatedStreamKeepsCompleteBlocks) {
  Bytes stream;
  appendHeader(stream, 0, 2, 2);
  stream.insert(stream.end(), {'o', 'k'});
  appendHeader(stream, 0, 4, 4);
  stream.insert(stream.end(), {'c', 'u'});  // two of four bytes
  codec_test::SRunResult run = codec_test::runNumber(kCompressionDBC, false, stream);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{'o', 'k'}));
  // The first block takes 14 bytes, which leaves 6 of the second header's 12.
  stream.resize(20);  // header cut short
  run = codec_test::runNumber(kCompressionDBC, false, stream);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{'o', 'k'}));
}

TEST(DBCCodecTest, RoundTripsManyBlocks) {
  // The 39000 bytes make four full blocks and one of 6232. The third block mixes text with noise
  // and the fourth noise with spaces, so neighbouring blocks differ in content.
  Bytes input = codec_test::textBytes(20000);
  Bytes noise = codec_test::randomBytes(9000, 6);
  input.insert(input.end(), noise.begin(), noise.end());
  input.insert(input.end(), 10000, 0x20);
  codec_test::SRunResult packed = codec_test::runNumber(kCompressionDBC, true, input, 5000, 100);
  ASSERT_TRUE(packed.ok);
  EXPECT_LT(packed.output.size(), input.size());
  codec_test::SRunResult back = codec_test::runNumber(kCompressionDBC, false, packed.output, 77, 3);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, input);
}

TEST(DBCCodecTest, OutputSizeSkipsWholeBlocks) {
  Bytes input = codec_test::textBytes(40000);
  Bytes packed = codec_test::runNumber(kCompressionDBC, true, input).output;
  CCodec* codec = getCompressor(kCompressionDBC, false);
  codec->reset();
  CInStreamMemory in(packed.data(), static_cast<int32_t>(packed.size()));
  // Two blocks end at 16384, within the limit; the third must be decoded for the other 3616 bytes,
  // which leaves the codec in the middle of a block.
  EXPECT_EQ(codec->outputSize(&in, 20000, true), 20000);
  // What follows continues at byte 20000.
  Bytes next(10);
  COutStreamMemory out(next.data(), 10);
  EXPECT_EQ(codec->convert(&in, &out), kCodecOutputFull);
  EXPECT_TRUE(std::equal(next.begin(), next.end(), input.begin() + 20000));
  // The codec still holds the rest of the third block, which must go before a stream is read from
  // its first header.
  codec->reset();
  CInStreamMemory all(packed.data(), static_cast<int32_t>(packed.size()));
  EXPECT_EQ(codec->outputSize(&all, -1, true), 40000);
  destroyCodec(codec);
}

TEST(DBCCodecTest, ArbitraryInputNeverBreaksTheDecoder) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Bytes stream;
    Bytes body = codec_test::randomBytes(3000, seed);
    // The remainders run through all eight numbers; 3 is replaced because its header would be
    // refused before any data is decoded. Number 0 is refused too, as its two sizes differ.
    appendHeader(stream, seed % 8 == 3 ? 1 : seed % 8, 3000, 8192);
    stream.insert(stream.end(), body.begin(), body.end());
    // The result is ignored on purpose: random data may decode or fail, and the run only has to
    // come back.
    codec_test::runNumber(kCompressionDBC, false, stream, 500, 64);
  }
}

}  // namespace

namespace {

TEST(DBCCodecTest, PartialHeaderIsPushedBack) {
  // A stored block of three bytes, then 7 bytes of the next header: the
  // block comes out and the seven bytes stay in the input (the conversion
  // returns 1), so the input's position stands at the next header.
  const Bytes stream = {0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c',
                        0, 0, 0, 0, 2, 0, 0};
  CCodec* codec = getCompressor(kCompressionDBC, false);
  codec->reset();
  uint8_t out[16];
  CInStreamMemory in(stream.data(), static_cast<int32_t>(stream.size()));
  COutStreamMemory target(out, sizeof out);
  EXPECT_EQ(codec->convert(&in, &target), kCodecInputUsed);
  EXPECT_EQ(in.tell(), 15);
  ASSERT_EQ(target.tell(), 3);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{'a', 'b', 'c'}));
  // Starts with the same seven bytes that were pushed back, now with the rest of their block. The
  // codec is not reset in between, so a header fragment kept inside it would shift this one.
  const Bytes next = {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'd', 'e'};
  CInStreamMemory more(next.data(), static_cast<int32_t>(next.size()));
  COutStreamMemory moreOut(out, sizeof out);
  EXPECT_EQ(codec->convert(&more, &moreOut), kCodecInputUsed);
  EXPECT_EQ(more.tell(), 14);
  ASSERT_EQ(moreOut.tell(), 2);
  EXPECT_EQ(Bytes(out, out + 2), (Bytes{'d', 'e'}));
  destroyCodec(codec);
}

}  // namespace
