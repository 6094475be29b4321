// The content builder's store and garage levels opened as the game opens a
// level: the store's menu hero starts at the store station, "Equipment"
// flies it to the equipment station and cancel there flies it back, "Boat
// Shop" to the boat shop station and back likewise; the
// garage level sets up its one station with the hero at it. The item icon
// table the store's start-up reads comes from the built archives. The
// game's catalogue lists each lure under the class its kind belongs to,
// and every class the store offers a button for holds a lure.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/inventory.h"
#include "core/item.h"
#include "store/inventory_carousel.h"
#include "tackle_content.h"
#include "frontend/boat_garage.h"
#include "frontend/boat_shop.h"
#include "frontend/boat_store_hooks.h"
#include "menus/front_end_test_support.h"
#include "store/store_stations.h"
#include "store/store_test_support.h"
#include "store_content.h"

namespace {

// The garage's view of the profile: one boat, owned and in use.
class COneBoat : public CDoNothingBoatStoreHooks {
 public:
  bool hasBoats() override { return true; }
  int32_t boatCount() override { return 1; }
  bool boat(int32_t index, SBoatEntry* out) override {
    if (index != 0) return false;
    out->name = "Starter Skiff";
    out->description = "A small boat.";
    out->price = 0.0;
    out->quantity = 1;
    out->isBoat = true;
    out->topSpeed = 30.0f;
    out->acceleration = 3.0f;
    return true;
  }
  int32_t findBoat(const char* name) override { return 0; }
};

class StoreLevelTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    registerStoreStationFactories();
    std::filesystem::create_directories(m_dir + "/world");
    std::filesystem::create_directories(m_dir + "/data");
    // The stations' walk, without the clerk: the anglers are not this
    // area's (the store road meets him in the running game).
    SLevelDescription store = storeLevel();
    std::erase_if(store.actors, [](const SLevelActor& actor) { return actor.className == "CAngler"; });
    ASSERT_TRUE(writeLevelFile(store, m_dir + "/world/MAINMENU_KWD.lvl"));
    ASSERT_TRUE(writeLevelFile(garageLevel(), m_dir + "/world/MAINMENU_GARAGE.lvl"));
    ASSERT_TRUE(writeCatalogueFile((m_dir + "/data/tarvo.inb").c_str(), store_test::fixtureCatalogue()));
    invalidateDiskPathCache();
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    gInventory = &*inventory;
    profile.emplace();
    profile->money = 100.0f;
    gPlayerProfile = &*profile;
    STextureRef pedestal = {};
    pedestal.setName("ui\\kwd_equipment_pc.tga");
    linkFlat(&pedestal, 0xFF808080u);
  }
  void TearDown() override {
    gPlayerProfile = nullptr;
    gInventory = nullptr;
    CFrontEndTest::TearDown();
    setBoatStoreHooks(nullptr);
    inventory.reset();
    profile.reset();
  }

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
    for (int32_t i = 0; i < 300 && !(hero->getCurrentStation() == target && !hero->isTravelling()); ++i) pump();
    ASSERT_EQ(hero->getCurrentStation(), target);
  }

  std::optional<CInventory> inventory;
  std::optional<PlayerProfile> profile;
  COneBoat boats;
};

TEST_F(StoreLevelTest, FromTheStoreToTheEquipmentAndBackAndToTheBoatShopAndBack) {
  setBoatStoreHooks(&boats);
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
  EXPECT_EQ(equipment->getCurrentWindow(), equipment->mainWindow);
  pumpFor(0.5f);
  tap(kScancodeEscape);
  flyTo(store);
  // "Boat Shop", the store window's last button, flies to the boat shop;
  // cancel there flies back.
  auto* boatShop = dynamic_cast<CMenuStation_BoatMotors*>(asMenuActor(game->findActorByName("boatShop")));
  ASSERT_NE(boatShop, nullptr);
  pumpFor(0.5f);
  store->setFocus(store->boatShopButton);
  tap(kScancodeReturn);
  flyTo(boatShop);
  EXPECT_EQ(boatShop->getCurrentWindow(), boatShop->mainWindow);
  pumpFor(0.5f);
  tap(kScancodeEscape);
  flyTo(store);
}

TEST_F(StoreLevelTest, TheGarageLevelSetsUpItsStationUnderItsHero) {
  setBoatStoreHooks(&boats);
  open("MAINMENU_GARAGE.lvl");
  auto* garage = dynamic_cast<CMenuStation_Garage*>(asMenuActor(game->findActorByName("garage")));
  ASSERT_NE(garage, nullptr);
  EXPECT_EQ(hero->getCurrentStation(), garage);
  ASSERT_NE(garage->mainWindow, nullptr);
  EXPECT_EQ(garage->getCurrentWindow(), garage->mainWindow);
}

// The store's start-up reads "data\icons.dat" from the common archive: one
// record per item of the game's catalogue, in its order, each naming the
// icon texture of the item's kind, which the art archive holds.
TEST(StoreIconContent, TheBuiltIconTableCoversTheCatalogue) {
  CTestWorkingFolder folder("vellicor_store_icons");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CInventory catalogue;
  std::filesystem::create_directories(folder.path() + "/data");
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/data/tarvo.inb").c_str(),
                                 buildGameCatalogue(tackleCatalogueItems())));
  invalidateDiskPathCache();
  ASSERT_TRUE(catalogue.loadCatalogue("tarvo.inb", "data"));
  ASSERT_GT(catalogue.catalogue.count(), 0);

  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  ASSERT_TRUE(pods.mount("W32ART.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  const char* const words[] = {"lure", "rod", "line", "reel", "boat"};
  EXPECT_TRUE(loadIconTable("data\\icons.dat"));
  ASSERT_EQ(iconTableCount(), catalogue.catalogue.count());
  for (int32_t i = 0; i < iconTableCount(); ++i) {
    const int32_t kind = catalogue.catalogue[i]->kind;
    ASSERT_TRUE(kind >= 0 && kind <= 4) << i;
    EXPECT_EQ(iconTableValue(i, 0), static_cast<uint32_t>(i));
    EXPECT_EQ(iconTableValue(i, 1), static_cast<uint32_t>(kind)) << catalogue.catalogue[i]->name;
    EXPECT_EQ(std::string(iconTableName(i)), std::string("ui\\icon_") + words[kind] + ".tga");
  }
  for (const char* word : words) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "art\\ui\\icon_%s.tex", word);
    EXPECT_TRUE(getFileInfo(&info)) << info.name;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
  // An empty table again for the tests after this one.
  loadIconTable("data\\nothing.dat");
}

// A store card reads its entry by one index in "Shop" and in "Tackle Box":
// the game's catalogue lists the same items in the same order in both.
TEST(StoreCatalogueContent, TheShopAndTheTackleBoxListTheSameItemsInOneOrder) {
  CTestWorkingFolder folder("vellicor_store_catalogue");
  ASSERT_TRUE(folder.ok());
  std::filesystem::create_directories(folder.path() + "/data");
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/data/tarvo.inb").c_str(),
                                 buildGameCatalogue(tackleCatalogueItems())));
  invalidateDiskPathCache();
  CInventory inventory;
  ASSERT_TRUE(inventory.loadCatalogue("tarvo.inb", "data"));
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t box = inventory.findContainer("Tackle Box");
  for (const char* category : {"Lures", "Reels", "Rods", "Lines"}) {
    const int32_t inShop = inventory.findCategory(shop, category);
    const int32_t inBox = inventory.findCategory(box, category);
    ASSERT_GE(inShop, 0) << category;
    ASSERT_GE(inBox, 0) << category;
    EXPECT_EQ(inShop, inBox) << category;
    ASSERT_EQ(inventory.getEntryCount(shop, inShop), inventory.getEntryCount(box, inBox)) << category;
    for (int32_t e = 0; e < inventory.getEntryCount(shop, inShop); ++e) {
      EXPECT_STREQ(inventory.getItemName(shop, inShop, e), inventory.getItemName(box, inBox, e)) << category << e;
    }
  }
}

// Worms, tubes and jigs were listed under "Crankbaits": a lure's class is
// what its name says it is, and no class button opens an empty carousel.
TEST(StoreCatalogueContent, EachLureIsListedUnderTheClassOfItsKind) {
  CTestWorkingFolder folder("vellicor_store_lure_classes");
  ASSERT_TRUE(folder.ok());
  std::filesystem::create_directories(folder.path() + "/data");
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/data/tarvo.inb").c_str(),
                                 buildGameCatalogue(tackleCatalogueItems())));
  invalidateDiskPathCache();
  CInventory inventory;
  ASSERT_TRUE(inventory.loadCatalogue("tarvo.inb", "data"));
  struct SKind {
    const char* word;
    const char* className;
  };
  const SKind kinds[] = {
      {"Crank", "Crankbaits"},      {"Minnow", "Jerkbaits"},
      {"Jerkbait", "Jerkbaits"},    {"Popper", "TopWaters"},
      {"Walker", "TopWaters"},      {"Glider", "TopWaters"},
      {"Buzzbait", "TopWaters"},    {"Spinnerbait", "Spinnerbaits"},
      {"Worm", "Plastic Worms, Lizards, and Grubs"}, {"Grub", "Plastic Worms, Lizards, and Grubs"},
      {"Stickbait", "Plastic Worms, Lizards, and Grubs"}, {"Brushcrawler", "Plastic Worms, Lizards, and Grubs"},
      {"Tube", "Tube Baits"},       {"Swimbait", "Swim Baits"},
      {"Jig", "Jigs"},              {"Spoon", "Spoons"},
  };
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t lures = inventory.findCategory(shop, "Lures");
  ASSERT_GE(lures, 0);
  int32_t perClass[kLureClassCount] = {};
  for (int32_t e = 0; e < inventory.getEntryCount(shop, lures); ++e) {
    const auto* lure = dynamic_cast<const CItemLure*>(inventory.getItem(shop, lures, e));
    ASSERT_NE(lure, nullptr) << e;
    const SKind* kind = nullptr;
    for (const SKind& k : kinds) {
      if (std::strstr(lure->name, k.word) != nullptr) kind = &k;
    }
    ASSERT_NE(kind, nullptr) << lure->name << " names no kind of lure";
    const char* listed = lureClassName(lureClassOf(*lure));
    EXPECT_STREQ(listed != nullptr ? listed : "(none)", kind->className) << lure->name;
    if (listed != nullptr) ++perClass[lureClassOf(*lure)];
  }
  for (int32_t c = 0; c < kLureClassCount; ++c) EXPECT_GT(perClass[c], 0) << lureClassName(c) << " is empty";
}

}  // namespace
