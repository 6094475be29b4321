// The fish's motion rules on their own: the animation tables from a name
// lookup, the swim weights and their rate, the swim speed factors, moveTo's
// height limits, the snag segment, the slide along a volume and the world
// collision cut-off.

#include "fish/fish_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "characters/animal.h"
#include "fish/fish.h"

namespace {

/// A skeleton that has the named animations at the given indices.
FishAnimationLookup lookupOf(const std::map<std::string, int32_t>& names) {
  // The lambda holds its own copy of the map, so the lookup stays usable after the temporary map
  // passed by a caller is gone. A name that is not in the map gives -1, which the tests below
  // expect to find in the tables.
  return [names](const char* name) {
    const auto it = names.find(name);
    return it != names.end() ? it->second : -1;
  };
}

// Motion is the outermost index and direction the innermost, so all cells of one motion lie next
// to each other. The loop over motion 2 further down depends on this order.
int32_t swimCell(int32_t motion, int32_t variant, int32_t direction) {
  return (motion * kFishSwimVariants + variant) * kFishSwimDirections + direction;
}

}  // namespace

TEST(FishMotionTables, AnimationTableHoldsTheNamedIndicesAndMinusOneForMissingNames) {
  const auto lookup = lookupOf({{"Idle", 5}, {"SlowSwim", 7}, {"FastSwim", 9}, {"Feed_Surface", 30}, {"Nibble", 3}});
  int16_t table[kFishAnimationTableSize];
  fishBuildAnimationTable(lookup, table);
  // The first five entries must find their names; the last three belong to names the lookup does
  // not have and must hold -1.
  const struct {
    int32_t entry;
    int16_t index;
  } cases[] = {{0, 5}, {1, 7}, {2, 9}, {24, 3}, {27, 30}, {3, -1}, {14, -1}, {26, -1}};
  for (const auto& c : cases) EXPECT_EQ(table[c.entry], c.index) << "entry " << c.entry;
  // The named entries the motion code picks.
  EXPECT_STREQ(fishAnimationTableNames[eFishEntryTurnR], "TurnR");
  EXPECT_STREQ(fishAnimationTableNames[eFishEntrySlowGlide], "Slow_Glide");
  // Adding 2 to the first jump entry must reach the third jump, so the jump entries have to stay
  // consecutive in the name table.
  EXPECT_STREQ(fishAnimationTableNames[eFishEntryJumpFirst + 2], "Jump_03");
  EXPECT_STREQ(fishAnimationTableNames[eFishEntryFightSwim], "FightSwim");
}

TEST(FishMotionTables, SwimTableNamesEveryVariantAlikeAndLeavesMotionTwoEmpty) {
  // "FastSwim" is left out although its left turn is present, to show that each cell is looked up
  // under its own full name.
  const auto lookup = lookupOf({{"SlowSwim", 1},
                                {"SlowSwimTurnRight", 2},
                                {"SlowSwimTurnLeft", 3},
                                {"FastSwimTurnLeft", 4},
                                {"Jump", 6},
                                {"Strike_02", 8},
                                {"NibbleTurnRight", 11}});
  int16_t table[kFishSwimTableSize];
  fishBuildSwimTable(lookup, table);
  EXPECT_EQ(kFishSwimTableSize, 756);
  // Three variants spread over the range stand for the rest: the variant picks a cell but must not
  // change the name looked up.
  for (int32_t variant : {0, 7, 13}) {
    EXPECT_EQ(table[swimCell(0, variant, 0)], 1);
    EXPECT_EQ(table[swimCell(0, variant, 1)], 1);
    // Direction 2 takes the "TurnRight" suffix and direction 3 "TurnLeft"; directions 0, 1, 4 and
    // 5 use the plain motion name.
    EXPECT_EQ(table[swimCell(0, variant, 2)], 2);
    EXPECT_EQ(table[swimCell(0, variant, 3)], 3);
    EXPECT_EQ(table[swimCell(0, variant, 4)], 1);
    EXPECT_EQ(table[swimCell(0, variant, 5)], 1);
    EXPECT_EQ(table[swimCell(1, variant, 0)], -1);  // no plain "FastSwim" here
    EXPECT_EQ(table[swimCell(1, variant, 3)], 4);
    EXPECT_EQ(table[swimCell(3, variant, 0)], 6);
    EXPECT_EQ(table[swimCell(6, variant, 5)], 8);
    // Motion 8 repeats "Nibble".
    EXPECT_EQ(table[swimCell(7, variant, 2)], 11);
    EXPECT_EQ(table[swimCell(8, variant, 2)], 11);
  }
  // The half-open range runs from the first cell of motion 2 up to the first cell of motion 3, so
  // every variant and direction is checked.
  for (int32_t cell = swimCell(2, 0, 0); cell < swimCell(3, 0, 0); ++cell) EXPECT_EQ(table[cell], -1);
  char buffer[64];
  // A null name is the answer both for motion 2, which has no animation, and for motion 9 below,
  // so callers must test the result before using it.
  EXPECT_EQ(fishSwimTableName(2, 0, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(fishSwimTableName(5, 3, buffer, sizeof buffer), "Fast_GlideTurnLeft");
  EXPECT_EQ(fishSwimTableName(9, 0, buffer, sizeof buffer), nullptr);
}

TEST(FishMotionTables, IdleTableIsSevenWordsWithIdleFirst) {
  int32_t table[kFishIdleTableSize];
  fishBuildIdleTable(lookupOf({{"Idle", 12}}), table);
  EXPECT_EQ(table[0], 12);
  for (int32_t i = 1; i < kFishIdleTableSize; ++i) EXPECT_EQ(table[i], -1);
  // Building again over the same array shows that a missing name overwrites the earlier 12 with -1
  // instead of leaving it there.
  fishBuildIdleTable(lookupOf({}), table);
  EXPECT_EQ(table[0], -1);
}

TEST(FishMotionTables, AiAnimationsMapToTheirTableEntriesByName) {
  EXPECT_EQ(fishTableEntryOf(eFishAnimSlowSwim), 1);
  EXPECT_EQ(fishTableEntryOf(eFishAnimFastSwim), 2);
  EXPECT_EQ(fishTableEntryOf(eFishAnimTurnLFast), 5);
  EXPECT_EQ(fishTableEntryOf(eFishAnimFightSwim), 10);
  EXPECT_EQ(fishTableEntryOf(eFishAnimStrike01), 22);
  EXPECT_EQ(fishTableEntryOf(eFishAnimFeedSurface), 27);
  // The none value and the count are not real animations, so both must give -1 and not an index
  // into the table.
  EXPECT_EQ(fishTableEntryOf(eFishAnimNone), -1);
  EXPECT_EQ(fishTableEntryOf(eFishAnimCount), -1);
}

TEST(FishMotionWeights, SpeedRatioGivesTheSlowAndFastWeights) {
  // Between ratios 0.3 and 0.55 the blend is linear: 0.35 gives (0.35 - 0.3) / 0.25 = 0.2 fast and
  // 0.8 slow. Outside that span it stays at one end, and the slow flag forces all slow even at
  // 0.9.
  const struct {
    float ratio;
    bool slow;
    float slowWeight, fastWeight;
  } cases[] = {{0.0f, false, 1.0f, 0.0f},  {0.3f, false, 1.0f, 0.0f}, {0.425f, false, 0.5f, 0.5f},
               {0.55f, false, 0.0f, 1.0f}, {0.9f, false, 0.0f, 1.0f}, {0.9f, true, 1.0f, 0.0f},
               {0.35f, false, 0.8f, 0.2f}};
  for (const auto& c : cases) {
    // Starting at -1, outside the range of valid weights, makes an output that was never written
    // fail the checks.
    float s = -1.0f, f = -1.0f;
    fishSwimWeightTargets(c.ratio, c.slow, s, f);
    EXPECT_NEAR(s, c.slowWeight, 1e-5f) << c.ratio;
    EXPECT_NEAR(f, c.fastWeight, 1e-5f) << c.ratio;
  }
}

TEST(FishMotionWeights, StoredWeightMovesAtMostTwoPerSecond) {
  // The largest step is 2 * 0.1 = 0.2, so the weight gets from 1.0 only to 0.8.
  EXPECT_NEAR(fishStepSlowWeight(1.0f, 0.0f, 0.1f), 0.8f, 1e-6f);
  EXPECT_NEAR(fishStepSlowWeight(0.0f, 1.0f, 0.25f), 0.5f, 1e-6f);
  EXPECT_NEAR(fishStepSlowWeight(0.4f, 0.5f, 1.0f), 0.5f, 1e-6f);  // arrives, never overshoots
  // Half a second takes the blend from all slow to all fast.
  float w = 1.0f;
  // Each step is 2 / 30, so 15 of them add up to exactly the full range of 1.
  for (int32_t i = 0; i < 15; ++i) w = fishStepSlowWeight(w, 0.0f, 1.0f / 30.0f);
  EXPECT_NEAR(w, 0.0f, 1e-5f);
}

TEST(FishMotionWeights, SlowSwimAtFrameTenHandsOverToFastSwimAtFrameFifteen) {
  // The mirrored phase: 1 - 10 / 40 of the fast swim's 20 frame steps.
  EXPECT_FLOAT_EQ(gaitPartnerStartFrame(10.0f, 41, 21), 15.0f);
  // The same rule backwards: 1 - 15 / 20 leaves 0.25 of the slow swim's 40 frame steps, which is
  // frame 10.
  EXPECT_FLOAT_EQ(gaitPartnerStartFrame(15.0f, 21, 41), 10.0f);
}

TEST(FishMotionSpeed, FightTriplesAndASurgeOfOneAndAHalfHalves) {
  const float normal = fishSwimSpeedFactor(0.0f, false);
  EXPECT_FLOAT_EQ(normal, 3.75f);
  EXPECT_FLOAT_EQ(fishSwimSpeedFactor(0.0f, true), 3.0f * normal);
  EXPECT_FLOAT_EQ(fishSwimSpeedFactor(1.5f, false), 0.5f * normal);
  // The surge never takes more than 65 percent.
  EXPECT_FLOAT_EQ(fishSwimSpeedFactor(3.0f, false), 0.35f * normal);
}

TEST(FishMotionHeights, MoveToKeepsEachKindOfFishInItsWater) {
  SFishHeightRules base;
  base.surface = 0.0f;
  base.radius = 0.8f;
  base.length = 2.0f;
  base.waterDepth = 10.0f;
  // Each case keeps its own copy of the rules, so the variants derived below cannot affect cases
  // already added.
  struct Case {
    const char* what;
    float height;
    SFishHeightRules rules;
    float expected;
  };
  std::vector<Case> cases;
  // The cap is 0 - 1.5 * 0.8 = -1.2, and -0.5 lies above it, so the fish is pushed down.
  cases.push_back({"swimming stays 1.5 radius under", -0.5f, base, -1.2f});
  cases.push_back({"deep swimming unchanged", -5.0f, base, -5.0f});
  SFishHeightRules tired = base;
  tired.exhausted = true;
  cases.push_back({"exhausted at most 1 ft under", 3.0f, tired, -1.0f});
  cases.push_back({"exhausted may rise to 1 ft under", -0.9f, tired, -1.0f});
  SFishHeightRules hooked = base;
  hooked.hooked = true;
  hooked.waterDepth = 6.0f;
  // The bottom is at -6, and one radius of 0.8 above it gives -5.2.
  cases.push_back({"hooked keeps its radius above the bottom", -7.0f, hooked, -5.2f});
  SFishHeightRules hookedJump = hooked;
  hookedJump.jumping = true;
  cases.push_back({"a jumping hooked fish is not held off the bottom", -7.0f, hookedJump, -7.0f});
  // The bottom lies the depth under the lake's own surface.
  SFishHeightRules hookedLow = hooked;
  hookedLow.surface = -6.5f;
  // The bottom is at -6.5 - 6 = -12.5, so the lowest height is -11.7. Measured from height 0 it
  // would wrongly be -5.2.
  cases.push_back({"hooked under a low surface keeps its radius above that bottom", -13.0f, hookedLow, -11.7f});
  cases.push_back({"hooked under a low surface just above that bottom is unchanged", -11.6f, hookedLow, -11.6f});
  SFishHeightRules lure = base;
  lure.lureState = true;
  lure.lureGoal = true;
  lure.lureHeightLimit = -0.2f;
  cases.push_back({"lure goal caps at its limit", 1.0f, lure, -0.2f});
  SFishHeightRules leap = base;
  leap.leapFlag = true;
  // Half of the length 2 gives -1.0, higher than the ordinary swimming cap of -1.2, so the leap
  // rule replaces that cap.
  cases.push_back({"leap preparation half the length under", 0.5f, leap, -1.0f});
  SFishHeightRules frontEnd = base;
  frontEnd.frontEnd = true;
  cases.push_back({"front-end levels have no surface cap", -0.5f, frontEnd, -0.5f});
  for (const Case& c : cases) {
    // The splash output is required by the call but not checked here; the next test covers it.
    bool splash = true;
    EXPECT_NEAR(fishLimitHeight(c.height, c.rules, splash), c.expected, 1e-5f) << c.what;
  }
}

TEST(FishMotionHeights, LureGoalSplashesOnlyWithinHalfARadiusOfTheSurface) {
  SFishHeightRules lure;
  lure.radius = 1.0f;
  lure.lureState = true;
  lure.lureGoal = true;
  bool splash = false;
  fishLimitHeight(-0.4f, lure, splash);
  EXPECT_TRUE(splash);
  // The flag is still true from the call before, so this also shows that the function clears it.
  fishLimitHeight(-0.6f, lure, splash);
  EXPECT_FALSE(splash);
  lure.lureGoal = false;
  fishLimitHeight(-0.1f, lure, splash);
  EXPECT_FALSE(splash);
}

TEST(FishMotionSnag, ShortMovesTestAtLeastOneFootAndStruckFishTheirRadius) {
  EXPECT_FLOAT_EQ(fishSnagSegmentLength(0.2f, false, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(fishSnagSegmentLength(3.0f, false, 2.0f), 3.0f);
  // A struck fish tests 1.25 times its radius: 2.0 gives 2.5 and 0.4 gives 0.5. The last value
  // shows that the one foot minimum does not apply to it.
  EXPECT_FLOAT_EQ(fishSnagSegmentLength(0.2f, true, 2.0f), 2.5f);
  EXPECT_FLOAT_EQ(fishSnagSegmentLength(0.2f, true, 0.4f), 0.5f);
}

TEST(FishMotionSnag, StruckFishSlidesSidewaysTowardTheHeroWithin45Degrees) {
  const CVector move(0.0f, 0.0f, 0.5f);
  CVector step;
  // Head-on into a wall facing -z; the hero to the left (-x).
  ASSERT_TRUE(fishSlideStep(move, CVector(0, 0, -1), CVector(-10, 0, 0), step));
  // The slide keeps the length of the move, 0.5, but turns it along the wall; the hero's side only
  // chooses the sign.
  EXPECT_NEAR(step.x, -0.5f, 1e-5f);
  EXPECT_NEAR(step.y, 0.0f, 1e-5f);
  EXPECT_NEAR(step.z, 0.0f, 1e-5f);
  ASSERT_TRUE(fishSlideStep(move, CVector(0, 0, -1), CVector(10, 0, 3), step));
  EXPECT_NEAR(step.x, 0.5f, 1e-5f);
  // 40 degrees off the reversed move still slides; 50 does not.
  const float a40 = 40.0f * 3.14159265f / 180.0f, a50 = 50.0f * 3.14159265f / 180.0f;
  // At angle zero this normal would point straight against the move; the sine turns it sideways by
  // the given angle.
  EXPECT_TRUE(fishSlideStep(move, CVector(std::sin(a40), 0, -std::cos(a40)), CVector(1, 0, 0), step));
  EXPECT_FALSE(fishSlideStep(move, CVector(std::sin(a50), 0, -std::cos(a50)), CVector(1, 0, 0), step));
  // A volume's top struck from above is no wall to slide along.
  EXPECT_FALSE(fishSlideStep(CVector(0, -0.5f, 0), CVector(0, 1, 0), CVector(1, 0, 0), step));
}

TEST(FishMotionCollision, UnderWaterBeyondEightyFeetByTheEstimateSkipsTheWorld) {
  // The camera shares the height of 5 with the fish positions, so each distance is simply the x or
  // z offset.
  const CVector camera(0, 5, 0);
  EXPECT_FALSE(fishSkipsWorldCollision(CVector(70, 5, 0), camera, true));
  // 79 ft is estimated above 80 and already counts as farther.
  EXPECT_TRUE(fishSkipsWorldCollision(CVector(79, 5, 0), camera, true));
  EXPECT_TRUE(fishSkipsWorldCollision(CVector(0, 5, 120), camera, true));
  // At the surface the fish always collides.
  EXPECT_FALSE(fishSkipsWorldCollision(CVector(0, 5, 120), camera, false));
  // 64 ft (a power of four squared) is estimated exactly.
  EXPECT_FALSE(fishSkipsWorldCollision(CVector(64, 5, 0), camera, true));
}
