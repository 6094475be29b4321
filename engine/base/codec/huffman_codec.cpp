#include "base/codec/huffman_codec.h"

#include <cstdint>
#include <cstring>

#include "base/codec/codec_window.h"
#include "base/io/stream.h"

void CHuffmanTree::reset() {
  for (int32_t i = 0; i < kHuffmanNodes; ++i) m_key[i] = 0;
  for (int32_t i = kHuffmanNodes; i < 2 * kHuffmanNodes; ++i) m_key[i] = 0xFFFFFFFFu;
  for (int32_t pad = 0; pad < kHuffmanClimbPads; ++pad) {
    m_key[climbPad(pad)] = 0;
    m_key[climbPad(pad) + 1] = 0xFFFFFFFFu;
    for (int32_t entry = 0; entry < kHuffmanRootTableSize; ++entry) {
      m_rootTablePath[entry][kPathStart - 1 - pad] = climbPad(pad);
    }
  }
  std::memset(m_value, 0, sizeof(m_value));
  std::memset(m_parent, 0, sizeof(m_parent));
  std::memset(m_grandparent, 0, sizeof(m_grandparent));
  std::memset(m_childValues, 0, sizeof(m_childValues));
  std::memset(m_leafOf, 0, sizeof(m_leafOf));
  std::memset(m_rootTablePlace, 0, sizeof(m_rootTablePlace));
  m_staleCount = kWholeTableStale;
  m_nextFree = kHuffmanRoot;
}

void CHuffmanTree::refreshRootTable() {
  uint16_t path[kHuffmanRootTableBits] = {};
  if (m_staleCount == kWholeTableStale) {
    std::memset(m_rootTablePlace, 0, sizeof(m_rootTablePlace));
    fillRootTable(kHuffmanRoot, 0, 0, path);
    m_staleCount = 0;
    return;
  }
  // Shallow places first (a place's word orders by depth first). A place's
  // nodes above it then stand where the table's entries under it say: a
  // node that changed place since is itself a stale place, shallower, and
  // filled again before it. So the way down to each place is read from its
  // first entry rather than walked from the root.
  for (int32_t i = 1; i < m_staleCount; ++i) {
    const uint16_t place = m_stalePlaces[i];
    int32_t j = i;
    for (; j > 0 && m_stalePlaces[j - 1] > place; --j) {
      m_stalePlaces[j] = m_stalePlaces[j - 1];
    }
    m_stalePlaces[j] = place;
  }
  for (int32_t i = 0; i < m_staleCount; ++i) {
    const uint16_t place = m_stalePlaces[i];
    int32_t depth = (place >> 10) & 0x1F;
    uint32_t bits = place & 0x3FFu;
    const uint32_t entry = m_rootTable[bits];
    const int32_t taken = static_cast<int32_t>(entry >> 16);
    std::memcpy(path, m_rootTablePath[bits] + kPathStart, sizeof(path));
    int32_t node;
    if (taken < depth) {
      // A leaf met earlier owns the wider range of entries.
      node = static_cast<int32_t>(entry & 0xFFFFu);
      depth = taken;
      bits &= (1u << taken) - 1u;
    } else if (depth == 0) {
      node = kHuffmanRoot;
    } else {
      node = m_value[path[depth - 1]] - 1 + static_cast<int32_t>((bits >> (depth - 1)) & 1u);
    }
    fillRootTable(node, depth, bits, path);
  }
  m_staleCount = 0;
}

void CHuffmanTree::fillRootTable(int32_t node, int32_t depth, uint32_t bits, uint16_t* path) {
  // The table changes when a node it passes gets other children or a leaf
  // it ends on becomes internal: both happen only where nodes change place
  // (slide) or the NYT grows (addSymbol), which look at these marks.
  if (depth == kHuffmanRootTableBits || isLeaf(node)) {
    // Where a walk goes on past the table, what stands at the node does
    // not matter.
    m_rootTablePlace[node] =
        depth < kHuffmanRootTableBits ? static_cast<uint16_t>(0x8000u | depth << 10 | bits) : 0;
    const uint32_t entry = static_cast<uint32_t>(node) | static_cast<uint32_t>(depth) << 16;
    for (uint32_t rest = 0; rest < (1u << (kHuffmanRootTableBits - depth)); ++rest) {
      const uint32_t index = bits | rest << depth;
      m_rootTable[index] = entry;
      std::memcpy(m_rootTablePath[index] + kPathStart, path, sizeof(uint16_t) * kHuffmanRootTableBits);
    }
    return;
  }
  m_rootTablePlace[node] = static_cast<uint16_t>(0x8000u | depth << 10 | bits);
  path[depth] = static_cast<uint16_t>(node);
  const int32_t right = m_value[node];
  if (depth == kHuffmanRootTableBits - 1) {
    // Most fills end here: the children take one entry each, written
    // without a call of their own.
    for (int32_t child = right - 1; child <= right; ++child) {
      const uint32_t index = bits | static_cast<uint32_t>(child - (right - 1)) << depth;
      m_rootTablePlace[child] = 0;
      m_rootTable[index] = static_cast<uint32_t>(child) | static_cast<uint32_t>(kHuffmanRootTableBits) << 16;
      std::memcpy(m_rootTablePath[index] + kPathStart, path, sizeof(uint16_t) * kHuffmanRootTableBits);
    }
    return;
  }
  fillRootTable(right - 1, depth + 1, bits, path);
  fillRootTable(right, depth + 1, bits | 1u << depth, path);
}

int32_t CHuffmanTree::addSymbol(int32_t byte) {
  int32_t n = m_nextFree;
  if (n <= 0) {
    return -1;
  }
  placeChanged(n);
  if (n == 1) {
    m_value[1] = static_cast<uint16_t>(byte);
    m_key[1] = 0;
    m_nextFree = 0;
    m_leafOf[byte] = 1;
    valueChanged(1);
    return 1;
  }
  m_key[n] = 1;
  m_value[n] = static_cast<uint16_t>(n - 1);
  m_parent[n - 1] = static_cast<uint16_t>(n);
  m_grandparent[n - 1] = m_parent[n];
  m_value[n - 1] = static_cast<uint16_t>(byte);
  m_key[n - 1] = 0;
  m_parent[n - 2] = static_cast<uint16_t>(n);
  m_grandparent[n - 2] = m_parent[n];
  m_value[n - 2] = 0;
  m_key[n - 2] = 0;
  m_nextFree = n - 2;
  m_leafOf[byte] = static_cast<uint16_t>(n - 1);
  valueChanged(n);
  return n - 1;
}

__attribute__((always_inline)) inline void CHuffmanTree::placeNode(int32_t index) {
  const int32_t value = m_value[index];
  if (isLeaf(index)) {
    m_leafOf[value & 0xFF] = static_cast<uint16_t>(index);
  } else if (value >= 1 && value < kHuffmanNodes) {
    // The place's own parent stays; its children and grandchildren follow.
    m_parent[value] = static_cast<uint16_t>(index);
    m_parent[value - 1] = static_cast<uint16_t>(index);
    m_grandparent[value] = m_parent[index];
    m_grandparent[value - 1] = m_parent[index];
    for (int32_t child = value - 1; child <= value; ++child) {
      const int32_t right = m_value[child];
      if (!isLeaf(child) && right >= 1 && right < kHuffmanNodes) {
        m_grandparent[right] = static_cast<uint16_t>(index);
        m_grandparent[right - 1] = static_cast<uint16_t>(index);
      }
    }
  }
}

__attribute__((always_inline)) inline void CHuffmanTree::valueChanged(int32_t index) {
  if ((m_key[index] & 1u) != 0) {
    const int32_t right = m_value[index];
    m_childValues[index] = m_value[right - 1] | static_cast<uint32_t>(m_value[right]) << 16;
  }
  parentValueChanged(index);
}

__attribute__((always_inline)) inline void CHuffmanTree::parentValueChanged(int32_t index) {
  const int32_t parent = m_parent[index];
  if ((m_key[parent] & 1u) != 0) {
    const int32_t right = m_value[parent];
    m_childValues[parent] = m_value[right - 1] | static_cast<uint32_t>(m_value[right]) << 16;
  }
}

int32_t CHuffmanTree::firstAbove(int32_t low, uint32_t limit) const {
  // Galloping: the end of a short block is found in a step or two, a long
  // one in twice the logarithm of its length. key[base] never exceeds limit
  // and key[base + step] does; the keys past the nodes stop every search
  // within the array (base stays below kHuffmanNodes, step at most as much).
  const uint32_t* key = m_key;
  // Most blocks are short: the keys are sorted, so the number of the next
  // four that do not exceed limit is the answer's distance when below four.
  const int32_t near = static_cast<int32_t>(key[low] <= limit) + static_cast<int32_t>(key[low + 1] <= limit) +
                       static_cast<int32_t>(key[low + 2] <= limit) + static_cast<int32_t>(key[low + 3] <= limit);
  if (near < 4) {
    return low + near;
  }
  int32_t base = low + 3;
  int32_t step = 1;
  while (key[base + step] <= limit) {
    base += step;
    step *= 2;
  }
  int32_t first = base + 1;
  int32_t count = step - 1;  // the answer lies in [first, first + count]
  while (count > 0) {
    const int32_t half = count >> 1;
    const bool above = key[first + half] > limit;
    first = above ? first : first + half + 1;
    count = above ? half : count - half - 1;
  }
  return first;
}

int32_t CHuffmanTree::slide(int32_t p) {
  uint32_t* key = m_key;
  const uint32_t k = key[p];
  int32_t t = p + 1;
  if (!isLeaf(p) && k > key[p + 2]) {
    // An internal node passes every node still lighter than itself, but
    // never the root.
    const int32_t above = firstAbove(p + 2, k - 1);
    t = (above < kHuffmanRoot ? above : kHuffmanRoot) - 1;
  }
  if (t >= kHuffmanRoot) {
    return p;
  }
  placeChanged(p);
  placeChanged(t);
  key[p] = key[t];
  key[t] = k;
  const uint16_t value = m_value[p];
  m_value[p] = m_value[t];
  m_value[t] = value;
  // The children keep their values, so each place's child values go with
  // it; only the two parents' change.
  const uint32_t childValues = m_childValues[p];
  m_childValues[p] = m_childValues[t];
  m_childValues[t] = childValues;
  placeNode(p);
  placeNode(t);
  parentValueChanged(p);
  parentValueChanged(t);
  return t;
}

namespace {

/// Raises one node's key by a weight step; true when it now outweighs the
/// node above it, so the climb must slide it.
__attribute__((always_inline)) inline bool raiseOvertakes(uint32_t* at) {
  const uint32_t raised = *at + 2;
  *at = raised;
  return raised > at[1];
}

}  // namespace

// Inlined where it is called: the decoder calls it for every byte, and its
// entry and exit cost as much as a short climb.
__attribute__((always_inline)) inline void CHuffmanTree::updateAfterWalk(int32_t q, int32_t end,
                                                                         const uint16_t* ancestors,
                                                                         int32_t depth) {
  uint32_t* key = m_key;
  const uint16_t* parent = m_parent;
  int32_t p = q;
  if (parent[q] == q + 1) {
    key[q] += 2;
    p = q + 1;
  } else if (q + 1 < kHuffmanRoot && key[q + 1] <= key[q]) {
    // q is not the leader of its block: the last node below the root with
    // q's key (a leaf too: leaf keys are even) takes q's byte.
    // Done here rather than through firstAbove and valueChanged: this runs
    // for most bytes of data whose bytes are about equally frequent.
    const uint32_t k = key[q];
    int32_t above = q + 2 + static_cast<int32_t>(key[q + 2] <= k) + static_cast<int32_t>(key[q + 3] <= k) +
                    static_cast<int32_t>(key[q + 4] <= k) + static_cast<int32_t>(key[q + 5] <= k);
    if (above == q + 6) {
      above = firstAbove(q + 6, k);
    }
    const int32_t r = (above < kHuffmanRoot ? above : kHuffmanRoot) - 1;
    uint16_t* value = m_value;
    const uint16_t byte = value[q];
    const uint16_t other = value[r];
    value[q] = other;
    value[r] = byte;
    m_leafOf[other & 0xFF] = static_cast<uint16_t>(q);
    m_leafOf[byte & 0xFF] = static_cast<uint16_t>(r);
    // Both are leaves: only their parents' child values change (a leaf's
    // parent is always an internal node).
    const int32_t fq = parent[q];
    const int32_t fr = parent[r];
    const int32_t rightQ = value[fq];
    const int32_t rightR = value[fr];
    m_childValues[fq] = value[rightQ - 1] | static_cast<uint32_t>(value[rightQ]) << 16;
    m_childValues[fr] = value[rightR - 1] | static_cast<uint32_t>(value[rightR]) << 16;
    p = r;
  }
  key[p] += 2;
  if (p == end && depth > 0) {
    // While nothing slides, the climb retraces the walk: the parents come
    // from the record instead of one dependent look-up after another. It
    // takes eight levels a round, so its end is a test for every eight (a
    // test that follows the depth, which the data decide: most climbs take
    // one round). The root (the record's first node) never moves and its
    // test always passes (the key past it exceeds every weight); the pads
    // above it fill the last round.
    uint32_t* at = key + p;
    if (*at <= at[1]) {
      const uint16_t* level = ancestors + depth;
      const uint16_t* const stop = ancestors - ((-depth) & kHuffmanClimbPads);
      do {
        if (raiseOvertakes(at = key + level[-1])) goto moves;
        if (raiseOvertakes(at = key + level[-2])) goto moves;
        if (raiseOvertakes(at = key + level[-3])) goto moves;
        if (raiseOvertakes(at = key + level[-4])) goto moves;
        if (raiseOvertakes(at = key + level[-5])) goto moves;
        if (raiseOvertakes(at = key + level[-6])) goto moves;
        if (raiseOvertakes(at = key + level[-7])) goto moves;
        if (raiseOvertakes(at = key + level[-8])) goto moves;
        level -= 8;
      } while (level != stop);
      return;
    }
  moves:
    p = static_cast<int32_t>(at - key);
  }
  const uint16_t* grandparent = m_grandparent;
  int32_t f = parent[p];
  // Parents lie above their children, so p rises with every step and the
  // climb ends past the root, at the marker. The test also stops a climb
  // whose parent is not above its child (only a broken tree has one; the
  // grandparents are kept equal to the parents' parents).
  while (f > p) {
    // Mostly p is still no heavier than the node above it and nothing
    // moves: then two levels are climbed, the second found without waiting
    // for the first. When f is the root the second level is node 0, the
    // marker above the root: its key is raised too (the root never moves,
    // the key past it exceeds every weight), which ends the climb without
    // a test of its own.
    if (key[p] <= key[p + 1]) {
      const int32_t g = grandparent[p];
      key[f] += 2;
      if (key[f] > key[f + 1]) {
        p = f;  // f moves and is dealt with below
        f = g;
        continue;
      }
      p = g;
      f = parent[p];
      key[p] += 2;
      continue;
    }
    while (p < kHuffmanRoot && key[p] > key[p + 1]) {
      const int32_t moved = slide(p);
      if (moved == p) {
        break;
      }
      p = moved;
    }
    p = isLeaf(p) ? parent[p] : f;
    f = parent[p];
    key[p] += 2;
  }
}

void CHuffmanTree::update(int32_t q) { updateAfterWalk(q, -1, nullptr, -1); }

bool CHuffmanTree::getPath(int32_t node, uint32_t* bits, int32_t* length) const {
  // Climbing from the node meets the steps last first, so each step shifts
  // the earlier ones up: the root's step ends in bit 0.
  uint32_t written = 0;
  int32_t count = 0;
  while (node != kHuffmanRoot) {
    const int32_t parent = m_parent[node];
    if (parent == 0 || count >= kHuffmanMaxPath - 1) {
      return false;
    }
    written = written << 1 | (m_value[parent] == node ? 1u : 0u);
    ++count;
    node = parent;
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

bool CHuffmanDecompress::decodeBuffers(const uint8_t*& inCursor, const uint8_t* inEnd, uint8_t*& outCursor,
                                       uint8_t* outEnd) {
  // The cursors are copied: a byte stored through out could otherwise be
  // the caller's pointer itself, and the compiler would reload both (and
  // the tree's arrays) after every byte.
  const uint8_t* in = inCursor;
  uint8_t* out = outCursor;
  // Bits as in CLZWDecompress::decodeBuffers: the reader's held bits, then
  // input bytes, in a 64-bit word; unused whole bytes go back. Eight bytes
  // are loaded at once where the input has them: the bits above count then
  // hold the start of the next bytes at their own places, so a later load
  // over them changes nothing.
  uint64_t bits = m_reader.heldBits();
  int32_t count = m_reader.heldCount();
  const uint8_t* inStart = in;
  // The address of the last place an eight-byte load may start, 0 when the
  // input is shorter: one comparison a symbol.
  const uintptr_t inLastWord = inEnd - in >= 8 ? reinterpret_cast<uintptr_t>(inEnd - 8) : 0;
  auto refill = [&]() {
    if (reinterpret_cast<uintptr_t>(in) <= inLastWord) {
      uint64_t word;
      std::memcpy(&word, in, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      bits |= word << count;
      // 63 - count for a count of 0 to 63, without a sign to extend.
      in += (static_cast<uint32_t>(count) ^ 63u) >> 3;
      count |= 56;
    } else {
      while (count <= 56 && in < inEnd) {
        bits |= static_cast<uint64_t>(*in++) << count;
        count += 8;
      }
    }
  };
  int32_t node = m_node;
  // The nodes passed, after the climb pads.
  uint16_t passed[kHuffmanNodes + kHuffmanClimbPads];
  for (int32_t pad = 0; pad < kHuffmanClimbPads; ++pad) {
    passed[kHuffmanClimbPads - 1 - pad] = CHuffmanTree::climbPad(pad);
  }
  uint16_t* const ancestors = passed + kHuffmanClimbPads;
  int32_t depth = node == kHuffmanRoot ? 0 : -1;
  bool ok = true;
  const uint32_t* key = m_tree.keys();
  const uint16_t* value = m_tree.values();
  const uint32_t* childValues = m_tree.childValues();
  const uint32_t* rootTable = m_tree.rootTable();
  // A byte decoded when the output had no room waits in pending.
  int32_t pending = m_pending;
  if (pending >= 0 && out < outEnd) {
    *out++ = static_cast<uint8_t>(pending);
    pending = -1;
    ++m_produced;
  }
  // Bytes the output limit still lets the loop decode (none while a byte
  // waits for room); without a limit more than any window holds.
  const int32_t allowed = pending >= 0 ? 0 : m_limit >= 0 ? m_limit - m_produced : INT32_MAX;
  uint8_t* const outStart = out;
  // One test per byte: the loop writes up to writeEnd, where the output or
  // the limit ends. When the output ends first, one byte more is decoded
  // into spare and waits as pending for the next call or finish.
  uint8_t* writeEnd = outStart + (allowed <= 0 ? 0 : allowed < outEnd - outStart ? allowed : outEnd - outStart);
  uint8_t spare = 0;
  // The root table's entry for the next symbol, looked up as soon as the
  // bits before it are known (see the end of the loop).
  refill();
  int32_t index = static_cast<int32_t>(bits & (kHuffmanRootTableSize - 1));
  uint32_t entry = rootTable[index];
  for (;;) {
    while (out < writeEnd) {
      // The nodes passed, root first: the root table's own list while the
      // walk ends inside the table, else the list here.
      const uint16_t* record = ancestors;
      bool walk;
      if (node == kHuffmanRoot && count >= kHuffmanRootTableBits) {
        // The first steps in one look-up.
        const int32_t taken = static_cast<int32_t>(entry >> 16);
        record = m_tree.rootTablePath(index);
        node = static_cast<int32_t>(entry & 0xFFFFu);
        depth = taken;
        bits >>= taken;
        count -= taken;
        // An entry that took fewer bits ended on a leaf: the test needs no
        // key, so a wrong guess at it is found out early.
        walk = taken == kHuffmanRootTableBits && (key[node] & 1u) != 0;
      } else {
        walk = (key[node] & 1u) != 0;
      }
      // Down the tree: right child on 1, left on 0. Every internal node's
      // right child is 2 or more, so the walk stays inside the table. The
      // nodes passed are recorded for the update (a tree of 512 nodes is
      // less than 256 deep, so the record is never full); a walk resumed
      // from an earlier call has no record.
      if (walk) {
        if (record != ancestors) {
          std::memcpy(ancestors, record, sizeof(uint16_t) * kHuffmanRootTableBits);
          record = ancestors;
        }
        do {
          if (count == 0) {
            refill();
            if (count == 0) {
              goto stopped;  // the input ended inside a path
            }
          }
          if (depth >= 0) {
            ancestors[depth++] = static_cast<uint16_t>(node);
          }
          const int32_t first = static_cast<int32_t>(bits & 1u);
          const int32_t child = value[node] - 1 + first;
          if ((key[child] & 1u) == 0 || count < 2) {
            node = child;
            bits >>= 1;
            --count;
            continue;
          }
          // Two bits in one step: the child's value comes with the node's.
          if (depth >= 0) {
            ancestors[depth++] = static_cast<uint16_t>(child);
          }
          node = static_cast<int32_t>((childValues[node] >> (16 * first)) & 0xFFFFu) - 1 +
                 static_cast<int32_t>((bits >> 1) & 1u);
          bits >>= 2;
          count -= 2;
        } while ((key[node] & 1u) != 0);
      }
      int32_t leaf = node;
      if (key[leaf] == 0 || leaf == 0) {
        if (leaf == 0) {
          ok = false;
          goto stopped;
        }
        if (count < 8) {
          refill();
          if (count < 8) {
            goto stopped;
          }
        }
        const int32_t byte = static_cast<int32_t>(bits & 0xFF);
        bits >>= 8;
        count -= 8;
        leaf = m_tree.addSymbol(byte);
        if (leaf < 0) {
          ok = false;
          goto stopped;
        }
      }
      // Written before the update moves the byte: it need not be kept
      // across it.
      *out++ = static_cast<uint8_t>(value[leaf]);
      // The next symbol's bits are known now: its entry is read before the
      // update, whose climb ends in a branch that follows the data, so the
      // look-up does not wait for that branch. Topped up every symbol: a
      // test of the count would follow the data too, the load costs less.
      // An update that moves places makes the entry stale: read it again.
      refill();
      index = static_cast<int32_t>(bits & (kHuffmanRootTableSize - 1));
      entry = rootTable[index];
      m_tree.updateAfterWalk(leaf, node, record, depth);
      if (m_tree.rootTableStale()) {
        rootTable = m_tree.rootTable();
        entry = rootTable[index];
      }
      node = kHuffmanRoot;
      depth = 0;
    }
    if (writeEnd == &spare + 1) {
      pending = spare;  // written by the next call or by finish
      out = outEnd;
      break;
    }
    if (out != outEnd || out - outStart >= allowed) {
      break;
    }
    out = &spare;
    writeEnd = &spare + 1;
  }
stopped:
  if (writeEnd == &spare + 1) {
    out = outEnd;  // the spare byte was not decoded
  }
  m_node = node;
  m_pending = pending;
  m_produced += static_cast<int32_t>(out - outStart);
  m_reader.keepUnusedBits(bits, count, in, inStart);
  inCursor = in;
  outCursor = out;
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
