#pragma once

// Fixture of the physics manager's tests: a fake level built in memory (a
// tessellated floor, a ramp and a thin floor high above the ground), the job
// queue with a chosen worker count, the object set over the level's box and
// the manager initialised and set up for the level; bodies of every geom
// class dropped through the manager's frame calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/jobs/job_queue.h"
#include "bvt_writer/bvt_writer.h"
#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "physics/sweep_space.h"
#include "world/bounding_volume_tree.h"
#include "world/bvt_query.h"

/// Ground at y = 0 over x, z in [-kFloorHalf, kFloorHalf], 10-foot squares.
constexpr float kFloorHalf = 100.0f;
/// The thin floor: one quad at y = kThinFloorY over x, z in [60, 80].
constexpr float kThinFloorY = 30.0f;

struct SFakeLevel {
  std::unique_ptr<CBoundingVolumeTree> tree;
  SBvtPart part{2, 0, -1};
  SBvtRoomRecord record{0, &part, 1, nullptr, 0};
  SBvtRoom room{};

  static void quad(std::vector<SBvtSoupTriangle>& soup, CVector a, CVector b, CVector c, CVector d) {
    // Counter-clockwise seen from above: normals point up.
    SBvtSoupTriangle t{};
    t.v[0] = a, t.v[1] = c, t.v[2] = b;
    soup.push_back(t);
    t.v[0] = a, t.v[1] = d, t.v[2] = c;
    soup.push_back(t);
  }

  void build(bool withRamp = true, bool withThinFloor = true) {
    std::vector<SBvtSoupTriangle> soup;
    for (float x = -kFloorHalf; x < kFloorHalf; x += 10.0f)
      for (float z = -kFloorHalf; z < kFloorHalf; z += 10.0f)
        quad(soup, CVector(x, 0, z), CVector(x + 10, 0, z), CVector(x + 10, 0, z + 10), CVector(x, 0, z + 10));
    if (withRamp)  // rises from y 0 at x = -80 to y 10 at x = -60, z in [-80, -60]
      quad(soup, CVector(-80, 0, -80), CVector(-60, 10, -80), CVector(-60, 10, -60), CVector(-80, 0, -60));
    if (withThinFloor)
      quad(soup, CVector(60, kThinFloorY, 60), CVector(80, kThinFloorY, 60), CVector(80, kThinFloorY, 80),
           CVector(60, kThinFloorY, 80));
    const std::vector<uint8_t> bytes = writeBvtBlock(soup);
    tree = std::make_unique<CBoundingVolumeTree>();
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    tree->loadBinary(&in, 0);
    room.tree = tree.get();
    room.box = CBoundingBox(CVector(-kFloorHalf, -1, -kFloorHalf), CVector(kFloorHalf, 40, kFloorHalf));
    room.record = reinterpret_cast<intptr_t>(&record);
    CBoundingVolumeTree::buildSetBVT(&room, 1);
    CBoundingVolumeTree::invalidateTriangleCaches();
  }
  ~SFakeLevel() { CBoundingVolumeTree::destroySetTree(); }
};

/// The manager over a fake level with the given worker count.
class CPhysicsScene {
 public:
  explicit CPhysicsScene(int32_t workers, bool withRamp = true, bool withThinFloor = true) {
    CJobQueue::shutdown();
    CJobQueue::init(workers + 1);
    level.build(withRamp, withThinFloor);
    initSweepMemory();
    g_sweepObjects->reset();
    const float box[6] = {-kFloorHalf, -50.0f, -kFloorHalf, kFloorHalf, 200.0f, kFloorHalf};
    buildSweepLevelData(box);
    CPhysics& p = CPhysics::instance();
    p.init();
    p.setupLevel();
    p.setFrameTime(1.0f / 60.0f);
  }
  ~CPhysicsScene() {
    CPhysics& p = CPhysics::instance();
    p.waitForJobs();
    p.shutdown();
    p.setFrameTimeSource(nullptr);
    g_sweepObjects->reset();
    CJobQueue::shutdown();
  }
  CPhysicsScene(const CPhysicsScene&) = delete;
  CPhysicsScene& operator=(const CPhysicsScene&) = delete;

  /// One game frame: the jobs of the last frame are waited for, then queued.
  void frame() {
    CPhysics& p = CPhysics::instance();
    p.frameUpdate();
    p.beginFrameJobs();
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame();
    CPhysics::instance().frameUpdate();
  }

  /// A body of 10 pounds with one geom of the class at the position.
  rbxBody* addBody(int32_t geomClass, const CVector& at, float size = 1.0f) {
    CPhysics& p = CPhysics::instance();
    rbxBody* b = rbBodyCreate(p.world);
    rbMass m;
    const float mass = CPhysics::weightToMass(10.0f);
    rbxGeom* space = p.sweepSpace;
    rbxGeom* g = nullptr;
    switch (geomClass) {
      case kGeomClassSphere:
        g = rbCreateSphere(space, 0.5f * size);
        rbMassSetSphere(&m, 1.0f, 0.5f * size);
        break;
      case kGeomClassBox:
        g = rbCreateBox(space, size, 0.8f * size, 1.2f * size);
        rbMassSetBox(&m, 1.0f, size, 0.8f * size, 1.2f * size);
        break;
      case kGeomClassCapsule:
        g = rbCreateCapsule(space, 0.3f * size, size);
        rbMassSetCapsule(&m, 1.0f, 3, 0.3f * size, size);
        break;
      case kGeomClassCylinder:
        g = rbCreateCylinder(space, 0.4f * size, size);
        rbMassSetCylinder(&m, 1.0f, 2, 0.4f * size, size);
        break;
      default: {
        // An octahedron.
        const float r = 0.6f * size;
        const float v[18] = {r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r};
        const uint16_t t[24] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
        g = rbCreateConvex(space, v, 6, t, 8, nullptr, nullptr);
        rbMassSetSphere(&m, 1.0f, 0.5f * r);
        break;
      }
    }
    rbMassAdjust(&m, mass);
    rbBodySetMass(b, &m);
    rbGeomSetBody(g, b);
    rbBodySetPosition(b, at.x, at.y, at.z);
    rbBodyEnable(b);
    return b;
  }

  /// Bodies that are disabled (asleep) now.
  int32_t sleeping() const {
    int32_t n = 0;
    for (rbxBody* b = CPhysics::instance().world->firstBody; b; b = b->next)
      if (b->flags & kBodyFlagDisabled) ++n;
    return n;
  }
  float lowestY() const {
    float y = 1e30f;
    for (rbxBody* b = CPhysics::instance().world->firstBody; b; b = b->next) y = b->pos[1] < y ? b->pos[1] : y;
    return y;
  }
  /// FNV-1a over every body's position, rotation and velocities, in list order.
  uint64_t stateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const float* f, int n) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(f);
      for (int i = 0; i < 4 * n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    for (rbxBody* b = CPhysics::instance().world->firstBody; b; b = b->next) {
      mix(b->pos, 3);
      mix(b->R, 12);
      mix(b->lvel, 3);
      mix(b->avel, 3);
    }
    return h;
  }

  SFakeLevel level;
};

/// Destroys every body and its geoms (the level's actors going away).
inline void destroyAllBodies() {
  CPhysics& p = CPhysics::instance();
  while (rbxBody* b = p.world->firstBody) {
    while (rbxGeom* g = b->geoms) rbGeomDestroy(g);
    rbBodyDestroy(b);
  }
}
