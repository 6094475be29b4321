/*
 * Checks the snag volume's geometry, the query classes it answers and the way it treats the owner
 * of a query. Volumes come from makeVolume, already set up at the origin, and most tests drop the
 * same vertical segment through the middle, so a miss there comes from the filtering rules and not
 * from the geometry. Queries are wrapped before being asked, and the filter text is then read back
 * from the unwrapped record.
 */
#include "fishing/snag_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/core/engine_string.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "physobj/geom_container.h"

namespace {

// The size goes in before setup, which computes bounds and geoms from it. EXPECT_TRUE is used
// because the ASSERT macros need a function returning void.
std::unique_ptr<CSnagVol> makeVolume(const CVector& size) {
  auto vol = std::make_unique<CSnagVol>();
  vol->size = size;
  String error;
  EXPECT_TRUE(vol->setup(error, nullptr)) << error.c_str();
  return vol;
}

TEST(SnagVolume, StandsOnItsOriginWithGeomsAndFlags) {
  CSnagVol plain;
  EXPECT_EQ(plain.size, CVector(5, 5, 5));
  auto vol = makeVolume(CVector(10, 2, 4));
  const CBoundingBox& b = vol->getBounds();
  EXPECT_EQ(b.min, CVector(-5, -0.1f, -2));
  EXPECT_EQ(b.max, CVector(5, 2.1f, 2));
  EXPECT_EQ(vol->getFlags() & (kActorFlagListedForView | kActorFlagInActiveSet), 0u);
  EXPECT_NE(vol->getFlags() & kActorFlagCollidable, 0u);
  ASSERT_NE(vol->geoms, nullptr);
  EXPECT_EQ(vol->geoms->getGeomCount(), 1);
  // The geom has the exact size; the 0.1-foot margin belongs to the bounds alone.
  EXPECT_EQ(vol->geoms->getSingleSize(), CVector(10, 2, 4));
}

TEST(SnagVolume, AnswersTheLuresQueryClassesOnly) {
  // Running to 15 covers the gaps between the answered classes and some values above the highest,
  // 12.
  for (int32_t c = 0; c < 16; ++c) {
    const bool expected = c == 0 || c == 2 || c == 5 || c == 8 || c == 12;
    EXPECT_EQ(CSnagVol::answersClass(c), expected) << c;
  }
  auto vol = makeVolume(CVector(10, 2, 4));
  // A segment down through the middle of the box.
  struct Case {
    int32_t collisionClass;
    bool hit;
  } cases[] = {{0, true}, {2, true}, {12, true}, {7, false}, {3, false}};
  for (const Case& c : cases) {
    CCollisionInfo q;
    q.setSegment(CVector(0, 10, 0), CVector(0, -10, 0));
    q.collisionClass = c.collisionClass;
    CActorCollisionQuery wrapped(q);
    EXPECT_EQ(vol->collidesWith(&wrapped), c.hit) << c.collisionClass;
    // Every query asked learns to ignore boats and fish, hit or not.
    EXPECT_STREQ(q.classFilter, "CBoat|CFish") << c.collisionClass;
  }
  // At x = 20 the segment passes well outside the box, which ends at x = 5, so the model test has
  // to report the miss.
  CCollisionInfo away;
  away.setSegment(CVector(20, 10, 0), CVector(20, -10, 0));
  CActorCollisionQuery wrappedAway(away);
  EXPECT_FALSE(vol->collidesWith(&wrappedAway));
  EXPECT_FALSE(vol->collidesWith(nullptr));
}

TEST(SnagVolume, FilterIsAddedOnlyWhenMissing) {
  // A sweep asking many volumes: the filter stays one entry long (added on
  // every ask it would pass 127 characters and end the run).
  std::unique_ptr<CSnagVol> vols[20];
  // The filter text is 11 characters, 12 with its separator, so adding it for each of 20 volumes
  // would need about 240 characters. Added once after CTree it gives 17.
  for (auto& v : vols) v = makeVolume(CVector(5, 5, 5));
  CCollisionInfo q;
  q.setSegment(CVector(0, 10, 0), CVector(0, -10, 0));
  q.addClassFilter("CTree");
  CActorCollisionQuery wrapped(q);
  for (auto& v : vols) v->collidesWith(&wrapped);
  EXPECT_STREQ(q.classFilter, "CTree|CBoat|CFish");
}

// Stand-ins of the fish and boat classes: only their registry entries matter.
class CClassedActor : public CActor {
 public:
  // The reference is kept, not copied, so getClassType returns the registry entry itself and the
  // volume sees the actor as that class.
  explicit CClassedActor(CEntityClassType& type) : m_type(type) { setFlags(getFlags() | kActorFlagCollidable); }
  CEntityClassType* getClassType() const override { return &m_type; }

 private:
  CEntityClassType& m_type;
};

TEST(SnagVolume, QueriesOfFishAndBoatsPassThrough) {
  auto vol = makeVolume(CVector(10, 2, 4));
  CClassedActor fish(g_entityClass_CFish);
  CClassedActor boat(g_entityClass_CBoat);
  CClassedActor lure(g_entityClass_CLure);
  struct Case {
    CActorBase* owner;
    bool hit;
  } cases[] = {{&fish, false}, {&boat, false}, {&lure, true}, {nullptr, true}};
  for (const Case& c : cases) {
    CCollisionInfo q;
    q.setSegment(CVector(0, 10, 0), CVector(0, -10, 0));
    // Class 0 is an answered one, so only the ignored actor can change the result.
    q.collisionClass = 0;
    if (c.owner != nullptr) q.ignoreActor(c.owner);
    CActorCollisionQuery wrapped(q);
    EXPECT_EQ(vol->collidesWith(&wrapped), c.hit) << (c.owner != nullptr ? c.owner->getClassType()->getNameHash() : 0u);
  }
}

}  // namespace
