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
// and a warm knob, in a shape that is not a filled box. On the way, the
// level select's front lake shows its yellow name at a contrast of 3 to 1
// or more against its card, and the first crankbait's card shows a lure in
// its chartreuse, the pedestal under it the Enter and Esc keys' caps;
// after them, a buy of the second reel, which the starting kit gave, asks
// saying so.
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

// Relative luminance of an 0xRRGGBB colour, and the contrast of two.
double luminance(uint32_t c) {
  double l = 0.0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int32_t i = 0; i < 3; ++i) {
    const double v = double((c >> (16 - 8 * i)) & 0xFF) / 255.0;
    l += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return l;
}
double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The median of each channel of a set of colours.
uint32_t medianColour(std::vector<uint32_t> colours) {
  if (colours.empty()) return 0;
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    std::vector<int32_t> channel;
    for (uint32_t c : colours) channel.push_back(int32_t((c >> shift) & 0xFF));
    std::nth_element(channel.begin(), channel.begin() + channel.size() / 2, channel.end());
    out |= uint32_t(channel[channel.size() / 2]) << shift;
  }
  return out;
}

// The front lake's name, in its yellow, read against the card around it:
// the letters' colour and the colour between them (the yellow's box, less
// the letters and their soft edges) at a contrast of 3 to 1 or more.
void lookAtTheLakesName(CRoadPlatform& road, const SScreen& s) {
  const auto yellow = [](uint32_t c) {
    const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
    return r > 180 && g > 140 && b < 110 && r - b > 100;
  };
  int32_t x0 = s.width, y0 = s.height, x1 = -1, y1 = -1;
  std::vector<uint32_t> letters;
  for (int32_t y = 0; y < s.height / 2; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t c = s.pixels[size_t(y) * s.width + x];
      if (!yellow(c)) continue;
      letters.push_back(c);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  std::vector<uint32_t> ground;
  for (int32_t y = std::max(0, y0 - 3); y <= std::min(s.height - 1, y1 + 3) && x1 >= 0; ++y) {
    for (int32_t x = std::max(0, x0 - 3); x <= std::min(s.width - 1, x1 + 3); ++x) {
      bool nearLetter = false;
      for (int32_t dy = -2; dy <= 2 && !nearLetter; ++dy) {
        for (int32_t dx = -2; dx <= 2 && !nearLetter; ++dx) {
          const int32_t u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < s.width && v < s.height && yellow(s.pixels[size_t(v) * s.width + u]))
            nearLetter = true;
        }
      }
      if (!nearLetter) ground.push_back(s.pixels[size_t(y) * s.width + x]);
    }
  }
  const double seen = contrast(medianColour(letters), medianColour(ground));
  if (letters.size() < 30 || ground.size() < 30 || seen < 3.0) {
    char what[128];
    std::snprintf(what, sizeof what, "the front lake's name reads on its card (%zu letter pixels, contrast %.2f)",
                  letters.size(), seen);
    road.steps.push_front({[] { return false; }, [] {}, what, 1});
  }
}

// The card's model as the reel's look measures it: the share of its
// pixels in the lure's chartreuse (green over red, little blue).
float chartreuseShare(const SScreen& with, const SScreen& without) {
  int32_t changed = 0, lure = 0;
  for (size_t i = 0; i < with.pixels.size() && i < without.pixels.size(); ++i) {
    const uint32_t a = with.pixels[i], b = without.pixels[i];
    int32_t most = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    if (most <= 12) continue;
    ++changed;
    const int32_t r = int32_t((a >> 16) & 0xFF), g = int32_t((a >> 8) & 0xFF), bl = int32_t(a & 0xFF);
    if (g > 110 && r > 80 && bl * 10 < g * 6) ++lure;
  }
  return changed >= 150 ? float(lure) / float(changed) : 0.0f;
}

// The pedestal's key caps in their gold (dimmed by the pedestal's grey
// tint), in the card's left column below its middle.
int32_t keyCapPixels(const SScreen& s) {
  int32_t gold = 0;
  for (int32_t y = s.height / 2; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width / 3; ++x) {
      const uint32_t c = s.pixels[size_t(y) * s.width + x];
      const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
      if (r > 140 && g > 110 && b < 90 && r - b > 90) ++gold;
    }
  }
  return gold;
}

bool lureCardStill() {
  CMS_BKWD_Equipment* e = equipmentStation();
  if (e == nullptr || e->getCurrentWindow() != e->lureCarousels[0] || e->lureCarousels[0]->fade < 1.0f) return false;
  const ShopCarousel& c = *e->lureCarousels[0];
  return c.index == 0 && std::fabs(c.rotation) < 0.001f;
}

void layTheReelsLooks(CRoadPlatform& road) {
  layNewProfile(road, "reels");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  addLook(road, [] { return levelSelectReady(0); }, [&road](const SScreen& s) { lookAtTheLakesName(road, s); },
          "the level select's front lake");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "at the level select");
  road.addKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeReturn,
              "at the store station of MAINMENU_KWD");  // Equipment
  // The first crankbait's card: its lure drawn as a lure, in its colours.
  road.addKey([] { return equipmentStation() != nullptr && standsAt("equipment"); }, kScancodeReturn,
              "at the equipment station");  // Lures
  road.addKey(always, kScancodeReturn);  // Crank Bait
  addLook(road, lureCardStill, [](const SScreen& screen) {
    gReelWith = screen;
    setCardModelDrawer(nullptr);
  }, "the crankbait card still");
  addLook(road, lureCardStill, [&road](const SScreen& screen) {
    setCardModelDrawer(&gameCardModelDrawer());
    if (const char* folder = getenv("STORE_REEL_SHOTS")) saveScreenPicture(gReelWith, std::string(folder) + "/lure.png");
    if (FILE* out = std::fopen(gReelLookPath.c_str(), "a")) {
      std::fprintf(out, "lure|%.4f %d\n", chartreuseShare(gReelWith, screen), keyCapPixels(gReelWith));
      std::fclose(out);
    }
  }, "the crankbait card without its model");
  road.addKey(always, kScancodeEscape);
  road.addKey([] {
    CMS_BKWD_Equipment* e = equipmentStation();
    return e != nullptr && e->getCurrentWindow() == e->lureWindow && e->lureWindow->fade >= 1.0f;
  }, kScancodeEscape, "the lures' window");
  road.addKey([] {
    CMS_BKWD_Equipment* e = equipmentStation();
    return e != nullptr && e->getCurrentWindow() == e->mainWindow && e->mainWindow->fade >= 1.0f;
  }, kScancodeDown, "the equipment's window again");
  road.addKey(always, kScancodeReturn);  // Reels
  // The shop's first two reels are the modelled ones.
  layTheReelLook(road, 0);
  road.addKey(always, kScancodeRight);
  layTheReelLook(road, 1);
  // Return on that reel, which the starting kit gave: the question says so
  // (the card's "In your starting kit" follows the same rule), its cream
  // letters on the frame; Escape answers No.
  road.addKey(always, kScancodeReturn);
  addLook(road, [] {
    const DialogUI::MessageYesNoDialog* asked = g_modalDialog.messageYesNoDialog;
    return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo && asked != nullptr &&
           asked->fade >= 1.0f && strcmp(asked->title, "Buy?") == 0;
  }, [](const SScreen& s) {
    CMS_BKWD_Equipment* e = equipmentStation();
    CommonInvCarouselItem* card = e != nullptr ? e->reelCarousel->cardAt(1) : nullptr;
    const int32_t box = gInventory->findContainer("Tackle Box");
    const int32_t reels = gInventory->findCategory(box, "Reels");
    const int32_t entry = card != nullptr ? gInventory->findItem(box, reels, card->item->name) : -1;
    const bool kit = card != nullptr && heldFromTheStartingKit(*gInventory, box, reels, entry);
    const char* text = g_modalDialog.messageYesNoDialog->text;
    const bool told = kit && strstr(text, "Your starting kit holds one already.") != nullptr;
    int32_t cream = 0;
    for (uint32_t c : s.pixels) {
      const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
      if (r > 225 && g > 220 && b > 150 && b < 230) ++cream;
    }
    if (FILE* out = std::fopen(gReelLookPath.c_str(), "a")) {
      std::fprintf(out, "kit|%d %d\n", told ? 1 : 0, cream);
      std::fclose(out);
    }
  }, "the buy of a reel from the starting kit asked");
  road.addKey(always, kScancodeEscape);
  road.add([] { return g_modalDialog.open == 0; },
           [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); }, "the question answered No");
}

TEST(StoreReels, EachModelledReelIsDrawnAsAReelNotASlabAndTheLureAsALure) {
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
  int32_t reels = 0, lures = 0, kits = 0;
  while (std::getline(in, line)) {
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    if (line.compare(0, bar, "lure") == 0) {
      // The crankbait: mostly its chartreuse body where the sample figure
      // once stood grey; the pedestal shows the Enter and Esc keys' caps.
      float share = 0.0f;
      int32_t caps = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + bar + 1, "%f %d", &share, &caps), 2) << line;
      std::printf("the crankbait: %.0f %% chartreuse; the key caps: %d pixels\n", 100.0 * share, caps);
      EXPECT_GT(share, 0.3f);
      EXPECT_GT(caps, 40);
      ++lures;
      continue;
    }
    if (line.compare(0, bar, "kit") == 0) {
      // The second reel came with the starting kit, and its buy says so.
      int32_t told = 0, cream = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + bar + 1, "%d %d", &told, &cream), 2) << line;
      std::printf("the kit's reel: the question tells the kit %s; %d text pixels\n", told ? "yes" : "no", cream);
      EXPECT_EQ(told, 1);
      EXPECT_GT(cream, 30);
      ++kits;
      continue;
    }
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
  EXPECT_EQ(lures, 1);
  EXPECT_EQ(kits, 1);
}

}  // namespace


// The store's yard as the player sees it at the store station: the frame
// with the store's menu and the same frame with the store station's tree
// hidden are alike below the menu's window (the menu draws nothing over
// the yard), and the yard's right half (where a glass pane stood, a dark
// blue see-through slab over the grass and the crate) is no bluer than its
// left half. The road is the player's, keys at wall-clock times; only the
// two pictures are drawn in full.
namespace {

struct SYardLook {
  SScreen withMenu;
  std::string resultPath;  ///< the child's figures, read by the test
};
SYardLook gYard;

double meanChannel(const SScreen& s, int32_t shift, double x0, double y0, double x1, double y1);

// The yard below the menu's window and above the strip of keys: its
// right part (where the glass stood) against its left part, and the
// frames with and without the menu compared there.
void measureTheYard(const SScreen& withoutMenu) {
  const SScreen& with = gYard.withMenu;
  std::ofstream out(gYard.resultPath);
  if (with.pixels.empty() || with.width != withoutMenu.width || with.height != withoutMenu.height) {
    out << "no pictures\n";
    return;
  }
  if (const char* shots = getenv("STORE_ROAD_SHOTS")) {
    saveScreenPicture(with, std::string(shots) + "/yard_with_menu.png");
    saveScreenPicture(withoutMenu, std::string(shots) + "/yard_without_menu.png");
  }
  const double rightBlue = meanChannel(with, 0, 0.55, 0.67, 0.87, 0.83);
  const double leftBlue = meanChannel(with, 0, 0.19, 0.67, 0.52, 0.83);
  // The grass and the leaves sway between the two frames: the yard's
  // colour is compared, not its single pixels.
  double differing = 0.0;
  for (int32_t shift : {0, 8, 16}) {
    differing = std::max(differing, std::fabs(meanChannel(with, shift, 0.0, 0.6, 0.7, 0.95) -
                                              meanChannel(withoutMenu, shift, 0.0, 0.6, 0.7, 0.95)));
  }
  out << rightBlue << " " << leftBlue << " " << differing << " " << with.width << " " << with.height << "\n";
  std::fprintf(stderr, "store yard %dx%d: blue right %.1f left %.1f, without the menu its colour moves %.2f\n", with.width,
               with.height, rightBlue, leftBlue, differing);
}

void setStationShown(const char* name, bool shown) {
  CActorBase* actor = station(name);
  if (actor == nullptr) return;
  actor->setFlags(shown ? (actor->getFlags() | kActorFlagListedForView) : (actor->getFlags() & ~kActorFlagListedForView));
  getGame()->setListsDirty = true;
}

void layToTheStoreYard(CRoadPlatform& road) {
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn, "at the profiles station");
  road.addKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn, "at profile creation");
  for (int32_t i = 0; i < 6; ++i) road.addKey(always, kScancodeBackspace);
  road.add(always, [] { pushSyntheticText(g_mainWindowHandle, "shopper"); }, "the name typed");
  road.addKey(always, kScancodeReturn);
  road.addKey(
      [] {
        auto* create = dynamic_cast<CMS_BCreateProfile*>(station("MenuStation_CreateProfile0"));
        return create != nullptr && create->getCurrentWindow() == create->gameModeWindow;
      },
      kScancodeReturn, "the game mode window");
  road.addKey(
      [] {
        return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
               gPlayerProfile->jobRunning.load() == 0;
      },
      kScancodeReturn, "at the main menu");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "at the level select");
  const auto atTheStore = [] {
    CMenuActor* store = station("store");
    return onLevel("MAINMENU_KWD") && standsAt("store") && store->getCurrentWindow() != nullptr &&
           store->getCurrentWindow()->fade >= 1.0f;
  };
  addLook(road, atTheStore, [](const SScreen& s) { gYard.withMenu = s; }, "the store with its menu");
  road.add(always, [] { setStationShown("store", false); });
  addLook(road, atTheStore, measureTheYard, "the store without its menu");
  road.add(always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
}

// The mean of a channel (16 red, 8 green, 0 blue) over a part of the
// screen given in fractions of its width and height.
double meanChannel(const SScreen& s, int32_t shift, double x0, double y0, double x1, double y1) {
  double sum = 0.0;
  int64_t n = 0;
  for (int32_t y = int32_t(y0 * s.height); y < int32_t(y1 * s.height); ++y)
    for (int32_t x = int32_t(x0 * s.width); x < int32_t(x1 * s.width); ++x) {
      sum += (s.pixels[size_t(y) * size_t(s.width) + size_t(x)] >> shift) & 0xFF;
      ++n;
    }
  return n > 0 ? sum / double(n) : 0.0;
}

}  // namespace

TEST(StoreRoad, TheStoresYardShowsNoGlassSlabWithOrWithoutItsMenu) {
  CTestWorkingFolder folder("vellicor_store_yard");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gYard = SYardLook();
  gYard.resultPath = folder.path() + "/yard.txt";
  const int code = runRoad(folder.path(), layToTheStoreYard, 300.0, lastScreenPath(), [](CGame&) {
    drawOnlyEveryNthFrame(8);
  });
  // The road closes the window after its last look: the game ends with 0.
  ASSERT_EQ(roadOutcome(code, layToTheStoreYard, lastScreenPath()), "exit 0");
  std::ifstream in(gYard.resultPath);
  double rightBlue = 0.0, leftBlue = 0.0, differing = 0.0;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(in >> rightBlue >> leftBlue >> differing >> width >> height) << "no pictures of the store were read";
  // With the glass the right part's blue stood 10 levels over the left's
  // (41.8 against 31.6); without it 3.
  EXPECT_LT(rightBlue - leftBlue, 5.0) << "a blue see-through slab over the store's yard";
  // Below the window the menu adds nothing: the yard's mean colour stays
  // within a level or two (the grass sways between the frames).
  EXPECT_LT(differing, 3.0) << "the store's menu changes the yard below its window";
}
