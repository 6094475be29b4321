// The first level's sky as the builder writes it, drawn on the OpenGL device
// (Mesa, offscreen) the way the sky box draws it in the game: the day dome
// shows its gradient texture, not the white of an unbound texture.

#include "first_level_sky.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "scene/model_cache.h"
#include "scene/model_sky_resources.h"
#include "world/sky_box.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Archive names become relative paths, so the working folder must be in place first. A failed
// ASSERT here leaves only this helper, not SetUp.
void writeLoose(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Sets up in dependency order: the folder, the loose files, the device, then the caches and the
// sky box that load from them.
class FirstLevelSkyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_first_level_sky");
    ASSERT_TRUE(m_folder->ok());
    for (const auto& [name, bytes] : firstLevelSkyTextures()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : firstLevelSkyMaterials()) writeLoose(name, bytes);
    for (const auto& [name, bytes] : firstLevelSkyModels()) writeLoose(name, bytes);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      writeLoose(file.name, file.bytes);
    }
    for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
      writeLoose(file.name, file.bytes);
    }
    invalidateDiskPathCache();
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    // A fatal failure inside a called function does not end SetUp by itself; without this check
    // the caches would be filled with no device.
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(64);
    CMini3D::cacheStockTextures();
    CModelCache::enable();
    installModelSkyResources();
    // The sky box and its last group are global, so state left by an earlier test is cleared
    // before drawing.
    gSkyBox->clear();
    CSkyBox::lastSkyGroup = -1;
  }
  // Undoes SetUp in reverse: the layers go before the model and texture caches they use, and the
  // caches before the device. GoogleTest runs this even when SetUp failed.
  void TearDown() override {
    gSkyBox->clear();
    setDefaultSkyResources(nullptr);
    CModelCache::reset();
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    m_folder.reset();
  }
  std::optional<CTestWorkingFolder> m_folder;
};

TEST_F(FirstLevelSkyTest, TheDayDomeShowsItsTexture) {
  // The layer is built by hand in slot 0 rather than read from a record, so this checks the
  // written art and not the record layout.
  ASSERT_TRUE(gSkyBox->createLayer(0, kSkyLayerDome));
  SkyBoxLayerInfo* dome = gSkyBox->getLayer(0);
  std::strcpy(dome->common.materialName, "set\\sky_day");
  std::strcpy(dome->getMesh()->modelName, "sky_dome");
  dome->common.opacity = 1.0f;
  dome->cacheResources();
  ASSERT_TRUE(dome->common.hasMaterial());
  ASSERT_NE(dome->getMesh()->model, nullptr);
  // No time of day runs here to fade the layer in, so the test switches it on itself.
  dome->enabled = dome->shown = 1;

  CMini3D::beginScene();
  // Clearing to black means a dome that is not drawn leaves blue at 0, failing the first check
  // below.
  CMini3D::clearWithColour(1 | 2, 0xFF000000u);
  placeCameraAtOriginLookingDownZ(1.0f, 2000.0f);
  CMini3D::setLightingMode(0);
  CMini3D::setCullMode(0);
  gSkyBox->render(0);
  CMini3D::endScene();
  const SImage image = readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
  CMini3D::flip();

  // Looking at the horizon: the day gradient there is (0.75, 0.85, 0.95)
  // near the bottom and bluer above; never white, never the clear colour.
  for (int32_t y : {4, kHeight / 2}) {
    // Samples the middle column: row 24 reads index 24 * 64 + 32 = 1568.
    const uint32_t c = image[size_t(y) * kWidth + kWidth / 2];
    // The day horizon is stored as red 191 and blue 242, a difference of 51, so it passes all
    // three checks. White has no difference and red at 255, so it fails the last two.
    const int32_t r = int32_t((c >> 16) & 0xFF), b = int32_t(c & 0xFF);
    SCOPED_TRACE(y);
    EXPECT_GT(b, 150) << std::hex << c;
    EXPECT_LT(r, 235) << std::hex << c;
    EXPECT_GT(b - r, 20) << std::hex << c;
  }
}

}  // namespace
