// Counts every heap allocation of the collision test binary, so tests can
// check that queries and record rebuilds allocate nothing.

#include <atomic>
#include <cstdlib>
#include <new>

#include "collision/collision_test_util.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}

int64_t collision_test::allocationCount() { return g_allocations.load(); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1);
  // A zero size asks for one byte, because malloc(0) may return null and that would be taken for a
  // failure.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1);
  // Failure comes back as null instead of a throw, with the attempt already counted.
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Each form of new above takes its memory from malloc, so free is the matching release.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
