#pragma once

// The rod controller's gestures. A controller of device kind 5 is held like
// a rod: it reports a twist axis, a pair of tilt readings and a swing
// reading. Once a frame, before the hero's input, the detector turns them
// into one-frame events - the rod lifted or lowered (the two tilt readings
// parting by more than 25 degrees), swung forward or back (a swing reading
// that reverses sharply) - which the cast gesture and the retrieve read in
// place of the stick. One global detector, main thread only.

#include <cstdint>

struct SCastInput;
struct SControllerState;

/// What the angler reads of a kind-5 controller record: the tilt pair a and
/// b and the tilt angle in degrees, the swing and twist readings. The
/// record's motion axes carry them: a = motion X x 90, b = motion Y x 90
/// (degrees), the tilt angle is a, the swing reading is the motion X change
/// per second, the twist the motion Z.
struct SRodControllerReading {
  float tiltA = 0.0f;
  float tiltB = 0.0f;
  float tiltAngle = 0.0f;
  float swing = 0.0f;
  float twist = 0.0f;
};
SRodControllerReading readRodController(const SControllerState& record);

struct SRodGestureDetector {
  // Events of the frame.
  uint8_t swungForward = 0;
  uint8_t swungBack = 0;
  uint8_t lifted = 0;
  uint8_t lowered = 0;
  // Arming and the swing extremes.
  uint8_t armedLift = 0;
  uint8_t armedLower = 0;
  float lowest = 0.0f;
  int32_t lowestFrames = 0;
  float highest = 0.0f;
  int32_t highestFrames = 0;

  /// One frame: the events are cleared, then set from the reading.
  void update(const SRodControllerReading& reading);
  /// Everything back to rest.
  void reset() { *this = SRodGestureDetector(); }
};

/// The detector the hero's controller feeds.
extern SRodGestureDetector gRodGesture;

/// The tilt angle (degrees) as a stick reading: back below 0 (-1 at -50),
/// nothing from 0 to 20, forward above 20 (1 at 100).
float rodTiltToStick(float degrees);

/// The raw input record of a kind-5 controller: the twist as stickX, the
/// tilt as stickY, the reel reading given, the detector's flags as the tugs
/// (left, right, forward, back := swung forward, swung back, lowered,
/// lifted).
SCastInput rodControllerCastInput(const SRodControllerReading& reading, float reel,
                                  const SRodGestureDetector& detector);
