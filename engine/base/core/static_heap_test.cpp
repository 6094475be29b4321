/*
 * Exercises StaticHeap, a fixed-capacity pool of records, through the order its used list reports
 * after each operation. The two helpers walk that list from head to tail and from tail to head, so
 * a test can check the forward and the backward links separately. Slot numbers stand for records
 * in the expectations, and the last test expects misuse to end the process.
 */
#include "base/core/static_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SRecord {
  uint32_t serial;
  int32_t value;
};

template <typename T, int32_t N>
std::vector<int32_t> usedSlots(StaticHeap<T, N>& heap) {
  std::vector<int32_t> slots;
  for (T* r = heap.usedHead(); r; r = heap.nextUsed(r)) slots.push_back(heap.slotOf(r));
  return slots;
}

template <typename T, int32_t N>
std::vector<int32_t> usedSlotsBackwards(StaticHeap<T, N>& heap) {
  std::vector<int32_t> slots;
  for (T* r = heap.usedTail(); r; r = heap.prevUsed(r)) slots.push_back(heap.slotOf(r));
  return slots;
}

TEST(StaticHeap, AllocatesInSlotOrderUntilFull) {
  StaticHeap<SRecord, 3> pool;
  // The pool is also driven through a Heap reference; both names mean one object, so what heap
  // allocates must show up in pool's slots and count.
  Heap<SRecord>& heap = pool;
  EXPECT_EQ(heap.capacity(), 3);
  SRecord* a = heap.allocate();
  SRecord* b = heap.allocate();
  SRecord* c = heap.allocate();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(pool.slotOf(a), 0);
  EXPECT_EQ(pool.slotOf(b), 1);
  EXPECT_EQ(pool.slotOf(c), 2);
  EXPECT_EQ(heap.allocate(), nullptr);
  EXPECT_EQ(pool.usedCount(), 3);
  // Newest first.
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(usedSlotsBackwards(pool), (std::vector<int32_t>{0, 1, 2}));
}

// The three frees unlink a middle record (slot 1), then the head (3), then the tail (0), leaving
// slot 2 as head and tail at once.
TEST(StaticHeap, FreeUnlinksAndReusesLastFreed) {
  StaticHeap<SRecord, 4> pool;
  SRecord* r[4];
  for (SRecord*& p : r) p = pool.allocate();
  pool.free(r[1]);
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{3, 2, 0}));
  pool.free(r[3]);
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{2, 0}));
  pool.free(r[0]);
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{2}));
  EXPECT_EQ(pool.usedHead(), pool.usedTail());
  EXPECT_EQ(pool.usedCount(), 1);
  // The free list is last in, first out.
  EXPECT_EQ(pool.allocate(), r[0]);
  EXPECT_EQ(pool.allocate(), r[3]);
  EXPECT_EQ(pool.allocate(), r[1]);
  EXPECT_EQ(pool.allocate(), nullptr);
  // Slots came back as 0, 3, 1, each put in front of the surviving 2, hence 1, 3, 0, 2.
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{1, 3, 0, 2}));
}

TEST(StaticHeap, RecordsKeepTheirContentWhileFree) {
  // The effects system reads the serial of a released record to reject stale handles.
  StaticHeap<SRecord, 2> pool;
  SRecord* r = pool.allocate();
  r->serial = 77;
  pool.free(r);
  EXPECT_FALSE(pool.isInUse(0));
  EXPECT_EQ(pool.recordAt(0)->serial, 77u);
  EXPECT_EQ(pool.recordAt(1)->serial, 0u);  // records start value-initialised
}

TEST(StaticHeap, FreeAllReturnsEverything) {
  StaticHeap<SRecord, 5> pool;
  for (int i = 0; i < 5; ++i) pool.allocate();
  pool.freeAll();
  EXPECT_EQ(pool.usedCount(), 0);
  EXPECT_EQ(pool.usedHead(), nullptr);
  EXPECT_EQ(pool.usedTail(), nullptr);
  // Five successes followed by a null show that freeAll gave back each slot exactly once.
  for (int i = 0; i < 5; ++i) EXPECT_NE(pool.allocate(), nullptr);
  EXPECT_EQ(pool.allocate(), nullptr);
}

TEST(StaticHeap, MoveToHeadKeepsARecentList) {
  StaticHeap<int*, 4> pool;
  int** a = pool.allocate();
  int** b = pool.allocate();
  pool.allocate();
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{2, 1, 0}));
  pool.moveToHead(a);
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(usedSlotsBackwards(pool), (std::vector<int32_t>{1, 2, 0}));
  pool.moveToHead(b);
  // The second call moves a record that is already the head and must leave the order alone.
  pool.moveToHead(b);
  EXPECT_EQ(usedSlots(pool), (std::vector<int32_t>{1, 0, 2}));
}

TEST(StaticHeap, SlotOfForeignPointers) {
  StaticHeap<SRecord, 2> pool;
  SRecord outside{};
  EXPECT_EQ(pool.slotOf(&outside), -1);
  EXPECT_EQ(pool.slotOf(nullptr), -1);
  SRecord* r = pool.allocate();
  // One byte past a record's start lies inside the pool but is not the start of a slot, so it has
  // no slot number.
  EXPECT_EQ(pool.slotOf(reinterpret_cast<SRecord*>(reinterpret_cast<char*>(r) + 1)), -1);
}

TEST(StaticHeapDeath, BadFrees) {
  StaticHeap<SRecord, 2> pool;
  SRecord outside{};
  SRecord* r = pool.allocate();
  // EXPECT_EXIT runs its statement in a child process, so r is still in use here afterwards.
  EXPECT_EXIT(pool.free(&outside), ::testing::ExitedWithCode(1),
              "StaticHeap::free - record not from this pool");
  pool.free(r);
  EXPECT_EXIT(pool.free(r), ::testing::ExitedWithCode(1), "StaticHeap::free - record 0 not in use");
  EXPECT_EXIT(pool.recordAt(2), ::testing::ExitedWithCode(1),
              "StaticHeap::recordAt - slot 2 outside 0..1");
}

}  // namespace
