#pragma once

// rbxObjectStack: the arena of linked blocks from which joint groups allocate
// contact blocks and contact joints. Allocations are rounded up to 16 bytes
// and aligned to 16; rewinding makes every block reusable without freeing any,
// so a group's stacks reach their working size once and then stay there.
//
// Not thread-safe: one stack is used by one thread at a time (the contact
// jobs of a step run one after another).

#include <cstddef>
#include <cstdint>

#include "dynamics/joint.h"

/// Header at the start of every block; objects start at the header's end
/// rounded up to 16 bytes.
struct rbxObjectStackBlock {
  rbxObjectStackBlock* next;  ///< next block of the stack
  size_t used;                ///< bytes from the block's start to its first free byte
  size_t size;                ///< bytes of the whole block, header included
};

/// Offset of the first object in a block.
constexpr size_t kObjectStackFirstOffset = (sizeof(rbxObjectStackBlock) + 15) & ~size_t(15);
/// Contact joints one default block holds with room to spare; a contact block
/// holds only a few, so no request of the game comes near a block.
constexpr size_t kObjectStackBlockContactJoints = 240;
/// Bytes of a default block: 240 contact joints of this machine's layout, and
/// never less than the 64 KB blocks the stack has always had.
constexpr size_t kObjectStackBlockBytes =
    kObjectStackFirstOffset + kObjectStackBlockContactJoints * kContactJointStackBytes > 65536
        ? kObjectStackFirstOffset + kObjectStackBlockContactJoints* kContactJointStackBytes
        : 65536;

struct rbxObjectStack {
  rbxObjectStackBlock* first = nullptr;      ///< first block, or null before the first allocation
  rbxObjectStackBlock* current = nullptr;    ///< block that allocations come from
  rbxObjectStackBlock* iterBlock = nullptr;  ///< block of a walk over the objects (unused)
  size_t iterOffset = 0;                     ///< offset of that walk (unused)

  /// When the stack has no block yet, allocates one of size bytes (header
  /// included; at least room for one 16-byte granule). Fatal
  /// "rbxObjectStack::preAlloc - Out of memory".
  void preAlloc(size_t size);
  /// n bytes (rounded up to 16, 16-byte aligned) from the current block,
  /// moving on to the next block (reused or newly allocated) when they do not
  /// fit. A request larger than a default block gets a block of its own size.
  /// Fatal "rbxObjectStack::alloc - Out of memory".
  void* alloc(size_t n);
  /// Makes the first block current and empty; every block stays allocated.
  void rewind();
  /// Frees every block; the stack is empty afterwards.
  void freeBlocks();
  /// Number of blocks (memory statistics and tests).
  int32_t blockCount() const;
};
