// The fish spawner: the camera's cone, slots and refills, legendary flags,
// the territory test and the class look-up, on the fish lake (still water
// at 0 over a navigation volume 0..100 ft) with the real fish classes.

#include "fish/fish_spawner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "fish/fish_test_support.h"
#include "actors/actor_script.h"
#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_interest.h"
#include "fishing/lure.h"
#include "core/career.h"
#include "core/item.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "world/water.h"
#include "core/game_view.h"

namespace {

TEST(FishSpawnerCamera, UnderwaterCameraHidesOnlyNearPointsAhead) {
  const CVector camera(0.0f, -1.0f, 0.0f);
  const CVector ahead(1.0f, 0.0f, 0.0f);
  // cos(95 rad) is about 0.7302: a point 43 degrees off the view is in the
  // cone, 44 degrees is not.
  const float in = 43.0f * 3.14159265f / 180.0f;
  const float out = 44.0f * 3.14159265f / 180.0f;
  // The first two rows straddle the 80 ft limit, and the third is in range but straight behind.
  // The last two lie at 50 ft, so the angle alone separates them: cos 43 degrees is 0.7314, above
  // the 0.7302 bound, and cos 44 degrees is 0.7193, below it.
  const struct {
    CVector camera;
    CVector point;
    bool hidden;
  } cases[] = {
      {camera, CVector(79, -1, 0), true},
      {camera, CVector(81, -1, 0), false},
      {camera, CVector(-79, -1, 0), false},
      {CVector(0, 0, 0), CVector(79, 0, 0), true},       // at the surface counts as under it
      {CVector(0, 0.5f, 0), CVector(79, 0.5f, 0), false},  // above the water never hides
      {camera, CVector(50 * std::cos(in), -1, 50 * std::sin(in)), true},
      {camera, CVector(50 * std::cos(out), -1, 50 * std::sin(out)), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPointInUnderwaterCameraView(c.camera, ahead, 0.0f, c.point), c.hidden)
        << c.point.x << " " << c.point.z << " camera " << c.camera.y;
  }
}

// A spawner and a node of radius 10 share the point (30, 0, 30). The spawner is left disabled and
// not set up, so that a test can change its properties first and then call setUpSpawner().
class FishSpawnerTest : public CFishActorTest {
 protected:
  void SetUp() override {
    CFishActorTest::SetUp();
    writeSpecies(eFishLMBass);
    node = std::make_unique<CTestTerritoryNode>();
    node->radius = 10.0f;
    placeActor(node.get(), CVector(30, 0, 30));
    // The camera high above the lake sees nothing under the water.
    g_gameViews[0].position = CVector(0, 100, 0);
    spawner = std::make_unique<CFishSpawner>();
    spawner->setName("Spawner");
    placeActor(spawner.get(), CVector(30, 0, 30));
  }
  void TearDown() override {
    // The spawner holds a plain pointer to the node, so it is destroyed while the node still
    // exists.
    spawner.reset();
    node.reset();
    g_gameViews[0].position = CVector(0, 0, 0);
    CFishActorTest::TearDown();
  }
  // Set-up resolves the node from its handle, which the fixture leaves unset, so the node is
  // handed over afterwards; in the other order set-up could replace it. A failed ASSERT returns
  // from this helper only, not from the calling test.
  void setUpSpawner() {
    String error;
    CStrList warnings;
    ASSERT_TRUE(spawner->setup(error, &warnings)) << error.c_str();
    spawner->setTerritoryNode(node.get());
  }

  std::unique_ptr<CTestTerritoryNode> node;
  std::unique_ptr<CFishSpawner> spawner;
};

TEST_F(FishSpawnerTest, DefaultsOfANewSpawner) {
  EXPECT_FALSE(spawner->isEnabled());
  EXPECT_EQ(spawner->FishClass, eFishLMBass);
  EXPECT_EQ(spawner->averageSpawnDelay, 10);
  EXPECT_EQ(spawner->m_maxSpawnDelay, 15.0f);
  EXPECT_EQ(spawner->numSpawnsBeforeStop, 10);
  EXPECT_EQ(spawner->m_initSpawnCount, 0);
  EXPECT_EQ(spawner->spawnCountdown, 1.0f);
  EXPECT_EQ(spawner->beaconTimer, 600.0f);
  EXPECT_EQ(spawner->beaconEffect, -1);
  EXPECT_STREQ(spawner->legendaryClaimEvent.getFunctionName(), "");
}

TEST_F(FishSpawnerTest, AClassOutsideTheTablesFailsSetUp) {
  // Species run from 0 to 12, so 13 is the first index outside the tables. Set-up must refuse it
  // and name both the property and the value in its error.
  spawner->FishClass = 13;
  String error;
  CStrList warnings;
  EXPECT_FALSE(spawner->setup(error, &warnings));
  EXPECT_NE(std::string(error.c_str()).find("FishClass 13"), std::string::npos) << error.c_str();
}

TEST_F(FishSpawnerTest, EnableFillsAtMostTenSlotsInsideTheTerritory) {
  setUpSpawner();
  // Both limits are set above ten, so what stops the filling at ten is the number of slots.
  spawner->m_initSpawnCount = 15;
  spawner->numSpawnsBeforeStop = 12;
  spawner->enable();
  EXPECT_TRUE(spawner->isEnabled());
  EXPECT_EQ(spawner->getLiveCount(), 10);
  EXPECT_EQ(spawner->getTotalSpawned(), 10);
  for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) {
    CFish* fish = spawner->getSlot(i);
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(fish->getSpecies(), eFishLMBass);
    EXPECT_EQ(fish->spawner, spawner.get());
    EXPECT_EQ(fish->territoryNode, node.get());
    EXPECT_NE(fish->getFlags() & 0x40u, 0u);
    const CVector p = fish->getPosition();
    EXPECT_LT(std::hypot(p.x - 30.0f, p.z - 30.0f), 10.0f);
    EXPECT_LT(p.y, 0.0f);
  }
  // Full slots: frames spawn nothing however long they run.
  for (int32_t f = 0; f < 300; ++f) spawner->process(0.1f);
  // The 300 frames of 0.1 s make 30 s, twice the longest delay, so a refill would have shown by
  // now if full slots did not hold it back.
  EXPECT_EQ(spawner->getTotalSpawned(), 10);
  spawner->disable();
  EXPECT_FALSE(spawner->isEnabled());
  EXPECT_EQ(spawner->getLiveCount(), 0);
  for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) EXPECT_EQ(spawner->getSlot(i), nullptr);
}

TEST_F(FishSpawnerTest, ARemovedFishIsReplacedTenToFifteenSecondsLater) {
  // Seeded before set-up because set-up draws the first countdown; the same seed gives the same
  // delays on each run.
  randomSeed = 77;
  setUpSpawner();
  EXPECT_GE(spawner->spawnCountdown, 10.0f);
  EXPECT_LT(spawner->spawnCountdown, 15.0f);
  spawner->m_initSpawnCount = 10;
  spawner->enable();
  ASSERT_EQ(spawner->getLiveCount(), 10);
  // Taken after enabling and before the removal. The later comparison with the elapsed time shows
  // that losing a fish does not restart the running countdown.
  const float countdown = spawner->spawnCountdown;
  spawner->getSlot(3)->despawn();
  EXPECT_EQ(spawner->getLiveCount(), 9);
  EXPECT_EQ(spawner->getSlot(3), nullptr);
  float elapsed = 0.0f;
  int32_t frames = 0;
  while (spawner->getLiveCount() < 10 && frames < 400) {
    spawner->process(0.05f);
    elapsed += 0.05f;
    ++frames;
  }
  ASSERT_EQ(spawner->getLiveCount(), 10);
  EXPECT_NE(spawner->getSlot(3), nullptr) << "the freed slot is taken first";
  // The fish comes on the first frame that uses the countdown up, so it may be late by up to one
  // frame of 0.05 s; the extra 0.001 takes up rounding.
  EXPECT_NEAR(elapsed, countdown, 0.051f);
  EXPECT_GE(elapsed, 10.0f);
  EXPECT_LE(elapsed, 15.05f);
}

TEST_F(FishSpawnerTest, FishTheGameDeletesAreReplacedAndThePopulationKeepsItsSize) {
  randomSeed = 91;
  setUpSpawner();
  spawner->m_initSpawnCount = 3;
  spawner->numSpawnsBeforeStop = 4;
  spawner->enable();
  ASSERT_EQ(spawner->getLiveCount(), 3);
  // Counts the occupied slots themselves, so that a live count drifting away from the slots is
  // noticed.
  auto liveSlots = [this] {
    int32_t n = 0;
    for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) n += spawner->getSlot(i) != nullptr ? 1 : 0;
    return n;
  };
  // Timed spawning tops up to numSpawnsBeforeStop, never past it.
  for (int32_t f = 0; f < 400; ++f) spawner->process(0.1f);
  // These 400 frames are 40 s. The fourth fish needs less than 15 s, which leaves more than 25 s
  // in which a fifth would have come if the limit did not hold.
  ASSERT_EQ(spawner->getLiveCount(), 4);
  for (int32_t cycle = 0; cycle < 12; ++cycle) {
    // Deleted by the game while still linked (the destructor tells the
    // spawner), or despawned and then deleted by the game's clean-up.
    int32_t slot = cycle % 4;
    while (spawner->getSlot(slot) == nullptr) slot = (slot + 1) % CFishSpawner::kFishSlots;
    CFish* fish = spawner->getSlot(slot);
    // Even cycles delete a fish still in its slot; odd cycles despawn it first, so the spawner has
    // let it go before the destructor runs. Both must lower the count once, from 4 to 3: a fish
    // counted out twice would leave 2.
    if (cycle % 2 == 0) {
      delete fish;
    } else {
      fish->despawn();
      EXPECT_NE(fish->getFlags() & kActorFlagDeleteRequested, 0u);
      delete fish;
    }
    EXPECT_EQ(spawner->getLiveCount(), 3) << "cycle " << cycle;
    EXPECT_EQ(liveSlots(), 3) << "cycle " << cycle;
    float elapsed = 0.0f;
    while (spawner->getLiveCount() < 4 && elapsed < 20.0f) {
      spawner->process(0.1f);
      elapsed += 0.1f;
    }
    EXPECT_EQ(spawner->getLiveCount(), 4) << "cycle " << cycle;
    EXPECT_EQ(liveSlots(), 4) << "cycle " << cycle;
    EXPECT_GE(elapsed, 9.95f) << "cycle " << cycle;
    EXPECT_LE(elapsed, 15.05f) << "cycle " << cycle;
  }
  // The total counts fish ever spawned and does not fall with removals: three at first, one timed,
  // twelve replacements. numSpawnsBeforeStop is 4 here, so it must limit the fish alive and not
  // this total, or no replacement would come.
  EXPECT_EQ(spawner->getTotalSpawned(), 4 + 12);
  // Put to sleep and woken again, as the angler does at every stop: the
  // fish go with the sleep and the waking brings back the initial count.
  for (int32_t cycle = 0; cycle < 5; ++cycle) {
    CFish* gone[CFishSpawner::kFishSlots] = {};
    // disable() empties the slots but does not delete the fish objects, so the pointers are copied
    // beforehand for the test to delete. Unused entries stay null, and deleting null does nothing.
    for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) gone[i] = spawner->getSlot(i);
    spawner->disable();
    EXPECT_EQ(spawner->getLiveCount(), 0);
    for (CFish* fish : gone) delete fish;
    spawner->enable();
    EXPECT_EQ(spawner->getLiveCount(), 3) << "cycle " << cycle;
    EXPECT_EQ(liveSlots(), 3) << "cycle " << cycle;
  }
}

TEST_F(FishSpawnerTest, NothingHappensWithoutAHeroAngler) {
  setUpSpawner();
  // Empty seams leave the game without a hero. m_initSpawnCount is still 0, so it is the timed
  // path that is tried here, over 40 s of frames.
  SGameSeams none;
  setGameSeams(none);
  spawner->enable();
  for (int32_t f = 0; f < 400; ++f) spawner->process(0.1f);
  EXPECT_EQ(spawner->getLiveCount(), 0);
}

TEST_F(FishSpawnerTest, AnUnderwaterCameraInTheTerritoryKeepsFishOutOfItsCone) {
  setUpSpawner();
  g_gameViews[0].position = CVector(30, -1, 30);
  // Every point of the circle within 10 ft: look at it along each heading
  // and only the points behind remain.
  CVector forward;
  orientToDelta(forward, g_gameViews[0].angles);
  spawner->m_initSpawnCount = 10;
  spawner->enable();
  for (int32_t i = 0; i < CFishSpawner::kFishSlots; ++i) {
    CFish* fish = spawner->getSlot(i);
    if (fish == nullptr) continue;
    const CVector p = fish->getPosition();
    // Spawn points lie 2 ft under the surface, 1 ft below the camera.
    const CVector d(p.x - 30.0f, -1.0f, p.z - 30.0f);
    const float len = std::sqrt(d.lengthSquared());
    if (len > 0.0f) {
      // The dot product divided by both lengths is the cosine of the angle off the view. With a
      // level view, a point 1 ft straight ahead and 1 ft down gives 0.707 and is allowed, while
      // one 2 ft ahead gives 0.894 and is hidden.
      EXPECT_LE(forward.dot(d) / (len * std::sqrt(forward.lengthSquared())), 0.7302f);
    }
  }
  EXPECT_LT(spawner->getLiveCount(), 10) << "some of ten points fall in the cone";
}

TEST_F(FishSpawnerTest, OnlyAnUnlandedLegendaryClearsThePresentFlag) {
  setUpSpawner();
  spawner->m_initSpawnCount = 2;
  spawner->enable();
  ASSERT_EQ(spawner->getLiveCount(), 2);
  CFish* lost = spawner->getSlot(0);
  CFish* landed = spawner->getSlot(1);
  lost->legendary = true;
  CFish::setLegendaryPresent(eFishLMBass, true);
  lost->despawn();
  EXPECT_FALSE(CFish::isLegendaryPresent(eFishLMBass));
  landed->legendary = true;
  landed->ai.landed = true;
  // Raised again because the first fish cleared it. This fish counts as landed, so its removal
  // must leave the flag up.
  CFish::setLegendaryPresent(eFishLMBass, true);
  landed->despawn();
  EXPECT_TRUE(CFish::isLegendaryPresent(eFishLMBass));
  EXPECT_EQ(spawner->getLiveCount(), 0);
}

TEST_F(FishSpawnerTest, NearTheTerritoryIsStrictlyInsideRadiusPlusMargin) {
  EXPECT_FALSE(spawner->isNearTerritory(CVector(30, 0, 30), 100.0f)) << "no node";
  spawner->setTerritoryNode(node.get());
  // Radius 10 and margin 5 give a limit of 15: x = 44.9 is 14.9 away and counts, x = 45 is exactly
  // 15 away and does not. The last two rows do the same straight up with no margin.
  const struct {
    CVector point;
    float margin;
    bool near;
  } cases[] = {
      {CVector(44.9f, 0, 30), 5.0f, true},
      {CVector(45, 0, 30), 5.0f, false},
      {CVector(30, 9.9f, 30), 0.0f, true},  // the distance is three-dimensional
      {CVector(30, 10.0f, 30), 0.0f, false},
  };
  for (const auto& c : cases) EXPECT_EQ(spawner->isNearTerritory(c.point, c.margin), c.near) << c.point.x;
}

TEST_F(FishSpawnerTest, TheLegendaryBeaconShowsAfterTenMinutesNearTheHeroForThreeSeconds) {
  setUpSpawner();
  // The spawner is not enabled in this test: with this flag set and a hero within 300 ft, the
  // beacon's clock runs in process() all the same.
  spawner->m_bCanSpawnLegendary = true;
  CFish* hero = makeFish(eFishLMBass, CVector(30, 0, 329));  // 299 ft away, horizontally
  makeHero(hero);
  float t = 0.0f;
  while (!spawner->beaconOn && t < 700.0f) {
    spawner->process(0.5f);
    t += 0.5f;
  }
  // Steps of 0.5 add up exactly in binary, so 1200 of them give 600 without drift.
  EXPECT_FLOAT_EQ(t, 600.0f);
  EXPECT_EQ(spawner->beaconTimer, 3.0f);
  for (int32_t i = 0; i < 6; ++i) spawner->process(0.5f);
  EXPECT_FALSE(spawner->beaconOn);
  EXPECT_EQ(spawner->beaconEffect, -1);
  EXPECT_GE(spawner->beaconTimer, 120.0f);
  EXPECT_LT(spawner->beaconTimer, 600.0f);
  // Beyond 300 ft the timer stands still.
  placeActor(hero, CVector(30, 0, 331));
  // 331 minus 30 puts the hero 301 ft away, so even a 10 s step must leave the timer unchanged.
  const float before = spawner->beaconTimer;
  spawner->process(10.0f);
  EXPECT_EQ(spawner->beaconTimer, before);
}

// The interest scan over spawned fish: a far fish and a sunfish are left
// out, the others rated by species, size group and speed class; a fish on
// the lure goal ends the scan.
TEST_F(FishSpawnerTest, TheInterestScanRatesTheFishNearTheLure) {
  openLake({});
  setUpSpawner();
  spawner->m_initSpawnCount = 4;
  spawner->enable();
  ASSERT_EQ(spawner->getLiveCount(), 4);
  CFish* small = spawner->getSlot(0);
  CFish* large = spawner->getSlot(1);
  CFish* sunfish = spawner->getSlot(2);
  CFish* far = spawner->getSlot(3);
  small->ai.sizeClass = eFishSizeSmall;
  large->ai.sizeClass = eFishSizeLarge;
  sunfish->ai.speciesIndex = eFishSunfish;
  // The small bass is placed 10 ft from the lure along x, the large one 30 ft and the far one 51
  // ft along z. The sunfish is the nearest at about 7 ft, so it is left out for its species and
  // not for its distance.
  const CVector lurePoint(30, -1, 30);
  placeActor(small, CVector(40, -2, 30));
  placeActor(large, CVector(30, -2, 60));
  placeActor(sunfish, CVector(35, -2, 35));
  placeActor(far, CVector(30, -2, 81));
  CItemLure item;
  // With equal ratings for all species, the size group is the only thing left that can separate
  // the two bass.
  for (int32_t& r : item.speciesRatings) r = 3;
  for (int32_t c = 0; c < 4; ++c) item.conditionBonus[c] = c;
  item.tackleModifier = 1;
  const SFishInterestScan scan = scanFishInterest(lurePoint, &item, 2);
  EXPECT_FALSE(scan.fishOnLureGoal);
  EXPECT_EQ(scan.ratedCount, 2);
  EXPECT_EQ(scan.ratingSum, float(item.getBiteRating(eFishLMBass, 0, 2) + item.getBiteRating(eFishLMBass, 1, 2)));
  EXPECT_EQ(item.getBiteRating(eFishLMBass, 0, 2) - item.getBiteRating(eFishLMBass, 1, 2), 1);
  const SFishInterestScan noItem = scanFishInterest(lurePoint, nullptr, 2);
  EXPECT_EQ(noItem.ratedCount, 0);
  // A fish investigating the lure follows it: noted when the lure is named,
  // and only for that lure.
  CLure lure;
  CLure other;
  small->lureOfInterest = &lure;
  CFishAiController* smallController = small->controller();
  ASSERT_NE(smallController, nullptr);
  const int32_t investigate = smallController->findGoalIndex(eGoalFishInvestigate);
  ASSERT_GE(investigate, 0);
  smallController->setGoal(investigate, 10);
  ASSERT_NE(smallController->getCurrentGoalOfType(eGoalFishInvestigate), nullptr);
  EXPECT_FALSE(scan.fishInvestigating);
  EXPECT_TRUE(scanFishInterest(lurePoint, &item, 2, &lure).fishInvestigating);
  EXPECT_FALSE(scanFishInterest(lurePoint, &item, 2, &other).fishInvestigating);
  EXPECT_FALSE(scanFishInterest(lurePoint, &item, 2).fishInvestigating);
  // The lures are locals while the fish live on until tear-down, so the pointer is cleared before
  // it can dangle.
  small->lureOfInterest = nullptr;
  // The lure goal made current: the scan stops at that fish.
  large->startLureGoal();
  CFishAiController* controller = large->controller();
  ASSERT_NE(controller, nullptr);
  const int32_t lureGoal = controller->findGoalIndex(eGoalLure);
  ASSERT_GE(lureGoal, 0);
  controller->setGoal(lureGoal, 10);
  ASSERT_NE(controller->getCurrentGoalOfType(eGoalLure), nullptr);
  const SFishInterestScan going = scanFishInterest(lurePoint, &item, 2);
  EXPECT_TRUE(going.fishOnLureGoal);
}

TEST_F(FishSpawnerTest, ScriptMethodsOnNoSpawnerAndOnOne) {
  const struct {
    const char* declaration;
    const char* text;
  } cases[] = {
      {"void disableSpawner()", "CFishSpawner::disableSpawner - called on NULL object"},
      {"void enableSpawner()", "CFishSpawner::enableSpawner - called on NULL object"},
      {"void setFishType(string fishType)", "CFishSpawner::setFishType - called on NULL object"},
  };
  for (const auto& c : cases) {
    // The first word is the object reference, here null; the remaining zeros cover the argument of
    // setFishType.
    callNativeWords("CFishSpawner", c.declaration, {0, 0, 0, 0});
    EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), kMirtoNativeErrorCode) << c.declaration;
    EXPECT_EQ(takeNativeErrorText(), c.text);
  }
  setUpSpawner();
  spawner->m_initSpawnCount = 3;
  const uint32_t ref = getActorScriptRef(spawner.get());
  callNativeWords("CFishSpawner", "void enableSpawner()", {ref});
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
  EXPECT_TRUE(spawner->isEnabled());
  EXPECT_EQ(spawner->getLiveCount(), 3);
  callNativeWords("CFishSpawner", "void disableSpawner()", {ref});
  EXPECT_FALSE(spawner->isEnabled());
  EXPECT_EQ(spawner->getLiveCount(), 0);
}

class CHeightSpawner : public CFishSpawner {
 public:
  using CFishSpawner::spawnHeight;
};

// A bottom fish starts 1 ft above the ground; any other inside its band and
// never inside the ground, whatever the draw.
TEST_F(FishSpawnerTest, SpawnHeightsByDepthMode) {
  CHeightSpawner heights;
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  const CVector point(30, -2, 30);
  const float bottom = gWater->surfaceHeight - gWater->getDepthAt(point.x, point.z);
  fish->m_depth = 2;
  EXPECT_FLOAT_EQ(heights.spawnHeight(fish, point), bottom + 1.0f);
  fish->m_depth = 0;
  fish->ai.upperSwimHeight = 0.0f;
  fish->ai.lowerSwimHeight = bottom - 50.0f;  // a band reaching below the ground
  const float floor = bottom + fish->getCapsuleRadius();
  for (uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
    randomSeed = seed;
    const float h = heights.spawnHeight(fish, point);
    // The lowest height is the ground plus the capsule radius. In water shallower than that radius
    // the floor would lie above the surface at 0, hence min and max: a floor of -4.5 allows -4.5
    // to 0, a floor of 0.3 allows 0 to 0.3.
    EXPECT_GE(h, std::min(floor, 0.0f)) << seed;
    EXPECT_LE(h, std::max(floor, 0.0f)) << seed;
  }
}

TEST_F(FishSpawnerTest, TheCareerAsksSpawnersForTheirSpecies) {
  ASSERT_NE(getCareerHooks().spawnerSpecies, nullptr);
  // Set without running set-up: the hook reports the property as it stands. An actor that is not a
  // spawner gives -1.
  spawner->FishClass = eFishSMBass;
  EXPECT_EQ(getCareerHooks().spawnerSpecies(spawner.get()), eFishSMBass);
  EXPECT_EQ(getCareerHooks().spawnerSpecies(node.get()), -1);
}

TEST_F(FishSpawnerTest, FishTypeByClassNameIgnoringCase) {
  spawner->setFishClassByName("cwalleye");
  EXPECT_EQ(spawner->FishClass, eFishWalleye);
  spawner->setFishClassByName("");
  EXPECT_EQ(spawner->FishClass, eFishWalleye);
  spawner->setFishClassByName("CNoSuchFish");
  EXPECT_EQ(spawner->FishClass, eFishWalleye);
  spawner->setFishClassByName("CEel");
  EXPECT_EQ(spawner->FishClass, eFishEel);
}

}  // namespace
