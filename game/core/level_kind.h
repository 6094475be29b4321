#pragma once

// The level kind: what a level is, taken from keywords in its file name when
// its world opens. The game has no mode state machine; the kind is the mode.

#include <cstdint>

enum ELevelKind : int32_t {
  eLevelKind_Career = 0,        ///< no keyword: a career lake
  eLevelKind_Quick = 1,         ///< "QUICK"
  eLevelKind_Tournament = 2,    ///< "TOURNAMENT"
  eLevelKind_Invitational = 3,  ///< "INVITATIONAL"
  eLevelKind_Race = 4,          ///< "RACE"
  eLevelKind_HaulIn = 5,        ///< "HAULIN"
  eLevelKind_Aquarium = 6,      ///< "AQUARIUM" (front end)
  eLevelKind_Outdoor = 7,       ///< "OUTDOOR" (front end)
  eLevelKind_Kwd = 8,           ///< "KWD" (front end: the store)
  eLevelKind_MainMenu = 9,      ///< "MAINMENU" (front end)
  eLevelKind_Casting = 10,      ///< "CASTING"
};

constexpr int32_t kLevelKindKeywordCount = 11;

/// The kind of the first keyword of the table (entries 1 to 10, in table
/// order, not in order of position in the name) found in name without regard
/// to case; career lake when none is. Null is a career lake.
ELevelKind levelKindFromName(const char* name);

/// Kinds 6 to 9: the front end's stations.
inline bool isFrontEndKind(int32_t kind) { return kind >= eLevelKind_Aquarium && kind <= eLevelKind_MainMenu; }
