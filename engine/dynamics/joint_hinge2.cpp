/*
 * Builds the rows of a joint with a steering axis on body 1 and a spin axis on body 2, sprung
 * along the steering axis. Setting an axis records the angle to hold between the two and the
 * references that define steering angle 0. hinge2GetInfo1 then counts the rows and tests the
 * steering stops, and hinge2GetInfo2 fills the rows from that state, so the two run in this order.
 * Without both bodies the joint reports no rows and its references stay as they were.
 */
#include <cmath>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

constexpr float kPi = 3.14159265f;

void hinge2Init(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  j->axis1[0] = 1.0f;
  j->axis2[1] = 1.0f;
  j->ref1[0] = 1.0f;
  j->ref2[1] = 1.0f;
  j->limot1.init(joint->world);
  j->limot2.init(joint->world);
  // Copied from the world at creation, so later changes to the world's values do not reach this
  // joint.
  j->suspensionERP = joint->world->erp;
  j->suspensionCFM = joint->world->cfm;
  joint->flags |= kJointFlagTwoBodies;
}

// Makes the present direction of axis 2 steering angle 0. ref1 is axis 2 with its part along axis
// 1 removed, and ref2 is axis 1 cross ref1, both kept in body-1 coordinates so they turn with body
// 1.
void makeHinge2References(rbxJointHinge2* j) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  if (!b1 || !b2) return;
  float ax1[4], ax2[4];
  rbRotate3(ax1, b1->R, j->axis1);
  rbRotate3(ax2, b2->R, j->axis2);
  const bool zero1 = ax1[0] == 0.0f && ax1[1] == 0.0f && ax1[2] == 0.0f;
  const bool zero2 = ax2[0] == 0.0f && ax2[1] == 0.0f && ax2[2] == 0.0f;
  const bool same = ax1[0] == ax2[0] && ax1[1] == ax2[1] && ax1[2] == ax2[2];
  // A zero axis or two identical axes leave no perpendicular part to normalize, so the old
  // references are kept.
  if (zero1 || zero2 || same) return;
  const float k = rbDot3(ax1, ax2);
  for (int i = 0; i < 3; ++i) ax2[i] -= k * ax1[i];
  rbNormalize3(ax2);
  rbRotateT3(j->ref1, b1->R, ax2);
  float n[3];
  rbCross3(n, ax1, ax2);
  rbRotateT3(j->ref2, b1->R, n);
  j->ref1[3] = 0.0f;
  j->ref2[3] = 0.0f;
}

// The held angle between the axes is the one found when an axis is set.
void recordAxisAngle(rbxJointHinge2* j) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  if (!b1 || !b2) return;
  float ax1[3], ax2[3], q[3];
  rbRotate3(ax1, b1->R, j->axis1);
  rbRotate3(ax2, b2->R, j->axis2);
  rbCross3(q, ax1, ax2);
  j->c0 = rbDot3(ax1, ax2);
  // The length of the cross product is never negative, so the held angle is taken between 0 and
  // pi.
  j->s0 = std::sqrt(rbDot3(q, q));
}

void hinge2GetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  info->m = 0;
  info->nub = 0;
  j->limot1.limit = 0;
  j->limot2.limit = 0;
  // Without its second body (destroyed since attachment) the joint has no
  // rows to give.
  if (!jointBody1(joint) || !jointBody2(joint)) return;
  info->m = 4;
  info->nub = 4;
  const rbxJointLimitMotor& lm = j->limot1;
  const bool active = (lm.lostop >= -kPi || lm.histop <= kPi) && lm.lostop <= lm.histop;
  // The stop test comes before the motor check because it also sets limot1.limit; the other order
  // would skip it whenever the motor is powered.
  if ((active && j->limot1.testRotationalLimit(measureHinge2Angle(joint))) ||
      j->limot1.fmax > 0.0f)
    info->m += 1;
  if (j->limot2.fmax > 0.0f) info->m += 1;
}

void hinge2GetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t s = info->rowskip;
  float ax1[4], ax2[4], q[4];
  rbRotate3(ax1, b1->R, j->axis1);
  rbRotate3(ax2, b2->R, j->axis2);
  rbCross3(q, ax1, ax2);
  const float sn = std::sqrt(rbDot3(q, q));
  const float cs = rbDot3(ax1, ax2);
  rbNormalize3(q);
  setBall2(joint, info, j->anchor1, j->anchor2, ax1, j->suspensionERP);
  for (int i = 0; i < 3; ++i) {
    info->J1a[3 * s + i] = q[i];
    info->J2a[3 * s + i] = -q[i];
  }
  // The bracket is the sine of the present angle minus the held one. Held at 90 degrees (c0 0, s0
  // 1) and now at 100 (cs -0.174), it gives 0.174, and the row turns body 1 about q to close the
  // gap.
  info->c[3] = info->fps * info->erp * (j->c0 * sn - j->s0 * cs);
  const int32_t r = j->limot1.addLimitMotor(joint, info, 4, ax1, true);
  // The spin row follows directly after the steering row, or takes row 4 when that one is absent,
  // so no gap is left among the m rows.
  j->limot2.addLimitMotor(joint, info, 4 + r, ax2, true);
  // Row 0 is the one setBall2 lays along axis 1, so only the suspension direction is softened.
  info->cfm[0] = j->suspensionCFM;
}

}  // namespace

const rbxJointKind kHinge2JointKind = {sizeof(rbxJointHinge2), hinge2Init, hinge2GetInfo1,
                                       hinge2GetInfo2, kJointKindHinge2};

rbxJoint* rbJointCreateHinge2(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kHinge2JointKind);
}

// Carries axis 2 through the world into body-1 coordinates and reads its direction against ref1
// and ref2. The minus sign makes the angle grow when body 1 turns positively about axis 1 relative
// to body 2, in line with the steering row.
float measureHinge2Angle(const rbxJoint* joint) {
  auto* j = reinterpret_cast<const rbxJointHinge2*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1 || !b2) return 0.0f;
  float a1[3], a2[3];
  rbRotate3(a1, b2->R, j->axis2);
  rbRotateT3(a2, b1->R, a1);
  return -std::atan2(rbDot3(j->ref2, a2), rbDot3(j->ref1, a2));
}

// Moving the anchor also restarts the steering angle at 0, but leaves the held angle between the
// axes alone.
void rbJointSetHinge2Anchor(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  setAnchors(joint, x, y, z, j->anchor1, j->anchor2);
  makeHinge2References(j);
}

void rbJointSetHinge2Axis1(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  setAxes(joint, x, y, z, j->axis1, nullptr);
  recordAxisAngle(j);
  makeHinge2References(j);
}

void rbJointSetHinge2Axis2(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  setAxes(joint, x, y, z, nullptr, j->axis2);
  recordAxisAngle(j);
  makeHinge2References(j);
}

void rbJointSetHinge2Param(rbxJoint* joint, int32_t number, float value) {
  auto* j = reinterpret_cast<rbxJointHinge2*>(joint);
  // For example, 0x102 sets parameter 2 of limot2, while 9 without the high byte sets
  // suspensionERP.
  if ((number & 0xff00) == 0x100) {
    j->limot2.set(number & 0xff, value);
  } else if (number == kParamSuspensionERP) {
    j->suspensionERP = value;
  } else if (number == kParamSuspensionCFM) {
    j->suspensionCFM = value;
  } else {
    j->limot1.set(number, value);
  }
}
