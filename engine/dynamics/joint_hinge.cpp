/*
 * Turns a hinge into five constraint rows, plus a sixth while its motor is powered or a stop is
 * reached. The setters store anchors and axes in body coordinates and record the bodies' relative
 * rotation, from which the angle is later measured. For a step, hingeGetInfo1 has to run before
 * hingeGetInfo2, because it leaves the stop state in limitMotor that the row filling reads.
 */
#include <limits>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

constexpr float kPi = 3.14159265f;

void hingeInit(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  j->axis1[0] = 1.0f;
  j->axis2[0] = 1.0f;
  j->limitMotor.init(joint->world);
}

void hingeGetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  rbxJointLimitMotor& lm = j->limitMotor;
  info->nub = 5;
  info->m = lm.fmax > 0.0f ? 6 : 5;
  // Cleared first so that a stop reached in an earlier step cannot produce a row now.
  lm.limit = 0;
  // The angle is measured only if a stop lies within one half turn and the stops are in order; the
  // initial infinite stops skip the test.
  if ((lm.lostop >= -kPi || lm.histop <= kPi) && lm.lostop <= lm.histop) {
    const float angle = getHingeAngle(jointBody1(joint), jointBody2(joint), j->axis1, j->qrel);
    if (lm.testRotationalLimit(angle)) info->m = 6;
  }
}

void hingeGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  setBall(joint, info, j->anchor1, j->anchor2);
  const int32_t s = info->rowskip;
  float ax1[3], p[3], q[3];
  rbRotate3(ax1, b1->R, j->axis1);
  rbPlaneSpace(ax1, p, q);
  // Rows 3 and 4 forbid relative rotation about two directions perpendicular to the axis, leaving
  // only the turn about it free.
  for (int i = 0; i < 3; ++i) {
    info->J1a[3 * s + i] = p[i];
    info->J1a[4 * s + i] = q[i];
    if (b2) {
      info->J2a[3 * s + i] = -p[i];
      info->J2a[4 * s + i] = -q[i];
    }
  }
  float ax2[3];
  if (b2) {
    rbRotate3(ax2, b2->R, j->axis2);
  } else {
    for (int i = 0; i < 3; ++i) ax2[i] = j->axis2[i];
  }
  // The cross product of the two world axes is the tilt between them; for a small tilt its length
  // is about the angle, and it vanishes when they line up.
  float b[3];
  rbCross3(b, ax1, ax2);
  const float k = info->fps * info->erp;
  info->c[3] = k * rbDot3(b, p);
  info->c[4] = k * rbDot3(b, q);
  // Adds nothing when the motor is off and no stop is reached, which matches the m of 5 reported
  // before.
  j->limitMotor.addLimitMotor(joint, info, 5, ax1, true);
}

}  // namespace

const rbxJointKind kHingeJointKind = {sizeof(rbxJointHinge), hingeInit, hingeGetInfo1,
                                      hingeGetInfo2, kJointKindHinge};

rbxJoint* rbJointCreateHinge(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kHingeJointKind);
}

void rbJointSetHingeAnchor(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  setAnchors(joint, x, y, z, j->anchor1, j->anchor2);
  storeInitialRelativeRotation(joint, j->qrel);
}

// The point is stored unchanged as anchor2, and anchor1 keeps its earlier coordinates, so the two
// anchors need not coincide afterwards.
void rbJointSetHingeAnchorRel(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  setAnchor2Rel(joint, x, y, z, j->anchor1, j->anchor2);
  storeInitialRelativeRotation(joint, j->qrel);
}

void rbJointSetHingeAxis(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge*>(joint);
  setAxes(joint, x, y, z, j->axis1, j->axis2);
  storeInitialRelativeRotation(joint, j->qrel);
}

void rbJointSetHingeParam(rbxJoint* joint, int32_t number, float value) {
  reinterpret_cast<rbxJointHinge*>(joint)->limitMotor.set(number, value);
}

void rbJointGetHingeAnchor(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointHinge*>(joint);
  getJointAnchor(joint, out, j->anchor1, j->anchor2);
}

void rbJointGetHingeAnchor2(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointHinge*>(joint);
  getJointAnchor2(joint, out, j->anchor1, j->anchor2);
}

float rbJointGetHingeAngle(const rbxJoint* joint) {
  auto* j = reinterpret_cast<const rbxJointHinge*>(joint);
  if (!jointBody1(joint)) return 0.0f;
  return getHingeAngle(jointBody1(joint), jointBody2(joint), j->axis1, j->qrel);
}
