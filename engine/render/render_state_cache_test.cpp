#include "render/render_state_cache.h"

#include <string>

#include "render/render_test_util.h"

namespace {

// A fixed shader pair whose pixel shader reads texture slots 3 and 4.
int g_vertexEntry;
int g_pixelEntry;
IRenderVertexShader* g_vertexShader = nullptr;
IRenderPixelShader* g_pixelShader = nullptr;
int32_t g_uploads = 0;

void chooseFixedShaders(int32_t, uint32_t, SShaderChoice* choice) {
  choice->vertexEntry = &g_vertexEntry;
  choice->vertexShader = g_vertexShader;
  choice->pixelEntry = &g_pixelEntry;
  choice->pixelShader = g_pixelShader;
  choice->samplerCount = 2;
  choice->samplerSlots[0] = 3;
  choice->samplerSlots[1] = 4;
}

void countUpload(const SShaderChoice&) { ++g_uploads; }

class RenderStateCacheTest : public CRendererTest {
 protected:
  void SetUp() override {
    CRendererTest::SetUp();
    start();
    IRenderDevice* device = g_renderer.device;
    ASSERT_EQ(device->createVertexShader("v", 1, &g_vertexShader), kResultOk);
    ASSERT_EQ(device->createPixelShader("p", 1, &g_pixelShader), kResultOk);
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &textureA), kResultOk);
    ASSERT_EQ(device->createTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &textureB), kResultOk);
    g_renderHooks.chooseShaders = chooseFixedShaders;
    g_renderHooks.uploadConstants = countUpload;
    g_uploads = 0;
  }
  void TearDown() override {
    g_vertexShader->release();
    g_pixelShader->release();
    textureA->release();
    textureB->release();
    CRendererTest::TearDown();
  }
  size_t mark() const { return g_recordingLog.calls.size(); }

  IRenderTexture* textureA = nullptr;
  IRenderTexture* textureB = nullptr;
};

TEST_F(RenderStateCacheTest, ARepeatedDrawMakesNoDeviceCall) {
  g_stateCache.slotTextures[3] = textureA;
  const uint32_t flags = kDrawFlagAlphaBlend | kDrawFlagDepthTest | kDrawFlagDepthWrite |
                         kDrawFlagFog;
  selectShadersAndStates(flags, 0);
  EXPECT_EQ(g_uploads, 1);
  const size_t before = mark();
  selectShadersAndStates(flags, 0);
  EXPECT_TRUE(g_recordingLog.since(before).empty()) << logSince(before);
  EXPECT_EQ(g_uploads, 1);
}

TEST_F(RenderStateCacheTest, TheFirstDrawBindsShadersTexturesAndSamplerStates) {
  g_stateCache.slotTextures[3] = textureA;
  g_stateCache.slotAddressFlags[3] = 1 | 4;
  g_stateCache.slotFilterModes[4] = 1;
  g_stateCache.slotTextures[4] = textureB;
  const size_t before = mark();
  selectShadersAndStates(0, 0);
  const std::string log = logSince(before);
  EXPECT_NE(log.find("setVertexShader " + recordingLabel(g_vertexShader)), std::string::npos);
  EXPECT_NE(log.find("setPixelShader " + recordingLabel(g_pixelShader)), std::string::npos);
  EXPECT_NE(log.find("setTexture 0 " + recordingLabel(textureA)), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 0 MinFilter 3"), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 0 AddressU 3"), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 0 AddressV 1"), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 0 AddressW 3"), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 1 MinFilter 1"), std::string::npos);
  EXPECT_NE(log.find("setSamplerState 1 MipFilter 1"), std::string::npos);
}

TEST_F(RenderStateCacheTest, ASamplerWhoseTextureStaysKeepsItsStates) {
  g_stateCache.slotTextures[3] = textureA;
  selectShadersAndStates(0, 0);
  APIDLLsetTextureAddress(7, 3);
  APIDLLsetTextureFilter(1, 3);
  size_t before = mark();
  selectShadersAndStates(0, 0);
  EXPECT_EQ(logSince(before).find("setSamplerState"), std::string::npos);
  g_stateCache.slotTextures[3] = textureB;
  before = mark();
  selectShadersAndStates(0, 0);
  EXPECT_NE(logSince(before).find("setSamplerState 0 AddressU 3"), std::string::npos);
  EXPECT_NE(logSince(before).find("setSamplerState 0 MagFilter 1"), std::string::npos);
}

TEST_F(RenderStateCacheTest, DepthBitsSetTestWriteAndFunction) {
  struct SCase {
    uint32_t flags;
    uint32_t zEnable;
    uint32_t zWrite;
    uint32_t zFunc;
  };
  const SCase cases[] = {
      {kDrawFlagDepthTest, 1, 0, kCmpLessEqual},
      {0, 0, 0, kCmpAlways},
      {kDrawFlagDepthWrite, 1, 1, kCmpAlways},
      {kDrawFlagDepthTest | kDrawFlagDepthWrite, 1, 1, kCmpLessEqual},
  };
  for (const SCase& c : cases) {
    selectShadersAndStates(c.flags, 0);
    EXPECT_EQ(g_stateCache.renderStateShadow[kRsZEnable], c.zEnable) << c.flags;
    EXPECT_EQ(g_stateCache.renderStateShadow[kRsZWriteEnable], c.zWrite) << c.flags;
    EXPECT_EQ(g_stateCache.renderStateShadow[kRsZFunc], c.zFunc) << c.flags;
  }
}

TEST_F(RenderStateCacheTest, ShadowMapsAreDrawnWithoutBlending) {
  g_renderer.renderTargetMode = 3;
  selectShadersAndStates(kDrawFlagAlphaBlend, 0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaBlendEnable], 0u);
  EXPECT_EQ(g_stateCache.lastDrawFlags, 0u);
  g_renderer.renderTargetMode = 0;
  selectShadersAndStates(kDrawFlagAlphaBlend, 0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaBlendEnable], 1u);
}

TEST_F(RenderStateCacheTest, TheSameFillModeTwiceIsSentOnce) {
  const size_t before = mark();
  APIDLLsetFillMode(1);
  APIDLLsetFillMode(1);
  EXPECT_EQ(g_recordingLog.count("setRenderState FillMode"), 2);  // known state + one
  EXPECT_EQ(g_recordingLog.since(before).size(), 1u);
  EXPECT_EQ(g_recordingLog.calls.back(), "setRenderState FillMode 2");
}

TEST_F(RenderStateCacheTest, InvalidModesAreFatal) {
  EXPECT_EXIT(APIDLLsetFillMode(3), ::testing::ExitedWithCode(1), "Invalid fill mode 3\\.");
  EXPECT_EXIT(APIDLLsetZCompare(4), ::testing::ExitedWithCode(1), "Unknown z cmp func");
}

TEST_F(RenderStateCacheTest, ModeNumbersMapToDeviceValues) {
  struct SCase {
    int32_t (*setter)(int32_t);
    int32_t mode;
    uint32_t state;
    uint32_t value;
  };
  const SCase cases[] = {
      {APIDLLsetCullMode, 0, kRsCullMode, kCullCcw},
      {APIDLLsetCullMode, 1, kRsCullMode, kCullCw},
      {APIDLLsetCullMode, 9, kRsCullMode, kCullNone},
      {APIDLLsetSrcBlend, 1, kRsSrcBlend, kBlendOne},
      {APIDLLsetSrcBlend, 2, kRsSrcBlend, kBlendZero},
      {APIDLLsetSrcBlend, 7, kRsSrcBlend, kBlendSrcAlpha},
      {APIDLLsetDestBlend, 2, kRsDestBlend, kBlendSrcColor},
      {APIDLLsetDestBlend, 3, kRsDestBlend, kBlendInvSrcColor},
      {APIDLLsetDestBlend, 4, kRsDestBlend, kBlendZero},
      {APIDLLsetZCompare, 0, kRsZFunc, kCmpLess},
      {APIDLLsetZCompare, 2, kRsZFunc, kCmpEqual},
      {APIDLLsetZCompare, 3, kRsZFunc, kCmpGreaterEqual},
      {APIDLLsetFillMode, 0, kRsFillMode, kFillPoint},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(c.setter(c.mode), 1);
    EXPECT_EQ(g_stateCache.renderStateShadow[c.state], c.value) << renderStateName(c.state)
                                                                << " mode " << c.mode;
  }
}

TEST_F(RenderStateCacheTest, ReverseSubtractAndBackToAdd) {
  APIDLLsetDestBlend(5);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsDestBlend], kBlendOne);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsBlendOp], kBlendOpRevSubtract);
  APIDLLsetDestBlend(1);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsDestBlend], kBlendOne);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsBlendOp], kBlendOpAdd);
  // Another value keeps the factor with ADD.
  APIDLLsetDestBlend(2);
  APIDLLsetDestBlend(5);
  APIDLLsetDestBlend(42);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsDestBlend], kBlendOne);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsBlendOp], kBlendOpAdd);
}

TEST_F(RenderStateCacheTest, AlphaTestFollowsTheReferenceWhileBlending) {
  selectShadersAndStates(kDrawFlagAlphaBlend, 0);
  APIDLLsetAlphaTest(-1);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaTestEnable], 0u);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaFunc], kCmpGreaterEqual);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaRef], 0u);
  EXPECT_EQ(g_stateCache.alphaRefConstant, 0.0f);
  APIDLLsetAlphaTest(128);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaTestEnable], 1u);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaFunc], kCmpGreater);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaRef], 128u);
  EXPECT_FLOAT_EQ(g_stateCache.alphaRefConstant, 128.0f / 255.0f);
  // Without blending the alpha test stays as it was.
  selectShadersAndStates(0, 0);
  APIDLLsetAlphaTest(200);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaTestEnable], 0u);
}

TEST_F(RenderStateCacheTest, FogColourAndRange) {
  static float fogColor[3];
  g_renderHooks.setShaderConstant = [](int32_t id, const float* values) {
    if (id == 5) {
      fogColor[0] = values[0];
      fogColor[1] = values[1];
      fogColor[2] = values[2];
    }
  };
  APIDLLsetFog(1.0f, 0.5f, -0.25f, 10.0f, 110.0f, 0.8f);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsFogColor], 0x00FF8000u);
  const float* fog = g_stateCache.fogConstant;
  // The shader's factor d * fog[0] + fog[1]: 1 at the start, 1 - max at the end.
  EXPECT_FLOAT_EQ(10.0f * fog[0] + fog[1], 1.0f);
  EXPECT_FLOAT_EQ(110.0f * fog[0] + fog[1], 0.2f);
  EXPECT_FLOAT_EQ(fog[3], 0.2f);
  EXPECT_EQ(fogColor[1], 0.5f);
  // Switching fog on at a draw takes the drawing layer's maximum.
  g_renderHooks.fogMaximum = [] { return 0.6f; };
  selectShadersAndStates(kDrawFlagFog, 0);
  EXPECT_FLOAT_EQ(g_stateCache.fogConstant[3], 0.4f);
  selectShadersAndStates(0, 0);
  EXPECT_EQ(g_stateCache.fogConstant[3], 1.0f);
}

TEST_F(RenderStateCacheTest, ShaderModeKeysNeedDotProducts) {
  EXPECT_EQ(APIDLLsetShaderMode(0), 1);
  EXPECT_EQ(APIDLLsetShaderMode(5), 1);
  g_renderer.deviceCaps.textureOpCaps = 0;
  EXPECT_EQ(APIDLLsetShaderMode(5), 0);
  EXPECT_EQ(APIDLLsetShaderMode(0), 1);
}

TEST_F(RenderStateCacheTest, KnownStateSendsEveryStateButTheDefaultMasks) {
  const size_t before = mark();
  ASSERT_TRUE(putDeviceInKnownState());
  const std::vector<std::string> calls = g_recordingLog.since(before);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "beginScene");
  EXPECT_EQ(calls.back(), "endScene");
  // 30 states, less the two masks and the alpha reference, whose wanted
  // values (the alpha test is off: -1) equal the shadow's fill.
  EXPECT_EQ(calls.size(), 2u + 30u - 3u) << logSince(before);
  EXPECT_EQ(g_recordingLog.count("setRenderState AlphaRef"), 0);
  EXPECT_TRUE(g_recordingLog.contains("setRenderState CullMode 1"));
  EXPECT_EQ(g_recordingLog.count("setRenderState StencilMask"), 0);
  EXPECT_EQ(g_recordingLog.count("setRenderState StencilWriteMask"), 0);
  EXPECT_EQ(g_stateCache.lastVertexType, -1);
  EXPECT_EQ(g_stateCache.appliedClipMask, -1);
}

TEST_F(RenderStateCacheTest, AFailedKnownStateSceneIsReported) {
  failRecordedCall("beginScene", kErrInvalidCall);
  EXPECT_FALSE(putDeviceInKnownState());
  failRecordedCall("endScene", kErrInvalidCall);
  EXPECT_FALSE(putDeviceInKnownState());
}

TEST_F(RenderStateCacheTest, ClipPlanesGoToTheDeviceInClipSpace) {
  // Object-to-clip scales x by 2: the plane x = 1 lies at clip x = 2.
  g_renderer.worldViewProjection[0] = 2.0f;
  g_renderer.worldViewProjection[5] = 1.0f;
  g_renderer.worldViewProjection[10] = 1.0f;
  g_renderer.worldViewProjection[15] = 1.0f;
  const float plane[4] = {1.0f, 0.0f, 0.0f, -1.0f};
  storeClipPlane(2, plane);
  enableClipPlane(2, true);
  selectShadersAndStates(0, 0);
  EXPECT_TRUE(g_recordingLog.contains("setClipPlane 2 0.5 0 0 -1")) << logSince(0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsClipPlaneEnable], 4u);
  const size_t before = mark();
  selectShadersAndStates(0, 0);
  EXPECT_TRUE(g_recordingLog.since(before).empty());
}

}  // namespace
