/*
 * Exercises the save container, the storage CRC, the game's busy screen and the in-memory
 * checkpoint. Container tests point the storage at a temporary home through an environment
 * variable and record what the busy screen is told. Checkpoint tests read the image at fixed
 * offsets: a 416-byte header with the CRC at 0, the game clock at 388 and the state length at 412,
 * then the state itself. The checkpoint fixture frees the global image after each test, while
 * hooks and busy screens are removed by the tests that install them.
 */
#include "core/save_container.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "core/game_test_support.h"
#include "core/hud_hooks.h"
#include "platform/save_storage.h"
#include "script/script_vm.h"

namespace {

// A data home of its own for the save storage.
class CSaveHome {
 public:
  CSaveHome() {
    if (const char* old = getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_folder.path().c_str(), 1);
    // Set for each home, because a test may leave another device selected; the round-trip test
    // ends with 2.
    gSaveDevice = 1;
  }
  // This body runs before m_folder is destroyed, so the variable stops naming the folder while the
  // folder object still exists. An empty m_old is treated as a variable that was not set.
  ~CSaveHome() {
    if (m_old.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", m_old.c_str(), 1);
    }
  }

 private:
  CTestWorkingFolder m_folder{"save_home"};
  std::string m_old;
};

// Raw container bytes written through the storage, for damaged forms.
void writeRaw(const char* name, std::vector<uint8_t> bytes) {
  SSaveRecord record{};
  snprintf(record.fileName, sizeof record.fileName, "%s", name);
  record.payloadSize = static_cast<int32_t>(bytes.size());
  // A fatal assertion in a helper returns from the helper alone; the calling test carries on after
  // it.
  ASSERT_EQ(writeSaveFile(1, &record, bytes.data()), kStorageOk);
}

// Packs the words by itself instead of borrowing the container code, so a change of byte order
// there would show. Kind 9 with "abcd" gives 12 bytes: 09 00 00 00, the four letters, then the
// marker.
std::vector<uint8_t> containerBytes(uint32_t kind, const std::string& payload, uint32_t marker) {
  std::vector<uint8_t> bytes;
  const auto word = [&bytes](uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(kind);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  word(marker);
  return bytes;
}

// Begin texts and posted texts go to separate lists, which lets a test tell the main-thread path
// from the bare one.
class CRecordingBusyScreen : public IStorageBusyScreen {
 public:
  void begin(const char* text) override { texts.push_back(text); }
  void end() override { ++ends; }
  void postText(const char* text) override { posted.push_back(text); }
  std::vector<std::string> texts;
  int32_t ends = 0;
  std::vector<std::string> posted;
};

TEST(SaveContainer, RoundTripAndKindAndMarkerChecks) {
  CSaveHome home;
  CRecordingBusyScreen busy;
  setStorageBusyScreen(&busy);
  // A nonzero guard makes the restore visible: had the operation left its own 0 behind, the checks
  // for 1 would fail.
  g_syncOpenGuard = 1;
  ASSERT_EQ(writeSaveContainer("payload!", 8, "Test.sav", 9), 0);
  EXPECT_EQ(g_syncOpenGuard, 1);
  char out[9] = {};
  EXPECT_TRUE(readSaveContainer(out, 8, "Test.sav", 9));
  EXPECT_STREQ(out, "payload!");
  EXPECT_EQ(g_syncOpenGuard, 1);
  EXPECT_FALSE(readSaveContainer(out, 8, "Test.sav", 8));
  EXPECT_FALSE(readSaveContainer(out, 8, "Missing.sav", 9));
  EXPECT_FALSE(readSaveContainer(out, 9, "Test.sav", 9));  // marker not where expected
  // One write and four reads. The three failed reads count too, since the screen begins before the
  // file is looked at.
  ASSERT_EQ(busy.texts.size(), 5u);
  EXPECT_EQ(busy.texts[0], "Saving");
  EXPECT_EQ(busy.texts[1], "Loading");
  EXPECT_EQ(busy.ends, 5);
  EXPECT_TRUE(busy.posted.empty());
  // The bare write (the profile's save thread) posts its text around the
  // write and steps nothing.
  ASSERT_EQ(writeSaveContainerBare("payload!", 8, "Test.sav", 9), 0);
  EXPECT_EQ(busy.texts.size(), 5u);
  EXPECT_EQ(busy.ends, 5);
  const std::vector<std::string> posted = {"Saving", ""};
  EXPECT_EQ(busy.posted, posted);
  setStorageBusyScreen(nullptr);
  g_syncOpenGuard = 0;

  // This marker differs from the right one in its lowest bit only.
  writeRaw("Marker.sav", containerBytes(9, "abcd", 0xABADFEEE));
  EXPECT_FALSE(readSaveContainer(out, 4, "Marker.sav", 9));
  writeRaw("Kind.sav", containerBytes(8, "abcd", 0xABADFEEF));
  EXPECT_FALSE(readSaveContainer(out, 4, "Kind.sav", 9));
  // The same file passes with its own kind, so the refusal above came from the kind word and not
  // from damaged bytes.
  EXPECT_TRUE(readSaveContainer(out, 4, "Kind.sav", 8));
  EXPECT_EQ(writeSaveContainerBare("x", 1, "../x.sav", 9), kStorageFileError);
  gSaveDevice = 2;
  EXPECT_EQ(writeSaveContainer("x", 1, "x.sav", 9), kStorageNoDevice);
}

// MSB-first CRC-32, polynomial 0x04C11DB7, initial 0, no final XOR: the
// POSIX cksum check value 0x765E7680 without its final inversion.
TEST(SaveContainer, StorageCrcOnKnownVectors) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {{"123456789", 0x89A1897Fu}, {"", 0u}, {"a", 0xA864DB20u}};
  for (const Case& c : cases) {
    // A leftover value that the reset must wipe; the empty text then has to yield exactly 0.
    uint32_t state = 0xDEAD;
    crc32Reset(&state);
    crc32Update(&state, c.text, static_cast<int32_t>(strlen(c.text)));
    EXPECT_EQ(state, c.crc) << c.text;
  }
  // In two runs.
  uint32_t state = 0;
  // Splitting the input must not change the result, so the state alone has to carry everything
  // between updates.
  crc32Reset(&state);
  crc32Update(&state, "1234", 4);
  crc32Update(&state, "56789", 5);
  EXPECT_EQ(state, 0x89A1897Fu);
}

// A character whose saved state can be told to write more than it promises.
class COverWriter : public CTestCharacter {
 public:
  // Writes extra bytes after the normal state without reporting a larger size. The literal holds
  // nine bytes with its terminator, so extra must not exceed 9.
  bool saveState(COutStream* output) override {
    if (!CTestCharacter::saveState(output)) return false;
    return extra == 0 || output->write("overflow", extra) == extra;
  }
  int32_t extra = 0;
};

class CheckpointTest : public CGameTest {
 protected:
  void TearDown() override {
    // The image is a global outside the game object, so without this the next test would start
    // with an old checkpoint.
    freeCheckpointImage();
    CGameTest::TearDown();
  }
  // Copies the word out in the host's byte order, with no demand on alignment. A checkpoint must
  // have been taken first.
  uint32_t headerWord(int32_t offset) const {
    uint32_t v;
    memcpy(&v, gCheckpointImage + offset, 4);
    return v;
  }
};

// The busy screen takes plain function pointers, which carry no state, so the texts land in a
// global that a test clears before reading it.
std::vector<std::string> gBusyTexts;
void recordBusyText(const char* text) { gBusyTexts.push_back(text); }

// The game's busy screen keeps a storage operation on screen for half a
// second of frame time, stepped at 30 frames per second: 15 frames.
TEST_F(CheckpointTest, GameBusyScreenStepsHalfASecond) {
  CSaveHome home;
  CGameBusyScreen busy(recordBusyText);
  setStorageBusyScreen(&busy);
  gBusyTexts.clear();
  float stepped = 0.0f;
  const float before = g_totalTime;
  EXPECT_EQ(writeSaveContainer("abc", 3, "Busy.sav", 9), 0);
  stepped = g_totalTime - before;
  setStorageBusyScreen(nullptr);
  const std::vector<std::string> expected = {"Saving", ""};
  EXPECT_EQ(gBusyTexts, expected);
  // Fifteen frames of 1/30 add up to 0.5; the small tolerance covers float rounding, and the upper
  // bound leaves room for less than two frames more.
  EXPECT_GE(stepped, 0.5f - 1e-4f);
  EXPECT_LT(stepped, 0.5f + 1.0f / 15.0f);
}

// The busy screen asks whether the menu manager is open at each step and
// draws its frame only then.
TEST_F(CheckpointTest, GameBusyScreenDrawsTheMenuFrameOnlyWhileTheMenuIsActive) {
  CSaveHome home;
  // Static because lambdas that convert to function pointers cannot capture locals; each round of
  // the loop resets the counters.
  static bool active;
  static int32_t asked;
  static int32_t drawn;
  for (const bool open : {false, true}) {
    active = open;
    asked = drawn = 0;
    CGameBusyScreen busy(
        recordBusyText,
        [] {
          ++asked;
          return active;
        },
        [] { ++drawn; });
    setStorageBusyScreen(&busy);
    EXPECT_EQ(writeSaveContainer("abc", 3, "Busy.sav", 9), 0);
    setStorageBusyScreen(nullptr);
    EXPECT_GE(asked, 15);
    // The question comes once per step and a yes is followed by one draw, so the two counts are
    // equal with the menu open.
    EXPECT_EQ(drawn, open ? asked : 0);
  }
}

TEST_F(CheckpointTest, EmptyLevelCheckpointsEightyEightBytes) {
  gGameClock = 12.5f;
  // 20 random letters, a 4-byte version at offset 20, and 64 bytes from offset 24 where the hero
  // names sit make 88.
  EXPECT_EQ(cgame->getStateSize(), 88);
  ASSERT_TRUE(cgame->takeCheckpoint());
  ASSERT_NE(gCheckpointImage, nullptr);
  EXPECT_EQ(headerWord(412), 88u);
  // 88 + 14439 is 14527, rounded down to a multiple of 1024: 14336.
  EXPECT_EQ(gCheckpointImageSize, (88 + 14439) & ~1023);
  float clock;
  memcpy(&clock, gCheckpointImage + 388, 4);
  EXPECT_FLOAT_EQ(clock, 12.5f);
  const uint8_t* state = gCheckpointImage + kCheckpointHeaderSize;
  // The letters are random, so only their range can be checked.
  for (int32_t i = 0; i < 20; ++i) EXPECT_TRUE(state[i] >= 'a' && state[i] <= 'z') << i;
  uint32_t version;
  memcpy(&version, state + 20, 4);
  EXPECT_EQ(version, 1u);
  uint32_t crc = 0;
  crc32Reset(&crc);
  crc32Update(&crc, state, 88);
  // The CRC covers the 88 state bytes and none of the header.
  EXPECT_EQ(headerWord(0), crc);
  for (int32_t i = 4; i < 388; ++i) ASSERT_EQ(gCheckpointImage[i], 0) << i;
}

TEST_F(CheckpointTest, SaveableFilterAndRestartFromSlotSeven) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(1, 2, 3));
  CTestCharacter* buoy = addGameCharacter("Buoy", CVector(10, 0, 0));
  CTestCharacter* skipped = addGameCharacter("Skipped", CVector(20, 0, 0));
  // With this bit set the character stays out of the checkpoint. It and the trigger add nothing to
  // the size expected below, 88 + 2 * 164 = 416.
  skipped->setFlags(skipped->getFlags() | 0x40);
  CTestTrigger* trigger = new CTestTrigger;
  trigger->setName("Gate");
  cgame->registerActor(trigger);
  ASSERT_TRUE(CEntity::isOfType(trigger, "CTrigger"));
  cgame->setHero(hero, 0);
  // Two saveable actors of 128 state bytes each.
  EXPECT_EQ(cgame->getStateSize(), 88 + 2 * (128 + 36));
  ASSERT_TRUE(cgame->takeCheckpoint());
  const uint8_t* state = gCheckpointImage + kCheckpointHeaderSize;
  EXPECT_STREQ(reinterpret_cast<const char*>(state + 24), "Hero");
  EXPECT_EQ(state[56], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(state + 88), "Hero");
  // A record is 36 bytes of name and hash code followed by 128 of state, so the second one starts
  // 164 bytes after the first, at 252.
  EXPECT_STREQ(reinterpret_cast<const char*>(state + 88 + 164), "Buoy");

  hero->setPosition(CVector(50, 50, 50));
  buoy->setPosition(CVector(-5, 0, 0));
  skipped->setPosition(CVector(7, 7, 7));
  String error;
  // A loaded checkpoint closes the menu manager's screen; a failed load
  // leaves it.
  static int32_t closes;
  closes = 0;
  SHudHooks hooks;
  hooks.closeMenuScreen = [] { ++closes; };
  setHudHooks(hooks);
  ASSERT_TRUE(cgame->load(7, error)) << error.c_str();
  EXPECT_EQ(closes, 1);
  EXPECT_FLOAT_EQ(hero->getPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(hero->getPosition().z, 3.0f);
  EXPECT_FLOAT_EQ(buoy->getPosition().x, 10.0f);
  // Moved after the checkpoint and not part of it, so the load leaves it where it was put.
  EXPECT_FLOAT_EQ(skipped->getPosition().x, 7.0f);
  EXPECT_EQ(g_heroes[0], hero);
  // The level start after restartLevel loads slot 7 the same way.
  hero->setPosition(CVector(9, 9, 9));
  cgame->restartLevel();
  // The restart only notes the slot; the load happens in the level start that follows.
  EXPECT_EQ(gRestartSaveSlot, 7);
  ASSERT_TRUE(cgame->startLevelFromCheckpoint(error)) << error.c_str();
  EXPECT_FLOAT_EQ(hero->getPosition().x, 1.0f);
  // Cleared by hand so that a later level start does not load slot 7 again.
  gRestartSaveSlot = -1;
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(cgame->load(3, error));
  EXPECT_STREQ(error.c_str(), "Load failed. Unable to load. ");
  EXPECT_EQ(closes, 2);
  setHudHooks(SHudHooks{});
}

TEST_F(CheckpointTest, OverflowKeepsThePreviousCheckpoint) {
  COverWriter* actor = new COverWriter;
  actor->setName("Writer");
  actor->setFlags(kActorFlagInActiveSet);
  cgame->registerActor(actor);
  ASSERT_TRUE(cgame->takeCheckpoint());
  const uint32_t crc = headerWord(0);
  // Eight bytes beyond the 252 the game counted. The take must fail and leave the earlier image
  // readable, with the same CRC and length.
  actor->extra = 8;
  EXPECT_FALSE(cgame->takeCheckpoint());
  EXPECT_EQ(headerWord(0), crc);
  EXPECT_EQ(headerWord(412), static_cast<uint32_t>(88 + 128 + 36));
}

TEST_F(CheckpointTest, ShortStatesNameTheFirstMissingField) {
  addGameCharacter("Hero", CVector(1, 2, 3));
  struct Case {
    int32_t bytes;
    const char* error;
  };
  // Each length ends inside the field its message names. For one actor, the name fills 88 to 119,
  // the hash code 120 to 123, and the actor's own state begins at 124, so 126 bytes stop two bytes
  // into it.
  const Case cases[] = {
      {10, "CGame::loadState - error reading randStr"},
      {22, "CGame::loadState - error reading version"},
      {40, "CGame::loadState - error reading heroName"},
      {88 + 10, "CGame::loadState - error reading actorName"},
      {88 + 34, "CGame::loadState - error reading hashCode"},
      {88 + 36 + 2, "CActorBase::loadState - error reading ct"},
  };
  std::vector<uint8_t> zeros(400, 0);
  for (const Case& c : cases) {
    CInStreamMemory stream(zeros.data(), c.bytes);
    String error;
    EXPECT_FALSE(cgame->loadState(&stream, error)) << c.bytes;
    EXPECT_STREQ(error.c_str(), c.error) << c.bytes;
  }
}

void restoreNothing(CMirtoArgs&) {}

TEST_F(CheckpointTest, DefinitionsRecordedOnceAndAtMostTwentyFive) {
  // Static, so that running the test again in one process does not declare the native a second
  // time.
  static bool declared = false;
  if (!declared) {
    MirtoVirtualMachine::declareNative(nullptr, "void cpRestore()", restoreNothing);
    declared = true;
  }
  snprintf(cgame->levelName, sizeof cgame->levelName, "%s", "LAKE_FORK");
  // A prototype that was not declared records nothing, and slot 0 stays free for the next
  // definition.
  cgame->defineCheckpoint("void cpMissing()", "Nowhere");
  EXPECT_EQ(cgame->checkpoints[0].name[0], 0);
  cgame->defineCheckpoint("void cpRestore()", "Dock");
  // Names are compared without regard to case: this counts as a repeat, and the first spelling
  // stays.
  cgame->defineCheckpoint("void cpRestore()", "DOCK");
  EXPECT_STREQ(cgame->checkpoints[0].name, "Dock");
  EXPECT_STREQ(cgame->checkpoints[0].levelName, "LAKE_FORK");
  EXPECT_EQ(cgame->checkpoints[1].name[0], 0);
  // Spot1 to Spot24 fill slots 1 to 24 behind Dock; Spot25 to Spot29 find the table full and are
  // dropped.
  for (int32_t i = 1; i < 30; ++i) {
    cgame->defineCheckpoint("void cpRestore()", ("Spot" + std::to_string(i)).c_str());
  }
  EXPECT_STREQ(cgame->checkpoints[24].name, "Spot24");
  cgame->loadCheckpoint("spot24");
  EXPECT_EQ(gRestartCheckpoint, 24);
  String error;
  EXPECT_TRUE(cgame->startLevelFromCheckpoint(error)) << error.c_str();
  // The level start uses up the request, and it leaves a fresh checkpoint image behind.
  EXPECT_EQ(gRestartCheckpoint, -1);
  EXPECT_NE(gCheckpointImage, nullptr);
  cgame->clearCheckpoints();
  EXPECT_EQ(cgame->checkpoints[0].name[0], 0);
}

}  // namespace
