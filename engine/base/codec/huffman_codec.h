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
/// Fields of a lane of CHuffmanTree::steps: the node reached in bits 0-8,
/// the bits taken (0 to 2) in bits 9-10, and two flags.
constexpr int32_t kHuffmanStepTakenShift = 9;
constexpr uint32_t kHuffmanStepInvalid = 0x1000;
constexpr uint32_t kHuffmanStepLeaf = 0x4000;

/// The shared tree. Node i holds a parent index, a key (2 x weight, plus 1
/// for an internal node) and a value: an internal node's right child c (its
/// left child being c - 1), or a leaf's byte. Keys never decrease with the
/// index; the root is node 511 and node 0 is never part of the tree.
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
  /// update(q) for a leaf the decoder has just reached: ancestors holds the
  /// nodes from the root down to the parent of end (q itself, or the former
  /// NYT that addSymbol turned into q's parent), depth of them. While the
  /// climb stays on these nodes, each parent comes from them (checked against
  /// the tree's link) instead of a chain of parent look-ups; where it leaves
  /// them it follows the links. The tree ends exactly as after update(q).
  void updateAlong(int32_t q, int32_t end, const uint16_t* ancestors, int32_t depth);
  /// Path of node from the root: its bits in the order they are written
  /// (first in bit 0) and, through *length, their number. False when the
  /// path is kHuffmanMaxPath bits or longer.
  bool getPath(int32_t node, uint32_t* bits, int32_t* length) const;

  /// Two steps down at a time, for decoders (off after construction; kept
  /// by reset). Lane b (two bits, the first in bit 0) of steps(v) is where
  /// those bits lead from node v: the node reached and the bits taken (one
  /// when the first bit already reaches a leaf), flagged kHuffmanStepLeaf
  /// when that node is a leaf. A leaf's lanes stay on it and take no bit, so
  /// a walk may take a fixed number of steps. A lane flagged
  /// kHuffmanStepInvalid also stays and takes no bit: v or a node within two
  /// levels below it has changed since refreshSteps(v) last ran (or the step
  /// would leave the table, which refreshSteps cannot mend).
  void keepSteps(bool on);
  const uint64_t& steps(int32_t node) const { return m_steps[node]; }
  /// Rebuilds and answers the lanes of internal node v.
  uint64_t refreshSteps(int32_t node);

  bool isLeaf(int32_t node) const { return (m_nodes[node].key & 1u) == 0; }
  int32_t getNYT() const { return m_nextFree; }
  const SNode& getNode(int32_t index) const { return m_nodes[index]; }
  /// Leaf of a byte, 0 when the byte has none.
  int32_t getLeaf(int32_t byte) const { return m_leafOf[byte]; }

 private:
  /// First index in [low, high) whose key exceeds limit, high when none
  /// (keys never decrease with the index).
  int32_t firstAbove(int32_t low, int32_t high, uint32_t limit) const;
  int32_t slide(int32_t p);
  /// The first step of update: bumps the leaf (swapped to the leader of its
  /// block) and answers the node whose weight goes up next, already bumped.
  int32_t bumpLeaf(int32_t q);
  /// The rest of update from node p, whose weight has just gone up.
  void climb(int32_t p);
  void placeNode(int32_t index);
  uint32_t keyAt(int32_t index) const;

  /// A node's contents changed: the lanes that read them (its own, its
  /// parent's and its grandparent's) are marked invalid.
  void dropStepsAround(int32_t index);

  SNode m_nodes[kHuffmanNodes];
  uint16_t m_leafOf[256];
  uint64_t m_steps[kHuffmanNodes];
  bool m_keepSteps = false;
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
  /// false on a failure.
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
