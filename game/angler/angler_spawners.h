#pragma once

// The fish spawners near the player's angler, as the angler's states wake
// them when fishing begins and put them to sleep when it ends: the
// angler's spawner seam over the level's CFishSpawner actors.
//
// Feet. Main thread only.

#include <cstdint>

/// Spawners this close to the angler are considered; at most this many.
constexpr float kAnglerSpawnerReach = 500.0f;
constexpr int32_t kAnglerSpawnersExamined = 50;
/// A spawner wakes when the angler is within its territory widened by this.
constexpr float kAnglerSpawnerMargin = 100.0f;

/// Installs the spawner seam into the angler's seams.
void installAnglerSpawners();
