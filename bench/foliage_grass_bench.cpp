// Grass benchmark on the OpenGL device (SDL's offscreen driver on Mesa when
// run headless), a plain program that prints, for M blades (100,000 to
// 1,000,000) scattered over a 400 x 400 foot field:
//   - ms to populate them (boundary shapes, ground query of the base kit,
//     regions) and ms for the whole list load (populate, texture, buffers);
//   - ms per frame of the grass culled and drawn from a camera circling the
//     field (640 x 480, far LOD 250), beside a bare OpenGL loop drawing the
//     same triangles with the same texture in the same run, and their
//     ratio: the frame half way round is captured as the device draws it
//     (sys/d3d9/draw_capture.h: the blades already spread by the effect's
//     vertex shader) and replayed each frame straight (runBareGlReplay).
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_foliage_grass
//   [blades] [--blade-loop]
// --blade-loop adds the older bare figure: the region meshes drawn from a
// copy with the blade expansion in the loop's own vertex shader, every
// frame's own culled list.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foliage/foliage_device.h"
#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_manager.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/grass.h"
#include "foliage_writer/foliage_effect_files.h"
#include "foliage_writer/grass_files.h"
#include "foliage_writer/image_writer.h"
#include "sys/d3d9/draw_capture.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"
#include "treekit/geometry_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 60;
constexpr int32_t kWarmFrames = 3;
constexpr float kField = 400.0f;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void writeFile(const std::string& path, const void* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

// The camera of frame f: on a circle of 120 feet about the field's centre,
// 6 feet up, looking across the centre.
void frameState(int32_t f, SFoliageViewState* state) {
  const float angle = 6.2831853f * static_cast<float>(f) / static_cast<float>(kFrames);
  const float centre = kField * 0.5f;
  float* p = state->cameraPosition;
  p[0] = centre + 120.0f * std::cos(angle);
  p[1] = 6.0f;
  p[2] = centre + 120.0f * std::sin(angle);
  float d[3] = {centre - p[0], -3.0f, centre - p[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float& v : d) v /= length;
  float right[3] = {d[2], 0.0f, -d[0]};
  const float r = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  right[0] /= r;
  right[2] /= r;
  const float up[3] = {d[1] * right[2] - d[2] * right[1], d[2] * right[0] - d[0] * right[2],
                       d[0] * right[1] - d[1] * right[0]};
  const float* axes[3] = {right, up, d};
  for (int32_t column = 0; column < 3; ++column) {
    for (int32_t row = 0; row < 3; ++row) state->view[row * 4 + column] = axes[column][row];
    state->view[12 + column] = -(p[0] * axes[column][0] + p[1] * axes[column][1] + p[2] * axes[column][2]);
    state->view[column * 4 + 3] = 0.0f;
  }
  state->view[15] = 1.0f;
  buildFoliageProjection(1.0f, 1.3333334f, 0.5f, 1000.0f, state->projection);
  state->aspect = 1.3333334f;
  state->fieldOfViewDegrees = foliageFieldOfView(1.3333334f);
  state->fogStart = 200.0f;
  state->fogEnd = 600.0f;
  state->time = 0.05f * static_cast<float>(f);
}

struct SMeshCopy {
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
};

// A region buffer's processor copy woven as the bare loop reads it.
SMeshCopy copyMesh(const CArbTightlyPackedBuffer& buffer) {
  SMeshCopy copy;
  const int32_t count = buffer.VertexCount();
  copy.vertices.resize(static_cast<size_t>(count) * 40);
  for (int32_t v = 0; v < count; ++v) {
    uint8_t* out = copy.vertices.data() + static_cast<size_t>(v) * 40;
    std::memcpy(out, buffer.Positions() + v * 3, 12);
    std::memcpy(out + 12, buffer.Colors() + v * 4, 4);
    std::memcpy(out + 16, buffer.TexCoords(0) + v * 2, 8);
    std::memcpy(out + 24, buffer.TexCoords(1) + v * 4, 16);
  }
  copy.indices.assign(buffer.Indices(), buffer.Indices() + buffer.IndexCount());
  return copy;
}

void multiply(const float* a, const float* b, float* out) {
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
      out[row * 4 + column] = sum;
    }
}

void run(int32_t blades, const std::vector<uint32_t>& texels, bool bladeLoop) {
  // Populate alone: the base kit answers every ground query with 0.
  {
    CGrassKitRT kit;
    const auto start = Clock::now();
    std::fflush(stdout);
    kit.Populate("art\\Grass\\bench\\field.bsf", blades, false, 0.0f);
    const double ms = msSince(start);
    std::printf("\n%d blades: populate %.1f ms (%d blades placed, %d regions)\n", blades, ms, kit.bladeCount(),
                kit.columns() * kit.rows());
  }

  IRenderSystem* system = createGlRenderSystem(32);
  if (system == nullptr) {
    std::printf("no OpenGL render system\n");
    return;
  }
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  IRenderTexture* target = nullptr;
  IRenderSurface* surface = nullptr;
  IRenderSurface* depth = nullptr;
  if (system->createDevice(0, nullptr, 0, &params, &device) != kResultOk ||
      device->createTexture(kWidth, kHeight, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target) !=
          kResultOk ||
      target->getSurfaceLevel(0, &surface) != kResultOk ||
      device->createDepthStencilSurface(kWidth, kHeight, kFmtD24S8, 0, false, &depth) != kResultOk) {
    std::printf("no OpenGL device\n");
    return;
  }
  setFoliageDevice(device);
  CFoliageGeometryDevice geometry;
  setArbGeometryDevice(&geometry);
  shaderFilesPreloader().preload();
  writeFile("art/Grass/bench/bench.txt", "GRS2\nfield.bsf\nnumblades=" + std::to_string(blades) +
                                             "\ntex=blade.tga\nignoreGroundType=1\nmaxdistance=250\n");

  std::vector<SMeshCopy> meshes;
  std::vector<int32_t> drawStarts, drawCounts, drawLists;
  std::vector<float> constants;
  double engineMs = 0.0;
  int64_t bladesDrawn = 0;
  SCapturedFrame captured;
  double sameMs = 0.0;  ///< the captured frame drawn again
  {
    CGrassKitSet grass;
    const auto loadStart = Clock::now();
    if (!grass.Load("art\\Grass\\bench\\", "bench.txt")) {
      std::printf("grass load failed\n");
      return;
    }
    std::printf("%d blades: list load %.1f ms (populate, texture, buffers)\n", blades, msSince(loadStart));
    int32_t regionCount = 0;
    SRegion* regions = grass.definition(0).GetRegions(&regionCount);
    for (int32_t r = 0; r < regionCount; ++r) {
      meshes.push_back(regions[r].buffer != nullptr ? copyMesh(*regions[r].buffer) : SMeshCopy{});
    }
    auto frame = [&](int32_t f, bool record) {
      SFoliageViewState state;
      frameState(f, &state);
      grass.Update(state);
      device->setRenderTarget(0, surface);
      device->setDepthStencilSurface(depth);
      device->setViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
      device->beginScene();
      device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF0000FF, 1.0f, 0);
      grass.Render();
      device->endScene();
      if (!record) return;
      drawStarts.push_back(static_cast<int32_t>(drawLists.size()));
      int32_t draws = 0;
      if (!grass.definition(0).allCulled()) {
        for (int32_t r = 0; r < regionCount; ++r) {
          if (regions[r].culled || regions[r].buffer == nullptr) continue;
          drawLists.push_back(r);
          bladesDrawn += regions[r].blades.count();
          ++draws;
        }
      }
      drawCounts.push_back(draws);
      float viewProjection[16];
      multiply(state.view, state.projection, viewProjection);
      constants.insert(constants.end(), viewProjection, viewProjection + 16);
      const SGrassCamera& camera = CGrassKitRT::camera();
      constants.insert(constants.end(), &camera.unitQuad[0][0], &camera.unitQuad[0][0] + 16);
      constants.push_back(camera.farLod);
      constants.push_back(camera.transition);
      constants.push_back(state.time);
      constants.push_back(0.0f);
    };
    for (int32_t f = 0; f < kWarmFrames; ++f) frame(f, false);
    const auto start = Clock::now();
    for (int32_t f = 0; f < kFrames; ++f) frame(f, true);
    SLockedRect locked;  // waits until the card has drawn everything
    if (surface->lockRect(&locked, nullptr, kLockReadOnly) == kResultOk) surface->unlockRect();
    engineMs = msSince(start) / kFrames;
    // The frame half way round once more, captured for the bare replay.
    beginDrawCapture(&captured);
    frame(kFrames / 2, false);
    endDrawCapture();
    // That frame drawn again and again as the replay draws it: the like
    // for like figure beside the circling camera's.
    const auto sameStart = Clock::now();
    for (int32_t f = 0; f < kFrames; ++f) frame(kFrames / 2, false);
    if (surface->lockRect(&locked, nullptr, kLockReadOnly) == kResultOk) surface->unlockRect();
    sameMs = msSince(sameStart) / kFrames;
  }
  setArbGeometryDevice(nullptr);
  setFoliageDevice(nullptr);
  shaderFilesPreloader().release();
  depth->release();
  surface->release();
  target->release();
  device->release();
  system->release();

  double draws = 0.0;
  for (int32_t count : drawCounts) draws += count;
  SBareGlReplay replay = {&captured, kFrames, kWidth, kHeight, false};
  const double bareMs = runBareGlReplay(replay) * 1000.0 / kFrames;
  std::printf("%d blades: %.0f blades and %.1f draws per frame; engine %.2f ms per frame (circling), "
              "%.2f ms (the frame half way round, again and again: %llu draws, %llu triangles), bare OpenGL "
              "%.2f ms (that frame replayed), ratio %.2f\n",
              blades, static_cast<double>(bladesDrawn) / kFrames, draws / kFrames, engineMs, sameMs,
              static_cast<unsigned long long>(capturedDrawCount(captured)),
              static_cast<unsigned long long>(capturedTriangleCount(captured)), bareMs,
              bareMs > 0.0 ? sameMs / bareMs : 0.0);
  if (bladeLoop) {
    std::vector<SBareGlBladeMesh> bare;
    for (const SMeshCopy& mesh : meshes) {
      bare.push_back({mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size()), mesh.indices.data(),
                      static_cast<uint32_t>(mesh.indices.size())});
    }
    SBareGlBladeWorkload workload = {bare.data(), static_cast<int32_t>(bare.size()), kFrames, drawStarts.data(),
                                     drawCounts.data(), drawLists.data(), constants.data(), texels.data(),
                                     4, 4, kWidth, kHeight};
    const double loopMs = runBareGlBladeLoop(workload) * 1000.0 / kFrames;
    std::printf("%d blades: blade loop %.2f ms per frame, ratio %.2f\n", blades, loopMs,
                loopMs > 0.0 ? engineMs / loopMs : 0.0);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char folder[] = "/tmp/grass_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  for (const auto& file : foliage_writer::foliageEffectFiles()) {
    writeFile("fx/FoliageShaders/" + file.name, file.text);
  }
  std::vector<uint32_t> texels(16);
  for (int32_t i = 0; i < 16; ++i) texels[static_cast<size_t>(i)] = (i % 4 == 0) ? 0x0020C020u : 0xFF30B030u;
  const std::vector<uint8_t> tga = foliage_writer::writeTga(4, 4, texels);
  writeFile("art/Grass/bench/blade.tga", tga.data(), tga.size());
  foliage_writer::SBsfFile field;
  foliage_writer::SBsfShape shape;
  shape.contours.push_back(foliage_writer::bsfSquare(0, 0, kField * 12.0f));
  field.shapes.push_back(shape);
  const std::vector<uint8_t> bsf = foliage_writer::writeBsf(field);
  writeFile("art/Grass/bench/field.bsf", bsf.data(), bsf.size());

  std::vector<int32_t> counts = {100000, 300000, 1000000};
  bool bladeLoop = false;
  for (int32_t a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--blade-loop") == 0) {
      bladeLoop = true;
    } else {
      counts = {std::atoi(argv[a])};
    }
  }
  for (int32_t blades : counts) run(blades, texels, bladeLoop);
  std::filesystem::remove_all(folder);
  return 0;
}
