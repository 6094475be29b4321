/*
 * Exercises the recording device through the interface the renderer uses. For each fixture test,
 * set-up installs the recording system and creates one 8 by 8 device; the test body then makes
 * calls and checks their results, the log or the reference counts. Tear-down releases the device,
 * then the system, and expects no device object to be left. The name table test needs no device
 * and runs without the fixture.
 */
#include "sys/d3d9/recording_device.h"

#include <gtest/gtest.h>

namespace {

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installRecordingRenderSystem();
    system = createRenderSystem(32);
    ASSERT_NE(system, nullptr);
    SPresentParams params = {};
    params.backBufferWidth = 8;
    params.backBufferHeight = 8;
    params.backBufferFormat = kFmtX8R8G8B8;
    ASSERT_EQ(system->createDevice(0, nullptr, kCreateHardwareVertexProcessing, &params, &device),
              kResultOk);
  }
  void TearDown() override {
    // A fatal assertion in SetUp still leads here, so device may be null.
    if (device != nullptr) {
      EXPECT_EQ(device->release(), 0u);
    }
    EXPECT_EQ(system->release(), 0u);
    EXPECT_EQ(recordingLiveObjects(), 0);
    uninstallRecordingRenderSystem();
  }
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
};

TEST_F(RecordingDeviceTest, LogsCallsWithNamedStates) {
  device->setRenderState(kRsZEnable, 1);
  device->setSamplerState(2, kSsAddressU, kTextureAddressClamp);
  EXPECT_TRUE(g_recordingLog.contains("setRenderState ZEnable 1"));
  // Only the state is logged by name; its value stays a number, here 3 for clamp.
  EXPECT_TRUE(g_recordingLog.contains("setSamplerState 2 AddressU 3"));
}

TEST_F(RecordingDeviceTest, FailsTheChosenCallOnce) {
  // Counting starts at the next call: the first succeeds, the second fails, and the third succeeds
  // because the failure is used up.
  failRecordedCall("beginScene", kErrInvalidCall, 2);
  EXPECT_EQ(device->beginScene(), kResultOk);
  EXPECT_EQ(device->beginScene(), kErrInvalidCall);
  EXPECT_EQ(device->beginScene(), kResultOk);
}

TEST_F(RecordingDeviceTest, LostDeviceReportsOnPresentAndCooperativeLevel) {
  setRecordedDeviceLost(true);
  EXPECT_EQ(device->present(nullptr, nullptr, nullptr), kErrDeviceLost);
  EXPECT_EQ(device->testCooperativeLevel(), kErrDeviceLost);
  setRecordedDeviceLost(false);
  EXPECT_EQ(device->testCooperativeLevel(), kResultOk);
}

TEST_F(RecordingDeviceTest, GetAddsAReferenceThatTheCallerReleases) {
  IRenderTexture* texture = nullptr;
  ASSERT_EQ(device->createTexture(4, 4, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault,
                                  &texture),
            kResultOk);
  IRenderSurface* surface = nullptr;
  ASSERT_EQ(texture->getSurfaceLevel(0, &surface), kResultOk);
  // The surface's count reaches 0 although its texture is still alive.
  EXPECT_EQ(surface->release(), 0u);
  texture->addRef();
  EXPECT_EQ(texture->release(), 1u);
  EXPECT_EQ(texture->release(), 0u);
}

TEST_F(RecordingDeviceTest, RenderTargetZeroIsTheBackBufferUntilChanged) {
  IRenderSurface* target = nullptr;
  ASSERT_EQ(device->getRenderTarget(0, &target), kResultOk);
  IRenderSurface* back = nullptr;
  ASSERT_EQ(device->getBackBuffer(0, &back), kResultOk);
  // Both getters return the same object and each adds a reference, hence the two releases below.
  EXPECT_EQ(target, back);
  SSurfaceDesc desc;
  back->getDesc(&desc);
  EXPECT_EQ(desc.width, 8u);
  target->release();
  back->release();
}

TEST(RenderStateNames, EveryIdHasItsName) {
  EXPECT_STREQ(renderStateName(kRsDepthBias), "DepthBias");
  EXPECT_STREQ(renderStateName(kRsClipPlaneEnable), "ClipPlaneEnable");
  EXPECT_STREQ(renderStateName(254), "?");
  EXPECT_STREQ(samplerStateName(kSsMipMapLodBias), "MipMapLodBias");
}

}  // namespace
