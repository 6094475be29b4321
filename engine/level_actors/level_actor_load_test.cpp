// A level written with the level writer's property blocks, opened by the
// game base: every level actor class is created by name with its values,
// the platform's path named by the actor it refers to.

#include <cstring>

#include "gamebase/camera_path.h"
#include "gamebase/game_test_support.h"
#include "gamebase/spline_path.h"
#include "level_actor_properties.h"
#include "level_actors/barrier.h"
#include "level_actors/physics_test_actor.h"
#include "level_actors/platform.h"
#include "level_actors/prop.h"
#include "level_actors/way_point.h"

namespace {

class LevelActorLoad : public CGameBaseTest {
 protected:
  // The base set-up runs first, then the classes: openWorld creates actors from class-name text,
  // so each class the level below names must be registered before a test opens it.
  void SetUp() override {
    CGameBaseTest::SetUp();
    CSplinePath::registerClass();
    CCameraPathActor::registerClass();
    CPlatform::registerClass();
    CWayPoint::registerClass();
    CProp::registerClass();
    CBarrier::registerClass();
    CBoxTest::registerClass();
  }
};

TEST_F(LevelActorLoad, TheBlocksOpenAsActorsOfTheirClasses) {
  namespace lap = level_actor_properties;
  SLevelDescription level;
  level.setName = "demo";
  // Each block begins as the class's complete default list, and set replaces the text of one key.
  // Its result goes unchecked here, so a key that didn't match would show up in the value checks
  // further down.
  std::vector<SLevelPair> lift = lap::platform();
  lap::set(lift, "hPathActor", "LiftPath");
  lap::set(lift, "toEndCondition", "bool wantsEnd(@CPlatform)");
  lap::set(lift, "loop", "1");
  lap::set(lift, "activeSound", "levels/0physics_demo2/lift_loop");
  std::vector<SLevelPair> pile = lap::boxTest();
  lap::set(pile, "boxCount", "250");
  lap::set(pile, "size", "10, 50, 10");
  std::vector<SLevelPair> rock = lap::prop();
  lap::set(rock, "propFlags", "6");
  lap::set(rock, "useCollisionParts", "1");
  std::vector<SLevelPair> fence = lap::barrier();
  lap::set(fence, "filterBaseName", "crate*");
  lap::set(fence, "size", "4, 2, 1");
  level.actors = {{"LiftPath", "CCameraPathActor", {{"pos", "0, 5, 0"}}},
                  {"Lift", "CPlatform", lift},
                  {"Pile", "CBoxTest", pile},
                  {"Rock", "CProp", rock},
                  {"Fence", "CBarrier", fence},
                  {"Spot", "CWayPoint", {{"pos", "3, 0, 4"}}}};
  // The keys belong to the path through the name "LiftPath", which has to match the actor entry
  // above and the platform's hPathActor text.
  SLevelSplineKey a;
  SLevelSplineKey b;
  b.position[0] = 10;
  a.duration = 10;
  b.duration = 0;
  level.splineKeys = {{"LiftPath", {a, b}}};
  writeWorldFile("demo.lvl", level);
  FastString error;
  // Stops the test on failure, since what follows uses the opened actors; the message adds the
  // level's text so the entry at fault can be found.
  ASSERT_TRUE(game->openWorld("demo.lvl", error)) << error.c_str() << "\n" << levelText(level);

  auto* platform = asPlatform(game->findActorByName("Lift"));
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->getPath(), asCameraPath(game->findActorByName("LiftPath")));
  EXPECT_STREQ(platform->toEndCondition.getFunctionName(), "bool wantsEnd(@CPlatform)");
  EXPECT_EQ(platform->loop, 1);
  EXPECT_STREQ(platform->activeSound.c_str(), "levels/0physics_demo2/lift_loop");
  // No line above sets a model, so this name can come from nothing but the defaults.
  EXPECT_STREQ(platform->modelInstance.getModelName(), "placeholder.smf");
  auto* pileActor = static_cast<CBoxTest*>(game->findActorByName("Pile"));
  // The cast to CBoxTest isn't checked by the language, so the class entry is compared first, and
  // as an ASSERT, before boxCount and size are read. Rock and Fence follow the same order.
  ASSERT_EQ(pileActor->getClassType(), &CBoxTest::s_classType);
  EXPECT_EQ(pileActor->boxCount, 250);
  EXPECT_EQ(pileActor->size, CVector(10, 50, 10));
  auto* rockActor = static_cast<CProp*>(game->findActorByName("Rock"));
  ASSERT_EQ(rockActor->getClassType(), &CProp::s_classType);
  EXPECT_EQ(rockActor->propFlags, 6u);
  EXPECT_TRUE(rockActor->useCollisionParts);
  auto* fenceActor = static_cast<CBarrier*>(game->findActorByName("Fence"));
  ASSERT_EQ(fenceActor->getClassType(), &CBarrier::s_classType);
  EXPECT_STREQ(fenceActor->filterBaseName.c_str(), "crate*");
  EXPECT_EQ(fenceActor->size, CVector(4, 2, 1));
  CActorBase* spot = game->findActorByName("Spot");
  ASSERT_EQ(spot->getClassType(), &CWayPoint::s_classType);
  EXPECT_EQ(spot->getPosition(), CVector(3, 0, 4));
}

}  // namespace
