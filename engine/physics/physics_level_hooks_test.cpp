#include "physics/physics_level_hooks.h"

#include <gtest/gtest.h>

#include "base/core/engine_string.h"
#include "physics/physics_manager.h"
#include "physics/physics_test_util.h"
#include "physics/sweep_level.h"
#include "physics/sweep_test_util.h"
#include "render/mesh.h"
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

// The set's mesh finishing at load builds the sweep indexes over the set's
// bounds, keeping an object still registered; a level start does not build
// them again.
TEST(PhysicsLevelHooks, TheSetsFinishingBuildsTheSweepIndexesOverItsBounds) {
  CPhysics& physics = CPhysics::instance();
  physics.init();
  installPhysicsLevelHooks();
  freshSweepObjects();
  auto* kept = new STestBoxGeom;
  kept->setBox(10, 20, 0, 5, 10, 20);
  g_sweepObjects->addObjectLocked(kept);
  gPortalSet->bounds = CBoundingBox(CVector(-100, -10, -200), CVector(300, 40, 100));
  finishSetMeshes();
  const SSweepQuadNode& root = g_sweepObjects->quadTree.nodes[g_sweepObjects->quadTree.root];
  EXPECT_EQ(floatFromSortableKey(root.bounds[0]), -100.0f);
  EXPECT_EQ(floatFromSortableKey(root.bounds[5]), 100.0f);
  EXPECT_EQ(g_sweepObjects->count, 1u);
  EXPECT_GE(g_sweepObjects->objects[kept->sweepSlot].node, 0);
  const SSweepQuadNode* nodes = g_sweepObjects->quadTree.nodes;
  String error;
  ASSERT_TRUE(gPortalSet->prepareForLevel(error));
  EXPECT_EQ(g_sweepObjects->quadTree.nodes, nodes);
  g_sweepObjects->reset();
  rbGeomDestroy(kept);
  gPortalSet->unload();
  removePhysicsLevelHooks();
  finishSetMeshes();  // nothing installed: nothing built
  EXPECT_EQ(g_sweepObjects->quadTree.nodeCount, 0);
  physics.shutdown();
  freshSweepObjects();
}

}  // namespace
