// Draws the HUD of a fake fight (line tension, drag, fish stamina) at 1280 x
// 720 on the OpenGL device over a dark blue screen and writes the frame as
// a 24-bit TGA. It writes the builder's element sheet into "art\ui" of the
// working folder first, so run it in a scratch folder:
//   cd /tmp/shot && SDL_VIDEODRIVER=offscreen <build>/tools/hud_shot/hud_shot fight.tga

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_graphics.h"
#include "base/math/scalar_math.h"
#include "gamebase/overlays.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "hud_content.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/texture_cache.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

class CShotGame : public IHudGame {
 public:
  int32_t levelKind() override { return 0; }
  bool isFrontEndLevel() override { return false; }
  bool fishingIndicatorsEnabled() override { return true; }
  const char* levelName() override { return "AMISTAD"; }
  bool modalDialogOpen() override { return false; }
  bool pauseMenuOpen() override { return false; }
  bool careerEntry(const char*, int32_t*, int32_t*) override { return false; }
};

class CShotAngler : public IHudAngler {
 public:
  int32_t fishingState() override { return 8; }
  int32_t dragSetting() override { return 3; }
  float lureAttraction() override { return 0.0f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.5f; }
  float lineTensionPct() override { return 0.6f; }
  float vehicleSpeed() override { return 0.0f; }
};

class CShotOverlay : public IOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = static_cast<float>(kWidth);
    height = static_cast<float>(kHeight);
  }
};

bool writeSheet() {
  std::filesystem::create_directories("art/ui");
  const std::vector<uint8_t> bytes = hud_content::hudElementsTextureFile();
  FILE* out = std::fopen("art/ui/hud_elements.tex", "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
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

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "hud_fight.tga";
  if (!writeSheet()) {
    std::fprintf(stderr, "can't write art/ui/hud_elements.tex\n");
    return 1;
  }
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  CShotOverlay overlay;
  CShotGame game;
  CShotAngler angler;
  setOverlayDrawing(&overlay);
  setHudGame(&game);
  gHudHeroAngler = &angler;
  gHud->build();
  gHud->reset();
  String error;
  if (!gHud->loadResources(&error, 0)) {
    std::fprintf(stderr, "HUD resources: %s\n", error.c_str());
    return 1;
  }
  gHud->enabled = 1;
  CMini3D::beginScene();
  CMini3D::setViewport(0, 0, kWidth, kHeight);
  CMini3D::clearWithColour(1 | 2, 0xFF102040);
  gHud->update(1.0f / 60.0f);
  gHud->draw();
  CMini3D::endScene();
  const bool written = writeShot(path);
  gHud->release();
  CMini3D::freeTextureCache();
  if (!written) {
    std::fprintf(stderr, "can't write %s\n", path);
    return 1;
  }
  std::printf("%s\n", path);
  return 0;
}
