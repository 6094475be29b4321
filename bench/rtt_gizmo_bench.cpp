// Render-to-texture gizmo benchmark, a plain program that prints ms per
// frame (CBaseView::buildDisplayList, CBaseView::render, present) of the
// first level's set on the OpenGL device with no gizmo, then with two
// gizmos whose passes draw the set into the 512 x 512 and the 256 x 256
// gizmo textures, then with none again, all in the same run, and the cost
// of the two passes.
// Run by hand on SDL's offscreen driver (Mesa):
//   SDL_VIDEODRIVER=offscreen build/bench/bench_rtt_gizmo

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_graphics.h"
#include "first_level_set.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "level_actors/rtt_gizmo.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_packet.h"
#include "render_fixtures/stock_content.h"
#include "scene/display_list.h"
#include "services/engine_services.h"
#include "view/base_view.h"
#include "world/light_info.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 60;

class CBenchTarget : public CActor {};

void writeLoose(std::string name, const std::vector<uint8_t>& bytes) {
  for (char& c : name) c = c == '\\' ? '/' : c;
  writeTestFile(name, bytes);
}

// The game's render textures as the bench needs them: three small ones, the
// screen copy, the water's two, then the gizmos' two.
void defineRenderTargets() {
  renderTargetConfig = {};
  // Slots 0 to 3 are counted and filled before the two reserve calls, so the fixed indices set at
  // the end of this function refer to known entries.
  renderTargetConfig.renderTextureCount = 4;
  for (int32_t i = 0; i < 3; ++i) {
    renderTargetConfig.renderTextureSize[i][0] = 256;
    renderTargetConfig.renderTextureSize[i][1] = 256;
  }
  renderTargetConfig.renderTextureSize[3][0] = kWidth;
  renderTargetConfig.renderTextureSize[3][1] = kHeight;
  CBaseView::reserveRenderTextures();
  CRTTGizmoManager::reserveRenderTargets();
  renderTargetConfig.shadowMapCount = 8;
  for (int32_t i = 0; i < 8; ++i) {
    // Maps 0 to 2 get 1024 x 1024, maps 3 to 7 get 128 x 128.
    const int32_t size = i < 3 ? 1024 : 128;
    renderTargetConfig.shadowMapSize[i][0] = size;
    renderTargetConfig.shadowMapSize[i][1] = size;
  }
  renderTargetConfig.shadowCubeMapCount = 4;
  const int32_t edges[4] = {1024, 512, 512, 512};
  for (int32_t i = 0; i < 4; ++i) renderTargetConfig.shadowCubeMapEdge[i] = edges[i];
  APIDLLallocRenderTargets();
  // Both are indices into the table above: 3 is the window-sized slot, 2 the last of the 256 x 256
  // ones.
  g_viewSwitches.screenCopyTexture = 3;
  g_viewSwitches.depthRenderTexture = 2;
}

}  // namespace

int main() {
  installEngineServices();
  // mkdtemp writes the final name over the X's, so this must be a writable array. The path is
  // absolute, so it still names the folder after the chdir into it.
  char folder[] = "/tmp/rtt_gizmo_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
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
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  CBasicLightInfo::cacheDefaultTextures(nullptr);
  String error;
  if (!loadDescription(makeFirstLevelSet(), error)) {
    std::fprintf(stderr, "first level set: %s\n", error.c_str());
    return 1;
  }
  CStrList missing;
  // A missing resource is only reported; the run goes on without it.
  if (!gPortalSet->cacheResources(missing, error)) {
    for (int32_t i = 0; i < missing.getCount(); ++i) std::fprintf(stderr, "missing %s\n", missing.get(i));
  }
  CRTTGizmoManager::reset();
  defineRenderTargets();

  CBaseView view;
  view.setViewportRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
  view.setCamera(CVector(0.0f, 6.0f, 0.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
  CDisplayList& list = g_displayList;
  uint32_t gizmoPasses = 0;
  // Draws one whole frame and recounts its gizmo passes, so gizmoPasses and list.passCount
  // describe the latest frame only. The view, list and counter are captured by reference and must
  // outlive the lambda.
  auto frame = [&] {
    view.buildDisplayList(list);
    view.render(list);
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
    gizmoPasses = 0;
    for (uint32_t p = 0; p < list.passCount; ++p) gizmoPasses += list.passes[p].kind == kPassGizmo ? 1 : 0;
  };
  // Five untimed frames come first, which keeps one-time work after a change in the gizmo set out
  // of the figure. Then 60 frames are timed and averaged: 300 ms in all gives 5 ms per frame.
  auto measure = [&] {
    for (int32_t i = 0; i < 5; ++i) frame();
    const auto start = Clock::now();
    for (int32_t i = 0; i < kFrames; ++i) frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
  };

  const double noneBefore = measure();
  const uint32_t passesWithout = list.passCount;
  // Two gizmos beside the camera, looking the way it looks, each watching
  // a block in front of the camera.
  CBenchTarget block;
  block.setPosition(CVector(0.0f, 6.0f, 8.0f));
  block.setBounds(CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
  block.updateBoundsCentre();
  // Declared after block, so the gizmos, which are given its address, are destroyed before it.
  std::vector<std::unique_ptr<CRTTGizmo>> gizmos;
  for (int32_t i = 0; i < 2; ++i) {
    gizmos.push_back(std::make_unique<CRTTGizmo>());
    CRTTGizmo* g = gizmos.back().get();
    g->setPosition(CVector(i == 0 ? -2.0f : 2.0f, 6.0f, 1.0f));
    g->dirMat.identity();
    g->addTarget(&block);
  }
  const double two = measure();
  // Copied now, since the next measure call overwrites both counters.
  const uint32_t twoPasses = gizmoPasses;
  const uint32_t passesWith = list.passCount;
  gizmos.clear();
  const double noneAfter = measure();
  // Averaging the runs on either side evens out a steady drift. With 10 ms before, 12 ms after and
  // 15 ms with gizmos, the baseline is 11 ms, the cost 4 ms and the ratio 1.36.
  const double none = (noneBefore + noneAfter) * 0.5;

  std::printf("first level set, %dx%d, OpenGL device: %u passes without gizmos, %u with (%u gizmo passes)\n",
              kWidth, kHeight, passesWithout, passesWith, twoPasses);
  std::printf("%-40s %10.3f ms\n", "frame, no gizmo (before)", noneBefore);
  std::printf("%-40s %10.3f ms\n", "frame, no gizmo (after)", noneAfter);
  std::printf("%-40s %10.3f ms\n", "frame, two gizmo passes", two);
  std::printf("%-40s %10.3f ms\n", "two gizmo passes cost", two - none);
  std::printf("%-40s %10.2f\n", "ratio two / none", none > 0.0 ? two / none : 0.0);

  // The display list is a global, so leaving main would not reset it in time; it is emptied before
  // the set it was built from is unloaded. Targets and textures are then freed while the device is
  // still open, and the device closes before the window goes.
  list.reset();
  gPortalSet->unload();
  APIDLLfreeRenderTargets();
  renderTargetConfig = {};
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  std::filesystem::remove_all(folder);
  return 0;
}
