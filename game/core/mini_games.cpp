/*
 * Runs two turn-based mini games, a boat race and a casting challenge, in which the players take
 * turns on the same level. In both, saveScores records the current player's result and nextPlayer
 * then moves the turn on, either by chaining to the level again or, after the last player, by
 * opening the score table. Closing the table opens the retry question, whose answer restarts the
 * game or goes back to the front end. The turn, scores and results live in the two global objects,
 * so saveScores must run before nextPlayer changes currentPlayer.
 */
#include "core/mini_games.h"

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "core/career.h"
#include "core/game.h"
#include "core/hud_hooks.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "frontend/frontend_flags.h"
#include "script/script_vm.h"

// The dialog callbacks are plain function pointers with no context argument, so they reach the
// game state through these globals.
BoatRace gBoatRaceObject;
CastingChallenge gCastingChallengeObject;
uint8_t gBoatRaceTerminated = 0;

namespace {

constexpr int32_t kBoatRaceTimeStat = 8;
constexpr const char* kFrontEndLevel = "MAINMENU_OUTDOOR.lvl";

CStatistics& statistics() { return gStatistics != nullptr ? *gStatistics : getStaticStatistics(); }

void chainAtOnce(const char* levelFile) {
  if (CGame* game = getGame()) game->chainToLevel(levelFile, 0.0f);
}

// The score table and the retry question leave the game running; the retry
// question must be answered, the cancel control cannot dismiss it.
constexpr SDialogFlags kScoresFlags{0, 0, 1};
constexpr SDialogFlags kRetryFlags{0, 0, 0};
// The menu button hints' value that shows the lower bar alone.
constexpr int32_t kSelectHintOnly = 1;

void showDialog(int32_t kind, const char* title, const char* text, void (*answer)(int32_t),
                const SDialogFlags& flags) {
  // With no hook set, no dialog opens and answer is not called from here.
  if (getCareerHooks().showDialog != nullptr) getCareerHooks().showDialog(kind, title, text, answer, flags);
}

bool validPlayerCount(int32_t count) { return count >= 1 && count <= kMiniGameMaxPlayers; }

// The turn counter runs past the last player once the results are due; the
// per-player tables are only touched for a real player.
bool validPlayer(int32_t player) { return player >= 0 && player < kMiniGameMaxPlayers; }

// Refuses a name that would not fit with its terminator instead of cutting it, and leaves the
// field as it was.
bool copyLevelName(char* field, const char* name) {
  if (name == nullptr || strlen(name) >= static_cast<size_t>(kMiniGameLevelNameSize)) return false;
  snprintf(field, kMiniGameLevelNameSize, "%s", name);
  return true;
}

void returnToFrontEnd() {
  gReturnToFrontEnd = 1;
  chainAtOnce(kFrontEndLevel);
  PlayerProfile::requestSave(0);
}

void raceRetryAnswer(int32_t yes) {
  if (yes != 1) {
    gBoatRaceTerminated = 0;
    returnToFrontEnd();
    return;
  }
  // Tested before the flag is cleared. After terminate() the reset is skipped, so currentPlayer
  // and the earlier players' results stay and the level is loaded for the same turn; after a
  // finished race everything starts over from the first player.
  if (gBoatRaceTerminated == 0) gBoatRaceObject.reset();
  gBoatRaceTerminated = 0;
  chainAtOnce(gBoatRaceObject.levelName);
}

void castingRetryAnswer(int32_t yes) {
  if (yes != 1) {
    returnToFrontEnd();
    return;
  }
  gCastingChallengeObject.reset();
  // reset() leaves levelName and playerCount alone, so the retry runs the same level with as many
  // players.
  chainAtOnce(gCastingChallengeObject.levelName);
}

// The answer is ignored: however the score table is closed, the retry question follows.
void raceScoresClosed(int32_t) { showDialog(1, "Retry?", "Retry?", raceRetryAnswer, kRetryFlags); }
void castingScoresClosed(int32_t) { showDialog(1, "Retry?", "Retry?", castingRetryAnswer, kRetryFlags); }

void showScores(const char* text, void (*closed)(int32_t)) {
  showDialog(3, "Scores", text, closed, kScoresFlags);
  if (getCareerHooks().setDialogTextScale != nullptr) getCareerHooks().setDialogTextScale(1.5f);
  // A message shows the back key's hint alone; the scores lead on to
  // "Retry?", and Enter is the key a player takes for that: the select
  // key's hint (the lower bar) in its place.
  hudHookSetMenuButtonHint(0, true, kSelectHintOnly, false, nullptr);
}

}  // namespace

// ------------------------------------------------ boat race

void BoatRace::reset() {
  active = 1;
  currentPlayer = 0;
  resultsShown = 0;
  memset(scores, 0, sizeof scores);
  memset(playerWon, 0, sizeof playerWon);
  results.clear();
  lastResult = SRaceResult();
  gBoatRaceTerminated = 0;
}

bool BoatRace::setLevelName(const char* name) { return copyLevelName(levelName, name); }

bool BoatRace::setPlayerCount(int32_t count) {
  if (!validPlayerCount(count)) return false;
  playerCount = count;
  return true;
}

// An inactive race returns 1 with nothing changed; 0 means only that the count was refused.
int32_t BoatRace::initialize(int32_t numPlayers) {
  if (active == 0) return 1;
  if (!validPlayerCount(numPlayers)) return 0;
  playerCount = numPlayers;
  currentPlayer = 0;
  resultsShown = 0;
  results.clear();
  return 1;
}

void BoatRace::saveScores(int32_t score) {
  if (!validPlayer(currentPlayer)) return;
  // Copies the won flag as it stands now, so setPlayerWon has to come before this call for the
  // result to carry it.
  lastResult = {currentPlayer, score, playerWon[currentPlayer]};
  results.add(lastResult);
  scores[currentPlayer] = score;
  statistics().minFloatStat(kBoatRaceTimeStat, static_cast<float>(score));
}

// Sorts results in place, so afterwards they are no longer in turn order and a row's player comes
// from r.player. Times 90, 75, 90 list players 2, 1, 3.
void BoatRace::resultsText(char* text, int32_t size) {
  // Fastest first; a stable insertion sort keeps equal times in turn order.
  for (int32_t i = 1; i < results.count(); ++i) {
    const SRaceResult r = results[i];
    int32_t j = i - 1;
    while (j >= 0 && results[j].time > r.time) {
      results[j + 1] = results[j];
      --j;
    }
    results[j + 1] = r;
  }
  String out = playerCount == 1 ? "Final Time\n\n" : "Final Times\n\n";
  for (const SRaceResult& r : results) {
    const int32_t rest = r.time % 60;
    char line[64];
    // Seconds are printed as two separate digits to keep the leading zero: 125 gives 2, then 0 and
    // 5, so 2:05.
    snprintf(line, sizeof line, "Player %d      %d:%d%d\n", r.player + 1, r.time / 60, rest / 10, rest % 10);
    out += line;
  }
  snprintf(text, static_cast<size_t>(size), "%s", out.c_str());
}

// With two players the first call makes currentPlayer 1 and reloads the level; the second makes it
// 2 and shows the results.
void BoatRace::nextPlayer() {
  ++currentPlayer;
  if (currentPlayer < playerCount) {
    chainAtOnce(levelName);
    return;
  }
  // Later calls still raise currentPlayer but do not open the table again.
  if (resultsShown != 0) return;
  char text[512];
  resultsText(text, sizeof text);
  // Set before the dialog opens, because its callbacks can lead to reset(), which must have the
  // last word on this flag.
  resultsShown = 1;
  showScores(text, raceScoresClosed);
}

void BoatRace::setPlayerWon(bool won) {
  if (validPlayer(currentPlayer)) playerWon[currentPlayer] = won ? 1 : 0;
  // Runs even when the turn counter is past the player tables.
  if (getCareerHooks().stopHeroBoat != nullptr) getCareerHooks().stopHeroBoat();
}

void BoatRace::terminate() {
  // Raised before the question is asked, since raceRetryAnswer reads it to tell a broken-off race
  // from a finished one.
  gBoatRaceTerminated = 1;
  showDialog(1, "Retry?", "Retry?", raceRetryAnswer, kRetryFlags);
}

// ------------------------------------------------ casting challenge

void CastingChallenge::reset() {
  active = 1;
  currentPlayer = 0;
  perfectCastCombo = 0;
  resultsShown = 0;
  memset(scores, 0, sizeof scores);
  results.clear();
  lastResult = SCastingResult();
}

bool CastingChallenge::setLevelName(const char* name) { return copyLevelName(levelName, name); }

bool CastingChallenge::setPlayerCount(int32_t count) {
  if (!validPlayerCount(count)) return false;
  playerCount = count;
  return true;
}

int32_t CastingChallenge::initialize(int32_t numPlayers) {
  if (active == 0) return 1;
  if (!validPlayerCount(numPlayers)) return 0;
  playerCount = numPlayers;
  currentPlayer = 0;
  resultsShown = 0;
  results.clear();
  perfectCastCombo = 0;
  return 1;
}

void CastingChallenge::saveScores(int32_t score) {
  if (!validPlayer(currentPlayer)) return;
  lastResult = {currentPlayer, score};
  results.add(lastResult);
  scores[currentPlayer] = score;
  statistics().maxStat(kStatCastingScore, score);
}

// Highest score first, the reverse of the race. The strict comparison keeps equal scores in turn
// order: 40, 70, 70 list players 2, 3, 1.
void CastingChallenge::resultsText(char* text, int32_t size) {
  for (int32_t i = 1; i < results.count(); ++i) {
    const SCastingResult r = results[i];
    int32_t j = i - 1;
    while (j >= 0 && results[j].score < r.score) {
      results[j + 1] = results[j];
      --j;
    }
    results[j + 1] = r;
  }
  String out = playerCount == 1 ? "Final Score\n\n" : "Final Scores\n\n";
  for (const SCastingResult& r : results) {
    char line[64];
    snprintf(line, sizeof line, "Player %d:    %d\n", r.player + 1, r.score);
    out += line;
  }
  snprintf(text, static_cast<size_t>(size), "%s", out.c_str());
}

void CastingChallenge::nextPlayer() {
  ++currentPlayer;
  if (currentPlayer < playerCount) {
    chainAtOnce(levelName);
    return;
  }
  if (resultsShown != 0) return;
  char text[512];
  resultsText(text, sizeof text);
  resultsShown = 1;
  showScores(text, castingScoresClosed);
}

// Both games get the same count; one out of range changes neither.
void setMiniGamePlayerCount(int32_t count) {
  if (!validPlayerCount(count)) return;
  gBoatRaceObject.setPlayerCount(count);
  gCastingChallengeObject.setPlayerCount(count);
}
