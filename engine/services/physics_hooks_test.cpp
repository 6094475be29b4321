// The engine services' physics steps reach the physics manager.

#include <gtest/gtest.h>

#include "actors/actor_host.h"
#include "ai/obstacle_avoidance.h"
#include "dynamics/world.h"
#include "gamebase/game_base.h"
#include "gamebase/game_test_support.h"
#include "services/engine_services.h"
#include "physics/actor_physics.h"
#include "physics/physics_manager.h"
#include "physics/physics_test_util.h"
#include "physics/sweep_heap.h"
#include "world/portal_set.h"

TEST(PhysicsHooks, EngineServicesInitStepCheckAndShutDownThePhysics) {
  CEngineOnlyServices services;
  CPhysics& physics = CPhysics::instance();
  physics.shutdown();
  services.runStep(EEngineStep::PhysicsInit);
  ASSERT_NE(physics.world, nullptr);
  EXPECT_EQ(physics.getSimRate(), 60.0f);
  EXPECT_EQ(physicsActorOf(nullptr), nullptr);
  services.runStep(EEngineStep::PhysicsInit);  // a second registration keeps the worlds
  services.runStep(EEngineStep::SweepAndPruneBuffer);
  EXPECT_EQ(CSweepHeap::usedBytes(), 0);
  g_frameStep = 0.05f;
  EXPECT_EQ(physics.frameTime(), 0.05f);
  services.stepPhysics(0.0f, 4);  // paused: a contact group appears
  EXPECT_NE(physics.contactGroup, nullptr);
  services.runStep(EEngineStep::WaitForPhysicsJobs);
  services.runStep(EEngineStep::ResetSweepAndPrune);
  services.runStep(EEngineStep::CheckPhysicsWorldsEmpty);
  services.runStep(EEngineStep::PhysicsShutdown);
  EXPECT_EQ(physics.world, nullptr);
  EXPECT_EQ(physics.contactGroup, nullptr);
  physics.setFrameTimeSource(nullptr);
  g_frameStep = 1.0f / 30.0f;
}

// A game that has shut down leaves nothing of its start behind: an actor
// linked later (by a test's game without a set, or before the next game
// installs its own) keeps the rooms it was given, and the physics reads its
// own frame time.
TEST(PhysicsHooks, TheShutdownStepTakesBackWhatTheInitStepInstalled) {
  CPhysics& physics = CPhysics::instance();
  physics.shutdown();
  {
    CEngineOnlyServices services;
    services.runStep(EEngineStep::PhysicsInit);
    ASSERT_NE(gPortalSet->setupLevelPhysics, nullptr);
    ASSERT_NE(gPortalSet->unlinkNodeEntities, nullptr);
    ASSERT_NE(obstacleAvoidance().level(), nullptr);
    services.runStep(EEngineStep::PhysicsShutdown);
  }
  EXPECT_EQ(gPortalSet->setupLevelPhysics, nullptr);
  EXPECT_EQ(gPortalSet->releaseLevelPhysics, nullptr);
  EXPECT_EQ(gPortalSet->unlinkNodeEntities, nullptr);
  EXPECT_EQ(gPortalSet->wakePartEntities, nullptr);
  EXPECT_EQ(obstacleAvoidance().level(), nullptr);

  CTestProp actor;
  const int32_t room = 3;
  actor.setRoomList(&room, 1);
  actorHost().linkIntoBsp(&actor);
  ASSERT_EQ(actor.getRoomCount(), 1);
  EXPECT_EQ(actor.getRoomList()[0], 3);

  physics.setFrameTime(0.25f);
  g_frameStep = 0.05f;
  EXPECT_EQ(physics.frameTime(), 0.25f);
  g_frameStep = 1.0f / 30.0f;
}

namespace {

// A sphere dropped on the fake level through the engine services' frame
// steps; after each frame's jobs are queued the main thread measures the
// next frame, as the game does while the jobs run, giving g_frameStep
// measured instead of the frame's own step. The body's state in bits.
uint64_t dropThroughTheServices(float measured) {
  CPhysics::instance().shutdown();
  CPhysicsScene scene(1);
  CEngineOnlyServices services;
  services.runStep(EEngineStep::PhysicsInit);
  scene.addBody(kGeomClassSphere, CVector(0, 3, 0));
  for (int32_t frame = 0; frame < 40; ++frame) {
    services.runStep(EEngineStep::PhysicsFrameUpdate);
    g_frameStep = 1.0f / 30.0f;
    services.runStep(EEngineStep::PhysicsBeginFrameJobs);
    g_frameStep = measured;
    EXPECT_EQ(CPhysics::instance().frameTime(), 1.0f / 30.0f) << "frame " << frame;
  }
  services.runStep(EEngineStep::PhysicsFrameUpdate);
  // Between frames the manager's frame time is the game's step again.
  EXPECT_EQ(CPhysics::instance().frameTime(), measured);
  const uint64_t hash = scene.stateHash();
  destroyAllBodies();
  services.runStep(EEngineStep::WaitForPhysicsJobs);
  services.runStep(EEngineStep::PhysicsShutdown);
  g_frameStep = 1.0f / 30.0f;
  return hash;
}

}  // namespace

TEST(PhysicsHooks, AFramesJobsStepByTheStepTheFrameWasQueuedWith) {
  const uint64_t steady = dropThroughTheServices(1.0f / 30.0f);
  EXPECT_EQ(dropThroughTheServices(1.0f / 10.0f), steady);
  EXPECT_EQ(dropThroughTheServices(0.0f), steady);
}
