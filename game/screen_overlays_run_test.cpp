// The screen overlays in the real game, in a child process on the content
// builder's data, on the front end's main menu that a new player reaches:
// - a cinematic draws its letterbox bars over the picture, and they slide
//   away again when it ends (nothing in this game's content starts one, so
//   the run puts the game in cinematic mode as a cut-scene would);
// - Options, Brightness turned up brightens the whole picture, turned down
//   darkens it;
// - left alone for 300 s of game time the screen dims; the first key then
//   wakes it and is not taken as a choice (the menu's focus stays), the
//   next is.
// The clock steps by whole frames of the largest game step (1/16 s), and
// while the player waits the game's time runs four times as fast and the
// game draws only every 100th frame, so the idle time passes in 1200 frames.
// On the way the game draws one frame in eight; each frame the run reads is
// drawn (every frame is, from the moment the step that reads it is ready).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "gamebase/overlays.h"
#include "menus/main_menu_station.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "ui/ui_element.h"
#include "ui/ui_window.h"

namespace screen_overlays_run {

/// Ticks per clock read: the largest game step (4096 fixed-step units of 18
/// ticks, 1/16 s), so each frame moves the idle time on as far as it can.
constexpr int64_t kClockStep = 18 * 4096;
/// Frames for the bars to slide fully in or out (0.35 s) with room to spare.
constexpr int32_t kBarFrames = 12;
/// Presses of Right and Left on the brightness row.
constexpr int32_t kBrightnessSteps = 5;
/// The game draws every this many frames while the player waits, and its
/// time runs this many times as fast (game time is what the idle time
/// counts): the wait takes 1200 frames instead of 4800.
constexpr int32_t kIdleDrawEvery = 100;
constexpr float kIdleTimeFactor = 4.0f;
/// The game draws every this many frames on the way between the frames the
/// run reads.
constexpr int32_t kWayDrawEvery = 8;

enum : int {
  kRunOk = 0,
  // Below the road's stage codes (kFirstStageCode and up).
  kNoBars = 60,
  kBarsStayed = 61,
  kNotBrighter = 62,
  kNotDarker = 63,
  kNotDimmed = 64,
  kWakingPressTaken = 65,
  kNotWoken = 66,
};

/// Mean of the three colour channels over the pixels of rows y0 to y1 - 1.
double meanLevel(const SScreen& frame, int32_t y0, int32_t y1) {
  double sum = 0.0;
  int64_t count = 0;
  for (int32_t y = std::max(0, y0); y < std::min(frame.height, y1); ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t c = frame.pixels[static_cast<size_t>(y) * frame.width + x];
      sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
      ++count;
    }
  }
  return count > 0 ? sum / (3.0 * count) : 0.0;
}

/// Share of the pixels of rows y0 to y1 - 1 that are black, in the left
/// sixth of the frame (the menu's title and the HUD's button hints are drawn
/// over the bars further right).
double blackShare(const SScreen& frame, int32_t y0, int32_t y1) {
  int64_t black = 0, count = 0;
  for (int32_t y = std::max(0, y0); y < std::min(frame.height, y1); ++y) {
    for (int32_t x = 0; x < frame.width / 6; ++x) {
      const uint32_t c = frame.pixels[static_cast<size_t>(y) * frame.width + x];
      if (((c >> 16) & 0xFF) < 8 && ((c >> 8) & 0xFF) < 8 && (c & 0xFF) < 8) ++black;
      ++count;
    }
  }
  return count > 0 ? double(black) / count : 0.0;
}

CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0")); }

/// The main menu stands with its main window open and the focus on the
/// button focus picks.
bool mainMenuFocuses(CUIElement* (*focus)(CMS_BMainMenu&)) {
  CMS_BMainMenu* menu = mainMenu();
  return menu != nullptr && standsAt("MenuStation_MainMenu0") && menu->getCurrentWindow() == menu->mainWindow &&
         menu->getRoot() != nullptr && menu->getRoot()->focused == focus(*menu);
}
CUIElement* career(CMS_BMainMenu& m) { return m.careerButton; }
CUIElement* options(CMS_BMainMenu& m) { return m.optionsButton; }
CUIElement* quit(CMS_BMainMenu& m) { return m.buttons[CMS_BMainMenu::kButtonCount - 1]; }

/// The options window stands open.
bool optionsOpen() {
  CMS_BMainMenu* menu = mainMenu();
  return menu != nullptr && menu->optionsWindow != nullptr && menu->getCurrentWindow() == menu->optionsWindow &&
         menu->optionsWindow->fade >= 1.0f;
}

// What the run saw, and the first check that failed.
struct SSeen {
  int result = kRunOk;
  SScreen plain, bars, barsGone, neutral, bright, dark, beforeDim, dimmed, woken;
  int32_t waited = 0;
  void fail(int code) {
    if (result == kRunOk) result = code;
  }
};
SSeen g_seen;

/// Waits frames presented frames, then acts.
std::function<bool()> after(int32_t frames) {
  return [frames] { return ++g_seen.waited > frames; };
}

/// A step that reads the screen: once ready, every frame is drawn until it
/// acts (a step acts after it has been ready for its reaction frames, so
/// the frame it reads is a drawn one); then the game draws seldom again,
/// unless the act says otherwise.
void addLooking(CRoadPlatform& road, std::function<bool()> ready, std::function<void()> act,
                const std::string& stage = "") {
  road.add(
      [ready = std::move(ready)] {
        if (!ready()) return false;
        getGame()->drawEveryNthFrame = 1;
        return true;
      },
      [act = std::move(act)] {
        getGame()->drawEveryNthFrame = kWayDrawEvery;
        act();
      },
      stage);
}

void lay(CRoadPlatform& road) {
  const int32_t barHeight = kSmallWindowHeight / 2 - kSmallWindowWidth / 4;
  layNewProfile(road, "dawn");
  // The bars: a cinematic starts, plays, ends.
  addLooking(
      road, [] { return mainMenuFocuses(career); },
      [] {
        g_seen.plain = readScreen();
        getGame()->setCinematicMode(1);
        g_seen.waited = 0;
      },
      "the main menu on Career");
  addLooking(
      road, after(kBarFrames),
      [barHeight] {
        g_seen.bars = readScreen();
        const SScreen& f = g_seen.bars;
        if (blackShare(f, 0, barHeight - 2) < 0.98 || blackShare(f, f.height - barHeight + 2, f.height) < 0.98)
          g_seen.fail(kNoBars);
        getGame()->setCinematicMode(0);
        g_seen.waited = 0;
      },
      "the cinematic's bars");
  addLooking(
      road, after(kBarFrames),
      [barHeight] {
        g_seen.barsGone = readScreen();
        const SScreen& f = g_seen.barsGone;
        if (blackShare(f, 0, barHeight - 2) > 0.5 && blackShare(f, f.height - barHeight + 2, f.height) > 0.5)
          g_seen.fail(kBarsStayed);
      },
      "the cinematic's end");
  // Options: seven rows down from Career, then the brightness row.
  for (int32_t i = 0; i < 7; ++i) road.addKey(IRoad::always, kScancodeDown);
  road.addKey([] { return mainMenuFocuses(options); }, kScancodeReturn, "the main menu on Options");
  road.addKey(optionsOpen, kScancodeDown, "the options window");
  road.addKey(IRoad::always, kScancodeDown);
  addLooking(
      road, IRoad::always, [] { g_seen.neutral = readScreen(); }, "the brightness row");
  for (int32_t i = 0; i < kBrightnessSteps; ++i) road.addKey(IRoad::always, kScancodeRight);
  addLooking(road, IRoad::always, [] {
    g_seen.bright = readScreen();
    if (!(meanLevel(g_seen.bright, 0, g_seen.bright.height) > meanLevel(g_seen.neutral, 0, g_seen.neutral.height) + 12.0))
      g_seen.fail(kNotBrighter);
  });
  for (int32_t i = 0; i < 2 * kBrightnessSteps; ++i) road.addKey(IRoad::always, kScancodeLeft);
  addLooking(road, IRoad::always, [] {
    g_seen.dark = readScreen();
    if (!(meanLevel(g_seen.dark, 0, g_seen.dark.height) < meanLevel(g_seen.neutral, 0, g_seen.neutral.height) - 12.0))
      g_seen.fail(kNotDarker);
  });
  for (int32_t i = 0; i < kBrightnessSteps; ++i) road.addKey(IRoad::always, kScancodeRight);
  road.addKey(IRoad::always, kScancodeEscape);
  // Left alone: the screen dims after 300 s; the game draws seldom meanwhile.
  addLooking(
      road, [] { return mainMenuFocuses(options) && profileSaved(); },
      [] {
        g_seen.beforeDim = readScreen();
        getGame()->drawEveryNthFrame = kIdleDrawEvery;
        getGame()->setTimeDivisor(1.0f / kIdleTimeFactor);
      },
      "the main menu back from the options");
  road.add([] { return getGame()->idleFlag() && g_screenDim >= 0.75f; },
           [] {
             getGame()->drawEveryNthFrame = kWayDrawEvery;
             getGame()->setTimeDivisor(1.0f);
             g_seen.waited = 0;
           },
           "the screen dimmed");
  addLooking(
      road, after(2),
      [] {
        g_seen.dimmed = readScreen();
        const double before = meanLevel(g_seen.beforeDim, 0, g_seen.beforeDim.height);
        if (!(meanLevel(g_seen.dimmed, 0, g_seen.dimmed.height) < 0.4 * before)) g_seen.fail(kNotDimmed);
      },
      "the dimmed screen");
  // The first press wakes the screen and is not a choice: Options keeps the
  // focus. The next press moves it.
  road.addKey(IRoad::always, kScancodeDown);
  addLooking(
      road, after(4),
      [] {
        g_seen.woken = readScreen();
        if (!mainMenuFocuses(options)) g_seen.fail(kWakingPressTaken);
        if (getGame()->idleFlag() || g_screenDim != 0.0f ||
            !(meanLevel(g_seen.woken, 0, g_seen.woken.height) >
              0.8 * meanLevel(g_seen.beforeDim, 0, g_seen.beforeDim.height)))
          g_seen.fail(kNotWoken);
      },
      "the woken screen");
  road.addKey(IRoad::always, kScancodeDown);
  road.add([] { return mainMenuFocuses(quit); },
           [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
           "the next press taken");
}

void keep(const SScreen& frame, const char* name) {
  const char* folder = getenv("SCREEN_OVERLAY_SHOTS");
  if (folder != nullptr && !frame.pixels.empty()) saveScreenPicture(frame, std::string(folder) + "/" + name + ".png");
}

// In the child: the game on folder walked along the road; the road's stage
// code when it stopped early, else the first failed check's code, else the
// game's exit code.
int playTheRoad(const std::string& folder, const std::string& lastScreen) {
  writeSmallWindowSettings(folder);
  static CRoadPlatform road;
  lay(road);
  road.lastScreen = lastScreen;
  road.maxFrames = 30000;
  const size_t laid = road.steps.size();
  const int exitCode = playGame(road, [](CGame&) {
    drawOnlyEveryNthFrame(kWayDrawEvery);
    g_testClockTicks = 0;
    g_testClockStep = kClockStep;
    setGameClock(steppingClock);
  });
  const std::pair<const SScreen*, const char*> shots[] = {
      {&g_seen.plain, "plain"}, {&g_seen.bars, "bars"},     {&g_seen.neutral, "neutral"}, {&g_seen.bright, "bright"},
      {&g_seen.dark, "dark"},   {&g_seen.dimmed, "dimmed"}, {&g_seen.woken, "woken"}};
  for (const auto& [frame, name] : shots) keep(*frame, name);
  if (!road.steps.empty()) return kFirstStageCode + static_cast<int>(laid - road.steps.size());
  return g_seen.result != kRunOk ? g_seen.result : exitCode;
}

}  // namespace screen_overlays_run

TEST(ScreenOverlaysRun, BarsBrightnessAndIdleDimmingShowOnTheMainMenu) {
  CTestWorkingFolder folder("vellicor_screen_overlays");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  const std::string lastScreen = lastScreenPathFor("screen_overlays");
  const int code =
      runInChild(folder.path(), 300.0, [&] { return screen_overlays_run::playTheRoad(folder.path(), lastScreen); });
  std::string outcome = "exit " + std::to_string(code);
  if (code >= kFirstStageCode) outcome = roadOutcome(code, screen_overlays_run::lay, lastScreen);
  EXPECT_EQ(outcome, "exit 0");
}
