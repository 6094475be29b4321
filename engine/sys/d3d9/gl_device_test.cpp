#include "sys/d3d9/gl_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sys/win32/fresh_process_test_util.h"
#include "sys/win32/input_pump_test_support.h"
#include "sys/win32/window_system.h"

namespace {

// Pre-transformed vertices (the layout of the engine's "D3DTLVertex"):
// position x, y in pixels with centres on integers, z, 1/w; colour; uv.
struct STlVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(STlVertex) == 32);
constexpr SVertexElement kTlElements[] = {
    {0, 0, kDeclFloat4, 0, kUsagePosition, 0},
    {0, 16, kDeclColor, 0, kUsageColor, 0},
    {0, 24, kDeclFloat2, 0, kUsageTexCoord, 0},
    kDeclEnd,
};

// vc[0].xy holds the target size: x in [-0.5, width - 0.5] spans the viewport.
const char* const kTlVertexShader =
    "in vec4 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec2 inTexCoord0;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = vec4((inPosition.x + 0.5) / vc[0].x * 2.0 - 1.0,\n"
    "                     1.0 - (inPosition.y + 0.5) / vc[0].y * 2.0, inPosition.z, 1.0);\n"
    "  colour = inColor0;\n"
    "  uv = inTexCoord0;\n"
    "}\n";
const char* const kColourPixelShader =
    "in vec4 colour;\n"
    "void main() { fragColor = colour; }\n";
const char* const kTexturePixelShader =
    "uniform sampler2D s0;\n"
    "in vec2 uv;\n"
    "void main() { fragColor = texture(s0, uv); }\n";
const char* const kConstantPixelShader =
    "void main() { fragColor = pc[3]; }\n";

constexpr uint32_t kSize = 16;

// Runs on SDL's offscreen video driver (set by CTest): Mesa renders in
// memory, so the pixels are exact.
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    device = makeDevice();
    ASSERT_NE(device, nullptr);
  }
  // A windowed 16 x 8 device of the system.
  IRenderDevice* makeDevice() {
    SPresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    IRenderDevice* made = nullptr;
    EXPECT_EQ(system->createDevice(0, nullptr, 0, &params, &made), kResultOk);
    return made;
  }
  void TearDown() override {
    for (IDeviceObject* object : objects) {
      object->release();
    }
    if (device != nullptr) device->release();
    system->release();
  }

  template <class T>
  T* keep(T* object) {
    objects.insert(objects.begin(), object);
    return object;
  }

  // A kSize x kSize colour target with a depth buffer, cleared, and the
  // pre-transformed shaders and declaration bound.
  void makeTarget(EFormat format = kFmtA8R8G8B8) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, format, kPoolDefault,
                                    &texture),
              kResultOk);
    keep(texture);
    ASSERT_EQ(texture->getSurfaceLevel(0, &target), kResultOk);
    keep(target);
    IRenderSurface* depth = nullptr;
    ASSERT_EQ(device->createDepthStencilSurface(kSize, kSize, kFmtD24S8, 0, false, &depth),
              kResultOk);
    keep(depth);
    device->setRenderTarget(0, target);
    device->setDepthStencilSurface(depth);
    device->clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000, 1.0f, 0);
    IRenderVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(kTlElements, &declaration), kResultOk);
    keep(declaration);
    device->setVertexDeclaration(declaration);
    vertexShader = makeVertexShader(kTlVertexShader);
    colourShader = makePixelShader(kColourPixelShader);
    device->setVertexShader(vertexShader);
    device->setPixelShader(colourShader);
    const float size[4] = {static_cast<float>(kSize), static_cast<float>(kSize), 0, 0};
    device->setVertexShaderConstantF(0, size, 1);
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

  // The target's pixels, top row first.
  std::vector<uint32_t> readTarget() {
    std::vector<uint32_t> pixels(kSize * kSize);
    SLockedRect locked;
    EXPECT_EQ(target->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    for (uint32_t y = 0; y < kSize; ++y) {
      std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                  kSize * 4);
    }
    target->unlockRect();
    return pixels;
  }
  uint32_t pixel(int32_t x, int32_t y) { return readTarget()[y * kSize + x]; }

  // An axis-aligned rectangle covering pixels [left, right) x [top, bottom)
  // as two triangles drawn from memory.
  void drawRect(float left, float top, float right, float bottom, float z, uint32_t colour) {
    const STlVertex v[6] = {
        {left - 0.5f, top - 0.5f, z, 1, colour, 0, 0, 0},
        {right - 0.5f, top - 0.5f, z, 1, colour, 0, 1, 0},
        {right - 0.5f, bottom - 0.5f, z, 1, colour, 0, 1, 1},
        {left - 0.5f, top - 0.5f, z, 1, colour, 0, 0, 0},
        {right - 0.5f, bottom - 0.5f, z, 1, colour, 0, 1, 1},
        {left - 0.5f, bottom - 0.5f, z, 1, colour, 0, 0, 1},
    };
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, v, sizeof(STlVertex)), kResultOk);
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderSurface* target = nullptr;
  IRenderVertexShader* vertexShader = nullptr;
  IRenderPixelShader* colourShader = nullptr;
  std::vector<IDeviceObject*> objects;
};

TEST_F(GlDeviceTest, OffersShaderModelThree) {
  SDeviceCaps caps;
  ASSERT_EQ(system->getDeviceCaps(0, &caps), kResultOk);
  EXPECT_EQ(shaderVersionMajor(caps.vertexShaderVersion), 3u);
  EXPECT_EQ(shaderVersionMajor(caps.pixelShaderVersion), 3u);
}

TEST_F(GlDeviceTest, ClearedRenderTargetReadsBackTopRowFirst) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                  &texture),
            kResultOk);
  IRenderSurface* surface = nullptr;
  ASSERT_EQ(texture->getSurfaceLevel(0, &surface), kResultOk);
  ASSERT_EQ(device->setRenderTarget(0, surface), kResultOk);
  device->clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
  const SRect top = {0, 0, 4, 2};
  device->clear(1, &top, kClearTarget, 0xFFFF0000, 1.0f, 0);
  SLockedRect locked;
  ASSERT_EQ(surface->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
  const uint32_t* row0 = static_cast<const uint32_t*>(locked.bits);
  const uint8_t* bytes = static_cast<const uint8_t*>(locked.bits);
  const uint32_t* row3 = reinterpret_cast<const uint32_t*>(bytes + 3 * locked.pitch);
  EXPECT_EQ(row0[0], 0xFFFF0000u);
  EXPECT_EQ(row3[0], 0xFF0000FFu);
  surface->unlockRect();
  // A one-pixel lock reads that pixel only.
  const SRect corner = {3, 3, 4, 4};
  ASSERT_EQ(surface->lockRect(&locked, &corner, kLockReadOnly), kResultOk);
  EXPECT_EQ(*static_cast<const uint32_t*>(locked.bits), 0xFF0000FFu);
  surface->unlockRect();
  surface->release();
  texture->release();
}

// A slow frame's draws and target changes take the system's input as they
// go, so that input made meanwhile keeps its own moment; on the thread that
// made the windows only, where SDL takes the system's events: a draw from
// another thread (the loading screen's) takes none.
TEST_F(GlDeviceTest, DrawsAndTargetChangesTakeTheSystemsInputAsTheyGoOnTheWindowsThreadOnly) {
  registerClass({0, defWindowProc, IDC_ARROW, "PumpClass"});
  HWND window = createWindowEx(0, "PumpClass", "pump", WS_POPUP, 0, 0, 16, 8, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  makeTarget();
  for (int32_t step = 0; step < 4; ++step) {
    const bool elsewhere = step >= 2;
    const uint32_t before = systemInputTakenAt();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kInputPumpMilliseconds));
    auto work = [&] {
      if (step % 2 == 0) {
        drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
      } else {
        device->setRenderTarget(0, target);
      }
    };
    if (elsewhere) {
      std::thread(work).join();
    } else {
      work();
    }
    const char* what = step % 2 == 0 ? "a draw" : "a target change";
    if (elsewhere) {
      EXPECT_EQ(systemInputTakenAt(), before) << what << " on another thread";
    } else {
      EXPECT_GT(systemInputTakenAt(), before) << what;
    }
  }
  destroyWindow(window);
}

// On a graphics card a frame's draws and target changes take no input: its
// frame is short, and takes the input once as it starts. Run in a fresh
// process whose first context's renderer is taken for a graphics card's.
class GlDeviceOnAGraphicsCardTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    if (fresh_process::inFreshProcess())
      settleSoftwareRasteriser("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)");
    GlDeviceTest::SetUp();
  }
};

TEST_F(GlDeviceOnAGraphicsCardTest, DrawsAndTargetChangesLeaveTheInputToTheFramesStart) {
  if (!fresh_process::inFreshProcess()) {
    const fresh_process::SResult run =
        fresh_process::runTest(fresh_process::currentTest(), {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return;
  }
  ASSERT_FALSE(softwareRasteriserInUse());
  makeTarget();
  const uint32_t before = systemInputTakenAt();
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kInputPumpMilliseconds));
  drawRect(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
  ASSERT_EQ(device->setRenderTarget(0, target), kResultOk);
  EXPECT_EQ(systemInputTakenAt(), before);
}

TEST_F(GlDeviceTest, ClearsStayInsideTheViewport) {
  makeTarget();
  device->setViewport({4, 2, 8, 6, 0.0f, 1.0f});
  device->clear(0, nullptr, kClearTarget, 0xFFFFFFFF, 1.0f, 0);
  const SRect overlapping = {0, 0, 6, 16};
  device->clear(1, &overlapping, kClearTarget, 0xFFFF0000, 1.0f, 0);
  const std::vector<uint32_t> pixels = readTarget();
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
      const uint32_t expected = !inside ? 0xFF000000u : x < 6 ? 0xFFFF0000u : 0xFFFFFFFFu;
      EXPECT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
    }
  }
}

TEST_F(GlDeviceTest, VertexColouredTriangleFillsItsPixelsOnly) {
  makeTarget();
  // Right triangle over pixels with x + y < 8 (top-left corner), one colour
  // per vertex: the corner pixels take their vertex's colour exactly enough.
  const STlVertex v[3] = {
      {-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
      {7.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
      {-0.5f, 7.5f, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
  };
  ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(STlVertex)), kResultOk);
  const std::vector<uint32_t> pixels = readTarget();
  EXPECT_GT((pixels[0] >> 16) & 0xFF, 0xE0u);  // top-left: mostly red
  EXPECT_LT(pixels[0] & 0xFF, 0x20u);
  EXPECT_GT(pixels[6 * kSize + 0] & 0xFFu, 0xA0u);  // near the bottom vertex: mostly blue
  EXPECT_EQ(pixels[8 * kSize + 8], 0xFF000000u);    // outside
  EXPECT_EQ(pixels[0 * kSize + 9], 0xFF000000u);
  // Every pixel with centre x + y < 7 is covered, none with x + y > 7.
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      if (x + y < 7) {
        EXPECT_NE(pixels[y * kSize + x], 0xFF000000u) << x << "," << y;
      } else if (x + y > 7) {
        EXPECT_EQ(pixels[y * kSize + x], 0xFF000000u) << x << "," << y;
      }
    }
  }
}

TEST_F(GlDeviceTest, IndexedListsDrawFromBuffersAtAnyStreamOffset) {
  makeTarget();
  // Two rectangles' vertices behind 12 bytes of padding: the stream offset is
  // not a multiple of the 32-byte stride.
  IRenderVertexBuffer* vertices = nullptr;
  ASSERT_EQ(device->createVertexBuffer(12 + 8 * sizeof(STlVertex), kUsageDynamic | kUsageWriteOnly,
                                       kPoolDefault, &vertices),
            kResultOk);
  keep(vertices);
  void* data = nullptr;
  ASSERT_EQ(vertices->lock(0, 0, &data, kLockDiscard), kResultOk);
  const STlVertex quads[8] = {
      {1.5f, 1.5f, 0.5f, 1, 0xFF112233, 0, 0, 0}, {5.5f, 1.5f, 0.5f, 1, 0xFF112233, 0, 0, 0},
      {5.5f, 3.5f, 0.5f, 1, 0xFF112233, 0, 0, 0}, {1.5f, 3.5f, 0.5f, 1, 0xFF112233, 0, 0, 0},
      {9.5f, 9.5f, 0.5f, 1, 0x80445566, 0, 0, 0}, {11.5f, 9.5f, 0.5f, 1, 0x80445566, 0, 0, 0},
      {11.5f, 13.5f, 0.5f, 1, 0x80445566, 0, 0, 0}, {9.5f, 13.5f, 0.5f, 1, 0x80445566, 0, 0, 0},
  };
  std::memcpy(static_cast<uint8_t*>(data) + 12, quads, sizeof(quads));
  ASSERT_EQ(vertices->unlock(), kResultOk);
  IRenderIndexBuffer* indices = nullptr;
  ASSERT_EQ(device->createIndexBuffer(24, kUsageWriteOnly, kFmtIndex16, kPoolManaged, &indices),
            kResultOk);
  keep(indices);
  ASSERT_EQ(indices->lock(0, 0, &data, 0), kResultOk);
  const uint16_t list[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  std::memcpy(data, list, sizeof(list));
  ASSERT_EQ(indices->unlock(), kResultOk);
  ASSERT_EQ(device->setStreamSource(0, vertices, 12, sizeof(STlVertex)), kResultOk);
  ASSERT_EQ(device->setIndices(indices), kResultOk);
  // First rectangle from index 0; second from index 6 with base vertex 0.
  ASSERT_EQ(device->drawIndexedPrimitive(kPrimTriangleList, 0, 0, 4, 0, 2), kResultOk);
  ASSERT_EQ(device->drawIndexedPrimitive(kPrimTriangleList, 0, 0, 8, 6, 2), kResultOk);
  const std::vector<uint32_t> pixels = readTarget();
  // Pixels 2..5 x 2..3 and 10..11 x 10..13.
  EXPECT_EQ(pixels[2 * kSize + 2], 0xFF112233u);
  EXPECT_EQ(pixels[3 * kSize + 5], 0xFF112233u);
  EXPECT_EQ(pixels[1 * kSize + 2], 0xFF000000u);
  EXPECT_EQ(pixels[2 * kSize + 6], 0xFF000000u);
  EXPECT_EQ(pixels[10 * kSize + 10], 0x80445566u);
  EXPECT_EQ(pixels[13 * kSize + 11], 0x80445566u);
  EXPECT_EQ(pixels[14 * kSize + 11], 0xFF000000u);
  // A read lock of a managed buffer gives back what was written.
  ASSERT_EQ(indices->lock(14, 4, &data, kLockReadOnly), kResultOk);
  EXPECT_EQ(static_cast<uint16_t*>(data)[0], 5);
  EXPECT_EQ(static_cast<uint16_t*>(data)[1], 6);
  indices->unlock();
}

TEST_F(GlDeviceTest, LinesAndStripsLightTheirPixels) {
  makeTarget();
  // A horizontal line list along row 4 and a vertical strip down column 12.
  const STlVertex line[2] = {{1.0f, 4.0f, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                             {9.0f, 4.0f, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
  ASSERT_EQ(device->drawPrimitiveUP(kPrimLineList, 1, line, sizeof(STlVertex)), kResultOk);
  const STlVertex strip[3] = {{12.0f, 1.0f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                              {12.0f, 5.0f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                              {12.0f, 9.0f, 0.5f, 1, 0xFFFF0000, 0, 0, 0}};
  const uint16_t indices[3] = {0, 1, 2};
  ASSERT_EQ(device->drawIndexedPrimitiveUP(kPrimLineStrip, 0, 3, 2, indices, strip,
                                           sizeof(STlVertex)),
            kResultOk);
  const std::vector<uint32_t> pixels = readTarget();
  EXPECT_EQ(pixels[4 * kSize + 5], 0xFF00FF00u);
  EXPECT_EQ(pixels[3 * kSize + 5], 0xFF000000u);
  EXPECT_EQ(pixels[5 * kSize + 12], 0xFFFF0000u);
  EXPECT_EQ(pixels[7 * kSize + 12], 0xFFFF0000u);
  EXPECT_EQ(pixels[7 * kSize + 11], 0xFF000000u);
}

// Depth: the nearer rectangle wins in either order, with clip control and
// with the shader's own z remap.
class GlDepthTest : public GlDeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      setenv("ENGINE_GL_NO_CLIP_CONTROL", "1", 1);
    }
    GlDeviceTest::SetUp();
  }
  void TearDown() override {
    GlDeviceTest::TearDown();
    unsetenv("ENGINE_GL_NO_CLIP_CONTROL");
  }
};

TEST_P(GlDepthTest, NearerRectangleWinsInBothOrders) {
  makeTarget();
  device->setRenderState(kRsZEnable, 1);
  device->setRenderState(kRsZWriteEnable, 1);
  device->setRenderState(kRsZFunc, kCmpLessEqual);
  // Left half: near then far; right half: far then near.
  drawRect(0, 0, 8, 16, 0.25f, 0xFF0000FF);
  drawRect(0, 0, 8, 16, 0.75f, 0xFFFF0000);
  drawRect(8, 0, 16, 16, 0.75f, 0xFFFF0000);
  drawRect(8, 0, 16, 16, 0.25f, 0xFF0000FF);
  EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(pixel(12, 3), 0xFF0000FFu);
  // z = 0.9 passes only against a cleared 1.0, and only inside the viewport
  // depth range: a clear to 0.8 hides it.
  device->clear(0, nullptr, kClearZBuffer, 0, 0.8f, 0);
  drawRect(0, 0, 16, 16, 0.9f, 0xFF00FF00);
  EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);
  drawRect(0, 0, 16, 16, 0.7f, 0xFF00FF00);
  EXPECT_EQ(pixel(3, 3), 0xFF00FF00u);
}

INSTANTIATE_TEST_SUITE_P(ClipControl, GlDepthTest, ::testing::Values(false, true));

TEST_F(GlDeviceTest, HalfBlendingMixesWithinOne) {
  makeTarget();
  device->clear(0, nullptr, kClearTarget, 0xFF204060, 1.0f, 0);
  device->setRenderState(kRsAlphaBlendEnable, 1);
  device->setRenderState(kRsSrcBlend, kBlendSrcAlpha);
  device->setRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  drawRect(0, 0, 16, 16, 0.5f, 0x80E0C0A0);
  const uint32_t mixed = pixel(5, 5);
  const float a = 128.0f / 255.0f;
  const uint32_t shifts[3] = {16, 8, 0};
  const float src[3] = {0xE0, 0xC0, 0xA0};
  const float dst[3] = {0x20, 0x40, 0x60};
  for (int i = 0; i < 3; ++i) {
    const float expected = src[i] * a + dst[i] * (1 - a);
    EXPECT_NEAR(static_cast<float>((mixed >> shifts[i]) & 0xFF), expected, 1.0f) << i;
  }
  // Reverse subtract with ONE, ONE: destination minus source.
  device->clear(0, nullptr, kClearTarget, 0xFF808080, 1.0f, 0);
  device->setRenderState(kRsSrcBlend, kBlendOne);
  device->setRenderState(kRsDestBlend, kBlendOne);
  device->setRenderState(kRsBlendOp, kBlendOpRevSubtract);
  drawRect(0, 0, 16, 16, 0.5f, 0x00102030);
  EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0x706050u);
}

TEST_F(GlDeviceTest, CullModesJudgeWindingOnScreen) {
  makeTarget();
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  const STlVertex clockwise[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                  {15.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                  {-0.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  const STlVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  struct SCase {
    uint32_t mode;
    const STlVertex* vertices;
    bool drawn;
  } cases[] = {
      {kCullCw, clockwise, false}, {kCullCw, counter, true},   {kCullCcw, clockwise, true},
      {kCullCcw, counter, false},  {kCullNone, clockwise, true}, {kCullNone, counter, true},
  };
  for (const SCase& c : cases) {
    device->clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->setRenderState(kRsCullMode, c.mode);
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, c.vertices, sizeof(STlVertex)),
              kResultOk);
    EXPECT_EQ(pixel(2, 2) == 0xFFFFFFFFu, c.drawn) << c.mode;
  }
}

TEST_F(GlDeviceTest, AlphaTestDiscardsAsTheStatesSay) {
  makeTarget();
  device->setRenderState(kRsAlphaTestEnable, 1);
  device->setRenderState(kRsAlphaRef, 0x80);
  struct SCase {
    uint32_t func;
    uint32_t alpha;
    bool drawn;
  } cases[] = {
      {kCmpGreater, 0x80, false}, {kCmpGreater, 0x81, true},  {kCmpGreaterEqual, 0x80, true},
      {kCmpLess, 0x7F, true},     {kCmpLess, 0x80, false},    {kCmpEqual, 0x80, true},
      {kCmpNever, 0xFF, false},   {kCmpAlways, 0x00, true},   {kCmpNotEqual, 0x80, false},
  };
  for (const SCase& c : cases) {
    device->clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->setRenderState(kRsAlphaFunc, c.func);
    drawRect(0, 0, 4, 4, 0.5f, (c.alpha << 24) | 0xFFFFFF);
    EXPECT_EQ(pixel(1, 1) != 0xFF000000u, c.drawn) << c.func << " " << c.alpha;
  }
  // Off: everything passes.
  device->setRenderState(kRsAlphaTestEnable, 0);
  device->setRenderState(kRsAlphaFunc, kCmpNever);
  drawRect(0, 0, 4, 4, 0.5f, 0x10FFFFFF);
  EXPECT_EQ(pixel(1, 1), 0x10FFFFFFu);
}

// The alpha test's discard is in the pixel shader only for draws that have
// the test on: a pair drawn both ways links one program for each, once.
TEST_F(GlDeviceTest, AlphaTestOnAndOffEachLinkTheirProgramOnce) {
  makeTarget();
  device->setPixelShader(makePixelShader(kConstantPixelShader));
  const float halfAlpha[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  device->setPixelShaderConstantF(3, halfAlpha, 1);
  device->setRenderState(kRsAlphaRef, 0x80);
  device->setRenderState(kRsAlphaFunc, kCmpGreater);
  const uint64_t start = glProgramLinkCount();
  struct SCase {
    uint32_t alphaTest;
    bool drawn;
    uint64_t links;
  } cases[] = {{0, true, 1}, {1, false, 2}, {0, true, 2}, {1, false, 2}};
  for (const SCase& c : cases) {
    device->clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->setRenderState(kRsAlphaTestEnable, c.alphaTest);
    drawRect(0, 0, 4, 4, 0.5f, 0);
    EXPECT_EQ(pixel(1, 1), c.drawn ? 0x40FF8000u : 0xFF000000u) << c.alphaTest;
    EXPECT_EQ(glProgramLinkCount(), start + c.links) << c.alphaTest;
  }
}

TEST_F(GlDeviceTest, ClipPlanesCutInClipSpace) {
  makeTarget();
  // Keep x >= 0 in clip space: the right half of the target.
  const float plane[4] = {1, 0, 0, 0};
  device->setClipPlane(0, plane);
  device->setRenderState(kRsClipPlaneEnable, 1);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFF000000u);
  EXPECT_EQ(pixel(12, 3), 0xFFFFFFFFu);
  device->setRenderState(kRsClipPlaneEnable, 0);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, ColourWriteMaskAndDepthBias) {
  makeTarget();
  device->setRenderState(kRsColorWriteEnable, 0x2 | 0x8);  // green and alpha
  drawRect(0, 0, 16, 16, 0.5f, 0x11223344);
  EXPECT_EQ(pixel(3, 3), 0x11003300u);
  device->setRenderState(kRsColorWriteEnable, 0xF);
  // A bias of 0.25 pushes z = 0.5 behind a depth of 0.6.
  device->clear(0, nullptr, kClearZBuffer, 0, 0.6f, 0);
  device->setRenderState(kRsZEnable, 1);
  float bias = 0.25f;
  uint32_t bits = 0;
  std::memcpy(&bits, &bias, sizeof(bits));
  device->setRenderState(kRsDepthBias, bits);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0x11003300u);
  device->setRenderState(kRsDepthBias, 0);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu);
}

// A bias without slope is applied to the vertices, as Direct3D applies it
// to the depth: the primitive is clipped by the depth planes before it
// moves, its moved depth is clamped, and the bias counts in window depth
// whatever the viewport's depth range.
TEST_F(GlDeviceTest, AConstantDepthBiasClipsUnmovedClampsMovedAndCountsInWindowDepth) {
  makeTarget();
  device->setRenderState(kRsZEnable, 1);
  device->setRenderState(kRsZFunc, kCmpAlways);
  auto setBias = [&](float bias) {
    uint32_t bits = 0;
    std::memcpy(&bits, &bias, sizeof(bits));
    device->setRenderState(kRsDepthBias, bits);
  };
  struct SCase {
    const char* what;
    float z;
    float bias;
    bool drawn;
  };
  const SCase cases[] = {
      {"inside, moved past the far plane: clamped, drawn", 0.9f, 0.25f, true},
      {"inside, moved past the near plane: clamped, drawn", 0.5f, -0.75f, true},
      {"before the near plane, moved inside: still clipped", -0.1f, 0.25f, false},
      {"past the far plane, moved inside: still clipped", 1.1f, -0.25f, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    setBias(c.bias);
    drawRect(0, 0, 16, 16, c.z, 0xFFFFFFFF);
    EXPECT_EQ(pixel(3, 3), c.drawn ? 0xFFFFFFFFu : 0xFF000000u);
  }
  // Depth range 0.5..1: z = 0.5 lies at 0.75; a bias of 0.1 takes it to
  // 0.85, behind a depth of 0.82 (a bias scaled by the range would stop at
  // 0.80, in front).
  device->setViewport({0, 0, kSize, kSize, 0.5f, 1.0f});
  device->setRenderState(kRsZFunc, kCmpLess);
  device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 0.82f, 0);
  setBias(0.1f);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFF000000u);
  setBias(0.0f);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu);
  // A bias with a slope is the polygon offset's, which still draws.
  device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 0.82f, 0);
  float slope = 1.0f;
  uint32_t slopeBits = 0;
  std::memcpy(&slopeBits, &slope, sizeof(slopeBits));
  device->setRenderState(kRsSlopeScaleDepthBias, slopeBits);
  setBias(0.1f);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFF000000u);
}

TEST_F(GlDeviceTest, StencilCountsAndMasks) {
  makeTarget();
  device->setRenderState(kRsStencilEnable, 1);
  device->setRenderState(kRsStencilFunc, kCmpAlways);
  device->setRenderState(kRsStencilRef, 1);
  device->setRenderState(kRsStencilPass, kStencilOpReplace);
  drawRect(0, 0, 8, 16, 0.5f, 0xFF000000);
  device->setRenderState(kRsStencilFunc, kCmpEqual);
  device->setRenderState(kRsStencilPass, kStencilOpKeep);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(12, 3), 0xFF000000u);
}

TEST_F(GlDeviceTest, ConstantRegistersReachThePixelShader) {
  makeTarget();
  device->setPixelShader(makePixelShader(kConstantPixelShader));
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_EQ(device->setPixelShaderConstantF(3, colour, 1), kResultOk);
  drawRect(0, 0, 16, 16, 0.5f, 0);
  EXPECT_EQ(pixel(3, 3), 0xFFFF8000u);
  // A change between draws is uploaded; switching pairs back and forth keeps
  // each pair's program.
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  device->setPixelShaderConstantF(3, blue, 1);
  drawRect(0, 0, 8, 16, 0.5f, 0);
  device->setPixelShader(colourShader);
  drawRect(8, 0, 16, 16, 0.5f, 0xFF00FF00);
  EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(pixel(12, 3), 0xFF00FF00u);
  EXPECT_EQ(device->setPixelShaderConstantF(255, colour, 2), kErrInvalidCall);
}

// A shader released and made again from the same text (as every level
// change does with its effects) draws with the program linked the first
// time; other text links its own.
TEST_F(GlDeviceTest, ShadersMadeAgainFromTheSameTextKeepTheirProgram) {
  makeTarget();
  const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  device->setPixelShaderConstantF(3, orange, 1);
  const uint64_t start = glProgramLinkCount();
  for (int32_t round = 0; round < 3; ++round) {
    IRenderPixelShader* shader = nullptr;
    ASSERT_EQ(device->createPixelShader(kConstantPixelShader, std::strlen(kConstantPixelShader), &shader),
              kResultOk);
    device->setPixelShader(shader);
    drawRect(0, 0, 16, 16, 0.5f, 0);
    EXPECT_EQ(pixel(3, 3), 0xFFFF8000u) << "round " << round;
    device->setPixelShader(colourShader);
    shader->release();
    EXPECT_EQ(glProgramLinkCount(), start + 1) << "round " << round;
  }
  const char* const other = "void main() { fragColor = pc[3].bgra; }\n";
  device->setPixelShader(makePixelShader(other));
  drawRect(0, 0, 16, 16, 0.5f, 0);
  EXPECT_EQ(pixel(3, 3), 0xFF0080FFu);
  EXPECT_EQ(glProgramLinkCount(), start + 2);
}

TEST_F(GlDeviceTest, BrokenShaderTextFailsWithItsLog) {
  IRenderPixelShader* shader = nullptr;
  const char* text = "void main() { fragColor = undefinedThing; }";
  EXPECT_EQ(device->createPixelShader(text, std::strlen(text), &shader), kErrInvalidCall);
  EXPECT_EQ(shader, nullptr);
  EXPECT_NE(std::string(glShaderLog()).find("undefinedThing"), std::string::npos);
}

// Each declaration type arrives in the shader as the device promises: the
// vertex shader turns attribute 4 (texture coordinate 0) into the colour.
TEST_F(GlDeviceTest, DeclarationTypesConvertAsPromised) {
  makeTarget();
  struct SCase {
    uint8_t type;
    std::vector<uint8_t> bytes;
    float scale;  // the shader multiplies by it before output
    uint32_t expected;
  } cases[] = {
      // Half floats 0.5, 0.25, 1.0, 1.0.
      {kDeclFloat16x4, {0x00, 0x38, 0x00, 0x34, 0x00, 0x3C, 0x00, 0x3C}, 1.0f, 0xFF8040FFu},
      // SHORT4 unnormalised 255, 0, 128, 255 scaled by 1/255.
      {kDeclShort4, {0xFF, 0, 0, 0, 0x80, 0, 0xFF, 0}, 1.0f / 255.0f, 0xFFFF0080u},
      // A packed colour: bytes B, G, R, A in memory.
      {kDeclColor, {0x30, 0x20, 0x10, 0xFF}, 1.0f, 0xFF102030u},
      // UBYTE4N.
      {kDeclUByte4N, {0x40, 0x80, 0xC0, 0xFF}, 1.0f, 0xFF4080C0u},
  };
  const char* shaderText =
      "in vec4 inPosition;\n"
      "in vec4 inTexCoord0;\n"
      "out vec4 colour;\n"
      "void main() {\n"
      "  gl_Position = vec4((inPosition.x + 0.5) / vc[0].x * 2.0 - 1.0,\n"
      "                     1.0 - (inPosition.y + 0.5) / vc[0].y * 2.0, 0.5, 1.0);\n"
      "  colour = inTexCoord0 * vc[1].x;\n"
      "}\n";
  device->setVertexShader(makeVertexShader(shaderText));
  for (const SCase& c : cases) {
    const SVertexElement elements[] = {{0, 0, kDeclFloat2, 0, kUsagePosition, 0},
                                       {0, 8, c.type, 0, kUsageTexCoord, 0},
                                       kDeclEnd};
    IRenderVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(elements, &declaration), kResultOk);
    keep(declaration);
    device->setVertexDeclaration(declaration);
    const float scale[4] = {c.scale, 0, 0, 0};
    device->setVertexShaderConstantF(1, scale, 1);
    std::vector<uint8_t> vertices;
    const float corners[6][2] = {{-0.5f, -0.5f}, {15.5f, -0.5f}, {15.5f, 15.5f},
                                 {-0.5f, -0.5f}, {15.5f, 15.5f}, {-0.5f, 15.5f}};
    for (const auto& corner : corners) {
      const uint8_t* xy = reinterpret_cast<const uint8_t*>(corner);
      vertices.insert(vertices.end(), xy, xy + 8);
      vertices.insert(vertices.end(), c.bytes.begin(), c.bytes.end());
    }
    const uint32_t stride = static_cast<uint32_t>(8 + c.bytes.size());
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, vertices.data(), stride), kResultOk);
    const uint32_t got = pixel(5, 5);
    for (uint32_t shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                  static_cast<int>((c.expected >> shift) & 0xFF), 1)
          << "type " << int(c.type) << " shift " << shift;
    }
  }
}

TEST_F(GlDeviceTest, DrawingNeedsShadersAndADeclaration) {
  const STlVertex v[3] = {};
  EXPECT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(STlVertex)), kErrInvalidCall);
}

// Texture locks: a round trip through the card, small locks keep the rest.
TEST_F(GlDeviceTest, TextureLocksReadBackAndKeepTheRest) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 0, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
  keep(texture);
  EXPECT_EQ(texture->getLevelCount(), 3u);
  SLockedRect locked;
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
          0xFF000000u | (y << 8) | x;
    }
  }
  ASSERT_EQ(texture->unlockRect(0), kResultOk);
  // One pixel written through a 1 x 1 lock.
  const SRect one = {2, 1, 3, 2};
  ASSERT_EQ(texture->lockRect(0, &locked, &one, 0), kResultOk);
  EXPECT_EQ(*static_cast<uint32_t*>(locked.bits), 0xFF000102u);  // reads the contents
  *static_cast<uint32_t*>(locked.bits) = 0x12345678u;
  ASSERT_EQ(texture->unlockRect(0), kResultOk);
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t expected = x == 2 && y == 1 ? 0x12345678u : 0xFF000000u | (y << 8) | x;
      EXPECT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                            y * locked.pitch)[x],
                expected)
          << x << "," << y;
    }
  }
  texture->unlockRect(0);
  // The smallest level is there and lockable.
  SSurfaceDesc desc;
  ASSERT_EQ(texture->getLevelDesc(2, &desc), kResultOk);
  EXPECT_EQ(desc.width, 1u);
  ASSERT_EQ(texture->lockRect(2, &locked, nullptr, 0), kResultOk);
  *static_cast<uint32_t*>(locked.bits) = 0xCAFEBABEu;
  texture->unlockRect(2);
  ASSERT_EQ(texture->lockRect(2, &locked, nullptr, kLockReadOnly), kResultOk);
  EXPECT_EQ(*static_cast<uint32_t*>(locked.bits), 0xCAFEBABEu);
  texture->unlockRect(2);
}

TEST_F(GlDeviceTest, EveryUncompressedFormatRoundTrips) {
  const EFormat formats[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR8G8B8, kFmtR5G6B5, kFmtA4R4G4B4,
                             kFmtA1R5G5B5, kFmtA8L8, kFmtL8, kFmtA8, kFmtR32F, kFmtG16R16F,
                             kFmtA16B16G16R16F, kFmtA32B32G32R32F};
  for (EFormat format : formats) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(3, 2, 1, 0, format, kPoolManaged, &texture), kResultOk)
        << format;
    const uint32_t bytes = formatBytes(format);
    // Bytes a half float or float can hold unchanged: small patterns.
    std::vector<uint8_t> written(3 * 2 * bytes);
    for (size_t i = 0; i < written.size(); ++i) {
      written[i] = static_cast<uint8_t>(0x10 + i);
    }
    if (format == kFmtR32F || format == kFmtA32B32G32R32F) {
      for (size_t i = 0; i < written.size(); i += 4) {
        const float value = static_cast<float>(i) * 0.25f;
        std::memcpy(&written[i], &value, 4);
      }
    }
    if (format == kFmtG16R16F || format == kFmtA16B16G16R16F) {
      for (size_t i = 0; i < written.size(); i += 2) {
        written[i] = 0;
        written[i + 1] = static_cast<uint8_t>(0x30 + i / 2);  // normal halves
      }
    }
    if (format == kFmtX8R8G8B8) {
      for (size_t i = 3; i < written.size(); i += 4) {
        written[i] = 0xFF;  // the unused byte may read back as opaque
      }
    }
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    for (uint32_t y = 0; y < 2; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &written[y * 3 * bytes],
                  3 * bytes);
    }
    ASSERT_EQ(texture->unlockRect(0), kResultOk);
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
    for (uint32_t y = 0; y < 2; ++y) {
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                            &written[y * 3 * bytes], 3 * bytes),
                0)
          << "format " << format << " row " << y;
    }
    texture->unlockRect(0);
    texture->release();
  }
}

TEST_F(GlDeviceTest, CompressedLevelsRoundTrip) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(8, 8, 1, 0, kFmtDxt1, kPoolManaged, &texture), kResultOk);
  keep(texture);
  SLockedRect locked;
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
  EXPECT_EQ(locked.pitch, 16);
  // Four 8-byte blocks: two colours and an index word each.
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0xAA, 0x55, 0xAA};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + i * 8, block, 8);
  }
  ASSERT_EQ(texture->unlockRect(0), kResultOk);
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + 24, block, 8), 0);
  texture->unlockRect(0);
}

TEST_F(GlDeviceTest, VolumeTexturesHaveTheirLevels) {
  IRenderVolumeTexture* volume = nullptr;
  ASSERT_EQ(device->createVolumeTexture(4, 4, 2, 0, 0, kFmtL8, kPoolManaged, &volume), kResultOk);
  keep(volume);
  EXPECT_EQ(volume->getLevelCount(), 3u);
  for (uint32_t level = 0; level < 3; ++level) {
    SLockedBox box;
    ASSERT_EQ(volume->lockBox(level, &box, 0), kResultOk);
    const uint32_t edge = 4 >> level;
    EXPECT_EQ(box.rowPitch, static_cast<int32_t>(edge));
    static_cast<uint8_t*>(box.bits)[0] = static_cast<uint8_t>(0x40 + level);
    ASSERT_EQ(volume->unlockBox(level), kResultOk);
  }
  for (uint32_t level = 0; level < 3; ++level) {
    SLockedBox box;
    ASSERT_EQ(volume->lockBox(level, &box, kLockReadOnly), kResultOk);
    EXPECT_EQ(static_cast<uint8_t*>(box.bits)[0], 0x40 + level);
    volume->unlockBox(level);
  }
  EXPECT_EQ(volume->unlockBox(0), kErrInvalidCall);
}

// Luminance and alpha formats sample as Direct3D gives them.
TEST_F(GlDeviceTest, LuminanceAndAlphaFormatsSampleSwizzled) {
  makeTarget();
  device->setPixelShader(makePixelShader(kTexturePixelShader));
  struct SCase {
    EFormat format;
    std::vector<uint8_t> texel;
    uint32_t expected;
  } cases[] = {
      {kFmtL8, {0x40}, 0xFF404040u},
      {kFmtA8L8, {0x40, 0x80}, 0x80404040u},
      {kFmtA8, {0x80}, 0x80000000u},
      {kFmtR8G8B8, {0x30, 0x20, 0x10}, 0xFF102030u},
      {kFmtX8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030u},
  };
  for (const SCase& c : cases) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(1, 1, 1, 0, c.format, kPoolManaged, &texture), kResultOk);
    keep(texture);
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    std::memcpy(locked.bits, c.texel.data(), c.texel.size());
    texture->unlockRect(0);
    device->setTexture(0, texture);
    device->clear(0, nullptr, kClearTarget, 0x00000000, 1.0f, 0);
    drawRect(0, 0, 16, 16, 0.5f, 0);
    EXPECT_EQ(pixel(4, 4), c.expected) << c.format;
  }
  device->setTexture(0, nullptr);
}

// The present quad: a render target sampled with v = 0 shows its top.
TEST_F(GlDeviceTest, SampledRenderTargetShowsItsTopAtVZero) {
  makeTarget();
  IRenderTexture* master = nullptr;
  ASSERT_EQ(device->createTexture(kSize, kSize, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                  &master),
            kResultOk);
  keep(master);
  IRenderSurface* masterSurface = nullptr;
  master->getSurfaceLevel(0, &masterSurface);
  keep(masterSurface);
  device->setRenderTarget(0, masterSurface);
  device->clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
  drawRect(0, 0, 16, 4, 0.5f, 0xFFFF0000);  // top rows red
  {
    SLockedRect locked;
    ASSERT_EQ(masterSurface->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0], 0xFFFF0000u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + 10 * locked.pitch), 0xFF0000FFu);
    masterSurface->unlockRect();
  }
  device->setRenderTarget(0, target);
  device->setPixelShader(makePixelShader(kTexturePixelShader));
  device->setTexture(0, master);
  device->setSamplerState(0, kSsMagFilter, kFilterPoint);
  device->setSamplerState(0, kSsMinFilter, kFilterPoint);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  device->setTexture(0, nullptr);
  EXPECT_EQ(pixel(5, 1), 0xFFFF0000u);
  EXPECT_EQ(pixel(5, 10), 0xFF0000FFu);
}

// Creating, locking and writing other textures leaves what sampler 0 reads
// alone: draws after them still sample the texture set on it.
TEST_F(GlDeviceTest, TextureWorkKeepsTheSamplersTexture) {
  makeTarget();
  IRenderTexture* green = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &green), kResultOk);
  keep(green);
  SLockedRect locked;
  ASSERT_EQ(green->lockRect(0, &locked, nullptr, 0), kResultOk);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
          0xFF00FF00;
    }
  }
  green->unlockRect(0);
  device->setPixelShader(makePixelShader(kTexturePixelShader));
  device->setTexture(0, green);
  device->setSamplerState(0, kSsMagFilter, kFilterPoint);
  device->setSamplerState(0, kSsMinFilter, kFilterPoint);
  drawRect(0, 0, 8, 16, 0.5f, 0xFFFFFFFF);
  // A new texture, written and read back, then the target read back too.
  IRenderTexture* other = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &other), kResultOk);
  keep(other);
  ASSERT_EQ(other->lockRect(0, &locked, nullptr, 0), kResultOk);
  static_cast<uint32_t*>(locked.bits)[0] = 0xFFFF0000;
  other->unlockRect(0);
  ASSERT_EQ(other->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  other->unlockRect(0);
  EXPECT_EQ(pixel(2, 2), 0xFF00FF00u);
  drawRect(8, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  device->setTexture(0, nullptr);
  EXPECT_EQ(pixel(12, 2), 0xFF00FF00u);
}

// The device leaves alone a stage or a state set again to what it holds.
// Whatever changed underneath since must still show: a texture released
// while its stage held it (a texture made next may take its OpenGL name),
// and the states another device left in the context they share.
TEST_F(GlDeviceTest, WhatIsSetAgainHoldsAfterTheContextChangedUnderneath) {
  makeTarget();
  device->setPixelShader(makePixelShader(kTexturePixelShader));
  for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(1, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
    SLockedRect locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
    *static_cast<uint32_t*>(locked.bits) = colour;
    texture->unlockRect(0);
    device->setTexture(0, texture);
    drawRect(0, 0, 16, 16, 0.5f, 0);
    EXPECT_EQ(pixel(4, 4), colour);
    texture->release();  // still on stage 0
  }
  device->setTexture(0, nullptr);

  // The depth test on; a second device made beside the first shares its
  // context and starts with its defaults, the test off (this device has no
  // automatic depth buffer), although they equal its own zeroed states.
  device->setRenderState(kRsZEnable, 1);
  IRenderDevice* first = device;
  device = makeDevice();
  ASSERT_NE(device, nullptr);
  makeTarget();
  device->clear(0, nullptr, kClearZBuffer, 0, 0.0f, 0);
  drawRect(0, 0, 16, 16, 0.5f, 0x80E0C0A0);
  first->release();
  EXPECT_EQ(pixel(5, 5) & 0xFFFFFF, 0xE0C0A0u);
}

// Presenting into a window made for OpenGL: the window shows the back buffer.
LRESULT plainProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return defWindowProc(window, message, wParam, lParam);
}

// A 16 x 8 window of its own class, and device's back buffer cleared blue
// with a red 4 x 2 corner at the top left, to present into it.
void makeWindowAndBlueFrame(IRenderDevice* device, const char* className, HWND* window, IRenderSurface** back) {
  WNDCLASSA windowClass = {0, plainProc, IDC_ARROW, className};
  ASSERT_TRUE(registerClass(windowClass));
  *window = createWindowEx(0, className, "gl", WS_POPUP | WS_VISIBLE, 0, 0, 16, 8, nullptr, nullptr);
  ASSERT_NE(*window, nullptr);
  ASSERT_EQ(device->getBackBuffer(0, back), kResultOk);
  device->setRenderTarget(0, *back);
  device->clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
  const SRect topLeft = {0, 0, 4, 2};
  device->clear(1, &topLeft, kClearTarget, 0xFFFF0000, 1.0f, 0);
}

TEST_F(GlDeviceTest, PresentedWindowEqualsTheBackBuffer) {
  HWND window = nullptr;
  IRenderSurface* back = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeWindowAndBlueFrame(device, "GlDeviceTestWindow", &window, &back));
  setPresentCapture(true);
  ASSERT_EQ(device->present(nullptr, nullptr, window), kResultOk);
  setPresentCapture(false);
  SLockedRect locked;
  ASSERT_EQ(back->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      uint32_t shown = 0;
      ASSERT_TRUE(readPresentedPixel(window, x, y, &shown));
      EXPECT_EQ(shown, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                   y * locked.pitch)[x])
          << x << "," << y;
    }
  }
  back->unlockRect();
  uint32_t shown = 0;
  EXPECT_FALSE(readPresentedPixel(window, 16, 0, &shown));
  back->release();
  destroyWindow(window);
  // The context left the window before it went: drawing still works.
  device->clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0);
}

// An area of what was presented is read at once, rows top first, whether
// the present kept the frame or the window's framebuffer is read: the same
// colours as pixel by pixel.
TEST_F(GlDeviceTest, AnAreaOfThePresentedFrameReadsAsItsPixels) {
  HWND window = nullptr;
  IRenderSurface* back = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeWindowAndBlueFrame(device, "GlDeviceTestArea", &window, &back));
  const SRect lowRight = {12, 6, 16, 8};
  device->clear(1, &lowRight, kClearTarget, 0xFF00FF00, 1.0f, 0);
  for (bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "kept at the present" : "read from the window");
    setPresentCapture(capture);
    ASSERT_EQ(device->present(nullptr, nullptr, window), kResultOk);
    setPresentCapture(false);
    // Across the red corner's edge and down to the green one's.
    std::vector<uint32_t> area(static_cast<size_t>(14 * 7), 0u);
    ASSERT_TRUE(readPresentedArea(window, 2, 1, 14, 7, area.data()));
    for (int32_t y = 0; y < 7; ++y) {
      for (int32_t x = 0; x < 14; ++x) {
        uint32_t shown = 0;
        ASSERT_TRUE(readPresentedPixel(window, 2 + x, 1 + y, &shown));
        EXPECT_EQ(area[static_cast<size_t>(y) * 14 + x], shown) << x << "," << y;
      }
    }
    EXPECT_EQ(area[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(area[2] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(area[static_cast<size_t>(6) * 14 + 13] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_FALSE(readPresentedArea(window, 2, 1, 15, 7, area.data())) << "past the right edge";
    EXPECT_FALSE(readPresentedArea(window, 0, 0, 0, 7, area.data())) << "empty";
  }
  back->release();
  destroyWindow(window);
}

// A window made at one size and then resized (as the main window is made at
// the desktop's size and then takes the game's resolution) shows the whole
// frame presented at its new size: the right-most column and the bottom row
// too, not black beyond the size it was made with. The frame is blue with a
// red bottom-right corner pixel.
TEST_F(GlDeviceTest, AResizedWindowShowsTheWholeFrame) {
  WNDCLASSA windowClass = {0, plainProc, IDC_ARROW, "GlDeviceTestResized"};
  ASSERT_TRUE(registerClass(windowClass));
  const struct {
    int32_t width;
    int32_t height;
  } cases[] = {{40, 8}, {16, 20}, {40, 20}, {8, 4}};
  for (const auto& size : cases) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    HWND window = createWindowEx(0, "GlDeviceTestResized", "gl", WS_POPUP | WS_VISIBLE, 0, 0, 16,
                                 8, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(setWindowPos(window, nullptr, 0, 0, size.width, size.height,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    SPresentParams params = {};
    params.backBufferWidth = static_cast<uint32_t>(size.width);
    params.backBufferHeight = static_cast<uint32_t>(size.height);
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    params.deviceWindow = window;
    IRenderSwapChain* chain = nullptr;
    ASSERT_EQ(device->createAdditionalSwapChain(&params, &chain), kResultOk);
    IRenderSurface* back = nullptr;
    ASSERT_EQ(chain->getBackBuffer(0, &back), kResultOk);
    device->setRenderTarget(0, back);
    device->setViewport({0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f});
    device->clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0);
    const SRect corner = {size.width - 1, size.height - 1, size.width, size.height};
    device->clear(1, &corner, kClearTarget, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(chain->present(nullptr, nullptr, window, 0), kResultOk);
    const struct {
      int32_t x;
      int32_t y;
      uint32_t colour;
    } pixels[] = {{0, 0, 0xFF0000FFu},
                  {size.width - 1, 0, 0xFF0000FFu},
                  {0, size.height - 1, 0xFF0000FFu},
                  {size.width - 2, size.height - 1, 0xFF0000FFu},
                  {size.width - 1, size.height - 1, 0xFFFF0000u}};
    for (const auto& expected : pixels) {
      uint32_t shown = 0;
      ASSERT_TRUE(readPresentedPixel(window, expected.x, expected.y, &shown));
      EXPECT_EQ(shown | 0xFF000000u, expected.colour) << expected.x << "," << expected.y;
    }
    back->release();
    chain->release();
    destroyWindow(window);
  }
  // The context left every window it drew into before it went.
  device->clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0);
}

// The context follows whoever holds it: another thread draws while the
// creating thread has let go.
TEST_F(GlDeviceTest, ContextMovesToAnotherThreadAndBack) {
  makeTarget();
  detachDeviceFromThread();
  bool drew = false;
  std::thread loader([&] {
    if (attachDeviceToThread()) {
      drew = device->clear(0, nullptr, kClearTarget, 0xFF123456, 1.0f, 0) == kResultOk;
      detachDeviceFromThread();
    }
  });
  loader.join();
  ASSERT_TRUE(drew);
  ASSERT_TRUE(attachDeviceToThread());
  EXPECT_EQ(pixel(0, 0), 0xFF123456u);
}

// Token streams (material shaders as the content tools compile them) are
// translated: an empty pixel stream draws its zero colour beside the
// device's own shader text; a stream of the other kind, or a malformed one,
// is refused.
TEST_F(GlDeviceTest, TokenStreamShadersAreTranslatedAndDraw) {
  makeTarget();
  drawRect(0, 0, 16, 16, 0.5f, 0xFF00FF00);
  const uint32_t vertexStream[] = {kVertexShaderToken, 0x0000FFFFu};
  const uint32_t pixelStream[] = {kPixelShaderToken, 0x0000FFFFu};
  IRenderVertexShader* vertex = nullptr;
  IRenderPixelShader* pixelShader = nullptr;
  ASSERT_EQ(device->createVertexShader(vertexStream, sizeof(vertexStream), &vertex), kResultOk)
      << glShaderLog();
  keep(vertex);
  ASSERT_EQ(device->createPixelShader(pixelStream, sizeof(pixelStream), &pixelShader), kResultOk)
      << glShaderLog();
  keep(pixelShader);
  EXPECT_TRUE(vertex->canDraw());
  EXPECT_TRUE(pixelShader->canDraw());
  IRenderVertexShader* wrongKind = nullptr;
  EXPECT_EQ(device->createVertexShader(pixelStream, sizeof(pixelStream), &wrongKind),
            kErrInvalidCall);
  EXPECT_EQ(wrongKind, nullptr);
  const uint32_t noEnd[] = {kPixelShaderToken, 0x02000001u, 0x800F0800u};
  IRenderPixelShader* refused = nullptr;
  EXPECT_EQ(device->createPixelShader(noEnd, sizeof(noEnd), &refused), kErrInvalidCall);
  EXPECT_EQ(refused, nullptr);

  device->setPixelShader(pixelShader);
  drawRect(0, 0, 16, 16, 0.5f, 0xFFFF0000);
  EXPECT_EQ(pixel(1, 1), 0x00000000u);
}

// Like Direct3D 9: a reset is refused while a default-pool object lives and
// succeeds once it is gone; managed objects do not hold it back.
TEST_F(GlDeviceTest, AResetWaitsForTheDefaultPoolAndTheLostSwitchRunsItsStates) {
  EXPECT_EQ(glDefaultPoolObjects(), 0);
  IRenderTexture* managed = nullptr;
  ASSERT_EQ(device->createTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &managed), kResultOk);
  IRenderVertexBuffer* dynamic = nullptr;
  ASSERT_EQ(device->createVertexBuffer(256, kUsageDynamic, kPoolDefault, &dynamic), kResultOk);
  IRenderSurface* depth = nullptr;
  ASSERT_EQ(device->createDepthStencilSurface(8, 8, kFmtD24S8, 0, false, &depth), kResultOk);
  EXPECT_EQ(glDefaultPoolObjects(), 2);
  SPresentParams params = {};
  params.backBufferWidth = 32;
  params.backBufferHeight = 16;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  EXPECT_EQ(device->reset(&params), kErrInvalidCall);
  dynamic->release();
  depth->release();
  EXPECT_EQ(glDefaultPoolObjects(), 0);
  EXPECT_EQ(device->reset(&params), kResultOk);

  setGlDeviceLost(true);
  EXPECT_EQ(device->testCooperativeLevel(), kErrDeviceLost);
  EXPECT_EQ(device->present(nullptr, nullptr, nullptr), kErrDeviceLost);
  EXPECT_EQ(device->reset(&params), kErrDeviceLost);
  setGlDeviceLost(false);
  EXPECT_EQ(device->testCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(device->present(nullptr, nullptr, nullptr), kErrDeviceLost);
  EXPECT_EQ(device->reset(&params), kResultOk);
  EXPECT_EQ(device->testCooperativeLevel(), kResultOk);
  managed->release();
}

// The threads of this process that Mesa's llvmpipe rasterises on. Each
// thread names itself once it runs, so on a busy machine some may still be
// unnamed right after the device is made: the count is read again, for up to
// two seconds, until it stops growing for a tenth of a second.
int32_t rasteriserThreads() {
  const auto countNamed = [] {
    int32_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("llvmpipe-", 0) == 0) ++count;
    }
    return count;
  };
  int32_t count = countNamed();
  int32_t steady = 0;
  for (int32_t wait = 0; wait < 200 && steady < 10; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int32_t now = countNamed();
    steady = now == count ? steady + 1 : 0;
    count = now;
  }
  return count;
}

// llvmpipe may free a scene's fence while the rasteriser thread that
// finished it still signals it: the software renderer draws on the calling
// thread, unless the user chose a thread count as he started the program.
// Making the device changes nothing of the environment (the driver's own
// threads read it). Each case is a fresh process started with the user's
// setting, since the choice is made as the program starts.
TEST(GlRasteriserThreadsTest, SoftwareRendererDrawsOnTheCallingThreadUnlessTheUserChose) {
  if (fresh_process::inFreshProcess()) {
    char** const table = environ;
    const char* atStart = std::getenv("LP_NUM_THREADS");
    IRenderSystem* system = createGlRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    IRenderDevice* device = nullptr;
    if (system == nullptr || system->createDevice(0, nullptr, 0, &params, &device) != kResultOk) {
      std::fprintf(stderr, "no device\n");
      std::exit(1);
    }
    const char* variable = std::getenv("LP_NUM_THREADS");
    std::fprintf(stderr, "%d rasteriser threads, LP_NUM_THREADS=%s, environment %s\n", rasteriserThreads(),
                 variable != nullptr ? variable : "(unset)",
                 environ == table && variable == atStart ? "kept" : "changed");
    std::exit(0);
  }
  const struct {
    const char* userSetting;  // LP_NUM_THREADS as the user starts the program; null: unset
    const char* seen;         // what the process has once the device is made
  } cases[] = {{nullptr, "0 rasteriser threads, LP_NUM_THREADS=0, environment kept"},
               {"3", "3 rasteriser threads, LP_NUM_THREADS=3, environment kept"}};
  for (const auto& c : cases) {
    const fresh_process::SResult run = fresh_process::runTest(
        fresh_process::currentTest(), {{"LP_NUM_THREADS", c.userSetting}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
  }
}

}  // namespace
