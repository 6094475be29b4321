// The store's stations driven as a player drives them: the lodge's locks
// and level chains over the level select's choice, leaving with the save,
// and the equipment station's windows, carousels and purchases.

#include "store/store_stations.h"

#include <gtest/gtest.h>

#include "core/levels_list.h"
#include "frontend/menu_hero.h"
#include "store/store_test_support.h"
#include "gamebase/camera_path.h"
#include "entity/entity_class.h"
#include "gamebase/game_base.h"

namespace {

using store_test::CStoreTest;

constexpr int32_t kEnter = kScancodeReturn;
constexpr int32_t kEscape = kScancodeEscape;
constexpr int32_t kDown = 81;  // SDL_SCANCODE_DOWN
constexpr int32_t kRight = kScancodeRight;

constexpr char kLevels[] =
    "level AMISTAD { name \"Lake Amistad\" filename AMISTAD.lvl tfilename AMISTAD_TOURNAMENT.lvl unlocked }\n"
    "level_inv CLASSIC { name \"Bass Classic\" filename CLASSIC.lvl }\n";

// The hint calls the stations make.
class CHintHooks : public store_test::CCountingHooks {
 public:
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t, int32_t, const char*) override {
    hints.push_back(hint * 10 + shown);
  }
  std::vector<int32_t> hints;
};

// The equipment station with a bare root (no level around it).
class CBareEquipment : public CMS_BKWD_Equipment {
 public:
  void makeRoot() { root = new CUIContainer(this); }
};

class StoreStationsTest : public CStoreTest {
 protected:
  void SetUp() override {
    CStoreTest::SetUp();
    setMenuGameHooks(&hintHooks);
    parseLevelsList(kLevels, sizeof(kLevels) - 1);
    g_nextLevelName[0] = 0;
    gGarageFromStore = 0;
  }
  void TearDown() override {
    while (root.firstChild != nullptr) delete root.firstChild;
    clearLevelsList();
    CStoreTest::TearDown();
  }
  void press(CUIContainer& tree, int32_t scancode) {
    tap(tree, scancode);
    storeFrames(tree, 1);
  }

  CHintHooks hintHooks;
  CUIContainer root{nullptr};
};

// "Start Fishing" and "Begin Tournament" over the chosen index, the mode
// and the lake's tournament unlock: locks, and where a press chains.
TEST_F(StoreStationsTest, LockAndPressTable) {
  const struct {
    int32_t chosen;
    uint8_t invitational;
    uint8_t tournamentUnlocked;
    bool worldLocked;
    bool tournamentLocked;
    const char* worldChain;
    const char* tournamentChain;
    const char* message;
  } cases[] = {
      {-1, 0, 0, false, false, "", "", ""},
      {-1, 1, 0, false, false, "", "", ""},
      {0, 0, 1, false, false, "AMISTAD.lvl", "AMISTAD_TOURNAMENT.lvl", ""},
      {0, 0, 0, false, true, "AMISTAD.lvl", "", "Complete the lake first."},
      {0, 1, 0, true, false, "", "CLASSIC.lvl", ""},
      {3, 0, 1, false, false, "", "", ""},  // outside the levels list: none
      {1, 1, 0, false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.chosen) + " " + std::to_string(c.invitational) + " " +
                 std::to_string(c.tournamentUnlocked));
    while (root.firstChild != nullptr) delete root.firstChild;
    gChosenLevelIndex = c.chosen;
    gInvitationalMode = c.invitational;
    profile->lakeFlags[0][1] = c.tournamentUnlocked;
    CMS_BKWD store;
    auto* window = new LodgeUI::MainWindow(&root, &store);
    window->open = 1;
    root.setFocus(store.equipmentButton);
    storeFrames(root, 20);
    EXPECT_EQ(store.loadWorldButton->isLocked(), c.worldLocked);
    EXPECT_EQ(store.loadTournamentButton->isLocked(), c.tournamentLocked);

    g_nextLevelName[0] = 0;
    press(root, kDown);
    press(root, kDown);
    ASSERT_EQ(root.focused, store.loadWorldButton);
    press(root, kEnter);
    EXPECT_STREQ(g_nextLevelName, c.worldChain);

    g_nextLevelName[0] = 0;
    game->resetMessages();
    press(root, kDown);
    ASSERT_EQ(root.focused, store.loadTournamentButton);
    press(root, kEnter);
    EXPECT_STREQ(g_nextLevelName, c.tournamentChain);
    EXPECT_STREQ(game->messageSlots[0].text, c.message);
    // The window belongs to the root; the station goes first.
    while (root.firstChild != nullptr) delete root.firstChild;
  }
}

// Cancel on the store saves three seconds later, asks for the front end
// and loads the outdoor level; "Boat Garage" remembers the store.
TEST_F(StoreStationsTest, LeavingSavesThreeSecondsLater) {
  CMS_BKWD store;
  auto* window = new LodgeUI::MainWindow(&root, &store);
  window->open = 1;
  root.setFocus(store.boatsButton);
  storeFrames(root, 20);
  press(root, kEnter);
  EXPECT_EQ(gGarageFromStore, 1);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_GARAGE.lvl");

  profile->saveNeeded = 0;
  press(root, kEscape);
  EXPECT_EQ(profile->saveNeeded, 1);
  EXPECT_EQ(profile->newProfile, 0);
  EXPECT_FLOAT_EQ(profile->messageTime, 3.0f);
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  while (root.firstChild != nullptr) delete root.firstChild;
}

// The equipment station: every "Shop" entry of a class is a card, bought or
// not; the buttons open windows and carousels, each cancel gives the focus
// back to the button that opened it; buying a rod takes its price, a second
// press says "Already bought".
TEST_F(StoreStationsTest, EquipmentStationNavigationAndPurchase) {
  CBareEquipment station;
  station.makeRoot();
  String error;
  CStrList warnings;
  ASSERT_TRUE(station.buildWindows(error, warnings)) << error.c_str();
  CUIContainer& tree = *station.getRoot();
  EXPECT_EQ(station.reelCarousel->count, 3);
  EXPECT_EQ(station.rodCarousel->count, 2);
  EXPECT_EQ(station.lureCarousels[0]->count, 2);  // "Free Crank" and "Zero Crank"
  EXPECT_EQ(station.lureCarousels[3]->count, 1);
  EXPECT_EQ(station.getCurrentWindow(), station.mainWindow);
  // Titled as every other window is, with a capital.
  EXPECT_STREQ(station.mainWindow->title, "Equipment");
  EXPECT_EQ(tree.focused, station.luresButton);
  station.mainWindow->open = 1;
  storeFrames(tree, 20);

  press(tree, kEnter);  // Lures
  EXPECT_EQ(station.getCurrentWindow(), station.lureWindow);
  EXPECT_EQ(tree.focused, station.lureButtons[0]);
  storeFrames(tree, 20);
  press(tree, kDown);
  press(tree, kDown);
  press(tree, kDown);
  ASSERT_EQ(tree.focused, station.lureButtons[3]);
  hintHooks.hints.clear();
  press(tree, kEnter);
  EXPECT_EQ(station.getCurrentWindow(), station.lureCarousels[3]);
  EXPECT_EQ(hintHooks.hints, std::vector<int32_t>({0}));
  storeFrames(tree, 30);
  press(tree, kEscape);
  EXPECT_EQ(tree.focused, station.lureButtons[3]);
  EXPECT_EQ(hintHooks.hints, std::vector<int32_t>({0, 1}));
  storeFrames(tree, 20);
  press(tree, kEscape);
  EXPECT_EQ(station.getCurrentWindow(), station.mainWindow);
  EXPECT_EQ(tree.focused, station.luresButton);
  storeFrames(tree, 20);

  press(tree, kDown);
  press(tree, kDown);
  ASSERT_EQ(tree.focused, station.rodsButton);
  press(tree, kEnter);
  EXPECT_EQ(station.getCurrentWindow(), station.rodCarousel);
  storeFrames(tree, 30);
  press(tree, kRight);
  storeFrames(tree, 5);
  press(tree, kEnter);
  EXPECT_FLOAT_EQ(profile->money, 100.0f);
  ASSERT_TRUE(answerBuyYes(tree));
  EXPECT_FLOAT_EQ(profile->money, 100.0f - 80.01f);
  EXPECT_EQ(quantity("Tackle Box", "Rods", "Light Spinning Rod"), 1);
  press(tree, kEnter);
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_STREQ(g_modalDialog.messageDialog->text, "Already bought");
  storeFrames(tree, 20);
  press(tree, kEnter);
  EXPECT_EQ(g_modalDialog.open, 0);
  EXPECT_EQ(tree.focused, station.rodCarousel->cardAt(1));
  storeFrames(tree, 20);
  press(tree, kEscape);
  EXPECT_EQ(tree.focused, station.rodsButton);
}

}  // namespace

namespace {

// The store level's two kinds are created as the store's classes, with the
// kinds' properties and exits.
// Without its catalogue the store has no items: the first store screen the
// player reaches says why, naming the missing file, and only once in the run.
TEST_F(StoreStationsTest, AMissingCatalogueIsToldOnce) {
  CMS_BKWD store;
  store.activateStation();
  EXPECT_EQ(g_modalDialog.open, 0);  // the fixture's catalogue is loaded
  store.deactivateStation();

  CInventory* loaded = gInventory;
  CInventory missing;
  gInventory = &missing;
  EXPECT_FALSE(missing.loadCatalogue("tarvo.inb", "nowhere"));
  CBareEquipment equipment;
  equipment.activateStation();
  ASSERT_EQ(g_modalDialog.open, 1);
  EXPECT_STREQ(g_modalDialog.messageDialog->title, "Warning");
  EXPECT_STREQ(g_modalDialog.messageDialog->text,
               "The store has no items. Its equipment catalogue is missing: nowhere\\tarvo.inb");
  g_modalDialog.close(-1);
  equipment.deactivateStation();
  equipment.activateStation();
  EXPECT_EQ(g_modalDialog.open, 0);
  store.activateStation();
  EXPECT_EQ(g_modalDialog.open, 0);
  gInventory = loaded;
}

TEST_F(StoreStationsTest, StoreKindsCreateTheStoreClasses) {
  CMenuActor::registerClass();
  registerMenuStationClasses();
  registerStoreStationFactories();
  int32_t count = 0;
  const SMenuStationKind* kinds = menuStationKinds(&count);
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    String error;
    CEntity* entity = CEntityClassType::createInstance(kinds[i].classType, error);
    ASSERT_NE(entity, nullptr) << kinds[i].className << " " << error.c_str();
    const bool store = std::strcmp(kinds[i].className, "CMenuStation_KWD") == 0;
    const bool equipment = std::strcmp(kinds[i].className, "CMenuStation_KWD_Equipment") == 0;
    EXPECT_EQ(dynamic_cast<CMS_BKWD*>(entity) != nullptr, store) << kinds[i].className;
    EXPECT_EQ(dynamic_cast<CMS_BKWD_Equipment*>(entity) != nullptr, equipment) << kinds[i].className;
    if (store || equipment) {
      ++found;
      EXPECT_EQ(static_cast<CMenuStation*>(entity)->getClassType(), kinds[i].classType);
    }
    delete entity;
  }
  EXPECT_EQ(found, 2);
}

}  // namespace

namespace {

class CFlightHooks : public CDoNothingMenuHeroHooks {
 public:
  void flyCameraAlong(CMenuCameraPath* path) override { flights.push_back(path); }
  std::vector<CMenuCameraPath*> flights;
};

// The store set up in a level: the "Store" window current with "Equipment"
// focused; pressing it sends the hero along the equipment path.
TEST_F(StoreStationsTest, SetUpInALevelAndTravelToTheEquipment) {
  CMenuActor::registerClass();
  CMenuHero::registerClass();
  CCameraPathActor::registerClass();
  CMenuCameraPath::registerClass();
  CMenuCameraPoint::registerClass();
  registerMenuStationClasses();
  CFlightHooks flights;
  setMenuHeroHooks(&flights);
  auto place = [&](CActorBase* actor, const char* name) {
    actor->setName(name);
    game->registerActor(actor);
    return actor;
  };
  auto* hero = static_cast<CMenuHero*>(place(new CMenuHero(), "hero"));
  auto* cam = static_cast<CMenuCameraPoint*>(place(new CMenuCameraPoint(), "cam"));
  String error;
  ASSERT_TRUE(cam->setup(error, nullptr)) << error.c_str();
  auto* store = static_cast<CMS_BKWD*>(place(new CMS_BKWD(), "store"));
  auto* equipment = static_cast<CMS_BKWD_Equipment*>(place(new CMS_BKWD_Equipment(), "equipment"));
  auto* path = static_cast<CMenuCameraPath*>(place(new CMenuCameraPath(), "toEquipment"));
  path->setKeyCount(2);
  path->getKey(0)->duration = 1.0f;
  path->getKey(1)->position = CVector(0, 0, 10);
  path->getKey(1)->duration = 0.0f;
  path->hTarget = SEntityHandle(equipment);
  ASSERT_TRUE(path->setup(error, nullptr)) << error.c_str();
  store->hCameraPoint = SEntityHandle(cam);
  store->handles[1] = SEntityHandle(path);
  ASSERT_TRUE(store->setup(error, nullptr)) << error.c_str();
  EXPECT_EQ(store->getCurrentWindow(), store->window);
  EXPECT_STREQ(store->window->title, "Store");
  CUIContainer& tree = *store->getRoot();
  EXPECT_EQ(tree.focused, store->equipmentButton);
  EXPECT_EQ(store->path(1), path);
  EXPECT_EQ(store->getHero(), hero);
  hero->hCameraTarget = SEntityHandle(store);
  ASSERT_TRUE(hero->setup(error, nullptr)) << error.c_str();
  hero->activate();
  storeFrames(tree, 20);
  press(tree, kEnter);
  EXPECT_EQ(flights.flights, std::vector<CMenuCameraPath*>({path}));
  setMenuHeroHooks(nullptr);
}

}  // namespace
