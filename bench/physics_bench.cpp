// Physics manager benchmark: a plain program that runs whole frames through
// CPhysics::beginFrameJobs and CPhysics::frameUpdate (two half-steps of
// 1/120 s per 1/60 s frame) on 1 and 5 job-queue workers, and prints ms per
// frame. When the build found Bullet, the same scenes run through its public
// API beside ours: the same floor triangles (a static triangle mesh), the
// same bodies, two sub-steps of 1/120 s per frame and the iteration count
// our solver chose. Run by hand: build/bench/bench_physics
//
// Scenes (10 s each): a stack of 10 boxes (with the top box's drift in
// both), 500 mixed bodies dropped on the floor (with heap allocations per
// frame once the pile rests), 50 jointed chains of 8 capsules on the floor.
//
// Heap allocations are counted by wrapping malloc and calloc at link time
// (operator new goes through malloc here), so every allocation of the
// engine's code is seen.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/jobs/job_queue.h"
#include "bvt_writer/bvt_writer.h"
#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/joint_kinds.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "physics/sweep_space.h"
#include "world/bounding_volume_tree.h"
#include "world/bvt_query.h"

#ifdef HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {
// Shared by every thread that allocates, so it is atomic; relaxed order is enough because readers
// only need a total, not an ordering with other memory. The constant initial value is in place
// before any code runs, so early allocations are counted correctly.
std::atomic<int64_t> gMallocs{0};
}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t n, size_t size);
// With the linker's wrap option, calls to malloc land here and __real_malloc reaches the library's
// own. C linkage keeps the two names exactly as the linker expects them. Nothing in the body may
// allocate, or the wrapper would call itself without end.
void* __wrap_malloc(size_t size) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t n, size_t size) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(n, size);
}
}

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 600;  // 10 s
// Half the floor's width: it spans -100 to 100 in x and z. Keep it a multiple of 5, or the last
// row of 10-unit cells in floorTriangles overshoots the edge.
constexpr float kHalf = 100.0f;
// Total mass given to each moving body in both engines, whatever its shape.
constexpr float kMassUnits = 0.01f;  // 10 pounds

// The values index kSceneNames, so the two lists must keep the same order.
enum EScene { eStack, ePile, eChains };
const char* const kSceneNames[] = {"stack of 10 boxes", "500 mixed bodies", "50 chains of 8 capsules"};

struct STriangle3 {
  CVector v[3];
};

std::vector<STriangle3> floorTriangles() {
  std::vector<STriangle3> out;
  // 20 steps each way and two triangles per cell give 800 triangles.
  for (float x = -kHalf; x < kHalf; x += 10.0f)
    for (float z = -kHalf; z < kHalf; z += 10.0f) {
      // Both halves of a cell are wound so that (v1 - v0) x (v2 - v0) points up the y axis; for
      // the cell at the origin each product is (0, 100, 0). Swapping two corners would turn that
      // half face down.
      out.push_back({{CVector(x, 0, z), CVector(x + 10, 0, z + 10), CVector(x + 10, 0, z)}});
      out.push_back({{CVector(x, 0, z), CVector(x, 0, z + 10), CVector(x + 10, 0, z + 10)}});
    }
  return out;
}

// One body of the scenes: kind 0 sphere, 1 box, 2 capsule, 3 cylinder, 4
// octahedron; position and, for chains, the link to the previous body.
struct SBodyPlan {
  int kind;
  CVector at;
  float side;  // boxes: cube side (0: the mixed box 1 x 0.8 x 1.2)
  // Refers to an earlier entry of the same plan, because both engines look the body up while they
  // are still adding bodies.
  int linkTo;  // index of the body it is joined to, -1 none
  // World position of the joint; read only when linkTo is 0 or more.
  CVector anchor;
  bool chainLink;  // capsules of the chains are shorter (ends touch)
};

std::vector<SBodyPlan> sceneBodies(EScene scene) {
  std::vector<SBodyPlan> out;
  if (scene == eStack) {
    // Box i is centred at 0.5 + i, so it fills the height from i to i + 1 and starts exactly in
    // touch with its neighbours, with no gap to fall through.
    for (int i = 0; i < 10; ++i) out.push_back({1, CVector(0, 0.5f + static_cast<float>(i), 0), 1.0f, -1, {}, false});
  } else if (scene == ePile) {
    for (int i = 0; i < 25; ++i)
      for (int k = 0; k < 20; ++k) {
        // A running number picks the shape and the height: n = 23 (i = 1, k = 3) gives kind 3, a
        // cylinder, at height 1.5 + 0.5 * 2 = 2.5. The 6-unit grid keeps bodies apart at the start
        // and well inside the floor, with x from -75 to 69 and z from -60 to 54.
        const int n = i * 20 + k;
        out.push_back({n % 5, CVector(-75.0f + 6.0f * i, 1.5f + 0.5f * static_cast<float>(n % 3), -60.0f + 6.0f * k),
                       0.0f, -1, {}, false});
      }
  } else {
    for (int c = 0; c < 50; ++c) {
      const float x = -75.0f + 3.0f * static_cast<float>(c);
      for (int i = 0; i < 8; ++i) {
        const float z = -4.0f + 1.0f * static_cast<float>(i);
        // The link index is worked out before the push, so size() - 1 is the previous capsule; the
        // first of each chain gets -1 and stays unjoined to the chain before it. Centres are 1
        // apart and the anchor lies halfway, where the rounded ends meet: half of 0.4 plus the
        // radius 0.3 makes 0.5.
        out.push_back({2, CVector(x, 1.0f, z), 0.0f, i > 0 ? static_cast<int>(out.size()) - 1 : -1,
                       CVector(x, 1.0f, z - 0.5f), true});
      }
    }
  }
  return out;
}

// Filled by runOurs and runBullet alike. Both start from a zeroed value, so the iterations and
// allocations that runBullet does not measure stay 0.
struct SResult {
  double msPerFrame;
  double msFirstSecond;  // the first 60 frames, while everything moves
  // Horizontal distance moved by the last body of the plan. It is worked out for every scene but
  // means the top box only in the stack.
  float topDrift;
  // The largest count seen over the timed frames, not an average.
  int iterations;
  double allocationsPerFrame;
  int sleeping;
};

// ------------------------------------------------------------------ ours

struct SOurLevel {
  std::unique_ptr<CBoundingVolumeTree> tree;
  SBvtPart part{2, 0, -1};
  // The record points at part, and build() makes room point at the tree and the record. The object
  // must therefore stay where it is after build(), and outlive the destroySetTree call in runOurs.
  SBvtRoomRecord record{0, &part, 1, nullptr, 0};
  SBvtRoom room{};
  void build(const std::vector<STriangle3>& tris) {
    std::vector<SBvtSoupTriangle> soup;
    for (const STriangle3& t : tris) {
      SBvtSoupTriangle s{};
      s.v[0] = t.v[0], s.v[1] = t.v[1], s.v[2] = t.v[2];
      soup.push_back(s);
    }
    // The floor is written out as a binary block and read back through the stream, so the tree
    // comes from the loader just as stored data would. The bytes have to stay alive until
    // loadBinary returns.
    const std::vector<uint8_t> bytes = writeBvtBlock(soup);
    tree = std::make_unique<CBoundingVolumeTree>();
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    tree->loadBinary(&in, 0);
    room.tree = tree.get();
    // The floor is flat, so the box is given height of its own, from -1 to 40, to hold the bodies
    // above it.
    room.box = CBoundingBox(CVector(-kHalf, -1, -kHalf), CVector(kHalf, 40, kHalf));
    room.record = reinterpret_cast<intptr_t>(&record);
    CBoundingVolumeTree::buildSetBVT(&room, 1);
  }
};

// Needs CPhysics::init to have run, since the body goes into its world and the geom into its sweep
// space. The sizes must match the shapes in runBullet, or the two engines would be timed on
// different scenes.
rbxBody* ourBody(const SBodyPlan& s) {
  CPhysics& p = CPhysics::instance();
  rbxBody* b = rbBodyCreate(p.world);
  rbMass m;
  rbxGeom* g = nullptr;
  switch (s.kind) {
    case 0:
      g = rbCreateSphere(p.sweepSpace, 0.5f);
      rbMassSetSphere(&m, 1, 0.5f);
      break;
    case 1: {
      const float lx = s.side > 0 ? s.side : 1.0f, ly = s.side > 0 ? s.side : 0.8f, lz = s.side > 0 ? s.side : 1.2f;
      g = rbCreateBox(p.sweepSpace, lx, ly, lz);
      rbMassSetBox(&m, 1, lx, ly, lz);
      break;
    }
    case 2:
      g = rbCreateCapsule(p.sweepSpace, 0.3f, s.chainLink ? 0.4f : 1.0f);
      rbMassSetCapsule(&m, 1, 3, 0.3f, 1.0f);
      break;
    case 3:
      g = rbCreateCylinder(p.sweepSpace, 0.4f, 1.0f);
      rbMassSetCylinder(&m, 1, 2, 0.4f, 1.0f);
      break;
    default: {
      const float r = 0.6f;
      // Six corners at distance r along the axes, in the order +x, -x, +y, -y, +z, -z.
      const float v[18] = {r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r};
      // Eight faces, three corner indices each, all wound to face outwards: 0, 2, 4 joins +x, +y
      // and +z, and its normal points along (1, 1, 1).
      const uint16_t t[24] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
      g = rbCreateConvex(p.sweepSpace, v, 6, t, 8, nullptr, nullptr);
      rbMassSetSphere(&m, 1, 0.3f);
      break;
    }
  }
  // The shapes above were weighed at density 1; this rescales each result to the common total, so
  // only the way the mass is spread still depends on the shape.
  rbMassAdjust(&m, kMassUnits);
  rbBodySetMass(b, &m);
  rbGeomSetBody(g, b);
  rbBodySetPosition(b, s.at.x, s.at.y, s.at.z);
  rbBodyEnable(b);
  return b;
}

// Sets up the whole engine, runs one scene and takes everything down again, so that runs with
// different worker counts do not share state. The teardown goes roughly backwards through the
// setup: joints, geoms, bodies, manager, sweep objects, tree set and finally the job queue.
SResult runOurs(EScene scene, int workers) {
  CJobQueue::init(workers + 1);
  SOurLevel level;
  level.build(floorTriangles());
  initSweepMemory();
  g_sweepObjects->reset();
  const float box[6] = {-kHalf, -50.0f, -kHalf, kHalf, 200.0f, kHalf};
  buildSweepLevelData(box);
  CPhysics& p = CPhysics::instance();
  p.init();
  p.setupLevel();
  p.setFrameTime(kFrame);
  const std::vector<SBodyPlan> plans = sceneBodies(scene);
  std::vector<rbxBody*> bodies;
  for (const SBodyPlan& s : plans) {
    bodies.push_back(ourBody(s));
    if (s.linkTo >= 0) {
      rbxJoint* j = rbJointCreateBall(p.world, nullptr);
      // The partner is already in bodies because links point backwards. Attaching comes before the
      // anchor, which is a world point that the joint has to relate to both bodies where they now
      // stand.
      rbJointAttach(j, bodies[static_cast<size_t>(s.linkTo)], bodies.back());
      rbJointSetBallAnchor(j, s.anchor.x, s.anchor.y, s.anchor.z);
    }
  }
  const CVector top = plans.back().at;
  int iterations = 0;
  const auto t0 = std::chrono::steady_clock::now();
  SResult r{};
  // Each pass finishes a frame and then starts the jobs of the next one, so the first frameUpdate
  // has no jobs begun before it. The solver's count is read between the two calls.
  for (int f = 0; f < kFrames; ++f) {
    p.frameUpdate();
    if (f == 60)
      r.msFirstSecond = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 60;
    if (p.lastSolverIterations > iterations) iterations = p.lastSolverIterations;
    p.beginFrameJobs();
  }
  // Completes the jobs begun by the loop's last pass, inside the timed span, so nothing is pending
  // when the figures are taken.
  p.frameUpdate();
  const auto t1 = std::chrono::steady_clock::now();
  r.msPerFrame = std::chrono::duration<double, std::milli>(t1 - t0).count() / kFrames;
  const rbxBody* last = bodies.back();
  r.topDrift = std::sqrt((last->pos[0] - top.x) * (last->pos[0] - top.x) + (last->pos[2] - top.z) * (last->pos[2] - top.z));
  r.iterations = iterations;
  // The pile has had 10 s to settle, so the next 60 frames show the steady state. The difference
  // of two readings leaves out setup, and it includes allocations made on the workers.
  const int64_t before = gMallocs.load();
  for (int f = 0; f < 60; ++f) {
    p.beginFrameJobs();
    p.frameUpdate();
  }
  r.allocationsPerFrame = static_cast<double>(gMallocs.load() - before) / 60.0;
  for (const rbxBody* b : bodies) r.sleeping += (b->flags & kBodyFlagDisabled) ? 1 : 0;
  while (rbxJoint* j = p.world->firstJoint) rbJointDestroy(j);
  // The joints are already gone, so no joint refers to a body being freed. The inner loop takes
  // the head of the body's list until it is null, which relies on rbGeomDestroy unlinking the
  // geom.
  for (rbxBody* b : bodies) {
    while (rbxGeom* g = b->geoms) rbGeomDestroy(g);
    rbBodyDestroy(b);
  }
  p.shutdown();
  g_sweepObjects->reset();
  CBoundingVolumeTree::destroySetTree();
  CJobQueue::shutdown();
  return r;
}

#ifdef HAVE_BULLET
// ------------------------------------------------------------------ Bullet

SResult runBullet(EScene scene, int iterations) {
  // The world keeps pointers to the four objects declared before it. Locals are destroyed in
  // reverse order, so declaring them first lets them outlive it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  // Lengths are in feet, hence 32 and not 9.81.
  world.setGravity(btVector3(0, -32, 0));
  world.getSolverInfo().m_numIterations = iterations;

  btTriangleMesh mesh;
  for (const STriangle3& t : floorTriangles())
    mesh.addTriangle(btVector3(t.v[0].x, t.v[0].y, t.v[0].z), btVector3(t.v[1].x, t.v[1].y, t.v[1].z),
                     btVector3(t.v[2].x, t.v[2].y, t.v[2].z));
  // The shape reads the triangles through the mesh it is given, so mesh must live as long as the
  // shape.
  btBvhTriangleMeshShape floorShape(&mesh, true);
  // A mass of 0 makes a Bullet body static.
  btRigidBody floor(0, nullptr, &floorShape);
  world.addRigidBody(&floor);

  btSphereShape sphere(0.5f);
  // Bullet takes half extents for boxes and cylinders: 0.5, 0.4, 0.6 is the 1 x 0.8 x 1.2 box of
  // ourBody.
  btBoxShape mixedBox(btVector3(0.5f, 0.4f, 0.6f));
  btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
  btCapsuleShapeZ capsule(0.3f, 1.0f);
  // The height leaves out the round caps, so a link is 0.4 + 2 * 0.3 = 1 long, the spacing of the
  // chain. The Z variant lies along the chain's direction.
  btCapsuleShapeZ link(0.3f, 0.4f);
  btCylinderShape cylinder(btVector3(0.4f, 0.5f, 0.4f));
  btConvexHullShape octa;
  for (const btVector3& v : {btVector3(0.6f, 0, 0), btVector3(-0.6f, 0, 0), btVector3(0, 0.6f, 0),
                             btVector3(0, -0.6f, 0), btVector3(0, 0, 0.6f), btVector3(0, 0, -0.6f)})
    octa.addPoint(v);

  const std::vector<SBodyPlan> plans = sceneBodies(scene);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  for (const SBodyPlan& s : plans) {
    // Bodies of one kind share a single shape. The casts give both arms of each choice a common
    // pointer type.
    btCollisionShape* shape = s.kind == 0   ? static_cast<btCollisionShape*>(&sphere)
                              : s.kind == 1 ? (s.side > 0 ? &cube : &mixedBox)
                              : s.kind == 2 ? (s.chainLink ? static_cast<btCollisionShape*>(&link) : &capsule)
                              : s.kind == 3 ? static_cast<btCollisionShape*>(&cylinder)
                                            : &octa;
    btVector3 inertia;
    shape->calculateLocalInertia(kMassUnits, inertia);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(s.at.x, s.at.y, s.at.z));
    btRigidBody::btRigidBodyConstructionInfo info(kMassUnits, nullptr, shape, inertia);
    // There is no motion state to supply the start position, so it is passed through the
    // construction info.
    info.m_startWorldTransform = t;
    info.m_friction = 0.82f;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    if (s.linkTo >= 0) {
      btRigidBody& a = *bodies[static_cast<size_t>(s.linkTo)];
      btRigidBody& b = *bodies.back();
      const btVector3 pivot(s.anchor.x, s.anchor.y, s.anchor.z);
      // The constraint wants the pivot in each body's own frame, so the world point goes through
      // the inverse transforms. For a chain this gives (0, 0, 0.5) on the earlier link and (0, 0,
      // -0.5) on the later.
      joints.push_back(std::make_unique<btPoint2PointConstraint>(
          a, b, a.getWorldTransform().inverse() * pivot, b.getWorldTransform().inverse() * pivot));
      // The true switches off collision between the two linked bodies, whose ends touch at the
      // joint.
      world.addConstraint(joints.back().get(), true);
    }
  }
  const CVector top = plans.back().at;
  const auto t0 = std::chrono::steady_clock::now();
  SResult r{};
  for (int f = 0; f < kFrames; ++f) {
    if (f == 60)
      r.msFirstSecond = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 60;
    // The fixed step is exactly half the frame, so every call runs two sub-steps with no time left
    // over.
    world.stepSimulation(kFrame, 2, kFrame * 0.5f);
  }
  const auto t1 = std::chrono::steady_clock::now();
  r.msPerFrame = std::chrono::duration<double, std::milli>(t1 - t0).count() / kFrames;
  const btVector3 p = bodies.back()->getWorldTransform().getOrigin();
  r.topDrift = std::sqrt((p.x() - top.x) * (p.x() - top.x) + (p.z() - top.z) * (p.z() - top.z));
  for (const auto& b : bodies) r.sleeping += b->isActive() ? 0 : 1;
  // Constraints, bodies and floor were declared after the world and die before it, so they are
  // taken out by hand; constraints go first because they refer to the bodies.
  for (auto& j : joints) world.removeConstraint(j.get());
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
  return r;
}
#endif

}  // namespace

int main() {
  std::printf("Physics manager: whole frames (two half-steps of 1/120 s), 10 s per scene\n");
  for (EScene scene : {eStack, ePile, eChains}) {
    const SResult one = runOurs(scene, 1);
    const SResult five = runOurs(scene, 5);
    std::printf("%s:\n", kSceneNames[scene]);
    std::printf("  ours   1 worker  %8.3f ms/frame   5 workers %8.3f ms/frame   iterations %d   asleep %d\n",
                one.msPerFrame, five.msPerFrame, five.iterations, five.sleeping);
    std::printf("         first second: 1 worker %8.3f ms/frame   5 workers %8.3f ms/frame\n", one.msFirstSecond,
                five.msFirstSecond);
    std::printf("  ours   heap allocations per frame after 10 s: %.2f\n", five.allocationsPerFrame);
    if (scene == eStack) std::printf("  ours   top box drift over 10 s: %.4f ft\n", five.topDrift);
#ifdef HAVE_BULLET
    // Bullet gets the peak iteration count of the run on 5 workers, so both solvers are allowed
    // similar effort; 10 stands in if that run reported none.
    const SResult bullet = runBullet(scene, five.iterations > 0 ? five.iterations : 10);
    std::printf("  Bullet           %8.3f ms/frame   (ours on 5 workers / Bullet: %.2f, on 1 worker: %.2f)   asleep %d\n",
                bullet.msPerFrame, five.msPerFrame / bullet.msPerFrame, one.msPerFrame / bullet.msPerFrame,
                bullet.sleeping);
    std::printf("         first second: %8.3f ms/frame (ratio on 5 workers %.2f)\n", bullet.msFirstSecond,
                five.msFirstSecond / bullet.msFirstSecond);
    if (scene == eStack) std::printf("  Bullet top box drift over 10 s: %.4f ft\n", bullet.topDrift);
#endif
  }
  return 0;
}
