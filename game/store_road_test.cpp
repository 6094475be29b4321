// The store in the real game, in a child process on the content builder's
// data with a temporary data home, driven by keys through the window layer
// as a new player drives it: a new profile, the main menu's "Career", the
// first lake at the level select, the store level "MAINMENU_KWD", its
// "Equipment", the reels carousel, a reel asked about and bought (the money
// falls by its price, the tackle box owns it and the screen says what was
// bought), a second press refused as "Already bought", back through the equipment
// station and the store to the main menu, and Quit. A second road kills the
// game outright right after the buy, and the next start finds the reel and
// the money the buy left. A stage that is never reached names itself and
// keeps the last screen.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <iomanip>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "store/inventory_carousel.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "menus/profile_creation.h"
#include "store/store_stations.h"
#include "game_registrations.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/modal_dialog.h"

namespace {

CMenuActor* station(const char* name) { return roadStation(name); }

CMS_BKWD_Equipment* equipmentStation() {
  return onLevel("MAINMENU_KWD") ? dynamic_cast<CMS_BKWD_Equipment*>(station("equipment")) : nullptr;
}

// The "Tackle Box" / "Reels" quantity of a reel; -2 when there is none.
int32_t ownedReels(const char* name) {
  if (gInventory == nullptr) return -2;
  const int32_t box = gInventory->findContainer("Tackle Box");
  const int32_t reels = gInventory->findCategory(box, "Reels");
  return gInventory->getQuantity(box, reels, gInventory->findItem(box, reels, name));
}

// What the purchase stages compare: the reel chosen, its price and the
// money before the buy.
struct SPurchase {
  std::string reel;
  float moneyBefore = 0.0f;
  double price = 0.0;
  bool told = false;  ///< the purchase's message was seen on screen
};

SPurchase gPurchase;

bool always() { return true; }

// From the profiles station: a new profile, Career, the first lake's
// store, its equipment, the reels carousel turned to a reel not owned that
// the money pays for, and Return pressed on it.
void layTheBuy(CRoadPlatform& road) {
  SPurchase& buy = gPurchase;
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn,
              "at the profiles station");  // New Game
  road.addKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn, "at profile creation");
  for (int32_t i = 0; i < 6; ++i) road.addKey(always, kScancodeBackspace);
  road.add(always, [] { pushSyntheticText(g_mainWindowHandle, "shopper"); }, "the name typed");
  road.addKey(always, kScancodeReturn);
  road.addKey(
      [] {
        auto* create = dynamic_cast<CMS_BCreateProfile*>(station("MenuStation_CreateProfile0"));
        return create != nullptr && create->getCurrentWindow() == create->gameModeWindow;
      },
      kScancodeReturn, "the game mode window");  // Arcade
  // "Career" is focused at the main menu once its input delay is over.
  road.addKey(
      [] {
        return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
               gPlayerProfile->jobRunning.load() == 0;
      },
      kScancodeReturn, "at the main menu");
  // The first lake is open to a new profile; Return is taken once the lakes'
  // carousel has faded in (a press before that is not read).
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "at the level select");
  road.addKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeReturn,
              "at the store station of MAINMENU_KWD");  // Equipment
  road.addKey([] { return equipmentStation() != nullptr && standsAt("equipment"); }, kScancodeDown,
              "at the equipment station");
  road.addKey(always, kScancodeReturn);  // Reels
  road.add(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return e != nullptr && e->getCurrentWindow() == e->reelCarousel && e->reelCarousel->count > 0;
      },
      [] {}, "the reels carousel open");
  // The player turns the carousel to a reel not owned yet that the money
  // pays for.
  for (int32_t turn = 0; turn < 12; ++turn) {
    road.add(always, [&road, &buy] {
      CMS_BKWD_Equipment* e = equipmentStation();
      if (e == nullptr || !buy.reel.empty()) return;
      CommonInvCarouselItem* card = e->reelCarousel->cardAt(e->reelCarousel->index);
      if (card == nullptr) return;
      const int32_t shop = gInventory->findContainer("Shop");
      const int32_t reels = gInventory->findCategory(shop, "Reels");
      const double price = gInventory->getItemPrice(shop, reels, card->entryIndex);
      if (ownedReels(card->item->name) == 0 && price > 0.0 && price <= gPlayerProfile->money) {
        buy.reel = card->item->name;
        buy.price = price;
        return;
      }
      road.press(kScancodeRight);
    });
  }
  road.add([&buy] { return !buy.reel.empty(); },
           [&road, &buy] {
             buy.moneyBefore = gPlayerProfile->money;
             road.press(kScancodeReturn);
           },
           "a reel the player can afford selected");
  // The buy is asked first, with the price; Yes (focused for a reel not yet
  // owned) buys.
  road.addKey(
      [&buy] {
        const DialogUI::MessageYesNoDialog* asked = g_modalDialog.messageYesNoDialog;
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo && asked != nullptr &&
               asked->fade >= 1.0f && strcmp(asked->title, "Buy?") == 0 &&
               purchaseQuestion(buy.reel.c_str(), buy.price, 0) == asked->text &&
               g_modalDialog.root->focused == g_modalDialog.messageYesButton &&
               std::fabs(gPlayerProfile->money - buy.moneyBefore) < 0.005f && ownedReels(buy.reel.c_str()) == 0;
      },
      kScancodeReturn, "the buy asked with its price, nothing spent yet");
}

bool reelBought() {
  const SPurchase& buy = gPurchase;
  const float expected = static_cast<float>(buy.moneyBefore - buy.price);
  return !buy.reel.empty() && std::fabs(gPlayerProfile->money - expected) < 0.005f && ownedReels(buy.reel.c_str()) == 1;
}

void layRoad(CRoadPlatform& road) {
  layTheBuy(road);
  road.addKey(
      [] {
        SPurchase& buy = gPurchase;
        CGame* game = getGame();
        // The message shows for a few seconds: seen once is told.
        const SMessageSlot* shown = game != nullptr ? &game->messageSlots[kPurchaseMessageSlot] : nullptr;
        if (shown != nullptr && shown->remaining > 0.0f &&
            purchaseMessage(buy.reel.c_str(), static_cast<float>(buy.price)) == shown->text)
          buy.told = true;
        return reelBought() && !g_modalDialog.open && buy.told;
      },
      kScancodeReturn, "the reel bought: money down by its price, one in the tackle box, and the buy told");
  road.addKey(
      [] {
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessage &&
               g_modalDialog.messageDialog != nullptr && strcmp(g_modalDialog.messageDialog->title, "Attention!") == 0 &&
               strcmp(g_modalDialog.messageDialog->text, "Already bought") == 0 && reelBought();
      },
      kScancodeReturn, "the second press refused in an \"Attention!\" message");
  road.addKey(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return !g_modalDialog.open && e != nullptr && e->getCurrentWindow() == e->reelCarousel &&
               e->reelCarousel->open != 0;
      },
      kScancodeEscape, "the message dismissed, the reels carousel focused again");
  road.addKey(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return e != nullptr && e->getCurrentWindow() == e->mainWindow;
      },
      kScancodeEscape, "back at the equipment station's main window");
  road.addKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeEscape,
              "back at the store station");
  // Back on the outdoor front end the hero comes home to the main menu;
  // Quit is its ninth button.
  road.addKey([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0"); }, kScancodeDown,
              "back at the main menu");
  for (int32_t i = 0; i < 7; ++i) road.addKey(always, kScancodeDown);
  road.addKey(always, kScancodeReturn, "Quit");
}

// STORE_ROAD_SHOTS=<folder> keeps a picture of each stage reached (to look
// at by hand); STORE_ROAD_TRACE=1 tells where the road is every 60 frames.
void layWatchedRoad(CRoadPlatform& road) {
  const char* shots = getenv("STORE_ROAD_SHOTS");
  // With pictures wanted, the player waits until each window has faded in.
  if (shots != nullptr) road.reactionFrames = 40;
  layRoad(road);
  road.maxFrames = 9000;
  if (getenv("STORE_ROAD_TRACE") != nullptr) {
    road.eachFrame = [&road] {
      if (road.frames % 60 != 0) return;
      CGame* game = getGame();
      std::fprintf(stderr, "frame %d level %s, %zu steps left, next: %s\n", road.frames,
                   game != nullptr ? game->levelName : "?", road.steps.size(),
                   road.steps.empty() ? "-" : road.steps.front().stage.c_str());
    };
  }
  if (shots == nullptr) return;
  int32_t number = 0;
  for (SRoadStep& step : road.steps) {
    if (step.stage.empty()) continue;
    step.act = [&road, act = step.act, path = std::string(shots) + "/" + std::to_string(number++) + ".png"] {
      saveScreen(road, path);
      act();
    };
  }
}

std::string lastScreenPath() { return ::testing::TempDir() + "store_road_last_screen.png"; }

TEST(StoreRoad, FromTheMainMenuToTheStoreABuyAndBack) {
  CTestWorkingFolder folder("vellicor_store_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  // Pictures to look at are taken in a window of 800 x 600.
  const bool shots = getenv("STORE_ROAD_SHOTS") != nullptr;
  const int code =
      runRoad(folder.path(), layWatchedRoad, shots ? 1200.0 : 600.0, lastScreenPath(), [&folder, shots](CGame&) {
        if (shots) {
          writeSmallWindowSettings(folder.path(), 800, 600);
        } else {
          keepFrameTime();
        }
      });
  EXPECT_EQ(roadOutcome(code, layRoad, lastScreenPath()), "exit 0");
}

// A purchase outlives a crash that comes right after it: the game is
// killed outright (SIGKILL: no handler, no shutdown, no save on the way
// out) as soon as the player's next step comes after the buy and no save
// runs or waits; the buy is on the disk within seconds (the frame at which
// nothing is left to save is timed from the buy's); the next start loads the
// profile and finds the reel in the tackle box and the money as the buy
// left it.
struct SBuyRecord {
  std::string reel;
  float money = 0.0f;
  double secondsToTheDisk = -1.0;
};

std::string gBuyRecordPath;
std::chrono::steady_clock::time_point gBoughtAt;
double gSecondsToTheDisk = -1.0;
bool gBought = false;

bool nothingLeftToSave() { return profileSaved() && gPlayerProfile->job.success == 1; }

void layTheBuyAndTheKill(CRoadPlatform& road) {
  layTheBuy(road);
  road.eachFrame = [] {
    if (gPlayerProfile == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (!gBought && reelBought()) {
      gBought = true;
      gBoughtAt = now;
    } else if (gBought && gSecondsToTheDisk < 0.0 && nothingLeftToSave()) {
      gSecondsToTheDisk = std::chrono::duration<double>(now - gBoughtAt).count();
    }
  };
  road.reactionFrames = 1;
  road.add([] { return gBought && nothingLeftToSave(); },
           [] {
             std::ofstream(gBuyRecordPath) << gPurchase.reel << "\n"
                                           << std::setprecision(9) << gPlayerProfile->money << "\n"
                                           << gSecondsToTheDisk << "\n";
             std::fflush(nullptr);
             kill(getpid(), SIGKILL);
           },
           "the reel bought and no save running or waiting");
}

bool readBuyRecord(SBuyRecord& record) {
  std::ifstream in(gBuyRecordPath);
  std::getline(in, record.reel);
  in >> record.money >> record.secondsToTheDisk;
  return bool(in) && !record.reel.empty();
}

void layTheNextStart(CRoadPlatform& road) {
  layLoadProfile(road, "SHOPPER");
  road.add(
      [] {
        SBuyRecord record;
        return readBuyRecord(record) && ownedReels(record.reel.c_str()) == 1 &&
               std::fabs(gPlayerProfile->money - record.money) < 0.005f;
      },
      [] {}, "the loaded profile with the reel and the money the buy left");
  layQuitFromTheMainMenu(road);
}

TEST(StoreRoad, AReelBoughtIsFoundAgainAfterTheGameIsKilledRightAfterTheBuy) {
  CTestWorkingFolder folder("vellicor_store_kill");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gBuyRecordPath = folder.path() + "/bought.txt";
  // The buy's way to the disk is timed on the wall clock, which the game
  // keeps too; it draws few frames, so a frame takes far less than the
  // game's largest step and the game's time is the wall clock's.
  const int killed = runRoad(folder.path(), layTheBuyAndTheKill, 600.0, lastScreenPath(),
                             [](CGame&) { drawOnlyEveryNthFrame(kFrameTimeDrawEvery); });
  ASSERT_EQ(killed, kChildSignalled) << roadOutcome(killed, layTheBuyAndTheKill, lastScreenPath());
  SBuyRecord record;
  ASSERT_TRUE(readBuyRecord(record)) << "the game was not killed where the road kills it";
  std::printf("the reel %s bought with $%.2f left; nothing left to save %.2f s after the buy, then killed\n",
              record.reel.c_str(), static_cast<double>(record.money), record.secondsToTheDisk);
  EXPECT_GE(record.secondsToTheDisk, 0.0);
  EXPECT_LT(record.secondsToTheDisk, 5.0) << "the buy was not on the disk within seconds";
  const int next = runRoad(folder.path(), layTheNextStart, 600.0, lastScreenPath(), [](CGame&) { keepFrameTime(); });
  EXPECT_EQ(roadOutcome(next, layTheNextStart, lastScreenPath()), "exit 0");
}

}  // namespace

