/*
 * Drives or limits up to three rotation axes (angular motor) or three directions of travel (linear
 * motor) of a body against a second body or the world. The getInfo1 functions test each axis
 * position against its stops, leave the result in the axis record and count the rows. The getInfo2
 * functions then write rows from those records, so they must follow getInfo1 with the bodies
 * unmoved. Bodies should be attached before axes are set, since the axes, Euler references and
 * linear offset are derived from the current poses.
 */
#include <algorithm>
#include <cmath>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

// Sends an index outside the three axes to the nearer end, such as -1 to 0 and 7 to 2, so the
// setters below cannot index past axis 2.
int32_t clampIndex(int32_t i) { return std::clamp(i, 0, 2); }

// The axis group of a parameter number: its high byte as a signed value.
int32_t paramAxis(int32_t number) { return clampIndex(number >> 8); }

// Takes a world axis and stores it in the frame of the body that rel names, so that worldAxis can
// later turn it with that body. Other rel values keep it fixed in the world.
void storeAxis(rbxJoint* joint, int32_t* relOut, float* axisOut, int32_t rel, float x, float y,
               float z) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  // The changed rel is what gets stored, so worldAxis later picks the same frame that the axis was
  // converted into.
  if (rel == 2 && !b2) rel = 1;
  *relOut = rel;
  const float v[3] = {x, y, z};
  if (rel == 1 && b1) {
    rbRotateT3(axisOut, b1->R, v);
  } else if (rel == 2) {
    rbRotateT3(axisOut, b2->R, v);
  } else {
    axisOut[0] = x;
    axisOut[1] = y;
    axisOut[2] = z;
  }
  axisOut[3] = 0.0f;
  rbNormalize3(axisOut);
}

void worldAxis(const rbxJoint* joint, int32_t rel, const float* axis, float* out) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (rel == 1 && b1) {
    rbRotate3(out, b1->R, axis);
  } else if (rel == 2 && b2) {
    rbRotate3(out, b2->R, axis);
  } else {
    out[0] = axis[0];
    out[1] = axis[1];
    out[2] = axis[2];
  }
}

void amotorInit(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  for (rbxJointLimitMotor& lm : j->limitMotor) lm.init(joint->world);
}

// Freezes the present pose as the zero of angles 0 and 2: reference1 is axis 2 as body 1 sees it,
// reference2 is axis 0 as body 2 sees it. Without a first body the old references stay.
void amotorSetEulerReferenceVectors(rbxJointAMotor* j) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  if (!b1) return;
  float r[3];
  if (b2) {
    rbRotate3(r, b2->R, j->axis[2]);
    rbRotateT3(j->reference1, b1->R, r);
    rbRotate3(r, b1->R, j->axis[0]);
    rbRotateT3(j->reference2, b2->R, r);
  } else {
    rbRotateT3(j->reference1, b1->R, j->axis[2]);
    rbRotate3(j->reference2, b1->R, j->axis[0]);
  }
  j->reference1[3] = 0.0f;
  j->reference2[3] = 0.0f;
}

// Euler mode ignores rel: axis 0 turns with body 1, which must exist, and axis 1 is derived from
// the outer two, which must not be parallel. In the other mode just the first num entries of ax
// are written.
void amotorComputeGlobalAxes(const rbxJointAMotor* j, float ax[3][4]) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  if (j->mode == kAMotorEuler) {
    rbRotate3(ax[0], b1->R, j->axis[0]);
    if (b2) {
      rbRotate3(ax[2], b2->R, j->axis[2]);
    } else {
      for (int i = 0; i < 3; ++i) ax[2][i] = j->axis[2][i];
    }
    rbCross3(ax[1], ax[2], ax[0]);
    rbNormalize3(ax[1]);
  } else {
    for (int i = 0; i < j->num; ++i) worldAxis(&j->base, j->rel[i], j->axis[i], ax[i]);
  }
}

void amotorComputeEulerAngles(rbxJointAMotor* j, float ax[3][4]) {
  const rbxBody* b1 = jointBody1(&j->base);
  const rbxBody* b2 = jointBody2(&j->base);
  float ref1[3], ref2[3], q[3];
  rbRotate3(ref1, b1->R, j->reference1);
  if (b2) {
    rbRotate3(ref2, b2->R, j->reference2);
  } else {
    for (int i = 0; i < 3; ++i) ref2[i] = j->reference2[i];
  }
  rbCross3(q, ax[0], ref1);
  j->angle[0] = -std::atan2(rbDot3(ax[2], q), rbDot3(ax[2], ref1));
  rbCross3(q, ax[0], ax[1]);
  // The middle angle is 0 while axes 0 and 2 are perpendicular. If their dot product is 0.5, the
  // other argument is 0.866 and the angle is about -0.524.
  j->angle[1] = -std::atan2(rbDot3(ax[2], ax[0]), rbDot3(ax[2], q));
  rbCross3(q, ax[1], ax[2]);
  j->angle[2] = -std::atan2(rbDot3(ref2, ax[1]), rbDot3(ref2, q));
}

void amotorGetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  info->m = 0;
  info->nub = 0;
  if (j->mode == kAMotorEuler) {
    float ax[3][4];
    amotorComputeGlobalAxes(j, ax);
    amotorComputeEulerAngles(j, ax);
  }
  for (int i = 0; i < j->num; ++i) {
    // The stop test stands first in the condition so that it also runs for a powered axis. With
    // fmax tested first, a running motor would skip it and getInfo2 would use an old limit.
    if (j->limitMotor[i].testRotationalLimit(j->angle[i]) || j->limitMotor[i].fmax > 0.0f)
      ++info->m;
  }
}

void amotorGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  float ax[3][4];
  amotorComputeGlobalAxes(j, ax);
  float rowAxis[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) rowAxis[i][k] = ax[i][k];
  // The outer axes need not be perpendicular to one another. A row along the cross product of the
  // other two axes is not disturbed by turning about them; ax[1] is already perpendicular to both
  // and stays as it is.
  if (j->mode == kAMotorEuler) {
    rbCross3(rowAxis[0], ax[1], ax[2]);
    rbCross3(rowAxis[2], ax[0], ax[1]);
  }
  // Rows are packed: with axis 0 free and unpowered and axis 1 at a stop, axis 1 gets row 0. The
  // total has to match the m that getInfo1 reported.
  int32_t row = 0;
  for (int i = 0; i < j->num; ++i)
    row += j->limitMotor[i].addLimitMotor(joint, info, row, rowAxis[i], true);
}

void lmotorInit(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  for (rbxJointLimitMotor& lm : j->limitMotor) lm.init(joint->world);
}

void lmotorGetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  info->m = 0;
  info->nub = 0;
  for (int i = 0; i < j->num; ++i) {
    if (j->limitMotor[i].testRotationalLimit(lmotorGetPosition(joint, i)) ||
        j->limitMotor[i].fmax > 0.0f)
      ++info->m;
  }
}

void lmotorGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  int32_t row = 0;
  for (int i = 0; i < j->num; ++i) {
    float ax[3];
    worldAxis(joint, j->rel[i], j->axis[i], ax);
    row += j->limitMotor[i].addLimitMotor(joint, info, row, ax, false);
  }
}

}  // namespace

const rbxJointKind kAMotorJointKind = {sizeof(rbxJointAMotor), amotorInit, amotorGetInfo1,
                                       amotorGetInfo2, kJointKindAMotor};
const rbxJointKind kLMotorJointKind = {sizeof(rbxJointLMotor), lmotorInit, lmotorGetInfo1,
                                       lmotorGetInfo2, kJointKindLMotor};

rbxJoint* rbJointCreateAMotor(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kAMotorJointKind);
}

rbxJoint* rbJointCreateLMotor(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kLMotorJointKind);
}

void rbJointSetAMotorNumAxes(rbxJoint* joint, int32_t num) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  j->num = j->mode == kAMotorEuler ? 3 : std::clamp(num, 0, 3);
}

void rbJointSetAMotorAxis(rbxJoint* joint, int32_t index, int32_t rel, float x, float y,
                          float z) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  index = clampIndex(index);
  storeAxis(joint, &j->rel[index], j->axis[index], rel, x, y, z);
  // Storing an axis in Euler mode takes the references again, so the pose at the last such call is
  // the zero. Index 1 is stored too, but the Euler code derives that axis instead.
  if (j->mode == kAMotorEuler) amotorSetEulerReferenceVectors(j);
}

void rbJointSetAMotorParam(rbxJoint* joint, int32_t number, float value) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  // The number 0x102, for example, sets the target velocity (low byte 2) of axis 1 (high byte 1).
  j->limitMotor[paramAxis(number)].set(number & 0xff, value);
}

float rbJointGetAMotorParam(const rbxJoint* joint, int32_t number) {
  auto* j = reinterpret_cast<const rbxJointAMotor*>(joint);
  return j->limitMotor[paramAxis(number)].get(number & 0xff);
}

void rbJointSetAMotorMode(rbxJoint* joint, int32_t mode) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  j->mode = mode;
  if (mode == kAMotorEuler) {
    j->num = 3;
    amotorSetEulerReferenceVectors(j);
  }
}

void rbJointComputeAMotorAngles(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointAMotor*>(joint);
  // Euler angles are otherwise refreshed in getInfo1, so this lets a caller read them before a
  // step, for instance to place stops around the current pose.
  if (j->mode != kAMotorEuler || !jointBody1(joint)) return;
  float ax[3][4];
  amotorComputeGlobalAxes(j, ax);
  amotorComputeEulerAngles(j, ax);
}

float rbJointGetAMotorAngle(const rbxJoint* joint, int32_t index) {
  return reinterpret_cast<const rbxJointAMotor*>(joint)->angle[clampIndex(index)];
}

void rbJointSetLMotorNumAxes(rbxJoint* joint, int32_t num) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  j->num = std::clamp(num, 0, 3);
  // Setting the axis count also makes the current placement position 0. Before a first body is
  // attached nothing is recorded, so attach first; calling this again later moves the zero.
  storeBody1Offset(joint, j->offset);
}

void rbJointSetLMotorAxis(rbxJoint* joint, int32_t index, int32_t rel, float x, float y,
                          float z) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  index = clampIndex(index);
  storeAxis(joint, &j->rel[index], j->axis[index], rel, x, y, z);
}

void rbJointSetLMotorParam(rbxJoint* joint, int32_t number, float value) {
  auto* j = reinterpret_cast<rbxJointLMotor*>(joint);
  j->limitMotor[paramAxis(number)].set(number & 0xff, value);
}

float rbJointGetLMotorParam(const rbxJoint* joint, int32_t number) {
  auto* j = reinterpret_cast<const rbxJointLMotor*>(joint);
  return j->limitMotor[paramAxis(number)].get(number & 0xff);
}

float lmotorGetPosition(const rbxJoint* joint, int32_t i) {
  auto* j = reinterpret_cast<const rbxJointLMotor*>(joint);
  if (!jointBody1(joint)) return 0.0f;
  float a[3];
  worldAxis(joint, j->rel[i], j->axis[i], a);
  float d[3];
  getBody1Displacement(joint, j->offset, d);
  // Projects the travel since the offset was recorded onto the axis: a displacement of (0, 3, 4)
  // along (0, 0.6, 0.8) gives 5.
  return rbDot3(d, a);
}
