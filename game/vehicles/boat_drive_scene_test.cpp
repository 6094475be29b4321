// Boats driven through the physics manager: the driver's W key takes the
// motor from idle to forward and the engine to full throttle, and two boats
// driven at each other meet - their geoms' contact callbacks record the
// meeting on the physics workers and the next processing pushes them apart.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "anim/skeleton.h"
#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item.h"
#include "bfm_writer/sample_boat.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "physics/actor_physics.h"
#include "model_writer/model_writer.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "vehicles/boat.h"
#include "vehicles/boat_physics.h"
#include "vehicles/boat_test_support.h"

namespace {

// A boat of the worked hull without a model, its engine on the test item,
// placed and with its physics switched on as set-up leaves it.
class CDrivenBoat : public CBoat {
 public:
  CDrivenBoat() { fillTestBoatItem(item); }
  bool build(const CVector& position, float yaw) {
    warpToEuler(position, CEulerAngles(0.0f, yaw, 0.0f));
    m_bounds = kTestHullBounds;
    computeBounds();
    m_def.setOwner(this);
    m_def.m_engine.setBoatItem(&item);
    m_def.m_draftOffset = kTestDraftOffset;
    m_floatDepth = kTestFloatDepth;
    placeAtActor();
    createPhysics();
    return m_body != nullptr;
  }
  void frame(float dt) {
    process(dt);
    processDriverInput(dt);
  }
  CVector worldVelocity() const {
    const float* v = rbBodyGetLinearVel(m_body);
    return CVector(v[0], v[1], v[2]);
  }
  CItemBoat item;
};

// A frame of the scene for two boats: physics finished, both processed and
// driven, the next physics queued.
void frame(CBoatScene& scene, CDrivenBoat& a, CDrivenBoat& b) {
  CTestBoat* none[1] = {nullptr};
  scene.frame(none, 0);
  scene.finish();
  a.frame(kTestFrameTime);
  b.frame(kTestFrameTime);
}

}  // namespace

// W held: the idle motor goes forward, the throttle is full and the boat
// runs up past 30 ft/s within five seconds; the bow and stern lists hold the
// geoms the stuck hint counts.
TEST(BoatDriveScene, TheWKeyDrivesTheBoatForward) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CDrivenBoat boat;
  ASSERT_TRUE(boat.build(CVector(0, -3.323f, 0), 0.0f));
  EXPECT_EQ(boat.m_bowGeoms.count(), 3);
  EXPECT_EQ(boat.m_sternGeoms.count(), 2);
  boat.m_motorState = eMotorIdle;
  clearKeys();
  pressKey(eAnglerKeyW);
  CTestBoat* none[1] = {nullptr};
  for (int32_t i = 0; i < 150; ++i) {
    scene.frame(none, 0);
    scene.finish();
    boat.frame(kTestFrameTime);
  }
  clearKeys();
  EXPECT_EQ(boat.getMotorState(), eMotorForward);
  EXPECT_EQ(boat.m_def.getThrottle(), 1.0f);
  EXPECT_GT(boat.getSignedSpeed(), 30.0f);
  // D held for a second: the smoothed steering closes on full lock and the
  // outboard's geom moves 0.2 ft sideways per unit of it.
  pressKey(eAnglerKeyW);
  pressKey(eAnglerKeyD);
  for (int32_t i = 0; i < 30; ++i) {
    scene.frame(none, 0);
    scene.finish();
    boat.frame(kTestFrameTime);
  }
  clearKeys();
  EXPECT_EQ(boat.m_def.getSteering(), 1.0f);
  EXPECT_GT(boat.m_steerSmoothed, 0.99f);
  const float* motor = rbGeomGetOffsetPosition(boat.m_geoms.getGeom(kBoatGeomMotor));
  EXPECT_NEAR(motor[0], boat.m_steerSmoothed * 0.2f, 1e-6f);
}

// Each boat of the game catalogue's garage, its engine on its own item, W
// held from rest for 40 seconds on flat water: the speedometer climbs to the
// boat's own top speed (the garage's "Top Speed:") and no further.
TEST(BoatDriveScene, EveryGarageBoatReachesItsOwnTopSpeed) {
  CTestWorkingFolder folder("boat_top_speeds");
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/tarvo.inb").c_str(), buildGameCatalogue()));
  CInventory game;
  ASSERT_TRUE(game.loadCatalogue("tarvo.inb", folder.path().c_str()));
  const int32_t garage = game.findContainer("Garage");
  const int32_t boats = game.findCategory(garage, "Boats");
  ASSERT_GT(game.getEntryCount(garage, boats), 1);
  for (int32_t i = 0; i < game.getEntryCount(garage, boats); ++i) {
    const CItem* hull = game.getItem(garage, boats, i);
    ASSERT_EQ(hull->kind, kItemBoat);
    CBoatScene scene;
    CFlatWater water(-5.0f);
    CDrivenBoat boat;
    for (int32_t v = 0; v < 4; ++v) boat.item.values[v] = static_cast<const CItemBoat*>(hull)->values[v];
    ASSERT_TRUE(boat.build(CVector(0, -3.323f, 0), 0.0f));
    boat.m_motorState = eMotorIdle;
    clearKeys();
    pressKey(eAnglerKeyW);
    CTestBoat* none[1] = {nullptr};
    float fastest = 0.0f;
    for (int32_t f = 0; f < 40 * 30; ++f) {
      scene.frame(none, 0);
      scene.finish();
      boat.frame(kTestFrameTime);
      // The HUD's speedometer reads its feet a second in miles an hour.
      fastest = std::fmax(fastest, boat.getSpeedometerSpeed() * 0.6818182f);
    }
    clearKeys();
    const float top = boat.item.values[2];
    std::fprintf(stderr, "%s: top speed %.1f mph, the speedometer's highest %.1f mph\n", hull->name, top, fastest);
    EXPECT_GE(fastest, top - 2.0f) << hull->name;
    EXPECT_LE(fastest, top + 1.0f) << hull->name;
  }
}

// Two boats 60 ft apart driven bow to bow: on contact each records the
// other boat, and the next processing bumps both, away from each other.
TEST(BoatDriveScene, BoatsDrivenTogetherAreBumpedApart) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CDrivenBoat a;
  CDrivenBoat b;
  ASSERT_TRUE(a.build(CVector(0, -3.323f, 0), 0.0f));
  ASSERT_TRUE(b.build(CVector(0, -3.323f, 60), 3.14159265f));
  a.m_motorState = eMotorIdle;
  b.m_motorState = eMotorIdle;
  clearKeys();
  pressKey(eAnglerKeyW);
  int32_t frames = 0;
  while (a.m_bumpTime == 0.0f && b.m_bumpTime == 0.0f && frames < 300) {
    frame(scene, a, b);
    ++frames;
  }
  clearKeys();
  ASSERT_LT(frames, 300);
  EXPECT_GT(a.m_bumpTime, 0.0f);
  EXPECT_GT(b.m_bumpTime, 0.0f);
  // Each faces the other: in its own frame the push points backwards.
  EXPECT_LT(a.m_bumpVector.z, 0.0f);
  EXPECT_LT(b.m_bumpVector.z, 0.0f);
  scene.finish();
}

// A boat drifting bow first at 8 ft/s into a boat lying still, in line:
// the quarter-second bump throws them apart, so that the drifting boat moves
// backwards when it ends and a second after the meeting the boats lie more
// than 1.5 ft further apart than when their hulls (16 ft long) touched. A
// push of only a hundred times the bump, not growing at the second
// sub-step, leaves them pressed together at 15.8 ft, drifting on as one.
TEST(BoatDriveScene, BoatsThatMeetBounceApart) {
  // The game's physics knows its actors: a boat's geom names its boat.
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CDrivenBoat a;
  CDrivenBoat b;
  ASSERT_TRUE(a.build(CVector(0, -3.323f, 0), 0.0f));
  ASSERT_TRUE(b.build(CVector(0, -3.323f, 20), 3.14159265f));
  a.m_motorState = eMotorIdle;
  b.m_motorState = eMotorIdle;
  clearKeys();
  // Both settle on the water, then the first drifts towards the second.
  for (int32_t i = 0; i < 10; ++i) frame(scene, a, b);
  rbBodySetLinearVel(a.m_body, 0.0f, 0.0f, 8.0f);
  const auto distance = [&] {
    const CVector d = b.getPosition() - a.getPosition();
    return std::sqrt(d.x * d.x + d.z * d.z);
  };
  int32_t frames = 0;
  while (a.m_bumpTime == 0.0f && b.m_bumpTime == 0.0f && frames < 60) {
    frame(scene, a, b);
    ++frames;
  }
  ASSERT_LT(frames, 60);
  EXPECT_GT(b.m_bumpTime, 0.0f);
  const float met = distance();
  const int32_t bumpFrames = static_cast<int32_t>(0.25f / kTestFrameTime) + 1;
  for (int32_t i = 0; i < bumpFrames; ++i) frame(scene, a, b);
  EXPECT_LT(a.worldVelocity().z, -0.5f) << "the drifting boat does not bounce back";
  EXPECT_GT(b.worldVelocity().z, 0.5f);
  for (int32_t i = bumpFrames; i < static_cast<int32_t>(1.0f / kTestFrameTime); ++i) frame(scene, a, b);
  EXPECT_GT(distance() - met, 1.5f) << "met at " << met << " ft, a second on " << distance() << " ft";
  scene.finish();
  setPhysicsActorCast(nullptr);
}

namespace {

// The sample hull in a fresh working folder and the physics scene.
class BoatHullScene : public CTempFolderTest {
 protected:
  // The hull's materials each bind a texture of their own.
  void SetUp() override {
    CTempFolderTest::SetUp();
    CMini3D::allocTextureCache(16);
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    CTempFolderTest::TearDown();
  }
  void writeHull(const std::string& name, bool withSweep) {
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleBoatFiles(name, withSweep)) {
      ASSERT_TRUE(model_writer::writeBytesToFile(file.path, file.bytes)) << file.path;
    }
  }
  // A player-owned boat set up on the sample hull (the scene and the water
  // made first).
  void setUpOwnedBoat(CBoat& boat) {
    writeHull("HVD_170", true);
    boat.setName("Boat01");
    boat.m_bPlayerOwned = true;
    boat.setPosition(CVector(0, -3.3f, 0));
    String error;
    ASSERT_TRUE(boat.setup(error, nullptr)) << error.c_str();
  }
};

// A player-owned boat sets up on the sample hull: its three bones, the
// sweep variable and the two trolling animations are found, the bounds are
// the model's, the seven geoms and the body exist, and the driver sits at
// the seat tag.
TEST_F(BoatHullScene, APlayerOwnedBoatSetsUpOnTheHull) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CBoat boat;
  setUpOwnedBoat(boat);
  if (HasFatalFailure()) return;
  for (int32_t i = 0; i < kBoatBoneCount; ++i) EXPECT_GE(boat.m_bones[i], 0) << kBoatBoneNames[i];
  EXPECT_GE(boat.m_sweepVariable, 0);
  EXPECT_GE(boat.m_trollingAnimation, 0);
  EXPECT_GE(boat.m_trollingUpAnimation, 0);
  EXPECT_NEAR(boat.getVehicleBounds().max.z, 8.0f, 0.01f);
  EXPECT_NE(boat.m_body, nullptr);
  EXPECT_EQ(boat.m_geoms.getGeomCount(), 7);
  boat.m_sweep = 12.0f;
  CTestBoat* none[1] = {nullptr};
  scene.frame(none, 0);
  boat.process(kTestFrameTime);
  scene.finish();
  const CSkeleton* skeleton = boat.m_model.getSkeletonPtr();
  EXPECT_EQ(boat.m_model.getVariables().getValue(&skeleton->getVariable(boat.m_sweepVariable)), 12.0f);
}

// While the angler fishes from the deck (the motor trolling) the hull plays
// its aiming animation, and the deck aim turns the "Fishing" tag the angler
// stands at: by the aim's degrees about the up axis, in place.
TEST_F(BoatHullScene, TheDeckAimTurnsTheFishingTagWhileTrolling) {
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CBoat boat;
  setUpOwnedBoat(boat);
  if (HasFatalFailure()) return;
  boat.setMotorState(eMotorTrolling);
  auto yawOf = [](const CVector& forward) { return std::atan2(forward.x, forward.z) * 57.29578f; };
  CVector place0(0.0f, 0.0f, 0.0f);
  for (float sweep : {0.0f, 12.0f, -20.0f, 20.0f}) {
    SCOPED_TRACE(sweep);
    boat.m_sweep = sweep;
    CTestBoat* none[1] = {nullptr};
    scene.frame(none, 0);
    boat.process(kTestFrameTime);
    scene.finish();
    CXform boatTransform;
    boat.getTransform(boatTransform);
    CXform tag;
    ASSERT_TRUE(boat.getTagWorldPos("Fishing", tag));
    EXPECT_NEAR(yawOf(tag.getRow(2)) - yawOf(boatTransform.getRow(2)), sweep, 0.1f);
    CVector place;
    tag.getPosition(place);
    if (sweep == 0.0f) place0 = place;
    EXPECT_NEAR((place - place0).length(), 0.0f, 0.05f);
  }
}

// Without the "FishingSweep" variable a player-owned boat fails its set-up
// with the actor's name in the message; a boat nobody owns does not need it.
TEST_F(BoatHullScene, APlayerOwnedHullNeedsTheSweepVariable) {
  writeHull("HVD_170", false);
  CBoatScene scene;
  CFlatWater water(-5.0f);
  CBoat owned;
  owned.setName("Boat01");
  owned.m_bPlayerOwned = true;
  String error;
  EXPECT_FALSE(owned.setup(error, nullptr));
  EXPECT_STREQ(error.c_str(), "Boat01 missing animation blending variable FishingSweep");
  CBoat other;
  other.setName("Boat02");
  other.setPosition(CVector(30, -3.3f, 0));
  error = "";
  EXPECT_TRUE(other.setup(error, nullptr)) << error.c_str();
}

}  // namespace
