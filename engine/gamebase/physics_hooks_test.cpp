// The engine services' physics steps reach the physics manager.

#include <gtest/gtest.h>

#include "dynamics/world.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "physics/actor_physics.h"
#include "physics/physics_manager.h"
#include "physics/sweep_heap.h"

TEST(PhysicsHooks, EngineServicesInitStepCheckAndShutDownThePhysics) {
  CEngineServices services;
  CPhysics& physics = CPhysics::instance();
  // The physics manager is one shared instance, so it is shut down first; otherwise a world left
  // by an earlier test could make the init step look as if it had worked.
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
  // The manager and g_frameStep outlive this test, so the frame time source is cleared and the
  // step put back to 1/30; later tests would otherwise run with the 0.05 set above.
  physics.setFrameTimeSource(nullptr);
  g_frameStep = 1.0f / 30.0f;
}
