// The race's rivals as the builder places them: each drives his own lane
// through every gate of the race the player drives, apart from the player's
// line and from each other, and only he takes his course's nodes.

#include "race_rivals_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "career_content.h"
#include "npc_lake_content.h"

namespace {

const std::vector<float> kGates = raceGateXs();

const SLevelActor* findActor(const std::vector<SLevelActor>& actors, const std::string& name) {
  for (const SLevelActor& actor : actors)
    if (actor.name == name) return &actor;
  return nullptr;
}
std::string property(const SLevelActor& actor, const std::string& key) {
  for (const auto& [k, v] : actor.properties)
    if (k == key) return v;
  return "";
}

TEST(RaceRivalsContent, EachRivalsCourseRunsInNameOrderThroughEveryGateInHisOwnLane) {
  std::set<float> lanes = {kRaceLineZ};
  for (const SRaceRival& rival : kRaceRivals) {
    SCOPED_TRACE(rival.boat.angler);
    const std::vector<SRaceRivalNode> course = raceRivalCourse(rival, kGates);
    ASSERT_EQ(course.size(), kGates.size() + 1);
    for (size_t i = 0; i + 1 < course.size(); ++i) {
      EXPECT_LT(course[i].name, course[i + 1].name) << "the drive goal takes nodes in name order";
      EXPECT_EQ(course[i].name.rfind("AINode", 0), 0u);
    }
    for (size_t i = 0; i < kGates.size(); ++i) {
      EXPECT_EQ(course[i].x, kGates[i]);
      EXPECT_TRUE(course[i].mustPass);
      // Between the gate's buoys with room for a boat on either side.
      EXPECT_LE(std::fabs(course[i].z - kRaceLineZ), kRaceGateHalfWidth - 6.0f);
    }
    // The run-out beyond the finish, where he stops some 50 feet short of
    // it: clear past the finish line.
    EXPECT_FALSE(course.back().mustPass);
    EXPECT_GE(course.back().x - kGates.back(), 100.0f);
    const float lane = course.front().z;
    for (float other : lanes) EXPECT_GE(std::fabs(lane - other), 10.0f) << "lanes apart";
    lanes.insert(lane);
  }
}

TEST(RaceRivalsContent, EachRivalIsPlacedAtHisDockAndAloneTakesHisNodes) {
  const std::vector<SLevelActor> actors = raceRivalActors(kGates);
  std::set<std::string> names;
  for (const SLevelActor& actor : actors) EXPECT_TRUE(names.insert(actor.name).second) << actor.name << " twice";
  for (const SRaceRival& rival : kRaceRivals) {
    SCOPED_TRACE(rival.boat.angler);
    const SLevelActor* angler = findActor(actors, rival.boat.angler);
    ASSERT_NE(angler, nullptr);
    EXPECT_EQ(angler->className, "CAngler");
    EXPECT_NE(property(*angler, "npcType"), "") << "an NPC, not a second hero";
    const SLevelActor* boat = findActor(actors, rival.boat.boat);
    ASSERT_NE(boat, nullptr);
    EXPECT_EQ(boat->className, "CBoat");
    EXPECT_EQ(property(*boat, "m_bPlayerOwned"), "0");
    // Boarding finds a boat and its node by these names.
    EXPECT_EQ(std::string(rival.boat.boat).rfind("Boat", 0), 0u);
    EXPECT_EQ(std::string(rival.boat.node).rfind("VehicleEntryNode", 0), 0u);
    ASSERT_NE(findActor(actors, rival.boat.node), nullptr);
    ASSERT_NE(findActor(actors, rival.boat.dock), nullptr);
    for (const SRaceRivalNode& node : raceRivalCourse(rival, kGates)) {
      const SLevelActor* placed = findActor(actors, node.name);
      ASSERT_NE(placed, nullptr) << node.name;
      EXPECT_EQ(placed->className, "CAINode");
      EXPECT_EQ(property(*placed, "filterBaseName"), rival.boat.angler) << node.name;
      EXPECT_EQ(property(*placed, "m_bMustPass") == "1", node.mustPass) << node.name;
      EXPECT_EQ(std::stoul(property(*placed, "type")) & kNpcSpotTypeFlag, kNpcSpotTypeFlag) << node.name;
    }
  }
}

}  // namespace
