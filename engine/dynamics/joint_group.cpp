/*
 * Manages joint groups, which hand out memory from two stacks used in turn. Allocation draws on
 * the current stack, and emptying switches to the other one and rewinds that.
 */
#include "dynamics/joint_group.h"

#include <new>

#include "base/core/fatal_error.h"
#include "dynamics/object_stack.h"

rbxJointGroup* rbJointGroupCreate(size_t maxSize) {
  auto* group = new (std::nothrow) rbxJointGroup{};
  if (!group) FATAL_ERROR("JointGroupCreate - Out of memory");
  group->stackA = new (std::nothrow) rbxObjectStack;
  if (!group->stackA) FATAL_ERROR("JointGroupCreate - Out of memory");
  group->stackB = new (std::nothrow) rbxObjectStack;
  if (!group->stackB) FATAL_ERROR("JointGroupCreate - Out of memory");
  group->current = group->stackA;
  if (maxSize != 0) {
    // Each stack gets the full maxSize, so the group reserves it twice.
    group->stackA->preAlloc(maxSize);
    group->stackB->preAlloc(maxSize);
  }
  return group;
}

void* rbJointGroupAlloc(rbxJointGroup* group, size_t bytes, int32_t joints) {
  void* memory = group->current->alloc(bytes);
  group->count += joints;
  return memory;
}

void rbJointGroupEmpty(rbxJointGroup* group) {
  group->count = 0;
  // Records in the stack just left are not reused until the next emptying: with A in use, the
  // first call rewinds B and the second rewinds A.
  group->current = group->current == group->stackA ? group->stackB : group->stackA;
  group->current->rewind();
}

void rbJointGroupDetachAll(rbxJointGroup* group) { rbJointGroupEmpty(group); }

void rbJointGroupDestroy(rbxJointGroup* group) {
  rbJointGroupDetachAll(group);
  group->stackA->freeBlocks();
  group->stackB->freeBlocks();
  delete group->stackA;
  delete group->stackB;
  delete group;
}
