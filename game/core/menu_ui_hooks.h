#pragma once

// Connects the menu UI (engine/ui) to the game: the menus pause and resume
// the game object and set its paused-by-menu flag, show the HUD's menu
// button hints, and the game's frame reaches the modal dialog and the pause menu
// through its seams (game_seams.h).
//
// Main thread only.

/// Installs the menus' game hooks (the boat shop's and garage's too), and
/// the dialog and pause-menu seams unless others were installed first.
void installMenuUiHooks();
