#include <gtest/gtest.h>

#include "actors/actor_host.h"
#include "ai/obstacle_avoidance.h"
#include "world/bsp_test_set.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

TEST(PortalSetHooks, InstallConnectsTheHostTheAvoiderAndTheWaterAndRemoveUndoes) {
  installPortalSetHooks();
  installPortalSetHooks();  // twice changes nothing
  EXPECT_NE(obstacleAvoidance().level(), nullptr);
  ASSERT_NE(gWater->getWorld(), nullptr);
  EXPECT_EQ(gPortalSet->unlinkNodeEntities != nullptr, true);

  // The set is empty: no BSP, nothing hit, nothing found, ground below its bounds.
  CBspTestActor actor(CVector(1, 2, 3), CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
  actorHost().linkIntoBsp(&actor);
  EXPECT_EQ(actor.getBspNode(), -1);
  float fraction = -1.0f;
  EXPECT_FALSE(actorHost().querySegment(CVector(0, 10, 0), CVector(0, -20, 0), nullptr, 8, fraction));
  CCollisionInfo query;
  query.setSegment(CVector(0, 10, 0), CVector(0, -10, 0));
  EXPECT_FALSE(obstacleAvoidance().level()->collide(query));
  CEntity* found[4];
  EXPECT_EQ(obstacleAvoidance().level()->findEntitiesInSphereFiltered(CVector(0, 0, 0), 100, found, 4, 0xFFFFFFFFu,
                                                                       nullptr, nullptr),
            0);
  EXPECT_FLOAT_EQ(gPortalSet->getGroundHeight(0, 10, 0), gPortalSet->bounds.min.y - 1.0f);
  float bottom = 0.0f;
  EXPECT_FALSE(gWater->getWorld()->findBottom(0, 10, 0, bottom));
  EXPECT_FALSE(gWater->getWorld()->hasWater());

  removePortalSetHooks();
  EXPECT_EQ(obstacleAvoidance().level(), nullptr);
  EXPECT_EQ(gWater->getWorld(), nullptr);
  EXPECT_EQ(gPortalSet->unlinkNodeEntities, nullptr);
}

TEST(PortalSetHooks, WaterHooksAnswerForTheCameraAndTheAmbience) {
  static bool s_below = false;
  SPortalSetWaterHooks hooks;
  hooks.getCameraPosition = [] { return CVector(4, -3, 2); };
  hooks.isNavMeshLoaded = [] { return true; };
  hooks.setUnderwaterAmbience = [](bool below) { s_below = below; };
  setPortalSetWaterHooks(hooks);
  installPortalSetHooks();
  IWaterWorld* world = gWater->getWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->getCameraPosition().y, -3.0f);
  EXPECT_TRUE(world->isNavMeshLoaded());
  world->setUnderwaterAmbience(true);
  EXPECT_TRUE(s_below);
  removePortalSetHooks();
  setPortalSetWaterHooks({nullptr, nullptr, nullptr});
}

}  // namespace
