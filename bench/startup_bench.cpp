// Start-up benchmark: ms from the start of the game's main routine to the
// first level's first presented frame, splashes skipped the way a player
// skips them (a pad press), in a data folder the content builder writes, on
// SDL's offscreen driver. The level then ends at once. Beside it, the peer:
// a bare program's first frame (SDL's video, a window with an OpenGL 3.3
// context, one cleared frame presented) in a process of its own at the
// game's screen size. Then where the game's time went: each start-up step
// and the stretch of the game's own work after it.
// Run by hand: build/bench/bench_startup

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_start;
double s_firstFrameMs = -1.0;
int32_t s_screenWidth = 0;
int32_t s_screenHeight = 0;

double msSinceStart() { return std::chrono::duration<double, std::milli>(Clock::now() - s_start).count(); }

// One timed piece of start-up: a step, or the game's own work between two.
struct SPhase {
  std::string name;
  double beginMs;
  double endMs;
};
std::vector<SPhase> s_phases;

void timed(const std::string& name, double beginMs) {
  if (s_firstFrameMs < 0.0) s_phases.push_back({name, beginMs, msSinceStart()});
}

class CFirstFramePlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CWindowFramePlatform::present();
    if (s_firstFrameMs < 0.0) {
      s_firstFrameMs = msSinceStart();
      screenSize(s_screenWidth, s_screenHeight);
    }
  }
  bool quitRequested() override { return s_firstFrameMs >= 0.0 || CWindowFramePlatform::quitRequested(); }
};

class CPressingStartup : public IStartupPlatform {
 public:
  void runStep(EStartStep step) override {
    const double begin = msSinceStart();
    IStartupPlatform::runStep(step);
    timed(startStepName(step), begin);
  }
  bool startRenderer(String& error) override {
    const double begin = msSinceStart();
    const bool started = IStartupPlatform::startRenderer(error);
    timed("startRenderer", begin);
    return started;
  }
  void drawSplash(const char* texture) override {
    const double begin = msSinceStart();
    IStartupPlatform::drawSplash(texture);
    timed(std::string("splash ") + texture, begin);
  }
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

// The peer in a fresh process (this program again), so that nothing the game
// started makes its SDL or OpenGL start cheaper: ms, negative on failure.
double bareFirstFrameMs(int32_t width, int32_t height) {
  const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' --bare " + std::to_string(width) + " " +
                              std::to_string(height);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1.0;
  double ms = -1.0;
  if (fscanf(child, "%lf", &ms) != 1) ms = -1.0;
  pclose(child);
  return ms;
}

// The phases, in order, with the game's own work between two of them named
// after the first; pieces under 2 ms are summed into one line.
void printPhases() {
  std::vector<SPhase> all;
  double last = 0.0;
  std::string after = "main";
  for (const SPhase& phase : s_phases) {
    if (phase.beginMs > last) all.push_back({"(game work after " + after + ")", last, phase.beginMs});
    all.push_back(phase);
    last = phase.endMs;
    after = phase.name;
  }
  if (s_firstFrameMs > last) all.push_back({"(game work after " + after + ", to the first frame)", last, s_firstFrameMs});
  double small = 0.0;
  printf("phases (ms):\n");
  for (const SPhase& phase : all) {
    const double ms = phase.endMs - phase.beginMs;
    if (ms < 2.0) {
      small += ms;
      continue;
    }
    printf("  %8.1f  %s\n", ms, phase.name.c_str());
  }
  printf("  %8.1f  (pieces under 2 ms)\n", small);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    printf("%.3f\n", 1000.0 * runBareGlFirstFrame(atoi(argv[2]), atoi(argv[3])));
    return 0;
  }
  installEngineServices();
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
  // The classes the game's levels and front end are made of, installed as
  // the game's main installs them before its entry runs.
  installGameRegistrations();
  static CGame game;
  s_start = Clock::now();
  const int code = gameMain();
  printf("start-up to the first level's first frame (splashes skipped): %.1f ms (exit code %d)\n", s_firstFrameMs,
         code);
  if (s_firstFrameMs >= 0.0) {
    const double bare = bareFirstFrameMs(s_screenWidth, s_screenHeight);
    printf("bare SDL and OpenGL 3.3 context's first frame at %d x %d: %.1f ms (game %.1f times)\n", s_screenWidth,
           s_screenHeight, bare, bare > 0.0 ? s_firstFrameMs / bare : 0.0);
    printPhases();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
