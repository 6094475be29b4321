/*
 * Provides product, inverse, transpose and vector transform for 4x4 matrices stored as flat float
 * arrays, with element (i, j) at i * 4 + j. Both inverse functions first reduce the input to
 * twelve 2x2 sub-determinants and hand them to one shared routine; they differ only in whether a
 * zero determinant is tested. Each result is assembled in a local array and copied out at the end,
 * so writing over an input is allowed.
 */
#include "base/math/matrix4.h"

#include <cstring>

// Multiplies, inverts and transposes 4x4 matrices held as flat arrays of sixteen floats, and
// applies them to row vectors.
void multiplyMatrix4(float* out, const float* a, const float* b) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                     a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
  std::memcpy(out, r, sizeof(r));
}

namespace {

// The 2x2 sub-determinants of the upper (s) and lower (c) row pairs: the
// determinant and every cofactor are built from them.
struct SSubDeterminants {
  explicit SSubDeterminants(const float* m)
      : s0(m[0] * m[5] - m[4] * m[1]),
        s1(m[0] * m[6] - m[4] * m[2]),
        s2(m[0] * m[7] - m[4] * m[3]),
        s3(m[1] * m[6] - m[5] * m[2]),
        s4(m[1] * m[7] - m[5] * m[3]),
        s5(m[2] * m[7] - m[6] * m[3]),
        c5(m[10] * m[15] - m[14] * m[11]),
        c4(m[9] * m[15] - m[13] * m[11]),
        c3(m[9] * m[14] - m[13] * m[10]),
        c2(m[8] * m[15] - m[12] * m[11]),
        c1(m[8] * m[14] - m[12] * m[10]),
        c0(m[8] * m[13] - m[12] * m[9]) {}

  // Expansion along the upper row pair: each s is multiplied by the c of the two columns it does
  // not use, so s0 (columns 0, 1) goes with c5 (columns 2, 3). For rows (2,0,1,0), (1,3,0,0),
  // (0,1,4,0), (5,-2,3,1) this gives 6 * 4 - (-1) * 1 = 25, the other terms being 0.
  float determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }

  float s0, s1, s2, s3, s4, s5;
  float c5, c4, c3, c2, c1, c0;
};

// The inverse from m's sub-determinants: each cofactor over the determinant.
void invertWith(float* out, const float* m, const SSubDeterminants& d) {
  const float s0 = d.s0, s1 = d.s1, s2 = d.s2, s3 = d.s3, s4 = d.s4, s5 = d.s5;
  const float c0 = d.c0, c1 = d.c1, c2 = d.c2, c3 = d.c3, c4 = d.c4, c5 = d.c5;
  const float det = d.determinant();
  const float k = 1.0f / det;
  float r[16];
  // The cofactors are stored transposed, as an inverse needs. Columns 0 and 1 of the result use
  // the c values, because leaving out row 0 or 1 keeps the lower pair whole; columns 2 and 3 use
  // the s values for the same reason.
  r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * k;
  r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k;
  r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * k;
  r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k;
  r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * k;
  r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * k;
  r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k;
  r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * k;
  r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * k;
  r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k;
  r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * k;
  r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k;
  r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * k;
  r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * k;
  r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k;
  r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * k;
  std::memcpy(out, r, sizeof(r));
}

}  // namespace

bool tryInvertMatrix4(float* out, const float* m) {
  const SSubDeterminants d(m);
  // Only a determinant of exactly 0 is refused; a tiny one still goes on to the division.
  if (d.determinant() == 0.0f) return false;
  invertWith(out, m, d);
  return true;
}

void invertMatrix4(float* out, const float* m) { invertWith(out, m, SSubDeterminants(m)); }

void transposeMatrix4(float* out, const float* m) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[j * 4 + i] = m[i * 4 + j];
  std::memcpy(out, r, sizeof(r));
}

void transformVector4(float* out, const float* v, const float* m) {
  float r[4];
  // All four components are summed and there is no division by the fourth, so a caller that wants
  // a projected point has to divide itself.
  for (int j = 0; j < 4; ++j)
    r[j] = v[0] * m[0 * 4 + j] + v[1] * m[1 * 4 + j] + v[2] * m[2 * 4 + j] + v[3] * m[3 * 4 + j];
  std::memcpy(out, r, sizeof(r));
}
