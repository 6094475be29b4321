#pragma once

// Which of the boat's water effects run for a speed and a motor state: the
// bow cut, its shadow, the stern tail with its spray and the motor wash when
// the boat drives forward faster than 5 ft/s; the reverse tail when it backs
// faster than 5 ft/s; and, otherwise, at a standstill the idle wash while
// the main motor runs or a ripple while it is off or trolling. Effects whose
// row does not start them are stopped.
//
// Feet per second. Pure, any thread.

#include <cstdint>

#include "vehicles/boat_tables.h"

/// Bit masks over EBoatEffect: the effects to start (when not running) and
/// the effects to stop.
struct SBoatEffectPlan {
  uint32_t start = 0;
  uint32_t stop = 0;
};

constexpr uint32_t boatEffectBit(int32_t effect) { return 1u << effect; }

/// The plan for a signed speed (ft/s, negative backwards) and an
/// EBoatMotorState.
SBoatEffectPlan chooseBoatEffects(float signedSpeed, int32_t motorState);
