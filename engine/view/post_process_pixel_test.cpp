// Post-processing on the OpenGL device (SDL's offscreen driver): the fade's
// blend over the back buffer and the bright pass's threshold, read back; a
// reference frame (set, textures, fonts, post-processing) across a lost
// device.

#include "view/post_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "font_writer.h"
#include "platform/main_window.h"
#include "render/device_reset.h"
#include "render/bit_font.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/gpu_profile.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "view/base_view.h"
#include "world/portal_set_test_util.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kScreenCopy = 0;

uint32_t channelOf(uint32_t rgb, int32_t shift) { return (rgb >> shift) & 0xFFu; }

class PostProcessPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_folder.ok());
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, file.bytes);
    }
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kWidth;
    screenHeight = kHeight;
    renderTargetConfig = {};
    renderTargetConfig.renderTextureCount = 1;
    renderTargetConfig.renderTextureSize[0][0] = kWidth;
    renderTargetConfig.renderTextureSize[0][1] = kHeight;
    CPostProcessFx::reserveRenderTextures();
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_viewSwitches.screenCopyTexture = kScreenCopy;
    g_postProcessTunables = SPostProcessTunables();
  }

  void TearDown() override {
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    g_viewSwitches = SViewSwitches();
    g_postProcessTunables = SPostProcessTunables();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    g_postProcessTextures = SPostProcessTextures();
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }

  /// Two halves: left in one grey, right in another.
  static void drawHalves(uint32_t left, uint32_t right) {
    CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    CMini3D::setColorARGB(left);
    CMini3D::drawRect(0, 0, kWidth / 2 - 1, kHeight - 1);
    CMini3D::setColorARGB(right);
    CMini3D::drawRect(kWidth / 2, 0, kWidth - 1, kHeight - 1);
  }

  CTestWorkingFolder m_folder{"post_pixels"};
  int32_t m_savedScreen[2] = {};
};

}  // namespace

TEST_F(PostProcessPixelTest, AFadeAtAlpha200DarkensBy200Of255) {
  const uint32_t colours[2] = {0xFFC86432u, 0xFF40FF10u};
  CMini3D::beginScene();
  drawHalves(colours[0], colours[1]);
  CPostProcessFx fx;
  fx.fadeToColor(0.0f, 0xC8000000u);
  fx.update(0.1f);
  ASSERT_EQ(fx.fadeActive, 1);
  fx.drawFade();
  CMini3D::endScene();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  CMini3D::flip();
  const int32_t xs[2] = {10, 50};
  for (int32_t half = 0; half < 2; ++half) {
    const uint32_t got = image[static_cast<size_t>(20) * kWidth + xs[half]];
    for (int32_t shift : {16, 8, 0}) {
      const double expected = channelOf(colours[half], shift) * (1.0 - 200.0 / 255.0);
      EXPECT_NEAR(static_cast<double>(channelOf(got, shift)), expected, 1.0) << half << " " << shift;
    }
  }
}

TEST_F(PostProcessPixelTest, AChainThatOnlyCopiesIsLeftOutAndThePictureStaysTheSame) {
  // Two greys under a half-transparent fade (values between the 8-bit
  // steps, as a lit scene leaves them), post-processed at the default
  // tunables, then a half-transparent quad over it as the HUD draws one.
  struct SFrame {
    SImage image;
    uint64_t draws = 0;
  };
  auto frame = [](bool skip) {
    g_viewSwitches.skipUnseenWork = skip;
    SFrame out;
    CMini3D::beginScene();
    drawHalves(0xFFC86432u, 0xFF40FF10u);
    // Columns a pixel wide in turn dark and light: a copy that filters
    // (the chain's first copy reads the back buffer with the filter the
    // scene left on stage 0) blurs them.
    for (int32_t x = 0; x < kWidth; x += 2) {
      CMini3D::setColorARGB(x % 4 == 0 ? 0xFF102030u : 0xFFF0E0D0u);
      CMini3D::drawRect(x, 8, x, kHeight - 9);
    }
    CMini3D::setTextureFilter(0, 0);
    CPostProcessFx under;
    under.fadeToColor(0.0f, 0x5A203040u);
    under.update(0.1f);
    under.drawFade();
    SGpuProfile profile;
    profile.byKind = false;
    beginGpuProfile(&profile);
    CPostProcessFx fx;
    fx.render();
    endGpuProfile();
    for (const SGpuProfileSection& section : profile.sections) out.draws += section.draws;
    CPostProcessFx hud;
    hud.fadeToColor(0.0f, 0x80E0F0FFu);
    hud.update(0.1f);
    hud.drawFade();
    CMini3D::endScene();
    out.image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return out;
  };
  const SFrame full = frame(false);
  const SFrame skipped = frame(true);
  g_viewSwitches.skipUnseenWork = true;
  // The chain's copy, its four steps and its composite are left out; the
  // colour overlay's copy and quad stay.
  EXPECT_EQ(full.draws, 8u);
  EXPECT_EQ(skipped.draws, 2u);
  ASSERT_EQ(full.image.size(), skipped.image.size());
  int32_t differing = 0;
  for (size_t i = 0; i < full.image.size(); ++i) differing += full.image[i] != skipped.image[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
  EXPECT_NE(full.image[static_cast<size_t>(4) * kWidth + 10], full.image[static_cast<size_t>(4) * kWidth + 50]);
}

TEST_F(PostProcessPixelTest, AChainWithBloomOrContrastIsDrawnInFull) {
  const struct {
    const char* name;
    float exposure;
    float threshold;
    float contrast;
  } cases[] = {{"bloom from an exposure above the threshold", 1.5f, 1.0f, 1.0f},
               {"a darker exposure", 0.5f, 1.0f, 1.0f},
               {"contrast", 1.0f, 1.0f, 1.2f}};
  for (const auto& c : cases) {
    g_postProcessTunables.exposure = c.exposure;
    g_postProcessTunables.brightThreshold = c.threshold;
    g_postProcessTunables.contrast = c.contrast;
    CMini3D::beginScene();
    drawHalves(0xFF666666u, 0xFFE6E6E6u);
    SGpuProfile profile;
    profile.byKind = false;
    beginGpuProfile(&profile);
    CPostProcessFx fx;
    fx.render();
    endGpuProfile();
    CMini3D::endScene();
    CMini3D::flip();
    uint64_t draws = 0;
    for (const SGpuProfileSection& section : profile.sections) draws += section.draws;
    EXPECT_EQ(draws, 8u) << c.name;
  }
}

TEST_F(PostProcessPixelTest, TheBrightPassKeepsOnlyWhatExceedsTheThreshold) {
  g_postProcessTunables.brightThreshold = 0.5f;
  CMini3D::beginScene();
  drawHalves(0xFF666666u, 0xFFE6E6E6u);  // 0.4 and 0.9
  CPostProcessFx fx;
  fx.render();
  CMini3D::endScene();
  const int32_t w = kWidth / 4;
  const int32_t h = kHeight / 4;
  const SImage bright =
      readRenderTextureImage(g_renderTargets.renderTextures[g_postProcessTextures.brightPass], w, h);
  CMini3D::flip();
  for (int32_t y = 1; y < h - 1; ++y) {
    for (int32_t x : {1, w / 2 - 2}) {
      EXPECT_EQ(bright[static_cast<size_t>(y) * w + x], 0u) << x << "," << y;
    }
    for (int32_t x : {w / 2 + 1, w - 2}) {
      // 0.9 - 0.5 = 0.4 of 255: 102.
      const uint32_t c = bright[static_cast<size_t>(y) * w + x];
      for (int32_t shift : {16, 8, 0}) EXPECT_NEAR(static_cast<int32_t>(channelOf(c, shift)), 102, 2) << x;
    }
  }
}

TEST_F(PostProcessPixelTest, AReferenceFrameReadsBackTheSameAfterALostDevice) {
  setTextureRecoveryHook(makeMissingTexture);
  setDeviceObjectsCreatedCallback(reloadTexturesAfterDeviceReset);
  g_postProcessTunables.filmGrain = true;
  g_postProcessTunables.brightThreshold = 0.5f;
  CPostProcessFx fx;
  fx.fadeToColor(0.0f, 0x60102030u);
  fx.update(0.1f);

  // A font of solid blocks on a white page: its text goes over the
  // finished frame, as the HUD's does, with a black shadow.
  font_writer::SFontHeader header;
  header.spacing = 2;
  header.height = 10;
  header.lineGap = 3;
  const std::vector<font_writer::SGlyphLine> glyphs = {font_writer::glyphFor("A", 0, 0, 6, 8, 1),
                                                       font_writer::glyphFor("B", 8, 0, 4, 8, 0)};
  std::filesystem::create_directories("data");
  ASSERT_TRUE(font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(header, glyphs)));
  render_fixtures::CTextureWriter page;
  page.file({3, 64, 64, 0, 0, 0, 0}, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
  writeTestFile("art/blocks.tex", page.bytes);
  CBitFont font;
  ASSERT_TRUE(font.load("blocks.fnt"));
  font.createTexture();

  auto frame = [&fx, &font]() {
    randomSeed = 77;
    CMini3D::beginScene();
    drawHalves(0xFF666666u, 0xFFE6C080u);
    fx.render();
    font.print("AB", 20, 30, 0xFFFFFFFFu, 0xFF000000u);
    CBitFont::flushAll();
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  };
  const SImage before = frame();

  setGlDeviceLost(true);
  CMini3D::flip();
  EXPECT_EQ(g_renderer.deviceLost, 1u);
  EXPECT_EQ(APIDLLrestoreDevice(), 0);
  setGlDeviceLost(false);
  // Like Direct3D 9, the device refuses a reset while the render targets
  // and dynamic buffers live; the recovery releases them first.
  EXPECT_GT(glDefaultPoolObjects(), 0);
  EXPECT_EQ(g_renderer.device->reset(&g_renderer.presentParams), kErrInvalidCall);
  EXPECT_EQ(APIDLLrestoreDevice(), 2);
  EXPECT_EQ(APIDLLrestoreDevice(), 1);

  const SImage after = frame();
  setDeviceObjectsCreatedCallback(nullptr);
  setTextureRecoveryHook(nullptr);
  ASSERT_EQ(before.size(), after.size());
  int32_t differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 0);
  // The frame is not blank: the halves show through the fade.
  EXPECT_NE(before[static_cast<size_t>(20) * kWidth + 10], before[static_cast<size_t>(20) * kWidth + 50]);
  // The text is in it: A's block (20, 31)-(25, 38) white, its shadow's
  // last column black; B's block from x 28.
  EXPECT_EQ(before[static_cast<size_t>(34) * kWidth + 22], 0xFFFFFFu);
  EXPECT_EQ(before[static_cast<size_t>(39) * kWidth + 26], 0u);
  EXPECT_EQ(before[static_cast<size_t>(33) * kWidth + 29], 0xFFFFFFu);
}

TEST_F(PostProcessPixelTest, WhileLostEachCallWaitsAndReleasesNothingThenFullScreenThroughTheWindow) {
  setGlDeviceLost(true);
  CMini3D::flip();
  const int32_t live = glDefaultPoolObjects();
  for (int32_t i = 0; i < 2; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(APIDLLrestoreDevice(), 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.095);
    EXPECT_EQ(glDefaultPoolObjects(), live);
  }
  setGlDeviceLost(false);
  ASSERT_EQ(APIDLLrestoreDevice(), 2);

  // Windowed to full screen: a reset of the device through the window's
  // own switch; then back to a window.
  char error[kRendererErrorSize] = "";
  const HWND window = g_renderer.renderWindows[0].window;
  SDisplayMode mode = {};
  ASSERT_EQ(g_renderer.d3d->enumAdapterModes(0, kFmtX8R8G8B8, 0, &mode), kResultOk);
  const SRenderWindowDesc full = {static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), 32, 0,
                                  window};
  ASSERT_EQ(APIDLLsetResolution(&full, error), 1) << error;
  EXPECT_EQ(g_renderer.windowed, 0u);
  const SRenderWindowDesc windowed = {kWidth, kHeight, 32, 1, window};
  ASSERT_EQ(APIDLLsetResolution(&windowed, error), 1) << error;
  EXPECT_EQ(g_renderer.windowed, 1u);
  CMini3D::beginScene();
  drawHalves(0xFF666666u, 0xFFE6E6E6u);
  CMini3D::endScene();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  CMini3D::flip();
  EXPECT_EQ(image[static_cast<size_t>(20) * kWidth + 50], 0xE6E6E6u);
}
