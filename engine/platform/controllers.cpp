/*
 * Turns controller and mouse input into device-neutral records, arrow-key presses and idle times.
 * initInput must run first: it picks the device layer, opens the devices and makes the first poll.
 * From then on pollInput drives everything: it fixes the frame step, ages the timers, reads each
 * slot through the XInput or the DirectInput path, takes the mouse motion, maps D-pads to keys and
 * updates rumble. Both read paths write the same slot records, so latches, histories and idle
 * times work alike for either family. shutdownInput releases the devices before it closes the
 * layer.
 */
#include "platform/controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/core/seam_registry.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/rumble.h"
#include "platform/timer.h"
#include "sys/input/input_devices.h"

// Device state per slot. A slot is read either as an XInput pad (its XInput
// flag set when the pad was opened) or through its DirectInput joystick, which
// is opened at start-up but polled only once the game gives the slot a kind.
//
// The XInput pads share the slot numbers with the DirectInput slots: pad i is
// slot i. The joystick enumeration skips XInput pads, so one physical pad is
// never read twice.

SControllerState g_controllerStates[kControllerSlotCount];
float deviceIdleTime = 0.0f;
float directInputDeadZone = 0.2f;
int32_t lastDPadController = -1;

namespace {

constexpr float kDPadFirstRepeat = 0.35f;  // seconds until a held direction repeats
constexpr float kDPadNextRepeat = 0.1f;    // seconds between later repeats
constexpr float kXInputStickDeadZone = 0.3f;
constexpr float kWheelStickDeadZone = 0.1f;
constexpr float kTriggerButtonThreshold = 0.3f;
constexpr float kXInputIdleThreshold = 0.5f;
constexpr float kDirectInputIdleThreshold = 0.1f;
constexpr int32_t kMaxFrameStepFixed = 65536 / 16;  // the game's step is limited to 1/16 s

IInputDevices* s_installedDevices = nullptr;  // setInputDevices; null for the SDL stand-in
IInputDevices* s_devices = nullptr;           // the layer in use from initInput to shutdownInput
bool s_directInputOpen = false;  // the "DirectInput object"
IDIDevice* s_mouse = nullptr;
IDIDevice* s_joysticks[kControllerSlotCount] = {};
// A slot whose first GUID word is zero has no joystick. The enumeration also compares against
// these entries so that two slots never take the same device.
SInputGuid s_instanceGuids[kControllerSlotCount] = {};
// Nonzero sends the slot down the XInput path in pollInput. openXInputController sets it only
// after both device queries succeeded, and resetController clears it.
uint8_t s_xinputFlags[kControllerSlotCount] = {};

bool s_dpadKeyMode = false;
// The direction last written to the key table per slot, so that keys are written only when the
// direction differs from it.
int32_t s_dpadMappedX[kControllerSlotCount] = {};
int32_t s_dpadMappedY[kControllerSlotCount] = {};
float s_dpadRepeatTimer[kControllerSlotCount] = {};

InputFrameStepSource s_frameStepSource = nullptr;
SInputFrameStep s_frameStep = {0.0f, 0};
int64_t s_lastStepTicks = 0;

DefineControlsHook s_defineControls = nullptr;

bool isSlot(int32_t slot) { return slot >= 0 && slot < kControllerSlotCount; }

// Dividing by 18 turns timer ticks into 1/65536 s units: 18000 ticks give 1000, about 0.0153 s.
// The first call after a reset has no earlier reading and yields a zero step. The clamp turns a
// timer that ran backwards into 0 and a long stall into 4096, which is 0.0625 s.
SInputFrameStep measureFrameStep() {
  int64_t now = readTimer();
  int64_t ticks = s_lastStepTicks == 0 ? 0 : now - s_lastStepTicks;
  s_lastStepTicks = now;
  int32_t fixed = static_cast<int32_t>(std::clamp<int64_t>(ticks / 18, 0, kMaxFrameStepFixed));
  return {static_cast<float>(fixed) / 65536.0f, fixed};
}

// Takes the pointer by reference and nulls it, so releasing the same variable twice does nothing
// the second time.
void releaseDevice(IDIDevice*& device) {
  if (device != nullptr) {
    device->unacquire();
    device->release();
    device = nullptr;
  }
}

// True while the player touches the controller: D-pad off centre, a button
// down or an axis beyond the threshold.
bool isTouched(const SControllerState& s, float axisThreshold) {
  if (s.dpadX != 0 || s.dpadY != 0) {
    return true;
  }
  for (int32_t b = 0; b < kControllerButtonCount; ++b) {
    if (s.buttons[b] != 0) {
      return true;
    }
  }
  for (int32_t a = 0; a < kControllerAxisCount; ++a) {
    if (std::fabs(s.axes[a]) > axisThreshold) {
      return true;
    }
  }
  return false;
}

// Compares with prevButtons, so the caller must have copied buttons there before the first call of
// a poll. The latch takes the new state on releases too: a press and release with no consumer
// between them leaves 0.
void setButtonState(SControllerState& s, int32_t button, int32_t state) {
  s.buttons[button] = state;
  if (state != s.prevButtons[button]) {
    s.latched[button] = state;
    SButtonHistory& h = s.history[button];
    // The ring runs backwards so that older entries follow at rising indices. From a reset index
    // of 3, successive changes land in 2, 1, 0 and then 3 again, overwriting the oldest entry.
    h.index = h.index == 0 ? kButtonHistoryLength - 1 : h.index - 1;
    h.durations[h.index] = 0.0f;
    h.states[h.index] = state;
  }
}

// Needs dpadPrevX and dpadPrevY saved before the new direction is stored. A return to centre is a
// change as well, so the event fields drop back to 0 on release.
void updateDPadEvents(SControllerState& s) {
  if (s.dpadX != s.dpadPrevX) {
    s.dpadEventX = s.dpadX;
  }
  if (s.dpadY != s.dpadPrevY) {
    s.dpadEventY = s.dpadY;
  }
}

// Runs before the slots are polled, so a controller touched in this step ends it with an idle time
// of 0 rather than dt. Only the newest history entry grows; the older ones keep their final
// durations.
void updateInputIdleTimers(float dt) {
  keyboardIdleTime += dt;
  mouseIdleTime += dt;
  deviceIdleTime += dt;
  for (SControllerState& s : g_controllerStates) {
    if (s.kind == eControllerKind_None) {
      continue;
    }
    s.idleTime += dt;
    for (SButtonHistory& h : s.history) {
      h.durations[h.index] += dt;
    }
  }
}

// Empties the slot first, so a pad that fails either query leaves an empty slot with its XInput
// flag cleared. A subtype other than wheel or feedback stays a plain gamepad.
bool openXInputController(int32_t pad) {
  resetController(pad);
  SXInputCapabilities caps;
  SXInputState state;
  if (!s_devices->xinputGetCapabilities(pad, kXInputFlagGamepad, &caps) ||
      !s_devices->xinputGetState(pad, &state)) {
    return false;
  }
  SControllerState& s = g_controllerStates[pad];
  s.kind = eControllerKind_Gamepad;
  // Covers axes 0 to 5, the two sticks and the triggers.
  for (int32_t a = 0; a <= kAxisRightY; ++a) {
    s.hasAxis[a] = 1;
  }
  s.hasPOV = 1;
  s.connected = 1;
  if (caps.subType == kXInputSubTypeWheel) {
    s.kind = eControllerKind_Wheel;
  } else if (caps.subType == kXInputSubTypeFeedback) {
    s.kind = eControllerKind_Feedback;
    startFeedbackInit();
  }
  bool hasMotors = caps.vibration.leftMotorSpeed != 0 || caps.vibration.rightMotorSpeed != 0;
  g_rumbleTable->bind(pad, hasMotors || s.kind == eControllerKind_Feedback);
  // Opening a device counts as activity, because getInputIdleTime takes the smallest of all
  // timers.
  deviceIdleTime = 0.0f;
  s_xinputFlags[pad] = 1;
  return true;
}

// An already open gamepad keeps its record, so latches and held buttons survive a refresh. A pad
// that does not answer has its slot emptied, but a DirectInput joystick opened there stays open,
// since resetController does not touch s_joysticks. The hook runs last, when the kinds of all
// slots are settled.
void refreshXInputControllers() {
  for (int32_t pad = 0; pad < kXInputPadCount; ++pad) {
    SXInputState state;
    if (s_devices->xinputGetState(pad, &state)) {
      // Wheels and the feedback device are opened afresh at every refresh.
      if (g_controllerStates[pad].kind != eControllerKind_Gamepad) {
        openXInputController(pad);
      }
    } else {
      resetController(pad);
    }
  }
  if (s_defineControls != nullptr) {
    s_defineControls();
  }
}

struct SEnumContext {
  int32_t slot;
};

// Takes the first joystick that no slot holds and that is not an XInput pad. True moves on to the
// next device; false ends the enumeration once the GUID is stored.
bool enumJoystickCallback(const SDIDeviceInstance& device, void* context) {
  int32_t slot = static_cast<SEnumContext*>(context)->slot;
  for (const SInputGuid& taken : s_instanceGuids) {
    if (taken == device.instance) {
      return true;
    }
  }
  if (s_devices->isXInputDevice(device.product)) {
    return true;
  }
  s_instanceGuids[slot] = device.instance;
  return false;
}

// Refreshes the XInput pads first, because a slot taken by one must not search for a joystick. Any
// failure on the way leaves the slot without a joystick. The slot's kind is not set here; that
// waits for setControllerDevice.
void openDirectInputController(int32_t slot) {
  refreshXInputControllers();
  if (s_xinputFlags[slot] == 0 && s_directInputOpen) {
    // Blanked before the search, otherwise the slot's own earlier entry would make the callback
    // skip the same joystick as taken.
    s_instanceGuids[slot] = SInputGuid{};
    SEnumContext context{slot};
    s_devices->enumJoysticks(enumJoystickCallback, &context);
  }
  if (s_instanceGuids[slot].first32() == 0) {
    return;
  }
  // A second start-up must not leak the joystick of the first.
  releaseDevice(s_joysticks[slot]);
  IDIDevice* joystick = s_devices->createJoystick(s_instanceGuids[slot]);
  if (joystick == nullptr) {
    return;
  }
  if (!joystick->setCooperativeLevel(kDICooperativeNonExclusiveBackground) || !joystick->acquire()) {
    joystick->release();
    return;
  }
  s_joysticks[slot] = joystick;
}

void createMouseDevice() {
  if (!s_directInputOpen) {
    return;
  }
  IDIDevice* mouse = s_devices->createMouse();
  if (mouse == nullptr) {
    return;
  }
  // s_mouse is set only once the device is acquired, so a non-null pointer means a mouse that
  // takeMouseMotion can read.
  if (!mouse->setCooperativeLevel(kDICooperativeNonExclusiveBackground) || !mouse->acquire()) {
    mouse->release();
    return;
  }
  s_mouse = mouse;
}

bool pollXInputController(int32_t pad) {
  SXInputState state;
  if (!s_devices->xinputGetState(pad, &state)) {
    return false;
  }
  SControllerState& s = g_controllerStates[pad];
  const SXInputGamepad& g = state.gamepad;
  s.dpadPrevX = s.dpadX;
  // The previous state must be saved before any setButtonState call below, which detects changes
  // against it.
  memcpy(s.prevButtons, s.buttons, sizeof(s.buttons));
  s.connected = 1;
  s.dpadPrevY = s.dpadY;

  float dz = s.kind == eControllerKind_Wheel ? kWheelStickDeadZone : kXInputStickDeadZone;
  s.axes[kAxisRightX] = scaleXInputAxis(g.thumbRX, dz);
  // XInput reports up as positive while the records hold up as negative, hence the sign change on
  // both Y axes.
  s.axes[kAxisRightY] = -scaleXInputAxis(g.thumbRY, dz);
  s.axes[kAxisLeftX] = scaleXInputAxis(g.thumbLX, dz);
  s.axes[kAxisLeftY] = -scaleXInputAxis(g.thumbLY, dz);
  s.axes[kAxisLeftTrigger] = static_cast<float>(g.leftTrigger) / 255.0f;
  s.axes[kAxisRightTrigger] = static_cast<float>(g.rightTrigger) / 255.0f;
  // Runs after the dead zone has been applied to each axis, so a stick at rest is exactly (0, 0)
  // and is left alone.
  squareStick(s.axes[kAxisRightX], s.axes[kAxisRightY]);
  squareStick(s.axes[kAxisLeftX], s.axes[kAxisLeftY]);

  static constexpr struct {
    int32_t button;
    uint16_t bit;
  } kButtonBits[] = {
      {kButtonA, kXInputA},
      {kButtonB, kXInputB},
      {kButtonX, kXInputX},
      {kButtonY, kXInputY},
      {kButtonRightShoulder, kXInputRightShoulder},
      {kButtonLeftShoulder, kXInputLeftShoulder},
      {kButtonStart, kXInputStart},
      {kButtonBack, kXInputBack},
      {kButtonRightStick, kXInputRightThumb},
      {kButtonLeftStick, kXInputLeftThumb},
      {kButtonDPadLeft, kXInputDPadLeft},
      {kButtonDPadRight, kXInputDPadRight},
      {kButtonDPadUp, kXInputDPadUp},
      {kButtonDPadDown, kXInputDPadDown},
  };
  for (const auto& entry : kButtonBits) {
    setButtonState(s, entry.button, (g.buttons & entry.bit) != 0 ? 1 : 0);
  }
  // The triggers double as buttons. With the 0.3 threshold a raw value of 77 (0.302) counts as
  // pressed and 76 (0.298) does not.
  setButtonState(s, kButtonLeftTrigger, s.axes[kAxisLeftTrigger] > kTriggerButtonThreshold ? 1 : 0);
  setButtonState(s, kButtonRightTrigger, s.axes[kAxisRightTrigger] > kTriggerButtonThreshold ? 1 : 0);

  // If opposite directions are reported together, left wins over right and up over down.
  s.dpadX = (g.buttons & kXInputDPadLeft) ? -1 : (g.buttons & kXInputDPadRight) ? 1 : 0;
  s.dpadY = (g.buttons & kXInputDPadUp) ? -1 : (g.buttons & kXInputDPadDown) ? 1 : 0;
  updateDPadEvents(s);

  if (s.kind == eControllerKind_Feedback) {
    updateFeedbackMotion(s, g);
    sendFeedbackCommand(pad);
  }

  // Comes after the motion update so that the check sees this step's values on every axis.
  if (isTouched(s, kXInputIdleThreshold)) {
    s.idleTime = 0.0f;
  }
  return true;
}

void pollDirectInputController(int32_t slot) {
  SControllerState& s = g_controllerStates[slot];
  IDIDevice* joystick = s_joysticks[slot];
  // A joystick without a kind is open but not read, so its record stays as it was until
  // setControllerDevice assigns one.
  if (joystick == nullptr || s.kind == eControllerKind_None) {
    return;
  }
  s.dpadPrevY = s.dpadY;
  s.dpadPrevX = s.dpadX;
  memcpy(s.prevButtons, s.buttons, sizeof(s.buttons));
  // Axes the device lacks are skipped below and therefore read 0 instead of a scaled raw value.
  std::fill(std::begin(s.axes), std::end(s.axes), 0.0f);

  SDIJoyState state;
  if (!joystick->getJoystickState(&state)) {
    s.connected = 0;
    std::fill(std::begin(s.buttons), std::end(s.buttons), 0);
  } else {
    s.connected = 1;
    // The order must match the axis numbers that setControllerDevice uses to fill hasAxis, since
    // one index serves both arrays.
    const int32_t raw[7] = {state.x, state.y, state.z, state.rx, state.ry, state.rz, state.sliders[0]};
    for (int32_t a = 0; a < 7; ++a) {
      if (s.hasAxis[a] != 0) {
        s.axes[a] = scaleDirectInputAxis(raw[a], -1.0f, 1.0f);
      }
    }
    // Stops before button 28: the last four buttons are derived from the hat, so a device's own
    // buttons 28 and up are not read.
    for (int32_t b = 0; b < kButtonDPadLeft; ++b) {
      setButtonState(s, b, state.buttons[b] != 0 ? 1 : 0);
    }
    s.dpadX = 0;
    s.dpadY = 0;
    if (s.hasPOV != 0) {
      hatToDPad(state.povs[0], &s.dpadX, &s.dpadY);
    }
    setButtonState(s, kButtonDPadLeft, s.dpadX < 0 ? 1 : 0);
    setButtonState(s, kButtonDPadRight, s.dpadX > 0 ? 1 : 0);
    setButtonState(s, kButtonDPadUp, s.dpadY < 0 ? 1 : 0);
    setButtonState(s, kButtonDPadDown, s.dpadY > 0 ? 1 : 0);
  }
  updateDPadEvents(s);
  if (isTouched(s, kDirectInputIdleThreshold)) {
    s.idleTime = 0.0f;
  }
}

// While the mouse is captured the deltas are not reset here, so motion adds up until some reader
// clears it.
void pollMouse() {
  // Released, the mouse is a pointer: its motion counts for the step it came
  // in (a menu's hover asks whether it moved), never for a later one.
  if (!isMouseCaptured()) {
    mouseDeltaX = 0;
    mouseDeltaY = 0;
  }
  takeMouseMotion();
}

// Writes the arrow keys (and Enter, Escape) of one slot into the key-state
// table. True when it pressed a key.
bool mapDPadToKeys(int32_t slot, float dt) {
  const SControllerState& s = g_controllerStates[slot];
  if (s.kind == eControllerKind_None) {
    return false;
  }
  if (s.dpadEventX == 0 && s.dpadEventY == 0) {
    // Only a centred D-pad rearms the long delay. Rolling from left to right without passing the
    // centre in a poll presses the new key at once but keeps the running countdown.
    s_dpadRepeatTimer[slot] = kDPadFirstRepeat;
  } else {
    s_dpadRepeatTimer[slot] -= dt;
    if (s_dpadRepeatTimer[slot] <= 0.0f) {
      // Forgetting the mapped direction makes the comparison below press
      // the held direction again.
      s_dpadMappedX[slot] = 0;
      s_dpadMappedY[slot] = 0;
      // The timer is set, not added to, so overshoot is not carried over: with steps of 0.04 s the
      // later repeats come every 0.12 s.
      s_dpadRepeatTimer[slot] = kDPadNextRepeat;
    }
  }
  bool pressed = false;
  if (s.dpadEventX != s_dpadMappedX[slot]) {
    // Both keys of the axis are written together, so switching from left to right releases one as
    // it presses the other, and a centred D-pad releases both.
    g_keyStates[kKeyLeft] = s.dpadEventX < 0 ? 1 : 0;
    g_keyStates[kKeyRight] = s.dpadEventX > 0 ? 1 : 0;
    s_dpadMappedX[slot] = s.dpadEventX;
    pressed = pressed || s.dpadEventX != 0;
  }
  if (s.dpadEventY != s_dpadMappedY[slot]) {
    s_dpadMappedY[slot] = s.dpadEventY;
    g_keyStates[kKeyUp] = s.dpadEventY < 0 ? 1 : 0;
    g_keyStates[kKeyDown] = s.dpadEventY > 0 ? 1 : 0;
    pressed = pressed || s.dpadEventY != 0;
  }
  if (s.buttons[kButtonA] != s.prevButtons[kButtonA]) {
    g_keyStates[kKeyEnter] = s.buttons[kButtonA] != 0 ? 1 : 0;
    pressed = pressed || s.buttons[kButtonA] != 0;
  }
  if (s.buttons[kButtonY] != s.prevButtons[kButtonY]) {
    g_keyStates[kKeyEscape] = s.buttons[kButtonY] != 0 ? 1 : 0;
    pressed = pressed || s.buttons[kButtonY] != 0;
  }
  return pressed;
}

// Every slot is mapped even after one has pressed a key. They share one key table, so the later
// slot's write stands, and the highest slot that pressed is the one remembered.
void updateDPadKeyMapping(float dt) {
  lastDPadController = -1;
  if (!s_dpadKeyMode) {
    return;
  }
  for (int32_t slot = 0; slot < kControllerSlotCount; ++slot) {
    if (mapDPadToKeys(slot, dt)) {
      lastDPadController = slot;
    }
  }
}

}  // namespace

SButtonHistory::SButtonHistory() { reset(); }

void SButtonHistory::reset() {
  std::fill(std::begin(states), std::end(states), 0);
  std::fill(std::begin(durations), std::end(durations), 0.0f);
  index = kButtonHistoryLength - 1;
}

void SControllerState::resetControllerState() {
  std::fill(std::begin(axes), std::end(axes), 0.0f);
  dpadEventX = dpadEventY = 0;
  dpadX = dpadPrevX = dpadY = dpadPrevY = 0;
  std::fill(std::begin(latched), std::end(latched), 0);
  std::fill(std::begin(buttons), std::end(buttons), 0);
  std::fill(std::begin(prevButtons), std::end(prevButtons), 0);
  for (SButtonHistory& h : history) {
    h.reset();
  }
  idleTime = 0.0f;
}

// Uses the 0.5 threshold for either device family, while a DirectInput poll restarts idleTime
// beyond 0.1. A joystick axis at 0.3 therefore keeps idleTime at 0 although this returns true.
bool SControllerState::isIdle() const {
  return kind == eControllerKind_None || !isTouched(*this, kXInputIdleThreshold);
}

void SControllerState::clear() {
  kind = eControllerKind_None;
  connected = 0;
  std::fill(std::begin(hasAxis), std::end(hasAxis), 0);
  hasPOV = 0;
  buttonCount = 0;
  resetControllerState();
  // Cleared to zero as a whole, the history rings included.
  for (SButtonHistory& h : history) {
    h.index = 0;
  }
}

void setInputDevices(IInputDevices* devices) { s_installedDevices = devices; }

// The layer picked by initInput stays in use until shutdownInput, so installing another one
// meanwhile has no effect before the next start-up.
IInputDevices* getInputDevices() {
  if (s_devices != nullptr) {
    return s_devices;
  }
  return s_installedDevices != nullptr ? s_installedDevices : sdlInputDevices();
}

void setDefineControlsHook(DefineControlsHook hook) { s_defineControls = hook; }

void setInputFrameStepSource(InputFrameStepSource source) {
  s_frameStepSource = source;
  // Forgets the last reading, so a return to the measured default starts with a zero step instead
  // of counting the time another source was in charge.
  s_lastStepTicks = 0;
}

// The lambdas read the hook when they are called, not at registration, so hooks installed later
// during start-up are still seen.
const CSeamRegistration kDefineControlsSeam("the controls' definition", [] { return s_defineControls != nullptr; });
const CSeamRegistration kInputStepSeam("the input's frame step", [] { return s_frameStepSource != nullptr; });

SInputFrameStep getInputFrameStep() { return s_frameStep; }

void initInput() {
  s_devices = getInputDevices();
  // Without the DirectInput layer the XInput pads still work; only the mouse
  // and the joysticks stay absent.
  s_directInputOpen = s_devices->open();
  createMouseDevice();
  for (int32_t slot = 0; slot < kControllerSlotCount; ++slot) {
    openDirectInputController(slot);
  }
  pollInput();
}

// A second call, or one without initInput, returns at once. Clearing s_devices at the end makes
// later pollInput calls skip all device reads.
void shutdownInput() {
  if (s_devices == nullptr) {
    return;
  }
  releaseDevice(s_mouse);
  for (int32_t slot = 0; slot < kControllerSlotCount; ++slot) {
    releaseDevice(s_joysticks[slot]);
    s_instanceGuids[slot] = SInputGuid{};
    resetController(slot);
  }
  if (s_directInputOpen) {
    s_devices->close();
    s_directInputOpen = false;
  }
  s_devices = nullptr;
}

void takeMouseMotion() {
  // Without a mouse device or while the application is inactive nothing is read and the deltas
  // stay as they are.
  if (s_mouse == nullptr || !isAppActive()) {
    return;
  }
  SDIMouseState state;
  if (s_mouse->getMouseState(&state)) {
    mouseDeltaX += state.x;
    mouseDeltaY += state.y;
    // The motion's moments, report by report, for the readers that time the
    // hand by them.
    SDIMouseReport reports[kMouseMotionReports];
    const int32_t count = s_mouse->getMouseReports(reports, kMouseMotionReports);
    SMouseMotionReport taken[kMouseMotionReports];
    for (int32_t i = 0; i < count; ++i) taken[i] = {reports[i].time, reports[i].x, reports[i].y};
    addMouseMotionReports(taken, count);
  }
}

void pollInput() {
  // Stored before anything else because the timers, the key repeats and the rumble code all use
  // this one value within the step.
  s_frameStep = s_frameStepSource != nullptr ? s_frameStepSource() : measureFrameStep();
  updateInputIdleTimers(s_frameStep.seconds);
  // Before initInput and after shutdownInput the timers, key mapping and rumble still run, so
  // g_rumbleTable must be valid whenever this is called.
  if (s_devices != nullptr) {
    s_devices->update();
    for (int32_t slot = 0; slot < kControllerSlotCount; ++slot) {
      if (s_xinputFlags[slot] != 0) {
        pollXInputController(slot);
      } else {
        pollDirectInputController(slot);
      }
    }
    pollMouse();
  }
  updateDPadKeyMapping(s_frameStep.seconds);
  g_rumbleTable->updateRumble();
}

// Changes only a slot whose joystick was opened by initInput. The final poll is a complete input
// step for all slots, so it also ages timers and moves every slot's previous state on. With the
// default clock it adds only the time since the last step, so no time is counted twice.
void setControllerDevice(int32_t slot, EControllerKind kind) {
  if (!isSlot(slot)) {
    return;
  }
  resetButtonHistory(slot);
  IDIDevice* joystick = s_joysticks[slot];
  if (joystick == nullptr) {
    return;
  }
  SControllerState& s = g_controllerStates[slot];
  s.kind = kind;
  s.connected = 1;
  std::fill(std::begin(s.hasAxis), std::end(s.hasAxis), 0);
  s.hasPOV = 0;
  if (kind != eControllerKind_None) {
    SDIDevCaps caps;
    if (!joystick->getCapabilities(&caps)) {
      s.connected = 0;
    } else {
      s.hasPOV = caps.povs > 0 ? 1 : 0;
      s.buttonCount = static_cast<int32_t>(caps.buttons);
      joystick->enumAxes(
          [](EDIAxisType type, void* context) {
            // The axis type serves as the index into hasAxis, so types outside X to slider are
            // ignored to keep the write within the first seven entries.
            if (type >= eDIAxis_X && type <= eDIAxis_Slider) {
              static_cast<SControllerState*>(context)->hasAxis[type] = 1;
            }
          },
          &s);
    }
  }
  pollInput();
}

// The joystick and its GUID are kept, so a DirectInput slot emptied here can be given a kind again
// without a new enumeration. g_rumbleTable must exist, as the slot's rumble is set to zero.
void resetController(int32_t slot) {
  if (!isSlot(slot)) {
    return;
  }
  SControllerState& s = g_controllerStates[slot];
  if (s.kind != eControllerKind_None) {
    deviceIdleTime = 0.0f;
  }
  s.clear();
  g_rumbleTable->records[slot].setRumble(0.0f, 0.0f, 0.0f);
  s_xinputFlags[slot] = 0;
}

void resetButtonHistory(int32_t slot) {
  if (!isSlot(slot)) {
    return;
  }
  for (SButtonHistory& h : g_controllerStates[slot].history) {
    h.reset();
  }
}

// Held buttons stay in buttons and prevButtons, so a button still down is not latched again until
// it is released and pressed anew. In key mode the wipe covers keys from the real keyboard too,
// and a held direction reappears with its next repeat.
void clearPressedEvents() {
  for (SControllerState& s : g_controllerStates) {
    std::fill(std::begin(s.latched), std::end(s.latched), 0);
  }
  if (s_dpadKeyMode) {
    memset(g_keyStates, 0, sizeof(g_keyStates));
    memset(g_keyPresses, 0, sizeof(g_keyPresses));
  }
}

void setDPadKeyMapping(bool on) {
  // Turning on a mode that is already on must not restart the repeat timers or forget the mapped
  // directions.
  if (on == s_dpadKeyMode) {
    return;
  }
  s_dpadKeyMode = on;
  std::fill(std::begin(s_dpadMappedX), std::end(s_dpadMappedX), 0);
  std::fill(std::begin(s_dpadMappedY), std::end(s_dpadMappedY), 0);
  // A zero timer means that a direction already held when the mode starts is pressed in the first
  // step, with the next repeat 0.1 s later.
  std::fill(std::begin(s_dpadRepeatTimer), std::end(s_dpadRepeatTimer), 0.0f);
}

bool isDPadKeyMappingOn() { return s_dpadKeyMode; }

void resetInputIdleTime() {
  keyboardIdleTime = 0.0f;
  mouseIdleTime = 0.0f;
  deviceIdleTime = 0.0f;
  for (SControllerState& s : g_controllerStates) {
    s.idleTime = 0.0f;
  }
}

// Empty slots are left out because their idle time is not aged; their 0 would otherwise hold the
// result at 0.
float getInputIdleTime() {
  float idle = std::min(keyboardIdleTime, mouseIdleTime);
  for (const SControllerState& s : g_controllerStates) {
    if (s.kind != eControllerKind_None) {
      idle = std::min(idle, s.idleTime);
    }
  }
  return std::min(idle, deviceIdleTime);
}

const char* getButtonName(int32_t button) {
  static char name[32];
  static const char* const kDPadNames[4] = {"D-Pad Left", "D-Pad Right", "D-Pad Up", "D-Pad Down"};
  if (button < 0) {
    snprintf(name, sizeof(name), "(none)");
  } else if (button >= kButtonDPadLeft && button <= kButtonDPadDown) {
    snprintf(name, sizeof(name), "%s", kDPadNames[button - kButtonDPadLeft]);
  } else {
    // The shown number is one higher than the index, so button 0 reads "Button 1".
    snprintf(name, sizeof(name), "Button %d", button + 1);
  }
  return name;
}

const char* getAxisName(int32_t axis) {
  static char name[32];
  if (axis < 0) {
    snprintf(name, sizeof(name), "(none)");
  } else {
    snprintf(name, sizeof(name), "Axis %d", axis + 1);
  }
  return name;
}

// Subtracting the dead zone before rescaling lets the value rise from 0 at its edge instead of
// jumping. With dz 0.3, raw 16350 is 0.5 of full deflection and gives 0.2 / 0.7, about 0.286. The
// upper clamp is needed because 32767 lies beyond the 32700 taken as full.
float scaleXInputAxis(int32_t raw, float dz) {
  float v = static_cast<float>(raw) / 32700.0f;
  if (v > dz) {
    return std::min((v - dz) / (1.0f - dz), 1.0f);
  }
  if (v < -dz) {
    return (v + dz) / (1.0f - dz);
  }
  return 0.0f;
}

// Scales both components so that the larger one becomes the stick's distance from the centre,
// keeping the direction. (0.6, 0.3) has length 0.671 and becomes about (0.671, 0.335); a push
// along one axis is unchanged. The early return avoids dividing by zero at the centre, and the
// clamp catches sticks that reach past the circle.
void squareStick(float& x, float& y) {
  float len = std::sqrt(x * x + y * y);
  if (len < 0.0001f) {
    return;
  }
  float scale = len / std::max(std::fabs(x), std::fabs(y));
  x = std::clamp(x * scale, -1.0f, 1.0f);
  y = std::clamp(y * scale, -1.0f, 1.0f);
}

// The two halves differ by one count, so each has its own divisor and both 0 and 65535 reach the
// full range. With a dead zone of 0.2 and a range of -1..1, raw 49151 is halfway up: 0.5 - 0.2 =
// 0.3, divided by 0.8 gives 0.375.
float scaleDirectInputAxis(int32_t raw, float lo, float hi) {
  float mid = (lo + hi) / 2.0f;
  float dz = directInputDeadZone;
  float result;
  if (raw >= 32767) {
    float t = static_cast<float>(raw - 32767) / 32768.0f - dz;
    result = t <= 0.0f ? mid : mid + (hi - mid) * t / (1.0f - dz);
  } else {
    float t = static_cast<float>(32767 - raw) / 32767.0f - dz;
    result = t <= 0.0f ? mid : mid - (mid - lo) * t / (1.0f - dz);
  }
  return std::clamp(result, lo, hi);
}

void hatToDPad(uint32_t hat, int32_t* dpadX, int32_t* dpadY) {
  *dpadX = 0;
  *dpadY = 0;
  // Tested first, because a centred value such as 0xFFFF is above 33750 and would otherwise read
  // as up.
  if ((hat & 0xFFFFu) == 0xFFFFu) {
    return;
  }
  // Each direction covers a 45 degree sector centred on it, and up wraps around zero: 33750 to
  // 35999 and 0 to 2250 are up, while 2251 is already up-right.
  if (hat < 2251 || hat >= 33750) {
    *dpadY = -1;
  } else if (hat < 6751) {
    *dpadX = 1;
    *dpadY = -1;
  } else if (hat < 11251) {
    *dpadX = 1;
  } else if (hat < 15751) {
    *dpadX = 1;
    *dpadY = 1;
  } else if (hat < 20251) {
    *dpadY = 1;
  } else if (hat < 24751) {
    *dpadX = -1;
    *dpadY = 1;
  } else if (hat < 29251) {
    *dpadX = -1;
  } else {
    *dpadX = -1;
    *dpadY = -1;
  }
}
