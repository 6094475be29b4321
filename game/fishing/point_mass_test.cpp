#include "fishing/point_mass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 32.0f;

TEST(PointMass, SemiImplicitStepUsesTheNewVelocity) {
  // Force 32 on mass 1 over 1/32 s: velocity 1, then position 1/32 (the
  // explicit step would leave the position at 0). Mass 10: a tenth of both.
  for (float mass : {1.0f, 10.0f}) {
    PhysicsNode n(mass);
    n.addForce(32, 0, -64);
    n.integrate(kFrame);
    EXPECT_FLOAT_EQ(n.velocity.x, 1.0f / mass);
    EXPECT_FLOAT_EQ(n.velocity.z, -2.0f / mass);
    EXPECT_FLOAT_EQ(n.position.x, kFrame / mass);
    EXPECT_FLOAT_EQ(n.position.z, -2.0f * kFrame / mass);
    // Forces stay accumulated: a second step doubles the velocity and adds
    // twice the first displacement.
    n.integrate(kFrame);
    EXPECT_FLOAT_EQ(n.velocity.x, 2.0f / mass);
    EXPECT_FLOAT_EQ(n.position.x, 3.0f * kFrame / mass);
  }
  PhysicsNode plain;
  EXPECT_EQ(plain.mass, 1.0f);
  EXPECT_FALSE(plain.fixed);
}

TEST(PointMass, ClearAndResetKeepWhatTheyShould) {
  LureNode n(1.0f, nullptr);
  n.position.set(1, 2, 3);
  n.velocity.set(4, 5, 6);
  n.heading.set(0, 0, 5);
  n.addForce(1, 1, 1);
  n.addHeadingForce(2, 0, 0);
  n.clearForces();
  EXPECT_EQ(n.force, CVector(0, 0, 0));
  EXPECT_EQ(n.headingForce, CVector(0, 0, 0));
  EXPECT_EQ(n.position, CVector(1, 2, 3));
  n.addHeadingForce(2, 0, 0);
  n.reset();
  EXPECT_EQ(n.position, CVector(0, 0, 0));
  EXPECT_EQ(n.velocity, CVector(0, 0, 0));
  EXPECT_EQ(n.headingForce, CVector(0, 0, 0));
  EXPECT_EQ(n.heading, CVector(0, 0, 5));
}

TEST(PointMass, RopePullsOnlyWhenStretched) {
  struct Case {
    float distance;
    bool rope;
    float expectedForce;  // 200 x (L - rest) when pulling
  } cases[] = {
      {3.0f, true, 200.0f},   // stretched 1 ft past rest 2
      {2.0f, true, 0.0f},     // exactly at rest
      {1.5f, true, 0.0f},     // slack rope
      {1.5f, false, 100.0f},  // a plain spring pushes back
      {0.0f, false, 0.0f},    // coincident nodes
  };
  for (const Case& c : cases) {
    PhysicsNode a, b;
    a.position.set(0, 0, c.distance);
    PhysicsSpring s(&a, &b, 200.0f, 2.0f, 0.5f, c.rope);
    s.lastForce = 99.0f;
    s.apply();
    EXPECT_FLOAT_EQ(s.lastForce, c.expectedForce) << c.distance;
    const float sign = c.distance > 2.0f ? -1.0f : 1.0f;  // a is pulled toward b when stretched
    EXPECT_FLOAT_EQ(a.force.z, sign * c.expectedForce) << c.distance;
    EXPECT_FLOAT_EQ(b.force.z, -sign * c.expectedForce) << c.distance;
  }
  PhysicsSpring dflt;
  EXPECT_EQ(dflt.a, nullptr);
  EXPECT_EQ(dflt.stiffness, 1.0f);
  EXPECT_EQ(dflt.restLength, 1.0f);
  EXPECT_FALSE(dflt.tensionOnly);
}

TEST(PointMass, SpringForceFollowsTheDirection) {
  PhysicsNode a, b;
  a.position.set(3, 4, 0);
  PhysicsSpring s(&a, &b, 10.0f, 1.0f, 0.0f, true);
  s.apply();
  // 10 x (5 - 1) = 40 along (-0.6, -0.8) on a.
  EXPECT_FLOAT_EQ(a.force.x, -24.0f);
  EXPECT_FLOAT_EQ(a.force.y, -32.0f);
  EXPECT_FLOAT_EQ(b.force.x, 24.0f);
  EXPECT_FLOAT_EQ(s.lastForce, 40.0f);
}

TEST(PointMass, HeadingKeepsLengthFiveOrStaysZero) {
  LureNode zero(1.0f, nullptr);
  zero.integrate(kFrame);
  EXPECT_EQ(zero.heading, CVector(0, 0, 0));

  LureNode n(1.0f, nullptr);
  n.heading.set(0, 0, 5);
  n.addHeadingForce(160, 0, 0);  // 160 / 32 = 5 sideways: heading (5, 0, 5)
  n.integrate(kFrame);
  const float h = 5.0f / std::sqrt(2.0f);
  EXPECT_NEAR(n.heading.x, h, 1e-5f);
  EXPECT_NEAR(n.heading.z, h, 1e-5f);
  EXPECT_NEAR(n.heading.length(), 5.0f, 1e-5f);
  // A small heading grows back to 5.
  LureNode small(1.0f, nullptr);
  small.heading.set(0, 0.001f, 0);
  small.integrate(kFrame);
  EXPECT_NEAR(small.heading.y, 5.0f, 1e-5f);
}

}  // namespace
