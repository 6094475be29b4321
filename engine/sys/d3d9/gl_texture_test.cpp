// Textures on the OpenGL device as the texture cache and render targets use
// them: block-compressed formats by their block rules (with the context's
// decoder and with decoding at upload), the mip level a drawn size selects,
// cube faces as Direct3D orients them, every render-target format, and
// render targets whose memory waits for their first use.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/d3d9/dxt_decode.h"
#include "sys/d3d9/gl_device.h"

namespace {

struct STlVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
constexpr SVertexElement kTlElements[] = {
    {0, 0, kDeclFloat4, 0, kUsagePosition, 0},
    {0, 16, kDeclColor, 0, kUsageColor, 0},
    {0, 24, kDeclFloat2, 0, kUsageTexCoord, 0},
    kDeclEnd,
};

// x in [-0.5, width - 0.5] spans the viewport (vc[0].xy the target size).
const char* const kTlVertexShader =
    "in vec4 inPosition;\n"
    "in vec2 inTexCoord0;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = vec4((inPosition.x + 0.5) / vc[0].x * 2.0 - 1.0,\n"
    "                     1.0 - (inPosition.y + 0.5) / vc[0].y * 2.0, 0.5, 1.0);\n"
    "  uv = inTexCoord0;\n"
    "}\n";
const char* const kSamplePixelShader =
    "uniform sampler2D s0;\n"
    "in vec2 uv;\n"
    "void main() { fragColor = texture(s0, uv); }\n";
const char* const kCubePixelShader =
    "uniform samplerCube s0;\n"
    "void main() { fragColor = texture(s0, pc[0].xyz); }\n";

constexpr uint32_t kTarget = 16;

class GlTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 16;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(kTarget, kTarget, 1, kUsageRenderTarget, kFmtA8R8G8B8,
                                    kPoolDefault, &texture),
              kResultOk);
    keep(texture);
    texture->getSurfaceLevel(0, &target);
    keep(target);
    device->setRenderTarget(0, target);
    IRenderVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(kTlElements, &declaration), kResultOk);
    device->setVertexDeclaration(keep(declaration));
    device->setVertexShader(makeVertexShader(kTlVertexShader));
    device->setPixelShader(makePixelShader(kSamplePixelShader));
    const float size[4] = {static_cast<float>(kTarget), static_cast<float>(kTarget), 0, 0};
    device->setVertexShaderConstantF(0, size, 1);
    pointSampling(kFilterNone);
  }
  void TearDown() override {
    device->setTexture(0, nullptr);
    for (IDeviceObject* object : objects) {
      object->release();
    }
    device->release();
    system->release();
    forceDxtDecoding(false);
  }

  template <class T>
  T* keep(T* object) {
    objects.insert(objects.begin(), object);
    return object;
  }
  IRenderVertexShader* makeVertexShader(const char* text) {
    IRenderVertexShader* shader = nullptr;
    EXPECT_EQ(device->createVertexShader(text, std::strlen(text), &shader), kResultOk)
        << glShaderLog();
    return keep(shader);
  }
  IRenderPixelShader* makePixelShader(const char* text) {
    IRenderPixelShader* shader = nullptr;
    EXPECT_EQ(device->createPixelShader(text, std::strlen(text), &shader), kResultOk)
        << glShaderLog();
    return keep(shader);
  }
  void pointSampling(uint32_t mipFilter) {
    device->setSamplerState(0, kSsMagFilter, kFilterPoint);
    device->setSamplerState(0, kSsMinFilter, kFilterPoint);
    device->setSamplerState(0, kSsMipFilter, mipFilter);
  }
  // A quad over pixels [0, size) x [0, size) with uv 0..1.
  void drawQuad(float size) {
    const float e = size - 0.5f;
    const STlVertex v[6] = {
        {-0.5f, -0.5f, 0.5f, 1, 0, 0, 0, 0}, {e, -0.5f, 0.5f, 1, 0, 0, 1, 0},
        {e, e, 0.5f, 1, 0, 0, 1, 1},         {-0.5f, -0.5f, 0.5f, 1, 0, 0, 0, 0},
        {e, e, 0.5f, 1, 0, 0, 1, 1},         {-0.5f, e, 0.5f, 1, 0, 0, 0, 1},
    };
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, v, sizeof(STlVertex)), kResultOk);
  }
  uint32_t pixel(uint32_t x, uint32_t y) {
    SLockedRect locked;
    EXPECT_EQ(target->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    uint32_t value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x, 4);
    target->unlockRect();
    return value;
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderSurface* target = nullptr;
  std::vector<IDeviceObject*> objects;
};

// Channels within one of each other (interpolations may round either way).
::testing::AssertionResult near(uint32_t actual, uint32_t expected) {
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((actual >> shift) & 0xFF);
    const int32_t e = static_cast<int32_t>((expected >> shift) & 0xFF);
    if (a - e > 1 || e - a > 1) {
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not within one of 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

struct SDxtCase {
  const char* name;
  EFormat format;
  std::vector<uint8_t> block;
  uint32_t row0[4];  ///< texels 0-3 of the block's top row, worked out by hand
};

// Red 0xF800 and blue 0x001F end colours; top-row indices 0, 1, 2, 3 (0xE4).
// Four-colour mode: 2/3 red + 1/3 blue = (170, 0, 85), then (85, 0, 170).
// Three-colour mode (first colour not larger): index 2 the mean, 3 transparent black.
const SDxtCase kDxtCases[] = {
    {"dxt1 four colours", kFmtDxt1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
    {"dxt1 one-bit alpha", kFmtDxt1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
     {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
    // Explicit alpha nibbles 0, 8, F, 3 (0x80, 0x3F): 0x00, 0x88, 0xFF, 0x33.
    {"dxt3", kFmtDxt3, {0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0x00FF0000, 0x880000FF, 0xFFAA0055, 0x335500AA}},
    // End alphas 255 and 0, indices 0, 1, 2, 7: 255, 0, 6/7 of 255 = 218, 1/7 = 36.
    // Index bits little-endian: 0 | 1 << 3 | 2 << 6 | 7 << 9 = 0x0E88.
    {"dxt5", kFmtDxt5,
     {0xFF, 0x00, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0xFFFF0000, 0x000000FF, 0xDAAA0055, 0x245500AA}},
};

class GlDxtTest : public GlTextureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GlDxtTest, BlocksSampleByTheBlockRules) {
  forceDxtDecoding(GetParam());
  for (const SDxtCase& c : kDxtCases) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, c.format, kPoolManaged, &texture), kResultOk);
    keep(texture);
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    std::memcpy(locked.bits, c.block.data(), c.block.size());
    ASSERT_EQ(texture->unlockRect(0), kResultOk);
    device->setTexture(0, texture);
    device->clear(0, nullptr, kClearTarget, 0x12345678, 1.0f, 0);
    drawQuad(16);
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_TRUE(near(pixel(4 * x + 2, 2), c.row0[x])) << c.name << " texel " << x;
    }
    // The blocks come back from a lock as they went in.
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    EXPECT_EQ(std::memcmp(locked.bits, c.block.data(), c.block.size()), 0) << c.name;
    texture->unlockRect(0);
  }
}

INSTANTIATE_TEST_SUITE_P(ContextAndUpload, GlDxtTest, ::testing::Values(false, true));

TEST(DxtDecodeTest, LevelsBelowOneBlockTakeTheTopLeftTexels) {
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0};  // texel 1 index 1
  uint32_t texels[2] = {};
  decodeDxtLevel(kFmtDxt1, 2, 1, block, texels);
  EXPECT_EQ(texels[0], 0xFFFF0000u);
  EXPECT_EQ(texels[1], 0xFF0000FFu);
}

// End alphas 0x40 below 0xC0: six alphas, then 0 and 255. Texel i takes
// index i (bits 0x88, 0xC6, 0xFA): 64, 192, then (4a0 + a1) / 5 = 89,
// (3a0 + 2a1) / 5 = 115, 140, 166, 0, 255.
TEST(DxtDecodeTest, Dxt5SixAlphaModeEndsWithZeroAndOpaque) {
  const uint8_t block[16] = {0x40, 0xC0, 0x88, 0xC6, 0xFA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t texels[16] = {};
  decodeDxtLevel(kFmtDxt5, 4, 4, block, texels);
  const uint32_t alphas[8] = {64, 192, 89, 115, 140, 166, 0, 255};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(texels[i], alphas[i] << 24) << "texel " << i;
  }
}

TEST_F(GlTextureTest, DrawnSizeSelectsTheMipLevel) {
  const uint32_t colours[5] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000};
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(16, 16, 5, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
  keep(texture);
  for (uint32_t level = 0; level < 5; ++level) {
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(level, &locked, nullptr, 0), kResultOk);
    const uint32_t edge = 16 >> level;
    for (uint32_t y = 0; y < edge; ++y) {
      for (uint32_t x = 0; x < edge; ++x) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x,
                    &colours[level], 4);
      }
    }
    texture->unlockRect(level);
  }
  device->setTexture(0, texture);
  pointSampling(kFilterPoint);
  // A 16-texel side drawn over n pixels: level log2(16 / n).
  const struct {
    float size;
    uint32_t level;
  } cases[] = {{16, 0}, {8, 1}, {4, 2}, {2, 3}, {1, 4}};
  for (const auto& c : cases) {
    device->clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    drawQuad(c.size);
    EXPECT_EQ(pixel(0, 0), colours[c.level]) << "drawn over " << c.size;
  }
}

// Direct3D's cube addressing: the major axis picks the face, then
// (sc / |ma| + 1) / 2 across and (tc / |ma| + 1) / 2 down the face's image,
// with sc, tc per face: +x (-z, -y), -x (+z, -y), +y (+x, +z), -y (+x, -z),
// +z (+x, -y), -z (-x, -y).
TEST_F(GlTextureTest, CubeFacesAnswerAsDirect3D) {
  IRenderCubeTexture* cube = nullptr;
  ASSERT_EQ(device->createCubeTexture(2, 1, 0, kFmtA8R8G8B8, kPoolManaged, &cube), kResultOk);
  keep(cube);
  // Face f, texel (x, y): red 0x20 * (f + 1), green 0x40 * (2y + x + 1).
  auto colourOf = [](uint32_t face, uint32_t x, uint32_t y) {
    return 0xFF000000u | ((0x20u * (face + 1)) << 16) | ((0x40u * (2 * y + x) + 0x10u) << 8);
  };
  for (uint32_t face = 0; face < 6; ++face) {
    SLockedRect locked;
    ASSERT_EQ(cube->lockRect(static_cast<ECubeFace>(face), 0, &locked, nullptr, 0), kResultOk);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 2; ++x) {
        const uint32_t colour = colourOf(face, x, y);
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x, &colour, 4);
      }
    }
    cube->unlockRect(static_cast<ECubeFace>(face), 0);
  }
  device->setTexture(0, cube);
  device->setPixelShader(makePixelShader(kCubePixelShader));
  const struct {
    float direction[3];
    uint32_t face, x, y;
  } cases[] = {
      {{1.0f, 0.5f, -0.5f}, kFacePositiveX, 1, 0},   // sc = 0.5, tc = -0.5
      {{-1.0f, -0.5f, -0.5f}, kFaceNegativeX, 0, 1},  // sc = -0.5, tc = 0.5
      {{0.5f, 1.0f, -0.5f}, kFacePositiveY, 1, 0},   // sc = 0.5, tc = -0.5
      {{-0.5f, -1.0f, -0.5f}, kFaceNegativeY, 0, 1},  // sc = -0.5, tc = 0.5
      {{0.5f, 0.5f, 1.0f}, kFacePositiveZ, 1, 0},    // sc = 0.5, tc = -0.5
      {{0.5f, -0.5f, -1.0f}, kFaceNegativeZ, 0, 1},   // sc = -0.5, tc = 0.5
  };
  for (const auto& c : cases) {
    const float constant[4] = {c.direction[0], c.direction[1], c.direction[2], 0};
    device->setPixelShaderConstantF(0, constant, 1);
    device->clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    drawQuad(16);
    EXPECT_EQ(pixel(8, 8), colourOf(c.face, c.x, c.y)) << "face " << c.face;
  }
}

// Render textures in the five formats the render-target set-up names, R32F
// shadow maps and shadow cube faces: cleared, they read back the colour.
TEST_F(GlTextureTest, RenderTargetFormatsReadBackTheirClear) {
  const struct {
    EFormat format;
    std::vector<uint8_t> expected;  ///< the first texel's bytes for a clear to red
  } cases[] = {
      {kFmtA8R8G8B8, {0x00, 0x00, 0xFF, 0xFF}},
      {kFmtR5G6B5, {0x00, 0xF8}},
      {kFmtR32F, {0x00, 0x00, 0x80, 0x3F}},                                 // 1.0f
      {kFmtA16B16G16R16F, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C}},  // r 1, g 0, b 0, a 1
      {kFmtA32B32G32R32F, {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
  };
  IRenderSurface* depth = nullptr;
  ASSERT_EQ(device->createDepthStencilSurface(8, 8, kFmtD24S8, 0, true, &depth), kResultOk);
  keep(depth);
  for (const auto& c : cases) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(8, 4, 1, kUsageRenderTarget, c.format, kPoolDefault, &texture),
              kResultOk);
    keep(texture);
    IRenderSurface* surface = nullptr;
    texture->getSurfaceLevel(0, &surface);
    device->setRenderTarget(0, surface);
    device->setDepthStencilSurface(depth);
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFFFF0000, 1.0f, 0);
    SLockedRect locked;
    ASSERT_EQ(surface->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    EXPECT_EQ(std::memcmp(locked.bits, c.expected.data(), c.expected.size()), 0) << c.format;
    surface->unlockRect();
    surface->release();
  }
  IRenderCubeTexture* shadowCube = nullptr;
  ASSERT_EQ(device->createCubeTexture(4, 1, kUsageRenderTarget, kFmtR32F, kPoolDefault,
                                      &shadowCube),
            kResultOk);
  keep(shadowCube);
  IRenderSurface* face = nullptr;
  shadowCube->getCubeMapSurface(kFaceNegativeY, 0, &face);
  device->setRenderTarget(0, face);
  device->clear(0, nullptr, kClearTarget, 0xFF800000, 1.0f, 0);
  SLockedRect locked;
  ASSERT_EQ(face->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
  float value = 0;
  std::memcpy(&value, locked.bits, 4);
  EXPECT_NEAR(value, 128.0f / 255.0f, 1e-6f);
  face->unlockRect();
  face->release();
  device->setRenderTarget(0, target);
  IRenderVolumeTexture* volume = nullptr;
  ASSERT_EQ(device->createVolumeTexture(4, 4, 4, 1, kUsageDynamic, kFmtR32F, kPoolDefault, &volume),
            kResultOk);
  keep(volume);
}

// Render targets get their memory when first used: one never drawn into
// still reads back as zeros through a lock, and samples as zeros (not as the
// opaque black of a texture without images), 2D and cube alike.
TEST_F(GlTextureTest, RenderTargetsNeverDrawnIntoReadAndSampleAsZeros) {
  for (EFormat format : {kFmtA8R8G8B8, kFmtA16B16G16R16F, kFmtR32F}) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(8, 4, 1, kUsageRenderTarget, format, kPoolDefault, &texture),
              kResultOk);
    keep(texture);
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    for (uint32_t y = 0; y < 4; ++y) {
      const auto* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
      for (int32_t i = 0; i < locked.pitch; ++i) {
        ASSERT_EQ(row[i], 0) << "format " << format << " row " << y << " byte " << i;
      }
    }
    texture->unlockRect(0);
  }
  IRenderTexture* flat = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &flat),
            kResultOk);
  keep(flat);
  device->setTexture(0, flat);
  device->clear(0, nullptr, kClearTarget, 0xFF123456, 1.0f, 0);
  drawQuad(16);
  EXPECT_EQ(pixel(8, 8), 0x00000000u);

  IRenderCubeTexture* cube = nullptr;
  ASSERT_EQ(device->createCubeTexture(4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &cube),
            kResultOk);
  keep(cube);
  device->setTexture(0, cube);
  device->setPixelShader(makePixelShader(kCubePixelShader));
  const float direction[4] = {0.5f, 1.0f, -0.5f, 0};
  device->setPixelShaderConstantF(0, direction, 1);
  device->clear(0, nullptr, kClearTarget, 0xFF123456, 1.0f, 0);
  drawQuad(16);
  EXPECT_EQ(pixel(8, 8), 0x00000000u);
}

// Resident bytes of this process.
size_t residentBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  return read == 2 ? resident * 4096ul : 0;
}

// A render target takes no memory until it is first used, so that the sets
// of targets a device start makes and replaces cost nothing; a size the
// context cannot hold is still refused when the target is created.
TEST_F(GlTextureTest, ARenderTargetTakesItsMemoryAtItsFirstUse) {
  constexpr size_t kBytes = 2048ul * 2048ul * 16ul;  // 64 MB of four floats a texel
  const size_t before = residentBytes();
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(2048, 2048, 1, kUsageRenderTarget, kFmtA32B32G32R32F,
                                  kPoolDefault, &texture),
            kResultOk);
  keep(texture);
  EXPECT_LT(residentBytes(), before + kBytes / 4);
  IRenderSurface* surface = nullptr;
  texture->getSurfaceLevel(0, &surface);
  device->setRenderTarget(0, surface);
  device->clear(0, nullptr, kClearTarget, 0xFF808080, 1.0f, 0);
  // One texel read back: a whole lock would hold a copy of the level here.
  const SRect first = {0, 0, 1, 1};
  SLockedRect locked;
  ASSERT_EQ(surface->lockRect(&locked, &first, kLockReadOnly), kResultOk);
  float red = 0.0f;
  std::memcpy(&red, locked.bits, 4);
  EXPECT_NEAR(red, 128.0f / 255.0f, 1e-6f);
  surface->unlockRect();
  EXPECT_GT(residentBytes(), before + kBytes / 2);
  device->setRenderTarget(0, target);
  surface->release();

  IRenderTexture* huge = nullptr;
  EXPECT_NE(device->createTexture(1u << 20, 4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                  &huge),
            kResultOk);
  EXPECT_EQ(huge, nullptr);
  IRenderCubeTexture* hugeCube = nullptr;
  EXPECT_NE(device->createCubeTexture(1u << 20, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                      &hugeCube),
            kResultOk);
  EXPECT_EQ(hugeCube, nullptr);
}

}  // namespace
