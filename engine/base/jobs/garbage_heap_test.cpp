/*
 * Checks the heap by comparing its whole block table with expected triples, so a wrong split,
 * merge or move shows up even when the returned address is right. GoogleTest builds a new fixture
 * for each test, which gives every test an unused heap over its own 4096-byte buffer, and most
 * tests then call the fixture's init with an alignment and a table capacity chosen for the case.
 * Compaction tests also record the callback's address pairs in a global that outlives the fixture,
 * so they empty it first.
 */
#include "base/jobs/garbage_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A heap over its own buffer, with helpers that read the block table as
// (offset, length, free) triples.
struct SBlockView {
  uint32_t offset;
  uint32_t length;
  bool free;
  bool operator==(const SBlockView& o) const {
    return offset == o.offset && length == o.length && free == o.free;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SBlockView. It makes a failed table comparison print readable triples.
void PrintTo(const SBlockView& b, std::ostream* os) {
  *os << "{" << b.offset << ", " << b.length << (b.free ? ", free}" : ", used}");
}

class GarbageHeapTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 4096;

  void init(int32_t alignment, int32_t capacity, int32_t size = kSize) {
    heap.init(memory, size, alignment, capacity);
  }

  // p must point into memory, because pointer subtraction is defined only within one array.
  uint32_t offsetOf(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - memory);
  }

  // Returns a copy, so a snapshot taken before an operation can be compared with the table after
  // it.
  std::vector<SBlockView> blocks() const {
    std::vector<SBlockView> out;
    for (int32_t i = 0; i < heap.getEntryCount(); ++i) {
      const CGarbageHeap::SEntry& e = heap.getEntries()[i];
      out.push_back({e.offset, e.size & CGarbageHeap::kLengthMask,
                     (e.size & CGarbageHeap::kFreeBit) != 0});
    }
    return out;
  }

  // The table tiles the range and no two neighbours are free.
  void expectConsistent() const {
    uint32_t expected = 0;
    bool previousFree = false;
    for (const SBlockView& b : blocks()) {
      EXPECT_EQ(b.offset, expected);
      EXPECT_FALSE(previousFree && b.free) << "neighbouring free blocks at " << b.offset;
      expected += b.length;
      previousFree = b.free;
    }
    // The offsets alone would not show a last entry that stops short of the range or runs past it;
    // the running sum does.
    EXPECT_EQ(expected, static_cast<uint32_t>(heap.getSize()));
  }

  // The heap aligns offsets, not addresses, so even with alignment 128 a returned pointer is only
  // guaranteed the buffer's own 16-byte alignment.
  alignas(16) uint8_t memory[kSize];
  CGarbageHeap heap;
};

struct SMove {
  void* newAddress;
  void* oldAddress;
};
// RelocationCallback is a plain function pointer without a context argument, so the moves have to
// be collected in a global.
std::vector<SMove> g_moves;
void recordMove(void* newAddress, void* oldAddress) { g_moves.push_back({newAddress, oldAddress}); }

TEST_F(GarbageHeapTest, NewHeapHasAlignmentOneAndAnswersNull) {
  EXPECT_EQ(heap.getAlignment(), 1);
  EXPECT_EQ(heap.getEntryCount(), 0);
  EXPECT_EQ(heap.getBase(), nullptr);
  EXPECT_EQ(heap.alloc(1), nullptr);
  EXPECT_EQ(heap.alloc(0), nullptr);
  heap.free(memory);
  heap.rebuild();
  EXPECT_EQ(heap.getEntryCount(), 0);
  EXPECT_EQ(heap.getFreeBytes(), 0);
}

TEST_F(GarbageHeapTest, AllocOfOneWithAlignment128TakesBaseAnd128Bytes) {
  init(128, 16);
  EXPECT_EQ(heap.alloc(1), static_cast<void*>(memory));
  EXPECT_EQ(heap.getFreeBytes(), kSize - 128);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 128, false}, {128, kSize - 128, true}}));
}

// 1001 fails against the range size itself. After 896, which is 7 units of 128, the last 104 bytes
// count as free but no request can take them, since the smallest block is 128.
TEST_F(GarbageHeapTest, BadSizesAnswerNullBeforeRounding) {
  init(128, 16, 1000);
  EXPECT_EQ(heap.alloc(0), nullptr);
  EXPECT_EQ(heap.alloc(-5), nullptr);
  EXPECT_EQ(heap.alloc(1001), nullptr);
  // 1000 is allowed by the size test but rounds to 1024, more than the range.
  EXPECT_EQ(heap.alloc(1000), nullptr);
  EXPECT_EQ(heap.alloc(896), static_cast<void*>(memory));
  EXPECT_EQ(heap.getFreeBytes(), 1000 - 896);
  expectConsistent();
}

// The gaps start at 0, 310, 420 and 630. The request for 90 leaves 10 bytes at 400, so the only
// 100-byte gap left is the one at 630. The request for 290 goes to the 300-byte gap although the
// far larger tail would also hold it.
TEST_F(GarbageHeapTest, BestFitTakesSmallestAndFirstAmongEqual) {
  init(1, 32);
  std::vector<void*> p;
  // Gaps of 300, 100, 200 and 100 separated by used blocks of 10.
  for (int32_t size : {300, 10, 100, 10, 200, 10, 100, 10}) p.push_back(heap.alloc(size));
  for (int i : {0, 2, 4, 6}) heap.free(p[static_cast<size_t>(i)]);
  // The tail from 740 on is free too.
  EXPECT_EQ(offsetOf(heap.alloc(90)), 310u);   // first of the two 100-byte gaps
  EXPECT_EQ(offsetOf(heap.alloc(100)), 630u);  // exact fit in the second
  EXPECT_EQ(offsetOf(heap.alloc(150)), 420u);  // the 200-byte gap
  EXPECT_EQ(offsetOf(heap.alloc(290)), 0u);
  expectConsistent();
}

// The block behind the 200-byte gap is allocated, so the 150 bytes left after taking 50 cannot
// join a neighbour and get their own entry at offset 50.
TEST_F(GarbageHeapTest, RemainderJoinsFollowingFreeBlockOrGetsNewEntry) {
  init(1, 8);
  void* a = heap.alloc(100);
  void* b = heap.alloc(100);
  heap.alloc(100);
  heap.free(b);
  heap.free(a);  // a and b merge: one 200-byte gap
  EXPECT_EQ(heap.getEntryCount(), 3);
  EXPECT_EQ(offsetOf(heap.alloc(50)), 0u);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 50, false},
                                               {50, 150, true},
                                               {200, 100, false},
                                               {300, kSize - 300u, true}}));
}

// The first split uses up both entries: 100 bytes allocated and 3996 free. Taking 10 more would
// leave 3986 bytes with no entry to describe them.
TEST_F(GarbageHeapTest, FullTableRefusesSplitAndLeavesHeapUnchanged) {
  init(1, 2);
  void* a = heap.alloc(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heap.getEntryCount(), 2);
  const std::vector<SBlockView> before = blocks();
  EXPECT_EQ(heap.alloc(10), nullptr);
  EXPECT_EQ(blocks(), before);
  // An exact fit needs no new entry.
  EXPECT_EQ(offsetOf(heap.alloc(kSize - 100)), 100u);
}

// The three blocks fill the range, so there is no free tail to help. Freeing b merges nothing, a
// then merges with the block after it, and c with the block before it, taking the table from 3
// entries to 2 to 1.
TEST_F(GarbageHeapTest, FreeingMiddleThenNeighboursLeavesOneFreeEntry) {
  init(16, 16, 48);
  void* a = heap.alloc(16);
  void* b = heap.alloc(16);
  void* c = heap.alloc(16);
  heap.free(b);
  expectConsistent();
  heap.free(a);
  expectConsistent();
  heap.free(c);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 48, true}}));
}

// The entries start at 0, 32 and 64, so the search for offset 16 finds nothing. memory + kSize is
// the first address outside the range and is dropped before any search.
TEST_F(GarbageHeapTest, FreeIgnoresNullUnknownAndDoubleFree) {
  init(16, 16);
  void* a = heap.alloc(32);
  heap.alloc(32);
  const std::vector<SBlockView> before = blocks();
  heap.free(nullptr);
  heap.free(memory + 16);       // inside a block, not its start
  heap.free(memory + kSize);    // beyond the range
  uint8_t elsewhere = 0;
  heap.free(&elsewhere);
  EXPECT_EQ(blocks(), before);
  heap.free(a);
  const std::vector<SBlockView> afterFree = blocks();
  heap.free(a);
  EXPECT_EQ(blocks(), afterFree);
}

// rebuild rewrites the first entry and the count, so the capacity of 16 survives it, while reset
// gives up the table itself.
TEST_F(GarbageHeapTest, RebuildForgetsBlocksAndResetReturnsToConstructedState) {
  init(8, 16);
  heap.alloc(64);
  heap.alloc(64);
  heap.rebuild();
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, kSize, true}}));
  EXPECT_EQ(heap.getCapacity(), 16);
  heap.reset();
  EXPECT_EQ(heap.getAlignment(), 1);
  EXPECT_EQ(heap.getCapacity(), 0);
  EXPECT_EQ(heap.getEntries(), nullptr);
  EXPECT_EQ(heap.alloc(8), nullptr);
}

// The second call also shrinks the range, so the single 256-byte entry shows that neither the
// earlier block nor the old size is carried over.
TEST_F(GarbageHeapTest, InitAgainReplacesTheTable) {
  init(8, 4);
  heap.alloc(64);
  init(32, 8, 256);
  EXPECT_EQ(heap.getAlignment(), 32);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 256, true}}));
}

// The blocks start at 0, 32 and 80. Closing b's 48 bytes moves c from 80 to 32, so its old range
// 80 to 144 and new range 32 to 96 overlap and the copy must cope with that. The tail grows down
// from 144 to 96. Afterwards b's old address is the valid one for c's data, and c's old address is
// stale.
TEST_F(GarbageHeapTest, CollectMovesThirdBlockIntoGapOfSecond) {
  init(16, 16);
  g_moves.clear();
  void* a = heap.alloc(32);
  void* b = heap.alloc(48);
  void* c = heap.alloc(64);
  memset(a, 0xAA, 32);
  memset(c, 0xCC, 64);
  heap.free(b);
  const int32_t freeBefore = heap.getFreeBytes();

  heap.garbageCollect(recordMove);

  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(g_moves[0].newAddress, b);
  EXPECT_EQ(g_moves[0].oldAddress, c);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 32, false}, {32, 64, false}, {96, kSize - 96u, true}}));
  EXPECT_EQ(heap.getFreeBytes(), freeBefore);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t*>(a)[i], 0xAA);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t*>(b)[i], 0xCC);
  // The moved block is freed at its new address.
  heap.free(b);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 32, false}, {32, kSize - 32u, true}}));
}

// The second half allocates and frees the whole tail of 4032 bytes, which puts the table back to
// two used blocks and one free block at the end.
TEST_F(GarbageHeapTest, CollectWithoutGapBeforeLastBlockMovesNothing) {
  init(16, 16);
  g_moves.clear();
  heap.alloc(32);
  heap.alloc(32);
  const std::vector<SBlockView> before = blocks();
  heap.garbageCollect(recordMove);
  EXPECT_TRUE(g_moves.empty());
  EXPECT_EQ(blocks(), before);

  // A gap at the very end only is no gap to close either.
  void* last = heap.alloc(kSize - 64);
  heap.free(last);
  heap.garbageCollect(recordMove);
  EXPECT_TRUE(g_moves.empty());
}

// Freeing 1 and 2 makes one 128-byte gap. Block 3 moves from 192 to 64, block 5 from 320 to 128
// and block 7 from 448 to 192, while the gap grows from 128 to 192 to 256 bytes. No free tail
// exists, so the last pass appends an entry at 512 - 256 = 256.
TEST_F(GarbageHeapTest, CollectClosesEveryGapKeepingOrderAndContents) {
  init(8, 64, 512);
  g_moves.clear();
  std::vector<uint8_t*> p;
  for (int i = 0; i < 8; ++i) {
    p.push_back(static_cast<uint8_t*>(heap.alloc(64)));
    memset(p.back(), 0x10 + i, 64);
  }
  // The range is full, so the last block is allocated; free 1, 2, 4 and 6.
  for (int i : {1, 2, 4, 6}) heap.free(p[static_cast<size_t>(i)]);
  heap.garbageCollect(recordMove);

  EXPECT_EQ(blocks(), (std::vector<SBlockView>{
                          {0, 64, false}, {64, 64, false}, {128, 64, false}, {192, 64, false}, {256, 256, true}}));
  // Blocks 0, 3, 5 and 7 in that order.
  const uint8_t fills[] = {0x10, 0x13, 0x15, 0x17};
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(memory[b * 64 + i], fills[b]) << "block " << b;
  }
  // Every move names a block's old and new place; blocks that moved twice
  // are reported twice, each time after their bytes arrived.
  for (const SMove& m : g_moves) {
    EXPECT_LT(m.newAddress, m.oldAddress);
  }
  EXPECT_EQ(heap.getFreeBytes(), 256);
  expectConsistent();
}

TEST_F(GarbageHeapTest, CollectSeesBytesAlreadyMovedInCallback) {
  init(16, 8);
  void* a = heap.alloc(16);
  void* b = heap.alloc(16);
  memset(b, 0x5A, 16);
  heap.free(a);
  // Only a lambda without captures converts to the callback's pointer type, so the result travels
  // through a static. The separate assignment resets it when the test runs again in the same
  // process, as the initialiser takes effect just once.
  static bool sawBytes;
  sawBytes = false;
  heap.garbageCollect([](void* newAddress, void*) {
    sawBytes = static_cast<uint8_t*>(newAddress)[15] == 0x5A;
  });
  EXPECT_TRUE(sawBytes);
}

TEST_F(GarbageHeapTest, CollectAcceptsNullCallback) {
  init(16, 8);
  void* a = heap.alloc(16);
  heap.alloc(16);
  heap.free(a);
  heap.garbageCollect(nullptr);
  EXPECT_EQ(blocks(), (std::vector<SBlockView>{{0, 16, false}, {16, kSize - 16u, true}}));
}

// EXPECT_EXIT runs its statement in a child process, so the fatal exit does not end the test run
// and the heap here stays unused. Each call has one bad argument and three valid ones, so the
// message shows which check fired.
TEST_F(GarbageHeapTest, InitWithoutTableMemoryOrBadArgumentsIsFatal) {
  EXPECT_EXIT(heap.init(nullptr, 100, 1, 4), ::testing::ExitedWithCode(1),
              "CGarbageHeap::init - base must not be null");
  EXPECT_EXIT(heap.init(memory, -1, 1, 4), ::testing::ExitedWithCode(1),
              "CGarbageHeap::init - invalid size -1");
  EXPECT_EXIT(heap.init(memory, 100, 0, 4), ::testing::ExitedWithCode(1),
              "CGarbageHeap::init - invalid alignment 0");
  EXPECT_EXIT(heap.init(memory, 100, 1, 0), ::testing::ExitedWithCode(1),
              "CGarbageHeap::init - invalid capacity 0");
}

// Three 16-byte blocks fill both the range and the table. Once a is free, its gap has to move
// behind the last block, where no free entry exists to absorb it, and a fourth entry does not fit.
TEST_F(GarbageHeapTest, CollectNeedingAnEntryInAFullTableIsFatal) {
  init(16, 3, 48);
  void* a = heap.alloc(16);
  heap.alloc(16);
  heap.alloc(16);
  heap.free(a);
  EXPECT_EQ(heap.getEntryCount(), 3);
  EXPECT_EXIT(heap.garbageCollect(nullptr), ::testing::ExitedWithCode(1),
              "CGarbageHeap::garbageCollect - can't add any more blocks");
}

}  // namespace
