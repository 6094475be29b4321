/*
 * Hands out and takes back the kit's blocks through the installed allocator or the C heap, while
 * atomic counters track the bytes out and the failures.
 */
#include "treekit/kit_allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

CArborKitAllocator* g_allocator = nullptr;
std::atomic<int64_t> g_bytes{0};
std::atomic<int64_t> g_failures{0};

}  // namespace

void kitSetAllocator(CArborKitAllocator* allocator) { g_allocator = allocator; }

CArborKitAllocator* kitGetAllocator() { return g_allocator; }

void* kitAlloc(size_t size, const char* label) {
  (void)label;
  void* block = nullptr;
  if (g_allocator != nullptr) {
    try {
      block = g_allocator->Alloc(size == 0 ? 1 : size, 16);
    } catch (const std::bad_alloc&) {
      block = nullptr;
    }
  } else {
    // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
    block = std::aligned_alloc(16, ((size == 0 ? 1 : size) + 15) & ~static_cast<size_t>(15));
  }
  if (block == nullptr) {
    std::fputs("ERROR - throw not sent because exceptions are disabled\n", stdout);
    g_failures.fetch_add(1);
    return nullptr;
  }
  // Counts the size asked for, not the rounded one, so kitFree must be given the same size.
  g_bytes.fetch_add(static_cast<int64_t>(size));
  return block;
}

void kitFree(void* block, size_t size) {
  if (block == nullptr) return;
  g_bytes.fetch_sub(static_cast<int64_t>(size));
  if (g_allocator != nullptr) {
    g_allocator->Free(block);
  } else {
    std::free(block);
  }
}

int64_t kitBytesInUse() { return g_bytes.load(); }

int64_t kitAllocationFailures() { return g_failures.load(); }
