/*
 * Checks the world as the owner of its bodies and joints: the defaults it starts with, the
 * intrusive body list it keeps while bodies come and go, and what its destruction does to the
 * objects still linked to it. The steps that move bodies play no part here.
 */
#include "dynamics/world.h"

#include <gtest/gtest.h>

#include "dynamics/dynamics_test_util.h"

namespace {

TEST(World, CreatedEmptyWithDefaults) {
  rbxWorld* w = rbWorldCreate();
  EXPECT_EQ(w->firstBody, nullptr);
  EXPECT_EQ(w->firstJoint, nullptr);
  EXPECT_EQ(w->bodyCount, 0);
  EXPECT_EQ(w->jointCount, 0);
  EXPECT_EQ(w->gravity[0], 0.0f);
  EXPECT_EQ(w->gravity[1], 0.0f);
  EXPECT_EQ(w->gravity[2], 0.0f);
  EXPECT_EQ(w->erp, 0.2f);
  EXPECT_EQ(w->cfm, 1e-5f);
  EXPECT_EQ(w->firstEnabledBody, nullptr);
  EXPECT_EQ(w->enabledCount, 0);
  EXPECT_EQ(w->contactCount, 0);
  EXPECT_EQ(w->walkCount, 0);
  rbWorldSetGravity(w, 0.0f, -32.0f, 1.0f);
  rbWorldSetERP(w, 0.8f);
  rbWorldSetCFM(w, 0.01f);
  EXPECT_EQ(w->gravity[1], -32.0f);
  EXPECT_EQ(w->gravity[2], 1.0f);
  EXPECT_EQ(w->erp, 0.8f);
  EXPECT_EQ(w->cfm, 0.01f);
  rbWorldDestroy(w);
}

// A back link holds the address of the pointer that leads to the body, either the world's head or
// the next field of the body before it. Unlinking therefore needs no search and no special case
// for the head, but both neighbours' links must be updated.
TEST_F(WorldTest, BodiesNewestFirstWithBackLinks) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  EXPECT_EQ(world->bodyCount, 3);
  EXPECT_EQ(world->firstBody, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(c->backLink, &world->firstBody);
  EXPECT_EQ(b->backLink, &c->next);
  rbBodyDestroy(b);
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->backLink, &c->next);
  rbBodyDestroy(c);
  EXPECT_EQ(world->firstBody, a);
  EXPECT_EQ(a->backLink, &world->firstBody);
  EXPECT_EQ(world->bodyCount, 1);
}

TEST(World, DestroyFreesBodiesAndJointsAndReleasesGroupJoints) {
  rbxWorld* w = rbWorldCreate();
  rbxBody* a = rbBodyCreate(w);
  rbxBody* b = rbBodyCreate(w);
  rbBodyEnable(a);
  rbxJoint* j = createJoint(w, nullptr, &kTestHingeKind);
  rbJointAttach(j, a, b);
  // A joint record held by someone else's memory, flagged as a group joint.
  STestJoint held;
  rbJointInitRecord(&held.base, w);
  held.base.kind = &kTestHingeKind;
  held.base.flags |= kJointFlagFromGroup;
  rbJointAttach(&held.base, a, b);
  rbWorldDestroy(w);
  EXPECT_EQ(held.base.world, nullptr);
  EXPECT_EQ(held.base.next, nullptr);
  EXPECT_EQ(held.base.node[0].body, nullptr);
  EXPECT_EQ(held.base.node[1].body, nullptr);
  EXPECT_EQ(held.base.node[0].next, nullptr);
}

}  // namespace
