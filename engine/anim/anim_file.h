#pragma once

// CSkeletalAnimationFile: the motion of one ".ani" file held in memory.
//
// Tracks of compact keys (4 to 16 bytes each) keyed by the hash of a bone's
// name rather than by bone index, so one file drives any skeleton whose bones
// carry the same names. Every key of the file lives in one key data block;
// tracks point into it. Keys are decoded on every sample (no decoded cache).
//
// Frame times are in frames (the owning animation record carries the frame
// rate). Rotations are quaternions (w, x, y, z); angles in keys are 16-bit,
// a x pi / 32768 radians. Main thread loads; any thread may sample a loaded
// file (sampling only reads).

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

class CInStream;

/// Key layouts of the key data block.
enum EAnimTrackType : int16_t {
  kTrackTranslation = 0,  ///< 16 bytes: i32 frame, f32 x y z
  kTrackScale = 1,        ///< 16 bytes: i32 frame, f32 x y z
  kTrackRotY = 2,         ///< 4 bytes: i16 frame, i16 a
  kTrackRotX = 3,
  kTrackRotZ = 4,
  kTrackRotYX = 5,        ///< 6 bytes: i16 frame, i16 a, b
  kTrackRotXZ = 6,
  kTrackRotYZ = 7,
  kTrackEuler = 8,        ///< 8 bytes: i16 frame, i16 a, b, c (Y then X then Z)
  kTrackQuat = 9,         ///< 10 bytes: i16 frame, i16 w x y z (/ 10000)
  kTrackCompressed = 10,  ///< 8 bytes: u16 header, i16 p q r
  kTrackTypeCount = 11
};

/// Bytes per key of each track type.
int32_t animKeySize(int32_t type);
/// Bytes a track of `count` keys takes in the key data block (6- and 10-byte
/// keys padded to a multiple of 4).
int32_t animTrackBytes(int32_t type, int32_t count);

/// One track: its keys are contiguous in the owning file's key data block.
struct SAnimTrack {
  int16_t type = 0;
  int16_t count = 0;
  const uint8_t* keys = nullptr;
};

/// A bone track and the hash of its bone's name (hashString, seed 0),
/// compared as a signed 32-bit integer.
struct SAnimChannel {
  SAnimTrack track;
  uint32_t hash = 0;
};

/// An animated attachment frame; parent hash 0 = relative to the model root.
struct SAnimTagTrack {
  char name[24] = {};
  uint32_t parentHash = 0;
  SAnimTrack translation;  ///< type 0
  SAnimTrack rotation;     ///< type 8
  SAnimTrack scale;        ///< type 1
};

/// One bone of a pose; the rest pose is identity rotation, unit scale, zero
/// translation.
struct SBoneState {
  CQuaternion rotation;
  CVector scale;
  CVector translation;
  void setRest() {
    rotation = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
    scale.set(1.0f, 1.0f, 1.0f);
    translation.set(0.0f, 0.0f, 0.0f);
  }
};

/// The vector of a type 0 or 1 track at frame time t (the first key when
/// t <= 0 or the track has one key; zero when it has none).
void sampleVectorTrack(const SAnimTrack& track, float t, CVector& out);
/// The rotation of a type 2-10 track at frame time t; identity for any other
/// type or an empty track.
void sampleRotationTrack(const SAnimTrack& track, float t, CQuaternion& out);

class CSkeletalAnimationFile {
 public:
  static constexpr int32_t kNewestVersion = 7;

  CSkeletalAnimationFile();
  ~CSkeletalAnimationFile();
  CSkeletalAnimationFile(const CSkeletalAnimationFile&) = delete;
  CSkeletalAnimationFile& operator=(const CSkeletalAnimationFile&) = delete;

  /// Releases what the file held, then reads the ".ani" format. False with
  /// the error text on a refused version, damaged data or a short stream
  /// (the file is then empty).
  bool loadStream(CInStream* stream, String& error);
  /// Opens `name` in the folder "animations" and reads it; on success the
  /// name becomes the file's name. False with "Can't open '%s\\%s'" or the
  /// reader's text.
  bool load(const char* name, String& error);
  /// Frees channels, key data and tag tracks; every count and track reset.
  void release();

  /// Tag track index by name (case ignored), -1 when missing.
  int32_t findTagTrack(const char* name) const;
  /// A tag track at a frame time as a transform; mirror negates the
  /// rotation's w and x and the translation's x.
  void sampleTag(int32_t tagTrack, CXform& out, float frame, bool mirror) const;
  /// Root motion between two frame times: 0 none, 1 translation only,
  /// 2 rotation only, 3 both.
  int32_t getRootMotion(float frame0, float frame1, CVector& translation,
                        CQuaternion& rotation) const;

  /// Key data bytes and bookkeeping bytes, for memory reports.
  void getMemoryStats(int32_t& data, int32_t& overhead) const;

  const char* getName() const { return m_name; }
  void setName(const char* name);
  int32_t getFrameCount() const { return m_frameCount; }
  int32_t getChannelCount() const { return m_channelCount; }
  const SAnimChannel* getChannels() const { return m_channels; }
  int32_t getTagTrackCount() const { return m_tagTrackCount; }
  const SAnimTagTrack* getTagTracks() const { return m_tagTracks; }
  const SAnimTrack& getRootTranslation() const { return m_rootTranslation; }
  const SAnimTrack& getRootRotation() const { return m_rootRotation; }
  int32_t getKeyDataSize() const { return m_keyDataSize; }

  // Cache bookkeeping (the animation file cache owns these).
  int32_t cacheSlot = -1;
  int32_t referenceCount = 0;

 private:
  int32_t m_channelCount = 0;
  SAnimChannel* m_channels = nullptr;
  uint8_t* m_keyData = nullptr;
  int32_t m_keyDataSize = 0;
  int32_t m_frameCount = 0;
  char m_name[128] = {};
  SAnimTrack m_rootTranslation;
  SAnimTrack m_rootRotation;
  int32_t m_tagTrackCount = 0;
  SAnimTagTrack* m_tagTracks = nullptr;
};
