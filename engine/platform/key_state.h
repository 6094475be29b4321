#pragma once

// The keyboard and mouse-button state of the game, filled from window
// messages rather than by polling.
//
// Every message the main thread's pump takes off its queue goes through
// feedKeyStateMessage (the message hook, platform/main_window.h), which turns
// key, character and mouse messages into one table of 600 one-byte entries,
// a ring of typed characters, the cursor position, a mouse-button bit mask and
// a wheel accumulator. The controllers (platform/controllers.h) write into the
// same table when the D-pad is mapped to the arrow keys, add the system
// mouse's movement to mouseDeltaX/Y and age the idle timers.
//
// Table index scheme:
//   0-127    keyboard scan codes; with the initial mask 127 an extended key
//            shares the entry of its base scan code (RightCtrl lands on 29).
//   128-511  with setDistinguishExtendedKeys(true) the mask is 511 and an
//            extended key takes its scan code + 256 (RightCtrl 285).
//   340      the key whose masked scan-code word is 93 (the Applications key
//            under the initial mask).
//   512-528  mouse buttons and the two wheel directions (kKeyMouse...).
//
// A release never clears an entry at once: it marks the entry in
// pendingRelease, and the next input step (releasePendingKeys, called first
// by waitWhilePaused) clears the marked entries. A key pressed and released
// between two input steps therefore reads as down for exactly one step.
// The same holds for a mouse button's bit in mouseButtonBits: let go in the
// input step that pressed it, its bit is cleared by the next step.
//
// Beside the table, each entry counts its presses: every fresh key-down (an
// auto-repeat does not count) and every button-down the last input step took
// in. A frame reads them all from one input step to the next, so a key
// pressed and let go between two frames is one press, and two taps between
// two frames are two, where the table alone shows one key down. Readers that
// act once per press take them (takeKeyPress), so no other reader acts on
// the same press; the next input step drops the presses nobody took: a press
// belongs to the frame after it was made, the screen the player saw.
//
// Threads: main thread only, like the pump that fills it. No locks.

#include <cstdint>

struct MSG;

/// Entries of the key-state table and of pendingRelease.
constexpr int32_t kKeyStateCount = 600;
/// Slots of the typed-character ring; at most kTypedCharRingSize - 1 wait.
constexpr int32_t kTypedCharRingSize = 20;

/// keyIndexMask values.
constexpr uint32_t kKeyIndexMaskFolded = 127;
constexpr uint32_t kKeyIndexMaskExtended = 511;

/// Named entries of the table.
enum : int32_t {
  kKeyEscape = 1,
  kKeyEnter = 28,
  kKeyLeftCtrl = 29,
  kKeyLeftShift = 42,
  kKeyRightShift = 54,
  kKeyLeftAlt = 56,
  kKeyUp = 72,
  kKeyLeft = 75,
  kKeyRight = 77,
  kKeyDown = 80,
  kKeyRightCtrl = 285,
  kKeyRightAlt = 312,
  /// Where the key whose masked scan-code word is kKeyIndexApps is stored.
  kKeyIndexApps = 93,
  kKeyAppsEntry = 340,
  kKeyMouseLeft = 512,
  kKeyMouseRight = 513,
  kKeyMouseMiddle = 524,
  kKeyMouseExtra1 = 525,
  kKeyMouseExtra2 = 526,
  kKeyWheelForward = 527,
  kKeyWheelBackward = 528,
};

/// mouseButtonBits bits.
enum : uint32_t {
  kMouseBitLeft = 1u << 0,
  kMouseBitRight = 1u << 1,
  kMouseBitMiddle = 1u << 2,
  kMouseBitExtra1 = 1u << 3,
  kMouseBitExtra2 = 1u << 4,
};

/// 1 while the key or button is down, 0 otherwise. Zero at start.
extern uint8_t g_keyStates[kKeyStateCount];
/// 1 where the entry of the same index is released at the next input step.
extern int32_t pendingRelease[kKeyStateCount];
/// Presses of each entry taken in by the last input step and not yet taken
/// by a reader (at most 255).
extern uint8_t g_keyPresses[kKeyStateCount];
/// kKeyIndexMaskFolded at start; kKeyIndexMaskExtended while extended keys
/// are told apart.
extern uint32_t keyIndexMask;
/// Cursor position in client pixels of the main window, from the last mouse
/// message of the main window.
extern int32_t cursorX;
extern int32_t cursorY;
/// kMouseBit... of the buttons held, from button messages.
extern uint32_t mouseButtonBits;
/// Relative movement of the system mouse, in mouse counts, from the
/// controllers' input step. While the mouse is captured (setMouseCaptured)
/// each step adds to them, so they tell how far the mouse moved since a
/// reader last cleared them; otherwise each step replaces them with its own
/// movement, so a pointer left still reads 0 at the next step.
extern int32_t mouseDeltaX;
extern int32_t mouseDeltaY;
/// Sum of the signed wheel deltas of wheel messages (120 per notch).
extern int32_t wheelDelta;
/// Seconds since the last key message / mouse message (the wheel does not
/// count). Reset here, aged by the controllers' input step.
extern float keyboardIdleTime;
extern float mouseIdleTime;

// ---------------------------------------------------------------- moments
// When the last input step's mouse input came, for a reader that times a
// motion by the hand's own moments rather than by the frames that read it
// (the cast): a frame of a slow machine reads a fifth of a second of the
// hand at once. Times are milliseconds of the window system's message clock
// (MSG::time, getTickCount).

/// One report of the mouse's motion, in the counts of mouseDeltaX/Y.
struct SMouseMotionReport {
  uint32_t time = 0;
  int32_t x = 0;
  int32_t y = 0;
};
constexpr int32_t kMouseMotionReports = 256;
constexpr int32_t kMouseButtonCount = 5;

struct SInputMoments {
  /// The message clock as the last input step began (beginInputStepMoments).
  uint32_t stepTime = 0;
  /// Input steps begun so far.
  uint32_t step = 0;
  /// The motion added to mouseDeltaX/Y since the step began, report by
  /// report, oldest first (the reports past the last slot are added into
  /// it). A device that tells no moments adds motion without reports.
  SMouseMotionReport motion[kMouseMotionReports];
  int32_t motionCount = 0;
  /// Each button's last let-go message (kMouseBit... order: left, right,
  /// middle, extra 1, extra 2): its time and the step that took it (0 for
  /// none since the buffers were last cleared).
  uint32_t buttonUpTime[kMouseButtonCount] = {};
  uint32_t buttonUpStep[kMouseButtonCount] = {};
};
extern SInputMoments g_inputMoments;

/// A new input step: its time is the message clock now, and its motion
/// reports start empty. Called first by takeInputStep.
void beginInputStepMoments();
/// Appends the step's motion reports (as the mouse device gives them).
void addMouseMotionReports(const SMouseMotionReport* reports, int32_t count);
/// Seconds from the message time `time` to the last input step's begin;
/// negative for a time at or after it: the system stamps its events as they
/// are taken from it (SDL 2 as it pumps them, which the step itself does),
/// so such an event's own moment is unknown, somewhere since the step before.
float secondsBeforeInputStep(uint32_t time);
/// True when the button (a kMouseBit... bit) was let go by a message of the
/// last input step; its time in *time.
bool buttonLetGoThisStep(uint32_t bit, uint32_t* time);

/// Key queries made through a reader, so that one part of the game can be
/// cut off from the keyboard without clearing the table for everybody else.
struct SKeyReader {
  uint8_t blocked = 0;

  /// False when blocked; else whether entry key (0..599) is down.
  bool isKeyDown(int32_t key) const;
  /// Reads entry key and sets it to 0 in every case, also when blocked;
  /// true when not blocked and the entry was down. The key's presses of the
  /// frame go with it: the reader has acted on the key.
  bool wasKeyPressed(int32_t key);
  /// The key's presses of this frame not yet taken; 0 when blocked.
  int32_t keyPresses(int32_t key) const;
  /// Takes one press of the key of this frame: true when one was left and
  /// the reader is not blocked (a blocked reader takes nothing).
  bool takeKeyPress(int32_t key);
  /// Either Shift entry (42, 54) down; false when blocked.
  bool isShiftDown() const;
  /// Either Alt entry (56, 312) down; false when blocked.
  bool isAltDown() const;
};

/// Either Ctrl entry (29, 285) down; no reader.
bool isCtrlDown();
/// Entry key := 1 and one press more, as if the key went down (tools that
/// fake a press).
void pressKey(int32_t key);
/// Empties the typed-character ring and sets all 600 entries and their
/// presses to 0.
void clearKeys();
/// keyIndexMask := 511 when on, 127 when off.
void setDistinguishExtendedKeys(bool on);
/// mouseButtonBits, wheelDelta, mouseDeltaX, mouseDeltaY := 0, and the
/// moments of the motion and the buttons are forgotten.
void clearMouseDeltas();
/// clearMouseDeltas, then all 600 entries and their presses := 0, then the
/// ring is emptied.
void clearInputBuffers();
/// cursorX, cursorY := x, y (client pixels); while the application is active
/// the system cursor is moved to that point of the main window too.
void setMousePosition(int32_t x, int32_t y);
/// Captured: the game reads the mouse only as motion (aiming, the rod): the
/// pointer is hidden and held by the system's relative mode, and motion adds
/// up in mouseDeltaX/Y. Released: the pointer shows where the player left it
/// and is never moved; mouseDeltaX/Y hold each input step's own motion. A
/// change reaches the system only while the application is active and the
/// main window exists; otherwise, and when the system refuses, it is tried
/// again at the next call. Released at start.
void setMouseCaptured(bool captured);
bool isMouseCaptured();

/// True when a typed character waits in the ring.
bool hasTypedChar();
/// The next typed character. With an empty ring it runs input steps
/// (waitWhilePaused) until a character arrives, and answers 0 once a quit is
/// requested.
uint8_t readTypedChar();
/// readTypedChar as a signed character.
char readChar();
/// readTypedChar with 'a'..'z' turned into 'A'..'Z'; every other byte as read.
uint8_t readTypedCharTranslated();
/// Read index := write index := 0.
void clearTypedChars();
/// Appends c; when the ring is full the oldest character is dropped.
void pushTypedChar(char c);

/// The key-state feeder: applies one message taken off the main thread's
/// queue (key, character, mouse button, motion and wheel messages; others
/// are ignored). Called by the message hook for removed messages only.
void feedKeyStateMessage(const MSG& message);

/// First part of an input step: clears every entry whose pendingRelease word
/// is 1, then clears all pendingRelease words, and drops the presses the
/// last frame did not take.
void releasePendingKeys();
