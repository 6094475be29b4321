#pragma once

// Value handles to the sound system. Nothing outside the sound area keeps a
// pointer into it:
// - HSample names one entry of the sample cache (0..1023, -1 none) and holds
//   one reference on it while it names it;
// - HSound names one definition of the sound bank (-1 none) and holds one
//   reference on it while it names a valid one;
// - HSoundInstance names one start of a sound on one of the 256 voice
//   instances: generation x 4096 + slot. It holds no reference; once the
//   instance stops or its slot is started again the value no longer
//   resolves and every operation on it does nothing.
//
// Threads: main thread only (the tables behind the handles have no lock).

#include <cstdint>

#include "base/core/engine_string.h"

class CMatrix;
class CStrList;
class CVector;
struct SSampleEntry;
struct SSoundDefinition;
struct SSoundVoiceInstance;
class HSoundInstance;

/// Reference to one sample-cache entry.
class HSample {
 public:
  HSample() = default;
  HSample(const HSample& other);
  HSample& operator=(const HSample& other);
  ~HSample();

  /// Moves the reference to other's entry.
  void assign(const HSample& other);
  /// Moves the reference to the entry at index (-1 for none).
  void assignIndex(int32_t index);
  /// Drops the reference; the handle becomes -1.
  void releaseReference();

  bool isValid() const;
  /// The entry, or null when not valid.
  SSampleEntry* getSample() const;
  /// Frames / sample rate in seconds; -1 when not valid.
  float getLength() const;
  /// Data size / 1048576; -1 when not valid.
  float getSizeMB() const;
  int32_t getIndex() const { return m_index; }

 private:
  int32_t m_index = -1;
};

/// Reference to one definition of the sound bank. Copies add a reference,
/// destruction drops it; dropping the last one leaves the samples loaded
/// until the next flushSoundCaches.
class HSound {
 public:
  HSound() = default;
  HSound(const HSound& other);
  HSound& operator=(const HSound& other);
  ~HSound();

  void copyFrom(const HSound& other) { assignHandle(other); }
  /// Drops the reference; the handle becomes -1.
  void reset();
  /// Moves the reference to definition index (an invalid index holds none).
  void assign(int32_t index);
  void assignHandle(const HSound& other);

  /// Caches the definition and its samples (CSoundBank::cache) and assigns
  /// it; true when valid. An empty name gives false.
  bool cache(const char* name);
  bool cacheWithInfo(const char* name, String& error, CStrList* notes);

  bool isValid() const;
  SSoundDefinition* getDefinition() const;
  int32_t getIndex() const { return m_index; }

  /// Starts the definition from sound firstSound with no sample filter;
  /// out is 0 on failure. routing: EControllerSpeaker bits.
  bool startInstance(HSoundInstance& out, int32_t firstSound = 0, uint32_t routing = 0) const;
  bool startWithUserData(HSoundInstance& out, uint32_t userData, int32_t firstSound = 0,
                         uint32_t routing = 0) const;
  /// Starts with a sample-name filter (null or empty: any), then sets the
  /// position (3D definitions only) and the user data.
  bool startSpatialized(HSoundInstance& out, const CVector& position, uint32_t userData,
                        const char* filter = nullptr, int32_t firstSound = 0, uint32_t routing = 0) const;
  /// As startSpatialized, but the instance reads *position every update; the
  /// caller keeps it alive while the instance plays.
  bool startTracked(HSoundInstance& out, const CVector* position, uint32_t userData,
                    const char* filter = nullptr, int32_t firstSound = 0, uint32_t routing = 0) const;

  /// Definition fields; 0 for an invalid handle.
  float getDuration() const;
  float getMinDistance() const;
  float getMaxDistance() const;
  /// True when no sound of the definition loops; false when invalid.
  bool isFinite() const;

 private:
  int32_t m_index = -1;
};

/// Looks a definition up by name without loading samples and assigns it to
/// sound; true when valid.
bool findSound(HSound& sound, const char* name);

/// Names one start of a voice instance. Plain value: copying or destroying
/// never stops the sound.
class HSoundInstance {
 public:
  HSoundInstance() = default;
  explicit HSoundInstance(uint32_t value) : m_value(value) {}
  HSoundInstance(const HSoundInstance& other) = default;
  HSoundInstance& operator=(const HSoundInstance& other) = default;
  ~HSoundInstance() { m_value = 0; }

  void setValue(uint32_t value) { m_value = value; }
  void copyFrom(const HSoundInstance& other) { m_value = other.m_value; }
  uint32_t getValue() const { return m_value; }

  /// The instance this value names now, or null when it does not resolve.
  SSoundVoiceInstance* getVoiceInstance() const;
  bool isValid() const { return getVoiceInstance() != nullptr; }
  /// Resolves and the instance's active flag is set.
  bool isActive() const;

  /// Normal stop, with the definition's fade-out.
  bool stopSound() const;
  /// Lets a looping sound go on to its following sound (an end part), or
  /// stops the instance (with fade-out) when there is none.
  bool release() const;
  /// Instance volume 0..1; category and definition factors are applied by
  /// the engine.
  bool setVolume(float volume) const;
  /// Frequency ratio sent to every layer voice.
  bool setPitch(float ratio) const;
  /// 3D values for every layer voice; false for 2D definitions.
  bool setPosition(const CVector& position) const;
  bool setVelocity(const CVector& velocity) const;
  bool setOrientation(const CMatrix& orientation) const;
  /// Stores the caller's word.
  bool setUserData(uint32_t userData) const;
  /// Tracks the caller's position (read every update); null stops tracking.
  bool setTrackedPosition(const CVector* position) const;

  /// Play position in seconds of the highest-numbered layer with a voice; 0
  /// when none has one.
  float getPlaySeconds() const;
  /// The same layer's play position / its sample's length (0..1); 0 when no
  /// layer has a voice.
  float getPlayFraction() const;
  /// Length in seconds of the same layer's sample; 0 when no layer has a voice.
  float getSampleLength() const;

 private:
  uint32_t m_value = 0;
};

/// Registers the script classes "HSound" and "HSoundInstance".
void registerSoundHandleScriptClasses();
