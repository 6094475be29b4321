#include "dynamics/object_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The out-of-memory tests ask for impossible sizes; the sanitizer's allocator
// must answer them with null as the C library does instead of stopping.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct ObjectStackTest : ::testing::Test {
  rbxObjectStack stack;
  ~ObjectStackTest() override { stack.freeBlocks(); }
};

uintptr_t addr(void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(ObjectStackSizes, DefaultBlockHoldsItsContactJoints) {
  EXPECT_GE(kObjectStackBlockBytes, size_t(65536));
  EXPECT_GE(kObjectStackBlockBytes - kObjectStackFirstOffset,
            kObjectStackBlockContactJoints * kContactJointStackBytes);
  EXPECT_EQ(kObjectStackFirstOffset % 16, 0u);
  EXPECT_EQ(kContactJointStackBytes % 16, 0u);
}

TEST_F(ObjectStackTest, FirstAllocationMakesADefaultBlock) {
  EXPECT_EQ(stack.blockCount(), 0);
  void* a = stack.alloc(1);
  void* b = stack.alloc(17);
  void* c = stack.alloc(16);
  EXPECT_EQ(stack.blockCount(), 1);
  EXPECT_EQ(stack.first->size, kObjectStackBlockBytes);
  EXPECT_EQ(addr(a) % 16, 0u);
  EXPECT_EQ(addr(a), addr(stack.first) + kObjectStackFirstOffset);
  EXPECT_EQ(addr(b), addr(a) + 16);  // 1 byte rounds up to 16
  EXPECT_EQ(addr(c), addr(b) + 32);  // 17 bytes round up to 32
  EXPECT_EQ(stack.first->used, kObjectStackFirstOffset + 64);
}

TEST_F(ObjectStackTest, FullBlockMovesToANewOne) {
  const size_t room = kObjectStackBlockBytes - kObjectStackFirstOffset;
  stack.alloc(room - 16);
  void* last = stack.alloc(16);
  EXPECT_EQ(stack.blockCount(), 1);
  EXPECT_EQ(addr(last) + 16, addr(stack.first) + kObjectStackBlockBytes);
  void* next = stack.alloc(16);
  EXPECT_EQ(stack.blockCount(), 2);
  EXPECT_EQ(stack.current, stack.first->next);
  EXPECT_EQ(addr(next), addr(stack.current) + kObjectStackFirstOffset);
}

TEST_F(ObjectStackTest, RewindReusesEveryBlock) {
  const size_t room = kObjectStackBlockBytes - kObjectStackFirstOffset;
  void* a = stack.alloc(room);
  void* b = stack.alloc(64);  // the second block is partly used
  ASSERT_EQ(stack.blockCount(), 2);
  for (int interval = 0; interval < 3; ++interval) {
    stack.rewind();
    EXPECT_EQ(stack.current, stack.first);
    EXPECT_EQ(stack.alloc(room), a);
    // The second block is entered again from its start, not from the fill
    // mark it had before the rewind.
    EXPECT_EQ(stack.alloc(room), b);
    EXPECT_EQ(stack.blockCount(), 2);
  }
}

TEST_F(ObjectStackTest, OversizedRequestGetsItsOwnBlock) {
  const size_t big = kObjectStackBlockBytes * 2;
  void* small = stack.alloc(16);
  char* p = static_cast<char*>(stack.alloc(big));
  std::memset(p, 0xab, big);
  EXPECT_EQ(stack.blockCount(), 2);
  EXPECT_GE(stack.current->size, kObjectStackFirstOffset + big);
  // After a rewind the oversized block is reused for the same request.
  stack.rewind();
  EXPECT_EQ(stack.alloc(16), small);
  EXPECT_EQ(stack.alloc(big), p);
  EXPECT_EQ(stack.blockCount(), 2);
}

TEST_F(ObjectStackTest, PreAllocSetsTheFirstBlockOnly) {
  stack.preAlloc(4096);
  ASSERT_EQ(stack.blockCount(), 1);
  EXPECT_EQ(stack.first->size, 4096u);
  rbxObjectStackBlock* first = stack.first;
  stack.preAlloc(8192);  // a stack with a block keeps it
  EXPECT_EQ(stack.first, first);
  EXPECT_EQ(stack.first->size, 4096u);
  stack.alloc(4096 - kObjectStackFirstOffset);
  stack.alloc(16);
  EXPECT_EQ(stack.blockCount(), 2);
  EXPECT_EQ(stack.current->size, kObjectStackBlockBytes);
}

TEST(ObjectStackDeathTest, OutOfMemory) {
  rbxObjectStack stack;
  EXPECT_EXIT(stack.preAlloc(SIZE_MAX / 2), ::testing::ExitedWithCode(1),
              "rbxObjectStack::preAlloc - Out of memory");
  EXPECT_EXIT(stack.alloc(SIZE_MAX / 2), ::testing::ExitedWithCode(1),
              "rbxObjectStack::alloc - Out of memory");
  EXPECT_EXIT(stack.alloc(SIZE_MAX - 8), ::testing::ExitedWithCode(1),
              "rbxObjectStack::alloc - Out of memory");
}

}  // namespace
