#pragma once

// The lake's world actors' part of start-up's registrations: territory
// nodes, path points, trophy pedestals and the screens that show what a
// render-to-texture gizmo sees, in the same table form as the
// core's. They sit above the game core and the fish, so the core cannot name
// them; the game's entry installs this table (installGameplayRegistrations).

#include <cstdint>

#include "core/startup.h"

/// The table, in order; count receives its length.
const SStartupRegistration* getWorldActorRegistrations(int32_t& count);
/// Installs the table as part of the game's gameplay registrations.
void installWorldActorRegistrations();
