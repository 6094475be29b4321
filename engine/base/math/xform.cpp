/*
 * Builds, combines, inverts and blends transforms for row-vector points. Constructions from angles
 * or a direction first fill a CMatrix and then pass through setPosMatrix or setInversePosMatrix,
 * which place the linear part and the translation. Products and the inverse work on local copies
 * and write the output last, so an output can also be an input. Interpolation splits each
 * transform into row scales, a rotation and a translation, blends these apart and puts them
 * together again.
 */
#include "base/math/xform.h"

#include <cmath>

#include "base/math/euler_extract.h"
#include "base/core/fatal_error.h"

namespace {

// The twelve floats that make up a transform, without the fourth column, so
// that products can be computed before the output (which may alias an input)
// is written.
struct SAffine {
  float r[4][3];
};

SAffine affineOf(const CXform& x) {
  SAffine a;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) a.r[i][j] = x.m[i][j];
  return a;
}

// Writes three floats per row, so the fourth column of out keeps its content.
void store(CXform& out, const SAffine& a) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = a.r[i][j];
}

// Takes the elements row by row and leaves the translation alone; callers that want it zero must
// clear it themselves.
void setLinear(CXform& x, float a00, float a01, float a02, float a10, float a11, float a12,
               float a20, float a21, float a22) {
  x.m[0][0] = a00, x.m[0][1] = a01, x.m[0][2] = a02;
  x.m[1][0] = a10, x.m[1][1] = a11, x.m[1][2] = a12;
  x.m[2][0] = a20, x.m[2][1] = a21, x.m[2][2] = a22;
}

void setTranslationFloats(CXform& x, float tx, float ty, float tz) {
  x.m[3][0] = tx;
  x.m[3][1] = ty;
  x.m[3][2] = tz;
}

// Translation of a world-to-local transform whose linear part is already in
// place: -(pos . column j).
void setInverseTranslation(CXform& x, const CVector& pos) {
  for (int j = 0; j < 3; ++j)
    x.m[3][j] = -(pos.x * x.m[0][j] + pos.y * x.m[1][j] + pos.z * x.m[2][j]);
}

}  // namespace

void CXform::setIdentity() {
  identity();
  clearTranslation();
}

void CXform::identity() { setLinear(*this, 1, 0, 0, 0, 1, 0, 0, 0, 1); }

void CXform::clearTranslation() { setTranslationFloats(*this, 0, 0, 0); }

void CXform::setTranslation(const CVector& v) {
  identity();
  setTranslationFloats(*this, v.x, v.y, v.z);
}

void CXform::setUniformScale(float s) {
  setLinear(*this, s, 0, 0, 0, s, 0, 0, 0, s);
  clearTranslation();
}

void CXform::setScale(const CVector& scale) {
  setLinear(*this, scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z);
  clearTranslation();
}

void CXform::setScaleAbout(const CVector& scale, const CVector& centre) {
  setLinear(*this, scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z);
  // p' = scale * p + (1 - scale) * centre, which maps the centre to itself. With scale 2 and
  // centre 1, x = 2 goes to 4 - 1 = 3.
  setTranslationFloats(*this, (1.0f - scale.x) * centre.x, (1.0f - scale.y) * centre.y,
                       (1.0f - scale.z) * centre.z);
}

void CXform::setRotationX(float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  // A positive angle turns +y towards +z.
  setLinear(*this, 1, 0, 0, 0, c, s, 0, -s, c);
  clearTranslation();
}

void CXform::setRotationY(float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  // A positive angle turns +z towards +x.
  setLinear(*this, c, 0, -s, 0, 1, 0, s, 0, c);
  clearTranslation();
}

void CXform::setRotationZ(float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  // A positive angle turns +x towards +y.
  setLinear(*this, c, s, 0, -s, c, 0, 0, 0, 1);
  clearTranslation();
}

void CXform::setPosEuler(const CVector& pos, const CEulerAngles& e) {
  CMatrix mat;
  mat.setEulerAngles(e);
  setPosMatrix(pos, mat);
}

void CXform::setPosMatrix(const CVector& pos, const CMatrix& mat) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = mat.m[j][i];
  setTranslationFloats(*this, pos.x, pos.y, pos.z);
}

void CXform::setPosDirection(const CVector& pos, const CVector& dir) {
  CMatrix mat;
  mat.setDirection(dir);
  setPosMatrix(pos, mat);
}

void CXform::setInversePosEuler(const CVector& pos, const CEulerAngles& e) {
  CMatrix mat;
  mat.setEulerAngles(e);
  setInversePosMatrix(pos, mat);
}

void CXform::setInversePosMatrix(const CVector& pos, const CMatrix& mat) {
  // Copied without transposing: the forward transform holds the transpose of mat, and for a
  // rotation the transpose is the inverse. A mat that carries scale would not give the inverse
  // here.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = mat.m[i][j];
  // Must follow the copy, because it reads the new linear part.
  setInverseTranslation(*this, pos);
}

void CXform::setInversePosDirection(const CVector& pos, const CVector& dir) {
  CMatrix mat;
  mat.setDirection(dir);
  setInversePosMatrix(pos, mat);
}

void CXform::setRotationQuat(const CQuaternion& q) {
  CMatrix mat;
  mat.setQuaternion(q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = mat.m[j][i];
}

void CXform::fromQuaternion(CXform& out, const CQuaternion& q) {
  // setRotationQuat leaves the translation as it was, so it has to be cleared separately.
  out.setRotationQuat(q);
  out.clearTranslation();
}

void CXform::getMatrix(CMatrix& out) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = m[j][i];
}

void CXform::getTransposedMatrix(CMatrix& out) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = m[i][j];
}

void CXform::getEulerAngles(CEulerAngles& out) const {
  // Reciprocal column lengths, with 0 for an empty column to avoid dividing by zero. Column scales
  // arise when a scale is applied after the rotation.
  float f[3];
  for (int j = 0; j < 3; ++j) {
    const float c = CVector(m[0][j], m[1][j], m[2][j]).length();
    f[j] = c == 0.0f ? 0.0f : 1.0f / c;
  }
  // Writes the pitch to out.x; the returned value then decides whether yaw and roll can be told
  // apart.
  const float c = pitchFromSine(-m[2][1] * f[1], out.x);
  if (c >= 1e-7f) {
    out.y = atan2Rounded(m[2][0] * f[0], m[2][2] * f[2]);
    // Needs no scale factor: both elements come from column 1, so a common positive scale cancels
    // in the quotient.
    out.z = atan2Rounded(m[0][1], m[1][1]);
  } else {
    // Looking straight up or down, yaw and roll turn about the same axis. Roll is set to 0 and yaw
    // takes the combined angle, so pitch pi/2, yaw 0.3, roll 0.2 reads back as yaw 0.1.
    out.z = 0.0f;
    out.y = atan2Rounded(-m[0][2] * f[2], m[0][0] * f[0]);
  }
}

void CXform::transformPoint(CVector& out, const CVector& p, const CXform& x) {
  // The result is completed in r before out is written; transformPointInPlace relies on this, as
  // it passes p as both.
  const CVector r(p.x * x.m[0][0] + p.y * x.m[1][0] + p.z * x.m[2][0] + x.m[3][0],
                  p.x * x.m[0][1] + p.y * x.m[1][1] + p.z * x.m[2][1] + x.m[3][1],
                  p.x * x.m[0][2] + p.y * x.m[1][2] + p.z * x.m[2][2] + x.m[3][2]);
  out = r;
}

void transformPoint(CVector& out, const CVector& p, const CXform& xform) {
  CXform::transformPoint(out, p, xform);
}

void CXform::transformPointInPlace(CVector& p, const CXform& xform) { transformPoint(p, p, xform); }

void CXform::rotateVector(CVector& out, const CVector& v) const {
  const CVector r(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
  out = r;
}

void CXform::multiply(CXform& out, const CXform& other) const {
  const SAffine a = affineOf(*this);
  const SAffine b = affineOf(other);
  SAffine r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
  // The translation of a goes through the linear part of b before b's own is added. Moving by (0,
  // 0, 1) and then turning a quarter about y ends at (1, 0, 0).
  for (int j = 0; j < 3; ++j)
    r.r[3][j] = a.r[3][0] * b.r[0][j] + a.r[3][1] * b.r[1][j] + a.r[3][2] * b.r[2][j] + b.r[3][j];
  store(out, r);
}

CXform& CXform::operator*=(const CXform& other) {
  // Output and left operand are the same object, which works because multiply copies both operands
  // first.
  multiply(*this, other);
  return *this;
}

void CXform::concatenate(CXform& out, const CXform& a, const CXform& b) { a.multiply(out, b); }

void CXform::inverse(CXform& out, const CXform& x) {
  const SAffine a = affineOf(x);
  const float(&R)[4][3] = a.r;
  // Expanded down the first column.
  const float det = R[0][0] * (R[1][1] * R[2][2] - R[2][1] * R[1][2]) -
                    R[1][0] * (R[0][1] * R[2][2] - R[2][1] * R[0][2]) +
                    R[2][0] * (R[0][1] * R[1][2] - R[0][2] * R[1][1]);
  // Checked before the division. Only an exact 0 stops here, but a product that underflows counts
  // too: a uniform scale of 1e-16 has determinant 1e-48, which rounds to 0.
  if (det == 0.0f) FATAL_ERROR("inverse() - Singular matrix");
  const float k = 1.0f / det;
  // The linear part is the transposed cofactor matrix times 1 / det, so scale and shear are undone
  // as well as rotation.
  SAffine r;
  r.r[0][0] = (R[1][1] * R[2][2] - R[1][2] * R[2][1]) * k;
  r.r[0][1] = (R[0][2] * R[2][1] - R[0][1] * R[2][2]) * k;
  r.r[0][2] = (R[0][1] * R[1][2] - R[0][2] * R[1][1]) * k;
  r.r[1][0] = (R[1][2] * R[2][0] - R[1][0] * R[2][2]) * k;
  r.r[1][1] = (R[0][0] * R[2][2] - R[0][2] * R[2][0]) * k;
  r.r[1][2] = (R[0][2] * R[1][0] - R[0][0] * R[1][2]) * k;
  r.r[2][0] = (R[1][0] * R[2][1] - R[1][1] * R[2][0]) * k;
  r.r[2][1] = (R[0][1] * R[2][0] - R[0][0] * R[2][1]) * k;
  r.r[2][2] = (R[0][0] * R[1][1] - R[0][1] * R[1][0]) * k;
  // Uses the inverse linear part, so it must come after it. Scale 2 with translation 4 gives -(4 *
  // 0.5) = -2.
  for (int j = 0; j < 3; ++j)
    r.r[3][j] = -(R[3][0] * r.r[0][j] + R[3][1] * r.r[1][j] + R[3][2] * r.r[2][j]);
  store(out, r);
}

void CXform::orthonormalize() {
  CVector forward = getRow(2);
  forward.normalize();
  // The old row 1 only settles the roll about forward, and the old row 0 is ignored. If row 1 is
  // parallel to row 2 the product is zero, and rows 0 and 1 both end as zero.
  CVector right = getRow(1).crossProduct(forward);
  right.normalize();
  // Needs no normalising, being the product of two perpendicular unit vectors.
  const CVector up = forward.crossProduct(right);
  setRow(0, right);
  setRow(1, up);
  setRow(2, forward);
}

bool CXform::operator==(const CXform& o) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(m[i][j] == o.m[i][j])) return false;
  return true;
}

void CXform::interpolate(CXform& out, const CXform& a, const CXform& b, float t) {
  // The ends are copied whole, so they come back exactly instead of through the quaternion round
  // trip.
  if (t <= 0.0f) {
    out = a;
    return;
  }
  if (t >= 1.0f) {
    out = b;
    return;
  }
  CXform na = a;
  CXform nb = b;
  float scaleA[3];
  float scaleB[3];
  for (int i = 0; i < 3; ++i) {
    // Scales are kept apart because the quaternion conversion is given unit rows, and they are
    // read before out is written, since out may be a or b.
    scaleA[i] = a.getRow(i).length();
    scaleB[i] = b.getRow(i).length();
    for (int j = 0; j < 3; ++j) {
      na.m[i][j] = a.m[i][j] / scaleA[i];
      nb.m[i][j] = b.m[i][j] / scaleB[i];
    }
  }
  CQuaternion qa;
  CQuaternion qb;
  CQuaternion q;
  CQuaternion::fromXform(qa, na);
  CQuaternion::fromXform(qb, nb);
  CQuaternion::slerp(q, qa, qb, t);
  const CVector ta(a.m[3][0], a.m[3][1], a.m[3][2]);
  const CVector tb(b.m[3][0], b.m[3][1], b.m[3][2]);
  out.setRotationQuat(q);
  for (int i = 0; i < 3; ++i) {
    // Scales of 1 and 3 at t = 0.25 give 1.5 for the row.
    const float s = scaleA[i] + (scaleB[i] - scaleA[i]) * t;
    for (int j = 0; j < 3; ++j) out.m[i][j] *= s;
  }
  const float u = 1.0f - t;
  setTranslationFloats(out, ta.x * u + tb.x * t, ta.y * u + tb.y * t, ta.z * u + tb.z * t);
}
