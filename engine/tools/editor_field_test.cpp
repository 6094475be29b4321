// The text field's editing rules from one table of cases, buttons' clicks
// and the dashed rectangle's plotting order.

#include "tools/editor_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/key_state.h"
#include "sys/win32/clipboard.h"
#include "tools/editor_tools.h"

namespace {

// A step: keys held (modifiers), one key pressed, typed text.
struct SFieldStep {
  int32_t held = 0;   ///< scan code held down (29 Ctrl, 42 Shift), 0 none
  int32_t press = 0;  ///< scan code pressed this frame, 0 none
  const char* typed = nullptr;
};

// Equal cursor and anchor mean that nothing is selected. The start text comes in wholly selected
// with the cursor at its end: CtrlCCopies starts from "hi", moves nothing and expects cursor 2,
// anchor 0 and "hi" on the clipboard.
struct SFieldCase {
  const char* name;
  const char* start;
  int32_t maxLength;
  int32_t numLock;
  std::vector<SFieldStep> steps;
  const char* clipboardBefore;
  const char* expectText;
  int32_t expectCursor;
  int32_t expectAnchor;
  const char* expectClipboard;  ///< null: not checked
};

// What the text entry dialog does with a typed character.
void typeChar(CInputString& f, char c) {
  if (c == 8) {
    if (f.hasSelection()) f.deleteSelection();
    else f.backspace();
    return;
  }
  // Typing over a selection replaces it, so the deletion has to come before the insertion;
  // collapsing afterwards leaves cursor and anchor together behind the new character.
  f.deleteSelection();
  f.insertChar(c, true);
  f.collapseSelection();
}

class FieldTable : public ::testing::TestWithParam<SFieldCase> {};

TEST_P(FieldTable, Edits) {
  const SFieldCase& c = GetParam();
  CMemoryClipboard clip;
  setClipboard(&clip);
  if (c.clipboardBefore != nullptr) clip.setText(c.clipboardBefore);
  setNumLockOverride(c.numLock);
  CInputString f;
  f.init(c.start, c.maxLength, false);
  for (const SFieldStep& s : c.steps) {
    // Each step starts with all keys up, so a modifier lasts for one step, and a case that holds
    // Shift over three presses names it three times.
    clearKeys();
    if (s.held != 0) g_keyStates[s.held] = 1;
    if (s.press != 0) g_keyStates[s.press] = 1;
    if (s.typed != nullptr) {
      for (const char* p = s.typed; *p != 0; ++p) typeChar(f, *p);
    }
    f.handleEditKeys();
  }
  clearKeys();
  // The EXPECT macros record a failure and carry on, so the clean-up below still runs; an ASSERT
  // would return early and leave the destroyed local clipboard installed.
  EXPECT_STREQ(f.text, c.expectText);
  EXPECT_EQ(f.length, static_cast<int32_t>(std::strlen(c.expectText)));
  EXPECT_EQ(f.cursor, c.expectCursor);
  EXPECT_EQ(f.anchor, c.expectAnchor);
  if (c.expectClipboard != nullptr) {
    EXPECT_EQ(clip.stored, c.expectClipboard);
  }
  setNumLockOverride(-1);
  setClipboard(nullptr);
}

constexpr int32_t kCtrl = 29, kShift = 42;
constexpr int32_t kLeft = 75, kRight = 77, kHome = 71, kEnd = 79, kIns = 82, kDel = 83;
// A grey key has the keypad's scan code plus 256: grey Home is 71 + 256 = 327, keypad Home plain
// 71. Num Lock silences the plain arrow and Home codes but not the grey ones.
constexpr int32_t kExt = 256;

// maxLength counts the terminator, so a limit of 4 holds three characters: "abcdef" ends as "abc",
// and an x typed in front of "abc" pushes the c out and gives "xab". A right arrow after one Shift
// step goes from 1 to 2 and brings the anchor along. The names become test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTable,
    ::testing::Values(
        SFieldCase{"TypingReplacesTheWholeStartText", "abc", 30, 1, {{0, 0, "x"}}, nullptr, "x", 1, 1, nullptr},
        SFieldCase{"BackspaceAtZeroOnlyCollapses", "ab", 30, 1, {{0, kHome + kExt, nullptr}, {0, 0, "\b"}}, nullptr, "ab", 0, 0, nullptr},
        SFieldCase{"KeypadArrowsIgnoredWithNumLockOn", "abc", 30, 1, {{0, kHome + kExt, nullptr}, {0, kRight, nullptr}}, nullptr, "abc", 0, 0, nullptr},
        SFieldCase{"KeypadArrowsMoveWithNumLockOff", "abc", 30, 0, {{0, kHome, nullptr}, {0, kRight, nullptr}}, nullptr, "abc", 1, 1, nullptr},
        SFieldCase{"GreyArrowsAlwaysMove", "abc", 30, 1, {{0, kHome + kExt, nullptr}, {0, kRight + kExt, nullptr}}, nullptr, "abc", 1, 1, nullptr},
        SFieldCase{"ShiftRightSelectsThenRightCollapses", "abcd", 30, 1,
                   {{0, kHome + kExt, nullptr}, {kShift, kRight + kExt, nullptr}, {kShift, kRight + kExt, nullptr},
                    {kShift, kRight + kExt, nullptr}},
                   nullptr, "abcd", 3, 0, nullptr},
        SFieldCase{"RightAfterShiftSelectionCollapses", "abcd", 30, 1,
                   {{0, kHome + kExt, nullptr}, {kShift, kRight + kExt, nullptr}, {0, kRight + kExt, nullptr}},
                   nullptr, "abcd", 2, 2, nullptr},
        SFieldCase{"CtrlXThenCtrlVRestores", "hello", 30, 1, {{kCtrl, 45, nullptr}, {kCtrl, 47, nullptr}}, nullptr, "hello", 5, 5, "hello"},
        SFieldCase{"CtrlXCuts", "hello", 30, 1, {{kCtrl, 45, nullptr}}, nullptr, "", 0, 0, "hello"},
        SFieldCase{"CtrlCCopies", "hi", 30, 1, {{kCtrl, 46, nullptr}}, nullptr, "hi", 2, 0, "hi"},
        SFieldCase{"CtrlInsertCopies", "hi", 30, 1, {{kCtrl, kIns + kExt, nullptr}}, nullptr, "hi", 2, 0, "hi"},
        SFieldCase{"ShiftDeleteThenShiftInsertRestores", "abc", 30, 1,
                   {{kShift, kDel + kExt, nullptr}, {kShift, kIns + kExt, nullptr}}, nullptr, "abc", 3, 3, "abc"},
        SFieldCase{"PasteTurnsTabIntoSpace", "", 30, 1, {{kCtrl, 47, nullptr}}, "a\tb", "a b", 3, 3, nullptr},
        SFieldCase{"PasteStopsAtATopBitCharacter", "", 30, 1, {{kCtrl, 47, nullptr}}, "ab\xC3\xA9z", "ab", 2, 2, nullptr},
        SFieldCase{"DeleteRemovesTheCharacterAtTheCursor", "abc", 30, 1,
                   {{0, kHome + kExt, nullptr}, {0, kDel + kExt, nullptr}}, nullptr, "bc", 0, 0, nullptr},
        SFieldCase{"AFullFieldDropsTheTypedCharacterAtTheEnd", "", 4, 1, {{0, 0, "abcdef"}}, nullptr, "abc", 3, 3, nullptr},
        SFieldCase{"AFullFieldLosesItsLastCharacterInTheMiddle", "", 4, 1,
                   {{0, 0, "abc"}, {0, kHome + kExt, nullptr}, {0, 0, "x"}}, nullptr, "xab", 1, 1, nullptr}),
    [](const ::testing::TestParamInfo<SFieldCase>& info) { return std::string(info.param.name); });

TEST(EditorField, HiddenFieldsNeverReachTheClipboard) {
  CMemoryClipboard clip;
  setClipboard(&clip);
  clip.setText("before");
  CInputString f;
  f.init("secret", 30, true);
  clearKeys();
  g_keyStates[29] = 1;
  g_keyStates[46] = 1;
  f.handleEditKeys();
  g_keyStates[45] = 1;
  f.handleEditKeys();
  // The text stored beforehand shows that nothing was written, not even an empty string; the
  // unchanged field shows that the cut deleted nothing either.
  EXPECT_EQ(clip.stored, "before");
  EXPECT_STREQ(f.text, "secret");
  clearKeys();
  setClipboard(nullptr);
}

TEST(EditorButton, AClickIsAReleaseOverThePressedButton) {
  clearKeys();
  SEditorButton b;
  initButton(&b, 10, 10, 49, 29, "OK");
  // The edges passed in are the last pixels inside, while the stored right edge lies one past
  // them: 49 becomes 50.
  EXPECT_EQ(b.right, 50);
  cursorX = 20;
  cursorY = 20;
  g_keyStates[kKeyMouseLeft] = 1;
  // Each updateButton call stands for one frame. The press only arms the button and takes the
  // capture; the result turns true on the frame that sees the release.
  EXPECT_FALSE(updateButton(&b));
  EXPECT_EQ(b.pressed, 1);
  EXPECT_EQ(g_editorCapture, &b);
  g_keyStates[kKeyMouseLeft] = 0;
  EXPECT_TRUE(updateButton(&b));
  EXPECT_EQ(g_editorCapture, nullptr);

  // Dragged off and released outside: no click.
  g_keyStates[kKeyMouseLeft] = 1;
  updateButton(&b);
  cursorX = 60;
  updateButton(&b);
  EXPECT_EQ(b.pressed, 0);
  g_keyStates[kKeyMouseLeft] = 0;
  EXPECT_FALSE(updateButton(&b));

  // A toggle flips only on a click.
  b.kind = 1;
  cursorX = 20;
  g_keyStates[kKeyMouseLeft] = 1;
  updateButton(&b);
  EXPECT_EQ(b.toggleState, 0);
  g_keyStates[kKeyMouseLeft] = 0;
  EXPECT_TRUE(updateButton(&b));
  EXPECT_EQ(b.toggleState, 1);
}

// The capture is a bare pointer, so a button that dies while holding it has to clear it, or the
// pointer would outlive its object. The inner block ends the button's life before the check.
TEST(EditorButton, ADestroyedButtonReleasesTheCapture) {
  {
    SEditorButton b;
    g_editorCapture = &b;
  }
  EXPECT_EQ(g_editorCapture, nullptr);
}

TEST(EditorCheckBox, ThreeStatesCycleBackToZero) {
  SEditorCheckBox box;
  box.kind = 1;
  box.left = 0;
  box.top = 0;
  box.right = 100;
  box.bottom = 20;
  cursorX = 5;
  cursorY = 5;
  // A box that merely flipped between 0 and 1 would end on 1 after three clicks from 0, so ending
  // on 0 tells the two kinds apart.
  for (int32_t i = 0; i < 3; ++i) {
    g_keyStates[kKeyMouseLeft] = 1;
    updateCheckBox(&box);
    g_keyStates[kKeyMouseLeft] = 0;
    EXPECT_TRUE(updateCheckBox(&box));
  }
  EXPECT_EQ(box.state, 0);
}

TEST(EditorDashedRect, PlotsInCounterOrderAroundTheOutline) {
  // A 4 x 3 outline has 10 pixels; counter 1..10, dash 1 draws the even ones.
  const auto pixels = dashedRectPixels(3, 2, 0, 0, 1);
  // The corners come in swapped, yet the walk starts at (0, 0) and runs along the top, down the
  // right, back along the bottom and up the left: counter 4 is (3, 0), 6 is (3, 2), 8 is (1, 2)
  // and 10 is (0, 1).
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {1, 0}, {3, 0}, {3, 2}, {1, 2}, {0, 1}};
  EXPECT_EQ(pixels, expected);
  // Dash 2: counters 1 and 4, 5 and 8, 9 are drawn (counter mod 4 below 2).
  const auto dashed = dashedRectPixels(0, 0, 3, 2, 2);
  const std::vector<std::pair<int32_t, int32_t>> expected2 = {
      {0, 0}, {3, 0}, {3, 1}, {1, 2}, {0, 2}};
  EXPECT_EQ(dashed, expected2);
}

}  // namespace
