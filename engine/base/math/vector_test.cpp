/*
 * Checks the vector class and its free functions, mostly with exact expected floats because the
 * results are meant to be reproducible to the last bit. Several cases are chosen so that a
 * mathematically equal but differently rounded formula would fail. Others pin the handling of
 * zero, NaN and infinite components, and the axis convention of the cross product.
 */
#include "base/math/vector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "base/math/math_test_util.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vector, NormalizeZeroAndNonNumericGiveZero) {
  // A NaN component makes the length NaN, which fails the len > 0 test and so ends in the same
  // branch as a zero length.
  const CVector cases[] = {{0, 0, 0}, {kNaN, 1, 1}, {-0.0f, 0, -0.0f}};
  for (CVector v : cases) {
    v.normalize();
    EXPECT_TRUE(vectorEq(v, CVector(0, 0, 0)));
  }
}

TEST(Vector, NormalizeMultipliesByRoundedReciprocal) {
  // r = 1/5 rounded to float, then 3r and 4r rounded.
  CVector v(3, 0, 4);
  v.normalize();
  EXPECT_EQ(v.x, 0.6000000238418579f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.800000011920929f);
}

TEST(Vector, SetLength) {
  CVector v(3, 0, 4);
  // The factor is -2 / 5 = -0.4, so the vector is both shortened and reversed.
  v.setLength(-2.0f);
  EXPECT_EQ(v.x, -1.2f);
  // The product is really -0.0f, which compares equal to 0.0f.
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, -1.6f);

  CVector zero(0, 0, 0);
  zero.setLength(7.0f);
  EXPECT_TRUE(vectorEq(zero, CVector(0, 0, 0)));
  CVector bad(kNaN, 0, 0);
  bad.setLength(1.0f);
  EXPECT_TRUE(vectorEq(bad, CVector(0, 0, 0)));
}

TEST(Vector, LengthRoundsTheSumBeforeTheRoot) {
  // The float sum of squares is 108.517..., whose root rounds one ulp below
  // the root of the exact sum (10.417133331298828).
  const CVector v(3.0318593978881836f, 5.7744669914245605f, -8.122808456420898f);
  EXPECT_EQ(v.length(), 10.417132377624512f);
  // Subtracting the origin, or subtracting from it, changes at most the signs, so the squares and
  // their rounded sum stay the same.
  EXPECT_EQ(distance(v, CVector(0, 0, 0)), 10.417132377624512f);
  EXPECT_EQ(CVector(0, 0, 0).distanceTo(v), 10.417132377624512f);
}

TEST(Vector, DivideUsesTheReciprocal) {
  // x * (1/s) differs here from x / s in the last bit.
  CVector v(2.216916561126709f, 0, 0);
  v /= 4.940988540649414f;
  EXPECT_EQ(v.x, 0.44867873191833496f);
}

TEST(Vector, ProductsAndCrossInTheFrame) {
  const CVector right(1, 0, 0), up(0, 1, 0), forward(0, 0, 1);
  // The three cyclic products fix the sign convention; swapping operands would negate each result.
  EXPECT_TRUE(vectorEq(right.crossProduct(up), forward));
  EXPECT_TRUE(vectorEq(up.crossProduct(forward), right));
  EXPECT_TRUE(vectorEq(forward.crossProduct(right), up));
  EXPECT_EQ(CVector(1, 2, 3).dot(CVector(4, -5, 6)), 12.0f);
  EXPECT_EQ(CVector(1, 2, 3).lengthSquared(), 14.0f);
  EXPECT_TRUE(vectorEq(CVector(1, 2, 3).add(CVector(1, 1, 1)), CVector(2, 3, 4)));
  EXPECT_TRUE(vectorEq(CVector(1, 2, 3) + CVector(1, 1, 1), CVector(2, 3, 4)));
  EXPECT_TRUE(vectorEq(CVector(1, 2, 3) - CVector(1, 1, 1), CVector(0, 1, 2)));
  EXPECT_TRUE(vectorEq(CVector(1, 2, 3) * 2.0f, CVector(2, 4, 6)));
  CVector out;
  // The call can sit inside the check because scaleVector returns its output.
  EXPECT_TRUE(vectorEq(scaleVector(out, 0.5f, CVector(2, 4, 6)), CVector(1, 2, 3)));
  multiplyComponents(out, CVector(1, 2, 3), CVector(4, 5, -6));
  EXPECT_TRUE(vectorEq(out, CVector(4, 10, -18)));
}

TEST(Vector, EqualityNeverHoldsForNaN) {
  const CVector v(kNaN, 0, 0);
  // Even an object compared with itself is unequal here, so operator== cannot serve as an identity
  // test.
  EXPECT_FALSE(v == v);
  EXPECT_TRUE(CVector(0, 0, 0) == CVector(-0.0f, 0, 0));
}

TEST(Vector, ReflectAndProject) {
  CVector out;
  // v . n is -1, so k = -2 and y becomes -1 + 2 = 1.
  reflectVector(out, CVector(1, -1, 0), CVector(0, 1, 0));
  EXPECT_TRUE(vectorEq(out, CVector(1, 1, 0)));
  // The normal comes first here, unlike in reflectVector.
  projectOntoPlane(out, CVector(0, 1, 0), CVector(3, 4, 5));
  EXPECT_TRUE(vectorEq(out, CVector(3, 0, 5)));
}

TEST(Vector, TriangleNormal) {
  CVector n;
  triangleNormal(n, CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 0, 2));
  EXPECT_TRUE(vectorEq(n, CVector(0, -1, 0)));
  // Coincident points give zero edges and a zero cross product, which normalize() turns into (0,
  // 0, 0) without dividing.
  triangleNormal(n, CVector(1, 1, 1), CVector(1, 1, 1), CVector(1, 1, 1));
  EXPECT_TRUE(vectorEq(n, CVector(0, 0, 0)));
}

TEST(Vector, Perpendicular) {
  struct Case {
    CVector in, out;
  };
  // The rows take the three branches in turn: x dropped on a tie and as a true minimum, then y,
  // then z.
  const Case cases[] = {
      {{1, 1, 1}, {0, -1, 1}},
      {{0, 0, 5}, {0, -5, 0}},
      {{5, 1, 2}, {-2, 0, 5}},
      {{5, 3, 1}, {-3, 5, 0}},
  };
  for (const Case& c : cases) {
    CVector out;
    perpendicular(out, c.in);
    EXPECT_TRUE(vectorEq(out, c.out));
    // Exactly zero, since the two remaining products are equal and opposite.
    EXPECT_EQ(out.dot(c.in), 0.0f);
  }
}

TEST(Vector, IsFinite) {
  // The limits are inclusive, so FLT_MAX itself still counts as finite.
  EXPECT_TRUE(CVector(FLT_MAX, -FLT_MAX, 0).isFinite());
  EXPECT_FALSE(CVector(kInf, 0, 0).isFinite());
  EXPECT_FALSE(CVector(0, -kInf, 0).isFinite());
  EXPECT_FALSE(CVector(0, 0, kNaN).isFinite());
}

TEST(Vector, DistanceSquaredXZAndLerp) {
  // 3 * 3 + 4 * 4 = 25; the heights 100 and -7 play no part.
  EXPECT_EQ(distanceSquaredXZ(CVector(1, 100, 2), CVector(4, -7, 6)), 25.0f);
  CVector out;
  lerpVector(out, CVector(0, 2, 4), CVector(10, 4, 0), 0.25f);
  EXPECT_TRUE(vectorEq(out, CVector(2.5f, 2.5f, 3)));
}

TEST(Vector, SwapBytesReversesEachComponent) {
  CVector v(1.0f, -2.0f, 0.5f);
  swapVectorBytes(v);
  // 1.0f is 0x3f800000, so its bytes reversed read 0x0000803f.
  EXPECT_EQ(floatBits(v.x), 0x0000803fu);
  EXPECT_EQ(floatBits(v.y), 0x000000c0u);
  EXPECT_EQ(floatBits(v.z), 0x0000003fu);
  // Undoing the first swap with the other function shows that both do the same.
  swapVectorBytes2(v);
  EXPECT_TRUE(vectorEq(v, CVector(1.0f, -2.0f, 0.5f)));
}

TEST(Vector, FastLengthHalvesTheSquaredLengthsBitPattern) {
  // Exact where the squared length is a power of four; linear in the
  // mantissa between (25 = 1.5625 x 16 gives 4 x 1.28125).
  struct Case {
    CVector v;
    float expected;
  } cases[] = {
      {CVector(1, 0, 0), 1.0f},      {CVector(0, 0, 2), 2.0f},      {CVector(1, 1, 0), 1.5f},
      {CVector(3, 4, 0), 5.125f},    {CVector(0, -0.5f, 0), 0.5f},  {CVector(0, 0, 16), 16.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.fastLength(), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
  // Zero comes out as the bare half pattern of 1.0: tiny but above 0.
  const float zero = CVector(0, 0, 0).fastLength();
  EXPECT_GT(zero, 0.0f);
  // The pattern 0x1fc00000 is 1.5 * 2^-64, about 8.1e-20.
  EXPECT_LT(zero, 1e-19f);
}

}  // namespace
