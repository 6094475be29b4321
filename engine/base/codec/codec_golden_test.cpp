// The compressed bytes of every compression number, pinned by hashes over a
// fixed corpus. Archives and saves already written must stay readable and
// rebuilt ones byte-identical, so any change to a compressor's output (or to
// a decompressor's reading of it) shows up here first.

#include <gtest/gtest.h>

#include <cstdint>

#include "base/codec/codec.h"
#include "base/codec/codec_test_support.h"

using codec_test::Bytes;

namespace {

// FNV-1a, 64-bit: independent of every checksum the codecs use.
uint64_t fnv1a(uint64_t hash, const Bytes& bytes) {
  for (uint8_t byte : bytes) {
    hash = (hash ^ byte) * 0x100000001B3ull;
  }
  return hash;
}

uint64_t addLength(uint64_t hash, size_t length) {
  Bytes word(4);
  for (int32_t i = 0; i < 4; ++i) {
    word[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  }
  return fnv1a(hash, word);
}

// Every sample input, plus inputs long enough to fill the LZW dictionary
// (random bytes) and whole DBC blocks of each kind.
std::vector<Bytes> goldenCorpus() {
  std::vector<Bytes> corpus = codec_test::sampleInputs();
  corpus.push_back(codec_test::randomBytes(40000, 7));
  corpus.push_back(codec_test::textBytes(100000));
  Bytes mixed = Bytes(8192, 0x00);
  Bytes text = codec_test::textBytes(8192);
  Bytes noise = codec_test::randomBytes(8192, 9);
  mixed.insert(mixed.end(), text.begin(), text.end());
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  corpus.push_back(mixed);
  // Sizes that are multiples of four, for RLE2 and RLE4.
  for (Bytes& input : corpus) {
    input.resize(input.size() & ~size_t{3});
  }
  return corpus;
}

struct SGolden {
  int32_t number;
  uint64_t hash;     ///< over every compressed output, each after its length
  size_t totalSize;  ///< compressed bytes over the whole corpus
};

// Recorded from the compressors as they were when the formats were settled.
const SGolden kGolden[] = {
    {kCompressionNone, 0x8a0251b5b7756541ull, 359376},
    {kCompressionLZW, 0xa86e930bdf08d659ull, 138235},
    {kCompressionRLE, 0x24414931a3b4ea97ull, 290640},
    {kCompressionDBC, 0x760457b656eef0bbull, 122822},
    {kCompressionHuffman, 0x4b83697507d58863ull, 263269},
    {kCompressionFibonacci, 0x20f882fef8b3d63bull, 461637},
    {kCompressionRLE2, 0x07f36bf235fd6f86ull, 279761},
    {kCompressionRLE4, 0xd681540e137f866bull, 280237},
    {kCompressionPipeHuffman, 0xa1ea22245b871ef2ull, 125730},
    {kCompressionPipeLZW, 0x1c29787112118a8bull, 126789},
    {kCompressionPipeFibonacci, 0xae2bb39c1367308cull, 177710},
};

TEST(CodecGoldenTest, EveryNumberWritesTheRecordedBytes) {
  const std::vector<Bytes> corpus = goldenCorpus();
  for (const SGolden& golden : kGolden) {
    uint64_t hash = 0xCBF29CE484222325ull;
    size_t total = 0;
    for (const Bytes& input : corpus) {
      // Input in pieces of whole elements (RLE2 and RLE4 refuse a split
      // element), output in odd pieces: the bytes must not depend on them.
      codec_test::SRunResult packed = codec_test::runNumber(golden.number, true, input, 996, 1499);
      ASSERT_TRUE(packed.ok) << "number " << golden.number << ", input of " << input.size();
      hash = fnv1a(addLength(hash, packed.output.size()), packed.output);
      total += packed.output.size();
      codec_test::SRunResult unpacked = codec_test::runNumber(golden.number, false, packed.output);
      ASSERT_TRUE(unpacked.ok) << "number " << golden.number;
      ASSERT_EQ(unpacked.output, input) << "number " << golden.number;
    }
    EXPECT_EQ(hash, golden.hash) << "number " << golden.number << std::hex << " hash 0x" << hash
                                 << std::dec << " size " << total;
    EXPECT_EQ(total, golden.totalSize) << "number " << golden.number;
  }
}

}  // namespace
