/*
 * Feeds hand-built window messages straight to the key-state feeder and checks the global tables
 * it fills, with no real window or message pump. The helpers pack parameters the way the window
 * system does, and feed passes the finished record on. A call to releasePendingKeys stands for the
 * start of the next input step, so its place among the messages decides what a test sees as one
 * frame. All the state is global, so the fixture resets it around each test, and tests that loop
 * over cases also reset it themselves.
 */
#include "platform/key_state.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/main_window.h"
#include "sys/win32/window_system.h"

namespace {

// Win32 key-message lParam: repeat 1, scan code, extended bit, and for a
// release the previous-state and transition bits.
LPARAM keyLParam(int32_t scanCodeWord, bool down) {
  // Bits 16 to 23 hold the scan code and bit 24 the extended flag, so the mask keeps nine bits.
  // Right Ctrl, 0x11D, gives 0x011D0001 when pressed.
  uint32_t value = 1u | (static_cast<uint32_t>(scanCodeWord & 0x1FF) << 16);
  if (!down) value |= 0xC0000000u;
  return static_cast<LPARAM>(value);
}

LPARAM point(int32_t x, int32_t y) {
  // Each half is masked after the cast to unsigned, so a negative x cannot spill its sign bits
  // into y: point(-1, 7) packs as 0x0007FFFF.
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFFu) |
                             ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// Going through uint16_t keeps a negative wheel delta inside its own 16 bits: -360 becomes 0xFE98,
// which reads as -360 again when the word is taken as signed.
WPARAM highWord(int32_t value) { return static_cast<WPARAM>(static_cast<uint16_t>(value)) << 16; }

// The record starts zeroed, so fields not set here, such as the message time, reach the feeder as
// 0. Mouse tests that depend on the window must pass a handle, as the default is null.
void feed(uint32_t message, WPARAM wParam, LPARAM lParam, HWND window = nullptr) {
  MSG record = {};
  record.hwnd = window;
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
  feedKeyStateMessage(record);
}

// The virtual-key code is left at 0, so these tests pass only while the table index comes from the
// scan code in lParam.
void key(int32_t scanCodeWord, bool down) {
  feed(down ? WM_KEYDOWN : WM_KEYUP, 0, keyLParam(scanCodeWord, down));
}

// A stand-in main window handle: the feeder only compares handles.
HWND fakeMainWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x70001)); }

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // Clearing the buffers empties the table, and releasePendingKeys then uses up the release marks.
  // Without that second call, a mark left by an earlier key-up would clear a key the next test
  // presses as soon as it takes a step. A quitRequested left at 1 would likewise change how
  // reading an empty ring ends.
  static void reset() {
    setDistinguishExtendedKeys(false);
    clearInputBuffers();
    releasePendingKeys();
    cursorX = cursorY = 0;
    keyboardIdleTime = mouseIdleTime = 0.0f;
    quitRequested = 0;
    g_mainWindowHandle = nullptr;
  }
};

TEST_F(KeyStateTest, ExtendedKeysFoldUntilTheyAreToldApart) {
  struct SCase {
    int32_t word;
    bool distinguish;
    int32_t entry;
  };
  // The entry is the word under the current mask: 0x148 is 328, and 328 & 127 is 72. The
  // Applications key moves to 340 only when the masked word is 93; under the 511 mask the word
  // stays 349 and is used as it is.
  const SCase cases[] = {
      {0x11D, false, kKeyLeftCtrl},  // RightCtrl folds onto LeftCtrl
      {0x11D, true, kKeyRightCtrl},  // 285
      {0x01D, true, kKeyLeftCtrl},
      {0x138, false, kKeyLeftAlt},
      {0x138, true, kKeyRightAlt},  // 312
      {0x148, false, kKeyUp},       // Up arrow and keypad 8 share 72
      {0x148, true, 328},
      {0x15D, false, kKeyAppsEntry},  // Applications: 0x15D & 127 = 93 -> 340
      {0x15D, true, 349},
      {0x001, true, kKeyEscape},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.word);
    reset();
    setDistinguishExtendedKeys(c.distinguish);
    key(c.word, true);
    // The whole table is scanned, so a key that set both its folded and its extended entry would
    // fail here.
    for (int32_t i = 0; i < kKeyStateCount; ++i) {
      EXPECT_EQ(g_keyStates[i], i == c.entry ? 1 : 0) << i;
    }
  }
}

// Alt, and keys pressed while it is held, arrive as WM_SYSKEY messages rather than WM_KEY ones, so
// both kinds must reach the same table.
TEST_F(KeyStateTest, SystemKeyMessagesCountAsKeys) {
  feed(WM_SYSKEYDOWN, VK_MENU, keyLParam(0x38, true));
  EXPECT_EQ(g_keyStates[kKeyLeftAlt], 1);
  feed(WM_SYSKEYUP, VK_MENU, keyLParam(0x38, false));
  EXPECT_EQ(pendingRelease[kKeyLeftAlt], 1);
}

TEST_F(KeyStateTest, APressAndReleaseBetweenStepsIsDownForOneStep) {
  key(0x1E, true);
  key(0x1E, false);
  // The frame after the pump sees the key down.
  EXPECT_EQ(g_keyStates[0x1E], 1);
  EXPECT_EQ(pendingRelease[0x1E], 1);
  releasePendingKeys();
  EXPECT_EQ(g_keyStates[0x1E], 0);
  EXPECT_EQ(pendingRelease[0x1E], 0);

  // A key held across steps stays down until its release is seen.
  key(0x1F, true);
  // Two steps pass without an auto-repeat message: a held key stays down because nothing marked
  // it, not because repeats refresh it.
  releasePendingKeys();
  releasePendingKeys();
  EXPECT_EQ(g_keyStates[0x1F], 1);
  key(0x1F, false);
  EXPECT_EQ(g_keyStates[0x1F], 1);
  releasePendingKeys();
  EXPECT_EQ(g_keyStates[0x1F], 0);
}

TEST_F(KeyStateTest, ReleasingEitherShiftReleasesBoth) {
  key(kKeyLeftShift, true);
  key(kKeyRightShift, true);
  // Only the right key's release is fed. The left entry must be cleared by it too, although no
  // release for the left key ever comes.
  key(kKeyRightShift, false);
  releasePendingKeys();
  EXPECT_EQ(g_keyStates[kKeyLeftShift], 0);
  EXPECT_EQ(g_keyStates[kKeyRightShift], 0);
  SKeyReader reader;
  EXPECT_FALSE(reader.isShiftDown());
}

TEST_F(KeyStateTest, BlockedReadersSeeNothingButStillConsume) {
  SKeyReader blocked;
  blocked.blocked = 1;
  SKeyReader open;
  key(kKeyEnter, true);
  key(kKeyLeftShift, true);
  key(0x138, true);
  EXPECT_FALSE(blocked.isKeyDown(kKeyEnter));
  EXPECT_FALSE(blocked.isShiftDown());
  EXPECT_FALSE(blocked.isAltDown());
  EXPECT_TRUE(open.isKeyDown(kKeyEnter));
  EXPECT_TRUE(open.isShiftDown());
  EXPECT_TRUE(open.isAltDown());
  // The blocked reader answers false yet still zeroes the entry, which is why the open reader on
  // the next line finds nothing. The isKeyDown checks have to come before this, since they leave
  // the entry alone.
  EXPECT_FALSE(blocked.wasKeyPressed(kKeyEnter));
  EXPECT_FALSE(open.wasKeyPressed(kKeyEnter));
  key(kKeyEscape, true);
  EXPECT_TRUE(open.wasKeyPressed(kKeyEscape));
  EXPECT_FALSE(open.wasKeyPressed(kKeyEscape));
}

TEST_F(KeyStateTest, CtrlIsEitherCtrlEntry) {
  EXPECT_FALSE(isCtrlDown());
  pressKey(kKeyRightCtrl);
  EXPECT_TRUE(isCtrlDown());
  // Empties entry 285 first, so that the second check can only pass through entry 29.
  clearKeys();
  pressKey(kKeyLeftCtrl);
  EXPECT_TRUE(isCtrlDown());
}

TEST_F(KeyStateTest, WheelNotchesSumAndReleaseAtTheNextStep) {
  g_mainWindowHandle = fakeMainWindow();
  mouseIdleTime = 3.0f;
  feed(WM_MOUSEWHEEL, highWord(120), point(-1, -1), fakeMainWindow());
  feed(WM_MOUSEWHEEL, highWord(120), point(-1, -1), fakeMainWindow());
  EXPECT_EQ(wheelDelta, 240);
  EXPECT_EQ(g_keyStates[kKeyWheelForward], 1);
  EXPECT_EQ(g_keyStates[kKeyWheelBackward], 0);
  // The wheel is no sign of a player at the mouse.
  EXPECT_EQ(mouseIdleTime, 3.0f);
  releasePendingKeys();
  EXPECT_EQ(g_keyStates[kKeyWheelForward], 0);
  // The step clears the direction entry, since a wheel has no release message, but leaves the sum
  // for a reader to clear.
  EXPECT_EQ(wheelDelta, 240);

  // One message can carry several notches: 240 - 360 leaves -120.
  feed(WM_MOUSEWHEEL, highWord(-360), point(0, 0), fakeMainWindow());
  EXPECT_EQ(wheelDelta, -120);
  EXPECT_EQ(g_keyStates[kKeyWheelBackward], 1);
  SKeyReader reader;
  EXPECT_TRUE(reader.wasKeyPressed(kKeyWheelBackward));
  EXPECT_FALSE(reader.isKeyDown(kKeyWheelBackward));
}

TEST_F(KeyStateTest, MouseButtonsSetBitsAndEntries) {
  struct SCase {
    uint32_t down;
    uint32_t up;
    WPARAM wParam;
    uint32_t bit;
    int32_t entry;
  };
  // In a window class that asks for double clicks, the second quick press arrives as a DBLCLK
  // message instead of a DOWN one, so it must count as a press. The extra buttons share their
  // messages and are told apart by the high word of wParam, 1 or 2.
  const SCase cases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 0, kMouseBitLeft, kKeyMouseLeft},
      {WM_LBUTTONDBLCLK, WM_LBUTTONUP, 0, kMouseBitLeft, kKeyMouseLeft},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, 0, kMouseBitRight, kKeyMouseRight},
      {WM_MBUTTONDBLCLK, WM_MBUTTONUP, 0, kMouseBitMiddle, kKeyMouseMiddle},
      {WM_XBUTTONDOWN, WM_XBUTTONUP, highWord(1), kMouseBitExtra1, kKeyMouseExtra1},
      {WM_XBUTTONDOWN, WM_XBUTTONUP, highWord(2), kMouseBitExtra2, kKeyMouseExtra2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.entry);
    reset();
    mouseIdleTime = 2.0f;
    feed(c.down, c.wParam, point(5, 6));
    EXPECT_EQ(mouseButtonBits, c.bit);
    EXPECT_EQ(g_keyStates[c.entry], 1);
    EXPECT_EQ(mouseIdleTime, 0.0f);
    feed(c.up, c.wParam, point(5, 6));
    // Let go in the step that pressed it: the bit, as the entry, is seen
    // by this step and cleared by the next.
    EXPECT_EQ(mouseButtonBits, c.bit);
    EXPECT_EQ(g_keyStates[c.entry], 1);
    releasePendingKeys();
    EXPECT_EQ(mouseButtonBits, 0u);
    EXPECT_EQ(g_keyStates[c.entry], 0);
    // Pressed in one step and let go in a later one: cleared at once.
    feed(c.down, c.wParam, point(5, 6));
    // This step separates the press from the release, so the bit drops with the release message
    // itself, while the table entry still waits for the following step.
    releasePendingKeys();
    EXPECT_EQ(mouseButtonBits, c.bit);
    feed(c.up, c.wParam, point(5, 6));
    EXPECT_EQ(mouseButtonBits, 0u);
    releasePendingKeys();
  }
  // A double click of an extra button is ignored.
  reset();
  feed(WM_XBUTTONDBLCLK, highWord(1), point(5, 6));
  EXPECT_EQ(mouseButtonBits, 0u);
  EXPECT_EQ(g_keyStates[kKeyMouseExtra1], 0);
}

TEST_F(KeyStateTest, OnlyTheMainWindowMovesTheCursor) {
  g_mainWindowHandle = fakeMainWindow();
  feed(WM_MOUSEMOVE, 0, point(300, 200), fakeMainWindow());
  EXPECT_EQ(cursorX, 300);
  EXPECT_EQ(cursorY, 200);
  feed(WM_LBUTTONDOWN, 0, point(10, 20), reinterpret_cast<HWND>(static_cast<uintptr_t>(0x90002)));
  EXPECT_EQ(cursorX, 300);
  EXPECT_EQ(cursorY, 200);
  // The position is read unsigned, as the message carries it.
  feed(WM_MOUSEMOVE, 0, point(-1, 7), fakeMainWindow());
  // The -1 was packed as 0xFFFF; a signed reading would give -1 here instead of 65535.
  EXPECT_EQ(cursorX, 65535);
  EXPECT_EQ(cursorY, 7);
}

TEST_F(KeyStateTest, KeyMessagesRestartTheKeyboardIdleTime) {
  keyboardIdleTime = 9.0f;
  key(0x10, true);
  EXPECT_EQ(keyboardIdleTime, 0.0f);
  keyboardIdleTime = 9.0f;
  key(0x10, false);
  EXPECT_EQ(keyboardIdleTime, 0.0f);
}

TEST_F(KeyStateTest, TypedCharactersQueueInTheRing) {
  feed(WM_CHAR, 'h', 1);
  feed(WM_CHAR, 0x100, 1);  // low byte 0: nothing typed
  feed(WM_CHAR, 0x169, 1);  // only the low byte counts
  // This has to be an ASSERT: reading an empty ring runs input steps until a character or a quit
  // arrives, so going on after a failure could hang the test.
  ASSERT_TRUE(hasTypedChar());
  EXPECT_EQ(readTypedChar(), 'h');
  EXPECT_EQ(readTypedChar(), 'i');
  EXPECT_FALSE(hasTypedChar());
}

TEST_F(KeyStateTest, TheTwentiethCharacterDropsTheOldest) {
  const std::string typed = "abcdefghijklmnopqrst";  // 20 characters
  for (char c : typed) pushTypedChar(c);
  std::string read;
  while (hasTypedChar()) read += static_cast<char>(readTypedChar());
  // With 20 slots and room for 19 characters, the 20th push drops the 'a' and leaves "b" to "t".
  EXPECT_EQ(read, typed.substr(1));
  // 19 fit without loss.
  for (char c : typed.substr(0, 19)) pushTypedChar(c);
  read.clear();
  while (hasTypedChar()) read += readChar();
  EXPECT_EQ(read, typed.substr(0, 19));
}

TEST_F(KeyStateTest, TranslationRaisesOnlyLowerCaseLetters) {
  // The backquote and '{' sit just outside 'a' to 'z', so a range check off by one shows up. The
  // byte 0xE9 is negative where char is signed and must come through unchanged.
  const std::string in = "az{`AZ09\xE9";
  for (char c : in) pushTypedChar(c);
  std::string out;
  while (hasTypedChar()) out += static_cast<char>(readTypedCharTranslated());
  EXPECT_EQ(out, "AZ{`AZ09\xE9");
}

TEST_F(KeyStateTest, ReadingAnEmptyRingAnswersZeroWhenQuitting) {
  quitRequested = 1;
  EXPECT_EQ(readTypedChar(), 0);
  pushTypedChar('x');
  // A character already waiting is still delivered while quitting; the quit only ends the wait on
  // an empty ring.
  EXPECT_EQ(readTypedChar(), 'x');
}

TEST_F(KeyStateTest, ClearsForgetWhatTheirNamesSay) {
  key(0x1E, true);
  pushTypedChar('q');
  mouseButtonBits = kMouseBitLeft;
  wheelDelta = 120;
  mouseDeltaX = 4;
  mouseDeltaY = -4;
  clearMouseDeltas();
  EXPECT_EQ(mouseButtonBits, 0u);
  EXPECT_EQ(wheelDelta, 0);
  EXPECT_EQ(mouseDeltaX, 0);
  EXPECT_EQ(mouseDeltaY, 0);
  // Clearing the mouse state must leave held keys and typed characters alone; clearKeys below
  // removes those two.
  EXPECT_EQ(g_keyStates[0x1E], 1);
  EXPECT_TRUE(hasTypedChar());
  clearKeys();
  EXPECT_EQ(g_keyStates[0x1E], 0);
  EXPECT_FALSE(hasTypedChar());

  key(0x1E, true);
  pushTypedChar('q');
  wheelDelta = 5;
  clearInputBuffers();
  EXPECT_EQ(g_keyStates[0x1E], 0);
  EXPECT_FALSE(hasTypedChar());
  EXPECT_EQ(wheelDelta, 0);
}

TEST_F(KeyStateTest, SettingTheMousePositionWithoutAWindowOnlyStoresIt) {
  setMousePosition(12, 34);
  EXPECT_EQ(cursorX, 12);
  EXPECT_EQ(cursorY, 34);
}

}  // namespace
