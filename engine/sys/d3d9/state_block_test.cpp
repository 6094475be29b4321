// State blocks on both devices: a capture taken, the state changed, the
// block applied, and the device's state read back equal to the capture
// (render and sampler states, textures, shaders, declaration, viewport,
// clip planes, float, integer and boolean constants, vertex streams, index
// buffer).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/recording_device.h"

namespace {

const char* const kVertex = "in vec3 inPosition;\nvoid main() { gl_Position = vec4(inPosition, 1.0); }\n";
// kPixel uses fragColor and pc without declaring them, so a device that compiles this text has to
// supply both declarations itself.
const char* const kPixel = "void main() { fragColor = pc[0]; }\n";

// Sets a recognisable state, captures it, overwrites everything it set,
// applies the block and checks a fresh capture equals the first.
void roundTrip(IRenderDevice* device) {
  IRenderTexture* texture = nullptr;
  // ASSERT_EQ returns from the function it stands in, which is why this helper returns void and
  // reports through gtest alone.
  ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
  IRenderVertexShader* vs = nullptr;
  IRenderPixelShader* ps = nullptr;
  ASSERT_EQ(device->createVertexShader(kVertex, std::strlen(kVertex), &vs), kResultOk);
  ASSERT_EQ(device->createPixelShader(kPixel, std::strlen(kPixel), &ps), kResultOk);
  // No count goes with the elements; kDeclEnd is what closes the list.
  const SVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0}, kDeclEnd};
  IRenderVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->createVertexDeclaration(elements, &declaration), kResultOk);
  IRenderVertexBuffer* vertices = nullptr;
  IRenderIndexBuffer* indices = nullptr;
  ASSERT_EQ(device->createVertexBuffer(64, kUsageWriteOnly, kPoolManaged, &vertices), kResultOk);
  ASSERT_EQ(device->createIndexBuffer(64, kUsageWriteOnly, kFmtIndex32, kPoolManaged, &indices), kResultOk);

  device->setRenderState(kRsAlphaBlendEnable, 1);
  // This blend factor and the magnification filter below are not changed again before apply, so
  // the final comparison shows that apply leaves them as they were.
  device->setRenderState(kRsSrcBlend, kBlendSrcAlpha);
  device->setRenderState(kRsCullMode, kCullCw);
  device->setRenderState(kRsAlphaRef, 77);
  device->setSamplerState(3, kSsAddressU, kTextureAddressClamp);
  device->setSamplerState(0, kSsMagFilter, kFilterLinear);
  device->setTexture(5, texture);
  device->setVertexShader(vs);
  device->setPixelShader(ps);
  device->setVertexDeclaration(declaration);
  device->setViewport({1, 2, 3, 4, 0.25f, 0.75f});
  const float plane[4] = {1, 2, 3, 4};
  device->setClipPlane(2, plane);
  const float constant[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The count is in registers of four floats: 1 to 4 go to register 10 and 5 to 8 to register 11,
  // so constant[7] is read back below as vertexConstants[11][3].
  device->setVertexShaderConstantF(10, constant, 2);
  device->setPixelShaderConstantF(255, constant + 4, 1);
  // The negative values show whether the sign survives the round trip.
  const int32_t ints[8] = {1, -2, 3, -4, 5, 6, 7, 8};
  const int32_t bools[3] = {1, 0, 1};
  device->setVertexShaderConstantI(3, ints, 2);
  device->setPixelShaderConstantI(15, ints + 4, 1);
  // Boolean constants are counted singly, not in fours: registers 13, 14 and 15 get 1, 0 and 1.
  device->setVertexShaderConstantB(13, bools, 3);
  device->setPixelShaderConstantB(0, bools, 1);
  device->setStreamSource(2, vertices, 12, 24);
  device->setIndices(indices);

  IRenderStateBlock* block = nullptr;
  // Creating the block already captures, as the expectations below read it without a call to
  // capture(). They check the first capture against known values before it serves as the reference
  // for the second.
  ASSERT_EQ(device->createStateBlock(kStateBlockAll, &block), kResultOk);
  const SDeviceState& captured = block->state();
  EXPECT_EQ(captured.renderStates[kRsAlphaRef], 77u);
  EXPECT_EQ(captured.textures[5], texture);
  EXPECT_EQ(captured.vertexConstants[11][3], 8.0f);
  EXPECT_EQ(captured.vertexConstantsI[4][1], 6);
  EXPECT_EQ(captured.pixelConstantsI[15][0], 5);
  EXPECT_EQ(captured.vertexConstantsB[15], 1);
  EXPECT_EQ(captured.streams[2].buffer, vertices);
  EXPECT_EQ(captured.streams[2].stride, 24u);
  EXPECT_EQ(captured.indices, indices);

  // Each write from here to setIndices differs from what was captured, except boolean register 14,
  // which is 0 both times. A setting that apply misses therefore shows up in the comparison.
  device->setRenderState(kRsAlphaBlendEnable, 0);
  device->setRenderState(kRsCullMode, kCullNone);
  device->setRenderState(kRsAlphaRef, 3);
  device->setSamplerState(3, kSsAddressU, kTextureAddressWrap);
  device->setTexture(5, nullptr);
  device->setVertexShader(nullptr);
  device->setPixelShader(nullptr);
  device->setVertexDeclaration(nullptr);
  device->setViewport({0, 0, 8, 8, 0, 1});
  const float other[8] = {};
  device->setClipPlane(2, other);
  device->setVertexShaderConstantF(10, other, 2);
  device->setPixelShaderConstantF(255, other, 1);
  // Twelve zeros cover the largest use, two integer registers of four; the boolean calls read
  // three and one.
  const int32_t zeros[12] = {};
  device->setVertexShaderConstantI(3, zeros, 2);
  device->setPixelShaderConstantI(15, zeros, 1);
  device->setVertexShaderConstantB(13, zeros, 3);
  device->setPixelShaderConstantB(0, zeros, 1);
  device->setStreamSource(2, nullptr, 0, 0);
  device->setIndices(nullptr);

  ASSERT_EQ(block->apply(), kResultOk);
  // The device's state is read back through a second block, so the check covers capture as well as
  // apply.
  IRenderStateBlock* after = nullptr;
  ASSERT_EQ(device->createStateBlock(kStateBlockAll, &after), kResultOk);
  const SDeviceState& now = after->state();
  // Comparing whole arrays also catches an entry that apply changed although the test did not set
  // it.
  EXPECT_EQ(std::memcmp(now.renderStates, captured.renderStates, sizeof now.renderStates), 0);
  EXPECT_EQ(std::memcmp(now.samplerStates, captured.samplerStates, sizeof now.samplerStates), 0);
  EXPECT_EQ(std::memcmp(now.textures, captured.textures, sizeof now.textures), 0);
  EXPECT_EQ(now.vertexShader, vs);
  EXPECT_EQ(now.pixelShader, ps);
  EXPECT_EQ(now.declaration, declaration);
  EXPECT_EQ(now.viewport.width, 3u);
  EXPECT_EQ(now.viewport.maxZ, 0.75f);
  EXPECT_EQ(std::memcmp(now.clipPlanes, captured.clipPlanes, sizeof now.clipPlanes), 0);
  EXPECT_EQ(std::memcmp(now.vertexConstants, captured.vertexConstants, sizeof now.vertexConstants), 0);
  EXPECT_EQ(std::memcmp(now.pixelConstants, captured.pixelConstants, sizeof now.pixelConstants), 0);
  EXPECT_EQ(std::memcmp(now.vertexConstantsI, captured.vertexConstantsI, sizeof now.vertexConstantsI), 0);
  EXPECT_EQ(std::memcmp(now.pixelConstantsI, captured.pixelConstantsI, sizeof now.pixelConstantsI), 0);
  EXPECT_EQ(std::memcmp(now.vertexConstantsB, captured.vertexConstantsB, sizeof now.vertexConstantsB), 0);
  EXPECT_EQ(std::memcmp(now.pixelConstantsB, captured.pixelConstantsB, sizeof now.pixelConstantsB), 0);
  // The literals catch what comparing two captures cannot: both being wrong in the same way.
  EXPECT_EQ(now.vertexConstantsI[3][1], -2);
  EXPECT_EQ(now.streams[2].buffer, vertices);
  EXPECT_EQ(now.streams[2].offset, 12u);
  EXPECT_EQ(now.streams[2].stride, 24u);
  EXPECT_EQ(now.indices, indices);
  // Capturing again takes the new state.
  device->setRenderState(kRsAlphaRef, 9);
  // This refills the block in place. The comparisons with captured have to come earlier, since
  // captured is bound to this block's state.
  block->capture();
  EXPECT_EQ(block->state().renderStates[kRsAlphaRef], 9u);
  // release returns the references left, so 0 means that nothing else still holds the block.
  EXPECT_EQ(after->release(), 0u);
  EXPECT_EQ(block->release(), 0u);

  // The objects are unbound before they are released, so that the device's current state no longer
  // names them when the last references go.
  device->setTexture(5, nullptr);
  device->setVertexShader(nullptr);
  device->setPixelShader(nullptr);
  device->setVertexDeclaration(nullptr);
  device->setStreamSource(2, nullptr, 0, 0);
  device->setIndices(nullptr);
  vertices->release();
  indices->release();
  declaration->release();
  vs->release();
  ps->release();
  texture->release();
}

// The recording system has to be installed before createRenderSystem is called, so that the
// factory hands it out, and it is uninstalled only after the log and the live object count have
// been read.
TEST(StateBlock, RecordingDeviceAppliesWhatItCaptured) {
  installRecordingRenderSystem();
  IRenderSystem* system = createRenderSystem(32);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  roundTrip(device);
  EXPECT_TRUE(g_recordingLog.contains("createStateBlock 1"));
  EXPECT_EQ(device->release(), 0u);
  system->release();
  // Nothing may be left alive once device and system are gone, which also checks the releases at
  // the end of roundTrip.
  EXPECT_EQ(recordingLiveObjects(), 0);
  uninstallRecordingRenderSystem();
}

TEST(StateBlock, GlDeviceAppliesWhatItCaptured) {
  // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
  // set before the render system is created, because SDL reads it when its video part starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  roundTrip(device);
  device->release();
  system->release();
}

}  // namespace
