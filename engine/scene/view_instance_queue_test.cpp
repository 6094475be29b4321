/*
 * Checks the queue against a real display list: the grouping and layout of the flushed block, then
 * the limits of both containers. Instances are added to a heap-allocated queue, flushed, and read
 * back from the entry's user data without drawing anything.
 */
#include "scene/view_instance_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/material.h"
#include "scene/display_list.h"

namespace {

std::vector<CMesh*> g_drawnMeshes;
std::vector<float> g_drawnFirstFloats;

TEST(ViewInstanceQueue, FlushOrdersByCacheIndexNewestFirst) {
  auto list = std::make_unique<CDisplayList>();
  auto queue = std::make_unique<CViewInstanceQueue>();
  CMaterialGen3 m7, m3;
  m7.cacheIndex = 7;
  m3.cacheIndex = 3;
  // Made-up addresses serve as mesh identities; they are compared and never dereferenced.
  CMesh* a = reinterpret_cast<CMesh*>(0xA0);
  CMesh* b = reinterpret_cast<CMesh*>(0xB0);
  CMesh* c = reinterpret_cast<CMesh*>(0xC0);
  CMesh* d = reinterpret_cast<CMesh*>(0xD0);
  float t[16] = {};
  // The first float numbers the instances 1 to 4, which shows that each transform travels with its
  // mesh.
  t[0] = 1;
  EXPECT_EQ(queue->add(a, &m7, t), 7);
  t[0] = 2;
  EXPECT_EQ(queue->add(b, &m3, t), 3);
  t[0] = 3;
  queue->add(c, &m3, t);
  t[0] = 4;
  queue->add(d, &m3, t);
  queue->flush(list.get());
  EXPECT_EQ(list->depth, 0u);
  ASSERT_EQ(list->entryCount, 1u);
  const SDisplayListEntry& e = list->entries[0];
  EXPECT_EQ(e.flags, 0x5u);
  EXPECT_EQ(e.draw, renderQueuedInstancesCallback);
  // Repeats the private block struct of the implementation, so its fields must keep the same types
  // and order.
  struct Block {
    uint32_t count;
    CMesh** meshes;
    CMaterialGen3** materials;
    float* transforms;
  };
  const auto* block = static_cast<const Block*>(e.userData);
  ASSERT_EQ(block->count, 4u);
  // Index 3 comes before 7, and within 3 the newest leads: d, c, b, then a.
  const CMesh* order[] = {d, c, b, a};
  const float firsts[] = {4, 3, 2, 1};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(block->meshes[i], order[i]) << i;
    EXPECT_EQ(block->transforms[16 * i], firsts[i]) << i;
  }
  EXPECT_EQ(block->materials[0], &m3);
  EXPECT_EQ(block->materials[3], &m7);
  // A flush does not empty the queue.
  EXPECT_EQ(queue->count, 4u);
}

TEST(ViewInstanceQueue, FullQueueAndEmptyFlush) {
  auto list = std::make_unique<CDisplayList>();
  auto queue = std::make_unique<CViewInstanceQueue>();
  queue->flush(list.get());
  EXPECT_EQ(list->entryCount, 0u);
  EXPECT_EQ(list->depth, 0u);
  CMaterialGen3 m;
  m.cacheIndex = 2;
  float t[16] = {};
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(queue->add(nullptr, &m, t), 2);
  // The 101st add stores nothing and answers the count instead of the cache index 2.
  EXPECT_EQ(queue->add(nullptr, &m, t), 100);
  EXPECT_EQ(queue->count, 100u);
  // A full display list drops the batch and leaves the depth alone.
  while (list->entryCount < kDisplayListEntries) list->addPrimitive(CBoundingBox(), nullptr, 1, 0, nullptr);
  // No entry can be had here, so flush must undo its own matrix push; the depth check below covers
  // that.
  queue->flush(list.get());
  EXPECT_EQ(list->depth, 0u);
  queue->clear();
  EXPECT_EQ(queue->count, 0u);
}

}  // namespace
