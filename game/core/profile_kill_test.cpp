// A profile save killed at random moments: the saving process is killed
// outright (no handlers, no destructors) at seeded points while it writes the
// profile file, and the file left behind must always load whole, equal to
// either the save before or the new one.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "fish/catch_record_book.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "sys/win32/saved_games_folder.h"

namespace {

// Catalogue items bind no models in this test.
class CNoModelHost : public IItemModelHost {
 public:
  void* bindModelInstance(const char*, bool) override { return this; }
  bool loadModel(void*, bool) override { return true; }
  void releaseModel(void*, bool) override {}
  void destroyModelInstance(void*, bool) override {}
  int32_t getAnimationCount(void*) override { return 1; }
  int32_t getAnimation(void*) override { return 0; }
  void setAnimation(void*, int32_t) override {}
  void* findMaterial(const char*) override { return this; }
  void releaseMaterial(void*) override {}
  void applySkin(void*, int32_t, void*) override {}
};

void ignoreMessage(const char*, float) {}

constexpr const char* kAngler = "Amistad Angler";
constexpr int32_t kKills = 100;
constexpr int32_t kAmistadLake = 0;  // the first career lake

SCatchFishBlock fishBlock(int32_t species, float weight, float length) {
  SCatchFishBlock block;
  block.species = species;
  block.weight = weight;
  block.maxStamina = 40.0f + weight;
  block.sizeFactor = 1.0f;
  block.length = length;
  block.modelExtent = 0.5f * length;
  block.modelScale = 1.0f;
  return block;
}

class ProfileKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    if (const char* old = getenv("XDG_DATA_HOME")) oldHome = old;
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    gSaveDevice = 1;
    setProfileMessageHook(ignoreMessage);
    setItemModelHost(&host);
    ASSERT_TRUE(writeCatalogueFile((folder.path() + "/tarvo.inb").c_str(), buildGameCatalogue()));
    ASSERT_TRUE(inventory.loadCatalogue("tarvo.inb", folder.path().c_str()));
    gStatistics = &stats;
    char saveFolder[4096];
    ASSERT_TRUE(getSavedGamesFolder(saveFolder, sizeof saveFolder));
    savePath = std::string(saveFolder) + "/Vellicor.sav";
  }
  void TearDown() override {
    gStatistics = nullptr;
    gPlayerProfile = nullptr;
    setItemModelHost(nullptr);
    setProfileMessageHook(nullptr);
    if (oldHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    }
  }

  // The first day at the sample lake: two bass caught, money earned, tackle
  // bought and equipped.
  void playFirstDay(PlayerProfile& p) {
    p.name = kAngler;
    p.money = 1250.5f;
    p.lakeFlags[kAmistadLake][0] = 1;
    p.tutorialFinished = 1;
    SCatchRecordBook book(p.catchRecordBook);
    ASSERT_TRUE(book.addCatch("CLMBass", 2, fishBlock(2, 4.75f, 1.6f), kAmistadLake));
    ASSERT_TRUE(book.addCatch("CSpottedBass", 1, fishBlock(6, 1.5f, 1.1f), kAmistadLake));
    stats.addStat(2, 1);
    stats.addStat(6, 1);
    buyTackle(0, 2);
  }
  // The second day: a heavier bass, more money, more tackle.
  void playSecondDay(PlayerProfile& p) {
    p.money += 310.25f;
    SCatchRecordBook book(p.catchRecordBook);
    ASSERT_TRUE(book.addCatch("CLMBass", 3, fishBlock(2, 7.25f, 1.9f), kAmistadLake));
    ASSERT_TRUE(book.addCatch("CBlackCrappie", 1, fishBlock(0, 0.75f, 0.8f), kAmistadLake));
    stats.addStat(2, 1);
    stats.addStat(0, 1);
    buyTackle(1, 5);
  }
  // Units of the nth lure of the tackle box, equipped.
  void buyTackle(int32_t nth, int32_t units) {
    const int32_t box = inventory.findContainer("tackle box");
    ASSERT_GE(box, 0);
    const int32_t lures = inventory.findCategory(box, "Lures");
    ASSERT_GE(lures, 0);
    ASSERT_GT(inventory.getEntryCount(box, lures), nth);
    inventory.addQuantity(box, lures, nth, units);
    inventory.setEquipped(box, lures, nth);
  }

  // The saved profile as a fresh game start reads it: false when it does not
  // load; else its rebuilt record.
  bool loadSaved(std::vector<uint8_t>& record) {
    inventory.resetEntries();
    CStatistics loadedStats;
    gStatistics = &loadedStats;
    PlayerProfile loaded;
    loaded.inventory = &inventory;
    const bool ok = loaded.load(kAngler, 0);
    record.assign(kProfileRecordSize, 0);
    if (ok) loaded.buildRecord(record.data(), false);
    gStatistics = &stats;
    return ok;
  }

  std::vector<uint8_t> readFile() {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(savePath.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
  }
  void putFile(const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(savePath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
  }

  // A child that plays the second day on the first day's profile and saves;
  // its exit status is 0 when the save reported success.
  pid_t startSavingChild() {
    const pid_t child = fork();
    if (child == 0) {
      PlayerProfile p;
      p.inventory = &inventory;
      p.statistics = &stats;
      gPlayerProfile = &p;
      inventory.resetEntries();
      if (!p.load(kAngler, 0)) _exit(3);
      playSecondDay(p);
      if (::testing::Test::HasFatalFailure()) _exit(4);
      p.save();
      p.waitForJob();
      _exit(p.job.success == 1 ? 0 : 1);
    }
    return child;
  }

  CTestWorkingFolder folder{"profile_kill"};
  std::string oldHome;
  std::string savePath;
  CNoModelHost host;
  CInventory inventory;
  CStatistics stats;
};

TEST_F(ProfileKillTest, AKilledSaveLeavesTheOldOrTheNewProfileWhole) {
  // The previous save: the first day.
  std::vector<uint8_t> firstDay;
  {
    PlayerProfile p;
    p.inventory = &inventory;
    p.statistics = &stats;
    gPlayerProfile = &p;
    playFirstDay(p);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(p.save());
    p.waitForJob();
    ASSERT_EQ(p.job.success, 1);
    gPlayerProfile = nullptr;
  }
  const std::vector<uint8_t> previousFile = readFile();
  ASSERT_FALSE(previousFile.empty());
  ASSERT_TRUE(loadSaved(firstDay));

  // The new save, written whole once: its record and how long a saving
  // child lives.
  const auto started = std::chrono::steady_clock::now();
  const pid_t whole = startSavingChild();
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_EQ(waitpid(whole, &status, 0), whole);
  const auto lifetime = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<uint8_t> secondDay;
  ASSERT_TRUE(loadSaved(secondDay));
  ASSERT_NE(firstDay, secondDay);
  const int64_t lifetimeMicros =
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(lifetime).count());

  // Killed at seeded points across the child's life (and a little past it).
  std::mt19937 random(73);
  std::uniform_int_distribution<int64_t> pick(0, lifetimeMicros + lifetimeMicros / 4);
  int32_t keptOld = 0;
  int32_t keptNew = 0;
  for (int32_t kill = 0; kill < kKills; ++kill) {
    putFile(previousFile);
    const int64_t delay = pick(random);
    const pid_t child = startSavingChild();
    ASSERT_GT(child, 0);
    const timespec pause = {static_cast<time_t>(delay / 1000000), static_cast<long>(delay % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "kill " << kill;
    }
    std::vector<uint8_t> record;
    ASSERT_TRUE(loadSaved(record)) << "kill " << kill << " after " << delay << " us left no loadable profile";
    if (record == firstDay) {
      ++keptOld;
    } else {
      ASSERT_EQ(record, secondDay) << "kill " << kill << " after " << delay << " us left a mixed profile";
      ++keptNew;
    }
  }
  EXPECT_EQ(keptOld + keptNew, kKills);
  // A killed writer leaves at most its temporary file, which the next whole
  // save clears away.
  const pid_t last = startSavingChild();
  ASSERT_GT(last, 0);
  ASSERT_EQ(waitpid(last, &status, 0), last);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  char saveFolder[4096];
  ASSERT_TRUE(getSavedGamesFolder(saveFolder, sizeof saveFolder));
  int32_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(saveFolder)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  RecordProperty("kept_old", keptOld);
  RecordProperty("kept_new", keptNew);
  std::printf("%d kills: %d left the previous save, %d the new one (a whole save takes %lld us)\n", kKills,
              keptOld, keptNew, static_cast<long long>(lifetimeMicros));
}

}  // namespace
