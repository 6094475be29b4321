// The vehicle base with a boat's geoms and body in the physics manager: the
// speed queries, the post-step's limits, the force callback's edge cases and
// the boat's seven geoms.

#include "vehicles/vehicle_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "dynamics/body.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"
#include "physobj/geom_desc.h"
#include "vehicles/boat_physics.h"
#include "vehicles/boat_test_support.h"

namespace {

// Poses in these tests are written in degrees and multiplied by this, since the matrices take
// radians.
constexpr float kDeg = 0.017453292f;

// Moves the physics body alone. The boat's own position and dirMat stay as they were until
// recordMotion or postStep reads the body, so a test has to call one of them before it asks the
// boat.
void setBodyPose(rbxBody* body, const CVector& at, const CEulerAngles& angles) {
  CMatrix r;
  r.setEulerAngles(angles);
  // The body takes its rotation as three rows of four floats. The fourth in a row is padding,
  // which is why a later read steps by i * 4 + j.
  const float rows[12] = {r.m[0][0], r.m[0][1], r.m[0][2], 0, r.m[1][0], r.m[1][1],
                          r.m[1][2], 0,         r.m[2][0], r.m[2][1], r.m[2][2], 0};
  rbBodySetRotation(body, rows);
  rbBodySetPosition(body, at.x, at.y, at.z);
}

}  // namespace

TEST(VehicleBase, SpeedAtRestCountsForward) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.323f, 0), 0.0f));
  EXPECT_EQ(boat.getSignedSpeed(), 0.0f);
  // Negative zero compares equal to 0, so the check above would let it through. The sign bit shows
  // that a boat at rest counts as moving forward.
  EXPECT_FALSE(std::signbit(boat.getSignedSpeed()));
  // Backwards along a boat turned a quarter: forward is world +x.
  setBodyPose(boat.m_body, CVector(0, -3.323f, 0), CEulerAngles(0, 1.5707964f, 0));
  // The world velocity has -3 along x and 4 along z. Squared and summed that is 9 + 16 = 25, the
  // speedometer takes the forward part, -3, and the signed speed is the full horizontal 5 with the
  // sign of that forward part.
  rbBodySetLinearVel(boat.m_body, -3.0f, 0.0f, 4.0f);
  boat.recordMotion();
  EXPECT_NEAR(boat.getHorizontalSpeedSquared(), 25.0f, 1e-4f);
  EXPECT_NEAR(boat.getSpeedometerSpeed(), -3.0f, 1e-4f);
  EXPECT_NEAR(boat.getSignedSpeed(), -5.0f, 1e-4f);
  // The queries answer the last recorded frame, not the body as it moves on.
  rbBodySetLinearVel(boat.m_body, 9.0f, 0.0f, 0.0f);
  EXPECT_NEAR(boat.getSignedSpeed(), -5.0f, 1e-4f);
}

// Pitch is kept between -15 and 0 degrees and roll between -15 and 15, while yaw passes through.
// The rows go past a limit one at a time, and the last one, inside them all, must come back
// unchanged.
TEST(VehicleBase, PostStepLimitsHeightPitchAndRoll) {
  const struct {
    float height;
    CEulerAngles degrees;
    float actorHeight;
    CEulerAngles limited;
  } cases[] = {
      {0.5f, CEulerAngles(0, 30, 0), 0.0f, CEulerAngles(0, 30, 0)},
      {-2.0f, CEulerAngles(-20, 0, 0), -2.0f, CEulerAngles(-15, 0, 0)},
      {-2.0f, CEulerAngles(5, 0, 0), -2.0f, CEulerAngles(0, 0, 0)},
      {-2.0f, CEulerAngles(0, 0, 20), -2.0f, CEulerAngles(0, 0, 15)},
      {-2.0f, CEulerAngles(0, 0, -20), -2.0f, CEulerAngles(0, 0, -15)},
      {-2.0f, CEulerAngles(-10, 45, 12), -2.0f, CEulerAngles(-10, 45, 12)},
  };
  for (const auto& c : cases) {
    // A new scene and boat for each row, so that no pose recorded by one postStep reaches the next
    // case.
    CBoatScene scene;
    CTestBoat boat;
    ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
    // With no centre offset the body's position and the actor's are the same point. The offset
    // that build works out would turn with the boat and shift the x and y compared below.
    boat.m_centreOffset = CVector(0, 0, 0);
    setBodyPose(boat.m_body, CVector(1, c.height, 2),
                CEulerAngles(c.degrees.x * kDeg, c.degrees.y * kDeg, c.degrees.z * kDeg));
    CVehicleBase::postStep(&boat);
    EXPECT_NEAR(boat.getPosition().y, c.actorHeight, 1e-4f);
    EXPECT_NEAR(boat.getPosition().x, 1.0f, 1e-4f);
    CEulerAngles e;
    boat.dirMat.getEulerAngles(e);
    EXPECT_NEAR(e.x / kDeg, c.limited.x, 0.01f) << c.degrees.x;
    EXPECT_NEAR(e.y / kDeg, c.limited.y, 0.01f);
    EXPECT_NEAR(e.z / kDeg, c.limited.z, 0.01f) << c.degrees.z;
    // The body takes the limited angles; above the ceiling it stays at most
    // 0.25 above the held actor.
    const float* p = rbBodyGetPosition(boat.m_body);
    EXPECT_NEAR(p[1], c.height > 0.0f ? 0.25f : c.height, 1e-4f);
    CMatrix limited;
    limited.setEulerAngles(CEulerAngles(c.limited.x * kDeg, c.limited.y * kDeg, c.limited.z * kDeg));
    // The body's rotation is read back separately, because the checks above saw the actor's matrix
    // and would pass even if the body had kept the steeper angles.
    const float* r = rbBodyGetRotation(boat.m_body);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i * 4 + j], limited.m[i][j], 1e-4f);
  }
}

namespace {

// Land beyond x = 10: the boat's origin there stands over it.
class CShoreBoat : public CTestBoat {
 public:
  // Looks at the actor's x and nothing else, so the test needs no land in the world and the turn
  // of the boat cannot change the answer.
  bool standsOverLand(const CVector& actor, const CMatrix&) const override { return actor.x > 10.0f; }
};

}  // namespace

// A step that takes the vehicle over land is undone: the body goes back to
// the last frame's pose clear of it, its way on (and its turn) gone, its
// height its own; a step clear of the land is kept, backing off included.
TEST(VehicleBase, PostStepPutsAVehicleOverLandBackWhereItStoodClear) {
  CBoatScene scene;
  CShoreBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  boat.m_centreOffset = CVector(0, 0, 0);
  // x = 9 is short of the land at 10. The postStep that follows records this pose, and the next
  // one has it to go back to.
  setBodyPose(boat.m_body, CVector(9, -2.0f, 2), CEulerAngles(0, 20 * kDeg, 0));
  CVehicleBase::postStep(&boat);
  EXPECT_NEAR(boat.getPosition().x, 9.0f, 1e-4f);
  // x = 12 is over land. Position, yaw and height all differ from the clear pose, so the checks
  // can tell what is restored (x 9, z 2, yaw 20 degrees) from what is kept (height -2.5).
  setBodyPose(boat.m_body, CVector(12, -2.5f, 3), CEulerAngles(0, 40 * kDeg, 0));
  rbBodySetLinearVel(boat.m_body, 30.0f, -1.0f, 5.0f);
  rbBodySetAngularVel(boat.m_body, 0.0f, 2.0f, 0.0f);
  CVehicleBase::postStep(&boat);
  const float* p = rbBodyGetPosition(boat.m_body);
  EXPECT_NEAR(p[0], 9.0f, 1e-4f);
  EXPECT_NEAR(p[1], -2.5f, 1e-4f);
  EXPECT_NEAR(p[2], 2.0f, 1e-4f);
  EXPECT_NEAR(boat.getPosition().x, 9.0f, 1e-4f);
  CEulerAngles e;
  boat.dirMat.getEulerAngles(e);
  EXPECT_NEAR(e.y / kDeg, 20.0f, 0.01f);
  const float* v = rbBodyGetLinearVel(boat.m_body);
  // Exact zeros: the horizontal velocity is set to 0, not merely damped. Were it left, the next
  // step would carry the body towards the land again.
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(rbBodyGetAngularVel(boat.m_body)[1], 0.0f);
  // Backing off the shore is kept.
  setBodyPose(boat.m_body, CVector(8, -2.5f, 2), CEulerAngles(0, 20 * kDeg, 0));
  CVehicleBase::postStep(&boat);
  EXPECT_NEAR(boat.getPosition().x, 8.0f, 1e-4f);
}

TEST(VehicleBase, ForceCallbackEdgeCases) {
  CBoatScene scene;
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  // 7 is a marker: a value still 7 after a call shows that the callback returned without writing.
  float f[3] = {7, 7, 7};
  float t[3] = {7, 7, 7};
  CVehicleBase::computeForces(&boat, f, t, 0.0f);
  EXPECT_EQ(f[0], 7.0f);  // no step: untouched
  CVehicleBase::computeForces(nullptr, f, t, 0.1f);
  EXPECT_EQ(f[0], 7.0f);
  // With a step of 0 the accumulators may be null, so the callback must not touch them before it
  // has looked at dt.
  CVehicleBase::computeForces(&boat, nullptr, nullptr, 0.0f);  // the per-frame call
  // No water: nothing floats the boat, the accumulators end cleared.
  CVehicleBase::computeForces(&boat, f, t, 1.0f / 60.0f);
  // The marker 7 is gone, so the callback writes its result over the accumulator and does not add
  // to what was there.
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(boat.m_state.frame, eVehicleFrameCleared);
  EXPECT_EQ(boat.m_state.cleared, 1);
  // The callback runs on physics workers: it never changes the world's
  // lists. The main thread's processing enables a disabled body instead.
  rbBodyDisable(boat.m_body);
  // The geoms go off together with the body, as for a vehicle at rest. The force callback must
  // leave the body off, and process, on the main thread, switches it on.
  boat.m_geoms.disable();
  CVehicleBase::computeForces(&boat, f, t, 1.0f / 60.0f);
  EXPECT_FALSE(rbBodyIsEnabled(boat.m_body));
  boat.process(kTestFrameTime);
  EXPECT_TRUE(rbBodyIsEnabled(boat.m_body));
}

TEST(VehicleBase, PhysicsSwitchesOffAndOn) {
  CBoatScene scene;
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  EXPECT_TRUE(rbBodyIsEnabled(boat.m_body));
  EXPECT_EQ(boat.m_body->forceCallback, &CVehicleBase::computeForces);
  EXPECT_EQ(boat.m_body->postStepCallback, &CVehicleBase::postStep);
  // Full throttle and half steering are put in first, so that the zeros read after switching off
  // prove a reset and not just untouched defaults.
  boat.def.setControls(1.0f, 0.0f, nullptr, kTestFrameTime);
  boat.def.setSteering(0.5f);
  boat.setPhysicsActive(false);
  EXPECT_FALSE(rbBodyIsEnabled(boat.m_body));
  // Callback and data pointer both go, so the physics holds no way back to the vehicle while it is
  // off. Switching on again has to restore the pointer.
  EXPECT_EQ(boat.m_body->forceCallback, nullptr);
  EXPECT_EQ(boat.m_body->callbackData, nullptr);
  EXPECT_EQ(boat.def.getThrottle(), 0.0f);
  EXPECT_EQ(boat.def.getSteering(), 0.0f);
  boat.setPhysicsActive(true);
  EXPECT_TRUE(rbBodyIsEnabled(boat.m_body));
  EXPECT_EQ(boat.m_body->callbackData, &boat);
}

TEST(VehicleBase, DrivingStateFromThePlacement) {
  CTestBoat boat;
  boat.warpToEuler(CVector(1, -2, 3), CEulerAngles(0, 0, 0));
  // The inertia comes from the box's extents, so the bounds have to exist before placeAtActor. No
  // scene or body is needed for this part of the state.
  boat.computeBounds();
  // A push other than 0, so that the clearing done by placeAtActor shows.
  boat.def.m_collisionPush = CVector(1, 1, 1);
  boat.placeAtActor();
  const SVehicleState& s = boat.m_state;
  EXPECT_EQ(s.gravity, 32.0f);
  EXPECT_EQ(s.position.y, -2.0f);
  // 100 / 12 x (4 + 256), (36 + 256), (36 + 4).
  EXPECT_NEAR(s.inertia.x, 2166.667f, 0.01f);
  EXPECT_NEAR(s.inertia.y, 2433.333f, 0.01f);
  EXPECT_NEAR(s.inertia.z, 333.333f, 0.01f);
  EXPECT_EQ(boat.def.m_collisionPush.x, 0.0f);
  EXPECT_TRUE(boat.m_physicsPlaced);
}

TEST(VehicleBase, DriverNeedsASeatTag) {
  CTestBoat boat;
  CTestBoat other;
  boat.m_seatTag = "";
  // The driver here is valid, so the refusal comes from the seat tag. It must happen before any
  // link is made, which leaves the driver's parent null.
  EXPECT_FALSE(boat.attachDriver(&other));
  EXPECT_EQ(other.getAttachParent(), nullptr);
  // With the tag filled in, the null driver is the one cause left for the refusal.
  boat.m_seatTag = "Seat";
  EXPECT_FALSE(boat.attachDriver(nullptr));
}

TEST(VehicleBase, StopMotionClearsThePushAndTheGeomFlag) {
  CBoatScene scene;
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  boat.def.m_collisionPush = CVector(2, 0, 0);
  // 0x6 is bits 0x4 and 0x2. stopMotion takes away 0x4 and must keep the other, so 0x2 is left on
  // the geoms.
  boat.m_geoms.setUserFlags(0x6);
  boat.stopMotion();
  EXPECT_EQ(boat.def.m_collisionPush.x, 0.0f);
  for (int32_t i = 0; i < boat.m_geoms.getGeomCount(); ++i) EXPECT_EQ(rbGeomGetUserFlags(boat.m_geoms.getGeom(i)), 0x2u);
}

// The seven boxes of the worked hull with type 1's motor box (1 x 4 x 2.5).
TEST(BoatPhysics, SevenGeoms) {
  SGeomDesc d[kBoatGeomCount];
  // The call passes the motor box's width and length. Its height of 4, twice the hull's 2, comes
  // out of the builder.
  buildBoatGeomDescs(kTestHullBounds, 1.0f, 2.5f, d);
  // The hull runs from -8 to 8 along z. The main box spans -6.625 to 1.975, the thin transom box
  // shares its rear face at -6.625, and the motor box reaches back to -8. Towards the bow, two
  // boxes turned 18 degrees either way narrow the sides and a square one turned 45 degrees makes
  // the point.
  const struct {
    CVector size;
    CVector centre;
    float yaw;
  } expected[kBoatGeomCount] = {
      {CVector(6, 2, 8.6f), CVector(0, 0, -2.325f), 0.0f},
      {CVector(6 / 3.6f, 2, 4.928f), CVector(-1.5f, 0, 3.9424f), 0.31415927f},
      {CVector(6 / 3.6f, 2, 4.928f), CVector(1.5f, 0, 3.9424f), -0.31415927f},
      {CVector(2.4f, 2, 2.4f), CVector(0, 0, 6.632f), 0.7853982f},
      {CVector(6, 2, 0.1f), CVector(0, 0, -6.575f), 0.0f},
      {CVector(2, 2, 16 / 3.0f), CVector(0, 0, 16 / 6.0f), 0.0f},
      {CVector(1, 4, 2.5f), CVector(0, 0, -6.75f), 0.0f},
  };
  for (int32_t i = 0; i < kBoatGeomCount; ++i) {
    EXPECT_EQ(d[i].kind, kGeomDescBox);
    // This is the same bit that stopMotion takes off the geoms.
    EXPECT_EQ(d[i].userFlags, 4u);
    EXPECT_NEAR(d[i].size.x, expected[i].size.x, 1e-4f) << i;
    EXPECT_NEAR(d[i].size.y, expected[i].size.y, 1e-4f) << i;
    EXPECT_NEAR(d[i].size.z, expected[i].size.z, 1e-4f) << i;
    EXPECT_NEAR(d[i].centre.x, expected[i].centre.x, 1e-4f) << i;
    EXPECT_NEAR(d[i].centre.z, expected[i].centre.z, 1e-4f) << i;
    CEulerAngles e;
    d[i].rotation.getEulerAngles(e);
    EXPECT_NEAR(e.y, expected[i].yaw, 1e-5f) << i;
  }
  const CVector other = boatMotorBoxSize(8);
  EXPECT_EQ(other.x, 2.5f);
  EXPECT_EQ(other.z, 3.7f);
  // Type 12 has no size of its own and gets type 1's box, 1 x 4 x 2.5.
  const CVector outside = boatMotorBoxSize(12);
  EXPECT_EQ(outside.x, 1.0f);
  EXPECT_EQ(outside.y, 4.0f);
  EXPECT_EQ(outside.z, 2.5f);
}

TEST(BoatPhysics, BodyAndGeomsFromTheHull) {
  CBoatScene scene;
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(5, -3.0f, 7), 0.0f));
  EXPECT_EQ(boat.m_geoms.getGeomCount(), kBoatGeomCount);
  EXPECT_FLOAT_EQ(rbBodyGetMassValue(boat.m_body), 100.0f);
  // The mass box is 6 x 4 x 16: 100 / 12 x (16 + 256) about x, (36 + 16) about z.
  EXPECT_NEAR(boat.m_spareState.inertia.x, 2266.667f, 0.01f);
  EXPECT_NEAR(boat.m_spareState.inertia.z, 433.333f, 0.01f);
  // The boxes mirror each other about x = 0, so their sideways moments cancel and the centre of
  // mass lies on the midline.
  EXPECT_EQ(boat.m_centreOffset.x, 0.0f);
  EXPECT_NEAR(boat.m_centreOffset.y, 0.0f, 1e-5f);
  EXPECT_LT(boat.m_centreOffset.z, 0.0f);  // the motor and transom weigh the stern down
  const float* p = rbBodyGetPosition(boat.m_body);
  // The height and x match the place asked for. z is left out because the body sits at the centre
  // of mass, which the offset moves towards the stern.
  EXPECT_EQ(p[0], 5.0f);
  EXPECT_NEAR(p[1], -3.0f, 1e-5f);
  for (int32_t i = 0; i < kBoatGeomCount; ++i) {
    EXPECT_EQ(rbGeomGetUserFlags(boat.m_geoms.getGeom(i)), kBoatGeomUserFlags);
    // The geoms must hang on this body, or they would not follow it when it moves.
    EXPECT_EQ(boat.m_geoms.getGeom(i)->body, boat.m_body);
  }
}

TEST(VehicleBase, ClassesRegisterWithoutFactories) {
  // The virtual machine has to be up before the classes register, and they register from the base
  // down, parent before child.
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CVehicleBase::registerClass();
  registerVehicleClass();
  EXPECT_TRUE(CVehicleBase::s_classType.isAbstract());
  EXPECT_TRUE(g_entityClass_CVehicle.isAbstract());
  // No properties of its own: the parent's alone.
  EXPECT_EQ(CVehicleBase::s_classType.getMemberCount(), CActor::s_classType.getMemberCount());
  const SEntityMember* warp = g_entityClass_CVehicle.findMember("CVehicle_CRPC_warpTo");
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->type, eEntityMember_RemoteCall);
  EXPECT_NE(warp->flags & kEntityMemberReplicated, 0u);
  CTestBoat boat;
  // The test boat registers no class of its own, so it answers with the base's.
  EXPECT_EQ(boat.getClassType(), &CVehicleBase::s_classType);
  EXPECT_TRUE(boat.isVehicle());
  EXPECT_EQ(boat.getMotorState(), -1);
  EXPECT_TRUE(boat.reservedQueryA(0));
  EXPECT_FALSE(boat.reservedQueryB());
  EXPECT_FALSE(boat.reservedQueryC());
  MirtoVirtualMachine::unloadAll();
}

TEST(VehicleBase, QueriesMeetTheGeomsWithTheVehiclesSurface) {
  CBoatScene scene;
  CTestBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.0f, 0), 0.0f));
  // A segment straight down through the main hull.
  const struct {
    int32_t collisionClass;
    bool hits;
  } cases[] = {{0, true}, {3, true}, {9, false}, {10, false}, {12, false}};
  for (const auto& c : cases) {
    CCollisionInfo q;
    // At z = -2 the segment runs from above the boat to below it, inside the main box. The
    // geometry is the same in all the cases, so the collision class alone decides between hit and
    // miss.
    q.setSegment(CVector(0, 5, -2), CVector(0, -10, -2));
    q.collisionClass = c.collisionClass;
    CActorCollisionQuery wrapped(q);
    EXPECT_EQ(boat.collidesWith(&wrapped), c.hits) << c.collisionClass;
    // The class name goes into the filter even when the query's collision class is refused.
    EXPECT_NE(std::strstr(q.classFilter, "CSnagVol"), nullptr);
    if (c.hits) {
      EXPECT_EQ(q.lastResult()->material, kVehicleGeomSurfaceCode);
    }
    // Asked again, the filter names the class once.
    boat.collidesWith(&wrapped);
    // The inner search finds the first name and the outer one starts a character after it, so null
    // means there is no second copy.
    EXPECT_EQ(std::strstr(std::strstr(q.classFilter, "CSnagVol") + 1, "CSnagVol"), nullptr);
  }
  CCollisionInfo miss;
  // x = 20 is far outside the hull's half width of 3, so this miss comes from the geometry and not
  // from the class.
  miss.setSegment(CVector(20, 5, 0), CVector(20, -10, 0));
  CActorCollisionQuery wrappedMiss(miss);
  EXPECT_FALSE(boat.collidesWith(&wrappedMiss));
}
