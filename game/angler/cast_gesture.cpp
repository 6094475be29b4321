/*
 * Turns a rod controller's motion axes into cast input. The raw record is scaled into a reading,
 * the detector compares that reading with what it kept from earlier frames and raises its flags,
 * and the input builder hands those flags on as tugs. So the detector has to be updated before the
 * input is built, and once a frame, because its hold times count calls, not seconds.
 */
#include "angler/cast_gesture.h"

#include <algorithm>
#include <cmath>

#include "fishing/tug_filter.h"
#include "platform/controllers.h"

namespace {

constexpr int32_t kAxisMotionX = 6;
constexpr int32_t kAxisMotionY = 7;
constexpr int32_t kAxisMotionZ = 8;
constexpr int32_t kAxisMotionXChange = 9;
constexpr float kDegreesPerUnit = 90.0f;

// The tilt pair arms below or above 5 degrees and fires on a 25-degree split.
constexpr float kArmTilt = 5.0f;
constexpr float kTiltSplit = 25.0f;
// A swing extreme is forgotten after this many frames without a new one.
constexpr int32_t kLowestHoldFrames = 20;
constexpr int32_t kHighestHoldFrames = 21;
constexpr float kSwingStart = 4.0f;
constexpr float kSwingEnd = 8.0f;
constexpr float kSwingMargin = 2.0f;

}  // namespace

SRodGestureDetector gRodGesture;

SRodControllerReading readRodController(const SControllerState& record) {
  SRodControllerReading r;
  r.tiltA = record.axes[kAxisMotionX] * kDegreesPerUnit;
  r.tiltB = record.axes[kAxisMotionY] * kDegreesPerUnit;
  r.tiltAngle = r.tiltA;
  r.swing = record.axes[kAxisMotionXChange];
  r.twist = record.axes[kAxisMotionZ];
  return r;
}

void SRodGestureDetector::update(const SRodControllerReading& reading) {
  swungForward = swungBack = lifted = lowered = 0;
  const float a = reading.tiltA;
  const float b = reading.tiltB;
  // Arming and firing are separate branches, so the call that arms never fires. With b at 0, a =
  // 30 lifts once; holding it there does nothing more until a drops below 5.
  if (armedLift != 0) {
    if (a - b > kTiltSplit) {
      lifted = 1;
      armedLift = 0;
    }
  } else if (a < kArmTilt) {
    armedLift = 1;
  }
  if (armedLower != 0) {
    if (b - a > kTiltSplit) {
      lowered = 1;
      armedLower = 0;
    }
  } else if (a > -kArmTilt) {
    armedLower = 1;
  }
  const float c = reading.swing;
  if (c < lowest) {
    lowest = c;
    lowestFrames = 0;
  } else if (++lowestFrames > kLowestHoldFrames) {
    lowest = 0.0f;
    lowestFrames = 0;
  }
  if (c > highest) {
    highest = c;
    highestFrames = 0;
  } else if (++highestFrames > kHighestHoldFrames) {
    highest = 0.0f;
    highestFrames = 0;
  }
  // The swing must beat the remembered opposite extreme by more than the margin: lowest -5 with c
  // = 9 fires (7 < 9), lowest -7 does not (9 < 9).
  if (lowest < -kSwingStart && c > kSwingEnd && std::fabs(lowest) + kSwingMargin < std::fabs(c)) swungForward = 1;
  if (highest > kSwingStart && c < -kSwingEnd && std::fabs(highest) + kSwingMargin < std::fabs(c)) swungBack = 1;
  if (swungForward != 0 || swungBack != 0) {
    // Otherwise the same extreme would fire again next frame while c stays high.
    lowest = highest = 0.0f;
    lowestFrames = highestFrames = 0;
  }
}

float rodTiltToStick(float degrees) {
  // The negative divisor makes the ratio positive for the clamp: -25 gives 0.5, returned as -0.5.
  if (degrees < 0.0f) return -std::clamp(degrees / -50.0f, 0.0f, 1.0f);
  if (degrees <= 20.0f) return 0.0f;
  return std::clamp((degrees - 20.0f) / 80.0f, 0.0f, 1.0f);
}

SCastInput rodControllerCastInput(const SRodControllerReading& reading, float reel,
                                  const SRodGestureDetector& detector) {
  SCastInput input;
  input.raw = true;
  input.reel = reel;
  input.stickX = reading.twist;
  input.stickY = rodTiltToStick(reading.tiltAngle);
  input.tugLeft = detector.swungForward != 0;
  input.tugRight = detector.swungBack != 0;
  input.tugForward = detector.lowered != 0;
  input.tugBack = detector.lifted != 0;
  return input;
}
