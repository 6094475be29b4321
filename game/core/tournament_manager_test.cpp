#include "core/tournament_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "core/statistics.h"

namespace {

uint32_t gNowMs = 0;
uint32_t testClock() { return gNowMs; }

// Spawners are told apart by name: "FishSpawnerBass*" is species 2
// (CLMBass), "FishSpawnerEel*" species 12 (CEel, not allowed here).
int32_t spawnerSpecies(CActorBase* actor) {
  const char* name = actor->getName();
  if (strncmp(name, "FishSpawnerBass", 15) == 0) return 2;
  if (strncmp(name, "FishSpawnerEel", 14) == 0) return 12;
  return -1;
}
bool allowOnlyBass(const char* className) { return strcmp(className, "CLMBass") == 0; }
// A fish of factor f weighs 10 f pounds.
float weightFromFactor(int32_t, float factor) { return 10.0f * factor; }

class TournamentTest : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    gNowMs = 1000;
    setTournamentClock(testClock);
    SCareerHooks hooks = {};
    hooks.spawnerSpecies = spawnerSpecies;
    hooks.isFishClassAllowed = allowOnlyBass;
    hooks.fishWeightFromFactor = weightFromFactor;
    setCareerHooks(hooks);
    randomSeed = 12345;
    gPlayerProfile = nullptr;
    getStaticProfile().name = "Angler";
    getStaticProfile().difficulty = 0;
    cgame->levelKind = eLevelKind_Tournament;
    cgame->setFishingEnabled(false);
    manager().resetForLevel();
    manager().resetStandings();
  }
  void TearDown() override {
    manager().resetStandings();
    setCareerHooks(SCareerHooks{});
    setTournamentClock(nullptr);
    CGameTest::TearDown();
  }
  static CTournamentManager& manager() { return CTournamentManager::instance(); }
  STourneyCompetitor& ai(int32_t i) {
    int32_t seen = 0;
    for (STourneyCompetitor* c : manager().competitors) {
      if (c->isPlayer == 0 && seen++ == i) return *c;
    }
    return *manager().player;
  }
};

TEST_F(TournamentTest, FiveHeaviestKept) {
  STourneyCompetitor c;
  for (float w : {3.0f, 5.0f, 1.0f, 4.0f, 2.0f}) c.addFish(w);
  EXPECT_FLOAT_EQ(c.total, 15.0f);
  c.addFish(0.5f);  // lighter than all five: nothing changes
  ASSERT_EQ(c.fishWeights.count(), 5);
  EXPECT_FLOAT_EQ(c.total, 15.0f);
  c.addFish(6.0f);  // replaces the 1.0
  EXPECT_FLOAT_EQ(c.total, 20.0f);
  EXPECT_FLOAT_EQ(c.fishWeights[0], 6.0f);
  EXPECT_FLOAT_EQ(c.fishWeights[4], 2.0f);
  c.deduction = 25.0f;
  EXPECT_FLOAT_EQ(c.score(), 0.0f);
}

TEST_F(TournamentTest, OrderByScoreThenHeaviestFishThenPlayer) {
  CTournamentManager& m = manager();
  STourneyCompetitor& a = ai(0);
  STourneyCompetitor& b = ai(1);
  // 10.5 each: a's best fish 3.0, b's 4.0.
  for (float w : {3.0f, 3.0f, 2.5f, 2.0f}) a.addFish(w);
  for (float w : {4.0f, 3.5f, 3.0f}) b.addFish(w);
  m.updateStandings();
  EXPECT_EQ(m.competitors[0], &b);
  EXPECT_EQ(m.competitors[1], &a);
  // The player ties b exactly: the player leads.
  for (float w : {4.0f, 3.5f, 3.0f}) m.player->addFish(w);
  m.updateStandings();
  EXPECT_EQ(m.competitors[0], m.player);
  EXPECT_EQ(m.getPlayerPlace(), 1);
  EXPECT_EQ(m.competitors[1], &b);
}

TEST_F(TournamentTest, AnAnglerWithoutFishCatchesWhenFirstDue) {
  CTournamentManager& m = manager();
  addGameCharacter("FishSpawnerEel1", CVector(0, 0, 0));
  addGameCharacter("FishSpawnerBass1", CVector(5, 0, 0));
  addGameCharacter("Tree", CVector(9, 0, 0));
  cgame->setFishingEnabled(true);
  m.update();  // starts the clock: first catches 60-240 s from now
  ASSERT_EQ(m.started, 1);
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t due = ai(i).nextCatchTime - gNowMs;
    EXPECT_GE(due, 60000u);
    EXPECT_LE(due, 240000u);
  }
  STourneyCompetitor& first = ai(0);
  const uint32_t due = first.nextCatchTime;
  gNowMs = due - 1;
  m.update();
  EXPECT_EQ(first.fishWeights.count(), 0);
  gNowMs = due;
  m.update();
  ASSERT_EQ(first.fishWeights.count(), 1);
  // Only the bass spawner is allowed; arcade sizes run from 0.15 to 1.
  EXPECT_GE(first.fishWeights[0], 1.5f);
  EXPECT_LE(first.fishWeights[0], 10.0f);
  EXPECT_EQ(first.nextCatchTime, due + kAiCatchIntervalMs);
}

// Without a clock of the test's, the anglers catch by the game's clock:
// however long the wall's seconds between the frames, a seeded tournament
// draws its fish at the same game moments.
TEST_F(TournamentTest, TheAnglersCatchByTheGamesClock) {
  CTournamentManager& m = manager();
  addGameCharacter("FishSpawnerBass1", CVector(0, 0, 0));
  setTournamentClock(nullptr);
  const float kept = gGameClock;
  gGameClock = 100.0f;
  cgame->setFishingEnabled(true);
  m.update();
  EXPECT_EQ(tournamentClockMs(), 100000u);
  // Due 60 to 240 game seconds on: none has caught a second later, though
  // the wall's clock may have run any time.
  gGameClock = 101.0f;
  m.update();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ai(i).fishWeights.count(), 0);
  // 240 game seconds later each has caught its first fish.
  gGameClock = 341.0f;
  m.update();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ai(i).fishWeights.count(), 1) << i;
  gGameClock = kept;
}

TEST_F(TournamentTest, NoAllowedSpawnerMeansNoFishAfterOnePass) {
  addGameCharacter("FishSpawnerEel1", CVector(0, 0, 0));
  addGameCharacter("FishSpawnerEel2", CVector(1, 0, 0));
  const uint32_t before = randomSeed;
  EXPECT_FLOAT_EQ(manager().drawAiFishWeight(), 0.0f);
  // One draw per spawner, then it stops.
  uint32_t expected = before;
  randomStep(expected);
  randomStep(expected);
  EXPECT_EQ(randomSeed, expected);
}

TEST_F(TournamentTest, APauseDelaysEveryCatch) {
  CTournamentManager& m = manager();
  uint32_t before[3];
  for (int32_t i = 0; i < 3; ++i) before[i] = ai(i).nextCatchTime;
  m.pause();
  gNowMs += 30000;
  m.pause();  // a second pause does not restart the pause
  m.update();
  m.resume();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ai(i).nextCatchTime, before[i] + 30000u);
  EXPECT_EQ(m.paused, 0);
}

TEST_F(TournamentTest, PenaltyOnlyWhileFishingIsDisabled) {
  CTournamentManager& m = manager();
  m.penaltySeconds = 61;
  cgame->setFishingEnabled(true);
  m.update();
  EXPECT_FLOAT_EQ(m.player->deduction, 0.0f);
  cgame->setFishingEnabled(false);
  m.update();
  EXPECT_FLOAT_EQ(m.player->deduction, 2.0f);  // two started minutes
  m.penaltySeconds = 120;
  m.update();
  EXPECT_FLOAT_EQ(m.player->deduction, 2.0f);
}

TEST_F(TournamentTest, TwoDaysWonGiveTwentyPointsAndResultOne) {
  CTournamentManager& m = manager();
  EXPECT_EQ(m.getStandingsResult(), 4);  // no player record yet
  for (int32_t day = 0; day < 2; ++day) {
    m.addPlayerFish(9.0f);
    ai(0).addFish(5.0f);
    ai(1).addFish(3.0f);
    m.updateStandings();
    m.calcStandings();
  }
  ASSERT_EQ(m.standings.count(), 4);
  EXPECT_EQ(m.standings[3].isPlayer, 1);
  EXPECT_EQ(m.standings[3].points, 20);
  EXPECT_EQ(m.standings[2].points, 14);
  EXPECT_EQ(m.standings[1].points, 10);
  EXPECT_EQ(m.standings[0].points, 0);
  EXPECT_EQ(m.getStandingsResult(), 1);
}

TEST_F(TournamentTest, InvitationalNamesAndDistinctRandomNames) {
  cgame->levelKind = eLevelKind_Invitational;
  manager().resetForLevel();
  EXPECT_STREQ(manager().competitors[0]->name, "Angler");
  EXPECT_STREQ(ai(0).name, kTournamentAiNames[0]);
  EXPECT_STREQ(ai(1).name, kTournamentAiNames[2]);
  EXPECT_STREQ(ai(2).name, kTournamentAiNames[5]);
  cgame->levelKind = eLevelKind_Tournament;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    randomSeed = seed;
    manager().resetForLevel();
    EXPECT_STRNE(ai(0).name, ai(1).name);
    EXPECT_STRNE(ai(1).name, ai(2).name);
    EXPECT_STRNE(ai(0).name, ai(2).name);
  }
}

TEST_F(TournamentTest, StandingsTextReadsFromRankOne) {
  CTournamentManager& m = manager();
  const struct {
    const char* name;
    int32_t points;
    uint8_t player;
  } kRecords[] = {{"Otis", 0, 0}, {"Al", 5, 0}, {"Angler", 20, 1}};
  for (const auto& r : kRecords) {
    SStandingsRecord record;
    record.isPlayer = r.player;
    strcpy(record.name, r.name);
    record.points = r.points;
    m.standings.add(record);
  }
  char text[512];
  m.standingsText(text, sizeof text);
  EXPECT_EQ(std::string(text), "Rank\tName\tPoints\n1\tAngler\t20\n2\tAl\t5\n3\tOtis\t0\n");
}

TEST_F(TournamentTest, SnapshotRecordsAndNameEnds) {
  CTournamentManager& m = manager();
  for (int32_t i = 0; i < 5; ++i) {
    SStandingsRecord record;
    record.isPlayer = i == 2;
    snprintf(record.name, sizeof record.name, "N%d", i);
    record.points = i * 3;
    m.standings.add(record);
  }
  uint8_t snapshot[kTournamentSnapshotSize];
  memset(snapshot, 0xEE, sizeof snapshot);
  m.storeStandings(snapshot);
  // The best four are stored, lowest first: N0 with 0 points is left out.
  EXPECT_STREQ(reinterpret_cast<const char*>(snapshot + 1), "N1");
  EXPECT_EQ(snapshot[1 * 40], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(snapshot + 3 * 40 + 1), "N4");
  EXPECT_EQ(snapshot[3 * 40 + 36], 12);
  for (int32_t i = 160; i < kTournamentSnapshotSize; ++i) ASSERT_EQ(snapshot[i], 0) << i;
  // A stored name without its end inside 35 characters ends at the 35th.
  memset(snapshot + 1, 'z', 35);
  snapshot[0] = 7;
  m.loadStandings(snapshot);
  ASSERT_EQ(m.standings.count(), 4);
  EXPECT_EQ(m.standings[0].isPlayer, 1);
  EXPECT_EQ(strlen(m.standings[0].name), 34u);
  EXPECT_EQ(m.standings[3].points, 12);
}

// Unused places of the snapshot are zeros, and earlier saves stored zeroed
// records as if they were anglers: none of them becomes a record.
TEST_F(TournamentTest, EmptySnapshotRecordsAreNotLoaded) {
  CTournamentManager& m = manager();
  uint8_t snapshot[kTournamentSnapshotSize] = {};
  m.loadStandings(snapshot);
  EXPECT_EQ(m.standings.count(), 0);
  EXPECT_EQ(m.getStandingsResult(), 4);  // not placed
  // Three zeroed records below the player's 10 points.
  uint8_t* player = snapshot + 3 * 40;
  player[0] = 1;
  memcpy(player + 1, "Angler", 7);
  player[36] = 10;
  m.loadStandings(snapshot);
  ASSERT_EQ(m.standings.count(), 1);
  EXPECT_EQ(m.standings[0].points, 10);
  EXPECT_EQ(m.getStandingsResult(), 1);
}

// Each tournament day the three AI anglers are new names, so every day
// brings three new records; the player finishes at the given places. The
// standings keep four records: the best ones, and the player's whatever its
// points.
// A tournament level draws new rivals each day: the standings list the
// day's field, every rival of it with its points and the player with all
// his, and the earlier days' anglers make room (the standings hold four).
TEST_F(TournamentTest, NewNamesEachDayListTheDaysFieldAndThePlayer) {
  const struct {
    const char* what;
    std::vector<int32_t> places;
    std::vector<int32_t> points;  // kept, ascending
    int32_t result;
  } kCases[] = {
      {"won three days", {1, 1, 1}, {0, 5, 7, 30}, 1},
      {"last three days", {4, 4, 4}, {0, 5, 7, 10}, 4},
      {"second, second, first", {2, 2, 1}, {0, 5, 7, 24}, 1},
      {"third, then won", {3, 1}, {0, 5, 7, 15}, 1},
      {"last, then won", {4, 1}, {0, 5, 7, 10}, 1},
      // 7 points like the day's runner-up: a tie puts the player ahead.
      {"second, then last", {2, 4}, {5, 7, 7, 10}, 2},
  };
  for (const auto& c : kCases) {
    CTournamentManager& m = manager();
    m.resetStandings();
    for (size_t day = 0; day < c.places.size(); ++day) {
      m.resetForLevel();
      // AI anglers weigh in 7, 5 and 3 pounds; the player just beats the
      // one whose place it takes.
      const float aiWeights[3] = {7.0f, 5.0f, 3.0f};
      for (int32_t i = 0; i < 3; ++i) {
        snprintf(ai(i).name, sizeof ai(i).name, "Day%zu-%d", day, i);
        ai(i).addFish(aiWeights[i]);
      }
      const int32_t place = c.places[day];
      if (place < 4) m.player->addFish(aiWeights[place - 1] + 1.0f);
      m.updateStandings();
      ASSERT_EQ(m.getPlayerPlace(), place) << c.what;
      m.calcStandings();
      ASSERT_LE(m.standings.count(), 4) << c.what << ", day " << day;
      const int32_t result = m.getStandingsResult();
      EXPECT_GE(result, 1) << c.what << ", day " << day;
      EXPECT_LE(result, 4) << c.what << ", day " << day;
    }
    std::vector<int32_t> points;
    int32_t players = 0;
    int32_t rivalsOfTheDay = 0;
    for (const SStandingsRecord& record : m.standings) {
      points.push_back(record.points);
      players += record.isPlayer;
      for (int32_t i = 0; i < 3; ++i) rivalsOfTheDay += strcmp(record.name, ai(i).name) == 0 ? 1 : 0;
    }
    EXPECT_EQ(points, c.points) << c.what;
    EXPECT_EQ(players, 1) << c.what;
    EXPECT_EQ(rivalsOfTheDay, 3) << c.what << ": a rival of the last day is missing";
    EXPECT_EQ(m.getStandingsResult(), c.result) << c.what;
  }
}

TEST_F(TournamentTest, TheGameRunsAndPausesTheClockInTournamentsOnly) {
  CTournamentManager& m = manager();
  cgame->setFishingEnabled(true);
  cgame->levelKind = eLevelKind_Career;
  cgame->update();
  cgame->pauseGame(0, 0);
  EXPECT_EQ(m.started, 0);
  EXPECT_EQ(m.paused, 0);
  cgame->resumeGame();
  cgame->levelKind = eLevelKind_Invitational;
  cgame->update();
  EXPECT_EQ(m.started, 1);
  const uint32_t due = ai(0).nextCatchTime;
  cgame->pauseGame(0, 0);
  EXPECT_EQ(m.paused, 1);
  gNowMs += 5000;
  cgame->resumeGame();
  EXPECT_EQ(m.paused, 0);
  EXPECT_EQ(ai(0).nextCatchTime, due + 5000u);
}

// Tournament days with the profile saved to the profile file and loaded
// from it between them.
class TournamentSaveTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    gSaveDevice = 1;
    profile.statistics = &stats;
    gPlayerProfile = &profile;
  }
  void TearDown() override {
    profile.waitForJob();
    gPlayerProfile = nullptr;
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
    TournamentTest::TearDown();
  }
  void saveAndLoad() {
    ASSERT_TRUE(profile.save());
    profile.waitForJob();
    ASSERT_EQ(profile.job.success, 1);
    ASSERT_TRUE(profile.load("Angler", 0));
  }
  std::string oldHome;
  CStatistics stats;
  PlayerProfile profile;
};

TEST_F(TournamentSaveTest, TwoDaysWonWithTheProfileSavedAndLoadedBetween) {
  CTournamentManager& m = manager();
  profile.name = "Angler";
  ASSERT_TRUE(profile.startNew());
  profile.waitForJob();
  ASSERT_TRUE(profile.load("Angler", 0));
  EXPECT_EQ(m.standings.count(), 0);
  EXPECT_EQ(m.getStandingsResult(), 4);  // not placed
  // The AI anglers of a tournament level are drawn anew each day; distinct
  // names for the two days make every AI record a new one.
  const char* const kNames[2][3] = {{"Bob", "Hank", "Earl"}, {"Dale", "Wade", "Otis"}};
  const int32_t kPlayerPoints[2] = {10, 20};
  for (int32_t day = 0; day < 2; ++day) {
    m.resetForLevel();
    ASSERT_STREQ(m.player->name, "Angler");
    for (int32_t i = 0; i < 3; ++i) snprintf(ai(i).name, sizeof ai(i).name, "%s", kNames[day][i]);
    m.addPlayerFish(9.0f);
    ai(0).addFish(5.0f);
    ai(1).addFish(3.0f);
    m.updateStandings();
    m.calcStandings();
    EXPECT_EQ(m.getStandingsResult(), 1) << "day " << day;
    saveAndLoad();
    ASSERT_EQ(m.standings.count(), 4) << "day " << day;
    const SStandingsRecord& best = m.standings[3];
    EXPECT_EQ(best.isPlayer, 1) << "day " << day;
    EXPECT_STREQ(best.name, "Angler") << "day " << day;
    EXPECT_EQ(best.points, kPlayerPoints[day]);
    EXPECT_EQ(m.getStandingsResult(), 1) << "day " << day;
  }
  // After the second day: the player's 20 and the second day's field; the
  // first day's anglers made room.
  const int32_t kKept[4] = {0, 5, 7, 20};
  const char* const kKeptNames[4] = {"Otis", "Wade", "Dale", "Angler"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.standings[i].points, kKept[i]) << i;
    EXPECT_STREQ(m.standings[i].name, kKeptNames[i]) << i;
  }
}

using TournamentDeathTest = TournamentTest;
TEST_F(TournamentDeathTest, CompetitorIndexOutsideTheFieldIsFatal) {
  EXPECT_DEATH(manager().getCompetitorInfo(4, nullptr, nullptr), "CTournamentManager::getCompetitorInfo - index 4");
}

}  // namespace
