/*
 * Checks the investigate and lure goals on one fish. Many checks call a goal's methods directly,
 * so that the fish does not move between placing and measuring; others run fishFrame to see one
 * goal hand over to the next. openOne has to run first, as it fills f and c; startLure then puts a
 * lure goal in place and enters it. A goal pointer dies when the fish's goal list is replaced, so
 * after that the results are read from the fish, the controller, the lure or the camera view.
 */
#include "fish/lure_goal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fish/fish_lure_investigation.h"
#include "fish/fish_test_fixture.h"
#include "base/math/random.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/profile.h"
#include "fishing/lure.h"
#include "world/portal_set.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

// Another fish on the line.
class CHookedStub final : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return 1.0f; }
  float getStamina() const override { return 1.0f; }
  bool isExhausted() const override { return false; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return CVector(0, 0, 0); }
  CVector getMouthPosition() const override { return CVector(0, 0, 0); }
  CVector getSwimDirection() const override { return CVector(0, 0, 0); }
  void setLineHeld(bool held) override {}
  float getTopHeight() const override { return 0.0f; }
  void moveKeepingOrientation(const CVector& position) override {}
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull& pull) override {}
};

void place(CActorBase* a, const CVector& p, float yaw = 0.0f) {
  const CEulerAngles angles(0.0f, yaw, 0.0f);
  a->moveToEuler(&p, &angles);
}

class FishLureTest : public CFishLakeTest {
 protected:
  void SetUp() override {
    CFishLakeTest::SetUp();
    // Species 2 (the test fish) rates this lure 5 in arcade mode; the
    // speed classes 0 to 3 add 0, 1, 2 and 3.
    std::memset(item.speciesRatings, 0, sizeof item.speciesRatings);
    item.speciesRatings[2] = 5;
    const int32_t bonus[4] = {0, 1, 2, 3};
    std::memcpy(item.conditionBonus, bonus, sizeof bonus);
    item.tackleModifier = 0;
    lure.setLureItem(&item);
  }
  void TearDown() override {
    fishGameView().mode = eCameraStandard;
    CFishLakeTest::TearDown();
  }
  void openOne() {
    openLake({{"Fish", "CLMBass", {{"pos", "30, -3, 30"}}}});
    f = fish("Fish");
    ASSERT_NE(f, nullptr);
    c = &f->controller();
    f->lure = &lure;
    home = CVector(30, -3, 30);
    place(f, home);
  }
  CFishInvestigateGoal* investigate() {
    return dynamic_cast<CFishInvestigateGoal*>(c->goal(c->findGoalIndex(eGoalFishInvestigate)));
  }
  CLureGoal* startLure() {
    // Adding the goal does not enter it. The steps go in this order because clearing the old goals
    // resets lureNoticed, and the lure goal's desirability is 0 while that flag is false.
    f->startLureGoal();
    f->ai.lureNoticed = true;  // the replaced goals' exits cleared it
    c->think(0.0f);            // enters the lure goal
    return dynamic_cast<CLureGoal*>(c->getCurrentGoalOfType(eGoalLure));
  }

  CItemLure item;
  CLure lure;
  CTestFish* f = nullptr;
  CFishAiController* c = nullptr;
  CVector home;
};

TEST_F(FishLureTest, EstimatedFiftyFeetIsRefusedByDesirabilityButEnteredByEnter) {
  openOne();
  place(&lure, home + CVector(48, 0, 0));
  // fastLength is an estimate: 48 ft reads as exactly 50 here, the distance at which the goal is
  // expected to refuse.
  ASSERT_EQ((lure.getPosition() - home).fastLength(), 50.0f);
  CFishInvestigateGoal* g = investigate();
  EXPECT_EQ(g->getDesirability(), 0.0f);
  EXPECT_FALSE(f->ai.lureNoticed);
  // Seeding twice with 77 makes the draw here and the one inside enter the same, so the timer can
  // be compared exactly. enter draws it even though getDesirability has just refused the distance.
  randomSeed = 77;
  const float expected = fRand(4.0f, 10.0f);
  randomSeed = 77;
  f->ai.interestTimer = 0.0f;
  g->enter();
  EXPECT_EQ(f->ai.interestTimer, expected);
  // 47 ft is within range.
  place(&lure, home + CVector(47, 0, 0));
  EXPECT_EQ(g->getDesirability(), 7.0f);
  EXPECT_TRUE(f->ai.lureNoticed);
}

TEST_F(FishLureTest, LongerInterestAtDifficultyOne) {
  openOne();
  PlayerProfile profile;
  profile.difficulty = 1;
  // The profile is a local, so the global pointer has to go back before the test ends. EXPECT
  // failures do not return early, so the restore is still reached.
  PlayerProfile* saved = gPlayerProfile;
  gPlayerProfile = &profile;
  place(&lure, home + CVector(10, 0, 0));
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    randomSeed = seed;
    investigate()->enter();
    EXPECT_GE(f->ai.interestTimer, 8.0f);
    EXPECT_LT(f->ai.interestTimer, 25.0f);
  }
  gPlayerProfile = saved;
}

TEST_F(FishLureTest, InterestFallsByTheBiteRatingOverSeven) {
  openOne();
  place(&lure, home + CVector(10, 0, 0));
  struct Case {
    float retrieveSpeed;
    int32_t sizeClass;
    int32_t rating;  // 5 + speed class - presentation
  } cases[] = {
      {3.6f, 1, 8}, {3.5f, 2, 7}, {1.75f, 1, 6}, {0.0f, 1, 5}, {2.0f, 3, 6}, {2.0f, 4, 5},
  };
  for (const Case& k : cases) {
    angler.retrieveSpeed = k.retrieveSpeed;
    f->ai.sizeClass = k.sizeClass;
    CFishInvestigateGoal* g = investigate();
    ASSERT_GT(g->getDesirability(), 0.0f);
    f->ai.interestTimer = 5.0f;
    g->update(0.5f);
    // In the first case 5 plus 3 for the fastest speed class is 8, so half a second takes 8 / 7 *
    // 0.5 = 0.571 and leaves about 4.429.
    EXPECT_FLOAT_EQ(f->ai.interestTimer, 5.0f - float(k.rating) / 7.0f * 0.5f) << k.retrieveSpeed << " " << k.sizeClass;
  }
  // A rating of 0 never runs the interest down.
  item.speciesRatings[2] = 0;
  angler.retrieveSpeed = 0.0f;
  f->ai.sizeClass = 1;
  f->ai.interestTimer = 5.0f;
  investigate()->update(0.5f);
  EXPECT_EQ(f->ai.interestTimer, 5.0f);
}

// The lure score is the bite rating the interest runs down by; a lure the
// fish cannot have scores 0.
TEST_F(FishLureTest, LureScoreIsTheBiteRatingOfALureTheFishCanHave) {
  openOne();
  place(&lure, home + CVector(10, 0, 0));
  CLureGoal* g = startLure();
  ASSERT_NE(g, nullptr);
  struct Case {
    float retrieveSpeed;
    int32_t sizeClass;
    int32_t score;  // 5 + speed class - presentation
  } cases[] = {{3.6f, 1, 8}, {1.75f, 1, 6}, {0.0f, 1, 5}, {2.0f, 4, 5}};
  for (const Case& k : cases) {
    angler.retrieveSpeed = k.retrieveSpeed;
    f->ai.sizeClass = k.sizeClass;
    EXPECT_EQ(g->scoreLure(&lure), k.score) << k.retrieveSpeed << " " << k.sizeClass;
  }
  EXPECT_EQ(g->scoreLure(nullptr), 0);
  // Each refusal is undone before the next one is set, so a score of 0 has a single cause.
  lure.snagged = true;
  EXPECT_EQ(g->scoreLure(&lure), 0);
  lure.snagged = false;
  CHookedStub other;
  lure.hookedFish = &other;
  EXPECT_EQ(g->scoreLure(&lure), 0);
  lure.hookedFish = nullptr;
  CLure bare;
  EXPECT_EQ(g->scoreLure(&bare), 0);
}

TEST_F(FishLureTest, ThreatOrClaimedLureEndsInterest) {
  openOne();
  place(&lure, home + CVector(10, 0, 0));
  CFishInvestigateGoal* g = investigate();
  ASSERT_GT(g->getDesirability(), 0.0f);
  c->threatFlag = true;
  EXPECT_EQ(g->getDesirability(), 0.0f);
  EXPECT_FALSE(f->ai.lureNoticed);
  c->threatFlag = false;
  lure.claimedByFish = true;
  EXPECT_EQ(g->getDesirability(), 0.0f);
  lure.claimedByFish = false;
  place(&lure, home + CVector(10, 4.0f, 0));  // out of the water
  EXPECT_EQ(g->getDesirability(), 0.0f);
}

TEST_F(FishLureTest, InterestRunningOutHandsTheFishToTheLureGoal) {
  openOne();
  place(&lure, home + CVector(10, 0, 0));
  angler.retrieveSpeed = 1.0f;
  f->fishFrame(kDt);  // enters the investigation
  ASSERT_NE(c->getCurrentGoalOfType(eGoalFishInvestigate), nullptr);
  // One 1/30 s frame at a rating of 5 takes 5 / 7 / 30 = 0.024 from the timer, so 0.01 s runs out
  // within the next frame.
  f->ai.interestTimer = 0.01f;
  f->fishFrame(kDt);  // the update deletes its own goal
  ASSERT_EQ(c->goalCount(), 1);
  EXPECT_EQ(c->goal(0)->getType(), eGoalLure);
  // No goal is current yet: the lure goal is in the list but is entered on the following frame,
  // which is when the lure becomes claimed.
  EXPECT_EQ(c->currentGoal, -1);
  EXPECT_EQ(f->ai.fishState, eFishStateLure);
  EXPECT_TRUE(f->ai.lureNoticed);
  f->fishFrame(kDt);
  EXPECT_NE(c->getCurrentGoalOfType(eGoalLure), nullptr);
  EXPECT_TRUE(lure.claimedByFish);
}

// The distances sit on the limits to pin the strict comparisons: exactly 0.4 ft is not yet a take,
// 0.8 ft no longer a strike and 4.0 ft no longer slow swimming.
TEST_F(FishLureTest, TakeAndApproachAnimationsByMouthDistance) {
  openOne();
  struct Case {
    float distance;  // mouth to lure, straight ahead
    int32_t animation;
    bool struck;
  } cases[] = {
      {0.39f, eFishAnimFight, true},
      {0.4f, eFishAnimStrike01, false},
      {0.8f, eFishAnimSlowSwim, false},
      {3.9f, eFishAnimSlowSwim, false},
      {4.0f, eFishAnimNone, false},
  };
  for (const Case& k : cases) {
    // The mouth at z = 0 so that the lure's distance is exact.
    place(f, CVector(30, -3, -f->mouthOffset));
    ASSERT_EQ(f->getMouthPosition().z, 0.0f);
    // A fresh state drops struck and strikePending from the first case; with either left set the
    // lure goal's desirability is 0 and it would not be entered.
    f->ai = SFishAiState();
    place(&lure, CVector(f->getMouthPosition().x, f->getMouthPosition().y, k.distance));
    CLureGoal* g = startLure();
    ASSERT_NE(g, nullptr);
    g->update(kDt);
    EXPECT_EQ(f->ai.currentAnimation, k.animation) << k.distance;
    EXPECT_EQ(f->ai.struck, k.struck) << k.distance;
    EXPECT_EQ(f->ai.strikePending, k.struck) << k.distance;
    if (k.struck) {
      // The fish tells of its take on its next frame: a fight goal in place.
      f->fishFrame(kDt);
      EXPECT_EQ(c->goalCount(), 1);
      EXPECT_EQ(c->goal(0)->getType(), eGoalFight);
      EXPECT_FALSE(lure.claimedByFish);
    }
  }
}

TEST_F(FishLureTest, SwimHeightLimitNearTheSurface) {
  openOne();
  const float r = f->getCapsuleRadius();
  struct Case {
    float across;  // horizontal distance of the lure from the mouth
    float limit;
  } cases[] = {{0.0f, 0.0f}, {0.49f, 0.0f}, {1.25f, -r * 0.75f / 1.5f}, {5.0f, -r}};
  for (const Case& k : cases) {
    place(f, home);
    f->ai = SFishAiState();
    place(&lure, f->getMouthPosition() + CVector(k.across, 2.0f, 0.0f));
    CLureGoal* g = startLure();
    ASSERT_NE(g, nullptr);
    g->update(kDt);
    EXPECT_FLOAT_EQ(g->getSwimHeightLimit(), k.limit) << k.across;
    EXPECT_FLOAT_EQ(c->getLureSwimHeightLimit(), k.limit) << k.across;
  }
}

TEST_F(FishLureTest, EveryGiveUpRestoresTheDefaultGoals) {
  openOne();
  CHookedStub other;
  enum Kind { kSnag, kThreat, kOtherHooked, kOutOfWater };
  for (Kind kind : {kSnag, kThreat, kOtherHooked, kOutOfWater}) {
    place(f, home);
    f->ai = SFishAiState();
    lure.snagged = false;
    lure.hookedFish = nullptr;
    c->threatFlag = false;
    place(&lure, home + CVector(0, 0, 10));
    // The start view 3 differs from both later ones, so the request for 10 on entering and for 8
    // on giving up each show as a change.
    fishGameView().mode = eCameraFishing;
    fishGameView().fishingView = 3;
    CLureGoal* g = startLure();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(lure.claimedByFish);
    EXPECT_EQ(fishGameView().fishingView, 10);
    switch (kind) {
      case kSnag: lure.snagged = true; break;
      case kThreat: c->threatFlag = true; break;
      case kOtherHooked: lure.hookedFish = &other; break;
      // At y 1 the lure is above the surface. The timer is 0 after enter, so the update aims first
      // and takes the new height into lurePoint before testing it.
      case kOutOfWater: place(&lure, home + CVector(0, 4.0f, 10)); break;
    }
    g->update(kDt);  // deletes g
    EXPECT_EQ(c->goalCount(), 5) << kind;
    EXPECT_EQ(c->currentGoal, -1) << kind;
    EXPECT_FALSE(lure.claimedByFish) << kind;
    EXPECT_FALSE(f->ai.lureNoticed) << kind;
    EXPECT_EQ(f->ai.fishState, eFishStateSwimming) << kind;
    EXPECT_EQ(fishGameView().fishingView, 8) << kind;
  }
  // lure outlives the local other, so the pointer is cleared before other goes out of scope.
  lure.hookedFish = nullptr;
}

}  // namespace

namespace {

TEST_F(FishLureTest, ObstacleAheadSendsTheFishAlongItsSurfaceForTwoSeconds) {
  openOne();
  // Nose down just above the lake's floor: the probe 1.5 ft ahead meets it.
  const float ground = gPortalSet->getGroundHeight(30.0f, 5.0f, 30.0f);
  // The fish is 0.8 ft above the floor. Pitched down by 1.2 radians, the 1.5 ft probe drops 1.5 *
  // sin 1.2 = 1.4 ft and so meets it.
  const CVector p(30, ground + 0.8f, 30);
  const CEulerAngles down(1.2f, 0.0f, 0.0f);
  f->moveToEuler(&p, &down);
  place(&lure, CVector(30, -3, 45));
  CLureGoal* g = startLure();
  ASSERT_NE(g, nullptr);
  CVector forward;
  orientToDelta(forward, down);
  CVector normal(0, 0, 0);
  ASSERT_TRUE(fishSegmentHits(p, p + forward * 1.5f, f, 0, "CSnagVol", &normal));
  // The floor slopes here; a tight tolerance keeps the short step from
  // counting as arrived at once.
  ASSERT_GT(CVector(0, 1, 0).crossProduct(normal).length(), 0.01f);
  c->arrivalTolerance = 0.01f;
  g->update(kDt);
  ASSERT_TRUE(g->avoiding);
  EXPECT_EQ(g->reAimTimer, 2.0f);
  const CVector expected = p + CVector(0, 1, 0).crossProduct(normal) * 3.0f;
  EXPECT_EQ(c->targetPoint, expected);
  // The avoidance holds for two seconds, then the fish re-aims at the lure.
  f->ai.followingCurve = false;
  // 59 ticks of 1/30 s use 1.967 of the 2 s, which stays clear of rounding at the end; the longer
  // tick after the loop then clamps the timer to 0.
  for (int32_t i = 0; i < 59; ++i) {
    g->tick(kDt);
    g->update(kDt);
    ASSERT_TRUE(g->avoiding) << i;
  }
  g->tick(0.1f);
  // The probe is skipped while avoiding is still set, so this update just ends the avoidance
  // although the floor is still ahead; aiming at the lure is left to the update after it.
  g->update(kDt);
  EXPECT_FALSE(g->avoiding);
}

}  // namespace
