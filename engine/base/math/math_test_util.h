/*
 * Gives the math tests comparisons that report the differing values when they fail, along with
 * ready-made identity matrices and transforms. The tolerant checks go component by component
 * through nearFloat, so the tolerance is absolute and does not scale with the size of the values.
 * Most return an AssertionResult, which EXPECT_TRUE prints on failure.
 */
#pragma once

// Approximate-equality helpers for the math tests: vectors, quaternions,
// matrices and transforms, plus bit-exact float comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

// Copies the bytes, since reading a float through an integer pointer is undefined behaviour.
// Comparing bits tells 0 from -0 and lets a NaN match itself, which == does not.
inline uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The bound is inclusive, so tol = 0 demands equal values. A NaN on either side fails, and so do
// two equal infinities, whose difference is NaN.
inline bool nearFloat(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

inline ::testing::AssertionResult vectorNear(const CVector& a, const CVector& b,
                                             float tol = 1e-5f) {
  if (nearFloat(a.x, b.x, tol) && nearFloat(a.y, b.y, tol) && nearFloat(a.z, b.z, tol))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

/// Exact equality, reported by component (0 and -0 count as equal).
inline ::testing::AssertionResult vectorEq(const CVector& a, const CVector& b) {
  if (a.x == b.x && a.y == b.y && a.z == b.z) return ::testing::AssertionSuccess();
  // Hexadecimal output shows each float exactly, so values that differ only in the last bit do not
  // print alike.
  return ::testing::AssertionFailure() << std::hexfloat << "(" << a.x << ", " << a.y << ", " << a.z
                                       << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

/// Equal as rotations: q and -q are the same rotation.
inline ::testing::AssertionResult rotationNear(const CQuaternion& a, const CQuaternion& b,
                                               float tol = 1e-5f) {
  // The sign must flip on all four components together; testing each one against either sign would
  // accept different rotations.
  const bool same = nearFloat(a.w, b.w, tol) && nearFloat(a.x, b.x, tol) &&
                    nearFloat(a.y, b.y, tol) && nearFloat(a.z, b.z, tol);
  const bool negated = nearFloat(a.w, -b.w, tol) && nearFloat(a.x, -b.x, tol) &&
                       nearFloat(a.y, -b.y, tol) && nearFloat(a.z, -b.z, tol);
  if (same || negated) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.w << ", "
         << b.x << ", " << b.y << ", " << b.z << ")";
}

// Sensitive to sign, unlike rotationNear: q and -q fail here unless every component is within
// tolerance of zero.
inline ::testing::AssertionResult quaternionNear(const CQuaternion& a, const CQuaternion& b,
                                                 float tol = 1e-5f) {
  if (nearFloat(a.w, b.w, tol) && nearFloat(a.x, b.x, tol) && nearFloat(a.y, b.y, tol) &&
      nearFloat(a.z, b.z, tol))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.w << ", "
         << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult matrixNear(const CMatrix& a, const CMatrix& b,
                                             float tol = 1e-5f) {
  // Stops at the first element out of tolerance, going row by row, and reports only that one.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!nearFloat(a.m[r][c], b.m[r][c], tol))
        return ::testing::AssertionFailure()
               << "element [" << r << "][" << c << "]: " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

/// Compares the nine linear and three translation floats (not the fourth column).
inline ::testing::AssertionResult xformNear(const CXform& a, const CXform& b, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!nearFloat(a.m[r][c], b.m[r][c], tol))
        return ::testing::AssertionFailure()
               << "element [" << r << "][" << c << "]: " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

inline CMatrix identityMatrix() {
  CMatrix m;
  m.identity();
  return m;
}

inline CXform identityXform() {
  CXform x;
  x.setIdentity();
  // Writes the fourth column explicitly as 0, 0, 0, 1, so that all sixteen floats are known even
  // to a test that looks beyond what xformNear compares.
  for (int r = 0; r < 4; ++r) x.m[r][3] = r == 3 ? 1.0f : 0.0f;
  return x;
}
