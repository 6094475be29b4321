#pragma once

// The joint kinds with fixed geometry (ball, hinge, slider, fixed), the two
// kinds with two rotational freedoms (universal, hinge-2) and the angular and
// linear motors: their records, creators, setters and row operations.
//
// Setters work on the bodies attached at the time of the call and record the
// bodies' relative placement then, so a joint is attached before its anchors
// and axes are set. Vectors are four floats (fourth 0), quaternions w, x, y, z.
// Units: feet, radians, seconds.
// Threads: creators and setters on the thread that owns the world while no
// step runs.

#include <cstdint>

#include "dynamics/joint.h"
#include "dynamics/joint_limit_motor.h"

struct rbxJointBall {
  rbxJoint base;
  float anchor1[4];  ///< body-1 coordinates
  float anchor2[4];  ///< body-2 coordinates, or a world point without a second body
};

struct rbxJointHinge {
  rbxJoint base;
  float anchor1[4];
  float anchor2[4];
  float axis1[4];  ///< body-1 coordinates
  float axis2[4];  ///< body-2 coordinates, or world without a second body
  float qrel[4];   ///< relative rotation at the last setter (angle 0)
  rbxJointLimitMotor limitMotor;
};

struct rbxJointSlider {
  rbxJoint base;
  float axis1[4];   ///< body-1 coordinates
  float qrel[4];    ///< relative rotation to hold
  float offset[4];  ///< body 1 relative to body 2 in body-2 coordinates, or body 1's world position
  rbxJointLimitMotor limitMotor;
};

struct rbxJointFixed {
  rbxJoint base;
  float qrel[4];    ///< relative rotation to hold
  float offset[4];  ///< body 1 relative to body 2 in body-1 coordinates, or body 1's world position
};

struct rbxJointUniversal {
  rbxJoint base;
  float anchor1[4];
  float anchor2[4];
  float axis1[4];  ///< first axis, body-1 coordinates
  float axis2[4];  ///< second axis, body-2 coordinates (world without a second body)
  float qrel1[4];  ///< body 1's rotation relative to the joint's cross at set-up
  float qrel2[4];  ///< body 2's rotation relative to the cross at set-up
  rbxJointLimitMotor limot1;  ///< about axis1
  rbxJointLimitMotor limot2;  ///< about axis2
};

struct rbxJointHinge2 {
  rbxJoint base;
  float anchor1[4];
  float anchor2[4];
  float axis1[4];  ///< suspension and steering axis, body-1 coordinates
  float axis2[4];  ///< wheel axis, body-2 coordinates
  float c0, s0;    ///< cosine and sine of the angle between the axes that is held
  float ref1[4];   ///< steering references, body-1 coordinates
  float ref2[4];
  rbxJointLimitMotor limot1;  ///< steering
  rbxJointLimitMotor limot2;  ///< wheel spin; its stops are never tested
  float suspensionERP;
  float suspensionCFM;
};

struct rbxJointAMotor {
  rbxJoint base;
  int32_t num;      ///< axes in use, 0 to 3
  int32_t mode;     ///< kAMotorUser or kAMotorEuler
  int32_t rel[3];   ///< per axis: 0 world, 1 body 1, 2 body 2
  float axis[3][4];
  rbxJointLimitMotor limitMotor[3];
  float angle[3];        ///< Euler angles of the last measurement
  float reference1[4];   ///< axis 2 at set-up, body-1 coordinates
  float reference2[4];   ///< axis 0 at set-up, body-2 coordinates (world without body 2)
};

struct rbxJointLMotor {
  rbxJoint base;
  int32_t num;
  int32_t rel[3];
  float axis[3][4];
  float offset[4];  ///< body 1 relative to body 2 in body-2 coordinates, or body 1's position
  rbxJointLimitMotor limitMotor[3];
};

enum : int32_t { kAMotorUser = 0, kAMotorEuler = 1 };
/// Hinge-2 parameters beyond the limit-and-motor ones (group 0).
enum : int32_t { kParamSuspensionERP = 9, kParamSuspensionCFM = 10 };

extern const rbxJointKind kBallJointKind;
extern const rbxJointKind kHingeJointKind;
extern const rbxJointKind kSliderJointKind;
extern const rbxJointKind kFixedJointKind;
extern const rbxJointKind kUniversalJointKind;
extern const rbxJointKind kHinge2JointKind;
extern const rbxJointKind kAMotorJointKind;
extern const rbxJointKind kLMotorJointKind;

/// Creators; group must be null (joint groups hold contact joints only).
rbxJoint* rbJointCreateBall(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateHinge(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateSlider(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateUniversal(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateHinge2(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateFixed(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateAMotor(rbxWorld* world, rbxJointGroup* group);
rbxJoint* rbJointCreateLMotor(rbxWorld* world, rbxJointGroup* group);

// Ball.
void rbJointSetBallAnchor(rbxJoint* joint, float x, float y, float z);
/// anchor2 := (x, y, z) as body-2 coordinates (a world point without body 2).
void rbJointSetBallAnchorRel(rbxJoint* joint, float x, float y, float z);
void rbJointGetBallAnchor(const rbxJoint* joint, float* out);
void rbJointGetBallAnchor2(const rbxJoint* joint, float* out);

// Hinge.
void rbJointSetHingeAnchor(rbxJoint* joint, float x, float y, float z);
void rbJointSetHingeAnchorRel(rbxJoint* joint, float x, float y, float z);
void rbJointSetHingeAxis(rbxJoint* joint, float x, float y, float z);
void rbJointSetHingeParam(rbxJoint* joint, int32_t number, float value);
void rbJointGetHingeAnchor(const rbxJoint* joint, float* out);
void rbJointGetHingeAnchor2(const rbxJoint* joint, float* out);
/// Angle about the axis relative to the placement at the last setter.
float rbJointGetHingeAngle(const rbxJoint* joint);

// Slider.
void rbJointSetSliderAxis(rbxJoint* joint, float x, float y, float z);
void rbJointSetSliderParam(rbxJoint* joint, int32_t number, float value);
/// Position along the axis relative to the placement at rbJointSetSliderAxis.
float rbJointGetSliderPosition(const rbxJoint* joint);

// Fixed.
/// Overrides erp and cfm for the joint's rows and records the placement.
void rbJointSetFixed(rbxJoint* joint, float erp, float cfm);

// Universal.
void rbJointSetUniversalAnchor(rbxJoint* joint, float x, float y, float z);
void rbJointSetUniversalAnchorRel(rbxJoint* joint, float x, float y, float z);
void rbJointSetUniversalAxis1(rbxJoint* joint, float x, float y, float z);
void rbJointSetUniversalAxis2(rbxJoint* joint, float x, float y, float z);
/// High byte 0x01 selects limot2 (low byte its parameter); anything else is
/// limot1's parameter as a whole.
void rbJointSetUniversalParam(rbxJoint* joint, int32_t number, float value);
void rbJointGetUniversalAnchor(const rbxJoint* joint, float* out);
void rbJointGetUniversalAnchor2(const rbxJoint* joint, float* out);
float getUniversalAngle1(const rbxJoint* joint);
float getUniversalAngle2(const rbxJoint* joint);

// Hinge-2 (both bodies needed).
void rbJointSetHinge2Anchor(rbxJoint* joint, float x, float y, float z);
/// Sets axis 1 (world) in body-1 coordinates, the held angle between the
/// axes and the steering references.
void rbJointSetHinge2Axis1(rbxJoint* joint, float x, float y, float z);
/// Sets axis 2 (world) in body-2 coordinates, likewise.
void rbJointSetHinge2Axis2(rbxJoint* joint, float x, float y, float z);
/// High byte 0x01 selects limot2; group 0 also takes kParamSuspensionERP / CFM.
void rbJointSetHinge2Param(rbxJoint* joint, int32_t number, float value);
float measureHinge2Angle(const rbxJoint* joint);

// Angular motor.
void rbJointSetAMotorNumAxes(rbxJoint* joint, int32_t num);
void rbJointSetAMotorAxis(rbxJoint* joint, int32_t index, int32_t rel, float x, float y, float z);
/// High byte (clamped to 0..2) selects the axis, low byte the parameter.
void rbJointSetAMotorParam(rbxJoint* joint, int32_t number, float value);
float rbJointGetAMotorParam(const rbxJoint* joint, int32_t number);
void rbJointSetAMotorMode(rbxJoint* joint, int32_t mode);
void rbJointComputeAMotorAngles(rbxJoint* joint);
float rbJointGetAMotorAngle(const rbxJoint* joint, int32_t index);

// Linear motor.
/// Records the offset too, so set after attaching.
void rbJointSetLMotorNumAxes(rbxJoint* joint, int32_t num);
void rbJointSetLMotorAxis(rbxJoint* joint, int32_t index, int32_t rel, float x, float y, float z);
void rbJointSetLMotorParam(rbxJoint* joint, int32_t number, float value);
float rbJointGetLMotorParam(const rbxJoint* joint, int32_t number);
float lmotorGetPosition(const rbxJoint* joint, int32_t i);
