// The controllers, rumble and control maps on the SDL stand-in, driven by SDL
// virtual devices: what a player's pad or joystick does reaches the game's
// queries, and the game's rumble reaches the device.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/recording_input_devices.h"
#include "platform/rumble.h"
#include "sys/input/virtual_joystick.h"

namespace {

constexpr uint16_t kPadVendor = 0x045E;
constexpr uint16_t kPadProduct = 0x028E;
constexpr uint16_t kStickVendor = 0x046D;
constexpr uint16_t kStickProduct = 0xC215;

using VJ = CVirtualJoystick;

// SDL's joystick subsystems only, quit after every test; the input globals
// start afresh and the frame step comes from the test clock.
class ControllersSdlTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here skips the test body, but TearDown still runs. With the null device
  // set, polling goes to the platform's own devices, so the virtual pads are read through SDL
  // rather than from recorded values.
  void SetUp() override {
    resetInputGlobalsForTest();
    setInputDevices(nullptr);
    // pollInput asks this source how much time has passed, so setTestFrameStep decides the length
    // of a step and no test depends on real time.
    setInputFrameStepSource([] { return g_testFrameStep; });
    ASSERT_TRUE(VJ::initSdl());
  }
  void TearDown() override {
    // The test's VJ locals are already destroyed by now. The input layer has to let go of its
    // devices while SDL is still running, so this comes before quitSdl.
    shutdownInput();
    VJ::quitSdl();
    resetInputGlobalsForTest();
    setInputFrameStepSource(nullptr);
  }
};

TEST_F(ControllersSdlTest, VirtualPadIsAnXInputSlot) {
  // The pad must exist before initInput, since start-up is what finds it and fills slot 0.
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  SControllerState& s = g_controllerStates[0];
  ASSERT_EQ(s.kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[1].kind, eControllerKind_None);

  pad.setPadAxis(VJ::ePad_LeftX, 32767);
  pad.setPadAxis(VJ::ePad_LeftY, -32768);  // pushed up
  // 2000 / 32700 is about 0.06, well under a gamepad's 0.3 dead zone, so the axis must read
  // exactly 0.
  pad.setPadAxis(VJ::ePad_RightX, 2000);   // inside the dead zone
  pad.setPadAxis(VJ::ePad_TriggerRight, 32767);
  pad.setPadButton(VJ::ePad_A, true);
  pad.setPadButton(VJ::ePad_DPadLeft, true);
  pollInput();
  EXPECT_EQ(s.axes[kAxisLeftX], 1.0f);
  EXPECT_EQ(s.axes[kAxisLeftY], -1.0f) << "up is negative, negated once only";
  EXPECT_EQ(s.axes[kAxisRightX], 0.0f);
  EXPECT_EQ(s.axes[kAxisRightTrigger], 1.0f);
  EXPECT_EQ(s.axes[kAxisLeftTrigger], 0.0f);
  EXPECT_EQ(s.buttons[kButtonA], 1);
  // One trigger feeds two places: its axis, and a button that goes down above 0.3.
  EXPECT_EQ(s.buttons[kButtonRightTrigger], 1);
  EXPECT_EQ(s.buttons[kButtonDPadLeft], 1);
  EXPECT_EQ(s.dpadX, -1);
  EXPECT_EQ(s.latched[kButtonA], 1);

  pad.setPadAxis(VJ::ePad_LeftY, 32767);  // pulled down
  pollInput();
  EXPECT_EQ(s.axes[kAxisLeftY], 1.0f);
}

// A failed XInput read leaves the slot untouched, so B stays held after the pad is gone. A
// DirectInput joystick behaves differently: PlainJoystickIsADirectInputSlot expects its slot to be
// cleared.
TEST_F(ControllersSdlTest, UnpluggedPadKeepsItsLastState) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  pad.setPadButton(VJ::ePad_B, true);
  pollInput();
  pad.detach();
  pollInput();
  EXPECT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  EXPECT_EQ(g_controllerStates[0].buttons[kButtonB], 1);
}

TEST_F(ControllersSdlTest, RumbleReachesThePadStrongerWinsAndTimesOut) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  // Counted from here because start-up may already have sent messages of its own to the motors.
  size_t before = pad.rumbles().size();
  startRumble(0, 1.0f, 0.5f, 0.25f);
  ASSERT_EQ(pad.rumbles().size(), before + 1);
  EXPECT_EQ(pad.rumbles().back().low, 64224);
  // Half speed is 0.5 * 65535 = 32767.5, cut to 32767. Full speed on the low motor arrives as
  // 64224, not 65535.
  EXPECT_EQ(pad.rumbles().back().high, 32767);

  // The ignored request must not lend its 5 seconds to the running rumble either; the stop checked
  // below still follows the first request's 0.25 s.
  startRumble(0, 0.2f, 0.2f, 5.0f);  // weaker on both motors: ignored
  EXPECT_EQ(pad.rumbles().size(), before + 1);

  // 8192 / 65536 is 0.125 s. After one poll half of the 0.25 s is left and nothing is sent; by the
  // third poll the time is up and exactly one stop message has gone out.
  setTestFrameStep(65536 / 8);
  pollInput();
  EXPECT_EQ(pad.rumbles().size(), before + 1);
  pollInput();
  pollInput();
  ASSERT_EQ(pad.rumbles().size(), before + 2);
  EXPECT_EQ(pad.rumbles().back().low, 0);
  EXPECT_EQ(pad.rumbles().back().high, 0);
}

TEST_F(ControllersSdlTest, PadWithoutMotorsGetsNoRumble) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct, false);
  initInput();
  EXPECT_EQ(g_rumbleTable->records[0].enabled, 0);
  startRumble(0, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(g_rumbleTable->records[0].leftSpeed, 0);
}

TEST_F(ControllersSdlTest, PlainJoystickIsADirectInputSlot) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  // Three axes, ten buttons and one hat, which the slot must report back once it has a kind.
  VJ stick = VJ::joystick(kStickVendor, kStickProduct, 3, 10, 1);
  initInput();
  // The pad sits in slot 0 as XInput; its DirectInput twin is skipped, so the
  // joystick goes to the first slot without a pad.
  ASSERT_EQ(g_controllerStates[0].kind, eControllerKind_Gamepad);
  setControllerDevice(0, eControllerKind_Gamepad);  // an XInput slot has no joystick
  setControllerDevice(1, eControllerKind_Gamepad);
  SControllerState& s = g_controllerStates[1];
  ASSERT_EQ(s.kind, eControllerKind_Gamepad);
  EXPECT_EQ(s.buttonCount, 10);
  EXPECT_EQ(s.hasPOV, 1);
  EXPECT_EQ(s.hasAxis[0] + s.hasAxis[1] + s.hasAxis[2], 3);
  EXPECT_EQ(s.hasAxis[3], 0);

  stick.setAxis(0, 32767);
  stick.setAxis(1, -32768);
  stick.setAxis(2, 3000);  // inside the dead zone
  stick.setButton(9, true);
  // Up and left together lie in the hat's diagonal sector, so both d-pad axes become -1 and two of
  // the buttons 28 to 31 go down.
  stick.setHat(0, VJ::kHatUp | VJ::kHatLeft);
  pollInput();
  EXPECT_EQ(s.axes[0], 1.0f);
  EXPECT_EQ(s.axes[1], -1.0f) << "DirectInput Y is down-positive, as SDL's";
  EXPECT_EQ(s.axes[2], 0.0f);
  EXPECT_EQ(s.buttons[9], 1);
  EXPECT_EQ(s.dpadX, -1);
  EXPECT_EQ(s.dpadY, -1);
  EXPECT_EQ(s.buttons[kButtonDPadLeft], 1);
  EXPECT_EQ(s.buttons[kButtonDPadUp], 1);

  // A failed joystick read marks the slot disconnected and empties it, so a held button does not
  // stick.
  stick.detach();
  pollInput();
  EXPECT_EQ(s.connected, 0);
  EXPECT_EQ(s.buttons[9], 0);
}

TEST_F(ControllersSdlTest, DPadKeysRepeatOnTheTestClock) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  setDPadKeyMapping(true);
  setTestFrameStep(65536 / 16);  // 1/16 s steps
  // A poll with the d-pad centred loads the repeat timer with the first delay before the push
  // begins.
  pollInput();
  pad.setPadButton(VJ::ePad_DPadDown, true);
  std::string presses;
  SKeyReader reader;
  for (int step = 0; step < 16; ++step) {  // one second
    pollInput();
    // wasKeyPressed uses up the press it reports, so a 'P' in the string stands for a new press
    // and not for a key still held.
    presses += reader.wasKeyPressed(kKeyDown) ? 'P' : '.';
  }
  // At once; again when 0.35 s of steps ran out (the sixth step, the press
  // step counted); then whenever 0.1 s did (every second step).
  EXPECT_EQ(presses, "P....P.P.P.P.P.P");
  pad.setPadButton(VJ::ePad_DPadDown, false);
  pad.setPadButton(VJ::ePad_A, true);
  pollInput();
  EXPECT_TRUE(reader.wasKeyPressed(kKeyEnter));
}

TEST_F(ControllersSdlTest, EachDPadDirectionIsItsArrowKeyOnlyInKeyMode) {
  struct SCase {
    VJ::EPadButton button;
    int32_t key;
  };
  // The expected codes are written out, so this table does not follow along if the kKey constants
  // change.
  const SCase cases[] = {{VJ::ePad_DPadUp, 72},
                         {VJ::ePad_DPadDown, 80},
                         {VJ::ePad_DPadLeft, 75},
                         {VJ::ePad_DPadRight, 77}};
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  // A direction is held for one poll of 1/64 s at a time, far below the 0.35 s first delay, so no
  // repeat can add a second press.
  setTestFrameStep(65536 / 64);
  SKeyReader reader;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.key);
    setDPadKeyMapping(false);
    pollInput();
    pad.setPadButton(c.button, true);
    pollInput();
    EXPECT_FALSE(reader.isKeyDown(c.key)) << "mode off: the pad leaves the keys alone";
    EXPECT_FALSE(reader.wasKeyPressed(c.key));
    pad.setPadButton(c.button, false);
    // The release has to be polled before the mode goes on; otherwise the next push would not be a
    // change from up to down.
    pollInput();

    setDPadKeyMapping(true);
    EXPECT_TRUE(isDPadKeyMappingOn());
    pad.setPadButton(c.button, true);
    pollInput();
    EXPECT_TRUE(reader.isKeyDown(c.key));
    for (const SCase& other : cases) {
      EXPECT_EQ(reader.isKeyDown(other.key), other.key == c.key) << other.key;
    }
    EXPECT_TRUE(reader.wasKeyPressed(c.key));
    EXPECT_FALSE(reader.wasKeyPressed(c.key)) << "one press per push";
    pad.setPadButton(c.button, false);
    pollInput();
    EXPECT_FALSE(reader.isKeyDown(c.key));

    // Held again, then dropped by clearPressedEvents before the game reads it.
    pad.setPadButton(c.button, true);
    pollInput();
    // In key mode this wipes the key table as well as the latches, so the press is lost although
    // the direction is still held.
    clearPressedEvents();
    EXPECT_FALSE(reader.wasKeyPressed(c.key));
    pad.setPadButton(c.button, false);
    pollInput();
  }
  setDPadKeyMapping(false);
}

TEST_F(ControllersSdlTest, IdleTimeFollowsThePad) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  resetInputIdleTime();
  setTestFrameStep(65536 / 2);
  pollInput();
  pollInput();
  // Two steps of 0.5 s. The result is the smallest idle timer, so touching the pad below brings it
  // to 0 while the keyboard and mouse timers keep counting.
  EXPECT_EQ(getInputIdleTime(), 1.0f);
  pad.setPadAxis(VJ::ePad_RightY, 32767);
  pollInput();
  EXPECT_EQ(g_controllerStates[0].idleTime, 0.0f);
  EXPECT_EQ(getInputIdleTime(), 0.0f);
}

TEST_F(ControllersSdlTest, ControlMapReadsTheVirtualPad) {
  VJ pad = VJ::pad(kPadVendor, kPadProduct);
  initInput();
  SControlMap map;
  map.entries.setCount(3);
  map.entries[0] = {kButtonA, eControlType_Button, -1};
  // The third value picks the player's invert option: with invert[2] set, the stick's -1 for up is
  // returned as 1. The entries holding -1 there have no such option.
  map.entries[1] = {kAxisLeftY, eControlType_Axis, 2};
  map.entries[2] = {-1, eControlType_Unassigned, -1};
  map.invert[2] = 1;
  pad.setPadButton(VJ::ePad_A, true);
  pad.setPadAxis(VJ::ePad_LeftY, -32768);
  pollInput();
  // wasJustPressed looks at the latch without taking it; consumePress takes it, so a second call
  // finds nothing though A is still down.
  EXPECT_TRUE(map.wasJustPressed(0));
  EXPECT_TRUE(map.consumePress(0));
  EXPECT_FALSE(map.consumePress(0));
  EXPECT_EQ(map.getValue(1), 1.0f) << "up, inverted by the player's option";
  EXPECT_EQ(map.getValue(2), 0.0f);
  EXPECT_FALSE(map.isDown(2));
}

}  // namespace
