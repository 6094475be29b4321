#include "physics/physics_level_hooks.h"

#include "physics/physics_manager.h"
#include "physics/sweep_level.h"
#include "world/portal_set.h"

namespace {

void setupLevelPhysics() { CPhysics::instance().setupLevel(); }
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
