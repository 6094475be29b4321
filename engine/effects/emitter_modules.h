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
// CSkeletalEmitterModule places particles along the bones of a skinned
// model for one frame at a time: each active bone gets particles at its
// density from its parent's joint to its own, carrying the spacing left over
// into its children, and every particle dies after the next process, so the
// model's particles are rebuilt each frame. It works for an instance that
// follows a whole skinned model instance (attachEffectToModel).
//
// Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/math/xform.h"
#include "effects/particle_system.h"

class CFloatBase;
class CMatrix;
class IDeformableModelAccess;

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

/// Most bones a skeletal emitter describes (and a skinned model has).
constexpr int32_t kMaxSkeletalEmitterBones = 256;
/// Longest model name a skeletal emitter keeps (characters).
constexpr int32_t kSkeletalModelNameLength = 79;
/// The attachment of an instance that follows a whole skinned model instance.
constexpr uint32_t kEffectAttachModel = 2;

/// Makes the instance follow a whole skinned model instance (for skeletal
/// emitters): the model, the owner's position and orientation (null: the
/// origin, no turn). The pointers must outlive the attachment.
void attachEffectToModel(CEffectInstance& instance, IDeformableModelAccess* model, const CVector* ownerPosition,
                         const CMatrix* ownerMatrix);

/// Loads a skinned model by file name for the older skeletal-emitter form,
/// giving its skeleton's bone count; false with a reason when it cannot.
using SkeletalModelLoader = bool (*)(const char* fileName, int32_t& boneCount, String& error);
/// Sets the loader (the skinned models give theirs); returns the previous.
/// Without one, files of the older form do not read.
SkeletalModelLoader setSkeletalModelLoader(SkeletalModelLoader loader);

class CSkeletalEmitterModule final : public CParticleSystemModule {
 public:
  CSkeletalEmitterModule();
  int32_t getType() const override { return eModule_SkeletalEmitter; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  /// "modelName" and "boneCount" (at most 256) from version 28, else the
  /// model of "dfmInstance"; the bones (one block each from version 27, else
  /// "activeBone_%d", "boneRadius_%d" and "particleSpacing").
  bool read(CReader& reader, String& error) override;
  /// Takes the slot for the model instance last emitted from.
  bool initInstance(CEffectInstance& instance) override;
  int32_t getInstanceMemorySize(const CEffectInstance& instance) const override { return sizeof(void*); }
  void emit(CEffectInstance& instance, SParticleBuffer* buffer, float dt) override;
  /// New particles get their values in emit.
  void initParticle(CEffectInstance&, SParticleBuffer*, float, uint8_t*) override {}
  /// Kills every particle older than one process.
  void finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) override;

  /// The model instance last emitted from; null before.
  IDeformableModelAccess* getLastModel(CEffectInstance& instance) const;

  char modelName[kSkeletalModelNameLength + 1] = {};
  int32_t boneCount = 0;
  bool activeBone[kMaxSkeletalEmitterBones];
  float boneRadius[kMaxSkeletalEmitterBones];
  float boneDensity[kMaxSkeletalEmitterBones];
};

/// Registers the makers of the emitter types with the module factory.
void registerEmitterModules();
