#pragma once

// Rumble: one record per controller slot that sets the two motor speeds of an
// XInput pad and stops them when their time runs out, and the special
// feedback device (eControllerKind_Feedback, an XInput device of subtype 13).
//
// A stronger request wins: while motors run, a request weaker on both motors
// is ignored; a stop (0, 0) always passes.
//
// The feedback device reports rod motion and a crank inside its XInput state
// and takes commands through its motor speeds. Every message is one motor
// request whose two 16-bit speeds each carry one byte repeated in both halves
// (byte x 257):
//   initialisation step k (k = 0..2): left 0,                right 0xE0, 0x01, 0x05
//   command k (k = 0..2):             left feedbackValues[k], right tag 0x20, 0x60, 0x04
// After the three initialisation steps the three commands rotate, one per
// input step; a failed send is repeated at the next step.
//
// Threads: main thread only.

#include <cstdint>

struct SControllerState;
struct SControlMap;
struct SXInputGamepad;

/// Motor state of one controller slot.
struct SRumbleRecord {
  int32_t leftSpeed = 0;   ///< last left motor speed set (0..64224)
  int32_t rightSpeed = 0;  ///< last right motor speed set
  int32_t controller = -1; ///< bound slot 0..3, -1 when unbound
  float timeLeft = 0.0f;   ///< seconds until the motors are stopped
  int32_t enabled = 0;     ///< the record is bound
  uint8_t active = 0;      ///< the motors were last set to a non-zero speed

  /// left and right 0..1 (limited to 0.98), for the given seconds. Ignored
  /// when unbound (stops excepted) and when weaker on both motors than the
  /// speeds set.
  void setRumble(float left, float right, float seconds);
  /// Stops the motors, then binds the record to slot (enable) or unbinds it.
  void bind(int32_t slot, bool enable);
};

/// The four records, record i for controller slot i.
struct SRumbleTable {
  SRumbleRecord records[4];

  /// Once per input step: counts down every bound record by the real frame
  /// step and stops the motors whose time ran out.
  void updateRumble();
  /// SRumbleRecord::bind on record slot (0..3; others are ignored).
  void bind(int32_t slot, bool enable);
};

/// The engine's rumble table (one instance for the whole program).
extern SRumbleTable* g_rumbleTable;

/// setRumble on the record of slot 0..3; other slots are ignored.
void startRumble(int32_t slot, float left, float right, float seconds);

/// Feedback device state: feedbackSequence 0..2, feedbackInitPending while
/// the initialisation steps are being sent, feedbackValues 0 rumble level,
/// 1 tension, 2 direction pattern.
extern int32_t feedbackSequence;
extern uint8_t feedbackInitPending;
extern uint8_t feedbackValues[3];

/// Restarts the device's initialisation (when the device is opened).
void startFeedbackInit();
/// Sends the next message to the device at pad; called once per poll of the
/// device, after updateFeedbackMotion.
void sendFeedbackCommand(int32_t pad);
/// Decodes the device's motion report into the record's axes: 6..8 motion
/// X, Y, Z (-1..1), 9..11 the previous motion minus the new one per second of
/// real frame step, 4 the crank (-1..1); 2 and 5 (no right stick) := 0.
void updateFeedbackMotion(SControllerState& record, const SXInputGamepad& report);

/// feedbackValues[2]: 12 for |s| < 0.15; else a bar pattern growing with |s|
/// (4, 6, 7 for positive s; 8, 24, 56 for negative s).
void setFeedbackDirection(float strength);
/// feedbackValues[1]: round(s x 255 limited to 32..255) when s > 0 and the
/// slot's crank (axis 4) is not negative; else 0 (also for a slot outside
/// 0..3).
void setFeedbackTension(int32_t slot, float strength);
/// setFeedbackDirection, then setFeedbackTension.
void applyReelFeedback(int32_t slot, float strength);

/// The current player's control map, as the game object knows it; null for
/// none.
using CurrentControlMapSource = const SControlMap* (*)();
void setCurrentControlMapSource(CurrentControlMapSource source);
CurrentControlMapSource getCurrentControlMapSource();
/// When the current player's control map names a slot of kind
/// eControllerKind_Feedback: feedbackValues 1 and 2 := 0.
void clearPlayerFeedbackFlags();
