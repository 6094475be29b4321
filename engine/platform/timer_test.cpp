#include "platform/timer.h"

#include <cstdint>
#include <ctime>

#include <gtest/gtest.h>

TEST(Timer, EighteenTicksAreOneSixteenDotSixteenUnit) {
  EXPECT_EQ(kTimerTicksPerSecond, 18 * 65536);
}

TEST(Timer, NanosecondConversionIsExactAndTruncates) {
  struct SCase {
    int64_t nanoseconds;
    int64_t ticks;
  };
  // Worked by hand: ticks = ns x 2304 / 1953125 (1,179,648 / 10^9 reduced by 512).
  const SCase cases[] = {
      {0, 0},
      {847, 0},                       // 847 x 2304 = 1,951,488 < 1,953,125
      {848, 1},                       // 1,953,792
      {1000000000, 1179648},          // one second
      {999999999, 1179647},           // one nanosecond short of a second
      {3600LL * 1000000000, 3600LL * 1179648},    // an hour
      // 90 days: ns x 1,179,648 overflows 64 bits (7.8e15 x 1.18e6 = 9.2e21).
      {7776000LL * 1000000000, 7776000LL * 1179648},
      // 100 years plus one nanosecond below the next tick.
      {3155760000LL * 1000000000 + 847, 3155760000LL * 1179648},
      // The largest input: floor(9,223,372,036,854,775,807 x 2304 / 1,953,125).
      {INT64_MAX, 10880332376531662LL},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(timerTicksFromNanoseconds(c.nanoseconds), c.ticks) << c.nanoseconds;
  }
}

TEST(Timer, ReadingsNeverDecrease) {
  int64_t previous = readTimer();
  for (int i = 0; i < 100000; ++i) {
    int64_t now = readTimer();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Timer, ReadingFollowsTheMonotonicClock) {
  timespec before;
  timespec after;
  clock_gettime(CLOCK_MONOTONIC, &before);
  int64_t reading = readTimer();
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_GE(reading, timerTicksFromNanoseconds(before.tv_sec * 1000000000LL + before.tv_nsec));
  EXPECT_LE(reading, timerTicksFromNanoseconds(after.tv_sec * 1000000000LL + after.tv_nsec));
}

TEST(Timer, InitAndShutdown) {
  EXPECT_TRUE(initTimer());
  shutdownTimer();
}
