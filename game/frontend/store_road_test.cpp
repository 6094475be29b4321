// The store in the real game, in a child process on the content builder's
// data with a temporary data home, driven by keys through the window layer
// as a new player drives it: a new profile, the main menu's "Career", the
// first lake at the level select, the store level "MAINMENU_KWD", its
// "Equipment", the reels carousel, a reel bought (the money falls by its
// price and the tackle box owns it), a second press refused as "Already
// bought", back through the equipment station and the store to the main
// menu, and Quit. A stage that is never reached names itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/startup.h"
#include "frontend/inventory_carousel.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "frontend/png_writer_test_support.h"
#include "frontend/profile_creation.h"
#include "frontend/store_stations.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/modal_dialog.h"

namespace {

// The road's stages, in order; a child that stops on one exits with
// kFirstStageCode plus its number.
constexpr const char* kStages[] = {
    "at the profiles station",
    "at profile creation",
    "the name typed",
    "the game mode window",
    "at the main menu",
    "at the level select",
    "at the store station of MAINMENU_KWD",
    "at the equipment station",
    "the reels carousel open",
    "a reel the player can afford selected",
    "the reel bought: money down by its price, one in the tackle box",
    "the second press refused in an \"Attention!\" message",
    "the message dismissed, the reels carousel focused again",
    "back at the equipment station's main window",
    "back at the store station",
    "back at the main menu",
};
constexpr int32_t kStageCount = static_cast<int32_t>(sizeof(kStages) / sizeof(kStages[0]));
constexpr int kFirstStageCode = 60;

CMenuActor* station(const char* name) {
  CGame* game = getGame();
  return game != nullptr ? asMenuActor(game->findActorByName(name)) : nullptr;
}

bool standsAt(const char* name) {
  CMenuActor* s = station(name);
  return s != nullptr && s->isActive() && s->getHero() != nullptr && !s->getHero()->isTravelling();
}

bool onLevel(const char* name) {
  CGame* game = getGame();
  return game != nullptr && strcmp(game->levelName, name) == 0;
}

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

struct SStoreStep {
  std::function<bool()> ready;
  std::function<void()> act;
};

class CStorePlatform : public IFramePlatform {
 public:
  void present() override {
    IFramePlatform::present();
    ++frames;
    // STORE_ROAD_TRACE=1 tells where the road is every 60 frames.
    if (getenv("STORE_ROAD_TRACE") != nullptr && frames % 60 == 0) {
      CGame* game = getGame();
      std::fprintf(stderr, "frame %d level %s passed %d of %d, next: %s\n", frames,
                   game != nullptr ? game->levelName : "?", reached, stages,
                   reached < kStageCount ? kStages[reached] : "Quit");
    }
    if (frames > 9000) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
      return;
    }
    if (wait > 0) {
      --wait;
      return;
    }
    if (CGame* game = getGame()) game->frameLimitEnabled = false;
    if (steps.empty()) return;
    readyFrames = steps.front().ready() ? readyFrames + 1 : 0;
    // With pictures wanted, the player waits until each window has faded in.
    if (readyFrames < (getenv("STORE_ROAD_SHOTS") != nullptr ? 40 : 10)) return;
    readyFrames = 0;
    steps.front().act();
    steps.pop_front();
    wait = 12;
  }
  void press(int32_t scancode) {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }
  // A stage: once ready holds the stage is passed and act runs.
  void stage(std::function<bool()> ready, std::function<void()> act) {
    const int32_t number = stages++;
    steps.push_back({ready, [this, number, act] {
                       reached = number + 1;
                       // STORE_ROAD_SHOTS=<folder> keeps a picture of each
                       // stage reached (to look at by hand).
                       if (const char* shots = getenv("STORE_ROAD_SHOTS")) takeShot(shots, number);
                       act();
                     }});
  }
  void takeShot(const char* folder, int32_t number) {
    int32_t width = 0, height = 0;
    screenSize(width, height);
    const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, width, height);
    writePng(std::string(folder) + "/" + std::to_string(number) + ".png", width, height, image);
  }
  void key(std::function<bool()> ready, int32_t scancode) {
    steps.push_back({ready, [this, scancode] { press(scancode); }});
  }
  void stageKey(std::function<bool()> ready, int32_t scancode) {
    stage(ready, [this, scancode] { press(scancode); });
  }

  std::deque<SStoreStep> steps;
  int32_t frames = 0;
  int32_t wait = 0;
  int32_t keyUp = -1;
  int32_t readyFrames = 0;
  int32_t stages = 0;
  int32_t reached = 0;  ///< stages passed
  // What the purchase stages compare.
  std::string reel;
  float moneyBefore = 0.0f;
  double price = 0.0;
};

bool always() { return true; }

void layRoad(CStorePlatform& road) {
  road.stageKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn);  // New Game
  road.stageKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn);
  for (int32_t i = 0; i < 6; ++i) road.key(always, kScancodeBackspace);
  road.stage(always, [] { pushSyntheticText(g_mainWindowHandle, "shopper"); });
  road.key(always, kScancodeReturn);
  road.stageKey(
      [] {
        auto* create = dynamic_cast<CMS_BCreateProfile*>(station("MenuStation_CreateProfile0"));
        return create != nullptr && create->getCurrentWindow() == create->gameModeWindow;
      },
      kScancodeReturn);  // Arcade
  // "Career" is focused at the main menu once its input delay is over.
  road.stageKey(
      [] {
        return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
               gPlayerProfile->jobRunning.load() == 0;
      },
      kScancodeReturn);
  // The first lake is open to a new profile.
  road.stageKey([] { return standsAt("MenuStation_LevelSelect0"); }, kScancodeReturn);
  road.stageKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeReturn);  // Equipment
  road.stageKey([] { return equipmentStation() != nullptr && standsAt("equipment"); }, kScancodeDown);
  road.key(always, kScancodeReturn);  // Reels
  road.stage(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return e != nullptr && e->getCurrentWindow() == e->reelCarousel && e->reelCarousel->count > 0;
      },
      [] {});
  // The player turns the carousel to a reel not owned yet that the money
  // pays for.
  for (int32_t turn = 0; turn < 12; ++turn) {
    road.steps.push_back({always, [&road] {
                            CMS_BKWD_Equipment* e = equipmentStation();
                            if (e == nullptr || !road.reel.empty()) return;
                            CommonInvCarouselItem* card = e->reelCarousel->cardAt(e->reelCarousel->index);
                            if (card == nullptr) return;
                            const int32_t shop = gInventory->findContainer("Shop");
                            const int32_t reels = gInventory->findCategory(shop, "Reels");
                            const double price = gInventory->getItemPrice(shop, reels, card->entryIndex);
                            if (ownedReels(card->item->name) == 0 && price > 0.0 &&
                                price <= gPlayerProfile->money) {
                              road.reel = card->item->name;
                              road.price = price;
                              return;
                            }
                            road.press(kScancodeRight);
                          }});
  }
  road.stage([&road] { return !road.reel.empty(); },
             [&road] {
               road.moneyBefore = gPlayerProfile->money;
               road.press(kScancodeReturn);
             });
  road.stage(
      [&road] {
        const float expected = static_cast<float>(road.moneyBefore - road.price);
        return std::fabs(gPlayerProfile->money - expected) < 0.005f && ownedReels(road.reel.c_str()) == 1 &&
               !g_modalDialog.open;
      },
      [&road] { road.press(kScancodeReturn); });
  road.stage(
      [&road] {
        const float expected = static_cast<float>(road.moneyBefore - road.price);
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessage &&
               g_modalDialog.messageDialog != nullptr && strcmp(g_modalDialog.messageDialog->title, "Attention!") == 0 &&
               strcmp(g_modalDialog.messageDialog->text, "Already bought") == 0 &&
               std::fabs(gPlayerProfile->money - expected) < 0.005f && ownedReels(road.reel.c_str()) == 1;
      },
      [&road] { road.press(kScancodeReturn); });
  road.stage(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return !g_modalDialog.open && e != nullptr && e->getCurrentWindow() == e->reelCarousel &&
               e->reelCarousel->open != 0;
      },
      [&road] { road.press(kScancodeEscape); });
  road.stage(
      [] {
        CMS_BKWD_Equipment* e = equipmentStation();
        return e != nullptr && e->getCurrentWindow() == e->mainWindow;
      },
      [&road] { road.press(kScancodeEscape); });
  road.stageKey([] { return onLevel("MAINMENU_KWD") && standsAt("store"); }, kScancodeEscape);
  // Back on the outdoor front end the hero comes home to the main menu;
  // Quit is its ninth button.
  road.stage([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0"); },
             [&road] { road.press(kScancodeDown); });
  for (int32_t i = 0; i < 7; ++i) road.key(always, kScancodeDown);
  road.key(always, kScancodeReturn);
}

TEST(StoreRoad, FromTheMainMenuToTheStoreABuyAndBack) {
  ASSERT_EQ(kStageCount, 16);
  CTestWorkingFolder folder("vellicor_store_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  // The game reads the catalogue beside its archives.
  const std::string data = folder.path() + "/data";
  ASSERT_EQ(system(("mkdir -p '" + data + "'").c_str()), 0);
  ASSERT_TRUE(writeCatalogueFile((data + "/tarvo.inb").c_str(), buildGameCatalogue(tackleCatalogueItems())));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Under a virtual X server (SDL_VIDEODRIVER=x11) the run can be watched.
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || strcmp(driver, "x11") != 0) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    writeSmallWindowSettings(folder.path());
    installGameRegistrations();
    static CStorePlatform road;
    static CPressingStartup pressing;
    layRoad(road);
    setFramePlatform(&road);
    setStartupPlatform(&pressing);
    static CGame game;
    const int code = gameMain();
    if (road.reached < road.stages) _exit(kFirstStageCode + road.reached);
    _exit(road.steps.empty() ? code : kFirstStageCode - 1);
  }
  const int status = waitForChild(child, 600.0);
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the game did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const int code = WEXITSTATUS(status);
  if (code >= kFirstStageCode && code < kFirstStageCode + kStageCount) {
    FAIL() << "never reached: " << kStages[code - kFirstStageCode];
  }
  EXPECT_EQ(code, 0) << (code == kFirstStageCode - 1 ? "Quit was never pressed" : "the game's exit code");
}

}  // namespace
