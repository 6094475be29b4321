#pragma once

// The AI spline path's key and distances along spline paths in feet.
// Header only: the character base follows paths through it without the AI
// library. An AI path (CAiSplinePath) answers from the segment lengths its
// setup stored in its keys; any other spline path measures its segments on
// each call.
//
// Units: feet. Main thread only.

#include <algorithm>
#include <cstdint>

#include "entity/startup_registrations.h"
#include "gamebase/spline_path.h"

/// Arc-length tolerance of the segment measurement, feet.
constexpr float kAiSplineLengthTolerance = 0.01f;

/// An AI path's key: the spline key, then its distance from the path's
/// start and its segment's arc length (both computed by setup).
struct SAiSplineKey : SSplineKey {
  float distance = 0.0f;
  float segmentLength = 0.0f;
};

/// Arc length of segment i in feet.
inline float splineSegmentLength(const CSplinePath& path, int32_t i) {
  const bool aiPath = path.getKeySize() >= static_cast<int32_t>(sizeof(SAiSplineKey)) &&
                      entityDynamicCast(&path, g_entityClass_CAiSplinePath.getNameHash()) != nullptr;
  if (aiPath) return static_cast<const SAiSplineKey*>(path.getKey(i))->segmentLength;
  return path.getKey(i)->segment.getLength(kAiSplineLengthTolerance);
}

/// The path's length in feet (0 without keys).
inline float splinePathLength(const CSplinePath& path) {
  float total = 0.0f;
  for (int32_t i = 0; i < path.getKeyCount(); ++i) total += splineSegmentLength(path, i);
  return total;
}

/// Feet from the path's start to the point at a time.
inline float splineTimeToDistance(const CSplinePath& path, float time) {
  const int32_t count = path.getKeyCount();
  if (count == 0) return 0.0f;
  int32_t i = 0;
  float before = 0.0f;
  while (i + 1 < count && time >= path.getKey(i + 1)->startTime) before += splineSegmentLength(path, i++);
  const SSplineKey* key = path.getKey(i);
  if (!(key->duration > 0.0f)) return before;
  // Inside a segment the path moves evenly by arc length.
  const float fraction = std::clamp((time - key->startTime) / key->duration, 0.0f, 1.0f);
  return before + fraction * splineSegmentLength(path, i);
}

/// The time of the point at a distance (clamped to the path).
inline float splineDistanceToTime(const CSplinePath& path, float distance) {
  const int32_t count = path.getKeyCount();
  float before = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float length = splineSegmentLength(path, i);
    const SSplineKey* key = path.getKey(i);
    if (distance < before + length || i == count - 1) {
      if (!(length > 0.0f)) return key->startTime;
      const float fraction = std::clamp((distance - before) / length, 0.0f, 1.0f);
      return key->startTime + fraction * key->duration;
    }
    before += length;
  }
  return 0.0f;
}
