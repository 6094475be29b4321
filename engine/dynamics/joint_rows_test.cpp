// Each kind's rows against finite differences of its own error terms: with
// fps = erp = 1 a row's target c is minus the constraint error it corrects,
// so J . v must equal -dc/dt along any motion of the bodies.

#include <cmath>
#include <functional>

#include "dynamics/dynamics_test_util.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"
#include "dynamics/solver_test_util.h"

namespace {

// Holds two bodies in unaligned poses and compares a joint's rows with the measured rate of its
// error. A test attaches and sets up the joint first, then chooses velocities the joint's rows are
// valid for, then calls checkRows.
class JointRowsTest : public WorldTest {
 protected:
  rbxBody* b1 = nullptr;
  rbxBody* b2 = nullptr;

  void SetUp() override {
    b1 = makeBall(world, 0.3f, 1.2f, -0.4f);
    b2 = makeBall(world, 1.1f, 0.7f, 0.5f);
    // Neither quaternion has unit length (the squares sum to 1.0025 and 0.91), so both are
    // normalised before they are set.
    const float q1[4] = {0.9f, 0.2f, -0.3f, 0.25f};
    const float q2[4] = {0.7f, -0.4f, 0.1f, 0.5f};
    float n1[4], n2[4];
    std::memcpy(n1, q1, sizeof(n1));
    std::memcpy(n2, q2, sizeof(n2));
    rbNormalize4(n1);
    rbNormalize4(n2);
    rbBodySetQuaternion(b1, n1);
    rbBodySetQuaternion(b2, n2);
  }

  // With sameAngular the bodies turn together and their relative orientation stays constant;
  // otherwise the two angular velocities are unrelated.
  void setVelocities(bool sameAngular) {
    rbBodySetLinearVel(b1, 0.7f, -0.3f, 0.4f);
    rbBodySetAngularVel(b1, 0.5f, 0.8f, -0.6f);
    rbBodySetLinearVel(b2, -0.2f, 0.6f, 0.9f);
    if (sameAngular)
      rbBodySetAngularVel(b2, 0.5f, 0.8f, -0.6f);
    else
      rbBodySetAngularVel(b2, -0.7f, 0.3f, 0.45f);
  }

  // Body 2 turns relative to body 1 only by a about the world axis u and b
  // about the world axis v, the freedoms a hinge or hinge-2 leaves.
  void turnRelative(const float* u, float a, const float* v = nullptr, float b = 0.0f) {
    // Call after setVelocities: this replaces body 2's angular velocity with one built on body 1's
    // current value.
    for (int k = 0; k < 3; ++k) b2->avel[k] = b1->avel[k] + a * u[k] + (v ? b * v[k] : 0.0f);
  }

  // One explicit Euler step. The quaternion drifts off unit length when its derivative is added,
  // so it is normalised before R is rebuilt; the row builders read R, and a stale one would hide
  // the rotation.
  static void move(rbxBody* b, float dt) {
    for (int k = 0; k < 3; ++k) b->pos[k] += dt * b->lvel[k];
    float dq[4];
    rbDQfromW(b->avel, b->q, dq);
    for (int k = 0; k < 4; ++k) b->q[k] += dt * dq[k];
    rbNormalize4(b->q);
    rbQtoR(b->q, b->R);
  }

  // Checks rows [first, m) of the joint; returns the row count.
  int32_t checkRows(rbxJoint* j, bool twoBodies, int32_t first = 0) {
    // Whole-body copies let the forward and the backward step start from the same pose and leave
    // the bodies unmoved for the caller.
    const rbxBody saved1 = *b1;
    const rbxBody saved2 = *b2;
    SJointRows at;
    at.build(j, 1.0f, 1.0f, 1e-5f);
    // Stepping both ways makes the difference quotient's error shrink with dt squared, not dt. The
    // slope is divided by 2 dt because the two samples lie that far apart.
    const float dt = 1e-3f;
    move(b1, dt);
    if (twoBodies) move(b2, dt);
    SJointRows plus;
    plus.build(j, 1.0f, 1.0f, 1e-5f);
    *b1 = saved1;
    *b2 = saved2;
    move(b1, -dt);
    if (twoBodies) move(b2, -dt);
    SJointRows minus;
    minus.build(j, 1.0f, 1.0f, 1e-5f);
    *b1 = saved1;
    *b2 = saved2;
    // A stop row exists just while its stop is passed, so the stops must be overrun by more than
    // one step can undo. The tests use 0.2.
    EXPECT_EQ(plus.m, at.m);
    for (int32_t r = first; r < at.m; ++r) {
      const float jv = at.apply(r, b1, twoBodies ? b2 : nullptr);
      const float dcdt = (plus.c[r] - minus.c[r]) / (2.0f * dt);
      // The tolerance grows with the rate: 0.002 near zero, 0.004 at a rate of 1.
      EXPECT_NEAR(jv, -dcdt, 2e-3f * (1.0f + std::fabs(jv))) << "row " << r;
    }
    return at.m;
  }
};

TEST_F(JointRowsTest, BallRowsMatchTheAnchorError) {
  for (bool two : {true, false}) {
    rbxJoint* j = rbJointCreateBall(world, nullptr);
    rbJointAttach(j, b1, two ? b2 : nullptr);
    rbJointSetBallAnchor(j, 0.6f, 1.0f, 0.1f);
    // The anchor error follows the two anchor points directly, so its rate matches for unrelated
    // velocities too.
    setVelocities(false);
    EXPECT_EQ(checkRows(j, two), 3);
    rbJointDestroy(j);
  }
}

TEST_F(JointRowsTest, HingeRowsMatchTheAxisErrorAndTheStop) {
  for (bool two : {true, false}) {
    rbxJoint* j = rbJointCreateHinge(world, nullptr);
    rbJointAttach(j, b1, two ? b2 : nullptr);
    rbJointSetHingeAnchor(j, 0.6f, 1.0f, 0.1f);
    rbJointSetHingeAxis(j, 0.3f, 0.8f, -0.5f);
    // 0.2 beyond the low stop, with the stop's error reduction at 1.
    rbJointSetHingeParam(j, kParamLoStop, 0.2f);
    rbJointSetHingeParam(j, kParamHiStop, 1.0f);
    rbJointSetHingeParam(j, kParamStopERP, 1.0f);
    setVelocities(false);
    float axis[4] = {0.3f, 0.8f, -0.5f, 0.0f};
    rbNormalize3(axis);
    if (two) {
      // The axis rows are compared for motion that keeps the two hinge axes aligned, so the
      // relative spin is purely about the axis.
      turnRelative(axis, 0.9f);
    } else {
      // Against the world, body 1's own spin is the relative one, so its off-axis part has to go.
      for (int k = 0; k < 3; ++k) b1->avel[k] = 0.9f * axis[k];
    }
    EXPECT_EQ(checkRows(j, two), 6);
    rbJointDestroy(j);
  }
}

TEST_F(JointRowsTest, SliderRowsMatchTheOffsetErrorAndTheStop) {
  for (bool two : {true, false}) {
    rbxJoint* j = rbJointCreateSlider(world, nullptr);
    rbJointAttach(j, b1, two ? b2 : nullptr);
    rbJointSetSliderAxis(j, 0.3f, 0.8f, -0.5f);
    // Setting the axis made the current position 0, so the joint starts 0.2 short of the low stop.
    // That brings in the sixth row, after three for orientation and two for sideways offset.
    rbJointSetSliderParam(j, kParamLoStop, 0.2f);
    rbJointSetSliderParam(j, kParamHiStop, 1.0f);
    rbJointSetSliderParam(j, kParamStopERP, 1.0f);
    // The translation rows hold only while the orientation rows do.
    setVelocities(true);
    EXPECT_EQ(checkRows(j, two), 6);
    rbJointDestroy(j);
  }
}

TEST_F(JointRowsTest, FixedRowsMatchThePlacementError) {
  for (bool two : {true, false}) {
    rbxJoint* j = rbJointCreateFixed(world, nullptr);
    rbJointAttach(j, b1, two ? b2 : nullptr);
    rbJointSetFixed(j, 1.0f, 0.001f);
    // A fixed joint leaves no freedom, so its six rows must answer to movement in every direction;
    // unrelated velocities exercise them together.
    setVelocities(false);
    EXPECT_EQ(checkRows(j, two), 6);
    rbJointDestroy(j);
  }
}

TEST_F(JointRowsTest, UniversalRowsMatchTheCrossErrorAndBothStops) {
  rbxJoint* j = rbJointCreateUniversal(world, nullptr);
  rbJointAttach(j, b1, b2);
  rbJointSetUniversalAnchor(j, 0.6f, 1.0f, 0.1f);
  rbJointSetUniversalAxis1(j, 1.0f, 0.0f, 0.0f);
  rbJointSetUniversalAxis2(j, 0.0f, 1.0f, 0.0f);
  // The high byte picks the axis: 0x000 sets the stops of the first, 0x100 those of the second.
  // Both stops are overrun, which makes six rows with the anchor's three and the one between the
  // axes.
  for (int32_t group : {0x000, 0x100}) {
    rbJointSetUniversalParam(j, group | kParamLoStop, 0.2f);
    rbJointSetUniversalParam(j, group | kParamHiStop, 1.0f);
    rbJointSetUniversalParam(j, group | kParamStopERP, 1.0f);
  }
  setVelocities(false);
  EXPECT_EQ(checkRows(j, true), 6);
}

TEST_F(JointRowsTest, Hinge2RowsMatchTheAxisAngleAndSteeringStop) {
  rbxJoint* j = rbJointCreateHinge2(world, nullptr);
  ASSERT_TRUE(rbJointAttach(j, b1, b2));
  rbJointSetHinge2Anchor(j, 0.6f, 1.0f, 0.1f);
  rbJointSetHinge2Axis1(j, 0.0f, 1.0f, 0.0f);
  rbJointSetHinge2Axis2(j, 1.0f, 0.0f, 0.0f);
  // The steering angle depends on the axes, so it is read after they are set. The stops are then
  // placed relative to it, 0.2 beyond the current angle.
  const float steer = measureHinge2Angle(j);
  rbJointSetHinge2Param(j, kParamLoStop, steer + 0.2f);
  rbJointSetHinge2Param(j, kParamHiStop, steer + 1.0f);
  rbJointSetHinge2Param(j, kParamStopERP, 1.0f);
  rbJointSetHinge2Param(j, kParamSuspensionERP, 1.0f);
  setVelocities(false);
  float ax1[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float ax2[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  turnRelative(ax1, 0.7f, ax2, -1.3f);
  EXPECT_EQ(checkRows(j, true), 5);
}

TEST_F(JointRowsTest, EulerAngularMotorStopRowsMatchTheAngles) {
  rbxJoint* j = rbJointCreateAMotor(world, nullptr);
  rbJointAttach(j, b1, b2);
  rbJointSetAMotorMode(j, kAMotorEuler);
  rbJointSetAMotorAxis(j, 0, 1, 1.0f, 0.0f, 0.0f);
  rbJointSetAMotorAxis(j, 2, 2, 0.0f, 0.0f, 1.0f);
  // Fills the angles before the first row build. Both outer axes are set by now and the references
  // were taken in this pose, so the three angles are about 0 and each low stop is overrun by 0.2.
  rbJointComputeAMotorAngles(j);
  for (int32_t i = 0; i < 3; ++i) {
    const float a = rbJointGetAMotorAngle(j, i);
    rbJointSetAMotorParam(j, (i << 8) | kParamLoStop, a + 0.2f);
    rbJointSetAMotorParam(j, (i << 8) | kParamHiStop, a + 1.0f);
    rbJointSetAMotorParam(j, (i << 8) | kParamStopERP, 1.0f);
  }
  setVelocities(false);
  EXPECT_EQ(checkRows(j, true), 3);
}

TEST_F(JointRowsTest, LinearMotorStopRowsMatchThePositions) {
  for (bool two : {true, false}) {
    rbxJoint* j = rbJointCreateLMotor(world, nullptr);
    rbJointAttach(j, b1, two ? b2 : nullptr);
    // Must follow the attach, because this call records the offset that makes the present position
    // 0. Axis 0 then stays fixed in the world, while axis 1 turns with body 1.
    rbJointSetLMotorNumAxes(j, 2);
    rbJointSetLMotorAxis(j, 0, 0, 1.0f, 0.0f, 0.0f);
    rbJointSetLMotorAxis(j, 1, 1, 0.0f, 0.6f, 0.8f);
    for (int32_t i = 0; i < 2; ++i) {
      rbJointSetLMotorParam(j, (i << 8) | kParamLoStop, 0.2f);
      rbJointSetLMotorParam(j, (i << 8) | kParamHiStop, 1.0f);
      rbJointSetLMotorParam(j, (i << 8) | kParamStopERP, 1.0f);
    }
    setVelocities(true);
    EXPECT_EQ(checkRows(j, two), 2);
    rbJointDestroy(j);
  }
}

// Compares the rows with the relative velocity of the two bodies at the contact point instead of
// with finite differences. Row 0 lies along the normal, rows 1 and 2 along friction directions.
TEST_F(JointRowsTest, ContactRowsGiveThePointVelocitiesAlongNormalAndFriction) {
  SContactStore store;
  rbxContactBlock* blk = store.add(world, b1, b2, 1);
  rbxContactJoint& cj = blk->joints()[0];
  const float p[3] = {0.5f, 0.9f, 0.0f};
  const float n[3] = {0.0f, 0.6f, 0.8f};
  std::memcpy(cj.contact.pos, p, sizeof(p));
  std::memcpy(cj.contact.normal, n, sizeof(n));
  cj.surface.mu = 0.5f;
  setVelocities(false);
  SJointRows rows;
  rows.m = 3;
  rows.build(&cj.base, 60.0f, 0.2f, 1e-5f, false);
  EXPECT_EQ(cj.rowCount, 3);
  float v1[3], v2[3];
  rbBodyGetPointVel(b1, p, v1);
  rbBodyGetPointVel(b2, p, v2);
  const float rel[3] = {v1[0] - v2[0], v1[1] - v2[1], v1[2] - v2[2]};
  for (int32_t r = 0; r < 3; ++r) {
    const float* dir = rows.J1l + r * SJointRows::kSkip;
    EXPECT_NEAR(rows.apply(r, b1, b2), rbDot3(dir, rel), 1e-5f) << "row " << r;
  }
  EXPECT_FLOAT_EQ(rbDot3(rows.J1l, n), 1.0f);
  // The offsets 4 and 8 address rows 1 and 2, so these checks rely on a row stride of 4.
  EXPECT_NEAR(rbDot3(rows.J1l + 4, n), 0.0f, 1e-6f);
  EXPECT_NEAR(rbDot3(rows.J1l + 8, rows.J1l + 4), 0.0f, 1e-6f);
}

}  // namespace
