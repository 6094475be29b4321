#pragma once

// CSweepHeap: the one fixed block from which the sweep-and-prune space and
// the object set take their temporary lists, so that a collide needs no
// general allocation. The block holds three lists of kSweepSlots pointers
// plus one pointer: the three lists of a collide, or one list and the
// largest insertion array (2 x kSweepSlots + 1 pointers). Its size follows
// this machine's pointer size.
//
// The heap is locked around every use; the lock byte detects re-entry into
// its users (a registration inside a registration) and is no thread lock.
//
// Threads: the thread that collides the sweep space, or the main thread
// between steps.

#include <cstdint>

#include "physics/sweep_objects.h"

class CSweepHeap {
 public:
  /// Bytes of the block on this machine.
  static constexpr int32_t kBlockBytes =
      static_cast<int32_t>((3 * kSweepSlots + 1) * sizeof(void*));

  /// Allocates the block (fatal "Out of memory") and sets up the heap over
  /// it: pointer alignment, at most 4 blocks. Called once at engine start-up;
  /// a second call keeps the block and empties the heap.
  static void init();
  /// Fatal "Heap not initialized", "Heap not locked" or "Out of heap memory";
  /// otherwise the block.
  static void* alloc(int32_t bytes);
  static void free(void* block);
  /// Fatal "Already locked" when locked.
  static void lock();
  /// Fatal "Not already locked" when not locked.
  static void unlock();
  static bool isLocked();
  /// Bytes in use (tests).
  static int32_t usedBytes();
};

/// Engine start-up: CSweepHeap::init.
void initSweepMemory();
