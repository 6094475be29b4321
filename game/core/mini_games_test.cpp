/*
 * Tests both mini-games through their script natives, as a level script would call them, with the
 * dialogs, text scale, boat stop and menu hint caught by hooks instead of shown. A test passes
 * argument blocks to the natives, then reads the recorded dialogs and calls their stored answer
 * functions to play the user's choice. What happens next is read from g_nextLevelName and the
 * front-end flags. The game objects are static and outlive a test, so the fixture puts them back
 * to a known state before each one.
 */
#include "core/mini_games.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/career.h"
#include "core/game_test_support.h"
#include "core/hud_hooks.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "frontend/frontend_flags.h"
#include "script/script_test_support.h"

namespace {

// One dialog as the game asked for it. The answer function is kept so that a test can press a
// button later: 1 goes on or says yes, 0 says no.
struct SDialog {
  int32_t kind;
  std::string title;
  std::string text;
  void (*answer)(int32_t);
  std::tuple<int, int, int> flags;  // pause, focus No, cancel allowed
};
std::vector<SDialog> gDialogs;
std::vector<float> gTextScales;
int32_t gBoatStops = 0;
// The menu button hints as the HUD was last told: shown, value.
std::tuple<bool, int32_t> gHint{false, -1};

// Installs the recording hooks, a fresh profile and fresh statistics, and arms both games with one
// player and a level name.
class MiniGamesTest : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    gDialogs.clear();
    gTextScales.clear();
    gBoatStops = 0;
    SCareerHooks hooks = {};
    hooks.showDialog = [](int32_t kind, const char* title, const char* text, void (*answer)(int32_t),
                          const SDialogFlags& flags) {
      gDialogs.push_back({kind, title, text, answer, {flags.pauseGame, flags.focusNo, flags.cancelAllowed}});
    };
    hooks.setDialogTextScale = [](float scale) { gTextScales.push_back(scale); };
    hooks.stopHeroBoat = [] { ++gBoatStops; };
    setCareerHooks(hooks);
    gHint = {false, -1};
    SHudHooks hud;
    // Hints for other values of which are ignored, so gHint holds the last state told for 0.
    hud.setMenuButtonHint = [](int32_t which, bool enable, int32_t value, bool, const char*) {
      if (which == 0) gHint = {enable, value};
    };
    setHudHooks(hud);
    gPlayerProfile = &profile;
    gStatistics = &stats;
    // Emptied so that a name found here later shows that the game asked for a level load.
    g_nextLevelName[0] = 0;
    resetFrontEndFlags();
    registerMiniGameTypes();
    // reset() keeps the player count, so a count left by an earlier test has to be put back to 1
    // by hand.
    race().active = 0;
    race().playerCount = 1;
    casting().active = 0;
    casting().playerCount = 1;
    race().reset();
    casting().reset();
    ASSERT_TRUE(race().setLevelName("BOAT_RACE.lvl"));
    ASSERT_TRUE(casting().setLevelName("CASTING_CHALLENGE.lvl"));
    // The references can be looked up once registerMiniGameTypes has declared the globals.
    raceRef = globalRef("@BoatRace gBoatRace");
    castingRef = globalRef("@CastingChallenge gCastingChallenge");
  }
  void TearDown() override {
    // The hooks and global pointers are taken down here because profile and stats are members of
    // the fixture and die with it.
    setCareerHooks(SCareerHooks{});
    setHudHooks(SHudHooks{});
    gPlayerProfile = nullptr;
    gStatistics = nullptr;
    CGameTest::TearDown();
  }
  // Gives the exported global's value as the 32-bit word a script would pass as the object. A
  // missing global fails the test and gives 0, the null object.
  static uint32_t globalRef(const char* declaration) {
    const SMirtoExport* global = MirtoVirtualMachine::findExport(declaration);
    EXPECT_NE(global, nullptr) << declaration;
    return global != nullptr ? static_cast<uint32_t>(global->value) : 0;
  }
  static BoatRace& race() { return gBoatRaceObject; }
  static CastingChallenge& casting() { return gCastingChallengeObject; }
  // The block holds the words in call order: a result word first for methods that return a value,
  // then the object, then the parameters.
  uint32_t raceCall(const char* declaration, std::vector<uint32_t> block) {
    return callNativeWords("BoatRace", declaration, std::move(block));
  }
  // One race turn: initialise (first turn only), save the time, pass on.
  void raceTurn(int32_t seconds) {
    // The time has to be saved before NextPlayer, which moves currentPlayer on; the other way
    // round it would be filed under the next player.
    raceCall("void SaveScores(int score)", {raceRef, static_cast<uint32_t>(seconds)});
    raceCall("void NextPlayer(int player)", {raceRef, 0});
  }
  PlayerProfile profile;
  CStatistics stats;
  uint32_t raceRef = 0;
  uint32_t castingRef = 0;
};

// Player 1 takes 75 seconds and player 2 takes 61, so the list has to swap them: 61 prints as 1:01
// and comes before 75 as 1:15.
TEST_F(MiniGamesTest, TwoRacersFastestFirst) {
  EXPECT_EQ(raceCall("int Initialize(int numPlayers)", {0, raceRef, 2}), 1u);
  EXPECT_EQ(raceCall("int GetNumberOfPlayer()", {0, raceRef}), 2u);
  raceTurn(75);
  EXPECT_STREQ(g_nextLevelName, "BOAT_RACE.lvl");  // player 2's turn loads the level again
  // The current player counts from 0, so 1 is the player shown as "Player 2". The argument 9 has
  // no effect on the answer.
  EXPECT_EQ(raceCall("int GetCurrentPlayer(int player)", {0, raceRef, 9}), 1u);
  EXPECT_TRUE(gDialogs.empty());
  raceTurn(61);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].kind, 3);
  EXPECT_EQ(gDialogs[0].title, "Scores");
  EXPECT_EQ(gDialogs[0].text, "Final Times\n\nPlayer 2      1:01\nPlayer 1      1:15\n");
  // The scores leave the game running and may be dismissed.
  EXPECT_EQ(gDialogs[0].flags, std::make_tuple(0, 0, 1));
  EXPECT_EQ(gTextScales, std::vector<float>{1.5f});
  // Their hint is Enter's alone (the lower bar), the key that leads on.
  EXPECT_EQ(gHint, std::make_tuple(true, 1));
  // The statistic keeps the smaller of 75 and 61.
  EXPECT_FLOAT_EQ(stats.getFloatStat(8), 61.0f);
  // A second NextPlayer after the results does nothing.
  raceCall("void NextPlayer(int player)", {raceRef, 0});
  EXPECT_EQ(gDialogs.size(), 1u);
  // Closing the scores asks "Retry?"; no goes back to the front end.
  gDialogs[0].answer(1);
  ASSERT_EQ(gDialogs.size(), 2u);
  EXPECT_EQ(gDialogs[1].kind, 1);
  EXPECT_EQ(gDialogs[1].title, "Retry?");
  // The retry question does not pause and must be answered.
  EXPECT_EQ(gDialogs[1].flags, std::make_tuple(0, 0, 0));
  // Answering no leads to the main menu level and also asks for a profile save.
  gDialogs[1].answer(0);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  EXPECT_EQ(gReturnToFrontEnd, 1);
  EXPECT_EQ(profile.saveNeeded, 1);
}

// With a single result the heading is "Final Time" without the s, and 125 seconds print as 2:05.
TEST_F(MiniGamesTest, OneRacerAndRetryResets) {
  raceCall("int Initialize(int numPlayers)", {0, raceRef, 1});
  // Setting the win also stops the hero's boat, once. The flag is stored for player index 0 and
  // reaches lastResult when the time is saved.
  raceCall("void setPlayerWon(bool bWon)", {raceRef, 1});
  EXPECT_EQ(gBoatStops, 1);
  EXPECT_EQ(race().playerWon[0], 1);
  raceTurn(125);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].text, "Final Time\n\nPlayer 1      2:05\n");
  EXPECT_EQ(race().lastResult.won, 1);
  gDialogs[0].answer(1);
  gDialogs[1].answer(1);  // yes: the race again from the first turn
  EXPECT_STREQ(g_nextLevelName, "BOAT_RACE.lvl");
  EXPECT_EQ(race().currentPlayer, 0);
  EXPECT_EQ(race().results.count(), 0);
}

// A yes after terminating reloads the level but keeps the turn and the results, unlike a yes after
// the final scores, which starts again from the first turn.
TEST_F(MiniGamesTest, TerminateThenYesReloadsWithoutAReset) {
  raceCall("int Initialize(int numPlayers)", {0, raceRef, 3});
  raceTurn(80);
  raceCall("void terminateBoatRace()", {raceRef});
  EXPECT_EQ(gBoatRaceTerminated, 1);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].title, "Retry?");
  EXPECT_EQ(gDialogs[0].flags, std::make_tuple(0, 0, 0));
  // Player 1's NextPlayer has already put the level name here, so it is emptied to prove that the
  // answer writes it again.
  g_nextLevelName[0] = 0;
  gDialogs[0].answer(1);
  EXPECT_STREQ(g_nextLevelName, "BOAT_RACE.lvl");
  // One of three players has finished, so the turn is still index 1 with one result kept.
  EXPECT_EQ(race().currentPlayer, 1);
  EXPECT_EQ(race().results.count(), 1);
  EXPECT_EQ(gBoatRaceTerminated, 0);
  raceCall("void terminateBoatRace()", {raceRef});
  // Answering no lowers the terminated flag as well, just as yes did above.
  gDialogs[1].answer(0);
  EXPECT_STREQ(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  EXPECT_EQ(gBoatRaceTerminated, 0);
}

TEST_F(MiniGamesTest, CastingChallengeHighestFirst) {
  auto call = [](const char* declaration, std::vector<uint32_t> block) {
    return callNativeWords("CastingChallenge", declaration, std::move(block));
  };
  // A combo left over from before, which Initialize has to set to 0.
  casting().perfectCastCombo = 4;
  EXPECT_EQ(call("int Initialize(int numPlayers)", {0, castingRef, 3}), 1u);
  // The result word starts as 7, so reading 0 proves that the native wrote it.
  EXPECT_EQ(call("int getPerfectCastCombo()", {7, castingRef}), 0u);
  EXPECT_EQ(call("int getBonusPoints(int InitialPoints)", {7, castingRef, 500}), 0u);
  // Scores of 40, 90 and 65 have to be listed as 90, 65, 40, which puts players 2, 3 and 1 in that
  // order.
  for (int32_t score : {40, 90, 65}) {
    call("void SaveScores(int score)", {castingRef, static_cast<uint32_t>(score)});
    call("void NextPlayer(int player)", {castingRef, 0});
  }
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].text, "Final Scores\n\nPlayer 2:    90\nPlayer 3:    65\nPlayer 1:    40\n");
  // The statistic keeps the largest score, 90, although 65 was saved after it.
  EXPECT_EQ(stats.getStat(kStatCastingScore), 90);
  EXPECT_EQ(gDialogs[0].flags, std::make_tuple(0, 0, 1));
  EXPECT_EQ(gHint, std::make_tuple(true, 1));
  gDialogs[0].answer(1);
  ASSERT_EQ(gDialogs.size(), 2u);
  EXPECT_EQ(gDialogs[1].flags, std::make_tuple(0, 0, 0));
  gDialogs[1].answer(1);
  EXPECT_STREQ(g_nextLevelName, "CASTING_CHALLENGE.lvl");
  EXPECT_EQ(casting().currentPlayer, 0);
}

TEST_F(MiniGamesTest, PlayerCountsOutsideOneToFourAndLongNamesAreRefused) {
  setMiniGamePlayerCount(3);
  EXPECT_EQ(race().playerCount, 3);
  EXPECT_EQ(casting().playerCount, 3);
  // Just below the range, just above it, and negative. Both the front end's setter and the
  // script's Initialize must leave the count at 3.
  for (int32_t bad : {0, 5, -1}) {
    setMiniGamePlayerCount(bad);
    EXPECT_EQ(race().playerCount, 3);
    bool called = true;
    callNativeWords("BoatRace", "int Initialize(int numPlayers)", {0, raceRef, static_cast<uint32_t>(bad)}, &called);
    EXPECT_NE(takeNativeErrorText().find("BoatRace::Initialize"), std::string::npos);
    EXPECT_EQ(race().playerCount, 3);
  }
  // The field has 42 bytes including the ending zero, so 42 characters are refused and 41 fill it
  // exactly.
  EXPECT_FALSE(race().setLevelName(std::string(42, 'L').c_str()));
  EXPECT_STREQ(race().levelName, "BOAT_RACE.lvl");
  EXPECT_TRUE(race().setLevelName(std::string(41, 'L').c_str()));
  // Not armed by the front end: Initialize answers 1 and changes nothing.
  race().active = 0;
  EXPECT_EQ(raceCall("int Initialize(int numPlayers)", {0, raceRef, 2}), 1u);
  EXPECT_EQ(race().playerCount, 3);
}

// In the methods that return a value the first 0 is the result word and the second the null
// object; in the void ones the first word is the object itself.
TEST_F(MiniGamesTest, TheSixteenNullObjectTexts) {
  const struct {
    const char* className;
    const char* declaration;
    std::vector<uint32_t> block;
    const char* method;
  } kCases[] = {
      {"BoatRace", "int Initialize(int numPlayers)", {0, 0, 1}, "Initialize"},
      {"BoatRace", "void SaveScores(int score)", {0, 1}, "SaveScores"},
      {"BoatRace", "void DisplayScores(int player)", {0, 1}, "DisplayScores"},
      {"BoatRace", "void NextPlayer(int player)", {0, 1}, "NextPlayer"},
      {"BoatRace", "int GetCurrentPlayer(int player)", {0, 0, 1}, "GetCurrentPlayer"},
      {"BoatRace", "int GetNumberOfPlayer()", {0, 0}, "GetNumberOfPlayer"},
      {"BoatRace", "void setPlayerWon(bool bWon)", {0, 1}, "setPlayerWon"},
      {"BoatRace", "void terminateBoatRace()", {0}, "terminateBoatRace"},
      {"CastingChallenge", "int Initialize(int numPlayers)", {0, 0, 1}, "Initialize"},
      {"CastingChallenge", "void SaveScores(int score)", {0, 1}, "SaveScores"},
      {"CastingChallenge", "void DisplayScores(int player)", {0, 1}, "DisplayScores"},
      {"CastingChallenge", "void NextPlayer(int player)", {0, 1}, "NextPlayer"},
      {"CastingChallenge", "int GetCurrentPlayer(int player)", {0, 0, 1}, "GetCurrentPlayer"},
      {"CastingChallenge", "int GetNumberOfPlayer()", {0, 0}, "GetNumberOfPlayer"},
      {"CastingChallenge", "int getBonusPoints(int InitialPoints)", {0, 0, 1}, "getBonusPoints"},
      {"CastingChallenge", "int getPerfectCastCombo()", {0, 0}, "getPerfectCastCombo"},
  };
  for (const auto& c : kCases) {
    bool called = true;
    callNativeWords(c.className, c.declaration, c.block, &called);
    EXPECT_EQ(takeNativeErrorText(), std::string(c.className) + "::" + c.method + " - called on NULL object");
  }
  // A call on a null object must not fall through to the real game: no result was recorded and no
  // dialog opened.
  EXPECT_EQ(race().results.count(), 0);
  EXPECT_TRUE(gDialogs.empty());
}

}  // namespace
