#pragma once

// The 3D part of the voice graph: from one listener and one emitter to a
// source-channels x 6 output matrix for the 5.1 mix, in the manner of X3DAudio
// with only the matrix calculated (no Doppler, no filter, no reverb).
//
// Frame: left-handed, y up; a listener or emitter is oriented by its front and
// top vectors (unit, perpendicular); right = top x front. Distances in feet.
//
// Panning: each source channel sits at the emitter's position, moved by the
// channel radius along its azimuth for multichannel emitters. Channel
// azimuths turn from the emitter's front towards front x top, which in this
// left-handed frame is the emitter's left: pi/2 is left, 3 pi/2 right. Its direction from the
// listener, projected on the listener's horizontal plane, gives an azimuth
// that is panned between the two neighbouring main speakers with equal power
// (sin/cos). The low-frequency output gets nothing. A channel at the
// listener's position (no direction) feeds the five main speakers equally
// with equal power. Every output of the channel is then scaled by the volume
// curve at the emitter's distance divided by the curve distance scaler.
//
// Pure functions: no state, no allocation, any thread.

#include <cstdint>

#include "base/math/vector.h"

/// Output order of the 5.1 mix.
enum ESpeaker : int32_t {
  eSpeakerFrontLeft = 0,
  eSpeakerFrontRight = 1,
  eSpeakerFrontCentre = 2,
  eSpeakerLowFrequency = 3,
  eSpeakerBackLeft = 4,
  eSpeakerBackRight = 5,
};
constexpr int32_t kSpeakerCount = 6;

/// Speed of sound in feet per second (kept by the device; the matrix-only
/// calculation does not use it).
constexpr float kSpeedOfSoundFeet = 1128.0f;

/// Azimuths of the main speakers, radians clockwise from the front.
constexpr float kSpeakerAzimuthFrontLeft = -0.52359878f;   // -30 degrees
constexpr float kSpeakerAzimuthFrontRight = 0.52359878f;   // 30 degrees
constexpr float kSpeakerAzimuthBackLeft = -1.91986218f;    // -110 degrees
constexpr float kSpeakerAzimuthBackRight = 1.91986218f;    // 110 degrees

/// Most points of a volume curve.
constexpr int32_t kMaxCurvePoints = 4;

struct SCurvePoint {
  float distance;  ///< normalised distance, 0..1, ascending
  float value;     ///< volume factor at that distance
};

struct SSpatialListener {
  CVector front{0.0f, 0.0f, 1.0f};
  CVector top{0.0f, 1.0f, 0.0f};
  CVector position{0.0f, 0.0f, 0.0f};
  CVector velocity{0.0f, 0.0f, 0.0f};
};

struct SSpatialEmitter {
  CVector front{0.0f, 0.0f, 1.0f};
  CVector top{0.0f, 1.0f, 0.0f};
  CVector position{0.0f, 0.0f, 0.0f};
  CVector velocity{0.0f, 0.0f, 0.0f};
  int32_t channelCount = 1;     ///< 1 or 2
  float channelRadius = 0.0f;   ///< feet from the emitter to each channel
  float channelAzimuths[2] = {0.0f, 0.0f};  ///< radians, see the note above
  float dopplerScaler = 1.0f;   ///< kept; not used by the matrix
  float curveDistanceScaler = 1.0f;  ///< feet per unit of normalised distance
  int32_t curvePointCount = 0;  ///< 0: volume 1 at every distance
  SCurvePoint curve[kMaxCurvePoints] = {};
};

/// The curve's value at normalised distance d: linear between points, the
/// first value before the first point and the last value after the last.
float evaluateVolumeCurve(const SSpatialEmitter& emitter, float normalisedDistance);

/// Writes the emitter's matrix for the listener: out[speaker x channelCount +
/// channel], kSpeakerCount x channelCount floats.
void calculateSpatialMatrix(const SSpatialListener& listener, const SSpatialEmitter& emitter,
                            float* out);
