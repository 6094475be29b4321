/*
 * Exercises a joint group's double buffering through its public fields and functions: which stack
 * is current, what the count holds and which memory an empty keeps or hands out again. Fill
 * patterns and pointer comparisons stand in for real contact joints, so no world or body is
 * needed.
 */
#include "dynamics/joint_group.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dynamics/object_stack.h"

namespace {

TEST(JointGroup, CreateWithoutPreallocation) {
  rbxJointGroup* g = rbJointGroupCreate(0);
  EXPECT_EQ(g->count, 0);
  EXPECT_EQ(g->current, g->stackA);
  EXPECT_NE(g->stackA, g->stackB);
  EXPECT_EQ(g->stackA->blockCount(), 0);
  EXPECT_EQ(g->stackB->blockCount(), 0);
  rbJointGroupDestroy(g);
}

TEST(JointGroup, CreatePreallocatesBothStacks) {
  const size_t bytes = 100 * kContactJointStackBytes;
  rbxJointGroup* g = rbJointGroupCreate(bytes);
  ASSERT_EQ(g->stackA->blockCount(), 1);
  ASSERT_EQ(g->stackB->blockCount(), 1);
  EXPECT_EQ(g->stackA->first->size, bytes);
  EXPECT_EQ(g->stackB->first->size, bytes);
  rbJointGroupDestroy(g);
}

TEST(JointGroup, EmptyAlternatesStacksAndKeepsTheLastInterval) {
  rbxJointGroup* g = rbJointGroupCreate(0);
  // The bytes and the joint count are separate arguments that have to agree; here room for three
  // joints is counted as 3.
  auto* first = static_cast<unsigned char*>(rbJointGroupAlloc(g, 3 * kContactJointStackBytes, 3));
  std::memset(first, 0x5a, 3 * kContactJointStackBytes);
  EXPECT_EQ(g->count, 3);

  rbJointGroupEmpty(g);
  EXPECT_EQ(g->count, 0);
  EXPECT_EQ(g->current, g->stackB);
  auto* second = static_cast<unsigned char*>(rbJointGroupAlloc(g, kContactJointStackBytes, 1));
  std::memset(second, 0x11, kContactJointStackBytes);
  // The previous interval's joints are still there to be matched against.
  for (size_t i = 0; i < 3 * kContactJointStackBytes; ++i) ASSERT_EQ(first[i], 0x5a);

  rbJointGroupEmpty(g);
  EXPECT_EQ(g->current, g->stackA);
  // The second empty rewound stack A: its memory is handed out again.
  EXPECT_EQ(rbJointGroupAlloc(g, 16, 1), first);
  // The count restarts at each empty, so it is 1 here and not 3 + 1 + 1 = 5.
  EXPECT_EQ(g->count, 1);
  rbJointGroupEmpty(g);
  // The third empty rewound stack B, so its first allocation has the address of the earlier one.
  EXPECT_EQ(rbJointGroupAlloc(g, 16, 1), second);
  rbJointGroupDestroy(g);
}

TEST(JointGroup, DetachAllCountsZeroAndSwitches) {
  rbxJointGroup* g = rbJointGroupCreate(0);
  rbJointGroupAlloc(g, 64, 2);
  rbJointGroupDetachAll(g);
  EXPECT_EQ(g->count, 0);
  EXPECT_EQ(g->current, g->stackB);
  rbJointGroupDestroy(g);
}

TEST(JointGroupDeathTest, PreallocationFailure) {
  // The request fails inside the stack's own preallocation, so the expected message is the stack's
  // and not the one of rbJointGroupCreate.
  EXPECT_EXIT(rbJointGroupCreate(SIZE_MAX / 2), ::testing::ExitedWithCode(1),
              "rbxObjectStack::preAlloc - Out of memory");
}

}  // namespace
