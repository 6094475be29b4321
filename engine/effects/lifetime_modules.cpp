/*
 * Gives new particles their starting values from the effect's variables and removes particles that
 * have reached their lifetime. Constructors point each variable field at a built-in, read rebinds
 * it from the effect file, and forgetVariable puts the built-in back when the variable goes away,
 * so the hooks evaluate without null checks. Init hooks write into the new particle's record, the
 * orientation module follows in the post-init hook because it may need the finished velocity, and
 * the finish hook walks the whole buffer. The attribute masks must cover whatever the hooks touch,
 * since particleAttr expects the system to have the attribute.
 */
#include "effects/lifetime_modules.h"

#include <new>

#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/effect_file.h"
#include "effects/effect_instance.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"

namespace {

// A null frame is replaced by the world frame before the lookup, so callers can pass a module's or
// a system's frame as it is. The result refers to the instance's frame state and is not a copy.
const CXform& toWorldOf(const CEffectInstance& instance, const CPyrolumeRefFrame* frame) {
  return getFrameState(instance, frame != nullptr ? frame : getWorldFrame())->toWorld;
}

const CXform& toLocalOf(const CEffectInstance& instance, const CPyrolumeRefFrame* frame) {
  return getFrameState(instance, frame != nullptr ? frame : getWorldFrame())->toLocal;
}

// Compares by address and changes the field only if it holds the variable being dropped. The
// replacement has to outlive the module, which is why callers pass built-ins.
template <typename T>
void forget(T*& field, const CPyrolumeVariable* variable, T* replacement) {
  if (field == variable) field = replacement;
}

// One maker per module class, with the plain function signature that setModuleMaker takes. When
// memory runs out it returns null instead of throwing, so the result has to be checked.
template <typename T>
CPyrolumeModule* make() {
  return new (std::nothrow) T;
}

}  // namespace

// Goes through the world because the two frames are known only by their relation to it. v is read
// in full before out is written, so both may be the same vector.
void rotateIntoSystem(CVector& out, const CVector& v, const CEffectInstance& instance,
                      const CPyrolumeRefFrame* frame, const CParticleSystem* system) {
  CVector world;
  toWorldOf(instance, frame).rotateVector(world, v);
  toLocalOf(instance, system->frame).rotateVector(out, world);
}

void frameToSystem(CXform& out, const CEffectInstance& instance, const CPyrolumeRefFrame* frame,
                   const CParticleSystem* system) {
  // The order matters: first out of the module's frame into the world, then into the system's
  // frame. Swapped, the system's toLocal would be applied to coordinates that are not in the world
  // yet.
  CXform::concatenate(out, toWorldOf(instance, frame), toLocalOf(instance, system->frame));
}

// ---- InitialVelocity ------------------------------------------------------------

CInitialVelocityModule::CInitialVelocityModule() : initialVelocity(builtinZeroVector()) {
  attribMask = 1u << eAttr_Velocity;
  hookFlags = eHook_Init;
}

// The base fields come first in the file, so the order of the two reads is fixed. If the base read
// fails, the reference is not read and the field keeps the built-in zero vector.
bool CInitialVelocityModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readVectorReference(effect, "initialVelocity", reader, initialVelocity, error);
}

void CInitialVelocityModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  const CParticleSystem* system = getParticleSystem();
  CVector v;
  initialVelocity->evaluate(v, instance.age, &instance);
  CVector turned;
  rotateIntoSystem(turned, v, instance, frame, system);
  // Adds instead of assigning, so several sources of starting velocity combine: a record already
  // at (0, 2, 0) with a turned value of (3, 0, 0) ends at (3, 2, 0).
  particleAttr<CVector>(system, particle, eAttr_Velocity) += turned;
}

void CInitialVelocityModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(initialVelocity, variable, builtinZeroVector());
}

// ---- InitialSize ----------------------------------------------------------------

CInitialSizeModule::CInitialSizeModule()
    : aspectRatio(builtinOneFloat()), initialSizeX(builtinOneFloat()), initialSizeY(builtinOneFloat()) {
  attribMask = 1u << eAttr_InitialSize;
  hookFlags = eHook_Init;
}

bool CInitialSizeModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  // Files before version 16 hold neither of these two fields, so trying to read them would fail or
  // take in the wrong data.
  if (getEffectFileVersion() >= 16) {
    if (!reader.readBool("useAspectRatio", useAspectRatio, error) ||
        !readFloatReference(effect, "aspectRatio", reader, aspectRatio, error)) {
      return false;
    }
  } else {
    // The member defaults to true. Left so, an older file would get its height from the built-in
    // ratio of 1 and its initialSizeY would be ignored.
    useAspectRatio = false;
  }
  return readFloatReference(effect, "initialSizeX", reader, initialSizeX, error) &&
         readFloatReference(effect, "initialSizeY", reader, initialSizeY, error);
}

void CInitialSizeModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  CVector& size = particleAttr<CVector>(getParticleSystem(), particle, eAttr_InitialSize);
  // x has to be evaluated first because the height may be derived from it: x = 4 with a ratio of
  // 0.5 gives y = 2, and initialSizeY is then not evaluated at all.
  size.x = initialSizeX->evaluate(instance.age, &instance);
  size.y = useAspectRatio ? aspectRatio->evaluate(instance.age, &instance) * size.x
                          : initialSizeY->evaluate(instance.age, &instance);
  size.z = 0.0f;
}

// The same variable may feed more than one field, so all three are tested and none is skipped
// after a match.
void CInitialSizeModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(aspectRatio, variable, builtinOneFloat());
  forget(initialSizeX, variable, builtinOneFloat());
  forget(initialSizeY, variable, builtinOneFloat());
}

// ---- InitialOrientation ---------------------------------------------------------

CInitialOrientationModule::CInitialOrientationModule() : initialOrientation(builtinZeroOrient()) {
  // Velocity is included because relativeTo 2 reads it. The mask is set before read has found the
  // mode, so it covers that case for every module of this type.
  attribMask = (1u << eAttr_Velocity) | (1u << eAttr_Orientation);
  hookFlags = eHook_PostInit;
}

// The meaning of the mode depends on the file version: an integer from 30 on, a flag from 6 to 29,
// nothing before. A flag can yield only 0 or 2, so mode 1 needs version 30 or later. The integer
// is not range-checked here; postInitParticle ignores values it does not know.
bool CInitialOrientationModule::read(CReader& reader, String& error) {
  if (!CParticleSystemModule::read(reader, error)) return false;
  if (!readOrientReference(effect, "initialOrientation", reader, initialOrientation, error)) return false;
  const int32_t version = getEffectFileVersion();
  if (version >= 30) {
    if (!reader.readInt("relativeTo", relativeTo, error)) return false;
  } else if (version >= 6) {
    bool fromInitVel = false;
    if (!reader.readBool("fromInitVel", fromInitVel, error)) return false;
    relativeTo = fromInitVel ? 2 : 0;
    // Versions 6 to 11 carry a second orientation, which is read even when unused so that the
    // reader moves past it. With the flag set it takes the place of the first: a version 8 file
    // with fromInitVel on uses variance relative to the velocity.
    if (version < 12) {
      COrientBase* variance = nullptr;
      if (!readOrientReference(effect, "variance", reader, variance, error)) return false;
      if (fromInitVel) initialOrientation = variance;
    }
  } else {
    relativeTo = 0;
  }
  // The module never works in a frame, whatever the file says.
  frame = nullptr;
  return true;
}

void CInitialOrientationModule::cache() {
  // Cleared first so that a repeated call cannot keep a renderer that is no longer a child; the
  // loop also relies on null to stop at the first match. Without a parent or a matching child it
  // stays null.
  renderer = nullptr;
  if (parent != nullptr) {
    for (int32_t i = 0; i < parent->childCount && renderer == nullptr; ++i) {
      const int32_t type = parent->children[i]->getType();
      if (type == eModule_QuadRenderer || type == eModule_StripRenderer || type == eModule_ModelRenderer ||
          type == eModule_DeformableModelRenderer) {
        renderer = parent->children[i];
      }
    }
  }
  CParticleSystemModule::cache();
}

void CInitialOrientationModule::postInitParticle(CEffectInstance& instance, SParticleBuffer*, uint8_t* particle) {
  const CParticleSystem* system = getParticleSystem();
  CEulerAngles& orientation = particleAttr<CEulerAngles>(system, particle, eAttr_Orientation);
  switch (relativeTo) {
    case 0:
      initialOrientation->evaluate(orientation, instance.age, &instance);
      break;
    case 1: {
      // With no renderer there is no frame to convert into, so the orientation keeps the value it
      // had.
      if (renderer == nullptr) break;
      CMatrix r;
      initialOrientation->evaluateMatrix(r, instance.age, &instance);
      CMatrix e;
      // The orientation is taken as relative to the effect's frame 0, carried into the world and
      // then into the renderer's frame. If the renderer works in frame 0 too, the two transforms
      // cancel and the result is the same rotation as in mode 0.
      toWorldOf(instance, effect->getFrames().getFrame(0)).getMatrix(e);
      CMatrix g;
      toLocalOf(instance, renderer->frame).getMatrix(g);
      CMatrix er;
      multiplyMatrix3(er, e, r);
      CMatrix out;
      multiplyMatrix3(out, g, er);
      out.getEulerAngles(orientation);
      break;
    }
    case 2: {
      const CVector& velocity = particleAttr<CVector>(system, particle, eAttr_Velocity);
      // A zero vector has no direction and cannot be normalised, so a particle at rest takes the
      // orientation as given. The test is exact: however slow, a moving particle still goes
      // through the code below.
      if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) {
        initialOrientation->evaluate(orientation, instance.age, &instance);
        break;
      }
      // Works on a copy because normalize changes its vector in place and would otherwise set the
      // particle's own speed to 1.
      CVector d = velocity;
      d.normalize();
      CMatrix dm;
      dm.setDirection(d);
      CMatrix r;
      initialOrientation->evaluateMatrix(r, instance.age, &instance);
      CMatrix out;
      multiplyMatrix3(out, dm, r);
      out.getEulerAngles(orientation);
      break;
    }
    default:
      break;
  }
}

void CInitialOrientationModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(initialOrientation, variable, builtinZeroOrient());
}

// ---- InitialRotationRate --------------------------------------------------------

CInitialRotationRateModule::CInitialRotationRateModule() : initialRotationRate(builtinZeroOrient()) {
  // Orientation is requested along with the rate although only the rate is written here, since the
  // rate is meant to act on it.
  attribMask = (1u << eAttr_Orientation) | (1u << eAttr_RotationRate);
  hookFlags = eHook_Init;
}

bool CInitialRotationRateModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readOrientReference(effect, "initialRotationRate", reader, initialRotationRate, error);
}

void CInitialRotationRateModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  // Evaluates straight into the particle's record, replacing any earlier rate; unlike the starting
  // velocity, rates from several modules do not add up.
  initialRotationRate->evaluate(particleAttr<CEulerAngles>(getParticleSystem(), particle, eAttr_RotationRate),
                                instance.age, &instance);
}

void CInitialRotationRateModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(initialRotationRate, variable, builtinZeroOrient());
}

// ---- InitialColor ---------------------------------------------------------------

CInitialColorModule::CInitialColorModule() : initialColor(builtinWhiteColor()) {
  attribMask = 1u << eAttr_Color;
  hookFlags = eHook_Init;
}

bool CInitialColorModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) &&
         readColorReference(effect, "initialColor", reader, initialColor, error);
}

void CInitialColorModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  // The colour is stored as one packed 32-bit value and overwrites what the record held.
  particleAttr<uint32_t>(getParticleSystem(), particle, eAttr_Color) = initialColor->evaluate(instance.age, &instance);
}

void CInitialColorModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(initialColor, variable, builtinWhiteColor());
}

// ---- Lifetime -------------------------------------------------------------------

CLifetimeModule::CLifetimeModule() : lifetime(builtinOneFloat()) {
  // Age is requested but not written by this module; finish needs it to compare with the lifetime.
  attribMask = (1u << eAttr_Age) | (1u << eAttr_Lifetime);
  hookFlags = eHook_Init | eHook_Finish;
}

bool CLifetimeModule::read(CReader& reader, String& error) {
  return CParticleSystemModule::read(reader, error) && readFloatReference(effect, "lifetime", reader, lifetime, error);
}

void CLifetimeModule::initParticle(CEffectInstance& instance, SParticleBuffer*, float, uint8_t* particle) {
  particleAttr<float>(getParticleSystem(), particle, eAttr_Lifetime) = lifetime->evaluate(instance.age, &instance);
}

void CLifetimeModule::finish(CEffectInstance& instance, SParticleBuffer* buffer, uint8_t* first) {
  CParticleSystem* system = getParticleSystem();
  const int32_t size = system->particleMemorySize;
  // i moves on only when a particle survives, and count is read afresh on every turn because a
  // kill lowers it. With three particles of which the first is due, slot 0 is tested again with
  // count at 2. Killing the last one brings count down to i and ends the loop.
  for (uint32_t i = 0; i < buffer->count;) {
    // Widening i first makes the offset a size_t product, which a 32-bit multiplication could wrap
    // for a large buffer.
    uint8_t* p = first + static_cast<size_t>(i) * size;
    // The comparison includes equality, so a particle with lifetime 0 and age 0 is removed the
    // first time this runs.
    if (particleAttr<float>(system, p, eAttr_Age) >= particleAttr<float>(system, p, eAttr_Lifetime)) {
      // The slot now holds the next particle to test.
      system->killParticle(instance, buffer, p);
    } else {
      ++i;
    }
  }
}

void CLifetimeModule::forgetVariable(const CPyrolumeVariable* variable) {
  forget(lifetime, variable, builtinOneFloat());
}

// Each id is paired with the class whose getType returns the same id. The pairs have to stay
// matched, because cache picks out renderers by getType and a wrong pair would build a module that
// reports another type.
void registerLifetimeModules() {
  setModuleMaker(eModule_InitialVelocity, &make<CInitialVelocityModule>);
  setModuleMaker(eModule_InitialSize, &make<CInitialSizeModule>);
  setModuleMaker(eModule_InitialOrientation, &make<CInitialOrientationModule>);
  setModuleMaker(eModule_InitialRotationRate, &make<CInitialRotationRateModule>);
  setModuleMaker(eModule_InitialColor, &make<CInitialColorModule>);
  setModuleMaker(eModule_Lifetime, &make<CLifetimeModule>);
}
