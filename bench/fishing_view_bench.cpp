// Fishing-view frame benchmark: frames per second of the first career lake
// "AMISTAD" as the game draws it (whatever the lake holds of water, sky,
// trees, grass, fish and HUD) on the OpenGL device at 1280 x 720 (SDL
// offscreen, Mesa when headless), beside a bare OpenGL loop drawing the
// same triangles with the same textures in the same run, and their ratio
// (goal: at most 1.2). The game's frames are counted through the drawing
// layer's frame counters (draws, triangles, texture selections), read just
// before each present. After the timed frames one more is captured as the
// device draws it (sys/d3d9/draw_capture.h: positions as the shaders made
// them, the stage-0 textures, the targets each draw reads, the states) and
// the bare loop replays it each frame, presented as the device presents
// (runBareGlReplay): no engine code runs there. The game's frame is its
// whole frame (update, drawing, present): the view as the player gets it;
// the replay's pixel work is the lake's own, through one fixed textured
// program. The replay reads its own targets where the game's draws read
// theirs (shadow maps, reflections, the steps of the post chain), so that
// it waits for them as any program drawing this frame must; it is run a
// second time reading copies of them instead (no draw waits for another),
// the lower bound printed beside it.
// Run by hand: build/bench/bench_fishing_view [--no-bare | --strips]
// (--no-bare: the game alone, for profiling; --strips adds the older bare
// figure of as many untextured strips of as many triangles)

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/startup.h"
#include "game_registrations.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "services/engine_services.h"
#include "sys/d3d9/draw_capture.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/win32/window_events.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kWarmFrames = 10;
constexpr int32_t kFrames = 30;
constexpr const char* kLake = "AMISTAD";

struct SFrame {
  double ms = 0.0;
  uint32_t draws = 0;
  uint32_t faces = 0;
  uint32_t textures = 0;
};

class CLakeViewPlatform : public CWindowFramePlatform {
 public:
  void present() override {
    CGame* game = getGame();
    if (game != nullptr) look(*game);
    CWindowFramePlatform::present();
  }

  void look(CGame& game) {
    game.frameLimitEnabled = false;
    const std::string level = game.levelName;
    if (level == "MAINMENU_OUTDOOR" && !chained) {
      chained = true;
      game.chainToLevel((std::string(kLake) + ".lvl").c_str(), 0.0f);
      return;
    }
    if (level != kLake || done) return;
    if (capturing) {
      // The frame after the timed ones has been drawn: it is the capture.
      endDrawCapture();
      capturing = false;
      finish();
      return;
    }
    ++lakeFrames;
    const Clock::time_point now = Clock::now();
    if (lakeFrames > kWarmFrames) {
      const SRenderStats& stats = g_mini3d.renderStats;
      frames.push_back({std::chrono::duration<double, std::milli>(now - last).count(), stats.drawCalls, stats.faces,
                        stats.textureSelections});
    }
    last = now;
    if (static_cast<int32_t>(frames.size()) == kFrames) {
      if (capture) {
        beginDrawCapture(&captured);
        capturing = true;
      } else {
        finish();
      }
    }
  }
  void finish() {
    done = true;
    screenSize(width, height);
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }

  bool chained = false;
  bool capture = true;
  bool capturing = false;
  bool done = false;
  SCapturedFrame captured;
  int32_t lakeFrames = 0;
  Clock::time_point last;
  std::vector<SFrame> frames;
  int32_t width = 0;
  int32_t height = 0;
};

class CPressingStartup : public IStartupPlatform {
 public:
  bool takeLatchedPress() override {
    IStartupPlatform::takeLatchedPress();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  const bool withBare = !(argc > 1 && std::strcmp(argv[1], "--no-bare") == 0);
  const bool strips = argc > 1 && std::strcmp(argv[1], "--strips") == 0;
  char pattern[] = "/tmp/bench_fishing_view.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) return 1;
  std::string error;
  // The equipment catalogue goes beside the archives as the build writes
  // it: without it the lake's angler has no rod and the lake refuses to load.
  if (!buildGameContentWithCatalogue(folder, error) || chdir(folder) != 0) {
    std::printf("content: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::create_directories(std::string(folder) + "/vellicor");
  std::ofstream(std::string(folder) + "/vellicor/settings.ini")
      << "[Graphics]\ngamePIXX=" << kWidth << "\ngamePIXY=" << kHeight << "\nWindowedMode=1\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_CONFIG_HOME", folder, 1);
  setenv("XDG_DATA_HOME", folder, 1);
  static CLakeViewPlatform platform;
  static CPressingStartup pressing;
  platform.capture = withBare;
  setFramePlatform(&platform);
  setStartupPlatform(&pressing);
  installGameRegistrations();
  static CGame game;
  game.frameLimitEnabled = false;
  const int code = gameMain();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (static_cast<int32_t>(platform.frames.size()) < kFrames) {
    std::printf("the lake never showed %d frames (exit code %d)\n", kFrames, code);
    return 1;
  }

  std::vector<SFrame> frames = platform.frames;
  double totalMs = 0.0;
  uint64_t draws = 0;
  uint64_t faces = 0;
  uint64_t textures = 0;
  for (const SFrame& frame : frames) {
    totalMs += frame.ms;
    draws += frame.draws;
    faces += frame.faces;
    textures += frame.textures;
  }
  std::sort(frames.begin(), frames.end(), [](const SFrame& a, const SFrame& b) { return a.ms < b.ms; });
  const double gameMs = totalMs / kFrames;
  const int32_t drawsPerFrame = std::max<int32_t>(1, static_cast<int32_t>(draws / kFrames));
  const int32_t trianglesPerDraw = std::max<int32_t>(1, static_cast<int32_t>(faces / std::max<uint64_t>(draws, 1)));

  // The bare loops after the game has shut its device down (they make a
  // context of their own).
  SBareGlReplay replay = {&platform.captured, kFrames, kWidth, kHeight, true};
  const double bareSeconds = withBare ? runBareGlReplay(replay) : -1.0;
  const double bareMs = bareSeconds > 0.0 ? bareSeconds * 1000.0 / kFrames : 0.0;
  replay.liveTargets = false;
  const double copiesSeconds = withBare ? runBareGlReplay(replay) : -1.0;
  const double copiesMs = copiesSeconds > 0.0 ? copiesSeconds * 1000.0 / kFrames : 0.0;
  const SBareGlWorkload stripLoad = {kFrames, drawsPerFrame, trianglesPerDraw, false, false, kWidth, kHeight};
  const double stripSeconds = strips ? runBareGlLoop(stripLoad) : -1.0;
  const double stripMs = stripSeconds > 0.0 ? stripSeconds * 1000.0 / kFrames : 0.0;

  std::printf("fishing view of %s at %d x %d (the game's screen: %d x %d), %d frames after %d to settle\n", kLake,
              kWidth, kHeight, platform.width, platform.height, kFrames, kWarmFrames);
  std::printf("  per frame: %d draws, %llu triangles (%d per draw), %llu texture selections\n", drawsPerFrame,
              static_cast<unsigned long long>(faces / kFrames), trianglesPerDraw,
              static_cast<unsigned long long>(textures / kFrames));
  if (withBare) {
    const SCapturedFrame& c = platform.captured;
    std::printf("  captured frame: %llu draws, %llu triangles, %zu textures, %zu targets, %zu vertices, "
                "%d draws not captured\n",
                static_cast<unsigned long long>(capturedDrawCount(c)),
                static_cast<unsigned long long>(capturedTriangleCount(c)), c.textures.size(), c.targets.size(),
                c.positions.size() / 4, c.skippedDraws);
    int32_t reading = 0;
    for (const SCapturedDraw& op : c.ops) {
      reading += op.op == kCapturedDraw && (op.textureTarget >= 0 || op.sampledTargets[0] >= 0) ? 1 : 0;
    }
    std::printf("  %d captured draws read a target drawn in the same frame\n", reading);
  }
  std::printf("  game:     %8.2f ms/frame  %7.2f fps  (median %.2f ms, fastest %.2f ms, slowest %.2f ms)\n", gameMs,
              1000.0 / gameMs, frames[frames.size() / 2].ms, frames.front().ms, frames.back().ms);
  if (bareMs > 0.0) {
    std::printf("  bare GL:  %8.2f ms/frame  %7.2f fps  (the captured frame replayed, reading its own targets)\n",
                bareMs, 1000.0 / bareMs);
    std::printf("  ratio game / bare: %.2f (goal: at most 1.2)\n", gameMs / bareMs);
    if (copiesMs > 0.0) {
      std::printf("  bare GL:  %8.2f ms/frame  %7.2f fps  (the same, reading copies of the targets: no draw waits "
                  "for another), ratio %.2f\n",
                  copiesMs, 1000.0 / copiesMs, gameMs / copiesMs);
    }
  } else {
    std::printf(withBare ? "  bare GL: no OpenGL context or nothing captured\n" : "  bare GL: not run\n");
  }
  if (stripMs > 0.0) {
    std::printf("  strips:   %8.2f ms/frame  %7.2f fps  (untextured strips), ratio %.2f\n", stripMs,
                1000.0 / stripMs, gameMs / stripMs);
  }
  return code == 0 ? 0 : 1;
}
