/*
 * Gives each test a folder of sample character files and working caches, and empties the caches
 * afterwards. Tests add character infos by building a record with cibFile and passing it to
 * writeCib, which serialises it through writeFile. SetUp must write its files before any test
 * opens a level.
 */
#include "characters/character_test_support.h"

#include <filesystem>
#include <fstream>

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "characters/character_info.h"
#include "render/material_cache.h"
#include "skinned/deformable_model_cache.h"

void CCharacterTest::writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Lookups made before the write may be remembered, so they are dropped to let the new file be
  // found.
  invalidateDiskPathCache();
}

void CCharacterTest::writeCib(const std::string& name, const SCibFile& file) {
  writeFile("data/" + name + ".cib", writeCibFile(file));
}

SCibFile CCharacterTest::cibFile(const std::string& name, std::vector<SCibVariant> variants) {
  SCibFile f;
  f.dependencies = {"source/" + name + ".cit"};
  f.name = name;
  f.variants = std::move(variants);
  return f;
}

void CCharacterTest::SetUp() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(m_folder.ok());
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
    if (file.path == "skeletal/hero.skb") {
      SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
      // Bone 2 keeps its name; only these three carry tag prefixes.
      skeleton.bones[0].name = "bone_root";
      skeleton.bones[1].name = "cloth_hips";
      skeleton.bones[3].name = "helper_head";
      writeFile(file.path, writeSkeletonFile(skeleton));
    } else {
      writeFile(file.path, file.bytes);
    }
    if (file.path == std::string("materials/") + bfm_writer::kSampleMaterial + ".mtb")
      writeFile("materials/hero_red.mtb", file.bytes);
  }
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
}

void CCharacterTest::TearDown() {
  // Materials are purged last, after the models that use them; a count above 0 then reveals a
  // reference still held.
  CCharacterInfoManager::clear();
  CDeformableModelCache::reset();
  purgeAnimCaches();
  CMaterialCache::purge(0);
  EXPECT_EQ(CMaterialCache::getCount(), 0);
}
