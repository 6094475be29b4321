// People in a scene: a small person of the generated "human" figure
// (bfm_writer/sample_creatures.h) on the character course, with its
// character info, its cloth springs and its animations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/skeleton.h"
#include "base/core/str_list.h"
#include "base/math/random.h"
#include "bfm_writer/sample_creatures.h"
#include "characters/character_fixture.h"
#include "characters/human.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "softbody/cloth_sim.h"
#include "softbody/soft_body_sim.h"
#include "physics/physics_manager.h"
#include "skinned/deformable_model_instance.h"
#include "softbody_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The generated figure's bones.
enum : int32_t { kRoot, kHips, kChest, kHead, kArmR, kArmL, kFigureBones };

int32_t s_sceneHumanVersion = 1;

// A person of the generated figure: the model always validates unless a
// test says otherwise, its named bones are the figure's, its tables come
// from the figure's animation names, and a walk step plays the move
// animation and eases the gait weights.
class CSceneHuman : public CHuman {
 public:
  CSceneHuman() {
    modelInstance.setPoser(this);
    setModelInstance(&modelInstance);
  }
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorModel* getDeformableModelInstance() override { return modelInstance.getActorModel(); }
  bool validateModel(String& error) override {
    if (s_modelValid) return true;
    error = "CSceneHuman - not a person's model";
    return false;
  }
  bool findNamedBones(String& error) override {
    namedBones[eHumanBoneRoot] = kRoot;
    namedBones[eHumanBoneTorso] = kChest;
    namedBones[eHumanBoneSight] = kHead;
    namedBones[eHumanBoneAim] = kArmR;
    namedBones[eHumanBoneNeck] = kHead;
    namedBones[eHumanBoneDeathPushA] = kChest;
    namedBones[eHumanBoneDeathPushB] = kArmL;
    return true;
  }
  bool setup(String& error, CStrList* warnings) override {
    if (!CHuman::setup(error, warnings)) return false;
    createExtraGeom();
    fillTables();
    return true;
  }
  int32_t getMovementState(float dt) override { return forcedState >= 0 ? forcedState : CHuman::getMovementState(dt); }
  void controlPlayer(float dt, bool allowed) override { calls.push_back(allowed ? "player" : "player busy"); }
  // The stick is held each frame; the move animation plays and the blended
  // root motion moves the person (its clip root motion is consumed).
  void walkStep(float dt) override {
    calls.push_back("walk");
    locomotionInput = stick;
    playAnimationOnLayer(getMoveAnimation(), 0);
    updateMotionControl(dt);
    CVector v;
    if (getMotionDisplacement(dt, v)) {
      moveRequest += v;
      modelInstance.clearRootMotion();
    }
  }
  CVector stick = {0, 0, 0};
  int32_t forcedState = -1;
  std::vector<std::string> calls;
  bool getAimWeights(float& horizontal, float& vertical, float& weight, float& phase) override {
    if (!aiming) return false;
    horizontal = aim[0];
    vertical = aim[1];
    weight = aim[2];
    phase = aim[3];
    return true;
  }
  int32_t find(const char* name) const { return modelInstance.getSkeletonPtr()->findAnimation(name); }
  void fillTables() {
    static const char* const kWalks[kHumanDirections] = {"Walk",      "WalkBack",      "WalkRight",
                                                          "WalkLeft",  "WalkRightOnly", "WalkLeftOnly"};
    static const char* const kRuns[kHumanDirections] = {"Run", "RunBack", "RunRight", "RunLeft", "RunRightOnly",
                                                         "RunLeftOnly"};
    for (int32_t d = 0; d < kHumanDirections; ++d) {
      locomotionAnimations[humanLocomotionIndex(0, 0, 0, d)] = int16_t(find(kWalks[d]));
      locomotionAnimations[humanLocomotionIndex(1, 0, 0, d)] = int16_t(find(kRuns[d]));
    }
    locomotionAnimations[humanLocomotionIndex(2, 0, 0, 2)] = int16_t(find("TurnRight"));
    locomotionAnimations[humanLocomotionIndex(2, 0, 0, 3)] = int16_t(find("TurnLeft"));
    idleAnimations[0] = int16_t(find("Idle"));
    stateTable.set(79, find("RiseBack"));
    stateTable.set(80, find("GetUpBack"));
    stateTable.set(81, find("RiseFront"));
    stateTable.set(82, find("GetUpFront"));
    stateTable.set(83, find("LeanLeft"));
    stateTable.set(84, find("LeanRight"));
    loadAnimations();
  }

  CDeformableModelInstance modelInstance;
  bool aiming = false;
  float aim[4] = {0, 0, 1, -1};
  static bool s_modelValid;
  static CEntityClassType s_classType;
};

bool CSceneHuman::s_modelValid = true;
CEntity* makeSceneHuman() { return new CSceneHuman(); }
CEntityClassType CSceneHuman::s_classType("CSceneHuman", makeSceneHuman, &s_sceneHumanVersion, 1,
                                          &g_entityClass_CHuman, sizeof(CSceneHuman));

// The angle of a bone's local rotation, degrees (0 to 180).
float turnDegrees(const SBoneState& b) {
  return 2.0f * std::acos(std::fmin(1.0f, std::fabs(b.rotation.w))) * 180.0f / kPi;
}

class HumanScene : public CCharacterSceneTest {
 protected:
  void SetUp() override {
    CCharacterSceneTest::SetUp();
    CHuman::registerClass();
    registerEntityClass(g_entityClassRegistry, CSceneHuman::s_classType);
    if (CSceneHuman::s_classType.getMemberCount() == 0) CSceneHuman::s_classType.inheritFromParent();
    for (const bfm_writer::SSampleFile& f : bfm_writer::creatureFiles(bfm_writer::ECreature::kHuman))
      writeFile(f.path, f.bytes);
    writeVariant(0);
    CSceneHuman::s_modelValid = true;
  }
  void TearDown() override {
    CCharacterSceneTest::TearDown();
    releaseJugCache();
    CSceneHuman::s_modelValid = true;
  }
  // "data/Human.cib" with one variant of the figure; clothWord non-zero
  // asks for cloth, and the left arm's part is simulated (link 3, further
  // values 7 and 8).
  void writeVariant(uint32_t clothWord) {
    SCibVariant v = makeCibVariant("human", "Plain", kFigureBones);
    v.word = clothWord;
    if (clothWord != 0) {
      v.parts[kArmL].flags |= 1;
      v.parts[kArmL].link = 3;
      v.parts[kArmL].extra1 = 7;
      v.parts[kArmL].extra2 = 8;
    }
    writeCib("Human", cibFile("Human.cit", {v}));
  }
  void writeSprings() {
    softbody_writer::SJugFile jug;
    softbody_writer::SJugSim sim;
    sim.name = "arm_l";
    sim.boneIndex = kArmL;
    jug.sims = {sim};
    ASSERT_TRUE(softbody_writer::writeTextFile("skeletal/human.jug", softbody_writer::writeJug(jug)));
  }
  // Opens the course with people named "Person0" ...; with a hero, the
  // walker "Walker0" is hero 0, far from everybody, and the game's
  // character list is filled (hero first, then the people in level order).
  void openPeople(int32_t count, bool withHero = false) {
    std::vector<SLevelActor> people;
    for (int32_t i = 0; i < count; ++i)
      people.push_back({"Person" + std::to_string(i), "CSceneHuman", {{"charInfoFilename", "Human.cit"}}});
    if (!withHero) {
      openCourse(0, people);
      return;
    }
    openCourse(1, people, {}, {"Walker0"});
    place(walker(0), CVector(-80, 0, 25));
    for (int32_t i = 0; i < count; ++i) person(i)->setFlags(person(i)->getFlags() | kActorFlagAlwaysNear);
    game->buildActiveSetActorList();
    game->updateSetActors();
  }
  CSceneHuman* person(int32_t i) {
    return static_cast<CSceneHuman*>(asCharacter(game->findActorByName(("Person" + std::to_string(i)).c_str())));
  }
  bool setupFailedWith(const char* text) const {
    for (int32_t i = 0; i < setupErrors.getCount(); ++i)
      if (std::string(setupErrors.get(i)).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HumanScene, AModelThatDoesNotValidateFailsSetUp) {
  CSceneHuman::s_modelValid = false;
  openPeople(1);
  EXPECT_TRUE(setupFailedWith("CSceneHuman - not a person's model"));
}

TEST_F(HumanScene, ClothComesFromTheModelsSpringsAndSimulatedPartsDetach) {
  writeVariant(1);
  writeSprings();
  openPeople(1);
  ASSERT_EQ(setupErrors.getCount(), 0) << (setupErrors.getCount() > 0 ? setupErrors.get(0) : "");
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getClothSimKind(), 1);
  ASSERT_NE(h->clothSim, nullptr);
  ASSERT_EQ(h->clothSim->sims.size(), 1u);
  EXPECT_EQ(h->clothSim->boneCount, kFigureBones);
  ASSERT_EQ(h->detachedPartCount, 1);
  EXPECT_EQ(h->detachedPartRecords[0].part, kArmL);
  EXPECT_EQ(h->detachedPartRecords[0].link, 3);
  EXPECT_EQ(h->detachedPartRecords[0].extra1, 7);
  EXPECT_EQ(h->detachedPartRecords[0].extra2, 8);
  for (int32_t part = 0; part < kFigureBones; ++part) EXPECT_EQ(h->isDetachedPart(part), part == kArmL);
}

TEST_F(HumanScene, MissingSpringsFailSetUpWithTheLoadersText) {
  writeVariant(1);
  openPeople(1);
  EXPECT_TRUE(setupFailedWith("cacheJugFile - Can't load human.jug. File not found"));
}

TEST_F(HumanScene, WithoutClothWordNoClothAndNoDetachedParts) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getClothSimKind(), 0);
  EXPECT_EQ(h->clothSim, nullptr);
  EXPECT_EQ(h->detachedPartCount, 0);
}

// The scene with the main physics world (no gravity), so geometry exists.
class HumanPhysicsScene : public HumanScene {
 protected:
  void SetUp() override {
    HumanScene::SetUp();
    startScenePhysics();
  }
  void TearDown() override {
    CPhysics::instance().waitForJobs();
    HumanScene::TearDown();
    stopScenePhysics();
  }
};

TEST_F(HumanPhysicsScene, SensorSphereOfThreeFeetTouchesNothing) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->sensorGeom, nullptr);
  EXPECT_FLOAT_EQ(rbGeomSphereGetRadius(h->sensorGeom), 3.0f);
  EXPECT_EQ(rbGeomGetMaterial(h->sensorGeom), 12);
  EXPECT_EQ(rbGeomGetCollideBits(h->sensorGeom), 0u);
  EXPECT_EQ(rbGeomGetActor(h->sensorGeom), static_cast<CActor*>(h));
}

// Two people down 2.0 feet apart, both waiting in "GetUpFront" (frames 5
// to 15 are "waitingToGetUp"): the first in the list rises first (entry
// 81, "RiseFront", after 82); the second waits while the first stands
// within 3.0 feet, and rises (79 after 80) once it is 3.1 feet away.
TEST_F(HumanScene, TheEarlierOfTwoDownRisesFirst) {
  openPeople(2, true);
  ASSERT_EQ(game->getCharacterSlotCount(), 3);
  ASSERT_EQ(game->getCharacterSlot(1).actor, game->findActorByName("Person0"));
  CSceneHuman* a = person(0);
  CSceneHuman* b = person(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  place(a, CVector(-80, 0, 0));
  place(b, CVector(-78, 0, 0));
  a->modelInstance.playAnimation(a->find("GetUpFront"), 6.0f, 0.0f, 0);
  b->modelInstance.playAnimation(b->find("GetUpBack"), 6.0f, 0.0f, 0);
  ASSERT_TRUE(a->isPlayingGetupAni());
  EXPECT_TRUE(b->steerWalk(0.0f));
  EXPECT_EQ(b->modelInstance.getLayer(0).animation, b->find("GetUpBack"));  // a is earlier and near
  EXPECT_TRUE(a->steerWalk(0.0f));
  EXPECT_EQ(a->modelInstance.getLayer(0).animation, a->find("RiseFront"));
  b->steerWalk(0.0f);
  EXPECT_EQ(b->modelInstance.getLayer(0).animation, b->find("GetUpBack"));  // a still stands within 3.0
  place(a, CVector(-80, 0, -3.1f));
  place(b, CVector(-80, 0, 0));
  b->steerWalk(0.0f);
  EXPECT_EQ(b->modelInstance.getLayer(0).animation, b->find("RiseBack"));
}

// The lean: a head-look yaw of pi/8 at weight 1 blends "LeanRight" (chest
// -30 degrees) by (pi/8) / (pi/4) = 0.5 over the idle: 15 degrees; a yaw
// of -pi/8 blends "LeanLeft" (+30) by the negated weight, 0.5: 15 degrees
// the other way. A hero never leans.
TEST_F(HumanScene, IdleLeansByTheHeadLookYaw) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  const struct {
    float yaw;
    float degrees;
  } cases[] = {{kPi / 8.0f, 15.0f}, {-kPi / 8.0f, 15.0f}, {kPi / 4.0f, 30.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    h->modelInstance.playAnimation(h->find("Idle"), 10.0f, 0.0f, 0);
    h->lookYaw = c.yaw;
    h->lookWeight = 1.0f;
    h->modelInstance.updateBones();
    EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), c.degrees, 0.05f) << c.yaw;
  }
  // The two leans turn opposite ways: their z components differ in sign.
  h->lookYaw = kPi / 8.0f;
  h->modelInstance.updateBones();
  const float right = h->modelInstance.getBoneState(kChest).rotation.z;
  h->lookYaw = -kPi / 8.0f;
  h->modelInstance.updateBones();
  EXPECT_LT(right * h->modelInstance.getBoneState(kChest).rotation.z, 0.0f);
}

// The aim grid: "Aim" is in the aimed range, so the grid around entry 55
// poses it. With the idle (chest at rest) at 55 and "LeanRight" (-30) to
// its right at 56, a horizontal of 0.5 poses the chest at 15 degrees, and
// a grid weight of 0.5 over the aim's own pose halves that again.
TEST_F(HumanScene, AimGridPosesByTheReportedWeights) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  h->stateTable.set(55, h->find("Idle"));
  h->stateTable.set(56, h->find("LeanRight"));
  h->stateTable.set(54, h->find("LeanLeft"));
  h->modelInstance.playAnimation(h->find("Aim"), 3.0f, 0.0f, 0);
  const struct {
    bool aiming;
    float h, v, w;
    float degrees;
  } cases[] = {{false, 0.5f, 0, 1, 0.0f}, {true, 0.5f, 0, 1, 15.0f}, {true, 1.0f, 0, 1, 30.0f},
               {true, -1.0f, 0, 1, 30.0f}, {true, 1.0f, 0, 0.5f, 15.0f}, {true, 1.0f, 1.0f, 1, 30.0f}};
  for (const auto& c : cases) {
    h->aiming = c.aiming;
    h->aim[0] = c.h;
    h->aim[1] = c.v;
    h->aim[2] = c.w;
    h->modelInstance.updateBones();
    EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), c.degrees, 0.05f) << c.h << " " << c.w;
  }
}

// Walking on the blend: a stick of 0.625 asks for walk and run at 0.5
// each; from 0 the walk weight climbs 2.0 a second, so after 0.25 s the
// person moves 0.5 x 2.0 + 0.5 x 12.0 = 7.0 feet a second (walk 2.0 ft in
// 1.0 s, run 6.0 ft in 0.5 s) and plays the walk 1.5 times as fast
// (1 + 0.5 x (1.0 / 0.5 - 1)). At walk frame f of 30 the run is posed at
// the phase-matched frame f / 2 of 15, where its chest is turned f
// degrees, blended over the walk's (at rest) by 0.5: f / 2 degrees. A full
// stick runs only: 12 feet a second. Let go, it idles where it stands.
TEST_F(HumanScene, APersonWalksOnTheBlendAndIdles) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  place(h, CVector(-80, 0, -20));
  game->enemyAttackAllowed = true;
  const float dt = 0.05f;
  const int32_t walk = h->find("Walk");
  h->stick = CVector(0, 0, 0.625f);
  for (int32_t i = 0; i < 20; ++i) frame(h, dt);
  EXPECT_EQ(h->modelInstance.getLayer(0).animation, walk);
  EXPECT_FLOAT_EQ(h->walkWeight, 0.5f);
  EXPECT_FLOAT_EQ(h->runWeight, 0.5f);
  EXPECT_FLOAT_EQ(h->animSpeedScale, 1.5f);
  EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), h->modelInstance.getLayer(0).frame / 2.0f, 0.05f);
  for (float f : {4.0f, 12.0f, 20.0f}) {
    h->modelInstance.playAnimation(walk, f, 0.0f, 0);
    h->modelInstance.updateBones();
    EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), f / 2.0f, 0.05f) << f;
  }
  // Without run weight the walk is posed alone.
  h->runWeight = 0.0f;
  h->modelInstance.playAnimation(walk, 12.0f, 0.0f, 0);
  h->modelInstance.updateBones();
  EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), 0.0f, 0.05f);
  h->runWeight = 0.5f;
  CVector start = h->getPosition();
  float walkFrame = h->modelInstance.getLayer(0).frame;
  for (int32_t i = 0; i < 10; ++i) frame(h, dt);
  EXPECT_NEAR(h->getPosition().z - start.z, 7.0f * 0.5f, 0.01f);
  EXPECT_NEAR(h->getPosition().x - start.x, 0.0f, 0.01f);
  // Half a second at 1.5 times 30 frames a second: 22.5 frames on, round
  // the 30-frame loop.
  EXPECT_NEAR(std::fmod(h->modelInstance.getLayer(0).frame - walkFrame + 30.0f, 30.0f), 22.5f, 0.01f);

  h->stick = CVector(0, 0, 1.0f);
  for (int32_t i = 0; i < 10; ++i) frame(h, dt);
  EXPECT_FLOAT_EQ(h->walkWeight, 0.0f);
  start = h->getPosition();
  for (int32_t i = 0; i < 10; ++i) frame(h, dt);
  EXPECT_NEAR(h->getPosition().z - start.z, 12.0f * 0.5f, 0.01f);

  h->stick = CVector(0, 0, 0);
  for (int32_t i = 0; i < 20; ++i) frame(h, dt);
  EXPECT_EQ(h->modelInstance.getLayer(0).animation, h->find("Idle"));
  start = h->getPosition();
  for (int32_t i = 0; i < 10; ++i) frame(h, dt);
  EXPECT_NEAR((h->getPosition() - start).length(), 0.0f, 1e-3f);
  EXPECT_NEAR(turnDegrees(h->modelInstance.getBoneState(kChest)), 0.0f, 0.05f);
}

// Free-direction displacement on the generated clips: at 45 degrees F = R
// = 0.5 read walk and run entries 1, 7 and 3, 9 (2.0 and 12.0 ft/s); at 90
// degrees (no forward amount) R = 1 reads entries 5 and 11 ("Only": 3.0
// and 18.0 ft/s).
TEST_F(HumanScene, FreeDirectionDisplacementReadsTheSideClips) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  h->modelInstance.playAnimation(h->find("Walk"), 0.0f, 0.0f, 0);
  h->walkWeight = 0.5f;
  h->runWeight = 0.5f;
  h->motionFlags = 8;
  const struct {
    CVector stick;
    CVector expected;
  } cases[] = {
      {{1, 0, 1}, {7.0f * std::sqrt(0.5f) * 0.1f, 0, 7.0f * std::sqrt(0.5f) * 0.1f}},
      {{1, 0, 0}, {10.5f * 0.1f, 0, 0}},
      {{0, 0, 1}, {0, 0, 7.0f * 0.1f}},
  };
  for (const auto& c : cases) {
    h->locomotionInput = c.stick;
    CVector v;
    ASSERT_TRUE(h->getMotionDisplacement(0.1f, v));
    EXPECT_NEAR(v.x, c.expected.x, 1e-4f) << c.stick.x << " " << c.stick.z;
    EXPECT_NEAR(v.z, c.expected.z, 1e-4f) << c.stick.x << " " << c.stick.z;
  }
}

// With the enemy-attack switch off a person under AI only idles.
TEST_F(HumanScene, EnemyAttackOffPlaysTheIdle) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  place(h, CVector(-80, 0, -20));
  game->enemyAttackAllowed = false;
  h->stick = CVector(0, 0, 1);
  h->modelInstance.playAnimation(h->find("Walk"), 0.0f, 0.0f, 0);
  frame(h, 0.05f);
  EXPECT_EQ(h->modelInstance.getLayer(0).animation, h->find("Idle"));
  game->enemyAttackAllowed = true;
  frame(h, 0.05f);
  EXPECT_EQ(h->modelInstance.getLayer(0).animation, h->find("Walk"));
}

// A dying person arms a limp start pushed 5.0 along z twice, the second at
// the model-space position of named bone 6 (the chest, 4.5 up) or 7 (the
// left arm, at (-1, 5.5, 0)), drawn with an even chance from the seeded
// generator.
TEST_F(HumanScene, TheDeathPushBoneIsTheSeededDraw) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  h->modelInstance.playAnimation(h->find("Idle"), 0.0f, 0.0f, 0);
  h->modelInstance.updateBones();
  int32_t chest = 0, arm = 0;
  for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
    randomSeed = seed;
    const bool draw = randomChance(0.5f);
    randomSeed = seed;
    h->pendingRagdoll = false;
    h->kill();
    EXPECT_TRUE(h->pendingRagdoll);
    EXPECT_EQ(h->ragdollLaunch, CVector(0, 0, 5));
    EXPECT_EQ(h->ragdollImpulse, CVector(0, 0, 5));
    const CVector expected = draw ? CVector(0, 4.5f, 0) : CVector(-1, 5.5f, 0);
    EXPECT_NEAR((h->ragdollPoint - expected).length(), 0.0f, 1e-4f) << seed;
    (draw ? chest : arm) += 1;
  }
  EXPECT_GT(chest, 0);
  EXPECT_GT(arm, 0);
}

// Tag points are in the person's own frame: the head (named bone 2, shown
// while body part 6 is) 6.0 feet up, the chest (named bone 1, body part 5)
// 4.5 up, then the bounds centre; the neck's part (11) is not mapped, so it
// is left out. The points are the same wherever the person stands and
// however it is turned.
TEST_F(HumanScene, TagPointsAreInThePersonsOwnFrame) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  h->bodyParts[6] = kHead;
  h->bodyParts[5] = kChest;
  h->modelInstance.playAnimation(h->find("Idle"), 0.0f, 0.0f, 0);
  CVector first[4], second[4];
  place(h, CVector(-80, 0, -20), 0.0f);
  h->modelInstance.updateBones();
  const int32_t n = h->getTagCount(first, 4);
  place(h, CVector(-70, 0, 10), 1.3f);
  h->modelInstance.updateBones();
  ASSERT_EQ(h->getTagCount(second, 4), n);
  ASSERT_EQ(n, 3);  // head, chest, bounds centre
  // The head stands 6.0 up over the root, the chest 4.5.
  EXPECT_NEAR((first[0] - CVector(0, 6.0f, 0)).length(), 0.0f, 1e-3f);
  EXPECT_NEAR((first[1] - CVector(0, 4.5f, 0)).length(), 0.0f, 1e-3f);
  for (int32_t i = 0; i < n - 1; ++i) EXPECT_NEAR((first[i] - second[i]).length(), 0.0f, 1e-3f) << i;
}

// The limp body at rest (a soft body of no bones is at rest at once): a
// living person starts its get-up from the table, "GetUpFront" (82) when
// its root bone's forward axis points up, else "GetUpBack" (80); the soft
// body is frozen with it and the person turns to the soft body's yaw (0
// here), plus pi when lying face up.
TEST_F(HumanScene, AtRestAPersonStartsTheGetUpForItsSide) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  game->enemyAttackAllowed = true;
  const float halfTurn = std::sqrt(0.5f);
  const struct {
    CQuaternion root;
    const char* getUp;
    float yaw;
  } cases[] = {{CQuaternion(1, 0, 0, 0), "GetUpBack", 0.0f},
               {CQuaternion(halfTurn, -halfTurn, 0, 0), "GetUpFront", kPi}};
  for (const auto& c : cases) {
    place(h, CVector(-80, 0, -20), 0.5f);
    CSoftBodySim limp;
    limp.running = 1;
    h->softBodySim = &limp;
    ASSERT_EQ(h->getSoftBodyState(), 1);
    h->modelInstance.playAnimation(h->find("Fall"), 10.0f, 0.0f, 0);
    h->modelInstance.setBoneRotation(kRoot, c.root);
    ASSERT_EQ(h->isBoneAxisUp(), c.yaw != 0.0f);
    frame(h, 0.05f);
    EXPECT_EQ(h->modelInstance.getLayer(0).animation, h->find(c.getUp)) << c.getUp;
    EXPECT_TRUE(limp.isFrozen());
    EXPECT_EQ(limp.freezeAnimation, h->find(c.getUp));
    EXPECT_FLOAT_EQ(limp.freezeFrame, 0.5f);
    EXPECT_FLOAT_EQ(limp.freezeDuration, 0.2f);
    EXPECT_NEAR(std::fabs(wrapPi(h->getOrient().y - c.yaw)), 0.0f, 1e-4f) << c.getUp;
    h->softBodySim = nullptr;
  }
}

// Where no walk step takes the clip's root motion (a locked script
// animation, the player's own control) the walk's 2.0 feet a second move
// the person once: 0.5 feet each quarter second, with nothing of it left
// for the capsule step to add again.
TEST_F(HumanScene, WithoutAWalkStepTheRootMotionMovesThePersonOnce) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  game->enemyAttackAllowed = true;
  const int32_t walk = h->find("Walk");
  const struct {
    const char* name;
    bool locked;
    int32_t forcedState;
  } cases[] = {{"locked script animation", true, -1}, {"player control", false, 1}};
  for (const auto& c : cases) {
    place(h, CVector(-80, 0, -20));
    h->modelInstance.playAnimation(walk, 0.0f, 0.0f, 0);
    if (c.locked) h->lockAnimation(walk, false);
    h->forcedState = c.forcedState;
    h->calls.clear();
    const CVector start = h->getPosition();
    for (int32_t i = 1; i <= 3; ++i) {
      frame(h, 0.25f);
      EXPECT_NEAR(h->getPosition().z - start.z, 0.5f * float(i), 1e-3f) << c.name << " " << i;
      EXPECT_NEAR(h->getPosition().x - start.x, 0.0f, 1e-3f) << c.name << " " << i;
      EXPECT_EQ(h->modelInstance.getRootTranslation(), CVector(0, 0, 0)) << c.name << " " << i;
    }
    EXPECT_EQ(std::count(h->calls.begin(), h->calls.end(), "walk"), 0) << c.name;
    h->lockedAnimation = -1;
    h->forcedState = -1;
  }
}

// The movement dispatch by state: 0 the AI step (with no controller, the
// walk step), 1 the player's control (allowed while not busy), 2 the walk
// step, 3 nothing, 4 AI enabled for a non-hero, 6 the spline step (no
// spline: nothing moves).
TEST_F(HumanScene, MovementStatesChooseTheStep) {
  openPeople(1);
  CSceneHuman* h = person(0);
  ASSERT_NE(h, nullptr);
  place(h, CVector(-80, 0, -20));
  game->enemyAttackAllowed = true;
  const struct {
    int32_t state;
    std::vector<std::string> calls;
    int32_t aiEnabled;
  } cases[] = {{0, {"walk"}, 1}, {1, {"player"}, 0}, {2, {"walk"}, 1}, {3, {}, -1}, {4, {}, 1}, {6, {}, -1}};
  for (const auto& c : cases) {
    h->forcedState = c.state;
    h->calls.clear();
    h->aiEnabled = 7;
    frame(h, 0.05f);
    EXPECT_EQ(h->calls, c.calls) << c.state;
    const int32_t expected = c.aiEnabled >= 0 ? c.aiEnabled : 7;  // 7: left as it was
    EXPECT_EQ(h->aiEnabled, expected) << c.state;
  }
  // Busy (a dead person) still reaches the player's control, not allowed.
  h->forcedState = 1;
  h->calls.clear();
  h->deathState = kDeathStateDead;
  h->hitPoints = 0.0f;
  h->movementDispatch(0.05f);
  EXPECT_EQ(h->calls, std::vector<std::string>{"player busy"});
  h->forcedState = -1;
}

}  // namespace
