/*
 * Serves short-lived lists from a single malloc'd block, with a CRemHeap doing the bookkeeping in
 * offsets. All calls share one static state: init has to come first, and an alloc must fall
 * between lock and unlock, or the call ends in a fatal error.
 */
#include "physics/sweep_heap.h"

#include <cstdlib>

#include "base/core/fatal_error.h"
#include "base/core/rem_heap.h"

namespace {

// The heap manages offsets that start one alignment unit above 0, since 0
// is its failure value; the block's address is added on the way out.
constexpr uint32_t kBase = sizeof(void*);

struct SSweepHeapState {
  CRemHeap heap;
  char* block = nullptr;
  uint8_t locked = 0;
};

SSweepHeapState& state() {
  static SSweepHeapState s;
  return s;
}

}  // namespace

void CSweepHeap::init() {
  SSweepHeapState& s = state();
  if (!s.block) {
    s.block = static_cast<char*>(std::malloc(kBlockBytes));
    if (!s.block) FATAL_ERROR("Out of memory");
  }
  s.heap.init(kBase, kBlockBytes, static_cast<int32_t>(sizeof(void*)), 4);
  s.locked = 0;
}

void* CSweepHeap::alloc(int32_t bytes) {
  SSweepHeapState& s = state();
  if (!s.block) FATAL_ERROR("Heap not initialized");
  if (!s.locked) FATAL_ERROR("Heap not locked");
  const uint32_t at = s.heap.alloc(bytes);
  if (at == 0) FATAL_ERROR("Out of heap memory");
  // Taking kBase off again undoes the bias: with 8-byte pointers, offset 8 is byte 0 of the block.
  return s.block + (at - kBase);
}

// Null is ignored. Any other pointer must come from alloc, since its distance from the block's
// start is turned back into the heap's offset.
void CSweepHeap::free(void* block) {
  SSweepHeapState& s = state();
  if (!block) return;
  s.heap.free(static_cast<uint32_t>(static_cast<char*>(block) - s.block) + kBase);
}

void CSweepHeap::lock() {
  SSweepHeapState& s = state();
  if (s.locked) FATAL_ERROR("Already locked");
  s.locked = 1;
}

void CSweepHeap::unlock() {
  SSweepHeapState& s = state();
  if (!s.locked) FATAL_ERROR("Not already locked");
  s.locked = 0;
}

bool CSweepHeap::isLocked() { return state().locked != 0; }
int32_t CSweepHeap::usedBytes() { return state().heap.getUsedBytes(); }

void initSweepMemory() { CSweepHeap::init(); }
