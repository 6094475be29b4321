// The running effects in the view's scene: collected into the display list
// while the effects switch is on, drawn by the lit scene as translucent
// items, never into a shadow map, the depth copy or a light pass. On the
// recording device, with a real emitter and quad renderer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"
#include "effects/effects_manager.h"
#include "effects/effects_test_support.h"
#include "effects/emitter_modules.h"
#include "effects/quad_renderer.h"
#include "render/device_textures.h"
#include "render_fixtures/material_writer.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "view/view_test_support.h"
#include "world/light_list.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"

namespace {

// The effects heap, the built-in variables and the module kinds the effect
// below uses, for the length of one test.
class CEffectsScope : public EffectsTest {
 public:
  void start() {
    EffectsTest::SetUp();
    registerEmitterModules();
    registerQuadRenderer();
  }
  void stop() {
    Pyrolume::uncacheAllEffects();
    EffectsTest::TearDown();
  }
  void TestBody() override {}
};

// One draw of the effect's entry: the pass it was drawn in, the context kind
// and the device draws it made.
struct SEffectDraw {
  uint32_t passKind;
  uint32_t contextKind;
  int32_t deviceDraws;
};
std::vector<SEffectDraw> g_effectDraws;
DisplayListDrawFn g_effectDraw = nullptr;

void countedEffectDraw(SRenderContext* ctx) {
  const int32_t before = g_recordingLog.count("drawIndexedPrimitive");
  g_effectDraw(ctx);
  g_effectDraws.push_back({ctx->pass != nullptr ? ctx->pass->kind : 0u, ctx->kind,
                           g_recordingLog.count("drawIndexedPrimitive") - before});
}

constexpr uint32_t kEffectFlags = 0x20042;  // translucent, no dynamic light, depth sorted

class ViewEffectsTest : public CViewTest {
 protected:
  void SetUp() override {
    CViewTest::SetUp();
    ASSERT_TRUE(folder.ok());
    savedConfig = renderTargetConfig;
    savedSwitches = g_viewSwitches;
    cacheStockTextures();
    effects.start();
    loadTwoRoomSetWithShadowSpot();
    renderTargetConfig = {};
    renderTargetConfig.shadowMapCount = 1;
    renderTargetConfig.shadowMapSize[0][0] = renderTargetConfig.shadowMapSize[0][1] = 64;
    CMini3D::allocRenderTargets();
    gLightList->clear();
    g_effectDraws.clear();
  }
  void TearDown() override {
    effects.stop();
    CMini3D::freeRenderTargets();
    renderTargetConfig = savedConfig;
    g_viewSwitches = savedSwitches;
    CViewTest::TearDown();
    CMini3D::freeTextureCache();
  }

  // A quad per particle in a white material, emitted at 60 a second from a
  // point: the effect's only drawing. (A quad renderer with a plain texture
  // draws only in passes of kind 0, which no view pass uses for items.)
  static HEffectInstance startSparks(const CVector& where) {
    render_fixtures::SMaterialDesc spark;
    spark.id = 200;
    spark.blendMode = 8;
    render_fixtures::SMaterialTextureDesc stage;
    stage.file = "white.tga";
    spark.textures.push_back(stage);
    writeTestFile("materials/fx/spark.mtb", render_fixtures::materialFile(spark));
    SFxQuadRenderer look;
    look.useMaterial = true;
    look.materialName = "fx\\spark";
    SFxModule emitter = fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(32, false, -2, 0, false, -3, -3));
    emitter.base.shapeType = 2;
    emitter.base.shapeFields = SFxFields().b("surfaceOnly", false).f("thickness", 0.0f);
    SFxEffect fx;
    fx.variables = {fxFloatConstant("rate", 60.0f)};
    fx.modules = {particleSystem("system", {1, 2}), fxModule("quads", eModule_QuadRenderer, 0,
                                                             fxQuadRendererFields(32, look)),
                  emitter};
    fx.effectBase.children = {0};
    std::filesystem::create_directories("fx");
    std::ofstream("fx/sparks.pyx", std::ios::binary) << effectText(fx);
    invalidateDiskPathCache();
    String error;
    CStrList errors;
    EXPECT_TRUE(Pyrolume::cacheEffect("sparks.pyx", error, errors)) << error.c_str();
    const HEffectInstance handle = Pyrolume::startEffect("sparks.pyx", 0);
    EXPECT_NE(handle, 0u);
    Pyrolume::setEffectPosition(handle, &where);
    for (int32_t i = 0; i < 5; ++i) Pyrolume::processEffects(1.0f / 30.0f, 0);
    return handle;
  }

  // The camera in the yard looking back at the hall, under the lamp's light.
  void buildFrame(CBaseView& view) {
    view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
    view.setCamera(CVector(19.0f, 5.0f, 5.0f), CEulerAngles(0.3f, -1.5707964f, 0.0f));
    view.buildDisplayList(g_displayList);
  }

  SDisplayListEntry* effectEntry() {
    SDisplayListEntry* found = nullptr;

    for (uint32_t i = 0; i < g_displayList.entryCount; ++i) {
      // Recorded without a transform (0x8); 0x40 stays while every module
      // writes depth.
      const uint32_t ignored = kEntryIdentity | kEntryNoDynamicLights;
      if ((g_displayList.entries[i].flags & ~ignored) == (kEffectFlags & ~ignored)) {
        EXPECT_EQ(found, nullptr) << "one entry per running effect";
        found = &g_displayList.entries[i];
      }
    }
    return found;
  }

  CEffectsScope effects;
  CTestWorkingFolder folder{"view_effects"};
  SRenderTargetConfig savedConfig;
  SViewSwitches savedSwitches;
};

TEST_F(ViewEffectsTest, EffectQuadsDrawInTheLitSceneOnly) {
  startSparks(CVector(14.0f, 1.0f, 5.0f));
  CBaseView view;
  buildFrame(view);
  // The frame has a shadow map and a depth copy besides the main pass, and
  // the effect stands where the lamp shines.
  ASSERT_EQ(g_displayList.lightCount, 1u);
  ASSERT_EQ(g_displayList.lights[0].shadowSlot, 0);
  bool shadowPass = false, depthCopy = false;
  for (uint32_t p = 0; p < g_displayList.passCount; ++p) {
    shadowPass |= g_displayList.passes[p].kind == kPassShadowMap;
    depthCopy |= g_displayList.passes[p].kind == kPassDepthCopy;
  }
  ASSERT_TRUE(shadowPass);
  ASSERT_TRUE(depthCopy);
  SDisplayListEntry* entry = effectEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & (kEntryOpaque | kEntryCastsShadows | kEntryProjectorCaster), 0u);
  EXPECT_FALSE(CDisplayList::sphereOutside(g_displayList.lights[0].volume, entry->centre, entry->radius));

  g_effectDraw = entry->draw;
  entry->draw = countedEffectDraw;
  view.render(g_displayList);
  CMini3D::endScene();
  CMini3D::flip();

  // In the ambient draw of translucent items of the lit scenes: the main
  // pass, the water refraction, and twice in the water reflection (its item
  // loop, then its translucent loop). Never in the shadow map, the depth
  // copy or a light pass.
  std::vector<uint32_t> passes;
  for (const SEffectDraw& d : g_effectDraws) {
    passes.push_back(d.passKind);
    EXPECT_EQ(d.contextKind, kContextAmbient) << d.passKind;
    EXPECT_GT(d.deviceDraws, 0) << d.passKind;
  }
  EXPECT_EQ(passes, (std::vector<uint32_t>{kPassWaterRefraction, kPassWaterReflection,
                                           kPassWaterReflection, kPassMain}));
}

TEST_F(ViewEffectsTest, TheEffectsSwitchLeavesThemOut) {
  startSparks(CVector(14.0f, 1.0f, 5.0f));
  CBaseView view;
  g_viewSwitches.drawEffects = false;
  buildFrame(view);
  EXPECT_EQ(effectEntry(), nullptr);
  g_viewSwitches.drawEffects = true;
  buildFrame(view);
  EXPECT_NE(effectEntry(), nullptr);
}

}  // namespace
