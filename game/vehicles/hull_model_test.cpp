// The four-point hull: point placement and springs, the grip curve, the yaw
// controller's targets, lengthwise drag, drive sharing and rate limits,
// checked against values worked out by hand for the hull (-3, -1, -8) -
// (3, 1, 8) of mass 100.

#include "vehicles/hull_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vehicles/boat_test_support.h"

namespace {

constexpr float kDeg = 0.017453292f;

// A boat without physics whose hull is placed and initialised.
struct SHullBoat {
  SHullBoat() {
    boat.computeBounds();
    boat.def.setOwner(&boat);
    boat.def.m_engine.setBoatItem(&boat.item);
    boat.initDrivingState();
  }
  SHullModel& hull() { return boat.def.m_hull; }
  SVehicleState fresh() {
    SVehicleState s(CVector(0, 0, -10), &boat);
    s.inertia = boat.m_state.inertia;
    return s;
  }
  CTestBoat boat;
};

}  // namespace

TEST(HullModel, PointsLoadsAndSprings) {
  SHullBoat b;
  const SHullModel& h = b.hull();
  const float x[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
  const float z[4] = {6.0f, 6.0f, -6.0f, -6.0f};
  for (int32_t i = 0; i < 4; ++i) {
    const SHullPoint& p = h.points[i];
    EXPECT_FLOAT_EQ(p.attachment.x, x[i]);
    EXPECT_FLOAT_EQ(p.attachment.y, -2.5f);
    EXPECT_FLOAT_EQ(p.attachment.z, z[i]);
    // Load 25: stiffness (32.174 / 5) x 25, damping -sqrt(32.174 / 5) x 25.
    EXPECT_NEAR(p.spring.stiffness, 160.87f, 0.01f);
    EXPECT_NEAR(p.spring.damping, -63.42f, 0.01f);
    EXPECT_EQ(p.spring.errorLimit, 10.0f);
    EXPECT_EQ(p.axle->gripFactor, i < 2 ? 0.9f : 0.95f);
  }
  EXPECT_FLOAT_EQ(h.centroid.y, -7.5f);
  EXPECT_FLOAT_EQ(h.centroid.z, 0.0f);
}

TEST(HullModel, GripCurve) {
  const struct {
    float degrees;
    float grip;
  } cases[] = {{0, 0}, {10, 0.66f - 0.1312f + 0.007783f}, {30, 1.009341f}, {60, 1.0046705f},
               {90, 1.0f},  {120, 1.0046705f},             {150, 1.009341f}, {-30, 1.009341f}};
  for (const auto& c : cases) EXPECT_NEAR(gripCurve(c.degrees * kDeg), c.grip, 2e-5f) << c.degrees;
}

// With no yaw rate and no drift the yaw torque is q x inertia y x 5; below
// 10 ft/s q scales by |vz| / 10, but under power by at least 0.4 x the
// throttle.
TEST(HullModel, YawTargets) {
  const struct {
    float vz;
    float throttleTarget;
    float q;  // target rate at full lock, radians per second
  } cases[] = {
      {20.0f, 1.0f, 2.094395f},                 // fast: the full 120 deg/s
      {10.0f, 1.0f, 2.094395f},                 // |vz| 10 scales by 1
      {5.0f, 1.0f, 2.094395f * 0.5f},           // scaled by |vz| / 10
      {20.0f, -1.0f, 2.094395f * -0.6f},        // reverse throttle
      {-2.0f, 1.0f, 2.094395f * -0.6f * 0.4f},  // backwards slowly: reversed, the throttle's pivot
      {0.0f, 1.0f, 2.094395f * 0.4f},           // held still under full power: it pivots
      {0.0f, 0.5f, 2.094395f * 0.2f},           // half power: half the pivot
      {0.0f, 0.0f, 0.0f},                       // still without power: no turn
      {3.0f, 1.0f, 2.094395f * 0.4f},           // slow: the larger of speed and pivot
      {-5.0f, 1.0f, 2.094395f * -0.6f * 0.5f},  // below -3: halved
  };
  for (const auto& c : cases) {
    SHullBoat b;
    SHullModel& h = b.hull();
    h.steering = 1.0f;
    h.throttleTarget = c.throttleTarget;
    SVehicleState s = b.fresh();
    s.setLocalVelocity(CVector(0, 0, c.vz));
    h.applyYawModel(s);
    EXPECT_NEAR(s.localTorque.y, c.q * s.inertia.y * 5.0f, 0.05f) << c.vz << " " << c.throttleTarget;
  }
}

TEST(HullModel, YawModelLeansAndHoldsTheSlide) {
  SHullBoat b;
  SHullModel& h = b.hull();
  h.steering = 1.0f;
  h.steeringTarget = 1.0f;
  SVehicleState s = b.fresh();
  // vz 20 at top speed 40: roll torque 20 / 40 x -3000; side slide 8 is held at 5.
  s.setLocalVelocity(CVector(8, 0, 20));
  h.applyYawModel(s);
  EXPECT_NEAR(s.localTorque.z, -1500.0f, 0.01f);
  EXPECT_NEAR(s.localForce.x, 5.0f * -25.0f * 100.0f, 0.01f);
}

TEST(HullModel, LengthwiseDrag) {
  const struct {
    float vz;
    float throttle;
    float force;
  } cases[] = {{1.0f, 0.0f, -75.0f},      // under 2.5 mph
               {-2.0f, 0.0f, 150.0f},     // backwards
               {10.0f, 0.0f, -250.0f},    // faster: -25
               {10.0f, 0.45f, -125.0f},   // half of 0.9
               {10.0f, 0.9f, 0.0f},       // none at 0.9
               {10.0f, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    SHullBoat b;
    b.hull().throttle = c.throttle;
    SVehicleState s = b.fresh();
    s.setLocalVelocity(CVector(0, 0, c.vz));
    b.hull().points[0].applyForwardDrag(s);
    EXPECT_NEAR(s.localForce.z, c.force, 1e-3f) << c.vz << " " << c.throttle;
  }
}

TEST(HullModel, DriveAboveTheLoadHalvesAndLocks) {
  SHullBoat b;
  SHullPoint& p = b.hull().points[2];
  SVehicleState s = b.fresh();
  p.load = 100.0f;
  p.driveShare = 1000.0f;
  p.applyDrive(s);
  EXPECT_TRUE(p.locked);
  EXPECT_FLOAT_EQ(s.localForce.z, 500.0f);
  EXPECT_FLOAT_EQ(p.spinRatio, 1.0f);
  // The moment of the reversed force, a quarter of it: r = (-0.5, 5, -6).
  EXPECT_NEAR(s.localTorque.x, 0.25f * 5.0f * -500.0f, 1e-3f);
  SVehicleState s2 = b.fresh();
  p.load = 5000.0f;
  p.applyDrive(s2);
  EXPECT_FALSE(p.locked);
  EXPECT_FLOAT_EQ(s2.localForce.z, 1000.0f);
  EXPECT_FLOAT_EQ(p.spinRatio, 0.2f);
  // A locked point grips less: 0.9 - 0.25 x blend; an unlocked one 1 - 0.1 x spin.
  SVehicleState s3 = b.fresh();
  s3.setLocalVelocity(CVector(-3, 0, 3));  // 45 degrees of drift
  p.applyGrip(s3);
  const float full = gripCurve(-45.0f * kDeg) * 0.95f * 100.0f;
  EXPECT_NEAR(s3.localForce.x, full * (1.0f - 0.1f * 0.2f), 1e-3f);
  p.locked = true;
  p.lockBlend = 1.0f;
  SVehicleState s4 = b.fresh();
  s4.setLocalVelocity(CVector(-3, 0, 3));
  p.applyGrip(s4);
  EXPECT_NEAR(s4.localForce.x, full * 0.65f, 1e-3f);
}

TEST(HullModel, NoDriveOnceUpIsHalfOrLess) {
  for (const float rollDegrees : {59.0f, 61.0f}) {
    SHullBoat b;
    SHullModel& h = b.hull();
    h.driveForce = 400.0f;
    for (SHullPoint& p : h.points) p.load = 1000.0f;
    SVehicleState s = b.fresh();
    CMatrix r;
    r.setEulerAngles(CEulerAngles(0.0f, 0.0f, rollDegrees * kDeg));
    CMatrix o;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) o.m[i][j] = r.m[j][i];
    s.setOrientation(o);
    h.step(s);  // no water: no springs, and at rest no drag or grip
    EXPECT_NEAR(s.localForce.z, rollDegrees < 60.0f ? 400.0f : 0.0f, 1e-3f) << rollDegrees;
  }
}

TEST(HullModel, PointHighAboveTheWaterAddsNothing) {
  CFlatWater water(-5.0f);
  SHullBoat b;
  SHullPoint& p = b.hull().points[0];
  SVehicleState s = b.fresh();
  // The query point 2.75 below a body at 2.0 is 5.75 above the lowered
  // surface: compression 5 - 5.85 < 0.
  s.setPosition(CVector(0, 2.0f, 0));
  b.hull().step(s);
  EXPECT_LT(p.compression, 0.0f);
  EXPECT_EQ(s.localForce.y, 0.0f);
  EXPECT_EQ(s.localTorque.x, 0.0f);
  EXPECT_EQ(s.localTorque.z, 0.0f);
}

TEST(HullModel, RateLimits) {
  const struct {
    float steering;
    CVector degreesPerSecond;
    CVector correction;  // degrees per second x gain, before the inertia
  } cases[] = {
      {0.0f, CVector(0, 10, 0), CVector(0, -50, 0)},       // any yaw without steering
      {1.0f, CVector(0, 100, 0), CVector(0, 0, 0)},        // full lock: gain 0
      {0.5f, CVector(0, 60, 0), CVector(0, -37.5f, 0)},    // beyond 45 with gain 2.5
      {0.0f, CVector(100, 0, -15), CVector(-50, 0, 25)},   // pitch beyond 90, roll beyond 10
  };
  for (const auto& c : cases) {
    SHullBoat b;
    b.hull().steering = c.steering;
    SVehicleState s = b.fresh();
    s.setLocalAngularVelocity(c.degreesPerSecond * kDeg);
    b.hull().limitRates(s);
    EXPECT_NEAR(s.localTorque.x, c.correction.x * kDeg * s.inertia.x, 0.01f);
    EXPECT_NEAR(s.localTorque.y, c.correction.y * kDeg * s.inertia.y, 0.01f);
    EXPECT_NEAR(s.localTorque.z, c.correction.z * kDeg * s.inertia.z, 0.01f);
  }
}

TEST(HullModel, TrollingYawAndPush) {
  SHullBoat b;
  b.boat.trolling = true;
  SHullModel& h = b.hull();
  b.boat.def.setSteering(-0.5f);
  b.boat.def.setThrottle(1.0f);
  for (SHullPoint& p : h.points) p.load = 1000.0f;
  SVehicleState s = b.fresh();
  h.step(s);
  EXPECT_NEAR(s.localTorque.y, -200.0f, 1e-3f);
  // W pushes each point with k 50: 4 x 100 x 50 x 0.01.
  EXPECT_NEAR(s.localForce.z, 200.0f, 1e-3f);
}

TEST(HullModel, ControlsSmoothAtThirtyPerSecond) {
  SHullBoat b;
  SHullModel& h = b.hull();
  h.throttleTarget = -1.0f;
  h.steeringTarget = 1.0f;
  h.update(b.boat.m_state, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(h.steering, 0.5f);
  EXPECT_FLOAT_EQ(h.throttle, 0.0f);  // a reverse throttle smooths to 0
  h.points[0].locked = true;
  h.update(b.boat.m_state, 0.05f);
  EXPECT_FLOAT_EQ(h.points[0].lockBlend, 0.5f);
  EXPECT_EQ(h.points[1].lockBlend, 0.0f);
}
