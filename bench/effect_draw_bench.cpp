// Effects on the OpenGL device: draws per second of one technique whose
// four float4 constants are set, committed and drawn each time (streamed
// triangles from memory), beside a bare OpenGL loop that uploads the same
// four values as plain uniforms for the same triangles, in the same run,
// and their ratio. A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_effect_draw

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/d3d9/effect.h"
#include "sys/d3d9/gl_bench_loop.h"
#include "sys/d3d9/gl_device.h"

namespace {

// Compares the draw rate of an effect technique with that of a bare OpenGL loop, for 1, 20 and 100
// triangles a draw. For each size the bare loop runs first, then a device, a vertex declaration
// and the effect are created, timed and released again, so no size inherits state from the one
// before. Both sides get the same positions, number of draws and draws per frame, which keeps the
// ratio a measure of the effect and device layers.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kDrawsPerFrame = 500;

// The vertex shader uses all four parameters in its position or colour, so none is an idle uniform
// that the GLSL compiler could drop.
const char* const kEffect =
    "@parameter float4 g_vOffset\n"
    "@parameter float4 g_vColourScale\n"
    "@parameter float4 g_vScale\n"
    "@parameter float4 g_vColour\n"
    "@vertex VS\n"
    "in vec3 inPosition;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  gl_Position = vec4(inPosition * g_vScale.x + g_vOffset.xyz, 1.0);\n"
    "  colour = g_vColour * g_vColourScale;\n"
    "}\n"
    "@end\n"
    "@pixel PS\nin vec4 colour;\nvoid main() { fragColor = colour; }\n@end\n"
    "@technique Bench\n@pass\n@vs VS\n@ps PS\n";

// A strip of triangles across the middle of the screen.
std::vector<float> triangles(uint32_t count) {
  std::vector<float> positions;
  for (uint32_t t = 0; t < count; ++t) {
    // Positions are already in clip space, as the shader writes w = 1. With 20 triangles each is
    // 0.09 wide, the first starting at -0.9 and the last at 0.81.
    float x = -0.9f + 1.8f * static_cast<float>(t) / static_cast<float>(count);
    float w = 1.8f / static_cast<float>(count);
    const float v[9] = {x, -0.2f, 0.5f, x + w, -0.2f, 0.5f, x, 0.2f, 0.5f};
    positions.insert(positions.end(), v, v + 9);
  }
  return positions;
}

double effectDraws(IRenderDevice* device, CDeviceEffect* effect, const std::vector<float>& positions,
                   int32_t draws) {
  // Looked up once before the clock starts, so name searches stay out of the figure. The order
  // decides which values go where: g_vOffset takes values 0 to 3 and g_vColour takes 12 to 15.
  int32_t handles[4] = {effect->parameterByName("g_vOffset"),
                        effect->parameterByName("g_vColourScale"),
                        effect->parameterByName("g_vScale"), effect->parameterByName("g_vColour")};
  uint32_t passes = 0;
  const uint32_t triangleCount = static_cast<uint32_t>(positions.size() / 9);
  float values[16];
  IRenderSurface* back = nullptr;
  device->getBackBuffer(0, &back);
  const auto start = std::chrono::steady_clock::now();
  // The pass is opened once around all the draws, so the loop pays for changing constants and not
  // for starting a technique.
  effect->begin(&passes, 0);
  effect->beginPass(0);
  for (int32_t d = 0; d < draws; ++d) {
    // A clear marks the start of each group of 500 draws, so 100,000 draws include 200 clears.
    if (d % kDrawsPerFrame == 0) device->clear(0, nullptr, kClearTarget, 0, 1.0f, 0);
    benchUniformValues(d, values);
    for (int32_t i = 0; i < 4; ++i) effect->setFloats(handles[i], values + 4 * i, 4);
    // Values set while a pass is open reach the shader only on a commit, so this has to stand
    // between setFloats and the draw.
    effect->commitChanges();
    // The stride of 12 bytes is three floats, matching the single float3 position in main's vertex
    // declaration.
    device->drawPrimitiveUP(kPrimTriangleList, triangleCount, positions.data(), 12);
  }
  effect->endPass();
  effect->end();
  // Reading a pixel back waits until the card has drawn everything.
  SLockedRect locked{};
  const SRect one = {0, 0, 1, 1};
  back->lockRect(&locked, &one, kLockReadOnly);
  back->unlockRect();
  back->release();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // The last argument, 0, leaves a driver already chosen in the environment as it is.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const int32_t draws = 100000;
  std::printf("effect technique, 4 float4 constants set + committed per draw, vs bare glUniform4fv\n");
  std::printf("%10s %16s %16s %8s\n", "triangles", "effect draws/s", "bare draws/s", "ratio");
  for (uint32_t count : {1u, 20u, 100u}) {
    std::vector<float> positions = triangles(count);
    // count * 3 is the number of vertices, whereas the effect side works out its triangle count
    // from nine floats each.
    SBareGlUniformWorkload bare = {draws, kDrawsPerFrame, positions.data(), count * 3, kWidth,
                                   kHeight};
    const double bareSeconds = runBareGlUniformLoop(bare);

    IRenderSystem* system = createGlRenderSystem(32);
    if (system == nullptr) {
      std::printf("no OpenGL render system\n");
      return 1;
    }
    SPresentParams params = {};
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    IRenderDevice* device = nullptr;
    if (system->createDevice(0, nullptr, 0, &params, &device) != kResultOk) {
      std::printf("no device\n");
      return 1;
    }
    const SVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0}, kDeclEnd};
    IRenderVertexDeclaration* declaration = nullptr;
    device->createVertexDeclaration(elements, &declaration);
    device->setVertexDeclaration(declaration);
    // With depth testing and culling off, neither the shared depth of 0.5 nor the winding can
    // reject a triangle.
    device->setRenderState(kRsZEnable, 0);
    device->setRenderState(kRsCullMode, kCullNone);
    CDeviceEffect* effect = nullptr;
    std::string errors;
    if (createEffect(device, kEffect, std::strlen(kEffect), nullptr, nullptr, &effect, &errors) !=
        kResultOk) {
      std::printf("effect: %s\n", errors.c_str());
      return 1;
    }
    effectDraws(device, effect, positions, 1000);  // warm: links the program
    const double effectSeconds = effectDraws(device, effect, positions, draws);
    // The effect and the declaration go before the device that made them, and the device before
    // its system. The declaration is unbound first so the device no longer uses it.
    effect->release();
    device->setVertexDeclaration(nullptr);
    declaration->release();
    device->release();
    system->release();

    const double effectRate = draws / effectSeconds;
    // A bare loop that returned no time gives a rate and a ratio of 0 instead of a division by
    // zero. A ratio below 1 means the effect path drew more slowly.
    const double bareRate = bareSeconds > 0 ? draws / bareSeconds : 0.0;
    std::printf("%10u %16.0f %16.0f %8.2f\n", count, effectRate, bareRate,
                bareRate > 0 ? effectRate / bareRate : 0.0);
  }
  return 0;
}
