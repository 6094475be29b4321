#pragma once

// The level actors' tour level, as the tour program and the game-run tests
// write it: "TEST.POD", searched before the common archive, makes the first
// level the weed lake ("sets\WEED_LAKE.bst": its weeds on the lake floor,
// the cloth flag blown by a wind actor, a menu panel) with a red block that
// a render-to-texture gizmo watches and a screen showing the gizmo's
// picture. The hero's camera path creeps along the diagonal, 4 feet above
// the water or 3 feet under it.

#include <string>

#include "base/math/vector.h"

namespace level_actors_tour {

/// Names and places of the gizmo's part of the level.
constexpr const char* kGizmoName = "Watcher";
constexpr const char* kBlockName = "RedBlock";
constexpr const char* kScreenName = "Monitor";
/// The block's texture colour (0xAARRGGBB).
constexpr unsigned kBlockColour = 0xFFE01818u;

/// Writes "TEST.POD" into folder (the game's content must be built there
/// too); false with the reason in error.
bool writeTourArchive(const std::string& folder, bool cameraBelowWater, std::string& error);

}  // namespace level_actors_tour
