/*
 * Builds small scenes of balls, joints and contacts, runs them through SSolverInstance and checks
 * the numbers that come out. The stages go in a fixed order: setup, computeForces, row building,
 * solveLCP, finishStep, release. Some tests stop early to look at the iteration count or the built
 * rows, while others run a whole step and read the bodies' velocities. Whatever a test needs from
 * the instance is read before release, and state that has to survive into the next step lives in
 * the joints and bodies.
 */
#include "dynamics/island_solver.h"

#include <cmath>
#include <cstring>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/solver_test_util.h"

namespace {

class IslandSolverTest : public WorldTest {};

// Goes no further than computeForces, since the iteration count is settled by then and no rows are
// needed. No joints are handed to the solver, so only the bodies, what hangs on them and the
// contacts can influence the result.
int32_t iterationsFor(rbxWorld* world, std::vector<rbxBody*> bodies,
                      std::vector<rbxJoint*> contacts = {}) {
  SSolverInstance s;
  s.setup(world, bodies.data(), static_cast<int32_t>(bodies.size()), nullptr, 0,
          contacts.data(), static_cast<int32_t>(contacts.size()), 0.01f);
  s.computeForces();
  const int32_t n = s.iterations;
  s.release();
  return n;
}

TEST_F(IslandSolverTest, StackDepthRaisesIterations) {
  // The heights 12 and 13 sit on either side of a threshold: 12 balls still get 10 iterations, 13
  // get 22. The tallest stack, 52 balls, gets 100.
  for (auto [height, expected] : {std::pair{13, 22}, {12, 10}, {52, 100}}) {
    rbxWorld* w = rbWorldCreate();
    SContactStore store;
    std::vector<rbxBody*> bodies;
    std::vector<rbxJoint*> contacts;
    for (int i = 0; i < height; ++i) {
      bodies.push_back(makeBall(w, 0.0f, static_cast<float>(i), 0.0f));
      // Ball 0 has nothing below it, so a stack of 13 balls carries 12 contacts, each joining a
      // ball to the one beneath.
      if (i > 0) {
        rbxContactBlock* blk = store.add(w, bodies[i], bodies[i - 1], 1);
        contacts.push_back(&blk->joints()[0].base);
      }
    }
    store.link(w);
    EXPECT_EQ(iterationsFor(w, bodies, contacts), expected) << height;
    rbWorldDestroy(w);
  }
}

TEST_F(IslandSolverTest, BodyRulesRaiseIterations) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(iterationsFor(world, {a}), 10);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  // The joint is attached to the body but not passed to setup, so the rise from 10 to 20 comes
  // from the body's own joint list.
  rbJointAttach(j, a, nullptr);
  EXPECT_EQ(iterationsFor(world, {a}), 20);
  a->flags |= kBodyFlagSteepRatio;
  EXPECT_EQ(iterationsFor(world, {a}), 100);
  // The run clears the flag, so the 100 expected after this point can only come from the solver
  // mode.
  EXPECT_EQ(a->flags & kBodyFlagSteepRatio, 0u);
  rbBodySetSolverMode(a, 2);
  EXPECT_EQ(iterationsFor(world, {a}), 100);
}

TEST_F(IslandSolverTest, WarmStartHalvesJointImpulsesAndKeepsContacts) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  rbJointAttach(j, a, b);
  j->rowImpulse[0] = 4.0f;
  j->rowImpulse[1] = -2.0f;
  SContactStore store;
  rbxContactBlock* blk = store.add(world, a, nullptr, 1);
  rbxJoint* c = &blk->joints()[0].base;
  c->rowImpulse[0] = 3.0f;
  c->rowImpulse[1] = -1.0f;
  rbxBody* bodies[2] = {a, b};
  SSolverInstance s;
  s.setup(world, bodies, 2, &j, 1, &c, 1, 0.01f);
  s.computeForces();
  s.buildRows(0, s.constraintCount);
  // Joint impulses start at half of last step's value: 4 becomes 2 and -2 becomes -1.
  EXPECT_FLOAT_EQ(s.impulse[0], 2.0f);
  EXPECT_FLOAT_EQ(s.impulse[1], -1.0f);
  // The ball joint takes rows 0 to 2, so the contact's first row is row 3. Its saved 3 and -1 come
  // through unscaled.
  EXPECT_FLOAT_EQ(s.impulse[3], 3.0f);
  EXPECT_FLOAT_EQ(s.impulse[4], -1.0f);
  // The contact was made without a second body, which a row records as index -1.
  EXPECT_EQ(s.rows[3].body2, -1);
  s.release();
}

TEST_F(IslandSolverTest, SecondBodyWithLowerIndexIsSwappedIn) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  rbxBody* b = makeBall(world, 1.0f, 0.0f, 0.0f);
  rbxJoint* j = rbJointCreateBall(world, nullptr);
  rbJointAttach(j, a, b);
  rbJointSetBallAnchor(j, 0.5f, 0.0f, 0.0f);
  rbxBody* bodies[2] = {b, a};  // the joint's second body gets index 0
  SSolverInstance s;
  s.setup(world, bodies, 2, &j, 1, nullptr, 0, 0.01f);
  s.computeForces();
  s.buildRows(0, s.constraintCount);
  // Rows name the body with the lower index first. The joint was attached as (a, b) but b has
  // index 0, so the two halves of the row trade places.
  EXPECT_EQ(s.rows[0].body1, 0);
  EXPECT_EQ(s.rows[0].body2, 1);
  EXPECT_LT(s.rows[0].J1l[0], 0.0f);  // body b's part: minus the unit row
  EXPECT_GT(s.rows[0].J2l[0], 0.0f);
  s.release();
}

// Building rows in several ranges, in any order, gives bit-identical results,
// warm start included.
TEST_F(IslandSolverTest, RangesGiveTheSameResultAsOneCall) {
  float result[2][8];
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass gets a world of its own, so both start from the same state and differ only in how
    // the rows are built.
    rbxWorld* w = rbWorldCreate();
    rbWorldSetGravity(w, 0.0f, -32.2f, 0.0f);
    std::vector<rbxBody*> bodies;
    std::vector<rbxJoint*> joints;
    for (int i = 0; i < 8; ++i) {
      bodies.push_back(makeBall(w, 0.5f * (i + 1), 0.0f, 0.0f));
      rbxJoint* j = rbJointCreateHinge(w, nullptr);
      // The hinges form a chain: body 0 hangs on the static world, and each later body on the one
      // before it.
      rbJointAttach(j, bodies[i], i > 0 ? bodies[i - 1] : nullptr);
      rbJointSetHingeAnchor(j, 0.5f * i, 0.0f, 0.0f);
      rbJointSetHingeAxis(j, 0.0f, 0.0f, 1.0f);
      rbJointSetHingeParam(j, kParamVel, 1.0f);
      rbJointSetHingeParam(j, kParamFMax, 0.5f);
      joints.push_back(j);
    }
    // One whole step first: its saved impulses are the next step's warm
    // start, which the row ranges must carry exactly as one call does.
    SSolverInstance warmUp;
    warmUp.setup(w, bodies.data(), 8, joints.data(), 8, nullptr, 0, 1.0f / 60.0f);
    warmUp.solveSerial();
    warmUp.release();
    float warmth = 0.0f;
    for (rbxJoint* j : joints) warmth += std::fabs(j->rowImpulse[0]) + std::fabs(j->rowImpulse[1]);
    // With all-zero impulses the comparison would pass without exercising the warm start at all.
    ASSERT_GT(warmth, 0.0f);

    SSolverInstance s;
    s.setup(w, bodies.data(), 8, joints.data(), 8, nullptr, 0, 1.0f / 60.0f);
    s.computeForces();
    if (pass == 0) {
      s.buildRows(0, s.constraintCount);
    } else {
      // The end of a range is exclusive, so 5 to 8, 2 to 5 and 0 to 2 cover constraints 0 to 7
      // once each, last ones first.
      s.buildRowsRange(5, 8);
      s.buildRowsRange(2, 5);
      s.buildRowsRange(0, 2);
    }
    s.solveLCP(0, s.rowCount);
    s.finishStep();
    s.release();
    for (int i = 0; i < 8; ++i) result[pass][i] = bodies[i]->lvel[1];
    rbWorldDestroy(w);
  }
  // Compares bytes instead of using a tolerance, because even a different order of summation would
  // show up in the last bits.
  EXPECT_EQ(std::memcmp(result[0], result[1], sizeof(result[0])), 0);
}

TEST_F(IslandSolverTest, IntegrationLimitsAndThresholds) {
  rbxBody* a = makeBall(world, 0.0f, 0.0f, 0.0f);
  a->lvel[0] = 0.005f;
  a->lvel[1] = 2000.0f;
  a->avel[2] = 2.0f * a->maxAngularSpeed;
  SSolverInstance s;
  // Without joints or contacts there are no rows, so the changes checked below come from the
  // step's handling of the body itself.
  s.setup(world, &a, 1, nullptr, 0, nullptr, 0, 0.001f);
  s.solveSerial();
  s.release();
  // A speed of 0.005 is small enough to be set to zero, while 2000 on the other axis is cut to
  // 1000.
  EXPECT_EQ(a->lvel[0], 0.0f);
  EXPECT_EQ(a->lvel[1], 1000.0f);
  EXPECT_FLOAT_EQ(a->avel[2], a->maxAngularSpeed);
  EXPECT_EQ(a->force[0], 0.0f);
}

}  // namespace
