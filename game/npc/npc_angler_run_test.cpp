// An NPC angler's run on the career lake's spots (npc_lake_content.h, the
// actors the builder writes into the first lake), through its controller
// as the game runs it: it boards, drives to its first spot, stops, takes
// its rod out and casts; the hero's approaches bring three greetings, the
// rebuke at the fourth and, at the fifth, the NPC leaves for its next spot.
// The greetings run inside the drive goal, on the game's message slots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_node.h"
#include "npc/npc_boat_drive_goal.h"
#include "npc/npc_drive_fixture.h"
#include "npc/npc_greetings.h"
#include "core/level_kind.h"
#include "core/career.h"
#include "core/game_seams.h"
#include "level_actors/way_point.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "npc_lake_content.h"

namespace {

constexpr float kFrame = 0.1f;

bool isCastAnimation(int32_t index) {
  return index == 100 + eNpcAnimOverhand || index == 100 + eNpcAnimUnderhandLeft ||
         index == 100 + eNpcAnimUnderhandRight;
}

float flatDistance(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class NpcAnglerRun : public CNpcDriveTest {
 protected:
  void SetUp() override {
    CNpcDriveTest::SetUp();
    CWayPoint::registerClass();  // the spawners' stand-in class
  }
  void TearDown() override {
    setGameSeams(SGameSeams{});
    setCareerHooks(SCareerHooks{});
    CNpcDriveTest::TearDown();
  }
  /// The species of a spawner as the lake's description gives it (until
  /// spawners hold their own), -1 for any other actor.
  static int32_t lakeSpawnerSpecies(CActorBase* actor) {
    for (const SNpcLakeSpawner& spawner : npcLakeSpawners())
      if (spawner.place.name == actor->getName()) return spawner.species;
    return -1;
  }
  /// The first lake's spots and spawners, as the builder writes them.
  void openLake() {
    std::vector<SLevelActor> lake = npcLakeSpotActors();
    for (SLevelActor& spawner : npcLakeSpawnerActors()) lake.push_back(std::move(spawner));
    openWithSpots({}, lake);
  }
  CDriveGoal* current() { return dynamic_cast<CDriveGoal*>(npc->controller().getCurrentGoal()); }
  std::string slot(int32_t index) const {
    const SMessageSlot& m = cgame->messageSlots[index];
    return m.remaining > 0.0f ? std::string(m.text) : std::string();
  }
  void clearSlots() {
    for (SMessageSlot& m : cgame->messageSlots) m.remaining = 0.0f;
  }
  int32_t arrivals() const {
    int32_t n = 0;
    for (const std::string& e : npcBoat.events()) n += e == "attachAtTag 0" ? 1 : 0;
    return n;
  }
};

TEST_F(NpcAnglerRun, DrivesToItsFirstSpotCastsGreetsThriceRebukesThenLeaves) {
  openLake();
  // The lake has no level script: neither wager event can run, so every
  // approach is a greeting.
  ASSERT_FALSE(isWagerEventUsable(cgame->spotChallenge));
  CAINode* first = spot("AINode_Spot1");
  CAINode* second = spot("AINode_Spot2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->idleTime, 0.0f);
  ASSERT_EQ(first->type, kNpcSpotTypeFlag);
  const CVector start = npcBoat.position;
  ASSERT_GT(flatDistance(start, first->getPosition()), 150.0f);

  // The drive: the goal chooses the spot first by name, reserves it and
  // steers there; the NPC arrives with the boat within 40 feet of it.
  npc->controller().addGoal(eGoalDrive);
  int32_t frame = 0;
  for (; frame < 2000 && arrivals() == 0; ++frame) {
    controllerFrame(kFrame);
    if (CDriveGoal* g = current()) {
      EXPECT_EQ(g->destination, first) << frame;
    }
  }
  CDriveGoal* g = current();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(arrivals(), 1);
  EXPECT_GT(frame, 30);  // it drove: 200 feet at no more than 27 feet a second
  EXPECT_TRUE(g->arrivedAtSpot);
  EXPECT_TRUE(g->fishingAtSpot);
  EXPECT_EQ(first->getState(), CAINode::kReserved);
  EXPECT_LE(flatDistance(npcBoat.position, first->getPosition()), 40.0f);
  EXPECT_EQ(npcBoat.motorState, eMotorStoppingToTrolling);
  EXPECT_EQ(seam.log.back(), "takeRod");
  const int32_t planned = g->castsPlanned;
  EXPECT_GE(planned, 2);
  EXPECT_LE(planned, 20);

  // The first cast starts once the 5-second delay is below 1 second and
  // ends at the animation's end.
  float sinceArrival = 0.0f;
  float castStartedAt = -1.0f;
  for (int32_t k = 0; k < 200 && g->castsDone == 0; ++k) {
    controllerFrame(kFrame);
    sinceArrival += kFrame;
    if (castStartedAt < 0.0f && isCastAnimation(npc->controller().getCurrentAnimation())) castStartedAt = sinceArrival;
  }
  ASSERT_EQ(g->castsDone, 1);
  EXPECT_GE(castStartedAt, 4.0f - 1e-3f);
  EXPECT_LE(castStartedAt, 4.0f + 2 * kFrame);
  EXPECT_EQ(npc->controller().getCurrentAnimation(), 100 + eNpcAnimIdle);

  // The hero's approaches: 25 feet from the boat (beyond the 20 of the
  // warning), one frame near and one more to show nothing repeats, then
  // away beyond 40 feet.
  const char* const expected[5] = {kGreetingText, kGreetingText, kGreetingText, kRebukeText, ""};
  for (int32_t approach = 1; approach <= 5; ++approach) {
    clearSlots();
    hero->place(npcBoat.position + CVector(25.0f, 0.0f, 0.0f));
    controllerFrame(kFrame);
    EXPECT_EQ(slot(kGreetingSlot), expected[approach - 1]) << approach;
    EXPECT_TRUE(slot(kWagerSlot).empty()) << approach;
    if (approach <= 3) {
      EXPECT_EQ(npc->controller().getCurrentAnimation(), 100 + eNpcAnimWave) << approach;
    }
    if (approach <= 4) {
      EXPECT_EQ(g->greetingCount, approach);
      EXPECT_EQ(g->destination, first) << approach;
      EXPECT_TRUE(g->arrivedAtSpot) << approach;
      EXPECT_EQ(g->castsDone, 1) << approach;  // no cast while the hero is near
    }
    clearSlots();
    controllerFrame(kFrame);
    EXPECT_TRUE(slot(kGreetingSlot).empty()) << approach;
    hero->place(CVector(500.0f, 0.0f, 500.0f));
    controllerFrame(kFrame);
    EXPECT_FALSE(g->greeted) << approach;
  }

  // The fifth approach ended the stay: the spot is freed, the next one by
  // name reserved, and the NPC drives there.
  EXPECT_EQ(g->destination, second);
  EXPECT_EQ(first->getState(), CAINode::kFree);
  EXPECT_EQ(second->getState(), CAINode::kReserved);
  EXPECT_EQ(g->greetingCount, 0);
  EXPECT_EQ(arrivals(), 1);
  for (frame = 0; frame < 2000 && arrivals() == 1; ++frame) controllerFrame(kFrame);
  EXPECT_EQ(arrivals(), 2);
  EXPECT_EQ(current(), g);
  EXPECT_EQ(g->destination, second);
  EXPECT_LE(flatDistance(npcBoat.position, second->getPosition()), 40.0f);
}

// The census of the drive goal finds the lake's five spawners by their
// "FishSpawner*" names once it is entered: both crappies, both basses and
// the spotted bass, ascending.
TEST_F(NpcAnglerRun, TheCensusFindsTheLakesSpawners) {
  SCareerHooks hooks = {};
  hooks.spawnerSpecies = lakeSpawnerSpecies;
  setCareerHooks(hooks);
  openLake();
  npc->controller().addGoal(eGoalDrive);
  for (int32_t frame = 0; frame < 3 && current() == nullptr; ++frame) controllerFrame(kFrame);
  controllerFrame(kFrame);
  CDriveGoal* g = current();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->censusDone);
  std::vector<int32_t> species;
  for (int32_t i = 0; i < g->speciesPresent.count(); ++i) species.push_back(g->speciesPresent[i]);
  EXPECT_EQ(species, (std::vector<int32_t>{eSpeciesBlackCrappie, eSpeciesLMBass, eSpeciesSMBass, eSpeciesSpottedBass,
                                           eSpeciesWhiteCrappie}));
  // Every wager type finds a goal that suits this lake.
  for (int32_t type = 1; type <= kWagerTypeCount; ++type) {
    bool any = false;
    for (int32_t goal = 1; goal <= npcWagerGoalCount(type); ++goal)
      any = any || npcWagerGoalAllowed(type, goal, species.data(), static_cast<int32_t>(species.size()));
    EXPECT_TRUE(any) << type;
  }
}

// The race level's course as the builder writes it, driven through the
// controller: every node in name order without a stop, each gate left only
// from within half the boat's width plus a quarter of the gate's 40 feet.
TEST_F(NpcAnglerRun, TheRaceCourseIsDrivenInOrderThroughItsGates) {
  openKind = eLevelKind_Race;
  openWithSpots({}, npcRaceCourseActors());
  heroBoat.position = CVector(0.0f, 0.0f, 5000.0f);  // far ahead: the NPC boosts
  npc->controller().addGoal(eGoalDrive);
  const float gateReach = 0.5f * npcBoat.extentX + 0.25f * 40.0f;
  std::vector<std::string> course;
  std::vector<float> leftAt;  // distance to each node when the next was chosen
  CAINode* last = nullptr;
  float lastDistance = 0.0f;
  for (int32_t frame = 0; frame < 3000; ++frame) {
    controllerFrame(kFrame);
    CDriveGoal* g = current();
    if (g == nullptr || g->destination == nullptr) continue;
    EXPECT_FALSE(g->arrivedAtSpot) << frame;
    if (g->destination != last) {
      if (last != nullptr) leftAt.push_back(lastDistance);
      course.push_back(g->destination->getName());
      last = g->destination;
    }
    lastDistance = flatDistance(npcBoat.position, last->getPosition());
  }
  EXPECT_EQ(course, (std::vector<std::string>{"AINode_Race01", "AINode_Race02", "AINode_Race03", "AINode_Race04",
                                              "AINode_Race05", "AINode_Race06"}));
  ASSERT_EQ(leftAt.size(), 5u);
  for (size_t i = 0; i < leftAt.size(); ++i) {
    const bool gate = spot(course[i].c_str())->m_bMustPass;
    EXPECT_EQ(gate, i == 1 || i == 4) << course[i];
    EXPECT_LE(leftAt[i], gate ? gateReach + 3.0f : 50.0f + 3.0f) << course[i];
  }
  for (const std::string& name : course) EXPECT_EQ(spot(name.c_str())->getState(), CAINode::kReserved) << name;
}

int32_t g_spotChallengeRuns = 0;
int32_t g_spotCastingRuns = 0;

// With the level's wager events bound and the lake's spawners counted, the
// hero keeps driving up to the fishing NPC until an attempt becomes a
// wager: each approach brings a greeting or the offer, never both; six
// seconds after the offer the "  Accept?" question comes, casting is held,
// and a yes runs the event of the offered type.
TEST_F(NpcAnglerRun, AWagerOfferedAtTheSpotIsAskedAndAnsweredThroughTheEvents) {
  SCareerHooks hooks = {};
  hooks.spawnerSpecies = lakeSpawnerSpecies;
  setCareerHooks(hooks);
  CRecordingDialog dialog;
  SGameSeams seams;
  seams.dialog = &dialog;
  setGameSeams(seams);
  openLake();
  g_spotChallengeRuns = 0;
  g_spotCastingRuns = 0;
  MirtoVirtualMachine::declareNative(nullptr, "void global_spotChallenge()", [](CMirtoArgs&) { ++g_spotChallengeRuns; });
  MirtoVirtualMachine::declareNative(nullptr, "void global_spotCasting()", [](CMirtoArgs&) { ++g_spotCastingRuns; });
  cgame->spotChallenge->setFunctionName("void global_spotChallenge()");
  cgame->spotCasting->setFunctionName("void global_spotCasting()");
  npc->controller().addGoal(eGoalDrive);

  CDriveGoal* g = nullptr;
  int32_t approaches = 0;
  for (; approaches < 60; ++approaches) {
    // Wait until the NPC fishes (it may have left for its next spot).
    for (int32_t k = 0; k < 3000 && (g == nullptr || !g->arrivedAtSpot); ++k) {
      controllerFrame(kFrame);
      g = current();
    }
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->arrivedAtSpot);
    clearSlots();
    hero->place(npcBoat.position + CVector(25.0f, 0.0f, 0.0f));
    controllerFrame(kFrame);
    const bool greeting = !slot(kGreetingSlot).empty();
    const bool offer = !slot(kWagerSlot).empty();
    EXPECT_FALSE(greeting && offer) << approaches;
    EXPECT_EQ(offer, g->wagerOffered) << approaches;
    if (offer) break;
    hero->place(CVector(500.0f, 0.0f, 500.0f));
    controllerFrame(kFrame);
  }
  ASSERT_TRUE(g->wagerOffered) << "no wager in " << approaches << " approaches";
  const int32_t type = g_npcWagerType;
  EXPECT_EQ(cgame->getChallengeType(), type);
  EXPECT_GE(cgame->getChallengeGoal(), 1);
  const std::string line = slot(kWagerSlot);
  EXPECT_TRUE(line == npcWagerLine(type, 1) || (npcWagerLineCount(type) == 2 && line == npcWagerLine(type, 2))) << line;

  // The hero stays: the question comes once the 7-second offer is below 1
  // second, and no cast starts meanwhile.
  const int32_t castsBefore = g->castsDone;
  float waited = 0.0f;
  for (int32_t k = 0; k < 100 && dialog.shown.empty(); ++k) {
    controllerFrame(kFrame);
    waited += kFrame;
  }
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_NEAR(waited, 6.0f, 2 * kFrame);
  EXPECT_EQ(dialog.shown[0].kind, 1);
  EXPECT_EQ(dialog.shown[0].title, kWagerQuestion);
  EXPECT_FALSE(dialog.shown[0].hasText);
  EXPECT_FALSE(cgame->isCastingAllowed());
  EXPECT_EQ(g->castsDone, castsBefore);
  EXPECT_TRUE(slot(kGreetingSlot).empty());

  dialog.shown[0].answer(1);
  EXPECT_EQ(g_spotCastingRuns, type == kWagerTypeCasting ? 1 : 0);
  EXPECT_EQ(g_spotChallengeRuns, type == kWagerTypeCasting ? 0 : 1);
  EXPECT_FALSE(cgame->isCastingAllowed());
}

}  // namespace
