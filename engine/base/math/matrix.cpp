/*
 * Builds 3x3 rotations from Euler angles, a quaternion or a facing direction, reads the angles
 * back, and multiplies, applies and checks such matrices. Each setter overwrites all nine floats,
 * so nothing depends on what the matrix held before. Products are completed in a local and stored
 * last, which is what lets an output also be an input. The checks only report and leave the matrix
 * as it is.
 */
#include "base/math/matrix.h"

#include <cmath>

#include "base/math/euler_extract.h"
#include "base/math/quaternion.h"

void CMatrix::identity() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void CMatrix::setEulerAngles(const CEulerAngles& e) {
  const float cp = std::cos(e.x);
  const float sp = std::sin(e.x);
  const float cy = std::cos(e.y);
  const float sy = std::sin(e.y);
  const float cr = std::cos(e.z);
  const float sr = std::sin(e.z);
  m[0][0] = cy * cr + sy * sp * sr;
  m[0][1] = sy * sp * cr - cy * sr;
  m[0][2] = sy * cp;
  m[1][0] = cp * sr;
  m[1][1] = cp * cr;
  m[1][2] = -sp;
  m[2][0] = cy * sp * sr - sy * cr;
  m[2][1] = sy * sr + cy * sp * cr;
  m[2][2] = cp * cy;
}

void CMatrix::getEulerAngles(CEulerAngles& out) const {
  // The pitch stands alone in m[1][2] as -sin(pitch), so it is recovered first. While c is large
  // enough, cos(pitch) is a common positive factor of both arguments in each atan2 below and
  // cancels.
  const float c = pitchFromSine(-m[1][2], out.x);
  if (c >= 1e-7f) {
    out.y = atan2Rounded(m[0][2], m[2][2]);
    out.z = atan2Rounded(m[1][0], m[1][1]);
  } else {
    out.z = 0.0f;
    // At pitch +pi/2 these two elements reduce to the sine and cosine of yaw - roll, at -pi/2 to
    // those of yaw + roll. Yaw 0.3 with roll 0.2 therefore comes back as 0.1 or 0.5.
    out.y = atan2Rounded(-m[2][0], m[0][0]);
  }
}

void CMatrix::setQuaternion(const CQuaternion& q) {
  // Dividing by the squared length removes any scale: tripling q makes the products nine times
  // larger and s nine times smaller. The length must not be zero.
  const float s = 2.0f / (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  m[0][0] = 1.0f - s * (yy + zz);
  m[0][1] = s * (xy - wz);
  m[0][2] = s * (xz + wy);
  m[1][0] = s * (xy + wz);
  m[1][1] = 1.0f - s * (xx + zz);
  m[1][2] = s * (yz - wx);
  m[2][0] = s * (xz - wy);
  m[2][1] = s * (yz + wx);
  m[2][2] = 1.0f - s * (xx + yy);
}

void CMatrix::setDirection(const CVector& dir) {
  const float h = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  CVector right;
  CVector up;
  if (h >= 1e-4f) {
    right.set(dir.z / h, 0.0f, -dir.x / h);
    // This is dir x right written out, so up is perpendicular to both and its y is never negative
    // here.
    up.set(-dir.x * dir.y / h, h, -dir.z * dir.y / h);
  } else {
    right.set(1.0f, 0.0f, 0.0f);
    up.set(0.0f, 0.0f, -dir.y);
  }
  m[0][0] = right.x, m[1][0] = right.y, m[2][0] = right.z;
  m[0][1] = up.x, m[1][1] = up.y, m[2][1] = up.z;
  m[0][2] = dir.x, m[1][2] = dir.y, m[2][2] = dir.z;
}

void CMatrix::multiplyVector(CVector& out, const CVector& v) const {
  const CVector r(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
  out = r;
}

void CMatrix::transformVector(CVector& out, const CMatrix& mat, const CVector& v) {
  mat.multiplyVector(out, v);
}

bool CMatrix::operator==(const CMatrix& o) const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(m[r][c] == o.m[r][c])) return false;
  return true;
}

bool CMatrix::isNear(const CMatrix& other, float tolerance) const {
  const float threshold = 1.0f - tolerance;
  for (int r = 0; r < 3; ++r) {
    // For unit rows the dot product is the cosine of the angle between them. The negated form
    // makes a NaN count as not near.
    if (!(getRow(r).dot(other.getRow(r)) >= threshold)) return false;
  }
  return true;
}

bool CMatrix::isNotOrthonormal() const {
  // Written as "not within" so that a NaN element counts as not orthonormal.
  auto off = [](float value) { return !(std::fabs(value) <= 0.01f); };
  for (int i = 0; i < 3; ++i) {
    if (off(getRow(i).lengthSquared() - 1.0f)) return true;
    if (off(getColumn(i).lengthSquared() - 1.0f)) return true;
  }
  return off(getRow(0).dot(getRow(1))) || off(getRow(0).dot(getRow(2))) ||
         off(getRow(1).dot(getRow(2)));
}

bool CMatrix::isMirrored() const {
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return det < 0.0f;
}

void multiplyMatrix3(CMatrix& out, const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  out = r;
}
