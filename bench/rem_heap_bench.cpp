#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/core/rem_heap.h"

// Steady-state cost of CRemHeap: a heap with 16,384 block entries over a
// 64 MB range (the heap never touches the range, so no memory stands behind
// it) holds about 6,000 live blocks of random sizes; each iteration frees a
// random live block and allocates a new one of a random size in its place.

namespace {

constexpr int32_t kMaxBlocks = 16384;
constexpr int32_t kRange = 64 << 20;
constexpr int32_t kLive = 6000;

struct SRandom {
  uint32_t x = 12345;
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  int32_t size() { return 16 + static_cast<int32_t>(next() % 8192); }
};

void fill(CRemHeap& heap, std::vector<uint32_t>& live, SRandom& rng) {
  live.clear();
  while (static_cast<int32_t>(live.size()) < kLive) {
    const uint32_t address = heap.alloc(rng.size());
    if (address) live.push_back(address);
  }
  // Punch holes so that frees merge and allocations search a real free tree.
  for (int32_t i = 0; i < kLive; i += 3) {
    heap.free(live[static_cast<size_t>(i)]);
    live[static_cast<size_t>(i)] = heap.alloc(rng.size());
  }
}

void BM_remHeapAllocFree(benchmark::State& state) {
  CRemHeap heap;
  heap.init(16, kRange, static_cast<int32_t>(state.range(0)), kMaxBlocks);
  SRandom rng;
  std::vector<uint32_t> live;
  fill(heap, live, rng);
  for (auto _ : state) {
    const size_t slot = rng.next() % live.size();
    heap.free(live[slot]);
    live[slot] = heap.alloc(rng.size());
    benchmark::DoNotOptimize(live[slot]);
  }
  state.counters["freeBlocks"] = heap.getFreeBlocks();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_remHeapAllocFree)->Arg(1)->Arg(16);

void BM_remHeapAllocAlignedFree(benchmark::State& state) {
  CRemHeap heap;
  heap.init(16, kRange, 16, kMaxBlocks);
  SRandom rng;
  std::vector<uint32_t> live;
  fill(heap, live, rng);
  for (auto _ : state) {
    const size_t slot = rng.next() % live.size();
    heap.free(live[slot]);
    live[slot] = heap.allocAligned(rng.size(), 128);
    benchmark::DoNotOptimize(live[slot]);
  }
  state.counters["freeBlocks"] = heap.getFreeBlocks();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_remHeapAllocAlignedFree);

}  // namespace
