// Shader choice and constant upload per draw on the OpenGL device (SDL's
// offscreen driver on Mesa when run headless): draws per second through
// CMini3D with identical consecutive draws, with a shader-mode change every
// draw and with a constant change every draw, beside a bare OpenGL loop that
// switches the same two programs and uploads the same register ranges in
// the same run; then the same workloads on the recording device, which
// counts device calls and registers uploaded per draw. A plain program that
// prints two tables. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_shaders

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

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

// ---------------------------------------------------------------------------
// The bare loop: two programs over the same register files as the device's
// uniform blocks, the same streamed quad, the same uploads.

#define BARE_LIST(X)                                            \
  X(PFNGLCLEARPROC, glClear)                                    \
  X(PFNGLVIEWPORTPROC, glViewport)                              \
  X(PFNGLFINISHPROC, glFinish)                                  \
  X(PFNGLCREATESHADERPROC, glCreateShader)                      \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                      \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                    \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                    \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                      \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)          \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                        \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                          \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)      \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)        \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                  \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                          \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                          \
  X(PFNGLBUFFERDATAPROC, glBufferData)                          \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                    \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)

struct SBare {
#define BARE_MEMBER(type, name) type name = nullptr;
  BARE_LIST(BARE_MEMBER)
#undef BARE_MEMBER
};

const char* const kBareVertex =
    "#version 330 core\n"
    "layout(std140) uniform V { vec4 vc[256]; };\n"
    "in vec3 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec2 inTexCoord0;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "out float fog;\n"
    "void main() {\n"
    "  vec4 p = vec4(inPosition, 1.0);\n"
    "  gl_Position = vec4(dot(vc[0], p), dot(vc[1], p), dot(vc[2], p), dot(vc[3], p));\n"
    "  fog = min(max(gl_Position.z * vc[18].x + vc[18].y, vc[18].w), 1.0);\n"
    "  uv = vec2(dot(vc[28].xyw, vec3(inTexCoord0, 1.0)), dot(vc[29].xyw, vec3(inTexCoord0, 1.0)));\n"
    "  colour = inColor0;\n"
    "}\n";
const char* const kBarePixelA =
    "#version 330 core\n"
    "layout(std140) uniform P { vec4 pc[256]; };\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "in float fog;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(mix(pc[22].rgb, colour.rgb, fog), colour.a); }\n";
const char* const kBarePixelB =
    "#version 330 core\n"
    "layout(std140) uniform P { vec4 pc[256]; };\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "in float fog;\n"
    "out vec4 fragColor;\n"
    "void main() { vec4 c = 2.0 * colour; fragColor = vec4(c.rgb * fog, c.a); }\n";

GLuint bareProgram(const SBare& gl, const char* pixel) {
  const GLuint vs = gl.glCreateShader(GL_VERTEX_SHADER);
  gl.glShaderSource(vs, 1, &kBareVertex, nullptr);
  gl.glCompileShader(vs);
  const GLuint ps = gl.glCreateShader(GL_FRAGMENT_SHADER);
  gl.glShaderSource(ps, 1, &pixel, nullptr);
  gl.glCompileShader(ps);
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, ps);
  gl.glBindAttribLocation(program, 0, "inPosition");
  gl.glBindAttribLocation(program, 2, "inColor0");
  gl.glBindAttribLocation(program, 4, "inTexCoord0");
  gl.glLinkProgram(program);
  gl.glUniformBlockBinding(program, gl.glGetUniformBlockIndex(program, "V"), 0);
  const GLuint p = gl.glGetUniformBlockIndex(program, "P");
  if (p != GL_INVALID_INDEX) {
    gl.glUniformBlockBinding(program, p, 1);
  }
  return program;
}

double timeBare(EWorkload workload) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return -1.0;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  SBare gl;
  bool complete = context != nullptr;
#define BARE_LOAD(type, name)                                          \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));      \
  complete = complete && gl.name != nullptr;
  BARE_LIST(BARE_LOAD)
#undef BARE_LOAD
  if (!complete) {
    return -1.0;
  }
  const GLuint programs[2] = {bareProgram(gl, kBarePixelA), bareProgram(gl, kBarePixelB)};
  GLuint vao = 0;
  GLuint buffers[4] = {};
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(4, buffers);
  std::vector<float> registers(256 * 4, 0.0f);
  for (int32_t r = 0; r < 4; ++r) {
    registers[r * 4 + r] = r == 3 ? 1.0f : 0.04f;  // identity, the quad a few pixels wide
  }
  registers[18 * 4 + 1] = 1.0f;  // no fog
  registers[28 * 4] = 1.0f;      // identity texture transform
  registers[29 * 4 + 1] = 1.0f;
  for (int32_t i = 0; i < 2; ++i) {
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[2 + i]);
    gl.glBufferData(GL_UNIFORM_BUFFER, 256 * 16, registers.data(), GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), buffers[2 + i]);
  }
  const GLsizeiptr ringBytes = 1 << 22;
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl.glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(2);
  gl.glEnableVertexAttribArray(4);
  gl.glViewport(0, 0, kWidth, kHeight);
  gl.glUseProgram(programs[0]);

  const auto start = std::chrono::steady_clock::now();
  GLsizeiptr at = 0;
  for (int32_t f = 0; f < kFrames; ++f) {
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int32_t d = 0; d < kDraws; ++d) {
      if (workload != kIdentical) {
        if (workload == kModeChange) {
          gl.glUseProgram(programs[d & 1]);
        }
        // What a choice or a changed constant sends: "prelit" registers
        // 18-29 and "decal" register 22 (the changed range of each file).
        registers[22 * 4] = 0.25f * static_cast<float>(d & 3);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[2]);
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 18 * 16, 12 * 16, &registers[18 * 4]);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[3]);
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 22 * 16, 16, &registers[22 * 4]);
      }
      if (at + 256 > ringBytes) {
        at = 0;
      }
      gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
      gl.glBufferSubData(GL_ARRAY_BUFFER, at, sizeof(kQuad), kQuad);
      gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, sizeof(kQuadIndices), kQuadIndices);
      gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SLitVertex),
                               reinterpret_cast<const void*>(at));
      gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SLitVertex),
                               reinterpret_cast<const void*>(at + 16));
      gl.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(SLitVertex),
                               reinterpret_cast<const void*>(at + 24));
      gl.glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(at), 0);
      at += 256;
    }
    SDL_GL_SwapWindow(window);
  }
  gl.glFinish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return seconds;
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
