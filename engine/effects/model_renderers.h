#pragma once

// The model renderers: a 3D model at every particle of their system.
// CModelRendererModule draws one rigid model (debris, leaves, pebbles) at
// each particle; CDeformableModelRendererModule gives every particle its
// own skinned model instance playing an animation. Both orient each model
// by the quad renderer's rule (without turning toward the camera) and draw
// it through the immediate-mode matrix stack.
//
// A particle's skinned model instance lives on the heap and its record
// holds the pointer (registered as the particle model type by
// registerModelRenderers), so records move as plain words and the instance
// never moves. Main thread only (or the one thread that runs the effect).

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "effects/particle_system.h"
#include "scene/model_instance.h"
#include "skinned/deformable_model_instance.h"

class CVectorBase;

/// Where one particle's model sits: rotation R and world position P (the
/// pivot already taken off).
struct SParticlePlacement {
  CMatrix rotation;
  CVector position;
};

/// Places a particle's model: R by the quad renderer's rule for the
/// renderer frame, P the particle's world position less R × pivot (the
/// pivot evaluated at the particle's normalised age, in model units; the
/// built-in zero vector moves nothing).
SParticlePlacement placeParticleModel(const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                                      uint8_t* particle, const CEffectInstance& instance, CVectorBase* pivotPos);

class CModelRendererModule final : public CParticleSystemModule {
 public:
  CModelRendererModule();
  int32_t getType() const override { return eModule_ModelRenderer; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  /// Caches the named model (errors dropped).
  void cache() override;
  uint32_t getRenderFlags() const override { return lightingMode > 0 ? 2u : 66u; }
  /// The model's box placed at every particle (widened by the pivot's
  /// length); empty without particles or model; a box more than 1,000,000
  /// wide (or not valid) collapses to the point (0, 0, 0).
  void getBounds(CBoundingBox& out, CEffectInstance& instance) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  /// Draws the model at every particle in passes of kind 0 and 3, in
  /// others only when lit. renderContext is an SRenderContext.
  void renderModule(void* renderContext, CEffectInstance& instance) override;
  /// Releases the model.
  ~CModelRendererModule() override;

  CModelInstance modelInstance;
  CVectorBase* pivotPos;
  int32_t lightingMode = 0;
};

class CDeformableModelRendererModule final : public CParticleSystemModule {
 public:
  CDeformableModelRendererModule();
  int32_t getType() const override { return eModule_DeformableModelRenderer; }
  int32_t getMemorySize() const override { return sizeof(*this); }
  bool read(CReader& reader, String& error) override;
  /// Loads the template's model (errors dropped).
  void cache() override;
  uint32_t getRenderFlags() const override { return lightingMode > 0 ? 2u : 66u; }
  void getBounds(CBoundingBox& out, CEffectInstance& instance) override;
  void forgetVariable(const CPyrolumeVariable* variable) override;
  void renderModule(void* renderContext, CEffectInstance& instance) override;
  /// The particle's instance loads the template's model and plays animName
  /// (nothing when the skeleton lacks it).
  void initParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt, uint8_t* particle) override;
  /// Advances and poses every particle's model by its own time step.
  void stepAfter(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) override;
  /// Lets the particle's model go at once.
  void killParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) override;

  CDeformableModelInstance templateModel;
  String animName;
  CVectorBase* pivotPos;
  int32_t lightingMode = 0;
};

/// The skinned model instance a particle record holds (null when the system
/// has none).
CDeformableModelInstance* particleModel(const CParticleSystem* system, uint8_t* particle);

/// Registers both renderers with the module factory and the heap-held
/// skinned instance as the particle model type.
void registerModelRenderers();

/// The skeletal emitters' loader for their older file form: loads the named
/// skinned model through the skinned-model cache, gives its bone count and
/// lets the model go; false with a reason when it does not load.
bool loadSkinnedModelBones(const char* fileName, int32_t& boneCount, String& error);
