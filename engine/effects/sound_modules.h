#pragma once

// The sound module (an effect plays a sound from the sound engine at its
// running instance's place) and the orient-with-velocity module (a particle
// module without behaviour of its own, kept so that files naming it load).
//
// Sounds whose definition is finite (no sound of it loops) are started
// once, spatialised at the instance, and left alone; looping ones follow the
// instance every frame and are released with a fade when the instance is
// stopped or freed. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "effects/particle_system.h"
#include "sound/sound_handle.h"

/// Registers the makers of the sound and orient-with-velocity module kinds.
void registerSoundModules();

class CPyrolumeSoundEffect final : public CPyrolumeModule {
 public:
  /// Per-instance data.
  struct SState {
    uint32_t state;  ///< 0 not started, 1 started, 2 released
    HSoundInstance voice;
  };

  ~CPyrolumeSoundEffect() override;
  int32_t getType() const override { return eModule_SoundEffect; }
  void cache() override;
  void process(float dt, CEffectInstance& instance) override;
  bool initInstance(CEffectInstance& instance) override;
  void releaseInstance(CEffectInstance& instance) override;
  int32_t getInstanceMemorySize(const CEffectInstance& instance) const override {
    return static_cast<int32_t>(sizeof(SState));
  }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;

  String soundName;
  HSound sound;
};

class COrientWithVelocityModule final : public CParticleSystemModule {
 public:
  int32_t getType() const override { return eModule_OrientWithVelocity; }
  int32_t getMemorySize() const override { return sizeof(*this); }
};
