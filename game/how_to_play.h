#pragma once

// The player's controls as the game binds them, written as the README's
// "How to play" table: the keys and mouse the angler, the boat, the HUD and
// the frame loop read, and the pad bindings of the game's control table
// (getDefaultControlBinding). A test compares the README with it, so the
// page says what the game does.

#include <string>

/// The markdown table, one row per action, a line each, ending in a newline.
std::string howToPlayTable();
