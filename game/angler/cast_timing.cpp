#include "angler/cast_timing.h"

#include <algorithm>

float SCastTiming::longestBackcast() const { return std::min(swingLate - liftEarly, kLongestBackcast); }

float SCastTiming::backcast() const {
  const float held = middle(swingEarly, swingLate) - middle(liftEarly, liftLate);
  return std::clamp(held, std::min(shortestBackcast(), longestBackcast()), longestBackcast());
}

bool SCastTiming::release(float& left) const {
  // The release lies between the previous read and this one, the swing and
  // the lift in their own intervals.
  const float least = shortestBackcast() - (now - swingEarly);
  const float most = longestBackcast() - (previous - swingLate);
  if (most < 0.0f || least > kLatestRelease) return false;
  const float estimate = backcast() - (middle(previous, now) - middle(swingEarly, swingLate));
  const float high = std::min(most, kLatestRelease);
  left = std::clamp(estimate, std::min(std::max(least, 0.0f), high), high);
  return true;
}
