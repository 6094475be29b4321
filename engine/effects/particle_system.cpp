/*
 * Keeps each instance's particles as packed records in one growable heap block and advances them
 * step by step. Caching turns the children's attribute masks into record offsets and their hook
 * flags into one call list per hook, then estimates how many records a new buffer needs; instances
 * rely on those results. A process call lets emitters spawn, gives each particle its own time
 * step, integrates motion, turning and age, and calls the children's hooks in between. The model
 * type and the attribute table are shared by all systems, so they must not change under records
 * that already hold models.
 */
#include "effects/particle_system.h"

#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/qx_array.h"
#include "base/math/angles.h"
#include "base/math/vector.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/variable.h"

namespace {

// Until the skinned models register their instance type, attribute 12 is an
// empty pointer-sized placeholder.
void placeholderConstruct(void* slot) { std::memset(slot, 0, 8); }
void placeholderMove(void* to, void* from) { std::memcpy(to, from, 8); }
void placeholderDestroy(void*) {}

// Size first, then alignment. Layout, moves and destruction all read this one object, so its size
// must agree with the table entry for attribute 12.
SParticleModelType g_modelType = {8, 8, placeholderConstruct, placeholderMove, placeholderDestroy};

// Indexed by EParticleAttribute, so the rows must stay in enum order. The names double as the
// field names that read expects, and the sizes drive the record layout.
SParticleAttributeInfo g_attributes[eAttr_Count] = {
    {"CVector", "position", 12},
    {"CVector", "velocity", 12},
    {"CVector", "initialSize", 12},
    {"CVector", "currentSize", 12},
    {"float", "age", 4},
    {"float", "lifetime", 4},
    {"CEulerAngles", "orientation", 12},
    {"CEulerAngles", "rotationRate", 12},
    {"unsigned int", "color", 4},
    {"float", "initialAnimationFrame", 4},
    {"float", "currentAnimationFrame", 4},
    {"int", "childEffectHandle", 4},
    {"CDeformableModelInstance", "deformableModelInstance", 8},
    {"CVector", "previousPosition", 12},
};

// The largest finite float: a particle whose init hooks leave its lifetime alone practically never
// reaches it.
constexpr float kNewLifetime = 3.4028235e38f;

// The per-particle steps of one process; grows only, so steady frames take
// no memory.
thread_local QXArray<float> t_steps;

// The offset must be one the record really has; -1 would address the byte before the record, so
// callers test the offset first.
template <typename T>
T* at(uint8_t* record, int32_t offset) {
  return reinterpret_cast<T*>(record + offset);
}

}  // namespace

const SParticleAttributeInfo& getParticleAttribute(int32_t attribute) { return g_attributes[attribute]; }

// Updates the type and its table size together. Offsets computed earlier are not revisited, so a
// new type has to be registered before the systems that use attribute 12 are cached.
SParticleModelType setParticleModelType(const SParticleModelType& type) {
  if (type.alignment < 1 || type.alignment > 8 || type.size < 1 || type.construct == nullptr ||
      type.moveConstruct == nullptr || type.destroy == nullptr) {
    FATAL_ERROR("setParticleModelType - unusable model type (size %d, alignment %d)", type.size, type.alignment);
  }
  const SParticleModelType previous = g_modelType;
  g_modelType = type;
  g_attributes[eAttr_DeformableModelInstance].size = type.size;
  return previous;
}

// computeLayout casts a child to CParticleSystemModule on the strength of this answer, so a type
// may be accepted here only if its class derives from that base.
bool isParticleModuleType(int32_t type) {
  return (type >= eModule_Emitter && type <= eModule_DeformableModelRenderer) || type == eModule_Collision ||
         type == eModule_SkeletalEmitter;
}

CParticleSystem* CParticleSystemModule::getParticleSystem() const {
  return parent != nullptr && parent->getType() == eModule_ParticleSystem ? static_cast<CParticleSystem*>(parent)
                                                                          : nullptr;
}

// -1 marks an attribute as absent, so nothing is addressed in a record before a layout has been
// read or computed.
CParticleSystem::CParticleSystem() {
  for (int32_t& o : attribOffset) o = -1;
}

bool CParticleSystem::read(CReader& reader, String& error) {
  if (!CPyrolumeModule::read(reader, error)) return false;
  if (!reader.readInt("particleMemorySize", particleMemorySize, error)) return false;
  if (!readEffectBlockStart(reader, "attribOffset", error)) return false;
  int32_t count = 0;
  if (!reader.readInt("attribCount", count, error)) return false;
  // The count bounds the writes into attribOffset below. A smaller count is accepted: with 13, the
  // first 13 offsets are read in table order and previousPosition keeps the -1 from the
  // constructor.
  if (count < 0 || count > eAttr_Count) {
    error.sprintf("attribCount %d is outside 0 to %d", count, static_cast<int32_t>(eAttr_Count));
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.readInt(g_attributes[i].name, attribOffset[i], error)) return false;
  }
  return reader.readBlockEnd(error);
}

// Merges the children's masks and places the wanted attributes one after another in table order.
// With age, an 8-byte model aligned to 8 and previousPosition, age is at 0, the model moves from 4
// up to 8, previousPosition lands at 16, and the end at 28 is rounded up to a record of 32 bytes.
void CParticleSystem::computeLayout() {
  uint32_t mask = 0;
  keepOrder = false;
  // Emptied first, so that caching a second time does not enter the children twice.
  for (int32_t& n : m_hookedCount) n = 0;
  for (int32_t c = 0; c < childCount; ++c) {
    if (!isParticleModuleType(children[c]->getType())) continue;
    auto* m = static_cast<CParticleSystemModule*>(children[c]);
    mask |= m->attribMask;
    if ((m->hookFlags & eHook_KeepOrder) != 0) keepOrder = true;
    // Only the seven lower bits have a call list; the eighth, eHook_KeepOrder, was handled above.
    for (int32_t bit = 0; bit < 7; ++bit) {
      if ((m->hookFlags & (1u << bit)) != 0) m_hooked[bit][m_hookedCount[bit]++] = m;
    }
  }
  particleMemorySize = 0;
  for (int32_t i = 0; i < eAttr_Count; ++i) {
    if ((mask & (1u << i)) == 0) {
      attribOffset[i] = -1;
      continue;
    }
    if (i == eAttr_DeformableModelInstance) {
      const int32_t a = g_modelType.alignment;
      particleMemorySize = (particleMemorySize + a - 1) / a * a;
    }
    attribOffset[i] = particleMemorySize;
    particleMemorySize += g_attributes[i].size;
  }
  // Records follow each other, so the model slot stays aligned only when
  // the record size is a multiple of its alignment too.
  if (attribOffset[eAttr_DeformableModelInstance] >= 0) {
    const int32_t a = g_modelType.alignment;
    particleMemorySize = (particleMemorySize + a - 1) / a * a;
  }
}

// Estimates the most particles alive at once from the longest lifetime and the highest emission of
// each emitter. A low estimate costs only growth later, since spawnParticle enlarges a full
// buffer.
void CParticleSystem::computeInitialCapacity() {
  float maxLife = -1.0f;
  for (int32_t c = 0; c < childCount; ++c) {
    if (children[c]->getType() != eModule_Lifetime) continue;
    const CFloatBase* life = static_cast<CParticleSystemModule*>(children[c])->getLifetimeVariable();
    if (life != nullptr && life->getMax() > maxLife) maxLife = life->getMax();
  }
  // Still -1 when no lifetime child supplied a usable maximum; without one, the emission rates say
  // nothing about how many particles coexist.
  if (!(maxLife > -1.0f)) {
    initialCapacity = 32;
    return;
  }
  // Summed in double so that no file's numbers overflow an int; the result
  // is capped at the records the whole effects heap could hold.
  double total = 0.0;
  for (int32_t c = 0; c < childCount; ++c) {
    const int32_t type = children[c]->getType();
    // A flat share, independent of lifetime and rate, but reached only when a lifetime is known.
    if (type == eModule_SkeletalEmitter) {
      total += 150.0;
      continue;
    }
    if (type != eModule_Emitter) continue;
    const auto* emitter = static_cast<const CParticleSystemModule*>(children[c]);
    if (emitter->getEmissionMode() == 0 && emitter->getEmissionRate() != nullptr) {
      const float r = emitter->getEmissionRate()->getMax();
      // Particles alive at the full rate, plus a fifteenth of a second of emission as headroom: 30
      // per second living 1.5 s gives 45 + 2 = 47.
      total += std::ceil(static_cast<double>(r * maxLife));
      total += std::ceil(static_cast<double>(r / 15.0f));
    } else if (emitter->getEmissionMode() == 1 && emitter->getParticlesPerBurst() != nullptr &&
               emitter->getTimeBetweenBursts() != nullptr) {
      const float n = emitter->getParticlesPerBurst()->getMax();
      float t = emitter->getTimeBetweenBursts()->getMin();
      // Written as a negated test so that zero, negative and NaN gaps are all replaced before the
      // divisions below.
      if (!(t > 0.0f)) t = 0.033333335f;
      // Whole bursts within one lifetime, then the bursts of the same fifteenth of a second: 8
      // particles every 0.25 s living 1 s give 4 * 8 + 1 * 8 = 40.
      total += std::ceil(static_cast<double>(std::ceil(maxLife / t) * n));
      total += std::ceil(static_cast<double>(std::ceil(1.0f / (t * 15.0f)) * n));
    }
  }
  // A system whose children ask for no attributes has records of 0 bytes; counting them as 1 keeps
  // the division valid.
  const int32_t record = particleMemorySize > 0 ? particleMemorySize : 1;
  const double cap = static_cast<double>((kEffectsHeapSize - static_cast<int32_t>(sizeof(SParticleBuffer))) / record);
  if (!(total < cap)) total = cap;  // also catches NaN
  // Negative rates can end up here. A capacity of 0 still works, because the first spawn grows the
  // buffer to one record.
  if (total < 0.0) total = 0.0;
  initialCapacity = static_cast<int32_t>(total);
}

void CParticleSystem::cache() {
  // Must come first: the capacity limit divides by the record size computed here.
  computeLayout();
  computeInitialCapacity();
  CPyrolumeModule::cache();
}

// The slot is the authority on where the buffer is. Growing replaces the block, so a pointer kept
// across a spawn may be stale.
SParticleBuffer* CParticleSystem::getBuffer(const CEffectInstance& instance) const {
  return static_cast<SParticleBuffer*>(instance.moduleData[index]);
}

bool CParticleSystem::initInstance(CEffectInstance& instance) {
  // Computed in 64 bits so the product cannot wrap before it is compared with the heap size.
  const int64_t bytes = static_cast<int64_t>(sizeof(SParticleBuffer)) +
                        static_cast<int64_t>(initialCapacity) * (particleMemorySize > 0 ? particleMemorySize : 0);
  auto* buffer = bytes <= kEffectsHeapSize ? static_cast<SParticleBuffer*>(effectsAlloc(static_cast<int32_t>(bytes)))
                                           : nullptr;
  // Stored even on failure, since a null slot is what process, spawnParticle and the release path
  // test for.
  instance.moduleData[index] = buffer;
  if (buffer == nullptr) return false;
  buffer->capacity = static_cast<uint32_t>(initialCapacity);
  buffer->count = 0;
  return true;
}

void CParticleSystem::releaseInstance(CEffectInstance& instance) {
  // Kill hooks and model destruction still need the records, so this precedes the base class's
  // release.
  releaseParticles(instance);
  CPyrolumeModule::releaseInstance(instance);
}

int32_t CParticleSystem::getInstanceMemorySize(const CEffectInstance& instance) const {
  const SParticleBuffer* buffer = getBuffer(instance);
  if (buffer == nullptr) return 0;
  return static_cast<int32_t>(buffer->capacity) * particleMemorySize + static_cast<int32_t>(sizeof(SParticleBuffer));
}

int32_t CParticleSystem::getParticleCount(const CEffectInstance& instance) const {
  const SParticleBuffer* buffer = getBuffer(instance);
  return buffer != nullptr ? static_cast<int32_t>(buffer->count) : 0;
}

// The order is emission, step times, previous positions, stepBefore, integration, stepAfter and
// finish. A Released instance skips only the emission, so its remaining particles play on.
void CParticleSystem::process(float dt, CEffectInstance& instance) {
  if (getBuffer(instance) == nullptr) return;
  if (instance.state != eEffectState_Released) {
    // The buffer is fetched anew for each module because an earlier emitter may have grown it.
    for (int32_t i = 0; i < m_hookedCount[1]; ++i) m_hooked[1][i]->emit(instance, getBuffer(instance), dt);
  }
  SParticleBuffer* buffer = getBuffer(instance);
  const int32_t n = static_cast<int32_t>(buffer->count);
  const int32_t size = particleMemorySize;
  // Taken once emission is over and used to the end of the call; a later hook that grew this
  // buffer would leave the pointer on the old block.
  uint8_t* first = buffer->records();
  t_steps.setCount(n);
  float* steps = t_steps.data();
  const int32_t ageOffset = attribOffset[eAttr_Age];
  if (ageOffset < 0) {
    for (int32_t i = 0; i < n; ++i) steps[i] = dt;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      float* age = at<float>(first + i * size, ageOffset);
      if (*age >= 0.0f) {
        steps[i] = dt;
      } else {
        // Born inside this frame: it moves only for the rest of the frame.
        steps[i] = -*age;
        *age = 0.0f;
      }
    }
  }
  const int32_t posOffset = attribOffset[eAttr_Position];
  const int32_t prevOffset = attribOffset[eAttr_PreviousPosition];
  if (prevOffset >= 0 && posOffset >= 0) {
    // Copied before any stepBefore hook or motion, so it holds where the particle started this
    // step; for one born this frame that is its spawn position.
    for (int32_t i = 0; i < n; ++i) *at<CVector>(first + i * size, prevOffset) = *at<CVector>(first + i * size, posOffset);
  }
  // These hooks may change velocities or remove particles, so the count is read again before the
  // walk below.
  for (int32_t i = 0; i < m_hookedCount[2]; ++i) m_hooked[2][i]->stepBefore(instance, buffer, steps, first);
  // Motion, turning and ageing in one walk over the records: each touches
  // only its own particle, so the order of the three does not matter.
  const int32_t live = static_cast<int32_t>(buffer->count);
  const int32_t velOffset = attribOffset[eAttr_Velocity];
  const int32_t rateOffset = attribOffset[eAttr_RotationRate];
  const int32_t orientOffset = attribOffset[eAttr_Orientation];
  const bool moves = velOffset >= 0 && posOffset >= 0;
  const bool turns = rateOffset >= 0 && orientOffset >= 0;
  const bool ages = ageOffset >= 0;
  uint8_t* r = first;
  for (int32_t i = 0; i < live; ++i, r += size) {
    const float step = steps[i];
    if (moves) *at<CVector>(r, posOffset) += *at<CVector>(r, velOffset) * step;
    if (turns) {
      CEulerAngles* o = at<CEulerAngles>(r, orientOffset);
      const CEulerAngles* w = at<CEulerAngles>(r, rateOffset);
      const CEulerAngles sum(o->x + w->x * step, o->y + w->y * step, o->z + w->z * step);
      wrapAngles(*o, sum);
    }
    if (ages) *at<float>(r, ageOffset) += step;
  }
  // These hooks see the positions and ages already advanced by this step.
  for (int32_t i = 0; i < m_hookedCount[3]; ++i) m_hooked[3][i]->stepAfter(instance, buffer, steps, first);
  if (buffer->count > 0) {
    for (int32_t i = 0; i < m_hookedCount[0]; ++i) m_hooked[0][i]->finish(instance, buffer, first);
  }
}

// Relocates one record and ends the life of the source. The two records must not overlap, as the
// bytes go through memcpy.
void CParticleSystem::moveRecord(uint8_t* to, uint8_t* from) const {
  const int32_t model = attribOffset[eAttr_DeformableModelInstance];
  if (model < 0) {
    std::memcpy(to, from, static_cast<size_t>(particleMemorySize));
    return;
  }
  // The model is moved as an object; every other byte as bytes. to's model
  // slot must hold no live object.
  const int32_t modelEnd = model + g_modelType.size;
  // With an 8-byte model at offset 8 of a 32-byte record, this copies bytes 0 to 7 and the next
  // line bytes 16 to 31.
  std::memcpy(to, from, static_cast<size_t>(model));
  std::memcpy(to + modelEnd, from + modelEnd, static_cast<size_t>(particleMemorySize - modelEnd));
  g_modelType.moveConstruct(to + model, from + model);
  // moveConstruct leaves the source a valid object, so it has to be destroyed here, or each move
  // would leave one model too many.
  g_modelType.destroy(from + model);
}

// Enlarges the buffer by a third, or returns false with the old one untouched.
bool CParticleSystem::grow(CEffectInstance& instance) {
  SParticleBuffer* old = getBuffer(instance);
  const int64_t capacity = old->capacity;
  int64_t fresh = capacity * 4 / 3;
  // Integer division gains nothing for small buffers: 2 * 4 / 3 is 2 again, so at least one record
  // is added.
  if (fresh < capacity + 1) fresh = capacity + 1;
  const int64_t bytes = static_cast<int64_t>(sizeof(SParticleBuffer)) + fresh * particleMemorySize;
  if (bytes > kEffectsHeapSize) return false;
  SParticleBuffer* buffer = nullptr;
  // Without models the records are plain bytes and the heap may resize the block. With models each
  // record is moved into a second block, so both exist for a moment.
  if (attribOffset[eAttr_DeformableModelInstance] < 0) {
    buffer = static_cast<SParticleBuffer*>(effectsResize(old, static_cast<int32_t>(bytes)));
    if (buffer == nullptr) return false;
  } else {
    buffer = static_cast<SParticleBuffer*>(effectsAlloc(static_cast<int32_t>(bytes)));
    if (buffer == nullptr) return false;
    buffer->count = old->count;
    for (uint32_t i = 0; i < old->count; ++i) {
      moveRecord(buffer->records() + i * particleMemorySize, old->records() + i * particleMemorySize);
    }
    // Each moveRecord already destroyed its source model, so the old block holds only dead bytes.
    effectsFree(old);
  }
  buffer->capacity = static_cast<uint32_t>(fresh);
  instance.moduleData[index] = buffer;
  return true;
}

uint8_t* CParticleSystem::spawnParticle(CEffectInstance& instance, SParticleBuffer* buffer, float dt) {
  // The argument is ignored in favour of the slot, so a caller holding an outdated pointer does no
  // harm here.
  buffer = getBuffer(instance);
  if (buffer == nullptr) return nullptr;
  if (buffer->count == buffer->capacity) {
    if (!grow(instance)) return nullptr;
    buffer = getBuffer(instance);
  }
  uint8_t* p = buffer->records() + static_cast<int64_t>(buffer->count) * particleMemorySize;
  // Counted before the hooks run, so an init hook that looks at the buffer finds its particle
  // included.
  buffer->count += 1;
  const CVector zero(0.0f, 0.0f, 0.0f);
  const CVector one(1.0f, 1.0f, 1.0f);
  const CEulerAngles noTurn(0.0f, 0.0f, 0.0f);
  // The record may hold leftovers of a killed particle, so each attribute present gets a neutral
  // value: no motion, unit size, opaque white. Children need only set what they care about.
  if (attribOffset[eAttr_Position] >= 0) *at<CVector>(p, attribOffset[eAttr_Position]) = zero;
  if (attribOffset[eAttr_Velocity] >= 0) *at<CVector>(p, attribOffset[eAttr_Velocity]) = zero;
  if (attribOffset[eAttr_InitialSize] >= 0) *at<CVector>(p, attribOffset[eAttr_InitialSize]) = one;
  if (attribOffset[eAttr_CurrentSize] >= 0) *at<CVector>(p, attribOffset[eAttr_CurrentSize]) = one;
  if (attribOffset[eAttr_Age] >= 0) *at<float>(p, attribOffset[eAttr_Age]) = 0.0f;
  if (attribOffset[eAttr_Lifetime] >= 0) *at<float>(p, attribOffset[eAttr_Lifetime]) = kNewLifetime;
  if (attribOffset[eAttr_Orientation] >= 0) *at<CEulerAngles>(p, attribOffset[eAttr_Orientation]) = noTurn;
  if (attribOffset[eAttr_RotationRate] >= 0) *at<CEulerAngles>(p, attribOffset[eAttr_RotationRate]) = noTurn;
  if (attribOffset[eAttr_Color] >= 0) *at<uint32_t>(p, attribOffset[eAttr_Color]) = 0xFFFFFFFFu;
  if (attribOffset[eAttr_InitialAnimationFrame] >= 0) *at<float>(p, attribOffset[eAttr_InitialAnimationFrame]) = 0.0f;
  if (attribOffset[eAttr_CurrentAnimationFrame] >= 0) *at<float>(p, attribOffset[eAttr_CurrentAnimationFrame]) = 0.0f;
  if (attribOffset[eAttr_ChildEffectHandle] >= 0) *at<int32_t>(p, attribOffset[eAttr_ChildEffectHandle]) = 0;
  if (attribOffset[eAttr_DeformableModelInstance] >= 0) g_modelType.construct(p + attribOffset[eAttr_DeformableModelInstance]);
  if (attribOffset[eAttr_PreviousPosition] >= 0) *at<CVector>(p, attribOffset[eAttr_PreviousPosition]) = zero;
  for (int32_t i = 0; i < m_hookedCount[4]; ++i) m_hooked[4][i]->initParticle(instance, buffer, dt, p);
  // Runs after the init hooks of all children, so it can build on values set by a later sibling.
  // The record pointer is kept throughout, so neither kind of hook may grow this buffer.
  for (int32_t i = 0; i < m_hookedCount[5]; ++i) m_hooked[5][i]->postInitParticle(instance, buffer, p);
  return p;
}

void CParticleSystem::callKillHooks(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) {
  for (int32_t i = 0; i < m_hookedCount[6]; ++i) m_hooked[6][i]->killParticle(instance, buffer, particle);
}

// Afterwards the same address holds another record, unless the victim was the last. A forward loop
// that kills must therefore look at that address again before moving on.
void CParticleSystem::killParticle(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* particle) {
  callKillHooks(instance, buffer, particle);
  const int32_t size = particleMemorySize;
  const int32_t model = attribOffset[eAttr_DeformableModelInstance];
  // Follows the kill hooks, which may still use the model, and precedes the gap filling, which
  // needs an empty model slot as its target.
  if (model >= 0) g_modelType.destroy(particle + model);
  buffer->count -= 1;
  uint8_t* last = buffer->records() + static_cast<int64_t>(buffer->count) * size;
  if (keepOrder) {
    if (model < 0) {
      // Source and target overlap, hence memmove. Killing record 1 of 4 at 28 bytes each moves the
      // 56 bytes of records 2 and 3.
      std::memmove(particle, particle + size, static_cast<size_t>(last - particle));
    } else {
      // Lowest first: each move empties the slot that the next record moves into.
      for (uint8_t* r = particle; r < last; r += size) moveRecord(r, r + size);
    }
  } else if (particle != last) {
    moveRecord(particle, last);
  }
}

// Does not go through killParticle, so nothing is shifted for records that are all about to go.
void CParticleSystem::releaseParticles(CEffectInstance& instance) {
  SParticleBuffer* buffer = getBuffer(instance);
  if (buffer == nullptr) return;
  const int32_t size = particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) callKillHooks(instance, buffer, buffer->records() + i * size);
  const int32_t model = attribOffset[eAttr_DeformableModelInstance];
  if (model >= 0) {
    // A separate pass, so that during the kill hooks every particle's model is still alive.
    for (uint32_t i = 0; i < buffer->count; ++i) g_modelType.destroy(buffer->records() + i * size + model);
  }
  // Makes a second release harmless: there is nothing left to kill or destroy.
  buffer->count = 0;
}
