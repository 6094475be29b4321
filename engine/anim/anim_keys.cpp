// Key decoding and the track samplers.
//
// Angle keys (types 2-8) interpolate their angles along the shorter arc and
// build the quaternion afterwards; quaternion keys (9, 10) decode both keys
// and interpolate spherically. Keys are read with memcpy: the key data block
// keeps only 2-byte alignment for the short key types.

#include <cmath>
#include <cstring>

#include "anim/anim_file.h"

namespace {

constexpr float kAngleScale = 9.58738019107841e-5f;          // pi / 32768
constexpr float kCompressedScale = 2.1579844542429782e-05f;  // (1 / sqrt 2) / 32767
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kKeySize[kTrackTypeCount] = {16, 16, 4, 4, 4, 6, 6, 6, 8, 10, 8};

int16_t readI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

int32_t keyFrame(const SAnimTrack& track, int32_t index) {
  const uint8_t* key = track.keys + index * kKeySize[track.type];
  switch (track.type) {
    case kTrackTranslation:
    case kTrackScale: {
      int32_t f;
      std::memcpy(&f, key, 4);
      return f;
    }
    case kTrackCompressed: {
      uint16_t header;
      std::memcpy(&header, key, 2);
      return header & 0x3FFF;
    }
    default:
      return readI16(key);
  }
}

// Finds the keys around frame time t (t > 0, count >= 2): lo and hi per the
// sampler's binary search over the truncated frame.
void bracket(const SAnimTrack& track, float t, int32_t& lo, int32_t& hi) {
  const int32_t f = int32_t(t);
  lo = 0;
  hi = track.count - 1;
  while (lo < hi - 1) {
    const int32_t mid = (lo + hi) >> 1;
    const int32_t midFrame = keyFrame(track, mid);
    if (f > midFrame) {
      lo = mid;
    } else if (f == midFrame) {
      lo = mid;
      hi = mid + 1;
      break;
    } else {
      hi = mid;
    }
  }
}

// Picks the key index to use alone, or sets u for interpolating lo..hi.
// Returns -1 when interpolating.
int32_t pickKey(const SAnimTrack& track, float t, int32_t& lo, int32_t& hi, float& u) {
  if (t <= 0.0f || track.count < 2) return 0;
  bracket(track, t, lo, hi);
  const float f0 = float(keyFrame(track, lo));
  const float f1 = float(keyFrame(track, hi));
  if (f0 >= t) return lo;
  if (f1 <= t) return hi;
  u = (t - f0) / (f1 - f0);
  return -1;
}

CQuaternion axisQuat(int axis, float angle) {
  const float c = std::cos(angle * 0.5f), s = std::sin(angle * 0.5f);
  switch (axis) {
    case 0:
      return CQuaternion(c, s, 0.0f, 0.0f);
    case 1:
      return CQuaternion(c, 0.0f, s, 0.0f);
    default:
      return CQuaternion(c, 0.0f, 0.0f, s);
  }
}

// Hamilton product a (x) b; the base library writes products in acting
// order ("b, then a").
CQuaternion hamilton(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion out;
  b.multiply(out, a);
  return out;
}

// Axes of the angle key types 2-8 (0 = X, 1 = Y, 2 = Z), in product order.
struct SAngleLayout {
  int32_t count;
  int32_t axes[3];
};
constexpr SAngleLayout kAngleLayout[kTrackTypeCount] = {
    {0, {}},        {0, {}},        {1, {1}},       {1, {0}},       {1, {2}},     {2, {1, 0}},
    {2, {0, 2}},    {2, {1, 2}},    {3, {1, 0, 2}}, {0, {}},        {0, {}}};

CQuaternion anglesToQuat(int32_t type, const float* angles) {
  const SAngleLayout& layout = kAngleLayout[type];
  CQuaternion q = axisQuat(layout.axes[0], angles[0]);
  for (int32_t i = 1; i < layout.count; ++i) q = hamilton(q, axisQuat(layout.axes[i], angles[i]));
  return q;
}

void readAngles(const SAnimTrack& track, int32_t index, float* angles) {
  const uint8_t* key = track.keys + index * kKeySize[track.type];
  for (int32_t i = 0; i < kAngleLayout[track.type].count; ++i)
    angles[i] = float(readI16(key + 2 + 2 * i)) * kAngleScale;
}

CQuaternion decodeQuatKey(const SAnimTrack& track, int32_t index) {
  const uint8_t* key = track.keys + index * kKeySize[track.type];
  if (track.type == kTrackQuat) {
    return CQuaternion(readI16(key + 2) / 10000.0f, readI16(key + 4) / 10000.0f,
                       readI16(key + 6) / 10000.0f, readI16(key + 8) / 10000.0f);
  }
  uint16_t header;
  std::memcpy(&header, key, 2);
  const int32_t missing = header >> 14;
  float c[4];
  float sum = 0.0f;
  for (int32_t i = 0, k = 0; i < 4; ++i) {
    if (i == missing) continue;
    c[i] = float(readI16(key + 2 + 2 * k++)) * kCompressedScale;
    sum += c[i] * c[i];
  }
  // Rounding can push the three stored squares just past 1.
  const float rest = 1.0f - sum;
  c[missing] = std::sqrt(rest > 0.0f ? rest : 0.0f);
  return CQuaternion(c[0], c[1], c[2], c[3]);
}

CQuaternion rotationAt(const SAnimTrack& track, int32_t index) {
  if (track.type == kTrackQuat || track.type == kTrackCompressed) return decodeQuatKey(track, index);
  float angles[3];
  readAngles(track, index, angles);
  return anglesToQuat(track.type, angles);
}

CVector vectorAt(const SAnimTrack& track, int32_t index) {
  float v[3];
  std::memcpy(v, track.keys + index * 16 + 4, 12);
  return CVector(v[0], v[1], v[2]);
}

}  // namespace

int32_t animKeySize(int32_t type) {
  return type >= 0 && type < kTrackTypeCount ? kKeySize[type] : 0;
}

int32_t animTrackBytes(int32_t type, int32_t count) {
  const int32_t bytes = animKeySize(type) * count;
  return (bytes + 3) & ~3;
}

void sampleVectorTrack(const SAnimTrack& track, float t, CVector& out) {
  if (track.count <= 0) {
    out.set(0.0f, 0.0f, 0.0f);
    return;
  }
  int32_t lo = 0, hi = 0;
  float u = 0.0f;
  const int32_t key = pickKey(track, t, lo, hi, u);
  if (key >= 0) {
    out = vectorAt(track, key);
    return;
  }
  const CVector a = vectorAt(track, lo), b = vectorAt(track, hi);
  out.set(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

void sampleRotationTrack(const SAnimTrack& track, float t, CQuaternion& out) {
  if (track.type < kTrackRotY || track.type > kTrackCompressed || track.count <= 0) {
    out = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  int32_t lo = 0, hi = 0;
  float u = 0.0f;
  const int32_t key = pickKey(track, t, lo, hi, u);
  if (key >= 0) {
    out = rotationAt(track, key);
    return;
  }
  if (track.type == kTrackQuat || track.type == kTrackCompressed) {
    CQuaternion::slerp(out, decodeQuatKey(track, lo), decodeQuatKey(track, hi), u);
    return;
  }
  float a0[3], a1[3], a[3];
  readAngles(track, lo, a0);
  readAngles(track, hi, a1);
  for (int32_t i = 0; i < kAngleLayout[track.type].count; ++i) {
    float d = a1[i] - a0[i];
    if (d < -kPi) {
      d += 2.0f * kPi;
    } else if (d > kPi) {
      d -= 2.0f * kPi;
    }
    a[i] = a0[i] + d * u;
  }
  out = anglesToQuat(track.type, a);
}
