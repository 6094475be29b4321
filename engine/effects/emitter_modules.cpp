/*
 * Creates particles in two ways: from random points of a shape, and along the bones of a skinned
 * model. The shape emitter works out when within the frame each particle leaves, stores that
 * moment in its per-instance data and asks the particle system to spawn; initParticle() then reads
 * the moment to place and age the particle. The skeletal emitter instead writes position and age
 * itself after each spawn, and its finish() clears out particles that have aged. Both need
 * initInstance() to have filled their instance slot, and registerEmitterModules() makes them
 * available to the effect reader.
 */
#include "effects/emitter_modules.h"

#include <cmath>
#include <new>

#include "base/core/seam_registry.h"
#include "base/math/matrix.h"
#include "anim/skinned_model_access.h"

#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/lifetime_modules.h"
#include "effects/shapes.h"
#include "effects/variable.h"

namespace {

// A particle count from a float, truncated toward zero. Counts beyond a
// billion either way (or NaN) are held there: the arithmetic on them stays
// in range, and a spawn failing ends the loop long before.
constexpr float kCountLimit = 1e9f;
int32_t countOf(float value) {
  // Only NaN is unequal to itself. It counts as 0, since converting it to an integer is undefined.
  if (value != value) return 0;
  if (value > kCountLimit) return static_cast<int32_t>(kCountLimit);
  if (value < -kCountLimit) return -static_cast<int32_t>(kCountLimit);
  return static_cast<int32_t>(value);
}

template <typename T>
CPyrolumeModule* make() {
  // Running out of memory gives a null module here instead of an exception.
  return new (std::nothrow) T;
}

void forgetFloat(CFloatBase*& field, const CPyrolumeVariable* variable) {
  // Falling back to the built-in one keeps the field usable: the emission code calls evaluate() on
  // these pointers without a null check.
  if (field == variable) field = builtinOneFloat();
}

}  // namespace

CEmitterModule::CEmitterModule()
    : initialSpeed(builtinOneFloat()),
      emissionRate(builtinOneFloat()),
      particlePerBurst(builtinOneFloat()),
      timeBetweenBursts(builtinOneFloat()) {
  // initParticle() writes these attributes without asking whether the system has them, so the mask
  // must keep requesting them.
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);
  hookFlags = eHook_Emit | eHook_Init;
}

int32_t CEmitterModule::getMemorySize() const {
  return static_cast<int32_t>(sizeof(*this)) + (shape != nullptr ? shape->getMemorySize() : 0);
}

bool CEmitterModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error) || !reader.readBool("initVelFromNormal", initVelFromNormal, error) ||
      !readFloatReference(effect, "initialSpeed", reader, initialSpeed, error) ||
      !readFloatReference(effect, "emissionRate", reader, emissionRate, error)) {
    return false;
  }
  // Older files end here. They emit continuously, because randomBursts stays false, and the burst
  // variables keep the built-in one from the constructor.
  if (getEffectFileVersion() < 7) return true;
  return reader.readBool("randomBursts", randomBursts, error) &&
         readFloatReference(effect, "particlePerBurst", reader, particlePerBurst, error) &&
         readFloatReference(effect, "timeBetweenBursts", reader, timeBetweenBursts, error);
}

bool CEmitterModule::initInstance(CEffectInstance& instance) {
  auto* data = static_cast<SEmitterData*>(effectsAlloc(sizeof(SEmitterData)));
  // The slot is set before the check, so a failed allocation leaves null there, which emit() tests
  // for. The memory comes raw from the heap, which is why the fields are filled one by one.
  dataSlot(instance) = data;
  if (data == nullptr) return false;
  data->timer = kEmitterNotStarted;
  data->previous.setIdentity();
  data->current = data->previous;
  data->offset = 0.0f;
  data->interval = 0.0f;
  return true;
}

void CEmitterModule::emit(CEffectInstance& instance, SParticleBuffer*, float dt) {
  SEmitterData* data = getData(instance);
  CParticleSystem* system = getParticleSystem();
  // Without a shape there is nowhere to put a particle.
  if (data == nullptr || system == nullptr || shape == nullptr) return;
  const bool first = data->timer == kEmitterNotStarted;
  if (first) {
    data->timer = 0.0f;
    data->interval = 0.0f;
  }
  frameToSystem(data->current, instance, frame, system);
  // On the first frame there is no earlier transform. Without this copy the first particles would
  // be spread between the identity and the emitter's real place.
  if (first) data->previous = data->current;
  if (randomBursts) {
    emitBursts(instance, *data, dt);
  } else {
    emitContinuous(instance, *data, dt, first);
  }
  data->previous = data->current;
}

// Spaces particles one period apart across frame borders, with data.timer carrying the time since
// the last one. At rate 10 and dt 0.16 the first frame emits at 0 and 0.1 and leaves the timer at
// 0.06. The next counts (0.06 + 0.16) * 10 = 2.2, so two particles, at 0.04 and 0.14, and leaves
// 0.02.
void CEmitterModule::emitContinuous(CEffectInstance& instance, SEmitterData& data, float dt, bool first) {
  CParticleSystem* system = getParticleSystem();
  const float rate = emissionRate->evaluate(instance.age, &instance);
  float period = 0.0f;
  if (rate > 0.0f) {
    period = 1.0f / rate;
  } else {
    // While the rate is zero or less the timer restarts each frame, so a long pause does not pile
    // up into a flood of particles once the rate turns positive.
    data.timer = 0.0f;
  }
  int32_t n = countOf((data.timer + dt) * rate);
  float start = 0.0f;
  if (first) {
    // A new emitter puts one particle out at once.
    if (rate > 0.0f) n += 1;
  } else {
    start = period - data.timer;
  }
  // Time from the last particle to the frame's end. With n at 0 after the first frame, the terms
  // reduce to timer + dt, so a slow rate keeps gathering time over several frames.
  data.timer = dt - (static_cast<float>(n - 1) * period + start);
  for (int32_t i = 0; i < n; ++i) {
    // The offset must be stored before the spawn, because initParticle() reads it for the particle
    // being made.
    data.offset = start + static_cast<float>(i) * period;
    if (system->spawnParticle(instance, system->getBuffer(instance), dt) == nullptr) break;
  }
}

// Walks through the bursts that fall within this frame; last is the previous burst's time relative
// to the frame's start, hence negative at first. With 0.1 between bursts and dt 0.16, the first
// frame bursts at 0 and 0.1 and leaves the timer at 0.06. The next starts with last at -0.06 and
// bursts at 0.04 and 0.14.
void CEmitterModule::emitBursts(CEffectInstance& instance, SEmitterData& data, float dt) {
  CParticleSystem* system = getParticleSystem();
  float last = -data.timer;
  data.timer += dt;
  while (data.interval <= data.timer) {
    const float offset = last + data.interval;
    // An interval too small to move the burst time on would never leave
    // the loop: the frame's emission ends there.
    if (data.interval > 0.0f && offset == last) break;
    // The wait is asked for anew at each burst, so a random variable gives irregular gaps.
    data.interval = timeBetweenBursts->evaluate(instance.age, &instance);
    // Without a positive wait no burst is made. The interval kept is not above zero, so the next
    // frame enters the loop and asks the variable again.
    if (data.interval <= 0.0f) {
      data.timer = 0.0f;
      return;
    }
    data.offset = offset;
    const int32_t n = countOf(particlePerBurst->evaluate(instance.age, &instance));
    for (int32_t i = 0; i < n; ++i) {
      // A failed spawn ends this burst only; the burst clock below still moves on.
      if (system->spawnParticle(instance, system->getBuffer(instance), dt) == nullptr) break;
    }
    last = offset;
    data.timer = dt - offset;
  }
}

void CEmitterModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float dt, uint8_t* particle) {
  const CParticleSystem* system = getParticleSystem();
  // The slot and the shape are used unchecked here, as emit() returns early when either is
  // missing.
  const SEmitterData& data = *getData(instance);
  CVector p;
  if (initVelFromNormal) {
    CVector normal;
    shape->randomPointAndNormal(p, normal);
    const float speed = initialSpeed->evaluate(instance.age, &instance);
    CVector v;
    rotateIntoSystem(v, normal * speed, instance, frame, system);
    // Added rather than assigned, so velocity the particle already holds is kept.
    particleAttr<CVector>(system, particle, eAttr_Velocity) += v;
  } else {
    shape->randomPoint(p);
  }
  CVector& position = particleAttr<CVector>(system, particle, eAttr_Position);
  // Burst particles take the current transform whatever their offset; just continuous emission
  // from a moving frame is interpolated.
  if (randomBursts || data.previous == data.current || !(dt > 0.0f)) {
    // A zero step has no fraction of the frame: the current transform.
    CXform::transformPoint(position, p, data.current);
  } else {
    CXform at;
    // The fraction is the leaving time over the step: an offset of 0.04 in a step of 0.16 puts the
    // particle a quarter of the way from the previous transform to the current one.
    CXform::interpolate(at, data.previous, data.current, data.offset / dt);
    CXform::transformPoint(position, p, at);
  }
  // The age starts as minus the part of the frame still to run: offset 0.04 with dt 0.16 stores
  // -0.12.
  particleAttr<float>(system, particle, eAttr_Age) = data.offset - dt;
  // Starting both positions equal keeps a new particle from showing movement it never made.
  if (system->has(eAttr_PreviousPosition)) particleAttr<CVector>(system, particle, eAttr_PreviousPosition) = position;
}

// A variable field added to this module needs its own line here, or it would go on pointing at the
// variable being forgotten.
void CEmitterModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(initialSpeed, variable);
  forgetFloat(emissionRate, variable);
  forgetFloat(particlePerBurst, variable);
  forgetFloat(timeBetweenBursts, variable);
}

// ---- skeletal emitter -------------------------------------------------------------

namespace {

// emit() starts particles at minus this age and finish() kills those above plus this age, so a
// particle that has not been aged yet survives finish().
constexpr float kSkeletalParticleAge = 1e-6f;

SkeletalModelLoader g_skeletalLoader = nullptr;

// The older form names the model as a skinned-model value: loading it gives
// the name and the skeleton's bone count.
class CSkeletalModelName final : public IPropertySkinnedModel {
 public:
  bool loadModel(const char* fileName, String& error) override {
    if (g_skeletalLoader == nullptr) {
      error.sprintf("Can't load skinned model '%s'", fileName);
      return false;
    }
    if (!g_skeletalLoader(fileName, bones, error)) return false;
    name = fileName;
    return true;
  }
  const char* getModelName() const override { return name.c_str(); }

  String name;
  int32_t bones = 0;
};

// Callers use this inside a comma expression, which fills the key and then passes it on. The
// buffer is shared, so a key lasts until the next call. The longest, such as "boneDensity_255",
// takes 16 bytes with its terminator.
bool boneKey(char (&key)[40], const char* format, int32_t bone) {
  __builtin_snprintf(key, sizeof(key), format, bone);
  return true;
}

}  // namespace

void attachEffectToModel(CEffectInstance& instance, IDeformableModelAccess* model, const CVector* ownerPosition,
                         const CMatrix* ownerMatrix) {
  instance.attachMode = kEffectAttachModel;
  // emit() casts this untyped pointer straight back to IDeformableModelAccess, so it has to be
  // stored from exactly that pointer type.
  instance.attachTarget = model;
  instance.attachSecond = ownerPosition;
  instance.attachOwnerMatrix = ownerMatrix;
}

SkeletalModelLoader setSkeletalModelLoader(SkeletalModelLoader loader) {
  SkeletalModelLoader previous = g_skeletalLoader;
  g_skeletalLoader = loader;
  return previous;
}

// The loader pointer is looked at when the lambda is called, not at registration, so a loader set
// later still counts.
const CSeamRegistration kSkeletalLoaderSeam("the effects' skeletal models", [] { return g_skeletalLoader != nullptr; });

CSkeletalEmitterModule::CSkeletalEmitterModule() {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity) | (1u << eAttr_Age);
  hookFlags = eHook_Finish | eHook_Emit | eHook_Init;
  // The arrays have no initialisers of their own; this gives defined values to the bones beyond
  // boneCount as well.
  for (int32_t i = 0; i < kMaxSkeletalEmitterBones; ++i) {
    activeBone[i] = false;
    boneRadius[i] = 1.0f;
    boneDensity[i] = 10.0f;
  }
}

// Understands three layouts. From version 28 the name and bone count are stored directly; version
// 27 gets them by loading the model but already has one block per bone; earlier versions list the
// flags, then the radii, and finish with a single spacing for all bones.
bool CSkeletalEmitterModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  const int32_t version = getEffectFileVersion();
  if (version >= 28) {
    if (!reader.readCharArray("modelName", modelName, sizeof(modelName), error) ||
        !reader.readInt("boneCount", boneCount, error)) {
      return false;
    }
  } else {
    CSkeletalModelName model;
    if (!reader.readSkinnedModel("dfmInstance", model, error)) return false;
    // Copied bounded: a longer name is cut, never run past the array.
    __builtin_snprintf(modelName, sizeof(modelName), "%s", model.name.c_str());
    boneCount = model.bones;
  }
  // Has to come before the loops below, which index fixed arrays up to boneCount. It covers counts
  // from the file and from the loader alike.
  if (boneCount < 0 || boneCount > kMaxSkeletalEmitterBones) {
    error.sprintf("boneCount %d is outside 0 to %d", boneCount, kMaxSkeletalEmitterBones);
    return false;
  }
  char key[40];
  if (version >= 27) {
    for (int32_t i = 0; i < boneCount; ++i) {
      if (!readEffectBlockStart(reader, nullptr, error) ||
          !reader.readBool((boneKey(key, "activeBone_%d", i), key), activeBone[i], error) ||
          !reader.readFloat((boneKey(key, "boneRadius_%d", i), key), boneRadius[i], error) ||
          !reader.readFloat((boneKey(key, "boneDensity_%d", i), key), boneDensity[i], error) ||
          !reader.readBlockEnd(error)) {
        return false;
      }
    }
    return true;
  }
  for (int32_t i = 0; i < boneCount; ++i) {
    if (!reader.readBool((boneKey(key, "activeBone_%d", i), key), activeBone[i], error)) return false;
  }
  for (int32_t i = 0; i < boneCount; ++i) {
    if (!reader.readFloat((boneKey(key, "boneRadius_%d", i), key), boneRadius[i], error)) return false;
  }
  float spacing = 0.0f;
  if (!reader.readFloat("particleSpacing", spacing, error)) return false;
  // Spacing is the inverse of density: 0.25 between particles means 4 per unit of length. Zero,
  // negative or NaN spacing falls back to 10, the constructor's default.
  const float density = spacing > 0.0f ? 1.0f / spacing : 10.0f;
  for (int32_t i = 0; i < boneCount; ++i) boneDensity[i] = density;
  return true;
}

bool CSkeletalEmitterModule::initInstance(CEffectInstance& instance) {
  // The slot points to a small cell that in turn holds the model pointer, so getLastModel() has to
  // follow two steps.
  void* data = effectsAlloc(sizeof(void*));
  dataSlot(instance) = data;
  if (data == nullptr) return false;
  *static_cast<IDeformableModelAccess**>(data) = nullptr;
  return true;
}

IDeformableModelAccess* CSkeletalEmitterModule::getLastModel(CEffectInstance& instance) const {
  void* data = dataSlot(instance);
  return data != nullptr ? *static_cast<IDeformableModelAccess**>(data) : nullptr;
}

void CSkeletalEmitterModule::emit(CEffectInstance& instance, SParticleBuffer*, float) {
  if (instance.attachMode != kEffectAttachModel || instance.attachTarget == nullptr) return;
  auto* model = static_cast<IDeformableModelAccess*>(const_cast<void*>(instance.attachTarget));
  // Remembered before the bone count is checked, so getLastModel() reports the model even when it
  // has no bones.
  if (void* data = dataSlot(instance)) *static_cast<IDeformableModelAccess**>(data) = model;
  const int32_t bones = model->getBoneCount();
  if (bones <= 0) return;  // no model bound
  CParticleSystem* system = getParticleSystem();
  CXform owner;
  CMatrix turn;
  turn.identity();
  if (instance.attachOwnerMatrix != nullptr) turn = *instance.attachOwnerMatrix;
  const CVector ownerPosition =
      instance.attachSecond != nullptr ? *static_cast<const CVector*>(instance.attachSecond) : CVector(0, 0, 0);
  owner.setPosMatrix(ownerPosition, turn);
  // Sized by the skeleton (a skinned model has at most 256 bones); a child
  // listed before its parent reads the parent's carry as 0.
  const int32_t n = bones < kMaxSkeletalEmitterBones ? bones : kMaxSkeletalEmitterBones;
  // For each bone, the distance past its end at which the next particle would fall; its children
  // start there. With density 2.5 the spacing is 0.4, so a bone of length 1 gets particles at 0,
  // 0.4 and 0.8, and the next step, 1.2, leaves 0.2 for the children.
  float carry[kMaxSkeletalEmitterBones] = {};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = model->getBoneParent(i);
    // Bones past the described ones do not emit.
    if (i >= boneCount || !activeBone[i] || p < 0 || p >= n) {
      carry[i] = 0.0f;
      continue;
    }
    CVector a;
    CVector b;
    // Row 3 of a bone matrix is taken as the joint's position, which the owner's transform then
    // moves into place.
    CXform::transformPoint(a, model->getBoneMatrix(p).getRow(3), owner);
    CXform::transformPoint(b, model->getBoneMatrix(i).getRow(3), owner);
    const CVector d = b - a;
    float len = d.length();
    // Two joints at the same point would divide by zero below. With this tiny length the direction
    // stays zero, so a particle made here sits on the joint.
    if (len == 0.0f) len = 0.0001f;
    const CVector dir = d * (1.0f / len);
    const float spacing = 1.0f / boneDensity[i];
    // A density of 0 or less (or none that a float holds) puts nothing out.
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) {
      carry[i] = 0.0f;
      continue;
    }
    float t = carry[p];
    while (t < len) {
      uint8_t* particle = system->spawnParticle(instance, system->getBuffer(instance), 0.0f);
      // A refused spawn ends the work for the remaining bones too, not just this one.
      if (particle == nullptr) return;
      // initParticle() is empty for this module, so position and age must be written here after
      // the spawn.
      particleAttr<CVector>(system, particle, eAttr_Position) = a + dir * t;
      particleAttr<float>(system, particle, eAttr_Age) = -kSkeletalParticleAge;
      if (system->has(eAttr_InitialSize)) {
        particleAttr<CVector>(system, particle, eAttr_InitialSize) = CVector(boneRadius[i], boneRadius[i], boneRadius[i]);
      }
      const float next = t + spacing;
      // A spacing too small to move t on would never end the bone.
      if (next == t) break;
      t = next;
    }
    carry[i] = t - len;
  }
}

void CSkeletalEmitterModule::finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) {
  CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  // The index advances only past survivors; after a kill the same slot is looked at again, which
  // relies on killParticle() reducing the count.
  for (uint32_t i = 0; i < buffer->count;) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    if (particleAttr<float>(system, p, eAttr_Age) > kSkeletalParticleAge) {
      system->killParticle(instance, buffer, p);
    } else {
      ++i;
    }
  }
}

void registerEmitterModules() {
  setModuleMaker(eModule_Emitter, &make<CEmitterModule>);
  setModuleMaker(eModule_SkeletalEmitter, &make<CSkeletalEmitterModule>);
}
