/*
 * Works on plain float arrays supplied by the caller and keeps no state between calls. The matrix
 * builder orthonormalises two axes, derives the third by cross product and accepts the result
 * through rbIsRotationValid. The four quaternion products share one Hamilton formula and differ
 * only in which vector parts are negated. rbQtoR and rbRtoQ are inverses up to the quaternion's
 * sign, so a sign convention changed in one must change in the other.
 */
#include "dynamics/rbx_math.h"

#include <cmath>

void rbNormalize3(float* v) {
  const float ax = std::fabs(v[0]);
  const float ay = std::fabs(v[1]);
  const float az = std::fabs(v[2]);
  // Dividing by the largest component first keeps the squares in range for
  // vectors near the limits of float.
  int big = 0;
  if (ay > ax) big = 1;
  if (az > (big == 0 ? ax : ay)) big = 2;
  const float l = std::fabs(v[big]);
  if (l == 0.0f) {
    v[0] = 1.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
    return;
  }
  const int i1 = big == 0 ? 1 : 0;
  const int i2 = big == 2 ? 1 : 2;
  const float a = v[i1] / l;
  const float b = v[i2] / l;
  // The largest component divided by itself counts as 1, hence the added 1.0f. For (3, 0, 4), a is
  // 0.75, s is 0.8 and the result is (0.6, 0, 0.8).
  const float s = 1.0f / std::sqrt(a * a + b * b + 1.0f);
  v[big] = v[big] > 0.0f ? s : -s;
  v[i1] = a * s;
  v[i2] = b * s;
}

void rbNormalize4(float* q) {
  const float l = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // A NaN sum fails this test as well and gives the identity.
  if (l > 0.0f) {
    const float s = 1.0f / std::sqrt(l);
    q[0] *= s;
    q[1] *= s;
    q[2] *= s;
    q[3] *= s;
  } else {
    q[0] = 1.0f;
    q[1] = 0.0f;
    q[2] = 0.0f;
    q[3] = 0.0f;
  }
}

void rbRSetIdentity(float* R) {
  for (int i = 0; i < 12; ++i) R[i] = 0.0f;
  R[0] = 1.0f;
  R[5] = 1.0f;
  R[10] = 1.0f;
}

namespace {

// One orthonormalisation pass; false when an axis vanishes.
bool orthonormalise(float* a, float* b) {
  float l = std::sqrt(rbDot3(a, a));
  if (l <= 0.0f) return false;
  a[0] /= l;
  a[1] /= l;
  a[2] /= l;
  // With a already of unit length, k is the length of b along a. For a = (1, 0, 0) and b = (5, 3,
  // 0), k is 5 and b is left as (0, 3, 0).
  const float k = rbDot3(a, b);
  b[0] -= k * a[0];
  b[1] -= k * a[1];
  b[2] -= k * a[2];
  l = std::sqrt(rbDot3(b, b));
  if (l <= 0.0f) return false;
  b[0] /= l;
  b[1] /= l;
  b[2] /= l;
  return true;
}

void writeColumns(float* R, const float* a, const float* b) {
  float c[3];
  rbCross3(c, a, b);
  for (int i = 0; i < 3; ++i) {
    R[4 * i + 0] = a[i];
    R[4 * i + 1] = b[i];
    R[4 * i + 2] = c[i];
    R[4 * i + 3] = 0.0f;
  }
}

}  // namespace

void rbRFrom2Axes(float* R, const float* a, const float* b) {
  // Copies, because orthonormalise changes its arguments and a and b must stay as given.
  float u[3] = {a[0], a[1], a[2]};
  float v[3] = {b[0], b[1], b[2]};
  for (int pass = 0; pass < 2; ++pass) {
    if (!orthonormalise(u, v)) return;
    writeColumns(R, u, v);
    if (rbIsRotationValid(R)) return;
  }
  rbRSetIdentity(R);
}

bool rbIsRotationValid(const float* R) {
  const float det = R[0] * (R[5] * R[10] - R[6] * R[9]) - R[1] * (R[4] * R[10] - R[6] * R[8]) +
                    R[2] * (R[4] * R[9] - R[5] * R[8]);
  // A reflection has determinant -1 and fails, and so does a matrix whose determinant is NaN.
  return std::fabs(det - 1.0f) < 2.3841858e-06f && R[3] == 0.0f && R[7] == 0.0f && R[11] == 0.0f;
}

namespace {

// Hamilton product of (bw, bv) and (cw, cv) with the vector parts already
// conjugated as the caller wants.
void hamilton(float* qa, float bw, float bx, float by, float bz, float cw, float cx, float cy,
              float cz) {
  qa[0] = bw * cw - bx * cx - by * cy - bz * cz;
  qa[1] = bw * cx + bx * cw + by * cz - bz * cy;
  qa[2] = bw * cy + by * cw + bz * cx - bx * cz;
  qa[3] = bw * cz + bz * cw + bx * cy - by * cx;
}

}  // namespace

void rbQMultiply0(float* qa, const float* qb, const float* qc) {
  hamilton(qa, qb[0], qb[1], qb[2], qb[3], qc[0], qc[1], qc[2], qc[3]);
}

// For a unit quaternion the conjugate is the inverse rotation, so passing the same one twice gives
// (1, 0, 0, 0) up to rounding.
void rbQMultiply1(float* qa, const float* qb, const float* qc) {
  hamilton(qa, qb[0], -qb[1], -qb[2], -qb[3], qc[0], qc[1], qc[2], qc[3]);
}

void rbQMultiply2(float* qa, const float* qb, const float* qc) {
  hamilton(qa, qb[0], qb[1], qb[2], qb[3], qc[0], -qc[1], -qc[2], -qc[3]);
}

void rbQMultiply3(float* qa, const float* qb, const float* qc) {
  hamilton(qa, qb[0], -qb[1], -qb[2], -qb[3], qc[0], -qc[1], -qc[2], -qc[3]);
}

void rbQtoR(const float* q, float* R) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  R[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  R[1] = 2.0f * (x * y - w * z);
  R[2] = 2.0f * (x * z + w * y);
  R[4] = 2.0f * (x * y + w * z);
  R[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  R[6] = 2.0f * (y * z - w * x);
  R[8] = 2.0f * (x * z - w * y);
  R[9] = 2.0f * (y * z + w * x);
  R[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

void rbRtoQ(const float* R, float* q) {
  const float t = R[0] + R[5] + R[10];
  // For a rotation t + 1 is 4 w squared, so in this branch |w| is at least 0.5 and the divisor s,
  // which is 2 |w|, is at least 1.
  if (t >= 0.0f) {
    const float s = std::sqrt(t + 1.0f);
    q[0] = s * 0.5f;
    const float h = 0.5f / s;
    q[1] = (R[9] - R[6]) * h;
    q[2] = (R[2] - R[8]) * h;
    q[3] = (R[4] - R[1]) * h;
    return;
  }
  // The off-diagonal sums give 4 times the products of two components and the
  // differences 4 w times one; dividing by the largest component keeps it exact.
  if (R[0] >= R[5] && R[0] >= R[10]) {
    // Here s is 2 |x|, and it exceeds 1 because t is negative and x is the largest of the vector
    // part. A half turn about x has diagonal 1, -1, -1, so s is 2 and q is (0, 1, 0, 0).
    const float s = std::sqrt(1.0f + R[0] - R[5] - R[10]);
    const float h = 0.5f / s;
    q[1] = s * 0.5f;
    q[2] = (R[1] + R[4]) * h;
    q[3] = (R[2] + R[8]) * h;
    q[0] = (R[9] - R[6]) * h;
  } else if (R[5] >= R[10]) {
    const float s = std::sqrt(1.0f + R[5] - R[0] - R[10]);
    const float h = 0.5f / s;
    q[2] = s * 0.5f;
    q[1] = (R[1] + R[4]) * h;
    q[3] = (R[6] + R[9]) * h;
    q[0] = (R[2] - R[8]) * h;
  } else {
    const float s = std::sqrt(1.0f + R[10] - R[0] - R[5]);
    const float h = 0.5f / s;
    q[3] = s * 0.5f;
    q[1] = (R[2] + R[8]) * h;
    q[2] = (R[6] + R[9]) * h;
    q[0] = (R[4] - R[1]) * h;
  }
}

// The result is a rate, not a rotation: for q = (1, 0, 0, 0) and w = (0, 0, 2) it is (0, 0, 0, 1).
// Adding a finite step of it lengthens q, so the sum must be normalised again to stay a rotation.
void rbDQfromW(const float* w, const float* q, float* dq) {
  dq[0] = -(w[0] * q[1] + w[1] * q[2] + w[2] * q[3]) * 0.5f;
  dq[1] = (w[0] * q[0] + w[1] * q[3] - w[2] * q[2]) * 0.5f;
  dq[2] = (w[1] * q[0] + w[2] * q[1] - w[0] * q[3]) * 0.5f;
  dq[3] = (w[2] * q[0] + w[0] * q[2] - w[1] * q[1]) * 0.5f;
}
