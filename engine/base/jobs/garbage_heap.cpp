/*
 * Serves allocations from a caller's memory range, keeping all bookkeeping in a separate table
 * sorted by offset. Work goes through table positions: alloc picks an entry and splits it, free
 * looks an entry up and merges it with free neighbours, and garbageCollect shifts offsets and
 * bytes together. init must come first, because without a table and a size every request is turned
 * away.
 */
#include "base/jobs/garbage_heap.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"

CGarbageHeap::CGarbageHeap()
    : m_alignment(1), m_capacity(0), m_count(0), m_base(nullptr), m_size(0), m_entries(nullptr) {}

CGarbageHeap::~CGarbageHeap() { reset(); }

void CGarbageHeap::init(void* base, int32_t size, int32_t alignment, int32_t capacity) {
  if (base == nullptr) FATAL_ERROR("CGarbageHeap::init - base must not be null");
  if (size < 0) FATAL_ERROR("CGarbageHeap::init - invalid size %d", size);
  if (alignment < 1) FATAL_ERROR("CGarbageHeap::init - invalid alignment %d", alignment);
  if (capacity < 1) FATAL_ERROR("CGarbageHeap::init - invalid capacity %d", capacity);

  // The std:: is needed: inside the class a bare free would name the member function, which looks
  // for a block in the managed range.
  std::free(m_entries);
  m_entries = static_cast<SEntry*>(std::malloc(sizeof(SEntry) * static_cast<size_t>(capacity)));
  if (m_entries == nullptr) {
    // m_entries is null here, so the count must drop to 0 too, or loops bounded by m_count would
    // read through it.
    m_capacity = 0;
    m_count = 0;
    FATAL_ERROR("out of memory");
    return;
  }
  m_base = static_cast<uint8_t*>(base);
  m_size = size;
  m_alignment = alignment;
  m_capacity = capacity;
  rebuild();
}

void CGarbageHeap::rebuild() {
  if (m_entries == nullptr || m_capacity < 1) return;
  m_entries[0].offset = 0;
  m_entries[0].size = static_cast<uint32_t>(m_size) | kFreeBit;
  m_count = 1;
}

void CGarbageHeap::reset() {
  std::free(m_entries);
  m_entries = nullptr;
  m_alignment = 1;
  m_capacity = 0;
  m_count = 0;
  m_base = nullptr;
  m_size = 0;
}

void CGarbageHeap::insertEntry(int32_t index, uint32_t offset, uint32_t size) {
  // The tail moves one slot up, so the caller must have checked that m_count is below m_capacity.
  // With index equal to m_count nothing moves.
  memmove(&m_entries[index + 1], &m_entries[index],
          sizeof(SEntry) * static_cast<size_t>(m_count - index));
  m_entries[index].offset = offset;
  m_entries[index].size = size;
  ++m_count;
}

void CGarbageHeap::removeEntry(int32_t index) {
  memmove(&m_entries[index], &m_entries[index + 1],
          sizeof(SEntry) * static_cast<size_t>(m_count - index - 1));
  --m_count;
}

int32_t CGarbageHeap::findEntry(uint32_t offset) const {
  int32_t low = 0;
  int32_t high = m_count - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint32_t at = m_entries[middle].offset;
    if (at == offset) return middle;
    if (at < offset) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

void* CGarbageHeap::alloc(int32_t size) {
  if (size < 1 || size > m_size) return nullptr;
  // The sum is taken in 64 bits because size + m_alignment - 1 can pass the int32_t range. For 130
  // bytes at alignment 128, 257 / 128 gives 2 units, so 256.
  const int64_t rounded = (static_cast<int64_t>(size) + m_alignment - 1) / m_alignment * m_alignment;
  if (m_count == 0 || rounded > m_size) return nullptr;
  const uint32_t want = static_cast<uint32_t>(rounded);

  int32_t best = -1;
  uint32_t bestLength = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const SEntry& e = m_entries[i];
    if (!isFree(e)) continue;
    const uint32_t length = lengthOf(e);
    if (length < want) continue;
    // The strict comparison keeps the lowest block among equally long ones.
    if (best < 0 || length < bestLength) {
      best = i;
      bestLength = length;
      if (length == want) break;
    }
  }
  if (best < 0) return nullptr;

  const uint32_t remainder = bestLength - want;
  if (remainder > 0) {
    const bool followingFree = best + 1 < m_count && isFree(m_entries[best + 1]);
    if (followingFree) {
      SEntry& next = m_entries[best + 1];
      next.offset -= remainder;
      next.size = (lengthOf(next) + remainder) | kFreeBit;
    } else {
      // Nothing has been written yet, so refusing here leaves the table unchanged.
      if (m_count >= m_capacity) return nullptr;
      insertEntry(best + 1, m_entries[best].offset + want, remainder | kFreeBit);
    }
  }
  // want carries no kFreeBit, so this store marks the block allocated. best still names it,
  // because any insertion happened behind it.
  m_entries[best].size = want;
  return addressOf(m_entries[best]);
}

void CGarbageHeap::free(void* address) {
  if (address == nullptr || m_base == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_base);
  // Testing at < start first keeps the subtraction from wrapping around.
  if (at < start || at - start >= static_cast<uintptr_t>(m_size)) return;
  const int32_t index = findEntry(static_cast<uint32_t>(at - start));
  if (index < 0 || isFree(m_entries[index])) return;

  uint32_t length = lengthOf(m_entries[index]);
  // The following neighbour is merged first because removing it leaves index valid, while merging
  // into the previous entry removes index itself.
  if (index + 1 < m_count && isFree(m_entries[index + 1])) {
    length += lengthOf(m_entries[index + 1]);
    removeEntry(index + 1);
  }
  if (index > 0 && isFree(m_entries[index - 1])) {
    SEntry& previous = m_entries[index - 1];
    previous.size = (lengthOf(previous) + length) | kFreeBit;
    removeEntry(index);
  } else {
    m_entries[index].size = length | kFreeBit;
  }
}

int32_t CGarbageHeap::getFreeBytes() const {
  int64_t total = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    if (isFree(m_entries[i])) total += lengthOf(m_entries[i]);
  }
  return static_cast<int32_t>(total);
}

// Each pass closes the first gap that has allocated blocks behind it: the run
// of allocated blocks up to the next gap (or the end) slides down over it and
// the gap's length moves to the far end of that run. The scan then starts
// again from the first entry, which keeps the loop simple at the price of
// quadratic time over many gaps.
void CGarbageHeap::garbageCollect(RelocationCallback callback) {
  while (m_count >= 2) {
    int32_t gap = -1;
    // The last entry is left out, since free space there is already where compaction wants it.
    for (int32_t i = 0; i < m_count - 1; ++i) {
      if (isFree(m_entries[i])) {
        gap = i;
        break;
      }
    }
    if (gap < 0) return;

    const uint32_t shift = lengthOf(m_entries[gap]);
    int32_t i = gap + 1;
    for (; i < m_count && !isFree(m_entries[i]); ++i) {
      SEntry& block = m_entries[i];
      uint8_t* oldAddress = addressOf(block);
      block.offset -= shift;
      uint8_t* newAddress = addressOf(block);
      // Source and destination overlap when the block is longer than the gap.
      memmove(newAddress, oldAddress, lengthOf(block));
      // The table is half updated here, with the gap entry still in place, so the callback must
      // not allocate from or free to this heap.
      if (callback != nullptr) callback(newAddress, oldAddress);
    }

    if (i < m_count) {
      SEntry& following = m_entries[i];
      following.offset -= shift;
      following.size = (lengthOf(following) + shift) | kFreeBit;
    } else {
      if (m_count >= m_capacity) {
        FATAL_ERROR("CGarbageHeap::garbageCollect - can't add any more blocks");
        return;
      }
      m_entries[m_count].offset = static_cast<uint32_t>(m_size) - shift;
      m_entries[m_count].size = shift | kFreeBit;
      ++m_count;
    }
    removeEntry(gap);
  }
}
