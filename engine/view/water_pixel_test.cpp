// Pixel checks of the lake surface on the OpenGL device (SDL's offscreen
// driver on Mesa): the patch grid drawn in one flat colour from above, with
// neighbouring patches of different detail side by side over tall waves,
// covers every pixel (no crack opens where levels meet) while the same grid
// without its stitched edges leaves the clear colour showing; and from below
// the surface the backdrop fills the view with the underwater fog colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render_fixtures/stock_content.h"
#include "set_writer/wdf_writer.h"
#include "world/portal_set_test_util.h"
#include "world/portal_view.h"
#include "world/water.h"

namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 72;
constexpr uint32_t kClear = 0x000000u;
constexpr uint32_t kFlat = 0xFF2060C0u;

class CCameraWorld final : public IWaterWorld {
 public:
  CVector camera{0.0f, 0.0f, 0.0f};
  bool hasWater() const override { return true; }
  float getLowestHeight() const override { return -100.0f; }
  CVector getCameraPosition() const override { return camera; }
  bool isNavMeshLoaded() const override { return false; }
  bool findBottom(float, float, float, float&) override { return false; }
  void setUnderwaterAmbience(bool) override {}
};

// "D3DLVertex" as the coloured polygon list takes it.
struct SColouredVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

class WaterPixelTest : public ::testing::Test {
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
    gWater->setWorld(&m_world);
    gWater->setSurfaceHeight(0.0f);
  }
  void TearDown() override {
    gWater->unload();
    gWater->setWorld(nullptr);
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
  }
  // Tall waves: samples of +-20 feet that change from cell to cell.
  void loadTallWaves() {
    SWdfDescription d;
    d.frameCount = 1;
    d.gridSize = 64;
    d.heightScale = 0.5f;
    for (int32_t z = 0; z < 64; ++z) {
      for (int32_t x = 0; x < 64; ++x) d.samples.push_back(int8_t(((x * 37 + z * 61) % 81) - 40));
    }
    COutStreamMemory out;
    ASSERT_TRUE(writeWdf(out, d));
    CInStreamMemory in(out.getData(), out.getLength());
    String error;
    ASSERT_TRUE(gWater->loadBinary(in, error)) << error.c_str();
  }
  // The pass camera at eye looking straight along forward (up the given up).
  SPortalView camera(const CVector& eye, const float* axes, float scale) {
    SPortalView view;
    view.setProjection(0, scale, scale * kWidth / kHeight, 1.0f, 20000.0f);
    view.setTransform(eye, axes);
    view.setViewport(0.0f, 0.0f, float(kWidth), float(kHeight));
    view.resetClipRect();
    view.applyToRenderer();
    return view;
  }
  // The batch's triangles in one flat colour over a black clear.
  SImage drawBatchFlat() {
    std::vector<SColouredVertex> vertices;
    for (int32_t i = 0; i < gWater->vertexCount; ++i) {
      const float* p = reinterpret_cast<const float*>(gWater->vertexBase + size_t(i) * kWaterVertexBytes);
      vertices.push_back({p[0], p[1], p[2], 0, kFlat, 0, 0.0f, 0.0f});
    }
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000u | kClear);
    CMini3D::setShaderMode(0);
    CMini3D::selectWhiteTexture(0);
    g_mini3d.blendEnabled = 0;
    g_mini3d.fogEnabled = 0;
    CMini3D::setCullMode(2);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(origin);
    CMini3D::polyListColored(vertices.data(), int32_t(vertices.size()), gWater->indexBase, gWater->triangleCount);
    CMini3D::endScene();
    return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  }
  // Pixels of the colour, leaving out a border: a patch is culled by its
  // flat corners, so near the view's edges, where the far water is seen at a
  // grazing angle, a wave crest of a patch left out may reach into view.
  static constexpr int32_t kBorder = 8;
  static int32_t countColour(const SImage& image, uint32_t rgb) {
    int32_t n = 0;
    for (int32_t y = kBorder; y < kHeight - kBorder; ++y) {
      for (int32_t x = kBorder; x < kWidth - kBorder; ++x) n += image[size_t(y) * kWidth + x] == rgb ? 1 : 0;
    }
    return n;
  }
  CTestWorkingFolder m_folder{"water_pixels"};
  CCameraWorld m_world;
};

TEST_F(WaterPixelTest, NeighbouringLevelsMeetWithoutCracks) {
  ASSERT_FALSE(HasFatalFailure());
  loadTallWaves();
  // 150 feet above the water looking straight down: the camera's patch is
  // level 4, the rings around it 3, 2 and 1, all in view, the grid filling
  // the view (level 0 begins 2048 feet out, beyond the grid's near side; the
  // geometry test of the lists covers that pair).
  const CVector eye(128.0f, 150.0f, 128.0f);
  m_world.camera = eye;
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  SPortalView view = camera(eye, down, 0.1f);
  SWaterPassView pass;
  pass.camera = eye;
  gWater->renderSurface(pass);
  ASSERT_GT(gWater->triangleCount, 0);
  int32_t levels[5] = {};
  for (int32_t j = 0; j < 15; ++j) {
    for (int32_t i = 0; i < 15; ++i) {
      const SWaterPatch& p = gWater->patches[16 * j + i];
      if (p.visible != 0) ++levels[p.level];
    }
  }
  EXPECT_GT(levels[4], 0);
  EXPECT_GT(levels[3], 0);
  EXPECT_GT(levels[2], 0);
  EXPECT_GT(levels[1], 0);
  SImage stitched = drawBatchFlat();
  EXPECT_EQ(countColour(stitched, kClear), 0);
  EXPECT_EQ(countColour(stitched, kFlat & 0xFFFFFF), (kWidth - 2 * kBorder) * (kHeight - 2 * kBorder));

  // The same grid with every patch's full list: the finer edges' middle
  // vertices leave gaps the clear colour shows through.
  gWater->vertexWrite = gWater->vertexBase;
  gWater->indexWrite = gWater->indexBase;
  gWater->vertexCount = gWater->triangleCount = 0;
  const int32_t px0 = gWater->cameraCellX / 32 - 8;
  const int32_t pz0 = gWater->cameraCellZ / 32 - 8;
  for (int32_t j = 0; j < 15; ++j) {
    for (int32_t i = 0; i < 15; ++i) {
      SWaterPatch p = gWater->patches[16 * j + i];
      if (p.visible == 0) continue;
      p.stitchFlags = 0;
      gWater->buildPatch(32 * (px0 + i), 32 * (pz0 + j), 0, p);
    }
  }
  view.applyToRenderer();
  const SImage unstitched = drawBatchFlat();
  EXPECT_GT(countColour(unstitched, kClear), 0);
}

TEST_F(WaterPixelTest, FromBelowTheBackdropShowsTheUnderwaterFogColour) {
  ASSERT_FALSE(HasFatalFailure());
  loadTallWaves();
  gWater->setSurfaceHeight(10.0f);
  gWater->fogRed = 30;
  gWater->fogGreen = 90;
  gWater->fogBlue = 150;
  gWater->fogEnd = 50.0f;
  // Deep enough that the black plane above (at most 30 feet over the
  // surface) lies beyond the fog quad in every direction of the view.
  const CVector eye(0.0f, -50.0f, 0.0f);
  m_world.camera = eye;
  const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  camera(eye, ahead, 1.0f);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFFFF00FFu);
  CMini3D::setShaderMode(0);
  g_mini3d.fogEnabled = 0;
  gWater->renderBackdrop();
  CMini3D::endScene();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  int32_t wrong = 0;
  for (uint32_t c : image) {
    const int32_t r = int32_t(c >> 16 & 0xFF), g = int32_t(c >> 8 & 0xFF), b = int32_t(c & 0xFF);
    if (std::abs(r - 30) > 2 || std::abs(g - 90) > 2 || std::abs(b - 150) > 2) {
      if (wrong++ < 3) ADD_FAILURE() << std::hex << c;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
