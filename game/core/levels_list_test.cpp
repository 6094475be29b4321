/*
 * Checks the level list parser by feeding it text built in memory and reading back the global
 * tables it fills. Accepted input covers file order, token rules, size limits and the generated
 * career list, whose invitational names are also run through the statistics' lake lookup. The
 * death tests then pair each kind of broken text with the message it must end in. As the tables
 * are shared by all tests, the fixture empties them after each one.
 */
#include "core/levels_list.h"

#include <gtest/gtest.h>

#include <string>

#include "career_content.h"
#include "core/level_kind.h"
#include "core/statistics.h"

namespace {

// The name is quoted because it holds a space, which would otherwise split it into two tokens. The
// block leaves out `unlocked`, so the flag is expected to stay 0.
std::string levelBlock(int32_t i) {
  return "level L" + std::to_string(i) + " { name \"Lake " + std::to_string(i) + "\" filename L" + std::to_string(i) +
         ".lvl tfilename L" + std::to_string(i) + "_TOURNAMENT.lvl }\n";
}
std::string invitationalBlock(int32_t i) {
  return "level_inv I" + std::to_string(i) + " { name Inv" + std::to_string(i) + " filename I" + std::to_string(i) +
         ".lvl }\n";
}

// Passes the string's full size, so a NUL inside it reaches the parser instead of cutting the text
// short here.
void parse(const std::string& text) { parseLevelsList(text.data(), text.size()); }

class LevelsListTest : public ::testing::Test {
 protected:
  void TearDown() override { clearLevelsList(); }
};

// Sixteen of each fills both tables exactly. Checking the first and last entries shows that the
// index follows file order, and the two counters run separately.
TEST_F(LevelsListTest, SixteenOfEachLoadInFileOrder) {
  std::string text;
  for (int32_t i = 0; i < 16; ++i) text += levelBlock(i);
  for (int32_t i = 0; i < 16; ++i) text += invitationalBlock(i);
  parse(text);
  ASSERT_EQ(gLevelCount, 16);
  ASSERT_EQ(gInvitationalCount, 16);
  EXPECT_STREQ(gLevels[0].key, "L0");
  EXPECT_STREQ(gLevels[15].name, "Lake 15");
  EXPECT_STREQ(gLevels[7].filename, "L7.lvl");
  EXPECT_STREQ(gLevels[7].tfilename, "L7_TOURNAMENT.lvl");
  EXPECT_EQ(gLevels[7].unlocked, 0);
  EXPECT_STREQ(gInvitationals[15].key, "I15");
  EXPECT_STREQ(gInvitationals[3].filename, "I3.lvl");
}

TEST_F(LevelsListTest, TokensQuotesCommentsAndEscapes) {
  // A comment right after a token, comment lines, blank lines, a brace glued
  // to a word, a quoted a\"b and bytes of 128 and above read as blanks.
  const std::string text =
      "# the lakes\n\n"
      "level AMISTAD# key then comment\n"
      "{name \"a\\\"b\"\r\n"
      "   # inside the block\n"
      "\tfilename\xA0\"Amistad Lake.lvl\" unlocked\n"
      "tfilename AMISTAD_TOURNAMENT.lvl}\n"
      "# trailing comment without end";
  // The text has no blank between AMISTAD and '#', between '{' and name, or before the closing
  // brace, so these splits rest on the tokenizer's stop characters alone. Its last comment runs to
  // the end without a line feed.
  parse(text);
  ASSERT_EQ(gLevelCount, 1);
  EXPECT_STREQ(gLevels[0].key, "AMISTAD");
  EXPECT_STREQ(gLevels[0].name, "ab");
  EXPECT_STREQ(gLevels[0].filename, "Amistad Lake.lvl");
  EXPECT_STREQ(gLevels[0].tfilename, "AMISTAD_TOURNAMENT.lvl");
  EXPECT_EQ(gLevels[0].unlocked, 1);
}

TEST_F(LevelsListTest, ValuesUpTo255CharactersAndNulEndsText) {
  // 255 characters is the longest value a field can hold beside its terminator; the death tests
  // try 256.
  const std::string longest(255, 'x');
  std::string text = "level K { name " + longest + " }";
  text.push_back('\0');
  text += "garbage that is never read";
  // The size counts the words after the NUL too. Had they been read, "garbage" would have been
  // fatal as a bad token.
  parse(text);
  ASSERT_EQ(gLevelCount, 1);
  EXPECT_EQ(std::string(gLevels[0].name), longest);
}

TEST_F(LevelsListTest, TheBuildersListHoldsTheCareerLakesInOrder) {
  parse(levelsListText(careerLevelsList()));
  static const char* const kKeys[] = {"AMISTAD",   "OUACHITA", "FORK",     "WYLIE",     "GUNTERSVILLE",
                                      "CHAMPLAIN", "ONEIDA",   "PICKWICK", "LAKE_TOHO", "TABLE_ROCK_LAKE"};
  ASSERT_EQ(gLevelCount, 10);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_STREQ(gLevels[i].key, kKeys[i]);
    EXPECT_EQ(std::string(gLevels[i].tfilename), std::string(kKeys[i]) + "_TOURNAMENT.lvl");
    // Only the first lake starts unlocked.
    EXPECT_EQ(gLevels[i].unlocked, i == 0 ? 1 : 0);
  }
  ASSERT_EQ(gInvitationalCount, 2);
  EXPECT_STREQ(gInvitationals[0].name, "The Bass Classic Invitational");  // the quotes' escapes drop out
  // Each invitational's catches weigh for its lake in the statistics' lake
  // scores: the level is named after the lake.
  CStatistics stats;
  // Makes the statistics treat the level as an invitational, whatever level is loaded. The
  // override outlives this test, so it is set back to -1 at the end.
  setStatisticsLevelKindOverride(eLevelKind_Invitational);
  const struct {
    int32_t invitational;
    const char* lake;
  } kLakes[] = {{0, "AMISTAD"}, {1, "LAKE_TOHO"}};
  for (const auto& c : kLakes) {
    std::string level = gInvitationals[c.invitational].filename;
    // Drops the four characters of ".lvl", since the lookup takes the level's bare name.
    level.resize(level.size() - 4);
    const SLakeRecord* record = stats.addLakeWeight(level.c_str(), 0.0f, 2.5f);
    ASSERT_NE(record, nullptr) << level;
    EXPECT_STREQ(record->key, c.lake) << level;
  }
  setStatisticsLevelKindOverride(-1);
}

using LevelsListDeathTest = LevelsListTest;

// Each EXPECT_DEATH runs its parse in a child process, so a fatal exit leaves this process and its
// tables alone. The messages are regular expressions, which is why the brackets around 16 are
// escaped.
TEST_F(LevelsListDeathTest, EveryFaultIsFatalWithItsText) {
  std::string seventeen;
  for (int32_t i = 0; i < 17; ++i) seventeen += levelBlock(i);
  std::string seventeenInv;
  for (int32_t i = 0; i < 17; ++i) seventeenInv += invitationalBlock(i);
  // The cases cover a full table, unknown words at each level, including a wrong capital, and
  // lake-only keys in an invitational block. The rest share one message: a missing brace, key,
  // value or end, and values too long both bare and quoted.
  const struct {
    std::string text;
    const char* message;
  } kCases[] = {
      {seventeen, "exceeded max number of levels \\(16\\)"},
      {seventeenInv, "exceeded max number of inv levels \\(16\\)"},
      {"levels X { }", "bad token \"levels\" in levels file"},
      {"Level X { }", "bad token \"Level\" in levels file"},
      {"level X { name A colour red }", "bad token \"colour\" in level block"},
      {"level_inv X { name A tfilename B }", "bad token \"tfilename\" in inv level block"},
      {"level_inv X { unlocked }", "bad token \"unlocked\" in inv level block"},
      {"level X { name A", "failed to parsed Levels.txt"},
      {"level X name A }", "failed to parsed Levels.txt"},
      {"level", "failed to parsed Levels.txt"},
      {"level X { name", "failed to parsed Levels.txt"},
      {"level X { name " + std::string(256, 'y') + " }", "failed to parsed Levels.txt"},
      {"level X { name \"" + std::string(300, 'q') + "\" }", "failed to parsed Levels.txt"},
  };
  for (const auto& c : kCases) {
    // Only the first 60 characters are printed on failure, which keeps the long generated texts
    // out of the log.
    EXPECT_DEATH(parse(c.text), c.message) << c.text.substr(0, 60);
  }
}

TEST_F(LevelsListDeathTest, ATextOf32768BytesIsRefusedWhole) {
  // The padding is all blanks and adds no tokens, so size alone decides: 32767 bytes parse, and
  // one more blank is fatal.
  std::string text = "level K { name A }";
  text.resize(32767, ' ');
  parse(text);
  EXPECT_EQ(gLevelCount, 1);
  text.push_back(' ');
  EXPECT_DEATH(parse(text), "failed to parsed Levels.txt");
}

}  // namespace
