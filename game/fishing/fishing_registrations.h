#pragma once

// The fishing tackle's part of start-up's registrations: the actor classes
// of the line and the snag volume, in the same table form as the core's.
// The tackle sits above the game core, so the core cannot name these
// classes; the game's entry installs this table (installGameplayRegistrations)
// and start-up runs it after the core's own.

#include <cstdint>

#include "core/startup.h"

/// The tackle's table, in order; count receives its length.
const SStartupRegistration* getFishingRegistrations(int32_t& count);
/// Installs the tackle's table as the game's gameplay registrations.
void installFishingRegistrations();
