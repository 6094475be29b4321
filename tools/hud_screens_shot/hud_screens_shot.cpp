// The HUD screens tried as a new user would, with fakes standing in for the
// angler and its boat on a generated lake: the keyboard's "1" opens the GPS
// map, "1" again zooms out, "1" once more closes it; "2" opens the sonar;
// driving shows the speedometer; the script's gift-card request shows the
// card. Keys go through the window's event queue into the key table like a
// player's. At each moment the frame is saved as "<folder>/<name>.tga" and,
// when DISPLAY is set (under Xvfb), the root window as "<name>.png" through
// xwd. It writes the builder's HUD pictures into the working folder first,
// so run it in a scratch folder:
//   Xvfb :764 -screen 0 1280x1024x24 &
//   cd /tmp/shots && DISPLAY=:764 SDL_VIDEODRIVER=x11 <build>/tools/hud_screens_shot/hud_screens_shot

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "bench_graphics.h"
#include "core/game_seams.h"
#include "gamebase/overlays.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "hud/hud_sources.h"
#include "hud_content.h"
#include "menu_content.h"
#include "panel_content.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_packet.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "services/engine_services.h"
#include "sys/win32/window_events.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// The builder's lake: a bowl 40 feet deep at its middle with a ridge.
float lakeDepth(float x, float z) {
  const float r = std::sqrt(x * x + z * z);
  return std::fmax(1.5f, 38.0f - r * 0.05f) + 6.0f * std::exp(-(x - 40.0f) * (x - 40.0f) / 300.0f);
}

// The game as the HUD reads it; the keyboard is the real key table.
class CShotGame : public IHudGame {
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
  int32_t cameraMode() override { return 0; }
  int32_t challengeType() override { return 0; }
  int32_t difficulty() override { return 0; }
  void callLevelScript(const char* declaration) override { std::printf("script: %s\n", declaration); }
  SControlMap* playerControls() override { return nullptr; }
  float depthAt(float x, float z) override { return lakeDepth(x, z); }
  float lowestNavHeight() override { return -45.0f; }
  float waterTemperature() override { return 21.0f; }
  const char* portalSetName() override { return "MAINMENU_OUTDOOR"; }  // the builder's set
  bool worldBounds(CVector* minimum, CVector* maximum) override {
    *minimum = CVector(-3000, -50, -3000);
    *maximum = CVector(3000, 50, 3000);
    return true;
  }
  void fishSpawners(QXArray<SHudSpawner>& out) override {
    out.add(SHudSpawner{CVector(60, -12, 70), 4, 4, 80});
    out.add(SHudSpawner{CVector(-250, -20, 300), 2, 3, 60});
    out.add(SHudSpawner{CVector(400, -8, -150), 3, 3, 60});
  }
};

class CShotAngler : public CDoNothingHudAngler {
 public:
  int32_t fishingState() override { return 1; }
  int32_t dragSetting() override { return 3; }
  float lureAttraction() override { return 0.0f; }
  bool fishInterested() override { return false; }
  bool badCast() override { return false; }
  float hookedFishStaminaPct() override { return 0.0f; }
  float lineTensionPct() override { return 0.0f; }
  float vehicleSpeed() override { return speed; }
  bool castAim(float*, CVector*) override { return false; }
  CVector position() override { return CVector(0, 0, 0); }
  float yaw() override { return 0.5f; }
  bool boat(SHudBoat* out) override {
    out->position = CVector(0, 0, 0);
    out->yaw = 0.5f;
    out->signedSpeed = speed;
    out->speedometerSpeed = speed;
    out->motorState = 4;
    out->boatClass = 1;
    out->handle = 1;
    return true;
  }
  bool giftCardRequested() override { return giftRequest; }
  void clearGiftCardRequest() override { giftRequest = false; }

  float speed = 0.0f;
  bool giftRequest = false;
};

// The script's displayGiftCard2 reaches the HUD through the hero-angler seam
// as the angler will do it: the card's depth, then the angler's flag.
class CShotHeroSeam : public CDoNothingHeroAngler {
 public:
  bool present() override { return true; }
  void requestGiftCard(float yDepthPercent) override {
    gHud->setGiftCardDepth(yDepthPercent);
    angler->giftRequest = true;
  }
  CShotAngler* angler = nullptr;
};

class CShotOverlay : public CDoNothingOverlayDrawing {
 public:
  void getScreenSize(float& width, float& height) override {
    width = static_cast<float>(kWidth);
    height = static_cast<float>(kHeight);
  }
};

bool writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

bool writeContent() {
  bool ok = writeFile("art\\ui\\hud_elements.tex", hud_content::hudElementsTextureFile());
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    ok = ok && writeFile(file.name, file.bytes);
  }
  for (const panel_content::SPanelPicture& p : panel_content::panelPictures()) {
    ok = ok && writeFile(p.file, panel_content::panelPictureFile(p));
  }
  for (const SMenuTexture& t : menuTextures()) ok = ok && writeFile(t.file, menuTextureFile(t));
  for (const auto& [name, bytes] : panel_content::panelMaterials()) ok = ok && writeFile(name, bytes);
  return ok;
}

// The back buffer (32-bit) as a top-down 24-bit TGA.
bool writeTga(const char* path) {
  IRenderTexture* target = g_renderer.masterBackBuffer;
  if (target == nullptr) return false;
  SLockedRect locked = {};
  if (target->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk || locked.bits == nullptr) return false;
  FILE* out = std::fopen(path, "wb");
  bool ok = out != nullptr;
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8, 24, 0x20};
  if (ok) ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (int32_t y = 0; y < kHeight && ok; ++y) {
    const uint8_t* source = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = 0; x < kWidth; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], source + x * 4, 3);
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  target->unlockRect(0);
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  return ok;
}

void frame() {
  waitWhilePaused();  // the queued key events reach the key table
  gHud->update(1.0f / 60.0f);
  CMini3D::beginScene();
  CMini3D::setViewport(0, 0, kWidth, kHeight);
  CMini3D::clearWithColour(1 | 2, 0xFF2A5A70);  // the lake seen from the boat
  gHud->draw();
  CMini3D::endScene();
}

void frames(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    frame();
    if (i + 1 < count) {
      CMini3D::flip();
      CRenderPacket::resetDynamicHeap();
    }
  }
}

void press(int32_t scancode) {
  pushSyntheticKey(g_mainWindowHandle, scancode, true);
  frames(2);
  pushSyntheticKey(g_mainWindowHandle, scancode, false);
  frames(2);
}

void shot(const char* name) {
  const std::string tga = std::string(name) + ".tga";
  if (!writeTga(tga.c_str())) std::fprintf(stderr, "can't write %s\n", tga.c_str());
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0') {
    const std::string command =
        std::string("xwd -root -silent -display ") + display + " | xwdtopnm 2>/dev/null | pnmtopng > " + name + ".png";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "xwd failed for %s\n", name);
  }
  std::printf("%s\n", name);
}

}  // namespace

int main() {
  installEngineServices();
  if (!writeContent()) {
    std::fprintf(stderr, "can't write the HUD pictures\n");
    return 1;
  }
  renderTargetConfig.renderTextureCount = 2;
  renderTargetConfig.renderTextureSize[0][0] = 256;
  renderTargetConfig.renderTextureSize[0][1] = 256;
  renderTargetConfig.renderTextureSize[1][0] = 800;
  renderTargetConfig.renderTextureSize[1][1] = 600;
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  invalidateDiskPathCache();
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  CShotOverlay overlay;
  CShotGame game;
  CShotAngler angler;
  CShotHeroSeam hero;
  hero.angler = &angler;
  SGameSeams seams = gameSeams();
  seams.heroAngler = &hero;
  setGameSeams(seams);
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
  gHud->root.fishFinder.startPosition = CVector(-200, 0, 900);  // outside the map window: the arrow
  frames(5);

  press(kScancode1);  // "1" (key-table entry 2): the map slides up
  frames(70);
  shot("hud_map_open");
  press(kScancode1);  // "1": zoomed out to 1800 feet
  frames(5);
  shot("hud_map_zoomed");
  press(kScancode1);  // "1": closes
  frames(70);
  press(kScancode1 + 1);  // "2" (key-table entry 3): the sonar
  frames(70);
  shot("hud_sonar");
  press(kScancode1 + 1);  // "2": closes
  frames(70);
  angler.speed = 40.0f;  // driving
  frames(20);
  shot("hud_speedometer");
  gameSeams().heroAngler->requestGiftCard(50.0f);  // what displayGiftCard2(50) does
  frames(200);
  shot("hud_gift_card");

  gHud->release();
  CMini3D::freeTextureCache();
  return 0;
}
