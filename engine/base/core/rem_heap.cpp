/*
 * Hands out and takes back pieces of a numeric address range, keeping all its records in one table
 * allocated by init. An allocation searches the free tree for the shortest block that fits, then
 * takeBlock cuts it to size, returns the leftovers to the free tree and files the block in the
 * allocated tree. A release finds the block by address, merges it with free neighbours and files
 * it as free again. No two neighbouring blocks are both free between calls. Entries are named by
 * table index and stay in place while they are in use, so list and tree links remain valid through
 * every rebalancing.
 */
#include "base/core/rem_heap.h"

#include <cstdlib>

#include "base/core/fatal_error.h"

// Entry table layout: entry 0 is the shared sentinel of both trees (black,
// all links 0). Entries 1 .. m_entryCount - 1 are either blocks (on the
// address list and in exactly one tree) or spare (on the spare list). The
// trees follow the usual red-black algorithms with index 0 standing for
// "nil"; the sentinel's parent link is written during removal, as those
// algorithms do, and put back to 0 afterwards.

namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Works for any positive multiple, not just powers of two: roundUp(13, 8) is 20 / 8 * 8 = 16. The
// 64-bit type keeps the addition from wrapping for large 32-bit values.
uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

// List indices use -1 for "none" and tree roots use 0. With m_size at 0, both allocation calls
// return 0 until init has run.
CRemHeap::CRemHeap()
    : m_alignment(1),
      m_entryCount(0),
      m_base(0),
      m_size(0),
      m_blocks(nullptr),
      m_firstBlock(-1),
      m_spareList(-1),
      m_usedBytes(0),
      m_allocatedBlocks(0),
      m_freeBytes(0),
      m_freeBlocks(0),
      m_spareEntries(0),
      m_allocatedRoot(0),
      m_freeRoot(0) {}

CRemHeap::~CRemHeap() { reset(); }

void CRemHeap::reset() {
  ::free(m_blocks);
  m_alignment = 1;
  m_entryCount = 0;
  m_base = 0;
  m_size = 0;
  m_blocks = nullptr;
  m_firstBlock = -1;
  m_spareList = -1;
  m_usedBytes = 0;
  m_allocatedBlocks = 0;
  m_freeBytes = 0;
  m_freeBlocks = 0;
  m_spareEntries = 0;
  m_allocatedRoot = 0;
  m_freeRoot = 0;
}

void CRemHeap::init(uint32_t base, int32_t size, int32_t alignment, int32_t maxBlocks) {
  // Address 0 is the failure result, so no block may start there; a range
  // past 2^32 could not be described by 32-bit addresses.
  if (base == 0) FATAL_ERROR("CRemHeap::init - base must not be 0");
  if (size < 0 || static_cast<uint64_t>(base) + static_cast<uint64_t>(size) > 0x100000000ull) {
    FATAL_ERROR("CRemHeap::init - invalid range %u + %d", base, size);
  }
  if (alignment < 1) FATAL_ERROR("CRemHeap::init - invalid alignment %d", alignment);
  // The largest int32_t is refused because m_entryCount is maxBlocks + 1 and would overflow.
  if (maxBlocks < 1 || maxBlocks == 0x7FFFFFFF) FATAL_ERROR("CRemHeap::init - invalid maxBlocks %d", maxBlocks);

  reset();
  // One entry more than maxBlocks, as entry 0 is the sentinel and never describes a block.
  m_blocks = static_cast<SBlock*>(calloc(static_cast<size_t>(maxBlocks) + 1, sizeof(SBlock)));
  if (!m_blocks) {
    FATAL_ERROR("out of memory");
    abort();
  }
  m_entryCount = maxBlocks + 1;
  m_base = base;
  m_size = size;
  m_alignment = alignment;
  rebuild();
}

// Can also be called later to drop every allocation at once; addresses handed out before then no
// longer name allocated blocks. For size 0 it leaves both roots at 0.
void CRemHeap::rebuild() {
  if (m_size == 0 || !m_blocks) return;

  SBlock& sentinel = m_blocks[0];
  sentinel = SBlock{kNoAddress, 0, 0, 0, 0, 0, 0, kBlack};

  SBlock& whole = m_blocks[1];
  // The length is taken as given, not rounded. With size 100 and alignment 8, at most 96 can be
  // allocated at one time, since allocated lengths are multiples of 8.
  whole = SBlock{m_base, static_cast<uint32_t>(m_size) | kFreeBit, -1, -1, 0, 0, 0, kBlack};
  m_freeRoot = 1;
  m_allocatedRoot = 0;
  m_firstBlock = 1;

  m_spareList = -1;
  m_spareEntries = 0;
  // Entry 1 is the whole range, so maxBlocks - 1 entries are spare. The list is last in, first
  // out: with maxBlocks 4, entries 2, 3 and 4 are pushed and 4 is taken first.
  for (int32_t i = 2; i < m_entryCount; ++i) makeSpare(i);

  m_usedBytes = 0;
  m_allocatedBlocks = 0;
  m_freeBytes = m_size;
  m_freeBlocks = 1;
}

// The entry must already be out of its tree and the address list, and the caller must have copied
// what it needs, since every field is overwritten.
void CRemHeap::makeSpare(int32_t index) {
  m_blocks[index] = SBlock{kNoAddress, 0, m_spareList, -1, -1, -1, -1, kBlack};
  m_spareList = index;
  ++m_spareEntries;
}

// Requires m_spareEntries > 0; an empty list would give index -1. takeBlock checks this before it
// calls. The returned entry still has its spare contents, so the caller fills in all fields.
int32_t CRemHeap::takeSpare() {
  const int32_t index = m_spareList;
  m_spareList = m_blocks[index].next;
  --m_spareEntries;
  return index;
}

uint32_t CRemHeap::alloc(int32_t size) {
  // Enough free bytes in total is only a quick first test. They may be split over several blocks,
  // in which case the search below still finds none.
  if (size <= 0 || size > m_size || size > m_freeBytes || m_freeRoot == 0) return 0;
  const uint64_t rounded = roundUp(static_cast<uint64_t>(size), static_cast<uint64_t>(m_alignment));
  // Rounding can carry into bit 31, which is the free flag: 0x7FFFFFFF with alignment 16 becomes
  // 0x80000000.
  if (rounded > kLengthMask) return 0;
  const int32_t index = findBestFit(static_cast<uint32_t>(rounded));
  if (index == 0) return 0;
  // Alignment 1 makes the gap 0, so the block starts where the free block started.
  return takeBlock(index, static_cast<uint32_t>(rounded), 1);
}

uint32_t CRemHeap::allocAligned(int32_t size, int32_t alignment) {
  // With a heap alignment of 8, a request for 16 passes and one for 12 returns 0.
  if (alignment < 1 || alignment % m_alignment != 0) return 0;
  if (size <= 0 || size > m_size || size > m_freeBytes || m_freeRoot == 0) return 0;
  const uint64_t rounded = roundUp(static_cast<uint64_t>(size), static_cast<uint64_t>(m_alignment));
  if (rounded > kLengthMask) return 0;
  const int32_t index = findBestFitAligned(static_cast<uint32_t>(rounded), static_cast<uint32_t>(alignment));
  if (index == 0) return 0;
  return takeBlock(index, static_cast<uint32_t>(rounded), static_cast<uint32_t>(alignment));
}

int32_t CRemHeap::findBestFit(uint32_t size) const {
  // Smallest length >= size: a lower-bound walk down the free tree.
  int32_t best = 0;
  uint32_t bestLength = 0xFFFFFFFFu;
  int32_t node = m_freeRoot;
  while (node != 0) {
    const uint32_t length = lengthOf(m_blocks[node]);
    if (length >= size) {
      // Starting above any 31-bit length lets the first fit be accepted. For lengths 16, 32 and 64
      // and a size of 20, the walk ends with 32.
      if (length < bestLength) {
        best = node;
        bestLength = length;
        if (length == size) break;
      }
      node = m_blocks[node].left;
    } else {
      node = m_blocks[node].right;
    }
  }
  return best;
}

int32_t CRemHeap::findBestFitAligned(uint32_t size, uint32_t alignment) const {
  // Whether a block qualifies depends on its address as well as its length,
  // so this cannot be a single walk: every subtree that may still hold a
  // shorter qualifying block is visited. Recursion depth is the tree height
  // (at most about 2 log2 of the entry count).
  struct Search {
    const SBlock* blocks;
    uint32_t size;
    uint32_t alignment;
    int32_t best = 0;
    uint32_t bestLength = 0xFFFFFFFFu;

    void visit(int32_t node) {
      if (node == 0) return;
      const SBlock& b = blocks[node];
      const uint32_t length = b.size & kLengthMask;
      if (length >= size) {
        // A misaligned block must have room for the worst gap, alignment - 1, whatever its real
        // gap is. This guarantees takeBlock that gap + size does not exceed the length. For size
        // 32 and alignment 16 such a block needs 47.
        const bool qualifies = b.address % alignment == 0 ||
                               static_cast<uint64_t>(length) >= static_cast<uint64_t>(size) + alignment - 1;
        if (qualifies && length < bestLength) {
          best = node;
          bestLength = length;
        }
        // Left subtrees hold lengths no greater than this one, so they are skipped when this block
        // is already too short. Going left first finds short candidates early, which lets the next
        // test drop more right subtrees.
        visit(b.left);
      }
      // Nothing to the right is shorter than this block, so once the best is no longer than it,
      // that side cannot improve the result.
      if (length < bestLength) visit(b.right);
    }
  } search{m_blocks, size, alignment};
  search.visit(m_freeRoot);
  return search.best;
}

// Expects a free block from one of the searches, long enough for gap + size. Example: start 100,
// length 200, size 32, alignment 64 give aligned 128, gap 28 and remainder 140. The block becomes
// 128 to 159, with free pieces at 100 and 160.
uint32_t CRemHeap::takeBlock(int32_t index, uint32_t size, uint32_t alignment) {
  SBlock& b = m_blocks[index];
  const uint32_t start = b.address;
  const uint32_t length = lengthOf(b);
  const uint32_t aligned = static_cast<uint32_t>(roundUp(start, alignment));
  const uint32_t gap = aligned - start;
  const uint32_t remainder = length - gap - size;
  const bool prevFree = b.prev != -1 && (m_blocks[b.prev].size & kFreeBit);
  const bool nextFree = b.next != -1 && (m_blocks[b.next].size & kFreeBit);

  // Check every entry this needs before touching anything, so a failure
  // leaves the heap as it was.
  const int32_t sparesNeeded = (gap > 0 && !prevFree ? 1 : 0) + (remainder > 0 && !nextFree ? 1 : 0);
  if (sparesNeeded > m_spareEntries) return 0;

  // An entry has one set of tree links for both trees, so it has to leave the free tree before it
  // joins the allocated one.
  treeRemove(m_freeRoot, index);
  b.size = length;
  // The whole length is booked as used first, and each leftover is booked back below. In the
  // example, 200 - 28 - 140 leaves 32.
  m_usedBytes += static_cast<int32_t>(length);
  ++m_allocatedBlocks;
  m_freeBytes -= static_cast<int32_t>(length);
  --m_freeBlocks;

  if (gap > 0) {
    if (prevFree) {
      const int32_t p = b.prev;
      treeRemove(m_freeRoot, p);
      // The size is the tree key, so the entry is taken out, changed and inserted again; changing
      // it in place could break the order.
      m_blocks[p].size += gap;
      treeInsert(m_freeRoot, p, false);
    } else {
      const int32_t s = takeSpare();
      SBlock& front = m_blocks[s];
      front = SBlock{start, gap | kFreeBit, index, b.prev, 0, 0, 0, kBlack};
      if (b.prev != -1) {
        m_blocks[b.prev].next = s;
      } else {
        m_firstBlock = s;
      }
      b.prev = s;
      treeInsert(m_freeRoot, s, false);
      ++m_freeBlocks;
    }
    b.address = aligned;
    b.size = length - gap;
    m_usedBytes -= static_cast<int32_t>(gap);
    m_freeBytes += static_cast<int32_t>(gap);
  }

  if (remainder > 0) {
    if (nextFree) {
      const int32_t n = b.next;
      treeRemove(m_freeRoot, n);
      m_blocks[n].address -= remainder;
      m_blocks[n].size += remainder;
      treeInsert(m_freeRoot, n, false);
    } else {
      const int32_t s = takeSpare();
      SBlock& back = m_blocks[s];
      // The new piece goes between the block and its old successor, whose prev link is updated
      // next if there is one.
      back = SBlock{aligned + size, remainder | kFreeBit, b.next, index, 0, 0, 0, kBlack};
      if (b.next != -1) m_blocks[b.next].prev = s;
      b.next = s;
      treeInsert(m_freeRoot, s, false);
      ++m_freeBlocks;
    }
    b.size = size;
    m_usedBytes -= static_cast<int32_t>(remainder);
    m_freeBytes += static_cast<int32_t>(remainder);
  }

  // Comes last because the address is the key here and an alignment gap may have moved it.
  treeInsert(m_allocatedRoot, index, true);
  return aligned;
}

// Needs no spare entry, so it cannot fail for lack of one; each merge gives an entry back. The
// freed entry survives and absorbs its neighbours. Freeing 32 at 128 between free blocks of 28 at
// 100 and 140 at 160 leaves one free block of 200 at 100.
void CRemHeap::free(uint32_t address) {
  if (address == 0 || m_allocatedRoot == 0) return;
  int32_t index = m_allocatedRoot;
  while (index != 0 && m_blocks[index].address != address) {
    index = address < m_blocks[index].address ? m_blocks[index].left : m_blocks[index].right;
  }
  if (index == 0) return;

  SBlock& b = m_blocks[index];
  treeRemove(m_allocatedRoot, index);
  const int32_t length = static_cast<int32_t>(lengthOf(b));
  m_usedBytes -= length;
  --m_allocatedBlocks;
  m_freeBytes += length;
  ++m_freeBlocks;

  const int32_t n = b.next;
  if (n != -1 && (m_blocks[n].size & kFreeBit)) {
    treeRemove(m_freeRoot, n);
    // The neighbour's free flag is masked off before adding, and b carries none yet, so the sum is
    // a pure length.
    b.size += lengthOf(m_blocks[n]);
    b.next = m_blocks[n].next;
    if (b.next != -1) m_blocks[b.next].prev = index;
    makeSpare(n);
    --m_freeBlocks;
  }

  const int32_t p = b.prev;
  if (p != -1 && (m_blocks[p].size & kFreeBit)) {
    treeRemove(m_freeRoot, p);
    b.size += lengthOf(m_blocks[p]);
    // The merged block starts where the predecessor did. This is allowed because b is in neither
    // tree at this point.
    b.address = m_blocks[p].address;
    b.prev = m_blocks[p].prev;
    if (b.prev != -1) {
      m_blocks[b.prev].next = index;
    } else {
      m_firstBlock = index;
    }
    makeSpare(p);
    --m_freeBlocks;
  }

  // The flag is set before the insert, because free entries are compared by the whole size word
  // and must all carry it to sort by length.
  b.size |= kFreeBit;
  treeInsert(m_freeRoot, index, false);
}

// Gives the rounded length, not the requested one: after alloc(13) with alignment 8 it returns 16.
// An address inside a block gives 0.
int32_t CRemHeap::getBlockSize(uint32_t address) const {
  if (address == 0) return 0;
  int32_t index = m_allocatedRoot;
  while (index != 0) {
    const SBlock& b = m_blocks[index];
    if (b.address == address) return static_cast<int32_t>(lengthOf(b));
    index = address < b.address ? b.left : b.right;
  }
  return 0;
}

// Requires a right child. It moves above x, and its left subtree, whose keys lie between the two,
// is handed to x, so the key order is unchanged.
void CRemHeap::rotateLeft(int32_t& root, int32_t x) {
  SBlock* t = m_blocks;
  const int32_t y = t[x].right;
  t[x].right = t[y].left;
  // Without this test the shared sentinel's parent link would be overwritten.
  if (t[y].left != 0) t[t[y].left].parent = x;
  t[y].parent = t[x].parent;
  if (t[x].parent == 0) {
    root = y;
  } else if (x == t[t[x].parent].left) {
    t[t[x].parent].left = y;
  } else {
    t[t[x].parent].right = y;
  }
  t[y].left = x;
  t[x].parent = y;
}

void CRemHeap::rotateRight(int32_t& root, int32_t x) {
  SBlock* t = m_blocks;
  const int32_t y = t[x].left;
  t[x].left = t[y].right;
  if (t[y].right != 0) t[t[y].right].parent = x;
  t[y].parent = t[x].parent;
  if (t[x].parent == 0) {
    root = y;
  } else if (x == t[t[x].parent].right) {
    t[t[x].parent].right = y;
  } else {
    t[t[x].parent].left = y;
  }
  t[y].right = x;
  t[x].parent = y;
}

void CRemHeap::treeInsert(int32_t& root, int32_t z, bool byAddress) {
  SBlock* t = m_blocks;
  const uint32_t key = byAddress ? t[z].address : t[z].size;
  int32_t parent = 0;
  int32_t x = root;
  bool goLeft = false;
  while (x != 0) {
    parent = x;
    goLeft = key < (byAddress ? t[x].address : t[x].size);
    x = goLeft ? t[x].left : t[x].right;
  }
  t[z].parent = parent;
  t[z].left = 0;
  t[z].right = 0;
  // A red node leaves the number of black nodes on each path unchanged; only a red parent can then
  // be wrong, which insertFixup repairs.
  t[z].colour = kRed;
  if (parent == 0) {
    root = z;
  } else if (goLeft) {
    t[parent].left = z;
  } else {
    t[parent].right = z;
  }
  insertFixup(root, z);
}

void CRemHeap::insertFixup(int32_t& root, int32_t z) {
  SBlock* t = m_blocks;
  // The root's parent is the sentinel, which is black, so the loop stops there. A red parent is
  // never the root, so the grandparent is a real entry.
  while (t[t[z].parent].colour == kRed) {
    const int32_t p = t[z].parent;
    const int32_t g = t[p].parent;
    if (p == t[g].left) {
      const int32_t uncle = t[g].right;
      // With a red uncle, recolouring is enough locally, but the grandparent is now red and may
      // clash with its own parent, so the loop continues from there.
      if (t[uncle].colour == kRed) {
        t[p].colour = kBlack;
        t[uncle].colour = kBlack;
        t[g].colour = kRed;
        z = g;
      } else {
        // An inner child is first turned into an outer one, so that the single rotation at the
        // grandparent restores balance.
        if (z == t[p].right) {
          z = p;
          rotateLeft(root, z);
        }
        t[t[z].parent].colour = kBlack;
        t[t[t[z].parent].parent].colour = kRed;
        rotateRight(root, t[t[z].parent].parent);
      }
    } else {
      const int32_t uncle = t[g].left;
      if (t[uncle].colour == kRed) {
        t[p].colour = kBlack;
        t[uncle].colour = kBlack;
        t[g].colour = kRed;
        z = g;
      } else {
        if (z == t[p].left) {
          z = p;
          rotateRight(root, z);
        }
        t[t[z].parent].colour = kBlack;
        t[t[t[z].parent].parent].colour = kRed;
        rotateLeft(root, t[t[z].parent].parent);
      }
    }
  }
  // Recolouring may have reached the root and made it red.
  t[root].colour = kBlack;
}

void CRemHeap::transplant(int32_t& root, int32_t u, int32_t v) {
  SBlock* t = m_blocks;
  if (t[u].parent == 0) {
    root = v;
  } else if (u == t[t[u].parent].left) {
    t[t[u].parent].left = v;
  } else {
    t[t[u].parent].right = v;
  }
  // Done even when v is the sentinel, because removeFixup climbs from x through this link.
  t[v].parent = t[u].parent;
}

// Works by relinking nodes, not by copying block data between them, so the indices held by the
// address list and the callers stay correct. It compares no keys.
void CRemHeap::treeRemove(int32_t& root, int32_t z) {
  SBlock* t = m_blocks;
  int32_t y = z;
  uint8_t removedColour = t[y].colour;
  int32_t x;
  if (t[z].left == 0) {
    x = t[z].right;
    transplant(root, z, t[z].right);
  } else if (t[z].right == 0) {
    x = t[z].left;
    transplant(root, z, t[z].left);
  } else {
    // With two children, the next node in key order takes z's place; it has no left child, so it
    // is easy to unhook.
    y = t[z].right;
    while (t[y].left != 0) y = t[y].left;
    removedColour = t[y].colour;
    x = t[y].right;
    if (t[y].parent == z) {
      // Matters when x is the sentinel, whose parent link would otherwise not point at y.
      t[x].parent = y;
    } else {
      transplant(root, y, t[y].right);
      t[y].right = t[z].right;
      t[t[y].right].parent = y;
    }
    transplant(root, z, y);
    t[y].left = t[z].left;
    t[t[y].left].parent = y;
    // Taking over z's colour means the only place that can lose a black node is where y used to
    // be.
    t[y].colour = t[z].colour;
  }
  if (removedColour == kBlack) removeFixup(root, x);
  t[0].parent = 0;
  t[0].colour = kBlack;
  t[z].parent = 0;
  t[z].left = 0;
  t[z].right = 0;
}

void CRemHeap::removeFixup(int32_t& root, int32_t x) {
  SBlock* t = m_blocks;
  // Paths through x are one black node short. A red x is simply turned black at the end; otherwise
  // the shortage is fixed here or passed upwards.
  while (x != root && t[x].colour == kBlack) {
    const int32_t p = t[x].parent;
    if (x == t[p].left) {
      int32_t w = t[p].right;
      // A red sibling is rotated up so that x gets a black sibling, which the cases below expect.
      if (t[w].colour == kRed) {
        t[w].colour = kBlack;
        t[p].colour = kRed;
        rotateLeft(root, p);
        w = t[p].right;
      }
      // Making the sibling red shortens its side equally, so the shortage moves to the parent.
      if (t[t[w].left].colour == kBlack && t[t[w].right].colour == kBlack) {
        t[w].colour = kRed;
        x = p;
      } else {
        // The far child must be red for the final rotation, so a red near child is rotated into
        // position first.
        if (t[t[w].right].colour == kBlack) {
          t[t[w].left].colour = kBlack;
          t[w].colour = kRed;
          rotateRight(root, w);
          w = t[p].right;
        }
        t[w].colour = t[p].colour;
        t[p].colour = kBlack;
        t[t[w].right].colour = kBlack;
        rotateLeft(root, p);
        // The tree is balanced now, and setting x to the root ends the loop.
        x = root;
      }
    } else {
      int32_t w = t[p].left;
      if (t[w].colour == kRed) {
        t[w].colour = kBlack;
        t[p].colour = kRed;
        rotateRight(root, p);
        w = t[p].left;
      }
      if (t[t[w].right].colour == kBlack && t[t[w].left].colour == kBlack) {
        t[w].colour = kRed;
        x = p;
      } else {
        if (t[t[w].left].colour == kBlack) {
          t[t[w].right].colour = kBlack;
          t[w].colour = kRed;
          rotateLeft(root, w);
          w = t[p].left;
        }
        t[w].colour = t[p].colour;
        t[p].colour = kBlack;
        t[t[w].left].colour = kBlack;
        rotateRight(root, p);
        x = root;
      }
    }
  }
  t[x].colour = kBlack;
}
