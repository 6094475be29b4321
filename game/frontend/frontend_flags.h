#pragma once

// Requests and choices that pass between the levels and the front end's
// stations. Level scripts and the end-of-level answers raise the requests
// before chaining to the front end's level; the front end's menus read and
// clear them. Main thread only.

#include <cstdint>

/// Set to leave a level for the front end (the outdoor main menu); the menu
/// hero consumes it.
extern uint8_t gReturnToFrontEnd;

/// Set with gReturnToFrontEnd when the front end should open at the main-menu
/// station (level select) rather than its default place.
extern uint8_t gReturnToLevelSelect;

/// Read and cleared by the menu hero: the front end opens at the profile
/// station and the main menu goes back to its first window.
extern uint8_t gReturnToProfiles;

/// The game mode the main menu chose: quick fishing, invitational, or
/// neither (career).
extern uint8_t gQuickFishMode;
extern uint8_t gInvitationalMode;

/// Set when the career's challenges have all ended: the main menu shows the
/// credits while it is set, and the credits clear it.
extern uint8_t gChallengesEnded;

/// The lake or invitational chosen at the level select: an index into the
/// levels list, or -1 for none (quick fishing or a challenge).
extern int32_t gChosenLevelIndex;

/// Set by the store when it sends the player to the boat garage, cleared by
/// the main menu: leaving the garage returns to the store when set.
extern uint8_t gGarageFromStore;
/// Puts every flag back to its start-of-run value (tests, a new profile).
void resetFrontEndFlags();
