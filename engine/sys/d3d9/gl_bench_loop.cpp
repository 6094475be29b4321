/*
 * Times drawing workloads written straight against OpenGL, as a baseline for the same work done
 * through the engine's device. A timed function opens a hidden window with a 3.3 core context of
 * its own, loads the entry points into a table, builds its objects, runs its frames and returns
 * the seconds taken, or -1 when it cannot start. The clock normally starts after the setup and
 * stops after glFinish, so that queued GPU work is counted; the first-frame measurement starts it
 * before the window is opened. CBareGlRing is different: it draws in whatever context is current
 * on the calling thread and keeps its buffers bound between draws.
 */
#include "sys/d3d9/gl_bench_loop.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sys/d3d9/device.h"

namespace {

// Every entry point the bare loops use, loaded once per context.
#define BARE_GL_LIST(X)                                          \
  X(PFNGLCLEARPROC, glClear)                                     \
  X(PFNGLCLEARCOLORPROC, glClearColor)                           \
  X(PFNGLVIEWPORTPROC, glViewport)                               \
  X(PFNGLENABLEPROC, glEnable)                                   \
  X(PFNGLDISABLEPROC, glDisable)                                 \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                             \
  X(PFNGLFINISHPROC, glFinish)                                   \
  X(PFNGLCREATESHADERPROC, glCreateShader)                       \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                       \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)           \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                           \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                     \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                             \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)       \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)         \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                   \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                     \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                           \
  X(PFNGLBUFFERDATAPROC, glBufferData)                           \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                     \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                   \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                         \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)           \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)   \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                         \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                   \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                         \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                           \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                     \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                     \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                             \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                             \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)           \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)       \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)               \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)         \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)               \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)         \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
  X(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D)           \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)               \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                           \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                           \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                             \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                             \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                           \
  X(PFNGLCLEARDEPTHPROC, glClearDepth)                           \
  X(PFNGLCULLFACEPROC, glCullFace)                               \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                     \
  X(PFNGLCOLORMASKPROC, glColorMask)                             \
  X(PFNGLSCISSORPROC, glScissor)                                 \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                   \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                         \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                   \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                         \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)             \
  X(PFNGLREADPIXELSPROC, glReadPixels)                           \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                           \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                         \
  X(PFNGLUNIFORM3FPROC, glUniform3f)

// The table gets one null pointer for each entry of BARE_GL_LIST, and load fills the same list. A
// new GL call is therefore added in the list alone; the member and its loading follow from it.
struct SBareGl {
#define BARE_GL_MEMBER(type, name) type name = nullptr;
  BARE_GL_LIST(BARE_GL_MEMBER)
#undef BARE_GL_MEMBER
};

// Loads from the context current on the calling thread.
bool load(SBareGl* gl) {
  // Goes on after a missing entry point, so the rest of the table is still filled, but one null is
  // enough to make the result false.
  bool complete = true;
// The member's name is also turned into the string that is looked up, so a list entry must be
// spelled exactly as the GL function.
#define BARE_GL_LOAD(type, name)                                   \
  gl->name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  complete = complete && gl->name != nullptr;
  BARE_GL_LIST(BARE_GL_LOAD)
#undef BARE_GL_LOAD
  return complete;
}

// A hidden window with a 3.3 core context of its own, current on the
// calling thread.
struct SBareContext {
  // Both handles start null, and close tests them, so a context that was only partly opened can be
  // taken down by the same function.
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SBareGl gl;
};

// The context goes before the window it was made for. The final call gives back the
// SDL_InitSubSystem reference taken in open, so close must run once for each successful init: open
// does it itself when it fails later on, and its caller then must not.
void close(SBareContext* c) {
  if (c->context != nullptr) SDL_GL_DeleteContext(c->context);
  if (c->window != nullptr) SDL_DestroyWindow(c->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool open(int32_t width, int32_t height, SBareContext* c) {
  // Returns without calling close, because the failed init took no reference that
  // SDL_QuitSubSystem could give back.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  c->window = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  c->context = c->window != nullptr ? SDL_GL_CreateContext(c->window) : nullptr;
  // SDL_GL_CreateContext makes the new context current, which load needs for its lookups. A
  // missing entry point counts as a failed open, so the loops can call through the table without
  // testing pointers.
  if (c->context == nullptr || !load(&c->gl)) {
    close(c);
    return false;
  }
  return true;
}

// A null length array tells GL that the source ends with a zero, so text must be a terminated
// string.
GLuint compile(const SBareGl& gl, GLenum kind, const char* text) {
  const GLuint shader = gl.glCreateShader(kind);
  gl.glShaderSource(shader, 1, &text, nullptr);
  gl.glCompileShader(shader);
  return shader;
}

// Links a program from two sources; attributes[i] names the input bound to
// location i (nullptr: none). The shaders are flagged for deletion with it.
GLuint link(const SBareGl& gl, const char* vertexText, const char* pixelText,
            const char* const* attributes, int32_t attributeCount) {
  const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertexText);
  const GLuint ps = compile(gl, GL_FRAGMENT_SHADER, pixelText);
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, ps);
  // Attribute locations take effect at the next link, so they are bound before glLinkProgram. A
  // null entry leaves a gap in the numbering, as the workloads with locations 0, 2 and 4 need.
  for (int32_t i = 0; i < attributeCount; ++i) {
    if (attributes[i] != nullptr) {
      gl.glBindAttribLocation(program, static_cast<GLuint>(i), attributes[i]);
    }
  }
  gl.glLinkProgram(program);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(ps);
  return program;
}

// The steady clock does not jump when the system time is changed, so a difference of two readings
// is a real duration.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Position and packed colour, 16 bytes.
struct SVertex {
  float x, y, z;
  // Stored at byte 12 as alpha, red, green, blue from the top byte down. On a little-endian
  // machine 0xFF3080C0 lies in memory as C0 80 30 FF, which is why the attribute is read as
  // GL_BGRA.
  uint32_t colour;
};

// Positions are passed through unchanged, so the vertices have to be in clip space already.
const char* const kVertexShader =
    "#version 330 core\n"
    "in vec3 inPosition;\n"
    "in vec4 inColour;\n"
    "out vec4 colour;\n"
    "void main() { gl_Position = vec4(inPosition, 1.0); colour = inColour; }\n";
// Also paired with the ring's vertex shader, so both vertex shaders must keep an output called
// colour of type vec4.
const char* const kPixelShader =
    "#version 330 core\n"
    "in vec4 colour;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = colour; }\n";

// The shader workload's programs: the device's register files as uniform
// blocks, a fogged decal and a doubled, fog-scaled colour.
const char* const kRegisterVertexShader =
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
// With fog at 1 the first gives the vertex colour as it is and the second gives twice that colour.
// Just the first reads a pixel register, pc[22], the colour it fades to as fog falls.
const char* const kRegisterPixelShaders[2] = {
    "#version 330 core\n"
    "layout(std140) uniform P { vec4 pc[256]; };\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "in float fog;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(mix(pc[22].rgb, colour.rgb, fog), colour.a); }\n",
    "#version 330 core\n"
    "layout(std140) uniform P { vec4 pc[256]; };\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "in float fog;\n"
    "out vec4 fragColor;\n"
    "void main() { vec4 c = 2.0 * colour; fragColor = vec4(c.rgb * fog, c.a); }\n"};
// The texture workload's pixel shader: texture times colour, as a textured
// material's shader draws.
const char* const kTexturePixelShader =
    "#version 330 core\n"
    "layout(std140) uniform P { vec4 pc[256]; };\n"
    "uniform sampler2D s0;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "in float fog;\n"
    "out vec4 fragColor;\n"
    "void main() { vec4 c = texture(s0, uv) * colour;\n"
    "  fragColor = vec4(mix(pc[22].rgb, c.rgb, fog), c.a); }\n";

// The ring workload's program: pixel positions to clip space.
const char* const kScreenVertexShader =
    "#version 330 core\n"
    "layout(location = 0) in vec4 inPosition;\n"
    "layout(location = 2) in vec4 inColor0;\n"
    "uniform vec2 size;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  gl_Position = vec4((inPosition.x + 0.5) / size.x * 2.0 - 1.0,\n"
    "                     (inPosition.y + 0.5) / size.y * 2.0 - 1.0, inPosition.z, 1.0);\n"
    "  colour = inColor0;\n"
    "}\n";

}  // namespace

// Draws one band of triangles many times over. The workload decides whether the data is uploaded
// again for each draw, whether blending flips between draws and whether a frame passes through
// off-screen targets before the window.
double runBareGlLoop(const SBareGlWorkload& w) {
  SBareContext c;
  if (!open(w.width, w.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  const char* const attributes[2] = {"inPosition", "inColour"};
  const GLuint program = link(gl, kVertexShader, kPixelShader, attributes, 2);
  gl.glUseProgram(program);

  // A strip-shaped band of triangles across the middle of the screen.
  const int32_t triangles = w.trianglesPerDraw;
  std::vector<SVertex> vertices;
  std::vector<uint16_t> indices;
  // Builds columns of two vertices, low then high. For 4 triangles there are 4 / 2 + 1 = 3
  // columns, at x = -0.9, -0.3 and 0.3, so six vertices.
  for (int32_t i = 0; i < triangles / 2 + 1; ++i) {
    const float x = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(triangles / 2 + 1);
    vertices.push_back({x, -0.2f, 0.5f, 0xFF3080C0});
    vertices.push_back({x, 0.2f, 0.5f, 0xFF3080C0});
  }
  for (int32_t t = 0; t < triangles; ++t) {
    // Two triangles share a base, the low vertex of their left column. Triangles 0 and 1 use (0,
    // 1, 2) and (1, 3, 2), triangles 2 and 3 use (2, 3, 4) and (3, 5, 4). The order keeps the same
    // winding in both halves. Indices are 16 bits wide, which limits the number of triangles.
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
  // The core profile draws nothing without a vertex array, and the element buffer binding is
  // stored in it, so it is bound before the buffers.
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(2, buffers);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  // The streamed case reserves storage alone and lets the draws fill it; the other case uploads
  // the band once here and reads it from offset 0 throughout.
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

  // The off-screen targets, when the workload switches targets.
  const int32_t targets = w.targetSwitches > 0 && w.targetSize > 0 ? w.targetSwitches : 0;
  std::vector<GLuint> framebuffers(static_cast<size_t>(targets));
  std::vector<GLuint> colours(static_cast<size_t>(targets));
  std::vector<GLuint> depths(static_cast<size_t>(targets));
  if (targets > 0) {
    gl.glGenFramebuffers(targets, framebuffers.data());
    gl.glGenTextures(targets, colours.data());
    gl.glGenRenderbuffers(targets, depths.data());
    for (size_t t = 0; t < framebuffers.size(); ++t) {
      gl.glBindTexture(GL_TEXTURE_2D, colours[t]);
      gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w.targetSize, w.targetSize, 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, nullptr);
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      gl.glBindRenderbuffer(GL_RENDERBUFFER, depths[t]);
      gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w.targetSize, w.targetSize);
      gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[t]);
      gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colours[t], 0);
      gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   depths[t]);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // The targets and the window share the draws evenly. With 100 draws and 3 targets the share is
  // 100 / 4 = 25: the targets take draws 0 to 74 and the window the rest, including whatever the
  // division leaves over.
  const int32_t drawsPerTarget = targets > 0 ? w.drawsPerFrame / (targets + 1) : 0;

  const auto start = std::chrono::steady_clock::now();
  GLsizeiptr vertexPos = 0;
  GLsizeiptr indexPos = 0;
  for (int32_t f = 0; f < w.frames; ++f) {
    int32_t target = 0;
    if (targets > 0) {
      // A frame starts on the first off-screen target, with the viewport set to match, since GL
      // does not change the viewport when the framebuffer changes.
      gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
      gl.glViewport(0, 0, w.targetSize, w.targetSize);
    }
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int32_t d = 0; d < w.drawsPerFrame; ++d) {
      // The next target once this one has its share; the screen last.
      if (target < targets && d == (target + 1) * drawsPerTarget) {
        ++target;
        if (target < targets) {
          gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[static_cast<size_t>(target)]);
          gl.glViewport(0, 0, w.targetSize, w.targetSize);
        } else {
          gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
          gl.glViewport(0, 0, w.width, w.height);
        }
        // The newly bound target still holds the last frame, so it is cleared before its first
        // draw.
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      }
      if (w.toggleBlend) {
        // Odd draws blend and even ones do not, so the state changes between one draw and the next
        // within a frame.
        if ((d & 1) != 0) {
          gl.glEnable(GL_BLEND);
        } else {
          gl.glDisable(GL_BLEND);
        }
      }
      GLsizeiptr vertexAt = 0;
      GLsizeiptr indexAt = 0;
      if (w.streamed) {
        // Goes back to the start when this draw would reach the end of the ring. The index test
        // asks for room for three times the bytes that are written, so that ring turns over a
        // little earlier.
        if (vertexPos + vertexBytes >= ringVertexBytes) vertexPos = 0;
        if (indexPos + 3 * indexBytes >= ringIndexBytes) indexPos = 0;
        gl.glBufferSubData(GL_ARRAY_BUFFER, vertexPos, vertexBytes, vertices.data());
        gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, indexPos, indexBytes, indices.data());
        vertexAt = vertexPos;
        indexAt = indexPos;
        vertexPos += vertexBytes;
        indexPos += indexBytes;
      }
      // The pointers are set for each draw because the vertices move through the ring; in the
      // static case vertexAt stays 0. The colour follows the three position floats, at byte 12.
      gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex),
                               reinterpret_cast<const void*>(vertexAt));
      gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SVertex),
                               reinterpret_cast<const void*>(vertexAt + 12));
      // The base vertex is 0, since the attribute pointers already carry the offset of this draw's
      // vertices.
      gl.glDrawElementsBaseVertex(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(indexAt), 0);
    }
    // With fewer draws than targets the loop may not get as far as the window: 2 draws and 3
    // targets give a share of 0 and end on target 1. The window is bound again here, before the
    // swap.
    if (target < targets) {
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      gl.glViewport(0, 0, w.width, w.height);
    }
    SDL_GL_SwapWindow(c.window);
  }
  // Waits until the GPU has done the queued work; without it the clock would stop when the
  // commands were merely submitted.
  gl.glFinish();
  const double seconds = secondsSince(start);

  if (targets > 0) {
    gl.glDeleteFramebuffers(targets, framebuffers.data());
    gl.glDeleteTextures(targets, colours.data());
    gl.glDeleteRenderbuffers(targets, depths.data());
  }
  gl.glDeleteBuffers(2, buffers);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(program);
  close(&c);
  return seconds;
}

// Measures small indexed draws whose constants live in two uniform buffers, one for each shader
// stage. Between draws it can switch nothing, the program or the texture, and it can send a matrix
// for each draw as well.
double runBareGlShaderLoop(const SBareGlShaderWorkload& w) {
  SBareContext c;
  if (!open(w.width, w.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  // The index is the attribute location: position at 0, colour at 2 and texture coordinate at 4,
  // the same numbers as in the pointer calls in the loop.
  const char* const attributes[5] = {"inPosition", nullptr, "inColor0", nullptr, "inTexCoord0"};
  GLuint programs[2] = {};
  // In the texture case both programs are built from the same sources, and the loop draws with
  // programs[0] alone, so a change of texture is not mixed with a change of program.
  const bool textured = w.change == kBareGlSwitchTexture;
  for (int32_t i = 0; i < 2; ++i) {
    programs[i] = link(gl, kRegisterVertexShader,
                       textured ? kTexturePixelShader : kRegisterPixelShaders[i], attributes, 5);
    // Block V reads binding point 0 and block P binding point 1, which the glBindBufferBase calls
    // below fill. The assignment belongs to the program, so it is made for both.
    gl.glUniformBlockBinding(programs[i], gl.glGetUniformBlockIndex(programs[i], "V"), 0);
    const GLuint p = gl.glGetUniformBlockIndex(programs[i], "P");
    // A program in which the block is not active reports no index, and GL_INVALID_INDEX is not
    // accepted by glUniformBlockBinding.
    if (p != GL_INVALID_INDEX) {
      gl.glUniformBlockBinding(programs[i], p, 1);
    }
  }
  GLuint vao = 0;
  GLuint buffers[4] = {};
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(4, buffers);
  // A copy in main memory of 256 registers with four floats each. Register r, component k is
  // element r * 4 + k; both uniform buffers start from it.
  std::vector<float> registers(256 * 4, 0.0f);
  for (int32_t r = 0; r < 4; ++r) {
    // Fills the diagonal of the first four registers: 0.04 for x, y and z and 1 for w. A vertex at
    // x = 10 thus lands at clip x = 0.4 with w = 1.
    registers[r * 4 + r] = r == 3 ? 1.0f : 0.04f;
  }
  registers[18 * 4 + 1] = 1.0f;  // no fog
  registers[28 * 4] = 1.0f;      // identity texture transform
  registers[29 * 4 + 1] = 1.0f;
  for (int32_t i = 0; i < 2; ++i) {
    // buffers[2] holds the vertex registers at binding point 0 and buffers[3] the pixel registers
    // at binding point 1; the loop below addresses them by these indices.
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[2 + i]);
    gl.glBufferData(GL_UNIFORM_BUFFER, 256 * 16, registers.data(), GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), buffers[2 + i]);
  }
  // Both rings are 4194304 bytes, and one offset serves for the two of them.
  const GLsizeiptr ringBytes = 1 << 22;
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl.glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(2);
  gl.glEnableVertexAttribArray(4);
  gl.glViewport(0, 0, w.width, w.height);
  gl.glUseProgram(programs[0]);
  // Two 64 x 64 textures with every level, one colour each.
  GLuint textures[2] = {};
  if (textured) {
    // glUniform1i sets the program in use, so it has to come after glUseProgram above.
    gl.glUniform1i(gl.glGetUniformLocation(programs[0], "s0"), 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGenTextures(2, textures);
    for (int32_t t = 0; t < 2; ++t) {
      gl.glBindTexture(GL_TEXTURE_2D, textures[t]);
      // One array serves all the levels: each is of a single colour, so level 1 can read the first
      // 32 * 32 entries of the 64 * 64 and so on down.
      const std::vector<uint32_t> texels(64 * 64, t == 0 ? 0xFF2060A0u : 0xFFA06020u);
      // Runs through sides 64, 32, 16, 8, 4, 2 and 1 and stops when the halving gives 0. The
      // trilinear filter set below needs the chain complete down to 1 x 1.
      for (int32_t level = 0, side = 64; side >= 1; ++level, side /= 2) {
        gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        texels.data());
      }
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
  }

  const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(w.indexCount * 2);
  const auto start = std::chrono::steady_clock::now();
  GLsizeiptr at = 0;
  for (int32_t f = 0; f < w.frames; ++f) {
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int32_t d = 0; d < w.drawsPerFrame; ++d) {
      // Sixteen floats for each draw go to vertex registers 0 to 3, in place of the fixed
      // diagonal. The index is the draw within the frame, so the array must hold drawsPerFrame
      // matrices, and each frame uses them again.
      if (w.drawMatrices != nullptr) {
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[2]);
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, 4 * 16, w.drawMatrices + 16 * d);
      }
      if (w.change != kBareGlSameProgram) {
        if (w.change == kBareGlSwitchProgram) {
          gl.glUseProgram(programs[d & 1]);
        } else if (textured) {
          gl.glBindTexture(GL_TEXTURE_2D, textures[d & 1]);
        }
        // What a choice or a changed constant sends: the changed range of
        // each register file.
        registers[22 * 4] = 0.25f * static_cast<float>(d & 3);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[2]);
        // Sends 12 registers starting at 18, that is 192 bytes at offset 288. The range spans the
        // fog values in 18 and the texture transform in 28 and 29.
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 18 * 16, 12 * 16, &registers[18 * 4]);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[3]);
        // The pixel side gets one register, 16 bytes at offset 352: the fog colour that the pixel
        // shaders read as pc[22].
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 22 * 16, 16, &registers[22 * 4]);
      }
      // A draw takes a slot of 256 bytes in both rings, so 4194304 / 256 = 16384 draws fit before
      // the wrap. Vertices and indices must each fit in a slot; at 32 bytes that is 8 vertices.
      if (at + 256 > ringBytes) {
        at = 0;
      }
      gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
      gl.glBufferSubData(GL_ARRAY_BUFFER, at, w.vertexBytes, w.vertices);
      gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, indexBytes, w.indices);
      // A vertex is 32 bytes: position at 0, packed colour at 16 and texture coordinate at 24. The
      // pointers follow the slot, so the base vertex stays 0.
      gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(at));
      gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32,
                               reinterpret_cast<const void*>(at + 16));
      gl.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 32,
                               reinterpret_cast<const void*>(at + 24));
      gl.glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(w.indexCount),
                                  GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(at), 0);
      at += 256;
    }
    SDL_GL_SwapWindow(c.window);
  }
  gl.glFinish();
  const double seconds = secondsSince(start);

  // The names were generated for the texture workload alone.
  if (textured) {
    gl.glDeleteTextures(2, textures);
  }
  gl.glDeleteBuffers(4, buffers);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(programs[0]);
  gl.glDeleteProgram(programs[1]);
  close(&c);
  return seconds;
}

// What the ring keeps between draws: the entry points of the context it was made in, its two
// buffers, their sizes and the next free byte in each.
struct CBareGlRing::SState {
  SBareGl gl;
  // Stays false when the entry points could not be loaded; draw and finish then return without
  // calling through the table.
  bool ready = false;
  GLuint vertices = 0;
  GLuint indices = 0;
  uint32_t ringVertexBytes = 0;
  uint32_t ringIndexBytes = 0;
  // Byte offsets, not counts of vertices or indices. Each is moved past the data just written and
  // set to 0 on a wrap.
  uint32_t vertexPos = 0;
  uint32_t indexPos = 0;
};

// The program, attributes and buffers are set once and left bound: the
// ring's objects live as long as the context, whose owner may already have
// released it when the ring goes.
CBareGlRing::CBareGlRing(int32_t width, int32_t height, uint32_t ringVertexBytes,
                         uint32_t ringIndexBytes)
    : m_state(std::make_unique<SState>()) {
  SState& s = *m_state;
  s.ringVertexBytes = ringVertexBytes;
  s.ringIndexBytes = ringIndexBytes;
  // The caller's context must be current here, as the entry points, and the objects made below,
  // come from it.
  if (!load(&s.gl)) {
    return;
  }
  const SBareGl& gl = s.gl;
  // No attribute names are passed because the shader text fixes its own locations, 0 and 2.
  const GLuint program = link(gl, kScreenVertexShader, kPixelShader, nullptr, 0);
  gl.glUseProgram(program);
  // The shader adds half a pixel and scales by this size. With a width of 640, x = 319.5 gives 320
  // / 640 * 2 - 1 = 0, the middle of the window.
  gl.glUniform2f(gl.glGetUniformLocation(program, "size"), static_cast<float>(width),
                 static_cast<float>(height));
  GLuint vertexArray = 0;
  gl.glGenVertexArrays(1, &vertexArray);
  gl.glBindVertexArray(vertexArray);
  gl.glGenBuffers(1, &s.vertices);
  gl.glGenBuffers(1, &s.indices);
  gl.glBindBuffer(GL_ARRAY_BUFFER, s.vertices);
  gl.glBufferData(GL_ARRAY_BUFFER, ringVertexBytes, nullptr, GL_STREAM_DRAW);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ringIndexBytes, nullptr, GL_STREAM_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(2);
  // Set last, so that a ring counts as ready when its program, vertex array and buffers have been
  // set up.
  s.ready = true;
}

// Defined here, where SState is a complete type, as the unique_ptr needs for its deletion. It
// makes no GL calls.
CBareGlRing::~CBareGlRing() = default;

bool CBareGlRing::ready() const { return m_state->ready; }

// Copies one batch into the rings and draws it as 16-bit indexed triangles. A vertex is 32 bytes,
// with four position floats at 0 and the packed colour at 16. It relies on the program and vertex
// array bound by the constructor still being current.
void CBareGlRing::draw(const void* v, uint32_t bytes, const uint16_t* i, uint32_t count) {
  SState& s = *m_state;
  if (!s.ready) {
    return;
  }
  const SBareGl& gl = s.gl;
  // A batch that would end exactly at the end of the ring wraps too: with 1000 bytes, 100 more at
  // position 900 go to 0.
  if (s.vertexPos + bytes >= s.ringVertexBytes) {
    s.vertexPos = 0;
  }
  gl.glBindBuffer(GL_ARRAY_BUFFER, s.vertices);
  // At offset 0 the whole buffer is invalidated, so the driver can supply new storage while the
  // GPU still reads the old. Further on, the range has not been written since that wrap, so the
  // map can skip synchronisation instead of waiting for earlier draws.
  void* data = gl.glMapBufferRange(
      GL_ARRAY_BUFFER, s.vertexPos, bytes,
      GL_MAP_WRITE_BIT | (s.vertexPos == 0
                              ? GL_MAP_INVALIDATE_BUFFER_BIT
                              : GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
  std::memcpy(data, v, bytes);
  // The buffer must be unmapped before the draw may read it.
  gl.glUnmapBuffer(GL_ARRAY_BUFFER);
  const uintptr_t base = s.vertexPos;
  // The pointer call records the buffer bound to GL_ARRAY_BUFFER at this moment together with the
  // offset, so it follows the bind above.
  gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(base));
  gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32,
                           reinterpret_cast<const void*>(base + 16));
  s.vertexPos += bytes;
  // Asks for 6 bytes per index although 2 are written: 100 indices take 200 bytes but need more
  // than 600 left, or the ring starts again.
  if (s.indexPos + 6 * count >= s.ringIndexBytes) {
    s.indexPos = 0;
  }
  data = gl.glMapBufferRange(
      GL_ELEMENT_ARRAY_BUFFER, s.indexPos, 2 * count,
      GL_MAP_WRITE_BIT | (s.indexPos == 0
                              ? GL_MAP_INVALIDATE_BUFFER_BIT
                              : GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
  std::memcpy(data, i, 2 * count);
  gl.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
  // The indices count from the first vertex of this batch, because the attribute pointers were
  // just moved to it.
  gl.glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(s.indexPos)),
                              0);
  s.indexPos += 2 * count;
}

// Blocks until the draws issued so far are complete, so that a caller's timing can include them.
void CBareGlRing::finish() {
  if (m_state->ready) {
    m_state->gl.glFinish();
  }
}

namespace {

// The post-processing workload's program: pixel positions to clip space, a
// texture times the colour.
const char* const kQuadVertexShader =
    "#version 330 core\n"
    "layout(location = 0) in vec2 inPosition;\n"
    "layout(location = 1) in vec4 inColour;\n"
    "layout(location = 2) in vec2 inUv;\n"
    "uniform vec2 size;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = vec4(inPosition.x / size.x * 2.0 - 1.0, 1.0 - inPosition.y / size.y * 2.0, 0.5, 1.0);\n"
    "  colour = inColour;\n"
    "  uv = inUv;\n"
    "}\n";
// White vertices leave the texture as it is; a darker colour scales it, which the grain uses to
// weaken the noise.
const char* const kQuadPixelShader =
    "#version 330 core\n"
    "uniform sampler2D s0;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(s0, uv) * colour; }\n";

// Twenty bytes without padding: position at 0, packed colour at 8 and texture coordinate at 12,
// the offsets used when a quad is drawn.
struct SQuadVertex {
  float x, y;
  uint32_t colour;
  float u, v;
};

// The struct has no destructor, so whoever makes a target deletes its framebuffer and texture
// before the context is closed.
struct SBareTarget {
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Makes a colour texture with a framebuffer around it, and no depth buffer. Both are left bound on
// return: a caller can attach more to the framebuffer at once, but has to bind its own texture
// again before drawing.
SBareTarget makeTarget(const SBareGl& gl, int32_t width, int32_t height, bool halfFloat) {
  SBareTarget t;
  t.width = width;
  t.height = height;
  gl.glGenTextures(1, &t.texture);
  gl.glBindTexture(GL_TEXTURE_2D, t.texture);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, halfFloat ? GL_RGBA16F : GL_RGBA8, width, height, 0, GL_RGBA,
                  halfFloat ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps. This texture has one level, so with the default
  // it would be incomplete and could not be sampled properly.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glGenFramebuffers(1, &t.framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  return t;
}

}  // namespace

// Runs a fixed chain of full-target quads: copy the frame, pass it through four smaller targets,
// draw the copy back, add a grid of grain cells and finish with an overlay. It works in its own
// framebuffers and does not swap the window.
double runBarePostProcessLoop(const SBarePostProcessWorkload& w) {
  SBareContext c;
  if (!open(w.width, w.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  const GLuint program = link(gl, kQuadVertexShader, kQuadPixelShader, nullptr, 0);
  gl.glUseProgram(program);
  gl.glUniform1i(gl.glGetUniformLocation(program, "s0"), 0);
  const GLint sizeLocation = gl.glGetUniformLocation(program, "size");

  GLuint vao = 0;
  GLuint buffers[2] = {};
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(2, buffers);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  const GLsizeiptr ringBytes = 4 << 20;
  gl.glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  // The two triangles share the diagonal from corner 0 to corner 2. The index buffer never
  // changes; quads differ in where their four vertices lie.
  const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quadIndices), quadIndices, GL_STATIC_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glEnableVertexAttribArray(1);
  gl.glEnableVertexAttribArray(2);

  // The frame's back buffer, its screen copy, the four chain targets and a
  // small noise texture for the grain.
  const SBareTarget back = makeTarget(gl, w.width, w.height, false);
  const SBareTarget copy = makeTarget(gl, w.width, w.height, false);
  // Two targets at a quarter of the size, the second in half-float, then two at an eighth. With
  // 640 x 480 that is 160 x 120 and 80 x 60.
  const SBareTarget chain[4] = {makeTarget(gl, w.width / 4, w.height / 4, false),
                                makeTarget(gl, w.width / 4, w.height / 4, true),
                                makeTarget(gl, w.width / 8, w.height / 8, false),
                                makeTarget(gl, w.width / 8, w.height / 8, false)};
  GLuint noise = 0;
  gl.glGenTextures(1, &noise);
  gl.glBindTexture(GL_TEXTURE_2D, noise);
  std::vector<uint32_t> texels(64 * 64);
  uint32_t seed = 1;
  for (uint32_t& t : texels) {
    // A linear congruential step from a fixed seed, so each run draws the same noise. The first
    // seed is 0x41C67EA6; dropping its low 8 bits and setting alpha gives the texel 0xFF41C67E.
    seed = seed * 1103515245u + 12345u;
    t = 0xFF000000u | (seed >> 8);
  }
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

  GLsizeiptr ringAt = 0;
  // Writes four corners, in pixels of the bound target, to the next place in the ring and draws
  // them. The texture coordinates span exactly 1 from (u0, v0), so an offset slides the image
  // without scaling it.
  auto quad = [&](float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0) {
    const SQuadVertex v[4] = {{x0, y0, colour, u0, v0},
                              {x1, y0, colour, u0 + 1.0f, v0},
                              {x1, y1, colour, u0 + 1.0f, v0 + 1.0f},
                              {x0, y1, colour, u0, v0 + 1.0f}};
    // A quad takes 4 * 20 = 80 bytes. One that ends exactly at the end of the ring still fits, as
    // the test is for going past it.
    if (ringAt + static_cast<GLsizeiptr>(sizeof(v)) > ringBytes) ringAt = 0;
    gl.glBufferSubData(GL_ARRAY_BUFFER, ringAt, sizeof(v), v);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SQuadVertex), reinterpret_cast<const void*>(ringAt));
    gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SQuadVertex),
                             reinterpret_cast<const void*>(ringAt + 8));
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SQuadVertex),
                             reinterpret_cast<const void*>(ringAt + 12));
    gl.glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 0);
    ringAt += sizeof(v);
  };
  // The framebuffer, the viewport and the size uniform change together. The shader divides pixel
  // positions by that size, so a stale value would draw a quad of the wrong extent.
  auto bindTarget = [&](const SBareTarget& t) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl.glViewport(0, 0, t.width, t.height);
    gl.glUniform2f(sizeLocation, static_cast<float>(t.width), static_cast<float>(t.height));
  };
  // Reads from the framebuffer that is bound, so back must be bound when it is called, as it is at
  // both calls. It leaves the copy bound as the current texture, which the overlay quad then
  // samples.
  auto copyBack = [&]() {
    gl.glBindTexture(GL_TEXTURE_2D, copy.texture);
    gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w.width, w.height);
  };
  const float W = static_cast<float>(w.width);
  const float H = static_cast<float>(w.height);

  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < w.frames; ++f) {
    bindTarget(back);
    gl.glDisable(GL_BLEND);
    copyBack();
    // Each chain step samples what the step before wrote: the copy feeds chain[0], chain[0] feeds
    // chain[1] and so on. A target therefore never reads from itself.
    GLuint source = copy.texture;
    for (const SBareTarget& t : chain) {
      bindTarget(t);
      gl.glBindTexture(GL_TEXTURE_2D, source);
      quad(0, 0, static_cast<float>(t.width), static_cast<float>(t.height), 0xFFFFFFFFu, 0, 0);
      source = t.texture;
    }
    bindTarget(back);
    // The chain left its last source bound, so the copy is bound again for the full-size quad.
    gl.glBindTexture(GL_TEXTURE_2D, copy.texture);
    quad(0, 0, W, H, 0xFFFFFFFFu, 0, 0);
    // The grain: one draw per cell, added and then subtracted.
    gl.glBindTexture(GL_TEXTURE_2D, noise);
    gl.glEnable(GL_BLEND);
    for (int32_t pass = 0; pass < 2; ++pass) {
      gl.glBlendFunc(GL_ONE, GL_ONE);
      for (int32_t r = 0; r < w.grainRows; ++r) {
        for (int32_t col = 0; col < w.grainColumns; ++col) {
          // Integer cell numbers scaled by the float size: with a width of 640 and 8 columns, cell
          // 1 covers 80 to 160. The offsets show a different part of the noise in each cell,
          // relying on the texture's default repeat wrapping. The colour 0x33 scales the noise to
          // 51 / 255 = 0.2.
          quad(col * W / w.grainColumns, r * H / w.grainRows, (col + 1) * W / w.grainColumns,
               (r + 1) * H / w.grainRows, 0xFF333333u, 0.37f * col, 0.61f * r);
        }
      }
    }
    // The overlay is meant to replace what lies under it, so blending is off before its quad.
    gl.glDisable(GL_BLEND);
    // The overlay, every frame: another copy and a full-screen quad.
    copyBack();
    quad(0, 0, W, H, 0xFFFFFFFFu, 0, 0);
  }
  // No swap ends these frames, so this is the point at which the loop waits for the GPU.
  gl.glFinish();
  const double seconds = secondsSince(start);

  for (const SBareTarget* t : {&back, &copy, &chain[0], &chain[1], &chain[2], &chain[3]}) {
    gl.glDeleteFramebuffers(1, &t->framebuffer);
    gl.glDeleteTextures(1, &t->texture);
  }
  gl.glDeleteTextures(1, &noise);
  gl.glDeleteBuffers(2, buffers);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(program);
  close(&c);
  return seconds;
}

// Measures the cost of presenting through an off-screen back buffer: a same-size blit to the
// window and a swap, with no drawing in between.
double runBareGlCopyPresentLoop(int32_t width, int32_t height, int32_t frames) {
  SBareContext c;
  if (!open(width, height, &c)) return -1.0;
  const SBareGl& gl = c.gl;
  GLuint texture = 0;
  GLuint framebuffer = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.glGenFramebuffers(1, &framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  gl.glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  // The picture is cleared once, outside the timing. The frames copy the same contents again and
  // again.
  gl.glClear(GL_COLOR_BUFFER_BIT);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < frames; ++f) {
    // The read and draw bindings are separate, so the off-screen buffer can be the source while
    // framebuffer 0, the window, is the destination.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(c.window);
  }
  gl.glFinish();
  const double seconds = secondsSince(start);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glDeleteFramebuffers(1, &framebuffer);
  gl.glDeleteTextures(1, &texture);
  close(&c);
  return seconds;
}

double runBareGlFirstFrame(int32_t width, int32_t height) {
  // The clock starts before open, so the time includes the SDL start, the window, the context and
  // the loading of the entry points, up to the first finished frame. Closing is left out.
  const auto start = std::chrono::steady_clock::now();
  SBareContext c;
  if (!open(width, height, &c)) return -1.0;
  c.gl.glViewport(0, 0, width, height);
  c.gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  c.gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(c.window);
  c.gl.glFinish();
  const double seconds = secondsSince(start);
  close(&c);
  return seconds;
}

// Measures draws that each set four vec4 uniforms and stream a few vertices. draws is the total
// over the run and is cut into frames of drawsPerFrame, which must not be zero.
double runBareGlUniformLoop(const SBareGlUniformWorkload& w) {
  SBareContext c;
  if (!open(w.width, w.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  // u[0] moves the shape, u[2].x scales it, and the colour is the product of u[1] and u[3], so all
  // four values take part in the result.
  static const char* const kVertex =
      "#version 330 core\n"
      "in vec3 inPosition;\n"
      "uniform vec4 u[4];\n"
      "out vec4 colour;\n"
      "void main() {\n"
      "  gl_Position = vec4(inPosition * u[2].x + u[0].xyz, 1.0);\n"
      "  colour = u[3] * u[1];\n"
      "}\n";
  static const char* const kPixel =
      "#version 330 core\n"
      "in vec4 colour;\n"
      "out vec4 fragColor;\n"
      "void main() { fragColor = colour; }\n";
  const char* const attributes[1] = {"inPosition"};
  const GLuint program = link(gl, kVertex, kPixel, attributes, 1);
  gl.glUseProgram(program);
  // The location of an array's name is that of its first element, so one glUniform4fv call with a
  // count of 4 sets them all.
  const GLint location = gl.glGetUniformLocation(program, "u");
  GLuint vao = 0;
  GLuint buffer = 0;
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(1, &buffer);
  const GLsizeiptr ringBytes = 1 << 22;
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
  gl.glEnableVertexAttribArray(0);
  gl.glViewport(0, 0, w.width, w.height);
  // Positions are three floats, so 12 bytes for each vertex.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(w.vertexCount) * 12;
  float values[16] = {};
  const auto start = std::chrono::steady_clock::now();
  GLsizeiptr at = 0;
  for (int32_t d = 0; d < w.draws; ++d) {
    // A frame begins at each multiple of drawsPerFrame by presenting the one before. With 10 draws
    // in frames of 4, draws 4 and 8 swap, and the swap after the loop presents the last two draws.
    if (d % w.drawsPerFrame == 0) {
      if (d > 0) SDL_GL_SwapWindow(c.window);
      gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    // The same four values the effect side sets before each draw.
    benchUniformValues(d, values);
    gl.glUniform4fv(location, 4, values);
    if (at + bytes > ringBytes) at = 0;
    gl.glBufferSubData(GL_ARRAY_BUFFER, at, bytes, w.positions);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(at));
    gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(w.vertexCount));
    // Rounds the step up to a multiple of 256: 36 bytes advance by 256 and 300 bytes by 512. The
    // start of each draw thus stays aligned.
    at += (bytes + 255) & ~static_cast<GLsizeiptr>(255);
  }
  SDL_GL_SwapWindow(c.window);
  gl.glFinish();
  const double seconds = secondsSince(start);
  gl.glDeleteBuffers(1, &buffer);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(program);
  close(&c);
  return seconds;
}

// Depends on the draw number alone, so two callers get identical data for the same draw. The
// values repeat after 64 draws. Draw 32 gives f = 0.5: an offset of (0, 0), a second vector of (1,
// 0.5, 0.5, 1) and a scale of 0.625. values must have room for 16 floats.
void benchUniformValues(int32_t draw, float* values) {
  const float f = static_cast<float>(draw & 63) / 64.0f;
  const float v[16] = {f - 0.5f, 0.25f - f * 0.5f, 0.0f, 0.0f,  //
                       1.0f, f, 1.0f - f, 1.0f,                 //
                       0.5f + 0.25f * f, 0.0f, 0.0f, 0.0f,      //
                       0.5f, 0.75f, 1.0f, 1.0f};
  std::memcpy(values, v, sizeof v);
}

namespace {

// Turns four vertices at one root position into a blade facing the way the quad vectors say.
// inTexCoord1 holds the corner number, sway, width and height. The blade shrinks with distance:
// with lod.x = 100 and lod.y = 50 it is full size up to 100, half size at 125 and a point from 150
// on. The max keeps a zero lod.y from dividing by zero.
const char* const kBladeVertexShader =
    "#version 330 core\n"
    "in vec3 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec2 inTexCoord0;\n"
    "in vec4 inTexCoord1;\n"
    "uniform vec4 viewProjection[4];\n"
    "uniform vec4 quad[4];\n"
    "uniform vec4 lod;\n"
    "out vec2 uv;\n"
    "out vec4 colour;\n"
    "vec4 project(vec3 p) {\n"
    "  vec4 v = vec4(p, 1.0);\n"
    "  return vec4(dot(v, vec4(viewProjection[0].x, viewProjection[1].x, viewProjection[2].x, viewProjection[3].x)),\n"
    "              dot(v, vec4(viewProjection[0].y, viewProjection[1].y, viewProjection[2].y, viewProjection[3].y)),\n"
    "              dot(v, vec4(viewProjection[0].z, viewProjection[1].z, viewProjection[2].z, viewProjection[3].z)),\n"
    "              dot(v, vec4(viewProjection[0].w, viewProjection[1].w, viewProjection[2].w, viewProjection[3].w)));\n"
    "}\n"
    "void main() {\n"
    "  float distance = project(inPosition).w;\n"
    "  float shrink = clamp((lod.x + lod.y - distance) / max(lod.y, 0.0001), 0.0, 1.0);\n"
    "  vec4 corner = quad[int(inTexCoord1.x + 0.5)];\n"
    "  float width = inTexCoord1.z * shrink;\n"
    "  float height = inTexCoord1.w * shrink;\n"
    "  float sway = inTexCoord1.y * shrink * sin(lod.z + (inPosition.x + inPosition.z) * 0.1);\n"
    "  vec3 world = inPosition + vec3(corner.x * width + sway, corner.y * height, corner.z * width);\n"
    "  gl_Position = project(world);\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "  uv = inTexCoord0;\n"
    "  colour = inColor0;\n"
    "}\n";
// The alpha test is part of the shader: a texel whose alpha, after the colour is applied, is 84 /
// 255 or less is dropped and writes neither colour nor depth.
const char* const kBladePixelShader =
    "#version 330 core\n"
    "uniform sampler2D s0;\n"
    "in vec2 uv;\n"
    "in vec4 colour;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texture(s0, uv) * colour;\n"
    "  if (c.a <= 84.0 / 255.0) discard;\n"
    "  fragColor = c;\n"
    "}\n";

}  // namespace

// Draws static blade meshes from lists prepared for each frame, so the loop itself does just three
// uniform uploads a frame plus a bind and a draw for each listed mesh.
double runBareGlBladeLoop(const SBareGlBladeWorkload& w) {
  SBareContext c;
  if (!open(w.width, w.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  const char* const attributes[6] = {"inPosition", nullptr, "inColor0", nullptr, "inTexCoord0", "inTexCoord1"};
  const GLuint program = link(gl, kBladeVertexShader, kBladePixelShader, attributes, 6);
  gl.glUseProgram(program);
  const GLint viewProjection = gl.glGetUniformLocation(program, "viewProjection");
  const GLint quad = gl.glGetUniformLocation(program, "quad");
  const GLint lod = gl.glGetUniformLocation(program, "lod");
  gl.glUniform1i(gl.glGetUniformLocation(program, "s0"), 0);
  GLuint texture = 0;
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w.textureWidth, w.textureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  w.texels);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // The vertex array remembers the mesh's buffers and attribute layout, so binding it is the one
  // step needed to switch meshes while drawing.
  struct SMesh {
    GLuint vao = 0;
    GLuint buffers[2] = {};
    GLsizei indexCount = 0;
  };
  std::vector<SMesh> meshes(static_cast<size_t>(w.meshCount));
  for (int32_t m = 0; m < w.meshCount; ++m) {
    SMesh& mesh = meshes[static_cast<size_t>(m)];
    const SBareGlBladeMesh& source = w.meshes[m];
    gl.glGenVertexArrays(1, &mesh.vao);
    gl.glBindVertexArray(mesh.vao);
    gl.glGenBuffers(2, mesh.buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, source.vertexBytes, source.vertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.buffers[1]);
    // Indices are 32 bits here, hence 4 bytes each and GL_UNSIGNED_INT in the draw.
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, source.indexCount * 4, source.indices, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(2);
    gl.glEnableVertexAttribArray(4);
    gl.glEnableVertexAttribArray(5);
    // A vertex is 40 bytes: position at 0, colour at 12, texture coordinate at 16 and the four
    // blade values at 24. The colour is read as red, green, blue, alpha bytes, unlike the GL_BGRA
    // colours of the other loops.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<const void*>(0));
    gl.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 40, reinterpret_cast<const void*>(12));
    gl.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<const void*>(16));
    gl.glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<const void*>(24));
    mesh.indexCount = static_cast<GLsizei>(source.indexCount);
  }
  // An off-screen colour texture and depth buffer, as the engine's side
  // draws into.
  const SBareTarget target = makeTarget(gl, w.width, w.height, false);
  GLuint depth = 0;
  gl.glGenRenderbuffers(1, &depth);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
  gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w.width, w.height);
  // Attaches to the framebuffer that makeTarget left bound. Without a depth buffer the depth test
  // enabled below would have no effect.
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  // makeTarget bound its own colour texture to this unit; without this bind the draws would sample
  // the picture they are writing.
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  gl.glViewport(0, 0, w.width, w.height);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);

  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < w.frames; ++f) {
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each frame owns 36 floats: 16 for the matrix, 16 for the corner vectors and 4 for the
    // distance values. Frame 2 therefore starts at float 72.
    const float* constants = w.frameConstants + 36 * f;
    gl.glUniform4fv(viewProjection, 4, constants);
    gl.glUniform4fv(quad, 4, constants + 16);
    gl.glUniform4fv(lod, 1, constants + 32);
    for (int32_t d = 0; d < w.drawCounts[f]; ++d) {
      // drawStarts[f] is where the frame's list starts in the shared drawLists, and the entry
      // found there is a mesh number, which must be below meshCount.
      const SMesh& mesh = meshes[static_cast<size_t>(w.drawLists[w.drawStarts[f] + d])];
      gl.glBindVertexArray(mesh.vao);
      gl.glDrawElementsBaseVertex(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, 0);
    }
  }
  gl.glFinish();
  const double seconds = secondsSince(start);

  for (SMesh& mesh : meshes) {
    gl.glDeleteBuffers(2, mesh.buffers);
    gl.glDeleteVertexArrays(1, &mesh.vao);
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glDeleteRenderbuffers(1, &depth);
  gl.glDeleteFramebuffers(1, &target.framebuffer);
  gl.glDeleteTextures(1, &target.texture);
  gl.glDeleteTextures(1, &texture);
  gl.glDeleteProgram(program);
  close(&c);
  return seconds;
}

namespace {

// With reads, the vertex shader also reads three units (the targets of the
// frame the draw reads besides stage 0) behind a test that never passes:
// the draw then waits for those targets as the device's draw did, while its
// pixels go through the same pixel program as every other draw.
std::string replayVertexShader(bool reads) {
  // readWeight is a uniform, so its value of 0 is not known when the shader is compiled. With a
  // constant condition the compiler could drop the three reads, and the samplers with them.
  return std::string("#version 330 core\n"
                     "in vec4 inPosition;\n"
                     "in vec2 inTexCoord;\n"
                     "in vec4 inColour;\n"
                     "out vec2 uv;\n"
                     "out vec4 colour;\n") +
         (reads ? "uniform sampler2D r1;\n"
                  "uniform sampler2D r2;\n"
                  "uniform sampler2D r3;\n"
                  "uniform float readWeight;\n"
                : "") +
         "void main() {\n"
         "  gl_Position = inPosition;\n" +
         (reads ? "  if (readWeight != 0.0) {\n"
                  "    gl_Position += texelFetch(r1, ivec2(0), 0) + texelFetch(r2, ivec2(0), 0) +\n"
                  "                   texelFetch(r3, ivec2(0), 0);\n"
                  "  }\n"
                : "") +
         "  uv = inTexCoord;\n"
         "  colour = inColour;\n"
         "}\n";
}
// The alpha test as the device's shaders make it: x on, y the compare, z
// the reference in 0..255.
const char* const kReplayPixelShader =
    "#version 330 core\n"
    "uniform sampler2D s0;\n"
    "uniform vec3 alphaTest;\n"
    "in vec2 uv;\n"
    "in vec4 colour;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = texture(s0, uv) * colour;\n"
    "  if (alphaTest.x != 0.0) {\n"
    "    float a = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    float r = alphaTest.z;\n"
    "    int f = int(alphaTest.y);\n"
    "    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
    "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
    "    if (!pass) discard;\n"
    "  }\n"
    "}\n";

// One captured target: a colour texture and a depth buffer behind a
// framebuffer.
struct SReplayTarget {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
};

}  // namespace

// Plays one captured frame over and over. Everything the frame needs is uploaded before the clock
// starts; the timed part binds targets, sets changed states, clears, draws and, if asked,
// presents. The back buffer's pixels can be read back afterwards.
double runBareGlReplay(const SBareGlReplay& replay) {
  const SCapturedFrame& f = *replay.frame;
  // Takes the last target marked as back buffer, or failing that the target of the last operation.
  // A capture with neither gives -1 before a context is opened, so there is nothing to close.
  int32_t backBuffer = -1;
  for (size_t t = 0; t < f.targets.size(); ++t) {
    if (f.targets[t].backBuffer) backBuffer = static_cast<int32_t>(t);
  }
  if (backBuffer < 0 && !f.ops.empty()) backBuffer = f.ops.back().target;
  if (backBuffer < 0) return -1.0;
  SBareContext c;
  if (!open(replay.width, replay.height, &c)) {
    return -1.0;
  }
  const SBareGl& gl = c.gl;
  // Depth in Direct3D's range needs clip control to be taken as it is;
  // without it the positions are remapped here once.
  std::vector<float> positions = f.positions;
  if (f.zeroToOneDepth) {
    // Looked up apart from the table: clip control is not part of a 3.3 context, and a missing
    // entry in the table would make open fail.
    auto clipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    if (clipControl != nullptr) {
      clipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    } else {
      // Maps depth from 0..w to -w..w with z' = 2z - w. At w = 1, z = 0 becomes -1, 0.5 becomes 0
      // and 1 stays 1.
      for (size_t v = 0; v + 3 < positions.size(); v += 4) positions[v + 2] = 2.0f * positions[v + 2] - positions[v + 3];
    }
  }
  const char* const attributes[3] = {"inPosition", "inTexCoord", "inColour"};
  // programs[1] also reads the other targets a draw sampled.
  GLuint programs[2] = {};
  GLint alphaTestAt[2] = {};
  for (int32_t p = 0; p < 2; ++p) {
    programs[p] = link(gl, replayVertexShader(p == 1).c_str(), kReplayPixelShader, attributes, 3);
    // The glUniform calls below change the program in use, so each program is made current before
    // its values are set.
    gl.glUseProgram(programs[p]);
    gl.glUniform1i(gl.glGetUniformLocation(programs[p], "s0"), 0);
    if (p == 1) {
      // Samplers r1 to r3 read texture units 1 to 3; unit 0 stays with s0, the texture that
      // colours the draw.
      for (int32_t unit = 1; unit < 4; ++unit) {
        const std::string name = "r" + std::to_string(unit);
        gl.glUniform1i(gl.glGetUniformLocation(programs[p], name.c_str()), unit);
      }
      gl.glUniform1f(gl.glGetUniformLocation(programs[p], "readWeight"), 0.0f);
    }
    alphaTestAt[p] = gl.glGetUniformLocation(programs[p], "alphaTest");
    // Starts with the test off and compare 8, which the shader takes as passing. Each program has
    // its own copy of this value, so both locations are kept.
    gl.glUniform3f(alphaTestAt[p], 0.0f, 8.0f, 0.0f);
  }
  gl.glUseProgram(programs[0]);
  // Declared outside the frame loop, as the program in use carries over from one frame to the
  // next.
  int32_t boundProgram = 0;
  const bool live = replay.liveTargets;

  // Vertices (positions, then texture coordinates, then colours) and
  // indices, uploaded once.
  const size_t vertexCount = positions.size() / 4;
  GLuint vao = 0;
  GLuint buffers[2] = {};
  gl.glGenVertexArrays(1, &vao);
  gl.glBindVertexArray(vao);
  gl.glGenBuffers(2, buffers);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  // The three arrays lie one after the other in one buffer. For 100 vertices the positions take
  // bytes 0 to 1599, the texture coordinates start at 1600 and the colours at 2400. The other two
  // arrays must have as many vertices as the positions.
  const size_t positionBytes = vertexCount * 16;
  const size_t uvBytes = vertexCount * 8;
  const size_t colourBytes = vertexCount * 4;
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positionBytes + uvBytes + colourBytes), nullptr,
                  GL_STATIC_DRAW);
  if (vertexCount > 0) {
    gl.glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positionBytes), positions.data());
    gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes), static_cast<GLsizeiptr>(uvBytes),
                       f.uvs.data());
    gl.glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes + uvBytes),
                       static_cast<GLsizeiptr>(colourBytes), f.colours.data());
  }
  gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
  gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(positionBytes));
  gl.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4,
                           reinterpret_cast<const void*>(positionBytes + uvBytes));
  for (GLuint a = 0; a < 3; ++a) gl.glEnableVertexAttribArray(a);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(f.indices.size() * 4), f.indices.data(),
                  GL_STATIC_DRAW);

  // Textures, a white one standing in for none.
  std::vector<GLuint> textures(f.textures.size() + 1);
  gl.glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (size_t t = 0; t < f.textures.size(); ++t) {
    const SCapturedTexture& texture = f.textures[t];
    gl.glBindTexture(GL_TEXTURE_2D, textures[t]);
    size_t at = 0;
    for (int32_t level = 0; level < texture.levels; ++level) {
      // Each level halves the size but stays at least 1: a width of 5 gives 5, 2, 1, 1.
      const int32_t w = texture.width >> level > 0 ? texture.width >> level : 1;
      const int32_t h = texture.height >> level > 0 ? texture.height >> level : 1;
      const size_t bytes = static_cast<size_t>(w) * h * 4;
      // The levels are packed one after another in rgba. When the data left is too short for the
      // next level, the upload stops instead of reading past the end.
      if (at + bytes > texture.rgba.size()) break;
      gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data() + at);
      at += bytes;
    }
    // Tells GL where the chain ends, so a texture with fewer levels than a full chain can still be
    // complete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, texture.levels - 1);
  }
  const GLuint white = textures.back();
  {
    // Multiplying by white leaves the vertex colour unchanged, so draws without a texture can use
    // the same shader.
    const uint8_t texel[4] = {255, 255, 255, 255};
    gl.glBindTexture(GL_TEXTURE_2D, white);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  // A sampler object per filter and wrap combination the draws use.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, GLuint> samplers;
  // One entry for each operation, indexed like f.ops. Clears keep 0, which the draw loop does not
  // look at.
  std::vector<GLuint> drawSamplers(f.ops.size(), 0);
  for (size_t i = 0; i < f.ops.size(); ++i) {
    const SCapturedDraw& d = f.ops[i];
    if (d.op != kCapturedDraw) continue;
    // A live target has a single level whatever the captured copy had, so it does not count as
    // mipmapped.
    const bool mipmapped = !(live && d.textureTarget >= 0) && d.texture >= 0 &&
                           f.textures[static_cast<size_t>(d.texture)].levels > 1;
    // A texture without levels can't be read through a mipmapping filter.
    const uint32_t minFilter = mipmapped ? d.minFilter
                               : d.minFilter == GL_NEAREST || d.minFilter == GL_NEAREST_MIPMAP_NEAREST ||
                                       d.minFilter == GL_NEAREST_MIPMAP_LINEAR
                                   ? GL_NEAREST
                                   : GL_LINEAR;
    const auto key = std::make_tuple(minFilter, d.magFilter, d.wrapS, d.wrapT);
    // A new key is entered with the value 0, which is not a name glGenSamplers gives out, so 0
    // means the sampler still has to be made. The reference writes the new name straight into the
    // map.
    GLuint& sampler = samplers[key];
    if (sampler == 0) {
      gl.glGenSamplers(1, &sampler);
      gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
      gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(d.magFilter));
      gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(d.wrapS));
      gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(d.wrapT));
    }
    drawSamplers[i] = sampler;
  }
  // The targets.
  std::vector<SReplayTarget> targets(f.targets.size());
  for (size_t t = 0; t < targets.size(); ++t) {
    SReplayTarget& target = targets[t];
    // A missing size becomes 1, since a framebuffer attachment without any pixels would be
    // incomplete.
    const int32_t w = f.targets[t].width > 0 ? f.targets[t].width : 1;
    const int32_t h = f.targets[t].height > 0 ? f.targets[t].height : 1;
    gl.glGenFramebuffers(1, &target.framebuffer);
    gl.glGenTextures(1, &target.colour);
    gl.glGenRenderbuffers(1, &target.depth);
    gl.glBindTexture(GL_TEXTURE_2D, target.colour);
    // The game's kind of target (a half-float one draws dearer than 8 bits).
    const GLint internalFormat = f.targets[t].internalFormat != 0 ? static_cast<GLint>(f.targets[t].internalFormat)
                                                                  : GL_RGBA8;
    // No data is passed, so the format and type arguments describe nothing here; internalFormat
    // decides how the target is stored.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  }

  auto setSwitch = [&gl](GLenum what, bool on) {
    if (on) {
      gl.glEnable(what);
    } else {
      gl.glDisable(what);
    }
  };
  const int32_t backWidth = f.targets[static_cast<size_t>(backBuffer)].width;
  const int32_t backHeight = f.targets[static_cast<size_t>(backBuffer)].height;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < replay.frames; ++frame) {
    // Every state is set at the first draw of a frame, then only when it
    // changes: what a tidy renderer of this frame would do.
    const SCapturedDraw* last = nullptr;
    // These records of what is bound start afresh with each frame. -1 and 0 match no target,
    // texture or sampler that a draw uses, so the first draw binds its own.
    int32_t boundTarget = -1;
    GLuint boundTexture = 0;
    GLuint boundSampler = 0;
    GLuint boundReads[kCapturedSampledTargets] = {};
    uint32_t viewport[4] = {};
    for (size_t i = 0; i < f.ops.size(); ++i) {
      const SCapturedDraw& d = f.ops[i];
      // Changes just the draw binding; the read binding is left for the present blit and the
      // read-back.
      if (d.target != boundTarget) {
        boundTarget = d.target;
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets[static_cast<size_t>(d.target)].framebuffer);
      }
      // The first operation sets the viewport whatever it is, because the zeros in the local copy
      // do not describe what GL holds.
      if (i == 0 || std::memcmp(d.viewport, viewport, sizeof(viewport)) != 0) {
        std::memcpy(viewport, d.viewport, sizeof(viewport));
        gl.glViewport(static_cast<GLint>(d.viewport[0]), static_cast<GLint>(d.viewport[1]),
                      static_cast<GLsizei>(d.viewport[2]), static_cast<GLsizei>(d.viewport[3]));
      }
      if (d.op == kCapturedClear) {
        GLbitfield mask = 0;
        // glClear obeys the write masks, so the mask is opened for the buffer being cleared; a
        // mask left closed by an earlier draw would stop the clear.
        if ((d.clearFlags & kClearTarget) != 0) {
          mask |= GL_COLOR_BUFFER_BIT;
          gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          const uint32_t k = d.clearColor;
          // Unpacks alpha, red, green, blue from the top byte down: 0xFF804000 gives red 128 /
          // 255, green 64 / 255, blue 0 and alpha 1.
          gl.glClearColor(((k >> 16) & 0xFF) / 255.0f, ((k >> 8) & 0xFF) / 255.0f, (k & 0xFF) / 255.0f,
                          (k >> 24) / 255.0f);
        }
        if ((d.clearFlags & kClearZBuffer) != 0) {
          mask |= GL_DEPTH_BUFFER_BIT;
          gl.glDepthMask(GL_TRUE);
          gl.glClearDepth(d.clearZ);
        }
        if ((d.clearFlags & kClearStencil) != 0) mask |= GL_STENCIL_BUFFER_BIT;
        // glClear ignores the viewport, while the captured clear covers the viewport alone, so a
        // scissor of the same rectangle limits it.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(static_cast<GLint>(d.viewport[0]), static_cast<GLint>(d.viewport[1]),
                     static_cast<GLsizei>(d.viewport[2]), static_cast<GLsizei>(d.viewport[3]));
        gl.glClear(mask);
        gl.glDisable(GL_SCISSOR_TEST);
        // The write masks as the last draw left them.
        if (last != nullptr) {
          gl.glColorMask((last->colorWrite & 1) != 0, (last->colorWrite & 2) != 0, (last->colorWrite & 4) != 0,
                         (last->colorWrite & 8) != 0);
          gl.glDepthMask(last->depthWrite ? GL_TRUE : GL_FALSE);
        }
        continue;
      }
      // The first entry decides whether the draw uses the program with the extra reads, and just
      // when live targets are asked for.
      const bool reads = live && d.sampledTargets[0] >= 0;
      if (reads != (boundProgram == 1)) {
        boundProgram = reads ? 1 : 0;
        gl.glUseProgram(programs[boundProgram]);
        // Uniform values belong to a program. After a switch the new program may hold an older
        // alpha test, and the comparison below would not notice when this draw and the last one
        // agree.
        gl.glUniform3f(alphaTestAt[boundProgram], d.alphaTest ? 1.0f : 0.0f, static_cast<float>(d.alphaFunc),
                       static_cast<float>(d.alphaRef));
      }
      if (reads) {
        for (int32_t k = 0; k < kCapturedSampledTargets; ++k) {
          const int32_t t = d.sampledTargets[k];
          // Unused entries read the white texture, so each of the samplers has something complete
          // bound to it.
          const GLuint read = t >= 0 ? targets[static_cast<size_t>(t)].colour : white;
          if (read == boundReads[k]) continue;
          gl.glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(k));
          gl.glBindTexture(GL_TEXTURE_2D, read);
          boundReads[k] = read;
        }
        // The texture bind further down expects unit 0 to be active.
        gl.glActiveTexture(GL_TEXTURE0);
      }
      if (last == nullptr || last->op != kCapturedDraw) {
        // First draw (or after a clear): the whole state.
        const SCapturedDraw& s = d;
        gl.glDepthRange(s.depthRange[0], s.depthRange[1]);
        setSwitch(GL_DEPTH_TEST, s.depthTest);
        gl.glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
        gl.glDepthFunc(s.depthFunc);
        setSwitch(GL_CULL_FACE, s.cullFace != 0);
        // 0 stands for no culling and is not a value glCullFace accepts, so the face is sent only
        // when there is one.
        if (s.cullFace != 0) gl.glCullFace(s.cullFace);
        setSwitch(GL_BLEND, s.blend);
        gl.glBlendFunc(s.srcBlend, s.destBlend);
        gl.glBlendEquation(s.blendEquation);
        // Bits 1, 2, 4 and 8 switch the writing of red, green, blue and alpha. A value of 7 keeps
        // the target's alpha.
        gl.glColorMask((s.colorWrite & 1) != 0, (s.colorWrite & 2) != 0, (s.colorWrite & 4) != 0,
                       (s.colorWrite & 8) != 0);
        gl.glUniform3f(alphaTestAt[boundProgram], s.alphaTest ? 1.0f : 0.0f, static_cast<float>(s.alphaFunc),
                       static_cast<float>(s.alphaRef));
      } else {
        const SCapturedDraw& p = *last;
        if (d.depthRange[0] != p.depthRange[0] || d.depthRange[1] != p.depthRange[1]) {
          gl.glDepthRange(d.depthRange[0], d.depthRange[1]);
        }
        if (d.depthTest != p.depthTest) setSwitch(GL_DEPTH_TEST, d.depthTest);
        if (d.depthWrite != p.depthWrite) gl.glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
        if (d.depthFunc != p.depthFunc) gl.glDepthFunc(d.depthFunc);
        // The on/off switch and the face are stored in one value, so a change from 0 to a face
        // sends both.
        if (d.cullFace != p.cullFace) {
          setSwitch(GL_CULL_FACE, d.cullFace != 0);
          if (d.cullFace != 0) gl.glCullFace(d.cullFace);
        }
        if (d.blend != p.blend) setSwitch(GL_BLEND, d.blend);
        if (d.srcBlend != p.srcBlend || d.destBlend != p.destBlend) gl.glBlendFunc(d.srcBlend, d.destBlend);
        if (d.blendEquation != p.blendEquation) gl.glBlendEquation(d.blendEquation);
        if (d.colorWrite != p.colorWrite) {
          gl.glColorMask((d.colorWrite & 1) != 0, (d.colorWrite & 2) != 0, (d.colorWrite & 4) != 0,
                         (d.colorWrite & 8) != 0);
        }
        if (d.alphaTest != p.alphaTest || d.alphaFunc != p.alphaFunc || d.alphaRef != p.alphaRef) {
          gl.glUniform3f(alphaTestAt[boundProgram], d.alphaTest ? 1.0f : 0.0f, static_cast<float>(d.alphaFunc),
                         static_cast<float>(d.alphaRef));
        }
      }
      // A live target comes first, so the draw sees what this replay rendered; next comes the
      // captured texture, and the white one when the draw has neither.
      const GLuint texture = live && d.textureTarget >= 0 ? targets[static_cast<size_t>(d.textureTarget)].colour
                             : d.texture >= 0                ? textures[static_cast<size_t>(d.texture)]
                                                             : white;
      if (texture != boundTexture) {
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
      }
      if (drawSamplers[i] != boundSampler) {
        gl.glBindSampler(0, drawSamplers[i]);
        boundSampler = drawSamplers[i];
      }
      // Indexed draws turn firstIndex into bytes at 4 for each index, and GL adds firstVertex to
      // each index read. Without indices, firstVertex is simply where the run of vertices starts.
      if (d.indexCount > 0) {
        gl.glDrawElementsBaseVertex(d.mode, static_cast<GLsizei>(d.indexCount), GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(d.firstIndex) * 4),
                                    static_cast<GLint>(d.firstVertex));
      } else {
        gl.glDrawArrays(d.mode, static_cast<GLint>(d.firstVertex), static_cast<GLsizei>(d.vertexCount));
      }
      // Reached by draws alone, since a clear leaves the loop body earlier. The pointer stays
      // valid because f.ops is not changed during the replay.
      last = &d;
    }
    if (!replay.present) continue;
    // Presenting as the device does: the back buffer turned over into the
    // window, then swapped.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, targets[static_cast<size_t>(backBuffer)].framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination runs from height down to 0, which turns the picture over. If the captured
    // back buffer and the window differ in size, the blit also scales it.
    gl.glBlitFramebuffer(0, 0, backWidth, backHeight, 0, replay.height, replay.width, 0, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    SDL_GL_SwapWindow(c.window);
  }
  gl.glFinish();
  const double seconds = secondsSince(start);

  // Reading back comes after the clock has stopped, so it does not add to the result.
  if (replay.backBufferPixels != nullptr) {
    std::vector<uint8_t> rgba(static_cast<size_t>(backWidth) * backHeight * 4);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, targets[static_cast<size_t>(backBuffer)].framebuffer);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, backWidth, backHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t>& out = *replay.backBufferPixels;
    out.resize(static_cast<size_t>(backWidth) * backHeight);
    for (size_t p = 0; p < out.size(); ++p) {
      const uint8_t* q = &rgba[p * 4];
      // Reorders red, green, blue, alpha bytes into one value with alpha on top: 10 20 30 FF
      // becomes 0xFF102030. The rows keep the order glReadPixels gives them.
      out[p] = static_cast<uint32_t>(q[3]) << 24 | static_cast<uint32_t>(q[0]) << 16 |
               static_cast<uint32_t>(q[1]) << 8 | q[2];
    }
  }

  for (const SReplayTarget& target : targets) {
    gl.glDeleteFramebuffers(1, &target.framebuffer);
    gl.glDeleteTextures(1, &target.colour);
    gl.glDeleteRenderbuffers(1, &target.depth);
  }
  // Draws share samplers, so they are deleted through the map, once each, and not through
  // drawSamplers, where a name can occur many times.
  for (const auto& entry : samplers) gl.glDeleteSamplers(1, &entry.second);
  gl.glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  gl.glDeleteBuffers(2, buffers);
  gl.glDeleteVertexArrays(1, &vao);
  gl.glDeleteProgram(programs[0]);
  gl.glDeleteProgram(programs[1]);
  close(&c);
  return seconds;
}
