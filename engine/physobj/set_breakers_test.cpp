// The portal set's breakers: read from the set file into the list this
// library keeps, part ownership, look-ups, reset, events and release, and a
// damaged breaker block refused with its text.
#include "physobj/set_breakers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actors/damage_info.h"
#include "base/core/str_list.h"
#include "breaker_writer.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object_test_support.h"
#include "base/io/temp_folder_test_util.h"
#include "base/io/effect_cache_seam.h"
#include "render/mini3d.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/portal_set_test_util.h"

namespace {

// A breaker of one knock-out chunk whose references are given.
SBreakerRecord breakerOf(const char* name, std::vector<SBreakerRefRecord> refs) {
  SBreakerRecord r;
  r.name = name;
  r.chunks.push_back(SBreakerChunkRecord{});
  r.refs = std::move(refs);
  return r;
}

class SetBreakersTest : public PhysicsObjectTest {
 protected:
  void SetUp() override {
    PhysicsObjectTest::SetUp();
    CBreaker::registerMirtoNatives();
    installSetBreakers();
    installSetBreakers();  // twice changes nothing
  }
  void TearDown() override {
    gPortalSet->unload();
    removeSetBreakers();
    PhysicsObjectTest::TearDown();
  }
};

TEST_F(SetBreakersTest, RoundTripOwnsPartsAndFindsBreakersByName) {
  SSetDescription set = makeTwoRoomSet();
  // The hall's parts: 0 "floor", 1 "door". Item references with bit 15 name
  // parts; a mesh reference and references outside the rooms own nothing.
  set.breakers.push_back(breakerOf("Window", {{0, 0, 0x8001}, {0, 0, 1}}));
  set.breakers.push_back(breakerOf("Crate", {{0, 0, 0x8000}, {0, 7, 0x8000}, {0, 0, 0x8009}, {0, -1, 0x8001}}));
  String error;
  ASSERT_TRUE(loadDescription(set, error)) << error.c_str();
  CPortalSet& s = *gPortalSet;
  ASSERT_EQ(s.breakerCount, 2);
  ASSERT_EQ(setBreakerList().getCount(), 2);
  EXPECT_STREQ(setBreakerList().get(0)->getName(), "Window");
  EXPECT_EQ(setBreakerList().get(1)->getRefCount(), 4);
  EXPECT_EQ(s.findBreakerIndex("window"), 0);
  EXPECT_EQ(s.findBreakerIndex("CRATE"), 1);
  EXPECT_EQ(s.findBreakerIndex("door"), -1);
  EXPECT_EQ(s.rooms[0]->parts[1].breakerIndex, 0);
  EXPECT_EQ(s.rooms[0]->parts[0].breakerIndex, 1);
  for (const SRoomPart& p : s.rooms[1]->parts) EXPECT_EQ(p.breakerIndex, -1);
  // The collision trees' part table and intact bytes agree.
  EXPECT_EQ(s.rooms[0]->bvtParts[1].breaker, 0);
  EXPECT_EQ(s.rooms[0]->bvtParts[0].breaker, 1);
  ASSERT_EQ(s.rooms[0]->bvtRecord.breakerCount, 2);
  EXPECT_EQ(s.rooms[0]->bvtRecord.breakerIntact[1], 1);
  s.breakerIntact[1] = 0;
  s.resetBreakers();
  EXPECT_EQ(s.rooms[1]->bvtRecord.breakerIntact[1], 1);

  // Damage at the breaker's maximum breaks it: the collision trees see it
  // broken until the breakers are reset.
  SDamageInfo blow;
  blow.strength = 1.0e6f;
  EXPECT_TRUE(setBreakerList().get(1)->applyDamage(&blow));
  EXPECT_EQ(s.rooms[0]->bvtRecord.breakerIntact[1], 0);
  EXPECT_EQ(s.rooms[0]->bvtRecord.breakerIntact[0], 1);
  s.resetBreakers();
  EXPECT_EQ(s.rooms[0]->bvtRecord.breakerIntact[1], 1);

  // Damage, then reset: intact again.
  setBreakerList().get(0)->setCurrentDamage(30.0f);
  EXPECT_EQ(setBreakerList().get(0)->getDamage(), 30.0f);
  s.resetBreakers();
  EXPECT_EQ(setBreakerList().get(0)->getDamage(), 0.0f);
  setBreakerList().get(1)->setCurrentDamage(10.0f);
  s.setupBreakers();
  EXPECT_EQ(setBreakerList().get(1)->getDamage(), 0.0f);

  // No events named: nothing to bind, nothing listed.
  CStrList messages;
  EXPECT_TRUE(s.resolveBreakerEvents(messages));
  EXPECT_EQ(messages.getCount(), 0);

  s.unload();
  EXPECT_EQ(s.breakerCount, 0);
  EXPECT_EQ(setBreakerList().getCount(), 0);
  EXPECT_EQ(s.findBreakerIndex("window"), -1);
}

TEST_F(SetBreakersTest, DamagedBreakerBlocksAreRefusedWithTheirText) {
  const struct {
    const char* what;
    void (*damage)(SSetDescription&);
    const char* text;
  } cases[] = {
      {"a reference past the chunks",
       [](SSetDescription& d) { d.breakers.push_back(breakerOf("Bad", {{3, 0, 0x8000}})); },
       "Damaged breaker block: Breaker 0: Breaker 'Bad' reference names chunk 3 of 1"},
      {"chunks past the end of the file",
       [](SSetDescription& d) {
         d.breakers.push_back(breakerOf("One", {}));
         d.breakers.push_back(breakerOf("Two", {}));
         d.breakers.back().chunkCount = 100000000;
       },
       "Damaged breaker block: Breaker 1:"},
      {"a count above the table", [](SSetDescription& d) { d.breakerCount = 5000; }, "Too many breakers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SSetDescription set = makeTwoRoomSet();
    c.damage(set);
    String error;
    EXPECT_FALSE(loadDescription(set, error));
    EXPECT_NE(std::string(error.c_str()).find(c.text), std::string::npos) << error.c_str();
    // The breakers read before the damaged one are released at once.
    EXPECT_EQ(gPortalSet->breakerCount, 0);
    EXPECT_EQ(setBreakerList().getCount(), 0);
    gPortalSet->unload();
  }
  // A good set loads afterwards.
  SSetDescription good = makeTwoRoomSet();
  good.breakers.push_back(breakerOf("Fine", {{0, 0, 0x8001}}));
  String error;
  EXPECT_TRUE(loadDescription(good, error)) << error.c_str();
  EXPECT_EQ(gPortalSet->breakerCount, 1);
}

TEST_F(SetBreakersTest, WithoutTheKeeperASetWithBreakersIsRefused) {
  removeSetBreakers();
  SSetDescription set = makeTwoRoomSet();
  set.breakers.push_back(breakerOf("Window", {}));
  String error;
  EXPECT_FALSE(loadDescription(set, error));
  EXPECT_NE(std::string(error.c_str()).find("breakers cannot be read"), std::string::npos) << error.c_str();
}

}  // namespace

namespace {

// The breaker world over the loaded two-room set: hidden flags reach the
// parts and their collision table, the probe lands on the hall's floor.
TEST_F(SetBreakersTest, TheBreakerWorldActsOnTheLoadedSet) {
  String error;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
  installPortalSetHooks();
  IBreakerWorld* world = getBreakerWorld();
  ASSERT_NE(world, nullptr);
  CPortalSet& s = *gPortalSet;
  EXPECT_EQ(world->getRoomCount(), 2);
  EXPECT_EQ(world->getItemCount(0), 2);
  EXPECT_EQ(world->getItemCount(9), 0);
  world->setItemHidden(0, 1, true);
  EXPECT_NE(s.rooms[0]->parts[1].flags & kRoomMeshDisabled, 0u);
  EXPECT_EQ(s.rooms[0]->bvtParts[1].flags, s.rooms[0]->parts[1].flags);
  EXPECT_EQ(s.rooms[0]->partsChanged, 1);
  world->setItemHidden(0, 1, false);
  EXPECT_EQ(s.rooms[0]->parts[1].flags & kRoomMeshDisabled, 0u);
  world->setMeshHidden(0, 0, true);
  EXPECT_NE(s.rooms[0]->meshes[0].flags & kRoomMeshDisabled, 0u);
  world->setMeshHidden(0, 99, true);  // past the meshes: nothing
  CBoundingBox box;
  world->getMeshBounds(0, 0, box);
  EXPECT_EQ(box.max.x, s.rooms[0]->meshes[0].worldBox.max.x);
  EXPECT_EQ(world->getFloorLevel(), s.bounds.min.y);

  // Dropped from 5 feet over the hall floor (y = 0) under 32 ft/s^2:
  // t = sqrt(2 * 5 / 32).
  SParabolaHit hit;
  ASSERT_TRUE(world->probeParabola(CVector(5, 5, 5), CVector(0, 0, 0), CVector(0, -32, 0), 2.0f, hit));
  EXPECT_NEAR(hit.t, std::sqrt(10.0f / 32.0f), 0.02f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hit.vertex.y, 0.0f, 1e-4f);
  EXPECT_FALSE(world->probeParabola(CVector(5, 5, 5), CVector(0, 0, 0), CVector(0, -32, 0), 0.1f, hit));
  removePortalSetHooks();
  removeSetBreakers();
  EXPECT_EQ(getBreakerWorld(), nullptr);
}

// Caching the set's resources caches each breaker's break effect; every
// failure is listed.
TEST_F(SetBreakersTest, CachingListsTheBreakEffectsThatFail) {
  SSetDescription set = makeTwoRoomSet();
  set.breakers.push_back(breakerOf("Glass", {}));
  set.breakers.back().effectName = "shards";
  set.breakers.push_back(breakerOf("Plain", {}));
  set.breakers.push_back(breakerOf("Pot", {}));
  set.breakers.back().effectName = "dust";
  String error;
  ASSERT_TRUE(loadDescription(set, error)) << error.c_str();
  CTestWorkingFolder folder("set_breakers_cache");
  CMini3D::allocTextureCache(16);
  static int32_t asked = 0;
  asked = 0;
  setEffectCacheFunction([](const char* name, String& e) {
    ++asked;
    e = (std::string("no effect ") + name).c_str();
    return std::string(name) == "dust";
  });
  CStrList missing;
  EXPECT_FALSE(gPortalSet->cacheResources(missing, error));
  setEffectCacheFunction(nullptr);
  CMini3D::freeTextureCache();
  EXPECT_EQ(asked, 2);
  int32_t listed = 0;
  for (int32_t i = 0; i < missing.getCount(); ++i) {
    if (std::string(missing.get(i)) == "no effect shards") ++listed;
    EXPECT_EQ(std::string(missing.get(i)).find("dust"), std::string::npos);
  }
  EXPECT_EQ(listed, 1);
}

}  // namespace
