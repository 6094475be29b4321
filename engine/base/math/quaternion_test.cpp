/*
 * Checks CQuaternion against results reached by other routes: a hand-written vector rotation, the
 * CMatrix built from the same Euler angles, and turns about a single axis. Composition is pinned
 * to one order, in which a.multiply(out, b) applies a and then b. The later tests cover
 * conversion, interpolation and log and exp, including degenerate inputs where a plain formula
 * would divide by zero.
 */
#include "base/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/math_test_util.h"
#include "base/math/matrix.h"

namespace {

// q v q* written out by the Hamilton product, independent of the library's
// multiply and of the matrix code.
CVector rotateByQuaternion(const CQuaternion& q, const CVector& v) {
  // First half of the product: q times v, with v taken as a quaternion of w = 0. The return
  // multiplies that by the conjugate of q. q must be unit, since the result is scaled by its
  // squared length.
  const float w1 = -q.x * v.x - q.y * v.y - q.z * v.z;
  const float x1 = q.w * v.x + q.y * v.z - q.z * v.y;
  const float y1 = q.w * v.y - q.x * v.z + q.z * v.x;
  const float z1 = q.w * v.z + q.x * v.y - q.y * v.x;
  return CVector(-w1 * q.x + x1 * q.w - y1 * q.z + z1 * q.y,
                 -w1 * q.y + x1 * q.z + y1 * q.w - z1 * q.x,
                 -w1 * q.z - x1 * q.y + y1 * q.x + z1 * q.w);
}

// Pitch (x) stays inside (-pi/2, pi/2), yaw and roll inside (-pi, pi). Other triples can describe
// the same rotation, so angles outside these ranges could come back different and break the round
// trip.
const CEulerAngles kSampleAngles[] = {
    {0.3f, 0.7f, -0.4f}, {-1.2f, 2.5f, 0.9f}, {0.0f, -3.0f, 1.5f}, {1.4f, 0.1f, -2.8f}};

TEST(Quaternion, EulerRoundTrip) {
  for (const CEulerAngles& e : kSampleAngles) {
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, e);
    CEulerAngles back;
    CQuaternion::toEulerAngles(back, q);
    EXPECT_NEAR(back.x, e.x, 2e-6f);
    EXPECT_NEAR(back.y, e.y, 2e-6f);
    EXPECT_NEAR(back.z, e.z, 2e-6f);
  }
}

TEST(Quaternion, EulerOrderIsYawPitchRoll) {
  // q_yaw q_pitch q_roll built from single-axis rotations.
  for (const CEulerAngles& e : kSampleAngles) {
    CQuaternion yaw, pitch, roll;
    CQuaternion::fromAxisAngle(yaw, e.y, CVector(0, 1, 0));
    CQuaternion::fromAxisAngle(pitch, e.x, CVector(1, 0, 0));
    CQuaternion::fromAxisAngle(roll, e.z, CVector(0, 0, 1));
    CQuaternion rp;
    roll.multiply(rp, pitch);  // pitch * roll: roll acts first
    CQuaternion ypr;
    rp.multiply(ypr, yaw);  // yaw * pitch * roll
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, e);
    EXPECT_TRUE(quaternionNear(q, ypr, 1e-6f));
  }
}

TEST(Quaternion, RotationMatchesEulerMatrix) {
  for (const CEulerAngles& e : kSampleAngles) {
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, e);
    CMatrix m;
    m.setEulerAngles(e);
    const CVector v(0.3f, -1.1f, 2.0f);
    CVector byMatrix;
    m.multiplyVector(byMatrix, v);
    EXPECT_TRUE(vectorNear(rotateByQuaternion(q, v), byMatrix, 1e-5f));
  }
}

// Fixes the signs: positive yaw takes +z to +x, positive pitch takes +z to -y, positive roll takes
// +x to +y. In the yaw case q is about (0.707, 0, 0.707, 0), so x1 = z1 = 0.707 and the resulting
// x is 0.5 + 0.5 = 1.
TEST(Quaternion, ConventionsOfTheFrame) {
  CQuaternion q;
  CQuaternion::fromEulerAngles(q, CEulerAngles(0, kMathHalfPi, 0));
  EXPECT_TRUE(vectorNear(rotateByQuaternion(q, CVector(0, 0, 1)), CVector(1, 0, 0), 1e-6f));
  CQuaternion::fromEulerAngles(q, CEulerAngles(kMathHalfPi, 0, 0));
  EXPECT_TRUE(vectorNear(rotateByQuaternion(q, CVector(0, 0, 1)), CVector(0, -1, 0), 1e-6f));
  CQuaternion::fromEulerAngles(q, CEulerAngles(0, 0, kMathHalfPi));
  EXPECT_TRUE(vectorNear(rotateByQuaternion(q, CVector(1, 0, 0)), CVector(0, 1, 0), 1e-6f));
}

TEST(Quaternion, MultiplyAppliesThisThenOther) {
  CQuaternion first, second, both;
  CQuaternion::fromAxisAngle(first, kMathHalfPi, CVector(0, 1, 0));   // +z -> +x
  CQuaternion::fromAxisAngle(second, kMathHalfPi, CVector(0, 0, 1));  // +x -> +y
  first.multiply(both, second);
  // The order shows in the result: turning about z first would leave +z in place, and the turn
  // about y would then end at +x, not +y.
  EXPECT_TRUE(vectorNear(rotateByQuaternion(both, CVector(0, 0, 1)), CVector(0, 1, 0), 1e-6f));
  CQuaternion inPlace = first;
  inPlace *= second;
  EXPECT_EQ(inPlace, both);
  // Holds when multiply has read both operands before it writes the output; otherwise later
  // components would use overwritten ones.
  first.multiply(first, second);  // output aliasing this
  EXPECT_EQ(first, both);
}

TEST(Quaternion, NormalizeLeavesZeroAlone) {
  CQuaternion z(0, 0, 0, 0);
  // Dividing by the zero length would give NaN, which does not compare equal even to itself.
  z.normalize();
  EXPECT_EQ(z, CQuaternion(0, 0, 0, 0));
  CQuaternion q(0, 3, 0, 4);
  q.normalize();
  EXPECT_EQ(q, CQuaternion(0, 0.6f, 0, 0.8f));
}

TEST(Quaternion, AxisAngle) {
  CQuaternion id;
  id.identity();
  // The start values differ from the expected zeros, so the checks prove that toAxisAngle writes
  // both outputs for the identity, which has no axis of its own.
  float angle = 1.0f;
  CVector axis(1, 1, 1);
  id.toAxisAngle(&angle, &axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_TRUE(vectorEq(axis, CVector(0, 0, 0)));
  id.toAxisAngle(nullptr, nullptr);

  CVector n(2, -1, 2);
  n.normalize();
  CQuaternion q;
  CQuaternion::fromAxisAngle(q, 1.2f, n);
  q.toAxisAngle(&angle, &axis);
  EXPECT_NEAR(angle, 1.2f, 1e-6f);
  EXPECT_TRUE(vectorNear(axis, n, 1e-6f));

  // The axis is taken as given: a non-unit axis gives a non-unit quaternion.
  CQuaternion::fromAxisAngle(q, kMathPi, CVector(0, 2, 0));
  EXPECT_NEAR(q.y, 2.0f, 1e-6f);

  // An angle beyond pi comes back wrapped.
  CQuaternion::fromAxisAngle(q, 4.0f, CVector(0, 1, 0));
  q.toAxisAngle(&angle, nullptr);
  EXPECT_NEAR(angle, 4.0f - kMathTwoPi, 1e-6f);
}

TEST(Quaternion, ScaleAngle) {
  CQuaternion q, half, expected;
  CQuaternion::fromAxisAngle(q, 1.0f, CVector(0, 0, 1));
  CQuaternion::scaleAngle(half, q, 0.5f);
  CQuaternion::fromAxisAngle(expected, 0.5f, CVector(0, 0, 1));
  EXPECT_TRUE(quaternionNear(half, expected, 1e-6f));
}

TEST(Quaternion, FromTwoVectors) {
  CQuaternion q;
  // Opposite vectors have a zero cross product, so the axis must come from a fallback: here a half
  // turn about z.
  CQuaternion::fromTwoVectors(q, CVector(1, 0, 0), CVector(-1, 0, 0));
  EXPECT_TRUE(quaternionNear(q, CQuaternion(0, 0, 0, 1), 0.0f));

  CQuaternion::fromTwoVectors(q, CVector(0, 1, 0), CVector(0, -1, 0));  // fallback of the fallback
  EXPECT_TRUE(quaternionNear(q, CQuaternion(0, 0, 0, -1), 0.0f));
  EXPECT_TRUE(vectorNear(rotateByQuaternion(q, CVector(0, 1, 0)), CVector(0, -1, 0), 1e-6f));

  const CVector pairs[][2] = {{{0, 0, 1}, {1, 0, 0}}, {{0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}}};
  for (const auto& p : pairs) {
    CQuaternion::fromTwoVectors(q, p[0], p[1]);
    EXPECT_TRUE(vectorNear(rotateByQuaternion(q, p[0]), p[1], 1e-6f));
  }
  CQuaternion::fromTwoVectors(q, CVector(0, 0, 1), CVector(0, 0, 1));
  EXPECT_TRUE(quaternionNear(q, CQuaternion(1, 0, 0, 0), 0.0f));
}

TEST(Quaternion, Slerp) {
  CQuaternion out;
  const CQuaternion id(1, 0, 0, 0);
  // The second end is the identity rotation with its sign flipped. Without the switch to the
  // shorter arc the dot product is -1, and the sine that slerp divides by is zero.
  CQuaternion::slerp(out, id, CQuaternion(-1, 0, 0, 0), 0.5f);
  EXPECT_EQ(out, id);

  CQuaternion a, b, expected;
  CQuaternion::fromAxisAngle(a, 0.2f, CVector(0, 1, 0));
  CQuaternion::fromAxisAngle(b, 1.4f, CVector(0, 1, 0));
  // 0.2 + 0.25 * (1.4 - 0.2) = 0.5: the angles blend linearly because both turns share one axis.
  CQuaternion::slerp(out, a, b, 0.25f);
  CQuaternion::fromAxisAngle(expected, 0.5f, CVector(0, 1, 0));
  EXPECT_TRUE(quaternionNear(out, expected, 1e-6f));

  // The ends are copies, unnormalised.
  const CQuaternion big(2, 0, 0, 0);
  CQuaternion::slerp(out, big, b, 0.0f);
  EXPECT_EQ(out, big);
  CQuaternion::slerp(out, a, big, 1.5f);
  EXPECT_EQ(out, big);

  // The shorter arc: -b is the same rotation.
  const CQuaternion negB(-b.w, -b.x, -b.y, -b.z);
  CQuaternion::slerp(out, a, negB, 0.25f);
  EXPECT_TRUE(quaternionNear(out, expected, 1e-6f));
}

TEST(Quaternion, LogAndExp) {
  CQuaternion out;
  CQuaternion::log(out, CQuaternion(1, 0, 0, 0));
  EXPECT_EQ(out, CQuaternion(0, 0, 0, 0));
  // A w below -1 lies outside the domain of acos, which would give NaN.
  CQuaternion::log(out, CQuaternion(-1.5f, 1, 0, 0));  // w <= -1: theta = pi
  EXPECT_EQ(out, CQuaternion(0, kMathPi, 0, 0));
  // A turn of 2 pi / 3 about (1, 1, 1): the log is the unit axis times pi / 3,
  // and exp takes it back.
  const CQuaternion turn(0.5f, 0.5f, 0.5f, 0.5f);
  CQuaternion::log(out, turn);
  const float part = kMathPi / 3.0f / std::sqrt(3.0f);
  EXPECT_TRUE(quaternionNear(out, CQuaternion(0, part, part, part), 1e-6f));
  CQuaternion back;
  CQuaternion::exp(back, out);
  EXPECT_TRUE(quaternionNear(back, turn, 1e-6f));

  // The vector length is 0 here, so sin(length) / length cannot be computed directly.
  CQuaternion::exp(out, CQuaternion(0, 0, 0, 0));
  EXPECT_EQ(out, CQuaternion(1, 0, 0, 0));
  CQuaternion::exp(out, CQuaternion(0, 0, kMathHalfPi, 0));
  EXPECT_TRUE(quaternionNear(out, CQuaternion(0, 0, 1, 0), 1e-6f));
}

TEST(Quaternion, SquadPassesThroughItsKeys) {
  CQuaternion q0, q1, q2, q3;
  CQuaternion::fromEulerAngles(q0, CEulerAngles(0.1f, 0.0f, 0.0f));
  CQuaternion::fromEulerAngles(q1, CEulerAngles(0.2f, 0.5f, 0.0f));
  CQuaternion::fromEulerAngles(q2, CEulerAngles(0.0f, 1.1f, 0.2f));
  CQuaternion::fromEulerAngles(q3, CEulerAngles(-0.2f, 1.3f, 0.1f));
  CQuaternion s1, s2, out;
  // A control point needs its key's two neighbours, so the segment from q1 to q2 draws on four
  // keys.
  CQuaternion::squadControlPoint(s1, q0, q1, q2);
  CQuaternion::squadControlPoint(s2, q1, q2, q3);
  CQuaternion::squad(out, q1, q2, s1, s2, 0.0f);
  EXPECT_EQ(out, q1);
  CQuaternion::squad(out, q1, q2, s1, s2, 1.0f);
  EXPECT_EQ(out, q2);
  CQuaternion::squad(out, q1, q2, s1, s2, 0.5f);
  EXPECT_TRUE(std::isfinite(out.w) && std::isfinite(out.x));
}

TEST(Quaternion, SquadControlPointOfEvenRotationIsTheKey) {
  // Keys turning evenly about one axis: the two logarithms cancel.
  CQuaternion prev, q, next, s;
  CQuaternion::fromAxisAngle(prev, 0.2f, CVector(0, 1, 0));
  CQuaternion::fromAxisAngle(q, 0.5f, CVector(0, 1, 0));
  CQuaternion::fromAxisAngle(next, 0.8f, CVector(0, 1, 0));
  // The neighbours lie 0.3 to either side of 0.5, so the logs are equal and opposite and the
  // control point falls on q.
  CQuaternion::squadControlPoint(s, prev, q, next);
  EXPECT_TRUE(quaternionNear(s, q, 1e-5f));
}

}  // namespace
