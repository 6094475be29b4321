#pragma once

// The particle system (module type 1): owns the particles of each instance
// of its effect and runs the particle modules among its children.
//
// A particle is not an object but a packed record in one buffer per
// instance (in the system's module data slot, from the effects heap). The
// record holds only the attributes some child asks for in its attribute
// mask, in attribute-table order; each child also announces which hooks of
// a particle's life it wants (hook flags), and the system calls exactly
// those, in child order.
//
// Attribute 12 (a skinned model instance per particle) is an object that
// byte copies would break, so the system never copies it as bytes: records
// holding it are constructed, moved and destroyed through the model type
// registered with setParticleModelType (a placeholder until the skinned
// models register theirs), and the slot is aligned for it.
//
// Positions, velocities and orientations are in the system's frame; ages
// and lifetimes in seconds; colours 0xAARRGGBB. Main thread only (or the
// one thread that runs the effect).

#include <cstdint>

#include "effects/module.h"

class CFloatBase;

enum EParticleAttribute : int32_t {
  eAttr_Position = 0,
  eAttr_Velocity = 1,
  eAttr_InitialSize = 2,
  eAttr_CurrentSize = 3,
  eAttr_Age = 4,
  eAttr_Lifetime = 5,
  eAttr_Orientation = 6,
  eAttr_RotationRate = 7,
  eAttr_Color = 8,
  eAttr_InitialAnimationFrame = 9,
  eAttr_CurrentAnimationFrame = 10,
  eAttr_ChildEffectHandle = 11,
  eAttr_DeformableModelInstance = 12,
  eAttr_PreviousPosition = 13,
  eAttr_Count = 14,
};

/// One entry of the attribute table.
struct SParticleAttributeInfo {
  const char* typeName;
  const char* name;
  int32_t size;  ///< bytes; attribute 12's is the registered model type's
};

/// The attribute table, by EParticleAttribute.
const SParticleAttributeInfo& getParticleAttribute(int32_t attribute);

/// Hook flags of particle modules.
enum EParticleHook : uint8_t {
  eHook_Finish = 0x01,      ///< after every process, when a particle is left
  eHook_Emit = 0x02,        ///< at the start of every process unless Released
  eHook_StepBefore = 0x04,  ///< before the motion integration
  eHook_StepAfter = 0x08,   ///< after the motion integration
  eHook_Init = 0x10,        ///< when a particle is created
  eHook_PostInit = 0x20,    ///< after every init of a new particle
  eHook_Kill = 0x40,        ///< when a particle dies or is released
  eHook_KeepOrder = 0x80,   ///< no call: the system keeps emission order
};

/// An instance's particle buffer: header, then capacity records.
struct SParticleBuffer {
  uint32_t capacity;
  uint32_t count;

  uint8_t* records() { return reinterpret_cast<uint8_t*>(this + 1); }
};

static_assert(sizeof(SParticleBuffer) == 8, "a particle buffer header is two 32-bit words");

/// How records hold attribute 12. alignment at most 8; every function must
/// be given.
struct SParticleModelType {
  int32_t size;
  int32_t alignment;
  void (*construct)(void* slot);              ///< a new, empty model instance
  void (*moveConstruct)(void* to, void* from);  ///< to is raw memory; from stays valid
  void (*destroy)(void* slot);
};

/// Registers the model type; returns the previous one.
SParticleModelType setParticleModelType(const SParticleModelType& type);

class CParticleSystem;

/// The base of every module that may be a child of a particle system. Its
/// hooks do nothing; the capacity queries answer null (no such variable).
class CParticleSystemModule : public CPyrolumeModule {
 public:
  virtual void finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) {}
  virtual void emit(CEffectInstance& instance, SParticleBuffer* buffer, float dt) {}
  virtual void stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) {}
  virtual void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) {}
  virtual void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) {}
  virtual void postInitParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) {}
  virtual void killParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) {}
  void renderModule(void* renderContext, CEffectInstance& instance) override {}

  // What the initial capacity rule reads (Lifetime: the lifetime; Emitter:
  // its mode, 0 continuous or 1 random bursts, and the three variables).
  virtual CFloatBase* getLifetimeVariable() const { return nullptr; }
  virtual int32_t getEmissionMode() const { return -1; }
  virtual CFloatBase* getEmissionRate() const { return nullptr; }
  virtual CFloatBase* getParticlesPerBurst() const { return nullptr; }
  virtual CFloatBase* getTimeBetweenBursts() const { return nullptr; }

  /// The parent particle system (null when the parent is something else).
  CParticleSystem* getParticleSystem() const;

  uint32_t attribMask = 0;
  uint8_t hookFlags = 0;
};

/// True for the types that derive from CParticleSystemModule.
bool isParticleModuleType(int32_t type);

class CParticleSystem final : public CPyrolumeModule {
 public:
  CParticleSystem();
  int32_t getType() const override { return eModule_ParticleSystem; }
  /// Computes the layout and the initial capacity, then caches the children.
  void cache() override;
  void process(float dt, CEffectInstance& instance) override;
  /// A buffer of initialCapacity records; false when the heap has no room.
  bool initInstance(CEffectInstance& instance) override;
  void releaseInstance(CEffectInstance& instance) override;
  int32_t getInstanceMemorySize(const CEffectInstance& instance) const override;
  int32_t getMemorySize() const override { return sizeof(*this); }
  /// The base fields, "particleMemorySize" and the "attribOffset" block
  /// (attribCount 0 to 14); the values read are replaced by cache.
  bool read(CReader& reader, String& error) override;
  bool needsFrame() const override { return true; }

  /// Creates one particle (growing the buffer by a third when full) and runs
  /// the init hooks; null, changing nothing, when the buffer cannot grow.
  /// The buffer may move: fetch it again from the instance afterwards.
  uint8_t* spawnParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt);
  /// Runs the kill hooks and removes the particle: later records move down
  /// (keepOrder) or the last record takes its place.
  void killParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle);
  /// Kills every particle through the kill hooks, in record order; count 0.
  void releaseParticles(CEffectInstance& instance);
  int32_t getParticleCount(const CEffectInstance& instance) const;
  SParticleBuffer* getBuffer(const CEffectInstance& instance) const;

  /// Offset of an attribute in a record; -1 when the record lacks it.
  int32_t getOffset(int32_t attribute) const { return attribOffset[attribute]; }
  bool has(int32_t attribute) const { return attribOffset[attribute] >= 0; }

  int32_t particleMemorySize = -1;
  int32_t attribOffset[eAttr_Count];
  int32_t initialCapacity = 0;
  bool keepOrder = false;

 private:
  void computeLayout();
  void computeInitialCapacity();
  bool grow(CEffectInstance& instance);
  void moveRecord(uint8_t* to, uint8_t* from) const;
  void callKillHooks(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle);

  // Children by hook bit (0x01 ... 0x40), in child order; filled by cache.
  CParticleSystemModule* m_hooked[7][kMaxModuleChildren] = {};
  int32_t m_hookedCount[7] = {};
};
