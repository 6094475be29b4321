#pragma once

// Stand-in for the profile's "Saved Games" folder. The XDG data home
// ($XDG_DATA_HOME, else ~/.local/share) plays the part of the profile's
// saved-games location; the game's saves live in "KWD Vellicor" inside it.

#include <cstdint>

/// Writes the save folder's operating-system path (no trailing separator)
/// into `out`. False when no home folder can be found ($XDG_DATA_HOME unset or
/// not absolute and $HOME unset or not absolute) or the path does not fit.
/// Nothing is created. Any thread.
bool getSavedGamesFolder(char* out, int32_t size);
