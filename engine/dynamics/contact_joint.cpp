/*
 * Describes one contact point to the solver as three rows: one pushing the bodies apart along the
 * normal and two resisting sliding across it. The surface's mode bits choose which optional values
 * are written; whatever is left alone, such as the normal row's upper bound, keeps the caller's
 * defaults. The first body must exist, while the second may be null for static geometry.
 */
#include "dynamics/contact_joint.h"

#include <algorithm>

#include "dynamics/body.h"
#include "dynamics/joint_limit_motor.h"
#include "dynamics/rbx_math.h"

namespace {

// Contacts shallower than this are left where they are, which keeps resting
// bodies from jittering on their contacts (feet).
constexpr float kContactSlop = 0.04f;
// Fastest push-out of a penetrating contact (feet / s).
constexpr float kMaxPushOut = 30.0f;

void contactGetInfo1(rbxJoint*, rbxJointInfo1* info) {
  info->m = 3;
  info->nub = 0;
}

// The row measures the speed of body 1's contact point relative to body 2's along dir. The angular
// part is r x dir because dir . (w x r) equals w . (r x dir).
void writeRow(const rbxBody* b2, rbxJointInfo2* info, int32_t row, const float* dir,
              const float* r1, const float* r2) {
  const int32_t s = row * info->rowskip;
  for (int i = 0; i < 3; ++i) info->J1l[s + i] = dir[i];
  rbCross3(info->J1a + s, r1, dir);
  if (b2) {
    float t[3];
    rbCross3(t, r2, dir);
    for (int i = 0; i < 3; ++i) {
      info->J2l[s + i] = -dir[i];
      info->J2a[s + i] = -t[i];
    }
  }
}

}  // namespace

const rbxJointKind kContactJointKind = {sizeof(rbxContactJoint), nullptr, contactGetInfo1,
                                        contactGetInfo2, kJointKindContact};

void contactGetInfo2(rbxJoint* joint, rbxJointInfo2* info) {
  auto* j = reinterpret_cast<rbxContactJoint*>(joint);
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const rbContactSurface& sf = j->surface;
  j->rowCount = 3;

  float n[3] = {j->contact.normal[0], j->contact.normal[1], j->contact.normal[2]};
  if (joint->flags & kJointFlagReversed) {
    n[0] = -n[0];
    n[1] = -n[1];
    n[2] = -n[2];
  }
  float r1[3], r2[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) r1[i] = j->contact.pos[i] - b1->pos[i];
  if (b2)
    for (int i = 0; i < 3; ++i) r2[i] = j->contact.pos[i] - b2->pos[i];

  writeRow(b2, info, 0, n, r1, r2);
  const float erp = (sf.mode & kContactSoftERP) ? sf.softERP : info->erp;
  const float k = info->fps * erp;
  // With 60 steps per second and an erp of 0.2, a depth of 0.10 gives 12 * 0.06 = 0.72 feet / s.
  info->c[0] = std::min(k * std::max(j->contact.depth - kContactSlop, 0.0f), kMaxPushOut);
  if (sf.mode & kContactSoftCFM) info->cfm[0] = sf.softCFM;
  if (sf.mode & kContactBounce) {
    // This reads the normal row written above; a negative v means the bodies approach.
    float v = rbDot3(info->J1l, b1->lvel) + rbDot3(info->J1a, b1->avel);
    if (b2) v += rbDot3(info->J2l, b2->lvel) + rbDot3(info->J2a, b2->avel);
    if (sf.bounceVel >= 0.0f && -v > sf.bounceVel) {
      // At v = -10 and bounce 0.5 the target is 5. The larger of bounce and push-out is used, not
      // their sum.
      const float nc = -sf.bounce * v;
      if (nc > info->c[0]) info->c[0] = nc;
    }
  }
  // The normal row may push but not pull.
  info->lo[0] = 0.0f;

  float t1[3], t2[3];
  if (sf.mode & kContactFDir1) {
    // The given direction is used as it is, so it must be a unit vector perpendicular to the
    // normal for t2 to be one too.
    for (int i = 0; i < 3; ++i) t1[i] = j->frictionDir1[i];
    rbCross3(t2, n, t1);
  } else {
    rbPlaneSpace(n, t1, t2);
  }

  writeRow(b2, info, 1, t1, r1, r2);
  if (sf.mode & kContactMotion1) info->c[1] = sf.motion1;
  info->lo[1] = -sf.mu;
  info->hi[1] = sf.mu;
  // Index 0 is the normal row and makes mu a ratio of its impulse; without it mu is a fixed
  // impulse limit.
  if (sf.mode & kContactApprox1) info->findex[1] = 0;
  if (sf.mode & kContactSlip1) info->cfm[1] = sf.slip1;

  writeRow(b2, info, 2, t2, r1, r2);
  if (sf.mode & kContactMotion2) info->c[2] = sf.motion2;
  const float mu2 = (sf.mode & kContactMu2) ? sf.mu2 : sf.mu;
  info->lo[2] = -mu2;
  info->hi[2] = mu2;
  if (sf.mode & kContactApprox2) info->findex[2] = 0;
  if (sf.mode & kContactSlip2) info->cfm[2] = sf.slip2;
}
