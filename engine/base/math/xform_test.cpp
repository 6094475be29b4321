/*
 * Checks transforms mainly by what they do to points and by comparing independent routes to the
 * same result. Forward and inverse constructions are multiplied back to the identity, and axis
 * rotations are compared with Euler ones. Angles and quaternions are converted there and back.
 * Exact equality is used where values are only copied or the arithmetic is exact, and small
 * tolerances where rounding enters. A marker in the fourth column shows whether a construction
 * touches it.
 */
#include "base/math/xform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/math_test_util.h"

namespace {

// Every pitch lies inside +-pi/2 and every yaw and roll inside +-pi, so the angles read back can
// be compared directly with these.
const CEulerAngles kSampleAngles[] = {
    {0.3f, 0.7f, -0.4f}, {-1.2f, 2.5f, 0.9f}, {0.0f, -3.0f, 1.5f}, {1.4f, 0.1f, -2.8f}};

// A transform whose fourth column holds a marker, to see that constructions
// leave it alone.
CXform marked() {
  CXform x;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) x.m[r][c] = 99.0f;
  return x;
}

void expectColumnThreeMarked(const CXform& x) {
  for (int r = 0; r < 4; ++r) EXPECT_EQ(x.m[r][3], 99.0f) << r;
}

TEST(Xform, SetPosEulerMovesPoints) {
  CXform x = marked();
  x.setPosEuler(CVector(1, 2, 3), CEulerAngles(0, kMathHalfPi, 0));
  CVector out;
  CXform::transformPoint(out, CVector(0, 0, 1), x);
  EXPECT_TRUE(vectorEq(out, CVector(2, 2, 3)));  // yaw pi/2 turns +z to +x
  transformPoint(out, CVector(0, 0, 1), x);
  EXPECT_TRUE(vectorEq(out, CVector(2, 2, 3)));
  CVector p(0, 0, 1);
  CXform::transformPointInPlace(p, x);
  EXPECT_TRUE(vectorEq(p, CVector(2, 2, 3)));
  expectColumnThreeMarked(x);
}

TEST(Xform, LinearPartIsTheTransposedMatrix) {
  for (const CEulerAngles& e : kSampleAngles) {
    CMatrix m;
    m.setEulerAngles(e);
    CXform x;
    x.setPosEuler(CVector(4, 5, 6), e);
    // Exact, because the elements are copied and not recomputed.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(x.m[i][j], m.m[j][i]);
    CMatrix back;
    x.getMatrix(back);
    EXPECT_EQ(back, m);
    x.getTransposedMatrix(back);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(back.m[i][j], m.m[j][i]);
    // Row-vector rotation of the xform equals the column-vector product of the matrix.
    const CVector v(0.5f, -2, 1);
    CVector byX, byM;
    x.rotateVector(byX, v);
    m.multiplyVector(byM, v);
    EXPECT_EQ(byX, byM);
    CVector pos;
    x.getPosition(pos);
    EXPECT_EQ(pos, CVector(4, 5, 6));
  }
}

TEST(Xform, InverseConstructionsUndoTheForwardOnes) {
  const CVector pos(3, -1, 7);
  for (const CEulerAngles& e : kSampleAngles) {
    CXform fwd, inv, prod;
    fwd.setPosEuler(pos, e);
    inv.setInversePosEuler(pos, e);
    fwd.multiply(prod, inv);
    // Checked in both orders, which exercises the translation of each transform in turn.
    EXPECT_TRUE(xformNear(prod, identityXform(), 2e-6f));
    inv.multiply(prod, fwd);
    EXPECT_TRUE(xformNear(prod, identityXform(), 2e-6f));

    CMatrix m;
    m.setEulerAngles(e);
    fwd.setPosMatrix(pos, m);
    inv.setInversePosMatrix(pos, m);
    CXform::concatenate(prod, fwd, inv);
    EXPECT_TRUE(xformNear(prod, identityXform(), 2e-6f));

    CVector dir;
    orientToDelta(dir, e);
    fwd.setPosDirection(pos, dir);
    inv.setInversePosDirection(pos, dir);
    CXform::concatenate(prod, inv, fwd);
    EXPECT_TRUE(xformNear(prod, identityXform(), 2e-6f));
  }
}

TEST(Xform, SetPosDirection) {
  CXform x = marked();
  // Straight up, the special case where the right axis cannot come from the horizontal part of the
  // direction.
  x.setPosDirection(CVector(0, 0, 0), CVector(0, 1, 0));
  EXPECT_TRUE(vectorEq(x.getRow(0), CVector(1, 0, 0)));
  EXPECT_TRUE(vectorEq(x.getRow(1), CVector(0, 0, -1)));
  EXPECT_TRUE(vectorEq(x.getRow(2), CVector(0, 1, 0)));
  expectColumnThreeMarked(x);

  x.setPosDirection(CVector(1, 2, 3), CVector(0, 0, 1));
  CXform expected = marked();
  expected.setTranslation(CVector(1, 2, 3));
  // Looking along +z is the unrotated orientation, so only the translation remains.
  EXPECT_EQ(x, expected);
}

TEST(Xform, PlaneTransformsMeasureHeightAlongTheNormal) {
  // A plane through (1, 2, 3) tilted 45 degrees about z.
  const float h = std::sqrt(0.5f);
  const CVector point(1, 2, 3);
  const CVector normal(-h, h, 0);
  CXform toPlane;
  CXform toWorld;
  toPlane.setDirection(point, normal);
  toWorld.setPosFromAxes(point, normal);
  CVector q;
  // The point lies 2.5 along the normal and 1 along z. The normal has no z part, so that second
  // offset stays within the plane.
  CXform::transformPoint(q, point + normal * 2.5f + CVector(0, 0, 1), toPlane);
  EXPECT_NEAR(q.z, 2.5f, 1e-5f);
  // Only the in-plane distance is checked, which does not depend on how the plane's two axes are
  // turned.
  EXPECT_NEAR(q.x * q.x + q.y * q.y, 1.0f, 1e-5f);
  CVector back;
  CXform::transformPoint(back, q, toWorld);
  // Mapping back must give point + 2.5 * normal + (0, 0, 1).
  EXPECT_NEAR(back.x, point.x - 2.5f * h, 1e-5f);
  EXPECT_NEAR(back.y, point.y + 2.5f * h, 1e-5f);
  EXPECT_NEAR(back.z, 4.0f, 1e-5f);
}

TEST(Xform, EulerAnglesRoundTrip) {
  for (const CEulerAngles& e : kSampleAngles) {
    CXform x;
    x.setPosEuler(CVector(0, 0, 0), e);
    CEulerAngles back;
    x.getEulerAngles(back);
    EXPECT_NEAR(back.x, e.x, 2e-6f);
    EXPECT_NEAR(back.y, e.y, 2e-6f);
    EXPECT_NEAR(back.z, e.z, 2e-6f);
  }
  // Column scales are removed before the pitch and yaw are read.
  CXform x, scale, both;
  x.setPosEuler(CVector(0, 0, 0), CEulerAngles(0.3f, 0.7f, 0.0f));
  scale.setUniformScale(3.0f);
  // The scale acts after the rotation, so it multiplies the columns, which is the kind
  // getEulerAngles removes.
  x.multiply(both, scale);
  CEulerAngles back;
  both.getEulerAngles(back);
  EXPECT_NEAR(back.x, 0.3f, 2e-6f);
  EXPECT_NEAR(back.y, 0.7f, 2e-6f);
  EXPECT_NEAR(back.z, 0.0f, 2e-6f);
}

TEST(Xform, EulerAnglesGimbalLock) {
  CXform x;
  x.setPosEuler(CVector(0, 0, 0), CEulerAngles(kMathHalfPi, 0.3f, 0.2f));
  CEulerAngles back;
  x.getEulerAngles(back);
  EXPECT_EQ(back.x, kMathHalfPi);
  EXPECT_EQ(back.z, 0.0f);
  // The yaw returned is 0.3 - 0.2, since at this pitch the roll works against the yaw.
  EXPECT_NEAR(back.y, 0.1f, 1e-6f);
}

TEST(Xform, SimpleConstructions) {
  CXform x = marked();
  x.setUniformScale(2.0f);
  CVector out;
  CXform::transformPoint(out, CVector(1, 2, 3), x);
  EXPECT_EQ(out, CVector(2, 4, 6));

  x.setScaleAbout(CVector(2, 3, 4), CVector(1, 1, 1));
  CXform::transformPoint(out, CVector(1, 1, 1), x);  // the centre stays put
  EXPECT_EQ(out, CVector(1, 1, 1));
  // The translation is (-1, -2, -3), so (2, 2, 2) goes to (4 - 1, 6 - 2, 8 - 3).
  CXform::transformPoint(out, CVector(2, 2, 2), x);
  EXPECT_EQ(out, CVector(3, 4, 5));

  // Leaves a non-identity diagonal behind, so the next call must reset it for the check to pass.
  x.setScale(CVector(1, 2, 3));
  x.setTranslation(CVector(5, 6, 7));  // identity linear part again
  CXform::transformPoint(out, CVector(1, 1, 1), x);
  EXPECT_EQ(out, CVector(6, 7, 8));
  x.setUniformScale(4.0f);
  x.m[3][0] = 9.0f;
  x.identity();  // keeps the translation
  EXPECT_EQ(x.m[3][0], 9.0f);
  EXPECT_EQ(x.m[0][0], 1.0f);
  x.clearTranslation();
  EXPECT_EQ(x.m[3][0], 0.0f);
  expectColumnThreeMarked(x);
}

TEST(Xform, AxisRotationsMatchEuler) {
  const float a = 0.6f;
  CXform axis, euler;
  axis.setRotationX(a);
  euler.setPosEuler(CVector(0, 0, 0), CEulerAngles(a, 0, 0));
  // The tolerance allows for the two routes rounding differently.
  EXPECT_TRUE(xformNear(axis, euler, 1e-7f));
  axis.setRotationY(a);
  euler.setPosEuler(CVector(0, 0, 0), CEulerAngles(0, a, 0));
  EXPECT_TRUE(xformNear(axis, euler, 1e-7f));
  axis.setRotationZ(a);
  euler.setPosEuler(CVector(0, 0, 0), CEulerAngles(0, 0, a));
  EXPECT_TRUE(xformNear(axis, euler, 1e-7f));
}

TEST(Xform, ProductAppliesThisFirst) {
  CXform move, turn, both;
  move.setTranslation(CVector(0, 0, 1));
  turn.setRotationY(kMathHalfPi);
  move.multiply(both, turn);  // move, then turn
  CVector out;
  CXform::transformPoint(out, CVector(0, 0, 0), both);
  // Near and not equal, because the float nearest pi/2 has a cosine slightly off zero.
  EXPECT_TRUE(vectorNear(out, CVector(1, 0, 0), 1e-7f));
  CXform::concatenate(both, turn, move);  // turn, then move
  // The turn leaves the origin in place, so only the move shows.
  CXform::transformPoint(out, CVector(0, 0, 0), both);
  EXPECT_TRUE(vectorNear(out, CVector(0, 0, 1), 1e-7f));

  CXform acc = move;
  acc *= turn;
  move.multiply(both, turn);
  // Exact, as operator*= runs the same multiply with its output aliased to the left operand.
  EXPECT_EQ(acc, both);
}

TEST(Xform, InverseOfScaleAndGeneral) {
  CXform x, inv;
  x.setUniformScale(2.0f);
  x.m[3][0] = 4.0f;
  CXform::inverse(inv, x);
  EXPECT_EQ(inv.m[0][0], 0.5f);
  EXPECT_EQ(inv.m[1][1], 0.5f);
  EXPECT_EQ(inv.m[2][2], 0.5f);
  // -(4 * 0.5), the translation taken back through the inverse scale.
  EXPECT_EQ(inv.m[3][0], -2.0f);

  CXform general;
  general.setPosEuler(CVector(1, 2, 3), CEulerAngles(0.3f, 0.7f, -0.4f));
  CXform scale;
  scale.setScale(CVector(1, 2, 0.5f));
  // A non-uniform scale after the rotation leaves rows that are no longer perpendicular, so a mere
  // transpose would not pass as the inverse.
  general *= scale;
  CXform::inverse(inv, general);
  CXform prod;
  general.multiply(prod, inv);
  EXPECT_TRUE(xformNear(prod, identityXform(), 2e-6f));
  CXform::inverse(general, general);  // in place
  // Exact equality shows that writing over the input does not disturb the calculation.
  EXPECT_EQ(general, inv);
}

TEST(XformDeathTest, InverseOfSingularIsFatal) {
  CXform x;
  x.setUniformScale(0.0f);
  CXform inv;
  // The call runs in a child process, which must exit with code 1 and print the message; the
  // pattern is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(CXform::inverse(inv, x), ::testing::ExitedWithCode(1),
              "inverse\\(\\) - Singular matrix");
}

TEST(Xform, Orthonormalize) {
  CXform x;
  x.setPosEuler(CVector(1, 2, 3), CEulerAngles(0.3f, 0.7f, -0.4f));
  CVector forward = x.getRow(2);
  // Row 2 is stretched and row 1 tilted, so both the lengths and the right angles need restoring.
  x.setRow(2, forward * 3.0f);
  x.setRow(1, x.getRow(1) + CVector(0.05f, 0.0f, 0.0f));
  x.orthonormalize();
  CMatrix m;
  x.getMatrix(m);
  EXPECT_FALSE(m.isNotOrthonormal());
  EXPECT_TRUE(vectorNear(x.getRow(2), forward, 1e-6f));
  // Zero tolerance, because orthonormalize computes row 1 by this same product.
  EXPECT_TRUE(vectorNear(x.getRow(1), x.getRow(2).crossProduct(x.getRow(0)), 0.0f));
  CVector pos;
  x.getPosition(pos);
  // The translation must survive, as only the three axis rows are rebuilt.
  EXPECT_EQ(pos, CVector(1, 2, 3));
}

TEST(Xform, InterpolateTranslationsAndRotations) {
  CXform a, b, out;
  a.setTranslation(CVector(0, 0, 0));
  b.setTranslation(CVector(2, 4, -6));
  CXform::interpolate(out, a, b, 0.5f);
  CXform expected;
  expected.setTranslation(CVector(1, 2, -3));
  EXPECT_TRUE(xformNear(out, expected, 0.0f));

  CXform::interpolate(out, a, b, 0.0f);
  EXPECT_EQ(out, a);
  CXform::interpolate(out, a, b, 1.0f);
  EXPECT_EQ(out, b);

  // Rotation by slerp, scale per row linearly.
  a.setRotationY(0.2f);
  b.setRotationY(1.0f);
  CXform scale;
  scale.setScale(CVector(1, 1, 3));
  CXform bScaled;
  // With the scale on the left it acts first and multiplies rows, which is the form interpolate
  // separates; on the right it would scale columns.
  scale.multiply(bScaled, b);  // scales row 2 by 3
  CXform::interpolate(out, a, bScaled, 0.25f);
  // A quarter of the way from 0.2 to 1.0 is 0.2 + 0.8 * 0.25 = 0.4.
  expected.setRotationY(0.4f);
  EXPECT_TRUE(vectorNear(out.getRow(0), expected.getRow(0), 1e-6f));
  EXPECT_TRUE(vectorNear(out.getRow(1), expected.getRow(1), 1e-6f));
  // The row scale is 1 + (3 - 1) * 0.25 = 1.5.
  EXPECT_TRUE(vectorNear(out.getRow(2), expected.getRow(2) * 1.5f, 2e-6f));
}

TEST(Xform, QuaternionConversions) {
  // A half turn about x: trace -1, the R[0][0] branch.
  CXform x;
  x.setScale(CVector(1, -1, -1));
  CQuaternion q;
  CQuaternion::fromXform(q, x);
  // The scalar part comes first, so a half turn about x is 0 followed by the axis (1, 0, 0).
  EXPECT_EQ(q, CQuaternion(0, 1, 0, 0));

  // Each branch of the trace method round-trips.
  const CQuaternion cases[] = {{0.9f, 0.1f, 0.3f, -0.2f},
                               {0.1f, 0.9f, -0.3f, 0.2f},
                               {0.1f, 0.2f, 0.9f, 0.3f},
                               {0.1f, -0.3f, 0.2f, 0.9f}};
  for (CQuaternion c : cases) {
    // The entries are not unit length: their squares sum to 0.95.
    c.normalize();
    CXform::fromQuaternion(x, c);
    CQuaternion back;
    CQuaternion::fromXform(back, x);
    EXPECT_TRUE(rotationNear(back, c, 2e-6f));
    CVector t;
    x.getPosition(t);
    EXPECT_EQ(t, CVector(0, 0, 0));
  }

  CXform y = marked();
  CQuaternion e;
  CQuaternion::fromEulerAngles(e, CEulerAngles(0.3f, 0.7f, -0.4f));
  y.m[3][0] = 5.0f;
  y.setRotationQuat(e);
  EXPECT_EQ(y.m[3][0], 5.0f);  // translation unchanged
  CXform z;
  // The 99s match the marker that marked() left in the other two translation floats.
  z.setPosEuler(CVector(5, 99, 99), CEulerAngles(0.3f, 0.7f, -0.4f));
  EXPECT_TRUE(xformNear(y, z, 2e-6f));
}

}  // namespace
