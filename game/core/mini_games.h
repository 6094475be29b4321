#pragma once

// The front end's two mini-games, the boat race and the casting challenge:
// one script object each ("@BoatRace gBoatRace", "@CastingChallenge
// gCastingChallenge") that keeps the turns and results of one to four
// players across the reloads of the mini-game's level. Each turn is one load
// of the level; after the last turn a "Scores" dialog lists the results and
// "Retry?" offers the game again or the way back to the front end.
//
// Player counts outside 1..4 are refused (the count stays), as are level
// names that do not fit the 42-character field. Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

constexpr int32_t kMiniGameMaxPlayers = 4;
constexpr int32_t kMiniGameLevelNameSize = 42;

struct SRaceResult {
  int32_t player = 0;
  int32_t time = 0;  ///< whole seconds
  int32_t won = 0;   ///< bool in a 32-bit word
};

struct SCastingResult {
  int32_t player = 0;
  int32_t score = 0;
};

class BoatRace {
 public:
  /// Armed by the front end: active, turn 0, results and scores cleared,
  /// terminated flag cleared; the player count stays.
  void reset();
  /// False, changing nothing, for a name of 42 characters or more.
  bool setLevelName(const char* name);
  /// False, changing nothing, outside 1..4.
  bool setPlayerCount(int32_t count);

  /// While active: count (1..4), turn 0, results emptied; 1. Outside 1..4
  /// the count stays and the script gets error -10.
  int32_t initialize(int32_t numPlayers);
  /// Records the current player's time (s); float statistic 8 keeps the
  /// smallest.
  void saveScores(int32_t score);
  /// Next turn (reloads the level), or the final "Scores" dialog once.
  void nextPlayer();
  void setPlayerWon(bool won);
  /// Terminated flag := 1 and the "Retry?" dialog.
  void terminate();
  /// The final text ("Final Time(s)\n\n" and one line per result, fastest
  /// first).
  void resultsText(char* text, int32_t size);

  uint8_t active = 0;
  char levelName[kMiniGameLevelNameSize] = {};
  int32_t playerCount = 1;
  int32_t currentPlayer = 0;
  int32_t scores[kMiniGameMaxPlayers] = {};
  uint8_t playerWon[kMiniGameMaxPlayers] = {};
  uint8_t resultsShown = 0;
  QXArray<SRaceResult> results;
  SRaceResult lastResult;
};

class CastingChallenge {
 public:
  void reset();
  bool setLevelName(const char* name);
  bool setPlayerCount(int32_t count);

  /// As BoatRace's, and the perfect-cast combo := 0.
  int32_t initialize(int32_t numPlayers);
  /// Records the current player's points; statistic 44 keeps the largest.
  void saveScores(int32_t score);
  void nextPlayer();
  /// The final text ("Final Score(s)\n\n", highest first).
  void resultsText(char* text, int32_t size);

  uint8_t active = 0;
  char levelName[kMiniGameLevelNameSize] = {};
  int32_t playerCount = 1;
  int32_t currentPlayer = 0;
  int32_t perfectCastCombo = 0;
  int32_t scores[kMiniGameMaxPlayers] = {};
  uint8_t resultsShown = 0;
  QXArray<SCastingResult> results;
  SCastingResult lastResult;
};

/// The two objects (static for the whole run) and the race-terminated flag.
extern BoatRace gBoatRaceObject;
extern CastingChallenge gCastingChallengeObject;
extern uint8_t gBoatRaceTerminated;

/// The front end's player-count choice reaches both games; outside 1..4
/// nothing changes.
void setMiniGamePlayerCount(int32_t count);

/// Declares the classes, their methods in order and the globals gBoatRace
/// and gCastingChallenge. Each method on a null object reports
/// "<Class>::<method> - called on NULL object" with code -10.
void registerMiniGameTypes();
