/*
 * Mixes the running voices into one block of six-channel float frames. Callers queue buffers and
 * change voices from their threads; render, called by the sink, pulls source frames through
 * mixVoice, mixFrames and fetchFrame and adds them to the output. m_mutex guards voices, queues
 * and pending operations, and render holds it for the whole mix, so changes take effect between
 * blocks. Setters go through record, which either applies an operation at once or keeps it until
 * commit is called with the same set number. Ended buffers are noted during the mix and reported
 * after m_mutex is released.
 */
#include "sys/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Design note. Each voice reads its queue through a cursor (head buffer,
// frame) and keeps the pair of source frames around its play position; the
// output is the linear interpolation between them at the fractional position.
// Stepping by (source rate x ratio / output rate) per output frame gives the
// pitch. A buffer is taken off the queue, and its end reported, when its last
// frame has been fetched into the pair, so a voice with nothing queued has
// exactly the frames still in its pair left to play. ADPCM is decoded one
// block at a time into the voice's block cache when the cursor enters it.

namespace {

constexpr int32_t kMaxDecodedFrames = 512;
constexpr float kMaxVolume = 16777216.0f;

// The smaller of the stated and the computed size, so a format that claims more frames than its
// block holds can't make the cursor read past the decoded ones.
int32_t adpcmFramesPerBlock(const SMixerFormat& f) {
  return std::min(f.adpcm.samplesPerBlock, adpcmFramesInBlock(f.adpcm, f.blockAlign));
}

}  // namespace

CMixer::CMixer(int32_t sampleRate, int32_t voiceCapacity)
    : m_sampleRate(sampleRate), m_voiceCapacity(voiceCapacity) {
  m_voices.resize(voiceCapacity);
  // record refuses operations beyond this number, so m_pending doesn't reallocate later.
  m_pending.reserve(kMixerMaxPendingOperations);
  // Room for each voice to finish a full queue in one render, so the mix never has to allocate.
  m_events.resize(static_cast<size_t>(voiceCapacity) * kMixerMaxQueuedBuffers);
}

CMixer::~CMixer() = default;

bool CMixer::validVoice(int32_t voice) const {
  return voice >= 0 && voice < m_voiceCapacity && m_voices[voice].inUse;
}

// Checks the whole format up front, since the mixing code divides by blockAlign and frames per
// block without testing them. Returns the slot index, or -1 for a bad format or when all slots are
// taken. An index is reused after destroyVoice, so callers must drop theirs.
int32_t CMixer::createVoice(const SMixerFormat& format, float maxFrequencyRatio,
                            IMixerVoiceCallback* callback) {
  if (format.channels < 1 || format.channels > kMixerMaxSourceChannels) return -1;
  if (format.sampleRate < 1 || format.sampleRate > 200000) return -1;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(maxFrequencyRatio >= 1.0f && maxFrequencyRatio <= 1024.0f)) return -1;
  if (format.formatTag == eMixerFormatPcm) {
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return -1;
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) return -1;
  } else if (format.formatTag == eMixerFormatAdpcm) {
    if (format.adpcm.channels != format.channels || format.adpcm.blockAlign != format.blockAlign)
      return -1;
    if (format.adpcm.coefficientCount < 1 || format.adpcm.coefficientCount > kAdpcmMaxCoefficients)
      return -1;
    const int32_t perBlock = adpcmFramesPerBlock(format);
    // Limits how many frames one block can decode into the voice's cache; a mono block of 134
    // bytes gives 256.
    if (perBlock < 2 || adpcmFramesInBlock(format.adpcm, format.blockAlign) > kMaxDecodedFrames)
      return -1;
  } else {
    return -1;
  }

  std::lock_guard<std::mutex> lock(m_mutex);
  for (int32_t i = 0; i < m_voiceCapacity; ++i) {
    SVoice& v = m_voices[i];
    if (v.inUse) continue;
    v = SVoice();
    v.inUse = true;
    v.format = format;
    v.maxRatio = maxFrequencyRatio;
    v.callback = callback;
    // The matrix has one row per output channel and one column per source channel. Mono goes to
    // both front speakers at full level, stereo goes left to left and right to right.
    if (format.channels == 1) {
      v.matrix[eSpeakerFrontLeft] = 1.0f;
      v.matrix[eSpeakerFrontRight] = 1.0f;
    } else {
      v.matrix[eSpeakerFrontLeft * 2 + 0] = 1.0f;
      v.matrix[eSpeakerFrontRight * 2 + 1] = 1.0f;
    }
    return i;
  }
  return -1;
}

void CMixer::destroyVoice(int32_t voice) {
  // Waiting for a delivery in progress makes sure no callback of this voice
  // runs once we return.
  std::lock_guard<std::mutex> delivery(m_deliveryMutex);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(voice)) return;
  m_voices[voice].inUse = false;
  m_voices[voice].running = false;
  m_voices[voice].queueCount = 0;
  // The slot can be handed out again, and an operation left here would then be applied to the new
  // voice by a later commit.
  std::erase_if(m_pending, [voice](const SOperation& op) { return op.voice == voice; });
}

// For ADPCM a short last block counts for what it holds: with 134-byte mono blocks of 256 frames,
// 300 bytes are two full blocks plus 32 bytes, so 512 + (32 - 7) x 2 + 2 = 564 frames.
int32_t CMixer::framesInBuffer(const SVoice& v, const SMixerBuffer& buffer) const {
  const SMixerFormat& f = v.format;
  if (f.formatTag == eMixerFormatPcm) return buffer.bytes / f.blockAlign;
  const int32_t fullBlocks = buffer.bytes / f.blockAlign;
  const int32_t rest = buffer.bytes - fullBlocks * f.blockAlign;
  return fullBlocks * adpcmFramesPerBlock(f) + std::min(adpcmFramesInBlock(f.adpcm, rest),
                                                        adpcmFramesPerBlock(f));
}

// Only the descriptor is queued, not the sample bytes, which must stay valid until the buffer's
// end is reported or the voice is flushed or destroyed. Partial PCM frames, buffers without a
// single frame and a full queue are refused.
bool CMixer::submitBuffer(int32_t voice, const SMixerBuffer& buffer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(voice) || buffer.data == nullptr || buffer.bytes <= 0) return false;
  SVoice& v = m_voices[voice];
  if (v.format.formatTag == eMixerFormatPcm && buffer.bytes % v.format.blockAlign != 0)
    return false;
  if (framesInBuffer(v, buffer) < 1 || v.queueCount == kMixerMaxQueuedBuffers) return false;
  v.queue[(v.queueHead + v.queueCount) % kMixerMaxQueuedBuffers] = buffer;
  // readFrame, bufferFrames and decodedBlock describe the head buffer, so they are set here only
  // when this buffer becomes the head. If the voice still has a valid next frame, the pair is kept
  // and the new data joins on without a gap.
  if (v.queueCount == 0) {
    v.readFrame = 0;
    v.bufferFrames = framesInBuffer(v, buffer);
    v.decodedBlock = -1;
    // A voice that ran dry starts the new data afresh rather than gliding
    // in from silence.
    if (!v.bValid) v.primed = false;
  }
  ++v.queueCount;
  return true;
}

// Drops the queue and the frame pair without reporting any buffer end. The voice keeps its running
// state, volume and matrix, so it sounds again as soon as new data is queued.
bool CMixer::flushBuffers(int32_t voice) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(voice)) return false;
  SVoice& v = m_voices[voice];
  v.queueCount = 0;
  v.aValid = v.bValid = v.primed = false;
  return true;
}

bool CMixer::record(const SOperation& op) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(op.voice)) return false;
  // Immediate operations overtake those still pending: a stop recorded for a set and committed
  // after an immediate start still stops the voice.
  if (op.operationSet == kMixerCommitNow) {
    apply(op);
    return true;
  }
  if (static_cast<int32_t>(m_pending.size()) >= kMixerMaxPendingOperations) return false;
  m_pending.push_back(op);
  return true;
}

bool CMixer::start(int32_t voice, uint32_t operationSet) {
  SOperation op{operationSet, voice, eOpStart, 0.0f, {}};
  return record(op);
}

bool CMixer::stop(int32_t voice, uint32_t operationSet) {
  SOperation op{operationSet, voice, eOpStop, 0.0f, {}};
  return record(op);
}

bool CMixer::setVolume(int32_t voice, float volume, uint32_t operationSet) {
  // The negated range refuses NaN and infinities. Negative volumes are allowed and invert the
  // signal.
  if (!(volume >= -kMaxVolume && volume <= kMaxVolume)) return false;
  SOperation op{operationSet, voice, eOpVolume, volume, {}};
  return record(op);
}

bool CMixer::setFrequencyRatio(int32_t voice, float ratio, uint32_t operationSet) {
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) return false;
  SOperation op{operationSet, voice, eOpRatio, ratio, {}};
  return record(op);
}

bool CMixer::setOutputMatrix(int32_t voice, int32_t sourceChannels, const float* levels,
                             uint32_t operationSet) {
  if (levels == nullptr) return false;
  {
    // The lock ends with this scope because record takes the same mutex, which one thread can't
    // lock twice.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!validVoice(voice) || m_voices[voice].format.channels != sourceChannels) return false;
  }
  // The matrix starts out zeroed, so for a mono voice the unused second half is copied as zeros by
  // apply.
  SOperation op{operationSet, voice, eOpMatrix, 0.0f, {}};
  for (int32_t i = 0; i < kMixerOutputChannels * sourceChannels; ++i) {
    if (!std::isfinite(levels[i])) return false;
    op.matrix[i] = levels[i];
  }
  return record(op);
}

void CMixer::apply(const SOperation& op) {
  SVoice& v = m_voices[op.voice];
  switch (op.kind) {
    case eOpStart:
      v.running = true;
      break;
    case eOpStop:
      v.running = false;
      break;
    case eOpVolume:
      v.volume = op.value;
      break;
    case eOpRatio:
      // An out-of-range ratio is limited, not refused: 8.0 on a voice created with a maximum of
      // 4.0 plays at 4.0.
      v.ratio = std::clamp(op.value, kMixerMinFrequencyRatio, v.maxRatio);
      break;
    case eOpMatrix:
      std::memcpy(v.matrix, op.matrix, sizeof(v.matrix));
      break;
  }
}

// Applies the set's operations in the order they were recorded, all under one lock, so a render
// sees either none or all of them. That is what lets several voices start on the same output
// frame.
void CMixer::commit(uint32_t operationSet) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const SOperation& op : m_pending) {
    if (op.operationSet == operationSet && validVoice(op.voice)) apply(op);
  }
  std::erase_if(m_pending, [operationSet](const SOperation& op) {
    return op.operationSet == operationSet;
  });
}

bool CMixer::getState(int32_t voice, SMixerVoiceState& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(voice)) return false;
  // Counted in source frames, not output frames, and not reset by a flush. The queue length can be
  // 0 while the last fetched frames are still playing.
  out.samplesPlayed = m_voices[voice].samplesPlayed;
  out.buffersQueued = m_voices[voice].queueCount;
  return true;
}

bool CMixer::isRunning(int32_t voice) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return validVoice(voice) && m_voices[voice].running;
}

float CMixer::getVolume(int32_t voice) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return validVoice(voice) ? m_voices[voice].volume : 0.0f;
}

float CMixer::getFrequencyRatio(int32_t voice) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return validVoice(voice) ? m_voices[voice].ratio : 0.0f;
}

bool CMixer::getOutputMatrix(int32_t voice, float* levels) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!validVoice(voice)) return false;
  // levels must have room for six values per source channel.
  std::memcpy(levels, m_voices[voice].matrix,
              sizeof(float) * kMixerOutputChannels * m_voices[voice].format.channels);
  return true;
}

inline bool CMixer::fetchFrame(SVoice& v, float* frame) {
  // The common case, a 16-bit frame inside the head buffer, stays inline.
  if (v.format.bitsPerSample == 16 && v.queueCount > 0 && v.readFrame + 1 < v.bufferFrames &&
      v.format.formatTag == eMixerFormatPcm) {
    const uint8_t* p =
        v.queue[v.queueHead].data + static_cast<size_t>(v.readFrame) * v.format.blockAlign;
    for (int32_t c = 0; c < v.format.channels; ++c)
      frame[c] = static_cast<float>(static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8))) *
                 (1.0f / 32768.0f);
    ++v.readFrame;
    return true;
  }
  // Serves ADPCM frames from the block already decoded. PCM voices don't get in, as their
  // decodedBlock stays -1.
  if (v.decodedBlock >= 0 && v.readFrame >= v.decodedFirst && v.readFrame < v.decodedEnd &&
      v.readFrame + 1 < v.bufferFrames) {
    const int16_t* s = v.decoded + (v.readFrame - v.decodedFirst) * v.format.channels;
    for (int32_t c = 0; c < v.format.channels; ++c)
      frame[c] = static_cast<float>(s[c]) * (1.0f / 32768.0f);
    ++v.readFrame;
    return true;
  }
  return fetchFrameSlow(v, frame);
}

bool CMixer::fetchFrameSlow(SVoice& v, float* frame) {
  const int32_t channels = v.format.channels;
  if (v.queueCount == 0) {
    // With the queue empty the next frame is silence marked invalid, so the last real frame fades
    // to zero over one source frame instead of breaking off.
    for (int32_t c = 0; c < channels; ++c) frame[c] = 0.0f;
    return false;
  }
  const SMixerBuffer& buffer = v.queue[v.queueHead];
  const int32_t index = v.readFrame;
  if (v.format.formatTag == eMixerFormatPcm) {
    const uint8_t* p = buffer.data + static_cast<size_t>(index) * v.format.blockAlign;
    if (v.format.bitsPerSample == 16) {
      for (int32_t c = 0; c < channels; ++c)
        frame[c] = static_cast<float>(static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8))) *
                   (1.0f / 32768.0f);
    } else {
      for (int32_t c = 0; c < channels; ++c)
        frame[c] = static_cast<float>(p[c] - 128) * (1.0f / 128.0f);
    }
  } else {
    const int32_t perBlock = adpcmFramesPerBlock(v.format);
    // With 256 frames and 134 bytes per block, frame 300 lies in block 1, which starts at byte
    // 134, and is frame 44 of it.
    const int32_t block = index / perBlock;
    if (block != v.decodedBlock) {
      const int32_t offset = block * v.format.blockAlign;
      const int32_t bytes = std::min(v.format.blockAlign, buffer.bytes - offset);
      const int32_t decoded =
          decodeAdpcmBlock(v.format.adpcm, buffer.data + offset, bytes, v.decoded, perBlock);
      v.decodedBlock = block;
      v.decodedFirst = block * perBlock;
      v.decodedEnd = v.decodedFirst + decoded;
    }
    const int16_t* s = v.decoded + (index - block * perBlock) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] = static_cast<float>(s[c]) * (1.0f / 32768.0f);
  }

  if (++v.readFrame >= v.bufferFrames) {
    v.readFrame = 0;
    // Forgets the cached block, since block 0 of the next buffer would otherwise be taken for one
    // already decoded.
    v.decodedBlock = -1;
    // A looping buffer stays at the head and reports no end, so buffers queued behind it wait
    // until the voice is flushed.
    if (!buffer.loopForever) {
      // Each queued buffer ends at most once per render, so the table that
      // holds capacity x queue length events never overflows.
      if (v.callback != nullptr) m_events[m_eventCount++] = SEndEvent{v.callback, buffer.context};
      v.queueHead = (v.queueHead + 1) % kMixerMaxQueuedBuffers;
      --v.queueCount;
      if (v.queueCount > 0) v.bufferFrames = framesInBuffer(v, v.queue[v.queueHead]);
    }
  }
  return true;
}

// Moves the pair on by one source frame. The old frame counts as played only if it was real, and
// validity travels with the data, so aValid turns false once the last real frame has been passed.
inline void CMixer::advance(SVoice& v) {
  if (v.aValid) ++v.samplesPlayed;
  std::memcpy(v.a, v.b, sizeof(v.a));
  v.aValid = v.bValid;
  v.bValid = fetchFrame(v, v.b);
}

void CMixer::mixVoice(SVoice& v, float* out, int32_t frames) {
  if (!v.primed) {
    if (v.queueCount == 0) return;
    // Fills both frames before the first output. A buffer of a single frame takes its second from
    // the next buffer, or gets silence if there is none.
    v.aValid = fetchFrame(v, v.a);
    v.bValid = fetchFrame(v, v.b);
    v.fraction = 0.0;
    v.primed = true;
  }
  if (!v.aValid) return;

  if (v.format.channels == 1) {
    mixFrames<1>(v, out, frames);
  } else {
    mixFrames<2>(v, out, frames);
  }
  // The voice has played out but stays running; the next buffer submitted fills the pair again
  // from its first frame.
  if (!v.aValid) v.primed = false;
}

template <int32_t Channels>
void CMixer::mixFrames(SVoice& v, float* out, int32_t frames) {
  float gain[kMixerOutputChannels * Channels];
  for (int32_t i = 0; i < kMixerOutputChannels * Channels; ++i) gain[i] = v.matrix[i] * v.volume;
  // Source frames to move per output frame: 24000 Hz at ratio 1 into 48000 Hz gives 0.5, so every
  // second output frame lies halfway between two source frames. A step above 1 makes the loop
  // below call advance several times per output frame.
  const double step = static_cast<double>(v.format.sampleRate) * v.ratio / m_sampleRate;

  for (int32_t f = 0; f < frames && v.aValid; ++f) {
    const float t = static_cast<float>(v.fraction);
    float* o = out + f * kMixerOutputChannels;
    for (int32_t c = 0; c < Channels; ++c) {
      const float s = v.a[c] + (v.b[c] - v.a[c]) * t;
      // Adds to what other voices wrote and doesn't limit the sum, which may exceed 1.0.
      for (int32_t k = 0; k < kMixerOutputChannels; ++k) o[k] += s * gain[k * Channels + c];
    }
    v.fraction += step;
    while (v.fraction >= 1.0 && v.aValid) {
      v.fraction -= 1.0;
      advance(v);
    }
  }
}

// Mixes first and reports afterwards. Work queued by a callback is heard from the next render at
// the earliest, so a stream needs a further buffer already queued to play on without a gap.
// Callbacks must not call destroyVoice, since this thread already holds m_deliveryMutex.
void CMixer::render(float* out, int32_t frames) {
  std::memset(out, 0, sizeof(float) * kMixerOutputChannels * static_cast<size_t>(frames));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The events are filled in voice order, so ends of different voices aren't reported in the
    // order they happened in time.
    m_eventCount = 0;
    for (SVoice& v : m_voices) {
      if (v.inUse && v.running) mixVoice(v, out, frames);
    }
  }
  // Delivered outside the graph's lock: a callback may queue work under its
  // own locks, and the main thread may hold those while it calls us.
  std::lock_guard<std::mutex> delivery(m_deliveryMutex);
  for (int32_t i = 0; i < m_eventCount; ++i) m_events[i].callback->onBufferEnd(m_events[i].context);
  m_eventCount = 0;
}
