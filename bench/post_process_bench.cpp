// Post-processing and device-recovery benchmark, a plain program that prints
//   - ms per post-processing frame at 1280 x 720 on the OpenGL device (the
//     HDR chain, film grain at its default 9 x 7 cells added and subtracted,
//     the colour overlay; no motion blur, fade or underwater pass), beside a
//     bare OpenGL loop doing the same quads, copies and target switches in
//     the same run, and their ratio;
//   - ms per lost-device recovery (release everything, reset, re-create the
//     device objects and reload every texture) with 500 cached 64 x 64
//     textures read from loose files.
// Run by hand on SDL's offscreen driver (Mesa):
//   SDL_VIDEODRIVER=offscreen build/bench/bench_post_process

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/math/random.h"
#include "platform/main_window.h"
#include "render/device_reset.h"
#include "render/device_startup.h"
#include "render/device_textures.h"
#include "render/frame_cycle.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"
#include "view/base_view.h"
#include "view/post_process.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 60;
constexpr int32_t kRecoveryTextures = 500;
constexpr int32_t kRecoveries = 5;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file of the working folder ('\\' separators become '/').
void writeLoose(std::string name, const std::vector<uint8_t>& bytes) {
  for (char& c : name) c = c == '\\' ? '/' : c;
  const std::filesystem::path path(name);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> textureFile(uint32_t seed) {
  std::vector<uint8_t> texels(64 * 64 * 4);
  for (uint8_t& t : texels) t = static_cast<uint8_t>(randomStep(seed) >> 16);
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = 64;
  header.height = 64;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

// ms per post-processing frame; the grid of the grain in cols x rows.
double postProcessFrames(int32_t* cols, int32_t* rows) {
  renderTargetConfig = {};
  renderTargetConfig.renderTextureCount = 1;
  renderTargetConfig.renderTextureSize[0][0] = kWidth;
  renderTargetConfig.renderTextureSize[0][1] = kHeight;
  CPostProcessFx::reserveRenderTextures();
  CMini3D::allocRenderTargets();
  g_viewSwitches.screenCopyTexture = 0;
  g_postProcessTunables = SPostProcessTunables();
  g_postProcessTunables.filmGrain = true;
  *cols = static_cast<int32_t>(8.0f * g_postProcessTunables.grainSize);
  *rows = static_cast<int32_t>(6.0f * g_postProcessTunables.grainSize);
  CPostProcessFx fx;
  auto frame = [&fx]() {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF406080u);
    fx.render();
    CMini3D::endScene();
    CMini3D::flip();
  };
  for (int32_t i = 0; i < 5; ++i) frame();  // programs linked, textures made
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kFrames; ++i) frame();
  // A read-back waits until the card has drawn every frame.
  if (CMini3D::lockFrame() != 0) CMini3D::unlockFrame();
  return secondsSince(start) * 1e3 / kFrames;
}

// ms per recovery with the texture cache holding kRecoveryTextures.
double recoveries() {
  for (int32_t i = 0; i < kRecoveryTextures; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "art/bench/t%03d.tex", i);
    writeLoose(name, textureFile(static_cast<uint32_t>(i + 1)));
  }
  std::vector<STextureRef> refs(kRecoveryTextures);
  for (int32_t i = 0; i < kRecoveryTextures; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "bench\\t%03d.tga", i);
    refs[static_cast<size_t>(i)] = {};
    refs[static_cast<size_t>(i)].setName(name);
    CMini3D::cacheTextureChecked(&refs[static_cast<size_t>(i)]);
  }
  setDeviceObjectsCreatedCallback(reloadTexturesAfterDeviceReset);
  double total = 0.0;
  for (int32_t r = 0; r < kRecoveries; ++r) {
    setGlDeviceLost(true);
    CMini3D::flip();
    setGlDeviceLost(false);
    // The recovery's own 100 ms wait is not its work: it is taken out.
    const auto start = std::chrono::steady_clock::now();
    if (APIDLLrestoreDevice() != 2) {
      std::fprintf(stderr, "recovery %d failed\n", r);
      return -1.0;
    }
    total += secondsSince(start) - 0.1;
  }
  setDeviceObjectsCreatedCallback(nullptr);
  return total * 1e3 / kRecoveries;
}

}  // namespace

int main() {
  installEngineServices();
  char folder[] = "/tmp/post_process_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    writeLoose(file.name, file.bytes);
  }
  setTextureRecoveryHook(makeMissingTexture);  // "grain.tga" is not written here
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(kRecoveryTextures + 64);
  CMini3D::cacheStockTextures();
  int32_t cols = 0;
  int32_t rows = 0;
  const double engineMs = postProcessFrames(&cols, &rows);
  const double recoveryMs = recoveries();
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();

  const SBarePostProcessWorkload bare = {kFrames, kWidth, kHeight, cols, rows};
  const double bareSeconds = runBarePostProcessLoop(bare);
  const double bareMs = bareSeconds > 0.0 ? bareSeconds * 1e3 / kFrames : 0.0;
  std::printf("post-processing at %dx%d: HDR chain, grain %d x %d (twice), overlay\n", kWidth, kHeight, cols,
              rows);
  std::printf("%-40s %10.3f ms\n", "CPostProcessFx::render + present", engineMs);
  std::printf("%-40s %10.3f ms\n", "bare OpenGL loop", bareMs);
  std::printf("%-40s %10.2f\n", "ratio engine / bare", bareMs > 0.0 ? engineMs / bareMs : 0.0);
  std::printf("%-40s %10.3f ms\n", "recovery with 500 textures", recoveryMs);
  std::filesystem::remove_all(folder);
  return 0;
}
