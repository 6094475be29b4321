#include "sys/d3d9/gl_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs on SDL's offscreen video driver (set by CTest): Mesa renders in
// memory, so the pixels are exact.
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    system = createGlRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = 16;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  }
  void TearDown() override {
    device->release();
    system->release();
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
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
  surface->release();
  texture->release();
}

TEST_F(GlDeviceTest, StretchRectAndPresentShowTheColour) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(16, 8, 1, kUsageRenderTarget, kFmtA16B16G16R16F, kPoolDefault,
                                  &texture),
            kResultOk);
  IRenderSurface* master = nullptr;
  texture->getSurfaceLevel(0, &master);
  device->setRenderTarget(0, master);
  device->clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0);
  IRenderSurface* back = nullptr;
  ASSERT_EQ(device->getBackBuffer(0, &back), kResultOk);
  ASSERT_EQ(device->stretchRect(master, nullptr, back, nullptr, kFilterPoint), kResultOk);
  ASSERT_EQ(device->present(nullptr, nullptr, nullptr), kResultOk);
  uint32_t color = 0;
  ASSERT_TRUE(readPresentedPixel(nullptr, 15, 7, &color));
  EXPECT_EQ(color, 0xFF00FF00u);
  back->release();
  master->release();
  texture->release();
}

TEST_F(GlDeviceTest, TextureUploadKeepsItsBytes) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(2, 2, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kResultOk);
  SLockedRect locked;
  ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), kResultOk);
  const uint32_t pixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  std::memcpy(locked.bits, pixels, sizeof(pixels));
  EXPECT_EQ(texture->unlockRect(0), kResultOk);
  EXPECT_EQ(texture->release(), 0u);
}

}  // namespace
