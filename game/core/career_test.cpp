/*
 * Checks the career rules with a real profile, statistics object and script machine, while the
 * hooks only record what they are called with. The fixture starts each test on AMISTAD as a career
 * level; tests then change the level name or kind, act through the script functions or the C++
 * ones, and compare the profile, the records and the next level's name. Hooks, profile and
 * recorders are globals, so SetUp refills them and TearDown detaches the fixture's objects.
 */
#include "core/career.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "base/io/memory_stream.h"
#include "core/game_test_support.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "frontend/frontend_flags.h"
#include "script/script_assembler.h"
#include "script/script_test_support.h"

namespace {

struct SDialog {
  int32_t kind;
  std::string title;
  std::string text;
  void (*answer)(int32_t);
};
// The recorders are globals because the hooks are plain function pointers, and a lambda converted
// to one can capture nothing.
std::vector<SDialog> gDialogs;
std::vector<bool> gIgnoreInput;
std::vector<float> gCountdowns;
std::vector<bool> gLostFlags;
int32_t gRetryClears = 0;
std::vector<std::string> gAllowed;
bool gHeroIsAngler = true;

// SDialog copies title and text into strings; displayStandings passes a local buffer that is gone
// by the time a test looks.
void showDialog(int32_t kind, const char* title, const char* text, void (*answer)(int32_t),
                const SDialogFlags&) {
  gDialogs.push_back({kind, title, text, answer});
}

// Fixture that owns the profile and statistics the career code works on. SetUp installs the
// recording hooks and declares the script functions, so a test can call either route at once.
class CareerTest : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    gDialogs.clear();
    gIgnoreInput.clear();
    gCountdowns.clear();
    gLostFlags.clear();
    gRetryClears = 0;
    gAllowed.clear();
    gHeroIsAngler = true;
    // Starts from all null, so hooks not assigned below, such as showRaceMiniMap and markRaceGate,
    // count as not installed.
    SCareerHooks hooks = {};
    hooks.showDialog = showDialog;
    hooks.ignorePlayerInput = [](bool ignore) { gIgnoreInput.push_back(ignore); };
    hooks.startKeepFishingCountdown = [](float seconds) { gCountdowns.push_back(seconds); };
    hooks.setTournamentLost = [](bool lost) { gLostFlags.push_back(lost); };
    hooks.clearRetryState = [] { ++gRetryClears; };
    hooks.heroIsAngler = [] { return gHeroIsAngler; };
    hooks.setAllowedFishClasses = [](const char* const* names, int32_t count) {
      gAllowed.assign(names, names + count);
    };
    setCareerHooks(hooks);
    // Points the globals at the fixture's own objects, so the code under test does not fall back
    // to the static profile and statistics.
    gPlayerProfile = &profile;
    profile.statistics = &stats;
    gStatistics = &stats;
    profile.reset();
    strcpy(cgame->levelName, "AMISTAD");
    cgame->levelKind = eLevelKind_Career;
    // An empty name lets a test tell that no level change was asked for.
    g_nextLevelName[0] = 0;
    resetFrontEndFlags();
    registerCareerNatives();
  }
  void TearDown() override {
    setCareerHooks(SCareerHooks{});
    // The profile and statistics die with the fixture, so the globals must let go of them here or
    // they would dangle.
    gPlayerProfile = nullptr;
    gStatistics = nullptr;
    clearLevelsList();
    CGameTest::TearDown();
  }
  // Loads an assembled level program named t.
  bool loadProgram(const std::string& source) {
    // Appends an empty init function for program t. The leading newline keeps the export off the
    // source's last line.
    std::string full = source + "\n.export C \"void __t_init()\" init_t\ninit_t:\n RET\n";
    std::string text;
    std::string problem;
    // A failure in any step returns false, which callers assert on.
    if (!CMirtoAssembler::assemble(full, text, problem)) return false;
    String error;
    MirtoProgram* program = MirtoVirtualMachine::addProgram("t", "", error);
    if (program == nullptr) return false;
    CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
    return program->loadFromStream(&stream, "t.mirto", error);
  }
  PlayerProfile profile;
  CStatistics stats;
};

// Checks the stored layout by raw offset. Entries are 52 bytes apart, so WYLIE, entry 3, starts at
// 156, with its points 44 bytes in and its threshold 48 bytes in; the count follows ten entries at
// 520.
TEST_F(CareerTest, ResetFillsTheFixedLakesAndStoresFieldByField) {
  CCareerTable table;
  table.reset();
  table.clearPoints();
  ASSERT_EQ(table.count, 10);
  EXPECT_STREQ(table.entries[0].key, "AMISTAD");
  EXPECT_EQ(table.entries[0].threshold, 50);
  EXPECT_STREQ(table.entries[9].key, "TABLE_ROCK_LAKE");
  EXPECT_EQ(table.entries[9].threshold, 140);
  // Four different bytes make the order visible: 04 must come first and 01 last. The value is far
  // above the threshold of 80, which write and read do not enforce.
  table.entries[3].points = 0x01020304;
  uint8_t stored[kCareerTableStoredSize];
  table.write(stored);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored + 3 * 52), "WYLIE");
  EXPECT_EQ(stored[3 * 52 + 44], 0x04);
  EXPECT_EQ(stored[3 * 52 + 47], 0x01);
  EXPECT_EQ(stored[3 * 52 + 48], 80);
  EXPECT_EQ(stored[520], 10);
  CCareerTable back;
  back.read(stored);
  EXPECT_EQ(back.getPoints("wylie"), 0x01020304);  // keys compare without case
  EXPECT_EQ(back.getPoints("NOWHERE"), 0);
  // A key without its end inside 44 bytes matches nothing; a bad count reads as 0.
  memset(stored + 52, 'Q', 44);
  // 11 is the first count above the ten entries. It reads as 0, after which even the intact WYLIE
  // entry is no longer found.
  stored[520] = 11;
  back.read(stored);
  EXPECT_EQ(back.count, 0);
  EXPECT_EQ(back.getPoints("WYLIE"), 0);
}

// Starts at 45 of 50 and gains 10: the lake stops at 50 while the statistic takes all 10. The
// second gain, of 7, brings the statistic to 17 and must not set off the message or countdown
// again.
TEST_F(CareerTest, ReachingTheThresholdUnlocksOnce) {
  CCareerTable table = loadProfileCareer();
  table.entries[0].points = 45;
  storeProfileCareer(table);
  callNativeWords(nullptr, "void influencePlayerReputationBy(int amount)", {10});
  // The 0 only fills the slot in which the script function returns its result.
  EXPECT_EQ(callNativeWords(nullptr, "int getPlayerReputation()", {0}), 50u);
  EXPECT_EQ(profile.lakeFlags[0][1], 1);
  EXPECT_EQ(stats.getStat(kStatReputation), 10);
  EXPECT_STREQ(cgame->messageSlots[0].text, "Tournament Unlocked");
  EXPECT_FLOAT_EQ(cgame->messageSlots[0].remaining, 3.0f);
  EXPECT_TRUE(cgame->messageSlots[0].boxed);
  EXPECT_FLOAT_EQ(cgame->messageSlots[0].size, 1.0f);
  EXPECT_EQ(gIgnoreInput, std::vector<bool>{true});
  EXPECT_EQ(gCountdowns, std::vector<float>{4.0f});
  // A further gain only counts in statistic 35.
  cgame->messageSlots[0].text[0] = 0;
  influencePlayerReputationBy(7);
  EXPECT_EQ(getPlayerReputation(), 50);
  EXPECT_EQ(stats.getStat(kStatReputation), 17);
  EXPECT_EQ(gCountdowns.size(), 1u);
  EXPECT_STREQ(cgame->messageSlots[0].text, "");
}

TEST_F(CareerTest, OtherLevelKindsAndLakesChangeNothing) {
  // 60 would be enough to pass AMISTAD's 50, so only the level kind can hold the gain back.
  for (int32_t kind : {eLevelKind_Quick, eLevelKind_Tournament, eLevelKind_MainMenu}) {
    cgame->levelKind = kind;
    influencePlayerReputationBy(60);
  }
  EXPECT_EQ(stats.getStat(kStatReputation), 0);
  cgame->levelKind = eLevelKind_Career;
  EXPECT_EQ(getPlayerReputation(), 0);
  // On a career level with an unlisted key the statistic still grows, but no entry changes and no
  // countdown starts.
  strcpy(cgame->levelName, "SOMEWHERE_ELSE");
  influencePlayerReputationBy(60);
  EXPECT_EQ(stats.getStat(kStatReputation), 60);
  EXPECT_EQ(gCountdowns.size(), 0u);
  // The lower-case name must find the AMISTAD entry. Its 20 points also show that the earlier
  // gains of 60 left nothing on this lake.
  strcpy(cgame->levelName, "amistad");
  influencePlayerReputationBy(20);
  EXPECT_EQ(getPlayerReputation(), 20);
}

// Answers Yes first, while nothing has been requested yet, so a stray save or level change would
// show before No is tried.
TEST_F(CareerTest, KeepFishingNoSavesAndChainsToTheTournament) {
  onKeepFishingAnswer(1);
  EXPECT_STREQ(g_nextLevelName, "");
  EXPECT_EQ(profile.saveNeeded, 0);
  onKeepFishingAnswer(0);
  EXPECT_STREQ(g_nextLevelName, "AMISTAD_TOURNAMENT.lvl");
  EXPECT_TRUE(cgame->levelChangePending);
  EXPECT_EQ(profile.saveNeeded, 1);
  EXPECT_EQ(profile.newProfile, 0);
}

// Chaining leaves levelName as it is within the test, so both answers can be tried in turn. The
// clear count goes from 1 to 2, since either answer clears the retry state.
TEST_F(CareerTest, RetryAnswers) {
  strcpy(cgame->levelName, "AMISTAD_TOURNAMENT");
  onRetryAnswer(1);
  EXPECT_STREQ(g_nextLevelName, "AMISTAD_TOURNAMENT.lvl");
  EXPECT_EQ(gRetryClears, 1);
  EXPECT_EQ(gReturnToFrontEnd, 0);
  onRetryAnswer(0);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  EXPECT_EQ(gRetryClears, 2);
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_EQ(gReturnToLevelSelect, 1);
  EXPECT_EQ(profile.saveNeeded, 1);
}

TEST_F(CareerTest, EndTournamentPaysThePlacingsRewardFromTheScript) {
  CTournamentManager& m = CTournamentManager::instance();
  m.resetForLevel();
  // Without the script function nothing changes.
  const float money = profile.money;
  // No program is loaded yet, so the reward function cannot be resolved and the lost hook must
  // stay uncalled.
  endTournament();
  EXPECT_TRUE(gLostFlags.empty());
  EXPECT_FLOAT_EQ(profile.money, money);
  // The reward is 100 per place: an AI angler leads, the player is second.
  ASSERT_TRUE(loadProgram(R"asm(
.export C "int GetTournamentCashReward(int)" reward
reward:
  MULI [-8], [-4], #100
  RET
)asm"));
  // A 3.0 fish for one competitor puts the player second, which at 100 per place pays 200.
  m.competitors[1]->addFish(3.0f);
  m.updateStandings();
  ASSERT_EQ(m.getPlayerPlace(), 2);
  // The reward function exists by now, so only the angler check can stop the flag and the payment.
  gHeroIsAngler = false;
  endTournament();
  EXPECT_TRUE(gLostFlags.empty());
  gHeroIsAngler = true;
  callNativeWords(nullptr, "void endTournament()", {});
  EXPECT_EQ(gLostFlags, std::vector<bool>{true});
  EXPECT_FLOAT_EQ(profile.money, money + 200.0f);
  // The player's 5.0 beats the 3.0, so the placing becomes 1: lost is false and 100 more makes 300
  // in total.
  m.addPlayerFish(5.0f);
  endTournament();
  EXPECT_EQ(gLostFlags.back(), false);
  EXPECT_FLOAT_EQ(profile.money, money + 300.0f);
}

// With the standings reset, the dialog text is just the heading row. Two calls cover both steps of
// the chosen level: 3 to 4, then 4 back to 0.
TEST_F(CareerTest, DisplayStandingsShowsTheTextAndMovesTheChosenLevelOn) {
  CTournamentManager& m = CTournamentManager::instance();
  m.resetStandings();
  gChosenLevelIndex = 3;
  callNativeWords(nullptr, "void displayStandings()", {});
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].kind, 3);
  EXPECT_EQ(gDialogs[0].title, "Standings");
  EXPECT_EQ(gDialogs[0].text, "Rank\tName\tPoints\n");
  EXPECT_EQ(gChosenLevelIndex, 4);
  displayStandings();
  EXPECT_EQ(gChosenLevelIndex, 0);
}

TEST_F(CareerTest, UnlockFunctionsIgnoreIndexesOutsideTheTables) {
  std::string text;
  // Sixteen levels and two invitationals put the limits at known places: level 16 and invitational
  // 2 are the first indexes to be ignored, level 15 and invitational 1 the last to work.
  for (int32_t i = 0; i < 16; ++i) text += "level L" + std::to_string(i) + " { }\n";
  text += "level_inv I0 { } level_inv I1 { }";
  parseLevelsList(text.data(), text.size());
  callNativeWords(nullptr, "void unlockLevel(int levelindex)", {16});
  callNativeWords(nullptr, "void unlockLevel(int levelindex)", {static_cast<uint32_t>(-1)});
  // Both calls above were out of range, one past the end and one negative, so the current level
  // must not have moved.
  EXPECT_EQ(profile.currentLevel, 0);
  callNativeWords(nullptr, "void unlockLevel(int levelindex)", {15});
  EXPECT_EQ(profile.lakeFlags[15][0], 1);
  EXPECT_EQ(profile.currentLevel, 15);
  callNativeWords(nullptr, "void unlockTournament(int levelindex)", {4});
  EXPECT_EQ(profile.lakeFlags[4][1], 1);
  callNativeWords(nullptr, "void unlockInvitational(int levelindex)", {2});
  EXPECT_EQ(profile.invitationalUnlocked[2], 0);
  callNativeWords(nullptr, "void unlockInvitational(int levelindex)", {1});
  EXPECT_EQ(profile.invitationalUnlocked[1], 1);
  callNativeWords(nullptr, "void lockInvitational(int levelindex)", {1});
  EXPECT_EQ(profile.invitationalUnlocked[1], 0);
}

// Passes a host-side list through the script machine. A null reference must return before the
// hook; the declared global's value then serves as the script reference, and the names must arrive
// in list order.
TEST_F(CareerTest, BeginTournamentFillsTheLiveWellsAllowedClasses) {
  QXArray<String> list;
  list.add(String("CLMBass"));
  list.add(String("CSMBass"));
  MirtoVirtualMachine::declareGlobal("@StringList gTestFish", &list, static_cast<int32_t>(sizeof list), nullptr,
                                     nullptr);
  const SMirtoExport* global = MirtoVirtualMachine::findExport("@StringList gTestFish");
  ASSERT_NE(global, nullptr);
  callNativeWords(nullptr, "void beginTournament(@StringList allowableFishClasses)", {0});
  EXPECT_TRUE(gAllowed.empty());
  callNativeWords(nullptr, "void beginTournament(@StringList allowableFishClasses)",
                  {static_cast<uint32_t>(global->value)});
  EXPECT_EQ(gAllowed, (std::vector<std::string>{"CLMBass", "CSMBass"}));
}

TEST_F(CareerTest, TournamentScriptFunctions) {
  // The manager is a single shared instance, so the level state and the standings are both cleared
  // before use.
  CTournamentManager& m = CTournamentManager::instance();
  m.resetForLevel();
  m.resetStandings();
  callNativeWords(nullptr, "void setPenaltySeconds(int nSeconds)", {90});
  EXPECT_EQ(m.penaltySeconds, 90);
  m.addPlayerFish(4.0f);
  callNativeWords(nullptr, "void calcStandings()", {});
  EXPECT_EQ(callNativeWords(nullptr, "int getStandingsResult()", {0}), 1u);
  callNativeWords(nullptr, "void resetStandings()", {});
  EXPECT_EQ(m.standings.count(), 0);
}

// The race's script marks the gate to drive through next by its two buoys:
// the race map receives them in the script's order; a null reference
// arrives as no actor, and without the race map nothing happens.
TEST_F(CareerTest, MarkRaceGatePassesTheTwoBuoysToTheRaceMap) {
  // Static, so the hook below can reach it without a capture, and cleared because it would keep
  // its pairs if the test ran again in the same process.
  static std::vector<std::pair<CActorBase*, CActorBase*>> marked;
  marked.clear();
  // Works on a copy of the installed hooks, so the fixture's other recorders stay in place.
  SCareerHooks hooks = getCareerHooks();
  hooks.markRaceGate = [](CActorBase* a, CActorBase* b) { marked.push_back({a, b}); };
  setCareerHooks(hooks);
  CActorBase* left = addGameCharacter("RaceGate1A", CVector(110, 0, -27.5f));
  CActorBase* right = addGameCharacter("RaceGate1B", CVector(110, 0, 12.5f));
  const char* kMark = "void markRaceGate(@CActor buoyA, @CActor buoyB)";
  callNativeWords(nullptr, kMark, {getActorScriptRef(left), getActorScriptRef(right)});
  // Passing the right buoy first shows that the order is kept, not sorted, and the 0 must arrive
  // as a null actor.
  callNativeWords(nullptr, kMark, {getActorScriptRef(right), 0});
  const std::vector<std::pair<CActorBase*, CActorBase*>> expected = {{left, right}, {right, nullptr}};
  EXPECT_EQ(marked, expected);
  // With the hook removed the same call must do nothing, so the record stays at two pairs.
  hooks.markRaceGate = nullptr;
  setCareerHooks(hooks);
  callNativeWords(nullptr, kMark, {getActorScriptRef(left), getActorScriptRef(right)});
  EXPECT_EQ(marked.size(), 2u);
}

}  // namespace
