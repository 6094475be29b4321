// The developer tools' costs, as a plain program that prints a table:
// - 100 debug spheres of mixed screen sizes through drawDebugSphere on the
//   OpenGL device (SDL's offscreen driver on Mesa when run headless):
//   triangles per ms and draw calls, beside a bare OpenGL loop drawing the
//   same triangles in the same batches from streamed buffers (ratio);
// - chords per drawDebugCurve at the 0.5 pixel tolerance for a few curves;
// - microseconds per CEditorTools::ageQueuedShapes over 250 entries of which
//   50 expire;
// - milliseconds to open the developer menu's "Actors" with 7,000 actors.
// Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_debug_tools

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_graphics.h"
#include "base/math/cubic_curve.h"
#include "gamebase/game_actor.h"
#include "gamebase/game_base.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "tools/debug_draw.h"
#include "devmenu/developer_menu.h"
#include "tools/editor_tools.h"
#include "tools/queued_shapes.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 60;
constexpr int32_t kSpheres = 100;
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// A narrow lens (projection scale 8): sphere i, radius 1, at a distance
/// from 1.2 to 300 feet, so the projected size runs from about 1,600 pixels
/// (32 segments) down to a few (2 segments).
constexpr float kZoom = 8.0f;
void sphereTransform(int32_t i, float* position) {
  const float t = static_cast<float>(i) / (kSpheres - 1);
  const float distance = 1.2f * std::pow(250.0f, t);
  position[0] = static_cast<float>((i % 10) - 5) * 0.004f * distance;
  position[1] = static_cast<float>((i / 10) - 5) * 0.003f * distance;
  position[2] = distance;
}

void drawSpheres() {
  for (int32_t i = 0; i < kSpheres; ++i) {
    float position[3];
    sphereTransform(i, position);
    CMini3D::pushTransform(kIdentity, position);
    drawDebugSphere(1.0f, 0);
    CMini3D::popMatrix();
  }
}

int32_t g_chords = 0;
const SDebugDrawSink kCountingSink = {nullptr, nullptr, [](const CVector&, const CVector&) { ++g_chords; }, nullptr,
                                      nullptr};

class CBenchGame : public CGameBase {
 public:
  void update() override {}
  void run() override {}
};

}  // namespace

int main() {
  installEngineServices();
  // A working folder of its own for the stock content the layer loads.
  char folder[] = "/tmp/bench_debug_tools.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;

  // The device's draw calls and triangles of one frame of spheres give the
  // bare loop its batches; it runs after the device has shut down, as it
  // needs the OpenGL context to itself.
  int32_t batches = 0, triangles = 0;
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::setViewport(0, 0, kWidth, kHeight);
  CMini3D::setViewMatrix(kIdentity);
  CMini3D::setProjectionScale(kZoom, kZoom);
  CMini3D::setLightingMode(0);
  g_mini3d.renderStats.clear();
  drawSpheres();
  batches = static_cast<int32_t>(g_mini3d.renderStats.drawCalls);
  triangles = static_cast<int32_t>(g_mini3d.renderStats.faces);
  const auto start = Clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    drawSpheres();
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  const double engine = secondsSince(start);
  CMini3D::shutdown();

  SBareGlWorkload bare = {};
  bare.frames = kFrames;
  bare.drawsPerFrame = batches;
  bare.trianglesPerDraw = batches > 0 ? triangles / batches : 0;
  bare.streamed = true;
  bare.width = kWidth;
  bare.height = kHeight;
  const double bareSeconds = runBareGlLoop(bare);

  const double totalTriangles = static_cast<double>(triangles) * kFrames;
  std::printf("Debug spheres: %d spheres a frame, %d frames (%dx%d)\n", kSpheres, kFrames, kWidth, kHeight);
  std::printf("  %-34s %10s %12s %12s %8s\n", "", "draws/frame", "tris/frame", "tris/ms", "ratio");
  std::printf("  %-34s %10d %12d %12.0f\n", "drawDebugSphere (OpenGL device)", batches, triangles,
              totalTriangles / (engine * 1000.0));
  if (bareSeconds > 0.0)
    std::printf("  %-34s %10d %12d %12.0f %8.2f\n", "bare OpenGL, same batches", batches,
                bare.trianglesPerDraw * batches, static_cast<double>(bare.trianglesPerDraw) * batches * kFrames /
                                                     (bareSeconds * 1000.0),
                bareSeconds / engine);
  else
    std::printf("  bare OpenGL loop: no context\n");

  // Chords per curve at 0.5 pixel, the curve 20 feet away on a 640 x 480
  // projection (the layer's state without a device).
  CMini3D::resetRenderState();
  CMini3D::setViewport(0, 0, 640, 480);
  CMini3D::setViewMatrix(kIdentity);
  setDebugDrawSink(&kCountingSink);
  struct SCurve {
    const char* name;
    CVector p[4];
  };
  const SCurve curves[] = {
      {"straight", {CVector(-5, 0, 20), CVector(-2, 0, 20), CVector(2, 0, 20), CVector(5, 0, 20)}},
      {"arch", {CVector(-5, 0, 20), CVector(-5, 8, 20), CVector(5, 8, 20), CVector(5, 0, 20)}},
      {"s-bend", {CVector(-5, 0, 20), CVector(8, 6, 20), CVector(-8, -6, 20), CVector(5, 0, 20)}},
      {"receding", {CVector(-5, 0, 5), CVector(-5, 3, 50), CVector(5, 3, 100), CVector(5, 0, 200)}},
  };
  std::printf("Chords per drawDebugCurve at 0.5 pixel\n");
  for (const SCurve& c : curves) {
    CCubicCurve curve;
    curve.setBezier(c.p[0], c.p[1], c.p[2], c.p[3]);
    g_chords = 0;
    const auto t0 = Clock::now();
    constexpr int32_t kRuns = 200;
    for (int32_t r = 0; r < kRuns; ++r) drawDebugCurve(curve, 0.5f);
    const double us = secondsSince(t0) * 1e6 / kRuns;
    std::printf("  %-10s %6d chords %10.2f us\n", c.name, g_chords / kRuns, us);
  }
  setDebugDrawSink(nullptr);

  // Ageing: 250 entries, 50 of them (every fifth) on their last update.
  constexpr int32_t kAgeRuns = 20000;
  double ageSeconds = 0.0;
  for (int32_t r = 0; r < kAgeRuns; ++r) {
    CEditorTools::clearQueuedShapes();
    for (int32_t i = 0; i < kQueuedShapeCapacity; ++i)
      CEditorTools::queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0xFFFFFFFF, i % 5 == 0 ? 1 : 60, nullptr);
    const auto t0 = Clock::now();
    CEditorTools::ageQueuedShapes();
    ageSeconds += secondsSince(t0);
  }
  std::printf("CEditorTools::ageQueuedShapes, 250 entries, 50 expiring: %.3f us (%d left)\n",
              ageSeconds * 1e6 / kAgeRuns, getQueuedShapeCount());

  // Opening "Actors" with 7,000 actors.
  static CBenchGame game;
  std::vector<CActor*> actors;
  for (int32_t i = 0; i < kDevMenuMaxActors; ++i) {
    auto* actor = new CActor();
    char name[32];
    std::snprintf(name, sizeof name, "actor_%05d", (i * 7919) % kDevMenuMaxActors);
    actor->setName(name);
    actor->setEnabled(true);
    game.registerActor(actor);
    actors.push_back(actor);
  }
  constexpr int32_t kMenuRuns = 20;
  double menuSeconds = 0.0;
  int32_t listed = 0;
  for (int32_t r = 0; r < kMenuRuns; ++r) {
    gDevMenuSet->buildMenus();
    CDevMenuNode* menu = gDevMenuSet->findMenu("Default");
    gDevMenuSet->enter(menu);
    CDevMenuNode* actorsNode = menu->findChild("Actors");
    const auto t0 = Clock::now();
    gDevMenuSet->enter(actorsNode);
    menuSeconds += secondsSince(t0);
    listed = 0;
    for (CDevMenuNode* n = actorsNode->firstChild; n != nullptr; n = n->next) ++listed;
    gDevMenuSet->reset();
  }
  std::printf("Developer menu: open \"Actors\" with %d actors: %.2f ms (%d nodes listed, pool of %d)\n",
              kDevMenuMaxActors, menuSeconds * 1e3 / kMenuRuns, listed, kDevMenuNodePool);
  std::filesystem::remove_all(folder);
  return 0;
}
