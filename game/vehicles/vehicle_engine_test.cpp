// The engine tables from the boat values (-8, 20, 40, 10), the thrust
// curve, gear choice and the definition's controls, against numbers worked
// out by hand.

#include "vehicles/vehicle_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/level_kind.h"
#include "vehicles/boat_test_support.h"

namespace {

// The boat's frontal area: bounds height 2 x width 6.
constexpr float kArea = 12.0f;

float dragAt(float mph) {
  const float fps = mph * kMphToFps;
  return fps * fps * kDragDensity * 0.5f * kArea;
}

// A boat actor without physics: the engine reads its bounds and boost flag.
struct SEngineBoat {
  SEngineBoat() {
    boat.computeBounds();
    boat.def.setOwner(&boat);
    boat.def.m_engine.setBoatItem(&boat.item);
  }
  CTestBoat boat;
  CVehicleEngine& engine() { return boat.def.m_engine; }
};

int32_t outdoorKind() { return eLevelKind_Outdoor; }

}  // namespace

TEST(VehicleEngine, TablesFromTheBoatValues) {
  SEngineBoat b;
  CVehicleEngine& e = b.engine();
  EXPECT_FLOAT_EQ(e.m_topSpeed[0], -8.0f);
  EXPECT_FLOAT_EQ(e.m_topSpeed[1], 20.0f);
  EXPECT_FLOAT_EQ(e.m_topSpeed[2], 40.0f);
  EXPECT_FLOAT_EQ(e.m_powerScale, 1.0f);
  // 5.225e6 / (8 x 1.4666667) x 0.065, / (20 x ...) x 0.08, / (40 x ...) x 0.08.
  EXPECT_NEAR(e.m_maxForce[0], 28945.3f, 0.1f);
  EXPECT_NEAR(e.m_maxForce[1], 14250.0f, 0.1f);
  EXPECT_NEAR(e.m_maxForce[2], 7125.0f, 0.1f);
  EXPECT_EQ(e.m_dragForce[0], 0.0f);
  EXPECT_EQ(e.m_dragForce[2], 0.0f);
}

TEST(VehicleEngine, UnusableBoatValuesLeaveTheTables) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    int32_t index;
    float value;
  } cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {1, nan}, {2, inf}, {0, -inf}};
  for (const auto& c : cases) {
    SEngineBoat b;
    CItemBoat bad;
    fillTestBoatItem(bad);
    bad.values[c.index] = c.value;
    b.engine().setBoatItem(&bad);
    EXPECT_NEAR(b.engine().m_maxForce[1], 14250.0f, 0.1f) << c.index;
    EXPECT_FLOAT_EQ(b.engine().m_topSpeed[2], 40.0f) << c.index;
    EXPECT_FLOAT_EQ(b.engine().m_powerScale, 1.0f) << c.index;
  }
}

TEST(VehicleEngine, OutdoorFrontEndLevelKeepsTheDefaults) {
  setVehicleLevelKindSource(outdoorKind);
  SEngineBoat b;
  setVehicleLevelKindSource(nullptr);
  const CVehicleEngine& e = b.engine();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.m_topSpeed[i], 100.0f);
    EXPECT_EQ(e.m_maxForce[i], 1.0f);
    EXPECT_EQ(e.m_dragForce[i], 1.0f);
  }
  EXPECT_EQ(e.m_powerScale, 0.0f);
  EXPECT_EQ(e.m_item, nullptr);
}

TEST(VehicleEngine, EngineOffGivesNoThrustUntilControlsSelectAGear) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  EXPECT_EQ(def.m_engine.m_gear, kGearOff);
  EXPECT_TRUE(def.isEngineOff());
  def.setThrottle(1.0f);
  EXPECT_EQ(def.m_engine.getThrust(0.0f), 0.0f);
  EXPECT_EQ(def.m_engine.getFullThrust(0.0f), 0.0f);
  def.setControls(1.0f, 0.0f, nullptr, kTestFrameTime);
  EXPECT_EQ(def.m_engine.m_gear, kGearFirst);
  EXPECT_NEAR(def.m_engine.getThrust(0.0f), 14250.0f, 0.1f);
  // A zero throttle gives nothing in any gear.
  for (int32_t gear : {kGearFirst, kGearSecond}) {
    def.m_engine.m_gear = gear;
    def.setThrottle(0.0f);
    EXPECT_EQ(def.m_engine.getThrust(10.0f), 0.0f);
  }
  def.setControls(0.0f, 0.8f, nullptr, kTestFrameTime);
  EXPECT_EQ(def.m_engine.m_gear, kGearBrake);
}

TEST(VehicleEngine, ThrustFadesToTheDragAtTopSpeed) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  def.setControls(1.0f, 0.0f, nullptr, kTestFrameTime);
  def.m_engine.m_gear = kGearSecond;
  // Halfway: ((drag - 7125) x 0.5 + 7125).
  EXPECT_NEAR(def.m_engine.getThrust(20.0f), (dragAt(40.0f) - 7125.0f) * 0.5f + 7125.0f, 0.05f);
  EXPECT_NEAR(def.m_engine.getThrust(40.0f), dragAt(40.0f), 1e-3f);
  EXPECT_NEAR(def.m_engine.getThrust(60.0f), dragAt(40.0f), 1e-3f);
  EXPECT_NEAR(def.m_engine.m_dragForce[2], 24.546f, 0.01f);
  // Half throttle halves it.
  def.setThrottle(0.5f);
  EXPECT_NEAR(def.m_engine.getThrust(40.0f), 0.5f * dragAt(40.0f), 1e-3f);
  // Reverse from standstill: the full reverse force backwards.
  def.setThrottle(-1.0f);
  EXPECT_NEAR(def.m_engine.getThrust(0.0f), -28945.3f, 0.1f);
  EXPECT_NEAR(def.m_engine.getFullThrust(0.0f), -28945.3f, 0.1f);
}

TEST(VehicleEngine, BoostRaisesTheForwardGearSpeeds) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  def.setControls(1.0f, 0.0f, nullptr, kTestFrameTime);
  def.m_engine.m_gear = kGearSecond;
  b.boat.m_boost = true;
  // Top 52 mph: at 40 the thrust is still well above the drag there.
  const float x = 40.0f / 52.0f;
  EXPECT_NEAR(def.m_engine.getThrust(40.0f), (dragAt(52.0f) - 7125.0f) * x + 7125.0f, 0.05f);
  EXPECT_NEAR(def.m_engine.m_dragForce[2], dragAt(52.0f), 1e-3f);
  EXPECT_NEAR(def.m_engine.getThrust(52.0f), dragAt(52.0f), 1e-3f);
}

TEST(VehicleEngine, AutoShiftByTopSpeedLessFive) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  def.m_engine.m_topSpeed[1] = 12.0f;
  def.m_engine.m_topSpeed[2] = 40.0f;
  def.setControls(1.0f, 0.0f, nullptr, kTestFrameTime);
  const struct {
    int32_t from;
    float mph;
    int32_t to;
  } cases[] = {{kGearSecond, 6.0f, kGearFirst}, {kGearFirst, 8.0f, kGearSecond}, {kGearFirst, 36.0f, kGearFirst},
               {kGearSecond, 36.0f, kGearSecond}, {kGearSecond, -3.0f, kGearFirst}};
  for (const auto& c : cases) {
    def.m_engine.m_gear = c.from;
    def.m_engine.autoShift(c.mph);
    EXPECT_EQ(def.m_engine.m_gear, c.to) << c.mph;
  }
  // Reversing or with the engine off nothing shifts.
  def.m_engine.m_gear = kGearSecond;
  def.setThrottle(-1.0f);
  def.m_engine.autoShift(6.0f);
  EXPECT_EQ(def.m_engine.m_gear, kGearSecond);
  def.switchEngineOff();
  def.setThrottle(1.0f);
  def.m_engine.autoShift(6.0f);
  EXPECT_EQ(def.m_engine.m_gear, kGearOff);
}

TEST(VehicleEngine, DragOpposesTheVelocity) {
  SEngineBoat b;
  const CVector d = b.engine().computeDrag(CVector(3, 0, 4), 0.0f);
  // |v|^2 x 0.0011885 x 12 x 0.5 = 0.1782750 along -v / |v|.
  EXPECT_NEAR(d.x, -0.178275f * 0.6f, 1e-5f);
  EXPECT_NEAR(d.z, -0.178275f * 0.8f, 1e-5f);
  const CVector none = b.engine().computeDrag(CVector(0.005f, 0, 0), 0.0f);
  EXPECT_EQ(none.x, 0.0f);
}

TEST(VehicleDef, ControlsClampAndReachEngineAndHull) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  def.setSteering(2.0f);
  def.setThrottle(-3.0f);
  def.setBrake(-1.0f);
  EXPECT_EQ(def.getSteering(), 1.0f);
  EXPECT_EQ(def.m_engine.m_steering, 1.0f);
  EXPECT_EQ(def.m_hull.steeringTarget, 1.0f);
  EXPECT_EQ(def.getThrottle(), -1.0f);
  EXPECT_EQ(def.m_engine.m_throttle, -1.0f);
  EXPECT_EQ(def.m_hull.throttleTarget, -1.0f);
  EXPECT_TRUE(def.isReversing());
  EXPECT_EQ(def.getBrake(), 0.0f);
  def.setSteeringInput(-0.4f, nullptr, kTestFrameTime);
  EXPECT_FLOAT_EQ(def.getSteering(), -0.4f);
  def.resetControls();
  EXPECT_EQ(def.getSteering(), 0.0f);
  EXPECT_EQ(def.m_engine.m_throttle, 0.0f);
  EXPECT_EQ(def.m_hull.throttleTarget, 0.0f);
  EXPECT_FALSE(def.endStep());
}

TEST(VehicleDef, WaterQueryLowersTheSurfaceByTheDraft) {
  CFlatWater water(-5.0f);
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  SWaterContact c;
  c.queryPoint = CVector(4, -6.0f, 2);
  // Lying still: 0.25 more.
  def.queryWaterContact(c);
  EXPECT_EQ(c.surfaceCode, kSurfaceWater);
  EXPECT_NEAR(c.surfacePoint.y, -6.1f, 1e-5f);
  EXPECT_NEAR(c.depth, -0.1f, 1e-5f);
  EXPECT_EQ(c.surfacePoint.x, 4.0f);
  EXPECT_EQ(c.normal.y, 1.0f);
  b.boat.m_state.setLocalVelocity(CVector(0, 0, -0.3f));
  def.queryWaterContact(c);
  EXPECT_NEAR(c.depth, 0.15f, 1e-5f);
}

// The uprighting torque turns a tilted hull back towards level, whichever
// way it leans: the angular acceleration it gives, applied for a moment,
// brings the hull's up axis closer to the world's. (The torque is taken
// about the world's up axis seen from the boat; crossed with the hull's up
// axis in world coordinates instead, it would lean the hull further over.)
TEST(VehicleDef, TheUprightTorqueLevelsATiltedHull) {
  SEngineBoat b;
  const CBoatDef& def = b.boat.def;
  const struct {
    float pitch, yaw, roll;
  } tilts[] = {{0.0f, 0.0f, 0.4f}, {0.0f, 0.0f, -0.4f}, {0.3f, 0.0f, 0.0f},
               {-0.3f, 1.0f, 0.0f}, {0.25f, -2.0f, -0.5f}, {0.0f, 2.5f, 1.2f}};
  for (const auto& tilt : tilts) {
    SCOPED_TRACE(std::to_string(tilt.pitch) + " " + std::to_string(tilt.yaw) + " " + std::to_string(tilt.roll));
    CMatrix bodyToWorld;
    bodyToWorld.setEulerAngles(CEulerAngles(tilt.pitch, tilt.yaw, tilt.roll));
    CMatrix o;  // world to body: the transpose
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) o.m[r][c] = bodyToWorld.m[c][r];
    }
    SVehicleState s(CVector(0, 0, 0), nullptr);
    s.setOrientation(o);
    ASSERT_EQ(s.orientation.m[2][1], o.m[2][1]);
    s.inertia = CVector(40.0f, 60.0f, 20.0f);
    def.applyUprightTorque(s);
    const CVector w(s.localTorque.x / s.inertia.x, s.localTorque.y / s.inertia.y, s.localTorque.z / s.inertia.z);
    ASSERT_GT(w.length(), 0.0f);
    // Turning the body by w (its own frame) for a moment maps world to body
    // by (I - e [w]x) o: the hull's up axis against the world's is the
    // second diagonal element.
    const float e = 1e-3f;
    const CVector worldUp(o.m[0][1], o.m[1][1], o.m[2][1]);
    EXPECT_GT(o.m[1][1] - e * w.crossProduct(worldUp).y, o.m[1][1]);
  }
  // A level hull gets none.
  SVehicleState level(CVector(0, 0, 0), nullptr);
  level.inertia = CVector(40.0f, 60.0f, 20.0f);
  def.applyUprightTorque(level);
  EXPECT_EQ(level.localTorque.length(), 0.0f);
}

// The push grows a hundredfold in place at each sub-step: a frame's two
// sub-steps push with 100 and 10,000 times the bump, which the boat sets
// back once a frame.
TEST(VehicleDef, CollisionPushIsScaledInPlaceAtEachSubStep) {
  SEngineBoat b;
  CBoatDef& def = b.boat.def;
  def.m_collisionPush = CVector(1, 0, -2);
  const float scale[2] = {100.0f, 10000.0f};
  for (int32_t step = 0; step < 2; ++step) {
    SVehicleState s(CVector(0, 0, 0), nullptr);
    def.applyCollisionForces(s);
    EXPECT_FLOAT_EQ(s.localForce.x, scale[step]);
    EXPECT_FLOAT_EQ(s.localForce.z, -2.0f * scale[step]);
  }
  EXPECT_FLOAT_EQ(def.m_collisionPush.x, 10000.0f);
  // Collision drag: 2000 against the heading, in world space.
  def.clearCollisionPush();
  def.m_collisionDrag = 2000.0f;
  SVehicleState s(CVector(0, 0, 0), nullptr);
  def.applyCollisionForces(s);
  EXPECT_FLOAT_EQ(s.force.z, -2000.0f);
  EXPECT_EQ(s.localForce.z, 0.0f);
}
