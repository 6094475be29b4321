// CEffect: caching, and what happens to instances: instantiate, process,
// render and the draw callback.

#include <cstring>

#include "base/jobs/chunk_list.h"
#include "base/math/xform.h"
#include "effects/effect.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/particle_system.h"
#include "effects/variable.h"

namespace {

// Visibility bits of the display list's classification that mean "seen".
constexpr uint32_t kSeenBits = 0x807;
// This bit stays in the record's flags only while every module drawn has it; the next one is set
// as soon as a single module has it.
constexpr uint32_t kFlagDepthWrite = 64;
constexpr uint32_t kFlagSorted = 128;

bool isEmptyBox(const CBoundingBox& b) { return b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z; }

void boxFloats(const CBoundingBox& b, float out[6]) {
  out[0] = b.min.x;
  out[1] = b.min.y;
  out[2] = b.min.z;
  out[3] = b.max.x;
  out[4] = b.max.y;
  out[5] = b.max.z;
}

}  // namespace

// Turns the modules with kModuleFlagDraws into groups of equal renderOrder, stored as positions in
// m_modules. With a limit of 16 per group, seventeen modules of order 3 and two of order 1 give a
// first group of two and a second of sixteen, without the last in file order.
void CEffect::buildRenderTable() {
  // Drawing modules by renderOrder, ascending, file order kept among equals
  // (an insertion sort is stable).
  int32_t sorted[kMaxEffectModules];
  int32_t n = 0;
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if ((m_modules[i]->flags & kModuleFlagDraws) == 0) continue;
    int32_t at = n;
    while (at > 0 && m_modules[sorted[at - 1]]->renderOrder > m_modules[i]->renderOrder) {
      sorted[at] = sorted[at - 1];
      --at;
    }
    sorted[at] = i;
    ++n;
  }
  int32_t groups = 0;
  int32_t order = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t o = m_modules[sorted[k]]->renderOrder;
    if (groups == 0 || o != order) {
      if (groups == kMaxRenderGroups) break;
      order = o;
      m_renderTable[groups].count = 0;
      ++groups;
    }
    SRenderGroup& g = m_renderTable[groups - 1];
    if (g.count < kMaxRenderGroupModules) g.modules[g.count++] = sorted[k];
  }
  // The entry that ends the loops in render(). With all groups in use this writes entry
  // kMaxRenderGroups, so the table must be one entry longer than that.
  m_renderTable[groups].count = -1;
}

// Must run before instantiate(): the number of code inputs counted here sets the size of the
// instance's entry array, and process() loops by it.
void CEffect::cache() {
  buildRenderTable();
  CPyrolumeModule::cache();
  m_codeInputCount = 0;
  for (const CPyrolumeVariable* v : m_variables) {
    if (v->isCodeInput()) ++m_codeInputCount;
  }
  m_cached = true;
}

// On false the instance is left partly built and the caller has to release it. codeInputs is set
// only once all its entries are filled.
bool CEffect::instantiate(CEffectInstance& instance) {
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if (!m_modules[i]->initInstance(instance)) return false;
  }
  if (!instance.frames.create(m_frames.getCount())) return false;
  for (int32_t i = 0; i < m_frames.getCount(); ++i) instance.frames.getState(i)->instance = &instance;
  if (m_codeInputCount > 0) {
    auto* entries = static_cast<SCodeInputEntry*>(
        effectsAlloc(m_codeInputCount * static_cast<int32_t>(sizeof(SCodeInputEntry))));
    if (entries == nullptr) return false;
    int32_t k = 0;
    for (CPyrolumeVariable* v : m_variables) {
      if (!v->isCodeInput()) continue;
      entries[k].variable = v;
      getCodeInputDefault(v, entries[k].value);
      entries[k].source = nullptr;
      ++k;
    }
    instance.codeInputs = entries;
  }
  return true;
}

// Two passes: the particle systems let go of their particles while the instance data of all
// modules is still there, and only then is that data released.
void CEffect::releaseInstanceRecord(CEffectInstance& instance) {
  for (int32_t i = 0; i < m_moduleCount; ++i) {
    if (m_modules[i]->getType() == eModule_ParticleSystem) {
      static_cast<CParticleSystem*>(m_modules[i])->releaseParticles(instance);
    }
  }
  for (int32_t i = 0; i < m_moduleCount; ++i) m_modules[i]->releaseInstance(instance);
}

void CEffect::followAttachment(CEffectInstance& instance) {
  if (instance.attachMode == eEffectAttach_Transform) {
    if (instance.attachTarget != nullptr) instance.position = *static_cast<const CVector*>(instance.attachTarget);
    if (instance.attachSecond != nullptr) instance.orientation = *static_cast<const CMatrix*>(instance.attachSecond);
  }
}

// The order matters: age and state first, then placement and code inputs, then frames, then
// modules, so that the modules see this step's values. Reaching the duration only sets Released,
// and the modules still run; a later step makes the instance Inactive once no particle system
// holds particles. With steps of 0.25 and a duration of 0.5, the second step releases it. A
// duration of 0 sets no end.
void CEffect::process(float dt, CEffectInstance& instance) {
  if (instance.state == eEffectState_Inactive || instance.state == eEffectState_Hibernating) return;
  instance.age += dt;
  if (instance.state == eEffectState_Released) {
    bool live = false;
    for (int32_t i = 0; i < m_moduleCount && !live; ++i) {
      if (m_modules[i]->getType() == eModule_ParticleSystem) {
        live = static_cast<CParticleSystem*>(m_modules[i])->getParticleCount(instance) > 0;
      }
    }
    if (!live) {
      instance.state = eEffectState_Inactive;
      return;
    }
  }
  if (instance.duration > 0.0f && instance.age >= instance.duration) instance.state = eEffectState_Released;

  bool copyInputs = true;
  if (instance.attachMode == eEffectAttach_Transform) {
    followAttachment(instance);
  } else if (instance.attachMode == eEffectAttach_Bone && instance.attachTarget != nullptr) {
    const auto* model = static_cast<const IEffectSkinnedModel*>(instance.attachTarget);
    CXform attach;
    bool found = true;
    if (instance.attachBone == -1) {
      found = model->getTagMatrix(instance.attachTag, attach);
    } else {
      model->getBoneMatrix(instance.attachBone, attach);
    }
    if (found) {
      attach.orthonormalize();
      CXform owner;
      const CVector ownerPosition =
          instance.attachSecond != nullptr ? *static_cast<const CVector*>(instance.attachSecond) : CVector(0, 0, 0);
      CMatrix ownerMatrix;
      if (instance.attachOwnerMatrix != nullptr) {
        ownerMatrix = *instance.attachOwnerMatrix;
      } else {
        ownerMatrix.identity();
      }
      owner.setPosMatrix(ownerPosition, ownerMatrix);
      CXform placed;
      // The attachment is taken in the owner's space: a tag at (0, 3, 0) with an unturned owner at
      // (10, 0, 0) puts the instance at (10, 3, 0).
      attach.multiply(placed, owner);
      placed.getPosition(instance.position);
      placed.getMatrix(instance.orientation);
    } else {
      // A missing tag leaves the instance where it was, inputs included.
      copyInputs = false;
    }
  }
  if (copyInputs && instance.codeInputs != nullptr) {
    for (int32_t i = 0; i < m_codeInputCount; ++i) {
      SCodeInputEntry& e = instance.codeInputs[i];
      if (e.source != nullptr) {
        // Copied as raw words because inputs differ in size. The source is read again at each
        // step, so it must stay valid for as long as it is set.
        std::memcpy(e.value, e.source, static_cast<size_t>(getCodeInputWords(e.variable)) * sizeof(uint32_t));
      }
    }
  }
  SRefFrameState* state0 = instance.frames.getState(0);
  if (state0 != nullptr) {
    // Frame 0 is the instance's own placement, so it has to be current before update() works on
    // the frames.
    state0->toWorld.setPosMatrix(instance.position, instance.orientation);
    state0->toLocal.setInversePosMatrix(instance.position, instance.orientation);
  }
  m_frames.update(instance.age, instance);
  CPyrolumeModule::process(dt, instance);
}

// Builds one record of the visible modules, grouped as in the render table, and gives it to the
// display list with a callback, so the drawing itself happens later in drawRecord(). An instance
// with nothing to draw may go to Hibernating, where process() returns at once and this method
// tests whether to wake it.
void CEffect::render(CChunkDisplayList& displayList, CEffectInstance& instance) {
  if (!enabled) return;
  float box[6];
  if (instance.state == eEffectState_Hibernating) {
    boxFloats(instance.bounds, box);
    // process() does not move a sleeping instance, so the bounds from its last full pass still
    // tell whether it is in view.
    if ((displayList.classifyBounds(box, 2) & 2) == 0) return;
    instance.state = eEffectState_Active;
  }
  m_frames.update(instance.age, instance);
  instance.bounds.setEmpty();
  SEffectDrawRecord record;
  record.effect = this;
  record.instance = &instance;
  uint32_t renderFlags = kEffectDrawFlags;
  CVector camera;
  displayList.getCameraPosition(camera);
  CBoundingBox drawBounds;
  drawBounds.setEmpty();
  int32_t g = 0;
  for (; g < kMaxRenderGroups && m_renderTable[g].count >= 0; ++g) {
    SEffectDrawRecord::SGroup& out = record.groups[g];
    out.count = 0;
    for (int32_t k = 0; k < m_renderTable[g].count; ++k) {
      CPyrolumeModule* module = m_modules[m_renderTable[g].modules[k]];
      if (!module->enabled) continue;
      CBoundingBox bounds;
      module->getBounds(bounds, instance);
      if (isEmptyBox(bounds)) continue;
      const uint32_t moduleFlags = module->getRenderFlags();
      // Unseen modules count here but not in drawBounds, so an instance that falls asleep keeps a
      // box to be woken by.
      instance.bounds.includeBox(bounds);
      boxFloats(bounds, box);
      if ((displayList.classifyBounds(box, moduleFlags) & kSeenBits) == 0) continue;
      drawBounds.includeBox(bounds);
      if ((moduleFlags & kFlagDepthWrite) == 0) renderFlags &= ~kFlagDepthWrite;
      if ((moduleFlags & kFlagSorted) != 0) renderFlags |= kFlagSorted;
      const float d = bounds.distanceSquaredTo(camera);
      // Farthest first: a module goes before the first entry that is nearer.
      int32_t at = out.count;
      for (int32_t j = 0; j < out.count; ++j) {
        // Only a strictly nearer entry is passed, so modules at equal distances keep their table
        // order.
        if (out.distances[j] < d) {
          at = j;
          break;
        }
      }
      for (int32_t j = out.count; j > at; --j) {
        out.modules[j] = out.modules[j - 1];
        out.distances[j] = out.distances[j - 1];
      }
      out.modules[at] = m_renderTable[g].modules[k];
      out.distances[at] = d;
      ++out.count;
    }
  }
  if (g < kMaxRenderGroups) record.groups[g].count = -1;
  if (!isEmptyBox(drawBounds)) {
    boxFloats(drawBounds, box);
    // The record is a local variable, so the list has to take its own copy during this call. The
    // effect and instance it points to must live until the drawing is done.
    void* primitive =
        displayList.addRecordPrimitive(box, &CEffect::drawRecord, renderFlags, &record, sizeof(record));
    if (primitive != nullptr) displayList.setPrimitiveDepthBias(primitive, depthBias);
    return;
  }
  // Sleep is for endless instances that nothing outside moves or feeds: an attachment or a code
  // input needs process() to follow it, and a timed instance has to age.
  if (duration == 0.0f && instance.state == eEffectState_Active &&
      !displayList.isSphereVisible(instance.position, 1.0f, 2) && !instance.isAttached() && m_codeInputCount == 0) {
    instance.state = eEffectState_Hibernating;
  }
}

// Runs later than render(), so it looks at the modules and their direct parents again and skips
// what is disabled by then.
void CEffect::drawRecord(void* renderContext, const void* data) {
  const auto* record = static_cast<const SEffectDrawRecord*>(data);
  for (int32_t g = 0; g < kMaxRenderGroups && record->groups[g].count >= 0; ++g) {
    for (int32_t k = 0; k < record->groups[g].count; ++k) {
      CPyrolumeModule* module = record->effect->getModule(record->groups[g].modules[k]);
      if (module != nullptr && module->enabled && (module->parent == nullptr || module->parent->enabled)) {
        module->renderModule(renderContext, *record->instance);
      }
    }
  }
}
