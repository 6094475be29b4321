// Material shader sets on the OpenGL device (SDL's offscreen driver on
// Mesa, set by CTest): a set's program pair draws when the device can draw
// with it (token-stream programs: material_sm3_test.cpp), and the present's
// copy of the frame does not use it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/builtin_shader_code.h"
#include "render/builtin_shaders.h"
#include "render/material.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/shader_sets.h"
#include "sys/d3d9/gl_device.h"
#include "render_fixtures/material_writer.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 32;
// "tlvertex", the built-in program for pretransformed vertices, and the
// elements it reads.
constexpr int32_t kTlVertexCode = 8;
constexpr uint32_t kTlVertexElements = 0x814;
const char* const kMagentaPixelShader =
    "void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n";

struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

uint32_t channel(float value) {
  const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return static_cast<uint32_t>(std::lround(clamped * 255.0f));
}

class ShaderSetsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kWidth, kHeight);
    if (HasFatalFailure()) return;
  }

  void TearDown() override {
    deselectMaterial();
    freeAutoGenShaders();
    stopOffscreenDrawing();
  }

  static void load(CMaterialGen3* material, const render_fixtures::SMaterialDesc& desc) {
    const std::vector<uint8_t> bytes = render_fixtures::materialFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    material->loadBinary(&stream);
  }

  // A material whose one entry (key 0) draws pretransformed vertices with
  // the given programs.
  static render_fixtures::SMaterialDesc withPair(uint32_t id, const std::string& vertexCode,
                                                 const std::string& pixelCode) {
    render_fixtures::SMaterialDesc desc;
    desc.id = id;
    desc.shaderSets->vertexPrograms = {{{2, vertexCode, {0, 29, 30}}, kTlVertexElements}};
    desc.shaderSets->pixelPrograms = {{{2, pixelCode, {}}, {}}};
    desc.shaderSets->entries = {{0, 0, 0}};
    return desc;
  }

  // A screen square of one colour drawn with the material, read back from
  // the master buffer at its centre as 0x00RRGGBB.
  static uint32_t drawSquare(CMaterialGen3* material, uint32_t colour) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    material->select();
    const SScreenVertex v[4] = {{4, 4, 2, 0.5f, colour, 0, 0, 0},
                                {28, 4, 2, 0.5f, colour, 0, 1, 0},
                                {28, 28, 2, 0.5f, colour, 0, 1, 1},
                                {4, 28, 2, 0.5f, colour, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CMini3D::polyListIndexed(v, 4, indices, 2);
    CMini3D::endScene();
    IRenderTexture* master = g_renderer.masterBackBuffer;
    EXPECT_NE(master, nullptr);
    if (master == nullptr) {
      return 0;
    }
    SSurfaceDesc surface = {};
    master->getLevelDesc(0, &surface);
    SLockedRect locked = {};
    EXPECT_EQ(master->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + 16 * locked.pitch;
    uint32_t c = 0;
    if (surface.format == kFmtA16B16G16R16F) {
      uint16_t h[4];
      std::memcpy(h, row + 16 * 8, sizeof(h));
      c = channel(halfToFloat(h[0])) << 16 | channel(halfToFloat(h[1])) << 8 |
          channel(halfToFloat(h[2]));
    } else {
      std::memcpy(&c, row + 16 * 4, 4);
      c &= 0xFFFFFF;
    }
    master->unlockRect(0);
    CMini3D::flip();
    return c;
  }
};

}  // namespace

TEST_F(ShaderSetsGlTest, TheSetsProgramsDrawWhenTheDeviceCan) {
  CMaterial material;
  load(&material, withPair(90, g_builtinVertexShaderCode[kTlVertexCode], kMagentaPixelShader));
  EXPECT_EQ(drawSquare(&material, 0xFF20A040), 0xFF00FFu);
}

// The frame's last material has a pair for pretransformed vertices under
// key 0: the present's copy of the frame still draws with the built-in
// shaders, and the material's set is selected again after it.
TEST_F(ShaderSetsGlTest, ThePresentCopiesTheFrameWhateverSetTheLastMaterialLeft) {
  CMaterial material;
  load(&material, withPair(91, g_builtinVertexShaderCode[kTlVertexCode], kMagentaPixelShader));
  setPresentCapture(true);
  EXPECT_EQ(drawSquare(&material, 0xFF20A040), 0xFF00FFu);
  uint32_t corner = 0xFFFFFFFF;
  uint32_t middle = 0;
  EXPECT_TRUE(readPresentedPixel(g_mainWindowHandle, 1, 1, &corner));
  EXPECT_TRUE(readPresentedPixel(g_mainWindowHandle, 16, 16, &middle));
  setPresentCapture(false);
  EXPECT_EQ(corner & 0xFFFFFF, 0u);
  EXPECT_EQ(middle & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(selectedMaterialShaderId(), 91);
}
