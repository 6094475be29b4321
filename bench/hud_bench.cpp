// Microseconds per CHud::update plus CHud::draw on the OpenGL device at
// 1280 x 720 with the HUD of a fight showing (line tension, drag, stamina),
// a career lake's ready-to-cast screen (drag and the reputation meter), and
// a tournament fight with a full live well and four standings. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_hud

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_graphics.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "core/level_kind.h"
#include "core/tournament_manager.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"

namespace {

class CBenchGame : public IHudGame {
 public:
  int32_t levelKind() override { return kind; }
  int32_t kind = 0;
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

class CBenchAngler : public CDoNothingHudAngler {
 public:
  int32_t fishingState() override { return state; }
  int32_t dragSetting() override { return 5; }
  float lureAttraction() override { return 0.5f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.5f; }
  float lineTensionPct() override { return 0.6f; }
  float vehicleSpeed() override { return 0.0f; }
  bool castAim(float*, CVector*) override { return false; }
  int32_t state = 8;
};

class CBenchOverlay : public CDoNothingOverlayDrawing {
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
  CMini3D::allocTextureCache(128);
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

void runFrames(benchmark::State& state, int32_t fishingState, int32_t levelKind = 0) {
  if (!setUpHud()) {
    state.SkipWithError("no graphics");
    return;
  }
  if (g_game.kind != levelKind) {
    g_game.kind = levelKind;
    gHud->reset();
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

// Five kept fish pin the live-well panel (it never times out) beside the
// standings of the player and three AI anglers.
void BM_HudTournamentFight(benchmark::State& state) {
  if (!setUpHud()) {
    state.SkipWithError("no graphics");
    return;
  }
  g_game.kind = eLevelKind_Tournament;
  gHud->reset();
  String error;
  if (!gHud->loadResources(&error, 0)) {  // the panels' pictures load in tournament levels
    state.SkipWithError(error.c_str());
    return;
  }
  CTournamentManager::instance().resetForLevel();
  CHudRootElement& root = gHud->root;
  for (int32_t i = 0; i < 5; ++i) {
    SLiveWellFish fish = {};
    std::snprintf(fish.displayName, sizeof fish.displayName, "Largemouth Bass");
    std::snprintf(fish.className, sizeof fish.className, "CLMBass");
    fish.weight = 2.0f + static_cast<float>(i);
    fish.speciesIndex = 2;
    root.liveWell.addFish(&fish);
  }
  root.liveWellWindow.pinned = 1;
  runFrames(state, 8, eLevelKind_Tournament);
}
BENCHMARK(BM_HudTournamentFight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
