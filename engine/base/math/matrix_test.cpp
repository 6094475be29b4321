/*
 * Checks the 3x3 rotation against its Euler, quaternion and direction sources, and the 4x4 helpers
 * against known products. A small set of sample angles drives the composition, round-trip and
 * quaternion tests, while the special cases (vertical pitch, vertical direction, NaN, mirrored and
 * singular matrices) have literal inputs. Comparisons are exact where both sides come from the
 * same arithmetic or from copied values, and use a tolerance where rounding can differ.
 */
#include "base/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/math_test_util.h"
#include "base/math/matrix4.h"
#include "base/math/quaternion.h"

namespace {

// Pitches stay inside +-pi/2, and yaws and rolls inside +-pi. Outside those ranges another triple
// can describe the same rotation, and the round trip would return that one instead.
const CEulerAngles kSampleAngles[] = {
    {0.3f, 0.7f, -0.4f}, {-1.2f, 2.5f, 0.9f}, {0.0f, -3.0f, 1.5f}, {1.4f, 0.1f, -2.8f}};

TEST(Matrix, ColumnsAreTheLocalAxes) {
  CMatrix m;
  m.setEulerAngles(CEulerAngles(0, 0, 0));
  EXPECT_TRUE(matrixNear(m, identityMatrix(), 0.0f));

  m.setEulerAngles(CEulerAngles(0, kMathHalfPi, 0));  // yaw: forward +z -> +x
  // The tolerance is needed because a float cannot hold pi/2 exactly, so its cosine comes out tiny
  // rather than 0.
  EXPECT_TRUE(vectorNear(m.getColumn(2), CVector(1, 0, 0), 1e-7f));
  EXPECT_TRUE(vectorNear(m.getColumn(0), CVector(0, 0, -1), 1e-7f));
  m.setEulerAngles(CEulerAngles(kMathHalfPi, 0, 0));  // pitch: forward tilts down
  EXPECT_TRUE(vectorNear(m.getColumn(2), CVector(0, -1, 0), 1e-7f));
  m.setEulerAngles(CEulerAngles(0, 0, kMathHalfPi));  // roll: right turns up
  EXPECT_TRUE(vectorNear(m.getColumn(0), CVector(0, 1, 0), 1e-7f));

  // world = M local: the forward axis is M (0, 0, 1).
  const CEulerAngles e(0.3f, 0.7f, -0.4f);
  m.setEulerAngles(e);
  CVector forward, expected;
  m.multiplyVector(forward, CVector(0, 0, 1));
  orientToDelta(expected, e);
  EXPECT_TRUE(vectorNear(forward, expected, 1e-6f));
}

TEST(Matrix, RollThenPitchThenYaw) {
  for (const CEulerAngles& e : kSampleAngles) {
    CMatrix yaw, pitch, roll, yp, ypr, m;
    yaw.setEulerAngles(CEulerAngles(0, e.y, 0));
    pitch.setEulerAngles(CEulerAngles(e.x, 0, 0));
    roll.setEulerAngles(CEulerAngles(0, 0, e.z));
    // With column vectors the rightmost factor acts first, so roll has to be the last one
    // multiplied on and yaw the leftmost.
    multiplyMatrix3(yp, yaw, pitch);
    multiplyMatrix3(ypr, yp, roll);
    m.setEulerAngles(e);
    EXPECT_TRUE(matrixNear(m, ypr, 1e-6f));
  }
}

TEST(Matrix, EulerRoundTrip) {
  for (const CEulerAngles& e : kSampleAngles) {
    CMatrix m;
    m.setEulerAngles(e);
    CEulerAngles back;
    m.getEulerAngles(back);
    EXPECT_NEAR(back.x, e.x, 2e-6f);
    EXPECT_NEAR(back.y, e.y, 2e-6f);
    EXPECT_NEAR(back.z, e.z, 2e-6f);
  }
}

// With the pitch vertical, yaw and roll turn about the same line and only their combination
// survives: 0.3 - 0.2 = 0.1 looking down, 0.3 + 0.2 = 0.5 looking up. The pitch and the zero roll
// are assigned outright, hence the exact comparisons.
TEST(Matrix, GimbalLockPutsTheRollIntoTheYaw) {
  CMatrix m;
  m.setEulerAngles(CEulerAngles(kMathHalfPi, 0.3f, 0.2f));
  CEulerAngles back;
  m.getEulerAngles(back);
  EXPECT_EQ(back.x, kMathHalfPi);
  EXPECT_EQ(back.z, 0.0f);
  EXPECT_NEAR(back.y, 0.1f, 1e-6f);
  m.setEulerAngles(CEulerAngles(-kMathHalfPi, 0.3f, 0.2f));
  m.getEulerAngles(back);
  EXPECT_EQ(back.x, -kMathHalfPi);
  EXPECT_EQ(back.z, 0.0f);
  EXPECT_NEAR(back.y, 0.5f, 1e-6f);
}

TEST(Matrix, QuaternionMatchesEuler) {
  for (const CEulerAngles& e : kSampleAngles) {
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, e);
    CMatrix fromQ, fromE;
    fromQ.setQuaternion(q);
    fromE.setEulerAngles(e);
    EXPECT_TRUE(matrixNear(fromQ, fromE, 2e-6f));
    // A non-unit quaternion gives the same rotation.
    fromQ.setQuaternion(CQuaternion(q.w * 3, q.x * 3, q.y * 3, q.z * 3));
    EXPECT_TRUE(matrixNear(fromQ, fromE, 2e-6f));
  }
}

TEST(Matrix, SetDirection) {
  CMatrix m;
  // A vertical direction has no horizontal part to derive right from, so this takes the fixed-axis
  // branch. That branch only copies and negates, which permits exact equality.
  m.setDirection(CVector(0, 1, 0));
  EXPECT_TRUE(vectorEq(m.getColumn(0), CVector(1, 0, 0)));
  EXPECT_TRUE(vectorEq(m.getColumn(1), CVector(0, 0, -1)));
  EXPECT_TRUE(vectorEq(m.getColumn(2), CVector(0, 1, 0)));

  // A unit vector: 0.2304 + 0.36 + 0.4096 = 1. Its horizontal length is 0.8, giving right (0.8, 0,
  // -0.6) and up (0.36, 0.8, 0.48).
  CVector dir(0.48f, -0.6f, 0.64f);
  m.setDirection(dir);
  EXPECT_FALSE(m.isNotOrthonormal());
  EXPECT_FALSE(m.isMirrored());
  EXPECT_EQ(m.getColumn(0).y, 0.0f);  // right stays horizontal
  EXPECT_TRUE(vectorNear(m.getColumn(1), dir.crossProduct(m.getColumn(0)), 1e-6f));
}

TEST(Matrix, Checks) {
  CMatrix m = identityMatrix();
  EXPECT_FALSE(m.isNotOrthonormal());
  m.m[0][0] = 1.1f;  // 1.21 - 1 > 0.01
  EXPECT_TRUE(m.isNotOrthonormal());
  m = identityMatrix();
  m.m[0][1] = 0.2f;  // rows 0 and 1 no longer perpendicular
  m.m[1][1] = std::sqrt(1.0f - 0.04f);
  EXPECT_TRUE(m.isNotOrthonormal());
  m = identityMatrix();
  m.m[2][2] = NAN;
  EXPECT_TRUE(m.isNotOrthonormal());

  m = identityMatrix();
  EXPECT_FALSE(m.isMirrored());
  // Flipping one axis keeps every row at unit length and perpendicular to the others, so only the
  // sign of the determinant reveals it.
  m.m[1][1] = -1.0f;
  EXPECT_TRUE(m.isMirrored());

  CMatrix a, b;
  a.setEulerAngles(CEulerAngles(0, 0.1f, 0));
  b.setEulerAngles(CEulerAngles(0, 0.0f, 0));
  // Rows 0 and 2 each give a dot product of 0.995, which passes the threshold 0.99 here and fails
  // 0.999 on the next line.
  EXPECT_TRUE(a.isNear(b, 0.01f));  // cos 0.1 = 0.995
  EXPECT_FALSE(a.isNear(b, 0.001f));
  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a == b);
}

TEST(Matrix, MultiplyVectorAndProductAliasing) {
  CMatrix a, b, ab;
  a.setEulerAngles(CEulerAngles(0.3f, 0.7f, -0.4f));
  b.setEulerAngles(CEulerAngles(-1.2f, 2.5f, 0.9f));
  multiplyMatrix3(ab, a, b);
  const CVector v(1, 2, 3);
  CVector bv, abv, direct;
  b.multiplyVector(bv, v);
  a.multiplyVector(abv, bv);
  ab.multiplyVector(direct, v);
  // Two successive transforms round differently from one transform by the product, so this
  // comparison needs a tolerance; those below repeat identical arithmetic and do not.
  EXPECT_TRUE(vectorNear(direct, abv, 1e-5f));
  CMatrix::transformVector(bv, ab, v);
  EXPECT_EQ(bv, direct);
  // Overwrites a, so the checks that need the original a must come before this.
  multiplyMatrix3(a, a, b);
  EXPECT_EQ(a, ab);
  CVector inPlace = v;
  ab.multiplyVector(inPlace, inPlace);
  EXPECT_EQ(inPlace, direct);
}

TEST(Matrix4, InverseTransposeAndProduct) {
  const float m[16] = {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 3, 1};
  float inv[16], prod[16];
  invertMatrix4(inv, m);
  multiplyMatrix4(prod, m, inv);
  // The indices divisible by 5 (0, 5, 10, 15) are the diagonal of the flat array.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
  multiplyMatrix4(prod, inv, m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;

  float t[16];
  transposeMatrix4(t, m);
  EXPECT_EQ(t[1], m[4]);
  EXPECT_EQ(t[12], m[3]);
  transposeMatrix4(t, t);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], m[i]);

  // Row vector: v M; (1, 0, 0, 1) picks row 0 plus row 3.
  const float v[4] = {1, 0, 0, 1};
  float out[4];
  transformVector4(out, v, m);
  // Row 0 (2, 0, 1, 0) plus row 3 (5, -2, 3, 1) is (7, -2, 4, 1), exact in floats.
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[1], -2.0f);
  EXPECT_EQ(out[2], 4.0f);
  EXPECT_EQ(out[3], 1.0f);

  // Row 1 is twice row 0, so all upper sub-determinants, and with them the determinant, are
  // exactly 0.
  const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  invertMatrix4(inv, singular);
  EXPECT_FALSE(std::isfinite(inv[0]));
}

}  // namespace
