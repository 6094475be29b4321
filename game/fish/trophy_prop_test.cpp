// Trophy pedestals on the fish lake with the real fish classes: the display
// mode table, showing, keeping, replacing and removing the fish by the
// profile's catch record book, the nearest territory node, the record the
// trophy room reads and the assertion for a class that is no fish.

#include "fish/trophy_prop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fish/fish_ai_controller.h"
#include "base/core/fatal_error.h"
#include "fish/catch_record_book.h"
#include "fish/fish_test_support.h"
#include "core/profile.h"
#include "gamebase/game_base.h"
#include "sys/win32/message_box.h"

namespace {

SCatchFishBlock fishBlock(int32_t species, float weight) {
  SCatchFishBlock b;
  b.species = species;
  b.weight = weight;
  b.maxStamina = 50.0f;
  b.tuning[0] = 0.1f;
  b.tuning[1] = 0.2f;
  b.tuning[2] = 0.3f;
  b.sizeFactor = 0.5f;
  b.length = 1.5f;
  b.modelExtent = 1.0f;
  b.modelScale = 1.0f;
  return b;
}

std::vector<uint8_t> emptyBook() {
  std::vector<uint8_t> bytes(SCatchRecordBook::kSize, 0);
  for (int32_t i = 0; i < SCatchRecordBook::kEntries; ++i) bytes[i * SCatchRecordBook::kEntrySize + 88] = 1;
  return bytes;
}

TEST(TrophyPedestalSpecies, ByTheAnimalClassName) {
  const struct {
    const char* name;
    int32_t species;
  } cases[] = {{"CLMBass", 2}, {"CSpotted_Bass", 6}, {"CWhite_Crappie", 10}, {"CTerritoryNode", -1}, {"", -1}};
  for (const auto& c : cases) {
    CTrophyProp pedestal;
    std::snprintf(pedestal.animalClassName, sizeof pedestal.animalClassName, "%s", c.name);
    EXPECT_EQ(pedestal.pedestalSpecies(), c.species) << c.name;
  }
}

TEST(TrophyDisplayMode, ByPedestalKindAndRecord) {
  std::vector<uint8_t> bytes = emptyBook();
  SCatchRecordBook book(bytes.data());
  ASSERT_TRUE(book.addCatch("CSmall", 1, fishBlock(2, 2.0f), 0));
  ASSERT_TRUE(book.addCatch("CLarge", 3, fishBlock(2, 9.0f), 1));
  ASSERT_TRUE(book.addCatch("CLarge", 4, fishBlock(2, 20.0f), 2));  // also caught legendary
  ASSERT_TRUE(book.addCatch("COnlyLegend", 4, fishBlock(2, 20.0f), 3));
  const struct {
    const char* name;
    bool legendaryPedestal;
    int32_t mode;
  } cases[] = {
      {"CSmall", false, 1},      {"CSmall", true, 0},  {"CLarge", false, 3},
      {"CLarge", true, 4},       {"COnlyLegend", false, 0}, {"COnlyLegend", true, 4},
  };
  for (const auto& c : cases) {
    const int32_t entry = book.find(c.name);
    ASSERT_GE(entry, 0) << c.name;
    EXPECT_EQ(CTrophyProp::displayMode(book, entry, c.legendaryPedestal), c.mode)
        << c.name << (c.legendaryPedestal ? " legendary" : "");
  }
}

/// Fish in the game's actor list.
size_t fishCount() {
  size_t n = 0;
  for (CActorBase* a = g_game->actorList; a != nullptr; a = a->getGameListNext())
    if (CFish::castFrom(a) != nullptr) ++n;
  return n;
}

std::vector<std::string> g_boxTexts;
int32_t answerRetry(const char* text, const char*, uint32_t) {
  g_boxTexts.push_back(text);
  return IDRETRY;
}

class TrophyPropTest : public CFishActorTest {
 protected:
  void SetUp() override {
    CFishActorTest::SetUp();
    writeSpecies(eFishLMBass);
    CTrophyProp::registerClass();
    savedProfile = gPlayerProfile;
    gPlayerProfile = &profile;
    const std::vector<uint8_t> bytes = emptyBook();
    std::copy(bytes.begin(), bytes.end(), profile.catchRecordBook);
  }
  void TearDown() override {
    pedestals.clear();
    nodes.clear();
    gPlayerProfile = savedProfile;
    CFishActorTest::TearDown();
  }
  SCatchRecordBook book() { return SCatchRecordBook(profile.catchRecordBook); }
  CTrophyProp* pedestal(const char* className, bool legendary, const CVector& at) {
    pedestals.push_back(std::make_unique<CTrophyProp>());
    CTrophyProp* p = pedestals.back().get();
    std::snprintf(p->animalClassName, sizeof p->animalClassName, "%s", className);
    p->legendary = legendary;
    p->animalOffset = 2.0f;
    p->setName("Pedestal");
    placeActor(p, at, 0.5f);
    return p;
  }
  CTestTerritoryNode* node(const CVector& at) {
    nodes.push_back(std::make_unique<CTestTerritoryNode>());
    CTestTerritoryNode* n = nodes.back().get();
    placeActor(n, at);
    g_game->registerActor(n);
    return n;
  }
  bool setUpPedestal(CTrophyProp* p) {
    String error;
    CStrList warnings;
    return p->setup(error, &warnings);
  }

  PlayerProfile profile;
  PlayerProfile* savedProfile = nullptr;
  std::vector<std::unique_ptr<CTestTerritoryNode>> nodes;
  std::vector<std::unique_ptr<CTrophyProp>> pedestals;
};

TEST_F(TrophyPropTest, ShowsTheBestCatchAboveThePedestalWithTheNearestNode) {
  CTestTerritoryNode* far = node(CVector(90, 0, 90));
  CTestTerritoryNode* first = node(CVector(30, 0, 40));
  node(CVector(40, 0, 30));  // as near as the one before: the first listed stays
  ASSERT_TRUE(book().addCatch("CLMBass", 2, fishBlock(eFishLMBass, 6.5f), 3));
  // Under the lake's surface at 0, where the fish may stand.
  CTrophyProp* p = pedestal("CLMBass", false, CVector(35, -6, 35));
  EXPECT_TRUE(setUpPedestal(p));
  CFish* fish = p->getSpawnedAnimal();
  ASSERT_NE(fish, nullptr);
  EXPECT_STREQ(fish->getClassName(), "CLMBass");
  EXPECT_EQ(fish->territoryNode, first);
  EXPECT_NE(fish->territoryNode, far);
  EXPECT_EQ(fish->spawner, static_cast<IAnimalSpawner*>(p));
  EXPECT_NE(fish->getFlags() & 0x40u, 0u);
  EXPECT_FLOAT_EQ(fish->weight, 6.5f);
  EXPECT_EQ(fish->trophyIndex, 3);
  EXPECT_NEAR(fish->getPosition().y, -4.0f, 1e-4f);
  EXPECT_NEAR(fish->getOrient().y, 0.5f, 1e-5f);
  EXPECT_EQ(p->getFlags() & 0x9u, 0u);
  // Set up where it is shown (its home is over the pedestal, not where it
  // was made), and held there: its AI frozen as a landed fish's is.
  EXPECT_NEAR((fish->homePosition - CVector(35, -4, 35)).length(), 0.0f, 1e-4f);
  ASSERT_NE(fish->controller(), nullptr);
  EXPECT_EQ(fish->controller()->freezeState, kAiFrozen);

  STrophyRecord record;
  ASSERT_TRUE(p->getTrophyRecord(record));
  EXPECT_EQ(record.species, eFishLMBass);
  EXPECT_FLOAT_EQ(record.weight, 6.5f);
  EXPECT_FALSE(record.legendary);
  EXPECT_EQ(record.lakeIndex, 3);
  STrophyRecord read;
  EXPECT_TRUE(CTrophyProp::readTrophyRecord(p, read));
  EXPECT_EQ(read.lakeIndex, 3);
  EXPECT_FALSE(CTrophyProp::readTrophyRecord(fish, read));
  EXPECT_FALSE(CTrophyProp::readTrophyRecord(nullptr, read));

  // Set up again with the same class: the fish stays, its size class is the
  // display mode.
  fish->ai.sizeClass = 0;
  EXPECT_TRUE(setUpPedestal(p));
  EXPECT_EQ(p->getSpawnedAnimal(), fish);
  EXPECT_EQ(fish->getSizeClass(), 2);

  // The fish going tells the pedestal.
  fish->destroy();
  EXPECT_EQ(p->getSpawnedAnimal(), nullptr);
  EXPECT_FALSE(p->getTrophyRecord(record));
}

TEST_F(TrophyPropTest, ALegendaryPedestalShowsSizeClassFourFromTheLegendaryLake) {
  ASSERT_TRUE(book().addCatch("CLMBass", 3, fishBlock(eFishLMBass, 8.0f), 1));
  ASSERT_TRUE(book().addCatch("CLMBass", 4, fishBlock(eFishLMBass, 25.0f), 6));
  CTrophyProp* p = pedestal("CLMBass", true, CVector(35, 1, 35));
  EXPECT_TRUE(setUpPedestal(p));
  CFish* fish = p->getSpawnedAnimal();
  ASSERT_NE(fish, nullptr);
  EXPECT_EQ(fish->getSizeClass(), eFishSizeLegendary);
  EXPECT_EQ(fish->trophyIndex, 6);
  // The fish block is still the record's: the best ordinary catch.
  EXPECT_FLOAT_EQ(fish->weight, 8.0f);
  STrophyRecord record;
  ASSERT_TRUE(p->getTrophyRecord(record));
  EXPECT_TRUE(record.legendary);
  EXPECT_EQ(record.lakeIndex, 6);
}

TEST_F(TrophyPropTest, NoRecordModeZeroOrAnotherClassRemoveTheFishShown) {
  ASSERT_TRUE(book().addCatch("CLMBass", 1, fishBlock(eFishLMBass, 2.0f), 0));
  CTrophyProp* p = pedestal("CLMBass", false, CVector(35, 1, 35));
  ASSERT_TRUE(setUpPedestal(p));
  CFish* shown = p->getSpawnedAnimal();
  ASSERT_NE(shown, nullptr);
  const size_t before = fishCount();

  // Another class with a record: the old fish goes, the new one comes.
  writeSpecies(eFishSMBass);
  ASSERT_TRUE(book().addCatch("CSMBass", 2, fishBlock(eFishSMBass, 3.0f), 0));
  std::snprintf(p->animalClassName, sizeof p->animalClassName, "%s", "CSMBass");
  ASSERT_TRUE(setUpPedestal(p));
  ASSERT_NE(p->getSpawnedAnimal(), nullptr);
  EXPECT_STREQ(p->getSpawnedAnimal()->getClassName(), "CSMBass");
  EXPECT_EQ(fishCount(), before);

  // A class without a record, a legendary pedestal without a legendary
  // catch, an empty name: nothing shown and the old fish destroyed.
  for (const char* name : {"CWalleye", "CSMBass", ""}) {
    ASSERT_TRUE(setUpPedestal(p));
    ASSERT_NE(p->getSpawnedAnimal(), nullptr);
    std::snprintf(p->animalClassName, sizeof p->animalClassName, "%s", name);
    p->legendary = std::string(name) == "CSMBass";
    EXPECT_TRUE(setUpPedestal(p));
    EXPECT_EQ(p->getSpawnedAnimal(), nullptr) << name;
    EXPECT_EQ(fishCount(), before - 1) << name;
    std::snprintf(p->animalClassName, sizeof p->animalClassName, "%s", "CSMBass");
    p->legendary = false;
  }

  // The pedestal destroyed first frees its fish once.
  ASSERT_TRUE(setUpPedestal(p));
  ASSERT_NE(p->getSpawnedAnimal(), nullptr);
  EXPECT_EQ(fishCount(), before);
  pedestals.clear();
  EXPECT_EQ(fishCount(), before - 1);
}

TEST_F(TrophyPropTest, AClassThatIsNoFishShowsTheAssertionAndIsDestroyed) {
  const SFatalErrorHooks saved = getFatalErrorHooks();
  SFatalErrorHooks hooks = saved;
  hooks.showMessageBox = messageBox;
  setFatalErrorHooks(hooks);
  setMessageBoxHook(answerRetry);
  g_boxTexts.clear();
  ASSERT_TRUE(book().addCatch("CTrophyProp", 2, fishBlock(eFishLMBass, 2.0f), 0));
  CTrophyProp* p = pedestal("CTrophyProp", false, CVector(35, 1, 35));
  const size_t before = fishCount();
  EXPECT_TRUE(setUpPedestal(p));
  EXPECT_EQ(p->getSpawnedAnimal(), nullptr);
  EXPECT_EQ(fishCount(), before);
  ASSERT_EQ(g_boxTexts.size(), 1u);
  EXPECT_NE(g_boxTexts[0].find(CTrophyProp::kNotAnimalText), std::string::npos) << g_boxTexts[0];
  EXPECT_NE(g_boxTexts[0].find("Line: 179"), std::string::npos) << g_boxTexts[0];
  // A class the registry does not know leaves the pedestal empty, quietly.
  ASSERT_TRUE(book().addCatch("CNoSuchFish", 2, fishBlock(eFishLMBass, 2.0f), 0));
  std::snprintf(p->animalClassName, sizeof p->animalClassName, "%s", "CNoSuchFish");
  EXPECT_TRUE(setUpPedestal(p));
  EXPECT_EQ(p->getSpawnedAnimal(), nullptr);
  EXPECT_EQ(g_boxTexts.size(), 1u);
  setMessageBoxHook(nullptr);
  setFatalErrorHooks(saved);
}

}  // namespace
