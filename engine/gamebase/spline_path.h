#pragma once

// CSplinePath: an actor describing a timed path through space. It holds a
// list of keys (position, orientation, tangents, duration) in the path's own
// frame and evaluates the path at a time to a key: position, tangent and
// orientation. Camera paths with followers, the AI's paths and the front
// end's camera paths derive from it; derived classes extend the key record
// and pass its size to the constructor.
//
// Time runs from the first key (0) to the last key's start time. Inside a
// segment the path moves at an even speed by arc length: a time table maps
// times to spline parameters (segment index + fraction of the curve).
//
// Building (buildSpline) re-centres the path so that its origin lies on the
// first key; keys are stale between a direct change and the next build.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/cubic_curve.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"

class CReader;
class CWriter;

/// Loop types of a path.
constexpr int32_t kSplineLoopNone = 0;
constexpr int32_t kSplineLoopWrap = 1;
constexpr int32_t kSplineLoopPingPong = 2;

/// Orientation interpolations.
constexpr int32_t kSplineOrientLinear = 0;
constexpr int32_t kSplineOrientCatmullRom = 1;
constexpr int32_t kSplineOrientSlerp = 2;
constexpr int32_t kSplineOrientSquad = 3;

/// Most keys a "Keys" block may ask for: a larger KeyCount is refused
/// instead of sizing the array from the file.
constexpr int32_t kSplineMaxKeys = 4096;
/// Most time-table samples per segment.
constexpr int32_t kSplineMaxSamplesPerSegment = 16;

/// One key. Derived paths extend it (their key size is sizeof their record).
struct SSplineKey {
  CVector position = {0, 0, 0};  ///< in the path's frame
  CEulerAngles orient = {0, 0, 0};
  CVector tanIn = {0, 0, 0};     ///< tangent arriving at the key
  CVector tanOut = {0, 0, 0};    ///< tangent leaving the key
  float easeIn = 0.0f;
  float easeOut = 0.0f;
  float duration = 1.0f;         ///< seconds from this key to the next
  String keyName;
  int32_t tangentMode = 2;       ///< 1 manual, 2 smooth, 3 corner, 4 / 5 one-sided
  // Computed by buildSpline.
  float startTime = 0.0f;        ///< sum of the durations before the key
  CCubicCurve segment = {};      ///< from this key to the next (a point for the last)
  CQuaternion rotation = {1, 0, 0, 0};
  CQuaternion rotationTangent = {1, 0, 0, 0};  ///< squad control quaternion
  uint8_t orientationFollowPath = 0;           ///< pitch and yaw follow the path
};

/// Bytes of a CSplinePath key; derived key sizes are at least this.
constexpr int32_t kSplineKeySize = static_cast<int32_t>(sizeof(SSplineKey));

/// What an evaluation answers besides the key.
struct SSplineSegmentInfo {
  float time;       ///< the time evaluated, after looping
  float oneMinusT;  ///< 1 - t
  float t;          ///< fraction of the segment's duration
  int32_t firstKey;
  int32_t secondKey;
};

/// One time-table entry (20 bytes: a time, three unused floats, a parameter).
struct SSplineTimeEntry {
  float time;
  float unused[3];
  float parameter;
};
static_assert(sizeof(SSplineTimeEntry) == 20, "a time-table entry is 20 bytes");

class CSplinePath : public CActor {
 public:
  /// keySize below kSplineKeySize is the fatal error "Invalid key size".
  explicit CSplinePath(int32_t keySize = kSplineKeySize);
  ~CSplinePath() override;

  CEntityClassType* getClassType() const override;
  uint32_t getClassSize() const override;
  bool writeProperties(CWriter* writer, String& error) override;
  bool readUnknownBlock(const char* tag, CReader* reader, String& error) override;
  /// The actor's setup, buildSpline, then clears the flags 0x1, 0x4, 0x8.
  bool setup(String& error, CStrList* warnings) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  void drawGizmo(void* renderContext, void* userData) override;

  // ------------------------------------------------ virtual operations, slot order

  /// Draws the path for the developer views (segments and key markers).
  void debugDraw() override;
  /// Constructs a key with its defaults in place (key points at raw memory).
  virtual void initKey(SSplineKey* key);
  /// Releases what a key owns (its name).
  virtual void destroyKey(SSplineKey* key);
  /// Tangents, start times, segments, rotations and the time table.
  virtual void buildSpline();
  /// Reads one property of a key; an unknown name is skipped.
  virtual bool readKeyProperty(int32_t index, const char* name, CReader* reader, String& error);
  /// Writes one key's properties.
  virtual bool writeKeyProperties(int32_t index, CWriter* writer, String& error);
  /// True puts the path into the display list so that debugDraw runs.
  virtual bool isDrawnInDisplayList();
  virtual uint32_t getKeyMarkerColor(int32_t index);

  // ------------------------------------------------ keys

  /// Shrinking destroys keys from the end; growing initialises the new
  /// ones; 0 also frees the time table.
  void setKeyCount(int32_t count);
  int32_t getKeyCount() const { return m_keyCount; }
  int32_t getKeySize() const { return m_keySize; }
  /// The key or null when out of range.
  SSplineKey* getKey(int32_t index);
  const SSplineKey* getKey(int32_t index) const;
  float getKeyDuration(int32_t index) const;
  void setKeyDuration(int32_t index, float duration);
  /// The first key with that name, or -1 (reported to the running script
  /// as "CSplinePath::findKeyByName - Key name not found").
  int32_t findKeyByName(const char* name);
  int32_t findKeyByNameGraceful(const char* name) const;

  // ------------------------------------------------ evaluation

  /// The last key's start time plus its duration; 0 without keys.
  float getTotalTime() const;
  float timeToParam(float time) const;
  float paramToTime(float parameter) const;
  /// The path at a time, in the path's frame. info may be null.
  void evaluate(float time, SSplineKey& out, SSplineSegmentInfo* info) const;
  /// A key from the path's frame to world, in place.
  void keyToWorld(SSplineKey& key) const;
  CVector getWorldPosAtTime(float time) const;
  /// Finite difference over 0.05 s forward or backward, per second.
  CVector getVelocityAtTime(float time, bool forward) const;
  /// The time of the path point nearest a world point. The hints, when both
  /// given and valid (segment not negative, time above 0), start the search
  /// there; they receive the segment and the time found.
  float findClosestTimeToPoint(const CVector& point, int32_t* segmentHint = nullptr, float* timeHint = nullptr) const;
  /// Sets a key from a world pose, re-centres, rebuilds and carries the
  /// actors resting on the path along. An index out of range does nothing.
  void warpKey(int32_t index, const CVector& position, const CEulerAngles& orient);

  int32_t getTimeTableCount() const { return m_timeTableCount; }
  const SSplineTimeEntry& getTimeEntry(int32_t i) const { return m_timeTable[i]; }

  // ------------------------------------------------ fields

  uint32_t keyMarkerColor = 0x6437FFFF;
  uint32_t splineColor = 0xC037FFFF;  ///< "renderLineColor"
  float keyMarkerSize = 0.3f;
  int32_t loopType = kSplineLoopNone;
  int32_t orientInterpolation = kSplineOrientCatmullRom;

  /// Enters the class entry with its three properties, declares the script
  /// class (derived from "CActor") and its methods. Once at start-up, after
  /// CActor.
  static void registerClass();
  static CEntityClassType& s_classType;

 private:
  bool readKey(int32_t index, CReader* reader, String& error);
  void buildTimeTable();
  /// The curve point nearest the local point on segment i; improves
  /// bestDistanceSquared and the time when nearer.
  bool searchSegment(int32_t i, const CVector& local, float& bestDistanceSquared, float& time) const;

  int32_t m_keyCount = 0;
  uint8_t* m_keys = nullptr;
  int32_t m_keySize;
  int32_t m_timeTableCount = 0;
  SSplineTimeEntry* m_timeTable = nullptr;
};

/// The path as a CSplinePath when its class derives from "CSplinePath".
CSplinePath* asSplinePath(CActorBase* actor);
