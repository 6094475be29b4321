// Material selection on the OpenGL device (SDL's offscreen driver on Mesa
// when run headless): nanoseconds per CMaterialGen3::select with the same
// material again and with two materials taking turns; then draws per second
// through CMini3D with the same material every draw and with a material
// change (texture, material id and so shader set) every draw, beside a bare
// OpenGL loop drawing the same quad with the same kind of textures, binding
// one of two per draw and uploading the changed registers, in the same run.
// A plain program that prints two tables. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_material

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "platform/main_window.h"
#include "render/material.h"
#include "render/material_select.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/shader_sets.h"
#include "render/texture_entry.h"
#include "render_fixtures/material_writer.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 30;
constexpr int32_t kDraws = 500;
constexpr int32_t kSelects = 200000;
constexpr int32_t kTextureSide = 64;
constexpr int32_t kTextureLevels = 7;

struct SLitVertex {
  float x, y, z;
  uint32_t reserved, colour, specular;
  float u, v;
};
static_assert(sizeof(SLitVertex) == 32, "the bare loop reads 32-byte lit vertices");

// A few pixels across, so that the software rasteriser's fill does not hide
// the per-draw work (the bare loop draws it as small).
const SLitVertex kQuad[4] = {
    {-0.1f, -0.1f, 5, 0, 0xFFFFFFFF, 0, 0, 0},
    {0.1f, -0.1f, 5, 0, 0xFFFFFFFF, 0, 1, 0},
    {0.1f, 0.1f, 5, 0, 0xFFFFFFFF, 0, 1, 1},
    {-0.1f, 0.1f, 5, 0, 0xFFFFFFFF, 0, 0, 1},
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A 64 x 64 texture with every level, one colour, under a name.
void makeTexture(const char* name, uint32_t colour) {
  STextureRef ref = {};
  ref.setName(name);
  int32_t texels = 0;
  for (int32_t side = kTextureSide; side >= 1; side /= 2) {
    texels += side * side;
  }
  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(texels) * 4));
  for (int32_t i = 0; i < texels; ++i) {
    std::memcpy(pixels + 4 * i, &colour, 4);
  }
  STextureEntry image = {};
  image.format = 3;
  image.width = kTextureSide;
  image.height = kTextureSide;
  image.lastMip = kTextureLevels - 1;
  image.pixels = pixels;
  CMini3D::setTextureFromMemory(&ref, &image);
}

// A material with one texture in stage 0 and a shader value, read from
// its file form and cached as the game does.
bool makeMaterial(CMaterialGen3* material, uint32_t id, const char* texture) {
  render_fixtures::SMaterialDesc desc;
  desc.id = id;
  desc.textures = {{"diffuse", texture, 0, 0, 0, 0, 0}};
  desc.variables = {{"bench_tint", 5, {1.0f, 1.0f, 1.0f, 1.0f}, {}}};
  const std::vector<uint8_t> bytes = render_fixtures::materialFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  material->loadBinary(&stream);
  String error;
  CStrList warnings;
  if (!material->cache(&error, &warnings)) {
    std::fprintf(stderr, "material %u: %s\n", id, error.c_str());
    return false;
  }
  return true;
}

double nanosecondsPerSelect(CMaterialGen3* a, CMaterialGen3* b) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kSelects; ++i) {
    ((i & 1) != 0 ? b : a)->select();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
             .count() /
         kSelects;
}

double timeEngine(CMaterialGen3* a, CMaterialGen3* b) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    for (int32_t d = 0; d < kDraws; ++d) {
      ((d & 1) != 0 ? b : a)->select();
      CMini3D::polyListColored(kQuad, 4, kQuadIndices, 2);
    }
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeBare(EBareGlShaderChange change) {
  const SBareGlShaderWorkload bare = {kFrames,      kDraws, change,  kQuad, sizeof(kQuad),
                                      kQuadIndices, 6,      kWidth, kHeight};
  return runBareGlShaderLoop(bare);
}

double drawsPerSecond(double seconds) {
  return seconds > 0.0 ? kFrames * kDraws / seconds : 0.0;
}

}  // namespace

int main() {
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::setCullMode(2);
  CMini3D::allocTextureCache(64);
  makeTexture("bench_blue.tga", 0xFF2060A0u);
  makeTexture("bench_brown.tga", 0xFFA06020u);
  double selectSame = 0.0;
  double selectChange = 0.0;
  double engineSame = 0.0;
  double engineChange = 0.0;
  {
    CMaterial first;
    CMaterial second;
    if (!makeMaterial(&first, 1, "bench_blue.tga") || !makeMaterial(&second, 2, "bench_brown.tga")) {
      return 1;
    }
    selectSame = nanosecondsPerSelect(&first, &first);
    selectChange = nanosecondsPerSelect(&first, &second);
    engineSame = timeEngine(&first, &first);
    engineChange = timeEngine(&first, &second);
    deselectMaterial();
  }
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  const double bareSame = timeBare(kBareGlSameProgram);
  const double bareChange = timeBare(kBareGlSwitchTexture);

  std::printf("CMaterialGen3::select, %d calls each\n", kSelects);
  std::printf("  %-36s %10.1f ns\n", "same material again", selectSame);
  std::printf("  %-36s %10.1f ns\n", "two materials taking turns", selectChange);
  std::printf("\nDraws per second, %d frames of %d quads (%dx%d)\n", kFrames, kDraws, kWidth,
              kHeight);
  std::printf("  %-36s %12s %12s %8s\n", "workload", "engine", "bare GL", "ratio");
  const struct {
    const char* name;
    double engine;
    double bare;
  } rows[] = {{"same material every draw", engineSame, bareSame},
              {"material change every draw", engineChange, bareChange}};
  for (const auto& row : rows) {
    const double engine = drawsPerSecond(row.engine);
    const double bare = drawsPerSecond(row.bare);
    std::printf("  %-36s %12.0f %12.0f %8.2f\n", row.name, engine, bare,
                bare > 0.0 ? engine / bare : 0.0);
  }
  return 0;
}
