/*
 * Exercises the texture entries against a recording device that logs device calls as lines of text
 * and keeps texel memory that can be locked and read back. Each test checks return values, then
 * table records, shared renderer state or log lines. The render-target set-up is a global that
 * start() reads when it makes the device objects, so a test that wants targets from the start
 * fills it before start(). Message boxes are caught by a hook and collected for comparison.
 */
#include "render/device_textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/render_test_util.h"
#include "render/texture_entry.h"
#include "sys/win32/message_box.h"

namespace {

// Boxes shown since SetUp, oldest first, each as "caption: text".
std::vector<std::string> g_boxes;

// Answers IDOK at once, so code that shows a box carries on without waiting for a user.
int32_t recordBox(const char* text, const char* caption, uint32_t) {
  g_boxes.push_back(std::string(caption) + ": " + text);
  return IDOK;
}

class DeviceTexturesTest : public CRendererTest {
 protected:
  // The set-up is zeroed before the test body runs, so a test that leaves it alone gets no render
  // targets from start().
  void SetUp() override {
    CRendererTest::SetUp();
    renderTargetConfig = {};
    g_boxes.clear();
    setMessageBoxHook(recordBox);
  }
  // Both globals outlive the fixture, so the hook and the target counts are cleared here lest they
  // reach a later test.
  void TearDown() override {
    setMessageBoxHook(nullptr);
    renderTargetConfig = {};
    CRendererTest::TearDown();
  }

  // Builds the seven-word request with words 3, 5 and 6 left zero. extraLevels counts the levels
  // beyond the first, so the default 0 asks for a single level.
  static int32_t alloc(int32_t format, int32_t width, int32_t height, int32_t extraLevels = 0) {
    const int32_t request[7] = {format, width, height, 0, extraLevels, 0, 0};
    return APIDLLallocTexture(request, 0);
  }
};

TEST_F(DeviceTexturesTest, HandlesCountFromOneAndFreedOnesAreReused) {
  start();
  EXPECT_EQ(alloc(3, 8, 8), 1);
  EXPECT_EQ(alloc(3, 8, 8), 2);
  EXPECT_EQ(alloc(3, 8, 8), 3);
  // Handles 1 and 3 stay in use, so the gap at 2 is the lowest free handle and the next allocation
  // takes it, with the new format in its record.
  EXPECT_EQ(APIDLLfreeTexture(2), 1);
  EXPECT_EQ(alloc(5, 4, 4), 2);
  EXPECT_EQ(deviceTextureRecord(2)->format, 5u);
  // Handle 0 means none and 4096 is one past the last record; both are answered with 0, not a
  // fatal error.
  EXPECT_EQ(APIDLLfreeTexture(0), 0);
  EXPECT_EQ(APIDLLfreeTexture(4096), 0);
  EXPECT_EQ(APIDLLfreeAllResources(), 1);
  EXPECT_EQ(deviceTextureRecord(1)->texture, nullptr);
}

TEST_F(DeviceTexturesTest, SizesLevelsAndFormatCodes) {
  start();
  // The smaller side 256 allows log2(256) + 1 = 9 levels.
  const int32_t handle = alloc(3, 512, 256, 8);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(deviceTextureRecord(handle)->levels, 9u);
  EXPECT_TRUE(g_recordingLog.contains("createTexture 512x256 levels 9 usage 0x0 format 1 pool 1"));
  // 9 extra levels make 10 in all, one more than the smaller side 256 allows.
  EXPECT_DEATH(alloc(3, 512, 256, 9), "Invalid mip level count : 10");
  EXPECT_DEATH(alloc(3, 300, 300), "Unknown texture size : 300 x 300");
  EXPECT_DEATH(alloc(1, 8, 8), "Invalid format");
  EXPECT_DEATH(alloc(8, 8, 8), "Invalid format");
  // Code 4 is refused quietly with 0, unlike the paletted codes above, which are fatal.
  EXPECT_EQ(alloc(4, 8, 8), 0);
  // Formats by code: 24 is a cube of its width, 47 two bytes a texel.
  const int32_t cube = alloc(24, 16, 16, 4);
  ASSERT_NE(cube, 0);
  EXPECT_NE(deviceTextureRecord(cube)->cubeTexture, nullptr);
  EXPECT_TRUE(g_recordingLog.contains("createCubeTexture 16 levels 5 usage 0x0 format 1"));
  EXPECT_NE(alloc(47, 4, 4), 0);
  EXPECT_EQ(deviceTextureRecord(alloc(2, 4, 4))->format, 3u);
}

TEST_F(DeviceTexturesTest, Dxt1LevelsCopyOneBlockEach) {
  start();
  const int32_t handle = alloc(43, 4, 4, 2);
  ASSERT_NE(handle, 0);
  // Three levels of one 8-byte block each: 4 x 4, 2 x 2, 1 x 1.
  std::vector<uint8_t> blocks(24);
  for (size_t i = 0; i < blocks.size(); ++i) {
    blocks[i] = static_cast<uint8_t>(i + 1);
  }
  STextureEntry entry = {};
  entry.format = 43;
  entry.width = 4;
  entry.height = 4;
  // Index of the last level, not a count: 2 means levels 0 to 2, matching the two extra levels
  // requested above.
  entry.lastMip = 2;
  entry.pixels = blocks.data();
  ASSERT_EQ(APIDLLsetTextureImage(handle, &entry), 1);
  IRenderTexture* texture = deviceTextureRecord(handle)->texture;
  for (uint32_t level = 0; level < 3; ++level) {
    SLockedRect locked = {};
    ASSERT_FALSE(failed(texture->lockRect(level, &locked, nullptr, kLockReadOnly)));
    const auto* bytes = static_cast<const uint8_t*>(locked.bits);
    EXPECT_EQ(std::memcmp(bytes, blocks.data() + 8 * level, 8), 0) << "level " << level;
    // The next byte must still be zero. Copying 16 bytes into level 0, for example, would leave 9
    // here, the first byte of level 1's block.
    EXPECT_EQ(bytes[8], 0) << "level " << level << " got more than its block";
    texture->unlockRect(level);
  }
}

TEST_F(DeviceTexturesTest, PixelsFillTheTopLevelOfSixteenAndThirtyTwoBitTextures) {
  start();
  const int32_t handle = alloc(5, 2, 2);
  const uint16_t texels[4] = {0xF00F, 0x0FF0, 0x1234, 0xFFFF};
  ASSERT_EQ(APIDLLsetTexturePixels(handle, texels), 1);
  IRenderTexture* texture = deviceTextureRecord(handle)->texture;
  SLockedRect locked = {};
  texture->lockRect(0, &locked, nullptr, kLockReadOnly);
  // One comparison covers both rows, which works because the locked rows are packed: 2 texels of 2
  // bytes give a pitch of 4.
  EXPECT_EQ(std::memcmp(locked.bits, texels, sizeof(texels)), 0);
  texture->unlockRect(0);
  bool discarded = false;  // the level is written whole: locked with discard
  for (const std::string& line : g_recordingLog.calls) {
    discarded = discarded || (line.rfind("lockRect", 0) == 0 &&
                              line.size() > 5 && line.substr(line.size() - 5) == " 8192");
  }
  EXPECT_TRUE(discarded);
  // Code 47 also has two bytes a texel, yet is refused: only formats 3 and 5 take pixels this way.
  EXPECT_EQ(APIDLLsetTexturePixels(alloc(47, 2, 2), texels), 0);
  EXPECT_EQ(APIDLLsetTexturePixels(0, texels), 0);
}

// A palette entry is three bytes, red first, so index 7 starts at byte 21. The opacity byte
// becomes the top byte of the texel: 0x80 over 11 22 33 gives 0x80112233, and index 0, black in
// this palette, with opacity 0xFF gives 0xFF000000.
TEST_F(DeviceTexturesTest, PaletteWithOpacityBecomes32Bit) {
  start();
  const int32_t handle = alloc(2, 2, 1);
  uint8_t palette[1024] = {};
  palette[3 * 7 + 0] = 0x11;  // red of index 7
  palette[3 * 7 + 1] = 0x22;
  palette[3 * 7 + 2] = 0x33;
  uint8_t indices[2] = {7, 0};
  uint8_t opacity[2] = {0x80, 0xFF};
  STextureEntry entry = {};
  entry.format = 2;
  entry.width = 2;
  entry.height = 1;
  entry.pixels = indices;
  entry.plane2 = opacity;
  entry.palette = palette;
  ASSERT_EQ(APIDLLsetTextureImage(handle, &entry), 1);
  SLockedRect locked = {};
  IRenderTexture* texture = deviceTextureRecord(handle)->texture;
  texture->lockRect(0, &locked, nullptr, kLockReadOnly);
  uint32_t texels[2];
  std::memcpy(texels, locked.bits, 8);
  texture->unlockRect(0);
  EXPECT_EQ(texels[0], 0x80112233u);
  EXPECT_EQ(texels[1], 0xFF000000u);
}

TEST_F(DeviceTexturesTest, AFailingKindShowsItsMessageAndKeepsWhatWasMade) {
  start();
  // Filled after start(), so the targets are made only by the direct call below, once the failure
  // is armed.
  renderTargetConfig.renderTextureCount = 3;
  for (int32_t i = 0; i < 3; ++i) {
    renderTargetConfig.renderTextureSize[i][0] = 64;
    renderTargetConfig.renderTextureSize[i][1] = 32;
  }
  renderTargetConfig.shadowMapCount = 1;
  renderTargetConfig.shadowMapSize[0][0] = 128;
  renderTargetConfig.shadowMapSize[0][1] = 128;
  // Only the second creation fails. Texture 0 is made, 1 is not, and 2 stays null because the kind
  // stops at its first failure; the shadow map's later createTexture succeeds.
  failRecordedCall("createTexture", kErrOutOfVideoMemory, 2);
  ASSERT_EQ(APIDLLallocRenderTargets(), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "DX9 Error: Cannot create texture render target(s)");
  // The count drops to zero although texture 0 still exists, so the begin at the end of this test
  // refuses index 0.
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 0);
  EXPECT_NE(g_renderTargets.renderTextures[0], nullptr);
  EXPECT_EQ(g_renderTargets.renderTextures[1], nullptr);
  EXPECT_EQ(g_renderTargets.renderTextures[2], nullptr);
  // The other kinds go on; no render texture left means no depth for them.
  EXPECT_NE(g_renderTargets.shadowMaps[0], nullptr);
  EXPECT_EQ(g_renderTargets.renderTextureDepth, nullptr);
  EXPECT_NE(g_renderTargets.shadowMapDepth, nullptr);
  EXPECT_TRUE(g_recordingLog.contains("createTexture 128x128 levels 1 usage 0x1 format 10 pool 0"));
  EXPECT_EQ(APIDLLbeginRenderToTexture(0, 0), 0);
}

TEST_F(DeviceTexturesTest, BeginAndEndRestoreTargetAndDepth) {
  renderTargetConfig.renderTextureCount = 2;
  renderTargetConfig.renderTextureSize[0][0] = 64;
  renderTargetConfig.renderTextureSize[0][1] = 32;
  renderTargetConfig.renderTextureSize[1][0] = 16;
  renderTargetConfig.renderTextureSize[1][1] = 128;
  renderTargetConfig.shadowCubeMapCount = 1;
  renderTargetConfig.shadowCubeMapEdge[0] = 32;
  start();
  // The shared depth surface takes the largest width and the largest height separately: 64x32 and
  // 16x128 give 64x128, a size neither texture has.
  EXPECT_TRUE(g_recordingLog.contains("createDepthStencilSurface 64x128 format 17"));
  IRenderDevice* device = g_renderer.device;
  IRenderSurface* target = nullptr;
  IRenderSurface* depth = nullptr;
  device->getRenderTarget(0, &target);
  device->getDepthStencilSurface(&depth);
  // Labels are kept as text, so the references taken by the two getters can be released before
  // drawing begins.
  const std::string targetLabel = recordingLabel(target);
  const std::string depthLabel = recordingLabel(depth);
  target->release();
  depth->release();

  // The render texture sits in slot 2 and on sampler 2: the begin takes it out.
  APIDLLselectRenderTexture(1, 2);
  // Copies the selection to the sampler by hand, as if a draw had bound it, so the begin has both
  // arrays to clear. A texture must not be sampled while it is the render target.
  g_stateCache.boundTextures[2] = g_stateCache.slotTextures[2];
  const size_t mark = g_recordingLog.calls.size();
  ASSERT_EQ(APIDLLbeginRenderToTexture(1, 0), 1);
  EXPECT_EQ(g_renderer.renderTargetMode, 1u);
  EXPECT_EQ(g_stateCache.slotTextures[2], nullptr);
  EXPECT_EQ(g_stateCache.boundTextures[2], nullptr);
  IRenderSurface* level = nullptr;
  g_renderTargets.renderTextures[1]->getSurfaceLevel(0, &level);
  EXPECT_TRUE(g_recordingLog.contains("setRenderTarget 0 " + recordingLabel(level))) << logSince(mark);
  EXPECT_TRUE(g_recordingLog.contains("setDepthStencilSurface " +
                                      recordingLabel(g_renderTargets.renderTextureDepth)));
  level->release();
  ASSERT_EQ(APIDLLendRenderToTexture(), 1);
  EXPECT_EQ(g_renderer.renderTargetMode, 0u);
  const std::vector<std::string> lines = g_recordingLog.since(mark);
  ASSERT_GE(lines.size(), 2u);
  // The end restores the target first and the depth surface second, and makes no device call after
  // them.
  EXPECT_EQ(lines[lines.size() - 2], "setRenderTarget 0 " + targetLabel);
  EXPECT_EQ(lines.back(), "setDepthStencilSurface " + depthLabel);

  // A shadow cube face: the face's surface of level 0.
  ASSERT_EQ(APIDLLbeginShadowCubeRender(0, 3), 1);
  EXPECT_EQ(g_renderer.renderTargetMode, 4u);
  EXPECT_TRUE(g_recordingLog.contains("getCubeMapSurface " +
                                      recordingLabel(g_renderTargets.shadowCubeMaps[0]) + " 3 0"));
  APIDLLendShadowCubeRender();
  EXPECT_EQ(g_renderer.renderTargetMode, 0u);
  // Faces run from 0 to 5 and indices stop below the count of 2, so both calls use the first value
  // out of range.
  EXPECT_EQ(APIDLLbeginShadowCubeRender(0, 6), 0);
  EXPECT_EQ(APIDLLbeginRenderToTexture(2, 0), 0);
}

TEST_F(DeviceTexturesTest, ShadowSelectionsClampTheirSlots) {
  renderTargetConfig.shadowMapCount = 1;
  renderTargetConfig.shadowMapSize[0][0] = 32;
  renderTargetConfig.shadowMapSize[0][1] = 32;
  renderTargetConfig.shadowCubeMapCount = 1;
  renderTargetConfig.shadowCubeMapEdge[0] = 16;
  start();
  EXPECT_EQ(APIDLLselectShadowMap(0, 4), 1);
  // Flags 3 clamp two axes of the flat map; the cube map below gets 7, which adds the third axis,
  // and goes to slot 15 without being told a slot.
  EXPECT_EQ(g_stateCache.slotAddressFlags[4], 3u);
  EXPECT_EQ(g_stateCache.slotTextures[4], g_renderTargets.shadowMaps[0]);
  EXPECT_EQ(APIDLLselectShadowCubeMap(0), 1);
  EXPECT_EQ(g_stateCache.slotAddressFlags[15], 7u);
  EXPECT_EQ(APIDLLgetShadowMapTexture(0), g_renderTargets.shadowMaps[0]);
  EXPECT_EQ(APIDLLgetShadowMapTexture(1), nullptr);
  EXPECT_EQ(APIDLLselectShadowMap(1, 4), 0);
}

}  // namespace
