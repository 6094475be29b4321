// The boat on flat water through the physics manager: where it rests, how
// fast it runs at full throttle and how it turns at full lock, against
// numbers worked out by hand from the hull's springs and the engine tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dynamics/body.h"
#include "vehicles/boat_tables.h"
#include "vehicles/boat_test_support.h"
#include "vehicles/vehicle_engine.h"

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

namespace {

// The shop's boats as the game's catalogue sells them: reverse, first and
// second gear top speeds in miles per hour and the engine power, by boat
// type (the built-in catalogue's row order).
struct SShopBoat {
  const char* name;
  float values[4];
};
const SShopBoat kShopBoats[kBoatTypeCount] = {
    {"Brennic Panline 16", {-6.0f, 18.0f, 32.0f, 8.0f}},    {"Brennic Duoline 15", {-8.0f, 20.0f, 40.0f, 10.0f}},
    {"Brennic Duoline 16 QR", {-8.0f, 22.0f, 45.0f, 11.0f}}, {"Brennic Duoline 18 Q", {-9.0f, 24.0f, 52.0f, 12.0f}},
    {"Brennic Circuit M-7", {-10.0f, 26.0f, 60.0f, 14.0f}}, {"Vasko 510", {-8.0f, 20.0f, 42.0f, 10.0f}},
    {"Vasko 730", {-9.0f, 24.0f, 55.0f, 13.0f}},            {"Vasko R5", {-8.0f, 22.0f, 48.0f, 11.0f}},
    {"Vasko R8", {-10.0f, 28.0f, 65.0f, 15.0f}},
};

// Full throttle from rest on flat water for 25 s: the speed it settles at.
float settledTopSpeed(int32_t type, float waterHeight) {
  CBoatScene scene;
  CFlatWater water(waterHeight);
  CTestBoat boat;
  for (int32_t i = 0; i < 4; ++i) boat.item.values[i] = kShopBoats[type].values[i];
  boat.def.m_draftOffset = kBoatCatalogue[type].draftOffset;
  boat.floatDepth = kBoatCatalogue[type].floatDepth;
  if (!boat.build(CVector(0, std::min(waterHeight + 1.7f, -0.5f), 0), 0.0f)) return -1.0f;
  scene.frames(boat, 60);
  boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 25 * 30);
  return boat.getSignedSpeed();
}

// Where the body is held at the ceiling the whole-hull float's drag
// 0.01 x 100 x v^2 joins the quadratic drag kA v^2, against a thrust that
// falls linearly from P at rest to kA t^2 at the top speed t:
// (kA + 1) v^2 = (kA t^2 - P) v / t + P.
float ceilingTopSpeed(int32_t type) {
  const float* v = kShopBoats[type].values;
  const float t = v[2] * 1.4666667f;
  const float kA = 0.5f * 0.0011885f * 2.0f * 6.0f;  // the hull's frontal area, 2 x 6 ft
  // The second gear's force at rest: its share of the engine constant over
  // the gear's top speed, times the power scale.
  CVehicleEngine engine;
  CItemBoat item;
  for (int32_t i = 0; i < 4; ++i) item.values[i] = v[i];
  engine.setBoatItem(&item);
  const float p = engine.m_maxForce[2] * engine.m_powerScale;
  const float a = kA + 1.0f;
  const float b = -(kA * t * t - p) / t;
  return (-b + std::sqrt(b * b + 4.0f * a * p)) / (2.0f * a);
}

}  // namespace

// Every shop boat on flat water well below the ceiling settles at its own
// top speed (its catalogue figure in feet per second) within 0.5 %; with the
// water at 0 the float's drag holds each one to the root of the balance
// above within 2 %. The figures go to the log.
TEST(BoatScene, EveryShopBoatReachesItsOwnTopSpeed) {
  for (int32_t type = 0; type < kBoatTypeCount; ++type) {
    ASSERT_STREQ(kBoatCatalogue[type].itemName, kShopBoats[type].name);
    const float expected = kShopBoats[type].values[2] * 1.4666667f;
    const float low = settledTopSpeed(type, -5.0f);
    const float ceiling = settledTopSpeed(type, 0.0f);
    const float root = ceilingTopSpeed(type);
    printf("%-22s top %5.1f mph = %6.2f ft/s: water -5 %6.2f ft/s, water 0 %6.2f ft/s (balance %6.2f)\n",
           kShopBoats[type].name, kShopBoats[type].values[2], expected, low, ceiling, root);
    EXPECT_NEAR(low, expected, expected * 0.005f) << kShopBoats[type].name;
    EXPECT_NEAR(ceiling, root, root * 0.02f) << kShopBoats[type].name;
  }
}

// Why full lock runs slower than the top speed: the side force acts along
// the boat's own side axis, so with the boat leaning into the turn part of
// it presses the hull down. Straight at top speed the whole-hull float is
// dry (the body more than half a foot above where it would touch); at full
// lock the body sits about 0.66 ft lower and the float is wet, its drag
// 0.01 m v^2 joining the quadratic drag.
TEST(BoatScene, FullLockPressesTheHullIntoTheFloat) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.3f, 0), 0.0f));
  boat.def.setControls(1.0f, 0.0f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 20 * 30);
  const float straight = -5.0f - bodyHeight(boat) + kTestFloatDepth;
  boat.def.setSteeringInput(1.0f, &boat.m_spareState, kTestFrameTime);
  scene.frames(boat, 5 * 30);
  const float turning = -5.0f - bodyHeight(boat) + kTestFloatDepth;
  EXPECT_LT(straight, -0.5f);
  EXPECT_GT(turning, 0.0f);
  EXPECT_NEAR(turning - straight, 0.66f, 0.1f);
}
