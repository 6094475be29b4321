// The fish actor: sizes, bands, capsule, construction, set-up, the legendary
// rules and the per-frame update. Draws of the engine generator are counted
// by replaying them from the same seed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "ai/ai_goal.h"
#include "base/math/random.h"
#include "fish/fish_test_support.h"
#include "core/career.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/statistics.h"
#include "core/startup.h"
#include "fishing/fishing_registrations.h"
#include "gamebase/game_base.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

/// The generator's state after n draws from seed.
uint32_t stateAfterDraws(uint32_t seed, int32_t n) {
  // The engine's seed is global, so it is put back before returning. A test can therefore call
  // this in the middle of an expectation without moving the sequence it is measuring.
  const uint32_t saved = randomSeed;
  randomSeed = seed;
  // The range is arbitrary here. Tests compare the result with draws made over other ranges, which
  // relies on a draw moving the state the same way whatever its bounds are.
  for (int32_t i = 0; i < n; ++i) fRand(0.0f, 1.0f);
  const uint32_t state = randomSeed;
  randomSeed = saved;
  return state;
}

/// The first draw of fRand(a, b) from seed.
float firstDraw(uint32_t seed, float a, float b) {
  // Restoring the seed also makes the order of evaluation harmless when this is called as one
  // argument of an expectation and the code under test draws in the other.
  const uint32_t saved = randomSeed;
  randomSeed = seed;
  const float v = fRand(a, b);
  randomSeed = saved;
  return v;
}

}  // namespace

// ---------------------------------------------------------------- sizes

TEST(FishSizes, LargeMouthBassAtTheFactorsOfTheTable) {
  // Independently: 0.5 + (4 - 0.5) x 0.25 x 2; 1 + (1.5 - 1) x 0.5; above
  // the middle 4 + (20 - 4) x 0.3 x 2 and 1.5 + (2 - 1.5) x 0.6.
  const struct {
    // The upper edge of a class belongs to that class: factor 0.5 is still class 1 and 0.8 still
    // class 2, while 1.0 lies in class 3.
    float factor, weight, length;
    int32_t sizeClass;
  } cases[] = {{0.25f, 2.25f, 1.25f, 1}, {0.5f, 4.00f, 1.5f, 1}, {0.8f, 13.60f, 1.8f, 2}, {0.0f, 0.5f, 1.0f, 1},
               {1.0f, 20.0f, 2.0f, 3}};
  for (const auto& c : cases) {
    float w = 0, l = 0;
    fishSizeFromFactor(eFishLMBass, c.factor, w, l);
    EXPECT_NEAR(w, c.weight, 1e-4f) << c.factor;
    EXPECT_NEAR(l, c.length, 1e-5f) << c.factor;
    EXPECT_EQ(fishSizeClassFromFactor(c.factor), c.sizeClass) << c.factor;
  }
  // nextafter gives the smallest float above the edge, so these two lines pin the class change to
  // exactly one representable step past 0.8 and 0.5.
  EXPECT_EQ(fishSizeClassFromFactor(std::nextafter(0.8f, 1.0f)), 3);
  EXPECT_EQ(fishSizeClassFromFactor(std::nextafter(0.5f, 1.0f)), 2);
}

TEST(FishSizes, WeightRoundsToHundredthsHalfUp) {
  // Below the middle a bass weighs 0.5 + 7f: these factors give 3.494 and 3.496.
  float w = 0, l = 0;
  // Both factors are close to 0.428 and so under the middle, where the slope from 0.5 to 4 lb
  // applies. They differ by 0.002 lb, just enough to fall on either side of 3.495.
  fishSizeFromFactor(eFishLMBass, 2.994f / 7.0f, w, l);
  EXPECT_NEAR(w, 3.49f, 1e-5f);
  fishSizeFromFactor(eFishLMBass, 2.996f / 7.0f, w, l);
  EXPECT_NEAR(w, 3.50f, 1e-5f);
  // The length is not rounded: 1 + 0.5 x 2 x f.
  EXPECT_NEAR(l, 1.0f + 2.996f / 7.0f, 1e-6f);
}

TEST(FishSizes, UnknownSpeciesHasNoSize) {
  // Starting from 1 shows that an unknown species has its outputs written with 0 and not merely
  // left alone. Species 12 is the last with a name, so 13 is the first index past the end and -1
  // the one before the start.
  float w = 1, l = 1;
  fishSizeFromFactor(13, 0.5f, w, l);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(l, 0.0f);
  fishSizeFromFactor(-1, 0.5f, w, l);
  EXPECT_EQ(w, 0.0f);
  EXPECT_STREQ(fishSpeciesDisplayName(13), "None");
  EXPECT_STREQ(fishSpeciesDisplayName(6), "Kentucky Spotted Bass");
  EXPECT_STREQ(fishSpeciesDisplayName(12), "American Eel");
}

TEST(FishSizes, TuningValuesBySizeClass) {
  // The third value is what distinguishes the classes. Classes count from 1, hence the c - 1 when
  // indexing this table.
  const float expected[4] = {0.4f, 0.5f, 0.6f, 1.0f};
  for (int32_t c = 1; c <= 4; ++c) {
    // The nines are markers: a value that the call did not write would still read 9 and fail the
    // comparison.
    float t[3] = {9, 9, 9};
    ASSERT_TRUE(fishTuningForSizeClass(c, t));
    EXPECT_EQ(t[0], 0.1f);
    EXPECT_EQ(t[1], 0.1f);
    EXPECT_EQ(t[2], expected[c - 1]);
  }
  float t[3] = {9, 9, 9};
  // Classes 0 and 5 lie just outside the valid 1 to 4. A refused call returns false and leaves the
  // caller's array as it was, which the remaining 9 confirms.
  EXPECT_FALSE(fishTuningForSizeClass(5, t));
  EXPECT_FALSE(fishTuningForSizeClass(0, t));
  EXPECT_EQ(t[2], 9.0f);
}

TEST(FishBands, DepthModesOverALakeTwentyFeetDeep) {
  // The bands are shares of the water's depth. With 20 ft, mode 0 is the upper half, mode 1 runs
  // from 40 to 80 percent (8 to 16 ft down) and mode 2 covers the last fifth. Mode 3 and the
  // out-of-range 7 both give the whole depth.
  const struct {
    int32_t mode;
    float top, bottom;
  } cases[] = {{0, 0, -10}, {1, -8, -16}, {2, -16, -20}, {3, 0, -20}, {7, 0, -20}};
  for (const auto& c : cases) {
    float top = 1, bottom = 1;
    fishSwimBand(c.mode, 0.0f, -20.0f, top, bottom);
    EXPECT_FLOAT_EQ(top, c.top) << c.mode;
    EXPECT_FLOAT_EQ(bottom, c.bottom) << c.mode;
  }
}

TEST(FishCapsule, RadiusAndBackOffsetBySpecies) {
  // A model 1.0 deep, 0.2 wide and 0.3 high drawn 2 ft long: r = 2 x 0.15.
  const struct {
    int32_t species;
    float share;
  } cases[] = {{eFishMusky, 0.3f}, {eFishNorthernPike, 0.3f}, {eFishWalleye, 0.15f}, {eFishEel, 0.4f},
               {eFishLMBass, 0.07f}, {eFishSunfish, 0.07f}};
  for (const auto& c : cases) {
    // The height of 0.3 is the larger cross measure, and half of it is the 0.15 above. The
    // cylinder is what remains of the drawn length after a cap at both ends: 2.0 - 2 x 0.3 = 1.4.
    // The back offset is the species' share of the length, so a musky's is 0.3 x 2 = 0.6.
    const SFishCapsuleShape s = fishCapsuleShape(c.species, 2.0f, 1.0f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(s.radius, 0.3f);
    EXPECT_FLOAT_EQ(s.cylinderLength, 1.4f);
    EXPECT_FLOAT_EQ(s.backOffset, c.share * 2.0f) << c.species;
  }
  // A model with no depth would mean a division by zero when scaling, so the shape comes back with
  // radius 0 instead.
  EXPECT_EQ(fishCapsuleShape(eFishLMBass, 2.0f, 0.0f, 0.2f, 0.3f).radius, 0.0f);
}

// ---------------------------------------------------------------- the actor

class FishActorTest : public CFishActorTest {};

TEST_F(FishActorTest, ConstructionDrawsTheSizeFactorOnce) {
  randomSeed = 1234;
  // Taken before the fish is made. The helper restores the seed, so the constructor still starts
  // from 1234 and has to arrive at this same value.
  const float f = firstDraw(1234, 0.0f, 1.0f);
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  // Exactly one draw is part of the contract: another draw in the constructor would shift the
  // random sequence for whatever is created or updated afterwards.
  EXPECT_EQ(randomSeed, stateAfterDraws(1234, 1));
  EXPECT_EQ(fish->sizeFactor, f);
  EXPECT_EQ(fish->ai.sizeClass, fishSizeClassFromFactor(f));
  // -1 marks an effect slot as empty, and likewise the trophy index and jump variant below as not
  // chosen.
  for (int32_t e : fish->effects) EXPECT_EQ(e, -1);
  EXPECT_EQ(fish->surgeTimer, 2.0f);
  EXPECT_EQ(fish->legendaryChance, 0.0f);
  EXPECT_FALSE(fish->canBeLegendary);
  EXPECT_EQ(fish->trophyIndex, -1);
  EXPECT_EQ(fish->pointTier, 1);
  EXPECT_EQ(fish->ai.jumpVariant, -1);
  EXPECT_STREQ(fish->mouthBoneName, "Mouth_02");
  EXPECT_STREQ(fish->headBoneName, "Head_01");
  EXPECT_EQ(fish->hitPoints, 100.0f);
  EXPECT_EQ(fish->sphereRadius, 1.7f);
  EXPECT_STREQ(fish->setupEvent.getFunctionName(), "");
  // Still water at 0: the band until set-up is 0 to -5.
  EXPECT_EQ(fish->ai.upperSwimHeight, 0.0f);
  EXPECT_EQ(fish->ai.lowerSwimHeight, -5.0f);
  // The eel's skeleton uses one joint for both head and mouth, and the eel is not a jumping
  // species, unlike the bass.
  CFish* eel = makeFish(eFishEel, CVector(30, -3, 30));
  EXPECT_STREQ(eel->mouthBoneName, "joint8");
  EXPECT_STREQ(eel->headBoneName, "joint8");
  EXPECT_TRUE(fish->jumpingSpecies);
  EXPECT_FALSE(eel->jumpingSpecies);
}

TEST_F(FishActorTest, StaminaPercentIsZeroWithoutAMaximum) {
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  // With a maximum of 0 or less the division is skipped and 0 is returned, whatever the current
  // stamina is. Despite its name the result is a fraction: 5 of 20 gives 0.25.
  fish->ai.maxStamina = 0.0f;
  fish->ai.stamina = 5.0f;
  EXPECT_EQ(fish->getStaminaPct(), 0.0f);
  fish->ai.maxStamina = -3.0f;
  EXPECT_EQ(fish->getStaminaPct(), 0.0f);
  fish->ai.maxStamina = 20.0f;
  EXPECT_EQ(fish->getStaminaPct(), 0.25f);
}

TEST_F(FishActorTest, LegendaryChanceAgainstOneDraw) {
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  fish->setCanBeLegendary(true);
  // The draw ends at 99.9, so a chance of 100, as used further down, beats any draw and makes the
  // outcome certain.
  const float draw = firstDraw(99, 0.0f, 99.9f);
  // Setting the chance equal to the known draw tests the boundary: equality is not enough, and the
  // 0.01 added later tips it over.
  fish->setLegendaryChance(draw);
  randomSeed = 99;
  EXPECT_FALSE(fish->canBecomeLegendary()) << "the chance must exceed the draw";
  EXPECT_EQ(randomSeed, stateAfterDraws(99, 1));
  fish->setLegendaryChance(draw + 0.01f);
  randomSeed = 99;
  // tryMakeLegendary makes the same single draw as canBecomeLegendary, and on success also marks
  // the fish, raises its size class and sets the present flag of its species.
  EXPECT_TRUE(fish->tryMakeLegendary());
  EXPECT_EQ(randomSeed, stateAfterDraws(99, 1));
  EXPECT_TRUE(fish->legendary);
  EXPECT_EQ(fish->ai.sizeClass, eFishSizeLegendary);
  EXPECT_TRUE(CFish::isLegendaryPresent(eFishLMBass));

  // A second bass: the present flag blocks it without a draw.
  CFish* second = makeFish(eFishLMBass, CVector(30, -3, 40));
  second->setCanBeLegendary(true);
  second->setLegendaryChance(100.0f);
  // A known seed that is still 5 afterwards proves that the refusal came before the generator was
  // touched.
  randomSeed = 5;
  EXPECT_FALSE(second->tryMakeLegendary());
  EXPECT_EQ(randomSeed, 5u);
  // The present flags are shared by the whole class and not held by a fish. Clearing them is
  // enough to let the second bass through, as its own settings have not changed.
  CFish::resetLegendaryFlags();
  EXPECT_TRUE(second->canBecomeLegendary());

  // Without the flag nothing is drawn.
  CFish* off = makeFish(eFishLMBass, CVector(30, -3, 40));
  off->setLegendaryChance(100.0f);
  randomSeed = 5;
  EXPECT_FALSE(off->canBecomeLegendary());
  EXPECT_EQ(randomSeed, 5u);
}

TEST_F(FishActorTest, AStartedChallengeKeepsEveryFishOrdinary) {
  // The fixture's game pointer is remembered and put back once the local CGame is gone, so that
  // the fixture does not go on with a pointer to a destroyed object.
  CGameBase* fixtureGame = g_game;
  {
    std::optional<CGame> real;
    real.emplace();
    CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
    fish->setCanBeLegendary(true);
    fish->setLegendaryChance(100.0f);
    // The order of the rows matters because one fish serves both. The started challenge comes
    // first and leaves it ordinary; the other way round it would already be legendary when the
    // refusal is checked.
    const struct {
      bool started;
      bool made;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
      CFish::resetLegendaryFlags();
      real->setChallengeStarted(c.started);
      EXPECT_EQ(fish->tryMakeLegendary(), c.made) << c.started;
      EXPECT_EQ(fish->legendary, c.made) << c.started;
      EXPECT_EQ(CFish::isLegendaryPresent(eFishLMBass), c.made) << c.started;
    }
    real.reset();
  }
  g_game = fixtureGame;
  // The second row leaves the bass flag set, and as it is shared state it would block bass in
  // later tests.
  CFish::resetLegendaryFlags();
}

TEST_F(FishActorTest, AFirstLegendaryCatchOfTheSpeciesBlocksAnother) {
  CStatistics stats;
  CStatistics* saved = gStatistics;
  // The global is pointed at a local object, so it has to be restored before the test returns.
  gStatistics = &stats;
  CFish* fish = makeFish(eFishTrout, CVector(30, -3, 30));
  fish->setCanBeLegendary(true);
  fish->setLegendaryChance(100.0f);
  // There is one counter per species, found by adding the species to the first index. A trout's
  // catch blocks trout, while the bass counter set below leaves the trout free to become
  // legendary.
  stats.counters[kStatLegendaryFirst + eFishTrout] = 1;
  randomSeed = 5;
  EXPECT_FALSE(fish->canBecomeLegendary());
  EXPECT_EQ(randomSeed, 5u);
  stats.counters[kStatLegendaryFirst + eFishTrout] = 0;
  stats.counters[kStatLegendaryFirst + eFishLMBass] = 1;
  EXPECT_TRUE(fish->canBecomeLegendary());
  gStatistics = saved;
}

TEST_F(FishActorTest, SpeciesWithoutLegendaryValuesNeverBecomeLegendary) {
  // The flag and a chance of 100 would let another species through, so the species itself is what
  // refuses here. It does so before any draw and without setting the present flag.
  for (int32_t species : {int32_t(eFishSunfish), int32_t(eFishEel)}) {
    CFish* fish = makeFish(species, CVector(30, -3, 30));
    fish->setCanBeLegendary(true);
    fish->setLegendaryChance(100.0f);
    randomSeed = 5;
    EXPECT_FALSE(fish->tryMakeLegendary()) << species;
    EXPECT_EQ(randomSeed, 5u);
    EXPECT_FALSE(CFish::isLegendaryPresent(species));
  }
}

TEST_F(FishActorTest, RandomUnlessLegendary) {
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  // The size class decides, not the legendary flag, which this test leaves alone.
  fish->ai.sizeClass = 2;
  randomSeed = 31;
  EXPECT_EQ(fish->randomUnlessLegendary(2.0f, 5.0f), firstDraw(31, 2.0f, 5.0f));
  EXPECT_EQ(randomSeed, stateAfterDraws(31, 1));
  fish->ai.sizeClass = eFishSizeLegendary;
  randomSeed = 31;
  // -1 lies outside the range asked for, so a caller can tell the legendary case from a drawn
  // value. No draw is used up for it.
  EXPECT_EQ(fish->randomUnlessLegendary(2.0f, 5.0f), -1.0f);
  EXPECT_EQ(randomSeed, 31u);
}

// ---------------------------------------------------------------- set-up

TEST_F(FishActorTest, SetUpOfATenPoundBass) {
  writeSpecies(eFishLMBass);
  CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
  // 4 + 16 x (f - 0.5) x 2 = 10 lb.
  fish->sizeFactor = 0.6875f;
  // The class that factor 0.6875 falls into (above 0.5, up to 0.8). It is set by hand because the
  // constructor derived it from the factor it drew, which was replaced here.
  fish->ai.sizeClass = 2;
  randomSeed = 500;
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  EXPECT_NEAR(fish->weight, 10.0f, 1e-5f);
  // 10 x 100 / 20 x 0.7.
  EXPECT_NEAR(fish->ai.maxStamina, 35.0f, 1e-4f);
  // A fish leaves set-up rested, with its stamina at the maximum just worked out from its weight.
  EXPECT_EQ(fish->ai.stamina, fish->ai.maxStamina);
  EXPECT_EQ(fish->modelFileName, String("LargeMouthBass.dfm"));
  EXPECT_EQ(fish->charInfoFilename, String("LargeMouthBass.cit"));
  // Model one foot long: scale length / extent.
  EXPECT_GT(fish->modelExtent, 0.9f);
  // The scale stretches the model to the fish's length, so it depends on the extent measured when
  // the model is loaded; set-up has to know both before it can compute this.
  EXPECT_NEAR(fish->modelScale, fish->length / fish->modelExtent, 1e-6f);
  EXPECT_EQ(fish->sphereRadius, fish->modelExtent);
  EXPECT_FLOAT_EQ(fish->getTuningValue(0), 0.1f);
  // Class 2 has 0.5 as its third tuning value.
  EXPECT_FLOAT_EQ(fish->getTuningValue(2), 0.5f);
  // The timers are drawn from ranges, so their bounds are checked here and not exact values.
  EXPECT_GE(fish->ai.jumpTimer, 80.0f);
  EXPECT_LT(fish->ai.jumpTimer, 100.0f);
  EXPECT_GE(fish->ai.hungerTimer, 30.0f);
  EXPECT_LT(fish->ai.hungerTimer, 60.0f);
  EXPECT_EQ(fish->dominanceRank, 2);
  EXPECT_EQ(fish->ai.curveBudget, 15.0f);
  EXPECT_EQ(fish->interestCooldown, 20.0f);
  // A bone index of 0 is valid; a bone that was not found makes set-up fail, as the missing bone
  // test shows.
  EXPECT_GE(fish->headBoneIndex, 0);
  EXPECT_GE(fish->mouthBoneIndex, 0);
  EXPECT_EQ(fish->headLookBone, fish->headBoneIndex);
  ASSERT_NE(fish->controller(), nullptr);
  // The fish holds its controller through the interface as well. The cast makes both sides the
  // same pointer type, since a base subobject may lie at a different address.
  EXPECT_EQ(fish->aiController, static_cast<IAiController*>(fish->controller()));
  // The lake's navigation runs -10 to 0: band 0 of mode 0 is 0 to -5.
  EXPECT_FLOAT_EQ(fish->ai.upperSwimHeight, 0.0f);
  EXPECT_FLOAT_EQ(fish->ai.lowerSwimHeight, -5.0f);
  // The set-up event: bound to the default and fired once with the fish.
  EXPECT_STREQ(fish->setupEvent.getFunctionName(), "void setupANewFish(@CFish)");
  EXPECT_EQ(setupCalls, 1);
  EXPECT_EQ(lastSetupFish, fish);
}

TEST_F(FishActorTest, ModelsBySizeClassAndLegend) {
  writeSpecies(eFishLMBass);
  writeSpecies(eFishSunfish);
  writeSpecies(eFishEel);
  // Class 4 selects the bass's extra large model with or without the legendary flag. Sunfish and
  // eel have no legendary form, so for them both the flag and the requested class give way and the
  // size factor decides again.
  const struct {
    int32_t species;
    int32_t sizeClass;
    bool legendary;
    const char* model;
    int32_t endClass;
  } cases[] = {{eFishLMBass, 3, false, "LargeMouthBass_lg.dfm", 3},
               {eFishLMBass, 2, false, "LargeMouthBass.dfm", 2},
               {eFishLMBass, 4, false, "LargeMouthBass_xl.dfm", 4},
               {eFishLMBass, 4, true, "LargeMouthBass_xl.dfm", 4},
               {eFishSunfish, 4, true, "Sunfish.dfm", -1},
               {eFishEel, 1, true, "EEL.dfm", -1}};
  for (const auto& c : cases) {
    CFish* fish = makeFish(c.species, CVector(30, -3, 30));
    fish->ai.sizeClass = c.sizeClass;
    fish->legendary = c.legendary;
    ASSERT_TRUE(setUp(fish)) << c.model << ": " << setupError.c_str();
    EXPECT_EQ(fish->modelFileName, String(c.model));
    // -1: an ordinary fish of its size factor.
    const int32_t endClass = c.endClass >= 0 ? c.endClass : fishSizeClassFromFactor(fish->sizeFactor);
    EXPECT_EQ(fish->ai.sizeClass, endClass) << c.model;
    // The legendary bass takes fixed values and not the results of the size factor. The formula of
    // the ten pound bass would give 22 x 100 / 20 x 0.7 = 77 stamina, whereas the fixed value is
    // 105. The factor is overwritten with 1 to match.
    if (c.species == eFishLMBass && c.endClass == 4) {
      EXPECT_EQ(fish->weight, 22.0f);
      EXPECT_FLOAT_EQ(fish->length, 2.1f);
      EXPECT_EQ(fish->ai.maxStamina, 105.0f);
      EXPECT_EQ(fish->sizeFactor, 1.0f);
      EXPECT_FLOAT_EQ(fish->getTuningValue(2), 1.0f);
    }
    if (c.species != eFishLMBass) {
      // Sizes from the factor; a positive maximum stamina.
      float w = 0, l = 0;
      // Recomputed from the factor that the fish ended with, as the constructor drew it and its
      // value is not known in advance.
      fishSizeFromFactor(c.species, fish->sizeFactor, w, l);
      EXPECT_EQ(fish->weight, w);
      EXPECT_GT(fish->ai.maxStamina, 0.0f);
    }
  }
}

TEST_F(FishActorTest, MissingBoneFailsSetUpWithItsText) {
  // The second argument names the bone that the written skeleton goes without. Once it is the
  // mouth and once the head, so that both look-ups are seen to fail set-up by themselves.
  writeSpecies(eFishCatfish, "Mouth_02");
  CFish* fish = makeFish(eFishCatfish, CVector(30, -3, 30));
  fish->ai.sizeClass = 1;
  EXPECT_FALSE(setUp(fish));
  const std::string expected =
      "Can't find bone Mouth_02 in skeleton " + std::string(fish->modelInstance.getModelName()) + "!";
  // A substring search, because the error may carry more text around the message.
  EXPECT_NE(std::string(setupError.c_str()).find(expected), std::string::npos) << setupError.c_str();

  writeSpecies(eFishWalleye, "Head_01");
  CFish* walleye = makeFish(eFishWalleye, CVector(30, -3, 30));
  EXPECT_FALSE(setUp(walleye));
  EXPECT_NE(std::string(setupError.c_str()).find("Can't find bone Head_01 in skeleton"), std::string::npos)
      << setupError.c_str();
}

// ---------------------------------------------------------------- per frame

class FishFrameTest : public CFishActorTest {
 protected:
  // One step at 30 frames a second.
  void frame_(CFish* fish) { frame(fish, 1.0f / 30.0f); }
  // A bass that has been through set-up, at the position the lure tests measure from. EXPECT_TRUE
  // is used because the fatal ASSERT form needs a function returning void.
  CFish* bass() {
    writeSpecies(eFishLMBass);
    CFish* fish = makeFish(eFishLMBass, CVector(30, -3, 30));
    fish->ai.sizeClass = 1;
    EXPECT_TRUE(setUp(fish)) << setupError.c_str();
    return fish;
  }
};

TEST_F(FishFrameTest, LureNoticedOnlyStrictlyInsideTheWindowAboveTheSurface) {
  CFish* fish = bass();
  heroAngler.lure = &lure;
  // The window is 0 to 4 ft over the lake's surface, wherever that lies.
  const struct {
    float surface;
    float height;
    bool noticed;
  } cases[] = {{0.0f, 0.0f, false},   {0.0f, 4.0f, false},   {0.0f, 0.01f, true},   {0.0f, 3.99f, true},
               {0.0f, -1.0f, false},  {0.0f, 10.0f, false},  {-6.5f, -6.5f, false}, {-6.5f, -2.5f, false},
               {-6.5f, -6.49f, true}, {-6.5f, -2.51f, true}, {-6.5f, -7.5f, false}, {-6.5f, 0.01f, false},
               {-6.5f, 2.0f, false}};
  for (const auto& c : cases) {
    gWater->setSurfaceHeight(c.surface);
    // One fish runs through the whole table, so a notice from the row before has to be cleared or
    // it would pass for a new one.
    fish->ai.lureNoticed = false;
    fish->lureOfInterest = nullptr;
    placeActor(&lure, CVector(40, c.height, 30));
    // A time step of 0 runs the checks of a frame without letting timers run on between rows.
    fish->process(0.0f);
    EXPECT_EQ(fish->ai.lureNoticed, c.noticed) << c.surface << " " << c.height;
    EXPECT_EQ(fish->getLureOfInterest(), c.noticed ? &lure : nullptr) << c.surface << " " << c.height;
  }
  gWater->setSurfaceHeight(0.0f);
  // Not in states 0 or 7, not with the hook set, not without a rod.
  placeActor(&lure, CVector(40, 2.0f, 30));
  for (int32_t state : {0, 7}) {
    fish->ai.lureNoticed = false;
    fish->ai.fishState = state;
    fish->process(0.0f);
    EXPECT_FALSE(fish->ai.lureNoticed) << state;
  }
  // The loop above leaves the fish in state 7, which would refuse the lure by itself. Swimming has
  // to be restored so that the hook is the one thing standing in the way.
  fish->ai.fishState = eFishStateSwimming;
  fish->ai.hookSet = true;
  fish->process(0.0f);
  EXPECT_FALSE(fish->ai.lureNoticed);
  fish->ai.hookSet = false;
  heroAngler.rod = false;
  fish->process(0.0f);
  EXPECT_FALSE(fish->ai.lureNoticed);
  heroAngler.rod = true;
  // With the obstacles lifted the same lure is noticed, which shows that the refusals above came
  // from the state, the hook and the rod and not from its position.
  fish->process(0.0f);
  EXPECT_TRUE(fish->ai.lureNoticed);
}

TEST_F(FishFrameTest, SunfishAndEelNeverNoticeTheLure) {
  writeSpecies(eFishSunfish);
  writeSpecies(eFishEel);
  heroAngler.lure = &lure;
  // 2 ft is the middle of the window in which a bass does notice a lure, so the refusal comes from
  // the species.
  placeActor(&lure, CVector(40, 2.0f, 30));
  for (int32_t species : {int32_t(eFishSunfish), int32_t(eFishEel)}) {
    CFish* fish = makeFish(species, CVector(30, -3, 30));
    fish->ai.sizeClass = 1;
    ASSERT_TRUE(setUp(fish)) << setupError.c_str();
    fish->process(0.0f);
    EXPECT_FALSE(fish->ai.lureNoticed) << species;
  }
}

TEST_F(FishFrameTest, InterestReturnsTwentySecondsAfterItWasLost) {
  CFish* fish = bass();
  fish->interestLost = true;
  // 79 steps of 0.25 s make 19.75 s and the next one makes 20. A quarter is exact in binary, so no
  // rounding error builds up to move the moment by a step.
  for (int32_t i = 0; i < 79; ++i) fish->process(0.25f);
  EXPECT_TRUE(fish->interestLost) << "19.75 s";
  fish->process(0.25f);
  EXPECT_FALSE(fish->interestLost) << "20 s";
  // The cooldown is refilled when it runs out, ready for the next time interest is lost.
  EXPECT_EQ(fish->interestCooldown, 20.0f);
}

TEST_F(FishFrameTest, StaminaRecoversOnePointASecondOutsideTheFight) {
  CFish* fish = bass();
  const float max = fish->ai.maxStamina;
  // Half a second brings the deficit from 1.5 to 1 point. The following 2 s would overshoot by a
  // point, so they show that stamina stops at the maximum.
  fish->ai.stamina = max - 1.5f;
  fish->process(0.5f);
  EXPECT_FLOAT_EQ(fish->ai.stamina, max - 1.0f);
  fish->process(2.0f);
  EXPECT_EQ(fish->ai.stamina, max);
  // Not while the fight goal is current.
  fish->ai.stamina = 1.0f;
  fish->ai.struck = true;
  // Entering the hooked state is not enough for this check: the controller has to think once
  // before the fight goal is current. The assertion below guards against a pass for the wrong
  // reason.
  fish->enterHooked();
  fish->controller()->think(0.0f);
  ASSERT_NE(fish->controller()->getCurrentGoalOfType(eGoalFight), nullptr);
  fish->process(1.0f);
  EXPECT_EQ(fish->ai.stamina, 1.0f);
}

TEST_F(FishFrameTest, SurgesToggleEveryTwoToFiveSeconds) {
  CFish* fish = bass();
  fish->ai.fishState = eFishStateSwimming;
  // An expired timer makes the next process call toggle the surge and draw the time to the
  // following toggle.
  fish->surgeTimer = 0.0f;
  randomSeed = 71;
  fish->process(0.0f);
  EXPECT_TRUE(fish->surgeOn);
  EXPECT_EQ(fish->surgeValue, 0.0f);
  EXPECT_EQ(fish->surgeTimer, firstDraw(71, 2.0f, 5.0f));
  EXPECT_EQ(randomSeed, stateAfterDraws(71, 1));
  // The value climbs by dt while on; switching off caps it at 1.5.
  fish->updateTimers(1.0f);
  fish->updateTimers(1.0f);
  EXPECT_FLOAT_EQ(fish->surgeValue, 2.0f);
  // Off, it falls back by dt but not below 0.
  fish->surgeOn = false;
  // 2.0 - 1.5 leaves 0.5; the next second would give -0.5 and is held at 0.
  fish->updateTimers(1.5f);
  EXPECT_FLOAT_EQ(fish->surgeValue, 0.5f);
  fish->updateTimers(1.0f);
  EXPECT_EQ(fish->surgeValue, 0.0f);
  fish->surgeOn = true;
  // The value is put above the cap and the timer run out. With a step of 0 nothing is subtracted,
  // so the 1.5 that results comes from the cap alone.
  fish->surgeValue = 2.0f;
  fish->surgeTimer = 0.0f;
  fish->process(0.0f);
  EXPECT_FALSE(fish->surgeOn);
  EXPECT_EQ(fish->surgeValue, 1.5f);
  // Out of the swimming state there is no surge.
  fish->ai.fishState = eFishStateHooked;
  // Leaving the swimming state drops the value to 0 at once, where switching off lets it fall
  // gradually.
  fish->process(0.0f);
  EXPECT_EQ(fish->surgeValue, 0.0f);
}

TEST_F(FishFrameTest, NoSurgesOnFrontEndLevels) {
  CFish* fish = bass();
  // On this kind of level the surge timer stands still. The same 3 s on a career level take it
  // from 2 to 0, where it stops instead of turning negative.
  fishAiSettings().levelKind = kLevelKindAquarium;
  fish->surgeTimer = 2.0f;
  fish->updateTimers(3.0f);
  EXPECT_EQ(fish->surgeTimer, 2.0f);
  fishAiSettings().levelKind = eLevelKind_Career;
  fish->updateTimers(3.0f);
  EXPECT_EQ(fish->surgeTimer, 0.0f);
}

TEST_F(FishFrameTest, AStrikeWithoutAnAnglerWithARodIsDropped) {
  CFish* fish = bass();
  // A strike needs the lure goal, the struck mark and the pending mark together; think then
  // consumes the pending mark whatever the outcome is.
  fish->startLureGoal();
  fish->ai.struck = true;
  fish->ai.strikePending = true;
  heroAngler.rod = false;
  fish->think(0.0f);
  EXPECT_FALSE(fish->ai.strikePending);
  EXPECT_FALSE(fish->ai.struck);
  EXPECT_EQ(fish->getFishState(), eFishStateSwimming);
  // With an angler holding a rod the take waits for the catch code.
  heroAngler.rod = true;
  fish->startLureGoal();
  fish->ai.struck = true;
  fish->ai.strikePending = true;
  fish->think(0.0f);
  // No handler is installed at this point. The request is used up, but struck stays set and the
  // fish is not hooked, which differs from the dropped strike above.
  EXPECT_FALSE(fish->ai.strikePending);
  EXPECT_TRUE(fish->ai.struck);
  EXPECT_NE(fish->getFishState(), eFishStateHooked);
  // An installed handler that takes the fish hooks it.
  CFish::setStrikeHandler([](CFish*) { return true; });
  // Struck is still set from the step before, so the pending mark is the one thing that has to be
  // raised again.
  fish->ai.strikePending = true;
  fish->think(0.0f);
  CFish::setStrikeHandler(nullptr);
  EXPECT_EQ(fish->getFishState(), eFishStateHooked);
}

TEST_F(FishFrameTest, TwoFishSideBySideAreNeitherLarger) {
  writeSpecies(eFishLMBass);
  // These fish come from level data and not from makeFish, so set-up runs as part of opening the
  // level and its errors are collected in setupErrors.
  openLake({{"A", "CLMBass", {{"pos", "30, -3, 30"}}}, {"B", "CLMBass", {{"pos", "33, -3, 30"}}}});
  EXPECT_EQ(setupErrors.getCount(), 0);
  CFish* a = CFish::castFrom(actor("A"));
  CFish* b = CFish::castFrom(actor("B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  placeActor(a, CVector(30, -3, 30));
  placeActor(b, CVector(33, -3, 30));
  // Equal ranks do not count as larger, so neither fish gives way to the other.
  EXPECT_FALSE(a->hasLargerFishNearby());
  EXPECT_FALSE(b->hasLargerFishNearby());
  // Raising one rank is enough to change the answer for fish 3 ft apart. The search returns the
  // hooked-fish interface, hence the cast for the comparison.
  b->dominanceRank = 3;
  EXPECT_EQ(a->findLargerFishNearby(), static_cast<IHookedFish*>(b));
}

TEST(FishRegistrations, GameplayTablesAddUp) {
  int32_t fishCount = 0;
  const SStartupRegistration* fish = getFishRegistrations(fishCount);
  // The base class comes first and the spawner last, which leaves entries 1 to 13 for the thirteen
  // species.
  ASSERT_EQ(fishCount, 15);
  EXPECT_STREQ(fish[0].name, "CFish");
  EXPECT_STREQ(fish[13].name, "CEel");
  EXPECT_STREQ(fish[14].name, "CFishSpawner");
  int32_t tackleCount = 0;
  getFishingRegistrations(tackleCount);
  // Starts from an empty table, so that registrations left from elsewhere do not disturb the
  // counts.
  installGameplayRegistrations(nullptr, 0);
  installFishingRegistrations();
  installFishRegistrations();
  // Installed twice on purpose: the total below has to hold the fish once.
  installFishRegistrations();
  int32_t count = 0;
  const SStartupRegistration* all = getGameplayRegistrations(count);
  ASSERT_EQ(count, tackleCount + fishCount);
  EXPECT_STREQ(all[0].name, "CLine");
  // The tables are appended in the order of installation, so the first fish entry sits right
  // behind the last tackle entry.
  EXPECT_STREQ(all[tackleCount].name, "CFish");
  // Leaves the shared table empty again, and an empty table is reported as a null pointer.
  installGameplayRegistrations(nullptr, 0);
  EXPECT_EQ(getGameplayRegistrations(count), nullptr);
}

TEST_F(FishActorTest, ScriptMethods) {
  const struct {
    const char* declaration;
    const char* text;
  } cases[] = {
      {"float getFishWeight()", "CFish::getFishWeight - called on NULL object"},
      {"int getFishSize()", "CFish::getFishSize - called on NULL object"},
      {"string getFishSpecies()", "CFish::getFishSpecies - called on NULL object"},
      {"int getFishType()", "CFish::getFishType - called on NULL object"},
      {"void setOnClaimEvent((void(@CFish)) eventFunction)", "CFish::setOnClaimEvent - called on NULL object"},
  };
  for (const auto& c : cases) {
    // The second word carries the object reference, as the valid calls further down show. Zero
    // there is a null object, which has to end in a script error with the method's own text and
    // not in a crash.
    callNativeWords("CFish", c.declaration, {0, 0, 0, 0});
    EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), kMirtoNativeErrorCode) << c.declaration;
    EXPECT_EQ(takeNativeErrorText(), c.text);
  }
  CFish* fish = makeFish(eFishWalleye, CVector(30, -3, 30));
  fish->weight = 3.25f;
  fish->ai.sizeClass = 2;
  const uint32_t ref = getActorScriptRef(fish);
  const uint32_t weight = callNativeWords("CFish", "float getFishWeight()", {0, ref});
  float value = 0;
  // A native result comes back as a raw 32-bit word. Copying the bytes recovers the float, where a
  // cast would convert the integer value of its bit pattern.
  std::memcpy(&value, &weight, 4);
  EXPECT_EQ(value, 3.25f);
  EXPECT_EQ(callNativeWords("CFish", "int getFishSize()", {0, ref}), 2u);
  EXPECT_EQ(callNativeWords("CFish", "int getFishType()", {0, ref}), 9u);
  // The earlier failures must not stick: after valid calls the error code is 0 again.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

TEST_F(FishFrameTest, ACastComingDownIsNoticedAsItEntersTheWindow) {
  CFish* fish = bass();
  heroAngler.lure = &lure;
  // The lure falls 20 ft from the fish at 6 ft a second from 8 ft up.
  float height = 8.0f;
  // A marker for not yet noticed. It ends the loop once replaced, and if the lure were missed it
  // would fail the upper bound below.
  float noticedAt = 1e9f;
  for (int32_t frame = 0; frame < 60 && noticedAt > 1e8f; ++frame) {
    placeActor(&lure, CVector(50, height, 30));
    fish->process(1.0f / 30.0f);
    if (fish->ai.lureNoticed) noticedAt = height;
    // 0.2 ft a frame, so 60 frames cover 12 ft and carry the lure right through the window from 8
    // ft up.
    height -= 6.0f / 30.0f;
  }
  EXPECT_LT(noticedAt, 4.0f);
  // The lure may be at most one frame's fall below the upper edge when noticed, so not under 3.8
  // ft. The extra 1e-4 allows for the rounding of repeated subtraction.
  EXPECT_GT(noticedAt, 4.0f - 6.0f / 30.0f - 1e-4f);
  EXPECT_EQ(fish->getLureOfInterest(), &lure);
}

TEST_F(FishFrameTest, EightFishOfFourSpeciesRunTwoMinutesTheSameWayTwice) {
  for (int32_t species : {int32_t(eFishLMBass), int32_t(eFishWalleye), int32_t(eFishCatfish), int32_t(eFishTrout)}) {
    writeSpecies(species);
  }
  // Seeds the generator before the level opens, because making and setting up the fish already
  // draws from it.
  auto run = [&](uint32_t seed) {
    randomSeed = seed;
    const char* classes[4] = {"CLMBass", "CWalleye", "CCatfish", "CTrout"};
    std::vector<SLevelActor> actors;
    for (int32_t i = 0; i < 8; ++i) {
      const std::string pos = std::to_string(20 + 8 * i) + ", -3, " + std::to_string(20 + 5 * (i % 3));
      // Class and depth mode both cycle with i % 4, so a species keeps one mode: bass 0, walleye
      // 1, catfish 2 and trout 3. The positions spread over x 20 to 76 and z 20, 25 and 30.
      actors.push_back({"F" + std::to_string(i), classes[i % 4], {{"pos", pos}, {"m_depth", std::to_string(i % 4)}}});
    }
    openLake(actors);
    EXPECT_EQ(setupErrors.getCount(), 0);
    std::vector<CFish*> fish;
    for (int32_t i = 0; i < 8; ++i) fish.push_back(CFish::castFrom(actor(("F" + std::to_string(i)).c_str())));
    std::string trace;
    // 120 s at 30 frames a second are 3600 frames.
    for (int32_t frame = 0; frame < 120 * 30; ++frame) {
      for (CFish* f : fish) {
        if (f == nullptr) continue;
        frame_(f);
        // The water's surface is at 0, so this holds the fish below it in each frame and not just
        // at the end.
        EXPECT_LT(f->getPosition().y, 0.0f);
      }
    }
    for (CFish* f : fish) {
      if (f == nullptr) continue;
      const CVector p = f->getPosition();
      trace += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + " " +
               std::to_string(f->getFishState()) + " " + std::to_string(f->surgeValue) + " " +
               std::to_string(f->ai.stamina) + " " + std::to_string(f->ai.lowerSwimHeight) + ";";
    }
    // The final seed also exposes a run that made a different number of draws without that having
    // reached the fish yet.
    trace += std::to_string(randomSeed);
    // The level is closed so that the second run builds its fish anew instead of continuing with
    // these.
    game->unloadLevel();
    return trace;
  };
  const std::string first = run(4242);
  const std::string second = run(4242);
  EXPECT_EQ(first, second);
}

TEST_F(FishFrameTest, HungerAndTheHookedSound) {
  CFish* fish = bass();
  // The timer has already run out, so only the state decides: 0, 7 and 8 hold hunger back, and
  // swimming lets it through in the same frame.
  fish->ai.hungerTimer = 0.0f;
  for (int32_t state : {0, 7, 8}) {
    fish->ai.fishState = state;
    fish->process(0.0f);
    EXPECT_FALSE(fish->ai.hungry) << state;
  }
  fish->ai.fishState = eFishStateSwimming;
  fish->process(0.0f);
  EXPECT_TRUE(fish->ai.hungry);
  // Hooked and fighting: the sound's next start is drawn at 0.5 to 1 s.
  fish->ai.fishState = eFishStateHooked;
  fish->hookedSoundTimer = 0.0f;
  randomSeed = 17;
  fish->process(0.0f);
  EXPECT_EQ(fish->hookedSoundTimer, firstDraw(17, 0.5f, 1.0f));
  EXPECT_EQ(randomSeed, stateAfterDraws(17, 1));
  // An exhausted fish leaves the expired timer at 0 and makes no draw, so the sound is not
  // scheduled again.
  fish->hookedSoundTimer = 0.0f;
  fish->ai.exhausted = true;
  randomSeed = 17;
  fish->process(0.0f);
  EXPECT_EQ(fish->hookedSoundTimer, 0.0f);
  EXPECT_EQ(randomSeed, 17u);
}

TEST_F(FishActorTest, AStoredSizeStays) {
  writeSpecies(eFishMusky);
  CFish* fish = makeFish(eFishMusky, CVector(30, -3, 30));
  const float tuning[3] = {0.2f, 0.3f, 0.9f};
  // The values are chosen to differ from what set-up would compute: a class 3 fish would get 0.6
  // as its third tuning value, not 0.9. The scale agrees with the other two, as 3.4 / 1.25 = 2.72.
  fish->setFromRecord(eFishMusky, 27.5f, 61.0f, tuning, 0.9f, 3.4f, 1.25f, 2.72f);
  fish->ai.sizeClass = 3;
  ASSERT_TRUE(setUp(fish)) << setupError.c_str();
  EXPECT_EQ(fish->weight, 27.5f);
  EXPECT_EQ(fish->length, 3.4f);
  EXPECT_EQ(fish->ai.maxStamina, 61.0f);
  EXPECT_EQ(fish->ai.stamina, 61.0f);
  // The stored extent is kept even though set-up loads a model it could measure.
  EXPECT_EQ(fish->modelExtent, 1.25f);
  EXPECT_EQ(fish->modelScale, 2.72f);
  EXPECT_EQ(fish->getTuningValue(0), 0.2f);
  EXPECT_EQ(fish->getTuningValue(1), 0.3f);
  EXPECT_EQ(fish->getTuningValue(2), 0.9f);
}

namespace {
// Stands in for a spawner and notes the animals reported to it, in order, so that a repeated
// report would show as a second entry.
struct SRecordingSpawner : IAnimalSpawner {
  void animalRemoved(CActorBase* animal) override { removed.push_back(animal); }
  std::vector<CActorBase*> removed;
};
}  // namespace

TEST_F(FishActorTest, DespawnTellsTheSpawnerOnceAndAsksForDeletion) {
  SRecordingSpawner spawner;
  CFish* fish = makeFish(eFishTrout, CVector(30, -3, 30));
  fish->spawner = &spawner;
  // The fish is still readable after this call, since despawn requests the deletion through a flag
  // and does not carry it out.
  fish->despawn();
  ASSERT_EQ(spawner.removed.size(), 1u);
  EXPECT_EQ(spawner.removed[0], fish);
  // The link is cut after the report, so the fish holds no pointer through which it could report
  // again.
  EXPECT_EQ(fish->spawner, nullptr);
  EXPECT_NE(fish->getFlags() & kActorFlagDeleteRequested, 0u);
}

TEST_F(FishActorTest, TheRegistrationLendsTheCareerItsWeights) {
  // 0.5 + (4 - 0.5) x 0.25 x 2 for a bass; 2 + 13 x 0.5 for a catfish.
  ASSERT_NE(getCareerHooks().fishWeightFromFactor, nullptr);
  EXPECT_FLOAT_EQ(getCareerHooks().fishWeightFromFactor(eFishLMBass, 0.25f), 2.25f);
  // 0.25 is half way to the middle factor of 0.5, which gives the 0.5 in the formula: 2 + 6.5 =
  // 8.5 lb.
  EXPECT_FLOAT_EQ(getCareerHooks().fishWeightFromFactor(eFishCatfish, 0.25f), 8.5f);
}
