#include "effects/force_modules.h"

#include <cmath>
#include <new>

#include "base/math/color_pack.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/lifetime_modules.h"
#include "effects/ref_frame.h"
#include "effects/shape_modules.h"
#include "effects/variable.h"

namespace {

template <typename T>
CPyrolumeModule* make() {
  return new (std::nothrow) T;
}

// Whether the particle lies in the module's region (always, without one).
// Only regions are tested; the region test takes the world position. The
// forces do not ask for positions: in a system without them (no emitter)
// there is nothing to test and every particle counts as inside.
bool inRegion(const CPyrolumeModule* region, CEffectInstance& instance, const CParticleSystem* system,
              uint8_t* particle) {
  if (region == nullptr || region->getType() != eModule_Region || !system->has(eAttr_Position)) return true;
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  CVector world;
  CXform::transformPoint(world, particleAttr<CVector>(system, particle, eAttr_Position), toWorld);
  return static_cast<const CPyrolumeRegion*>(region)->contains(instance, world);
}

void forgetFloat(CFloatBase*& field, const CPyrolumeVariable* variable, CFloatBase* replacement) {
  if (field == variable) field = replacement;
}

}  // namespace

// ---- Acceleration ---------------------------------------------------------------

CAccelerationModule::CAccelerationModule() : acceleration(builtinZeroVector()) {
  attribMask = 1u << eAttr_Velocity;
  hookFlags = eHook_StepBefore;
}

bool CAccelerationModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readVectorReference(effect, "acceleration", reader, acceleration, error);
}

void CAccelerationModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps,
                                     uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  CVector local;
  acceleration->evaluate(local, instance.age, &instance);
  CVector a;
  rotateIntoSystem(a, local, instance, frame, system);
  const int32_t size = system->particleMemorySize;
  const int32_t velocity = system->getOffset(eAttr_Velocity);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    if (!inRegion(region, instance, system, p)) continue;
    *reinterpret_cast<CVector*>(p + velocity) += a * steps[i];
  }
}

void CAccelerationModule::forgetVariable(const CPyrolumeVariable* variable) {
  if (acceleration == variable) acceleration = builtinZeroVector();
}

// ---- Drag -----------------------------------------------------------------------

CDragModule::CDragModule() : dragIntensity(builtinOneFloat()) {
  attribMask = 1u << eAttr_Velocity;
  hookFlags = eHook_StepBefore;
}

bool CDragModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readFloatReference(effect, "dragIntensity", reader, dragIntensity, error) &&
         reader.readInt("dragType", dragType, error);
}

void CDragModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  const int32_t velocityOffset = system->getOffset(eAttr_Velocity);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    if (!inRegion(region, instance, system, p)) continue;
    CVector& velocity = *reinterpret_cast<CVector*>(p + velocityOffset);
    const float k = dragIntensity->evaluate(instance.age, &instance);
    const float factor = dragType == 0 ? 1.0f - k * steps[i] : 1.0f - velocity.length() * k * steps[i];
    velocity = velocity * factor;
  }
}

void CDragModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(dragIntensity, variable, builtinOneFloat());
}

// ---- Attraction -----------------------------------------------------------------

CAttractionModule::CAttractionModule() : attractionIntensity(builtinOneFloat()) {
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity);
  hookFlags = eHook_StepBefore;
}

bool CAttractionModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readFloatReference(effect, "attractionIntensity", reader, attractionIntensity, error) &&
         reader.readInt("attractionType", attractionType, error);
}

void CAttractionModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps,
                                   uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  CXform toSystem;
  frameToSystem(toSystem, instance, frame, system);
  CVector attractor;
  toSystem.getPosition(attractor);
  const float k = attractionIntensity->evaluate(instance.age, &instance);
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    const CVector d = attractor - particleAttr<CVector>(system, p, eAttr_Position);
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) continue;
    const float dist = d.length();
    float a = k * steps[i];
    if (attractionType == 1) {
      a /= dist;
    } else if (attractionType == 2) {
      a /= dist * dist;
    }
    // Never more than what reaches the attractor within the step.
    if (steps[i] > 0.0f && a > dist / steps[i]) a = dist / steps[i];
    particleAttr<CVector>(system, p, eAttr_Velocity) += d * (a / dist);
  }
}

void CAttractionModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(attractionIntensity, variable, builtinOneFloat());
}

// ---- SizeMultiplier -------------------------------------------------------------

CSizeMultiplierModule::CSizeMultiplierModule()
    : sizeX(builtinOneFloat()), sizeY(builtinOneFloat()), sizeZ(builtinOneFloat()) {
  attribMask = (1u << eAttr_CurrentSize) | (1u << eAttr_Age) | (1u << eAttr_Lifetime);
  hookFlags = eHook_StepBefore;
}

bool CSizeMultiplierModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) && readFloatReference(effect, "sizeX", reader, sizeX, error) &&
         readFloatReference(effect, "sizeY", reader, sizeY, error) &&
         readFloatReference(effect, "sizeZ", reader, sizeZ, error);
}

void CSizeMultiplierModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float*,
                                       uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  const bool hasInitial = system->has(eAttr_InitialSize);
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    const float t = normalisedAge(system, p);
    CVector s(sizeX->evaluate(t, &instance), sizeY->evaluate(t, &instance), sizeZ->evaluate(t, &instance));
    if (hasInitial) {
      const CVector& initial = particleAttr<CVector>(system, p, eAttr_InitialSize);
      s.set(initial.x * s.x, initial.y * s.y, initial.z * s.z);
    }
    particleAttr<CVector>(system, p, eAttr_CurrentSize) = s;
  }
}

void CSizeMultiplierModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(sizeX, variable, builtinOneFloat());
  forgetFloat(sizeY, variable, builtinOneFloat());
  forgetFloat(sizeZ, variable, builtinOneFloat());
}

// ---- Color ----------------------------------------------------------------------

CColorModule::CColorModule() {
  attribMask = (1u << eAttr_Age) | (1u << eAttr_Lifetime) | (1u << eAttr_Color);
  hookFlags = eHook_StepBefore;
}

bool CColorModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) && reader.readKeyFramedARGB("Color", Color, error);
}

void CColorModule::stepBefore(CEffectInstance&, SParticleBuffer* buffer, const float*, uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    // The curve leaves its output alone when it has no keys: white then.
    float argb[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Color.evaluate(normalisedAge(system, p), argb);
    particleAttr<uint32_t>(system, p, eAttr_Color) = packColorRGBA(argb[0], argb[1], argb[2], argb[3]);
  }
}

// ---- AnimatedTexture ------------------------------------------------------------

CAnimatedTextureModule::CAnimatedTextureModule() : initialAnimationFrame(builtinZeroFloat()) {
  attribMask = (1u << eAttr_InitialAnimationFrame) | (1u << eAttr_CurrentAnimationFrame);
  hookFlags = eHook_StepBefore | eHook_Init;
}

bool CAnimatedTextureModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error) || !reader.readInt("mode", mode, error) ||
      !reader.readFloat("framesPerSecond", framesPerSecond, error) ||
      !reader.readInt("numberOfFrames", numberOfFrames, error)) {
    return false;
  }
  blendBetweenFrames = false;
  if (getEffectFileVersion() >= 12 && !reader.readBool("blendBetweenFrames", blendBetweenFrames, error)) return false;
  return readFloatReference(effect, "initialAnimationFrame", reader, initialAnimationFrame, error);
}

void CAnimatedTextureModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  particleAttr<float>(getParticleSystem(), particle, eAttr_InitialAnimationFrame) =
      initialAnimationFrame->evaluate(instance.age, &instance);
}

void CAnimatedTextureModule::stepBefore(CEffectInstance&, SParticleBuffer* buffer, const float*, uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  // The age is not among the module's attributes: the emitters bring it. A
  // system without it plays every particle from its first frame.
  const bool hasAge = system->has(eAttr_Age);
  const int32_t size = system->particleMemorySize;
  const float frames = static_cast<float>(getFrameCount());
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    const float age = hasAge ? particleAttr<float>(system, p, eAttr_Age) : 0.0f;
    float f = age * framesPerSecond + particleAttr<float>(system, p, eAttr_InitialAnimationFrame);
    switch (mode) {
      case 0:
        if (f < 0.0f) f = 0.0f;
        if (f > frames - 1.0f) f = frames - 1.0f;
        break;
      case 1:
        f = std::fmod(f, frames);
        break;
      case 2: {
        // One frame has no way back: it holds frame 0.
        const float m = 2.0f * frames - 2.0f;
        if (m <= 0.0f) {
          f = 0.0f;
          break;
        }
        f = std::fmod(f, m);
        if (f > frames - 1.0f) f = m - f;
        break;
      }
      default:
        continue;
    }
    particleAttr<float>(system, p, eAttr_CurrentAnimationFrame) = f;
  }
}

void CAnimatedTextureModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(initialAnimationFrame, variable, builtinZeroFloat());
}

void registerForceModules() {
  setModuleMaker(eModule_Acceleration, &make<CAccelerationModule>);
  setModuleMaker(eModule_Drag, &make<CDragModule>);
  setModuleMaker(eModule_Attraction, &make<CAttractionModule>);
  setModuleMaker(eModule_SizeMultiplier, &make<CSizeMultiplierModule>);
  setModuleMaker(eModule_Color, &make<CColorModule>);
  setModuleMaker(eModule_AnimatedTexture, &make<CAnimatedTextureModule>);
}
