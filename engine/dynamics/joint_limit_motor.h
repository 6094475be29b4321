#pragma once

// What several joint kinds share: the limit-and-motor record that gives one
// degree of freedom a pair of stops and a velocity motor, the row builders
// of a ball-and-socket point and of a fixed relative orientation, the
// storage of anchors and axes in body coordinates and the hinge angle.
//
// Threads: testRotationalLimit and addLimitMotor run inside a joint's
// getInfo1 / getInfo2 on a solver thread and write only the joint's own
// record and rows (motor forces go to the row interface's motorForce block).

#include <cstdint>

#include "dynamics/joint.h"

struct rbxWorld;

/// Parameter numbers of rbxJointLimitMotor::set / get (the low byte of a
/// kind's parameter number).
enum : int32_t {
  kParamLoStop = 0,
  kParamHiStop = 1,
  kParamVel = 2,
  kParamFMax = 3,
  kParamFudgeFactor = 4,
  kParamBounce = 5,
  kParamCFM = 6,
  kParamStopERP = 7,
  kParamStopCFM = 8,
};

/// Stops and a velocity motor of one degree of freedom (radians or feet).
struct rbxJointLimitMotor {
  float vel;          ///< motor target velocity
  float fmax;         ///< most motor force or torque; 0 or less: no motor
  float lostop;       ///< low stop, -infinity by default
  float histop;       ///< high stop, +infinity by default
  float fudgeFactor;  ///< share of fmax used when driving away from a stop it rests on
  float normalCfm;    ///< mixing of the motor row
  float stopErp;      ///< error reduction at a stop
  float stopCfm;      ///< mixing at a stop
  float bounce;       ///< restitution at a stop, 0 none
  int32_t limit;      ///< last limit test: 0 free, 1 at the low stop, 2 at the high stop
  float limitError;   ///< measured position minus the stop of the last test

  /// Defaults, with the world's current ERP and CFM.
  void init(const rbxWorld* world);
  /// Stores a parameter (kParam*); fmax below 0 and a fudge factor outside
  /// [0, 1] are ignored, as is any other number.
  void set(int32_t number, float value);
  /// A parameter; 0 for an unknown number.
  float get(int32_t number) const;
  /// True at a stop (both inclusive); records limit and the wrapped error.
  bool testRotationalLimit(float value);
  /// Writes the motor / stop row `row` along the world unit axis when the
  /// record is powered or at a stop; returns the rows written (0 or 1).
  int32_t addLimitMotor(rbxJoint* joint, rbxJointInfo2* info, int32_t row, const float* axis,
                        bool rotational);
};
static_assert(sizeof(rbxJointLimitMotor) == 44);

/// out := R v for a 3x4 rotation; out may not alias v.
inline void rbRotate3(float* out, const float* R, const float* v) {
  out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
  out[1] = R[4] * v[0] + R[5] * v[1] + R[6] * v[2];
  out[2] = R[8] * v[0] + R[9] * v[1] + R[10] * v[2];
}
/// out := R^T v; out may not alias v.
inline void rbRotateT3(float* out, const float* R, const float* v) {
  out[0] = R[0] * v[0] + R[4] * v[1] + R[8] * v[2];
  out[1] = R[1] * v[0] + R[5] * v[1] + R[9] * v[2];
  out[2] = R[2] * v[0] + R[6] * v[1] + R[10] * v[2];
}

/// First and second body of a joint (node 0 and node 1).
inline rbxBody* jointBody1(const rbxJoint* joint) { return joint->node[0].body; }
inline rbxBody* jointBody2(const rbxJoint* joint) { return joint->node[1].body; }

/// Rows 0 to 2: the anchors (body-1 and body-2 coordinates; anchor2 a world
/// point without a second body) coincide.
void setBall(rbxJoint* joint, rbxJointInfo2* info, const float* anchor1, const float* anchor2);
/// Rows 0 to 2: the same point along axis (error reduction erp1) and two
/// directions perpendicular to it.
void setBall2(rbxJoint* joint, rbxJointInfo2* info, const float* anchor1, const float* anchor2,
              const float* axis, float erp1);
/// Rows s to s + 2: the bodies' relative rotation stays qrel.
void setFixedOrientation(rbxJoint* joint, rbxJointInfo2* info, const float* qrel, int32_t s);
/// p and q: unit vectors perpendicular to the unit vector n and to each other.
void rbPlaneSpace(const float* n, float* p, float* q);
/// Stores the world point as anchor1 in body-1 and anchor2 in body-2
/// coordinates (the point itself without a second body); nothing without a
/// first body. Fourth words 0.
void setAnchors(rbxJoint* joint, float x, float y, float z, float* anchor1, float* anchor2);
/// Stores the normalised world axis as axis1 in body-1 and axis2 in body-2
/// coordinates (either may be null; axis2 is the unnormalised axis without a
/// second body); nothing without a first body.
void setAxes(rbxJoint* joint, float x, float y, float z, float* axis1, float* axis2);
/// World position of the second anchor.
void getAnchor2(const rbxJoint* joint, float* out, const float* anchor2);
/// World position of the first anchor (the joint must have a first body).
void getAnchor1(const rbxJoint* joint, float* out, const float* anchor1);
/// anchor2 := (x, y, z) as body-2 coordinates (a world point without a
/// second body); nothing without a first body. Fourth words 0.
void setAnchor2Rel(const rbxJoint* joint, float x, float y, float z, float* anchor1,
                   float* anchor2);
/// World position of the joint's first anchor as the caller sees the bodies
/// (the second when the joint is attached reversed); out untouched without a
/// first body.
void getJointAnchor(const rbxJoint* joint, float* out, const float* anchor1,
                    const float* anchor2);
/// World position of the joint's second anchor as the caller sees the bodies.
void getJointAnchor2(const rbxJoint* joint, float* out, const float* anchor1,
                     const float* anchor2);
/// Stores body 1's position relative to body 2 in body-2 coordinates, or body
/// 1's world position without a second body (fourth word 0); nothing without
/// a first body.
void storeBody1Offset(const rbxJoint* joint, float* offset);
/// d := how far body 1 has moved from the placement that storeBody1Offset
/// recorded, in world coordinates (the joint must have a first body).
void getBody1Displacement(const rbxJoint* joint, const float* offset, float* d);
/// Stores conj(q1) q2, or conj(q1) without a second body, into qrel.
void storeInitialRelativeRotation(const rbxJoint* joint, float* qrel);
/// Signed angle about axis of the relative rotation qrel (radians, (-pi, pi]).
float getHingeAngleFromRelativeQuat(const float* qrel, const float* axis);
/// The hinge angle of the bodies about axis (body-1 coordinates) relative to
/// the initial relative rotation; body2 may be null.
float getHingeAngle(const rbxBody* body1, const rbxBody* body2, const float* axis,
                    const float* qInitial);
