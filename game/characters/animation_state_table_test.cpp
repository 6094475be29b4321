/*
 * Checks the animation state tables: fresh tables read -1 everywhere, copies carry each entry,
 * self-copy changes nothing, and indices outside a table are ignored on write and read as unset.
 */
#include "characters/animation_state_table.h"

#include <gtest/gtest.h>

namespace {

template <typename Table>
void expectAllUnset(const Table& table) {
  for (int32_t i = 0; i < Table::kCount; ++i) EXPECT_EQ(table[i], -1) << "entry " << i;
}

TEST(AnimationStateTable, EveryKindStartsUnset) {
  expectAllUnset(CCharacterStateTable());
  expectAllUnset(CAnglerStateTable());
  expectAllUnset(CFishStateTable());
  expectAllUnset(CNpcAnglerStateTable());
  EXPECT_EQ(CCharacterStateTable::kCount, 105);
  EXPECT_EQ(CAnglerStateTable::kCount, 20);
  EXPECT_EQ(CFishStateTable::kCount, 28);
  EXPECT_EQ(CNpcAnglerStateTable::kCount, 13);
}

TEST(AnimationStateTable, CopyTakesEveryEntryAndSelfCopyChangesNothing) {
  CCharacterStateTable a;
  // Entries 0, 7, 14 and so on stay unset and the others get distinct values, so a skipped or
  // shifted entry shows.
  for (int32_t i = 0; i < 105; ++i) a.set(i, i % 7 == 0 ? -1 : 1000 + i);
  CCharacterStateTable b;
  b = a;
  for (int32_t i = 0; i < 105; ++i) EXPECT_EQ(b[i], a[i]);
  const CCharacterStateTable& self = b;
  b = self;
  b.copyFrom(b);
  for (int32_t i = 0; i < 105; ++i) EXPECT_EQ(b[i], i % 7 == 0 ? -1 : 1000 + i);
  b.reset();
  expectAllUnset(b);
}

TEST(AnimationStateTable, UnsetNeverMatchesAndOutsideReadsUnset) {
  CFishStateTable t;
  EXPECT_FALSE(t.matches(3, -1));
  t.set(3, 0);
  EXPECT_TRUE(t.matches(3, 0));
  EXPECT_FALSE(t.matches(4, 0));
  // A fish table ends at entry 27, so both writes miss it.
  t.set(28, 5);
  t.set(-1, 5);
  EXPECT_EQ(t[28], -1);
  EXPECT_EQ(t[-1], -1);
  t.set(5, 32767);
  EXPECT_EQ(t[5], 32767);
}

}  // namespace
