// Pixel checks of the gauges on the OpenGL device (SDL's offscreen driver on
// Mesa) at 1280 x 720 over black, with the content builder's element sheet:
// the stamina squares' colours blended at alpha 0xCC, the reputation fill's
// two ends against the bar's flat colour, and the loading screen's
// background fading in under its bars.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "core/frame_platform.h"
#include "core/loading_screen.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "hud/level_loading_screen.h"
#include "drawn_art.h"
#include "hud_content.h"
#include "menu_content.h"
#include "panel_content.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

class HudPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_hud_pixels");
    ASSERT_TRUE(m_folder->ok());
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(32);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      writeFile(file.name, file.bytes);
    }
    writeFile("art\\ui\\hud_elements.tex", hud_content::hudElementsTextureFile());
    // As the content builder writes them: the pointer and the hints drawn.
    for (const panel_content::SPanelPicture& picture : panel_content::panelPictures()) {
      const std::vector<uint8_t> drawn = drawn_art::drawnFile(picture.file);
      writeFile(picture.file, drawn.empty() ? panel_content::panelPictureFile(picture) : drawn);
    }
    for (const SMenuTexture& texture : menuTextures()) writeFile(texture.file, menuTextureFile(texture));
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    CMini3D::setViewport(0, 0, kWidth, kHeight);
    setOverlayDrawing(&m_overlay);
    setHudGame(&m_game);
    gHudHeroAngler = &m_angler;
    m_root.build();
    m_root.reset();
    String error;
    ASSERT_TRUE(m_root.loadResources(&error, 0));
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
  }

  void TearDown() override {
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
    setOverlayDrawing(nullptr);
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    m_folder.reset();
  }

  static SImage finish() {
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  static uint32_t at(const SImage& image, float x, float y) {
    return image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  }

  static void expectNear(uint32_t actual, uint32_t expected, const char* what) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t a = static_cast<int32_t>((actual >> shift) & 0xFF);
      const int32_t e = static_cast<int32_t>((expected >> shift) & 0xFF);
      EXPECT_NEAR(a, e, 1) << what << ": " << std::hex << actual << " against " << expected;
    }
  }

  std::optional<CTestWorkingFolder> m_folder;
  CHudTestOverlay m_overlay;
  CFakeHudGame m_game;
  CFakeHudAngler m_angler;
  CHudRootElement m_root;
};

}  // namespace

TEST_F(HudPixelTest, StaminaHalfShowsTwoGreenOneYellowTwoDark) {
  m_angler.state = 8;
  m_angler.stamina = 0.5f;
  m_root.fishStamina.draw();
  const SImage image = finish();
  // Square centres from the layout: x 223.80, y 601.87 up by 23.255; each
  // square is 0xCC black, then its colour at 0xCC, over the black screen
  // seen through the frame's window.
  const uint32_t expected[5] = {0x00CC00, 0x00CC00, 0xCCCC00, 0x0E0E0E, 0x0E0E0E};
  for (int32_t i = 0; i < 5; ++i) {
    const float y = 601.87f - 23.255f * static_cast<float>(i);
    expectNear(at(image, 223.8f, y), expected[i], "square centre");
  }
  // Beside the squares, inside the frame's window: black.
  expectNear(at(image, 223.8f, 615.0f), 0x000000, "between the lowest square and the frame");
}

TEST_F(HudPixelTest, ReputationFillEnds) {
  m_angler.state = 2;
  m_game.careerPoints = 20;
  m_game.careerThreshold = 50;
  m_root.reputationMeter.update(0.0f);
  m_root.reputationMeter.draw();
  const SImage image = finish();
  // The fill spans x 433.15 to 589.54 at y 56.5 to 64.6 (two fifths of its
  // track, which ends 1.4 W% short of the threshold's number at the bar's
  // end); the bar's flat colour around it.
  expectNear(at(image, 435.0f, 60.0f), 0xDD890B, "fill, left end");
  expectNear(at(image, 587.5f, 60.0f), 0xDD890B, "fill, right end");
  expectNear(at(image, 431.0f, 60.0f), 0x2040A0, "bar left of the fill");
  expectNear(at(image, 592.0f, 60.0f), 0x2040A0, "bar right of the fill");
}

namespace {

class CPixelScreenPlatform : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = kWidth;
    height = kHeight;
  }
};

}  // namespace

// The loading thread adds 5 to the fade after each frame, so the eleventh
// frame draws the background at alpha 50: the content builder's flat
// 0x1C5078 scaled by 50/255 over the cleared black, between the black bars.
TEST_F(HudPixelTest, EleventhLoadingFrameBackgroundAtAlpha50) {
  CMini3D::endScene();
  CPixelScreenPlatform platform;
  setFramePlatform(&platform);
  CLoadingScreen screen;
  screen.loadBackground(nullptr);
  ASSERT_TRUE(CMini3D::isTextureLoaded(&screen.background));
  for (bool& flag : gLoadingPhase) flag = false;
  gLoadingDraw = true;
  gLoadingFade = 10 * 5;
  screen.draw();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  gLoadingDraw = false;
  gLoadingFade = 0;
  screen.clear();
  setFramePlatform(nullptr);
  // 0x1C, 0x50, 0x78 times 50/255: 5.5, 15.7, 23.5, over the whole picture
  // (no white corner at its top left).
  expectNear(at(image, 640.0f, 360.0f), 0x051018, "background, middle");
  expectNear(at(image, 1260.0f, 425.0f), 0x051018, "background, lower right");
  expectNear(at(image, 20.0f, 130.0f), 0x051018, "background, top left");
  expectNear(at(image, 640.0f, 60.0f), 0x000000, "top bar");
  expectNear(at(image, 640.0f, 700.0f), 0x000000, "bottom bar");
}

// On a front-end level the pointer is the builder's arrow with its tip at
// the mouse position, not a filled square.
TEST_F(HudPixelTest, ThePointerIsAnArrowWithItsTipAtTheMouse) {
  m_game.kind = 7;
  m_game.mouseX = 300;
  m_game.mouseY = 200;
  m_root.mouseCursor.draw();
  const SImage image = finish();
  expectNear(at(image, 306.0f, 214.0f), 0xFFFFFF, "inside the arrow below its tip");
  expectNear(at(image, 302.0f, 198.0f), 0x000000, "above the tip");
  expectNear(at(image, 325.0f, 203.0f), 0x000000, "right of the arrow, inside a 32-pixel square");
  expectNear(at(image, 303.0f, 228.0f), 0x000000, "below the arrow's left edge, inside the square");
}

// The speedometer as a player reads it: a mark on the dial's ring every
// 10 miles per hour from 0 to 60 (the face between them), and the red
// needle swept 4 degrees a mile per hour from 120 degrees left of up at
// rest, turning about the dial's centre (about its own middle it pointed
// much the same way at 0 and at 40). The dial stands 123.12 pixels tall about (1090.94, 97.56), the
// needle turning about that centre.
TEST_F(HudPixelTest, TheSpeedometerHasItsMarksAndItsNeedleSweeps) {
  m_angler.state = 1;
  m_angler.inBoat = true;
  m_angler.boatState.motorState = 4;
  m_angler.boatState.boatClass = 1;
  constexpr float kCentreX = 1090.94f, kCentreY = 97.56f, kRadians = 0.017453292f;
  // The marks' middle: 51 of the dial's 123 texels from its centre.
  constexpr float kMarkRadius = 51.0f * 123.12f / 123.0f;
  auto ring = [&](const SImage& image, float degrees) {
    return at(image, kCentreX + kMarkRadius * std::sin(degrees * kRadians),
              kCentreY - kMarkRadius * std::cos(degrees * kRadians));
  };
  auto light = [](uint32_t c) { return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) > 180 && ((c >> 16) & 0xFF) > 180; };
  for (float mph : {0.0f, 40.0f}) {
    SCOPED_TRACE(mph);
    if (mph > 0.0f) {
      CMini3D::beginScene();
      CMini3D::clearWithColour(1 | 2, 0xFF000000);
    }
    m_angler.boatState.speedometerSpeed = mph / 0.6818182f;
    m_root.boatSpeedometer.draw();
    const SImage image = finish();
    // Every mark but the one the needle lies on.
    for (int32_t mark = 0; mark <= 60; mark += 10) {
      if (static_cast<float>(mark) == mph) continue;
      SCOPED_TRACE(mark);
      const float degrees = 4.0f * static_cast<float>(mark) - 120.0f;
      EXPECT_TRUE(light(ring(image, degrees))) << std::hex << ring(image, degrees);
      if (mark < 60) {
        EXPECT_FALSE(light(ring(image, degrees + 10.0f))) << std::hex << ring(image, degrees + 10.0f);
      }
    }
    // The needle's red pixels, their middle's direction from the centre.
    double sumX = 0.0, sumY = 0.0;
    int32_t count = 0;
    for (int32_t y = 30; y < 170; ++y) {
      for (int32_t x = 1020; x < 1160; ++x) {
        const uint32_t c = at(image, static_cast<float>(x), static_cast<float>(y));
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (r > 170 && g < 110 && b < 110) {
          sumX += x + 0.5 - kCentreX;
          sumY += y + 0.5 - kCentreY;
          ++count;
        }
      }
    }
    ASSERT_GT(count, 40);
    const float degrees = static_cast<float>(std::atan2(sumX, -sumY)) / kRadians;
    EXPECT_NEAR(degrees, 4.0f * mph - 120.0f, 6.0f);
  }
}
