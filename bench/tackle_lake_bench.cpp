// The tackle box on a lake: the real game (offscreen, null audio) on the
// content builder's data in a temporary folder, on its first career lake.
// Milliseconds per whole frame with the pause menu closed, then with the
// tackle box's reels carousel open over the same lake (opened with I and
// "Reels" by keys, as the player opens it); within those frames
// the menu's own input, update (the reel check) and draw, timed through the
// game's pause-menu seam, with the heap allocations made inside them. Run
// by hand:
//   build/bench/bench_tackle_lake
// The machine's load shows in the figures: compare the two phases of one
// run rather than runs.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/career.h"
#include "core/game_seams.h"
#include "core/profile.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "services/engine_services.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/in_game_menu.h"
#include "ui/ui_window.h"

namespace {

constexpr int32_t kWarmFrames = 120;
constexpr int32_t kMeasuredFrames = 300;
constexpr int32_t kScancodeI = kScancodeA + ('I' - 'A');

class CPressing : public IStartupPlatform {
 public:
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

struct SPhase {
  double ms = 0.0;
  int64_t allocations = 0;
  int32_t frames = 0;
  double menuMs = 0.0;
  int64_t menuAllocations = 0;
};

// The game's pause-menu seam with its per-frame calls timed.
class CTimingMenuSeam : public CDoNothingInGameMenu {
 public:
  void checkReelCompatibility(float seconds) override { timed([&] { inner->checkReelCompatibility(seconds); }); }
  void input(SControlMap& controls) override { timed([&] { inner->input(controls); }); }
  bool isOpen() override { return inner->isOpen(); }
  void close() override { inner->close(); }
  void release() override { inner->release(); }
  bool setup(String& error, CStrList& warnings) override { return inner->setup(error, warnings); }
  void open(bool tackleBox) override { inner->open(tackleBox); }
  void draw(const float* cameraPosition, const float* cameraAngles) override {
    timed([&] { inner->draw(cameraPosition, cameraAngles); });
  }
  template <typename Call>
  void timed(Call call) {
    const int64_t before = allocationCount();
    const auto start = std::chrono::steady_clock::now();
    call();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    allocations += allocationCount() - before;
  }
  IInGameMenuSeam* inner = nullptr;
  double ms = 0.0;
  int64_t allocations = 0;
};

CTimingMenuSeam g_timing;

class CBenchPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    const auto now = std::chrono::steady_clock::now();
    const double frameMs = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    const int64_t allocations = allocationCount() - lastAllocations;
    lastAllocations = allocationCount();
    const double menuMs = g_timing.ms;
    const int64_t menuAllocations = g_timing.allocations;
    g_timing.ms = 0.0;
    g_timing.allocations = 0;
    CGame* game = getGame();
    if (game == nullptr) return;
    game->frameLimitEnabled = false;
    // The start-up has installed the game's pause-menu seam: it is timed
    // from here on.
    if (g_timing.inner == nullptr) {
      SGameSeams seams = gameSeams();
      g_timing.inner = seams.inGameMenu;
      seams.inGameMenu = &g_timing;
      setGameSeams(seams);
    }
    if (++frames > 20000) quit();
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
    }
    if (strcmp(game->levelName, "MAINMENU_OUTDOOR") == 0 && !chosen) {
      // A player with a profile picks the first lake.
      chosen = true;
      PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
      profile.name = "Bench";
      profile.active = 1;
      // With the lake's tournament already earned, the career's unlock
      // (input held, "Keep fishing?") does not fall into the measured frames
      // should a landed fish bring reputation.
      CCareerTable career = loadProfileCareer();
      if (career.count == 0) career.reset();
      const int32_t lake = career.find("AMISTAD");
      if (lake >= 0) career.entries[lake].points = career.entries[lake].threshold;
      storeProfileCareer(career);
      game->chainToLevel("AMISTAD.lvl", 0.0f);
      return;
    }
    if (strcmp(game->levelName, "AMISTAD") != 0) return;
    ++lakeFrames;
    if (lakeFrames <= kWarmFrames) return;
    if (closed.frames < kMeasuredFrames) {
      closed.ms += frameMs;
      closed.allocations += allocations;
      closed.menuMs += menuMs;
      closed.menuAllocations += menuAllocations;
      ++closed.frames;
      // The player opens the tackle box with I, through the game's input.
      if (closed.frames == kMeasuredFrames) press(kScancodeI);
      return;
    }
    // The tackle box, then its "Reels" (the second button).
    if (step == 0 && g_inGameMenu.isOpen == 0 && ++stepFrames > 120) {
      std::fprintf(stderr, "bench_tackle_lake: I did not open the tackle box (menu ready %d, dialog open %d)\n",
                   g_inGameMenu.isReady() ? 1 : 0, gameSeams().dialog->isOpen() ? 1 : 0);
      quit();
    } else if (step == 0 && g_inGameMenu.isOpen != 0 && g_inGameMenu.openedOnTackleBox != 0 && ++stepFrames > 30) {
      press(kScancodeDown);
      step = 1;
      stepFrames = 0;
    } else if (step == 1 && ++stepFrames > 10) {
      press(kScancodeReturn);
      step = 2;
      stepFrames = 0;
    } else if (step == 2 && ++stepFrames > 60) {
      step = 3;
    } else if (step == 3) {
      open.ms += frameMs;
      open.allocations += allocations;
      open.menuMs += menuMs;
      open.menuAllocations += menuAllocations;
      if (++open.frames == kMeasuredFrames) {
        menuStillOpen = g_inGameMenu.isOpen != 0 && g_inGameMenu.reelCarousel != nullptr &&
                        g_inGameMenu.reelCarousel->open != 0;
        quit();
      }
    }
  }
  void press(int32_t scancode) {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }
  void quit() { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); }

  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  int64_t lastAllocations = 0;
  int32_t frames = 0;
  int32_t lakeFrames = 0;
  int32_t keyUp = -1;
  int32_t step = 0;
  int32_t stepFrames = 0;
  bool chosen = false;
  bool menuStillOpen = false;
  SPhase closed;
  SPhase open;
};

}  // namespace

int main() {
  installEngineServices();
  char pattern[] = "/tmp/bench_tackle_lake.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  std::string error;
  if (!buildGameContent(folder, error)) {
    std::fprintf(stderr, "bench_tackle_lake: %s\n", error.c_str());
    return 1;
  }
  if (system(("mkdir -p '" + folder + "/data'").c_str()) != 0 ||
      !writeCatalogueFile((folder + "/data/tarvo.inb").c_str(), buildGameCatalogue(tackleCatalogueItems()))) {
    std::fprintf(stderr, "bench_tackle_lake: cannot write the catalogue\n");
    return 1;
  }
  if (chdir(folder.c_str()) != 0) return 1;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  installGameRegistrations();
  static CBenchPlatform platform;
  static CPressing pressing;
  setFramePlatform(&platform);
  setStartupPlatform(&pressing);
  static CGame game;
  gameMain();
  if (platform.closed.frames < kMeasuredFrames || platform.open.frames < kMeasuredFrames) {
    std::fprintf(stderr, "bench_tackle_lake: the lake or the tackle box was never reached\n");
    return 1;
  }
  const auto per = [](const SPhase& p, double value) { return value / static_cast<double>(p.frames); };
  for (const auto& [name, phase] : {std::pair<const char*, const SPhase*>{"menu closed", &platform.closed},
                                     {"tackle box reels carousel open", &platform.open}}) {
    std::printf("lake, %s: %.2f ms per frame, %.1f allocations per frame; the menu's input, update and draw "
                "%.3f ms per frame, %.2f allocations per frame\n",
                name, per(*phase, phase->ms), per(*phase, static_cast<double>(phase->allocations)),
                per(*phase, phase->menuMs), per(*phase, static_cast<double>(phase->menuAllocations)));
  }
  if (!platform.menuStillOpen) std::printf("(the carousel had closed before the end)\n");
  return 0;
}
