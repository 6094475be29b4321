// Pixel checks of the atmosphere on the OpenGL device (SDL's offscreen
// driver on Mesa): the set's fog at a known distance, the dome behind the
// set, the sun billboard where its direction projects, and a lightning
// flash brightening the frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render_fixtures/stock_content.h"
#include "world/coloured_vertex.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/sky_box.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// A square facing the camera at depth z (camera at the origin looking +z),
// half size h, one colour.
void drawSquare(float z, float h, uint32_t argb) {
  const SColouredVertex v[4] = {{-h, -h, z, 0, argb, 0, 0, 0},
                                {h, -h, z, 0, argb, 0, 1, 0},
                                {h, h, z, 0, argb, 0, 1, 1},
                                {-h, h, z, 0, argb, 0, 0, 1}};
  static const uint16_t kFaces[6] = {0, 2, 1, 0, 3, 2};  // facing the camera
  CMini3D::polyListColored(v, 4, kFaces, 2);
}

// The dome's model as a far blue wall: enough to see where the sky draws.
class CWallSkyResources final : public ISkyResources {
 public:
  void* findModel(const char*) override { return this; }
  void drawFirstMesh(void*) override {
    CMini3D::selectWhiteTexture(0);
    drawSquare(500.0f, 2000.0f, 0xFF0000FFu);
  }
};

class SkyPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(folder_.ok());
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      std::string path = file.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, file.bytes);
    }
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    gSkyBox->clear();
    CSkyBox::lastSkyGroup = -1;
  }
  void TearDown() override {
    gSkyBox->clear();
    setSkyResources(nullptr);
    gPortalSet->setFog(0, 0, 0, 0.0f, 255.0f, 1.0f, 0.0f);
    gPortalSet->fogEnabled = 1;
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }
  CTestWorkingFolder folder_{"sky_pixels"};

  static void beginFrame() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000u);
    placeCameraAtOriginLookingDownZ(1.0f, 1000.0f);
    CMini3D::setLightingMode(0);
    CMini3D::setCullMode(0);
    g_mini3d.fogEnabled = 0;
  }
  static SImage endFrame() {
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }
  static uint32_t at(const SImage& image, int32_t x, int32_t y) { return image[size_t(y) * kWidth + size_t(x)]; }
  static int32_t red(uint32_t c) { return int32_t((c >> 16) & 0xFF); }
  static int32_t green(uint32_t c) { return int32_t((c >> 8) & 0xFF); }
  static int32_t blue(uint32_t c) { return int32_t(c & 0xFF); }
};

TEST_F(SkyPixelTest, FogAtAKnownDistance) {
  // Linear fog from 10 to 50 at full maximum: a white square 30 feet away is
  // about half fogged toward red.
  gPortalSet->fogEnabled = 1;
  gPortalSet->fogAllowed = 1;
  gPortalSet->setFog(255, 0, 0, 10.0f, 50.0f, 1.0f, 0.0f);
  beginFrame();
  gPortalSet->applyFogToRenderer();
  CMini3D::selectWhiteTexture(0);
  drawSquare(30.0f, 20.0f, 0xFFFFFFFFu);
  const SImage image = endFrame();
  const uint32_t c = at(image, kWidth / 2, kHeight / 2);
  // The renderer fogs by the projected depth z = (d - near) far / (far -
  // near) with visibility (end - z) / (end - begin) at full maximum.
  const float z = (30.0f - 1.0f) * 1000.0f / 999.0f;
  const float visible = (50.0f - z) / 40.0f;
  EXPECT_NEAR(red(c), 255, 2);
  EXPECT_NEAR(green(c), 255.0f * visible, 2);
  EXPECT_NEAR(blue(c), 255.0f * visible, 2);
}

TEST_F(SkyPixelTest, DomeBehindTheSet) {
  CWallSkyResources resources;
  setSkyResources(&resources);
  ASSERT_TRUE(gSkyBox->createLayer(0, kSkyLayerDome));
  SkyBoxLayerInfo* dome = gSkyBox->getLayer(0);
  dome->enabled = dome->shown = 1;
  ASSERT_TRUE(dome->getMesh()->load());
  beginFrame();
  gSkyBox->render(0);
  // The set after the sky, nearer: a green square in the middle.
  CMini3D::selectWhiteTexture(0);
  drawSquare(20.0f, 3.0f, 0xFF00FF00u);
  const SImage image = endFrame();
  const uint32_t middle = at(image, kWidth / 2, kHeight / 2);
  const uint32_t corner = at(image, 2, 2);
  EXPECT_GT(green(middle), 200) << std::hex << middle;
  EXPECT_LT(blue(middle), 50) << std::hex << middle;
  EXPECT_GT(blue(corner), 200) << std::hex << corner;
  EXPECT_LT(green(corner), 50) << std::hex << corner;
  dome->getMesh()->release();
}

TEST_F(SkyPixelTest, SunWhereItsDirectionProjects) {
  ASSERT_TRUE(gSkyBox->createLayer(kSkyMoonBillboardLayer, kSkyLayerBillboard));
  SkyBoxLayerInfo* sun = gSkyBox->getLayer(kSkyMoonBillboardLayer);
  sun->enabled = sun->shown = 1;
  sun->common.setTextureName("");
  sun->getSize()->width = sun->getSize()->height = 2.0f;
  sun->getPlacement()->distance = 100.0f;
  sun->reset();  // alpha 1, placed at its start
  // The light travels along l; the sun stands where it comes from (-l).
  CVector l(-0.25f, -0.15f, -1.0f);
  l.normalize();
  gSkyBox->setBillboardDirection(kSkyMoonBillboardLayer, l.x, l.y, l.z);
  CSkyBox::lastSkyGroup = 0;  // no group change: keep the placement
  beginFrame();
  const CVector at3 = l * -100.0f;
  const float p[3] = {at3.x, at3.y, at3.z};
  SProjectedPoint q;
  CMini3D::projectPoint(p, &q);
  gSkyBox->render(0);
  const SImage image = endFrame();
  const int32_t sx = int32_t(q.screenX), sy = int32_t(q.screenY);
  ASSERT_TRUE(sx > 2 && sx < kWidth - 2 && sy > 2 && sy < kHeight - 2) << sx << ", " << sy;
  EXPECT_GT(red(at(image, sx, sy)), 200) << sx << ", " << sy;
  // The other side of the screen stays dark.
  EXPECT_EQ(at(image, kWidth - 1 - sx, kHeight - 1 - sy), 0u);
}

TEST_F(SkyPixelTest, ALightningFlashBrightensTheFrame) {
  auto meanOfFrame = [](bool flash) {
    if (flash) gSkyBox->setLightning(0.0f, 1.0f, 0.0f);  // full level at once
    beginFrame();
    gSkyBox->render(0);
    const SImage image = endFrame();
    double sum = 0.0;
    for (uint32_t c : image) sum += red(c) + green(c) + blue(c);
    return sum / (3.0 * double(image.size()));
  };
  // A seed whose next draw is above a half: the flash adds a full white
  // rectangle and one of that share.
  for (uint32_t seed = 1;; ++seed) {
    if (double((1103515245ull * seed + 12345ull) & 0x7FFFFFFFull) / 2147483648.0 > 0.6) {
      randomSeed = seed;
      break;
    }
  }
  const double dark = meanOfFrame(false);
  const double lit = meanOfFrame(true);
  EXPECT_LT(dark, 1.0);
  EXPECT_GT(lit, 200.0);
  EXPECT_GT(gSkyBox->lightningBrightness, 0.6f);
}

}  // namespace
