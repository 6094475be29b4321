// The screen overlays drawn through the drawing layer on the OpenGL device
// (SDL's offscreen driver), read back: the brightness overlay lightens and
// darkens a mid-gray picture by its gray, the letterbox bars are black.

#include "gamebase/overlay_mini3d.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/io/temp_folder_test_util.h"
#include "gamebase/game_test_support.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 64;
constexpr uint32_t kMidGray = 0xFF808080;

int32_t redOf(const SImage& image, int32_t x, int32_t y) {
  return static_cast<int32_t>((image[static_cast<size_t>(y) * kWidth + x] >> 16) & 0xFF);
}

class OverlayPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_overlay_pixels");
    ASSERT_TRUE(m_folder->ok());
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kWidth;
    screenHeight = kHeight;
    CMini3D::allocTextureCache(32);
    ASSERT_TRUE(render_fixtures::writeContentFiles(render_fixtures::stockTextureFiles()));
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    setOverlayDrawing(&m_drawing);
    m_savedBrightness = g_brightness;
    CMini3D::beginScene();
    CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    CMini3D::clearWithColour(1 | 2, kMidGray);
  }

  void TearDown() override {
    g_brightness = m_savedBrightness;
    setOverlayDrawing(nullptr);
    CMini3D::freeTextureCache();
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    stopOffscreenDrawing();
    m_folder.reset();
  }

  static SImage finish() {
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }

  std::optional<CTestWorkingFolder> m_folder;
  CMini3DOverlayDrawing m_drawing;
  float m_savedBrightness = 0.5f;
  int32_t m_savedScreen[2] = {};
};

// 0.9 lightens by int(0.4 x 63) = 25 levels, 0.1 darkens by as much, 0.52
// leaves the picture as it is.
TEST_F(OverlayPixelTest, BrightnessLightensAndDarkensTheWholePicture) {
  const struct {
    float brightness;
    int32_t change;
  } kCases[] = {{0.9f, 25}, {0.1f, -25}, {0.52f, 0}};
  for (const auto& c : kCases) {
    CMini3D::clearWithColour(1 | 2, kMidGray);
    g_brightness = c.brightness;
    drawBrightnessOverlay();
    const SImage image = finish();
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}})
      EXPECT_NEAR(redOf(image, x, y), 0x80 + c.change, 1) << c.brightness << " at " << x << ", " << y;
    CMini3D::beginScene();
  }
}

// In cinematic mode the full bars cover a quarter of the 64-pixel height
// above and below a 2:1 picture.
TEST_F(OverlayPixelTest, CinematicBarsAreBlack) {
  CTestGame game;
  game.cinematicMode = 1;
  game.clampedStep = 1.0f;
  game.drawLetterbox();
  const SImage image = finish();
  const int32_t bar = (kHeight - kWidth / 2) / 2;
  for (int32_t y : {0, bar - 1, kHeight - bar, kHeight - 1}) EXPECT_EQ(redOf(image, kWidth / 2, y), 0) << y;
  for (int32_t y : {bar, kHeight / 2, kHeight - bar - 1}) EXPECT_EQ(redOf(image, kWidth / 2, y), 0x80) << y;
}

}  // namespace
