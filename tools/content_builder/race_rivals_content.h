#pragma once

// The boat race's rivals: NPC anglers who race the player. Each stands at
// the end of a dock of his own beside the player's, next to his boat, and
// drives his own course: one way node ("AINode_<angler>_NN", type flags
// kNpcSpotTypeFlag, taken only by him through the node's name filter) in
// the middle of his lane through each of the race's gates, each a
// must-pass node, then a run-out node past the finish, where, his course
// done, he stops. The drive goal holds a rival until the level script has
// finished the start's count-down, then drives him through his nodes in
// name order at the pace it ties to the player's boat.
//
// Feet; lanes are offsets along z from the race's line, inside the gates'
// half width and apart from the player's lane on the line itself.

#include <cstdint>
#include <string>
#include <vector>

#include "lake_boat_content.h"
#include "level_writer.h"

/// One rival: his angler, boat, entry node and dock (a dock of his own
/// dockZ feet along z from the player's, npcType his model row), and his
/// lane through the gates (feet from the race's line along z).
struct SRaceRival {
  SNpcBoatAtDock boat;
  float lane;
};
constexpr int32_t kRaceRivalCount = 2;
extern const SRaceRival kRaceRivals[kRaceRivalCount];
/// How far past the finish a rival's last node lies: he stops some 50 feet
/// short of it, clear beyond the finish.
constexpr float kRaceRunOutFeet = 200.0f;

/// A rival's course nodes in name order: through the gates at gateXs (feet
/// along x, in race order) in his lane, each must-pass, then the run-out.
struct SRaceRivalNode {
  std::string name;
  float x, z;
  bool mustPass;
};
std::vector<SRaceRivalNode> raceRivalCourse(const SRaceRival& rival, const std::vector<float>& gateXs);
/// Every rival with his dock, boat, node and angler, and his course nodes
/// (filtered to his name).
std::vector<SLevelActor> raceRivalActors(const std::vector<float>& gateXs);
