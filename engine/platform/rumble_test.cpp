/*
 * Checks motor requests, time-outs, bindings and the feedback device's protocol against devices,
 * which notes the motor messages in devices.sent with their pad, speeds and success. Tests that
 * need a pad plug it in before initInput, then call the rumble functions or pollInput and compare
 * the messages, the slot's record and the feedback globals. pollInput drives both the countdown
 * and the rotation of the device's commands, so the number of polls decides which messages are
 * expected.
 */
#include "platform/rumble.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/recording_input_devices.h"

namespace {

class RumbleTest : public InputTestBase {
 protected:
  // Pad 0 a gamepad with motors, bound to record 0.
  void startWithPad() {
    devices.plugPad(0);
    initInput();
    // Opening and binding a pad can itself send stops; dropping them lets the tests count messages
    // from zero.
    devices.sent.clear();
  }

  // Only the messages that went to pad.
  std::vector<CRecordingInputDevices::SSent> sentTo(int32_t pad) const {
    std::vector<CRecordingInputDevices::SSent> list;
    for (const auto& s : devices.sent) {
      if (s.pad == pad) {
        list.push_back(s);
      }
    }
    return list;
  }

  // A reference into the global table, so that a test can also set the speeds directly without
  // sending anything.
  SRumbleRecord& record0() { return g_rumbleTable->records[0]; }
};

TEST_F(RumbleTest, StartsUnboundAndAFullRequestSends64224) {
  // A fresh table shows the defaults; the global one is bound as soon as a pad is opened.
  SRumbleTable table;
  for (const SRumbleRecord& r : table.records) {
    EXPECT_EQ(r.controller, -1);
    EXPECT_EQ(r.enabled, 0);
    EXPECT_EQ(r.leftSpeed, 0);
  }
  startWithPad();
  // 1.0 is limited to 0.98, and 0.98 x 65535 = 64224.3 is truncated to 64224.
  startRumble(0, 1.0f, 1.0f, 2.0f);
  ASSERT_EQ(devices.sent.size(), 1u);
  EXPECT_EQ(devices.sent[0].left, 64224);
  EXPECT_EQ(devices.sent[0].right, 64224);
  EXPECT_EQ(record0().leftSpeed, 64224);
  EXPECT_EQ(record0().timeLeft, 2.0f);
  EXPECT_EQ(record0().active, 1);
  // Without this stop the next request, 0 and 32767, would be below 64224 on both motors and be
  // ignored.
  startRumble(0, 0.0f, 0.0f, 0.0f);
  startRumble(0, -1.0f, 0.5f, 1.0f);
  EXPECT_EQ(devices.sent.back().left, 0) << "negative speeds are held at 0";
  EXPECT_EQ(devices.sent.back().right, 32767);
}

TEST_F(RumbleTest, StrongerRequestWins) {
  startWithPad();
  startRumble(0, 0.5f, 0.5f, 5.0f);  // 32767 each
  const struct {
    const char* what;
    float left, right;
    bool replaces;
  } cases[] = {
      {"weaker on both motors", 0.25f, 0.25f, false},
      {"weaker on one, equal on the other", 0.25f, 0.5f, true},
      {"stronger on the left only", 0.75f, 0.1f, true},
      {"stop", 0.0f, 0.0f, true},
  };
  for (const auto& c : cases) {
    // Puts both motors back to 32767 before each case, since a request that passed has changed the
    // speeds.
    record0().leftSpeed = 32767;
    record0().rightSpeed = 32767;
    devices.sent.clear();
    startRumble(0, c.left, c.right, 1.0f);
    // For example 0.25 and 0.5 give 16383 and 32767: the right speed is not lower, so the request
    // passes and the left motor slows down.
    EXPECT_EQ(devices.sent.size(), c.replaces ? 1u : 0u) << c.what;
    EXPECT_EQ(record0().leftSpeed, c.replaces ? int32_t(c.left * 65535.0f) : 32767) << c.what;
  }
}

TEST_F(RumbleTest, TimeoutStopsTheMotorsAtTheRealFrameStep) {
  startWithPad();
  startRumble(0, 0.5f, 0.5f, 0.5f);
  devices.sent.clear();
  // The rumble clock divides the 16.16 step by 65535, so two steps of
  // 16384 (a quarter second each on the game clock) use up 0.5 s.
  setTestFrameStep(16384);
  pollInput();
  EXPECT_TRUE(devices.sent.empty());
  EXPECT_EQ(record0().active, 1);
  // Two steps of 0.250004 s take 0.5 s to just below zero. With a divisor of 65536 the rest would
  // be exactly 0, which does not yet count as run out.
  pollInput();
  ASSERT_EQ(devices.sent.size(), 1u);
  EXPECT_EQ(devices.sent[0].left, 0);
  EXPECT_EQ(devices.sent[0].right, 0);
  EXPECT_EQ(record0().active, 0);
  EXPECT_EQ(record0().leftSpeed, 0);
  pollInput();
  EXPECT_EQ(devices.sent.size(), 1u) << "already stopped: nothing more is sent";
}

TEST_F(RumbleTest, ZeroSecondsStopsAtTheNextStep) {
  startWithPad();
  // The smallest step is enough to bring 0 seconds below zero; a step of 0 would leave the motors
  // running.
  setTestFrameStep(1);
  startRumble(0, 0.3f, 0.3f, 0.0f);
  ASSERT_EQ(devices.sent.size(), 1u);
  pollInput();
  ASSERT_EQ(devices.sent.size(), 2u);
  EXPECT_EQ(devices.sent[1].left, 0);
  EXPECT_EQ(devices.sent[1].right, 0);
  EXPECT_EQ(record0().active, 0);
}

TEST_F(RumbleTest, UnboundRecordsTakeOnlyStops) {
  devices.plugPad(1, kXInputSubTypeGamepad, false);  // no motors: unbound
  initInput();
  devices.sent.clear();
  startRumble(1, 1.0f, 1.0f, 1.0f);
  // Slots 7 and -1 lie outside the table, so startRumble has to drop them before it indexes a
  // record.
  startRumble(7, 1.0f, 1.0f, 1.0f);
  startRumble(-1, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(devices.sent.empty());
  EXPECT_EQ(g_rumbleTable->records[1].leftSpeed, 0);

  // A stop passes the binding test but still needs a controller.
  SRumbleRecord record;
  record.enabled = 0;
  record.controller = 2;
  record.leftSpeed = 500;
  record.setRumble(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(record.leftSpeed, 0);
  // The same unbound record refuses a request as soon as one motor is non-zero, and keeps its old
  // speed.
  record.leftSpeed = 500;
  record.setRumble(0.5f, 0.0f, 0.0f);
  EXPECT_EQ(record.leftSpeed, 500);
  // Now the binding test passes, and the range test on the controller alone has to drop the
  // request.
  record.enabled = 1;
  record.controller = 9;
  record.setRumble(0.5f, 0.0f, 0.0f);
  EXPECT_EQ(record.leftSpeed, 500);
}

TEST_F(RumbleTest, BindStopsFirst) {
  startWithPad();
  startRumble(0, 0.5f, 0.5f, 5.0f);
  devices.sent.clear();
  // The message shows that the stop went out while the record still named slot 0.
  g_rumbleTable->bind(0, false);
  ASSERT_EQ(devices.sent.size(), 1u);
  EXPECT_EQ(devices.sent[0].left, 0);
  EXPECT_EQ(record0().enabled, 0);
  EXPECT_EQ(record0().controller, -1);
  // The stop inside this bind finds controller -1 and returns early, but the record must still end
  // up bound.
  g_rumbleTable->bind(0, true);
  EXPECT_EQ(record0().enabled, 1);
  EXPECT_EQ(record0().controller, 0);
  g_rumbleTable->bind(4, true);  // ignored
}

TEST_F(RumbleTest, ResetControllerStopsWithoutUnbinding) {
  startWithPad();
  startRumble(0, 0.5f, 0.5f, 5.0f);
  devices.sent.clear();
  // The reset may stop the motors but must keep enabled and controller, or later requests on this
  // slot would be ignored.
  resetController(0);
  ASSERT_EQ(devices.sent.size(), 1u);
  EXPECT_EQ(devices.sent[0].left, 0);
  EXPECT_EQ(record0().enabled, 1);
  EXPECT_EQ(record0().controller, 0);
}

// --- The feedback device ---------------------------------------------------

class FeedbackDeviceTest : public RumbleTest {
 protected:
  // Unlike startWithPad this keeps the messages of the start-up, because the first initialisation
  // step is among them. The device is plugged in without motors, yet its record has to be bound
  // for the rumble tests below to work.
  void startWithFeedbackDevice() {
    devices.plugPad(0, kXInputSubTypeFeedback, false);
    initInput();
  }
};

TEST_F(FeedbackDeviceTest, RumbleLevelGoesIntoValueZero) {
  startWithFeedbackDevice();
  devices.sent.clear();
  const struct {
    float strength;
    uint8_t value;
  } cases[] = {
      {0.5f, 255},  // level 127 x 2.5 = 317.5, limited to 255
      {0.2f, 127},  // level 51 x 2.5 = 127.5, truncated
      {0.0f, 0},
      {0.01f, 5},  // 655 >> 8 = 2; 2 x 2.5 = 5
  };
  for (const auto& c : cases) {
    // Clears the speeds for each case; otherwise 0.2 after 0.5 would be weaker on both motors and
    // leave the old level in place.
    record0().leftSpeed = 0;
    record0().rightSpeed = 0;
    startRumble(0, c.strength, c.strength, 1.0f);
    EXPECT_EQ(feedbackValues[0], c.value) << c.strength;
  }
  // Mixed motors: ((R >> 8) + (L >> 8)) >> 1.
  startRumble(0, 0.0f, 0.0f, 0.0f);
  startRumble(0, 0.98f, 0.0f, 1.0f);  // 64224 >> 8 = 250; 250 >> 1 = 125
  EXPECT_EQ(feedbackValues[0], 255);
  startRumble(0, 0.0f, 0.0f, 0.0f);
  startRumble(0, 0.1f, 0.0f, 1.0f);  // 6553 >> 8 = 25; 25 >> 1 = 12; 30
  EXPECT_EQ(feedbackValues[0], 30);
  // Nothing reaches the motors as rumble: only the protocol talks to it.
  EXPECT_TRUE(devices.sent.empty());
}

TEST_F(FeedbackDeviceTest, InitialisationThenRotatingCommands) {
  startWithFeedbackDevice();
  // Start-up opened the device and polled once: the first init step is out.
  feedbackValues[0] = 0x11;
  feedbackValues[1] = 0x22;
  feedbackValues[2] = 0x33;
  // Eight polls and the one at start-up make nine messages: three initialisation steps and two
  // full rounds of three commands.
  for (int i = 0; i < 8; ++i) {
    pollInput();
  }
  std::vector<CRecordingInputDevices::SSent> sent = sentTo(0);
  // Drop the stops sent while the device was opened and bound.
  while (!sent.empty() && sent.front().left == 0 && sent.front().right == 0) {
    // The loop ends at the first initialisation step at the latest, since its right speed is
    // 0xE0E0.
    sent.erase(sent.begin());
  }
  const struct {
    uint16_t left, right;
  } expected[] = {
      {0x0000, 0xE0E0}, {0x0000, 0x0101}, {0x0000, 0x0505},  // initialisation
      {0x1111, 0x2020}, {0x2222, 0x6060}, {0x3333, 0x0404},  // commands 0, 1, 2
      {0x1111, 0x2020}, {0x2222, 0x6060}, {0x3333, 0x0404},
  };
  ASSERT_EQ(sent.size(), std::size(expected));
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].left, expected[i].left) << i;
    EXPECT_EQ(sent[i].right, expected[i].right) << i;
  }
}

TEST_F(FeedbackDeviceTest, FailedSendIsRepeated) {
  // Started by hand, without initInput or polls, so that each message comes from one
  // sendFeedbackCommand call below.
  startFeedbackInit();
  devices.plugPad(2, kXInputSubTypeFeedback);
  devices.pads[2].failSetState = true;
  sendFeedbackCommand(2);
  sendFeedbackCommand(2);
  // Two failed sends must leave the sequence at step 0 with the initialisation still pending.
  EXPECT_EQ(feedbackSequence, 0);
  EXPECT_EQ(feedbackInitPending, 1);
  devices.pads[2].failSetState = false;
  // These three calls send steps 0, 1 and 2, and the last one ends the initialisation.
  sendFeedbackCommand(2);
  sendFeedbackCommand(2);
  sendFeedbackCommand(2);
  EXPECT_EQ(feedbackInitPending, 0);
  feedbackValues[1] = 0x40;
  sendFeedbackCommand(2);
  devices.pads[2].failSetState = true;
  // Command 1 fails here and must go out again, with the same value and tag, at the next call.
  sendFeedbackCommand(2);
  devices.pads[2].failSetState = false;
  sendFeedbackCommand(2);
  // Failed sends are recorded too: two failures, three initialisation steps, command 0, then
  // command 1 failed and repeated make eight.
  ASSERT_EQ(devices.sent.size(), 8u);
  const struct {
    uint16_t left, right;
    bool ok;
  } expected[] = {
      {0, 0xE0E0, false}, {0, 0xE0E0, false}, {0, 0xE0E0, true},     {0, 0x0101, true},
      {0, 0x0505, true},  {0, 0x2020, true},  {0x4040, 0x6060, false}, {0x4040, 0x6060, true},
  };
  for (size_t i = 0; i < devices.sent.size(); ++i) {
    EXPECT_EQ(devices.sent[i].pad, 2);
    EXPECT_EQ(devices.sent[i].left, expected[i].left) << i;
    EXPECT_EQ(devices.sent[i].right, expected[i].right) << i;
    EXPECT_EQ(devices.sent[i].succeeded, expected[i].ok) << i;
  }
  // Commands 0 and 1 have been sent, so command 2 is next.
  EXPECT_EQ(feedbackSequence, 2);
}

TEST_F(FeedbackDeviceTest, DirectionPatterns) {
  const struct {
    float strength;
    uint8_t value;
  } cases[] = {
      {0.0f, 12}, {0.1f, 12}, {-0.149f, 12}, {0.3f, 4},   {0.45f, 6},  {0.75f, 7},
      {1.0f, 7},  {-0.3f, 8}, {-0.45f, 24},  {-0.75f, 56}, {-5.0f, 56},
  };
  for (const auto& c : cases) {
    // 99 is not one of the patterns, so a case that wrote nothing would show up.
    feedbackValues[2] = 99;
    setFeedbackDirection(c.strength);
    EXPECT_EQ(feedbackValues[2], c.value) << c.strength;
  }
}

TEST_F(FeedbackDeviceTest, TensionNeedsAForwardCrank) {
  const struct {
    float strength;
    float crank;
    uint8_t value;
  } cases[] = {
      {0.05f, 0.0f, 32},   // 12.75, raised to 32
      {0.5f, 0.3f, 128},   // 127.5 rounds up
      {0.2f, 0.0f, 51},
      {2.0f, 1.0f, 255},
      {0.5f, -0.01f, 0},   // cranking backwards
      {0.0f, 0.5f, 0},
      {-0.5f, 0.5f, 0},
  };
  for (const auto& c : cases) {
    // Slot 1 has no device plugged in; the tension depends only on the slot number and its crank
    // axis, not on the controller's kind.
    g_controllerStates[1].axes[kAxisRightTrigger] = c.crank;
    feedbackValues[1] = 99;
    setFeedbackTension(1, c.strength);
    EXPECT_EQ(feedbackValues[1], c.value) << c.strength << " crank " << c.crank;
  }
  feedbackValues[1] = 99;
  // A slot out of range has to write 0, not leave the 99 standing.
  setFeedbackTension(4, 0.5f);
  EXPECT_EQ(feedbackValues[1], 0) << "no such slot";

  g_controllerStates[1].axes[kAxisRightTrigger] = 0.0f;
  // A negative strength still sets a direction, 8 + 16 = 24, but no tension.
  applyReelFeedback(1, -0.45f);
  EXPECT_EQ(feedbackValues[2], 24);
  EXPECT_EQ(feedbackValues[1], 0);
  // 0.45 x 255 = 114.75, rounded to 115.
  applyReelFeedback(1, 0.45f);
  EXPECT_EQ(feedbackValues[2], 6);
  EXPECT_EQ(feedbackValues[1], 115);
}

TEST_F(FeedbackDeviceTest, MotionReportDecoding) {
  startWithFeedbackDevice();
  SControllerState& s = g_controllerStates[0];
  SXInputGamepad& g = devices.pads[0].state.gamepad;
  // Byte 8 (motion X) = 0x40, byte 9 (crank) = 0xC0, byte 10 (motion Z) =
  // 0xE0, byte 3 (motion Y) = 0x80.
  g.thumbRX = static_cast<int16_t>(0xC040);
  // Only the low byte 0xE0 counts: it is -32 as a signed byte, and -(-32 / 128) = 0.25. The 0x12
  // above it must have no effect.
  g.thumbRY = static_cast<int16_t>(0x12E0);
  g.rightTrigger = 0x80;
  setTestFrameStep(65535 / 2);  // half a second on the rumble clock (65535ths)
  pollInput();
  EXPECT_EQ(s.axes[6], 0.5f);
  EXPECT_EQ(s.axes[7], -1.0f);
  EXPECT_EQ(s.axes[8], 0.25f);
  EXPECT_EQ(s.axes[kAxisRightTrigger], 0.5f) << "crank (0xC0 - 128) / 128";
  EXPECT_EQ(s.axes[kAxisRightX], 0.0f);
  EXPECT_EQ(s.axes[kAxisRightY], 0.0f);
  // Previous motion (0) minus the new one, per second.
  float dt = static_cast<float>(static_cast<double>(65535 / 2) / 65535.0);
  EXPECT_FLOAT_EQ(s.axes[9], -0.5f / dt);
  EXPECT_FLOAT_EQ(s.axes[10], 1.0f / dt);
  EXPECT_FLOAT_EQ(s.axes[11], -0.25f / dt);

  // Without a frame step the differences are not divided.
  g.thumbRX = static_cast<int16_t>(0x3000);  // motion 0, crank 0x30: -0.375
  g.thumbRY = 0;
  g.rightTrigger = 0;
  setTestFrameStep(0);
  pollInput();
  // The new motion is 0 on all three axes, so the plain differences equal the previous motion 0.5,
  // -1 and 0.25.
  EXPECT_EQ(s.axes[9], 0.5f);
  EXPECT_EQ(s.axes[10], -1.0f);
  EXPECT_EQ(s.axes[11], 0.25f);
  EXPECT_EQ(s.axes[kAxisRightTrigger], -0.375f);
  g.thumbRX = 0;
  pollInput();
  EXPECT_EQ(s.axes[kAxisRightTrigger], 0.0f) << "crank byte 0";
}

TEST_F(FeedbackDeviceTest, ClearPlayerFlagsOnlyForAFeedbackController) {
  // Static because the source is a plain function pointer: the lambda can capture nothing, yet has
  // to reach the map.
  static SControlMap map;
  map.controller = 0;
  setCurrentControlMapSource([]() -> const SControlMap* { return &map; });
  devices.plugPad(0);
  initInput();
  feedbackValues[0] = 1;
  feedbackValues[1] = 2;
  feedbackValues[2] = 3;
  clearPlayerFeedbackFlags();
  EXPECT_EQ(feedbackValues[1], 2) << "a plain gamepad";
  // Changes the kind in place, so the same slot turns from a plain gamepad into a feedback device
  // without being plugged in again.
  g_controllerStates[0].kind = eControllerKind_Feedback;
  map.controller = -1;
  clearPlayerFeedbackFlags();
  EXPECT_EQ(feedbackValues[1], 2) << "no controller";
  map.controller = 0;
  clearPlayerFeedbackFlags();
  // The rumble level is not one of the player's flags and must survive the clearing.
  EXPECT_EQ(feedbackValues[0], 1);
  EXPECT_EQ(feedbackValues[1], 0);
  EXPECT_EQ(feedbackValues[2], 0);
  // Tests the case without a source and also keeps the pointer to this test's map from reaching
  // later tests.
  setCurrentControlMapSource(nullptr);
  feedbackValues[1] = 2;
  clearPlayerFeedbackFlags();
  EXPECT_EQ(feedbackValues[1], 2) << "no current player";
}

}  // namespace
