// The fish finder on the OpenGL device (SDL's offscreen driver on Mesa) with
// the content builder's pictures. The sonar draws into render texture 1
// (800 x 600), read back: the water's top row is 0x1E90FF; with 10 feet of
// water under a depth scale of 40 the bottom columns are 0x0C1B1E from
// y = 600 x 10 / 40 = 150 down; the depth pointer (the builder's flat
// 0xF0F0A0 arrow, bottom-aligned) ends at 600 - 600 (1 - 10/40)^2 = 262.5.
// The open map shows the set's GPS material (the builder's flat 0x4F8F3F)
// through the screen's transparent window, and black without one.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "hud_content.h"
#include "menu_content.h"
#include "panel_content.h"
#include "render/device_textures.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

class FishFinderPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_fish_finder_pixels");
    ASSERT_TRUE(m_folder->ok());
    m_savedTargets = renderTargetConfig;
    renderTargetConfig = {};
    renderTargetConfig.renderTextureCount = 2;
    renderTargetConfig.renderTextureSize[0][0] = 256;
    renderTargetConfig.renderTextureSize[0][1] = 256;
    renderTargetConfig.renderTextureSize[1][0] = 800;
    renderTargetConfig.renderTextureSize[1][1] = 600;
    setTextureRecoveryHook(nullptr);
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
    CMini3D::allocTextureCache(128);
    for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
      writeFile(file.name, file.bytes);
    }
    writeFile("art\\ui\\hud_elements.tex", hud_content::hudElementsTextureFile());
    for (const panel_content::SPanelPicture& picture : panel_content::panelPictures()) {
      writeFile(picture.file, panel_content::panelPictureFile(picture));
    }
    for (const SMenuTexture& texture : menuTextures()) writeFile(texture.file, menuTextureFile(texture));
    for (const auto& [name, bytes] : panel_content::panelMaterials()) writeFile(name, bytes);
    invalidateDiskPathCache();
    CMini3D::cacheStockTextures();
    CMini3D::setViewport(0, 0, kWidth, kHeight);
    setOverlayDrawing(&m_overlay);
    setHudGame(&m_game);
    gHudHeroAngler = &m_angler;
    m_angler.state = 1;
    m_angler.inBoat = true;
    m_game.depth = [](float, float) { return 10.0f; };
    m_game.lowest = -40.0f;
    m_game.setName = setName();
    m_root.build();
    m_root.reset();
    String error;
    ASSERT_TRUE(m_root.loadResources(&error, 0)) << error.c_str();
  }

  void TearDown() override {
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
    setOverlayDrawing(nullptr);
    m_root.release();
    CMini3D::freeTextureCache();
    stopOffscreenDrawing();
    renderTargetConfig = m_savedTargets;
    m_folder.reset();
  }

  /// The loaded set's name: the builder's first set has a GPS map.
  virtual const char* setName() const { return "MAINMENU_OUTDOOR"; }

  static void expectNear(uint32_t actual, uint32_t expected, const char* what) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t a = static_cast<int32_t>((actual >> shift) & 0xFF);
      const int32_t e = static_cast<int32_t>((expected >> shift) & 0xFF);
      EXPECT_NEAR(a, e, 1) << what << ": " << std::hex << actual << " against " << expected;
    }
  }

  std::optional<CTestWorkingFolder> m_folder;
  SRenderTargetConfig m_savedTargets = {};
  CHudTestOverlay m_overlay;
  CFakeHudGame m_game;
  CFakeHudAngler m_angler;
  CHudRootElement m_root;
};

TEST_F(FishFinderPixelTest, SonarPictureInRenderTexture1) {
  HUDFishFinder& finder = m_root.fishFinder;
  finder.fishFinderMode = 1;
  finder.openMap();
  CMini3D::beginScene();
  finder.renderSonar();
  const SImage image = readRenderTextureImage(g_renderTargets.renderTextures[1], 800, 600);
  auto at = [&](int32_t x, int32_t y) { return image[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]; };
  for (int32_t x : {0, 100, 399, 700, 799}) expectNear(at(x, 0), 0x1E90FF, "top row");
  for (int32_t x : {4, 100, 250, 550, 795}) {
    expectNear(at(x, 152), 0x0C1B1E, "bottom column just below 150");
    expectNear(at(x, 599), 0x0C1B1E, "bottom column at the lower edge");
    EXPECT_NE(at(x, 147), 0x0C1B1Eu) << "water above the bottom line at x " << x;
  }
  // The pointer: 133 wide centred at 400, its lower end at 262.5.
  expectNear(at(380, 261), 0xF0F0A0, "pointer just above its end");
  EXPECT_NE(at(380, 264), 0xF0F0A0u);
  EXPECT_NE(at(380, 264) & 0xFFFFFF, 0xF0F0A0u);
}

// Draws the open map over grey and reads the screen back.
SImage drawOpenMap(HUDFishFinder& finder) {
  finder.startPosition = CVector(0, 0, 0);
  finder.openMap();
  finder.openFraction = 1.0f;
  finder.update(0.0f);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF808080);
  finder.draw();
  CMini3D::endScene();
  return readRenderTextureImage(g_renderer.masterBackBuffer, kWidth, kHeight);
}

TEST_F(FishFinderPixelTest, OpenMapShowsTheSetsMaterial) {
  ASSERT_NE(m_root.fishFinder.gpsMapMaterial, nullptr);
  const SImage image = drawOpenMap(m_root.fishFinder);
  auto at = [&](float x, float y) {
    return image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  };
  expectNear(at(170.0f, 640.0f), 0x4F8F3F, "map, lower left");
  expectNear(at(300.0f, 645.0f), 0x4F8F3F, "map, lower right");
}

// A 400 x 520-ft lake (x -200..200, z -260..260) under the 1,200-ft window
// about an angler at the origin: the map shows the lake over x 209.8..271.5
// and y 529.8..609.9 of the display (148.16, 477.36)-(333.09, 662.29), and
// past its edges the land at its edge going on (the builder's map is one
// flat land colour), where black read as half the map missing.
TEST_F(FishFinderPixelTest, SmallLakeMapsEdgeGoesOnPastTheSetsBounds) {
  m_game.worldMin = CVector(-200, -50, -260);
  m_game.worldMax = CVector(200, 50, 260);
  const SImage image = drawOpenMap(m_root.fishFinder);
  auto at = [&](float x, float y) {
    return image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  };
  expectNear(at(240.0f, 535.0f), 0x4F8F3F, "over the lake, north of the boat");
  expectNear(at(265.0f, 600.0f), 0x4F8F3F, "over the lake, lower right of the boat");
  expectNear(at(170.0f, 560.0f), 0x4F8F3F, "west of the lake");
  expectNear(at(300.0f, 560.0f), 0x4F8F3F, "east of the lake");
  expectNear(at(240.0f, 500.0f), 0x4F8F3F, "north of the lake");
  expectNear(at(240.0f, 640.0f), 0x4F8F3F, "south of the lake");
  expectNear(at(160.0f, 490.0f), 0x4F8F3F, "north-west, past a corner");
}

class FishFinderNoMapPixelTest : public FishFinderPixelTest {
 protected:
  const char* setName() const override { return "NOMAP_SET"; }
};

TEST_F(FishFinderNoMapPixelTest, OpenMapWithoutTheSetsMaterialIsBlack) {
  EXPECT_EQ(m_root.fishFinder.gpsMapMaterial, nullptr);
  const SImage image = drawOpenMap(m_root.fishFinder);
  auto at = [&](float x, float y) {
    return image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  };
  // Inside the display rectangle (148.16, 477.36)-(333.09, 662.29), away
  // from the boat, the start marker and the north arrow: the black map.
  expectNear(at(170.0f, 640.0f), 0x000000, "map, lower left");
  expectNear(at(300.0f, 645.0f), 0x000000, "map, lower right");
  // The frame outside the window: the screen picture's flat colour.
  expectNear(at(241.0f, 461.0f), 0x283038, "frame above the window");
}

}  // namespace

namespace {

// Every level kind finds all it caches among the builder's pictures, the
// trophy room's six in the AQUARIUM level included.
TEST_F(FishFinderPixelTest, EveryLevelKindLoadsFromTheBuildersPictures) {
  for (int32_t kind = 0; kind <= 10; ++kind) {
    SCOPED_TRACE(kind);
    m_game.kind = kind;
    m_root.reset();
    String error;
    EXPECT_TRUE(m_root.loadResources(&error, 0)) << error.c_str();
  }
}

}  // namespace
