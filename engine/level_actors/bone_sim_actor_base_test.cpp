// Bone-sim actors on the sample hero ("skeletal/hero.bfm") with soft bodies
// and bone springs written by the soft-body writer: the file names, the
// defaults (a soft body, no cloth), missing files, wind fed to the cloth as
// W dt and r dt, the towing force and its guards, the pushes of a hit, the
// refused query purposes, the shadow model in shadow passes only, and the
// three script methods with their NULL texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "anim/anim_cache.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "bfm_writer/sample_chain.h"
#include "bfm_writer/sample_character.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "level_actors/bone_sim_actor_base.h"
#include "level_actors/wind_actor.h"
#include "level_actors/grass.h"
#include "level_actors/level_actors_test_support.h"
#include "model_writer/model_writer.h"
#include "softbody/cloth_sim.h"
#include "physics/physics_test_util.h"
#include "softbody/soft_body_sim.h"
#include "render/material_cache.h"
#include "scene/display_list.h"
#include "script/script_test_support.h"
#include "skinned/deformable_model_cache.h"
#include "set_writer/set_writer.h"
#include "softbody_writer.h"
#include "world/portal_set_test_util.h"

namespace {

// Runs bone-simulated actors through real set-up on generated model, soft-body and cloth files,
// then drives them by hand and checks forces, velocities, flags and error texts. The fixture holds
// one actor, one path and an optional physics scene, and frees them after each test. Files go to
// disk before set-up reads them, and tests with a soft body start the physics scene first. Wind is
// checked by stepping a second actor's cloth with the same random seed, so the seed and the wind
// source are global state that the tests must set and restore.
void writeText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(model_writer::writeBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end())));
  invalidateDiskPathCache();
}

/// Three boxes of 10 pounds up the hero's spine.
std::string heroSoftBody() {
  softbody_writer::SSbsFile f;
  for (const char* name : {"hips", "chest", "head"}) {
    softbody_writer::SSbsBone b;
    b.name = name;
    // The box centre lies halfway along the one-foot bone, and a height of 0.8 leaves 0.1 feet
    // free at either end, so neighbouring boxes do not start out touching. The width of 0.4 puts a
    // side face 0.2 feet from the centre, which is the x offset the query test expects for its hit
    // point.
    b.endOffset[0] = 0, b.endOffset[1] = 1, b.endOffset[2] = 0;
    b.geomOffset[0] = 0, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0;
    b.size[0] = 0.4f, b.size[1] = 0.8f, b.size[2] = 0.4f;
    // Three of these make 30 pounds, which the actor reports as a mass of 0.03. The towing test
    // uses that total, not the 0.01 of a single bone.
    b.weight = 10.0f;
    f.bones.push_back(b);
  }
  return softbody_writer::writeSbs(f);
}

/// One spring at the tip of the arm.
std::string heroCloth() {
  softbody_writer::SJugFile f;
  softbody_writer::SJugSim s;
  s.name = "arm_r";
  s.stiffness = 2.0f;
  s.offset[0] = 1.0f;
  // A single entry gives the cloth exactly one simulated point, so the wind tests can compare the
  // whole cloth by looking at index 0.
  f.sims = {s};
  return softbody_writer::writeJug(f);
}

class BoneSimTest : public CLevelActorsTest {
 protected:
  // The base fixture comes first, then the hero's files are written. The path cache is dropped
  // after the writing so that look-ups see the new files, and the animation and model caches are
  // switched on before a test loads the model.
  void SetUp() override {
    CLevelActorsTest::SetUp();
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles())
      ASSERT_TRUE(model_writer::writeBytesToFile(file.path, file.bytes));
    invalidateDiskPathCache();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
  }
  void TearDown() override {
    // The actor owns its simulations and model instances and keeps a plain pointer to the path, so
    // it goes before the path, the physics scene and the caches.
    delete actor;
    actor = nullptr;
    delete path;
    path = nullptr;
    // The wind source is one global function pointer. If it stayed set, it would blow on the cloth
    // of the tests that follow.
    setBoneSimWindSource(nullptr);
    // Level actors release their bodies while the physics world still stands.
    if (game) game->unloadLevel();
    scene.reset();
    releaseSoftBodyCache();
    releaseJugCache();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    CMaterialCache::purge(0);
    CLevelActorsTest::TearDown();
  }

  // Makes the actor in a fixed order: the model is named, then configure runs, then set-up. Flags
  // set in configure therefore decide which simulation files are read, while wind limits set there
  // are lost because set-up zeroes them. The result is that of set-up, with its text left in
  // error. The previous actor is not freed here, so a test that makes a second one deletes the
  // first beforehand.
  template <typename F>
  bool makeActor(F configure) {
    actor = new CBoneSimActorBase();
    actor->setName("Flag");
    actor->modelInstance.loadModel("hero");
    configure(*actor);
    CStrList warnings;
    error = String();
    return actor->runSetup(error, &warnings);
  }

  /// A two-key path from (0, 0, 0) to (10, 0, 0), one second per key.
  CSplinePath* makePath() {
    // The path belongs to the fixture and is freed in TearDown, so a test calls this once at most.
    // The spline is built after both keys have their positions, since it is computed from them.
    path = new CSplinePath();
    path->setKeyCount(2);
    path->getKey(0)->position = CVector(0, 0, 0);
    path->getKey(1)->position = CVector(10, 0, 0);
    path->buildSpline();
    return path;
  }

  // Empty until a test emplaces it; cloth-only tests run without one.
  std::optional<CPhysicsScene> scene;
  CBoneSimActorBase* actor = nullptr;
  CSplinePath* path = nullptr;
  String error;
};

// Copies three floats out of a physics body. The copy matters for the "before" values, which must
// not change when the body's own array does.
CVector vec(const float* v) { return CVector(v[0], v[1], v[2]); }

}  // namespace

// The cases pin down the edges of the naming. A name without an extension gets one added. The
// leading folder is matched in either case and with either slash, and just that folder is dropped.
// A dot inside a folder name is not taken for the extension, "skeletal.v2" further down the path
// stays, and "skeletalflag" merely begins with the same letters, so it stays too.
TEST(BoneSimFiles, TheClothFileSitsBesideTheModelAndTheSoftBodyDropsTheSkeletalFolder) {
  const struct {
    const char* model;
    const char* jug;
    const char* sbs;
  } cases[] = {
      {"hero", "hero.jug", "hero.sbs"},
      {"skeletal\\flag.bfm", "skeletal\\flag.jug", "flag.sbs"},
      {"SKELETAL/nets/net.bfm", "SKELETAL/nets/net.jug", "nets/net.sbs"},
      {"props\\skeletal.v2\\rope.bfm", "props\\skeletal.v2\\rope.jug", "props\\skeletal.v2\\rope.sbs"},
      {"skeletalflag.bfm", "skeletalflag.jug", "skeletalflag.sbs"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(boneSimClothFileName(c.model).c_str(), c.jug) << c.model;
    EXPECT_STREQ(boneSimSoftBodyFileName(c.model).c_str(), c.sbs) << c.model;
  }
}

TEST_F(BoneSimTest, DefaultsGiveASoftBodyWithoutClothAndZeroWindAfterSetup) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase& a) {
    EXPECT_EQ(a.hasSoftBodySim, 1);
    EXPECT_EQ(a.hasClothSim, 0);
    EXPECT_TRUE(a.rendersShadow);
    EXPECT_TRUE(a.deleteAtEndOfPath);
    // These limits are nonzero so that the zeros checked after set-up can only come from set-up
    // itself. The checks above run before set-up and so see the constructor's defaults.
    a.maxWind = CVector(5, 5, 5);
    a.minWind = CVector(-5, -5, -5);
  })) << error.c_str();
  ASSERT_NE(actor->softBodySim, nullptr);
  EXPECT_EQ(actor->softBodySim->boneCount, 3);
  EXPECT_EQ(actor->softBodySim->keepGeoms, 1);
  // Without self-collision the bones leave the soft bodies' own category out.
  EXPECT_EQ(actor->softBodySim->collideBits(), kSoftBodyCollideMaskNoCharacters);
  EXPECT_EQ(actor->clothSim, nullptr);
  EXPECT_EQ(actor->maxWind, CVector(0, 0, 0));
  EXPECT_EQ(actor->minWind, CVector(0, 0, 0));
  EXPECT_NE(actor->getFlags() & kActorFlagCollidable, 0u);
  EXPECT_STREQ(actor->shadowModelInstance.getModelName(), "hero");
  EXPECT_NE(actor->shadowModelInstance.getModel(), nullptr);
  // Three bones of 10 pounds: 0.03 mass units.
  EXPECT_FLOAT_EQ(actor->getMass(), 0.03f);
  EXPECT_EQ(actor->cameraPath, nullptr);
}

TEST_F(BoneSimTest, AMissingSoftBodyOrClothFileFailsSetupAndClearsTheSoftBodyFlag) {
  scene.emplace(0);
  EXPECT_FALSE(makeActor([](CBoneSimActorBase&) {}));
  EXPECT_EQ(actor->hasSoftBodySim, 0);
  EXPECT_NE(std::strstr(error.c_str(), "hero.sbs"), nullptr) << error.c_str();
  EXPECT_FLOAT_EQ(actor->getMass(), 0.0f);

  // makeActor overwrites the pointer, so the failed actor is freed first. The next one has its
  // soft body switched off, which leaves the absent cloth file as the thing that makes set-up
  // fail.
  delete actor;
  EXPECT_FALSE(makeActor([](CBoneSimActorBase& a) {
    a.hasSoftBodySim = 0;
    a.hasClothSim = 1;
  }));
  EXPECT_NE(std::strstr(error.c_str(), "hero"), nullptr) << error.c_str();

  delete actor;
  // Set-up has just failed for want of this file. writeText drops the path cache after writing, so
  // the next set-up looks on disk again.
  writeText("skeletal/hero.jug", heroCloth());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase& a) {
    a.hasSoftBodySim = 0;
    a.hasClothSim = 1;
  })) << error.c_str();
  ASSERT_NE(actor->clothSim, nullptr);
  EXPECT_EQ(actor->clothSim->sims.size(), 1u);
  EXPECT_EQ(actor->softBodySim, nullptr);
}

TEST_F(BoneSimTest, ClothTakesTheLevelWindThenTheScriptWindEachTimesTheFrameTime) {
  writeText("skeletal/hero.jug", heroCloth());
  // Static storage lets the lambda below use this value without capturing it. A lambda with
  // captures would not convert to the plain function pointer that BoneSimWindSource is.
  static const CVector kLevelWind(0, 0, 4);
  const struct {
    bool levelWind;
    CVector minWind, maxWind;
  } cases[] = {
      {false, CVector(0, 0, 0), CVector(0, 0, 0)},
      {true, CVector(0, 0, 0), CVector(0, 0, 0)},
      {true, CVector(3, -1, 0), CVector(3, 1, 2)},
      {false, CVector(3, 0, 0), CVector(6, 0, 0)},
  };
  constexpr float kDt = 0.05f;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level wind " << c.levelWind);
    delete actor;
    ASSERT_TRUE(makeActor([](CBoneSimActorBase& a) {
      a.hasSoftBodySim = 0;
      a.hasClothSim = 1;
    })) << error.c_str();
    setBoneSimWindSource(c.levelWind ? [](const CVector&, CVector& w) {
      w = kLevelWind;
      return true;
    }
                                     : BoneSimWindSource(nullptr));
    // The limits are set after makeActor because set-up zeroes them.
    actor->minWind = c.minWind;
    actor->maxWind = c.maxWind;

    // A twin set up the same way, its cloth stepped by hand: the three wind
    // draws, W dt, r dt, then the step.
    CBoneSimActorBase twin;
    twin.modelInstance.loadModel("hero");
    twin.hasSoftBodySim = 0;
    twin.hasClothSim = 1;
    CStrList twinWarnings;
    String twinError;
    ASSERT_TRUE(twin.runSetup(twinError, &twinWarnings)) << twinError.c_str();
    CClothSim& reference = *twin.clothSim;
    // The same seed is set before the twin's step and before the actor's, so both draw the same
    // random wind and the results can be compared exactly rather than within a tolerance.
    randomSeed = 777;
    const CVector r(fRand(c.minWind.x, c.maxWind.x), fRand(c.minWind.y, c.maxWind.y), fRand(c.minWind.z, c.maxWind.z));
    // The wind is scaled by the frame time before it is added: 4 feet per second for 0.05 seconds
    // adds 0.2 to the z velocity.
    if (c.levelWind) reference.addVelocity(kLevelWind * kDt);
    // A script wind of zero adds nothing, yet its three draws have already been taken. With limits
    // of 3 and 6 on x, the added velocity lies between 0.15 and 0.3.
    if ((r * kDt).length() > 0.0f) reference.addVelocity(r * kDt);
    const CVector at = twin.getPosition();
    reference.process(kDt, &twin.modelInstance, nullptr, &twin.dirMat, &at, 0);
    const uint32_t afterReference = randomSeed;

    randomSeed = 777;
    actor->process(kDt);
    // Equal seeds afterwards show that the actor took as many draws as the twin, including in the
    // cases where both limits are zero.
    EXPECT_EQ(randomSeed, afterReference);
    EXPECT_EQ(actor->clothSim->sims[0].velocity, reference.sims[0].velocity);
    EXPECT_EQ(actor->clothSim->sims[0].position, reference.sims[0].position);
  }
}

// The level wind reaches the cloth through what start-up installs: the
// world's default wind actor, asked when the set has no wind actor.
TEST_F(BoneSimTest, TheWorldsDefaultWindBlowsTheCloth) {
  writeText("skeletal/hero.jug", heroCloth());
  CWindActor::installGlobalWind();
  ASSERT_NE(CWindActor::s_globalWind, nullptr);
  CWindActor::s_globalWind->setHeading(90);
  // Equal upper and lower strengths fix the wind at 5 whatever number is drawn, so the wind vector
  // read here can serve as the expected value later.
  CWindActor::s_globalWind->setMagnitudeMax(5);
  CWindActor::s_globalWind->setMagnitudeMin(5);
  const CVector wind = CWindActor::s_globalWind->getWindVector();
  ASSERT_NEAR(wind.length(), 5.0f, 1e-4f);
  delete actor;
  ASSERT_TRUE(makeActor([](CBoneSimActorBase& a) {
    a.hasSoftBodySim = 0;
    a.hasClothSim = 1;
  })) << error.c_str();
  CBoneSimActorBase twin;
  twin.modelInstance.loadModel("hero");
  twin.hasSoftBodySim = 0;
  twin.hasClothSim = 1;
  CStrList twinWarnings;
  String twinError;
  ASSERT_TRUE(twin.runSetup(twinError, &twinWarnings)) << twinError.c_str();
  // The twin's cloth stepped by hand with the same draws: the script wind
  // (zero), the level wind's strength, W dt, the step.
  constexpr float kDt = 0.05f;
  randomSeed = 777;
  // The actor draws its script wind before it asks for the level wind. These three draws move the
  // seed to the same place, although their values are zero.
  for (int i = 0; i < 3; ++i) fRand(0.0f, 0.0f);
  CVector drawn;
  ASSERT_TRUE(CWindActor::levelWindAt(twin.getPosition(), drawn));
  EXPECT_NEAR((drawn - wind).length(), 0.0f, 1e-4f);
  twin.clothSim->addVelocity(drawn * kDt);
  const CVector at = twin.getPosition();
  twin.clothSim->process(kDt, &twin.modelInstance, nullptr, &twin.dirMat, &at, 0);
  randomSeed = 777;
  actor->process(kDt);
  EXPECT_EQ(actor->clothSim->sims[0].velocity, twin.clothSim->sims[0].velocity);
  EXPECT_EQ(actor->clothSim->sims[0].position, twin.clothSim->sims[0].position);
  // The equalities above would also hold if neither cloth had moved, so this makes sure the wind
  // had an effect.
  EXPECT_NE(actor->clothSim->sims[0].velocity, CVector(0, 0, 0));
  // The source is cleared before the global wind actor is destroyed, so no cloth step can ask an
  // actor that is gone.
  setBoneSimWindSource(nullptr);
  CWindActor::destroyGlobalWind();
}

TEST_F(BoneSimTest, FollowingAPathNeedsAPathASoftBodyABoneInRangeAndNoTowAlready) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  actor->followCameraPath(0);
  EXPECT_FALSE(actor->following);  // no path
  actor->cameraPath = makePath();
  // Three bones make 0 to 2 the valid range; 3 is the first index past the end.
  for (int32_t bone : {-1, 3, 99}) {
    actor->followCameraPath(bone);
    EXPECT_FALSE(actor->following) << bone;
  }
  // A leftover time shows that a new tow starts again from 0. The later call for bone 1 must
  // change neither the bone nor the time, since a tow is already running.
  actor->followTime = 5.0f;
  actor->followCameraPath(2);
  EXPECT_TRUE(actor->following);
  EXPECT_EQ(actor->followBone, 2);
  EXPECT_EQ(actor->followTime, 0.0f);
  actor->followTime = 0.5f;
  actor->followCameraPath(1);  // already following
  EXPECT_EQ(actor->followBone, 2);
  EXPECT_EQ(actor->followTime, 0.5f);

  // A soft body switched off refuses as well.
  actor->following = false;
  // The simulation object still exists here and the earlier tow has been cleared, so the refusal
  // comes from the flag alone.
  actor->hasSoftBodySim = 0;
  actor->followCameraPath(1);
  EXPECT_FALSE(actor->following);
}

TEST_F(BoneSimTest, TowingPullsByMassOverDtFarAndMassTimesDistanceOverDtSquaredNear) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  actor->activate();
  actor->cameraPath = makePath();
  const float mass = 0.03f;
  const struct {
    float dt;
    // Distance is compared with the frame time itself. At 3 feet and 0.1 seconds the pull is 0.03
    // / 0.1 = 0.3; at 0.02 feet and 0.05 seconds it is 0.03 * 0.02 / 0.0025 = 0.24. When both are
    // 0.02 the two formulas agree at 1.5, so the force does not jump at the border.
    float offsetFromTarget;  ///< the bone put this far from the path point, along +y
  } cases[] = {{0.1f, 3.0f}, {0.05f, 0.02f}, {0.02f, 0.02f}, {0.1f, 0.04f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " distance " << c.offsetFromTarget);
    // Clearing the flag lets followCameraPath start over at time 0. One step then brings the time
    // to exactly dt, which is why the target is read from the path at c.dt.
    actor->following = false;
    actor->followCameraPath(1);
    ASSERT_TRUE(actor->following);
    rbxBody* body = actor->softBodySim->bones[1]->body;
    ASSERT_NE(body, nullptr);
    const CVector target = path->getWorldPosAtTime(c.dt);
    const CVector at = target + CVector(0, c.offsetFromTarget, 0);
    rbBodySetPosition(body, at.x, at.y, at.z);
    // Each towing step halves the bone's velocity before the pull acts, so this must come out as
    // (1, -2, 3).
    rbBodySetLinearVel(body, 2, -4, 6);
    const CVector before = vec(body->frameForce);
    actor->towAlongPath(c.dt);
    EXPECT_EQ(actor->followTime, c.dt);
    EXPECT_EQ(vec(rbBodyGetLinearVel(body)), CVector(1, -2, 3));
    const CVector force = vec(body->frameForce) - before;
    const float expected = c.offsetFromTarget > c.dt ? mass / c.dt : mass * c.offsetFromTarget / (c.dt * c.dt);
    // The bone sits above its target, so the pull points down along y and has no sideways part.
    EXPECT_NEAR(force.y, -expected, expected * 1e-3f);
    EXPECT_NEAR(force.x, 0.0f, expected * 1e-3f);
    EXPECT_NEAR(force.z, 0.0f, expected * 1e-3f);
  }

  // A paused frame and a bone on its target tow nothing.
  rbxBody* body = actor->softBodySim->bones[1]->body;
  const float timeBefore = actor->followTime;
  const CVector forceBefore = vec(body->frameForce);
  actor->towAlongPath(0.0f);
  EXPECT_EQ(actor->followTime, timeBefore);
  // Towing advances its time before it reads the path, so the target lies 0.1 seconds beyond the
  // current time. At zero distance there is no direction to normalise, and the force must stay
  // finite and unchanged.
  const CVector onTarget = path->getWorldPosAtTime(timeBefore + 0.1f);
  rbBodySetPosition(body, onTarget.x, onTarget.y, onTarget.z);
  actor->towAlongPath(0.1f);
  const CVector f = vec(body->frameForce);
  EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
  EXPECT_EQ(f, forceBefore);

  // Past the path's end (2 seconds): stop following, or be disabled.
  actor->deleteAtEndOfPath = false;
  // A step of 0.1 takes the time to 2.05, just past the end. The time is set directly, as is the
  // flag in the second round, because followCameraPath would put the time back to 0.
  actor->followTime = 1.95f;
  actor->towAlongPath(0.1f);
  EXPECT_FALSE(actor->following);
  EXPECT_TRUE(actor->isCreated());
  actor->deleteAtEndOfPath = true;
  actor->following = true;
  actor->followTime = 1.95f;
  actor->towAlongPath(0.1f);
  EXPECT_FALSE(actor->isCreated());
}

TEST_F(BoneSimTest, HitsPushBonesTenWithinTwoAboveStrengthTenElseFiveWithinOneAndRepeatsCountZero) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  actor->activate();
  CSoftBodySim& sim = *actor->softBodySim;
  const CVector chest = vec(rbBodyGetPosition(sim.bones[1]->body));
  const struct {
    float strength;
    bool repeat;
    float push;
    float radius;
  } cases[] = {{20.0f, false, 10.0f, 2.0f}, {10.0f, false, 5.0f, 1.0f}, {20.0f, true, 5.0f, 1.0f}};
  // The strong push needs a strength above 10, so a hit of exactly 10 gets the weak one. A
  // repeated hit has its strength set to 0 first, so even 20 ends up as a weak push.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength << " repeat " << c.repeat);
    SDamageInfo damage;
    if (c.repeat) {
      SDamageInfo first;
      // Sharing the id is what makes the second hit count as a repeat. This first hit may push
      // bones too, so the "before" forces are read after it.
      first.id = damage.id;
      actor->getHurt(&first);
    }
    damage.strength = c.strength;
    damage.hit.point = chest + CVector(0.3f, 0, 0);
    // From source to hit point is (6, 0, -8), of length 10, which gives the direction (0.6, 0,
    // -0.8). A strong hit thus adds (6, 0, -8) to a bone in reach and a weak one (3, 0, -4).
    damage.wSourceOfDamage = damage.hit.point + CVector(-6, 0, 8);  // pushes along (0.6, 0, -0.8)
    std::vector<CVector> before;
    // No physics step runs between the cases, so forces pile up on the bodies and just the
    // difference belongs to the current hit.
    for (int32_t i = 0; i < sim.boneCount; ++i) before.push_back(vec(sim.bones[i]->body->force));
    EXPECT_TRUE(actor->getHurt(&damage));
    EXPECT_EQ(damage.strength, c.repeat ? 0.0f : c.strength);
    for (int32_t i = 0; i < sim.boneCount; ++i) {
      const CVector d = vec(sim.bones[i]->body->force) - before[i];
      // Reach is measured to the body's position, not to the surface of its box, and a bone
      // exactly at the radius is left out.
      const bool near = (vec(rbBodyGetPosition(sim.bones[i]->body)) - damage.hit.point).length() < c.radius;
      SCOPED_TRACE(i);
      EXPECT_NEAR(d.x, near ? 0.6f * c.push : 0.0f, 1e-4f);
      EXPECT_NEAR(d.y, 0.0f, 1e-4f);
      EXPECT_NEAR(d.z, near ? -0.8f * c.push : 0.0f, 1e-4f);
    }
  }
  // A hit at its own source pushes nothing.
  SDamageInfo still;
  still.strength = 50.0f;
  still.hit.point = chest;
  still.wSourceOfDamage = chest;
  const CVector before = vec(sim.bones[1]->body->force);
  EXPECT_TRUE(actor->getHurt(&still));
  EXPECT_EQ(vec(sim.bones[1]->body->force), before);
}

TEST_F(BoneSimTest, QueriesOfPurposeOneFourAndTwelveAreRefusedAndTheBonesAnswerTheRest) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  actor->activate();
  const CVector chest = vec(rbBodyGetPosition(actor->softBodySim->bones[1]->body));
  for (int32_t purpose : {0, 1, 2, 4, 5, 8, 12}) {
    SCOPED_TRACE(purpose);
    CCollisionInfo q;
    q.setSegment(chest - CVector(3, 0, 0), chest + CVector(3, 0, 0));
    q.collisionClass = purpose;
    CActorCollisionQuery view(q);
    const bool refused = purpose == 1 || purpose == 4 || purpose == 12;
    EXPECT_EQ(actor->collidesWith(&view), !refused);
    if (!refused) {
      // The segment comes from the -x side, so it meets the box at its near face, half the 0.4
      // width before the centre.
      EXPECT_NEAR(q.lastResult()->point.x, chest.x - 0.2f, 1e-3f);
    }
  }
  // Without a soft body purpose 0 is refused, and an actor's own query too
  // unless the actor collides with actors or the purpose is 2 or 5; the
  // skinned model answers the rest.
  actor->hasSoftBodySim = 0;
  CBoneSimActorBase other;
  other.setFlags(other.getFlags() | kActorFlagCollidable);
  // Purpose 8 shows the rule for actors: refused when it comes from an actor, answered once
  // collideWithActors is set. Purposes 2 and 5 pass without that flag, and the last row shows that
  // the flag does not open purpose 0.
  const struct {
    int32_t purpose;
    bool fromActor;
    bool collideWithActors;
    bool answered;
  } cases[] = {{0, false, false, false}, {8, false, false, true}, {8, true, false, false}, {2, true, false, true},
               {5, true, false, true},   {8, true, true, true},   {0, true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "purpose " << c.purpose << " from actor " << c.fromActor);
    actor->collideWithActors = c.collideWithActors;
    CCollisionInfo q;
    q.setSegment(chest - CVector(3, 0, 0), chest + CVector(3, 0, 0));
    q.collisionClass = c.purpose;
    // Naming an actor to ignore is what marks the query as that actor's own.
    if (c.fromActor) q.ignoreActor(&other);
    CActorCollisionQuery view(q);
    EXPECT_EQ(actor->collidesWith(&view), c.answered);
  }
}

TEST_F(BoneSimTest, TheShadowModelGoesIntoShadowPassesOnlyAndTheMainModelIntoTheRest) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  g_displayList.reset();
  // The same bounds and light flags are classified here by hand to learn which passes the model
  // belongs to, and the entries' flags are checked against that result.
  const uint32_t visible =
      g_displayList.classifyBounds(actor->modelInstance.getBoundingBox(), actor->modelInstance.getLightFlags());
  ASSERT_NE(visible & kEntryVisibleMask, 0u);
  const uint32_t entries = g_displayList.entryCount;
  const int32_t added = actor->addToDisplayList(nullptr);
  const bool shadow = (visible & kEntryCastsShadows) != 0;
  ASSERT_EQ(static_cast<int32_t>(g_displayList.entryCount - entries), added);
  // A fresh list sees the model from every viewpoint: it casts shadows.
  ASSERT_TRUE(shadow);
  ASSERT_EQ(added, 2);
  // The shadow model's entry comes first and carries the shadow flag alone. The main model takes
  // the remaining flags, so it is not drawn a second time into the shadow passes.
  EXPECT_EQ(g_displayList.entries[entries].flags, kEntryCastsShadows);
  EXPECT_EQ(g_displayList.entries[entries + added - 1].flags, visible & ~kEntryCastsShadows);
  EXPECT_EQ(g_displayList.depth, 0u);

  actor->rendersShadow = false;
  g_displayList.reset();
  // Without the shadow model the main model does not take over its part: one entry remains, and it
  // casts no shadow.
  EXPECT_EQ(actor->addToDisplayList(nullptr), 1);
  EXPECT_EQ(g_displayList.entries[g_displayList.entryCount - 1].flags & kEntryCastsShadows, 0u);
}

TEST_F(BoneSimTest, ScriptMethodsSetTheWindLimitsStartTowingAndNameANullObject) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase&) {})) << error.c_str();
  actor->cameraPath = makePath();
  const uint32_t self = getActorScriptRef(actor);
  // The script call takes raw 32-bit words, so a float is passed by its bit pattern. Converting
  // 0.5 to an integer would give 0 instead.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  callNativeWords("CBoneSimActorBase", "void setMaxWind(vector windVelocity)", {self, bits(1), bits(2), bits(3)});
  callNativeWords("CBoneSimActorBase", "void setMinWind(vector windVelocity)", {self, bits(-1), bits(0), bits(0.5f)});
  callNativeWords("CBoneSimActorBase", "void followCameraPath(int boneIndex)", {self, 2});
  EXPECT_EQ(actor->maxWind, CVector(1, 2, 3));
  EXPECT_EQ(actor->minWind, CVector(-1, 0, 0.5f));
  EXPECT_TRUE(actor->following);
  EXPECT_EQ(actor->followBone, 2);

  const struct {
    const char* declaration;
    const char* text;
  } nulls[] = {
      {"void setMaxWind(vector windVelocity)", "CBoneSimActorBase::setMaxWind - called on NULL object"},
      {"void setMinWind(vector windVelocity)", "CBoneSimActorBase::setMinWind - called on NULL object"},
      {"void followCameraPath(int boneIndex)", "CBoneSimActorBase::followCameraPath - called on NULL object"},
  };
  for (const auto& n : nulls) {
    bool called = false;
    // The first word is the object, here null. Four words suit the longest of the three
    // signatures, an object and a vector of three floats.
    callNativeWords("CBoneSimActorBase", n.declaration, {0, 0, 0, 0}, &called);
    EXPECT_EQ(takeNativeErrorText(), n.text);
  }
}

TEST_F(BoneSimTest, ALevelPlacesTheActorByClassNameWithItsPathHandle) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  SLevelDescription level;
  level.actors = {{"Route", "CCameraPathActor", {}},
                  {"Flag", "CBoneSimActorBase",
                   {{"modelInstance", "hero"}, {"collideWithActors", "1"}, {"hCameraPath", "Route"}}}};
  writeWorldFile("flag.lvl", level);
  // The path classes are registered before the level is opened, because the level names its actors
  // by class.
  CSplinePath::registerClass();
  CCameraPathActor::registerClass();
  FastString openError;
  ASSERT_TRUE(game->openWorld("flag.lvl", openError)) << openError.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->setupAllActors(errors, warnings));
  CBoneSimActorBase* flag = asBoneSimActor(game->findActorByName("Flag"));
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->collideWithActors);
  EXPECT_NE(flag->softBodySim, nullptr);
  CActorBase* route = game->findActorByName("Route");
  EXPECT_EQ(flag->cameraPath, asSplinePath(route));
  flag->activate();
  flag->followCameraPath(1);
  EXPECT_TRUE(flag->following);

  // The path actor goes: towing stops instead of reading it.
  flag->following = false;
  // The actor still holds the path pointer resolved at set-up, which no longer points to a live
  // object. The handle is asked instead and yields null, so the start of a tow is refused.
  destroyActor(route, true);
  flag->followCameraPath(1);
  EXPECT_FALSE(flag->following);
  EXPECT_EQ(flag->currentPath(), nullptr);
  // The flag is forced on to reach the case of a path vanishing during a tow, where the towing
  // step itself must notice and stop.
  flag->following = true;
  flag->towAlongPath(0.1f);
  EXPECT_FALSE(flag->following);
}

TEST_F(BoneSimTest, ALakeLevelHoldsWeedsOnItsFloorAndAClothFlagThatTheWindMoves) {
  constexpr int32_t kBones = 21;
  constexpr float kLink = 0.25f;
  for (const bfm_writer::SSampleFile& f : bfm_writer::sampleChainFiles("flag", kBones, kLink))
    ASSERT_TRUE(model_writer::writeBytesToFile(f.path, f.bytes));
  writeText("skeletal/flag.jug", softbody_writer::chainJug(kBones, kLink));
  String setError;
  ASSERT_TRUE(loadDescription(makeLakeSet(4, 4, 64.0f, 11, 0.0f), setError)) << setError.c_str();

  SLevelDescription level;
  level.actors = {{"Weeds", "CGrass", {{"pos", "128, 0, 128"}, {"size", "40, 10, 40"}, {"pieceCount", "80"}}},
                  {"Flag",
                   "CBoneSimActorBase",
                   {{"pos", "110, 6, 110"}, {"modelInstance", "flag"}, {"hasClothSim", "1"}, {"hasSoftBodySim", "0"}}}};
  writeWorldFile("lake.lvl", level);
  FastString openError;
  ASSERT_TRUE(game->openWorld("lake.lvl", openError)) << openError.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->setupAllActors(errors, warnings));

  // The lake floor lies 0.5 to 11.5 feet down: most weeds stand within the
  // default band, every one of them on the floor.
  CGrass* weeds = asGrass(game->findActorByName("Weeds"));
  ASSERT_NE(weeds, nullptr);
  EXPECT_EQ(weeds->getPieceCount(), 80);
  EXPECT_GT(weeds->visibleCount, 40);
  for (int32_t i = 0; i < weeds->getPieceCount(); ++i) {
    // Piece positions are relative to the weeds actor, so they are brought into the world before
    // being compared with the floor's depth.
    const float y = weeds->bodyToWorld(weeds->getPiece(i).position).y;
    EXPECT_LT(y, 0.0f) << i;
    EXPECT_GT(y, -11.5f) << i;
  }

  CBoneSimActorBase* flag = asBoneSimActor(game->findActorByName("Flag"));
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(flag->clothSim, nullptr);
  // A chain of 21 bones has 20 links, and each link is one spring.
  ASSERT_EQ(flag->clothSim->sims.size(), static_cast<size_t>(kBones - 1));
  // The lower limits on x and z are above zero, so every draw blows the same way and the pushes
  // cannot cancel over the second of simulated time.
  flag->minWind = CVector(4, 0, 4);
  flag->maxWind = CVector(8, 1, 8);
  const CVector tipBefore = flag->clothSim->sims.back().position;
  for (int32_t i = 0; i < 30; ++i) flag->process(1.0f / 30.0f);
  const CVector tipAfter = flag->clothSim->sims.back().position;
  EXPECT_GT((tipAfter - tipBefore).length(), 0.05f);
  // An infinite position would pass the distance check above, so it is ruled out separately.
  EXPECT_TRUE(std::isfinite(tipAfter.x) && std::isfinite(tipAfter.y) && std::isfinite(tipAfter.z));
}

TEST_F(BoneSimTest, AMovingSoftBodyPosesTheModelAndItsShadowCopyAlike) {
  scene.emplace(0);
  writeText("skeletal/hero.sbs", heroSoftBody());
  ASSERT_TRUE(makeActor([](CBoneSimActorBase& a) { a.setPosition(CVector(0, 6, 0)); })) << error.c_str();
  actor->activate();
  ASSERT_TRUE(actor->softBodySim->isRunning());
  const CVector chestBefore = vec(rbBodyGetPosition(actor->softBodySim->bones[1]->body));
  for (int32_t i = 0; i < 30; ++i) {
    // The physics moves first and the actor then processes, so the model takes its pose from the
    // bodies just stepped. Thirty rounds make half a second of actor time.
    scene->frame();
    actor->process(1.0f / 60.0f);
  }
  CPhysics::instance().frameUpdate();
  const CVector chestAfter = vec(rbBodyGetPosition(actor->softBodySim->bones[1]->body));
  // The body hangs from its first bone and swings down.
  EXPECT_GT((chestAfter - chestBefore).length(), 0.1f);
  const int32_t bones = actor->modelInstance.getBoneCount();
  ASSERT_EQ(actor->shadowModelInstance.getBoneCount(), bones);
  for (int32_t b = 0; b < bones; ++b) {
    SCOPED_TRACE(b);
    const SBoneState& main = actor->modelInstance.getBoneState(b);
    const SBoneState& shadow = actor->shadowModelInstance.getBoneState(b);
    // Exact equality is expected because the shadow model must have the very pose of the main one;
    // a small difference would already part the shadow from its caster.
    EXPECT_EQ(main.translation, shadow.translation);
    EXPECT_EQ(main.rotation.w, shadow.rotation.w);
    EXPECT_EQ(main.rotation.x, shadow.rotation.x);
  }
  CVector v;
  actor->getInertialVelocity(v);
  EXPECT_EQ(v, vec(rbBodyGetLinearVel(actor->softBodySim->bones[0]->body)));
  // The point is the chest body's own position, at distance zero, so no other bone can be nearer.
  // A null point has no nearest bone and gives null.
  EXPECT_EQ(actor->getSoftBodyNear(&chestAfter), actor->softBodySim->bones[1]->body);
  EXPECT_EQ(actor->getSoftBodyNear(nullptr), nullptr);
  actor->deactivate(0);
  EXPECT_TRUE(actor->softBodySim->isAtRest());
}
