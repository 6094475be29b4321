#pragma once

// Small value types that give a number or a colour as a function of time:
// periodic waves, texture-coordinate animation, float and colour key-frame
// curves, and the effects system's animated float parameter. Each has a text
// form (the property text and effect files carry them) and a binary form
// (materials and packed effects).
//
// Times are seconds; angles of the texture rotation are degrees. Nothing here
// locks: one thread at a time. Text readers report problems through the
// caller's error text and return false, leaving the object partly filled;
// binary readers stop the program on a wrong version number and return false
// when the data ends early or holds a count the data can't contain.

#include <cstdint>

#include "base/core/qx_array.h"

class CInStream;
class COutStream;
class String;

enum EWaveType : int32_t {
  eWaveType_Constant = 0,
  eWaveType_Saw = 1,
  eWaveType_Square = 2,
  eWaveType_Sine = 3,
  eWaveType_Triangle = 4,
  eWaveType_OnOnOff = 5,
  eWaveType_OffOffOn = 6,
};

enum E2DTransformControllerSlot : int32_t {
  e2DTransformController_Animation = 0,
  e2DTransformController_Rotation = 1,
  e2DTransformController_UScale = 2,
  e2DTransformController_VScale = 3,
  e2DTransformController_UTrans = 4,
  e2DTransformController_VTrans = 5,
};

constexpr int32_t k2DTransformControllerCount = 6;

/// A periodic wave: bias + amplitude * w(f), where f is the fraction of
/// frequency * t + phaseShift (0 <= f < 1) and w the shape of the type. Also
/// the script type "SWaveformControl" (20 bytes, members at 0, 4, 8, 12, 16).
struct SWaveformControl {
  EWaveType type = eWaveType_Constant;  ///< any value; types outside 0-6 give the bias
  float bias = 0.0f;
  float amplitude = 0.0f;
  float frequency = 0.0f;  ///< periods per second
  float phaseShift = 0.0f;  ///< in periods

  /// The wave's value at time t (seconds).
  float evaluate(float t) const;
  /// True when the value never changes: type constant, amplitude 0 or frequency 0.
  bool isStatic() const;
  bool isAlwaysZero() const { return bias == 0.0f && isStatic(); }
  bool isAlwaysOne() const { return bias == 1.0f && isStatic(); }

  bool operator==(const SWaveformControl& o) const;
  bool operator!=(const SWaveformControl& o) const { return !(*this == o); }

  /// Reads the text form (caption line, version, caption line, data line).
  bool readText(CInStream* stream, String& error);
  /// Writes the text form; false when the stream fails.
  bool writeText(COutStream* stream) const;
  /// Reads the binary form: version word 1 (any other is fatal), then the five
  /// fields as 32-bit little-endian words. False when the data ends early.
  bool readBinary(CInStream* stream);
};

static_assert(sizeof(SWaveformControl) == 20, "SWaveformControl is the 20-byte script type");

/// One entry of a texture animation's frame list: the frame shown until the
/// end time (seconds from the start of the cycle).
struct S2DTransformFrame {
  int32_t frame = 0;
  float endTime = 0.0f;

  bool operator==(const S2DTransformFrame& o) const { return frame == o.frame && endTime == o.endTime; }
};

/// The texture-coordinate animation of a material: rotation, scale and
/// translation waves about the texture's centre, and frame animation over a
/// grid of frames (columns x rows) paced by the animation wave or by a list
/// of frame end times.
/// The most frames a texture's frame grid may hold (columns x rows); a stored
/// grid beyond it is refused as damaged.
constexpr int64_t kMax2DTransformFrames = 1 << 20;

class C2DTransform {
 public:
  static constexpr uint32_t kFlagRotation = 1;
  static constexpr uint32_t kFlagTranslation = 2;
  static constexpr uint32_t kFlagFrameAnimation = 4;
  static constexpr uint32_t kFlagScale = 8;
  static constexpr uint32_t kFlagTimeVarying = 16;

  C2DTransform();

  /// Derives the flags from the controllers, the grid and the frame list, and
  /// normalises them (grid at least 1 x 1; animation bias 0, amplitude 1; with
  /// a frame list the animation frequency is one cycle per list length). Call
  /// after changing any of them.
  void updateFlags();
  /// The transform at time t: out[0..3] = (a, b, 0, tu), out[4..7] = (c, d, 0, tv)
  /// so that u' = a u + b v + tu and v' = c u + d v + tv.
  void evaluate(float t, float out[8]) const;
  /// Reads the binary form (version 1; another is the fatal error
  /// "Invalid C2DTransform version %d"). Flags are taken as stored. False when
  /// the data ends early, the frame count exceeds the data left, or the grid
  /// has fewer than 1 or more than kMax2DTransformFrames frames.
  bool readBinary(CInStream* stream);

  bool operator==(const C2DTransform& o) const;
  bool operator!=(const C2DTransform& o) const { return !(*this == o); }

  bool hasRotation() const { return (flags & kFlagRotation) != 0; }
  bool hasTranslation() const { return (flags & kFlagTranslation) != 0; }
  bool hasFrameAnimation() const { return (flags & kFlagFrameAnimation) != 0; }
  bool hasScale() const { return (flags & kFlagScale) != 0; }

  /// Entry k's duration: its end time less the previous entry's (entry 0: its
  /// end time). k must index the frame list.
  float getFrameDuration(int32_t k) const;
  /// Sets entry k's duration; later entries move with it, keeping theirs.
  /// Call updateFlags afterwards (the cycle length may have changed).
  void setFrameDuration(int32_t k, float duration);
  int32_t getFrameCount() const { return columns * rows; }

  uint32_t flags = 0;  ///< kFlag* bits
  SWaveformControl controllers[k2DTransformControllerCount];  ///< by E2DTransformControllerSlot
  int32_t columns = 1;  ///< frames per row of the texture's frame grid
  int32_t rows = 1;
  QXArray<S2DTransformFrame> frames;  ///< empty: frames paced by the animation wave
};

/// One key of a float curve.
struct SFloatKey {
  float time = 0.0f;
  float value = 0.0f;

  bool operator==(const SFloatKey& o) const { return time == o.time && value == o.value; }
};

/// A float curve of (time, value) keys kept in time order, evaluated with
/// clamped or looping linear interpolation.
class CKeyFrameControl {
 public:
  static constexpr int32_t kTypeNone = 0;
  static constexpr int32_t kTypeClamp = 1;
  static constexpr int32_t kTypeLoop = 2;

  /// 0 without keys or with type none; otherwise the curve at t (seconds).
  float evaluate(float t) const;
  /// Inserts a key in time order (a key at or before the first goes to the
  /// front, one after the last to the end); type none becomes clamp. Returns
  /// the key's index.
  int32_t addKey(float time, float value);
  /// Removes key n; later keys move down.
  void removeKey(int32_t n);
  /// Removes every key (the type stays).
  void clear() { keys.clear(); }
  int32_t getKeyCount() const { return keys.count(); }
  const SFloatKey& getKey(int32_t n) const { return keys[n]; }
  /// Sets key n's time (kept between its neighbours) and value.
  void setKey(int32_t n, float time, float value);
  /// Sets key n's time, kept between its neighbours: not before the previous
  /// key's time and, unless the type is 3, not after the next key's.
  void setKeyTime(int32_t n, float time);
  void setValue(int32_t n, float value) { keys[n].value = value; }
  /// The first key whose time is at or after t; -1 when none.
  int32_t findKey(float t) const;
  /// Largest and smallest key values and times; 0 without keys.
  float getMaxValue() const;
  float getMinValue() const;
  float getMaxTime() const;
  float getMinTime() const;

  /// When, from startTime on, the curve rises above value: with k the first
  /// key at or after startTime and i the first key from k on whose value
  /// exceeds value, the time where the line through keys i - 1 and i reaches
  /// value is stored in *time. When i is key 0 the curve is above the value
  /// from the start, and startTime is stored. False (nothing stored) without
  /// keys, without a key at or after startTime, or when no key exceeds value.
  bool solveTime(float startTime, float* time, float value) const;

  bool operator==(const CKeyFrameControl& o) const;
  bool operator!=(const CKeyFrameControl& o) const { return !(*this == o); }

  /// Text form: caption, version 1, "Type", type, "Count", count, "Data {",
  /// one "time, value" line per key, "} Data". Errors: "Invalid
  /// CKeyFrameControl version number %d", "Corrupt CKeyFrameControl".
  bool readText(CInStream* stream, String& error);
  bool writeText(COutStream* stream) const;
  /// Binary form: version 1 (another is the fatal error "Wrong CKeyFrameControl
  /// binary version"), type, count, then time and value per key.
  bool readBinary(CInStream* stream);

  int32_t type = kTypeNone;
  QXArray<SFloatKey> keys;
};

/// One key of a colour curve: a time and four components, each nominally 0 to 1.
struct SColorKey {
  float time = 0.0f;
  float alpha = 0.0f;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;

  bool operator==(const SColorKey& o) const {
    return time == o.time && alpha == o.alpha && red == o.red && green == o.green && blue == o.blue;
  }
};

static_assert(sizeof(SColorKey) == 20, "a colour key is five floats");

/// A colour curve of (time, alpha, red, green, blue) keys kept in time order.
class CKeyFramedARGB {
 public:
  static constexpr int32_t kTypeNone = 0;
  static constexpr int32_t kTypeClamp = 1;
  static constexpr int32_t kTypeLoop = 2;

  /// The colour at t into out (alpha, red, green, blue). Without keys, or with
  /// type none, out is left unchanged.
  void evaluate(float t, float out[4]) const;
  /// Inserts a key in time order, as CKeyFrameControl::addKey; returns its index.
  int32_t addKey(const SColorKey& key);
  int32_t getKeyCount() const { return keys.count(); }
  const SColorKey& getKey(int32_t n) const { return keys[n]; }
  /// Sets key n's time, kept between its neighbours.
  void setKeyTime(int32_t n, float time);
  void setKeyColor(int32_t n, float alpha, float red, float green, float blue);
  /// Sets time (kept between the neighbours) and colour.
  void setKey(int32_t n, const SColorKey& key);
  /// The smallest key time; 0 without keys.
  float getMinTime() const;
  /// The largest key alpha as 0-255 (alpha * 255, truncated), also over the
  /// largest value already held; stored and returned.
  int32_t getMaxAlpha();
  void clear() { keys.clear(); }
  /// Bytes the curve accounts for: 48 + 20 per allocated key.
  int32_t getMemorySize() const { return 48 + 20 * keys.getAllocated(); }

  /// Type and keys equal.
  bool operator==(const CKeyFramedARGB& o) const;
  bool operator!=(const CKeyFramedARGB& o) const { return !(*this == o); }

  /// Text form as CKeyFrameControl's with five numbers per key line. Errors:
  /// "Invalid CKeyFramedARGB version number %d", "Corrupt CKeyFramedARGB".
  bool readText(CInStream* stream, String& error);
  bool writeText(COutStream* stream) const;
  /// Binary form: version 1 (another is the fatal error "Wrong CKeyFramedARGB
  /// binary version"), type, count, then five floats per key.
  bool readBinary(CInStream* stream);

  int32_t maxAlpha = 0;                            ///< see getMaxAlpha
  uint32_t effectData[5] = {0, 0, 128, 0, 0};      ///< kept for the effects system
  int32_t type = kTypeNone;
  QXArray<SColorKey> keys;
};

/// Indexes of CDynamicFloat::grid, the curve editor's settings.
enum EDynamicFloatGrid : int32_t {
  eGrid_HRangeMin = 0,
  eGrid_HRangeMax,
  eGrid_VRangeMin,
  eGrid_VRangeMax,
  eGrid_HLimitMin,
  eGrid_HLimitMax,
  eGrid_VLimitMin,
  eGrid_VLimitMax,
  eGrid_HMajorStep,
  eGrid_VMajorStep,
  eGrid_HMinorStep,
  eGrid_VMinorStep,
  eGrid_HOffset,
  eGrid_VOffset,
  eGrid_Count,
};

/// A float parameter of the effects system: a constant, a key-frame curve or
/// a wave; as a rate (value type 1) it is integrated over time by advance.
class CDynamicFloat {
 public:
  static constexpr int32_t kKindConstant = 0;
  static constexpr int32_t kKindKeyFrames = 1;
  static constexpr int32_t kKindWaveform = 2;
  static constexpr int32_t kValueTypeValue = 0;
  static constexpr int32_t kValueTypeRate = 1;

  /// The base value at t (constant, curve or wave by kind; 0 for another kind);
  /// as a rate, (t - last step time) * base.
  float evaluate(float t) const;
  /// As a rate: adds (t - last step time) * base value at t to the running
  /// total, makes t the last step time and returns the total. Otherwise the
  /// base value at t.
  float advance(float t);
  /// The largest and smallest value the base can take: the constant, the key
  /// values, or bias + |amplitude| and bias - |amplitude|; 0 for another kind.
  float getMax() const;
  float getMin() const;
  /// Sets the editor's vertical range and vertical limits.
  void setParams(float rangeMin, float rangeMax, float limitMin, float limitMax);
  /// Appends advance(i / 127) for i = 0..127 to out.
  void sample(QXArray<float>& out);

  /// Editor presets: horizontal range 0..5 with limits 0..1000, or both 0..1.
  void setGridPresetSeconds();
  void setGridPresetUnit();
  /// Each major step a tenth of its axis's range, each minor step a tenth of
  /// its major step, offsets 0.
  void computeGridSteps();

  /// Text form: caption, version 1, caption, value type, caption, kind, the
  /// constant ("%g", kind 0), the curve's or the wave's own text (kinds 1, 2),
  /// then the 14 editor settings, which reading skips. Errors: "Invalid
  /// CDynamicFloat version number %d", "Corrupt CDynamicFloat", or the
  /// embedded curve's or wave's own text.
  bool readText(CInStream* stream, String& error);
  bool writeText(COutStream* stream) const;
  /// Binary form: version 1 (another is the fatal error "Wrong CDynamicFloat
  /// binary version"), value type, kind, then by kind the constant, the
  /// curve's or the wave's binary form.
  bool readBinary(CInStream* stream);

  uint32_t effectData[5] = {0, 0, 128, 0, 0};  ///< kept for the effects system
  int32_t kind = kKindConstant;
  int32_t valueType = kValueTypeValue;
  SWaveformControl waveform;
  CKeyFrameControl keyFrames;
  float total = 0.0f;     ///< running total of a rate
  float constant = 0.0f;  ///< the value of kind 0
  float lastTime = 0.0f;  ///< time of the last advance step
  float grid[eGrid_Count] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 100.0f, 0.0f, 1000.0f,
                             0.1f, 0.1f, 0.01f, 0.01f, 0.0f, 0.0f};

 private:
  float baseValue(float t) const;
};

/// What the script registration declares for these types (the script machine
/// reads the tables at start-up; this library has no script machine).
struct SScriptEnumValue {
  const char* name;
  int32_t value;
};

struct SScriptMember {
  const char* declaration;
  int32_t offset;
};

constexpr const char* kWaveTypeEnumName = "EWaveType";
constexpr const char* k2DTransformSlotEnumName = "E2DTransformControllerSlot";
constexpr const char* kWaveformScriptTypeName = "SWaveformControl";
constexpr int32_t kWaveformScriptTypeSize = 20;

extern const SScriptEnumValue g_waveTypeScriptValues[7];
extern const SScriptEnumValue g_2DTransformSlotScriptValues[6];
extern const SScriptMember g_waveformScriptMembers[5];
/// "void constructor()" and "void destructor()"; both do nothing.
extern const char* const g_waveformScriptMethods[2];
