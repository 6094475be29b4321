#include "base/codec/huffman_codec.h"

#include <gtest/gtest.h>

#include "base/codec/codec_test_support.h"

using codec_test::Bytes;

namespace {

// Checks the sibling property the coder relies on: keys never decrease with
// the index, every internal key is the sum of its children's weights, links
// agree both ways and every byte maps to its leaf.
void expectConsistent(const CHuffmanTree& tree) {
  int32_t lowest = tree.getNYT() != 0 ? tree.getNYT() : 1;
  for (int32_t i = lowest; i < kHuffmanRoot; ++i) {
    ASSERT_LE(tree.getNode(i).key, tree.getNode(i + 1).key) << "index " << i;
  }
  for (int32_t i = lowest; i <= kHuffmanRoot; ++i) {
    const CHuffmanTree::SNode& node = tree.getNode(i);
    if (tree.isLeaf(i)) {
      if (i != tree.getNYT()) {
        ASSERT_EQ(tree.getLeaf(node.value), i);
      }
      continue;
    }
    int32_t right = node.value;
    ASSERT_GE(right - 1, lowest);
    ASSERT_EQ(tree.getNode(right).parent, i);
    ASSERT_EQ(tree.getNode(right - 1).parent, i);
    ASSERT_EQ(node.key >> 1, (tree.getNode(right).key >> 1) + (tree.getNode(right - 1).key >> 1));
  }
}

TEST(HuffmanCodecTest, FirstByteIsItsRawBits) {
  codec_test::SRunResult run = codec_test::runNumber(kCompressionHuffman, true, Bytes{0x41});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{0x41}));
}

TEST(HuffmanCodecTest, HandDerivedStreams) {
  // A A: the raw A, then A's path (it is the root's right child): bit 1. The
  // last byte is filled with the NYT's path (0) and zeros: 0000 0001.
  codec_test::SRunResult twice = codec_test::runNumber(kCompressionHuffman, true, Bytes{'A', 'A'});
  ASSERT_TRUE(twice.ok);
  EXPECT_EQ(twice.output, (Bytes{0x41, 0x01}));

  // A B: the raw A; the NYT's path (0) and B = 0100 0010 raw, least
  // significant bit first: 0, 0,1,0,0,0,0,1,0. The NYT is now under node 510
  // (path 1 0), which fills the rest: 1000 0100, 0000 0010.
  codec_test::SRunResult pair = codec_test::runNumber(kCompressionHuffman, true, Bytes{'A', 'B'});
  ASSERT_TRUE(pair.ok);
  EXPECT_EQ(pair.output, (Bytes{0x41, 0x84, 0x02}));

  codec_test::SRunResult back =
      codec_test::runNumber(kCompressionHuffman, false, Bytes{0x41, 0x84, 0x02}, 1, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, (Bytes{'A', 'B'}));
}

TEST(HuffmanCodecTest, OutputLimitStopsAtThePadding) {
  // Zero padding after A B walks to leaf A: without a limit the decoder
  // delivers bytes that were never sent; the limit stops it.
  const Bytes zeroPadded = {0x41, 0x84, 0x00};
  codec_test::SRunResult unlimited = codec_test::runNumber(kCompressionHuffman, false, zeroPadded);
  ASSERT_TRUE(unlimited.ok);
  EXPECT_GT(unlimited.output.size(), 2u);
  CHuffmanDecompress limited;
  limited.setOutputLimit(2);
  codec_test::SRunResult run = codec_test::runCodec(&limited, zeroPadded);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.output, (Bytes{'A', 'B'}));
}

TEST(HuffmanCodecTest, TreeKeepsTheSiblingProperty) {
  CHuffmanTree tree;
  tree.reset();
  Bytes data = codec_test::randomBytes(20000, 21);
  for (size_t i = 0; i < data.size(); ++i) {
    // Skewed: low values far more often, all 256 eventually.
    int32_t byte = i < 256 ? static_cast<int32_t>(i) : (data[i] * data[i]) >> 8;
    int32_t leaf = tree.getLeaf(byte);
    if (leaf == 0) {
      leaf = tree.addSymbol(byte);
      ASSERT_GT(leaf, 0);
    }
    tree.update(leaf);
    if (i % 97 == 0 || i < 600) {
      expectConsistent(tree);
    }
  }
  EXPECT_EQ(tree.getNYT(), 0);       // every byte has a leaf
  EXPECT_EQ(tree.addSymbol(7), -1);  // and there is no room for more
  expectConsistent(tree);
}

TEST(HuffmanCodecTest, DecoderUpdateAndStepLanesMatchThePlainTree) {
  // Two trees take the same symbols: one by update, the other as the decoder
  // does (walking down with recorded ancestors, updateAlong, step lanes kept).
  // After every symbol both hold the same nodes, and every lane still marked
  // valid equals a fresh rebuild of it.
  CHuffmanTree plain, walked;
  plain.reset();
  walked.reset();
  walked.keepSteps(true);
  const Bytes noise = codec_test::randomBytes(30000, 5);
  for (size_t i = 0; i < noise.size(); ++i) {
    uint16_t ancestors[kHuffmanNodes];
    int32_t depth = 0;
    int32_t node = kHuffmanRoot;
    uint32_t bits = static_cast<uint32_t>(noise[i]) * 2654435761u;
    // Skewed choices: a 1 bit three times in four, so paths vary in length.
    while (!walked.isLeaf(node)) {
      // The decoder rebuilds a node's lanes when its walk finds them dropped.
      if ((walked.steps(node) & kHuffmanStepInvalid) != 0) walked.refreshSteps(node);
      ancestors[depth++] = static_cast<uint16_t>(node);
      bits = bits * 1103515245u + 12345u;
      node = walked.getNode(node).value - ((bits >> 16) % 4 == 0 ? 1 : 0);
    }
    int32_t leaf = node;
    if (walked.getNode(leaf).key == 0) {
      int32_t byte = noise[i];
      while (walked.getLeaf(byte) != 0) byte = (byte + 1) & 0xFF;
      if (walked.getNYT() == 0) break;
      leaf = walked.addSymbol(byte);
      ASSERT_EQ(plain.addSymbol(byte), leaf);
    }
    plain.update(leaf);
    walked.updateAlong(leaf, node, ancestors, depth);
    for (int32_t k = 1; k < kHuffmanNodes; ++k) {
      const CHuffmanTree::SNode& a = plain.getNode(k);
      const CHuffmanTree::SNode& b = walked.getNode(k);
      ASSERT_TRUE(a.key == b.key && a.value == b.value && (a.key == 0 || a.parent == b.parent))
          << "symbol " << i << " node " << k;
    }
    if (i % 13 == 0) {
      for (int32_t k = 1; k < kHuffmanNodes; ++k) {
        const uint64_t lanes = walked.steps(k);
        if ((lanes & kHuffmanStepInvalid) != 0) continue;
        ASSERT_EQ(walked.refreshSteps(k), lanes) << "symbol " << i << " node " << k;
      }
    }
  }
  expectConsistent(walked);
}

TEST(HuffmanCodecTest, SkewedDataShrinksAndRoundTrips) {
  Bytes data;
  Bytes noise = codec_test::randomBytes(150000, 8);
  for (uint8_t value : noise) {
    int32_t zeros = __builtin_ctz(value | 0x100u);
    data.push_back(static_cast<uint8_t>('a' + zeros));
  }
  codec_test::SRunResult packed = codec_test::runNumber(kCompressionHuffman, true, data);
  ASSERT_TRUE(packed.ok);
  EXPECT_LT(packed.output.size(), data.size() / 3);
  codec_test::SRunResult back =
      codec_test::runNumber(kCompressionHuffman, false, packed.output, 7, 3);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.output, data);
}

TEST(HuffmanCodecTest, ArbitraryInputNeverBreaksTheDecoder) {
  // Every symbol after the first costs at least one bit, so noise can never
  // decode to more than eight bytes per input byte; chunking must not change
  // what comes out.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const Bytes noise = codec_test::randomBytes(4000, seed);
    const codec_test::SRunResult chunked = codec_test::runNumber(kCompressionHuffman, false, noise, 13, 7);
    const codec_test::SRunResult whole = codec_test::runNumber(kCompressionHuffman, false, noise);
    EXPECT_LE(chunked.output.size(), noise.size() * 8 + 1) << seed;
    EXPECT_GT(chunked.output.size(), 0u) << seed;
    EXPECT_EQ(chunked.output, whole.output) << seed;
  }
}

}  // namespace
