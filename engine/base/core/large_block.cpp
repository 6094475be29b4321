#include "base/core/large_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

size_t roundToAlignment(size_t bytes) {
  return (bytes + kLargeBlockAlignment - 1) & ~(kLargeBlockAlignment - 1);
}

}  // namespace

void* allocateLargeBlock(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  const size_t size = roundToAlignment(bytes);
  // Map one alignment more than needed, then give back the ends, so that the
  // block starts and ends on huge-page boundaries.
  const size_t mapped = size + kLargeBlockAlignment;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargeBlockAlignment - 1) & ~(uintptr_t(kLargeBlockAlignment) - 1);
  const size_t head = aligned - start;
  if (head > 0) munmap(raw, head);
  const size_t tail = mapped - head - size;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: a kernel without huge pages leaves ordinary ones.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void freeLargeBlock(void* block, size_t bytes) {
  if (block == nullptr || bytes == 0) return;
  munmap(block, roundToAlignment(bytes));
}
