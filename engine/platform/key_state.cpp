/*
 * Turns window messages into input state that the game can poll: a key table with press counts,
 * mouse button bits, the cursor, the wheel and a ring of typed characters. feedKeyStateMessage
 * fills it, and SKeyReader and the free functions read it. A key release only marks its entry;
 * releasePendingKeys clears marked entries between input steps, so a short tap is still seen.
 * beginInputStepMoments numbers and times the steps, which lets button releases and mouse motion
 * be placed within one. The state is in globals without locks, so feeding and reading must not
 * overlap.
 */
#include "platform/key_state.h"

#include "platform/main_window.h"
#include "sys/win32/window_system.h"

// Non-zero while a key counts as down. An entry outlives the key-up message until
// releasePendingKeys runs, but wasKeyPressed can clear it earlier.
uint8_t g_keyStates[kKeyStateCount] = {};
int32_t pendingRelease[kKeyStateCount] = {};
// Presses since the last releasePendingKeys, without auto-repeats, so two quick taps within one
// step can be told from one.
uint8_t g_keyPresses[kKeyStateCount] = {};
uint32_t keyIndexMask = kKeyIndexMaskFolded;
int32_t cursorX = 0;
int32_t cursorY = 0;
uint32_t mouseButtonBits = 0;
int32_t mouseDeltaX = 0;
int32_t mouseDeltaY = 0;
int32_t wheelDelta = 0;
float keyboardIdleTime = 0.0f;
float mouseIdleTime = 0.0f;
SInputMoments g_inputMoments;

namespace {

// Mouse buttons pressed since the last input step, and those of them let go
// in the same step: their bits stay set until the next step, so a click
// shorter than a frame is seen by that frame as the key table sees a tap.
uint32_t g_buttonsPressedThisStep = 0;
uint32_t g_buttonsPendingRelease = 0;

// Equal indices mean an empty ring, so it holds at most kTypedCharRingSize - 1 characters.
uint8_t g_typedChars[kTypedCharRingSize] = {};
int32_t g_typedReadIndex = 0;
int32_t g_typedWriteIndex = 0;

// The table index of a key message: the scan-code word (bits 16-31 of lParam
// as a signed 16-bit value) under keyIndexMask.
int32_t keyIndexOf(LPARAM lParam) {
  // Bit 31 of lParam is set on a key-up, which makes the word negative and fills the upper half
  // with ones. The mask must drop those bits for both messages to reach one entry: 0x001E0001
  // (down) gives 0x1E, 0xC01E0001 (up) gives 0xFFFFC01E before masking.
  const int16_t word = static_cast<int16_t>(static_cast<uint32_t>(lParam) >> 16);
  int32_t index = static_cast<int32_t>(static_cast<uint32_t>(word) & keyIndexMask);
  if (index == kKeyIndexApps) {
    index = kKeyAppsEntry;
  }
  return index;
}

void release(int32_t index) { pendingRelease[index] = 1; }

void countPress(int32_t index) {
  // Stops at 255, because a wrap to 0 would read as no press at all.
  if (g_keyPresses[index] < 255) ++g_keyPresses[index];
}

void clearPresses() {
  for (uint8_t& presses : g_keyPresses) presses = 0;
}

void takeCursor(const MSG& message, int32_t x, int32_t y) {
  // The null test matters before the main window exists: its handle may be null too and would then
  // match a message that belongs to no window.
  if (message.hwnd != nullptr && message.hwnd == g_mainWindowHandle) {
    cursorX = x;
    cursorY = y;
  }
}

void takeCursorFromClientPoint(const MSG& message) {
  takeCursor(message, static_cast<int32_t>(static_cast<uint32_t>(message.lParam) & 0xFFFFu),
             static_cast<int32_t>((static_cast<uint32_t>(message.lParam) >> 16) & 0xFFFFu));
}

void pressBit(uint32_t bit) {
  mouseButtonBits |= bit;
  g_buttonsPressedThisStep |= bit;
  // A new press cancels a release waiting from the same step, so down, up, down leaves the bit set
  // after releasePendingKeys.
  g_buttonsPendingRelease &= ~bit;
}

void releaseBit(uint32_t bit) {
  // A button pressed in this step keeps its bit until releasePendingKeys; one held since an
  // earlier step loses it at once.
  if ((g_buttonsPressedThisStep & bit) != 0) {
    g_buttonsPendingRelease |= bit;
  } else {
    mouseButtonBits &= ~bit;
  }
}

void pressButton(const MSG& message, uint32_t bit, int32_t entry) {
  // The position comes with the click itself, so it is right even if no move message came before
  // it.
  takeCursorFromClientPoint(message);
  pressBit(bit);
  g_keyStates[entry] = 1;
  countPress(entry);
  mouseIdleTime = 0.0f;
}

// The inverse of 1u << i, so 1 gives 0. Zero, several bits together or a bit beyond
// kMouseButtonCount gives -1, which callers test before they use it as an index.
int32_t buttonIndex(uint32_t bit) {
  for (int32_t i = 0; i < kMouseButtonCount; ++i) {
    if (bit == 1u << i) return i;
  }
  return -1;
}

void releaseButton(const MSG& message, uint32_t bit, int32_t entry) {
  takeCursorFromClientPoint(message);
  if (const int32_t i = buttonIndex(bit); i >= 0) {
    g_inputMoments.buttonUpTime[i] = message.time;
    // Storing the step's number spares a reset in each step: buttonLetGoThisStep compares it with
    // the current one.
    g_inputMoments.buttonUpStep[i] = g_inputMoments.step;
  }
  releaseBit(bit);
  release(entry);
  mouseIdleTime = 0.0f;
}

}  // namespace

// The key must be a valid table index; no reader here checks it.
bool SKeyReader::isKeyDown(int32_t key) const { return !blocked && g_keyStates[key] != 0; }

// Reading uses up the press. It does so even while blocked, so that input held back now does not
// come through later. A key still held reads as down again after its next auto-repeat message.
bool SKeyReader::wasKeyPressed(int32_t key) {
  const bool down = g_keyStates[key] != 0;
  g_keyStates[key] = 0;
  g_keyPresses[key] = 0;
  return !blocked && down;
}

int32_t SKeyReader::keyPresses(int32_t key) const { return blocked ? 0 : g_keyPresses[key]; }

// Takes one press at a time and leaves g_keyStates alone. Unlike wasKeyPressed, it keeps the
// presses while blocked.
bool SKeyReader::takeKeyPress(int32_t key) {
  if (blocked || g_keyPresses[key] == 0) return false;
  --g_keyPresses[key];
  return true;
}

bool SKeyReader::isShiftDown() const {
  return !blocked && (g_keyStates[kKeyLeftShift] != 0 || g_keyStates[kKeyRightShift] != 0);
}

bool SKeyReader::isAltDown() const {
  return !blocked && (g_keyStates[kKeyLeftAlt] != 0 || g_keyStates[kKeyRightAlt] != 0);
}

bool isCtrlDown() { return g_keyStates[kKeyLeftCtrl] != 0 || g_keyStates[kKeyRightCtrl] != 0; }

// No release is marked here, so the entry stays set until it is read by wasKeyPressed, cleared, or
// released by a key-up message.
void pressKey(int32_t key) {
  g_keyStates[key] = 1;
  countPress(key);
}

// Leaves the mouse button bits, deltas and wheel as they are; clearInputBuffers resets those too.
void clearKeys() {
  clearTypedChars();
  for (uint8_t& entry : g_keyStates) {
    entry = 0;
  }
  clearPresses();
}

void setDistinguishExtendedKeys(bool on) {
  // Only later messages use the new mask. Change it while no key is held, or the press and the
  // release may reach different entries.
  keyIndexMask = on ? kKeyIndexMaskExtended : kKeyIndexMaskFolded;
}

void beginInputStepMoments() {
  g_inputMoments.stepTime = getTickCount();
  // Goes up before the step's messages are fed, so the releases among them carry the new number.
  ++g_inputMoments.step;
  g_inputMoments.motionCount = 0;
}

void addMouseMotionReports(const SMouseMotionReport* reports, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SInputMoments& m = g_inputMoments;
    if (m.motionCount < kMouseMotionReports) {
      m.motion[m.motionCount++] = reports[i];
    } else {
      // When the list is full, further motion is added to the last report: its timing gets
      // coarser, but the total distance is kept. Extra reports of (1, 0) and (2, 1) add (3, 1) to
      // it.
      m.motion[kMouseMotionReports - 1].x += reports[i].x;
      m.motion[kMouseMotionReports - 1].y += reports[i].y;
    }
  }
}

// Gives -1 for a time at or after the step's start. With stepTime 5 and time 0xFFFFFFFB the
// difference is 10, so the result is 0.01 seconds.
float secondsBeforeInputStep(uint32_t time) {
  // The clock wraps: the difference of two readings is what counts.
  const int32_t before = static_cast<int32_t>(g_inputMoments.stepTime - time);
  return before > 0 ? static_cast<float>(before) / 1000.0f : -1.0f;
}

bool buttonLetGoThisStep(uint32_t bit, uint32_t* time) {
  const int32_t i = buttonIndex(bit);
  // Step 0 stands for no recorded release; clearMouseDeltas writes it to forget earlier ones.
  if (i < 0 || g_inputMoments.buttonUpStep[i] == 0 || g_inputMoments.buttonUpStep[i] != g_inputMoments.step) {
    return false;
  }
  if (time != nullptr) *time = g_inputMoments.buttonUpTime[i];
  return true;
}

void clearMouseDeltas() {
  g_inputMoments.motionCount = 0;
  for (int32_t i = 0; i < kMouseButtonCount; ++i) g_inputMoments.buttonUpStep[i] = 0;
  // A button still held reads as up from here until its next press message.
  mouseButtonBits = 0;
  g_buttonsPendingRelease = 0;
  wheelDelta = 0;
  mouseDeltaX = 0;
  mouseDeltaY = 0;
}

void clearInputBuffers() {
  clearMouseDeltas();
  for (uint8_t& entry : g_keyStates) {
    entry = 0;
  }
  clearPresses();
  clearTypedChars();
}

void setMousePosition(int32_t x, int32_t y) {
  cursorX = x;
  cursorY = y;
  // The game's own position is set in any case, but the system pointer is moved only while the
  // game is active, so it is not pulled away from another program. setCursorPos takes screen
  // coordinates, hence the conversion.
  if (isAppActive() && isWindow(g_mainWindowHandle)) {
    POINT point = {x, y};
    clientToScreen(g_mainWindowHandle, &point);
    setCursorPos(point.x, point.y);
  }
}

namespace {
// What the game asked for; the next variable is what the system last accepted. They differ while
// the game is inactive or after a refused change.
bool g_mouseCaptured = false;
bool g_systemMouseCaptured = false;
}  // namespace

void setMouseCaptured(bool captured) {
  g_mouseCaptured = captured;
  if (captured == g_systemMouseCaptured || !isAppActive() || !isWindow(g_mainWindowHandle)) return;
  // After a failure the accepted state stays as it was, so a later call with the same value tries
  // again.
  if (setRelativeMouseMode(captured)) g_systemMouseCaptured = captured;
}

bool isMouseCaptured() { return g_mouseCaptured; }

bool hasTypedChar() { return g_typedReadIndex != g_typedWriteIndex; }

// Waits until a character is there. It returns 0 when quitting, which can't be confused with typed
// input, as feedKeyStateMessage does not queue 0.
uint8_t readTypedChar() {
  while (!hasTypedChar()) {
    if (quitRequested) {
      return 0;
    }
    waitWhilePaused();
  }
  const uint8_t character = g_typedChars[g_typedReadIndex];
  g_typedReadIndex = (g_typedReadIndex + 1) % kTypedCharRingSize;
  return character;
}

char readChar() { return static_cast<char>(readTypedChar()); }

uint8_t readTypedCharTranslated() {
  // Only the letters a to z change, 'q' to 'Q' for example; accented letters and other bytes pass
  // through.
  const uint8_t character = readTypedChar();
  return character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 'a' + 'A')
                                              : character;
}

void clearTypedChars() {
  g_typedReadIndex = 0;
  g_typedWriteIndex = 0;
}

void pushTypedChar(char c) {
  g_typedChars[g_typedWriteIndex] = static_cast<uint8_t>(c);
  g_typedWriteIndex = (g_typedWriteIndex + 1) % kTypedCharRingSize;
  // The ring has become full: the oldest character is dropped, since equal indices would make it
  // look empty.
  if (g_typedWriteIndex == g_typedReadIndex) {
    g_typedReadIndex = (g_typedReadIndex + 1) % kTypedCharRingSize;
  }
}

void feedKeyStateMessage(const MSG& message) {
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const int32_t index = keyIndexOf(message.lParam);
      // Set for auto-repeats as well, which brings back a held key that wasKeyPressed has cleared.
      g_keyStates[index] = 1;
      // Bit 30, the key's previous state, marks an auto-repeat: the key is
      // held, not pressed again.
      if ((static_cast<uint32_t>(message.lParam) & (1u << 30)) == 0) countPress(index);
      keyboardIdleTime = 0.0f;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const int32_t index = keyIndexOf(message.lParam);
      // Windows does not tell reliably which Shift was let go while both
      // were held, so the release of either releases both.
      if (index == kKeyLeftShift || index == kKeyRightShift) {
        release(kKeyLeftShift);
        release(kKeyRightShift);
      } else {
        release(index);
      }
      keyboardIdleTime = 0.0f;
      break;
    }
    case WM_CHAR:
      if ((message.wParam & 0xFFu) != 0) {
        pushTypedChar(static_cast<char>(message.wParam & 0xFFu));
      }
      break;
    case WM_MOUSEMOVE:
      takeCursorFromClientPoint(message);
      mouseIdleTime = 0.0f;
      break;
    case WM_LBUTTONDOWN:
    // Windows sends this in place of the second button-down of a double click, so without it that
    // press would be lost.
    case WM_LBUTTONDBLCLK:
      pressButton(message, kMouseBitLeft, kKeyMouseLeft);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      pressButton(message, kMouseBitRight, kKeyMouseRight);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      pressButton(message, kMouseBitMiddle, kKeyMouseMiddle);
      break;
    case WM_LBUTTONUP:
      releaseButton(message, kMouseBitLeft, kKeyMouseLeft);
      break;
    case WM_RBUTTONUP:
      releaseButton(message, kMouseBitRight, kKeyMouseRight);
      break;
    case WM_MBUTTONUP:
      releaseButton(message, kMouseBitMiddle, kKeyMouseMiddle);
      break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: {
      // The high word of wParam tells which extra button it is; values other than 1 and 2 are
      // ignored.
      const uint32_t which = (static_cast<uint32_t>(message.wParam) >> 16) & 0xFFFFu;
      if (which != 1 && which != 2) {
        break;
      }
      const uint32_t bit = which == 1 ? kMouseBitExtra1 : kMouseBitExtra2;
      const int32_t entry = which == 1 ? kKeyMouseExtra1 : kKeyMouseExtra2;
      if (message.message == WM_XBUTTONDOWN) {
        pressBit(bit);
        g_keyStates[entry] = 1;
        countPress(entry);
      } else {
        releaseBit(bit);
        release(entry);
      }
      mouseIdleTime = 0.0f;
      break;
    }
    case WM_MOUSEWHEEL: {
      // The wheel message carries the cursor in screen coordinates.
      if (message.hwnd != nullptr && message.hwnd == g_mainWindowHandle) {
        // Screen coordinates are signed: on a monitor left of the main one, 0xFFFF means -1 and
        // not 65535.
        POINT point = {
            static_cast<int16_t>(static_cast<uint32_t>(message.lParam) & 0xFFFFu),
            static_cast<int16_t>((static_cast<uint32_t>(message.lParam) >> 16) & 0xFFFFu)};
        if (screenToClient(message.hwnd, &point)) {
          takeCursor(message, point.x, point.y);
        }
      }
      const int16_t delta =
          static_cast<int16_t>((static_cast<uint32_t>(message.wParam) >> 16) & 0xFFFFu);
      // Messages within a step add up, and turns in opposite directions cancel out here, while the
      // two key entries below still record both.
      wheelDelta += delta;
      if (delta > 0) {
        g_keyStates[kKeyWheelForward] = 1;
        // The wheel has no release message, so the release is marked together with the press and
        // the entry lasts until releasePendingKeys.
        pendingRelease[kKeyWheelForward] = 1;
        countPress(kKeyWheelForward);
      } else if (delta < 0) {
        g_keyStates[kKeyWheelBackward] = 1;
        pendingRelease[kKeyWheelBackward] = 1;
        countPress(kKeyWheelBackward);
      }
      break;
    }
    default:
      break;
  }
}

// Call it after the step's input has been read and before the next messages are fed; any earlier
// and a short tap would vanish unseen. Held keys have no mark and stay down, but their press
// counts start again from 0.
void releasePendingKeys() {
  mouseButtonBits &= ~g_buttonsPendingRelease;
  g_buttonsPendingRelease = 0;
  g_buttonsPressedThisStep = 0;
  for (int32_t i = 0; i < kKeyStateCount; ++i) {
    if (pendingRelease[i] == 1) {
      g_keyStates[i] = 0;
    }
    pendingRelease[i] = 0;
  }
  clearPresses();
}
