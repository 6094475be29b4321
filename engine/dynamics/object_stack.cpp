/*
 * Hands out memory by advancing a fill mark through a singly linked list of heap blocks. alloc
 * takes from current and moves only forward along the list, rewind sets current back to first, and
 * freeBlocks returns the whole list to the C heap. Room left in a block that alloc has moved past
 * stays unused until the next rewind. No destructors run, and memory handed out before a rewind is
 * handed out again after it.
 */
#include "dynamics/object_stack.h"

#include <cstdint>
#include <cstdlib>

#include "base/core/fatal_error.h"

namespace {

rbxObjectStackBlock* newBlock(size_t size, const char* failure) {
  // 16-byte alignment of the block start makes every object 16-byte aligned.
  void* memory = std::aligned_alloc(16, (size + 15) & ~size_t(15));
  if (!memory) FATAL_ERROR("%s", failure);
  auto* block = static_cast<rbxObjectStackBlock*>(memory);
  block->next = nullptr;
  block->used = kObjectStackFirstOffset;
  block->size = size;
  return block;
}

}  // namespace

void rbxObjectStack::preAlloc(size_t size) {
  if (first) return;
  if (size < kObjectStackFirstOffset + 16) size = kObjectStackFirstOffset + 16;
  if (size > SIZE_MAX - 16) FATAL_ERROR("rbxObjectStack::preAlloc - Out of memory");
  first = current = newBlock(size, "rbxObjectStack::preAlloc - Out of memory");
}

void* rbxObjectStack::alloc(size_t n) {
  // Leaves headroom so that the rounding below, the added header and the rounding in newBlock
  // cannot wrap round to a small size.
  if (n > SIZE_MAX - kObjectStackFirstOffset - 32)
    FATAL_ERROR("rbxObjectStack::alloc - Out of memory");
  n = (n + 15) & ~size_t(15);
  if (!first)
    first = current = newBlock(kObjectStackBlockBytes, "rbxObjectStack::alloc - Out of memory");
  for (;;) {
    if (current->size - current->used >= n) {
      void* p = reinterpret_cast<char*>(current) + current->used;
      current->used += n;
      return p;
    }
    rbxObjectStackBlock* next = current->next;
    if (next && next->size - kObjectStackFirstOffset >= n) {
      // A block kept from before the last rewind still holds that interval's
      // fill mark: it starts empty when the stack reaches it again.
      next->used = kObjectStackFirstOffset;
      current = next;
      continue;
    }
    size_t size = kObjectStackBlockBytes;
    if (kObjectStackFirstOffset + n > size) size = kObjectStackFirstOffset + n;
    rbxObjectStackBlock* block = newBlock(size, "rbxObjectStack::alloc - Out of memory");
    // A following block that was too small stays linked behind the new one, so later, smaller
    // requests can still reach it.
    block->next = next;
    current->next = block;
    current = block;
  }
}

void rbxObjectStack::rewind() {
  current = first;
  if (first) first->used = kObjectStackFirstOffset;
}

void rbxObjectStack::freeBlocks() {
  rbxObjectStackBlock* block = first;
  while (block) {
    rbxObjectStackBlock* next = block->next;
    std::free(block);
    block = next;
  }
  first = current = iterBlock = nullptr;
  iterOffset = 0;
}

int32_t rbxObjectStack::blockCount() const {
  int32_t count = 0;
  for (const rbxObjectStackBlock* b = first; b; b = b->next) ++count;
  return count;
}
