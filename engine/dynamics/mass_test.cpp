/*
 * Checks the mass records and matrix routines against values worked out by hand. Shape tests go
 * through expectDiagonal, which also demands exact zeros off the diagonal and in the padding;
 * later tests start from such shapes and adjust, move, rotate or add them. Fatal errors are tested
 * with EXPECT_EXIT, which runs the call in a child process and matches both exit code 1 and the
 * message. The matrix tests also pin down what must stay untouched, such as padding, the upper
 * triangle and the output of a failed inversion.
 */
#include "dynamics/mass.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void expectDiagonal(const rbMass& m, float i11, float i22, float i33, float tol) {
  EXPECT_NEAR(m.I[0], i11, tol);
  EXPECT_NEAR(m.I[5], i22, tol);
  EXPECT_NEAR(m.I[10], i33, tol);
  // Exact comparison is right here: these entries come from clearing the record or from products
  // with zeros, not from rounded sums.
  for (int i : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(m.I[i], 0.0f) << i;
  for (int i : {3, 7, 11}) EXPECT_EQ(m.I[i], 0.0f) << "padding " << i;
}

TEST(Mass, BoxTotal) {
  rbMass m;
  rbMassSetBoxTotal(&m, 12.0f, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(m.mass, 12.0f);
  // 12 / 12 times the squared sides: 4 + 9 = 13, 1 + 9 = 10, 1 + 4 = 5. Three different sides
  // expose any mix-up of axes.
  expectDiagonal(m, 13.0f, 10.0f, 5.0f, 1e-5f);
  EXPECT_EQ(m.c[0], 0.0f);
  EXPECT_EQ(m.c[1], 0.0f);
  EXPECT_EQ(m.c[2], 0.0f);
}

TEST(Mass, BoxFromDensity) {
  rbMass m;
  // Density 2 times volume 6 gives the mass of 12 used in BoxTotal, so the same diagonal must come
  // out.
  rbMassSetBox(&m, 2.0f, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(m.mass, 12.0f);
  expectDiagonal(m, 13.0f, 10.0f, 5.0f, 1e-5f);
}

TEST(Mass, UnitSphere) {
  rbMass m;
  rbMassSetSphere(&m, 1.0f, 1.0f);
  EXPECT_NEAR(m.mass, 4.18879f, 1e-6f);
  // 0.4 * 4.18879 = 1.675516 on each axis.
  expectDiagonal(m, 1.675516f, 1.675516f, 1.675516f, 1e-6f);
}

TEST(Mass, CapsuleAlongZ) {
  // r = 1, l = 2, density 1: caps m1 = 4.18879, shaft m2 = 2 pi = 6.2831855.
  // Cross-axis entry m2 (4/12 + 1/4) + m1 (0.4 + 0.75 + 1) = 12.671091;
  // axis entry 0.4 m1 + 0.5 m2 = 4.8171089.
  rbMass m;
  rbMassSetCapsule(&m, 1.0f, 3, 1.0f, 2.0f);
  EXPECT_NEAR(m.mass, 10.4719755f, 1e-5f);
  expectDiagonal(m, 12.671091f, 12.671091f, 4.8171089f, 1e-4f);
}

TEST(Mass, CylinderTotalAndDensity) {
  rbMass m;
  rbMassSetCylinderTotal(&m, 6.0f, 2, 1.0f, 3.0f);
  EXPECT_EQ(m.mass, 6.0f);
  expectDiagonal(m, 6.0f, 3.0f, 6.0f, 1e-5f);  // 6 (9/12 + 1/4); axis 0.5 * 6 * 1
  // Reusing m shows that the setter clears the earlier record. Along x the axis entry is half the
  // mass, and the others equal the mass because 9/12 + 1/4 = 1.
  rbMassSetCylinder(&m, 2.0f, 1, 1.0f, 3.0f);
  EXPECT_NEAR(m.mass, 18.849556f, 1e-5f);  // 2 pi r^2 l
  expectDiagonal(m, 9.424778f, 18.849556f, 18.849556f, 1e-4f);
}

TEST(MassDeathTest, ShapeAxisOutOfRange) {
  rbMass m;
  EXPECT_EXIT(rbMassSetCapsule(&m, 1.0f, 0, 1.0f, 1.0f), ::testing::ExitedWithCode(1),
              "rbMassSetCapsule - axis 0 is not 1, 2 or 3");
  // The density version passes its axis on unchecked, so the message names rbMassSetCylinderTotal.
  EXPECT_EXIT(rbMassSetCylinder(&m, 1.0f, 4, 1.0f, 1.0f), ::testing::ExitedWithCode(1),
              "rbMassSetCylinderTotal - axis 4 is not 1, 2 or 3");
}

TEST(Mass, AdjustScalesInertia) {
  rbMass m;
  rbMassSetBoxTotal(&m, 12.0f, 1.0f, 2.0f, 3.0f);
  // An offset centre shows that scaling leaves it alone, while the doubled mass doubles the
  // diagonal.
  m.c[1] = 0.5f;
  rbMassAdjust(&m, 24.0f);
  EXPECT_EQ(m.mass, 24.0f);
  EXPECT_EQ(m.c[1], 0.5f);
  expectDiagonal(m, 26.0f, 20.0f, 10.0f, 1e-5f);
}

TEST(MassDeathTest, AdjustOfZeroMass) {
  rbMass m;
  rbMassSetZero(&m);
  EXPECT_EXIT(rbMassAdjust(&m, 1.0f), ::testing::ExitedWithCode(1), "rbMassAdjust - Mass is zero");
}

TEST(Mass, TranslateAlongX) {
  rbMass m;
  rbMassSetBoxTotal(&m, 2.0f, 1.0f, 1.0f, 1.0f);  // diagonal 1/3
  const float i0 = m.I[0];
  rbMassTranslate(&m, 1.0f, 0.0f, 0.0f);
  // Moving along x does not change the distance from the x axis, so this entry gets exactly 0
  // added. The other two gain m d^2 = 2 * 1.
  EXPECT_EQ(m.I[0], i0);
  EXPECT_NEAR(m.I[5], i0 + 2.0f, 1e-6f);
  EXPECT_NEAR(m.I[10], i0 + 2.0f, 1e-6f);
  EXPECT_EQ(m.c[0], 1.0f);
}

TEST(Mass, TranslateOffAxisAndBack) {
  // Parallel-axis rule by hand for t = (1, 2, 0), mass 2:
  // m (|t|^2 E - t t^T) = 2 * [[4, -2, 0], [-2, 1, 0], [0, 0, 5]].
  rbMass m;
  rbMassSetBoxTotal(&m, 2.0f, 1.0f, 1.0f, 1.0f);
  const rbMass original = m;
  rbMassTranslate(&m, 1.0f, 2.0f, 0.0f);
  const float third = original.I[0];
  EXPECT_NEAR(m.I[0], third + 8.0f, 1e-5f);
  EXPECT_NEAR(m.I[5], third + 2.0f, 1e-5f);
  EXPECT_NEAR(m.I[10], third + 10.0f, 1e-5f);
  EXPECT_NEAR(m.I[1], -4.0f, 1e-5f);
  // Exact equality holds because the lower triangle is copied from the upper, not computed
  // separately.
  EXPECT_EQ(m.I[4], m.I[1]);
  EXPECT_EQ(m.I[2], 0.0f);
  EXPECT_EQ(m.I[6], 0.0f);
  // Moving back from the displaced centre restores the record.
  rbMassTranslate(&m, -1.0f, -2.0f, 0.0f);
  // This works only if the first move also updated the centre, since the second one takes its old
  // offset (1, 2, 0) from there.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.I[i], original.I[i], 1e-5f) << i;
  EXPECT_EQ(m.c[0], 0.0f);
  EXPECT_EQ(m.c[1], 0.0f);
}

TEST(Mass, RotateQuarterTurnAboutZ) {
  rbMass m;
  rbMassSetBoxTotal(&m, 12.0f, 1.0f, 2.0f, 3.0f);
  m.c[0] = 1.0f;
  // Maps x to y and y to -x, so the centre (1, 0, 0) ends up at (0, 1, 0).
  const float R[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  rbMassRotate(&m, R);
  expectDiagonal(m, 10.0f, 13.0f, 5.0f, 1e-5f);  // x and y swap
  EXPECT_NEAR(m.c[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.c[1], 1.0f, 1e-6f);
}

TEST(Mass, AddWeightsCentres) {
  rbMass a, b;
  rbMassSetBoxTotal(&a, 12.0f, 1.0f, 2.0f, 3.0f);
  rbMassSetBoxTotal(&b, 4.0f, 1.0f, 1.0f, 1.0f);
  // Only the centre is set by hand and b's inertia stays that of the cube, 4/12 * (1 + 1) = 4/6,
  // so the sum of the tensors is easy to predict.
  b.c[0] = 4.0f;
  rbMassAdd(&a, &b);
  EXPECT_EQ(a.mass, 16.0f);
  EXPECT_EQ(a.c[0], 1.0f);  // (12 * 0 + 4 * 4) / 16
  EXPECT_NEAR(a.I[0], 13.0f + 4.0f / 6.0f, 1e-5f);
}

TEST(Mass, AddOfMasslessRecordChangesNothing) {
  rbMass a, b;
  rbMassSetBoxTotal(&a, 12.0f, 1.0f, 2.0f, 3.0f);
  a.c[2] = 3.0f;
  rbMassSetZero(&b);
  // Stray inertia and centre values in b would show up in a if the record were merged despite its
  // zero mass.
  b.I[0] = 5.0f;
  b.c[0] = 9.0f;
  const rbMass before = a;
  rbMassAdd(&a, &b);
  EXPECT_EQ(std::memcmp(&a, &before, sizeof(rbMass)), 0);
}

TEST(Mass, SetParametersIsSymmetric) {
  rbMass m;
  // Three different products, one of them negative, make a swapped index visible. The values must
  // also pass rbMassCheck, or the call would end the test.
  rbMassSetParameters(&m, 2.0f, 0.1f, 0.2f, 0.3f, 3.0f, 4.0f, 5.0f, 0.5f, 0.25f, -0.125f);
  EXPECT_EQ(m.mass, 2.0f);
  EXPECT_EQ(m.I[1], 0.5f);
  EXPECT_EQ(m.I[4], 0.5f);
  EXPECT_EQ(m.I[2], 0.25f);
  EXPECT_EQ(m.I[8], 0.25f);
  EXPECT_EQ(m.I[6], -0.125f);
  EXPECT_EQ(m.I[9], -0.125f);
}

TEST(Mass, CheckAboutCentreOfMass) {
  // About the centre (1, 0, 0) the inertia is I + m K(c)^2 = I - diag(0, 1, 1).
  rbMass m;
  rbMassSetZero(&m);
  m.mass = 1.0f;
  m.c[0] = 1.0f;
  m.I[0] = 0.1f;
  m.I[5] = m.I[10] = 1.1f;
  // 1.1 - 1 leaves about diag(0.1, 0.1, 0.1), which is positive definite.
  EXPECT_TRUE(rbMassCheck(&m));
  // About the centre this becomes diag(0.1, -0.5, -0.5). The inertia as stored is still positive
  // definite, so the result is false rather than a fatal error.
  m.I[5] = m.I[10] = 0.5f;
  EXPECT_FALSE(rbMassCheck(&m));
}

TEST(MassDeathTest, CheckFatalTexts) {
  rbMass m;
  // The inertia is valid here, so only the mass can be at fault; the next call reverses the roles.
  EXPECT_EXIT(rbMassSetParameters(&m, 0.0f, 0, 0, 0, 1, 1, 1, 0, 0, 0),
              ::testing::ExitedWithCode(1), "Mass is negative");
  EXPECT_EXIT(rbMassSetParameters(&m, 1.0f, 0, 0, 0, 1, -1, 1, 0, 0, 0),
              ::testing::ExitedWithCode(1), "I is not positive definite");
}

TEST(MatrixRoutines, MultiplyByTranspose) {
  const float B[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  float A[12];
  // The marker value -1 shows that the fourth float of each row is left alone.
  for (float& f : A) f = -1.0f;
  rbMultiply2_333(A, B, B);
  // Entries are dot products of rows: 1 + 4 + 9 = 14 and 4 + 10 + 18 = 32.
  const float want[12] = {14, 32, 50, -1, 32, 77, 122, -1, 50, 122, 194, -1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(A[i], want[i]) << i;
}

TEST(MatrixRoutines, CholeskyOfKnownMatrix) {
  // [[4, 12, -16], [12, 37, -43], [-16, -43, 98]] = L L^T with
  // L = [[2, 0, 0], [6, 1, 0], [-8, 5, 3]].
  float A[12] = {4, 12, -16, 0, 12, 37, -43, 0, -16, -43, 98, 0};
  // By hand: 12 / 2 = 6, 37 - 36 = 1, -16 / 2 = -8, -43 + 48 = 5, and 98 - 64 - 25 = 9, whose root
  // is 3.
  ASSERT_EQ(rbFactorCholesky(A, 3), 1);
  EXPECT_EQ(A[0], 2.0f);
  EXPECT_EQ(A[4], 6.0f);
  EXPECT_EQ(A[5], 1.0f);
  EXPECT_EQ(A[8], -8.0f);
  EXPECT_EQ(A[9], 5.0f);
  EXPECT_EQ(A[10], 3.0f);
  EXPECT_EQ(A[1], 12.0f);  // upper triangle left alone
  EXPECT_EQ(A[2], -16.0f);
  EXPECT_EQ(A[6], -43.0f);

  float b[4] = {-20, -43, 192, 0};  // the matrix times (1, 2, 3)
  // The forward pass gives (-10, 17, 9) and the backward pass turns that into (1, 2, 3).
  rbSolveCholesky(A, b, 3);
  EXPECT_NEAR(b[0], 1.0f, 1e-5f);
  EXPECT_NEAR(b[1], 2.0f, 1e-5f);
  EXPECT_NEAR(b[2], 3.0f, 1e-5f);
}

TEST(MatrixRoutines, CholeskyFailures) {
  // The second diagonal term is exactly 0, so a merely semidefinite matrix is refused too.
  float zeroRow[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(rbFactorCholesky(zeroRow, 3), 0);
  // Both diagonal entries of the upper block are positive, yet the second term becomes 1 - 2 * 2 =
  // -3.
  float indefinite[12] = {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(rbFactorCholesky(indefinite, 3), 0);
}

TEST(MatrixRoutines, InvertPositiveDefinite) {
  const float D[12] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0};
  float inv[12] = {};
  ASSERT_EQ(rbInvertPDMatrix(D, inv, 3), 1);
  EXPECT_EQ(inv[0], 0.5f);
  EXPECT_EQ(inv[5], 0.25f);
  EXPECT_EQ(inv[10], 0.125f);
  EXPECT_EQ(inv[1], 0.0f);

  const float A[12] = {4, 12, -16, 0, 12, 37, -43, 0, -16, -43, 98, 0};
  ASSERT_EQ(rbInvertPDMatrix(A, inv, 3), 1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += A[4 * i + k] * inv[4 * k + j];
      // The inverse has entries up to about 49, which magnify rounding, hence the wider tolerance.
      EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-3f) << i << "," << j;
    }
}

TEST(MatrixRoutines, InvertRefusesIndefinite) {
  const float A[12] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0};
  float inv[12];
  // Factorisation fails at the second diagonal term, before any column is solved, so every marker
  // must survive.
  for (float& f : inv) f = 3.0f;
  EXPECT_EQ(rbInvertPDMatrix(A, inv, 3), 0);
  for (float f : inv) EXPECT_EQ(f, 3.0f);
}

TEST(MatrixRoutines, PositiveDefiniteLeavesInputAlone) {
  const float A[12] = {4, 12, -16, 0, 12, 37, -43, 0, -16, -43, 98, 0};
  float copy[12];
  std::memcpy(copy, A, sizeof(A));
  EXPECT_EQ(rbIsPositiveDefinite(copy, 3), 1);
  EXPECT_EQ(std::memcmp(copy, A, sizeof(A)), 0);
  const float zero[12] = {};
  // The zero matrix already fails at its first diagonal term.
  EXPECT_EQ(rbIsPositiveDefinite(zero, 3), 0);
}

TEST(MatrixRoutines, LargerSizeUsesPaddedRows) {
  // 5 x 5 diagonal, rows padded to 8 floats.
  float A[40] = {};
  // Squares on the diagonal give the roots 1 to 5. A routine stepping by 5 floats instead of 8
  // would read the wrong entries.
  for (int i = 0; i < 5; ++i) A[8 * i + i] = static_cast<float>((i + 1) * (i + 1));
  ASSERT_EQ(rbFactorCholesky(A, 5), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(A[8 * i + i], static_cast<float>(i + 1));
}

TEST(MatrixRoutinesDeathTest, SizeAboveLimit) {
  float A[4] = {};
  // The array holds only 4 floats, which is enough because the size check stops the call before it
  // reads any element.
  EXPECT_EXIT(rbFactorCholesky(A, 17), ::testing::ExitedWithCode(1),
              "rbFactorCholesky - matrix size 17 outside 0 to 16");
}

}  // namespace
