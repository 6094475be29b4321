// The character's model history: its record, its four entries and the
// replicated property that owns them.

#include <gtest/gtest.h>

#include "characters/character_fixture.h"
#include "entity/property_members.h"

namespace {

using CharacterNetTest = CCharacterGameTest;

}  // namespace

TEST_F(CharacterNetTest, ANewHistoryStandsAtTheFirstOfFourEntries) {
  CSampleCharacter c;
  CCharacter::CmodelNetData_NetHistory& history = c.modelNetDataHistory;
  EXPECT_EQ(history.getIndex(), 0);
  EXPECT_EQ(history.getEntrySize(), 48);
  EXPECT_EQ(history.getEntry(), history.getHistory());
  history.advance();
  // getEntry returns a byte pointer, so one advance moves it exactly one 48-byte record past the
  // first entry.
  EXPECT_EQ(history.getEntry(), history.getHistory() + 48);
  // With the advance above this makes four: the index goes 1, 2, 3 and wraps to 0, so the first
  // entry is used again.
  for (int32_t i = 0; i < 3; ++i) history.advance();
  EXPECT_EQ(history.getEntry(), history.getHistory());
  for (uint32_t word : c.modelNetData.words) EXPECT_EQ(word, 0u);
}

TEST_F(CharacterNetTest, ThePropertyIsAReplicatedBlockWithItsHistoryAndFlagTwo) {
  const SEntityMember* member = CCharacter::s_classType.findMember("modelNetData");
  // An ASSERT, because the checks below dereference the member.
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->index, CCharacter::s_modelNetDataMember);
  EXPECT_EQ(member->type, eEntityMember_NetworkHistory);
  EXPECT_EQ(member->size, 48);
  EXPECT_NE(member->flags & 2u, 0u);
  EXPECT_NE(member->flags & kEntityMemberReplicated, 0u);
  // One record is replicated, not the 4 * 48 = 192 bytes of the history.
  EXPECT_EQ(getReplicatedValueSize(*member), 48);

  CSampleCharacter c;
  // The class-wide member entry resolves against a given object, to its record and its history
  // separately.
  EXPECT_EQ(getEntityMemberAddress(&c, *member), reinterpret_cast<uint8_t*>(&c.modelNetData));
  EXPECT_EQ(getEntityMemberHistory(&c, *member), &c.modelNetDataHistory);
}
