/*
 * Turns rumble requests into motor speeds and talks to the feedback device through the same motor
 * call. A request passes from startRumble through the slot's record to xinputSetState or, for a
 * feedback device, into feedbackValues[0], which waits for sendFeedbackCommand to carry it out.
 * updateRumble takes time off the bound records and issues the stops. The feedback values are one
 * set for the program, so a newer tension or direction replaces one not yet sent.
 * setFeedbackTension relies on the crank that updateFeedbackMotion stored.
 */
#include "platform/rumble.h"

#include <algorithm>
#include <cmath>

#include "base/core/seam_registry.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "sys/input/input_devices.h"

int32_t feedbackSequence = 0;
uint8_t feedbackInitPending = 0;
uint8_t feedbackValues[3] = {};

namespace {

SRumbleTable s_rumbleTable;

constexpr uint8_t kFeedbackCommandTags[3] = {0x20, 0x60, 0x04};
constexpr uint8_t kFeedbackInitBytes[3] = {0xE0, 0x01, 0x05};
constexpr float kMaxMotor = 0.98f;

CurrentControlMapSource s_currentControlMap = nullptr;

bool isSlot(int32_t slot) { return slot >= 0 && slot < kControllerSlotCount; }

// The engine's rumble clock: the 16.16 step over 65535, as the game has
// always counted it.
float realFrameStepSeconds() {
  // A step of 65535 counts as exactly one second, and 16384 as 0.250004 s, slightly more than the
  // quarter second it is in 16.16.
  return static_cast<float>(static_cast<double>(getInputFrameStep().fixed) / 65535.0);
}

uint16_t repeatedByte(uint8_t value) { return static_cast<uint16_t>(value * 257); }

bool sendFeedbackMessage(int32_t pad, uint8_t left, uint8_t right) {
  SXInputVibration vibration{repeatedByte(left), repeatedByte(right)};
  return getInputDevices()->xinputSetState(pad, vibration);
}

float signedByte(uint8_t value) { return static_cast<float>(static_cast<int8_t>(value)); }

}  // namespace

SRumbleTable* g_rumbleTable = &s_rumbleTable;

void SRumbleRecord::setRumble(float left, float right, float seconds) {
  if (enabled == 0 && !(left == 0.0f && right == 0.0f)) {
    return;
  }
  if (!isSlot(controller)) {
    return;
  }
  // A negative strength becomes 0 here, so it can turn the request into a stop.
  left = std::clamp(left, 0.0f, kMaxMotor);
  right = std::clamp(right, 0.0f, kMaxMotor);
  int32_t l = static_cast<int32_t>(left * 65535.0f);
  int32_t r = static_cast<int32_t>(right * 65535.0f);
  // Only a request lower on both motors is dropped, and it leaves timeLeft alone; an equal one
  // passes and renews the time. While one motor is at 0, no request can be lower on both.
  if (l < leftSpeed && r < rightSpeed && !(l == 0 && r == 0)) {
    return;
  }
  leftSpeed = l;
  rightSpeed = r;
  if (g_controllerStates[controller].kind == eControllerKind_Feedback) {
    // Averages the high bytes of the two speeds. A level of 102 already gives 102 x 2.5 = 255, and
    // the limit keeps higher ones within the byte.
    int32_t level = (((r >> 8) + (l >> 8)) >> 1) & 0xFF;
    feedbackValues[0] = static_cast<uint8_t>(std::min(static_cast<float>(level) * 2.5f, 255.0f));
  } else {
    getInputDevices()->xinputSetState(
        controller, SXInputVibration{static_cast<uint16_t>(l), static_cast<uint16_t>(r)});
  }
  timeLeft = seconds;
  active = (l != 0 || r != 0) ? 1 : 0;
}

void SRumbleRecord::bind(int32_t slot, bool enable) {
  // The stop has to come first, while controller still names the old slot; after the change it
  // would go to the new slot or, at -1, nowhere.
  setRumble(0.0f, 0.0f, 0.0f);
  controller = enable ? slot : -1;
  enabled = enable ? 1 : 0;
}

void SRumbleTable::updateRumble() {
  float dt = realFrameStepSeconds();
  for (SRumbleRecord& record : records) {
    if (record.enabled == 0 || !isSlot(record.controller)) {
      continue;
    }
    record.timeLeft -= dt;
    // timeLeft goes on falling below zero after the stop, so active is what keeps an expired
    // record from sending another one at every step.
    if (record.timeLeft < 0.0f && record.active != 0) {
      record.setRumble(0.0f, 0.0f, 0.0f);
    }
  }
}

void SRumbleTable::bind(int32_t slot, bool enable) {
  if (isSlot(slot)) {
    records[slot].bind(slot, enable);
  }
}

void startRumble(int32_t slot, float left, float right, float seconds) {
  if (isSlot(slot)) {
    g_rumbleTable->records[slot].setRumble(left, right, seconds);
  }
}

void startFeedbackInit() {
  feedbackInitPending = 1;
  feedbackSequence = 0;
}

void sendFeedbackCommand(int32_t pad) {
  if (feedbackInitPending != 0) {
    // The sequence moves on only after a successful send and returns to 0 on reaching 3, so it
    // stays a valid index into the three-entry arrays.
    if (sendFeedbackMessage(pad, 0, kFeedbackInitBytes[feedbackSequence])) {
      ++feedbackSequence;
      if (feedbackSequence == 3) {
        feedbackInitPending = 0;
        feedbackSequence = 0;
      }
    }
    return;
  }
  if (sendFeedbackMessage(pad, feedbackValues[feedbackSequence], kFeedbackCommandTags[feedbackSequence])) {
    feedbackSequence = (feedbackSequence + 1) % 3;
  }
}

void updateFeedbackMotion(SControllerState& record, const SXInputGamepad& report) {
  // Bytes of the report counted from the start of the button word (little
  // endian): 3 the right trigger, 8 and 9 the right stick's X word, 10 the
  // low byte of its Y word.
  uint8_t byte3 = report.rightTrigger;
  uint8_t byte8 = static_cast<uint8_t>(static_cast<uint16_t>(report.thumbRX) & 0xFF);
  uint8_t byte9 = static_cast<uint8_t>(static_cast<uint16_t>(report.thumbRX) >> 8);
  uint8_t byte10 = static_cast<uint8_t>(static_cast<uint16_t>(report.thumbRY) & 0xFF);

  float motionX = signedByte(byte8) / 128.0f;
  float motionY = signedByte(byte3) / 128.0f;
  float motionZ = -signedByte(byte10) / 128.0f;
  float crank = 0.0f;
  // The top bit gives the crank's direction and the low seven bits its size: 0x30 gives -48 / 128
  // = -0.375, 0xC0 gives 64 / 128 = 0.5.
  if (byte9 != 0) {
    crank = byte9 < 128 ? -static_cast<float>(byte9) / 128.0f : static_cast<float>(byte9 - 128) / 128.0f;
  }

  float* axes = record.axes;
  // The differences need the previous motion, so they are taken before axes 6 to 8 are overwritten
  // below.
  axes[9] = axes[6] - motionX;
  axes[10] = axes[7] - motionY;
  axes[11] = axes[8] - motionZ;
  float dt = realFrameStepSeconds();
  if (dt != 0.0f) {
    axes[9] /= dt;
    axes[10] /= dt;
    axes[11] /= dt;
  }
  axes[6] = motionX;
  axes[7] = motionY;
  axes[8] = motionZ;
  axes[kAxisRightX] = 0.0f;
  axes[kAxisRightY] = 0.0f;
  axes[kAxisRightTrigger] = crank;
}

void setFeedbackDirection(float strength) {
  double s = strength;
  if (std::fabs(s) < 0.15) {
    feedbackValues[2] = 12;
    return;
  }
  // n counts the bits added to the first one, at most 2. For 0.45, 0.35 / 0.3 = 1.17 gives n = 1
  // and 4 + 2 = 6; for -0.75, n = 2 gives 8 + 16 + 32 = 56.
  int32_t n = static_cast<int32_t>(std::min((std::fabs(s) - 0.1) / 0.3, 2.0));
  int32_t step = s > 0.0 ? 4 : 8;
  int32_t value = step;
  for (int32_t i = 0; i < n; ++i) {
    step = s > 0.0 ? step / 2 : step * 2;
    value += step;
  }
  feedbackValues[2] = static_cast<uint8_t>(value);
}

void setFeedbackTension(int32_t slot, float strength) {
  if (strength > 0.0f && isSlot(slot) && g_controllerStates[slot].axes[kAxisRightTrigger] >= 0.0f) {
    float tension = std::clamp(strength * 255.0f, 32.0f, 255.0f);
    feedbackValues[1] = static_cast<uint8_t>(std::lround(tension));
  } else {
    feedbackValues[1] = 0;
  }
}

void applyReelFeedback(int32_t slot, float strength) {
  setFeedbackDirection(strength);
  setFeedbackTension(slot, strength);
}

void setCurrentControlMapSource(CurrentControlMapSource source) { s_currentControlMap = source; }

CurrentControlMapSource getCurrentControlMapSource() { return s_currentControlMap; }

const CSeamRegistration kControlMapSeam("the feedback controller's control map",
                                        [] { return s_currentControlMap != nullptr; });

void clearPlayerFeedbackFlags() {
  const SControlMap* map = s_currentControlMap != nullptr ? s_currentControlMap() : nullptr;
  if (map == nullptr || !isSlot(map->controller)) {
    return;
  }
  if (g_controllerStates[map->controller].kind == eControllerKind_Feedback) {
    // Value 0 is left alone because it belongs to the rumble record, which sets it and clears it
    // when the time runs out.
    feedbackValues[1] = 0;
    feedbackValues[2] = 0;
  }
}
