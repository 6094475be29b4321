// The content builder's store and garage levels opened as the game opens a
// level: the store's menu hero starts at the store station, "Equipment"
// flies it to the equipment station and cancel there flies it back; the
// garage level places its one station under its hero.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/io/file_system.h"
#include "frontend/front_end_test_support.h"
#include "frontend/store_stations.h"
#include "frontend/store_test_support.h"
#include "store_content.h"

namespace {

// Runs the built store and garage levels inside the front-end test game. SetUp writes both levels
// and a catalogue under the test's folder, then publishes an inventory and a profile through the
// game's globals. The store test goes through open, which readies the hero, and then alternates
// key taps with flyTo. The garage test loads its level directly and looks at the actors before any
// set-up.
class StoreLevelTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    registerStoreStationFactories();
    std::filesystem::create_directories(m_dir + "/world");
    std::filesystem::create_directories(m_dir + "/data");
    ASSERT_TRUE(writeLevelFile(storeLevel(), m_dir + "/world/MAINMENU_KWD.lvl"));
    ASSERT_TRUE(writeLevelFile(garageLevel(), m_dir + "/world/MAINMENU_GARAGE.lvl"));
    ASSERT_TRUE(writeCatalogueFile((m_dir + "/data/tarvo.inb").c_str(), store_test::fixtureCatalogue()));
    // Comes after the files are written and before the catalogue is looked up, so that no earlier
    // path lookup hides them.
    invalidateDiskPathCache();
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    // The globals point into the fixture's optionals, which must therefore stay filled for as long
    // as the game can use them.
    gInventory = &*inventory;
    profile.emplace();
    profile->money = 100.0f;
    gPlayerProfile = &*profile;
    STextureRef pedestal = {};
    pedestal.setName("ui\\kwd_equipment_pc.tga");
    linkFlat(&pedestal, 0xFF808080u);
  }
  // The globals are cleared first, so the base's tear-down sees no inventory or profile, while the
  // objects themselves outlive it.
  void TearDown() override {
    gPlayerProfile = nullptr;
    gInventory = nullptr;
    CFrontEndTest::TearDown();
    inventory.reset();
    profile.reset();
  }

  // Replaces the loaded level. The hero is activated only after every actor has been set up.
  void open(const char* levelFile) {
    game->unloadLevel();
    FastString error;
    ASSERT_TRUE(game->openWorld(levelFile, error)) << error.c_str();
    hero = asMenuHero(game->findActorByName("hero"));
    ASSERT_NE(hero, nullptr);
    CStrList errors;
    CStrList warnings;
    ASSERT_TRUE(game->setupAllActors(errors, warnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
    hero->activate();
  }
  void flyTo(CMenuActor* target) {
    // Stops early once the hero has the target as its station and has finished travelling. The
    // limit of 300 pumps keeps a flight that never arrives from hanging the run.
    for (int32_t i = 0; i < 300 && !(hero->getCurrentStation() == target && !hero->isTravelling()); ++i) pump();
    ASSERT_EQ(hero->getCurrentStation(), target);
  }

  std::optional<CInventory> inventory;
  std::optional<PlayerProfile> profile;
};

TEST_F(StoreLevelTest, FromTheStoreToTheEquipmentAndBack) {
  open("MAINMENU_KWD.lvl");
  auto* store = dynamic_cast<CMS_BKWD*>(asMenuActor(game->findActorByName("store")));
  auto* equipment = dynamic_cast<CMS_BKWD_Equipment*>(asMenuActor(game->findActorByName("equipment")));
  ASSERT_NE(store, nullptr);
  ASSERT_NE(equipment, nullptr);
  EXPECT_EQ(hero->getCurrentStation(), store);
  EXPECT_STREQ(store->window->title, "Store");
  pumpFor(0.5f);
  tap(kScancodeReturn);  // "Equipment" is focused
  flyTo(equipment);
  // With the main window current, the Escape below leaves the station.
  EXPECT_EQ(equipment->getCurrentWindow(), equipment->mainWindow);
  pumpFor(0.5f);
  tap(kScancodeEscape);
  flyTo(store);
}

TEST_F(StoreLevelTest, TheGarageLevelHoldsItsStation) {
  game->unloadLevel();
  FastString error;
  ASSERT_TRUE(game->openWorld("MAINMENU_GARAGE.lvl", error)) << error.c_str();
  CMenuActor* garage = asMenuActor(game->findActorByName("garage"));
  ASSERT_NE(garage, nullptr);
  EXPECT_STREQ(garage->getClassType()->getName(), "CMenuStation_Garage");
  CMenuHero* garageHero = asMenuHero(game->findActorByName("hero"));
  ASSERT_NE(garageHero, nullptr);
  // Neither setupAllActors nor activate has been called here, so the target is already there once
  // the level is opened.
  EXPECT_EQ(garageHero->hCameraTarget.get(), garage);
}

}  // namespace
