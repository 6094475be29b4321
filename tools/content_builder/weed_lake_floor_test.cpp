// The weed lake's floor as the builder writes it, seen from under the water
// through the whole view on the OpenGL device (Mesa, offscreen): the floor
// near the camera shows the ground lit by the room's ambient light, and far
// out it fades into the underwater fog colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "effect_content.h"
#include "first_level_set.h"
#include "lake_actor_content.h"
#include "lake_content.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render_fixtures/stock_content.h"
#include "scene/display_list.h"
#include "set_writer/wdf_writer.h"
#include "view/base_view.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

// The viewport, the screen size globals and the pixel index ny * kWidth + nx all use this size, so
// they have to change together.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// Under the water in the middle of the patch, looking ahead along +z and a
// little down at the floor.
const CVector kEye(128.0f, -1.5f, 100.0f);
constexpr float kPitch = 0.3f;

// The camera position handed to the water hooks. It returns the same kEye that drawFrame gives the
// view, so the water and the picture agree on where the eye is.
CVector cameraOfTest() { return kEye; }

// Content names use backslashes, so "art\x.tex" is written as "art/x.tex" under the current
// folder, its parent folders made first. A failed ASSERT leaves only this helper, not its caller,
// which must check HasFatalFailure itself.
void writeLoose(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x305070 gives 0x30,
// 0x50 and 0x70.
uint32_t red(uint32_t c) { return c >> 16 & 0xFF; }
uint32_t green(uint32_t c) { return c >> 8 & 0xFF; }
uint32_t blue(uint32_t c) { return c & 0xFF; }

class WeedLakeFloorPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.ok());
    for (const auto& file : render_fixtures::stockTextureFiles()) writeLoose(file.name, file.bytes);
    for (const auto& file : render_fixtures::defaultLightTextureFiles()) writeLoose(file.name, file.bytes);
    for (const auto& file : render_fixtures::stockMaterialFiles()) writeLoose(file.name, file.bytes);
    for (const auto& [name, bytes] : firstLevelSetMaterials()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : firstLevelSetTextures()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : lakeMaterials()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : lakeTextures()) writeLoose(name, bytes);
    writeLoose(waterNoiseTexture().first, waterNoiseTexture().second);
    // Stops here if any writeLoose above failed, before the graphics start without their files.
    if (HasFatalFailure()) return;
    invalidateDiskPathCache();

    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    // These globals outlive the fixture, so TearDown puts the old values back.
    m_savedScreen[0] = screenWidth;
    m_savedScreen[1] = screenHeight;
    screenWidth = kWidth;
    screenHeight = kHeight;
    CMini3D::allocTextureCache(64);
    CMini3D::cacheStockTextures();
    CBasicLightInfo::cacheDefaultTextures(nullptr);
    installPortalSetHooks();
    setPortalSetWaterHooks({cameraOfTest, nullptr, nullptr});
    // The set is serialized and read back from memory, so the test sees the floor as the writer
    // stores it and the loader reads it.
    const std::vector<uint8_t> bytes = writeSetBytes(weedLakeSet());
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
    const std::vector<uint8_t> calm = calmWdfBytes(16);
    CInStreamMemory waves(calm.data(), static_cast<int32_t>(calm.size()));
    ASSERT_TRUE(gWater->loadBinary(waves, error)) << error.c_str();
    // With the surface at 0, kEye at y -1.5 lies 1.5 units under the water.
    gWater->setSurfaceHeight(0.0f);
    CStrList missing;
    gPortalSet->cacheResources(missing, error);
    // The temporary set lives until the end of the full expression, so its c_str() stays valid
    // throughout the call.
    ASSERT_TRUE(gWater->cacheResources(weedLakeSet().waterMaterialName.c_str(), error)) << error.c_str();
    renderTargetConfig = {};
    // The view reserves its textures after the config is cleared and before the targets are
    // allocated; clearing later would drop the reservation.
    CBaseView::reserveRenderTextures();
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_displayList.reset();
  }

  // Takes down what SetUp built: the water and the set are unloaded while their hooks and the
  // device still exist, and drawing stops last.
  void TearDown() override {
    g_displayList.reset();
    gWater->unload();
    gPortalSet->unload();
    setPortalSetWaterHooks({nullptr, nullptr, nullptr});
    removePortalSetHooks();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    // These indices are static and would otherwise still name the freed targets in a later test.
    CBaseView::waterReflectionTexture = CBaseView::waterRefractionTexture = -1;
    CMini3D::freeTextureCache();
    screenWidth = m_savedScreen[0];
    screenHeight = m_savedScreen[1];
    stopOffscreenDrawing();
  }

  // Draws one frame from kEye and returns its pixels. It also leaves the camera set for toScreen,
  // which must therefore be called afterwards.
  SImage drawFrame() {
    m_view.setViewportRect(0.0f, 0.0f, float(kWidth), float(kHeight));
    m_view.setCamera(kEye, CEulerAngles(kPitch, 0.0f, 0.0f));
    m_view.buildDisplayList(g_displayList);
    m_view.render(g_displayList);
    CMini3D::endScene();
    // Read before the flip, while the back buffer still holds this frame.
    SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
    CMini3D::flip();
    return image;
  }

  // Gives the pixel that a world point falls on, using the camera of the last drawFrame. The zero
  // origin adds no offset, as p is already in world coordinates. Fractions are cut off: 80.7
  // becomes 80.
  std::pair<int32_t, int32_t> toScreen(const CVector& p) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setMatrixTranslationFromCamera(kOrigin);
    const float point[3] = {p.x, p.y, p.z};
    SProjectedPoint out = {};
    CMini3D::projectPoint(point, &out);
    return {int32_t(out.screenX), int32_t(out.screenY)};
  }

  CTestWorkingFolder m_folder{"weed_lake_floor_pixels"};
  int32_t m_savedScreen[2] = {};
  CBaseView m_view;
};

TEST_F(WeedLakeFloorPixelTest, TheFloorFromUnderTheWaterIsLitNearAndFogsFarOut) {
  ASSERT_FALSE(HasFatalFailure());
  // The far check compares with the underwater fog, which needs the eye under the surface.
  ASSERT_TRUE(gWater->isCameraBelowSurface());
  // The eye is at z 100, so the two points lie 8 and 130 units ahead of it.
  const float nearZ = 108.0f;
  const float farZ = 230.0f;
  const CVector nearFloor(kEye.x, gPortalSet->getGroundHeight(kEye.x, 0.0f, nearZ), nearZ);
  const CVector farFloor(kEye.x, gPortalSet->getGroundHeight(kEye.x, 0.0f, farZ), farZ);
  // The floor must lie below y -2.5, over a unit under the eye, or the near point would not be
  // seen from above.
  ASSERT_LT(nearFloor.y, kEye.y - 1.0f);
  const SImage image = drawFrame();
  const auto [nx, ny] = toScreen(nearFloor);
  const auto [fx, fy] = toScreen(farFloor);
  // Both points must be on screen before they are used as indices into the image.
  ASSERT_TRUE(nx >= 0 && nx < kWidth && ny >= 0 && ny < kHeight) << nx << " " << ny;
  ASSERT_TRUE(fx >= 0 && fx < kWidth && fy >= 0 && fy < kHeight) << fx << " " << fy;
  // Near: the ground in the room's ambient light, neither black nor the fog.
  const uint32_t near = image[size_t(ny) * kWidth + nx];
  // Taking the strongest channel lets the ground have any tint; only a dark pixel fails.
  const uint32_t brightest = std::max(red(near), std::max(green(near), blue(near)));
  EXPECT_GT(brightest, 60u) << std::hex << near;
  // Far: wholly fogged, the water's underwater fog colour.
  const uint32_t far = image[size_t(fy) * kWidth + fx];
  // The cast to signed keeps the difference from wrapping. A fog value of 40 accepts 36 to 44.
  EXPECT_NEAR(int32_t(red(far)), gWater->fogRed, 4) << std::hex << far;
  EXPECT_NEAR(int32_t(green(far)), gWater->fogGreen, 4) << std::hex << far;
  EXPECT_NEAR(int32_t(blue(far)), gWater->fogBlue, 4) << std::hex << far;
}

}  // namespace
