#pragma once

// The game's side of the front end's menu hero: the game camera's path and
// menu-station modes, the level kind and the player's menu controls.

/// Installs the hooks (start-up).
void installMenuHeroHooks();
