// Fuzz target: arbitrary bytes as a shader-model-3 token stream, decoded
// and, when the decoder accepts them, translated (and, with
// SM3_FUZZ_COMPILE=1 in the environment, compiled and linked by the OpenGL
// device on SDL's offscreen driver).
//
// Input: byte 0 chooses the stream (bit 0 pixel, else vertex; bit 1 set: the
// bytes after it are the whole stream, version token included; clear: the
// version token is put before them, so that most inputs reach the
// instructions). What counts as a finding: a crash or sanitizer report; a
// refusal without a reason; an accepted stream whose translation lacks its
// entry point; with compiling on, an accepted stream the device refuses
// (a translation the compiler will not take) or a pair that does not link.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/sm3_decoder.h"
#include "sys/d3d9/sm3_glsl.h"
#include "sys/d3d9/sm3_tables.h"

namespace {

const char* attributeName(uint8_t usage, uint8_t index) {
  static const char* const kNames[] = {"inPosition", nullptr, nullptr, "inNormal", nullptr,
                                       "inTexCoord0"};
  return usage < 6 && index == 0 ? kNames[usage] : nullptr;
}

// The device the compile mode draws with, and a pass-through pair that the
// fuzzed shader is linked against by one draw.
struct SCompiler {
  IRenderSystem* system = nullptr;
  IRenderDevice* device = nullptr;
  IRenderVertexShader* vertex = nullptr;
  IRenderPixelShader* pixel = nullptr;
  IRenderVertexDeclaration* declaration = nullptr;
};

SCompiler* compiler() {
  static SCompiler* made = [] {
    if (std::getenv("SM3_FUZZ_COMPILE") == nullptr) {
      return static_cast<SCompiler*>(nullptr);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* c = new SCompiler;
    c->system = createGlRenderSystem(32);
    SPresentParams params = {};
    params.backBufferWidth = 4;
    params.backBufferHeight = 4;
    params.backBufferFormat = kFmtX8R8G8B8;
    params.windowed = 1;
    if (c->system == nullptr ||
        c->system->createDevice(0, nullptr, 0, &params, &c->device) != kResultOk) {
      std::fprintf(stderr, "no OpenGL device for SM3_FUZZ_COMPILE\n");
      std::abort();
    }
    const uint32_t vs[] = {sm3::kVertexVersion, sm3::kEndToken};
    const uint32_t ps[] = {sm3::kPixelVersion, sm3::kEndToken};
    c->device->createVertexShader(vs, sizeof(vs), &c->vertex);
    c->device->createPixelShader(ps, sizeof(ps), &c->pixel);
    const SVertexElement elements[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0}, kDeclEnd};
    c->device->createVertexDeclaration(elements, &c->declaration);
    c->device->setVertexDeclaration(c->declaration);
    return c;
  }();
  return made;
}

void compile(const std::vector<uint8_t>& stream, bool pixel) {
  SCompiler* c = compiler();
  if (c == nullptr) {
    return;
  }
  IRenderVertexShader* vertex = nullptr;
  IRenderPixelShader* pixelShader = nullptr;
  const HRESULT result =
      pixel ? c->device->createPixelShader(stream.data(), stream.size(), &pixelShader)
            : c->device->createVertexShader(stream.data(), stream.size(), &vertex);
  if (result != kResultOk) {
    std::fprintf(stderr, "an accepted stream was refused:\n%s\n", glShaderLog());
    std::abort();
  }
  c->device->setVertexShader(vertex != nullptr ? vertex : c->vertex);
  c->device->setPixelShader(pixelShader != nullptr ? pixelShader : c->pixel);
  const float triangle[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  if (c->device->drawPrimitiveUP(kPrimTriangleList, 1, triangle, 16) != kResultOk) {
    std::fprintf(stderr, "an accepted stream did not link:\n%s\n", glShaderLog());
    std::abort();
  }
  c->device->setVertexShader(nullptr);
  c->device->setPixelShader(nullptr);
  if (vertex != nullptr) {
    vertex->release();
  }
  if (pixelShader != nullptr) {
    pixelShader->release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const bool pixel = (data[0] & 1) != 0;
  std::vector<uint8_t> stream;
  if ((data[0] & 2) == 0) {
    const uint32_t version = pixel ? sm3::kPixelVersion : sm3::kVertexVersion;
    for (int32_t i = 0; i < 4; ++i) {
      stream.push_back(static_cast<uint8_t>(version >> (8 * i)));
    }
  }
  stream.insert(stream.end(), data + 1, data + size);
  sm3::SProgram program;
  std::string error;
  if (!sm3::decodeProgram(stream.data(), stream.size(), &program, &error)) {
    if (error.empty()) {
      std::fprintf(stderr, "refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  const sm3::STranslation translation = sm3::translateProgram(
      program, attributeName, {{sm3::kUseNormal, 0}, {sm3::kUseTexCoord, 12}});
  if (translation.glsl.find("void main()") == std::string::npos) {
    std::fprintf(stderr, "translation without main:\n%s\n", translation.glsl.c_str());
    std::abort();
  }
  compile(stream, program.pixel);
  return 0;
}
