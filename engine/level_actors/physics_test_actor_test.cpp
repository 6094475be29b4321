// The physics test actor: repeatable placement ordered by kind, the turning
// gravity and its two sounds, pushes from hits, counts out of range.

#include "level_actors/physics_test_actor.h"

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/world.h"
#include "level_actors/scene_actor_fixture.h"
#include "physics/physics_manager.h"
#include "physobj/physics_object_hooks.h"
#include "sound/sound_test_fixture.h"
#include "world/portal_set.h"

namespace {

// Fixture that writes one box model for each object kind, all with different extents, so an object
// drawn or placed with another kind's model would show up in the numbers. SetUp only writes the
// files; make() builds an actor and each test then runs the actor's own set-up on it.
class BoxTestTest : public LevelActorSceneTest {
 protected:
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    writeModel("placeholder", boxModel(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    writeModel("ball", boxModel(CVector(-0.4f, -0.4f, -0.4f), CVector(0.4f, 0.4f, 0.4f)));
    writeModel("pill", boxModel(CVector(-0.3f, -0.3f, -0.6f), CVector(0.3f, 0.3f, 0.6f)));  // along z
    writeModel("can", boxModel(CVector(-0.3f, -0.3f, -0.5f), CVector(0.3f, 0.3f, 0.5f)));
    writeModel("plank", boxModel(CVector(-1.0f, -0.1f, -0.5f), CVector(1.0f, 0.1f, 0.5f)));
  }
  // Returns an actor that is configured but not yet set up, so a test can still change fields or
  // expect set-up to fail. It stands at y 1 rather than 0, so a height measured from the world's
  // origin instead of from the actor comes out one foot wrong.
  CBoxTest* make(int32_t count, bool mixed) {
    CBoxTest* t = adopt(new CBoxTest());
    t->boxCount = count;
    t->useMultipleTypes = mixed;
    t->sphereModelInstance.setModelName("ball");
    t->capsuleModelInstance.setModelName("pill");
    t->cylinderModelInstance.setModelName("can");
    t->rectangleModelInstance.setModelName("plank");
    t->setPosition(CVector(0, 1, 0));
    return t;
  }
  // Flattens the objects to four floats each: x, y, z and kind. The values are copied out of the
  // bodies, so the list stays usable after destroyObjects().
  static std::vector<float> positions(const CBoxTest& t) {
    std::vector<float> out;
    for (int32_t i = 0; i < t.getObjectCount(); ++i) {
      const float* p = rbBodyGetPosition(t.getObject(i).body);
      out.insert(out.end(), {p[0], p[1], p[2], static_cast<float>(t.getObject(i).kind)});
    }
    return out;
  }
  // Points straight into the world, so each call sees the gravity that the last process() or
  // destroyObjects() left there.
  const float* gravity() const { return CPhysics::instance().world->gravity; }
};

// The generator's steps worked out apart from the engine's code.
uint32_t nextValue(uint32_t& x) {
  // From 0 the sequence runs 12345, 1406932606, 654583775. The 64-bit arithmetic holds the whole
  // product, which stays below about 2.4e18.
  x = static_cast<uint32_t>((1103515245ull * x + 12345ull) % 2147483648ull);
  return x;
}

TEST_F(BoxTestTest, TheFirstObjectLiesWhereTheSeedZeroSequencePutsIt) {
  CBoxTest* t = make(3, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  ASSERT_EQ(t->getObjectCount(), 3);
  // The region is inset by this half diagonal on every side, so a unit cube fits at any rotation.
  // It is about 0.866, which leaves 18.27 of the 20 feet for the centre in x and z.
  const float h = 0.5f * std::sqrt(3.0f);  // half the unit cube's diagonal
  uint32_t x = 0;
  // Declarators are evaluated left to right, so x takes the first value, y the second and z the
  // third. The fractions are about 0.0000057, 0.65515 and 0.30481, which puts the first object
  // near (-9.134, 66.247, -3.566).
  const double rx = nextValue(x) / 2147483648.0, ry = nextValue(x) / 2147483648.0, rz = nextValue(x) / 2147483648.0;
  const float* p = rbBodyGetPosition(t->getObject(0).body);
  EXPECT_NEAR(p[0], (h - 10) + (20 - 2 * h) * rx, 1e-4);
  EXPECT_NEAR(p[1], 1 + h + (100 - 2 * h) * ry, 1e-3);  // the actor stands at y 1
  EXPECT_NEAR(p[2], (h - 10) + (20 - 2 * h) * rz, 1e-4);
  EXPECT_TRUE(rbBodyIsEnabled(t->getObject(0).body));
  EXPECT_NE(t->getFlags() & kActorFlagCollidable, 0u);
}

TEST_F(BoxTestTest, TwoRunsPlaceFiveHundredObjectsAlikeOrderedByKind) {
  CBoxTest* first = make(500, true);
  ASSERT_TRUE(setUp(first)) << lastError.c_str();
  // Taken before the first actor's objects are destroyed, because it reads their bodies.
  const std::vector<float> a = positions(*first);
  first->destroyObjects();
  CBoxTest* second = make(500, true);
  ASSERT_TRUE(setUp(second)) << lastError.c_str();
  // Exact float equality is intended: the same seed and the same order of draws must give the same
  // bits, so an extra draw anywhere in the creation shows here.
  EXPECT_EQ(positions(*second), a);
  int32_t counts[5] = {};
  for (int32_t i = 0; i < second->getObjectCount(); ++i) {
    ++counts[second->getObject(i).kind];
    if (i > 0) { EXPECT_LE(second->getObject(i - 1).kind, second->getObject(i).kind) << i; }
  }
  // An even spread would be 100 objects of each kind, so the limit of 50 leaves ample room while
  // still catching a kind that is hardly drawn.
  for (int32_t k = 0; k < 5; ++k) EXPECT_GT(counts[k], 50) << k;  // iRand(0, 4) spreads them
}

TEST_F(BoxTestTest, GravityTurnsAndTheFirstPullPlaysWhereTheAnglePassesAQuarterTurn) {
  // Gravity belongs to the world and not to the objects, so an actor with none is enough and keeps
  // more than two thousand frames cheap.
  CBoxTest* t = make(0, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  audio.valid.insert(&t->gravityPull1);
  CBoxTest::messWithGravity(0);
  // 0.07 / 32 radians a frame: pi / 2 is passed on frame 719 (718.08).
  for (int32_t f = 1; f <= 718; ++f) t->process(kSceneFrame);
  // After 718 frames the angle is 1.570625, still short of pi / 2 (1.570796); the next frame makes
  // it 1.572813. Checking both sides of the step shows that the sound comes on the crossing
  // itself.
  EXPECT_EQ(audio.playsOf(t->gravityPull1), 0);
  t->process(kSceneFrame);
  EXPECT_EQ(audio.playsOf(t->gravityPull1), 1);
  const float a = 719 * 0.07f / 32.0f;
  EXPECT_NEAR(CBoxTest::getGravityAngle(), a, 1e-4f);
  EXPECT_NEAR(gravity()[0], -32.0f * std::cos(a), 2e-3f);
  // The absolute value keeps the vertical part pointing down in the second half of the circle too,
  // where the sine is negative.
  EXPECT_NEAR(gravity()[1], -32.0f * std::fabs(std::sin(a)), 2e-3f);
  EXPECT_EQ(gravity()[2], 0.0f);
  // 3 pi / 2 on frame 2155 (2154.2).
  for (int32_t f = 720; f <= 2154; ++f) t->process(kSceneFrame);
  EXPECT_EQ(audio.playsOf(t->gravityPull2), 0);
  // This frame takes the angle from 4.711875 to 4.714063, across 3 pi / 2 (4.712389).
  t->process(kSceneFrame);
  EXPECT_EQ(audio.playsOf(t->gravityPull2), 1);
  // The second variant turns gravity in the y-z plane.
  CBoxTest::messWithGravity(1);
  // One frame after the restart the expected angle is a single step of 0.0021875, so the new start
  // must also have set the angle back to zero.
  t->process(kSceneFrame);
  EXPECT_EQ(gravity()[0], 0.0f);
  EXPECT_NEAR(gravity()[2], -32.0f * std::cos(0.07f / 32.0f), 1e-3f);
  // Destroying the objects gives the world its gravity back.
  t->destroyObjects();
  EXPECT_EQ(gravity()[0], 0.0f);
  EXPECT_EQ(gravity()[1], -32.0f);
}

TEST_F(BoxTestTest, HitsPushObjectsNearTheHitPoint) {
  CBoxTest* t = make(500, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  const float* p0 = rbBodyGetPosition(t->getObject(0).body);
  // A copy, because p0 points at the body's live position.
  const CVector hitAt(p0[0], p0[1], p0[2]);
  // Strengths 20 and 21 lie on either side of the change between a weak, narrow push and a strong,
  // wide one. Within the radius the push is the same at any distance.
  struct SCase {
    float strength, radius, push;
  } cases[] = {{21.0f, 4.0f, 20.0f}, {20.0f, 1.0f, 5.0f}};
  for (const SCase& c : cases) {
    // Forces add up on a body until the world steps, and no step runs here, so the first case's
    // push would otherwise count in the second.
    for (int32_t i = 0; i < t->getObjectCount(); ++i) rbBodySetForce(t->getObject(i).body, 0, 0, 0);
    SDamageInfo damage;
    damage.strength = c.strength;
    damage.hit.point = hitAt;
    // The direction runs from the source to the hit point, here exactly (0, 0, 1), so the whole
    // push lands in f[2] and f[0] stays zero.
    damage.wSourceOfDamage = hitAt - CVector(0, 0, 3);  // pushes along +z
    EXPECT_TRUE(t->getHurt(&damage));
    int32_t pushed = 0;
    for (int32_t i = 0; i < t->getObjectCount(); ++i) {
      const float* p = rbBodyGetPosition(t->getObject(i).body);
      const float* f = t->getObject(i).body->force;
      const bool near = (CVector(p[0], p[1], p[2]) - hitAt).length() < c.radius;
      EXPECT_NEAR(f[2], near ? c.push : 0.0f, 1e-4f) << c.strength << " object " << i;
      EXPECT_EQ(f[0], 0.0f);
      pushed += near ? 1 : 0;
    }
    // Object 0 lies on the hit point itself, so even the one-foot radius must find one. Without
    // this check a case in which nothing was near would pass unnoticed.
    EXPECT_GE(pushed, 1) << c.strength;
  }
}

TEST_F(BoxTestTest, CountsOutsideTheTableFailSetup) {
  // The values just outside the allowed range of 0 to 4096.
  for (int32_t count : {-1, kBoxTestMaxObjects + 1}) {
    CBoxTest* t = make(count, false);
    EXPECT_FALSE(setUp(t)) << count;
    EXPECT_NE(std::string(lastError.c_str()).find("CBoxTest::setup - Count"), std::string::npos) << count;
  }
  // Zero is a valid count: set-up succeeds and leaves an actor without objects.
  CBoxTest* none = make(0, false);
  ASSERT_TRUE(setUp(none)) << lastError.c_str();
  EXPECT_EQ(none->getObjectCount(), 0);
}

// The two pull sounds through the sound system: definitions under
// "levels/0physics_demo2/" written by the sound writers.
TEST_F(BoxTestTest, ThePullSoundsAreTheLevelsDefinitions) {
  CSoundTestWorld world;  // enters a folder of its own: models go there too
  CSoundBinaryTestWriter writer;
  // Both definitions play the same sample, so differing handle indices can only come from the
  // definitions' names.
  writer.definitions = {makeTestDefinition("levels/0physics_demo2/gravity_pull_1", {makeTestSound("pull")}),
                        makeTestDefinition("levels/0physics_demo2/gravity_pull_2", {makeTestSound("pull")})};
  ASSERT_TRUE(world.writeBinary(writer));
  ASSERT_TRUE(world.writeSample("pull.smp", makeTestPcmSample(2205)));
  ASSERT_TRUE(world.startEngine());
  writeModel("placeholder", boxModel(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  CBoxTest* t = make(0, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  EXPECT_TRUE(t->gravityPull1.isValid());
  EXPECT_TRUE(t->gravityPull2.isValid());
  EXPECT_NE(t->gravityPull1.getIndex(), t->gravityPull2.getIndex());
  m_actors.clear();  // the handles go before the sound bank
}

}  // namespace

namespace {

// Stands in for the renderer's part list and keeps what drawing sends to it. Every box gets the
// same answer from classifyBounds, so the result doesn't depend on a view.
class CRecordingPartList final : public IPhysicsPartDisplayList {
 public:
  void pushMatrix(const CVector& position, const CMatrix&) override { pushes.push_back(position); }
  void popMatrix() override {}
  uint32_t classifyBounds(const CBoundingBox&, uint32_t flags) override {
    classified.push_back(flags);
    return 1;
  }
  void* addPartRecord(const SPhysicsPartDraw* parts, int32_t count, uint32_t) override {
    // Adds parts rather than calls, so a total of 20 for 20 objects means that one part was drawn
    // for each. The returned pointer serves only as a non-null record.
    records += count;
    model = parts[0].model;
    return this;
  }
  void linkRecords(void*, void*) override {}
  void addFadeHook(void*, float) override {}
  std::vector<CVector> pushes;
  std::vector<uint32_t> classified;
  int32_t records = 0;
  const CModel* model = nullptr;
};

// The resolver lambda captures nothing and reaches the test's list through this pointer. It has to
// be cleared before the list goes out of scope.
CRecordingPartList* s_partList = nullptr;

TEST_F(BoxTestTest, BoundsEnableDrawingAndQueries) {
  const CBoundingBox savedSet = gPortalSet->bounds;
  // Encloses the whole region (x and z from -10 to 10, y from 1 to 101), so no object is left out
  // of the bounds.
  gPortalSet->bounds = CBoundingBox(CVector(-50, -10, -50), CVector(50, 200, 50));
  CBoxTest* t = make(20, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  // Every object lies in the set: the bounds hold a 10-foot sphere around each.
  for (int32_t i = 0; i < t->getObjectCount(); ++i) {
    const float* p = rbBodyGetPosition(t->getObject(i).body);
    // The bounds are kept in the actor's frame, so the body's world position is converted before
    // the comparison.
    const CVector local = t->worldToBody(CVector(p[0], p[1], p[2]));
    EXPECT_LE(t->getBounds().min.y, local.y - 10.0f + 1e-3f);
    EXPECT_GE(t->getBounds().max.y, local.y + 10.0f - 1e-3f);
  }
  // Disabled with the actor, enabled with it.
  t->setEnabled(false);
  EXPECT_FALSE(rbBodyIsEnabled(t->getObject(3).body));
  t->setEnabled(true);
  EXPECT_TRUE(rbBodyIsEnabled(t->getObject(3).body));

  // One record per object with the box model's first part; shadows choose
  // the light flags.
  CRecordingPartList list;
  s_partList = &list;
  setPhysicsPartDisplayListResolver([](IDisplayList*) -> IPhysicsPartDisplayList* { return s_partList; });
  // The null list is never looked at, since the resolver ignores its argument.
  EXPECT_EQ(t->addToDisplayList(nullptr), 20);
  EXPECT_EQ(list.records, 20);
  EXPECT_EQ(list.model, t->modelInstance.getModel());
  t->castShadows = false;
  t->addToDisplayList(nullptr);
  // Two entries for two draws: the bounds are classified once per call, not once per object. 21
  // and 17 differ only in the bit of value 4, which castShadows switches.
  EXPECT_EQ(list.classified, std::vector<uint32_t>({21u, 17u}));
  setPhysicsPartDisplayListResolver(nullptr);
  s_partList = nullptr;

  // Queries: purposes 1 and 4 never; 2 needs an object within a foot.
  const float* p0 = rbBodyGetPosition(t->getObject(0).body);
  // Runs a vertical segment one foot long, centred on x, through the actor's query with the given
  // purpose.
  auto hits = [&](int32_t purpose, const CVector& x) {
    CCollisionInfo q;
    q.setSegment(x + CVector(0, 0.5f, 0), x - CVector(0, 0.5f, 0));
    q.collisionClass = purpose;
    CActorCollisionQuery view(q);
    return t->collidesWith(&view);
  };
  const CVector at(p0[0], p0[1], p0[2]);
  EXPECT_TRUE(hits(0, at));
  EXPECT_TRUE(hits(2, at));
  EXPECT_FALSE(hits(1, at));
  EXPECT_FALSE(hits(4, at));
  gPortalSet->bounds = savedSet;
}

TEST_F(BoxTestTest, ObjectQueriesMeetAOneFootSphereAroundEachBody) {
  const CBoundingBox savedSet = gPortalSet->bounds;
  gPortalSet->bounds = CBoundingBox(CVector(-50, -10, -50), CVector(50, 200, 50));
  CBoxTest* t = make(1, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  const float* p0 = rbBodyGetPosition(t->getObject(0).body);
  const CVector centre(p0[0], p0[1], p0[2]);
  // A segment straight down past the body at a sideways offset (dx, dz)
  // meets the sphere at height sqrt(1 - dx^2 - dz^2) over the centre.
  const struct {
    int32_t purpose;
    float dx, dz;
    bool hits;
  } cases[] = {
      {2, 0.0f, 0.0f, true},     {5, 0.6f, 0.0f, true},   {2, 0.0f, -0.8f, true}, {5, 0.5f, 0.5f, true},
      {2, 0.9f, 0.9f, false},    // 1.27 feet across: inside a box of the sphere's extent, outside the sphere
      {5, 0.75f, -0.75f, false},  // 1.06 feet across
      {0, 0.9f, 0.9f, true},     // other purposes: the bounds answer
  };
  for (const auto& c : cases) {
    CCollisionInfo q;
    const CVector side(c.dx, 0, c.dz);
    q.setSegment(centre + side + CVector(0, 5, 0), centre + side - CVector(0, 5, 0));
    q.collisionClass = c.purpose;
    CActorCollisionQuery view(q);
    EXPECT_EQ(t->collidesWith(&view), c.hits) << c.purpose << " " << c.dx << " " << c.dz;
    if (!c.hits) { EXPECT_EQ(q.resultCount, 0) << c.dx << " " << c.dz; }  // nothing of the bounds left behind
    // For purpose 0 the bounds give the answer, so its hit point says nothing about the sphere.
    if (!c.hits || c.purpose == 0) continue;
    ASSERT_GE(q.resultCount, 1);
    const float top = std::sqrt(1.0f - c.dx * c.dx - c.dz * c.dz);
    EXPECT_NEAR(q.results[0].point.y, centre.y + top, 1e-3f) << c.dx << " " << c.dz;
    EXPECT_NEAR(q.results[0].point.x, centre.x + c.dx, 1e-3f);
    // The limit is the hit's fraction along the ten-foot segment, which starts 5 feet above the
    // centre. With a top of 0.8 that is (5 - 0.8) / 10 = 0.42.
    EXPECT_NEAR(q.limit, (5.0f - top) / 10.0f, 1e-4f);
  }
  // An object outside the limiting box adds nothing to the bounds: the
  // query misses them and never reaches its sphere.
  gPortalSet->bounds = CBoundingBox(CVector(500, 0, 500), CVector(600, 100, 600));
  // A frame of zero length passes no time but still recomputes the bounds against the moved set.
  t->process(0.0f);
  CCollisionInfo q;
  q.setSegment(centre + CVector(0, 5, 0), centre - CVector(0, 5, 0));
  q.collisionClass = 2;
  CActorCollisionQuery view(q);
  EXPECT_FALSE(t->collidesWith(&view));
  gPortalSet->bounds = savedSet;
}

}  // namespace

namespace {

TEST_F(BoxTestTest, ScriptsStartTheTurningGravityAndNameAMissingObject) {
  CBoxTest* t = make(0, false);
  ASSERT_TRUE(setUp(t)) << lastError.c_str();
  EXPECT_EQ(CBoxTest::getGravityMode(), kBoxTestGravityOff);
  callNativeWords("CBoxTest", "void messWithGravity2()", {getActorScriptRef(t)});
  EXPECT_EQ(CBoxTest::getGravityMode(), kBoxTestGravityStart);
  // The script call only requests the start; the next process() carries it out and moves the mode
  // on to turning.
  t->process(kSceneFrame);
  EXPECT_EQ(CBoxTest::getGravityMode(), kBoxTestGravityTurning);
  EXPECT_EQ(gravity()[0], 0.0f);  // the second variant
  for (const char* method : {"messWithGravity", "messWithGravity2"}) {
    bool called = false;
    // A reference word of 0 is the script's null object, and the error must name the method that
    // was called.
    callNativeWords("CBoxTest", (std::string("void ") + method + "()").c_str(), {0}, &called);
    EXPECT_EQ(takeNativeErrorText(), std::string("CBoxTest::") + method + " - called on NULL object");
  }
}

}  // namespace
