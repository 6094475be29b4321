/*
 * Holds the player's career statistics as live numbers, turns them into a fixed byte image and
 * back, and fills the rows of the statistics window. Game events enter through the add, max and
 * record methods, which clamp the stored values; most of them also ask the profile for a save. A
 * landed fish passes through the totals, then the averages, then the record of the lake that
 * matches the level name. Tackle tallies are raised per cast or catch, and the favourite indices
 * are worked out from them. The image is a separate copy: writeImage must run before it is stored,
 * and readImage after it has been filled.
 */
#include "core/statistics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/core/string_utils.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "gamebase/game_base.h"

CStatistics* gStatistics = nullptr;

// The object is built on the first call and shared by all later ones. This does not set
// gStatistics.
CStatistics& getStaticStatistics() {
  static CStatistics statistics;
  return statistics;
}

namespace {

// One below INT32_MAX, so a counter that was clamped upward holds 0x7FFFFFFE and not 0x7FFFFFFF.
constexpr int32_t kCounterMax = 0x7FFFFFFE;
constexpr float kTotalCap = 2147483648.0f;
constexpr uint32_t kLabelColor = 0xFFFFFAC8;
constexpr uint32_t kValueColor = 0xFFFFFFFF;
constexpr uint32_t kHeadingColor = 0xFFF6EB73;

// Image layout (bytes).
constexpr int32_t kImageCounters = 0;
// Each offset is the end of the block before it: 47 counters of 4 bytes end at 188, 11 totals end
// at 232, and two spare words end at 240.
constexpr int32_t kImageTotals = 188;
constexpr int32_t kImageSpare = 232;
constexpr int32_t kImageLakes = 240;
// The four bytes at 240 lie before the first record; writeImage leaves them zero and readImage
// skips them. Ten records of 52 bytes then end at 764, and the rest of the block up to 1072 stays
// zero.
constexpr int32_t kImageLakeRecords = kImageLakes + 4;
constexpr int32_t kLakeRecordSize = 52;
constexpr int32_t kImageRods = 1072;
constexpr int32_t kImageLures = 1360;
// 1360 + 165 * 12 = 3340. These checks stop the build when a count changes without its offsets,
// which would otherwise shift the fields of images already saved.
static_assert(kImageLures + kStatLures * 12 == kStatisticsImageSize, "statistics image layout");
static_assert(kImageRods + kStatRods * 12 == kImageLures, "rod tallies end where lures start");
static_assert(kImageLakes + 832 == kImageRods, "the lake block is 832 bytes");

// The position in this table is the lake id the script methods take and also the record's place in
// the image. Since readImage does not use the stored keys, reordering the table would hand saved
// weights to other lakes.
const char* const kLakeKeys[kStatLakes] = {"AMISTAD",      "OUACHITA",  "FORK",   "WYLIE",
                                           "GUNTERSVILLE", "CHAMPLAIN", "ONEIDA", "PICKWICK",
                                           "LAKE_TOHO",    "TABLE_ROCK_LAKE"};

// A negative value means no override, so currentLevelKind asks the running game.
int32_t gLevelKindOverride = -1;

// Shifting the bytes out one by one puts the lowest byte first whatever the machine's byte order,
// so the image reads the same everywhere.
void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
void putF(uint8_t* at, float v) {
  uint32_t bits;
  // Copying the bits keeps the exact float pattern and avoids reading a float through an integer
  // pointer, which the language does not allow.
  memcpy(&bits, &v, 4);
  put32(at, bits);
}
float getF(const uint8_t* at) {
  const uint32_t bits = get32(at);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

int32_t currentLevelKind() {
  if (gLevelKindOverride >= 0) return gLevelKindOverride;
  const CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : -1;
}

// The target must have room for kStatisticsTextSize bytes. Longer text is cut to 63 characters
// plus the terminator, and null becomes an empty string.
void copyText(char* out, const char* text) {
  snprintf(out, kStatisticsTextSize, "%s", text != nullptr ? text : "");
}

}  // namespace

void setStatisticsLevelKindOverride(int32_t kind) { gLevelKindOverride = kind; }

// ------------------------------------------------ statistics window rows

void StatisticsWindow::clear() {
  // The zero fill comes first because the loop then sets the defaults that are not zero. Methods
  // such as addBlank and addLine leave the scale alone and rely on the 1.0 set here.
  memset(rows, 0, sizeof rows);
  for (SStatisticsLine& row : rows) {
    row.scale = 1.0f;
    row.colors[0] = kLabelColor;
    row.colors[1] = kValueColor;
    row.colors[2] = kValueColor;
  }
  rowCount = 0;
}

// Hands out rows in order and returns null once all 80 are used; the callers then drop their row
// silently. Used rows are not reset here, so clear must run before the window is rebuilt, or the
// new rows are appended to the old ones.
SStatisticsLine* StatisticsWindow::nextRow() {
  if (rowCount >= kStatisticsLineRows) return nullptr;
  return &rows[rowCount++];
}

void StatisticsWindow::addHeading(const char* text, bool headingFlag) {
  if (text == nullptr || text[0] == 0) return;
  SStatisticsLine* row = nextRow();
  if (row == nullptr) return;
  row->kind = 1;
  copyText(row->label, text);
  row->colors[0] = row->colors[1] = row->colors[2] = kHeadingColor;
  row->spacing = 0.2f;
  row->scale = 1.0f;
  row->heading = headingFlag ? 1 : 0;
}

void StatisticsWindow::addBlank() {
  SStatisticsLine* row = nextRow();
  if (row == nullptr) return;
  row->kind = 1;
  copyText(row->label, " ");
  row->colors[0] = kHeadingColor;
}

// Only addLine itself takes an empty label.
void StatisticsWindow::addIntLine(const char* label, int32_t value) {
  if (label == nullptr || label[0] == 0) return;
  addLine(label, "%d", value);
}

void StatisticsWindow::addFloatLine(const char* label, float value) {
  if (label == nullptr || label[0] == 0) return;
  addLine(label, "%0.1f", static_cast<double>(value));
}

void StatisticsWindow::addLine(const char* label, const char* format, ...) {
  SStatisticsLine* row = nextRow();
  if (row == nullptr) return;
  row->kind = 2;
  copyText(row->label, label);
  va_list args;
  va_start(args, format);
  // The value is cut to 63 characters if it is longer. The arguments must match the format, as
  // with printf.
  vsnprintf(row->value, sizeof row->value, format, args);
  va_end(args);
  row->columns[1] = 0.85f;
  row->colors[0] = kLabelColor;
  row->colors[1] = kValueColor;
}

void StatisticsWindow::addWrappedText(const char* text, float scale) {
  if (text == nullptr || text[0] == 0) return;
  const int32_t length = static_cast<int32_t>(strlen(text));
  int32_t split = -1;
  if (length >= 51) {
    // Looks for a blank from character 50 onward and steps the start back by 5 until one is found.
    // With 60 characters and blanks at 20 and 47, the search from 50 fails and the one from 45
    // finds 47. Without any blank, split stays -1 and the text goes into one row.
    for (int32_t from = 50; from >= 0 && split < 0; from -= 5) {
      const char* blank = strchr(text + from, ' ');
      if (blank != nullptr) split = static_cast<int32_t>(blank - text);
    }
  }
  const auto addText = [this, scale](const char* part, int32_t count) {
    SStatisticsLine* row = nextRow();
    if (row == nullptr) return;
    row->kind = 1;
    // The part is a slice of a longer string with no terminator at its end, so it is copied by
    // count, capped at 63, and terminated by hand.
    const int32_t kept = count < kStatisticsTextSize - 1 ? count : kStatisticsTextSize - 1;
    memcpy(row->label, part, static_cast<size_t>(kept));
    row->label[kept] = 0;
    row->scale = scale;
    row->colors[0] = kLabelColor;
  };
  if (split < 0) {
    addText(text, length);
    return;
  }
  // The blank goes into both rows: with split at 47 of 60 characters, row one takes characters
  // 0-47 and row two takes 47-59.
  addText(text, split + 1);
  addText(text + split, length - split);
}

void StatisticsWindow::addColumnHeads(const char* left, const char* right) {
  if (left == nullptr || left[0] == 0) return;
  SStatisticsLine* row = nextRow();
  if (row == nullptr) return;
  row->kind = 2;
  copyText(row->label, left);
  copyText(row->value, right);
  // The heads stand over the columns of the rows below them: the label's
  // at the left, the value's where addLine puts its value.
  row->columns[1] = 0.85f;
  row->colors[0] = row->colors[1] = row->colors[2] = kHeadingColor;
  row->spacing = 0.2f;
}

// ------------------------------------------------ counters and totals

CStatistics::CStatistics()
    : counters{}, totals{}, spare{}, image{}, lakes{}, rodTallies{}, lureTallies{},
      inventory(nullptr) {
  // The keys are written here once; reset and readImage both leave them alone, because
  // addLakeWeight finds a lake by its key.
  for (int32_t i = 0; i < kStatLakes; ++i) {
    snprintf(lakes[i].key, sizeof lakes[i].key, "%s", kLakeKeys[i]);
  }
}

int32_t CStatistics::addStat(int32_t index, int32_t amount) {
  if (index < 0 || index >= kStatCounters) return 0;
  PlayerProfile::requestProgressSave();
  // The sum is taken in 64 bits because overflow in int32_t is undefined. For example, 2147483640
  // + 10 gives 2147483650, which is over the limit and is stored as 2147483646.
  const int64_t sum = static_cast<int64_t>(counters[index]) + amount;
  if (sum >= 0x7FFFFFFF) {
    counters[index] = kCounterMax;
  } else if (sum < INT32_MIN) {
    counters[index] = INT32_MIN;
  } else {
    counters[index] = static_cast<int32_t>(sum);
  }
  return counters[index];
}

int32_t CStatistics::maxStat(int32_t index, int32_t value) {
  if (index < 0 || index >= kStatCounters) return 0;
  PlayerProfile::requestProgressSave();
  const int64_t sum = static_cast<int64_t>(counters[index]) + value;
  if (sum == 0x7FFFFFFF) {
    counters[index] = kCounterMax;
  } else if (value > counters[index]) {
    counters[index] = value > kCounterMax ? kCounterMax : value;
  }
  return counters[index];
}

int32_t CStatistics::getStat(int32_t index) const {
  return index >= 0 && index < kStatCounters ? counters[index] : 0;
}

float CStatistics::addFloatStat(int32_t index, float amount) {
  if (index < 0 || index >= kStatTotals) return 0.0f;
  PlayerProfile::requestProgressSave();
  const float sum = totals[index] + amount;
  // Only the upper side is capped; a negative amount lowers the total without a floor.
  totals[index] = sum > kTotalCap ? kTotalCap : sum;
  return totals[index];
}

float CStatistics::maxFloatStat(int32_t index, float value) {
  if (index < 0 || index >= kStatTotals) return 0.0f;
  PlayerProfile::requestProgressSave();
  if (totals[index] + value > kTotalCap) {
    totals[index] = kTotalCap;
  } else if (totals[index] < value) {
    totals[index] = value;
  }
  return totals[index];
}

float CStatistics::minFloatStat(int32_t index, float value) {
  if (index < 0 || index >= kStatTotals) return 0.0f;
  PlayerProfile::requestProgressSave();
  if (totals[index] + value > kTotalCap) return 0.0f;
  // Zero stands for "no value yet", so the first value is taken as it is. Starting from 0, the
  // values 5.2, 3.1 and 4.0 leave 5.2, then 3.1, then 3.1. A negative value does not replace a
  // total that is already set.
  if (totals[index] == 0.0f) {
    totals[index] = value;
  } else if (value < totals[index] && value >= 0.0f) {
    totals[index] = value;
  }
  return totals[index];
}

float CStatistics::getFloatStat(int32_t index) const {
  return index >= 0 && index < kStatTotals ? totals[index] : 0.0f;
}

// Derives totals 0, 1 and 6 from the counters and other totals, so those must be up to date first.
// With no casts or no fish the old average stays, while the win ratio falls back to 0. Three wins
// in four tournaments give 0.75.
void CStatistics::updateAverages() {
  if (counters[kStatCasts] != 0) totals[0] = totals[5] / static_cast<float>(counters[kStatCasts]);
  // Both counters can be near their cap, so they are added in 64 bits.
  const int64_t fish = static_cast<int64_t>(counters[kStatFishCaught]) + counters[kStatLegendaryCaught];
  if (fish != 0) totals[1] = totals[3] / static_cast<float>(fish);
  totals[6] = counters[kStatTournamentsEntered] != 0
                  ? static_cast<float>(counters[kStatTournamentsWon]) /
                        static_cast<float>(counters[kStatTournamentsEntered])
                  : 0.0f;
}

void CStatistics::reset() {
  memset(counters, 0, sizeof counters);
  memset(totals, 0, sizeof totals);
  memset(spare, 0, sizeof spare);
  memset(image, 0, kImageLakes);
  memset(rodTallies, 0, sizeof rodTallies);
  memset(lureTallies, 0, sizeof lureTallies);
  // Fields are cleared one by one so that the key survives; zeroing the whole record would leave
  // no lake for addLakeWeight to match.
  for (SLakeRecord& lake : lakes) {
    lake.weight = 0.0f;
    lake.secondWeight = 0.0f;
    memset(lake.explored, 0, sizeof lake.explored);
    lake.tournamentWon = 0;
  }
}

// ------------------------------------------------ tackle tallies

CInventory* CStatistics::tackle() const { return inventory != nullptr ? inventory : gInventory; }

namespace {

// The equipped entry of a "Tackle Box" category, or -1 when the category is
// missing.
int32_t equippedTackle(CInventory* inv, const char* category) {
  const int32_t box = inv->findContainer("Tackle Box");
  const int32_t k = inv->findCategory(box, category);
  if (k < 0) return -1;
  return inv->getEquippedIndex(box, k);
}

// An index of -1 from equippedTackle is dropped here, so a missing category counts nothing. A full
// tally stays at its maximum instead of wrapping to 0.
void bump(STackleTally* tallies, int32_t count, int32_t index, bool casts) {
  if (index < 0 || index >= count) return;
  uint32_t& value = casts ? tallies[index].casts : tallies[index].caught;
  if (value < 0xFFFFFFFFu) ++value;
}

}  // namespace

// Credits the cast to the rod and lure equipped at the moment of the call, so it has to run before
// the player's tackle changes.
void CStatistics::recordCastTackle() {
  CInventory* inv = tackle();
  if (inv == nullptr) return;
  bump(rodTallies, kStatRods, equippedTackle(inv, "Rods"), true);
  bump(lureTallies, kStatLures, equippedTackle(inv, "Lures"), true);
}

void CStatistics::recordCatchTackle() {
  CInventory* inv = tackle();
  if (inv == nullptr) return;
  bump(rodTallies, kStatRods, equippedTackle(inv, "Rods"), false);
  bump(lureTallies, kStatLures, equippedTackle(inv, "Lures"), false);
}

// Compares just the equipped rod and lure with the stored favourites instead of scanning every
// tally, so it should follow the record calls that raise them. If rod 2 is stored with 10 casts,
// equipped rod 5 replaces it on reaching 11; at 10 the tie keeps rod 2.
void CStatistics::updateFavouriteTackle() {
  CInventory* inv = tackle();
  int32_t rod = inv != nullptr ? equippedTackle(inv, "Rods") : 0;
  int32_t lure = inv != nullptr ? equippedTackle(inv, "Lures") : 0;
  // No inventory, no category or an index out of range all fall back to entry 0, which keeps the
  // array accesses below in bounds.
  if (rod < 0 || rod >= kStatRods) rod = 0;
  if (lure < 0 || lure >= kStatLures) lure = 0;
  // A stored favourite that is out of range reads as an empty tally, so any equipped item with at
  // least one use replaces it.
  const auto tallyAt = [](const STackleTally* tallies, int32_t count, int32_t index) {
    return index >= 0 && index < count ? tallies[index] : STackleTally{};
  };
  if (rodTallies[rod].casts > tallyAt(rodTallies, kStatRods, counters[kStatFavouredRod]).casts) {
    counters[kStatFavouredRod] = rod;
  }
  if (lureTallies[lure].casts > tallyAt(lureTallies, kStatLures, counters[kStatFavouredLure]).casts) {
    counters[kStatFavouredLure] = lure;
  }
  if (rodTallies[rod].caught > tallyAt(rodTallies, kStatRods, counters[kStatSuccessfulRod]).caught) {
    counters[kStatSuccessfulRod] = rod;
  }
  if (lureTallies[lure].caught >
      tallyAt(lureTallies, kStatLures, counters[kStatSuccessfulLure]).caught) {
    counters[kStatSuccessfulLure] = lure;
  }
}

// Scans all tallies and overwrites the stored favourite with the result, which is why the name
// getters are not const. Casts of 3, 7, 7 pick index 1, because a later equal value does not win.
// On a tie this can differ from updateFavouriteTackle, which keeps the index already stored.
const char* CStatistics::topTallyName(const STackleTally* tallies, int32_t count, bool byCasts,
                                      int32_t counterIndex, const char* categoryName) {
  CInventory* inv = tackle();
  if (inv == nullptr) return "";
  // The test uses the overall counter and not the tallies, and it returns before the stored index
  // is touched.
  if (counters[byCasts ? kStatCasts : kStatFishCaught] == 0) return "None";
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    const uint32_t value = byCasts ? tallies[i].casts : tallies[i].caught;
    const uint32_t top = byCasts ? tallies[best].casts : tallies[best].caught;
    if (value > top) best = i;
  }
  counters[counterIndex] = best;
  const int32_t box = inv->findContainer("Tackle Box");
  return inv->getItemName(box, inv->findCategory(box, categoryName), best);
}

const char* CStatistics::getFavouredRodName() {
  return topTallyName(rodTallies, kStatRods, true, kStatFavouredRod, "Rods");
}
const char* CStatistics::getFavouredLureName() {
  return topTallyName(lureTallies, kStatLures, true, kStatFavouredLure, "Lures");
}
const char* CStatistics::getSuccessfulRodName() {
  return topTallyName(rodTallies, kStatRods, false, kStatSuccessfulRod, "Rods");
}
const char* CStatistics::getSuccessfulLureName() {
  return topTallyName(lureTallies, kStatLures, false, kStatSuccessfulLure, "Lures");
}

// ------------------------------------------------ catches and lakes

void CStatistics::recordFishCaught(float weight) {
  // The weight must be in total 3 before updateAverages divides by the number of fish. The fish
  // counters are not raised here, so the caller has to raise them first if the average is to
  // include this fish.
  addFloatStat(3, weight);
  maxFloatStat(4, weight);
  updateAverages();
  // The level's name without its folder and extension is what the lake keys
  // and suffixes are matched against.
  const CGameBase* game = g_game;
  char name[256];
  const char* full = game != nullptr ? game->levelName : "";
  const char* slash = strrchr(full, '/');
  const char* backslash = strrchr(full, '\\');
  // Takes whichever separator comes last, so paths with either kind or a mix of both work. A path
  // like "levels/FORK_QUICK.dat" becomes "FORK_QUICK".
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
  snprintf(name, sizeof name, "%s", slash != nullptr ? slash + 1 : full);
  // The dot is searched after the folder has been removed, so a dot in a folder name cannot cut
  // the level name.
  if (char* dot = strrchr(name, '.')) *dot = 0;
  addLakeWeight(name, 0.0f, weight);
}

SLakeRecord* CStatistics::addLakeWeight(const char* levelName, float second, float weight) {
  if (levelName == nullptr) return nullptr;
  // Works on a copy because the suffix is cut off in place.
  char key[256];
  snprintf(key, sizeof key, "%s", levelName);
  const int32_t kind = currentLevelKind();
  // Each kind's suffix is stripped only when the name ends with it.
  const char* suffix = nullptr;
  if (kind == eLevelKind_Tournament) suffix = "_TOURNAMENT";
  if (kind == eLevelKind_Quick) suffix = "_QUICK";
  if (kind == eLevelKind_Invitational) {
    // This level name does not begin with its lake's key. It is swapped for a name that does, so
    // that cutting the suffix below leaves "TABLE_ROCK_LAKE" rather than "TRL", which matches no
    // key.
    if (strcmpNoCase(key, "TRL_KWD_INVITATIONAL") == 0) {
      snprintf(key, sizeof key, "%s", "TABLE_ROCK_LAKE_KWD_INVITATIONAL");
    }
    suffix = "_KWD_INVITATIONAL";
  }
  if (suffix != nullptr) {
    const size_t length = strlen(key);
    const size_t cut = strlen(suffix);
    // The length check keeps the comparison from starting before the buffer. "FORK_TOURNAMENT" has
    // 15 characters and the suffix 11, so the cut at 4 leaves "FORK". In a level of another kind
    // the suffix stays on, and no lake matches.
    if (length >= cut && strcmpNoCase(key + length - cut, suffix) == 0) key[length - cut] = 0;
  }
  for (SLakeRecord& lake : lakes) {
    if (strcmpNoCase(lake.key, key) != 0) continue;
    lake.weight += weight;
    lake.secondWeight += second;
    // The pointer leads into this object's own array, so the caller must not free it.
    return &lake;
  }
  return nullptr;
}

int32_t CStatistics::countExplorationSpots() const {
  int32_t count = 0;
  for (const SLakeRecord& lake : lakes) {
    // Any nonzero flag counts as one spot, so the result runs from 0 to 50 for ten lakes with five
    // spots each.
    for (uint8_t flag : lake.explored) count += flag != 0 ? 1 : 0;
  }
  return count;
}

// ------------------------------------------------ script methods

// The script methods that take a lake id ignore one outside 0-9.
void CStatistics::addTournamentEntered(int32_t lakeId) {
  // The lake id serves as a check alone; entries at all lakes share one counter.
  if (lakeId >= 0 && lakeId < kStatLakes) addStat(kStatTournamentsEntered, 1);
}

void CStatistics::addTournamentWon(int32_t lakeId, int32_t rewardId) {
  const int32_t kind = currentLevelKind();
  if (lakeId < 0 || lakeId >= kStatLakes) return;
  // Only reward 1 in a tournament or invitational level counts as a win. Winning again at the same
  // lake raises the counter once more, while the lake's flag simply stays 1.
  if (rewardId != 1 || (kind != eLevelKind_Tournament && kind != eLevelKind_Invitational)) return;
  addStat(kStatTournamentsWon, 1);
  lakes[lakeId].tournamentWon = 1;
}

bool CStatistics::getTournamentWon(int32_t lakeId) const {
  return lakeId >= 0 && lakeId < kStatLakes && lakes[lakeId].tournamentWon != 0;
}

int32_t CStatistics::easterEggFound(int32_t lakeId) {
  // An unknown lake changes nothing but still returns the current count.
  if (lakeId < 0 || lakeId >= kStatLakes) return counters[kStatEasterEggs];
  return addStat(kStatEasterEggs, 1);
}

void CStatistics::explorationFound(int32_t lakeId, int32_t locationId) {
  // Location ids 0-4 match the five entries of explored; a larger one would write into the fields
  // behind it.
  if (lakeId < 0 || lakeId >= kStatLakes || locationId < 0 || locationId > 4) return;
  lakes[lakeId].explored[locationId] = 1;
  PlayerProfile::requestProgressSave();
}

bool CStatistics::hasExplorationBeenFound(int32_t lakeId, int32_t locationId) const {
  if (lakeId < 0 || lakeId >= kStatLakes || locationId < 0 || locationId > 4) return false;
  return lakes[lakeId].explored[locationId] != 0;
}

// ------------------------------------------------ image

void CStatistics::writeImage() {
  // Clearing first gives the gaps fixed zero bytes: the word at 240, bytes 46-51 of each lake
  // record and the space after the last record.
  memset(image, 0, sizeof image);
  for (int32_t i = 0; i < kStatCounters; ++i) {
    put32(image + kImageCounters + 4 * i, static_cast<uint32_t>(counters[i]));
  }
  for (int32_t i = 0; i < kStatTotals; ++i) putF(image + kImageTotals + 4 * i, totals[i]);
  put32(image + kImageSpare, spare[0]);
  put32(image + kImageSpare + 4, spare[1]);
  for (int32_t i = 0; i < kStatLakes; ++i) {
    // Lake 3 starts at 244 + 3 * 52 = 400, so its weight is at 432. Offsets are spelled out
    // instead of copying the struct, whose padding is up to the compiler.
    uint8_t* at = image + kImageLakeRecords + kLakeRecordSize * i;
    memcpy(at, lakes[i].key, sizeof lakes[i].key);
    putF(at + 32, lakes[i].weight);
    putF(at + 36, lakes[i].secondWeight);
    memcpy(at + 40, lakes[i].explored, 5);
    at[45] = lakes[i].tournamentWon;
  }
  for (int32_t i = 0; i < kStatRods; ++i) {
    uint8_t* at = image + kImageRods + 12 * i;
    put32(at, rodTallies[i].reserved);
    put32(at + 4, rodTallies[i].casts);
    put32(at + 8, rodTallies[i].caught);
  }
  for (int32_t i = 0; i < kStatLures; ++i) {
    uint8_t* at = image + kImageLures + 12 * i;
    put32(at, lureTallies[i].reserved);
    put32(at + 4, lureTallies[i].casts);
    put32(at + 8, lureTallies[i].caught);
  }
}

// Mirrors writeImage, and both must change together. Live changes made since the last writeImage
// are overwritten. The averages come back as stored and are not worked out again.
void CStatistics::readImage() {
  for (int32_t i = 0; i < kStatCounters; ++i) {
    counters[i] = static_cast<int32_t>(get32(image + kImageCounters + 4 * i));
  }
  for (int32_t i = 0; i < kStatTotals; ++i) totals[i] = getF(image + kImageTotals + 4 * i);
  spare[0] = get32(image + kImageSpare);
  spare[1] = get32(image + kImageSpare + 4);
  for (int32_t i = 0; i < kStatLakes; ++i) {
    const uint8_t* at = image + kImageLakeRecords + kLakeRecordSize * i;
    // The lake keys are the constructor's; a stored key is not trusted.
    lakes[i].weight = getF(at + 32);
    lakes[i].secondWeight = getF(at + 36);
    memcpy(lakes[i].explored, at + 40, 5);
    lakes[i].tournamentWon = at[45];
  }
  for (int32_t i = 0; i < kStatRods; ++i) {
    const uint8_t* at = image + kImageRods + 12 * i;
    // The braces fill the fields in declaration order: reserved, casts, caught. The reserved word
    // has no use here but is carried through load and save unchanged.
    rodTallies[i] = {get32(at), get32(at + 4), get32(at + 8)};
  }
  for (int32_t i = 0; i < kStatLures; ++i) {
    const uint8_t* at = image + kImageLures + 12 * i;
    lureTallies[i] = {get32(at), get32(at + 4), get32(at + 8)};
  }
}
