#include "dynamics/rbx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kHalfRoot2 = 0.70710678f;

::testing::AssertionResult near4(const float* a, const float* b, float tol = 1e-6f) {
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tol))
      return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// Rotates v by the matrix (rows of four).
void applyR(const float* R, const float* v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = R[4 * i] * v[0] + R[4 * i + 1] * v[1] + R[4 * i + 2] * v[2];
}

struct Normalize3Case {
  float in[3];
  float out[3];
};

TEST(RbxMath, Normalize3Cases) {
  const Normalize3Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}},
      {{0, -3, 0}, {0, -1, 0}},
      {{2, 2, 0}, {kHalfRoot2, kHalfRoot2, 0}},
      {{-2, 2, 0}, {-kHalfRoot2, kHalfRoot2, 0}},
      {{0, 0, -0.5f}, {0, 0, -1}},
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      // Squares of these overflow or underflow a float; the largest-component
      // form does not.
      {{3e37f, -4e37f, 0}, {0.6f, -0.8f, 0}},
      {{3e-30f, 4e-30f, 0}, {0.6f, 0.8f, 0}},
  };
  for (const Normalize3Case& c : cases) {
    float v[4] = {c.in[0], c.in[1], c.in[2], 99.0f};
    rbNormalize3(v);
    const float want[4] = {c.out[0], c.out[1], c.out[2], 99.0f};
    EXPECT_TRUE(near4(v, want)) << c.in[0] << ", " << c.in[1] << ", " << c.in[2];
  }
}

TEST(RbxMath, Normalize4) {
  float zero[4] = {0, 0, 0, 0};
  rbNormalize4(zero);
  const float identity[4] = {1, 0, 0, 0};
  EXPECT_TRUE(near4(zero, identity, 0.0f));
  float q[4] = {1, 1, 1, 1};
  rbNormalize4(q);
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_TRUE(near4(q, half, 0.0f));
  float neg[4] = {0, 0, -2, 0};
  rbNormalize4(neg);
  const float unitNeg[4] = {0, 0, -1, 0};
  EXPECT_TRUE(near4(neg, unitNeg, 0.0f));
}

TEST(RbxMath, SetIdentityClearsPadding) {
  float R[12];
  for (float& f : R) f = 5.0f;
  rbRSetIdentity(R);
  const float want[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(R[i], want[i]) << i;
  EXPECT_TRUE(rbIsRotationValid(R));
}

TEST(RbxMath, From2AxesPerpendicularUnitAxes) {
  const float a[4] = {0, 1, 0, 0};
  const float b[4] = {0, 0, 1, 0};
  float R[12];
  rbRFrom2Axes(R, a, b);
  // Columns a, b and a x b = (1, 0, 0).
  const float want[12] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(R[i], want[i]) << i;
}

TEST(RbxMath, From2AxesOrthonormalises) {
  const float a[4] = {2, 0, 0, 0};
  const float b[4] = {5, 3, 0, 0};
  float R[12];
  rbRFrom2Axes(R, a, b);
  const float want[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(R[i], want[i]) << i;
}

TEST(RbxMath, From2AxesDegenerateLeavesMatrix) {
  const float zero[4] = {0, 0, 0, 0};
  // Exactly parallel: the projection leaves nothing (a nearly parallel b
  // leaves rounding noise, which is normalised like any other axis).
  const float a[4] = {0, 2, 0, 0};
  const float parallel[4] = {0, -5, 0, 0};
  float R[12];
  for (float& f : R) f = 7.0f;
  rbRFrom2Axes(R, a, parallel);
  for (float f : R) EXPECT_EQ(f, 7.0f);
  rbRFrom2Axes(R, zero, a);
  for (float f : R) EXPECT_EQ(f, 7.0f);
}

TEST(RbxMath, RotationValidity) {
  float R[12];
  rbRSetIdentity(R);
  EXPECT_TRUE(rbIsRotationValid(R));
  R[7] = 1e-30f;
  EXPECT_FALSE(rbIsRotationValid(R));
  rbRSetIdentity(R);
  R[0] = 1.001f;  // determinant 1.001
  EXPECT_FALSE(rbIsRotationValid(R));
  rbRSetIdentity(R);
  R[5] = -1.0f;  // a reflection
  EXPECT_FALSE(rbIsRotationValid(R));
}

TEST(RbxMath, QuaternionProducts) {
  // qb: 90 degrees about x; qc: 90 degrees about y. The products worked by hand
  // from (bw cw - bv.cv, bw cv + cw bv + bv x cv) with the conjugates applied.
  const float qb[4] = {kHalfRoot2, kHalfRoot2, 0, 0};
  const float qc[4] = {kHalfRoot2, 0, kHalfRoot2, 0};
  float q[4];
  rbQMultiply0(q, qb, qc);
  const float p0[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_TRUE(near4(q, p0));
  rbQMultiply1(q, qb, qc);
  const float p1[4] = {0.5f, -0.5f, 0.5f, -0.5f};
  EXPECT_TRUE(near4(q, p1));
  rbQMultiply2(q, qb, qc);
  const float p2[4] = {0.5f, 0.5f, -0.5f, -0.5f};
  EXPECT_TRUE(near4(q, p2));
  rbQMultiply3(q, qb, qc);
  const float p3[4] = {0.5f, -0.5f, -0.5f, 0.5f};
  EXPECT_TRUE(near4(q, p3));
}

TEST(RbxMath, ProductOfConjugateIsIdentity) {
  float q[4] = {0.3f, -0.5f, 0.7f, 0.1f};
  rbNormalize4(q);
  const float identity[4] = {1, 0, 0, 0};
  float r[4];
  rbQMultiply1(r, q, q);
  EXPECT_TRUE(near4(r, identity));
  rbQMultiply2(r, q, q);
  EXPECT_TRUE(near4(r, identity));
}

TEST(RbxMath, QtoRQuarterTurnAboutZ) {
  const float q[4] = {kHalfRoot2, 0, 0, kHalfRoot2};
  float R[12];
  for (float& f : R) f = 9.0f;
  rbQtoR(q, R);
  const float x[3] = {1, 0, 0};
  float y[3];
  applyR(R, x, y);
  EXPECT_NEAR(y[0], 0.0f, 1e-6f);
  EXPECT_NEAR(y[1], 1.0f, 1e-6f);
  EXPECT_NEAR(y[2], 0.0f, 1e-6f);
  EXPECT_EQ(R[3], 9.0f);  // padding untouched
  EXPECT_EQ(R[7], 9.0f);
  EXPECT_EQ(R[11], 9.0f);
}

TEST(RbxMath, RtoQRoundTripEveryBranch) {
  // Identity (trace branch), half turns about x, y and z (one per diagonal
  // branch), tilted near-half turns and a general rotation.
  float cases[][4] = {
      {1, 0, 0, 0},
      {0, 1, 0, 0},
      {0, 0, 1, 0},
      {0, 0, 0, 1},
      {0.1f, 0.9f, 0.3f, 0.2f},
      {0.05f, -0.2f, 0.95f, 0.1f},
      {0.1f, 0.2f, -0.3f, 0.9f},
      {0.8f, -0.3f, 0.4f, 0.3f},
  };
  for (float* q : cases) {
    rbNormalize4(q);
    float R[12] = {};
    rbQtoR(q, R);
    float back[4];
    rbRtoQ(R, back);
    const float neg[4] = {-back[0], -back[1], -back[2], -back[3]};
    EXPECT_TRUE(near4(back, q, 2e-6f) || near4(neg, q, 2e-6f))
        << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
  }
}

TEST(RbxMath, DQfromWMatchesFiniteDifference) {
  // q(t) = exp(t w / 2) q0 for constant world angular velocity w; compare the
  // routine with a central difference of that closed form.
  const float w[4] = {0.3f, -1.2f, 0.8f, 0};
  float q0[4] = {0.4f, 0.1f, -0.7f, 0.5f};
  rbNormalize4(q0);
  const double speed = std::sqrt(0.3 * 0.3 + 1.2 * 1.2 + 0.8 * 0.8);
  auto at = [&](double t, double* out) {
    const double half = speed * t * 0.5;
    const double s = std::sin(half) / speed;
    const double r[4] = {std::cos(half), w[0] * s, w[1] * s, w[2] * s};
    out[0] = r[0] * q0[0] - r[1] * q0[1] - r[2] * q0[2] - r[3] * q0[3];
    out[1] = r[0] * q0[1] + r[1] * q0[0] + r[2] * q0[3] - r[3] * q0[2];
    out[2] = r[0] * q0[2] + r[2] * q0[0] + r[3] * q0[1] - r[1] * q0[3];
    out[3] = r[0] * q0[3] + r[3] * q0[0] + r[1] * q0[2] - r[2] * q0[1];
  };
  double plus[4], minus[4];
  const double h = 1e-4;
  at(h, plus);
  at(-h, minus);
  float dq[4];
  rbDQfromW(w, q0, dq);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(dq[i], (plus[i] - minus[i]) / (2 * h), 1e-5) << i;
}

}  // namespace
