#pragma once

// Adaptive Huffman coding (codec type 10, compression number 4), Vitter's
// method: coder and decoder keep the same tree and change it after every byte
// in the same way, so no table is stored. A byte not seen before is sent as
// the path of the NYT ("not yet transmitted") leaf followed by its 8 bits.
// The coder fills its last partial byte with the start of a path that cannot
// end inside it, so a decoder without an output limit never reads the fill
// as a byte; zero fill from other coders is still read correctly when the
// decoder is given the output size.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/codec/codec_bits.h"

constexpr int32_t kHuffmanNodes = 512;
constexpr int32_t kHuffmanRoot = kHuffmanNodes - 1;
/// Paths of this many bits or more are a failure.
constexpr int32_t kHuffmanMaxPath = 32;
/// Nodes outside the tree that a climb along a record of nodes passed takes
/// above the root, so that it climbs eight levels a round (one less than a
/// power of two).
constexpr int32_t kHuffmanClimbPads = 7;
static_assert((kHuffmanClimbPads & (kHuffmanClimbPads + 1)) == 0, "the pads fill a round by a mask");
/// Bits the decoder's first look-up from the root takes.
constexpr int32_t kHuffmanRootTableBits = 8;
constexpr int32_t kHuffmanRootTableSize = 1 << kHuffmanRootTableBits;

/// The shared tree. Node i holds a parent index, a key (2 x weight, plus 1
/// for an internal node) and a value: an internal node's right child c (its
/// left child being c - 1), or a leaf's byte. Keys from node 1 on never
/// decrease with the index; the root is node 511. Node 0 is never part of
/// the tree: it is the root's parent, a marker the update's climb raises
/// like any parent so that reaching the root needs no test of its own; its
/// key stays even (0 reads as a leaf) and is otherwise meaningless.
///
/// Keys, values and parents live in separate arrays: the decoder's walk reads
/// only keys and values, the update mostly keys and parents. The key array
/// runs on past the nodes with keys above every weight, so searches for the
/// end of a block of equal keys need no bounds test.
class CHuffmanTree {
 public:
  struct SNode {
    uint16_t parent;
    uint16_t value;
    uint32_t key;
  };

  void reset();
  /// Gives the byte a leaf in place of the NYT. The new leaf's index, or -1
  /// when the tree is full.
  int32_t addSymbol(int32_t byte);
  /// Adds one to the weight of leaf q and restores the sibling order.
  void update(int32_t q);
  /// update(q) for a leaf a decoder has just reached: end is the node the
  /// walk ended on (q, or the former NYT that addSymbol made q's parent) and
  /// ancestors the depth nodes from the root down to end's parent, with
  /// the climb pads (in any order) just before the root. The tree ends
  /// exactly as after update(q); depth -1 means no record. Defined inline in
  /// huffman_codec.cpp for the decoder's loop, so only that file can call
  /// it.
  void updateAfterWalk(int32_t q, int32_t end, const uint16_t* ancestors, int32_t depth);
  /// Path of node from the root: its bits in the order they are written
  /// (first in bit 0) and, through *length, their number. False when the
  /// path is kHuffmanMaxPath bits or longer.
  bool getPath(int32_t node, uint32_t* bits, int32_t* length) const;
  /// A climb pad: raising its key changes nothing, and its test always
  /// passes (the key after it is all ones).
  static constexpr uint16_t climbPad(int32_t index) { return static_cast<uint16_t>(kPadKeys + 2 * index); }

  bool isLeaf(int32_t node) const { return (m_key[node] & 1u) == 0; }
  int32_t getNYT() const { return m_nextFree; }
  SNode getNode(int32_t index) const { return SNode{m_parent[index], m_value[index], m_key[index]}; }
  /// The parent's parent of node, 0 for the root and its children.
  int32_t getGrandparent(int32_t node) const { return m_grandparent[node]; }
  /// Leaf of a byte, 0 when the byte has none.
  int32_t getLeaf(int32_t byte) const { return m_leafOf[byte]; }

  /// The key and value arrays, for the decoder's walk.
  const uint32_t* keys() const { return m_key; }
  const uint16_t* values() const { return m_value; }
  /// For each internal node v, the values of its children: its left
  /// child's in bits 0-15, its right child's in bits 16-31. A walk takes two
  /// bits with one look-up in this and one in values(). Kept up to date by
  /// every change; meaningless for leaves.
  const uint32_t* childValues() const { return m_childValues; }

  /// The first kHuffmanRootTableBits steps of a walk from the root in one
  /// look-up. Entry i (the next bits of the input, the first in bit 0) holds
  /// the node reached in bits 0-15 and the bits taken in bits 16-23: all of
  /// them, or fewer when a leaf comes first. rootTablePath(i) lists the
  /// nodes passed, root first, as many as the bits taken. The entries under
  /// a node the table passes or ends on are filled again on demand once
  /// that node changed place.
  const uint32_t* rootTable() {
    if (m_staleCount != 0) {
      refreshRootTable();
    }
    return m_rootTable;
  }
  const uint16_t* rootTablePath(int32_t entry) const { return m_rootTablePath[entry] + kPathStart; }
  /// Whether rootTable() would fill entries again first.
  bool rootTableStale() const { return m_staleCount != 0; }

 private:
  /// First index from low on whose key exceeds limit (keys never decrease
  /// with the index; the keys past the nodes exceed every limit).
  int32_t firstAbove(int32_t low, uint32_t limit) const;
  /// Moves p (its key just increased) past the lighter node(s) above it;
  /// answers its new index, p itself when it cannot move.
  int32_t slide(int32_t p);
  void placeNode(int32_t index);
  /// index's value changed: the child values of index and its parent follow.
  void valueChanged(int32_t index);
  /// index's value changed: the child values of its parent follow.
  void parentValueChanged(int32_t index);
  void refreshRootTable();
  /// Fills the entries whose first depth bits are bits from node, which
  /// those bits reach through path.
  void fillRootTable(int32_t node, int32_t depth, uint32_t bits, uint16_t* path);
  /// The entries under index's place in the root table (if it has one)
  /// must be filled again.
  void placeChanged(int32_t index) {
    const uint16_t place = m_rootTablePlace[index];
    if (place != 0) {
      if (m_staleCount < kStalePlaces) {
        m_stalePlaces[m_staleCount++] = place;
      } else {
        m_staleCount = kWholeTableStale;
      }
    }
  }

  /// Keys of nodes, then kHuffmanNodes entries above every key, then each
  /// climb pad's key and an all-ones key after it.
  static constexpr int32_t kPadKeys = 2 * kHuffmanNodes;
  uint32_t m_key[2 * kHuffmanNodes + 2 * kHuffmanClimbPads];
  uint16_t m_value[kHuffmanNodes];
  uint16_t m_parent[kHuffmanNodes];
  /// The parent's parent of each node (0 above the root): the climb takes
  /// two levels per dependent look-up.
  uint16_t m_grandparent[kHuffmanNodes];
  uint32_t m_childValues[kHuffmanNodes];
  uint16_t m_leafOf[256];
  uint32_t m_rootTable[kHuffmanRootTableSize];
  /// Each entry's nodes passed from kPathStart on, the climb pads before.
  static constexpr int32_t kPathStart = kHuffmanClimbPads + 1;
  alignas(16) uint16_t m_rootTablePath[kHuffmanRootTableSize][kPathStart + kHuffmanRootTableBits];
  /// For each node the table passes or ends on before its last bit: 0x8000
  /// | depth << 10 | the bits that reach it; 0 for any other node (a mark may
  /// outlive the node's place, which only costs a needless refill).
  uint16_t m_rootTablePlace[kHuffmanNodes];
  static constexpr int32_t kStalePlaces = 16;
  uint16_t m_stalePlaces[kStalePlaces];
  /// The whole table is to be built: more places than the list holds.
  static constexpr int32_t kWholeTableStale = kStalePlaces + 1;
  /// Places listed, or kWholeTableStale; one test tells whether the table
  /// is up to date.
  int32_t m_staleCount = kWholeTableStale;
  int32_t m_nextFree = kHuffmanRoot;  ///< index of the NYT; 0 when none is left
};

class CHuffmanCompress : public CCodec {
 public:
  CHuffmanCompress();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  /// Moves the pending path and byte into the bit writer; kCodecInputUsed
  /// when all went, kCodecOutputFull, or kCodecFailed.
  int32_t writePending(COutStream* output);
  /// Fills the last partial byte with bits that complete no code.
  int32_t writePadding(COutStream* output);

  CHuffmanTree m_tree;
  CBitWriter m_writer;
  uint32_t m_pendingPath = 0;   ///< path bits still to write, next in bit 0
  int32_t m_pendingLength = 0;
  int32_t m_pendingByte = -1;   ///< raw byte still to write after the path, -1 none
};

class CHuffmanDecompress : public CCodec {
 public:
  CHuffmanDecompress();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes a decoded byte the output refused; a path cut short is dropped.
  int32_t finish(COutStream* output) override;

  /// The direct loop over the two buffers.
  int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                int32_t* outRemaining, bool finishToo) override;

  /// Stops after this many output bytes (-1: no limit). Kept by reset.
  void setOutputLimit(int32_t limit) { m_limit = limit; }

 private:
  /// Decodes from [in, inEnd) into [out, outEnd) while the bits are there;
  /// false on a failure. A walk cut short by the end of input resumes from
  /// m_node.
  bool decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);
  /// One step of the walk through the streams (a bit, a raw byte or an
  /// output byte). kCodecStepDone or the result that ends the conversion.
  int32_t step(CInStream* input, COutStream* output);

  CHuffmanTree m_tree;
  CBitReader m_reader;
  int32_t m_node = kHuffmanRoot;  ///< where the walk from the root stands
  int32_t m_pending = -1;         ///< decoded byte the output refused, -1 none
  int32_t m_limit = -1;
  int32_t m_produced = 0;
};
