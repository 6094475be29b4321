/*
 * Defines the fixed joint kind, which holds a body in the pose it had when rbJointSetFixed was
 * called, relative to a second body or to the world. That call stores the relative rotation and
 * offset, and fixedGetInfo2 turns the drift from them into six rows, position in 0 to 2 and
 * orientation from 3.
 */
#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/rbx_math.h"

namespace {

void fixedGetInfo1(rbxJoint*, rbxJointInfo1* info) {
  info->m = 6;
  info->nub = 6;
}

void fixedGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointFixed*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t s = info->rowskip;
  if (joint->erpOverride >= 0.0f) info->erp = joint->erpOverride;
  if (joint->cfmOverride >= 0.0f)
    for (int i = 0; i < 6; ++i) info->cfm[i] = joint->cfmOverride;
  setFixedOrientation(joint, info, j->qrel, 3);
  info->J1l[0] = 1.0f;
  info->J1l[s + 1] = 1.0f;
  info->J1l[2 * s + 2] = 1.0f;
  float o[3];
  rbRotate3(o, b1->R, j->offset);
  const float k = info->fps * info->erp;
  if (b2) {
    float* a = info->J1a;
    // The offset turns with body 1, so these rows hold minus the cross product of its angular
    // velocity and o.
    a[0] = 0.0f, a[1] = -o[2], a[2] = o[1];
    a[s] = o[2], a[s + 1] = 0.0f, a[s + 2] = -o[0];
    a[2 * s] = -o[1], a[2 * s + 1] = o[0], a[2 * s + 2] = 0.0f;
    info->J2l[0] = -1.0f;
    info->J2l[s + 1] = -1.0f;
    info->J2l[2 * s + 2] = -1.0f;
    // Zero while the offset holds. With k = 12, o.x = 1, body 2 at 0 and body 1 at 1.2, c is -2.4,
    // drawing body 1 back.
    for (int i = 0; i < 3; ++i) info->c[i] = k * (b2->pos[i] - b1->pos[i] + o[i]);
  } else {
    for (int i = 0; i < 3; ++i) info->c[i] = k * (j->offset[i] - b1->pos[i]);
  }
}

}  // namespace

const rbxJointKind kFixedJointKind = {sizeof(rbxJointFixed), nullptr, fixedGetInfo1,
                                      fixedGetInfo2, kJointKindFixed};

rbxJoint* rbJointCreateFixed(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kFixedJointKind);
}

void rbJointSetFixed(rbxJoint* joint, float erp, float cfm) {
  auto* j = reinterpret_cast<rbxJointFixed*>(joint);
  joint->erpOverride = erp;
  joint->cfmOverride = cfm;
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1) return;
  storeInitialRelativeRotation(joint, j->qrel);
  if (b2) {
    const float d[3] = {b1->pos[0] - b2->pos[0], b1->pos[1] - b2->pos[1],
                        b1->pos[2] - b2->pos[2]};
    // Stored in body 1's frame; without a second body the offset is a world position instead.
    // Attach first, and call again after changing the bodies.
    rbRotateT3(j->offset, b1->R, d);
    j->offset[3] = 0.0f;
  } else {
    for (int i = 0; i < 4; ++i) j->offset[i] = b1->pos[i];
  }
}
