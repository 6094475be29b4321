// Barriers: the box they stand in, their geom, the contact filter and the
// query filter, which work in opposite senses.

#include "level_actors/barrier.h"

#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "level_actors/platform.h"
#include "level_actors/prop.h"
#include "level_actors/scene_actor_fixture.h"

namespace {

class BarrierTest : public LevelActorSceneTest {
 protected:
  CBarrier* make(const char* classes = "", const char* names = "") {
    CBarrier* barrier = adopt(new CBarrier());
    barrier->setName("fence");
    barrier->filterIgnoredClasses = classes;
    barrier->filterBaseName = names;
    return barrier;
  }
  // A downward segment through the barrier's top, made for actor.
  bool queryHits(CBarrier* barrier, int32_t purpose, CActorBase* actor) {
    CCollisionInfo q;
    q.setSegment(CVector(0, 10, 0), CVector(0, 1, 0));
    q.collisionClass = purpose;
    if (actor != nullptr) q.ignoreActor(actor);
    CActorCollisionQuery view(q);
    return barrier->collidesWith(&view);
  }
};

TEST_F(BarrierTest, TheBoxStandsOnThePositionAndReachesATenthBeyond) {
  CBarrier* barrier = make();
  ASSERT_TRUE(setUp(barrier)) << lastError.c_str();
  EXPECT_EQ(barrier->getBounds().min, CVector(-2.5f, -0.1f, -2.5f));
  EXPECT_EQ(barrier->getBounds().max, CVector(2.5f, 5.1f, 2.5f));
  EXPECT_EQ(barrier->getFlags() & (kActorFlagListedForView | kActorFlagInActiveSet), 0u);
  EXPECT_NE(barrier->getFlags() & kActorFlagCollidable, 0u);
  rbxGeom* geom = barrier->getGeoms()->getFirstGeom();
  EXPECT_EQ(rbGeomGetActor(geom), barrier);
  EXPECT_EQ(geom->filterCallback, nullptr);  // no filter: everything collides

  // A falling body stops on its top.
  rbxBody* box = scene->addBody(kGeomClassBox, CVector(0, 8, 0), 1.0f);
  frames(64, {});
  settle();
  EXPECT_NEAR(rbBodyGetPosition(box)[1], 5.1f + 0.4f, 0.05f);

  // Disabling the barrier disables its geom; enabling brings it back.
  barrier->setEnabled(false);
  EXPECT_FALSE(rbGeomIsEnabled(geom));
  barrier->setEnabled(true);
  EXPECT_TRUE(rbGeomIsEnabled(geom));

  // The geom follows a moved barrier: the box's centre is 2.5 above it.
  const CVector to(10, 0, -4);
  barrier->moveTo(&to, nullptr);
  const float* at = rbGeomGetPosition(geom);
  EXPECT_NEAR(at[0], 10.0f, 1e-5f);
  EXPECT_NEAR(at[1], 2.5f, 1e-5f);
  EXPECT_NEAR(at[2], -4.0f, 1e-5f);
}

TEST_F(BarrierTest, TheNameWildcardLetsOnlyMatchingNamesCollide) {
  CBarrier* barrier = make("", "crate*");
  ASSERT_TRUE(setUp(barrier)) << lastError.c_str();
  EXPECT_EQ(barrier->getGeoms()->getFirstGeom()->filterCallback, &CBarrier::filterContact);
  CProp* crate = adopt(new CProp());
  CProp* boat = adopt(new CProp());
  crate->setName("CRATE_7");
  boat->setName("boat");
  EXPECT_TRUE(barrier->letsContact(crate));
  EXPECT_FALSE(barrier->letsContact(boat));
  EXPECT_TRUE(barrier->letsContact(nullptr));
}

TEST_F(BarrierTest, ClassFiltersWorkInOppositeSensesForContactsAndQueries) {
  CBarrier* barrier = make("CPlatform");
  barrier->pushCamera = 0;
  ASSERT_TRUE(setUp(barrier)) << lastError.c_str();
  CPlatform* platform = adopt(new CPlatform());
  CProp* prop = adopt(new CProp());
  // A query carries the collidable actor it leaves out.
  platform->setFlags(platform->getFlags() | kActorFlagCollidable);
  prop->setFlags(prop->getFlags() | kActorFlagCollidable);
  // Contacts: the listed class passes through, others collide.
  EXPECT_FALSE(barrier->letsContact(platform));
  EXPECT_TRUE(barrier->letsContact(prop));
  // Queries of purposes 0, 2, 8, 12: only the listed class is blocked.
  for (int32_t purpose : {0, 2, 8, 12}) {
    EXPECT_TRUE(queryHits(barrier, purpose, platform)) << purpose;
    EXPECT_FALSE(queryHits(barrier, purpose, prop)) << purpose;
    EXPECT_TRUE(queryHits(barrier, purpose, nullptr)) << purpose;
  }
  // Camera queries only with "Push camera"; purpose 7 and others never.
  EXPECT_FALSE(queryHits(barrier, 4, nullptr));
  barrier->pushCamera = 1;
  EXPECT_TRUE(queryHits(barrier, 4, nullptr));
  EXPECT_FALSE(queryHits(barrier, 7, nullptr));
  EXPECT_FALSE(queryHits(barrier, 1, nullptr));
}

}  // namespace
