// The drawing layer's texture stages, render textures and shadow brackets on
// the recording device.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/renderer_table.h"
#include "render/builtin_shaders.h"
#include "render/device_textures.h"
#include "render/mini3d_test_util.h"
#include "render/shader_constants.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"

namespace {

// Checks what the drawing layer passes to the renderer and what it leaves out, without looking at
// pixels. Some tests replace an entry of the renderer table with a function that counts or
// records; the rest compare the cache's stage record with the renderer's slots and targets. The
// fixture fills in the target configuration and allocates the cache, then each test calls
// startGraphics itself. Table entries are replaced after that call, because starting the device
// fills the table.
int32_t g_selects = 0;
int32_t g_shaderModes = 0;
float g_copied[5] = {};

// Counts and then forwards to the real function, so the slots still change and can be checked as
// well.
int32_t countingSelect(int32_t handle, int32_t slot) {
  ++g_selects;
  return APIDLLselectTexture(handle, slot);
}

int32_t countingShaderMode(uint32_t mode) {
  ++g_shaderModes;
  return APIDLLsetShaderMode(mode);
}

// Stores the rectangle and the value and copies nothing. The value becomes a float to fit the same
// array.
int32_t recordCopy(int32_t, float left, float top, float right, float bottom, uint32_t value) {
  g_copied[0] = left;
  g_copied[1] = top;
  g_copied[2] = right;
  g_copied[3] = bottom;
  g_copied[4] = static_cast<float>(value);
  return 1;
}

// The slot is 0, so the reference is unlinked and the cache has to find it by name.
STextureRef named(const char* name) {
  STextureRef ref = {};
  ref.setName(name);
  return ref;
}

// A 2 x 2 image in 32-bit format, 16 bytes in all. The pixels are allocated with malloc and handed
// over with setTextureFromMemory, so the tests do not free them.
STextureEntry solid(uint32_t colour) {
  STextureEntry image = {};
  image.format = 3;
  image.width = 2;
  image.height = 2;
  image.pixels = static_cast<uint8_t*>(std::malloc(16));
  for (int32_t i = 0; i < 4; ++i) {
    std::memcpy(image.pixels + 4 * i, &colour, 4);
  }
  return image;
}

class TextureStagesTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    // Set before a test starts graphics, since the device makes its targets from this
    // configuration.
    renderTargetConfig = {};
    renderTargetConfig.renderTextureCount = 3;
    for (int32_t i = 0; i < 3; ++i) {
      renderTargetConfig.renderTextureSize[i][0] = 64;
      renderTargetConfig.renderTextureSize[i][1] = 32;
    }
    renderTargetConfig.shadowMapCount = 1;
    renderTargetConfig.shadowMapSize[0][0] = 32;
    renderTargetConfig.shadowMapSize[0][1] = 32;
    setTextureRecoveryHook(nullptr);
    CMini3D::allocTextureCache(16);
    // The counters are globals and would carry over from the test before.
    g_selects = g_shaderModes = 0;
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    renderTargetConfig = {};
    // The reserved counts are kept apart from the configuration, so clearing that does not reset
    // them.
    setReservedTextureCounts(0, 0);
    CMini3DTest::TearDown();
  }
};

TEST_F(TextureStagesTest, RenderToTextureRestoresTheViewportAndRefusesNesting) {
  startGraphics();
  CMini3D::setViewport(10, 20, 300, 200);
  CMini3D::beginRenderToTexture(1, 0);
  EXPECT_EQ(g_renderer.renderTargetMode, 1u);
  // Selecting a render texture other than the current target is allowed during the pass.
  CMini3D::selectRenderTexture(2, 3);
  EXPECT_EQ(g_stateCache.slotTextures[3], g_renderTargets.renderTextures[2]);
  // EXPECT_DEATH runs its statement in a child process, so here the pass into texture 1 is still
  // open afterwards.
  EXPECT_DEATH(CMini3D::selectRenderTexture(1, 0),
               "CMini3D::selectRenderTexture - Selecting render texture 1 and rendering to it");
  EXPECT_DEATH(CMini3D::beginRenderToTexture(0, 0),
               "CMini3D::beginRenderToTexture - Already doing it");
  // Moves the viewport during the pass, so the values checked below can only come from the saved
  // copy.
  CMini3D::setViewport(0, 0, 64, 32);
  CMini3D::endRenderToTexture();
  EXPECT_EQ(g_renderer.renderTargetMode, 0u);
  float viewport[4];
  CMini3D::getViewport(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);
  EXPECT_FLOAT_EQ(viewport[0], 10.0f);
  EXPECT_FLOAT_EQ(viewport[1], 20.0f);
  EXPECT_FLOAT_EQ(viewport[2], 300.0f);
  EXPECT_FLOAT_EQ(viewport[3], 200.0f);
  EXPECT_DEATH(CMini3D::endRenderToTexture(), "CMini3D::endRenderToTexture - Wasn't doing it");
  // Removed only now, as the calls above need it. The pass has ended, so the nesting check lets
  // the call through to the driver check.
  g_rendererTable.APIDLLbeginRenderToTexture = nullptr;
  EXPECT_DEATH(CMini3D::beginRenderToTexture(0, 0), "Need DX8 driver to render to texture");
}

TEST_F(TextureStagesTest, SelectionsBindOnceUntilATargetChanges) {
  startGraphics();
  g_rendererTable.APIDLLselectTexture = countingSelect;
  STextureRef ref = named("moss.tga");
  STextureEntry image = solid(0xFF336699);
  CMini3D::setTextureFromMemory(&ref, &image);  // selects into stage 0
  const STextureEntry* entry = CMini3D::findTextureEntry(&ref);
  ASSERT_NE(entry->deviceHandle, 0u);
  EXPECT_EQ(entry->pixels, nullptr);  // the device holds the texels now
  EXPECT_EQ(g_selects, 1);
  // Of these two calls the first binds stage 2 and the second is skipped, which brings the count
  // from 1 to 2.
  CMini3D::selectTexture(&ref, 2);
  CMini3D::selectTexture(&ref, 2);
  EXPECT_EQ(g_selects, 2);
  // An empty shadow pass is enough to clear the stage record, so the same selection afterwards
  // binds again and the count becomes 3.
  CMini3D::beginShadowMapRender(0);
  CMini3D::endShadowMapRender();
  CMini3D::selectTexture(&ref, 2);
  EXPECT_EQ(g_selects, 3);
  // The handle in the entry leads to the device's record, whose texture must be the one in the
  // renderer's slot.
  EXPECT_EQ(g_stateCache.slotTextures[2],
            deviceTextureRecord(static_cast<int32_t>(entry->deviceHandle))->texture);
  EXPECT_DEATH(CMini3D::selectTexture(&ref, 36), "CMini3D::selectTexture - stage 36 outside 0-35");
}

TEST_F(TextureStagesTest, ShaderModeReachesTheRendererOnlyWhenItChanges) {
  startGraphics();
  g_rendererTable.APIDLLsetShaderMode = countingShaderMode;
  // The mode starts at 0, so 5 is passed on once, its repeat is dropped, and the return to 0
  // counts as the second change.
  CMini3D::setShaderMode(5);
  CMini3D::setShaderMode(5);
  EXPECT_EQ(g_shaderModes, 1);
  CMini3D::setShaderMode(0);
  EXPECT_EQ(g_shaderModes, 2);
}

TEST_F(TextureStagesTest, AZeroRectangleCopiesTheViewport) {
  startGraphics();
  g_rendererTable.APIDLLcopyBackBufferToTexture = recordCopy;
  CMini3D::setViewport(8, 16, 200, 100);
  // The value 7 must arrive unchanged although the rectangle is replaced by the viewport.
  CMini3D::copyBackBufferToTexture(0, 0, 0, 0, 0, 7);
  const float expected[5] = {8, 16, 200, 100, 7};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(g_copied[i], expected[i]) << i;
  }
  // A rectangle that is not all zero is passed as given, so right arrives as 3.
  CMini3D::copyBackBufferToTexture(0, 1, 2, 3, 4, 0);
  EXPECT_FLOAT_EQ(g_copied[2], 3.0f);
}

// With three render textures, "renderTexture2" names the third and
// "renderTexture3" is an ordinary file name.
TEST_F(TextureStagesTest, RenderTextureNamesAreReservedWithinTheCount) {
  startGraphics();
  CMini3D::initTextures();
  EXPECT_EQ(getTextureCacheMark(), 4);  // renderTexture0-2 in slots 1-3
  // Written with a capital R to show that reserved names match without regard to case.
  STextureRef third = named("RenderTexture2");
  String error;
  CStrList warnings;
  ASSERT_TRUE(CMini3D::cacheTexture(&third, &error, &warnings));
  const STextureEntry* entry = CMini3D::findTextureEntry(&third);
  EXPECT_EQ(entry->format, 20);
  // For a render texture the handle is its index, 2 for the third, while its cache slot is 3
  // because slots start at 1.
  EXPECT_EQ(entry->deviceHandle, 2u);
  EXPECT_EQ(third.slot, 3);
  CMini3D::selectTexture(&third, 4);
  EXPECT_EQ(g_stateCache.slotTextures[4], g_renderTargets.renderTextures[2]);

  // The count is 3, so the valid numbers are 0 to 2; number 3 is looked up as a file, which does
  // not exist.
  STextureRef fourth = named("renderTexture3");
  EXPECT_FALSE(CMini3D::cacheTexture(&fourth, &error, &warnings));
  EXPECT_STREQ(error.c_str(), "'renderTexture3': Error loading file");
}

TEST_F(TextureStagesTest, TwoDimensionalDrawingUsesTheStockWhiteTexture) {
  startGraphics();
  STextureRef white = named("white.tga");
  STextureEntry image = solid(0xFFFFFFFF);
  CMini3D::setTextureFromMemory(&white, &image);
  // The upload left the white texture bound to stage 0. Both the renderer's slot and the cache's
  // record are cleared, so that drawRect has to bind it by itself.
  g_stateCache.slotTextures[0] = nullptr;
  g_textureStageRecord[0] = 0;
  EXPECT_EQ(stockWhiteDeviceTexture(), nullptr);  // the stock reference is not linked yet
  // Drawing the rectangle links the stock reference to the cached entry, after which the lookup
  // finds it.
  CMini3D::drawRect(0, 0, 4, 4);
  IRenderBaseTexture* stock = stockWhiteDeviceTexture();
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(g_stateCache.slotTextures[0], stock);
  EXPECT_EQ(emptySlotTexture(), stock);
}

// Freeing the cache frees its device textures; closing the device frees
// them behind the cache's back. Either way no stage may still count as bound
// to one of them, in the cache's stage record or in the renderer's slots.
TEST_F(TextureStagesTest, NoStageStaysBoundToATextureThatWasFreed) {
  // Pairs a label for the failure message with one of the two ways to free the textures.
  struct Case {
    const char* what;
    void (*free)();
  };
  const Case cases[] = {{"freeing the cache", &CMini3D::freeTextureCache},
                        {"closing the device", &CMini3D::closeDevice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed on each round, because the round before ends by freeing the cache.
    CMini3D::allocTextureCache(16);
    startGraphics();
    STextureRef ref = named("moss.tga");
    STextureEntry image = solid(0xFF336699);
    CMini3D::setTextureFromMemory(&ref, &image);  // selects into stage 0
    CMini3D::selectTexture(&ref, 3);
    // The record holds the cache slot number, with 0 for nothing bound; the renderer's slots hold
    // the texture pointers.
    ASSERT_EQ(g_textureStageRecord[3], ref.slot);
    ASSERT_NE(g_stateCache.slotTextures[3], nullptr);
    c.free();
    for (int32_t stage = 0; stage < kTextureStages; ++stage) {
      EXPECT_EQ(g_textureStageRecord[stage], 0) << "stage " << stage;
    }
    for (IRenderBaseTexture* texture : g_stateCache.slotTextures) EXPECT_EQ(texture, nullptr);
    for (IRenderBaseTexture* texture : g_stateCache.boundTextures) EXPECT_EQ(texture, nullptr);
    // Finishes the half that the case did not do. One of the two calls repeats what was already
    // done, so both have to accept being called twice.
    CMini3D::freeTextureCache();
    CMini3D::closeDevice();
  }
}

TEST_F(TextureStagesTest, AClosedDeviceLeavesNoEntryInTheTableForLaterCalls) {
  startGraphics();
  STextureRef ref = named("moss.tga");
  STextureEntry image = solid(0xFF336699);
  CMini3D::setTextureFromMemory(&ref, &image);
  CMini3D::closeDevice();
  // With each entry null, the null checks in the drawing layer turn later calls into no-ops.
  for (int32_t n = 0; n < kRendererEntryCount; ++n) EXPECT_EQ(rendererEntry(n), nullptr) << "entry " << n;
  EXPECT_FALSE(hasTextureDevice());
  // Marks the end of the log, so that only calls made after the device closed are looked at.
  const size_t mark = g_recordingLog.calls.size();
  CMini3D::beginScene();
  CMini3D::clear(3);
  CMini3D::setTextureClamp(1, 3);
  // The reference still carries its slot from before the close; selecting it must not reach the
  // device.
  CMini3D::selectTexture(&ref, 3);
  CMini3D::endScene();
  CMini3D::flip();
  EXPECT_TRUE(g_recordingLog.since(mark).empty()) << logSince(mark);
}

TEST_F(TextureStagesTest, TransformsResetOnceAfterBeingSet) {
  startGraphics();
  // Two rows of four that double u and v.
  const float rows[8] = {2, 0, 0, 0, 0, 2, 0, 0};
  CMini3D::setTextureTransform(-3, rows);  // a negative stage is stage 0
  float stage0[8];
  getTextureTransform(0, stage0);
  EXPECT_FLOAT_EQ(stage0[0], 2.0f);
  // The reset puts the identity back, so the first element goes from 2 to 1.
  CMini3D::resetTextureStages();
  getTextureTransform(0, stage0);
  EXPECT_FLOAT_EQ(stage0[0], 1.0f);
}

}  // namespace
