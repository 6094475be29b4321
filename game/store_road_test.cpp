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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <string>
#include <utility>
#include <vector>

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



// The store's modelled reels as a player sees them in the reels carousel:
// each card's reel drawn, then the same card with no card models, the
// reel's pixels being those that differ. A reel is a round housing, a
// silver spool and a crank with a knob: several shades, light and dark
// and a warm knob, in a shape that is not a filled box.
// STORE_REEL_SHOTS=<folder> keeps each card's picture.
struct SReelLook {
  int32_t pixels = 0;       ///< the reel's largest connected patch
  float boxShare = 1.0f;    ///< of its bounding box
  int32_t shades = 0;       ///< colour bins holding 2 % of it or more
  float light = 0.0f;       ///< share brighter than 150
  float dark = 0.0f;        ///< share darker than 80
  float warm = 0.0f;        ///< share with red over blue by 60 or more
};

int32_t luma(uint32_t c) { return int32_t((((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10); }

SReelLook lookAtTheReel(const SScreen& with, const SScreen& without) {
  SReelLook look;
  if (with.width != without.width || with.height != without.height || with.pixels.empty()) return look;
  const int32_t w = with.width, h = with.height;
  std::vector<uint8_t> differs(with.pixels.size(), 0);
  for (size_t i = 0; i < with.pixels.size(); ++i) {
    const uint32_t a = with.pixels[i], b = without.pixels[i];
    int32_t most = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    differs[i] = most > 12 ? 1 : 0;
  }
  // The largest 4-connected patch of changed pixels.
  std::vector<int32_t> best, patch, stack;
  for (size_t start = 0; start < differs.size(); ++start) {
    if (differs[start] != 1) continue;
    patch.clear();
    stack = {int32_t(start)};
    differs[start] = 2;
    while (!stack.empty()) {
      const int32_t p = stack.back();
      stack.pop_back();
      patch.push_back(p);
      const int32_t x = p % w, y = p / w;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h || differs[size_t(ny) * w + nx] != 1) continue;
        differs[size_t(ny) * w + nx] = 2;
        stack.push_back(ny * w + nx);
      }
    }
    if (patch.size() > best.size()) best.swap(patch);
  }
  if (best.empty()) return look;
  int32_t x0 = w, y0 = h, x1 = -1, y1 = -1;
  std::map<uint32_t, int32_t> bins;
  int32_t light = 0, dark = 0, warm = 0;
  for (int32_t p : best) {
    const int32_t x = p % w, y = p / w;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const uint32_t c = with.pixels[size_t(p)];
    ++bins[((c >> 21) & 7) << 6 | ((c >> 13) & 7) << 3 | ((c >> 5) & 7)];
    light += luma(c) > 150 ? 1 : 0;
    dark += luma(c) < 80 ? 1 : 0;
    warm += int32_t((c >> 16) & 0xFF) - int32_t(c & 0xFF) >= 60 ? 1 : 0;
  }
  const float n = float(best.size());
  look.pixels = int32_t(best.size());
  look.boxShare = n / float((x1 - x0 + 1) * (y1 - y0 + 1));
  for (const auto& [bin, count] : bins) look.shades += float(count) >= 0.02f * n ? 1 : 0;
  look.light = float(light) / n;
  look.dark = float(dark) / n;
  look.warm = float(warm) / n;
  return look;
}

std::string gReelLookPath;
SScreen gReelWith;

bool reelCardStill(int32_t index) {
  CMS_BKWD_Equipment* e = equipmentStation();
  if (e == nullptr || e->getCurrentWindow() != e->reelCarousel || e->reelCarousel->fade < 1.0f) return false;
  const ShopCarousel& c = *e->reelCarousel;
  const float target = -float(index) / float(std::max(c.count, 1));
  return c.index == index && std::fabs(c.rotation - target) < 0.001f;
}

// The card index's reel with the game's drawer, then without card models,
// and its look written to the record.
void layTheReelLook(CRoadPlatform& road, int32_t index) {
  addLook(road, [index] { return reelCardStill(index); },
          [](const SScreen& screen) {
            gReelWith = screen;
            setCardModelDrawer(nullptr);
          },
          "the reel card " + std::to_string(index) + " still");
  addLook(road, [index] { return reelCardStill(index); },
          [index](const SScreen& screen) {
            setCardModelDrawer(&gameCardModelDrawer());
            const SReelLook look = lookAtTheReel(gReelWith, screen);
            CMS_BKWD_Equipment* e = equipmentStation();
            CommonInvCarouselItem* card = e->reelCarousel->cardAt(index);
            if (const char* folder = getenv("STORE_REEL_SHOTS"))
              saveScreenPicture(gReelWith, std::string(folder) + "/reel" + std::to_string(index) + ".png");
            if (FILE* out = std::fopen(gReelLookPath.c_str(), "a")) {
              std::fprintf(out, "%s|%d %.4f %d %.4f %.4f %.4f\n", card != nullptr ? card->item->name : "?",
                           look.pixels, look.boxShare, look.shades, look.light, look.dark, look.warm);
              std::fclose(out);
            }
          },
          "the reel card " + std::to_string(index) + " without its model");
}

void layTheReelsLooks(CRoadPlatform& road) {
  layNewProfile(road, "reels");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "at the level select");
  road.addKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeReturn,
              "at the store station of MAINMENU_KWD");  // Equipment
  road.addKey([] { return equipmentStation() != nullptr && standsAt("equipment"); }, kScancodeDown,
              "at the equipment station");
  road.addKey(always, kScancodeReturn);  // Reels
  // The shop's first two reels are the modelled ones.
  layTheReelLook(road, 0);
  road.addKey(always, kScancodeRight);
  layTheReelLook(road, 1);
  road.add(always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
}

TEST(StoreReels, EachModelledReelIsDrawnAsAReelNotASlab) {
  CTestWorkingFolder folder("vellicor_store_reels");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gReelLookPath = folder.path() + "/reels.txt";
  const int code = runRoad(folder.path(), layTheReelsLooks, 600.0, lastScreenPath(), [&folder](CGame&) {
    writeSmallWindowSettings(folder.path(), 800, 600);
    keepFrameTime(1000);
  });
  ASSERT_EQ(roadOutcome(code, layTheReelsLooks, lastScreenPath()), "exit 0");
  std::ifstream in(gReelLookPath);
  std::string line;
  int32_t reels = 0;
  while (std::getline(in, line)) {
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    SReelLook look;
    ASSERT_EQ(std::sscanf(line.c_str() + bar + 1, "%d %f %d %f %f %f", &look.pixels, &look.boxShare, &look.shades,
                          &look.light, &look.dark, &look.warm), 6) << line;
    const std::string name = line.substr(0, bar);
    ++reels;
    std::printf("%s: %d pixels, %.0f %% of its box, %d shades, %.0f %% light, %.0f %% dark, %.1f %% warm\n",
                name.c_str(), look.pixels, 100.0 * look.boxShare, look.shades, 100.0 * look.light, 100.0 * look.dark,
                100.0 * look.warm);
    EXPECT_GT(look.pixels, 400) << name;
    EXPECT_LT(look.boxShare, 0.75f) << name;
    EXPECT_GE(look.shades, 4) << name;
    EXPECT_GT(look.light, 0.05f) << name;
    EXPECT_GT(look.dark, 0.05f) << name;
    EXPECT_GT(look.warm, 0.01f) << name;
  }
  EXPECT_EQ(reels, 2);
}

}  // namespace
