/*
 * Checks the default goals through a real controller on the fixture's lake. Some tests give a
 * command and call a goal's update once, which shows the target, tolerance and flags it writes
 * without moving the walker; others run aiFrame over many frames to see it arrive. Goals only add
 * movement flags, so tests that look at them repeatedly clear them in between. The patrol test
 * shares the global random state with the goal and therefore seeds it, predicts the draws and
 * rewinds it before running.
 */
#include "ai/default_goals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_controller_base.h"
#include "ai/ai_test_fixture.h"
#include "base/math/random.h"

namespace {

// Thirty frames make a second, so loops written as 30 * n run for at most n seconds of game time.
constexpr float kDt = 1.0f / 30.0f;

using DefaultGoalsTest = CAiLakeTest;

CPatrolGoal* patrolOf(CAiControllerBase& ai) {
  return dynamic_cast<CPatrolGoal*>(ai.goal(ai.findGoalIndex(eGoalPatrol)));
}

// std::to_string writes six decimals, so x = 10 and z = 30 give "10.000000, 0, 30.000000".
SLevelActor pathPoint(const std::string& name, float x, float z) {
  return {name, "CPathPoint", {{"pos", std::to_string(x) + ", 0, " + std::to_string(z)}}};
}

}  // namespace

TEST_F(DefaultGoalsTest, TheGoalsAnswerTheirNamesPrioritiesAndDesirabilities) {
  openLake(1);
  // The controller has had no command or path yet, so idle alone is available and wants to run.
  CAiControllerBase& ai = walker()->ai();
  struct Case {
    int32_t type;
    const char* name;
    float priority;
    uint32_t color;
    float desirability;
    bool available;
  } cases[] = {
      {eGoalIdle, "Idle", 1.0f, 0xFF007000u, 1.0f, true},
      {eGoalFollowActor, "Follow Actor", 3.0f, 0xFF800080u, 0.0f, false},
      {eGoalGoToPoint, "Go To Point", 3.0f, 0xFF800080u, 0.0f, false},
      {eGoalPatrol, "Patrol", 1.2f, 0x00008000u, 0.0f, false},
  };
  for (const Case& k : cases) {
    CAIGoal* g = ai.goal(ai.findGoalIndex(k.type));
    EXPECT_STREQ(g->getName(), k.name);
    EXPECT_EQ(g->getPriority(), k.priority) << k.name;
    EXPECT_EQ(g->getDebugColor(), k.color) << k.name;
    EXPECT_EQ(g->getDesirability(), k.desirability) << k.name;
    EXPECT_EQ(g->isAvailable(), k.available) << k.name;
  }
}

TEST_F(DefaultGoalsTest, FollowSnapsItsPointWithinFiftyFeetOfTheMeshOnly) {
  openLake(1, {{"Leader", "CTestProp", {{"pos", "10, 0, 40"}}}});
  CAiWalker* w = walker();
  // Thirty feet from the leader and on the corridor; the updates below do not move the walker.
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  CActorBase* leader = actor("Leader");
  struct Case {
    float xOffset;
    bool snapped;
  } cases[] = {
      {5.0f, false},   // (15, 40): on the corridor already
      {40.0f, true},   // (50, 40): 30 feet from the corridor and 0 from the pond
      {-45.0f, true},  // (-35, 40): 35 feet outside the corridor's outer side
      {-75.0f, false}, // (-65, 40): 65 feet from any polygon
  };
  for (const Case& k : cases) {
    SAiCommand c;
    c.type = eAiCommandFollowActor;
    c.forced = true;
    c.actorToFollow = leader;
    c.xOffset = k.xOffset;
    c.zOffset = 0.0f;
    ai.setCommand(c);
    ASSERT_NE(ai.getCurrentGoalOfType(eGoalFollowActor), nullptr);
    // Calling update directly writes the target without a frame of movement.
    ai.getCurrentGoal()->update(kDt);
    // The leader is not turned, so the offset simply adds to its x: 10 - 45 gives -35.
    const CVector raw(10.0f + k.xOffset, 0.0f, 40.0f);
    if (k.snapped) {
      EXPECT_TRUE(onMesh(ai.targetPoint)) << k.xOffset;
      // The snap searches 50 feet around the raw point, so the result cannot lie farther away than
      // that.
      EXPECT_LE((ai.targetPoint - raw).length(), 50.0f) << k.xOffset;
    } else if (onMesh(raw)) {
      // Kept inside its polygon by the walker's radius (1 foot).
      EXPECT_TRUE(onMesh(ai.targetPoint)) << k.xOffset;
      EXPECT_LE((ai.targetPoint - raw).length(), 1.0f + 1e-4f) << k.xOffset;
    } else {
      EXPECT_EQ(ai.targetPoint, raw) << k.xOffset;  // used unchanged
    }
    EXPECT_EQ(ai.arrivalTolerance, 1.0f);
    EXPECT_NE(w->motionFlags & kMotionWalk, 0);  // not running: walks
    // update only sets bits, so without this the next case would pass on the flag left by this
    // one.
    w->motionFlags = 0;
  }
}

TEST_F(DefaultGoalsTest, AFollowedActorIsFollowedInItsOwnFrame) {
  openLake(1, {{"Leader", "CTestProp", {{"pos", "10, 0, 45"}}}});
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  CActorBase* leader = actor("Leader");
  const CEulerAngles turned(0.0f, 1.5707964f, 0.0f);  // its z axis along world +x
  // The null position turns the leader where it stands.
  leader->moveToEuler(nullptr, &turned);
  SAiCommand c;
  c.type = eAiCommandFollowActor;
  c.forced = true;
  c.actorToFollow = leader;
  c.zOffset = -5.0f;  // five feet behind it
  c.run = true;
  ai.setCommand(c);
  ai.getCurrentGoal()->update(kDt);
  // Behind a leader that faces +x means toward -x: 10 - 5 = 5, with z unchanged.
  EXPECT_NEAR(ai.targetPoint.x, 5.0f, 1e-4f);
  EXPECT_NEAR(ai.targetPoint.z, 45.0f, 1e-4f);
  EXPECT_EQ(w->motionFlags & kMotionWalk, 0);  // running
  // Followed over frames, it ends up there.
  for (int32_t f = 0; f < 30 * 5; ++f) w->aiFrame(kDt);
  // The way is about 35 feet, and five seconds at 10 feet per second allow 50.
  EXPECT_LT((w->getPosition() - CVector(5, 0, 45)).length(), 1.0f);
}

TEST_F(DefaultGoalsTest, AGoToPointCommandToAnActorTakesWhereItStandsAtTheCommand) {
  openLake(1, {{"Flag", "CTestProp", {{"pos", "10, 0, 50"}}}});
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  CActorBase* flag = actor("Flag");
  const CEulerAngles flagAngles(0.0f, 0.5f, 0.0f);
  flag->moveToEuler(nullptr, &flagAngles);
  SAiCommand c;
  c.type = eAiCommandGoToPoint;
  c.forced = true;
  c.destActor = flag;
  // A decoy: with destActor set, the given point must be ignored.
  c.wDest = CVector(99, 0, 99);
  c.atDestTol = 1.0f;
  c.facingTol = 1e30f;
  ai.setCommand(c);
  auto* go = dynamic_cast<CGoToPointGoal*>(ai.getCurrentGoal());
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->destPoint, CVector(10, 0, 50));
  EXPECT_EQ(go->destOrient.y, 0.5f);
  EXPECT_FALSE(go->commandPending);  // an actor is the destination
  const CVector moved(15, 0, 60);
  // Moved after the command, so ending at the old spot shows that the position was copied.
  flag->moveToEuler(&moved, nullptr);
  // The goal sets the level to 0 on completion, which ends the loop early; six seconds allow 60
  // feet for a 40-foot way.
  for (int32_t f = 0; f < 30 * 6 && ai.commandLevel != 0; ++f) w->aiFrame(kDt);
  EXPECT_EQ(ai.commandLevel, 0);
  EXPECT_LT((w->getPosition() - CVector(10, 0, 50)).length(), 1.0f);
  // Dropped by the goal when it finished.
  EXPECT_EQ(go->destActor, nullptr);
}

TEST_F(DefaultGoalsTest, TheRunDistanceDecidesWhereTheCharacterWalks) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  struct Case {
    float runDistance;
    float distance;
    bool walks;
  } cases[] = {{0.0f, 0.5f, false}, {20.0f, 30.0f, false}, {20.0f, 19.9f, true}, {20.0f, 20.0f, false}};
  for (const Case& k : cases) {
    SAiCommand c;
    c.type = eAiCommandGoToPoint;
    c.forced = true;
    c.wDest = CVector(10, 0, 10 + k.distance);
    // Smaller than the shortest case, 0.5 feet, so no destination counts as already reached.
    c.atDestTol = 0.1f;
    c.facingTol = 1e30f;
    c.runDistTol = k.runDistance;
    ai.setCommand(c);
    // Set by hand so that update tests the distance rule and not its arrival branch.
    ai.arrivalState = kArrivalMoving;
    w->motionFlags = 0;
    ai.getCurrentGoalOfType(eGoalGoToPoint)->update(kDt);
    EXPECT_EQ((w->motionFlags & kMotionWalk) != 0, k.walks) << k.runDistance << " " << k.distance;
    // Each case starts without the command of the one before.
    ai.clearCommand(true);
    ai.commandLevel = 0;
  }
}

TEST_F(DefaultGoalsTest, TheStopEventHoldsTheCharacterWhereItIs) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  SAiCommand c;
  c.type = eAiCommandGoToPoint;
  c.forced = true;
  c.wDest = CVector(10, 0, 60);
  c.atDestTol = 3.0f;
  c.facingTol = 1e30f;
  ai.setCommand(c);
  // One second covers at most 10 of the 50 feet, so the command is still running when the events
  // arrive.
  for (int32_t f = 0; f < 30; ++f) w->aiFrame(kDt);
  auto* go = dynamic_cast<CGoToPointGoal*>(ai.getCurrentGoal());
  ASSERT_NE(go, nullptr);
  go->onEvent(2);  // other kinds: nothing
  // The commanded tolerance is untouched, which shows that the other kind had no effect.
  EXPECT_EQ(ai.arrivalTolerance, 3.0f);
  go->onEvent(CGoToPointGoal::kEventStop);
  // Exact equality holds because the goal hands over the position itself, and no frame runs in
  // between.
  EXPECT_EQ(ai.targetPoint, w->getPosition());
  EXPECT_EQ(ai.arrivalTolerance, 1.0f);
}

TEST_F(DefaultGoalsTest, ASeenTargetTurnsTheCharacterWhileItWalks) {
  openLake(1, {{"Foe", "CTestProp", {{"pos", "20, 0, 10"}}}});
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  SAiCommand c;
  c.type = eAiCommandGoToPoint;
  c.forced = true;
  c.wDest = CVector(10, 0, 60);
  c.facingTol = 1e30f;
  ai.setCommand(c);
  // Marks the walker as under way, since no frame has run to do so.
  ai.arrivalState = kArrivalMoving;
  ai.setTarget(actor("Foe"), 2, false);  // not seen: no turn
  // aiFrame would normally set this; here update is called alone, and without a step there would
  // be no turn to measure.
  w->maxTurnStep = 0.5f;
  ai.getCurrentGoal()->update(kDt);
  EXPECT_EQ(w->motionFlags & (kMotionStrafe | kMotionAiming), 0);
  ai.setTarget(actor("Foe"), 1, false);
  ai.getCurrentGoal()->update(kDt);
  EXPECT_EQ(w->motionFlags & (kMotionStrafe | kMotionAiming), kMotionStrafe | kMotionAiming);
  // The foe stands a quarter turn away, about 1.57 radians, so the clamp to 0.5 decides the
  // result.
  EXPECT_EQ(w->turnRate, 0.5f);  // toward +x, limited by the step
  // Zero after the turn, so nothing else can turn the walker again in the same frame.
  EXPECT_EQ(w->maxTurnStep, 0.0f);
}

TEST_F(DefaultGoalsTest, PatrolVisitsItsFlaggedPointsInTheSeededOrder) {
  std::vector<SLevelActor> extra;
  // Eleven flagged patrol points on the lake (one too many), one not
  // flagged, one flagged but named otherwise, one beyond 1000 feet.
  const float spots[11][2] = {{10, 30}, {10, 60}, {10, 90}, {40, 90}, {70, 90}, {90, 85},
                              {60, 10}, {90, 10}, {60, 60}, {90, 60}, {5, 85}};
  for (int32_t i = 0; i < 11; ++i) extra.push_back(pathPoint("Beat" + std::to_string(i), spots[i][0], spots[i][1]));
  extra.push_back(pathPoint("BeatUnflagged", 15, 15));
  extra.push_back(pathPoint("Other", 15, 45));
  extra.push_back(pathPoint("BeatFar", 1200, 10));
  openLake(1, extra);
  // Flags can be set once the level has created the actors, and must be set before setPatrolPath
  // reads them. The extra bit 1 shows that bit 8 is tested alone and not the whole value.
  for (int32_t i = 0; i < 11; ++i)
    static_cast<CAiTestPathPoint*>(actor(("Beat" + std::to_string(i)).c_str()))->typeFlags = 8 | 1;
  static_cast<CAiTestPathPoint*>(actor("BeatUnflagged"))->typeFlags = 1;
  static_cast<CAiTestPathPoint*>(actor("Other"))->typeFlags = 8;
  static_cast<CAiTestPathPoint*>(actor("BeatFar"))->typeFlags = 8;

  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.scriptAiControl = true;  // no perception: the patrol makes every draw
  // A failed search still stores the pattern, which the next line relies on.
  EXPECT_FALSE(ai.setPatrolPath("nothing*"));
  EXPECT_EQ(patrolOf(ai)->getDesirability(), 1.2f);  // a name, but no point
  // The odd capitals check that matching ignores case.
  ASSERT_TRUE(ai.setPatrolPath("bEAT*"));
  CPatrolGoal* patrol = patrolOf(ai);
  // At most ten flagged points are taken, and "Other" is one of them when
  // the search finds it among the first ten: nine or ten patrol points.
  EXPECT_GE(patrol->pointCount, 9);
  EXPECT_LE(patrol->pointCount, 10);
  // The coordinates are whole numbers, which survive the trip through text exactly, so they can be
  // compared as set keys.
  std::set<std::pair<float, float>> allowed;
  for (const auto& s : spots) allowed.insert({s[0], s[1]});
  for (int32_t i = 0; i < patrol->pointCount; ++i) {
    EXPECT_EQ(allowed.count({patrol->points[i].x, patrol->points[i].z}), 1u) << i;
  }

  // The points chosen follow the seeded draws, one per choice.
  randomSeed = 2024;
  // A second state, stepped by hand once for each point seen, to compare with the global one at
  // the end.
  uint32_t expectedState = 2024;
  std::vector<CVector> expected;
  {
    // The four choices are drawn ahead with the goal's own call, then the state is put back so
    // that the goal makes the same draws.
    const uint32_t saved = randomSeed;
    for (int32_t i = 0; i < 4; ++i) expected.push_back(patrol->points[iRand(0, patrol->pointCount - 1)]);
    randomSeed = saved;
  }
  std::vector<CVector> visited;
  CVector lastTarget = ai.targetPoint;
  // Stops after four choices, or after two minutes of game time if the patrol gets stuck.
  for (int32_t f = 0; f < 30 * 120 && visited.size() < 4; ++f) {
    w->aiFrame(kDt);
    // Entering patrol also changes the target, but the status is still kNoPoint then and it is not
    // counted. A point drawn twice running would leave the target as it was, so the seed has to
    // give differing neighbours.
    if (ai.targetPoint != lastTarget && patrol->status == CPatrolGoal::kEnRoute) {
      visited.push_back(ai.targetPoint);
      randomStep(expectedState);
    }
    lastTarget = ai.targetPoint;
    // Checked on every frame, so a shortcut over the gap or the island would show up and not just
    // a wrong end point.
    EXPECT_TRUE(onMesh(w->getPosition()));
    if (f > 0) {
      EXPECT_NE(w->motionFlags & kMotionWalk, 0) << f;  // frame 0 only enters
    }
    // Cleared so that the next frame has to set the walk flag anew.
    w->motionFlags = 0;
  }
  // Must hold before the loop below indexes both lists by the same count.
  ASSERT_EQ(visited.size(), expected.size());
  for (size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], expected[i]) << i;
  // Exactly one draw per chosen point, and no other draw.
  EXPECT_EQ(randomSeed, expectedState);
}

TEST_F(DefaultGoalsTest, PatrolWaitsAtAPointForOneUpdateAndShowsItsStatus) {
  openLake(1, {pathPoint("P0", 10, 12)});
  static_cast<CAiTestPathPoint*>(actor("P0"))->typeFlags = 8;
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  ai.scriptAiControl = true;
  ASSERT_TRUE(ai.setPatrolPath("P0"));
  CPatrolGoal* patrol = patrolOf(ai);
  // Loading a path does not start it; the status changes once the goal runs.
  EXPECT_EQ(patrol->status, CPatrolGoal::kNoPoint);
  w->aiFrame(kDt);  // enters patrol (idle exits)
  ASSERT_EQ(ai.getCurrentGoal(), patrol);
  // Entering targets the walker's own spot, so this frame causes no movement.
  EXPECT_EQ(ai.targetPoint, w->getPosition());
  EXPECT_EQ(ai.arrivalTolerance, 5.0f);
  w->aiFrame(kDt);  // at its own spot: the first point is chosen
  EXPECT_EQ(patrol->status, CPatrolGoal::kEnRoute);
  // With a single point the draw is from 0 to 0, so the choice is certain.
  EXPECT_EQ(ai.targetPoint, CVector(10, 0, 12));
  w->aiFrame(kDt);  // within the tolerance of 5 feet already
  EXPECT_EQ(patrol->status, CPatrolGoal::kAtPoint);
  // The timer is zero on arrival, so nothing holds back the next choice.
  EXPECT_EQ(patrol->ambientTimer, 0.0f);
  w->aiFrame(kDt);
  // The same point is chosen again, one update after the arrival.
  EXPECT_EQ(patrol->status, CPatrolGoal::kEnRoute);
}

TEST_F(DefaultGoalsTest, ALongPatrolNameIsCutTo31Characters) {
  openLake(1);
  CAiControllerBase& ai = walker()->ai();
  const std::string name(40, 'x');
  // False because the level has no path points; the name is stored all the same.
  EXPECT_FALSE(ai.setPatrolPath(name.c_str()));
  // The buffer holds 32 characters, one of them the terminator.
  EXPECT_EQ(std::string(patrolOf(ai)->pathName), std::string(31, 'x'));
}

TEST_F(DefaultGoalsTest, IdleHoldsAndReleasesThePosition) {
  openLake(1);
  CAiWalker* w = walker();
  w->place(CVector(10, 0, 10));
  CAiControllerBase& ai = w->ai();
  auto* idle = dynamic_cast<CIdleGoal*>(ai.goal(ai.findGoalIndex(eGoalIdle)));
  // Set beforehand so that the check below can see idle clear it.
  ai.facePointSet = true;
  ai.clearCommand(true);
  // No frame has run, so these effects come from clearCommand entering idle at once.
  EXPECT_TRUE(ai.holdPosition);
  EXPECT_FALSE(ai.facePointSet);
  EXPECT_EQ(ai.targetPoint, CVector(10, 0, 10));
  idle->timer = 1.0f;
  ai.updateTimers(0.25f);
  // 1 - 0.25 is exact in binary, so the timer can be compared without a tolerance.
  EXPECT_EQ(idle->timer, 0.75f);
  SAiCommand c;
  c.type = eAiCommandGoToPoint;
  c.forced = true;
  c.wDest = CVector(10, 0, 30);
  ai.setCommand(c);
  // The forced command switches goals straight away, and idle's exit releases the hold and clears
  // the timer.
  EXPECT_FALSE(ai.holdPosition);
  EXPECT_EQ(idle->timer, 0.0f);
}
