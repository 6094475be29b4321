#pragma once

// CXform: the 4x4 transform (rotation, scale, translation) that moves points
// between frames for models, skeletons, collision, cameras and effects.
//
// Points are ROW vectors: p' = p.x row0 + p.y row1 + p.z row2 + translation.
// Rows 0..2 are the images of the local right, up and forward axes (and may
// carry a scale); only their first three floats are used. The translation is
// in floats 12..14 (row 3). The linear part is the transpose of the CMatrix of
// the same orientation: X[i][j] = M[j][i].
// Products are written in the order the transforms act: a.b applies a first.
// The fourth column (floats 3, 7, 11, 15) is not part of the transform: no
// operation reads it and constructions leave it as it was; after products and
// interpolations it is unchanged from the output's previous content.
// Outputs may alias inputs.

#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"

class CXform {
 public:
  float m[4][4];

  /// Leaves the elements unset, like a plain record.
  CXform() = default;

  // Constructions. "Translation 0" constructions clear the translation; the
  // others say what they do with it.

  /// Identity linear part, translation 0.
  void setIdentity();
  /// Identity linear part, translation unchanged.
  void identity();
  /// Translation 0, linear part unchanged.
  void clearTranslation();
  /// Identity linear part, translation v.
  void setTranslation(const CVector& v);
  /// diag(s, s, s), translation 0.
  void setUniformScale(float s);
  /// diag(scale), translation 0.
  void setScale(const CVector& scale);
  /// diag(scale) about centre: translation (1 - scale) * centre per axis.
  void setScaleAbout(const CVector& scale, const CVector& centre);
  /// Rotations by a radians about x, y or z, translation 0.
  void setRotationX(float a);
  void setRotationY(float a);
  void setRotationZ(float a);
  /// Local-to-world of an object at pos with orientation e / rotation m.
  void setPosEuler(const CVector& pos, const CEulerAngles& e);
  void setPosMatrix(const CVector& pos, const CMatrix& mat);
  /// Local-to-world of an object at pos looking along the unit direction dir:
  /// rows right, up, dir. A direction within 1e-4 of vertical gets right
  /// (1, 0, 0) and up (0, 0, -dir.y).
  void setPosDirection(const CVector& pos, const CVector& dir);
  /// World-to-local: the inverses of the three constructions above.
  void setInversePosEuler(const CVector& pos, const CEulerAngles& e);
  void setInversePosMatrix(const CVector& pos, const CMatrix& mat);
  void setInversePosDirection(const CVector& pos, const CVector& dir);
  /// The pair of transforms of the plane through pos whose local z axis is
  /// the unit direction: setDirection maps world points into the plane's
  /// coordinates (z the height above it), setPosFromAxes maps them back.
  void setDirection(const CVector& pos, const CVector& dir) { setInversePosDirection(pos, dir); }
  void setPosFromAxes(const CVector& pos, const CVector& dir) { setPosDirection(pos, dir); }
  /// Linear part = rotation of q (need not be unit); translation unchanged.
  void setRotationQuat(const CQuaternion& q);
  /// out = rotation of q with translation 0.
  static void fromQuaternion(CXform& out, const CQuaternion& q);

  // Queries and products.

  void getPosition(CVector& out) const { out.set(m[3][0], m[3][1], m[3][2]); }
  /// The CMatrix of the linear part (its transpose).
  void getMatrix(CMatrix& out) const;
  /// The three rows as they stand: the inverse rotation of a pure rotation.
  void getTransposedMatrix(CMatrix& out) const;
  /// The Euler angles of the linear part, column scales removed.
  void getEulerAngles(CEulerAngles& out) const;
  /// p . linear + translation. The member and the free transformPoint are the same.
  static void transformPoint(CVector& out, const CVector& p, const CXform& xform);
  static void transformPointInPlace(CVector& p, const CXform& xform);
  /// v . linear, without translation.
  void rotateVector(CVector& out, const CVector& v) const;
  /// out = this . other.
  void multiply(CXform& out, const CXform& other) const;
  /// this = this . other.
  CXform& operator*=(const CXform& other);
  /// out = a . b.
  static void concatenate(CXform& out, const CXform& a, const CXform& b);
  /// General inverse. A linear part with determinant exactly 0 is the fatal
  /// error "inverse() - Singular matrix".
  static void inverse(CXform& out, const CXform& xform);
  /// Keeps row 2's direction (normalised) and rebuilds rows 0 and 1 from it.
  void orthonormalize();
  /// The nine linear and three translation floats all equal.
  bool operator==(const CXform& o) const;
  /// Blend of a and b: rotations by slerp, row scales and translation linearly.
  /// t <= 0 copies a, t >= 1 copies b. Rows are expected to be non-zero.
  static void interpolate(CXform& out, const CXform& a, const CXform& b, float t);

  CVector getRow(int32_t r) const { return CVector(m[r][0], m[r][1], m[r][2]); }
  void setRow(int32_t r, const CVector& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }
};

static_assert(sizeof(CXform) == 64, "CXform is stored as sixteen floats");

/// The same as CXform::transformPoint.
void transformPoint(CVector& out, const CVector& p, const CXform& xform);
