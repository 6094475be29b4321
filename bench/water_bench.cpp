// The lake surface and the water actor. A plain program that prints a table:
//  - ms per build of the full 15 x 15 patch grid (no device), and per frame
//    of the three passes that see water (main, reflection, refraction);
//  - the surface draw on the OpenGL device (SDL's offscreen driver on Mesa
//    when run headless) beside a bare OpenGL loop uploading and drawing the
//    same triangles through the same index array in the same run (ratio);
//    the bare loop takes the batch's vertices projected once to 32-byte
//    screen vertices, so both cover the same pixels;
//  - µs per water-actor step per 1,000 cells, still and with 100 floating
//    bodies.
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_water

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "level_actors/water_actor.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render_fixtures/stock_content.h"
#include "script/script_vm.h"
#include "services/engine_services.h"
#include "set_writer/wdf_writer.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "world/water.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kBuilds = 400;
constexpr int32_t kDrawFrames = 200;
constexpr int32_t kSteps = 2000;

using Clock = std::chrono::steady_clock;

// Answers the lake's questions about its level with constants, so a run depends on no level data.
// findBottom answers false and leaves its output unwritten. At y = 12 over a surface at 0, camera
// gives the 12 ft of the printed heading.
class CBenchWorld final : public IWaterWorld {
 public:
  CVector camera{40.0f, 12.0f, 40.0f};
  bool hasWater() const override { return true; }
  float getLowestHeight() const override { return -50.0f; }
  CVector getCameraPosition() const override { return camera; }
  bool isNavMeshLoaded() const override { return false; }
  bool findBottom(float, float, float, float&) override { return false; }
  void setUnderwaterAmbience(bool) override {}
};

// The camera at eye looking along +z, pitched down by a quarter of a right
// angle; 60 degrees across.
void lookFrom(const CVector& eye, bool mirrored) {
  const float p[3] = {eye.x, eye.y, eye.z};
  CMini3D::setCameraPosition(p);
  // 1 / 0.577 = 1.733 is one over the tangent of 30 degrees, half the angle across. The vertical
  // scale is larger by 1280 / 720 = 1.778, about 3.08, which keeps a square square on the screen.
  CMini3D::setProjectionScale(1.0f / 0.577f, 1.0f / 0.577f * kWidth / kHeight);
  CMini3D::setClipPlanes(1.0f, 5000.0f);
  // Cosine and sine of 22.5 degrees. Mirroring flips the sign of the sine, so the reflected view
  // tilts by the same angle the other way.
  const float c = 0.9238795f, s = mirrored ? -0.3826834f : 0.3826834f;
  // Columns right, up, forward.
  const float orientation[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  CMini3D::setViewMatrix(orientation);
}

// Writes made-up wave frames to memory and loads them back through the lake's own binary loader,
// so no wave file is needed. False means that the writer or the loader failed; the loader's error
// text is dropped.
bool loadWaves() {
  const SWdfDescription d = makeWaveFrames(32, 64, 0.02f, 20);
  COutStreamMemory out;
  if (!writeWdf(out, d)) return false;
  CInStreamMemory in(out.getData(), out.getLength());
  String error;
  return gWater->loadBinary(in, error);
}

// Looking straight down with a view wide open: every patch of the grid is
// in view and built at the level its distance gives it.
void lookDownWide(const CVector& eye) {
  const float p[3] = {eye.x, eye.y, eye.z};
  CMini3D::setCameraPosition(p);
  // The scale is one over the half-width seen at depth 1, so 0.001 spans 1,000 units each side per
  // unit of depth: from 12 above the surface the view reaches 12,000 each way.
  CMini3D::setProjectionScale(0.001f, 0.001f);
  CMini3D::setClipPlanes(1.0f, 100000.0f);
  const float orientation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  CMini3D::setViewMatrix(orientation);
}

// Mean milliseconds of one renderSurface. The camera is set before the clock starts, and the
// counts of the last build stay in gWater for main to print.
double msPerBuild(CBenchWorld& world) {
  SWaterPassView view;
  view.camera = world.camera;
  lookDownWide(world.camera);
  const auto start = Clock::now();
  for (int32_t n = 0; n < kBuilds; ++n) gWater->renderSurface(view);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kBuilds;
}

double msPerThreePasses(CBenchWorld& world) {
  SWaterPassView main;
  main.camera = world.camera;
  main.timeStep = 1.0f / 30.0f;
  SWaterPassView reflection = main;
  // The eye mirrored in the surface plane: 2 h - y, so with h = 0 and y = 12 it lies at -12.
  reflection.camera.y = 2.0f * gWater->surfaceHeight - world.camera.y;
  reflection.timeStep = 0.0f;
  SWaterPassView refraction = main;
  refraction.timeStep = 0.0f;
  const auto start = Clock::now();
  for (int32_t n = 0; n < kBuilds; ++n) {
    lookFrom(main.camera, false);
    gWater->renderViewPass(main);
    lookFrom(reflection.camera, true);
    gWater->renderViewPass(reflection);
    lookFrom(refraction.camera, false);
    gWater->renderViewPass(refraction);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kBuilds;
}

double secondsEngineDraw(CBenchWorld& world) {
  SWaterPassView view;
  view.camera = world.camera;
  const auto start = Clock::now();
  for (int32_t f = 0; f < kDrawFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clearWithColour(1 | 2, 0xFF406080u);
    lookFrom(world.camera, false);
    gWater->renderSurface(view);
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 32 bytes: 16 for the position and rhw, 4 for each colour and 8 for the texture coordinates. The
// ring is handed raw bytes, so the order and sizes of the fields matter.
struct SScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};

// Total seconds of the bare loop, or -1 when the ring isn't ready, which main prints as zeros.
// triangles is set before that test, so the caller has the count either way. Building, projecting
// and copying come before the clock starts; uploading, drawing and finishing are timed.
double secondsBareDraw(CBenchWorld& world, int32_t& triangles) {
  // The batch of the last build, projected once.
  SWaterPassView view;
  // Same eye and orientation as the engine's loop, so the batch holds the same triangles.
  view.camera = world.camera;
  lookFrom(world.camera, false);
  gWater->renderSurface(view);
  const int32_t count = gWater->vertexCount;
  triangles = gWater->triangleCount;
  std::vector<SScreenVertex> vertices(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const float* p = reinterpret_cast<const float*>(gWater->vertexBase + size_t(i) * kWaterVertexBytes);
    SProjectedPoint q = {};
    CMini3D::projectPoint(p, &q);
    // With x and y already in pixels, rhw = 1 leaves them as they are; depth, colour and texture
    // coordinates are the same for all.
    vertices[size_t(i)] = {q.screenX, q.screenY, 0.5f, 1.0f, 0xFF3060A0u, 0, 0, 0};
  }
  const std::vector<uint16_t> indices(gWater->indexBase, gWater->indexBase + 3 * size_t(triangles));
  CBareGlRing ring(kWidth, kHeight, 16u << 20, 8u << 20);
  if (!ring.ready()) return -1.0;
  const auto start = Clock::now();
  for (int32_t f = 0; f < kDrawFrames; ++f) {
    ring.draw(vertices.data(), uint32_t(vertices.size() * sizeof(SScreenVertex)), indices.data(),
              uint32_t(indices.size()));
    ring.finish();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Microseconds per step per 1,000 cells. The body world is set before the actor is made and taken
// away after both are gone.
double usPerActorStep(int32_t side, int32_t bodies) {
  rbxWorld* world = rbWorldCreate();
  CWaterActorBase::setBodyWorld(world);
  std::vector<rbxGeom*> geoms;
  auto water = std::make_unique<CWaterActor>();
  water->materialName = "";
  water->maxWaterX = side;
  water->maxWaterZ = side;
  water->size = CVector(float(side), 4.0f, float(side));
  String error;
  water->setup(error, nullptr);
  // Rows of ten, 2 apart and starting at -9: body 37 lies at x = 7 * 2 - 9 = 5 and z = 3 * 2 - 9 =
  // -3, and 100 bodies fill -9 to 9 on both axes. Their centres lie one radius below y = 0.
  for (int32_t b = 0; b < bodies; ++b) {
    rbxBody* body = rbBodyCreate(world);
    rbMass m;
    rbMassSetSphere(&m, 1.0f, 0.3f);
    rbMassAdjust(&m, 0.001f);
    rbBodySetMass(body, &m);
    rbxGeom* g = rbCreateSphere(nullptr, 0.3f);
    rbGeomSetBody(g, body);
    geoms.push_back(g);
    rbBodySetPosition(body, float(b % 10) * 2.0f - 9.0f, -0.3f, float(b / 10) * 2.0f - 9.0f);
    rbBodyEnable(body);
  }
  const auto start = Clock::now();
  for (int32_t n = 0; n < kSteps; ++n) {
    water->addToDisplayList(nullptr);
    water->process(0.0f);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps;
  // The actor goes first, while the world it was set up with still exists, then the geoms, the
  // bodies and the world. Destroying a body takes it off the world's list, so the loop reads the
  // head again until it is null.
  water.reset();
  for (rbxGeom* g : geoms) rbGeomDestroy(g);
  while (world->firstBody != nullptr) rbBodyDestroy(world->firstBody);
  rbWorldDestroy(world);
  CWaterActorBase::setBodyWorld(nullptr);
  // 64 x 64 is 4,096 cells, so 8.192 µs a step comes out as 2 per 1,000 cells.
  return us / (double(side) * side / 1000.0);
}

}  // namespace

int main() {
  installEngineServices();
  CBenchWorld world;
  // gWater holds this pointer to a local of main, so it is cleared before main returns.
  gWater->setWorld(&world);
  gWater->setSurfaceHeight(0.0f);
  if (!loadWaves()) {
    std::fprintf(stderr, "no wave frames\n");
    return 1;
  }
  // Without a device: the build alone.
  const double build = msPerBuild(world);
  // Taken now, since the later passes and draws build again with a narrower view and overwrite
  // both counts.
  const int32_t builtVertices = gWater->vertexCount;
  const int32_t builtTriangles = gWater->triangleCount;
  const double threePasses = msPerThreePasses(world);

  // mkdtemp replaces the X's in place, so folder must be a writable array. The working directory
  // moves there before graphics start, and the folder is removed after they shut down.
  char folder[] = "/tmp/vellicor_bench_water.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  double engine = 0.0, bare = 0.0;
  int32_t drawnTriangles = 0;
  engine = secondsEngineDraw(world);
  bare = secondsBareDraw(world, drawnTriangles);
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  std::filesystem::remove_all(folder);
  gWater->unload();
  gWater->setWorld(nullptr);

  MirtoVirtualMachine::initVM();
  const double still = usPerActorStep(64, 0);
  const double floating = usPerActorStep(64, 100);
  const double small = usPerActorStep(32, 0);

  std::printf("Lake surface, camera 12 ft above the water\n");
  std::printf("  %-46s %10.3f ms (%d vertices, %d triangles)\n", "full grid build, 225 patches (no device)", build,
              builtVertices, builtTriangles);
  std::printf("  %-46s %10.3f ms\n", "frame of the three passes that see water", threePasses);
  std::printf("\nSurface draw on the OpenGL device, %d frames at %dx%d (%d triangles)\n", kDrawFrames, kWidth,
              kHeight, drawnTriangles);
  std::printf("  %-46s %10s %10s %8s\n", "", "engine", "bare GL", "ratio");
  std::printf("  %-46s %8.3f ms %8.3f ms %8.2f\n", "build + draw vs upload + draw, per frame",
              1000.0 * engine / kDrawFrames, bare > 0.0 ? 1000.0 * bare / kDrawFrames : 0.0,
              bare > 0.0 ? engine / bare : 0.0);
  std::printf("\nWater actor, one 1/30 s step\n");
  std::printf("  %-46s %10.3f us per 1,000 cells\n", "64 x 64 cells, still", still);
  std::printf("  %-46s %10.3f us per 1,000 cells\n", "32 x 32 cells, still", small);
  std::printf("  %-46s %10.3f us per 1,000 cells\n", "64 x 64 cells, 100 floating bodies", floating);
  return 0;
}
