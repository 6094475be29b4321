#pragma once

// Controllers: up to four pads or joysticks, polled once per input step into
// one device-neutral record per controller slot, plus the relative movement of
// the system mouse, the D-pads as arrow keys and the input idle time.
//
// Two device families feed the slots: XInput pads (gamepads, wheels and the
// feedback device of platform/rumble.h) and DirectInput joysticks. The devices
// themselves are reached through the IInputDevices interface of
// sys/input/input_devices.h; the SDL stand-in is used unless a test installs
// its own (setInputDevices).
//
// Every record is normalised the same way: 13 axes in -1..1 (triggers 0..1),
// 32 buttons of which 28..31 are the D-pad, a latch per button that follows
// every change of the button and is cleared by its consumer (platform/
// control_map.h), a short history of state changes per button and the time
// since the controller was last touched.
//
// Threads: main thread only (the input step runs inside the message pump and
// the frame). No locks.

#include <cstdint>

class IInputDevices;

/// The kind of device in a controller slot.
enum EControllerKind : int32_t {
  eControllerKind_None = 0,      ///< empty slot: not polled, ignored by idle time
  eControllerKind_Gamepad = 2,   ///< an XInput gamepad, or a DirectInput joystick the game enabled
  eControllerKind_Wheel = 3,     ///< an XInput wheel; its sticks use the smaller dead zone
  eControllerKind_Feedback = 5,  ///< the XInput feedback device (subtype 13, platform/rumble.h)
};

constexpr int32_t kControllerSlotCount = 4;
constexpr int32_t kControllerAxisCount = 13;
constexpr int32_t kControllerButtonCount = 32;
constexpr int32_t kButtonHistoryLength = 4;

/// Button numbers shared by both device families (see the table in
/// controllers.cpp): 0 Y, 1 B, 2 A, 3 X, 4/5 triggers, 6/7 shoulders, 8 Back,
/// 9 Start, 10/11 stick presses; DirectInput joysticks use 0..27 as their own
/// buttons 0..27. 28..31 are the D-pad (XInput) or the first hat (DirectInput).
constexpr int32_t kButtonY = 0;
constexpr int32_t kButtonB = 1;
constexpr int32_t kButtonA = 2;
constexpr int32_t kButtonX = 3;
constexpr int32_t kButtonLeftTrigger = 4;
constexpr int32_t kButtonRightTrigger = 5;
constexpr int32_t kButtonLeftShoulder = 6;
constexpr int32_t kButtonRightShoulder = 7;
constexpr int32_t kButtonBack = 8;
constexpr int32_t kButtonStart = 9;
constexpr int32_t kButtonLeftStick = 10;
constexpr int32_t kButtonRightStick = 11;
constexpr int32_t kButtonDPadLeft = 28;
constexpr int32_t kButtonDPadRight = 29;
constexpr int32_t kButtonDPadUp = 30;
constexpr int32_t kButtonDPadDown = 31;

/// Axis numbers. XInput: 0 left X, 1 left Y (up negative), 2 right X,
/// 3 left trigger 0..1, 4 right trigger 0..1, 5 right Y (up negative),
/// 6..12 the feedback device's motion (platform/rumble.h).
/// DirectInput: 0 X, 1 Y, 2 Z, 3 Rx, 4 Ry, 5 Rz, 6 slider 0; 7..12 never set.
constexpr int32_t kAxisLeftX = 0;
constexpr int32_t kAxisLeftY = 1;
constexpr int32_t kAxisRightX = 2;
constexpr int32_t kAxisLeftTrigger = 3;
constexpr int32_t kAxisRightTrigger = 4;
constexpr int32_t kAxisRightY = 5;

/// Recent state changes of one button: a ring of four entries. The newest
/// entry (at index) holds the current state and how long it has lasted; older
/// entries follow at index+1, index+2, index+3 (modulo 4).
struct SButtonHistory {
  int32_t states[kButtonHistoryLength];
  float durations[kButtonHistoryLength];  ///< seconds
  int32_t index;                          ///< slot of the newest entry; 3 after a reset

  SButtonHistory();
  /// All states and durations 0, index 3.
  void reset();
};

/// One controller slot. Field order and types follow the engine's record.
struct SControllerState {
  EControllerKind kind;
  int32_t connected;                          ///< 1 when the last poll read the device
  int32_t hasAxis[kControllerAxisCount];      ///< the device reports axis i
  int32_t hasPOV;                             ///< the DirectInput device has a hat
  int32_t buttonCount;                        ///< DirectInput capability (stored only)
  float axes[kControllerAxisCount];           ///< -1..1, triggers 0..1
  int32_t dpadEventX;                         ///< dpadX, copied whenever it changed
  int32_t dpadEventY;                         ///< dpadY, copied whenever it changed
  int32_t latched[kControllerButtonCount];    ///< new state at every change; consumers clear it
  int32_t dpadX;                              ///< -1 left, 0, 1 right
  int32_t dpadPrevX;                          ///< dpadX at the previous poll
  int32_t dpadY;                              ///< -1 up, 0, 1 down
  int32_t dpadPrevY;                          ///< dpadY at the previous poll
  int32_t buttons[kControllerButtonCount];    ///< 0 or 1
  int32_t prevButtons[kControllerButtonCount];  ///< buttons at the previous poll
  SButtonHistory history[kControllerButtonCount];
  float idleTime;                             ///< seconds since the controller was last touched

  /// Clears axes, D-pad fields, latched, current and previous buttons,
  /// histories and idle time; kind, connection and capabilities stay.
  void resetControllerState();
  /// True for an empty slot; otherwise false while the D-pad is off centre,
  /// any button is down or any axis is beyond 0.5 in either direction.
  bool isIdle() const;
  /// Every field zero, the history rings included (index 0): the state of
  /// an empty slot.
  void clear();
};

/// The four controller slots.
extern SControllerState g_controllerStates[kControllerSlotCount];

/// Seconds since a device was opened or a used slot emptied. The keyboard
/// and mouse idle timers beside it (keyboardIdleTime, mouseIdleTime) live in
/// platform/key_state.h; the input step ages all three.
extern float deviceIdleTime;

/// Dead zone of DirectInput axes as a fraction of the half range.
extern float directInputDeadZone;

/// The highest slot whose D-pad produced an arrow-key press in the last input
/// step, -1 for none (and outside D-pad key mode).
extern int32_t lastDPadController;

// --- Start-up and shutdown -------------------------------------------------

/// Opens the device layer, the system mouse and the joysticks of the four
/// slots (finding the XInput pads on the way), then polls once. Called last by
/// the engine start-up.
void initInput();
/// Releases the mouse and the joysticks, empties every slot and closes the
/// device layer. Called first by the engine shutdown.
void shutdownInput();

/// Installs the device layer used from the next initInput on; null restores
/// the SDL stand-in. The caller keeps ownership; the devices must outlive
/// shutdownInput.
void setInputDevices(IInputDevices* devices);
/// The device layer in use (never null).
IInputDevices* getInputDevices();

/// Called whenever the XInput pads were looked for afresh (at start-up), so
/// that the game object rebuilds its control bindings; null for none.
using DefineControlsHook = void (*)();
void setDefineControlsHook(DefineControlsHook hook);

// --- The input step --------------------------------------------------------

/// One input step: idle timers, every controller, the mouse, D-pad keys and
/// rumble. Called by the message pump once per frame and by the game when it
/// needs fresh state.
void pollInput();

/// The mouse motion the system reported since the last read, added to
/// mouseDeltaX/Y (without the released mouse's reset of a new step). The
/// message pump calls it after taking the messages: the motion is counted as
/// the events are taken from the system, so a button's message and the
/// motion that came with it reach the same frame. Its reports, with their
/// moments, go to the input step's (g_inputMoments).
void takeMouseMotion();

/// The frame step an input step advances its timers by: seconds for the idle
/// timers and D-pad repeats, 16.16 fixed point for rumble time-outs.
struct SInputFrameStep {
  float seconds;
  int32_t fixed;
};
using InputFrameStepSource = SInputFrameStep (*)();
/// Installs the source of the frame step (the game base's frame step once it
/// runs, or a test clock); null restores the default, which measures the time
/// since the previous input step on the engine timer, limited to 1/16 s.
void setInputFrameStepSource(InputFrameStepSource source);
/// The frame step of the current input step (read by rumble and the feedback
/// device during pollInput).
SInputFrameStep getInputFrameStep();

// --- Slots -----------------------------------------------------------------

/// Gives the DirectInput joystick of a slot its kind (the game passes
/// eControllerKind_Gamepad), reads its capabilities and polls. Without a
/// joystick in the slot only its button histories are reset.
void setControllerDevice(int32_t slot, EControllerKind kind);
/// Empties a slot: the record is cleared, its rumble stopped, its XInput flag
/// cleared. Emptying a used slot restarts the device idle timer.
void resetController(int32_t slot);
/// Resets the 32 button histories of a slot.
void resetButtonHistory(int32_t slot);
/// Clears the latches of every slot; in D-pad key mode also every key-state
/// entry.
void clearPressedEvents();

/// D-pad key mode: the D-pads (and buttons A and Y) of every slot press the
/// arrow keys (and Enter and Escape) of the key-state table, repeating while
/// held (first after 0.35 s, then every 0.1 s).
void setDPadKeyMapping(bool on);
bool isDPadKeyMappingOn();

/// Zeroes the keyboard, mouse and device timers and every slot's idle time.
void resetInputIdleTime();
/// Seconds since the player last touched anything: the smallest of the
/// keyboard, mouse and device timers and the idle time of every used slot.
float getInputIdleTime();

/// Display names: "(none)" for a negative number, "D-Pad Left", "D-Pad Right",
/// "D-Pad Up", "D-Pad Down" for 28..31, else "Button %d" / "Axis %d" counting
/// from 1. Each returns its own static buffer, overwritten by its next call.
const char* getButtonName(int32_t button);
const char* getAxisName(int32_t axis);

// --- Scaling helpers (exposed for tests) ------------------------------------

/// An XInput thumb value (-32768..32767) in -1..1 with a dead zone dz
/// (fraction of full deflection); full deflection is 32700.
float scaleXInputAxis(int32_t raw, float dz);
/// Stretches a stick position from the circle to the square, so that a full
/// diagonal reads (+-1, +-1); positions within 0.0001 of the centre stay.
void squareStick(float& x, float& y);
/// A DirectInput axis value (0..65535, centre 32767) in lo..hi with
/// directInputDeadZone around the centre.
float scaleDirectInputAxis(int32_t raw, float lo, float hi);
/// The D-pad direction of a hat value in hundredths of a degree (0 up,
/// clockwise); 0xFFFF in the low word means centred (0, 0).
void hatToDPad(uint32_t hat, int32_t* dpadX, int32_t* dpadY);
