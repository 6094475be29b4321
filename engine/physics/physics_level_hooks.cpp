#include "physics/physics_level_hooks.h"

#include "physics/physics_manager.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "render/mesh.h"
#include "world/portal_set.h"

namespace {

// The sweep-and-prune indexes over the set's box, once per set load when
// its bounds are known: a body woken on the new level registers its geoms
// in them, and bodies still registered are put back in.
void finishSetMeshesPhysics() {
  if (g_sweepObjects == nullptr) return;
  const CBoundingBox& b = gPortalSet->bounds;
  const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  buildSweepLevelData(box);
}

void setupLevelPhysics() { CPhysics::instance().setupLevel(); }

void releaseLevelPhysics() { CPhysics::instance().releaseLevel(); }

}  // namespace

void installPhysicsLevelHooks() {
  gPortalSet->setupLevelPhysics = setupLevelPhysics;
  gPortalSet->releaseLevelPhysics = releaseLevelPhysics;
  gPortalSet->releaseSweepData = []() { releaseSweepLevelData(); };
  setSetMeshesFinisher(finishSetMeshesPhysics);
}

void removePhysicsLevelHooks() {
  gPortalSet->setupLevelPhysics = nullptr;
  gPortalSet->releaseLevelPhysics = nullptr;
  gPortalSet->releaseSweepData = nullptr;
  setSetMeshesFinisher(nullptr);
}
