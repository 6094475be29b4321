/*
 * Converts monotonic clock readings to engine ticks through one 128-bit helper, shared by
 * readTimer and timerTicksFromNanoseconds, and asks the player whether to go on when the clock
 * can't be read at start-up.
 */
#include "platform/timer.h"

#include <ctime>

#include "sys/win32/message_box.h"

namespace {

constexpr __int128 kNanosecondsPerSecond = 1000000000;

// A 64-bit product would overflow after about 90 days of uptime.
int64_t ticksFromWideNanoseconds(__int128 nanoseconds) {
  // Multiplying before dividing keeps the fraction of a second: 500,000,000 ns gives 589,824
  // ticks, not 0.
  return static_cast<int64_t>(nanoseconds * kTimerTicksPerSecond / kNanosecondsPerSecond);
}

}  // namespace

int64_t timerTicksFromNanoseconds(int64_t nanoseconds) {
  return ticksFromWideNanoseconds(nanoseconds);
}

int64_t readTimer() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ticksFromWideNanoseconds(static_cast<__int128>(now.tv_sec) * kNanosecondsPerSecond +
                                  now.tv_nsec);
}

bool initTimer() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
    return true;
  }
  return messageBox("Unable to set timer", "Vellicor", MB_OKCANCEL | MB_ICONEXCLAMATION) !=
         IDCANCEL;
}

void shutdownTimer() {}
