#pragma once

// Test support for the world's script functions: calls a declared native
// with a whole argument block and hands the block back (results wider than
// one word, such as vectors), and reads an engine global's reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "script/script_vm.h"

/// Calls the native declared under declaration (of className, or global when
/// null) with block (padded to its size) and returns the block afterwards.
inline std::vector<uint32_t> callNativeBlock(const char* className, const char* declaration,
                                             std::vector<uint32_t> block) {
  String signature;
  int32_t size = 0;
  EXPECT_TRUE(MirtoVirtualMachine::makeNativeSignature(className, declaration, signature, size)) << declaration;
  const SMirtoExport* native = MirtoVirtualMachine::findExport(signature);
  EXPECT_NE(native, nullptr) << signature.c_str();
  block.resize(static_cast<size_t>(size / 4 + 1), 0);
  if (native != nullptr) {
    EXPECT_TRUE(MirtoVirtualMachine::callNative(static_cast<uint32_t>(native->value),
                                                reinterpret_cast<uint8_t*>(block.data()), size));
  }
  return block;
}

/// The reference held by a declared global such as "@TOD gTOD" (0 when absent).
inline uint32_t globalObjectRef(const char* declaration) {
  const SMirtoExport* global = MirtoVirtualMachine::findExport(declaration);
  if (global == nullptr) return 0;
  const uint8_t* slot = MirtoVirtualMachine::resolveAddress(static_cast<uint32_t>(global->value), 4);
  if (slot == nullptr) return 0;
  uint32_t ref;
  std::memcpy(&ref, slot, 4);
  return ref;
}

inline uint32_t wordOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

inline float floatOf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
