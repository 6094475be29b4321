#pragma once

// Large, long-lived memory blocks (the sample heap and similar arenas),
// mapped straight from the system and backed by huge pages where it allows.
//
// A block of many megabytes is filled piece by piece while a level loads;
// with 4 KB pages every piece touched for the first time costs the kernel one
// page fault, which on some virtual machines takes 10 us or more. Asking for
// 2 MB pages turns 512 of those faults into one.

#include <cstddef>

/// Bytes of one huge page, the alignment of every large block.
constexpr size_t kLargeBlockAlignment = size_t(2) << 20;

/// A zeroed block of at least `bytes` bytes, aligned to
/// kLargeBlockAlignment; nullptr when `bytes` is 0 or the system has no
/// room. The kernel is asked for huge pages for it; where it declines, the
/// block is still whole, only with ordinary pages. Any thread may call.
void* allocateLargeBlock(size_t bytes);
/// Gives back a block from allocateLargeBlock; `bytes` is the size it was
/// asked for. Null is ignored.
void freeLargeBlock(void* block, size_t bytes);
