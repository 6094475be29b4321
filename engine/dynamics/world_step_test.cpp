// The serial world step on small scenes with known answers.

#include <algorithm>
#include <cmath>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/island_solver.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/solver_test_util.h"
#include "dynamics/world_step.h"

namespace {

// In ft/s^2, so lengths in these scenes are feet and speeds ft/s.
constexpr float kG = 32.2f;
constexpr float kPi = 3.14159265f;

class WorldStepTest : public WorldTest {};

float dist(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Measures the period from the times at which the bob passes the lowest point and compares it with
// theory. With L = 3 and r = 0.5 the expected period is about 1.94 s. The first downward crossing
// of x = 0 comes after a quarter period, so the 6 simulated seconds hold three of them.
TEST_F(WorldStepTest, HingePendulumKeepsItsLengthAndPeriod) {
  rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
  const float L = 3.0f, theta0 = 0.3f, r = 0.5f;
  rbxBody* bob = makeBall(world, L * std::sin(theta0), -L * std::cos(theta0), 0.0f, 1.0f, r);
  rbxJoint* j = rbJointCreateHinge(world, nullptr);
  rbJointAttach(j, bob, nullptr);
  rbJointSetHingeAnchor(j, 0.0f, 0.0f, 0.0f);
  rbJointSetHingeAxis(j, 0.0f, 0.0f, 1.0f);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float h = 1.0f / 240.0f;
  std::vector<float> crossings;
  float prevX = bob->pos[0];
  float worstLength = 0.0f;
  for (int i = 1; i <= 240 * 6; ++i) {
    rbWorldStep(world, h);
    worstLength = std::max(worstLength, std::fabs(dist(bob->pos, origin) - L));
    // Only passes from positive to non-positive x count, which gives one crossing per period
    // instead of two.
    if (prevX > 0.0f && bob->pos[0] <= 0.0f) {
      // Linear interpolation inside the step: prevX belongs to time (i - 1) * h. With prevX = 0.03
      // and a new x of -0.01, the crossing lies 0.75 of a step later. Without it each time would
      // be rounded to a whole step.
      const float t = (i - 1 + prevX / (prevX - bob->pos[0])) * h;
      crossings.push_back(t);
    }
    prevX = bob->pos[0];
  }
  EXPECT_LT(worstLength, 0.01f);
  ASSERT_GE(crossings.size(), 2u);
  // n crossings enclose n - 1 full periods; the assertion above keeps the divisor from being 0.
  const float period = (crossings.back() - crossings.front()) / (crossings.size() - 1);
  // Physical pendulum (a solid ball of radius r on a rod of length L) with
  // the first amplitude correction.
  const float expected = 2.0f * kPi * std::sqrt((L * L + 0.4f * r * r) / (kG * L)) *
                         (1.0f + theta0 * theta0 / 16.0f);
  EXPECT_NEAR(period, expected, 0.02f * expected);
  // Near each turning point the bob is slow enough for the idle rule for only about 0.2 s, less
  // than the full second the countdown needs, and the fast part of the swing sets it back to 1.
  EXPECT_TRUE(rbBodyIsEnabled(bob));
}

// Drops a body on a hinge from angle 0 onto the stop at -0.5; returns the
// highest angle after first reaching the stop.
float hingeStopRebound(rbxWorld* world, float bounce, float* lowest) {
  rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f);
  rbxJoint* j = rbJointCreateHinge(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetHingeAnchor(j, 0.0f, 0.0f, 0.0f);
  rbJointSetHingeAxis(j, 0.0f, 0.0f, 1.0f);
  rbJointSetHingeParam(j, kParamLoStop, -0.5f);
  rbJointSetHingeParam(j, kParamHiStop, 0.5f);
  rbJointSetHingeParam(j, kParamBounce, bounce);
  // -10 lies below every atan2 result, so the first angle sampled after the hit replaces it.
  float minAngle = 0.0f, maxAfter = -10.0f;
  bool hit = false;
  for (int i = 0; i < 120; ++i) {
    rbWorldStep(world, 1.0f / 120.0f);
    // The anchor is the origin and the axis is z, so the ball's position alone gives the hinge
    // angle, starting at 0.
    const float a = std::atan2(b->pos[1], b->pos[0]);
    minAngle = std::min(minAngle, a);
    // Angles are seen only at step ends. The ball reaches the stop at about 5.3 rad/s, or 0.044
    // rad per step, so a band of 0.05 above the stop catches at least one sample.
    if (a < -0.45f) hit = true;
    if (hit) maxAfter = std::max(maxAfter, a);
  }
  *lowest = minAngle;
  return maxAfter;
}

// The sample that sets the hit flag is below -0.45, so a highest angle above -0.43 can only come
// from the ball turning back up. The lower limit allows 0.1 rad of penetration past the stop.
TEST_F(WorldStepTest, HingeStopHoldsAndBounces) {
  float lowest = 0.0f;
  const float highest = hingeStopRebound(world, 0.6f, &lowest);
  EXPECT_GT(lowest, -0.6f);
  EXPECT_GT(highest, -0.43f);
}

// Counterpart of the bouncing case: a highest angle below -0.45 means that the ball never left the
// band that marked the hit.
TEST_F(WorldStepTest, HingeStopWithoutBounceStays) {
  float lowest = 0.0f;
  const float highest = hingeStopRebound(world, 0.0f, &lowest);
  EXPECT_GT(lowest, -0.6f);
  EXPECT_LT(highest, -0.45f);
}

// Falling 1 ft takes about 0.25 s, or 15 of the 120 steps; in the rest the stop has to carry the
// weight. The x check in each step shows that the slider leaves the body free only along its axis.
TEST_F(WorldStepTest, SliderStopHoldsAFallingBody) {
  rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
  rbxBody* b = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateSlider(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetSliderAxis(j, 0.0f, 1.0f, 0.0f);
  rbJointSetSliderParam(j, kParamLoStop, -1.0f);
  float lowest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    rbWorldStep(world, 1.0f / 60.0f);
    lowest = std::min(lowest, b->pos[1]);
    EXPECT_NEAR(b->pos[0], 0.0f, 1e-4f);
  }
  EXPECT_GT(lowest, -1.1f);
  EXPECT_NEAR(rbJointGetSliderPosition(j), -1.0f, 0.02f);
}

TEST_F(WorldStepTest, AngularMotorReachesItsSpeedWithinItsTorque) {
  rbxBody* b = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateAMotor(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetAMotorNumAxes(j, 1);
  rbJointSetAMotorAxis(j, 0, 0, 0.0f, 0.0f, 1.0f);
  rbJointSetAMotorParam(j, kParamVel, 4.0f);
  const float fmax = 0.1f;
  rbJointSetAMotorParam(j, kParamFMax, fmax);
  // Inertia of the ball about z: its angular acceleration is bounded by
  // fmax / I.
  const float I = b->mass.I[10];
  const float h = 1.0f / 60.0f;
  float prev = 0.0f;
  for (int i = 0; i < 600; ++i) {
    rbWorldStep(world, h);
    // Checked in every step, because a motor that exceeded its torque briefly could still end at
    // the right speed. One step may add at most fmax / I * h; the 1% and 1e-3 absorb rounding and
    // solver error.
    EXPECT_LE(b->avel[2] - prev, fmax / I * h * 1.01f + 1e-3f);
    prev = b->avel[2];
  }
  EXPECT_NEAR(b->avel[2], 4.0f, 0.01f);
}

TEST_F(WorldStepTest, LinearMotorReachesItsSpeedWithinItsForce) {
  rbxBody* b = makeBall(world, 0.0f, 0.0f, 0.0f, 2.0f);
  rbxJoint* j = rbJointCreateLMotor(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetLMotorNumAxes(j, 1);
  rbJointSetLMotorAxis(j, 0, 0, 1.0f, 0.0f, 0.0f);
  rbJointSetLMotorParam(j, kParamVel, 3.0f);
  rbJointSetLMotorParam(j, kParamFMax, 4.0f);
  const float h = 1.0f / 60.0f;
  for (int i = 0; i < 30; ++i) rbWorldStep(world, h);
  // 4 / 2 = 2 ft/s^2 for half a second.
  EXPECT_NEAR(b->lvel[0], 1.0f, 0.02f);
  // At 2 ft/s^2 the target speed of 3 takes 1.5 s, which is exactly the 30 + 60 steps run by now.
  for (int i = 0; i < 60; ++i) rbWorldStep(world, h);
  EXPECT_NEAR(b->lvel[0], 3.0f, 0.01f);
}

TEST_F(WorldStepTest, MotorPushingAgainstAStopIsAForceOnTheBody) {
  rbxBody* b = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateSlider(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetSliderAxis(j, 1.0f, 0.0f, 0.0f);
  // The slider starts at position 0, so a low stop of 0 is already reached in the first step.
  rbJointSetSliderParam(j, kParamLoStop, 0.0f);
  rbJointSetSliderParam(j, kParamVel, 2.0f);
  rbJointSetSliderParam(j, kParamFMax, 3.0f);
  rbJointSetSliderParam(j, kParamFudgeFactor, 0.5f);
  // Resting on its low stop and driving away from it: half of fmax pushes
  // the body (force -fm on body 1 with fm = -fmax * fudge) in the same step.
  rbWorldStep(world, 0.1f);
  // 0.1 s at half of 3 on a mass of 1 gives 0.15 ft/s. The full motor force would give 0.3, and an
  // unlimited motor its target of 2.
  EXPECT_NEAR(b->lvel[0], 0.1f * 1.5f / 1.0f, 1e-3f);
  // The motor's share goes through the force accumulator, which the step has to clear or the push
  // would be applied again in the next one.
  EXPECT_FLOAT_EQ(b->force[0], 0.0f);
}

TEST_F(WorldStepTest, FixedJointPinsABody) {
  rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 2.0f, 3.0f);
  rbBodySetAngularVel(b, 0.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateFixed(world, nullptr);
  rbJointAttach(j, b, nullptr);
  rbJointSetFixed(j, 0.8f, 1e-6f);
  // Two seconds of free fall would drop the ball by about 64 ft, so staying within 0.01 is
  // entirely the joint's work.
  for (int i = 0; i < 120; ++i) rbWorldStep(world, 1.0f / 60.0f);
  const float at[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_LT(dist(b->pos, at), 0.01f);
  // A first quaternion component of 1 means no rotation.
  EXPECT_NEAR(b->q[0], 1.0f, 1e-4f);
}

TEST_F(WorldStepTest, Hinge2JointNeedsTwoBodies) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* c = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateHinge2(world, nullptr);
  EXPECT_FALSE(rbJointAttach(j, a, nullptr));
  EXPECT_FALSE(rbJointAttach(j, nullptr, a));
  // A refused attachment must leave no trace on either side: no body in the joint and no joint
  // node on the body.
  EXPECT_EQ(rbJointGetBody(j, 0), nullptr);
  EXPECT_EQ(a->jointNodes, nullptr);
  ASSERT_TRUE(rbJointAttach(j, a, c));
  // Seeded with -1, so that the counts checked below have to be written by getInfo1.
  rbxJointInfo1 info{-1, -1};
  j->kind->getInfo1(j, &info);
  EXPECT_EQ(info.m, 4);
  // The second body gone (destroyed since attachment): no rows.
  rbBodyDestroy(c);
  j->kind->getInfo1(j, &info);
  EXPECT_EQ(info.m, 0);
  // No expectation follows: the step only has to get through with a joint that has lost one of its
  // bodies.
  rbWorldStep(world, 1.0f / 60.0f);
}

// A box of half-size 0.5 resting on a static floor through four corner
// contacts, pushed sideways with the given force.
struct SBoxOnFloor {
  rbxBody* box;
  SContactStore store;
  rbxContactBlock* block;

  // The centre at height 0.5 puts the bottom face exactly on the floor at y = 0. The floor is no
  // body at all: the contact block has a null second body, and the normals point up, towards the
  // box.
  SBoxOnFloor(rbxWorld* world, float mu) {
    rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
    box = rbBodyCreate(world);
    rbMass m;
    rbMassSetBoxTotal(&m, 1.0f, 1.0f, 1.0f, 1.0f);
    rbBodySetMass(box, &m);
    rbBodySetPosition(box, 0.0f, 0.5f, 0.0f);
    rbBodyEnable(box);
    block = store.add(world, box, nullptr, 4);
    for (int i = 0; i < 4; ++i) {
      rbxContactJoint& cj = block->joints()[i];
      cj.surface.mu = mu;
      cj.contact.normal[1] = 1.0f;
    }
  }
  // Contacts have to be refreshed and linked before every step, because the post-step pass moves
  // the linked blocks to the previous contacts. The push is likewise given anew, since a step
  // clears the accumulated force.
  void step(rbxWorld* world, float push, float h) {
    const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
      rbxContactJoint& cj = block->joints()[i];
      cj.contact.pos[0] = box->pos[0] + corner[i][0];
      cj.contact.pos[1] = 0.0f;
      cj.contact.pos[2] = box->pos[2] + corner[i][1];
      // Positive when the box has sunk in: a centre at 0.49 gives a depth of 0.01.
      cj.contact.depth = -(box->pos[1] - 0.5f);
    }
    store.link(world);
    if (push != 0.0f) rbBodyAddForce(box, push, 0.0f, 0.0f);
    rbWorldStep(world, h);
  }
};

// The push is 0.4 of the weight and friction can hold 0.5 of it, so the box must not slide.
TEST_F(WorldStepTest, BoxRestsOnAPlaneAndHoldsBelowFriction) {
  SBoxOnFloor s(world, 0.5f);
  const float h = 1.0f / 60.0f;
  for (int i = 0; i < 30; ++i) s.step(world, 0.4f * kG, h);
  EXPECT_NEAR(s.box->pos[1], 0.5f, 0.02f);
  EXPECT_NEAR(s.box->pos[0], 0.0f, 0.005f);
  float normal = 0.0f;
  for (int i = 0; i < 4; ++i) {
    // Row 0 is the normal impulse and rows 1 and 2 are friction. The normal may only push, and
    // each friction row is bounded by mu times the normal impulse of its own contact. The values
    // are those of the last step.
    const float* imp = s.block->joints()[i].base.rowImpulse;
    normal += imp[0];
    EXPECT_GE(imp[0], 0.0f);
    EXPECT_LE(std::fabs(imp[1]), 0.5f * imp[0] * 1.0001f + 1e-6f);
    EXPECT_LE(std::fabs(imp[2]), 0.5f * imp[0] * 1.0001f + 1e-6f);
  }
  // The normal impulses carry the weight over the step.
  EXPECT_NEAR(normal, kG * h, 0.05f * kG * h);
}

TEST_F(WorldStepTest, BoxSlidesAboveFrictionWithFrictionAtItsBound) {
  SBoxOnFloor s(world, 0.5f);
  const float h = 1.0f / 60.0f;
  const float push = 0.8f * kG;
  for (int i = 0; i < 30; ++i) s.step(world, push, h);
  // Net acceleration (0.8 - 0.5) g along x, from rest.
  EXPECT_NEAR(s.box->lvel[0], 0.3f * kG * 30 * h, 0.05f * 0.3f * kG * 30 * h);
  for (int i = 0; i < 4; ++i) {
    const float* imp = s.block->joints()[i].base.rowImpulse;
    const float bound = 0.5f * imp[0];
    EXPECT_LE(std::fabs(imp[1]), bound * 1.0001f + 1e-6f);
    EXPECT_LE(std::fabs(imp[2]), bound * 1.0001f + 1e-6f);
  }
}

TEST_F(WorldStepTest, RestingBoxFallsAsleep) {
  SBoxOnFloor s(world, 0.5f);
  int steps = 0;
  // The cap of 200 steps ends the loop if the box never falls asleep; the check after it then
  // fails.
  while (rbBodyIsEnabled(s.box) && steps < 200) {
    s.step(world, 0.0f, 1.0f / 60.0f);
    ++steps;
  }
  EXPECT_FALSE(rbBodyIsEnabled(s.box));
  // An idle value of 1 counted down by 1/60 reaches 0 after 60 steps; the margin of 2 covers
  // rounding and a first step that may not count as rest.
  EXPECT_NEAR(steps, 60, 2);
}

// There is no gravity, so both balls stay still. Steps of 0.25 are exact in binary: idle goes 1,
// 0.75, 0.5, 0.25, and the fourth step reaches 0 and disables the whole group.
TEST_F(WorldStepTest, IdleCountdownOfARestingGroup) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  rbJointAttach(j, a, b);
  rbJointSetBallAnchor(j, 0.5f, 0.0f, 0.0f);
  for (float expected : {0.75f, 0.5f, 0.25f}) {
    rbWorldStep(world, 0.25f);
    EXPECT_FLOAT_EQ(a->idle, expected);
    EXPECT_FLOAT_EQ(b->idle, expected);
    EXPECT_TRUE(rbBodyIsEnabled(a));
  }
  rbWorldStep(world, 0.25f);
  EXPECT_FALSE(rbBodyIsEnabled(a));
  EXPECT_FALSE(rbBodyIsEnabled(b));
}

TEST_F(WorldStepTest, OneMovingBodyKeepsItsGroupAwake) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbxBody* alone = makeBall(world, 5.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  rbJointAttach(j, a, b);
  rbJointSetBallAnchor(j, 0.5f, 0.0f, 0.0f);
  a->idle = b->idle = alone->idle = 0.5f;
  // Shared through the joint, 3 ft/s leaves both bodies at about 1.5.
  rbBodySetLinearVel(b, 0.0f, 0.0f, 3.0f);
  // Written again so that b starts from 0.5 whatever the velocity call does to its idle value.
  b->idle = 0.5f;
  rbWorldStep(world, 0.25f);
  // About 1.5 squared is 2.25, above the limit of 1, so the pair goes back to 1. The unconnected
  // ball forms its own group and counts on to 0.25.
  EXPECT_FLOAT_EQ(a->idle, 1.0f);
  EXPECT_FLOAT_EQ(b->idle, 1.0f);
  EXPECT_FLOAT_EQ(alone->idle, 0.25f);
}

TEST_F(WorldStepTest, WorldWithoutEnabledBodiesIsUntouched) {
  rbxBody* b = rbBodyCreate(world);
  // A marker value: a step that does its work leaves the count at 0, so a surviving 7 shows that
  // the step returned early. A newly created body is disabled and does not count as work.
  world->contactCount = 7;
  rbWorldStep(world, 0.1f);
  EXPECT_EQ(world->contactCount, 7);
  EXPECT_FALSE(rbBodyIsEnabled(b));
}

TEST_F(WorldStepTest, DisabledBodyJoinedToAnEnabledOneIsWokenAndMoves) {
  rbWorldSetGravity(world, 0.0f, -kG, 0.0f);
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbBodyDisable(b);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  rbJointAttach(j, a, b);
  rbJointSetBallAnchor(j, 0.5f, 0.0f, 0.0f);
  rbWorldStep(world, 0.1f);
  EXPECT_TRUE(rbBodyIsEnabled(b));
  // Being enabled is not enough: b must have fallen in this same step, so waking has to happen
  // before the islands are gathered.
  EXPECT_LT(b->pos[1], 0.0f);
  EXPECT_EQ(a->islandNumber, b->islandNumber);
}

TEST_F(WorldStepTest, ContactBlockJoinsAnIslandAndEnabledListIsOrderedByIsland) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  // Created between the two touching balls, so that creation order alone would not keep their
  // island together in the enabled list.
  rbxBody* lone = makeBall(world, 5.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 0.0f, 1.0f, 0.0f);
  SContactStore store;
  store.add(world, a, b, 1);
  store.link(world);
  rbWorldStep(world, 0.01f);
  EXPECT_EQ(a->islandNumber, b->islandNumber);
  EXPECT_NE(a->islandNumber, lone->islandNumber);
  std::vector<rbxBody*> list = enabledList();
  ASSERT_EQ(list.size(), 3u);
  // Island numbers may repeat but not decrease; the post-step pass relies on this, since it takes
  // a run of equal numbers as one group.
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_LE(list[i - 1]->islandNumber, list[i]->islandNumber);
  // The post-step pass has moved the block over, so the next step starts without contacts until
  // new ones are linked.
  EXPECT_EQ(a->contacts, nullptr);
  EXPECT_NE(a->prevContacts, nullptr);
  EXPECT_EQ(world->contactCount, 0);
}

}  // namespace
