// The forest on the OpenGL device: ms per frame for 1,000 to 20,000 of the
// content builder's three trees drawn from a camera moving through them
// (near trees in 3D, far ones as billboards), beside a bare OpenGL loop
// drawing the same triangles with the same textures in the same run
// (ratio): the frame half way along the path is captured as the device
// draws it (sys/d3d9/draw_capture.h) and replayed each frame straight
// (runBareGlReplay). Also ms to read the tree-instance file (with the three
// trees computed). A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_forest_draw [--strips] [trees ...]
// --strips adds the older bare figure: as many untextured strips of as
// many triangles from static buffers; tree counts replace 1,000, 5,000 and
// 20,000.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_geometry_device.h"
#include "foliage/foliage_shader_files.h"
#include "foliage/forest.h"
#include "foliage_writer/foliage_effect_files.h"
#include "foliage_writer/forest_files.h"
#include "sys/d3d9/draw_capture.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"
#include "treekit_writer/sample_trees.h"
#include "treekit_writer/treekit_writer.h"

namespace {

// Writes sample trees, effects and wind into a temporary folder, then gives each tree count its
// own run on a fresh device. runForest scatters the trees, loads them through CForest, times a
// moving camera, captures the middle frame and times that frame again with a still camera. The
// capture travels back in SResult and main replays it through bare OpenGL after the forest's
// device has been released. The files and the shader preload have to be in place before the first
// run, and paths are relative to the temporary folder.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 300;
constexpr int32_t kSameFrames = 60;
constexpr float kSide = 3000.0f;

void writeFile(const std::string& path, const void* data, size_t size) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A plain name such as "wind.ini" has an empty parent, which is not a folder that can be
  // created.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
// Writes the characters alone, without a terminating zero.
void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, bytes.data(), bytes.size());
}

// A left-handed camera for row vectors at p looking along (fx, 0, fz).
void camera(const float p[3], float fx, float fz, float view[16], float projection[16]) {
  const float length = std::sqrt(fx * fx + fz * fz);
  const float f[3] = {fx / length, 0.0f, fz / length};
  const float u[3] = {0.0f, 1.0f, 0.0f};
  // This is up cross forward. Looking along +x gives a right vector of (0, 0, -1), as a
  // left-handed system needs.
  const float r[3] = {f[2], 0.0f, -f[0]};
  for (int32_t i = 0; i < 16; ++i) view[i] = projection[i] = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    view[i * 4 + 0] = r[i];
    view[i * 4 + 1] = u[i];
    view[i * 4 + 2] = f[i];
  }
  // With row vectors the translation sits in the last row: the camera position projected on each
  // axis and negated, so the camera itself maps to the origin.
  view[12] = -(p[0] * r[0] + p[1] * r[1] + p[2] * r[2]);
  view[13] = -(p[0] * u[0] + p[1] * u[1] + p[2] * u[2]);
  view[14] = -(p[0] * f[0] + p[1] * f[1] + p[2] * f[2]);
  view[15] = 1.0f;
  const float zn = 1.0f;
  const float zf = 3000.0f;
  // 57.29578 turns degrees into radians. Half of 60 degrees gives ys of about 1.732, and the x
  // scale becomes 1.732 * 480 / 640, about 1.299. Field of view, near and far must agree with the
  // setPerspective call in runForest.
  const float ys = 1.0f / std::tan(0.5f * 60.0f / 57.29578f);
  projection[0] = ys * kHeight / kWidth;
  projection[5] = ys;
  // Depth after the divide by w runs from 0 at zn to 1 at zf: z = 1 gives 0, and z = 3000 gives
  // 3000 / 3000.
  projection[10] = zf / (zf - zn);
  projection[11] = 1.0f;
  projection[14] = -zn * zf / (zf - zn);
}

struct SResult {
  double loadMs = 0.0;
  double frameMs = 0.0;
  double sameFrameMs = 0.0;  ///< the captured frame drawn again
  double drawsPerFrame = 0.0;
  double trianglesPerFrame = 0.0;
  double billboardsPerFrame = 0.0;
  SCapturedFrame captured;  ///< the frame half way along
};

// Returns false if the device or the forest cannot be set up. The result is complete only when it
// returns true.
bool runForest(int32_t trees, SResult& result) {
  std::vector<STreeLine> lines(3);
  const char* names[3] = {"conifer.akt", "broadleaf.akt", "bush.akt"};
  for (int32_t i = 0; i < 3; ++i) lines[i].modelFile = names[i];
  // The fixed seed gives the same forest on each run, and a larger count begins with the same
  // trees as a smaller one.
  uint32_t state = 777u;
  auto next = [&state] {
    // Unsigned arithmetic wraps by definition. The top 24 bits fit a float exactly and give a
    // value from 0 up to but not including 1; the first is about 0.537, which places the first
    // tree at x of about 112.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int32_t i = 0; i < trees; ++i) {
    STreePlacement placement;
    placement.x = (next() - 0.5f) * kSide;
    placement.z = (next() - 0.5f) * kSide;
    placement.rotation = next() * 6.28f;
    placement.scale = 0.75f + next() * 0.5f;
    // Trees are dealt to the three models in turn, so 1,000 trees split into 334, 333 and 333.
    lines[static_cast<size_t>(i % 3)].placements.push_back(placement);
  }
  // Replaces the file of the previous count, so it has to be written before loadInstances reads
  // it.
  writeFile("set/set.akf", writeTreeInstanceFile(lines));

  IRenderSystem* system = createGlRenderSystem(32);
  if (system == nullptr) return false;
  SPresentParams params = {};
  params.backBufferWidth = kWidth;
  params.backBufferHeight = kHeight;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  params.enableAutoDepthStencil = 1;
  params.autoDepthStencilFormat = kFmtD24S8;
  IRenderDevice* device = nullptr;
  if (system->createDevice(0, nullptr, 0, &params, &device) != kResultOk) return false;
  CFoliageGeometryDevice geometry;
  // The device, geometry and lock hooks are globals, set before the forest is created and used.
  // The forest lives in the inner scope so that it is destroyed before the two device pointers are
  // cleared and the device is released.
  setFoliageDevice(device);
  setArbGeometryDevice(&geometry);
  g_forestLockHook = [] {};
  g_forestUnlockHook = [] {};
  {
    CForest forest;
    forest.loadWind("wind.ini");
    const auto loadStart = std::chrono::steady_clock::now();
    const bool loaded = forest.loadInstances("set\\", "set.akf", nullptr);
    // Only loadInstances is timed; building the geometry and setting up culling come after the
    // clock has been read.
    result.loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    // Lowest corner, then highest. The x and z limits match the placement range of -1500 to 1500.
    const float box[6] = {-kSide / 2, 0.0f, -kSide / 2, kSide / 2, 100.0f, kSide / 2};
    if (!loaded || !forest.buildGeometry("set\\") || !forest.initCulling(30, 30, box)) {
      std::printf("forest load failed: %s\n", foliageReports().empty() ? "" : foliageReports().back().c_str());
      return false;
    }
    forest.m_cullEngine.m_fNearLod = 180.0f;
    forest.m_cullEngine.m_fFarLod = 700.0f;
    forest.setPerspective(static_cast<float>(kWidth) / kHeight, 60.0f, 1.0f, 3000.0f);
    const float fog[4] = {0.6f, 0.7f, 0.8f, 1.0f};
    forest.setFog(800.0f, 2800.0f, fog);
    IRenderSurface* back = nullptr;
    device->getBackBuffer(0, &back);
    uint64_t draws = 0;
    uint64_t triangles = 0;
    uint64_t billboards = 0;
    // Draws frame f of the path. Everything that moves depends on f alone, so the same f gives the
    // same camera and wind time, which the capture and the repeated frame rely on. Statistics are
    // added to the running totals and then cleared, so each call adds only its own frame.
    auto frame = [&](int32_t f) {
      // Along a line through the forest, turning slowly.
      const float t = static_cast<float>(f) / kFrames;
      // Frame 150 has t = 0.5, which puts the camera at (0, 6, 0) with an angle of 1.5 radians.
      const float position[3] = {-kSide * 0.4f + kSide * 0.8f * t, 6.0f, -200.0f + 400.0f * t};
      const float angle = t * 3.0f;
      float view[16];
      float projection[16];
      camera(position, std::cos(angle), std::sin(angle), view, projection);
      device->clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF99B3CCu, 1.0f, 0);
      device->beginScene();
      forest.setCamera(position, projection, view, false);
      forest.advanceWind(static_cast<float>(f) / 60.0f);
      forest.render(15, false, nullptr);
      device->endScene();
      draws += forest.m_stats.drawCalls;
      triangles += forest.m_stats.triangles;
      billboards += forest.m_stats.billboards;
      forest.m_stats = SForestStatistics{};
    };
    for (int32_t f = 0; f < 20; ++f) frame(f);  // warm: programs link, buffers fill
    // The lambda has counted the warm-up frames too, and they must not enter the averages.
    draws = triangles = billboards = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t f = 0; f < kFrames; ++f) frame(f);
    SLockedRect locked{};
    const SRect one = {0, 0, 1, 1};
    // The lock comes before the clock is read, so the time includes drawing still queued on the
    // card and not just the submission.
    back->lockRect(&locked, &one, kLockReadOnly);  // waits until the card is done
    back->unlockRect();
    result.frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
    result.drawsPerFrame = static_cast<double>(draws) / kFrames;
    result.trianglesPerFrame = static_cast<double>(triangles) / kFrames;
    result.billboardsPerFrame = static_cast<double>(billboards) / kFrames;
    // The frame half way along once more, captured for the bare replay,
    // and then drawn again and again as the replay draws it: the like for
    // like figure beside the moving camera's.
    beginDrawCapture(&result.captured);
    frame(kFrames / 2);
    endDrawCapture();
    const auto sameStart = std::chrono::steady_clock::now();
    // Camera and wind stay at frame 150, with a wind time of 2.5 seconds.
    for (int32_t f = 0; f < kSameFrames; ++f) frame(kFrames / 2);
    back->lockRect(&locked, &one, kLockReadOnly);
    back->unlockRect();
    result.sameFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sameStart).count() /
        kSameFrames;
    // The back buffer reference is given up before the device that supplied it.
    back->release();
  }
  setArbGeometryDevice(nullptr);
  setFoliageDevice(nullptr);
  device->release();
  system->release();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool strips = false;
  std::vector<int32_t> counts;
  for (int32_t a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--strips") == 0) {
      // Tested before the number, since atoi turns the flag into 0. Other arguments that do not
      // give a positive number are passed over.
      strips = true;
    } else if (std::atoi(argv[a]) > 0) {
      counts.push_back(std::atoi(argv[a]));
    }
  }
  if (counts.empty()) counts = {1000, 5000, 20000};
  // The last argument of 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char folder[] = "/tmp/bench_forest.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  // Relative paths now lead to the new folder, so lookups cached before the change no longer hold.
  invalidateDiskPathCache();
  for (const auto& file : foliage_writer::foliageEffectFiles()) writeFile("fx/FoliageShaders/" + file.name, file.text);
  const treekit_writer::STreeFile trees[3] = {treekit_writer::sampleConifer(), treekit_writer::sampleBroadleaf(),
                                              treekit_writer::sampleBush()};
  // The order matches the trees array above, and the names must stay the same as those in
  // runForest, which refers to the models by file name.
  const char* names[3] = {"conifer.akt", "broadleaf.akt", "bush.akt"};
  for (int32_t i = 0; i < 3; ++i) {
    writeFile(std::string("set/") + names[i], treekit_writer::writeTree(trees[i]));
  }
  writeFile(std::string("set/") + treekit_writer::kCompositeLeafMap, treekit_writer::compositeLeafTga());
  writeFile("wind.ini", treekit_writer::writeWind(treekit_writer::sampleWind()));
  // Comes after the effect files are written and before the first forest is created.
  shaderFilesPreloader().preload();

  std::printf("forest of the builder's three trees, %d x %d, %d frames from a moving camera\n", kWidth, kHeight,
              kFrames);
  std::printf("bare: the frame half way along captured and replayed straight (same triangles, same textures)\n");
  std::printf("forest ms: the moving camera; same ms: the captured frame drawn again (ratio: same / bare)\n");
  std::printf("%7s %9s %8s %10s %9s %10s %8s %10s %9s %10s %7s%s\n", "trees", "load ms", "draws", "triangles",
              "billbds", "cap draws", "cap tex", "forest ms", "same ms", "bare ms", "ratio",
              strips ? "  strips ms  ratio" : "");
  for (int32_t count : counts) {
    SResult result;
    if (!runForest(count, result)) {
      std::printf("no OpenGL device or forest\n");
      return 1;
    }
    SBareGlReplay replay = {&result.captured, kFrames, kWidth, kHeight, false};
    const double bareSeconds = runBareGlReplay(replay);
    // The replay draws kFrames frames, so its seconds are divided by the same count. A time that
    // is not positive becomes 0, and the ratio then prints as 0 instead of dividing by it.
    const double bareMs = bareSeconds > 0 ? bareSeconds * 1000.0 / kFrames : 0.0;
    std::printf("%7d %9.1f %8.0f %10.0f %9.0f %10llu %8zu %10.3f %9.3f %10.3f %7.2f", count, result.loadMs,
                result.drawsPerFrame, result.trianglesPerFrame, result.billboardsPerFrame,
                static_cast<unsigned long long>(capturedDrawCount(result.captured)), result.captured.textures.size(),
                result.frameMs, result.sameFrameMs, bareMs, bareMs > 0 ? result.sameFrameMs / bareMs : 0.0);
    if (strips) {
      // The averages are rounded to whole numbers and kept at 1 or more, which also protects the
      // division below. 12.6 draws become 13, and 50,000 triangles over 13 draws become 3,846
      // each.
      const int32_t drawsPerFrame = std::max(1, static_cast<int32_t>(result.drawsPerFrame + 0.5));
      const int32_t trianglesPerDraw =
          std::max(1, static_cast<int32_t>(result.trianglesPerFrame / drawsPerFrame + 0.5));
      SBareGlWorkload bare = {kFrames, drawsPerFrame, trianglesPerDraw, false, false, kWidth, kHeight};
      const double stripSeconds = runBareGlLoop(bare);
      const double stripMs = stripSeconds > 0 ? stripSeconds * 1000.0 / kFrames : 0.0;
      // This ratio uses the moving camera's time, unlike the replay ratio, which uses the repeated
      // frame.
      std::printf("  %9.3f %6.2f", stripMs, stripMs > 0 ? result.frameMs / stripMs : 0.0);
    }
    std::printf("\n");
    // A row shows as soon as it is done, even if a later count takes long or fails.
    std::fflush(stdout);
  }
  shaderFilesPreloader().release();
  std::error_code ignored;
  // The error code form does not throw when the folder cannot be removed, so a failed clean-up
  // leaves the exit status at 0.
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
