/*
 * Records through each of the three adapters into a fresh CDisplayList, then reads the resulting
 * entries or draws them by hand. Draw callbacks leave what they saw in file globals, which the
 * tests compare afterwards. Data is changed between recording and drawing, so a kept pointer would
 * show up as a wrong value.
 */
#include "scene/display_list_adapters.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/mini3d.h"
#include "scene/display_list.h"
#include "scene/display_prims.h"

namespace {

CActorBase* g_seenActor = nullptr;
int32_t g_seenData = 0;
// Starts at -1, a value the fade test does not expect, so a probe that did not run fails the
// comparison.
float g_alphaSeen = -1.0f;
float g_biasSeen = -1.0f;
int32_t g_recordSeen = 0;

void actorCallback(CActorBase* actor, void*, void* userData) {
  g_seenActor = actor;
  g_seenData = *static_cast<int32_t*>(userData);
}

// Only currentItem is filled in the context, which is where a draw callback finds its entry and so
// its record.
void drawEntry(CDisplayList& list, uint32_t index) {
  SRenderContext ctx{};
  ctx.currentItem = &list.entries[index];
  list.entries[index].draw(&ctx);
}

TEST(DisplayListAdapters, ActorPrimitivesCopyTheirDataAndCountFromOne) {
  auto list = std::make_unique<CDisplayList>();
  CActorDisplayList actors(*list);
  CMatrix rotation;
  rotation.identity();
  actors.pushMatrix(CVector(1, 2, 3), rotation);
  EXPECT_EQ(list->depth, 1u);
  int32_t data = 31;
  CBoundingBox box;
  box.min.set(-1, -1, -1);
  box.max.set(1, 1, 1);
  // A made-up address: it is compared and not dereferenced.
  auto* actor = reinterpret_cast<CActorBase*>(0x1234);
  EXPECT_EQ(actors.addBoxPrimitive(box, 0x1, actorCallback, actor, &data, 4), 1);
  EXPECT_EQ(actors.addBoxPrimitive(box, 0x1, actorCallback, actor, &data, 4), 2);
  // Sort values land on the entry the id names; ids of no entry change
  // nothing.
  actors.setPrimitiveSortValue(2, -1000.0f);
  // 0 is the refused id, 3 is one past the two entries, and the others lie far outside the table.
  for (int32_t id : {0, 3, -1, 1 << 30}) actors.setPrimitiveSortValue(id, 7.0f);
  EXPECT_EQ(list->entries[0].sortBias, 0.0f);
  EXPECT_EQ(list->entries[1].sortBias, -1000.0f);
  EXPECT_EQ(actors.passMode(), list->passFlags.mode);
  actors.popMatrix();
  EXPECT_EQ(list->depth, 0u);
  // The box is centred on 0, so 2 is the y of the pushed translation.
  EXPECT_EQ(list->entries[0].centre.y, 2.0f);
  data = 0;
  drawEntry(*list, 0);
  EXPECT_EQ(g_seenActor, actor);
  EXPECT_EQ(g_seenData, 31);
  // Outside the scene volume: isVisible says no.
  list->sceneVolume.count = 1;
  list->sceneVolume.slabs[0] = {CVector(1, 0, 0), 50, 60};
  // The box reaches x = 1 here, short of 50; moved by 49.5 it reaches 50.5 and overlaps the slab.
  EXPECT_FALSE(actors.isVisible(box, CVector(0, 0, 0), rotation));
  EXPECT_TRUE(actors.isVisible(box, CVector(49.5f, 0, 0), rotation));
}

void recordCallback(void*, const void* record) { g_recordSeen = *static_cast<const int32_t*>(record); }

void probeDraw(SRenderContext*) {
  g_alphaSeen = g_mini3d.colourA;
  g_biasSeen = g_mini3d.depthBias;
}

TEST(DisplayListAdapters, ChunkRecordsFadeAndDepthBias) {
  auto list = std::make_unique<CDisplayList>();
  CSceneChunkDisplayList chunks(*list);
  const float box[6] = {0, 0, 0, 1, 1, 1};
  int32_t record = 99;
  void* prim = chunks.addRecordPrimitive(box, recordCallback, 0x2, &record, 4);
  ASSERT_NE(prim, nullptr);
  record = 0;
  drawEntry(*list, 0);
  EXPECT_EQ(g_recordSeen, 99);

  SDisplayListEntry* plain = list->addPrimitive(CBoundingBox(), probeDraw, 0x1, 0, nullptr);
  CMini3D::setAlpha(0.8f);
  const float biasBefore = g_mini3d.depthBias;
  ASSERT_TRUE(chunks.fadePrimitive(plain, 0.5f));
  chunks.setPrimitiveDepthBias(plain, 2.0f);
  drawEntry(*list, 1);
  // The layer's 0.8 times the entry's 0.5 gives 0.4 while drawing.
  EXPECT_FLOAT_EQ(g_alphaSeen, 0.4f);
  EXPECT_EQ(g_biasSeen, 2.0f);
  EXPECT_FLOAT_EQ(g_mini3d.colourA, 0.8f);
  EXPECT_EQ(g_mini3d.depthBias, biasBefore);
  CMini3D::setAlpha(1.0f);
}

TEST(DisplayListAdapters, PhysicsShapesBecomePrimitives) {
  auto list = std::make_unique<CDisplayList>();
  CPhysicsDisplayList physics(*list);
  const float position[3] = {0, 10, 0};
  // Three rows of four floats, so the identity's ones sit at 0, 5 and 10.
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float sides[3] = {2, 4, 6};
  physics.addBox(position, rotation, sides, 0x3F00FF00);
  ASSERT_EQ(list->entryCount, 1u);
  // Sides are full lengths: 6 along z becomes a half extent of 3.
  EXPECT_EQ(list->entries[0].halfExtents.z, 3.0f);
  EXPECT_EQ(list->entries[0].centre.y, 10.0f);
  const auto* box = static_cast<const CDisplayListPrim_Box*>(list->entries[0].userData);
  EXPECT_EQ(box->colour, 0x3F00FF00u);
  physics.addCapsule(position, rotation, 1.0f, 4.0f, 0x3F0000FF);
  EXPECT_EQ(list->entryCount, 4u);  // a cylinder and two spheres
  const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  physics.addPolygon(square, 4, 0x3FFFFFFF);
  ASSERT_EQ(list->entryCount, 5u);
  const auto* mesh = static_cast<const CDisplayListPrim_SimpleMesh*>(list->entries[4].userData);
  EXPECT_EQ(mesh->vertexCount, 4u);
  // The polygon's corner count comes first, before its indices.
  EXPECT_EQ(mesh->polygons[0], 4u);
  EXPECT_EQ(list->depth, 0u);
}

}  // namespace
