#include "core/tournament_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actor_group.h"
#include "base/core/fatal_error.h"
#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "gamebase/game_base.h"

const char* const kTournamentAiNames[kAiNameCount] = {
    "Bob",  "Hank",  "Earl",  "Dale",   "Billy Ray", "Clint", "Skeeter", "Wade",
    "Mitch", "Jimmy", "Otis", "Luke",   "Buck",      "Travis", "Cody",
};

const char* const kFishSpeciesClassNames[13] = {
    "CBlack_Crappie", "CCatfish", "CLMBass",         "CMusky",         "CNorthern_Pike", "CSMBass", "CSpotted_Bass",
    "CStriped_Bass",  "CSunfish", "CWalleye",        "CWhite_Crappie", "CTrout",         "CEel",
};

namespace {

constexpr uint32_t kFirstCatchDelayMs = 60000;
constexpr uint32_t kFirstCatchSpreadMs = 180000;
constexpr int32_t kInvitationalNames[3] = {0, 2, 5};
constexpr int32_t kStandingsPoints[kTournamentCompetitors] = {10, 7, 5, 0};

// The game's clock, not the wall's: a catch due at a wall-clock moment
// would draw from the seeded generator at a frame set by how fast the
// machine draws, and a seeded tournament would not play the same twice.
uint32_t gameClockMs() { return static_cast<uint32_t>(static_cast<double>(gGameClock) * 1000.0); }

TournamentClock gClock = nullptr;

PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

bool secondGameMode() { return profile().difficulty == 1; }

// Clock values wrap after 49 days; comparisons go through the difference.
bool isBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

uint32_t firstCatchTime(uint32_t now) { return now + kFirstCatchDelayMs + randomStep() % (kFirstCatchSpreadMs + 1); }

void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t get32(const uint8_t* at) {
  return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

// A pair is out of order when the second angler stands better: a higher
// score, then a heavier best fish, then, all else equal, the player.
bool outOfOrder(const STourneyCompetitor& a, const STourneyCompetitor& b) {
  if (a.score() != b.score()) return a.score() < b.score();
  if (a.heaviest() != b.heaviest()) return a.heaviest() < b.heaviest();
  return b.isPlayer != 0 && a.isPlayer == 0;
}

// Ascending by points; at equal points the player stands higher, as a
// complete tie puts the player ahead in the field.
bool standsBelow(const SStandingsRecord& a, const SStandingsRecord& b) {
  if (a.points != b.points) return a.points < b.points;
  return a.isPlayer == 0 && b.isPlayer != 0;
}

void sortStandingsAscending(QXArray<SStandingsRecord>& standings) {
  // Insertion sort: a handful of records, and stable.
  for (int32_t i = 1; i < standings.count(); ++i) {
    SStandingsRecord record = standings[i];
    int32_t j = i - 1;
    while (j >= 0 && standsBelow(record, standings[j])) {
      standings[j + 1] = standings[j];
      --j;
    }
    standings[j + 1] = record;
  }
}

// The standings hold no more records than the profile's snapshot does, so
// what is saved is what the player saw. A tournament level (not an
// invitational) draws new AI names each day, so records keep coming; the
// lowest make room, but the player's record stays whatever its points,
// since its place is what the scripts ask for, and so do the records of the
// anglers kept (the field just fished, whom the standings must list). Sorted
// ascending on return.
template <typename Kept>
void keepBestStandings(QXArray<SStandingsRecord>& standings, const Kept& kept) {
  sortStandingsAscending(standings);
  int32_t surplus = standings.count() - kStandingsSnapshotRecords;
  for (int32_t i = 0; surplus > 0 && i < standings.count();) {
    if (standings[i].isPlayer != 0 || kept(standings[i])) {
      ++i;
      continue;
    }
    standings.removeAt(i);
    --surplus;
  }
  // Several player records (calcStandings never makes them) may still leave
  // a surplus: then the lowest go, whoever they are.
  for (; surplus > 0; --surplus) standings.removeAt(0);
}

void keepBestStandings(QXArray<SStandingsRecord>& standings) {
  keepBestStandings(standings, [](const SStandingsRecord&) { return false; });
}

}  // namespace

void setTournamentClock(TournamentClock clock) { gClock = clock; }
uint32_t tournamentClockMs() { return gClock != nullptr ? gClock() : gameClockMs(); }

// ------------------------------------------------ competitor

void STourneyCompetitor::addFish(float weight) {
  fishWeights.add(weight);
  for (int32_t i = fishWeights.count() - 1; i > 0 && fishWeights[i - 1] < fishWeights[i]; --i) {
    const float t = fishWeights[i];
    fishWeights[i] = fishWeights[i - 1];
    fishWeights[i - 1] = t;
  }
  if (fishWeights.count() > kTournamentKeptFish) fishWeights.removeLast();
  total = 0.0f;
  for (float w : fishWeights) total += w;
}

float STourneyCompetitor::score() const {
  const float s = total - deduction;
  return s > 0.0f ? s : 0.0f;
}

float STourneyCompetitor::heaviest() const { return fishWeights.isEmpty() ? 0.0f : fishWeights[0]; }

// ------------------------------------------------ manager

CTournamentManager& CTournamentManager::instance() {
  static CTournamentManager manager;
  return manager;
}

CTournamentManager::CTournamentManager() { createCompetitors(); }

CTournamentManager::~CTournamentManager() { freeCompetitors(); }

void CTournamentManager::freeCompetitors() {
  for (STourneyCompetitor* competitor : competitors) delete competitor;
  competitors.clear();
  player = nullptr;
}

void CTournamentManager::createCompetitors() {
  player = new STourneyCompetitor;
  snprintf(player->name, sizeof player->name, "%s", profile().name.c_str());
  player->isPlayer = 1;
  competitors.add(player);
  CGame* game = getGame();
  const bool invitational = game != nullptr && game->getLevelKind() == eLevelKind_Invitational;
  bool used[kAiNameCount] = {};
  const uint32_t now = tournamentClockMs();
  for (int32_t i = 0; i < kTournamentCompetitors - 1; ++i) {
    int32_t name = kInvitationalNames[i];
    if (!invitational) {
      do {
        name = static_cast<int32_t>(randomStep() % kAiNameCount);
      } while (used[name]);
    }
    used[name] = true;
    auto* ai = new STourneyCompetitor;
    snprintf(ai->name, sizeof ai->name, "%s", kTournamentAiNames[name]);
    ai->catchInterval = kAiCatchIntervalMs;
    ai->nextCatchTime = firstCatchTime(now);
    competitors.add(ai);
  }
}

void CTournamentManager::resetForLevel() {
  freeCompetitors();
  createCompetitors();
  paused = 0;
  penaltySeconds = 0;
  started = 0;
}

void CTournamentManager::pause() {
  if (paused != 0) return;
  pauseStart = tournamentClockMs();
  paused = 1;
}

void CTournamentManager::resume() {
  if (paused == 0) return;
  const uint32_t pausedFor = tournamentClockMs() - pauseStart;
  for (STourneyCompetitor* competitor : competitors) competitor->nextCatchTime += pausedFor;
  paused = 0;
}

void CTournamentManager::update() {
  if (paused != 0) return;
  CGame* game = getGame();
  const bool fishing = game != nullptr && game->isFishingEnabled();
  if (started == 0 && fishing) {
    const uint32_t now = tournamentClockMs();
    for (STourneyCompetitor* competitor : competitors) {
      if (competitor->isPlayer != 0) continue;
      competitor->catchInterval = kAiCatchIntervalMs;
      competitor->nextCatchTime = firstCatchTime(now);
    }
    started = 1;
  }
  if (!fishing) {
    if (player == nullptr) return;
    // One pound off for every started minute late.
    const float deduction = penaltySeconds > 0 ? std::ceil(static_cast<float>(penaltySeconds) / 60.0f) : 0.0f;
    if (deduction != player->deduction) {
      player->deduction = deduction;
      updateStandings();
    }
    return;
  }
  const uint32_t now = tournamentClockMs();
  bool caught = false;
  for (int32_t i = 0; i < competitors.count(); ++i) caught |= catchStep(*competitors[i], now);
  if (caught) updateStandings();
}

bool CTournamentManager::catchStep(STourneyCompetitor& competitor, uint32_t now) {
  if (competitor.isPlayer != 0 || isBefore(now, competitor.nextCatchTime)) return false;
  const float base = secondGameMode() ? 0.85f : 0.75f;
  const float draw = randomUnit();
  bool caught = false;
  if (competitor.fishWeights.count() < 2 || draw < base) {
    const float weight = drawAiFishWeight();
    if (weight > 0.0f) {
      competitor.addFish(weight);
      caught = true;
    }
  }
  competitor.nextCatchTime += competitor.catchInterval;
  return caught;
}

float CTournamentManager::drawAiFishWeight() {
  const SCareerHooks& hooks = getCareerHooks();
  CActorGroup spawners;
  findActorsByWildcardGlobal(&spawners, "FishSpawner*");
  const int32_t count = spawners.getCount();
  // Draw without putting back: each spawner is tried at most once, so a
  // level without an allowed species ends with no fish instead of drawing
  // for ever.
  int32_t order[kActorGroupCapacity];
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  for (int32_t left = count; left > 0; --left) {
    const int32_t pick = static_cast<int32_t>(randomStep() % static_cast<uint32_t>(left));
    const int32_t index = order[pick];
    order[pick] = order[left - 1];
    const int32_t species = hooks.spawnerSpecies != nullptr ? hooks.spawnerSpecies(spawners.get(index)) : -1;
    if (species < 0 || species >= 13) continue;
    if (hooks.isFishClassAllowed == nullptr || !hooks.isFishClassAllowed(kFishSpeciesClassNames[species])) continue;
    const float f = secondGameMode() ? 0.25f : 0.15f;
    const float factor = f + (1.0f - f) * randomUnit();
    return hooks.fishWeightFromFactor != nullptr ? hooks.fishWeightFromFactor(species, factor) : 0.0f;
  }
  return 0.0f;
}

void CTournamentManager::addPlayerFish(float weight) {
  if (player == nullptr) return;
  player->addFish(weight);
  updateStandings();
}

void CTournamentManager::clearPlayerFish() {
  if (player == nullptr) return;
  player->fishWeights.clear();
  player->total = 0.0f;
}

void CTournamentManager::updateStandings() {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i + 1 < competitors.count(); ++i) {
      if (!outOfOrder(*competitors[i], *competitors[i + 1])) continue;
      STourneyCompetitor* t = competitors[i];
      competitors[i] = competitors[i + 1];
      competitors[i + 1] = t;
      swapped = true;
    }
  }
}

int32_t CTournamentManager::getPlayerPlace() const {
  for (int32_t i = 0; i < competitors.count(); ++i) {
    if (competitors[i]->isPlayer != 0) return i + 1;
  }
  return -1;
}

const STourneyCompetitor& CTournamentManager::getCompetitorInfo(int32_t index, float* score, bool* isPlayer) const {
  if (index < 0 || index >= competitors.count()) {
    fatalError("CTournamentManager::getCompetitorInfo - index %d outside 0..%d", index, competitors.count() - 1);
  }
  const STourneyCompetitor& competitor = *competitors[index];
  if (score != nullptr) *score = competitor.score();
  if (isPlayer != nullptr) *isPlayer = competitor.isPlayer != 0;
  return competitor;
}

// ------------------------------------------------ standings

void CTournamentManager::calcStandings() {
  const int32_t ranked = competitors.count() < kTournamentCompetitors ? competitors.count() : kTournamentCompetitors;
  for (int32_t i = 0; i < ranked; ++i) {
    const STourneyCompetitor& competitor = *competitors[i];
    SStandingsRecord entry;
    entry.isPlayer = competitor.isPlayer;
    // Standings keep the first 34 characters of a name.
    const size_t length = strnlen(competitor.name, kStandingsNameSize - 1);
    memcpy(entry.name, competitor.name, length);
    entry.name[length] = 0;
    bool found = false;
    for (SStandingsRecord& record : standings) {
      if (record.isPlayer == entry.isPlayer && strcmp(record.name, entry.name) == 0) {
        record.points += kStandingsPoints[i];
        found = true;
        break;
      }
    }
    if (!found) {
      entry.points = kStandingsPoints[i];
      standings.add(entry);
    }
  }
  // The day's rivals stay listed, whatever the earlier days' anglers scored.
  keepBestStandings(standings, [this, ranked](const SStandingsRecord& record) {
    for (int32_t i = 0; i < ranked; ++i) {
      const STourneyCompetitor& competitor = *competitors[i];
      if (record.isPlayer == competitor.isPlayer &&
          strncmp(record.name, competitor.name, kStandingsNameSize - 1) == 0) {
        return true;
      }
    }
    return false;
  });
}

int32_t CTournamentManager::getStandingsResult() {
  keepBestStandings(standings);
  // The rank the standings dialog shows: with at most four records, 1 to 4.
  for (int32_t i = 0; i < standings.count(); ++i) {
    if (standings[i].isPlayer != 0) return standings.count() - i;
  }
  return kStandingsSnapshotRecords;
}

void CTournamentManager::resetStandings() { standings.clear(); }

void CTournamentManager::storeStandings(uint8_t* snapshot) const {
  memset(snapshot, 0, kTournamentSnapshotSize);
  // Standings filled by other hands than calcStandings may hold more than
  // four records: the best four (with the player's) are the ones saved.
  QXArray<SStandingsRecord> kept = standings;
  keepBestStandings(kept);
  for (int32_t i = 0; i < kept.count(); ++i) {
    uint8_t* at = snapshot + i * kStandingsRecordSize;
    at[0] = kept[i].isPlayer;
    memcpy(at + 1, kept[i].name, kStandingsNameSize);
    put32(at + 36, static_cast<uint32_t>(kept[i].points));
  }
}

void CTournamentManager::loadStandings(const uint8_t* snapshot) {
  standings.clear();
  for (int32_t i = 0; i < kStandingsSnapshotRecords; ++i) {
    const uint8_t* at = snapshot + i * kStandingsRecordSize;
    SStandingsRecord record;
    record.isPlayer = at[0] != 0 ? 1 : 0;
    memcpy(record.name, at + 1, kStandingsNameSize);
    record.name[kStandingsNameSize - 1] = 0;
    record.points = get32(at + 36);
    // Unused records are zeros. Loaded as records they would take places
    // in the standings that no angler holds; earlier saves stored them too.
    if (record.isPlayer == 0 && record.name[0] == 0) continue;
    standings.add(record);
  }
  sortStandingsAscending(standings);
}

void CTournamentManager::standingsText(char* text, int32_t size) const {
  if (size <= 0) return;
  // A table: each line's cells apart by tabs, which the dialog lays out in
  // columns (blanks cannot line up the letters of a proportional font).
  // Lines are built from the lowest record up and each is put in front, so
  // the text reads from rank 1 down.
  String body;
  for (int32_t i = 0; i < standings.count(); ++i) {
    const SStandingsRecord& record = standings[i];
    char line[128];
    snprintf(line, sizeof line, "%d\t%s\t%d\n", standings.count() - i, record.name, record.points);
    body = String(line) + body.c_str();
  }
  snprintf(text, static_cast<size_t>(size), "Rank\tName\tPoints\n%s", body.c_str());
}
