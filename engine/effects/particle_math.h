#pragma once

// Inline forms of the few base math operations that the particle loops run
// once or more per particle. Each does the arithmetic of its base operation
// in the same order (the build contracts no multiply-add), so a loop over
// thousands of particles makes no call per particle and still gives the
// same bits as the base operation would.

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

/// CXform::transformPoint: p . linear + translation.
inline CVector particlePointToWorld(const CVector& p, const CXform& x) {
  return CVector(p.x * x.m[0][0] + p.y * x.m[1][0] + p.z * x.m[2][0] + x.m[3][0],
                 p.x * x.m[0][1] + p.y * x.m[1][1] + p.z * x.m[2][1] + x.m[3][1],
                 p.x * x.m[0][2] + p.y * x.m[1][2] + p.z * x.m[2][2] + x.m[3][2]);
}

/// CMatrix::multiplyVector: m × v.
inline CVector particleRotate(const CMatrix& m, const CVector& v) {
  return CVector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                 m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                 m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

/// CBoundingBox::includeSphere: the box grows by the cube around the sphere.
inline void particleIncludeSphere(CBoundingBox& box, const CVector& centre, float radius) {
  const CVector lo(centre.x - radius, centre.y - radius, centre.z - radius);
  const CVector hi(centre.x + radius, centre.y + radius, centre.z + radius);
  if (lo.x < box.min.x) box.min.x = lo.x;
  if (lo.y < box.min.y) box.min.y = lo.y;
  if (lo.z < box.min.z) box.min.z = lo.z;
  if (hi.x > box.max.x) box.max.x = hi.x;
  if (hi.y > box.max.y) box.max.y = hi.y;
  if (hi.z > box.max.z) box.max.z = hi.z;
}
