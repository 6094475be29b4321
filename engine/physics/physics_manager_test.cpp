// The manager: job order of a frame, islands, rates and masses, level
// set-up and unload checks, the chunk space and the debug view.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "actors/actor_base.h"
#include "dynamics/contact_joint.h"
#include "dynamics/joint.h"
#include "dynamics/joint_group.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/object_stack.h"
#include "physics/actor_physics.h"
#include "physics/chunk_space.h"
#include "physics/level_collision.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_test_util.h"

namespace {

// The frame time source doubles as the probe of the job order: it is read
// at the start of each collide job, in startSolving before the islands and
// in finishSolving. Each read records (walk count, solver instances exist).
std::vector<std::pair<int32_t, bool>> gTrace;
float gProbeFrameTime = 1.0f / 60.0f;
float probe() {
  const CPhysics& p = CPhysics::instance();
  gTrace.emplace_back(p.world->walkCount, p.solverInstanceCount > 0);
  return gProbeFrameTime;
}

std::vector<std::pair<int32_t, bool>> traceOfOneFrame(float frameTime) {
  CPhysics& p = CPhysics::instance();
  gTrace.clear();
  gProbeFrameTime = frameTime;
  p.setFrameTimeSource(probe);
  p.beginFrameJobs();
  p.waitForJobs();
  p.setFrameTimeSource(nullptr);
  return gTrace;
}

rbxBody* floatingBody(CPhysicsScene& scene, float x) {
  rbxBody* b = scene.addBody(kGeomClassSphere, CVector(x, 50, 0), 0.5f);
  rbBodySetGravityScale(b, 0.0f);
  return b;
}

// A chain of n bodies joined by ball joints, enabled together.
void chain(CPhysicsScene& scene, int32_t n, float x) {
  rbxBody* prev = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    rbxBody* b = floatingBody(scene, x + static_cast<float>(i));
    if (prev) {
      rbxJoint* j = rbJointCreateBall(CPhysics::instance().world, nullptr);
      rbJointAttach(j, prev, b);
      rbJointSetBallAnchor(j, x + static_cast<float>(i) - 0.5f, 50, 0);
    }
    prev = b;
  }
}

void destroyAllJoints() {
  while (rbxJoint* j = CPhysics::instance().world->firstJoint) rbJointDestroy(j);
}

}  // namespace

TEST(PhysicsJobs, TheSecondHalfStepStartsAfterTheFirstsFinalJob) {
  CPhysicsScene scene(3);
  scene.addBody(kGeomClassBox, CVector(0, 5, 0));
  using T = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(traceOfOneFrame(1.0f / 60.0f), (T{{0, false}, {0, false}, {1, true}, {0, false}, {0, false}, {1, true}}));
  CPhysics::instance().frameUpdate();
  destroyAllBodies();
}

TEST(PhysicsJobs, AFrameTimeOfZeroOnlyCleansTheSpaceAndReachesTheEnd) {
  CPhysicsScene scene(2);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 5, 0));
  using T = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(traceOfOneFrame(0.0f), (T{{0, false}, {0, false}}));
  EXPECT_EQ(traceOfOneFrame(-1.0f), (T{{0, false}, {0, false}}));
  EXPECT_EQ(b->pos[1], 5.0f);
  EXPECT_FALSE(b->geoms->flags & kGeomFlagDirty);  // cleaned
  EXPECT_EQ(b->contacts, nullptr);
  destroyAllBodies();
}

TEST(PhysicsJobs, WithNoEnabledBodyTheNextJobIsReleasedAtOnce) {
  CPhysicsScene scene(2);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 5, 0));
  rbBodyDisable(b);
  static int calls = 0;
  calls = 0;
  rbGeomSetContactCallback(b->geoms, [](void*, rbxGeom*, void*) { ++calls; });
  const rbxObjectStack* stack = CPhysics::instance().contactGroup->current;
  using T = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(traceOfOneFrame(1.0f / 60.0f), (T{{0, false}, {0, false}, {0, false}, {0, false}}));
  EXPECT_EQ(CPhysics::instance().contactGroup->current, stack);  // no group switch
  EXPECT_EQ(calls, 0);
  destroyAllBodies();
}

TEST(PhysicsIslands, SmallIslandsMergeWithTheirSuccessors) {
  CPhysicsScene scene(2);
  chain(scene, 4, 40);
  chain(scene, 30, 0);
  chain(scene, 3, -10);  // enabled last: first in the enabled list
  scene.frames(1);
  const CPhysics& p = CPhysics::instance();
  EXPECT_EQ(p.lastIslandCountBeforeMerge, 3);
  EXPECT_EQ(p.lastIslandSizes, (std::vector<int32_t>{33, 4}));
  destroyAllJoints();
  destroyAllBodies();
}

TEST(PhysicsIslands, FreeBodiesMakeOneIsland) {
  CPhysicsScene scene(2);
  for (int32_t i = 0; i < 10; ++i) floatingBody(scene, 3.0f * static_cast<float>(i));
  scene.frames(1);
  EXPECT_EQ(CPhysics::instance().lastIslandSizes, (std::vector<int32_t>{10}));
  for (rbxBody* b = CPhysics::instance().world->firstEnabledBody; b; b = b->nextEnabled)
    EXPECT_EQ(b->islandNumber, INT32_MIN);
  destroyAllBodies();
}

TEST(PhysicsIslands, AJointedBodyWakesItsSleepingPartner) {
  CPhysicsScene scene(2);
  rbxBody* a = floatingBody(scene, 0);
  rbxBody* b = floatingBody(scene, 1);
  rbxJoint* j = rbJointCreateBall(CPhysics::instance().world, nullptr);
  rbJointAttach(j, a, b);
  rbBodyDisable(b);
  scene.frames(1);
  EXPECT_FALSE(b->flags & kBodyFlagDisabled);
  EXPECT_EQ(CPhysics::instance().lastIslandSizes, (std::vector<int32_t>{2}));
  rbJointDestroy(j);
  destroyAllBodies();
}

TEST(PhysicsManager, RatesAndMasses) {
  CPhysicsScene scene(1);
  CPhysics& p = CPhysics::instance();
  const struct {
    float rate, erp;
  } rates[] = {{30, 0.75f}, {30.5f, 0.5f}, {60, 0.5f}, {20, 0.75f}};
  for (const auto& r : rates) {
    p.setSimRate(r.rate);
    EXPECT_EQ(p.world->erp, r.erp) << r.rate;
    EXPECT_EQ(p.getHalfSimRate(), 0.5f * r.rate);
  }
  const struct {
    float pounds, mass;
  } masses[] = {{0, 0.0005f}, {0.5f, 0.0005f}, {150, 0.15f}, {20000, 10}};
  for (const auto& m : masses) EXPECT_FLOAT_EQ(CPhysics::weightToMass(m.pounds), m.mass) << m.pounds;
  EXPECT_FLOAT_EQ(CPhysics::massToWeight(0.15f), 150.0f);
  const float g[3] = {3, -4, 0};
  p.setGravity(g);
  EXPECT_FLOAT_EQ(p.gravityMagnitude, 5.0f);
  EXPECT_EQ(p.world->gravity[1], -4.0f);
  EXPECT_EQ(p.secondWorld->erp, 0.75f);
}

TEST(PhysicsManager, BeforeALevelTheSecondWorldRestsAndAPausedStepMakesABareGroup) {
  CJobQueue::init(2);
  initSweepMemory();
  CPhysics& p = CPhysics::instance();
  p.init();
  p.stepSecondWorld();
  EXPECT_EQ(p.secondContactGroup, nullptr);
  p.step(0.0f, 4);
  ASSERT_NE(p.contactGroup, nullptr);
  rbxJointGroup* bare = p.contactGroup;
  EXPECT_EQ(bare->stackA->first, nullptr);
  p.setupLevel();
  EXPECT_EQ(p.contactGroup, bare);
  p.makeSureWorldsAreEmpty();  // the world set is outside every space
  p.releaseLevel();
  p.shutdown();
  CJobQueue::shutdown();
}

TEST(PhysicsManagerDeathTest, FatalChecks) {
  EXPECT_DEATH(
      {
        CPhysicsScene scene(1);
        CPhysics::instance().init();
      },
      "CPhysics::init - World already created");
  EXPECT_DEATH(
      {
        CPhysicsScene scene(1);
        scene.addBody(kGeomClassBox, CVector(0, 1, 0));
        CPhysics::instance().makeSureWorldsAreEmpty();
      },
      "CPhysics::makeSureWorldIsEmpty - World is NOT empty");
  EXPECT_DEATH(
      {
        CPhysicsScene scene(1);
        CPhysics::instance().chunkSpace->collide2();
      },
      "rbxChunkSpace::collide2 - Not necessary");
}

TEST(ChunkSpace, MembersMeetOnlyTheLevel) {
  CPhysicsScene scene(1);
  CPhysics& p = CPhysics::instance();
  rbxBody* bodies[3];
  for (int32_t i = 0; i < 3; ++i) {
    bodies[i] = rbBodyCreate(p.secondWorld);
    rbxGeom* g = rbCreateBox(p.chunkSpace, 1, 1, 1);
    rbMass m;
    rbMassSetBoxTotal(&m, 0.01f, 1, 1, 1);
    rbBodySetMass(bodies[i], &m);
    rbGeomSetBody(g, bodies[i]);
    rbBodySetPosition(bodies[i], 0.5f * static_cast<float>(i), 2, 0);  // overlapping each other
    rbBodyEnable(bodies[i]);
  }
  rbGeomDisable(bodies[2]->geoms);
  for (int32_t f = 0; f < 60; ++f) p.stepSecondWorld();
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(bodies[i]->pos[1], 0.5f, 0.1f) << i;
    for (rbxContactNode* n = bodies[i]->prevContacts; n; n = n->next) EXPECT_EQ(n->block->geom2, p.worldSet);
  }
  EXPECT_LT(bodies[2]->pos[1], -10.0f);  // disabled geom: never tested, falls
  for (rbxBody* b : bodies) {
    rbGeomDestroy(b->geoms);
    rbBodyDestroy(b);
  }
  p.makeSureWorldsAreEmpty();
}

namespace {

struct SRecordingList : IPhysicsDisplayList {
  std::vector<std::pair<char, uint32_t>> shapes;
  void addSphere(const float*, float, uint32_t c) override { shapes.emplace_back('s', c); }
  void addBox(const float*, const float*, const float*, uint32_t c) override { shapes.emplace_back('b', c); }
  void addCapsule(const float*, const float*, float, float, uint32_t c) override { shapes.emplace_back('c', c); }
  void addCylinder(const float*, const float*, float, float, uint32_t c) override { shapes.emplace_back('y', c); }
  void addPolygon(const float*, int32_t, uint32_t c) override { shapes.emplace_back('p', c); }
};

}  // namespace

TEST(PhysicsDebugDraw, ColoursShowTheBodiesStates) {
  CPhysicsScene scene(1);
  CPhysics& p = CPhysics::instance();
  SRecordingList empty;
  p.debugDrawView(&empty, nullptr);
  EXPECT_TRUE(empty.shapes.empty());

  scene.addBody(kGeomClassSphere, CVector(0, 5, 0));  // awake
  rbxBody* idle = scene.addBody(kGeomClassBox, CVector(5, 5, 0));
  idle->idle = 0.5f;
  rbxBody* off = scene.addBody(kGeomClassCapsule, CVector(10, 5, 0));
  rbBodyDisable(off);
  rbxBody* locked = scene.addBody(kGeomClassCylinder, CVector(15, 5, 0));
  rbBodyLock(locked);
  rbxBody* geomOff = scene.addBody(kGeomClassSphere, CVector(20, 5, 0));
  rbGeomDisable(geomOff->geoms);
  rbxGeom* plane = rbCreatePlane(p.sweepSpace, 0, 1, 0, -5);
  SRecordingList list;
  p.debugDrawView(&list, nullptr);
  // Newest first: the plane, then the bodies in reverse order of creation.
  using S = std::vector<std::pair<char, uint32_t>>;
  EXPECT_EQ(list.shapes, (S{{'p', kDebugColourStaticEnabled},
                            {'s', kDebugColourGeomDisabled},
                            {'y', kDebugColourLocked},
                            {'c', kDebugColourBodyDisabled},
                            {'b', kDebugColourIdle},
                            {'s', kDebugColourAwake}}));
  rbGeomDestroy(plane);
  destroyAllBodies();
}

TEST(LevelBatches, TheThirtiethGeomQueuesTheBatchTheThirtyFirstOpensANewOne) {
  for (int32_t bodies : {30, 31}) {
    CPhysicsScene scene(2, false, false);
    // Sliding on the floor: moved, so not resting, in both half-steps.
    for (int32_t i = 0; i < bodies; ++i)
      rbBodySetLinearVel(scene.addBody(kGeomClassBox, CVector(-90.0f + 5.0f * static_cast<float>(i), 0.38f, 0)), 3, 0,
                         0);
    const int32_t before = levelBatchesQueued();
    scene.frames(1);
    // Two half-steps per frame.
    EXPECT_EQ(levelBatchesQueued() - before, bodies == 30 ? 2 : 4) << bodies;
    destroyAllBodies();
  }
}

TEST(LevelBatches, TwoSweptGeomsOfOneBodyAreCollidedDirectlyFurthestFirst) {
  CPhysicsScene scene(1);
  CPhysics& p = CPhysics::instance();
  rbxBody* b = rbBodyCreate(p.world);
  rbMass m;
  rbMassSetBoxTotal(&m, 0.01f, 1, 1, 1);
  rbBodySetMass(b, &m);
  rbxGeom* geoms[2];
  for (int32_t i = 0; i < 2; ++i) {
    geoms[i] = rbCreateSphere(p.sweepSpace, 0.05f);
    rbGeomSetBody(geoms[i], b);
    const float offset[3] = {i == 0 ? -0.5f : 0.5f, 0, 0};
    rbCreateGeomTransform(geoms[i], offset, nullptr);
  }
  rbBodySetPosition(b, 0, 5, 0);
  rbBodyEnable(b);
  rbBodySetLinearVel(b, 10, 0, 0);
  for (rbxGeom* g : geoms) g->prevPos[0] -= 0.2f;  // both moved: the swept test is needed

  static std::vector<rbxGeom*> order;
  order.clear();
  SSweepCollideContext& context = sweepCollideContext();
  context.callback = [](void*, rbxGeom* g, rbxGeom*) { order.push_back(g); };
  sweepLevelPass(context);
  EXPECT_EQ(order, (std::vector<rbxGeom*>{geoms[1], geoms[0]}));
  for (rbxGeom* g : geoms) EXPECT_FALSE(g->flags & (kGeomFlagMoved | kGeomFlagLevelCollided));
  destroyAllBodies();
}

TEST(PhysicsManager, BodyRotationAsTheGamesMatrix) {
  CMatrix none = bodyRotationToMatrix(nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(none.m[r][c], r == c ? 1.0f : 0.0f);
  CPhysicsScene scene(1);
  rbxBody* b = scene.addBody(kGeomClassBox, CVector(0, 5, 0));
  // A quarter turn about y: local x goes to world -z, local z to world x.
  const float q[4] = {std::sqrt(0.5f), 0, std::sqrt(0.5f), 0};
  rbBodySetQuaternion(b, q);
  const CMatrix m = bodyRotationToMatrix(b);
  CVector out;
  CMatrix::transformVector(out, m, CVector(1, 0, 0));
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.z, -1.0f, 1e-6f);
  float local[3] = {1, 0, 0}, world[3];
  rbMultiply0_331(world, b->R, local);
  EXPECT_NEAR(out.z, world[2], 1e-6f);
  destroyAllBodies();
}

// ------------------------------------------------ changes while the jobs run

namespace {

// Each read of the frame time (two collide jobs, two solves, two final jobs)
// takes a little while, so that a change made right after beginFrameJobs
// meets jobs that are still running.
float slowFrameTime() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 1.0f / 60.0f;
}

class CNamedActor final : public CActorBase {
 public:
  explicit CNamedActor(const char* name) { setName(name); }
  CEntityClassType* getClassType() const override { return &CActorBase::s_classType; }
};

CActor* asGeomActor(CActorBase* actor) { return reinterpret_cast<CActor*>(actor); }

// A small LCG, so that a failing run can be repeated exactly.
struct SStressRandom {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  int32_t below(int32_t n) { return static_cast<int32_t>((next() >> 8) % static_cast<uint32_t>(n)); }
  float range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f; }
};

void destroyBody(rbxBody* b) {
  while (rbxGeom* g = b->geoms) rbGeomDestroy(g);
  rbBodyDestroy(b);
}

}  // namespace

TEST(PhysicsWorldGuard, AChangeWhileTheJobsRunWaitsForThemAndIsNamed) {
  CPhysicsScene scene(3);
  CPhysics& p = CPhysics::instance();
  setPhysicsActorCast([](CActor* a) { return reinterpret_cast<CActorBase*>(a); });
  CNamedActor bass("Bass 3");
  static rbxBody *fish, *other, *chunk, *made;
  static rbxGeom *loose, *madeGeom;
  static rbxJoint* joint;
  fish = scene.addBody(kGeomClassCapsule, CVector(0, 2, 0));
  rbBodySetActor(fish, asGeomActor(&bass));
  other = scene.addBody(kGeomClassBox, CVector(10, 1, 0));
  chunk = rbBodyCreate(p.secondWorld);
  loose = rbCreateSphere(nullptr, 1.0f);  // in no space, on no body
  const struct {
    const char* operation;  // null: the change does not wait
    const char* actor;
    void (*change)();
  } cases[] = {
      {"rbBodySetPosition", "Bass 3", [] { rbBodySetPosition(fish, 5, 3, 5); }},
      {"rbGeomSetPosition", "Bass 3", [] { rbGeomSetPosition(fish->geoms, 0, 3, 0); }},
      {"rbBodyDisable", "Bass 3", [] { rbBodyDisable(fish); }},
      {"rbBodyEnable", "Bass 3", [] { rbBodyEnable(fish); }},
      {"rbGeomSetCollideBits", "Bass 3", [] { rbGeomSetCollideBits(fish->geoms, 0xffffffffu); }},
      {"CPhysics::addBodyToSweep", "Bass 3", [] { CPhysics::instance().addBodyToSweep(fish); }},
      {"rbBodyCreate", "", [] { made = rbBodyCreate(CPhysics::instance().world); }},
      {"rbxSpace::add", "", [] { madeGeom = rbCreateSphere(CPhysics::instance().sweepSpace, 0.5f); }},
      {"rbGeomDestroy", "", [] { rbGeomDestroy(madeGeom); }},
      {"rbBodyDestroy", "", [] { rbBodyDestroy(made); }},
      {"rbJointInitRecord", "", [] { joint = rbJointCreateBall(CPhysics::instance().world, nullptr); }},
      {"rbJointAttach", "", [] { rbJointAttach(joint, fish, other); }},
      {"rbJointDestroy", "", [] { rbJointDestroy(joint); }},
      {"rbWorldSetGravity", "",
       [] {
         const float g[3] = {0, -32, 0};
         CPhysics::instance().setGravity(g);
       }},
      // The second world is stepped on the main thread; a geom in no space
      // and on no body belongs to no step.
      {nullptr, "", [] { rbBodySetPosition(chunk, 1, 2, 3); }},
      {nullptr, "", [] { rbGeomSetPosition(loose, 1, 2, 3); }},
      {nullptr, "", [] { rbGeomDestroy(nullptr); }},  // ignored, as ever
  };
  p.setFrameTimeSource(slowFrameTime);
  for (const auto& c : cases) {
    p.frameUpdate();
    const int32_t before = p.lateChanges.count;
    p.beginFrameJobs();
    c.change();
    if (c.operation) {
      // The change came after the frame's last job.
      EXPECT_TRUE(p.waitObject.isEmpty()) << c.operation;
      EXPECT_FALSE(p.jobsQueued()) << c.operation;
      EXPECT_EQ(p.lateChanges.count, before + 1) << c.operation;
      EXPECT_STREQ(p.lateChanges.operation, c.operation);
      EXPECT_STREQ(p.lateChanges.actor, c.actor) << c.operation;
    } else {
      EXPECT_TRUE(p.jobsQueued());
      EXPECT_EQ(p.lateChanges.count, before);
    }
  }
  p.frameUpdate();
  // Outside the window nothing waits or counts.
  const int32_t before = p.lateChanges.count;
  rbBodySetPosition(fish, 0, 2, 0);
  EXPECT_EQ(p.lateChanges.count, before);
  p.setFrameTimeSource(nullptr);
  setPhysicsActorCast(nullptr);
  rbBodyDestroy(chunk);
  rbGeomDestroy(loose);
  destroyAllBodies();
}

// The game thread moves, makes and destroys bodies, geoms and joints right
// after each frame's jobs are queued. Every frame's first change waits for
// the jobs and the rest of the frame's changes find them done; at the end the
// world and the sweep-and-prune set are empty. Run under the address
// sanitizer, a change that reached the sweep space under the jobs shows as a
// use after free or as a geom left in the space.
TEST(PhysicsWorldGuard, GameThreadChangesWhileTheJobsRunLeaveAnEmptyWorld) {
  CPhysicsScene scene(3);
  CPhysics& p = CPhysics::instance();
  SStressRandom random{12345};
  std::vector<rbxBody*> bodies;
  std::vector<rbxJoint*> joints;
  auto spawn = [&] {
    const CVector at(random.range(-60, 60), random.range(1, 15), random.range(-60, 60));
    bodies.push_back(scene.addBody(random.below(5), at, random.range(0.5f, 2.0f)));
  };
  for (int32_t i = 0; i < 40; ++i) spawn();
  constexpr int32_t kFrames = 300;
  const int32_t before = p.lateChanges.count;
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    p.frameUpdate();
    p.beginFrameJobs();
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t op = random.below(bodies.size() < 20 ? 2 : 7);
      rbxBody* b = bodies.empty() ? nullptr : bodies[random.below(static_cast<int32_t>(bodies.size()))];
      switch (op) {
        case 0:
        case 1:
          spawn();
          break;
        case 2:  // a warp: a new place and a push
          rbBodySetPosition(b, random.range(-60, 60), random.range(1, 15), random.range(-60, 60));
          rbBodySetLinearVel(b, random.range(-5, 5), random.range(-5, 5), random.range(-5, 5));
          rbBodyEnable(b);
          break;
        case 3: {  // the body goes, and the joints with it
          for (size_t j = 0; j < joints.size();) {
            if (rbJointGetBody(joints[j], 0) == b || rbJointGetBody(joints[j], 1) == b) {
              rbJointDestroy(joints[j]);
              joints.erase(joints.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
              ++j;
            }
          }
          destroyBody(b);
          bodies.erase(std::find(bodies.begin(), bodies.end(), b));
          break;
        }
        case 4:  // the geom leaves the broad phase, or comes back
          if (rbGeomIsEnabled(b->geoms)) {
            rbGeomDisable(b->geoms);
          } else {
            rbGeomEnable(b->geoms);
          }
          break;
        case 5: {  // joined to another body
          rbxBody* o = bodies[random.below(static_cast<int32_t>(bodies.size()))];
          if (o == b) break;
          rbxJoint* j = rbJointCreateBall(p.world, nullptr);
          rbJointAttach(j, b, o);
          rbJointSetBallAnchor(j, b->pos[0], b->pos[1], b->pos[2]);
          joints.push_back(j);
          break;
        }
        default:  // a second geom on the body
          rbGeomSetBody(rbCreateSphere(p.sweepSpace, 0.3f), b);
          break;
      }
    }
  }
  p.frameUpdate();
  EXPECT_EQ(p.lateChanges.count - before, kFrames);
  for (rbxJoint* j : joints) rbJointDestroy(j);
  for (rbxBody* b : bodies) destroyBody(b);
  p.makeSureWorldsAreEmpty();
  EXPECT_EQ(p.world->bodyCount, 0);
  EXPECT_EQ(g_sweepObjects->count, 0u);
  EXPECT_EQ(p.sweepSpace->first, nullptr);
}
