/*
 * Checks the large-block allocator through its two public functions: the alignment, zeroing and
 * usable length of a block, the answer to sizes that cannot be met, and the independence of two
 * live blocks. Blocks are released with the size they were requested with, since the free works
 * out the mapped length again from it.
 */
#include "base/core/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(LargeBlock, BlocksAreAlignedZeroedAndWritableToTheirLastByte) {
  // Sizes below, at and just past one huge page, and one of several.
  for (size_t bytes : {size_t(1), kLargeBlockAlignment - 1, kLargeBlockAlignment, kLargeBlockAlignment + 1,
                       size_t(20) << 20}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(allocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargeBlockAlignment, 0u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    std::memset(block, 0x5a, bytes);
    EXPECT_EQ(block[bytes / 2], 0x5a);
    EXPECT_EQ(block[bytes - 1], 0x5a);
    freeLargeBlock(block, bytes);
  }
}

TEST(LargeBlock, EmptyRequestsGiveNothingAndNullFreesAreIgnored) {
  EXPECT_EQ(allocateLargeBlock(0), nullptr);
  // Sizes above half of SIZE_MAX are refused before rounding up, which this close to the limit
  // would wrap round to 0.
  EXPECT_EQ(allocateLargeBlock(SIZE_MAX), nullptr);
  freeLargeBlock(nullptr, kLargeBlockAlignment);
}

TEST(LargeBlock, BlocksDoNotOverlapAndAFreedBlockLeavesOthersWhole) {
  // Rounds up to two huge pages, so each block spans 4 MB.
  const size_t bytes = kLargeBlockAlignment + 4096;
  auto* first = static_cast<uint8_t*>(allocateLargeBlock(bytes));
  auto* second = static_cast<uint8_t*>(allocateLargeBlock(bytes));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first + bytes <= second || second + bytes <= first);
  std::memset(second, 0x33, bytes);
  freeLargeBlock(first, bytes);
  EXPECT_EQ(second[0], 0x33);
  EXPECT_EQ(second[bytes - 1], 0x33);
  freeLargeBlock(second, bytes);
}

}  // namespace
