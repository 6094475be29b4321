// The fish's side of a catch: the record book's bytes, the lift test, the
// reward roll, release, landing counts by class and level kind, the claim
// and the tournament live well.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "base/math/random.h"
#include "fish/catch_record_book.h"
#include "fish/fish_test_support.h"
#include "fish/spot_wager.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "dynamics/body.h"
#include "physics/physics_manager.h"
#include "fishing/snag_volume.h"
#include "platform/rumble.h"
#include "world/water.h"

namespace {

uint32_t u32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float fAt(const uint8_t* p) {
  const uint32_t bits = u32At(p);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

SCatchFishBlock blockOf(int32_t species, float weight) {
  SCatchFishBlock b;
  b.species = species;
  b.weight = weight;
  b.maxStamina = 2.0f * weight;
  b.tuning[0] = 0.1f;
  b.tuning[1] = 0.1f;
  b.tuning[2] = 0.6f;
  b.sizeFactor = 0.9f;
  b.length = 1.8f;
  b.modelExtent = 1.0f;
  b.modelScale = 1.8f;
  return b;
}

/// An empty book as the profile builds it: flag 1 in every entry.
std::vector<uint8_t> emptyBook() {
  std::vector<uint8_t> bytes(SCatchRecordBook::kSize, 0);
  for (int32_t i = 0; i < SCatchRecordBook::kEntries; ++i) bytes[i * 92 + 88] = 1;
  return bytes;
}

}  // namespace

TEST(CatchRecordBook, EntriesAreWrittenFieldByField) {
  std::vector<uint8_t> bytes = emptyBook();
  SCatchRecordBook book(bytes.data());
  ASSERT_TRUE(book.addCatch("CLMBass", 3, blockOf(eFishLMBass, 12.5f), 4));
  const uint8_t* e = bytes.data();
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "CLMBass");
  EXPECT_EQ(u32At(e + 32), 3u);
  EXPECT_EQ(e[36], 0);
  EXPECT_EQ(u32At(e + 40), uint32_t(eFishLMBass));
  EXPECT_EQ(fAt(e + 44), 12.5f);
  EXPECT_EQ(fAt(e + 48), 25.0f);
  EXPECT_EQ(fAt(e + 60), 0.6f);
  EXPECT_EQ(fAt(e + 76), 1.8f);
  EXPECT_EQ(u32At(e + 80), 4u);
  EXPECT_EQ(e[88], 0);
  EXPECT_EQ(bytes[92 + 88], 1);
  EXPECT_EQ(u32At(bytes.data() + 1104), 1u);
}

TEST(CatchRecordBook, HeavierFishReplaceLegendariesMarkAndAThirteenthClassIsRefused) {
  std::vector<uint8_t> bytes = emptyBook();
  SCatchRecordBook book(bytes.data());
  ASSERT_TRUE(book.addCatch("CLMBass", 2, blockOf(eFishLMBass, 8.0f), 1));
  const struct {
    int32_t sizeClass;
    float weight;
    int32_t lake;
    float recordedWeight;
    int32_t recordedClass, recordedLake;
    bool legendary;
  } cases[] = {
      {1, 7.99f, 2, 8.0f, 2, 1, false},  // lighter: nothing changes
      {2, 8.0f, 2, 8.0f, 2, 1, false},   // equal: nothing changes
      {3, 14.0f, 3, 14.0f, 3, 3, false}, // heavier: replaced
      {4, 30.0f, 5, 14.0f, 3, 3, true},  // legendary: marked, block kept
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(book.addCatch("CLMBass", c.sizeClass, blockOf(eFishLMBass, c.weight), c.lake));
    EXPECT_EQ(book.count(), 1);
    EXPECT_EQ(book.block(0).weight, c.recordedWeight) << c.weight;
    EXPECT_EQ(book.sizeClass(0), c.recordedClass) << c.weight;
    EXPECT_EQ(book.lake(0), c.recordedLake) << c.weight;
    EXPECT_EQ(book.legendary(0), c.legendary) << c.weight;
  }
  EXPECT_EQ(book.legendaryLake(0), 5);
  // A legendary first catch of a class: flag and legendary lake, no size class.
  ASSERT_TRUE(book.addCatch("CMusky", 4, blockOf(eFishMusky, 40.0f), 6));
  EXPECT_TRUE(book.legendary(1));
  EXPECT_EQ(book.legendaryLake(1), 6);
  EXPECT_EQ(book.sizeClass(1), 0);
  for (int32_t i = 2; i < 12; ++i) {
    ASSERT_TRUE(book.addCatch(("CClass" + std::to_string(i)).c_str(), 1, blockOf(0, 1.0f), 0));
  }
  EXPECT_EQ(book.count(), 12);
  const std::vector<uint8_t> full = bytes;
  EXPECT_FALSE(book.addCatch("CEel", 1, blockOf(eFishEel, 2.0f), 0));
  EXPECT_EQ(bytes, full);
  // A known class still updates in a full book.
  EXPECT_TRUE(book.addCatch("CClass5", 2, blockOf(0, 3.0f), 0));
  // A stored count outside the table is refused.
  bytes[1104] = 13;
  EXPECT_FALSE(book.addCatch("CClass5", 2, blockOf(0, 9.0f), 0));
}

// ---------------------------------------------------------------- the fish

namespace {

class SAllowBass : public CDoNothingLiveWell {
 public:
  bool isFishClassAllowed(const char* name) override { return strcasecmp(name, "clmbass") == 0; }
};

std::vector<CFish::SLiveWellEntry> g_wellEntries;
std::vector<std::string> g_lines;
bool g_wellKeeps = true;

}  // namespace

using FishCatchTest = CFishActorTest;

TEST_F(FishCatchTest, LiftableAtTwoPoundsAndFiveFeetFromTheHerosSurfacePoint) {
  CFish* hero = makeFish(eFishTrout, CVector(50, 4, 50));
  makeHero(hero);
  // 3 ft across and 4 ft down from (50, 0, 50): 5.0 ft.
  const struct {
    float weight;
    CVector at;
    bool liftable;
  } cases[] = {{2.0f, CVector(53, -4, 50), true},
               {2.01f, CVector(53, -4, 50), false},
               {2.0f, CVector(53, -4.01f, 50), false},
               {0.5f, CVector(50, 0, 50), true}};
  CFish* fish = makeFish(eFishSunfish, CVector(0, 0, 0));
  for (const auto& c : cases) {
    fish->weight = c.weight;
    placeActor(fish, c.at);
    EXPECT_EQ(fish->isLiftable(), c.liftable) << c.weight << " " << c.at.y;
  }
}

TEST_F(FishCatchTest, RewardRollAndReleaseBeforeAndAfterTiring) {
  EXPECT_FALSE(CFish::isRewardRoll(0.97143f));
  EXPECT_TRUE(CFish::isRewardRoll(std::nextafter(0.97143f, 1.0f)));
  SCatchGame setting("BULL_SHOALS");
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  // Find a seed whose second draw (after the sound timer) is a reward.
  uint32_t seed = 1;
  for (;; ++seed) {
    randomSeed = seed;
    fRand(0.0f, 1.0f);
    if (fRand(0.0f, 1.0f) > 0.97143f) break;
  }
  for (bool exhausted : {false, true}) {
    fish->rewardFish = false;
    fish->ai.exhausted = exhausted;
    randomSeed = seed;
    fish->enterHooked();
    EXPECT_EQ(fish->getFishState(), eFishStateHooked);
    EXPECT_TRUE(fish->rewardFish);
    EXPECT_GE(fish->hookedSoundTimer, 0.5f);
    EXPECT_LT(fish->hookedSoundTimer, 1.0f);
    EXPECT_NE(fish->getFlags() & kActorFlagAlwaysNear, 0u);
    fish->releaseFromHook();
    EXPECT_EQ(fish->getFishState(), eFishStateSwimming);
    EXPECT_EQ(fish->getFlags() & kActorFlagAlwaysNear, 0u);
    EXPECT_EQ(fish->rewardFish, exhausted) << exhausted;
  }
  // A legendary fish, or a started challenge, draws no reward roll.
  fish->legendary = true;
  fish->rewardFish = false;
  randomSeed = seed;
  fish->enterHooked();
  EXPECT_FALSE(fish->rewardFish);
}

int32_t g_meterShows = 0;

TEST_F(FishCatchTest, LandingCountsByClassAndLevelKind) {
  const struct {
    const char* level;
    int32_t species, sizeClass;
    int32_t counter30, counter31, speciesCounter, legendaryCounter, reputation;
    int32_t meterShows;  ///< the reputation meter asked to show
  } cases[] = {
      {"BULL_SHOALS", eFishLMBass, 1, 1, 0, 1, 0, 4, 1},
      {"BULL_SHOALS", eFishLMBass, 2, 1, 0, 1, 0, 10, 1},
      {"BULL_SHOALS", eFishLMBass, 3, 1, 0, 1, 0, 20, 1},
      {"BULL_SHOALS", eFishLMBass, 4, 0, 1, 0, 2, 50, 1},
      // In a tournament the totals count the fish as well (the live well
      // adds nothing more), without reputation.
      {"BULL_SHOALS_TOURNAMENT", eFishLMBass, 3, 1, 0, 1, 0, 0, 0},
      {"BULL_SHOALS_TOURNAMENT", eFishLMBass, 4, 0, 1, 0, 1, 0, 0},
      // The eel counts toward no species: counter 12 is the black crappie's
      // legendary catch.
      {"BULL_SHOALS", eFishEel, 2, 1, 0, 0, 0, 10, 1},
      // A quick-fishing lake earns no reputation and shows no meter.
      {"BULL_SHOALS_QUICK", eFishLMBass, 2, 1, 0, 1, 0, 0, 0},
  };
  SHudHooks hooks;
  hooks.showReputationMeter = [] { ++g_meterShows; };
  setHudHooks(hooks);
  for (const auto& c : cases) {
    SCatchGame setting(c.level);
    CFish* fish = makeFish(c.species, CVector(30, -3, 30));
    fish->ai.sizeClass = c.sizeClass;
    fish->legendary = c.sizeClass == 4;
    fish->weight = 6.0f;
    g_meterShows = 0;
    fish->land();
    SCOPED_TRACE(std::string(c.level) + " class " + std::to_string(c.sizeClass));
    EXPECT_EQ(g_meterShows, c.meterShows);
    EXPECT_TRUE(fish->ai.landed);
    EXPECT_NE(fish->getFlags() & kActorFlagFrozen, 0u);
    EXPECT_EQ(setting.stats.getStat(30), c.counter30);
    EXPECT_EQ(setting.stats.getStat(31), c.counter31);
    EXPECT_EQ(setting.stats.getStat(c.species), c.speciesCounter);
    EXPECT_EQ(setting.stats.getStat(kStatLegendaryFirst + c.species),
              c.species == eFishEel ? 0 : c.legendaryCounter);
    EXPECT_EQ(setting.stats.getStat(kStatReputation), c.reputation);
    SCatchRecordBook book(setting.profile.catchRecordBook);
    ASSERT_EQ(book.count(), 1);
    EXPECT_STREQ(book.className(0), fish->getClassName());
    EXPECT_EQ(book.legendary(0), c.sizeClass == 4);
  }
  setHudHooks(SHudHooks{});
}

// The eel's species index is also the black crappie's legendary counter:
// counting a landed eel there would list a "Legendary Black Crappie" among
// the player's statistics and keep every black crappie ordinary from then
// on. After an eel is landed a black crappie can still become legendary.
TEST_F(FishCatchTest, ALandedEelLeavesTheLegendaryCrappieOpen) {
  SCatchGame setting("BULL_SHOALS");
  CFish* eel = makeFish(eFishEel, CVector(30, -3, 30));
  eel->ai.sizeClass = 2;
  eel->weight = 3.0f;
  eel->land();
  EXPECT_EQ(setting.stats.getStat(30), 1);
  EXPECT_EQ(setting.stats.getStat(kStatLegendaryFirst + eFishBlackCrappie), 0);
  CFish::resetLegendaryFlags();
  CFish* crappie = makeFish(eFishBlackCrappie, CVector(30, -3, 40));
  crappie->setCanBeLegendary(true);
  crappie->setLegendaryChance(100.0f);
  EXPECT_TRUE(crappie->tryMakeLegendary());
  EXPECT_TRUE(crappie->legendary);
  CFish::resetLegendaryFlags();
}

// A fish the player lands counts in a wager running on the lake: the first
// largemouth wins the first-largemouth wager; a smallmouth would not have.
TEST_F(FishCatchTest, ALandedFishCountsInTheWagerRunningOnTheLake) {
  SCatchGame setting("BULL_SHOALS_QUICK");
  setting.game->setChallengeStarted(true);
  beginSpotWager(3, 1, 600.0f, nullptr, 0);
  CFish* smallmouth = makeFish(eFishSMBass, CVector(30, -3, 30));
  smallmouth->ai.sizeClass = 2;
  smallmouth->weight = 2.0f;
  smallmouth->land();
  EXPECT_EQ(stepSpotWager(1.0f), eSpotWagerRunning);
  CFish* largemouth = makeFish(eFishLMBass, CVector(30, -3, 40));
  largemouth->ai.sizeClass = 2;
  largemouth->weight = 3.0f;
  largemouth->land();
  EXPECT_EQ(stepSpotWager(1.0f), eSpotWagerWon);
}

TEST_F(FishCatchTest, TheTournamentLiveWellAndItsMessages) {
  SAllowBass allow;
  SGameSeams seams = gameSeams();
  const SGameSeams savedSeams = seams;
  seams.liveWell = &allow;
  setGameSeams(seams);
  CFish::SCatchHooks hooks;
  hooks.addToLiveWell = [](const CFish::SLiveWellEntry& e) {
    g_wellEntries.push_back(e);
    return g_wellKeeps;
  };
  hooks.anglerSay = [](const char* line) { g_lines.push_back(line); };
  CFish::setCatchHooks(hooks);
  g_wellEntries.clear();
  g_lines.clear();

  {
    SCatchGame setting("BULL_SHOALS_TOURNAMENT");
    CGame& game = *setting.game;
    CFish* bass = makeFish(eFishLMBass, CVector(30, -3, 30));
    bass->ai.sizeClass = 3;
    bass->weight = 9.5f;
    bass->land();
    EXPECT_EQ(setting.stats.getStat(30), 1);
    bass->placeInLiveWell(false);
    EXPECT_TRUE(bass->claimReported);
    EXPECT_EQ(setting.stats.getStat(30), 1) << "counted once, at the landing";
    ASSERT_EQ(g_wellEntries.size(), 1u);
    EXPECT_EQ(g_wellEntries[0].points, 120);
    EXPECT_EQ(g_wellEntries[0].sizeClass, 3);
    EXPECT_EQ(g_wellEntries[0].weight, 9.5f);
    EXPECT_STREQ(g_wellEntries[0].className, "CLMBass");
    EXPECT_STREQ(game.messageSlots[7].text, "Your fish has been added to the live well.");
    EXPECT_EQ(game.messageSlots[7].remaining, 5.0f);
    EXPECT_TRUE(g_lines.empty());

    g_wellKeeps = false;
    CFish* second = makeFish(eFishLMBass, CVector(30, -3, 30));
    second->ai.sizeClass = 1;
    second->placeInLiveWell(false);
    EXPECT_EQ(g_wellEntries.back().points, 45);
    EXPECT_STREQ(game.messageSlots[7].text, "You have larger fish in the live well.");
    g_wellKeeps = true;

    // Not allowed: the message in slot 0; a sunfish has no line, a pike has.
    CFish* sunfish = makeFish(eFishSunfish, CVector(30, -3, 30));
    sunfish->ai.sizeClass = 1;
    sunfish->placeInLiveWell(false);
    EXPECT_STREQ(game.messageSlots[0].text, "That Sunfish won't help me win the tournament!");
    EXPECT_EQ(game.messageSlots[0].remaining, 4.0f);
    EXPECT_TRUE(g_lines.empty());
    CFish* pike = makeFish(eFishNorthernPike, CVector(30, -3, 30));
    pike->ai.sizeClass = 1;
    pike->placeInLiveWell(false);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "dialog_239");

    // Time up: released, not claimed (its claim would say it was caught),
    // nothing counted, no message.
    game.messageSlots[7].remaining = 0.0f;
    CFish* late = makeFish(eFishLMBass, CVector(30, -3, 30));
    late->ai.sizeClass = 3;
    const size_t entries = g_wellEntries.size();
    late->placeInLiveWell(true);
    EXPECT_FALSE(late->claimReported);
    EXPECT_EQ(g_wellEntries.size(), entries);
    EXPECT_EQ(setting.stats.getStat(30), 1);  // the one bass landed
    EXPECT_EQ(game.messageSlots[7].remaining, 0.0f);
  }
  CFish::setCatchHooks(CFish::SCatchHooks());
  setGameSeams(savedSeams);
}

// The statistics' catching rows agree wherever the fish are landed: a
// tournament's bass and a fish of a species the tournament does not count
// are each in the total, in their species' row and in the average weight's
// divisor.
TEST_F(FishCatchTest, TheTotalIsTheSpeciesRowsSumInATournamentToo) {
  SAllowBass allow;
  SGameSeams seams = gameSeams();
  const SGameSeams savedSeams = seams;
  seams.liveWell = &allow;
  setGameSeams(seams);
  {
    SCatchGame setting("BULL_SHOALS_TOURNAMENT");
    const struct {
      int32_t species;
      float weight;
    } landed[] = {{eFishLMBass, 3.0f}, {eFishSunfish, 1.0f}, {eFishLMBass, 2.0f}};
    for (const auto& l : landed) {
      CFish* fish = makeFish(l.species, CVector(30, -3, 30));
      fish->ai.sizeClass = 1;
      fish->weight = l.weight;
      fish->land();
      fish->placeInLiveWell(false);
    }
    int32_t rows = 0;
    for (int32_t species = 0; species < 12; ++species) rows += setting.stats.getStat(species);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(setting.stats.getStat(30), rows);
    setting.stats.updateAverages();
    EXPECT_FLOAT_EQ(setting.stats.getFloatStat(1), 6.0f / 3.0f);
  }
  setGameSeams(savedSeams);
}

TEST_F(FishCatchTest, ALegendaryClaimCongratulatesOnce) {
  SCatchGame setting("BULL_SHOALS");
  CFish* fish = makeFish(eFishMusky, CVector(30, -3, 30));
  fish->legendary = true;
  fish->ai.sizeClass = 4;
  fish->reportClaim();
  EXPECT_STREQ(setting.game->messageSlots[8].text, "Congratulations! You caught the Legendary Muskie!");
  EXPECT_EQ(setting.game->messageSlots[8].remaining, 3.0f);
  setting.game->messageSlots[8].remaining = 0.0f;
  fish->reportClaim();
  EXPECT_EQ(setting.game->messageSlots[8].remaining, 0.0f);
}

TEST_F(FishCatchTest, AJumpNeedsFifteenFeetAndAClearWayTowardTheHero) {
  CSnagVol::registerClass();
  // A volume (centre and full size) across the jump column 4 to 6 ft from
  // the fish at x 30 toward the hero.
  openLake({{"Snag", "CSnagVol", {{"size", "2, 5, 4"}, {"pos", "35, 4.5, 29"}}}});
  CFish* hero = makeFish(eFishTrout, CVector(60, 0, 30));
  placeActor(hero, CVector(60, 0, 30));
  makeHero(hero);
  ASSERT_NE(actor("Snag"), nullptr);
  const struct {
    CVector fish;
    bool quick, full;
  } cases[] = {
      {CVector(45.1f, -3, 30), false, false},  // 14.9 ft from the hero
      {CVector(44.9f, -3, 30), true, true},    // 15.1 ft, the volume behind the fish
      {CVector(30, -3, 30), true, false},      // the volume 6 ft toward the hero
  };
  CFish* fish = nullptr;
  for (const auto& c : cases) {
    // Made in place: a fish never moves itself through a snag volume.
    fish = makeFish(eFishLMBass, c.fish);
    fish->jumpingSpecies = true;
    ASSERT_EQ(fish->getPosition().x, c.fish.x);
    EXPECT_EQ(fish->canJumpHere(false), c.quick) << c.fish.x;
    EXPECT_EQ(fish->canJumpHere(true), c.full) << c.fish.x;
  }
  // A species that does not jump never does.
  fish = makeFish(eFishSunfish, CVector(44.9f, -3, 30));
  EXPECT_FALSE(fish->canJumpHere(false));
  game->unloadLevel();
}

TEST_F(FishCatchTest, TheJumpColumnRisesFromTheLakesOwnSurface) {
  CSnagVol::registerClass();
  // Under a surface at 3 the column runs from 2 to 13. A volume stands on
  // its origin: one from -1 to 1 lies below the column, one from 11.75 to
  // 13.75 across it.
  openLake({{"Below", "CSnagVol", {{"size", "2, 2, 4"}, {"pos", "35, -1, 29"}}},
            {"Across", "CSnagVol", {{"size", "2, 2, 4"}, {"pos", "35, 11.75, 40"}}}});
  gWater->setSurfaceHeight(3.0f);
  CFish* hero = makeFish(eFishTrout, CVector(60, 3, 30));
  placeActor(hero, CVector(60, 3, 30));
  makeHero(hero);
  const struct {
    CVector fish;
    bool full;
  } cases[] = {
      {CVector(30, 0, 30), true},   // the volume below the column is out of the way
      {CVector(30, 0, 41), false},  // the volume high over the water blocks it
  };
  for (const auto& c : cases) {
    CFish* fish = makeFish(eFishLMBass, c.fish);
    fish->jumpingSpecies = true;
    EXPECT_EQ(fish->canJumpHere(true), c.full) << c.fish.z;
  }
  gWater->setSurfaceHeight(0.0f);
  game->unloadLevel();
}

// A stump that stands on the lake floor and rises through the surface holds
// the foot of the jump column (1 ft under the surface): it blocks the jump
// as one rising from the surface does.
TEST_F(FishCatchTest, ASnagStandingOnTheLakeFloorBlocksTheJump) {
  CSnagVol::registerClass();
  openLake({{"Stump", "CSnagVol", {{"size", "2, 10, 4"}, {"pos", "35, -5, 30"}}},
            {"Raised", "CSnagVol", {{"size", "2, 5, 4"}, {"pos", "35, 0, 50"}}}});
  CFish* hero = makeFish(eFishTrout, CVector(60, 0, 30));
  makeHero(hero);
  const struct {
    CVector fish;
    float heroZ;
    bool full;
  } cases[] = {
      {CVector(30, -3, 30), 30.0f, false},  // the stump 5 ft toward the hero
      {CVector(35, -3, 30), 30.0f, false},  // the fish at the stump: the column's foot inside it
      {CVector(30, -3, 50), 50.0f, false},  // a volume from the surface up
      {CVector(30, -3, 70), 70.0f, true},   // open water
  };
  for (const auto& c : cases) {
    placeActor(hero, CVector(60, 0, c.heroZ));
    CFish* fish = makeFish(eFishLMBass, c.fish);
    fish->jumpingSpecies = true;
    EXPECT_EQ(fish->canJumpHere(true), c.full) << c.fish.x << ", " << c.fish.z;
  }
  game->unloadLevel();
}

TEST_F(FishCatchTest, AHookedFishFightsAndTheSpitLetsItSwimOn) {
  writeSpecies(eFishLMBass);
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  fish->ai.sizeClass = 1;
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  fish->startLureGoal();
  fish->ai.struck = true;
  fish->ai.strikePending = true;
  int32_t handed = 0;
  static int32_t* s_handed = nullptr;
  s_handed = &handed;
  CFish::setStrikeHandler([](CFish*) {
    ++*s_handed;
    return true;
  });
  fish->think(0.0f);
  CFish::setStrikeHandler(nullptr);
  EXPECT_EQ(handed, 1);
  EXPECT_FALSE(fish->ai.strikePending);
  EXPECT_EQ(fish->getFishState(), eFishStateHooked);
  ASSERT_NE(fish->controller(), nullptr);
  EXPECT_TRUE(fish->controller()->hasGoalOfType(eGoalFight));
  EXPECT_NE(fish->getFlags() & kActorFlagAlwaysNear, 0u);

  fish->onHookSet();
  EXPECT_TRUE(fish->ai.hookSet);
  fish->ai.jumping = true;
  fish->spitLure();
  EXPECT_FALSE(fish->ai.struck);
  EXPECT_FALSE(fish->ai.hookSet);
  EXPECT_FALSE(fish->ai.jumping);
  EXPECT_EQ(fish->getFishState(), eFishStateSwimming);
  EXPECT_EQ(fish->getFlags() & kActorFlagAlwaysNear, 0u);
  EXPECT_EQ(fish->ai.currentAnimation, eFishAnimEscapeHook);
}

// A splash back into the water and a hooked fish's thrash rumble the hero's
// pad: 0.25 on both motors for 0.2 s.
TEST_F(FishCatchTest, ASplashAndAThrashRumbleTheHerosController) {
  SRumbleRecord& record = g_rumbleTable->records[0];
  const SRumbleRecord saved = record;
  const struct {
    const char* what;
    bool splash;
  } cases[] = {{"splash", true}, {"thrash", false}};
  for (const auto& c : cases) {
    g_rumbleTable->bind(0, true);
    CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
    if (c.splash) {
      fish->startFightSplash();
    } else {
      fish->updateFightTrail(true);
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(record.leftSpeed, int32_t(0.25f * 65535.0f));
    EXPECT_EQ(record.rightSpeed, int32_t(0.25f * 65535.0f));
    EXPECT_FLOAT_EQ(record.timeLeft, 0.2f);
    g_rumbleTable->bind(0, false);
  }
  // The trail without its sound leaves the pad alone.
  g_rumbleTable->bind(0, true);
  makeFish(eFishLMBass, CVector(30, -3, 30))->updateFightTrail(false);
  EXPECT_EQ(record.leftSpeed, 0);
  g_rumbleTable->bind(0, false);
  record = saved;
}

// A body the idle pass put to sleep is woken by the fish's next frame.
TEST_F(FishCatchTest, ASleepingBodyIsWokenByTheFishsFrame) {
  writeSpecies(eFishLMBass);
  startScenePhysics();
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  ASSERT_NE(fish->rigidBody, nullptr);
  rbBodySetSettling(fish->rigidBody);
  // A locked body (an actor out of the active set) stays as it is.
  ASSERT_TRUE(rbBodyIsLocked(fish->rigidBody));
  fish->process(1.0f / 30.0f);
  EXPECT_FALSE(rbBodyIsEnabled(fish->rigidBody));
  // Unlocked, as activation leaves it: the frame wakes it.
  rbBodyUnlock(fish->rigidBody);
  fish->process(1.0f / 30.0f);
  EXPECT_TRUE(rbBodyIsEnabled(fish->rigidBody));
  EXPECT_FALSE(rbBodyIsIdle(fish->rigidBody));
  // The body goes before the physics world does.
  CPhysics::instance().waitForJobs();
  made.erase(std::find(made.begin(), made.end(), fish));
  delete fish;
  stopScenePhysics();
}
