#include "effects/emitter_modules.h"

#include <new>

#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"
#include "effects/lifetime_modules.h"
#include "effects/shapes.h"
#include "effects/variable.h"

namespace {

template <typename T>
CPyrolumeModule* make() {
  return new (std::nothrow) T;
}

void forgetFloat(CFloatBase*& field, const CPyrolumeVariable* variable) {
  if (field == variable) field = builtinOneFloat();
}

}  // namespace

CEmitterModule::CEmitterModule()
    : initialSpeed(builtinOneFloat()),
      emissionRate(builtinOneFloat()),
      particlePerBurst(builtinOneFloat()),
      timeBetweenBursts(builtinOneFloat()) {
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
  if (getEffectFileVersion() < 7) return true;
  return reader.readBool("randomBursts", randomBursts, error) &&
         readFloatReference(effect, "particlePerBurst", reader, particlePerBurst, error) &&
         readFloatReference(effect, "timeBetweenBursts", reader, timeBetweenBursts, error);
}

bool CEmitterModule::initInstance(CEffectInstance& instance) {
  auto* data = static_cast<SEmitterData*>(effectsAlloc(sizeof(SEmitterData)));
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
  if (first) data->previous = data->current;
  if (randomBursts) {
    emitBursts(instance, *data, dt);
  } else {
    emitContinuous(instance, *data, dt, first);
  }
  data->previous = data->current;
}

void CEmitterModule::emitContinuous(CEffectInstance& instance, SEmitterData& data, float dt, bool first) {
  CParticleSystem* system = getParticleSystem();
  const float rate = emissionRate->evaluate(instance.age, &instance);
  float period = 0.0f;
  if (rate > 0.0f) {
    period = 1.0f / rate;
  } else {
    data.timer = 0.0f;
  }
  int32_t n = static_cast<int32_t>((data.timer + dt) * rate);
  float start = 0.0f;
  if (first) {
    // A new emitter puts one particle out at once.
    if (rate > 0.0f) n += 1;
  } else {
    start = period - data.timer;
  }
  data.timer = dt - (static_cast<float>(n - 1) * period + start);
  for (int32_t i = 0; i < n; ++i) {
    data.offset = start + static_cast<float>(i) * period;
    if (system->spawnParticle(instance, system->getBuffer(instance), dt) == nullptr) break;
  }
}

void CEmitterModule::emitBursts(CEffectInstance& instance, SEmitterData& data, float dt) {
  CParticleSystem* system = getParticleSystem();
  float last = -data.timer;
  data.timer += dt;
  while (data.interval <= data.timer) {
    const float offset = last + data.interval;
    // An interval too small to move the burst time on would never leave
    // the loop: the frame's emission ends there.
    if (data.interval > 0.0f && offset == last) break;
    data.interval = timeBetweenBursts->evaluate(instance.age, &instance);
    if (data.interval <= 0.0f) {
      data.timer = 0.0f;
      return;
    }
    data.offset = offset;
    const int32_t n = static_cast<int32_t>(particlePerBurst->evaluate(instance.age, &instance));
    for (int32_t i = 0; i < n; ++i) {
      if (system->spawnParticle(instance, system->getBuffer(instance), dt) == nullptr) break;
    }
    last = offset;
    data.timer = dt - offset;
  }
}

void CEmitterModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float dt, uint8_t* particle) {
  const CParticleSystem* system = getParticleSystem();
  const SEmitterData& data = *getData(instance);
  CVector p;
  if (initVelFromNormal) {
    CVector normal;
    shape->randomPointAndNormal(p, normal);
    const float speed = initialSpeed->evaluate(instance.age, &instance);
    CVector v;
    rotateIntoSystem(v, normal * speed, instance, frame, system);
    particleAttr<CVector>(system, particle, eAttr_Velocity) += v;
  } else {
    shape->randomPoint(p);
  }
  CVector& position = particleAttr<CVector>(system, particle, eAttr_Position);
  if (randomBursts || data.previous == data.current || !(dt > 0.0f)) {
    // A zero step has no fraction of the frame: the current transform.
    CXform::transformPoint(position, p, data.current);
  } else {
    CXform at;
    CXform::interpolate(at, data.previous, data.current, data.offset / dt);
    CXform::transformPoint(position, p, at);
  }
  particleAttr<float>(system, particle, eAttr_Age) = data.offset - dt;
  if (system->has(eAttr_PreviousPosition)) particleAttr<CVector>(system, particle, eAttr_PreviousPosition) = position;
}

void CEmitterModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(initialSpeed, variable);
  forgetFloat(emissionRate, variable);
  forgetFloat(particlePerBurst, variable);
  forgetFloat(timeBetweenBursts, variable);
}

void registerEmitterModules() {
  setModuleMaker(eModule_Emitter, &make<CEmitterModule>);
}
