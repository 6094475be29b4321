/*
 * Checks that installing the hooks ties the actor host, the obstacle avoider, the water and the
 * set together, and that removing them cuts those ties again. The first two tests load no set: one
 * queries the empty set through each layer, the other passes camera, navigation and ambience
 * answers through the water's world. The last two load a described set, link test actors into its
 * BSP and compare results with direct tree tests or worked numbers. They share global objects, so
 * each test removes its hooks, and the loading tests also unload the set.
 */
#include <gtest/gtest.h>

#include "actors/actor_host.h"
#include "ai/obstacle_avoidance.h"
#include "world/bsp_test_set.h"
#include <cmath>
#include <random>

#include "collision/collision_query.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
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
  // Static, so the lambda below can write it without a capture.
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
  // The water hooks outlive removePortalSetHooks, so they are cleared here; otherwise later tests
  // would still get this camera position.
  setPortalSetWaterHooks({nullptr, nullptr, nullptr});
}

}  // namespace

namespace {

// A lake loaded from its file: the set's collide against every room tree
// tested directly, actors linked through the actor host, and the links
// undone when the set is unloaded.
TEST(PortalSetHooks, LoadedLakeAnswersLikeItsRoomTreesAndLinksActors) {
  String error;
  ASSERT_TRUE(loadDescription(makeLakeSet(4, 3, 50.0f, 4, 0.0f), error)) << error.c_str();
  installPortalSetHooks();
  const CBoundingBox bounds = gPortalSet->bounds;
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto randomIn = [&] {
    return CVector(bounds.min.x + unit(rng) * (bounds.max.x - bounds.min.x),
                   bounds.min.y + unit(rng) * (bounds.max.y - bounds.min.y),
                   bounds.min.z + unit(rng) * (bounds.max.z - bounds.min.z));
  };
  int32_t hits = 0;
  for (int32_t i = 0; i < 300; ++i) {
    const CVector a = randomIn();
    // Even rounds use a random segment, odd rounds one straight down to 1 below the set's bounds,
    // which can be compared with getGroundHeight further on.
    const CVector b = i % 2 == 0 ? randomIn() : CVector(a.x, bounds.min.y - 1.0f, a.z);
    CCollisionInfo walked;
    walked.setSegment(a, b);
    const bool hit = gPortalSet->collide(walked);
    CCollisionInfo direct;
    direct.setSegment(a, b);
    bool directHit = false;
    for (int32_t room = 0; room < gPortalSet->roomCount; ++room) {
      const CRoom* r = gPortalSet->getRoom(room);
      if (r->collisionTree == nullptr || r->collisionTree->root == nullptr) continue;
      CBoundingVolumeTree::setPartMask(0x5004);
      CBvtCollisionTree tree(r->collisionTree->root);
      // There is no short cut after a hit: |= still runs collideTree on each remaining tree,
      // because a later room may hold a nearer hit that lowers the query's limit.
      directHit |= direct.collideTree(&tree);
    }
    ASSERT_EQ(hit, directHit) << i;
    if (!hit) continue;
    ++hits;
    EXPECT_NEAR(walked.limit, direct.limit, 1e-5f);
    EXPECT_EQ(walked.results[0].room, direct.results[0].room);
    if (i % 2 == 1) { EXPECT_FLOAT_EQ(gPortalSet->getGroundHeight(a.x, a.y, a.z), walked.results[0].point.y); }
  }
  // Guards the comparison itself: if nearly all of the 300 segments missed, the checks after the
  // continue would prove little.
  EXPECT_GT(hits, 100);

  {
    CBspTestActor actor(CVector(60, bounds.max.y - 3.0f, 30), CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
    actorHost().linkIntoBsp(&actor);
    ASSERT_GE(actor.getBspNode(), 0);
    CVector centre;
    actor.getBoundsCenter(centre);
    EXPECT_EQ(actor.getRoom(), gPortalSet->findRoomForPoint(centre));
    CActorBase* found[4];
    EXPECT_EQ(findEntitiesInSphere(centre, 1.0f, found, 4, nullptr, 0xFFFFFFFFu), 1);
    float fraction = 0.0f;
    // The segment starts 2 above the centre and ends 2 below it. With the actor ignored it must
    // meet nothing; otherwise the box's top, 1 above the centre, lies 1 / 4 = 0.25 along.
    EXPECT_FALSE(actorHost().querySegment(centre + CVector(0, 2, 0), CVector(0, -4, 0), &actor, 0, fraction));
    EXPECT_TRUE(actorHost().querySegment(centre + CVector(0, 2, 0), CVector(0, -4, 0), nullptr, 0, fraction));
    EXPECT_NEAR(fraction, 0.25f, 1e-4f);  // the box's top, 1 foot into the 4
    // Unloading the set frees its BSP and takes the actor out first.
    gPortalSet->unload();
    EXPECT_EQ(actor.getBspNode(), -1);
    EXPECT_EQ(actor.getRoom(), -1);
  }
  removePortalSetHooks();
}

// Switching a part wakes the actors near it through the installed hook.
TEST(PortalSetHooks, EnablePartWakesTheActorsNearThePart) {
  String error;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  installPortalSetHooks();
  {
    // The hall's "door" part spans (2, 0, 2)-(4, 2, 4).
    CBspTestActor nearby(CVector(3, 3, 3), CBoundingBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    actorHost().linkIntoBsp(&nearby);
    ASSERT_GE(nearby.getBspNode(), 0);
    EXPECT_EQ(gPortalSet->rooms[0]->enablePart("door", 0), 2);
    EXPECT_EQ(nearby.wakes, 1);
    // The part is 2 by 2 by 2, so its diagonal is sqrt(4 + 4 + 4) = 3.46 and the radius half of
    // that, 1.73. The actor's box starts at y 2.5, which is 1.5 above the part's centre at y 1.
    EXPECT_FLOAT_EQ(nearby.wakeRadius, std::sqrt(12.0f) * 0.5f);
    EXPECT_EQ(gPortalSet->rooms[0]->enablePart("door", 0), 2);  // already off: nobody woken
    EXPECT_EQ(nearby.wakes, 1);
    removePortalSetHooks();
    EXPECT_EQ(gPortalSet->wakePartEntities, nullptr);
    // The hooks must be back before unload, or freeBsp would drop the node's list without
    // unlinking the actor.
    installPortalSetHooks();
    gPortalSet->unload();
  }
  removePortalSetHooks();
}

}  // namespace
