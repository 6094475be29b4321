// Milliseconds per loading frame (CLoadingScreen::draw, as the loading
// thread calls it) on the OpenGL device at 1280 x 720: the background, the
// bars, the texts and the scene pass with the bass and the three water
// effects, read from the game's built archives as the game mounts them. Wall
// and CPU time (this thread's; a software OpenGL renders on threads of its
// own), best of five runs; the figure must stay well under 16.7 ms. Use
// --benchmark_report_aggregates_only=true for the summary alone.
// Run by hand (the archives' folder defaults to the game's build folder
// beside this program's):
//   SDL_VIDEODRIVER=offscreen build/bench/bench_loading [--data=<folder>]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_graphics.h"
#include "effects/effects_manager.h"
#include "core/frame_platform.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "gamebase/overlays.h"
#include "hud/level_loading_screen.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "services/engine_services.h"

namespace {

class CBenchPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = 1280;
    height = 720;
  }
};

class CBenchOverlay : public CDoNothingOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = 1280.0f;
    height = 720.0f;
  }
};

CBenchPlatform g_platform;
CBenchOverlay g_overlay;
std::string g_dataFolder;

bool setUpScreen() {
  static bool ready = false;
  if (ready) return true;
  if (!mountGameArchives(g_dataFolder.c_str())) return false;
  if (!startBenchGraphics(1280, 720)) return false;
  g_pyrolumeManager->init();
  // The two fonts the loading frame writes with, loaded as the game loads
  // them (their pages are built by loadEffects).
  static CBitFont hudFont;
  static CBitFont titlesFont;
  for (CBitFont* font : {&hudFont, &titlesFont}) {
    if (!font->load(font == &hudFont ? "ui\\font_hud.fnt" : "ui\\font_titles.fnt")) return false;
    font->setSpaceWidth(10);
  }
  gHudFont = &hudFont;
  gTitlesFont = &titlesFont;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(32);
  CMini3D::cacheStockTextures();
  setOverlayDrawing(&g_overlay);
  setFramePlatform(&g_platform);
  gLoadingScreen->loadBackground(nullptr);
  gLoadingScreen->setStatusText("Loading Main Menu");
  gLoadingScreen->setTipText("Bass hold close to cover on bright days.");
  String error;
  gLoadingScreen->loadEffects(5, &error);
  if (!error.isEmpty()) std::fprintf(stderr, "loading scene: %s\n", error.c_str());
  gLoadingFade = 255;
  gLoadingDraw = true;
  gLoadingPhase[0] = true;
  gLoadingPhase[2] = false;
  gLoadingPhase[3] = true;
  ready = true;
  return true;
}

void BM_LoadingFrame(benchmark::State& state) {
  if (!setUpScreen()) {
    state.SkipWithError("no graphics");
    return;
  }
  for (auto _ : state) gLoadingScreen->draw(0, 0);
  state.counters["effects"] = static_cast<double>(gLoadingScreen->runningCount());
  state.counters["bass"] = gLoadingScreen->fish != nullptr ? 1.0 : 0.0;
}

// The same frame before the scene is ready (background, bars and texts): the
// difference is what the bass and the effects cost.
void BM_LoadingFrameWithoutScene(benchmark::State& state) {
  if (!setUpScreen()) {
    state.SkipWithError("no graphics");
    return;
  }
  gLoadingPhase[0] = false;
  for (auto _ : state) gLoadingScreen->draw(0, 0);
  gLoadingPhase[0] = true;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_LoadingFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("best", best);
BENCHMARK(BM_LoadingFrameWithoutScene)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("best", best);

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  g_dataFolder = defaultGameFolder();
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) {
      g_dataFolder = argv[i] + 7;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
