// Binding, layers, animation requests and the per-frame advance of a skinned
// model instance.
//
// The advance walks each active layer in priority order in at most ten steps
// per call: a step ends at the next event, at the animation's end (where the
// layer holds, loops or chains) or when the time is spent. While a layer
// blends, its previous animation runs on beside the current one and fades by
// the blend rate; only layer 0 feeds the accumulated root motion.

#include "skinned/deformable_model_instance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_cache.h"

namespace {

// Cuts text that is too long to capacity - 1 characters without reporting it and always ends it
// with a zero; null becomes "". text must not point into out, because snprintf does not allow its
// source and destination to overlap.
void copyBounded(char* out, int32_t capacity, const char* text) {
  std::snprintf(out, size_t(capacity), "%s", text != nullptr ? text : "");
}

}  // namespace

CDeformableModelInstance::CDeformableModelInstance() : m_poser(&getDefaultPoser()) {
  // The member array has no initializer of its own, so the parts start visible through this fill.
  std::memset(m_partVisible, 1, sizeof m_partVisible);
  m_bounds = CBoundingBox(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f));
  m_bindBounds = m_bounds;
}

CDeformableModelInstance::~CDeformableModelInstance() {
  // The release goes through setSkeleton(nullptr), which resets all layer slots, so the skeleton,
  // bones, materials and model reference are gone before the overlays drop the material references
  // they hold themselves.
  release();
  for (SAnimLayer& layer : m_layers) {
    freeSavedPose(layer.savedPose);
    layer.savedPose = nullptr;
  }
  for (SModelOverlay& overlay : m_overlays) {
    if (overlay.material != nullptr) CMaterialCache::removeReference(overlay.material);
    overlay.material = nullptr;
  }
}

// ---------------------------------------------------------------- binding

void CDeformableModelInstance::loadModel(const char* name) {
  // Stored even when no model is bound, since reloadModel looks the model up by this name. A name
  // over 79 characters is cut silently here; the overload with an error text rejects it first.
  copyBounded(m_modelName, sizeof m_modelName, name);
  if (m_model != nullptr) {
    CDeformableModel* old = m_model;
    // The model's reference is dropped last, after the skeleton, bone arrays and materials
    // obtained through it have been let go.
    setSkeleton(nullptr);
    freeBones();
    releaseMaterials();
    m_boneCount = 0;
    m_model = nullptr;
    old->removeReference(0);
  }
  std::memset(m_partVisible, 1, sizeof m_partVisible);
  // Makes the next setModel compute bounds for the new model; with the flag clear it would carry
  // over the old box.
  m_boundsDirty = true;
  m_matrixState = -1;
}

bool CDeformableModelInstance::loadModel(const char* fileName, String& error) {
  // The buffer holds 80 bytes with the ending zero: a name of 79 characters passes, one of 80 is
  // refused, and the current model is then left untouched.
  if (fileName != nullptr && std::strlen(fileName) >= sizeof m_modelName) {
    error = String::makeFormatted("CDeformableModelInstance::loadModel - model name '%s' is longer than %d characters",
                 fileName, int32_t(sizeof m_modelName) - 1);
    return false;
  }
  loadModel(fileName);
  // An instance without a model writes its name as "", so reading that
  // back leaves it without one rather than looking for a file called "".
  if (fileName == nullptr || fileName[0] == '\0') return true;
  // The old model is already dropped at this point, so a failed reload leaves the new name stored
  // and no model bound.
  return reloadModel(1, error, 0);
}

bool CDeformableModelInstance::reloadModel(uint32_t textureFlags, String& error, uint32_t cacheFlags) {
  CDeformableModel* model = CDeformableModelCache::getModel(m_modelName, int32_t(textureFlags), &error, int32_t(cacheFlags));
  // A failed lookup returns before setModel, so whatever was bound stays bound.
  if (model == nullptr) return false;
  setModel(model);
  // setModel has taken the instance's own reference, so the one that came with getModel is given
  // back here.
  CDeformableModelCache::removeReference(model, false);
  for (int32_t i = 0; i < m_materialCount; ++i) {
    if (m_materials[i] == nullptr) continue;
    // The first material that fails ends the loop with false, but the model stays bound and the
    // later materials are not cached by this call.
    if (!m_materials[i]->cache(&error, nullptr)) return false;
  }
  return true;
}

void CDeformableModelInstance::setModel(CDeformableModel* model) {
  // The new reference is taken before the old one is dropped at the end, so binding the same model
  // again cannot release it halfway through.
  if (model != nullptr) model->addReference();
  CDeformableModel* old = m_model;
  releaseMaterials();
  m_model = model;
  if (model == nullptr) {
    setSkeleton(nullptr);
    freeBones();
    m_boneCount = 0;
  } else {
    // The order matters: the bone count is read from the new skeleton, allocBones sizes its arrays
    // from that count and from m_model, and updateBones writes into those arrays using the layers
    // that setSkeleton rebuilt.
    setSkeleton(model->getSkeleton());
    m_boneCount = m_skeleton->getBoneCount();
    allocBones();
    resetBaseLayer();
    updateBones();
    if (m_boundsDirty) {
      // The bounds are measured from the posed matrices and the visible parts, so the matrices
      // must be current first.
      updateBoneMatrices();
      model->computeBounds(m_bounds, m_boneMatrices, m_partVisible);
      m_boundsDirty = false;
    }
    m_bindBounds = m_bounds;
    for (int32_t i = 0; i < m_materialCount; ++i) {
      m_materials[i] = model->getMaterial(i);
      // Each filled slot holds a reference of its own, which releaseMaterials later gives back.
      // Slots may stay null, so users of the array test for it.
      if (m_materials[i] != nullptr) CMaterialCache::addReference(m_materials[i]);
    }
  }
  if (old != nullptr) old->removeReference(0);
}

void CDeformableModelInstance::freeBones() {
  std::free(m_boneStates);
  std::free(m_boneMatrices);
  std::free(m_bindRecords);
  m_boneStates = nullptr;
  m_boneMatrices = nullptr;
  m_bindRecords = nullptr;
  // With the arrays gone no matrix is valid, so the state returns to all dirty.
  m_matrixState = -1;
}

void CDeformableModelInstance::releaseMaterials() {
  for (int32_t i = 0; i < m_materialCount; ++i)
    if (m_materials[i] != nullptr) CMaterialCache::removeReference(m_materials[i]);
  delete[] m_materials;
  m_materials = nullptr;
  m_materialCount = 0;
}

void CDeformableModelInstance::allocBones() {
  freeBones();
  // m_boneDirty is a fixed array of kMaxBones entries, so a larger skeleton would not fit it.
  if (m_boneCount > kMaxBones)
    fatalError("CDeformableModelInstance boneCount of %d exceeds MAX_BONES limit of %d", m_boneCount,
               kMaxBones);
  // At least one element is requested, because malloc of zero bytes may return null and would then
  // be taken for running out of memory.
  const size_t count = size_t(m_boneCount > 0 ? m_boneCount : 1);
  m_boneStates = static_cast<SBoneState*>(std::malloc(count * sizeof(SBoneState)));
  m_boneMatrices = static_cast<CXform*>(std::malloc(count * sizeof(CXform)));
  m_bindRecords = static_cast<SBoneState*>(std::malloc(count * sizeof(SBoneState)));
  if (m_boneStates == nullptr || m_boneMatrices == nullptr || m_bindRecords == nullptr)
    fatalError("Out of memory");
  const CVector* offsets = m_model != nullptr ? m_model->getBoneOffsets() : nullptr;
  for (int32_t i = 0; i < m_boneCount; ++i) {
    m_boneStates[i].setRest();
    m_bindRecords[i].setRest();
    // A bind record is the rest state with the model's offset for that bone as its translation;
    // without offsets it stays plain rest.
    if (offsets != nullptr) m_bindRecords[i].translation = offsets[i];
    m_boneMatrices[i].setIdentity();
  }
  // The single flags can be cleared because m_matrixState of -1 already declares every matrix
  // dirty.
  std::memset(m_boneDirty, 0, sizeof m_boneDirty);
  m_matrixState = -1;
  // Must run before m_materialCount changes, since the old count tells how many references to give
  // back. The new slots start null and are filled by setModel.
  releaseMaterials();
  m_materialCount = m_model != nullptr ? m_model->getMaterialCount() : 0;
  if (m_materialCount > 0) {
    m_materials = new CMaterialGen3*[size_t(m_materialCount)];
    for (int32_t i = 0; i < m_materialCount; ++i) m_materials[i] = nullptr;
  }
}

// Changing the skeleton discards all layers, because their animation indices and bone sets belong
// to the old one. The new reference is taken before the old is dropped, so passing the current
// skeleton works as a full layer reset.
void CDeformableModelInstance::setSkeleton(CSkeleton* skeleton) {
  if (skeleton != nullptr) skeleton->addReference();
  CSkeleton* old = m_skeleton;
  m_skeleton = skeleton;
  m_variables.parent = nullptr;
  m_variables.count = 0;
  // Runs over all four slots, not just those in use, and frees any saved pose on the way.
  for (int32_t i = 0; i < kMaxAnimLayers; ++i) resetLayer(i);
  m_layerCount = 0;
  // addLayer reads the skeleton through getSkeletonPtr, so m_skeleton has to be set already. With
  // null no layer is added and advance has nothing to walk.
  if (skeleton != nullptr) addLayer(0.0f, -1, "Full Model", kLayerFull);
  if (old != nullptr) old->removeReference();
}

CSkeleton* CDeformableModelInstance::getSkeletonPtr() const {
  if (m_skeleton == nullptr) fatalError("CDeformableModelInstance::getSkeletonPtr - Invalid skeleton pointer");
  return m_skeleton;
}

void CDeformableModelInstance::release() {
  CDeformableModel* old = m_model;
  setSkeleton(nullptr);
  freeBones();
  releaseMaterials();
  m_boneCount = 0;
  m_model = nullptr;
  if (old != nullptr) old->removeReference(1);
}

void CDeformableModelInstance::setPoser(IDeformableModelPoser* poser) {
  // m_poser is never left null, so the advance calls it without a test.
  m_poser = poser != nullptr ? poser : &getDefaultPoser();
}

bool CDeformableModelInstance::replaceMaterialByName(const char* oldName, const char* newName) {
  for (int32_t i = 0; i < m_materialCount; ++i) {
    CMaterialGen3* old = m_materials[i];
    if (old == nullptr || strcmpNoCase(old->name, oldName) != 0) continue;
    String error;
    CMaterialGen3* replacement = CMaterialCache::getMaterial(newName, kSkinnedGeometryKind, &error);
    // A replacement that cannot be found leaves the old material in its slot; the error text is
    // not passed on.
    if (replacement == nullptr) return false;
    // The reference that came with getMaterial becomes the slot's own, so none is added here.
    m_materials[i] = replacement;
    CMaterialCache::removeReference(old);
    return true;
  }
  return false;
}

void CDeformableModelInstance::setMaterial(int32_t index, CMaterialGen3* material) {
  if (index < 0 || index >= m_materialCount) return;
  // The new reference first: the slot may already hold the last one.
  if (material != nullptr) CMaterialCache::addReference(material);
  if (m_materials[index] != nullptr) CMaterialCache::removeReference(m_materials[index]);
  m_materials[index] = material;
}

void CDeformableModelInstance::copyModelMaterials() {
  if (m_model == nullptr) return;
  // Bounded by both counts, as the instance's list and the model's list are separate arrays.
  for (int32_t i = 0; i < m_materialCount && i < m_model->getMaterialCount(); ++i) {
    CMaterialGen3* own = m_model->getMaterial(i);
    if (own != nullptr) CMaterialCache::addReference(own);
    if (m_materials[i] != nullptr) CMaterialCache::removeReference(m_materials[i]);
    m_materials[i] = own;
  }
}

void CDeformableModelInstance::releaseTextures(bool flag) {
  // Textures belong to the texture cache; a material only keeps the state
  // its owner asks for.
  if (m_model == nullptr) return;
  // Walks the model's shared materials, not the instance's slots: a material put in by setMaterial
  // is not reached, and other instances of the same model are affected too.
  for (int32_t i = 0; i < m_model->getMaterialCount(); ++i)
    if (CMaterialGen3* material = m_model->getMaterial(i)) material->setTextureCacheState(flag ? 1 : 0);
}

// ----------------------------------------------------------------- layers

int32_t CDeformableModelInstance::addLayer(float priority, int32_t rootBone, const char* name, int32_t kind) {
  // The index returned is the slot in m_layers and stays fixed; the place in the priority order is
  // kept apart in m_layerOrder.
  if (m_layerCount >= kMaxAnimLayers) return -1;
  const int32_t index = m_layerCount;
  int32_t position = 0;
  while (position < m_layerCount && !(m_layers[m_layerOrder[position]].priority > priority)) ++position;
  for (int32_t i = m_layerCount; i > position; --i) m_layerOrder[i] = m_layerOrder[i - 1];
  m_layerOrder[position] = uint8_t(index);
  ++m_layerCount;
  // Comes before the fields below are set, since the reset puts priority and kind back to their
  // defaults.
  resetLayer(index);
  SAnimLayer& layer = m_layers[index];
  layer.priority = priority;
  layer.boneSet.init(getSkeletonPtr(), rootBone);
  layer.variables.parent = &m_variables;
  layer.variables.count = 0;
  layer.previousVariables.parent = &m_variables;
  layer.previousVariables.count = 0;
  copyBounded(layer.name, sizeof layer.name, name);
  layer.kind = kind;
  return index;
}

// Ends a blend at once. previousWeight, previousFlags and previousVariables keep old values;
// startAnimation writes them again before it sets blendFactor above 0.
void CDeformableModelInstance::clearPreviousState(SAnimLayer& layer) {
  freeSavedPose(layer.savedPose);
  layer.savedPose = nullptr;
  layer.blendFactor = 0.0f;
  layer.blendRate = 0.0f;
  layer.previousAnimation = -1;
  layer.previousFrame = -1.0f;
  layer.previousMirror = 0;
  layer.previousSecondAnimation = -1;
  layer.previousSecondFrame = 0.0f;
}

void CDeformableModelInstance::resetLayer(int32_t index) {
  SAnimLayer& layer = m_layers[index];
  layer.frame = 0.0f;
  layer.weight = 1.0f;
  layer.eventIndex = 0;
  layer.animation = 0;
  layer.mirror = 0;
  layer.secondAnimation = -1;
  layer.secondFrame = 0.0f;
  layer.kind = kLayerFull;
  layer.flags = 0;
  clearPreviousState(layer);
  layer.priority = 0.0f;
}

void CDeformableModelInstance::resetBaseLayer() {
  // Cancels the blend of layer 0 and finds its event position again, while its current animation
  // and frame stay as they are.
  if (m_layerCount < 1) return;
  clearPreviousState(m_layers[0]);
  positionEvents(0);
}

void CDeformableModelInstance::resetOtherLayers() {
  for (int32_t i = 1; i < m_layerCount; ++i) {
    SAnimLayer& layer = m_layers[i];
    layer.animation = 0;
    layer.frame = 0.0f;
    layer.eventIndex = 0;
    layer.mirror = 0;
    clearPreviousState(layer);
  }
}

bool CDeformableModelInstance::isLayerActive(int32_t index) const {
  const SAnimLayer& layer = m_layers[index];
  // Animation 0 counts as none, yet a layer fading towards it stays active until the blend has run
  // out.
  return layer.animation >= 1 || layer.blendFactor > 0.0f;
}

// --------------------------------------------------------------- requests

void CDeformableModelInstance::playAnimation(int32_t animation, float startFrame, float blendTime,
                                             int32_t layer) {
  // The fields not set here keep their defaults: weight 1, no flags cleared, mirror mode 0 and
  // capture mode 0.
  SAnimRequest request;
  request.animation = animation;
  request.startFrame = startFrame;
  request.blendTime = blendTime;
  request.layer = layer;
  startAnimation(request);
}

void CDeformableModelInstance::restartAnimation(const SAnimRequest& request) { startAnimation(request); }

const SAnimation* CDeformableModelInstance::getAnimation(int32_t animation) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  // Only a missing skeleton is fatal here; an index out of range gives null, and the callers in
  // this file test for it.
  if (animation < 0 || animation >= skeleton->getAnimationCount()) return nullptr;
  return &skeleton->getAnimation(animation);
}

void CDeformableModelInstance::startAnimation(const SAnimRequest& request) {
  CSkeleton* skeleton = getSkeletonPtr();
  if (request.layer < 0 || request.layer >= m_layerCount)
    fatalError("CDeformableModelInstance::startAnimation - bogus layer %d (%d layers)", request.layer,
               m_layerCount);
  if (request.animation < 0 || request.animation >= skeleton->getAnimationCount())
    fatalError("CDeformableModelInstance::startAnimation - bogus animation %d for skeleton '%s' (%d animations)",
               request.animation, skeleton->getName(), skeleton->getAnimationCount());
  const SAnimation& animation = skeleton->getAnimation(request.animation);
  SAnimLayer& layer = m_layers[request.layer];

  float start = request.startFrame;
  // Frames run from 0 to frameCount - 1: with 31 frames a start of 30 is kept, while 30.5 goes
  // back to 0.
  if (start > float(animation.frameCount - 1)) start = 0.0f;
  // Negative asks for the animation's own blend time, while exactly 0 asks for a straight switch
  // without a blend.
  const float blendTime = request.blendTime < 0.0f ? animation.blendTime : request.blendTime;
  if (blendTime > 0.0f) {
    // Must come before the layer's fields are overwritten, as it freezes the outgoing pose from
    // them.
    captureBlendPose(request.layer, request.captureMode);
    layer.previousFrame = layer.frame;
    layer.previousAnimation = layer.animation;
    layer.previousMirror = layer.mirror;
    layer.previousSecondFrame = layer.secondFrame;
    layer.previousSecondAnimation = layer.secondAnimation;
    layer.previousWeight = layer.weight;
    layer.previousFlags = layer.flags;
    layer.previousVariables = layer.variables;
    layer.blendFactor = 1.0f;
    // The blend factor falls by this much per second: a blend of 0.25 s gives 4, so 0.1 s takes
    // the factor from 1 to 0.6.
    layer.blendRate = 1.0f / blendTime;
  } else {
    clearPreviousState(layer);
  }

  layer.frame = start;
  layer.animation = request.animation;
  layer.secondAnimation = request.secondAnimation;
  layer.secondFrame = request.secondFrame;
  layer.weight = request.weight;
  layer.flags = animation.flags & ~request.clearMask;
  switch (request.mirrorMode) {
    case 1: layer.mirror = layer.previousMirror != 0 ? 0 : 1; break;
    case 2: layer.mirror = 1; break;
    case 3: layer.mirror = 0; break;
    default: layer.mirror = layer.previousMirror; break;
  }
  // Last, because it needs the new animation and start frame.
  positionEvents(request.layer);
}

void CDeformableModelInstance::positionEvents(int32_t index) {
  SAnimLayer& layer = m_layers[index];
  layer.eventIndex = 0;
  const SAnimation* animation = getAnimation(layer.animation);
  if (animation == nullptr) return;
  // Relies on events sorted by frame. The test is strict, so an event on the current frame is
  // still to come: at frame 5 with events at 3, 5 and 9 the index becomes 1.
  while (layer.eventIndex < animation->eventCount &&
         float(animation->events[layer.eventIndex].frame) < layer.frame)
    ++layer.eventIndex;
}

const SAnimRangeMark* CDeformableModelInstance::findRangeMark(int32_t range, int32_t layerIndex) const {
  // A negative layer searches the slots from the highest index down, without regard to priority
  // order; slots not in use are skipped.
  const int32_t first = layerIndex < 0 ? kMaxAnimLayers - 1 : layerIndex;
  const int32_t last = layerIndex < 0 ? 0 : layerIndex;
  for (int32_t i = first; i >= last; --i) {
    if (i >= m_layerCount) continue;
    const SAnimLayer& layer = m_layers[i];
    const SAnimation* animation = getAnimation(layer.animation);
    if (animation == nullptr) continue;
    for (int32_t m = 0; m < animation->rangeMarkCount; ++m) {
      const SAnimRangeMark& mark = animation->rangeMarks[m];
      // Both ends belong to the mark: one from 10 to 20 contains frame 20 but not 20.5.
      if (mark.range == range && mark.startFrame <= layer.frame && layer.frame <= mark.endFrame) return &mark;
    }
  }
  return nullptr;
}

const SAnimRangeMark* CDeformableModelInstance::findRangeMark(const char* rangeName, int32_t layer) const {
  const int32_t range = getSkeletonPtr()->findRange(rangeName);
  if (range < 0) return nullptr;
  return findRangeMark(range, layer);
}

// Takes the animation and frame from the caller, so it can answer for a moment no layer is at.
bool CDeformableModelInstance::isInRange(int32_t animationIndex, float frame, int32_t range) const {
  const SAnimation* animation = getAnimation(animationIndex);
  if (animation == nullptr) return false;
  for (int32_t m = 0; m < animation->rangeMarkCount; ++m) {
    const SAnimRangeMark& mark = animation->rangeMarks[m];
    if (mark.range == range && mark.startFrame <= frame && frame <= mark.endFrame) return true;
  }
  return false;
}

// -------------------------------------------------------------- advancing

void CDeformableModelInstance::clearRootMotion() {
  m_rootTranslation.set(0.0f, 0.0f, 0.0f);
  m_rootRotation = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
}

void CDeformableModelInstance::advance(float dt) {
  for (int32_t i = 0; i < m_layerCount; ++i) {
    const int32_t index = m_layerOrder[i];
    const SAnimLayer& layer = m_layers[index];
    // The same test as isLayerActive.
    if (layer.animation < 1 && layer.blendFactor <= 0.0f) continue;
    advanceLayer(index, dt);
  }
}

void CDeformableModelInstance::takeRootMotion(const SAnimLayer& layer, const SAnimation& animation,
                                              float frame0, float frame1, bool mirror,
                                              const SAnimVariables& variables, float weight) {
  // Compares addresses, so the caller must pass the layer in m_layers and not a copy.
  if (&layer != &m_layers[0]) return;
  CVector translation(0.0f, 0.0f, 0.0f);
  CQuaternion rotation(1.0f, 0.0f, 0.0f, 0.0f);
  // The motion is used whatever kind is reported: a record without motion
  // answers zero and identity, and a TweenX between a still record and a
  // moving one reports kind 0 while its translation carries the mix.
  animation.getRootMotion(frame0, frame1, translation, rotation, mirror, &variables, *m_skeleton);
  // The caller's weight scales each span, so during a blend the outgoing and incoming animations
  // add their shares to one sum.
  m_rootTranslation += translation * weight;
  CQuaternion accumulated = m_rootRotation;
  accumulated.multiply(m_rootRotation, rotation);
}

void CDeformableModelInstance::advanceLayer(int32_t index, float dt) {
  const CSkeleton& skeleton = *getSkeletonPtr();
  SAnimLayer& layer = m_layers[index];
  float remaining = dt;
  // The small threshold stops rounding leftovers from costing a step. The cap bounds steps that
  // spend no time, such as several events on one frame; time left after the tenth is dropped.
  for (int32_t step = 0; step < 10 && remaining > 0.00001f; ++step) {
    // Fetched again in each step, since a chain, or an event handler, may have put another
    // animation on the layer.
    const SAnimation* current = getAnimation(layer.animation);
    if (current == nullptr) return;
    const SAnimation& a = *current;
    const float rate = a.getFrameRate(&layer.variables, skeleton);
    // A record without a positive rate does not move; its time still runs
    // for the blend so that the layer can settle.
    const float seconds = rate > 0.0f ? 1.0f / rate : 0.0f;
    float advance = rate > 0.0f ? rate * remaining : 0.0f;
    float last = float(a.frameCount - 1);
    // Leaves early by the exit time so that the next animation can blend over the tail: 31 frames
    // at 30 per second with an exit time of 0.2 s give 30 - 6 = 24. The outgoing animation then
    // plays its last 6 frames as the previous one.
    if ((layer.flags & kAnimFullLength) == 0) last -= a.exitTime * rate;
    // An exit time longer than the animation would make the end negative.
    if (last < 0.0f) last = 0.0f;
    const float left = std::fmax(last - layer.frame, 0.0f);
    // A looping or chaining animation stops at its end here, and the time beyond it carries over
    // to the next step.
    if (a.nextAnimation != -1 && advance > left) advance = left;

    const float fullAdvance = advance;
    bool pending = false;
    if (layer.eventIndex < a.eventCount) {
      const float toEvent = std::fmax(float(a.events[layer.eventIndex].frame) - layer.frame, 0.0f);
      // An event exactly at the end of the step still belongs to it. At frame 10 and 30 frames per
      // second, 0.1 s would advance 3 frames; an event at 12 cuts that to 2, and the last frame is
      // covered by the next step.
      if (toEvent <= advance) {
        advance = toEvent;
        pending = true;
      }
    }
    const float tEvent = rate > 0.0f ? advance * seconds : remaining;
    // The blend and the previous animation run for the time this step
    // really spends: up to the event when one cuts the step. (Running them
    // for the uncut step would count the time again in the next step, and
    // a blend would end early whenever an event fires.)
    const float tFull = pending ? tEvent : (rate > 0.0f ? fullAdvance * seconds : remaining);

    const float b = layer.blendFactor;
    // Computed from the factor at the start of the step, before it is lowered, and used for both
    // animations so that their shares w and 1 - w match.
    const float w = easedBlendFactor(b, layer.flags);
    if (b > 0.0f) {
      layer.blendFactor = b - layer.blendRate * tFull;
      if (layer.blendFactor <= 0.0f) {
        clearPreviousState(layer);
      } else if (const SAnimation* previous = getAnimation(layer.previousAnimation)) {
        const SAnimation& p = *previous;
        const float previousRate = p.getFrameRate(&layer.previousVariables, skeleton);
        // The outgoing animation runs to its real last frame, without the exit time taken off.
        const float previousLast = std::fmax(float(p.frameCount - 1), 0.0f);
        const float weight = layer.previousWeight * w;
        const bool mirror = layer.previousMirror != 0;
        float next = layer.previousFrame + previousRate * tFull;
        if (next >= previousLast) {
          takeRootMotion(layer, p, layer.previousFrame, previousLast, mirror, layer.previousVariables, weight);
          // A loop wraps, anything else holds its last frame. The test on previousLast avoids
          // dividing by zero for a single frame.
          if (p.nextAnimation == -2 && previousLast > 0.0f) {
            const float turns = next / previousLast;
            // Keeps the fraction of a turn: with a last frame of 30, a next of 33 is 1.1 turns and
            // becomes 3. Motion is taken up to 30 above and from 0 to 3 below.
            next = (turns - std::floor(turns)) * previousLast;
            takeRootMotion(layer, p, 0.0f, next, mirror, layer.previousVariables, weight);
          } else {
            next = previousLast;
          }
        } else {
          takeRootMotion(layer, p, layer.previousFrame, next, mirror, layer.previousVariables, weight);
        }
        layer.previousFrame = next;
      }
      if ((layer.flags & kAnimFullLength) != 0) return;
    }

    const float currentWeight = (1.0f - w) * layer.weight;
    const bool mirror = layer.mirror != 0;
    if (pending) {
      remaining = std::fmax(remaining - tEvent, 0.0f);
      const SAnimEvent& event = a.events[layer.eventIndex];
      const float eventFrame = float(event.frame);
      takeRootMotion(layer, a, layer.frame, eventFrame, mirror, layer.variables, currentWeight);
      // The index and frame are moved on before the poser is told, so a handler finds the layer at
      // the event, and a handler that starts another animation does not have its event index
      // changed afterwards.
      ++layer.eventIndex;
      layer.frame = eventFrame;
      m_poser->onAnimationEvent(event);
      continue;
    }
    // The end is not reached, so this step uses up all the time left.
    if (advance < left) {
      takeRootMotion(layer, a, layer.frame, layer.frame + advance, mirror, layer.variables, currentWeight);
      layer.frame += advance;
      return;
    }
    takeRootMotion(layer, a, layer.frame, last, mirror, layer.variables, currentWeight);
    // Without a positive rate the step counts as having used all the time, which ends the loop.
    remaining -= rate > 0.0f ? advance * seconds : remaining;
    layer.frame = last;
    if (a.nextAnimation == -1) return;
    if (a.nextAnimation == -2) {
      layer.frame = 0.0f;
      // Back at frame 0 the event index must start over, or the events would fire in the first
      // pass only.
      positionEvents(index);
      continue;
    }
    SAnimRequest request;
    request.animation = a.nextAnimation;
    request.startFrame = a.chainStartFrame;
    // Matches the early end above, so the blend lasts as long as the tail cut off. An exit time of
    // 0 switches without a blend.
    request.blendTime = a.exitTime;
    request.mirrorMode = a.chainMirrorMode;
    request.layer = index;
    // The poser hears of the chain while the layer still holds the outgoing animation.
    m_poser->onAnimationChain(request);
    startAnimation(request);
  }
}
