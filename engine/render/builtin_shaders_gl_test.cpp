// The built-in shaders on the OpenGL device (SDL's offscreen driver): each
// compiles and links with every vertex type its pairs accept, and a table of
// small draws into a float target checks their formulas pixel by pixel
// against values worked out by hand from the shaders' descriptions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/vertex_types.h"
#include "sys/d3d9/gl_device.h"

namespace {

// One vertex carrying every input the built-in shaders read.
struct STestVertex {
  float position[4];
  float normal[3];
  uint32_t colour;  // 0xAARRGGBB
  float uv[4];
  float lightmap[2];
  float binormal0[3];
  float binormal1[3];
  float weights[4];
  float indices[4];
};
static_assert(sizeof(STestVertex) == 112);

constexpr SVertexElement kTestElements[] = {
    {0, 0, kDeclFloat4, 0, kUsagePosition, 0},  {0, 16, kDeclFloat3, 0, kUsageNormal, 0},
    {0, 28, kDeclColor, 0, kUsageColor, 0},     {0, 32, kDeclFloat4, 0, kUsageTexCoord, 0},
    {0, 48, kDeclFloat2, 0, kUsageTexCoord, 3}, {0, 56, kDeclFloat3, 0, kUsageBinormal, 0},
    {0, 68, kDeclFloat3, 0, kUsageBinormal, 1}, {0, 80, kDeclFloat4, 0, kUsageBlendWeight, 0},
    {0, 96, kDeclFloat4, 0, kUsageBlendIndices, 0}, kDeclEnd,
};

constexpr uint32_t kSize = 4;
using SRgba = std::vector<float>;

class GlBuiltinShadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    allocShaderLists();
    buildManualShaders();
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 16;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, kFmtA32B32G32R32F,
                                    kPoolDefault, &texture),
              kResultOk);
    keep(texture);
    ASSERT_EQ(texture->getSurfaceLevel(0, &target), kResultOk);
    keep(target);
    device->setRenderTarget(0, target);
    ASSERT_EQ(device->createVertexDeclaration(kTestElements, &declaration), kResultOk);
    keep(declaration);
    white = makeTexture(1, 1, {1, 1, 1, 1});
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
      device->setSamplerState(s, kSsMinFilter, kFilterPoint);
      device->setSamplerState(s, kSsMagFilter, kFilterPoint);
      device->setSamplerState(s, kSsMipFilter, kFilterNone);
      device->setSamplerState(s, kSsAddressU, kTextureAddressClamp);
      device->setSamplerState(s, kSsAddressV, kTextureAddressClamp);
      device->setSamplerState(s, kSsAddressW, kTextureAddressClamp);
    }
    device->setRenderState(kRsCullMode, kCullNone);
  }

  void TearDown() override {
    for (IDeviceObject* object : objects) {
      object->release();
    }
    if (device != nullptr) {
      device->release();
    }
    if (system != nullptr) {
      system->release();
    }
    freeShaderLists();
  }

  template <class T>
  T* keep(T* object) {
    objects.insert(objects.begin(), object);
    return object;
  }

  // A float texture, texels row by row (four floats each).
  IRenderTexture* makeTexture(uint32_t width, uint32_t height, const std::vector<float>& texels) {
    IRenderTexture* texture = nullptr;
    EXPECT_EQ(device->createTexture(width, height, 1, 0, kFmtA32B32G32R32F, kPoolManaged,
                                    &texture),
              kResultOk);
    SLockedRect locked;
    EXPECT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * width * 4],
                  width * 16);
    }
    texture->unlockRect(0);
    return keep(texture);
  }

  IRenderTexture* makeR32F(float value) {
    IRenderTexture* texture = nullptr;
    EXPECT_EQ(device->createTexture(1, 1, 1, 0, kFmtR32F, kPoolManaged, &texture), kResultOk);
    SLockedRect locked;
    EXPECT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    std::memcpy(locked.bits, &value, 4);
    texture->unlockRect(0);
    return keep(texture);
  }

  // A cube whose face f holds (f / 10, 0, 0, 1).
  IRenderCubeTexture* makeFaceCube() {
    IRenderCubeTexture* cube = nullptr;
    EXPECT_EQ(device->createCubeTexture(1, 1, 0, kFmtA32B32G32R32F, kPoolManaged, &cube),
              kResultOk);
    for (uint32_t f = 0; f < 6; ++f) {
      SLockedRect locked;
      EXPECT_EQ(cube->lockRect(static_cast<ECubeFace>(f), 0, &locked, nullptr, 0), kResultOk);
      const float texel[4] = {static_cast<float>(f) / 10.0f, 0, 0, 1};
      std::memcpy(locked.bits, texel, sizeof(texel));
      cube->unlockRect(static_cast<ECubeFace>(f), 0);
    }
    return keep(cube);
  }

  void vc(uint32_t reg, std::vector<float> v) {
    v.resize(4, 0.0f);
    device->setVertexShaderConstantF(reg, v.data(), 1);
  }
  void pc(uint32_t reg, std::vector<float> v) {
    v.resize(4, 0.0f);
    device->setPixelShaderConstantF(reg, v.data(), 1);
  }

  // Shaders by name, created once per test.
  void bind(const char* vertexName, const char* pixelName) {
    const SManualVertexShader* v = findManualVertexShader(vertexName);
    const SManualPixelShader* p = findManualPixelShader(pixelName);
    ASSERT_NE(v, nullptr) << vertexName;
    ASSERT_NE(p, nullptr) << pixelName;
    IRenderVertexShader* vertex = nullptr;
    IRenderPixelShader* pixel = nullptr;
    ASSERT_EQ(device->createVertexShader(v->microcode, v->microcodeSize, &vertex), kResultOk)
        << vertexName << ": " << glShaderLog();
    ASSERT_EQ(device->createPixelShader(p->microcode, p->microcodeSize, &pixel), kResultOk)
        << pixelName << ": " << glShaderLog();
    keep(vertex);
    keep(pixel);
    device->setVertexShader(vertex);
    device->setPixelShader(pixel);
  }

  // Start state of every case: registers zero but for an identity
  // object-to-clip, no fog, identity texture transform and white constant
  // colour; every sampler white.
  void resetState() {
    std::vector<float> zero(256 * 4, 0.0f);
    device->setVertexShaderConstantF(0, zero.data(), 256);
    device->setPixelShaderConstantF(0, zero.data(), 256);
    for (uint32_t r = 0; r < 4; ++r) {
      std::vector<float> column(4, 0.0f);
      column[r] = 1.0f;
      vc(r, column);
    }
    vc(18, {0, 1, 0, 1});
    vc(28, {1, 0, 0, 0});
    vc(29, {0, 1, 0, 0});
    vc(17, {1, 1, 1, 1});
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
      device->setTexture(s, white);
    }
    device->setVertexDeclaration(declaration);
    device->clear(0, nullptr, kClearTarget, 0x00000000, 1.0f, 0);
  }

  // A triangle covering the whole target in clip space, every vertex alike
  // but for its position.
  void drawCovering(const STestVertex& like) {
    STestVertex v[3] = {like, like, like};
    const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (int32_t i = 0; i < 3; ++i) {
      v[i].position[0] = corners[i][0];
      v[i].position[1] = corners[i][1];
    }
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(STestVertex)), kResultOk)
        << glShaderLog();
  }

  SRgba read(uint32_t x, uint32_t y) {
    SLockedRect locked;
    EXPECT_EQ(target->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    const float* texel =
        reinterpret_cast<const float*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch) +
        x * 4;
    SRgba out(texel, texel + 4);
    target->unlockRect();
    return out;
  }

  static STestVertex plainVertex() {
    STestVertex v = {};
    v.position[2] = 0.5f;
    v.position[3] = 1.0f;
    v.colour = 0xFFFFFFFF;
    v.uv[3] = 1.0f;
    return v;
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderSurface* target = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
  IRenderTexture* white = nullptr;
  std::vector<IDeviceObject*> objects;
};

void expectNear(const SRgba& actual, const SRgba& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-4f + 1e-4f * std::fabs(expected[i]))
        << what << " channel " << i;
  }
}

TEST_F(GlBuiltinShadersTest, EveryPairLinksWithEveryVertexTypeItAccepts) {
  const SManualShaderTable& table = g_manualShaders;
  int32_t draws = 0;
  for (int32_t t = 0; t < kVertexTypeTableSize; ++t) {
    IRenderVertexDeclaration* typeDeclaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(g_vertexTypes[t].elements, &typeDeclaration),
              kResultOk);
    keep(typeDeclaration);
    for (int32_t i = 0; i < table.count; ++i) {
      const auto* vertex = static_cast<const SManualVertexShader*>(table.pairs[i].vertex);
      const auto* pixel = static_cast<const SManualPixelShader*>(table.pairs[i].pixel);
      if ((vertex->requiredElements & ~g_vertexTypes[t].elementMask) != 0) {
        continue;
      }
      bind(vertex->name, pixel->name);
      device->setVertexDeclaration(typeDeclaration);
      const uint8_t zeros[3 * 160] = {};
      EXPECT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, zeros, 160), kResultOk)
          << "key " << table.pairs[i].key << " " << vertex->name << " + " << pixel->name
          << " with " << g_vertexTypes[t].name << ": " << glShaderLog();
      ++draws;
    }
  }
  EXPECT_GT(draws, 100);
  // "pradial_blur" belongs to no key; it still compiles.
  bind("tlvertex", "pradial_blur");
}

// Cases run through one fixture; setup gets the fixture to set registers
// and textures and the vertex to fill.
class GoldenPixels : public GlBuiltinShadersTest {
 public:
  using GlBuiltinShadersTest::makeFaceCube;
  using GlBuiltinShadersTest::makeR32F;
  using GlBuiltinShadersTest::makeTexture;
  using GlBuiltinShadersTest::pc;
  using GlBuiltinShadersTest::vc;
  IRenderDevice* dev() { return device; }
};

struct SGoldenCase {
  const char* what;
  const char* vertex;
  const char* pixel;
  std::function<void(GoldenPixels*, STestVertex*)> setup;
  SRgba expected;
};

TEST_F(GoldenPixels, FormulasMatchHandWorkedValues) {
  const float half = 1.0f / 512.0f;
  const float radius = std::sqrt(8.0f);  // every corner's distance from (1, 1)
  const SGoldenCase cases[] = {
      {"three lights unclamped: a back face ends darker than ambient", "dirlight", "decal",
       [](GoldenPixels* f, STestVertex* v) {
         f->vc(16, {0.3f, 0.3f, 0.3f});   // ambient x constant colour
         f->vc(8, {0, 0, 1});             // light 1 toward +z
         f->vc(19, {0.5f, 0.5f, 0.5f});
         f->vc(9, {0, 1, 0});             // light 2 edge-on
         f->vc(24, {1, 1, 1});
         f->vc(10, {0, 0, -1});           // light 3 straight on, dark
         f->vc(25, {0, 0, 0});
         v->normal[2] = -1;
       },
       {0.3f - 0.5f, 0.3f - 0.5f, 0.3f - 0.5f, 1}},
      {"fog blends toward the fog colour", "prelit", "decal",
       [](GoldenPixels* f, STestVertex* v) {
         f->vc(18, {0.5f, 0, 0, 0});  // fog = 0.5 z = 0.25
         f->pc(22, {0, 0, 1});
         v->colour = 0xFFFF0000;
       },
       {0.25f, 0, 0.75f, 1}},
      {"fog clamps at the maximum's floor", "prelit", "decal",
       [](GoldenPixels* f, STestVertex* v) {
         f->vc(18, {-4.0f, 0, 0, 0.4f});  // max(-2, 0.4)
         f->pc(22, {0, 0, 0});
       },
       {0.4f, 0.4f, 0.4f, 1}},
      {"texture transform moves the coordinates", "prelit", "decal",
       [](GoldenPixels* f, STestVertex* v) {
         // 2 x 2 texels: u' = v + 0.5 = 0.6 (right), v' = u + 0.5 = 0.7 (bottom).
         f->dev()->setTexture(0, f->makeTexture(2, 2, {0.1f, 0, 0, 1, 0.2f, 0, 0, 1, 0.3f, 0, 0, 1,
                                                       0.4f, 0, 0, 1}));
         f->vc(28, {0, 1, 0, 0.5f});
         f->vc(29, {1, 0, 0, 0.5f});
         v->uv[0] = 0.2f;
         v->uv[1] = 0.1f;
       },
       {0.4f, 0, 0, 1}},
      {"skinning weighs four bones at 40 + 3 x index", "vshadowmap_bone", "pshadowmap",
       [](GoldenPixels* f, STestVertex* v) {
         for (uint32_t index : {1u, 3u, 5u, 7u}) {
           const uint32_t r = 40 + 3 * index;
           f->vc(r, {1, 0, 0, 0});
           f->vc(r + 1, {0, 1, 0, 0});
           f->vc(r + 2, {0, 0, 1, 0.01f * static_cast<float>(index)});
         }
         for (uint32_t r = 20; r < 24; ++r) {  // screen transform identity
           std::vector<float> column(4, 0.0f);
           column[r - 20] = 1.0f;
           f->vc(r, column);
         }
         f->vc(14, {0, 0, 1, 0});  // texcoord0.x = skinned z
         const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
         const float indices[4] = {1, 3, 5, 7};
         std::memcpy(v->weights, weights, sizeof(weights));
         std::memcpy(v->indices, indices, sizeof(indices));
       },
       {0.55f, 0.55f, 0.55f, 0.55f}},
      {"projector lookup divides by w", "texgen", "decalkil",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(2, 2, {0.1f, 0, 0, 1, 0.2f, 0, 0, 1, 0.3f, 0, 0, 1,
                                                       0.4f, 0, 0, 1}));
         f->vc(12, {0, 0, 0, 1.5f});  // (1.5, 0.5, 0, 2): (0.75, 0.25) top right
         f->vc(13, {0, 0, 0, 0.5f});
         f->vc(15, {0, 0, 0, 2});
         f->vc(16, {1, 1, 1});
       },
       {0.2f, 0, 0, 1}},
      {"kill: a negative projector x discards", "texgen", "decalkil",
       [](GoldenPixels* f, STestVertex*) {
         f->vc(12, {0, 0, 0, -1});
         f->vc(15, {0, 0, 0, 1});
         f->vc(16, {1, 1, 1});
       },
       {0, 0, 0, 0}},
      {"kill: a negative projector w discards", "texgen", "decalkil",
       [](GoldenPixels* f, STestVertex*) {
         f->vc(12, {0, 0, 0, 1});
         f->vc(15, {0, 0, 0, -1});
         f->vc(16, {1, 1, 1});
       },
       {0, 0, 0, 0}},
      {"cube lookup of the reflected eye vector", "cubic", "pgloss",
       [](GoldenPixels* f, STestVertex* v) {
         f->dev()->setTexture(0, f->makeFaceCube());
         f->vc(4, {0, 0, 1000});  // the eye far along +z: reflection about +z
         f->vc(5, {1, 0, 0, 0});
         f->vc(6, {0, 1, 0, 0});
         f->vc(7, {0, 0, 1, 0});
         f->vc(16, {1, 1, 1});
         v->normal[2] = 1;
       },
       {0.4f, 0, 0, 1}},  // face +z is 4
      {"shadow compare: lit within the 1/256 bias", "vdirect_light_prelit",
       "pdirect_light_prelit_shadowmap",
       [half](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(3, f->makeR32F(0.5f));
         f->vc(12, {0, 0, 0, 0.5f});
         f->vc(13, {0, 0, 0, 0.5f});
         f->vc(14, {0, 0, 0, 0.5f + half});
         f->vc(15, {0, 0, 0, 1});
         f->vc(19, {1, 1, 1});
       },
       {1, 1, 1, 1}},
      {"shadow compare: dark past the bias", "vdirect_light_prelit",
       "pdirect_light_prelit_shadowmap",
       [half](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(3, f->makeR32F(0.5f));
         f->vc(12, {0, 0, 0, 0.5f});
         f->vc(13, {0, 0, 0, 0.5f});
         f->vc(14, {0, 0, 0, 0.5f + 3 * half});
         f->vc(15, {0, 0, 0, 1});
         f->vc(19, {1, 1, 1});
       },
       {0, 0, 0, 0}},
      {"pshadowcube reads 1 at the light's radius", "vshadowcube", "pshadowcube",
       [radius](GoldenPixels* f, STestVertex*) {
         f->vc(4, {1, 1, 0.5f});
         f->vc(8, {0, 0, 0, radius});
       },
       {1, 1, 1, 1}},
      {"pshadowcube stores the squared distance ratio", "vshadowcube", "pshadowcube",
       [radius](GoldenPixels* f, STestVertex*) {
         f->vc(4, {1, 1, 0.5f});
         f->vc(8, {0, 0, 0, 2 * radius});
       },
       {0.25f, 0.25f, 0.25f, 0.25f}},
      {"pdepth linearises stored depth", "vstencil", "pdepth",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeR32F(0.5f));
         f->pc(4, {1, 101});  // v = 1 / (101 - 50)
       },
       {1 - 1.0f / 51, 1.0f / 51, 0, 1}},
      {"pdepth marks the far plane blue", "vstencil", "pdepth",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeR32F(1.0f));
         f->pc(4, {1, 101});
       },
       {0, 0, 1, 1}},
      {"pbloom sums fifteen weighted samples", "vstencil", "pbloom",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {0.5f, 0.25f, 1, 1}));
         for (uint32_t i = 0; i < 15; ++i) {
           f->pc(5 + i, {0.01f * static_cast<float>(i), 0});
           f->pc(22 + i, {0.01f * static_cast<float>(i + 1), 0.02f, 0, 1.0f / 15});
         }
         f->pc(37, {100, 100, 100, 100});  // a sixteenth weight that must not count
       },
       {0.5f * 0.01f * 120, 0.25f * 0.02f * 15, 0, 1}},
      {"BT.601 video levels", "vstencil", "ycrcb_to_rgb",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeR32F(0.5f));
         f->dev()->setTexture(1, f->makeR32F(0.25f));
         f->dev()->setTexture(2, f->makeR32F(0.75f));
       },
       {0.1103525f, 0.614809f, 1.013755f, 0}},
      {"pmodulate multiplies the clamped image", "vstencil", "pmodulate",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {-2, 0.5f, 1, 0.5f}));
         f->dev()->setTexture(1, f->makeTexture(1, 1, {2, 2, 2, 2}));
       },
       {0, 1, 2, 2}},
      {"pmodulate's infinity test", "vstencil", "pmodulate",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {3e38f, 1, 1, 1}));
         f->dev()->setTexture(1, f->makeTexture(1, 1, {10, 1, 1, 1}));
       },
       {0, 0, 0, 1}},
      {"a 2D texture where a cube is read: the device's stock black", "cubic", "pgloss",
       [](GoldenPixels* f, STestVertex*) { f->vc(16, {1, 1, 1}); },
       {0, 0, 0, 1}},
      {"a cube where a 2D texture is read: the device's stock black", "prelit", "decal",
       [](GoldenPixels* f, STestVertex*) { f->dev()->setTexture(0, f->makeFaceCube()); },
       {0, 0, 0, 1}},
      {"bright pass: contrast, exposure and threshold, floored at 0", "vstencil",
       "pbright_pass_filter",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {0.75f, 0.5f, 0.25f, 1}));
         f->pc(5, {2, 3});
         f->pc(6, {0.5f});
       },
       {2.5f, 1, 0, 4}},
      {"colour overlay adds alpha times colour", "vstencil", "pColourOverlay",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {0.1f, 0.2f, 0.3f, 0.4f}));
         f->pc(71, {0.5f});
         f->pc(72, {1, 0, 1, 0});
       },
       {0.6f, 0.2f, 0.8f, 0.4f}},
      {"light map plus ambient", "vlmap", "plmap",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(1, f->makeTexture(1, 1, {0.25f, 0.5f, 0.75f, 1}));
         f->pc(0, {0.25f, 0.25f, 0.25f});
       },
       {0.5f, 0.75f, 1, 1}},
      {"scope view desaturates outside its circle", "vstencil", "pScopeView",
       [](GoldenPixels* f, STestVertex*) {
         f->dev()->setTexture(0, f->makeTexture(1, 1, {0.5f, 0.25f, 1, 1}));
         f->pc(65, {-10, -10});
         f->pc(66, {0.1f});
         f->pc(67, {1});
         f->pc(68, {0.5f});
       },
       // L = 0.299 x 0.5 + 0.587 x 0.25 + 0.114 = 0.41025; half image, half grey.
       {0.455125f, 0.330125f, 0.705125f, 1}},
      {"model decals facing away from the impact write nothing", "vmodel_decal",
       "model_decalkil",
       [](GoldenPixels* f, STestVertex* v) {
         f->vc(5, {1, 0, 0, 0});
         f->vc(6, {0, 1, 0, 0});
         f->vc(7, {0, 0, 1, 0});
         f->pc(9, {0, 0, 1});
         v->normal[2] = 1;
         v->weights[0] = 1;
         f->vc(40, {1, 0, 0, 0});
         f->vc(41, {0, 1, 0, 0});
         f->vc(42, {0, 0, 1, 0});
       },
       {0, 0, 0, 0}},
  };
  for (const SGoldenCase& c : cases) {
    resetState();
    bind(c.vertex, c.pixel);
    STestVertex v = plainVertex();
    c.setup(this, &v);
    drawCovering(v);
    expectNear(read(1, 2), c.expected, c.what);
  }
}

TEST_F(GlBuiltinShadersTest, TransformedVerticesAddressPixelCentres) {
  resetState();
  bind("tlvertex", "decal");
  // The constants the renderer computes for a 4 x 4 viewport: centre
  // (1.5, 1.5) with pixel centres on integers, half extents 2.
  vc(26, {1.5f, 1.5f, 0.5f, -0.5f});
  vc(27, {0, 1, 1, 0});
  // Pixels x 1-2, y 1-2: edges half a pixel before and after the centres.
  STestVertex corners[6];
  const float xy[6][2] = {{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f},
                          {0.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}};
  for (int32_t i = 0; i < 6; ++i) {
    corners[i] = plainVertex();
    corners[i].position[0] = xy[i][0];
    corners[i].position[1] = xy[i][1];
    corners[i].colour = 0xFF00FF00;
  }
  ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, corners, sizeof(STestVertex)),
            kResultOk);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      expectNear(read(x, y), inside ? SRgba{0, 1, 0, 1} : SRgba{0, 0, 0, 0},
                 "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
  }
}

// The shadow shaders draw into the float targets the passes use, which read
// back what was written: one channel of 32 bits, four of 16.
TEST_F(GlBuiltinShadersTest, FloatTargetsTakeTheShadowShadersOutput) {
  const struct {
    EFormat format;
    uint32_t bytes;
  } formats[] = {{kFmtR32F, 4}, {kFmtA16B16G16R16F, 8}};
  for (const auto& f : formats) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, f.format, kPoolDefault,
                                    &texture),
              kResultOk);
    keep(texture);
    IRenderSurface* surface = nullptr;
    ASSERT_EQ(texture->getSurfaceLevel(0, &surface), kResultOk);
    keep(surface);
    device->setRenderTarget(0, surface);
    resetState();
    bind("vshadowcube", "pshadowcube");
    // Every corner at distance 2 sqrt(2) from (1, 1, 0.5); radius 4 sqrt(2):
    // (1/2)^2 = 0.25, exact in half precision too.
    vc(4, {1, 1, 0.5f});
    vc(8, {0, 0, 0, 4 * std::sqrt(2.0f)});
    drawCovering(plainVertex());
    SLockedRect locked;
    ASSERT_EQ(surface->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    const uint8_t* texel = static_cast<const uint8_t*>(locked.bits) + locked.pitch + f.bytes;
    if (f.format == kFmtR32F) {
      float value = 0;
      std::memcpy(&value, texel, 4);
      EXPECT_NEAR(value, 0.25f, 1e-5f);
    } else {
      uint16_t halves[4];
      std::memcpy(halves, texel, 8);
      for (uint16_t h : halves) {
        EXPECT_EQ(h, 0x3400);  // 0.25
      }
    }
    surface->unlockRect();
  }
  device->setRenderTarget(0, target);
}

// The whole renderer on the OpenGL device: a user clip plane set and enabled
// through the function table cuts a screen-filling quad along its equation.
class GlClipPlaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    clearRendererTable();
    resetRendererState();
    resetRenderStateCache();
    CMini3D::resetRenderState();
    CMini3D::init();
    displayMode = 1;
    gameResolutionWidth = 320;
    gameResolutionHeight = 240;
  }
  void TearDown() override {
    CMini3D::closeDevice();
    shutdownRenderer();
    shutdownMainWindow();
    CMini3D::resetRenderState();
    g_renderHooks = {};
  }
};

TEST_F(GlClipPlaneTest, APlaneKeepsTheSideItsEquationCallsPositive) {
  createMainWindow();
  ASSERT_NE(g_mainWindowHandle, nullptr);
  screenWidth = 320;
  screenHeight = 240;
  String error;
  ASSERT_TRUE(CMini3D::startGraphics(&error)) << error.c_str();
  setPresentCapture(true);
  struct SLitVertex {
    float x, y, z;
    uint32_t reserved, colour, specular;
    float u, v;
  };
  const SLitVertex quad[4] = {
      {-50, -50, 5, 0, 0xFFFF0000, 0, 0, 0},
      {50, -50, 5, 0, 0xFFFF0000, 0, 1, 0},
      {50, 50, 5, 0, 0xFFFF0000, 0, 1, 1},
      {-50, 50, 5, 0, 0xFFFF0000, 0, 0, 1},
  };
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  const struct {
    float normal[3];
    float distance;
    bool leftRed;
    bool rightRed;
  } cases[] = {
      {{1, 0, 0}, 0, false, true},   // keeps x >= 0: the right half
      {{-1, 0, 0}, 0, true, false},  // keeps x <= 0: the left half
      {{1, 0, 0}, 100, true, true},  // the whole quad lies on the kept side
  };
  for (const auto& c : cases) {
    CMini3D::setUserClipPlane(0, c.normal, c.distance);
    CMini3D::enableUserClipPlane(0, 1);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF0000FF);
    CMini3D::setCullMode(2);
    CMini3D::polyListColored(quad, 4, indices, 2);
    CMini3D::endScene();
    CMini3D::flip();
    uint32_t left = 0;
    uint32_t right = 0;
    ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, 40, 120, &left));
    ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, 280, 120, &right));
    EXPECT_EQ(left, c.leftRed ? 0xFFFF0000u : 0xFF0000FFu) << c.normal[0] << " " << c.distance;
    EXPECT_EQ(right, c.rightRed ? 0xFFFF0000u : 0xFF0000FFu) << c.normal[0] << " " << c.distance;
  }
  CMini3D::enableUserClipPlane(0, 0);
  setPresentCapture(false);
}

TEST_F(GlClipPlaneTest, APlaneIsInWorldSpaceWhateverTheObjectsTransform) {
  createMainWindow();
  ASSERT_NE(g_mainWindowHandle, nullptr);
  screenWidth = 320;
  screenHeight = 240;
  String error;
  ASSERT_TRUE(CMini3D::startGraphics(&error)) << error.c_str();
  setPresentCapture(true);
  struct SLitVertex {
    float x, y, z;
    uint32_t reserved, colour, specular;
    float u, v;
  };
  // The quad lies at z 5 in its own space, moved 10 further along z: at
  // world z 15, where it covers the same pixels.
  const SLitVertex quad[4] = {
      {-50, -50, 5, 0, 0xFFFF0000, 0, 0, 0},
      {50, -50, 5, 0, 0xFFFF0000, 0, 1, 0},
      {50, 50, 5, 0, 0xFFFF0000, 0, 1, 1},
      {-50, 50, 5, 0, 0xFFFF0000, 0, 0, 1},
  };
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float moved[3] = {0.0f, 0.0f, 10.0f};
  const struct {
    float normal[3];
    float distance;
    bool red;
  } cases[] = {
      {{0, 0, 1}, -12, true},   // keeps world z >= 12 (object z 5 would be cut)
      {{0, 0, -1}, 12, false},  // keeps world z <= 12
  };
  for (const auto& c : cases) {
    CMini3D::setUserClipPlane(0, c.normal, c.distance);
    CMini3D::enableUserClipPlane(0, 1);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF0000FF);
    CMini3D::setCullMode(2);
    CMini3D::pushTransform(axes, moved);
    CMini3D::polyListColored(quad, 4, indices, 2);
    CMini3D::popMatrix();
    CMini3D::endScene();
    CMini3D::flip();
    uint32_t middle = 0;
    ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, 160, 120, &middle));
    EXPECT_EQ(middle, c.red ? 0xFFFF0000u : 0xFF0000FFu) << c.normal[2] << " " << c.distance;
  }
  CMini3D::enableUserClipPlane(0, 0);
  setPresentCapture(false);
}

}  // namespace
