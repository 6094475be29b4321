#pragma once

// The one-line heap summary of the editor tools (CEditorTools::reportHeap).
// The summary reads the general-purpose allocator through a walker, one
// entry at a time, as a heap walk would; tests install a fake walker to
// reach the empty and corrupt outcomes.
//
// Linux has no heap walk. The stock walker summarises glibc's allocator with
// mallinfo2: it gives one entry for the bytes in use in the arenas (small
// allocations are not told apart, so they count as one block) and one entry
// per memory-mapped block (large allocations) of the mapped bytes' average
// size. The block count and the largest size are therefore lower bounds;
// the total is glibc's own figure of bytes handed out.
//
// Main thread only.

#include <cstdint>

/// What one step of a heap walk found.
enum class EHeapWalk : int32_t {
  Entry,     ///< an entry was filled in
  End,       ///< the walk ended normally
  Empty,     ///< the heap is empty
  BadBegin,  ///< the heap's start is damaged
  BadNode,   ///< an entry is damaged
  BadPointer,
};

struct SHeapEntry {
  double size = 0.0;  ///< bytes
  bool used = false;
};

class IHeapWalker {
 public:
  /// Starts a new walk.
  virtual void rewind() = 0;
  /// The next entry, or how the walk ended.
  virtual EHeapWalk next(SHeapEntry* entry) = 0;

 protected:
  ~IHeapWalker() = default;
};

/// Installs the walker reportHeap reads (null: the glibc summary).
void setHeapWalker(IHeapWalker* walker);

/// Capacity reportHeap needs for its longest usual text, NUL included.
constexpr int32_t kHeapReportCapacity = 64;
