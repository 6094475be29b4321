#pragma once

// Test helpers: an allocator that counts its calls and fails on demand, and
// a scope that installs it into the kit and restores the previous one.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "treekit/kit_allocator.h"

struct SRecordingKitAllocator : CArborKitAllocator {
  int64_t allocations = 0;
  int64_t frees = 0;
  int64_t failAfter = -1;  ///< allocations that succeed before failures start (-1: never fail)
  bool throwOnFailure = true;
  size_t lastAlignment = 0;

  void* Alloc(size_t size, size_t alignment) override {
    lastAlignment = alignment;
    if (failAfter >= 0 && allocations >= failAfter) {
      if (throwOnFailure) throw std::bad_alloc();
      return nullptr;
    }
    ++allocations;
    return std::aligned_alloc(16, (size + 15) & ~static_cast<size_t>(15));
  }
  void Free(void* block) override {
    if (block == nullptr) return;
    ++frees;
    std::free(block);
  }
};

class CScopedKitAllocator {
 public:
  explicit CScopedKitAllocator(CArborKitAllocator* allocator) : m_previous(kitGetAllocator()) {
    kitSetAllocator(allocator);
  }
  ~CScopedKitAllocator() { kitSetAllocator(m_previous); }

 private:
  CArborKitAllocator* m_previous;
};
