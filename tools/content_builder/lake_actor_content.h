#pragma once

// The level actors' trial content: the weed model "TREES\HYDRILLA.smf"
// (model_writer/weed_model.h) in the model archive, the flag (a 21-bone
// chain character, bfm_writer/sample_chain.h, with its bone springs
// "skeletal\flag.jug"), and the level "world\WEED_LAKE.lvl" over the set
// "sets\WEED_LAKE.bst": a generated lake of 4 x 4 rooms with water at
// height 0 and a floor 0.5 to 11.5 feet below it, a patch of 80 weeds on
// the lake floor, the flag on its pole above the water with cloth and no
// soft body, and a camera path at the water's edge as hero 0.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "set_writer/set_writer.h"

/// Bones of the flag and their spacing, feet.
constexpr int32_t kFlagBones = 21;
constexpr float kFlagLink = 0.25f;

SSetDescription weedLakeSet();
std::string weedLakeLevelText();
/// Archive names and bytes of the weed, the flag and its springs.
std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeActorModelFiles();
