// Microseconds per CHud::update plus CHud::draw on the OpenGL device at
// 1280 x 720 with the HUD of a fight showing (line tension, drag, stamina)
// and, in a second case, a career lake's ready-to-cast screen (drag and the
// reputation meter). Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_hud

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_graphics.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

class CBenchGame : public IHudGame {
 public:
  int32_t levelKind() override { return 0; }
  bool isFrontEndLevel() override { return false; }
  bool fishingIndicatorsEnabled() override { return true; }
  const char* levelName() override { return "AMISTAD"; }
  bool modalDialogOpen() override { return false; }
  bool pauseMenuOpen() override { return false; }
  bool careerEntry(const char*, int32_t* points, int32_t* threshold) override {
    *points = 20;
    *threshold = 50;
    return true;
  }
};

class CBenchAngler : public IHudAngler {
 public:
  int32_t fishingState() override { return state; }
  int32_t dragSetting() override { return 5; }
  float lureAttraction() override { return 0.5f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.5f; }
  float lineTensionPct() override { return 0.6f; }
  float vehicleSpeed() override { return 0.0f; }
  int32_t state = 8;
};

class CBenchOverlay : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = 1280.0f;
    height = 720.0f;
  }
};

CBenchGame g_game;
CBenchAngler g_angler;
CBenchOverlay g_overlay;

bool setUpHud() {
  static bool ready = false;
  if (ready) return true;
  if (!startBenchGraphics(1280, 720)) return false;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(32);
  CMini3D::cacheStockTextures();
  setOverlayDrawing(&g_overlay);
  setHudGame(&g_game);
  gHudHeroAngler = &g_angler;
  gHud->build();
  gHud->reset();
  String error;
  if (!gHud->loadResources(&error, 0)) {
    std::fprintf(stderr, "HUD resources: %s\n", error.c_str());
    return false;
  }
  gHud->enabled = 1;
  ready = true;
  return true;
}

void runFrames(benchmark::State& state, int32_t fishingState) {
  if (!setUpHud()) {
    state.SkipWithError("no graphics");
    return;
  }
  g_angler.state = fishingState;
  for (auto _ : state) {
    CMini3D::beginScene();
    CMini3D::setViewport(0, 0, 1280, 720);
    gHud->update(1.0f / 60.0f);
    gHud->draw();
    CMini3D::endScene();
  }
}

void BM_HudFight(benchmark::State& state) { runFrames(state, 8); }
BENCHMARK(BM_HudFight)->Unit(benchmark::kMicrosecond);

void BM_HudReadyOnCareerLake(benchmark::State& state) { runFrames(state, 2); }
BENCHMARK(BM_HudReadyOnCareerLake)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
