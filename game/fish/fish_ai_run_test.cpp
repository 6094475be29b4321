// A whole road from interest to the angler's feet on the fish lake: a fish
// investigates a lure 20 ft away, takes it, fights on the hook until its
// stamina is gone and is reeled in within 15 ft of the angler.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fish/fight_goal.h"
#include "fish/fish_test_fixture.h"
#include "base/math/random.h"
#include "core/item.h"
#include "fishing/lure.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr int32_t kMaxFrames = 30 * 180;
constexpr float kReelStep = 0.5f;  // feet a frame the angler draws a worn-out fish

struct SRun {
  bool investigated = false;
  int32_t takeFrame = -1;
  int32_t exhaustedFrame = -1;
  int32_t inFrame = -1;
  CVector finalPosition{0, 0, 0};
};

class FishRunTest : public CFishLakeTest {
 protected:
  SRun runOnce(uint32_t seed) {
    SRun run;
    openLake({{"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}},
              {"Hero", "CTestProp", {{"pos", "30, 0, 95"}}},
              {"Fish", "CLMBass", {{"pos", "30, -3, 30"}}}});
    CTestFish* f = fish("Fish");
    CActorBase* hero = actor("Hero");
    makeHero(hero);
    CItemLure item;
    std::memset(item.speciesRatings, 0, sizeof item.speciesRatings);
    item.speciesRatings[2] = 5;
    const int32_t bonus[4] = {0, 30, 0, 0};  // a slow retrieve the fish loves
    std::memcpy(item.conditionBonus, bonus, sizeof bonus);
    item.tackleModifier = 0;
    CLure lure;
    lure.setLureItem(&item);
    const CVector lurePos(30, -3, 50);
    const CEulerAngles zero(0, 0, 0);
    lure.moveToEuler(&lurePos, &zero);
    f->lure = &lure;
    f->leapsAllowed = false;
    f->ai.maxStamina = 2.0f;
    f->ai.stamina = 2.0f;
    angler.retrieveSpeed = 1.0f;
    angler.tension = 0.0f;
    randomSeed = seed;
    for (int32_t frame = 0; frame < kMaxFrames; ++frame) {
      f->fishFrame(kDt);
      CFishAiController& c = f->controller();
      if (c.getCurrentGoalOfType(eGoalFishInvestigate) != nullptr) run.investigated = true;
      if (run.takeFrame < 0 && f->ai.struck) {
        run.takeFrame = frame;
        // The angler sets the hook and keeps the line tight.
        f->ai.hookSet = true;
        lure.setHookedFish(f);
        angler.tension = 0.8f;
      }
      if (f->ai.exhausted) {
        if (run.exhaustedFrame < 0) run.exhaustedFrame = frame;
        CVector toHero = hero->getPosition() - f->getPosition();
        toHero.y = 0.0f;
        const float h = toHero.length();
        if (h <= CFightGoal::kDrawInDistance) {
          run.inFrame = frame;
          break;
        }
        toHero.normalize();
        f->moveKeepingOrientation(f->getPosition() + toHero * kReelStep);
      }
    }
    run.finalPosition = f->getPosition();
    lure.setHookedFish(nullptr);
    game->unloadLevel();
    return run;
  }
};

TEST_F(FishRunTest, InvestigatesTakesFightsAndIsDrawnIn) {
  const SRun first = runOnce(1234);
  EXPECT_TRUE(first.investigated);
  ASSERT_GE(first.takeFrame, 0);
  ASSERT_GT(first.exhaustedFrame, first.takeFrame);
  ASSERT_GT(first.inFrame, first.exhaustedFrame);
  // The same seed gives the same run.
  const SRun second = runOnce(1234);
  EXPECT_EQ(second.takeFrame, first.takeFrame);
  EXPECT_EQ(second.exhaustedFrame, first.exhaustedFrame);
  EXPECT_EQ(second.inFrame, first.inFrame);
  EXPECT_EQ(second.finalPosition, first.finalPosition);
}

}  // namespace
