// The game's render targets and the views' reservations after them.

#include "core/render_targets.h"

#include <gtest/gtest.h>

#include "core/foliage_install.h"
#include "core/settings.h"
#include "foliage/foliage_layer.h"
#include "foliage/forest.h"
#include "platform/main_window.h"
#include "render/device_reset.h"
#include "render/device_textures.h"
#include "render/render_test_util.h"
#include "sys/win32/window_system.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "view/set_draw.h"
#include "world/portal_set.h"
#include "view/post_process.h"
#include "level_actors/rtt_gizmo.h"

namespace {

TEST(GameRenderTargets, TablesThenTheMirrorWaterAndGizmoTextures) {
  const SRenderTargetConfig saved = renderTargetConfig;
  g_gameSettings.normalShadowMaps = 1;
  g_gameSettings.waterDetail = 1;
  const int32_t savedWidth = ::screenWidth;
  const int32_t savedHeight = ::screenHeight;
  ::screenWidth = 1024;
  ::screenHeight = 768;
  setupGameRenderTargets(1024, 768);
  const SRenderTargetConfig& c = renderTargetConfig;
  ASSERT_EQ(c.renderTextureCount, kGameRenderTextures + 4 + 5 + 2 + 1);
  // The post-processing's four first: a quarter and an eighth of the screen.
  constexpr int32_t kPost = kGameRenderTextures;
  EXPECT_EQ(g_postProcessTextures.brightBlur, kPost);
  EXPECT_EQ(g_postProcessTextures.bloomV, kPost + 3);
  EXPECT_EQ(c.renderTextureSize[kPost][0], 256);
  EXPECT_EQ(c.renderTextureSize[kPost][1], 192);
  EXPECT_EQ(c.renderTextureFormat[kPost], 1);
  EXPECT_EQ(c.renderTextureSize[kPost + 3][0], 128);
  EXPECT_EQ(c.renderTextureSize[kPost + 3][1], 96);
  constexpr int32_t kMirror = kGameRenderTextures + 4;
  for (int32_t i = 0; i < 3; ++i) {
    const bool sonar = i == kGameSonarRenderTexture;
    EXPECT_EQ(c.renderTextureSize[i][0], sonar ? 800 : 256);
    EXPECT_EQ(c.renderTextureSize[i][1], sonar ? 600 : 256);
    EXPECT_EQ(c.renderTextureFormat[i], 0);
  }
  EXPECT_EQ(c.renderTextureSize[kGameDepthRenderTexture][0], 1024);
  EXPECT_EQ(c.renderTextureSize[kGameDepthRenderTexture][1], 768);
  EXPECT_EQ(c.renderTextureFormat[kGameDepthRenderTexture], 1);
  EXPECT_EQ(c.renderTextureSize[kGameScreenCopyTexture][0], 1024);
  EXPECT_EQ(g_viewSwitches.depthRenderTexture, kGameDepthRenderTexture);
  // Only a software renderer leaves the unread depth copy out.
  EXPECT_EQ(g_viewSwitches.leaveOutDepthCopy, softwareRasteriserInUse());
  EXPECT_EQ(g_viewSwitches.screenCopyTexture, kGameScreenCopyTexture);
  // The mirror textures, then the water textures last.
  for (int32_t i = 0; i < kMirrorTextures; ++i) {
    EXPECT_EQ(gMirrorList->mirrorTextures[i], kMirror + i);
    EXPECT_EQ(c.renderTextureSize[kMirror + i][0], kMirrorTextureSizes[i]);
  }
  EXPECT_EQ(CBaseView::waterReflectionTexture, kMirror + 3);
  EXPECT_EQ(CBaseView::waterRefractionTexture, kMirror + 4);
  EXPECT_EQ(c.renderTextureSize[kMirror + 3][0], 800);
  EXPECT_EQ(c.renderTextureSize[kMirror + 4][1], 600);
  // The gizmo textures after every other reservation.
  EXPECT_EQ(gRTTGizmoManager->renderTargetLarge, kMirror + 5);
  EXPECT_EQ(gRTTGizmoManager->renderTargetSmall, kMirror + 6);
  EXPECT_EQ(c.renderTextureSize[kMirror + 5][0], 512);
  EXPECT_EQ(c.renderTextureSize[kMirror + 6][1], 256);
  // The post-processing's 800 x 600 refraction target last.
  EXPECT_EQ(gPostProcessFx->refractionTexture, kMirror + 7);
  EXPECT_EQ(c.renderTextureSize[kMirror + 7][0], 800);
  EXPECT_EQ(c.renderTextureSize[kMirror + 7][1], 600);
  EXPECT_EQ(c.renderCubeMapCount, 0);
  ASSERT_EQ(c.shadowMapCount, 8);
  EXPECT_EQ(c.shadowMapSize[2][0], 1024);
  EXPECT_EQ(c.shadowMapSize[3][0], 128);
  ASSERT_EQ(c.shadowCubeMapCount, 4);
  EXPECT_EQ(c.shadowCubeMapEdge[0], 1024);
  EXPECT_EQ(c.shadowCubeMapEdge[3], 512);
  EXPECT_EQ(c.dynamicTextureCount, 0);
  ASSERT_EQ(c.volumeTextureCount, 1);
  EXPECT_EQ(c.volumeTextureSize[0][2], 32);
  renderTargetConfig = saved;
  ::screenWidth = savedWidth;
  ::screenHeight = savedHeight;
  g_gameSettings = SGameSettings();
}

// Reduced shadow maps (the player's choice, or a software renderer's when
// none was made) are a quarter of every side; the reduced water detail's
// pictures half of each.
TEST(GameRenderTargets, ReducedShadowMapsAreAQuarterOfEverySideAndReducedWaterHalf) {
  const SRenderTargetConfig saved = renderTargetConfig;
  const struct {
    int32_t chosen;
    bool reduced;
  } cases[] = {{1, false}, {0, true}, {-1, softwareRasteriserInUse()}};
  for (const auto& c : cases) {
    g_gameSettings.normalShadowMaps = c.chosen;
    g_gameSettings.waterDetail = c.chosen;
    setupGameRenderTargets(640, 480);
    const SRenderTargetConfig& config = renderTargetConfig;
    const int32_t d = c.reduced ? kReducedShadowMapDivisor : 1;
    EXPECT_EQ(config.shadowMapSize[0][0], 1024 / d) << c.chosen;
    EXPECT_EQ(config.shadowMapSize[2][1], 1024 / d) << c.chosen;
    EXPECT_EQ(config.shadowMapSize[7][0], 128 / d) << c.chosen;
    EXPECT_EQ(config.shadowCubeMapEdge[0], 1024 / d) << c.chosen;
    EXPECT_EQ(config.shadowCubeMapEdge[3], 512 / d) << c.chosen;
    const int32_t w = c.reduced ? 2 : 1;
    EXPECT_EQ(config.renderTextureSize[CBaseView::waterReflectionTexture][0], 800 / w) << c.chosen;
    EXPECT_EQ(config.renderTextureSize[CBaseView::waterRefractionTexture][1], 600 / w) << c.chosen;
  }
  g_gameSettings = SGameSettings();
  renderTargetConfig = saved;
}

float g_moonColourSum = 0.0f;

TEST(GameRenderTargets, SunAndMoonMapsDoubleForASetMoonlitOutdoors) {
  const SRenderTargetConfig saved = renderTargetConfig;
  g_gameSettings.normalShadowMaps = 1;
  SSetDrawOps ops = defaultSetDrawOps();
  ops.moonColourSum = [] { return g_moonColourSum; };
  const SSetDrawOps savedOps = setSetDrawOps(ops);
  struct SCase {
    int32_t rooms;        // 0: no set loaded
    bool outdoorRoom;     // the last room is outdoor
    float moon;           // the moon colour's components summed
    uint8_t moonLightFlag;
    int32_t side;         // maps 0 and 1
  } cases[] = {
      {2, true, 255.0f, 0, 2048},
      {2, true, 0.0f, 0, 1024},     // a black moon
      {2, true, 255.0f, 1, 1024},   // the moon kept out of the main passes
      {2, false, 255.0f, 0, 1024},  // nowhere for it to shine
      {0, false, 255.0f, 0, 1024},  // no set
  };
  for (const SCase& c : cases) {
    gPortalSet->unload();
    if (c.rooms > 0) {
      gPortalSet->allocMemory(c.rooms);
      gPortalSet->getRoom(c.rooms - 1)->outdoor = c.outdoorRoom ? 1 : 0;
    }
    gPortalSet->moonLightFlag = c.moonLightFlag;
    g_moonColourSum = c.moon;
    setupGameRenderTargets(640, 480);
    const SRenderTargetConfig& config = renderTargetConfig;
    ASSERT_EQ(config.shadowMapCount, 8);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(config.shadowMapSize[i][0], c.side) << c.rooms << c.outdoorRoom << c.moon;
      EXPECT_EQ(config.shadowMapSize[i][1], c.side);
    }
    EXPECT_EQ(config.shadowMapSize[2][0], 1024);
    EXPECT_EQ(config.shadowMapSize[3][0], 128);
  }
  gPortalSet->unload();
  gPortalSet->moonLightFlag = 0;
  setSetDrawOps(savedOps);
  renderTargetConfig = saved;
  g_gameSettings = SGameSettings();
}

}  // namespace

class GameRenderTargetsResize : public CRendererTest {};

TEST_F(GameRenderTargetsResize, AWindowedResizeRebuildsThePostProcessingTextures) {
  setMasterBuffersCreatedCallback(onGameMasterBuffersCreated);
  start(800, 600);
  EXPECT_EQ(renderTargetConfig.renderTextureSize[g_postProcessTextures.brightPass][0], 200);
  ::screenWidth = 1024;
  ::screenHeight = 768;
  const size_t mark = g_recordingLog.calls.size();
  char error[kRendererErrorSize] = "";
  const SRenderWindowDesc desc = {1024, 768, 32, 1, g_renderer.renderWindows[0].window};
  ASSERT_EQ(APIDLLsetResolution(&desc, error), 1) << error;
  setMasterBuffersCreatedCallback(nullptr);
  const std::string log = logSince(mark);
  EXPECT_EQ(log.find("reset "), std::string::npos);
  // The quarter and eighth textures at the new size, made on the device.
  EXPECT_NE(log.find("createTexture 256x192 levels 1 usage 0x1 format 12 pool 0"), std::string::npos) << log;
  EXPECT_NE(log.find("createTexture 256x192 levels 1 usage 0x1 format 1 pool 0"), std::string::npos) << log;
  EXPECT_NE(log.find("createTexture 128x96 levels 1 usage 0x1"), std::string::npos) << log;
  EXPECT_NE(g_renderTargets.renderTextures[g_postProcessTextures.bloomV], nullptr);
  APIDLLfreeRenderTargets();
  renderTargetConfig = {};
}

// The game's trees take the sun's shadow maps unless the player left them
// out, or a software renderer did when the player chose nothing: the forest
// asks the game's answer as it is made, so a graphics card's trees keep them.
TEST(GameRenderTargets, TheGamesTreesTakeTheShadowMapsUnlessLeftOut) {
  const bool installed = gameFoliageLayer() == nullptr;
  installGameFoliage();
  CForestGrassLayer* layer = gameFoliageLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->treesReceiveShadows);
  const struct {
    int32_t chosen;
    bool receive;
  } cases[] = {{1, true}, {0, false}, {-1, !softwareRasteriserInUse()}};
  for (const auto& c : cases) {
    g_gameSettings.treeShadows = c.chosen;
    EXPECT_EQ(layer->treesReceiveShadows(), c.receive) << c.chosen;
    layer->createForest();
    ASSERT_NE(layer->forest(), nullptr);
    EXPECT_EQ(layer->forest()->m_receiveShadowMaps, c.receive) << c.chosen;
    layer->destroyForest();
  }
  g_gameSettings = SGameSettings();
  if (installed) releaseGameFoliage();
}

// A shadow map takes only the trees that reach it on a software renderer,
// where each tree's draw costs the processor; a graphics card's maps take
// every tree of their caster volume, and so does a frame that draws the
// unseen work.
TEST(GameRenderTargets, TheTreesThatMissAShadowMapAreLeftOutOnASoftwareRendererOnly) {
  const bool installed = gameFoliageLayer() == nullptr;
  installGameFoliage();
  CForestGrassLayer* layer = gameFoliageLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->castersCulledToMap);
  for (const bool skip : {true, false}) {
    g_viewSwitches.skipUnseenWork = skip;
    EXPECT_EQ(layer->castersCulledToMap(), skip && softwareRasteriserInUse()) << skip;
  }
  g_viewSwitches.skipUnseenWork = true;
  if (installed) releaseGameFoliage();
}
