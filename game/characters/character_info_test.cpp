// Tests of character infos: the ".cib" reader, the manager of 32 infos, the
// animation list and variant choice, the "_cib" chunk loader and the
// refusal of damaged files.

#include "characters/character_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "base/math/random.h"
#include "characters/character_test_support.h"
#include "characters/character_variant.h"
#include "gamebase/game_services.h"
#include "package_writer.h"
#include "skinned/deformable_model_cache.h"

namespace {

using CharacterInfoTest = CCharacterTest;
using CharacterInfoDeathTest = CCharacterTest;

// Plain std::string makes EXPECT_EQ compare characters and print both texts on failure, and gives
// the tests find and rfind on messages.
std::string text(const String& s) { return s.c_str(); }

// Builds a description in memory and writes nothing to disk. The tests rely on the order, index 0
// "Green" and index 1 "Brown", and many of them alter the returned copy before turning it into
// bytes.
SCibFile twoVariants(const std::string& name) {
  return CCharacterTest::cibFile(name, {makeCibVariant(kHero, "Green", kHeroParts),
                                        makeCibVariant(kHero, "Brown", kHeroParts)});
}

TEST_F(CharacterInfoTest, CitNameReadsTheCibFileFromData) {
  // The file is written under its bare stem, while the name stored inside it and the name
  // requested below both end in ".cit".
  writeCib("Alligator", twoVariants("Alligator.cit"));
  String error;
  CCharacterInfo* info = CCharacterInfoManager::getCharacterInfo("Alligator.cit", nullptr, 0, error);
  ASSERT_NE(info, nullptr) << text(error);
  EXPECT_STREQ(info->getName(), "Alligator.cit");
  EXPECT_EQ(info->getVariantCount(), 2);
  EXPECT_STREQ(info->getVariant(1)->getName(), "Brown");
  // Lower-case "green" has to reach the variant stored as "Green", since variant names are
  // compared without case.
  EXPECT_EQ(info->findVariant("green"), info->getVariant(0));
  EXPECT_EQ(info->findVariant("Blue"), nullptr);
  // With two variants the valid indices are 0 and 1, so 2 is the first index past the end and
  // gives null.
  EXPECT_EQ(info->getVariant(2), nullptr);
  EXPECT_EQ(CCharacterInfoManager::getCount(), 1);
  // The same name again (any case) is the same info, not a second load.
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("ALLIGATOR.CIT", nullptr, 0, error), info);
  // A second registration would show here as 2 even if the returned pointer happened to match.
  EXPECT_EQ(CCharacterInfoManager::getCount(), 1);
}

TEST_F(CharacterInfoTest, MissingFileSaysWhichCibItTried) {
  String error;
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("Ghost.cit", nullptr, 0, error), nullptr);
  // The text names the ".cib" file that was tried, not the ".cit" name the caller passed.
  EXPECT_EQ(text(error), "Can't open Ghost.cib");
  // A failed load must not use up one of the 32 places.
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
}

TEST_F(CharacterInfoTest, TheThirtyThirdInfoIsRefused) {
  String error;
  // The loop runs i from 0 to 32: the first 32 requests fill the manager and the one with i = 32
  // is the one refused.
  for (int32_t i = 0; i < 33; ++i) {
    const std::string name = "kind" + std::to_string(i) + ".cit";
    // Each file stores its own name. The manager finds infos by that stored name, so a shared one
    // would make later requests return an earlier info and the table would not fill.
    writeCib("kind" + std::to_string(i), twoVariants(name));
    CCharacterInfo* info = CCharacterInfoManager::getCharacterInfo(name.c_str(), nullptr, 0, error);
    if (i < 32) {
      ASSERT_NE(info, nullptr) << i << ": " << text(error);
    } else {
      EXPECT_EQ(info, nullptr);
      // The comparison is exact, including the two spaces before the bracket.
      EXPECT_EQ(text(error), "Character info manager is full.  (Size is 32)");
    }
  }
  // The refused request left the count where it was.
  EXPECT_EQ(CCharacterInfoManager::getCount(), 32);
  // Registered ones are still found with the table full.
  EXPECT_NE(CCharacterInfoManager::getCharacterInfo("kind5.cit", nullptr, 0, error), nullptr);
}

TEST_F(CharacterInfoTest, AnimationListIsRebuiltOnEveryRequest) {
  writeCib("ranger", twoVariants("ranger.cit"));
  String error;
  const char* first[] = {"walk", "idle"};
  CCharacterInfo* info = CCharacterInfoManager::getCharacterInfo("ranger.cit", first, 2, error);
  ASSERT_NE(info, nullptr) << text(error);
  EXPECT_EQ(info->getAnimationCount(), 2);
  // Positions follow the order of the requested names, and values are skeleton indices: "walk" at
  // position 0 gives 1, "idle" at position 1 gives 3.
  EXPECT_EQ(info->getAnimationIndex(0), 1);
  EXPECT_EQ(info->getAnimationIndex(1), 3);

  // Sample skeleton order: home 0, walk 1, wave 2, idle 3, stride 4.
  const char* second[] = {"wave", "no_such_animation", "home"};
  // The same info comes back, but its list of two names is replaced by this one of three. Pointers
  // held from the first request therefore see the new indices.
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("ranger.cit", second, 3, error), info);
  // "wave" is 2 and "home" is 0. The unknown name keeps its position with -1, so the names after
  // it do not shift.
  const int32_t expected[] = {2, -1, 0};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(info->getAnimationIndex(i), expected[i]) << i;
  // Positions outside the list also give -1, the same value as a name the skeleton lacks, so a
  // caller can't tell the two apart by the result.
  EXPECT_EQ(info->getAnimationIndex(3), -1);
  EXPECT_EQ(info->getAnimationIndex(-1), -1);
  // The list took a model reference only while it was built.
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(CharacterInfoTest, FailedAnimationListKeepsTheInfoRegistered) {
  // A file with no variants is a valid file and loads. The failure below comes from the animation
  // list, which needs variant 0's model.
  writeCib("empty", cibFile("empty.cit", {}));
  String error;
  const char* names[] = {"walk"};
  // Null here does not mean that nothing was registered: the info was stored before its list was
  // built, as the count below shows.
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("empty.cit", names, 1, error), nullptr);
  EXPECT_EQ(text(error), "No variations present");
  ASSERT_EQ(CCharacterInfoManager::getCount(), 1);
  CCharacterInfo* info = CCharacterInfoManager::find("empty.cit");
  ASSERT_NE(info, nullptr);
  // Asking again without animation names skips the list, so the same info is now returned without
  // an error.
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("empty.cit", nullptr, 0, error), info);
  // A random pick among no variants gives null instead of an index into an empty array.
  EXPECT_EQ(info->getVariant(-1), nullptr);
  EXPECT_EQ(info->findVariant("random"), nullptr);

  // A variant whose model can't be had fails the list the same way.
  writeCib("lost", cibFile("lost.cit", {makeCibVariant("nowhere", "v", 1)}));
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("lost.cit", names, 1, error), nullptr);
  // The reason comes from the model cache, so the test asks only that there is one and leaves its
  // wording open.
  EXPECT_FALSE(error.isEmpty());
  EXPECT_NE(CCharacterInfoManager::find("lost.cit"), nullptr);

  // A model name from the file that leaves the content folders is refused
  // before any file is opened.
  writeCib("escape", cibFile("escape.cit", {makeCibVariant("../skeletal/hero", "v", 1)}));
  EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("escape.cit", names, 1, error), nullptr);
  EXPECT_EQ(text(error), "Refused model name '../skeletal/hero': not a relative content name");
}

TEST_F(CharacterInfoTest, RandomInAnyCasePicksTheDrawnVariant) {
  SCibFile f = twoVariants("fish.cit");
  // A third variant makes the range of the draw 0 to 2.
  f.variants.push_back(makeCibVariant(kHero, "Spotted", kHeroParts));
  writeCib("fish", f);
  String error;
  CCharacterInfo* info = CCharacterInfoManager::getCharacterInfo("fish.cit", nullptr, 0, error);
  ASSERT_NE(info, nullptr) << text(error);
  const char* spellings[] = {"random", "RANDOM", "RaNdOm"};
  int32_t seen[3] = {};
  for (uint32_t seed = 1; seed < 40; ++seed) {
    // The seed is set twice on purpose. The test makes the draw itself, puts the seed back, and
    // findVariant must then make the same draw. This holds only while findVariant uses one iRand
    // over 0 to count - 1 and draws nothing before it.
    randomSeed = seed;
    const int32_t drawn = iRand(0, 2);
    randomSeed = seed;
    // The seed also chooses the spelling: seed 1 uses "RANDOM", seed 2 "RaNdOm" and seed 3
    // "random".
    CCharacterInfoVariant* variant = info->findVariant(spellings[seed % 3]);
    ASSERT_EQ(variant, info->getVariant(drawn)) << seed;
    ++seen[drawn];
  }
  // Over the 39 seeds each index must come up at least once; otherwise a findVariant that returned
  // a fixed variant could pass unnoticed.
  for (int32_t count : seen) EXPECT_GT(count, 0);
}

TEST_F(CharacterInfoTest, VersionTexts) {
  struct SCase {
    // The first two numbers are the version words at the head of the file; the third is the
    // version inside the second variant's own record.
    uint32_t version, variantVersion, recordVersion;
    const char* text;
  } cases[] = {
      {13, 11, 11, "CCharacterInfo::loadBinary - Bad version 13 should be 14"},
      {14, 10, 11, "CCharacterInfo::loadBinary - Bad variant version 10 should be 11"},
      {14, 11, 12, "Variant 1: CCharacterInfoVariant::loadBinary - Bad version 12 should be 11"},
  };
  for (const SCase& c : cases) {
    SCibFile f = twoVariants("bad.cit");
    f.version = c.version;
    f.variantVersion = c.variantVersion;
    // Only record 1 is altered. The third case has good header words, so reading gets as far as
    // that record and the text begins with "Variant 1:".
    f.variants[1].version = c.recordVersion;
    writeCib("bad", f);
    String error;
    EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("bad.cit", nullptr, 0, error), nullptr);
    EXPECT_EQ(text(error), c.text);
    // This also keeps the cases independent: if "bad.cit" stayed registered, the next case would
    // be handed that info and its file would not be read.
    EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
  }
}

// Every damaged form fails the request with a text and registers nothing.
TEST_F(CharacterInfoTest, DamagedFilesAreRefusedWithAText) {
  struct SCase {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    void (*damage)(SCibFile&);
    const char* text;
  } cases[] = {
      {"variant count past the file", [](SCibFile& f) { f.variantCount = 1000000; }, "Bad variant count 1000000"},
      {"part count past the file", [](SCibFile& f) { f.variants[0].counts.parts = 0x40000000; },
       "Bad part count 1073741824"},
      {"material count past the file", [](SCibFile& f) { f.variants[0].counts.materials = 0xFFFFFFFF; },
       "Bad material count 4294967295"},
      {"rule count past the file", [](SCibFile& f) { f.variants[1].counts.rules = 500; }, "Bad rule count 500"},
      {"counts that together pass the file",
       [](SCibFile& f) {
         // This row expects the text for the counts taken together, not the one that names a
         // single count as in the rows above.
         f.variants[1].counts.parts = 8;
         f.variants[1].counts.properties = 40;
       },
       "Bad variant counts"},
      {"golem tag names past the file",
       [](SCibFile& f) { f.variants[0].golemTags = {{"a", "b", {}, 100000}}; }, "Bad golem tag name count 100000"},
      {"rule part count past the file",
       [](SCibFile& f) { f.variants[1].rules = {{1, {}, 0xFFFF, 70000}}; }, "Bad rule part count 70000"},
      {"an over-long name", [](SCibFile& f) { f.variants[0].name = std::string(1500, 'n'); },
       "Unterminated variant name (longer than 1023 characters)"},
      {"material name climbing out", [](SCibFile& f) { f.variants[0].materials = {{"../hero_red", "hero_skin"}}; },
       "Refused material name '../hero_red': not a relative content name"},
      {"decal name with a drive", [](SCibFile& f) { f.variants[0].decals = {{"c:decal", "x"}}; },
       "Refused decal name 'c:decal': not a relative content name"},
      {"material that does not exist", [](SCibFile& f) { f.variants[0].materials = {{"missing_red", "hero_skin"}}; },
       "Can't load material missing_red.  "},
      {"block model name from the root",
       [](SCibFile& f) {
         // The block has to be put in place before its model name can be set.
         f.variants[0].blockA = SCibBlockA{};
         f.variants[0].blockA->modelName = "/models/boat";
       },
       "Refused model name '/models/boat'"},
  };
  for (const SCase& c : cases) {
    // Each case starts from an undamaged copy, so only one fault is present at a time.
    SCibFile f = twoVariants("bad.cit");
    c.damage(f);
    std::vector<uint8_t> bytes = writeCibFile(f);
    writeFile("data/bad.cib", bytes);
    String error;
    EXPECT_EQ(CCharacterInfoManager::getCharacterInfo("bad.cit", nullptr, 0, error), nullptr) << c.what;
    // A substring search is used because the loader may put the variant's number in front of the
    // reason.
    EXPECT_NE(text(error).find(c.text), std::string::npos) << c.what << ": " << text(error);
    EXPECT_EQ(CCharacterInfoManager::getCount(), 0) << c.what;
  }
}

// Cutting a good file anywhere fails the load with a text, never a crash, a
// fatal error or a half-read info.
TEST_F(CharacterInfoTest, EveryTruncationIsRefused) {
  SCibFile f = twoVariants("cut.cit");
  // These sections are filled so that the cuts below also fall inside materials, golem tags,
  // properties, rules and the blocks, not just inside the plain records.
  f.variants[0].materials = {{"hero_red", "hero_skin"}};
  f.variants[0].golemTags = {{"g1", "g2", {"n1", "n2"}}};
  f.variants[0].properties = {{"fx", "smoke", "fx/smoke", "hand_r"}};
  f.variants[0].rules = {{2, {0, 1, 2}, 0xFFFF}};
  f.variants[1].blockA = SCibBlockA{};
  f.variants[1].blockB2 = SCibBlockB{};
  f.variants[1].blockC = SCibBlockC{};
  const std::vector<uint8_t> whole = writeCibFile(f);
  // Sizes run from 0, an empty file, to one byte less than the whole. The full size is left out
  // because it must load.
  for (size_t size = 0; size < whole.size(); ++size) {
    writeFile("data/cut.cib", std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
    String error;
    ASSERT_EQ(CCharacterInfoManager::getCharacterInfo("cut.cit", nullptr, 0, error), nullptr) << size;
    ASSERT_FALSE(error.isEmpty()) << size;
  }
  // The counter-check: the same bytes uncut are accepted, so the refusals above were caused by the
  // cuts and not by the content.
  writeFile("data/cut.cib", whole);
  String error;
  EXPECT_NE(CCharacterInfoManager::getCharacterInfo("cut.cit", nullptr, 0, error), nullptr) << text(error);
}

// A chunk's size is not known to its loader: counts are held to the
// ceiling, and a count below it that the data can't hold ends in a short read.
TEST_F(CharacterInfoTest, StreamOfUnknownSizeHoldsCountsToTheCeiling) {
  struct SCase {
    uint32_t parts;
    const char* text;
  } cases[] = {{4097, "Variant 0: Bad part count 4097: more than 4096"},
               {0xFFFFFFFF, "Variant 0: Bad part count 4294967295: more than 4096"},
               {4096, "Variant 0: Short file reading part "}};
  for (const SCase& c : cases) {
    SCibFile f = twoVariants("chunk.cit");
    // The count is set while the parts themselves are removed, so the record promises more than it
    // holds.
    f.variants[0].counts.parts = c.parts;
    f.variants[0].parts.clear();
    const std::vector<uint8_t> bytes = writeCibFile(f);
    CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
    CCharacterInfo info;
    String error;
    // No byteLimit is passed, so it stays -1, the value for an unknown size. The info is loaded
    // directly, without the manager.
    EXPECT_FALSE(info.loadStream(&stream, error)) << c.parts;
    // rfind with position 0 tests only whether the text starts with the expected words; what
    // follows "part " is left open.
    EXPECT_EQ(text(error).rfind(c.text, 0), 0u) << text(error);
    // A load that fails partway must leave no variants behind.
    EXPECT_EQ(info.getVariantCount(), 0);
  }
}

TEST_F(CharacterInfoTest, FullWidthNameIsCutWithinItsField) {
  // Eighty letters fill the name field completely and leave no room for a closing NUL.
  const std::string name(80, 'w');
  writeCib("wide", twoVariants(name));
  CCharacterInfo info;
  String error;
  ASSERT_TRUE(info.loadFile("wide.cit", error)) << text(error);
  // The last letter gives way to the terminator, so 79 remain. The name comes from the file's
  // field, not from the "wide.cit" that was asked for.
  EXPECT_EQ(std::string(info.getName()), std::string(79, 'w'));
}

TEST_F(CharacterInfoTest, NamesOutsideTheContentFoldersAreRefused) {
  const char* names[] = {"../Alligator.cit", "c:Alligator.cit", "\\data\\Alligator.cit", "/Alligator.cit", ""};
  // The file does exist in "data", so these names are refused for their form and not because
  // nothing is there to open.
  writeCib("Alligator", twoVariants("Alligator.cit"));
  for (const char* name : names) {
    String error;
    EXPECT_EQ(CCharacterInfoManager::getCharacterInfo(name, nullptr, 0, error), nullptr) << name;
    EXPECT_NE(text(error).find("not a relative content name"), std::string::npos) << name;
  }
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
}

TEST_F(CharacterInfoTest, CibChunkRegistersItsInfoOnce) {
  CCharacterInfoManager::registerPackageHandler();
  ASSERT_EQ(getGamePackageHandler("_cib"), &CCharacterInfoManager::handlePackageChunk);
  const std::vector<uint8_t> bytes = writeCibFile(twoVariants("angler.cit"));
  // The second round gets a fresh stream over the same bytes. It finds the name registered and
  // must leave the count at 1 instead of raising a fatal error.
  for (int32_t i = 0; i < 2; ++i) {
    CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
    CCharacterInfoManager::handlePackageChunk(0, "angler.cit", &stream);
  }
  EXPECT_EQ(CCharacterInfoManager::getCount(), 1);
  String error;
  CCharacterInfo* info = CCharacterInfoManager::getCharacterInfo("angler.cit", nullptr, 0, error);
  ASSERT_NE(info, nullptr) << text(error);
  EXPECT_EQ(info->getVariantCount(), 2);
  // The slot outlives this test, so it is emptied again for the tests that follow.
  setGamePackageHandler("_cib", nullptr);
  EXPECT_EQ(getGamePackageHandler("_cib"), nullptr);
}

TEST_F(CharacterInfoTest, PackageChunkReachesTheManager) {
  CCharacterInfoManager::registerPackageHandler();
  freePackageHandlers();
  // The game base's slot and the package reader's handler table are separate. The loader is copied
  // from the first to the second, or readPackageChunks would not reach it.
  addPackageLoadHandler("_cib", getGamePackageHandler("_cib"));
  CPackageWriter package;
  package.addChunk("_cib", "Mallard.cit", writeCibFile(twoVariants("Mallard.cit")));
  package.addChunk("_cib", "Duck.cit", writeCibFile(twoVariants("Duck.cit")));
  package.addEnd();
  CInStreamMemory stream(package.bytes.data(), int32_t(package.bytes.size()));
  String error;
  EXPECT_TRUE(readPackageChunks(&stream, &error)) << text(error);
  freePackageHandlers();
  setGamePackageHandler("_cib", nullptr);
  EXPECT_EQ(CCharacterInfoManager::getCount(), 2);
  // The lower-case request finds the info stored as "Duck.cit" without a ".cib" file on disk.
  CCharacterInfo* duck = CCharacterInfoManager::getCharacterInfo("duck.cit", nullptr, 0, error);
  ASSERT_NE(duck, nullptr) << text(error);
  EXPECT_STREQ(duck->getVariant(1)->getName(), "Brown");
}

TEST_F(CharacterInfoDeathTest, DamagedCibChunkIsFatal) {
  SCibFile f = twoVariants("angler.cit");
  f.variantVersion = 9;
  const std::vector<uint8_t> bytes = writeCibFile(f);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  // EXPECT_DEATH runs the call in a child process, so this process goes on afterwards. The fatal
  // text holds the chunk's name followed by the loader's own reason.
  EXPECT_DEATH(CCharacterInfoManager::handlePackageChunk(0, "angler.cit", &stream),
               "Character info manager - can't load angler.cit: CCharacterInfo::loadBinary - Bad variant version 9 "
               "should be 11");
}

TEST_F(CharacterInfoDeathTest, ChunkIntoAFullManagerIsFatal) {
  const std::vector<uint8_t> bytes = writeCibFile(twoVariants("x.cit"));
  for (int32_t i = 0; i < 32; ++i) {
    // The stored name equals the chunk name, k0 to k31, so the 32 chunks take 32 separate places.
    const std::vector<uint8_t> one = writeCibFile(twoVariants("k" + std::to_string(i)));
    CInStreamMemory stream(one.data(), int32_t(one.size()));
    CCharacterInfoManager::handlePackageChunk(0, ("k" + std::to_string(i)).c_str(), &stream);
  }
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  // The pattern is a regular expression, so the brackets are escaped to match literally.
  EXPECT_DEATH(CCharacterInfoManager::handlePackageChunk(0, "x.cit", &stream),
               "Character info manager is full.  \\(Size is 32\\)");
}

TEST_F(CharacterInfoTest, ApplyCharacterVariantRefusesNulls) {
  CCharacterInfoVariant variant;
  String error;
  EXPECT_FALSE(applyCharacterVariant(nullptr, nullptr, error));
  // The first call has no variant and this one has a variant but no instance, so each null is seen
  // to be refused.
  EXPECT_FALSE(applyCharacterVariant(&variant, nullptr, error));
}

}  // namespace
