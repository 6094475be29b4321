// Pixel checks of the debug drawing on the OpenGL device (SDL's offscreen
// driver on Mesa): the X of drawCross2D and a world line across the screen.

#include <gtest/gtest.h>

#include <vector>

#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "sys/d3d9/gl_device.h"
#include "tools/debug_draw.h"

namespace {

constexpr int32_t kW = 128;
constexpr int32_t kH = 96;
constexpr uint32_t kBackground = 0x000000;
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class DebugDrawPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kW, kH);
    ASSERT_FALSE(HasFatalFailure());
    setPresentCapture(true);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000 | kBackground);
    CMini3D::endScene();
  }
  void TearDown() override {
    setPresentCapture(false);
    stopOffscreenDrawing();
  }
  static std::vector<uint32_t> screen() {
    std::vector<uint32_t> image(static_cast<size_t>(kW) * kH, 0);
    EXPECT_EQ(CMini3D::lockFrame(), 1u);
    if (g_mini3d.frameLocked == 0) return image;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        image[static_cast<size_t>(y) * kW + x] = g_mini3d.lineTable[static_cast<size_t>(y)][x] & 0xFFFFFF;
    CMini3D::unlockFrame();
    return image;
  }
};

}  // namespace

TEST_F(DebugDrawPixelTest, CrossOfPixels) {
  CMini3D::beginScene();
  CMini3D::setColorARGB(0xFFFF0000);
  drawCross2D(40, 30, 3);
  CMini3D::endScene();
  const std::vector<uint32_t> image = screen();
  int32_t red = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const bool onCross = (x - 40 == y - 30 || x - 40 == 30 - y) && x >= 37 && x <= 43;
      const uint32_t pixel = image[static_cast<size_t>(y) * kW + x];
      if (pixel == 0xFF0000) ++red;
      EXPECT_EQ(pixel, onCross ? 0xFF0000u : kBackground) << x << "," << y;
    }
  }
  EXPECT_EQ(red, 13);  // the centre and three pixels on each diagonal arm
}

TEST_F(DebugDrawPixelTest, WorldLineAcrossTheCentre) {
  CMini3D::beginScene();
  CMini3D::setViewport(0, 0, kW, kH);
  CMini3D::setProjectionScale(1.0f, 1.0f);
  CMini3D::setViewMatrix(kIdentity);
  CMini3D::setFog(0, 0, 0, 1e6f, 1e7f, 0.0f);
  drawDebugLine(CVector(-5, 0, 10), CVector(5, 0, 10), 0xFF00FF00);  // x from 32 to 96
  CMini3D::endScene();
  const std::vector<uint32_t> image = screen();
  // A horizontal line through the middle row(s); nothing far above or below.
  int32_t green = 0, stray = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t pixel = image[static_cast<size_t>(y) * kW + x];
      if (pixel == kBackground) continue;
      if ((pixel & 0x00FF00) > 0x008000 && y >= kH / 2 - 2 && y <= kH / 2 + 1)
        ++green;
      else
        ++stray;
    }
  }
  EXPECT_GE(green, 60);
  EXPECT_EQ(stray, 0);
}
