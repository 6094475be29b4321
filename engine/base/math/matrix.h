#pragma once

// CMatrix: the 3x3 rotation actors keep as their orientation.
//
// Nine floats row by row, m[r][c]. It acts on column vectors, world = M local,
// so its columns are the local right, up and forward axes in world
// coordinates. For Euler angles it holds exactly the matrix of the angle
// conventions in base/angles.h. Its transpose is the linear part of the
// row-vector CXform (base/xform.h); keep the two product conventions apart.

#include "base/math/angles.h"
#include "base/math/vector.h"

class CQuaternion;

class CMatrix {
 public:
  float m[3][3];

  /// Leaves the elements unset, like a plain record.
  CMatrix() = default;

  void identity();
  /// The Euler matrix: roll, then pitch, then yaw.
  void setEulerAngles(const CEulerAngles& e);
  /// The angles of a rotation; at |pitch| within 0.99999 of pi/2 the roll is 0
  /// and the yaw absorbs it.
  void getEulerAngles(CEulerAngles& out) const;
  /// Rotation of q (need not be of unit length).
  void setQuaternion(const CQuaternion& q);
  /// Columns right, up, dir for a unit direction dir (see CXform::setPosDirection).
  void setDirection(const CVector& dir);

  /// M v. out may alias v.
  void multiplyVector(CVector& out, const CVector& v) const;
  /// The same as m.multiplyVector(out, v).
  static void transformVector(CVector& out, const CMatrix& m, const CVector& v);

  CVector getColumn(int32_t c) const { return CVector(m[0][c], m[1][c], m[2][c]); }
  CVector getRow(int32_t r) const { return CVector(m[r][0], m[r][1], m[r][2]); }

  /// All nine floats equal.
  bool operator==(const CMatrix& o) const;
  /// For each row r, (row r of this) . (row r of other) >= 1 - tolerance.
  bool isNear(const CMatrix& other, float tolerance) const;
  /// A row or column whose squared length differs from 1 by more than 0.01,
  /// or two rows whose dot product exceeds 0.01 in magnitude.
  bool isNotOrthonormal() const;
  /// Negative determinant.
  bool isMirrored() const;
};

static_assert(sizeof(CMatrix) == 36, "CMatrix is stored as nine floats");

/// out = a b. out may alias a or b.
void multiplyMatrix3(CMatrix& out, const CMatrix& a, const CMatrix& b);
