#pragma once

// PlayerProfile: the one player profile of the running game (name,
// difficulty, money, unlocks, career, tutorial flags, angler appearance and
// options) with the statistics, inventory and tournament standings saved with
// it. Up to six profiles live in the profile file "Vellicor.sav", a save
// container (save_container.h) of kind 9 whose payload is six 12,392-byte
// slot records ordered by name; a vacant slot has an empty name.
//
// Saving: the main thread builds the record (buildRecord), places it among
// the slots of its slot buffer and hands a copy of the buffer to the save
// writer (base/io/background_writer.h), whose thread writes it as the file;
// the main thread polls jobRunning. The thread
// touches no slot and no slot table of the main thread's, so the menus read
// the file's slots and list them while it writes, and no frame waits for
// the disk. Another write of the profile file (a save, a delete) and a load
// (which sets the job's result) wait for a running one, so two writes never
// overlap nor land out of order; the save-request step and the menus start
// none of them while one runs.
//
// Two kinds of request start a save: requestSave, the menus' save, which the
// save-request step announces ("Saving", then "Game Saved") while the game
// waits for it; and requestProgressSave, asked for by whatever the player
// earns, spends or changes in play (a purchase, a landed fish, a cast, an
// unlock, a setting), which the same step writes on the next frame through
// the same save job without a word or a pause, so that a crash or a closed
// window loses no more than the moment since.
//
// The profile file is outside input: loading checks names, appearance paths,
// part slots and the catch book before anything is used. The file has no
// checksum (its container is a kind word, the records and an end marker), so
// a changed byte is found only where it breaks a value the load checks.
//
// A profile file that could not be read, whole or in part, is the player's
// career: before anything writes over it, readSaveFile keeps its bytes beside
// it as "Vellicor.sav.damaged" (the newest one kept), says so on the log
// (standard error) and marks the profile so the front end can tell the player
// (damagedSaveText). A save or delete over a damaged file that could not be
// kept is refused.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/background_writer.h"
#include "base/io/file_system.h"

class CInventory;
class CStatistics;

constexpr int32_t kProfileSlots = 6;
constexpr int32_t kProfileRecordSize = 12392;
constexpr int32_t kProfilePayloadSize = kProfileSlots * kProfileRecordSize;
constexpr int32_t kProfileNameSize = 64;
constexpr int32_t kProfileSlotNameSize = 42;
constexpr int32_t kCatchBookSize = 1108;
constexpr int32_t kCareerTableSize = 524;
constexpr int32_t kTournamentSnapshotSize = 200;
constexpr int32_t kProfileLakes = 16;
constexpr int32_t kAppearanceParts = 8;
constexpr int32_t kAppearanceNameSize = 42;
constexpr int32_t kAppearanceSize = 836;
extern const char* const kProfileFileName;  ///< "Vellicor.sav"

/// Record offsets of the profile file.
enum : int32_t {
  kRecordName = 0,
  kRecordDifficulty = 64,
  kRecordMoney = 68,
  kRecordLakeFlags = 72,
  kRecordCatchBook = 104,
  kRecordStatistics = 1212,
  kRecordKwdEventsEnded = 4552,
  kRecordAppearance = 4553,
  kRecordInventory = 5392,
  kRecordCareer = 11632,
  kRecordInvitational = 12156,
  kRecordTutorial = 12172,
  kRecordBoatGarageTutorial = 12173,
  kRecordTournament = 12176,
  kRecordInvertAim = 12376,
  kRecordMusicVolume = 12380,
  kRecordSoundVolume = 12384,
  kRecordBrightness = 12388,
};

/// One part of the angler's look (96 bytes stored). The characters area has
/// no variant entry yet; this one moves there when it does.
struct SVariantEntry {
  /// Drops the material reference; the handle becomes -1.
  void release();

  char modelName[kAppearanceNameSize];
  char textureName[kAppearanceNameSize];
  int32_t slot;      ///< -1 unset, else 0-7
  int32_t handle;    ///< runtime; -1 when unset
  void* material;    ///< runtime material reference; stored as 4 zero-or-stale bytes
};

struct SAnglerAppearance {
  SVariantEntry parts[kAppearanceParts];
  char characterInfo[64];
  int32_t partCount;  ///< 0-8

  void setDefault();
  void clear();
  /// From the 836 stored bytes: false, copying nothing, for a part count
  /// outside 0-8, a part slot outside -1..7, a name without its end inside
  /// its field, or a model, texture or character-info name that is not a
  /// plain relative path; else copies with the runtime fields reset.
  bool validateAndCopy(const uint8_t* stored);
  /// The 836 stored bytes (runtime fields written as -1 and 0).
  void write(uint8_t* out) const;
};

class PlayerProfile {
 public:
  PlayerProfile();
  virtual ~PlayerProfile();
  PlayerProfile(const PlayerProfile&) = delete;
  PlayerProfile& operator=(const PlayerProfile&) = delete;

  /// Makes the slot named `name` (byte-exact) current; false when none has
  /// it, or when its inventory or appearance is invalid (then still loaded).
  virtual bool load(const char* name, int32_t unused);
  virtual void reset();
  /// Builds the record, places it among the slots and starts the save
  /// thread, which writes the file; waits for a running save first. Always
  /// true (a record with no slot fails on the thread: "Can't save game!").
  virtual bool save();
  virtual bool startNew();
  /// Removes slot 0-5 from the file (later records move up), after a
  /// running save; false for another slot or when the file could not be
  /// written.
  virtual bool deleteSlot(int32_t slot);

  /// Rebuilds the slot table; reads the profile file first when the slot
  /// buffer does not exist, and then also sets saveFileState and keeps a
  /// damaged file (see the top of this file).
  void readSaveFile();
  /// Marks all six slots of the slot table vacant ("Vacant"). Main thread.
  void clearSlotTable();
  void buildDefaultSlots();
  /// The player's text for a damaged profile file (message list keys, so a
  /// translation replaces them): what could not be read and where the copy
  /// was kept. False, with out empty, when the last read found no damage.
  bool damagedSaveText(char* out, int32_t size) const;
  int32_t countFreeSlots();
  bool isNameTaken();
  float addMoney(float amount);
  float addGiftCash(float amount, bool showText);
  void linkStatistics();
  /// Blocks until no save job runs.
  void waitForJob() const;
  /// Whether a save job runs. Any thread.
  bool jobRunning() const;
  /// On the global profile: the save-request step runs startNew (1, a
  /// profile just created) or save (0) when saving is allowed.
  static void requestSave(int32_t newProfile);
  /// On the global profile, when there is one: the player's progress is to
  /// be written on the next frame that no save runs or is announced (see the
  /// top of this file). Main thread.
  static void requestProgressSave();
  /// True when a progress save may be written now: a profile is in use under
  /// the name it was last loaded or saved as (not one being typed for a new
  /// profile, nor one whose slot was deleted).
  bool mayWriteProgress() const;
  /// True when the options the profile keeps (music and sound volume,
  /// brightness, invert aim) are not those it last loaded or saved: a
  /// setting the player changed, not one a load put in place.
  bool optionsChangedSinceSaved() const;

  /// The record of the current profile (zero-filled, then every field).
  void buildRecord(uint8_t* record, bool defaults);

  // Job state, polled by the save-request step.
  std::atomic<uint8_t> saving;
  std::atomic<uint8_t> jobIsSave;
  /// Runs the save jobs, one at a time, on a thread of its own.
  CBackgroundWriter saveWriter;
  void* messageWindow;
  struct SSaveJob {
    PlayerProfile* owner;
    char fileName[64];
    uint8_t success;
    const char* resultText;
  } job;
  // Set by the main thread's save requests and cleared by the save thread
  // as its job ends, while the main thread reads them every frame.
  std::atomic<uint8_t> saveNeeded;
  std::atomic<uint8_t> newProfile;
  /// A progress save was asked for (requestProgressSave). Main thread.
  uint8_t progressSaveNeeded;
  /// The running job, or the finished one not yet looked at by the
  /// save-request step, is a progress save: it shows nothing and leaves the
  /// request flags alone. Set by the main thread before the job starts.
  uint8_t progressJob;
  /// A failed progress save has been told; cleared by the next save that
  /// succeeds.
  uint8_t progressFailureTold;
  uint8_t okToSave;
  float messageTime;
  uint8_t active;
  SAnglerAppearance appearance;
  uint8_t appearanceValid;
  uint8_t catchRecordBook[kCatchBookSize];
  uint8_t statisticsImage[3340];
  CStatistics* statistics;
  int32_t difficulty;  ///< 0 arcade, 1 the second game mode
  String name;
  uint8_t tutorialFinished;
  uint8_t boatGarageTutorialFinished;
  float money;
  int32_t currentBoat;
  uint8_t kwdEventsEnded;
  uint8_t career[kCareerTableSize];
  uint8_t lakeFlags[kProfileLakes][2];  ///< lake unlocked, tournament unlocked
  uint8_t invitationalUnlocked[16];
  int32_t currentLevel;
  uint8_t tournamentSnapshot[kTournamentSnapshotSize];
  uint8_t* slots;  ///< six records; null until readSaveFile first runs

  /// What the last read of the profile file from the storage found.
  enum ESaveFileState : uint8_t {
    eSaveFileGood = 0,            ///< read whole, or there was no file
    eSaveFileUnreadable = 1,      ///< the file exists but could not be read at all
    eSaveFileRecordsDamaged = 2,  ///< some records could not be read; their slots are vacant
  };
  /// Written by the save thread too (a file written whole is good).
  std::atomic<uint8_t> saveFileState;
  /// Operating-system path of the kept copy of a damaged file; empty when
  /// it could not be kept.
  char damagedSaveCopy[kMaxPath];
  /// Set by the front end once it has told the player of the damage outside
  /// the load screen; cleared when the file is found or written whole.
  uint8_t saveDamageTold;

  /// The inventory the profile saves (null: the global one).
  CInventory* inventory;
  /// The name the profile was last loaded or saved under; empty before
  /// either and after its slot was deleted.
  char savedName[kProfileNameSize];
  /// The kept options as last loaded or saved (music volume, sound volume,
  /// brightness, invert aim); not-a-number before either.
  float savedOptions[4];

 private:
  /// The save job's body, which the save writer's thread runs.
  friend uint32_t profileSaveThread(void* argument);
  void runSaveJob();
  bool startSaveJob();
  /// False when the file on the storage is damaged and no copy of it could
  /// be kept: then nothing may write over it.
  bool mayWriteOverFile() const;
  /// Keeps the damaged profile file beside itself and writes the log line.
  void keepDamagedFile(int32_t unreadableRecords);
  /// Puts record into its slot of the buffer, by name (the slots stay in
  /// name order); false when it has none (six other names).
  bool placeRecord(const uint8_t* record);
  /// What the save thread writes: the buffer as its save placed the record
  /// (m_jobPlaced), else nothing ("Can't save game!"). Main thread until the
  /// thread starts.
  bool m_jobPlaced;
  std::vector<uint8_t> m_jobPayload;
};

/// The slot table the profile menus show.
extern uint8_t gProfileSlotVacant[kProfileSlots];
extern char gProfileSlotNames[kProfileSlots][kProfileSlotNameSize];
/// The invert-aim option saved with the profile (the options menus own it).
extern uint8_t gInvertAimOption;

extern PlayerProfile* gPlayerProfile;
PlayerProfile& getStaticProfile();


/// Where the profile's messages go; null (the default) uses the game's
/// message display, centre slot.
using ProfileMessageHook = void (*)(const char* text, float seconds);
void setProfileMessageHook(ProfileMessageHook hook);
