#include "base/codec/huffman_codec.h"

#include <cstring>

#include "base/codec/codec_window.h"
#include "base/io/stream.h"

namespace {

// The same 16-bit lane in all four places.
constexpr uint64_t kEveryLane = 0x0001000100010001ull;

uint64_t invalidLanes(int32_t node) { return (static_cast<uint64_t>(node) | kHuffmanStepInvalid) * kEveryLane; }

}  // namespace

void CHuffmanTree::reset() {
  std::memset(m_nodes, 0, sizeof(m_nodes));
  std::memset(m_leafOf, 0, sizeof(m_leafOf));
  for (int32_t i = 0; i < kHuffmanNodes; ++i) m_steps[i] = invalidLanes(i);
  m_nextFree = kHuffmanRoot;
}

void CHuffmanTree::keepSteps(bool on) {
  m_keepSteps = on;
  for (int32_t i = 0; i < kHuffmanNodes; ++i) m_steps[i] = invalidLanes(i);
}

uint64_t CHuffmanTree::refreshSteps(int32_t node) {
  if (isLeaf(node)) {
    m_steps[node] = (static_cast<uint64_t>(node) | kHuffmanStepLeaf) * kEveryLane;
    return m_steps[node];
  }
  // Lanes 0 and 2 start with a 0 bit (the left child), 1 and 3 with a 1.
  const uint32_t stay = static_cast<uint32_t>(node) | kHuffmanStepInvalid;
  uint32_t lane[4] = {stay, stay, stay, stay};
  const int32_t right = m_nodes[node].value;
  for (int32_t first = 0; first < 2; ++first) {
    const int32_t child = right - 1 + first;
    if (child <= 0 || child >= kHuffmanNodes) continue;
    if (isLeaf(child)) {
      lane[first] = lane[first + 2] = static_cast<uint32_t>(child) | 1u << kHuffmanStepTakenShift | kHuffmanStepLeaf;
      continue;
    }
    const int32_t childRight = m_nodes[child].value;
    for (int32_t second = 0; second < 2; ++second) {
      const int32_t grandchild = childRight - 1 + second;
      if (grandchild > 0 && grandchild < kHuffmanNodes)
        lane[first + 2 * second] = static_cast<uint32_t>(grandchild) | 2u << kHuffmanStepTakenShift |
                                   (isLeaf(grandchild) ? kHuffmanStepLeaf : 0u);
    }
  }
  m_steps[node] = lane[0] | static_cast<uint64_t>(lane[1]) << 16 | static_cast<uint64_t>(lane[2]) << 32 |
                  static_cast<uint64_t>(lane[3]) << 48;
  return m_steps[node];
}

void CHuffmanTree::dropStepsAround(int32_t index) {
  // Lanes are rebuilt when a walk next needs them.
  m_steps[index] = invalidLanes(index);
  const int32_t parent = m_nodes[index].parent;
  if (parent <= 0 || parent >= kHuffmanNodes) return;
  m_steps[parent] = invalidLanes(parent);
  const int32_t grandparent = m_nodes[parent].parent;
  if (grandparent > 0 && grandparent < kHuffmanNodes) m_steps[grandparent] = invalidLanes(grandparent);
}

int32_t CHuffmanTree::addSymbol(int32_t byte) {
  int32_t n = m_nextFree;
  if (n <= 0) {
    return -1;
  }
  if (n == 1) {
    m_nodes[1].value = static_cast<uint16_t>(byte);
    m_nodes[1].key = 0;
    m_nextFree = 0;
    m_leafOf[byte] = 1;
    return 1;
  }
  m_nodes[n].key = 1;
  m_nodes[n].value = static_cast<uint16_t>(n - 1);
  m_nodes[n - 1] = SNode{static_cast<uint16_t>(n), static_cast<uint16_t>(byte), 0};
  m_nodes[n - 2] = SNode{static_cast<uint16_t>(n), 0, 0};
  m_nextFree = n - 2;
  m_leafOf[byte] = static_cast<uint16_t>(n - 1);
  if (m_keepSteps) dropStepsAround(n);
  return n - 1;
}

uint32_t CHuffmanTree::keyAt(int32_t index) const {
  // Nothing ranks above the end of the table.
  return index < kHuffmanNodes ? m_nodes[index].key : 0xFFFFFFFFu;
}

void CHuffmanTree::placeNode(int32_t index) {
  const SNode& node = m_nodes[index];
  if (isLeaf(index)) {
    m_leafOf[node.value & 0xFF] = static_cast<uint16_t>(index);
  } else {
    int32_t right = node.value;
    if (right >= 1 && right < kHuffmanNodes) {
      m_nodes[right].parent = static_cast<uint16_t>(index);
      m_nodes[right - 1].parent = static_cast<uint16_t>(index);
    }
  }
}

int32_t CHuffmanTree::firstAbove(int32_t low, int32_t high, uint32_t limit) const {
  // Blocks of equal keys are mostly short, so the nodes just above are
  // tried first; a longer block is found by halving.
  const int32_t near = low + 4 < high ? low + 4 : high;
  for (; low < near; ++low) {
    if (m_nodes[low].key > limit) {
      return low;
    }
  }
  int32_t count = high - low;
  while (count > 0) {
    const int32_t half = count >> 1;
    const bool above = m_nodes[low + half].key > limit;
    low = above ? low : low + half + 1;
    count = above ? half : count - half - 1;
  }
  return low;
}

int32_t CHuffmanTree::slide(int32_t p) {
  uint32_t key = m_nodes[p].key;
  int32_t t = p + 1;
  if (!isLeaf(p) && key > keyAt(p + 2)) {
    // An internal node passes every node still lighter than itself, but
    // never the root. The keys above p are in order, so the last lighter
    // node is found by halving.
    t = firstAbove(p + 2, kHuffmanRoot, key - 1) - 1;
  }
  if (t >= kHuffmanRoot) {
    return p;
  }
  SNode& a = m_nodes[p];
  SNode& b = m_nodes[t];
  uint32_t swapKey = a.key;
  uint16_t swapValue = a.value;
  a.key = b.key;
  a.value = b.value;
  b.key = swapKey;
  b.value = swapValue;
  placeNode(p);
  placeNode(t);
  if (m_keepSteps) {
    dropStepsAround(p);
    dropStepsAround(t);
  }
  return t;
}

int32_t CHuffmanTree::bumpLeaf(int32_t q) {
  SNode* nodes = m_nodes;
  int32_t p = q;
  if (nodes[q].parent == q + 1) {
    nodes[q].key += 2;
    p = q + 1;
  } else if (q + 1 < kHuffmanRoot && nodes[q + 1].key <= nodes[q].key) {
    // q is not the leader of its block: the last node below the root with
    // q's key takes q's byte (keys never decrease with the index, so the
    // leader is found by halving).
    const int32_t r = firstAbove(q + 2, kHuffmanRoot, nodes[q].key) - 1;
    uint16_t byte = nodes[q].value;
    nodes[q].value = nodes[r].value;
    nodes[r].value = byte;
    placeNode(q);
    placeNode(r);
    p = r;
  }
  nodes[p].key += 2;
  return p;
}

void CHuffmanTree::climb(int32_t p) {
  int32_t f = m_nodes[p].parent;
  // Parents lie above their children, so the walk ends at the root within
  // kHuffmanNodes steps; the count only guards against a broken tree.
  for (int32_t steps = 0; f != 0 && steps < kHuffmanNodes; ++steps) {
    while (p < kHuffmanRoot && m_nodes[p].key > keyAt(p + 1)) {
      int32_t moved = slide(p);
      if (moved == p) {
        break;
      }
      p = moved;
    }
    p = isLeaf(p) ? m_nodes[p].parent : f;
    f = m_nodes[p].parent;
    m_nodes[p].key += 2;
  }
}

void CHuffmanTree::update(int32_t q) { climb(bumpLeaf(q)); }

void CHuffmanTree::updateAlong(int32_t q, int32_t end, const uint16_t* ancestors, int32_t depth) {
  SNode* nodes = m_nodes;
  int32_t p = bumpLeaf(q);
  // Where p's parent stands among the ancestors (indices fall from the root
  // down). After a leader swap p may hang elsewhere; when its parent is not
  // among them, the first check below hands p to the general climb.
  int32_t level = depth - 1;
  if (p != end) {
    const int32_t parent = nodes[p].parent;
    while (level >= 0 && ancestors[level] < parent) {
      --level;
    }
  }
  // The same steps as climb, with each parent taken from the walk once the
  // tree's own link confirms it. The walk leaves the ancestors only when a
  // leaf slides under another parent.
  while (level >= 0) {
    const int32_t f = ancestors[level];
    if (nodes[p].parent != f) {
      climb(p);
      return;
    }
    if (nodes[p].key > nodes[p + 1].key) {
      while (p < kHuffmanRoot && nodes[p].key > keyAt(p + 1)) {
        const int32_t moved = slide(p);
        if (moved == p) {
          break;
        }
        p = moved;
      }
      if (isLeaf(p)) {
        p = nodes[p].parent;
        nodes[p].key += 2;
        if (p != f) {
          climb(p);
          return;
        }
        --level;
        continue;
      }
    }
    p = f;
    nodes[p].key += 2;
    --level;
  }
  if (p != kHuffmanRoot) {
    climb(p);
  }
}

bool CHuffmanTree::getPath(int32_t node, uint32_t* bits, int32_t* length) const {
  uint32_t upward = 0;  // bit i: the step i levels above the node
  int32_t count = 0;
  while (node != kHuffmanRoot) {
    int32_t parent = m_nodes[node].parent;
    if (parent == 0 || count >= kHuffmanMaxPath - 1) {
      return false;
    }
    if (m_nodes[parent].value == node) {
      upward |= 1u << count;
    }
    ++count;
    node = parent;
  }
  uint32_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    if ((upward >> (count - 1 - i)) & 1u) {
      written |= 1u << i;
    }
  }
  *bits = written;
  *length = count;
  return true;
}

CHuffmanCompress::CHuffmanCompress() {
  m_tree.reset();
}

void CHuffmanCompress::reset() {
  m_tree.reset();
  m_writer.reset();
  m_pendingPath = 0;
  m_pendingLength = 0;
  m_pendingByte = -1;
}

int32_t CHuffmanCompress::writePending(COutStream* output) {
  while (m_pendingLength > 0 || m_pendingByte >= 0) {
    int32_t n;
    uint32_t value;
    if (m_pendingLength > 0) {
      n = m_pendingLength < 16 ? m_pendingLength : 16;
      value = m_pendingPath & ((1u << n) - 1u);
    } else {
      n = 8;
      value = static_cast<uint32_t>(m_pendingByte);
    }
    int32_t result = m_writer.writeBits(n, value, output);
    if (result == kBitsNoRoom) {
      return kCodecOutputFull;
    }
    if (result == kBitsOutputError) {
      return kCodecFailed;
    }
    if (m_pendingLength > 0) {
      m_pendingPath >>= n;
      m_pendingLength -= n;
    } else {
      m_pendingByte = -1;
    }
    if (result == kBitsOutputFull) {
      return kCodecOutputFull;
    }
  }
  return kCodecInputUsed;
}

int32_t CHuffmanCompress::convert(CInStream* input, COutStream* output) {
  int32_t written = writePending(output);
  if (written != kCodecInputUsed) {
    return written;
  }
  for (;;) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t leaf = m_tree.getLeaf(byte);
    int32_t node = leaf != 0 ? leaf : m_tree.getNYT();
    uint32_t path = 0;
    int32_t length = 0;
    if (node == 0 || !m_tree.getPath(node, &path, &length)) {
      return kCodecFailed;
    }
    m_pendingPath = path;
    m_pendingLength = length;
    if (leaf == 0) {
      m_pendingByte = byte;
      leaf = m_tree.addSymbol(byte);
      if (leaf < 0) {
        return kCodecFailed;
      }
    }
    m_tree.update(leaf);
    written = writePending(output);
    if (written != kCodecInputUsed) {
      return written;
    }
  }
}

int32_t CHuffmanCompress::writePadding(COutStream* output) {
  int32_t padding = (8 - m_writer.heldCount() % 8) % 8;
  if (padding == 0) {
    return kCodecInputUsed;
  }
  // Zero bits could lead the decoder to a leaf and give it bytes that were
  // never sent. Pad instead with the start of a path that cannot end within
  // the padding: the NYT's (its 8 raw bits follow), or, once every byte has a
  // leaf, the deepest leaf's (256 leaves need a depth of at least 8).
  int32_t node = m_tree.getNYT();
  if (node == 0) {
    int32_t deepest = 0;
    for (int32_t index = 1; index < kHuffmanNodes; ++index) {
      uint32_t bits = 0;
      int32_t length = 0;
      if (m_tree.isLeaf(index) && m_tree.getPath(index, &bits, &length) && length > deepest) {
        deepest = length;
        node = index;
      }
    }
  }
  uint32_t path = 0;
  int32_t length = 0;
  if (node != 0) {
    m_tree.getPath(node, &path, &length);
  }
  m_pendingPath = length >= 32 ? path : path & ((1u << length) - 1u);
  m_pendingLength = padding;
  return writePending(output);
}

int32_t CHuffmanCompress::finish(COutStream* output) {
  int32_t written = writePending(output);
  if (written == kCodecInputUsed) {
    written = writePadding(output);
  }
  if (written != kCodecInputUsed) {
    return written;
  }
  int32_t flushed = m_writer.flush(output);
  if (flushed != kBitsOk) {
    return flushed == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  return kCodecDone;
}

CHuffmanDecompress::CHuffmanDecompress() {
  m_tree.reset();
  m_tree.keepSteps(true);
}

void CHuffmanDecompress::reset() {
  m_tree.reset();
  m_reader.reset();
  m_node = kHuffmanRoot;
  m_pending = -1;
  m_produced = 0;
}

int32_t CHuffmanDecompress::step(CInStream* input, COutStream* output) {
  if (m_pending >= 0) {
    int32_t put = output->putChar(m_pending);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    m_pending = -1;
    ++m_produced;
    return kCodecStepDone;
  }
  if (m_limit >= 0 && m_produced >= m_limit) {
    return kCodecInputUsed;
  }
  if (m_tree.isLeaf(m_node)) {
    int32_t leaf = m_node;
    if (m_tree.getNode(leaf).key == 0) {
      int32_t byte = m_reader.readBits(8, input);
      if (byte < 0) {
        return byte == -1 ? kCodecInputUsed : kCodecFailed;
      }
      leaf = m_tree.addSymbol(byte);
      if (leaf < 0) {
        return kCodecFailed;
      }
    }
    m_pending = m_tree.getNode(leaf).value & 0xFF;
    m_tree.update(leaf);
    m_node = kHuffmanRoot;
    return kCodecStepDone;
  }
  int32_t bit = m_reader.readBits(1, input);
  if (bit < 0) {
    return bit == -1 ? kCodecInputUsed : kCodecFailed;
  }
  int32_t child = m_tree.getNode(m_node).value - (bit != 0 ? 0 : 1);
  if (child <= 0 || child >= kHuffmanNodes) {
    return kCodecFailed;
  }
  m_node = child;
  return kCodecStepDone;
}

bool CHuffmanDecompress::decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out,
                                       uint8_t* outEnd) {
  // Bits as in CLZWDecompress::decodeBuffers: the reader's held bits, then
  // whole input bytes, in a 64-bit word; unused whole bytes go back.
  uint64_t bits = m_reader.heldBits();
  int32_t count = m_reader.heldCount();
  const uint8_t* inStart = in;
  int32_t node = m_node;
  bool ok = true;
  const CHuffmanTree::SNode* nodes = &m_tree.getNode(0);
  // The internal nodes the walk passed, root first, so that the update can
  // go back up without looking up parents; a walk resumed from an earlier
  // call has no such record (depth -1).
  uint16_t ancestors[kHuffmanMaxPath + 2];
  int32_t depth = node == kHuffmanRoot ? 0 : -1;
  const uint64_t* steps = &m_tree.steps(0);
  // Kept in locals: the tree's operations would otherwise make the compiler
  // reload them after every byte.
  int32_t pending = m_pending;
  int32_t produced = m_produced;
  const int32_t limit = m_limit;
  for (;;) {
    if (pending >= 0) {
      if (out == outEnd) {
        break;
      }
      *out++ = static_cast<uint8_t>(pending);
      pending = -1;
      ++produced;
    }
    if (limit >= 0 && produced >= limit) {
      break;
    }
    if (count < 40) {
      while (count <= 56 && in < inEnd) {
        bits |= static_cast<uint64_t>(*in++) << count;
        count += 8;
      }
    }
    // Down the tree: right child on 1, left on 0, two bits a step through
    // the tree's step lanes. With 40 bits held, a path of fewer than
    // kHuffmanMaxPath bits and its raw byte are both there, so these steps
    // need no test for the end of input.
    if (count >= 40 && depth == 0) {
      // Two steps between tests: a leaf's lanes keep the walk on it, so the
      // loop ends after the first pair for most bytes of a skewed input.
      for (;;) {
        if (depth > kHuffmanMaxPath - 4) {
          break;
        }
        uint32_t e = 0;
        for (int32_t k = 0; k < 2; ++k) {
          const uint32_t lane = static_cast<uint32_t>(bits & 3u);
          e = static_cast<uint32_t>(steps[node] >> (16 * lane)) & 0xFFFFu;
          const int32_t taken = static_cast<int32_t>(e >> kHuffmanStepTakenShift) & 3;
          ancestors[depth] = static_cast<uint16_t>(node);
          ancestors[depth + 1] = static_cast<uint16_t>(nodes[node].value - static_cast<int32_t>(~lane & 1u));
          depth += taken;
          bits >>= taken;
          count -= taken;
          node = static_cast<int32_t>(e & 0x1FFu);
        }
        if ((e & kHuffmanStepLeaf) != 0) {
          break;
        }
        if ((e & kHuffmanStepInvalid) != 0) {
          const uint32_t lane = static_cast<uint32_t>(bits & 3u);
          if (((m_tree.refreshSteps(node) >> (16 * lane)) & kHuffmanStepInvalid) != 0) {
            break;  // the bit-by-bit walk below reports it
          }
        }
      }
    }
    while ((nodes[node].key & 1u) != 0) {
      if (count == 0) {
        while (count <= 56 && in < inEnd) {
          bits |= static_cast<uint64_t>(*in++) << count;
          count += 8;
        }
        if (count == 0) {
          break;
        }
      }
      const int32_t child = nodes[node].value - static_cast<int32_t>(~bits & 1u);
      bits >>= 1;
      --count;
      if (child <= 0 || child >= kHuffmanNodes) {
        ok = false;
        break;
      }
      depth = depth >= 0 && depth < kHuffmanMaxPath ? depth : -1;
      if (depth >= 0) {
        ancestors[depth++] = static_cast<uint16_t>(node);
      }
      node = child;
    }
    if (!ok || (nodes[node].key & 1u) != 0) {
      break;  // a failure, or the input ended inside a path
    }
    int32_t leaf = node;
    if (nodes[leaf].key == 0) {
      if (count < 8) {
        break;
      }
      const int32_t byte = static_cast<int32_t>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
      leaf = m_tree.addSymbol(byte);
      if (leaf < 0) {
        ok = false;
        break;
      }
    }
    pending = nodes[leaf].value & 0xFF;
    if (depth >= 0) {
      m_tree.updateAlong(leaf, node, ancestors, depth);
    } else {
      m_tree.update(leaf);
    }
    node = kHuffmanRoot;
    depth = 0;
  }
  m_node = node;
  m_pending = pending;
  m_produced = produced;
  m_reader.keepUnusedBits(bits, count, in, inStart);
  return ok;
}

int32_t CHuffmanDecompress::convert(CInStream* input, COutStream* output) {
  return convertThroughWindows(this, input, output, &CHuffmanDecompress::decodeBuffers, &CHuffmanDecompress::step);
}

int32_t CHuffmanDecompress::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                                  uint8_t* output, int32_t* outRemaining,
                                                  bool finishToo) {
  return convertBuffersDirect(
      this, &CHuffmanDecompress::decodeBuffers, input, inRemaining, output, outRemaining, finishToo,
      "CHuffmanDecompress::convertBufferToBuffer decompressed %d too many bytes");
}

int32_t CHuffmanDecompress::finish(COutStream* output) {
  if (m_pending >= 0) {
    int32_t put = output->putChar(m_pending);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    m_pending = -1;
    ++m_produced;
  }
  return kCodecDone;
}
