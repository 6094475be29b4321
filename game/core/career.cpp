/*
 * Reputation gains load the career table out of the profile, apply the rule in addPoints, write
 * the table back and request a save, so no table outlives the call that uses it. A gain that fills
 * a lake sets its tournament flag and starts the countdown; the answer handlers then choose the
 * next level by building a file name from the current level key. endTournament asks the level
 * script what the player's placing pays, and the unlock functions set profile flags by index.
 * Hooks are tested for null before each call, so the profile changes still happen when an effect
 * is not installed.
 */
#include "core/career.h"

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "core/game.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "frontend/frontend_flags.h"
#include "script/event_command.h"

namespace {

// Row order matters: reset copies row i to entry i, and addPoints uses the entry's index for the
// profile's lakeFlags too. Moving a row would unlock another lake's tournament.
const struct {
  const char* key;
  int32_t threshold;
} kCareerLakes[kCareerEntries] = {
    {"AMISTAD", 50},       {"OUACHITA", 60}, {"FORK", 70},      {"WYLIE", 80},     {"GUNTERSVILLE", 90},
    {"CHAMPLAIN", 100},    {"ONEIDA", 110},  {"PICKWICK", 120}, {"LAKE_TOHO", 130}, {"TABLE_ROCK_LAKE", 140},
};

constexpr float kUnlockMessageSeconds = 3.0f;
constexpr float kKeepFishingCountdown = 4.0f;

SCareerHooks gHooks = {};

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to unsigned before its shift, because 0x80 or more moved up 24 bits does
// not fit a signed int. Four FF bytes read back as -1.
int32_t get32(const uint8_t* at) {
  return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

// Returns a reference, so writes reach the active profile, or the static one when none is active.
PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }
CStatistics& statistics() { return gStatistics != nullptr ? *gStatistics : getStaticStatistics(); }

// Hands out the game's own name buffer, not a copy, and an empty string without a game, so callers
// can format it without a null test.
const char* currentLevelKey() {
  CGame* game = getGame();
  return game != nullptr ? game->levelName : "";
}

void chainAtOnce(const char* levelFile) {
  if (CGame* game = getGame()) game->chainToLevel(levelFile, 0.0f);
}

}  // namespace

// Replaces the whole set. To change one hook, copy getCareerHooks(), edit the copy and install
// that; a fresh struct would null the others.
void setCareerHooks(const SCareerHooks& hooks) { gHooks = hooks; }
const SCareerHooks& getCareerHooks() { return gHooks; }

// The lambda looks at gHooks when it is called, so hooks installed after this registration count.
const CSeamRegistration kCareerDialogSeam("the career's dialogs", [] {
  return gHooks.showDialog != nullptr && gHooks.setDialogTextScale != nullptr;
});
// All ten hooks must be set; a single missing one makes the whole group answer false.
const CSeamRegistration kCareerGameSeam("the career's live well, race map, input and tournament state", [] {
  return gHooks.setAllowedFishClasses != nullptr && gHooks.isFishClassAllowed != nullptr &&
         gHooks.showRaceMiniMap != nullptr && gHooks.markRaceGate != nullptr && gHooks.ignorePlayerInput != nullptr &&
         gHooks.startKeepFishingCountdown != nullptr && gHooks.setTournamentLost != nullptr &&
         gHooks.clearRetryState != nullptr && gHooks.heroIsAngler != nullptr && gHooks.stopHeroBoat != nullptr;
});
const CSeamRegistration kCareerSpawnerSeam("the career's spawner species",
                                           [] { return gHooks.spawnerSpecies != nullptr; });
const CSeamRegistration kCareerWeightSeam("the career's fish weights",
                                          [] { return gHooks.fishWeightFromFactor != nullptr; });

// ------------------------------------------------ the table

void CCareerTable::reset() {
  count = 0;
  for (int32_t i = 0; i < kCareerEntries; ++i) {
    // Clears the full field first, since write stores all 44 bytes and leftovers behind a shorter
    // key would end up in the profile.
    memset(entries[i].key, 0, sizeof entries[i].key);
    snprintf(entries[i].key, sizeof entries[i].key, "%s", kCareerLakes[i].key);
    entries[i].threshold = kCareerLakes[i].threshold;
    ++count;
  }
}

void CCareerTable::clearPoints() {
  for (SCareerEntry& entry : entries) entry.points = 0;
}

// Clamps count because the field is public and could exceed the array. The first match wins, so a
// later duplicate key is never reached.
int32_t CCareerTable::find(const char* key) const {
  if (key == nullptr) return -1;
  const int32_t used = count < kCareerEntries ? count : kCareerEntries;
  for (int32_t i = 0; i < used; ++i) {
    if (strcmpNoCase(entries[i].key, key) == 0) return i;
  }
  return -1;
}

int32_t CCareerTable::getPoints(const char* key) const {
  const int32_t index = find(key);
  return index >= 0 ? entries[index].points : 0;
}

void CCareerTable::addPoints(const char* key, int32_t amount) {
  CGame* game = getGame();
  if (game == nullptr || game->getLevelKind() != eLevelKind_Career) return;
  // Counted before the lake lookup and with the full amount, so the statistic grows on unlisted
  // lakes and on lakes that are already full.
  statistics().addStat(kStatReputation, amount);
  const int32_t index = find(key);
  if (index < 0) return;
  SCareerEntry& entry = entries[index];
  // Cuts the gain to the room left: with 45 points, threshold 50 and amount 10, the sum 55 is too
  // high, so added is 5.
  const int32_t added = entry.points + amount > entry.threshold ? entry.threshold - entry.points : amount;
  entry.points += added;
  // A full lake gives added 0 and leaves here, which keeps later gains from repeating the unlock,
  // message and countdown.
  if (added == 0 || entry.points < entry.threshold) return;
  if (index < kProfileLakes) profile().lakeFlags[index][1] = 1;
  game->display("Tournament Unlocked", kUnlockMessageSeconds, eMessageSlotCenter, -1.0f, -1.0f, 1, true,
                0xFFFFFFFFu, nullptr, 1.0f);
  if (gHooks.ignorePlayerInput != nullptr) gHooks.ignorePlayerInput(true);
  if (gHooks.startKeepFishingCountdown != nullptr) gHooks.startKeepFishingCountdown(kKeepFishingCountdown);
}

// The caller must supply kCareerTableStoredSize bytes. Thresholds come from the stored data as
// well, not from kCareerLakes.
void CCareerTable::read(const uint8_t* stored) {
  for (int32_t i = 0; i < kCareerEntries; ++i) {
    const uint8_t* at = stored + i * kCareerEntryStoredSize;
    memcpy(entries[i].key, at, kCareerKeySize);
    // A key must end inside its field; one that does not matches no lake.
    if (memchr(entries[i].key, 0, kCareerKeySize) == nullptr) memset(entries[i].key, 0, kCareerKeySize);
    entries[i].points = get32(at + kCareerKeySize);
    entries[i].threshold = get32(at + kCareerKeySize + 4);
  }
  count = get32(stored + kCareerEntries * kCareerEntryStoredSize);
  // With count 0, find matches no key, although the entries just read stay in the array.
  if (count < 0 || count > kCareerEntries) count = 0;
}

void CCareerTable::write(uint8_t* stored) const {
  memset(stored, 0, kCareerTableStoredSize);
  for (int32_t i = 0; i < kCareerEntries; ++i) {
    uint8_t* at = stored + i * kCareerEntryStoredSize;
    memcpy(at, entries[i].key, kCareerKeySize);
    put32(at + kCareerKeySize, static_cast<uint32_t>(entries[i].points));
    put32(at + kCareerKeySize + 4, static_cast<uint32_t>(entries[i].threshold));
  }
  put32(stored + kCareerEntries * kCareerEntryStoredSize, static_cast<uint32_t>(count));
}

// The result is a copy; changes reach the profile only through storeProfileCareer.
CCareerTable loadProfileCareer() {
  CCareerTable table;
  table.read(profile().career);
  return table;
}

void storeProfileCareer(const CCareerTable& table) {
  table.write(profile().career);
  PlayerProfile::requestProgressSave();
}

// ------------------------------------------------ the career flow

void influencePlayerReputationBy(int32_t amount) {
  // addPoints sets the unlock flag in the profile directly while the points change only in this
  // copy, so the store must follow for the two to agree.
  CCareerTable table = loadProfileCareer();
  table.addPoints(currentLevelKey(), amount);
  storeProfileCareer(table);
}

int32_t getPlayerReputation() { return loadProfileCareer().getPoints(currentLevelKey()); }

void onKeepFishingAnswer(int32_t yes) {
  if (yes == 1) return;
  PlayerProfile::requestSave(0);
  char level[300];
  snprintf(level, sizeof level, "%s_TOURNAMENT.lvl", currentLevelKey());
  chainAtOnce(level);
}

void onRetryAnswer(int32_t yes) {
  // Runs for both answers, before either branch chains to a level.
  if (gHooks.clearRetryState != nullptr) gHooks.clearRetryState();
  if (yes == 1) {
    char level[300];
    // In a tournament the key already carries its suffix, so AMISTAD_TOURNAMENT reloads
    // AMISTAD_TOURNAMENT.lvl.
    snprintf(level, sizeof level, "%s.lvl", currentLevelKey());
    chainAtOnce(level);
    return;
  }
  gReturnToFrontEnd = 1;
  gReturnToLevelSelect = 1;
  PlayerProfile::requestSave(0);
  chainAtOnce("MAINMENU_OUTDOOR.lvl");
}

void endTournament() {
  if (gHooks.heroIsAngler == nullptr || !gHooks.heroIsAngler()) return;
  CEventCommand reward("int GetTournamentCashReward(int PlayerPlacing)", 8);
  reward.setFunctionName("int GetTournamentCashReward(int)");
  String error;
  // Leaving here, ahead of the lost flag, means a level without the reward function changes
  // neither the flag nor the money.
  if (!reward.resolve(error)) return;
  const int32_t state = reward.getState();
  if (state != CEventBase::kScriptFunction && state != CEventBase::kNative) return;
  const int32_t placing = CTournamentManager::instance().getPlayerPlace();
  // Set before the script call, so the flag holds even when the call fails or pays nothing.
  if (gHooks.setTournamentLost != nullptr) gHooks.setTournamentLost(placing > 1);
  // Slot 0 receives the result and slot 1 passes the placing. A script paying 100 per place turns
  // {0, 2} into {200, 2}.
  int32_t frame[2] = {0, placing};
  if (reward.call(frame, sizeof frame, nullptr) && frame[0] >= 1) {
    profile().addMoney(static_cast<float>(frame[0]));
  }
}

void displayStandings() {
  char text[1024];
  CTournamentManager::instance().standingsText(text, sizeof text);
  // text lives on this stack frame, so the hook must copy whatever it keeps after returning.
  if (gHooks.showDialog != nullptr) gHooks.showDialog(3, "Standings", text, nullptr, SDialogFlags{});
  gChosenLevelIndex = gChosenLevelIndex >= 4 ? 0 : gChosenLevelIndex + 1;
}

// The index has to be inside both the loaded level list and the profile's array. Unlocking also
// makes the level the profile's current one.
void unlockLevel(int32_t levelIndex) {
  if (levelIndex < 0 || levelIndex >= gLevelCount || levelIndex >= kProfileLakes) return;
  profile().lakeFlags[levelIndex][0] = 1;
  profile().currentLevel = levelIndex;
  PlayerProfile::requestProgressSave();
}

// Sets the same flag as a filled lake in addPoints, but leaves currentLevel alone.
void unlockTournament(int32_t levelIndex) {
  if (levelIndex < 0 || levelIndex >= gLevelCount || levelIndex >= kProfileLakes) return;
  profile().lakeFlags[levelIndex][1] = 1;
  PlayerProfile::requestProgressSave();
}

// gInvitationalCount limits the index to listed invitationals, and 16 limits it however long that
// list is.
void unlockInvitational(int32_t index) {
  if (index < 0 || index >= gInvitationalCount || index >= 16) return;
  profile().invitationalUnlocked[index] = 1;
  PlayerProfile::requestProgressSave();
}

void lockInvitational(int32_t index) {
  if (index < 0 || index >= gInvitationalCount || index >= 16) return;
  profile().invitationalUnlocked[index] = 0;
  PlayerProfile::requestProgressSave();
}
