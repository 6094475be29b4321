#pragma once

// Small vector helpers the box actor's sources share.

#include "base/math/matrix.h"
#include "base/math/vector.h"

namespace box_actor_detail {

inline CVector toVector(const float* v) { return CVector(v[0], v[1], v[2]); }

/// m v.
inline CVector rotate(const CMatrix& m, const CVector& v) {
  CVector out;
  m.multiplyVector(out, v);
  return out;
}

/// m^T v: a world vector in the frame m turns to world.
inline CVector rotateTransposed(const CMatrix& m, const CVector& v) {
  return CVector(m.getColumn(0).dot(v), m.getColumn(1).dot(v), m.getColumn(2).dot(v));
}

}  // namespace box_actor_detail
