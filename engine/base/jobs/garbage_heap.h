#pragma once

// CGarbageHeap: a compacting block allocator over a caller-supplied range of
// memory.
//
// The bookkeeping is one table of block entries sorted by address that tiles
// the range from base to base + size: two 32-bit words per block, the block's
// offset from base and its length with kFreeBit set while the block is free.
// Allocation scans the table for the best fit; free finds its block by
// halving search and merges it with free neighbours, so no two neighbouring
// entries are ever both free. Compaction slides every allocated block towards
// base, in its old order, and tells the owner of each move through a
// callback so that it can fix its references.
//
// Simpler and slower than CRemHeap (linear scans), meant for a few thousand
// large blocks. Every failure returns null and leaves the heap as it was.
//
// Thread: no lock. One thread at a time, as the owner arranges.

#include <cstdint>

class CGarbageHeap {
 public:
  /// One block: offset from base and length, kFreeBit set when free.
  struct SEntry {
    uint32_t offset;
    uint32_t size;
  };

  static constexpr uint32_t kFreeBit = 0x80000000u;
  static constexpr uint32_t kLengthMask = 0x7FFFFFFFu;

  /// Told of every block that garbageCollect moved, after its bytes have been
  /// moved: the block's new and old address.
  using RelocationCallback = void (*)(void* newAddress, void* oldAddress);

  /// Alignment 1, no range and no table: every allocation answers null.
  CGarbageHeap();
  ~CGarbageHeap();
  CGarbageHeap(const CGarbageHeap&) = delete;
  CGarbageHeap& operator=(const CGarbageHeap&) = delete;

  /// Frees any old table and manages [base, base + size) with every block
  /// length a multiple of alignment, in at most capacity blocks; the whole
  /// range starts as one free block. The heap neither owns nor frees the
  /// range. base must not be null, size >= 0, alignment >= 1, capacity >= 1,
  /// else fatal; a table that cannot be allocated is the fatal error
  /// "out of memory".
  void init(void* base, int32_t size, int32_t alignment, int32_t capacity);

  /// Best-fit block of size bytes rounded up to the alignment: its address, or
  /// null for a size below 1 or above the heap's size, for no block large
  /// enough, or when splitting the block needs an entry the table lacks.
  void* alloc(int32_t size);

  /// Frees the block that starts at address. Null, an address that starts no
  /// block and a block already free are ignored.
  void free(void* address);

  /// Sum of the lengths of the free blocks.
  int32_t getFreeBytes() const;

  /// Forgets every block: one free entry covering the whole range. The table
  /// stays allocated. Nothing happens on a heap whose init never ran.
  void rebuild();

  /// Slides every allocated block towards base, keeping their order, so that
  /// at most one free block remains, at the end of the range. Each moved
  /// block's bytes are moved (overlap allowed), then the callback (may be
  /// null) is told the new and old address. Closing the last gap of a range
  /// whose last block is allocated needs one spare table entry; without one
  /// it is the fatal error "CGarbageHeap::garbageCollect - can't add any
  /// more blocks".
  void garbageCollect(RelocationCallback callback);

  /// Frees the table and returns to the constructed state.
  void reset();

  int32_t getAlignment() const { return m_alignment; }
  int32_t getCapacity() const { return m_capacity; }
  int32_t getEntryCount() const { return m_count; }
  void* getBase() const { return m_base; }
  int32_t getSize() const { return m_size; }
  /// Read-only view of the block table (entries 0 to getEntryCount() - 1),
  /// for memory reports and consistency checks.
  const SEntry* getEntries() const { return m_entries; }

 private:
  static uint32_t lengthOf(const SEntry& e) { return e.size & kLengthMask; }
  static bool isFree(const SEntry& e) { return (e.size & kFreeBit) != 0; }
  uint8_t* addressOf(const SEntry& e) const { return m_base + e.offset; }
  void insertEntry(int32_t index, uint32_t offset, uint32_t size);
  void removeEntry(int32_t index);
  int32_t findEntry(uint32_t offset) const;

  int32_t m_alignment;
  int32_t m_capacity;
  int32_t m_count;
  uint8_t* m_base;
  int32_t m_size;
  SEntry* m_entries;
};

static_assert(sizeof(CGarbageHeap::SEntry) == 8, "a block entry is two 32-bit words");
