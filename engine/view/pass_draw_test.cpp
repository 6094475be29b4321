// Pass drawing on the recording device: the renderer entries the passes
// reach (scenes, render targets, shader constants, shadow-map stages, back
// buffer copies) are logged on their way to the device, and the items draw
// through a recording draw function that notes the context kind.

#include "view/pass_draw.h"

#include <gtest/gtest.h>

#include "render/shader_constants.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/math/bounding_box.h"
#include "platform/renderer_table.h"
#include "render/device_textures.h"
#include "render/foliage_hooks.h"
#include "world/cull_slab_list.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/mini3d_test_util.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "view/set_draw.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

// Every logger and draw function of the tests appends to this one list, so an expected sequence
// can check the order between different kinds of call, such as a copy before a draw. A test that
// draws twice clears it in between, or the first run's lines would be compared again.
std::vector<std::string> g_log;
// The table as it stood before the loggers went in. The loggers are lambdas without captures,
// since they become plain function pointers, so the entries they pass on to have to live in a
// global. TearDown puts the table back from it.
SRendererTable g_real;

// %g keeps six significant digits, so 1/4096 is logged as 0.000244141. Expected lines with such
// values are built through this function too, which makes both sides round alike.
std::string num(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

// The entries the pass drawing reaches, logged and passed on.
void installLoggers() {
  // The copy comes before the first entry is replaced. Taken later, or on a second call without
  // restoring the table, it would hold loggers, and each of those would call itself without end.
  g_real = g_rendererTable;
  SRendererTable& t = g_rendererTable;
  t.APIDLLbeginScene = [] {
    g_log.push_back("beginScene");
    return g_real.APIDLLbeginScene();
  };
  t.APIDLLendScene = [] {
    g_log.push_back("endScene");
    return g_real.APIDLLendScene();
  };
  t.APIDLLbeginRenderToTexture = [](int32_t index, int32_t value) {
    g_log.push_back("beginRTT " + std::to_string(index) + " " + std::to_string(value));
    return g_real.APIDLLbeginRenderToTexture(index, value);
  };
  t.APIDLLendRenderToTexture = [] {
    g_log.push_back("endRTT");
    return g_real.APIDLLendRenderToTexture();
  };
  // Only the first two values go into the line, enough to tell an identity matrix ("1 0") or a
  // pair of map sizes ("1024 128"). The whole array is still passed on.
  t.APIDLLsetShaderConstant = [](int32_t id, const float* values, int32_t count) {
    std::string line = "const " + std::to_string(id);
    for (int32_t i = 0; i < count && i < 2; ++i) line += " " + num(values[i]);
    g_log.push_back(line);
    return g_real.APIDLLsetShaderConstant(id, values, count);
  };
  t.APIDLLselectShadowMap = [](int32_t index, int32_t slot) {
    g_log.push_back("shadowMap " + std::to_string(index) + " " + std::to_string(slot));
    return g_real.APIDLLselectShadowMap(index, slot);
  };
  t.APIDLLselectShadowCubeMap = [](int32_t index) {
    g_log.push_back("shadowCube " + std::to_string(index));
    return g_real.APIDLLselectShadowCubeMap(index);
  };
  t.APIDLLselectRenderTexture = [](int32_t index, int32_t slot) {
    g_log.push_back("renderTexture " + std::to_string(index) + " " + std::to_string(slot));
    return g_real.APIDLLselectRenderTexture(index, slot);
  };
  // Only the texture index is logged. The rectangle and the mode reach the real entry but no
  // expectation sees them.
  t.APIDLLcopyBackBufferToTexture = [](int32_t index, float l, float tp, float r, float b, uint32_t mode) {
    g_log.push_back("copyBackBuffer " + std::to_string(index));
    return g_real.APIDLLcopyBackBufferToTexture(index, l, tp, r, b, mode);
  };
  t.APIDLLsetClipPlane = [](int32_t plane, const float* normal, float distance) {
    g_log.push_back("clipPlane " + std::to_string(plane) + " " + num(normal[0]) + " " + num(normal[1]) + " " +
                    num(normal[2]) + " " + num(distance));
    return g_real.APIDLLsetClipPlane(plane, normal, distance);
  };
  t.APIDLLenableClipPlane = [](int32_t plane, uint8_t on) {
    g_log.push_back("enableClip " + std::to_string(plane) + " " + std::to_string(on));
    return g_real.APIDLLenableClipPlane(plane, on);
  };
  t.APIDLLsetCullMode = [](int32_t mode) {
    g_log.push_back("cull " + std::to_string(mode));
    return g_real.APIDLLsetCullMode(mode);
  };
  t.APIDLLsetShaderMode = [](uint32_t key) {
    g_log.push_back("mode " + std::to_string(key));
    return g_real.APIDLLsetShaderMode(key);
  };
}

// Keeps the lines that start with one of the prefixes, in logged order. A prefix may stop anywhere
// in the line: "const" keeps every constant, "const 50" that one whatever its values, and
// "shadowMap" leaves out "shadowCube 1".
std::vector<std::string> filtered(const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : g_log) {
    for (const std::string& p : prefixes) {
      if (line.compare(0, p.size(), p) == 0) {
        out.push_back(line);
        // Without this a line matching two of the prefixes would be kept twice.
        break;
      }
    }
  }
  return out;
}

/// Items note their id and the context kind they are drawn with.
void recordDraw(SRenderContext* ctx) {
  g_log.push_back("draw " + std::to_string(ctx->currentItem->id) + " kind " + std::to_string(ctx->kind));
}

// Entry flags as plain words, so they combine with the views' own.
constexpr uint32_t kOpaque = 0x1;
constexpr uint32_t kTranslucent = 0x2;

// Render textures of the fixture: 0 the screen copy, 1 the depth texture,
// 2 and 3 the water textures, 4 a gizmo's texture.
constexpr int32_t kScreenCopy = 0;
constexpr int32_t kDepthTexture = 1;
constexpr int32_t kGizmoTexture = 4;

// Sets up graphics, five render textures, four shadow maps and two shadow cubes for each test, and
// fills the global display list through makePass, addItem and addLight. The list, the view
// switches, the tunables and the renderer table are all globals, so whatever a test changes in
// them has to be undone in TearDown or it carries over into the next test.
class PassDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    renderTargetConfig = {};
    renderTargetConfig.renderTextureCount = 5;
    // The sizes are given by texture index and must be in the configuration before
    // APIDLLallocRenderTargets is called. Texture 1 is 640 by 480, the extent the depth copy's
    // viewport is checked against.
    const int32_t sizes[5][2] = {{256, 256}, {640, 480}, {800, 600}, {800, 600}, {128, 64}};
    for (int32_t i = 0; i < 5; ++i) {
      renderTargetConfig.renderTextureSize[i][0] = sizes[i][0];
      renderTargetConfig.renderTextureSize[i][1] = sizes[i][1];
    }
    renderTargetConfig.shadowMapCount = 4;
    // The maps come in two sizes so that constant 74 shows which one was bound: slots 0 and 2
    // together give "1024 128". The cubes differ for the same reason, slot 1 giving 512.
    const int32_t maps[4] = {1024, 1024, 128, 128};
    for (int32_t i = 0; i < 4; ++i) {
      renderTargetConfig.shadowMapSize[i][0] = maps[i];
      renderTargetConfig.shadowMapSize[i][1] = maps[i];
    }
    renderTargetConfig.shadowCubeMapCount = 2;
    renderTargetConfig.shadowCubeMapEdge[0] = 1024;
    renderTargetConfig.shadowCubeMapEdge[1] = 512;
    ASSERT_EQ(APIDLLallocRenderTargets(), 1);
    g_viewSwitches.screenCopyTexture = kScreenCopy;
    g_viewSwitches.depthRenderTexture = kDepthTexture;
    CBaseView::waterReflectionTexture = 2;
    CBaseView::waterRefractionTexture = 3;
    g_renderingTunables = SRenderingTunables();
    g_projectorReceivers.count = 0;
    g_displayList.reset();
    // Installed last, and the log cleared after it, so that nothing of the setup stands in front
    // of a test's own calls.
    installLoggers();
    g_log.clear();
  }

  void TearDown() override {
    // The plain table comes back first, so freeing the render targets below no longer runs through
    // the loggers.
    g_rendererTable = g_real;
    g_viewSwitches = SViewSwitches();
    CBaseView::waterReflectionTexture = -1;
    CBaseView::waterRefractionTexture = -1;
    g_renderingTunables = SRenderingTunables();
    g_projectorReceivers.count = 0;
    g_displayList.reset();
    APIDLLfreeRenderTargets();
    renderTargetConfig = {};
    CMini3DTest::TearDown();
  }

  /// A pass of the kind seeing everything from the origin along +z.
  SViewPass& makePass(int32_t index, uint32_t kind, float width = 640.0f, float height = 480.0f) {
    CDisplayList& list = g_displayList;
    // The pass count only grows: makePass(4) raises it to 5, and a later call with a lower index
    // leaves it there. The passes in between are not initialised by this call.
    if (list.passCount < static_cast<uint32_t>(index) + 1) list.passCount = static_cast<uint32_t>(index) + 1;
    SViewPass& pass = list.passes[index];
    pass.init();
    pass.kind = kind;
    pass.camera.setProjection(0, 1.0f, 1.333f, 0.25f, 1000.0f);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pass.camera.setTransform(CVector(0.0f, 0.0f, 0.0f), axes);
    pass.camera.setViewport(0.0f, 0.0f, width, height);
    // No slabs means no bounds, so a test's items are not culled by where they stand.
    pass.volume.count = 0;
    return pass;
  }

  /// An entry with the flags and id, drawn by recordDraw; added to the
  /// pass's two item arrays.
  SDisplayListEntry& addItem(SViewPass& pass, uint32_t flags, uint32_t id, float key = 0.0f) {
    CDisplayList& list = g_displayList;
    // Entries are taken in order from the list's own array, and the pass keeps pointers to them.
    // The reference stays good for changing an entry after it was added, as the sky test does with
    // draw, until the list is reset.
    SDisplayListEntry& e = list.entries[list.entryCount++];
    e = {};
    e.flags = flags | kEntryIdentity;
    e.id = id;
    e.room = -1;
    e.centre = CVector(0.0f, 0.0f, 10.0f);
    e.radius = 1.0f;
    e.draw = recordDraw;
    pass.items[pass.itemCount] = &e;
    // Every item goes into both arrays at the same index, because one count serves both. The
    // item's flags decide which loop draws it, which is why an opaque item still shows up only
    // once per context in the log.
    pass.sortedItems[pass.itemCount] = {&e, key};
    pass.itemCount += 1;
    return e;
  }

  /// A light record around the origin (type, shadow slot or -1).
  SDisplayListLight& addLight(int32_t type, int32_t slot, uint32_t id = 0, bool projector = false) {
    CDisplayList& list = g_displayList;
    SDisplayListLight& record = list.lights[list.lightCount++];
    record.info = CBasicLightInfo();
    record.info.lightType = type;
    record.info.center = CVector(0.0f, 0.0f, 5.0f);
    record.info.size = CVector(100.0f, 100.0f, 100.0f);
    // The spot light bias expected in the light context test follows from this value: 1 / (2 * 64)
    // = 0.0078125.
    record.info.fallOff = 64.0f;
    record.info.id = id;
    record.info.projectorFlag = projector ? 1 : 0;
    record.info.computeWorldToLightMatrix(nullptr);
    // Both volumes are left without slabs, so the light reaches every item whatever its position.
    // A test of the volume check has to fill the record's volume itself.
    record.volume.count = 0;
    record.casterVolume.count = 0;
    // A slot of -1 becomes the largest uint32_t here and stands for a light without a shadow map;
    // the light context then picks mode 49 and binds no map.
    record.shadowSlot = static_cast<uint32_t>(slot);
    return record;
  }

  CBaseView m_view;
};

// ---------------------------------------------------------------- render to texture

TEST_F(PassDrawTest, RenderToTextureScenesAreBracketedAndTheBackBufferComesBack) {
  SRenderTargetGizmo gizmo = {kGizmoTexture, {0.0f, 0.0f, 1.0f, -2.0f}};
  SViewPass& gizmoPass = makePass(0, kPassGizmo);
  // The pass holds only a pointer, so the gizmo has to outlive renderPass.
  gizmoPass.renderTarget = &gizmo;
  SViewPass& depth = makePass(1, kPassDepthCopy);
  SViewPass& reflection = makePass(2, kPassWaterReflection);
  SViewPass& refraction = makePass(3, kPassWaterRefraction);
  SViewPass& main = makePass(4, kPassMain, 600.0f, 400.0f);
  addItem(main, kOpaque, 1);

  // The position in the device's own log, which is separate from g_log. Calls between here and
  // beforeMain belong to the four texture passes, later ones to the main pass.
  const size_t mark = g_recordingLog.calls.size();
  for (SViewPass* pass : {&gizmoPass, &depth, &reflection, &refraction}) m_view.renderPass(g_displayList, *pass);
  const std::vector<std::string> expected = {
      "beginRTT 4 0", "beginScene", "endScene", "endRTT",  // gizmo
      "beginRTT 1 1", "beginScene", "endScene", "endRTT",  // depth copy
      "beginRTT 2 1", "beginScene", "endScene", "endRTT",  // water reflection
      "beginRTT 3 1", "beginScene", "endScene", "endRTT",  // water refraction
  };
  EXPECT_EQ(filtered({"beginRTT", "endRTT", "beginScene", "endScene"}), expected);

  // The depth copy's camera covers its whole texture.
  EXPECT_EQ(depth.camera.viewportX1 - depth.camera.viewportX0, 640.0f);
  EXPECT_EQ(depth.camera.viewportY1 - depth.camera.viewportY0, 480.0f);

  // The main pass draws on the back buffer again, with its own viewport.
  g_log.clear();
  const size_t beforeMain = g_recordingLog.calls.size();
  m_view.renderPass(g_displayList, main);
  EXPECT_EQ(filtered({"beginRTT"}).size(), 0u);
  // Each texture pass sets its target and its end sets the back buffer again.
  std::vector<std::string> targets;
  std::string lastViewport;
  for (size_t i = mark; i < g_recordingLog.calls.size(); ++i) {
    const std::string& call = g_recordingLog.calls[i];
    if (i < beforeMain && call.rfind("setRenderTarget 0 ", 0) == 0) targets.push_back(call);
    if (i >= beforeMain && call.rfind("setViewport ", 0) == 0) lastViewport = call;
  }
  // Four passes with two target changes each, to the texture and back. The second change of the
  // first pass, targets[1], is therefore the back buffer: every odd entry has to equal it and
  // every even one has to differ.
  ASSERT_EQ(targets.size(), 8u);
  for (size_t i = 0; i < 8; i += 2) {
    EXPECT_NE(targets[i], targets[1]) << i;
    EXPECT_EQ(targets[i + 1], targets[1]) << i;
  }
  // rfind with position 0 tests the start of the string only, so whatever follows the four
  // viewport numbers is not compared.
  EXPECT_EQ(lastViewport.rfind("setViewport 0 0 600 400", 0), 0u) << lastViewport;
  EXPECT_EQ(g_mini3d.renderToTexture, 0u);
}

TEST_F(PassDrawTest, WaterReflectionKeepsItsViewMatrixAndLeavesOutNoWaterItems) {
  SViewPass& reflection = makePass(0, kPassWaterReflection);
  const float eye[3] = {3.0f, -4.0f, 5.0f};
  // An eye away from the origin gives the view matrix a translation. From the origin, with these
  // axes, a plain identity matrix could not be told from the camera's own.
  reflection.camera.setTransform(CVector(eye[0], eye[1], eye[2]), reflection.camera.orientation);
  addItem(reflection, kOpaque, 1);
  addItem(reflection, kOpaque | kEntryNoWater, 2);
  m_view.renderPass(g_displayList, reflection);
  // Items marked 0x100 stay out of the reflection.
  const std::vector<std::string> expected = {"draw 1 kind 3"};
  EXPECT_EQ(filtered({"draw"}), expected);
  EXPECT_EQ(g_mini3d.cullMode, 0u);
  // The pass camera's view matrix, kept for the water surface.
  float view[16];
  CMini3D::getViewMatrix(view);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(gWater->reflectionMatrix[i], view[i]) << i;
  // Elements 13 and 14 are part of the matrix's translation. The loop above would also pass if
  // both matrices had been left at zero or identity; this makes sure that a real camera matrix was
  // compared.
  EXPECT_EQ(gWater->reflectionMatrix[14] != 0.0f || gWater->reflectionMatrix[13] != 0.0f, true);
}

TEST_F(PassDrawTest, WaterReflectionClipsAtPlaneZeroWhileItDraws) {
  SViewPass& reflection = makePass(0, kPassWaterReflection);
  addItem(reflection, kOpaque, 1);
  m_view.renderPass(g_displayList, reflection);
  const std::vector<std::string> seen = filtered({"clipPlane", "enableClip", "beginRTT", "endRTT", "draw"});
  // The lines below index the list, so a shorter one has to end the test here instead of reading
  // past its end.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], "clipPlane 0 0 1 0 1");
  EXPECT_EQ(seen[1], "enableClip 0 1");
  EXPECT_EQ(seen[2], "beginRTT 2 1");
  // The clip plane is set and enabled before the texture is begun and disabled only after it has
  // ended, so it is in force for the whole reflection.
  EXPECT_EQ(seen.back(), "enableClip 0 0");
}

// The mirror takes two steps: its scene is drawn into the screen copy (texture 0), then that
// texture is drawn through the blur shader into the mirror's own texture (4). The full sequence is
// compared because the clip plane and the cull mode have to be back at 0 before the second step.
TEST_F(PassDrawTest, MirrorSceneGoesToTheScreenCopyAndReachesTheMirrorBlurred) {
  CMirrorGizmo mirror;
  mirror.renderTexture = kGizmoTexture;
  const float plane[4] = {0.0f, 0.0f, -1.0f, 5.0f};
  std::memcpy(mirror.reflectionPlane, plane, sizeof(plane));
  mirror.ambientOnly = true;
  SViewPass& pass = makePass(0, kPassMirror);
  pass.mirror = &mirror;
  // A mirrored camera: its orientation has a negative determinant.
  const float mirrored[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The negated x axis flips the winding of every triangle, so the scene has to be drawn with the
  // other cull mode; the expected lines show "cull 1" before the item and "cull 0" after it.
  pass.camera.setTransform(CVector(0.0f, 0.0f, 0.0f), mirrored);
  addItem(pass, kOpaque, 1);
  // The light is there to be ignored: were the mirror's ambient-only switch not applied, a "draw 1
  // kind 4" would follow the ambient draw.
  addLight(kLightSpot, -1);
  m_view.renderPass(g_displayList, pass);
  const std::vector<std::string> expected = {
      "beginRTT 0 0",  "beginScene",    "clipPlane 0 0 0 -1 5", "enableClip 0 1", "cull 1",
      "draw 1 kind 3",  // the mirror's switch: ambient light only
      "enableClip 0 0", "cull 0",       "endRTT",         "endScene",      "beginRTT 4 0",
      "beginScene",     "const 50 -0.003125 0", "const 51 0.0248", "mode 32", "renderTexture 0 0",
      "endScene",       "endRTT"};
  std::vector<std::string> seen =
      filtered({"beginRTT", "endRTT", "beginScene", "endScene", "clipPlane", "enableClip", "cull",
                "draw", "const 50", "const 51", "mode 32", "renderTexture 0 0"});
  // The first tap (dy -2, dx 0): offset -2 / 640 screen widths; weight
  // e^-2 / (1 + 4 e^-1/2 + 4 e^-1 + 4 e^-2) = 0.02488.
  for (std::string& line : seen) {
    // Fifteen characters are "const 51 " and six of the number, 0.0248. The cut drops the digits
    // that depend on rounding, and the second value with them.
    if (line.rfind("const 51 ", 0) == 0) line = line.substr(0, 15);
  }
  EXPECT_EQ(seen, expected);
  // The mirror's ambient-only switch lasts for its scene only.
  EXPECT_FALSE(g_renderingTunables.renderAmbientOnly);
}

TEST_F(PassDrawTest, AnUnknownSceneTypeIsFatal) {
  SViewPass& pass = makePass(0, kPassMain);
  // The statement runs in a child process, so the fatal exit leaves this one and its globals as
  // they are. The main pass serves as the wrong kind because it draws on the back buffer and has
  // no texture to begin.
  EXPECT_DEATH(m_view.beginRenderRTTScene(g_displayList, pass),
               "CBaseView::beginRenderRTTScene - Invalid Scene Type");
}

// ---------------------------------------------------------------- constants and stages

TEST_F(PassDrawTest, AmbientContextBindsBothDirectionalShadowMaps) {
  CDisplayList& list = g_displayList;
  list.outdoorVisible = 1;
  // Slots 0 and 2 have maps of different sizes, so a swap of the two lights would show both in the
  // shadowMap lines and in constant 74.
  list.directionalLights[0].shadowSlot = 0;
  list.directionalLights[1].shadowSlot = 2;
  SRenderContext ctx;
  ctx.init();
  ctx.setPassFlags(list.passFlags);
  CBaseView::setupAmbientContext(ctx, list, false);
  EXPECT_EQ(ctx.kind, kContextAmbient);
  EXPECT_EQ(ctx.light, &list.directionalLights[0].info);
  const std::vector<std::string> expected = {"shadowMap 0 15", "const 53 1 0", "shadowMap 2 17",
                                             "const 54 1 0",   "const 74 1024 128",
                                             "const 39 " + num(1.0f / 4096.0f) + " " + num(1.0f / 1024.0f)};
  EXPECT_EQ(filtered({"shadowMap", "const"}), expected);

  // Without an outdoor room in view: no light, no maps.
  g_log.clear();
  // The same context is set up a second time on purpose: it still holds the first light, so the
  // setup has to clear the pointer and not just leave it alone.
  list.outdoorVisible = 0;
  CBaseView::setupAmbientContext(ctx, list, false);
  EXPECT_EQ(ctx.light, nullptr);
  EXPECT_EQ(filtered({"shadowMap"}).size(), 0u);
}

// One light and what its context should become. A slot of -1 is a light without a shadow; calls
// holds the expected map, size, matrix and bias lines in order.
struct SLightContextCase {
  int32_t type;
  bool projector;
  int32_t slot;
  uint32_t kind;
  uint32_t mode;
  std::vector<std::string> calls;
};

TEST_F(PassDrawTest, LightContextPicksModeMapAndBiasByShadow) {
  const float spotBias = 1.0f / (2.0f * 64.0f);
  // An omni light binds a cube, which has one edge length and no light matrix: slot 1 gives "const
  // 74 512 0". A spot light with slot 3 binds a flat map of 128 and its matrix. Without a slot
  // only the bias is written, and a projector takes a fixed bias in place of the one from its
  // fall-off.
  const SLightContextCase cases[] = {
      {kLightOmni, false, 1, kContextLight, 52, {"shadowCube 1", "const 74 512 0", "const 39 0.95 0"}},
      {kLightSpot, false, 3, kContextLight, 51,
       {"shadowMap 3 15", "const 74 128 0", "const 53 1 0", "const 39 " + num(spotBias) + " 0"}},
      {kLightSpot, false, -1, kContextLight, 49, {"const 39 " + num(spotBias) + " 0"}},
      {kLightSpot, true, 2, kContextProjector, 67,
       {"shadowMap 2 15", "const 74 128 0", "const 53 1 0", "const 39 0.015625 0"}},
  };
  for (const SLightContextCase& c : cases) {
    g_log.clear();
    // Each case then uses the first record again, in place of adding one more to the list.
    g_displayList.lightCount = 0;
    SDisplayListLight& record = addLight(c.type, c.slot, 0, c.projector);
    SRenderContext ctx;
    ctx.init();
    ctx.light = &record.info;
    CBaseView::setupLightContext(ctx);
    EXPECT_EQ(ctx.kind, c.kind) << "type " << c.type << " slot " << c.slot;
    EXPECT_EQ(ctx.lightShaderMode, c.mode) << "type " << c.type << " slot " << c.slot;
    // The context was given only the address of the light's info, yet it must end up with the
    // volume of the record around it. A context's light therefore has to be the info inside a
    // light record, not a copy of it.
    EXPECT_EQ(ctx.volume, &record.volume);
    EXPECT_EQ(filtered({"shadowMap", "shadowCube", "const"}), c.calls) << "type " << c.type;
  }
}

TEST_F(PassDrawTest, DepthCopyLeavesIdentityLightMatricesAndDrawsNoItem) {
  SViewPass& depth = makePass(0, kPassDepthCopy);
  addItem(depth, kOpaque, 1);
  // Starts from a mode that is neither 0 nor 47, so that both of the pass's own mode changes have
  // to appear in the log.
  CMini3D::setShaderMode(5);
  m_view.renderPass(g_displayList, depth);
  EXPECT_EQ(filtered({"draw"}).size(), 0u);
  const std::vector<std::string> constants = {"const 52 1 0", "const 53 1 0", "const 54 1 0"};
  EXPECT_EQ(filtered({"const"}), constants);
  // Plain drawing for the far-depth quad, the depth mode after it.
  const std::vector<std::string> modes = filtered({"mode"});
  ASSERT_GE(modes.size(), 2u);
  EXPECT_EQ(modes[modes.size() - 2], "mode 0");
  EXPECT_EQ(modes.back(), "mode 47");
}

// Left out (a software renderer's choice, with the unseen work skipped),
// the depth copy touches no target and draws nothing; drawing everything
// (skipUnseenWork off) or on a graphics card it is drawn as ever.
TEST_F(PassDrawTest, TheDepthCopyIsLeftOutOnlyWhenAskedWithTheUnseenWork) {
  SViewPass& depth = makePass(0, kPassDepthCopy);
  // Each row sets the two switches and says whether the pass is drawn. Only both together leave it
  // out; a drawn pass shows one beginRTT and the three matrix constants, a skipped one neither.
  const struct {
    bool leaveOut;
    bool skipUnseen;
    bool drawn;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    g_viewSwitches.leaveOutDepthCopy = c.leaveOut;
    g_viewSwitches.skipUnseenWork = c.skipUnseen;
    g_log.clear();
    m_view.renderPass(g_displayList, depth);
    EXPECT_EQ(filtered({"beginRTT"}).size(), c.drawn ? 1u : 0u) << c.leaveOut << c.skipUnseen;
    EXPECT_EQ(filtered({"const"}).size(), c.drawn ? 3u : 0u) << c.leaveOut << c.skipUnseen;
  }
}

// The far distance travels as the constant colour of the depth quad only:
// left behind, it multiplies every later unlit draw of the frame (the sky's
// dome drew pure white).
TEST_F(PassDrawTest, DepthCopyGivesTheColourBackAsWhite) {
  SViewPass& depth = makePass(0, kPassDepthCopy);
  // A distance far from 1 makes a colour left behind by the quad show up in the checks below.
  depth.camera.farDistance = 2048.0f;
  m_view.renderPass(g_displayList, depth);
  EXPECT_EQ(g_mini3d.colourR, 1.0f);
  EXPECT_EQ(g_mini3d.colourG, 1.0f);
  EXPECT_EQ(g_mini3d.colourB, 1.0f);
  EXPECT_EQ(g_mini3d.colourA, 1.0f);
  float colour[64];
  // Reads the colour the way a shader receives it, through automatic constant 3, and not just from
  // the renderer's state. The assert on four values comes first because the loop reads that many
  // from an otherwise uninitialised array.
  ASSERT_EQ(computeAutoShaderConstant(3, colour), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(colour[i], 1.0f) << i;
}

TEST_F(PassDrawTest, LitSceneBindsTheDepthTextureBeforeTransparentItems) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kTranslucent, 7);
  m_view.renderPass(g_displayList, main);
  const std::vector<std::string> stages = filtered({"renderTexture", "draw"});
  ASSERT_GE(stages.size(), 2u);
  // Texture 1 is the depth texture and 18 its stage. The pass has no opaque item, so the first
  // draw in the log is the transparent one, and the binding has to stand before it.
  EXPECT_EQ(stages[0], "renderTexture 1 18");
  EXPECT_EQ(stages[1], "draw 7 kind 3");
}

// ---------------------------------------------------------------- the sky after the world

// An opaque item's draws: one that doesn't blend, then, for item 2 (a
// cut-out card), one that does; each logged as it reaches the device.
void drawCard(SRenderContext* ctx) {
  const uint32_t id = ctx->currentItem->id;
  static const float kTriangle[3][8] = {{0, 0, 10, 0, 0, 1, 0, 0}, {1, 0, 10, 0, 0, 1, 1, 0}, {0, 1, 10, 0, 0, 1, 0, 1}};
  static const uint16_t kIndices[3] = {0, 1, 2};
  const uint32_t saved = g_mini3d.blendEnabled;
  for (const uint32_t blend : {0u, 1u}) {
    // Only item 2 has a blended draw; any other id stops after its plain one.
    if (blend != 0 && id != 2) break;
    g_mini3d.blendEnabled = blend;
    // A draw that the state cache holds back raises this counter, so an unchanged count means the
    // draw went through and gets logged. With the sky after the world, item 2 logs "poly 2" on the
    // first walk while its blended draw is held; "poly 2 blended" appears when the item is drawn
    // again after the sky.
    const uint32_t held = g_stateCache.heldDraws;
    CMini3D::polyList(kTriangle, 3, kIndices, 1);
    if (g_stateCache.heldDraws == held) g_log.push_back("poly " + std::to_string(id) + (blend != 0 ? " blended" : ""));
  }
  // The blend state is global, and the draws after this one expect to find it as it was.
  g_mini3d.blendEnabled = saved;
}

// With the sky after the world, a lit scene draws its opaque world's draws
// that don't blend, then (when the world has draws that blend) the sky and
// those draws, as they would have blended over the sky drawn first, and the
// foliage after them; without such draws the sky waits for the foliage too.
// Drawn first, the sky is under everything.
TEST_F(PassDrawTest, TheOpaqueWorldsDrawsThatBlendWaitForASkyDrawnAfterTheWorld) {
  struct SCase {
    bool skyAfterWorld;
    bool card;
    std::vector<std::string> steps;
  };
  const std::vector<SCase> cases = {
      {true, true, {"poly 1", "poly 2", "layers 7 far", "poly 2 blended", "foliage"}},
      {true, false, {"poly 1", "foliage", "layers 7 far"}},
      {false, true, {"sky 7 near", "poly 1", "poly 2", "poly 2 blended", "foliage"}},
  };
  // Setting the operations returns the previous ones, so this call both fetches them and keeps
  // them for the end of the test. The changed copy goes in below.
  SSetDrawOps ops = setSetDrawOps(defaultSetDrawOps());
  SSetDrawOps sky = ops;
  sky.skyBoxEmpty = [] { return false; };
  // Near or far is read at the moment of the call, so the line shows whether the sky was drawn as
  // a far backdrop behind an already drawn world or as the first thing under it.
  sky.renderSkyBox = [](uint32_t group) {
    g_log.push_back("sky " + std::to_string(group) + (g_renderer.farBackdrop != 0 ? " far" : " near"));
  };
  sky.beginSkyBoxGroup = [](uint32_t) { return false; };
  sky.renderSkyBoxLayers = [](uint32_t group) {
    g_log.push_back("layers " + std::to_string(group) + (g_renderer.farBackdrop != 0 ? " far" : " near"));
  };
  setSetDrawOps(sky);
  SPassDrawHooks hooks = passDrawHooks();
  hooks.renderFoliage = [](CDisplayList&, float) { g_log.push_back("foliage"); };
  const SPassDrawHooks savedHooks = setPassDrawHooks(hooks);
  // One room that shows the sky, made visible to the camera in each case below, is what brings the
  // sky into the pass. Its render word 7 comes back as the group number in the expected "sky 7"
  // and "layers 7".
  gPortalSet->allocMemory(1);
  gPortalSet->getRoom(0)->showsSky = 1;
  gPortalSet->getRoom(0)->skyRenderWord = 7;
  for (const SCase& c : cases) {
    g_viewSwitches.skyAfterWorld = c.skyAfterWorld;
    // addItem appends to the list, so without the reset the items of earlier cases would be
    // counted in. The reset also means that the pass has to be built anew each time.
    g_displayList.reset();
    SViewPass& main = makePass(0, kPassMain);
    main.camera.visibleCount = 1;
    main.camera.visibleRooms[0] = 0;
    addItem(main, kOpaque, 1).draw = drawCard;
    if (c.card) addItem(main, kOpaque, 2).draw = drawCard;
    g_log.clear();
    m_view.renderPass(g_displayList, main);
    EXPECT_EQ(filtered({"poly", "sky", "layers", "foliage"}), c.steps) << c.skyAfterWorld << c.card;
    // The split has to be back at drawing everything after the pass, or later draws would still be
    // held by their blending.
    EXPECT_EQ(g_stateCache.blendSplit, EBlendSplit::kAll);
  }
  gPortalSet->allocMemory(0);
  setPassDrawHooks(savedHooks);
  setSetDrawOps(ops);
}

// ---------------------------------------------------------------- items and lights

TEST_F(PassDrawTest, AmbientOnlyDrawsNoLightPass) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kOpaque, 1);
  addItem(main, kTranslucent, 2);
  addLight(kLightSpot, -1);
  m_view.renderPass(g_displayList, main);
  // Opaque items get their ambient and light draws before the first transparent one. The
  // transparent item is then finished by itself, ambient first and its light right after.
  const std::vector<std::string> lit = {"draw 1 kind 3", "draw 1 kind 4", "draw 2 kind 3", "draw 2 kind 4"};
  EXPECT_EQ(filtered({"draw"}), lit);

  g_log.clear();
  // The list is drawn a second time without being rebuilt; drawing a pass leaves its items and
  // lights in place.
  g_renderingTunables.renderAmbientOnly = true;
  m_view.renderPass(g_displayList, main);
  const std::vector<std::string> ambient = {"draw 1 kind 3", "draw 2 kind 3"};
  EXPECT_EQ(filtered({"draw"}), ambient);
}

TEST_F(PassDrawTest, ItemsWithoutDynamicLightsNeverReachALightPass) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kOpaque | kEntryNoDynamicLights, 1);
  addItem(main, kTranslucent | kEntryNoDynamicLights, 2);
  addItem(main, kOpaque, 3);
  addLight(kLightSpot, -1);
  addLight(kLightOmni, -1);
  m_view.renderPass(g_displayList, main);
  // Item 3 is drawn once for each of the two lights, which shows that both passes ran. Items 1 and
  // 2 carry the flag and get only their ambient draw, in the opaque and the transparent loop
  // alike.
  const std::vector<std::string> expected = {"draw 1 kind 3", "draw 3 kind 3", "draw 3 kind 4",
                                             "draw 3 kind 4", "draw 2 kind 3"};
  EXPECT_EQ(filtered({"draw"}), expected);
}

TEST_F(PassDrawTest, LightsWithAnIdLightOnlyTheirItems) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kOpaque, 5);
  addItem(main, kOpaque, 6);
  addLight(kLightSpot, -1, 5);
  m_view.renderPass(g_displayList, main);
  const std::vector<std::string> matched = {"draw 5 kind 3", "draw 6 kind 3", "draw 5 kind 4"};
  EXPECT_EQ(filtered({"draw"}), matched);

  g_log.clear();
  // A light id of 0 matches every item. Changing the record in place is enough, because the next
  // renderPass reads it again.
  g_displayList.lights[0].info.id = 0;
  m_view.renderPass(g_displayList, main);
  const std::vector<std::string> all = {"draw 5 kind 3", "draw 6 kind 3", "draw 5 kind 4", "draw 6 kind 4"};
  EXPECT_EQ(filtered({"draw"}), all);
}

// An item, a light and whether the light should pass the item over. lightSet and lightActor are
// the light's switches for set items and for all others.
struct SSkipCase {
  uint32_t itemFlags;
  uint32_t itemId;
  uint32_t lightId;
  bool projector;
  uint32_t lightSet;
  uint32_t lightActor;
  bool outsideVolume;
  bool skips;
};

TEST_F(PassDrawTest, LightSkipsItemsByIdSwitchesReceiversAndVolume) {
  // Each row differs from one that is lit in a single condition. Item 6 is skipped by a light with
  // id 5 but lit by one with id 0. For a projector the receiver flag decides and the ids don't
  // count. An item with kEntrySet looks only at lightSet, one without it only at lightActor.
  const SSkipCase cases[] = {
      {kOpaque, 5, 5, false, 1, 1, false, false},
      {kOpaque, 6, 5, false, 1, 1, false, true},
      {kOpaque, 6, 0, false, 1, 1, false, false},
      {kOpaque, 6, 5, true, 1, 1, false, true},  // projector: needs 0x1000, id not checked
      {kOpaque | kEntryProjectorReceiver, 6, 5, true, 1, 1, false, false},
      {kOpaque | kEntrySet, 0, 0, false, 0, 1, false, true},
      {kOpaque | kEntrySet, 0, 0, false, 1, 0, false, false},
      {kOpaque, 0, 0, false, 1, 0, false, true},
      {kOpaque, 0, 0, false, 1, 1, true, true},
  };
  for (const SSkipCase& c : cases) {
    SDisplayListEntry item = {};
    item.flags = c.itemFlags;
    item.id = c.itemId;
    // The light's box reaches 10 units from the origin. At x = 500 with radius 1 the sphere ends
    // at 499, well outside; at the origin it lies wholly inside.
    item.centre = c.outsideVolume ? CVector(500.0f, 0.0f, 0.0f) : CVector(0.0f, 0.0f, 0.0f);
    item.radius = 1.0f;
    SDisplayListLight record;
    record.info.id = c.lightId;
    record.info.projectorFlag = c.projector ? 1 : 0;
    record.info.lightSetFlag = c.lightSet;
    record.info.lightActorFlag = c.lightActor;
    record.volume.setFromBox(CBoundingBox(CVector(-10, -10, -10), CVector(10, 10, 10)));
    EXPECT_EQ(CBaseView::lightSkipsItem(item, record), c.skips)
        << "flags " << c.itemFlags << " ids " << c.itemId << "/" << c.lightId;
  }
}

TEST_F(PassDrawTest, ProjectorLightsOnlyTheFramesReceivers) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kOpaque | kEntryProjectorReceiver, 1);
  SDisplayListEntry& other = addItem(main, kOpaque | kEntryProjectorReceiver, 2);
  // Both items carry the receiver flag, but only the first is in the frame's receiver list. The
  // flag alone is therefore not enough for a projector's pass: item 2 gets its ambient draw and no
  // kind 14.
  g_projectorReceivers.count = 1;
  g_projectorReceivers.items[0] = main.items[0];
  (void)other;
  addLight(kLightSpot, 1, 0, true);
  m_view.renderPass(g_displayList, main);
  const std::vector<std::string> expected = {"draw 1 kind 3", "draw 2 kind 3", "draw 1 kind 14"};
  EXPECT_EQ(filtered({"draw"}), expected);
}

TEST_F(PassDrawTest, RefractiveItemsCopyTheBackBufferOnlyOnTheBackBuffer) {
  SViewPass& main = makePass(0, kPassMain);
  addItem(main, kTranslucent | kEntryRefractive, 1);
  addItem(main, kTranslucent | kEntryRefractive | kEntryRefractionPrePass, 2);
  addItem(main, kTranslucent, 3);
  m_view.renderPass(g_displayList, main);
  // Each refractive item takes its own copy just before it is drawn, so the second one's copy
  // already contains the first. Item 2's additional draw (kind 13) comes between its copy and its
  // normal draw; item 3 does not refract and copies nothing.
  const std::vector<std::string> expected = {"copyBackBuffer 0", "draw 1 kind 3", "copyBackBuffer 0",
                                             "draw 2 kind 13",   "draw 2 kind 3", "draw 3 kind 3"};
  EXPECT_EQ(filtered({"copyBackBuffer", "draw"}), expected);
  // The copy happens outside the scene: it is ended just before.
  for (size_t i = 1; i < g_log.size(); ++i) {
    if (g_log[i].rfind("copyBackBuffer", 0) == 0) {
      EXPECT_EQ(g_log[i - 1], "endScene");
    }
  }

  // Inside a texture pass nothing is copied.
  g_log.clear();
  SViewPass& refraction = makePass(1, kPassWaterRefraction);
  addItem(refraction, kTranslucent | kEntryRefractive, 4);
  m_view.renderPass(g_displayList, refraction);
  EXPECT_EQ(filtered({"copyBackBuffer"}).size(), 0u);
  const std::vector<std::string> drawn = {"draw 4 kind 3"};
  EXPECT_EQ(filtered({"draw"}), drawn);
}

// ---------------------------------------------------------------- blur

std::vector<float> g_blurOffsets;
// Globals again because the lambda that fills them cannot capture.
std::vector<float> g_blurWeights;

// What the default foliage-shadow hook hands the foliage layer.
const float* g_treeTrapezoid = nullptr;
// Five floats for each slab: the normal's x, y and z, then its min and max.
std::vector<float> g_treeSlabs;
float g_treeAngles[2] = {};

TEST_F(PassDrawTest, TreeCastersGoThroughTheMapsTransformAndItsCasterVolume) {
  const SFoliageHooks saved = g_foliageHooks;
  g_foliageHooks.renderFoliageShadows = [](const float* trapezoid, const float* angles, const float* slabs,
                                           int32_t count) {
    // Only the pointer is kept, as the test compares addresses: the hook has to hand over the
    // light's own shadowTransform and not a copy. The slabs and angles are copied, so that their
    // values can be checked after the call has returned.
    g_treeTrapezoid = trapezoid;
    g_treeSlabs.assign(slabs, slabs + 5 * count);
    std::memcpy(g_treeAngles, angles, sizeof(g_treeAngles));
  };
  SDisplayListLight record = {};
  record.info.reset();
  record.info.orient = CEulerAngles(0.5f, 1.5f, 0.0f);
  SCullSlabList volume;
  volume.setFromBox(CBoundingBox(CVector(-1, -2, -3), CVector(4, 5, 6)));
  defaultPassDrawHooks().renderFoliageShadows(record, volume);
  // Put back before the first check, because a failing ASSERT leaves the test at once and would
  // skip a later restore.
  g_foliageHooks = saved;
  // The same transform the map's other casters go through after the camera.
  EXPECT_EQ(g_treeTrapezoid, record.info.shadowTransform);
  EXPECT_EQ(g_treeAngles[0], 0.5f);
  EXPECT_EQ(g_treeAngles[1], 1.5f);
  ASSERT_EQ(g_treeSlabs.size(), 5u * volume.count);
  for (uint32_t i = 0; i < volume.count; ++i) {
    const SCullSlab& slab = volume.slabs[i];
    const std::vector<float> expected = {slab.normal.x, slab.normal.y, slab.normal.z, slab.min, slab.max};
    EXPECT_EQ(std::vector<float>(g_treeSlabs.begin() + 5 * i, g_treeSlabs.begin() + 5 * i + 5), expected) << i;
  }
}

TEST_F(PassDrawTest, BlurKernelHasThirteenNormalisedGaussianTaps) {
  // Takes the place of the logging entry, so constants are not logged in this test. It still
  // passes on through g_real, and TearDown removes it with the loggers.
  g_rendererTable.APIDLLsetShaderConstant = [](int32_t id, const float* values, int32_t count) {
    if (id == kConstantBlurOffsets) g_blurOffsets.assign(values, values + count);
    if (id == kConstantBlurWeights) g_blurWeights.assign(values, values + count);
    return g_real.APIDLLsetShaderConstant(id, values, count);
  };
  CBaseView::computeBlurKernel(640.0f, 480.0f, 2.0f, 1.0f);
  // The constant has room for 16 taps of four floats. The 13 taps fill the first 52, and the last
  // 12 have to be zero, as checked at the end.
  ASSERT_EQ(g_blurOffsets.size(), 64u);
  ASSERT_EQ(g_blurWeights.size(), 64u);
  // The taps by hand: rows dy = -2..2, in each dx = -2..2 with |dx| + |dy| <= 2.
  const int32_t taps[13][2] = {{-2, 0},  {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                               {0, 1},   {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
  // Weights are exp(-r^2 / 2) over their sum (the Gaussian's factor cancels),
  // times the weight scale: 4 e^0 + ... summed by hand below.
  const float e1 = std::exp(-0.5f);
  const float e2 = std::exp(-1.0f);
  const float e4 = std::exp(-2.0f);
  // Counts the taps by squared distance: one at 0, four at 1, four diagonals at 2 and four at 4,
  // thirteen in all. The sum is about 5.439.
  const float sum = 1.0f + 4.0f * e1 + 4.0f * e2 + 4.0f * e4;
  float total = 0.0f;
  for (int32_t i = 0; i < 13; ++i) {
    const int32_t dy = taps[i][0];
    const int32_t dx = taps[i][1];
    // The row offset is divided by the width and goes into the first component, the column offset
    // by the height into the second. Tap 1, (-1, -1), gives -1/640 and -1/480.
    EXPECT_FLOAT_EQ(g_blurOffsets[i * 4 + 0], static_cast<float>(dy) / 640.0f) << "tap " << i;
    EXPECT_FLOAT_EQ(g_blurOffsets[i * 4 + 1], static_cast<float>(dx) / 480.0f) << "tap " << i;
    EXPECT_EQ(g_blurOffsets[i * 4 + 2], 0.0f);
    EXPECT_EQ(g_blurOffsets[i * 4 + 3], 0.0f);
    const float r2 = static_cast<float>(dx * dx + dy * dy);
    // With |dx| + |dy| <= 2 the squared distance can only be 0, 1, 2 or 4, so the last branch
    // stands for 4 alone.
    const float e = r2 == 0.0f ? 1.0f : r2 == 1.0f ? e1 : r2 == 2.0f ? e2 : e4;
    // All four channels carry the same weight. The centre tap gets 2 / 5.439 = 0.3677, and since
    // the weights are normalised before scaling, all thirteen add up to the scale of 2.
    for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(g_blurWeights[i * 4 + c], 2.0f * e / sum, 1e-6f);
    total += g_blurWeights[i * 4];
  }
  EXPECT_NEAR(total, 2.0f, 1e-5f);
  for (size_t i = 13 * 4; i < 64; ++i) {
    EXPECT_EQ(g_blurOffsets[i], 0.0f);
    EXPECT_EQ(g_blurWeights[i], 0.0f);
  }
}

}  // namespace
