#pragma once

// The time scale: how fast game time runs compared with real time. A lookup
// combines the master factor (the game's settings), a global override ramp
// that scripts start (setTimeFactor / rampTimeFactor: slow motion and its
// end), a timed extra factor, and per-channel ramps that objects select
// through a STimeChannelRef. Ramps move between two factors in log space, so
// a ramp from 1.0 to 0.25 passes 0.5 at its middle.
//
// Factors must be above 0 (ln 0 would make game time NaN): every setter
// clamps a factor at or below 0, or NaN, to kMinimumTimeFactor.
//
// One manager, g_timeScaleManager. Main thread only; times in seconds.

#include <cstdint>

/// The smallest factor a setter accepts.
constexpr float kMinimumTimeFactor = 1e-4f;
constexpr int32_t kTimeChannels = 6;
constexpr int32_t kTimeRampRows = 5;
/// The game's global channel.
constexpr int32_t kTimeChannelGlobal = 5;

/// A ramp between two factors over a duration.
struct STimeRamp {
  float from;
  float to;
  float duration;
  float elapsed;
  float logFrom;
  float logTo;

  void init(float fromFactor, float toFactor, float seconds);
  void setFrom(float factor);
  void setTo(float factor);
  void setElapsed(float seconds) { elapsed = seconds; }
  float getTo() const { return to; }
  float getDuration() const { return duration; }
  float getElapsed() const { return elapsed; }
  /// to at and after the end (and before the start); else the geometric
  /// interpolation exp(f ln to + (1 - f) ln from), f = elapsed / duration.
  float getFactor() const;

 private:
  /// logFrom and logTo from the two factors (in double, stored as float).
  void recomputeLogs();
};

/// An object's reference to a channel.
struct STimeChannelRef {
  int32_t channel = -1;  ///< 0 to 5; -1 none chosen
  float startTime = 0.0f;

  void setChannel(int32_t index) { channel = index; }
  /// startTime := the manager's accumulated time.
  void captureFrameTime();
  /// The channel's factor; an index outside 0 to 5 becomes 5 (kept).
  float getTimeFactor();
  /// The frame's unscaled step (the manager's last update) times getTimeFactor.
  float getScaledFrameTime();
};

class CTimeScaleManager {
 public:
  CTimeScaleManager();

  void init();
  void reset() { init(); }
  /// Once per frame with the unscaled step (the game's clamped step).
  void update(float step);
  /// The step the last update received.
  float getUnscaledStep() const { return m_unscaledStep; }
  float getChannelFactor(const STimeChannelRef& ref) const;
  float getFactorCached(int32_t channel);
  /// Starts the global override ramp from the current factor to `to`.
  void rampTimeFactor(float to, float duration);
  void setMasterTimeFactor(float factor);
  float getMasterTimeFactor() const { return m_masterFactor; }
  void setTimedFactor(float factor, float seconds);
  STimeRamp& getRecord(int32_t row, int32_t channel) { return m_channelRamps[row][channel]; }
  float getAccumulatedTime() const { return m_accumulatedTime; }
  bool isOverrideActive() const { return m_overrideActive; }

 private:
  STimeRamp m_channelRamps[kTimeRampRows][kTimeChannels];
  float m_masterFactor;
  STimeRamp m_override;
  bool m_overrideActive;
  STimeChannelRef m_ownRef;
  float m_accumulatedTime;
  float m_timedFactorTimeLeft;
  float m_timedFactor = 0.0f;
  float m_unscaledStep = 0.0f;
};

extern CTimeScaleManager* g_timeScaleManager;
