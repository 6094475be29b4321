#include "base/core/time_scale.h"

#include <cmath>


namespace {

CTimeScaleManager s_timeScaleManager;

/// Factors reach logarithms: at or below 0, or NaN, they become the minimum.
float saneFactor(float factor) { return factor > 0.0f ? factor : kMinimumTimeFactor; }

}  // namespace

CTimeScaleManager* g_timeScaleManager = &s_timeScaleManager;

void STimeRamp::init(float fromFactor, float toFactor, float seconds) {
  from = fromFactor;
  to = toFactor;
  duration = seconds;
  elapsed = 0.0f;
  recomputeLogs();
}

// Changing one end leaves the ramp where it is: its elapsed time and duration stay.
void STimeRamp::setFrom(float factor) {
  from = factor;
  recomputeLogs();
}

void STimeRamp::setTo(float factor) {
  to = factor;
  recomputeLogs();
}

void STimeRamp::recomputeLogs() {
  logFrom = static_cast<float>(std::log(static_cast<double>(from)));
  logTo = static_cast<float>(std::log(static_cast<double>(to)));
}

float STimeRamp::getFactor() const {
  if (!(elapsed < duration)) return to;
  if (elapsed < 0.0f) return to;
  const float f = elapsed / duration;
  const float blend = f * logTo + (1.0f - f) * logFrom;
  return std::exp(blend);
}

void STimeChannelRef::captureFrameTime() { startTime = g_timeScaleManager->getAccumulatedTime(); }

float STimeChannelRef::getTimeFactor() {
  if (channel < 0 || channel >= kTimeChannels) channel = kTimeChannelGlobal;
  return g_timeScaleManager->getChannelFactor(*this);
}

float STimeChannelRef::getScaledFrameTime() { return g_timeScaleManager->getUnscaledStep() * getTimeFactor(); }

CTimeScaleManager::CTimeScaleManager() {
  m_ownRef.channel = -1;
  m_ownRef.startTime = 0.0f;
  init();
}

void CTimeScaleManager::init() {
  for (auto& row : m_channelRamps)
    for (STimeRamp& ramp : row) ramp.init(1.0f, 1.0f, 0.0f);
  m_channelRamps[0][3].init(1.0f, 1.0f, 10.0f);
  for (STimeRamp& ramp : m_channelRamps[1]) ramp.init(0.4f, 0.4f, 0.0f);
  m_channelRamps[2][0].init(0.8f, 0.8f, 0.0f);
  for (int32_t c = 1; c < kTimeChannels; ++c) m_channelRamps[2][c].init(0.4f, 0.4f, 0.0f);
  m_channelRamps[3][0].init(1.0f, 1.0f, 0.0f);
  for (int32_t c = 1; c < kTimeChannels; ++c) m_channelRamps[3][c].init(0.5f, 0.01f, 1.0f);
  m_channelRamps[3][3].init(0.05f, 0.05f, 0.0f);
  for (STimeRamp& ramp : m_channelRamps[4]) ramp.init(0.8f, 0.8f, 0.0f);
  m_masterFactor = 1.0f;
  m_override.init(1.0f, 1.0f, 0.0f);
  m_overrideActive = false;
  m_ownRef.channel = kTimeChannelGlobal;
  m_ownRef.startTime = 0.0f;
  m_accumulatedTime = 0.0f;
  m_timedFactorTimeLeft = 0.0f;
}

void CTimeScaleManager::update(float step) {
  m_unscaledStep = step;
  m_accumulatedTime += step;
  m_timedFactorTimeLeft -= step;
  if (m_timedFactorTimeLeft < 0.0f) m_timedFactorTimeLeft = 0.0f;
  // Tested before this frame's step is added: the override ends one update
  // after the ramp reached its end.
  if (m_overrideActive && m_override.to == 1.0f && m_override.elapsed >= m_override.duration)
    m_overrideActive = false;
  m_override.elapsed += step;
}

float CTimeScaleManager::getChannelFactor(const STimeChannelRef& ref) const {
  if (m_overrideActive) return m_override.getFactor() * m_masterFactor;
  STimeRamp copy = m_channelRamps[0][ref.channel];
  copy.elapsed = m_accumulatedTime - ref.startTime;
  if (m_timedFactorTimeLeft > 0.0f) return m_timedFactor * m_masterFactor * copy.getFactor();
  return m_masterFactor * copy.getFactor();
}

float CTimeScaleManager::getFactorCached(int32_t channel) {
  m_ownRef.channel = channel;
  return getChannelFactor(m_ownRef);
}

void CTimeScaleManager::rampTimeFactor(float to, float duration) {
  m_overrideActive = true;
  m_ownRef.channel = kTimeChannelGlobal;
  const float start = getChannelFactor(m_ownRef);
  m_override.init(saneFactor(start), saneFactor(to), duration);
}

void CTimeScaleManager::setMasterTimeFactor(float factor) { m_masterFactor = saneFactor(factor); }

void CTimeScaleManager::setTimedFactor(float factor, float seconds) {
  m_timedFactor = saneFactor(factor);
  m_timedFactorTimeLeft = seconds;
}
