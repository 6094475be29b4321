// The GPS map device's screen on the OpenGL device (SDL's offscreen driver
// on Mesa) with the content builder's materials: a screen facing the camera
// at z = 3 shows the lake map (flat 0x2060A0) over its whole projected
// quad, a fish at map (0.25, 0.75) a dot (flat 0xFFE060) 0.03 of the
// screen's width wide there, and the hero left of the lake the arrow (flat
// 0xF04040) at u = 0.03535. The dot blinks: in front of the map while its
// pulse is under the map's layer, behind it while over. The screen keeps the
// scene's depth: it hides what stands behind it and not what stands in
// front of it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "core/gps_map_device.h"
#include "gps_device_content.h"
#include "panel_content.h"
#include "render/material_cache.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

class MapDevicePixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_gps_pixels");
    ASSERT_TRUE(m_folder->ok());
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    m_drawing = true;
    CMini3D::allocTextureCache(64);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      writeFile(file.name, file.bytes);
    }
    for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
      writeFile(file.name, file.bytes);
    }
    for (const panel_content::SPanelPicture& picture : panel_content::panelPictures()) {
      writeFile(picture.file, panel_content::panelPictureFile(picture));
    }
    for (const auto& [name, bytes] : panel_content::panelMaterials()) writeFile(name, bytes);
    for (const auto& [name, bytes] : gps_device_content::gpsDeviceMaterials()) writeFile(name, bytes);
    for (const auto& [name, bytes] : gps_device_content::gpsDeviceTextures()) writeFile(name, bytes);
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    CMini3D::setViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    m_screen.releaseMaterials();
    if (m_drawing) {
      CMini3D::freeTextureCache();
      stopOffscreenDrawing();
    }
    m_folder.reset();
  }
  static SProjectedPoint project(const CVector& p) {
    const float point[3] = {p.x, p.y, p.z};
    SProjectedPoint out = {};
    CMini3D::projectPoint(point, &out);
    return out;
  }
  static void expectNear(uint32_t actual, uint32_t expected, const std::string& what) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t a = static_cast<int32_t>((actual >> shift) & 0xFF);
      const int32_t e = static_cast<int32_t>((expected >> shift) & 0xFF);
      EXPECT_NEAR(a, e, 2) << what << ": " << std::hex << actual << " against " << expected;
    }
  }

  // A frame cleared to black with before's drawing, then the screen.
  SImage drawn(const SMapScreenScene& scene, const std::function<void()>& before = {}) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    if (before) before();
    m_screen.draw(scene);
    CMini3D::endScene();
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }
  // A flat quad in the arrow's red from its top-left to its bottom-right
  // corner (a plane of constant z), with no depth bias.
  void redQuad(const CVector& topLeft, const CVector& bottomRight) {
    CMini3D::setDepthBias(0.0f);
    m_screen.arrowMaterial->select();
    const float z = topLeft.z;
    const SMapScreenVertex corners[4] = {{topLeft.x, topLeft.y, z, 0, 0xFFFFFFFFu, 0, 0.5f, 0.5f},
                                         {bottomRight.x, topLeft.y, z, 0, 0xFFFFFFFFu, 0, 0.5f, 0.5f},
                                         {bottomRight.x, bottomRight.y, z, 0, 0xFFFFFFFFu, 0, 0.5f, 0.5f},
                                         {topLeft.x, bottomRight.y, z, 0, 0xFFFFFFFFu, 0, 0.5f, 0.5f}};
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    CMini3D::polyListColored(corners, 4, indices, 4);
  }

  std::optional<CTestWorkingFolder> m_folder;
  bool m_drawing = false;
  MapDeviceScreen m_screen;
};

TEST_F(MapDevicePixelTest, MapDotAndArrowWhereTheScreenPutsThem) {
  ASSERT_FALSE(HasFatalFailure());
  m_screen.loadMaterials("WEED_LAKE");
  ASSERT_NE(m_screen.mapMaterial, nullptr);
  ASSERT_NE(m_screen.dotMaterial, nullptr);
  ASSERT_NE(m_screen.arrowMaterial, nullptr);
  // A 2.4 x 1.8 screen three feet in front of the camera.
  m_screen.corners[0] = CVector(-1.2f, 0.9f, 3.0f);
  m_screen.corners[1] = CVector(1.2f, 0.9f, 3.0f);
  m_screen.corners[2] = CVector(-1.2f, -0.9f, 3.0f);
  const CBoundingBox lake(CVector(0, -10, 0), CVector(100, 0, 100));
  m_screen.showWholeLake(lake);
  SMapScreenScene scene;
  scene.lake = lake;
  scene.hero = CVector(-5, 0, 50);        // left of the lake: u kept at 0.03535, v 0.5
  scene.fish = {CVector(25, 0, 25),       // 39 feet away: map (0.25, 0.75)
                CVector(90, 0, 90)};      // too far for a dot

  // The dots in the bright part of their blink: in front of the map.
  m_screen.pulse = 0.3f;
  const SImage image = drawn(scene);
  auto at = [&](float x, float y) {
    return image[static_cast<size_t>(std::floor(y)) * kWidth + static_cast<size_t>(std::floor(x))];
  };
  auto pixel = [&](float u, float v) { return project(m_screen.screenPoint(u, v)); };

  const SProjectedPoint tl = pixel(0, 0);
  const SProjectedPoint br = pixel(1, 1);
  ASSERT_EQ(tl.clipCode | br.clipCode, 0u);
  ASSERT_LT(tl.screenX, br.screenX);
  // The map over the whole quad, black around it.
  for (const auto& [u, v] : std::vector<std::pair<float, float>>{{0.6f, 0.3f}, {0.95f, 0.95f}, {0.5f, 0.05f},
                                                                  {0.3f, 0.95f}, {0.8f, 0.6f}}) {
    const SProjectedPoint p = pixel(u, v);
    expectNear(at(p.screenX, p.screenY), 0x2060A0, "map at " + std::to_string(u) + ", " + std::to_string(v));
  }
  expectNear(at(tl.screenX - 2, tl.screenY + 20), 0x000000, "left of the screen");
  expectNear(at(br.screenX + 2, br.screenY - 20), 0x000000, "right of the screen");
  expectNear(at(br.screenX - 20, br.screenY + 2), 0x000000, "below the screen");

  // The dot: 0.03 of the screen's width around u 0.25.
  const SProjectedPoint dot = pixel(0.25f, 0.75f);
  const float halfDot = 0.015f * (br.screenX - tl.screenX);
  expectNear(at(dot.screenX, dot.screenY), 0xFFE060, "dot centre");
  expectNear(at(dot.screenX - halfDot + 1, dot.screenY), 0xFFE060, "dot, inside its left edge");
  expectNear(at(dot.screenX + halfDot - 1, dot.screenY), 0xFFE060, "dot, inside its right edge");
  expectNear(at(dot.screenX - halfDot - 1, dot.screenY), 0x2060A0, "map left of the dot");
  expectNear(at(dot.screenX + halfDot + 1, dot.screenY), 0x2060A0, "map right of the dot");
  // No dot for the far fish.
  const SProjectedPoint far = pixel(0.9f, 0.1f);
  expectNear(at(far.screenX, far.screenY), 0x2060A0, "no dot for the far fish");

  // The arrow centred at u 0.03535 (v 0.5), 0.05 of the screen wide.
  const SProjectedPoint arrow = pixel(kMapArrowMinU, 0.5f);
  const float halfArrow = 0.025f * (br.screenX - tl.screenX);
  expectNear(at(arrow.screenX, arrow.screenY), 0xF04040, "arrow centre");
  expectNear(at(arrow.screenX + halfArrow - 1, arrow.screenY), 0xF04040, "arrow, inside its right edge");
  expectNear(at(arrow.screenX + halfArrow + 1, arrow.screenY), 0x2060A0, "map right of the arrow");

  // In the dark part of the blink the dot lies behind the map.
  m_screen.pulse = 2.0f;
  const SImage dark = drawn(scene);
  const size_t dotAt = static_cast<size_t>(std::floor(dot.screenY)) * kWidth + static_cast<size_t>(std::floor(dot.screenX));
  expectNear(dark[dotAt], 0x2060A0, "the dot's place in the blink's dark part");
}

// The screen lies on the device's face, in the scene's depth: what stands
// behind the device (a red panel 5 feet further, drawn first) is hidden by
// it, what stands in front of it (a red strip a foot nearer over its upper
// half, drawn first too) hides it.
TEST_F(MapDevicePixelTest, TheScreenHidesWhatLiesBehindItAndNotWhatLiesInFront) {
  ASSERT_FALSE(HasFatalFailure());
  m_screen.loadMaterials("WEED_LAKE");
  ASSERT_NE(m_screen.mapMaterial, nullptr);
  ASSERT_NE(m_screen.arrowMaterial, nullptr);
  m_screen.corners[0] = CVector(-1.2f, 0.9f, 3.0f);
  m_screen.corners[1] = CVector(1.2f, 0.9f, 3.0f);
  m_screen.corners[2] = CVector(-1.2f, -0.9f, 3.0f);
  const CBoundingBox lake(CVector(0, -10, 0), CVector(100, 0, 100));
  m_screen.showWholeLake(lake);
  SMapScreenScene scene;
  scene.lake = lake;
  scene.hero = CVector(50, 0, 50);
  m_screen.pulse = 0.3f;
  const SImage image = drawn(scene, [&] {
    redQuad(CVector(-4.0f, 3.0f, 8.0f), CVector(4.0f, -3.0f, 8.0f));  // behind the screen
    redQuad(CVector(-2.0f, 0.75f, 2.0f), CVector(2.0f, 0.25f, 2.0f));  // in front of its upper half
  });
  auto at = [&](const CVector& p) {
    const SProjectedPoint q = project(p);
    return image[static_cast<size_t>(std::floor(q.screenY)) * kWidth + static_cast<size_t>(std::floor(q.screenX))];
  };
  expectNear(at(CVector(0.6f, -0.5f, 3.0f)), 0x2060A0, "the screen over the panel behind it");
  expectNear(at(CVector(-0.6f, -0.2f, 3.0f)), 0x2060A0, "the screen over the panel behind it");
  expectNear(at(CVector(0.0f, 0.5f, 2.0f)), 0xF04040, "the strip in front of the screen");
  expectNear(at(CVector(3.5f, 0.0f, 8.0f)), 0xF04040, "the panel beside the screen");
}

}  // namespace
