/*
 * Sets up skinned-model tests: files of the sample character are written to the working folder
 * before the caches are switched on, and TearDown empties the caches before checking that nothing
 * is left in them.
 */
#include "skinned/skinned_test_support.h"

#include <cstring>

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "render/material_cache.h"
#include "skinned/deformable_model_cache.h"

void loadModelBytes(CDeformableModel& model, const std::vector<uint8_t>& bytes, const char* name,
                    int32_t prefix) {
  std::vector<uint8_t> block(static_cast<size_t>(prefix), 0);
  block.insert(block.end(), bytes.begin(), bytes.end());
  CInStreamMemory stream(block.data(), static_cast<int32_t>(block.size()));
  // Consuming the prefix leaves the stream at a non-zero position, so a loader that took offsets
  // from the start of the block would read the wrong bytes.
  for (int32_t i = 0; i < prefix; ++i) stream.getChar();
  model.loadHeader(&stream, name);
  model.loadData(&stream);
}

bfm_writer::SBfmFile minimalModel() {
  bfm_writer::SBfmFile f;
  f.lodCount = 0;
  f.skeletonName = "hero.skb";
  f.boneCount = 1;
  return f;
}

void CSkinnedTest::SetUp() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(m_folder.ok());
  ASSERT_TRUE(bfm_writer::writeSampleCharacter("."));
  invalidateDiskPathCache();
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
}

void CSkinnedTest::TearDown() {
  // The models go first, since one that is still cached could keep its skeleton and materials
  // referenced and fail the counts below.
  CDeformableModelCache::reset();
  purgeAnimCaches();
  EXPECT_EQ(SkeletonCache::getCount(), 0);
  EXPECT_EQ(CSkeletalAnimationFileCache::getCount(), 0);
  EXPECT_EQ(CMaterialCache::getCount(), 0);
}

std::vector<CXform> restMatrices(const CDeformableModel& model) {
  std::vector<CXform> m(static_cast<size_t>(model.getBoneCount()));
  for (int32_t b = 0; b < model.getBoneCount(); ++b) {
    m[b].setTranslation(model.getBonePositions()[b]);
  }
  return m;
}
