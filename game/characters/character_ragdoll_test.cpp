// Tests of the character's soft body and cloth: starting a ragdoll on the
// sample hero (a bone with every part hidden is welded and makes no
// contacts), the ragdoll's contacts (a recorded bone contact, damage from a
// body striking faster than 4 / 6 feet per second once, static ground never)
// and the cloth step by kind.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "actors/actor_collision.h"
#include "actors/actor_host.h"
#include "actors/damage_info.h"
#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "collision_records/collision_result.h"
#include "characters/character.h"
#include "characters/character_fixture.h"
#include "cib_writer.h"
#include "dynamics/geom.h"
#include "dynamics/joint.h"
#include "dynamics/joint_kinds.h"
#include "physics/actor_physics.h"
#include "softbody/cloth_sim.h"
#include "physics/physics_test_util.h"
#include "softbody/soft_body_sim.h"
#include "softbody_writer.h"

namespace {

void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// ---------------------------------------------------------------- contacts

class CFakeBody final : public IActorBody {
 public:
  explicit CFakeBody(const CVector& v) : velocity(v) {}
  void getLinearVelocity(CVector& out) const override { out = velocity; }
  void getAngularVelocity(CVector& out) const override { out = CVector(0, 0, 0); }
  void getPreStepVelocityAt(CVector& out, const CVector&) const override { out = velocity; }
  float getMass() const override { return 1.0f; }
  float getEffectiveInvMass(const CVector&, const CVector&) const override { return 1.0f; }
  CVector velocity;
};

class CFakeGeom final : public IActorGeom {
 public:
  CFakeGeom(CActorBase* a, IActorBody* b) : actor(a), body(b) {}
  CActorBase* getActor() const override { return actor; }
  IActorBody* getBody() const override { return body; }
  CActorBase* actor;
  IActorBody* body;
};

/// Contacts between two geoms; normals from the second toward the first.
class CFakeContacts final : public IContactSet {
 public:
  CFakeContacts(IActorGeom* a, IActorGeom* b) : geoms{a, b} {}
  IActorGeom* getGeom(int32_t which) const override { return which == 0 || which == 1 ? geoms[which] : nullptr; }
  int32_t getContactCount() const override { return static_cast<int32_t>(points.size()); }
  void getContact(int32_t i, CVector& point, CVector& normal) const override {
    point = points[static_cast<size_t>(i)];
    normal = normals[static_cast<size_t>(i)];
  }
  uint32_t getContactWord(int32_t i) const override { return words[static_cast<size_t>(i)]; }
  void add(const CVector& point, const CVector& normal, uint32_t word = 0) {
    points.push_back(point);
    normals.push_back(normal);
    words.push_back(word);
  }
  IActorGeom* geoms[2];
  std::vector<CVector> points;
  std::vector<CVector> normals;
  std::vector<uint32_t> words;
};

/// Records the damage that survives the character's repeat filter.
class CHurtCharacter : public CSampleCharacter {
 public:
  bool getHurt(SDamageInfo* damage) override {
    const bool result = CCharacter::getHurt(damage);
    if (damage->strength > 0.0f) hurts.push_back(*damage);
    return result;
  }
  std::vector<SDamageInfo> hurts;
};

/// The game's contact queue in small: keeps the records actors queue (the
/// physics step's callbacks run on a job) and hands each actor its run on
/// deliver, as the game base does on the main thread after the step.
class CDeliveringHost final : public CActorHost {
 public:
  CDeliveringHost() : previous(actorHost()) { setActorHost(this); }
  ~CDeliveringHost() { setActorHost(&previous); }
  void queueContact(const SHitInfo& hit) override { queued.push_back(hit); }
  void deliver() {
    std::vector<SHitInfo> batch;
    batch.swap(queued);
    size_t start = 0;
    while (start < batch.size()) {
      size_t end = start + 1;
      while (end < batch.size() && batch[end].actor == batch[start].actor) ++end;
      batch[start].actor->processContacts(static_cast<int32_t>(end - start), &batch[start]);
      start = end;
    }
  }
  CActorHost& previous;
  std::vector<SHitInfo> queued;
};

/// A running soft body without physics, enough for the contact rules.
struct SRunningSoftBody {
  explicit SRunningSoftBody(CCharacter& c) : character(c) {
    sim.running = 1;
    character.softBodySim = &sim;
  }
  ~SRunningSoftBody() { character.softBodySim = nullptr; }
  CCharacter& character;
  CSoftBodySim sim;
};

}  // namespace

TEST(RagdollContact, ABodyFasterThanTheStepLimitOverSixDealsTheRagdollDamageOnce) {
  const struct {
    float speed;
    bool damages;
  } cases[] = {{0.6f, false}, {0.66f, false}, {0.67f, true}, {1.0f, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.speed);
    CHurtCharacter c;
    SRunningSoftBody soft(c);
    c.ragdollDamageId = static_cast<int32_t>(newDamageId());
    c.ragdollDamageStrength = 99999.9f;
    c.ragdollDamageType = 1;
    c.ragdollAmmoType = 3;
    CFakeBody bone(CVector(0, 0, 0));
    CFakeBody striker(CVector(0, -k.speed, 0));
    CFakeGeom own(&c, &bone);
    CFakeGeom other(nullptr, &striker);
    CFakeContacts contacts(&own, &other);
    contacts.add(CVector(1, 2, 3), CVector(0, 1, 0));
    CDeliveringHost host;
    c.onRagdollContact(contacts);
    c.onRagdollContact(contacts);
    // The callback runs on a physics job: the blow waits for the main thread.
    EXPECT_TRUE(c.hurts.empty());
    host.deliver();
    if (!k.damages) {
      EXPECT_TRUE(c.hurts.empty());
      continue;
    }
    ASSERT_EQ(c.hurts.size(), 1u);
    const SDamageInfo& d = c.hurts[0];
    EXPECT_EQ(d.id, static_cast<uint32_t>(c.ragdollDamageId));
    EXPECT_FLOAT_EQ(d.strength, 99999.9f);
    EXPECT_EQ(d.damageType, 1);
    EXPECT_EQ(d.ammoType, 3);
    EXPECT_EQ(d.hit.point, CVector(1, 2, 3));
    CVector centre;
    c.getBoundsCenter(centre);
    EXPECT_EQ(d.wSourceOfDamage, centre);
  }
}

TEST(RagdollContact, StaticGroundNeverDamagesAndABoneMovingInIsRecorded) {
  CHurtCharacter c;
  SRunningSoftBody soft(c);
  c.ragdollDamageId = static_cast<int32_t>(newDamageId());
  c.ragdollDamageStrength = 99999.9f;
  CFakeBody falling(CVector(0, -30, 0));
  CFakeGeom bone(&c, &falling);
  CFakeGeom ground(nullptr, nullptr);
  // The character's bone second: the normal (0, -1, 0) points at the
  // ground, so toward the bone it is (0, 1, 0) and the fall goes into it.
  CFakeContacts contacts(&ground, &bone);
  contacts.add(CVector(4, 0, 5), CVector(0, -1, 0), 7);
  c.onRagdollContact(contacts);
  EXPECT_TRUE(c.hurts.empty());
  EXPECT_TRUE(c.ragdollContact.recorded);
  EXPECT_EQ(c.ragdollContact.word, 7u);
  EXPECT_EQ(c.ragdollContact.point, CVector(4, 0, 5));
  EXPECT_EQ(c.ragdollContact.normalIntoBone, CVector(0, 1, 0));
  EXPECT_EQ(c.ragdollContact.boneVelocity, CVector(0, -30, 0));

  // The frame turns the record into the short timer, which holds further
  // contacts off for 0.25 s.
  c.think(0.0f);
  EXPECT_FALSE(c.ragdollContact.recorded);
  EXPECT_FLOAT_EQ(c.shortTimer, 0.25f);
  c.onRagdollContact(contacts);
  EXPECT_FALSE(c.ragdollContact.recorded);
  c.updateTimers(0.25f);

  // A bone moving away from the contact is not recorded.
  falling.velocity = CVector(0, 2, 0);
  c.onRagdollContact(contacts);
  EXPECT_FALSE(c.ragdollContact.recorded);
}

/// Keeps the hit records actors queue.
class CQueueingHost final : public CActorHost {
 public:
  void queueContact(const SHitInfo& hit) override { hits.push_back(hit); }
  std::vector<SHitInfo> hits;
};

// The recorded contact keeps its normal pointing into the bone, whichever
// geom of the pair the bone is; the hit record the actor base queues for the
// same contact points away from the actor, and impulses are built from that
// one. The record is no hit record, so the two cannot be mixed.
static_assert(!std::is_convertible_v<SRagdollContact, SHitInfo>);
static_assert(!std::is_invocable_v<decltype(&CActorBase::processContacts), CActorBase&, int32_t, SRagdollContact*>);

TEST(RagdollContact, TheRecordPointsIntoTheBoneAndTheHitRecordAwayFromIt) {
  CHurtCharacter c;
  SRunningSoftBody soft(c);
  CFakeBody falling(CVector(0, -30, 0));
  CFakeGeom bone(&c, &falling);
  CFakeGeom ground(nullptr, nullptr);
  CQueueingHost host;
  CActorHost& previousHost = actorHost();
  setActorHost(&host);
  for (const bool boneFirst : {true, false}) {
    SCOPED_TRACE(boneFirst ? "bone first" : "bone second");
    // The bone rests on the ground below it; the pair's normal points from
    // its second geom toward its first.
    CFakeContacts contacts = boneFirst ? CFakeContacts(&bone, &ground) : CFakeContacts(&ground, &bone);
    contacts.add(CVector(4, 0, 5), boneFirst ? CVector(0, 1, 0) : CVector(0, -1, 0));
    c.ragdollContact = {};
    c.onRagdollContact(contacts);
    ASSERT_TRUE(c.ragdollContact.recorded);
    EXPECT_EQ(c.ragdollContact.normalIntoBone, CVector(0, 1, 0));
    host.hits.clear();
    c.queueGeomContacts(&c, contacts);
    ASSERT_EQ(host.hits.size(), 1u);
    EXPECT_EQ(host.hits[0].normal, CVector(0, -1, 0));
  }
  setActorHost(&previousHost);
}

TEST(RagdollContact, ContactsOfOthersOrWithoutARunningSoftBodyAreIgnored) {
  CHurtCharacter c;
  CHurtCharacter stranger;
  CFakeBody fast(CVector(10, 0, 0));
  CFakeBody still(CVector(0, -1, 0));
  CFakeGeom mine(&c, &still);
  CFakeGeom theirs(&stranger, &fast);
  CFakeContacts contacts(&mine, &theirs);
  contacts.add(CVector(0, 0, 0), CVector(0, 1, 0));
  c.ragdollDamageId = static_cast<int32_t>(newDamageId());
  c.ragdollDamageStrength = 1.0f;
  CDeliveringHost host;
  c.onRagdollContact(contacts);  // no soft body
  host.deliver();
  EXPECT_TRUE(c.hurts.empty());
  EXPECT_FALSE(c.ragdollContact.recorded);
  {
    SRunningSoftBody soft(c);
    soft.sim.running = 0;
    c.onRagdollContact(contacts);
    host.deliver();
    EXPECT_TRUE(c.hurts.empty());
    soft.sim.running = 1;
    CFakeGeom elsewhere(&stranger, &still);
    CFakeContacts foreign(&elsewhere, &theirs);
    foreign.add(CVector(0, 0, 0), CVector(0, 1, 0));
    c.onRagdollContact(foreign);
    host.deliver();
    EXPECT_TRUE(c.hurts.empty());
    // Its own limbs striking each other record nothing and deal nothing.
    CFakeBody flailing(CVector(0, -30, 0));
    CFakeGeom limb(&c, &flailing);
    CFakeContacts own(&mine, &limb);
    own.add(CVector(0, 0, 0), CVector(0, 1, 0));
    c.onRagdollContact(own);
    host.deliver();
    EXPECT_TRUE(c.hurts.empty());
    EXPECT_FALSE(c.ragdollContact.recorded);
    c.onRagdollContact(contacts);
    host.deliver();
    EXPECT_EQ(c.hurts.size(), 1u);
  }
}

// ---------------------------------------------------------------- ragdoll start

namespace {

/// A cloth kind chosen by the test.
class CClothCharacter : public CSampleCharacter {
 public:
  int32_t getClothSimKind() override { return kind; }
  int32_t kind = 0;
};

class CRagdollFixture : public CCharacterGameTest {
 protected:
  /// The level with two sample heroes, "Sample" and "Other".
  void openHeroes() {
    writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
    SLevelDescription level;
    level.setName = "lake";
    level.actors = {{"Sample", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}},
                    {"Other", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}}};
    openLevel(level);
  }
  void TearDown() override {
    CCharacterGameTest::TearDown();
    releaseSoftBodyCache();
    releaseJugCache();
    scene.reset();
  }
  std::optional<CPhysicsScene> scene;
};

using RagdollTest = CRagdollFixture;

/// The hero's soft body: hips first, then chest, head and arm, ball joints.
std::string heroSoftBody() {
  softbody_writer::SSbsFile f;
  for (const char* name : {"cloth_hips", "chest", "helper_head", "arm_r"}) {
    softbody_writer::SSbsBone b;
    b.name = name;
    b.endOffset[0] = 0, b.endOffset[1] = 1, b.endOffset[2] = 0;
    b.geomOffset[0] = 0, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0;
    b.size[0] = 0.4f, b.size[1] = 0.8f, b.size[2] = 0.4f;
    f.bones.push_back(b);
  }
  return softbody_writer::writeSbs(f);
}

}  // namespace

TEST_F(RagdollTest, ABoneWhosePartsAreAllHiddenIsWeldedToItsParentAndMakesNoContacts) {
  scene.emplace(0);
  const std::string sbs = heroSoftBody();
  writeFile("skeletal/hero.sbs", std::vector<uint8_t>(sbs.begin(), sbs.end()));
  openHeroes();
  CSampleCharacter* c = character("Sample");
  ASSERT_TRUE(c != nullptr && c->hasAnimatedModel());
  // Parts 2 ("head") and 4 ("c_hat") are all that hang on the head bone.
  c->instance().setPartStatus(2, false);
  c->instance().setPartStatus(4, false);
  c->pendingRagdoll = true;
  c->ragdollBone = 3;
  c->ragdollTimer = 1.5f;
  c->ragdollLaunch = CVector(1, 2, 3);
  const uint32_t before = newDamageId();
  c->CCharacter::startRagdoll(nullptr, nullptr, -1);

  CSoftBodySim* sim = c->softBodySim;
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(c->getSoftBodyState(), 1);
  ASSERT_EQ(sim->boneCount, 4);
  for (int32_t i = 0; i < sim->boneCount; ++i) {
    const CSoftBodyBone& b = *sim->bones[i];
    SCOPED_TRACE(b.name);
    const bool head = i == 2;
    EXPECT_EQ(rbGeomIsEnabled(b.geom) != 0, !head);
    if (!head) {
      EXPECT_EQ(b.extraJoint, nullptr);
      continue;
    }
    ASSERT_NE(b.extraJoint, nullptr);
    EXPECT_EQ(rbJointGetType(b.extraJoint), kJointKindFixed);
    EXPECT_EQ(rbJointGetBody(b.extraJoint, 0), b.body);
    EXPECT_EQ(rbJointGetBody(b.extraJoint, 1), sim->bones[1]->body);
  }
  EXPECT_EQ(static_cast<uint32_t>(c->ragdollDamageId), before + 1);
  EXPECT_FLOAT_EQ(c->ragdollDamageStrength, 99999.9f);
  EXPECT_EQ(c->ragdollDamageType, 1);
  EXPECT_FALSE(c->pendingRagdoll);
  EXPECT_EQ(c->ragdollBone, -1);
  EXPECT_EQ(c->ragdollTimer, 0.0f);
  EXPECT_EQ(c->ragdollLaunch, CVector(0, 0, 0));

  // A second character with every part shown welds nothing.
  CSampleCharacter* other = character("Other");
  other->CCharacter::startRagdoll(nullptr, nullptr, -1);
  ASSERT_NE(other->softBodySim, nullptr);
  EXPECT_NE(other->softBodySim, sim);
  for (int32_t i = 0; i < other->softBodySim->boneCount; ++i) {
    EXPECT_NE(rbGeomIsEnabled(other->softBodySim->bones[i]->geom), 0u);
    EXPECT_EQ(other->softBodySim->bones[i]->extraJoint, nullptr);
  }

  // Deactivating stops it.
  c->deactivate(0);
  EXPECT_EQ(c->getSoftBodyState(), 0);
}

TEST_F(RagdollTest, TheFloorIsRecordedWithoutDamageAndAThrownBodyHurtsTheRagdollOnce) {
  scene.emplace(0);
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  // A free spine: the root first, so that nothing hangs from the world.
  softbody_writer::SSbsFile spine;
  for (const char* name : {"bone_root", "cloth_hips", "chest"}) {
    softbody_writer::SSbsBone b;
    b.name = name;
    b.endOffset[0] = 0, b.endOffset[1] = 1, b.endOffset[2] = 0;
    b.geomOffset[0] = 0, b.geomOffset[1] = 0.5f, b.geomOffset[2] = 0;
    b.size[0] = 0.4f, b.size[1] = 0.8f, b.size[2] = 0.4f;
    spine.bones.push_back(b);
  }
  const std::string sbs = softbody_writer::writeSbs(spine);
  writeFile("skeletal/hero.sbs", std::vector<uint8_t>(sbs.begin(), sbs.end()));
  {
    CHurtCharacter c;
    CDeliveringHost host;
    String error;
    c.instance().loadModel(kHero);
    ASSERT_TRUE(c.instance().reloadModel(1, error, 0)) << error.c_str();
    c.instance().updateBones();
    c.setPosition(CVector(0, 0, 0));
    c.setOrient(CEulerAngles(0, 0, 0));
    c.CCharacter::startRagdoll(nullptr, nullptr, -1);
    ASSERT_NE(c.softBodySim, nullptr);
    CPhysics& physics = CPhysics::instance();
    CMatrix rotation;
    rotation.identity();
    const auto run = [&](int32_t frames) {
      for (int32_t i = 0; i < frames; ++i) {
        physics.frameUpdate();
        host.deliver();
        const CVector at = c.getPosition();
        c.softBodySim->process(1.0f / 60.0f, &c.instance(), &at, rotation, false, false);
        physics.beginFrameJobs();
      }
      physics.frameUpdate();
      host.deliver();
    };
    // The limp spine folds onto the floor.
    run(60);
    EXPECT_TRUE(c.ragdollContact.recorded);
    EXPECT_GT(c.ragdollContact.normalIntoBone.y, 0.5f);
    EXPECT_TRUE(c.hurts.empty());

    // Balls thrown at the chest from two feet away: the first blow counts.
    for (int32_t throwNumber = 0; throwNumber < 2; ++throwNumber) {
      rbxBody* chest = c.softBodySim->bones[2]->body;
      const CVector target(chest->pos[0], chest->pos[1], chest->pos[2]);
      rbxBody* ball = scene->addBody(kGeomClassSphere, target + CVector(0, 0.2f, -2.0f), 0.8f);
      rbBodySetLinearVel(ball, 0, 0, 20);
      run(30);
      ASSERT_EQ(c.hurts.size(), 1u) << throwNumber;
    }
    EXPECT_FLOAT_EQ(c.hurts[0].strength, 99999.9f);
    EXPECT_EQ(c.hurts[0].id, static_cast<uint32_t>(c.ragdollDamageId));
    c.setEnabled(false);
  }
  setPhysicsActorCast(nullptr);
}

// ---------------------------------------------------------------- cloth

namespace {

/// One spring at the tip of the hero's arm, swung by gravity and the
/// character's own motion.
std::string heroCloth(const CVector& offset = CVector(1, 0, 0)) {
  softbody_writer::SJugFile f;
  softbody_writer::SJugSim s;
  s.name = "arm_r";
  s.stiffness = 2.0f;
  s.inertia = 0.5f;
  s.offset[0] = offset.x;
  s.offset[1] = offset.y;
  s.offset[2] = offset.z;
  f.sims = {s};
  return softbody_writer::writeJug(f);
}

/// A hero outside any level, its cloth loaded and bound; it moved 2 feet
/// along x since the last frame while turned 90 degrees (2 along its own z).
struct SClothHero {
  explicit SClothHero(const CVector& springOffset = CVector(1, 0, 0)) {
    String error;
    c.instance().loadModel(kHero);
    EXPECT_TRUE(c.instance().reloadModel(1, error, 0)) << error.c_str();
    c.instance().updateBones();
    c.setPosition(CVector(2, 0, 0));
    c.setOrient(CEulerAngles(0, 1.5707964f, 0));
    c.previousPosition = CVector(0, 0, 0);
    c.clothSim = new CClothSim();
    const std::string text = heroCloth(springOffset);
    CInStreamMemory in(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_TRUE(c.clothSim->load(&in, error)) << error.c_str();
    EXPECT_TRUE(c.clothSim->setup(&c.instance()));
  }
  CClothCharacter c;
};

}  // namespace

// Every kind keeps the springs above the ground the character stands on
// (ground mode 2: the plane through its position, square to its up axis).
TEST_F(RagdollTest, ClothKindsStepOnceTwiceAtHalfTimeOrWithTwoSubSteps) {
  constexpr float kDt = 0.05f;
  constexpr int32_t kGroundPlane = 2;
  const CVector delta(0, 0, 2);
  const CVector position(2, 0, 0);
  std::vector<CVector> tips;
  for (int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    SClothHero hero;
    SClothHero reference;
    hero.c.processClothSim(kDt);
    EXPECT_EQ(hero.c.clothSim->lastStep, 0.0f);  // kind 0: nothing
    hero.c.kind = kind;
    hero.c.processClothSim(kDt);

    CXform world;
    reference.c.getTransform(world);
    CMatrix orientation;
    world.getMatrix(orientation);
    CClothSim& expected = *reference.c.clothSim;
    IDeformableModelAccess* model = &reference.c.instance();
    if (kind == 1) {
      expected.process(kDt, model, &delta, &orientation, &position, kGroundPlane);
    } else if (kind == 2) {
      expected.process(kDt / 2, model, &delta, &orientation, &position, kGroundPlane);
      expected.process(kDt / 2, model, &delta, &orientation, &position, kGroundPlane);
    } else {
      expected.processSubsteps(kDt, 2, model, &delta, &orientation, &position, kGroundPlane);
    }
    // A frame of 0.05 s is clamped to a thirtieth in one step; halves fit.
    EXPECT_FLOAT_EQ(hero.c.clothSim->lastStep, kind == 1 ? kBoneSimMaxStep : kDt / 2);
    expectNear(hero.c.clothSim->sims[0].position, expected.sims[0].position);
    expectNear(hero.c.clothSim->sims[0].velocity, expected.sims[0].velocity);
    tips.push_back(hero.c.clothSim->sims[0].position);
  }
  // A spring 10 feet long hangs below the feet without the ground; with it
  // the tip rests on the plane through the character's position.
  SClothHero longSpring(CVector(0, 0, 10));
  longSpring.c.kind = 1;
  for (int32_t frame = 0; frame < 30; ++frame) longSpring.c.processClothSim(kDt);
  const SBoneSim& tip = longSpring.c.clothSim->sims[0];
  EXPECT_FLOAT_EQ(tip.position.y, longSpring.c.getPosition().y + tip.tipRadius);
  // The kinds differ: one clamped step does not reach where two halves do.
  EXPECT_GT((tips[0] - tips[1]).length(), 1e-4f);
}

TEST_F(RagdollTest, AnUnknownClothKindIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SClothHero hero;
  hero.c.kind = 4;
  EXPECT_DEATH(hero.c.processClothSim(0.05f), "CCharacter::processClothSim - Don't know how to handle cloth sim");
}
