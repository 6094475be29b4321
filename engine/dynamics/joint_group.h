#pragma once

// rbxJointGroup: a double-buffered arena of contact joints. The contact
// builder allocates each step's contact blocks from the current stack; the
// physics manager empties the group once per step, which switches to the
// other stack and rewinds it, so one step's contact joints stay readable
// while the next step's are made and matched against them. A group holds
// contact joints only (createJoint refuses a group), so no world list or body
// list ever points into a stack that is rewound.
//
// Threads: the thread that runs the contact jobs of a step (one at a time).

#include <cstddef>
#include <cstdint>

struct rbxObjectStack;

struct rbxJointGroup {
  int32_t count;            ///< joints allocated since the group was last emptied
  rbxObjectStack* current;  ///< the stack new joints come from: stackA or stackB
  rbxObjectStack* stackA;
  rbxObjectStack* stackB;
};

/// A new empty group; when maxSize (bytes) is not 0 both stacks preallocate a
/// block of that size. Fatal "JointGroupCreate - Out of memory".
rbxJointGroup* rbJointGroupCreate(size_t maxSize);
/// Allocates bytes for contact joints from the current stack and counts
/// `joints` more joints in the group. 16-byte aligned.
void* rbJointGroupAlloc(rbxJointGroup* group, size_t bytes, int32_t joints);
/// Count 0, switch to the other stack and rewind it. Nothing is freed or
/// detached: the previous interval's joints stay readable until the next empty.
void rbJointGroupEmpty(rbxJointGroup* group);
/// Forgets the group's joints and switches stacks as rbJointGroupEmpty does.
/// Contact joints are in no world or body list, so nothing has to be unlinked.
void rbJointGroupDetachAll(rbxJointGroup* group);
/// rbJointGroupDetachAll, then frees both stacks' blocks, the stacks and the group.
void rbJointGroupDestroy(rbxJointGroup* group);
