/*
 * Checks the leaf cache on a row of evenly spaced triangles, where the leaves a box should meet
 * can be worked out from its x range alone. The global walk counter tells a reused list from a
 * fresh walk, and the owner's slot shows whether it still has an entry. Together the tests cover
 * reuse, overflow of an entry and of the output, cursor wrap and release.
 */
#include "world/bvt_leaf_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/io/memory_stream.h"
#include "bvt_writer/bvt_writer.h"
#include "dynamics/geom.h"
#include "dynamics/primitives.h"

namespace {

// A row of small triangles along x, one leaf each: triangle i spans
// x = 10 i to 10 i + 1, y = 0 to 1, z = 0.
std::unique_ptr<CBoundingVolumeTree> rowTree(int32_t count) {
  std::vector<SBvtSoupTriangle> soup(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const float x = 10.0f * static_cast<float>(i);
    soup[i].v[0] = CVector(x, 0, 0);
    soup[i].v[1] = CVector(x + 1, 0, 0);
    soup[i].v[2] = CVector(x, 1, 0);
    soup[i].flags = soup[i].part = 0;
  }
  SBvtWriteOptions options;
  // With one triangle per leaf, leaf counts equal triangle counts.
  options.leafTriangleLimit = 1;
  const std::vector<uint8_t> bytes = writeBvtBlock(soup, options);
  auto tree = std::make_unique<CBoundingVolumeTree>();
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  tree->loadBinary(&in, 0);
  return tree;
}

CBoundingBox spanX(float x0, float x1) { return CBoundingBox(CVector(x0, 0, -0.5f), CVector(x1, 0.5f, 0.5f)); }

class LeafCacheTest : public ::testing::Test {
 protected:
  // This empties entries without writing to their owners, which matters because an earlier test's
  // owners were locals that are gone.
  void SetUp() override { initLeafCache(); }
  const SBvtNode* out[kLeafCollectMax];
};

}  // namespace

TEST_F(LeafCacheTest, NoWalkInsideTheValidBoxAWalkOutside) {
  auto tree = rowTree(50);
  int32_t owner = -1;
  uint32_t walks = getLeafCacheWalkCount();
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(0, 0.5f), out, &owner), 1);
  EXPECT_EQ(getLeafCacheWalkCount(), walks + 1);
  EXPECT_GE(owner, 0);
  // Grown box x -1 to 1.5; the next node starts at x = 10, 8.5 beyond: the
  // list stays right up to x = 10 (less 1e-5).
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(0.2f, 0.9f), out, &owner), 1);
  // Inside the valid box but clear of triangle 0, which ends at x = 1: the stored leaf is filtered
  // out without a walk.
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(3, 9.9f), out, &owner), 0);
  EXPECT_EQ(getLeafCacheWalkCount(), walks + 1);
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(9.5f, 10.5f), out, &owner), 1);
  EXPECT_EQ(getLeafCacheWalkCount(), walks + 2);
  // Released with its object: no entry left, so the next call walks.
  releaseLeafCacheEntry(&owner);
  EXPECT_EQ(owner, -1);
  collectLeavesCached(tree->root, spanX(9.5f, 10.5f), out, &owner);
  EXPECT_EQ(getLeafCacheWalkCount(), walks + 3);
}

TEST_F(LeafCacheTest, MoreThanEightLeavesGiveTheEntryUp) {
  auto tree = rowTree(50);
  int32_t owner = -1;
  collectLeavesCached(tree->root, spanX(0, 0.5f), out, &owner);
  ASSERT_GE(owner, 0);
  // The grown box ends at x = 86, so triangles 0 to 8 overlap (the last spans 80 to 81): all nine
  // are returned, but an entry holds only eight.
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(0, 85), out, &owner), 9);
  EXPECT_EQ(owner, -1);
  const uint32_t walks = getLeafCacheWalkCount();
  collectLeavesCached(tree->root, spanX(0, 85), out, &owner);
  EXPECT_EQ(getLeafCacheWalkCount(), walks + 1);
}

TEST_F(LeafCacheTest, AtMostFourHundredLeaves) {
  auto tree = rowTree(450);
  EXPECT_EQ(collectLeavesCached(tree->root, spanX(-5, 5000), out, nullptr), 400);
  // Walk order: child 0 first, so the first leaves are the row's start.
  EXPECT_EQ(out[0]->box.min.x, 0.0f);
}

TEST_F(LeafCacheTest, TheCursorWrapsTakingTheOldOwnersIndex) {
  auto tree = rowTree(4);
  std::vector<int32_t> owners(kLeafCacheEntries + 1, -1);
  // The vector has its final size, since the cache keeps addresses of its elements. Owners 0 to
  // 1023 fill the table and the last one takes entry 0 again.
  for (int32_t& o : owners) collectLeavesCached(tree->root, spanX(0, 0.5f), out, &o);
  EXPECT_EQ(owners[0], -1);
  EXPECT_EQ(owners[1], 1);
  EXPECT_EQ(owners[kLeafCacheEntries], 0);
  clearLeafCache();
  for (int32_t o : owners) EXPECT_EQ(o, -1);
}

TEST_F(LeafCacheTest, ADestroyedGeomLeavesNoEntry) {
  auto tree = rowTree(10);
  rbxGeom* geom = rbCreateSphere(nullptr, 1.0f);
  collectLeavesCached(tree->root, spanX(0, 0.5f), out, &geom->leafCacheSlot);
  const int32_t slot = geom->leafCacheSlot;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(getLeafCacheEntryOwner(slot), &geom->leafCacheSlot);
  // Runs the hook initLeafCache installed; without it the entry would keep the address of a field
  // in a destroyed geom.
  rbGeomDestroy(geom);
  EXPECT_EQ(getLeafCacheEntryOwner(slot), nullptr);
}
