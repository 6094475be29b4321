/*
 * Builds and tears down the physics world that the level-actor benchmarks run in. The constructor
 * prepares the script machine, model cache and physics scene before it registers the actor
 * classes. The destructor waits for physics jobs before it takes bodies, scene and model source
 * apart. Between the two, writeBoxModel adds box models to the working folder.
 */
#include "level_actors_bench_support.h"

#include "base/io/file_system.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors/platform.h"
#include "model_writer/model_writer.h"
#include "physics/physics_manager.h"
#include "scene/model_cache.h"
#include "physobj/model_physics.h"
#include "script/event_command.h"
#include "script/script_vm.h"

CLevelActorBench::CLevelActorBench(int32_t workers) {
  MirtoVirtualMachine::initVM();
  invalidateDiskPathCache();
  CModelCache::enable();
  installModelPhysicsSource();
  scene = std::make_unique<CPhysicsScene>(workers, false, false);
  CPhysics& physics = CPhysics::instance();
  const float gravity[3] = {0.0f, -32.0f, 0.0f};
  physics.setGravity(gravity);
  physics.setFrameTime(1.0f / 32.0f);
  // The same step goes to the physics manager and to this global; change both together or the two
  // disagree on frame time.
  g_frameStep = 1.0f / 32.0f;
  CActorBase::registerClass();
  CActor::registerClass();
  CSplinePath::registerClass();
  CCameraPathActor::registerClass();
  CPlatform::registerClass();
  CBoxTest::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
}

CLevelActorBench::~CLevelActorBench() {
  CPhysics::instance().waitForJobs();
  destroyAllBodies();
  scene.reset();
  setPhysicsModelSource(nullptr);
  CModelCache::reset();
}

void CLevelActorBench::writeBoxModel(const std::string& name, const CVector& lo, const CVector& hi) {
  model_writer::SModelDesc m;
  model_writer::SCollisionPartDesc box;
  box.name = "body";
  // The bits of i choose the corner: 5 is binary 101, so it gives (hi.x, lo.y, hi.z).
  for (int32_t i = 0; i < 8; ++i)
    box.vertices.push_back(CVector((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  // Two triangles per side, tied to that corner numbering.
  box.faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.collisionParts = {box};
  m.boundsMin = lo;
  m.boundsMax = hi;
  model_writer::writeBytesToFile("models/" + name + ".smb", model_writer::writeModel(m));
  invalidateDiskPathCache();
}
