// Texture files drawn through the texture cache on the OpenGL device (SDL's
// offscreen driver on Mesa): each loadable format reads back as its texels,
// the detail option shows the second level, and render textures round-trip
// the master back buffer with their top row at v = 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/texture_cache.h"
#include "render_fixtures/texture_writer.h"
#include "sys/d3d9/gl_device.h"

using render_fixtures::CTextureWriter;
using render_fixtures::STextureHeader;

namespace {

// Takes textures the whole way from bytes to pixels: a test writes a file into a temporary art
// folder, caches it by name, draws it as a screen-space quad, then locks the master back buffer
// and compares texels. Other tests skip the file and clear or copy into render targets, which are
// locked and read the same way. The fixture starts a real device per test and resets the shared
// globals (render state, renderer table, target configuration, detail option), because they
// outlive a test. Drawing goes between beginScene and endScene, and the readback follows endScene.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// One vertex already in pixel coordinates. polyListIndexed gets only a pointer and a count, so
// field order and the 32-byte size are part of the contract with the renderer.
struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

class TexturePixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already set in the environment, so the tests can also be
    // run with another one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    m_folder.emplace("vellicor_texture_pixels");
    ASSERT_TRUE(m_folder->ok());
    setRenderSystemFactory(nullptr);
    clearRendererTable();
    resetRendererState();
    resetRenderStateCache();
    g_renderHooks = {};
    renderTargetConfig = {};
    // The one render texture has the size of the window, so a copy of the back buffer maps pixel
    // to texel.
    renderTargetConfig.renderTextureCount = 1;
    renderTargetConfig.renderTextureSize[0][0] = kWidth;
    renderTargetConfig.renderTextureSize[0][1] = kHeight;
    // Full detail, so the first level of a file is the one drawn. The test of the second level
    // lowers it after this.
    g_textureDetail = 1;
    setTextureRecoveryHook(nullptr);
    CMini3D::resetRenderState();
    CMini3D::init();
    CMini3D::allocTextureCache(32);
    displayMode = 1;
    gameResolutionWidth = kWidth;
    gameResolutionHeight = kHeight;
    createMainWindow();
    String error;
    ASSERT_TRUE(CMini3D::startGraphics(&error)) << error.c_str();
  }

  void TearDown() override {
    // The cache goes first, while the device that holds its textures is still open.
    CMini3D::freeTextureCache();
    CMini3D::closeDevice();
    CMini3D::shutdown();
    shutdownMainWindow();
    g_renderHooks = {};
    renderTargetConfig = {};
    g_textureDetail = 1;
    CMini3D::resetRenderState();
    m_folder.reset();
  }

  // Writes header and texels to art/name. A failed open ends only this function, since ASSERT
  // returns from the function it stands in; the test then goes on.
  static void writeTexture(const std::string& name, const STextureHeader& header,
                           const std::vector<uint8_t>& texels) {
    CTextureWriter writer;
    writer.file(header, texels);
    std::filesystem::create_directories("art");
    FILE* file = std::fopen(("art/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(writer.bytes.data(), 1, writer.bytes.size(), file);
    std::fclose(file);
    // The file was made behind the path cache's back, so a lookup remembered from before it
    // existed has to be dropped.
    invalidateDiskPathCache();
  }

  // A white quad over pixels [0, size) x [0, size) sampling uv 0..1 from
  // stage 0 with point filtering.
  static void drawQuad(float size) {
    CMini3D::setTextureFilter(1, 0);
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges lie half a pixel outside.
    // Size 16 gives edges at -0.5 and 15.5, which cover pixels 0 to 15 exactly.
    const float e = size - 0.5f;
    // The rhw of 0.5 is the same at all four corners, so u and v run linearly across the quad
    // without perspective.
    const SScreenVertex v[4] = {
        {-0.5f, -0.5f, 2.0f, 0.5f, 0xFFFFFFFF, 0, 0, 0},
        {e, -0.5f, 2.0f, 0.5f, 0xFFFFFFFF, 0, 1, 0},
        {e, e, 2.0f, 0.5f, 0xFFFFFFFF, 0, 1, 1},
        {-0.5f, e, 2.0f, 0.5f, 0xFFFFFFFF, 0, 0, 1},
    };
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CMini3D::setCullMode(2);  // none: the quad turns clockwise on screen
    CMini3D::polyListIndexed(v, 4, indices, 2);
  }

  // 0x00RRGGBB of a texel, whether the texture holds bytes or half floats.
  static uint32_t texelOf(IRenderTexture* texture, int32_t x, int32_t y) {
    // The surface's own format picks the decoding, so callers need not know which kind of buffer
    // the device made.
    SSurfaceDesc desc = {};
    texture->getLevelDesc(0, &desc);
    SLockedRect locked = {};
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    // Rows lie pitch bytes apart, which may be more than width times the texel size.
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    uint32_t c = 0;
    if (desc.format == kFmtA16B16G16R16F) {
      uint16_t half[4];
      std::memcpy(half, row + 8 * x, sizeof(half));
      for (int32_t i = 0; i < 3; ++i) {
        // Half floats can lie outside 0 to 1, so the value is clamped before it is scaled to a
        // byte. A half of 0.5 gives 127.5, which lround turns into 128.
        const float value = std::clamp(halfToFloat(half[i]), 0.0f, 1.0f);
        // Halves come in the order red, green, blue, alpha, so i = 0 shifts by 16, i = 1 by 8 and
        // i = 2 by 0.
        c |= static_cast<uint32_t>(std::lround(value * 255.0f)) << (16 - 8 * i);
      }
    } else {
      // The four bytes are stored blue first, so on a little-endian machine they load directly as
      // 0xAARRGGBB; the mask at the end drops the alpha.
      std::memcpy(&c, row + 4 * x, 4);
    }
    texture->unlockRect(0);
    return c & 0xFFFFFF;
  }
  static uint32_t masterPixel(int32_t x, int32_t y) {
    return texelOf(g_renderer.masterBackBuffer, x, y);
  }

  // Optional so that SetUp can create the folder and TearDown can remove it at a chosen point,
  // after the device is closed.
  std::optional<CTestWorkingFolder> m_folder;
};

::testing::AssertionResult near(uint32_t actual, uint32_t expected) {
  // Compares blue, green and red separately and lets each differ by one step, which absorbs
  // rounding in decoding and conversion. For 0xAA0055, 0xAB0054 passes and 0xAC0055 fails. Alpha
  // is ignored.
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const int32_t a = static_cast<int32_t>((actual >> shift) & 0xFF);
    const int32_t e = static_cast<int32_t>((expected >> shift) & 0xFF);
    if (a - e > 1 || e - a > 1) {
      char text[64];
      std::snprintf(text, sizeof(text), "0x%06X for 0x%06X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// One texture file and the colours expected from its top row. The name ends in .tga as a material
// would give it; the test writes the file itself under .tex.
struct SFormatCase {
  const char* name;
  STextureHeader header;
  std::vector<uint8_t> texels;
  uint32_t row0[4];  ///< 0x00RRGGBB of texels (0, 0) to (3, 0)
};

// Repeats one row of colours, lowest byte first, so 0xFF102030 becomes 30 20 10 FF. With a single
// colour and rows set to the texel count it fills a whole level.
std::vector<uint8_t> argbRow(std::initializer_list<uint32_t> colours, int32_t rows) {
  std::vector<uint8_t> out;
  for (int32_t r = 0; r < rows; ++r) {
    for (uint32_t c : colours) {
      for (int32_t b = 0; b < 4; ++b) {
        out.push_back(static_cast<uint8_t>(c >> (8 * b)));
      }
    }
  }
  return out;
}

// Appends the block the given number of times; with a block of one row, four times makes a 4 x 4
// image of equal rows.
std::vector<uint8_t> repeat(const std::vector<uint8_t>& block, int32_t times) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < times; ++i) {
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<SFormatCase> formatCases() {
  std::vector<SFormatCase> cases;
  cases.push_back({"32-bit.tga", {3, 4, 4, 0, 0, 0, 0},
                   argbRow({0xFF102030, 0xFF405060, 0x80FF0000, 0xFF00FF00}, 4),
                   {0x102030, 0x405060, 0xFF0000, 0x00FF00}});
  // Palette index i: (3i, 5i, 7i); indices 1, 2, 40, 50; opacity all 255.
  std::vector<uint8_t> palette(768);
  // The casts wrap at 256. Index 40 gives 120, 200 and 280 - 256 = 24, which is 0x78C818; index 50
  // gives 150, 250 and 350 - 256 = 94, which is 0x96FA5E.
  for (int32_t i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>(3 * i);
    palette[3 * i + 1] = static_cast<uint8_t>(5 * i);
    palette[3 * i + 2] = static_cast<uint8_t>(7 * i);
  }
  std::vector<uint8_t> indices = repeat({1, 2, 40, 50}, 4);
  // The file holds 768 palette bytes, then 16 indices, then 16 opacity bytes. The order matters,
  // as nothing between the parts marks where one ends.
  std::vector<uint8_t> paletted = palette;
  paletted.insert(paletted.end(), indices.begin(), indices.end());
  const std::vector<uint8_t> opacity(16, 255);
  paletted.insert(paletted.end(), opacity.begin(), opacity.end());
  cases.push_back({"opacity.tga", {2, 4, 4, 0, 0, 0, 0}, paletted,
                   {0x030507, 0x060A0E, 0x78C818, 0x96FA5E}});
  // Luminance and alpha: grey L in all three channels.
  cases.push_back({"normal.tga", {47, 4, 4, 0, 0, 0, 0},
                   repeat({0x10, 0xFF, 0x80, 0xFF, 0xF0, 0x00, 0x44, 0x80}, 4),
                   {0x101010, 0x808080, 0xF0F0F0, 0x444444}});
  // Red and blue end colours, top-row indices 0, 1, 2, 3.
  const std::vector<uint8_t> colours = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  // The end colours are 5-6-5 words, low byte first: 0xF800 is red and 0x001F blue. The first is
  // the larger, which selects the mode with two blended colours. 0xE4 holds the indices 0, 1, 2, 3
  // from the low bits up; index 2 is two thirds red and one third blue, (170, 0, 85) or 0xAA0055.
  cases.push_back({"dxt1.tga", {43, 4, 4, 0, 0, 0, 0}, colours,
                   {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}});
  // A DXT3 block starts with 8 bytes of 4-bit alpha, here all opaque, followed by the same colour
  // block.
  std::vector<uint8_t> dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  dxt3.insert(dxt3.end(), colours.begin(), colours.end());
  cases.push_back({"dxt3.tga", {23, 4, 4, 0, 0, 0, 0}, dxt3,
                   {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}});
  // A DXT5 block starts with two end alphas and 48 bits of indices. Zero indices pick the first
  // end, 255, for all 16 texels.
  std::vector<uint8_t> dxt5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), colours.begin(), colours.end());
  cases.push_back({"dxt5.tga", {50, 4, 4, 0, 0, 0, 0}, dxt5,
                   {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}});
  return cases;
}

TEST_F(TexturePixelTest, EachFormatReadsBackAsItsTexels) {
  for (const SFormatCase& c : formatCases()) {
    std::string file = c.name;
    // The cache is asked for the .tga name while only the .tex file exists, so the change of
    // extension is tested too.
    file.replace(file.size() - 4, 4, ".tex");
    writeTexture(file, c.header, c.texels);
    STextureRef ref = {};
    ref.setName(c.name);
    CMini3D::cacheTextureChecked(&ref);
    CMini3D::beginScene();
    // None of the expected colours lies within one step of black, so a quad that was not drawn
    // cannot pass.
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    CMini3D::selectTexture(&ref, 0);
    drawQuad(16);
    CMini3D::endScene();
    for (int32_t x = 0; x < 4; ++x) {
      // Each of the 4 texels covers 4 pixels of the 16-pixel quad. Texel 3 covers pixels 12 to 15
      // and is read at 14, away from the borders between texels.
      EXPECT_TRUE(near(masterPixel(4 * x + 2, 2), c.row0[x])) << c.name << " texel " << x;
    }

  }
}

// A 64 x 64 texture of two levels, red then green: below full detail only
// the green second level is read and drawn.
TEST_F(TexturePixelTest, DetailBelowFullShowsTheSecondLevel) {
  // Used with one colour and one row per texel: 4096 red texels for the first level, then 1024
  // green ones for the second.
  std::vector<uint8_t> texels = argbRow({0xFFFF0000}, 64 * 64);
  const std::vector<uint8_t> second = argbRow({0xFF00FF00}, 32 * 32);
  texels.insert(texels.end(), second.begin(), second.end());
  // The fifth header value is the last level's number: 1 for two levels, where the single-level
  // files have 0.
  writeTexture("levels.tex", {3, 64, 64, 0, 1, 0, 0}, texels);
  // Set before the texture is cached, because the option takes effect when the file is read.
  g_textureDetail = 0;
  STextureRef ref = {};
  ref.setName("levels.tga");
  CMini3D::cacheTextureChecked(&ref);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  CMini3D::selectTexture(&ref, 0);
  // 32 pixels show the 32 x 32 second level one to one.
  drawQuad(32);
  CMini3D::endScene();
  EXPECT_EQ(masterPixel(5, 5), 0x00FF00u);
}

// The master back buffer copied into render texture 0 and drawn back from it
// through its cache name: red top rows stay on top (v = 0 is the top row).
TEST_F(TexturePixelTest, BackBufferCopyRoundTripsThroughARenderTexture) {
  CMini3D::beginScene();
  // Blue below and red on top make the image uneven from top to bottom, so a flipped copy would
  // swap the two colours read back.
  CMini3D::clearWithColour(1 | 2, 0xFF0000FF);
  CMini3D::setColorARGB(0xFFFF0000);
  CMini3D::drawRect(0, 0, kWidth - 1, 7);
  CMini3D::endScene();
  // Four zeros stand for the current viewport, here the whole window.
  CMini3D::copyBackBufferToTexture(0, 0, 0, 0, 0, 0);
  IRenderTexture* target = g_renderTargets.renderTextures[0];
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(texelOf(target, 3, 2), 0xFF0000u);
  EXPECT_EQ(texelOf(target, 40, 30), 0x0000FFu);

  STextureRef ref = {};
  // A reserved name: the cache links it to render texture 0 and reads no file.
  ref.setName("renderTexture0");
  CMini3D::cacheTextureChecked(&ref);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000);
  CMini3D::selectTexture(&ref, 0);
  // The quad's 48 rows match the texture's 48, so pixel row 30 shows texel row 30. The width is
  // squeezed from 64 to 48, which does no harm because the colours change only from row to row.
  drawQuad(static_cast<float>(kHeight));  // 48 x 48 pixels from the 64 x 48 texture
  CMini3D::endScene();
  EXPECT_EQ(masterPixel(10, 2), 0xFF0000u);
  EXPECT_EQ(masterPixel(10, 30), 0x0000FFu);
}

// Drawing into a render texture between begin and end lands there, not in
// the master buffer, and the master buffer's viewport comes back.
TEST_F(TexturePixelTest, DrawingIntoARenderTextureStaysThere) {
  CMini3D::beginRenderToTexture(0, 0);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF00FF00);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  EXPECT_EQ(texelOf(g_renderTargets.renderTextures[0], 20, 20), 0x00FF00u);
  CMini3D::beginScene();
  // A different colour from the green in the render texture, so the two targets cannot be mistaken
  // for each other.
  CMini3D::clearWithColour(1 | 2, 0xFF000080);
  CMini3D::endScene();
  EXPECT_EQ(masterPixel(20, 20), 0x000080u);
  EXPECT_EQ(g_renderer.cachedViewport.width, static_cast<uint32_t>(kWidth));
}

}  // namespace

namespace {

// Every kind of render target on the OpenGL device, each with its depth
// surface; a shadow map and a shadow cube face drawn into read back what
// was cleared into them.
TEST_F(TexturePixelTest, EveryRenderTargetKindIsMadeAndDrawnInto) {
  SRenderTargetConfig& config = renderTargetConfig;
  config.renderTextureCount = 5;
  for (int32_t i = 0; i < 5; ++i) {
    config.renderTextureSize[i][0] = 32;
    config.renderTextureSize[i][1] = 16;
    // Gives each of the five render textures a different format setting, 0 to 4.
    config.renderTextureFormat[i] = i;
  }
  config.renderCubeMapCount = 1;
  config.renderCubeMapEdge[0] = 16;
  config.shadowMapCount = 2;
  // Two sizes on purpose: the shadow maps share one depth surface, which has to fit the larger, 64
  // x 64.
  config.shadowMapSize[0][0] = config.shadowMapSize[0][1] = 32;
  config.shadowMapSize[1][0] = config.shadowMapSize[1][1] = 64;
  config.shadowCubeMapCount = 1;
  config.shadowCubeMapEdge[0] = 16;
  config.dynamicTextureCount = 1;
  config.dynamicTextureSize[0][0] = config.dynamicTextureSize[0][1] = 8;
  config.volumeTextureCount = 1;
  config.volumeTextureSize[0][0] = config.volumeTextureSize[0][1] = config.volumeTextureSize[0][2] = 4;
  // The device started with the fixture's configuration, so the targets have to be made again for
  // the new one.
  CMini3D::allocRenderTargets();
  EXPECT_EQ(config.renderTextureCount, 5);
  EXPECT_EQ(config.shadowCubeMapCount, 1);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_NE(g_renderTargets.renderTextures[i], nullptr) << i;
  }
  EXPECT_NE(g_renderTargets.renderCubeMaps[0], nullptr);
  EXPECT_NE(g_renderTargets.dynamicTextures[0], nullptr);
  EXPECT_NE(g_renderTargets.volumeTextures[0], nullptr);
  SSurfaceDesc depth = {};
  g_renderTargets.shadowMapDepth->getDesc(&depth);
  EXPECT_EQ(depth.width, 64u);  // the largest shadow map

  CMini3D::beginShadowMapRender(1);
  CMini3D::beginScene();
  // The red byte 0x40 comes back as the float 64 / 255, about 0.251.
  CMini3D::clearWithColour(1 | 2, 0xFF400000);
  CMini3D::endScene();
  CMini3D::endShadowMapRender();
  SLockedRect locked = {};
  IRenderTexture* shadow = g_renderTargets.shadowMaps[1];
  ASSERT_EQ(shadow->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  float value = 0.0f;
  // A shadow map texel is read as one 32-bit float, and the first texel stands for the whole
  // cleared map.
  std::memcpy(&value, locked.bits, 4);
  shadow->unlockRect(0);
  EXPECT_NEAR(value, 64.0f / 255.0f, 1e-6f);

  // Face number 5 is the one locked below as kFaceNegativeZ.
  CMini3D::beginShadowCubeRender(0, 5);
  CMini3D::beginScene();
  // Another red than for the shadow map, 128 / 255 or about 0.502, so a value left over from the
  // first read cannot pass.
  CMini3D::clearWithColour(1 | 2, 0xFF800000);
  CMini3D::endScene();
  CMini3D::endShadowCubeRender();
  ASSERT_EQ(g_renderTargets.shadowCubeMaps[0]->lockRect(kFaceNegativeZ, 0, &locked, nullptr,
                                                          kLockReadOnly),
            kResultOk);
  std::memcpy(&value, locked.bits, 4);
  g_renderTargets.shadowCubeMaps[0]->unlockRect(kFaceNegativeZ, 0);
  EXPECT_NEAR(value, 128.0f / 255.0f, 1e-6f);
  // The master buffer is the target again, with its viewport.
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000080);
  CMini3D::endScene();
  // The far corner, pixel (63, 47): a viewport left at the cube face's 16 x 16 would not reach it.
  EXPECT_EQ(masterPixel(kWidth - 1, kHeight - 1), 0x000080u);
}

}  // namespace
