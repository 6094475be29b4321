/*
 * Supplies the shared arithmetic of the joint kinds: the limit-and-motor row, the point and
 * orientation rows, and the conversions between world and body coordinates used by setters and
 * getters. Body 1's part enters a row positively and body 2's negatively, and the right-hand side
 * is a target velocity, usually the position error times fps and an error reduction factor. With
 * fps 60 and erp 0.2, an error of 0.1 asks for 60 * 0.2 * 0.1 = 1.2. Without a second body, its
 * anchor is a world point. The row builders read body 1 without checking it, so it has to be
 * attached.
 */
#include "dynamics/joint_limit_motor.h"

#include <cmath>
#include <limits>

#include "base/math/angles.h"
#include "dynamics/body.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

inline float* rowOf(float* block, const rbxJointInfo2* info, int32_t row) {
  return block + row * info->rowskip;
}

inline void set3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

inline void addScaled3(float* v, const float* a, float s) {
  v[0] += a[0] * s;
  v[1] += a[1] * s;
  v[2] += a[2] * s;
}

// Motor forces go to the row interface's block when the solver gave one;
// otherwise straight to the bodies.
void applyMotorForce(rbxJointInfo2* info, rbxBody* body, int32_t slot, const float* v, float s) {
  if (info->motorForce) {
    addScaled3(info->motorForce + 4 * slot, v, s);
  } else if ((slot & 1) == 0) {
    rbBodyAddForce(body, v[0] * s, v[1] * s, v[2] * s);
  } else {
    rbBodyAddTorque(body, v[0] * s, v[1] * s, v[2] * s);
  }
}

}  // namespace

// Infinite stops and a zero fmax leave the joint free and unpowered. The softness and error values
// are copied from the world at this moment.
void rbxJointLimitMotor::init(const rbxWorld* world) {
  vel = 0.0f;
  fmax = 0.0f;
  lostop = -kInf;
  histop = kInf;
  fudgeFactor = 1.0f;
  normalCfm = world->cfm;
  stopErp = world->erp;
  stopCfm = world->cfm;
  bounce = 0.0f;
  limit = 0;
  limitError = 0.0f;
}

void rbxJointLimitMotor::set(int32_t number, float value) {
  switch (number) {
    case kParamLoStop: lostop = value; break;
    case kParamHiStop: histop = value; break;
    case kParamVel: vel = value; break;
    case kParamFMax:
      // A negative force limit is ignored and the earlier value stays, as does a fudge factor
      // outside 0 to 1.
      if (value >= 0.0f) fmax = value;
      break;
    case kParamFudgeFactor:
      if (value >= 0.0f && value <= 1.0f) fudgeFactor = value;
      break;
    case kParamBounce: bounce = value; break;
    case kParamCFM: normalCfm = value; break;
    case kParamStopERP: stopErp = value; break;
    case kParamStopCFM: stopCfm = value; break;
    default: break;
  }
}

float rbxJointLimitMotor::get(int32_t number) const {
  switch (number) {
    case kParamLoStop: return lostop;
    case kParamHiStop: return histop;
    case kParamVel: return vel;
    case kParamFMax: return fmax;
    case kParamFudgeFactor: return fudgeFactor;
    case kParamBounce: return bounce;
    case kParamCFM: return normalCfm;
    case kParamStopERP: return stopErp;
    case kParamStopCFM: return stopCfm;
    default: return 0.0f;
  }
}

// Records which stop is reached, 1 for low and 2 for high, and how far it is passed, for
// addLimitMotor to use later. With lostop -1 and a value of -1.2, limit is 1 and limitError -0.2.
// Touching a stop exactly counts as reached, and with equal stops the low one is tested first.
bool rbxJointLimitMotor::testRotationalLimit(float value) {
  if (value <= lostop) {
    limit = 1;
    limitError = wrapPi(value - lostop);
    return true;
  }
  if (value >= histop) {
    limit = 2;
    limitError = wrapPi(value - histop);
    return true;
  }
  limit = 0;
  return false;
}

// Writes at most one row and returns how many it wrote, so the caller can place the next row.
// limit and limitError must already hold this step's test result.
int32_t rbxJointLimitMotor::addLimitMotor(rbxJoint* joint, rbxJointInfo2* info, int32_t row,
                                          const float* axis, bool rotational) {
  const bool powered = fmax > 0.0f;
  if (!powered && limit == 0) return 0;
  rbxBody* b1 = jointBody1(joint);
  rbxBody* b2 = jointBody2(joint);

  float* J1 = rowOf(rotational ? info->J1a : info->J1l, info, row);
  set3(J1, axis[0], axis[1], axis[2]);
  if (b2) {
    float* J2 = rowOf(rotational ? info->J2a : info->J2l, info, row);
    set3(J2, -axis[0], -axis[1], -axis[2]);
  }

  // A linear row between two bodies acts at their midpoint, so each body
  // also feels the torque of the row's force about its own centre.
  float t[3] = {0.0f, 0.0f, 0.0f};
  if (!rotational && b2) {
    const float h[3] = {(b2->pos[0] - b1->pos[0]) * 0.5f, (b2->pos[1] - b1->pos[1]) * 0.5f,
                        (b2->pos[2] - b1->pos[2]) * 0.5f};
    // h runs from body 1 to the midpoint. Body 2 has the opposite arm and the opposite force, so
    // both signs cancel and the two bodies get the same torque t.
    rbCross3(t, h, axis);
    float* A1 = rowOf(info->J1a, info, row);
    float* A2 = rowOf(info->J2a, info, row);
    set3(A1, t[0], t[1], t[2]);
    set3(A2, t[0], t[1], t[2]);
  }

  // With equal stops reached the joint is locked there, and the motor is left out altogether.
  if (powered && !(limit != 0 && lostop == histop)) {
    info->cfm[row] = normalCfm;
    if (limit == 0) {
      // The row asks for velocity vel but may spend no more than fmax either way, so an overloaded
      // motor falls short of it.
      info->c[row] = vel;
      info->lo[row] = -fmax;
      info->hi[row] = fmax;
    } else {
      // Pushing against a stop: the stop row holds the joint and the motor
      // acts as a plain force beside it.
      float fm = fmax;
      // Body 1 receives -fm along the axis, so a negative fm pushes it forward; at vel 0 the push
      // goes into the stop. A motor driving away from its stop is weakened by fudgeFactor: at the
      // low stop with fmax 10, vel 1 and factor 0.5, fm is -5 and body 1 gets +5.
      if (vel > 0.0f || (vel == 0.0f && limit == 2)) fm = -fm;
      if ((limit == 1 && vel > 0.0f) || (limit == 2 && vel < 0.0f)) fm *= fudgeFactor;
      if (rotational) {
        applyMotorForce(info, b1, 1, axis, -fm);
        if (b2) applyMotorForce(info, b2, 3, axis, fm);
      } else {
        applyMotorForce(info, b1, 0, axis, -fm);
        if (b2) {
          applyMotorForce(info, b2, 2, axis, fm);
          applyMotorForce(info, b1, 1, t, -fm);
          applyMotorForce(info, b2, 3, t, -fm);
        }
      }
    }
  }

  if (limit == 0) return 1;

  // Replaces the motor's softness in this row and aims back to the stop: an error of -0.2 with
  // stopErp 0.2 and fps 60 gives +2.4.
  info->c[row] = -(stopErp * info->fps) * limitError;
  info->cfm[row] = stopCfm;
  if (lostop == histop) {
    info->lo[row] = -kInf;
    info->hi[row] = kInf;
    return 1;
  }
  // A stop may push only back into the allowed range, never hold the joint against it, so one
  // force bound is zero.
  if (limit == 1) {
    info->lo[row] = 0.0f;
    info->hi[row] = kInf;
  } else {
    info->lo[row] = -kInf;
    info->hi[row] = 0.0f;
  }
  // A rebound applies only while the joint still moves into the stop, and only if it is faster
  // than the correction already asked for. At the low stop with v -2 and bounce 0.5, the row asks
  // for at least 1.
  if (bounce > 0.0f) {
    const float* v1 = rotational ? b1->avel : b1->lvel;
    float v = rbDot3(axis, v1);
    if (b2) v -= rbDot3(axis, rotational ? b2->avel : b2->lvel);
    if (limit == 1 && v < 0.0f) {
      const float nc = -bounce * v;
      if (nc > info->c[row]) info->c[row] = nc;
    } else if (limit == 2 && v > 0.0f) {
      const float nc = -bounce * v;
      if (nc < info->c[row]) info->c[row] = nc;
    }
  }
  return 1;
}

// Three rows along the world axes make the two anchor points move together. The angular parts are
// the cross product with the turned anchor, written out per component. Only the ones of the linear
// parts are written, so the other entries have to be zero beforehand.
void setBall(rbxJoint* joint, rbxJointInfo2* info, const float* anchor1, const float* anchor2) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t s = info->rowskip;
  const float k = info->fps * info->erp;
  info->J1l[0] = 1.0f;
  info->J1l[s + 1] = 1.0f;
  info->J1l[2 * s + 2] = 1.0f;
  float a[3];
  rbRotate3(a, b1->R, anchor1);
  set3(info->J1a, 0.0f, a[2], -a[1]);
  set3(info->J1a + s, -a[2], 0.0f, a[0]);
  set3(info->J1a + 2 * s, a[1], -a[0], 0.0f);
  float target[3];
  if (b2) {
    info->J2l[0] = -1.0f;
    info->J2l[s + 1] = -1.0f;
    info->J2l[2 * s + 2] = -1.0f;
    float b[3];
    rbRotate3(b, b2->R, anchor2);
    set3(info->J2a, 0.0f, -b[2], b[1]);
    set3(info->J2a + s, b[2], 0.0f, -b[0]);
    set3(info->J2a + 2 * s, -b[1], b[0], 0.0f);
    for (int i = 0; i < 3; ++i) target[i] = b[i] + b2->pos[i];
  } else {
    for (int i = 0; i < 3; ++i) target[i] = anchor2[i];
  }
  for (int i = 0; i < 3; ++i) info->c[i] = k * (target[i] - a[i] - b1->pos[i]);
}

// Like setBall, but with the rows along axis and two directions perpendicular to it, so that row 0
// can have its own error reduction erp1.
void setBall2(rbxJoint* joint, rbxJointInfo2* info, const float* anchor1, const float* anchor2,
              const float* axis, float erp1) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t s = info->rowskip;
  const float k1 = info->fps * erp1;
  const float k = info->fps * info->erp;
  float q1[3], q2[3];
  rbPlaneSpace(axis, q1, q2);
  const float* dirs[3] = {axis, q1, q2};
  float a1[3];
  rbRotate3(a1, b1->R, anchor1);
  float p1[3], p2[3];
  for (int i = 0; i < 3; ++i) p1[i] = a1[i] + b1->pos[i];
  float a2[3] = {0.0f, 0.0f, 0.0f};
  if (b2) {
    rbRotate3(a2, b2->R, anchor2);
    for (int i = 0; i < 3; ++i) p2[i] = a2[i] + b2->pos[i];
  } else {
    for (int i = 0; i < 3; ++i) p2[i] = anchor2[i];
  }
  for (int r = 0; r < 3; ++r) {
    const float* d = dirs[r];
    set3(info->J1l + r * s, d[0], d[1], d[2]);
    rbCross3(info->J1a + r * s, a1, d);
    if (b2) {
      set3(info->J2l + r * s, -d[0], -d[1], -d[2]);
      float t[3];
      rbCross3(t, a2, d);
      set3(info->J2a + r * s, -t[0], -t[1], -t[2]);
    }
    info->c[r] = (r == 0 ? k1 : k) * (rbDot3(d, p2) - rbDot3(d, p1));
  }
}

// Locks relative rotation with three rows starting at row s; here s is a row number, not the row
// spacing.
void setFixedOrientation(rbxJoint* joint, rbxJointInfo2* info, const float* qrel, int32_t s) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  const int32_t skip = info->rowskip;
  const float k = info->fps * info->erp;
  for (int i = 0; i < 3; ++i) {
    info->J1a[(s + i) * skip + i] = 1.0f;
    if (b2) info->J2a[(s + i) * skip + i] = -1.0f;
  }
  float qerr[4];
  if (b2) {
    float qq[4];
    rbQMultiply1(qq, b1->q, b2->q);
    rbQMultiply2(qerr, qq, qrel);
  } else {
    rbQMultiply3(qerr, b1->q, qrel);
  }
  // A quaternion and its negative are the same rotation; flipping the vector part when the scalar
  // is negative corrects the short way round.
  if (qerr[0] < 0.0f) {
    qerr[1] = -qerr[1];
    qerr[2] = -qerr[2];
    qerr[3] = -qerr[3];
  }
  float e[3];
  rbRotate3(e, b1->R, qerr + 1);
  // Twice the vector part approximates the error angle: for 0.1 radian it is 2 * sin(0.05), about
  // 0.09996.
  for (int i = 0; i < 3; ++i) info->c[s + i] = 2.0f * k * e[i];
}

// Gives p and q so that n, p, q are perpendicular unit vectors with q = n cross p; n has to be of
// unit length. The branch picks two components whose squares sum to at least about a half, which
// keeps the division well away from zero. For n = (0, 0, 1), p is (0, -1, 0) and q is (1, 0, 0).
void rbPlaneSpace(const float* n, float* p, float* q) {
  if (std::fabs(n[2]) > 0.70710677f) {
    const float a = n[1] * n[1] + n[2] * n[2];
    const float s = 1.0f / std::sqrt(a);
    set3(p, 0.0f, -n[2] * s, n[1] * s);
    set3(q, a * s, -n[0] * p[2], n[0] * p[1]);
  } else {
    const float a = n[0] * n[0] + n[1] * n[1];
    const float s = 1.0f / std::sqrt(a);
    set3(p, -n[1] * s, n[0] * s, 0.0f);
    set3(q, -n[2] * p[1], n[2] * p[0], a * s);
  }
}

// Stores one world point in each body's own coordinates, so both anchors coincide at this moment.
// Without body 1 only the fourth components are cleared.
void setAnchors(rbxJoint* joint, float x, float y, float z, float* anchor1, float* anchor2) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (b1) {
    const float d1[3] = {x - b1->pos[0], y - b1->pos[1], z - b1->pos[2]};
    rbRotateT3(anchor1, b1->R, d1);
    if (b2) {
      const float d2[3] = {x - b2->pos[0], y - b2->pos[1], z - b2->pos[2]};
      rbRotateT3(anchor2, b2->R, d2);
    } else {
      set3(anchor2, x, y, z);
    }
  }
  anchor1[3] = 0.0f;
  anchor2[3] = 0.0f;
}

// A null axis1 or axis2 leaves that axis alone, which lets the hinge-2 setters change one at a
// time. Without body 1 nothing is stored.
void setAxes(rbxJoint* joint, float x, float y, float z, float* axis1, float* axis2) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1) return;
  float q[4] = {x, y, z, 0.0f};
  rbNormalize3(q);
  if (axis1) {
    rbRotateT3(axis1, b1->R, q);
    axis1[3] = 0.0f;
  }
  if (axis2) {
    if (b2) {
      rbRotateT3(axis2, b2->R, q);
    } else {
      set3(axis2, x, y, z);
    }
    axis2[3] = 0.0f;
  }
}

void getAnchor2(const rbxJoint* joint, float* out, const float* anchor2) {
  const rbxBody* b2 = jointBody2(joint);
  if (b2) {
    rbRotate3(out, b2->R, anchor2);
    for (int i = 0; i < 3; ++i) out[i] += b2->pos[i];
  } else {
    set3(out, anchor2[0], anchor2[1], anchor2[2]);
  }
}

void getAnchor1(const rbxJoint* joint, float* out, const float* anchor1) {
  const rbxBody* b1 = jointBody1(joint);
  rbRotate3(out, b1->R, anchor1);
  for (int i = 0; i < 3; ++i) out[i] += b1->pos[i];
}

void setAnchor2Rel(const rbxJoint* joint, float x, float y, float z, float* anchor1,
                   float* anchor2) {
  if (jointBody1(joint)) set3(anchor2, x, y, z);
  anchor1[3] = 0.0f;
  anchor2[3] = 0.0f;
}

// On a reversed joint the caller's first anchor is the record's second, so the lookup is swapped.
// Without body 1, an anchor held by it leaves out untouched.
void getJointAnchor(const rbxJoint* joint, float* out, const float* anchor1,
                    const float* anchor2) {
  if (joint->flags & kJointFlagReversed) {
    getAnchor2(joint, out, anchor2);
  } else if (jointBody1(joint)) {
    getAnchor1(joint, out, anchor1);
  }
}

void getJointAnchor2(const rbxJoint* joint, float* out, const float* anchor1,
                     const float* anchor2) {
  if (joint->flags & kJointFlagReversed) {
    if (jointBody1(joint)) getAnchor1(joint, out, anchor1);
  } else {
    getAnchor2(joint, out, anchor2);
  }
}

void storeBody1Offset(const rbxJoint* joint, float* offset) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1) return;
  if (b2) {
    const float d[3] = {b1->pos[0] - b2->pos[0], b1->pos[1] - b2->pos[1],
                        b1->pos[2] - b2->pos[2]};
    rbRotateT3(offset, b2->R, d);
    offset[3] = 0.0f;
  } else {
    for (int i = 0; i < 4; ++i) offset[i] = b1->pos[i];
  }
}

// Undoes storeBody1Offset: the result is the world vector body 1 has moved from its stored place
// relative to body 2, zero right after storing.
void getBody1Displacement(const rbxJoint* joint, const float* offset, float* d) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (b2) {
    float o[3];
    rbRotate3(o, b2->R, offset);
    for (int i = 0; i < 3; ++i) d[i] = b1->pos[i] - o[i] - b2->pos[i];
  } else {
    for (int i = 0; i < 3; ++i) d[i] = b1->pos[i] - offset[i];
  }
}

// Without a second body the conjugate of body 1's rotation is stored, as if body 2 had the
// identity rotation.
void storeInitialRelativeRotation(const rbxJoint* joint, float* qrel) {
  const rbxBody* b1 = jointBody1(joint);
  const rbxBody* b2 = jointBody2(joint);
  if (!b1) return;
  if (b2) {
    rbQMultiply1(qrel, b1->q, b2->q);
  } else {
    qrel[0] = b1->q[0];
    qrel[1] = -b1->q[1];
    qrel[2] = -b1->q[2];
    qrel[3] = -b1->q[3];
  }
}

// The scalar part is the cosine of half the angle and the vector length its sine. If the vector
// points against the axis, the cosine is negated so the angle is counted about the axis. The
// result is brought into -pi to pi and negated, so it is positive when body 1 turns forward
// relative to body 2: (0.966, 0.259 along the axis) is 30 degrees and returns about -0.524.
float getHingeAngleFromRelativeQuat(const float* qrel, const float* axis) {
  const float cost2 = qrel[0];
  const float sint2 = std::sqrt(qrel[1] * qrel[1] + qrel[2] * qrel[2] + qrel[3] * qrel[3]);
  float theta = rbDot3(qrel + 1, axis) >= 0.0f ? 2.0f * std::atan2(sint2, cost2)
                                               : 2.0f * std::atan2(sint2, -cost2);
  if (theta > 3.14159265f) theta -= 6.2831853f;
  return -theta;
}

float getHingeAngle(const rbxBody* body1, const rbxBody* body2, const float* axis,
                    const float* qInitial) {
  float qrel[4];
  if (body2) {
    float qq[4];
    rbQMultiply1(qq, body1->q, body2->q);
    rbQMultiply2(qrel, qq, qInitial);
  } else {
    rbQMultiply3(qrel, body1->q, qInitial);
  }
  return getHingeAngleFromRelativeQuat(qrel, axis);
}
