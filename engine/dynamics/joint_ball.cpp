/*
 * Defines the ball joint kind, which holds two anchor points together with three rows. Creation
 * goes through createJoint with the kind's descriptor, the setters fill the two stored anchors,
 * and ballGetInfo2 passes them to setBall each step.
 */
#include <cstring>

#include "dynamics/body.h"
#include "dynamics/joint_kinds.h"

namespace {

void ballGetInfo1(rbxJoint*, rbxJointInfo1* info) {
  info->m = 3;
  info->nub = 3;
}

void ballGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxJointBall*>(joint);
  // Zero is a valid override; only a negative value keeps the world's setting. It has to be in
  // place before setBall receives info.
  if (joint->erpOverride >= 0.0f) info->erp = joint->erpOverride;
  if (joint->cfmOverride >= 0.0f)
    for (int i = 0; i < 3; ++i) info->cfm[i] = joint->cfmOverride;
  setBall(joint, info, j->anchor1, j->anchor2);
}

}  // namespace

const rbxJointKind kBallJointKind = {sizeof(rbxJointBall), nullptr, ballGetInfo1, ballGetInfo2,
                                     kJointKindBall};

rbxJoint* rbJointCreateBall(rbxWorld* world, rbxJointGroup* group) {
  return createJoint(world, group, &kBallJointKind);
}

void rbJointSetBallAnchor(rbxJoint* joint, float x, float y, float z) {
  // The cast relies on the record starting with the base and checks no kind, so the joint must be
  // a ball joint.
  auto* j = reinterpret_cast<rbxJointBall*>(joint);
  setAnchors(joint, x, y, z, j->anchor1, j->anchor2);
}

void rbJointSetBallAnchorRel(rbxJoint* joint, float x, float y, float z) {
  auto* j = reinterpret_cast<rbxJointBall*>(joint);
  setAnchor2Rel(joint, x, y, z, j->anchor1, j->anchor2);
}

void rbJointGetBallAnchor(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointBall*>(joint);
  getJointAnchor(joint, out, j->anchor1, j->anchor2);
}

void rbJointGetBallAnchor2(const rbxJoint* joint, float* out) {
  auto* j = reinterpret_cast<const rbxJointBall*>(joint);
  getJointAnchor2(joint, out, j->anchor1, j->anchor2);
}
