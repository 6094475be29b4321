#pragma once

// The front end's stations that reach the profile and the game object: the
// game installs them once before start-up registers its classes, so that
// the level's stations of those kinds are created as their own classes and
// talk to the running game.

/// Adds the station classes' registrars and installs the game's hooks.
void installFrontEndMenus();
