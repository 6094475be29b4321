#pragma once

// Two small world models: the water temperature, following the time of day
// between four set values (shown by the fish finder), and the wind, a slowly
// drifting heading and speed inside ranges that level scripts set (it pushes
// the lure in flight). One static object each, for the whole run; levels
// change them only through script functions. Main thread only.

#include <cstdint>

#include "base/math/vector.h"

/// Day fractions of the temperature's set points: 5:30, 20:00 and between.
constexpr float kWaterMorning = 0.2291667f;
constexpr float kWaterEvening = 0.8333333f;
constexpr float kWaterNoon = (kWaterMorning + kWaterEvening) / 2.0f;

class WaterTempManager {
 public:
  float morning = 15.9f;  ///< degrees Celsius at 5:30
  float noon = 19.0f;     ///< at 12:45
  float evening = 17.2f;  ///< at 20:00
  float night = 15.0f;    ///< at midnight
  /// noon - morning, evening - noon, night - evening, morning - night.
  float differences[4] = {3.1f, -1.8f, -2.2f, 0.9f};

  /// Sets the four temperatures and their differences.
  void setTempRange(float morn, float noonTemp, float eveningTemp, float nightTemp);
  /// Degrees Celsius at day fraction t (0 = midnight, 1 = the next). A
  /// negative fraction, or one that is not a number, is fatal.
  float getWaterTemperatureAt(float t) const;
  /// getWaterTemperatureAt for the current time of day.
  float getWaterTemperature() const;
};

/// The clock the water temperature reads: the day fraction in [0, 1), by
/// default the world's time of day. Null restores that default.
using DayFractionSource = float (*)();
void setDayFractionSource(DayFractionSource source);

/// Declares "WaterTempManager", its "SetTempRange" method and the global
/// "@WaterTempManager gWaterTempMan" on the script machine.
void registerWaterTempScriptTypes();

class CWindSim {
 public:
  virtual ~CWindSim() = default;
  /// The drift step; moves the wind once every 11 calls whatever dt is.
  virtual void update(float dt);
  virtual void setWind(float direction, float speed);
  /// Heading in radians wrapped into [0, 2 pi].
  virtual float getDirection();
  /// Feet per second.
  virtual float getSpeed();
  /// The unit direction of heading `direction` (pitch and roll 0) times speed.
  virtual CVector getWindVector();
  /// Sets the heading range, then the wind to (median, speed).
  virtual void setDirRange(float median, float deviation);
  /// Sets the speed range, then the wind to (direction, median).
  virtual void setSpeedRange(float median, float deviation);
  virtual void setInstability(float instability);

  /// Unwrapped heading (radians); getDirection wraps it.
  float direction = 0.0f;
  float speed = 0.0f;
  float dirMedian = 0.0f;
  float dirDeviation = 1.0f;
  float speedMedian = 0.0f;
  float speedDeviation = 1.0f;
  float instability = 0.2f;
  /// Paces the drift: counts calls up to 10.
  int32_t frameCounter = 0;
};

extern WaterTempManager gWaterTempMan;
extern CWindSim g_windSim;
