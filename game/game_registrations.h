#pragma once

// The gameplay start-up tables and hooks the game installs before its entry
// runs: the tackle, animals, angler, fish and world-actor classes, the fight,
// the NPC anglers' controllers, the angler's HUD, the HUD hooks and the
// loading screen. One list for the
// game's main and for every in-process run of the game (its run tests), so a
// level built with any of these classes loads the same in both.

/// Installs them all; call once before the game's entry.
void installGameRegistrations();
