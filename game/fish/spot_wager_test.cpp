// A wager with another angler: each of the five types scored to its end
// from the player's catches and casts and the rival's drawn side, and the
// lake program's part that takes a wager up from the game's wager events,
// steps it and, at its end, pays, tells and clears the challenge.

#include "fish/spot_wager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/profile.h"
#include "core/script_api.h"
#include "core/statistics.h"
#include "fish/fish.h"
#include "fish/fish_test_support.h"
#include "lake_angler_content.h"
#include "npc/npc_greetings.h"
#include "script/event_command.h"
#include "script/script_test_support.h"

namespace {

// The game object the natives and the messages reach, on a level.
struct SWagerGame : SCatchGame {
  using SCatchGame::SCatchGame;
  std::string slot(int32_t index) const {
    const SMessageSlot& m = game->messageSlots[index];
    return m.remaining > 0.0f ? std::string(m.text) : std::string();
  }
};

// The lake of the NPCs' spawners: both basses, the spotted bass and both
// crappies.
const int32_t kLake[] = {eSpeciesBlackCrappie, eSpeciesLMBass, eSpeciesSMBass, eSpeciesSpottedBass,
                         eSpeciesWhiteCrappie};
constexpr int32_t kLakeCount = int32_t(sizeof kLake / sizeof kLake[0]);

// Steps a running wager to its end in one-second steps: the result.
ESpotWagerState runOut(float seconds) {
  for (float t = 0.0f; t <= seconds; t += 1.0f) {
    const ESpotWagerState s = stepSpotWager(1.0f);
    if (s != eSpotWagerRunning) return s;
  }
  return eSpotWagerRunning;
}

class SpotWager : public ::testing::Test {
 protected:
  void TearDown() override {
    // No wager outlives its test.
    while (isSpotWagerRunning()) stepSpotWager(1.0e6f);
    stepSpotWager(0.0f);
  }
};

}  // namespace

// Against a rival who lands nothing (a lake without species), every fish
// wager is the player's as soon as his fish decides it, or drawn at its end.
TEST_F(SpotWager, ThePlayersOwnFishDecideAgainstARivalWhoLandsNothing) {
  SWagerGame lake("AMISTAD_quick");
  lake.game->setChallengeStarted(true);
  const struct {
    int32_t type, goal;
    int32_t catches[3];  ///< species the player lands, -1 none
    ESpotWagerState result;
  } cases[] = {
      {1, 1, {eSpeciesLMBass, -1, -1}, eSpotWagerWon},                 // one largemouth to none, at the end
      {1, 1, {eSpeciesSMBass, -1, -1}, eSpotWagerDrawn},               // a smallmouth does not count
      {1, 6, {eSpeciesWhiteCrappie, -1, -1}, eSpotWagerWon},           // either crappie counts
      {2, 2, {eSpeciesSMBass, -1, -1}, eSpotWagerWon},                 // the only first smallmouth
      {3, 4, {eSpeciesSpottedBass, -1, -1}, eSpotWagerWon},            // the first spotted bass
      {3, 4, {eSpeciesLMBass, -1, -1}, eSpotWagerDrawn},               // not the goal's species
      {5, 1, {eSpeciesSMBass, -1, -1}, eSpotWagerWon},                 // one of the black basses
      {5, 4, {eSpeciesLMBass, eSpeciesSunfish, -1}, eSpotWagerDrawn},  // not a crappie
      {5, 4, {eSpeciesBlackCrappie, -1, -1}, eSpotWagerWon},
  };
  for (const auto& c : cases) {
    beginSpotWager(c.type, c.goal, 600.0f, nullptr, 0);
    for (int32_t species : c.catches)
      if (species >= 0) spotWagerCatch(species, 2.5f);
    EXPECT_EQ(runOut(700.0f), c.result) << c.type << " " << c.goal;
    EXPECT_FALSE(isSpotWagerRunning());
    EXPECT_EQ(stepSpotWager(1.0f), eSpotWagerIdle) << "the result is answered once";
  }
}

// The rival fishes the lake: its catches come one after another within the
// drawn intervals, each of the lake's species, and those that count are
// told as they are landed; the first that counts loses the player a
// first-fish wager he has not yet won.
TEST_F(SpotWager, TheRivalLandsTheLakesFishAtItsPaceAndTellsThoseThatCount) {
  SWagerGame lake("AMISTAD_quick");
  lake.game->setChallengeStarted(true);
  const int32_t basses[] = {eSpeciesLMBass, eSpeciesSMBass};
  randomSeed = 145;
  // The most-fish wager on largemouth: only the rival fishes, a fish every
  // 60 to 240 seconds of the ten minutes, half of them largemouths.
  beginSpotWager(1, 1, 600.0f, basses, 2);
  EXPECT_EQ(lake.slot(kSpotWagerSlot), "Wager on: the most Large Mouth Bass in 10 minutes.");
  int32_t told = 0;
  float last = 0.0f;
  ESpotWagerState result = eSpotWagerRunning;
  for (float t = 1.0f; result == eSpotWagerRunning; t += 1.0f) {
    lake.game->messageSlots[kSpotWagerSlot].remaining = 0.0f;
    result = stepSpotWager(1.0f);
    ASSERT_TRUE(result == eSpotWagerRunning || t == 600.0f) << t;
    const std::string news = lake.slot(kSpotWagerSlot);
    if (news.empty()) continue;
    EXPECT_EQ(news.rfind("Your rival landed a ", 0), 0u) << news;
    EXPECT_NE(news.find(" pound Large Mouth Bass."), std::string::npos) << news;
    EXPECT_GE(t - last, 60.0f - 1.0f);
    last = t;
    ++told;
  }
  EXPECT_GE(told, 1);
  EXPECT_LE(told, 10);
  EXPECT_EQ(result, eSpotWagerLost);
  tellSpotWagerResult(-25, -5);
  EXPECT_EQ(lake.slot(kSpotWagerResultSlot), "You lost the wager.@@nl@@You landed 0, your rival " +
                                                 std::to_string(told) + " (Large Mouth Bass).@@nl@@-$25, -5 reputation");

  // The first fish of the goal's species: the rival's first largemouth
  // ends it.
  beginSpotWager(3, 1, 600.0f, kLake, kLakeCount);
  const ESpotWagerState first = runOut(600.0f);
  if (first == eSpotWagerLost) {
    tellSpotWagerResult(0, 0);
    EXPECT_EQ(lake.slot(kSpotWagerResultSlot),
              "You lost the wager.@@nl@@Your rival landed the first Large Mouth Bass.");
  } else {
    EXPECT_EQ(first, eSpotWagerDrawn);
  }
}

// The biggest-fish wager weighs each one's first fish of the species, and
// only the first: a heavier second fish changes nothing.
TEST_F(SpotWager, OnlyTheFirstFishOfEachWeighsInTheBiggestFishWager) {
  SWagerGame lake("AMISTAD_quick");
  lake.game->setChallengeStarted(true);
  const int32_t bass[] = {eSpeciesLMBass};
  const struct {
    float first, second;
    ESpotWagerState result;
  } cases[] = {{500.0f, 0.01f, eSpotWagerWon}, {0.01f, 500.0f, eSpotWagerLost}};
  for (const auto& c : cases) {
    randomSeed = 7;
    beginSpotWager(2, 1, 600.0f, bass, 1);
    spotWagerCatch(eSpeciesLMBass, c.first);
    spotWagerCatch(eSpeciesLMBass, c.second);
    // The rival's first largemouth lands within its longest interval.
    EXPECT_EQ(runOut(600.0f * kSpotWagerRivalCatchMax), c.result) << c.first;
  }
}

// The casting contest: three casts each at the goal's mark; the player's
// feet against the rival's drawn casts, each scored by the casting rings.
TEST_F(SpotWager, TheCastingContestScoresThreeCastsEachAtTheMark) {
  SWagerGame lake("AMISTAD_quick");
  lake.game->setChallengeStarted(true);
  EXPECT_EQ(spotWagerMark(1), 30);
  EXPECT_EQ(spotWagerMark(3), 50);
  const struct {
    int32_t feet, points;
  } rings[] = {{40, 60}, {43, 60}, {46, 45}, {33, 30}, {55, 20}, {20, 10}, {61, 5}};
  for (const auto& r : rings) EXPECT_EQ(spotWagerCastPoints(r.feet, 40), r.points) << r.feet;

  randomSeed = 3;
  beginSpotWager(kWagerTypeCasting, 2, 600.0f, nullptr, 0);
  EXPECT_EQ(lake.slot(kSpotWagerSlot).rfind("Casting contest: 3 casts each at 40 feet", 0), 0u);
  // Casts on the mark score 60 each, the most a cast can: never behind.
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(stepSpotWager(100.0f), eSpotWagerRunning) << "no clock in the contest";
    spotWagerCast(40);
    const std::string cast = lake.slot(kSpotWagerSlot);
    EXPECT_EQ(cast.rfind("Cast " + std::to_string(i) + " of 3: you 40 feet, 60 points; your rival ", 0), 0u) << cast;
  }
  const ESpotWagerState result = stepSpotWager(0.0f);
  EXPECT_TRUE(result == eSpotWagerWon || result == eSpotWagerDrawn);
  // A fourth cast after the contest counts for nothing.
  spotWagerCast(40);
  EXPECT_EQ(stepSpotWager(0.0f), eSpotWagerIdle);
}

// A lake left in the middle of a wager: the front end ends its challenge,
// and the wager is dropped with no result to pay, nor a fish to count.
TEST_F(SpotWager, AWagerWhoseChallengeEndedElsewhereIsDroppedUnpaid) {
  SWagerGame lake("AMISTAD_quick");
  lake.game->setChallengeStarted(true);
  beginSpotWager(3, 1, 600.0f, nullptr, 0);
  EXPECT_EQ(stepSpotWager(1.0f), eSpotWagerRunning);
  lake.game->setChallengeStarted(false);
  spotWagerCatch(eSpeciesLMBass, 3.0f);
  EXPECT_FALSE(isSpotWagerRunning());
  lake.game->setChallengeStarted(true);
  EXPECT_EQ(stepSpotWager(1.0f), eSpotWagerIdle);
}

TEST_F(SpotWager, AWagerTypeOutsideTheTableIsFatal) {
  EXPECT_DEATH(beginSpotWager(6, 1, 600.0f, kLake, kLakeCount), "beginSpotWager - wager type 6 is outside 1 to 5");
}

// ------------------------------------------------------ the lake's program

namespace {

// The lake program's wager part in a program of its own: setupLevel binds,
// "void frame()" is one pass of the main loop's step.
class LakeWagerScript : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    registerGameNatives();
    registerCareerNatives();
    registerSpotWagerNatives();
  }
  void TearDown() override {
    while (isSpotWagerRunning()) stepSpotWager(1.0e6f);
    stepSpotWager(0.0f);
    CScriptTest::TearDown();
  }
  void loadLake(bool career) {
    const std::string source = ".data " + std::to_string(kLakeAnglerDataSize) + "\n" +
                               ".export C \"void setupLevel()\" setup\n"
                               ".export C \"void frame()\" frame\n" +
                               lakeAnglerExports() + "setup:\n" + lakeAnglerSetup() + "  RET\nframe:\n" +
                               lakeAnglerStep("lake", 0, career) + "  RET\n" + lakeAnglerHandlers("lake", 0);
    ASSERT_NE(load("lake", source), nullptr);
    String error;
    ASSERT_GE(run("void setupLevel()", {}, error), 0) << error.c_str();
  }
  void frame() {
    String error;
    ASSERT_GE(run("void frame()", {}, error), 0) << error.c_str();
  }
};

}  // namespace

// setupLevel binds both wager events, so the NPC may offer wagers; a yes
// runs the script's handler, and the next frame starts the challenge; the
// player's first largemouth wins it, which pays, tells and clears the
// challenge and asks for the profile's save.
TEST_F(LakeWagerScript, AFishWagerAcceptedStartsWonPaysAndClearsTheChallenge) {
  SWagerGame lake("OUACHITA");
  loadLake(true);
  EXPECT_TRUE(isWagerEventUsable(lake.game->spotChallenge));
  EXPECT_TRUE(isWagerEventUsable(lake.game->spotCasting));
  // The NPC's offer, answered yes.
  lake.game->setChallengeType(3);
  lake.game->setChallengeGoal(1);
  g_npcWagerType = 3;
  onWagerAnswer(1);
  EXPECT_FALSE(lake.game->isCastingAllowed());
  EXPECT_FALSE(lake.game->isChallengeStarted()) << "the handler only marks the wager";
  frame();
  EXPECT_TRUE(lake.game->isChallengeStarted());
  EXPECT_TRUE(lake.game->isCastingAllowed());
  EXPECT_TRUE(isSpotWagerRunning());
  EXPECT_EQ(lake.slot(kSpotWagerSlot), "Wager on: the first Large Mouth Bass landed.");
  const float money = lake.profile.money;
  spotWagerCatch(eSpeciesLMBass, 3.0f);
  frame();
  EXPECT_FALSE(isSpotWagerRunning());
  EXPECT_FLOAT_EQ(lake.profile.money, money + float(kLakeWagerCash));
  EXPECT_EQ(lake.slot(kSpotWagerResultSlot),
            "You won the wager!@@nl@@You landed the first Large Mouth "
            "Bass.@@nl@@+$25, +5 reputation");
  // The news's box low in the middle goes with the result, which says it.
  EXPECT_EQ(lake.slot(kSpotWagerSlot), "");
  EXPECT_FALSE(lake.game->isChallengeStarted());
  EXPECT_EQ(lake.game->getChallengeType(), 0);
  EXPECT_TRUE(lake.game->isCastingAllowed());
  EXPECT_EQ(lake.profile.saveNeeded, 1);
  // The next frames find no wager.
  frame();
  EXPECT_FLOAT_EQ(lake.profile.money, money + float(kLakeWagerCash));
}

// The casting contest's yes runs its own handler; each cast the rod reports
// through the casting-data event is scored on the next frame; a quick lake
// stakes cash only, and a loss costs what the player's money holds of it.
TEST_F(LakeWagerScript, TheCastingContestTakesItsCastsThroughTheCastingEvent) {
  SWagerGame lake("FORK_quick");
  loadLake(false);
  lake.game->setChallengeType(kWagerTypeCasting);
  lake.game->setChallengeGoal(1);
  g_npcWagerType = kWagerTypeCasting;
  onWagerAnswer(1);
  frame();
  ASSERT_TRUE(lake.game->isChallengeStarted());
  lake.profile.money = 10.5f;
  // Casts far off the mark: the rival's, within 12 feet of it, beat them.
  for (int32_t i = 0; i < 3; ++i) {
    lake.game->setCastingDistance(90);
    EXPECT_TRUE(lake.game->castingData->invoke(nullptr));
    frame();
  }
  EXPECT_FALSE(isSpotWagerRunning());
  EXPECT_FLOAT_EQ(lake.profile.money, 0.5f);
  const std::string result = lake.slot(kSpotWagerResultSlot);
  EXPECT_EQ(result.rfind("You lost the wager.@@nl@@Your 15 points to your rival's ", 0), 0u) << result;
  EXPECT_EQ(result.substr(result.size() - 11), ".@@nl@@-$10") << result;
  EXPECT_FALSE(lake.game->isChallengeStarted());
  EXPECT_EQ(lake.game->getChallengeType(), 0);
}
