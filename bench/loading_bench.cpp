// Milliseconds per loading frame (CLoadingScreen::draw, as the loading
// thread calls it) on the OpenGL device at 1280 x 720: the background, the
// bars and the scene pass. The bass and the three water effects take part
// only when the data folder has them ("largemouthbass.dfm", the fx files);
// the figure must stay well under 16.7 ms. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_loading

#include <benchmark/benchmark.h>

#include "bench_graphics.h"
#include "core/frame_platform.h"
#include "core/loading_screen.h"
#include "gamebase/overlays.h"
#include "hud/level_loading_screen.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

class CBenchPlatform : public IFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = 1280;
    height = 720;
  }
};

class CBenchOverlay : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = 1280.0f;
    height = 720.0f;
  }
};

CBenchPlatform g_platform;
CBenchOverlay g_overlay;

bool setUpScreen() {
  static bool ready = false;
  if (ready) return true;
  if (!startBenchGraphics(1280, 720)) return false;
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
  gLoadingFade = 255;
  gLoadingDraw = true;
  gLoadingPhase[0] = true;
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
}
BENCHMARK(BM_LoadingFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
