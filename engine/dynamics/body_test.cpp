/*
 * Drives a body through its public functions and then reads its fields and the world's lists,
 * counts and walk counter directly. No step is run, so values that a step would leave behind, such
 * as pre-step velocities or lowered idle values, are written by hand before the call under test.
 * Most cases build a small chain of joined bodies or one free body and compare exact results,
 * using a tolerance where rounding enters. The geom hooks are process-wide, so the cases that
 * install or need them set them first, and the one that installs them clears them at its end.
 */
#include "dynamics/body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/rbx_math.h"

namespace {

using BodyTest = WorldTest;
using Bodies = std::vector<rbxBody*>;

TEST_F(BodyTest, CreatedDisabledWithDefaults) {
  rbxBody* b = rbBodyCreate(world);
  EXPECT_EQ(b->world, world);
  EXPECT_FALSE(rbBodyIsEnabled(b));
  EXPECT_EQ(b->flags, static_cast<uint32_t>(kBodyFlagDisabled));
  // A new body already counts as idle: its idle value starts at 0, and only a wake, an enable or a
  // setter raises it to 1.
  EXPECT_EQ(b->idle, 0.0f);
  EXPECT_TRUE(rbBodyIsIdle(b));
  EXPECT_EQ(b->solverMode, 1u);
  EXPECT_EQ(b->timeScale, 1.0f);
  EXPECT_EQ(b->invMass, 1.0f);
  EXPECT_EQ(b->gravityScale, 1.0f);
  EXPECT_EQ(rbBodyGetMassValue(b), 1.0f);
  // Three rows of four floats, so the diagonal sits at 0, 5 and 10. With mass 1 and identity
  // inertia, a body is usable before rbBodySetMass is called.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(b->R[i], identity[i]) << i;
    EXPECT_EQ(b->invI[i], identity[i]) << i;
    EXPECT_EQ(b->mass.I[i], identity[i]) << i;
  }
  EXPECT_EQ(b->q[0], 1.0f);
  EXPECT_EQ(b->q[1], 0.0f);
  EXPECT_EQ(b->maxAngularSpeed, 15.707964f);
  EXPECT_EQ(b->maxLinearSpeed, 1000.0f);
  EXPECT_EQ(b->actor, nullptr);
  EXPECT_EQ(b->forceCallback, nullptr);
  EXPECT_EQ(world->enabledCount, 0);
}

TEST_F(BodyTest, EnableAndDisable) {
  rbxBody* b = rbBodyCreate(world);
  rbBodyEnable(b);
  EXPECT_TRUE(rbBodyIsEnabled(b));
  EXPECT_EQ(b->idle, 1.0f);
  EXPECT_FALSE(rbBodyIsIdle(b));
  EXPECT_EQ(enabledList(), Bodies{b});
  EXPECT_EQ(world->walkCount, 0);
  rbBodySetLinearVel(b, 1, 2, 3);
  rbBodySetAngularVel(b, 1, 2, 3);
  // Filled by hand so that the zeroes checked after the disable are the work of the disable and
  // not left over from creation.
  b->preStepLvel[0] = 4.0f;
  b->preStepAvel[1] = 5.0f;
  rbBodyDisable(b);
  EXPECT_FALSE(rbBodyIsEnabled(b));
  EXPECT_EQ(enabledList(), Bodies{});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b->lvel[i], 0.0f);
    EXPECT_EQ(b->avel[i], 0.0f);
    EXPECT_EQ(b->preStepLvel[i], 0.0f);
    EXPECT_EQ(b->preStepAvel[i], 0.0f);
  }
  rbBodyDisable(b);  // already disabled: nothing happens
  EXPECT_EQ(world->enabledCount, 0);
  EXPECT_EQ(world->walkCount, 0);
}

TEST_F(BodyTest, DisableUnlinksFromAnyPlaceInTheEnabledList) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  rbxBody* d = rbBodyCreate(world);
  // Each enable links at the head, so the list reads in reverse order of the calls.
  for (rbxBody* x : {a, b, c, d}) rbBodyEnable(x);
  EXPECT_EQ(enabledList(), (Bodies{d, c, b, a}));
  rbBodyDisable(c);  // middle
  EXPECT_EQ(enabledList(), (Bodies{d, b, a}));
  rbBodyDisable(d);  // head
  EXPECT_EQ(enabledList(), (Bodies{b, a}));
  rbBodyDisable(a);  // tail
  EXPECT_EQ(enabledList(), (Bodies{b}));
  rbBodyDisableNoLock(b);
  EXPECT_EQ(enabledList(), Bodies{});
  // A second call on a disabled body must return early; unlinking again would take the count below
  // 0.
  rbBodyDisableNoLock(b);
  EXPECT_EQ(world->enabledCount, 0);
}

TEST_F(BodyTest, EnableSpreadsDepthFirstOverJoints) {
  // Chain a - b - c plus d hanging off b; joint lists are newest first, so
  // b's list is (b-d, b-c, a-b).
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  rbxBody* d = rbBodyCreate(world);
  join(a, b);
  join(b, c);
  join(b, d);
  rbBodyEnable(a);
  // a is linked first, then b, then b's partners d and c, each at the head.
  EXPECT_EQ(enabledList(), (Bodies{c, d, b, a}));
  EXPECT_EQ(a->idle, 1.0f);
  EXPECT_EQ(b->idle, 0.0f);  // spreading does not touch the idle values
  EXPECT_EQ(c->idle, 0.0f);
  EXPECT_EQ(world->walkCount, 0);
}

TEST_F(BodyTest, EnableStopsAtLockedAndEnabledBodies) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  join(a, b);
  join(b, c);
  c->flags |=
      kBodyFlagLocked;  // a lock placed directly, as a joint to it would undo rbBodyLock's spread
  // The walk goes from a to b and ends there: c is locked, and a is already enabled. The second
  // condition is also what stops the joint between a and b from sending the walk round for ever.
  rbBodyEnable(a);
  EXPECT_EQ(enabledList(), (Bodies{b, a}));
  EXPECT_FALSE(rbBodyIsEnabled(c));
}

TEST_F(BodyTest, EnableOfLockedBodyDoesNothing) {
  rbxBody* b = rbBodyCreate(world);
  rbBodyLock(b);
  rbBodyEnable(b);
  EXPECT_FALSE(rbBodyIsEnabled(b));
  // The refusal leaves the idle value alone too, so a locked body does not look awake.
  EXPECT_EQ(b->idle, 0.0f);
  rbBodyWakeJoined(b);
  EXPECT_FALSE(rbBodyIsEnabled(b));
  EXPECT_EQ(world->enabledCount, 0);
}

TEST_F(BodyTest, WakeJoinedEnablesWithoutIdleValue) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  join(a, b);
  // The walk starts at b, so b is linked first and a then goes in at the head. Unlike
  // rbBodyEnable, this leaves even the starting body's idle value at 0.
  rbBodyWakeJoined(b);
  EXPECT_EQ(enabledList(), (Bodies{a, b}));
  EXPECT_EQ(b->idle, 0.0f);
  EXPECT_EQ(a->idle, 0.0f);
}

TEST_F(BodyTest, WalkCountIsRestoredAroundNestedWalks) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  join(a, b);
  // Starting from 1 tells a count that is restored apart from one that is merely reset to 0.
  world->walkCount = 1;  // the solver holds a walk open
  rbBodyEnable(a);
  EXPECT_EQ(world->walkCount, 1);
  rbBodyLock(b);
  EXPECT_EQ(world->walkCount, 1);
  rbBodyUnlock(a);
  rbBodyEnable(a);
  // The enable of a has spread to b, so this disable really unlinks b, and the destroy below acts
  // on a body that is still enabled.
  rbBodyDisable(b);
  rbBodyDestroy(a);
  EXPECT_EQ(world->walkCount, 1);
  // Closes the walk opened by hand above; the calls only undo their own raises.
  world->walkCount = 0;
}

TEST_F(BodyTest, LockAndUnlockSpreadOverAChain) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  join(a, b);
  join(b, c);
  rbBodyEnable(a);
  // All three must be in the list before the lock, or the check that it empties the list would
  // prove nothing.
  ASSERT_EQ(world->enabledCount, 3);
  rbBodyLock(a);
  for (rbxBody* x : {a, b, c}) {
    EXPECT_TRUE(rbBodyIsLocked(x));
    EXPECT_FALSE(rbBodyIsEnabled(x));
  }
  EXPECT_EQ(enabledList(), Bodies{});
  // Starts in the middle of the chain, so the unlock has to spread both ways. The bodies come out
  // unlocked but still disabled.
  rbBodyUnlock(b);
  for (rbxBody* x : {a, b, c}) {
    EXPECT_FALSE(rbBodyIsLocked(x));
    EXPECT_FALSE(rbBodyIsEnabled(x));
  }
  EXPECT_EQ(world->walkCount, 0);
}

TEST_F(BodyTest, VelocitiesClampPerComponent) {
  rbxBody* b = rbBodyCreate(world);
  rbBodySetLinearVel(b, 2000.0f, -2000.0f, 5.0f);
  EXPECT_EQ(b->lvel[0], 1000.0f);
  EXPECT_EQ(b->lvel[1], -1000.0f);
  EXPECT_EQ(b->lvel[2], 5.0f);
  // The velocity setter raised this itself; rbBodyEnable was not called.
  EXPECT_EQ(b->idle, 1.0f);
  rbBodySetAngularVel(b, 100.0f, -1.0f, -100.0f);
  EXPECT_EQ(b->avel[0], 15.707964f);
  EXPECT_EQ(b->avel[1], -1.0f);
  EXPECT_EQ(b->avel[2], -15.707964f);
  // The new limit applies to the next set: 3 is cut to 2. The scaling below then halves both
  // velocities, 2 to 1 and -1000 to -500.
  rbBodySetMaxAngularSpeed(b, 2.0f);
  rbBodySetAngularVel(b, 3.0f, 0.0f, 0.0f);
  EXPECT_EQ(rbBodyGetAngularVel(b)[0], 2.0f);
  rbBodyScaleVelocity(b, 0.5f);
  EXPECT_EQ(rbBodyGetAngularVel(b)[0], 1.0f);
  EXPECT_EQ(rbBodyGetLinearVel(b)[1], -500.0f);
}

TEST_F(BodyTest, SetPositionResetsPreStepState) {
  rbxBody* b = rbBodyCreate(world);
  // Stands for a body moved by the swept test. Setting a position must clear this state and copy
  // the new position into preStepPos, or pre-step point velocities would use a lever from the old
  // place.
  b->preStepState = 2;
  rbBodySetPosition(b, 1.0f, 2.0f, 3.0f);
  const float* p = rbBodyGetPosition(b);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
  EXPECT_EQ(b->preStepPos[2], 3.0f);
  EXPECT_EQ(b->preStepState, 0u);
  EXPECT_EQ(b->idle, 1.0f);
}

TEST_F(BodyTest, SetRotationAndQuaternion) {
  rbxBody* b = rbBodyCreate(world);
  const float quarterZ[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  rbBodySetRotation(b, quarterZ);
  // The getter returns a pointer into the body, so q shows the result of the later sets without
  // being fetched again.
  const float* q = rbBodyGetQuaternion(b);
  EXPECT_NEAR(q[0], 0.70710678f, 1e-6f);
  EXPECT_NEAR(q[3], 0.70710678f, 1e-6f);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(rbBodyGetRotation(b)[i], quarterZ[i], 1e-6f) << i;
  EXPECT_EQ(b->idle, 1.0f);

  const float zero[12] = {};
  // A zero matrix holds no rotation to extract, so the body falls back to the identity quaternion.
  rbBodySetRotation(b, zero);
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 0.0f);

  const float scaled[4] = {0.0f, 0.0f, 3.0f, 0.0f};  // half turn about y, not unit
  rbBodySetQuaternion(b, scaled);
  EXPECT_EQ(q[2], 1.0f);
  // The half turn about y flips x and z and keeps y, so the diagonal is (-1, 1, -1).
  EXPECT_NEAR(b->R[0], -1.0f, 1e-6f);
  EXPECT_NEAR(b->R[10], -1.0f, 1e-6f);
  EXPECT_NEAR(b->R[5], 1.0f, 1e-6f);
}

TEST_F(BodyTest, SetMassCases) {
  rbxBody* b = rbBodyCreate(world);
  rbMass m;
  // Box inertia is m / 12 times the sum of the squares of the other two sides: 4 + 9 = 13, 1 + 9 =
  // 10 and 1 + 4 = 5, since m / 12 is 1.
  rbMassSetBoxTotal(&m, 12.0f, 1.0f, 2.0f, 3.0f);
  rbBodySetMass(b, &m);
  EXPECT_EQ(b->invMass, 1.0f / 12.0f);
  EXPECT_NEAR(b->invI[0], 1.0f / 13.0f, 1e-7f);
  EXPECT_NEAR(b->invI[5], 0.1f, 1e-7f);
  EXPECT_NEAR(b->invI[10], 0.2f, 1e-7f);
  rbMass out;
  rbBodyGetMass(b, &out);
  EXPECT_EQ(out.I[0], 13.0f);

  // Mass 0 means immovable: both inverses are set to 0 instead of dividing by zero.
  rbMassSetZero(&m);
  rbBodySetMass(b, &m);
  EXPECT_EQ(b->invMass, 0.0f);
  for (float f : b->invI) EXPECT_EQ(f, 0.0f);

  rbMassSetZero(&m);
  m.mass = 2.0f;
  m.I[0] = 1.0f;
  m.I[5] = -1.0f;  // not positive definite
  m.I[10] = 1.0f;
  rbBodySetMass(b, &m);
  // The fallback touches the inertia alone; the inverse mass still comes from the mass, 1 / 2.
  EXPECT_EQ(b->invMass, 0.5f);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b->invI[i], identity[i]) << i;
}

TEST_F(BodyTest, ForcesAndTorques) {
  rbxBody* b = rbBodyCreate(world);
  rbBodySetPosition(b, 1.0f, 0.0f, 0.0f);
  // rbBodySetPosition has just set the idle value to 1, so it is lowered here to show that adding
  // a force raises it.
  b->idle = 0.0f;
  rbBodyAddForce(b, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(b->idle, 1.0f);
  rbBodyAddTorque(b, 0.5f, 0.0f, 0.0f);
  const float f[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  const float p[4] = {2.0f, 0.0f, 0.0f, 0.0f};
  rbBodyAddForceAtPos(b, f, p);  // lever (1, 0, 0) x (0, 0, 1) = (0, -1, 0)
  EXPECT_EQ(b->force[2], 4.0f);
  EXPECT_EQ(b->torque[0], 0.5f);
  EXPECT_EQ(b->torque[1], -1.0f);
  b->idle = 0.0f;
  rbBodyAddForceQuiet(b, 1.0f, 0.0f, 0.0f);
  rbBodyAddTorqueQuiet(b, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(b->idle, 0.0f);
  // The quiet call adds to what is there: 1 + 1 = 2 for the force, and 0.5 + 1 = 1.5 for the
  // torque below. The set calls after it replace the sums.
  EXPECT_EQ(b->force[0], 2.0f);
  EXPECT_EQ(b->torque[0], 1.5f);
  rbBodySetForce(b, 7.0f, 8.0f, 9.0f);
  rbBodySetTorque(b, -1.0f, -2.0f, -3.0f);
  EXPECT_EQ(b->force[0], 7.0f);
  EXPECT_EQ(b->torque[2], -3.0f);
  rbBodyAddFrameForce(b, 1.0f, 1.0f, 1.0f);
  rbBodyAddFrameForce(b, 1.0f, 1.0f, 1.0f);
  rbBodyAddFrameTorque(b, 0.0f, 3.0f, 0.0f);
  EXPECT_EQ(b->frameForce[1], 2.0f);
  EXPECT_EQ(b->frameTorque[1], 3.0f);
}

TEST_F(BodyTest, PointVelocities) {
  rbxBody* b = rbBodyCreate(world);
  rbBodySetLinearVel(b, 1.0f, 0.0f, 0.0f);
  rbBodySetAngularVel(b, 0.0f, 0.0f, 2.0f);
  const float p[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float v[4];
  rbBodyGetPointVel(b, p, v);  // (1, 0, 0) + (0, 0, 2) x (0, 1, 0)
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  // These differ from the current velocities and position, so reading the wrong set would change
  // the result. The lever is (0, 1, 0) - (0, 0, -1) = (0, 1, 1), and the cross product is (0, -1,
  // 1).
  b->preStepLvel[1] = 3.0f;
  b->preStepAvel[0] = 1.0f;
  b->preStepPos[2] = -1.0f;
  rbBodyGetPreStepPointVel(b, p, v);  // (0, 3, 0) + (1, 0, 0) x (0, 1, 1)
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 1.0f);
}

TEST(BodyUnitVector, Tolerance) {
  EXPECT_TRUE(isUnitVector(CVector(1.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(isUnitVector(CVector(0.6f, 0.0f, -0.8f)));
  // The tolerance is on the squared length: 1.0004 squared is about 1.0008 and passes, while 1.001
  // squared is about 1.002 and fails. In length that allows roughly 0.0005 either way.
  EXPECT_TRUE(isUnitVector(CVector(1.0004f, 0.0f, 0.0f)));
  EXPECT_FALSE(isUnitVector(CVector(1.001f, 0.0f, 0.0f)));
  EXPECT_FALSE(isUnitVector(CVector(0.0f, 0.0f, 0.0f)));
}

TEST_F(BodyTest, EffectiveInverseMass) {
  rbxBody* b = rbBodyCreate(world);
  rbMass m;
  rbMassSetBoxTotal(&m, 12.0f, 1.0f, 2.0f, 3.0f);  // inverse inertia (1/13, 1/10, 1/5)
  rbBodySetMass(b, &m);
  rbBodySetPosition(b, 1.0f, 1.0f, 1.0f);
  const CVector point(1.0f, 1.0f, 2.0f);  // r = (0, 0, 1)
  EXPECT_EQ(rbBodyGetEffectiveInvMass(b, point, CVector(0, 0, 0)), 1.0f / 12.0f);
  EXPECT_EQ(rbBodyGetEffectiveInvMass(b, point, CVector(0, 2, 0)), 1.0f);
  // The point is the body's position, so the lever is zero and the angular term drops out.
  EXPECT_EQ(rbBodyGetEffectiveInvMass(b, CVector(1, 1, 1), CVector(0, 1, 0)), 1.0f / 12.0f);
  // n = y, r = z: r x n = -x, so the answer is 1/m + 1/I about world x.
  EXPECT_NEAR(rbBodyGetEffectiveInvMass(b, point, CVector(0, 1, 0)), 1.0f / 12.0f + 1.0f / 13.0f,
              1e-6f);
  // A quarter turn about z puts the body's y axis along world -x.
  const float quarterZ[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  rbBodySetRotation(b, quarterZ);
  // The axis r x n is still world -x, but that is now the body's y axis, so the inverse inertia
  // used is 1/10 where it was 1/13.
  EXPECT_NEAR(rbBodyGetEffectiveInvMass(b, point, CVector(0, 1, 0)), 1.0f / 12.0f + 0.1f, 1e-6f);
}

TEST_F(BodyTest, IdleSettlingAndFields) {
  rbxBody* b = rbBodyCreate(world);
  rbBodySetSettling(b);
  EXPECT_TRUE(b->flags & kBodyFlagSettling);
  EXPECT_EQ(b->idle, 0.9f);
  // Idle means below 1, not at 0, so a settling body at 0.9 counts as idle.
  EXPECT_TRUE(rbBodyIsIdle(b));
  rbBodyWake(b);
  EXPECT_FALSE(rbBodyIsIdle(b));
  int data = 0;
  rbBodySetCallbackData(b, &data);
  // The callback is a plain function pointer, so the lambda captures nothing and reaches the
  // counter through the callback data.
  rbBodySetPostStepCallback(b, [](void* d) { ++*static_cast<int*>(d); });
  rbBodySetForceCallback(b, [](void*, float*, float*, float) {});
  b->postStepCallback(b->callbackData);
  EXPECT_EQ(data, 1);
  rbBodySetGravityScale(b, 0.5f);
  rbBodySetSolverMode(b, 2);
  rbBodySetTimeScale(b, 0.25f);
  EXPECT_EQ(b->gravityScale, 0.5f);
  EXPECT_EQ(b->solverMode, 2u);
  EXPECT_EQ(b->timeScale, 0.25f);
  EXPECT_EQ(rbBodyGetSize(), static_cast<int32_t>(sizeof(rbxBody)));
}

TEST_F(BodyTest, DestroyLeavesJointsWithoutBodies) {
  rbxBody* a = rbBodyCreate(world);
  rbxBody* b = rbBodyCreate(world);
  rbxBody* c = rbBodyCreate(world);
  rbxJoint* ab = join(a, b);
  rbxJoint* bc = join(b, c);
  rbBodyEnable(a);
  ASSERT_EQ(world->enabledCount, 3);
  // b is in the middle of the chain, so both joints lose a body. Each joint is cleared at both
  // ends, which is why a and c are left without joint nodes, while the joints still count in the
  // world.
  rbBodyDestroy(b);
  EXPECT_EQ(world->bodyCount, 2);
  EXPECT_EQ(world->jointCount, 2);
  EXPECT_EQ(enabledList(), (Bodies{c, a}));
  for (rbxJoint* j : {ab, bc}) {
    EXPECT_EQ(rbJointGetBody(j, 0), nullptr);
    EXPECT_EQ(rbJointGetBody(j, 1), nullptr);
    EXPECT_EQ(j->world, world);
  }
  EXPECT_EQ(a->jointNodes, nullptr);
  EXPECT_EQ(c->jointNodes, nullptr);
}

// Counts hook calls. The hooks are plain function pointers that receive only the body, so the
// counts have to live in a global.
struct GeomHookLog {
  int moved = 0;
  int detached = 0;
};
GeomHookLog gHookLog;

TEST_F(BodyTest, GeomHooksRunOnlyForBodiesWithGeoms) {
  rbSetBodyGeomHooks({[](rbxBody* b) {
                        ++gHookLog.detached;
                        // The detach hook must clear the body's geom pointer itself; that is its
                        // contract.
                        b->geoms = nullptr;
                      },
                      [](rbxBody*) { ++gHookLog.moved; }});
  // The global keeps its counts if the test runs again in the same process.
  gHookLog = {};
  rbxBody* plain = rbBodyCreate(world);
  rbBodySetPosition(plain, 1, 2, 3);
  EXPECT_EQ(gHookLog.moved, 0);
  rbxBody* b = rbBodyCreate(world);
  // Only the address matters: it makes geoms non-null, and the hooks installed here never read
  // through it.
  alignas(16) static char fakeGeom[16];
  b->geoms = reinterpret_cast<rbxGeom*>(fakeGeom);
  rbBodySetPosition(b, 1, 2, 3);
  const float q[4] = {1, 0, 0, 0};
  rbBodySetQuaternion(b, q);
  const float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  rbBodySetRotation(b, R);
  EXPECT_EQ(gHookLog.moved, 3);
  rbBodyDestroy(b);
  EXPECT_EQ(gHookLog.detached, 1);
  // Clears the process-wide hooks so that later tests do not call these lambdas.
  rbSetBodyGeomHooks({nullptr, nullptr});
}

TEST_F(BodyTest, GeomsWithoutHooksAreFatal) {
  rbSetBodyGeomHooks({nullptr, nullptr});
  rbxBody* b = rbBodyCreate(world);
  alignas(16) static char fakeGeom[16];
  b->geoms = reinterpret_cast<rbxGeom*>(fakeGeom);
  // The statement runs in a child process, so the exit does not end the test and b is still there
  // for the next check.
  EXPECT_EXIT(rbBodyDestroy(b), ::testing::ExitedWithCode(1),
              "rbBodyDestroy - geoms attached but no geom hooks installed");
  EXPECT_EXIT(rbBodySetPosition(b, 0, 0, 0), ::testing::ExitedWithCode(1),
              "rbxBody - geoms attached but no geom hooks installed");
  // With the fake geom left in place, a later destroy of this body would take the same fatal path.
  b->geoms = nullptr;
}

}  // namespace
