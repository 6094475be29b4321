/*
 * Runs the function table and the renderer's start and stop against a recording fake of Direct3D.
 * The tests fill or clear the table, start with or without a window, and then read the globals,
 * the table entries and the recorded calls. Table, renderer and remembered window are globals
 * shared by the tests, so what one test plants by hand it must also take away.
 */
#include "render/renderer_start.h"

#include "render/render_test_util.h"

namespace {

// Only its address matters: a non-null pointer for entries that filling leaves empty.
int32_t placeholderEntry() { return 7; }

class RendererStartTest : public CRendererTest {};

TEST_F(RendererStartTest, ClearingEmptiesEveryEntryButNinetySix) {
  // Entries 96 and 112 are not set by filling, so both are planted by hand. Entry 112 must then
  // come back null, which shows that clearing reaches the last entry, while 96 must survive.
  g_rendererTable.entry96 = placeholderEntry;
  fillRendererTable();
  g_rendererTable.entry112 = placeholderEntry;
  EXPECT_EQ(clearRendererTable(), 0);
  EXPECT_EQ(rendererReady, 0);
  for (int32_t n = 0; n < kRendererEntryCount; ++n) {
    if (n == 96) {
      EXPECT_NE(rendererEntry(n), nullptr);
    } else {
      EXPECT_EQ(rendererEntry(n), nullptr) << "entry " << n;
    }
  }
  // Clearing does not touch entry 96, and other tests expect it to be null.
  g_rendererTable.entry96 = nullptr;
}

TEST_F(RendererStartTest, FillingStoresTheRendererAndLeavesNeverFilledEntriesEmpty) {
  EXPECT_TRUE(fillRendererTable());
  EXPECT_EQ(rendererReady, 1);
  for (int32_t n : {0, 4, 11, 13, 18, 19, 20, 24, 27, 28, 30, 31, 34, 36, 37, 41, 60, 62, 65, 69,
                    70, 71, 72, 74, 76, 77, 82, 89, 90, 91, 97, 103, 104, 109}) {
    EXPECT_NE(rendererEntry(n), nullptr) << "entry " << n;
  }
  for (int32_t n : {8, 53, 57, 86, 96, 112}) {
    EXPECT_EQ(rendererEntry(n), nullptr) << "entry " << n;
  }
  // The entries that do nothing answer as agreed.
  EXPECT_EQ(g_rendererTable.entry4(), 0);
  EXPECT_EQ(g_rendererTable.APIDLLisSceneManaged(), 0);
  EXPECT_EQ(g_rendererTable.APIDLLsetClipping(31), 1);
  EXPECT_EQ(g_rendererTable.APIDLLflush(), 1);
  EXPECT_EQ(g_rendererTable.APIDLLtextureNotify(5), 0);
}

TEST_F(RendererStartTest, CardsAreNotListedBeforeTheTableIsFilled) {
  SDisplayCardInfo cards[kMaxDisplayCards];
  // A marker value: if the call wrote to the card list, 99 would be gone.
  cards[0].modeCount = 99;
  EXPECT_EQ(enumerateRenderCards(cards), 0);
  EXPECT_EQ(cards[0].modeCount, 99);
}

TEST_F(RendererStartTest, NoWindowAndNoneRememberedCreatesTheSystemOnly) {
  String error;
  ASSERT_TRUE(startRenderer(nullptr, &error));
  EXPECT_NE(g_renderer.d3d, nullptr);
  EXPECT_EQ(g_renderer.device, nullptr);
  EXPECT_EQ(g_recordingLog.count("createDevice"), 0);
  SDisplayCardInfo cards[kMaxDisplayCards];
  EXPECT_EQ(enumerateRenderCards(cards), 1);
}

TEST_F(RendererStartTest, NoWindowAfterAnEarlierOneStartsOnTheRememberedWindow) {
  start();
  // Shutdown drops the device but not the remembered window, which the next start relies on.
  shutdownRenderer();
  String error;
  ASSERT_TRUE(startRenderer(nullptr, &error));
  EXPECT_NE(g_renderer.device, nullptr);
  EXPECT_EQ(g_renderer.focusWindow, fakeWindow(0x100));
}

TEST_F(RendererStartTest, TheCardStartsInTheDisplayModeOnTheChosenAdapter) {
  // A second adapter makes index 1 a valid choice; it must be selected before the device is
  // created.
  g_recordingConfig.adapters.push_back(SRecordingAdapter{});
  setRendererAdapter(1);
  start(800, 600, false);
  EXPECT_EQ(g_renderer.adapter, 1u);
  EXPECT_EQ(g_renderer.windowed, 0u);
  EXPECT_EQ(g_renderer.renderWindows[0].width, 800);
  EXPECT_EQ(g_renderer.renderWindows[0].height, 600);
}

TEST_F(RendererStartTest, AFailedRenderSystemReportsTheSystemError) {
  g_recordingConfig.createFails = true;
  // The message pads the code to eight hex digits, so 0x1234 reads 0x00001234.
  g_recordingConfig.createError = 0x1234;
  String error;
  EXPECT_FALSE(startRenderer(fakeWindow(0x100), &error));
  EXPECT_STREQ(error.c_str(), "Direct3DCreate9 failed, error code = 0x00001234");
}

TEST_F(RendererStartTest, ARefusedCardReportsItsText) {
  // Pixel shader 2.0 is below what the renderer accepts.
  g_recordingConfig.caps.pixelShaderVersion = shaderVersion(2, 0);
  String error;
  EXPECT_FALSE(startRenderer(fakeWindow(0x100), &error));
  EXPECT_STREQ(error.c_str(), kMinimumSpecText);
}

TEST_F(RendererStartTest, ShutdownReleasesEverythingAndEmptiesTheTable) {
  start();
  shutdownRenderer();
  EXPECT_EQ(rendererReady, 0);
  EXPECT_EQ(g_rendererTable.APIDLLshutdown, nullptr);
  EXPECT_EQ(g_rendererTable.entry96, nullptr);
  EXPECT_EQ(g_renderer.d3d, nullptr);
  EXPECT_EQ(g_renderer.device, nullptr);
  EXPECT_EQ(recordingLiveObjects(), 0);
}

}  // namespace
