#pragma once

// The front end's screens as the game registers them: the station classes
// whose screens are built (level select, challenge select, aquarium, trophy
// room node) take the places of their kinds' plain stations in the class
// registry, so the levels create them by their registered names.
//
// Main thread only.

struct SMenuStationKind;

/// The kind row of a registered station class name; fatal for a name that
/// is not in the station table.
const SMenuStationKind& menuStationKindNamed(const char* className);

/// Gives the built station classes their factories and sizes (after the
/// station table has been registered).
void registerFrontEndMenuClasses();

/// Adds registerFrontEndMenuClasses to start-up's gameplay registrations.
void installFrontEndMenus();
