#include "physics/physics_level_hooks.h"

#include <gtest/gtest.h>

#include "base/core/engine_string.h"
#include "physics/physics_manager.h"
#include "physics/physics_test_util.h"
#include "world/portal_set.h"

namespace {

// A level start on an empty set makes the manager's level collision; the
// unload releases it.
TEST(PhysicsLevelHooks, LevelStartMakesAndUnloadReleasesTheLevelCollision) {
  CPhysics& physics = CPhysics::instance();
  physics.init();
  installPhysicsLevelHooks();
  installPhysicsLevelHooks();
  String error;
  ASSERT_TRUE(gPortalSet->prepareForLevel(error));
  EXPECT_NE(physics.worldSet, nullptr);
  EXPECT_NE(physics.contactGroup, nullptr);
  gPortalSet->unload();
  EXPECT_EQ(physics.worldSet, nullptr);
  EXPECT_EQ(physics.contactGroup, nullptr);
  removePhysicsLevelHooks();
  EXPECT_EQ(gPortalSet->setupLevelPhysics, nullptr);
  physics.shutdown();
}

}  // namespace
