// Shader-model-3 token streams on the OpenGL device (SDL's offscreen driver
// on Mesa when run headless): streams decoded and translated to GLSL per
// second over a set of fixture shaders (assembled once), beside Mesa's
// compile time per shader and link time per pair for the GLSL produced, in
// the same run; then the programs linked while drawing a reference frame
// (every vertex and pixel fixture paired) twice: the second frame must link
// nothing. A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_sm3

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sm3_assembler/sm3_assembler.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/sm3_glsl.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each of these is paired with each pixel fixture below, so a pair need not match: the second
// writes texcoord1 but not the texcoord0 that the first pixel fixture reads. In its loop i0 gives
// four passes, and the blend index is multiplied by 3 because a bone takes three registers: index
// 2 addresses c46 to c48.
const char* const kVertexFixtures[] = {
    // Transform, light, fog.
    "vs_3_0\ndcl_position v0\ndcl_normal v1\ndcl_texcoord0 v2\ndcl_position o0\ndcl_color0 o1\n"
    "dcl_texcoord0 o2\ndcl_fog o3.x\ndef c200, 0, 0, -1, 0\nm4x4 r0, v0, c0\nmov o0, r0\n"
    "dp3 r1.x, v1, c8\nmax r1.x, r1.x, c200.x\nmad o1, r1.x, c19, c16\n"
    "dp4 o2.x, v2, c28\ndp4 o2.y, v2, c29\nmad r2.x, r0.z, c18.x, c18.y\n"
    "max r2.x, r2.x, c18.w\nmin o3.x, r2.x, c200.w\n",
    // Skinning by relative addressing in a loop.
    "vs_3_0\ndcl_position v0\ndcl_blendweight v1\ndcl_blendindices v2\ndcl_position o0\n"
    "dcl_texcoord1 o1\ndefi i0, 4, 0, 1, 0\ndef c199, 3, 0, 0, 0\nmov r1, c199.y\n"
    "mov r3, c199.y\nloop aL, i0\nmul r2.x, v2.x, c199.x\nmova a0.x, r2.x\n"
    "m4x3 r4.xyz, v0, c[a0.x + 40]\nmad r1.xyz, r4, v1.x, r1\nendloop\nmov r1.w, c199.x\n"
    "m4x4 o0, r1, c0\nmov o1, r1\n",
    // Reflection vector with a subroutine.
    "vs_3_0\ndcl_position v0\ndcl_normal v1\ndcl_position o0\ndcl_texcoord0 o1\ndcl_color1 o2\n"
    "m4x4 o0, v0, c0\ncall l0\nmov o1, r5\nsge o2, r5, c4\nret\nlabel l0\nadd r0, c4, -v0\n"
    "nrm r1, r0\ndp3 r2.x, r1, v1\nadd r2.x, r2.x, r2.x\nmad r5, r2.x, v1, -r1\nret\n",
};
// In the second, c30 turns a texel from 0..1 into -1..1 (0.5 * 2 - 1 = 0) before it is used as a
// normal, and the predicate skips the mad where r2.x is not above 0. In the third, aL runs from 0
// to 3, so the taps read c2 to c5.
const char* const kPixelFixtures[] = {
    // Decal with fog.
    "ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1\ndcl_fog v2.x\ndcl_2d s0\ntexld r0, v0, s0\n"
    "mul r0, r0, v1\nlrp r0.xyz, v2.x, r0, c22\nmov oC0, r0\n",
    // Bump and specular with a cube map and predication.
    "ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_color1 v2\ndcl_2d s0\ndcl_cube s1\n"
    "def c30, 2, -1, 16, 0\ntexld r0, v0, s0\nmad r0, r0, c30.x, c30.y\nnrm r1, r0\n"
    "dp3_sat r2.x, r1, v1\npow r2.y, r2.x, c30.z\ntexld r3, v1, s1\nsetp_gt p0.x, r2.x, c30.w\n"
    "(p0.x) mad r3, r3, r2.y, v2\nmov oC0, r3\n",
    // Depth, kill and a loop of taps.
    "ps_3_0\ndcl_texcoord0 v0\ndcl vPos.xy\ndcl_2d s0\ndefi i0, 4, 0, 1, 0\nmov r1, c0.w\n"
    "texkill v0\nloop aL, i0\nmad r2.xy, vPos, c1, c[aL + 2]\ntexldl r3, r2, s0\n"
    "add r1, r1, r3\nendloop\nmul oC0, r1, c0.x\nmov oDepth, v0.z\n",
};

// Token streams contain zero bytes, so the string serves as a byte buffer and is passed with its
// size(), not as a C string.
struct SStream {
  std::string bytes;
  bool pixel;
};

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Handed to translateStream to name a vertex input by usage and index. The table is indexed by the
// usage number, so its order matters and the hole at 4 must stay: usage 5, index 0 gives
// inTexCoord0, while index 1 or usage 4 gives null.
const char* attributeName(uint8_t usage, uint8_t index) {
  static const char* const kNames[] = {"inPosition", "inBlendWeight", "inBlendIndices",
                                       "inNormal",   nullptr,         "inTexCoord0"};
  return usage < 6 && index == 0 ? kNames[usage] : nullptr;
}

}  // namespace

int main() {
  std::vector<SStream> streams;
  for (const char* text : kVertexFixtures) {
    streams.push_back({sm3_assembler::assembleBytes(text), false});
  }
  for (const char* text : kPixelFixtures) {
    streams.push_back({sm3_assembler::assembleBytes(text), true});
  }
  for (const SStream& s : streams) {
    // An empty stream marks a failed assembly; stopping here keeps it out of the timings and the
    // device calls.
    if (s.bytes.empty()) {
      std::fprintf(stderr, "a fixture does not assemble\n");
      return 1;
    }
  }

  // Decode and translate only.
  size_t glslBytes = 0;
  int64_t translated = 0;
  const Clock::time_point start = Clock::now();
  // The clock is looked at after a whole pass over the six streams, so the loop overruns one
  // second a little; the rate therefore divides by the time really elapsed.
  while (seconds(start) < 1.0) {
    for (const SStream& s : streams) {
      sm3::STranslation translation;
      std::string error;
      if (!sm3::translateStream(s.bytes.data(), s.bytes.size(), attributeName, &translation,
                                &error)) {
        std::fprintf(stderr, "a fixture does not translate: %s\n", error.c_str());
        return 1;
      }
      // Overwritten each time: the table shows the size for the last fixture, not a sum.
      glslBytes = translation.glsl.size();
      ++translated;
    }
  }
  const double translatePerSecond = static_cast<double>(translated) / seconds(start);

  // Compile and link on a fresh device each round (programs are cached per
  // context, so a new context links again).
  constexpr int32_t kRounds = 5;
  // The seconds, created and linked add up over all rounds (5 rounds of 6 shaders make 30
  // created), while the two frame counts are overwritten and so show the last round.
  double createSeconds = 0;
  double linkSeconds = 0;
  int32_t created = 0;
  int32_t linked = 0;
  uint64_t firstFrameLinks = 0;
  uint64_t secondFrameLinks = 0;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (int32_t round = 0; round < kRounds; ++round) {
    IRenderSystem* system = createGlRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    IRenderDevice* device = nullptr;
    if (system == nullptr || system->createDevice(0, nullptr, 0, &params, &device) != kResultOk) {
      std::fprintf(stderr, "no OpenGL device\n");
      return 1;
    }
    // Three float4 fields at 0, 16 and 32 make a 48-byte vertex, which must match the 12 floats of
    // a triangle row, since sizeof(triangle[0]) is the stride given to drawPrimitiveUP.
    const SVertexElement elements[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0},
                                       {0, 16, kDeclFloat4, 0, kUsageNormal, 0},
                                       {0, 32, kDeclFloat4, 0, kUsageTexCoord, 0},
                                       kDeclEnd};
    IRenderVertexDeclaration* declaration = nullptr;
    device->createVertexDeclaration(elements, &declaration);
    device->setVertexDeclaration(declaration);
    std::vector<IRenderVertexShader*> vertexShaders;
    std::vector<IRenderPixelShader*> pixelShaders;
    Clock::time_point t = Clock::now();
    for (const SStream& s : streams) {
      HRESULT result;
      if (s.pixel) {
        IRenderPixelShader* shader = nullptr;
        result = device->createPixelShader(s.bytes.data(), s.bytes.size(), &shader);
        pixelShaders.push_back(shader);
      } else {
        IRenderVertexShader* shader = nullptr;
        result = device->createVertexShader(s.bytes.data(), s.bytes.size(), &shader);
        vertexShaders.push_back(shader);
      }
      if (result != kResultOk) {
        std::fprintf(stderr, "a fixture does not compile: %s\n", glShaderLog());
        return 1;
      }
      ++created;
    }
    createSeconds += seconds(t);
    // The reference frame: one small triangle per pair, drawn twice.
    const float triangle[3][12] = {{0, 0, 0.5f, 1, 0, 0, -1, 0, 0, 0, 0, 1},
                                   {0.1f, 0, 0.5f, 1, 0, 0, -1, 0, 1, 0, 0, 1},
                                   {0, 0.1f, 0.5f, 1, 0, 0, -1, 0, 0, 1, 0, 1}};
    for (int32_t frame = 0; frame < 2; ++frame) {
      // The link counter is read before and after and the difference taken, so that links of
      // earlier frames and rounds are left out.
      const uint64_t before = glProgramLinkCount();
      t = Clock::now();
      device->clear(0, nullptr, kClearTarget, 0, 1.0f, 0);
      for (IRenderVertexShader* vertex : vertexShaders) {
        for (IRenderPixelShader* pixel : pixelShaders) {
          // A draw with both shaders bound is what calls for the pair's program: 3 by 3 fixtures
          // make 9 pairs a frame.
          device->setVertexShader(vertex);
          device->setPixelShader(pixel);
          device->drawPrimitiveUP(kPrimTriangleList, 1, triangle, sizeof(triangle[0]));
        }
      }
      SLockedRect locked;
      IRenderSurface* back = nullptr;
      device->getBackBuffer(0, &back);
      // Without this wait the clock could stop while the driver still works on queued commands.
      back->lockRect(&locked, nullptr, kLockReadOnly);  // waits for the frame
      back->unlockRect();
      back->release();
      const uint64_t links = glProgramLinkCount() - before;
      if (frame == 0) {
        // The time is that of the whole first frame, so clearing, drawing and reading back are
        // counted along with linking.
        linkSeconds += seconds(t);
        linked += static_cast<int32_t>(links);
        firstFrameLinks = links;
      } else {
        secondFrameLinks = links;
      }
    }
    // Unbound before release so that the device no longer has them current; then the shaders and
    // the declaration go before the device, and the device before its system.
    device->setVertexShader(nullptr);
    device->setPixelShader(nullptr);
    for (IRenderVertexShader* s : vertexShaders) {
      s->release();
    }
    for (IRenderPixelShader* s : pixelShaders) {
      s->release();
    }
    declaration->release();
    device->release();
    system->release();
  }

  std::printf("shader-model-3 streams: %zu fixtures (%zu vertex, %zu pixel)\n", streams.size(),
              std::size(kVertexFixtures), std::size(kPixelFixtures));
  // At 50000 streams a second this prints 1e6 / 50000 = 20 us each.
  std::printf("%-44s %12.0f /s   (%.2f us each; last GLSL %zu bytes)\n",
              "decoded and translated", translatePerSecond, 1e6 / translatePerSecond, glslBytes);
  std::printf("%-44s %12.0f /s   (%.2f ms each)\n", "created on the device (translate + compile)",
              created / createSeconds, 1e3 * createSeconds / created);
  std::printf("%-44s %12.0f /s   (%.2f ms each)\n", "pairs linked (first reference frame)",
              linked / linkSeconds, 1e3 * linkSeconds / linked);
  std::printf("%-44s %12llu\n", "links, first reference frame",
              static_cast<unsigned long long>(firstFrameLinks));
  std::printf("%-44s %12llu%s\n", "links, second reference frame",
              static_cast<unsigned long long>(secondFrameLinks),
              secondFrameLinks == 0 ? "" : "   <- should be 0");
  // The exit status repeats the check, so a script can tell a failure without reading the table.
  return secondFrameLinks == 0 ? 0 : 1;
}
