#include "day_wind_content.h"

namespace day_wind_content {
namespace {

std::string number(float v) { return "%" + std::to_string(v); }

}  // namespace

SDayWindRange dayWindRange(const SLakeWeather& w) {
  SDayWindRange r;
  r.headingLow = w.windHeading - kDayHeadingShift;
  r.headingHigh = w.windHeading + kDayHeadingShift;
  r.speedLow = w.windSpeed * (1.0f - kDaySpeedShare);
  r.speedHigh = w.windSpeed * (1.0f + kDaySpeedShare);
  r.blownSpeedLow = r.speedLow - w.windSpeedSpread;
  r.blownSpeedHigh = r.speedHigh + w.windSpeedSpread;
  return r;
}

std::string dayWindText(const SLakeWeather& w) {
  const SDayWindRange r = dayWindRange(w);
  // fRand's answer in [8], its bounds after it; each setter takes the
  // middle left in [8] and the spread after it.
  return "  MOV [12], " + number(r.headingLow) + "\n" +
         "  MOV [16], " + number(r.headingHigh) + "\n" +
         "  CALL %N\"float fRand(float,float)\", z, #8\n"
         "  MOV [12], " + number(w.windHeadingSpread) + "\n" +
         "  CALL %N\"void setWindDirRange(float,float)\", z, #8\n"
         "  MOV [12], " + number(r.speedLow) + "\n" +
         "  MOV [16], " + number(r.speedHigh) + "\n" +
         "  CALL %N\"float fRand(float,float)\", z, #8\n"
         "  MOV [12], " + number(w.windSpeedSpread) + "\n" +
         "  CALL %N\"void setWindSpeedRange(float,float)\", z, #8\n"
         "  MOV [8], " + number(w.windInstability) + "\n" +
         "  CALL %N\"void setWindInstability(float)\", z, #8\n";
}

std::string newDayWindStep(const SLakeWeather& w, const std::string& hourWord, const std::string& labelStem) {
  const std::string redraw = labelStem + "_day";
  const std::string kept = labelStem + "_kept";
  // getCurTOD answers (hour, minute, second) in [8], [12], [16] for the
  // object in [20]; the hour kept moves to [24] before the new one is kept.
  return "  MOV [20], @D\"@TOD gTOD\"\n"
         "  CALL %N\"vector TOD::getCurTOD{@TOD}()\", z, #8\n"
         "  MOV [24], " + hourWord + "\n" +
         "  MOV " + hourWord + ", [8]\n" +
         "  JLTF #" + redraw + ", [8], [24]\n" +
         "  JEQI #" + kept + ", z, z\n" + redraw + ":\n" + dayWindText(w) + kept + ":\n";
}

}  // namespace day_wind_content
