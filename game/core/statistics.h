#pragma once

// CStatistics: the player's career statistics. Integer counters 0-46 and
// float totals 0-10 by index, per-lake catch weights with exploration spots
// and tournament wins, and per-rod and per-lure usage tallies from which the
// favourite tackle is chosen. The profile saves and loads them as the
// 3,340-byte image inside each profile record (profile.h).
//
// Counters saturate at 0x7FFFFFFE, floats at 2^31. Every change a game
// event makes (a counter, a total, a spot explored) asks the profile for a
// progress save (PlayerProfile::requestProgressSave). Main thread only,
// except that a profile save takes the image built on the main thread.

#include <cstdint>

class CInventory;

constexpr int32_t kStatCounters = 47;
constexpr int32_t kStatTotals = 11;
constexpr int32_t kStatLakes = 10;
constexpr int32_t kStatRods = 24;
constexpr int32_t kStatLures = 165;
constexpr int32_t kStatisticsImageSize = 3340;
constexpr int32_t kStatisticsLineRows = 80;
constexpr int32_t kStatisticsTextSize = 64;

/// Counter indices used by other areas.
enum : int32_t {
  kStatCasts = 26,
  kStatPerfectCasts = 27,
  kStatSnags = 28,
  kStatFishCaught = 30,
  kStatLegendaryCaught = 31,
  kStatFishLost = 32,
  kStatFishReleased = 33,
  kStatReputation = 35,
  kStatMoneyEarned = 36,
  kStatTournamentsEntered = 38,
  kStatTournamentsWon = 39,
  kStatFavouredRod = 40,
  kStatFavouredLure = 41,
  kStatSuccessfulRod = 42,
  kStatSuccessfulLure = 43,
  kStatCastingScore = 44,
  kStatEasterEggs = 45,
  kStatMostMoney = 46,
};

struct SLakeRecord {
  char key[32];
  float weight;        ///< pounds caught
  float secondWeight;  ///< always added 0.0
  uint8_t explored[5];
  uint8_t tournamentWon;
};

struct STackleTally {
  uint32_t reserved;
  uint32_t casts;
  uint32_t caught;
};

struct SStatisticsLine {
  uint32_t kind;  ///< 0 empty, 1 text, 2 label and value, 3 label and two values
  char label[kStatisticsTextSize];
  char value[kStatisticsTextSize];
  char secondValue[kStatisticsTextSize];
  float columns[3];
  uint32_t colors[3];  ///< ARGB: label, value, second value
  float scale;
  float spacing;
  uint8_t heading;
};

/// The rows of the statistics window, rebuilt each time the window draws.
class StatisticsWindow {
 public:
  StatisticsWindow() { clear(); }
  void clear();
  void addHeading(const char* text, bool headingFlag);
  void addBlank();
  void addIntLine(const char* label, int32_t value);
  void addFloatLine(const char* label, float value);
  void addLine(const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
  /// One row below 51 characters; else two rows split at the first blank at
  /// or after character 50 (then 45, 40, ...), the blank starting row two.
  void addWrappedText(const char* text, float scale);
  void addColumnHeads(const char* left, const char* right);

  SStatisticsLine rows[kStatisticsLineRows];
  uint32_t rowCount;

 private:
  SStatisticsLine* nextRow();
};

class CStatistics {
 public:
  CStatistics();

  /// Index above 46: 0, nothing changes. Any overflow, and a sum of exactly
  /// 0x7FFFFFFF, stores 0x7FFFFFFE.
  int32_t addStat(int32_t index, int32_t amount);
  int32_t maxStat(int32_t index, int32_t value);
  int32_t getStat(int32_t index) const;
  float addFloatStat(int32_t index, float amount);
  float maxFloatStat(int32_t index, float value);
  float minFloatStat(int32_t index, float value);
  float getFloatStat(int32_t index) const;
  void updateAverages();
  void reset();

  void recordCastTackle();
  void recordCatchTackle();
  void updateFavouriteTackle();
  /// A landed fish of `weight` pounds in the current level.
  void recordFishCaught(float weight);
  /// The lake record of the level (suffix by level kind stripped), with the
  /// weights added; null when no lake matches.
  SLakeRecord* addLakeWeight(const char* levelName, float second, float weight);
  int32_t countExplorationSpots() const;

  /// "None" before any cast (favoured) or catch (successful); empty without
  /// an inventory; else the name of the top tally's entry (lowest index on
  /// ties), the index stored in counter 40-43.
  const char* getFavouredRodName();
  const char* getFavouredLureName();
  const char* getSuccessfulRodName();
  const char* getSuccessfulLureName();

  // ------------------------------------------------ script methods of gStats
  void addTournamentEntered(int32_t lakeId);
  void addTournamentWon(int32_t lakeId, int32_t rewardId);
  bool getTournamentWon(int32_t lakeId) const;
  int32_t easterEggFound(int32_t lakeId);
  void explorationFound(int32_t lakeId, int32_t locationId);
  bool hasExplorationBeenFound(int32_t lakeId, int32_t locationId) const;

  /// Builds the image from the live values (zero-filled first).
  void writeImage();
  /// Takes the live values back from the image.
  void readImage();

  int32_t counters[kStatCounters];
  float totals[kStatTotals];
  uint32_t spare[2];
  uint8_t image[kStatisticsImageSize];
  StatisticsWindow lines;
  SLakeRecord lakes[kStatLakes];
  STackleTally rodTallies[kStatRods];
  STackleTally lureTallies[kStatLures];

  /// The inventory whose "Tackle Box" the tallies follow; null: the global one.
  CInventory* inventory;

 private:
  CInventory* tackle() const;
  const char* topTallyName(const STackleTally* tallies, int32_t count, bool byCasts,
                           int32_t counterIndex, const char* categoryName);
};

/// The game's statistics object (also the script global gStats).
extern CStatistics* gStatistics;
CStatistics& getStaticStatistics();

/// The level kind addLakeWeight strips by: the running game's, or the one
/// set here for tests (-1 puts the game's back).
void setStatisticsLevelKindOverride(int32_t kind);

/// Declares the script class CStatistics with its methods and the global
/// "@CStatistics gStats" (the game's statistics object).
void registerStatisticsScriptTypes();
