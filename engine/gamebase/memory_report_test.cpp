/*
 * Checks the text of the memory reports and the table of package chunk handlers. The fixture fills
 * a game with four actors whose class sizes are fixed numbers, so the expected totals can be
 * worked out by hand: 3 x 600 + 1000 = 2800 bytes. Report tests write to a memory stream, or to a
 * file in the test folder, and compare text. Handler tests empty the shared handler table before
 * and after themselves, so that its count depends on their own registrations alone.
 */
#include "game_test_support.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "effect_writer/effect_writer.h"
#include "effects/effects_manager.h"
#include "entity/startup_registrations.h"

namespace {

int32_t s_sizedVersion = 1;

/// Two classes whose registry entries record 600 and 1000 bytes.
class CSixHundred : public CActor {
 public:
  // The actor report compares this pointer with the registry entries, so each class must return
  // its own entry to get its own line.
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
};
class CThousand : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  static CEntityClassType s_classType;
};
// The last argument is the size the report is expected to show. It is a chosen number rather than
// a sizeof, so the expected text does not move with the class layout.
CEntityClassType CSixHundred::s_classType("CSixHundred", nullptr, &s_sizedVersion, 1, &g_entityClass_CActor, 600);
CEntityClassType CThousand::s_classType("CThousand", nullptr, &s_sizedVersion, 1, &g_entityClass_CActor, 1000);

// Copies by length, so the stream's data needs no terminating zero.
std::string text(COutStreamMemory& memory) {
  return std::string(reinterpret_cast<const char*>(memory.getData()), static_cast<size_t>(memory.getLength()));
}

class MemoryReport : public CGameBaseTest {
 protected:
  // Both classes are entered in the registry because the report walks its entries: actors of an
  // unregistered class would be missing from the totals.
  void SetUp() override {
    CGameBaseTest::SetUp();
    registerEntityClass(g_entityClassRegistry, CSixHundred::s_classType);
    registerEntityClass(g_entityClassRegistry, CThousand::s_classType);
    for (int32_t i = 0; i < 3; ++i) game->registerActor(new CSixHundred());
    game->registerActor(new CThousand());
  }
};

}  // namespace

TEST_F(MemoryReport, ActorsByClassInBothForms) {
  COutStreamMemory detailed;
  game->reportActorMemory(&detailed, true);
  EXPECT_EQ(text(detailed),
            "Memory usage for actors by type\n"
            "CSixHundred                       3 @    600ea =    1800 bytes\n"
            "CThousand                         1 @   1000ea =    1000 bytes\n"
            "---------------------------------------\n"
            "TOTAL                             4                 2800 bytes\n");
  COutStreamMemory summary;
  // The summary gives the same total in kilobytes: 2800 / 1024 = 2.73, printed as 2.7K.
  game->reportActorMemory(&summary, false);
  EXPECT_EQ(text(summary), "4 actors: 2.7K\n");
}

TEST_F(MemoryReport, SummaryHasNoHeadingsAndEndsWithTheStackTraceLine) {
  String error;
  game->createCinemat(error);
  game->createCinemat(error);
  COutStreamMemory summary;
  game->reportMemory(&summary, false);
  const std::string s = text(summary);
  // Every heading of the detailed form contains this mark, so finding it would mean that a section
  // had taken the wrong form.
  EXPECT_EQ(s.find("-- "), std::string::npos) << s;
  EXPECT_NE(s.find("4 actors: 2.7K\n"), std::string::npos) << s;
  EXPECT_NE(s.find("2 cinemats: 0.0K\n"), std::string::npos) << s;
  const std::string last = "Stack Trace: 0 bytes, 0.0K\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap around.
  ASSERT_GE(s.size(), last.size());
  EXPECT_EQ(s.substr(s.size() - last.size()), last);
  COutStreamMemory detailed;
  game->reportMemory(&detailed, true);
  const std::string d = text(detailed);
  // Position 0 means that the report opens with this heading and nothing comes before it.
  EXPECT_EQ(d.find("\n-- Set geometry ------------------------------------\n"), 0u) << d;
  EXPECT_NE(d.find("\n-- Misc --------------------------------------------\nStack Trace: 0 bytes, 0.0K\n"),
            std::string::npos);
}

TEST_F(MemoryReport, DetailedReportListsCachedEffectsUnderTheirHeading) {
  CPyrolumeManager::init();
  const std::string effect = effectText(SFxEffect{});
  for (const char* name : {"fx_wake.pyx", "fx_splash.pyx"}) {
    // A new stream for each name, so that the second load starts again at the first byte.
    CInStreamMemory stream(effect.data(), static_cast<int32_t>(effect.size()));
    Pyrolume::loadPackageEffect(0, name, &stream);
  }
  ASSERT_EQ(Pyrolume::getCachedEffectCount(), 2);
  COutStreamMemory detailed;
  game->reportMemory(&detailed, true);
  // The report is already captured as text here, so the manager can go before the checks that may
  // leave the test early.
  CPyrolumeManager::shutdown();
  const std::string d = text(detailed);
  const std::string heading = "\n-- Particle FX effects --------------------------------\n";
  const size_t at = d.find(heading);
  ASSERT_NE(at, std::string::npos) << d;
  // The effects' own listing follows the heading, before the next one.
  const std::string section = d.substr(at + heading.size(), d.find("\n-- POD", at) - at - heading.size());
  // A reverse search from position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(section.rfind("-- Pyrolume ---", 0), 0u) << section;
  EXPECT_NE(section.find("fx_wake.pyx"), std::string::npos) << section;
  EXPECT_NE(section.find("fx_splash.pyx"), std::string::npos) << section;
  EXPECT_NE(section.find("Total for 2 Pyrolume (.PYX) particle effects"), std::string::npos) << section;
  // In its place among the headings: after the simple models.
  EXPECT_LT(d.find("\n-- Simple models"), at);
}

TEST_F(MemoryReport, LevelReportFileNamesThePlatformLevelAndSuffix) {
  formatInto(game->levelName, sizeof game->levelName, "%s", "lake");
  ASSERT_TRUE(game->writeLevelMemoryReport("night"));
  ASSERT_TRUE(game->writeLevelMemoryReport(nullptr));
  std::ifstream night(m_dir + "/level_mem_W32_lake_night.txt");
  ASSERT_TRUE(night.good());
  std::stringstream contents;
  contents << night.rdbuf();
  // The file holds the detailed form, recognised by its TOTAL line.
  EXPECT_NE(contents.str().find("TOTAL                             4                 2800 bytes"), std::string::npos);
  EXPECT_TRUE(std::ifstream(m_dir + "/level_mem_W32_lake.txt").good());
}

TEST_F(MemoryReport, AssetHandlersEnterTwelveTags) {
  freePackageHandlers();
  game->registerAssetHandlers();
  // Eleven tags from the table plus "_pyx".
  EXPECT_EQ(getPackageHandlerCount(), 12);
  freePackageHandlers();
}

namespace {
int32_t s_gameChunks = 0;
void countGameChunk(uint32_t, const char*, CInStream*) { ++s_gameChunks; }
}  // namespace

TEST_F(MemoryReport, GameAreaHandlerTakesItsTagsSlot) {
  freePackageHandlers();
  // Must come before the registration, which asks for the game's handler at that moment.
  setGamePackageHandler("_cib", countGameChunk);
  game->registerAssetHandlers();
  EXPECT_EQ(getPackageHandlerCount(), 12);
  // Clears the game's entry for later tests. The package table already holds the function, so the
  // chunk read below still reaches it.
  setGamePackageHandler("_cib", nullptr);
  // Two chunk headers of 96 bytes with no payload, so the second starts where the first ends.
  std::vector<uint8_t> package(96 * 2, 0);
  // Writes magic, tag and size as three 32-bit words, low byte first, whatever the host's byte
  // order. The other 84 bytes of the header stay zero.
  auto header = [&](int32_t at, const char* tag, int32_t size) {
    const uint32_t words[3] = {kPackageChunkMagic, packPackageTag(tag), uint32_t(size)};
    for (int32_t w = 0; w < 3; ++w)
      for (int32_t b = 0; b < 4; ++b) package[size_t(at + w * 4 + b)] = uint8_t(words[w] >> (8 * b));
  };
  header(0, "_cib", 0);
  // This tag has no handler among the twelve, and the read is still expected to succeed.
  header(96, "NoMo", 0);
  s_gameChunks = 0;
  CInStreamMemory stream(package.data(), int32_t(package.size()));
  String error;
  EXPECT_TRUE(readPackageChunks(&stream, &error)) << error.c_str();
  EXPECT_EQ(s_gameChunks, 1);
  freePackageHandlers();
}
