// Quad lists: ageing with the removal skip, batches of the quad path on the
// recording device, material caching and release through the manager.

#include "view/quad_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "scene/display_list.h"
#include "view/base_view.h"

namespace {

SQuad makeQuad(float lifetime, float x = 0.0f) {
  SQuad quad = {};
  quad.state = 1;
  quad.lifetime = lifetime;
  for (int32_t c = 0; c < 4; ++c) {
    // The corners' x values run x, x+1, x+2, x+3, so the x of a recorded vertex tells both its
    // quad and its corner.
    quad.corners[c][0] = x + static_cast<float>(c);
    quad.corners[c][2] = 10.0f;
  }
  quad.normal[1] = 1.0f;
  return quad;
}

std::vector<float> lifetimes(const CQuadList& list) {
  std::vector<float> out;
  for (const SQuad& q : list.quads) out.push_back(q.lifetime);
  return out;
}

// The recording hooks are lambdas without captures, as plain function pointers require, so the
// real table and the records live at namespace scope.
SRendererTable g_real;
std::vector<int32_t> g_batches;
std::vector<float> g_firstX;

class QuadListDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    CMini3D::beginScene();
    // The table is copied after graphics has started and before the hook goes in, so the hook can
    // forward to the real entry and TearDown can put it back.
    g_real = g_rendererTable;
    g_rendererTable.APIDLLquadList = [](const CVertexDescription* d, const void* v, int32_t count, uint32_t flags) {
      g_batches.push_back(count);
      g_firstX.push_back(static_cast<const float*>(v)[0]);
      return g_real.APIDLLquadList(d, v, count, flags);
    };
    g_batches.clear();
    g_firstX.clear();
  }
  void TearDown() override {
    g_rendererTable = g_real;
    CMini3D::endScene();
    // The manager outlives each test, so lists left in it would be drawn by the next one.
    getQuadListManager().releaseAll();
    CMini3DTest::TearDown();
  }
};

}  // namespace

TEST(QuadList, AgeingKeepsForeverQuadsAndSkipsTheQuadMovedIntoARemovedPlace) {
  CQuadList list;
  for (int32_t i = 0; i < 3; ++i) list.quads.add(makeQuad(kQuadLifetimeForever));
  for (int32_t frame = 0; frame < 1000; ++frame) list.update(1.0f);
  EXPECT_EQ(list.quads.count(), 3);
  EXPECT_EQ(list.quads[0].lifetime, kQuadLifetimeForever);

  CQuadList aged;
  for (float t : {1.0f, 0.5f, 0.2f, 5.0f}) aged.quads.add(makeQuad(t));
  // Traced: 1.0 becomes 0.4; 0.5 falls to -0.1 and is removed at index 1; the loop goes on at
  // index 2, where 5.0 now stands.
  aged.update(0.6f);
  // 0.5 goes; 0.2 moves into its place unexamined; 5 ages.
  ASSERT_EQ(lifetimes(aged).size(), 3u);
  EXPECT_NEAR(aged.quads[0].lifetime, 0.4f, 1e-6);
  EXPECT_NEAR(aged.quads[1].lifetime, 0.2f, 1e-6);
  EXPECT_NEAR(aged.quads[2].lifetime, 4.4f, 1e-6);
  // Here 0.4 becomes 0.1 and 0.2 falls to -0.1 and is removed, while 4.4, moved into its place, is
  // passed over. Two quads are left.
  aged.update(0.3f);
  EXPECT_EQ(aged.quads.count(), 2);

  CQuadList single;
  single.quads.add(makeQuad(0.1f));
  // A lifetime of exactly 0 counts as expired, and removing the last quad also gives back the
  // array's storage, which the allocation check below confirms.
  single.update(0.1f);
  EXPECT_EQ(single.quads.count(), 0);
  EXPECT_EQ(single.quads.getAllocated(), single.quads.getMinimumAllocation());
}

TEST_F(QuadListDrawTest, SevenThousandSevenHundredTenQuadsDrawAsTwoBatches) {
  CBaseView view;
  CQuadList* list = getQuadListManager().addList();
  for (int32_t i = 0; i < 7710; ++i) list->quads.add(makeQuad(kQuadLifetimeForever, static_cast<float>(i)));
  SQuad unused = makeQuad(1.0f);
  // If the state were ignored, this quad would add four vertices and the second batch would be 8
  // instead of 4.
  unused.state = 0;
  list->quads.add(unused);
  getQuadListManager().renderAll(&view);
  // 7710 quads make 30840 vertices. The first batch takes 7709 quads, 30836 vertices, and the last
  // quad goes out alone when the builder is flushed.
  EXPECT_EQ(g_batches, (std::vector<int32_t>{30836, 4}));
  // Last corner first: the first vertex is corner 3 of quad 0.
  EXPECT_EQ(g_firstX[0], 3.0f);
  EXPECT_EQ(g_firstX[1], 7709.0f + 3.0f);
  // No view or no quads: nothing.
  g_batches.clear();
  getQuadListManager().renderAll(nullptr);
  CQuadList empty;
  empty.render(&view);
  EXPECT_TRUE(g_batches.empty());
}

TEST_F(QuadListDrawTest, AMissingMaterialIsListedAndTheManagerEmpties) {
  CQuadListManager& manager = getQuadListManager();
  CQuadList* list = manager.addList();
  std::snprintf(list->materialName, sizeof(list->materialName), "%s", "no_such_decal");
  list->quads.add(makeQuad(1.0f));
  CStrList missing;
  String error;
  EXPECT_FALSE(manager.cacheMaterials(&missing, &error));
  ASSERT_EQ(missing.getCount(), 1);
  EXPECT_NE(std::string(missing.get(0)).find("no_such_decal"), std::string::npos);
  EXPECT_EQ(list->material, nullptr);
  // This deletes the list, so the local pointer must not be used from here on.
  CQuadList::flushIfNotEmpty();
  EXPECT_EQ(manager.listCount(), 0);
  CQuadList::flushIfNotEmpty();  // an empty manager stays empty
  EXPECT_EQ(manager.listCount(), 0);
}

// The lights a list draws with: the view's, set before its first batch.
TEST_F(QuadListDrawTest, DrawsWithTheViewsLights) {
  // Static storage lets the captureless lambdas below reach the vector; it is emptied first
  // because it would keep its content if the test ran again.
  static std::vector<std::string> events;
  events.clear();
  g_rendererTable.APIDLLsetLightColor = [](float r, float g, float b, int32_t index) {
    char text[96];
    std::snprintf(text, sizeof(text), "light %d %.4f %.4f %.4f", index, r, g, b);
    events.push_back(text);
    return g_real.APIDLLsetLightColor(r, g, b, index);
  };
  g_rendererTable.APIDLLsetAmbientColor = [](float r, float g, float b) {
    char text[96];
    std::snprintf(text, sizeof(text), "ambient %.4f %.4f %.4f", r, g, b);
    events.push_back(text);
    return g_real.APIDLLsetAmbientColor(r, g, b);
  };
  g_rendererTable.APIDLLquadList = [](const CVertexDescription* d, const void* v, int32_t count, uint32_t flags) {
    events.push_back("quads");
    return g_real.APIDLLquadList(d, v, count, flags);
  };
  CQuadList* list = getQuadListManager().addList();
  list->quads.add(makeQuad(kQuadLifetimeForever));

  // A frame that saw outdoor rooms: the sun 0x804020 at half intensity,
  // along the light's z axis (no turn: world z).
  auto frame = std::make_unique<CDisplayList>();
  CBasicLightInfo& sun = frame->directionalLights[0].info;
  sun.init();
  sun.lightType = 2;
  sun.color = 0x804020;
  sun.intensity = 0.5f;
  sun.computeWorldToLightMatrix(nullptr);
  frame->outdoorVisible = 1;
  CBaseView view;
  view.renderedList = frame.get();
  view.cameraRoom = -1;
  // The ambient colour and light direction start at values that differ from the expected ones, so
  // the checks show that render replaced them.
  CMini3D::setAmbientColor(0.3f, 0.3f, 0.3f);
  const float sideways[3] = {1.0f, 0.0f, 0.0f};
  CMini3D::setLightDirection(sideways, 0);
  // Setting up the ambient colour and direction may already have called the hooks, so the record
  // starts again just before the draw.
  events.clear();
  getQuadListManager().renderAll(&view);
  char sunText[96];
  // The colour bytes 0x80, 0x40 and 0x20 are 128, 64 and 32; halved and divided by 255 they print
  // as 0.2510, 0.1255 and 0.0627.
  std::snprintf(sunText, sizeof(sunText), "light 0 %.4f %.4f %.4f", 128 * 0.5f / 255, 64 * 0.5f / 255,
                32 * 0.5f / 255);
  EXPECT_EQ(events, (std::vector<std::string>{sunText, "ambient 0.0000 0.0000 0.0000", "quads"}));
  EXPECT_EQ(g_mini3d.lightDirection[0][0], 0.0f);
  EXPECT_EQ(g_mini3d.lightDirection[0][2], 1.0f);

  // No outdoor room seen, or no frame drawn yet: light 0 dark, no direction.
  for (const CDisplayList* drawn : {static_cast<const CDisplayList*>(frame.get()),
                                    static_cast<const CDisplayList*>(nullptr)}) {
    frame->outdoorVisible = 0;
    view.renderedList = drawn;
    // The direction is set again in each round, so that light 0 has one for render to take away.
    CMini3D::setLightDirection(sideways, 0);
    events.clear();
    getQuadListManager().renderAll(&view);
    EXPECT_EQ(events, (std::vector<std::string>{"light 0 0.0000 0.0000 0.0000", "ambient 0.0000 0.0000 0.0000",
                                                "quads"}));
    EXPECT_FALSE(CMini3D::isLightActive(0));
  }
}
