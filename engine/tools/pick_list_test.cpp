// Pick list layout with a 12-pixel font of fixed 6-pixel glyphs, the scroll
// bar's thumb, wheel, repeats and drag, and the list's modal loop driven by
// synthetic input on the OpenGL device.

#include "tools/pick_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/offscreen_drawing_test_util.h"
#include "sys/win32/window_events.h"
#include "tools/editor_tools.h"

namespace {

// Every printable ASCII character 6 pixels wide and 12 high, no descent.
std::unique_ptr<CBitFont> loadBlockFont() {
  font_writer::SFontHeader h;
  h.height = 12;
  h.lineGap = 2;
  h.spacing = 0;
  h.tallestGlyph = 12;
  h.widestGlyph = 6;
  std::vector<font_writer::SGlyphLine> glyphs;
  // Codes 33 to 126 lie side by side, 6 pixels apart: 'A' is 65, so its glyph starts at (65 - 33)
  // x 6 = 192. The space, code 32, gets no glyph.
  for (int32_t c = 33; c < 127; ++c) {
    const char s[2] = {static_cast<char>(c), 0};
    glyphs.push_back(font_writer::glyphFor(s, (c - 33) * 6, 0, 6, 12, 0));
  }
  std::filesystem::create_directories("data");
  EXPECT_TRUE(font_writer::writeFontFile("data/block.fnt", font_writer::fontVersion3(h, glyphs)));
  // The font file was written a moment ago, so cached disk paths are dropped before load() looks
  // for it.
  invalidateDiskPathCache();
  auto font = std::make_unique<CBitFont>();
  font->load("block.fnt");
  // The file holds no space glyph, so its width is set by hand; the layout arithmetic counts the
  // space in "item 0000" as 6 pixels like the other characters.
  font->setSpaceWidth(6);
  return font;
}

// Runs layout() without a window: it depends on the default font and the global screen size, so
// both are put in place for the test and undone afterwards.
class PickLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // loadBlockFont writes to the relative path "data", so the temporary working folder has to be
    // in place before the font is made.
    folder_.emplace("vellicor_pick_list");
    ASSERT_TRUE(folder_->ok());
    font_ = loadBlockFont();
    CBitFont::setDefaultFont(font_.get());
    savedW_ = screenWidth;
    savedH_ = screenHeight;
    screenWidth = 1024;
    screenHeight = 768;
  }
  void TearDown() override {
    // The default font is a plain pointer to font_, so it is cleared before the font is destroyed.
    CBitFont::setDefaultFont(nullptr);
    font_.reset();
    folder_.reset();
    screenWidth = savedW_;
    screenHeight = savedH_;
  }
  static void fill(CPickList& list, int32_t count, const char* format) {
    for (int32_t i = 0; i < count; ++i) list.addf(format, i);
  }
  std::optional<CTestWorkingFolder> folder_;
  std::unique_ptr<CBitFont> font_;
  int32_t savedW_ = 0, savedH_ = 0;
};

TEST_F(PickLayoutTest, ThreeItemsMakeOneColumnOfThreeRows) {
  refreshFontMetrics();
  // The expected row counts rest on a text height of 12, so the test stops here if the metrics did
  // not follow the block font.
  ASSERT_EQ(g_editorMetrics.textHeight, 12);
  CPickList list;
  fill(list, 3, "item %d");
  list.layout();
  EXPECT_EQ(list.rows(), 3);
  EXPECT_EQ(list.itemColumns(), 1);
  EXPECT_EQ(list.scrollMode(), 0);
}

TEST_F(PickLayoutTest, ColumnsGrowUpToSevenEighthsThenAHorizontalBar) {
  // At 55 rows, 100 items need 2 columns. 660 = 55 x 12 fills the largest grid exactly, so item
  // 661 is the first to need mode 2. Two columns of the 616-pixel items would take 1232 of the 896
  // pixels, so they stay at one column with mode 1.
  struct SCase {
    int32_t count;
    const char* format;
    int32_t rows, columns, mode;
  };
  // Rows: (768 - 4 x 12) / 13 = 55. "item 0000" is 9 x 6 = 54 pixels, so an
  // item column is 54 + 16 = 70 wide and 896 / 70 = 12 fit.
  const SCase cases[] = {
      {100, "item %04d", 55, 2, 0},
      {660, "item %04d", 55, 12, 0},
      {661, "item %04d", 55, 12, 2},
      {100, "%0100d", 55, 1, 1},  // 600 + 16 pixels: one column, a vertical bar
  };
  for (const SCase& c : cases) {
    CPickList list;
    fill(list, c.count, c.format);
    list.layout();
    EXPECT_EQ(list.rows(), c.rows) << c.count;
    EXPECT_EQ(list.itemColumns(), c.columns) << c.count;
    EXPECT_EQ(list.scrollMode(), c.mode) << c.count;
  }
}

TEST_F(PickLayoutTest, SeventeenPiecesAreFatal) {
  CPickList list;
  // Fifteen TABs make 16 pieces, as many as m_textColumnWidths has entries. The limit is enforced
  // by layout(), so adding the item with 17 pieces succeeds and the next layout is what dies.
  list.add("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp");
  list.layout();
  EXPECT_EQ(list.textColumns(), 16);
  list.add("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq");
  EXPECT_DEATH(list.layout(), "Too many picklist columns!");
}

TEST(PickListItems, FlagsFollowTheirItemsAndIndicesAreChecked) {
  CPickList list;
  list.add("c");
  list.add("a");
  list.add("b");
  list.enableItem(0, false);
  list.setItemHotKey(2, 'B');
  // Sorting turns c, a, b into a, b, c. The disabled flag set on index 0 must travel with "c" to
  // index 2, and the hot key set on index 2 with "b" to index 1.
  list.sortAll();
  EXPECT_STREQ(list.get(2), "c");
  EXPECT_FALSE(list.isItemEnabled(2));
  EXPECT_TRUE(list.isItemEnabled(0));
  EXPECT_EQ(list.getItemHotKey(1), 'B');
  EXPECT_DEATH(list.enableItem(3, true), "CPickList::enableItem - invalid index");
  EXPECT_DEATH(list.getItemHotKey(-1), "CPickList::getItemHotKey - invalid index");
  // A text of 100 characters needs 101 bytes with its terminating zero, one more than m_okText
  // holds.
  EXPECT_DEATH(list.setOkButtonText(std::string(100, 'x').c_str()),
               "CPickList::setOkButtonText - too long!");
}

TEST(ScrollBar, ThumbOfTenVisibleOfAHundredAt45) {
  COldSchoolScrollBar bar;
  bar.setPosition(0, 0, 20, 319);
  EXPECT_FALSE(bar.horizontal);
  EXPECT_EQ(bar.trackStart, 20);
  EXPECT_EQ(bar.trackEnd, 300);
  bar.total = 100;
  bar.visible = 10;
  // The last position is 100 - 10 = 90, so 45 is halfway and the thumb must leave equal gaps: 146
  // - 20 = 126 before it and 300 - 174 = 126 after it.
  bar.position = 45;
  bar.computeThumb();
  // Length 10 x 280 / 100 = 28; start 20 + 252 x 45 / 90 = 146.
  EXPECT_EQ(bar.thumbStart, 146);
  EXPECT_EQ(bar.thumbEnd, 174);
  // Inclusive corners 0 and 2 make a side of 3 pixels, one short of the minimum.
  EXPECT_DEATH(bar.setPosition(0, 0, 2, 100), "COldSchoolScrollBar::setPosition - invalid dimensions.");
}

// Time in ticks, moved by hand so that repeat and double-click limits can be tested to the tick. A
// quarter second is 294912 ticks, so a second is 1179648.
int64_t g_now = 0;
int64_t fakeClock() { return g_now; }

class ScrollBarInput : public ::testing::Test {
 protected:
  void SetUp() override {
    clearKeys();
    g_editorCapture = nullptr;
    setEditorClock(fakeClock);
    g_now = 1000000;
    bar.setPosition(0, 0, 20, 319);
    bar.total = 100;
    bar.visible = 10;
  }
  void TearDown() override {
    setEditorClock(nullptr);
    g_keyStates[kKeyMouseLeft] = 0;
    // This gives the bar a frame with the button up, to end a press or drag the test left running.
    // The drag state is shared by all bars and could otherwise reach into the next test.
    bar.update(false);
    g_editorCapture = nullptr;
    clearKeys();
  }
  COldSchoolScrollBar bar;
};

TEST_F(ScrollBarInput, OneNotchIsThreeSteps) {
  bar.position = 10;
  wheelDelta = -120;
  bar.update(true);
  EXPECT_EQ(bar.position, 13);
  EXPECT_EQ(wheelDelta, 0);
  // Two notches the other way move back 2 x 3 = 6 steps, from 13 to 7. The bar sets wheelDelta to
  // zero once it has used it, so one turn is not applied again in the next frame.
  wheelDelta = 240;
  bar.update(true);
  EXPECT_EQ(bar.position, 7);
}

TEST_F(ScrollBarInput, ArrowRepeatsAfterAQuarterSecondThenEveryThirtieth) {
  cursorX = 10;
  cursorY = 310;  // the lower arrow
  g_keyStates[kKeyMouseLeft] = 1;
  bar.update(true);
  EXPECT_EQ(bar.position, 1);
  // The press itself has moved the bar by one step. This is one tick short of kFirstRepeat, so
  // nothing may move until the next tick; the same pair of checks follows for kRepeat with 39320 +
  // 1.
  g_now += 294911;
  bar.update(true);
  EXPECT_EQ(bar.position, 1);
  g_now += 1;
  bar.update(true);
  EXPECT_EQ(bar.position, 2);
  g_now += 39320;
  bar.update(true);
  EXPECT_EQ(bar.position, 2);
  g_now += 1;
  bar.update(true);
  EXPECT_EQ(bar.position, 3);
}

TEST_F(ScrollBarInput, ThumbDraggedToTheEndShowsTheLastPage) {
  // The thumb must be known before the press is placed: at position 0 it spans 20 to 48, so the
  // cursor at 22 grabs the thumb and not the trough or an arrow.
  bar.computeThumb();
  cursorX = 10;
  cursorY = bar.thumbStart + 2;
  g_keyStates[kKeyMouseLeft] = 1;
  bar.update(true);
  EXPECT_EQ(g_editorCapture, &bar);
  // Far beyond the track, the position must stop at 100 - 10 = 90 with the thumb's end on the
  // track's end.
  cursorY = 5000;
  bar.update(true);
  EXPECT_EQ(bar.position, 90);
  EXPECT_EQ(bar.thumbEnd, 300);
}

// The modal loop, driven per frame.
using SStep = std::function<void()>;
std::deque<SStep> g_script;

// Called once per frame of the modal loop, it plays one step. When the script is used up it
// requests a quit, so a list that no step has closed still returns instead of looping forever. A
// null step lets a frame pass without input.
void scriptStep(int32_t) {
  if (g_script.empty()) {
    pushSyntheticQuit();
    return;
  }
  SStep step = g_script.front();
  g_script.pop_front();
  if (step) step();
}

void clickAt(int32_t x, int32_t y) {
  pushSyntheticMouseMotion(g_mainWindowHandle, x, y);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, x, y);
  pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, false, 1, x, y);
}

class PickListRun : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(1024, 768);
    ASSERT_FALSE(HasFatalFailure());
    // A script that ran out leaves a quit request behind, which would end the next run early;
    // tests that run the list twice clear it in between as well.
    quitRequested = 0;
    g_script.clear();
    setEditorFrameHook(scriptStep);
    setEditorClock(fakeClock);
    g_now = 5000000;
    for (const char* name : {"apple", "banana", "cherry", "damson", "elder", "fig"}) list.add(name);
  }
  void TearDown() override {
    setEditorFrameHook(nullptr);
    setEditorClock(nullptr);
    quitRequested = 0;
    stopOffscreenDrawing();
  }
  CPickList list;
};

TEST_F(PickListRun, TypeAheadFindsTheFirstItemNotBelowTheText) {
  g_script = {[] { pushSyntheticText(g_mainWindowHandle, "da"); },
              [] { pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
                   pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, false); }};
  EXPECT_EQ(list.run("Fruit", 0, 0), 3);
  quitRequested = 0;
  // Backspace must empty the whole search text: the following "b" then finds banana, index 1. Had
  // it removed one letter, the text would be "cb" and the first item not below it would be cherry,
  // index 2.
  g_script = {[] { pushSyntheticText(g_mainWindowHandle, "ch"); },
              [] { pushSyntheticKey(g_mainWindowHandle, kScancodeBackspace, true);
                   pushSyntheticKey(g_mainWindowHandle, kScancodeBackspace, false); },
              [] { pushSyntheticText(g_mainWindowHandle, "b"); },
              [] { pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
                   pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, false); }};
  EXPECT_EQ(list.run("Fruit", 5, 0), 1);
  EXPECT_EQ(editorWindowDepth(), 0);
}

TEST_F(PickListRun, DoubleClickWithinAQuarterSecondChooses) {
  // Without a font a row is one pixel high: row k lies at the client top + k.
  int32_t clientTop = 0, clientLeft = 0;
  // The client area's origin is known only while the window is open, so the first step reads it
  // from the viewport and the later steps share it by reference.
  g_script = {[&] {
                float v[4];
                CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
                clientLeft = static_cast<int32_t>(v[0]);
                clientTop = static_cast<int32_t>(v[1]);
              },
              [&] { clickAt(clientLeft + 2, clientTop + 2); },
              [&] { g_now += 294911; clickAt(clientLeft + 2, clientTop + 2); },
              nullptr};
  EXPECT_EQ(list.run("Fruit", 0, 0), 2);
  quitRequested = 0;

  // Too slow: the second click only moves the cursor; the script runs out.
  g_script = {[&] {
                float v[4];
                CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
                clientLeft = static_cast<int32_t>(v[0]);
                clientTop = static_cast<int32_t>(v[1]);
              },
              [&] { clickAt(clientLeft + 2, clientTop + 2); },
              [&] { g_now += 294912; clickAt(clientLeft + 2, clientTop + 2); },
              nullptr};
  EXPECT_EQ(list.run("Fruit", 0, 0), -1);
}

TEST_F(PickListRun, WithoutCancelTextTabSkipsToTheList) {
  list.setCancelButtonText("");
  // Keys pushed in one step are handled after it, so each check of the focus stands in the step
  // that follows. Focus goes from the list, -1, to OK, 0, and back to -1.
  g_script = {[] { pushSyntheticKey(g_mainWindowHandle, kScancodeTab, true);
                   pushSyntheticKey(g_mainWindowHandle, kScancodeTab, false); },
              [this] { EXPECT_EQ(list.focus(), 0); EXPECT_FALSE(list.hasCancelButton());
                       pushSyntheticKey(g_mainWindowHandle, kScancodeTab, true);
                       pushSyntheticKey(g_mainWindowHandle, kScancodeTab, false); },
              [this] { EXPECT_EQ(list.focus(), -1);
                       pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, true);
                       pushSyntheticKey(g_mainWindowHandle, kScancodeReturn, false); }};
  EXPECT_EQ(list.run("Fruit", 4, 0), 4);
}

}  // namespace
