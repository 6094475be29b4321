/*
 * Checks the kit's allocation hook through counted arrays, failing allocators and standard
 * containers. The tests install a recording allocator for their own scope, and those that follow
 * the byte total compare it with a value read at the start, since the total is process-wide.
 */
#include "treekit/kit_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "treekit/test_allocator.h"

namespace {

TEST(KitAllocatorTest, CountedArrayKeepsItsCountAndGivesEveryByteBack) {
  SRecordingKitAllocator allocator;
  CScopedKitAllocator scope(&allocator);
  const int64_t before = kitBytesInUse();
  int32_t* values = kitNewArray<int32_t>(5, "test");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(kitArrayCount(values), 5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 16, 0u);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(values[i], 0);  // value-initialised
  // 16-byte count header + 5 x 4 bytes.
  EXPECT_EQ(kitBytesInUse() - before, 36);
  EXPECT_EQ(allocator.allocations, 1);
  EXPECT_EQ(allocator.lastAlignment, 16u);
  kitDeleteArray(values);
  EXPECT_EQ(kitBytesInUse(), before);
  EXPECT_EQ(allocator.frees, 1);
  // Null returns before any free, so the count stays at 1.
  kitDeleteArray<int32_t>(nullptr);
  EXPECT_EQ(allocator.frees, 1);
}

TEST(KitAllocatorTest, FailedAllocationIsReportedCountedAndYieldsNull) {
  // Both ways an allocator can fail: a null answer and a thrown bad_alloc.
  for (const bool throws : {false, true}) {
    SRecordingKitAllocator allocator;
    // Zero successes are allowed, so the very first Alloc fails.
    allocator.failAfter = 0;
    allocator.throwOnFailure = throws;
    CScopedKitAllocator scope(&allocator);
    const int64_t before = kitBytesInUse();
    // The failure count never resets, so only its growth can be checked.
    const int64_t failures = kitAllocationFailures();
    testing::internal::CaptureStdout();
    float* values = kitNewArray<float>(8, "test");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(printed, "ERROR - throw not sent because exceptions are disabled\n");
    EXPECT_EQ(kitAllocationFailures(), failures + 1);
    EXPECT_EQ(kitBytesInUse(), before);
  }
}

TEST(KitAllocatorTest, ContainersThrowBadAllocAndKeepTheTotal) {
  SRecordingKitAllocator allocator;
  CScopedKitAllocator scope(&allocator);
  const int64_t before = kitBytesInUse();
  {
    std::vector<double, CArborKitStlAllocator<double>> values;
    values.reserve(10);
    // Ten doubles of 8 bytes; a container's storage has no count header.
    EXPECT_EQ(kitBytesInUse() - before, 80);
    // The limit is set to the number already granted, so the next request fails. The vector asks
    // for new storage before giving up the old, which is why 80 bytes stay counted.
    allocator.failAfter = allocator.allocations;
    testing::internal::CaptureStdout();
    EXPECT_THROW(values.reserve(1000), std::bad_alloc);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kitBytesInUse() - before, 80);
  }
  EXPECT_EQ(kitBytesInUse(), before);
}

TEST(KitAllocatorTest, TheReservedEntriesAnswerAsTheKitBase) {
  SRecordingKitAllocator allocator;
  CArborKitAllocator& base = allocator;
  EXPECT_EQ(base.Reserved(), 0);
  base.Notify();
  base.Free(nullptr);
  EXPECT_EQ(allocator.frees, 0);
}

}  // namespace
