// Start-up benchmark: ms from the start of the game's main routine to the
// first level's first presented frame, splashes skipped the way a player
// skips them (a pad press), in a data folder the content builder writes, on
// SDL's offscreen driver. The level then ends at once.
// Run by hand: build/bench/bench_startup

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/startup.h"
#include "platform/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_start;
double s_firstFrameMs = -1.0;

class CFirstFramePlatform : public IFramePlatform {
 public:
  void present() override {
    IFramePlatform::present();
    if (s_firstFrameMs < 0.0) s_firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - s_start).count();
  }
  bool quitRequested() override { return s_firstFrameMs >= 0.0 || IFramePlatform::quitRequested(); }
};

class CPressingStartup : public IStartupPlatform {
 public:
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

}  // namespace

int main() {
  char pattern[] = "/tmp/bench_startup.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) return 1;
  std::string error;
  if (!buildGameContent(folder, error) || chdir(folder) != 0) {
    printf("content: %s\n", error.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_CONFIG_HOME", folder, 1);
  CFirstFramePlatform frames;
  CPressingStartup pressing;
  setFramePlatform(&frames);
  setStartupPlatform(&pressing);
  static CGame game;
  s_start = Clock::now();
  const int code = gameMain();
  printf("start-up to the first level's first frame (splashes skipped): %.1f ms (exit code %d)\n", s_firstFrameMs,
         code);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
