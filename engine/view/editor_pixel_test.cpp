// Pixel checks of the editor's drawing on the OpenGL device (SDL's offscreen
// driver on Mesa): the window frame in colours told apart, the screen coming
// back exactly when a window closes, bevels, the caret's blink, the pointer
// (full screen only), the check box's X, and with a font of solid blocks the
// title bar, a message box's lines, a script-queued 3D text run through a
// view's queued callbacks, and the labels of drawAxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"

#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/offscreen_drawing_test_util.h"
#include "render_fixtures/texture_writer.h"
#include "scene/display_list.h"
#include "sys/win32/window_events.h"
#include "sys/d3d9/gl_device.h"
#include "tools/editor_field.h"
#include "tools/debug_draw.h"
#include "tools/editor_tools.h"
#include "tools/queued_shapes.h"
#include "view/base_view.h"

namespace {

constexpr int32_t kW = 256;
constexpr int32_t kH = 192;
constexpr uint32_t kBackground = 0x204060;

int64_t g_ticks = 0;
int64_t fixedClock() { return g_ticks; }

class EditorPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(kW, kH);
    ASSERT_FALSE(HasFatalFailure());
    setPresentCapture(true);
    std::copy(std::begin(kEditorDefaultPalette), std::end(kEditorDefaultPalette), g_editorPalette);
    setEditorClock(fixedClock);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF000000 | kBackground);
    CMini3D::endScene();
  }
  void TearDown() override {
    while (editorWindowDepth() > 0) CEditorTools::popWindow();
    std::copy(std::begin(kEditorDefaultPalette), std::end(kEditorDefaultPalette), g_editorPalette);
    setEditorClock(nullptr);
    setPresentCapture(false);
    stopOffscreenDrawing();
  }
  // The back buffer as 0xRRGGBB words.
  static std::vector<uint32_t> screen() {
    std::vector<uint32_t> image(static_cast<size_t>(kW) * kH, 0);
    EXPECT_EQ(CMini3D::lockFrame(), 1u);
    if (g_mini3d.frameLocked == 0) return image;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        image[static_cast<size_t>(y) * kW + x] = g_mini3d.lineTable[static_cast<size_t>(y)][x] & 0xFFFFFF;
      }
    }
    CMini3D::unlockFrame();
    return image;
  }
  static uint32_t at(const std::vector<uint32_t>& image, int32_t x, int32_t y) {
    return image[static_cast<size_t>(y) * kW + x];
  }
  template <typename F>
  static std::vector<uint32_t> drawn(F draw) {
    CMini3D::beginScene();
    draw();
    CMini3D::endScene();
    return screen();
  }
};

TEST_F(EditorPixelTest, FrameOutlineFillShadowEdgesThenClosingRestoresTheScreen) {
  const std::vector<uint32_t> before = screen();
  g_editorPalette[kEdWindowFrame] = 0xFFFF0000;
  g_editorPalette[kEdWindowFrameShadow] = 0xFF00FF00;
  g_editorPalette[kEdWindowBackground] = 0xFF0000FF;
  // Margins are 256 / 128 = 2 and 192 / 96 = 2: the frame is (38, 38)-(102, 82).
  CEditorTools::openWindow(40, 40, 100, 80, nullptr, 0);
  ASSERT_NE(editorTopWindow()->savedScreen, nullptr);
  const auto image = drawn([] { CEditorTools::paintWindow(); });
  EXPECT_EQ(at(image, 38, 38), 0xFF0000u);
  EXPECT_EQ(at(image, 38, 60), 0xFF0000u);
  EXPECT_EQ(at(image, 60, 38), 0xFF0000u);
  EXPECT_EQ(at(image, 60, 60), 0x0000FFu);
  EXPECT_EQ(at(image, 60, 81), 0x00FF00u);   // bottom edge
  EXPECT_EQ(at(image, 101, 60), 0x00FF00u);  // right edge
  EXPECT_EQ(at(image, 37, 60), kBackground);
  EXPECT_EQ(at(image, 102, 60), kBackground);
  EXPECT_EQ(at(image, 60, 82), kBackground);

  const auto separated = drawn([] { CEditorTools::paintSeparator(1); });
  // One button row: y = 82 - 2 x 2 - (0 + 192 / 80) = 76; the shadow line above.
  EXPECT_EQ(at(separated, 60, 76), 0xFF0000u);
  EXPECT_EQ(at(separated, 60, 75), 0x00FF00u);
  EXPECT_EQ(at(separated, 39, 76), 0x0000FFu);  // starts at the margin

  // The restore writes the locked window buffer, which the next present shows.
  CEditorTools::closeWindow();
  CMini3D::flip();
  std::vector<uint32_t> after(before.size(), 0);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      uint32_t c = 0;
      ASSERT_TRUE(readPresentedPixel(g_mainWindowHandle, x, y, &c));
      after[static_cast<size_t>(y) * kW + x] = c & 0xFFFFFF;
    }
  }
  int32_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i] && ++differing <= 3) {
      ADD_FAILURE() << "pixel (" << i % kW << ", " << i / kW << ") is " << std::hex << after[i];
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(EditorPixelTest, AWindowThatSavesNothingLeavesItsPaintingBehind) {
  CEditorTools::openWindow(40, 40, 100, 80, nullptr, kEdWindowNoSave);
  drawn([] { CEditorTools::paintWindow(); });
  CEditorTools::closeWindow();
  EXPECT_EQ(at(screen(), 60, 60), 0x000000u);
}

TEST_F(EditorPixelTest, PressedBevelsSwapTheirEdges) {
  const auto up = drawn([] { drawBevelBox(10, 10, 30, 20, false); });
  EXPECT_EQ(at(up, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(at(up, 29, 19), 0x808080u);
  EXPECT_EQ(at(up, 20, 15), 0xC0C0C0u);
  EXPECT_EQ(at(up, 30, 15), kBackground);
  const auto down = drawn([] { drawBevelBox(10, 10, 30, 20, true); });
  EXPECT_EQ(at(down, 10, 10), 0x808080u);
  EXPECT_EQ(at(down, 29, 19), 0xFFFFFFu);
}

TEST_F(EditorPixelTest, TheCaretBlinksOnBit18) {
  g_editorPalette[kEdInputCaret] = 0xFFFF00FF;
  CInputString field;
  field.init("ab", 30, false);
  field.collapseSelection();
  g_ticks = 1 << 18;
  EXPECT_EQ(at(drawn([&] { field.draw(20, 20); }), 20, 20), 0xFF00FFu);
  g_ticks = (1 << 19);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF000000 | kBackground);
  CMini3D::endScene();
  EXPECT_EQ(at(drawn([&] { field.draw(20, 20); }), 20, 20), kBackground);
}

TEST_F(EditorPixelTest, ThePointerIsDrawnOnlyInFullScreenInItsColourOfTheMoment) {
  const int32_t savedMode = displayMode;
  cursorX = 50;
  cursorY = 50;
  g_ticks = 2 << 16;  // green
  displayMode = 1;
  EXPECT_EQ(at(drawn([] { CEditorTools::drawMousePointer(); }), 50, 50), kBackground);
  displayMode = 0;
  const auto image = drawn([] { CEditorTools::drawMousePointer(); });
  displayMode = savedMode;
  EXPECT_EQ(at(image, 50, 50), 0x00FF00u);
  EXPECT_EQ(at(image, 54, 50), 0x00FF00u);
  EXPECT_EQ(at(image, 50, 46), 0x00FF00u);
  EXPECT_EQ(at(image, 55, 50), kBackground);
  EXPECT_EQ(at(image, 51, 51), kBackground);
}

TEST_F(EditorPixelTest, TheXShowsOnlyInState1) {
  // Height 20: side ((20 x 7 / 8) x 256 x 3 / 4) / 192 = 17, box top 11.
  for (int32_t state = 0; state < 3; ++state) {
    SEditorCheckBox box;
    box.kind = 1;
    box.state = state;
    box.left = 10;
    box.top = 10;
    box.right = 110;
    box.bottom = 30;
    const auto image = drawn([&] { drawCheckBox(box); });
    EXPECT_EQ(at(image, 12, 13), state == 1 ? 0x000000u : 0xC0C0C0u) << state;
    EXPECT_EQ(at(image, 10, 11), 0xFFFFFFu) << state;
  }
}

// A font of solid 4 x 6 blocks for every printable character, drawn from a
// white texture; line height 6, leading 2.
class EditorTextPixelTest : public EditorPixelTest {
 protected:
  void SetUp() override {
    folder_.emplace("vellicor_editor_pixels");
    ASSERT_TRUE(folder_->ok());
    EditorPixelTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    CMini3D::allocTextureCache(32);
    font_writer::SFontHeader h;
    h.height = 6;
    h.lineGap = 2;
    h.spacing = 0;
    h.shadowDx = 0;
    h.shadowDy = 0;
    h.tallestGlyph = 6;
    h.widestGlyph = 4;
    std::vector<font_writer::SGlyphLine> glyphs;
    for (int32_t c = 33; c < 127; ++c) {
      const char s[2] = {static_cast<char>(c), 0};
      glyphs.push_back(font_writer::glyphFor(s, 0, 0, 4, 6));
    }
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile("data/edblock.fnt", font_writer::fontVersion3(h, glyphs)));
    render_fixtures::CTextureWriter writer;
    writer.file({3, 64, 64, 0, 0, 0, 0}, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
    std::filesystem::create_directories("art");
    FILE* file = std::fopen("art/edblock.tex", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(writer.bytes.data(), 1, writer.bytes.size(), file);
    std::fclose(file);
    invalidateDiskPathCache();
    font_ = std::make_unique<CBitFont>();
    ASSERT_TRUE(font_->load("edblock.fnt"));
    font_->createTexture();
    font_->setSpaceWidth(4);
    CBitFont::setDefaultFont(font_.get());
  }
  void TearDown() override {
    CBitFont::setDefaultFont(nullptr);
    font_.reset();
    CMini3D::freeTextureCache();
    EditorPixelTest::TearDown();
    folder_.reset();
  }
  std::optional<CTestWorkingFolder> folder_;
  std::unique_ptr<CBitFont> font_;
};

TEST_F(EditorTextPixelTest, TitleBarTextAndUnderline) {
  ASSERT_EQ(editorLineHeight(), 6);
  g_editorPalette[kEdWindowFrame] = 0xFFFF0000;
  g_editorPalette[kEdWindowFrameShadow] = 0xFF00FF00;
  g_editorPalette[kEdWindowBackground] = 0xFF404040;
  g_editorPalette[kEdTitleBar] = 0xFF0000FF;
  g_editorPalette[kEdTitleText] = 0xFFFFFF00;
  // Text height 6 ("j"), so the bar adds h = 6 + 6 = 12: the frame runs
  // (38, 32)-(202, 128). Bar: g = 5, b = 5 x 5 / 4 = 6, top 6 / 2 + 32 - 1
  // = 34, so rows 34-39 from 40 to 199. "T" is 4 wide, centred between 38
  // and 202 at x 118, rows 35-40. The underline is row 32 + 6 + 5 = 43, its
  // shadow row 42.
  CEditorTools::openWindow(40, 40, 200, 120, "T", 0);
  const auto image = drawn([] { CEditorTools::paintWindow(); });
  EXPECT_EQ(at(image, 38, 32), 0xFF0000u);
  EXPECT_EQ(at(image, 39, 33), 0x404040u);
  EXPECT_EQ(at(image, 40, 34), 0x0000FFu);
  EXPECT_EQ(at(image, 199, 39), 0x0000FFu);
  EXPECT_EQ(at(image, 39, 37), 0x404040u);   // the bar starts at the margin
  EXPECT_EQ(at(image, 200, 37), 0x404040u);
  EXPECT_EQ(at(image, 100, 40), 0x404040u);  // and ends after 6 rows
  EXPECT_EQ(at(image, 118, 35), 0xFFFF00u);
  EXPECT_EQ(at(image, 121, 40), 0xFFFF00u);
  EXPECT_EQ(at(image, 117, 37), 0x0000FFu);
  EXPECT_EQ(at(image, 122, 37), 0x0000FFu);
  EXPECT_EQ(at(image, 60, 43), 0xFF0000u);
  EXPECT_EQ(at(image, 60, 42), 0x00FF00u);
  EXPECT_EQ(at(image, 60, 41), 0x404040u);
  EXPECT_EQ(at(image, 39, 43), 0x404040u);
}

int32_t g_boxFrames = 0;
void quitAfterOneFrame(int32_t) {
  ++g_boxFrames;
  pushSyntheticQuit();
}

TEST_F(EditorTextPixelTest, AMessageBoxShowsTwelveLinesInWhite) {
  const uint8_t savedQuiet = g_toolQuietMode;
  g_toolQuietMode = 0;
  quitRequested = 0;
  g_boxFrames = 0;
  setEditorFrameHook(quitAfterOneFrame);
  // x = 256 x 0.1 = 25, y = 192 x 0.25 = 48, line step 6: the title at row
  // 48, line k at 48 + (k + 2) x 6; the thirteenth line is left out.
  CEditorTools::messageBox("T", "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\nL\nM", 0xFFFF0000);
  setEditorFrameHook(nullptr);
  quitRequested = 0;
  g_toolQuietMode = savedQuiet;
  EXPECT_EQ(g_boxFrames, 1);
  auto presented = [](int32_t x, int32_t y) {
    uint32_t c = 0;
    EXPECT_TRUE(readPresentedPixel(g_mainWindowHandle, x, y, &c));
    return c & 0xFFFFFF;
  };
  EXPECT_EQ(presented(25, 48), 0xFF0000u);
  EXPECT_EQ(presented(28, 53), 0xFF0000u);
  EXPECT_EQ(presented(26, 56), 0x000000u);
  for (int32_t k = 0; k < 12; ++k) {
    const int32_t top = 48 + (k + 2) * 6;
    EXPECT_EQ(presented(25, top), 0xFFFFFFu) << k;
    EXPECT_EQ(presented(28, top + 5), 0xFFFFFFu) << k;
    EXPECT_EQ(presented(24, top + 2), 0x000000u) << k;
    EXPECT_EQ(presented(29, top + 2), 0x000000u) << k;
  }
  EXPECT_EQ(presented(26, 48 + 14 * 6 + 2), 0x000000u);
  EXPECT_EQ(presented(100, 100), 0x000000u);  // cleared to black
}

// The camera of the world checks: at the origin looking down +z, one world
// unit at distance d spanning 128 / d pixels across and 96 / d down.
void lookDownZ() {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setViewport(0, 0, kW, kH);
  CMini3D::setProjectionScale(1.0f, 1.0f);
  CMini3D::setViewMatrix(kIdentity);
  CMini3D::setFog(0, 0, 0, 1e6f, 1e7f, 0.0f);
}

// Pixels of colour in the block of a 4 x 6 glyph whose top left is (x, y).
int32_t blockPixels(const std::vector<uint32_t>& image, int32_t x, int32_t y, uint32_t colour) {
  int32_t n = 0;
  for (int32_t dy = 0; dy < 6; ++dy)
    for (int32_t dx = 0; dx < 4; ++dx) n += image[static_cast<size_t>(y + dy) * kW + x + dx] == colour ? 1 : 0;
  return n;
}

int32_t countOf(const std::vector<uint32_t>& image, uint32_t colour) {
  return static_cast<int32_t>(std::count(image.begin(), image.end(), colour));
}

// A text queued as a script queues it reaches the screen the way the game
// draws it: collected into the display list as a screen record, run by a
// view among its queued callbacks, printed with the default font at the
// projected point. (4, -2, 20) lands at x 128 + 4 x 128 / 20 = 153.6 and
// y 96 + 2 x 96 / 20 = 105.6, so the glyph covers columns 153-156 and rows
// 105-110.
TEST_F(EditorTextPixelTest, AQueuedTextShowsAtItsProjectedPoint) {
  CEditorTools::clearQueuedShapes();
  g_displayList.reset();
  queueText3D("W", CVector(4, -2, 20), 0xFFFFFF00, 60, "label from script");
  CEditorTools::collectQueuedShapes(g_displayList);
  ASSERT_EQ(g_displayList.callbackCount, 1u);
  CBaseView view;
  const auto image = drawn([&] {
    lookDownZ();
    view.runQueuedCallbacks(g_displayList);
  });
  EXPECT_EQ(blockPixels(image, 153, 105, 0xFFFF00), 24);
  EXPECT_EQ(countOf(image, 0xFFFF00), 24);
  EXPECT_EQ(at(image, 152, 105), kBackground);
  EXPECT_EQ(at(image, 157, 110), kBackground);
  g_displayList.reset();
  CEditorTools::clearQueuedShapes();
}

// drawAxes labels each tip with "X", "Y" and "Z" in the axis-label colour,
// over the axis lines drawn in the current colour. Axes of length 4 at
// (0, 0, 20): the X tip (4, 0, 20) at (153.6, 96), the Y tip (0, 4, 20) at
// (128, 76.8), the Z tip (0, 0, 24) at (128, 96).
TEST_F(EditorTextPixelTest, AxisLabelsAtTheTips) {
  g_editorPalette[kEdAxisLabel] = 0xFF00FFFF;
  static const float kPosition[3] = {0, 0, 20};
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto image = drawn([&] {
    lookDownZ();
    CMini3D::setColorARGB(0xFFFF0000);
    CMini3D::pushTransform(kIdentity, kPosition);
    drawAxes(4.0f);
    CMini3D::popMatrix();
  });
  EXPECT_EQ(blockPixels(image, 153, 96, 0x00FFFF), 24);
  EXPECT_EQ(blockPixels(image, 128, 76, 0x00FFFF), 24);
  EXPECT_EQ(blockPixels(image, 128, 96, 0x00FFFF), 24);
  EXPECT_EQ(countOf(image, 0x00FFFF), 72);
  // The axis lines between the origin and the labels, on the row or column
  // next to the tips' (the rasteriser's half-pixel rule).
  int32_t xAxis = 0, yAxis = 0;
  for (int32_t d = -1; d <= 1; ++d) {
    xAxis += at(image, 140, 96 + d) == 0xFF0000u ? 1 : 0;
    yAxis += at(image, 128 + d, 86) == 0xFF0000u ? 1 : 0;
  }
  EXPECT_EQ(xAxis, 1);
  EXPECT_EQ(yAxis, 1);
}

}  // namespace
