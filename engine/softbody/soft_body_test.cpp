// Soft bodies: the ".sbs" versions and their damaged forms, binding to the
// fixture skeleton, the cache, and a limp chain stepped by the physics
// manager over the fake level's floor (y = 0).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "services/engine_services.h"
#include "base/core/time_scale.h"
#include "physics/physics_test_util.h"
#include "softbody/skinned_model_fixture.h"
#include "softbody/soft_body_sim.h"
#include "softbody_writer.h"

using namespace softbody_writer;

namespace {

SSbsBone bone(const char* name, CVector end = CVector(0, 1, 0)) {
  SSbsBone b;
  b.name = name;
  b.endOffset[0] = end.x, b.endOffset[1] = end.y, b.endOffset[2] = end.z;
  return b;
}

bool loadText(CSoftBodySim& sim, const std::string& text, String& error) {
  CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
  return sim.loadStream(&in, "test.sbs", error);
}

void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST(SoftBodyFile, EveryVersionReadsItsBoneBlock) {
  for (int32_t version = 1; version <= 13; ++version) {
    SCOPED_TRACE(version);
    SSbsFile f;
    f.version = version;
    SSbsBone b = bone("Bip01 Spine", CVector(0, 3, 4));
    b.ranges[0][0] = -0.1f, b.ranges[0][1] = 0.2f;
    b.ranges[1][0] = -0.3f, b.ranges[1][1] = 0.4f;
    b.ranges[2][0] = -0.5f, b.ranges[2][1] = 0.6f;
    b.geomOffset[0] = 0.25f, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0.75f;
    b.size[0] = 0.3f, b.size[1] = 0.4f, b.size[2] = 1.5f;
    b.weight = 3.0f;
    b.jointType = 2, b.hingeAxis = 0, b.shape = 3;
    b.animated = 1, b.motorVariant = 4, b.fixedERP = 0.7f, b.fixedCFM = 0.01f;
    f.bones = {b, bone("Bip01 Head")};
    f.links = {{"Bip01 Spine", "Bip01 Head"}};
    CSoftBodySim sim;
    String error;
    ASSERT_TRUE(loadText(sim, writeSbs(f), error)) << error.c_str();
    ASSERT_EQ(sim.boneCount, 2);
    EXPECT_EQ(g_softBodyFileVersion, version);
    const CSoftBodyBone& r = *sim.bones[0];
    EXPECT_STREQ(r.name, "Bip01 Spine");
    EXPECT_STREQ(sim.bones[1]->name, "Bip01 Head");
    expectNear(r.endOffset, CVector(0, 3, 4));
    EXPECT_FLOAT_EQ(r.ranges[0][0], -0.1f);
    EXPECT_FLOAT_EQ(r.ranges[1][1], 0.4f);
    EXPECT_FLOAT_EQ(r.ranges[2][0], version >= 7 ? -0.5f : 9999.9f);
    expectNear(r.size, CVector(0.3f, 0.4f, 1.5f));
    // Version 1 puts the body half way along the bone (length 5).
    expectNear(r.geomOffset, version == 1 ? CVector(0, 0, 2.5f) : CVector(0.25f, 0.5f, 0.75f));
    const float weight = version < 3 ? 16.0f : version == 8 ? 16.0f : 3.0f;
    EXPECT_FLOAT_EQ(r.weight, weight);
    EXPECT_EQ(r.jointType, version >= 4 ? 2 : 0);
    EXPECT_EQ(r.hingeAxis, version >= 4 ? 0 : 1);
    EXPECT_EQ(r.shape, version >= 5 ? 3 : 0);
    EXPECT_EQ(r.animated, version >= 10 ? 1 : 0);
    EXPECT_EQ(r.motorVariant, version >= 11 ? 4 : 0);
    EXPECT_FLOAT_EQ(r.fixedERP, version >= 13 ? 0.7f : 0.5f);
    EXPECT_FLOAT_EQ(r.fixedCFM, version >= 13 ? 0.01f : 0.1f);
    ASSERT_EQ(sim.linkCount, version >= 12 ? 1 : 0);
    if (version >= 12) {
      EXPECT_STREQ(sim.links[0]->name1, "Bip01 Spine");
      EXPECT_STREQ(sim.links[0]->name2, "Bip01 Head");
      EXPECT_EQ(sim.links[0]->bone1, -1);
      EXPECT_EQ(sim.links[0]->joint, nullptr);
    }
  }
}

TEST(SoftBodyFile, DamagedFilesFailWithTheLoadersText) {
  SSbsFile good;
  good.bones = {bone("a"), bone("b")};
  good.links = {{"a", "b"}};
  const std::string whole = writeSbs(good);

  SSbsFile manyBones = good;
  manyBones.bones.assign(101, bone("x"));
  SSbsFile manyLinks = good;
  manyLinks.links.assign(11, {"a", "b"});
  SSbsFile negativeBones = good;
  negativeBones.overrideBoneCount = true, negativeBones.boneCount = -1;
  SSbsFile negativeLinks = good;
  negativeLinks.overrideLinkCount = true, negativeLinks.linkCount = -2;
  SSbsFile moreBonesThanWritten = good;
  moreBonesThanWritten.overrideBoneCount = true, moreBonesThanWritten.boneCount = 3;
  SSbsFile cut = good;
  cut.cutAt = static_cast<int32_t>(whole.find("weight")) + 8;
  for (const SSbsFile* f : {&manyBones, &manyLinks, &negativeBones, &negativeLinks, &moreBonesThanWritten, &cut}) {
    CSoftBodySim sim;
    String error;
    EXPECT_FALSE(loadText(sim, writeSbs(*f), error));
    EXPECT_EQ(std::string(error.c_str()).rfind("CSoftBodySim::load - ", 0), 0u) << error.c_str();
    EXPECT_EQ(sim.boneCount, 0);
    EXPECT_EQ(sim.linkCount, 0);
  }
  CSoftBodySim sim;
  String error;
  EXPECT_TRUE(loadText(sim, whole, error));
  // 100 bones and 10 links are the most a file may hold.
  SSbsFile full = good;
  full.bones.assign(100, bone("x"));
  full.links.assign(10, {"a", "b"});
  EXPECT_TRUE(loadText(sim, writeSbs(full), error)) << error.c_str();
  EXPECT_EQ(sim.boneCount, 100);
  EXPECT_EQ(sim.linkCount, 10);
}

class SoftBodyFiles : public CTempFolderTest {};

TEST_F(SoftBodyFiles, MissingFilesAndTheCache) {
  CFixtureModel* raw = CFixtureModel::spineFixture();
  std::unique_ptr<CFixtureModel> model(raw);
  CSoftBodySim sim;
  String error;
  EXPECT_FALSE(sim.load("none.sbs", error));
  EXPECT_STREQ(error.c_str(), "CSoftBodySim::load - Cannot open none.sbs");

  CPhysicsScene scene(0);
  SSbsFile f;
  f.bones = {bone("Bip01 Spine"), bone("Bip01 Head")};
  ASSERT_TRUE(writeTextFile("skeletal/HERO.SBS", writeSbs(f)));
  // The model "models\people\Hero.dfm" asks for "Hero.sbs", found in any case.
  CSoftBodySim* a = getSoftBodySim(model.get(), nullptr, &error);
  ASSERT_NE(a, nullptr) << error.c_str();
  EXPECT_EQ(a->boneCount, 2);
  EXPECT_EQ(getSoftBodyCacheCount(), 1);
  // Every instance in use: another is made.
  CSoftBodySim* b = getSoftBodySim(model.get(), "hero.sbs", &error);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(getSoftBodyInstanceCount("Hero.sbs"), 2);
  returnSoftBodySim(a);
  EXPECT_EQ(getSoftBodySim(model.get(), nullptr, &error), a);

  EXPECT_EQ(getSoftBodySim(model.get(), "missing.sbs", &error), nullptr);
  EXPECT_STREQ(error.c_str(), "CSoftBodySim::load - Cannot open missing.sbs");
  EXPECT_EQ(getSoftBodyCacheCount(), 1);
  for (const char* bad : {"..\\hero.sbs", "c:hero.sbs", "\\hero.sbs", "/hero.sbs", "a\\..\\hero.sbs"}) {
    error.clear();
    EXPECT_EQ(getSoftBodySim(model.get(), bad, &error), nullptr) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
  // A bone the skeleton lacks.
  f.bones.push_back(bone("Bip01 Tail9"));
  ASSERT_TRUE(writeTextFile("skeletal/other.sbs", writeSbs(f)));
  EXPECT_EQ(getSoftBodySim(model.get(), "other.sbs", &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Bone 'Bip01 Tail9' not found in skeleton.");
  // A level unload empties the cache.
  CEngineOnlyServices services;
  services.runStep(EEngineStep::ReleaseSoftBodyCache);
  EXPECT_EQ(getSoftBodyCacheCount(), 0);
  EXPECT_EQ(CPhysics::instance().world->firstBody, nullptr);
}

// ---------------------------------------------------------------- a limp chain

namespace {

// Five bones of the fixture: the root, the spine up to the head and the end
// of the tail, which hangs from the spine (its skeleton parent, the tail's
// first bone, is not in the soft body). Bodies sit half way along each bone.
SSbsFile limpChain() {
  SSbsFile f;
  auto spine = [](const char* name, int32_t jointType) {
    SSbsBone b = bone(name, CVector(0, 1, 0));
    b.geomOffset[0] = 0, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0;
    b.size[0] = 0.4f, b.size[1] = 0.8f, b.size[2] = 0.4f;
    b.jointType = jointType;
    b.hingeAxis = 0;
    return b;
  };
  f.bones = {spine("Bip01", 0), spine("Bip01 Spine", 0), spine("Bip01 Spine1", 1), spine("Bip01 Head", 2)};
  SSbsBone tail = bone("Bip01 Tail1", CVector(0, 0, -1));
  tail.geomOffset[0] = 0, tail.geomOffset[1] = 0, tail.geomOffset[2] = -0.5f;
  tail.size[0] = 0.4f, tail.size[1] = 0.4f, tail.size[2] = 0.8f;
  tail.jointType = 3;
  f.bones.push_back(tail);
  return f;
}

CMatrix identityMatrix() {
  CMatrix m;
  m.identity();
  return m;
}

CVector bodyPos(const rbxBody* b) { return CVector(b->pos[0], b->pos[1], b->pos[2]); }

class CLimp {
 public:
  explicit CLimp(const SSbsFile& file) {
    String error;
    CInStreamMemory in(writeSbs(file).data(), 0);
    const std::string text = writeSbs(file);
    CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_TRUE(sim.loadStream(&stream, "limp.sbs", error)) << error.c_str();
    EXPECT_TRUE(sim.setup(model.get(), error)) << error.c_str();
  }
  bool start(const CVector& at, const CVector* velocity = nullptr, const CVector* hit = nullptr,
             const CMatrix& rotation = identityMatrix()) {
    return sim.startSBS(nullptr, model.get(), at, rotation, velocity, hit, false);
  }
  /// Frames of the game: each waits for the physics, updates the soft body and
  /// queues the next step.
  void run(int32_t n, const CVector& at, float dt = 1.0f / 60.0f) {
    CPhysics& p = CPhysics::instance();
    const CMatrix I = identityMatrix();
    for (int32_t i = 0; i < n; ++i) {
      p.frameUpdate();
      sim.process(dt, model.get(), &at, I, false, false);
      p.beginFrameJobs();
    }
    p.frameUpdate();
  }
  int32_t enabledBodies() const {
    int32_t n = 0;
    for (int32_t i = 0; i < sim.boneCount; ++i) n += rbBodyIsEnabled(sim.bones[i]->body) ? 1 : 0;
    return n;
  }
  int32_t enabledGeoms() const {
    int32_t n = 0;
    for (int32_t i = 0; i < sim.boneCount; ++i) n += rbGeomIsEnabled(sim.bones[i]->geom) ? 1 : 0;
    return n;
  }

  CPhysicsScene scene{0};
  std::unique_ptr<CFixtureModel> model{CFixtureModel::spineFixture()};
  CSoftBodySim sim;
};

}  // namespace

TEST(SoftBodyBinding, RestPointsParentsAndTheRoot) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  // The root keeps no end offset and rests at its own origin.
  EXPECT_EQ(sim.bones[0]->parentIndex, -1);
  expectNear(sim.bones[0]->endOffset, CVector(0, 0, 0));
  expectNear(sim.bones[0]->restPosition, CVector(0, 3, 0));
  // Others rest at their end point in model space: (0, 4, 0) + (0, 1, 0).
  expectNear(sim.bones[1]->restPosition, CVector(0, 5, 0));
  expectNear(sim.bones[4]->restPosition, CVector(0, 4, -3));
  EXPECT_FLOAT_EQ(sim.bones[4]->length, 1.0f);
  EXPECT_EQ(sim.bones[0]->parent, nullptr);
  EXPECT_EQ(sim.bones[1]->parent, sim.bones[0]);
  EXPECT_EQ(sim.bones[3]->parent, sim.bones[2]);
  // The tail's skeleton parent is not simulated: its nearest simulated
  // ancestor, the spine, takes its place.
  EXPECT_EQ(sim.bones[4]->parent, sim.bones[1]);
  EXPECT_EQ(sim.spineBone, 1);
  EXPECT_FALSE(sim.isRunning());
  EXPECT_TRUE(sim.isAtRest());
  EXPECT_GE(limp.model->playCount, 1);
  EXPECT_GE(limp.model->updateCount, 1);
}

TEST(SoftBodyPhysics, StartBuildsBodiesGeomsAndJointsAtThePose) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  ASSERT_TRUE(limp.start(CVector(10, 0, 20)));
  EXPECT_TRUE(sim.isRunning());
  EXPECT_FLOAT_EQ(sim.settleTime, 10.0f);
  // Body centre = actor + bone origin + geom offset.
  expectNear(bodyPos(sim.bones[0]->body), CVector(10, 3.5f, 20));
  expectNear(bodyPos(sim.bones[2]->body), CVector(10, 5.5f, 20));
  expectNear(bodyPos(sim.bones[4]->body), CVector(10, 4, 17.5f));
  EXPECT_NEAR(rbBodyGetMassValue(sim.bones[1]->body), CPhysics::weightToMass(10.0f), 1e-6f);
  for (int32_t i = 0; i < sim.boneCount; ++i) {
    rbxGeom* g = sim.bones[i]->geom;
    EXPECT_EQ(g->categoryBits, 2u);
    EXPECT_EQ(g->collideBits, 0x10D7u);
    EXPECT_EQ(g->material, 1);
    EXPECT_EQ(g->userFlags, 16u);
    EXPECT_TRUE(rbBodyIsEnabled(sim.bones[i]->body));
  }
  // Joints: ball with its Euler motor, hinge, universal and fixed.
  rbxJoint* ball = sim.bones[1]->joint;
  EXPECT_EQ(rbJointGetType(ball), kJointKindBall);
  EXPECT_EQ(rbJointGetBody(ball, 0), sim.bones[1]->body);
  EXPECT_EQ(rbJointGetBody(ball, 1), sim.bones[0]->body);
  float a[3];
  rbJointGetBallAnchor(ball, a);
  expectNear(CVector(a[0], a[1], a[2]), CVector(10, 4, 20));
  auto* motor = reinterpret_cast<rbxJointAMotor*>(sim.bones[1]->angularMotor);
  EXPECT_EQ(motor->mode, kAMotorEuler);
  EXPECT_EQ(motor->num, 3);
  for (int32_t axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(rbJointGetAMotorParam(sim.bones[1]->angularMotor, (axis << 8) | kParamLoStop), -0.5f);
    EXPECT_FLOAT_EQ(rbJointGetAMotorParam(sim.bones[1]->angularMotor, (axis << 8) | kParamHiStop), 0.5f);
    EXPECT_FLOAT_EQ(rbJointGetAMotorParam(sim.bones[1]->angularMotor, (axis << 8) | kParamStopCFM), 0.1f);
  }
  auto* hinge = reinterpret_cast<rbxJointHinge*>(sim.bones[2]->joint);
  EXPECT_EQ(rbJointGetType(sim.bones[2]->joint), kJointKindHinge);
  EXPECT_FLOAT_EQ(hinge->limitMotor.get(kParamFMax), 0.001f);
  EXPECT_FLOAT_EQ(hinge->limitMotor.get(kParamStopERP), 0.1f);
  EXPECT_FLOAT_EQ(hinge->limitMotor.get(kParamStopCFM), 0.0f);
  EXPECT_FLOAT_EQ(hinge->limitMotor.get(kParamLoStop), -0.5f);
  auto* universal = reinterpret_cast<rbxJointUniversal*>(sim.bones[3]->joint);
  EXPECT_EQ(rbJointGetType(sim.bones[3]->joint), kJointKindUniversal);
  for (const rbxJointLimitMotor* lm : {&universal->limot1, &universal->limot2}) {
    EXPECT_FLOAT_EQ(lm->get(kParamStopERP), 0.125f);
    EXPECT_FLOAT_EQ(lm->get(kParamStopCFM), 0.1f);
    EXPECT_FLOAT_EQ(lm->get(kParamHiStop), 0.0f);
  }
  EXPECT_EQ(rbJointGetType(sim.bones[4]->joint), kJointKindFixed);
  EXPECT_EQ(rbJointGetBody(sim.bones[4]->joint, 1), sim.bones[1]->body);

  // Any other joint type is a slider along the bone's z axis.
  {
    SSbsFile slid = limpChain();
    slid.bones[4].jointType = 7;
    slid.bones[4].shape = 2;  // a capsule: radius 0.2, length 0.8 - 0.4
    CSoftBodySim other;
    String error;
    ASSERT_TRUE(loadText(other, writeSbs(slid), error));
    ASSERT_TRUE(other.setup(limp.model.get(), error));
    ASSERT_TRUE(other.startSBS(nullptr, limp.model.get(), CVector(30, 0, 0), identityMatrix(), nullptr, nullptr,
                               false));
    CSoftBodyBone& tail = *other.bones[4];
    EXPECT_EQ(rbJointGetType(tail.joint), kJointKindSlider);
    auto* slider = reinterpret_cast<rbxJointSlider*>(tail.joint);
    EXPECT_FLOAT_EQ(slider->limitMotor.get(kParamLoStop), -0.25f);
    EXPECT_FLOAT_EQ(slider->limitMotor.get(kParamHiStop), 0.25f);
    EXPECT_FLOAT_EQ(slider->limitMotor.get(kParamStopERP), 0.1f);
    EXPECT_FLOAT_EQ(slider->limitMotor.get(kParamStopCFM), 0.01f);
    EXPECT_EQ(tail.body->solverMode, 2u);
    float radius = 0, length = 0;
    rbGeomCapsuleGetParams(tail.geom, &radius, &length);
    EXPECT_FLOAT_EQ(radius, 0.2f);
    EXPECT_FLOAT_EQ(length, 0.4f);
  }
  // Without character collisions the geoms take the other mask.
  sim.disable();
  sim.collideWithCharacters = 0;
  ASSERT_TRUE(limp.start(CVector(10, 0, 20)));
  EXPECT_EQ(sim.bones[2]->geom->collideBits, 0x10D5u);
}

TEST(SoftBodyPhysics, AChainFallsOntoTheFloorBonesFollowAndItSettles) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  limp.run(120, at);
  EXPECT_EQ(limp.enabledBodies(), 5);
  // The last frame stepped after the bones were posed: pose them again.
  sim.process(0.0f, limp.model.get(), &at, identityMatrix(), false, false);
  for (int32_t i = 0; i < sim.boneCount; ++i) {
    const CSoftBodyBone& b = *sim.bones[i];
    const rbxBody* body = b.body;
    EXPECT_GT(body->pos[1], 0.0f) << i;
    EXPECT_LT(body->pos[1], 2.0f) << i;  // lying down, not standing
    // The bone's origin = body centre - rotation x geom offset.
    CVector offset;
    bodyRotationToMatrix(body).multiplyVector(offset, b.geomOffset);
    expectNear(limp.model->getBonePosition(b.boneIndex), bodyPos(body) - offset, 2e-3f);
  }
  // The settle time runs out after 10 s: every body is disabled, the geoms
  // stay.
  limp.run(479, at);
  EXPECT_GT(sim.settleTime, 0.0f);
  limp.run(2, at);
  EXPECT_EQ(sim.settleTime, 0.0f);
  EXPECT_EQ(limp.enabledBodies(), 0);
  EXPECT_EQ(limp.enabledGeoms(), 5);
  EXPECT_TRUE(sim.isAtRest());
  EXPECT_TRUE(sim.isSettled());
}

TEST(SoftBodyPhysics, StartingAgainReplacesOnlyAfterAHorizontalMove) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  limp.run(10, at);
  const CVector fallen = bodyPos(sim.bones[2]->body);
  EXPECT_LT(fallen.y, 5.5f);
  ASSERT_TRUE(limp.start(at));
  expectNear(bodyPos(sim.bones[2]->body), fallen);
  ASSERT_TRUE(limp.start(CVector(0, 50, 0)));  // straight up: kept
  expectNear(bodyPos(sim.bones[2]->body), fallen);
  // 3 feet along x from a first bone near (0, 0): placed anew at the model's
  // current pose (the fallen one the bones took from the bodies).
  const CXform& m = limp.model->getBoneMatrix(2);
  CVector up;
  m.rotateVector(up, CVector(0, 0.5f, 0));
  const CVector expected = CVector(3, 0, 0) + m.getRow(3) + up;
  ASSERT_TRUE(limp.start(CVector(3, 0, 0)));
  expectNear(bodyPos(sim.bones[2]->body), expected);
  EXPECT_GT((expected - fallen).length(), 2.0f);
  // Freezing clears the placement too.
  limp.sim.freeze(0, 0.0f, 0.5f);
  EXPECT_EQ(sim.placed, 0);
}

TEST(SoftBodyPhysics, AStretchedJointLowersTheCollideMaskForOneSecond) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  const CMatrix I = identityMatrix();
  ASSERT_TRUE(limp.start(at));
  CSoftBodyBone& spine1 = *sim.bones[2];
  // Pull the hinged bone 2.5 feet off its anchor.
  rbBodySetPosition(spine1.body, 0, 5.5f, 2.5f);
  sim.process(0.25f, limp.model.get(), &at, I, false, false);
  EXPECT_EQ(spine1.geom->collideBits, 2u);
  EXPECT_EQ(spine1.savedCollideMask, 0x10D7u);
  EXPECT_FLOAT_EQ(spine1.collisionTimer, 1.0f);
  EXPECT_EQ(sim.bones[1]->geom->collideBits, 0x10D7u);
  rbBodySetPosition(spine1.body, 0, 5.5f, 0);
  for (int32_t i = 0; i < 3; ++i) sim.process(0.25f, limp.model.get(), &at, I, false, false);
  EXPECT_EQ(spine1.geom->collideBits, 2u);
  EXPECT_FLOAT_EQ(spine1.collisionTimer, 0.25f);
  sim.process(0.3f, limp.model.get(), &at, I, false, false);
  EXPECT_EQ(spine1.geom->collideBits, 0x10D7u);
  EXPECT_EQ(spine1.collisionTimer, 0.0f);
  // At 1.5 feet nothing happens.
  rbBodySetPosition(spine1.body, 0, 5.5f, 1.5f);
  sim.process(0.25f, limp.model.get(), &at, I, false, false);
  EXPECT_EQ(spine1.geom->collideBits, 0x10D7u);
}

TEST(SoftBodyPhysics, BelowTheWorldEverythingIsDisabledAtOnce) {
  CLimp limp(limpChain());
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  const CVector deep(0, -1000.5f, 0);
  limp.sim.process(1.0f / 60.0f, limp.model.get(), &deep, identityMatrix(), false, false);
  EXPECT_EQ(limp.enabledBodies(), 0);
  EXPECT_EQ(limp.enabledGeoms(), 0);
  EXPECT_EQ(limp.sim.settleTime, 0.0f);
  // updateDriven has the same rule.
  ASSERT_TRUE(limp.start(at));
  EXPECT_EQ(limp.enabledBodies(), 5);
  limp.sim.updateDriven(1.0f / 60.0f, limp.model.get(), &deep, identityMatrix());
  EXPECT_EQ(limp.enabledBodies(), 0);
}

TEST(SoftBodyPhysics, AFreezeBlendsBackIntoTheAnimationAndThenDisables) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0.0f, 0.3f, 0.0f));
  ASSERT_TRUE(limp.start(at, nullptr, nullptr, turned));
  limp.run(20, at);
  // Nothing steps from here on, so the bodies stay where they are and every
  // process poses the bones the same way.
  const CMatrix I = identityMatrix();
  sim.process(0.0f, limp.model.get(), &at, I, false, false);
  const std::vector<SBoneState> limpPose = limp.model->states;
  const float yaw = sim.freeze(0, 0.0f, 0.5f);
  CEulerAngles e;
  bodyRotationToMatrix(sim.bones[0]->body).getEulerAngles(e);
  EXPECT_FLOAT_EQ(yaw, e.y);
  sim.process(0.1f, limp.model.get(), &at, I, false, false);
  EXPECT_TRUE(sim.isFrozen());
  EXPECT_EQ(limp.enabledBodies(), 0);
  EXPECT_EQ(limp.model->playing, 0);
  // Weight 1 - 0.1 / 0.5 = 0.8 of the limp pose over the animation's.
  for (int32_t bone : {1, 2, 5}) {
    const CVector animated = limp.model->getBoneBindRecord(bone).translation;
    expectNear(limp.model->states[bone].translation, animated + (limpPose[bone].translation - animated) * 0.8f,
               1e-3f);
  }
  sim.process(0.2f, limp.model.get(), &at, I, false, false);
  EXPECT_TRUE(sim.isFrozen());
  sim.process(0.2f, limp.model.get(), &at, I, false, false);
  EXPECT_FALSE(sim.isFrozen());
  EXPECT_FALSE(sim.isRunning());
  EXPECT_EQ(limp.enabledGeoms(), 0);
  for (int32_t bone = 0; bone < 6; ++bone)
    expectNear(limp.model->states[bone].translation, limp.model->getBoneBindRecord(bone).translation);
}

TEST(SoftBodyPhysics, AHitPointPushSharesTheForceWithTheJoinedBones) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  const CVector velocity(1, 0, 0);
  // The spine's body centre: joined to the root, Spine1 and the tail.
  const CVector hit(0, 4.5f, 0);
  ASSERT_TRUE(limp.start(at, &velocity, &hit));
  const float rate = CPhysics::instance().getSimRate();
  const float m = CPhysics::weightToMass(10.0f);
  EXPECT_NEAR(sim.bones[1]->body->force[0], m * rate, 1e-4f);
  for (int32_t i : {0, 2, 4}) EXPECT_NEAR(sim.bones[i]->body->force[0], m * rate * 5.0f / 4.0f, 1e-4f) << i;
  EXPECT_EQ(sim.bones[3]->body->force[0], 0.0f);
  EXPECT_FLOAT_EQ(sim.bones[3]->body->maxAngularSpeed, 628.3185f);

  // Without a hit point every bone gets its own share.
  sim.disable();
  ASSERT_TRUE(limp.start(CVector(5, 0, 0), &velocity, nullptr));
  for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(sim.bones[i]->body->force[0], m * rate, 1e-4f) << i;

  // A stopped clock skips the push rather than dividing by zero.
  STimeRamp& ramp = g_timeScaleManager->getRecord(0, 2);
  const STimeRamp keep = ramp;
  ramp.init(0.0f, 0.0f, 0.0f);
  sim.disable();
  ASSERT_TRUE(limp.start(CVector(10, 0, 0), &velocity, nullptr));
  ramp = keep;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(sim.bones[i]->body->force[0], 0.0f) << i;
}

TEST(SoftBodyPhysics, AFirstBoneBelowTheRootHangsFromTheWorld) {
  SSbsFile f = limpChain();
  f.bones.erase(f.bones.begin());  // starts at the spine
  CLimp limp(f);
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  rbxJoint* pin = sim.bones[0]->joint;
  EXPECT_EQ(rbJointGetBody(pin, 0), sim.bones[0]->body);
  EXPECT_EQ(rbJointGetBody(pin, 1), nullptr);
  // Pinned at the spine's origin, where the per-frame update keeps it.
  float anchor[3];
  rbJointGetBallAnchor2(pin, anchor);
  expectNear(CVector(anchor[0], anchor[1], anchor[2]), CVector(0, 4, 0));
  // The pose-driven transform: the spine relative to the root, one foot up.
  expectNear(sim.rootOffset.getRow(3), CVector(0, 1, 0));
  limp.run(120, at);
  rbJointGetBallAnchor2(pin, anchor);
  expectNear(CVector(anchor[0], anchor[1], anchor[2]), CVector(0, 4, 0));
  // Held up by the pin while the chain swings.
  EXPECT_GT(sim.bones[0]->body->pos[1], 3.0f);
  EXPECT_GT(sim.bones[1]->body->pos[1], 2.0f);
}

TEST(SoftBodyPhysics, AFixedFirstBoneIsWeldedToTheWorld) {
  SSbsFile f = limpChain();
  f.bones.erase(f.bones.begin());
  f.bones[0].jointType = 3;
  CLimp limp(f);
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  EXPECT_EQ(rbJointGetBody(limp.sim.bones[0]->joint, 1), nullptr);
  limp.run(60, at);
  expectNear(bodyPos(limp.sim.bones[0]->body), CVector(0, 4.5f, 0), 0.05f);
}

TEST(SoftBodyPhysics, CollideBoneNamesTheSkeletonBone) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  ASSERT_TRUE(limp.start(CVector(0, 0, 0)));
  CCollisionInfo query;
  // Through the tail's body at (0, 4, -2.5): sim bone 4, skeleton bone 5.
  query.setSegment(CVector(-5, 4, -2.5f), CVector(5, 4, -2.5f));
  EXPECT_TRUE(sim.collideBone(query, 4));
  ASSERT_GE(query.resultCount, 1);
  EXPECT_EQ(query.results[0].levelIndex1, 5);
  EXPECT_NEAR(query.results[0].point.x, -0.2f, 1e-3f);
  CCollisionInfo miss;
  miss.setSegment(CVector(-5, 4, 2.5f), CVector(5, 4, 2.5f));
  EXPECT_FALSE(sim.collideBone(miss, 4));
  EXPECT_FALSE(sim.collideBone(miss, 99));
}

TEST(SoftBodyPhysicsDeathTest, JointTypesThatCannotPinAreFatal) {
  SSbsFile f = limpChain();
  f.bones.erase(f.bones.begin());
  f.bones[0].jointType = 1;  // a hinge cannot hang the first bone
  EXPECT_DEATH(
      {
        CLimp limp(f);
        limp.start(CVector(0, 0, 0));
      },
      "CSoftBodySim::startSBS - Don't know what to do");
  SSbsFile g = limpChain();
  g.bones[2].hingeAxis = 2;
  EXPECT_DEATH(
      {
        CLimp limp(g);
        limp.start(CVector(0, 0, 0));
      },
      "Unknown hinge axis : 2");
}

TEST(SoftBodyPhysics, RepositionLocksTheMotorsAtTheAnimatedPose) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  limp.run(30, at);
  const CVector before = bodyPos(sim.bones[1]->body);
  sim.process(1.0f / 60, limp.model.get(), &at, identityMatrix(), true, false);
  // The bodies are back where they were; the ball joint's motor holds the
  // angles of the animated pose (lo = hi on every axis).
  expectNear(bodyPos(sim.bones[1]->body), before);
  rbxJoint* motor = sim.bones[1]->angularMotor;
  for (int32_t axis = 0; axis < 3; ++axis) {
    const int32_t g = axis << 8;
    EXPECT_FLOAT_EQ(rbJointGetAMotorParam(motor, g | kParamLoStop), rbJointGetAMotorParam(motor, g | kParamHiStop));
    EXPECT_FLOAT_EQ(rbJointGetAMotorParam(motor, g | kParamStopERP), 0.1f);
  }
}

TEST(SoftBodyPhysics, AnAnimatedBoneHoldsItsParentFromTheWorld) {
  SSbsFile f = limpChain();
  f.bones[3].animated = 1;  // the head (universal joint) follows the animation
  CLimp limp(f);
  CSoftBodySim& sim = limp.sim;
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  CSoftBodyBone& head = *sim.bones[3];
  EXPECT_EQ(rbJointGetBody(head.joint, 0), sim.bones[2]->body);
  EXPECT_EQ(rbJointGetBody(head.joint, 1), nullptr);
  EXPECT_EQ(rbJointGetBody(head.angularMotor, 0), nullptr);
  EXPECT_FALSE(rbBodyIsEnabled(head.body));
  EXPECT_FALSE(rbGeomIsEnabled(head.geom));
  limp.run(5, at);
  // The animated bone keeps its body at the animated place.
  expectNear(bodyPos(head.body), CVector(0, 6.5f, 0), 1e-3f);
}

TEST(SoftBodyPhysics, AccessorsAndDrivenUpdates) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  EXPECT_NEAR(sim.getMass(false), 5 * CPhysics::weightToMass(10.0f), 1e-6f);
  EXPECT_EQ(sim.getMass(true), 0.0f);
  const CVector at(0, 0, 0);
  ASSERT_TRUE(limp.start(at));
  EXPECT_NEAR(sim.getMass(true), 5 * CPhysics::weightToMass(10.0f), 1e-6f);
  EXPECT_EQ(sim.findClosestBody(CVector(0, 6.4f, 0)), sim.bones[3]->body);
  EXPECT_EQ(sim.findClosestBody(CVector(0, 4, -2.4f)), sim.bones[4]->body);
  int32_t data = 0;
  sim.setGeomCallbacks([](void*, rbxGeom*, void*) {}, &data);
  EXPECT_EQ(sim.bones[2]->geom->callbackData, &data);
  sim.setGeomCallbacks(nullptr, nullptr);
  // Driven: bones follow the bodies without settling or blending.
  rbBodySetPosition(sim.bones[3]->body, 1, 6.5f, 0);
  sim.updateDriven(1.0f / 60, limp.model.get(), &at, identityMatrix());
  expectNear(limp.model->getBonePosition(3), CVector(1, 6, 0), 1e-4f);
  EXPECT_FLOAT_EQ(sim.settleTime, 10.0f);
  // The root position: the first bone lowered by half its first size; the
  // rest positions become relative to it.
  const CVector firstRest = sim.bones[0]->restPosition;
  const CVector r = sim.getRootPosition();
  expectNear(r, firstRest - CVector(0, 0.2f, 0));
  expectNear(sim.bones[0]->restPosition, CVector(0, 0.2f, 0));
}

TEST(SoftBodyPhysicsDeathTest, ABoneIndexOutsideTheModelIsFatal) {
  std::unique_ptr<CFixtureModel> model(CFixtureModel::spineFixture());
  CSoftBodyBone b;
  EXPECT_DEATH(b.setup(model.get(), 6, nullptr, nullptr), "CSoftBodyBone::setup - invalid bone index");
}

TEST(SoftBodyPhysics, TheActorsTurnCarriesTheRestTransforms) {
  CLimp limp(limpChain());
  CSoftBodySim& sim = limp.sim;
  CMatrix turn;
  turn.setEulerAngles(CEulerAngles(0.0f, 1.5707964f, 0.0f));
  const CVector at(10, 0, 20);
  ASSERT_TRUE(limp.start(at, nullptr, nullptr, turn));
  // Rest transforms stay in the owner's frame; world = owner . rest.
  expectNear(sim.bones[4]->restPosition, CVector(0, 4, -2.5f));
  CVector turned;
  turn.multiplyVector(turned, CVector(0, 4, -2.5f));
  expectNear(bodyPos(sim.bones[4]->body), at + turned);
  const CMatrix bodyRotation = bodyRotationToMatrix(sim.bones[4]->body);
  EXPECT_TRUE(bodyRotation.isNear(turn, 1e-5f));
  // Read back, the bodies give the same rest transforms.
  sim.process(0.0f, limp.model.get(), &at, turn, false, false);
  expectNear(sim.bones[4]->restPosition, CVector(0, 4, -2.5f), 1e-4f);
  expectNear(limp.model->getBonePosition(5), CVector(0, 4, -2), 1e-4f);
}
