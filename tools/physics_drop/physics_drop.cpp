// Drops 200 bodies (spheres, boxes, capsules, cylinders) from up to 20 feet
// onto a 200 x 200 foot floor, steps the physics manager for 10 s of 60 Hz
// frames the way the game does (frameUpdate at the start of a frame,
// beginFrameJobs at its end) and prints how many bodies sleep and the
// lowest body height. Usage: physics_drop [workers (1-5, default 3)]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/jobs/job_queue.h"
#include "bvt_writer/bvt_writer.h"
#include "dynamics/body.h"
#include "dynamics/cylinder_geom.h"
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

int main(int argc, char** argv) {
  const int workers = argc > 1 ? std::atoi(argv[1]) : 3;
  if (workers < 1 || workers > 5) {
    std::fprintf(stderr, "usage: physics_drop [workers 1-5]\n");
    return 2;
  }
  CJobQueue::init(workers + 1);

  // The level: what the portal set does at load. A floor of two triangles
  // per 10-foot square as a collision tree, hung under the level's set tree.
  std::vector<SBvtSoupTriangle> soup;
  for (float x = -100; x < 100; x += 10)
    for (float z = -100; z < 100; z += 10) {
      SBvtSoupTriangle t{};
      t.v[0] = CVector(x, 0, z), t.v[1] = CVector(x + 10, 0, z + 10), t.v[2] = CVector(x + 10, 0, z);
      soup.push_back(t);
      t.v[1] = CVector(x, 0, z + 10), t.v[2] = CVector(x + 10, 0, z + 10);
      soup.push_back(t);
    }
  const std::vector<uint8_t> bytes = writeBvtBlock(soup);
  CBoundingVolumeTree tree;
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  tree.loadBinary(&in, 0);
  SBvtPart part{2, 0, -1};
  SBvtRoomRecord record{0, &part, 1, nullptr, 0};
  SBvtRoom room{&tree, CBoundingBox(CVector(-100, -1, -100), CVector(100, 1, 100)), reinterpret_cast<intptr_t>(&record)};
  CBoundingVolumeTree::buildSetBVT(&room, 1);
  initSweepMemory();
  const float levelBox[6] = {-100, -50, -100, 100, 100, 100};
  buildSweepLevelData(levelBox);

  CPhysics& physics = CPhysics::instance();
  physics.init();
  physics.setupLevel();
  physics.setFrameTime(1.0f / 60.0f);

  std::vector<rbxBody*> bodies;
  for (int i = 0; i < 200; ++i) {
    rbxBody* body = rbBodyCreate(physics.world);
    rbMass mass;
    rbxGeom* geom = nullptr;
    switch (i % 4) {
      case 0:
        geom = rbCreateSphere(physics.sweepSpace, 0.5f);
        rbMassSetSphere(&mass, 1, 0.5f);
        break;
      case 1:
        geom = rbCreateBox(physics.sweepSpace, 1, 0.5f, 1.5f);
        rbMassSetBox(&mass, 1, 1, 0.5f, 1.5f);
        break;
      case 2:
        geom = rbCreateCapsule(physics.sweepSpace, 0.3f, 1);
        rbMassSetCapsule(&mass, 1, 3, 0.3f, 1);
        break;
      default:
        geom = rbCreateCylinder(physics.sweepSpace, 0.4f, 1);
        rbMassSetCylinder(&mass, 1, 2, 0.4f, 1);
        break;
    }
    rbMassAdjust(&mass, CPhysics::weightToMass(20));
    rbBodySetMass(body, &mass);
    rbGeomSetBody(geom, body);
    rbBodySetPosition(body, -70.0f + 10.0f * static_cast<float>(i % 15), 2.0f + static_cast<float>(i % 19),
                      -70.0f + 10.0f * static_cast<float>(i / 15));
    rbBodyEnable(body);
    bodies.push_back(body);
  }

  for (int frame = 0; frame < 600; ++frame) {
    physics.frameUpdate();
    // ... the game's actors would run here ...
    physics.beginFrameJobs();
  }
  physics.frameUpdate();

  int sleeping = 0;
  float lowest = 1e30f;
  for (const rbxBody* b : bodies) {
    if (!rbBodyIsEnabled(b)) ++sleeping;
    if (rbBodyGetPosition(b)[1] < lowest) lowest = rbBodyGetPosition(b)[1];
  }
  std::printf("%d of %zu bodies sleep after 10 s; lowest body centre at y = %.3f ft\n", sleeping, bodies.size(), lowest);

  for (rbxBody* b : bodies) {
    while (rbxGeom* g = b->geoms) rbGeomDestroy(g);
    rbBodyDestroy(b);
  }
  physics.makeSureWorldsAreEmpty();
  physics.releaseLevel();
  physics.shutdown();
  CBoundingVolumeTree::destroySetTree();
  CJobQueue::shutdown();
  return 0;
}
