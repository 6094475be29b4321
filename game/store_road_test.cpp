// The store in the real game, in a child process on the content builder's
// data with a temporary data home, played as a new player plays it: on the
// game's own clock (the wall clock) at the frame rate the machine draws,
// keys put on SDL's queue by a hand at wall-clock times, and the screen read
// and nothing else (screen_road_test_support.h). A new profile, the main
// menu's "Career", the first lake at the level select, the store level's
// "Equipment", the reels carousel turned to a reel whose card says the
// tackle box holds none and whose price the money shown pays, the buy asked
// ("Buy?" with the reel and its price, Yes focused) and made: the card's
// money falls by the price, its tackle box count reads 1 and the screen
// says what was bought; a second press refused as "Already bought" in an
// "Attention!" message, back through the equipment station and the store to
// the main menu, and Quit. A second road kills the game outright once the
// screen says the buy was saved, and the next start walks to the same card:
// the reel in the tackle box and the money the buy left. A stage that is
// never reached names itself and keeps the last screen; STORE_ROAD_TEXTS=1
// writes every drawn frame's texts.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <regex>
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
#include "store_content.h"
#include "angler/angler.h"
#include "skinned/deformable_model_instance.h"
#include "game_registrations.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "screen_road_test_support.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/modal_dialog.h"

namespace {

CMenuActor* station(const char* name) { return roadStation(name); }

CMS_BKWD_Equipment* equipmentStation() {
  return onLevel("MAINMENU_KWD") ? dynamic_cast<CMS_BKWD_Equipment*>(station("equipment")) : nullptr;
}

bool always() { return true; }

std::string lastScreenPath() { return lastScreenPathFor("store_road"); }

// Named apart: the run tests are built several files to a unit.
namespace store_road {

using namespace screen_road;

// ------------------------------------------------------- what the screen says

// The screens the roads meet.
bool profilesShow() { return menuShows({"New Game", "Load Game", "Delete Saved Game"}); }
bool storeShows(const std::string& focused = "") {
  return standingText("Store", "window title banner") != nullptr && menuShows({"Equipment", "Start Fishing"}, focused);
}
bool equipmentShows() { return menuShows({"Lures", "Reels"}); }
bool reelsShow() { return storeCardInFront().read(); }
/// The "Buy?" question stands with Yes focused and its words.
bool buyAsked(const std::string& words) {
  return yesNoShows("Buy?", "Yes") && says(words);
}

// ---------------------------------------------------------------- the roads

// From the main menu with SHOPPER saved (on the disk): Career, the first
// lake at the level select (its card in front, "Unlocked"), the store.
void layToTheStore(CScreenRoad& road) {
  road.add([] { return mainMenuShows("Career") && profileOnDisk("SHOPPER"); }, [] {},
           "the main menu with the profile saved");
  layPress(road, always, kScancodeReturn, [] { return !mainMenuShows(); }, "Career");
  layPress(road, [] { return showsStanding("Unlocked"); }, kScancodeReturn, [] { return !says("Unlocked"); },
           "the level select's first lake");
  road.add([] { return storeShows(); }, [] {}, "the store");
}

// From the store: Equipment, Reels, the reels carousel.
void layToTheReels(CScreenRoad& road) {
  layChoose(road, [] { return storeShows(); }, "Equipment", "the store, to Equipment", [] { return !storeShows(); });
  layChoose(road, equipmentShows, "Reels", "the equipment station, to Reels", [] { return !equipmentShows(); });
  road.add(reelsShow, [] {}, "the reels carousel open");
}

struct SPurchase {
  SStoreCard card;  ///< as it read before the buy
  bool told = false;  ///< the purchase's message was seen on screen
  Clock::time_point toldAt;
};
SPurchase gPurchase;

// From the profiles station: a new profile, the store, the reels carousel
// turned (Right) to a reel the tackle box lacks and the money pays for,
// Return on it, the buy asked with its price and Yes on it.
void layTheBuy(CScreenRoad& road) {
  layTheNewProfile(road, "SHOPPER");
  layToTheStore(road);
  layToTheReels(road);
  auto turns = std::make_shared<int32_t>(0);
  auto lastName = std::make_shared<std::string>();
  addLoop(road, "a reel the player can afford in front", [&road, turns, lastName] {
    const SStoreCard card = storeCardInFront();
    if (!card.read() || card.name == *lastName) return false;
    if (card.owned == 0 && card.price > 0.0 && card.price <= card.money) {
      gPurchase.card = card;
      return true;
    }
    if (++*turns > 12) {
      road.fail("no reel the money pays for in the carousel");
      return true;
    }
    *lastName = card.name;
    road.press(kScancodeRight);
    return false;
  });
  layPress(road, always, kScancodeReturn, [] { return yesNoShows("Buy?"); }, "Return on the reel");
  // The question names the reel and its price, and nothing is spent yet.
  road.add([] {
    const SStoreCard now = storeCardInFront();
    return buyAsked(purchaseQuestion(gPurchase.card.name.c_str(), gPurchase.card.price, 0)) &&
           (!now.read() || (now.owned == 0 && std::fabs(now.money - gPurchase.card.money) < 0.005));
  }, [&road] { road.press(kScancodeReturn); }, "the buy asked with its price, nothing spent yet");
}

// The card as the buy left it: the money down by the price, one reel in
// the tackle box.
bool reelBought() {
  const SStoreCard now = storeCardInFront();
  return now.read() && now.name == gPurchase.card.name && now.owned == 1 &&
         std::fabs(now.money - (gPurchase.card.money - gPurchase.card.price)) < 0.005;
}

void watchTheBuy(CScreenRoad& road) {
  road.eachDrawnFrame = [] {
    if (!gPurchase.told && !gPurchase.card.name.empty() &&
        says(purchaseMessage(gPurchase.card.name.c_str(), float(gPurchase.card.price)))) {
      gPurchase.told = true;
      gPurchase.toldAt = Clock::now();
    }
  };
}

void layRoad(CScreenRoad& road) {
  watchTheBuy(road);
  layTheBuy(road);
  road.add([] { return !says("Buy?") && gPurchase.told && reelBought(); }, [&road] { road.press(kScancodeReturn); },
           "the reel bought: money down by its price, one in the tackle box, and the buy told");
  road.add([] {
    return standingText("Attention!") != nullptr && standingText("Already bought") != nullptr;
  }, [&road] { road.press(kScancodeReturn); }, "the second press refused in an \"Attention!\" message");
  layPress(road, [] { return !says("Already bought") && reelBought(); }, kScancodeEscape, equipmentShows,
           "the message dismissed, Escape from the reels");
  layPress(road, always, kScancodeEscape, [] { return storeShows(); }, "Escape from the equipment station");
  layPress(road, always, kScancodeEscape, [] { return mainMenuShows(); }, "Escape from the store");
  layQuitTheGame(road, [] { return mainMenuShows(); });
}

// The child's run of a road on the wall clock; its outcome ("walked" or
// where it stopped) written to outcomePath.
int playRoad(const std::string& folder, const std::function<void(CScreenRoad&)>& lay, const std::string& outcomePath) {
  writeSmallWindowSettings(folder);
  static CScreenRoad road;
  installScreenTexts();
  road.traceTexts = std::getenv("STORE_ROAD_TEXTS") != nullptr;
  // The road five minutes at most.
  road.secondsAllowed = 300.0;
  road.lastScreen = lastScreenPath();
  road.describe = [] { return "the screen says \"" + screenWords() + "\""; };
  lay(road);
  const size_t laid = road.steps.size();
  const int code = playGame(road);
  std::string outcome = "walked";
  if (road.failed) {
    outcome = road.failure;
  } else if (!road.steps.empty()) {
    outcome = "stopped at step " + std::to_string(laid - road.steps.size()) + ": " + road.steps.front().stage;
  }
  std::ofstream(outcomePath) << outcome << "\n";
  return road.failed ? 99 : code;
}

std::string outcomeOf(const std::string& path) {
  std::string outcome;
  std::getline(std::ifstream(path), outcome);
  return outcome;
}

TEST(StoreRoad, FromTheMainMenuToTheStoreABuyAndBack) {
  CTestWorkingFolder folder("vellicor_store_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  const std::string outcome = folder.path() + "/outcome.txt";
  const int code = runInChild(folder.path(), 300.0, [&] { return playRoad(folder.path(), layRoad, outcome); });
  EXPECT_EQ(outcomeOf(outcome), "walked") << "(last screen in " << lastScreenPath() << ")";
  EXPECT_EQ(code, 0);
}

// A purchase outlives a crash that comes right after it: the game is
// killed outright (SIGKILL: no handler, no shutdown, no save on the way
// out) on the first drawn frame kKillSeconds after the screen told the buy
// (nothing on the screen tells the buy's save: it must be on the disk
// within seconds). The next start loads the profile, walks to the reels
// and finds the reel in the tackle box and the money as the buy left it.
constexpr double kKillSeconds = 4.5;

struct SBuyRecord {
  std::string reel;
  double money = 0.0;
  double secondsAfterTheBuy = -1.0;
};

std::string gBuyRecordPath;

void layTheBuyAndTheKill(CScreenRoad& road) {
  watchTheBuy(road);
  layTheBuy(road);
  road.add([] {
    return gPurchase.told && reelBought() &&
           Clock::now() - gPurchase.toldAt >= std::chrono::milliseconds(int64_t(kKillSeconds * 1000));
  },
           [] {
             const double seconds = std::chrono::duration<double>(Clock::now() - gPurchase.toldAt).count();
             std::ofstream(gBuyRecordPath) << gPurchase.card.name << "\n"
                                           << std::setprecision(9) << storeCardInFront().money << "\n"
                                           << seconds << "\n";
             std::fflush(nullptr);
             kill(getpid(), SIGKILL);
           },
           "the reel bought, seconds later");
}

bool readBuyRecord(SBuyRecord& record) {
  std::ifstream in(gBuyRecordPath);
  std::getline(in, record.reel);
  in >> record.money >> record.secondsAfterTheBuy;
  return bool(in) && !record.reel.empty();
}

// The next start: Load Game, SHOPPER, the store's reels turned to the
// reel bought; its card says one in the tackle box and the money the buy
// left; back to the main menu and Quit.
void layTheNextStart(CScreenRoad& road) {
  layChoose(road, profilesShow, "Load Game", "the profiles station, to Load Game");
  // The slot's angler is built some frames after the slot is focused, and
  // a Return before he stands is let go by: pressed again.
  layFocus(road, [] { return standingText("Load Game", "window title banner") != nullptr; }, "SHOPPER",
           "the load list, to SHOPPER");
  layPress(road, always, kScancodeReturn, [] { return mainMenuShows(); }, "Return on SHOPPER");
  layToTheStore(road);
  layToTheReels(road);
  auto turns = std::make_shared<int32_t>(0);
  auto lastName = std::make_shared<std::string>();
  addLoop(road, "the reel bought in front", [&road, turns, lastName] {
    SBuyRecord record;
    const SStoreCard card = storeCardInFront();
    if (!readBuyRecord(record) || !card.read() || card.name == *lastName) return false;
    if (card.name == record.reel) {
      if (card.owned != 1 || std::fabs(card.money - record.money) > 0.005) {
        road.fail("the reel's card reads " + std::to_string(card.owned) + " in the tackle box and $" +
                  std::to_string(card.money));
      }
      return true;
    }
    if (++*turns > 12) {
      road.fail("the reel bought is not in the carousel");
      return true;
    }
    *lastName = card.name;
    road.press(kScancodeRight);
    return false;
  });
  layPress(road, always, kScancodeEscape, equipmentShows, "Escape from the reels");
  layPress(road, always, kScancodeEscape, [] { return storeShows(); }, "Escape from the equipment station");
  layPress(road, always, kScancodeEscape, [] { return mainMenuShows(); }, "Escape from the store");
  layQuitTheGame(road, [] { return mainMenuShows(); });
}

TEST(StoreRoad, AReelBoughtIsFoundAgainAfterTheGameIsKilledRightAfterTheBuy) {
  CTestWorkingFolder folder("vellicor_store_kill");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gBuyRecordPath = folder.path() + "/bought.txt";
  const std::string outcome = folder.path() + "/outcome.txt";
  const int killed =
      runInChild(folder.path(), 300.0, [&] { return playRoad(folder.path(), layTheBuyAndTheKill, outcome); });
  ASSERT_EQ(killed, kChildSignalled) << outcomeOf(outcome);
  SBuyRecord record;
  ASSERT_TRUE(readBuyRecord(record)) << "the game was not killed where the road kills it";
  std::printf("the reel %s bought with $%.2f left; killed %.2f s after the buy was told\n", record.reel.c_str(),
              record.money, record.secondsAfterTheBuy);
  EXPECT_GE(record.secondsAfterTheBuy, kKillSeconds);
  EXPECT_LT(record.secondsAfterTheBuy, 5.0) << "the game was killed later than seconds after the buy";
  const int next = runInChild(folder.path(), 300.0, [&] { return playRoad(folder.path(), layTheNextStart, outcome); });
  EXPECT_EQ(outcomeOf(outcome), "walked") << "(last screen in " << lastScreenPath() << ")";
  EXPECT_EQ(next, 0);
}

}  // namespace store_road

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

// The carousel a road looks at: the reels' or a lure class's.
using CarouselOf = ShopCarousel* (*)(CMS_BKWD_Equipment&, int32_t);
ShopCarousel* reelCarouselOf(CMS_BKWD_Equipment& e, int32_t) { return e.reelCarousel; }
ShopCarousel* lureCarouselOf(CMS_BKWD_Equipment& e, int32_t lureClass) { return e.lureCarousels[lureClass]; }

// The carousel shown, faded in, its card index at the front and still.
bool cardStill(CarouselOf carouselOf, int32_t which, int32_t index) {
  CMS_BKWD_Equipment* e = equipmentStation();
  ShopCarousel* shown = e != nullptr ? carouselOf(*e, which) : nullptr;
  if (shown == nullptr || e->getCurrentWindow() != shown || shown->fade < 1.0f) return false;
  const ShopCarousel& c = *shown;
  const float target = -float(index) / float(std::max(c.count, 1));
  return c.index == index && std::fabs(c.rotation - target) < 0.001f;
}

// The front card's model with the game's drawer, then the same card
// without card models, and its look written to the record under tag (the
// item's name follows a lure's tag).
void layTheCardLook(CRoadPlatform& road, CarouselOf carouselOf, int32_t which, int32_t index, const std::string& tag) {
  const std::string what = tag + " card " + std::to_string(which) + "." + std::to_string(index);
  addLook(road, [=] { return cardStill(carouselOf, which, index); },
          [](const SScreen& screen) {
            gReelWith = screen;
            setCardModelDrawer(nullptr);
          },
          what + " still");
  addLook(road, [=] { return cardStill(carouselOf, which, index); },
          [=](const SScreen& screen) {
            setCardModelDrawer(&gameCardModelDrawer());
            const SReelLook look = lookAtTheReel(gReelWith, screen);
            CMS_BKWD_Equipment* e = equipmentStation();
            CommonInvCarouselItem* card = carouselOf(*e, which)->cardAt(index);
            const char* name = card != nullptr ? card->item->name : "?";
            if (const char* folder = getenv("STORE_REEL_SHOTS"))
              saveScreenPicture(gReelWith, std::string(folder) + "/" + tag + std::to_string(which) + "_" +
                                               std::to_string(index) + ".png");
            if (FILE* out = std::fopen(gReelLookPath.c_str(), "a")) {
              const std::string key = tag == "reel" ? std::string(name) : tag + "|" + name;
              std::fprintf(out, "%s|%d %.4f %d %.4f %.4f %.4f\n", key.c_str(), look.pixels, look.boxShare,
                           look.shades, look.light, look.dark, look.warm);
              std::fclose(out);
            }
          },
          what + " without its model");
}

void layTheReelLook(CRoadPlatform& road, int32_t index) { layTheCardLook(road, reelCarouselOf, 0, index, "reel"); }

// How many lures of each class the shop's carousels hold: the catalogue
// the road's content is built with.
std::vector<int32_t> shopLuresPerClass() {
  std::vector<SCatalogueItemDef> items;
  buildGameCatalogue(tackleCatalogueItems(), &items);
  std::vector<int32_t> perClass(kLureClassCount, 0);
  for (const SCatalogueItemDef& def : items) {
    if (def.kind == 0 && def.ints.size() > 12 && def.ints[12] >= 0 && def.ints[12] < kLureClassCount) ++perClass[size_t(def.ints[12])];
  }
  return perClass;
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

// The store level's clerk: an NPC angler (not the hero).
CAngler* storeClerk() {
  CGame* game = getGame();
  CAngler* clerk = game != nullptr ? asAngler(game->findActorByName(kStoreClerkName)) : nullptr;
  return clerk != nullptr && !isHeroActor(clerk) ? clerk : nullptr;
}

// At the store station, its window faded in, the clerk there.
bool clerkInView() {
  if (!onLevel("MAINMENU_KWD") || !standsAt("store") || storeClerk() == nullptr) return false;
  auto* store = dynamic_cast<CMS_BKWD*>(station("store"));
  return store != nullptr && store->getCurrentWindow() != nullptr && store->getCurrentWindow()->fade >= 1.0f;
}

// The clerk plays his waiting loop.
bool storeClerkWaits() {
  CAngler* clerk = storeClerk();
  const CDeformableModelInstance* model = clerk != nullptr ? clerk->getModelInstanceOf() : nullptr;
  if (model == nullptr || model->getLayerCount() == 0) return false;
  const int32_t waiting = model->findAnimation("angler_waiting", nullptr);
  return waiting >= 0 && model->getLayer(0).animation == waiting;
}

void layTheReelsLooks(CRoadPlatform& road) {
  layNewProfile(road, "reels");
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  addLook(road, [] { return levelSelectReady(0); }, [&road](const SScreen& s) { lookAtTheLakesName(road, s); },
          "the level select's front lake");
  road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "at the level select");
  // The store's clerk stands in the store's view: his pixels are those
  // that go when he is not drawn.
  addLook(road, clerkInView, [](const SScreen& screen) {
    gReelWith = screen;
    storeClerk()->setFlags(storeClerk()->getFlags() & ~kActorFlagListedForView);
  }, "the store's clerk in view");
  addLook(road, clerkInView, [](const SScreen& screen) {
    storeClerk()->setFlags(storeClerk()->getFlags() | kActorFlagListedForView);
    const SReelLook look = lookAtTheReel(gReelWith, screen);
    if (const char* folder = getenv("STORE_REEL_SHOTS")) saveScreenPicture(gReelWith, std::string(folder) + "/clerk.png");
    if (FILE* out = std::fopen(gReelLookPath.c_str(), "a")) {
      std::fprintf(out, "clerk|%d %d\n", look.pixels, storeClerkWaits() ? 1 : 0);
      std::fclose(out);
    }
  }, "the store's clerk not drawn");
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
  // Every lure the shop sells, class by class: each card draws its lure.
  const std::vector<int32_t> perClass = shopLuresPerClass();
  for (int32_t lureClass = 0; lureClass < kLureClassCount; ++lureClass) {
    if (lureClass > 0) {
      road.addKey([] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return e != nullptr && e->getCurrentWindow() == e->lureWindow && e->lureWindow->fade >= 1.0f;
      }, kScancodeDown, "the lures' window after class " + std::to_string(lureClass - 1));
      road.addKey(always, kScancodeReturn);
    }
    for (int32_t index = 0; index < perClass[size_t(lureClass)]; ++index) {
      if (index > 0) road.addKey(always, kScancodeRight);
      layTheCardLook(road, lureCarouselOf, lureClass, index, "lurecard");
    }
    road.addKey(always, kScancodeEscape);
  }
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
  int32_t reels = 0, lures = 0, kits = 0, clerks = 0;
  std::map<std::string, SReelLook> lureCards;
  while (std::getline(in, line)) {
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    if (line.compare(0, bar, "clerk") == 0) {
      int32_t pixels = 0, waits = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + bar + 1, "%d %d", &pixels, &waits), 2) << line;
      std::printf("the store's clerk: %d pixels, %s\n", pixels, waits ? "waiting" : "not at his waiting loop");
      EXPECT_GT(pixels, 300);
      EXPECT_EQ(waits, 1);
      ++clerks;
      continue;
    }
    if (line.compare(0, bar, "lurecard") == 0) {
      // A lure's card: its name, then its model's look.
      const size_t second = line.find('|', bar + 1);
      ASSERT_NE(second, std::string::npos) << line;
      SReelLook look;
      ASSERT_EQ(std::sscanf(line.c_str() + second + 1, "%d %f %d %f %f %f", &look.pixels, &look.boxShare, &look.shades,
                            &look.light, &look.dark, &look.warm), 6) << line;
      lureCards[line.substr(bar + 1, second - bar - 1)] = look;
      continue;
    }
    if (line.compare(0, bar, "lure") == 0) {
      // The crankbait: mostly its chartreuse body, not a grey sample
      // figure; the pedestal shows the Enter and Esc keys' caps.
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
  EXPECT_EQ(clerks, 1);
  // Every lure the shop sells draws a lure on its card: a patch of its own
  // pixels where the card without models shows the pedestal's backdrop.
  std::vector<SCatalogueItemDef> items;
  buildGameCatalogue(tackleCatalogueItems(), &items);
  int32_t shopLures = 0;
  for (const SCatalogueItemDef& def : items) {
    if (def.kind != 0) continue;
    ++shopLures;
    const auto found = lureCards.find(def.name);
    ASSERT_NE(found, lureCards.end()) << def.name << "'s card was not seen";
    std::printf("lure card %s: %d pixels, %d shades\n", def.name.c_str(), found->second.pixels, found->second.shades);
    EXPECT_GT(found->second.pixels, 150) << def.name;
  }
  EXPECT_EQ(int32_t(lureCards.size()), shopLures);
  // The README's first lure to buy shows in its orange.
  ASSERT_EQ(lureCards.count("Deepdiver Crankbait"), 1u);
  EXPECT_GT(lureCards["Deepdiver Crankbait"].warm, 0.3f);
}

}  // namespace

// The store's yard as the player sees it at the store station: the frame
// with the store's menu and the same frame with the store station's tree
// hidden are alike below the menu's window (the menu draws nothing over
// the yard), and the yard's right half is no bluer than its left half (a
// glass pane there, a dark blue see-through slab over the grass and the
// crate, would make it so). The road is the player's, keys at wall-clock times and the
// screen read.
namespace {
namespace store_road {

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

void layToTheStoreYard(CScreenRoad& road) {
  layTheNewProfile(road, "SHOPPER");
  layToTheStore(road);
  addPictures(road, [] { return storeShows(); }, 1, [](const std::vector<SScreen>& s) { gYard.withMenu = s.front(); },
              "the store with its menu");
  road.add(always, [] { setStationShown("store", false); });
  // A change of what is shown reaches the picture drawn after the next.
  addPictures(road, always, 3, [](const std::vector<SScreen>& s) { measureTheYard(s.back()); },
              "the store without its menu");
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

TEST(StoreRoad, TheStoresYardShowsNoGlassSlabWithOrWithoutItsMenu) {
  CTestWorkingFolder folder("vellicor_store_yard");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gYard = SYardLook();
  gYard.resultPath = folder.path() + "/yard.txt";
  const std::string outcome = folder.path() + "/outcome.txt";
  const int code =
      runInChild(folder.path(), 300.0, [&] { return playRoad(folder.path(), layToTheStoreYard, outcome); });
  // The road closes the window after its last look: the game ends with 0.
  ASSERT_EQ(outcomeOf(outcome), "walked") << "(last screen in " << lastScreenPath() << ")";
  ASSERT_EQ(code, 0);
  std::ifstream in(gYard.resultPath);
  double rightBlue = 0.0, leftBlue = 0.0, differing = 0.0;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(in >> rightBlue >> leftBlue >> differing >> width >> height) << "no pictures of the store were read";
  // With a glass pane the right part's blue is 10 levels over the left's
  // (41.8 against 31.6); without it 3.
  EXPECT_LT(rightBlue - leftBlue, 5.0) << "a blue see-through slab over the store's yard";
  // Below the window the menu adds nothing: the yard's mean colour stays
  // within a level or two (the grass sways between the frames).
  EXPECT_LT(differing, 3.0) << "the store's menu changes the yard below its window";
}

}  // namespace store_road
}  // namespace
