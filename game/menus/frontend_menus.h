#pragma once

// The front end's screens built here (level select, challenge select,
// aquarium, trophy room node) take the places of their kinds' plain
// stations in the class registry, so the levels create them by their
// registered names.
//
// Main thread only.

/// Gives the built station classes their factories and sizes (run at the
/// end of the station table's registration).
void registerFrontEndScreenClasses();

/// Adds registerFrontEndScreenClasses to the station table's registrars.
void installFrontEndScreens();
