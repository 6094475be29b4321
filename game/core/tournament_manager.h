#pragma once

// CTournamentManager: the field of a tournament or invitational level — the
// player and three simulated anglers, each keeping its five heaviest fish —
// and the standings points carried across tournament days in the profile.
//
// The AI anglers catch on a millisecond clock (the game's clock, gGameClock,
// in milliseconds, so that a seeded tournament plays the same at any frame
// rate; tests install their own with setTournamentClock).
// Each is first due 60 to 240 s after fishing is first enabled in the level
// and then every 180 s; a due angler with fewer than two fish always tries,
// otherwise with the game mode's chance. A try draws one "FishSpawner*"
// actor of an allowed species and a fish size from it. Every draw comes from
// the engine's one random generator (base/math/random.h), so a seed fixes a
// whole tournament.
//
// Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"

constexpr int32_t kTournamentCompetitors = 4;
constexpr int32_t kCompetitorNameSize = 64;
constexpr int32_t kStandingsNameSize = 35;
constexpr int32_t kTournamentKeptFish = 5;
constexpr uint32_t kAiCatchIntervalMs = 180000;
constexpr int32_t kAiNameCount = 15;
/// Stored size of one standings record; the profile's snapshot holds four
/// and zero bytes after them.
constexpr int32_t kStandingsRecordSize = 40;
constexpr int32_t kStandingsSnapshotRecords = 4;

/// One angler of the field.
struct STourneyCompetitor {
  /// Appends the weight, keeps the five heaviest (heaviest first) and sets
  /// total to their sum.
  void addFish(float weight);
  /// total - deduction, and 0 when that is not above 0.
  float score() const;
  /// The heaviest fish, 0 without fish.
  float heaviest() const;

  char name[kCompetitorNameSize] = {};
  float total = 0.0f;  ///< pounds, the kept fish
  uint8_t isPlayer = 0;
  QXArray<float> fishWeights;  ///< pounds, heaviest first, at most five
  uint32_t catchInterval = 0;  ///< ms, AI anglers only
  uint32_t nextCatchTime = 0;  ///< clock value, ms, AI anglers only
  float deduction = 0.0f;      ///< pounds off the total (the late penalty)
};

/// Points of one angler over tournament days (40 bytes stored: is-player
/// at 0, name at 1, points at 36).
struct SStandingsRecord {
  uint8_t isPlayer = 0;
  char name[kStandingsNameSize] = {};
  int32_t points = 0;
};

/// The clock the manager reads, in milliseconds. Null restores the game's
/// clock (gGameClock in milliseconds).
using TournamentClock = uint32_t (*)();
void setTournamentClock(TournamentClock clock);
uint32_t tournamentClockMs();

/// The fifteen AI first names.
extern const char* const kTournamentAiNames[kAiNameCount];
/// Species class names for species 0-12 ("CBlack_Crappie" ... "CEel").
extern const char* const kFishSpeciesClassNames[13];

class CTournamentManager {
 public:
  /// The one manager, built with its competitors on first use.
  static CTournamentManager& instance();
  ~CTournamentManager();

  /// The player (named from the profile) and three AI anglers; AI names
  /// 0, 2 and 5 in an invitational level, else distinct random ones.
  void createCompetitors();
  /// New competitors; paused, penalty and started cleared. On every
  /// tournament or invitational level load.
  void resetForLevel();
  void pause();
  /// Moves every next catch time on by the paused duration.
  void resume();
  /// Once per frame (see the header note); with fishing disabled only the
  /// player's late penalty of one pound per started minute applies.
  void update();

  void addPlayerFish(float weight);
  void clearPlayerFish();
  /// Bubble passes until stable: higher score first; equal scores by the
  /// heavier best fish; a full tie puts the player first.
  void updateStandings();
  /// 1-based place of the player; -1 without one.
  int32_t getPlayerPlace() const;
  int32_t getCompetitorCount() const { return competitors.count(); }
  /// The competitor at index (0 <= index < count) with its score.
  const STourneyCompetitor& getCompetitorInfo(int32_t index, float* score, bool* isPlayer) const;

  /// Adds 10, 7, 5 and 0 points to the first four competitors' records,
  /// then sorts the standings ascending by points (the player above equal
  /// points) and keeps at most four records: those of the four just ranked
  /// (the day's field), then the best others, dropping the lowest other
  /// records first.
  void calcStandings();
  /// The player's rank, 1 to 4, as the standings dialog shows it (the
  /// number of records minus the player's index after the sort above); 4
  /// when the player has no record.
  int32_t getStandingsResult();
  void resetStandings();
  /// The profile's 200-byte snapshot: the kept records (as calcStandings
  /// keeps them) field by field in ascending order, zeros after. Loading
  /// skips the all-empty records that fill an unused place (a blank name,
  /// not the player's) and cuts each name within its 35 characters.
  void storeStandings(uint8_t* snapshot) const;
  void loadStandings(const uint8_t* snapshot);
  /// The "Standings" dialog's text, a table whose cells are apart by tabs:
  /// the heading "Rank", "Name", "Points", then one line per record from
  /// rank 1 down.
  void standingsText(char* text, int32_t size) const;

  /// Fish weight an AI angler draws (0 when no spawner gives an allowed
  /// species after one pass over them in random order).
  float drawAiFishWeight();

  QXArray<STourneyCompetitor*> competitors;  ///< standings order, leader first
  STourneyCompetitor* player = nullptr;
  QXArray<SStandingsRecord> standings;
  uint8_t reserved = 0;
  uint8_t started = 0;
  uint8_t paused = 0;
  uint32_t pauseStart = 0;
  int32_t penaltySeconds = 0;

 private:
  CTournamentManager();
  void freeCompetitors();
  /// One AI angler's catch step; true when it caught a fish.
  bool catchStep(STourneyCompetitor& competitor, uint32_t now);
};
