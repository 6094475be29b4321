// Lost-device recovery and display-mode changes on the recording device:
// waiting while the device stays lost, one call that releases, resets and
// re-creates with the callbacks in order, the fall-back to a new device, and
// the resolution change's two roads.

#include "render/device_reset.h"

#include <chrono>
#include <string>
#include <vector>

#include "render/device_startup.h"
#include "render/device_textures.h"
#include "render/frame_cycle.h"
#include "render/render_test_util.h"
#include "render/render_windows.h"
#include "sys/win32/window_system.h"

namespace {

// The callbacks capture nothing, so the order in which they run is collected here.
std::vector<std::string> g_calls;

class DeviceResetTest : public CRendererTest {
 protected:
  // The callbacks are installed before start, so a test that wants just its own events clears
  // g_calls after starting.
  void SetUp() override {
    CRendererTest::SetUp();
    g_calls.clear();
    setDeviceObjectsReleasedCallback([] { g_calls.push_back("released"); });
    setDeviceObjectsCreatedCallback([] { g_calls.push_back("created"); });
    setMasterBuffersCreatedCallback([] { g_calls.push_back("master"); });
  }
  void TearDown() override {
    setDeviceObjectsReleasedCallback(nullptr);
    setDeviceObjectsCreatedCallback(nullptr);
    setMasterBuffersCreatedCallback(nullptr);
    // The recorded loss is switched off before the base class tears down, so that the shutdown and
    // later tests do not meet a lost device.
    setRecordedDeviceLost(false);
    CRendererTest::TearDown();
  }

  static double secondsOf(int32_t (*call)(), int32_t* result) {
    const auto start = std::chrono::steady_clock::now();
    *result = call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

}  // namespace

TEST_F(DeviceResetTest, WaitsWhileLostThenOneCallReleasesResetsAndCreates) {
  start(800, 600);
  renderTargetConfig = {};
  renderTargetConfig.renderTextureCount = 1;
  renderTargetConfig.renderTextureSize[0][0] = 64;
  renderTargetConfig.renderTextureSize[0][1] = 64;
  ASSERT_EQ(APIDLLallocRenderTargets(), 1);
  // Starting the device has already run the created and master callbacks. Clearing here leaves
  // room for the restore's own calls.
  g_calls.clear();
  int32_t result = -1;
  EXPECT_EQ(APIDLLrestoreDevice(), 1);  // nothing to do

  setRecordedDeviceLost(true);
  // APIDLLrestoreDevice does not ask the device while deviceLost is 0. The present has to notice
  // the loss and set the flag first.
  APIDLLpresent();
  EXPECT_EQ(g_renderer.deviceLost, 1u);
  const int32_t live = recordingLiveObjects();
  for (int32_t i = 0; i < 3; ++i) {
    // Each call sleeps for a tenth of a second before it asks the device; the bound is slightly
    // lower to allow for timer rounding.
    EXPECT_GE(secondsOf(APIDLLrestoreDevice, &result), 0.095);
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(recordingLiveObjects(), live);  // nothing released while lost
  EXPECT_TRUE(g_calls.empty());

  setRecordedDeviceLost(false);
  const size_t mark = g_recordingLog.calls.size();
  // This single call does all the work: the cooperative level no longer says lost, so the release,
  // the reset and the creation follow each other.
  EXPECT_EQ(APIDLLrestoreDevice(), 2);
  // The master buffers come back with the device objects.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"released", "master", "created"}));
  EXPECT_EQ(g_renderer.deviceLost, 0u);
  const std::vector<std::string> after = g_recordingLog.since(mark);
  int32_t resets = 0;
  // The space after "reset" belongs to the match, so a recorded call whose name merely begins with
  // those letters is not counted.
  for (const std::string& line : after) resets += line.rfind("reset ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(resets, 1) << logSince(mark);
  // The render target is made again with the device objects.
  EXPECT_NE(g_renderTargets.renderTextures[0], nullptr);
  EXPECT_EQ(APIDLLrestoreDevice(), 1);
  APIDLLfreeRenderTargets();
  renderTargetConfig = {};
}

TEST_F(DeviceResetTest, AMissingMasterBufferMarksTheDeviceLostForTheNextCall) {
  start(640, 480);
  // The device itself is healthy here. The first call finds no back buffer, just sets deviceLost
  // and returns 0; the second takes the reset path and makes the buffers again.
  releaseMasterBuffers();
  EXPECT_EQ(APIDLLrestoreDevice(), 0);
  EXPECT_EQ(g_renderer.deviceLost, 1u);
  g_calls.clear();
  EXPECT_EQ(APIDLLrestoreDevice(), 2);
  EXPECT_NE(g_renderer.masterBackBuffer, nullptr);
}

TEST_F(DeviceResetTest, AnotherResetFailureMakesANewDevice) {
  start(640, 480);
  // Setting the flag by hand skips the present. The device answers that it is not lost, so the
  // call goes directly to the reset that was told to fail.
  g_renderer.deviceLost = 1;
  failRecordedCall("reset", kErrInvalidCall);
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLrestoreDevice(), 2);
  int32_t creates = 0;
  // A result other than a loss leads to APIDLLinitCard, which should create one device. The
  // comparison adds 1 for each matching line.
  for (const std::string& line : g_recordingLog.since(mark)) creates += line.rfind("createDevice", 0) == 0;
  EXPECT_EQ(creates, 1) << logSince(mark);
  EXPECT_NE(g_renderer.device, nullptr);
}

// The whole setup is inside the death statement, so the zero width and the failing reset exist in
// the child process alone. The zero width leaves nothing to describe a new device with.
TEST_F(DeviceResetTest, AResetFailureWithoutAMainWindowIsFatal) {
  EXPECT_DEATH(
      {
        start(640, 480);
        g_renderer.deviceLost = 1;
        g_renderer.renderWindows[0].width = 0;
        failRecordedCall("reset", kErrInvalidCall);
        APIDLLrestoreDevice();
      },
      "Main window lost");
}

TEST_F(DeviceResetTest, WindowedResizeMakesOnlyMasterBuffersAndFullScreenResets) {
  start(800, 600);
  g_calls.clear();
  const HWND window = g_renderer.renderWindows[0].window;
  char error[kRendererErrorSize] = "";
  SRenderWindowDesc other = {1024, 768, 32, 1, fakeWindow(0x999)};
  // The foreign handle is refused before the window record changes, so the following steps still
  // start from 800x600.
  EXPECT_EQ(APIDLLsetResolution(&other, error), 0);
  EXPECT_STREQ(error, "Cannot set resolution: window handles don't match.");

  size_t mark = g_recordingLog.calls.size();
  SRenderWindowDesc bigger = {1024, 768, 32, 1, window};
  ASSERT_EQ(APIDLLsetResolution(&bigger, error), 1) << error;
  // The single "master" shows that the other device objects were left alone, and the counts below
  // that no reset took place.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"master"}));
  EXPECT_EQ(g_renderer.renderWindows[0].width, 1024);
  int32_t resets = 0;
  int32_t presents = 0;
  for (const std::string& line : g_recordingLog.since(mark)) {
    resets += line.rfind("reset ", 0) == 0;
    presents += line.rfind("swapChainPresent", 0) == 0;
  }
  EXPECT_EQ(resets, 0);
  // Windowed output is presented through the master swap chain, which is why the three closing
  // presents appear under this name.
  EXPECT_EQ(presents, 3) << logSince(mark);

  g_calls.clear();
  mark = g_recordingLog.calls.size();
  // Windowed is now 0, so the call leaves the short way and has to reset the device.
  SRenderWindowDesc full = {1024, 768, 32, 0, window};
  ASSERT_EQ(APIDLLsetResolution(&full, error), 1) << error;
  EXPECT_TRUE(g_recordingLog.contains("reset 1024x768 windowed 0")) << logSince(mark);
  EXPECT_EQ(g_renderer.windowed, 0u);
  // The device objects come back without the textures being freed.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"master", "created"}));

  // A loss in full screen: the restore hides the cursor again.
  setRecordedDeviceLost(true);
  APIDLLpresent();
  setRecordedDeviceLost(false);
  ASSERT_EQ(APIDLLrestoreDevice(), 2);
  // showCursor adds one and returns the new count, so a result of at most 0 means that the count
  // was below 0 before. The second call takes the one back.
  const int32_t count = showCursor(true);
  EXPECT_LE(count, 0);
  showCursor(false);
}
