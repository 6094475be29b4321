/*
 * Holds the shared parts of effect variables: default batch and matrix evaluation, the reading of
 * references, and normal random draws. The typed readers go through readTyped to
 * readVariableReference, which looks up an index and checks the kind before the pointer is cast.
 * drawNormalDeviate shares one cached value with the other users of the effects' random stream.
 */
#include "effects/variable.h"

#include <cmath>

#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/effects_heap.h"

int32_t CPyrolumeVariable::getMemorySize() const { return static_cast<int32_t>(sizeof(CPyrolumeVariable)); }

bool CPyrolumeVariable::read(CReader& reader, String& error) { return reader.readString("name", name, error); }

void CFloatBase::evaluateEach(float* out, const float* times, int32_t count, const CEffectInstance* instance) const {
  for (int32_t i = 0; i < count; ++i) out[i] = evaluate(times[i], instance);
}

void COrientBase::evaluateMatrix(CMatrix& out, float time, const CEffectInstance* instance) const {
  CEulerAngles angles;
  evaluate(angles, time, instance);
  out.setEulerAngles(angles);
}

namespace {

const char* kindName(int32_t kind) {
  switch (kind) {
    case eVariableKind_Float:
      return "float";
    case eVariableKind_Vector:
      return "vector";
    case eVariableKind_Orient:
      return "orientation";
    default:
      return "colour";
  }
}

}  // namespace

bool readVariableReference(CEffect* effect, const char* key, CReader& reader, int32_t kind,
                           CPyrolumeVariable*& out, String& error) {
  int32_t index = 0;
  if (!reader.readInt(key, index, error)) return false;
  // Without an effect only the built-in constants can be referred to.
  CPyrolumeVariable* variable = effect != nullptr ? effect->getVariable(index) : getBuiltinVariable(index);
  if (variable == nullptr) {
    error.sprintf("Variable with %d index not found in effect", index);
    return false;
  }
  if (variable->getKind() != kind) {
    error.sprintf("Variable %d of '%s' is not a %s variable", index, key, kindName(kind));
    return false;
  }
  // out is written on success alone, so a failed read leaves the caller's previous reference in
  // place.
  out = variable;
  return true;
}

namespace {

template <typename T>
bool readTyped(CEffect* effect, const char* key, CReader& reader, int32_t kind, T*& out, String& error) {
  CPyrolumeVariable* variable = nullptr;
  if (!readVariableReference(effect, key, reader, kind, variable, error)) return false;
  // The cast holds because the kind was checked just before.
  out = static_cast<T*>(variable);
  return true;
}

}  // namespace

bool readFloatReference(CEffect* effect, const char* key, CReader& reader, CFloatBase*& out, String& error) {
  return readTyped(effect, key, reader, eVariableKind_Float, out, error);
}

bool readVectorReference(CEffect* effect, const char* key, CReader& reader, CVectorBase*& out, String& error) {
  return readTyped(effect, key, reader, eVariableKind_Vector, out, error);
}

bool readOrientReference(CEffect* effect, const char* key, CReader& reader, COrientBase*& out, String& error) {
  return readTyped(effect, key, reader, eVariableKind_Orient, out, error);
}

bool readColorReference(CEffect* effect, const char* key, CReader& reader, CColorBase*& out, String& error) {
  return readTyped(effect, key, reader, eVariableKind_Color, out, error);
}

float drawNormalDeviate(float clamp) {
  SEffectsRandom& stream = effectsRandom();
  const auto clamped = [clamp](float d) { return d < -clamp ? -clamp : (d > clamp ? clamp : d); };
  if (stream.cachedDeviate != kNoDeviate) {
    // The cache holds the unclamped value, so this caller's own limit applies to it.
    const float d = stream.cachedDeviate;
    stream.cachedDeviate = kNoDeviate;
    return clamped(d);
  }
  float u = 0.0f;
  float v = 0.0f;
  float s = 0.0f;
  // The polar method: points outside the unit circle are drawn again, so the number of random
  // steps varies.
  do {
    u = fxSymmetric();
    v = fxSymmetric();
    s = u * u + v * v;
  } while (s >= 1.0f);
  // Zero would put log(0) and a division by zero into the formula below.
  if (s == 0.0f) {
    stream.cachedDeviate = 0.0f;
    return 0.0f;
  }
  // One accepted point gives two deviates. With u = v = 0.5, s is 0.5, f about 1.665 and both are
  // about 0.833; the second waits in the cache.
  const float f = std::sqrt(-2.0f * std::log(s) / s);
  stream.cachedDeviate = v * f;
  return clamped(u * f);
}
