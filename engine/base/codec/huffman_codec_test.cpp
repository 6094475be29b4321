#include "base/codec/huffman_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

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
    const CHuffmanTree::SNode node = tree.getNode(i);
    ASSERT_EQ(tree.getGrandparent(i), tree.getNode(node.parent).parent) << "index " << i;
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
    ASSERT_EQ(tree.childValues()[i], tree.getNode(right - 1).value | uint32_t{tree.getNode(right).value} << 16)
        << "index " << i;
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

// The update rule written out plainly, every search a scan node by node,
// as a yardstick for the tree's galloping searches and its split arrays.
struct SPlainTree {
  CHuffmanTree::SNode nodes[kHuffmanNodes] = {};
  int32_t nextFree = kHuffmanRoot;

  bool leaf(int32_t i) const { return (nodes[i].key & 1u) == 0; }
  void place(int32_t i) {
    if (!leaf(i)) nodes[nodes[i].value].parent = nodes[nodes[i].value - 1].parent = static_cast<uint16_t>(i);
  }
  void add(int32_t byte) {
    const int32_t n = nextFree;
    if (n == 1) {
      nodes[1].value = static_cast<uint16_t>(byte);
      nextFree = 0;
      return;
    }
    nodes[n].key = 1;
    nodes[n].value = static_cast<uint16_t>(n - 1);
    nodes[n - 1] = {static_cast<uint16_t>(n), static_cast<uint16_t>(byte), 0};
    nodes[n - 2] = {static_cast<uint16_t>(n), 0, 0};
    nextFree = n - 2;
  }
  int32_t slide(int32_t p) {
    const uint32_t k = nodes[p].key;
    int32_t t = p + 1;
    if (!leaf(p) && p + 2 < kHuffmanNodes && k > nodes[p + 2].key) {
      t = p + 2;
      while (t + 1 < kHuffmanRoot && nodes[t + 1].key < k) ++t;
    }
    if (t >= kHuffmanRoot) return p;
    std::swap(nodes[p].key, nodes[t].key);
    std::swap(nodes[p].value, nodes[t].value);
    place(p);
    place(t);
    return t;
  }
  void update(int32_t q) {
    int32_t p = q;
    if (nodes[q].parent == q + 1) {
      nodes[q].key += 2;
      p = q + 1;
    } else {
      int32_t r = q;
      while (r + 1 < kHuffmanRoot && nodes[r + 1].key == nodes[q].key) ++r;
      std::swap(nodes[q].value, nodes[r].value);
      p = r;
    }
    nodes[p].key += 2;
    int32_t f = nodes[p].parent;
    while (f != 0) {
      while (p < kHuffmanRoot && nodes[p].key > nodes[p + 1].key) {
        const int32_t moved = slide(p);
        if (moved == p) break;
        p = moved;
      }
      p = leaf(p) ? nodes[p].parent : f;
      f = nodes[p].parent;
      nodes[p].key += 2;
    }
  }
};

TEST(HuffmanCodecTest, TreeMatchesThePlainRuleNodeForNode) {
  // Three mixes: long blocks of equal weights (noise over all bytes), a
  // skewed one, and one whose favourite byte changes every few thousand
  // symbols so that heavy subtrees keep overtaking each other.
  for (int32_t mix = 0; mix < 3; ++mix) {
    CHuffmanTree tree;
    tree.reset();
    SPlainTree plain;
    const Bytes noise = codec_test::randomBytes(40000, 31 + static_cast<uint32_t>(mix));
    for (size_t i = 0; i < noise.size(); ++i) {
      int32_t byte = noise[i];
      if (mix == 1) byte = (byte * byte) >> 10;
      if (mix == 2 && byte < 160) byte = static_cast<int32_t>((i / 3000) * 37 + (byte & 3)) & 0xFF;
      int32_t leaf = tree.getLeaf(byte);
      if (leaf == 0) {
        leaf = tree.addSymbol(byte);
        ASSERT_GT(leaf, 0);
        plain.add(byte);
      }
      tree.update(leaf);
      int32_t plainLeaf = 0;
      for (int32_t k = 1; k < kHuffmanNodes && plainLeaf == 0; ++k)
        if (plain.leaf(k) && k > plain.nextFree && plain.nodes[k].value == byte) plainLeaf = k;
      ASSERT_EQ(plainLeaf, leaf) << "mix " << mix << " symbol " << i;  // the position before update
      plain.update(plainLeaf);
      for (int32_t k = 1; k < kHuffmanNodes; ++k) {
        const CHuffmanTree::SNode a = tree.getNode(k);
        const CHuffmanTree::SNode& b = plain.nodes[k];
        ASSERT_TRUE(a.key == b.key && a.value == b.value && a.parent == b.parent)
            << "mix " << mix << " symbol " << i << " node " << k;
      }
      if (i % 37 == 0) {
        expectConsistent(tree);  // the links the tree keeps besides the plain rule's
      }
    }
    expectConsistent(tree);
  }
}

TEST(HuffmanCodecTest, RootTableMatchesAWalkFromTheRoot) {
  // The same three mixes; after every byte each entry must be what a walk
  // bit by bit gives: the node after kHuffmanRootTableBits bits or the leaf
  // met first, the bits taken and the nodes passed. Reading the table only
  // now and then lets places go stale several times between refills.
  for (int32_t mix = 0; mix < 3; ++mix) {
    CHuffmanTree tree;
    tree.reset();
    const Bytes noise = codec_test::randomBytes(6000, 51 + static_cast<uint32_t>(mix));
    for (size_t i = 0; i < noise.size(); ++i) {
      int32_t byte = noise[i];
      if (mix == 1) byte = (byte * byte) >> 10;
      if (mix == 2 && byte < 160) byte = static_cast<int32_t>((i / 700) * 37 + (byte & 3)) & 0xFF;
      int32_t leaf = tree.getLeaf(byte);
      if (leaf == 0) leaf = tree.addSymbol(byte);
      ASSERT_GT(leaf, 0);
      tree.update(leaf);
      if (i > 400 && i % (1 + i % 5) != 0) continue;
      const uint32_t* table = tree.rootTable();
      for (int32_t entry = 0; entry < kHuffmanRootTableSize; ++entry) {
        int32_t node = kHuffmanRoot;
        int32_t taken = 0;
        std::vector<uint16_t> passed;
        while (taken < kHuffmanRootTableBits && !tree.isLeaf(node)) {
          passed.push_back(static_cast<uint16_t>(node));
          node = tree.getNode(node).value - 1 + ((entry >> taken) & 1);
          ++taken;
        }
        ASSERT_EQ(table[entry] & 0xFFFFu, static_cast<uint32_t>(node)) << "mix " << mix << " byte " << i;
        ASSERT_EQ(static_cast<int32_t>(table[entry] >> 16), taken) << "mix " << mix << " byte " << i;
        const std::vector<uint16_t> path(tree.rootTablePath(entry), tree.rootTablePath(entry) + taken);
        ASSERT_EQ(path, passed) << "mix " << mix << " byte " << i << " entry " << entry;
      }
    }
  }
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

TEST(HuffmanCodecTest, DeepTreesRoundTrip) {
  // Byte i appears fib(i) times, shuffled: the deepest trees a byte count
  // allows, so the decoder's climbs along its walk record start at every
  // depth (every remainder of eight levels a round) and walks go far past
  // the root table. Whole and in small chunks, the bytes come back.
  Bytes data;
  uint32_t previous = 1;
  uint32_t count = 1;
  for (int32_t byte = 0; byte < 22; ++byte) {
    data.insert(data.end(), count, static_cast<uint8_t>(byte * 11));
    const uint32_t next = previous + count;
    previous = count;
    count = next;
  }
  uint32_t state = 12345;
  for (size_t i = data.size() - 1; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    std::swap(data[i], data[(state >> 8) % (i + 1)]);
  }
  CHuffmanTree tree;
  tree.reset();
  for (uint8_t byte : data) {
    int32_t leaf = tree.getLeaf(byte);
    if (leaf == 0) leaf = tree.addSymbol(byte);
    tree.update(leaf);
  }
  int32_t deepest = 0;
  for (int32_t byte = 0; byte < 22; ++byte) {
    uint32_t bits = 0;
    int32_t length = 0;
    ASSERT_TRUE(tree.getPath(tree.getLeaf(byte * 11), &bits, &length));
    deepest = std::max(deepest, length);
  }
  EXPECT_GE(deepest, 16);

  const codec_test::SRunResult packed = codec_test::runNumber(kCompressionHuffman, true, data);
  ASSERT_TRUE(packed.ok);
  const codec_test::SRunResult whole = codec_test::runNumber(kCompressionHuffman, false, packed.output);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.output, data);
  const codec_test::SRunResult chunked =
      codec_test::runNumber(kCompressionHuffman, false, packed.output, 5, 3);
  ASSERT_TRUE(chunked.ok);
  EXPECT_EQ(chunked.output, data);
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
