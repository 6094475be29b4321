#pragma once

// TOD: the game clock of the outdoor world. A game day of 86400 seconds
// passes in dayLength real minutes (night 12.75 times faster than the 0.63
// of the rest of the day) and is cut into six phases: dawn, sunrise, day,
// sunset, dusk and night. A phase change cross-fades the sky box's layers of
// the two phases, sets the set's ambient and fog to a blend of both and lets
// the set's own fog ramp carry the fog to the new phase. The moon light (the
// sun by day) swings across the sky with the clock. Reaching dusk darkens
// the screen for 2.5 s and starts the next day at sunrise, so a running game
// shows night only when the clock was set there.
//
// One static object (gTOD). Times are seconds: `time` is game seconds since
// midnight, the fades and cross-fades are real seconds. Main thread only.

#include <cstdint>

#include "base/math/vector.h"

class CPortalSet;

/// Phases. kTodUnknown stands for a name that is none of the six.
enum : int32_t {
  kTodDawn = 0,
  kTodSunrise = 1,
  kTodDay = 2,
  kTodSunset = 3,
  kTodDusk = 4,
  kTodNight = 5,
  kTodUnknown = 6,
};
constexpr int32_t kTodPhases = 6;
constexpr float kSecondsPerDay = 86400.0f;
/// Where the clock jumps after the dusk fade: the start of sunrise.
constexpr float kTodSunriseSecond = 22201.2f;
/// The colour the screen darkens to at dusk, and the fade's seconds.
constexpr uint32_t kTodDuskFadeColour = 0xC8000000u;
constexpr float kTodDuskFadeSeconds = 2.5f;

/// One phase's look as scripts see it (byte offsets 0, 4, 16, 28, 40).
struct TODPhaseRenderInfo {
  uint32_t phaseName;    ///< the script String value of the name (0 until registered)
  CVector moonColor;     ///< 0-255 per component
  CVector ambientColor;  ///< 0-1 per component
  CVector fogColor;      ///< 0-255 per component
  CVector fogRanges;     ///< begin, end (feet), maximum (0-1)
};
static_assert(sizeof(TODPhaseRenderInfo) == 52, "scripts reach the members at fixed offsets");

/// What the clock drives that lives above this library: the screen fade of
/// the post-processing. Null members: no fade (the dusk jump then happens
/// on the update after the fade would have started).
struct STodScreenFade {
  void (*fadeToColor)(float seconds, uint32_t argb);
  float (*timeRemaining)();
};
void setTodScreenFade(const STodScreenFade& fade);

class TOD {
 public:
  TOD();

  /// Advances the clock by dt real seconds and drives the sky, light and fog.
  void update(float dt);
  /// The world at the clock's phase: layers, moon, ambient and fog.
  void reset();
  float getDayFraction() const { return time / secondsPerDay; }
  /// The phase of a day fraction; also stored in `phase`. A fraction that
  /// fits none (not a number) is fatal.
  int32_t processTOD(float fraction);
  void setTime(float seconds);
  void setTimeOfDay(int32_t h, int32_t m, int32_t s, int32_t ms);
  /// Real minutes per game day; 0 or less changes nothing.
  void setDayLength(float minutes);
  void setStartTOD(int32_t h, int32_t m, int32_t s);
  void setCrossFadeDuration(float seconds);
  void computeDurations();
  /// Cross-fade time of the current phase in real seconds.
  float findXFadeTime() const;
  void processPhase();
  void startPhaseFades();
  void preFadeLight();
  void updateMoonDirection();
  void updateSkyFog();
  void showPhaseLayers();
  /// Phase of a name (any case), or kTodUnknown.
  static int32_t phaseOfName(const char* name);
  static const char* phaseName(int32_t phase);
  /// The game second at which a phase's light blend starts.
  float phaseStartSecond(int32_t phase) const;

  /// The setters scripts reach; unknown names change nothing.
  void setPhaseColor(int32_t phase, int32_t r, int32_t g, int32_t b);
  void setPhaseAmbient(int32_t phase, int32_t r, int32_t g, int32_t b);
  void setPhaseFog(int32_t phase, int32_t r, int32_t g, int32_t b, float begin, float end, float maximum);

  uint8_t dirty = 0;
  uint8_t duskFadeActive = 0;
  float shortFadeShare = 0.5f;
  float time = 0.0f;
  int32_t dayCount = 0;
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
  float startTime = 0.0f;
  int32_t startHour = 18, startMinute = 31, startSecond = 0, startMillisecond = 0;
  float dayFraction = 0.0f;
  float dayLength = 30.0f;  ///< real minutes per game day at base speed
  float dayLengthSeconds = 1800.0f;
  float secondsPerDay = kSecondsPerDay;
  float realSecondsPerGameSecond = 0.0f;
  float gameSecondsPerRealSecond = 0.0f;
  int32_t phase = kTodDay;
  int32_t previousPhase = kTodDawn;
  uint8_t phaseChanged = 0;
  float phaseLength[kTodPhases] = {};
  float phaseFadeTime[kTodPhases] = {};
  float crossFadeDuration = 30.0f;
  TODPhaseRenderInfo phaseInfo[kTodPhases];
  CVector moonBaseDirection{0.0f, 0.0f, 1.0f};
  float moonRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  ///< rows
  CVector moonDirection{0.0f, 0.0f, 0.0f};
};

extern TOD* const gTOD;

/// Declares "TODPhaseRenderInfo" and its five members.
void registerTODPhaseScriptClass();
/// Declares "TOD", the global "@TOD gTOD" and its eleven methods.
void registerTODScript();
