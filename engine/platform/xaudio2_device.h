#pragma once

// The sound device on the engine's XAudio2-shaped voice graph (sys/audio's
// mixer): source voices with 6 x 2 output matrices onto a 5.1 mix, changes
// made as deferred operations of the current operation set and committed
// together by update, 3D matrices calculated per active listener (up to 8)
// and averaged. The mix is heard through OpenAL Soft, or kept in memory for
// tests (setOutputKind before init). A machine without a working output
// device (no sound card, no driver OpenAL Soft can open) gets a silent
// device: every call succeeds as it would with sound, and update mixes the
// frame's time into nothing, so sounds still end when they would be heard to
// end (a motor that waits for its start sound still starts).
//
// Pools are fixed: 1024 sample buffers and 128 voices, with sample data from
// one 20 MB heap, so nothing is allocated while sounds play.
//
// Threads: main thread, except SXAudio2VoiceCallback::onBufferEnd, which runs
// on the audio thread and only reads the owning buffer's chunk callbacks
// under the device mutex before calling the chunk-played callback.

#include <cstdint>

#include "base/core/rem_heap.h"
#include "base/core/threads.h"
#include "platform/sound_device.h"
#include "sys/audio/mixer.h"
#include "sys/audio/spatial.h"

class CAudioSink;
class CMemoryAudioSink;
class CXAudio2SoundDevice;
class CXAudio2Voice;
struct SAsyncLoadRequest;

constexpr int32_t kSoundBufferPoolSize = 1024;
constexpr int32_t kSoundVoicePoolSize = 128;
constexpr int32_t kSoundListenerCount = 8;
/// Sample heap: 20 MB in 2048-byte granules.
constexpr int32_t kSoundHeapSize = 0x1400000;
constexpr int32_t kSoundHeapGranule = 2048;
/// Highest frequency ratio a source voice plays at; setPitch clamps to
/// 0.125..8.0 and the voice to this.
constexpr float kSoundMaxFrequencyRatio = 4.0f;
constexpr float kSoundMinPitch = 0.125f;
constexpr float kSoundMaxPitch = 8.0f;

/// Configuration bits of a voice.
constexpr uint32_t kVoiceConfigLooping = 1;
constexpr uint32_t kVoiceConfig3D = 2;
constexpr uint32_t kVoiceConfigStreaming = 4;

/// Where the 5.1 mix goes.
enum ESoundOutputKind : int32_t {
  eSoundOutputOpenAL = 0,  ///< OpenAL Soft's default device on the audio thread
  eSoundOutputMemory = 1,  ///< kept for pullOutput (tests)
};

/// Default 2D output matrices, [output x channels + channel], outputs FL, FR,
/// FC, LFE, BL, BR.
extern const float kDefaultMonoMatrix[6];
extern const float kDefaultStereoMatrix[12];

/// The end-of-buffer receiver embedded in each voice.
struct SXAudio2VoiceCallback : IMixerVoiceCallback {
  CXAudio2Voice* voice = nullptr;
  /// Audio thread: context is the buffer record of a streamed chunk (null for
  /// whole buffers, which report nothing).
  void onBufferEnd(void* context) override;
};

class CXAudio2SampleBuffer : public CSampleBuffer {
 public:
  int32_t readFromStream(CInStream* stream, int32_t size) override;
  int32_t loadFromFile(const char* path, int32_t fileOffset, int32_t size, int32_t bufferOffset,
                       const SSampleChunkCallbacks* callbacks) override;

  bool inUse() const { return m_data != nullptr; }
  int32_t getDataSize() const { return m_dataSize; }
  const SMixerFormat& getWaveFormat() const { return m_waveFormat; }
  /// Frames the whole data holds.
  uint32_t getLengthFrames() const;

 private:
  friend class CXAudio2SoundDevice;
  friend class CXAudio2Voice;
  friend struct SXAudio2VoiceCallback;
  static void onReadComplete(SAsyncLoadRequest* request);

  int32_t m_kind = 0;
  int32_t m_channels = 0;
  int32_t m_bits = 0;
  int32_t m_rate = 0;
  uint8_t m_extension[kSampleFormatExtensionBytes] = {};
  int32_t m_dataSize = 0;
  uint8_t* m_data = nullptr;     ///< in the sample heap; null when the record is free
  uint32_t m_heapAddress = 0;
  SMixerFormat m_waveFormat;
  CXAudio2Voice* m_owner = nullptr;  ///< streaming voice fed by this buffer
  SSampleChunkCallbacks m_callbacks;
  int32_t m_requestId = 0;       ///< pending asynchronous read, 0 when none
  int32_t m_requestOffset = 0;   ///< where the pending read lands in the data
  int32_t m_requestSize = 0;
  bool m_requestEndOfStream = false;
};

class CXAudio2Voice : public CVoice {
 public:
  bool play() override;
  bool stop() override;
  bool setPaused(bool paused) override;
  bool setLooping(bool looping) override;
  bool isLooping() override { return (m_config & kVoiceConfigLooping) != 0; }
  bool set3D(bool on) override;
  bool is3D() override { return (m_config & kVoiceConfig3D) != 0; }
  bool isStreaming() override { return (m_config & kVoiceConfigStreaming) != 0; }
  bool setVolume(float volume) override;
  bool setPitch(float ratio) override;
  bool setPosition(const CVector& position) override;
  bool setVelocity(const CVector& velocity) override;
  bool setOrientation(const CMatrix& orientation) override;
  bool setDistanceRange(float minDistance, float maxDistance) override;
  bool setSpeakerLevels(const float* levels, int32_t count) override;
  bool setPlayPosition(uint32_t frame) override;
  uint32_t getPlayPosition() override;
  uint32_t getState() override { return m_state; }

  /// The mixer voice (-1 when none), for tests and the device.
  int32_t getSourceVoice() const { return m_sourceVoice; }
  const SSpatialEmitter& getEmitter() const { return m_emitter; }

 private:
  friend class CXAudio2SoundDevice;
  friend class CXAudio2SampleBuffer;
  friend struct SXAudio2VoiceCallback;
  bool sendMatrix(const float* levels);

  CXAudio2SoundDevice* m_device = nullptr;
  uint32_t m_config = 0;
  uint32_t m_state = 0;
  CXAudio2SampleBuffer* m_buffer = nullptr;
  int32_t m_sourceVoice = -1;
  SXAudio2VoiceCallback m_callback;
  float m_matrix2D[kSpeakerCount * 2] = {};
  SSpatialEmitter m_emitter;
  float m_matrix3D[kSpeakerCount * 2] = {};
};

class CXAudio2SoundDevice : public CSoundDevice {
 public:
  CXAudio2SoundDevice();
  ~CXAudio2SoundDevice() override;

  /// Chooses the output for the next init; OpenAL by default.
  void setOutputKind(ESoundOutputKind kind) { m_outputKind = kind; }

  /// False only when the heap or mutex cannot be made (fatal) or the memory
  /// output cannot open; an OpenAL output that cannot open makes the device
  /// silent (one line on stderr, once per program) and init succeeds.
  bool init() override;
  void shutdown() override;
  void update(float dt) override;
  void setListenerCount(int32_t count) override;
  void activateListener(int32_t index) override;
  void setListener(const CVector* position, const CVector* velocity, const CMatrix* orientation,
                   int32_t index) override;
  CSampleBuffer* createSampleBuffer(const SSampleFormat& format, int32_t size) override;
  void destroySampleBuffer(CSampleBuffer* buffer) override;
  CVoice* allocateVoice(CSampleBuffer* buffer, bool streamed, bool music) override;
  void releaseVoice(CVoice* voice) override;
  void getMemoryStats(int32_t& bufferPoolBytes, int32_t& voicePoolBytes, int32_t& heapBytesUsed,
                      int32_t& heapBytesTotal) override;

  /// Memory output only: renders frames frames of the 5.1 mix (6 floats each,
  /// full scale 1.0) on the calling thread; null for the OpenAL output or
  /// before init. Valid until the next call.
  const float* pullOutput(int32_t frames);

  CMixer* getMixer() const { return m_mixer; }
  /// True after an init whose OpenAL output could not be opened: the mix is
  /// rendered in game time by update and thrown away.
  bool isSilent() const { return m_silent; }
  uint32_t getOperationSet() const { return m_operationSet; }
  int32_t getListenerCount() const { return m_listenerCount; }
  bool isListenerActive(int32_t index) const;
  const SSpatialListener& getListener(int32_t index) const { return m_listeners[index].listener; }
  float getSpeedOfSound() const { return m_speedOfSound; }
  SCriticalSection* getMutex() const { return m_mutex; }

 private:
  friend class CXAudio2Voice;
  friend class CXAudio2SampleBuffer;
  friend struct SXAudio2VoiceCallback;

  struct SListenerRecord {
    SSpatialListener listener;
    float matrix[kSpeakerCount * 2];
    bool active;
  };

  void resetListener(int32_t index);
  void releaseBufferRecord(CXAudio2SampleBuffer& buffer);
  void compute3DMatrix(CXAudio2Voice& voice);
  /// After the OpenAL output failed to open: the memory output in its place,
  /// mixed away by update. False for a memory device or when that fails.
  bool openSilentOutput();

  ESoundOutputKind m_outputKind = eSoundOutputOpenAL;
  CMixer* m_mixer = nullptr;
  CAudioSink* m_sink = nullptr;
  CMemoryAudioSink* m_memorySink = nullptr;
  SListenerRecord m_listeners[kSoundListenerCount];
  int32_t m_listenerCount = 0;
  float m_speedOfSound = 0.0f;
  uint8_t* m_heapMemory = nullptr;  ///< the sample heap's range, aligned to a granule
  CRemHeap m_heap;
  SCriticalSection* m_mutex = nullptr;
  uint32_t m_operationSet = 1;
  bool m_silent = false;
  double m_silentFramesOwed = 0.0;  ///< frames of game time not yet mixed away
};
