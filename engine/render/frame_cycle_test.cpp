/*
 * Drives the per-frame entries in two ways. Most tests run them on a recording device and read its
 * log of calls as text, usually from a mark taken after start(), so that start-up calls don't
 * count. They check order, arguments, return values and fatal exits without a picture. The last
 * two tests render through the OpenGL device on an offscreen window and read presented pixels
 * back. Both kinds work on the renderer's global state, so a fixture has to set that state up
 * before a frame can run.
 */
#include "render/frame_cycle.h"

#include <cstdlib>
#include <cstring>

#include "platform/render_window.h"
#include "render/render_test_util.h"
#include "render/render_windows.h"
#include "sys/d3d9/gl_device.h"

namespace {

class FrameCycleTest : public CRendererTest {};

TEST_F(FrameCycleTest, AFrameOpensClearsClosesAndPresents) {
  start();
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLbeginScene(), 1);
  EXPECT_EQ(APIDLLclear(1, 0xFF336699), 1);
  EXPECT_EQ(APIDLLendScene(), 1);
  EXPECT_EQ(APIDLLpresent(), 1);
  // The size assertion that follows keeps calls[0] and calls.back() from being read on a short
  // log. The rfind at position 0 is a prefix test, because the present's arguments vary.
  const std::vector<std::string> calls = g_recordingLog.since(mark);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "beginScene");
  EXPECT_EQ(g_recordingLog.count("clear 0 0x1 0xFF336699 1 0"), 1);
  EXPECT_EQ(calls.back().rfind("swapChainPresent ", 0), 0u) << calls.back();
  // The window's share of the master back buffer reaches the swap chain.
  EXPECT_NE(logSince(mark).find("stretchRect"), std::string::npos);
  EXPECT_NE(logSince(mark).find(" 0,0,640,480 "), std::string::npos);
}

// The refused second begin must not disturb the first: the scene stays open, so a single end still
// succeeds.
TEST_F(FrameCycleTest, BeginTwiceLeavesTheSceneOpen) {
  start();
  EXPECT_EQ(APIDLLbeginScene(), 1);
  EXPECT_EQ(APIDLLbeginScene(), 0);
  EXPECT_EQ(g_renderer.sceneOpen, 1u);
  EXPECT_EQ(APIDLLendScene(), 1);
}

// The entry has to notice the missing scene itself and return 0 before it reaches the device.
TEST_F(FrameCycleTest, EndWithoutASceneCallsNothing) {
  start();
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(APIDLLendScene(), 0);
  EXPECT_TRUE(g_recordingLog.since(mark).empty());
}

// In Direct3D 9, setting a render target resets the viewport to the whole target. Begin therefore
// has to set the viewport again after directing drawing to the master buffers, which is why it
// must be the last recorded call.
TEST_F(FrameCycleTest, BeginRestoresTheViewportTheRenderTargetReset) {
  start();
  APIDLLsetViewport(10, 20, 300, 200);
  const size_t mark = g_recordingLog.calls.size();
  APIDLLbeginScene();
  EXPECT_EQ(g_recordingLog.since(mark).back(), "setViewport 10 20 300 200 0 1");
  APIDLLendScene();
}

// The second number in each expected call is the device's own mask: 1 colour, 2 depth, 4 stencil.
// Flag 2 becomes 0x6 with D24S8 because depth and stencil are cleared together, while flags 7
// shrink to 0x3 with D32, which has no stencil. When no bit is left, as for flag 4 with D16, the
// device isn't called, yet the entry still returns 1.
TEST_F(FrameCycleTest, ClearFlagsMapToTheDepthFormat) {
  struct SCase {
    EFormat depth;
    uint32_t flags;
    const char* expected;  ///< null: no device call
  };
  const SCase cases[] = {
      {kFmtD24S8, 0, nullptr},
      {kFmtD24S8, 2, "clear 0 0x6 0x00000000 1 0"},
      {kFmtD24S8, 4, "clear 0 0x4 0x00000000 1 0"},
      {kFmtD16, 4, nullptr},
      {kFmtD16, 2, "clear 0 0x2 0x00000000 1 0"},
      {kFmtD32, 7, "clear 0 0x3 0x00000000 1 0"},
  };
  start();
  for (const SCase& c : cases) {
    // Only the stored format changes between cases. The clear looks it up on each call, so one
    // started renderer serves the whole table.
    g_renderer.presentParams.autoDepthStencilFormat = c.depth;
    const size_t mark = g_recordingLog.calls.size();
    EXPECT_EQ(APIDLLclear(c.flags, 0), 1);
    if (c.expected == nullptr) {
      EXPECT_TRUE(g_recordingLog.since(mark).empty()) << c.flags;
    } else {
      ASSERT_EQ(g_recordingLog.since(mark).size(), 1u);
      EXPECT_EQ(g_recordingLog.since(mark)[0], c.expected);
    }
  }
}

// In compare mode 3 the far end of the depth range is 0, so clearing to 1.0 would leave a buffer
// that nothing nearer than 1 could pass. The fifth field of the recorded call is that depth.
TEST_F(FrameCycleTest, GreaterEqualDepthClearsToZero) {
  start();
  APIDLLsetZCompare(3);
  APIDLLclear(2, 0);
  EXPECT_EQ(g_recordingLog.calls.back(), "clear 0 0x6 0x00000000 0 0");
}

TEST_F(FrameCycleTest, AFailedClearIsFatal) {
  start();
  failRecordedCall("clear", kErrInvalidCall);
  // EXPECT_EXIT runs the statement in a child process, so the fatal exit leaves this process and
  // its renderer alive.
  EXPECT_EXIT(APIDLLclear(1, 0), ::testing::ExitedWithCode(1), "Clear failed");
}

// Pixels written through the lock go straight into the back buffer, and a copy from the master
// buffer would overwrite them. The present after a lock therefore skips its copy, once only: the
// one after it copies again.
TEST_F(FrameCycleTest, AfterLockingTheNextPresentDoesNotCopyAgain) {
  start();
  void* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(APIDLLlockFrame(&bits, &pitch), 1);
  EXPECT_NE(bits, nullptr);
  EXPECT_EQ(pitch, 640 * 4);
  EXPECT_EQ(APIDLLunlockFrame(), 1);
  EXPECT_EQ(APIDLLunlockFrame(), 0);
  // Counted after the unlock, so that a copy made while locking wouldn't be mistaken for one made
  // by presenting.
  const int32_t copies = g_recordingLog.count("stretchRect");
  APIDLLpresent();
  EXPECT_EQ(g_recordingLog.count("stretchRect"), copies);
  APIDLLpresent();
  EXPECT_EQ(g_recordingLog.count("stretchRect"), copies + 1);
}

TEST_F(FrameCycleTest, LockingInsideASceneOrTwiceIsFatal) {
  start();
  void* bits = nullptr;
  int32_t pitch = 0;
  APIDLLbeginScene();
  EXPECT_EXIT(APIDLLlockFrame(&bits, &pitch), ::testing::ExitedWithCode(1),
              "APIDLLlockFrame - scene was still open");
  // The fatal lock happened in the child process, so here the scene is still open and must end
  // before a lock can succeed.
  APIDLLendScene();
  ASSERT_EQ(APIDLLlockFrame(&bits, &pitch), 1);
  EXPECT_EXIT(APIDLLlockFrame(&bits, &pitch), ::testing::ExitedWithCode(1),
              "APIDLLlockFrame - frame already locked");
  APIDLLunlockFrame();
}

TEST_F(FrameCycleTest, AZeroSizedViewportChangesNothing) {
  start();
  APIDLLsetViewport(1, 2, 30, 40);
  const size_t mark = g_recordingLog.calls.size();
  // One side below 1 is enough to drop the call, even with a height of 100, and the cached
  // viewport keeps its earlier width of 30.
  APIDLLsetViewport(0, 0, 0, 100);
  EXPECT_TRUE(g_recordingLog.since(mark).empty());
  EXPECT_EQ(g_renderer.cachedViewport.width, 30u);
}

// The present that meets the loss still returns 1 and only records it. With deviceLost set, the
// next present returns without a single device call.
TEST_F(FrameCycleTest, ALostDeviceStopsPresentingUntilRecovered) {
  start();
  setRecordedDeviceLost(true);
  EXPECT_EQ(APIDLLpresent(), 1);
  EXPECT_EQ(g_renderer.deviceLost, 1);
  const size_t mark = g_recordingLog.calls.size();
  APIDLLpresent();
  EXPECT_TRUE(g_recordingLog.since(mark).empty());
  setRecordedDeviceLost(false);
}

TEST_F(FrameCycleTest, AnotherPresentFailureIsReported) {
  start();
  failRecordedCall("swapChainPresent", kErrDriverInternalError);
  EXPECT_EXIT(APIDLLpresent(), ::testing::ExitedWithCode(1),
              "Internal driver error.\nWhile trying to do this: Present the back buffer");
}

// In full screen the device itself presents, not a swap chain of the window, so the copy's
// destination has to be the implicit swap chain's back buffer.
TEST_F(FrameCycleTest, FullScreenPresentsTheDeviceAndCopiesIntoItsBackBuffer) {
  start(800, 600, false);
  const size_t mark = g_recordingLog.calls.size();
  APIDLLpresent();
  EXPECT_EQ(g_recordingLog.calls.back(), "present null null (nil)");
  EXPECT_NE(logSince(mark).find("getBackBuffer implicitSwapChain"), std::string::npos);
}

// The main window holds slot 0, so the first extra one gets 1. Closing it sets its slot's width to
// 0 and must leave the master buffer at the main window's 640.
TEST_F(FrameCycleTest, ExtraWindowsOpenAndCloseBetweenFrames) {
  start();
  char error[kRendererErrorSize] = "";
  const SRenderWindowDesc desc = {200, 150, 32, 1, fakeWindow(0x300)};
  const int32_t index = APIDLLopenWindow(&desc, error);
  EXPECT_EQ(index, 1);
  APIDLLbeginScene();
  APIDLLclear(1, 0xFF000000);
  APIDLLendScene();
  APIDLLpresent();
  APIDLLcloseWindow(index);
  EXPECT_EQ(g_renderer.renderWindows[1].width, 0);
  EXPECT_EQ(g_renderer.masterWidth, 640);
}

TEST_F(FrameCycleTest, TheWorldMatrixIsViewTimesProjectionTransposed) {
  start();
  static const float kView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // kView is static, so the lambda can return it without a capture and the pointer stays valid
  // after the call.
  g_renderHooks.objectToView = [] { return kView; };
  // With the view's last row (5, 6, 7, 1), the product's last row is 5*2 = 10, 6*3 = 18, 7*4 +
  // 1*0.5 = 28.5 and 7*1 = 7.
  const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 1, 0, 0, 0.5f, 0};
  std::memcpy(g_renderer.projectionMatrix, projection, sizeof(projection));
  g_stateCache.clipPlaneDirty = 0;
  APIDLLsetWorldMatrix();
  // Row 3 of the product is (10, 18, 28.5, 7); stored transposed it is column 3.
  EXPECT_FLOAT_EQ(g_renderer.worldViewProjection[3], 10.0f);
  EXPECT_FLOAT_EQ(g_renderer.worldViewProjection[7], 18.0f);
  EXPECT_FLOAT_EQ(g_renderer.worldViewProjection[11], 28.5f);
  EXPECT_FLOAT_EQ(g_renderer.worldViewProjection[15], 7.0f);
  // One bit for each of six clip planes: a new matrix makes all of them out of date.
  EXPECT_EQ(g_stateCache.clipPlaneDirty, 0x3Fu);
  float out[16];
  getProjectionMatrix(out);
  EXPECT_EQ(out[14], 0.5f);
}

// The OpenGL device on SDL's offscreen driver: the presented frame of the
// main window carries the clear colour.
class FrameCycleOnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    uninstallRecordingRenderSystem();
    clearRendererTable();
    resetRendererState();
    resetRenderStateCache();
    displayMode = 1;
    gameResolutionWidth = 320;
    gameResolutionHeight = 240;
  }
  void TearDown() override {
    // The renderer goes first, while the window it presents to still exists.
    shutdownRenderer();
    shutdownMainWindow();
  }
};

TEST_F(FrameCycleOnScreenTest, ThePresentedFrameShowsTheClearColour) {
  createMainWindow();
  ASSERT_NE(g_mainWindowHandle, nullptr);
  screenWidth = 320;
  screenHeight = 240;
  String error;
  ASSERT_TRUE(startRenderer(g_mainWindowHandle, &error)) << error.c_str();
  ASSERT_EQ(APIDLLbeginScene(), 1);
  APIDLLclear(1 | 2, 0xFF336699);
  ASSERT_EQ(APIDLLendScene(), 1);
  APIDLLpresent();
  uint32_t color = 0;
  ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, 0, 0, &color));
  EXPECT_EQ(color, 0xFF336699u);
  // The opposite corner, 319 and 239 being the last column and row, shows that the clear covered
  // the whole frame.
  ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, 319, 239, &color));
  EXPECT_EQ(color, 0xFF336699u);
  // The frame fills the window's client area; nothing lies beyond it.
  RECT client = {};
  ASSERT_TRUE(getClientRect(g_mainWindowHandle, &client));
  EXPECT_FALSE(readPresentedPixel(g_mainWindowHandle, client.right, 0, &color));
}

// The main window is made at the desktop's size (1024 x 768 on the offscreen
// driver) and then takes the game's resolution: at a resolution wider or
// taller than the desktop the presented frame still reaches the window's
// right-most column and bottom row, and at a smaller one nothing is lost.
TEST_F(FrameCycleOnScreenTest, ThePresentedFrameFillsWindowsLargerAndSmallerThanTheDesktop) {
  // Measured against 1024 x 768, the sizes are wider only, larger both ways, taller only, and
  // smaller both ways.
  const struct {
    int32_t width;
    int32_t height;
  } sizes[] = {{1280, 720}, {1280, 800}, {800, 1000}, {800, 600}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    gameResolutionWidth = size.width;
    gameResolutionHeight = size.height;
    createMainWindow();
    ASSERT_NE(g_mainWindowHandle, nullptr);
    screenWidth = size.width;
    screenHeight = size.height;
    String error;
    ASSERT_TRUE(startRenderer(g_mainWindowHandle, &error)) << error.c_str();
    // As the game's start of graphics: the window takes the resolution.
    ASSERT_TRUE(g_mainWindow->setClientSize(&error)) << error.c_str();
    RECT client = {};
    ASSERT_TRUE(getClientRect(g_mainWindowHandle, &client));
    ASSERT_EQ(client.right, size.width);
    ASSERT_EQ(client.bottom, size.height);
    ASSERT_EQ(APIDLLbeginScene(), 1);
    APIDLLclear(1 | 2, 0xFF336699);
    ASSERT_EQ(APIDLLendScene(), 1);
    APIDLLpresent();
    // 1023 and 767 are the desktop's last column and row, where a frame cut to the desktop's size
    // would end. Sizes that don't reach them skip those points below.
    const int32_t xs[] = {0, 1023, size.width - 1};
    const int32_t ys[] = {0, 767, size.height - 1};
    for (int32_t x : xs) {
      for (int32_t y : ys) {
        if (x >= size.width || y >= size.height) continue;
        uint32_t color = 0;
        ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, x, y, &color)) << x << "," << y;
        EXPECT_EQ(color, 0xFF336699u) << x << "," << y;
      }
    }
    // Each size needs a new window and renderer. TearDown repeats both calls after the last turn,
    // so they must bear being called with nothing left to close; it also cleans up when an
    // assertion leaves the loop early.
    shutdownRenderer();
    shutdownMainWindow();
  }
}

}  // namespace
