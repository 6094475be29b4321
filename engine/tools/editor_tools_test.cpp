// The window stack's layout and balance, the busy cursor, the clipboard's
// line ends and quiet message boxes, without a device.

#include "tools/editor_tools.h"

#include <gtest/gtest.h>

#include "platform/main_window.h"
#include "render/mini3d.h"
#include "sys/win32/clipboard.h"

namespace {

class EditorStackTest : public ::testing::Test {
 protected:
  // The expected coordinates in these tests are worked out for a 1024 x 768 screen, so the two
  // globals are pinned here and put back in TearDown.
  void SetUp() override {
    savedWidth_ = screenWidth;
    savedHeight_ = screenHeight;
    screenWidth = 1024;
    screenHeight = 768;
    CMini3D::resetRenderState();
  }
  // Some tests end with windows still open. They are popped while the depth is above zero, because
  // popWindow on an empty stack is fatal.
  void TearDown() override {
    while (editorWindowDepth() > 0) CEditorTools::popWindow();
    screenWidth = savedWidth_;
    screenHeight = savedHeight_;
  }
  int32_t savedWidth_ = 0;
  int32_t savedHeight_ = 0;
};

TEST_F(EditorStackTest, ClampsTheFrameToTheScreenAndSetsTheClientViewport) {
  CMini3D::setViewport(1.0f, 2.0f, 300.0f, 200.0f);
  CEditorTools::openWindow(-20, 5, 2000, 300, nullptr, kEdWindowNoSave);
  const SEditorWindow* w = editorTopWindow();
  ASSERT_NE(w, nullptr);
  // 1024 / 128 = 8 and 768 / 96 = 8 pixels of margin, no title bar.
  EXPECT_EQ(w->left, 0);
  EXPECT_EQ(w->top, 0);
  // The request is a pair of corners, not a position and a size: right 2000 is cut to 1024, and
  // bottom 300 plus the 8-pixel margin gives 308.
  EXPECT_EQ(w->right, 1024);
  EXPECT_EQ(w->bottom, 308);
  EXPECT_EQ(w->savedScreen, nullptr);
  float v[4];
  CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_FLOAT_EQ(v[0], 8.0f);
  EXPECT_FLOAT_EQ(v[1], 8.0f);
  // The viewport is also held as corners: 1024 - 8 = 1016 and 308 - 8 = 300. Closing the window
  // must bring back the one set at the top of the test.
  EXPECT_FLOAT_EQ(v[2], 1016.0f);
  EXPECT_FLOAT_EQ(v[3], 300.0f);
  CEditorTools::closeWindow();
  CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[3], 200.0f);
  EXPECT_EQ(editorWindowDepth(), 0);
}

TEST_F(EditorStackTest, CentredWindowsSitInTheMiddle) {
  // (1024 - 400) / 2 = 312 and (768 - 100) / 2 = 334 give the client's upper left corner.
  CEditorTools::openCenteredWindow(400, 100, nullptr, kEdWindowNoSave);
  const SEditorWindow* w = editorTopWindow();
  // Client (312, 334)-(712, 434) plus the 8-pixel margins.
  EXPECT_EQ(w->left, 304);
  EXPECT_EQ(w->right, 720);
  EXPECT_EQ(w->top, 326);
  EXPECT_EQ(w->bottom, 442);
}

TEST_F(EditorStackTest, FiveWindowsOpenTheSixthIsFatal) {
  for (int32_t i = 0; i < 5; ++i) CEditorTools::openWindow(10, 10, 100, 100, nullptr, 1);
  EXPECT_EQ(editorWindowDepth(), 5);
  // A death test runs its statement in a child process, so the stack here still holds five windows
  // for TearDown to pop.
  EXPECT_DEATH(CEditorTools::openWindow(10, 10, 100, 100, nullptr, 1), "Can't open another window!");
}

TEST_F(EditorStackTest, ImbalancesAreFatal) {
  EXPECT_DEATH(CEditorTools::closeWindow(), "CEditorTools::closeWindow - window stack imbalance");
  EXPECT_DEATH(CEditorTools::popWindow(), "CEditorTools::popWindow\\(\\) called but no window");
  EXPECT_DEATH(CEditorTools::paintWindow(), "CEditorTools::paintWindow\\(\\) called but no window");
  // The separator reports under paintWindow's name. The expected text is a regular expression,
  // hence the escaped brackets.
  EXPECT_DEATH(CEditorTools::paintSeparator(1), "CEditorTools::paintWindow\\(\\) called but no");
  EXPECT_DEATH(CEditorTools::paintWindowBackground(), "paintWindowBackground called but no window");
  EXPECT_DEATH(CEditorTools::selectTexture(), "only allowed in the GUI editor");
}

TEST_F(EditorStackTest, TitlesWrapIntoAtMostTwentyLines) {
  // Without a font every line feed ends a line: 25 lines come in, 20 stay.
  std::string title;
  for (int32_t i = 0; i < 25; ++i) title += "line\n";
  CEditorTools::openWindow(10, 10, 500, 500, title.c_str(), 1);
  const std::string kept = editorTopWindow()->title;
  // Line feeds stand only between the lines kept, so 20 lines hold 19 of them.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 19);
}

// The notifier is a plain function pointer with no context argument, so the count has to live
// outside the test.
int32_t g_cursorMessages = 0;
void countCursorMessage() { ++g_cursorMessages; }

TEST(EditorBusyCursor, SendsOnlyOnTheFirstPushAndTheLastPop) {
  g_cursorMessages = 0;
  setBusyCursorNotifier(countCursorMessage);
  pushBusyCursor();
  pushBusyCursor();
  pushBusyCursor();
  EXPECT_EQ(g_cursorMessages, 1);
  EXPECT_EQ(busyCursorCount, 3);
  popBusyCursor();
  popBusyCursor();
  EXPECT_EQ(g_cursorMessages, 1);
  popBusyCursor();
  EXPECT_EQ(g_cursorMessages, 2);
  EXPECT_EQ(busyCursorCount, 0);
  popBusyCursor();  // unbalanced: no message, no negative count
  EXPECT_EQ(g_cursorMessages, 2);
  EXPECT_EQ(busyCursorCount, 0);
  setBusyCursorNotifier(nullptr);
}

TEST(EditorClipboard, BareLineFeedsGetACarriageReturnReadBackUnchanged) {
  CMemoryClipboard memory;
  setClipboard(&memory);
  setClipboardText("a\nb\r\n");
  EXPECT_EQ(memory.stored, "a\r\nb\r\n");
  EXPECT_STREQ(getClipboardText(), "a\r\nb\r\n");
  setClipboardText("\nx");
  EXPECT_EQ(memory.stored, "\r\nx");
  setClipboardText(nullptr);
  EXPECT_EQ(memory.stored, "");
  EXPECT_STREQ(getClipboardText(), "");
  // The stored text is already empty from the null call above, so finding it still empty shows
  // that "kept" never arrived.
  memory.failing = true;
  setClipboardText("kept");
  EXPECT_EQ(memory.stored, "");
  // The clipboard object is local to this test, so it has to be unhooked before it goes out of
  // scope.
  setClipboard(nullptr);
}

TEST(EditorQuietMode, AMessageBoxLogsAndReturnsAtOnce) {
  const uint8_t saved = g_toolQuietMode;
  g_toolQuietMode = 1;
  testing::internal::CaptureStderr();
  CEditorTools::showWarning("Level %d has no water", 7);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Warning"), std::string::npos);
  EXPECT_NE(out.find("Level 7 has no water"), std::string::npos);
  g_toolQuietMode = saved;
}

TEST(EditorLayout, UnitsFollowTheScreenSize) {
  const int32_t w = screenWidth, h = screenHeight;
  screenWidth = 1024;
  screenHeight = 768;
  EXPECT_EQ(editorMarginX(), 8);
  EXPECT_EQ(editorMarginY(), 8);
  EXPECT_EQ(editorBarUnit(), 21);
  // 21 x 768 / 1024 x 4 / 3 = 15 x 4 / 3 = 20 (each step truncated).
  EXPECT_EQ(editorBarUnitVertical(), 20);
  screenWidth = w;
  screenHeight = h;
}

}  // namespace
