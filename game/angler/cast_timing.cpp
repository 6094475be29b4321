#include "angler/cast_timing.h"

#include <algorithm>

float SCastTiming::longestBackcast() const { return std::min(swingLate - liftEarly, kLongestBackcast); }

float SCastTiming::backcast() const {
  const float held = middle(swingEarly, swingLate) - middle(liftEarly, liftLate);
  return std::clamp(held, std::min(shortestBackcast(), longestBackcast()), longestBackcast());
}

namespace {

// Of the times from shortest to longest, the one nearest the window low to
// high; estimate when it lies in both.
float nearestInWindow(float estimate, float shortest, float longest, float low, float high) {
  return std::clamp(std::clamp(estimate, low, high), shortest, longest);
}

}  // namespace

float SCastTiming::gradedBackcast(float low, float high) const {
  const float longest = longestBackcast();
  return nearestInWindow(backcast(), std::min(shortestBackcast(), longest), longest, low, high);
}

bool SCastTiming::releaseBetween(float early, float late, float& left, float low, float high) const {
  // The release lies between early and late, the swing and the lift in
  // their own intervals.
  const float least = shortestBackcast() - (late - swingEarly);
  const float most = longestBackcast() - (early - swingLate);
  if (most < 0.0f || least > kLatestRelease) return false;
  const float estimate = backcast() - (middle(early, late) - middle(swingEarly, swingLate));
  const float longest = std::min(most, kLatestRelease);
  const float shortest = std::min(std::max(least, 0.0f), longest);
  left = nearestInWindow(std::clamp(estimate, shortest, longest), shortest, longest, low, high);
  return true;
}
