// The game view's refraction pass: when it exists, its camera and target,
// the items it draws, and the append check it shares with the other passes.

#include <gtest/gtest.h>

#include <vector>

#include "core/game_view.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "sys/d3d9/recording_device.h"
#include "view/post_process.h"
#include "view/view_test_support.h"
#include "world/portal_set.h"

namespace {

constexpr uint32_t kRefracting = 0x10000;

class GameViewPasses : public CViewTest {
 protected:
  void SetUp() override {
    CViewTest::SetUp();
    // A game started by an earlier test leaves the sky box's reader behind;
    // the test set's sky block is only skipped here.
    savedSkyReader = gPortalSet->skyBoxReader;
    gPortalSet->skyBoxReader = nullptr;
    saved.refractionEnabled = gPostProcessFx->refractionEnabled;
    saved.refractionTexture = gPostProcessFx->refractionTexture;
    gPostProcessFx->refractionEnabled = 0;
    savedTargets = renderTargetConfig;
    // An 800 x 600 target the way the game's render-target set-up leaves it.
    SRenderTargetConfig config = {};
    config.renderTextureCount = 3;
    config.renderTextureSize[2][0] = 800;
    config.renderTextureSize[2][1] = 600;
    renderTargetConfig = config;
    gPostProcessFx->refractionTexture = 2;
  }
  void TearDown() override {
    gPostProcessFx->refractionEnabled = saved.refractionEnabled;
    gPostProcessFx->refractionTexture = saved.refractionTexture;
    renderTargetConfig = savedTargets;
    CViewTest::TearDown();
    gPortalSet->skyBoxReader = savedSkyReader;
  }

  /// The passes of kind 101 after building a frame from the hall.
  static std::vector<const SViewPass*> refractionPasses(CGameView& view, float width, float height) {
    view.setViewportRect(0, 0, width, height);
    view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 0, 0));
    view.buildDisplayList(g_displayList);
    std::vector<const SViewPass*> found;
    for (uint32_t i = 0; i < g_displayList.passCount; ++i) {
      if (g_displayList.passes[i].kind == kPassGameView) found.push_back(&g_displayList.passes[i]);
    }
    return found;
  }

  struct {
    uint8_t refractionEnabled;
    int32_t refractionTexture;
  } saved = {};
  decltype(gPortalSet->skyBoxReader) savedSkyReader = nullptr;
  SRenderTargetConfig savedTargets = {};
};

TEST_F(GameViewPasses, NoRefractionPassWithTheFlagOff) {
  loadTwoRoomSet();
  CGameView view;
  EXPECT_TRUE(refractionPasses(view, 640, 480).empty());
}

TEST_F(GameViewPasses, NoRefractionPassWithoutAVisibleRoom) {
  // No set loaded: the pass camera sees no room and the pass is not counted.
  gPostProcessFx->refractionEnabled = 1;
  CGameView view;
  EXPECT_TRUE(refractionPasses(view, 640, 480).empty());
}

TEST_F(GameViewPasses, TheRefractionPassDrawsIntoTheTargetWithANarrowedFieldOfView) {
  loadTwoRoomSet();
  gPostProcessFx->refractionEnabled = 1;
  struct SCase {
    float width, height;
    float scaleX;  // the field of view 23 as a zoom, narrowed above 4:3
  } cases[] = {
      {640, 480, 23.0f / 18.0f},
      {800, 400, 23.0f / 18.0f * (4.0f / 3.0f) / 2.0f},
      {1280, 720, 23.0f / 18.0f * (4.0f / 3.0f) / (16.0f / 9.0f)},
      {400, 400, 23.0f / 18.0f},  // narrower than 4:3: unchanged
  };
  for (const SCase& c : cases) {
    CGameView view;
    view.fieldOfView = 23.0f;
    const std::vector<const SViewPass*> found = refractionPasses(view, c.width, c.height);
    ASSERT_EQ(found.size(), 1u) << c.width;
    const SPortalView& camera = found[0]->camera;
    EXPECT_EQ(camera.viewportX0, 0.0f);
    EXPECT_EQ(camera.viewportY0, 0.0f);
    EXPECT_EQ(camera.viewportX1 - camera.viewportX0, 800.0f);
    EXPECT_EQ(camera.viewportY1 - camera.viewportY0, 600.0f);
    EXPECT_NEAR(camera.scaleX, c.scaleX, 1e-5f) << c.width;
    EXPECT_NEAR(camera.scaleY, c.scaleX * c.width / c.height, 1e-4f) << c.width;
    EXPECT_EQ(camera.eye, CVector(5, 5, 5));
    EXPECT_GT(camera.visibleCount, 0);
    EXPECT_EQ(found[0]->light, nullptr);
    EXPECT_EQ(found[0]->mirror, nullptr);
  }
}

TEST_F(GameViewPasses, AFullPassListDropsTheRefractionPass) {
  loadTwoRoomSet();
  gPostProcessFx->refractionEnabled = 1;
  CGameView view;
  view.setViewportRect(0, 0, 640, 480);
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 0, 0));
  view.setupCamera(g_displayList);
  g_displayList.passCount = kDisplayListPasses - 1;
  EXPECT_TRUE(view.addRefractionPass(g_displayList));
  EXPECT_EQ(g_displayList.passCount, kDisplayListPasses);
  EXPECT_FALSE(view.addRefractionPass(g_displayList));
  EXPECT_EQ(g_displayList.passCount, kDisplayListPasses);
}

struct SDrawn {
  uint32_t id;
  uint8_t intoTexture;
  float viewportWidth;
  int32_t room;
};
std::vector<SDrawn> g_drawn;

void recordDraw(SRenderContext* ctx) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CMini3D::getViewport(&x0, &y0, &x1, &y1);
  g_drawn.push_back({ctx->currentItem->id, static_cast<uint8_t>(g_mini3d.renderToTexture), x1 - x0, ctx->currentItem->room});
}

TEST_F(GameViewPasses, OnlyRefractingItemsAreDrawnIntoTheTexture) {
  loadTwoRoomSet();
  gPostProcessFx->refractionEnabled = 1;
  CGameView view;
  view.setViewportRect(0, 0, 640, 480);
  view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 0, 0));
  view.setupCamera(g_displayList);
  ASSERT_TRUE(view.addRefractionPass(g_displayList));
  SViewPass& pass = g_displayList.passes[g_displayList.passCount - 1];
  const uint32_t flags[] = {kEntryOpaque | kRefracting, kEntryOpaque, kEntryTranslucent | kRefracting,
                            kRefracting | kEntryIdentity};
  pass.itemCount = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    SDisplayListEntry& entry = addEntry(g_displayList, CVector(5, 1, 5), flags[i], 0.5f);
    entry.id = i + 1;
    entry.draw = recordDraw;
    pass.sortedItems[pass.itemCount++].entry = &entry;
  }
  g_drawn.clear();
  view.renderPass(g_displayList, pass);
  ASSERT_EQ(g_drawn.size(), 3u);
  const uint32_t ids[] = {1, 3, 4};
  for (size_t i = 0; i < g_drawn.size(); ++i) {
    EXPECT_EQ(g_drawn[i].id, ids[i]);
    EXPECT_EQ(g_drawn[i].intoTexture, 1);
    EXPECT_EQ(g_drawn[i].viewportWidth, 800.0f);
    EXPECT_EQ(g_drawn[i].room, 0);  // located in the hall before drawing
  }
  EXPECT_EQ(g_mini3d.renderToTexture, 0);
}

// The refraction texture starts each frame as the set's sky: its fog colour
// while the set's fog is on, black without it; the clear comes after the
// texture is made the target and before any item draws.
TEST_F(GameViewPasses, TheRefractionTextureIsClearedToTheSetsSkyColour) {
  loadTwoRoomSet();
  gPostProcessFx->refractionEnabled = 1;
  struct SCase {
    bool fog;
    const char* clear;
  } cases[] = {{true, " 0xFF28C878 "}, {false, " 0xFF000000 "}};
  for (const SCase& c : cases) {
    gPortalSet->fogEnabled = c.fog;
    gPortalSet->setFog(40, 200, 120, 60.0f, 300.0f, 1.0f, 0.0f);
    CGameView view;
    view.setViewportRect(0, 0, 640, 480);
    view.setCamera(CVector(5, 5, 5), CEulerAngles(0, 0, 0));
    view.setupCamera(g_displayList);
    ASSERT_TRUE(view.addRefractionPass(g_displayList));
    SViewPass& pass = g_displayList.passes[g_displayList.passCount - 1];
    SDisplayListEntry& entry = addEntry(g_displayList, CVector(5, 1, 5), kEntryOpaque | kRefracting, 0.5f);
    entry.draw = recordDraw;
    pass.itemCount = 0;
    pass.sortedItems[pass.itemCount++].entry = &entry;
    const size_t mark = g_recordingLog.calls.size();
    view.renderPass(g_displayList, pass);
    std::vector<std::string> calls;
    for (const std::string& call : g_recordingLog.since(mark)) {
      if (call.rfind("clear ", 0) == 0 || call.rfind("beginScene", 0) == 0) calls.push_back(call);
    }
    ASSERT_EQ(calls.size(), 2u) << c.fog;
    EXPECT_EQ(calls[0], "beginScene");
    EXPECT_NE(calls[1].find(c.clear), std::string::npos) << calls[1];
    g_displayList.reset();
  }
  gPortalSet->fogEnabled = false;
}

}  // namespace
