/*
 * Checks that the default heap has the promised layout and that resizing keeps the data, that a
 * thread with its own selections leaves the shared heap and seed alone, and that resetting an
 * instance overwrites what was there before. The fixture must provide a default heap that is set
 * up and empty, since the first test expects the whole heap to be free at its end.
 */
#include "effects/effects_heap.h"

#include <cstring>
#include <thread>
#include <vector>

#include "base/jobs/garbage_heap.h"
#include "base/math/random.h"
#include "effects/effect_instance.h"
#include "effects/effects_test_support.h"

namespace {

class EffectsHeapTest : public EffectsTest {};

TEST_F(EffectsHeapTest, HeapIsAlignedAndResizeKeepsTheSmallerSize) {
  CGarbageHeap& heap = getDefaultEffectsHeap();
  EXPECT_EQ(heap.getSize(), kEffectsHeapSize);
  EXPECT_EQ(heap.getAlignment(), 128);
  EXPECT_EQ(heap.getCapacity(), 8192);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.getBase()) % 128, 0u);
  auto* a = static_cast<uint8_t*>(effectsAlloc(200));
  ASSERT_NE(a, nullptr);
  // 200 bytes round up to two units of 128.
  EXPECT_EQ(effectsBlockSize(a), 256);
  for (int32_t i = 0; i < 200; ++i) a[i] = static_cast<uint8_t>(i);
  // Both blocks exist during the copy, so b cannot take over a's address and the later size lookup
  // on a must answer 0.
  auto* b = static_cast<uint8_t*>(effectsResize(a, 1000));
  ASSERT_NE(b, nullptr);
  for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(b[i], static_cast<uint8_t>(i));
  EXPECT_EQ(effectsBlockSize(a), 0);  // freed
  auto* c = static_cast<uint8_t*>(effectsResize(b, 100));
  ASSERT_NE(c, nullptr);
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(c[i], static_cast<uint8_t>(i));
  // No room: null, and the old block is untouched.
  EXPECT_EQ(effectsResize(c, kEffectsHeapSize), nullptr);
  EXPECT_EQ(effectsBlockSize(c), 128);
  effectsFree(c);
  EXPECT_EQ(heap.getFreeBytes(), kEffectsHeapSize);
}

TEST_F(EffectsHeapTest, AThreadWithItsOwnHeapAndStreamSharesNeither) {
  const uint32_t seedBefore = randomSeed;
  const int32_t freeBefore = getDefaultEffectsHeap().getFreeBytes();
  std::vector<uint32_t> draws;
  std::thread worker([&draws] {
    std::vector<uint8_t> memory(1 << 16);
    CGarbageHeap own;
    own.init(memory.data(), 1 << 16, 128, 64);
    uint32_t word = 7;
    SEffectsRandom stream = {&word, kNoDeviate};
    // The selections are thread-local, so they have to be made inside the worker; made outside,
    // they would redirect the main thread instead.
    selectEffectsHeap(&own);
    selectEffectsRandom(&stream);
    void* block = effectsAlloc(1000);
    EXPECT_NE(block, nullptr);
    EXPECT_GE(static_cast<uint8_t*>(block), memory.data());
    for (int32_t i = 0; i < 3; ++i) draws.push_back(fxStep());
    effectsFree(block);
    selectEffectsHeap(nullptr);
    selectEffectsRandom(nullptr);
    own.reset();
  });
  worker.join();
  EXPECT_EQ(randomSeed, seedBefore);
  EXPECT_EQ(getDefaultEffectsHeap().getFreeBytes(), freeBefore);
  // Replays the generator from the same start word, 7, to show that the worker's draws came from
  // its own stream.
  uint32_t word = 7;
  for (uint32_t d : draws) EXPECT_EQ(d, randomStep(word));
  // The main thread's default stream is the engine's seed word.
  const uint32_t expected = [] {
    uint32_t w = randomSeed;
    return randomStep(w);
  }();
  EXPECT_EQ(fxStep(), expected);
  EXPECT_EQ(randomSeed, expected);
}

TEST_F(EffectsHeapTest, InstanceResetClearsEveryField) {
  CEffectInstance instance;
  // The non-zero fill makes a field that reset skips keep its pattern and fail its check below.
  std::memset(static_cast<void*>(&instance), 0x5A, sizeof(instance));
  instance.frames.forget();
  instance.reset();
  EXPECT_EQ(instance.serial, 0u);
  EXPECT_EQ(instance.group, 0u);
  EXPECT_EQ(instance.effect, nullptr);
  for (void* p : instance.moduleData) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(instance.position, CVector(0.0f, 0.0f, 0.0f));
  CMatrix identity;
  identity.identity();
  EXPECT_TRUE(instance.orientation == identity);
  EXPECT_EQ(instance.state, eEffectState_Inactive);
  EXPECT_EQ(instance.attachMode, static_cast<uint32_t>(eEffectAttach_None));
  EXPECT_EQ(instance.age, 0.0f);
  EXPECT_EQ(instance.duration, 0.0f);
  // The cleared box is inverted, with min above max, so it contains no point.
  EXPECT_EQ(instance.bounds.min, CVector(1e37f, 1e37f, 1e37f));
  EXPECT_EQ(instance.bounds.max, CVector(-1e37f, -1e37f, -1e37f));
  EXPECT_EQ(instance.codeInputs, nullptr);
  EXPECT_EQ(instance.frames.getCount(), 0);
}

}  // namespace
