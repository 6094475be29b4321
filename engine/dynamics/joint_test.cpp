/*
 * Tests the bookkeeping that the joint kinds share: creation, attaching, destruction and
 * connection queries. The joints use small test kinds, since no rows are solved here. New joints
 * go to the front of the world's list and of their bodies' lists, which is why the expected orders
 * below run from newest to oldest. A node sits in one body's list and names the body on the other
 * side, so the tests check both ends of a link.
 */
#include "dynamics/joint.h"

#include <gtest/gtest.h>

#include <vector>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/joint_group.h"

namespace {

using JointTest = WorldTest;
using Joints = std::vector<rbxJoint*>;

TEST_F(JointTest, CreateSetsUpTheBaseAndRunsInit) {
  rbxJoint* first = createJoint(world, nullptr, &kTestHingeKind);
  rbxJoint* j = createJoint(world, nullptr, &kTestHingeKind);
  EXPECT_EQ(world->jointCount, 2);
  EXPECT_EQ(world->firstJoint, j);
  EXPECT_EQ(j->next, first);
  // backLink holds the address of the pointer that leads to the joint, be it the list head or the
  // previous joint's next, so unlinking needs no search.
  EXPECT_EQ(j->backLink, &world->firstJoint);
  EXPECT_EQ(first->backLink, &j->next);
  EXPECT_EQ(j->world, world);
  EXPECT_EQ(j->kind, &kTestHingeKind);
  EXPECT_EQ(j->flags, 0u);
  EXPECT_EQ(j->tag, 0);
  EXPECT_EQ(j->feedback, nullptr);
  EXPECT_EQ(j->actor, nullptr);
  EXPECT_EQ(j->erpOverride, -1.0f);
  EXPECT_EQ(j->cfmOverride, -1.0f);
  for (float f : j->rowImpulse) EXPECT_EQ(f, 0.0f);
  for (const rbxJointNode& n : j->node) {
    EXPECT_EQ(n.joint, j);
    EXPECT_EQ(n.body, nullptr);
    EXPECT_EQ(n.next, nullptr);
  }
  // extra lies beyond the shared base, so the 42 shows that the kind's init ran on the full
  // record.
  EXPECT_EQ(reinterpret_cast<STestJoint*>(j)->extra[0], 42.0f);
  EXPECT_EQ(rbJointGetType(j), kJointKindHinge);
  EXPECT_EQ(rbJointGetSize(j), sizeof(STestJoint));
}

TEST_F(JointTest, GroupIsRefused) {
  rbxJointGroup* group = rbJointGroupCreate(0);
  // The exit happens in the death test's child process, so the group still exists here and is
  // destroyed afterwards.
  EXPECT_EXIT(createJoint(world, group, &kTestHingeKind), ::testing::ExitedWithCode(1),
              "createJoint - Joint groups hold contact joints only");
  rbJointGroupDestroy(group);
}

TEST_F(JointTest, KindSmallerThanTheBaseIsRefused) {
  // The callbacks are null, so the size has to be refused before init could be called.
  const rbxJointKind tiny = {8, nullptr, nullptr, nullptr, kJointKindBall};
  EXPECT_EXIT(createJoint(world, nullptr, &tiny), ::testing::ExitedWithCode(1),
              "createJoint - kind 1 record of 8 bytes is smaller than the joint base");
}

TEST_F(JointTest, AttachLinksBothBodies) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxJoint* j = createJoint(world, nullptr, &kTestHingeKind);
  rbJointAttach(j, a, b);
  EXPECT_EQ(rbJointGetBody(j, 0), a);
  EXPECT_EQ(rbJointGetBody(j, 1), b);
  EXPECT_EQ(rbJointGetBody(j, 2), nullptr);
  EXPECT_EQ(rbJointGetBody(j, -1), nullptr);
  // The nodes are crossed: node[1], which names b, hangs in a's list. Walking a body's list
  // therefore gives its neighbours directly.
  EXPECT_EQ(a->jointNodes, &j->node[1]);  // names b
  EXPECT_EQ(b->jointNodes, &j->node[0]);  // names a
  EXPECT_EQ(a->jointNodes->body, b);
  EXPECT_EQ(b->jointNodes->body, a);
  EXPECT_FALSE(j->flags & kJointFlagReversed);
}

TEST_F(JointTest, AttachWithNullFirstBodyIsReversed) {
  rbxBody* b = rbBodyCreate(world);
  rbxJoint* j = createJoint(world, nullptr, &kTestHingeKind);
  rbJointAttach(j, nullptr, b);
  // With no first body the given one moves to node 0, so the row code finds a body there. The flag
  // records the swap, and rbJointGetBody undoes it to return the bodies in the caller's order.
  EXPECT_TRUE(j->flags & kJointFlagReversed);
  EXPECT_EQ(j->node[0].body, b);
  EXPECT_EQ(j->node[1].body, nullptr);
  EXPECT_EQ(rbJointGetBody(j, 0), nullptr);
  EXPECT_EQ(rbJointGetBody(j, 1), b);
  EXPECT_EQ(jointsOf(b), Joints{j});
  EXPECT_EQ(b->jointNodes->body, nullptr);  // the static world on the other side
  rbJointAttach(j, b, nullptr);
  EXPECT_FALSE(j->flags & kJointFlagReversed);
  EXPECT_EQ(rbJointGetBody(j, 0), b);
  EXPECT_EQ(jointsOf(b), Joints{j});
}

TEST_F(JointTest, AttachToNothing) {
  rbxJoint* j = createJoint(world, nullptr, &kTestHingeKind);
  rbJointAttach(j, nullptr, nullptr);
  // The flag depends on the first body being null, so it is set here even though there is nothing
  // to swap.
  EXPECT_TRUE(j->flags & kJointFlagReversed);
  for (const rbxJointNode& n : j->node) {
    EXPECT_EQ(n.body, nullptr);
    EXPECT_EQ(n.next, nullptr);
  }
}

TEST_F(JointTest, ReattachDetachesFirst) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  rbxJoint* keep = join(a, b);
  rbxJoint* j = join(a, b);
  EXPECT_EQ(jointsOf(a), (Joints{j, keep}));
  // The old links go before the new ones are made, so j leaves a's list and appears once in b's,
  // again in front of keep.
  rbJointAttach(j, c, b);
  EXPECT_EQ(jointsOf(a), Joints{keep});
  EXPECT_EQ(jointsOf(b), (Joints{j, keep}));
  EXPECT_EQ(jointsOf(c), Joints{j});
  EXPECT_EQ(a->jointNodes->body, b);
}

TEST_F(JointTest, AttachUnlocksTheLockedSide) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* free = rbBodyCreate(world);
  join(a, b);
  rbBodyLock(a);
  // The lock on a has reached b through their joint. Joining an unlocked body to b then has to
  // release a as well, although a is not an end of the new joint.
  ASSERT_TRUE(rbBodyIsLocked(b));
  join(free, b);
  EXPECT_FALSE(rbBodyIsLocked(a));
  EXPECT_FALSE(rbBodyIsLocked(b));
  EXPECT_FALSE(rbBodyIsLocked(free));

  rbxBody* c = rbBodyCreate(world);
  rbxBody* d = rbBodyCreate(world);
  rbBodyLock(c);
  rbBodyLock(d);
  join(c, d);  // two locked bodies stay locked
  EXPECT_TRUE(rbBodyIsLocked(c));
  EXPECT_TRUE(rbBodyIsLocked(d));
  rbxJoint* toWorld = createJoint(world, nullptr, &kTestHingeKind);
  rbJointAttach(toWorld, c, nullptr);  // one body: nothing to unlock against
  EXPECT_TRUE(rbBodyIsLocked(c));
}

TEST_F(JointTest, DestroyUnlinksFromWorldAndBodies) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxJoint* j1 = join(a, b);
  rbxJoint* j2 = join(a, b);
  rbxJoint* j3 = join(a, b);
  // The three removals cover the different list positions: j2 from the middle, then j3 from the
  // head, then j1 as the last entry. The neighbour's backLink must be redirected each time.
  rbJointDestroy(j2);  // middle of every list
  EXPECT_EQ(world->jointCount, 2);
  EXPECT_EQ(world->firstJoint, j3);
  EXPECT_EQ(j3->next, j1);
  EXPECT_EQ(j1->backLink, &j3->next);
  EXPECT_EQ(jointsOf(a), (Joints{j3, j1}));
  EXPECT_EQ(jointsOf(b), (Joints{j3, j1}));
  rbJointDestroy(j3);
  EXPECT_EQ(world->firstJoint, j1);
  EXPECT_EQ(j1->backLink, &world->firstJoint);
  rbJointDestroy(j1);
  EXPECT_EQ(world->jointCount, 0);
  EXPECT_EQ(world->firstJoint, nullptr);
  EXPECT_EQ(a->jointNodes, nullptr);
  EXPECT_EQ(b->jointNodes, nullptr);
}

TEST_F(JointTest, DestroyOfGroupJointChangesNothing) {
  // The record lives on the stack, so destroying it for real would release memory that was not
  // allocated on its own. The group flag must make rbJointDestroy leave both the list and the
  // count alone.
  STestJoint held;
  rbJointInitRecord(&held.base, world);
  held.base.kind = &kTestHingeKind;
  held.base.flags |= kJointFlagFromGroup;
  const int32_t count = world->jointCount;
  rbJointDestroy(&held.base);
  EXPECT_EQ(world->jointCount, count);
  EXPECT_EQ(world->firstJoint, &held.base);
  // Unlink it by hand before the record goes out of scope.
  world->firstJoint = held.base.next;
  --world->jointCount;
}

TEST_F(JointTest, ConnectedExcludingAKind) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  // A contact is the sole link at first, so excluding contacts reports no connection, while
  // excluding balls still finds it. The hinge added next is joined as (b, a) to show that the
  // order of the bodies does not matter.
  join(a, b, &kTestContactKind);
  EXPECT_FALSE(rbAreConnectedExcluding(a, b, kJointKindContact));
  EXPECT_TRUE(rbAreConnectedExcluding(a, b, kJointKindBall));
  join(b, a, &kTestHingeKind);
  EXPECT_TRUE(rbAreConnectedExcluding(a, b, kJointKindContact));
  EXPECT_TRUE(rbAreConnectedExcluding(b, a, kJointKindContact));
  EXPECT_FALSE(rbAreConnectedExcluding(a, c, kJointKindContact));
}

TEST_F(JointTest, SetActor) {
  rbxJoint* j = createJoint(world, nullptr, &kTestHingeKind);
  CActor* actor = reinterpret_cast<CActor*>(&j);  // any distinct address
  rbJointSetActor(j, actor);
  EXPECT_EQ(j->actor, actor);
}

}  // namespace
