#include "physics/physics_level_hooks.h"

#include "physics/physics_manager.h"
#include "physics/sweep_level.h"
#include "physics/sweep_objects.h"
#include "world/portal_set.h"

namespace {

void setupLevelPhysics() {
  CPhysics::instance().setupLevel();
  // The sweep-and-prune indexes over the set's box: a body woken on the new
  // level registers its geoms in them. Built while no object is registered
  // (a set prepared again with bodies in play keeps the indexes it has).
  if (g_sweepObjects == nullptr || g_sweepObjects->count != 0) return;
  const CBoundingBox& b = gPortalSet->bounds;
  const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  buildSweepLevelData(box);
}
void releaseLevelPhysics() { CPhysics::instance().releaseLevel(); }

}  // namespace

void installPhysicsLevelHooks() {
  gPortalSet->setupLevelPhysics = setupLevelPhysics;
  gPortalSet->releaseLevelPhysics = releaseLevelPhysics;
  gPortalSet->releaseSweepData = []() { releaseSweepLevelData(); };
}

void removePhysicsLevelHooks() {
  gPortalSet->setupLevelPhysics = nullptr;
  gPortalSet->releaseLevelPhysics = nullptr;
  gPortalSet->releaseSweepData = nullptr;
}
