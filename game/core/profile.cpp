/*
 * Holds the player's career in memory and moves it to and from a table of fixed-size records that
 * is stored as one save file. readSaveFile fills that table and derives the slot names and vacancy
 * flags; load checks one record and spreads it over the live fields, options, statistics,
 * inventory and standings. save goes the other way: buildRecord packs the live state, placeRecord
 * files it by name, and a writer thread stores a private copy of the table. Work on the table
 * waits for a running job first. A damaged file blocks writing until a copy of it has been kept.
 */
#include "core/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/core/string_utils.h"
#include "core/career.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/messages.h"
#include "core/item.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "gamebase/overlays.h"
#include "platform/message_list.h"
#include "platform/save_storage.h"
#include "sound/sound_engine.h"

const char* const kProfileFileName = "Vellicor.sav";

// Vacancy flags and display names of the slots, indexed like the records in PlayerProfile::slots.
// They are derived data: readSaveFile rebuilds both from the records.
uint8_t gProfileSlotVacant[kProfileSlots];
char gProfileSlotNames[kProfileSlots][kProfileSlotNameSize];
uint8_t gInvertAimOption = 0;
// The profile in use, or null. getStaticProfile sets it, and the destructor clears it when that
// very profile goes away.
PlayerProfile* gPlayerProfile = nullptr;

namespace {

// A stored part has its model name at 0, its texture name at 42, the slot at 84, the handle at 88
// and four zero bytes at 92.
constexpr int32_t kPartStoredSize = 96;
// Eight parts of 96 bytes put the 64-byte character info at 768 and the part count at 832, which
// gives the 836 bytes checked below.
constexpr int32_t kCharacterInfoOffset = kAppearanceParts * kPartStoredSize;
constexpr int32_t kPartCountOffset = kCharacterInfoOffset + 64;
static_assert(kPartCountOffset + 4 == kAppearanceSize, "the stored appearance is 836 bytes");
static_assert(kRecordBrightness + 4 == kProfileRecordSize, "a profile record is 12,392 bytes");
// Three bytes lie between the appearance and the inventory. buildRecord writes nothing there, so
// they keep the zeros of its memset.
static_assert(kRecordAppearance + kAppearanceSize + 3 == kRecordInventory, "appearance then inventory");
static_assert(kRecordInventory + kInventoryImageSize == kRecordCareer, "inventory then career");
static_assert(kRecordStatistics + kStatisticsImageSize == kRecordKwdEventsEnded, "statistics size");

constexpr int32_t kCatchEntries = 12;
constexpr int32_t kCatchEntrySize = 92;
// Twelve entries of 92 bytes put the count at 1,104, and its four bytes complete the 1,108.
constexpr int32_t kCatchCountOffset = kCatchEntries * kCatchEntrySize;
static_assert(kCatchCountOffset + 4 == kCatchBookSize, "the catch book is 1,108 bytes");

// The player's texts for a damaged profile file (message list keys).
constexpr const char* kUnreadableSaveText = "The saved game is damaged and could not be read.";
constexpr const char* kDamagedRecordsText = "The saved game is damaged and some of its characters could not be read.";
constexpr const char* kKeptCopyText = "A copy of it was kept as Vellicor.sav.damaged.";
constexpr const char* kNoCopyText = "No copy of it could be kept, so it will not be saved over.";

constexpr int32_t kMusicCategory = 2;
constexpr int32_t kSoundCategory = 0;

ProfileMessageHook gMessageHook = nullptr;

// A new or reset profile starts every career lake at 0 points with its fixed
// threshold, and no tournament standings.
void resetCareerAndStandings(uint8_t* career) {
  CCareerTable table;
  table.reset();
  table.clearPoints();
  table.write(career);
  CTournamentManager::instance().resetStandings();
}

// Without a hook of its own the profile speaks through the game's message
// display, in the centre slot.
void showMessage(const char* text, float seconds) {
  if (gMessageHook != nullptr) {
    gMessageHook(text, seconds);
  } else if (CGame* game = getGame()) {
    game->display(text, seconds, eMessageSlotCenter);
  }
}

// Stores the lowest byte first whatever the machine's own byte order, so 0x01020304 becomes 04 03
// 02 01. get32 reads the same order back.
void put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
int32_t getI32(const uint8_t* at) { return static_cast<int32_t>(get32(at)); }
// The float's bits are copied, not converted, so a value comes back from getF exactly as it was
// stored.
void putF(uint8_t* at, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  put32(at, bits);
}
float getF(const uint8_t* at) {
  const uint32_t bits = get32(at);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

// Cuts the text to size - 1 characters and ends it with a zero, so size must be at least 1. Bytes
// after that zero keep their old contents; a stored record therefore has to be cleared beforehand.
void copyName(char* out, int32_t size, const char* text) {
  const size_t length = strnlen(text, static_cast<size_t>(size - 1));
  memcpy(out, text, length);
  out[length] = 0;
}

// A name field of outside data is usable only when it ends inside the field.
bool endsInside(const uint8_t* field, int32_t size) { return memchr(field, 0, static_cast<size_t>(size)) != nullptr; }

// Appearance names become file paths: only plain relative paths are taken.
bool isRelativeName(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  // Refuses a drive prefix such as "C:". An empty name passes, and the second character is not
  // looked at then.
  if (name[0] != 0 && name[1] == ':') return false;
  return strstr(name, "..") == nullptr;
}

// The count is 0 after the memset, and the byte at offset 88 of each entry is set to 1.
void buildEmptyCatchBook(uint8_t* book) {
  memset(book, 0, kCatchBookSize);
  for (int32_t i = 0; i < kCatchEntries; ++i) book[i * kCatchEntrySize + 88] = 1;
}

// Checks a stored catch book before load copies it. The count is tested first because it bounds
// the loop; entries beyond it are not looked at, so a book with count 0 passes.
bool isValidCatchBook(const uint8_t* book) {
  const int32_t count = getI32(book + kCatchCountOffset);
  if (count < 0 || count > kCatchEntries) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = book + i * kCatchEntrySize;
    if (!endsInside(entry, 32)) return false;
    const int32_t species = getI32(entry + 40);
    const int32_t lake = getI32(entry + 80);
    const int32_t legendLake = getI32(entry + 84);
    if (species < 0 || species > 12) return false;
    if (lake < -1 || lake > 10 || legendLake < -1 || legendLake > 10) return false;
  }
  return true;
}

// Forces a stored option into 0..1. The test is written as a negated >= so that NaN, which fails
// every ordered comparison, also ends as 0.
float clampUnit(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

}  // namespace

void setProfileMessageHook(ProfileMessageHook hook) { gMessageHook = hook; }

int32_t getProfileDifficulty() { return gPlayerProfile != nullptr ? gPlayerProfile->difficulty : 0; }

// Each call makes the static profile the current one, even if gPlayerProfile pointed to another
// profile.
PlayerProfile& getStaticProfile() {
  static PlayerProfile profile;
  gPlayerProfile = &profile;
  return profile;
}

// Raises the request on the current profile, falling back to the static one, which thereby becomes
// current. No writing happens here.
void PlayerProfile::requestSave(int32_t newProfile) {
  PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
  profile.newProfile = static_cast<uint8_t>(newProfile);
  profile.saveNeeded = 1;
  profile.messageTime = 3.0f;
}

// Raises a flag on the current profile. Without one the request is dropped, unlike in requestSave.
void PlayerProfile::requestProgressSave() {
  if (gPlayerProfile != nullptr) gPlayerProfile->progressSaveNeeded = 1;
}

namespace {

// The order of music, sound, brightness and inverted aim is shared with savedOptions, which
// optionsChangedSinceSaved compares index by index.
void currentOptions(float* out) {
  out[0] = g_soundEngine.getCategoryVolume(kMusicCategory);
  out[1] = g_soundEngine.getCategoryVolume(kSoundCategory);
  out[2] = g_brightness;
  out[3] = static_cast<float>(gInvertAimOption);
}

}  // namespace

bool PlayerProfile::optionsChangedSinceSaved() const {
  float now[4];
  currentOptions(now);
  for (int32_t i = 0; i < 4; ++i) {
    // Written as a negated == so that NaN counts as a difference. The constructor fills
    // savedOptions with NaN, so the options count as changed until a save or load has recorded
    // them.
    if (!(now[i] == savedOptions[i])) return true;
  }
  return false;
}

// Progress may go to the file while the live name is still the one last saved or loaded.
// deleteSlot empties savedName when it removes the slot in use, which makes this false.
bool PlayerProfile::mayWriteProgress() const {
  return active != 0 && !name.isEmpty() && strncmp(name.c_str(), savedName, sizeof savedName) == 0;
}

// ------------------------------------------------ appearance

void SVariantEntry::release() {
  if (material != nullptr) getItemModelHost().releaseMaterial(material);
  material = nullptr;
  handle = -1;
}

// Gives back the materials before overwriting the entries, since the assignment would lose the
// pointers. Slot and handle end at -1, the mark for nothing there.
void SAnglerAppearance::clear() {
  for (SVariantEntry& part : parts) {
    part.release();
    part = SVariantEntry{};
    part.slot = -1;
    part.handle = -1;
  }
  partCount = 0;
}

// Fills the appearance with a fixed set of parts. The two entries with slot -1 are empty places,
// yet partCount still becomes 8 because it counts places and not used parts.
void SAnglerAppearance::setDefault() {
  clear();
  struct SPart {
    int32_t slot;
    const char* model;
    const char* texture;
  };
  static const SPart kParts[kAppearanceParts] = {
      {0, "eyes_m_cau_mid", "chars\\eyes\\eyes_blue"},
      {-1, "", ""},
      {2, "head_m_cau_yng", "chars\\skin\\skin_m_cau_y_shaved_brown"},
      {3, "torso_m_hoodie", "chars\\shirt\\torso_m_hoodie_green"},
      {4, "pants_m", "chars\\pants\\pants_brown"},
      {5, "shoes", "chars\\shoes\\shoes_brown"},
      {6, "", "chars\\skin\\hands_m_cau"},
      {-1, "", ""},
  };
  copyName(characterInfo, sizeof characterInfo, "angler_cau_m.cit");
  for (int32_t i = 0; i < kAppearanceParts; ++i) {
    parts[i].slot = kParts[i].slot;
    copyName(parts[i].modelName, kAppearanceNameSize, kParts[i].model);
    copyName(parts[i].textureName, kAppearanceNameSize, kParts[i].texture);
  }
  partCount = kAppearanceParts;
}

// Takes over a stored appearance if its count, names and slots are within bounds. The checks
// finish before clear() runs, so a refused image leaves the present appearance untouched.
bool SAnglerAppearance::validateAndCopy(const uint8_t* stored) {
  const int32_t count = getI32(stored + kPartCountOffset);
  if (count < 0 || count > kAppearanceParts) return false;
  const uint8_t* info = stored + kCharacterInfoOffset;
  if (!endsInside(info, 64) || !isRelativeName(reinterpret_cast<const char*>(info))) return false;
  // Checks the eight stored places even when the count is smaller, because the copy below takes
  // all eight.
  for (int32_t i = 0; i < kAppearanceParts; ++i) {
    const uint8_t* part = stored + i * kPartStoredSize;
    if (!endsInside(part, kAppearanceNameSize) || !endsInside(part + 42, kAppearanceNameSize)) return false;
    if (!isRelativeName(reinterpret_cast<const char*>(part)) ||
        !isRelativeName(reinterpret_cast<const char*>(part + 42))) {
      return false;
    }
    const int32_t slot = getI32(part + 84);
    if (slot < -1 || slot > 7) return false;
  }
  clear();
  for (int32_t i = 0; i < kAppearanceParts; ++i) {
    const uint8_t* part = stored + i * kPartStoredSize;
    memcpy(parts[i].modelName, part, kAppearanceNameSize);
    memcpy(parts[i].textureName, part + 42, kAppearanceNameSize);
    parts[i].slot = getI32(part + 84);
    // The stored handle is not taken over: handles and materials belong to the run that made them,
    // so both start out unset.
    parts[i].handle = -1;
    parts[i].material = nullptr;
  }
  memcpy(characterInfo, info, sizeof characterInfo);
  partCount = count;
  return true;
}

// Writes the layout that validateAndCopy reads. The leading memset also zeroes the bytes that no
// field covers.
void SAnglerAppearance::write(uint8_t* out) const {
  memset(out, 0, kAppearanceSize);
  for (int32_t i = 0; i < kAppearanceParts; ++i) {
    uint8_t* part = out + i * kPartStoredSize;
    memcpy(part, parts[i].modelName, kAppearanceNameSize);
    memcpy(part + 42, parts[i].textureName, kAppearanceNameSize);
    put32(part + 84, static_cast<uint32_t>(parts[i].slot));
    put32(part + 88, static_cast<uint32_t>(parts[i].handle));
    // The material reference is a runtime pointer: it is reset on load, so
    // its four bytes stay zero.
  }
  memcpy(out + kCharacterInfoOffset, characterInfo, sizeof characterInfo);
  put32(out + kPartCountOffset, static_cast<uint32_t>(partCount));
}

// ------------------------------------------------ profile

PlayerProfile::PlayerProfile()
    : saving(0), jobIsSave(0), messageWindow(nullptr), job{}, saveNeeded(0),
      newProfile(0), progressSaveNeeded(0), progressJob(0), progressFailureTold(0), okToSave(0), messageTime(0.0f), active(0), appearance{}, appearanceValid(0),
      catchRecordBook{}, statisticsImage{}, statistics(nullptr), difficulty(0),
      tutorialFinished(0), boatGarageTutorialFinished(0), money(100.0f), currentBoat(0),
      kwdEventsEnded(0), career{}, lakeFlags{}, invitationalUnlocked{}, currentLevel(0),
      tournamentSnapshot{}, slots(nullptr), saveFileState(eSaveFileGood), damagedSaveCopy{},
      saveDamageTold(0), inventory(nullptr), savedName{}, m_jobPlaced(false) {
  job.owner = this;
  // NaN equals nothing, itself included, so these entries differ from the real options until
  // currentOptions fills them.
  for (float& option : savedOptions) option = std::numeric_limits<float>::quiet_NaN();
  lakeFlags[0][0] = 1;
  // Prepares the career table without resetCareerAndStandings, so creating a profile object leaves
  // the shared tournament standings alone.
  CCareerTable table;
  table.reset();
  table.clearPoints();
  table.write(career);
  buildEmptyCatchBook(catchRecordBook);
  appearance.setDefault();
}

// The job must end first, since its thread reads this object's payload and writes its result
// fields. The slot table came from calloc and so goes back through free.
PlayerProfile::~PlayerProfile() {
  waitForJob();
  free(slots);
  appearance.clear();
  if (gPlayerProfile == this) gPlayerProfile = nullptr;
}

void PlayerProfile::waitForJob() const { saveWriter.wait(); }

bool PlayerProfile::jobRunning() const { return saveWriter.running(); }

// Empties the inventory entries and binds the profile to the global statistics, or to the static
// ones if there are none. load calls this before it copies the stored images in.
void PlayerProfile::linkStatistics() {
  CInventory* inv = inventory != nullptr ? inventory : gInventory;
  if (inv != nullptr) inv->resetEntries();
  statistics = gStatistics != nullptr ? gStatistics : &getStaticStatistics();
}

// Packs the live state into one record. With defaults set, the name stays empty, which marks the
// slot as vacant, and the tutorial and event flags are 0; money, career, options and the rest
// still come from the live fields.
void PlayerProfile::buildRecord(uint8_t* record, bool defaults) {
  memset(record, 0, kProfileRecordSize);
  if (!defaults) copyName(reinterpret_cast<char*>(record + kRecordName), kProfileNameSize, name.c_str());
  put32(record + kRecordDifficulty, static_cast<uint32_t>(difficulty));
  putF(record + kRecordMoney, money);
  memcpy(record + kRecordLakeFlags, lakeFlags, sizeof lakeFlags);
  memcpy(record + kRecordCatchBook, catchRecordBook, kCatchBookSize);
  record[kRecordKwdEventsEnded] = defaults ? 0 : kwdEventsEnded;
  appearance.write(record + kRecordAppearance);
  memcpy(record + kRecordCareer, career, kCareerTableSize);
  memcpy(record + kRecordInvitational, invitationalUnlocked, sizeof invitationalUnlocked);
  record[kRecordTutorial] = defaults ? 0 : tutorialFinished;
  record[kRecordBoatGarageTutorial] = defaults ? 0 : boatGarageTutorialFinished;
  // Without statistics, or without an inventory below, that part of the record stays zero.
  if (statistics != nullptr) {
    statistics->writeImage();
    memcpy(record + kRecordStatistics, statistics->image, kStatisticsImageSize);
  }
  CInventory* inv = inventory != nullptr ? inventory : gInventory;
  if (inv != nullptr) {
    inv->writeImage();
    memcpy(record + kRecordInventory, inv->image, kInventoryImageSize);
  }
  // Brings the snapshot up to date from the tournament manager before it is copied. A default
  // record takes the snapshot as it stands.
  if (!defaults) CTournamentManager::instance().storeStandings(tournamentSnapshot);
  memcpy(record + kRecordTournament, tournamentSnapshot, kTournamentSnapshotSize);
  record[kRecordInvertAim] = gInvertAimOption;
  putF(record + kRecordMusicVolume, g_soundEngine.getCategoryVolume(kMusicCategory));
  putF(record + kRecordSoundVolume, g_soundEngine.getCategoryVolume(kSoundCategory));
  putF(record + kRecordBrightness, g_brightness);
}

// Fills the table with identical nameless records, for use when no save file could be read.
void PlayerProfile::buildDefaultSlots() {
  if (slots == nullptr) slots = static_cast<uint8_t*>(calloc(kProfileSlots, kProfileRecordSize));
  uint8_t record[kProfileRecordSize];
  buildRecord(record, true);
  for (int32_t i = 0; i < kProfileSlots; ++i) memcpy(slots + i * kProfileRecordSize, record, sizeof record);
}

void PlayerProfile::clearSlotTable() {
  for (int32_t i = 0; i < kProfileSlots; ++i) {
    gProfileSlotVacant[i] = 1;
    copyName(gProfileSlotNames[i], kProfileSlotNameSize, "Vacant");
  }
}

// Reads the file while slots is still null; on later calls it just rebuilds the vacancy flags and
// names from the table in memory. save relies on that to see what earlier saves and deletions did
// to the table.
void PlayerProfile::readSaveFile() {
  clearSlotTable();
  gSaveDevice = kSaveHardDiskDevice;
  if (slots == nullptr) {
    slots = static_cast<uint8_t*>(calloc(kProfileSlots, kProfileRecordSize));
    saveFileState = eSaveFileGood;
    damagedSaveCopy[0] = 0;
    // The listing leaves out a file whose storage header is damaged, so the
    // profile file is also looked for by its name.
    const bool present = saveFileExists(gSaveDevice, kProfileFileName);
    SSaveRecord listing[11];
    const int32_t listed = enumSaveFiles(gSaveDevice, listing, 11);
    bool read = false;
    bool triedProfileFile = false;
    bool readProfileFile = false;
    // Takes the first listed container that can be read, whatever its name. The profile file is
    // tracked separately, because the damage state concerns that file alone.
    for (int32_t i = 0; i < listed && !read; ++i) {
      read = readSaveContainer(slots, kProfilePayloadSize, listing[i].fileName, kProfileContainerKind);
      if (strcmp(listing[i].fileName, kProfileFileName) == 0) {
        triedProfileFile = true;
        readProfileFile = read;
        if (!read) saveFileState = eSaveFileUnreadable;
      }
    }
    // Reached when the loop did not try the profile file, either because it was not listed or
    // because another file was read first. The test read goes to its own buffer so that slots
    // keeps what was already loaded.
    if (present && !triedProfileFile) {
      std::vector<uint8_t> probe(kProfilePayloadSize);
      if (!readSaveContainer(probe.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind, false)) {
        saveFileState = eSaveFileUnreadable;
      }
    }
    int32_t unreadableRecords = 0;
    if (!read) {
      buildDefaultSlots();
    } else {
      // A stored name without its end inside the field is not a name: that
      // record is treated as a vacant slot.
      for (int32_t i = 0; i < kProfileSlots; ++i) {
        uint8_t* record = slots + i * kProfileRecordSize;
        if (!endsInside(record + kRecordName, kProfileNameSize)) {
          // Clearing the name is enough to make the slot vacant, because the table below goes by
          // the first character.
          memset(record, 0, kProfileNameSize);
          ++unreadableRecords;
        }
      }
      // Damaged names count against the profile file only if the records came from it and not from
      // another listed file.
      if (unreadableRecords > 0 && readProfileFile) saveFileState = eSaveFileRecordsDamaged;
    }
    // A damaged file is copied at once, before a save could replace it. A good read lowers the
    // told flag, so that later damage can be reported again.
    if (saveFileState != eSaveFileGood) {
      keepDamagedFile(unreadableRecords);
    } else {
      saveDamageTold = 0;
    }
  }
  for (int32_t i = 0; i < kProfileSlots; ++i) {
    const char* slotName = reinterpret_cast<const char*>(slots + i * kProfileRecordSize + kRecordName);
    if (slotName[0] == 0) continue;
    copyName(gProfileSlotNames[i], kProfileSlotNameSize, slotName);
    gProfileSlotVacant[i] = 0;
  }
}

// The copy is made on every read that finds the damage, so it always holds
// what is on the storage now: the newest damaged file is the one kept.
void PlayerProfile::keepDamagedFile(int32_t unreadableRecords) {
  const int32_t kept =
      keepDamagedSaveFile(gSaveDevice, kProfileFileName, damagedSaveCopy, sizeof damagedSaveCopy);
  char what[64];
  if (saveFileState == eSaveFileUnreadable) {
    snprintf(what, sizeof what, "it could not be read");
  } else {
    snprintf(what, sizeof what, "%d of its records could not be read", unreadableRecords);
  }
  if (kept == kStorageOk) {
    fprintf(stderr, "The saved game %s is damaged (%s); it was kept as %s\n", kProfileFileName, what,
            damagedSaveCopy);
  } else {
    // An empty path is how mayWriteOverFile and damagedSaveText learn that no copy exists, so
    // anything left in it after a failure has to go.
    damagedSaveCopy[0] = 0;
    fprintf(stderr, "The saved game %s is damaged (%s) and could not be kept (%s); it will not be saved over\n",
            kProfileFileName, what, getStorageErrorText(kept));
  }
}

// A good file may be replaced, and a damaged one once its copy has been kept. save and deleteSlot
// both ask here.
bool PlayerProfile::mayWriteOverFile() const { return saveFileState == eSaveFileGood || damagedSaveCopy[0] != 0; }

// Builds the player's message from two looked-up texts: what is damaged, and whether a copy was
// kept. With a good file it gives false and an empty string.
bool PlayerProfile::damagedSaveText(char* out, int32_t size) const {
  if (size > 0) out[0] = 0;
  if (saveFileState == eSaveFileGood) return false;
  const char* what = getMessage(saveFileState == eSaveFileUnreadable ? kUnreadableSaveText : kDamagedRecordsText);
  const char* copy = getMessage(damagedSaveCopy[0] != 0 ? kKeptCopyText : kNoCopyText);
  snprintf(out, static_cast<size_t>(size), "%s %s", what, copy);
  return true;
}

// The flags are 0 or 1, so their sum is the number of vacant slots: two occupied slots out of six
// give 4.
int32_t PlayerProfile::countFreeSlots() {
  int32_t free = 0;
  for (uint8_t vacant : gProfileSlotVacant) free += vacant;
  return free > kProfileSlots ? kProfileSlots : free;
}

// An empty name brings up the message, but the comparison still runs. Case is ignored, and vacant
// slots carry the text "Vacant", so a player called "vacant" counts as taken while a slot is free.
bool PlayerProfile::isNameTaken() {
  if (name.isEmpty()) showMessage("Please enter a name", -1.0f);
  for (const char* slotName : gProfileSlotNames) {
    if (strcmpNoCase(slotName, name.c_str()) == 0) return true;
  }
  return false;
}

// Money keeps its fraction while the statistics take whole amounts: adding 12.75 raises the earned
// total by 12. The maximum is taken after the addition, so it sees the new balance.
float PlayerProfile::addMoney(float amount) {
  if (statistics != nullptr) statistics->addStat(kStatMoneyEarned, static_cast<int32_t>(amount));
  money = money + amount;
  requestProgressSave();
  if (statistics != nullptr) statistics->maxStat(kStatMostMoney, static_cast<int32_t>(money));
  return money;
}

float PlayerProfile::addGiftCash(float amount, bool showText) {
  const float total = addMoney(amount);
  if (showText) {
    char text[128];
    // The text shows the amount rounded to whole dollars, so 24.6 reads as $25, while the full
    // amount has been added.
    snprintf(text, sizeof text, "You received a $%0.0f Orrinbrook gift card!", static_cast<double>(amount));
    showMessage(text, 5.0f);
  }
  return total;
}

// Puts progress back to the starting values but keeps the name, the difficulty and the tutorial
// flags. The appearance ends empty, not default, so the caller has to fill it, as load does.
void PlayerProfile::reset() {
  if (statistics != nullptr) statistics->reset();
  active = 0;
  resetCareerAndStandings(career);
  memset(lakeFlags, 0, sizeof lakeFlags);
  lakeFlags[0][0] = 1;
  memset(invitationalUnlocked, 0, sizeof invitationalUnlocked);
  memset(tournamentSnapshot, 0, sizeof tournamentSnapshot);
  money = 100.0f;
  kwdEventsEnded = 0;
  buildEmptyCatchBook(catchRecordBook);
  CInventory* inv = inventory != nullptr ? inventory : gInventory;
  if (inv != nullptr) inv->resetEntries();
  appearance.clear();
}

// Starts a career under the name, difficulty and appearance already set, then saves it. False
// means that no save device is chosen; the profile is active even so.
bool PlayerProfile::startNew() {
  waitForJob();
  appearanceValid = 1;
  if (statistics != nullptr) statistics->reset();
  resetCareerAndStandings(career);
  memset(lakeFlags, 0, sizeof lakeFlags);
  lakeFlags[0][0] = 1;
  memset(invitationalUnlocked, 0, sizeof invitationalUnlocked);
  memset(tournamentSnapshot, 0, sizeof tournamentSnapshot);
  money = 100.0f;
  buildEmptyCatchBook(catchRecordBook);
  active = 1;
  CInventory* inv = inventory != nullptr ? inventory : gInventory;
  if (inv != nullptr) inv->resetEntries();
  g_soundEngine.setCategoryVolume(kMusicCategory, 0.5f);
  g_soundEngine.setCategoryVolume(kSoundCategory, 0.6f);
  g_brightness = 0.5f;
  // Inverted aim is the player's own, kept in his profile alone: a new
  // player starts with it off, not with the choice of whoever was loaded
  // before him.
  gInvertAimOption = 0;
  if (gSaveDevice < 1) return false;
  // True means the job was started. Whether the file was written shows in job.success once the job
  // has ended.
  return save();
}

bool PlayerProfile::load(const char* wanted, int32_t) {
  waitForJob();
  if (slots == nullptr) readSaveFile();
  const uint8_t* record = nullptr;
  for (int32_t i = 0; i < kProfileSlots && record == nullptr; ++i) {
    const uint8_t* candidate = slots + i * kProfileRecordSize;
    // The names are compared at the very start of the record, which relies on kRecordName being 0.
    // The second condition keeps an empty wanted name from matching a vacant slot.
    if (strncmp(reinterpret_cast<const char*>(candidate), wanted, kProfileNameSize) == 0 &&
        candidate[0] != 0) {
      record = candidate;
    }
  }
  if (record == nullptr) return false;
  // Comes after the search, so an unknown name leaves the present profile as it was. From here on
  // the old state is gone, and active stays 0 until the record has proved valid.
  reset();
  copyName(savedName, sizeof savedName, reinterpret_cast<const char*>(record + kRecordName));
  linkStatistics();
  bool inventoryValid = true;
  CInventory* inv = inventory != nullptr ? inventory : gInventory;
  if (inv != nullptr) {
    memset(inv->image, 0, sizeof inv->image);
    memcpy(inv->image, record + kRecordInventory, kInventoryImageSize);
    // A bad inventory does not stop the load; it is remembered and turns the final answer to
    // false.
    inventoryValid = inv->readImage();
  }
  memcpy(statisticsImage, record + kRecordStatistics, sizeof statisticsImage);
  if (statistics != nullptr) {
    memcpy(statistics->image, statisticsImage, kStatisticsImageSize);
    statistics->readImage();
  }
  appearanceValid = appearance.validateAndCopy(record + kRecordAppearance) ? 1 : 0;
  difficulty = getI32(record + kRecordDifficulty);
  money = getF(record + kRecordMoney);
  memcpy(career, record + kRecordCareer, sizeof career);
  char stored[kProfileNameSize];
  memcpy(stored, record + kRecordName, sizeof stored);
  // Ends the copy by force, so that the assignment to name cannot run past the field.
  stored[kProfileNameSize - 1] = 0;
  name = stored;
  kwdEventsEnded = record[kRecordKwdEventsEnded];
  // A catch book that fails the check is skipped without failing the load, and the empty book made
  // by reset stays.
  if (isValidCatchBook(record + kRecordCatchBook)) {
    memcpy(catchRecordBook, record + kRecordCatchBook, kCatchBookSize);
  }
  memcpy(lakeFlags, record + kRecordLakeFlags, sizeof lakeFlags);
  memcpy(invitationalUnlocked, record + kRecordInvitational, sizeof invitationalUnlocked);
  memcpy(tournamentSnapshot, record + kRecordTournament, sizeof tournamentSnapshot);
  // reset has just emptied the standings, so the stored ones must be handed over after it.
  CTournamentManager::instance().loadStandings(tournamentSnapshot);
  tutorialFinished = record[kRecordTutorial];
  // A profile that has landed a fish on the first career lake is past the
  // tutorial there, however it landed it.
  if (statistics != nullptr && statistics->lakes[0].weight > 0.0f) tutorialFinished = 1;
  boatGarageTutorialFinished = record[kRecordBoatGarageTutorial];
  gInvertAimOption = record[kRecordInvertAim];
  g_soundEngine.setCategoryVolume(kMusicCategory, clampUnit(getF(record + kRecordMusicVolume)));
  g_soundEngine.setCategoryVolume(kSoundCategory, clampUnit(getF(record + kRecordSoundVolume)));
  g_brightness = clampUnit(getF(record + kRecordBrightness));
  // Gives the player a usable look in place of the refused one. appearanceValid stays 0, so load
  // still answers false.
  if (appearanceValid == 0) appearance.setDefault();
  // Taken after the options were applied, so a stored value that had to be clamped does not count
  // as a change by the player.
  currentOptions(savedOptions);
  const bool valid = inventoryValid && appearanceValid != 0;
  if (valid) {
    active = 1;
    job.success = 1;
  }
  return valid;
}

// Removes one record, closes the gap and writes the file at once, without the writer thread. False
// covers a slot out of range, a damaged file without a copy and a failed write.
bool PlayerProfile::deleteSlot(int32_t slot) {
  if (slot < 0 || slot >= kProfileSlots) return false;
  waitForJob();
  if (slots == nullptr) readSaveFile();
  if (!mayWriteOverFile()) return false;
  // The profile in use loses its slot: its progress is no longer saved.
  if (gProfileSlotVacant[slot] == 0 &&
      strncmp(reinterpret_cast<const char*>(slots + slot * kProfileRecordSize + kRecordName), savedName,
              sizeof savedName) == 0) {
    savedName[0] = 0;
  }
  // Moves the following records down one place until a vacant slot or the last one is reached.
  // Deleting slot 0 of A, B, C leaves B, C, and clearing the name at the stopping place vacates
  // it. Without the shift placeRecord would find a vacancy in the middle.
  int32_t k = slot;
  while (k < kProfileSlots - 1 && gProfileSlotVacant[k] == 0) {
    memcpy(slots + k * kProfileRecordSize, slots + (k + 1) * kProfileRecordSize, kProfileRecordSize);
    ++k;
  }
  memset(slots + k * kProfileRecordSize + kRecordName, 0, kProfileNameSize);
  gProfileSlotVacant[k] = 1;
  // A write that fails leaves the file as it was: the caller must hear it.
  if (writeSaveContainer(slots, kProfilePayloadSize, kProfileFileName, kProfileContainerKind) != 0) return false;
  // The damaged file, if there was one, has now been replaced by a good one.
  saveFileState = eSaveFileGood;
  return true;
}

// ------------------------------------------------ the save job

uint32_t profileSaveThread(void* argument) {
  static_cast<PlayerProfile*>(argument)->runSaveJob();
  return 0;
}

// Packs and files the record on the calling thread and leaves the slow write to the writer. The
// wait also keeps the table and the payload from changing under a running job.
bool PlayerProfile::save() {
  // Two writes of the profile file never overlap, nor land out of order.
  waitForJob();
  // Refreshes the vacancy flags that placeRecord searches by, and loads the file if that has not
  // happened yet, so that the other players' records are written back with this one.
  readSaveFile();
  uint8_t record[kProfileRecordSize];
  buildRecord(record, false);
  // From now on this is the name that mayWriteProgress accepts, even before the write has
  // finished.
  copyName(savedName, sizeof savedName, reinterpret_cast<const char*>(record + kRecordName));
  currentOptions(savedOptions);
  // When the record may not or cannot be placed, the job runs all the same and reports the failure
  // in the usual way.
  m_jobPlaced = slots != nullptr && mayWriteOverFile() && placeRecord(record);
  // The thread gets its own copy, so later changes to slots cannot mix into the file being
  // written.
  if (m_jobPlaced) m_jobPayload.assign(slots, slots + kProfilePayloadSize);
  return startSaveJob();
}

// Keeps the occupied slots at the front, sorted by byte order, so capitals come before small
// letters. An equal name is overwritten in place. With Ann and Cid stored, Bob passes Ann, sorts
// before Cid, moves Cid to slot 2 and takes slot 1. False means that a new name found no room.
bool PlayerProfile::placeRecord(const uint8_t* record) {
  const char* newName = reinterpret_cast<const char*>(record + kRecordName);
  int32_t chosen = -1;
  for (int32_t i = 0; i < kProfileSlots && chosen < 0; ++i) {
    if (gProfileSlotVacant[i] != 0) {
      chosen = i;
      break;
    }
    const int32_t order = strcmp(newName, reinterpret_cast<const char*>(slots + i * kProfileRecordSize));
    if (order == 0) {
      chosen = i;
    } else if (order < 0) {
      int32_t vacant = i + 1;
      while (vacant < kProfileSlots && gProfileSlotVacant[vacant] == 0) ++vacant;
      // Six occupied slots leave no room to insert a new name.
      if (vacant >= kProfileSlots) break;
      // Copies from the back towards the front, so that a record has been moved on before its
      // place is overwritten.
      for (int32_t k = vacant; k > i; --k) {
        memcpy(slots + k * kProfileRecordSize, slots + (k - 1) * kProfileRecordSize, kProfileRecordSize);
      }
      chosen = i;
    }
  }
  if (chosen < 0) return false;
  memcpy(slots + chosen * kProfileRecordSize, record, kProfileRecordSize);
  return true;
}

bool PlayerProfile::startSaveJob() {
  // Both flags are raised before the thread starts. Set afterwards, they could overwrite the 0
  // that a quick job has already stored.
  saving.store(1);
  jobIsSave.store(1);
  saveWriter.start([this] {
    profileSaveThread(this);
    return job.success != 0;
  });
  return true;
}

// Runs on the writer thread and works from the payload copy, not from slots. A record that was not
// placed skips the write and ends as a failure with the text above.
void PlayerProfile::runSaveJob() {
  const char* result = "Can't save game!";
  uint8_t success = 0;
  if (m_jobPlaced) {
    const int32_t written =
        writeSaveContainerBare(m_jobPayload.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind);
    success = written == 0 ? 1 : 0;
    result = written == 0 ? "This is a fake message" : getStorageErrorText(written);
    if (written == 0) saveFileState = eSaveFileGood;
  }
  // The result is stored before saving drops to 0, so whoever sees the flag down finds the outcome
  // of this job.
  job.success = success;
  job.resultText = result;
  saving.store(0);
  // A progress save leaves the menus' request alone: one made while it
  // ran is still to be started.
  if (progressJob == 0) {
    saveNeeded = 0;
    newProfile = 0;
  }
}
