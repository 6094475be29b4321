// Frame-time benchmark on the OpenGL device (SDL's offscreen driver on Mesa
// when run headless): draw calls per second through CMini3D beside a bare
// OpenGL loop that draws the same triangles with as many draws, and their
// ratio. A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_frame

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/vertex_types.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

// Runs a table of workloads through the engine, stores the seconds in each row, closes the device
// and then runs the bare loop with the same frame, draw and triangle counts. timeFrames supplies
// the frame around a draw callback, so the workloads differ only in what that callback does.
// Triangles for the list and packet rows come from makeBand. The table is printed last, because
// both times are needed for the ratio.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 30;
constexpr int32_t kDraws = 200;

// Eight fields of four bytes make 32, the size main uses when it copies vertices into a packet.
// The layout has to stay in step with vertexDescLit.
struct SLitVertex {
  float x, y, z;
  uint32_t reserved, colour, specular;
  float u, v;
};

// The bare loop's band of triangles, placed in view space at depth 5 so that
// it covers the same part of the screen.
void makeBand(int32_t triangles, std::vector<SLitVertex>* vertices,
              std::vector<uint16_t>* indices) {
  // Triangle counts must be even. There are triangles / 2 + 1 pairs of vertices, so 2 triangles
  // use vertices 0 to 3 and 100 use 0 to 101; an odd count would index past the end. Multiplying x
  // by z cancels the perspective divide, so the band keeps its width on screen.
  const float z = 5.0f;
  for (int32_t i = 0; i < triangles / 2 + 1; ++i) {
    const float x = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(triangles / 2 + 1);
    vertices->push_back({x * z, -0.2f * z * 0.75f, z, 0, 0xFF3080C0, 0, 0, 0});
    vertices->push_back({x * z, 0.2f * z * 0.75f, z, 0, 0xFF3080C0, 0, 0, 0});
  }
  for (int32_t t = 0; t < triangles; ++t) {
    const uint16_t base = static_cast<uint16_t>((t / 2) * 2);
    // Even and odd triangles list their corners in different orders so that both wind the same
    // way. The first two are 0, 1, 2 and 1, 3, 2.
    if (t % 2 == 0) {
      indices->insert(indices->end(), {base, static_cast<uint16_t>(base + 1),
                                       static_cast<uint16_t>(base + 2)});
    } else {
      indices->insert(indices->end(), {static_cast<uint16_t>(base + 1),
                                       static_cast<uint16_t>(base + 3),
                                       static_cast<uint16_t>(base + 2)});
    }
  }
}

// Calls draw kDraws times a frame with the draw's number. Scene end, flip and heap reset are
// inside the time.
double timeFrames(const std::function<void(int32_t)>& draw) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    for (int32_t d = 0; d < kDraws; ++d) {
      draw(d);
    }
    CMini3D::endScene();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SRow {
  const char* name;
  int32_t triangles;
  bool streamed;
  bool toggleBlend;
  double engineSeconds;
};

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::vector<SRow> rows = {
      {"polygon list, 2 triangles", 2, true, false, 0},
      {"polygon list, 20 triangles", 20, true, false, 0},
      {"polygon list, 100 triangles", 100, true, false, 0},
      {"polygon list, 500 triangles", 500, true, false, 0},
      {"polygon list, 20, blend per draw", 20, true, true, 0},
      {"2D rectangle", 2, true, false, 0},
      {"packet, device buffers, 100", 100, false, false, 0},
      {"packet, ring buffers, 100", 100, true, false, 0},
  };

  // The engine first, then the bare loop on its own context.
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::setCullMode(2);
  for (SRow& row : rows) {
    std::vector<SLitVertex> vertices;
    std::vector<uint16_t> indices;
    makeBand(row.triangles, &vertices, &indices);
    const int32_t vertexCount = static_cast<int32_t>(vertices.size());
    // The start of the name picks the path: '2' for the rectangle, "pa" for a packet, anything
    // else for a polygon list. Renaming a row can therefore change what it measures.
    if (row.name[0] == '2') {
      row.engineSeconds = timeFrames([](int32_t d) { CMini3D::drawRect(100, 200, 540, 280 + (d & 1)); });
    } else if (row.name[0] == 'p' && row.name[1] == 'a') {
      CRenderPacket packet;
      packet.init();
      packet.create(vertexCount, row.triangles, vertexDescLit());
      std::copy_n(reinterpret_cast<const uint8_t*>(vertices.data()), vertexCount * 32,
                  packet.vertexData);
      std::copy(indices.begin(), indices.end(), packet.faceData);
      // Device buffers are made only after the vertices and faces have been copied into the
      // packet.
      if (!row.streamed) {
        packet.allocDeviceBuffers();
      }
      CRenderPacket* list[1] = {&packet};
      row.engineSeconds = timeFrames([&](int32_t) { CRenderPacket::renderPacketList(list, 1); });
      packet.free();
    } else {
      const bool toggle = row.toggleBlend;
      row.engineSeconds = timeFrames([&](int32_t d) {
        // Odd draws blend and even ones do not, so the state changes at each draw, across frames
        // too, as a frame ends on draw 199.
        g_mini3d.blendEnabled = toggle ? static_cast<uint32_t>(d & 1) : 0u;
        CMini3D::polyListColored(vertices.data(), vertexCount, indices.data(), row.triangles);
      });
      // Later rows must not inherit blending from the last draw.
      g_mini3d.blendEnabled = 0;
    }
  }
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();

  std::printf("%d frames of %d draws, %dx%d\n", kFrames, kDraws, kWidth, kHeight);
  std::printf("%-36s %14s %14s %8s\n", "workload", "CMini3D draw/s", "bare GL draw/s", "ratio");
  for (const SRow& row : rows) {
    const double bare = runBareGlLoop(
        {kFrames, kDraws, row.triangles, row.streamed, row.toggleBlend, kWidth, kHeight});
    const double draws = static_cast<double>(kFrames) * kDraws;
    // Both rates count the same 6,000 draws, so a ratio of 1.00 is parity and a lower one means
    // the engine is slower. A bare time that is not positive prints as 0.
    const double engineRate = draws / row.engineSeconds;
    const double bareRate = bare > 0 ? draws / bare : 0.0;
    std::printf("%-36s %14.0f %14.0f %8.2f\n", row.name, engineRate, bareRate,
                bareRate > 0 ? engineRate / bareRate : 0.0);
  }
  return 0;
}
