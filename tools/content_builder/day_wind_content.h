#pragma once

// A lake's wind from day to day. The lakes' table (npc_lake_content.h)
// gives each lake its prevailing wind; each day on the lake blows its own
// wind around it: the day's heading and speed are drawn when the player
// comes to the lake (a fishing day) and again whenever the clock passes
// midnight while he is on it, and the wind then drifts inside the lake's
// spreads around them as the wind model has it. The lake's gustiness stays
// its own.

#include <string>

#include "npc_lake_content.h"

namespace day_wind_content {

/// How far a day's heading strays from the lake's (radians, either side),
/// and its speed from the lake's (a share of it, either side).
constexpr float kDayHeadingShift = 0.5f;
constexpr float kDaySpeedShare = 0.3f;

/// The range the day's middle heading and middle speed are drawn from,
/// and the range the wind then blows in (each middle's range widened by
/// the lake's spread): radians, feet a second.
struct SDayWindRange {
  float headingLow, headingHigh;
  float speedLow, speedHigh;
  float blownSpeedLow, blownSpeedHigh;
};
SDayWindRange dayWindRange(const SLakeWeather& weather);

/// Script text that draws the day's wind and sets the wind model's ranges
/// and gustiness (setWindDirRange, setWindSpeedRange,
/// setWindInstability); it uses the frame from [8] to [19].
std::string dayWindText(const SLakeWeather& weather);
/// main's step: the clock's hour read; when it is below the hour kept in
/// the data word hourWord (midnight passed), the day's wind drawn again;
/// the hour kept. Its labels start with labelStem.
std::string newDayWindStep(const SLakeWeather& weather, const std::string& hourWord, const std::string& labelStem);

}  // namespace day_wind_content
