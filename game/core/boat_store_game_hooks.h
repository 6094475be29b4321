#pragma once

// The game's side of the boat shop and garage (frontend/boat_store_hooks.h):
// the "Garage" "Boats" entries of gInventory, the running profile's money,
// current boat and money spent, the game's messages and level changes, and
// the HUD's garage strip.
//
// Main thread only.

/// Installs the hooks (start-up).
void installBoatStoreHooks();
