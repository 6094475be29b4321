#pragma once

// The output side of the sound system as the sound engine and the sample
// cache see it: CSoundDevice (listeners, voices, sample buffers, the per-frame
// commit), CVoice (one playing voice) and CSampleBuffer (sample data in device
// memory). The implementation lives in platform/xaudio2_device.h; one device
// object exists, reached through g_soundDevice.
//
// Threads: every operation comes from the main thread, except that the chunk
// callbacks of a streamed buffer run on the audio thread (chunk played) and
// the main thread (read done).

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"

class CInStream;

/// Bytes of a sample format's extension block.
constexpr int32_t kSampleFormatExtensionBytes = 108;

/// Sample format kinds. The output device plays kinds 4 and 5.
enum ESampleFormatKind : int32_t {
  eSampleFormatKind1 = 1,      ///< 1024 frames in channels x 152 bytes
  eSampleFormatKind2 = 2,      ///< 14 frames in 8 bytes
  eSampleFormatAdpcm = 4,      ///< MS-ADPCM: 256 frames in channels x 134 bytes
  eSampleFormatPcm = 5,        ///< PCM: 1 frame in channels x bits / 8 bytes
  eSampleFormatKind6 = 6,      ///< 28 frames in 16 bytes
};

/// A sample's format as sample files store it: kind, channels, bits per
/// sample, sample rate (32 bits each), then the extension; for kind 4 the
/// extension's first 32 bytes are the ADPCM format's extra bytes.
struct SSampleFormat {
  int32_t kind;
  int32_t channels;
  int32_t bitsPerSample;
  int32_t sampleRate;  ///< frames per second
  uint8_t extension[kSampleFormatExtensionBytes];
};
static_assert(sizeof(SSampleFormat) == 124, "four words and the extension, as files store it");

/// Largest channel count and sample width a sample file may state.
constexpr int32_t kMaxSampleChannels = 8;
constexpr int32_t kMaxSampleBits = 32;

/// Frames and bytes of one block of the format (used to turn play positions
/// into byte counts); false, with both 0, for an unknown kind, channels or
/// bits outside 1..kMaxSampleChannels / 1..kMaxSampleBits, or a format whose
/// block would have no bytes.
bool getSampleBlockSize(const SSampleFormat& format, int32_t& frames, int32_t& bytes);

/// The two callbacks of a streamed chunk read and the word they get.
struct SSampleChunkCallbacks {
  void (*readDone)(void* context) = nullptr;     ///< main thread: the chunk is in and queued
  void (*chunkPlayed)(void* context) = nullptr;  ///< audio thread: a queued chunk has played
  void* context = nullptr;
  bool endOfStream = false;  ///< this chunk is the last of a stream that does not loop
};

/// CVoice state bits (getState).
constexpr uint32_t kVoiceStateCreated = 1;
constexpr uint32_t kVoiceStateSubmitted = 2;    ///< a buffer (or first chunk) is queued
constexpr uint32_t kVoiceStatePlayPending = 4;  ///< play asked before the first chunk came
constexpr uint32_t kVoiceStatePlaying = 8;
constexpr uint32_t kVoiceStatePaused = 16;
constexpr uint32_t kVoiceStateFinished = 64;

/// Number of speaker levels setSpeakerLevels takes: front left, front right,
/// centre, low-frequency, two that no output uses, back left, back right.
constexpr int32_t kSpeakerLevelCount = 8;

class CSampleBuffer {
 public:
  virtual ~CSampleBuffer() = default;
  /// Reads size bytes from the stream into the start of the data: 0 when
  /// done, -1 on failure (short read, size beyond the buffer).
  virtual int32_t readFromStream(CInStream* stream, int32_t size) = 0;
  /// Reads size bytes at fileOffset of the file into the data at
  /// bufferOffset. Without callbacks synchronously: 0 when done, -1 on
  /// failure. With callbacks through the asynchronous loader: 1 while the read
  /// is pending, -1 when it could not be asked for.
  virtual int32_t loadFromFile(const char* path, int32_t fileOffset, int32_t size,
                               int32_t bufferOffset, const SSampleChunkCallbacks* callbacks) = 0;
};

class CVoice {
 public:
  virtual ~CVoice() = default;
  virtual bool play() = 0;
  virtual bool stop() = 0;
  virtual bool setPaused(bool paused) = 0;
  virtual bool setLooping(bool looping) = 0;
  virtual bool isLooping() = 0;
  virtual bool set3D(bool on) = 0;
  virtual bool is3D() = 0;
  virtual bool isStreaming() = 0;
  /// Linear gain.
  virtual bool setVolume(float volume) = 0;
  /// Frequency ratio (1 = as recorded).
  virtual bool setPitch(float ratio) = 0;
  /// Feet, world frame (3D voices only).
  virtual bool setPosition(const CVector& position) = 0;
  /// Feet per second (3D voices only).
  virtual bool setVelocity(const CVector& velocity) = 0;
  /// Columns right, up, forward (3D voices only).
  virtual bool setOrientation(const CMatrix& orientation) = 0;
  /// Full volume up to min feet, silent from max feet (3D voices only).
  virtual bool setDistanceRange(float minDistance, float maxDistance) = 0;
  /// count must be kSpeakerLevelCount.
  virtual bool setSpeakerLevels(const float* levels, int32_t count) = 0;
  virtual bool setPlayPosition(uint32_t frame) = 0;
  /// Frames played, modulo the buffer's length in frames.
  virtual uint32_t getPlayPosition() = 0;
  /// kVoiceState* bits.
  virtual uint32_t getState() = 0;
};

class CSoundDevice {
 public:
  virtual ~CSoundDevice() = default;
  virtual bool init() = 0;
  virtual void shutdown() = 0;
  /// Once per sound update, after the frame's voice changes.
  virtual void update(float dt) = 0;
  virtual void setListenerCount(int32_t count) = 0;
  virtual void activateListener(int32_t index) = 0;
  /// Each pointer may be null and then leaves its part unchanged.
  virtual void setListener(const CVector* position, const CVector* velocity,
                           const CMatrix* orientation, int32_t index) = 0;
  /// Null on failure (unplayable format, no free record, heap full).
  virtual CSampleBuffer* createSampleBuffer(const SSampleFormat& format, int32_t size) = 0;
  virtual void destroySampleBuffer(CSampleBuffer* buffer) = 0;
  /// Null when no voice is free or the buffer has no data.
  virtual CVoice* allocateVoice(CSampleBuffer* buffer, bool streamed, bool music) = 0;
  /// Must not be called while holding a lock that a chunk-played callback
  /// takes (the stream queue mutex): it waits for a callback in progress.
  virtual void releaseVoice(CVoice* voice) = 0;
  virtual void lock() {}
  virtual void unlock() {}
  virtual void getMemoryStats(int32_t& bufferPoolBytes, int32_t& voicePoolBytes,
                              int32_t& heapBytesUsed, int32_t& heapBytesTotal) = 0;
};

/// The one device; null until the sound engine sets it up.
extern CSoundDevice* g_soundDevice;

/// Points at the game's disk guard (g_noDiskAccess): while it is true,
/// synchronous sample loads are refused. Null: never refused.
extern const bool* g_soundDiskGuard;
