// Pixel checks of the grass on the OpenGL device (SDL's offscreen driver on
// Mesa): a blade loaded from a list, culled and drawn from a known camera,
// faces the camera at its projected width; a blade past the far LOD
// distance plus the transition is not drawn, and one inside the transition
// is drawn narrower.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_manager.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/grass.h"
#include "foliage_writer/foliage_effect_files.h"
#include "foliage_writer/grass_files.h"
#include "foliage_writer/image_writer.h"
#include "sys/d3d9/gl_device.h"

namespace {

constexpr int32_t kSize = 64;
constexpr uint32_t kBackground = 0xFF0000FFu;

class GrassPixelTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target),
              kResultOk);
    ASSERT_EQ(target->getSurfaceLevel(0, &surface), kResultOk);
    ASSERT_EQ(device->createDepthStencilSurface(kSize, kSize, kFmtD24S8, 0, false, &depth), kResultOk);
    setFoliageDevice(device);
    setArbGeometryDevice(&geometry);
    shaderFilesPreloader().release();
    for (const auto& file : foliage_writer::foliageEffectFiles()) {
      writeRaw(m_dir + "/fx/FoliageShaders/" + file.name, file.text);
    }
    shaderFilesPreloader().preload();
    const std::vector<uint8_t> image = foliage_writer::writeTga(4, 2, std::vector<uint32_t>(8, 0xFF20C020));
    writeRaw(m_dir + "/art/Grass/lake/blade.tga", std::string(image.begin(), image.end()));
  }
  void TearDown() override {
    grass.reset();
    shaderFilesPreloader().release();
    setArbGeometryDevice(nullptr);
    setFoliageDevice(nullptr);
    if (surface != nullptr) surface->release();
    if (target != nullptr) target->release();
    if (depth != nullptr) depth->release();
    if (device != nullptr) device->release();
    if (system != nullptr) system->release();
    CGrassKitRT::SetLodParameters(100.0f, 37.5f);
    CTempFolderTest::TearDown();
  }

  // Loads one blade at (x, 0, z) feet through a version-2 list with the
  // given far LOD distance.
  void loadBlade(float x, float z, int32_t maxDistance, bool shortened = false) {
    foliage_writer::SSffFile file;
    foliage_writer::SSffObject object;
    object.blades = {{{x * 12.0f, z * 12.0f, 0.0f}, {0, 0, 1}}};
    file.objects = {object};
    const std::vector<uint8_t> bytes = foliage_writer::writeSff(file);
    writeRaw(m_dir + "/art/Grass/lake/patch.sff", std::string(bytes.begin(), bytes.end()));
    writeRaw(m_dir + "/art/Grass/lake/lake.txt",
             "GRS2\npatch.sff\ntex=blade.tga\nmaxdistance=" + std::to_string(maxDistance) + "\n");
    grass = std::make_unique<CGrassKitSet>();
    m_shortened = shortened;
    grass->bladesShortened = [this] { return m_shortened; };
    ASSERT_TRUE(grass->Load("art\\Grass\\lake\\", "lake.txt"));
    ASSERT_EQ(grass->definitionCount(), 1);
    int32_t count = 0;
    SRegion* regions = grass->definition(0).GetRegions(&count);
    ASSERT_EQ(count, 1);
    size = regions[0].blades[0].size;
  }

  // Draws from (0, 1, 0) looking along +z, 90 degrees of view, no fog; the
  // blades' sway is still (time chosen so its sine is 0 at the blade).
  std::vector<uint32_t> draw(float swayPhase) {
    SFoliageViewState state;
    state.cameraPosition[1] = 1.0f;
    state.fogStart = 1000.0f;
    state.fogEnd = 2000.0f;
    state.aspect = 1.0f;
    state.fieldOfViewDegrees = 90.0f;
    state.time = -swayPhase;
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t column = 0; column < 3; ++column) {
      for (int32_t row = 0; row < 3; ++row) state.view[row * 4 + column] = axes[column][row];
      state.view[12 + column] = -state.cameraPosition[column];
    }
    state.view[15] = 1.0f;
    buildFoliageProjection(1.0f, 1.0f, 0.5f, 500.0f, state.projection);
    grass->Update(state);
    device->setRenderTarget(0, surface);
    device->setDepthStencilSurface(depth);
    device->setViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    device->beginScene();
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, kBackground, 1.0f, 0);
    grass->Render();
    device->endScene();
    std::vector<uint32_t> pixels(kSize * kSize);
    SLockedRect locked;
    EXPECT_EQ(surface->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    for (int32_t y = 0; y < kSize; ++y) {
      std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.bits) + y * locked.pitch, kSize * 4);
    }
    surface->unlockRect();
    return pixels;
  }

  // Covered pixels of a row: first and last x differing from the background.
  static bool span(const std::vector<uint32_t>& pixels, int32_t y, int32_t* first, int32_t* last) {
    *first = -1;
    for (int32_t x = 0; x < kSize; ++x) {
      if ((pixels[y * kSize + x] & 0xFFFFFF) != (kBackground & 0xFFFFFF)) {
        if (*first < 0) *first = x;
        *last = x;
      }
    }
    return *first >= 0;
  }
  static int32_t covered(const std::vector<uint32_t>& pixels) {
    int32_t count = 0;
    for (uint32_t p : pixels) count += (p & 0xFFFFFF) != (kBackground & 0xFFFFFF) ? 1 : 0;
    return count;
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderTexture* target = nullptr;
  IRenderSurface* surface = nullptr;
  IRenderSurface* depth = nullptr;
  CFoliageGeometryDevice geometry;
  std::unique_ptr<CGrassKitSet> grass;
  float size = 0.0f;
  bool m_shortened = false;
};

TEST_F(GrassPixelTest, ABladeFacesTheCameraAtItsProjectedWidth) {
  loadBlade(0.0f, 10.0f, 100);
  if (HasFatalFailure()) return;
  const std::vector<uint32_t> pixels = draw(1.0f);  // sin(time + (x + z) / 10) = 0
  // Foot 1 foot below the eye, 10 feet away: row 32 (1 + 0.1) = 35.2.
  // The texture is 4 x 2: the blade is 2 x size wide, size / 10 x 32 pixels
  // either side of the centre column.
  const float halfWidth = size / 10.0f * 32.0f;
  const int32_t row = 34;
  int32_t first = 0, last = 0;
  ASSERT_TRUE(span(pixels, row, &first, &last));
  EXPECT_NEAR(first, 32.0f - halfWidth, 2.0f);
  EXPECT_NEAR(last + 1, 32.0f + halfWidth, 2.0f);
  // Its top at 32 (1 - (size - 1) / 10) rows.
  const float top = 32.0f * (1.0f - (size - 1.0f) / 10.0f);
  int32_t highest = kSize;
  for (int32_t y = 0; y < kSize; ++y) {
    int32_t a, b;
    if (span(pixels, y, &a, &b)) {
      highest = y;
      break;
    }
  }
  EXPECT_NEAR(highest, top, 2.0f);
  // Nothing below the foot.
  EXPECT_FALSE(span(pixels, 37, &first, &last));
  // The texture's green, tinted by the bottom colour and lighting, shows.
  const uint32_t centre = pixels[row * kSize + 32];
  EXPECT_GE((centre >> 8) & 0xFF, (centre >> 16) & 0xFF);
}

TEST_F(GrassPixelTest, BladesPastFarLodPlusTransitionAreNotDrawn) {
  // 30 feet away: past 20 + 4, nothing.
  loadBlade(0.0f, 30.0f, 20);
  if (HasFatalFailure()) return;
  EXPECT_EQ(covered(draw(3.0f)), 0);
  // The same blade within 40 + 8: drawn.
  loadBlade(0.0f, 30.0f, 40);
  if (HasFatalFailure()) return;
  EXPECT_GT(covered(draw(3.0f)), 0);
  // 22 feet away with 20 + 4: halfway through the transition, half as
  // wide as it would be.
  loadBlade(0.0f, 22.0f, 20);
  if (HasFatalFailure()) return;
  const std::vector<uint32_t> pixels = draw(2.2f);
  const float halfWidth = 0.5f * size / 22.0f * 32.0f;
  const int32_t row = 32;  // the foot at 32 (1 + 1 / 22) = 33.45, the top two rows higher
  int32_t first = 0, last = 0;
  ASSERT_TRUE(span(pixels, row, &first, &last));
  EXPECT_NEAR(first, 32.0f - halfWidth, 2.0f);
  EXPECT_NEAR(last + 1, 32.0f + halfWidth, 2.0f);
}

// A blade whose texture's top rows are transparent, drawn no taller than
// the rows that can pass the alpha test and a row more, covers the very
// pixels the whole blade does, in the same colours (its colours, texture
// rows and throw are the whole blade's at the height drawn), swaying or not.
TEST_F(GrassPixelTest, AShortenedBladeDrawsTheSamePixelsAsTheWholeOne) {
  // 8 x 16: rows 0-9 transparent, then blades of several greens with
  // transparent gaps, one texel of alpha 84 (dropped) in row 9.
  std::vector<uint32_t> texels(8 * 16, 0x00306020u);
  texels[9 * 8 + 3] = 0x54FFFFFFu;
  for (int32_t y = 10; y < 16; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      if ((x + y) % 3 == 0) continue;
      texels[y * 8 + x] = 0xFF000000u | static_cast<uint32_t>(40 + 20 * x) << 16 | static_cast<uint32_t>(100 + 10 * y) << 8 | 30u;
    }
  }
  const std::vector<uint8_t> image = foliage_writer::writeTga(8, 16, texels);
  writeRaw(m_dir + "/art/Grass/lake/blade.tga", std::string(image.begin(), image.end()));
  for (const float phase : {1.0f, 0.3f}) {
    // Near the camera: many pixels whatever the blade's drawn height.
    loadBlade(0.0f, 4.0f, 100, false);
    if (HasFatalFailure()) return;
    EXPECT_FLOAT_EQ(grass->definition(0).DrawnHeight(), 1.0f);
    const std::vector<uint32_t> whole = draw(phase);
    m_shortened = true;
    const std::vector<uint32_t> shortened = draw(phase);
    EXPECT_FLOAT_EQ(grass->definition(0).DrawnHeight(), 1.0f - 9.0f / 16.0f);
    EXPECT_GT(covered(whole), 50) << phase << " " << size;
    EXPECT_EQ(covered(shortened), covered(whole)) << phase;
    int32_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != shortened[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << phase;
    // And back to whole blades, built again.
    m_shortened = false;
    EXPECT_EQ(draw(phase), whole) << phase;
    EXPECT_FLOAT_EQ(grass->definition(0).DrawnHeight(), 1.0f);
  }
}

}  // namespace
