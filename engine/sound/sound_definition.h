#pragma once

// Sound definitions and the sound bank.
//
// Game code never plays a sample file directly: it names a definition, which
// says which samples may play, how loud, at what pitch and with what
// randomness, in which category, whether it is positional, how it fades and
// how several sounds follow each other (a start, a loop and an end). All
// definitions of the game come from one sound binary (sound_binary_load.h)
// and live in g_soundBank, sorted by name without regard to case.
//
// Threads: main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "sound/sound_handle.h"

class CInStream;
class CStrList;

/// Sounds the engine plays of one definition (later ones are kept, unplayed).
constexpr int32_t kMaxSoundsPerDefinition = 10;
/// Speaker levels of a 2D definition: FL, FR, FC, LFE, two unused, BL, BR.
constexpr int32_t kSoundSpeakerLevelCount = 8;
/// Names longer than this are reported by CSoundBank::cache (the lookup still runs).
constexpr int32_t kMaxSoundNameLength = 64;

/// One sample a sound may choose from.
struct SSampleRef {
  String name;
  int32_t streamed = 0;  ///< 1: streamed from disk
  HSample sample;        ///< -1 until the definition is cached
};

/// One sound of a definition; a definition's sounds follow each other.
struct SSoundEntry {
  bool loop = false;                ///< the sample loops
  bool chain = false;               ///< the next sound starts before this one ends
  float nextSoundStartTime = 0.0f;  ///< seconds into this sound's sample
  float unusedTime = 0.0f;          ///< stored in the file, not used
  QXArray<SSampleRef> samples;      ///< at least one
};

struct SSoundDefinition {
  String name;
  int32_t referenceCount = 0;  ///< HSound handles holding the definition
  int32_t reserved = 0;
  int32_t maxInstances = 1;    ///< instances that may play at once
  int32_t category = 0;        ///< sound category index
  bool is3D = false;
  float volume = 1.0f;
  float volumeVariance = 0.0f;  ///< a start multiplies the volume by 1 - r x variance, r in [0, 1)
  float pitch = 1.0f;           ///< frequency ratio
  float pitchVariance = 0.0f;   ///< octaves: factor between 2^-v and 2^v
  float fadeInTime = 0.0f;      ///< seconds
  float fadeOutTime = 0.0f;     ///< seconds, run by a normal stop
  float duration = 0.0f;        ///< seconds, for callers (dialogue timing)
  bool autoStop = true;         ///< stop once no layer plays
  float speakerLevels[kSoundSpeakerLevelCount] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float minDistance = 0.0f;     ///< full volume up to here (3D)
  float maxDistance = 1000.0f;  ///< silent from here on (3D)
  bool finite = true;           ///< false when any sound loops
  QXArray<SSoundEntry> sounds;

  /// Reads the definition's fields from the sound binary (little-endian).
  /// Problems in the content go into error and do not stop the reading;
  /// false only when the stream ends inside the definition.
  bool read(CInStream* stream, String& error, CStrList* notes);
  /// Sounds the engine plays: min(count, kMaxSoundsPerDefinition).
  int32_t playableSoundCount() const;
};

class CSoundBank {
 public:
  /// Reads the definition count and appends each definition. False when
  /// the stream ends early (error says where); content problems only go
  /// into error.
  bool read(CInStream* stream, String& error, CStrList* notes);
  /// Index of a definition by name (case ignored, a "ghost/" prefix
  /// removed); -1 when absent or empty. The table must be sorted.
  int32_t find(const char* name) const;
  /// find, then loads every sample of every sound through the sample cache;
  /// the index, or -1 (message in error).
  int32_t cache(const char* name, String& error, CStrList* notes);
  /// Drops the samples of every definition that no handle holds.
  void releaseUnused();
  /// Removes every definition (their samples' references go with them).
  void clear();

  int32_t count() const { return m_definitions.count(); }
  SSoundDefinition& get(int32_t index) { return m_definitions[index]; }
  const SSoundDefinition& get(int32_t index) const { return m_definitions[index]; }

 private:
  QXArray<SSoundDefinition> m_definitions;
};

/// The one sound bank.
extern CSoundBank g_soundBank;
