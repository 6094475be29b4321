/*
 * Particle modules that change velocity, size, colour or animation frame for a whole buffer of
 * particles at a time. The constructors set the attribute mask, the hooks and built-in variables
 * as defaults; read then binds the values named in the effect file. On each step stepBefore walks
 * the buffer from its first particle in strides of particleMemorySize and writes one attribute,
 * with steps[i] belonging to particle i. Velocity changes add up from step to step, while size,
 * colour and frame are worked out afresh from the particle's age. When a variable goes away,
 * forgetVariable puts the built-in default back, so that the evaluating code needs no null checks.
 */
#include "effects/force_modules.h"

#include <cmath>
#include <new>

#include "base/core/qx_array.h"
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

// One instance of this template per module type serves as the factory that registerForceModules
// hands out. With nothrow, a failed allocation comes back as null instead of an exception, and the
// caller receives the raw pointer.
template <typename T>
CPyrolumeModule* make() {
  return new (std::nothrow) T;
}

// The region particles must be tested against; null when every particle
// counts as inside. Only regions are tested. The forces do not ask for
// positions: in a system without them (no emitter) there is nothing to test
// and every particle counts as inside.
const CPyrolumeRegion* testedRegion(const CPyrolumeModule* region, const CParticleSystem* system) {
  // The type check has to come before the cast below: the module set as region may be of another
  // type, and then it restricts nothing.
  if (region == nullptr || region->getType() != eModule_Region || !system->has(eAttr_Position)) return nullptr;
  return static_cast<const CPyrolumeRegion*>(region);
}

// Whether the particle lies in the region; the region test takes the world
// position.
bool inRegion(const CPyrolumeRegion* region, CEffectInstance& instance, const CParticleSystem* system,
              uint8_t* particle) {
  // Particle positions are kept in the system's own frame, so they go through that frame's toWorld
  // before the test.
  const CXform& toWorld = getFrameState(instance, system->frame)->toWorld;
  CVector world;
  CXform::transformPoint(world, particleAttr<CVector>(system, particle, eAttr_Position), toWorld);
  return region->contains(instance, world);
}

// Scratch arrays of one float per particle for the modules that evaluate
// their variables over all particles at once; they grow only, so steady
// frames take no memory.
thread_local QXArray<float> t_scratch;

// Returns room for the given number of arrays of count floats, laid end to end. The storage is
// shared by the thread, so the next call reuses it: finish with one result before asking for
// another.
float* scratch(uint32_t count, int32_t arrays) {
  t_scratch.setCount(static_cast<int32_t>(count) * arrays);
  return t_scratch.data();
}

// Compares addresses, not values, and takes the field by reference so that it can be swapped in
// place. A field that refers to another variable is left as it is.
void forgetFloat(CFloatBase*& field, const CPyrolumeVariable* variable, CFloatBase* replacement) {
  if (field == variable) field = replacement;
}

}  // namespace

// ---- Acceleration ---------------------------------------------------------------

CAccelerationModule::CAccelerationModule() : acceleration(builtinZeroVector()) {
  // Position is left out of the mask on purpose: only the region test wants it, and testedRegion
  // copes with a system that has none.
  attribMask = 1u << eAttr_Velocity;
  hookFlags = eHook_StepBefore;
}

// The && chain stops at the first failure, so error describes the key that failed and later keys
// are not read. The other read methods here work the same way.
bool CAccelerationModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readVectorReference(effect, "acceleration", reader, acceleration, error);
}

// The acceleration is evaluated once at the instance's age and brought into the system's axes,
// then shared by the whole buffer. Only the step differs per particle: (0, 0, -10) with a step of
// 0.1 adds (0, 0, -1) to the velocity, while a particle with a shorter step gains less.
void CAccelerationModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps,
                                     uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  CVector local;
  acceleration->evaluate(local, instance.age, &instance);
  CVector a;
  rotateIntoSystem(a, local, instance, frame, system);
  const int32_t size = system->particleMemorySize;
  const int32_t velocity = system->getOffset(eAttr_Velocity);
  const CPyrolumeRegion* tested = testedRegion(region, system);
  uint8_t* p = first;
  for (uint32_t i = 0; i < buffer->count; ++i, p += size) {
    // The continue still runs the loop's p += size, which keeps p on particle i; moving that
    // increment into the body would break this.
    if (tested != nullptr && !inRegion(tested, instance, system, p)) continue;
    *reinterpret_cast<CVector*>(p + velocity) += a * steps[i];
  }
}

// The field is a vector variable, which forgetFloat does not take, hence the same swap written
// out.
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

// Scales each velocity by a factor just below 1 for small drag and steps, so the direction stays
// and the speed falls.
void CDragModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps, uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  const int32_t velocityOffset = system->getOffset(eAttr_Velocity);
  const CPyrolumeRegion* tested = testedRegion(region, system);
  // A variable that draws nothing gives every particle the same drag.
  const bool steady = dragIntensity->isSteady();
  // The 0 for a variable that is not steady is a placeholder; the loop evaluates such a variable
  // itself.
  const float steadyK = steady ? dragIntensity->evaluate(instance.age, &instance) : 0.0f;
  uint8_t* p = first;
  for (uint32_t i = 0; i < buffer->count; ++i, p += size) {
    if (tested != nullptr && !inRegion(tested, instance, system, p)) continue;
    CVector& velocity = *reinterpret_cast<CVector*>(p + velocityOffset);
    // Sits after the region test, so particles outside the region take no draw from a random
    // variable.
    const float k = steady ? steadyK : dragIntensity->evaluate(instance.age, &instance);
    // Type 0 is drag in proportion to speed, any other type grows with its square. With k = 0.5, a
    // step of 0.1 and a speed of 10, type 0 gives 1 - 0.05 = 0.95 and the others 1 - 10 × 0.05 =
    // 0.5.
    const float factor = dragType == 0 ? 1.0f - k * steps[i] : 1.0f - velocity.length() * k * steps[i];
    velocity = velocity * factor;
  }
}

void CDragModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(dragIntensity, variable, builtinOneFloat());
}

// ---- Attraction -----------------------------------------------------------------

CAttractionModule::CAttractionModule() : attractionIntensity(builtinOneFloat()) {
  // Position is a firm requirement here, because stepBefore reads it for every particle without
  // asking has().
  attribMask = (1u << eAttr_Position) | (1u << eAttr_Velocity);
  hookFlags = eHook_StepBefore;
}

bool CAttractionModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readFloatReference(effect, "attractionIntensity", reader, attractionIntensity, error) &&
         reader.readInt("attractionType", attractionType, error);
}

// Pulls particles towards the origin of the module's frame. That origin is first expressed in the
// system's frame, where the particle positions live, so the two can be subtracted directly.
void CAttractionModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float* steps,
                                   uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  CXform toSystem;
  frameToSystem(toSystem, instance, frame, system);
  CVector attractor;
  toSystem.getPosition(attractor);
  // Evaluated once per call, so even a random intensity is the same for all particles of this
  // step.
  const float k = attractionIntensity->evaluate(instance.age, &instance);
  const int32_t size = system->particleMemorySize;
  for (uint32_t i = 0; i < buffer->count; ++i) {
    uint8_t* p = first + static_cast<size_t>(i) * size;
    const CVector d = attractor - particleAttr<CVector>(system, p, eAttr_Position);
    // A particle exactly on the attractor has no direction to be pulled in, and the divisions by
    // dist below would be by zero.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) continue;
    const float dist = d.length();
    // a is the speed to add. With k = 8, a step of 0.5 and a distance of 2 it starts at 4; type 1
    // makes it 2, type 2 makes it 1, and any other type leaves it at 4 whatever the distance.
    float a = k * steps[i];
    if (attractionType == 1) {
      a /= dist;
    } else if (attractionType == 2) {
      a /= dist * dist;
    }
    // Never more than what reaches the attractor within the step.
    if (steps[i] > 0.0f && a > dist / steps[i]) a = dist / steps[i];
    // d is dist long, so scaling it by a / dist gives a vector of length a towards the attractor.
    particleAttr<CVector>(system, p, eAttr_Velocity) += d * (a / dist);
  }
}

void CAttractionModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(attractionIntensity, variable, builtinOneFloat());
}

// ---- SizeMultiplier -------------------------------------------------------------

CSizeMultiplierModule::CSizeMultiplierModule()
    : sizeX(builtinOneFloat()), sizeY(builtinOneFloat()), sizeZ(builtinOneFloat()) {
  // InitialSize is not in the mask because it is optional: without it the multipliers themselves
  // become the size. Age and Lifetime are there for normalisedAge.
  attribMask = (1u << eAttr_CurrentSize) | (1u << eAttr_Age) | (1u << eAttr_Lifetime);
  hookFlags = eHook_StepBefore;
}

bool CSizeMultiplierModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) && readFloatReference(effect, "sizeX", reader, sizeX, error) &&
         readFloatReference(effect, "sizeY", reader, sizeY, error) &&
         readFloatReference(effect, "sizeZ", reader, sizeZ, error);
}

// Sets the current size to the initial size times the three axis values at the particle's
// normalised age. Starting from the initial size each time keeps the factors from compounding, and
// the steps are not needed.
void CSizeMultiplierModule::stepBefore(CEffectInstance& instance, SParticleBuffer* buffer, const float*,
                                       uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  const bool hasInitial = system->has(eAttr_InitialSize);
  const int32_t initialOffset = system->getOffset(eAttr_InitialSize);
  const int32_t currentOffset = system->getOffset(eAttr_CurrentSize);
  const uint32_t n = buffer->count;
  CFloatBase* const axes[3] = {sizeX, sizeY, sizeZ};
  // Counts axes, not distinct variables: one random variable used for both x and y counts as 2 and
  // takes the per-particle path.
  int32_t drawing = 0;
  for (const CFloatBase* axis : axes) drawing += axis->isSteady() ? 0 : 1;
  if (drawing > 1) {
    // Two random axes draw in turn per particle: evaluated particle by
    // particle so that each keeps its draws.
    uint8_t* p = first;
    for (uint32_t i = 0; i < n; ++i, p += size) {
      const float t = normalisedAge(system, p);
      CVector s(sizeX->evaluate(t, &instance), sizeY->evaluate(t, &instance), sizeZ->evaluate(t, &instance));
      if (hasInitial) {
        const CVector& initial = *reinterpret_cast<const CVector*>(p + initialOffset);
        s.set(initial.x * s.x, initial.y * s.y, initial.z * s.z);
      }
      *reinterpret_cast<CVector*>(p + currentOffset) = s;
    }
    return;
  }
  // Each axis over every particle at once; an axis that repeats a steady
  // variable of an earlier axis shares its values.
  float* times = scratch(n, 4);
  // The first n floats hold the ages and the next three runs the axis values: for 100 particles
  // they start at 0, 100, 200 and 300.
  float* values[3] = {times + n, times + 2 * n, times + 3 * n};
  uint8_t* p = first;
  for (uint32_t i = 0; i < n; ++i, p += size) times[i] = normalisedAge(system, p);
  for (int32_t a = 0; a < 3; ++a) {
    // Index of an earlier axis with the same variable, or -1. If y and z share one, a = 2 gives 1
    // and z points at y's array; if all three are the same, both y and z give 0 and the variable
    // is evaluated once.
    const int32_t same = a > 0 && axes[a] == axes[0] ? 0 : a > 1 && axes[a] == axes[1] ? 1 : -1;
    if (same >= 0 && axes[a]->isSteady()) {
      values[a] = values[same];
    } else {
      axes[a]->evaluateEach(values[a], times, static_cast<int32_t>(n), &instance);
    }
  }
  p = first;
  for (uint32_t i = 0; i < n; ++i, p += size) {
    CVector s(values[0][i], values[1][i], values[2][i]);
    if (hasInitial) {
      const CVector& initial = *reinterpret_cast<const CVector*>(p + initialOffset);
      s.set(initial.x * s.x, initial.y * s.y, initial.z * s.z);
    }
    *reinterpret_cast<CVector*>(p + currentOffset) = s;
  }
}

// Three separate tests, since one variable may serve several axes and each of them must let go of
// it.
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

// Looks up the colour curve at the normalised age and overwrites the packed colour, so nothing
// carries over from the step before.
void CColorModule::stepBefore(CEffectInstance&, SParticleBuffer* buffer, const float*, uint8_t* first) {
  const CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  const int32_t colour = system->getOffset(eAttr_Color);
  uint8_t* p = first;
  for (uint32_t i = 0; i < buffer->count; ++i, p += size) {
    // The curve leaves its output alone when it has no keys: white then.
    float argb[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Color.evaluate(normalisedAge(system, p), argb);
    *reinterpret_cast<uint32_t*>(p + colour) = packColorRGBA(argb[0], argb[1], argb[2], argb[3]);
  }
}

// ---- AnimatedTexture ------------------------------------------------------------

CAnimatedTextureModule::CAnimatedTextureModule() : initialAnimationFrame(builtinZeroFloat()) {
  attribMask = (1u << eAttr_InitialAnimationFrame) | (1u << eAttr_CurrentAnimationFrame);
  // Init stores each particle's starting frame once; StepBefore adds the frames played since then.
  hookFlags = eHook_StepBefore | eHook_Init;
}

bool CAnimatedTextureModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error) || !reader.readInt("mode", mode, error) ||
      !reader.readFloat("framesPerSecond", framesPerSecond, error) ||
      !reader.readInt("numberOfFrames", numberOfFrames, error)) {
    return false;
  }
  // Files before version 12 have no such key. Asking for it there would fail the read, so the
  // value is set first and the key read only from version 12 on.
  blendBetweenFrames = false;
  if (getEffectFileVersion() >= 12 && !reader.readBool("blendBetweenFrames", blendBetweenFrames, error)) return false;
  return readFloatReference(effect, "initialAnimationFrame", reader, initialAnimationFrame, error);
}

// Evaluated once and stored with the particle, so a random starting frame stays put for the
// particle's life instead of jumping at every step.
void CAnimatedTextureModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  particleAttr<float>(getParticleSystem(), particle, eAttr_InitialAnimationFrame) =
      initialAnimationFrame->evaluate(instance.age, &instance);
}

// Turns age into a frame number, fractions included, and fits it to the frame count by mode: 0
// holds the last frame, 1 starts over, 2 plays forwards and back. With 4 frames, f = 5.5 becomes
// 3, 1.5 and 0.5 respectively.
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
        // A full there-and-back cycle counts each end frame once, so 4 frames make m = 6. For f =
        // 4, past the last frame 3, the mirror gives 6 - 4 = 2.
        f = std::fmod(f, m);
        if (f > frames - 1.0f) f = m - f;
        break;
      }
      default:
        // This continues the particle loop, not the switch: with an unknown mode the current frame
        // is not written at all, whereas a break would store the unbounded f.
        continue;
    }
    particleAttr<float>(system, p, eAttr_CurrentAnimationFrame) = f;
  }
}

void CAnimatedTextureModule::forgetVariable(const CPyrolumeVariable* variable) {
  forgetFloat(initialAnimationFrame, variable, builtinZeroFloat());
}

// Ties each module type to its factory. A new module in this group needs a line here as well as
// its class.
void registerForceModules() {
  setModuleMaker(eModule_Acceleration, &make<CAccelerationModule>);
  setModuleMaker(eModule_Drag, &make<CDragModule>);
  setModuleMaker(eModule_Attraction, &make<CAttractionModule>);
  setModuleMaker(eModule_SizeMultiplier, &make<CSizeMultiplierModule>);
  setModuleMaker(eModule_Color, &make<CColorModule>);
  setModuleMaker(eModule_AnimatedTexture, &make<CAnimatedTextureModule>);
}
