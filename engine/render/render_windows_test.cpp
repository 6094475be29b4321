/*
 * Opens and closes extra windows and checks the master buffers through g_renderer, the call log
 * and the error text. Each test calls start() first, since APIDLLopenWindow returns 0 without a
 * device. Failures are forced with failRecordedCall before the window that triggers the rebuild is
 * opened.
 */
#include "render/render_windows.h"

#include "render/render_test_util.h"

namespace {

class RenderWindowsTest : public CRendererTest {
 protected:
  // APIDLLopenWindow writes its message straight into the buffer it is given, so a scratch buffer
  // stands in when the test passes none.
  static int32_t open(int32_t width, int32_t height, char* error = nullptr) {
    char scratch[kRendererErrorSize] = "";
    const SRenderWindowDesc desc = {width, height, 32, 1, fakeWindow(0x200 + width)};
    return APIDLLopenWindow(&desc, error != nullptr ? error : scratch);
  }
};

TEST_F(RenderWindowsTest, ASixthWindowIsTooMany) {
  start();
  for (int32_t i = 1; i <= 5; ++i) {
    // 100x100 fits in the 640x480 master, so these opens only fill records 1 to 5.
    EXPECT_EQ(open(100, 100), i);
  }
  char error[kRendererErrorSize] = "";
  EXPECT_EQ(open(100, 100, error), 0);
  EXPECT_STREQ(error, "Too many windows open");
}

TEST_F(RenderWindowsTest, FullScreenOpensNoWindow) {
  start(640, 480, false);
  const size_t mark = g_recordingLog.calls.size();
  EXPECT_EQ(open(100, 100), 0);
  EXPECT_TRUE(g_recordingLog.since(mark).empty());
  EXPECT_EQ(g_renderer.renderWindows[1].width, 0);
}

TEST_F(RenderWindowsTest, MasterBuffersFollowTheLargestWindowPerAxis) {
  start(640, 480);
  const size_t mark = g_recordingLog.calls.size();
  const int32_t small = open(320, 200);
  EXPECT_EQ(small, 1);
  EXPECT_TRUE(g_recordingLog.since(mark).empty()) << logSince(mark);

  // Width comes from this window and height from the main one, giving 1000x480.
  const int32_t wide = open(1000, 300);
  EXPECT_EQ(g_renderer.masterWidth, 1000);
  EXPECT_EQ(g_renderer.masterHeight, 480);
  EXPECT_TRUE(g_recordingLog.contains("createAdditionalSwapChain 1000x480 count 1"));

  // Closing a window smaller than the master size rebuilds nothing.
  size_t closeMark = g_recordingLog.calls.size();
  APIDLLcloseWindow(small);
  // The count covers the whole log: one swap chain from the start and one from the wide window.
  EXPECT_EQ(g_recordingLog.count("createAdditionalSwapChain"), 2);
  EXPECT_TRUE(g_recordingLog.since(closeMark).empty());

  // Closing the one that set the width shrinks back to the main window.
  APIDLLcloseWindow(wide);
  EXPECT_EQ(g_renderer.masterWidth, 640);
  EXPECT_EQ(g_renderer.masterHeight, 480);
}

TEST_F(RenderWindowsTest, TheMainWindowCannotBeClosed) {
  start();
  // 0 is the main window and 6 lies past the last record; both return before any record is
  // touched.
  APIDLLcloseWindow(0);
  APIDLLcloseWindow(6);
  EXPECT_EQ(g_renderer.renderWindows[0].width, 640);
}

TEST_F(RenderWindowsTest, WithoutFloatTargetsTheMasterTakesTheBackBufferFormat) {
  // With no half-float format on offer the first texture fails, and the second attempt takes the
  // back buffer format.
  g_recordingConfig.textureFormats = {kFmtX8R8G8B8};
  start();
  EXPECT_TRUE(g_recordingLog.contains("createTexture 640x480 levels 1 usage 0x1 format " +
                                      std::to_string(kFmtX8R8G8B8) + " pool 0"));
  EXPECT_NE(g_renderer.masterBackBuffer, nullptr);
}

TEST_F(RenderWindowsTest, AFailedRebuildFreesTheRecordAndLeavesNothingHalfBuilt) {
  start();
  failRecordedCall("createDepthStencilSurface", kErrOutOfVideoMemory);
  char error[kRendererErrorSize] = "";
  EXPECT_EQ(open(900, 700, error), 0);
  EXPECT_STREQ(error, "Can't create zbuffer at resolution 900x700");
  EXPECT_EQ(g_renderer.renderWindows[1].width, 0);
  EXPECT_EQ(g_renderer.masterSwapChain, nullptr);
  EXPECT_EQ(g_renderer.masterBackBuffer, nullptr);
  EXPECT_EQ(g_renderer.masterWidth, 0);
}

TEST_F(RenderWindowsTest, SwapChainAndBackBufferFailuresNameTheirResolution) {
  start();
  failRecordedCall("createAdditionalSwapChain", kErrOutOfVideoMemory);
  char error[kRendererErrorSize] = "";
  EXPECT_EQ(open(700, 500, error), 0);
  EXPECT_STREQ(error, "Can't create swap chain at resolution 700x500");

  // Both attempts have to fail, the half-float texture and then the one in the back buffer format,
  // before an error is reported.
  failRecordedCall("createTexture", kErrOutOfVideoMemory, 1);
  failRecordedCall("createTexture", kErrOutOfVideoMemory, 2);
  EXPECT_EQ(open(700, 500, error), 0);
  EXPECT_STREQ(error, "Can't create master back buffer at resolution 700x500");
}

TEST_F(RenderWindowsTest, AMasterBufferStillReferencedIsACOMImbalance) {
  start();
  g_renderer.masterDepth->addRef();
  EXPECT_EXIT(releaseMasterBuffers(), ::testing::ExitedWithCode(1), "COM imbalance refcount is 1");
  // The exit happens in the child process, so this process still holds the extra reference and
  // must return it before TearDown counts live objects.
  g_renderer.masterDepth->release();
}

TEST_F(RenderWindowsTest, TheSwapChainImbalanceHasNoCount) {
  start();
  // The same set-up for the swap chain, which is released through checkedReleaseNoCount, so the
  // expected message names no count.
  g_renderer.masterSwapChain->addRef();
  EXPECT_EXIT(releaseMasterBuffers(), ::testing::ExitedWithCode(1), "COM imbalance");
  g_renderer.masterSwapChain->release();
}

}  // namespace
