/*
 * Tests control map queries against a simulated pad on slot 0. The fixture plugs in the pad,
 * starts input and binds four controls; tests then set the pad's state and poll, or write
 * g_controllerStates directly, before querying the map. Latches live in the controller record and
 * consuming clears them, so the order of expectations within a test matters.
 */
#include "platform/control_map.h"

#include <gtest/gtest.h>

#include "platform/recording_input_devices.h"

namespace {

enum : int32_t {
  kControlOk = 0,
  kControlSteer = 1,
  kControlThrottle = 2,
  kControlRight = 3,
  kControlUnassigned = 4,
  // Larger than the named controls need; it is also the first control number out of range, which
  // the invalid query test uses.
  kControlCount = 41,
};

// A map as the game builds it: 41 entries, all unassigned, then defaults.
class ControlMapTest : public InputTestBase {
 protected:
  void SetUp() override {
    InputTestBase::SetUp();
    devices.plugPad(0);
    initInput();
    map.entries.setCount(kControlCount);
    // Every entry is overwritten before the defaults go in, so kControlUnassigned keeps physical
    // -1.
    for (SControlMapEntry& e : map.entries) {
      e = {-1, eControlType_Unassigned, -1};
    }
    map.entries[kControlOk] = {kButtonA, eControlType_Button, -1};
    map.entries[kControlSteer] = {kAxisLeftX, eControlType_Axis, 0};
    map.entries[kControlThrottle] = {kAxisLeftY, eControlType_NegatedAxis, -1};
    // Flag 0 is given to a button on purpose, so a test can show that invert flags leave buttons
    // alone.
    map.entries[kControlRight] = {kButtonDPadRight, eControlType_Button, 0};
  }

  // Replaces the whole button state and polls exactly once: press(0) releases everything, and
  // repeating the same bits means the button is held for another poll.
  void press(uint16_t bits) {
    devices.pads[0].state.gamepad.buttons = bits;
    pollInput();
  }

  SControlMap map;
};

TEST(ControlMapConstruction, Defaults) {
  SControlMap map;
  EXPECT_EQ(map.entries.count(), 0);
  EXPECT_EQ(map.controller, 0);
  EXPECT_EQ(map.disabled, 0);
  for (uint8_t flag : map.invert) {
    EXPECT_EQ(flag, 0);
  }
  // No entries: every control is out of range.
  EXPECT_EQ(map.getValue(0), 0.0f);
  EXPECT_FALSE(map.consumePress(0));
}

TEST_F(ControlMapTest, AxisEntriesAndInvertFlags) {
  devices.pads[0].state.gamepad.thumbLX = 32767;
  devices.pads[0].state.gamepad.thumbLY = 32767;  // up: axis 1 reads -1
  pollInput();
  EXPECT_EQ(map.getValue(kControlSteer), 1.0f);
  EXPECT_EQ(map.getValue(kControlThrottle), 1.0f) << "type 3 always reads negated";
  map.invert[0] = 1;
  EXPECT_EQ(map.getValue(kControlSteer), -1.0f);
  // Setting invert[0] does not reach the throttle, because negated axis entries never look at the
  // flags.
  EXPECT_EQ(map.getValue(kControlThrottle), 1.0f);
  map.invert[0] = 0;
  // Flags outside 0..7 name no flag.
  for (int32_t flag : {-1, 8, 100}) {
    map.entries[kControlSteer].invertFlag = flag;
    EXPECT_EQ(map.getValue(kControlSteer), 1.0f) << flag;
  }
  // 7 is the last of the eight flags, the upper edge of the valid range.
  map.entries[kControlSteer].invertFlag = 7;
  map.invert[7] = 1;
  EXPECT_EQ(map.getValue(kControlSteer), -1.0f);
  // Axis values are read while the map is disabled.
  map.disabled = 1;
  EXPECT_EQ(map.getValue(kControlSteer), -1.0f);
}

TEST_F(ControlMapTest, ButtonEntryReadsOneWhileHeldWhateverItsInvertFlag) {
  map.invert[0] = 1;
  EXPECT_EQ(map.getValue(kControlRight), 0.0f);
  press(kXInputDPadRight);
  EXPECT_EQ(map.getValue(kControlRight), 1.0f);
  press(0);
  EXPECT_EQ(map.getValue(kControlRight), 0.0f);
}

TEST_F(ControlMapTest, InvalidQueriesAnswerNothing) {
  press(kXInputA);
  // Makes sure a press is pending, so the false answers below come from the bad index and not from
  // an idle button.
  ASSERT_TRUE(map.isDown(kControlOk));
  for (int32_t control : {int32_t{-1}, int32_t{kControlCount}, int32_t{kControlCount + 100}}) {
    EXPECT_EQ(map.getValue(control), 0.0f) << control;
    EXPECT_FALSE(map.isDown(control)) << control;
    EXPECT_FALSE(map.consumePress(control)) << control;
    EXPECT_FALSE(map.wasJustPressed(control)) << control;
  }
  // -1 stands for no controller and 4 is the first slot past the four.
  for (int32_t controller : {-1, 4, 1000}) {
    map.controller = controller;
    EXPECT_EQ(map.getValue(kControlOk), 0.0f) << controller;
    EXPECT_FALSE(map.isDown(kControlOk)) << controller;
    EXPECT_FALSE(map.consumePress(kControlOk)) << controller;
    EXPECT_FALSE(map.wasJustPressed(kControlOk)) << controller;
    map.clearPressed();
  }
  map.controller = 0;
  // The latch is still set, so neither the refused consumePress calls nor clearPressed on a bad
  // slot reached slot 0.
  EXPECT_EQ(g_controllerStates[0].latched[kButtonA], 1) << "invalid queries consumed nothing";
}

TEST_F(ControlMapTest, UnassignedAndOutOfRangeBindingsAnswerNothing) {
  // Every button of the pad down, every axis deflected: nothing may leak
  // through a binding that names no button or axis.
  for (int32_t b = 0; b < kControllerButtonCount; ++b) {
    // Written straight into the record without a poll, so prevButtons stays 0 and these buttons
    // also count as just pressed.
    g_controllerStates[0].buttons[b] = 1;
    g_controllerStates[0].latched[b] = 1;
  }
  for (int32_t a = 0; a < kControllerAxisCount; ++a) {
    g_controllerStates[0].axes[a] = 0.75f;
  }
  // Physical 13 is one past the last axis but a valid button, so those rows read 0 as a value and
  // yet answer true to the button queries.
  const struct {
    SControlMapEntry entry;
    bool namesAButton;  // button queries take physical as a button whatever the type
  } cases[] = {
      {{-1, eControlType_Unassigned, -1}, false},
      {{-1, eControlType_Button, -1}, false},
      {{32, eControlType_Button, -1}, false},
      {{-1, eControlType_Axis, 0}, false},
      {{13, eControlType_Axis, 0}, true},
      {{13, eControlType_NegatedAxis, -1}, true},
      {{-7, eControlType_NegatedAxis, -1}, false},
      {{40, 9, -1}, false},  // unknown type: read as a button
  };
  for (const auto& c : cases) {
    map.entries[kControlUnassigned] = c.entry;
    const int32_t physical = c.entry.physical;
    EXPECT_EQ(map.getValue(kControlUnassigned), 0.0f) << physical << " type " << c.entry.type;
    EXPECT_EQ(map.isDown(kControlUnassigned), c.namesAButton) << physical;
    EXPECT_EQ(map.wasJustPressed(kControlUnassigned), c.namesAButton) << physical;
    // Comes last in the row because it clears the latch the two queries above need.
    EXPECT_EQ(map.consumePress(kControlUnassigned), c.namesAButton) << physical;
    // The rows naming button 13 have just consumed its latch; setting it again lets the next such
    // row start with a pending press.
    g_controllerStates[0].latched[13] = 1;
  }
  // The last valid indexes still work.
  map.entries[kControlUnassigned] = {12, eControlType_Axis, -1};
  EXPECT_EQ(map.getValue(kControlUnassigned), 0.75f);
  map.entries[kControlUnassigned] = {31, eControlType_Button, -1};
  EXPECT_EQ(map.getValue(kControlUnassigned), 1.0f);
  EXPECT_TRUE(map.consumePress(kControlUnassigned));
  // Button queries take physical as a button whatever the type.
  map.entries[kControlUnassigned] = {30, eControlType_Axis, -1};
  // As an axis, 30 is out of range, but isDown ignores the type and finds button 30 held.
  EXPECT_TRUE(map.isDown(kControlUnassigned));
}

TEST_F(ControlMapTest, ConsumePressSeesEachPressOnce) {
  press(kXInputA);
  EXPECT_TRUE(map.isDown(kControlOk));
  EXPECT_TRUE(map.wasJustPressed(kControlOk));
  EXPECT_TRUE(map.consumePress(kControlOk));
  // The first call cleared the latch, and no poll has come between to set it again.
  EXPECT_FALSE(map.consumePress(kControlOk));
  EXPECT_FALSE(map.isDown(kControlOk)) << "held, but its press was consumed";
  EXPECT_FALSE(map.wasJustPressed(kControlOk));
  EXPECT_EQ(map.getValue(kControlOk), 1.0f);
  // The same bits again are no change of the button, so the poll does not set the latch a second
  // time.
  press(kXInputA);
  EXPECT_FALSE(map.consumePress(kControlOk)) << "still the same press";
  // A release followed by a press is a new change, which sets the latch once more.
  press(0);
  press(kXInputA);
  EXPECT_TRUE(map.consumePress(kControlOk));
}

TEST_F(ControlMapTest, WasJustPressedOnlyAtThePollOfThePress) {
  press(kXInputA);
  EXPECT_TRUE(map.wasJustPressed(kControlOk));
  EXPECT_TRUE(map.wasJustPressed(kControlOk)) << "the latch stays";
  press(kXInputA);
  // At the second poll the button was already down at the one before, so the press is no longer
  // new, while the untouched latch keeps isDown true.
  EXPECT_FALSE(map.wasJustPressed(kControlOk));
  EXPECT_TRUE(map.isDown(kControlOk));
}

TEST_F(ControlMapTest, ReleaseBeforeConsumeLosesThePress) {
  press(kXInputA);
  // The release is itself a change and sets the latch to the new state, 0, before anything has
  // consumed the press.
  press(0);
  EXPECT_FALSE(map.consumePress(kControlOk));
}

TEST_F(ControlMapTest, DisabledMapKeepsTheLatch) {
  press(kXInputA);
  map.disabled = 1;
  EXPECT_FALSE(map.isDown(kControlOk));
  EXPECT_FALSE(map.wasJustPressed(kControlOk));
  // This refused call must leave the latch set, or the consumePress after enabling the map would
  // find nothing.
  EXPECT_FALSE(map.consumePress(kControlOk));
  EXPECT_EQ(map.getValue(kControlOk), 1.0f) << "values still read";
  map.disabled = 0;
  EXPECT_TRUE(map.consumePress(kControlOk));
}

TEST_F(ControlMapTest, LatchesAreSharedByMapsOfOneController) {
  SControlMap other;
  other.entries.setCount(1);
  other.entries[0] = {kButtonA, eControlType_Button, -1};
  // B is pressed along with A although neither map binds it, so its latch can show how far
  // clearPressed reaches.
  press(kXInputA | kXInputB);
  EXPECT_TRUE(other.consumePress(0));
  EXPECT_FALSE(map.consumePress(kControlOk));

  // Set by hand, because A is still held after being consumed and a further poll would see no
  // change.
  g_controllerStates[0].latched[kButtonA] = 1;
  other.clearPressed();
  EXPECT_FALSE(map.consumePress(kControlOk));
  // The other map has a single entry, for A, yet B's latch is cleared too: the clearing works on
  // the controller, not on the entries.
  EXPECT_EQ(g_controllerStates[0].latched[kButtonB], 0);

  // Releasing and pressing again gives A a fresh latch, so the final check depends on
  // clearPressedEvents having cleared it.
  press(0);
  press(kXInputA);
  clearPressedEvents();
  EXPECT_FALSE(map.consumePress(kControlOk));
}

}  // namespace
