/*
 * Checks the statistics object directly, then through its script methods, and also the rows of the
 * statistics window. The direct tests pin the edges: where indices end, where values saturate,
 * which lake a level name leads to, and the byte offsets of the stored image. The script tests
 * register the natives on the fixture's own object and call them with raw argument words, so
 * results can be read back from that object. Level kind override and gStatistics are shared by the
 * whole process, so the fixtures put them back after each test.
 */
#include "core/statistics.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/codec/codec.h"
#include "core/inventory.h"
#include "core/level_kind.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

class StatisticsTest : public ::testing::Test {
 protected:
  // The override lives outside the fixture; left set, it would decide the level kind for whichever
  // test runs next.
  void TearDown() override { setStatisticsLevelKindOverride(-1); }
  CStatistics stats;
};

TEST_F(StatisticsTest, CountersSaturateAndIgnoreBadIndices) {
  // Counters run from 0 to 46, so 47 is the first index past the end. A bad index answers 0 and
  // stores nothing.
  EXPECT_EQ(stats.addStat(47, 5), 0);
  EXPECT_EQ(stats.addStat(-1, 5), 0);
  EXPECT_EQ(stats.getStat(47), 0);
  // The ceiling is 0x7FFFFFFE, one below the largest int32. Adding 1 or 1000 at the ceiling must
  // stay there instead of wrapping to a negative count.
  stats.counters[3] = 0x7FFFFFFE;
  EXPECT_EQ(stats.addStat(3, 1), 0x7FFFFFFE);
  EXPECT_EQ(stats.addStat(3, 1000), 0x7FFFFFFE);
  EXPECT_EQ(stats.addStat(4, 0x7FFFFFFF), 0x7FFFFFFE);
  // Only the upper end is limited: 0 plus -7 is stored as -7.
  EXPECT_EQ(stats.addStat(5, -7), -7);
  EXPECT_EQ(stats.maxStat(6, 10), 10);
  EXPECT_EQ(stats.maxStat(6, 4), 10);
  stats.counters[7] = 0x7FFFFFFE;
  EXPECT_EQ(stats.maxStat(7, 1), 0x7FFFFFFE);
  EXPECT_EQ(stats.maxStat(47, 1), 0);
}

TEST_F(StatisticsTest, FloatTotalsCapAndMinMaxRules) {
  // Index 11 is one past the last float total and answers 0, as a bad counter index does.
  EXPECT_FLOAT_EQ(stats.addFloatStat(11, 1.0f), 0.0f);
  // Float totals stop at 2147483648, which is 2^31 and exact as a float; 3.0e9 lies above it.
  EXPECT_FLOAT_EQ(stats.addFloatStat(5, 3.0e9f), 2147483648.0f);
  EXPECT_FLOAT_EQ(stats.maxFloatStat(2, 40.0f), 40.0f);
  EXPECT_FLOAT_EQ(stats.maxFloatStat(2, 30.0f), 40.0f);
  EXPECT_FLOAT_EQ(stats.maxFloatStat(2, 3.0e9f), 2147483648.0f);
  // min: an empty total takes anything; later only smaller, non-negative values.
  EXPECT_FLOAT_EQ(stats.minFloatStat(8, 50.0f), 50.0f);
  EXPECT_FLOAT_EQ(stats.minFloatStat(8, 60.0f), 50.0f);
  EXPECT_FLOAT_EQ(stats.minFloatStat(8, -1.0f), 50.0f);
  EXPECT_FLOAT_EQ(stats.minFloatStat(8, 20.0f), 20.0f);
  // A value above the cap is refused with 0 as the answer, so the return value is not the total
  // here; the next line shows that 20 is still stored.
  EXPECT_FLOAT_EQ(stats.minFloatStat(8, 3.0e9f), 0.0f);
  EXPECT_FLOAT_EQ(stats.getFloatStat(8), 20.0f);
  EXPECT_FLOAT_EQ(stats.getFloatStat(11), 0.0f);
}

TEST_F(StatisticsTest, AveragesFromTheirFormulas) {
  // With all inputs at zero the averages must come out as 0, not as the NaN a plain 0 / 0 would
  // give.
  stats.updateAverages();
  EXPECT_FLOAT_EQ(stats.totals[0], 0.0f);
  EXPECT_FLOAT_EQ(stats.totals[6], 0.0f);
  stats.counters[26] = 4;
  stats.totals[5] = 100.0f;
  stats.counters[30] = 3;
  stats.counters[31] = 1;
  stats.totals[3] = 10.0f;
  stats.counters[38] = 8;
  stats.counters[39] = 2;
  // Averages are stored, not worked out on reading, so they need this second call after the inputs
  // change. The total of 100 over 4 gives 25, and the total of 10 over 4 gives 2.5.
  stats.updateAverages();
  EXPECT_FLOAT_EQ(stats.totals[0], 25.0f);
  EXPECT_FLOAT_EQ(stats.totals[1], 2.5f);
  EXPECT_FLOAT_EQ(stats.totals[6], 0.25f);
}

TEST_F(StatisticsTest, LakeKeysFromLevelNames) {
  struct Case {
    int32_t kind;
    const char* level;
    int32_t lake;  ///< -1: none
  };
  // The level kind decides which suffix is stripped before the lookup. A career level loses none,
  // so WYLIE finds lake 3 while WYLIE_TOURNAMENT finds nothing. Short forms count too: TRL leads
  // to lake 9, whose key is TABLE_ROCK_LAKE.
  const Case cases[] = {
      {eLevelKind_Tournament, "AMISTAD_TOURNAMENT", 0},
      {eLevelKind_Quick, "fork_QUICK", 2},
      {eLevelKind_Invitational, "ONEIDA_KWD_INVITATIONAL", 6},
      {eLevelKind_Invitational, "TRL_KWD_INVITATIONAL", 9},
      {eLevelKind_Career, "WYLIE", 3},
      {eLevelKind_Career, "WYLIE_TOURNAMENT", -1},
      {eLevelKind_Tournament, "PICKWICK", 7},  // no suffix: nothing stripped
      {eLevelKind_Tournament, "Lake_TOHO_TOURNAMENT", 8},
  };
  for (const Case& c : cases) {
    // Has to precede the lookup, which reads the kind to choose the suffix.
    setStatisticsLevelKindOverride(c.kind);
    const SLakeRecord* lake = stats.addLakeWeight(c.level, 0.0f, 1.5f);
    if (c.lake < 0) {
      EXPECT_EQ(lake, nullptr) << c.level;
    } else {
      // Comparing addresses shows that the answer is the object's own record and not a copy.
      EXPECT_EQ(lake, &stats.lakes[c.lake]) << c.level;
    }
  }
  EXPECT_FLOAT_EQ(stats.lakes[0].weight, 1.5f);
  EXPECT_FLOAT_EQ(stats.lakes[3].weight, 1.5f);
}

TEST_F(StatisticsTest, TournamentAndExplorationMethods) {
  // A win counts here only when the level is a tournament and the reward is not 0: the career win
  // and the win with reward 0 both leave counter 39 at 0.
  setStatisticsLevelKindOverride(eLevelKind_Career);
  stats.addTournamentWon(2, 1);
  EXPECT_EQ(stats.getStat(39), 0);
  setStatisticsLevelKindOverride(eLevelKind_Tournament);
  stats.addTournamentWon(2, 0);
  EXPECT_EQ(stats.getStat(39), 0);
  stats.addTournamentWon(2, 1);
  EXPECT_EQ(stats.getStat(39), 1);
  EXPECT_TRUE(stats.getTournamentWon(2));
  EXPECT_FALSE(stats.getTournamentWon(10));
  stats.addTournamentWon(12, 1);  // lake ids outside 0-9 are ignored
  EXPECT_EQ(stats.getStat(39), 1);
  // Ten is the first lake id out of range and nine the last good one, so the pair fixes the upper
  // bound.
  stats.addTournamentEntered(10);
  EXPECT_EQ(stats.getStat(38), 0);
  stats.addTournamentEntered(9);
  EXPECT_EQ(stats.getStat(38), 1);
  stats.explorationFound(1, 4);
  // A lake has five spots, 0 to 4. In the image the byte after them is the tournament flag, so
  // spot 5 must be dropped, not written.
  stats.explorationFound(1, 5);
  stats.explorationFound(10, 0);
  EXPECT_TRUE(stats.hasExplorationBeenFound(1, 4));
  EXPECT_FALSE(stats.hasExplorationBeenFound(1, 5));
  EXPECT_EQ(stats.countExplorationSpots(), 1);
  // The answer is the running count of eggs. Lake 99 is ignored and still answers the current 1;
  // lake 9 then makes it 2.
  EXPECT_EQ(stats.easterEggFound(0), 1);
  EXPECT_EQ(stats.easterEggFound(99), 1);
  EXPECT_EQ(stats.easterEggFound(9), 2);
}

TEST_F(StatisticsTest, FavouriteTackleNames) {
  CInventory inventory;
  CInventoryContainer* box = new CInventoryContainer;
  snprintf(box->name, sizeof box->name, "Tackle Box");
  inventory.containers.add(box);
  CInventoryCategory* rods = new CInventoryCategory;
  snprintf(rods->name, sizeof rods->name, "Rods");
  box->categories.add(rods);
  // The order of adding fixes the indices used below: Rod A is 0, Rod B is 1 and Rod C is 2.
  for (const char* name : {"Rod A", "Rod B", "Rod C"}) {
    CItem* item = new CItem;
    snprintf(item->name, sizeof item->name, "%s", name);
    inventory.catalogue.add(item);
    rods->entries.add(SInventoryEntry{item, 0, -1, 0, -1});
  }
  EXPECT_STREQ(stats.getFavouredRodName(), "");  // no inventory linked
  stats.inventory = &inventory;
  // Once an inventory is linked, a rod without any record reads "None"; the empty text is kept for
  // having no inventory.
  EXPECT_STREQ(stats.getFavouredRodName(), "None");
  EXPECT_STREQ(stats.getSuccessfulRodName(), "None");
  rods->setEquipped(1);
  stats.addStat(26, 1);
  // The cast is booked on the rod equipped at this moment, so setEquipped has to come before it.
  stats.recordCastTackle();
  rods->setEquipped(2);
  stats.recordCastTackle();
  stats.updateFavouriteTackle();
  // Rods B and C have one cast each: the lower index stays favourite.
  EXPECT_STREQ(stats.getFavouredRodName(), "Rod B");
  // Counter 40 holds the index of the favourite rod, here 1 for Rod B.
  EXPECT_EQ(stats.getStat(40), 1);
  // Rod C is still equipped, so it gets the catch. Casts and catches are ranked apart: Rod B stays
  // the favourite while Rod C is the successful one.
  stats.recordCatchTackle();
  stats.addStat(30, 1);
  EXPECT_STREQ(stats.getSuccessfulRodName(), "Rod C");
  // Counter 42 holds the successful rod's index, and is up to date without another
  // updateFavouriteTackle.
  EXPECT_EQ(stats.getStat(42), 2);
  // No lures category: the lure tallies stay empty.
  EXPECT_EQ(stats.lureTallies[0].casts, 0u);
}

TEST(StatisticsWindowRows, WrappedTextSplit) {
  StatisticsWindow w;
  w.addWrappedText(std::string(50, 'a').c_str(), 0.8f);
  ASSERT_EQ(w.rowCount, 1u);
  EXPECT_FLOAT_EQ(w.rows[0].scale, 0.8f);
  EXPECT_EQ(w.rows[0].colors[0], 0xFFFFFAC8u);
  // A blank at 52: first row ends with it, second begins with it.
  const std::string text = std::string(52, 'b') + " tail";
  w.clear();
  w.addWrappedText(text.c_str(), 1.0f);
  ASSERT_EQ(w.rowCount, 2u);
  EXPECT_EQ(std::string(w.rows[0].label), std::string(52, 'b') + " ");
  EXPECT_STREQ(w.rows[1].label, " tail");
  // No blank at or after 50: the search starts at 45, then 40.
  const std::string early = std::string(42, 'c') + " " + std::string(20, 'd');
  w.clear();
  // The only blank is at 42, so the searches from 50 and from 45 find none and the one from 40
  // stops there. The second row gets that blank and the 20 letters after it.
  w.addWrappedText(early.c_str(), 1.0f);
  ASSERT_EQ(w.rowCount, 2u);
  EXPECT_EQ(std::string(w.rows[1].label), " " + std::string(20, 'd'));
  w.clear();
  w.addHeading("", true);
  w.addIntLine("", 3);
  w.addFloatLine("", 3.0f);
  EXPECT_EQ(w.rowCount, 0u);
  w.addLine("", "%d", 5);  // addLine alone keeps an empty label
  EXPECT_EQ(w.rowCount, 1u);
  // Lands in row 1, because the line with the empty label took row 0.
  w.addIntLine("Casts:", 12);
  EXPECT_STREQ(w.rows[1].value, "12");
  EXPECT_FLOAT_EQ(w.rows[1].columns[1], 0.85f);
  w.addFloatLine("Average:", 2.25f);
  // 2.25 is exact in binary, so one decimal is a tie, and it rounds to the even digit: 2.2, not
  // 2.3.
  EXPECT_STREQ(w.rows[2].value, "2.2");
  // Three rows are in use, so 100 more would make 103; the window stops at 80 and drops the rest.
  for (int32_t i = 0; i < 100; ++i) w.addBlank();
  EXPECT_EQ(w.rowCount, 80u);
}

// The image of a statistics object with every field set to a pattern, hashed
// as the storage's CRC-32: the layout is fixed by the field offsets below.
TEST_F(StatisticsTest, ImageLayoutGolden) {
  for (int32_t i = 0; i < kStatCounters; ++i) stats.counters[i] = i * 3 + 1;
  for (int32_t i = 0; i < kStatTotals; ++i) stats.totals[i] = 0.5f * static_cast<float>(i);
  for (int32_t i = 0; i < kStatLakes; ++i) {
    stats.lakes[i].weight = static_cast<float>(i);
    // Spot and flag differ from lake to lake, so a swapped record would show: lake 3 gets spot 3
    // and a won flag of 1, lake 4 gets spot 4 and a flag of 0.
    stats.lakes[i].explored[i % 5] = 1;
    stats.lakes[i].tournamentWon = static_cast<uint8_t>(i & 1);
  }
  for (int32_t i = 0; i < kStatRods; ++i) stats.rodTallies[i] = {0, static_cast<uint32_t>(i), 2};
  for (int32_t i = 0; i < kStatLures; ++i) stats.lureTallies[i] = {0, 1, static_cast<uint32_t>(i)};
  stats.writeImage();
  const uint8_t* image = stats.image;
  // Copying the bytes avoids reading a byte buffer through a pointer of another type, whatever the
  // alignment of the offset.
  const auto u32At = [image](int32_t offset) {
    uint32_t v;
    memcpy(&v, image + offset, 4);
    return v;
  };
  const auto f32At = [image](int32_t offset) {
    float v;
    memcpy(&v, image + offset, 4);
    return v;
  };
  EXPECT_EQ(u32At(0), 1u);
  // The 47 counters take 4 bytes each: the last sits at 46 * 4 = 184 and holds 139, and the float
  // totals follow at 188.
  EXPECT_EQ(u32At(184), 46u * 3 + 1);
  EXPECT_FLOAT_EQ(f32At(188 + 4 * 9), 4.5f);
  EXPECT_FLOAT_EQ(f32At(228), 5.0f);
  EXPECT_EQ(u32At(240), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(image + 244), "AMISTAD");
  EXPECT_STREQ(reinterpret_cast<const char*>(image + 244 + 52 * 9), "TABLE_ROCK_LAKE");
  // Lake records start at 244 and are 52 bytes long, so lake 3 begins at 400: weight at 432, spot
  // 3 at 443, won flag at 445.
  EXPECT_FLOAT_EQ(f32At(244 + 52 * 3 + 32), 3.0f);
  EXPECT_EQ(image[244 + 52 * 3 + 40 + 3], 1);
  EXPECT_EQ(image[244 + 52 * 3 + 45], 1);
  // Tallies are 12 bytes each. The 24 rods fill 1072 to 1359, and the lures start right after them
  // at 1360.
  EXPECT_EQ(u32At(1072 + 12 * 23 + 4), 23u);
  EXPECT_EQ(u32At(1360 + 12 * 164 + 8), 164u);
  CCrc32 crc;
  crc.addBuffer(image, kStatisticsImageSize);
  const uint32_t golden = crc.get();
  // The same values set again give the same bytes; a reset and a read give
  // the values back.
  CStatistics other;
  memcpy(other.image, image, kStatisticsImageSize);
  other.readImage();
  other.writeImage();
  EXPECT_EQ(memcmp(other.image, image, kStatisticsImageSize), 0);
  EXPECT_EQ(other.counters[20], 61);
  EXPECT_EQ(other.lureTallies[100].caught, 100u);
  // The hash is already in a local, so clearing the object cannot disturb the last check. Reset
  // empties the counters but keeps the lake keys.
  stats.reset();
  EXPECT_EQ(stats.counters[20], 0);
  EXPECT_STREQ(stats.lakes[9].key, "TABLE_ROCK_LAKE");
  // Pinned once the offsets above held: any later change of the layout or of
  // a field's encoding shows here.
  EXPECT_EQ(golden, 0x4089ACAAu);
}

}  // namespace

namespace {

class StatisticsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    MirtoVirtualMachine::initVM();
    // Must be set before registering, which would otherwise fill the null pointer with the static
    // object and leave this one untouched by the calls.
    gStatistics = &stats;
    registerStatisticsScriptTypes();
    const SMirtoExport* global = MirtoVirtualMachine::findExport("@CStatistics gStats");
    ASSERT_NE(global, nullptr);
    // The export's value is the word a script holds as its reference to gStats; the tests pass it
    // as the object of each call.
    self = static_cast<uint32_t>(global->value);
    setStatisticsLevelKindOverride(eLevelKind_Tournament);
  }
  void TearDown() override {
    setStatisticsLevelKindOverride(-1);
    // The object ends with the fixture. A pointer left behind would not be null, so a later
    // registration would keep it.
    gStatistics = nullptr;
    MirtoVirtualMachine::unloadAll();
  }
  CStatistics stats;
  uint32_t self = 0;
};

TEST_F(StatisticsScript, MethodsReachTheGlobalObject) {
  callNativeWords("CStatistics", "void AddTournamentEntered(int LakeID)", {self, 3});
  callNativeWords("CStatistics", "void AddTournamentEntered(int LakeID)", {self, 10});
  EXPECT_EQ(stats.getStat(38), 1);
  callNativeWords("CStatistics", "void AddTournamentWon(int LakeID, int rewardID)", {self, 4, 1});
  // The leading 0 is the result slot. A bool is compared by its low byte alone, hence the mask.
  EXPECT_EQ(callNativeWords("CStatistics", "bool getTournamentWon(int LakeID)", {0, self, 4}) & 0xFF, 1u);
  // Starting the slot at 7 proves that false is really written for a bad lake, not just left over
  // from a zeroed slot.
  EXPECT_EQ(callNativeWords("CStatistics", "bool getTournamentWon(int LakeID)", {7, self, 12}) & 0xFF, 0u);
  EXPECT_EQ(callNativeWords("CStatistics", "int EasterEggFound(int LakeID)", {0, self, 0}), 1u);
  callNativeWords("CStatistics", "void SaveCastingChallengeScore(int nScore)", {self, 40});
  callNativeWords("CStatistics", "void SaveCastingChallengeScore(int nScore)", {self, 30});
  EXPECT_EQ(stats.getStat(44), 40);
  // Arguments travel as raw words, so the float is passed by its bits and not converted to an
  // integer.
  callNativeWords("CStatistics", "void SaveBoatRaceScore(float fTime)", {self, floatBits(61.5f)});
  EXPECT_FLOAT_EQ(stats.getFloatStat(8), 61.5f);
  callNativeWords("CStatistics", "void ExplorationFound(int LakeID, int LocationID)", {self, 2, 4});
  callNativeWords("CStatistics", "void ExplorationFound(int LakeID, int LocationID)", {self, 2, 5});
  EXPECT_EQ(callNativeWords("CStatistics", "bool HasExplorationBeenFound(int LakeID, int LocationID)",
                            {0, self, 2, 4}) & 0xFF, 1u);
  EXPECT_EQ(callNativeWords("CStatistics", "bool HasExplorationBeenFound(int LakeID, int LocationID)",
                            {0, self, 10, 4}) & 0xFF, 0u);
  EXPECT_EQ(stats.countExplorationSpots(), 1);
}

TEST_F(StatisticsScript, NullObjectsReportTheClassAndMethod) {
  struct Case {
    const char* declaration;
    // The null object is the first word for void methods, but the second for those with a result,
    // whose slot comes first.
    std::vector<uint32_t> block;
    const char* method;
  };
  const Case cases[] = {
      {"void AddTournamentEntered(int LakeID)", {0, 1}, "AddTournamentEntered"},
      {"void AddTournamentWon(int LakeID, int rewardID)", {0, 1, 1}, "AddTournamentWon"},
      {"bool getTournamentWon(int LakeID)", {0, 0, 1}, "getTournamentWon"},
      {"int EasterEggFound(int LakeID)", {0, 0, 1}, "EasterEggFound"},
      {"void SaveCastingChallengeScore(int nScore)", {0, 1}, "SaveCastingChallengeScore"},
      {"void SaveBoatRaceScore(float fTime)", {0, 1}, "SaveBoatRaceScore"},
      {"void ExplorationFound(int LakeID, int LocationID)", {0, 1, 1}, "ExplorationFound"},
      {"bool HasExplorationBeenFound(int LakeID, int LocationID)", {0, 0, 1, 1}, "HasExplorationBeenFound"},
  };
  for (const Case& c : cases) {
    bool called = false;
    callNativeWords("CStatistics", c.declaration, c.block, &called);
    EXPECT_EQ(takeNativeErrorText(), std::string("CStatistics::") + c.method + " - called on NULL object");
  }
  // Lake 1 is a valid id, so a call that had reached the global object would have raised this
  // counter.
  EXPECT_EQ(stats.getStat(38), 0);
}

}  // namespace
