// The sample splash tried as a new user would: a plain program that writes
// the sample effects into a fresh folder, caches and starts "fx_splash.pyx"
// through the effects manager, runs it 2 s at 60 frames a second on the
// OpenGL device (SDL's offscreen window), drawing each frame through a view's
// display list, prints the particle count every 0.5 s and saves the last
// frame as a binary PPM. The quads' texture "white.tga" is written
// beside the effects. Run by hand:
//   build/bench/trial_splash [folder]   (default /tmp/splash_trial)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/scalar_math.h"
#include "bench_graphics.h"
#include "effect_writer/sample_effects.h"
#include "effects/effect.h"
#include "effects/effects_manager.h"
#include "effects/particle_system.h"
#include "render_fixtures/texture_writer.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kFrames = 120;
constexpr float kDt = 1.0f / 60.0f;

// The back buffer as a binary PPM, row by row, red, green, blue.
bool savePpm(const std::string& path) {
  IRenderTexture* target = g_renderer.masterBackBuffer;
  if (target == nullptr) return false;
  SLockedRect locked = {};
  if (target->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk || locked.bits == nullptr) return false;
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  // The drawing layer's target may hold half floats; those are clamped to
  // 0..1 here (no tone mapping).
  auto byte = [](float v) { return static_cast<char>(static_cast<int32_t>((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f + 0.5f)); };
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (int32_t y = 0; y < kHeight; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < kWidth; ++x) {
      char rgb[3];
      if (desc.format == kFmtA16B16G16R16F) {
        uint16_t h[4];
        std::memcpy(h, row + x * 8, sizeof(h));
        for (int32_t c = 0; c < 3; ++c) rgb[c] = byte(halfToFloat(h[c]));
      } else {
        // 0xAARRGGBB words, little-endian.
        rgb[0] = static_cast<char>(row[x * 4 + 2]);
        rgb[1] = static_cast<char>(row[x * 4 + 1]);
        rgb[2] = static_cast<char>(row[x * 4 + 0]);
      }
      out.write(rgb, 3);
    }
  }
  target->unlockRect(0);
  return static_cast<bool>(out);
}

int32_t particleCount(HEffectInstance handle) {
  CEffect* effect = Pyrolume::findEffect("fx_splash.pyx");
  CEffectInstance* instance = g_pyrolumeManager->getInstance(handle);
  if (effect == nullptr || instance == nullptr) return -1;
  return static_cast<CParticleSystem*>(effect->getModule(0))->getParticleCount(*instance);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp/splash_trial";
  std::filesystem::create_directories(folder + "/fx");
  for (const sample_effects::SFile& file : sample_effects::files()) {
    std::ofstream(folder + "/" + file.path, std::ios::binary) << file.text;
  }
  // The quads' default texture "white.tga" (the sample effects name no
  // other): 4 x 4 opaque white texels.
  std::filesystem::create_directories(folder + "/art");
  {
    render_fixtures::CTextureWriter writer;
    writer.file({3, 4, 4, 0, 0, 0, 0}, std::vector<uint8_t>(4 * 4 * 4, 0xFF));
    std::ofstream(folder + "/art/white.tex", std::ios::binary)
        .write(reinterpret_cast<const char*>(writer.bytes.data()), static_cast<std::streamsize>(writer.bytes.size()));
  }
  std::filesystem::current_path(folder);
  invalidateDiskPathCache();

  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(16);
  CPyrolumeManager::init();
  String error;
  CStrList errors;
  if (!Pyrolume::cacheEffect("fx_splash.pyx", error, errors)) {
    std::printf("cache failed: %s\n", error.c_str());
    return 1;
  }
  // The camera at the origin looks down +z; the splash 8 units ahead,
  // 1.5 below the eye.
  const CVector camera(0.0f, 0.0f, 0.0f);
  const CEulerAngles angles(0.0f, 0.0f, 0.0f);
  const HEffectInstance handle = Pyrolume::startEffectByName("fx_splash.pyx", CVector(0.0f, -1.5f, 8.0f), angles);
  if (handle == 0) {
    std::printf("start failed\n");
    return 1;
  }
  auto list = std::make_unique<CDisplayList>();
  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    Pyrolume::setViewPoint(&camera, &angles);
    Pyrolume::processEffects(kDt, 0);
    list->reset();
    CSceneChunkDisplayList effects(*list);
    Pyrolume::renderEffectsFrom(effects, camera, angles);
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF102040u);
    // Effects draw in the translucent pass, which has the blend switch on.
    g_mini3d.blendEnabled = 1;
    SRenderContext context;
    context.init();
    for (uint32_t i = 0; i < list->entryCount; ++i) {
      context.currentItem = &list->entries[i];
      list->entries[i].draw(&context);
    }
    g_mini3d.blendEnabled = 0;
    CMini3D::endScene();
    if (frame % 30 == 0) {
      std::printf("t = %.1f s: %d particles, %d display-list entries\n", frame * kDt, particleCount(handle),
                  static_cast<int32_t>(list->entryCount));
    }
    if (frame == kFrames) {
      const std::string path = folder + "/splash_last_frame.ppm";
      std::printf("%s %s\n", savePpm(path) ? "saved" : "could not save", path.c_str());
    }
    CMini3D::flip();
  }
  CPyrolumeManager::shutdown();
  CMini3D::freeTextureCache();
  return 0;
}
