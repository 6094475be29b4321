/*
 * Records a frame's clears and draws by running the vertices again through transform feedback and
 * reading indices and textures back from OpenGL. beginDrawCapture loads the entry points and sets
 * two globals, the caller's frame and a private session of GL objects and look-up tables;
 * endDrawCapture frees the session and clears both. Between them captureClear and captureDraw
 * append one op each, and targetIndex and captureTexture turn device objects into indices in the
 * frame. A target first seen late makes targetIndex go back and name it in draws already recorded.
 * The same context must stay current from begin to end.
 */
#include "sys/d3d9/draw_capture.h"

#include "sys/d3d9/draw_capture_hook.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "sys/d3d9/device.h"

// Borrowed from the caller of beginDrawCapture, so the frame has to outlive the capture. Set and
// cleared together with g_session.
SCapturedFrame* g_drawCapture = nullptr;

namespace {

// One list expands twice, into the members of SCaptureGl and into their loading, so a function
// called through gl must have its entry here.
#define CAPTURE_GL_LIST(X)                                                 \
  X(PFNGLGETERRORPROC, glGetError)                                         \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                   \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                 \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                 \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                               \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                 \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                               \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                 \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                     \
  X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, glTransformFeedbackVaryings)       \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                   \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                 \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                               \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                     \
  X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv)           \
  X(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, glGetActiveUniformBlockName)       \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                 \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                   \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                     \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                               \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                     \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                             \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                     \
  X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData)                         \
  X(PFNGLBEGINTRANSFORMFEEDBACKPROC, glBeginTransformFeedback)             \
  X(PFNGLENDTRANSFORMFEEDBACKPROC, glEndTransformFeedback)                 \
  X(PFNGLENABLEPROC, glEnable)                                             \
  X(PFNGLDISABLEPROC, glDisable)                                           \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                     \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                   \
  X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv)             \
  X(PFNGLGETTEXPARAMETERIVPROC, glGetTexParameteriv)                       \
  X(PFNGLGETTEXIMAGEPROC, glGetTexImage)                                   \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)

struct SCaptureGl {
#define CAPTURE_GL_MEMBER(type, name) type name = nullptr;
  CAPTURE_GL_LIST(CAPTURE_GL_MEMBER)
#undef CAPTURE_GL_MEMBER
};

// What one capture made on the card and its look-up tables.
struct SCaptureSession {
  SCaptureGl gl;
  // False when an entry point was missing: some pointers in gl may then be null, so draws are
  // counted as skipped and endDrawCapture makes no GL call.
  bool loaded = false;
  // Shared by both feedback passes; runFeedback gives it new storage on each run.
  GLuint feedbackBuffer = 0;
  GLuint attributeProgram = 0;  ///< 0 until made; ~0u when it would not link
  // Failures are kept as 0 as well, so a shader that does not link is tried once per capture.
  std::map<GLuint, GLuint> positionPrograms;  ///< by vertex shader; 0 when it would not link
  std::map<GLuint, int32_t> textures;         ///< by texture name; -1 unreadable
  std::map<const void*, int32_t> targets;
  // Filled by targetIndex and read by nameSampledTargets to tell whether a sampled texture is a
  // target of this frame.
  std::map<GLuint, int32_t> targetTextures;  ///< target by the texture it is the top level of
  /// The textures each draw sampled, by its place in the frame's ops: a
  /// draw may read a target before the frame first draws into it, so its
  /// targets are named again whenever a new target appears.
  struct SSampled {
    // An index and not a pointer, because the frame's ops move in memory as the vector grows.
    size_t op;
    GLuint stage0;
    // Entry 0 is stage 1, in the order of SDrawCaptureInput::otherTextures.
    GLuint others[kMaxSamplers - 1];
  };
  std::vector<SSampled> sampled;
};

// Owned here, from beginDrawCapture to endDrawCapture.
SCaptureSession* g_session = nullptr;

bool loadCaptureGl(SCaptureGl* gl) {
  bool complete = true;
// The assignment stands before the test, so the remaining functions are still loaded after one has
// come back null.
#define CAPTURE_GL_LOAD(type, name)                                \
  gl->name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  complete = complete && gl->name != nullptr;
  CAPTURE_GL_LIST(CAPTURE_GL_LOAD)
#undef CAPTURE_GL_LOAD
  return complete;
}

// Texture coordinates and colour as the vertex stream feeds the shaders.
const char* const kAttributeCopyShader =
    "#version 330 core\n"
    "in vec4 inTexCoord0;\n"
    "in vec4 inColor0;\n"
    "out vec2 capUv;\n"
    "out vec4 capColour;\n"
    "void main() { capUv = inTexCoord0.xy; capColour = inColor0; gl_Position = vec4(0.0); }\n";

// Links shader with the device's attribute locations, recording varyings.
GLuint linkFeedbackProgram(const SCaptureGl& gl, GLuint shader, const SDrawCaptureInput& input,
                           const char* const* varyings, GLsizei varyingCount) {
  // No fragment shader is attached: the program runs with rasterising switched off, so the vertex
  // stage is enough.
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, shader);
  // Locations take effect at the link, so they are bound before it. With the device's own
  // numbering, the vertex input already bound for the draw feeds this program too. Names the
  // shader does not use do no harm.
  for (int32_t i = 0; i < input.attributeCount; ++i) {
    if (input.attributeNames[i] != nullptr) {
      gl.glBindAttribLocation(program, static_cast<GLuint>(i), input.attributeNames[i]);
    }
  }
  // The varyings also have to be named before the link. Interleaved, they lie vertex after vertex
  // in one buffer: capUv and capColour make 2 + 4 = 6 floats per vertex.
  gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    // Deleting the program detaches the shader, which stays with the caller.
    gl.glDeleteProgram(program);
    return 0;
  }
  // The uniform blocks bound as in the draw's own program.
  GLint blocks = 0;
  gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    char name[128] = {};
    gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(b), sizeof(name), nullptr, name);
    // Two programs may number the same blocks differently, so a block is matched by name. Its
    // binding point is then copied, and the shader reads the constants the device has bound for
    // the draw.
    const GLuint own = gl.glGetUniformBlockIndex(input.program, name);
    if (own == GL_INVALID_INDEX) continue;
    GLint binding = 0;
    gl.glGetActiveUniformBlockiv(input.program, own, GL_UNIFORM_BLOCK_BINDING, &binding);
    gl.glUniformBlockBinding(program, static_cast<GLuint>(b), static_cast<GLuint>(binding));
  }
  return program;
}

// Runs program over vertices [first, first + count) as points, recording
// floatsPerVertex floats each into out. False on an error.
bool runFeedback(const SCaptureGl& gl, GLuint buffer, GLuint program, GLint first, uint32_t count,
                 uint32_t floatsPerVertex, float* out) {
  // Four vertices of 4 floats take 4 * 4 * 4 = 64 bytes; widening count first keeps the product
  // out of 32 bits.
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * floatsPerVertex * sizeof(float);
  gl.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
  gl.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
  gl.glUseProgram(program);
  // Stops the points from reaching the draw's target, so capturing leaves the picture as it is.
  gl.glEnable(GL_RASTERIZER_DISCARD);
  // As points, a vertex is written exactly once and in order, so record v belongs to vertex first
  // + v. Triangles would repeat the vertices that strips and fans share.
  gl.glBeginTransformFeedback(GL_POINTS);
  gl.glDrawArrays(GL_POINTS, first, static_cast<GLsizei>(count));
  gl.glEndTransformFeedback();
  gl.glDisable(GL_RASTERIZER_DISCARD);
  // Waits for the card to finish, then reads through the general binding, which unbinding the base
  // below also clears; the read has to come first.
  gl.glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, out);
  gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  // Means something only because captureDraw emptied the error flags beforehand.
  return gl.glGetError() == GL_NO_ERROR;
}

// The texture's top level as RGBA bytes with its swizzle applied; -1 when
// it can't be read (a depth texture).
int32_t captureTexture(SCaptureSession& s, const SDrawCaptureInput& input) {
  // A texture is read back once per capture. The -1 of an unreadable one is found here too and not
  // tried again.
  const auto known = s.textures.find(input.texture);
  if (known != s.textures.end()) return known->second;
  const SCaptureGl& gl = s.gl;
  // The scratch unit is used so that the textures bound for the draw's own stages stay in place.
  gl.glActiveTexture(GL_TEXTURE0 + input.scratchTextureUnit);
  gl.glBindTexture(GL_TEXTURE_2D, input.texture);
  GLint width = 0;
  GLint height = 0;
  GLint depthBits = 0;
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depthBits);
  // The maximum level may lie far beyond the levels that exist (OpenGL's default is 1000), so the
  // loop below also stops at a level without a size or at 1 x 1.
  GLint maxLevel = 0;
  gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  int32_t index = -1;
  if (width > 0 && height > 0 && depthBits == 0) {
    SCapturedTexture texture;
    texture.width = width;
    texture.height = height;
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (GLint level = 0; level <= maxLevel; ++level) {
      GLint w = 0;
      GLint h = 0;
      gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      if (w <= 0 || h <= 0) break;
      // Levels are packed end to end. For 8 x 8 they start at bytes 0, 256, 320 and 336, 340 bytes
      // in all.
      const size_t at = texture.rgba.size();
      texture.rgba.resize(at + static_cast<size_t>(w) * h * 4);
      gl.glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data() + at);
      texture.levels = level + 1;
      if (w == 1 && h == 1) break;
    }
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // glGetTexImage returns the stored channels without the swizzle, so it is applied by hand to
    // match what a shader samples.
    gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    if (gl.glGetError() == GL_NO_ERROR) {
      if (swizzle[0] != GL_RED || swizzle[1] != GL_GREEN || swizzle[2] != GL_BLUE ||
          swizzle[3] != GL_ALPHA) {
        for (size_t p = 0; p < texture.rgba.size(); p += 4) {
          // The pixel is copied first because its channels are overwritten in place: with red and
          // blue exchanged, the second write would otherwise read the first one's result.
          uint8_t from[4];
          std::memcpy(from, &texture.rgba[p], 4);
          for (int32_t c = 0; c < 4; ++c) {
            const GLint pick = swizzle[c];
            texture.rgba[p + c] = pick == GL_RED     ? from[0]
                                  : pick == GL_GREEN ? from[1]
                                  : pick == GL_BLUE  ? from[2]
                                  : pick == GL_ALPHA ? from[3]
                                  : pick == GL_ONE   ? 255
                                                     : 0;
          }
        }
      }
      // The size before push_back is the new texture's index. After a GL error nothing is added
      // and the index stays -1.
      index = static_cast<int32_t>(g_drawCapture->textures.size());
      g_drawCapture->textures.push_back(std::move(texture));
    }
  }
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  s.textures[input.texture] = index;
  return index;
}

// Names the targets of the frame known so far that a draw samples. A draw
// never reads the target it draws into.
void nameSampledTargets(const SCaptureSession& s, const SCaptureSession::SSampled& sampled, SCapturedDraw& draw) {
  // Gives -1 for no texture and for a texture that is not, or not yet, a target of the frame.
  auto targetOf = [&s](GLuint texture) {
    const auto found = texture != 0 ? s.targetTextures.find(texture) : s.targetTextures.end();
    return found != s.targetTextures.end() ? found->second : -1;
  };
  const int32_t first = targetOf(sampled.stage0);
  // draw.target must be set by now. An unknown texture gives -1 on either branch.
  draw.textureTarget = first != draw.target ? first : -1;
  int32_t count = 0;
  // A draw may be named again when a new target appears, so the old entries are wiped first.
  for (int32_t& target : draw.sampledTargets) target = -1;
  for (const GLuint texture : sampled.others) {
    const int32_t target = targetOf(texture);
    // With draw.target 0 and other stages on targets 2, 2 and 0, the first gives entry 2, the
    // second is a repeat and the third is the draw's own target: {2, -1, -1}.
    if (target < 0 || target == draw.target || count == kCapturedSampledTargets) continue;
    if (std::find(draw.sampledTargets, draw.sampledTargets + count, target) != draw.sampledTargets + count) continue;
    draw.sampledTargets[count++] = target;
  }
}

// Finds a target by its identity pointer or adds it. Size, format and back-buffer flag are taken
// at the first sight and later values are ignored.
int32_t targetIndex(SCaptureSession& s, const void* target, GLuint texture, int32_t width, int32_t height,
                    uint32_t format, bool backBuffer) {
  const auto known = s.targets.find(target);
  if (known != s.targets.end()) return known->second;
  const int32_t index = static_cast<int32_t>(g_drawCapture->targets.size());
  g_drawCapture->targets.push_back({width, height, backBuffer, format});
  s.targets[target] = index;
  if (texture != 0) {
    s.targetTextures[texture] = index;
    // Draws before this one may have read the new target.
    for (const SCaptureSession::SSampled& sampled : s.sampled) {
      // captureDraw calls targetIndex before it adds its own entry to sampled, so the op indices
      // here refer to ops already in the frame.
      nameSampledTargets(s, sampled, g_drawCapture->ops[sampled.op]);
    }
  }
  return index;
}

}  // namespace

uint64_t capturedDrawCount(const SCapturedFrame& frame) {
  uint64_t draws = 0;
  for (const SCapturedDraw& op : frame.ops) draws += op.op == kCapturedDraw ? 1 : 0;
  return draws;
}

uint64_t capturedTriangleCount(const SCapturedFrame& frame) {
  uint64_t triangles = 0;
  for (const SCapturedDraw& op : frame.ops) {
    if (op.op != kCapturedDraw) continue;
    // An indexed draw is counted by its indices, since vertices shared between triangles are
    // stored once.
    const uint64_t n = op.indexCount > 0 ? op.indexCount : op.vertexCount;
    if (op.mode == GL_TRIANGLES) {
      triangles += n / 3;
    } else if ((op.mode == GL_TRIANGLE_STRIP || op.mode == GL_TRIANGLE_FAN) && n >= 3) {
      triangles += n - 2;
    }
  }
  return triangles;
}

void beginDrawCapture(SCapturedFrame* frame) {
  // A capture still running is closed first, or its session and GL objects would be lost.
  endDrawCapture();
  *frame = SCapturedFrame{};
  // Made even when loading fails, so that clears are still recorded and draws are counted as
  // skipped.
  g_session = new SCaptureSession;
  g_session->loaded = loadCaptureGl(&g_session->gl);
  if (g_session->loaded) g_session->gl.glGenBuffers(1, &g_session->feedbackBuffer);
  g_drawCapture = frame;
}

bool drawCaptureOn() { return g_drawCapture != nullptr; }

// Does nothing when no capture is on, so it may be called twice. The recorded frame stays with the
// caller.
void endDrawCapture() {
  if (g_session != nullptr && g_session->loaded) {
    const SCaptureGl& gl = g_session->gl;
    for (const auto& entry : g_session->positionPrograms) {
      if (entry.second != 0) gl.glDeleteProgram(entry.second);
    }
    // ~0u marks a failed link and is not a program name, so it must not reach glDeleteProgram.
    if (g_session->attributeProgram != 0 && g_session->attributeProgram != ~0u) {
      gl.glDeleteProgram(g_session->attributeProgram);
    }
    gl.glDeleteBuffers(1, &g_session->feedbackBuffer);
  }
  delete g_session;
  g_session = nullptr;
  g_drawCapture = nullptr;
}

void captureClear(const void* target, uint32_t targetTexture, int32_t width, int32_t height, uint32_t format,
                  bool backBuffer, const uint32_t viewport[4], uint32_t flags, uint32_t color, float z) {
  if (g_drawCapture == nullptr || g_session == nullptr) return;
  SCapturedDraw clear;
  clear.op = kCapturedClear;
  // Besides giving the index, this may update the sampled targets of earlier draws. No GL call is
  // needed for a clear.
  clear.target = targetIndex(*g_session, target, targetTexture, width, height, format, backBuffer);
  std::memcpy(clear.viewport, viewport, sizeof(clear.viewport));
  clear.clearFlags = flags;
  clear.clearColor = color;
  clear.clearZ = z;
  g_drawCapture->ops.push_back(clear);
}

// Works in two halves: everything that can fail runs first into local vectors, and the frame is
// appended to afterwards. A skipped draw therefore adds to skippedDraws and leaves no partial
// data.
void captureDraw(const SDrawCaptureInput& input) {
  SCapturedFrame* frame = g_drawCapture;
  if (frame == nullptr || g_session == nullptr) return;
  SCaptureSession& s = *g_session;
  const SCaptureGl& gl = s.gl;
  // A count of 0 would leave no smallest and largest index to find below.
  if (!s.loaded || input.count == 0) {
    ++frame->skippedDraws;
    return;
  }
  // Drops errors left by earlier calls, so that the checks below see those of the capture alone.
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  // The index list, and the range of vertices it reaches.
  std::vector<uint32_t> indices;
  // 64 bits wide, because baseVertex may be negative and an index up to 32 bits wide is added to
  // it.
  int64_t first = input.baseVertex;
  uint32_t vertexCount = input.count;
  if (input.indexed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(input.count) * input.indexBytes);
    if (input.userIndices != nullptr) {
      std::memcpy(bytes.data(), input.userIndices, bytes.size());
    } else {
      // Reads from the element buffer the device has bound for the draw.
      gl.glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, input.indexOffset,
                            static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    }
    indices.resize(input.count);
    for (uint32_t i = 0; i < input.count; ++i) {
      if (input.indexBytes == 4) {
        std::memcpy(&indices[i], &bytes[i * 4u], 4);
      } else {
        uint16_t small = 0;
        std::memcpy(&small, &bytes[i * 2u], 2);
        indices[i] = small;
      }
    }
    const auto range = std::minmax_element(indices.begin(), indices.end());
    // Indices 5 6 7 5 7 8 with base vertex -5 give low 5 and vertexCount 4; they become 0 1 2 0 2
    // 3, and first becomes -5 + 5 = 0.
    const uint32_t low = *range.first;
    vertexCount = *range.second - low + 1;
    for (uint32_t& index : indices) index -= low;
    first += low;
  }
  // glDrawArrays takes no negative first vertex; the error test catches a failed index read.
  if (first < 0 || gl.glGetError() != GL_NO_ERROR) {
    ++frame->skippedDraws;
    return;
  }
  // The programs: the draw's vertex shader recording its positions, and the
  // stream copy recording texture coordinates and colour.
  auto found = s.positionPrograms.find(input.vertexShader);
  if (found == s.positionPrograms.end()) {
    static const char* const kPosition[] = {"gl_Position"};
    found = s.positionPrograms
                .emplace(input.vertexShader, linkFeedbackProgram(gl, input.vertexShader, input, kPosition, 1))
                .first;
  }
  // Linked once per capture, with the attribute locations of the first draw to get here.
  if (s.attributeProgram == 0) {
    const GLuint shader = gl.glCreateShader(GL_VERTEX_SHADER);
    gl.glShaderSource(shader, 1, &kAttributeCopyShader, nullptr);
    gl.glCompileShader(shader);
    static const char* const kAttributes[] = {"capUv", "capColour"};
    s.attributeProgram = linkFeedbackProgram(gl, shader, input, kAttributes, 2);
    // The linked program keeps the shader alive until it is deleted itself.
    gl.glDeleteShader(shader);
    // Tells a failed link from one not yet tried, so it is not repeated at each draw.
    if (s.attributeProgram == 0) s.attributeProgram = ~0u;
  }
  if (found->second == 0 || s.attributeProgram == ~0u) {
    gl.glUseProgram(input.program);
    ++frame->skippedDraws;
    return;
  }
  std::vector<float> positions(static_cast<size_t>(vertexCount) * 4);
  std::vector<float> attributes(static_cast<size_t>(vertexCount) * 6);
  const bool ran = runFeedback(gl, s.feedbackBuffer, found->second, static_cast<GLint>(first), vertexCount, 4,
                               positions.data()) &&
                   runFeedback(gl, s.feedbackBuffer, s.attributeProgram, static_cast<GLint>(first), vertexCount,
                               6, attributes.data());
  // Put back before the result is looked at, so that a failed pass also leaves the device's
  // program in use.
  gl.glUseProgram(input.program);
  if (!ran) {
    ++frame->skippedDraws;
    return;
  }

  SCapturedDraw draw = input.state;
  draw.op = kCapturedDraw;
  draw.target = targetIndex(s, input.target, input.targetTexture, input.targetWidth, input.targetHeight,
                            input.targetFormat, input.backBuffer);
  // Both offsets are taken before this draw's data is appended.
  draw.firstVertex = static_cast<uint32_t>(frame->positions.size() / 4);
  draw.vertexCount = vertexCount;
  draw.firstIndex = static_cast<uint32_t>(frame->indices.size());
  draw.indexCount = input.indexed ? input.count : 0;
  draw.texture = input.texture != 0 ? captureTexture(s, input) : -1;
  // Set here as well because captureTexture may have returned early or not run; the scratch unit
  // is left active either way.
  gl.glActiveTexture(GL_TEXTURE0 + input.scratchTextureUnit);
  frame->positions.insert(frame->positions.end(), positions.begin(), positions.end());
  // Bit 2 is the colour's location. With the array off the shader would read OpenGL's current
  // attribute value, so white is recorded instead.
  const bool coloured = (input.enabledAttributes >> 2 & 1) != 0;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    const float* a = &attributes[v * 6u];
    frame->uvs.push_back(a[0]);
    frame->uvs.push_back(a[1]);
    for (int32_t c = 0; c < 4; ++c) {
      const float value = coloured ? std::clamp(a[2 + c], 0.0f, 1.0f) : 1.0f;
      // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp keeps the
      // conversion within 0..255.
      frame->colours.push_back(static_cast<uint8_t>(value * 255.0f + 0.5f));
    }
  }
  frame->indices.insert(frame->indices.end(), indices.begin(), indices.end());
  frame->zeroToOneDepth = input.zeroToOneDepth;
  // The size before push_back is this draw's own place in ops.
  SCaptureSession::SSampled sampled = {frame->ops.size(), input.texture, {}};
  std::memcpy(sampled.others, input.otherTextures, sizeof(sampled.others));
  s.sampled.push_back(sampled);
  nameSampledTargets(s, sampled, draw);
  frame->ops.push_back(draw);
}
