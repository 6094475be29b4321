#include "platform/save_storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/codec/cheesy_cipher.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Points the data home at a fresh temporary folder for one test; the save
// folder inside it does not exist until the first save.
class CSaveHome {
 public:
  CSaveHome() : m_work("savehome") {
    if (const char* old = getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_work.path().c_str(), 1);
    m_folder = m_work.path() + "/KWD Vellicor";
  }
  ~CSaveHome() {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  const std::string& folder() const { return m_folder; }
  void writeRaw(const char* name, const Bytes& bytes) const {
    std::filesystem::create_directories(m_folder);
    std::ofstream out(m_folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    invalidateDiskPathCache();
  }
  Bytes readRaw(const std::string& name) const {
    std::ifstream in(m_folder + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  CTestWorkingFolder m_work;
  std::optional<std::string> m_old;
  std::string m_folder;
};

// The cipher run straight from its class, independently of save storage.
Bytes runCipher(int32_t mode, const uint8_t* bytes, size_t count) {
  CCheesyCipher cipher(mode, kCheesyCipherKey);
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = cipher.transformByte(bytes[i]);
  return out;
}

SSaveRecord makeRecord(const char* fileName, const char* saveName, int32_t payload) {
  SSaveRecord record{};
  strcpy(record.fileName, fileName);
  strcpy(record.saveName, saveName);
  record.payloadSize = payload;
  return record;
}

Bytes pattern(size_t count, uint8_t seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

}  // namespace

TEST(SaveStorage, WriteListAndLoadRoundTrip) {
  CSaveHome home;
  const Bytes data = pattern(300, 3);
  SSaveRecord record = makeRecord("slot1.sav", "Lake Ellis, day 3", 300);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, data.data()), kStorageOk);

  // The file on disk: header and data each a separate cipher run from the start.
  const Bytes raw = home.readRaw("slot1.sav");
  ASSERT_EQ(raw.size(), 448u);
  const Bytes header = runCipher(1, raw.data(), 148);
  EXPECT_STREQ(reinterpret_cast<const char*>(header.data() + 16), "Lake Ellis, day 3");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 144), 4), "!OXQ");
  EXPECT_EQ(runCipher(1, raw.data() + 148, 300), data);

  SSaveRecord listed[4];
  ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 4), 1);
  EXPECT_STREQ(listed[0].fileName, "slot1.sav");
  EXPECT_STREQ(listed[0].saveName, "Lake Ellis, day 3");
  EXPECT_EQ(listed[0].payloadSize, 300);
  EXPECT_EQ(listed[0].attributes & 1u, 1u);
  EXPECT_GT(listed[0].writeTime, 0);

  Bytes loaded(300);
  ASSERT_EQ(loadSaveFile(kSaveHardDiskDevice, "slot1.sav", loaded.data(), 0, 300), kStorageOk);
  EXPECT_EQ(loaded, data);

  // A set file name is reused: the save is replaced, not added.
  SSaveRecord again = makeRecord("slot1.sav", "Lake Ellis, day 4", 2);
  const uint8_t two[2] = {9, 8};
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &again, two), kStorageOk);
  ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 4), 1);
  EXPECT_STREQ(listed[0].saveName, "Lake Ellis, day 4");
  EXPECT_EQ(home.readRaw("slot1.sav").size(), 150u);
}

TEST(SaveStorage, DrawnNameAndNullDataGiveZeroPayload) {
  CSaveHome home;
  saveRandomWord() = 1234;
  SSaveRecord record = makeRecord("", "Quick save", 10);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, nullptr), kStorageOk);
  EXPECT_TRUE(std::regex_match(record.fileName, std::regex("GAME[0-9A-F]{4}\\.SAV")))
      << record.fileName;
  const Bytes raw = home.readRaw(record.fileName);
  ASSERT_EQ(raw.size(), 158u);
  EXPECT_EQ(runCipher(1, raw.data() + 148, 10), Bytes(10, 0));

  // The same draw again must step past the name now taken.
  saveRandomWord() = 1234;
  SSaveRecord second = makeRecord("", "Another", 0);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &second, nullptr), kStorageOk);
  EXPECT_STRNE(second.fileName, record.fileName);
  SSaveRecord listed[4];
  EXPECT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 4), 2);
}

// A save is written on the profile's save thread at a moment no frame
// fixes: a draw from the game's sequence there would change the seeded
// game's draws after it, so the name and the header draw from the saves'
// own word.
TEST(SaveStorage, ASaveLeavesTheGamesRandomWordAsItWas) {
  CSaveHome home;
  randomSeed = 20261213;
  SSaveRecord drawn = makeRecord("", "Quick save", 4);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &drawn, "save"), kStorageOk);
  SSaveRecord named = makeRecord("PROFILE.SAV", "Vellicor", 4);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &named, "save"), kStorageOk);
  EXPECT_EQ(randomSeed, 20261213u);
}

TEST(SaveStorage, ListingSkipsShortForeignAndLongNamedFiles) {
  CSaveHome home;
  SSaveRecord listed[8];
  EXPECT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 8), 0);  // no folder yet

  SSaveRecord record = makeRecord("good.sav", "Good", 4);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, "abcd"), kStorageOk);
  const Bytes good = home.readRaw("good.sav");
  home.writeRaw("short.sav", Bytes(good.begin(), good.begin() + 147));
  home.writeRaw("foreign.sav", pattern(200, 77));
  // A valid header whose name byte 143 is not zero.
  Bytes plain(148, 0);
  memset(plain.data() + 16, 'n', 128);
  memcpy(plain.data() + 144, "!OXQ", 4);
  home.writeRaw("noend.sav", runCipher(0, plain.data(), 148));
  const std::string longName = std::string(60, 'x') + ".sav";  // 64 characters
  home.writeRaw(longName.c_str(), good);
  home.writeRaw("other.txt", good);
  // Names the loader refuses are not listed either (found by fuzzing: a
  // valid save named "Lake Elli\x03:" was listed and then failed to load).
  home.writeRaw("Lake Elli\x03:.sav", good);
  home.writeRaw("back\\slash.sav", good);

  ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 8), 1);
  EXPECT_STREQ(listed[0].fileName, "good.sav");
  EXPECT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 0), 0);
}

// A save that could not be read is found even when the listing leaves it
// out, and its bytes are kept beside it as they are on the disk; a later
// copy replaces the earlier one, and no copy is ever listed as a save.
TEST(SaveStorage, DamagedSavesAreFoundAndKeptBesideThem) {
  CSaveHome home;
  char kept[512];
  EXPECT_FALSE(saveFileExists(kSaveHardDiskDevice, "Vellicor.sav"));
  EXPECT_EQ(keepDamagedSaveFile(kSaveHardDiskDevice, "Vellicor.sav", kept, sizeof kept), kStorageFileError);
  EXPECT_STREQ(kept, "");

  home.writeRaw("Vellicor.sav", pattern(200, 77));  // no valid header: not listed
  SSaveRecord listed[4];
  EXPECT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 4), 0);
  EXPECT_TRUE(saveFileExists(kSaveHardDiskDevice, "Vellicor.sav"));
  EXPECT_FALSE(saveFileExists(kSaveHardDiskDevice, "Other.sav"));
  EXPECT_FALSE(saveFileExists(2, "Vellicor.sav"));

  ASSERT_EQ(keepDamagedSaveFile(kSaveHardDiskDevice, "Vellicor.sav", kept, sizeof kept), kStorageOk);
  EXPECT_EQ(std::string(kept), home.folder() + "/Vellicor.sav.damaged");
  EXPECT_EQ(home.readRaw("Vellicor.sav.damaged"), pattern(200, 77));
  home.writeRaw("Vellicor.sav", pattern(20, 5));
  ASSERT_EQ(keepDamagedSaveFile(kSaveHardDiskDevice, "Vellicor.sav", kept, sizeof kept), kStorageOk);
  EXPECT_EQ(home.readRaw("Vellicor.sav.damaged"), pattern(20, 5));

  SSaveRecord record = makeRecord("Vellicor.sav", "Vellicor", 4);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, "abcd"), kStorageOk);
  ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 4), 1);
  EXPECT_STREQ(listed[0].fileName, "Vellicor.sav");
  EXPECT_EQ(home.readRaw("Vellicor.sav.damaged"), pattern(20, 5));
  EXPECT_EQ(keepDamagedSaveFile(2, "Vellicor.sav", kept, sizeof kept), kStorageNoDevice);
}

TEST(SaveStorage, NamesAreCheckedAndCut) {
  CSaveHome home;
  const std::string longSave(200, 's');
  SSaveRecord record = makeRecord("cut.sav", "", 0);
  memcpy(record.saveName, longSave.data(), kSaveNameSize - 1);
  record.saveName[kSaveNameSize - 1] = 0;
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, nullptr), kStorageOk);
  SSaveRecord listed[2];
  ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 2), 1);
  EXPECT_EQ(strlen(listed[0].saveName), 127u);

  for (const char* bad : {"../escape.sav", "sub/x.sav", "c:x.sav", "..", "a\\b.sav"}) {
    SSaveRecord badRecord = makeRecord(bad, "x", 0);
    EXPECT_EQ(writeSaveFile(kSaveHardDiskDevice, &badRecord, nullptr), kStorageFileError) << bad;
    uint8_t byte;
    EXPECT_EQ(loadSaveFile(kSaveHardDiskDevice, bad, &byte, 0, 1), kStorageFileError) << bad;
  }
  SSaveRecord huge = makeRecord("huge.sav", "x", 0x7FFFFFFF);
  EXPECT_EQ(writeSaveFile(kSaveHardDiskDevice, &huge, nullptr), kStorageFileError);
  uint8_t buffer[8];
  EXPECT_EQ(loadSaveFile(kSaveHardDiskDevice, "missing.sav", buffer, 0, 1), kStorageFileError);
  EXPECT_EQ(loadSaveFile(kSaveHardDiskDevice, "cut.sav", buffer, 0, 1), kStorageFileError);
}

TEST(SaveStorage, OtherDevicesAndNoHomeAnswerNoDevice) {
  CSaveHome home;
  SSaveRecord record = makeRecord("a.sav", "a", 0);
  uint8_t byte;
  for (int32_t device : {0, 2, -1}) {
    EXPECT_EQ(enumSaveFiles(device, &record, 1), kStorageNoDevice);
    EXPECT_EQ(writeSaveFile(device, &record, nullptr), kStorageNoDevice);
    EXPECT_EQ(loadSaveFile(device, "a.sav", &byte, 0, 1), kStorageNoDevice);
    EXPECT_EQ(getStorageFreeBytes(device), kStorageNoDevice);
    EXPECT_EQ(getSaveFileSize(device, 10), kStorageNoDevice);
  }
  EXPECT_EQ(getSaveFileSize(kSaveHardDiskDevice, 10), 157);
  EXPECT_EQ(getSaveFileSize(kSaveHardDiskDevice, 0xFFFF), 146);
  EXPECT_GT(getStorageFreeBytes(kSaveHardDiskDevice), 0);

  const char* data = getenv("XDG_DATA_HOME");
  const std::string saved = data;
  const char* homeVar = getenv("HOME");
  const std::string savedHome = homeVar ? homeVar : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_EQ(enumSaveFiles(kSaveHardDiskDevice, &record, 1), kStorageNoDevice);
  EXPECT_EQ(writeSaveFile(kSaveHardDiskDevice, &record, nullptr), kStorageNoDevice);
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  if (homeVar) setenv("HOME", savedHome.c_str(), 1);

  SStorageDeviceList list{};
  listStorageDevices(0, &list);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.devices[0].id, 1);
  EXPECT_EQ(list.devices[0].unused0, -1);
  EXPECT_EQ(list.devices[0].unused1, 2);
}

TEST(SaveStorage, TextsByCode) {
  const struct {
    int32_t code;
    const char* text;
  } errors[] = {{-7, "Unable to load."},
                {-6, "Error reading hard disk."},
                {-3, "Not enough free disk space."},
                {-2, "Unknown error"},
                {1, "Unknown error"}};
  for (const auto& e : errors) EXPECT_STREQ(getStorageErrorText(e.code), e.text) << e.code;
  EXPECT_STREQ(getStorageStatusText(0), "Loading");
  EXPECT_STREQ(getStorageStatusText(1), "Saving");
  EXPECT_STREQ(getStorageStatusText(7), "");
  EXPECT_STREQ(getStorageStatusText(3), "???");
  char name[32];
  getStorageDeviceName(5, name, sizeof name);
  EXPECT_STREQ(name, "Hard disk");
  char size[16];
  getSaveSizeText(1, 158, size);
  EXPECT_STREQ(size, "158b");
  EXPECT_EQ(storageSaveIdentity(-42), -42);
  EXPECT_EQ(saveStorageDeviceFileWrite(), kStorageFileError);
  // "123456789" is the usual CRC check string; this polynomial without
  // reflection, start 0 and no final XOR gives 0x89A1897F.
  uint32_t crc;
  crc32Reset(&crc);
  crc32Update(&crc, "12345", 5);
  crc32Update(&crc, "6789", 4);
  EXPECT_EQ(crc, 0x89A1897Fu);
}

TEST(SaveStorageDeathTest, FileBeginIsNotProvided) {
  EXPECT_DEATH(saveStorageDeviceFileBegin(), "saveStorageDeviceFileBegin - write me!");
}

// A writer killed at random points, 100 times: every time the save left on
// disk is one whole version, never a mixture or a stump.
TEST(SaveStorage, KilledWriterLeavesAWholeSave) {
  CSaveHome home;
  constexpr int32_t kPayload = 96 * 1024;
  const Bytes versions[2] = {pattern(kPayload, 1), pattern(kPayload / 2, 200)};
  SSaveRecord first = makeRecord("kill.sav", "v0", kPayload);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &first, versions[0].data()), kStorageOk);

  uint32_t seed = 99;
  for (int32_t round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t i = 0;; ++i) {
        const Bytes& data = versions[i & 1];
        SSaveRecord record = makeRecord("kill.sav", (i & 1) ? "v1" : "v0",
                                        static_cast<int32_t>(data.size()));
        writeSaveFile(kSaveHardDiskDevice, &record, data.data());
      }
    }
    usleep(200 + randomStep(seed) % 4000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    invalidateDiskPathCache();

    SSaveRecord listed[2];
    ASSERT_EQ(enumSaveFiles(kSaveHardDiskDevice, listed, 2), 1) << "round " << round;
    const int32_t which = strcmp(listed[0].saveName, "v1") == 0 ? 1 : 0;
    ASSERT_EQ(listed[0].payloadSize, static_cast<int32_t>(versions[which].size()));
    Bytes loaded(versions[which].size());
    ASSERT_EQ(loadSaveFile(kSaveHardDiskDevice, "kill.sav", loaded.data(), 0,
                           static_cast<int32_t>(loaded.size())),
              kStorageOk);
    ASSERT_EQ(loaded, versions[which]) << "round " << round;
  }
  // The temporaries of the killed writers go with the next save.
  SSaveRecord last = makeRecord("kill.sav", "last", 1);
  ASSERT_EQ(writeSaveFile(kSaveHardDiskDevice, &last, "z"), kStorageOk);
  int32_t leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.folder())) {
    if (entry.path().extension() == ".tmp") ++leftovers;
  }
  EXPECT_EQ(leftovers, 0);
}
