// Material shader sets whose programs are shader-model-3 token streams
// (written with the assembler), end to end: on the OpenGL device (SDL's
// offscreen driver on Mesa) the set's pair for key 46, which has no built-in
// pair, draws lit geometry, equal streams share one device shader, a device
// reset creates the translated shaders again; a malformed stream stops with
// the device's error code; on the recording device a reset creates the
// generated shaders again, and a material draws with its set's pair both
// before and after a lost device's recovery.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/builtin_shaders.h"
#include "render/device_startup.h"
#include "render/material.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/mini3d_test_util.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render/shader_program.h"
#include "render/shader_sets.h"
#include "render_fixtures/material_writer.h"
#include "sm3_assembler/sm3_assembler.h"
#include "sys/d3d9/recording_device.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 32;
constexpr uint32_t kKey = 46;
constexpr uint32_t kVertexElements = 0x19;  // "Vertex": position, normal, uv

// Lit by one light of its own: colour = max(n . L, 0) x light + ambient,
// with the position taken as clip space so that the test needs no camera.
const char* const kLitVertex =
    "vs_3_0\n"
    "def c200, 0, 0, -1, 0     // toward the light\n"
    "def c201, 0.2, 0.6, 1, 0  // light colour\n"
    "def c202, 0.1, 0.1, 0.1, 1  // ambient, opaque\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_position o0\n"
    "dcl_color0 o1\n"
    "mov o0, v0\n"
    "dp3 r0.x, v1, c200\n"
    "max r0.x, r0.x, c200.x\n"
    "mad o1, r0.x, c201, c202\n";
const char* const kColourPixel =
    "ps_3_0\n"
    "dcl_color0 v0\n"
    "mov oC0, v0\n";

std::string assembled(const char* text) {
  std::string error;
  const std::string bytes = sm3_assembler::assembleBytes(text, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

render_fixtures::SMaterialDesc withPair(uint32_t id, const std::string& vertexCode,
                                        const std::string& pixelCode) {
  render_fixtures::SMaterialDesc desc;
  desc.id = id;
  desc.shaderSets->vertexPrograms = {{{2, vertexCode, {}}, kVertexElements}};
  desc.shaderSets->pixelPrograms = {{{2, pixelCode, {}}, {}}};
  desc.shaderSets->entries = {{kKey, 0, 0}};
  return desc;
}

void load(CMaterialGen3* material, const render_fixtures::SMaterialDesc& desc) {
  const std::vector<uint8_t> bytes = render_fixtures::materialFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  material->loadBinary(&stream);
}

struct SVertex {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SVertex) == 32);

// A device reset as a change of display mode makes it: the device objects
// released (resources kept), the device reset, the objects created again.
void resetDevice() {
  releaseDeviceObjects(false);
  ASSERT_EQ(g_renderer.device->reset(&g_renderer.presentParams), kResultOk);
  char error[kRendererErrorSize] = "";
  ASSERT_TRUE(createDeviceObjects(error)) << error;
}

uint32_t channel(float value) {
  const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return static_cast<uint32_t>(std::lround(clamped * 255.0f));
}

class MaterialSm3GlTest : public ::testing::Test {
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

  // A screen-filling triangle (both windings) facing the light by half,
  // drawn with the material under key 46; the master buffer's centre as
  // 0x00RRGGBB.
  static uint32_t drawLit(CMaterialGen3* material) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000);
    material->select();
    CMini3D::setShaderMode(kKey);
    const SVertex v[3] = {{{-1, -1, 0.5f}, {0, 0, -0.5f}, {0, 0}},
                          {{3, -1, 0.5f}, {0, 0, -0.5f}, {1, 0}},
                          {{-1, 3, 0.5f}, {0, 0, -0.5f}, {0, 1}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
    CMini3D::polyList(v, 3, indices, 2);
    CMini3D::endScene();
    CMini3D::setShaderMode(0);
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

// (0.5 x (0.2, 0.6, 1) + 0.1) = (0.2, 0.4, 0.6): 51, 102, 153.
constexpr uint32_t kLitColour = 0x336699;

}  // namespace

TEST_F(MaterialSm3GlTest, Key46DrawsLitGeometryWithTheSetsPair) {
  CMaterial material;
  load(&material, withPair(120, assembled(kLitVertex), assembled(kColourPixel)));
  const SShaderSet* set = findShaderSet(&material);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->entryCount, 1u);
  ASSERT_NE(set->entries[0].vertex->shader, nullptr);
  EXPECT_TRUE(set->entries[0].vertex->shader->canDraw());
  EXPECT_EQ(drawLit(&material), kLitColour);
}

TEST_F(MaterialSm3GlTest, EqualStreamsShareOneDeviceShader) {
  CMaterial first;
  CMaterial second;
  const std::string vertex = assembled(kLitVertex);
  load(&first, withPair(121, vertex, assembled(kColourPixel)));
  const int32_t vertexCount = g_shaderLists.autoGenVertexCount;
  const int32_t pixelCount = g_shaderLists.autoGenPixelCount;
  load(&second, withPair(122, vertex, assembled(kColourPixel)));
  EXPECT_EQ(g_shaderLists.autoGenVertexCount, vertexCount);
  EXPECT_EQ(g_shaderLists.autoGenPixelCount, pixelCount);
  const SShaderSet* a = findShaderSet(&first);
  const SShaderSet* b = findShaderSet(&second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(a->entries[0].vertex, b->entries[0].vertex);
  EXPECT_EQ(a->entries[0].vertex->shader, b->entries[0].vertex->shader);
  EXPECT_EQ(drawLit(&second), kLitColour);
}

TEST_F(MaterialSm3GlTest, ADeviceResetCreatesTheTranslatedShadersAgain) {
  CMaterial material;
  load(&material, withPair(123, assembled(kLitVertex), assembled(kColourPixel)));
  EXPECT_EQ(drawLit(&material), kLitColour);
  resetDevice();
  const SShaderSet* set = findShaderSet(&material);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->entries[0].vertex->shader, nullptr);
  ASSERT_NE(set->entries[0].pixel->shader, nullptr);
  EXPECT_EQ(drawLit(&material), kLitColour);
}

using MaterialSm3GlDeathTest = MaterialSm3GlTest;

TEST_F(MaterialSm3GlDeathTest, AMalformedStreamStopsWithTheDevicesErrorCode) {
  std::string truncated = assembled(kLitVertex);
  truncated.resize(truncated.size() - 8);  // the end token and one operand gone
  CMaterial material;
  EXPECT_DEATH(load(&material, withPair(124, truncated, assembled(kColourPixel))),
               "Can't register vertex shader.  IDirect3DDevice::CreateVertexShader returned "
               "error code 8876086C");
}

namespace {

class MaterialSm3RecordingTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
  }
  void TearDown() override {
    setRecordedDeviceLost(false);
    deselectMaterial();
    freeAutoGenShaders();
    CMini3DTest::TearDown();
  }

  // Selects the material, draws a triangle under key 46 and answers whether
  // the draw bound the set's pair with its current device shaders.
  static bool drawsWithItsPair(CMaterialGen3* material) {
    const SShaderSet* set = findShaderSet(material);
    EXPECT_NE(set, nullptr);
    if (set == nullptr) return false;
    const SShaderSetEntry& entry = set->entries[0];
    const size_t mark = g_recordingLog.calls.size();
    CMini3D::beginScene();
    material->select();
    CMini3D::setShaderMode(kKey);
    const SVertex v[3] = {{{-1, -1, 0.5f}, {0, 0, -1}, {0, 0}},
                          {{3, -1, 0.5f}, {0, 0, -1}, {1, 0}},
                          {{-1, 3, 0.5f}, {0, 0, -1}, {0, 1}}};
    const uint16_t indices[3] = {0, 1, 2};
    CMini3D::polyList(v, 3, indices, 1);
    CMini3D::setShaderMode(0);
    CMini3D::endScene();
    bool boundVertex = false;
    bool boundPixel = false;
    int32_t draws = 0;
    for (const std::string& line : g_recordingLog.since(mark)) {
      boundVertex |= entry.vertex->shader != nullptr &&
                     line == "setVertexShader " + recordingLabel(entry.vertex->shader);
      boundPixel |= entry.pixel->shader != nullptr &&
                    line == "setPixelShader " + recordingLabel(entry.pixel->shader);
      draws += line.rfind("draw", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(draws, 1);
    return boundVertex && boundPixel && g_stateCache.currentVertexShader == entry.vertex &&
           g_stateCache.currentPixelShader == entry.pixel;
  }
};

}  // namespace

TEST_F(MaterialSm3RecordingTest, ADeviceResetCreatesTheGeneratedShadersAgain) {
  CMaterial material;
  load(&material, withPair(125, assembled(kLitVertex), assembled(kColourPixel)));
  const SShaderSet* set = findShaderSet(&material);
  ASSERT_NE(set, nullptr);
  CVertexShaderProgram* vertex = set->entries[0].vertex;
  ASSERT_NE(vertex->shader, nullptr);
  const int32_t before = g_recordingLog.count("createVertexShader");
  const int32_t generated = g_shaderLists.autoGenVertexCount;
  resetDevice();
  // Every built-in and generated vertex shader once more, none refused.
  EXPECT_EQ(g_recordingLog.count("createVertexShader") - before,
            g_shaderLists.manualVertexCount + generated);
  EXPECT_EQ(g_recordingLog.count("refused token stream"), 0);
  EXPECT_NE(vertex->shader, nullptr);
}

// Recovery frees the device textures, whose owners load them again; the
// material's shader set and its generated programs stay, and the recovery
// makes their device shaders again, so the same material draws as before.
TEST_F(MaterialSm3RecordingTest, AMaterialDrawsWithItsSetBeforeAndAfterALostDevice) {
  CMaterial material;
  load(&material, withPair(126, assembled(kLitVertex), assembled(kColourPixel)));
  EXPECT_TRUE(drawsWithItsPair(&material));
  CMini3D::flip();

  setRecordedDeviceLost(true);
  CMini3D::flip();
  ASSERT_EQ(g_renderer.deviceLost, 1u);
  EXPECT_FALSE(CMini3D::restoreLostDevice());  // still lost: wait
  setRecordedDeviceLost(false);
  const int32_t sets = getShaderSetCount();
  ASSERT_TRUE(CMini3D::restoreLostDevice());
  EXPECT_EQ(g_renderer.deviceLost, 0u);
  EXPECT_EQ(getShaderSetCount(), sets);

  EXPECT_TRUE(drawsWithItsPair(&material));
  CMini3D::flip();
}
