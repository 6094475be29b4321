#pragma once

// Initial-value and lifetime modules: children of a particle system that give
// each new particle its starting velocity, size, orientation, rotation rate,
// colour and lifetime from the effect's variables, evaluated at the
// instance's age once per new particle (a random variable gives every
// particle its own value, a curve the value at the instance's age). The
// lifetime module also ends particles whose time is up.
//
// Also the small helpers the particle modules share: reaching a record's
// attributes and carrying directions and points from a module's frame into
// its particle system's frame.
//
// Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/math/vector.h"
#include "effects/particle_system.h"

class CColorBase;
class CFloatBase;
class COrientBase;
class CVectorBase;
class CXform;

/// An attribute of a record (the system must have it).
template <typename T>
inline T& particleAttr(const CParticleSystem* system, uint8_t* particle, int32_t attribute) {
  return *reinterpret_cast<T*>(particle + system->getOffset(attribute));
}

/// v, a direction in frame's space, turned into the world by the frame's
/// toWorld and then into the system frame's space by its toLocal. A null
/// frame stands for the world.
void rotateIntoSystem(CVector& out, const CVector& v, const CEffectInstance& instance,
                      const CPyrolumeRefFrame* frame, const CParticleSystem* system);
/// The frame's toWorld followed by the system frame's toLocal: carries points
/// of the frame into the system's frame. A null frame stands for the world.
void frameToSystem(CXform& out, const CEffectInstance& instance, const CPyrolumeRefFrame* frame,
                   const CParticleSystem* system);

/// A particle's age over its lifetime; 0 when the lifetime is exactly 0.
inline float normalisedAge(const CParticleSystem* system, uint8_t* particle) {
  const float lifetime = particleAttr<float>(system, particle, eAttr_Lifetime);
  return lifetime == 0.0f ? 0.0f : particleAttr<float>(system, particle, eAttr_Age) / lifetime;
}

/// velocity += initialVelocity (a direction in the module's frame).
class CInitialVelocityModule final : public CParticleSystemModule {
 public:
  CInitialVelocityModule();
  int32_t getType() const override { return eModule_InitialVelocity; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CVectorBase* initialVelocity;
};

/// initialSize = (x, aspectRatio × x or sizeY, 0).
class CInitialSizeModule final : public CParticleSystemModule {
 public:
  CInitialSizeModule();
  int32_t getType() const override { return eModule_InitialSize; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  bool useAspectRatio = true;
  CFloatBase* aspectRatio;
  CFloatBase* initialSizeX;
  CFloatBase* initialSizeY;
};

/// orientation from initialOrientation: as given (relativeTo 0), seen from
/// the effect through the first renderer's frame (1), or turned along the
/// starting velocity (2). Runs after every init hook, so the velocity is
/// final. The module never uses a frame.
class CInitialOrientationModule final : public CParticleSystemModule {
 public:
  CInitialOrientationModule();
  int32_t getType() const override { return eModule_InitialOrientation; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  /// Finds the renderer: the system's first quad, strip, model or skinned
  /// model renderer child.
  void cache() override;
  void postInitParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  COrientBase* initialOrientation;
  int32_t relativeTo = 0;
  CPyrolumeModule* renderer = nullptr;
};

/// rotationRate = initialRotationRate's angles (radians per second).
class CInitialRotationRateModule final : public CParticleSystemModule {
 public:
  CInitialRotationRateModule();
  int32_t getType() const override { return eModule_InitialRotationRate; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  COrientBase* initialRotationRate;
};

/// color = initialColor.
class CInitialColorModule final : public CParticleSystemModule {
 public:
  CInitialColorModule();
  int32_t getType() const override { return eModule_InitialColor; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;

  CColorBase* initialColor;
};

/// lifetime = the variable's value; particles at or past it die in finish.
class CLifetimeModule final : public CParticleSystemModule {
 public:
  CLifetimeModule();
  int32_t getType() const override { return eModule_Lifetime; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  void finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  CFloatBase* getLifetimeVariable() const override { return lifetime; }

  CFloatBase* lifetime;
};

/// Registers the makers of types 3 to 8 with the module factory.
void registerLifetimeModules();
