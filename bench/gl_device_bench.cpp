// Graphics device benchmark, a plain program that prints:
//   - ms per present of a 1920 x 1080 frame into a window made for OpenGL
//     (one blit and a buffer swap) beside the read-back path (the frame comes
//     back to the processor, as every present did before windows were made
//     for OpenGL and as presenting into a window without OpenGL still does;
//     the copy into the window's surface that followed is not counted);
//     on Mesa's software rasteriser the blit is a drawn quad that competes
//     for the rasteriser's threads, on a graphics card it is nearly free;
//   - draws per second of indexed triangle lists of 2 to 500 triangles
//     uploaded through the device's ring buffers (lock DISCARD/NOOVERWRITE,
//     copy, unlock, stream and index binding, draw), beside a bare OpenGL
//     loop drawing the same geometry with as many draws; and their ratio.
// Run by hand on SDL's offscreen driver (Mesa):
//   SDL_VIDEODRIVER=offscreen build/bench/bench_gl_device
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct STlVertex {
  float x, y, z, rhw;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(STlVertex) == 32, "the bare ring reads 32-byte pretransformed vertices");
constexpr SVertexElement kTlElements[] = {
    {0, 0, kDeclFloat4, 0, kUsagePosition, 0},
    {0, 16, kDeclColor, 0, kUsageColor, 0},
    {0, 24, kDeclFloat2, 0, kUsageTexCoord, 0},
    kDeclEnd,
};
const char* const kVertexShader =
    "in vec4 inPosition;\n"
    "in vec4 inColor0;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  gl_Position = vec4((inPosition.x + 0.5) / vc[0].x * 2.0 - 1.0,\n"
    "                     1.0 - (inPosition.y + 0.5) / vc[0].y * 2.0, inPosition.z, 1.0);\n"
    "  colour = inColor0;\n"
    "}\n";
const char* const kPixelShader = "in vec4 colour;\nvoid main() { fragColor = colour; }\n";

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kRingVertexBytes = 0x1400000;
constexpr uint32_t kRingIndexBytes = 0xA00000;

// Small triangles spread over the target, their indices 0..3n-1.
void makeGeometry(uint32_t triangles, std::vector<STlVertex>* vertices,
                  std::vector<uint16_t>* indices) {
  vertices->clear();
  indices->clear();
  for (uint32_t t = 0; t < triangles; ++t) {
    const float x = static_cast<float>((t * 37) % (kWidth - 8));
    const float y = static_cast<float>((t * 53) % (kHeight - 8));
    const uint32_t colour = 0xFF000000u | (t * 0x010305u);
    vertices->push_back({x, y, 0.5f, 1, colour, 0, 0, 0});
    vertices->push_back({x + 6, y, 0.5f, 1, colour, 0, 0, 0});
    vertices->push_back({x, y + 6, 0.5f, 1, colour, 0, 0, 0});
    for (uint16_t i = 0; i < 3; ++i) {
      indices->push_back(static_cast<uint16_t>(t * 3 + i));
    }
  }
}

// The device path, as the render backend's draw entries use it.
struct SDeviceRing {
  IRenderDevice* device;
  IRenderVertexBuffer* vertices;
  IRenderIndexBuffer* indices;
  uint32_t vertexPos = 0;
  uint32_t indexPos = 0;

  void draw(const std::vector<STlVertex>& v, const std::vector<uint16_t>& i) {
    const uint32_t bytes = static_cast<uint32_t>(v.size() * sizeof(STlVertex));
    if (vertexPos + bytes >= kRingVertexBytes) {
      vertexPos = 0;
    }
    void* data = nullptr;
    device->setStreamSource(0, nullptr, 0, 0);
    vertices->lock(vertexPos, bytes, &data,
                   (vertexPos == 0 ? kLockDiscard : kLockNoOverwrite) | kLockNoSysLock);
    std::memcpy(data, v.data(), bytes);
    vertices->unlock();
    device->setStreamSource(0, vertices, vertexPos, sizeof(STlVertex));
    vertexPos += bytes;
    const uint32_t count = static_cast<uint32_t>(i.size());
    if (indexPos + 6 * count >= kRingIndexBytes) {
      indexPos = 0;
    }
    device->setIndices(nullptr);
    indices->lock(indexPos, 2 * count, &data,
                  (indexPos == 0 ? kLockDiscard : kLockNoOverwrite) | kLockNoSysLock);
    std::memcpy(data, i.data(), 2 * count);
    indices->unlock();
    device->setIndices(indices);
    device->drawIndexedPrimitive(kPrimTriangleList, 0, 0, static_cast<uint32_t>(v.size()),
                                 indexPos / 2, count / 3);
    indexPos += 2 * count;
  }
};

// Waits until the card has drawn everything: a one-pixel read.
void finish(IRenderSurface* surface) {
  SLockedRect locked;
  const SRect one = {0, 0, 1, 1};
  surface->lockRect(&locked, &one, kLockReadOnly);
  surface->unlockRect();
}

LRESULT benchProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return defWindowProc(window, message, wParam, lParam);
}

void presentBenchmark(IRenderSystem* system) {
  WNDCLASSA windowClass = {0, benchProc, IDC_ARROW, "GlDeviceBench"};
  registerClass(windowClass);
  HWND window = createWindowEx(0, "GlDeviceBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1920,
                               1080, nullptr, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 1920;
  params.backBufferHeight = 1080;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  params.deviceWindow = window;
  params.presentationInterval = kPresentIntervalImmediate;
  IRenderDevice* device = nullptr;
  if (window == nullptr || system->createDevice(0, window, 0, &params, &device) != kResultOk) {
    std::printf("present: no OpenGL window or device\n");
    return;
  }
  // A second swap chain with no window: presenting it only reads back.
  SPresentParams offParams = params;
  offParams.deviceWindow = nullptr;
  IRenderSwapChain* offChain = nullptr;
  device->createAdditionalSwapChain(&offParams, &offChain);
  IRenderSurface* back = nullptr;
  const int frames = 200;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      device->getBackBuffer(0, &back);
    } else {
      offChain->getBackBuffer(0, &back);
    }
    device->setRenderTarget(0, back);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const Clock::time_point start = Clock::now();
      for (int frame = 0; frame < frames; ++frame) {
        device->clear(0, nullptr, kClearTarget, 0xFF000000u | static_cast<uint32_t>(frame), 1.0f,
                      0);
        if (pass == 0) {
          device->present(nullptr, nullptr, nullptr);
        } else {
          offChain->present(nullptr, nullptr, nullptr, 0);
        }
      }
      finish(back);
      const double ms = secondsSince(start) * 1000.0 / frames;
      best = ms < best ? ms : best;
    }
    std::printf("present 1920 x 1080, %-30s %8.3f ms per frame (clear included)\n",
                pass == 0 ? "blit and buffer swap:" : "read back to the processor:", best);
    if (pass == 0) {
      back->release();
    }
  }
  back->release();
  offChain->release();
  device->release();
  destroyWindow(window);
}


// Draws per second for each of the four sizes, the best of five runs (after a
// warm-up: the driver compiles its shader variants on the first draws).
// finishDraws waits until the card has drawn everything.
template <typename Draw, typename Finish>
void measureDrawRates(const uint32_t (&sizes)[4], Draw draw, Finish finishDraws, double (&perSecond)[4]) {
  std::vector<STlVertex> vertices;
  std::vector<uint16_t> indices;
  makeGeometry(20, &vertices, &indices);
  for (int d = 0; d < 20000; ++d) {
    draw(vertices, indices);
  }
  finishDraws();
  for (int s = 0; s < 4; ++s) {
    makeGeometry(sizes[s], &vertices, &indices);
    const int draws = sizes[s] >= 100 ? 4000 : 20000;
    double best = 0;
    for (int run = 0; run < 5; ++run) {
      const Clock::time_point start = Clock::now();
      for (int d = 0; d < draws; ++d) {
        draw(vertices, indices);
      }
      finishDraws();
      const double rate = draws / secondsSince(start);
      best = rate > best ? rate : best;
    }
    perSecond[s] = best;
  }
}

void drawBenchmark(IRenderSystem* system) {
  SPresentParams params = {};
  params.backBufferWidth = kWidth;
  params.backBufferHeight = kHeight;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  if (system->createDevice(0, nullptr, 0, &params, &device) != kResultOk) {
    std::printf("draws: no device\n");
    return;
  }
  IRenderSurface* back = nullptr;
  device->getBackBuffer(0, &back);
  IRenderVertexDeclaration* declaration = nullptr;
  device->createVertexDeclaration(kTlElements, &declaration);
  IRenderVertexShader* vertexShader = nullptr;
  IRenderPixelShader* pixelShader = nullptr;
  device->createVertexShader(kVertexShader, std::strlen(kVertexShader), &vertexShader);
  device->createPixelShader(kPixelShader, std::strlen(kPixelShader), &pixelShader);
  SDeviceRing ring = {device, nullptr, nullptr};
  device->createVertexBuffer(kRingVertexBytes, kUsageDynamic | kUsageWriteOnly, kPoolDefault,
                             &ring.vertices);
  device->createIndexBuffer(kRingIndexBytes, kUsageDynamic | kUsageWriteOnly, kFmtIndex16,
                            kPoolDefault, &ring.indices);
  device->setVertexDeclaration(declaration);
  device->setVertexShader(vertexShader);
  device->setPixelShader(pixelShader);
  const float size[4] = {static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 0};
  device->setVertexShaderConstantF(0, size, 1);

  const uint32_t sizes[] = {2, 20, 100, 500};
  double devicePerSecond[4] = {};
  measureDrawRates(sizes, [&ring](const std::vector<STlVertex>& v, const std::vector<uint16_t>& i) { ring.draw(v, i); },
                   [back] { finish(back); }, devicePerSecond);

  // The bare loop, on the same context and target.
  CBareGlRing bare(kWidth, kHeight, kRingVertexBytes, kRingIndexBytes);
  if (!bare.ready()) {
    std::printf("draws: no OpenGL entry points\n");
    return;
  }
  double barePerSecond[4] = {};
  measureDrawRates(
      sizes,
      [&bare](const std::vector<STlVertex>& v, const std::vector<uint16_t>& i) {
        bare.draw(v.data(), static_cast<uint32_t>(v.size() * sizeof(STlVertex)), i.data(),
                  static_cast<uint32_t>(i.size()));
      },
      [&bare] { bare.finish(); }, barePerSecond);
  std::printf("%-28s %16s %16s %8s\n", "indexed list", "device draws/s", "bare GL draws/s",
              "ratio");
  for (int s = 0; s < 4; ++s) {
    std::printf("%4u triangles per draw       %16.0f %16.0f %8.2f\n", sizes[s],
                devicePerSecond[s], barePerSecond[s], devicePerSecond[s] / barePerSecond[s]);
  }
  // The device's cached bindings no longer hold; it is released without
  // drawing again.
  ring.vertices->release();
  ring.indices->release();
  vertexShader->release();
  pixelShader->release();
  declaration->release();
  back->release();
  device->release();
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  if (system == nullptr) {
    std::printf("no OpenGL render system\n");
    return 1;
  }
  presentBenchmark(system);
  drawBenchmark(system);
  system->release();
  shutdownWindowSystem();
  return 0;
}
