// Keys pressed and let go between two frames of the real game, as a player
// taps them on a machine drawing three, five or thirty frames a second: a
// child process on the content builder's data, whose frames are paced on
// the wall clock (the game's own clock is the real one then) while the
// drawing is left out but for the frames looked at. The keys go down and
// up at wall-clock moments inside one frame, some while it is drawn
// (before the present), some while it waits (after it), once or twice.
// - The menus: at the profiles station each tap of Down moves the focus one
//   row and two taps two; a name typed while creating the profile shows in
//   the next frame, all of it; on the main menu taps of Down reach Options,
//   Enter opens it and one Escape backs out to the main window.
// - The lake: aboard at the dock, 1 opens the GPS map and 2 in the next
//   frame turns it into the fish finder, 2 again closes it; 1, 1 and 2 in
//   frames in a row show the whole lake and then the fish finder; two taps
//   of 1 in one frame go from the fish finder to the map and the whole lake.
// The way between the screens (the flights between stations, the lake's
// loading) runs on a stepping clock without pacing, so the run spends its
// wall-clock seconds on the frames it checks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/messages.h"
#include "frontend/menu_station.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "menus/main_menu_station.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "core/game_view.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "ui/ui_element.h"
#include "ui/ui_window.h"

namespace input_frames_run {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTicksPerSecond = 1179648.0;
constexpr int32_t kScancode2 = kScancode1 + 1;
constexpr double kRates[] = {3.0, 5.0, 30.0};

// The game's clock: a stepping clock on the way between the screens, the
// wall clock while frames are paced.
bool g_paced = false;
int64_t g_ticks = 0;
int64_t g_pacedBase = 0;
Clock::time_point g_pacedAnchor;

int64_t runClock() {
  if (!g_paced) {
    g_ticks += kFrameTimeTicks;
    return g_ticks;
  }
  const double s = std::chrono::duration<double>(Clock::now() - g_pacedAnchor).count();
  return g_pacedBase + int64_t(s * kTicksPerSecond);
}

void setPaced(bool paced) {
  if (paced == g_paced) return;
  if (paced) {
    g_pacedBase = g_ticks;
    g_pacedAnchor = Clock::now();
  } else {
    g_ticks = runClock();
  }
  g_paced = paced;
}

/// Keys pressed and let go within one frame: count taps of scancode, or
/// typed text, while the frame draws (before its present) or while it waits.
struct STaps {
  STaps(int32_t scancodeIn = -1, int32_t countIn = 1, bool whileDrawingIn = true, std::string textIn = {})
      : scancode(scancodeIn), count(countIn), whileDrawing(whileDrawingIn), text(std::move(textIn)) {}
  int32_t scancode = -1;
  int32_t count = 1;
  bool whileDrawing = true;
  std::string text;
};

/// A check of the run: ready says when the screen stands before the
/// player; then the taps go in at rate frames a second, and after frames
/// frames look says whether the screen answered.
struct SCheck {
  std::string what;
  double rate = 0.0;
  std::function<bool()> ready;
  STaps taps;
  int32_t frames = 1;
  std::function<bool()> look;
};

// The player: walks the checks; frames are paced while a check runs.
class CTapPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    const double period = g_paced && rate > 0.0 ? 1.0 / rate : 0.0;
    // A slow machine spends its frame drawing; a fast one waits for its
    // frame limit after the present.
    const double drawn = rate >= 20.0 ? 0.3 : 0.9;
    const auto at = [&](double s) {
      return frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    if (period > 0.0) {
      std::this_thread::sleep_until(at(period * drawn * 0.5));
      pushTaps(true);
      std::this_thread::sleep_until(at(period * drawn));
    }
    CWindowFramePlatform::present();
    walk();
    if (period > 0.0) {
      std::this_thread::sleep_until(at(period * (drawn + (1.0 - drawn) * 0.5)));
      pushTaps(false);
      std::this_thread::sleep_until(at(period));
    }
    frameStart = Clock::now();
  }

  void pushTaps(bool drawing) {
    if (!pending || pendingTaps.whileDrawing != drawing) return;
    pending = false;
    if (!pendingTaps.text.empty()) pushSyntheticText(g_mainWindowHandle, pendingTaps.text.c_str());
    for (int32_t i = 0; i < pendingTaps.count && pendingTaps.scancode >= 0; ++i) {
      pushSyntheticKey(g_mainWindowHandle, pendingTaps.scancode, true);
      pushSyntheticKey(g_mainWindowHandle, pendingTaps.scancode, false);
    }
  }

  void walk() {
    CGame* game = getGame();
    if (game == nullptr || done) return;
    if (before) before(*game);
    if (next >= checks.size()) return finish(0);
    SCheck& check = checks[next];
    if (!tapped) {
      if (++waited > 4000) return finish(failFor(next, "never ready"));
      if (!check.ready()) {
        readyFrames = 0;
        setPaced(false);
        return;
      }
      rate = check.rate;
      setPaced(true);
      // The player reacts a frame after the screen is ready.
      if (++readyFrames < 2) return;
      pendingTaps = check.taps;
      pending = true;
      tapped = true;
      framesSince = 0;
      return;
    }
    if (pending) return;
    if (++framesSince < check.frames + 1) return;
    const bool answered = check.look();
    if (getenv("INPUT_FRAMES_TRACE") != nullptr)
      std::fprintf(stderr, "  level %s device %d mode %d zoom %d angler %d menu/dialog %d camera %d keys1 %d\n",
                   game->levelName, int(gHud != nullptr ? gHud->root.fishFinder.state : -1), gHud != nullptr ? int(gHud->root.fishFinder.fishFinderMode) : -1,
                   gHud != nullptr ? int(gHud->root.fishFinder.zoomedOut) : -1, heroAnglerState(), int(game->isMenuOrDialogOpen()),
                   g_gameViews[0].scriptedCamera, int(g_keyStates[2]));
    std::fprintf(stderr, "%s at %.0f frames a second: %s\n", check.what.c_str(), check.rate,
                 answered ? "answered" : "NOT answered");
    if (!answered) return finish(failFor(next, "not answered"));
    ++next;
    tapped = false;
    waited = 0;
    readyFrames = 0;
  }

  int failFor(size_t check, const char* why) {
    std::fprintf(stderr, "check %zu (%s) %s\n", check, checks[check].what.c_str(), why);
    return kFirstStageCode + int(check);
  }

  void finish(int code) {
    done = true;
    result = code;
    setPaced(false);
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  std::vector<SCheck> checks;
  std::function<void(CGame&)> before;
  size_t next = 0;
  bool tapped = false;
  bool pending = false;
  STaps pendingTaps;
  int32_t framesSince = 0;
  int32_t readyFrames = 0;
  int32_t waited = 0;
  double rate = 0.0;
  bool done = false;
  int result = kFirstStageCode + 99;
  Clock::time_point frameStart = Clock::now();
};

CTapPlatform g_player;

// ------------------------------------------------------------------ menus

CUIElement* focusAt(const char* name) {
  CMenuActor* s = roadStation(name);
  return s != nullptr && s->getRoot() != nullptr ? s->getRoot()->focused : nullptr;
}

CMS_BProfiles* profiles() { return dynamic_cast<CMS_BProfiles*>(roadStation("MenuStation_Profiles0")); }
CMS_BCreateProfile* creation() {
  return dynamic_cast<CMS_BCreateProfile*>(roadStation("MenuStation_CreateProfile0"));
}
CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0")); }

// The profiles station's four choices, in focus order.
constexpr int32_t kProfilesRows = 4;
int32_t profilesRow() {
  CMS_BProfiles* p = profiles();
  const CUIElement* f = focusAt("MenuStation_Profiles0");
  if (p == nullptr || f == nullptr) return -1;
  if (f == p->newGameButton) return 0;
  if (f == p->loadGameButton) return 1;
  if (f == p->deleteButton) return 2;
  return f == p->quitButton ? 3 : -1;
}

int32_t g_row = 0;
std::string g_name;

bool atProfiles() { return standsAt("MenuStation_Profiles0") && profilesRow() >= 0; }

// The name's line as the game shows it on this frame.
std::string shownName() {
  CGame* game = getGame();
  return game != nullptr ? game->messageSlots[eMessageSlotCenter].text : "";
}

// The main window's focused row, -1 for none.
int32_t mainRow() {
  CMS_BMainMenu* m = mainMenu();
  const CUIElement* f = focusAt("MenuStation_MainMenu0");
  for (int32_t row = 0; m != nullptr && row < CMS_BMainMenu::kButtonCount; ++row)
    if (m->buttons[row] == f) return row;
  return -1;
}

bool mainWindowShows() {
  CMS_BMainMenu* m = mainMenu();
  return m != nullptr && standsAt("MenuStation_MainMenu0") && m->getCurrentWindow() == m->mainWindow &&
         m->mainWindow->fade >= 1.0f;
}

void layMenus(CTapPlatform& p) {
  // The profiles station: each tap one row, two taps between the same two
  // frames two rows (the list wraps at its four choices).
  for (double rate : kRates) {
    const std::string at = " (" + std::to_string(int(rate)) + " a second)";
    p.checks.push_back({"a tap of Down moves one row" + at, rate, [] { g_row = profilesRow(); return atProfiles(); },
                        {kScancodeDown, 1, true}, 3, [] { return profilesRow() == (g_row + 1) % kProfilesRows; }});
    p.checks.push_back({"two taps of Down in one frame move two rows" + at, rate,
                        [] { g_row = profilesRow(); return atProfiles(); }, {kScancodeDown, 2, false}, 3,
                        [] { return profilesRow() == (g_row + 2) % kProfilesRows; }});
  }
  // Three taps a rate leave the focus one row down: Up takes it back.
  p.checks.push_back({"a tap of Up moves one row back", 30.0, [] { return atProfiles() && profilesRow() == 1; },
                      {kScancodeUp, 1, true}, 3, [] { return profilesRow() == 0; }});
  p.checks.push_back({"New Game", 30.0, [] { return atProfiles() && profilesRow() == 0; }, {kScancodeReturn}, 1,
                      [] { return true; }});
  p.checks.push_back({"the angler taken", 30.0, [] { return standsAt("MenuStation_CreateProfile0"); },
                      {kScancodeReturn}, 2, [] { return creation() != nullptr && creation()->isTypingName(); }});
  // Letters typed between two frames show in the next frame, all of them.
  const char* const typed[] = {"AB", "CD", "EF"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string letters = typed[i];
    p.checks.push_back({"letters typed show in the next frame (" + std::to_string(int(kRates[i])) + " a second)",
                        kRates[i],
                        [letters] {
                          CMS_BCreateProfile* c = creation();
                          if (c == nullptr || !c->isTypingName()) return false;
                          g_name = c->getTypedName();
                          return shownName() == g_name + "_";
                        },
                        {-1, 0, i % 2 == 0, letters}, 1,
                        [letters] { return shownName() == g_name + letters + "_"; }});
  }
  p.checks.push_back({"the name taken", 30.0, [] { return creation() != nullptr && creation()->isTypingName(); },
                      {kScancodeReturn}, 2,
                      [] { return creation() != nullptr && creation()->getCurrentWindow() == creation()->gameModeWindow; }});
  p.checks.push_back({"Arcade", 30.0,
                      [] { return creation() != nullptr && creation()->getCurrentWindow() == creation()->gameModeWindow; },
                      {kScancodeReturn}, 2, [] { return true; }});
  // The main menu: Down taps to Options (its eighth row), Enter opens it,
  // one Escape backs out, at each rate.
  const struct {
    double rate;
    int32_t taps;
  } downs[] = {{3.0, 1}, {5.0, 2}, {30.0, 2}, {3.0, 2}};
  for (const auto& d : downs) {
    const int32_t taps = d.taps;
    p.checks.push_back({std::to_string(taps) + " tap(s) of Down on the main menu (" + std::to_string(int(d.rate)) +
                            " a second)",
                        d.rate, [] { g_row = mainRow(); return mainWindowShows(); }, {kScancodeDown, taps, taps == 1},
                        2, [taps] { return mainRow() == g_row + taps; }});
  }
  for (double rate : kRates) {
    const std::string at = " (" + std::to_string(int(rate)) + " a second)";
    p.checks.push_back({"Enter on Options" + at, 30.0, [] { return mainWindowShows() && mainRow() == 7; },
                        {kScancodeReturn}, 2,
                        [] { return mainMenu()->getCurrentWindow() == mainMenu()->optionsWindow; }});
    p.checks.push_back({"Escape backs out of Options" + at, rate,
                        [] {
                          CMS_BMainMenu* m = mainMenu();
                          return m != nullptr && m->getCurrentWindow() == m->optionsWindow && m->optionsWindow->fade >= 1.0f;
                        },
                        {kScancodeEscape, 1, rate < 20.0}, 2,
                        [] { return mainMenu()->getCurrentWindow() == mainMenu()->mainWindow; }});
  }
}

// ------------------------------------------------------------------ lake

HUDFishFinder& device() { return gHud->root.fishFinder; }
bool closed() { return !device().isActive(); }
int32_t g_lakeFrames = 0;
// At the wheel, the level's first second past.
bool aboard() {
  CAngler* a = heroAngler();
  return onLevel("AMISTAD") && a != nullptr && a->getBoat() != nullptr && a->getState() == eAnglerStateDriving &&
         g_lakeFrames > 30;
}

void layLake(CTapPlatform& p) {
  for (double rate : kRates) {
    const std::string at = " (" + std::to_string(int(rate)) + " a second)";
    p.checks.push_back({"1 opens the GPS map" + at, rate, [] { return aboard() && closed(); }, {kScancode1, 1, true}, 2, [] { return device().isActive() && device().fishFinderMode == 0; }});
    p.checks.push_back({"2 in the next frame shows the fish finder" + at, rate, [] { return true; },
                        {kScancode2, 1, false}, 2, [] { return device().isActive() && device().fishFinderMode == 1; }});
    p.checks.push_back({"2 again closes it" + at, rate, [] { return true; }, {kScancode2, 1, true}, 2,
                        [] { return device().state == eHudDeactivating || closed(); }});
    p.checks.push_back({"1 opens the map again" + at, rate, [] { return aboard() && closed(); },
                        {kScancode1, 1, false}, 2, [] { return device().isActive() && device().fishFinderMode == 0; }});
    p.checks.push_back({"1 shows the whole lake" + at, rate, [] { return true; }, {kScancode1, 1, true}, 2,
                        [] { return device().isActive() && device().zoomedOut != 0; }});
    p.checks.push_back({"2 on the whole lake shows the fish finder" + at, rate, [] { return true; },
                        {kScancode2, 1, false}, 2,
                        [] { return device().isActive() && device().fishFinderMode == 1 && device().zoomedOut == 0; }});
    p.checks.push_back({"two taps of 1 in one frame: the map, then the whole lake" + at, rate,
                        [] { return device().isActive() && device().fishFinderMode == 1; }, {kScancode1, 2, true}, 2,
                        [] { return device().isActive() && device().fishFinderMode == 0 && device().zoomedOut != 0; }});
    p.checks.push_back({"1 closes the whole lake's map" + at, rate, [] { return true; }, {kScancode1, 1, false}, 2,
                        [] { return device().state == eHudDeactivating || closed(); }});
  }
}

int run(const std::string& folder, const std::function<void(CTapPlatform&)>& lay, bool toTheLake) {
  return runInChild(folder, 300.0, [&] {
    writeSmallWindowSettings(folder);
    lay(g_player);
    if (toTheLake) {
      static bool chosen = false;
      g_player.before = [](CGame& game) {
        if (chainedFromTheMenuTo(game, chosen, "AMISTAD")) ++g_lakeFrames;
      };
    }
    playGame(g_player, [](CGame& game) {
      drawOnlyEveryNthFrame(1000);
      game.frameLimitEnabled = false;
      setGameClock(runClock);
    });
    return g_player.result;
  });
}

class InputFramesRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new CTestWorkingFolder("vellicor_input_frames");
    ASSERT_TRUE(folder->ok());
    std::string error;
    ASSERT_TRUE(buildGameContentWithCatalogue(folder->path(), error)) << error;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static CTestWorkingFolder* folder;
};
CTestWorkingFolder* InputFramesRun::folder = nullptr;

TEST_F(InputFramesRun, MenuTapsAndTypedLettersBetweenFramesAtThreeFiveAndThirtyFramesASecond) {
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(run(folder->path(), layMenus, false), 0);
}

TEST_F(InputFramesRun, MapAndFinderKeysBetweenFramesAtThreeFiveAndThirtyFramesASecond) {
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(run(folder->path(), layLake, true), 0);
}

}  // namespace
}  // namespace input_frames_run
