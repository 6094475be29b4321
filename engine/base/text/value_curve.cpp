/*
 * Computes values over time from periodic waves, float and colour key lists, and a 2D transform
 * driven by waves. CDynamicFloat takes its value from a constant, a key list or a wave, and for a
 * rate accumulates it over time in lastTime and total. C2DTransform::evaluate applies only the
 * parts named in flags, so updateFlags has to run after an edit and before evaluation. Both key
 * lists share template helpers that rely on the keys being in time order. The tables at the end
 * describe wave types, transform slots and wave fields to scripts.
 */
#include "base/text/value_curve.h"

#include <cmath>
#include <cstddef>

// Evaluation and editing of the value curves. The text and binary forms are
// in value_curve_io.cpp.

namespace {

constexpr float kTwoPiFloat = 6.2831855f;
// Rotation waves are in degrees: 90 becomes about 1.5708 before cos and sin.
constexpr float kDegreesToRadians = 0.017453293f;

// The fraction of x in [0, 1). For a tiny negative x, x - floor(x) rounds to
// exactly 1, which would step every shape past its last segment.
float fraction(float x) {
  float f = x - std::floor(x);
  // Written as a negated test so that NaN, which an infinite x also produces, becomes 0 too.
  // Negative input stays periodic: -0.25 gives 0.75.
  if (!(f < 1.0f)) f = 0.0f;
  return f;
}

// f is not clamped; outside 0 to 1 the line simply continues, which the looping float curve uses
// before its first key.
float lerp(float a, float b, float f) { return a + (b - a) * f; }

// Keys are kept in time order; these two work for both key kinds.
template <typename TKey>
int32_t findFirstAtOrAfter(const QXArray<TKey>& keys, float t) {
  // Gives -1 for an empty list, a t past the last key or a NaN t. Among keys of equal time the
  // first is found, so for a result k above 0 key k - 1 is strictly earlier than t, and the span
  // between the two keys can't be zero.
  for (int32_t i = 0; i < keys.count(); ++i) {
    if (keys[i].time >= t) return i;
  }
  return -1;
}

// A key with the time of an existing one goes in front of it: with keys at 1 and 3, a new key at 3
// gets index 1. Times past the end are appended, so the search below finds an index for any
// ordinary time.
template <typename TKey>
int32_t insertKeyInOrder(QXArray<TKey>& keys, const TKey& key) {
  const int32_t count = keys.count();
  if (count == 0 || key.time > keys[count - 1].time) return keys.add(key);
  if (key.time <= keys[0].time) {
    keys.insertAt(0, key);
    return 0;
  }
  const int32_t index = findFirstAtOrAfter(keys, key.time);
  keys.insertAt(index, key);
  return index;
}

// Moves key n no further than its neighbours, which keeps the list sorted without reordering: with
// keys at 1, 2 and 3, asking for 5 on the middle one gives 3. Two keys can therefore share a time.
// With limitByNext false only the previous key limits the move. n must be a valid index.
template <typename TKey>
void clampKeyTime(QXArray<TKey>& keys, int32_t n, float time, bool limitByNext) {
  TKey& key = keys[n];
  if (n > 0 && time < keys[n - 1].time) time = keys[n - 1].time;
  if (limitByNext && n + 1 < keys.count() && time > keys[n + 1].time) time = keys[n + 1].time;
  key.time = time;
}

}  // namespace

// ---------------------------------------------------------------------------

float SWaveformControl::evaluate(float t) const {
  // phaseShift is in cycles, not radians: frequency 2, t 0.3 and phaseShift 0.25 give 0.85 of a
  // cycle.
  const float f = fraction(frequency * t + phaseShift);
  float w;
  switch (type) {
    case eWaveType_Constant:
      w = 0.0f;
      break;
    case eWaveType_Saw:
      w = f;
      break;
    case eWaveType_Square:
      // 0 in the first half of the cycle and 1 in the second; f stays below 1, so 2 is not
      // reached.
      w = std::floor(2.0f * f);
      break;
    case eWaveType_Sine:
      w = std::sin(kTwoPiFloat * f);
      break;
    case eWaveType_Triangle: {
      const float twice = 2.0f * f;
      // Rises from 0 to 1 at half a cycle and falls back: f 0.25 gives 0.5, and f 0.75 gives 2 -
      // 1.5 = 0.5.
      w = twice <= 1.0f ? twice : 2.0f - twice;
      break;
    }
    case eWaveType_OnOnOff:
      // 1.5 * f reaches 1 at two thirds of the cycle, so the wave is 1 for two thirds and 0 for
      // the last one. eWaveType_OffOffOn is the exact inverse.
      w = 1.0f - std::floor(1.5f * f);
      break;
    case eWaveType_OffOffOn:
      w = std::floor(1.5f * f);
      break;
    default:
      return bias;
  }
  return bias + amplitude * w;
}

bool SWaveformControl::isStatic() const {
  // A zero frequency holds the wave at the point phaseShift picks, so a static wave need not equal
  // its bias.
  return type == eWaveType_Constant || amplitude == 0.0f || frequency == 0.0f;
}

bool SWaveformControl::operator==(const SWaveformControl& o) const {
  return type == o.type && bias == o.bias && amplitude == o.amplitude && frequency == o.frequency &&
         phaseShift == o.phaseShift;
}

// ---------------------------------------------------------------------------

C2DTransform::C2DTransform() {
  controllers[e2DTransformController_Animation].amplitude = 1.0f;
  controllers[e2DTransformController_Rotation].frequency = 1.0f;
  controllers[e2DTransformController_UTrans].frequency = 1.0f;
  controllers[e2DTransformController_VTrans].frequency = 1.0f;
  // Scale is a factor, so its resting value is 1 where the other controllers rest at 0. The
  // frequencies of 1 mean that a controller given a shape and an amplitude moves at once, since
  // isStatic treats a zero frequency as still.
  controllers[e2DTransformController_UScale].bias = 1.0f;
  controllers[e2DTransformController_UScale].frequency = 1.0f;
  controllers[e2DTransformController_VScale].bias = 1.0f;
  controllers[e2DTransformController_VScale].frequency = 1.0f;
}

void C2DTransform::updateFlags() {
  // evaluate divides by both counts and takes the frame number modulo columns, so neither may be
  // 0.
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  SWaveformControl& animation = controllers[e2DTransformController_Animation];
  // Without a frame list the animation wave is multiplied by the number of cells, so it has to
  // span 0 to 1 to cover the whole grid.
  animation.bias = 0.0f;
  animation.amplitude = 1.0f;
  flags = 0;

  if (columns * rows > 1) flags |= kFlagFrameAnimation;
  if (frames.isEmpty()) {
    if (animation.type != eWaveType_Constant && animation.amplitude != 0.0f && animation.frequency != 0.0f) {
      flags |= kFlagTimeVarying;
    }
  } else {
    if (frames.count() > 1) flags |= kFlagTimeVarying;
    // End times are cumulative, so the last one is the length of the cycle. End times 0.5 and 2
    // give a frequency of 0.5; a cycle of zero length gets 0 rather than a division by zero.
    const float cycle = frames.last().endTime;
    animation.frequency = cycle > 0.0f ? 1.0f / cycle : 0.0f;
  }

  const SWaveformControl& rotation = controllers[e2DTransformController_Rotation];
  // A fixed rotation sets only kFlagRotation: evaluate must still apply it, but the result doesn't
  // change with time. Scale and translation below follow the same pattern.
  if (!rotation.isAlwaysZero()) {
    flags |= kFlagRotation;
    if (!rotation.isStatic()) flags |= kFlagTimeVarying;
  }

  const SWaveformControl& uScale = controllers[e2DTransformController_UScale];
  const SWaveformControl& vScale = controllers[e2DTransformController_VScale];
  if (!(uScale.isAlwaysOne() && vScale.isAlwaysOne())) {
    flags |= kFlagScale;
    if (!uScale.isStatic() || !vScale.isStatic()) flags |= kFlagTimeVarying;
  }

  const SWaveformControl& uTrans = controllers[e2DTransformController_UTrans];
  const SWaveformControl& vTrans = controllers[e2DTransformController_VTrans];
  if (!(uTrans.isAlwaysZero() && vTrans.isAlwaysZero())) {
    flags |= kFlagTranslation;
    if (!uTrans.isStatic() || !vTrans.isStatic()) flags |= kFlagTimeVarying;
  }
}

void C2DTransform::evaluate(float t, float out[8]) const {
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  if (flags & kFlagRotation) {
    const float r = controllers[e2DTransformController_Rotation].evaluate(t) * kDegreesToRadians;
    const float cr = std::cos(r);
    const float sr = std::sin(r);
    a = cr;
    b = -sr;
    c = sr;
    d = cr;
  }
  if (flags & kFlagScale) {
    const float su = controllers[e2DTransformController_UScale].evaluate(t);
    const float sv = controllers[e2DTransformController_VScale].evaluate(t);
    // Scaling whole rows applies the scale after the rotation, along the output axes.
    a *= su;
    b *= su;
    c *= sv;
    d *= sv;
  }
  // Moves the centre (0.5, 0.5) to the origin, so that rotation and scale turn about it; the
  // branches below add the target centre. With a scale of 2 and no frames, tu is -1 + 0.5 = -0.5,
  // so 0.5 stays at 0.5 while 0 and 1 map to -0.5 and 1.5.
  float tu = -0.5f * (a + b);
  float tv = -0.5f * (c + d);

  if (!(flags & kFlagFrameAnimation)) {
    tu += 0.5f;
    tv += 0.5f;
    if (flags & kFlagTranslation) {
      tu += controllers[e2DTransformController_UTrans].evaluate(t);
      tv += controllers[e2DTransformController_VTrans].evaluate(t);
    }
  } else {
    const float cols = static_cast<float>(columns);
    const float rowsF = static_cast<float>(rows);
    // Shrinks the result to the size of one grid cell, including the centring offset computed
    // above.
    a /= cols;
    b /= cols;
    tu /= cols;
    c /= rowsF;
    d /= rowsF;
    tv /= rowsF;

    const SWaveformControl& animation = controllers[e2DTransformController_Animation];
    int32_t frame = 0;
    if (!frames.isEmpty()) {
      const float f = fraction(animation.frequency * t + animation.phaseShift);
      // Turns the cycle fraction back into a time and takes the first entry that ends after it.
      // With end times 0.5 and 2 at t = 1, frequency 0.5 and no phase shift, this is 1, which
      // selects the second entry. If none matches, frame stays 0.
      const float when = f * frames.last().endTime;
      for (const S2DTransformFrame& entry : frames) {
        if (entry.endTime > when) {
          frame = entry.frame;
          break;
        }
      }
    } else {
      // A wave outside 0..1 (stored controllers are taken as they are) or NaN
      // must still name a frame of the grid.
      const float wanted = std::floor(animation.evaluate(t) * cols * rowsF);
      // Last frame number of the grid. The comparison with 0 below is false for NaN, which
      // therefore gives frame 0.
      const float last = cols * rowsF - 1.0f;
      frame = wanted >= 0.0f ? static_cast<int32_t>(wanted < last ? wanted : last) : 0;
    }
    // Frames are numbered row by row. On a grid of 4 columns and 2 rows, frame 5 is column 1, row
    // 1, with its centre at 1.5 / 4 = 0.375 and 1.5 / 2 = 0.75.
    const int32_t column = frame % columns;
    const int32_t row = frame / columns;
    tu += (static_cast<float>(column) + 0.5f) / cols;
    tv += (static_cast<float>(row) + 0.5f) / rowsF;
    if (flags & kFlagTranslation) {
      // Translation counts in cells here: an offset of 1 moves by one whole frame, not by the
      // whole texture.
      tu += controllers[e2DTransformController_UTrans].evaluate(t) / cols;
      tv += controllers[e2DTransformController_VTrans].evaluate(t) / rowsF;
    }
  }

  // Two rows of four, (a, b, 0, tu) and (c, d, 0, tv); the third column is unused by a 2D
  // transform.
  out[0] = a;
  out[1] = b;
  out[2] = 0.0f;
  out[3] = tu;
  out[4] = c;
  out[5] = d;
  out[6] = 0.0f;
  out[7] = tv;
}

bool C2DTransform::operator==(const C2DTransform& o) const {
  // The derived flags take part, so equal settings can still compare unequal if updateFlags has
  // run on only one side.
  if (flags != o.flags || columns != o.columns || rows != o.rows || frames.count() != o.frames.count()) {
    return false;
  }
  for (int32_t i = 0; i < frames.count(); ++i) {
    if (!(frames[i] == o.frames[i])) return false;
  }
  for (int32_t i = 0; i < k2DTransformControllerCount; ++i) {
    if (controllers[i] != o.controllers[i]) return false;
  }
  return true;
}

float C2DTransform::getFrameDuration(int32_t k) const {
  // Entries store when they end, not how long they last; entry 0 starts at time 0. End times 0.5
  // and 2 give durations 0.5 and 1.5.
  const float end = frames[k].endTime;
  return k == 0 ? end : end - frames[k - 1].endTime;
}

void C2DTransform::setFrameDuration(int32_t k, float duration) {
  // Shifting every later end time by the same amount preserves the other durations: giving entry 0
  // a duration of 1 turns 0.5 and 2 into 1 and 2.5. The cycle length changes too, so updateFlags
  // must run again to renew the animation frequency.
  const float shift = duration - getFrameDuration(k);
  for (int32_t i = k; i < frames.count(); ++i) frames[i].endTime += shift;
}

// ---------------------------------------------------------------------------

float CKeyFrameControl::evaluate(float t) const {
  const int32_t count = keys.count();
  if (count == 0) return 0.0f;
  // Tested before the type, so a single key gives its value even for kTypeNone.
  if (count == 1) return keys[0].value;
  if (type == kTypeNone) return 0.0f;

  if (type == kTypeClamp) {
    if (t <= keys[0].time) return keys[0].value;
    if (t > keys[count - 1].time) return keys[count - 1].value;
    const int32_t k = findKey(t);
    if (k < 1) return keys[0].value;  // a NaN time
    const SFloatKey& k0 = keys[k - 1];
    const SFloatKey& k1 = keys[k];
    // t lies after key 0 here and key k is the first at or after it, so k0 is strictly earlier
    // than k1 and the division has a positive divisor.
    return lerp(k0.value, k1.value, (t - k0.time) / (k1.time - k0.time));
  }

  if (type == kTypeLoop) {
    // The cycle runs from time 0 to the last key's time, not from the first key. fmod keeps the
    // sign of t, so a negative time gives a negative local time.
    const float local = std::fmod(t, keys[count - 1].time);
    int32_t k = findKey(local);
    // A cycle of zero length (or a NaN time) finds no key: hold the end value.
    if (k < 0) return keys[count - 1].value;
    // Before key 0 the first segment is extended backwards: keys (1, 10) and (3, 20) give 5 at
    // local time 0.
    if (k == 0) k = 1;
    const SFloatKey& k0 = keys[k - 1];
    const SFloatKey& k1 = keys[k];
    float span = k1.time - k0.time;
    // Keys 0 and 1 can share a time when k was raised from 0.
    if (span == 0.0f) span = 1.0f;
    return lerp(k0.value, k1.value, (local - k0.time) / span);
  }

  return keys[0].value;
}

int32_t CKeyFrameControl::addKey(float time, float value) {
  // With kTypeNone a list of two or more keys would evaluate to 0, so adding a key switches the
  // curve on.
  if (type == kTypeNone) type = kTypeClamp;
  SFloatKey key;
  key.time = time;
  key.value = value;
  return insertKeyInOrder(keys, key);
}

void CKeyFrameControl::removeKey(int32_t n) { keys.removeAt(n); }

void CKeyFrameControl::setKey(int32_t n, float time, float value) {
  // The time may be limited by the neighbouring keys; the value is stored as given.
  setKeyTime(n, time);
  keys[n].value = value;
}

void CKeyFrameControl::setKeyTime(int32_t n, float time) { clampKeyTime(keys, n, time, type != 3); }

int32_t CKeyFrameControl::findKey(float t) const { return findFirstAtOrAfter(keys, t); }

float CKeyFrameControl::getMaxValue() const {
  if (keys.isEmpty()) return 0.0f;
  // Starting from a key rather than 0 gives the right answer for all-negative curves: -3 and -1
  // give -1. The three functions below work the same way.
  float best = keys[0].value;
  for (const SFloatKey& key : keys) best = key.value > best ? key.value : best;
  return best;
}

float CKeyFrameControl::getMinValue() const {
  if (keys.isEmpty()) return 0.0f;
  float best = keys[0].value;
  for (const SFloatKey& key : keys) best = key.value < best ? key.value : best;
  return best;
}

float CKeyFrameControl::getMaxTime() const {
  if (keys.isEmpty()) return 0.0f;
  float best = keys[0].time;
  for (const SFloatKey& key : keys) best = key.time > best ? key.time : best;
  return best;
}

float CKeyFrameControl::getMinTime() const {
  if (keys.isEmpty()) return 0.0f;
  float best = keys[0].time;
  for (const SFloatKey& key : keys) best = key.time < best ? key.time : best;
  return best;
}

bool CKeyFrameControl::solveTime(float startTime, float* time, float value) const {
  // Looks for the first key above value, starting at the first key at or after startTime, and
  // solves the segment that ends there. Keys (0, 0) and (2, 10) with startTime 0 and value 5 give
  // 0 + 5 * 2 / 10 = 1. On false *time is left untouched. The search ends at the last key, even
  // for a looping curve.
  const int32_t k = findKey(startTime);
  if (k < 0) return false;
  int32_t i = k;
  while (i < keys.count() && !(keys[i].value > value)) ++i;
  if (i == keys.count()) return false;
  if (i == 0) {
    // Key 0 lies at or after the start and is already above the value: before
    // it the curve holds that value, so it is above from the start on.
    *time = startTime;
    return true;
  }
  const SFloatKey& k0 = keys[i - 1];
  const SFloatKey& k1 = keys[i];
  if (k1.value == k0.value) {
    // Only possible when key i - 1 is above the value too (a flat segment).
    *time = k0.time;
    return true;
  }
  *time = k0.time + (value - k0.value) * (k1.time - k0.time) / (k1.value - k0.value);
  return true;
}

bool CKeyFrameControl::operator==(const CKeyFrameControl& o) const {
  if (type != o.type || keys.count() != o.keys.count()) return false;
  for (int32_t i = 0; i < keys.count(); ++i) {
    if (!(keys[i] == o.keys[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

namespace {

void copyColor(const SColorKey& key, float out[4]) {
  out[0] = key.alpha;
  out[1] = key.red;
  out[2] = key.green;
  out[3] = key.blue;
}

void lerpColor(const SColorKey& k0, const SColorKey& k1, float f, float out[4]) {
  out[0] = lerp(k0.alpha, k1.alpha, f);
  out[1] = lerp(k0.red, k1.red, f);
  out[2] = lerp(k0.green, k1.green, f);
  out[3] = lerp(k0.blue, k1.blue, f);
}

}  // namespace

void CKeyFramedARGB::evaluate(float t, float out[4]) const {
  const int32_t count = keys.count();
  // Leaves out unwritten, so the caller must fill it with a default first. Unlike the float curve,
  // kTypeNone also silences a single key.
  if (count == 0 || type == kTypeNone) return;
  if (count == 1) {
    copyColor(keys[0], out);
    return;
  }

  if (type == kTypeClamp) {
    if (t <= keys[0].time) {
      copyColor(keys[0], out);
      return;
    }
    if (t > keys[count - 1].time) {
      copyColor(keys[count - 1], out);
      return;
    }
    const int32_t k = findFirstAtOrAfter(keys, t);
    if (k < 1) {  // a NaN time
      copyColor(keys[0], out);
      return;
    }
    const SColorKey& k0 = keys[k - 1];
    const SColorKey& k1 = keys[k];
    // As in the float curve, k0 is strictly earlier than t, so the divisor is positive.
    lerpColor(k0, k1, (t - k0.time) / (k1.time - k0.time), out);
    return;
  }

  if (type == kTypeLoop) {
    const float local = std::fmod(t, keys[count - 1].time);
    const int32_t k = findFirstAtOrAfter(keys, local);
    if (k < 0) {
      copyColor(keys[count - 1], out);
      return;
    }
    if (k == 0) {
      // Before the first key the cycle wraps from the last key back to key 0.
      const float first = keys[0].time;
      // At local time 0 this is the last key's colour, which joins up with the end of the cycle
      // before. With the first key at 1, local time 0.25 is a quarter of the way from the last
      // colour to the first. A first key at 0 would divide by zero, so it uses the last colour.
      lerpColor(keys[count - 1], keys[0], first == 0.0f ? 0.0f : local / first, out);
      return;
    }
    const SColorKey& k0 = keys[k - 1];
    const SColorKey& k1 = keys[k];
    float span = k1.time - k0.time;
    if (span == 0.0f) span = 1.0f;
    lerpColor(k0, k1, (local - k0.time) / span, out);
    return;
  }

  copyColor(keys[0], out);
}

int32_t CKeyFramedARGB::addKey(const SColorKey& key) {
  if (type == kTypeNone) type = kTypeClamp;
  return insertKeyInOrder(keys, key);
}

void CKeyFramedARGB::setKeyTime(int32_t n, float time) { clampKeyTime(keys, n, time, true); }

void CKeyFramedARGB::setKeyColor(int32_t n, float alpha, float red, float green, float blue) {
  SColorKey& key = keys[n];
  key.alpha = alpha;
  key.red = red;
  key.green = green;
  key.blue = blue;
}

void CKeyFramedARGB::setKey(int32_t n, const SColorKey& key) {
  setKeyTime(n, key.time);
  setKeyColor(n, key.alpha, key.red, key.green, key.blue);
}

float CKeyFramedARGB::getMinTime() const {
  if (keys.isEmpty()) return 0.0f;
  float best = keys[0].time;
  for (const SColorKey& key : keys) best = key.time < best ? key.time : best;
  return best;
}

int32_t CKeyFramedARGB::getMaxAlpha() {
  for (const SColorKey& key : keys) {
    // Alphas are 0..1; a damaged or hand-written key (NaN, huge) must not
    // convert out of range.
    const float scaled = key.alpha * 255.0f;
    // Converts to 0..255 by truncation: an alpha of 0.5 is 127.5 and gives 127. NaN fails the
    // first comparison and becomes 0.
    const int32_t alpha = scaled >= 0.0f ? static_cast<int32_t>(scaled < 255.0f ? scaled : 255.0f) : 0;
    // The search starts from the stored maxAlpha and keeps its result there, so a call can raise
    // the field but not lower it.
    if (alpha > maxAlpha) maxAlpha = alpha;
  }
  return maxAlpha;
}

bool CKeyFramedARGB::operator==(const CKeyFramedARGB& o) const {
  if (type != o.type || keys.count() != o.keys.count()) return false;
  for (int32_t i = 0; i < keys.count(); ++i) {
    if (!(keys[i] == o.keys[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

float CDynamicFloat::baseValue(float t) const {
  switch (kind) {
    case kKindConstant:
      return constant;
    case kKindKeyFrames:
      return keyFrames.evaluate(t);
    case kKindWaveform:
      return waveform.evaluate(t);
    default:
      return 0.0f;
  }
}

float CDynamicFloat::evaluate(float t) const {
  const float base = baseValue(t);
  // For a rate this is only the change since the last advance call, and it leaves the state alone:
  // a constant 10 with lastTime 1 gives 5 at t = 1.5.
  if (valueType == kValueTypeRate) return (t - lastTime) * base;
  return base;
}

float CDynamicFloat::advance(float t) {
  const float base = baseValue(t);
  if (valueType != kValueTypeRate) return base;
  // The whole step uses the rate at its end, so for a varying rate the total depends on how finely
  // time is stepped. lastTime must be updated after this line, or the step would be zero.
  total += (t - lastTime) * base;
  lastTime = t;
  return total;
}

float CDynamicFloat::getMax() const {
  switch (kind) {
    case kKindConstant:
      return constant;
    case kKindKeyFrames:
      return keyFrames.getMaxValue();
    case kKindWaveform:
      // An upper bound for every wave shape: a sine swings between -1 and 1, the others stay
      // within 0 to 1, and fabs covers a negative amplitude. Like the other cases it describes the
      // base value, not the running total of a rate.
      return waveform.bias + std::fabs(waveform.amplitude);
    default:
      return 0.0f;
  }
}

float CDynamicFloat::getMin() const {
  switch (kind) {
    case kKindConstant:
      return constant;
    case kKindKeyFrames:
      return keyFrames.getMinValue();
    case kKindWaveform:
      return waveform.bias - std::fabs(waveform.amplitude);
    default:
      return 0.0f;
  }
}

void CDynamicFloat::setParams(float rangeMin, float rangeMax, float limitMin, float limitMax) {
  // Changes only the vertical ranges and limits; the steps stay as they were until
  // computeGridSteps runs.
  grid[eGrid_VRangeMin] = rangeMin;
  grid[eGrid_VRangeMax] = rangeMax;
  grid[eGrid_VLimitMin] = limitMin;
  grid[eGrid_VLimitMax] = limitMax;
}

void CDynamicFloat::sample(QXArray<float>& out) {
  // 128 samples at i / 127 cover 0 to 1 with both ends included. They are appended to whatever out
  // holds. Going through advance means a rate continues from its current total and leaves lastTime
  // at 1.
  for (int32_t i = 0; i < 128; ++i) out.add(advance(static_cast<float>(i) / 127.0f));
}

void CDynamicFloat::setGridPresetSeconds() {
  grid[eGrid_HRangeMin] = 0.0f;
  grid[eGrid_HRangeMax] = 5.0f;
  grid[eGrid_HLimitMin] = 0.0f;
  grid[eGrid_HLimitMax] = 1000.0f;
}

void CDynamicFloat::setGridPresetUnit() {
  grid[eGrid_HRangeMin] = 0.0f;
  grid[eGrid_HRangeMax] = 1.0f;
  grid[eGrid_HLimitMin] = 0.0f;
  grid[eGrid_HLimitMax] = 1.0f;
}

void CDynamicFloat::computeGridSteps() {
  // Reads the ranges, so it belongs after setParams and the grid presets. Ten major steps fill a
  // range and ten minor steps fill a major one: 0 to 5 gives 0.5 and 0.05.
  grid[eGrid_HMajorStep] = (grid[eGrid_HRangeMax] - grid[eGrid_HRangeMin]) / 10.0f;
  grid[eGrid_VMajorStep] = (grid[eGrid_VRangeMax] - grid[eGrid_VRangeMin]) / 10.0f;
  grid[eGrid_HMinorStep] = grid[eGrid_HMajorStep] / 10.0f;
  grid[eGrid_VMinorStep] = grid[eGrid_VMajorStep] / 10.0f;
  grid[eGrid_HOffset] = 0.0f;
  grid[eGrid_VOffset] = 0.0f;
}

// ---------------------------------------------------------------------------

const SScriptEnumValue g_waveTypeScriptValues[7] = {
    {"eWaveType_Constant", eWaveType_Constant}, {"eWaveType_Saw", eWaveType_Saw},
    {"eWaveType_Square", eWaveType_Square},     {"eWaveType_Sine", eWaveType_Sine},
    {"eWaveType_Triangle", eWaveType_Triangle}, {"eWaveType_OnOnOff", eWaveType_OnOnOff},
    {"eWaveType_OffOffOn", eWaveType_OffOffOn},
};

// Each string is paired with the enum constant of the same name, so renaming or adding a slot
// needs a matching change here.
const SScriptEnumValue g_2DTransformSlotScriptValues[6] = {
    {"e2DTransformController_Animation", e2DTransformController_Animation},
    {"e2DTransformController_Rotation", e2DTransformController_Rotation},
    {"e2DTransformController_UScale", e2DTransformController_UScale},
    {"e2DTransformController_VScale", e2DTransformController_VScale},
    {"e2DTransformController_UTrans", e2DTransformController_UTrans},
    {"e2DTransformController_VTrans", e2DTransformController_VTrans},
};

// Each entry pairs a script declaration with the field's byte offset, so the declared type has to
// agree with the C++ field.
const SScriptMember g_waveformScriptMembers[5] = {
    {"EWaveType type", offsetof(SWaveformControl, type)},
    {"float bias", offsetof(SWaveformControl, bias)},
    {"float amplitude", offsetof(SWaveformControl, amplitude)},
    {"float frequency", offsetof(SWaveformControl, frequency)},
    {"float phaseShift", offsetof(SWaveformControl, phaseShift)},
};

const char* const g_waveformScriptMethods[2] = {"void constructor()", "void destructor()"};

// Checks the last field only: one inserted before it, or a type of another size, would move it
// away from 16 and stop the build.
static_assert(offsetof(SWaveformControl, phaseShift) == 16, "script members lie at 0, 4, 8, 12, 16");
