/*
 * Draws a 3D model at each particle of a system: one rigid model shared by all of them, or a
 * skinned instance owned by each record. Reading a file fills in the names, pivot and lighting
 * mode, cache loads the module's model, and drawing and bounds then walk the records. A skinned
 * instance is created empty with its slot, gets its model in initParticle, moves on in stepAfter,
 * drops the model in killParticle and is deleted with the slot. Both renderers share the
 * placement, bounds and pass rules.
 */
#include "effects/model_renderers.h"

#include <cstring>
#include <new>

#include "anim/skeleton.h"
#include "base/math/bounding_box.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/lifetime_modules.h"
#include "effects/quad_renderer.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"
#include "render/mini3d.h"
#include "scene/render_context.h"

namespace {

// A failed allocation comes back as null here, not as an exception.
CPyrolumeModule* makeModelRenderer() { return new (std::nothrow) CModelRendererModule; }
CPyrolumeModule* makeDeformableModelRenderer() { return new (std::nothrow) CDeformableModelRendererModule; }

// A record's attribute 12 holds a pointer to a heap instance: moving a
// record moves the pointer and the instance stays where it is.
void constructModelSlot(void* slot) {
  // The slot owns this instance until destroyModelSlot deletes it. It starts without a model;
  // initParticle loads one later.
  auto* model = new CDeformableModelInstance;
  std::memcpy(slot, &model, sizeof(model));
}
// The source is cleared so that exactly one slot owns the instance; otherwise destroying both
// would delete it twice. The target is overwritten without a delete, so it must not own an
// instance when this is called.
void moveModelSlot(void* to, void* from) {
  std::memcpy(to, from, sizeof(CDeformableModelInstance*));
  std::memset(from, 0, sizeof(CDeformableModelInstance*));
}
void destroyModelSlot(void* slot) {
  CDeformableModelInstance* model = nullptr;
  std::memcpy(&model, slot, sizeof(model));
  delete model;
  // With the pointer cleared, destroying the same slot again only deletes null, which does
  // nothing.
  std::memset(slot, 0, sizeof(model));
}

// The template is read by name only: the model itself is loaded when the
// effect is cached, so a model missing at read time does not fail the file.
class CTemplateName final : public IPropertySkinnedModel {
 public:
  explicit CTemplateName(CDeformableModelInstance& model) : m_model(model) {}
  bool loadModel(const char* fileName, String& error) override {
    // A name of 79 characters passes. One of 80 fails with a reason and leaves the instance
    // untouched.
    if (std::strlen(fileName) >= 80) {
      error.sprintf("dfmInstance '%s' is longer than 79 characters", fileName);
      return false;
    }
    m_model.loadModel(fileName);
    return true;
  }
  const char* getModelName() const override { return m_model.getModelName(); }

 private:
  // Only a reference is held, so the instance must outlive this adapter. In read the adapter is a
  // local and the instance a member of the module.
  CDeformableModelInstance& m_model;
};

// The pass kind is taken from the first four bytes of the context, so it has to stay the first
// field there. Kinds 0 and 3 draw with any lighting mode; a pass of kind 4 draws only when the
// mode is not 0.
bool passDraws(const void* renderContext, int32_t lightingMode) {
  uint32_t kind = 0;
  std::memcpy(&kind, renderContext, sizeof(kind));
  return kind == 0 || kind == 3 || lightingMode != 0;
}

// The model's box at every particle, widened by the pivot's reach.
void placedBounds(CBoundingBox& out, const CBoundingBox& box, const CParticleSystem* system,
                  CEffectInstance& instance, CVectorBase* pivotPos) {
  // The result is only ever grown in the loop, so callers must empty it first.
  const SParticleBuffer* buffer = system->getBuffer(instance);
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  // The built-in zero vector is recognised by its address, which saves evaluating a pivot that
  // moves nothing.
  const bool pivoted = pivotPos != builtinZeroVector();
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = const_cast<SParticleBuffer*>(buffer)->records() + static_cast<size_t>(i) * system->particleMemorySize;
    const CEulerAngles angles = system->has(eAttr_Orientation) ? particleAttr<CEulerAngles>(system, p, eAttr_Orientation)
                                                               : CEulerAngles(0.0f, 0.0f, 0.0f);
    CXform local;
    local.setPosEuler(particleAttr<CVector>(system, p, eAttr_Position), angles);
    CXform placed;
    // The particle's own turn and position apply first, then the system frame's transform to the
    // world.
    CXform::concatenate(placed, local, toWorld);
    CBoundingBox moved;
    moved.setTransformed(box, placed);
    if (pivoted) {
      CVector pivot;
      pivotPos->evaluate(pivot, normalisedAge(system, p), &instance);
      // The pivot turns with the model, so its length is used: it covers the shift in every
      // direction. A pivot of (0, 1, 0) widens the box by 1 however the particle is turned.
      moved.expand(pivot.length());
    }
    out.includeBox(moved);
  }
  // Comparisons with NaN are false, so a box spoiled by a NaN position counts as not valid and
  // collapses as well. The size limit is measured along x.
  const bool valid = out.min.x <= out.max.x && out.min.y <= out.max.y && out.min.z <= out.max.z;
  if (!valid || out.max.x - out.min.x > 1000000.0f) {
    out.min = CVector(0.0f, 0.0f, 0.0f);
    out.max = CVector(0.0f, 0.0f, 0.0f);
  }
}

// Keys that a file version lacks are not asked for, and the defaults from the constructor stay.
// Version 32 reads both, version 20 reads the pivot and keeps lighting mode 0, and version 12
// reads neither.
bool readModelRendererTail(CEffect* effect, CReader& reader, CVectorBase*& pivotPos, int32_t& lightingMode,
                           String& error) {
  const int32_t version = getEffectFileVersion();
  if (version >= 19 && !readVectorReference(effect, "pivotPos", reader, pivotPos, error)) return false;
  return version < 24 || reader.readInt("lightingMode", lightingMode, error);
}

}  // namespace

SParticlePlacement placeParticleModel(const CPyrolumeRefFrame* rendererFrame, const CParticleSystem* system,
                                      uint8_t* particle, const CEffectInstance& instance, CVectorBase* pivotPos) {
  SParticlePlacement out;
  CVector camera;
  CMini3D::getCameraPosition(&camera.x);
  // The rotation follows the renderer's frame, while the position below goes through the system's
  // frame; the two can differ.
  particleOrientation(out.rotation, rendererFrame, system, particle, instance, camera, 0, 0);
  CXform::transformPoint(out.position, particleAttr<CVector>(system, particle, eAttr_Position),
                         getFrameState(instance, system->frame)->toWorld);
  if (pivotPos != builtinZeroVector()) {
    CVector pivot;
    pivotPos->evaluate(pivot, normalisedAge(system, particle), &instance);
    CVector turned;
    // The pivot is given in model units, so it is turned with the model before it is taken off.
    // With no rotation, a particle at (2, 3, 4) and a pivot of (0, 1, 0) place the model at (2, 2,
    // 4).
    out.rotation.multiplyVector(turned, pivot);
    out.position -= turned;
  }
  return out;
}

CDeformableModelInstance* particleModel(const CParticleSystem* system, uint8_t* particle) {
  // The offset is used only after the system is known to have the attribute. The record keeps
  // ownership of the returned instance.
  if (!system->has(eAttr_DeformableModelInstance)) return nullptr;
  CDeformableModelInstance* model = nullptr;
  std::memcpy(&model, particle + system->attribOffset[eAttr_DeformableModelInstance], sizeof(model));
  return model;
}

// The pivot starts at the built-in zero vector, not at null, because the code that uses it
// evaluates it without a null test. Position and orientation are needed to place the model; age
// and lifetime give the normalised age for the pivot.
CModelRendererModule::CModelRendererModule() : pivotPos(builtinZeroVector()) {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Age) | (1u << eAttr_Lifetime) | (1u << eAttr_Orientation);
  flags |= kModuleFlagDraws;
}

bool CModelRendererModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  if (!reader.readModelRef("modelInstance", modelInstance, error)) return false;
  return readModelRendererTail(effect, reader, pivotPos, lightingMode, error);
}

void CModelRendererModule::cache() {
  // An empty name is allowed and leaves the renderer without a model, in which case it draws
  // nothing.
  if (modelInstance.modelName[0] != '\0') {
    String error;
    modelInstance.cache(&error, nullptr, 0);
  }
  CParticleSystemModule::cache();
}

void CModelRendererModule::getBounds(CBoundingBox& out, CEffectInstance& instance) {
  // The box is emptied before the early returns, so the caller gets an empty box and not its old
  // contents.
  out.setEmpty();
  const CParticleSystem* system = getParticleSystem();
  if (system == nullptr || system->getParticleCount(instance) == 0 || !modelInstance.hasModel()) return;
  placedBounds(out, modelInstance.getBounds(), system, instance, pivotPos);
}

void CModelRendererModule::renderModule(void* renderContext, CEffectInstance& instance) {
  if (renderContext == nullptr || !passDraws(renderContext, lightingMode)) return;
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr || system->getParticleCount(instance) == 0 || !modelInstance.hasModel()) return;
  SModelRenderFlags drawFlags;
  drawFlags.init();
  SParticleBuffer* buffer = system->getBuffer(instance);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
    const SParticlePlacement at = placeParticleModel(frame, system, p, instance, pivotPos);
    // Each push is matched by a pop in the same pass of the loop, so one particle's placement
    // never carries over to the next.
    CMini3D::pushTransform(&at.rotation.m[0][0], &at.position.x);
    modelInstance.renderWithContext(static_cast<const SRenderContext*>(renderContext), drawFlags);
    CMini3D::popMatrix();
  }
}

// Going back to the zero vector keeps later draws from evaluating a variable that is no longer
// there.
void CModelRendererModule::forgetVariable(const CPyrolumeVariable* variable) {
  if (pivotPos == variable) pivotPos = builtinZeroVector();
}

CModelRendererModule::~CModelRendererModule() { modelInstance.releaseModel(); }

CDeformableModelRendererModule::CDeformableModelRendererModule() : animName("NULL"), pivotPos(builtinZeroVector()) {
  // The model instance bit asks the system for the slot that holds each particle's pointer;
  // without it particleModel gives null. The hook flags name the three hooks overridden below and
  // must be kept in step with them.
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Age) | (1u << eAttr_Lifetime) | (1u << eAttr_Orientation) |
               (1u << eAttr_DeformableModelInstance);
  hookFlags = eHook_StepAfter | eHook_Init | eHook_Kill;
  flags |= kModuleFlagDraws;
}

bool CDeformableModelRendererModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  CTemplateName name(templateModel);
  if (!reader.readSkinnedModel("dfmInstance", name, error) || !reader.readString("animName", animName, error)) {
    return false;
  }
  return readModelRendererTail(effect, reader, pivotPos, lightingMode, error);
}

void CDeformableModelRendererModule::cache() {
  if (templateModel.getModelName()[0] != '\0') {
    String error;
    templateModel.reloadModel(1, error, 0);
  }
  CParticleSystemModule::cache();
}

void CDeformableModelRendererModule::initParticle(CEffectInstance&, SParticleBuffer*, float, uint8_t* particle) {
  if (templateModel.getModelName()[0] == '\0') return;
  CDeformableModelInstance* model = particleModel(getParticleSystem(), particle);
  if (model == nullptr) return;
  // This sets the name and the reload below fetches the model. Any failure from here on leaves the
  // particle alive, either with no model or with one that plays nothing.
  model->loadModel(templateModel.getModelName());
  String error;
  if (!model->reloadModel(1, error, 0) || model->getModel() == nullptr) return;
  CSkeleton* skeleton = model->getModel()->getSkeleton();
  if (skeleton == nullptr) return;
  const int32_t animation = skeleton->findAnimation(animName.c_str());
  // A negative index means that the skeleton has no animation of that name.
  if (animation >= 0) model->playAnimation(animation, 0.0f, -1.0f, 0);
}

void CDeformableModelRendererModule::stepAfter(CEffectInstance&, SParticleBuffer* buffer, const float* steps,
                                               uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  for (uint32_t i = 0; i < buffer->count; ++i) {
    CDeformableModelInstance* model = particleModel(system, first + static_cast<size_t>(i) * system->particleMemorySize);
    if (model == nullptr || model->getModel() == nullptr) continue;
    // The steps run parallel to the records, so steps[i] belongs to record i. Time has to advance
    // before the bones are posed, or the pose would lag one step behind.
    model->advance(steps[i]);
    model->updateBones();
  }
}

void CDeformableModelRendererModule::killParticle(CEffectInstance&, SParticleBuffer*, uint8_t* particle) {
  CDeformableModelInstance* model = particleModel(getParticleSystem(), particle);
  // Only the model is let go here. The empty instance stays in its slot until the slot is
  // destroyed.
  if (model != nullptr) model->setModel(nullptr);
}

void CDeformableModelRendererModule::getBounds(CBoundingBox& out, CEffectInstance& instance) {
  out.setEmpty();
  const CParticleSystem* system = getParticleSystem();
  if (system == nullptr || system->getParticleCount(instance) == 0 || templateModel.getModel() == nullptr) return;
  // The template's box stands in for every particle's model, whatever pose each one is in.
  placedBounds(out, templateModel.getBoundingBox(), system, instance, pivotPos);
}

void CDeformableModelRendererModule::renderModule(void* renderContext, CEffectInstance& instance) {
  if (renderContext == nullptr || !passDraws(renderContext, lightingMode)) return;
  CParticleSystem* system = getParticleSystem();
  if (system == nullptr || system->getParticleCount(instance) == 0 || templateModel.getModel() == nullptr) return;
  const SModelDrawParams params;
  SParticleBuffer* buffer = system->getBuffer(instance);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = buffer->records() + static_cast<size_t>(i) * system->particleMemorySize;
    CDeformableModelInstance* model = particleModel(system, p);
    // A particle whose own load failed is skipped, and the others still draw.
    if (model == nullptr || model->getModel() == nullptr) continue;
    const SParticlePlacement at = placeParticleModel(frame, system, p, instance, pivotPos);
    CMini3D::pushTransform(&at.rotation.m[0][0], &at.position.x);
    model->drawWithParams(renderContext, params);
    CMini3D::popMatrix();
  }
}

void CDeformableModelRendererModule::forgetVariable(const CPyrolumeVariable* variable) {
  if (pivotPos == variable) pivotPos = builtinZeroVector();
}

bool loadSkinnedModelBones(const char* fileName, int32_t& boneCount, String& error) {
  CDeformableModelInstance model;
  if (!model.loadModel(fileName, error) || model.getModel() == nullptr) {
    // The general message is written only when the loader gave no reason of its own. On failure
    // boneCount keeps its old value.
    if (error.c_str()[0] == '\0') error.sprintf("Can't load skinned model '%s'", fileName);
    return false;
  }
  boneCount = model.getModel()->getBoneCount();
  model.setModel(nullptr);
  return true;
}

void registerModelRenderers() {
  setModuleMaker(eModule_ModelRenderer, &makeModelRenderer);
  setModuleMaker(eModule_DeformableModelRenderer, &makeDeformableModelRenderer);
  // Size and alignment are those of the pointer, since that is all a record stores.
  setParticleModelType({static_cast<int32_t>(sizeof(CDeformableModelInstance*)),
                        static_cast<int32_t>(alignof(CDeformableModelInstance*)), &constructModelSlot, &moveModelSlot,
                        &destroyModelSlot});
}
