#pragma once

// Per-frame particle modifiers: three forces on the velocity (a constant
// acceleration, drag, attraction toward a point) and three values set from
// a particle's normalised age (size, colour, animation frame). All run in
// the step hook before the motion integration, so a force changes the
// velocity the same frame's integration uses. Forces work in the particle
// system's frame.
//
// Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/text/value_curve.h"
#include "effects/particle_system.h"

class CFloatBase;
class CVectorBase;

/// velocity += acceleration × step; the acceleration is a vector in the
/// module's frame, evaluated once per process.
class CAccelerationModule final : public CParticleSystemModule {
 public:
  CAccelerationModule();
  int32_t getType() const override { return eModule_Acceleration; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  bool needsFrame() const override { return true; }
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CVectorBase* acceleration;
};

/// Type 0: velocity × (1 - k × step); any other type: velocity × (1 - |v| ×
/// k × step). k is drawn anew for every particle; the factor is not limited.
class CDragModule final : public CParticleSystemModule {
 public:
  CDragModule();
  int32_t getType() const override { return eModule_Drag; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CFloatBase* dragIntensity;
  int32_t dragType = 0;
};

/// Pulls particles toward the origin of the module's frame: k × step,
/// divided by the distance (type 1) or its square (type 2), never more than
/// what reaches the attractor within the step.
class CAttractionModule final : public CParticleSystemModule {
 public:
  CAttractionModule();
  int32_t getType() const override { return eModule_Attraction; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  bool needsFrame() const override { return true; }
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CFloatBase* attractionIntensity;
  int32_t attractionType = 0;
};

/// currentSize = initialSize × (sizeX, sizeY, sizeZ) at the normalised age.
class CSizeMultiplierModule final : public CParticleSystemModule {
 public:
  CSizeMultiplierModule();
  int32_t getType() const override { return eModule_SizeMultiplier; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CFloatBase* sizeX;
  CFloatBase* sizeY;
  CFloatBase* sizeZ;
};

/// colour = the key-framed colour at the normalised age. A curve without
/// keys gives white (the curve leaves its output untouched then).
class CColorModule final : public CParticleSystemModule {
 public:
  CColorModule();
  int32_t getType() const override { return eModule_Color; }
  int32_t getMemorySize() const override { return sizeof(*this) + Color.getMemorySize(); }
  bool read(CReader& reader, String& error) override;
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;

  CKeyFramedARGB Color;
};

/// currentAnimationFrame from age × framesPerSecond + the particle's first
/// frame: held (mode 0), looped (1) or played back and forth (2). Fewer than
/// one frame counts as one; back and forth over one frame holds frame 0.
class CAnimatedTextureModule final : public CParticleSystemModule {
 public:
  CAnimatedTextureModule();
  int32_t getType() const override { return eModule_AnimatedTexture; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  /// The frame count the renderers use: numberOfFrames, at least 1.
  int32_t getFrameCount() const { return numberOfFrames < 1 ? 1 : numberOfFrames; }

  int32_t mode = 0;
  float framesPerSecond = 1.0f;
  int32_t numberOfFrames = 4;
  bool blendBetweenFrames = false;
  CFloatBase* initialAnimationFrame;
};

/// Registers the makers of types 9 to 14 with the module factory.
void registerForceModules();
