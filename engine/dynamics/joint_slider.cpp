/*
 * Lets body 1 slide along one axis fixed in it while its orientation relative to body 2, or to the
 * world, is held. Rows 0 to 2 hold the orientation, rows 3 and 4 the sideways offset, and row 5
 * appears for a stop or motor. Setting the axis records the reference pose the rows steer back to,
 * so the bodies must be attached by then. sliderGetInfo1 leaves the stop state that sliderGetInfo2
 * uses for row 5.
 */
#include <limits>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

void sliderInit(rbxJoint* joint) {
  auto* j = reinterpret_cast<rbxJointSlider*>(joint);
  j->axis1[0] = 1.0f;
  j->limitMotor.init(joint->world);
}

void sliderGetInfo1(rbxJoint* joint, rbxJointInfo1* info) {
  auto* j = reinterpret_cast<rbxJointSlider*>(joint);
  rbxJointLimitMotor& lm = j->limitMotor;
  info->nub = 5;
  info->m = lm.fmax > 0.0f ? 6 : 5;
  lm.limit = 0;
  // The position is worked out just when a stop is finite, and a low stop above the high one turns
  // both off. At position -0.3 with a low stop of -0.25 the error is -0.05, kept as a plain
  // distance without wrapping.
  if ((lm.lostop > -kInf || lm.histop < kInf) && lm.lostop <= lm.histop) {
    const float pos = rbJointGetSliderPosition(joint);
    if (pos <= lm.lostop) {
      lm.limit = 1;
      lm.limitError = pos - lm.lostop;
      info->m = 6;
    } else if (pos >= lm.histop) {
      lm.limit = 2;
      lm.limitError = pos - lm.histop;
      info->m = 6;
    }
  }
}

void sliderGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointSlider*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t s = info->rowskip;
  setFixedOrientation(joint, info, j->qrel, 0);
  float ax1[3], p[3], q[3];
  rbRotate3(ax1, b1->R, j->axis1);
  rbPlaneSpace(ax1, p, q);
  float d[3] = {0.0f, 0.0f, 0.0f};
  if (b2) {
    for (int i = 0; i < 3; ++i) d[i] = b2->pos[i] - b1->pos[i];
    float t3[3], t4[3];
    rbCross3(t3, d, p);
    rbCross3(t4, d, q);
    for (int i = 0; i < 3; ++i) {
      // The sideways force acts halfway between the bodies. With arm d/2 on body 1, and both arm
      // and force reversed on body 2, the two torques come out equal, hence the same sign in J1a
      // and J2a.
      t3[i] *= 0.5f;
      t4[i] *= 0.5f;
      info->J1a[3 * s + i] = t3[i];
      info->J2a[3 * s + i] = t3[i];
      info->J1a[4 * s + i] = t4[i];
      info->J2a[4 * s + i] = t4[i];
      info->J2l[3 * s + i] = -p[i];
      info->J2l[4 * s + i] = -q[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    info->J1l[3 * s + i] = p[i];
    info->J1l[4 * s + i] = q[i];
  }
  const float k = info->fps * info->erp;
  // o points from body 1's position to where the recorded offset would put it. Its parts along p
  // and q become the targets; the part along the axis is the free travel.
  float o[3];
  if (b2) {
    rbRotate3(o, b2->R, j->offset);
    for (int i = 0; i < 3; ++i) o[i] += d[i];
  } else {
    for (int i = 0; i < 3; ++i) o[i] = j->offset[i] - b1->pos[i];
  }
  info->c[3] = k * rbDot3(p, o);
  info->c[4] = k * rbDot3(q, o);
  j->limitMotor.addLimitMotor(joint, info, 5, ax1, false);
}

}  // namespace

const rbxJointKind kSliderJointKind = {sizeof(rbxJointSlider), sliderInit, sliderGetInfo1,
                                       sliderGetInfo2, kJointKindSlider};

rbxJoint* rbJointCreateSlider(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kSliderJointKind);
}

void rbJointSetSliderAxis(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointSlider*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  if (!b1) return;
  float a[4] = {x, y, z, 0.0f};
  rbNormalize3(a);
  rbRotateT3(j->axis1, b1->R, a);
  j->axis1[3] = 0.0f;
  // Both references are taken together, so the current pose becomes position 0 with no error; a
  // later call moves that zero.
  storeInitialRelativeRotation(joint, j->qrel);
  storeBody1Offset(joint, j->offset);
}

void rbJointSetSliderParam(rbxJoint* joint, int32_t number, float value) {
  reinterpret_cast<rbxJointSlider*>(joint)->limitMotor.set(number, value);
}

float rbJointGetSliderPosition(const rbxJoint* joint) {
  auto* j = reinterpret_cast<const rbxJointSlider*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  if (!b1) return 0.0f;
  float ax1[3];
  rbRotate3(ax1, b1->R, j->axis1);
  float d[3];
  getBody1Displacement(joint, j->offset, d);
  return rbDot3(d, ax1);
}
