// Shader choice and constant upload per draw on the OpenGL device (SDL's
// offscreen driver on Mesa when run headless): draws per second through
// CMini3D with identical consecutive draws, with a shader-mode change every
// draw and with a constant change every draw, beside a bare OpenGL loop that
// switches the same two programs and uploads the same register ranges in
// the same run; then the same workloads on the recording device, which
// counts device calls and registers uploaded per draw. A plain program that
// prints two tables. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_shaders

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_packet.h"
#include "render/renderer_start.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/recording_device.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 30;
constexpr int32_t kDraws = 500;
// Shader keys of the mode-change workload: "prelit" + "decal" and "prelit"
// + "pprelit2", both drawable with lit vertices.
constexpr uint32_t kKeyA = 0;
constexpr uint32_t kKeyB = 17;

enum EWorkload { kIdentical, kModeChange, kConstantChange, kWorkloads };
const char* const kNames[kWorkloads] = {"identical draws", "shader mode change every draw",
                                        "constant change every draw"};

struct SLitVertex {
  float x, y, z;
  uint32_t reserved, colour, specular;
  float u, v;
};
static_assert(sizeof(SLitVertex) == 32, "the bare loop reads 32-byte lit vertices");

// A few pixels across, so that the software rasteriser's fill does not hide
// the per-draw work; the bare loop draws it with an identity transform,
// where it is as small.
const SLitVertex kQuad[4] = {
    {-0.1f, -0.1f, 5, 0, 0xFF3080C0, 0, 0, 0},
    {0.1f, -0.1f, 5, 0, 0xFF3080C0, 0, 1, 0},
    {0.1f, 0.1f, 5, 0, 0xFF3080C0, 0, 1, 1},
    {-0.1f, 0.1f, 5, 0, 0xFF3080C0, 0, 0, 1},
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

void drawOne(EWorkload workload, int32_t d) {
  if (workload == kModeChange) {
    CMini3D::setShaderMode((d & 1) != 0 ? kKeyB : kKeyA);
  } else if (workload == kConstantChange) {
    // The fog colour, which "decal" lists.
    const float colour[3] = {0.25f * static_cast<float>(d & 3), 0.5f, 0.75f};
    CMini3D::setShaderConstant(5, colour, 3);
  }
  CMini3D::polyListColored(kQuad, 4, kQuadIndices, 2);
}

double timeEngine(EWorkload workload) {
  CMini3D::setShaderMode(kKeyA);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    for (int32_t d = 0; d < kDraws; ++d) {
      drawOne(workload, d);
    }
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare loop: two programs over the same register files as the device's
// uniform blocks, the same streamed quad, the same uploads.
double timeBare(EWorkload workload) {
  const EBareGlShaderChange changes[kWorkloads] = {kBareGlSameProgram, kBareGlSwitchProgram,
                                                   kBareGlUploadConstant};
  const SBareGlShaderWorkload bare = {kFrames,      kDraws, changes[workload], kQuad, sizeof(kQuad),
                                      kQuadIndices, 6,      kWidth,            kHeight};
  return runBareGlShaderLoop(bare);
}

// ---------------------------------------------------------------------------
// The recording device: calls and registers per draw over one frame.

struct SCounts {
  double callsPerDraw;
  double registersPerDraw;
  int32_t registersPerFrame;
};

SCounts countOnRecordingDevice(EWorkload workload) {
  CMini3D::setShaderMode(kKeyA);
  CMini3D::beginScene();
  for (int32_t d = 0; d < 4; ++d) {
    drawOne(workload, d);  // settle the first choice
  }
  const size_t mark = g_recordingLog.calls.size();
  for (int32_t d = 0; d < kDraws; ++d) {
    drawOne(workload, d);
  }
  const std::vector<std::string> lines = g_recordingLog.since(mark);
  CMini3D::endScene();
  // One draw's calls, to show where they go.
  const size_t perDraw = lines.size() / kDraws;
  std::string last;
  for (size_t i = lines.size() - perDraw * 2; i < lines.size(); ++i) {
    last += "    " + lines[i] + "\n";
  }
  std::printf("%s, the last two draws:\n%s", kNames[workload], last.c_str());
  int32_t registers = 0;
  for (const std::string& line : lines) {
    unsigned start = 0;
    unsigned count = 0;
    if (std::sscanf(line.c_str(), "setVertexShaderConstantF %u %u", &start, &count) == 2 ||
        std::sscanf(line.c_str(), "setPixelShaderConstantF %u %u", &start, &count) == 2) {
      registers += static_cast<int32_t>(count);
    }
  }
  return {static_cast<double>(lines.size()) / kDraws, static_cast<double>(registers) / kDraws,
          registers};
}

bool startOn(bool recording) {
  CMini3D::resetRenderState();
  CMini3D::init();
  CRenderPacket::allocPacketMemory();
  displayMode = 1;
  screenWidth = kWidth;
  screenHeight = kHeight;
  String error;
  if (recording) {
    installRecordingRenderSystem();
    if (!startRenderer(reinterpret_cast<HWND>(0x100), &error)) {
      std::fprintf(stderr, "no recording renderer: %s\n", error.c_str());
      return false;
    }
    g_mini3d.deviceReady = 1;
    CMini3D::initRenderStates();
    return true;
  }
  gameResolutionWidth = kWidth;
  gameResolutionHeight = kHeight;
  createMainWindow();
  if (!CMini3D::startGraphics(&error)) {
    std::fprintf(stderr, "no graphics: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  double engine[kWorkloads] = {};
  double bare[kWorkloads] = {};
  if (!startOn(false)) {
    return 1;
  }
  CMini3D::setCullMode(2);
  for (int32_t w = 0; w < kWorkloads; ++w) {
    engine[w] = timeEngine(static_cast<EWorkload>(w));
  }
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  for (int32_t w = 0; w < kWorkloads; ++w) {
    bare[w] = timeBare(static_cast<EWorkload>(w));
  }

  SCounts counts[kWorkloads] = {};
  if (!startOn(true)) {
    return 1;
  }
  for (int32_t w = 0; w < kWorkloads; ++w) {
    counts[w] = countOnRecordingDevice(static_cast<EWorkload>(w));
  }
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  shutdownRenderer();
  uninstallRecordingRenderSystem();

  const double draws = static_cast<double>(kFrames) * kDraws;
  std::printf("%d frames of %d two-triangle draws, %dx%d, OpenGL device\n", kFrames, kDraws,
              kWidth, kHeight);
  std::printf("%-32s %14s %14s %8s\n", "workload", "CMini3D draw/s", "bare GL draw/s", "ratio");
  for (int32_t w = 0; w < kWorkloads; ++w) {
    const double engineRate = draws / engine[w];
    const double bareRate = bare[w] > 0 ? draws / bare[w] : 0.0;
    std::printf("%-32s %14.0f %14.0f %8.2f\n", kNames[w], engineRate, bareRate,
                bareRate > 0 ? engineRate / bareRate : 0.0);
  }
  std::printf("\nrecording device, one frame of %d draws\n", kDraws);
  std::printf("%-32s %14s %14s %16s\n", "workload", "calls/draw", "registers/draw",
              "registers/frame");
  for (int32_t w = 0; w < kWorkloads; ++w) {
    std::printf("%-32s %14.2f %14.2f %16d\n", kNames[w], counts[w].callsPerDraw,
                counts[w].registersPerDraw, counts[w].registersPerFrame);
  }
  return 0;
}
