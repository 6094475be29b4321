/*
 * Turns listener and emitter geometry into speaker gains. The matrix calculation takes one volume
 * from the distance curve, then finds each source channel's azimuth around the listener and lets
 * the pan helper split it between two adjacent speakers. Gains are multiplied by that volume as
 * they are written out.
 */
#include "sys/audio/spatial.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

struct SPanSpeaker {
  float azimuth;
  int32_t speaker;
};

// The main speakers in clockwise order from the back left.
const SPanSpeaker kRing[5] = {
    {kSpeakerAzimuthBackLeft, eSpeakerBackLeft},
    {kSpeakerAzimuthFrontLeft, eSpeakerFrontLeft},
    {0.0f, eSpeakerFrontCentre},
    {kSpeakerAzimuthFrontRight, eSpeakerFrontRight},
    {kSpeakerAzimuthBackRight, eSpeakerBackRight},
};

// Equal-power pan of one channel at azimuth a (radians, -pi..pi) into gains.
void panAzimuth(float azimuth, float gains[kSpeakerCount]) {
  // Finds the sector holding the azimuth and adds to gains, which must arrive zeroed. At 15
  // degrees the sector is 0 to 30, t is 45 degrees and both speakers get 0.707.
  for (int32_t i = 0; i < 5; ++i) {
    const SPanSpeaker& from = kRing[i];
    const SPanSpeaker& to = kRing[(i + 1) % 5];
    float span = to.azimuth - from.azimuth;
    float offset = azimuth - from.azimuth;
    if (span <= 0.0f) span += kTwoPi;  // the back pair wraps through pi
    // Makes pi and -pi agree: each lies 70 degrees into the 140-degree back sector.
    if (offset < 0.0f) offset += kTwoPi;
    if (offset <= span) {
      const float t = offset / span * (kPi * 0.5f);
      gains[from.speaker] += std::cos(t);
      gains[to.speaker] += std::sin(t);
      return;
    }
  }
}

}  // namespace

float evaluateVolumeCurve(const SSpatialEmitter& emitter, float d) {
  const int32_t n = emitter.curvePointCount;
  if (n <= 0) return 1.0f;
  const SCurvePoint* p = emitter.curve;
  if (d <= p[0].distance) return p[0].value;
  for (int32_t i = 1; i < n; ++i) {
    // Takes the first segment ending at or beyond d, so points must ascend. Between (0, 1) and (1,
    // 0), d = 0.25 gives 0.75.
    if (d <= p[i].distance) {
      const float span = p[i].distance - p[i - 1].distance;
      if (span <= 0.0f) return p[i].value;
      const float t = (d - p[i - 1].distance) / span;
      return p[i - 1].value + (p[i].value - p[i - 1].value) * t;
    }
  }
  return p[n - 1].value;
}

void calculateSpatialMatrix(const SSpatialListener& listener, const SSpatialEmitter& emitter,
                            float* out) {
  const int32_t channels = emitter.channelCount;
  const CVector listenerRight = listener.top.crossProduct(listener.front);
  const CVector emitterLeft = emitter.front.crossProduct(emitter.top);
  const float distanceToEmitter = (emitter.position - listener.position).length();
  const float scaler = emitter.curveDistanceScaler > 0.0f ? emitter.curveDistanceScaler : 1.0f;
  // Measured from the emitter's centre, so both channels of a stereo emitter share one volume.
  const float volume = evaluateVolumeCurve(emitter, distanceToEmitter / scaler);

  for (int32_t c = 0; c < channels; ++c) {
    CVector position = emitter.position;
    if (channels > 1 && emitter.channelRadius > 0.0f) {
      const float a = emitter.channelAzimuths[c];
      position += emitter.front * (std::cos(a) * emitter.channelRadius);
      position += emitterLeft * (std::sin(a) * emitter.channelRadius);
    }
    const CVector toChannel = position - listener.position;
    const float x = toChannel.dot(listenerRight);
    const float z = toChannel.dot(listener.front);
    float gains[kSpeakerCount] = {};
    // Also true for a channel straight above or below, since height is dropped here. Five gains of
    // 0.447 have squares summing to 1.
    if (x * x + z * z < 1e-12f) {
      const float each = 1.0f / std::sqrt(5.0f);
      for (const SPanSpeaker& s : kRing) gains[s.speaker] = each;
    } else {
      // With x first, zero is ahead and positive angles turn right.
      panAzimuth(std::atan2(x, z), gains);
    }
    for (int32_t s = 0; s < kSpeakerCount; ++s) out[s * channels + c] = gains[s] * volume;
  }
}
