// The boat on flat water through the physics manager: where it rests, how
// fast it runs at full throttle and how it turns at full lock, against
// numbers worked out by hand from the hull's springs and the engine tables.

#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/body.h"
#include "vehicles/boat_test_support.h"

namespace {

constexpr float kRadToDeg = 57.29578f;

float bodyHeight(const CTestBoat& boat) { return rbBodyGetPosition(boat.m_body)[1]; }

CEulerAngles actorAngles(const CTestBoat& boat) {
  CEulerAngles e;
  boat.dirMat.getEulerAngles(e);
  return e;
}

}  // namespace

// Four springs of stiffness 160.87 carry 100 x 32 at compression
// 5 x 32 / 32.174 = 4.973; the query point 2.75 below the actor meets the
// surface -5 - 0.85 - 0.25 at depth -0.027: at -3.323 the springs hold the
// weight exactly. The whole-hull float stays dry (depth 1.05 - 1.677 < 0).
TEST(BoatScene, SpringsCarryTheWeightAtTheWorkedRestHeight) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.323f, 0), 0.0f));
  float force[3] = {0, 0, 0};
  float torque[3] = {0, 0, 0};
  CVehicleBase::computeForces(&boat, force, torque, 1.0f / 60.0f);
  // 643.5 per foot of height: 0.01 ft is 6.4.
  EXPECT_NEAR(force[1], 3200.0f, 6.5f);
  EXPECT_NEAR(force[0], 0.0f, 1e-3f);
  EXPECT_NEAR(force[2], 0.0f, 1e-3f);
  EXPECT_NEAR(torque[0], 0.0f, 0.5f);
  EXPECT_NEAR(torque[2], 0.0f, 0.5f);
  scene.frames(boat, 300);
  EXPECT_NEAR(boat.getPosition().y, -3.323f, 0.01f);
  const CEulerAngles e = actorAngles(boat);
  EXPECT_NEAR(e.x, 0.0f, 0.01f);
  EXPECT_NEAR(e.z, 0.0f, 0.01f);
}

// Dropped from 0.3 ft above, the hull settles level within the band in
// which the solver's 0.01 ft/s velocity floor holds a body (a net force under
// 0.6 x its mass, 0.093 ft of spring), and reports no speed.
TEST(BoatScene, DroppedHullSettlesLevelNearRest) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  scene.frames(boat, 300);
  EXPECT_NEAR(boat.getPosition().y, -3.323f, 0.093f);
  EXPECT_NEAR(bodyHeight(boat), boat.getPosition().y + boat.m_centreOffset.y, 0.01f);
  const CEulerAngles e = actorAngles(boat);
  EXPECT_NEAR(e.x, 0.0f, 0.01f);
  EXPECT_NEAR(e.z, 0.0f, 0.01f);
  EXPECT_EQ(boat.getSignedSpeed(), 0.0f);
}

// With water at 0 the balance (+1.677) lies above the ceiling: the actor
// stays at 0 and the body at most 0.25 above it, without a growing climb.
TEST(BoatScene, WaterAtZeroKeepsTheActorAtTheCeiling) {
  CBoatScene scene;
  CFlatWater water(0.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -1.0f, 0), 0.0f));
  scene.frames(boat, 300);
  EXPECT_LE(boat.getPosition().y, 0.0f);
  EXPECT_NEAR(boat.getPosition().y, 0.0f, 0.01f);
  EXPECT_LE(bodyHeight(boat), boat.m_centreOffset.y + 0.25f + 1e-3f);
  // Held there, the body keeps no climb (it would grow without end).
  EXPECT_LE(rbBodyGetLinearVel(boat.m_body)[1], 1.0f);
}

// Full throttle: gear 2 from 15 mph; at 40 mph (58.67 ft/s) the thrust of a
// full throttle equals the quadratic drag, so the boat settles there.
TEST(BoatScene, FullThrottleSettlesAtTheTopSpeed) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.3f, 0), 0.0f));
  scene.frames(boat, 60);
  boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  bool sawFirstGear = false;
  for (int32_t i = 0; i < 20 * 30; ++i) {
    scene.frames(boat, 1);
    const float mph = boat.m_state.localVelocity.z * kFpsToMph;
    if (mph < 14.0f && boat.def.m_engine.m_gear == kGearFirst) sawFirstGear = true;
    if (mph > 16.0f) {
      EXPECT_EQ(boat.def.m_engine.m_gear, kGearSecond) << "at " << mph << " mph";
    }
  }
  EXPECT_TRUE(sawFirstGear);
  EXPECT_NEAR(boat.getSignedSpeed(), 58.67f, 58.67f * 0.005f);
  // Released: the lengthwise drag brings it below 1 ft/s.
  boat.def.setControls(0.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 20 * 30);
  EXPECT_LT(std::fabs(boat.getSignedSpeed()), 1.0f);
}

// Full lock at top speed: the yaw controller aims at 120 deg/s less what
// the points' grip takes. The side force (-25 x mass x vx along the boat's
// side axis) tilts with the lean into the turn and presses the hull about
// 0.66 ft deeper, so the whole-hull float's drag (0.01 m v^2) joins: the
// boat slows to about 41 ft/s, and the roll torque 40.9 / 40 x 3,000 =
// 3,067 leans it against (5 ft x the springs' 4,260 + 7 x 333) sin(phi):
// about 7.5 degrees. A mirrors D.
TEST(BoatScene, FullLockTurnsAndLeansAndMirrors) {
  float rates[2] = {0, 0};
  float leans[2] = {0, 0};
  float speeds[2] = {0, 0};
  for (int32_t side = 0; side < 2; ++side) {
    CBoatScene scene;
    CFlatWater water(-5.0f);
    CTestBoat boat;
    ASSERT_TRUE(boat.build(CVector(0, -3.3f, 0), 0.0f));
    boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
    scene.frames(boat, 20 * 30);
    boat.def.setSteeringInput(side == 0 ? 1.0f : -1.0f, &boat.m_spareState, kTestFrameTime);
    scene.frames(boat, 5 * 30);
    const float before = actorAngles(boat).y;
    scene.frames(boat, 15);
    float turned = actorAngles(boat).y - before;
    if (turned > 3.1415927f) turned -= 6.2831853f;
    if (turned < -3.1415927f) turned += 6.2831853f;
    rates[side] = turned * kRadToDeg / (15 * kTestFrameTime);
    leans[side] = actorAngles(boat).z * kRadToDeg;
    speeds[side] = boat.getSignedSpeed();
  }
  EXPECT_GE(std::fabs(rates[0]), 105.0f);
  EXPECT_LE(std::fabs(rates[0]), 125.0f);
  EXPECT_NEAR(rates[0], -rates[1], 1.0f);
  EXPECT_NEAR(std::fabs(leans[0]), 7.5f, 1.0f);
  EXPECT_NEAR(leans[0], -leans[1], 0.5f);
  EXPECT_NEAR(speeds[0], 41.0f, 1.5f);
  EXPECT_NEAR(speeds[0], speeds[1], 0.5f);
}

// Water at 0: the hull is held at the ceiling with the whole-hull float wet
// (depth 1.05), whose drag 0.01 x 100 x v^2 joins the quadratic drag; the
// second gear's thrust (7125 - 7100.5 x v / 58.67) meets 1.0071 v^2 near
// 43.3 ft/s.
TEST(BoatScene, FullThrottleAtTheCeilingMeetsTheFloatDrag) {
  CBoatScene scene;
  CFlatWater water(0.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -0.5f, 0), 0.0f));
  scene.frames(boat, 60);
  boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 25 * 30);
  EXPECT_NEAR(boat.getSignedSpeed(), 43.3f, 1.0f);
  EXPECT_LE(boat.getPosition().y, 0.0f);
}
