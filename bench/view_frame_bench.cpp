// View frame benchmark, a plain program that prints
//   - ms per frame (CBaseView::buildDisplayList, CBaseView::render, present)
//     of the first level's set with its shadow-casting spot light on the
//     OpenGL device, beside a bare OpenGL loop drawing as many draws of as
//     many triangles (the frame's mean) with as many target switches (one
//     off-screen target per pass besides the main one, bound, cleared and
//     drawn into) in the same run, and their ratio;
//   - ms per CBaseView::buildDisplayList + CBaseView::render of a reference
//     scene on the recording device (the device records every call and draws nothing):
// the two-room test set with water, 2048 display-list entries (the set's
// entry and 2047 actors, a quarter of them translucent, the others opaque
// shadow casters), 128 lights (8 shadow-casting spot lights for the eight
// 2D maps, 4 shadow-casting point lights for the four cube maps, the rest
// without shadows), three mirrors, both water passes and the depth copy.
// The actors' draw functions draw nothing: the figure is the view's own
// work (passes, culling, sorting, contexts, constants, set drawing) and the
// device calls it makes.
// Run by hand on SDL's offscreen driver (Mesa):
//   SDL_VIDEODRIVER=offscreen build/bench/bench_view_frame

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_graphics.h"
#include "first_level_set.h"

#include "actors/actor_base.h"
#include "actors/actor_collision.h"
#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "render/render_packet.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "render_fixtures/stock_content.h"
#include "scene/display_list.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/recording_device.h"
#include "view/base_view.h"
#include "view/mirror_gizmo.h"
#include "view/set_draw.h"
#include "world/light_list.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/water.h"

namespace {

using Clock = std::chrono::steady_clock;

int32_t s_benchVersion = 1;
CEntityClassType s_benchActorClass("CViewBenchActor", nullptr, &s_benchVersion, 1, &g_entityClass_CActorBase, 0);

/// An always-drawn actor that records its box with the given flags.
class CBenchActor : public CActorBase {
 public:
  CBenchActor(const CVector& position, uint32_t entryFlags) : m_entryFlags(entryFlags) {
    moveTo(&position, nullptr);
    setBounds(CBoundingBox(CVector(-0.2f, -0.2f, -0.2f), CVector(0.2f, 0.2f, 0.2f)));
    setFlags(getFlags() | kActorFlagAlwaysDrawn | kActorFlagAlwaysVisible);
  }
  CEntityClassType* getClassType() const override { return &s_benchActorClass; }
  int32_t addToDisplayList(IDisplayList* list) override {
    return addBoundsToDisplayList(list, m_entryFlags, 0, nullptr, false);
  }
  void drawGizmo(void*, void*) override {}

 private:
  uint32_t m_entryFlags;
};

CActorBase* g_firstActor = nullptr;

bool startRecordingDrawing() {
  installRecordingRenderSystem();
  clearRendererTable();
  resetRendererState();
  resetRenderStateCache();
  g_renderHooks = {};
  rendererWindow = nullptr;
  rendererAdapter = 0;
  displayMode = 1;
  screenWidth = 640;
  screenHeight = 480;
  CMini3D::resetRenderState();
  CMini3D::init();
  CMini3D::clearMaterialVariables();
  String error;
  if (!startRenderer(reinterpret_cast<HWND>(0x100), &error)) {
    std::fprintf(stderr, "renderer: %s\n", error.c_str());
    return false;
  }
  g_mini3d.deviceReady = 1;
  CMini3D::initRenderStates();
  CRenderPacket::allocPacketMemory();
  return true;
}

// The game's render targets: four render textures (the last the screen
// copy, width x height), the mirrors' three when asked, the water's two; 8
// shadow maps and 4 cubes.
void defineRenderTargets(int32_t width, int32_t height, bool mirrors) {
  renderTargetConfig = {};
  renderTargetConfig.renderTextureCount = 4;
  for (int32_t i = 0; i < 3; ++i) {
    renderTargetConfig.renderTextureSize[i][0] = 256;
    renderTargetConfig.renderTextureSize[i][1] = 256;
  }
  renderTargetConfig.renderTextureSize[3][0] = width;
  renderTargetConfig.renderTextureSize[3][1] = height;
  if (mirrors) CMirrorGizmo::reserveRenderTextures();
  CBaseView::reserveRenderTextures();
  renderTargetConfig.shadowMapCount = 8;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t size = i < 3 ? 1024 : 128;
    renderTargetConfig.shadowMapSize[i][0] = size;
    renderTargetConfig.shadowMapSize[i][1] = size;
  }
  renderTargetConfig.shadowCubeMapCount = 4;
  const int32_t edges[4] = {1024, 512, 512, 512};
  for (int32_t i = 0; i < 4; ++i) renderTargetConfig.shadowCubeMapEdge[i] = edges[i];
  APIDLLallocRenderTargets();
  g_viewSwitches.screenCopyTexture = 3;
  g_viewSwitches.depthRenderTexture = 2;
}

// 128 lights over the two rooms (0..20 along x, 0..10 up, 0..10 deep).
void addLights() {
  static CLightList lights;
  lights.init();
  for (int32_t i = 0; i < 128; ++i) {
    const float a = 0.37f * static_cast<float>(i);
    const CVector p(10.0f + 8.0f * std::cos(a), 6.0f + 2.0f * std::sin(1.3f * a), 5.0f + 4.0f * std::sin(a));
    if (i < 8) {
      lights.addSpot(p, CEulerAngles(1.2f, a, 0.0f), 28.0f, 30.0f, 0xFFFFFF, nullptr, 0, 0);
      lights.entries[lights.count - 1].castActorShadows = 1;
      lights.entries[lights.count - 1].castSetShadows = 1;
    } else {
      lights.addOmni(p, 6.0f, 0x808080, 0, i < 12 ? 1 : 0, 0);
    }
  }
  // Untextured lights: the recording device has no texture cache to draw from.
  for (int32_t i = 0; i < lights.count; ++i) lights.entries[i].detachTextures();
}

// A file of the working folder ('\\' separators become '/').
void writeLoose(std::string name, const std::vector<uint8_t>& bytes) {
  for (char& c : name) c = c == '\\' ? '/' : c;
  writeTestFile(name, bytes);
}

struct SGlFrame {
  double ms = 0.0;
  int32_t draws = 0;
  int32_t faces = 0;
  int32_t targets = 0;
};

constexpr int32_t kGlWidth = 640;
constexpr int32_t kGlHeight = 480;
constexpr int32_t kGlFrames = 60;

// The first level's set on the OpenGL device, from the game's start point.
bool runFirstLevelFrames(SGlFrame& out) {
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    writeLoose(file.name, file.bytes);
  }
  for (const render_fixtures::SContentFile& file : render_fixtures::defaultLightTextureFiles()) {
    writeLoose(file.name, file.bytes);
  }
  for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
    writeLoose(file.name, file.bytes);
  }
  for (const auto& [name, bytes] : firstLevelSetMaterials()) writeLoose(name, bytes);
  for (const auto& [name, bytes] : firstLevelSetTextures()) writeLoose(name, bytes);
  if (!startBenchGraphics(kGlWidth, kGlHeight)) return false;
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  CBasicLightInfo::cacheDefaultTextures(nullptr);
  String error;
  if (!loadDescription(makeFirstLevelSet(), error)) {
    std::fprintf(stderr, "first level set: %s\n", error.c_str());
    return false;
  }
  CStrList missing;
  if (!gPortalSet->cacheResources(missing, error)) {
    // As in the game, a missing resource is reported and the level goes on.
    for (int32_t i = 0; i < missing.getCount(); ++i) std::fprintf(stderr, "missing %s\n", missing.get(i));
  }
  defineRenderTargets(kGlWidth, kGlHeight, false);

  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, static_cast<float>(kGlWidth), static_cast<float>(kGlHeight));
  view.setCamera(CVector(0.0f, 6.0f, 0.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
  CDisplayList& list = g_displayList;
  // The drawing layer's counts start again at every present.
  uint64_t draws = 0;
  uint64_t faces = 0;
  auto frame = [&] {
    view.buildDisplayList(list);
    view.render(list);
    CMini3D::endScene();
    draws += g_mini3d.renderStats.drawCalls;
    faces += g_mini3d.renderStats.faces;
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  };
  for (int32_t i = 0; i < 5; ++i) frame();
  draws = 0;
  faces = 0;
  const auto start = Clock::now();
  for (int32_t i = 0; i < kGlFrames; ++i) frame();
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kGlFrames;
  out.draws = static_cast<int32_t>(draws / kGlFrames);
  out.faces = static_cast<int32_t>(faces / kGlFrames);
  out.targets = static_cast<int32_t>(list.passCount) - 1;
  std::printf("first level frame: %u entries, %u lights, %u passes\n", list.entryCount, list.lightCount,
              list.passCount);

  list.reset();
  gPortalSet->unload();
  APIDLLfreeRenderTargets();
  renderTargetConfig = {};
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  return true;
}

}  // namespace

int main() {
  installEngineServices();
  // OpenGL first, in a working folder of its own; the bare loop needs the
  // engine's device gone.
  char folder[] = "/tmp/view_frame_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  SGlFrame gl;
  if (runFirstLevelFrames(gl) && gl.draws > 0) {
    const int32_t triangles = gl.faces / gl.draws > 0 ? gl.faces / gl.draws : 1;
    SBareGlWorkload bare = {kGlFrames, gl.draws, triangles, false, false, kGlWidth, kGlHeight};
    bare.targetSwitches = gl.targets;
    bare.targetSize = 512;
    const double bareSeconds = runBareGlLoop(bare);
    const double bareMs = bareSeconds > 0.0 ? bareSeconds * 1e3 / kGlFrames : 0.0;
    std::printf("first level with shadows, %dx%d: %d draws (%d triangles), %d target switches a frame\n",
                kGlWidth, kGlHeight, gl.draws, gl.faces, gl.targets);
    std::printf("%-40s %10.3f ms\n", "view build + render + present", gl.ms);
    std::printf("%-40s %10.3f ms\n", "bare OpenGL loop", bareMs);
    std::printf("%-40s %10.2f\n", "ratio view / bare", bareMs > 0.0 ? gl.ms / bareMs : 0.0);
  } else {
    std::printf("first level on OpenGL: no frame drawn\n");
  }
  std::filesystem::remove_all(folder);

  if (!startRecordingDrawing()) return 1;
  String error;
  if (!loadDescription(makeTwoRoomSet(), error)) {
    std::fprintf(stderr, "set: %s\n", error.c_str());
    return 1;
  }
  gWater->surfaceHeight = 1.0f;
  defineRenderTargets(640, 480, true);
  addLights();

  // 2047 actors: the set's own entry makes 2048.
  std::vector<std::unique_ptr<CBenchActor>> actors;
  for (int32_t i = 0; i < 2047; ++i) {
    const float x = 0.5f + static_cast<float>(i % 39) * 0.5f;
    const float y = 1.0f + static_cast<float>((i / 39) % 7) * 1.2f;
    const float z = 0.5f + static_cast<float>(i / 273) * 1.1f;
    const uint32_t flags = i % 4 == 0 ? kEntryTranslucent : (kEntryOpaque | kEntryCastsShadows);
    actors.push_back(std::make_unique<CBenchActor>(CVector(x, y, z), flags));
    actors.back()->appendToGameList(&g_firstActor);
  }
  SSetDrawOps ops = defaultSetDrawOps();
  ops.firstActor = [] { return g_firstActor; };
  setSetDrawOps(ops);

  // Three mirrors on the far wall of the yard, facing the camera.
  CMirrorGizmo::clearMirrorList();
  std::vector<std::unique_ptr<CMirrorGizmo>> mirrors;
  int32_t viewer = 0;
  for (int32_t i = 0; i < 3; ++i) {
    mirrors.push_back(std::make_unique<CMirrorGizmo>());
    CMirrorGizmo* m = mirrors.back().get();
    m->setPosition(CVector(19.5f, 3.0f, 2.0f + 3.0f * static_cast<float>(i)));
    // Normal -x: columns x = (0, 0, 1), y = (0, 1, 0), z = (-1, 0, 0).
    const float columns[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) m->dirMat.m[r][c] = columns[c][r];
    }
    m->addViewer(&viewer);
  }

  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  // In the hall, looking along +x through the doorway into the yard.
  view.setCamera(CVector(2.0f, 4.0f, 5.0f), CEulerAngles(0.0f, 1.5707964f, 0.0f));
  CDisplayList& list = g_displayList;

  auto frame = [&] {
    view.buildDisplayList(list);
    view.render(list);
    CMini3D::endScene();
    CRenderPacket::resetDynamicHeap();
    g_recordingLog.clear();
  };
  for (int32_t i = 0; i < 5; ++i) frame();
  std::printf("reference frame: %u entries, %u lights, %u passes (%u render-target passes)\n",
              list.entryCount, list.lightCount, list.passCount, list.renderTargetPassCount);
  int32_t kinds[9] = {};
  for (uint32_t p = 0; p < list.passCount; ++p) {
    if (list.passes[p].kind < 9) kinds[list.passes[p].kind] += 1;
  }
  std::printf("  main %d, shadow-map %d, mirror %d, depth copy %d, water %d + %d\n", kinds[1], kinds[2],
              kinds[3], kinds[6], kinds[7], kinds[8]);

  const int32_t frames = 200;
  const auto start = Clock::now();
  for (int32_t i = 0; i < frames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
  std::printf("buildDisplayList + render, recording device: %.3f ms per frame\n", ms);

  for (auto& a : actors) a->removeFromGameList();
  CMirrorGizmo::clearMirrorList();
  list.reset();
  gPortalSet->unload();
  return 0;
}
