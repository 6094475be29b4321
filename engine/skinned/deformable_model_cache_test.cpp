// The skinned model cache: sharing by name, references with and without
// deletion, binding again, package chunks, purges, reports and the shutdown
// check.

#include "skinned/deformable_model_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "base/io/stream.h"
#include "package_writer.h"
#include "render/material_cache.h"
#include "skinned/skinned_test_support.h"

namespace {

class DeformableModelCacheTest : public CSkinnedTest {};

// Takes one reference, which the test has to drop. The check is an EXPECT because gtest's ASSERT
// macros work only in functions returning void.
CDeformableModel* get(const char* name) {
  String error;
  CDeformableModel* model = CDeformableModelCache::getModel(name, &error, 0);
  EXPECT_NE(model, nullptr) << error.c_str();
  return model;
}

// Gives 0 when the material is not cached, so a test can compare the count before a load with the
// count after it.
int32_t materialReferences() {
  CMaterialGen3* material = CMaterialCache::findMaterialByName(bfm_writer::kSampleMaterial);
  return material != nullptr ? material->references : 0;
}

// Clears the handlers on entry as well as at the end, so that a run starts afresh even after a
// failed read: ASSERT_TRUE then returns early from this helper and leaves the handlers in place.
void feedPackage(const CPackageWriter& package) {
  freePackageHandlers();
  CDeformableModelCache::registerPackageHandlers();
  registerAnimPackageHandlers();
  CInStreamMemory stream(package.bytes.data(), static_cast<int32_t>(package.bytes.size()));
  String error;
  ASSERT_TRUE(readPackageChunks(&stream, &error)) << error.c_str();
  freePackageHandlers();
}

TEST_F(DeformableModelCacheTest, OneModelPerNameCountedByReferences) {
  CDeformableModel* a = get("hero");
  // Differs only in case, so find returns the first entry and its count goes to 2; nothing is
  // opened.
  CDeformableModel* b = get("HERO");
  ASSERT_EQ(a, b);
  EXPECT_EQ(CDeformableModelCache::getReferenceCount(a), 2);
  EXPECT_EQ(CDeformableModelCache::getReferenceCount(nullptr), -1);
  EXPECT_EQ(CDeformableModelCache::getCount(), 1);
  EXPECT_EQ(CDeformableModelCache::getFirst(), a);
  EXPECT_EQ(CDeformableModelCache::getNext(CDeformableModelCache::getFirst()), nullptr);
  // The skeleton is held once by the model.
  ASSERT_EQ(SkeletonCache::getCount(), 1);
  EXPECT_EQ(SkeletonCache::getEntry(0)->referenceCount, 1);
  // Both pointers are one entry: the first call goes from 2 to 1 and deletes nothing despite the
  // flag, the second reaches 0 and deletes.
  CDeformableModelCache::removeReference(a, true);
  CDeformableModelCache::removeReference(b, true);
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
  CDeformableModelCache::removeReference(nullptr, true);
}

TEST_F(DeformableModelCacheTest, ADroppedModelStaysFindableAndIsBoundAgain) {
  // The count is read before the load, while bound, after binding again and after the purge. A
  // second bind that kept an extra reference would show as a count above held.
  const int32_t before = materialReferences();
  CDeformableModel* model = get("hero");
  const int32_t held = materialReferences();
  EXPECT_EQ(held, before + 1);
  CDeformableModelCache::removeReference(model, false);
  ASSERT_EQ(CDeformableModelCache::find("hero"), model);
  EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 0);
  EXPECT_EQ(CDeformableModelCache::getFirst(), nullptr);
  // Bound again: the skeleton is still the model's, the count back at 1,
  // and the material's references balance over bind and unbind.
  CDeformableModel* again = get("hero");
  EXPECT_EQ(again, model);
  EXPECT_EQ(CDeformableModelCache::getReferenceCount(model), 1);
  EXPECT_TRUE(model->hasSkeleton());
  EXPECT_EQ(SkeletonCache::getEntry(0)->referenceCount, 1);
  EXPECT_EQ(materialReferences(), held);
  // Dropping without deletion leaves the model holding its material; only the purge deletes the
  // model and brings the count back to before.
  CDeformableModelCache::removeReference(model, false);
  CDeformableModelCache::purgeUnreferenced();
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
  EXPECT_EQ(materialReferences(), before);
}

// As the cache was first described, an entry at count 0 whose binding fails
// fell to -1, stayed findable and was handed out unbound; it leaves instead.
TEST_F(DeformableModelCacheTest, AnUnreferencedModelThatCannotBeBoundAgainLeaves) {
  String error;
  CDeformableModel* model = get("hero");
  // Leaves hero in slot 0 at count 0, so that a wrong removal of ghost from slot 1 would show.
  CDeformableModelCache::removeReference(model, false);
  // A model that never bound: a header-only chunk without its skeleton.
  CPackageWriter package;
  bfm_writer::SBfmFile f = bfm_writer::sampleCharacterModel();
  f.skeletonName = "ghost.skb";
  package.addChunk("sdfm", "ghost", bfm_writer::writeBfmFile(f));
  package.addEnd();
  feedPackage(package);
  ASSERT_NE(CDeformableModelCache::find("ghost"), nullptr);
  EXPECT_EQ(CDeformableModelCache::getModel("ghost", &error, 0), nullptr);
  EXPECT_EQ(std::string(error.c_str()).rfind("Can't cache skeleton ghost.skb.  ", 0), 0u)
      << error.c_str();
  EXPECT_EQ(CDeformableModelCache::find("ghost"), nullptr);
  EXPECT_EQ(CDeformableModelCache::find("hero"), model);
}

TEST_F(DeformableModelCacheTest, AMissingFileLeavesNoEntry) {
  String error;
  // The entry is made before open fails; removeReference takes it from 1 to 0 and deletes it, so
  // the count below is 0 again.
  EXPECT_EQ(CDeformableModelCache::getModel("nobody", &error, 0), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open file 'nobody.bfm'");
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(DeformableModelCacheTest, AFullCacheSaysSo) {
  String error;
  for (int32_t i = 0; i < CDeformableModelCache::kCapacity; ++i) {
    // These entries have no name and count 0. They fill all 55 slots, yet can't match hero below,
    // and one purge removes them all.
    ASSERT_NE(CDeformableModelCache::newEntry(&error), nullptr);
  }
  EXPECT_EQ(CDeformableModelCache::newEntry(&error), nullptr);
  EXPECT_STREQ(error.c_str(),
               "Deformable Model cache full. The cache can store a maximum of 55 files.");
  EXPECT_EQ(CDeformableModelCache::getModel("hero", &error, 0), nullptr);
  CDeformableModelCache::purgeUnreferenced();
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(DeformableModelCacheTest, AHeaderChunkThenAWholeChunkCompleteAModel) {
  const std::vector<uint8_t> bytes = bfm_writer::writeBfmFile(bfm_writer::sampleCharacterModel());
  CPackageWriter header;
  header.addChunk("sdfm", "hero", bytes);
  header.addEnd();
  feedPackage(header);
  CDeformableModelCacheEntry* entry = CDeformableModelCache::find("hero");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isHeaderOnly());
  // Parts come from the header and are present already; vertex data is not, since loadData has not
  // run.
  EXPECT_EQ(entry->getPartCount(), 5);
  EXPECT_EQ(entry->getLod(0).packets[0].packet.vertexData, nullptr);
  CPackageWriter whole;
  whole.addChunk("_dfm", "hero", bytes);
  whole.addEnd();
  feedPackage(whole);
  ASSERT_EQ(CDeformableModelCache::find("hero"), entry);
  EXPECT_FALSE(entry->isHeaderOnly());
  EXPECT_TRUE(entry->hasSkeleton());
  const CRenderPacket* data = &entry->getLod(0).packets[0].packet;
  ASSERT_NE(data->vertexData, nullptr);
  // A second "_dfm" for the complete model changes nothing.
  const uint8_t* vertices = data->vertexData;
  bfm_writer::SBfmFile other = bfm_writer::sampleCharacterModel();
  // Makes this model differ from the loaded one: reading it would give 4 parts instead of 5. The
  // show lists are cut to part 0, so that none names the removed part.
  other.parts.pop_back();
  for (bfm_writer::SBfmPacket& p : other.packets) p.showParts = {0};
  CPackageWriter again;
  again.addChunk("_dfm", "hero", bfm_writer::writeBfmFile(other));
  again.addEnd();
  feedPackage(again);
  EXPECT_EQ(CDeformableModelCache::getCount(), 1);
  EXPECT_EQ(entry->getPartCount(), 5);
  EXPECT_EQ(entry->getLod(0).packets[0].packet.vertexData, vertices);
  // Taken by name, it is not bound a second time.
  CDeformableModel* model = get("hero");
  EXPECT_EQ(model, entry);
  // getModel calls bindResources because the count was 0; the skeleton the model already has is
  // not fetched again.
  EXPECT_EQ(SkeletonCache::getEntry(0)->referenceCount, 1);
  CDeformableModelCache::removeReference(model, true);
}

TEST_F(DeformableModelCacheTest, ReportsListReferencedModelsByName) {
  CDeformableModel* model = get("hero");
  COutStreamMemory out;
  CDeformableModelCache::report(&out, false);
  char expected[64];
  // The expected figure uses getMemoryUsage(true), as report does, so the test doesn't depend on
  // the sample's size.
  std::snprintf(expected, sizeof expected, "1 skeletal models: %.1fK\n",
                model->getMemoryUsage(true) / 1024.0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())), expected);
  COutStreamMemory verbose;
  CDeformableModelCache::report(&verbose, true);
  const std::string text(reinterpret_cast<const char*>(verbose.getData()),
                         static_cast<size_t>(verbose.getLength()));
  char lines[512];
  // Two heading lines, one line per model, the total and an empty line; names are padded to 45
  // columns and numbers to 10.
  std::snprintf(lines, sizeof lines, "%-45s%10s\n%-45s%10s\n%-45s%10.1fK\n%-45s%10.1fK\n\n", "model",
                "bytes", "-----------", "-----", "hero", model->getMemoryUsage(true) / 1024.0,
                "TOTAL for 1 models", model->getMemoryUsage(true) / 1024.0);
  EXPECT_EQ(text, lines);
  CDeformableModelCache::removeReference(model, true);
}

TEST_F(DeformableModelCacheTest, ShutdownWithAHeldModelIsFatal) {
  CDeformableModel* model = get("hero");
  // gtest runs the statement in a child process, so the purge and the fatal error there leave this
  // process with the cache active and hero still held. The parentheses are escaped because the
  // text is matched as a regular expression.
  EXPECT_DEATH(CDeformableModelCache::shutdownCheck(),
               "1 model\\(s\\) left in the dfm cache.  See debug output for more info.");
  // Dropped without deletion on purpose: shutdownCheck's own purge has to remove the entry before
  // it looks at the count.
  CDeformableModelCache::removeReference(model, false);
  CDeformableModelCache::shutdownCheck();
  EXPECT_FALSE(CDeformableModelCache::isActive());
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(DeformableModelCacheTest, AddingAReferenceToNothingIsFatal) {
  EXPECT_DEATH(CDeformableModelCache::addReference(nullptr),
               "CDeformableModelCache::addReference - can't add reference to NULL dfm!");
}

}  // namespace
