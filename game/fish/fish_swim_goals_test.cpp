/*
 * Runs the school and swim goals on fish in a small test lake, mostly by calling enter, update and
 * exit directly rather than through the controller's choice of goals. The fixture places one
 * territory and a chosen number of fish of one species, close enough together to find each other.
 * The tests then follow a school through founding, joining, catching up, leaving and losing its
 * leader, reading the results from the fish's AI state and its controller. The last ones check the
 * swim goal's budget and the territory's polygon list.
 */
#include "fish/fish_swim_goals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_node.h"
#include "fish/fish_test_fixture.h"
#include "ai/nav_mesh.h"

namespace {

// Moves the actor at once, without swimming, so that a test can choose its distance from a slot.
void place(CActorBase* a, const CVector& p, float yaw = 0.0f) {
  const CEulerAngles angles(0.0f, yaw, 0.0f);
  a->moveToEuler(&p, &angles);
}

class FishSchoolTest : public CFishLakeTest {
 protected:
  // A territory over the lake and fish a few feet apart.
  void openFish(int32_t count) {
    std::vector<SLevelActor> actors = {{"Territory", "CTerritoryNode", {{"pos", "50, -5, 50"}}}};
    for (int32_t i = 0; i < count; ++i) {
      // Ten fish to a row, 2 ft apart: fish 0 stands at (20, -5, 20), fish 1 at (22, -5, 20) and
      // fish 11 at (22, -5, 22). All lie well inside the 100 ft joining radius.
      const std::string pos = std::to_string(20 + 2 * (i % 10)) + ", -5, " + std::to_string(20 + 2 * (i / 10));
      actors.push_back({"Fish" + std::to_string(i), "CLMBass", {{"pos", pos}}});
    }
    openLake(std::move(actors));
  }
  CTestFish* fishAt(int32_t i) { return fish(("Fish" + std::to_string(i)).c_str()); }
  CSchoolGoal* school(int32_t i) { return findSchoolGoal(fishAt(i)); }
};

TEST_F(FishSchoolTest, LeaderCarriesAMarkerAndTakesAtMost19Followers) {
  openFish(1);
  CSchoolGoal* lead = school(0);
  ASSERT_NE(lead, nullptr);
  lead->enter();
  CTestFish* f = fishAt(0);
  ASSERT_TRUE(f->ai.schoolLeader);
  auto* marker = asAINode(dynamic_cast<CActorBase*>(f->ai.schoolMarker.get()));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->type, 0xCDCDCDC9u);
  EXPECT_EQ(marker->getPosition(), f->getPosition());
  EXPECT_EQ(lead->slotIndex, 0);
  // Slot 0 is the leader's; a preferred free slot is given, then the first free.
  EXPECT_EQ(lead->claimSlot(5, false), 5);
  // Slot 0 is taken by the leader, so the wish is passed over and the first free slot is 1. Both
  // questions use take false and leave all slots free for the loop below.
  EXPECT_EQ(lead->claimSlot(0, false), 1);
  for (int32_t i = 1; i <= 19; ++i) EXPECT_EQ(lead->claimSlot(-1, true), i) << i;
  // The leader now counts 19 followers, so a twentieth is refused.
  EXPECT_EQ(lead->claimSlot(-1, true), -1);
  EXPECT_TRUE(lead->releaseSlot(7));
  // The slot given back is the only free one, which shows that the release both freed it and
  // lowered the count.
  EXPECT_EQ(lead->claimSlot(-1, true), 7);
  EXPECT_FALSE(lead->releaseSlot(20));
}

TEST_F(FishSchoolTest, FollowerJoinsTheNearestLeaderAndCatchesUp) {
  openFish(2);
  CTestFish* leader = fishAt(0);
  CTestFish* follower = fishAt(1);
  school(0)->enter();
  ASSERT_TRUE(leader->ai.schoolLeader);
  CSchoolGoal* g = school(1);
  g->enter();
  EXPECT_FALSE(follower->ai.schoolLeader);
  EXPECT_EQ(g->getLeader(), leader);
  EXPECT_EQ(g->slotIndex, 1);
  // The same field means different things: slot 1 for the follower above, one follower here.
  EXPECT_EQ(school(0)->slotIndex, 1);  // the leader's follower count
  EXPECT_EQ(leader->controller().arrivalState, kFishArrivalRepick);
  // Far from its slot: one frame moves its curve parameter 0.05 past the leader's.
  leader->ai.curveT = 0.3f;
  leader->ai.newSchoolPoint = true;
  // Slot 1 hangs 1.75 ft below the leader at (20, -5, 20), so the follower is now about 28 ft
  // away, well past the 5 ft limit.
  place(follower, CVector(40, -5, 40));
  g->update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(follower->ai.curveT, 0.35f);
  EXPECT_EQ(follower->ai.currentAnimation, eFishAnimFastSwim);
  EXPECT_TRUE(follower->ai.followingCurve);
  // Within a foot of its slot it keeps the leader's parameter.
  auto* marker = dynamic_cast<CActorBase*>(leader->ai.schoolMarker.get());
  // Exactly on the slot, so the distance is about 0. The parameter falls back from 0.35 to the
  // leader's 0.3 because the step is not kept between updates.
  place(follower, marker->bodyToWorld(CSchoolGoal::kSlotOffsets[1]));
  g->update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(follower->ai.curveT, 0.3f);
  EXPECT_EQ(follower->ai.currentAnimation, eFishAnimSlowSwim);
}

TEST_F(FishSchoolTest, LeavingASlotMovesOutOfTheFormation) {
  openFish(2);
  CTestFish* leader = fishAt(0);
  CTestFish* follower = fishAt(1);
  school(0)->enter();
  CSchoolGoal* g = school(1);
  // The previous slot is the one enter asks for, so setting it chooses the slot under test.
  g->previousSlotIndex = 2;  // offset (7, 0, 0)
  g->enter();
  ASSERT_EQ(g->slotIndex, 2);
  g->exit();
  auto* marker = dynamic_cast<CActorBase*>(leader->ai.schoolMarker.get());
  // From (7, 0, 0), x goes 2 ft further out and y, being 0, goes 1 ft down. The same depth clamp
  // as in exit is applied before comparing.
  CVector expected = marker->bodyToWorld(CVector(9, -1, 0));
  follower->controller().clampToSwimDepth(expected);
  EXPECT_EQ(follower->controller().targetPoint, expected);
  EXPECT_EQ(g->slotIndex, -1);
  EXPECT_EQ(follower->controller().arrivalState, kFishArrivalMoving);
  EXPECT_FALSE(follower->ai.canSchool);
  // The follower has given its slot back, so the leader's count returns to 0.
  EXPECT_EQ(school(0)->slotIndex, 0);
}

TEST_F(FishSchoolTest, AquariumFishAllLead) {
  // The level kind has to be set before the goals are entered, as enter reads it to decide whether
  // to look for a leader.
  fishAiSettings().levelKind = kLevelKindAquarium;
  openFish(3);
  for (int32_t i = 0; i < 3; ++i) {
    school(i)->enter();
    EXPECT_TRUE(fishAt(i)->ai.schoolLeader) << i;
    EXPECT_EQ(school(i)->getLeader(), fishAt(i)) << i;
    // The unchecked curve is followed, though the pick answers false.
    EXPECT_TRUE(fishAt(i)->ai.followingCurve) << i;
    EXPECT_FALSE(school(i)->curveBuilt) << i;
  }
}

TEST_F(FishSchoolTest, NoticedLureBlocksSchooling) {
  openFish(1);
  CTestFish* f = fishAt(0);
  // Set by hand so that the zeros below can come only from the lure and the leap.
  f->ai.canSchool = true;
  EXPECT_EQ(school(0)->getDesirability(), 2.75f);
  f->ai.lureNoticed = true;
  EXPECT_EQ(school(0)->getDesirability(), 0.0f);
  f->ai.lureNoticed = false;
  f->ai.jumping = true;
  EXPECT_EQ(school(0)->getDesirability(), 0.0f);
}

TEST_F(FishSchoolTest, LoneLeaderDissolvesItsSchoolWhenItsTimerEnds) {
  openFish(1);
  CTestFish* f = fishAt(0);
  CSchoolGoal* g = school(0);
  g->enter();
  // A copy of the handle, since the fish's own one is replaced when it founds the next school.
  const SEntityHandle oldMarker = f->ai.schoolMarker;
  ASSERT_NE(oldMarker.get(), nullptr);
  // Ends the term at once, without ticking through 15 seconds or more.
  g->leadershipTimer = 0.0f;
  g->update(1.0f / 30.0f);
  EXPECT_EQ(oldMarker.get(), nullptr);
  // Alone, it founds a new school at once.
  EXPECT_TRUE(f->ai.schoolLeader);
  EXPECT_NE(f->ai.schoolMarker.get(), nullptr);
  EXPECT_GE(g->leadershipTimer, 15.0f);
  EXPECT_LT(g->leadershipTimer, 50.0f);
}

TEST_F(FishSchoolTest, FollowerOfAVanishedLeaderLooksAgain) {
  openFish(2);
  school(0)->enter();
  CSchoolGoal* g = school(1);
  g->enter();
  ASSERT_EQ(g->getLeader(), fishAt(0));
  fishAt(0)->leaveSchool();
  // Gone before the follower has updated: the departing leader clears it from its followers' goals
  // itself.
  EXPECT_EQ(g->getLeader(), nullptr);
  g->update(1.0f / 30.0f);  // enter again: nobody leads, so it leads
  EXPECT_TRUE(fishAt(1)->ai.schoolLeader);
}

TEST_F(FishSchoolTest, SwimGoalIsNeverCurrentButSpendsTheBudget) {
  openFish(1);
  CTestFish* f = fishAt(0);
  CFishAiController& c = f->controller();
  // Without the school goal, the swim goal is left with a desirability of 0, so no goal becomes
  // current while its tick still runs.
  c.clearGoalsExceptIdle();
  c.addGoal(eGoalSwim);
  f->ai.curveBudget = 1.0f;
  for (int32_t i = 0; i < 10; ++i) f->fishFrame(0.05f);
  EXPECT_EQ(c.currentGoal, -1);
  // Ten frames of 0.05 s take 0.5 from 1.0; the tolerance covers the rounding of repeated
  // subtraction.
  EXPECT_NEAR(f->ai.curveBudget, 0.5f, 1e-5f);
  for (int32_t i = 0; i < 20; ++i) f->fishFrame(0.05f);
  // Thirty frames would take 1.5 in all, more than the budget, so it stops at exactly 0.
  EXPECT_EQ(f->ai.curveBudget, 0.0f);
}

TEST_F(FishSchoolTest, TerritoryListHoldsTheWaterPolygonsInsideItsRadius) {
  openFish(1);
  auto* node = dynamic_cast<CTestTerritoryNode*>(actor("Territory"));
  ASSERT_NE(node, nullptr);
  // Centres strictly within 60 ft of (50, -5, 50), counted by hand over the
  // 10-ft grid less the island's two cells.
  int32_t expected = 0;
  for (int32_t z = 0; z < 10; ++z)
    for (int32_t x = 0; x < 10; ++x) {
      if (x == 7 && (z == 3 || z == 4)) continue;
      const float dx = x * 10.0f + 5.0f - 50.0f;
      const float dy = -10.0f + 5.0f;  // the centres lie on the volume's bottom
      const float dz = z * 10.0f + 5.0f - 50.0f;
      // 3600 is 60 squared. Cell (0, 0) gives 2025 + 25 + 2025 = 4075 and is out; cell (0, 1)
      // gives 2025 + 25 + 1225 = 3275 and counts.
      if (dx * dx + dy * dy + dz * dz < 3600.0f) ++expected;
    }
  EXPECT_EQ(int32_t(node->polygons.size()), expected);
}

}  // namespace

namespace {

TEST_F(FishSchoolTest, DespawnedLeaderReadsAsGone) {
  openFish(2);
  school(0)->enter();
  CSchoolGoal* g = school(1);
  g->enter();
  ASSERT_EQ(g->getLeader(), fishAt(0));
  const SEntityHandle marker = fishAt(0)->ai.schoolMarker;
  // Destroyed outright instead of leaving its school, so the follower has to notice through its
  // handle alone.
  destroyActor(fishAt(0), true);
  EXPECT_EQ(g->getLeader(), nullptr);
  g->update(1.0f / 30.0f);  // looks again: nobody leads, so it leads
  EXPECT_TRUE(fishAt(1)->ai.schoolLeader);
  // The new leader has to have a marker of its own, not the one left from the old school.
  EXPECT_NE(fishAt(1)->ai.schoolMarker, marker);
}

}  // namespace
