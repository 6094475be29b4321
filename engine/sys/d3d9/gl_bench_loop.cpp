#include "sys/d3d9/gl_bench_loop.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <chrono>
#include <vector>

namespace {

#define BARE_GL_LIST(X)                                       \
  X(PFNGLCLEARPROC, glClear)                                  \
  X(PFNGLCLEARCOLORPROC, glClearColor)                        \
  X(PFNGLVIEWPORTPROC, glViewport)                            \
  X(PFNGLENABLEPROC, glEnable)                                \
  X(PFNGLDISABLEPROC, glDisable)                              \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                          \
  X(PFNGLFINISHPROC, glFinish)                                \
  X(PFNGLCREATESHADERPROC, glCreateShader)                    \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                    \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                  \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                  \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                    \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)        \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                      \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                        \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                  \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                    \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                        \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                  \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                        \
  X(PFNGLBUFFERDATAPROC, glBufferData)                        \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                  \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)              \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)        \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)              \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)      \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)

struct SBareGl {
#define BARE_GL_MEMBER(type, name) type name = nullptr;
  BARE_GL_LIST(BARE_GL_MEMBER)
#undef BARE_GL_MEMBER
};

bool load(SBareGl* gl) {
  bool complete = true;
#define BARE_GL_LOAD(type, name)                                      \
  gl->name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));    \
  complete = complete && gl->name != nullptr;
  BARE_GL_LIST(BARE_GL_LOAD)
#undef BARE_GL_LOAD
  return complete;
}

// Position and packed colour, 16 bytes.
struct SVertex {
  float x, y, z;
  uint32_t colour;
};

const char* const kVertexShader =
    "#version 330 core\n"
    "in vec3 inPosition;\n"
    "in vec4 inColour;\n"
    "out vec4 colour;\n"
    "void main() { gl_Position = vec4(inPosition, 1.0); colour = inColour; }\n";
const char* const kPixelShader =
    "#version 330 core\n"
    "in vec4 colour;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = colour; }\n";

}  // namespace

double runBareGlLoop(const SBareGlWorkload& w) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return -1.0;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, w.width, w.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  SBareGl gl;
  if (context == nullptr || !load(&gl)) {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return -1.0;
  }

  const GLuint vs = gl.glCreateShader(GL_VERTEX_SHADER);
  gl.glShaderSource(vs, 1, &kVertexShader, nullptr);
  gl.glCompileShader(vs);
  const GLuint ps = gl.glCreateShader(GL_FRAGMENT_SHADER);
  gl.glShaderSource(ps, 1, &kPixelShader, nullptr);
  gl.glCompileShader(ps);
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, ps);
  gl.glBindAttribLocation(program, 0, "inPosition");
  gl.glBindAttribLocation(program, 1, "inColour");
  gl.glLinkProgram(program);
  gl.glUseProgram(program);

  // A strip-shaped band of triangles across the middle of the screen.
  const int32_t triangles = w.trianglesPerDraw;
  std::vector<SVertex> vertices;
  std::vector<uint16_t> indices;
  for (int32_t i = 0; i < triangles / 2 + 1; ++i) {
    const float x = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(triangles / 2 + 1);
    vertices.push_back({x, -0.2f, 0.5f, 0xFF3080C0});
    vertices.push_back({x, 0.2f, 0.5f, 0xFF3080C0});
  }
  for (int32_t t = 0; t < triangles; ++t) {
    const uint16_t base = static_cast<uint16_t>((t / 2) * 2);
    if (t % 2 == 0) {
      indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 2)});
    } else {
      indices.insert(indices.end(), {static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 3),
                                     static_cast<uint16_t>(base + 2)});
    }
  }
  const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(SVertex));
  const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(indices.size() * 2);
  // The streamed case writes into rings as large as the engine's.
  const GLsizeiptr ringVertexBytes = 20971520;
  const GLsizeiptr ringIndexBytes = 10485760;

  GLuint vao = 0;
  GLuint buffers[2] = {};
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(2, buffers);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  if (w.streamed) {
    gl.glBufferData(GL_ARRAY_BUFFER, ringVertexBytes, nullptr, GL_STREAM_DRAW);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ringIndexBytes, nullptr, GL_STREAM_DRAW);
  } else {
    gl.glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices.data(), GL_STATIC_DRAW);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices.data(), GL_STATIC_DRAW);
  }
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(1);
  gl.glViewport(0, 0, w.width, w.height);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.glClearColor(0, 0, 0, 1);

  const auto start = std::chrono::steady_clock::now();
  GLsizeiptr vertexPos = 0;
  GLsizeiptr indexPos = 0;
  for (int32_t f = 0; f < w.frames; ++f) {
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int32_t d = 0; d < w.drawsPerFrame; ++d) {
      if (w.toggleBlend) {
        if ((d & 1) != 0) {
          gl.glEnable(GL_BLEND);
        } else {
          gl.glDisable(GL_BLEND);
        }
      }
      GLsizeiptr vertexAt = 0;
      GLsizeiptr indexAt = 0;
      if (w.streamed) {
        if (vertexPos + vertexBytes >= ringVertexBytes) vertexPos = 0;
        if (indexPos + 3 * indexBytes >= ringIndexBytes) indexPos = 0;
        gl.glBufferSubData(GL_ARRAY_BUFFER, vertexPos, vertexBytes, vertices.data());
        gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, indexPos, indexBytes, indices.data());
        vertexAt = vertexPos;
        indexAt = indexPos;
        vertexPos += vertexBytes;
        indexPos += indexBytes;
      }
      gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex),
                               reinterpret_cast<const void*>(vertexAt));
      gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SVertex),
                               reinterpret_cast<const void*>(vertexAt + 12));
      gl.glDrawElementsBaseVertex(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(indexAt), 0);
    }
    SDL_GL_SwapWindow(window);
  }
  gl.glFinish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  gl.glDeleteBuffers(2, buffers);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(program);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(ps);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return seconds;
}
