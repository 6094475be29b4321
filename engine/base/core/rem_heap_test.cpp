/*
 * Drives CRemHeap through its public calls and checks the results at two levels: returned
 * addresses and counters against hand-computed values, and the block table itself through
 * HeapChecker. The checker takes the address list as its reference, then compares both trees, the
 * spare list and the counters with what that walk found. SSnapshot covers the opposite case, a
 * refused call, by comparing raw table bytes before and after. The random test at the end joins
 * these with its own model of best fit and a map of live blocks.
 */
#include "base/core/rem_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using SBlock = CRemHeap::SBlock;

struct SFreeBlock {
  uint32_t address;
  uint32_t length;
};

// Walks every structure of the heap and checks the invariants the heap
// promises: the address list tiles the range, every block sits in exactly the
// tree of its kind, both trees are ordered red-black trees, the spare list
// holds the rest of the table, and the counters agree with all of it.
class HeapChecker {
 public:
  // The table pointer is fetched once, here, so a checker must not be kept across an init or
  // reset; the tests build a fresh one for each look.
  explicit HeapChecker(const CRemHeap& heap) : m_heap(heap), m_t(heap.getBlockTable()) {}

  ::testing::AssertionResult check(bool requireNoAdjacentFree) {
    m_error.clear();
    if (!m_t) return fail("no table");
    // Entry 0 stands for "no node" in both trees. The walk reads the colour of a missing child
    // through it without a test, so it must stay black and unlinked.
    const SBlock& s = m_t[0];
    if (s.colour != CRemHeap::kBlack || s.parent != 0 || s.left != 0 || s.right != 0)
      return fail("sentinel changed");
    // With an empty range there are no blocks to tile, so the lists, trees and counters are not
    // examined.
    if (m_heap.getSize() == 0) return ::testing::AssertionSuccess();

    std::set<int32_t> freeOnList, allocatedOnList;
    int64_t usedBytes = 0, freeBytes = 0;
    // Held in 64 bits so that a range ending near the top of the 32-bit addresses cannot wrap and
    // appear to match.
    uint64_t expectAddress = m_heap.getBase();
    int32_t prev = -1;
    bool prevFree = false;
    int32_t steps = 0;
    for (int32_t i = m_heap.getFirstBlock(); i != -1; i = m_t[i].next) {
      if (i <= 0 || i >= m_heap.getEntryCount())
        return fail("list index out of range " + std::to_string(i));
      // A block occupies one entry, so more steps than entries proves a cycle; without the bound a
      // bad link would hang the test.
      if (++steps > m_heap.getEntryCount()) return fail("address list loops");
      const SBlock& b = m_t[i];
      if (b.prev != prev) return fail("prev link of " + std::to_string(i));
      if (b.address != expectAddress) return fail("gap or overlap at block " + std::to_string(i));
      // The size word carries the length and the free flag together, so the flag is masked off
      // before any arithmetic.
      const uint32_t length = b.size & CRemHeap::kLengthMask;
      if (length == 0) return fail("empty block " + std::to_string(i));
      // Only allocated lengths must be multiples of the alignment; a free block may have any
      // length but zero.
      if (length % static_cast<uint32_t>(m_heap.getAlignment()) != 0 &&
          (b.size & CRemHeap::kFreeBit) == 0) {
        return fail("allocated length not a multiple of the alignment");
      }
      const bool isFree = (b.size & CRemHeap::kFreeBit) != 0;
      if (isFree) {
        if (requireNoAdjacentFree && prevFree)
          return fail("adjacent free blocks at " + std::to_string(i));
        freeOnList.insert(i);
        freeBytes += length;
      } else {
        allocatedOnList.insert(i);
        usedBytes += length;
      }
      prevFree = isFree;
      expectAddress += length;
      prev = i;
    }
    // The loop proves there are no gaps between blocks; this proves the last one ends exactly at
    // base plus size.
    if (expectAddress !=
        static_cast<uint64_t>(m_heap.getBase()) + static_cast<uint64_t>(m_heap.getSize())) {
      return fail("blocks do not cover the range");
    }

    std::set<int32_t> freeInTree, allocatedInTree;
    if (!walkTree(m_heap.getFreeRoot(), false, &freeInTree)) return fail("free tree: " + m_error);
    if (!walkTree(m_heap.getAllocatedRoot(), true, &allocatedInTree))
      return fail("allocated tree: " + m_error);
    // Comparing whole sets catches both directions: a block missing from its tree, and a tree node
    // that the address list no longer holds.
    if (freeInTree != freeOnList) return fail("free tree differs from the free blocks");
    if (allocatedInTree != allocatedOnList)
      return fail("allocated tree differs from the allocated blocks");

    std::set<int32_t> spares;
    // Spare entries are chained through the same next field that blocks use, so an entry can be on
    // only one of the two lists.
    for (int32_t i = m_heap.getSpareList(); i != -1; i = m_t[i].next) {
      if (i <= 0 || i >= m_heap.getEntryCount()) return fail("spare index out of range");
      if (!spares.insert(i).second) return fail("spare list loops");
      if (freeOnList.count(i) || allocatedOnList.count(i))
        return fail("spare entry is also a block");
      if (m_t[i].address != 0xFFFFFFFFu) return fail("spare entry with an address");
    }

    if (m_heap.getUsedBytes() != usedBytes) return fail("used bytes counter");
    if (m_heap.getFreeBytes() != freeBytes) return fail("free bytes counter");
    if (m_heap.getAllocatedBlocks() != static_cast<int32_t>(allocatedOnList.size()))
      return fail("allocated count");
    if (m_heap.getFreeBlocks() != static_cast<int32_t>(freeOnList.size()))
      return fail("free count");
    if (m_heap.getSpareEntries() != static_cast<int32_t>(spares.size())) return fail("spare count");
    if (m_heap.getUsedBytes() + m_heap.getFreeBytes() != m_heap.getSize())
      return fail("used + free != size");
    // The one entry left out is the sentinel. After init with 8 blocks there are 9 entries: 1 free
    // block plus 7 spares makes 8.
    if (m_heap.getAllocatedBlocks() + m_heap.getFreeBlocks() + m_heap.getSpareEntries() !=
        m_heap.getEntryCount() - 1) {
      return fail("blocks + spares != entries - 1");
    }
    return ::testing::AssertionSuccess();
  }

  // Follows the address list, so the result is in ascending address order, which lets tests index
  // it by position. Without an initialised heap the first block is -1 and the null table is never
  // read.
  std::vector<SFreeBlock> freeBlocks() const {
    std::vector<SFreeBlock> blocks;
    for (int32_t i = m_heap.getFirstBlock(); i != -1; i = m_t[i].next) {
      if (m_t[i].size & CRemHeap::kFreeBit)
        blocks.push_back({m_t[i].address, m_t[i].size & CRemHeap::kLengthMask});
    }
    return blocks;
  }

 private:
  ::testing::AssertionResult fail(const std::string& what) {
    return ::testing::AssertionFailure() << what;
  }

  // An empty tree, root 0, passes. The black height starts at -1, meaning not yet known, and the
  // first missing child that the walk reaches sets it.
  bool walkTree(int32_t root, bool byAddress, std::set<int32_t>* nodes) {
    if (root == 0) return true;
    if (m_t[root].parent != 0) return error("root has a parent");
    if (m_t[root].colour != CRemHeap::kBlack) return error("red root");
    uint64_t lastKey = 0;
    bool first = true;
    int32_t blackHeight = -1;
    return walk(root, byAddress, 0, nodes, &lastKey, &first, &blackHeight);
  }

  // Visits the tree in key order: left subtree, node, right subtree. The count of black nodes
  // above the node is passed down by value, while the last key, the black height and the visited
  // set are shared by the whole walk.
  bool walk(int32_t node, bool byAddress, int32_t blacks, std::set<int32_t>* nodes,
            uint64_t* lastKey, bool* first, int32_t* blackHeight) {
    if (node == 0) {
      if (*blackHeight < 0) *blackHeight = blacks;
      // error() records the reason and returns false, so the expression both reports the mismatch
      // and ends the walk.
      return blacks == *blackHeight || error("black heights differ");
    }
    if (node < 0 || node >= m_heap.getEntryCount()) return error("link out of range");
    // Besides finding shared nodes, this ends the recursion when links form a cycle.
    if (!nodes->insert(node).second) return error("node reached twice");
    const SBlock& b = m_t[node];
    if (b.colour == CRemHeap::kRed &&
        (m_t[b.left].colour == CRemHeap::kRed || m_t[b.right].colour == CRemHeap::kRed)) {
      return error("red node with a red child");
    }
    if (b.left != 0 && m_t[b.left].parent != node) return error("left child's parent link");
    if (b.right != 0 && m_t[b.right].parent != node) return error("right child's parent link");
    const bool isFree = (b.size & CRemHeap::kFreeBit) != 0;
    // The address-ordered tree holds allocated blocks and the size-ordered tree free ones, so the
    // two flags must differ.
    if (isFree == byAddress) return error("block in the wrong tree");
    const int32_t below = blacks + (b.colour == CRemHeap::kBlack ? 1 : 0);
    if (!walk(b.left, byAddress, below, nodes, lastKey, first, blackHeight)) return false;
    // The free tree's key is the raw size word. Its nodes all have the free bit set, so the bit
    // does not disturb the order by length.
    const uint64_t key = byAddress ? b.address : b.size;
    // Addresses are unique and must rise strictly; lengths may repeat, so two free blocks of 200
    // are in order.
    if (!*first && (byAddress ? key <= *lastKey : key < *lastKey))
      return error("keys out of order");
    *first = false;
    *lastKey = key;
    return walk(b.right, byAddress, below, nodes, lastKey, first, blackHeight);
  }

  bool error(const char* what) {
    m_error = what;
    return false;
  }

  const CRemHeap& m_heap;
  const SBlock* m_t;
  // Why the last tree walk failed; check() puts the name of the tree in front of it.
  std::string m_error;
};

::testing::AssertionResult consistent(const CRemHeap& heap, bool requireNoAdjacentFree = true) {
  return HeapChecker(heap).check(requireNoAdjacentFree);
}

// Everything a failed call must leave untouched.
struct SSnapshot {
  std::vector<uint8_t> table;
  int32_t counters[9];

  explicit SSnapshot(const CRemHeap& heap) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(heap.getBlockTable());
    table.assign(bytes, bytes + sizeof(SBlock) * static_cast<size_t>(heap.getEntryCount()));
    const int32_t values[9] = {
        heap.getUsedBytes(),  heap.getAllocatedBlocks(), heap.getFreeBytes(),
        heap.getFreeBlocks(), heap.getSpareEntries(),    heap.getFirstBlock(),
        heap.getSpareList(),  heap.getAllocatedRoot(),   heap.getFreeRoot()};
    memcpy(counters, values, sizeof counters);
  }
  // Compares bytes, not meaning: even relinking two spare entries counts as a change, though the
  // heap would still be consistent.
  bool operator==(const SSnapshot& other) const {
    return table == other.table && memcmp(counters, other.counters, sizeof counters) == 0;
  }
};

// Before init the calls are harmless: allocation returns 0, its failure value, and free does
// nothing.
TEST(RemHeap, NewHeapHasNothingToGive) {
  CRemHeap heap;
  EXPECT_EQ(heap.getFreeBytes(), 0);
  EXPECT_EQ(heap.alloc(1), 0u);
  EXPECT_EQ(heap.allocAligned(4, 4), 0u);
  heap.free(100);
  EXPECT_EQ(heap.getBlockSize(100), 0);
  EXPECT_EQ(heap.getFirstBlock(), -1);
  EXPECT_EQ(heap.getSpareList(), -1);
  EXPECT_EQ(heap.getAlignment(), 1);
}

// Eight blocks need nine entries: 0 is the sentinel, 1 the free block covering the range, and 2 to
// 8 the seven spares.
TEST(RemHeap, InitBuildsOneFreeBlockAndSpareList) {
  CRemHeap heap;
  heap.init(1000, 5000, 1, 8);
  EXPECT_TRUE(consistent(heap));
  EXPECT_EQ(heap.getEntryCount(), 9);
  EXPECT_EQ(heap.getFreeBytes(), 5000);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
  EXPECT_EQ(heap.getSpareEntries(), 7);
  EXPECT_EQ(heap.getFirstBlock(), 1);
  EXPECT_EQ(heap.getFreeRoot(), 1);
  EXPECT_EQ(heap.getAllocatedRoot(), 0);
  // Spare entries pushed in turn from 2 upwards: the list runs 8, 7, ... 2.
  std::vector<int32_t> order;
  for (int32_t i = heap.getSpareList(); i != -1; i = heap.getBlockTable()[i].next)
    order.push_back(i);
  EXPECT_EQ(order, (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2}));
}

// An exact fit leaves no remainder, so the single block only changes from free to allocated and
// back, and the 15 spares stay put.
TEST(RemHeap, WholeRangeAllocationUsesNoSpare) {
  CRemHeap heap;
  heap.init(64, 4096, 1, 16);
  EXPECT_EQ(heap.alloc(4096), 64u);
  EXPECT_EQ(heap.getFreeBlocks(), 0);
  EXPECT_EQ(heap.getFreeBytes(), 0);
  EXPECT_EQ(heap.getSpareEntries(), 15);
  EXPECT_EQ(heap.getBlockSize(64), 4096);
  EXPECT_TRUE(consistent(heap));
  heap.free(64);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
  EXPECT_EQ(heap.getFreeBytes(), 4096);
  EXPECT_EQ(HeapChecker(heap).freeBlocks().front().length, 4096u);
  EXPECT_TRUE(consistent(heap));
}

TEST(RemHeap, BadSizesChangeNothing) {
  CRemHeap heap;
  heap.init(16, 1000, 1, 8);
  ASSERT_EQ(heap.alloc(600), 16u);
  const SSnapshot before(heap);
  // After 600 of 1000 are taken, 400 remain, so 401 is the smallest positive size that must fail.
  // 0x7FFFFFFF is there because adding even a small alignment slack to it overflows int32_t.
  for (int32_t size : {0, -1, -1000, 401, 1001, 0x7FFFFFFF}) {
    EXPECT_EQ(heap.alloc(size), 0u) << size;
    EXPECT_EQ(heap.allocAligned(size, 4), 0u) << size;
    EXPECT_TRUE(SSnapshot(heap) == before) << size;
  }
}

TEST(RemHeap, SizesRoundUpToTheAlignment) {
  CRemHeap heap;
  heap.init(4, 1024, 4, 8);
  // 5 rounds up to 8, so the block covers 4..12 and the next allocation starts at 12.
  const uint32_t a = heap.alloc(5);
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(heap.getUsedBytes(), 8);
  EXPECT_EQ(heap.getBlockSize(a), 8);
  EXPECT_EQ(heap.alloc(4), 12u);
  EXPECT_EQ(heap.getUsedBytes(), 12);
  EXPECT_TRUE(consistent(heap));
}

TEST(RemHeap, FreedNeighboursMerge) {
  CRemHeap heap;
  heap.init(100, 3000, 1, 16);
  const uint32_t a = heap.alloc(1000);
  const uint32_t b = heap.alloc(1000);
  const uint32_t c = heap.alloc(1000);
  ASSERT_EQ(a, 100u);
  ASSERT_EQ(b, 1100u);
  ASSERT_EQ(c, 2100u);
  EXPECT_EQ(heap.getFreeBlocks(), 0);

  // The middle block goes first, while both neighbours are allocated, so nothing merges. Freeing a
  // then joins it with the block behind, and freeing c joins it with the block in front.
  heap.free(b);
  EXPECT_TRUE(consistent(heap));
  heap.free(a);
  EXPECT_TRUE(consistent(heap));
  auto blocks = HeapChecker(heap).freeBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].address, a);
  EXPECT_EQ(blocks[0].length, 2000u);

  heap.free(c);
  EXPECT_TRUE(consistent(heap));
  blocks = HeapChecker(heap).freeBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].address, 100u);
  EXPECT_EQ(blocks[0].length, 3000u);
  // Each merge gives an entry back: 16 blocks at most, one in use, 15 spare.
  EXPECT_EQ(heap.getSpareEntries(), 15);
  EXPECT_EQ(heap.getFirstBlock(), heap.getFreeRoot());
}

// With one block allowed, no entry is left to describe a remainder, so 100 of 512 is refused
// although the space is free.
TEST(RemHeap, OneEntryHeapTakesOnlyTheWholeRange) {
  CRemHeap heap;
  heap.init(8, 512, 1, 1);
  EXPECT_EQ(heap.getSpareEntries(), 0);
  const SSnapshot before(heap);
  EXPECT_EQ(heap.alloc(100), 0u);
  EXPECT_TRUE(SSnapshot(heap) == before);
  EXPECT_EQ(heap.alloc(512), 8u);
  EXPECT_TRUE(consistent(heap));
}

TEST(RemHeap, AlignedAllocationSplitsFrontAndBack) {
  CRemHeap heap;
  heap.init(100, 10000, 4, 8);
  // The first multiple of 2048 above 100 is 2048 itself, so one free block becomes three: a front
  // gap, the 16 bytes asked for and the tail 2064..10100.
  EXPECT_EQ(heap.allocAligned(16, 2048), 2048u);
  EXPECT_TRUE(consistent(heap));
  const auto blocks = HeapChecker(heap).freeBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].address, 100u);
  EXPECT_EQ(blocks[0].length, 1948u);  // 100 to 2047
  EXPECT_EQ(blocks[1].address, 2064u);
  EXPECT_EQ(blocks[1].length, 10100u - 2064u);
  EXPECT_EQ(heap.getBlockSize(2048), 16);
  EXPECT_EQ(heap.getUsedBytes(), 16);

  // Both neighbours are free, so this merges in two directions at once and leaves a single block.
  heap.free(2048);
  EXPECT_TRUE(consistent(heap));
  EXPECT_EQ(heap.getFreeBlocks(), 1);
}

TEST(RemHeap, AlignedFrontGapBecomesABlock) {
  CRemHeap heap;
  heap.init(4, 4096, 4, 16);
  const uint32_t a = heap.alloc(60);   // 4..64
  const uint32_t b = heap.alloc(100);  // 64..164, free tail 164..4100
  ASSERT_EQ(a, 4u);
  ASSERT_EQ(b, 64u);
  heap.free(a);
  const int32_t spares = heap.getSpareEntries();
  // 4..64 is too short for 8 bytes at a multiple of 256 (60 < 8 + 255), so
  // the tail is cut: a gap block 164..256 in front, a remainder behind.
  EXPECT_EQ(heap.allocAligned(8, 256), 256u);
  // One entry goes to the front gap and one to the remainder.
  EXPECT_EQ(heap.getSpareEntries(), spares - 2);
  EXPECT_TRUE(consistent(heap));

  heap.free(b);  // merges with 4..64 in front and the gap block behind: 4..256
  auto blocks = HeapChecker(heap).freeBlocks();
  // The tail from 264 is free too, so the merged block is first but not alone.
  ASSERT_GE(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].address, 4u);
  EXPECT_EQ(blocks[0].length, 252u);
  // The 252 bytes at 4 are shorter than the tail and exceed 16 + 127, so best fit cuts the next
  // request from them.
  const int32_t firstBefore = heap.getFirstBlock();

  // Carved from the first block: its front gap 4..128 becomes the new first block.
  EXPECT_EQ(heap.allocAligned(16, 128), 128u);
  EXPECT_TRUE(consistent(heap));
  // The front gap gets an entry of its own, so the index of the first block changes although its
  // address is still 4. A heap that failed to update its list head would show here.
  EXPECT_NE(heap.getFirstBlock(), firstBefore);
  const CRemHeap::SBlock& first = heap.getBlockTable()[heap.getFirstBlock()];
  EXPECT_EQ(first.address, 4u);
  EXPECT_EQ(first.size, 124u | CRemHeap::kFreeBit);
  EXPECT_EQ(heap.getBlockSize(128), 16);
}

// With a heap alignment of 4, 6 is refused because it is not a multiple of it, and 0 and -4
// because they are not positive. The last call shows that the refusals left the heap usable.
TEST(RemHeap, AlignedRejectsForeignAlignment) {
  CRemHeap heap;
  heap.init(4, 4096, 4, 16);
  const SSnapshot before(heap);
  EXPECT_EQ(heap.allocAligned(16, 6), 0u);
  EXPECT_EQ(heap.allocAligned(16, 0), 0u);
  EXPECT_EQ(heap.allocAligned(16, -4), 0u);
  EXPECT_TRUE(SSnapshot(heap) == before);
  EXPECT_EQ(heap.allocAligned(16, 8), 8u);
}

TEST(RemHeap, AlignedFailsWholeWhenSparesRunOut) {
  CRemHeap heap;
  heap.init(100, 10000, 4, 2);  // one spare entry, the request needs two
  // The snapshot shows that the one spare is not used up by half a split before the shortage is
  // noticed.
  const SSnapshot before(heap);
  EXPECT_EQ(heap.allocAligned(16, 2048), 0u);
  EXPECT_TRUE(SSnapshot(heap) == before);
  // A plain allocation needs only one entry, for the remainder.
  EXPECT_EQ(heap.alloc(16), 100u);
  EXPECT_EQ(heap.getSpareEntries(), 0);
  EXPECT_TRUE(consistent(heap));
}

TEST(RemHeap, BestFitTakesTheShortestBlockThatFits) {
  CRemHeap heap;
  heap.init(1, 100000, 1, 64);
  // Free holes of 500, 200, 300 between allocated separators.
  std::vector<uint32_t> holes, separators;
  for (int32_t length : {500, 200, 300}) {
    holes.push_back(heap.alloc(length));
    separators.push_back(heap.alloc(10));
  }
  // The separators stay allocated, which keeps the holes from merging with each other or with the
  // tail.
  for (uint32_t h : holes) heap.free(h);
  ASSERT_TRUE(consistent(heap));
  EXPECT_EQ(heap.alloc(250), holes[2]);  // the 300 hole
  EXPECT_EQ(heap.alloc(200), holes[1]);  // exact
  EXPECT_EQ(heap.alloc(150), holes[0]);  // only the 500 hole is left below the tail
  EXPECT_TRUE(consistent(heap));
}

// A block is found only by its exact start address; an inner, zero or outside address is ignored.
TEST(RemHeap, FreeOfAnAddressInsideABlockIsIgnored) {
  CRemHeap heap;
  heap.init(4, 1000, 1, 8);
  const uint32_t a = heap.alloc(100);
  const SSnapshot before(heap);
  heap.free(a + 1);
  heap.free(0);
  heap.free(5000);
  EXPECT_TRUE(SSnapshot(heap) == before);
  EXPECT_EQ(heap.getBlockSize(a + 1), 0);
  heap.free(a);
  // The first free changes the heap rightly, so the second is measured against a new snapshot.
  const SSnapshot after(heap);
  heap.free(a);  // second free
  EXPECT_TRUE(SSnapshot(heap) == after);
}

TEST(RemHeap, InitForgetsOldBlocksAndResetClearsAll) {
  CRemHeap heap;
  heap.init(4, 1000, 1, 8);
  heap.alloc(100);
  heap.init(8, 2000, 2, 4);
  EXPECT_TRUE(consistent(heap));
  EXPECT_EQ(heap.getFreeBytes(), 2000);
  EXPECT_EQ(heap.getAllocatedBlocks(), 0);
  // A range of length 0 is accepted by init but gives out nothing.
  heap.init(8, 0, 1, 4);
  EXPECT_EQ(heap.getFreeBytes(), 0);
  EXPECT_EQ(heap.alloc(1), 0u);
  heap.reset();
  EXPECT_EQ(heap.getBlockTable(), nullptr);
  EXPECT_EQ(heap.getEntryCount(), 0);
  EXPECT_EQ(heap.getFirstBlock(), -1);
  EXPECT_EQ(heap.alloc(1), 0u);
}

TEST(RemHeap, NumberRangeLimitedByItsEntries) {
  // The script machine's id heap: the numbers 1 to 65535, at most 10 blocks.
  CRemHeap heap;
  heap.init(1, 65535, 1, 10);
  std::vector<uint32_t> ids;
  // Each id is cut from the front of the tail and uses one of the nine spares.
  for (int i = 0; i < 9; ++i) ids.push_back(heap.alloc(1));
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(heap.getSpareEntries(), 0);
  // Nine ids and the free tail use all ten blocks: a tenth id would leave a
  // remainder that needs an entry, but the whole tail can still be taken.
  const SSnapshot before(heap);
  EXPECT_EQ(heap.alloc(1), 0u);
  EXPECT_TRUE(SSnapshot(heap) == before);
  // The tail 10..65535 holds 65526 numbers, an exact fit that needs no entry.
  EXPECT_EQ(heap.alloc(65535 - 9), 10u);
  EXPECT_TRUE(consistent(heap));
  // Both neighbours of 5 are allocated, so it becomes a hole of length 1, which the next request
  // fits exactly, again without a spare.
  heap.free(5);
  EXPECT_EQ(heap.alloc(1), 5u);
  EXPECT_TRUE(consistent(heap));
}

// Each init runs in a child process that exits with code 1, so the heap in this process stays
// uninitialised from one case to the next.
TEST(RemHeapDeath, InvalidInit) {
  CRemHeap heap;
  EXPECT_EXIT(heap.init(4, 100, 1, 0), ::testing::ExitedWithCode(1),
              "CRemHeap::init - invalid maxBlocks 0");
  EXPECT_EXIT(heap.init(0, 100, 1, 4), ::testing::ExitedWithCode(1),
              "CRemHeap::init - base must not be 0");
  EXPECT_EXIT(heap.init(4, -1, 1, 4), ::testing::ExitedWithCode(1),
              "CRemHeap::init - invalid range");
  // 0xFFFFFF00 + 0x200 is 0x100000100, past the end of the 32-bit addresses.
  EXPECT_EXIT(heap.init(0xFFFFFF00u, 0x200, 1, 4), ::testing::ExitedWithCode(1),
              "CRemHeap::init - invalid range");
  EXPECT_EXIT(heap.init(4, 100, 0, 4), ::testing::ExitedWithCode(1),
              "CRemHeap::init - invalid alignment 0");
}

// A long random sequence of allocations (plain and aligned) and frees, with
// the full invariant check after every operation, best fit checked against
// the free blocks seen just before each allocation, and a shadow map of live
// blocks checked for overlap and sizes.
TEST(RemHeapRandom, InvariantsHoldThroughRandomUse) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    CRemHeap heap;
    const int32_t alignment = seed == 2 ? 4 : 1;
    heap.init(4096, 200000, alignment, 300);
    std::map<uint32_t, int32_t> live;

    for (int step = 0; step < 6000; ++step) {
      // Slightly more allocations than frees, so the heap tends to fill and refusals can be
      // exercised too. An empty map forces an allocation, which also keeps the modulo by its size
      // below from dividing by zero.
      const bool doAlloc = live.empty() || rng() % 100 < 55;
      if (doAlloc) {
        // About one request in eight may reach 20000; the rest stay at 600 or less, which mixes
        // large cuts with fragmentation.
        const int32_t size = 1 + static_cast<int32_t>(rng() % (rng() % 8 == 0 ? 20000 : 600));
        const bool aligned = rng() % 4 == 0;
        // The heap's alignment times a power of two from 1 to 128, so up to 512 when the alignment
        // is 4.
        const uint32_t want = aligned ? static_cast<uint32_t>(alignment) << (rng() % 8) : 1;
        const auto freeBefore = HeapChecker(heap).freeBlocks();
        const uint32_t rounded =
            (static_cast<uint32_t>(size) + alignment - 1) / alignment * alignment;

        // The largest value doubles as "nothing fits".
        uint32_t bestLength = 0xFFFFFFFFu;
        for (const SFreeBlock& f : freeBefore) {
          // An aligned request fits a block that already starts on a multiple, or one long enough
          // for the worst front gap, want - 1. The actual gap is not considered: 12 bytes at 252
          // are refused for 8 at 256, since 12 < 8 + 255.
          const bool fits = aligned ? (f.length >= rounded &&
                                       (f.address % want == 0 || f.length >= rounded + want - 1))
                                    : f.length >= rounded;
          if (fits) bestLength = std::min(bestLength, f.length);
        }

        const int32_t sparesBefore = heap.getSpareEntries();
        const uint32_t address =
            aligned ? heap.allocAligned(size, static_cast<int32_t>(want)) : heap.alloc(size);
        if (address == 0) {
          // Either nothing fits, or the split needs more entries than are left.
          EXPECT_TRUE(bestLength == 0xFFFFFFFFu || sparesBefore < 2) << "step " << step;
        } else {
          ASSERT_NE(bestLength, 0xFFFFFFFFu);
          // Looks up which earlier free block the address came from and compares lengths, not
          // identity, since blocks of equal length are equally good.
          bool fromBest = false;
          for (const SFreeBlock& f : freeBefore) {
            if (address >= f.address && address < f.address + f.length)
              fromBest = f.length == bestLength;
          }
          EXPECT_TRUE(fromBest) << "step " << step << " did not take a best-fitting block";
          if (aligned) {
            EXPECT_EQ(address % want, 0u);
          }
          EXPECT_EQ(heap.getBlockSize(address), static_cast<int32_t>(rounded));
          live[address] = static_cast<int32_t>(rounded);
        }
      } else {
        auto it = live.begin();
        std::advance(it, static_cast<long>(rng() % live.size()));
        heap.free(it->first);
        // The iterator is still valid because the map entry is erased only afterwards.
        EXPECT_EQ(heap.getBlockSize(it->first), 0);
        live.erase(it);
      }
      // Stops at the first broken state, as later steps on a damaged table would only hide the
      // cause.
      ASSERT_TRUE(consistent(heap)) << "seed " << seed << " step " << step;
    }

    // The map is ordered by address, so comparing each start with the previous end finds any
    // overlap.
    uint32_t end = 0;
    for (const auto& [address, length] : live) {
      EXPECT_GE(address, end);
      end = address + static_cast<uint32_t>(length);
      EXPECT_EQ(heap.getBlockSize(address), length);
    }
    // Freed in address order, the blocks must merge back into one of 200000, with 299 of the 300
    // entries spare.
    for (const auto& [address, length] : live) heap.free(address);
    ASSERT_TRUE(consistent(heap));
    EXPECT_EQ(heap.getFreeBlocks(), 1);
    EXPECT_EQ(heap.getFreeBytes(), 200000);
    EXPECT_EQ(heap.getSpareEntries(), 299);
  }
}

}  // namespace
