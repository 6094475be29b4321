#pragma once

// Emitters: the modules that create a particle system's particles.
//
// CEmitterModule puts particles out at random points of its shape, either
// continuously at a rate or in bursts. The particles of one frame are spread
// over the path the emitter's frame travelled during the frame (each leaves
// at its own time inside the frame, placed by the transform of that moment
// and aged only by the rest of the frame), so a moving effect leaves an even
// trail instead of clumps.
//
// Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/math/xform.h"
#include "effects/particle_system.h"

class CFloatBase;

/// An emitter's state in one instance (from the effects heap).
struct SEmitterData {
  float timer;       ///< continuous: time since the last particle; bursts: since the last burst
  CXform previous;   ///< emitter -> system at the end of the last frame
  CXform current;    ///< emitter -> system this frame
  float offset;      ///< time from the frame's start at which the particle being made leaves
  float interval;    ///< bursts: time from the last burst to the next
};

/// timer's value before the first emission.
constexpr float kEmitterNotStarted = -10000.0f;

class CEmitterModule final : public CParticleSystemModule {
 public:
  CEmitterModule();
  int32_t getType() const override { return eModule_Emitter; }
  /// The module and its shape.
  int32_t getMemorySize() const override;
  bool read(CReader& reader, String& error) override;
  bool needsFrame() const override { return true; }
  /// Takes and fills the emitter's data; false when the heap has no room.
  bool initInstance(CEffectInstance& instance) override;
  int32_t getInstanceMemorySize(const CEffectInstance& instance) const override { return sizeof(SEmitterData); }
  void emit(CEffectInstance& instance, SParticleBuffer* buffer, float dt) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  int32_t getEmissionMode() const override { return randomBursts ? 1 : 0; }
  CFloatBase* getEmissionRate() const override { return emissionRate; }
  CFloatBase* getParticlesPerBurst() const override { return particlePerBurst; }
  CFloatBase* getTimeBetweenBursts() const override { return timeBetweenBursts; }

  SEmitterData* getData(CEffectInstance& instance) const { return static_cast<SEmitterData*>(dataSlot(instance)); }

  bool initVelFromNormal = true;
  CFloatBase* initialSpeed;
  CFloatBase* emissionRate;
  bool randomBursts = false;
  CFloatBase* particlePerBurst;
  CFloatBase* timeBetweenBursts;

 private:
  void emitContinuous(CEffectInstance& instance, SEmitterData& data, float dt, bool first);
  void emitBursts(CEffectInstance& instance, SEmitterData& data, float dt);
};

/// Registers the makers of the emitter types with the module factory.
void registerEmitterModules();
