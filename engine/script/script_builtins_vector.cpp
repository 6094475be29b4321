// The methods of the built-in Vector type. The object of each is the script
// address of three floats; a null or unmapped object does nothing and
// answers 0.0.

#include <cmath>
#include <cstring>

#include "script/script_vm_state.h"

namespace {

// Block: the result slot (when the method has one), then the object.
float* vectorObject(const CMirtoArgs& args, int32_t offset) {
  return static_cast<float*>(args.getPointer(offset, 12));
}

float lengthOf(const uint8_t* p) {
  float v[3];
  memcpy(v, p, 12);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void vectorZero(CMirtoArgs& args) {
  void* p = vectorObject(args, 0);
  if (p != nullptr) memset(p, 0, 12);
}

void vectorLength(CMirtoArgs& args) {
  const void* p = vectorObject(args, 4);
  args.setFloat(0, p != nullptr ? lengthOf(static_cast<const uint8_t*>(p)) : 0.0f);
}

void vectorNormalize(CMirtoArgs& args) {
  void* p = vectorObject(args, 0);
  if (p == nullptr) return;
  const float length = lengthOf(static_cast<const uint8_t*>(p));
  if (!(length > 0.0f)) return;
  const float inverse = 1.0f / length;
  float v[3];
  memcpy(v, p, 12);
  v[0] *= inverse;
  v[1] *= inverse;
  v[2] *= inverse;
  memcpy(p, v, 12);
}

}  // namespace

void declareMirtoVectorMethods() {
  MirtoVirtualMachine::declareNative("Vector", "void zero()", vectorZero);
  MirtoVirtualMachine::declareNative("Vector", "float length()", vectorLength);
  MirtoVirtualMachine::declareNative("Vector", "void normalize()", vectorNormalize);
}
