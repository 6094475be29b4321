// Way points: invisible, not collidable, out of the active set, unit bounds.

#include "level_actors/way_point.h"

#include "level_actors/scene_actor_fixture.h"

namespace {

using WayPointTest = LevelActorSceneTest;

TEST_F(WayPointTest, SetUpClearsTheDrawCollideAndSetFlags) {
  CWayPoint* point = adopt(new CWayPoint());
  point->setFlags(0xFF & ~kActorFlagFrozen);
  ASSERT_TRUE(setUp(point)) << lastError.c_str();
  EXPECT_EQ(point->getFlags() & (kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet), 0u);
  EXPECT_NE(point->getFlags() & kActorFlagAlwaysNear, 0u);  // other flags stay
  EXPECT_EQ(point->getBounds().min, CVector(-0.5f, 0, -0.5f));
  EXPECT_EQ(point->getBounds().max, CVector(0.5f, 1, 0.5f));
}

}  // namespace
