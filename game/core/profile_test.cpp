#include "core/profile.h"
#include "core/career.h"
#include "core/tournament_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/io/replacement_test_util.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "core/game_test_support.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "gamebase/overlays.h"
#include "platform/save_storage.h"
#include "sys/win32/saved_games_folder.h"

namespace {

std::vector<std::string> gMessages;
void recordMessage(const char* text, float seconds) {
  gMessages.push_back(std::string(text) + " @" + std::to_string(static_cast<int>(seconds)));
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    gSaveDevice = 1;
    gMessages.clear();
    setProfileMessageHook(recordMessage);
    // A small inventory: one category of three entries.
    CInventoryContainer* box = new CInventoryContainer;
    snprintf(box->name, sizeof box->name, "Tackle Box");
    inventory.containers.add(box);
    CInventoryCategory* lures = new CInventoryCategory;
    snprintf(lures->name, sizeof lures->name, "Lures");
    box->categories.add(lures);
    for (int32_t i = 0; i < 3; ++i) {
      CItem* item = new CItem;
      snprintf(item->name, sizeof item->name, "Lure %d", i);
      inventory.catalogue.add(item);
      lures->entries.add(SInventoryEntry{item, i == 0 ? 1 : 0, i == 0 ? -1 : 0, i == 0 ? 1 : 0, i == 0 ? -1 : 0});
    }
  }
  void TearDown() override {
    setProfileMessageHook(nullptr);
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
  }

  // A profile object bound to the fixture's inventory and statistics.
  struct SBound {
    explicit SBound(ProfileTest& t) {
      profile.inventory = &t.inventory;
      profile.statistics = &t.stats;
      gPlayerProfile = &profile;
    }
    PlayerProfile profile;
  };

  void saveAs(PlayerProfile& p, const char* n) {
    p.name = n;
    EXPECT_TRUE(p.save());
    p.waitForJob();
    EXPECT_EQ(p.job.success, 1) << n;
  }
  std::vector<std::string> slotNames(PlayerProfile& p) {
    p.readSaveFile();
    std::vector<std::string> names;
    for (const auto& n : gProfileSlotNames) names.push_back(n);
    return names;
  }
  std::string saveFilePath() {
    char folderPath[4096];
    EXPECT_TRUE(getSavedGamesFolder(folderPath, sizeof folderPath));
    return std::string(folderPath) + "/Vellicor.sav";
  }

  CTestWorkingFolder folder{"profile"};
  std::string oldHome;
  CInventory inventory;
  CStatistics stats;
};

TEST_F(ProfileTest, NewProfileDefaults) {
  PlayerProfile p;
  EXPECT_FLOAT_EQ(p.money, 100.0f);
  EXPECT_EQ(p.lakeFlags[0][0], 1);
  for (int32_t i = 0; i < kProfileLakes; ++i) {
    EXPECT_EQ(p.lakeFlags[i][1], 0);
    if (i > 0) {
      EXPECT_EQ(p.lakeFlags[i][0], 0);
    }
  }
  EXPECT_EQ(p.active, 0);
  EXPECT_EQ(p.slots, nullptr);
  EXPECT_EQ(p.job.owner, &p);
  EXPECT_EQ(p.appearance.partCount, 8);
  EXPECT_STREQ(p.appearance.characterInfo, "angler_cau_m.cit");
  EXPECT_STREQ(p.appearance.parts[2].textureName, "chars\\skin\\skin_m_cau_y_shaved_brown");
  EXPECT_EQ(p.appearance.parts[7].slot, -1);
  EXPECT_EQ(p.catchRecordBook[88], 1);
  EXPECT_EQ(p.catchRecordBook[92 + 88], 1);
}

// Every field of a built record at the offset the profile file gives it.
TEST_F(ProfileTest, RecordLayoutAtEveryOffset) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.name = "Reel";
  p.difficulty = 1;
  p.money = 321.5f;
  p.lakeFlags[3][1] = 1;
  p.catchRecordBook[5] = 0x55;
  stats.counters[0] = 0x01020304;
  p.kwdEventsEnded = 1;
  p.appearance.parts[0].handle = 7;
  p.appearance.partCount = 5;
  inventory.resetEntries();
  memset(p.career, 0xCA, sizeof p.career);
  p.invitationalUnlocked[15] = 1;
  p.tutorialFinished = 1;
  p.boatGarageTutorialFinished = 1;
  // The snapshot is the tournament standings, written when the record is built.
  CTournamentManager& tournament = CTournamentManager::instance();
  tournament.resetStandings();
  SStandingsRecord standing;
  standing.isPlayer = 1;
  memcpy(standing.name, "Reel", 5);
  standing.points = 0x70;
  tournament.standings.add(standing);
  gInvertAimOption = 1;
  g_brightness = 0.75f;
  std::vector<uint8_t> r(kProfileRecordSize, 0xEE);
  p.buildRecord(r.data(), false);
  gInvertAimOption = 0;
  g_brightness = 0.5f;
  const auto u32At = [&r](int32_t o) {
    uint32_t v;
    memcpy(&v, r.data() + o, 4);
    return v;
  };
  const auto f32At = [&r](int32_t o) {
    float v;
    memcpy(&v, r.data() + o, 4);
    return v;
  };
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data()), "Reel");
  for (int32_t i = 5; i < 64; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(u32At(64), 1u);
  EXPECT_FLOAT_EQ(f32At(68), 321.5f);
  EXPECT_EQ(r[72], 1);
  EXPECT_EQ(r[72 + 3 * 2 + 1], 1);
  EXPECT_EQ(r[104 + 5], 0x55);
  EXPECT_EQ(r[104 + 88], 1);
  EXPECT_EQ(u32At(104 + 1104), 0u);
  EXPECT_EQ(u32At(1212), 0x01020304u);
  EXPECT_EQ(r[4552], 1);
  // The appearance starts unaligned at 4553.
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 4553), "eyes_m_cau_mid");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 4553 + 42), "chars\\eyes\\eyes_blue");
  EXPECT_EQ(u32At(4553 + 84), 0u);
  EXPECT_EQ(u32At(4553 + 88), 7u);
  EXPECT_EQ(u32At(4553 + 96 + 84), 0xFFFFFFFFu);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 4553 + 768), "angler_cau_m.cit");
  EXPECT_EQ(u32At(4553 + 832), 5u);
  for (int32_t o : {5389, 5390, 5391, 12174, 12175, 12377, 12378, 12379}) EXPECT_EQ(r[o], 0) << o;
  // Inventory records: entry 0 equipped and unlimited.
  EXPECT_EQ(u32At(5392 + 12), 1u);
  EXPECT_EQ(u32At(5392 + 16), 0xFFFFFFFFu);
  EXPECT_EQ(u32At(5392 + 20 + 8), 1u);
  EXPECT_EQ(u32At(5392 + 60), 0u);
  EXPECT_EQ(r[11632], 0xCA);
  EXPECT_EQ(r[11632 + 523], 0xCA);
  EXPECT_EQ(r[12156 + 15], 1);
  EXPECT_EQ(r[12172], 1);
  EXPECT_EQ(r[12173], 1);
  tournament.resetStandings();
  EXPECT_EQ(r[12176], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 12177), "Reel");
  EXPECT_EQ(u32At(12176 + 36), 0x70u);
  EXPECT_EQ(r[12176 + 40], 0);
  EXPECT_EQ(r[12375], 0);
  EXPECT_EQ(r[12376], 1);
  EXPECT_FLOAT_EQ(f32At(12388), 0.75f);
}

TEST_F(ProfileTest, CareerAndStandingsSurviveSaveAndLoad) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.reset();
  CCareerTable career = loadProfileCareer();
  EXPECT_EQ(career.count, 10);
  EXPECT_EQ(career.entries[4].threshold, 90);
  career.entries[4].points = 33;
  storeProfileCareer(career);
  p.lakeFlags[1][1] = 1;
  CTournamentManager& tournament = CTournamentManager::instance();
  tournament.resetStandings();
  for (int32_t i = 0; i < 3; ++i) {
    SStandingsRecord record;
    record.isPlayer = i == 1;
    snprintf(record.name, sizeof record.name, "Angler %d", i);
    record.points = 5 * i;
    tournament.standings.add(record);
  }
  saveAs(p, "Career");
  p.reset();
  EXPECT_EQ(loadProfileCareer().getPoints("GUNTERSVILLE"), 0);
  EXPECT_EQ(tournament.standings.count(), 0);
  ASSERT_TRUE(p.load("Career", 0));
  EXPECT_EQ(loadProfileCareer().getPoints("GUNTERSVILLE"), 33);
  EXPECT_EQ(p.lakeFlags[1][1], 1);
  ASSERT_EQ(tournament.standings.count(), 3);  // the unused fourth place stays empty
  EXPECT_STREQ(tournament.standings[1].name, "Angler 1");
  EXPECT_EQ(tournament.standings[1].isPlayer, 1);
  EXPECT_EQ(tournament.standings[2].points, 10);
  tournament.resetStandings();
  gPlayerProfile = nullptr;
}

TEST_F(ProfileTest, PlacementInNameOrderInsertionAndOverwrite) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  saveAs(p, "m");
  saveAs(p, "c");
  saveAs(p, "z");
  saveAs(p, "e");
  saveAs(p, "m");  // overwrites its own slot
  // "E" and "e" are two profiles; bytes compare unsigned: "E" sorts first.
  saveAs(p, "E");
  const std::vector<std::string> expected = {"E", "c", "e", "m", "z", "Vacant"};
  EXPECT_EQ(slotNames(p), expected);
  EXPECT_EQ(p.countFreeSlots(), 1);
  // The file holds the same order: a fresh profile reads it.
  PlayerProfile fresh;
  fresh.inventory = &inventory;
  EXPECT_EQ(slotNames(fresh), expected);
  EXPECT_EQ(std::filesystem::file_size(saveFilePath()), 74508u);
}

TEST_F(ProfileTest, SixOccupiedSlotsRefuseANewName) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  for (const char* n : {"b", "d", "f", "h", "j", "l"}) saveAs(p, n);
  // The save job leaves the slot table alone; the next read brings it up to date.
  EXPECT_EQ(p.countFreeSlots(), 1);
  p.readSaveFile();
  EXPECT_EQ(p.countFreeSlots(), 0);
  p.name = "a";
  p.save();
  p.waitForJob();
  EXPECT_EQ(p.job.success, 0);
  EXPECT_STREQ(p.job.resultText, "Can't save game!");
  p.name = "z";
  p.save();
  p.waitForJob();
  EXPECT_EQ(p.job.success, 0);
  const std::vector<std::string> expected = {"b", "d", "f", "h", "j", "l"};
  EXPECT_EQ(slotNames(p), expected);
  saveAs(p, "f");  // an existing name still saves
}

TEST_F(ProfileTest, DeleteCompactsAndRefusesOtherSlots) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  for (const char* n : {"a", "b", "c"}) saveAs(p, n);
  p.readSaveFile();
  EXPECT_FALSE(p.deleteSlot(6));
  EXPECT_FALSE(p.deleteSlot(-1));
  EXPECT_TRUE(p.deleteSlot(0));
  const std::vector<std::string> expected = {"b", "c", "Vacant", "Vacant", "Vacant", "Vacant"};
  EXPECT_EQ(slotNames(p), expected);
  PlayerProfile fresh;
  EXPECT_EQ(slotNames(fresh), expected);
}

TEST_F(ProfileTest, VacantNamesAndNameTakenWithoutCase) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  saveAs(p, "Reel");
  p.readSaveFile();
  EXPECT_STREQ(gProfileSlotNames[1], "Vacant");
  p.name = "REEL";
  EXPECT_TRUE(p.isNameTaken());
  p.name = "vAcAnT";
  EXPECT_TRUE(p.isNameTaken());
  p.name = "cast";
  EXPECT_FALSE(p.isNameTaken());
  EXPECT_TRUE(gMessages.empty());
  p.name = "";
  EXPECT_FALSE(p.isNameTaken());
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "Please enter a name @-1");
  // Names longer than the table's field are cut to 41 characters.
  saveAs(p, std::string(60, 'x').c_str());
  p.readSaveFile();
  EXPECT_EQ(std::string(gProfileSlotNames[1]), std::string(41, 'x'));
}

TEST_F(ProfileTest, RequestSaveSetsTheGlobalProfilesRequest) {
  SBound b(*this);
  PlayerProfile::requestSave(1);
  EXPECT_EQ(b.profile.newProfile, 1);
  EXPECT_EQ(b.profile.saveNeeded, 1);
  EXPECT_FLOAT_EQ(b.profile.messageTime, 3.0f);
}

// Progress saves go under the name the profile was last saved or loaded
// as: not under a name being typed for a new profile, and not after the
// profile's own slot was deleted. A progress job leaves a menus' request
// made meanwhile for the save-request step to start.
TEST_F(ProfileTest, ProgressSavesFollowTheNameLoadedOrSaved) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  EXPECT_FALSE(p.mayWriteProgress());
  p.active = 1;
  saveAs(p, "Reel");
  saveAs(p, "Cast");
  EXPECT_STREQ(p.savedName, "Cast");
  EXPECT_TRUE(p.mayWriteProgress());
  p.name = "Cast2";  // a new profile's name being typed
  EXPECT_FALSE(p.mayWriteProgress());
  ASSERT_TRUE(p.load("Reel", 0));
  EXPECT_STREQ(p.savedName, "Reel");
  EXPECT_TRUE(p.mayWriteProgress());
  p.readSaveFile();
  ASSERT_TRUE(p.deleteSlot(0));  // "Cast" sorts first: Reel's slot stays
  EXPECT_TRUE(p.mayWriteProgress());
  ASSERT_TRUE(p.deleteSlot(0));  // now Reel's own
  EXPECT_FALSE(p.mayWriteProgress());

  PlayerProfile::requestProgressSave();
  EXPECT_EQ(p.progressSaveNeeded, 1);
  gPlayerProfile = nullptr;
  PlayerProfile::requestProgressSave();  // no profile: nothing to ask
  gPlayerProfile = &p;

  p.saveNeeded = 1;
  p.progressJob = 1;
  saveAs(p, "Reel");
  EXPECT_EQ(p.saveNeeded, 1);
  p.progressJob = 0;
  saveAs(p, "Reel");
  EXPECT_EQ(p.saveNeeded, 0);
}

// A changed option is the player's change only against what the profile
// last saved or loaded: a load that puts its own options in place is none.
TEST_F(ProfileTest, OptionsChangedSinceSavedAreThePlayersNotTheLoads) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  const float brightness = g_brightness;
  EXPECT_TRUE(p.optionsChangedSinceSaved());  // never saved or loaded
  g_brightness = 0.75f;
  saveAs(p, "Reel");
  EXPECT_FALSE(p.optionsChangedSinceSaved());
  g_brightness = 0.25f;
  gInvertAimOption = 1;
  EXPECT_TRUE(p.optionsChangedSinceSaved());
  ASSERT_TRUE(p.load("Reel", 0));
  EXPECT_EQ(g_brightness, 0.75f);
  EXPECT_EQ(gInvertAimOption, 0);
  EXPECT_FALSE(p.optionsChangedSinceSaved());
  g_brightness = brightness;
}

TEST_F(ProfileTest, AddMoneyTruncatesIntoTheStatistics) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  EXPECT_FLOAT_EQ(p.addMoney(-25.5f), 74.5f);
  EXPECT_EQ(stats.getStat(36), -25);
  EXPECT_EQ(stats.getStat(46), 74);
  EXPECT_FLOAT_EQ(p.addMoney(1000.9f), 1075.4f);
  EXPECT_EQ(stats.getStat(36), 975);
  EXPECT_EQ(stats.getStat(46), 1075);
  EXPECT_FLOAT_EQ(p.addMoney(-500.0f), 575.4f);
  EXPECT_EQ(stats.getStat(46), 1075);
  p.addGiftCash(50.0f, true);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "You received a $50 Orrinbrook gift card! @5");
}

TEST_F(ProfileTest, AProfileWithAFishLandedOnTheFirstLakeLoadsPastTheTutorial) {
  const struct {
    const char* name;
    int32_t lake;
    float pounds;
    uint8_t finished;
  } cases[] = {{"First", 0, 2.5f, 1}, {"Second", 1, 2.5f, 0}, {"None", 0, 0.0f, 0}};
  for (const auto& c : cases) {
    SBound b(*this);
    PlayerProfile& p = b.profile;
    p.tutorialFinished = 0;
    stats.lakes[c.lake].weight = c.pounds;
    saveAs(p, c.name);
    stats.lakes[c.lake].weight = 0.0f;
    PlayerProfile other;
    other.inventory = &inventory;
    CStatistics otherStats;
    gStatistics = &otherStats;
    ASSERT_TRUE(other.load(c.name, 0)) << c.name;
    gStatistics = nullptr;
    EXPECT_EQ(other.tutorialFinished, c.finished) << c.name;
  }
}

TEST_F(ProfileTest, SaveAndLoadRoundTripByteForByte) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.difficulty = 1;
  p.money = 77.25f;
  p.lakeFlags[4][0] = 1;
  p.tutorialFinished = 1;
  p.boatGarageTutorialFinished = 1;
  inventory.resetEntries();
  inventory.addQuantity(0, 0, 2, 3);
  stats.addStat(26, 12);
  saveAs(p, "Reel");
  std::vector<uint8_t> saved(kProfileRecordSize);
  memcpy(saved.data(), p.slots, kProfileRecordSize);

  PlayerProfile other;
  other.inventory = &inventory;
  CStatistics otherStats;
  gStatistics = &otherStats;
  inventory.resetEntries();
  EXPECT_FALSE(other.load("reel", 0));  // byte-exact names
  ASSERT_TRUE(other.load("Reel", 0));
  gStatistics = nullptr;
  EXPECT_EQ(other.active, 1);
  EXPECT_EQ(other.difficulty, 1);
  EXPECT_FLOAT_EQ(other.money, 77.25f);
  EXPECT_EQ(other.tutorialFinished, 1);
  EXPECT_EQ(other.boatGarageTutorialFinished, 1);
  EXPECT_EQ(inventory.getQuantity(0, 0, 2), 3);
  EXPECT_EQ(otherStats.getStat(26), 12);
  std::vector<uint8_t> rebuilt(kProfileRecordSize);
  other.buildRecord(rebuilt.data(), false);
  for (int32_t i = 0; i < kProfileRecordSize; ++i) ASSERT_EQ(rebuilt[i], saved[i]) << "offset " << i;
}

// Damaged records written straight into the file: the profile file is
// outside input.
class ProfileFileTest : public ProfileTest {
 protected:
  void writeSlots(const std::function<void(uint8_t*)>& edit) {
    PlayerProfile p;
    p.inventory = &inventory;
    p.statistics = &stats;
    p.name = "Bad";
    std::vector<uint8_t> payload(kProfilePayloadSize, 0);
    p.buildRecord(payload.data(), false);
    edit(payload.data());
    ASSERT_EQ(writeSaveContainer(payload.data(), kProfilePayloadSize, "Vellicor.sav", 9), 0);
  }
  bool loadBad(PlayerProfile& p) {
    p.inventory = &inventory;
    return p.load("Bad", 0);
  }
};

TEST_F(ProfileFileTest, AppearanceChecksLoadTheDefault) {
  struct Case {
    const char* what;
    std::function<void(uint8_t*)> edit;
  };
  const auto putAt = [](uint8_t* r, int32_t o, int32_t v) { memcpy(r + o, &v, 4); };
  const Case cases[] = {
      {"part count 9", [&](uint8_t* r) { putAt(r, 4553 + 832, 9); }},
      {"part count -1", [&](uint8_t* r) { putAt(r, 4553 + 832, -1); }},
      {"part slot 8", [&](uint8_t* r) { putAt(r, 4553 + 84, 8); }},
      {"parent folder", [](uint8_t* r) { memcpy(r + 4553, "..\\x", 5); }},
      {"leading separator", [](uint8_t* r) { memcpy(r + 4553 + 42, "/etc/x", 7); }},
      {"drive", [](uint8_t* r) { memcpy(r + 4553 + 768, "c:x.cit", 8); }},
      {"unterminated", [](uint8_t* r) { memset(r + 4553 + 96, 'a', 42); }},
  };
  for (const Case& c : cases) {
    writeSlots(c.edit);
    PlayerProfile p;
    p.appearance.partCount = 0;
    EXPECT_FALSE(loadBad(p)) << c.what;
    EXPECT_EQ(p.appearanceValid, 0) << c.what;
    EXPECT_EQ(p.appearance.partCount, 8) << c.what;
    EXPECT_STREQ(p.appearance.parts[0].modelName, "eyes_m_cau_mid") << c.what;
    EXPECT_EQ(p.active, 0) << c.what;
  }
}

TEST_F(ProfileFileTest, CatchBookNamesAndInventoryChecks) {
  const auto putAt = [](uint8_t* r, int32_t o, int32_t v) { memcpy(r + o, &v, 4); };
  const std::function<void(uint8_t*)> badBooks[] = {
      [&](uint8_t* r) { putAt(r, 104 + 1104, 13); },
      [&](uint8_t* r) { putAt(r, 104 + 1104, 1); putAt(r, 104 + 40, 13); },
      [&](uint8_t* r) { putAt(r, 104 + 1104, 1); putAt(r, 104 + 80, 11); },
      [&](uint8_t* r) { putAt(r, 104 + 1104, 1); putAt(r, 104 + 84, -2); },
  };
  for (const auto& edit : badBooks) {
    writeSlots(edit);
    PlayerProfile p;
    EXPECT_TRUE(loadBad(p));
    int32_t count;
    memcpy(&count, p.catchRecordBook + 1104, 4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(p.catchRecordBook[88], 1);
  }
  // A good book is taken as stored.
  writeSlots([&](uint8_t* r) {
    putAt(r, 104 + 1104, 1);
    memcpy(r + 104, "BassClass", 10);
    putAt(r, 104 + 40, 12);
    putAt(r, 104 + 80, -1);
    putAt(r, 104 + 84, 10);
  });
  {
    PlayerProfile p;
    EXPECT_TRUE(loadBad(p));
    EXPECT_STREQ(reinterpret_cast<const char*>(p.catchRecordBook), "BassClass");
  }
  // A quantity below -1 makes the inventory invalid.
  inventory.resetEntries();
  writeSlots([&](uint8_t* r) { putAt(r, 5392 + 16, -5); });
  {
    PlayerProfile p;
    EXPECT_FALSE(loadBad(p));
    EXPECT_EQ(p.appearanceValid, 1);
    EXPECT_EQ(p.active, 0);
  }
  // A name that does not end inside its field is a vacant slot.
  writeSlots([](uint8_t* r) { memset(r, 'N', 64); });
  PlayerProfile p;
  p.readSaveFile();
  EXPECT_EQ(gProfileSlotVacant[0], 1);
  EXPECT_STREQ(gProfileSlotNames[0], "Vacant");
}

// A profile saved while the garage held its own three boats (the "Jon
// Boat", "Bass Runner 17" and "Tournament 21") ahead of the nine hulls: its
// twelve garage records, written here one by one, load as the hulls those
// boats stand for, the boat in use staying in use.
TEST_F(ProfileFileTest, AProfileSavedWithTheOlderGaragesBoatsLoadsThemAsHulls) {
  CInventory game;
  ASSERT_TRUE(writeCatalogueFile((folder.path() + "/tarvo.inb").c_str(), buildGameCatalogue()));
  ASSERT_TRUE(game.loadCatalogue("tarvo.inb", folder.path().c_str()));
  game.resetEntries();
  const int32_t garage = game.findContainer("Garage");
  const int32_t boats = game.findCategory(garage, "Boats");
  ASSERT_EQ(game.getEntryCount(garage, boats), 9);
  struct SOlderBoat {
    const char* name;  ///< as the older garage listed it
    int32_t equipped, quantity;
  };
  const SOlderBoat older[12] = {
      {"Jon Boat", 0, 1},           {"Bass Runner 17", 1, 1},    {"Tournament 21", 0, 0},
      {"Brennic Panline 16", 0, 0}, {"Brennic Duoline 15", 0, 0}, {"Brennic Duoline 16 QR", 0, 0},
      {"Brennic Duoline 18 Q", 0, 0}, {"Brennic Circuit M-7", 0, 0}, {"Vasko 510", 0, 1},
      {"Vasko 730", 0, 0},          {"Vasko R5", 0, 0},          {"Vasko R8", 0, 0}};
  writeSlots([&](uint8_t* r) {
    const auto putAt = [](uint8_t* at, int32_t v) { memcpy(at, &v, 4); };
    uint8_t* image = r + 5392;
    memset(image, 0, kInventoryImageSize);
    int32_t n = 0;
    const auto record = [&](int32_t c, int32_t k, int32_t e, int32_t equipped, int32_t quantity) {
      putAt(image + 20 * n, c);
      putAt(image + 20 * n + 4, k);
      putAt(image + 20 * n + 8, e);
      putAt(image + 20 * n + 12, equipped);
      putAt(image + 20 * n + 16, quantity);
      ++n;
    };
    // Shop and tackle box as today's catalogue starts them; one rod owned.
    for (int32_t c = 0; c < garage; ++c) {
      for (int32_t k = 0; k < game.getCategoryCount(c); ++k) {
        for (int32_t e = 0; e < game.getEntryCount(c, k); ++e) {
          const SInventoryEntry& entry = game.getCategory(c, k)->entries[e];
          const bool rod = std::string(game.getCategoryName(c, k)) == "Rods" && c != 0 && e == 1;
          record(c, k, e, entry.equipped, rod ? 1 : entry.quantity);
        }
      }
    }
    for (int32_t e = 0; e < 12; ++e) record(garage, boats, e, older[e].equipped, older[e].quantity);
  });
  PlayerProfile p;
  p.inventory = &game;
  ASSERT_TRUE(p.load("Bad", 0));
  const auto boat = [&](const char* name) { return game.findItem(garage, boats, name); };
  // The Jon Boat is the cheapest hull, the Bass Runner 17 (in use) the
  // Duoline 16 QR; a hull owned as itself stays owned.
  EXPECT_EQ(game.getQuantity(garage, boats, boat("Brennic Panline 16")), 1);
  EXPECT_EQ(game.getQuantity(garage, boats, boat("Brennic Duoline 16 QR")), 1);
  EXPECT_EQ(game.getQuantity(garage, boats, boat("Vasko 510")), 1);
  EXPECT_EQ(game.getQuantity(garage, boats, boat("Brennic Circuit M-7")), 0);
  EXPECT_EQ(game.getQuantity(garage, boats, boat("Vasko R8")), 0) << "the records past today's entry count are read";
  EXPECT_EQ(game.getEquippedIndex(garage, boats), boat("Brennic Duoline 16 QR"));
  // The rest of the image loads as it was saved.
  const int32_t box = game.findContainer("Tackle Box");
  EXPECT_EQ(game.getQuantity(box, game.findCategory(box, "Rods"), 1), 1);
  game.resetEntries();
}

TEST_F(ProfileTest, NoFileGivesSixVacantDefaultSlots) {
  PlayerProfile p;
  p.readSaveFile();
  EXPECT_EQ(p.countFreeSlots(), 6);
  ASSERT_NE(p.slots, nullptr);
  EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(p.slots + 5 * kProfileRecordSize + 68), 100.0f);
  EXPECT_FALSE(std::filesystem::exists(saveFilePath()));
  EXPECT_FALSE(p.load("Anyone", 0));
}

TEST_F(ProfileTest, StartNewSavesAndSecondSaveWaitsForTheFirst) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.name = "Reel";
  p.money = 5.0f;
  ASSERT_TRUE(p.startNew());
  // The second save starts only once the first has finished.
  p.name = "cast";
  ASSERT_TRUE(p.save());
  p.waitForJob();
  EXPECT_FALSE(p.jobRunning());
  EXPECT_EQ(p.saving.load(), 0);
  EXPECT_EQ(p.jobIsSave.load(), 1);
  EXPECT_STREQ(p.job.resultText, "This is a fake message");
  const std::vector<std::string> expected = {"Reel", "cast", "Vacant", "Vacant", "Vacant", "Vacant"};
  EXPECT_EQ(slotNames(p), expected);
  gSaveDevice = 0;
  EXPECT_FALSE(p.startNew());
  EXPECT_FLOAT_EQ(p.money, 100.0f);
}

// A new profile starts with the options' defaults, inverted aim off among
// them, whatever the profile loaded before it chose.
TEST_F(ProfileTest, ANewProfileStartsWithTheDefaultOptions) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  gInvertAimOption = 1;
  g_brightness = 1.2f;
  p.name = "Reel";
  ASSERT_TRUE(p.startNew());
  p.waitForJob();
  EXPECT_EQ(gInvertAimOption, 0);
  EXPECT_FLOAT_EQ(g_brightness, 0.5f);
  // The file holds it off as well.
  gInvertAimOption = 1;
  PlayerProfile reader;
  reader.inventory = &inventory;
  ASSERT_TRUE(reader.load("Reel", 1));
  EXPECT_EQ(gInvertAimOption, 0);
}

// The profile's save thread posts its busy text ("Saving") to the game's
// busy screen from that thread before it writes and clears it after; it
// steps no frames there.
std::mutex g_postedLock;
std::vector<std::pair<std::string, std::thread::id>> g_posted;
void recordPosted(const char* text) {
  const std::lock_guard<std::mutex> hold(g_postedLock);
  g_posted.emplace_back(text, std::this_thread::get_id());
}

TEST_F(ProfileTest, TheSaveThreadPostsItsBusyTextAroundTheWrite) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.name = "Reel";
  ASSERT_TRUE(p.startNew());
  p.waitForJob();
  CGameBusyScreen busy(recordPosted);
  setStorageBusyScreen(&busy);
  g_posted.clear();
  ASSERT_TRUE(p.save());
  p.waitForJob();
  setStorageBusyScreen(nullptr);
  EXPECT_EQ(p.job.success, 1);
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[0].first, "Saving");
  EXPECT_EQ(g_posted[1].first, "");
  EXPECT_NE(g_posted[0].second, std::this_thread::get_id());
  EXPECT_EQ(g_posted[1].second, g_posted[0].second);
}

// The save thread clears the request flags as its job ends while the main
// thread's save-request step reads them every frame: the two meet on the
// same flags, which the main thread may read at any moment of the job.
TEST_F(ProfileTest, TheMainThreadReadsTheRequestFlagsWhileTheSaveThreadClearsThem) {
  SBound b(*this);
  PlayerProfile& p = b.profile;
  p.name = "Reel";
  for (int32_t save = 0; save < 20; ++save) {
    PlayerProfile::requestSave(1);
    ASSERT_EQ(p.saveNeeded, 1);
    ASSERT_TRUE(p.save());
    // The save-request step's reads, frame after frame, while the job runs.
    uint32_t seen = 0;
    while (p.jobRunning()) seen |= p.saveNeeded | p.newProfile;
    (void)seen;
    EXPECT_EQ(p.saveNeeded, 0) << save;
    EXPECT_EQ(p.newProfile, 0) << save;
    EXPECT_EQ(p.job.success, 1) << save;
  }
}

// A save killed at any point leaves the previous file whole. The child
// reports each finished save through a pipe, so every kill lands while a
// later save is under way.
TEST_F(ProfileTest, KilledSaveLeavesThePreviousFileWhole) {
  {
    SBound b(*this);
    saveAs(b.profile, "Reel");
  }
  uint32_t seed = 1234;
  for (int32_t round = 0; round < 100; ++round) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[0]);
      PlayerProfile p;
      p.name = "cast";
      for (;;) {
        p.save();
        p.waitForJob();
        if (write(done[1], "s", 1) != 1) _exit(1);
        p.money += 1.0f;
      }
    }
    close(done[1]);
    char byte = 0;
    ASSERT_EQ(read(done[0], &byte, 1), 1) << round;
    usleep(randomStep(seed) % 3000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(done[0]);
    invalidateDiskPathCache();
    ASSERT_EQ(std::filesystem::file_size(saveFilePath()), 74508u) << round;
    PlayerProfile reader;
    reader.readSaveFile();
    ASSERT_STREQ(gProfileSlotNames[0], "Reel") << round;
    ASSERT_STREQ(gProfileSlotNames[1], "cast") << round;
    ASSERT_EQ(reader.countFreeSlots(), 4) << round;
  }
}

// A save whose write a busy disk still holds when the program ends without
// its shutdown (exit, as main returning early does; the game's profile
// lives to the end): the end waits for the save thread, so the file holds
// the record as the save made it.
TEST_F(ProfileTest, ASaveRunningAtAnEndWithoutTheShutdownReachesTheFile) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Never let go by a destructor: the process ends holding it.
    auto* held = new CHeldReplacement(folder.path() + "/held.bin");
    if (!held->held()) _exit(2);
    PlayerProfile& p = getStaticProfile();
    p.inventory = &inventory;
    p.statistics = &stats;
    p.name = "Reel";
    p.money = 42.0f;
    p.save();
    // The disk takes the write only once the end has begun.
    std::thread([held] {
      usleep(300 * 1000);
      held->release();
    }).detach();
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  invalidateDiskPathCache();
  std::vector<uint8_t> slots(kProfilePayloadSize);
  ASSERT_TRUE(readSaveContainer(slots.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind, false));
  EXPECT_STREQ(reinterpret_cast<const char*>(slots.data() + kRecordName), "Reel");
  float money = 0.0f;
  memcpy(&money, slots.data() + kRecordMoney, sizeof money);
  EXPECT_EQ(money, 42.0f);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  invalidateDiskPathCache();
}

// A save damaged three ways: one record's name bytes changed so that it no
// longer ends inside its field, cut short, and replaced by random bytes.
// Each read tells the damage (not "no characters"), keeps the damaged bytes
// beside the save, says on the log where, and a save written afterwards
// loads.
TEST_F(ProfileTest, ADamagedSaveIsToldAndKeptAndAGoodSaveAfterItLoads) {
  {
    SBound b(*this);
    saveAs(b.profile, "Alpha");
    saveAs(b.profile, "Bravo");
  }
  const std::string path = saveFilePath();
  const std::string copyPath = path + ".damaged";
  struct SCase {
    const char* what;
    std::function<void()> damage;
    uint8_t state;
    const char* text;
    std::vector<std::string> names;
  };
  const char* const kUnreadable =
      "The saved game is damaged and could not be read. A copy of it was kept as Vellicor.sav.damaged.";
  const SCase cases[] = {
      {"one record's name changed",
       [&] {
         std::vector<uint8_t> slots(kProfilePayloadSize);
         ASSERT_TRUE(readSaveContainer(slots.data(), kProfilePayloadSize, "Vellicor.sav", 9, false));
         memset(slots.data() + kProfileRecordSize, 'Z', kProfileNameSize);
         ASSERT_EQ(writeSaveContainer(slots.data(), kProfilePayloadSize, "Vellicor.sav", 9), 0);
         invalidateDiskPathCache();
       },
       PlayerProfile::eSaveFileRecordsDamaged,
       "The saved game is damaged and some of its characters could not be read. A copy of it was kept as "
       "Vellicor.sav.damaged.",
       {"Alpha", "Vacant", "Vacant", "Vacant", "Vacant", "Vacant"}},
      {"truncated",
       [&] {
         std::vector<uint8_t> bytes = readBytes(path);
         bytes.resize(bytes.size() / 2);
         writeBytes(path, bytes);
       },
       PlayerProfile::eSaveFileUnreadable, kUnreadable,
       {"Vacant", "Vacant", "Vacant", "Vacant", "Vacant", "Vacant"}},
      {"random",
       [&] {
         std::vector<uint8_t> bytes(74508);
         uint32_t seed = 99;
         for (uint8_t& b : bytes) b = static_cast<uint8_t>(randomStep(seed) >> 7);
         writeBytes(path, bytes);
       },
       PlayerProfile::eSaveFileUnreadable, kUnreadable,
       {"Vacant", "Vacant", "Vacant", "Vacant", "Vacant", "Vacant"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const std::vector<uint8_t> damaged = readBytes(path);
    SBound b(*this);
    PlayerProfile& p = b.profile;
    testing::internal::CaptureStderr();
    p.readSaveFile();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.saveFileState, c.state);
    char text[512];
    EXPECT_TRUE(p.damagedSaveText(text, sizeof text));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(std::vector<std::string>(std::begin(gProfileSlotNames), std::end(gProfileSlotNames)), c.names);
    EXPECT_EQ(readBytes(copyPath), damaged);
    EXPECT_STREQ(p.damagedSaveCopy, copyPath.c_str());
    EXPECT_NE(log.find("The saved game Vellicor.sav is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("it was kept as " + copyPath), std::string::npos) << log;

    // The next new game writes a good save; the copy stays as it was.
    p.name = "Charlie";
    ASSERT_TRUE(p.startNew());
    p.waitForJob();
    EXPECT_EQ(p.job.success, 1);
    EXPECT_EQ(readBytes(copyPath), damaged);
    SBound reader(*this);
    reader.profile.readSaveFile();
    EXPECT_EQ(reader.profile.saveFileState, PlayerProfile::eSaveFileGood);
    EXPECT_FALSE(reader.profile.damagedSaveText(text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(reader.profile.load("Charlie", 0));
    EXPECT_STREQ(reader.profile.name.c_str(), "Charlie");
  }
  // A good file is told as good: no copy is made of it.
  std::filesystem::remove(copyPath);
  PlayerProfile reader;
  testing::internal::CaptureStderr();
  reader.readSaveFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(copyPath));
}

// When the damaged file cannot be kept, nothing writes over it: the save and
// the delete are refused and the player hears that no copy exists.
TEST_F(ProfileTest, ADamagedSaveThatCannotBeKeptIsNotWrittenOver) {
  {
    SBound b(*this);
    saveAs(b.profile, "Alpha");
  }
  const std::string path = saveFilePath();
  std::vector<uint8_t> bytes = readBytes(path);
  bytes.resize(100);
  writeBytes(path, bytes);
  // A folder where the copy would go: the copy cannot be written.
  std::filesystem::create_directory(path + ".damaged");
  invalidateDiskPathCache();
  SBound b(*this);
  PlayerProfile& p = b.profile;
  testing::internal::CaptureStderr();
  p.readSaveFile();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("could not be kept"), std::string::npos) << log;
  char text[512];
  EXPECT_TRUE(p.damagedSaveText(text, sizeof text));
  EXPECT_STREQ(text,
               "The saved game is damaged and could not be read. No copy of it could be kept, so it will not be "
               "saved over.");
  p.name = "Bravo";
  ASSERT_TRUE(p.save());
  p.waitForJob();
  EXPECT_EQ(p.job.success, 0);
  EXPECT_STREQ(p.job.resultText, "Can't save game!");
  EXPECT_FALSE(p.deleteSlot(0));
  EXPECT_EQ(readBytes(path), bytes);
}

}  // namespace

namespace {

// Without a hook of its own the profile speaks through the game's message
// display: the centre slot, for the given seconds.
TEST_F(CGameTest, ProfileMessagesGoToTheGamesCentreSlot) {
  setProfileMessageHook(nullptr);
  PlayerProfile profile;
  profile.addGiftCash(20.0f, true);
  EXPECT_STREQ(cgame->messageSlots[0].text, "You received a $20 Orrinbrook gift card!");
  EXPECT_FLOAT_EQ(cgame->messageSlots[0].remaining, 5.0f);
}

}  // namespace
