#pragma once

// CMixer: the engine's own voice graph, in the shape of XAudio2's: source
// voices that play queued buffers of 8/16-bit PCM or MS-ADPCM at a frequency
// ratio, each with a volume and a source-channels x 6 output matrix onto one
// 5.1 mix (the mastering voice), and deferred operation sets that make a
// frame's changes heard together.
//
// Threads: the control operations (create, destroy, submit, the deferred
// setters, commit, getState) come from the game's main thread; render runs
// on whichever thread pulls the output (the output sink's audio thread, or a
// test). One mutex guards the graph. Buffer-end callbacks are delivered from
// render after that mutex is released, on the rendering thread; destroyVoice
// waits for a delivery in progress, so it must not be called while holding a
// lock that a callback takes.
//
// Memory: everything is allocated in the constructor; nothing afterwards.
// Buffer data belongs to the caller and must stay valid until its buffer has
// ended (its callback ran) or the voice was destroyed.

#include <cstdint>
#include <mutex>
#include <vector>

#include "sys/audio/adpcm.h"
#include "sys/audio/spatial.h"

constexpr int32_t kMixerOutputChannels = kSpeakerCount;
constexpr int32_t kMixerDefaultSampleRate = 48000;
constexpr int32_t kMixerMaxSourceChannels = 2;
/// Buffers one voice may have queued at once.
constexpr int32_t kMixerMaxQueuedBuffers = 8;
/// Deferred operations waiting for their commit, over all voices.
constexpr int32_t kMixerMaxPendingOperations = 4096;
/// The operation set that applies at once.
constexpr uint32_t kMixerCommitNow = 0;
/// Smallest frequency ratio a voice plays at (larger requests up to the
/// voice's maximum are kept; outside, the ratio is clamped).
constexpr float kMixerMinFrequencyRatio = 1.0f / 1024.0f;

enum EMixerFormatTag : int32_t {
  eMixerFormatPcm = 1,    ///< 8-bit unsigned or 16-bit signed little-endian
  eMixerFormatAdpcm = 2,  ///< Microsoft ADPCM
};

struct SMixerFormat {
  int32_t formatTag = eMixerFormatPcm;
  int32_t channels = 1;          ///< 1 or 2
  int32_t sampleRate = 44100;    ///< frames per second, 1..200000
  int32_t bitsPerSample = 16;    ///< PCM: 8 or 16; ADPCM: 4
  int32_t blockAlign = 2;        ///< bytes per frame (PCM) or per block (ADPCM)
  SAdpcmFormat adpcm;            ///< ADPCM only
};

/// Receives the end of each buffer; called on the rendering thread.
class IMixerVoiceCallback {
 public:
  virtual ~IMixerVoiceCallback() = default;
  virtual void onBufferEnd(void* context) = 0;
};

struct SMixerBuffer {
  const uint8_t* data = nullptr;  ///< the caller's, whole blocks or frames
  int32_t bytes = 0;
  bool endOfStream = false;  ///< the last buffer of a sound (kept, informative)
  bool loopForever = false;  ///< plays the whole buffer again and again; never ends
  void* context = nullptr;   ///< handed to onBufferEnd
};

struct SMixerVoiceState {
  uint64_t samplesPlayed = 0;  ///< source frames played since creation
  int32_t buffersQueued = 0;   ///< buffers not yet ended, the playing one included
};

class CMixer {
 public:
  /// sampleRate: output frames per second; voiceCapacity: most voices at once.
  explicit CMixer(int32_t sampleRate = kMixerDefaultSampleRate, int32_t voiceCapacity = 128);
  ~CMixer();
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  int32_t getSampleRate() const { return m_sampleRate; }
  int32_t getVoiceCapacity() const { return m_voiceCapacity; }

  /// A stopped voice with volume 1, ratio 1 and an output matrix that sends
  /// each source channel to the front outputs (mono: FL and FR; stereo: left
  /// to FL, right to FR). maxFrequencyRatio (1..1024) caps the voice's ratio.
  /// Returns the voice id, or -1 when the format is not playable, the ratio
  /// is out of range or every voice is in use. The callback may be null.
  int32_t createVoice(const SMixerFormat& format, float maxFrequencyRatio,
                      IMixerVoiceCallback* callback);
  /// Drops the voice, its queued buffers (no callbacks) and its pending
  /// operations. Unknown ids are ignored.
  void destroyVoice(int32_t voice);

  /// Appends a buffer to the voice's queue; false for an unknown voice, an
  /// empty buffer, a PCM buffer that is not whole frames, or a full queue.
  bool submitBuffer(int32_t voice, const SMixerBuffer& buffer);
  /// Drops every queued buffer at once (no callbacks).
  bool flushBuffers(int32_t voice);

  /// Deferred setters: applied by commit (operationSet) or at once for
  /// kMixerCommitNow, in call order. False for an unknown voice, a bad value
  /// or a full pending table (then nothing is recorded).
  bool start(int32_t voice, uint32_t operationSet);
  bool stop(int32_t voice, uint32_t operationSet);
  /// Linear gain, -2^24..2^24.
  bool setVolume(int32_t voice, float volume, uint32_t operationSet);
  /// Positive ratio; clamped to kMixerMinFrequencyRatio..the voice's maximum.
  bool setFrequencyRatio(int32_t voice, float ratio, uint32_t operationSet);
  /// levels[output x sourceChannels + channel], 6 x sourceChannels floats;
  /// sourceChannels must be the voice's channel count.
  bool setOutputMatrix(int32_t voice, int32_t sourceChannels, const float* levels,
                       uint32_t operationSet);

  /// Applies every pending operation of the set, in the order made.
  void commit(uint32_t operationSet);

  /// False for an unknown voice.
  bool getState(int32_t voice, SMixerVoiceState& out);

  /// What the voice plays now (committed values), for inspection.
  bool isRunning(int32_t voice);
  float getVolume(int32_t voice);
  float getFrequencyRatio(int32_t voice);
  bool getOutputMatrix(int32_t voice, float* levels);

  /// Mixes frames output frames of 6 interleaved floats (full scale 1.0) into
  /// out, then delivers the buffer ends. Any one thread at a time.
  void render(float* out, int32_t frames);

 private:
  enum EOperation : int32_t { eOpStart, eOpStop, eOpVolume, eOpRatio, eOpMatrix };

  struct SOperation {
    uint32_t operationSet;
    int32_t voice;
    EOperation kind;
    float value;
    float matrix[kMixerOutputChannels * kMixerMaxSourceChannels];
  };

  struct SEndEvent {
    IMixerVoiceCallback* callback;
    void* context;
  };

  struct SVoice {
    bool inUse = false;
    bool running = false;
    SMixerFormat format;
    float maxRatio = 1.0f;
    IMixerVoiceCallback* callback = nullptr;
    float volume = 1.0f;
    float ratio = 1.0f;
    float matrix[kMixerOutputChannels * kMixerMaxSourceChannels] = {};

    SMixerBuffer queue[kMixerMaxQueuedBuffers];
    int32_t queueHead = 0;
    int32_t queueCount = 0;
    int32_t readFrame = 0;     ///< next frame to fetch in the head buffer
    int32_t bufferFrames = 0;  ///< frames of the head buffer

    // The interpolation pair: a is at the play position, b the frame after it.
    float a[kMixerMaxSourceChannels] = {};
    float b[kMixerMaxSourceChannels] = {};
    bool aValid = false;
    bool bValid = false;
    bool primed = false;
    double fraction = 0.0;
    uint64_t samplesPlayed = 0;

    // Decoded ADPCM block of the head buffer.
    int32_t decodedBlock = -1;
    int32_t decodedFirst = 0;  ///< first frame of the decoded block
    int32_t decodedEnd = 0;    ///< one past its last frame
    int16_t decoded[512 * kMixerMaxSourceChannels] = {};
  };

  bool validVoice(int32_t voice) const;
  bool record(const SOperation& op);
  void apply(const SOperation& op);
  int32_t framesInBuffer(const SVoice& v, const SMixerBuffer& buffer) const;
  bool fetchFrame(SVoice& v, float* frame);
  bool fetchFrameSlow(SVoice& v, float* frame);
  void advance(SVoice& v);
  void mixVoice(SVoice& v, float* out, int32_t frames);
  template <int32_t Channels>
  void mixFrames(SVoice& v, float* out, int32_t frames);

  int32_t m_sampleRate;
  int32_t m_voiceCapacity;
  std::mutex m_mutex;
  std::mutex m_deliveryMutex;
  std::vector<SVoice> m_voices;
  std::vector<SOperation> m_pending;
  std::vector<SEndEvent> m_events;
  int32_t m_eventCount = 0;
};
