/*
 * Controls one mixer voice playing one sample buffer. Volume, pitch, output levels, starting and
 * pausing go to the mixer under the device's operation set, while stop() commits at once. The 3D
 * setters change just the stored emitter and fail until set3D(true) has prepared it. m_state
 * records what was submitted, started or paused, and m_buffer->m_owner decides whether a finished
 * chunk is still reported to its callback.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/xaudio2_device.h"

namespace {

constexpr float kPi = 3.14159265f;

// Distances on the curve are fractions of curveDistanceScaler: level 1 up to fullUntil, down to 0
// at fraction 1.
void setCurve(SSpatialEmitter& e, float fullUntil) {
  e.curvePointCount = 3;
  e.curve[0] = SCurvePoint{0.0f, 1.0f};
  e.curve[1] = SCurvePoint{fullUntil, 1.0f};
  e.curve[2] = SCurvePoint{1.0f, 0.0f};
}

}  // namespace

// Reads the channel count from m_buffer, so callers check that it is set first.
bool CXAudio2Voice::sendMatrix(const float* levels) {
  return m_device->m_mixer->setOutputMatrix(m_sourceVoice, m_buffer->m_waveFormat.channels, levels,
                                            m_device->m_operationSet);
}

// A buffer that is not streamed is submitted whole on the first call, and the submitted flag keeps
// later calls from queuing it again. Looping is read at that moment, so setLooping has to come
// before the first play().
bool CXAudio2Voice::play() {
  if (m_sourceVoice < 0 || m_buffer == nullptr) return false;
  CMixer* mixer = m_device->m_mixer;
  if (!isStreaming()) {
    if (!(m_state & kVoiceStateSubmitted)) {
      SMixerBuffer whole;
      whole.data = m_buffer->m_data;
      whole.bytes = m_buffer->m_dataSize;
      whole.endOfStream = true;
      whole.loopForever = isLooping();
      if (!mixer->submitBuffer(m_sourceVoice, whole)) return false;
      m_state |= kVoiceStateSubmitted;
    }
  } else if (!(m_state & kVoiceStateSubmitted)) {
    // No chunk has arrived yet, so the request is just noted and reported as success. Once
    // onReadComplete has set the submitted flag, another play() starts the voice and clears the
    // pending bit.
    m_state |= kVoiceStatePlayPending;
    return true;
  }
  if (!mixer->start(m_sourceVoice, m_device->m_operationSet)) return false;
  m_state = (m_state | kVoiceStatePlaying) & ~kVoiceStatePlayPending;
  return true;
}

bool CXAudio2Voice::stop() {
  if (m_sourceVoice < 0) return false;
  const bool stopped = m_device->m_mixer->stop(m_sourceVoice, kMixerCommitNow);
  m_state |= kVoiceStateFinished;
  // Giving up ownership makes onBufferEnd skip chunkPlayed for chunks that end later. The buffer
  // is left alone if another voice owns it by now.
  if (m_buffer != nullptr && m_buffer->m_owner == this) {
    enterCriticalSection(m_device->m_mutex);
    m_buffer->m_owner = nullptr;
    leaveCriticalSection(m_device->m_mutex);
  }
  return stopped;
}

bool CXAudio2Voice::setPaused(bool paused) {
  if (m_sourceVoice < 0) return false;
  CMixer* mixer = m_device->m_mixer;
  const uint32_t set = m_device->m_operationSet;
  const bool ok = paused ? mixer->stop(m_sourceVoice, set) : mixer->start(m_sourceVoice, set);
  // The paused bit changes after the mixer has agreed, so a failed call leaves the state as it
  // was.
  if (!ok) return false;
  m_state = paused ? (m_state | kVoiceStatePaused) : (m_state & ~kVoiceStatePaused);
  return true;
}

bool CXAudio2Voice::setLooping(bool looping) {
  m_config = looping ? (m_config | kVoiceConfigLooping) : (m_config & ~kVoiceConfigLooping);
  return true;
}

// Takes mono or stereo buffers. Switching off sends the default matrix for the channel count;
// switching on resets the emitter, so position, velocity, orientation and distance range must be
// set again afterwards.
bool CXAudio2Voice::set3D(bool on) {
  if (m_buffer == nullptr) return false;
  const int32_t channels = m_buffer->m_waveFormat.channels;
  if (channels != 1 && channels != 2) return false;
  if (!on) {
    m_config &= ~kVoiceConfig3D;
    std::memcpy(m_matrix2D, channels == 1 ? kDefaultMonoMatrix : kDefaultStereoMatrix,
                sizeof(float) * kSpeakerCount * channels);
    return sendMatrix(m_matrix2D);
  }
  m_emitter = SSpatialEmitter();
  m_emitter.channelCount = channels;
  // Radius 0 puts a mono channel at the emitter itself; stereo channels sit on opposite sides, a
  // quarter and three quarters of a turn round.
  m_emitter.channelRadius = channels == 1 ? 0.0f : 15.0f;
  m_emitter.channelAzimuths[0] = kPi / 2.0f;
  m_emitter.channelAzimuths[1] = 3.0f * kPi / 2.0f;
  m_emitter.dopplerScaler = 1.0f;
  m_emitter.curveDistanceScaler = 100.0f;
  // With the scaler of 100 above, the level stays full up to distance 10 until setDistanceRange
  // replaces both.
  setCurve(m_emitter, 0.1f);
  m_config |= kVoiceConfig3D;
  return true;
}

bool CXAudio2Voice::setVolume(float volume) {
  if (m_sourceVoice < 0) return false;
  return m_device->m_mixer->setVolume(m_sourceVoice, volume, m_device->m_operationSet);
}

bool CXAudio2Voice::setPitch(float ratio) {
  // NaN is refused here because std::clamp would hand it through unchanged.
  if (m_sourceVoice < 0 || std::isnan(ratio)) return false;
  const float clamped = std::clamp(ratio, kSoundMinPitch, kSoundMaxPitch);
  return m_device->m_mixer->setFrequencyRatio(m_sourceVoice, clamped, m_device->m_operationSet);
}

bool CXAudio2Voice::setPosition(const CVector& position) {
  if (!is3D()) return false;
  m_emitter.position = position;
  return true;
}

bool CXAudio2Voice::setVelocity(const CVector& velocity) {
  if (!is3D()) return false;
  m_emitter.velocity = velocity;
  return true;
}

bool CXAudio2Voice::setOrientation(const CMatrix& orientation) {
  if (!is3D()) return false;
  m_emitter.front = orientation.getColumn(2);
  m_emitter.top = orientation.getColumn(1);
  return true;
}

bool CXAudio2Voice::setDistanceRange(float minDistance, float maxDistance) {
  // A range without length would divide by zero.
  if (!is3D() || !(maxDistance > 0.0f) || !std::isfinite(maxDistance) || std::isnan(minDistance))
    return false;
  // A range of 10 to 200 gives a full level up to fraction 0.05 and a scaler of 200.
  setCurve(m_emitter, minDistance / maxDistance);
  m_emitter.curveDistanceScaler = maxDistance;
  return true;
}

// Expects one level per speaker and does not use entries 4 and 5. The matrix holds one row per
// output speaker with one entry per source channel, so mono needs 6 values and stereo 12.
bool CXAudio2Voice::setSpeakerLevels(const float* levels, int32_t count) {
  if (count != kSpeakerLevelCount || levels == nullptr || m_buffer == nullptr) return false;
  const float* l = levels;
  if (m_buffer->m_waveFormat.channels == 1) {
    const float mono[6] = {l[0], l[1], l[2], l[3], l[6], l[7]};
    std::memcpy(m_matrix2D, mono, sizeof(mono));
  } else {
    // Left and right feed their own sides. Centre and low frequency take half of each channel, so
    // a centre level of 0.8 becomes 0.4 from the left and 0.4 from the right.
    const float stereo[12] = {
        l[0], 0.0f,                // front left
        0.0f, l[1],                // front right
        l[2] / 2.0f, l[2] / 2.0f,  // centre
        l[3] / 2.0f, l[3] / 2.0f,  // low frequency
        l[6], 0.0f,                // back left
        0.0f, l[7],                // back right
    };
    std::memcpy(m_matrix2D, stereo, sizeof(stereo));
  }
  return sendMatrix(m_matrix2D);
}

bool CXAudio2Voice::setPlayPosition(uint32_t frame) { return m_sourceVoice >= 0; }

uint32_t CXAudio2Voice::getPlayPosition() {
  SMixerVoiceState state;
  if (m_sourceVoice < 0 || m_buffer == nullptr ||
      !m_device->m_mixer->getState(m_sourceVoice, state))
    return 0;
  const uint32_t length = m_buffer->getLengthFrames();
  // The modulo folds the running count back into the buffer: 100000 samples played of a
  // 48000-frame sound give frame 4000. A length of 0 is caught before it could divide.
  return length == 0 ? 0 : static_cast<uint32_t>(state.samplesPlayed % length);
}

void SXAudio2VoiceCallback::onBufferEnd(void* context) {
  if (context == nullptr || voice == nullptr) return;
  auto* buffer = static_cast<CXAudio2SampleBuffer*>(context);
  SCriticalSection* mutex = voice->m_device != nullptr ? voice->m_device->m_mutex : nullptr;
  // Copied under the device mutex and called outside it: the callback takes
  // the stream queue mutex, which the main thread may hold while it destroys
  // buffers under the device mutex.
  enterCriticalSection(mutex);
  // stop() clears m_owner under the same mutex, so a chunk ending after it is not reported.
  const bool owned = buffer->m_owner == voice;
  const SSampleChunkCallbacks callbacks = buffer->m_callbacks;
  leaveCriticalSection(mutex);
  if (owned && callbacks.chunkPlayed != nullptr) callbacks.chunkPlayed(callbacks.context);
}
