#pragma once

// The career: reputation earned per career lake, held in the profile's
// career table, and the flow from a lake to its tournament. A gain that
// brings a lake to its threshold unlocks the lake's tournament once, shows
// "Tournament Unlocked", holds the player's input and starts the
// "Keep fishing?" countdown; answering No saves the profile and chains to
// the lake's "_TOURNAMENT.lvl".
//
// The career and tournament script functions (registerCareerNatives) live
// here too. Effects that belong to systems outside this area (the modal
// dialog, the live well, the race mini-map, the hero angler and its boat,
// the end-of-level prompt state) go through SCareerHooks, which the code that
// owns those systems installs; an unset hook does nothing (or answers 0).
//
// Main thread only.

#include <cstdint>

#include "core/game_seams.h"

class CActorBase;

constexpr int32_t kCareerEntries = 10;
constexpr int32_t kCareerKeySize = 44;
/// Stored size of one entry and of the whole table (entries, then count).
constexpr int32_t kCareerEntryStoredSize = kCareerKeySize + 8;
constexpr int32_t kCareerTableStoredSize = kCareerEntries * kCareerEntryStoredSize + 4;
static_assert(kCareerTableStoredSize == 524, "the career table is stored in 524 bytes");

/// One career lake's reputation.
struct SCareerEntry {
  char key[kCareerKeySize];  ///< lake key, compared without regard to case
  int32_t points;            ///< reputation earned on the lake, 0..threshold
  int32_t threshold;         ///< points that unlock the lake's tournament
};

class CCareerTable {
 public:
  /// The ten fixed keys and thresholds ("AMISTAD" 50 ... "TABLE_ROCK_LAKE"
  /// 140), count 10; points untouched.
  void reset();
  /// All ten entries' points := 0.
  void clearPoints();
  /// Points of the first entry whose key equals key (case ignored); 0 when
  /// none does.
  int32_t getPoints(const char* key) const;
  /// The reputation rule: only on a career lake; statistic 35 grows by
  /// amount; the matching entry gains up to its threshold, and the gain that
  /// reaches it unlocks the tournament (profile flag, "Tournament Unlocked"
  /// for 3 s, input ignored, the 4-s keep-fishing countdown).
  void addPoints(const char* key, int32_t amount);
  /// Index of the first entry with key (case ignored), -1 without one.
  int32_t find(const char* key) const;

  /// The 524 stored bytes, field by field, little-endian. Reading keeps
  /// every key terminated within its field and a count outside 0..10 as 0.
  void read(const uint8_t* stored);
  void write(uint8_t* stored) const;

  SCareerEntry entries[kCareerEntries] = {};
  int32_t count = 0;
};

/// Effects outside this area, installed by their owners.
struct SCareerHooks {
  /// The modal dialog: kind 1 yes/no, 2 text, 3 message, 4 message with
  /// yes/no; answer receives 1 for yes, 0 for no (null: no callback).
  void (*showDialog)(int32_t kind, const char* title, const char* text, void (*answer)(int32_t yes),
                     const SDialogFlags& flags);
  /// Text scale of the dialog just shown.
  void (*setDialogTextScale)(float scale);
  /// Replaces the live well's list of fish classes allowed in the tournament.
  void (*setAllowedFishClasses)(const char* const* classNames, int32_t count);
  /// Whether the live well's list holds className.
  bool (*isFishClassAllowed)(const char* className);
  /// Shows the boat-race mini-map over seconds.
  void (*showRaceMiniMap)(float seconds);
  /// Marks the race's next gate, between two buoys, on the race map.
  void (*markRaceGate)(CActorBase* buoyA, CActorBase* buoyB);
  /// The ignore-input flag of the hero's player and of the input device.
  void (*ignorePlayerInput)(bool ignore);
  /// Starts the keep-fishing countdown (seconds until "Keep fishing?").
  void (*startKeepFishingCountdown)(float seconds);
  /// The game's tournamentLost flag.
  void (*setTournamentLost)(bool lost);
  /// Clears retryPromptShown, tournamentOver and tournamentLost.
  void (*clearRetryState)();
  /// The hero is an angler.
  bool (*heroIsAngler)();
  /// Stops the hero angler's boat; nothing without an angler or a boat.
  void (*stopHeroBoat)();
  /// Species index 0-12 of a fish spawner actor; -1 when unknown.
  int32_t (*spawnerSpecies)(CActorBase* spawner);
  /// Weight in pounds of a fish of the species at a size factor 0..1.
  float (*fishWeightFromFactor)(int32_t species, float factor);
};
void setCareerHooks(const SCareerHooks& hooks);
const SCareerHooks& getCareerHooks();

/// The profile's career table, read from and written back to the profile.
CCareerTable loadProfileCareer();
void storeProfileCareer(const CCareerTable& table);

/// Reputation on the current lake (the game's current level key).
void influencePlayerReputationBy(int32_t amount);
int32_t getPlayerReputation();

/// Answer to "Keep fishing?": No (0) requests a profile save and chains at
/// once to the current lake key + "_TOURNAMENT.lvl"; Yes changes nothing.
void onKeepFishingAnswer(int32_t yes);
/// Answer to "    Retry?": clears the retry state; Yes chains at once to the
/// current level again, No raises the front end's return and main-menu
/// flags, requests a profile save and chains to "MAINMENU_OUTDOOR.lvl".
void onRetryAnswer(int32_t yes);

/// The tournament's end: when the hero is an angler and the level script
/// has "int GetTournamentCashReward(int)", tournamentLost := placing > 1
/// and a reward of 1 or more is added to the profile's money.
void endTournament();
/// Shows the "Standings" dialog (kind 3) and moves the front end's selected
/// level on (4 or more wraps to 0).
void displayStandings();

/// The profile's unlock flags; indexes outside the tables are ignored.
void unlockLevel(int32_t levelIndex);
void unlockTournament(int32_t levelIndex);
void unlockInvitational(int32_t index);
void lockInvitational(int32_t index);

/// Declares the fifteen career script functions, in order: setupBoatRace,
/// beginTournament, endTournament, calcStandings, displayStandings,
/// getStandingsResult, resetStandings, unlockLevel, unlockTournament,
/// unlockInvitational, lockInvitational, setPenaltySeconds,
/// influencePlayerReputationBy, getPlayerReputation, and markRaceGate (the
/// race map's mark on the gate to drive through next).
void registerCareerNatives();
