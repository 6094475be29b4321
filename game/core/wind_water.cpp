/*
 * Supplies water temperature over the day and a slowly wandering wind. Scripts set four
 * temperatures on the shared water manager, and a query blends between the two that surround the
 * current day fraction, taken from a replaceable source. The wind is a bounded random walk: its
 * range setters place it on the medians, repeated update calls move it, and the getters read the
 * current state without advancing it.
 */
#include "core/wind_water.h"

#include <cmath>

#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "script/script_vm.h"
#include "world/time_of_day.h"

WaterTempManager gWaterTempMan;
CWindSim g_windSim;

namespace {

// Reads gTOD at call time, so gTOD must be set before a temperature is asked for through this
// default source.
float clockDayFraction() { return gTOD->getDayFraction(); }
DayFractionSource g_dayFraction = clockDayFraction;

// Cosine blend from a (x = 0) to c (x = 1), flat at both ends so the curve
// has no kink at the set points.
float blend(float a, float c, float x) {
  // The weight follows half a cosine wave: x = 0.25 gives about 0.15, x = 0.5 gives 0.5 and x =
  // 0.75 about 0.85.
  const float w = (1.0f - std::cos(x * static_cast<float>(M_PI))) * 0.5f;
  return (1.0f - w) * a + w * c;
}

void setTempRangeNative(CMirtoArgs& args) {
  // Arguments are read by byte offset: the object is at 0 and the four floats follow from 4 in
  // steps of 4.
  auto* manager = static_cast<WaterTempManager*>(args.getPointer(0, static_cast<int32_t>(sizeof(WaterTempManager))));
  if (manager == nullptr) {
    setNativeError("WaterTempManager::SetTempRange - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  manager->setTempRange(args.getFloat(4), args.getFloat(8), args.getFloat(12), args.getFloat(16));
}

}  // namespace

void setDayFractionSource(DayFractionSource source) { g_dayFraction = source != nullptr ? source : clockDayFraction; }

void WaterTempManager::setTempRange(float morn, float noonTemp, float eveningTemp, float nightTemp) {
  morning = morn;
  noon = noonTemp;
  evening = eveningTemp;
  night = nightTemp;
  differences[0] = noon - morning;
  differences[1] = evening - noon;
  differences[2] = night - evening;
  differences[3] = morning - night;
}

float WaterTempManager::getWaterTemperatureAt(float t) const {
  // Tested from the latest set point down, so each branch needs only its lower bound. Night is the
  // value at both t = 1 and t = 0, which keeps the curve unbroken over midnight.
  if (t >= kWaterEvening) return blend(evening, night, (t - kWaterEvening) / (1.0f - kWaterEvening));
  if (t >= kWaterNoon) return blend(noon, evening, (t - kWaterNoon) / (kWaterEvening - kWaterNoon));
  if (t >= kWaterMorning) return blend(morning, noon, (t - kWaterMorning) / (kWaterNoon - kWaterMorning));
  if (t >= 0.0f) return blend(night, morning, t / kWaterMorning);
  // Negative, or not a number (every comparison above was false).
  fatalError("Time is messed up in the WaterTempManager!");
  return night;
}

float WaterTempManager::getWaterTemperature() const { return getWaterTemperatureAt(g_dayFraction()); }

void registerWaterTempScriptTypes() {
  MirtoVirtualMachine::declareClass("WaterTempManager", nullptr, static_cast<int32_t>(sizeof(WaterTempManager)));
  MirtoVirtualMachine::declareNative(
      "WaterTempManager", "void SetTempRange(float morn, float noon, float evening, float night)", setTempRangeNative);
  // Scripts get the address of the global itself, so a range they set shows in the next
  // temperature query.
  MirtoVirtualMachine::declareGlobal("@WaterTempManager gWaterTempMan", &gWaterTempMan,
                                     static_cast<int32_t>(sizeof(WaterTempManager)), nullptr, nullptr);
}

// ---------------------------------------------------------------- wind

void CWindSim::update(float dt) {
  // Ten calls only count; the eleventh resets the counter and takes a step.
  if (frameCounter < 10) {
    ++frameCounter;
    return;
  }
  frameCounter = 0;
  // Either deviation below 0.001 holds both heading and speed still, even if the other is large.
  if (dirDeviation < 0.001f || speedDeviation < 0.001f) return;
  direction += fRand(-0.2f * dirDeviation, 0.2f * dirDeviation) * instability;
  // The offset from the median is measured the short way round and clamped;
  // the heading itself stays unwrapped so a heading just below the median
  // never jumps a whole turn.
  const float offset = wrapPi(direction - dirMedian);
  if (offset > dirDeviation) {
    direction = dirMedian + dirDeviation;
  } else if (offset < -dirDeviation) {
    direction = dirMedian - dirDeviation;
  } else {
    // Also drops whole turns: with median 1, a heading of 1.1 plus a full turn comes back as 1.1.
    direction = dirMedian + offset;
  }
  speed += fRand(-0.1f * speedDeviation, 0.1f * speedDeviation) * instability;
  if (speed > speedMedian + speedDeviation) speed = speedMedian + speedDeviation;
  if (speed < speedMedian - speedDeviation) speed = speedMedian - speedDeviation;
}

// Sets the values unclamped; the next update that takes a step pulls them into the ranges.
void CWindSim::setWind(float newDirection, float newSpeed) {
  direction = newDirection;
  speed = newSpeed;
}

float CWindSim::getDirection() { return wrapTwoPi(direction); }

float CWindSim::getSpeed() { return speed; }

CVector CWindSim::getWindVector() {
  CVector unit;
  orientToDelta(unit, CEulerAngles(0.0f, direction, 0.0f));
  return unit * speed;
}

void CWindSim::setDirRange(float median, float deviation) {
  dirMedian = median;
  dirDeviation = deviation;
  // Restarts the heading at the new median and leaves the speed alone.
  setWind(median, speed);
}

void CWindSim::setSpeedRange(float median, float deviation) {
  speedMedian = median;
  speedDeviation = deviation;
  setWind(direction, median);
}

void CWindSim::setInstability(float value) { instability = value; }
