#include "base/math/game_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/angles.h"
#include "base/math/math_test_util.h"

namespace {

float elevation(const CVector& v) { return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); }

TEST(GameMath, LaunchVelocityTime) {
  CVector v;
  calcLaunchVelocityTime(v, CVector(0, 0, 0), CVector(30, 0, 0), 1.0f, 32.0f);
  EXPECT_EQ(v, CVector(30, 16, 0));
  calcLaunchVelocityTime(v, CVector(0, 0, 0), CVector(30, 0, 0), 0.0f, 32.0f);
  EXPECT_EQ(v, CVector(1, 0, 0));
  calcLaunchVelocityTime(v, CVector(0, 0, 0), CVector(0, 10, 0), 1.0f, 32.0f);
  EXPECT_EQ(v, CVector(0, 26, 0));
  calcLaunchVelocityTime(v, CVector(1, 1, 1), CVector(1, 1, 1), 2.0f, 32.0f);
  EXPECT_EQ(v, CVector(0, 32, 0));  // same point: straight up and down

  // The velocity does carry the point to the target under gravity.
  const CVector from(1, 2, 3), to(-5, 8, 20);
  const float t = 1.5f;
  calcLaunchVelocityTime(v, from, to, t, 32.0f);
  const CVector landed(from.x + v.x * t, from.y + v.y * t - 16.0f * t * t, from.z + v.z * t);
  EXPECT_TRUE(vectorNear(landed, to, 1e-4f));
  CVector alias = from;
  calcLaunchVelocityTime(alias, alias, to, t, 32.0f);
  EXPECT_EQ(alias, v);
}

TEST(GameMath, LaunchVelocityPitchWithinTheWindow) {
  const CVector from(0, 0, 0), to(30, 0, 0);
  struct Case {
    float minPitch, maxPitch;
  };
  const Case cases[] = {{0.3f, 0.6f}, {1.0f, 1.1f}, {0.1f, 0.3f}, {1.2f, 1.4f}};
  for (const Case& c : cases) {
    CVector v;
    calcLaunchVelocityPitch(v, from, to, c.minPitch, c.maxPitch);
    const float e = elevation(v);
    EXPECT_GE(e, c.minPitch - 1e-6f) << c.minPitch;
    EXPECT_LE(e, c.maxPitch + 1e-6f) << c.maxPitch;
    // Whatever the time found, the throw reaches the target.
    const float t = 30.0f / v.x;
    EXPECT_NEAR(v.y * t - 16.0f * t * t, 0.0f, 1e-3f);
  }
  CVector v;
  calcLaunchVelocityPitch(v, from, to, 0.3f, 0.6f);
  EXPECT_EQ(v, CVector(30, 16, 0));  // the first time tried, 1 s, already fits
}

TEST(GameMath, LaunchVelocityPitchNarrowWindowKeepsTheBracket) {
  const CVector from(0, 0, 0), to(30, 0, 0);
  CVector v;
  // Needs a flight of more than 10 s: a window under one degree never widens
  // the bracket, so the time stays at most 10 s (horizontal speed at least 3).
  calcLaunchVelocityPitch(v, from, to, 1.555f, 1.56f);
  EXPECT_GE(v.x, 3.0f);
  EXPECT_LT(elevation(v), 1.555f);
  // Needs a flight under 1 s: the time stays at least 1 s (speed at most 30).
  calcLaunchVelocityPitch(v, from, to, 0.1f, 0.105f);
  EXPECT_LE(v.x, 30.0f);
  EXPECT_GT(elevation(v), 0.105f);
  // A window of more than one degree may widen the bracket beyond 10 s.
  calcLaunchVelocityPitch(v, from, to, 1.555f, 1.6f);
  EXPECT_GE(elevation(v), 1.555f);
  EXPECT_LE(elevation(v), 1.6f);
}

TEST(GameMath, LaunchVelocityPitchExhaustedSearchStillHitsTheTarget) {
  // A window of short flights (0.31 s to 0.44 s) that the bracketing does
  // not settle on within its 100 steps: the last time tried is returned, and
  // that throw still lands on the target.
  CVector v;
  calcLaunchVelocityPitch(v, CVector(0, 0, 0), CVector(30, 0, 0), 0.05f, 0.105f);
  const float t = 30.0f / v.x;
  EXPECT_NEAR(v.y * t - 16.0f * t * t, 0.0f, 1e-3f);
}

class FakeBody : public IFloatingBody {
 public:
  CVector position{0, 4.5f, 0};
  CVector velocity{3, 0, 4};
  CVector spin{1, 2, -4};
  float mass = 2.0f;

  CVector getPosition() const override { return position; }
  CVector getLinearVelocity() const override { return velocity; }
  CVector getAngularVelocity() const override { return spin; }
  float getMass() const override { return mass; }
};

// The fake world: water at height 5 everywhere, queries recorded.
bool g_hasWater = true;
CVector g_lastQuery;
int g_surfaceQueries = 0;

bool fakeWaterHeight(const CVector& p, float& height) {
  g_lastQuery = p;
  height = 5.0f;
  return g_hasWater;
}

float fakeHeightAt(const CVector& p) {
  g_lastQuery = p;
  ++g_surfaceQueries;
  return 5.0f;
}

class FloatForces : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hasWater = true;
    g_surfaceQueries = 0;
    setWaterQueries({fakeWaterHeight, fakeHeightAt});
    force.set(9, 9, 9);
    torque.set(9, 9, 9);
  }
  void TearDown() override { setWaterQueries({nullptr, nullptr}); }

  FakeBody body;
  CVector force;
  CVector torque;
  const CVector extents{1, 2, 2};
  const CVector atBody{0, 0, 0};
};

TEST_F(FloatForces, InTheWater) {
  ASSERT_TRUE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_EQ(g_lastQuery, body.position);
  // depth 0.75; drag length -0.01 * 2 * 25 = -0.5 against v = (3, 0, 4);
  // lift = 128 * 0.75 + (-64) * 0 (spring 64 m, damper -16 m * ratio).
  EXPECT_EQ(force, CVector(-0.30000001192092896f, 96.0f, -0.4000000059604645f));
  // torque = w * (0.25 * 2 * 9) * -0.05.
  EXPECT_EQ(torque, CVector(-0.22500000894069672f, -0.45000001788139343f, 0.9000000357627869f));

  body.velocity.set(0, -1, 0);  // sinking: the damper adds lift
  ASSERT_TRUE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_EQ(force.y, 160.0f);
}

TEST_F(FloatForces, SamplePointUsesTheSurfaceQuery) {
  const CVector sample(10, 0, -3);
  ASSERT_TRUE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, sample));
  EXPECT_EQ(g_surfaceQueries, 1);
  EXPECT_EQ(g_lastQuery, sample);
  g_hasWater = false;  // only the set query reports "no water"
  EXPECT_TRUE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, sample));
}

TEST_F(FloatForces, OutOfTheWaterGivesZero) {
  body.position.y = 5.25f;  // depth = 5 - 5.25 + 0.25 = 0
  EXPECT_FALSE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_EQ(force, CVector(0, 0, 0));
  EXPECT_EQ(torque, CVector(0, 0, 0));
}

TEST_F(FloatForces, NoWaterNoBodyNoWorld) {
  g_hasWater = false;
  EXPECT_FALSE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_EQ(force, CVector(0, 0, 0));
  g_hasWater = true;
  torque.set(1, 1, 1);
  EXPECT_FALSE(computeFloatForces(nullptr, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_EQ(torque, CVector(0, 0, 0));
  setWaterQueries({nullptr, nullptr});
  EXPECT_FALSE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, atBody));
  EXPECT_FALSE(computeFloatForces(&body, extents, 2.0f, 0.25f, force, torque, CVector(1, 0, 0)));
}

TEST(GameMath, BoxInertiaAndFrontalArea) {
  CVector out;
  boxInertia(out, 12.0f, CVector(1, 2, 3));
  EXPECT_EQ(out, CVector(13, 10, 5));
  EXPECT_EQ(boxFrontalArea(CVector(1, 0, 0), CVector(4, 2, 3)), 6.0f);
  EXPECT_EQ(boxFrontalArea(CVector(0, -1, 0), CVector(4, 2, 3)), 12.0f);
  EXPECT_EQ(boxFrontalArea(CVector(0, 0, 1), CVector(4, 2, 3)), 8.0f);
  // One absolute value around the whole sum: opposite terms cancel.
  EXPECT_EQ(boxFrontalArea(CVector(0.5f, 0, -0.75f), CVector(4, 2, 3)), 3.0f);
}

TEST(GameMath, FitOrientedBoxDegenerateCounts) {
  CBoundingBox box;
  CMatrix m;
  fitOrientedBox(0, nullptr, sizeof(CVector), box, m);
  EXPECT_EQ(box.min, CVector(1e37f, 1e37f, 1e37f));
  EXPECT_EQ(box.max, CVector(-1e37f, -1e37f, -1e37f));
  EXPECT_EQ(m, identityMatrix());
  const CVector p(1, 2, 3);
  fitOrientedBox(1, &p, sizeof(CVector), box, m);
  EXPECT_EQ(box.min, p);
  EXPECT_EQ(box.max, p);
  EXPECT_EQ(m, identityMatrix());
}

TEST(GameMath, FitOrientedBoxPrefersSmallPitchThenSmallYaw) {
  const CVector pts[2] = {{0, 0, 0}, {0, 1, 0}};
  CBoundingBox box;
  CMatrix m;
  fitOrientedBox(2, pts, sizeof(CVector), box, m);
  EXPECT_EQ(m, identityMatrix());
  EXPECT_EQ(box.min, CVector(0, 0, 0));
  EXPECT_EQ(box.max, CVector(0, 1, 0));
}

TEST(GameMath, FitOrientedBoxFindsTheRotation) {
  // Corners of a 4 x 1 x 2 box turned by yaw pi/6 (orientation i = 2, j = 0),
  // stored with padding between the points.
  struct SPadded {
    CVector p;
    float pad;
  };
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(0, 2 * kMathPi / 12, 0));
  SPadded pts[8];
  const CBoundingBox local(CVector(-2, -0.5f, -1), CVector(2, 0.5f, 1));
  for (int i = 0; i < 8; ++i) {
    CVector c;
    local.getCorner(c, i);
    turn.multiplyVector(pts[i].p, c);
    pts[i].pad = 1e30f;
  }
  CBoundingBox box;
  CMatrix m;
  fitOrientedBox(8, &pts[0].p, sizeof(SPadded), box, m);
  EXPECT_TRUE(matrixNear(m, turn, 0.0f));
  EXPECT_TRUE(vectorNear(box.min, local.min, 1e-5f));
  EXPECT_TRUE(vectorNear(box.max, local.max, 1e-5f));
}

}  // namespace
