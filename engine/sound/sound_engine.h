#pragma once

// CSoundEngine: the program's one sound object. It plays sound definitions
// (sound_definition.h) on a fixed table of 256 voice instances; each instance
// plays up to 10 layers at once, layer i playing sound i of its definition on
// one device voice. It owns the sound categories and their volumes, the
// music and ambience tracks, pausing, and the per-frame update that moves 3D
// sounds, runs fades and crossfades, chains sounds and lets the stream
// manager work. Everything outside reaches instances through HSound and
// HSoundInstance (sound_handle.h) and the script functions.
//
// Threads: main thread only. The stream manager's queue is the one thing
// shared with other threads (sample_stream.h).

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "sound/sound_definition.h"
#include "sound/sound_handle.h"

class CEulerAngles;
class CMatrix;
class COutStream;
class CVoice;

constexpr int32_t kSoundInstanceCount = 256;
constexpr int32_t kSoundLayerCount = kMaxSoundsPerDefinition;
constexpr int32_t kMaxSoundCategories = 8;
constexpr int32_t kSoundCategoryNameSize = 32;
/// Handle values: generation x kSoundHandleSlotRange + slot.
constexpr uint32_t kSoundHandleSlotRange = 4096;
/// Generations run from 1 to kSoundMaxGeneration.
constexpr uint32_t kSoundMaxGeneration = 0xFFFFE;

/// Flags of SSoundVoiceInstance::flags.
enum : uint32_t {
  kSoundInstanceActive = 1,
  kSoundInstanceReleased = 2,
  kSoundInstancePaused = 4,
};

/// Controller-speaker routing bits (kept with an instance, not used by this
/// output device).
enum EControllerSpeaker : uint32_t {
  eControllerSpeaker_None = 0,
  eControllerSpeaker_1 = 2,
  eControllerSpeaker_2 = 4,
  eControllerSpeaker_3 = 8,
  eControllerSpeaker_4 = 16,
  eControllerSpeaker_Only = 32,
};

struct SSoundLayer {
  CVoice* voice = nullptr;    ///< null while the layer is idle
  HSample sample;
  uint8_t streamed = 0;
  int32_t soundIndex = 0;
  int32_t sampleIndex = 0;
  uint32_t playPosition = 0;  ///< frames
  uint32_t lastPosition = 0;  ///< frames: the play position + one update when last seen
  float fadeInTime = -1.0f;   ///< seconds into the fade-in, -1 none
  float fadeOutTime = -1.0f;
  float fadeLength = -1.0f;
  float volume = 1.0f;

  /// Releases the voice (closing its stream) and clears the layer.
  void release();
};

struct SSoundVoiceInstance {
  uint32_t flags = 0;
  uint32_t handle = 0;     ///< current HSoundInstance value; 0 when free
  int32_t category = 0;
  uint32_t routing = 0;    ///< EControllerSpeaker bits
  float definitionVolume = 1.0f;
  float volume = 1.0f;     ///< caller's volume, driven by fades
  float volumeFactor = 1.0f;
  float pitch = 1.0f;
  float pitchFactor = 1.0f;
  float fadeInTime = -1.0f;
  float fadeOutTime = -1.0f;
  float fadeLength = -1.0f;
  CVector position{0.0f, 0.0f, 0.0f};
  CVector velocity{0.0f, 0.0f, 0.0f};
  float orientation[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  const CVector* trackedPosition = nullptr;
  const CVector* trackedVelocity = nullptr;
  const CMatrix* trackedOrientation = nullptr;
  uint32_t userData = 0;
  HSound definition;
  SSoundLayer layers[kSoundLayerCount];
  String filter;  ///< sample-name filter; empty: any sample

  /// Releases every layer and clears the slot (the handle no longer resolves).
  void reset();
  /// Starts layer first; false (nothing left behind) on failure.
  bool start(int32_t first);
  /// Starts layer i on sound i; false on failure.
  bool startLayer(int32_t i);
  /// Normal stop (fade-out first when the definition has one) or immediate.
  void stop(bool immediate);
  /// Lets a looping sound go on to its following sound.
  void release();
  void setPaused(bool paused);
  /// Per-frame work (dt seconds).
  void update(float dt);
  /// Sends the volume to every layer voice (stored only while paused).
  void sendVolume();
  void setPitch(float ratio);
  bool setPosition(const CVector& value);
  bool setVelocity(const CVector& value);
  bool setOrientation(const CMatrix& value);
  /// Highest-numbered layer with a voice, or null.
  const SSoundLayer* topLayer() const;

  bool isActive() const { return (flags & kSoundInstanceActive) != 0; }
  bool isPaused() const { return (flags & kSoundInstancePaused) != 0; }

 private:
  void crossfade(int32_t from, int32_t to, float length);
  void applyTracking();
  bool runFades(float dt);
};

class CSoundEngine {
 public:
  /// Starts the stream manager and the sample cache, clears the bank and the
  /// instances, reads "sound\<name or Tarvo>.snb" and initialises the device
  /// (which the caller must have created and assigned to g_soundDevice).
  /// Category volumes start at 0: set them (setCategoryCount,
  /// setCategoryVolume) or nothing is heard. Seeds soundRandomWord with the
  /// game's randomSeed as it stands (no draw). False when the file or the
  /// device fails.
  bool init(const char* name);
  void shutdown();
  /// Per frame, dt seconds.
  void update(float dt);

  /// Starts a definition from sound first with a sample-name filter (null or
  /// empty: any); out is 0 on failure. The volume and pitch variations and
  /// the sample choice are drawn from soundRandomWord.
  bool startSound(HSoundInstance& out, const HSound& sound, const char* filter, int32_t first, uint32_t routing);

  void stopAll();
  /// Normal stop of music and ambience, then every instance freed at once.
  void stopAllVoices();
  void pauseAll(bool paused, bool updateNow);
  void pauseCategory(bool paused, int32_t category);

  void setCategoryCount(int32_t count);
  int32_t getCategoryCount() const { return m_categoryCount; }
  /// Copies at most 31 characters into the category's name.
  void setCategoryName(int32_t index, const char* text);
  const char* getCategoryName(int32_t index) const;
  float getCategoryVolume(int32_t index) const;
  /// Stores the volume and updates at once (0.015 s) so playing voices follow.
  void setCategoryVolume(int32_t index, float volume);

  void setMusic(const char* name);
  void setAmbience(const char* name);
  void resumeMusic();
  void resumeAmbience();
  void stopMusic();
  void stopAmbience();
  /// The music definition's name, or null when none.
  const char* getMusicDefinition() const;
  const HSoundInstance& getMusicInstance() const { return m_musicInstance; }
  const HSoundInstance& getAmbienceInstance() const { return m_ambienceInstance; }

  SSoundVoiceInstance& instance(int32_t slot) { return m_instances[slot]; }
  /// The instance a handle value names, or null.
  SSoundVoiceInstance* resolve(uint32_t handle);
  /// Instances with a handle (for tests and reports).
  int32_t activeCount() const;
  /// Sets the next generation (tests of the wrap-around).
  void setNextGeneration(uint32_t generation) { m_nextGeneration = generation; }

 private:
  void setTrack(const char* name, HSound& sound, HSoundInstance& instance);

  HSound m_musicSound;
  HSoundInstance m_musicInstance;
  HSound m_ambienceSound;
  HSoundInstance m_ambienceInstance;
  int32_t m_categoryCount = 0;
  char m_categoryNames[kMaxSoundCategories][kSoundCategoryNameSize] = {};
  float m_categoryVolumes[kMaxSoundCategories] = {};
  SSoundVoiceInstance m_instances[kSoundInstanceCount];
  uint32_t m_nextGeneration = 1;
};

extern CSoundEngine g_soundEngine;

/// The word of the sounds' own random generator (the game's generator over a
/// word of its own): a start's volume and pitch variation and every layer's
/// sample choice step it, never the game's randomSeed. Game code starts a
/// sound again once the device reports the last one ended, and the device
/// mixes on the audio output's thread in wall-clock time, so the moment of
/// those draws is set by the machine, not by the game's frames; drawn from
/// the game's sequence they would move every later draw of a seeded game.
/// CSoundEngine::init seeds it from randomSeed, so a game started from one
/// seed still repeats its sounds as far as their timing allows. Main thread.
uint32_t& soundRandomWord();

void setSoundListenerCount(int32_t count);
/// angles may be null (the orientation is then left as it is).
void setSoundListener(const CVector* position, const CVector* velocity, const CEulerAngles* angles, int32_t index);
/// Drops the samples of unheld definitions, then frees unheld samples.
void flushSoundCaches();
void printSoundMemoryReport(COutStream* stream, bool detailed);
/// Registers the script enumeration "EControllerSpeaker", the type CVector and
/// the sound script functions.
void registerSoundScriptFunctions();
