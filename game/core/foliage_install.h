#pragma once

// The running game's foliage: one forest and grass layer and one foliage
// manager for the whole run, wired to the portal set (bounds, light), the
// game clock and the renderer's device, and reached by the level sequence,
// the views and the device-reset callbacks through the foliage hooks.
//
// Threads: main thread.

class CForestGrassLayer;

/// Makes the run's layer and manager and installs them (once; a second
/// call changes nothing).
void installGameFoliage();
/// Unloads and removes them (shutdown).
void releaseGameFoliage();
/// The installed layer, null before installGameFoliage; the grass plugs
/// itself in through its slot.
CForestGrassLayer* gameFoliageLayer();
