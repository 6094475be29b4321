/*
 * Checks how raw pad, joystick and mouse readings become the game's controller records, key
 * presses and idle timers. The first tests call the scaling, naming and record helpers directly;
 * the fixtures then put raw values into recording devices, run initInput and pollInput, and read
 * the results from the global slots. Devices have to be in place before initInput, and a changed
 * raw value shows up only at the next poll. A DirectInput joystick also needs setControllerDevice
 * to give its slot a kind before it is polled. The recording devices keep count of opens, releases
 * and motor messages, which lets the tests check what went out as well.
 */
#include "platform/controllers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/recording_input_devices.h"
#include "platform/rumble.h"

namespace {

// --- Scaling helpers -------------------------------------------------------

TEST(ControllerScaling, XInputAxisDeadZoneAndFullDeflection) {
  // The size of the reading over 32700, less the dead zone, is stretched over what remains, and
  // the sign is kept. With the wheel's 0.1: 19620 / 32700 = 0.6, and (0.6 - 0.1) / 0.9 gives
  // 0.5556. Output therefore starts from 0 at the edge of the dead zone instead of jumping.
  const struct {
    int32_t raw;
    float dz;
    float expected;
  } cases[] = {
      {0, 0.3f, 0.0f},
      {9810, 0.3f, 0.0f},    // 0.3 of 32700: still inside
      {-9810, 0.3f, 0.0f},
      {21255, 0.3f, 0.5f},   // 0.65: (0.65 - 0.3) / 0.7
      {-21255, 0.3f, -0.5f},
      {32700, 0.3f, 1.0f},
      {32767, 0.3f, 1.0f},   // beyond 32700 is held at 1
      {3270, 0.1f, 0.0f},    // the wheel's dead zone
      {19620, 0.1f, 0.5f / 0.9f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(scaleXInputAxis(c.raw, c.dz), c.expected, 1e-5f) << c.raw << " dz " << c.dz;
  }
  // Compared exactly, because a resting stick must give a true 0 and the tolerance above would let
  // a small drift through.
  EXPECT_EQ(scaleXInputAxis(0, 0.3f), 0.0f);
  // The negative side is not held at -1 here; squareStick limits it.
  EXPECT_LT(scaleXInputAxis(-32768, 0.3f), -1.0f);
}

// The expected values match scaling both parts by the stick's length over its larger part, then
// holding them to 1. For (0.5, 0.5) the length is 0.7071, so the factor is 1.414 and both become
// 0.7071. A stick on one axis has factor 1 and stays as it is.
TEST(ControllerScaling, SquareStickStretchesTheCircleToTheSquare) {
  const struct {
    float x, y, ex, ey;
  } cases[] = {
      {0.70710678f, 0.70710678f, 1.0f, 1.0f},
      {-0.70710678f, 0.70710678f, -1.0f, 1.0f},
      {1.0f, 0.0f, 1.0f, 0.0f},
      {0.0f, -0.5f, 0.0f, -0.5f},
      {0.5f, 0.5f, 0.70710678f, 0.70710678f},
      {1.2f, 1.2f, 1.0f, 1.0f},
      {0.00005f, 0.00005f, 0.00005f, 0.00005f},  // inside 0.0001 of the centre: unchanged
  };
  for (const auto& c : cases) {
    // squareStick rewrites both arguments in place, so it works on copies and the failure text can
    // still show the inputs.
    float x = c.x;
    float y = c.y;
    squareStick(x, y);
    // The tolerance is tight enough for the last row: stretched, 0.00005 would become about
    // 0.00007, which is off by 0.00002 and would fail.
    EXPECT_NEAR(x, c.ex, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-5f) << c.x << "," << c.y;
  }
}

TEST(ControllerScaling, DirectInputAxisRangeAndDeadZone) {
  // scaleDirectInputAxis takes its dead zone from this global and not from an argument, so it must
  // be set before the table runs.
  directInputDeadZone = 0.2f;
  const struct {
    int32_t raw;
    float expected;
  } cases[] = {
      {32767, 0.0f},
      {65535, 1.0f},
      {0, -1.0f},
      {32767 + 6553, 0.0f},  // 20% of the half range: still the dead zone
      {32767 - 6553, 0.0f},
      {32767 + 16384 + 3277, 0.5f + 0.0001f},
      {70000, 1.0f},   // held to the range
      {-5, -1.0f},
  };
  for (const auto& c : cases) {
    // The centre 32767 is not the exact middle of 0 to 65535, so in-between values are slightly
    // off. For 32767 + 19661 the offset is 0.6 of the half range, and (0.6 - 0.2) / 0.8 is 0.5.
    // The centre, the ends and the dead zone's edges must be exact and are checked again below.
    EXPECT_NEAR(scaleDirectInputAxis(c.raw, -1.0f, 1.0f), c.expected, 2e-4f) << c.raw;
  }
  EXPECT_EQ(scaleDirectInputAxis(32767, -1.0f, 1.0f), 0.0f);
  EXPECT_EQ(scaleDirectInputAxis(65535, -1.0f, 1.0f), 1.0f);
  EXPECT_EQ(scaleDirectInputAxis(0, -1.0f, 1.0f), -1.0f);
  EXPECT_EQ(scaleDirectInputAxis(32767 + 6553, -1.0f, 1.0f), 0.0f);
  EXPECT_EQ(scaleDirectInputAxis(32767 - 6553, -1.0f, 1.0f), 0.0f);
  // Another range: mid 5, dead zone around it.
  EXPECT_EQ(scaleDirectInputAxis(32767, 0.0f, 10.0f), 5.0f);
  EXPECT_EQ(scaleDirectInputAxis(65535, 0.0f, 10.0f), 10.0f);
}

TEST(ControllerScaling, HatSectors) {
  // Angles are hundredths of a degree, clockwise from up, and y is -1 for up. A sector spans 45
  // degrees around its direction, so up ends at 2250 and up-right starts at 2251. On the far side
  // of the circle 33750 already belongs to up. A low word of 0xFFFF means centred whatever the
  // high word holds, hence 0x1FFFF.
  const struct {
    uint32_t hat;
    int32_t x, y;
  } cases[] = {
      {0, 0, -1},       {2250, 0, -1},   {2251, 1, -1},   {6750, 1, -1},  {6751, 1, 0},
      {9000, 1, 0},     {11250, 1, 0},   {11251, 1, 1},   {15750, 1, 1},  {15751, 0, 1},
      {18000, 0, 1},    {20250, 0, 1},   {20251, -1, 1},  {24750, -1, 1}, {24751, -1, 0},
      {27000, -1, 0},   {29250, -1, 0},  {29251, -1, -1}, {33749, -1, -1}, {33750, 0, -1},
      {35999, 0, -1},   {0xFFFF, 0, 0},  {0xFFFFFFFF, 0, 0}, {0x1FFFF, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from 7 shows that both outputs are written even for a centred hat; a skipped write
    // would leave the 7 behind.
    int32_t x = 7;
    int32_t y = 7;
    hatToDPad(c.hat, &x, &y);
    EXPECT_EQ(x, c.x) << c.hat;
    EXPECT_EQ(y, c.y) << c.hat;
  }
}

TEST(ControllerNames, ButtonAndAxisNames) {
  // Names count from 1 while indexes count from 0. Indexes 28 to 31 are the d-pad in the order
  // left, right, up, down, and numbering resumes at 32. A negative index means unassigned.
  EXPECT_STREQ(getButtonName(-1), "(none)");
  EXPECT_STREQ(getButtonName(0), "Button 1");
  EXPECT_STREQ(getButtonName(27), "Button 28");
  EXPECT_STREQ(getButtonName(28), "D-Pad Left");
  EXPECT_STREQ(getButtonName(29), "D-Pad Right");
  EXPECT_STREQ(getButtonName(30), "D-Pad Up");
  EXPECT_STREQ(getButtonName(31), "D-Pad Down");
  EXPECT_STREQ(getButtonName(32), "Button 33");
  EXPECT_STREQ(getAxisName(-5), "(none)");
  EXPECT_STREQ(getAxisName(0), "Axis 1");
  EXPECT_STREQ(getAxisName(12), "Axis 13");
  // One static buffer each: the next call overwrites the text.
  const char* first = getButtonName(3);
  // A caller that needs two names at once has to copy the first: the pointer still points to the
  // shared buffer, which now holds the name of button 4.
  getButtonName(4);
  EXPECT_STREQ(first, "Button 5");
}

TEST(ControllerRecords, ConstructionAndResets) {
  SButtonHistory h;
  // The index marks the newest entry and moves downwards as changes are recorded, so a fresh ring
  // starts at the top.
  EXPECT_EQ(h.index, 3);
  SControllerState s;
  s.clear();
  s.kind = eControllerKind_Gamepad;
  s.connected = 1;
  s.axes[3] = 0.7f;
  s.buttons[5] = 1;
  s.prevButtons[5] = 1;
  s.latched[5] = 1;
  s.dpadX = 1;
  s.dpadEventY = -1;
  s.idleTime = 4.0f;
  s.history[5].index = 1;
  EXPECT_FALSE(s.isIdle());
  // Resets the readings and keeps the slot's identity: kind and connected survive, and the history
  // index returns to 3. Clearing the whole record, as opening or resetting a slot does, loses the
  // kind and leaves the index at 0.
  s.resetControllerState();
  EXPECT_EQ(s.kind, eControllerKind_Gamepad);
  EXPECT_EQ(s.connected, 1);
  EXPECT_EQ(s.axes[3], 0.0f);
  EXPECT_EQ(s.buttons[5], 0);
  EXPECT_EQ(s.prevButtons[5], 0);
  EXPECT_EQ(s.latched[5], 0);
  EXPECT_EQ(s.dpadX, 0);
  EXPECT_EQ(s.dpadEventY, 0);
  EXPECT_EQ(s.idleTime, 0.0f);
  EXPECT_EQ(s.history[5].index, 3);
  EXPECT_TRUE(s.isIdle());
}

TEST(ControllerRecords, IsIdleThresholds) {
  SControllerState s;
  s.clear();
  s.axes[0] = 0.9f;
  EXPECT_TRUE(s.isIdle()) << "an empty slot is always idle";
  s.kind = eControllerKind_Gamepad;
  EXPECT_FALSE(s.isIdle());
  // The limit itself still counts as idle; an axis has to go beyond 0.5 in size.
  s.axes[0] = 0.5f;
  EXPECT_TRUE(s.isIdle());
  // A high index and a negative value: the scan must reach past the six axes that a pad fills, and
  // must compare sizes, not signed values.
  s.axes[12] = -0.51f;
  EXPECT_FALSE(s.isIdle());
  s.axes[12] = 0.0f;
  s.dpadY = 1;
  EXPECT_FALSE(s.isIdle());
  s.dpadY = 0;
  s.buttons[31] = 1;
  EXPECT_FALSE(s.isIdle());
}

// --- XInput pads through the recording devices -----------------------------

class XInputControllerTest : public InputTestBase {
 protected:
  // The two ends of a poll. Tests write raw values through pad0, call pollInput, and read the
  // outcome through slot0. Both are references, so nothing has to be stored back.
  SXInputGamepad& pad0() { return devices.pads[0].state.gamepad; }
  SControllerState& slot0() { return g_controllerStates[0]; }
};

TEST_F(XInputControllerTest, StartUpFindsPadsAndBindsRumble) {
  devices.plugPad(0);
  // The last argument takes the motors away. The pad has number 2 and lands in slot 2, so slot 1
  // stays empty instead of being filled from above.
  devices.plugPad(2, kXInputSubTypeGamepad, false);
  initInput();
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].connected, 1);
  for (int32_t a = 0; a < kControllerAxisCount; ++a) {
    // Two sticks and two triggers make six axes; the rest of the record's axes exist for
    // joysticks.
    EXPECT_EQ(g_controllerStates[0].hasAxis[a], a < 6 ? 1 : 0) << a;
  }
  EXPECT_EQ(g_controllerStates[0].hasPOV, 1);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_None);
  EXPECT_EQ(g_controllerStates[2].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_rumbleTable->records[0].enabled, 1);
  EXPECT_EQ(g_rumbleTable->records[0].controller, 0);
  // A pad without motors has no rumble.
  EXPECT_EQ(g_rumbleTable->records[2].enabled, 0);
  EXPECT_EQ(g_rumbleTable->records[2].controller, -1);
  EXPECT_EQ(devices.openCount, 1);
}

TEST_F(XInputControllerTest, SubtypesGiveWheelAndFeedbackKinds) {
  devices.plugPad(0, kXInputSubTypeWheel);
  devices.plugPad(1, kXInputSubTypeFeedback, false);
  initInput();
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Wheel);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_Feedback);
  // The feedback device is bound even without motors.
  EXPECT_EQ(g_rumbleTable->records[1].enabled, 1);
  EXPECT_EQ(g_rumbleTable->records[1].controller, 1);
}

TEST_F(XInputControllerTest, WheelSticksUseTheSmallerDeadZone) {
  devices.plugPad(0, kXInputSubTypeWheel);
  devices.plugPad(1);
  initInput();
  // 6540 / 32700 = 0.2 lies outside the wheel's 0.1 dead zone and inside the gamepad's 0.3, so the
  // same raw value moves one slot and not the other.
  devices.pads[0].state.gamepad.thumbLX = 6540;  // 0.2 of full deflection
  devices.pads[1].state.gamepad.thumbLX = 6540;
  pollInput();
  EXPECT_NEAR(g_controllerStates[0].axes[kAxisLeftX], (0.2f - 0.1f) / 0.9f, 1e-5f);
  EXPECT_EQ(g_controllerStates[1].axes[kAxisLeftX], 0.0f);
}

TEST_F(XInputControllerTest, FullDiagonalReadsTheSquareCorner) {
  devices.plugPad(0);
  initInput();
  // XInput's Y grows upwards while the slot's Y grows downwards, so 32767 must come out as -1. The
  // right stick's -32768 scales to slightly beyond -1, and squareStick brings it back to exactly
  // -1.
  pad0().thumbLX = 32767;
  pad0().thumbLY = 32767;  // up and right
  pad0().thumbRX = -32768;
  pad0().thumbRY = -32768;  // down and left
  pollInput();
  EXPECT_EQ(slot0().axes[kAxisLeftX], 1.0f);
  EXPECT_EQ(slot0().axes[kAxisLeftY], -1.0f);
  EXPECT_EQ(slot0().axes[kAxisRightX], -1.0f);
  EXPECT_EQ(slot0().axes[kAxisRightY], 1.0f);

  pad0() = SXInputGamepad{};
  // 9000 / 32700 = 0.275, just inside the dead zone on both axes. The stick's length on the
  // diagonal would be about 0.39, so this also shows that the dead zone is applied to each axis by
  // itself.
  pad0().thumbLX = 9000;
  pad0().thumbLY = -9000;
  pollInput();
  EXPECT_EQ(slot0().axes[kAxisLeftX], 0.0f);
  EXPECT_EQ(slot0().axes[kAxisLeftY], 0.0f);
}

TEST_F(XInputControllerTest, ButtonsTriggersAndDPad) {
  devices.plugPad(0);
  initInput();
  const struct {
    uint16_t bits;
    int32_t button;
  } cases[] = {
      {kXInputY, kButtonY},
      {kXInputB, kButtonB},
      {kXInputA, kButtonA},
      {kXInputX, kButtonX},
      {kXInputLeftShoulder, kButtonLeftShoulder},
      {kXInputRightShoulder, kButtonRightShoulder},
      {kXInputBack, kButtonBack},
      {kXInputStart, kButtonStart},
      {kXInputLeftThumb, kButtonLeftStick},
      {kXInputRightThumb, kButtonRightStick},
      {kXInputDPadLeft, kButtonDPadLeft},
      {kXInputDPadRight, kButtonDPadRight},
      {kXInputDPadUp, kButtonDPadUp},
      {kXInputDPadDown, kButtonDPadDown},
  };
  for (const auto& c : cases) {
    pad0().buttons = c.bits;
    pollInput();
    // The whole array is checked for a single raw bit, so a bit that also set a neighbouring
    // button, or one of the trigger buttons, would be caught.
    for (int32_t b = 0; b < kControllerButtonCount; ++b) {
      EXPECT_EQ(slot0().buttons[b], b == c.button ? 1 : 0) << "bits " << c.bits << " button " << b;
    }
    pad0().buttons = 0;
    pollInput();
  }

  // Triggers: axis 3/4 = value / 255, and buttons 4/5 above 0.3.
  pad0().leftTrigger = 77;   // 0.302
  pad0().rightTrigger = 76;  // 0.298
  pollInput();
  EXPECT_NEAR(slot0().axes[kAxisLeftTrigger], 77.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(slot0().axes[kAxisRightTrigger], 76.0f / 255.0f, 1e-6f);
  EXPECT_EQ(slot0().buttons[kButtonLeftTrigger], 1);
  EXPECT_EQ(slot0().buttons[kButtonRightTrigger], 0);
  pad0().rightTrigger = 255;
  pollInput();
  EXPECT_EQ(slot0().axes[kAxisRightTrigger], 1.0f);
  EXPECT_EQ(slot0().buttons[kButtonRightTrigger], 1);

  // D-pad directions; left wins over right and up over down.
  const struct {
    uint16_t bits;
    int32_t x, y;
  } dpad[] = {
      {kXInputDPadLeft, -1, 0},
      {kXInputDPadRight | kXInputDPadDown, 1, 1},
      {kXInputDPadLeft | kXInputDPadRight, -1, 0},
      {kXInputDPadUp | kXInputDPadDown, 0, -1},
      {0, 0, 0},
  };
  for (const auto& c : dpad) {
    pad0().buttons = c.bits;
    pollInput();
    EXPECT_EQ(slot0().dpadX, c.x) << c.bits;
    EXPECT_EQ(slot0().dpadY, c.y) << c.bits;
  }
}

TEST_F(XInputControllerTest, LatchesFollowEveryChange) {
  devices.plugPad(0);
  initInput();
  pad0().buttons = kXInputA;
  pollInput();
  EXPECT_EQ(slot0().latched[kButtonA], 1);
  // prevButtons holds the state of the poll before, so it follows buttons one poll late: 0 on the
  // poll that sees the press, 1 on the next.
  EXPECT_EQ(slot0().prevButtons[kButtonA], 0);
  // Done by hand here; in play a reader such as consumePress takes the latch.
  slot0().latched[kButtonA] = 0;  // consumed
  pollInput();
  EXPECT_EQ(slot0().latched[kButtonA], 0) << "a held button does not latch again";
  EXPECT_EQ(slot0().prevButtons[kButtonA], 1);

  // A release clears a latch nobody consumed.
  pad0().buttons = kXInputB;
  pollInput();
  EXPECT_EQ(slot0().latched[kButtonB], 1);
  pad0().buttons = 0;
  pollInput();
  EXPECT_EQ(slot0().latched[kButtonB], 0);

  // Pressed and released between two polls: never seen.
  pad0().buttons = kXInputX;
  pad0().buttons = 0;
  pollInput();
  EXPECT_EQ(slot0().latched[kButtonX], 0);
  EXPECT_EQ(slot0().buttons[kButtonX], 0);
}

TEST_F(XInputControllerTest, HistoryRecordsChangesAndTheirDurations) {
  devices.plugPad(0);
  initInput();
  SButtonHistory& h = slot0().history[kButtonA];
  // Opening a pad clears its record to zero, the history rings included.
  ASSERT_EQ(h.index, 0);
  setTestFrameStep(65536 / 4);  // 0.25 s
  // The step adds to the newest entry before changes are looked at. Quarters of a second add up
  // exactly in binary, which is why the durations can be compared with EXPECT_EQ.
  pollInput();
  EXPECT_EQ(h.durations[0], 0.25f);

  pad0().buttons = kXInputA;
  pollInput();  // ages the newest entry, then records the press before it
  EXPECT_EQ(h.index, 3) << "the ring wraps from 0 to 3";
  EXPECT_EQ(h.states[3], 1);
  EXPECT_EQ(h.durations[3], 0.0f);
  EXPECT_EQ(h.states[0], 0);
  EXPECT_EQ(h.durations[0], 0.5f);
  pollInput();
  pollInput();
  EXPECT_EQ(h.durations[3], 0.5f);

  // Three more changes go into entries 2, 1 and 0. The release first ages entry 3 from 0.5 to
  // 0.75; the press ages entry 2 to 0.25 and the last release ages entry 1 to 0.25. The new entry
  // 0 overwrites the oldest one and starts at 0, so reading from index 0 upwards goes from newest
  // to oldest.
  pad0().buttons = 0;
  pollInput();
  pad0().buttons = kXInputA;
  pollInput();
  pad0().buttons = 0;
  pollInput();
  EXPECT_EQ(h.index, 0);
  const int32_t states[4] = {0, 1, 0, 1};
  const float durations[4] = {0.0f, 0.25f, 0.25f, 0.75f};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h.states[i], states[i]) << i;
    EXPECT_EQ(h.durations[i], durations[i]) << i;
  }
  // Only the newest entry ages.
  pollInput();
  EXPECT_EQ(h.durations[0], 0.25f);
  EXPECT_EQ(h.durations[1], 0.25f);

  resetButtonHistory(0);
  // Back to 3 as in a newly built ring, not the 0 that opening the pad left.
  EXPECT_EQ(h.index, 3);
  EXPECT_EQ(h.states[1], 0);
  EXPECT_EQ(h.durations[3], 0.0f);
}

TEST_F(XInputControllerTest, FailedReadLeavesTheRecordAsItWas) {
  devices.plugPad(0);
  initInput();
  pad0().buttons = kXInputA;
  pad0().thumbLX = 32767;
  pollInput();
  SControllerState before = slot0();
  devices.pads[0].present = false;
  pollInput();
  // The bytes of the whole record are compared, so prevButtons for A must still be 0 too. The
  // previous state may therefore be copied only after a read has succeeded.
  EXPECT_EQ(std::memcmp(&before, &slot0(), sizeof(SControllerState)), 0);
  EXPECT_EQ(slot0().kind, eControllerKind_Gamepad);
  EXPECT_EQ(slot0().connected, 1);
}

TEST_F(XInputControllerTest, IdleTimeCountsUntilTouched) {
  devices.plugPad(0);
  initInput();
  resetInputIdleTime();
  setTestFrameStep(65536 / 8);  // 0.125 s
  for (int i = 0; i < 4; ++i) {
    pollInput();
  }
  EXPECT_EQ(slot0().idleTime, 0.5f);
  EXPECT_EQ(getInputIdleTime(), 0.5f);

  const struct {
    const char* what;
    void (*touch)(SXInputGamepad&);
    bool resets;
  } cases[] = {
      {"button", [](SXInputGamepad& g) { g.buttons = kXInputStart; }, true},
      {"d-pad", [](SXInputGamepad& g) { g.buttons = kXInputDPadUp; }, true},
      {"stick beyond 0.5", [](SXInputGamepad& g) { g.thumbRX = 32000; }, true},
      {"stick below 0.5", [](SXInputGamepad& g) { g.thumbRX = 16000; }, false},
      {"trigger beyond 0.5", [](SXInputGamepad& g) { g.leftTrigger = 200; }, true},
  };
  for (const auto& c : cases) {
    // A neutral poll first, so the touch of the case before cannot reset the timer for this one.
    pad0() = SXInputGamepad{};
    pollInput();
    // Any value above 0 would do: an untouched poll leaves the timer at 3 or more, and a touch
    // sets it to exactly 0.
    slot0().idleTime = 3.0f;
    c.touch(pad0());
    pollInput();
    EXPECT_EQ(slot0().idleTime == 0.0f, c.resets) << c.what;
  }
}

TEST_F(XInputControllerTest, InputIdleTimeIsTheSmallestTimer) {
  initInput();
  setTestFrameStep(65536);  // 1 s
  pollInput();
  keyboardIdleTime = 5.0f;
  mouseIdleTime = 3.0f;
  deviceIdleTime = 4.0f;
  EXPECT_EQ(getInputIdleTime(), 3.0f) << "no controller: keyboard, mouse and device timers";
  mouseIdleTime = 6.0f;
  EXPECT_EQ(getInputIdleTime(), 4.0f);
  g_controllerStates[1].idleTime = 0.5f;  // an empty slot does not count
  EXPECT_EQ(getInputIdleTime(), 4.0f);
  // Setting the kind is enough to make the slot's timer count, even with no pad plugged in. That
  // is also why it gains a second in the poll below while slot 2 stays at 0.
  g_controllerStates[1].kind = eControllerKind_Gamepad;
  EXPECT_EQ(getInputIdleTime(), 0.5f);
  resetInputIdleTime();
  EXPECT_EQ(keyboardIdleTime, 0.0f);
  EXPECT_EQ(mouseIdleTime, 0.0f);
  EXPECT_EQ(deviceIdleTime, 0.0f);
  EXPECT_EQ(g_controllerStates[1].idleTime, 0.0f);
  pollInput();
  EXPECT_EQ(keyboardIdleTime, 1.0f);
  EXPECT_EQ(mouseIdleTime, 1.0f);
  EXPECT_EQ(deviceIdleTime, 1.0f);
  EXPECT_EQ(g_controllerStates[1].idleTime, 1.0f);
  EXPECT_EQ(g_controllerStates[2].idleTime, 0.0f);
}

TEST_F(XInputControllerTest, ResetControllerRestartsTheDeviceTimerOnlyForAUsedSlot) {
  devices.plugPad(0);
  initInput();
  // Slot 1 is empty, so resetting it must not look like input and leaves the timer alone; slot 0
  // was in use, so its reset starts the timer again.
  deviceIdleTime = 2.0f;
  resetController(1);
  EXPECT_EQ(deviceIdleTime, 2.0f);
  resetController(0);
  EXPECT_EQ(deviceIdleTime, 0.0f);
  EXPECT_EQ(slot0().kind, eControllerKind_None);
  EXPECT_EQ(slot0().history[0].index, 0) << "the record is cleared to zero as a whole";
  // Out-of-range slots are ignored.
  resetController(-1);
  resetController(4);
}

TEST_F(XInputControllerTest, ClearPressedEventsClearsLatchesAndInKeyModeTheKeys) {
  devices.plugPad(0);
  devices.plugPad(3);
  initInput();
  g_controllerStates[0].latched[4] = 1;
  g_controllerStates[3].latched[31] = 1;
  // With key mode off the key table belongs to the keyboard, so clearing the latches must leave
  // this entry set. Once the mode is on, the same call empties the table up to entry 599.
  g_keyStates[30] = 1;
  clearPressedEvents();
  EXPECT_EQ(g_controllerStates[0].latched[4], 0);
  EXPECT_EQ(g_controllerStates[3].latched[31], 0);
  EXPECT_EQ(g_keyStates[30], 1);
  setDPadKeyMapping(true);
  g_keyStates[599] = 1;
  clearPressedEvents();
  EXPECT_EQ(g_keyStates[30], 0);
  EXPECT_EQ(g_keyStates[599], 0);
}

TEST_F(XInputControllerTest, DefineControlsRunsAtEveryPadRefresh) {
  // Static because the hook is a lambda without captures, which can reach a static local but not
  // an ordinary one. It is set to 0 by hand, since a static keeps its value if the test is run
  // again in the same process.
  static int calls;
  calls = 0;
  setDefineControlsHook([] { ++calls; });
  initInput();
  EXPECT_EQ(calls, kControllerSlotCount);
}

TEST_F(XInputControllerTest, WheelsAreOpenedAfreshAtEveryRefresh) {
  // Start-up refreshes the pads once per slot: the wheel is opened four
  // times, its record cleared each time; the gamepad only once.
  devices.plugPad(0, kXInputSubTypeWheel);
  devices.plugPad(1);
  initInput();
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Wheel);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_Gamepad);
  // Each opening stops and binds the motors: a stop message per opening.
  int32_t stops0 = 0;
  int32_t stops1 = 0;
  // A stop is a message with both speeds at zero; other messages to the pads are not counted.
  for (const auto& s : devices.sent) {
    stops0 += (s.pad == 0 && s.left == 0 && s.right == 0) ? 1 : 0;
    stops1 += (s.pad == 1 && s.left == 0 && s.right == 0) ? 1 : 0;
  }
  // Three reopenings of the wheel, each stopping the motors twice (the
  // slot's reset, then the binding); the first opening had nothing bound yet.
  EXPECT_EQ(stops0, 6);
  EXPECT_EQ(stops1, 0);
}

// --- D-pad as arrow keys ---------------------------------------------------

class DPadKeyTest : public XInputControllerTest {};

TEST_F(DPadKeyTest, HeldDirectionRepeatsAfterFirstDelayThenEveryTenth) {
  devices.plugPad(0);
  initInput();
  setDPadKeyMapping(true);
  EXPECT_TRUE(isDPadKeyMappingOn());
  const int32_t fixed = 65536 / 64;  // 1/64 s per input step, exact in binary
  setTestFrameStep(fixed);
  pollInput();  // centred: the repeat timer waits 0.35 s
  EXPECT_EQ(g_keyStates[kKeyLeft], 0);

  pad0().buttons = kXInputDPadLeft;
  std::string presses;
  for (int step = 0; step < 60; ++step) {
    pollInput();
    // The game reads the key as a press and clears it, so each new press
    // shows up as a set entry.
    SKeyReader reader;
    presses += reader.wasKeyPressed(kKeyLeft) ? 'P' : '.';
    // lastDPadController names the slot that pressed during this poll and goes back to -1 on a
    // poll without a press, so it has to be read before the next pollInput.
    EXPECT_EQ(lastDPadController, presses.back() == 'P' ? 0 : -1) << step;
  }
  // The press step itself counts against the timer: 0.35 s is 22.4 steps, so
  // the first repeat comes 22 steps after the press; 0.1 s is 6.4 steps, so
  // later repeats come every 7 steps.
  std::string expected(60, '.');
  for (int step : {0, 22, 29, 36, 43, 50, 57}) {
    expected[step] = 'P';
  }
  EXPECT_EQ(presses, expected);
  EXPECT_EQ(g_keyStates[kKeyRight], 0);

  pad0().buttons = 0;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyLeft], 0);
}

TEST_F(DPadKeyTest, DirectionsAndButtonsWriteTheirKeys) {
  devices.plugPad(0);
  initInput();
  setDPadKeyMapping(true);
  // A diagonal writes two arrow keys at once. Going straight to up in the next poll must release
  // both of them without a centred poll in between.
  pad0().buttons = kXInputDPadRight | kXInputDPadDown;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyRight], 1);
  EXPECT_EQ(g_keyStates[kKeyDown], 1);
  EXPECT_EQ(g_keyStates[kKeyLeft], 0);
  EXPECT_EQ(g_keyStates[kKeyUp], 0);
  pad0().buttons = kXInputDPadUp;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyRight], 0);
  EXPECT_EQ(g_keyStates[kKeyDown], 0);
  EXPECT_EQ(g_keyStates[kKeyUp], 1);

  // A stands for Enter and Y for Escape, and a button press reports its slot in lastDPadController
  // just as a direction does.
  pad0().buttons = kXInputA | kXInputY;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyEnter], 1);
  EXPECT_EQ(g_keyStates[kKeyEscape], 1);
  EXPECT_EQ(lastDPadController, 0);
  pollInput();  // held: no new press
  EXPECT_EQ(lastDPadController, -1);
  pad0().buttons = 0;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyEnter], 0);
  EXPECT_EQ(g_keyStates[kKeyEscape], 0);
  EXPECT_EQ(g_keyStates[kKeyUp], 0);
}

TEST_F(DPadKeyTest, HighestPressingSlotWinsAndModeOffWritesNothing) {
  devices.plugPad(0);
  devices.plugPad(2);
  initInput();
  devices.pads[0].state.gamepad.buttons = kXInputDPadUp;
  devices.pads[2].state.gamepad.buttons = kXInputDPadDown;
  pollInput();
  EXPECT_EQ(g_keyStates[kKeyUp], 0);
  EXPECT_EQ(lastDPadController, -1);

  // Both pads are let go before the mode goes on, so that the next poll sees new presses in both
  // slots.
  devices.pads[0].state.gamepad.buttons = 0;
  devices.pads[2].state.gamepad.buttons = 0;
  pollInput();
  setDPadKeyMapping(true);
  devices.pads[0].state.gamepad.buttons = kXInputDPadLeft;
  devices.pads[2].state.gamepad.buttons = kXInputDPadLeft;
  pollInput();
  // Both slots press in the same poll and share one key; the report of the higher slot is the one
  // that stays.
  EXPECT_EQ(lastDPadController, 2);
  EXPECT_EQ(g_keyStates[kKeyLeft], 1);
}

// --- DirectInput joysticks -------------------------------------------------

class DirectInputControllerTest : public InputTestBase {
 protected:
  CRecordingInputDevices::SJoystick& addStick(uint32_t id, uint32_t product) {
    CRecordingInputDevices::SJoystick& j = devices.addJoystick(id, product);
    j.caps.axes = 7;
    j.caps.buttons = 12;
    j.caps.povs = 1;
    j.axes = {eDIAxis_X, eDIAxis_Y, eDIAxis_Z, eDIAxis_Rx, eDIAxis_Ry, eDIAxis_Rz, eDIAxis_Slider};
    // Rest has to be set explicitly: a raw 0 is full deflection to -1, and a hat value of 0 means
    // up, so a zeroed state would read as a stick being pushed.
    j.state.x = j.state.y = j.state.z = j.state.rx = j.state.ry = j.state.rz = 32767;
    j.state.sliders[0] = j.state.sliders[1] = 32767;
    for (uint32_t& pov : j.state.povs) {
      pov = kDIPovCentred;
    }
    return j;
  }
};

TEST_F(DirectInputControllerTest, EnumerationSkipsXInputPadsAndTakenDevices) {
  addStick(11, 0x11111111).isXInput = true;
  addStick(12, 0x22222222);
  addStick(13, 0x33333333);
  initInput();
  // Slot 0 takes the first joystick that is no XInput pad, slot 1 the next.
  EXPECT_EQ(devices.createdJoysticks, 2);
  // setControllerDevice polls by itself, so with a zero step the three calls let no time pass.
  g_testFrameStep = {0.0f, 0};
  setControllerDevice(0, eControllerKind_Gamepad);
  setControllerDevice(1, eControllerKind_Gamepad);
  setControllerDevice(2, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[2].kind, eControllerKind_None) << "no joystick left for slot 2";

  // Joystick 0 is the XInput pad's twin and was skipped, so joysticks 1 and 2 feed slots 0 and 1.
  // DirectInput marks a held button with the high bit, 0x80.
  devices.joysticks[1].state.buttons[0] = 0x80;
  devices.joysticks[2].state.buttons[1] = 0x80;
  pollInput();
  EXPECT_EQ(g_controllerStates[0].buttons[0], 1);
  EXPECT_EQ(g_controllerStates[1].buttons[1], 1);
  EXPECT_EQ(devices.cooperativeLevels.size(), 3u) << "mouse and two joysticks";
  for (uint32_t level : devices.cooperativeLevels) {
    EXPECT_EQ(level, kDICooperativeNonExclusiveBackground);
  }
}

TEST_F(DirectInputControllerTest, JoystickIsNotPolledUntilGivenAKind) {
  addStick(5, 0x1234).state.buttons[3] = 0x80;
  initInput();
  // The joystick is already open but its slot still has no kind, so the poll passes over it
  // although button 3 is held.
  pollInput();
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_None);
  EXPECT_EQ(g_controllerStates[0].buttons[3], 0);
  setControllerDevice(0, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].buttons[3], 1) << "setControllerDevice polls";
  EXPECT_EQ(g_controllerStates[0].buttonCount, 12);
  EXPECT_EQ(g_controllerStates[0].hasPOV, 1);
  for (int32_t a = 0; a < kControllerAxisCount; ++a) {
    EXPECT_EQ(g_controllerStates[0].hasAxis[a], a < 7 ? 1 : 0) << a;
  }
}

TEST_F(DirectInputControllerTest, AxesHatAndButtons) {
  CRecordingInputDevices::SJoystick& j = addStick(5, 0x1234);
  j.axes = {eDIAxis_X, eDIAxis_Y, eDIAxis_Slider};  // no Z, no rotations
  initInput();
  setControllerDevice(0, eControllerKind_Gamepad);
  SControllerState& s = g_controllerStates[0];
  j.state.x = 65535;
  // DirectInput's Y grows downwards like the slot's, so 0 becomes -1 with no change of sign,
  // unlike an XInput stick.
  j.state.y = 0;
  j.state.z = 65535;  // not reported by the device: stays 0
  j.state.sliders[0] = 65535;
  j.state.buttons[27] = 0x80;
  j.state.buttons[28] = 0x80;  // beyond 27: the hat owns 28..31
  // 135 degrees lies in the sector from 11251 to 15750, right and down. Button 28 must therefore
  // read 0, although the device reports its own button 28 as held.
  j.state.povs[0] = 13500;
  pollInput();
  EXPECT_EQ(s.axes[0], 1.0f);
  EXPECT_EQ(s.axes[1], -1.0f);
  EXPECT_EQ(s.axes[2], 0.0f);
  EXPECT_EQ(s.axes[6], 1.0f);
  EXPECT_EQ(s.buttons[27], 1);
  EXPECT_EQ(s.dpadX, 1);
  EXPECT_EQ(s.dpadY, 1);
  EXPECT_EQ(s.dpadEventX, 1);
  EXPECT_EQ(s.dpadEventY, 1);
  EXPECT_EQ(s.buttons[kButtonDPadLeft], 0);
  EXPECT_EQ(s.buttons[kButtonDPadRight], 1);
  EXPECT_EQ(s.buttons[kButtonDPadUp], 0);
  EXPECT_EQ(s.buttons[kButtonDPadDown], 1);

  j.state.povs[0] = 0xFFFF;
  pollInput();
  EXPECT_EQ(s.dpadX, 0);
  EXPECT_EQ(s.dpadY, 0);
  EXPECT_EQ(s.buttons[kButtonDPadRight], 0);
  EXPECT_EQ(s.latched[kButtonDPadRight], 0);
}

TEST_F(DirectInputControllerTest, IdleThresholdIsATenth) {
  CRecordingInputDevices::SJoystick& j = addStick(5, 0x1234);
  initInput();
  setControllerDevice(0, eControllerKind_Gamepad);
  SControllerState& s = g_controllerStates[0];
  s.idleTime = 2.0f;
  // A joystick counts as touched beyond 0.1, where a pad needs 0.5: (0.3 - 0.2) / 0.8 = 0.125
  // resets the timer, and (0.25 - 0.2) / 0.8 = 0.0625 does not.
  j.state.x = 32767 + 9830;  // 0.3 of the half range: 0.125 after the dead zone
  pollInput();
  EXPECT_NEAR(s.axes[0], 0.125f, 1e-3f);
  EXPECT_EQ(s.idleTime, 0.0f);
  s.idleTime = 2.0f;
  j.state.x = 32767 + 8192;  // 0.25: 0.0625 after the dead zone
  pollInput();
  EXPECT_EQ(s.idleTime, 2.0f);
}

TEST_F(DirectInputControllerTest, FailedReadDisconnectsAndClears) {
  CRecordingInputDevices::SJoystick& j = addStick(5, 0x1234);
  initInput();
  setControllerDevice(0, eControllerKind_Gamepad);
  SControllerState& s = g_controllerStates[0];
  j.state.x = 65535;
  j.state.buttons[2] = 0x80;
  pollInput();
  EXPECT_EQ(s.buttons[2], 1);
  j.failRead = true;
  pollInput();
  EXPECT_EQ(s.connected, 0);
  EXPECT_EQ(s.axes[0], 0.0f);
  EXPECT_EQ(s.buttons[2], 0);
  EXPECT_EQ(s.latched[2], 1) << "cleared without setButtonState: the latch stays";
  // The press was new in the poll before, so a 1 here means that the previous state is copied
  // before the device is read. An XInput slot differs: its failed read changes nothing.
  EXPECT_EQ(s.prevButtons[2], 1);
  // The joystick was kept, so the next good read connects the slot again without another
  // setControllerDevice.
  j.failRead = false;
  pollInput();
  EXPECT_EQ(s.connected, 1);
}

TEST_F(DirectInputControllerTest, CapabilityFailureLeavesTheSlotDisconnected) {
  CRecordingInputDevices::SJoystick& j = addStick(5, 0x1234);
  initInput();
  // Set after initInput, so the joystick has been created and acquired and the failure first shows
  // when the slot is given its kind. The kind is kept, but no axes are filled in.
  j.failRead = true;
  setControllerDevice(0, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].connected, 0);
  EXPECT_EQ(g_controllerStates[0].hasAxis[0], 0);
}

TEST_F(DirectInputControllerTest, AcquireFailureReleasesTheJoystick) {
  addStick(5, 0x1234).failAcquire = true;
  initInput();
  // Slot 0 keeps the GUID it found, so the other slots skip the device.
  EXPECT_EQ(devices.createdJoysticks, 1);
  EXPECT_EQ(devices.releasedDevices, 1);
  // The slot has no joystick any more, so asking for a kind leaves it empty.
  setControllerDevice(0, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_None);
}

TEST_F(DirectInputControllerTest, WithoutDirectInputPadsStillWork) {
  // XInput pads do not go through the DirectInput opening, so slot 1 works without it. As nothing
  // was opened, shutdownInput must not call close.
  devices.failOpen = true;
  devices.plugPad(1);
  addStick(5, 0x1234);
  initInput();
  EXPECT_EQ(devices.createdJoysticks, 0);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_Gamepad);
  shutdownInput();
  EXPECT_EQ(devices.closeCount, 0);
}

TEST_F(DirectInputControllerTest, ShutdownReleasesEverythingAndEmptiesTheSlots) {
  addStick(5, 0x1234);
  devices.plugPad(1);
  initInput();
  setControllerDevice(0, eControllerKind_Gamepad);
  shutdownInput();
  EXPECT_EQ(devices.releasedDevices, 2) << "the mouse and the joystick";
  EXPECT_EQ(devices.closeCount, 1);
  for (const SControllerState& s : g_controllerStates) {
    EXPECT_EQ(s.kind, eControllerKind_None);
  }
}

// Captured for play, the mouse's motion adds up across input steps while the
// application is active; released (a pointer in the menus), each step holds
// only its own motion, so a pointer left still reads as still.
TEST_F(DirectInputControllerTest, MouseMovementAccumulatesWhileActive) {
  setMouseCaptured(true);
  initInput();
  devices.mouseMotion.x = 5;
  devices.mouseMotion.y = -3;
  pollInput();
  devices.mouseMotion.x = 2;
  devices.mouseMotion.y = 1;
  pollInput();
  EXPECT_EQ(mouseDeltaX, 7);
  EXPECT_EQ(mouseDeltaY, -2);
  // Motion that arrives while the application is inactive is dropped and not saved up: the 100
  // never reaches mouseDeltaX, which stays at 5 + 2 = 7.
  appActive = 0;
  devices.mouseMotion.x = 100;
  pollInput();
  appActive = 1;
  EXPECT_EQ(mouseDeltaX, 7);

  // Without capture a poll replaces the old motion instead of adding to it, so the next result is
  // 2 and not 7 + 2 = 9.
  setMouseCaptured(false);
  devices.mouseMotion.x = 2;
  devices.mouseMotion.y = 1;
  pollInput();
  EXPECT_EQ(mouseDeltaX, 2);
  EXPECT_EQ(mouseDeltaY, 1);
  devices.mouseMotion.x = 0;
  devices.mouseMotion.y = 0;
  pollInput();
  EXPECT_EQ(mouseDeltaX, 0);
  EXPECT_EQ(mouseDeltaY, 0);
}

}  // namespace
