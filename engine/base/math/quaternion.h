#pragma once

// CQuaternion: rotations for interpolation (animation, camera paths).
//
// Four floats w, x, y, z (w first); the identity is (1, 0, 0, 0). A unit
// quaternion q rotates v as q v q* (Hamilton product). The orientation of
// Euler angles is q_yaw q_pitch q_roll, a rotation by a about the unit axis n
// being (cos(a/2), n sin(a/2)). Products are written in the order the
// rotations act: a.multiply(out, b) is "a, then b" = b a.
// Conversions to and from rotation matrices live with the matrix types
// (CQuaternion::fromXform is declared here, defined with CXform).

#include "base/math/angles.h"
#include "base/math/vector.h"

class CXform;

class CQuaternion {
 public:
  float w;
  float x;
  float y;
  float z;

  /// Leaves the components unset, like a plain record.
  CQuaternion() = default;
  constexpr CQuaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

  /// Sets (1, 0, 0, 0).
  void identity() {
    w = 1.0f;
    x = y = z = 0.0f;
  }
  bool operator==(const CQuaternion& o) const {
    return w == o.w && x == o.x && y == o.y && z == o.z;
  }

  /// out = other * this: the rotation of this followed by that of other.
  /// out may be this or other.
  void multiply(CQuaternion& out, const CQuaternion& other) const;
  /// this = other * this.
  CQuaternion& operator*=(const CQuaternion& other);

  /// Divides by the length; a quaternion of squared length <= 0 is left unchanged.
  void normalize();

  /// Angle (wrapped into [-pi, pi)) and unit axis; the axis is (0, 0, 0) for
  /// the identity. Either output may be null.
  void toAxisAngle(float* angleOut, CVector* axisOut) const;

  /// (cos(angle/2), axis sin(angle/2)); the axis is used as given, not normalised.
  static void fromAxisAngle(CQuaternion& out, float angle, const CVector& axis);
  /// q's rotation about the same axis with its angle multiplied by factor.
  static void scaleAngle(CQuaternion& out, const CQuaternion& q, float factor);
  /// The shortest rotation taking the unit vector from onto the unit vector
  /// to; nearly opposite vectors turn about an axis chosen perpendicular to from.
  static void fromTwoVectors(CQuaternion& out, const CVector& from, const CVector& to);
  static void fromEulerAngles(CQuaternion& out, const CEulerAngles& e);
  /// Pitch is clamped to +-pi/2 with roll 0 when the quaternion is within
  /// 0.99999 of looking straight up or down.
  static void toEulerAngles(CEulerAngles& out, const CQuaternion& q);
  /// Spherical interpolation along the shorter arc; t <= 0 gives a, t >= 1
  /// gives b (copies). Not renormalised.
  static void slerp(CQuaternion& out, const CQuaternion& a, const CQuaternion& b, float t);
  /// (0, axis theta) for q = (cos theta, axis sin theta) with theta = acos(w)
  /// (pi for w <= -1, 0 for w >= 1): the vector part scaled by theta over its
  /// length; (0, 0, 0, 0) for a vector part of length 0.
  static void log(CQuaternion& out, const CQuaternion& q);
  /// For the pure quaternion (0, v): (cos|v|, v sin|v| / |v|); identity for |v| = 0.
  /// q.w is ignored.
  static void exp(CQuaternion& out, const CQuaternion& v);
  /// The inner squad control quaternion at key q between prev and next.
  static void squadControlPoint(CQuaternion& out, const CQuaternion& prev, const CQuaternion& q,
                                const CQuaternion& next);
  /// slerp(slerp(q1, q2, t), slerp(s1, s2, t), 2t(1 - t)).
  static void squad(CQuaternion& out, const CQuaternion& q1, const CQuaternion& q2,
                    const CQuaternion& s1, const CQuaternion& s2, float t);
  /// The quaternion of a transform's linear part (expected to be a pure
  /// rotation; scale is not removed).
  static void fromXform(CQuaternion& out, const CXform& xform);
};

static_assert(sizeof(CQuaternion) == 16, "CQuaternion is stored as four floats");
