/*
 * Runs a fixed set of sample buffers and voices on top of a software mixer. createSampleBuffer
 * takes a block from one heap, allocateVoice ties a free voice record to a mixer voice, and output
 * matrices are queued under the current operation set until update commits them. Buffers and
 * voices can be made once init has succeeded; shutdown closes the sink first, then lets go of
 * voices, buffers, mixer and heap. The two pools and the mutex are globals of the program, while
 * the heap, mixer and sink belong to one device object.
 */
#include "platform/xaudio2_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/large_block.h"
#include "base/io/async_load.h"
#include "sys/audio/audio_output.h"

CSoundDevice* g_soundDevice = nullptr;
// While this points at a true value, loadFromFile refuses with -1; null means no guard is set.
const bool* g_soundDiskGuard = nullptr;

// The gains add up to 1.0: a mono sample of 0.5 gives 0.1 on each front speaker, 0.2 in the centre
// and 0.05 on each back one.
const float kDefaultMonoMatrix[6] = {0.2f, 0.2f, 0.4f, 0.0f, 0.1f, 0.1f};
// Each column adds up to 1.0 as well, and neither side leaks into the other's speakers.
const float kDefaultStereoMatrix[12] = {
    0.8f, 0.0f,  // front left
    0.0f, 0.8f,  // front right
    0.0f, 0.0f,  // centre
    0.0f, 0.0f,  // low frequency
    0.2f, 0.0f,  // back left
    0.0f, 0.2f,  // back right
};

namespace {

// There is no free list: a buffer record is free while m_data is null, a voice record while
// m_state is 0. Records are reset in place, so their addresses stay fixed for the life of the
// program.
CXAudio2SampleBuffer g_bufferPool[kSoundBufferPoolSize];
CXAudio2Voice g_voicePool[kSoundVoicePoolSize];

// The critical-section table never gives sections back, so the device keeps
// the one it took for the life of the program.
SCriticalSection* g_deviceMutex = nullptr;

// Frames a silent device mixes at a time: an output's buffer.
constexpr int32_t kSilentMixBlockFrames = 1024;

}  // namespace

// Gives the smallest unit a format can be cut into, as frames and bytes. 16-bit stereo PCM gives 1
// frame of 4 bytes, mono ADPCM 256 frames of 134 bytes. On false both results are 0.
bool getSampleBlockSize(const SSampleFormat& format, int32_t& frames, int32_t& bytes) {
  frames = 0;
  bytes = 0;
  // Header words come straight from files: range them before they multiply.
  const bool channelsOk = format.channels >= 1 && format.channels <= kMaxSampleChannels;
  // The bit count enters the PCM size alone; the block formats ignore it.
  const bool bitsOk = format.bitsPerSample >= 1 && format.bitsPerSample <= kMaxSampleBits;
  switch (format.kind) {
    case eSampleFormatKind1:
      frames = 1024;
      bytes = channelsOk ? format.channels * 152 : 0;
      break;
    // This kind and kind 6 have one block size whatever the channel count, so a bad count does not
    // refuse them here.
    case eSampleFormatKind2:
      frames = 14;
      bytes = 8;
      break;
    case eSampleFormatAdpcm:
      frames = 256;
      bytes = channelsOk ? format.channels * 134 : 0;
      break;
    case eSampleFormatPcm:
      frames = 1;
      bytes = channelsOk && bitsOk ? format.channels * format.bitsPerSample / 8 : 0;
      break;
    case eSampleFormatKind6:
      frames = 28;
      bytes = 16;
      break;
    default:
      break;
  }
  // Catches unknown kinds, counts out of range, and PCM frames smaller than a byte: 4-bit mono
  // gives 4 / 8 = 0.
  if (bytes <= 0) {
    frames = 0;
    bytes = 0;
    return false;
  }
  return true;
}

CXAudio2SoundDevice::CXAudio2SoundDevice() {
  // The records' matrix and active members have no initial values of their own, so they are set
  // before anything can read them.
  for (int32_t i = 0; i < kSoundListenerCount; ++i) resetListener(i);
}

CXAudio2SoundDevice::~CXAudio2SoundDevice() { shutdown(); }

void CXAudio2SoundDevice::resetListener(int32_t index) {
  SListenerRecord& r = m_listeners[index];
  r.listener = SSpatialListener();
  std::memset(r.matrix, 0, sizeof(r.matrix));
  r.active = false;
}

// Also restarts a running device: voices and buffers are dropped, but an existing heap, mixer and
// sink are kept, and with them the silent state.
bool CXAudio2SoundDevice::init() {
  for (CXAudio2Voice& v : g_voicePool) {
    if (v.m_device == this && v.m_state != 0) releaseVoice(&v);
    v = CXAudio2Voice();
  }
  // Follows the voices, so that no voice of this device is still reading a block when it returns
  // to the heap.
  for (CXAudio2SampleBuffer& b : g_bufferPool) releaseBufferRecord(b);

  if (m_heapMemory == nullptr) {
    // Huge-page backed: the level's sounds fill the heap as it loads, and
    // each 4 KB page touched for the first time would cost a page fault.
    m_heapMemory = static_cast<uint8_t*>(allocateLargeBlock(kSoundHeapSize));
    if (m_heapMemory == nullptr)
      FATAL_ERROR("[CXAudio2SoundDevice::init] Unable to allocate sample heap.");
    static_assert(kLargeBlockAlignment % kSoundHeapGranule == 0, "the sample heap starts on a granule");
    // Addresses start at one granule: 0 is the heap's failure value.
    m_heap.init(kSoundHeapGranule, kSoundHeapSize, kSoundHeapGranule,
                2 * kSoundBufferPoolSize + 2);
  }

  if (g_deviceMutex == nullptr) g_deviceMutex = createCriticalSection();
  if (g_deviceMutex == nullptr)
    FATAL_ERROR("[CXAudio2SoundDevice::init] Unable to create device mutex.");
  m_mutex = g_deviceMutex;

  if (m_mixer == nullptr) {
    m_mixer = new CMixer(kMixerDefaultSampleRate, kSoundVoicePoolSize);
    if (m_outputKind == eSoundOutputMemory) {
      m_memorySink = new CMemoryAudioSink();
      m_sink = m_memorySink;
    } else {
      m_sink = new COpenALAudioSink();
    }
    // A failed open gets one more chance as a silent device. When that fails too, shutdown takes
    // down the half-built sink, mixer and heap.
    if (!m_sink->open(m_mixer) && !openSilentOutput()) {
      shutdown();
      return false;
    }
  }

  m_speedOfSound = kSpeedOfSoundFeet;
  // A restart forgets earlier listener positions and leaves listener 0 as the one active.
  for (int32_t i = 0; i < kSoundListenerCount; ++i) resetListener(i);
  m_listenerCount = 1;
  m_listeners[0].active = true;
  m_operationSet = 1;
  return true;
}

bool CXAudio2SoundDevice::openSilentOutput() {
  if (m_outputKind != eSoundOutputOpenAL) return false;
  // Said once per program: a device started again finds the same machine.
  static bool s_told = false;
  if (!s_told) {
    // The reason comes from the failed sink, so it has to be read before the sink is deleted
    // below.
    std::fprintf(stderr, "Sound: no output device (%s); the game runs silent\n", m_sink->getError());
    s_told = true;
  }
  delete m_sink;
  m_memorySink = new CMemoryAudioSink();
  m_sink = m_memorySink;
  // If this open fails too, m_silent stays false and init gives up.
  m_silent = m_sink->open(m_mixer);
  m_silentFramesOwed = 0.0;
  return m_silent;
}

void CXAudio2SoundDevice::shutdown() {
  m_silent = false;
  // A device that never started owns nothing in the shared pools.
  if (m_mixer == nullptr && m_heapMemory == nullptr) return;
  // The sink was opened on the mixer, so it is closed while the mixer still exists.
  if (m_sink != nullptr) m_sink->close();
  for (CXAudio2Voice& v : g_voicePool) {
    if (v.m_state != 0) releaseVoice(&v);
  }
  // Needs the heap and mixer alive: releasing a record frees its block and may flush mixer voices.
  for (CXAudio2SampleBuffer& b : g_bufferPool) releaseBufferRecord(b);
  delete m_sink;
  m_sink = nullptr;
  // This is the same object as m_sink whenever it is set, so it is cleared and not deleted a
  // second time.
  m_memorySink = nullptr;
  delete m_mixer;
  m_mixer = nullptr;
  if (m_heapMemory != nullptr) {
    m_heap.reset();
    freeLargeBlock(m_heapMemory, kSoundHeapSize);
    m_heapMemory = nullptr;
  }
}

// Call once a frame. It marks voices whose queue has run dry, refreshes the 3D matrices, then
// commits the frame's changes together.
void CXAudio2SoundDevice::update(float dt) {
  if (m_mixer == nullptr) return;
  for (CXAudio2Voice& v : g_voicePool) {
    const uint32_t live = kVoiceStateCreated | kVoiceStatePlaying;
    if (v.m_device != this || (v.m_state & live) != live) continue;
    SMixerVoiceState state;
    if (m_mixer->getState(v.m_sourceVoice, state) && state.buffersQueued == 0)
      v.m_state |= kVoiceStateFinished;
    // Done for each playing 3D voice even if it stood still, since a listener may have moved.
    if (v.is3D()) compute3DMatrix(v);
  }
  m_mixer->commit(m_operationSet);
  // Zero is skipped when the counter wraps: 0xFFFFFFFF is followed by 1.
  if (++m_operationSet == 0) m_operationSet = 1;
  if (m_silent && dt > 0.0f) {
    // The frame's time played to nobody, in blocks as an output takes them,
    // after the frame's changes are committed as an output would hear them.
    // Voices whose data ran out read as finished at the next update.
    m_silentFramesOwed += static_cast<double>(dt) * kMixerDefaultSampleRate;
    // At 48 kHz a frame of 0.03125 s owes 1500 frames, pulled as 1024 and then 476. A remainder
    // below one frame stays owed, so short frames do not lose time.
    while (m_silentFramesOwed >= 1.0) {
      const int32_t frames = static_cast<int32_t>(std::min(m_silentFramesOwed, double(kSilentMixBlockFrames)));
      m_memorySink->pull(frames);
      m_silentFramesOwed -= frames;
    }
  }
}

// Takes the plain mean over active listeners: a gain of 1.0 for one and 0.0 for the other gives
// 0.5. The sum has room for two channels, the most createSampleBuffer accepts.
void CXAudio2SoundDevice::compute3DMatrix(CXAudio2Voice& voice) {
  const int32_t channels = voice.m_emitter.channelCount;
  const int32_t size = kSpeakerCount * channels;
  int32_t active = 0;
  float sum[kSpeakerCount * 2] = {};
  for (int32_t i = 0; i < m_listenerCount; ++i) {
    SListenerRecord& r = m_listeners[i];
    if (!r.active) continue;
    calculateSpatialMatrix(r.listener, voice.m_emitter, r.matrix);
    for (int32_t k = 0; k < size; ++k) sum[k] += r.matrix[k];
    ++active;
  }
  // With no active listener there is nobody to place the sound for: the
  // voice keeps the matrix it had.
  if (active == 0) return;
  for (int32_t k = 0; k < size; ++k) voice.m_matrix3D[k] = sum[k] / static_cast<float>(active);
  m_mixer->setOutputMatrix(voice.m_sourceVoice, channels, voice.m_matrix3D, m_operationSet);
}

// A count out of range changes nothing. A valid one resets each counted listener, so positions
// have to be set again afterwards. With 0, 3D voices keep their last matrix.
void CXAudio2SoundDevice::setListenerCount(int32_t count) {
  if (count > kSoundListenerCount || count < 0) return;
  m_listenerCount = count;
  for (int32_t i = 0; i < count; ++i) {
    resetListener(i);
    m_listeners[i].active = true;
  }
}

void CXAudio2SoundDevice::activateListener(int32_t index) {
  if (index >= 0 && index < m_listenerCount) m_listeners[index].active = true;
}

bool CXAudio2SoundDevice::isListenerActive(int32_t index) const {
  return index >= 0 && index < kSoundListenerCount && m_listeners[index].active;
}

// A null argument leaves that part of the listener as it was, so it can be turned without being
// moved.
void CXAudio2SoundDevice::setListener(const CVector* position, const CVector* velocity,
                                      const CMatrix* orientation, int32_t index) {
  if (index < 0 || index >= m_listenerCount) return;
  SSpatialListener& l = m_listeners[index].listener;
  if (position != nullptr) l.position = *position;
  if (velocity != nullptr) l.velocity = *velocity;
  if (orientation != nullptr) {
    l.front = orientation->getColumn(2);
    l.top = orientation->getColumn(1);
  }
}

// Returns a record with room for size bytes but no sound in it yet; readFromStream or loadFromFile
// fills it. The format is checked in full before the heap is touched, and null is the answer to a
// bad format, a full heap or a full pool.
CSampleBuffer* CXAudio2SoundDevice::createSampleBuffer(const SSampleFormat& format, int32_t size) {
  if (m_heapMemory == nullptr || size <= 0) return nullptr;
  SMixerFormat wave;
  wave.channels = format.channels;
  wave.sampleRate = format.sampleRate;
  // Ranging channels here and bits below keeps the blockAlign products from overflowing.
  if (wave.channels < 1 || wave.channels > 2 || wave.sampleRate < 1) return nullptr;
  if (format.bitsPerSample < 1 || format.bitsPerSample > kMaxSampleBits) return nullptr;
  if (format.kind == eSampleFormatPcm) {
    wave.formatTag = eMixerFormatPcm;
    wave.bitsPerSample = format.bitsPerSample;
    wave.blockAlign = format.channels * format.bitsPerSample / 8;
  } else if (format.kind == eSampleFormatAdpcm) {
    wave.formatTag = eMixerFormatAdpcm;
    wave.bitsPerSample = 4;
    wave.blockAlign = format.channels * 134;
    wave.adpcm.channels = format.channels;
    wave.adpcm.blockAlign = wave.blockAlign;
    if (!readAdpcmExtraBytes(wave.adpcm, format.extension)) return nullptr;
    // Set after the extra bytes are read, so 256 holds whatever they contain.
    wave.adpcm.samplesPerBlock = 256;
  } else {
    return nullptr;
  }

  for (CXAudio2SampleBuffer& b : g_bufferPool) {
    if (b.inUse()) continue;
    const uint32_t address = m_heap.alloc(size);
    if (address == 0) return nullptr;
    b = CXAudio2SampleBuffer();
    b.m_kind = format.kind;
    b.m_channels = format.channels;
    b.m_bits = format.bitsPerSample;
    b.m_rate = format.sampleRate;
    std::memcpy(b.m_extension, format.extension, sizeof(b.m_extension));
    b.m_dataSize = size;
    b.m_heapAddress = address;
    // Undoes the one-granule offset of heap addresses: address 2048 is byte 0 of the memory, 6144
    // is byte 4096. Setting m_data is also what marks the record as in use.
    b.m_data = m_heapMemory + (address - kSoundHeapGranule);
    b.m_waveFormat = wave;
    return &b;
  }
  return nullptr;
}

// Also runs over free records, where it amounts to a reset.
void CXAudio2SoundDevice::releaseBufferRecord(CXAudio2SampleBuffer& buffer) {
  // Cancelled first, because the pending read would land in the block that is about to be freed.
  if (buffer.m_requestId != 0) g_asyncLoadManager.cancel(buffer.m_requestId);
  if (buffer.m_data != nullptr) {
    // A voice still reading the data must let go of it before the heap block
    // can be reused.
    for (CXAudio2Voice& v : g_voicePool) {
      if (v.m_buffer == &buffer && v.m_sourceVoice >= 0 && m_mixer != nullptr) {
        m_mixer->flushBuffers(v.m_sourceVoice);
        v.m_buffer = nullptr;
      }
    }
    if (m_heapMemory != nullptr) m_heap.free(buffer.m_heapAddress);
  }
  // The audio thread reads the record's callbacks under this mutex, so the reset must not happen
  // halfway through that.
  enterCriticalSection(m_mutex);
  buffer = CXAudio2SampleBuffer();
  leaveCriticalSection(m_mutex);
}

void CXAudio2SoundDevice::destroySampleBuffer(CSampleBuffer* buffer) {
  if (buffer == nullptr) return;
  releaseBufferRecord(*static_cast<CXAudio2SampleBuffer*>(buffer));
}

// Takes the first free record, so a slot just released can be handed out again at once. Null means
// no mixer, an empty buffer, a full pool or no mixer voice.
CVoice* CXAudio2SoundDevice::allocateVoice(CSampleBuffer* sampleBuffer, bool streamed, bool music) {
  auto* buffer = static_cast<CXAudio2SampleBuffer*>(sampleBuffer);
  if (m_mixer == nullptr || buffer == nullptr || !buffer->inUse()) return nullptr;
  for (CXAudio2Voice& v : g_voicePool) {
    if (v.m_state != 0) continue;
    // The music flag routes a voice to a console's music category; the mix
    // here has none, so it changes nothing.
    v = CXAudio2Voice();
    // The reset has just cleared this back pointer; it is set before the mixer is given the
    // callback.
    v.m_callback.voice = &v;
    const int32_t source =
        m_mixer->createVoice(buffer->m_waveFormat, kSoundMaxFrequencyRatio, &v.m_callback);
    // m_state is still 0 here, so the record remains free.
    if (source < 0) return nullptr;
    v.m_device = this;
    v.m_sourceVoice = source;
    v.m_buffer = buffer;
    v.m_state = kVoiceStateCreated;
    if (streamed) {
      v.m_config |= kVoiceConfigStreaming;
      enterCriticalSection(m_mutex);
      buffer->m_owner = &v;
      leaveCriticalSection(m_mutex);
    }
    // Copies 6 floats for mono and 12 for stereo.
    std::memcpy(v.m_matrix2D, buffer->m_waveFormat.channels == 1 ? kDefaultMonoMatrix
                                                                  : kDefaultStereoMatrix,
                sizeof(float) * kSpeakerCount * buffer->m_waveFormat.channels);
    v.sendMatrix(v.m_matrix2D);
    return &v;
  }
  return nullptr;
}

// Releasing a free voice does nothing. The final reset sets m_state to 0, which returns the slot
// to the pool.
void CXAudio2SoundDevice::releaseVoice(CVoice* voice) {
  auto* v = static_cast<CXAudio2Voice*>(voice);
  if (v == nullptr || v->m_state == 0) return;
  v->stop();
  if (m_mixer != nullptr && v->m_sourceVoice >= 0) m_mixer->destroyVoice(v->m_sourceVoice);
  *v = CXAudio2Voice();
}

void CXAudio2SoundDevice::getMemoryStats(int32_t& bufferPoolBytes, int32_t& voicePoolBytes,
                                         int32_t& heapBytesUsed, int32_t& heapBytesTotal) {
  bufferPoolBytes = static_cast<int32_t>(kSoundBufferPoolSize * sizeof(CXAudio2SampleBuffer));
  voicePoolBytes = static_cast<int32_t>(kSoundVoicePoolSize * sizeof(CXAudio2Voice));
  heapBytesUsed = m_heapMemory != nullptr ? m_heap.getUsedBytes() : 0;
  heapBytesTotal = m_heapMemory != nullptr ? m_heap.getSize() : 0;
}

// A silent device has a memory sink too, but update is the one that drains it, so callers get
// null.
const float* CXAudio2SoundDevice::pullOutput(int32_t frames) {
  return m_memorySink != nullptr && !m_silent ? m_memorySink->pull(frames) : nullptr;
}
