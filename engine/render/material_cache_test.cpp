/*
 * Exercises the material cache through its static functions, with real material files written to a
 * temporary folder. The cache is one global state, so SetUp loads the stock materials and TearDown
 * must leave it empty for the next test. Stock materials fill the first kStockMaterialCount
 * indexes, so a test's own materials start at that index in the order they are read. The tests
 * cover sharing by name, reference counts, compaction, and loading from package chunks and
 * streams.
 */
#include "render/material_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "base/io/temp_folder_test_util.h"
#include "package_writer.h"
#include "render/mini3d.h"
#include "render_fixtures/material_writer.h"

using render_fixtures::CMaterialWriter;
using render_fixtures::materialFile;
using render_fixtures::SMaterialDesc;

namespace {

// Writes the bytes as a new file, creating its folders first. The disk path cache is dropped last,
// so that a lookup made before the file existed can't hide it.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  invalidateDiskPathCache();
}

// The default mask 63 (0x3F) sets the six lowest geometry bits, so a request for 0x3 is met and
// one for 0x100 is refused.
SMaterialDesc described(uint32_t id, uint32_t types = 63) {
  SMaterialDesc desc;
  desc.id = id;
  desc.geometryTypes = types;
  return desc;
}

// Every test starts with the stock materials loaded from files in a fresh
// folder, and ends by releasing everything through the final report.
class MaterialCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The threadsafe style runs the test again from its start in a child process, so the child
    // goes through this SetUp too and builds its own cache before it reaches the fatal statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    for (const auto& [name, bytes] : render_fixtures::stockMaterialFiles()) {
      writeFile(name, bytes);
    }
    // 0x7 leaves bit 3 clear, so that a request for 0x9 can be refused later.
    writeFile("materials/rock.mtb", materialFile(described(10, 0x7)));
    writeFile("materials/moss.mtb", materialFile(described(11)));
    writeFile("materials/reed.mtb", materialFile(described(12)));
    writeFile("materials/sand.mtb", materialFile(described(13)));
    CMaterialCache::loadStockMaterials();
  }

  void TearDown() override {
    // Tests end with references still held, and reportLeftovers stops the program over those.
    // Counts are zeroed directly, since removeReference would move materials about while the loop
    // walks the indexes.
    for (int32_t i = 0; i < CMaterialCache::getCount(); ++i) {
      CMaterialGen3* material = CMaterialCache::getCachedMaterial(i);
      // The permanent count is a marker, not a tally, and has to stay as it is.
      if (material->references != kPermanentMaterial) {
        material->references = 0;
      }
    }
    CMaterialCache::reportLeftovers();
    EXPECT_EQ(CMaterialCache::getCount(), 0);
    EXPECT_FALSE(CMaterialCache::isInitialised());
  }

  // Takes one reference per call. The default mask asks for bit 0 alone, which both 0x7 and 63
  // contain. A failed load is reported here, but null still goes back to the caller.
  static CMaterialGen3* get(const char* name, uint32_t mask = 1) {
    String error;
    CMaterialGen3* material = CMaterialCache::getMaterial(name, mask, &error);
    EXPECT_NE(material, nullptr) << error.c_str();
    return material;
  }

  // As a member, the folder exists before SetUp writes into it and outlasts TearDown.
  CTestWorkingFolder m_folder{"material_cache"};
};

}  // namespace

TEST_F(MaterialCacheTest, StockMaterialsArePermanent) {
  ASSERT_EQ(CMaterialCache::getCount(), kStockMaterialCount);
  for (int32_t i = 0; i < kStockMaterialCount; ++i) {
    CMaterialGen3* stock = CMaterialCache::getStockMaterial(i);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->references, kPermanentMaterial);
    EXPECT_STRCASEEQ(stock->name, kStockMaterialNames[i]);
    EXPECT_EQ(stock->cacheIndex, i);
  }
  CMaterialGen3* black = CMaterialCache::getStockMaterial(eStockBlack);
  // One add and two removes would lower an ordinary count by one; the permanent marker must not
  // move at all.
  CMaterialCache::addReference(black);
  CMaterialCache::removeReference(black);
  CMaterialCache::removeReference(black);
  EXPECT_EQ(black->references, kPermanentMaterial);
  // Finding a stock material by name takes no reference either, and letter case doesn't matter.
  EXPECT_EQ(get("STOCK\\Black"), black);
  EXPECT_EQ(black->references, kPermanentMaterial);
  CMaterialCache::purge(0);
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount);
  EXPECT_DEATH(CMaterialCache::addReference(nullptr),
               "CMaterialCache::addReference - can't add reference to NULL material!");
  // Null is accepted here, although adding a reference to null is fatal.
  CMaterialCache::removeReference(nullptr);
}

TEST_F(MaterialCacheTest, SharesByNameInAnyCase) {
  CMaterialGen3* a = get("rock");
  // The second request differs only in case, so it returns the same object and raises its count to
  // 2 instead of reading the file again.
  CMaterialGen3* b = get("ROCK");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 1);
  EXPECT_EQ(CMaterialCache::findMaterialByName("Rock"), a);
  EXPECT_EQ(CMaterialCache::getCacheIndex(a), kStockMaterialCount);

  // A refused mask takes no reference.
  String error;
  // 0x9 and 0x7 share bit 0, but bit 3 is missing: each requested bit has to be supported, not
  // just one of them.
  EXPECT_EQ(CMaterialCache::getMaterial("rock", 0x9, &error), nullptr);
  EXPECT_STREQ(error.c_str(),
               "The material 'rock' doesn't support the requested geometry types.  (Edit the "
               "material to enable these geometry types.)");
  EXPECT_EQ(a->references, 2);

  // Refused when first read: nothing stays in the cache.
  EXPECT_EQ(CMaterialCache::getMaterial("moss", 0x100, &error), nullptr);
  // 0x100 lies outside moss's mask of 0x3F, and the count shows that the material read for the
  // check was dropped again.
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 1);
  EXPECT_EQ(CMaterialCache::getMaterial("pebble", 1, &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open 'materials\\pebble.mtb'");
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 1);
  char buffer[1024];
  // This variant reports the same message through a plain character buffer instead of a String.
  EXPECT_EQ(CMaterialCache::getMaterialByName("pebble", 1, buffer), nullptr);
  EXPECT_STREQ(buffer, "Can't open 'materials\\pebble.mtb'");
  // The expected text is a regular expression, and its dot after "materials" matches the backslash
  // in the real message.
  EXPECT_DEATH(CMaterialCache::getMaterialOrDie("pebble", 1),
               "Can't cache material 'pebble'.  Can't open 'materials.pebble.mtb'");
}

TEST_F(MaterialCacheTest, RemovalMovesTheLastMaterialIntoTheHole) {
  CMaterialGen3* rock = get("rock");
  CMaterialGen3* moss = get("moss");
  CMaterialGen3* reed = get("reed");
  ASSERT_EQ(moss->cacheIndex, kStockMaterialCount + 1);
  // The only reference goes, so moss leaves the cache at once and its pointer must not be used
  // again. With S stock materials, reed moves from S + 2 to S + 1, and its cacheIndex has to
  // follow.
  CMaterialCache::removeReference(moss);
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 2);
  EXPECT_EQ(reed->cacheIndex, kStockMaterialCount + 1);
  EXPECT_EQ(CMaterialCache::getCachedMaterial(kStockMaterialCount + 1), reed);
  // An index equal to the count is past the end and gives null.
  EXPECT_EQ(CMaterialCache::getCachedMaterial(kStockMaterialCount + 2), nullptr);
  EXPECT_EQ(CMaterialCache::findMaterialByName("moss"), nullptr);
  CMaterialCache::removeReference(reed);  // the last one: nothing moves
  EXPECT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 1);
  EXPECT_EQ(rock->cacheIndex, kStockMaterialCount);
}

TEST_F(MaterialCacheTest, PurgeKeepsReferencedMaterialsInOrder) {
  CMaterialGen3* rock = get("rock");
  CMaterialGen3* moss = get("moss");
  CMaterialGen3* reed = get("reed");
  CMaterialGen3* sand = get("sand");
  // The count is written directly because removeReference would take the material out at once,
  // leaving purge nothing to do.
  moss->references = 0;  // as a chunk's material nobody asked for
  reed->references = 0;
  CMaterialCache::purge(0);
  ASSERT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 2);
  EXPECT_EQ(CMaterialCache::getCachedMaterial(kStockMaterialCount), rock);
  // Two unreferenced materials lay between rock and sand, so sand moves down two places, from S +
  // 3 to S + 1 for S stock materials.
  EXPECT_EQ(CMaterialCache::getCachedMaterial(kStockMaterialCount + 1), sand);
  EXPECT_EQ(sand->cacheIndex, kStockMaterialCount + 1);
  EXPECT_EQ(CMaterialCache::getStockMaterial(eStockHeinous)->cacheIndex, eStockHeinous);
}

TEST_F(MaterialCacheTest, PackageMaterialsWaitForTheirFirstUser) {
  CPackageWriter package;
  package.addChunk("_mat", "materials\\lily.mtb", materialFile(described(30)));
  package.addChunk("_mat", "Materials/pad.mtb", materialFile(described(31)));
  // A cached name is not read again.
  package.addChunk("_mat", "materials\\stock\\black.mtb", materialFile(described(99)));
  package.addEnd();
  // Handlers are global: clearing them first leaves the material handler alone for this package,
  // and clearing them afterwards keeps it from later tests.
  freePackageHandlers();
  registerMaterialPackageHandler();
  CInStreamMemory stream(package.bytes.data(), static_cast<int32_t>(package.bytes.size()));
  String error;
  ASSERT_TRUE(readPackageChunks(&stream, &error)) << error.c_str();
  freePackageHandlers();

  // Three chunks add two materials, since black was cached already. The folder and the extension
  // are cut from a chunk's name, with either slash, so "lily" and "pad" find them.
  ASSERT_EQ(CMaterialCache::getCount(), kStockMaterialCount + 2);
  CMaterialGen3* lily = CMaterialCache::findMaterialByName("lily");
  ASSERT_NE(lily, nullptr);
  EXPECT_EQ(lily->references, 0);
  EXPECT_EQ(lily->id, 30u);
  EXPECT_NE(CMaterialCache::findMaterialByName("pad"), nullptr);
  EXPECT_NE(CMaterialCache::getStockMaterial(eStockBlack)->id, 99u);

  EXPECT_EQ(get("lily"), lily);  // no file: the chunk's material
  EXPECT_EQ(lily->references, 1);
  // By now lily has one reference and pad none, so only pad goes.
  CMaterialCache::purge(0);
  EXPECT_EQ(CMaterialCache::findMaterialByName("pad"), nullptr);
  EXPECT_EQ(CMaterialCache::findMaterialByName("lily"), lily);
}

// Writes three materials back to back into one stream. Each read has to stop exactly where the
// next material starts, so the order of the reads matters.
TEST_F(MaterialCacheTest, ReadsNamedAndEmbeddedMaterialsFromStreams) {
  CMaterialWriter w;
  for (char c : std::string("reed")) {
    w.u8(static_cast<uint8_t>(c));
  }
  // The name ends with a zero byte: "reed" takes five bytes, and three of padding bring it to
  // eight.
  w.u8(0);
  while (w.bytes.size() % 4 != 0) {
    w.u8(0xCC);  // padding is skipped whatever it holds
  }
  w.u32(0);  // then an embedded material
  SMaterialDesc embedded = described(50, 0x3);
  embedded.textures = {{"diffuse", "lily.tga", 0, 0, 0, 0, 0}};
  w.u32(411);
  w.dependencyList({});
  w.body(embedded);
  w.u32(0);  // a third: embedded without the requested types
  w.u32(411);
  w.dependencyList({});
  w.body(described(51, 0x1));

  CInStreamMemory stream(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
  CMaterialGen3* reed = CMaterialCache::readMaterial(&stream, 0x3);
  EXPECT_EQ(reed, CMaterialCache::findMaterialByName("reed"));
  // Reading a name from a stream takes a reference, just as asking the cache for it does.
  EXPECT_EQ(reed->references, 1);
  CMaterialGen3* lily = CMaterialCache::readMaterial(&stream, 0x3);
  EXPECT_EQ(lily->id, 50u);
  EXPECT_EQ(lily->references, 1);
  EXPECT_STREQ(lily->name, "");
  EXPECT_EQ(CMaterialCache::findMaterialByName(""), nullptr);
  // The third material has only bit 0 of the requested 0x3. The child process repeats the two
  // reads above, so its stream stands at this material.
  EXPECT_DEATH(CMaterialCache::readMaterial(&stream, 0x3),
               "The material '\\(Anonymous, no textures\\)' was not saved with the requested "
               "geometry types.");
}

TEST_F(MaterialCacheTest, LeftoversAndAFullCacheAreFatal) {
  get("rock");
  // Only rock counts as a leftover; the permanent stock materials don't.
  EXPECT_DEATH(CMaterialCache::reportLeftovers(),
               "1 materials left in the material cache.  See debug output for more info.");
  // Stock materials and rock already hold places, so the cache fills before the loop ends. The
  // allocations happen in the child process, and TearDown finds the parent's cache unchanged.
  EXPECT_DEATH(
      {
        for (int32_t i = 0; i <= kMaterialCacheCapacity; ++i) {
          CMaterialCache::allocateMaterial();
        }
      },
      "Material cache full!");
}

// Doesn't use the fixture, whose SetUp would write the stock files that have to be absent here.
TEST(MaterialCacheStock, MissingStockMaterialIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CTestWorkingFolder folder("material_stock");
  EXPECT_DEATH(CMaterialCache::loadStockMaterials(),
               "Can't load stock material 'stock.white_diffuse'.  Can't open "
               "'materials.stock.white_diffuse.mtb'");
}
