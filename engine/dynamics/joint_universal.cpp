/*
 * Joins two bodies at a shared point and holds an axis fixed in one perpendicular to an axis fixed
 * in the other, leaving two rotations free. Setting an anchor or axis also stores qrel1 and qrel2,
 * the attitude of each side against the cross the axes form, and both angles are later measured
 * from that pose. For the solver, universalGetInfo1 counts the rows and tests the limits, then
 * universalGetInfo2 fills them using the limit state left in limot1 and limot2, so the two must
 * agree on the count.
 */
#include <cmath>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"

namespace {

constexpr float kPi = 3.14159265f;

// Writes only the non-zero axis components, so the rest of the struct must arrive zeroed. The
// default axes, x and y, start out perpendicular as the fourth row demands.
void universalInit(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  j->axis1[0] = 1.0f;
  j->axis2[1] = 1.0f;
  j->limot1.init(joint->world);
  j->limot2.init(joint->world);
}

// Gives both axes in world space. Without a second body axis2 is already held in world space and
// is copied unrotated.
void getUniversalAxes(const rbxJointUniversal* j, float* ax1, float* ax2) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  rbRotate3(ax1, b1->R, j->axis1);
  if (b2) {
    rbRotate3(ax2, b2->R, j->axis2);
  } else {
    for (int i = 0; i < 3; ++i) ax2[i] = j->axis2[i];
  }
}

// The quaternion of the joint's cross (first column a, second b). When the
// axes are parallel or one is zero no cross exists and the identity stands
// in for it.
void crossQuaternion(const float* a, const float* b, float* q) {
  float R[12];
  rbRSetIdentity(R);
  rbRFrom2Axes(R, a, b);
  rbRtoQ(R, q);
}

void computeInitialRelativeRotations(rbxJointUniversal* j) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  // Without a first body qrel1 and qrel2 keep their old values; the angle functions return 0 in
  // that case and do not read them.
  if (!b1) return;
  float ax1[4], ax2[4], qcross[4];
  getUniversalAxes(j, ax1, ax2);
  crossQuaternion(ax1, ax2, qcross);
  rbQMultiply1(j->qrel1, b1->q, qcross);
  // The axes swap places so that axis 2 becomes the first column, matching what getUniversalAngle2
  // builds.
  crossQuaternion(ax2, ax1, qcross);
  if (b2) {
    rbQMultiply1(j->qrel2, b2->q, qcross);
  } else {
    for (int i = 0; i < 4; ++i) j->qrel2[i] = qcross[i];
  }
}

// Stops count only when at least one lies within a half turn and they are in order: -1 and 1 are
// active, -10 and 10 are not, nor are 1 and -1.
bool stopsActive(const rbxJointLimitMotor& lm) {
  return (lm.lostop >= -kPi || lm.histop <= kPi) && lm.lostop <= lm.histop;
}

void universalGetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  // Three rows pin the anchor and one keeps the axes perpendicular; a motor or a reached limit
  // adds one row per axis, for six at most.
  info->m = 4;
  info->nub = 4;
  bool powered1 = j->limot1.fmax > 0.0f;
  bool powered2 = j->limot2.fmax > 0.0f;
  const bool limiting1 = stopsActive(j->limot1);
  const bool limiting2 = stopsActive(j->limot2);
  // A limit state left from an earlier step would make addLimitMotor write a
  // row the count does not include.
  j->limot1.limit = 0;
  j->limot2.limit = 0;
  // The angles cost several quaternion products, so they are worked out only when a stop could
  // matter.
  if (limiting1 || limiting2) {
    const float angle1 = getUniversalAngle1(joint);
    const float angle2 = getUniversalAngle2(joint);
    if (limiting1 && j->limot1.testRotationalLimit(angle1)) powered1 = true;
    if (limiting2 && j->limot2.testRotationalLimit(angle2)) powered2 = true;
  }
  info->m += (powered1 ? 1 : 0) + (powered2 ? 1 : 0);
}

void universalGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  const int32_t s = info->rowskip;
  setBall(joint, info, j->anchor1, j->anchor2);
  float ax1[4], ax2[4];
  getUniversalAxes(j, ax1, ax2);
  const float k = rbDot3(ax1, ax2);
  // Removing the part of ax2 along ax1 leaves the perpendicular part. For ax1 = (1, 0, 0) and ax2
  // = (0.6, 0.8, 0), k is 0.6, d is (0, 0.8, 0) and p normalises to (0, 0, 1).
  const float d[3] = {ax2[0] - k * ax1[0], ax2[1] - k * ax1[1], ax2[2] - k * ax1[2]};
  float p[4];
  rbCross3(p, ax1, d);
  rbNormalize3(p);
  for (int i = 0; i < 3; ++i) {
    info->J1a[3 * s + i] = p[i];
    if (jointBody2(joint)) info->J2a[3 * s + i] = -p[i];
  }
  // k is the cosine between the axes and should be 0; the target speed about p turns them back
  // towards a right angle, at a rate set by erp.
  info->c[3] = -k * info->fps * info->erp;
  // The second limit row follows directly after the first, or takes row 4 itself when the first
  // axis wrote none.
  const int32_t r = j->limot1.addLimitMotor(joint, info, 4, ax1, true);
  j->limot2.addLimitMotor(joint, info, 4 + r, ax2, true);
}

}  // namespace

const rbxJointKind kUniversalJointKind = {sizeof(rbxJointUniversal), universalInit,
                                          universalGetInfo1, universalGetInfo2,
                                          kJointKindUniversal};

rbxJoint* rbJointCreateUniversal(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kUniversalJointKind);
}

// Builds the cross exactly as computeInitialRelativeRotations did, so the result is the turn about
// axis 1 since qrel1 was stored.
float getUniversalAngle1(const rbxJoint* joint) {
  auto* j = reinterpret_cast<const rbxJointUniversal*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  if (!b1) return 0.0f;
  float ax1[4], ax2[4], qcross[4], qq[4], qrel[4];
  getUniversalAxes(j, ax1, ax2);
  crossQuaternion(ax1, ax2, qcross);
  rbQMultiply1(qq, b1->q, qcross);
  rbQMultiply2(qrel, qq, j->qrel1);
  return getHingeAngleFromRelativeQuat(qrel, j->axis1);
}

float getUniversalAngle2(const rbxJoint* joint) {
  auto* j = reinterpret_cast<const rbxJointUniversal*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1) return 0.0f;
  float ax1[4], ax2[4], qcross[4], qrel[4];
  getUniversalAxes(j, ax1, ax2);
  crossQuaternion(ax2, ax1, qcross);
  if (b2) {
    float qq[4];
    rbQMultiply1(qq, b2->q, qcross);
    rbQMultiply2(qrel, qq, j->qrel2);
  } else {
    // With no second body the world frame takes its place, so qcross is compared directly, just as
    // it was stored.
    rbQMultiply2(qrel, qcross, j->qrel2);
  }
  return -getHingeAngleFromRelativeQuat(qrel, j->axis2);
}

void rbJointSetUniversalAnchor(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  setAnchors(joint, x, y, z, j->anchor1, j->anchor2);
  computeInitialRelativeRotations(j);
}

void rbJointSetUniversalAnchorRel(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  setAnchor2Rel(joint, x, y, z, j->anchor1, j->anchor2);
  computeInitialRelativeRotations(j);
}

void rbJointSetUniversalAxis1(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  // On a reversed joint the caller's first axis belongs to the other slot, so it lands in axis2;
  // rbJointSetUniversalAxis2 mirrors this.
  if (joint->flags & kJointFlagReversed) {
    setAxes(joint, x, y, z, nullptr, j->axis2);
  } else {
    setAxes(joint, x, y, z, j->axis1, nullptr);
  }
  computeInitialRelativeRotations(j);
}

void rbJointSetUniversalAxis2(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  if (joint->flags & kJointFlagReversed) {
    setAxes(joint, x, y, z, j->axis1, nullptr);
  } else {
    setAxes(joint, x, y, z, nullptr, j->axis2);
  }
  computeInitialRelativeRotations(j);
}

void rbJointSetUniversalParam(rbxJoint* joint, int32_t number, float value) {
  auto* j = reinterpret_cast<rbxJointUniversal*>(joint);
  // Parameter numbers 0x100 to 0x1ff address the second axis with the group bits stripped, so
  // 0x102 sets parameter 2 of limot2. Other numbers go to limot1 unchanged.
  if ((number & 0xff00) == 0x100) {
    j->limot2.set(number & 0xff, value);
  } else {
    j->limot1.set(number, value);
  }
}

void rbJointGetUniversalAnchor(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointUniversal*>(joint);
  getJointAnchor(joint, out, j->anchor1, j->anchor2);
}

void rbJointGetUniversalAnchor2(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointUniversal*>(joint);
  getJointAnchor2(joint, out, j->anchor1, j->anchor2);
}
