#pragma once

// What an NPC angler says to the hero: greetings, the warning, and wagers.
// A wager is one of the game's five challenge types with a goal drawn to
// suit the fish of the level; it is offered as a spoken line (message slot
// 5) and, six seconds later, as the yes/no question "  Accept?". A yes hands
// the challenge to the level script's events; a no clears it. The operations
// that run this belong to the drive goal's state (CDriveGoalState,
// npc_ai_controller.h); this header gives the tables and the dialog's
// answer.
//
// Main thread only.

#include <cstdint>

class CEventBase;

/// Species indices of the fish classes, as the spawners name them (the
/// class names are kFishSpeciesClassNames, core/tournament_manager.h).
enum ENpcSpecies : int32_t {
  eSpeciesBlackCrappie = 0,
  eSpeciesCatfish = 1,
  eSpeciesLMBass = 2,
  eSpeciesMusky = 3,
  eSpeciesNorthernPike = 4,
  eSpeciesSMBass = 5,
  eSpeciesSpottedBass = 6,
  eSpeciesStripedBass = 7,
  eSpeciesSunfish = 8,
  eSpeciesWalleye = 9,
  eSpeciesWhiteCrappie = 10,
  eSpeciesTrout = 11,
  eSpeciesEel = 12,
  kNpcSpeciesCount = 13,
};

/// Wager (challenge) types 1 to 5; type 4 is the casting contest.
constexpr int32_t kWagerTypeCount = 5;
constexpr int32_t kWagerTypeCasting = 4;

/// Message slots and texts of the NPC's lines (Windows-1252 bytes).
constexpr int32_t kGreetingSlot = 0;
constexpr int32_t kWagerSlot = 5;
extern const char kGreetingText[];   ///< "Hey, how's it going?!"
extern const char kRebukeText[];     ///< "Hey buddy, go find your own fish!"
extern const char kWarningText[];    ///< "Hey, watch it!"
extern const char kWagerQuestion[];  ///< "  Accept?" (two leading blanks)

/// The line of a wager type (1-5) and its alternative (1 or 2; type 4 has
/// one line, so its alternative is always 1). Null outside the table.
const char* npcWagerLine(int32_t type, int32_t alternative);
/// How many alternative lines a type has (0 outside 1-5).
int32_t npcWagerLineCount(int32_t type);
/// The largest goal a type draws (iRand(1, that)); 0 outside 1-5.
int32_t npcWagerGoalCount(int32_t type);
/// Whether a goal of a type suits the fish present (species indices,
/// ascending). Type 4 suits every lake.
bool npcWagerGoalAllowed(int32_t type, int32_t goal, const int32_t* speciesPresent, int32_t speciesCount);
/// Whether a fish of a species counts in a wager of a type and goal: the
/// goal's species (types 1 to 3; goal 6 of type 1 either crappie) or one of
/// its group (type 5). No fish counts in the casting contest (type 4).
bool npcWagerSpeciesCounts(int32_t type, int32_t goal, int32_t species);

/// The type the last wager attempt drew (1-5; 0 before any); the dialog's
/// answer reads it.
extern int32_t g_npcWagerType;

/// The "  Accept?" dialog's answer operation, called with the dialog's
/// result when it closes. Yes (1): casting stays off and the level
/// script's "void global_spotCasting()" runs for a casting contest, "void
/// global_spotChallenge()" for the others. No (0) or dismissed (-1):
/// casting is allowed again and the challenge type and goal become 0.
void onWagerAnswer(int32_t result);

/// An event command the wager may rely on: bound to something that can run
/// (binding state above 2), or not resolved yet with a function name.
bool isWagerEventUsable(const CEventBase* event);
