#pragma once

// The tree kit's allocation hook. Every block the kit takes (tree geometry,
// draw-data arrays, container storage of the forest) goes through one
// process-wide hook: the allocator the program installed with
// CArborKitRT::SetAllocator, or the C heap when none is installed. The hook
// keeps a running byte total of the blocks it hands out, so a test can check
// that unloading a forest gives every byte back.
//
// Failure: a block the allocator cannot give (a null answer or a thrown
// std::bad_alloc) prints "ERROR - throw not sent because exceptions are
// disabled\n" to standard output, counts a failure and yields null. Callers
// never write through a null block; loaders read kitAllocationFailures()
// before and after to fail only their own load.
//
// Threads: the byte total and the failure count are atomic; the installed
// allocator must itself be safe for the threads that load.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

/// The kit's allocator interface: five virtual entries in this order.
class CArborKitAllocator {
 public:
  virtual ~CArborKitAllocator() = default;
  /// Reserved entry of the kit base; answers 0.
  virtual int32_t Reserved() { return 0; }
  /// size bytes aligned to at least alignment (a power of two, 16 at most);
  /// may answer null or throw std::bad_alloc.
  virtual void* Alloc(size_t size, size_t alignment) = 0;
  /// Reserved entry of the kit base; does nothing.
  virtual void Notify() {}
  /// Releases a block from Alloc; null is allowed and ignored.
  virtual void Free(void* block) = 0;
};

/// Installs allocator (null: the C heap). Install before the first kit
/// allocation and keep it alive while any kit block lives.
void kitSetAllocator(CArborKitAllocator* allocator);
CArborKitAllocator* kitGetAllocator();

/// A block of size bytes aligned to 16 through the hook, or null (reported
/// and counted). Counted in the byte total until kitFree.
void* kitAlloc(size_t size, const char* label);
/// Releases a block from kitAlloc of that size; null is ignored.
void kitFree(void* block, size_t size);

/// Bytes the hook has handed out and not yet taken back.
int64_t kitBytesInUse();
/// Allocations that failed since start (never decreases).
int64_t kitAllocationFailures();

/// Counted array: the element count sits ahead of the elements (in a 16-byte
/// header), so kitDeleteArray needs only the pointer. Elements are value-
/// initialised. Null (reported) when the allocation fails or count < 0.
template <class T>
T* kitNewArray(int32_t count, const char* label) {
  static_assert(alignof(T) <= 16, "kit arrays align to 16");
  if (count < 0) return nullptr;
  const size_t bytes = 16 + sizeof(T) * static_cast<size_t>(count);
  auto* block = static_cast<unsigned char*>(kitAlloc(bytes, label));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<int64_t*>(block) = count;
  T* elements = reinterpret_cast<T*>(block + 16);
  for (int32_t i = 0; i < count; ++i) new (elements + i) T();
  return elements;
}

/// Number of elements of a counted array (0 for null).
template <class T>
int32_t kitArrayCount(const T* elements) {
  if (elements == nullptr) return 0;
  return static_cast<int32_t>(*reinterpret_cast<const int64_t*>(reinterpret_cast<const unsigned char*>(elements) - 16));
}

/// Destroys and releases a counted array; null is ignored.
template <class T>
void kitDeleteArray(T* elements) {
  if (elements == nullptr) return;
  const int32_t count = kitArrayCount(elements);
  for (int32_t i = 0; i < count; ++i) elements[i].~T();
  kitFree(reinterpret_cast<unsigned char*>(elements) - 16, 16 + sizeof(T) * static_cast<size_t>(count));
}

/// Standard allocator over the hook for the kit's and the forest's
/// containers. A failed allocation throws std::bad_alloc (containers cannot
/// take null); the kit's loaders catch it and fail their load.
template <class T>
struct CArborKitStlAllocator {
  using value_type = T;
  CArborKitStlAllocator() = default;
  template <class U>
  CArborKitStlAllocator(const CArborKitStlAllocator<U>&) {}
  T* allocate(size_t n) {
    void* block = kitAlloc(n * sizeof(T), "CArborKitStlAllocator");
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) { kitFree(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const CArborKitStlAllocator<U>&) const { return true; }
};

/// A vector whose storage comes through the hook (the kit's and the
/// forest's growable arrays).
template <class T>
using KitVector = std::vector<T, CArborKitStlAllocator<T>>;
