#include "race_rivals_content.h"

#include <cstdio>

#include "career_content.h"
#include "lake_content.h"
#include "npc_lake_content.h"

// One rival on each side of the player's dock: the one on the far side of
// the tournament's dock (-30) keeps to the gates' left part, the one on the
// near side to their right part, 12 feet either side of the player's line
// and 8 inside the buoys. Boats and nodes go by the names boarding looks
// for ("Boat*", "VehicleEntryNode*").
const SRaceRival kRaceRivals[kRaceRivalCount] = {
    {{"RaceRival01", "Boat02", "VehicleEntryNode02", "Dock02", -30.0f, 1}, -12.0f},
    {{"RaceRival02", "Boat03", "VehicleEntryNode03", "Dock03", 22.5f, 5}, 12.0f},
};

std::vector<SRaceRivalNode> raceRivalCourse(const SRaceRival& rival, const std::vector<float>& gateXs) {
  std::vector<SRaceRivalNode> course;
  const auto name = [&rival, &course] {
    char text[64];
    std::snprintf(text, sizeof text, "AINode_%s_%02d", rival.boat.angler, int(course.size()) + 1);
    return std::string(text);
  };
  const float z = kRaceLineZ + rival.lane;
  for (float x : gateXs) course.push_back({name(), x, z, true});
  if (!gateXs.empty()) course.push_back({name(), gateXs.back() + kRaceRunOutFeet, z, false});
  return course;
}

std::vector<SLevelActor> raceRivalActors(const std::vector<float>& gateXs) {
  std::vector<SLevelActor> actors;
  for (const SRaceRival& rival : kRaceRivals) {
    for (SLevelActor& actor : npcBoatAtDockActors(rival.boat)) actors.push_back(std::move(actor));
    for (const SRaceRivalNode& node : raceRivalCourse(rival, gateXs)) {
      char pos[96];
      std::snprintf(pos, sizeof pos, "%g, %g, %g", node.x, kLakeSurfaceHeight, node.z);
      SLevelActor actor{node.name,
                        "CAINode",
                        {{"pos", pos}, {"type", std::to_string(kNpcSpotTypeFlag)}, {"filterBaseName", rival.boat.angler}}};
      if (node.mustPass) actor.properties.push_back({"m_bMustPass", "1"});
      actors.push_back(std::move(actor));
    }
  }
  return actors;
}
