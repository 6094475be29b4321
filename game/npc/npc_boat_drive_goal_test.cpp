// Tests of the NPC boat drive goal on the fixture lake: choosing spots,
// waiting for the hero, backing a stuck boat up, steering, fishing at a
// spot and the race pace.

#include "npc/npc_boat_drive_goal.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ai/ai_node.h"
#include "npc/npc_drive_fixture.h"
#include "base/math/random.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "gamebase/game_base.h"
#include "world/water.h"

namespace {

// The fixture's test angler has no model: its setup() maps animation entry n to index 100 + n, so
// these are the indices its controller reports.
constexpr int32_t kIdle = 100 + eNpcAnimIdle;
constexpr int32_t kPullback = 100 + eNpcAnimPullback;
constexpr int32_t kReel = 100 + eNpcAnimReel;

// A cast may use one of three styles drawn at random, so tests that don't care which one ask here.
bool isCastAnimation(int32_t index) {
  return index == 100 + eNpcAnimOverhand || index == 100 + eNpcAnimUnderhandLeft ||
         index == 100 + eNpcAnimUnderhandRight;
}

}  // namespace

// Adds the lake with three spots and a shortcut into the driving phase. Tests that need the boat
// somewhere set npcBoat.position before opening the level, because openWithSpots() writes that
// position into the level as the NPC's own.
class NpcDriveGoal : public CNpcDriveTest {
 protected:
  /// Three spots 150 feet apart along z whose names sort first (byte
  /// order: 'B' < '_' < 'a'), second and third; listed out of order.
  void openThreeSpots(std::vector<SLevelActor> extra = {}) {
    // Name order AINodeB, AINode_c, AINodea is also the order along z (0, 150, 300), while the
    // list itself starts with the last. A goal that kept list order would therefore start at z 300
    // and fail.
    openWithSpots({{"AINodea", CVector(0, 0, 300)}, {"AINodeB", CVector(0, 0, 0)}, {"AINode_c", CVector(0, 0, 150)}},
                  std::move(extra));
  }
  /// A goal that has entered with spot as its destination.
  void enterWith(const char* name) {
    // Does by hand what choosing a spot does, so a test can start at a given node. The destination
    // has to be set before enter(), which derives destinationPoint from it, and the node goes into
    // visitedNodes so that the next choice moves on to another spot.
    CAINode* node = spot(name);
    goal().destination = node;
    node->setState(CAINode::kReserved, npc);
    goal().visitedNodes.add(node);
    goal().enter();
  }
};

TEST_F(NpcDriveGoal, IsGoalNineteenWithItsNamePriorityAndColour) {
  openThreeSpots();
  CDriveGoal& g = goal();
  EXPECT_EQ(g.getType(), eGoalDrive);
  EXPECT_EQ(g.getOwner(), npc);
  EXPECT_EQ(g.controller, &npc->controller());
  EXPECT_STREQ(g.getName(), "Drive");
  EXPECT_EQ(g.getPriority(), 5.0f);
  EXPECT_EQ(g.getDebugColor(), 0xFF800080u);
  EXPECT_EQ(g.eventKind, 16);
  g.onEvent(3);
  EXPECT_EQ(g.eventKind, 3);
  // Value of a freshly made goal; arrival at a spot replaces it with a random one.
  EXPECT_EQ(g.retrieveTimer, 1.0f);
  // The controller's factory makes it for number 19 and adds it once.
  npc->controller().addGoal(eGoalDrive);
  // The repeated call must leave the count at 1.
  npc->controller().addGoal(eGoalDrive);
  EXPECT_EQ(npc->controller().goalCount(), 1);
  EXPECT_TRUE(npc->controller().hasGoalOfType(eGoalDrive));
}

TEST_F(NpcDriveGoal, WithoutBoatOrEntryNodeTheGoalIsNotWanted) {
  openThreeSpots();
  // With no boat in the seam the goal asks to board one on each evaluation, which the log shows as
  // "enterBoat". No spot may be reserved by an NPC that cannot get there.
  seam.boats.erase(npc);
  EXPECT_EQ(goal().getDesirability(), 0.0f);
  EXPECT_EQ(seam.log, std::vector<std::string>{"enterBoat"});
  EXPECT_EQ(goal().destination, nullptr);
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kFree);

  // Boarding a boat at an entry node lets it choose a spot; it competes
  // from the next frame on.
  seam.boatInReach = &npcBoat;
  // The call that boards and chooses still answers 0; only the next one, with a destination
  // already set, answers 5.
  EXPECT_EQ(goal().getDesirability(), 0.0f);
  EXPECT_EQ(goal().destination, spot("AINodeB"));
  EXPECT_EQ(goal().getDesirability(), 5.0f);
  EXPECT_EQ(seam.log, (std::vector<std::string>{"enterBoat", "enterBoat"}));
}

TEST_F(NpcDriveGoal, RacesWaitForTheCountDownAndTournamentsForFishing) {
  const struct {
    int32_t kind, countDown, fishing;
    bool chooses;
  } cases[] = {
      {eLevelKind_Race, 0, 0, false},       {eLevelKind_Race, 1, 0, true},
      {eLevelKind_Tournament, 1, 0, false}, {eLevelKind_Tournament, 0, 1, true},
      {eLevelKind_Invitational, 1, 0, false}, {eLevelKind_Career, 0, 0, true},
      {eLevelKind_Quick, 0, 0, true},
  };
  openThreeSpots();
  for (const auto& k : cases) {
    // setLevel() takes fishing before the count-down, the reverse of the table's column order.
    setLevel(k.kind, k.fishing != 0, k.countDown != 0);
    // Each case needs a new goal and a free first node. A reservation left over from the case
    // before would make the choice differ for reasons unrelated to the level kind.
    m_goal.reset();
    spot("AINodeB")->setState(CAINode::kFree, npc);
    // Zero in both outcomes: a case that chooses a spot does so during this call and becomes
    // desirable on the following one.
    EXPECT_EQ(goal().getDesirability(), 0.0f) << k.kind;
    EXPECT_EQ(goal().destination != nullptr, k.chooses) << k.kind << " " << k.countDown << " " << k.fishing;
    EXPECT_EQ(goal().getDesirability(), k.chooses ? 5.0f : 0.0f) << k.kind;
  }
}

TEST_F(NpcDriveGoal, ASpotWithSomeoneWithinFourFeetIsPassedOver) {
  // "Other" stands 3.9 feet from the first spot.
  openThreeSpots({{"Other", "CAngler", {{"pos", "0, 0, 3.9"}}}});
  hero->place(CVector(0, 0, -60));  // the character list gathers around the hero
  services.roomCount = 2;
  services.roomCentre[0] = CVector(0, 0, 0);
  services.roomCentre[1] = CVector(0, 0, 0);
  cgame->buildActiveSetActorList();
  cgame->updateSetActors();
  // The first spot in name order is occupied, so the choice falls on the second. The one passed
  // over must stay free, because only the chosen node is reserved.
  goal().pickDestination();
  EXPECT_EQ(goal().destination, spot("AINode_c"));
  EXPECT_EQ(spot("AINode_c")->getState(), CAINode::kReserved);
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kFree);
}

TEST_F(NpcDriveGoal, SpotsAreFishedInNameOrderAndTheLastTwice) {
  openThreeSpots();
  npc->controller().addGoal(eGoalDrive);
  // The controller thinks twice a frame, so a spot can be finished and
  // arrived at again within one frame: arrivals are counted by the boat's
  // fishing seat.
  std::vector<std::string> fished;
  size_t seen = 0;
  // The limit of 40000 frames of 0.1 s, 4000 s in all, only keeps a stuck goal from looping
  // forever; normally the eighth arrival ends the loop.
  for (int32_t frame = 0; frame < 40000 && fished.size() < 8; ++frame) {
    controllerFrame(0.1f);
    auto* g = dynamic_cast<CDriveGoal*>(npc->controller().getCurrentGoal());
    const std::vector<std::string> events = npcBoat.events();
    // The log only grows, so seen carries over from frame to frame and no arrival is counted
    // twice.
    for (; seen < events.size(); ++seen) {
      if (events[seen] != "attachAtTag 0") continue;
      ASSERT_NE(g, nullptr);
      fished.push_back(g->destination->getName());
      // The spot being fished is reserved (the second stay at the last spot
      // follows its freeing, when no other spot could be chosen).
      if (fished.size() != 4 && fished.size() != 8) {
        EXPECT_EQ(g->destination->getState(), CAINode::kReserved) << fished.size();
      }
    }
  }
  // Two full rounds: when the names run out the last spot is fished again, and then the order
  // restarts from the first.
  const std::vector<std::string> expected = {"AINodeB", "AINode_c", "AINodea", "AINodea",
                                             "AINodeB", "AINode_c", "AINodea", "AINodea"};
  EXPECT_EQ(fished, expected);
}

TEST_F(NpcDriveGoal, TheNpcLeavesAfterExactlyThePlannedCasts) {
  // At 39 feet from the first spot the first update already counts as an arrival, so no driving is
  // needed.
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  enterWith("AINodeB");
  goalFrame(0.1f);
  ASSERT_TRUE(goal().arrivedAtSpot);
  // Taken before the loop, since the goal's own counters start afresh once the spot is finished.
  const int32_t planned = goal().castsPlanned;
  int32_t casts = 0;
  int32_t retrieves = 0;
  int32_t lastCastsDone = 0;
  bool lastRetrieving = false;
  for (int32_t frame = 0; frame < 20000 && goal().arrivedAtSpot; ++frame) {
    goalFrame(0.1f);
    // Finishing the spot puts castsDone back to 0, so casts are counted as steps of one between
    // frames instead of being read at the end.
    if (goal().castsDone == lastCastsDone + 1) ++casts;
    // The flag falling from true to false marks the end of a retrieve.
    if (lastRetrieving && !goal().retrieveAnimStarted) ++retrieves;
    lastCastsDone = goal().castsDone;
    lastRetrieving = goal().retrieveAnimStarted;
  }
  EXPECT_FALSE(goal().arrivedAtSpot);
  // The last cast is still counted: castsDone reaches the planned number in one frame, and the NPC
  // leaves in a later one.
  EXPECT_EQ(casts, planned);
  // Each cast but the first follows a finished retrieve.
  EXPECT_GE(retrieves, planned - 1);
  EXPECT_EQ(goal().destination, spot("AINode_c"));
}

TEST_F(NpcDriveGoal, TheNpcWaitsWhileTheHeroIsNearItsNextSpot) {
  npcBoat.position = CVector(0, 0, -200);
  openThreeSpots();
  enterWith("AINodeB");
  const struct {
    CVector heroAt;
    bool waits;
  } cases[] = {{CVector(0, 0, 69.9f), true}, {CVector(0, 0, 70.1f), false}, {CVector(-69, 0, 0), true}};
  for (const auto& k : cases) {
    hero->place(k.heroAt);
    // Non-zero values beforehand make sure that the zeros checked below were really sent by this
    // update.
    npcBoat.lastThrottle = 0.5f;
    npcBoat.lastSteer = 0.5f;
    goal().update(0.1f);
    if (k.waits) {
      EXPECT_EQ(npcBoat.lastThrottle, 0.0f) << k.heroAt.x << " " << k.heroAt.z;
      EXPECT_EQ(npcBoat.lastSteer, 0.0f);
    } else {
      EXPECT_GE(npcBoat.lastThrottle, 0.5f);
    }
  }
  // Not in a race.
  setLevel(eLevelKind_Race, true, true);
  // Ten feet from the spot would make the NPC wait on any level kind that lets it wait.
  hero->place(CVector(0, 0, 10));
  EXPECT_FALSE(goal().isHeroNearDestination());
}

TEST_F(NpcDriveGoal, AStuckBoatBacksUpForFourSecondsThenGetsThreeSecondsOfGrace) {
  npcBoat.position = CVector(0, 0, -600);
  // With no top speed the throttle does not move the boat, and the override keeps the reported
  // speed at 1.0 instead of throttle times top speed. The goal thus sees a boat that crawls along
  // for the whole test.
  npcBoat.topSpeed = 0.0f;
  npcBoat.speedOverride = true;
  npcBoat.signedSpeed = 1.0f;
  openThreeSpots();
  enterWith("AINodeB");
  EXPECT_EQ(goal().driveGraceTimer, 10.0f);
  // dt 0.25 counts every timer down exactly: the 10-second grace runs out
  // in frame 40; the back-up then lasts 16 frames (4 s): in frame 56 its
  // timer runs out and the boat drives on; the 3-second grace set there
  // runs out in frame 68.
  for (int32_t frame = 1; frame <= 70; ++frame) {
    // goalFrame() ticks the timers before it updates the goal, so a timer that reaches 0 in a
    // frame already takes effect in that frame.
    goalFrame(0.25f);
    const bool reversing = (frame >= 40 && frame <= 55) || frame >= 68;
    if (reversing) {
      EXPECT_EQ(npcBoat.lastThrottle, -1.0f) << frame;
      EXPECT_EQ(npcBoat.lastSteer, 0.0f) << frame;
    } else {
      EXPECT_GE(npcBoat.lastThrottle, 0.5f) << frame;
      EXPECT_LE(npcBoat.lastThrottle, 0.9f) << frame;
    }
  }
  // The motor state follows the reported speed, held at +1.0, and not the throttle, which is -1 in
  // the last frame.
  EXPECT_EQ(npcBoat.motorState, eMotorForward);
}

// A back-up needs a speed inside the range; 2.0 itself already lies outside it. The 60 frames of
// 0.25 s make 15 s, well beyond the 10-second grace after which a slow boat starts to reverse in
// frame 40.
TEST_F(NpcDriveGoal, SpeedsOutsideZeroToTwoNeverStartABackUp) {
  for (float v : {-0.5f, 2.0f, 5.0f}) {
    // Assigning in place clears the log and the motor state while the seam's pointer to npcBoat
    // stays valid.
    npcBoat = CKinematicBoat();
    npcBoat.position = CVector(0, 0, -600);
    npcBoat.topSpeed = 0.0f;
    npcBoat.speedOverride = true;
    npcBoat.signedSpeed = v;
    m_goal.reset();
    // npc is null until a level is open, so only the first pass opens it; later passes reuse the
    // level and free the node.
    if (npc == nullptr) openThreeSpots();
    spot("AINodeB")->setState(CAINode::kFree, npc);
    enterWith("AINodeB");
    for (int32_t frame = 1; frame <= 60; ++frame) {
      goalFrame(0.25f);
      EXPECT_GE(npcBoat.lastThrottle, 0.5f) << v << " " << frame;
    }
    EXPECT_FALSE(goal().backingUp) << v;
    EXPECT_EQ(npcBoat.motorState, v < 0.0f ? eMotorReverse : eMotorForward) << v;
  }
}

// The steer sent is heading minus target, with its sign flipped when the difference exceeds half a
// turn. The size is not reduced: 2.0 - (-2.0) = 4.0 is sent as -4.0 and not as -2.28. The
// kinematic boat clamps the input to its turn rate, so the sign decides the direction.
TEST_F(NpcDriveGoal, SteeringTakesTheShorterTurn) {
  // heading = atan2(cos yaw, sin yaw) = pi/2 - yaw; target = atan2(dz, dx).
  constexpr float kHalfPi = 1.57079633f;
  const struct {
    float heading, target, sent;
  } cases[] = {
      {2.0f, -2.0f, -4.0f},   // 4.0 is more than half a turn
      {-1.75f, 1.75f, 3.5f},  // -3.5 likewise
      {0.5f, -0.5f, 1.0f},
      {-1.0f, 0.5f, -1.5f},
      {1.5f, -1.5f, 3.0f},
  };
  openThreeSpots();
  enterWith("AINodeB");
  for (const auto& k : cases) {
    // Inverts heading = pi/2 - yaw: a heading of 0.5 needs a yaw of about 1.07.
    npcBoat.angles.y = kHalfPi - k.heading;
    // Standing 500 feet back from the spot along the target direction makes atan2(dz, dx) equal to
    // k.target.
    npcBoat.position = CVector(0, 0, 0) - CVector(std::cos(k.target), 0, std::sin(k.target)) * 500.0f;
    goal().update(0.1f);
    EXPECT_NEAR(goal().steer, k.sent, 2e-4f) << k.heading << " " << k.target;
    EXPECT_NEAR(npcBoat.lastSteer, k.sent, 2e-4f);
  }
}

TEST_F(NpcDriveGoal, ArrivalStopsTheBoatTakesTheRodOutAndCastsAfterFourSeconds) {
  npcBoat.position = CVector(0, 0, -39);
  npcBoat.motorState = eMotorForward;
  openThreeSpots();
  enterWith("AINodeB");
  // Drops the entries that entering wrote, so the log holds only what the arrival does.
  seam.log.clear();
  goalFrame(0.25f);
  EXPECT_TRUE(goal().arrivedAtSpot);
  EXPECT_TRUE(goal().fishingAtSpot);
  EXPECT_EQ(npcBoat.motorState, eMotorStoppingToTrolling);
  EXPECT_EQ(npcBoat.events(), std::vector<std::string>{"attachAtTag 0"});
  EXPECT_EQ(seam.log, std::vector<std::string>{"takeRod"});
  EXPECT_EQ(npcBoat.lastThrottle, 0.0f);
  EXPECT_EQ(npcBoat.lastSteer, 0.0f);
  // No tick has run since the arrival set it, so the delay still has its full value.
  EXPECT_EQ(goal().castDelayTimer, 5.0f);
  EXPECT_GE(goal().retrieveTimer, 5.0f);
  EXPECT_LT(goal().retrieveTimer, 12.0f);
  goal().retrieveTimer = 100.0f;  // keeps the first retrieve out of the way
  // Frame 17 is 4.0 s after the arrival: the delay stands at exactly 1.0.
  for (int32_t frame = 2; frame <= 17; ++frame) {
    goalFrame(0.25f);
    EXPECT_FALSE(isCastAnimation(npc->controller().getCurrentAnimation())) << frame;
  }
  // This tick takes the delay from 1.0 to 0.75. A cast starts only once it is below 1.0, which is
  // why the 5-second delay amounts to a wait of about four seconds.
  goalFrame(0.25f);
  EXPECT_TRUE(isCastAnimation(npc->controller().getCurrentAnimation()));
  // Style 1 is the overhand cast, 2 the left underhand and 3 the right underhand.
  EXPECT_EQ(npc->controller().getCurrentAnimation(), 100 + (goal().castStyle == 1   ? eNpcAnimOverhand
                                                            : goal().castStyle == 2 ? eNpcAnimUnderhandLeft
                                                                                    : eNpcAnimUnderhandRight));
  // The boat stays put while the NPC fishes.
  EXPECT_EQ(npcBoat.lastThrottle, 0.0f);
}

// Arrival draws three numbers in a fixed order: the retrieve delay, the cast style, then the
// number of casts. The test repeats those draws from the same seed, so adding, removing or
// reordering a draw in the goal changes the expected values.
TEST_F(NpcDriveGoal, TheNumberOfCastsIsASeededDrawFromTwoToTwenty) {
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  for (uint32_t seed : {1u, 7u, 99u, 12345u, 777777u, 2024u}) {
    m_goal.reset();
    spot("AINodeB")->setState(CAINode::kFree, npc);
    enterWith("AINodeB");
    randomSeed = seed;
    // The result is not needed, but the draw has to happen to bring the generator to the state in
    // which the style is drawn.
    fRand(5.0f, 12.0f);
    const int32_t style = iRand(1, 3);
    const int32_t expected = iRand(2, 20);
    // Rewinds the generator so the goal makes the same three draws. It is done after enterWith(),
    // so nothing drawn earlier can shift them.
    randomSeed = seed;
    goal().update(0.25f);
    EXPECT_EQ(goal().castStyle, style) << seed;
    EXPECT_EQ(goal().castsPlanned, expected) << seed;
    EXPECT_GE(goal().castsPlanned, 2);
    EXPECT_LE(goal().castsPlanned, 20);
  }
}

TEST_F(NpcDriveGoal, RollsOfOneAndTwoPullBackAndOthersReel) {
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  enterWith("AINodeB");
  goal().update(0.25f);
  ASSERT_TRUE(goal().arrivedAtSpot);
  for (int32_t roll = 0; roll <= 10; ++roll) {
    // The highest planned number, so the spot cannot count as finished while the rolls are tried.
    goal().castsPlanned = 20;
    goal().castDelayTimer = 0.0f;
    goal().castFinished = true;
    // Only update() is called, never tick(), so the timers stay where the test puts them.
    goal().retrieveTimer = 0.5f;
    goal().retrieveAnimStarted = false;
    goal().retrieveRoll = roll;
    // Back to idle for each roll; otherwise the animation of the previous roll could pass for the
    // new one.
    npc->controller().setAnimation(kIdle);
    goal().update(0.25f);
    EXPECT_EQ(npc->controller().getCurrentAnimation(), roll == 1 || roll == 2 ? kPullback : kReel) << roll;
    EXPECT_TRUE(goal().retrieveAnimStarted);
  }
}

TEST_F(NpcDriveGoal, NoCastOrRetrieveStartsWithTheHeroNearOrAWagerOffered) {
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  enterWith("AINodeB");
  goal().update(0.25f);
  seam.states[hero] = eAnglerStateOnFoot;  // no greeting interferes
  // Case 0 has the hero 19 feet from the boat and no wager; case 1 has the hero far away and a
  // wager with time left. Each blocks both actions alone, although the timers would allow them.
  for (int32_t k = 0; k < 2; ++k) {
    hero->place(k == 0 ? CVector(0, 0, -20) : CVector(500, 0, 500));
    goal().wagerOffered = k == 1;
    goal().wagerTimer = k == 1 ? 5.0f : 0.0f;
    goal().castDelayTimer = 0.0f;
    goal().retrieveTimer = 0.5f;
    goal().castFinished = false;
    npc->controller().setAnimation(kIdle);
    goal().update(0.25f);
    EXPECT_EQ(npc->controller().getCurrentAnimation(), kIdle) << k;
    EXPECT_FALSE(goal().castAnimStarted) << k;
    EXPECT_FALSE(goal().retrieveAnimStarted) << k;
  }
}

// An approach counts once, when the hero comes near, and greeted is cleared only when he goes away
// again. The first three get a wave, the fourth is counted without one, and the fifth makes the
// NPC give the spot up.
TEST_F(NpcDriveGoal, TheHerosFifthApproachSendsTheNpcOnToTheNextSpot) {
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  cgame->setChallengeStarted(true);  // no wager comes between the greetings
  enterWith("AINodeB");
  goalFrame(0.1f);
  ASSERT_TRUE(goal().arrivedAtSpot);
  for (int32_t approach = 1; approach <= 5; ++approach) {
    hero->place(CVector(0, 0, -60));  // 21 feet from the boat
    // Clears the wave of the previous approach, so that the fourth one can be seen to start none.
    npc->controller().setAnimation(kIdle);
    goalFrame(0.1f);
    // The fifth approach is left out because finishing the spot has already reset the count and
    // changed the destination.
    if (approach <= 4) {
      EXPECT_TRUE(goal().greeted) << approach;
      EXPECT_EQ(goal().greetingCount, approach);
      EXPECT_EQ(npc->controller().getCurrentAnimation(), approach <= 3 ? 100 + eNpcAnimWave : kIdle) << approach;
      EXPECT_EQ(goal().destination, spot("AINodeB")) << approach;
    }
    hero->place(CVector(500, 0, 500));
    goalFrame(0.1f);
    EXPECT_FALSE(goal().greeted) << approach;
  }
  // The fifth approach finished the spot: the NPC drives on.
  EXPECT_EQ(goal().destination, spot("AINode_c"));
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kFree);
  EXPECT_FALSE(goal().arrivedAtSpot);
  EXPECT_EQ(goal().greetingCount, 0);
}

TEST_F(NpcDriveGoal, AFinishedSpotIsFreedAndTheNextReserved) {
  npcBoat.position = CVector(0, 0, -39);
  openThreeSpots();
  enterWith("AINodeB");
  goal().update(0.25f);
  ASSERT_TRUE(goal().arrivedAtSpot);
  // From here on both logs hold only what leaving the spot does.
  npcBoat.log.clear();
  seam.log.clear();
  // Reaching the planned number is what finishes a spot; the next update sees it and leaves. The
  // greeting count is set to 3 so that its reset becomes visible.
  goal().castsDone = goal().castsPlanned;
  goal().greetingCount = 3;
  goal().update(0.25f);
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kFree);
  EXPECT_EQ(goal().destination, spot("AINode_c"));
  EXPECT_EQ(spot("AINode_c")->getState(), CAINode::kReserved);
  EXPECT_EQ(npcBoat.events(), std::vector<std::string>{"setDriver 2"});
  EXPECT_EQ(npcBoat.driver, npc);
  EXPECT_EQ(seam.log, std::vector<std::string>{"stowRod"});
  EXPECT_EQ(npc->controller().getCurrentAnimation(), kIdle);
  EXPECT_FALSE(goal().fishingAtSpot);
  EXPECT_FALSE(goal().arrivedAtSpot);
  EXPECT_EQ(goal().castsDone, 0);
  EXPECT_EQ(goal().greetingCount, 0);
  // Half the ten seconds given on first entering the goal.
  EXPECT_EQ(goal().driveGraceTimer, 5.0f);
  EXPECT_GE(goal().castsPlanned, 2);
  EXPECT_LE(goal().castsPlanned, 20);
}

TEST_F(NpcDriveGoal, ExitForgetsTheSpotTheBoatAndTheCandidates) {
  openThreeSpots();
  enterWith("AINodeB");
  goal().pickDestination();
  goal().greeted = goal().warned = goal().censusDone = true;
  goal().speciesPresent.add(2);
  // exit() clears the destination, so the node is remembered here to check its state afterwards.
  CAINode* chosen = goal().destination;
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(chosen->getState(), CAINode::kReserved);
  goal().exit();
  // The spot given up is free again for every angler.
  EXPECT_EQ(chosen->getState(), CAINode::kFree);
  EXPECT_EQ(goal().destination, nullptr);
  EXPECT_EQ(goal().boat, nullptr);
  EXPECT_FALSE(goal().candidatesBuilt);
  EXPECT_FALSE(goal().greeted || goal().warned || goal().censusDone);
  EXPECT_EQ(goal().speciesPresent.count(), 0);
  EXPECT_EQ(goal().candidateNodes.count(), 0);
  // With its destination forgotten the goal is back where a new one starts, and answers 0 while it
  // chooses again.
  EXPECT_EQ(goal().getDesirability(), 0.0f);
}

// Nodes passed as spots get the spot flag from openWithSpots(), while extra actors do not, so the
// types of the extras are set by hand. AINodeA has the name without the flag and SpotB the flag
// without the name; both must be rejected.
TEST_F(NpcDriveGoal, OnlyFlaggedNodesNamedAINodeAreSpots) {
  openWithSpots({{"AINodeZ", CVector(0, 0, 300)}},
                {{"AINodeA", "CAINode", {{"pos", "0, 0, 0"}}},
                 {"SpotB", "CAINode", {{"pos", "0, 0, 100"}}},
                 {"ainodeC", "CAINode", {{"pos", "0, 0, 200"}}}});
  spot("AINodeA")->type = 0x0F;  // every bit but the spot bit
  spot("SpotB")->type = kNpcSpotNodeFlag;
  // Another bit beside the spot bit does no harm: the flag is tested, not compared for equality.
  spot("ainodeC")->type = kNpcSpotNodeFlag | 0x1;
  goal().pickDestination();
  // The name pattern ignores letter case; the order does not ("Z" < "a").
  ASSERT_EQ(goal().candidateNodes.count(), 2);
  // The first byte already decides: 'A' (65) sorts before 'a' (97). With case ignored, ainodeC
  // would come first.
  EXPECT_STREQ(goal().candidateNodes[0]->getName(), "AINodeZ");
  EXPECT_STREQ(goal().candidateNodes[1]->getName(), "ainodeC");
  EXPECT_EQ(goal().destination, spot("AINodeZ"));
}

TEST_F(NpcDriveGoal, EnteringPutsTheSpotAtTheWaterSurfaceAndGrantsTheRod) {
  // The node sits at height 6 and the water at 1.5, so a y of 1.5 can only come from the surface;
  // x and z are the node's own.
  openWithSpots({{"AINode1", CVector(10, 6, 20)}});
  gWater->setSurfaceHeight(1.5f);
  seam.log.clear();
  enterWith("AINode1");
  EXPECT_EQ(goal().destinationPoint.x, 10.0f);
  EXPECT_EQ(goal().destinationPoint.y, 1.5f);
  EXPECT_EQ(goal().destinationPoint.z, 20.0f);
  EXPECT_EQ(goal().boat, &npcBoat);
  EXPECT_EQ(goal().driveGraceTimer, 10.0f);
  EXPECT_EQ(seam.log, std::vector<std::string>{"rodPermission 1"});
}

// Each row starts from a motor state and a speed and lists the driver call, the new state and the
// number of stowRod calls from one update. Row four keeps its starting state at speed 0 because
// the throttle is forward; row five, held at throttle 0, drops to idle even at -0.5.
TEST_F(NpcDriveGoal, TheMotorStateFollowsTheSeatAndTheSpeed) {
  const struct {
    int32_t before;
    float speed;
    bool held;  ///< a tournament with fishing off: throttle 0
    const char* driverCall;
    int32_t after;
    int32_t stows;
  } cases[] = {
      {eMotorIdle, 0.5f, true, "setDriver 4", eMotorIdle, 1},
      {eMotorIdle, 3.0f, false, "setDriver 4", eMotorForward, 2},
      {eMotorTrolling, -3.0f, false, "setDriver 2", eMotorReverse, 2},
      {eMotorStartingFromTrolling, 0.0f, false, nullptr, eMotorStartingFromTrolling, 0},
      {eMotorStartingFromTrolling, -0.5f, true, nullptr, eMotorIdle, 0},
      {eMotorForward, 2.0f, false, nullptr, eMotorForward, 1},
  };
  npcBoat.position = CVector(0, 0, -300);
  openThreeSpots();
  for (const auto& k : cases) {
    m_goal.reset();
    spot("AINodeB")->setState(CAINode::kFree, npc);
    enterWith("AINodeB");
    // Set after enterWith(), so that entering is the same in all rows and only the update sees the
    // held level.
    setLevel(k.held ? eLevelKind_Tournament : eLevelKind_Career, !k.held, false);
    npcBoat.motorState = k.before;
    npcBoat.speedOverride = true;
    npcBoat.signedSpeed = k.speed;
    npcBoat.log.clear();
    seam.log.clear();
    goal().update(0.1f);
    std::vector<std::string> expected;
    if (k.driverCall != nullptr) expected.push_back(k.driverCall);
    // events() leaves setMotorState entries out, so the new state is checked separately on the
    // boat.
    EXPECT_EQ(npcBoat.events(), expected) << k.before << " " << k.speed;
    EXPECT_EQ(npcBoat.motorState, k.after) << k.before << " " << k.speed;
    // Builds a list of that many equal entries; a count of 0 expects an empty log.
    EXPECT_EQ(seam.log, std::vector<std::string>(k.stows, "stowRod")) << k.before << " " << k.speed;
  }
}

// Covers a timer that would overshoot (0.25 - 0.5 gives 0), one that lands on 0 exactly and one
// already there. The values are exact in binary, so plain equality works.
TEST_F(NpcDriveGoal, TimersCountDownAndStopAtZero) {
  openThreeSpots();
  CDriveGoal& g = goal();
  g.castDelayTimer = 1.0f;
  g.retrieveTimer = 0.25f;
  g.backUpTimer = 0.5f;
  g.wagerTimer = 7.0f;
  g.driveGraceTimer = 0.0f;
  g.lookTimer = 0.75f;
  g.tick(0.5f);
  EXPECT_EQ(g.castDelayTimer, 0.5f);
  EXPECT_EQ(g.retrieveTimer, 0.0f);
  EXPECT_EQ(g.backUpTimer, 0.0f);
  EXPECT_EQ(g.wagerTimer, 6.5f);
  EXPECT_EQ(g.driveGraceTimer, 0.0f);
  EXPECT_EQ(g.lookTimer, 0.25f);
}

TEST_F(NpcDriveGoal, TournamentsWithFishingOffHoldTheBoat) {
  npcBoat.position = CVector(0, 0, -300);
  openThreeSpots();
  enterWith("AINodeB");
  setLevel(eLevelKind_Tournament, false, false);
  // Without this the grace period alone could explain why no back-up starts.
  goal().driveGraceTimer = 0.0f;
  goal().update(0.1f);
  EXPECT_EQ(npcBoat.lastThrottle, 0.0f);
  EXPECT_EQ(npcBoat.lastSteer, 0.0f);
  EXPECT_FALSE(goal().backingUp);
  EXPECT_EQ(npcBoat.motorState, eMotorIdle);
}

// ---------------------------------------------------------------- races

class NpcRace : public NpcDriveGoal {
 protected:
  // openWithSpots() applies openKind, so these levels start as races with fishing off and the
  // count-down finished.
  void SetUp() override {
    NpcDriveGoal::SetUp();
    openKind = eLevelKind_Race;
  }
};

TEST_F(NpcRace, TheCourseIsDrivenInNameOrderWithoutStopping) {
  npcBoat.position = CVector(0, 0, -100);
  openThreeSpots();
  // Takes the finished count-down back, because opening the level has just set it.
  setLevel(eLevelKind_Race, false, false);
  // Has to follow the opening, which puts the hero's boat at the hero's position.
  heroBoat.position = CVector(0, 0, 2000);  // far ahead: the NPC boosts
  npc->controller().addGoal(eGoalDrive);
  for (int32_t frame = 0; frame < 50; ++frame) controllerFrame(0.1f);
  // No node before the count-down.
  EXPECT_EQ(npc->controller().getCurrentGoal(), nullptr);
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kFree);

  cgame->setCountDownFinished(true);
  std::vector<std::string> course;
  bool boosted = false;
  for (int32_t frame = 0; frame < 1000; ++frame) {
    controllerFrame(0.1f);
    auto* g = dynamic_cast<CDriveGoal*>(npc->controller().getCurrentGoal());
    if (g == nullptr) continue;
    // A name is noted only when it changes, so a node counts once however many frames it takes to
    // reach.
    if (course.empty() || course.back() != g->destination->getName()) course.push_back(g->destination->getName());
    EXPECT_FALSE(g->arrivedAtSpot) << frame;
    EXPECT_NE(npcBoat.motorState, eMotorStoppingToTrolling) << frame;
    boosted = boosted || npcBoat.boost;
  }
  // Unlike fishing spots, the course does not start over after its last node.
  EXPECT_EQ(course, (std::vector<std::string>{"AINodeB", "AINode_c", "AINodea"}));
  EXPECT_TRUE(boosted);
  // Passed nodes stay reserved; past the last node the visited list empties
  // and the boat is held still.
  for (const char* name : {"AINodeB", "AINode_c", "AINodea"}) EXPECT_EQ(spot(name)->getState(), CAINode::kReserved);
  const std::vector<std::string> events = npcBoat.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "stopControls");
  EXPECT_EQ(events.back(), "stopMotion");
  EXPECT_EQ(npcBoat.signedSpeed, 0.0f);
}

TEST_F(NpcRace, BeforeTheFirstNodeTheBoatIsHeldStill) {
  openThreeSpots();
  goal().enter();
  goal().update(0.1f);
  // Compares the raw log, not events(), so a steering or throttle command sent besides these two
  // would be noticed.
  EXPECT_EQ(npcBoat.log, (std::vector<std::string>{"stopControls", "stopMotion"}));
}

// Exactly 50 feet already counts as passed. A boost running at that moment is switched off and
// noted in waypointBoostTaken. The third case starts with that flag still set from the second and
// expects it cleared.
TEST_F(NpcRace, ANodeWithinFiftyFeetGivesWayToTheNext) {
  openThreeSpots();
  enterWith("AINodeB");
  const struct {
    float distance;
    bool boost, moves;
  } cases[] = {{50.5f, true, false}, {50.0f, true, true}, {20.0f, false, true}};
  for (const auto& k : cases) {
    goal().destination = spot("AINodeB");
    npcBoat.boost = k.boost;
    // updateRaceWaypoint() works from the stored distance, so the boat itself need not be moved.
    goal().destinationDistance = k.distance;
    goal().updateRaceWaypoint();
    EXPECT_EQ(goal().destination == spot("AINode_c"), k.moves) << k.distance;
    EXPECT_EQ(npcBoat.boost, k.boost && !k.moves) << k.distance;
    EXPECT_EQ(goal().waypointBoostTaken, k.boost && k.moves) << k.distance;
    if (k.moves) {
      // Undoes the move: the next node is freed and only the first counts as visited, so the
      // following case can choose AINode_c again.
      spot("AINode_c")->setState(CAINode::kFree, npc);
      goal().visitedNodes.clear();
      goal().visitedNodes.add(spot("AINodeB"));
    }
  }
  // Passed nodes stay reserved.
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kReserved);
}

TEST_F(NpcRace, AMustPassNodeIsTakenOnlyAtHalfTheBoatAndAQuarterOfTheGate) {
  openWithSpots({{"AINode2", CVector(0, 0, 150)}},
                {{"AINode1", "CAINode", {{"pos", "0, 0, 0"}, {"m_bMustPass", "1"}}}});
  CAINode* gate = spot("AINode1");
  ASSERT_TRUE(gate->m_bMustPass);
  // Extra actors get no spot flag from openWithSpots(), and without it the gate would not be a
  // spot.
  gate->type = kNpcSpotNodeFlag;
  ASSERT_EQ(gate->getBounds().max.x - gate->getBounds().min.x, 40.0f);
  npcBoat.extentX = 6.0f;  // reach 0.5 x 6 + 0.25 x 40 = 13 feet
  enterWith("AINode1");
  // All three distances are inside the 50 feet that would do for an ordinary node, yet none takes
  // the gate; 13.01 is just beyond its reach.
  for (float distance : {40.0f, 13.5f, 13.01f}) {
    goal().destinationDistance = distance;
    goal().updateRaceWaypoint();
    EXPECT_EQ(goal().destination, gate) << distance;
  }
  goal().destinationDistance = 13.0f;
  goal().updateRaceWaypoint();
  EXPECT_EQ(goal().destination, spot("AINode2"));
}

TEST_F(NpcRace, BoostWhileBehindAndEaseOffWhenLeadingAtDifficultyZero) {
  openThreeSpots();
  enterWith("AINodeB");
  // Set by hand, as updateRacePace() is called directly and no update has run to find the hero.
  goal().hero = hero;
  PlayerProfile& profile = getStaticProfile();
  // The hero's boat at z 100 heads along +z.
  heroBoat.position = CVector(0, 0, 100);
  heroBoat.angles.y = 0.0f;
  const struct {
    float npcZ;
    bool boostTaken;
    int32_t heroBoatType, difficulty;
    bool boost;
    float throttle;
  } cases[] = {
      {0.0f, false, 0, 0, true, 1.0f},     // behind
      {0.0f, true, 0, 0, false, 1.0f},     // behind, but the boost went at a waypoint
      {0.0f, false, 8, 0, false, 1.0f},    // behind a boat of type 8
      {171.0f, false, 0, 0, false, 0.8f},  // leading by 71
      {171.0f, false, 0, 1, false, 1.0f},  // leading by 71 at difficulty 1
      {169.0f, false, 0, 0, false, 1.0f},  // leading by 69
  };
  for (const auto& k : cases) {
    npcBoat.position = CVector(0, 0, k.npcZ);
    // Boats ahead start with the boost on, so losing it is visible; the others start with it off,
    // so the first row's boost must come from the call.
    npcBoat.boost = !k.boost && k.npcZ > 100.0f;  // an ahead boat loses a boost it had
    goal().waypointBoostTaken = k.boostTaken;
    heroBoat.boatType = k.heroBoatType;
    profile.difficulty = k.difficulty;
    goal().updateRacePace();
    EXPECT_EQ(npcBoat.boost, k.boost) << k.npcZ << " " << k.heroBoatType;
    EXPECT_EQ(goal().throttle, k.throttle) << k.npcZ << " " << k.difficulty;
  }
  // Nothing changes while backing up.
  goal().backingUp = true;
  goal().throttle = -1.0f;
  npcBoat.position = CVector(0, 0, 0);
  goal().updateRacePace();
  EXPECT_EQ(goal().throttle, -1.0f);
  EXPECT_FALSE(npcBoat.boost);
}

// The opposite of leaving a fishing spot, where exit() frees the node.
TEST_F(NpcRace, ExitKeepsAPassedRaceNodeReserved) {
  openThreeSpots();
  enterWith("AINodeB");
  goal().exit();
  EXPECT_EQ(spot("AINodeB")->getState(), CAINode::kReserved);
  EXPECT_EQ(goal().destination, nullptr);
}

// ---------------------------------------------------------------- with a model

using NpcDriveModel = CNpcAnglerTest;

// Uses a real model, so the end of a cast is read from the animation layer. The goal is declared
// last and so destroyed first, before the boat, node, controller and angler it points to.
TEST_F(NpcDriveModel, ACastEndsWhenLayerZeroReachesTheEndFrame) {
  CTestAngler npc;
  String error;
  ASSERT_TRUE(npc.loadSampleModel(error)) << error.c_str();
  CNPCAiController c(&npc);
  c.loadAnimations();
  CRecordingBoat boat;
  CAINode node;
  CDriveGoal g(&npc, &c);
  g.boat = &boat;
  g.destination = &node;
  g.arrivedAtSpot = true;
  // More than one, so a single finished cast does not end the spot.
  g.castsPlanned = 5;
  g.castStyle = 2;
  g.castDelayTimer = 0.0f;
  // Together with the distant hero this leaves the cast as the only thing that can start.
  g.retrieveTimer = 100.0f;
  g.heroDistance = 1000.0f;
  g.fishAtSpot(0.1f);
  const int32_t cast = c.getAnimation(eNpcAnimUnderhandLeft);
  ASSERT_EQ(npc.instance().getLayer(0).animation, cast);
  EXPECT_TRUE(g.castAnimStarted);
  EXPECT_EQ(g.castsDone, 0);

  // One frame short of the end the cast goes on; at the end frame it is over.
  SAnimLayer& layer = npc.instance().getLayer(0);
  const float end = npc.instance().getAnimation(cast)->getEndFrame();
  // Keeps end - 1 a frame above 0, inside the animation.
  ASSERT_GT(end, 1.0f);
  // Writing through the reference moves the playing layer itself, so no animation update is
  // needed.
  layer.frame = end - 1.0f;
  g.fishAtSpot(0.1f);
  EXPECT_EQ(g.castsDone, 0);
  layer.frame = end;
  g.fishAtSpot(0.1f);
  EXPECT_EQ(g.castsDone, 1);
  EXPECT_TRUE(g.castFinished);
  EXPECT_FALSE(g.castAnimStarted);
  EXPECT_EQ(npc.requestedAnimation, c.getAnimation(eNpcAnimIdle));
  EXPECT_EQ(layer.animation, c.getAnimation(eNpcAnimIdle));
}
