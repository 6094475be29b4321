/*
 * Checks the water temperature curve and the wind's drift against hand-computed values. Most
 * temperature tests build their own WaterTempManager, but the clock tests go through the global
 * gWaterTempMan and change process-wide state, which they put back before they end. Each wind test
 * starts from a fresh, still CWindSim and counts its updates in elevens, since the calls between
 * do not move the wind.
 */
#include "core/wind_water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/math/random.h"
#include "script/script_vm.h"
#include "world/time_of_day.h"

namespace {

// 5:30 gives 5.5 / 24 = 0.2291667, the header's kWaterMorning.
float dayFraction(float hours, float minutes) { return (hours + minutes / 60.0f) / 24.0f; }

TEST(WaterTemperature, SetPointsAndMidpoints) {
  const WaterTempManager water;
  struct Case {
    float t;
    float celsius;
  };
  // The evening leg ends at 1, not 0, so its middle is (0.8333333 + 1) / 2 = 0.9166667, or 22:00,
  // where 16.1 degrees is expected.
  const Case cases[] = {
      {dayFraction(5, 30), 15.9f},
      {dayFraction(12, 45), 19.0f},
      {dayFraction(20, 0), 17.2f},
      {0.0f, 15.0f},
      // Halfway between two set points the cosine weight is one half.
      {(dayFraction(5, 30) + dayFraction(12, 45)) / 2, (15.9f + 19.0f) / 2},
      {(dayFraction(12, 45) + dayFraction(20, 0)) / 2, (19.0f + 17.2f) / 2},
      {(dayFraction(20, 0) + 1.0f) / 2, (17.2f + 15.0f) / 2},
      {dayFraction(5, 30) / 2, (15.0f + 15.9f) / 2},
  };
  for (const Case& c : cases) EXPECT_NEAR(water.getWaterTemperatureAt(c.t), c.celsius, 1e-4f) << c.t;
}

TEST(WaterTemperature, SetTempRangeKeepsTheDifferences) {
  WaterTempManager water;
  // Each difference is the next set point minus the one before: 20 - 10, 16 - 20, 8 - 16 and,
  // wrapping past midnight, 10 - 8.
  water.setTempRange(10.0f, 20.0f, 16.0f, 8.0f);
  EXPECT_FLOAT_EQ(water.differences[0], 10.0f);
  EXPECT_FLOAT_EQ(water.differences[1], -4.0f);
  EXPECT_FLOAT_EQ(water.differences[2], -8.0f);
  EXPECT_FLOAT_EQ(water.differences[3], 2.0f);
  EXPECT_NEAR(water.getWaterTemperatureAt(dayFraction(12, 45)), 20.0f, 1e-5f);
}

TEST(WaterTemperature, ReadsTheInstalledClock) {
  setDayFractionSource([] { return 0.0f; });
  EXPECT_NEAR(gWaterTempMan.getWaterTemperature(), gWaterTempMan.night, 1e-5f);
  // The source outlives the test; left in place, it would hold later readings at midnight.
  setDayFractionSource(nullptr);
}

TEST(WaterTemperature, FollowsTheTimeOfDayByDefault) {
  setDayFractionSource(nullptr);
  const float saved = gTOD->time;
  // 3 lies between night and morning, 9 between morning and noon, 13 and 19 between noon and
  // evening.
  for (int32_t hour : {3, 9, 13, 19}) {
    gTOD->setTimeOfDay(hour, 0, 0, 0);
    EXPECT_NEAR(gWaterTempMan.getWaterTemperature(), gWaterTempMan.getWaterTemperatureAt(dayFraction(float(hour), 0)),
                1e-5f)
        << hour;
  }
  gTOD->setTime(saved);
}

TEST(WaterTemperatureDeathTest, ImpossibleTimeIsFatal) {
  const WaterTempManager water;
  EXPECT_DEATH(water.getWaterTemperatureAt(-0.01f), "Time is messed up in the WaterTempManager!");
  // NaN compares false with everything, so a bare t < 0 check would let it through.
  EXPECT_DEATH(water.getWaterTemperatureAt(std::numeric_limits<float>::quiet_NaN()),
               "Time is messed up in the WaterTempManager!");
}

TEST(WaterTemperature, ScriptGlobalIsDeclared) {
  MirtoVirtualMachine::initVM();
  registerWaterTempScriptTypes();
  EXPECT_NE(MirtoVirtualMachine::findExport("@WaterTempManager gWaterTempMan"), nullptr);
  MirtoVirtualMachine::unloadAll();
}

TEST(Wind, MovesOnceEveryElevenUpdates) {
  CWindSim wind;
  for (int32_t i = 0; i < 10; ++i) wind.update(0.1f);
  EXPECT_EQ(wind.direction, 0.0f);
  EXPECT_EQ(wind.speed, 0.0f);
  wind.update(0.1f);
  EXPECT_TRUE(wind.direction != 0.0f || wind.speed != 0.0f);
}

TEST(Wind, StaysInsideItsRanges) {
  CWindSim wind;
  wind.setInstability(5.0f);  // big steps reach the edges quickly
  // 5,500 calls make 500 drift steps. The default ranges are 0 plus or minus 1, hence the limits
  // below.
  for (int32_t i = 0; i < 11 * 500; ++i) {
    wind.update(0.03f);
    ASSERT_LE(std::fabs(wind.speed), 1.0f);
    ASSERT_LE(std::fabs(wind.direction), 1.0f);
    const float heading = wind.getDirection();
    ASSERT_GE(heading, 0.0f);
    ASSERT_LE(heading, 2.0f * static_cast<float>(M_PI));
  }
}

TEST(Wind, HeadingJustBelowTheMedianStaysContinuous) {
  // Median near 0: a heading a little under it is reported just under 2 pi
  // and keeps drifting from there instead of jumping a whole radian.
  CWindSim wind;
  wind.setDirRange(0.0f, 0.5f);
  // Must follow setDirRange, which itself resets the heading to the median.
  wind.setWind(-0.1f, 0.0f);
  EXPECT_NEAR(wind.getDirection(), 2.0f * static_cast<float>(M_PI) - 0.1f, 1e-5f);
  for (int32_t i = 0; i < 11; ++i) wind.update(0.03f);
  EXPECT_NEAR(wind.direction, -0.1f, 0.02f);
}

TEST(Wind, DeviationZeroFreezesBoth) {
  CWindSim wind;
  wind.setSpeedRange(4.0f, 1.0f);
  wind.setDirRange(1.0f, 0.0f);
  // 100 calls include nine drift steps. The speed's deviation is 1, yet a zero heading deviation
  // holds the speed too.
  for (int32_t i = 0; i < 100; ++i) wind.update(0.03f);
  EXPECT_EQ(wind.direction, 1.0f);
  EXPECT_EQ(wind.speed, 4.0f);
}

TEST(Wind, VectorPointsAlongTheHeading) {
  CWindSim wind;
  wind.setWind(0.0f, 3.0f);
  const CVector ahead = wind.getWindVector();
  EXPECT_NEAR(ahead.length(), 3.0f, 1e-5f);
  // Half a turn must reverse the vector, whichever axis heading 0 points along.
  wind.setWind(static_cast<float>(M_PI), 3.0f);
  const CVector behind = wind.getWindVector();
  EXPECT_NEAR(ahead.x + behind.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.z + behind.z, 0.0f, 1e-5f);
}

}  // namespace
