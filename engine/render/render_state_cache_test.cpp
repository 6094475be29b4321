/*
 * Checks which device calls and which shadowed render states follow from a draw's flags, the mode
 * setters, the far backdrop and the blend split. The fixture starts the renderer on the recording
 * device and hooks in one fixed shader pair, so selectShadersAndStates can run as it would for a
 * real draw. Results are read in two ways: from g_stateCache.renderStateShadow, the last value of
 * a state, and from g_recordingLog, cut at a position taken with mark(). Renderer, cache and hooks
 * are globals, so earlier calls in a test shape what its later draws send.
 */
#include "render/render_state_cache.h"

#include <string>

#include "render/frame_cycle.h"
#include "render/render_test_util.h"

namespace {

// A fixed shader pair whose pixel shader reads texture slots 3 and 4.
int g_vertexEntry;
// Like g_vertexEntry, it only lends its address as a distinct entry pointer; the int's value is
// never read here.
int g_pixelEntry;
// Global rather than a fixture member because chooseFixedShaders is a free function and has no
// fixture to read from. SetUp creates the pair and TearDown releases it.
IRenderVertexShader* g_vertexShader = nullptr;
IRenderPixelShader* g_pixelShader = nullptr;
int32_t g_uploads = 0;

// Device sampler i reads texture slot samplerSlots[i], so slot 3 goes to sampler 0 and slot 4 to
// sampler 1. That is why tests fill slotTextures[3] and then look for "setTexture 0" in the log.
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

// Owns two shaders and two textures on top of the started renderer. The renderer has to be started
// before they are made, since the device that creates them comes from start().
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
    // The hooks go in after the base SetUp, which empties g_renderHooks, and the upload count is
    // zeroed last so that it shows the test's own draws alone.
    g_renderHooks.chooseShaders = chooseFixedShaders;
    g_renderHooks.uploadConstants = countUpload;
    g_uploads = 0;
  }
  // These four references are given back before the base TearDown runs, because it expects no live
  // device object once the renderer is shut down.
  void TearDown() override {
    g_vertexShader->release();
    g_pixelShader->release();
    textureA->release();
    textureB->release();
    CRendererTest::TearDown();
  }
  // The log's present length. Passed to logSince or g_recordingLog.since, it leaves out the calls
  // of the start and of earlier steps.
  size_t mark() const { return g_recordingLog.calls.size(); }

  IRenderTexture* textureA = nullptr;
  IRenderTexture* textureB = nullptr;
};

// The second draw has the same flags, vertex type and textures, so it must send nothing to the
// device and must not upload the shader constants again.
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

// Address flags 1 | 4 = 5 set the bits for U and W but not bit 2 for V, so U and W get 3 (clamp in
// Direct3D 9) and V gets 1 (wrap). Filter mode 1 on slot 4 turns up as filter value 1 on sampler
// 1, while slot 3, whose mode is left alone, gets MinFilter 3.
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

// New address and filter modes alone do not make a draw send sampler states: they go out when the
// sampler gets another texture. With textureA still bound the draw sends none, and the change to
// textureB brings both new modes along.
TEST_F(RenderStateCacheTest, ASamplerWhoseTextureStaysKeepsItsStates) {
  g_stateCache.slotTextures[3] = textureA;
  selectShadersAndStates(0, 0);
  // The mode comes first and the slot second: 7 is 1 | 2 | 4, all three axes, for slot 3.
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

// Direct3D 9 writes no depth while ZEnable is off, so a draw that only writes depth still enables
// it and uses kCmpAlways to let each pixel pass. The cases share one cache, so each starts from
// the states the one before it left.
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

// A far backdrop (a sky drawn after the world) lands at the far depth
// behind what is drawn, tested and never written, only where no covering
// draw marked the stencil; an alpha test that only drops pixels its
// blending would weigh by nothing is left out (its discard would keep the
// rasteriser from testing depth before shading). Off, each draw is drawn as
// it asks again.
TEST_F(RenderStateCacheTest, AFarBackdropLiesBehindWhatIsDrawnWhereNothingCoversIt) {
  struct SCase {
    int32_t zCompare;   ///< APIDLLsetZCompare's mode
    int32_t alphaRef;   ///< APIDLLsetAlphaTest's reference
    int32_t srcBlend;   ///< APIDLLsetSrcBlend's mode
    const char* range;  ///< the viewport's depth range while on
    uint32_t alphaTest;
  };
  const SCase cases[] = {
      {1, 0, 0, "1 1", 0},  // source alpha: the test drops nothing the blend keeps
      {1, 64, 0, "1 1", 1},  // a cut-out's reference: kept
      {1, 0, 1, "1 1", 1},  // blended by one: an alpha 0 pixel still adds its colour
      {3, 0, 0, "0 0", 0},  // the reversed compare clears to 0
  };
  // Asks for depth writes as well, so that the backdrop has something to override and the draw
  // after it something to get back.
  const uint32_t asked = kDrawFlagAlphaBlend | kDrawFlagDepthTest | kDrawFlagDepthWrite;
  for (const SCase& c : cases) {
    APIDLLsetZCompare(c.zCompare);
    APIDLLsetAlphaTest(c.alphaRef);
    APIDLLsetSrcBlend(c.srcBlend);
    APIDLLsetViewport(0, 0, 640, 480);
    // An ordinary draw first, so that the checks below see states the backdrop changed and not
    // ones left from the start.
    selectShadersAndStates(asked, 0);
    size_t before = mark();
    setFarBackdrop(true);
    // Both ends of the range are the far depth, so the whole backdrop lands there whatever its
    // geometry: 1 with the less-or-equal compare, 0 with the reversed one of mode 3. The viewport
    // is sent by setFarBackdrop itself, before any draw.
    EXPECT_TRUE(g_recordingLog.contains(std::string("setViewport 0 0 640 480 ") + c.range)) << logSince(before);
    selectShadersAndStates(asked, 0);
    // Points into the cache's own array, so the same pointer shows the new values after each later
    // draw.
    const uint32_t* rs = g_stateCache.renderStateShadow;
    EXPECT_EQ(rs[kRsZEnable], 1u) << c.zCompare;
    EXPECT_EQ(rs[kRsZWriteEnable], 0u);
    EXPECT_EQ(rs[kRsZFunc], c.zCompare == 3 ? kCmpGreaterEqual : kCmpLessEqual);
    EXPECT_EQ(rs[kRsStencilEnable], 1u);
    // The stencil must equal 0, and a covering draw writes 1, so the backdrop fails wherever a
    // cover was drawn.
    EXPECT_EQ(rs[kRsStencilFunc], kCmpEqual);
    EXPECT_EQ(rs[kRsStencilRef], 0u);
    // With reference 64 the test also drops a pixel of alpha 30, which source-alpha blending would
    // still show faintly. Leaving the test out would change the picture, so it stays on there.
    EXPECT_EQ(rs[kRsAlphaTestEnable], c.alphaTest) << c.alphaRef << " " << c.srcBlend;
    // A viewport set meanwhile keeps the range.
    APIDLLsetViewport(0, 0, 320, 240);
    EXPECT_EQ(g_recordingLog.calls.back(), std::string("setViewport 0 0 320 240 ") + c.range);
    before = mark();
    setFarBackdrop(false);
    // Ending the backdrop resends the viewport with the full range 0 to 1, and with the 320 by 240
    // rectangle set meanwhile, not the one in force when the backdrop began.
    EXPECT_TRUE(g_recordingLog.contains("setViewport 0 0 320 240 0 1")) << logSince(before);
    selectShadersAndStates(asked, 0);
    EXPECT_EQ(rs[kRsZWriteEnable], 1u);
    EXPECT_EQ(rs[kRsStencilEnable], 0u);
    // The draw blends and the references are 0 or 64, not negative, so the alpha test is back on
    // in each case.
    EXPECT_EQ(rs[kRsAlphaTestEnable], 1u);
  }
}

// Whether a draw blends is its own, whatever the draw before it asked, as
// a far backdrop starts and ends: a sky layer that blends, drawn after the
// world's last draw that did not, blends (drawn unblended, its transparent
// texels would show as black).
TEST_F(RenderStateCacheTest, AFarBackdropsDrawsBlendAsTheyAskWhateverTheDrawBefore) {
  // The world's draw always has the opposite blend flag to the backdrop's, and both pairings run.
  // A blend state left over from the previous draw would therefore fail a check, whichever way it
  // was stuck.
  for (const bool backdropBlends : {true, false}) {
    const uint32_t backdrop = (backdropBlends ? kDrawFlagAlphaBlend : 0u) | kDrawFlagDepthTest | kDrawFlagDepthWrite;
    const uint32_t world = (backdropBlends ? 0u : kDrawFlagAlphaBlend) | kDrawFlagDepthTest | kDrawFlagDepthWrite;
    const uint32_t* rs = g_stateCache.renderStateShadow;
    selectShadersAndStates(world, 0);
    setFarBackdrop(true);
    selectShadersAndStates(backdrop, 0);
    EXPECT_EQ(rs[kRsAlphaBlendEnable], backdropBlends ? 1u : 0u);
    EXPECT_EQ(rs[kRsZWriteEnable], 0u);
    // A draw with other flags while the backdrop is still on: the backdrop overrides depth writes,
    // but blending stays with the draw.
    selectShadersAndStates(world, 0);
    EXPECT_EQ(rs[kRsAlphaBlendEnable], backdropBlends ? 0u : 1u);
    setFarBackdrop(false);
    selectShadersAndStates(backdrop, 0);
    EXPECT_EQ(rs[kRsAlphaBlendEnable], backdropBlends ? 1u : 0u);
    EXPECT_EQ(rs[kRsZWriteEnable], 1u);
    selectShadersAndStates(world, 0);
    setFarBackdrop(true);
    // On and off again with no draw between. The next world draw has the same flags as the last
    // one and must still end up with its own blending and depth writes.
    setFarBackdrop(false);
    selectShadersAndStates(world, 0);
    EXPECT_EQ(rs[kRsAlphaBlendEnable], backdropBlends ? 0u : 1u);
    EXPECT_EQ(rs[kRsZWriteEnable], 1u);
  }
}

// While the blend split holds the draws that blend, or those that don't,
// they reach the device with no state of theirs and are counted; the
// others are drawn as they ask. A shadow map's draws never blend.
TEST_F(RenderStateCacheTest, TheBlendSplitHoldsBackTheDrawsOfTheOtherSide) {
  const uint32_t blended = kDrawFlagAlphaBlend | kDrawFlagDepthTest;
  const uint32_t opaque = kDrawFlagDepthTest | kDrawFlagDepthWrite;
  struct SCase {
    EBlendSplit split;
    uint32_t flags;
    uint32_t targetMode;
    bool drawn;
  };
  // The last two rows draw with render target mode 3, a shadow map. Its draws count as unblended
  // even when they carry the blend flag, so kUnblendedOnly lets them through and kBlendedOnly
  // holds them.
  const SCase cases[] = {
      {EBlendSplit::kAll, blended, 0, true},          {EBlendSplit::kAll, opaque, 0, true},
      {EBlendSplit::kUnblendedOnly, opaque, 0, true}, {EBlendSplit::kUnblendedOnly, blended, 0, false},
      {EBlendSplit::kBlendedOnly, blended, 0, true},  {EBlendSplit::kBlendedOnly, opaque, 0, false},
      {EBlendSplit::kUnblendedOnly, blended, 3, true}, {EBlendSplit::kBlendedOnly, blended, 3, false},
  };
  for (const SCase& c : cases) {
    // Leaves vertex type 1 in the cache. The draw under test asks for type 0, so lastVertexType
    // still being 1 shows that a held draw did not touch the cache.
    selectShadersAndStates(0, 1);
    g_renderer.renderTargetMode = c.targetMode;
    setBlendSplit(c.split);
    // heldDraws runs on from case to case, so the check takes the difference.
    const uint32_t held = g_stateCache.heldDraws;
    const size_t before = mark();
    EXPECT_EQ(selectShadersAndStates(c.flags, 0), c.drawn) << static_cast<int>(c.split) << " " << c.flags;
    EXPECT_EQ(g_stateCache.heldDraws - held, c.drawn ? 0u : 1u);
    if (!c.drawn) {
      EXPECT_EQ(mark(), before) << logSince(before);
      EXPECT_EQ(g_stateCache.lastVertexType, 1);
    }
    // Put back inside the loop, because the next case opens with an unblended draw that
    // kBlendedOnly would hold.
    setBlendSplit(EBlendSplit::kAll);
    g_renderer.renderTargetMode = 0;
  }
}

// A covering draw marks the stencil the backdrop reads, on a depth buffer
// that has one.
TEST_F(RenderStateCacheTest, ACoverMarksTheStencilOfADepthBufferThatHasOne) {
  // kFmtD24S8 has 8 stencil bits and kFmtD16 has none. The format is read from presentParams at
  // the call, so changing the field is enough here and no buffer is rebuilt.
  g_renderer.presentParams.autoDepthStencilFormat = kFmtD24S8;
  EXPECT_TRUE(setBackdropCover(true));
  const uint32_t* rs = g_stateCache.renderStateShadow;
  // The stencil states are in place as soon as setBackdropCover returns, with no draw between.
  EXPECT_EQ(rs[kRsStencilEnable], 1u);
  EXPECT_EQ(rs[kRsStencilFunc], kCmpAlways);
  EXPECT_EQ(rs[kRsStencilRef], 1u);
  EXPECT_EQ(rs[kRsStencilPass], kStencilOpReplace);
  EXPECT_TRUE(setBackdropCover(false));
  EXPECT_EQ(rs[kRsStencilEnable], 0u);
  // The pass operation must go back to keep along with the enable, or a later user of the stencil
  // would still write marks.
  EXPECT_EQ(rs[kRsStencilPass], kStencilOpKeep);
  g_renderer.presentParams.autoDepthStencilFormat = kFmtD16;
  EXPECT_FALSE(setBackdropCover(true));
  EXPECT_EQ(rs[kRsStencilEnable], 0u);
}

// lastDrawFlags holds the flags as drawn, 0 here, and not as asked. The second draw passes the
// same arguments, and must still turn blending on once the target mode is 0 again.
TEST_F(RenderStateCacheTest, ShadowMapsAreDrawnWithoutBlending) {
  g_renderer.renderTargetMode = 3;
  selectShadersAndStates(kDrawFlagAlphaBlend, 0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaBlendEnable], 0u);
  EXPECT_EQ(g_stateCache.lastDrawFlags, 0u);
  g_renderer.renderTargetMode = 0;
  selectShadersAndStates(kDrawFlagAlphaBlend, 0);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaBlendEnable], 1u);
}

// Mode 1 becomes device value 2, wireframe in Direct3D 9. The second call finds that value in the
// shadow and sends nothing.
TEST_F(RenderStateCacheTest, TheSameFillModeTwiceIsSentOnce) {
  const size_t before = mark();
  APIDLLsetFillMode(1);
  APIDLLsetFillMode(1);
  EXPECT_EQ(g_recordingLog.count("setRenderState FillMode"), 2);  // known state + one
  EXPECT_EQ(g_recordingLog.since(before).size(), 1u);
  EXPECT_EQ(g_recordingLog.calls.back(), "setRenderState FillMode 2");
}

// A bad mode ends the process with exit code 1. EXPECT_EXIT runs each call in a child process, so
// the test run itself goes on.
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
  // Source and destination blends are numbered differently: 2 means zero for a source but source
  // colour for a destination, whose zero is 4.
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
    // A setter returns 1 and changes the shadow at once, without waiting for a draw.
    EXPECT_EQ(c.setter(c.mode), 1);
    EXPECT_EQ(g_stateCache.renderStateShadow[c.state], c.value) << renderStateName(c.state)
                                                                << " mode " << c.mode;
  }
}

TEST_F(RenderStateCacheTest, ReverseSubtractAndBackToAdd) {
  // Mode 5 sets two states: factor one and reverse subtract, which gives destination minus source.
  // A later mode has to put the operation back to add, or the draws after it would go on
  // subtracting.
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
  // The factor kept is the one from mode 5, not the source colour that mode 2 set before it.
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsDestBlend], kBlendOne);
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsBlendOp], kBlendOpAdd);
}

// A blending draw comes first because the alpha test is switched on only while blending. Reference
// -1 turns it off and leaves greater-or-equal 0, which passes every alpha. Reference 128 gives
// greater than 128, and the shader's constant is 128 / 255, about 0.502.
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
  // The unblended draw took the test from 1 to 0, and the new reference must not bring it back.
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsAlphaTestEnable], 0u);
}

TEST_F(RenderStateCacheTest, FogColourAndRange) {
  // Static so that the lambda can reach it without a capture, which would keep it from converting
  // to a plain function pointer.
  static float fogColor[3];
  g_renderHooks.setShaderConstant = [](int32_t id, const float* values) {
    if (id == 5) {
      fogColor[0] = values[0];
      fogColor[1] = values[1];
      fogColor[2] = values[2];
    }
  };
  APIDLLsetFog(1.0f, 0.5f, -0.25f, 10.0f, 110.0f, 0.8f);
  // Red 1.0 becomes FF, green 0.5 becomes 80, and the negative blue is clamped to 00 rather than
  // wrapping into the other bytes.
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
  // 1 - 0.6 = 0.4: the hook's maximum replaces the 0.8 given to APIDLLsetFog. With fog off the
  // value is 1, as for a maximum of 0.
  EXPECT_FLOAT_EQ(g_stateCache.fogConstant[3], 0.4f);
  selectShadersAndStates(0, 0);
  EXPECT_EQ(g_stateCache.fogConstant[3], 1.0f);
}

TEST_F(RenderStateCacheTest, ShaderModeKeysNeedDotProducts) {
  EXPECT_EQ(APIDLLsetShaderMode(0), 1);
  EXPECT_EQ(APIDLLsetShaderMode(5), 1);
  // With no texture operations reported there is no dot product either, so mode 5 is refused with
  // 0 while mode 0 still works.
  g_renderer.deviceCaps.textureOpCaps = 0;
  EXPECT_EQ(APIDLLsetShaderMode(5), 0);
  EXPECT_EQ(APIDLLsetShaderMode(0), 1);
}

TEST_F(RenderStateCacheTest, KnownStateSendsEveryStateButTheDefaultMasks) {
  const size_t before = mark();
  ASSERT_TRUE(putDeviceInKnownState());
  const std::vector<std::string> calls = g_recordingLog.since(before);
  // An assert and not an expectation, since front() and back() below are undefined on an empty
  // vector.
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
  // -1 is no vertex type and stands for no applied clip mask, so the next draw cannot take either
  // for already set.
  EXPECT_EQ(g_stateCache.lastVertexType, -1);
  EXPECT_EQ(g_stateCache.appliedClipMask, -1);
}

// A failure at either end of the scene is enough to make the result false.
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
  // The plane is x - 1 = 0 in object space. With clip x = 2x it becomes 0.5 * clip x - 1 = 0,
  // hence the expected 0.5 0 0 -1. Direct3D 9 takes clip planes in clip space when a vertex shader
  // is in use.
  const float plane[4] = {1.0f, 0.0f, 0.0f, -1.0f};
  storeClipPlane(2, plane);
  enableClipPlane(2, true);
  selectShadersAndStates(0, 0);
  EXPECT_TRUE(g_recordingLog.contains("setClipPlane 2 0.5 0 0 -1")) << logSince(0);
  // One bit for each plane: 1 << 2 = 4 for plane 2.
  EXPECT_EQ(g_stateCache.renderStateShadow[kRsClipPlaneEnable], 4u);
  const size_t before = mark();
  selectShadersAndStates(0, 0);
  EXPECT_TRUE(g_recordingLog.since(before).empty());
}

}  // namespace
