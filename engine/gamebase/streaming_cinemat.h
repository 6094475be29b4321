#pragma once

// Streaming cinemats: recorded cut-scenes played from disk frame by frame
// while the game runs. Each frame holds, per track, the pose of the camera,
// of an actor or of the bones of an actor's skinned model; the recording
// also says which rooms of the portal set the scene uses. Scripts cache,
// cue, play and stop them; the game's step advances the playing ones and
// applies their frames. At most 64 are cached; frames are read ahead through
// an asynchronous stream whose buffer comes from a 102,400-byte heap of
// their own. Views, rooms, breakers and skinned models are reached through
// the game base's services (game_services.h).
//
// File: "cinemats\<name>.cinemat", little-endian, stored uncompressed
// (tools/cinemat_writer writes the layouts). Versions 8 to 10; 9 and later
// carry the two vectors in every frame instead of the header.
//
// Main thread only. Times in seconds.

#include <cstdint>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/vector.h"

class CActorBase;
class CInStream;
class CInStreamFileAsync;

constexpr int32_t kStreamingCinematVersion = 10;
constexpr int32_t kMaxStreamingCinemats = 64;
constexpr int32_t kCinematHeapSize = 102400;
constexpr int32_t kCinematStreamBufferSize = 51200;
constexpr int32_t kCinematRoomMaskSize = 64;
/// Bytes of an element in the file and of a camera part.
constexpr int32_t kCinematElementSize = 20;
constexpr int32_t kCinematCameraPartSize = 68;
/// Radians per unit of a stored angle (32767 stands for pi).
constexpr float kCinematAngleScale = 9.5876726845745e-05f;

/// Track kinds.
enum : int32_t {
  kCinematTrackCamera = 1,
  kCinematTrackSkinnedActor = 2,
  kCinematTrackBreaker = 4,
  kCinematTrackActor = 5,
};

/// Cinemat states.
enum : int32_t {
  kCinematIdle = 0,
  kCinematCued = 1,
  kCinematPlaying = 2,
};

/// A position and three stored angles, as a frame holds them.
struct SCinematPose {
  CVector position = {0, 0, 0};
  int16_t angles[3] = {0, 0, 0};
};

/// One bone of a skinned actor's track.
struct SCinematElement {
  uint32_t boneId = 0;
  int32_t boneIndex = 0;  ///< re-found by id when it does not match
  SCinematPose pose;
};

class CStreamingCinematTrack {
 public:
  /// Reads the name, the bone list and resolves the kind (actor, then
  /// breaker, then "camera"); false with a reason.
  bool readHeader(CInStream* stream, String& error);
  /// Applies the current frame (the camera interpolated by t towards the
  /// next) with positions scaled by scale component-wise and offset added.
  void apply(const CVector& scale, const CVector& offset, float t);

  int32_t kind = 0;
  int32_t bytesPerFrame = 0;
  CActorBase* actor = nullptr;
  int32_t breaker = -1;
  String name;
  std::vector<SCinematElement> elements;
  SCinematPose current;
  SCinematPose next;
};

class CStreamingCinemat {
 public:
  CStreamingCinemat() = default;
  ~CStreamingCinemat();
  CStreamingCinemat(const CStreamingCinemat&) = delete;
  CStreamingCinemat& operator=(const CStreamingCinemat&) = delete;

  /// Reads "cinemats\<name part>.cinemat"'s header; false with a reason.
  bool loadFile(const char* name, String& error);
  /// Reads a header from stream; name (may be null) becomes the cinemat's.
  bool load(CInStream* stream, String& error, const char* name);
  /// Opens the stream when none is (fatal when the file cannot be found,
  /// is compressed or cannot be opened), applies the room mask and seeks.
  void cue(float position);
  /// -1 with a message when not cued or already playing; 1 when a frame is
  /// buffered ahead, else 0.
  int32_t checkReady(String& message);
  void play();
  void stop();
  void setCursor(float position);
  /// Reads this frame and the next when both are buffered, then applies.
  void readFrames();

  float getDuration() const;
  float getFrame() const;

  const char* getName() const { return m_name; }
  int32_t getVersion() const { return m_version; }
  int32_t getFrameCount() const { return m_frameCount; }
  float getFramesPerSecond() const { return m_framesPerSecond; }
  int32_t getFrameSize() const { return m_frameSize; }
  int32_t getHeaderSize() const { return m_headerSize; }
  float getCursor() const { return m_cursor; }
  int32_t getState() const { return m_state; }
  float getCameraFieldOfView() const { return m_cameraFieldOfView; }
  const CVector& getVector(int32_t i) const { return m_vectors[i]; }
  int32_t getTrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
  CStreamingCinematTrack& getTrack(int32_t i) { return m_tracks[static_cast<size_t>(i)]; }
  const uint8_t* getRoomMask() const { return m_roomMask; }
  CInStreamFileAsync* getStream() const { return m_stream; }
  bool hasHeapBuffer() const { return m_buffer != 0; }

 private:
  void applyRoomMask();
  void releaseStream();

  char m_name[64] = {};
  int32_t m_version = kStreamingCinematVersion;
  int32_t m_frameCount = 0;
  float m_framesPerSecond = 0.0f;
  int32_t m_frameSize = 0;
  int32_t m_headerSize = 0;
  float m_cursor = 0.0f;
  int32_t m_state = kCinematIdle;
  /// Vector 1 and 2 of the current frame, then of the next.
  CVector m_vectors[4] = {};
  float m_cameraFieldOfView = -1.0f;
  float m_savedFieldOfView = -1.0f;
  std::vector<CStreamingCinematTrack> m_tracks;
  uint8_t m_roomMask[kCinematRoomMaskSize] = {};
  CInStreamFileAsync* m_stream = nullptr;
  uint32_t m_buffer = 0;  ///< block of the cinemat heap, 0 for none
};

/// Sets the cinemat heap up and declares the natives; once at start-up.
void initStreamingCinemats();
void registerStreamingCinematNatives();
/// The cached cinemat with that name (case ignored), or null.
CStreamingCinemat* findStreamingCinemat(const char* name);
/// Finds or loads and caches; null with a reason.
CStreamingCinemat* cacheStreamingCinematFile(const char* name, String& error);
/// The package handler of the tag "_cin".
void loadStreamingCinematChunk(uint32_t tag, const char* name, CInStream* stream);
/// Per frame: stops the finished playing cinemats and moves the others on.
void advanceStreamingCinemats(float step);
/// Per frame after the advance: readFrames of every playing cinemat.
void updateStreamingCinemats();
void stopStreamingCinemats();
void flushStreamingCinematCache();
int32_t getStreamingCinematCount();
CStreamingCinemat* getStreamingCinemat(int32_t i);
