#pragma once

// CRemHeap: a best-fit sub-allocator over a range given only as a base value
// and a size.
//
// All bookkeeping lives in a table of block entries owned by the heap; the
// managed range itself is never read or written. The range may be real memory
// (string heap, codec work areas, render packets, sound samples) or a plain
// range of numbers (the script machine's id heaps). Addresses are unsigned
// 32-bit values and 0 means failure, so an owner whose range starts at 0 (or
// that manages 64-bit memory) works with offsets that start above 0 and adds
// its own base.
//
// Free blocks are found through a red-black tree keyed by length, allocated
// blocks through one keyed by address; every block is also on a doubly linked
// list in address order so a freed block merges with free neighbours at once.
// Both trees live in the entry table and share entry 0 as their black
// sentinel, so real block indices are 1 or more.
//
// After init the heap allocates nothing: the number of blocks is limited by
// the table the owner asked for. Every failure returns 0 and leaves the heap
// exactly as it was.
//
// Thread: no lock. One thread at a time, as the owner arranges.

#include <cstdint>

class CRemHeap {
 public:
  /// One block entry. In a spare entry address is 0xFFFFFFFF and next links
  /// the spare list.
  struct SBlock {
    uint32_t address;  ///< start of the block
    uint32_t size;     ///< bits 0-30 the length; kFreeBit set when the block is free
    int32_t next;      ///< following block in address order, -1 for the last
    int32_t prev;      ///< preceding block in address order, -1 for the first
    int32_t parent;    ///< tree links; 0 is the sentinel (no node)
    int32_t left;
    int32_t right;
    uint8_t colour;    ///< kRed or kBlack
  };

  static constexpr uint32_t kFreeBit = 0x80000000u;
  static constexpr uint32_t kLengthMask = 0x7FFFFFFFu;
  static constexpr uint8_t kBlack = 0;
  static constexpr uint8_t kRed = 1;

  CRemHeap();
  ~CRemHeap();
  CRemHeap(const CRemHeap&) = delete;
  CRemHeap& operator=(const CRemHeap&) = delete;

  /// Forgets any old blocks and manages [base, base + size) with every block
  /// length a multiple of alignment, in at most maxBlocks blocks. size >= 0,
  /// alignment >= 1, maxBlocks >= 1 and base + size <= 2^32, else fatal.
  void init(uint32_t base, int32_t size, int32_t alignment, int32_t maxBlocks);

  /// Makes the whole range one free block (nothing when size is 0).
  void rebuild();

  /// Best-fit block of size rounded up to the alignment; its address, or 0.
  uint32_t alloc(int32_t size);

  /// As alloc, with the block's address a multiple of alignment, which must
  /// itself be a multiple of the heap's alignment; the address, or 0.
  uint32_t allocAligned(int32_t size, int32_t alignment);

  /// Returns the allocated block that starts exactly at address. 0, or an
  /// address that starts no allocated block (a second free), is ignored.
  void free(uint32_t address);

  /// Length of the allocated block that starts exactly at address; 0 when none does.
  int32_t getBlockSize(uint32_t address) const;

  /// Frees the table and returns every field to its constructed value.
  void reset();

  int32_t getAlignment() const { return m_alignment; }
  int32_t getEntryCount() const { return m_entryCount; }
  uint32_t getBase() const { return m_base; }
  int32_t getSize() const { return m_size; }
  int32_t getUsedBytes() const { return m_usedBytes; }          ///< sum of allocated lengths
  int32_t getAllocatedBlocks() const { return m_allocatedBlocks; }
  int32_t getFreeBytes() const { return m_freeBytes; }          ///< sum of free lengths
  int32_t getFreeBlocks() const { return m_freeBlocks; }
  int32_t getSpareEntries() const { return m_spareEntries; }    ///< entries left for new blocks

  /// Read-only view of the bookkeeping, for memory reports and consistency checks.
  const SBlock* getBlockTable() const { return m_blocks; }
  int32_t getFirstBlock() const { return m_firstBlock; }
  int32_t getSpareList() const { return m_spareList; }
  int32_t getAllocatedRoot() const { return m_allocatedRoot; }
  int32_t getFreeRoot() const { return m_freeRoot; }

 private:
  static uint32_t lengthOf(const SBlock& b) { return b.size & kLengthMask; }

  int32_t findBestFit(uint32_t size) const;
  int32_t findBestFitAligned(uint32_t size, uint32_t alignment) const;
  uint32_t takeBlock(int32_t index, uint32_t size, uint32_t alignment);
  int32_t takeSpare();
  void makeSpare(int32_t index);

  // Red-black trees over the table. The free tree is keyed by the size word,
  // the allocated tree by address; equal keys go to the right.
  void treeInsert(int32_t& root, int32_t node, bool byAddress);
  void treeRemove(int32_t& root, int32_t node);
  void rotateLeft(int32_t& root, int32_t x);
  void rotateRight(int32_t& root, int32_t x);
  void insertFixup(int32_t& root, int32_t z);
  void removeFixup(int32_t& root, int32_t x);
  void transplant(int32_t& root, int32_t u, int32_t v);

  int32_t m_alignment;
  int32_t m_entryCount;
  uint32_t m_base;
  int32_t m_size;
  SBlock* m_blocks;
  int32_t m_firstBlock;
  int32_t m_spareList;
  int32_t m_usedBytes;
  int32_t m_allocatedBlocks;
  int32_t m_freeBytes;
  int32_t m_freeBlocks;
  int32_t m_spareEntries;
  int32_t m_allocatedRoot;
  int32_t m_freeRoot;
};
