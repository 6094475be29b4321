/*
 * Hands out the memory and random numbers of the effects code through two per-thread selections,
 * each falling back to a process-wide default when null. Allocating, freeing, size lookup and
 * resizing go to the heap selected at the moment of the call, so a block must be freed under the
 * same selection it was allocated under. The random helpers all step the selected stream's state
 * word, so changing how many steps one of them takes changes what later draws return.
 */
#include "effects/effects_heap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/jobs/garbage_heap.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "base/math/vector.h"

namespace {

constexpr double kTwoPowMinus31 = 4.656612873077393e-10;
constexpr double kTwoPowMinus30 = 9.313225746154785e-10;

CGarbageHeap g_defaultHeap;
void* g_heapBlock = nullptr;
SEffectsRandom g_defaultRandom = {&randomSeed, kNoDeviate};

thread_local CGarbageHeap* t_heap = nullptr;
thread_local SEffectsRandom* t_random = nullptr;

}  // namespace

void initEffectsHeap() {
  shutdownEffectsHeap();
  g_heapBlock = std::malloc(kEffectsHeapBlockSize);
  if (g_heapBlock == nullptr) FATAL_ERROR("PYROLUME: Unable to allocate heap");
  const uintptr_t start = reinterpret_cast<uintptr_t>(g_heapBlock);
  // Rounds up to a multiple of 128: a start of 0x1010 becomes 0x108F after the addition and 0x1080
  // once the low seven bits are cleared. At most 127 bytes are skipped, which the block's 128
  // spare bytes cover.
  const uintptr_t aligned = (start + (kEffectsHeapAlignment - 1)) & ~static_cast<uintptr_t>(kEffectsHeapAlignment - 1);
  g_defaultHeap.init(reinterpret_cast<void*>(aligned), kEffectsHeapSize, kEffectsHeapAlignment, kEffectsHeapMaxBlocks);
}

void shutdownEffectsHeap() {
  if (g_heapBlock == nullptr) return;
  g_defaultHeap.reset();
  // Frees the address malloc returned, not the aligned one the heap works from.
  std::free(g_heapBlock);
  g_heapBlock = nullptr;
}

CGarbageHeap& getDefaultEffectsHeap() { return g_defaultHeap; }

CGarbageHeap* selectEffectsHeap(CGarbageHeap* heap) {
  CGarbageHeap* previous = t_heap;
  t_heap = heap;
  return previous;
}

CGarbageHeap& effectsHeap() { return t_heap != nullptr ? *t_heap : g_defaultHeap; }

void* effectsAlloc(int32_t size) { return effectsHeap().alloc(size); }

void effectsFree(void* block) {
  if (block != nullptr) effectsHeap().free(block);
}

int32_t effectsBlockSize(const void* block) {
  const CGarbageHeap& heap = effectsHeap();
  if (block == nullptr || heap.getBase() == nullptr) return 0;
  const uint8_t* base = static_cast<const uint8_t*>(heap.getBase());
  const uint8_t* p = static_cast<const uint8_t*>(block);
  if (p < base || p >= base + heap.getSize()) return 0;
  const uint32_t offset = static_cast<uint32_t>(p - base);
  const CGarbageHeap::SEntry* entries = heap.getEntries();
  // The binary search relies on the entries being sorted by offset. An address inside a block
  // equals no entry's offset and falls through to 0.
  int32_t lo = 0;
  int32_t hi = heap.getEntryCount() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (entries[mid].offset == offset) {
      if ((entries[mid].size & CGarbageHeap::kFreeBit) != 0) return 0;
      return static_cast<int32_t>(entries[mid].size & CGarbageHeap::kLengthMask);
    }
    if (entries[mid].offset < offset) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

void* effectsResize(void* block, int32_t newSize) {
  // The new block is taken while the old one is still held, so even shrinking needs room for both
  // at once.
  void* fresh = effectsAlloc(newSize);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    const int32_t oldSize = effectsBlockSize(block);
    std::memcpy(fresh, block, static_cast<size_t>(oldSize < newSize ? oldSize : newSize));
    effectsFree(block);
  }
  return fresh;
}

SEffectsRandom* selectEffectsRandom(SEffectsRandom* stream) {
  SEffectsRandom* previous = t_random;
  t_random = stream;
  return previous;
}

SEffectsRandom& effectsRandom() { return t_random != nullptr ? *t_random : g_defaultRandom; }

uint32_t fxStep() { return randomStep(*effectsRandom().word); }

float fxUnit() { return static_cast<float>(static_cast<double>(fxStep()) * kTwoPowMinus31); }

float fxSymmetric() { return static_cast<float>(static_cast<double>(fxStep()) * kTwoPowMinus30 - 1.0); }

float fxRand(float min, float max) {
  const double x = static_cast<double>(fxStep());
  const double range = static_cast<double>(max) - static_cast<double>(min);
  return static_cast<float>(static_cast<double>(min) + range * (x * kTwoPowMinus31));
}

void fxDirectionInCone(CVector& out, const CVector& dir, float maxAngle) {
  randomDirectionInCone(*effectsRandom().word, out, dir, maxAngle, nullptr);
}

void fxUnitVector(CVector& out) {
  const float z = fxSymmetric();
  const float phi = kMathTwoPi * fxUnit();
  const float rr = 1.0f - z * z;
  const float r = rr > 0.0f ? std::sqrt(rr) : 0.0f;
  out.set(std::cos(phi) * r, std::sin(phi) * r, z);
}

void fxBallPoint(CVector& out) {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  for (int32_t attempt = 0; attempt < 11; ++attempt) {
    x = fxSymmetric();
    y = fxSymmetric();
    z = fxSymmetric();
    if (x * x + y * y + z * z < 1.0f) {
      out.set(x, y, z);
      return;
    }
  }
  // A bounded loop must still answer a point inside the ball: the last
  // triple is mapped onto one instead of drawing again.
  const float theta = y * kMathPi + kMathPi;
  // x serves as the height on the unit sphere, q as the ring radius at that height and theta as
  // the angle round it; k then pulls the point inward. With z = 0, kk is 0.5 and k about 0.29;
  // with z = -1, k is 1 and the point stays on the surface.
  const float qq = 1.0f - x * x;
  const float q = qq > 0.0f ? std::sqrt(qq) : 0.0f;
  const float kk = z / 2.0f + 0.5f;
  const float k = 1.0f - (kk > 0.0f ? std::sqrt(kk) : 0.0f);
  out.set(q * std::cos(theta) * k, q * std::sin(theta) * k, x * k);
}
