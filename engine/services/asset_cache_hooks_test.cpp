// The game base's cache and package hooks reach the skeleton, animation file
// and physics-object definition caches: a package load fills them, flushing
// empties them, the memory report lists them and the script services find
// and cache animations by name.

#include <filesystem>

#include "anim/anim_cache.h"
#include "anim_writer.h"
#include "base/core/str_list.h"
#include "bfm_writer/sample_character.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "gamebase/game_test_support.h"
#include "gamebase/level_script.h"
#include "model_writer/model_writer.h"
#include "package_writer.h"
#include "phys_writer.h"
#include "physobj/physics_object_def.h"
#include "scene/display_list_adapters.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "skinned/deformable_model_cache.h"

namespace {

// One bone and one animation record. The record's 99 frames differ from the 7 that sevenFrames
// writes, so a count of 7 after the load shows that the animation file's count replaced the
// record's.
SSkbFile heroSkeleton() {
  SSkbFile f;
  SSkbBone root;
  root.name = "root";
  f.bones = {root};
  SSkbAnimation run;
  run.name = "Run";
  run.fileName = "hero_run.ani";
  // The record is not bound while the skeleton chunk loads, so the pointer to its file depends on
  // the "_ani" chunk of the same name.
  run.flags = 4;  // packaged: bound only when its chunk arrives
  run.frameCount = 99;
  f.animations = {run};
  return f;
}

// A file of 7 frames with a single channel. The channel carries the name of heroSkeleton's only
// bone, and its track holds one key, which is why count is 1 although frameCount is 7.
SAniFile sevenFrames() {
  SAniFile f;
  f.frameCount = 7;
  SAniTrack track;
  track.type = 0;
  track.count = 1;
  SByteWriter w;
  encodeVectorKey(w, 0, 1.0f, 2.0f, 3.0f);
  track.keys = w.bytes;
  f.channels.push_back({"root", track});
  return f;
}

// Each test starts with the model steps already run on the game base. The caches are reached
// through static functions and outlive the fixture object, so TearDown has to empty them or one
// test's entries would show up in the next test's counts.
class AssetCacheHooks : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    services.forward = true;
    services.runStep(EEngineStep::SkeletonAndModelSwitches);
  }
  void TearDown() override {
    // Undoes the set-up in reverse: cached models and physics definitions go first, then the
    // package handlers, and the base class's TearDown comes last.
    services.runStep(EEngineStep::PurgeModels);
    services.runStep(EEngineStep::DeletePhysicsDefinitions);
    freePackageHandlers();
    CGameBaseTest::TearDown();
  }

  // Puts the package where loadPackage looks for it. A failed write ends only this helper, as
  // ASSERT_TRUE returns from the function it stands in; the calling test then stops at its own
  // check of loadPackage.
  void writePackage(const char* name, const CPackageWriter& package) {
    std::string folder = m_dir + "/" + kPackageFolder;
    // Backslashes become slashes, so that create_directories makes nested folders on systems where
    // a backslash is an ordinary character of a name.
    for (char& c : folder) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(package.writeFile(folder + "/" + name));
    // Comes after the write, so that a lookup remembered from before the file existed cannot hide
    // it.
    invalidateDiskPathCache();
  }
};

}  // namespace

TEST_F(AssetCacheHooks, APackageFillsTheSkeletonAndAnimationCachesAndFlushingEmptiesThem) {
  CPackageWriter package;
  package.addChunk("_skl", "hero.skb", writeSkeletonFile(heroSkeleton()));
  package.addChunk("_ani", "hero_run.ani", writeAnimationFile(sevenFrames()));
  package.addChunk("_ani", "unclaimed.ani", writeAnimationFile(sevenFrames()));
  package.addEnd();
  writePackage("hero.pkg", package);
  // Freeing the handlers before registering them again makes the load depend on what
  // registerAssetHandlers installs.
  freePackageHandlers();
  game->registerAssetHandlers();
  ASSERT_TRUE(loadPackage("hero.pkg"));

  // The chunk was named hero.skb, yet the entry is asked for as hero.skl: the cache finds it under
  // the other extension.
  CSkeletonCacheEntry* hero = SkeletonCache::find("hero.skl");
  ASSERT_NE(hero, nullptr);
  const SAnimation& run = hero->getAnimation(0);
  ASSERT_NE(run.file, nullptr);
  EXPECT_EQ(run.frameCount, 7);
  // Both files count, also unclaimed.ani, which no animation record names. The memory report below
  // lists just one of the two, because it leaves out files that nobody holds.
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 2);

  // The script services find the record's file and cache it by name.
  char fileName[64];
  // The record is called "Run", so the search must ignore case.
  ASSERT_TRUE(gameScriptServices().findAnimationFile("run", fileName, sizeof fileName));
  EXPECT_STREQ(fileName, "hero_run.ani");
  // This failed search must leave fileName as it was, since the cacheAnimation call below still
  // passes it on.
  EXPECT_FALSE(gameScriptServices().findAnimationFile("walk", fileName, sizeof fileName));
  FastString error;
  EXPECT_TRUE(gameScriptServices().cacheAnimation(fileName, error)) << error.c_str();
  EXPECT_FALSE(gameScriptServices().cacheAnimation("absent.ani", error));
  EXPECT_STREQ(error.c_str(), "Can't open 'animations\\absent.ani'");

  COutStreamMemory summary;
  game->reportMemory(&summary, false);
  // The string is built from data and length, so the stream's bytes need no terminating zero.
  const std::string text(reinterpret_cast<const char*>(summary.getData()), size_t(summary.getLength()));
  // Reports list entries someone holds: the packaged skeleton is held by no
  // one yet, its record holds the file.
  EXPECT_NE(text.find("0 skeletons: "), std::string::npos) << text;
  EXPECT_NE(text.find("1 animations: "), std::string::npos) << text;

  // Nothing holds the packaged skeleton: the flush purges it, then the files.
  game->flushCaches();
  EXPECT_EQ(SkeletonCache::getCount(), 0);
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 0);
}

TEST_F(AssetCacheHooks, FlushingAndUnloadingDeleteThePhysicsDefinitionSets) {
  SPhysFile f;
  SPhysDefRecord crate;
  crate.name = "Crate";
  f.definitions = {crate};
  // One default properties record goes with the one definition.
  f.properties = {SPhysPropsRecord()};
  const std::vector<uint8_t> bytes = writePhysicsObjectFile(f);
  std::filesystem::create_directories(m_dir + "/physics");
  FILE* file = std::fopen((m_dir + "/physics/crate.phys2b").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  invalidateDiskPathCache();
  String error;
  CStrList warnings;
  // The definition "Crate" is asked for in lower case, and the file is loaded from the physics
  // folder on demand. The result is compared with null and not kept, because the flush below
  // deletes the set it belongs to.
  ASSERT_NE(getPhysicsObjectDefinition("crate", error, warnings), nullptr) << error.c_str();
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 1);
  game->flushCaches();
  EXPECT_EQ(CPhysicsObjectDefSet::getCacheCount(), 0);
}

// Chunk lists draw model parts through the drawer the model steps install
// and take away again.
TEST_F(AssetCacheHooks, TheModelStepsInstallAndRemoveTheChunkPartDrawer) {
  // SetUp's SkeletonAndModelSwitches step has already installed the drawer. The shutdown step
  // clears it, and running the switches again must bring it back.
  EXPECT_EQ(getChunkPartDrawer(), &CModel::drawChunkPart);
  services.runStep(EEngineStep::ModelAndSkeletonShutdown);
  EXPECT_EQ(getChunkPartDrawer(), nullptr);
  services.runStep(EEngineStep::SkeletonAndModelSwitches);
  EXPECT_EQ(getChunkPartDrawer(), &CModel::drawChunkPart);
}

TEST_F(AssetCacheHooks, ShutdownWithALiveSkeletonIsFatal) {
  // The block runs in a child process, so the skeleton reference it takes and never gives back
  // does not reach this process's caches. The backslashes make the parentheses of the message
  // literal in the pattern.
  EXPECT_DEATH(
      {
        CPackageWriter package;
        package.addChunk("_skl", "hero.skb", writeSkeletonFile(heroSkeleton()));
        package.addEnd();
        writePackage("held.pkg", package);
        freePackageHandlers();
        game->registerAssetHandlers();
        loadPackage("held.pkg");
        SkeletonCache::addReference(SkeletonCache::find("hero.skl"));
        services.runStep(EEngineStep::ModelAndSkeletonShutdown);
      },
      "1 skeleton\\(s\\) left in the cache");
}

// Package models reach the model cache; the report lists them once held and
// the flush between levels destroys those nobody holds.
TEST_F(AssetCacheHooks, PackageModelsAreReportedWhenHeldAndFlushedWhenNot) {
  model_writer::SModelDesc empty;
  CPackageWriter package;
  // boat has a header chunk and a model chunk, buoy a model chunk alone. The count of 2 below
  // shows that both boat chunks ended in one entry.
  model_writer::addModelHeaderChunk(package, "boat", empty);
  model_writer::addModelChunk(package, "boat", empty);
  model_writer::addModelChunk(package, "buoy", empty);
  package.addEnd();
  writePackage("models.pkg", package);
  freePackageHandlers();
  game->registerAssetHandlers();
  ASSERT_TRUE(loadPackage("models.pkg"));
  ASSERT_EQ(CModelCache::getCount(), 2);
  // Registration also gave the physics objects their model source.
  ASSERT_NE(getPhysicsModelSource(), nullptr);
  String error;
  CStrList warnings;
  // findModel takes a reference, given back by removeReference below. With it boat is the one
  // model of two that the report lists and the one that survives the flush.
  CModel* held = CModelCache::findModel("Boat", &error, &warnings);
  ASSERT_NE(held, nullptr) << error.c_str();
  COutStreamMemory summary;
  game->reportMemory(&summary, false);
  const std::string text(reinterpret_cast<const char*>(summary.getData()), size_t(summary.getLength()));
  EXPECT_NE(text.find("1 simple models: "), std::string::npos) << text;
  game->flushCaches();
  EXPECT_EQ(CModelCache::getCount(), 1);
  EXPECT_EQ(CModelCache::findByName("buoy"), nullptr);
  CModelCache::removeReference(held);
  // Giving back the last reference destroys the model at once, without another flush.
  EXPECT_EQ(CModelCache::getCount(), 0);
}

TEST_F(AssetCacheHooks, SkinnedModelsComeFromPackagesAreReportedAndPurgedFirst) {
  ASSERT_TRUE(bfm_writer::writeSampleCharacter(m_dir));
  invalidateDiskPathCache();
  // The same bytes go into the "sdfm" and the "_dfm" chunk. Once both are loaded the entry must be
  // the full model, no longer header only.
  const std::vector<uint8_t> model = bfm_writer::writeBfmFile(bfm_writer::sampleCharacterModel());
  CPackageWriter package;
  package.addChunk("sdfm", "hero", model);
  package.addChunk("_dfm", "hero", model);
  package.addEnd();
  writePackage("hero_model.pkg", package);
  freePackageHandlers();
  game->registerAssetHandlers();
  ASSERT_TRUE(loadPackage("hero_model.pkg"));
  CDeformableModelCacheEntry* entry = CDeformableModelCache::find("hero");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->isHeaderOnly());
  EXPECT_TRUE(entry->hasSkeleton());

  String error;
  CDeformableModel* held = CDeformableModelCache::getModel("hero", &error, 0);
  // getModel must return the entry the package filled and not load a second one.
  ASSERT_EQ(held, entry) << error.c_str();
  COutStreamMemory summary;
  game->reportMemory(&summary, false);
  const std::string text(reinterpret_cast<const char*>(summary.getData()), size_t(summary.getLength()));
  EXPECT_NE(text.find("1 skeletal models: "), std::string::npos) << text;
  // The test takes no reference on the skeleton itself; it is listed because the model holds it.
  EXPECT_NE(text.find("1 skeletons: "), std::string::npos) << text;

  // Held, the model and its skeleton survive a flush; at count 0 the
  // level script's purge takes the model, and with it its skeleton.
  game->flushCaches();
  EXPECT_EQ(CDeformableModelCache::getCount(), 1);
  // With false as second argument the model stays cached at count 0, so the count is still 1 until
  // PurgeSkinnedModels runs.
  CDeformableModelCache::removeReference(held, false);
  EXPECT_EQ(CDeformableModelCache::getCount(), 1);
  services.runStep(EEngineStep::PurgeSkinnedModels);
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
  EXPECT_EQ(SkeletonCache::getCount(), 0);
}

TEST_F(AssetCacheHooks, AHeldSkinnedModelFailsTheShutdownCheck) {
  ASSERT_TRUE(bfm_writer::writeSampleCharacter(m_dir));
  invalidateDiskPathCache();
  String error;
  CDeformableModel* held = CDeformableModelCache::getModel("hero", &error, 0);
  ASSERT_NE(held, nullptr) << error.c_str();
  // The pattern names no kind of entry, so it matches whichever cache complains first. The step
  // dies in the child process; here the model is still held and its reference must be given back
  // afterwards.
  EXPECT_DEATH(services.runStep(EEngineStep::ModelAndSkeletonShutdown), "left in the");
  CDeformableModelCache::removeReference(held, false);
}
