// Pixel checks of the lake through the whole view on the OpenGL device (SDL's
// offscreen driver on Mesa): a red block standing above calm water shows,
// mirrored, in the surface below the horizon; the water beside the mirror
// image does not turn red; and a block standing in the water nearer than the
// surface behind it keeps its own colour (the surface is depth tested).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "scene/display_list.h"
#include "set_writer/set_writer.h"
#include "set_writer/wdf_writer.h"
#include "view/base_view.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/water.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
const CBoundingBox kRedBlock(CVector(-4.0f, 3.0f, 40.0f), CVector(4.0f, 11.0f, 46.0f));
// Stands in the water, partly above and partly below the surface, nearer
// the camera than the water seen past its top.
const CBoundingBox kWadingBlock(CVector(6.0f, -6.0f, 24.0f), CVector(12.0f, 3.0f, 30.0f));

std::vector<uint8_t> plainTexture(uint32_t argb) {
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 8;
  header.height = 8;
  std::vector<uint8_t> texels;
  for (int32_t i = 0; i < 64; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

std::vector<uint8_t> plainMaterial(uint32_t id, const char* texture) {
  render_fixtures::SMaterialDesc desc;
  desc.id = id;
  render_fixtures::SMaterialTextureDesc stage;
  stage.file = texture;
  desc.textures.push_back(stage);
  return render_fixtures::materialFile(desc);
}

void addQuad(std::vector<CVector>& points, std::vector<uint16_t>& faces, const CVector& o, const CVector& u,
             const CVector& v) {
  const uint16_t base = static_cast<uint16_t>(points.size());
  points.push_back(o);
  points.push_back(o + v);
  points.push_back(o + u);
  points.push_back(o + u + v);
  for (uint16_t index : {0, 2, 1, 1, 2, 3}) faces.push_back(static_cast<uint16_t>(base + index));
}

void addBlock(std::vector<CVector>& points, std::vector<uint16_t>& faces, const CBoundingBox& b) {
  const CVector d = b.max - b.min;
  const CVector dx(d.x, 0, 0), dy(0, d.y, 0), dz(0, 0, d.z);
  addQuad(points, faces, CVector(b.min.x, b.max.y, b.min.z), dz, dx);
  addQuad(points, faces, b.min, dx, dz);
  addQuad(points, faces, CVector(b.max.x, b.min.y, b.min.z), dy, dz);
  addQuad(points, faces, b.min, dz, dy);
  addQuad(points, faces, CVector(b.min.x, b.min.y, b.max.z), dx, dy);
  addQuad(points, faces, b.min, dy, dx);
}

// One outdoor room over open water at the surface height with the red
// blocks in it.
SSetDescription makeWaterSet(const std::vector<CBoundingBox>& blocks, float surface) {
  SSetDescription set;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 1.0f;
  set.outdoorAmbientColor[0] = set.outdoorAmbientColor[1] = set.outdoorAmbientColor[2] = 1.0f;
  set.fogEnabled = false;
  set.hasWater = true;
  set.waterSurfaceHeight = surface;
  set.waterMaterialName = "set\\water";
  set.materials.push_back(setMaterialByName("set\\red"));
  set.materialWords.assign(1, 0);
  SSetRoomDesc yard;
  yard.name = "yard";
  yard.outdoor = true;
  yard.bounds = CBoundingBox(CVector(-60.0f, -20.0f, -20.0f), CVector(60.0f, 40.0f, 120.0f));
  std::vector<CVector> points;
  std::vector<uint16_t> faces;
  for (const CBoundingBox& block : blocks) addBlock(points, faces, block);
  SSetMeshDesc mesh = makeTriangleMesh(points, faces);
  mesh.meshWord = 0;
  yard.meshes.push_back(mesh);
  set.rooms.push_back(yard);
  set.roomWaterFlags = {1};
  buildBoxBsp({yard.bounds}, set.bspNodes, set.bspRoot);
  return set;
}

class WaterReflectionPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    auto write = [](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::string path = name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      writeTestFile(path, bytes);
    };
    for (const auto& file : render_fixtures::stockTextureFiles()) write(file.name, file.bytes);
    for (const auto& file : render_fixtures::defaultLightTextureFiles()) write(file.name, file.bytes);
    for (const auto& file : render_fixtures::stockMaterialFiles()) write(file.name, file.bytes);
    write("materials\\set\\red.mtb", plainMaterial(100, "set\\red.tga"));
    write("materials\\set\\water.mtb", plainMaterial(101, "set\\grey.tga"));
    write("materials\\water_refract_mask.mtb", plainMaterial(102, "set\\grey.tga"));
    write("art\\set\\red.tex", plainTexture(0xFFFF0000u));
    write("art\\set\\grey.tex", plainTexture(0xFF808080u));
    // A flat bump: every normal straight up.
    write("art\\wavesbump.tex", plainTexture(0xFF8080FFu));
    write("art\\VOLFOG.tex", plainTexture(0xFF808080u));
    // The underwater ambience's noise, cached with the water.
    write("art\\noise.tex", plainTexture(0xFF808080u));

    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kWidth;
    screenHeight = kHeight;
    CMini3D::allocTextureCache(32);
    CMini3D::cacheStockTextures();
    CBasicLightInfo::cacheDefaultTextures(nullptr);
    String error;
    ASSERT_TRUE(loadDescription(makeWaterSet(m_blocks, m_surface), error)) << error.c_str();
    const std::vector<uint8_t> calm = calmWdfBytes(16);
    CInStreamMemory in(calm.data(), static_cast<int32_t>(calm.size()));
    ASSERT_TRUE(gWater->loadBinary(in, error)) << error.c_str();
    gWater->setSurfaceHeight(m_surface);
    ASSERT_TRUE(gPortalSet->hasWater());
    CStrList missing;
    gPortalSet->cacheResources(missing, error);
    ASSERT_TRUE(gWater->cacheResources("set\\water", error)) << error.c_str();
    renderTargetConfig = {};
    CBaseView::reserveRenderTextures();
    ASSERT_GE(CBaseView::waterReflectionTexture, 0);
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_displayList.reset();
  }

  void TearDown() override {
    g_displayList.reset();
    gWater->unload();
    gPortalSet->unload();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    CBaseView::waterReflectionTexture = CBaseView::waterRefractionTexture = -1;
    CMini3D::freeTextureCache();
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    stopOffscreenDrawing();
  }

  SImage drawFrame(float pitch = 0.12f) {
    m_view.setViewportRect(0.0f, 0.0f, float(kWidth), float(kHeight));
    m_view.setCamera(CVector(0.0f, m_surface + 6.0f, 0.0f), CEulerAngles(pitch, 0.0f, 0.0f));
    m_view.buildDisplayList(g_displayList);
    m_view.render(g_displayList);
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }

  std::pair<int32_t, int32_t> toScreen(const CVector& p) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(kOrigin);
    const float point[3] = {p.x, p.y, p.z};
    SProjectedPoint out = {};
    CMini3D::projectPoint(point, &out);
    return {int32_t(out.screenX), int32_t(out.screenY)};
  }

  CTestWorkingFolder m_folder{"water_reflection_pixels"};
  std::vector<CBoundingBox> m_blocks{kRedBlock};
  float m_surface = 0.0f;
  int32_t m_savedScreen[2] = {};
  CBaseView m_view;
};

class WaterDepthPixelTest : public WaterReflectionPixelTest {
 protected:
  void SetUp() override {
    m_blocks.push_back(kWadingBlock);
    WaterReflectionPixelTest::SetUp();
  }
};

// A lake whose surface lies 10 feet below the origin, with one block
// standing on the water and one wholly under it, side by side.
const CBoundingBox kShoreBlock(CVector(-4.0f, -8.0f, 40.0f), CVector(4.0f, -3.0f, 46.0f));
const CBoundingBox kSunkenBlock(CVector(14.0f, -17.0f, 40.0f), CVector(22.0f, -12.0f, 46.0f));

class LowWaterPixelTest : public WaterReflectionPixelTest {
 protected:
  void SetUp() override {
    m_surface = -10.0f;
    m_blocks = {kShoreBlock, kSunkenBlock};
    WaterReflectionPixelTest::SetUp();
  }
};

// The same lake with only the submerged block, a mesh of its own.
class SunkenMeshPixelTest : public WaterReflectionPixelTest {
 protected:
  void SetUp() override {
    m_surface = -10.0f;
    m_blocks = {kSunkenBlock};
    WaterReflectionPixelTest::SetUp();
  }
};

uint32_t red(uint32_t c) { return c >> 16 & 0xFF; }
uint32_t green(uint32_t c) { return c >> 8 & 0xFF; }
uint32_t blue(uint32_t c) { return c & 0xFF; }

TEST_F(WaterReflectionPixelTest, ARedBlockAboveTheWaterIsMirroredInTheSurface) {
  ASSERT_FALSE(HasFatalFailure());
  const SImage image = drawFrame();
  const CVector centre = (kRedBlock.min + kRedBlock.max) * 0.5f;
  const auto [bx, by] = toScreen(centre);
  const auto [mx, my] = toScreen(CVector(centre.x, -centre.y, centre.z));
  const auto [sx, sy] = toScreen(CVector(centre.x + 16.0f, -centre.y, centre.z));
  ASSERT_TRUE(bx >= 0 && bx < kWidth && by >= 0 && by < kHeight) << bx << " " << by;
  ASSERT_TRUE(mx >= 0 && mx < kWidth && my >= 0 && my < kHeight) << mx << " " << my;
  ASSERT_TRUE(sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) << sx << " " << sy;
  ASSERT_GT(my, by);  // the image lies below the block
  const uint32_t block = image[size_t(by) * kWidth + bx];
  const uint32_t mirrored = image[size_t(my) * kWidth + mx];
  const uint32_t beside = image[size_t(sy) * kWidth + sx];
  EXPECT_GT(red(block), 200u) << std::hex << block;
  EXPECT_GT(red(mirrored), red(beside) + 40u) << std::hex << mirrored << " beside " << beside;
  EXPECT_GT(red(mirrored), green(mirrored) + 40u) << std::hex << mirrored;
}

TEST_F(WaterReflectionPixelTest, TheDaySurfaceShowsItsColoursAndFogsTowardTheFogColourFarOut) {
  ASSERT_FALSE(HasFatalFailure());
  const float savedDeep[4] = {CWater::deepWaterColor[0], CWater::deepWaterColor[1], CWater::deepWaterColor[2],
                              CWater::deepWaterColor[3]};
  const float savedShallow[4] = {CWater::shallowWaterColor[0], CWater::shallowWaterColor[1],
                                 CWater::shallowWaterColor[2], CWater::shallowWaterColor[3]};
  for (int32_t i = 0; i < 3; ++i) CWater::deepWaterColor[i] = CWater::shallowWaterColor[i] = 0.5f;
  // Full fog from 300 feet on, in a colour unlike the water's grey.
  gPortalSet->fogEnabled = true;
  gPortalSet->setFog(40, 200, 120, 60.0f, 300.0f, 1.0f, 0.0f);
  const SImage image = drawFrame(0.03f);
  const auto [nx, ny] = toScreen(CVector(-10.0f, 0.0f, 30.0f));
  const auto [fx, fy] = toScreen(CVector(-150.0f, 0.0f, 600.0f));
  for (int32_t i = 0; i < 4; ++i) {
    CWater::deepWaterColor[i] = savedDeep[i];
    CWater::shallowWaterColor[i] = savedShallow[i];
  }
  ASSERT_TRUE(nx >= 0 && nx < kWidth && ny >= 0 && ny < kHeight) << nx << " " << ny;
  ASSERT_TRUE(fx >= 0 && fx < kWidth && fy >= 0 && fy < kHeight) << fx << " " << fy;
  // Near water, unfogged: at least a third of the water's own colour.
  const uint32_t near = image[size_t(ny) * kWidth + nx];
  EXPECT_GT(red(near), 42u) << std::hex << near;
  EXPECT_GT(green(near), 42u) << std::hex << near;
  EXPECT_GT(blue(near), 42u) << std::hex << near;
  // Far water, wholly fogged: the fog colour.
  const uint32_t far = image[size_t(fy) * kWidth + fx];
  EXPECT_NEAR(int32_t(red(far)), 40, 6) << std::hex << far;
  EXPECT_NEAR(int32_t(green(far)), 200, 6) << std::hex << far;
  EXPECT_NEAR(int32_t(blue(far)), 120, 6) << std::hex << far;
}

TEST_F(WaterDepthPixelTest, ABlockNearerThanTheSurfaceKeepsItsColour) {
  ASSERT_FALSE(HasFatalFailure());
  const float savedDeep[4] = {CWater::deepWaterColor[0], CWater::deepWaterColor[1], CWater::deepWaterColor[2],
                              CWater::deepWaterColor[3]};
  const float savedShallow[4] = {CWater::shallowWaterColor[0], CWater::shallowWaterColor[1],
                                 CWater::shallowWaterColor[2], CWater::shallowWaterColor[3]};
  for (int32_t i = 0; i < 3; ++i) CWater::deepWaterColor[i] = CWater::shallowWaterColor[i] = 0.5f;
  const SImage image = drawFrame();
  for (int32_t i = 0; i < 4; ++i) {
    CWater::deepWaterColor[i] = savedDeep[i];
    CWater::shallowWaterColor[i] = savedShallow[i];
  }
  const CBoundingBox& b = kWadingBlock;
  // Points of the block's near face above the surface, all below the
  // horizon where the water lies behind them: the block's own red.
  for (const float y : {0.5f, 1.5f, 2.5f}) {
    for (const float x : {7.0f, 9.0f, 11.0f}) {
      const auto [px, py] = toScreen(CVector(x, y, b.min.z));
      ASSERT_TRUE(px >= 0 && px < kWidth && py >= 0 && py < kHeight) << px << " " << py;
      const uint32_t c = image[size_t(py) * kWidth + px];
      EXPECT_GT(red(c), 200u) << x << " " << y << " " << std::hex << c;
      EXPECT_LT(green(c), 40u) << x << " " << y << " " << std::hex << c;
      EXPECT_LT(blue(c), 40u) << x << " " << y << " " << std::hex << c;
    }
  }
  // The open water beside the block is drawn (the surface's grey, not the
  // block's red nor the clear colour).
  const auto [wx, wy] = toScreen(CVector(-10.0f, 0.0f, 30.0f));
  const uint32_t water = image[size_t(wy) * kWidth + wx];
  EXPECT_GT(green(water), 42u) << std::hex << water;
  EXPECT_LT(red(water), green(water) + 40u) << std::hex << water;
}

// The reflection draws what stands above the water, also below the height
// 0, and nothing that lies under the surface: the submerged block (right of
// the picture) leaves no trace in the reflection texture while the block on
// the water (in the middle) is there.
TEST_F(LowWaterPixelTest, TheReflectionHoldsWhatStandsOnTheWaterAndNothingUnderIt) {
  ASSERT_FALSE(HasFatalFailure());
  drawFrame();
  const int32_t texture = CBaseView::waterReflectionTexture;
  ASSERT_GE(texture, 0);
  const SImage reflection =
      readRenderTextureImage(g_renderTargets.renderTextures[texture], kWaterTextureWidth, kWaterTextureHeight);
  int32_t middle = 0;
  int32_t right = 0;
  for (int32_t y = 0; y < kWaterTextureHeight; ++y) {
    for (int32_t x = 0; x < kWaterTextureWidth; ++x) {
      const uint32_t c = reflection[size_t(y) * kWaterTextureWidth + x];
      if (red(c) < 150u || green(c) > 60u) continue;
      if (x > 300 && x < 500) ++middle;
      if (x >= 540) ++right;
    }
  }
  EXPECT_GT(middle, 200);
  EXPECT_EQ(right, 0);
}

// The main view leaves out a mesh wholly under the surface it draws over
// it, but the refraction the surface shows is drawn without the surface:
// the submerged block is in it.
TEST_F(SunkenMeshPixelTest, ABlockUnderTheSurfaceStillDrawsIntoTheRefraction) {
  ASSERT_FALSE(HasFatalFailure());
  drawFrame(0.3f);
  const int32_t texture = CBaseView::waterRefractionTexture;
  ASSERT_GE(texture, 0);
  const SImage refraction =
      readRenderTextureImage(g_renderTargets.renderTextures[texture], kWaterTextureWidth, kWaterTextureHeight);
  int32_t reddish = 0;
  for (const uint32_t c : refraction) reddish += red(c) > 150u && green(c) < 60u ? 1 : 0;
  EXPECT_GT(reddish, 200);
}

}  // namespace
