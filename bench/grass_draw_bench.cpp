// Grass drawing benchmark on the OpenGL device (SDL's offscreen driver on
// Mesa when run headless), a plain program that prints milliseconds per
// frame for a 50-piece weed patch in front of the camera, recorded into the
// display list as one primitive (a part list of 50 meshes, each with its
// piece's matrix) and drawn through renderMeshWithContext, beside a bare
// OpenGL loop drawing the same triangles with the same textures in the same
// run, and their ratio: one frame is captured as the device draws it
// (sys/d3d9/draw_capture.h) and replayed each frame straight, presented as
// the game presents (runBareGlReplay).
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_grass_draw
//   [--matrix-loop]
// --matrix-loop adds the older bare figure: the weed mesh drawn 50 times a
// frame, each draw after uploading that piece's matrix, no faces culled.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "level_actors/grass.h"
#include "model_writer/weed_model.h"
#include "platform/main_window.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "scene/display_list.h"
#include "scene/model_cache.h"
#include "scene/render_context.h"
#include "services/engine_services.h"
#include "sys/d3d9/draw_capture.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "world/water.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 200;
constexpr int32_t kPieces = 50;

void drawEntriesAndFlip(CDisplayList& list) {
  for (uint32_t e = 0; e < list.entryCount; ++e) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kContextPlain;
    ctx.currentItem = &list.entries[e];
    ctx.list = &list;
    list.entries[e].draw(&ctx);
  }
  CMini3D::endScene();
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
}

// The weed's vertices as the bare loop takes them: position at 0, colour
// at 16, texture coordinates at 24, 32 bytes each.
struct SBareVertex {
  float x, y, z, pad;
  uint32_t colour, pad2;
  float u, v;
};
static_assert(sizeof(SBareVertex) == 32, "the bare loop reads 32-byte vertices");

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  const bool matrixLoop = argc > 1 && std::strcmp(argv[1], "--matrix-loop") == 0;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char folder[] = "/tmp/bench_grass_draw.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  CModelCache::enable();
  const model_writer::SModelDesc weed = model_writer::hydrillaModel();
  model_writer::writeBytesToFile(model_writer::kHydrillaFile, model_writer::writeModel(weed));
  invalidateDiskPathCache();
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::setCullMode(2);
  // The camera at the origin below a surface one foot up: patches draw.
  gWater->setSurfaceHeight(1.0f);

  double engine = -1.0;
  int32_t drawn = 0;
  std::vector<float> matrices;
  SCapturedFrame captured;
  {
    CGrass patch;
    patch.setPosition(CVector(0.0f, -1.0f, 12.0f));
    patch.pieceCount = kPieces;
    patch.size = CVector(8.0f, 0.0f, 4.0f);
    patch.placementMode = kGrassKeepUngrounded;  // no level: every piece stays where drawn
    patch.minHeight = -10;
    patch.maxHeight = 10;
    String error;
    CStrList warnings;
    randomSeed = 3;
    if (!patch.runSetup(error, &warnings)) {
      std::fprintf(stderr, "set-up: %s\n", error.c_str());
      return 1;
    }
    // No ground judged the pieces: show them all where they stand.
    for (SGrassPiece& piece : patch.pieces) piece.visible = 1;
    patch.visibleCount = patch.getPieceCount();
    CDisplayList& list = g_displayList;
    auto frame = [&] {
      CMini3D::beginScene();
      CMini3D::clear(1 | 2);
      list.reset();
      drawn = patch.addToDisplayList(nullptr);
      drawEntriesAndFlip(list);
    };
    // The bare loop's matrices: each visible piece's model-to-world
    // transform followed by the device's projection, measured from a
    // projected point (the camera stands at the origin looking along +z).
    float probe[3] = {1.0f, 1.0f, 10.0f};
    SProjectedPoint projected = {};
    CMini3D::projectPoint(probe, &projected);
    const float sx = (projected.screenX - kWidth / 2.0f) * probe[2] / (kWidth / 2.0f);
    const float sy = (kHeight / 2.0f - projected.screenY) * probe[2] / (kHeight / 2.0f);
    float nearClip = 1.0f, farClip = 1000.0f;
    CMini3D::getClipPlanes(&nearClip, &farClip);
    const float za = (farClip + nearClip) / (farClip - nearClip);
    const float zb = -2.0f * farClip * nearClip / (farClip - nearClip);
    CXform actor;
    patch.getTransform(actor);
    for (int32_t i = 0; i < patch.getPieceCount(); ++i) {
      const SGrassPiece& piece = patch.getPiece(i);
      CXform local, world;
      local.setPosMatrix(piece.position, piece.rotation);
      CXform::concatenate(world, local, actor);
      const float* m = &world.m[0][0];  // rows: x, y, z axes, then the translation
      float clip[16];
      for (int32_t c = 0; c < 4; ++c) {
        clip[0 + c] = sx * m[4 * c + 0];
        clip[4 + c] = sy * m[4 * c + 1];
        clip[12 + c] = m[4 * c + 2];
        clip[8 + c] = za * m[4 * c + 2] + (c == 3 ? zb : 0.0f);
      }
      matrices.insert(matrices.end(), clip, clip + 16);
    }
    for (int32_t i = 0; i < 10; ++i) frame();
    const Clock::time_point start = Clock::now();
    for (int32_t f = 0; f < kFrames; ++f) frame();
    engine = std::chrono::duration<double>(Clock::now() - start).count();
    beginDrawCapture(&captured);  // one more frame, for the bare replay
    frame();
    endDrawCapture();
    list.reset();
  }
  CModelCache::reset();
  CMaterialCache::purge(0);
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();

  SBareGlReplay replay = {&captured, kFrames, kWidth, kHeight, true};
  const double bare = runBareGlReplay(replay);
  double matrixBare = 0.0;
  if (matrixLoop) {
    std::vector<SBareVertex> vertices;
    for (const model_writer::SModelVertex& v : weed.renderParts[0].vertices) {
      vertices.push_back({v.position[0], v.position[1], v.position[2], 1.0f, 0xFF30A040u, 0, v.uv[0], v.uv[1]});
    }
    const std::vector<uint16_t>& faces = weed.renderParts[0].faces;
    matrixBare = runBareGlShaderLoop({kFrames, kPieces, kBareGlUploadConstant, vertices.data(),
                                      static_cast<uint32_t>(vertices.size() * sizeof(SBareVertex)), faces.data(),
                                      static_cast<uint32_t>(faces.size()), kWidth, kHeight, matrices.data()});
  }
  std::filesystem::remove_all(folder);

  std::printf("Grass patch of %d pieces (%zu triangles each) drawn per frame, %d frames (%dx%d)\n", kPieces,
              weed.renderParts[0].faces.size() / 3, kFrames, kWidth, kHeight);
  std::printf("  %-34s %12d\n", "primitives recorded per frame", drawn);
  std::printf("  %-34s %12llu draws, %llu triangles, %zu textures\n", "captured frame",
              static_cast<unsigned long long>(capturedDrawCount(captured)),
              static_cast<unsigned long long>(capturedTriangleCount(captured)), captured.textures.size());
  const double e = engine * 1e6 / kFrames;
  const double b = bare * 1e6 / kFrames;
  std::printf("  %-34s %12.1f us\n", "engine (record + draw + present)", e);
  std::printf("  %-34s %12.1f us\n", "bare OpenGL, the frame replayed", b);
  std::printf("  %-34s %12.2f\n", "ratio", b > 0.0 ? e / b : 0.0);
  if (matrixLoop) {
    const double m = matrixBare * 1e6 / kFrames;
    std::printf("  %-34s %12.1f us\n", "bare OpenGL, matrix loop", m);
    std::printf("  %-34s %12.2f\n", "ratio", m > 0.0 ? e / m : 0.0);
  }
  return 0;
}
