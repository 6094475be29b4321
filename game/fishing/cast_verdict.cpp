/*
 * Judges a cast in the x-z plane by splitting its miss into a part along the line from angler to
 * aim and a part across it. The feet are worked out before the verdict, so a perfect cast carries
 * them too. The words are looked up separately from the verdict alone.
 */
#include "fishing/cast_verdict.h"

#include <cmath>

namespace {

float flatLength(const CVector& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

}  // namespace

int32_t feetFromAngler(const CVector& from, const CVector& at) {
  return static_cast<int32_t>(std::lround(flatLength(at - from)));
}

SCastVerdict judgeCast(bool perfect, const CVector& from, const CVector& aim, const CVector& landed) {
  SCastVerdict out;
  out.feet = feetFromAngler(from, landed);
  if (perfect) {
    out.verdict = ECastVerdict::kPerfect;
    return out;
  }
  const CVector toAim(aim.x - from.x, 0.0f, aim.z - from.z);
  const float set = flatLength(toAim);
  const CVector miss(landed.x - aim.x, 0.0f, landed.z - aim.z);
  // An aim right on the angler gives no direction, so it counts as good before `set` is divided by
  // below.
  if (!(set > 0.0f) || flatLength(miss) <= kGoodCastMiss * set) {
    out.verdict = ECastVerdict::kGood;
    return out;
  }
  // The miss along the line to the aim and across it.
  const float along = (miss.x * toAim.x + miss.z * toAim.z) / set;
  // With toAim (0, 50) and miss (15, -2) in x and z, along is -2 and across is 15, so wide; equal
  // parts go to short or long.
  const float across = std::fabs(miss.x * toAim.z - miss.z * toAim.x) / set;
  if (across > std::fabs(along)) {
    out.verdict = ECastVerdict::kWide;
  } else {
    out.verdict = along < 0.0f ? ECastVerdict::kShort : ECastVerdict::kLong;
  }
  return out;
}

const char* castVerdictWords(ECastVerdict verdict) {
  switch (verdict) {
    case ECastVerdict::kPerfect: return "Perfect cast!";
    case ECastVerdict::kGood: return "Good cast!";
    case ECastVerdict::kShort: return "Short cast!";
    case ECastVerdict::kLong: return "Long cast!";
    case ECastVerdict::kWide: return "Wide cast!";
  }
  return "";
}
