// The overlays drawn through the immediate-mode renderer on the recording
// device: the full-screen image and the actor labels reach the device as
// draws, with the layer's states put back afterwards.

#include "gamebase/overlay_mini3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/frame_cycle.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render/texture_cache.h"

namespace {

class OverlayMini3D : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    setOverlayDrawing(&drawing);
  }
  void TearDown() override {
    setOverlayDrawing(nullptr);
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    CMini3DTest::TearDown();
  }

  /// The renderer with the stock textures cached, as a level has them: the
  /// overlays draw their quads with the stock white texture.
  static void startGraphicsWithStockTextures() {
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(16);
    startGraphics();
    CMini3D::cacheStockTextures();
  }

  /// Device draws from mark on.
  static int32_t drawsSince(size_t mark) {
    int32_t draws = 0;
    for (const std::string& line : g_recordingLog.since(mark)) {
      if (line.rfind("drawIndexedPrimitive", 0) == 0 || line.rfind("drawPrimitive", 0) == 0) ++draws;
    }
    return draws;
  }

  CMini3DOverlayDrawing drawing;
};

// One quad of two triangles over the whole output after a depth clear; the
// draw-state flags are 0 for the draw and back at 0xC0 afterwards.
TEST_F(OverlayMini3D, AFullScreenImageIsOneQuadAfterADepthClear) {
  startGraphics();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  g_mini3d.renderFlags = 0x40;
  const size_t mark = g_recordingLog.calls.size();
  drawFullScreenImage("loading");
  bool depthCleared = false;
  for (const std::string& line : g_recordingLog.since(mark)) {
    if (line.rfind("clear ", 0) == 0) depthCleared = true;
  }
  EXPECT_TRUE(depthCleared) << logSince(mark);
  EXPECT_EQ(drawsSince(mark), 1) << logSince(mark);
  EXPECT_EQ(g_mini3d.renderFlags, 0xC0u);
  float left, top, right, bottom;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  EXPECT_EQ(right, 640.0f);
  EXPECT_EQ(bottom, 480.0f);
  // Without a name the image drawn before is drawn again.
  const size_t again = g_recordingLog.calls.size();
  drawFullScreenImage(nullptr);
  EXPECT_EQ(drawsSince(again), 1);
  APIDLLendScene();
}

// Each label is its band and one quad per letter; the layer's flags and
// blending are as they were.
TEST_F(OverlayMini3D, LabelsDrawABandAndAQuadPerLetter) {
  startGraphicsWithStockTextures();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  SActorLabel labels[2] = {};
  std::strcpy(labels[0].name, "Gate");
  labels[0].colour = 0xFF00FF00;
  labels[0].position = CVector(0, 2, 20);
  std::strcpy(labels[1].name, "Flyby");
  labels[1].colour = 0xC037FFFF;
  labels[1].position = CVector(5, 2, 30);
  g_mini3d.renderFlags = 0xC0;
  g_mini3d.blendEnabled = 0;
  const size_t mark = g_recordingLog.calls.size();
  drawActorLabels(labels, 2);
  EXPECT_EQ(drawsSince(mark), (1 + 4) + (1 + 5)) << logSince(mark);
  EXPECT_EQ(g_mini3d.renderFlags, 0xC0u);
  EXPECT_EQ(g_mini3d.blendEnabled, 0u);
  APIDLLendScene();
}

// The brightness overlay is one quad drawn with blending on and the
// brightening blend, which is put back to the default.
TEST_F(OverlayMini3D, BrightnessIsOneBlendedQuad) {
  startGraphicsWithStockTextures();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  const float saved = g_brightness;
  g_brightness = 0.8f;
  const size_t mark = g_recordingLog.calls.size();
  drawBrightnessOverlay();
  EXPECT_EQ(drawsSince(mark), 1) << logSince(mark);
  EXPECT_EQ(g_mini3d.destBlend, static_cast<uint32_t>(kBlendDefault));
  EXPECT_EQ(g_mini3d.blendEnabled, 0u);
  g_brightness = saved;
  APIDLLendScene();
}

}  // namespace
