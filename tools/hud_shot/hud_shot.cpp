// Screenshots of the HUD and of the level loading screen at 1280 x 720 on the
// OpenGL device, read from the game's built archives as the game reads them
// (the default folder is the game's build folder beside this program's):
//   hud_shot [--data=<folder>] [--hold=<seconds>] fight <out.tga>
//     a tournament fight (line tension, drag, stamina) with a full live well
//     and the standings, over a dark blue screen;
//   hud_shot [--data=<folder>] [--hold=<seconds>] loading <frame> <out.tga>
//     the loading screen's frames 1 to <frame> drawn one after another as
//     the loading thread draws them (fade 5 more per frame), every loading
//     stage ready from the first frame; the last one is written.
// The frame is presented and, with --hold, stays on screen that many seconds
// (for a screenshot of the window under an X server). Headless:
//   SDL_VIDEODRIVER=offscreen <build>/tools/hud_shot/hud_shot fight fight.tga

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_graphics.h"
#include "base/core/threads.h"
#include "base/math/scalar_math.h"
#include "core/frame_platform.h"
#include "core/level_kind.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "core/tournament_manager.h"
#include "effects/effects_manager.h"
#include "gamebase/game_base.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "hud/level_loading_screen.h"
#include "platform/message_list.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "services/engine_services.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

class CShotGame : public IHudGame {
 public:
  int32_t levelKind() override { return eLevelKind_Tournament; }
  bool isFrontEndLevel() override { return false; }
  bool fishingIndicatorsEnabled() override { return true; }
  const char* levelName() override { return "AMISTAD"; }
  bool modalDialogOpen() override { return false; }
  bool pauseMenuOpen() override { return false; }
  bool heroControlsAllowed() override { return true; }
  bool isTournamentOver() override { return false; }
  bool careerEntry(const char*, int32_t*, int32_t*) override { return false; }
};

class CShotAngler : public CDoNothingHudAngler {
 public:
  int32_t fishingState() override { return 8; }
  int32_t dragSetting() override { return 3; }
  float lureAttraction() override { return 0.0f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.5f; }
  float lineTensionPct() override { return 0.6f; }
  float vehicleSpeed() override { return 0.0f; }
  bool castAim(float*, CVector*) override { return false; }
};

class CShotOverlay : public CDoNothingOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = static_cast<float>(kWidth);
    height = static_cast<float>(kHeight);
  }
};

class CShotPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = kWidth;
    height = kHeight;
  }
};

// The fonts the HUD and the loading screen write with, as the game loads
// them.
bool loadFonts() {
  static CBitFont hud, titles, text;
  const struct {
    CBitFont* font;
    const char* file;
    CBitFont** global;
  } fonts[] = {{&hud, "ui\\font_hud.fnt", &gHudFont},
               {&titles, "ui\\font_titles.fnt", &gTitlesFont},
               {&text, "ui\\font_text.fnt", &gTextFont}};
  for (const auto& f : fonts) {
    if (!f.font->load(f.file)) return false;
    f.font->setSpaceWidth(10);
    f.font->createTexture();
    *f.global = f.font;
  }
  return true;
}

uint8_t toByte(float v) {
  const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

// The back buffer (32-bit or half-float) as a top-down 24-bit TGA.
bool writeShot(const char* path) {
  IRenderTexture* target = g_renderer.masterBackBuffer;
  if (target == nullptr) return false;
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  const bool halfFloat = desc.format == kFmtA16B16G16R16F;
  SLockedRect locked = {};
  if (target->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk || locked.bits == nullptr) return false;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    target->unlockRect(0);
    return false;
  }
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8, 24, 0x20};
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (int32_t y = 0; y < kHeight && ok; ++y) {
    const uint8_t* source = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t r, g, b;
      if (halfFloat) {
        uint16_t h[4];
        std::memcpy(h, source + x * 8, sizeof h);
        r = toByte(halfToFloat(h[0]));
        g = toByte(halfToFloat(h[1]));
        b = toByte(halfToFloat(h[2]));
      } else {
        b = source[x * 4 + 0];
        g = source[x * 4 + 1];
        r = source[x * 4 + 2];
      }
      row[x * 3 + 0] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
    }
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  target->unlockRect(0);
  return std::fclose(out) == 0 && ok;
}

// The HUD of a tournament fight: five fish in the pinned live well and the
// standings of the player and three AI anglers.
bool drawFight() {
  static CShotGame game;
  static CShotAngler angler;
  setHudGame(&game);
  gHudHeroAngler = &angler;
  CTournamentManager::instance().resetForLevel();
  gHud->build();
  gHud->reset();
  String error;
  if (!gHud->loadResources(&error, 0)) {
    std::fprintf(stderr, "HUD resources: %s\n", error.c_str());
    return false;
  }
  static const struct {
    const char* name;
    const char* className;
    int32_t species;
    float weight;
  } kFish[] = {{"Largemouth Bass", "CLMBass", 2, 6.4f},     {"Smallmouth Bass", "CSMBass", 5, 3.1f},
               {"Spotted Bass", "CSpotted_Bass", 6, 2.2f},  {"Largemouth Bass", "CLMBass", 2, 4.75f},
               {"Striped Bass", "CStriped_Bass", 7, 12.5f}};
  CHudRootElement& root = gHud->root;
  for (const auto& f : kFish) {
    SLiveWellFish fish = {};
    std::snprintf(fish.displayName, sizeof fish.displayName, "%s", f.name);
    std::snprintf(fish.className, sizeof fish.className, "%s", f.className);
    fish.weight = f.weight;
    fish.speciesIndex = f.species;
    fish.quality = 2;
    root.liveWell.addFish(&fish);
  }
  root.liveWellWindow.pinned = 1;
  gHud->enabled = 1;
  // Past the new-fish phase: the panel shows the five kept fish.
  for (int32_t i = 0; i < 240; ++i) gHud->update(1.0f / 60.0f);
  CMini3D::beginScene();
  CMini3D::setViewport(0, 0, kWidth, kHeight);
  CMini3D::clearWithColour(1 | 2, 0xFF102040);
  gHud->update(1.0f / 60.0f);
  gHud->draw();
  CMini3D::endScene();
  return true;
}

// The loading screen as the level sequence fills it for the first level and
// the loading thread draws it, frame after frame up to `frames`.
bool drawLoading(int32_t frames) {
  static CShotPlatform platform;
  setFramePlatform(&platform);
  g_pyrolumeManager->init();
  loadMessageFile("world\\en\\msglist.txt");
  gLoadingScreen->loadBackground(nullptr);
  String heading;
  String tip;
  getLoadingStatusText(heading, "OUTDOOR");
  getLoadingTipText(tip, "AMISTAD");
  // The built message list has no lake tips yet: a lookup that finds none
  // gives its key back.
  if (tip.isEmpty() || std::strncmp(tip.c_str(), "LAKE ", 5) == 0) {
    std::fprintf(stderr, "no tip message for the lake (%s); a sample tip instead\n", tip.c_str());
    tip = "Bass hold tight to cover on bright days: pitch a jig into the shade of docks and fallen trees, "
          "and slow down when the water is cold.";
  }
  gLoadingScreen->setStatusText(heading.c_str());
  gLoadingScreen->setTipText(tip.c_str());
  gLoadingDraw = true;
  gLoadingPhase[2] = true;
  gLoadingPhase[3] = true;
  String error;
  gLoadingScreen->loadEffects(5, &error);
  if (!error.isEmpty()) std::fprintf(stderr, "loading scene: %s\n", error.c_str());
  gLoadingPhase[0] = true;
  std::fprintf(stderr, "bass %s, %d of %d water effects running\n", gLoadingScreen->fish != nullptr ? "loaded" : "missing",
               gLoadingScreen->runningCount(), kLoadingEffects);
  g_frameStep = 1.0f / 60.0f;
  gLoadingFade = 0;
  for (int32_t frame = 1; frame <= frames; ++frame) {
    gLoadingScreen->draw(0, 0);
    if (frame < frames) gLoadingFade = gLoadingFade + 5 > 255 ? 255 : gLoadingFade + 5;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  std::string data = defaultGameFolder();
  double hold = 0.0;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) {
      data = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--hold=", 7) == 0) {
      hold = std::atof(argv[i] + 7);
    } else {
      args.push_back(argv[i]);
    }
  }
  const bool loading = !args.empty() && std::strcmp(args[0], "loading") == 0;
  const bool fight = !args.empty() && std::strcmp(args[0], "fight") == 0;
  const size_t wanted = loading ? 3 : 2;
  if ((!loading && !fight) || args.size() != wanted) {
    std::fprintf(stderr, "usage: hud_shot [--data=<folder>] [--hold=<s>] fight <out.tga> | loading <frame> <out.tga>\n");
    return 2;
  }
  const char* path = args[wanted - 1];
  const int32_t frames = loading ? std::atoi(args[1]) : 0;
  if (loading && frames < 1) {
    std::fprintf(stderr, "the frame number counts from 1\n");
    return 2;
  }
  // The output path is taken before the working folder becomes the game's.
  std::string out = path;
  if (!out.empty() && out[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) out = std::string(cwd) + "/" + out;
  }
  if (!mountGameArchives(data.c_str())) return 1;
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  CShotOverlay overlay;
  setOverlayDrawing(&overlay);
  if (!loadFonts()) return 1;
  const bool drawn = loading ? drawLoading(frames) : drawFight();
  if (!drawn) return 1;
  const bool written = writeShot(out.c_str());
  if (!loading) CMini3D::flip();  // the loading frame presented itself
  if (hold > 0.0) sleepSeconds(hold);
  if (loading) {
    gLoadingScreen->clear();
  } else {
    gHud->release();
  }
  CMini3D::freeTextureCache();
  if (!written) {
    std::fprintf(stderr, "can't write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
