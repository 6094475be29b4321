// What a light hands the drawing layer, on the recording device: projector,
// light colour and direction, light textures and the point light; its shadow
// priority from the camera; and the caching of the default light textures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/matrix4.h"
#include "render/mini3d_test_util.h"
#include "render/shader_constants.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "world/light_info.h"

namespace {

// Starts the recording device with a texture cache of 32 and empty light texture slots for each
// test, so whatever the tests read back from g_mini3d, g_stateCache and the stage record comes
// from their own calls.
class LightRenderTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    resetShaderConstants();
    startGraphics();
    CMini3D::allocTextureCache(32);
    CBasicLightInfo::clearTextureSlots();
  }
  // Undoes SetUp in reverse: the light slots go before the texture cache, and the cache before the
  // device.
  void TearDown() override {
    CBasicLightInfo::clearTextureSlots();
    CMini3D::freeTextureCache();
    CMini3DTest::TearDown();
  }

  // A light texture slot holding a 2 x 2 picture in memory.
  static STextureRef* cachedSlot(const char* name) {
    STextureRef* slot = CBasicLightInfo::findTexture(name);
    STextureEntry image = {};
    image.format = 3;
    image.width = 2;
    image.height = 2;
    // 2 x 2 pixels at 4 bytes each make the 16 bytes, all zero.
    image.pixels = static_cast<uint8_t*>(std::calloc(1, 16));
    CMini3D::setTextureFromMemory(slot, &image);
    return slot;
  }

  // Evaluates one automatic shader constant and returns just the floats it wrote, so a test can
  // check their number as well as their values.
  static std::vector<float> constant(uint32_t id) {
    float out[kShaderConstantMaxFloats] = {};
    const int32_t n = computeAutoShaderConstant(id, out);
    return std::vector<float>(out, out + n);
  }
};

TEST_F(LightRenderTest, ApplyToRendererSetsProjectorColourTexturesAndPointLight) {
  CBasicLightInfo light;
  light.lightType = kLightFakeSpot;
  light.center = CVector(3.0f, 4.0f, 5.0f);
  light.size = CVector(2.0f, 6.0f, 4.0f);
  light.orient = CEulerAngles(0.0f, kMathHalfPi, 0.0f);  // z axis turned to +x
  light.color = 0x804020;
  light.intensity = 2.0f;
  // Has to follow center, size and orient, since it builds the matrices applyToRenderer hands
  // over. For a fake spot it also sets fallOff to half the box diagonal: half sizes 1, 3 and 2
  // give sqrt(14), about 3.74.
  light.deriveSize();
  light.setFalloffTexturePtr(cachedSlot("lights\\fall.tga"));
  light.setLightTexturePtr(cachedSlot("lights\\beam.tga"));
  clearTextureStageRecord();
  light.applyToRenderer();

  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(g_mini3d.projectorMatrix[i], light.worldToLight[i]) << i;
  }
  float expected[16];
  // Vectors are rows here, so the world-to-light step stands on the left and the projection on the
  // right.
  multiplyMatrix4(expected, light.worldToLight, light.projection);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(g_mini3d.projectorTextureMatrix[i], expected[i]) << i;
  }
  // 0x80 is 128, and with intensity 2 it comes to about 1.004. The value above 1 must arrive
  // unclamped.
  const float red = 128.0f * 2.0f / 255.0f;
  const float green = 64.0f * 2.0f / 255.0f;
  const float blue = 32.0f * 2.0f / 255.0f;
  float r = 0, g = 0, b = 0;
  CMini3D::getLightColor(&r, &g, &b, 0);
  EXPECT_FLOAT_EQ(r, red);
  EXPECT_FLOAT_EQ(g, green);
  EXPECT_FLOAT_EQ(b, blue);
  float direction[3];
  // The light's direction is its z axis, which the quarter turn about y has moved onto world +x.
  CMini3D::getLightDirection(direction, 0);
  EXPECT_NEAR(direction[0], 1.0f, 1e-6f);
  EXPECT_NEAR(direction[1], 0.0f, 1e-6f);
  EXPECT_NEAR(direction[2], 0.0f, 1e-6f);

  EXPECT_EQ(g_textureStageRecord[8], light.falloffTexture->slot);
  EXPECT_EQ(g_textureStageRecord[35], light.lightTexture->slot);
  EXPECT_EQ(g_stateCache.slotAddressFlags[8], 3u);
  EXPECT_EQ(g_stateCache.slotAddressFlags[35], 3u);

  // The fake spot's eye: the top face's centre, 3 feet up its y axis (still
  // world +y after a turn about y).
  EXPECT_NEAR(g_mini3d.pointLightPosition[0], 3.0f, 1e-5f);
  EXPECT_NEAR(g_mini3d.pointLightPosition[1], 7.0f, 1e-5f);
  EXPECT_NEAR(g_mini3d.pointLightPosition[2], 5.0f, 1e-5f);
  const std::vector<float> omni = constant(16);
  ASSERT_EQ(omni.size(), 4u);
  // The fourth float carries the reach that deriveSize worked out.
  EXPECT_FLOAT_EQ(omni[3], light.fallOff);
  const std::vector<float> omniColour = constant(21);
  ASSERT_EQ(omniColour.size(), 3u);
  EXPECT_FLOAT_EQ(omniColour[0], red);
  EXPECT_FLOAT_EQ(omniColour[1], green);
  EXPECT_FLOAT_EQ(omniColour[2], blue);
}

TEST_F(LightRenderTest, ALightWithoutTexturesStillClampsItsStages) {
  CBasicLightInfo light;
  light.deriveSize();
  // Zeroed first so that the 3 expected below can only come from this applyToRenderer call. The
  // stage record is cleared for the same reason: with null textures nothing may be selected.
  g_stateCache.slotAddressFlags[8] = 0;
  g_stateCache.slotAddressFlags[35] = 0;
  clearTextureStageRecord();
  light.applyToRenderer();
  EXPECT_EQ(g_textureStageRecord[8], 0);
  EXPECT_EQ(g_textureStageRecord[35], 0);
  EXPECT_EQ(g_stateCache.slotAddressFlags[8], 3u);
  EXPECT_EQ(g_stateCache.slotAddressFlags[35], 3u);
}

// The camera at (0, 0, -10) looking along +z.
TEST_F(LightRenderTest, ShadowPriorityFallsWithDistanceAndSize) {
  const float camera[3] = {0.0f, 0.0f, -10.0f};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setCameraPosition(camera);
  CMini3D::setViewMatrix(identity);
  CBasicLightInfo light;
  light.lightType = kLightOmni;
  light.center = CVector(0.0f, 0.0f, 10.0f);  // 20 feet ahead
  light.size = CVector(2.0f, 2.0f, 2.0f);
  light.deriveSize();
  // The box centre is 20 feet deep and half the diagonal of a 2-foot cube is sqrt(3), so s is
  // about 21.73 and the priority about 4.60.
  EXPECT_NEAR(light.getShadowPriority(), 100.0f / (20.0f + std::sqrt(3.0f)), 1e-4f);
  // Read directly by getShadowPriority, so deriveSize need not run again; the result drops to
  // about -195.4.
  light.projectorFlag = 1;
  EXPECT_NEAR(light.getShadowPriority(), 100.0f / (20.0f + std::sqrt(3.0f)) - 200.0f, 1e-3f);
  // A small light at the camera: s below 1.
  light.center = CVector(0.0f, 0.0f, -10.0f);
  light.size = CVector(0.5f, 0.5f, 0.5f);
  light.deriveSize();
  // Depth 0 plus a half diagonal of about 0.43 stays below 1. projectorFlag is still 1, so an
  // exact 0 also shows that the early return comes before the 200 is taken off.
  EXPECT_EQ(light.getShadowPriority(), 0.0f);
}

TEST_F(LightRenderTest, DefaultTexturesCacheFromTheirFilesOrWarnEach) {
  CTestWorkingFolder folder{"light_textures"};
  ASSERT_TRUE(folder.ok());
  setTextureDeviceHooks(nullptr);
  invalidateDiskPathCache();
  CStrList warnings;
  // The working folder is still empty, so every default texture fails and each one must leave its
  // own warning.
  EXPECT_FALSE(CBasicLightInfo::cacheDefaultTextures(&warnings));
  ASSERT_EQ(warnings.getCount(), kDefaultLightTextureCount);
  for (int32_t i = 0; i < warnings.getCount(); ++i) {
    EXPECT_NE(std::strstr(warnings.get(i), "default_"), nullptr) << warnings.get(i);
  }

  for (const render_fixtures::SContentFile& file : render_fixtures::defaultLightTextureFiles()) {
    std::string path = file.name;
    for (char& c : path) {
      // Content names use backslashes, which not every platform treats as a folder separator; with
      // slashes, parent_path finds the folder to create.
      if (c == '\\') c = '/';
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
  }
  // Paths were looked up while the files were missing, so the cache is dropped again before the
  // second try.
  invalidateDiskPathCache();
  CStrList none;
  EXPECT_TRUE(CBasicLightInfo::cacheDefaultTextures(&none));
  EXPECT_EQ(none.getCount(), 0);
  for (int32_t i = 0; i < kDefaultLightTextureCount; ++i) {
    STextureRef* ref = defaultLightTexture(static_cast<EDefaultLightTexture>(i));
    EXPECT_TRUE(CMini3D::isTextureLoaded(ref)) << ref->name;
  }
  // A spot light's textures now select.
  CBasicLightInfo spot;
  spot.lightType = kLightSpot;
  spot.size = CVector(4.0f, 4.0f, 8.0f);
  // Size (4, 4, 8) gives fallOff 8, aspect 1 and focalLength 18 * 16 / 4 = 72.
  spot.deriveSize();
  spot.setDefaultTextures();
  clearTextureStageRecord();
  spot.applyToRenderer();
  EXPECT_EQ(g_textureStageRecord[8],
            defaultLightTexture(EDefaultLightTexture::SpotFalloff)->slot);
  EXPECT_EQ(g_textureStageRecord[35], defaultLightTexture(EDefaultLightTexture::Spot)->slot);
  // Releases the loaded defaults while the texture cache still exists; TearDown frees it.
  for (int32_t i = 0; i < kDefaultLightTextureCount; ++i) {
    CMini3D::releaseTextureRef(defaultLightTexture(static_cast<EDefaultLightTexture>(i)));
  }
}

TEST_F(LightRenderTest, ResetTrapezoidConstantsLoadsTheIdentity) {
  // Deliberately far from the identity, so the check below fails if the reset leaves constant 52
  // alone. The blend and render flags are likewise preset to values that must change.
  const float skew[16] = {2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  CMini3D::setShaderConstant(52, skew, 16);
  CMini3D::setShaderMode(9);
  CMini3D::setDestBlend(1);
  g_mini3d.renderFlags = 0;
  CBasicLightInfo light;
  light.resetTrapezoidConstants();
  const std::vector<float> screen = constant(52);
  ASSERT_EQ(screen.size(), 16u);
  for (int32_t i = 0; i < 16; ++i) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    EXPECT_EQ(screen[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  }
  EXPECT_EQ(g_mini3d.renderFlags, 0xC0u);
  EXPECT_EQ(g_mini3d.destBlend, 0u);
}

}  // namespace
