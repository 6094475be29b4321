#pragma once

// The engine's one clock: the time since the system started, in ticks of
// 1/1,179,648 second. 1,179,648 = 18 x 65,536, so a tick count divided by 18
// is a time in seconds in 16.16 fixed point (the game base's frame step).
// Only differences of readings have a meaning.
//
// Threads: every function may be called from any thread; the timer keeps no
// state of its own.

#include <cstdint>

/// Ticks per second of readTimer.
constexpr int64_t kTimerTicksPerSecond = 1179648;

/// The monotonic clock in ticks. Never decreases; two readings one second
/// apart differ by 1,179,648 ticks.
int64_t readTimer();

/// nanoseconds x 1,179,648 / 10^9, truncated toward zero, exact for every
/// 64-bit input (the product is formed in 128 bits).
int64_t timerTicksFromNanoseconds(int64_t nanoseconds);

/// Called by the engine start-up. Linux always has a monotonic clock, so this
/// only checks that it can be read. When it can't, shows "Unable to set timer"
/// (OK and Cancel, captioned "Vellicor") and answers false when the player
/// chose Cancel; the caller then sets the quit request. True otherwise.
bool initTimer();

/// Called by the engine shutdown. Nothing to undo on Linux.
void shutdownTimer();
