/*
 * Implements quaternion products, conversions and the interpolation built on them. Everything
 * composes through one Hamilton product that returns by value, so outputs may overlap the factors.
 * The smooth curve is layered: control points come from log and exp around a key, and squad blends
 * three slerps. Most conversions take unit length for granted, and normalize() is left to the
 * caller.
 */
#include "base/math/quaternion.h"

#include <cmath>

#include "base/math/euler_extract.h"
#include "base/math/xform.h"

namespace {

// Hamilton product p * q.
CQuaternion hamilton(const CQuaternion& p, const CQuaternion& q) {
  return CQuaternion(
      p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
      p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w);
}

}  // namespace

void CQuaternion::multiply(CQuaternion& out, const CQuaternion& other) const {
  // The operands are swapped because the right factor of a Hamilton product acts first, and this
  // rotation is to act before other.
  out = hamilton(other, *this);
}

CQuaternion& CQuaternion::operator*=(const CQuaternion& other) {
  *this = hamilton(other, *this);
  return *this;
}

void CQuaternion::normalize() {
  const float sq = w * w + x * x + y * y + z * z;
  // Skips the division for a zero quaternion, and for NaN as well, since the comparison is
  // negated.
  if (!(sq > 0.0f)) return;
  const float len = std::sqrt(sq);
  w /= len;
  x /= len;
  y /= len;
  z /= len;
}

void CQuaternion::toAxisAngle(float* angleOut, CVector* axisOut) const {
  const float s = std::sqrt(x * x + y * y + z * z);
  // s is never negative, so the raw angle lies between 0 and 2 pi, and wrapping turns anything
  // above pi into a negative angle about the same axis. With w = -0.5 and s = 0.866 the raw 4 pi /
  // 3 becomes -2 pi / 3.
  if (angleOut) *angleOut = wrapPi(2.0f * atan2Rounded(s, w));
  if (axisOut) {
    if (s > 0.0f) {
      axisOut->set(x / s, y / s, z / s);
    } else {
      axisOut->clear();
    }
  }
}

void CQuaternion::fromAxisAngle(CQuaternion& out, float angle, const CVector& axis) {
  const float half = angle * 0.5f;
  const float s = std::sin(half);
  out = CQuaternion(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

void CQuaternion::scaleAngle(CQuaternion& out, const CQuaternion& q, float factor) {
  float angle;
  CVector axis;
  q.toAxisAngle(&angle, &axis);
  // The factor applies to the wrapped angle: a turn of 270 degrees is read as -90, so a factor of
  // 0.5 gives -45 and not 135.
  fromAxisAngle(out, angle * factor, axis);
}

void CQuaternion::fromTwoVectors(CQuaternion& out, const CVector& from, const CVector& to) {
  float d = from.dot(to);
  // Rounding can push the dot product of unit vectors slightly past +-1; below -1 the square root
  // further down would be NaN.
  if (d < -1.0f) d = -1.0f;
  if (d > 1.0f) d = 1.0f;
  CVector c = from.crossProduct(to);
  const float w = std::sqrt((d + 1.0f) * 0.5f);
  if (w >= 0.02f) {
    // The cross product has length sin(a) = 2 sin(a/2) cos(a/2), and w is cos(a/2), so this factor
    // leaves exactly sin(a/2). For vectors 90 degrees apart w and k are both 0.7071.
    const float k = 0.5f / w;
    out = CQuaternion(w, c.x * k, c.y * k, c.z * k);
    return;
  }
  // Nearly opposite: the cross product is unreliable, so pick an axis
  // perpendicular to from, avoiding one parallel to it.
  if (c.length() < 1e-6f) {
    c.set(-from.z, 0.0f, from.x);
    // The first choice vanishes when from points along y. For from (0, 1, 0) this one gives (0, 0,
    // -1), still perpendicular to from.
    if (c.length() < 0.01f) c.set(0.0f, from.z, -from.y);
  }
  const float len = c.length();
  const float k = std::sqrt(1.0f - w * w);
  out = CQuaternion(w, c.x / len * k, c.y / len * k, c.z / len * k);
}

void CQuaternion::fromEulerAngles(CQuaternion& out, const CEulerAngles& e) {
  const float cp = std::cos(e.x * 0.5f);
  const float sp = std::sin(e.x * 0.5f);
  const float cy = std::cos(e.y * 0.5f);
  const float sy = std::sin(e.y * 0.5f);
  const float cr = std::cos(e.z * 0.5f);
  const float sr = std::sin(e.z * 0.5f);
  out = CQuaternion(cp * cy * cr + sp * sy * sr, sp * cy * cr + cp * sy * sr,
                    cp * sy * cr - sp * cy * sr, cp * cy * sr - sp * sy * cr);
}

void CQuaternion::toEulerAngles(CEulerAngles& out, const CQuaternion& q) {
  // This is the sine of the pitch, the same quantity CMatrix::setQuaternion puts negated into
  // m[1][2]. The cutoff, about 0.26 degrees from vertical, also keeps the argument of asin in
  // range.
  const float s = 2.0f * (q.w * q.x - q.z * q.y);
  if (s < -0.99999f || s > 0.99999f) {
    out.x = s < 0.0f ? -kMathHalfPi : kMathHalfPi;
    out.y = atan2Rounded(q.w * q.y - q.z * q.x, 0.5f - q.y * q.y - q.z * q.z);
    out.z = 0.0f;
    return;
  }
  out.x = std::asin(s);
  out.y = atan2Rounded(q.w * q.y + q.z * q.x, 0.5f - q.x * q.x - q.y * q.y);
  out.z = atan2Rounded(q.w * q.z + q.y * q.x, 0.5f - q.x * q.x - q.z * q.z);
}

void CQuaternion::slerp(CQuaternion& out, const CQuaternion& a, const CQuaternion& b, float t) {
  if (t <= 0.0f) {
    out = a;
    return;
  }
  if (t >= 1.0f) {
    out = b;
    return;
  }
  CQuaternion e = b;
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0.0f) {
    // q and -q are the same rotation; negating b makes the dot product positive, so the path takes
    // the shorter arc.
    e = CQuaternion(-b.w, -b.x, -b.y, -b.z);
    d = -d;
  }
  float k0;
  float k1;
  if (d <= 0.99999f) {
    const float s = std::sqrt(1.0f - d * d);
    const float theta = atan2Rounded(s, d);
    k0 = std::sin((1.0f - t) * theta) / s;
    k1 = std::sin(t * theta) / s;
  } else {
    // For nearly equal inputs the sine used as divisor approaches 0, and plain linear weights are
    // accurate enough.
    k0 = 1.0f - t;
    k1 = t;
  }
  out = CQuaternion(k0 * a.w + k1 * e.w, k0 * a.x + k1 * e.x, k0 * a.y + k1 * e.y,
                    k0 * a.z + k1 * e.z);
}

void CQuaternion::log(CQuaternion& out, const CQuaternion& q) {
  float theta;
  // The two clamps keep acos within its domain when w has drifted past +-1 by rounding.
  if (q.w <= -1.0f) {
    theta = kMathPi;
  } else if (q.w >= 1.0f) {
    theta = 0.0f;
  } else {
    theta = std::acos(q.w);
  }
  // The vector part is sin(theta) times the unit axis: the logarithm is the
  // axis times theta, so the part is scaled by theta / |part|.
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  const float scale = length > 0.0f ? theta / length : 0.0f;
  out = CQuaternion(0.0f, q.x * scale, q.y * scale, q.z * scale);
}

void CQuaternion::exp(CQuaternion& out, const CQuaternion& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len == 0.0f) {
    out.identity();
    return;
  }
  const float k = std::sin(len) / len;
  out = CQuaternion(std::cos(len), v.x * k, v.y * k, v.z * k);
}

void CQuaternion::squadControlPoint(CQuaternion& out, const CQuaternion& prev, const CQuaternion& q,
                                    const CQuaternion& next) {
  // The conjugate is the inverse of a unit quaternion. Its negation is the
  // same rotation but takes the logarithms below onto the far branch (angles
  // near pi), which breaks the smoothness of the curve across its keys.
  const CQuaternion inv(q.w, -q.x, -q.y, -q.z);
  CQuaternion a;
  CQuaternion b;
  log(a, hamilton(inv, next));
  log(b, hamilton(inv, prev));
  // Averages the two neighbour offsets, seen from q, with a factor of -1/4. For evenly spaced keys
  // on one axis the logarithms cancel, exp returns the identity and the control point is q itself.
  const CQuaternion sum((a.w + b.w) * -0.25f, (a.x + b.x) * -0.25f, (a.y + b.y) * -0.25f,
                        (a.z + b.z) * -0.25f);
  CQuaternion e;
  exp(e, sum);
  out = hamilton(q, e);
}

void CQuaternion::squad(CQuaternion& out, const CQuaternion& q1, const CQuaternion& q2,
                        const CQuaternion& s1, const CQuaternion& s2, float t) {
  CQuaternion outer;
  CQuaternion inner;
  slerp(outer, q1, q2, t);
  slerp(inner, s1, s2, t);
  // The weight is 0 at t = 0 and t = 1 and peaks at 0.5 in the middle, so the curve passes through
  // q1 and q2 and is only drawn towards s1 and s2 between them.
  slerp(out, outer, inner, 2.0f * t * (1.0f - t));
}

void CQuaternion::fromXform(CQuaternion& out, const CXform& xform) {
  const float(&R)[4][4] = xform.m;
  const float trace = R[0][0] + R[1][1] + R[2][2];
  if (trace > 0.0f) {
    // For a rotation the trace is 4w^2 - 1, so s is 2w and f is 1 / (4w); the identity has trace
    // 3, s = 2 and w = 1. The differences below have the opposite order to a CMatrix because a
    // CXform holds the transpose.
    const float s = std::sqrt(trace + 1.0f);
    const float f = 0.5f / s;
    out = CQuaternion(s * 0.5f, (R[1][2] - R[2][1]) * f, (R[2][0] - R[0][2]) * f,
                      (R[0][1] - R[1][0]) * f);
    return;
  }
  // The largest diagonal element keeps the square root well away from zero.
  if (R[1][1] < R[0][0] && R[2][2] < R[0][0]) {
    // Here s is 2|x|. A half turn about x has diagonal (1, -1, -1), which gives s = 2, x = 1 and w
    // = 0. The other two branches do the same for y and z, and ties fall through to them.
    const float s = std::sqrt(R[0][0] - R[1][1] - R[2][2] + 1.0f);
    const float f = 0.5f / s;
    out = CQuaternion((R[1][2] - R[2][1]) * f, s * 0.5f, (R[0][1] + R[1][0]) * f,
                      (R[0][2] + R[2][0]) * f);
  } else if (R[1][1] >= R[0][0] && R[2][2] < R[1][1]) {
    const float s = std::sqrt(R[1][1] - R[0][0] - R[2][2] + 1.0f);
    const float f = 0.5f / s;
    out = CQuaternion((R[2][0] - R[0][2]) * f, (R[0][1] + R[1][0]) * f, s * 0.5f,
                      (R[1][2] + R[2][1]) * f);
  } else {
    const float s = std::sqrt(R[2][2] - R[0][0] - R[1][1] + 1.0f);
    const float f = 0.5f / s;
    out = CQuaternion((R[0][1] - R[1][0]) * f, (R[0][2] + R[2][0]) * f, (R[1][2] + R[2][1]) * f,
                      s * 0.5f);
  }
}
