/*
 * Draws small scenes through the OpenGL device while a capture records them, then checks the
 * recorded frame and, in most tests, the picture a bare OpenGL replay makes of it. The fixture
 * makes a device on SDL's offscreen driver and holds a reference to the objects the tests create.
 * A replay test reads the device's pixels if it needs them, releases the device, and then replays
 * the frame, which is plain memory and outlives the device. Colours are chosen so that expected
 * channels can be worked out by hand.
 */
#include "sys/d3d9/draw_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"

namespace {

// 24 bytes without padding: position at 0, colour at 12, texture coordinates at 16. kElements
// repeats these offsets and must change with it.
struct SVertex {
  float x, y, z;
  // 0xAARRGGBB, while the capture stores red first.
  uint32_t colour;
  float u, v;
};
constexpr SVertexElement kElements[] = {
    {0, 0, kDeclFloat3, 0, kUsagePosition, 0},
    {0, 12, kDeclColor, 0, kUsageColor, 0},
    {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0},
    kDeclEnd,
};
// Positions without colours or texture coordinates.
constexpr SVertexElement kPositionElements[] = {
    {0, 0, kDeclFloat3, 0, kUsagePosition, 0},
    kDeclEnd,
};

// clip = M p with M's rows in vc[0..3]; a constant shift in vc[4] that only
// the shader knows.
const char* const kVertexShader =
    "in vec3 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec2 inTexCoord0;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPosition + vc[4].xyz, 1.0);\n"
    "  gl_Position = vec4(dot(vc[0], p), dot(vc[1], p), dot(vc[2], p), dot(vc[3], p));\n"
    "  colour = inColor0;\n"
    "  uv = inTexCoord0;\n"
    "}\n";
const char* const kTexturedPixelShader =
    "uniform sampler2D s0;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "void main() { fragColor = texture(s0, uv) * colour; }\n";
// Multiplies both textures, so a white one leaves the other's colour unchanged.
const char* const kTwoTexturePixelShader =
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "void main() { fragColor = texture(s0, uv) * texture(s1, uv) * colour; }\n";
const char* const kColourPixelShader =
    "in vec4 colour;\n"
    "void main() { fragColor = colour; }\n";
// Reads no varying and no sampler, so a texture still bound while it draws is not one the draw
// samples.
const char* const kWhitePixelShader = "void main() { fragColor = vec4(1.0); }\n";

// vc[0..3]: x and y as they are, z halved; vc[4]: no shift.
constexpr float kFlatMatrix[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0};

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// A small scene drawn through the OpenGL device into its back buffer while
// a capture records it: a perspective, vertex-coloured, textured quad from
// buffers; a half-transparent triangle from memory; an alpha-tested strip
// with back faces culled; a draw that has no colour stream.
class DrawCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 leaves a driver already set in the environment in force.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    // The scene clears and tests depth, so the device needs a depth buffer.
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = kFmtD24S8;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  }
  void TearDown() override {
    // Comes before the device is released, because ending a capture deletes GL objects and needs
    // the context. A test that stopped at a failed ASSERT may have left its capture on.
    endDrawCapture();
    releaseDevice();
  }
  // Objects go first, then the device, then the system that made it. The pointers are nulled and
  // the list emptied, so the call from TearDown does nothing after a test has already released the
  // device.
  void releaseDevice() {
    for (IDeviceObject* object : objects) object->release();
    objects.clear();
    if (device != nullptr) device->release();
    if (system != nullptr) system->release();
    device = nullptr;
    system = nullptr;
  }
  template <class T>
  T* keep(T* object) {
    // Takes over one reference. Inserting at the front makes releaseDevice let go of the newest
    // object first, so a surface goes before the texture it came from.
    objects.insert(objects.begin(), object);
    return object;
  }
  IRenderTexture* texture(uint32_t size, uint32_t levels, uint32_t (*texel)(uint32_t x, uint32_t y)) {
    IRenderTexture* made = nullptr;
    EXPECT_EQ(device->createTexture(size, size, levels, 0, kFmtA8R8G8B8, kPoolManaged, &made), kResultOk);
    // With levels 0 the device makes the whole chain, so the count is asked of the texture: 8 x 8
    // has 4 levels.
    for (uint32_t level = 0; level < made->getLevelCount(); ++level) {
      SLockedRect locked;
      EXPECT_EQ(made->lockRect(level, &locked, nullptr, 0), kResultOk);
      const uint32_t side = size >> level;
      for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
          // A smaller level takes every second, fourth or eighth texel of the top one and does no
          // averaging: texel (1, 0) of level 1 is texel (2, 0) of level 0.
          const uint32_t value = texel(x << level, y << level);
          // Rows are pitch bytes apart, which may be more than side * 4.
          std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &value, 4);
        }
      }
      made->unlockRect(level);
    }
    return keep(made);
  }

  IRenderSurface* backBuffer() {
    IRenderSurface* back = nullptr;
    // getBackBuffer hands out a reference, which keep takes over.
    EXPECT_EQ(device->getBackBuffer(0, &back), kResultOk);
    return keep(back);
  }
  // A 16 x 16 colour target and its top level, kept.
  IRenderTexture* renderTarget(IRenderSurface** surface) {
    IRenderTexture* made = nullptr;
    EXPECT_EQ(device->createTexture(16, 16, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &made), kResultOk);
    EXPECT_EQ(made->getSurfaceLevel(0, surface), kResultOk);
    keep(made);
    // Kept after its texture, so it is released before it.
    keep(*surface);
    return made;
  }
  // The vertex shader, pixelText's pixel shader and SVertex's declaration,
  // made and kept.
  void quadShaders(const char* pixelText, IRenderVertexShader** vs, IRenderPixelShader** ps,
                   IRenderVertexDeclaration** declaration) {
    ASSERT_EQ(device->createVertexShader(kVertexShader, std::strlen(kVertexShader), vs), kResultOk);
    ASSERT_EQ(device->createPixelShader(pixelText, std::strlen(pixelText), ps), kResultOk) << glShaderLog();
    ASSERT_EQ(device->createVertexDeclaration(kElements, declaration), kResultOk);
    keep(*vs);
    keep(*ps);
    keep(*declaration);
  }

  // A quad over the left half of the target, in colour, through the given
  // shaders, with the textures already bound; culling goes off.
  void drawLeftHalf(IRenderVertexShader* vs, IRenderPixelShader* ps, IRenderVertexDeclaration* declaration,
                    uint32_t colour) {
    device->setVertexShader(vs);
    device->setPixelShader(ps);
    device->setVertexDeclaration(declaration);
    // Five registers of four floats: the matrix in vc[0..3] and a zero shift in vc[4], which also
    // clears a shift left by an earlier draw.
    device->setVertexShaderConstantF(0, kFlatMatrix, 5);
    device->setRenderState(kRsCullMode, kCullNone);
    // Two triangles from x -1 to 0 over the full height. Texture row 0 lies at the top edge, y =
    // 1.
    const SVertex quad[6] = {
        {-1, -1, 0, colour, 0, 1}, {0, -1, 0, colour, 1, 1}, {0, 1, 0, colour, 1, 0},
        {-1, -1, 0, colour, 0, 1}, {0, 1, 0, colour, 1, 0},  {-1, 1, 0, colour, 0, 0},
    };
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 2, quad, sizeof(SVertex)), kResultOk);
  }

  // One clear and four draws, so a capture around it holds five ops. Each draw sets up a different
  // case: buffers with offsets, vertices from memory with blending, an indexed strip with alpha
  // test, and a stream without colours.
  void drawScene() {
    IRenderVertexShader* vs = nullptr;
    IRenderPixelShader* textured = nullptr;
    IRenderPixelShader* coloured = nullptr;
    ASSERT_EQ(device->createVertexShader(kVertexShader, std::strlen(kVertexShader), &vs), kResultOk)
        << glShaderLog();
    ASSERT_EQ(device->createPixelShader(kTexturedPixelShader, std::strlen(kTexturedPixelShader), &textured),
              kResultOk)
        << glShaderLog();
    ASSERT_EQ(device->createPixelShader(kColourPixelShader, std::strlen(kColourPixelShader), &coloured),
              kResultOk);
    keep(vs);
    keep(textured);
    keep(coloured);
    IRenderVertexDeclaration* declaration = nullptr;
    IRenderVertexDeclaration* positionOnly = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(kElements, &declaration), kResultOk);
    ASSERT_EQ(device->createVertexDeclaration(kPositionElements, &positionOnly), kResultOk);
    keep(declaration);
    keep(positionOnly);
    // w = z, depth 0.5 - 0.5 / z.
    const float matrix[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, -0.5f, 0, 0, 1, 0, 0, 0, 0, 0};
    // For the quad's corner at z = 2 this gives clip z 0.5 * 2 - 0.5 = 0.5 and w = 2, a depth of
    // 0.25.
    device->setVertexShaderConstantF(0, matrix, 5);
    // Squares of 2 x 2 texels; texel (0, 0) is 0xFF4080C0, which the recording test looks for in
    // the captured bytes.
    IRenderTexture* checker = texture(8, 0, [](uint32_t x, uint32_t y) {
      return ((x / 2 + y / 2) & 1) != 0 ? 0xFFFFFFFFu : 0xFF4080C0u;
    });
    // Every second texel has alpha 0 and fails the alpha test below, while the others have alpha
    // 255 and pass.
    IRenderTexture* holes = texture(4, 1, [](uint32_t x, uint32_t y) {
      return ((x + y) & 1) != 0 ? 0x00FF0000u : 0xFFE0E040u;
    });

    device->beginScene();
    // This colour is what the replay test counts as background.
    device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040u, 1.0f, 0);
    device->setVertexShader(vs);
    device->setPixelShader(textured);
    device->setVertexDeclaration(declaration);
    device->setRenderState(kRsZEnable, 1);
    device->setRenderState(kRsCullMode, kCullNone);

    // The quad, leaning away to the right, from buffers.
    IRenderVertexBuffer* vertices = nullptr;
    // Eight spare bytes stand before the vertices, so that the stream offset has to be honoured.
    ASSERT_EQ(device->createVertexBuffer(8 + 4 * sizeof(SVertex), 0, kPoolManaged, &vertices), kResultOk);
    keep(vertices);
    const SVertex quad[4] = {
        {-1.2f, -1.0f, 2.0f, 0xFFFF8080u, 0, 2}, {2.5f, -1.5f, 5.0f, 0xFFFFFFFFu, 2, 2},
        {2.5f, 2.0f, 5.0f, 0xFF80FF80u, 2, 0},   {-1.2f, 1.0f, 2.0f, 0xFF8080FFu, 0, 0},
    };
    void* data = nullptr;
    ASSERT_EQ(vertices->lock(0, 0, &data, 0), kResultOk);
    // Skips the eight spare bytes; setStreamSource below is given the same offset.
    std::memcpy(static_cast<uint8_t*>(data) + 8, quad, sizeof(quad));
    vertices->unlock();
    IRenderIndexBuffer* indices = nullptr;
    ASSERT_EQ(device->createIndexBuffer(16, 0, kFmtIndex16, kPoolManaged, &indices), kResultOk);
    keep(indices);
    // The two leading 9s lie before the start index. With the base vertex a 9 would reach vertex
    // 4, one past the quad; the six used indices reach vertices 0 to 3.
    const uint16_t list[8] = {9, 9, 5, 6, 7, 5, 7, 8};  // from index 2, base vertex -5
    ASSERT_EQ(indices->lock(0, 0, &data, 0), kResultOk);
    std::memcpy(data, list, sizeof(list));
    indices->unlock();
    device->setTexture(0, checker);
    device->setSamplerState(0, kSsMinFilter, kFilterLinear);
    device->setSamplerState(0, kSsMagFilter, kFilterLinear);
    device->setSamplerState(0, kSsMipFilter, kFilterPoint);
    device->setStreamSource(0, vertices, 8, sizeof(SVertex));
    device->setIndices(indices);
    // Base vertex -5, smallest index 5, four vertices, start index 2, two triangles. The capture
    // finds the range 5..8 from the indices themselves.
    ASSERT_EQ(device->drawIndexedPrimitive(kPrimTriangleList, -5, 5, 4, 2, 2), kResultOk);

    // A half-transparent triangle in front, no texture.
    device->setTexture(0, nullptr);
    device->setPixelShader(coloured);
    // Colours with alpha 0x80 mix about half and half with what is already there, so the replay
    // must keep the order of draws.
    device->setRenderState(kRsAlphaBlendEnable, 1);
    device->setRenderState(kRsSrcBlend, kBlendSrcAlpha);
    device->setRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    const SVertex triangle[3] = {
        {-0.6f, -0.8f, 2.5f, 0x80FFFF00u, 0, 0},
        {0.9f, -0.6f, 2.5f, 0x80FFFF00u, 0, 0},
        {0.0f, 0.9f, 2.5f, 0x8000FFFFu, 0, 0},
    };
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, triangle, sizeof(SVertex)), kResultOk);
    // Switched off again so that the draws after it are opaque.
    device->setRenderState(kRsAlphaBlendEnable, 0);

    // An alpha-tested strip, back faces culled: its second triangle faces
    // away and is not drawn.
    device->setPixelShader(textured);
    device->setTexture(0, holes);
    device->setSamplerState(0, kSsMinFilter, kFilterPoint);
    device->setSamplerState(0, kSsMagFilter, kFilterPoint);
    device->setSamplerState(0, kSsMipFilter, kFilterNone);
    device->setRenderState(kRsAlphaTestEnable, 1);
    // A texel passes with alpha above 128: 255 is drawn and 0 is dropped.
    device->setRenderState(kRsAlphaFunc, kCmpGreater);
    device->setRenderState(kRsAlphaRef, 128);
    device->setRenderState(kRsCullMode, kCullCcw);
    const SVertex strip[5] = {
        {-1.6f, 1.2f, 3.0f, 0xFFFFFFFFu, 0, 0},  {-0.2f, 1.2f, 3.0f, 0xFFFFFFFFu, 1, 0},
        {-1.6f, -0.4f, 3.0f, 0xFFFFFFFFu, 0, 1}, {-0.2f, -0.4f, 3.0f, 0xFFFFFFFFu, 1, 1},
        {0.5f, 0.5f, 3.0f, 0xFFFFFFFFu, 1, 1},
    };
    // The indices stop at 3, so the strip's fifth vertex is never reached, and the capture records
    // four vertices for this draw.
    const uint16_t stripIndices[4] = {0, 1, 2, 3};
    ASSERT_EQ(device->drawIndexedPrimitiveUP(kPrimTriangleStrip, 0, 4, 2, stripIndices, strip, sizeof(SVertex)),
              kResultOk);
    device->setRenderState(kRsAlphaTestEnable, 0);
    device->setRenderState(kRsCullMode, kCullNone);

    // Positions only, shifted by the shader, white; the texture stays bound
    // but is not sampled.
    IRenderPixelShader* white = nullptr;
    ASSERT_EQ(device->createPixelShader(kWhitePixelShader, std::strlen(kWhitePixelShader), &white), kResultOk);
    keep(white);
    // Leaves the colour and texture coordinate streams without data, which makes the capture write
    // white for the missing colours.
    device->setVertexDeclaration(positionOnly);
    device->setPixelShader(white);
    const float shift[4] = {0.3f, -0.9f, 0.0f, 0.0f};
    // Writes register 4 alone; the perspective matrix in vc[0..3] stays from the start of the
    // scene.
    device->setVertexShaderConstantF(4, shift, 1);
    const float corner[9] = {0.5f, 0.0f, 2.2f, 0.9f, 0.0f, 2.2f, 0.9f, 0.3f, 2.2f};
    // The stride is 12 bytes, three floats, as the declaration holds a position and nothing else.
    ASSERT_EQ(device->drawPrimitiveUP(kPrimTriangleList, 1, corner, 12), kResultOk);
    device->endScene();
  }

  // Must run while the device still exists, so the replay tests call it before releaseDevice.
  std::vector<uint32_t> readBackBuffer() {
    IRenderSurface* back = nullptr;
    EXPECT_EQ(device->getBackBuffer(0, &back), kResultOk);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    SLockedRect locked;
    EXPECT_EQ(back->lockRect(&locked, nullptr, kLockReadOnly), kResultOk);
    for (uint32_t y = 0; y < kHeight; ++y) {
      // Copied row by row because the locked pitch may be wider than a row of pixels.
      std::memcpy(&pixels[y * kWidth], static_cast<uint8_t*>(locked.bits) + y * locked.pitch, kWidth * 4);
    }
    back->unlockRect();
    // This reference is given back at once and not kept, unlike the one from backBuffer().
    back->release();
    return pixels;
  }

  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  // Holds one reference per object, newest first.
  std::vector<IDeviceObject*> objects;
};

TEST_F(DrawCaptureTest, CaptureIsOffUntilTurnedOn) {
  EXPECT_FALSE(drawCaptureOn());
  // Drawing with no capture on must work and must not switch one on.
  drawScene();
  EXPECT_FALSE(drawCaptureOn());
  SCapturedFrame frame;
  beginDrawCapture(&frame);
  EXPECT_TRUE(drawCaptureOn());
  endDrawCapture();
  // The scene after endDrawCapture must leave the frame alone. Nothing was drawn between begin and
  // end, so whatever turned up in it would come from here.
  drawScene();
  EXPECT_TRUE(frame.ops.empty());
  EXPECT_TRUE(frame.positions.empty());
}

TEST_F(DrawCaptureTest, RecordsWhatTheShadersMadeOfEachDraw) {
  SCapturedFrame frame;
  beginDrawCapture(&frame);
  drawScene();
  endDrawCapture();
  EXPECT_EQ(frame.skippedDraws, 0);
  // The clear and the four draws of drawScene, in that order.
  ASSERT_EQ(frame.ops.size(), 5u);
  EXPECT_EQ(capturedDrawCount(frame), 4u);
  // Quad, blended triangle, strip and corner. The strip's 4 indices count as 4 - 2 = 2 triangles,
  // whether or not culling drops them.
  EXPECT_EQ(capturedTriangleCount(frame), 2u + 1u + 2u + 1u);
  EXPECT_EQ(frame.ops[0].op, kCapturedClear);
  EXPECT_EQ(frame.ops[0].clearColor, 0xFF203040u);
  // The clear and the four draws share the back buffer, so it is entered once.
  ASSERT_EQ(frame.targets.size(), 1u);
  EXPECT_TRUE(frame.targets[0].backBuffer);
  EXPECT_EQ(frame.targets[0].width, static_cast<int32_t>(kWidth));
  // The quad: four vertices reached by its indices, counted from the first.
  const SCapturedDraw& quad = frame.ops[1];
  EXPECT_EQ(quad.vertexCount, 4u);
  ASSERT_EQ(quad.indexCount, 6u);
  // The list 5 6 7 5 7 8 less its smallest index, 5.
  const uint32_t expected[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(frame.indices[quad.firstIndex + i], expected[i]) << i;
  // Its first vertex (-1.2, -1, 2) in clip space, y turned over.
  const float* p = &frame.positions[quad.firstVertex * 4u];
  EXPECT_FLOAT_EQ(p[0], -1.2f);
  EXPECT_FLOAT_EQ(p[1], 1.0f);
  // Clip z is 0.5 with w = 2. Without clip control it is remapped to -w..w: 2 * 0.5 - 2 = -1.
  EXPECT_FLOAT_EQ(p[2], frame.zeroToOneDepth ? 0.5f : -1.0f);
  EXPECT_FLOAT_EQ(p[3], 2.0f);
  EXPECT_FLOAT_EQ(frame.uvs[quad.firstVertex * 2u + 1], 2.0f);
  EXPECT_EQ(frame.colours[quad.firstVertex * 4u + 0], 0xFF);  // 0xFFFF8080: red first
  EXPECT_EQ(frame.colours[quad.firstVertex * 4u + 1], 0x80);
  ASSERT_EQ(quad.texture, 0);
  // The checker and the holes, in the order the draws first used them; the two draws without a
  // sampled texture add none.
  ASSERT_EQ(frame.textures.size(), 2u);
  // Levels of 8, 4, 2 and 1 texels a side.
  EXPECT_EQ(frame.textures[0].levels, 4);
  EXPECT_EQ(frame.textures[0].rgba[0], 0x40);  // 0xFF4080C0 as red, green, blue, alpha
  EXPECT_EQ(frame.textures[0].rgba[2], 0xC0);
  EXPECT_EQ(frame.textures[1].levels, 1);
  // The blended triangle: not indexed, no texture.
  EXPECT_EQ(frame.ops[2].indexCount, 0u);
  EXPECT_EQ(frame.ops[2].vertexCount, 3u);
  // Stage 0 was emptied before this draw.
  EXPECT_EQ(frame.ops[2].texture, -1);
  EXPECT_TRUE(frame.ops[2].blend);
  // The strip keeps its mode and alpha test.
  EXPECT_TRUE(frame.ops[3].alphaTest);
  EXPECT_EQ(frame.ops[3].alphaRef, 128u);
  EXPECT_EQ(frame.ops[3].indexCount, 4u);
  // The shifted corner: the shader's shift is in the positions, and white
  // stands in for the missing colours.
  const SCapturedDraw& corner = frame.ops[4];
  const float* q = &frame.positions[corner.firstVertex * 4u];
  // The corner (0.5, 0) plus the shift (0.3, -0.9) is (0.8, -0.9), and turning y over gives 0.9.
  EXPECT_FLOAT_EQ(q[0], 0.8f);
  EXPECT_FLOAT_EQ(q[1], 0.9f);
  EXPECT_EQ(frame.colours[corner.firstVertex * 4u + 2], 0xFF);
  // The texture of the strip is still bound on stage 0, but the white shader does not sample it.
  EXPECT_EQ(corner.texture, -1);
}

TEST_F(DrawCaptureTest, ReplayGivesTheDevicesPixels) {
  SCapturedFrame frame;
  beginDrawCapture(&frame);
  drawScene();
  endDrawCapture();
  // The local copy hides the fixture's device pointer from here on; releaseDevice still works on
  // the member.
  const std::vector<uint32_t> device = readBackBuffer();
  releaseDevice();  // the replay makes a context of its own
  std::vector<uint32_t> replayed;
  SBareGlReplay replay = {&frame, 3, kWidth, kHeight, true, &replayed};
  ASSERT_GT(runBareGlReplay(replay), 0.0);
  ASSERT_EQ(replayed.size(), device.size());
  int32_t differing = 0;
  int32_t background = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    // Compares blue, green and red and leaves out the top byte, as the back buffer's format has no
    // alpha.
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t a = static_cast<int32_t>(device[i] >> shift & 0xFF);
      const int32_t b = static_cast<int32_t>(replayed[i] >> shift & 0xFF);
      // Two steps out of 255 are allowed for rounding. The break makes a pixel count once however
      // many channels differ.
      if (std::abs(a - b) > 2) {
        ++differing;
        break;
      }
    }
    if ((device[i] & 0xFFFFFF) == 0x203040u) ++background;
  }
  EXPECT_EQ(differing, 0);
  // The scene covers a good part of the picture, and not all of it.
  EXPECT_GT(background, 200);
  // 64 * 48 = 3072 pixels, so fewer than 2472 may be background and more than 600 have to be drawn
  // on. Without these bounds two empty pictures would pass as equal.
  EXPECT_LT(background, static_cast<int32_t>(kWidth * kHeight) - 600);
}

TEST_F(DrawCaptureTest, TargetsKeepTheKindTheDeviceMadeThemWith) {
  // OpenGL's internal formats: what the replay makes its targets with.
  constexpr uint32_t kGlRgba8 = 0x8058;
  constexpr uint32_t kGlRgba16F = 0x881A;
  constexpr uint32_t kGlR32F = 0x822E;
  // The order matters: the surfaces are cleared in it, so target i of the frame belongs to case i.
  const struct {
    EFormat format;
    uint32_t internalFormat;
  } kCases[] = {{kFmtA16B16G16R16F, kGlRgba16F}, {kFmtR32F, kGlR32F}, {kFmtA8R8G8B8, kGlRgba8}};
  std::vector<IRenderSurface*> surfaces;
  for (const auto& c : kCases) {
    IRenderTexture* texture = nullptr;
    ASSERT_EQ(device->createTexture(8, 4, 1, kUsageRenderTarget, c.format, kPoolDefault, &texture), kResultOk);
    keep(texture);
    IRenderSurface* surface = nullptr;
    ASSERT_EQ(texture->getSurfaceLevel(0, &surface), kResultOk);
    keep(surface);
    surfaces.push_back(surface);
  }
  // Fetched before another target is set, to have the surface to switch back to.
  IRenderSurface* back = backBuffer();

  SCapturedFrame frame;
  beginDrawCapture(&frame);
  device->beginScene();
  for (IRenderSurface* surface : surfaces) {
    device->setRenderTarget(0, surface);
    // A clear alone is enough to enter a target in the frame; this test draws nothing.
    device->clear(0, nullptr, kClearTarget, 0xFF406080u, 1.0f, 0);
  }
  device->setRenderTarget(0, back);
  device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.0f, 0);
  device->endScene();
  endDrawCapture();
  // The three surfaces, then the back buffer, which was cleared last.
  ASSERT_EQ(frame.targets.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frame.targets[i].internalFormat, kCases[i].internalFormat) << i;
    EXPECT_EQ(frame.targets[i].width, 8) << i;
    EXPECT_FALSE(frame.targets[i].backBuffer) << i;
  }
  EXPECT_TRUE(frame.targets[3].backBuffer);
  EXPECT_EQ(frame.targets[3].internalFormat, kGlRgba8);

  releaseDevice();
  std::vector<uint32_t> replayed;
  SBareGlReplay replay = {&frame, 1, kWidth, kHeight, false, &replayed};
  ASSERT_GT(runBareGlReplay(replay), 0.0);
  ASSERT_EQ(replayed.size(), static_cast<size_t>(kWidth) * kHeight);
  // The back buffer's own clear colour must show, and not the 0x406080 of the other targets.
  EXPECT_EQ(replayed[0] & 0xFFFFFFu, 0x102030u);
}

TEST_F(DrawCaptureTest, OffScreenTargetsReplayIntoTheirOwnFramebuffers) {
  IRenderSurface* surface = nullptr;
  IRenderTexture* offScreen = renderTarget(&surface);
  IRenderSurface* back = backBuffer();
  IRenderVertexShader* vs = nullptr;
  IRenderPixelShader* textured = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
  quadShaders(kTexturedPixelShader, &vs, &textured, &declaration);

  SCapturedFrame frame;
  beginDrawCapture(&frame);
  device->beginScene();
  device->setRenderTarget(0, surface);
  // Enters the off-screen target first, as index 0. Its red 0xC0 is what the captured texture must
  // hold later.
  device->clear(0, nullptr, kClearTarget, 0xFFC03020u, 1.0f, 0);
  device->setRenderTarget(0, back);
  device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  // The off-screen picture over the left half, tinted.
  device->setTexture(0, offScreen);
  // The tint 0x80FFFF about halves red and leaves green and blue: 0xC0 * 0x80 / 0xFF = 192 * 128 /
  // 255, about 96 or 0x60.
  drawLeftHalf(vs, textured, declaration, 0xFF80FFFFu);
  device->endScene();
  endDrawCapture();
  ASSERT_EQ(frame.targets.size(), 2u);
  EXPECT_FALSE(frame.targets[0].backBuffer);
  EXPECT_EQ(frame.targets[0].width, 16);
  EXPECT_TRUE(frame.targets[1].backBuffer);
  ASSERT_EQ(frame.textures.size(), 1u);
  EXPECT_EQ(frame.textures[0].rgba[0], 0xC0);  // the target as it was when drawn from

  const std::vector<uint32_t> device = readBackBuffer();
  // Column 5 of 64 lies in the left half and shows the tinted picture; column 50 lies in the right
  // half and keeps the black of the clear.
  EXPECT_EQ(device[10 * kWidth + 5] & 0xFFFFFFu, 0x603020u);
  EXPECT_EQ(device[10 * kWidth + 50] & 0xFFFFFFu, 0u);
  releaseDevice();
  std::vector<uint32_t> replayed;
  SBareGlReplay replay = {&frame, 2, kWidth, kHeight, false, &replayed};
  ASSERT_GT(runBareGlReplay(replay), 0.0);
  ASSERT_EQ(replayed.size(), device.size());
  // A step of 7 does not divide the row width of 64, so the samples fall on different columns from
  // row to row. Red and blue are compared.
  for (size_t i = 0; i < device.size(); i += 7) {
    EXPECT_NEAR(static_cast<int32_t>(replayed[i] >> 16 & 0xFF), static_cast<int32_t>(device[i] >> 16 & 0xFF), 2)
        << i;
    EXPECT_NEAR(static_cast<int32_t>(replayed[i] & 0xFF), static_cast<int32_t>(device[i] & 0xFF), 2) << i;
  }
}

// A draw reading two targets: stage 1 one the frame cleared before, stage 0
// one the frame clears only after the draw, so that the draw reads what
// was there before the frame. Both are named. Replaying the copies gives
// the device's pixels; replaying with the frame's own targets, the draw
// reads what the replay's previous frame left in its target: the colour
// cleared after the draw.
TEST_F(DrawCaptureTest, DrawsNameTheTargetsOfTheFrameTheyRead) {
  IRenderSurface* firstSurface = nullptr;
  IRenderSurface* secondSurface = nullptr;
  IRenderTexture* first = renderTarget(&firstSurface);
  IRenderTexture* second = renderTarget(&secondSurface);
  IRenderSurface* back = backBuffer();
  IRenderVertexShader* vs = nullptr;
  IRenderPixelShader* twoTextures = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
  quadShaders(kTwoTexturePixelShader, &vs, &twoTextures, &declaration);
  device->setRenderTarget(0, secondSurface);
  // Done before the capture begins, so the frame does not know this target yet when the draw
  // samples it.
  device->clear(0, nullptr, kClearTarget, 0xFFC03020u, 1.0f, 0);

  SCapturedFrame frame;
  beginDrawCapture(&frame);
  device->beginScene();
  // White, so that the device's product of the two is what the replay's
  // one program draws from stage 0 alone.
  device->setRenderTarget(0, firstSurface);
  device->clear(0, nullptr, kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
  device->setRenderTarget(0, back);
  device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  device->setTexture(0, second);
  // The first target is already in the frame, so the draw can name it at once; the one on stage 0
  // has to be filled in later.
  device->setTexture(1, first);
  drawLeftHalf(vs, twoTextures, declaration, 0xFFFFFFFFu);
  // Both stages are emptied before the second target is drawn into again, so that it is not a
  // texture and a target at once.
  device->setTexture(0, nullptr);
  device->setTexture(1, nullptr);
  device->setRenderTarget(0, secondSurface);
  // Here the capture meets the second target, gives it index 2 and goes back to the recorded draw,
  // whose textureTarget changes from -1 to 2.
  device->clear(0, nullptr, kClearTarget, 0xFF2060A0u, 1.0f, 0);
  device->setRenderTarget(0, back);
  device->endScene();
  endDrawCapture();

  ASSERT_EQ(frame.targets.size(), 3u);  // first, the back buffer, second
  const SCapturedDraw* draw = nullptr;
  for (const SCapturedDraw& op : frame.ops) {
    if (op.op == kCapturedDraw) draw = &op;
  }
  ASSERT_NE(draw, nullptr);
  // The back buffer was cleared second, after the first target, which gives it index 1.
  EXPECT_EQ(draw->target, 1);
  EXPECT_EQ(draw->textureTarget, 2);
  // Stage 1 read the first target, index 0. Stage 0's target is held in textureTarget and is not
  // repeated in this list.
  EXPECT_EQ(draw->sampledTargets[0], 0);
  EXPECT_EQ(draw->sampledTargets[1], -1);

  const std::vector<uint32_t> device = readBackBuffer();
  const size_t inQuad = 10 * kWidth + 5;
  // White times the colour cleared before the capture leaves 0xC03020 as it was.
  EXPECT_EQ(device[inQuad] & 0xFFFFFFu, 0xC03020u);
  releaseDevice();
  // False replays with the copied texture, true with the frame's own targets. The same pixel must
  // then differ, which shows that the second way really reads the target.
  for (const bool live : {false, true}) {
    std::vector<uint32_t> replayed;
    SBareGlReplay replay = {&frame, 2, kWidth, kHeight, false, &replayed, live};
    ASSERT_GT(runBareGlReplay(replay), 0.0);
    ASSERT_EQ(replayed.size(), device.size());
    if (live) {
      EXPECT_EQ(replayed[inQuad] & 0xFFFFFFu, 0x2060A0u);
      continue;
    }
    for (size_t i = 0; i < device.size(); i += 5) {
      for (const int32_t shift : {16, 8, 0}) {
        EXPECT_NEAR(static_cast<int32_t>(replayed[i] >> shift & 0xFF), static_cast<int32_t>(device[i] >> shift & 0xFF),
                    2)
            << "pixel " << i;
      }
    }
  }
}

}  // namespace
