// An animal in a scene: the generated "animal" figure
// (bfm_writer/sample_creatures.h) on the character course, without an AI
// controller: its tables from the figure's names, the phase-matched gait
// switch and the table a running blend came from, the turn in place, the
// fall, its animation events, its capsule and its collision cylinder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "actors/damage_info.h"
#include "anim/skeleton.h"
#include "base/jobs/job_queue.h"
#include "base/core/str_list.h"
#include "bfm_writer/sample_creatures.h"
#include "characters/animal.h"
#include "characters/character_fixture.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "physics/actor_physics.h"
#include "entity/startup_registrations.h"
#include "physics/physics_manager.h"
#include "softbody/soft_body_sim.h"
#include "skinned/deformable_model_instance.h"

namespace {

// The course animal: capsule radius 1.0 and length 4.0; its fall clip is
// "Fall" (entry 78); a limp start is recorded instead of run.
class CCourseAnimal : public CAnimal {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  bool setup(String& error, CStrList* warnings) override {
    charInfoFilename = "Animal.cit";
    capsuleRadius = 1.0f;
    capsuleLength = 4.0f;
    if (!CAnimal::setup(error, warnings)) return false;
    loadLocomotionAnimations();
    loadIdleAnimation();
    loadAnimations();
    stateTable.set(78, find("Fall"));
    return true;
  }
  float findFloorHeight() override { return floorHeight; }
  // The launch push comes first, with no second impulse (as the character
  // base's pending launch does).
  void startRagdoll(const CVector* point, const CVector* impulse, int32_t bone) override {
    pushes.push_back(point != nullptr && impulse == nullptr ? *point : CVector(-1, -1, -1));
  }
  int32_t find(const char* name) const { return modelInstance.getSkeletonPtr()->findAnimation(name); }
  // What the animal is told of its contacts and what it runs of its own,
  // and where: a physics job's call is recorded and goes no further (the
  // actor base would end the program there).
  struct SHeard {
    std::string what;
    bool inJob;
    bool onTestThread;
  };
  bool heard(const char* what) {
    const bool inJob = CJobQueue::isRunningJob();
    heardList.push_back({what, inJob, std::this_thread::get_id() == testThread});
    return !inJob;
  }
  void processContacts(int32_t count, SHitInfo* records) override {
    if (heard("contacts")) CAnimal::processContacts(count, records);
  }
  bool getHurt(SDamageInfo* damage) override { return heard("hurt") && CAnimal::getHurt(damage); }
  void fireEvent(CEventCommand* event) override {
    if (heard(event == &deathEvent ? "death event" : "event")) CAnimal::fireEvent(event);
  }
  std::vector<SHeard> heardList;
  std::thread::id testThread = std::this_thread::get_id();
  float floorHeight = 0.0f;
  std::vector<CVector> pushes;
  static CEntityClassType s_classType;
};
int32_t s_courseAnimalVersion = 1;
CEntity* makeCourseAnimal() { return new CCourseAnimal(); }
CEntityClassType CCourseAnimal::s_classType("CCourseAnimal", makeCourseAnimal, &s_courseAnimalVersion, 1,
                                            &g_entityClass_CAnimal, sizeof(CCourseAnimal));

class AnimalScene : public CCharacterSceneTest {
 protected:
  void SetUp() override {
    CCharacterSceneTest::SetUp();
    CAnimal::registerClass();
    registerEntityClass(g_entityClassRegistry, CCourseAnimal::s_classType);
    if (CCourseAnimal::s_classType.getMemberCount() == 0) CCourseAnimal::s_classType.inheritFromParent();
    for (const bfm_writer::SSampleFile& f : bfm_writer::creatureFiles(bfm_writer::ECreature::kAnimal))
      writeFile(f.path, f.bytes);
    writeCib("Animal", cibFile("Animal.cit", {makeCibVariant("animal", "Default", 4)}));
  }
  CCourseAnimal* openAnimal() {
    openCourse(0, {{"Beast", "CCourseAnimal", {{"hitPoints", "10"}, {"maxHitPoints", "10"}}}});
    EXPECT_EQ(setupErrors.getCount(), 0) << (setupErrors.getCount() > 0 ? setupErrors.get(0) : "");
    auto* beast = static_cast<CCourseAnimal*>(asCharacter(game->findActorByName("Beast")));
    if (beast != nullptr) place(beast, CVector(-80, 0, 0));
    return beast;
  }
};

// The tables come from the figure's names: idle, the walk, run and
// injured-run rows straight, right and left, and the turns.
TEST_F(AnimalScene, TheTablesFollowTheSkeletonsNames) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  const struct {
    int32_t entry;
    const char* name;
  } entries[] = {{0, "Idle"},       {1, "Walk"},        {2, "WalkRight"},      {3, "WalkLeft"},
                 {7, "Run"},        {8, "RunRight"},    {9, "RunLeft"},        {18, "Right"},
                 {19, "Left"},      {32, "InjuredRun"}, {33, "InjuredRunRight"}, {34, "InjuredRunLeft"}};
  for (const auto& e : entries) EXPECT_EQ(a->stateTable[e.entry], a->find(e.name)) << e.name;
  for (int32_t entry : {4, 5, 6, 10, 11, 12, 20, 50}) EXPECT_EQ(a->stateTable[entry], -1) << entry;
}

// Frame 6 of the 11-frame straight walk is phase 0.6: the right walk
// starts at 0.4 of its 10 frames, frame 4.0, on the clip's own blend. While
// that blend runs the table it came from still names it a gait clip, even
// after the tables were refilled without it; once the blend is over only
// the current table counts.
TEST_F(AnimalScene, TheRightWalkStartsAtTheMirroredPhaseAndKeepsItsTable) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  const int32_t walk = a->find("Walk");
  const int32_t right = a->find("WalkRight");
  a->modelInstance.playAnimation(walk, 6.0f, 0.0f, 0);
  a->requestedAnimation = right;
  a->updateLocomotionAnimation();
  const SAnimLayer& layer = a->modelInstance.getLayer(0);
  EXPECT_EQ(layer.animation, right);
  EXPECT_FLOAT_EQ(layer.frame, 4.0f);
  EXPECT_FLOAT_EQ(layer.blendRate, 1.0f / 0.2f);  // the clip's own 0.2 s
  EXPECT_EQ(layer.previousAnimation, walk);
  // The right walk leaves the table; the blend still names the old one.
  a->gaitAnimations[eGaitWalk][eGaitRight] = -1;
  a->loadAnimations();
  EXPECT_EQ(a->stateTable[2], -1);
  EXPECT_TRUE(a->previousTableApplies(right));
  EXPECT_TRUE(a->isGaitAnimation(right));
  a->modelInstance.advance(0.25f);
  EXPECT_FALSE(a->previousTableApplies(right));
  EXPECT_FALSE(a->isGaitAnimation(right));
  a->requestedAnimation = -1;
}

// On the figure's clips (walk 2.0 ft in 1.0 s, run 6.0 ft in 0.5 s) with
// the weights at 0.5 each the animal moves 7.0 feet a second and plays 1.5
// times as fast; while the straight run is requested, five times as far.
// The weights move toward their targets by at most 2.0 a second.
TEST_F(AnimalScene, TheGaitBlendSetsSpeedAndPlaybackRate) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  a->modelInstance.playAnimation(a->find("Walk"), 0.0f, 0.0f, 0);
  a->locomotionInput = CVector(0, 0, 1);
  a->walkWeight = 0.5f;
  a->runWeight = 0.5f;
  CVector v;
  ASSERT_TRUE(a->getMotionDisplacement(0.1f, v));
  EXPECT_NEAR(v.z, 0.7f, 1e-5f);
  EXPECT_FLOAT_EQ(a->animSpeedScale, 1.5f);
  a->requestedAnimation = a->stateTable[7];
  ASSERT_TRUE(a->getMotionDisplacement(0.1f, v));
  EXPECT_NEAR(v.z, 3.5f, 1e-5f);
  a->requestedAnimation = -1;
  // Not a gait clip: no displacement from the blend.
  a->modelInstance.playAnimation(a->find("Idle"), 0.0f, 0.0f, 0);
  EXPECT_FALSE(a->getMotionDisplacement(0.1f, v));
  // From walk 0 toward a full-stick target of 0.928: 0.1 in 0.05 s.
  a->walkWeight = 0.0f;
  a->updateMotionControl(0.05f);
  EXPECT_NEAR(a->walkWeight, 0.1f, 1e-6f);
  EXPECT_NEAR(a->runWeight, 0.9f, 1e-6f);
  for (int32_t i = 0; i < 20; ++i) a->updateMotionControl(0.05f);
  EXPECT_NEAR(a->walkWeight, 1.0f - 0.7f / 9.7f, 1e-6f);
}

// Sideways only: the turn in place ("Right" for +x, "Left" for -x) holds
// the locomotion for 0.5 s; a forward stick walks.
TEST_F(AnimalScene, ATurnInPlaceHoldsChangesForHalfASecond) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  a->locomotionInput = CVector(1, 0, 0);
  EXPECT_EQ(a->getMoveAnimation(), a->find("Right"));
  EXPECT_FLOAT_EQ(a->animationHoldTimer, 0.5f);
  a->animationHoldTimer = 0.0f;
  a->locomotionInput = CVector(-1, 0, 0);
  EXPECT_EQ(a->getMoveAnimation(), a->find("Left"));
  a->locomotionInput = CVector(0, 0, 1);
  a->animationHoldTimer = 0.0f;
  EXPECT_EQ(a->getMoveAnimation(), a->find("Walk"));
  EXPECT_EQ(a->animationHoldTimer, 0.0f);
  // While the hold runs, nothing changes; then the walk starts.
  a->modelInstance.playAnimation(a->find("Right"), 0.0f, 0.0f, 0);
  a->animationHoldTimer = 0.5f;
  a->updateLocomotion();
  EXPECT_EQ(a->modelInstance.getLayer(0).animation, a->find("Right"));
  a->animationHoldTimer = 0.0f;
  a->updateLocomotion();
  EXPECT_EQ(a->modelInstance.getLayer(0).animation, a->find("Walk"));
}

// Exactly 10.0 feet above the floor nothing happens; higher, the fall clip
// plays and the animal goes limp pushed by 10 x its stick's x and z.
TEST_F(AnimalScene, MoreThanTenFeetUpTheAnimalFallsLimp) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  a->floorHeight = -10.0f;
  a->locomotionInput = CVector(0.5f, 0, -1);
  a->updateLocomotion();
  EXPECT_TRUE(a->pushes.empty());
  EXPECT_NE(a->modelInstance.getLayer(0).animation, a->find("Fall"));
  a->floorHeight = -10.01f;
  a->updateLocomotion();
  ASSERT_EQ(a->pushes.size(), 1u);
  EXPECT_EQ(a->pushes[0], CVector(5, 0, -10));
  EXPECT_EQ(a->modelInstance.getLayer(0).animation, a->find("Fall"));
}

// Event 200 launches along the frame's root motion at 20 feet a second,
// 210 stops the launch, 800 goes back to the idle.
TEST_F(AnimalScene, EventsLaunchStopAndReturnToIdle) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  a->modelInstance.playAnimation(a->find("Walk"), 0.0f, 0.0f, 0);
  a->modelInstance.advance(0.5f);  // 1.0 ft of the walk's root motion along z
  SAnimEvent e;
  e.kind = 0;
  e.number = 200;
  a->handleAnimationEvent(&e);
  EXPECT_NEAR(a->ragdollLaunch.z, 20.0f, 1e-4f);
  EXPECT_NEAR(a->ragdollLaunch.x, 0.0f, 1e-4f);
  e.number = 210;
  a->handleAnimationEvent(&e);
  EXPECT_EQ(a->ragdollLaunch, CVector(0, 0, 0));
  e.number = 800;
  a->handleAnimationEvent(&e);
  EXPECT_EQ(a->modelInstance.getLayer(0).animation, a->find("Idle"));
}

// Under a locked script animation no AI step takes the walk's root motion
// (2.0 feet a second along z): the animal moves by it once, 0.5 feet each
// quarter second, and the capsule step finds nothing of it left over.
TEST_F(AnimalScene, ALockedAnimationMovesTheAnimalByItsRootMotionOnce) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  const int32_t walk = a->find("Walk");
  a->modelInstance.playAnimation(walk, 0.0f, 0.0f, 0);
  a->lockAnimation(walk, false);
  const CVector start = a->getPosition();
  for (int32_t i = 1; i <= 3; ++i) {
    frame(a, 0.25f);
    EXPECT_EQ(a->modelInstance.getLayer(0).animation, walk);
    EXPECT_NEAR(a->getPosition().z - start.z, 0.5f * float(i), 1e-3f) << i;
    EXPECT_NEAR(a->getPosition().x - start.x, 0.0f, 1e-3f) << i;
    EXPECT_EQ(a->modelInstance.getRootTranslation(), CVector(0, 0, 0)) << i;
  }
}

// The capsule lies along the body: radius 1.0, length 4.0, end centres
// 1.2 up and 1.0 ahead and behind, turned with the animal.
TEST_F(AnimalScene, TheCapsuleLiesAlongTheBody) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  place(a, CVector(-80, 0, 5), 3.14159265358979f / 2.0f);
  CVector bottom, top;
  float r = 0.0f;
  ASSERT_TRUE(a->getCapsule(bottom, top, r));
  EXPECT_FLOAT_EQ(r, 1.0f);
  // Facing +x: local +z is world +x.
  EXPECT_NEAR(bottom.x, -79.0f, 1e-4f);
  EXPECT_NEAR(bottom.y, 1.2f, 1e-4f);
  EXPECT_NEAR(bottom.z, 5.0f, 1e-4f);
  EXPECT_NEAR(top.x, -81.0f, 1e-4f);
  EXPECT_NEAR(top.y, 1.2f, 1e-4f);
  EXPECT_NEAR(top.z, 5.0f, 1e-4f);
}

// Limp at rest (a soft body of no bones is at rest at once), a living
// animal gets its simulation back; a dead one, or one whose limp body is
// frozen, stays limp.
TEST_F(AnimalScene, ALivingAnimalAtRestGetsItsSimulationBack) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  const struct {
    bool dead, frozen, recovers;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    CSoftBodySim limp;
    limp.running = 1;
    limp.frozen = c.frozen ? 1 : 0;
    a->softBodySim = &limp;
    a->simMode = 1;
    a->deathState = c.dead ? kDeathStateDead : kDeathStateAlive;
    a->hitPoints = c.dead ? 0.0f : 10.0f;
    a->ignoreCharacterCollisions = false;
    g_frameStep = 0.05f;
    a->think(0.05f);
    EXPECT_EQ(a->simMode, c.recovers ? 0 : 1) << c.dead << c.frozen;
    EXPECT_TRUE(a->ignoreCharacterCollisions);
    a->softBodySim = nullptr;
  }
}

// With the main physics world the animal gets its cylinder: the character
// material, collide mask 0x400bf, owned by the animal.
class AnimalPhysicsScene : public AnimalScene {
 protected:
  void SetUp() override {
    AnimalScene::SetUp();
    startScenePhysics();
  }
  void TearDown() override {
    CPhysics::instance().waitForJobs();
    AnimalScene::TearDown();
    stopScenePhysics();
  }
};

TEST_F(AnimalPhysicsScene, TheCylinderHasTheCharacterMaterialAndMasks) {
  CCourseAnimal* a = openAnimal();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->collisionGeom, nullptr);
  EXPECT_EQ(rbGeomGetMaterial(a->collisionGeom), 12);
  EXPECT_EQ(rbGeomGetCollideBits(a->collisionGeom), 0x400bfu);
  EXPECT_EQ(rbGeomGetActor(a->collisionGeom), static_cast<CActor*>(a));
  float radius = 0.0f, length = 0.0f;
  rbGeomCylinderGetParams(a->collisionGeom, &radius, &length, nullptr);
  EXPECT_FLOAT_EQ(radius, 1.0f);
  EXPECT_FLOAT_EQ(length, 4.0f);
}

// A body of the "CVehicle" entry or of another class: a box of 50 lb.
class CStrikingProp : public CTestProp {
 public:
  explicit CStrikingProp(bool vehicle) : m_vehicle(vehicle) {}
  CEntityClassType* getClassType() const override {
    return m_vehicle ? &g_entityClass_CVehicle : CTestProp::getClassType();
  }
  bool m_vehicle;
};

struct SStrikeCase {
  bool vehicle;
  float speed;
  uint32_t category;           ///< the striking body's geom's category bits
  uint32_t collide;            ///< and its collide bits
  const char* heardAfterStep;  ///< what the animal runs once the game hands it the contacts; null: nothing
};

// What the characters' contact observer saw, and where.
struct SObserved {
  ECharacterContactEvent event;
  bool inJob;
  bool onTestThread;
};
std::vector<SObserved> gObserved;
std::thread::id gTestThread;

// A body driven into the animal meets its cylinder in the physics manager's
// step, whose jobs report the contact on the job queue's threads while the
// game's frame goes on; the animal hears of it only when the game hands out
// the queued contacts on the main thread after the step. A vehicle kills it
// there (the death event runs there); another body closing faster than 10
// feet per second hurts it there (the damage filter runs there). The
// characters' contact observer sees each of those where it runs. A body
// with a boat hull's masks (category 0x40000, collide 0x40085: the level,
// physics objects and box actors, boats) never pairs with the animal's
// cylinder (category 0x10), at any speed: the animal hears nothing.
TEST_F(AnimalPhysicsScene, AStruckAnimalHearsOfItOnTheMainThreadAfterThePhysicsStep) {
  setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
  gTestThread = std::this_thread::get_id();
  setCharacterContactObserver([](const CCharacter&, ECharacterContactEvent event) {
    gObserved.push_back({event, CJobQueue::isRunningJob(), std::this_thread::get_id() == gTestThread});
  });
  const SStrikeCase cases[] = {{true, 20.0f, 4, 0x10, "death event"},
                               {false, 40.0f, 4, 0x10, "hurt"},
                               {true, 40.0f, 0x40000, 0x40085, nullptr}};
  for (const SStrikeCase& t : cases) {
    SCOPED_TRACE(t.vehicle ? "a vehicle" : "a prop");
    SCOPED_TRACE(t.category);
    gObserved.clear();
    CCourseAnimal* a = openAnimal();
    ASSERT_NE(a, nullptr);
    // The cylinder has no body: it stands where the animal is, and moves
    // with it.
    place(a, CVector(-60, 0, 0));
    const float* at = rbGeomGetPosition(a->collisionGeom);
    EXPECT_EQ(CVector(at[0], at[1], at[2]), CVector(-60, 0, 0));
    EXPECT_EQ(rbGeomGetBody(a->collisionGeom), nullptr);

    CStrikingProp striker(t.vehicle);
    CPhysics& physics = CPhysics::instance();
    rbxBody* body = rbBodyCreate(physics.world);
    rbMass mass;
    rbMassSetBoxTotal(&mass, CPhysics::weightToMass(50.0f), 2.0f, 2.0f, 2.0f);
    rbBodySetMass(body, &mass);
    rbBodySetPosition(body, -66.0f, 1.0f, 0.0f);
    rbBodySetLinearVel(body, t.speed, 0.0f, 0.0f);
    rbBodySetActor(body, &striker);
    rbxGeom* box = rbCreateBox(reinterpret_cast<rbxGeom*>(physics.sweepSpace), 2.0f, 2.0f, 2.0f);
    rbGeomSetCategoryBits(box, t.category);
    rbGeomSetCollideBits(box, t.collide);
    rbGeomSetBody(box, body);
    rbGeomSetActor(box, &striker);
    rbBodyEnable(body);

    const size_t before = a->heardList.size();
    bool struck = false;
    for (int32_t frame = 0; frame < 30 && !struck; ++frame) {
      CPhysics::instance().beginFrameJobs();
      CPhysics::instance().frameUpdate();
      // The step has ended; the animal has heard nothing yet.
      ASSERT_EQ(a->heardList.size(), before) << "frame " << frame;
      ASSERT_EQ(a->deathState, kDeathStateAlive);
      game->processQueuedContacts();
      struck = a->heardList.size() > before;
    }
    if (t.heardAfterStep == nullptr) {
      // The body went right through the animal's place.
      EXPECT_GT(rbBodyGetPosition(body)[0], -50.0f);
      EXPECT_FALSE(struck);
      EXPECT_TRUE(gObserved.empty());
      EXPECT_EQ(a->deathState, kDeathStateAlive);
      rbGeomDestroy(box);
      rbBodyDestroy(body);
      continue;
    }
    ASSERT_TRUE(struck) << "the body never met the animal";
    const ECharacterContactEvent outcome =
        t.vehicle ? ECharacterContactEvent::Killed : ECharacterContactEvent::Hurt;
    ASSERT_EQ(gObserved.size(), 2u);
    EXPECT_EQ(gObserved[0].event, ECharacterContactEvent::Heard);
    EXPECT_EQ(gObserved[1].event, outcome);
    for (const SObserved& o : gObserved) {
      EXPECT_FALSE(o.inJob);
      EXPECT_TRUE(o.onTestThread);
    }
    std::vector<std::string> heard;
    for (size_t i = before; i < a->heardList.size(); ++i) {
      const CCourseAnimal::SHeard& h = a->heardList[i];
      heard.push_back(h.what);
      EXPECT_FALSE(h.inJob) << h.what;
      EXPECT_TRUE(h.onTestThread) << h.what;
    }
    EXPECT_EQ(heard, std::vector<std::string>({"contacts", t.heardAfterStep}));
    EXPECT_EQ(a->deathState, t.vehicle ? kDeathStateDead : kDeathStateAlive);
    rbGeomDestroy(box);
    rbBodyDestroy(body);
  }
  setCharacterContactObserver(nullptr);
  setPhysicsActorCast(nullptr);
}

}  // namespace
