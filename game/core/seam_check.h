#pragma once

// The start-up check of the seams: every hook, hook table and interface that
// an area defines for a higher one registers itself in the seam registry
// where it is defined (base/core/seam_registry.h). The game's start-up runs
// the check once everything is installed and stops with a fatal error that
// names every required seam still empty, so a game that forgets to fill one
// does not play on without what it does.
//
// Main thread only.

#include <string>

#include "base/core/seam_registry.h"

/// The names of the required seams still empty, joined by ", "; empty when
/// every required seam is filled.
std::string seamsLeftAtDefault();
/// The check of the game's start-up: the fatal error "Seams left at their
/// defaults: <names>" when seamsLeftAtDefault names any.
void checkGameSeams();
/// The registry as text, one seam a line: "<name>\t<required|optional>\t
/// <filled|empty>[\t<why optional>]".
std::string describeGameSeams();
