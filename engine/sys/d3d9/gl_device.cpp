/*
 * Presents a Direct3D 9 style device, with its textures, buffers, shaders and swap chains, on top
 * of an OpenGL 3.3 core context made through SDL. One hidden window and context, counted by its
 * users, serves the devices: createDevice takes a share and the device's destructor gives it back.
 * Most states are translated and sent when they are set, while shader constants, the device state
 * block and the attribute pointers are only marked dirty and sent by prepareDraw, which every draw
 * goes through. Shaders are wrapped in the device's own prelude and epilogue, kept by content, and
 * linked in pairs at the first draw that needs them. Targets keep Direct3D's row order, top row
 * first, because the vertex epilogue turns y over; presenting turns the image over once more for
 * the window. The context, the bound targets and the caches are globals, so calls need the context
 * current on their thread.
 */
#include "sys/d3d9/gl_device.h"

#include "sys/d3d9/draw_capture_hook.h"
#include "sys/d3d9/gpu_profile.h"
#include "sys/d3d9/dxt_decode.h"
#include "sys/d3d9/sm3_glsl.h"
#include "sys/win32/window_system.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The system's input taken between a frame's long steps (its draws, target
// changes and the swap), so that each event keeps its own moment: on a
// software rasteriser, where those steps take most of a slow frame. A
// graphics card's frame is over in milliseconds and takes the input once,
// as the frame starts.
void takeInputWithinTheFrame() {
  if (softwareRasteriserInUse()) pumpSystemInput();
}

// Entry points, loaded through SDL once a context is current.
#define GL_FUNCTION_LIST(X)                                            \
  X(PFNGLGETSTRINGPROC, glGetString)                                   \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                               \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                 \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                               \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                         \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                           \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                 \
  X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                                 \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                           \
  X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                           \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)       \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)             \
  X(PFNGLGETTEXIMAGEPROC, glGetTexImage)                               \
  X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage)           \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                           \
  X(PFNGLTEXPARAMETERIVPROC, glTexParameteriv)                         \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                               \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                               \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                         \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                               \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                   \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                   \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                 \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                       \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                 \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                       \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)             \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)       \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                     \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                     \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)               \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                       \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                 \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                               \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                 \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                 \
  X(PFNGLCLEARDEPTHPROC, glClearDepth)                                 \
  X(PFNGLCLEARSTENCILPROC, glClearStencil)                             \
  X(PFNGLCLEARPROC, glClear)                                           \
  X(PFNGLCOLORMASKPROC, glColorMask)                                   \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                   \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                   \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                               \
  X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate)               \
  X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)               \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                   \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                   \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                           \
  X(PFNGLCULLFACEPROC, glCullFace)                                     \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                   \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                               \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                           \
  X(PFNGLENABLEPROC, glEnable)                                         \
  X(PFNGLDISABLEPROC, glDisable)                                       \
  X(PFNGLSCISSORPROC, glScissor)                                       \
  X(PFNGLVIEWPORTPROC, glViewport)                                     \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                                 \
  X(PFNGLFINISHPROC, glFinish)                                         \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                 \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                           \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                 \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                         \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                 \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                           \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                         \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                               \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                       \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                 \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)               \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)       \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)     \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                 \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)         \
  X(PFNGLCREATESHADERPROC, glCreateShader)                             \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                             \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                           \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                               \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                     \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                             \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                           \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                             \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                 \
  X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation)             \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                               \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                             \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                   \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                           \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                 \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)             \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)               \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                 \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                   \
  X(PFNGLGETERRORPROC, glGetError)

// A name added to the list becomes both a member here and an entry that loadGlFunctions insists
// on. glClipControl stands outside the list because a context may lack it and still be usable.
struct SGlFunctions {
#define GL_FUNCTION_MEMBER(type, name) type name = nullptr;
  GL_FUNCTION_LIST(GL_FUNCTION_MEMBER)
#undef GL_FUNCTION_MEMBER
  PFNGLCLIPCONTROLPROC glClipControl = nullptr;
};

// One table for the whole program. Its pointers are null until loadGlFunctions has run with a
// context current, and they are loaded again for each new context.
SGlFunctions gl;

// Without S3TC in the context, DXT textures are held as 32-bit texels decoded
// at upload, with the blocks kept beside them for locks.
bool g_decodeDxt = false;
// What the context itself offers, kept apart from the forced switch so that turning forced
// decoding off returns to hardware blocks only where the context takes them.
bool g_contextS3tc = false;
bool g_forceDxtDecoding = false;

// Needs a context current on the thread. False means that a listed entry point is missing, and
// acquireContext then takes the context down again. It also settles how DXT is held, which has to
// be known before the first texture is made.
bool loadGlFunctions() {
  bool complete = true;
// A missing entry only clears the flag and loading goes on, so that every pointer has been
// assigned by the time the result is looked at.
#define GL_FUNCTION_LOAD(type, name)                                        \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));           \
  complete = complete && gl.name != nullptr;
  GL_FUNCTION_LIST(GL_FUNCTION_LOAD)
#undef GL_FUNCTION_LOAD
  if (!complete) {
    // Returning here comes before the queries below, since glGetIntegerv itself may be one of the
    // missing entries.
    return false;
  }
  // Depth range 0..1 as Direct3D: with clip control (GL 4.5 or
  // ARB_clip_control) directly; otherwise every vertex shader remaps z.
  gl.glClipControl = nullptr;
  GLint major = 0;
  GLint minor = 0;
  gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  // A 4.6 context has clip control in its core and skips the search below; a 4.1 or 3.3 context
  // has it only when the extension is listed.
  bool clipControl = major > 4 || (major == 4 && minor >= 5);
  GLint extensions = 0;
  gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions && !clipControl; ++i) {
    // A core profile has no single extension string any more; the names can only be asked for one
    // by one.
    const char* name = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
    clipControl = name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0;
  }
  bool s3tc = false;
  for (GLint i = 0; i < extensions && !s3tc; ++i) {
    const char* name = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
    s3tc = name != nullptr && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0;
  }
  // Being set is enough, whatever the variable holds: ENGINE_GL_NO_S3TC=0 turns the hardware
  // blocks off as well.
  g_contextS3tc = s3tc && SDL_getenv("ENGINE_GL_NO_S3TC") == nullptr;
  g_decodeDxt = !g_contextS3tc || g_forceDxtDecoding;
  if (clipControl && SDL_getenv("ENGINE_GL_NO_CLIP_CONTROL") == nullptr) {
    // The rest of the code tests this pointer and not the context's number, so a null answer here
    // simply leads to the z remap in the vertex epilogue.
    gl.glClipControl =
        reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  }
  return true;
}

// ---------------------------------------------------------------------------
// The shared context.

// The hidden window and context that every OpenGL device draws with. The
// context is current on one thread at a time: the creating thread, or the
// thread that attached it (attachDeviceToThread).
struct SGlContext {
  // The hidden window the context was created with, and the surface it falls back to whenever no
  // presented window can or should hold it.
  SDL_Window* window = nullptr;
  SDL_Window* currentWindow = nullptr;  ///< the surface the context is made current with
  SDL_GLContext context = nullptr;
  // One framebuffer object whose attachments change with the target, rather than one object per
  // target. stretchRect borrows it, so bindDeviceTargets has to put the device's own surfaces back
  // afterwards.
  GLuint drawFramebuffer = 0;
  // The source side of locks, copies and presents. Keeping it apart from drawFramebuffer lets a
  // lock read a surface without disturbing what the next draw writes into.
  GLuint readFramebuffer = 0;
  // Bound once and left bound: a core profile accepts neither attribute pointers nor draws without
  // a vertex array. It also remembers the element buffer, so binding an index buffer for any
  // purpose changes what an indexed draw would read.
  GLuint vertexArray = 0;
  // Filter and address states live in these objects and override those of the texture, so one
  // texture can be read in different ways by two stages without being changed.
  GLuint samplers[kMaxSamplers] = {};
  /// Opaque black 1 x 1 stand-ins for a sampler whose texture is of another
  /// kind than the shader reads: 2D, cube, volume; made when first needed.
  GLuint stockTextures[3] = {};
  // -1 matches neither of the intervals a present asks for (0 or 1), so the first present sets it
  // in any case.
  int32_t swapInterval = -1;
  // How many holders share the context. It is created when this goes from 0 to 1 and destroyed
  // when it goes back to 0.
  int32_t users = 0;
  /// The texture each stage's unit holds for its kind (0: the stage was
  /// emptied, every kind unbound; a name has one kind). Engines set most
  /// stages again to what they hold; those cost no OpenGL call (a change
  /// takes three).
  GLuint unitTextures[kMaxSamplers] = {};
  /// The device whose render and sampler states the context holds. Only that
  /// device may skip a state set to the value it holds: another device
  /// sharing the context may have changed the state since.
  const void* stateOwner = nullptr;
  /// The largest 2D and cube texture sides the context takes; 0 until asked.
  GLint maxTextureSide = 0;
  GLint maxCubeSide = 0;
};
SGlContext g_context;

// The largest side a texture of target may have in this context.
uint32_t maxTextureSide(GLenum target) {
  GLint& side = target == GL_TEXTURE_CUBE_MAP ? g_context.maxCubeSide : g_context.maxTextureSide;
  // side is a reference into g_context, so the driver is asked once per kind and the answer is
  // stored for the context's life.
  if (side == 0) {
    gl.glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE,
                     &side);
  }
  return static_cast<uint32_t>(side);
}

// Deleting a texture unbinds it from every unit; the unit then holds nothing,
// whatever texture is later made under the same name.
void deleteTextures(GLsizei count, const GLuint* textures) {
  for (GLsizei i = 0; i < count; ++i) {
    // OpenGL hands out deleted names again. Without this, setTexture would take a new texture
    // under an old name for one already bound and skip the bind.
    for (GLuint& held : g_context.unitTextures) {
      if (held == textures[i]) held = 0;
    }
  }
  gl.glDeleteTextures(count, textures);
}

// The reason of the last failure in translating, compiling or linking. A success leaves it as it
// is, so it means something only right after a call that failed.
std::string g_shaderLog;
// Counts calls to linkProgram, including the ones that fail; a pair found in the cache adds
// nothing.
uint64_t g_programLinks = 0;

// Images presented per destination window. A window created for OpenGL is
// read back from its own framebuffer when asked; another window gets the
// pixels copied into its SDL surface, kept here.
struct SPresentedImage {
  // The size that readPresentedArea checks against: the window's drawable size when the image went
  // through OpenGL, the size of the presented area otherwise.
  int32_t width = 0;
  int32_t height = 0;
  // When true, pixels is empty and a reader has to go to the window's framebuffer; when false, a
  // reader copies from pixels.
  bool throughOpenGl = false;
  std::vector<uint32_t> pixels;  ///< top row first, ARGB; only without OpenGL
};
// A new present to the same window overwrites its entry. The entries go when the last user leaves
// the context.
std::map<HWND, SPresentedImage> g_presented;
// Presents into OpenGL windows also read the new frame back (before the
// swap): for screenshots and tests only.
bool g_capturePresents = false;

// Makes the shared context current with window as its surface, and returns false when there is no
// context or SDL refuses. On a refusal the recorded window stays as it was.
bool makeCurrent(SDL_Window* window) {
  if (g_context.context == nullptr) {
    return false;
  }
  // Both halves are needed: the right context may be current with another window, and the recorded
  // window says nothing if another context has been made current since.
  if (SDL_GL_GetCurrentContext() == g_context.context && g_context.currentWindow == window) {
    return true;
  }
  if (SDL_GL_MakeCurrent(window, g_context.context) != 0) {
    return false;
  }
  // Recorded only after SDL has agreed, so that a failed switch is tried again by the next call
  // instead of being taken for done.
  g_context.currentWindow = window;
  return true;
}

// ---------------------------------------------------------------------------
// Formats.

struct SGlFormat {
  // The form the card holds the texels in. The two members after it describe the bytes of a lock,
  // and are 0 for S3TC blocks, which go through the compressed calls instead.
  GLenum internalFormat;
  GLenum format;
  GLenum type;
  // Speaks of the Direct3D side: it is also true for a DXT format held as decoded texels, because
  // its locks still hand out blocks.
  bool compressed;
  // Which stored channel each of red, green, blue and alpha is read from when a shader samples the
  // texture.
  GLint swizzle[4];
  bool decoded;  ///< compressed, but held as decoded 32-bit texels
};

constexpr GLint kNoSwizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

// Translates a colour format, or returns false for one that has no colour texture here, such as
// the depth formats. For the DXT formats the answer follows g_decodeDxt at the moment of the call.
bool glFormatOf(EFormat format, SGlFormat* out) {
  auto set = [out](GLenum internal, GLenum layout, GLenum type, bool compressed,
                   const GLint* swizzle) {
    *out = {internal, layout, type, compressed, {swizzle[0], swizzle[1], swizzle[2], swizzle[3]},
            false};
  };
  // Comes ahead of the switch, so the DXT cases further down are reached only when the context
  // takes the blocks themselves.
  if (g_decodeDxt && (format == kFmtDxt1 || format == kFmtDxt3 || format == kFmtDxt5)) {
    set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, kNoSwizzle);
    // set has just written false into this member, so the flag must be raised after it.
    out->decoded = true;
    return true;
  }
  // For X8R8G8B8, whose fourth byte may hold anything: sampling gives an alpha of 1 whatever was
  // written there.
  static constexpr GLint kOpaque[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
  // Luminance formats sample as Direct3D gives them: L in red, green and
  // blue; alpha from the second channel (A8L8), 1 (L8); A8 black with alpha.
  static constexpr GLint kLuminanceAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
  static constexpr GLint kLuminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
  static constexpr GLint kAlpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
  switch (format) {
    // The reversed packed type reads each texel as one 32-bit word 0xAARRGGBB, which is how
    // Direct3D describes it, independent of the machine's byte order.
    case kFmtA8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, kNoSwizzle);
      return true;
    case kFmtX8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, kOpaque);
      return true;
    // Three bytes a texel, so a row need not be a multiple of four bytes. This is why locks and
    // uploads set the pixel alignment to 1.
    case kFmtR8G8B8:
      set(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false, kNoSwizzle);
      return true;
    case kFmtA4R4G4B4:
      set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, kNoSwizzle);
      return true;
    case kFmtR5G6B5:
      set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, kNoSwizzle);
      return true;
    case kFmtA1R5G5B5:
      set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, kNoSwizzle);
      return true;
    // The low byte is luminance and the high byte alpha, so they land in red and green, and the
    // swizzle spreads red over the three colours.
    case kFmtA8L8:
      set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, kLuminanceAlpha);
      return true;
    case kFmtL8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, kLuminance);
      return true;
    case kFmtA8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, kAlpha);
      return true;
    case kFmtR32F:
      set(GL_R32F, GL_RED, GL_FLOAT, false, kNoSwizzle);
      return true;
    case kFmtG16R16F:
      set(GL_RG16F, GL_RG, GL_HALF_FLOAT, false, kNoSwizzle);
      return true;
    case kFmtA16B16G16R16F:
      set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, kNoSwizzle);
      return true;
    case kFmtA32B32G32R32F:
      set(GL_RGBA32F, GL_RGBA, GL_FLOAT, false, kNoSwizzle);
      return true;
    // The RGBA kind of DXT1, so that blocks using the format's transparent index keep their holes
    // instead of turning black.
    case kFmtDxt1:
      set(0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, 0, 0, true, kNoSwizzle);
      return true;
    case kFmtDxt3:
      set(0x83F2, 0, 0, true, kNoSwizzle);
      return true;
    case kFmtDxt5:
      set(0x83F3, 0, 0, true, kNoSwizzle);
      return true;
    default:
      return false;
  }
}

// The OpenGL internal format a colour surface of this format is held in.
GLenum targetInternalFormat(EFormat format) {
  // Only names the format for the profile and the capture, and so may fall back to GL_RGBA8; no
  // storage is made from this answer.
  SGlFormat held = {};
  return glFormatOf(format, &held) ? held.internalFormat : GL_RGBA8;
}

bool isCompressed(EFormat format) {
  return format == kFmtDxt1 || format == kFmtDxt3 || format == kFmtDxt5;
}

// Size in bytes of one level with its rows packed, and the length of a row in pitch. Compressed
// levels count whole 4 x 4 blocks, rounded up: 10 x 6 texels need 3 x 2 blocks, and even a 1 x 1
// level needs one.
uint32_t levelBytes(EFormat format, uint32_t width, uint32_t height, uint32_t* pitch) {
  if (isCompressed(format)) {
    const uint32_t blocksWide = (width + 3) / 4;
    *pitch = blocksWide * formatBytes(format);
    return *pitch * ((height + 3) / 4);
  }
  *pitch = width * formatBytes(format);
  return *pitch * height;
}

// Sides halve with each level but stop at 1: a side of 10 is 2 at level 2 (10 >> 2), and at level
// 4 the shift gives 0, so 1 is returned.
uint32_t mipSize(uint32_t size, uint32_t level) { return size >> level > 0 ? size >> level : 1; }

// Creating, locking and uploading textures binds them on this unit, past the
// samplers' units 0-15, so that it never replaces what a sampler reads (a
// draw would otherwise sample whatever texture was last locked). It stays the
// active unit; setTexture selects a sampler's unit only while binding.
constexpr uint32_t kScratchTextureUnit = kMaxSamplers;

class CGlSurface;
// The device's colour and depth targets; a surface that dies while bound is
// unbound (binding holds no reference).
CGlSurface* g_boundTarget = nullptr;
CGlSurface* g_boundDepth = nullptr;

// Objects of the default pool alive now (render targets, depth surfaces,
// default-pool buffers, additional swap chains): like Direct3D 9, a reset
// is refused while any lives.
int32_t g_defaultPoolObjects = 0;
// Objects count for the device that made them: a new device starts from 0,
// and objects an earlier device left behind no longer count.
uint32_t g_deviceGeneration = 0;

// The test switch of a lost device: 0 working, 1 lost (presents and the
// cooperative-level test report it, a reset fails), 2 the loss is over but
// the device waits for its reset.
int32_t g_lostState = 0;

void startDeviceGeneration() {
  ++g_deviceGeneration;
  g_defaultPoolObjects = 0;
}

// Reference counting for the device's objects, laid over whichever interface they implement. The
// counts are plain integers with no locking, so an object has to be used from one thread at a
// time.
template <class Interface>
class CGlObject : public Interface {
 public:
  uint32_t addRef() override { return ++m_references; }
  uint32_t release() override {
    // The surfaces of a texture start at 0 references. A release too many answers 0 here instead
    // of wrapping the count round to 4294967295.
    if (m_references == 0) {
      return 0;
    }
    const uint32_t left = --m_references;
    // An owned surface that reaches 0 merely has no caller holding it. Its texture deletes it, and
    // deleting it here as well would free it twice.
    if (left == 0 && !m_owned) {
      // An object counted under an earlier device must not be taken off the present device's
      // count, which started again from 0.
      if (m_defaultPool && m_generation == g_deviceGeneration) --g_defaultPoolObjects;
      delete this;
    }
    return left;
  }
  /// Counts the object among the default pool's until it dies.
  void markDefaultPool(bool on) {
    // Asking twice for the same state must not count twice. Passing false takes back an earlier
    // count, as the device does for its own depth surface.
    if (on == m_defaultPool) return;
    m_defaultPool = on;
    m_generation = g_deviceGeneration;
    g_defaultPoolObjects += on ? 1 : -1;
  }

 protected:
  // Starts at 1 because the creator holds the first reference: a create call that fails later can
  // simply release the object to delete it.
  uint32_t m_references = 1;
  bool m_owned = false;
  bool m_defaultPool = false;
  uint32_t m_generation = 0;
};

// ---------------------------------------------------------------------------
// Surfaces and textures.

// A render target's images (every face and level), made when the target is
// first used rather than when it is created. Making an image has the driver
// write zeros over all of its memory, and a device start makes its render
// targets, cube maps and depth surfaces more than once (each new master
// buffer and each new set of targets makes the whole set again) while its
// first frames draw into a few of them. The images are made, as zeros, by
// the first bind, attachment, lock or copy that reaches the texture, so what
// any use sees is unchanged.
class CGlDeferredImages {
 public:
  void defer(GLenum target, GLuint texture, const SGlFormat& format, uint32_t width,
             uint32_t height, uint32_t levels) {
    m_target = target;
    m_texture = texture;
    m_format = format;
    m_width = width;
    m_height = height;
    m_levels = levels;
    m_pending = true;
  }
  /// Makes the images if they wait; binds the texture on the active unit
  /// (the scratch unit), as creating it does.
  void make() {
    // All surfaces of a texture share this object, so the first use of any one level or face makes
    // the images of all of them, and later calls end here.
    if (!m_pending) {
      return;
    }
    m_pending = false;
    gl.glBindTexture(m_target, m_texture);
    makeImages(m_target, m_format, m_width, m_height, m_levels);
  }
  /// Every level of every face of the texture bound to target, empty.
  static void makeImages(GLenum target, const SGlFormat& format, uint32_t width, uint32_t height,
                         uint32_t levels) {
    // The six face targets are consecutive numbers counted from POSITIVE_X, so face 3 is
    // NEGATIVE_Y.
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
      const GLenum imageTarget =
          target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      for (uint32_t level = 0; level < levels; ++level) {
        gl.glTexImage2D(imageTarget, static_cast<GLint>(level),
                        static_cast<GLint>(format.internalFormat),
                        static_cast<GLsizei>(mipSize(width, level)),
                        static_cast<GLsizei>(mipSize(height, level)), 0, format.format, format.type,
                        nullptr);
      }
    }
  }

 private:
  GLenum m_target = GL_TEXTURE_2D;
  GLuint m_texture = 0;
  SGlFormat m_format = {};
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_levels = 0;
  bool m_pending = false;
};

// One surface: a level (or cube face) of a texture, or a renderbuffer for
// depth. Surfaces of a texture belong to it and die with it.
class CGlSurface : public CGlObject<IRenderSurface> {
 public:
  CGlSurface(const SSurfaceDesc& desc, GLuint texture, GLenum target, GLint level, bool owned,
             CGlDeferredImages* images)
      : m_desc(desc), m_texture(texture), m_target(target), m_level(level), m_images(images) {
    m_owned = owned;
    // The texture keeps its surfaces alive without holding a reference on them, so the count
    // covers only the references callers took through getSurfaceLevel and the like.
    if (owned) {
      m_references = 0;
    }
  }
  /// A depth surface; its storage (of internal format storage) is made when
  /// it is first attached, for the reason render targets wait.
  CGlSurface(const SSurfaceDesc& desc, GLuint renderbuffer, GLenum storage)
      : m_desc(desc), m_renderbuffer(renderbuffer), m_pendingStorage(storage) {}
  ~CGlSurface() override {
    if (g_boundTarget == this) {
      g_boundTarget = nullptr;
    }
    if (g_boundDepth == this) {
      g_boundDepth = nullptr;
    }
    // Only a depth surface owns an OpenGL object. The texture behind the other surfaces is deleted
    // by its storage.
    if (m_renderbuffer != 0) {
      gl.glDeleteRenderbuffers(1, &m_renderbuffer);
    }
  }
  HRESULT getDesc(SSurfaceDesc* desc) override {
    *desc = m_desc;
    return kResultOk;
  }
  HRESULT lockRect(SLockedRect* locked, const SRect* rect, uint32_t flags) override;
  HRESULT unlockRect() override;

  // Attaches this surface to the bound draw or read framebuffer.
  void attach(GLenum framebuffer, GLenum attachment) {
    // Attaching a texture without images, or a renderbuffer without storage, would leave the
    // framebuffer incomplete and nothing could be drawn or read through it.
    makeStorage();
    if (m_renderbuffer != 0) {
      gl.glFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, m_renderbuffer);
    } else {
      // For a cube texture m_target is one face's own target, so a single face at a single level
      // is attached.
      gl.glFramebufferTexture2D(framebuffer, attachment, m_target, m_texture, m_level);
    }
  }
  bool isDepth() const { return m_renderbuffer != 0; }
  const SSurfaceDesc& desc() const { return m_desc; }
  /// The 2D texture whose top level this surface is; 0 for any other.
  GLuint wholeTexture() const {
    return m_renderbuffer == 0 && m_target == GL_TEXTURE_2D && m_level == 0 ? m_texture : 0;
  }
  /// Makes the texture's images or the renderbuffer's storage if they wait.
  void makeStorage() {
    if (m_images != nullptr) {
      m_images->make();
    }
    if (m_pendingStorage != 0) {
      gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
      gl.glRenderbufferStorage(GL_RENDERBUFFER, m_pendingStorage, static_cast<GLsizei>(m_desc.width),
                               static_cast<GLsizei>(m_desc.height));
      // Cleared so that the storage is made once. Making it again at the next attach would throw
      // away the depth values already written.
      m_pendingStorage = 0;
    }
  }

 private:
  // glBindTexture wants the cube map as a whole, whereas uploads and attachments name one face;
  // this turns the second into the first.
  GLenum bindTarget() const {
    return m_target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  }

  SSurfaceDesc m_desc;
  GLuint m_texture = 0;
  GLenum m_target = GL_TEXTURE_2D;
  GLint m_level = 0;
  // Belongs to the texture's storage and is shared with the sibling surfaces; null for a depth
  // surface.
  CGlDeferredImages* m_images = nullptr;
  // Not 0 exactly for depth surfaces, and so used throughout as the test that tells the two kinds
  // of surface apart.
  GLuint m_renderbuffer = 0;
  GLenum m_pendingStorage = 0;
  // The locked area: the rectangle (whole blocks for compressed formats, the
  // whole level there) and its bytes, rows packed at lockPitch.
  std::vector<uint8_t> m_lockMemory;
  // Decoded DXT levels: the blocks last written, for the next lock.
  std::vector<uint8_t> m_blocks;
  SRect m_lockArea = {};
  uint32_t m_lockPitch = 0;
  // Kept from the lock because unlockRect decides by them whether anything is sent to the card.
  uint32_t m_lockFlags = 0;
  bool m_locked = false;
};

// Hands out memory of the surface's own, filled from the card unless the caller discards, and
// unlockRect sends it back. One lock at a time is allowed and depth surfaces refuse it. When the
// call is refused, locked is left untouched.
HRESULT CGlSurface::lockRect(SLockedRect* locked, const SRect* rect, uint32_t flags) {
  if (m_locked || m_renderbuffer != 0) {
    return kErrInvalidCall;
  }
  // The upload at unlock replaces part of an existing image, so the image has to exist even when
  // nothing is read back.
  makeStorage();
  SGlFormat format;
  if (!glFormatOf(m_desc.format, &format)) {
    return kErrInvalidCall;
  }
  SRect area = {0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
  if (rect != nullptr) {
    // A rectangle must lie inside the level and hold at least one texel; an empty or reversed one
    // is refused along with those that stick out.
    if (rect->left < 0 || rect->top < 0 || rect->right > area.right ||
        rect->bottom > area.bottom || rect->left >= rect->right || rect->top >= rect->bottom) {
      return kErrInvalidCall;
    }
    area = *rect;
  }
  // With discard nothing is read back and the memory starts as zeros, so the caller has to write
  // every texel of the area it wants to keep.
  const bool discard = (flags & kLockDiscard) != 0;
  if (format.compressed) {
    // Whole level: blocks are read and written together.
    uint32_t pitch = 0;
    m_lockMemory.assign(levelBytes(m_desc.format, m_desc.width, m_desc.height, &pitch), 0);
    if (!discard && format.decoded) {
      // The original blocks can't be won back from decoded texels, so the ones last written are
      // returned. Before the first write m_blocks is empty, the sizes differ and the caller sees
      // zeros.
      if (m_blocks.size() == m_lockMemory.size()) {
        m_lockMemory = m_blocks;
      }
    } else if (!discard) {
      // This call returns a whole level; OpenGL 3.3 has none that reads part of a compressed one.
      gl.glBindTexture(bindTarget(), m_texture);
      gl.glGetCompressedTexImage(m_target, m_level, m_lockMemory.data());
    }
    m_lockPitch = pitch;
    // Points at the block that holds the rectangle's corner. Left 8 and top 4 give the second
    // block row and the third block in it; a corner inside a block is rounded down to the block's
    // start.
    const size_t offset = static_cast<size_t>(area.top / 4) * pitch +
                          static_cast<size_t>(area.left / 4) * formatBytes(m_desc.format);
    locked->pitch = static_cast<int32_t>(pitch);
    locked->bits = m_lockMemory.data() + offset;
    m_lockArea = {0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
  } else {
    const uint32_t width = static_cast<uint32_t>(area.right - area.left);
    const uint32_t height = static_cast<uint32_t>(area.bottom - area.top);
    // Rows are packed to the rectangle and not to the level: 16 texels of a four-byte format give
    // a pitch of 64, however wide the level is. Callers must step by the returned pitch.
    m_lockPitch = width * formatBytes(m_desc.format);
    m_lockMemory.assign(static_cast<size_t>(m_lockPitch) * height, 0);
    if (!discard) {
      // Only the locked rectangle comes back from the card.
      gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_context.readFramebuffer);
      attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
      gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
      // Without this OpenGL pads each row to a multiple of four bytes. Three texels of R8G8B8 take
      // 9 bytes here, and padding them to 12 would write past the end of the memory.
      gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gl.glReadPixels(area.left, area.top, static_cast<GLsizei>(width),
                      static_cast<GLsizei>(height), format.format, format.type,
                      m_lockMemory.data());
    }
    locked->pitch = static_cast<int32_t>(m_lockPitch);
    locked->bits = m_lockMemory.data();
    m_lockArea = area;
  }
  m_lockFlags = flags;
  m_locked = true;
  return kResultOk;
}

HRESULT CGlSurface::unlockRect() {
  if (!m_locked) {
    return kErrInvalidCall;
  }
  m_locked = false;
  // A read-only lock changes nothing, so it costs no upload; whatever the caller wrote into the
  // memory is dropped below.
  if ((m_lockFlags & kLockReadOnly) == 0) {
    SGlFormat format;
    glFormatOf(m_desc.format, &format);
    gl.glBindTexture(bindTarget(), m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format.decoded) {
      m_blocks = m_lockMemory;
      // The lock covered the whole level even if the caller asked for a part, so the whole level
      // is decoded and replaced.
      std::vector<uint32_t> texels(static_cast<size_t>(m_desc.width) * m_desc.height);
      decodeDxtLevel(m_desc.format, m_desc.width, m_desc.height, m_blocks.data(), texels.data());
      gl.glTexSubImage2D(m_target, m_level, 0, 0, static_cast<GLsizei>(m_desc.width),
                         static_cast<GLsizei>(m_desc.height), format.format, format.type,
                         texels.data());
    } else if (format.compressed) {
      gl.glCompressedTexSubImage2D(m_target, m_level, 0, 0, static_cast<GLsizei>(m_desc.width),
                                   static_cast<GLsizei>(m_desc.height), format.internalFormat,
                                   static_cast<GLsizei>(m_lockMemory.size()), m_lockMemory.data());
    } else {
      gl.glTexSubImage2D(m_target, m_level, m_lockArea.left, m_lockArea.top,
                         m_lockArea.right - m_lockArea.left, m_lockArea.bottom - m_lockArea.top,
                         format.format, format.type, m_lockMemory.data());
    }
  }
  m_lockMemory.clear();
  // clear alone would keep the allocation. A texture is usually filled once, and this lets go of
  // its copy in main memory.
  m_lockMemory.shrink_to_fit();
  return kResultOk;
}

void applySwizzle(GLenum target, const SGlFormat& format) {
  // Acts on the texture bound to target on the active unit, so it has to follow the bind. The
  // plain order is what a new texture starts with and needs no call.
  if (std::memcmp(format.swizzle, kNoSwizzle, sizeof(kNoSwizzle)) != 0) {
    gl.glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
  }
}

// A 2D or cube texture with its level surfaces.
class CGlTextureStorage {
 public:
  // Its surfaces point at its deferred images: it stays where it was made.
  CGlTextureStorage() = default;
  CGlTextureStorage(const CGlTextureStorage&) = delete;
  CGlTextureStorage& operator=(const CGlTextureStorage&) = delete;
  // Makes the texture and one surface for each level of each face; levels must be at least 1. A
  // size of 0, an unknown format or an oversized target is refused before a texture exists. After
  // a later OpenGL error the texture does exist, and the destructor deletes it.
  bool create(GLenum target, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
              EFormat format, EPool pool) {
    SGlFormat glFormat;
    if (!glFormatOf(format, &glFormat) || width == 0 || height == 0) {
      return false;
    }
    const bool deferred = (usage & kUsageRenderTarget) != 0 && !glFormat.compressed;
    // An ordinary texture that is too large shows up in the error check at the end. A deferred one
    // has no images by then and would fail only at its first use, where nobody could be told, so
    // its size is tested here.
    if (deferred && std::max(width, height) > maxTextureSide(target)) {
      return false;
    }
    m_target = target;
    // Takes out an error left over from earlier calls, so that the one read at the end speaks of
    // this texture.
    gl.glGetError();
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(target, m_texture);
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
      const GLenum imageTarget =
          target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = mipSize(width, level);
        const uint32_t h = mipSize(height, level);
        // Blocks are made here as zeros of the right size for each level. The formats held as
        // plain texels get their images after the loop, from defer or makeImages.
        if (glFormat.compressed && !glFormat.decoded) {
          uint32_t pitch = 0;
          std::vector<uint8_t> zero(levelBytes(format, w, h, &pitch), 0);
          gl.glCompressedTexImage2D(imageTarget, static_cast<GLint>(level),
                                    glFormat.internalFormat, static_cast<GLsizei>(w),
                                    static_cast<GLsizei>(h), 0, static_cast<GLsizei>(zero.size()),
                                    zero.data());
        }
        // The order, face by face and level by level within a face, is what surface() counts on.
        // With 3 levels, face 2 at level 1 is entry 2 * 3 + 1 = 7.
        m_surfaces.push_back(std::make_unique<CGlSurface>(SSurfaceDesc{format, usage, pool, w, h},
                                                          m_texture, imageTarget,
                                                          static_cast<GLint>(level), true, &m_images));
      }
    }
    if (deferred) {
      m_images.defer(target, m_texture, glFormat, width, height, levels);
    } else if (!glFormat.compressed || glFormat.decoded) {
      CGlDeferredImages::makeImages(target, glFormat, width, height, levels);
    }
    // A new texture expects levels all the way down to 1 x 1. Unless the last one is named, a
    // shorter chain is incomplete and does not sample properly with a mip filter.
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    applySwizzle(target, glFormat);
    m_levels = levels;
    return gl.glGetError() == GL_NO_ERROR;
  }
  ~CGlTextureStorage() {
    if (m_texture != 0) {
      deleteTextures(1, &m_texture);
    }
  }
  CGlSurface* surface(uint32_t face, uint32_t level) {
    const size_t index = static_cast<size_t>(face) * m_levels + level;
    // level needs its own test: with 3 levels, face 0 at level 3 would give index 3, which is a
    // valid entry but belongs to face 1.
    return level < m_levels && index < m_surfaces.size() ? m_surfaces[index].get() : nullptr;
  }
  uint32_t levels() const { return m_levels; }
  /// The OpenGL texture, its images made.
  GLuint texture() const {
    m_images.make();
    return m_texture;
  }
  GLenum target() const { return m_target; }

 private:
  GLenum m_target = GL_TEXTURE_2D;
  GLuint m_texture = 0;
  uint32_t m_levels = 0;
  // Mutable because asking for the texture's name, a const call, may be the first use and so the
  // moment the images are made.
  mutable CGlDeferredImages m_images;
  std::vector<std::unique_ptr<CGlSurface>> m_surfaces;
};

// What setTexture binds: the OpenGL name and target of any texture kind.
struct SGlTextureName {
  GLuint texture;
  GLenum target;
};
class IGlTexture {
 public:
  virtual SGlTextureName glName() const = 0;

 protected:
  // Protected, since nothing may delete a texture through this interface: their lives end in
  // CGlObject::release.
  ~IGlTexture() = default;
};

// Passes its calls on to the storage, whose level surfaces do the locking and uploading; a level
// that doesn't exist is refused.
class CGlTexture : public CGlObject<IRenderTexture>, public IGlTexture {
 public:
  CGlTextureStorage storage;
  SGlTextureName glName() const override { return {storage.texture(), GL_TEXTURE_2D}; }
  uint32_t getLevelCount() override { return storage.levels(); }
  HRESULT getLevelDesc(uint32_t level, SSurfaceDesc* desc) override {
    CGlSurface* surface = storage.surface(0, level);
    return surface != nullptr ? surface->getDesc(desc) : kErrInvalidCall;
  }
  HRESULT getSurfaceLevel(uint32_t level, IRenderSurface** out) override {
    CGlSurface* surface = storage.surface(0, level);
    *out = surface;
    if (surface == nullptr) {
      return kErrInvalidCall;
    }
    // The caller has to release this reference, and it does not keep the texture alive: the
    // surface still goes when its texture goes.
    surface->addRef();
    return kResultOk;
  }
  HRESULT lockRect(uint32_t level, SLockedRect* locked, const SRect* rect,
                   uint32_t flags) override {
    CGlSurface* surface = storage.surface(0, level);
    return surface != nullptr ? surface->lockRect(locked, rect, flags) : kErrInvalidCall;
  }
  HRESULT unlockRect(uint32_t level) override {
    CGlSurface* surface = storage.surface(0, level);
    return surface != nullptr ? surface->unlockRect() : kErrInvalidCall;
  }
};

// The cube form of CGlTexture: the same storage with six faces, where a face number past 5 is
// refused before the storage is asked.
class CGlCubeTexture : public CGlObject<IRenderCubeTexture>, public IGlTexture {
 public:
  CGlTextureStorage storage;
  SGlTextureName glName() const override { return {storage.texture(), GL_TEXTURE_CUBE_MAP}; }
  uint32_t getLevelCount() override { return storage.levels(); }
  HRESULT getCubeMapSurface(ECubeFace face, uint32_t level, IRenderSurface** out) override {
    CGlSurface* surface = face < 6 ? storage.surface(face, level) : nullptr;
    *out = surface;
    if (surface == nullptr) {
      return kErrInvalidCall;
    }
    surface->addRef();
    return kResultOk;
  }
  HRESULT lockRect(ECubeFace face, uint32_t level, SLockedRect* locked, const SRect* rect,
                   uint32_t flags) override {
    CGlSurface* surface = face < 6 ? storage.surface(face, level) : nullptr;
    return surface != nullptr ? surface->lockRect(locked, rect, flags) : kErrInvalidCall;
  }
  HRESULT unlockRect(ECubeFace face, uint32_t level) override {
    CGlSurface* surface = face < 6 ? storage.surface(face, level) : nullptr;
    return surface != nullptr ? surface->unlockRect() : kErrInvalidCall;
  }
};

// Unlike the other two kinds it has no level surfaces and defers nothing. Its images are made at
// creation, and a lock takes a whole level, one level of the texture at a time.
class CGlVolumeTexture : public CGlObject<IRenderVolumeTexture>, public IGlTexture {
 public:
  ~CGlVolumeTexture() override {
    if (m_texture != 0) {
      deleteTextures(1, &m_texture);
    }
  }
  bool create(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, EFormat format) {
    // DXT is refused in both of its forms, since the format counts as compressed even when it
    // would be held as decoded texels.
    if (!glFormatOf(format, &m_format) || m_format.compressed || width == 0 || height == 0 ||
        depth == 0) {
      return false;
    }
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_levels = levels;
    m_bytes = formatBytes(format);
    gl.glGetError();
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(GL_TEXTURE_3D, m_texture);
    // The depth halves along with the other two sides: a 16 x 16 x 4 volume is 4 x 4 x 1 at level
    // 2 and 2 x 2 x 1 at level 3.
    for (uint32_t level = 0; level < levels; ++level) {
      gl.glTexImage3D(GL_TEXTURE_3D, static_cast<GLint>(level),
                      static_cast<GLint>(m_format.internalFormat),
                      static_cast<GLsizei>(mipSize(width, level)),
                      static_cast<GLsizei>(mipSize(height, level)),
                      static_cast<GLsizei>(mipSize(depth, level)), 0, m_format.format,
                      m_format.type, nullptr);
    }
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    applySwizzle(GL_TEXTURE_3D, m_format);
    return gl.glGetError() == GL_NO_ERROR;
  }
  SGlTextureName glName() const override { return {m_texture, GL_TEXTURE_3D}; }
  uint32_t getLevelCount() override { return m_levels; }
  HRESULT lockBox(uint32_t level, SLockedBox* locked, uint32_t flags) override {
    if (level >= m_levels || m_lockedLevel >= 0) {
      return kErrInvalidCall;
    }
    // From these come the two pitches handed out below: a row is width times the bytes of a texel,
    // a slice is that times height. An 8 x 4 slice of four-byte texels has a row pitch of 32 and a
    // slice pitch of 128.
    const size_t width = mipSize(m_width, level);
    const size_t height = mipSize(m_height, level);
    const size_t depth = mipSize(m_depth, level);
    m_memory.assign(width * height * depth * m_bytes, 0);
    if ((flags & kLockDiscard) == 0) {
      gl.glBindTexture(GL_TEXTURE_3D, m_texture);
      gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gl.glGetTexImage(GL_TEXTURE_3D, static_cast<GLint>(level), m_format.format, m_format.type,
                       m_memory.data());
    }
    *locked = {static_cast<int32_t>(width * m_bytes), static_cast<int32_t>(width * height * m_bytes),
               m_memory.data()};
    m_lockedLevel = static_cast<int32_t>(level);
    m_lockFlags = flags;
    return kResultOk;
  }
  HRESULT unlockBox(uint32_t level) override {
    if (static_cast<int32_t>(level) != m_lockedLevel) {
      return kErrInvalidCall;
    }
    m_lockedLevel = -1;
    if ((m_lockFlags & kLockReadOnly) == 0) {
      gl.glBindTexture(GL_TEXTURE_3D, m_texture);
      gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl.glTexSubImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), 0, 0, 0,
                         static_cast<GLsizei>(mipSize(m_width, level)),
                         static_cast<GLsizei>(mipSize(m_height, level)),
                         static_cast<GLsizei>(mipSize(m_depth, level)), m_format.format,
                         m_format.type, m_memory.data());
    }
    m_memory.clear();
    m_memory.shrink_to_fit();
    return kResultOk;
  }

 private:
  GLuint m_texture = 0;
  SGlFormat m_format = {};
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_depth = 0;
  uint32_t m_levels = 1;
  uint32_t m_bytes = 0;
  // The level locked at present, -1 for none. A second lock is refused while one is open, because
  // m_memory can hold only one.
  int32_t m_lockedLevel = -1;
  uint32_t m_lockFlags = 0;
  std::vector<uint8_t> m_memory;
};

// Finds the OpenGL name behind any kind of texture; the base interface does not tell the kind, so
// each is tried. Null or an unknown class gives 0, which setTexture treats as an empty stage.
// Asking for the name of a render target makes its images if they still wait.
SGlTextureName glNameOf(IRenderBaseTexture* texture) {
  if (texture == nullptr) {
    return {0, GL_TEXTURE_2D};
  }
  if (auto* plain = dynamic_cast<CGlTexture*>(texture)) {
    return plain->glName();
  }
  if (auto* cube = dynamic_cast<CGlCubeTexture*>(texture)) {
    return cube->glName();
  }
  if (auto* volume = dynamic_cast<CGlVolumeTexture*>(texture)) {
    return volume->glName();
  }
  return {0, GL_TEXTURE_2D};
}

// ---------------------------------------------------------------------------
// Buffers.

// Vertex and index buffers. Dynamic buffers are locked by mapping the range
// (DISCARD orphans the storage, NOOVERWRITE maps without waiting for the
// card); the others keep a copy in memory, so that a lock reads what was
// written, and hand the locked range to the card at unlock.
class CGlBufferBase {
 public:
  CGlBufferBase(GLenum target, uint32_t length, uint32_t usage)
      : m_target(target), m_length(length), m_dynamic((usage & kUsageDynamic) != 0) {
    if (!m_dynamic) {
      // Zeros, so that a lock before the first write reads something defined.
      m_memory.assign(length, 0);
    }
    gl.glGenBuffers(1, &m_buffer);
    // For an index buffer this changes the element binding kept in the shared vertex array.
    // Indexed draws therefore bind their own buffer again just before drawing.
    gl.glBindBuffer(target, m_buffer);
    gl.glBufferData(target, length, nullptr, m_dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  virtual ~CGlBufferBase() { gl.glDeleteBuffers(1, &m_buffer); }
  GLuint name() const { return m_buffer; }

 protected:
  HRESULT lockRange(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    // The size is compared with what is left after offset, since a sum could wrap: offset 16 with
    // size 0xFFFFFFF8 adds up to 8 in 32 bits and would look valid. offset is tested first so that
    // the subtraction can't wrap either.
    if (m_locked || offset > m_length || (size != 0 && size > m_length - offset)) {
      *data = nullptr;
      return kErrInvalidCall;
    }
    m_lockOffset = offset;
    // A size of 0 means everything from offset on: in a buffer of 100 bytes, offset 40 locks 60.
    m_lockSize = size != 0 ? size : m_length - offset;
    m_lockFlags = flags;
    if (m_dynamic) {
      // OpenGL refuses to map an empty range, so a lock at the very end of the buffer fails here
      // before it is asked.
      if (m_lockSize == 0) {
        *data = nullptr;
        return kErrInvalidCall;
      }
      GLbitfield access = GL_MAP_WRITE_BIT;
      // Discard wins when both flags are given. The old storage stays with the draws still reading
      // it, and the caller gets fresh memory with undefined contents.
      if ((flags & kLockDiscard) != 0) {
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
      } else if ((flags & kLockNoOverwrite) != 0) {
        // The caller promises to leave alone whatever earlier draws still read, so OpenGL need not
        // wait. Only the mapped bytes lose their old contents; the rest of the buffer stays.
        access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
      } else {
        // A plain lock must show the present contents, so reading is asked for too, and OpenGL
        // waits for draws that use the buffer.
        access |= GL_MAP_READ_BIT;
      }
      gl.glBindBuffer(m_target, m_buffer);
      *data = gl.glMapBufferRange(m_target, m_lockOffset, m_lockSize, access);
      // m_locked is still false on this path, so after a failed map the buffer can be locked again
      // and no unlock is due.
      if (*data == nullptr) {
        return kErrInvalidCall;
      }
    } else {
      *data = m_memory.data() + offset;
    }
    m_locked = true;
    return kResultOk;
  }
  HRESULT unlockRange() {
    if (!m_locked) {
      return kErrInvalidCall;
    }
    m_locked = false;
    gl.glBindBuffer(m_target, m_buffer);
    if (m_dynamic) {
      // OpenGL answers false when the contents were lost while mapped. The error tells the caller
      // that the range has to be written again.
      return gl.glUnmapBuffer(m_target) == GL_TRUE ? kResultOk : kErrInvalidCall;
    }
    if ((m_lockFlags & kLockReadOnly) == 0 && m_lockSize > 0) {
      // Only the locked range goes to the card, taken from the copy at the same offset.
      gl.glBufferSubData(m_target, m_lockOffset, m_lockSize, m_memory.data() + m_lockOffset);
    }
    return kResultOk;
  }

 private:
  GLenum m_target;
  GLuint m_buffer = 0;
  uint32_t m_length;
  bool m_dynamic;
  bool m_locked = false;
  std::vector<uint8_t> m_memory;
  uint32_t m_lockOffset = 0;
  uint32_t m_lockSize = 0;
  uint32_t m_lockFlags = 0;
};

class CGlVertexBuffer : public CGlObject<IRenderVertexBuffer>, public CGlBufferBase {
 public:
  CGlVertexBuffer(uint32_t length, uint32_t usage)
      : CGlBufferBase(GL_ARRAY_BUFFER, length, usage) {}
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return lockRange(offset, size, data, flags);
  }
  HRESULT unlock() override { return unlockRange(); }
};

class CGlIndexBuffer : public CGlObject<IRenderIndexBuffer>, public CGlBufferBase {
 public:
  CGlIndexBuffer(uint32_t length, uint32_t usage, EFormat format)
      : CGlBufferBase(GL_ELEMENT_ARRAY_BUFFER, length, usage), m_format(format) {}
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return lockRange(offset, size, data, flags);
  }
  HRESULT unlock() override { return unlockRange(); }
  uint32_t indexBytes() const { return m_format == kFmtIndex32 ? 4 : 2; }

 private:
  EFormat m_format;
};

// ---------------------------------------------------------------------------
// Vertex declarations.

// Attribute locations by declaration usage and index; shaders name their
// inputs as attributeName gives (or give the location themselves).
struct SAttributeSlot {
  uint8_t usage;
  uint8_t usageIndex;
  const char* name;
};
// An entry's index is its attribute location: linkProgram, attributeLocation and the capture all
// rely on this order. Position has to stay first, because a pre-transformed position is given
// entry 0 without a search.
constexpr SAttributeSlot kAttributeSlots[] = {
    {kUsagePosition, 0, "inPosition"},         {kUsageNormal, 0, "inNormal"},
    {kUsageColor, 0, "inColor0"},              {kUsageColor, 1, "inColor1"},
    {kUsageTexCoord, 0, "inTexCoord0"},        {kUsageTexCoord, 1, "inTexCoord1"},
    {kUsageTexCoord, 2, "inTexCoord2"},        {kUsageTexCoord, 3, "inTexCoord3"},
    {kUsageBinormal, 0, "inBinormal0"},        {kUsageBinormal, 1, "inBinormal1"},
    {kUsageBlendWeight, 0, "inBlendWeight"},   {kUsageBlendIndices, 0, "inBlendIndices"},
    {kUsageColor, 2, "inColor2"},              {kUsageColor, 3, "inColor3"},
    {kUsageTangent, 0, "inTangent"},           {kUsageTexCoord, 4, "inTexCoord4"},
};
// Sixteen is the number of attributes OpenGL 3.3 guarantees, so every slot has a valid location on
// any context. A location also serves as a bit number in the mask of enabled attributes.
constexpr int32_t kAttributeSlotCount = 16;
static_assert(sizeof(kAttributeSlots) / sizeof(kAttributeSlots[0]) == kAttributeSlotCount);

// The attribute a translated vertex input of this usage and index reads.
const char* attributeName(uint8_t usage, uint8_t usageIndex) {
  // A pre-transformed position shares the slot of the plain one, so a shader sees the same input
  // name for both.
  if (usage == kUsagePositionT && usageIndex == 0) {
    return kAttributeSlots[0].name;
  }
  for (int32_t i = 0; i < kAttributeSlotCount; ++i) {
    if (kAttributeSlots[i].usage == usage && kAttributeSlots[i].usageIndex == usageIndex) {
      return kAttributeSlots[i].name;
    }
  }
  return nullptr;
}

int32_t attributeLocation(uint8_t usage, uint8_t usageIndex) {
  if (usage == kUsagePositionT && usageIndex == 0) {
    return 0;
  }
  for (int32_t i = 0; i < kAttributeSlotCount; ++i) {
    if (kAttributeSlots[i].usage == usage && kAttributeSlots[i].usageIndex == usageIndex) {
      return i;
    }
  }
  // Makes glAttributeOf fail, and with it the whole declaration. Texture coordinate set 5, for
  // example, has no slot.
  return -1;
}

struct SGlAttribute {
  uint16_t stream;
  uint16_t offset;
  GLint location;
  GLint size;  ///< components, or GL_BGRA for a packed colour
  GLenum type;
  GLboolean normalized;
};

// Translates one element of a declaration. False means a type without an OpenGL counterpart here
// or a usage that has no slot.
bool glAttributeOf(const SVertexElement& element, SGlAttribute* out) {
  out->stream = element.stream;
  out->offset = element.offset;
  out->location = attributeLocation(element.usage, element.usageIndex);
  out->normalized = GL_FALSE;
  switch (element.type) {
    case kDeclFloat1:
    case kDeclFloat2:
    case kDeclFloat3:
    case kDeclFloat4:
      // Relies on the four float types having consecutive values: kDeclFloat3 lies two past
      // kDeclFloat1 and so gives 3 components.
      out->size = element.type - kDeclFloat1 + 1;
      out->type = GL_FLOAT;
      break;
    case kDeclColor:
      // Bytes B, G, R, A in memory; the shader reads (r, g, b, a) in 0..1.
      out->size = GL_BGRA;
      out->type = GL_UNSIGNED_BYTE;
      // Required as well as wanted: OpenGL takes GL_BGRA in place of a component count only for
      // normalised attributes.
      out->normalized = GL_TRUE;
      break;
    // Not normalised, so the shader receives the numbers themselves as floats: a blend index of 3
    // arrives as 3.0.
    case kDeclUByte4:
      out->size = 4;
      out->type = GL_UNSIGNED_BYTE;
      break;
    case kDeclUByte4N:
      out->size = 4;
      out->type = GL_UNSIGNED_BYTE;
      out->normalized = GL_TRUE;
      break;
    case kDeclShort2:
    case kDeclShort2N:
      // The two forms differ only in the scaling set below: 32767 reads as 1.0 when normalised and
      // as 32767.0 otherwise.
      out->size = 2;
      out->type = GL_SHORT;
      out->normalized = element.type == kDeclShort2N ? GL_TRUE : GL_FALSE;
      break;
    case kDeclShort4:
    case kDeclShort4N:
      out->size = 4;
      out->type = GL_SHORT;
      out->normalized = element.type == kDeclShort4N ? GL_TRUE : GL_FALSE;
      break;
    case kDeclFloat16x2:
      out->size = 2;
      out->type = GL_HALF_FLOAT;
      break;
    case kDeclFloat16x4:
      out->size = 4;
      out->type = GL_HALF_FLOAT;
      break;
    default:
      return false;
  }
  return out->location >= 0;
}

// Holds the elements already translated. Which buffer, offset and stride each one reads is settled
// later, when applyVertexInput joins them with the streams.
class CGlDeclaration : public CGlObject<IRenderVertexDeclaration> {
 public:
  std::vector<SGlAttribute> attributes;
};

// ---------------------------------------------------------------------------
// Shaders and programs.

constexpr uint32_t kConstantRegisters = 256;
// The meeting points of shaders and buffers: linkProgram ties each block's name to its number and
// the device's constructor binds a buffer to the same number. GLSL 3.30 has no way to state the
// number in the shader itself.
constexpr GLuint kVertexConstantBinding = 0;
constexpr GLuint kPixelConstantBinding = 1;
constexpr GLuint kDeviceStateBinding = 2;
constexpr GLuint kVertexIntConstantBinding = 3;
constexpr GLuint kPixelIntConstantBinding = 4;
constexpr uint32_t kIntRegisters = 16;
constexpr uint32_t kBoolRegisters = 16;

// Integer and bool registers as the shaders' DVertexIntConstants /
// DPixelIntConstants blocks see them (std140): ivec4 i0..i15, then the 16
// bools packed four to an ivec4.
struct SIntConstants {
  int32_t ints[kIntRegisters][4];
  // Packed without padding, so bool 6 is vb[1].z in the shader, 256 + 24 bytes into the block. An
  // int array in GLSL would instead take 16 bytes an element in this layout.
  int32_t bools[kBoolRegisters];
};

// The device's part of every shader, before and after the caller's text. The
// caller's main() becomes dUserMain(); the device's main() runs it and then
// applies the conventions of device.h.
const char* const kCommonPrelude =
    "#version 330 core\n"
    "layout(std140) uniform DDeviceState {\n"
    "  vec4 dClipPlane[6];\n"
    "  vec4 dAlphaTest;\n"  // x compare function, y reference 0-255, z on, w clip planes
    "  vec4 dDepthBias;\n"  // x the bias in clip-space z per w, y on
    "};\n";
const char* const kVertexPrelude =
    "layout(std140) uniform DVertexConstants { vec4 vc[256]; };\n"
    "layout(std140) uniform DVertexIntConstants { ivec4 vi[16]; ivec4 vb[4]; };\n"
    "out float gl_ClipDistance[8];\n"
    "#define main dUserMain\n"
    "#line 1\n";
// The pixel registers are pc, pi and pb. The caller's text writes its colour to fragColor, which
// the epilogue reads again for the alpha test and linkProgram ties to colour output 0.
const char* const kPixelPrelude =
    "layout(std140) uniform DPixelConstants { vec4 pc[256]; };\n"
    "layout(std140) uniform DPixelIntConstants { ivec4 pi[16]; ivec4 pb[4]; };\n"
    "out vec4 fragColor;\n"
    "#define main dUserMain\n"
    "#line 1\n";
// The order matters. Clip distances are taken from the position as the caller wrote it, before the
// bias, the remap and the turn of y, so planes are given in Direct3D's clip space; 1.0 is a
// distance that never clips. The bias is multiplied by w because the later division takes it out
// again. The remap sends z = 0 to -w and z = w to w, the range OpenGL uses without clip control.
const char* const kVertexEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  dUserMain();\n"
    "  int planes = int(dAlphaTest.w);\n"
    "  for (int i = 0; i < 6; ++i) {\n"
    "    gl_ClipDistance[i] = ((planes >> i) & 1) != 0 ? dot(gl_Position, dClipPlane[i]) : 1.0;\n"
    "  }\n"
    // A constant bias moves z here, clipped first by the depth planes as
    // the unmoved primitive (distances 6 and 7; the device turns depth
    // clipping off and clamps instead).
    "  gl_ClipDistance[6] = dDepthBias.y != 0.0 ? gl_Position.z : 1.0;\n"
    "  gl_ClipDistance[7] = dDepthBias.y != 0.0 ? gl_Position.w - gl_Position.z : 1.0;\n"
    "  gl_Position.z += dDepthBias.x * gl_Position.w;\n"
    "#ifdef D_REMAP_Z\n"
    "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
    "#endif\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "}\n";
// Alpha is rounded to a whole number from 0 to 255 first, so that the equal and not-equal tests
// are exact: 0.5 becomes 128 and passes greater-or-equal against a reference of 128. Function 8
// always passes; function 1 is in none of the terms, so it discards every pixel.
const char* const kPixelEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  dUserMain();\n"
    "  if (dAlphaTest.z != 0.0) {\n"
    "    float a = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    float r = dAlphaTest.y;\n"
    "    int f = int(dAlphaTest.x);\n"
    "    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
    "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
    "    if (!pass) discard;\n"
    "  }\n"
    "}\n";
// The same pixel shader for draws with the alpha test off: without a
// discard anywhere in it, the rasteriser may test and write depth before
// shading and take the cheaper paths of a shader that always writes.
const char* const kPixelEpilogueWithoutAlphaTest =
    "\n#undef main\n"
    "void main() { dUserMain(); }\n";

struct SGlProgram {
  GLuint program = 0;
  /// The texture target each sampler s0..s15 reads; 0 for none.
  GLenum samplerTargets[kMaxSamplers] = {};
};
// Linked programs by vertex shader key, pixel shader key and whether the
// pixel shader tests alpha.
struct SProgramKey {
  uint64_t vertexShader;
  uint64_t pixelShader;
  bool alphaTest;
  bool operator<(const SProgramKey& other) const {
    if (vertexShader != other.vertexShader) return vertexShader < other.vertexShader;
    if (pixelShader != other.pixelShader) return pixelShader < other.pixelShader;
    return alphaTest < other.alphaTest;
  }
};
std::map<SProgramKey, SGlProgram> g_programs;

// What a shader translated from a token stream keeps for linking: the
// program (a vertex shader is compiled again with extra zero outputs for a
// pixel shader that reads more varyings) and the varyings it writes or reads.
struct STranslatedShader {
  sm3::SProgram program;
  std::vector<sm3::SSemantic> varyings;
};

// Shaders are keyed by their content (the text or token stream, the kind,
// and for a vertex shader the depth remap its prelude adds); linked programs
// by the pair of keys. Equal content shares one compiled shader and its
// programs, and both are kept for the context's life once made: a level that
// releases its effects and the next level that creates the same ones again
// (every level change does) finds them compiled and linked, and the driver
// keeps the code it generated for a program's states with the program,
// instead of compiling all of it again for the first frame. The set of
// distinct shaders is the content's, so what is kept stays bounded.
constexpr uint64_t kContentKeyBit = 1ull << 63;

// Runs over every byte, with products that wrap at 64 bits, and mixes in the length at the end.
// The top bit is set in every key, so a key is never 0.
uint64_t contentKey(const void* code, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  const auto* bytes = static_cast<const uint8_t*>(code);
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  }
  return (hash ^ size) | kContentKeyBit;
}

// What the compiled shader is and how it was made, folded into its key.
uint64_t shaderKey(const void* code, size_t size, bool pixel, bool tokens, bool remapZ) {
  // Three yes-or-no facts packed into a number from 0 to 7: pixel shader text gives 1, a
  // translated vertex shader that remaps z gives 6. The 1 added below makes a tag of 0 change the
  // key as well.
  const uint64_t tag = (pixel ? 1u : 0u) | (tokens ? 2u : 0u) | (remapZ ? 4u : 0u);
  return (contentKey(code, size) ^ ((tag + 1) * 0x9E3779B97F4A7C15ull)) | kContentKeyBit;
}

struct SRetainedShader {
  GLuint shader = 0;
  // Null for a shader given as text. Shared with the handles made from this entry, so that each
  // can offer it to findProgram.
  std::shared_ptr<const STranslatedShader> translated;
  /// Pixel shaders: the text as compiled (translated, for a token stream),
  /// and that text compiled without the alpha test, made the first time a
  /// draw with the test off uses it.
  std::string pixelText;
  GLuint withoutAlphaTest = 0;
};
// A map leaves its entries where they are as others are added, so the pointers that retainedShader
// returns stay good until forgetRetainedShaders.
std::map<uint64_t, SRetainedShader> g_retainedShaders;

// The compiled shader of key, compiled by compile() the first time; null
// (and nothing kept) when compile() fails.
template <class Compile>
const SRetainedShader* retainedShader(uint64_t key, Compile compile) {
  auto found = g_retainedShaders.find(key);
  if (found == g_retainedShaders.end()) {
    SRetainedShader made = compile();
    if (made.shader == 0) {
      return nullptr;
    }
    found = g_retainedShaders.emplace(key, std::move(made)).first;
  }
  return &found->second;
}

// Called only as the last user leaves, while the context is still current; the names can't be
// deleted once it is gone.
void forgetRetainedShaders() {
  for (auto& entry : g_retainedShaders) {
    gl.glDeleteShader(entry.second.shader);
    if (entry.second.withoutAlphaTest != 0) gl.glDeleteShader(entry.second.withoutAlphaTest);
  }
  g_retainedShaders.clear();
}

// A device's handle on a kept shader: releasing it leaves the shader and its
// programs to the context.
template <class Interface>
class CGlShader : public CGlObject<Interface> {
 public:
  // Copies the shader's name and key and shares the translation. It owns none of the OpenGL
  // objects, which is why the class has no destructor of its own.
  CGlShader(const SRetainedShader& retained, uint64_t key)
      : m_shader(retained.shader), m_key(key), m_translated(retained.translated) {}
  GLuint shader() const { return m_shader; }
  // The content key, not a number per handle: two handles made from equal content give the same
  // value and so meet the same linked programs.
  uint64_t serial() const { return m_key; }
  const STranslatedShader* translated() const { return m_translated.get(); }
  bool canDraw() const override { return m_shader != 0; }

 private:
  GLuint m_shader;
  uint64_t m_key;
  std::shared_ptr<const STranslatedShader> m_translated;
};
using CGlVertexShader = CGlShader<IRenderVertexShader>;
using CGlPixelShader = CGlShader<IRenderPixelShader>;

// alphaTest (pixel shaders): end with the device's alpha test, or leave it
// out for draws that have it off.
GLuint compileShader(GLenum kind, const void* code, size_t size, bool alphaTest = true) {
  // A #version line of the caller's is commented out: the prelude gives it.
  std::string body(static_cast<const char*>(code), size);
  const size_t version = body.find("#version");
  if (version != std::string::npos) {
    // Overwrites only the first two characters, so the line stays in place as a comment and the
    // line numbers in the compiler's messages remain right.
    body.replace(version, 2, "//");
  }
  const bool vertex = kind == GL_VERTEX_SHADER;
  // #version has to come before anything else, so the common prelude leads. The remap define goes
  // in for vertex shaders only, and the epilogue looks for it.
  const std::string head = std::string(kCommonPrelude) +
                           (vertex && gl.glClipControl == nullptr ? "#define D_REMAP_Z 1\n" : "") +
                           (vertex ? kVertexPrelude : kPixelPrelude);
  const char* const epilogue = vertex      ? kVertexEpilogue
                               : alphaTest ? kPixelEpilogue
                                           : kPixelEpilogueWithoutAlphaTest;
  const GLchar* texts[3] = {head.c_str(), body.c_str(), epilogue};
  const GLuint shader = gl.glCreateShader(kind);
  // Null lengths mean that each text ends with a zero. Copying code into body gave it one, so the
  // caller's text need not have it.
  gl.glShaderSource(shader, 3, texts, nullptr);
  gl.glCompileShader(shader);
  GLint compiled = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == 0) {
    // A longer message is cut at 2047 characters and its closing zero. The caller recognises the
    // failure by the returned 0 and finds the text in g_shaderLog.
    char log[2048] = {};
    gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    g_shaderLog = log;
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLenum samplerTarget(GLenum uniformType) {
  switch (uniformType) {
    case GL_SAMPLER_CUBE:
      return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_3D:
      return GL_TEXTURE_3D;
    default:
      return GL_TEXTURE_2D;
  }
}

// A 1 x 1 (x 1) opaque black texture of target, the device's own.
GLuint stockTexture(GLenum target) {
  // The index follows the order of stockTextures: 2D, cube, volume.
  const int32_t kind = target == GL_TEXTURE_CUBE_MAP ? 1 : target == GL_TEXTURE_3D ? 2 : 0;
  GLuint& texture = g_context.stockTextures[kind];
  if (texture == 0) {
    static const uint8_t kBlack[4] = {0, 0, 0, 255};
    gl.glGenTextures(1, &texture);
    // Binds on whichever unit is active. Its one caller binds the result to the same target on the
    // same unit right afterwards, so nothing has to be put back.
    gl.glBindTexture(target, texture);
    if (kind == 1) {
      for (GLenum face = 0; face < 6; ++face) {
        gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, kBlack);
      }
    } else if (kind == 2) {
      gl.glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlack);
    } else {
      gl.glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlack);
    }
    // There is one level only; without saying so, the texture would be incomplete under a sampler
    // with a mip filter.
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
  }
  return texture;
}

// Links a vertex and a pixel shader, ties the program's blocks and samplers to the device's
// numbers, and fills samplerTargets for the stages it reads. Returns 0 on failure, with the reason
// in g_shaderLog. On success the new program is left in use.
GLuint linkProgram(GLuint vertexShader, GLuint pixelShader, GLenum* samplerTargets) {
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vertexShader);
  gl.glAttachShader(program, pixelShader);
  // Locations take effect at the link, so they are given before it. Names that the shader doesn't
  // have are ignored, and a location stated in the shader's own text wins over the one given here.
  for (int32_t i = 0; i < kAttributeSlotCount; ++i) {
    gl.glBindAttribLocation(program, static_cast<GLuint>(i), kAttributeSlots[i].name);
  }
  gl.glBindFragDataLocation(program, 0, "fragColor");
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    char log[2048] = {};
    gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    g_shaderLog = log;
    gl.glDeleteProgram(program);
    return 0;
  }
  const struct {
    const char* name;
    GLuint binding;
  } blocks[] = {{"DVertexConstants", kVertexConstantBinding},
                {"DPixelConstants", kPixelConstantBinding},
                {"DVertexIntConstants", kVertexIntConstantBinding},
                {"DPixelIntConstants", kPixelIntConstantBinding},
                {"DDeviceState", kDeviceStateBinding}};
  for (const auto& block : blocks) {
    const GLuint index = gl.glGetUniformBlockIndex(program, block.name);
    if (index != GL_INVALID_INDEX) {
      gl.glUniformBlockBinding(program, index, block.binding);
    }
  }
  // Samplers named s0..s15 read texture stage 0..15.
  gl.glUseProgram(program);
  GLint uniforms = 0;
  gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[64] = {};
    GLint count = 0;
    GLenum type = 0;
    gl.glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &count, &type,
                          name);
    unsigned stage = 0;
    char rest = 0;
    // Exactly one item must be read: s3 gives 1, whereas s3x also fills rest, gives 2 and is
    // passed over, as is a name with no number. A number past the last stage is ignored.
    if (name[0] == 's' && std::sscanf(name + 1, "%u%c", &stage, &rest) == 1 &&
        stage < kMaxSamplers) {
      gl.glUniform1i(gl.glGetUniformLocation(program, name), static_cast<GLint>(stage));
      samplerTargets[stage] = samplerTarget(type);
    }
  }
  return program;
}

// ---------------------------------------------------------------------------
// Swap chains and presenting.

class CGlSwapChain : public CGlObject<IRenderSwapChain> {
 public:
  explicit CGlSwapChain(const SPresentParams& params)
      : m_window(params.deviceWindow), m_interval(params.presentationInterval) {
    // The back buffer is an off-screen texture with one level, so a chain can be drawn into and
    // read without any window. A side of 0 becomes 1, because create refuses an empty texture.
    m_backBuffer.create(GL_TEXTURE_2D, params.backBufferWidth > 0 ? params.backBufferWidth : 1,
                        params.backBufferHeight > 0 ? params.backBufferHeight : 1, 1,
                        kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault);
  }
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow,
                  uint32_t flags) override;
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** out) override {
    // There is a single back buffer, so any other index is refused.
    CGlSurface* surface = index == 0 ? m_backBuffer.surface(0, 0) : nullptr;
    *out = surface;
    if (surface == nullptr) {
      return kErrInvalidCall;
    }
    surface->addRef();
    return kResultOk;
  }
  CGlSurface* backBuffer() { return m_backBuffer.surface(0, 0); }

 private:
  HRESULT presentThroughSurface(SDL_Window* window, HWND handle, const SRect& area,
                                const SRect* dest);

  HWND m_window;
  uint32_t m_interval;
  CGlTextureStorage m_backBuffer;
};

void bindDeviceTargets();

// Takes one of three ways. Without an SDL window the image is only kept in memory; a window not
// made for OpenGL, or one the context can't be made current with, gets it through its SDL surface;
// any other gets a blit into its own framebuffer and a swap.
HRESULT CGlSwapChain::present(const SRect* source, const SRect* dest, HWND destWindow,
                              uint32_t flags) {
  if (g_lostState != 0) return kErrDeviceLost;
  const HWND window = destWindow != nullptr ? destWindow : m_window;
  CGlSurface* back = backBuffer();
  const SSurfaceDesc& desc = back->desc();
  SRect area = {0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
  if (source != nullptr) {
    area = *source;
  }
  // An empty or reversed source would show nothing and has no valid size to read back, so it is
  // refused on every way.
  if (area.right - area.left < 1 || area.bottom - area.top < 1) {
    return kErrInvalidCall;
  }
  SDL_Window* sdlWindow = window != nullptr ? getSdlWindow(window) : nullptr;
  if (sdlWindow == nullptr) {
    // Nowhere to show it: the image stays readable for tests.
    return presentThroughSurface(nullptr, window, area, dest);
  }
  if ((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL) == 0 || !makeCurrent(sdlWindow)) {
    // The back buffer is read through the context, so the context must be current with a surface
    // that works, whichever part of the test failed.
    makeCurrent(g_context.window);
    return presentThroughSurface(sdlWindow, window, area, dest);
  }
  // The window's own framebuffer: one blit (turned over, since the window's
  // row 0 is its bottom row) and a buffer swap; nothing comes back.
  int32_t width = 0;
  int32_t height = 0;
  SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
  SRect to = {0, 0, width, height};
  if (dest != nullptr) {
    to = *dest;
  }
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_context.readFramebuffer);
  back->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Framebuffer 0 is that of the window the context was just made current with, not of the hidden
  // one.
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // With equal sizes the copy is texel for texel and nearest keeps it exact; otherwise the image
  // is scaled and smoothed.
  const bool sameSize = area.right - area.left == to.right - to.left &&
                        area.bottom - area.top == to.bottom - to.top;
  // Giving the target's two y values in reverse is what turns the image over. In a window 600
  // high, a dest from 100 to 300 is written from y 500 down to 300.
  gl.glBlitFramebuffer(area.left, area.top, area.right, area.bottom, to.left, height - to.top,
                       to.right, height - to.bottom, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
  SPresentedImage& image = g_presented[window];
  image.width = width;
  image.height = height;
  // With captures on, the pixels are copied below and readers use the copy; otherwise they go to
  // the window's framebuffer.
  image.throughOpenGl = !g_capturePresents;
  image.pixels.clear();
  if (g_capturePresents && width > 0 && height > 0) {
    // The window's rows come bottom first: turn them over.
    std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
    // This has to happen before the swap, after which the contents of the back buffer are
    // undefined.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glReadBuffer(GL_BACK);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    image.pixels.resize(rows.size());
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(&image.pixels[static_cast<size_t>(y) * width],
                  &rows[static_cast<size_t>(height - 1 - y) * width], static_cast<size_t>(width) * 4);
    }
  }
  // Any interval other than the immediate one waits for one refresh; longer waits are not told
  // apart.
  const int32_t interval = m_interval == kPresentIntervalImmediate ? 0 : 1;
  // Several chains may present through the one context, each with its own wish, so the interval is
  // compared with the one last set and changed only when it differs.
  if (g_context.swapInterval != interval) {
    SDL_GL_SetSwapInterval(interval);
    g_context.swapInterval = interval;
  }
  takeInputWithinTheFrame();
  SDL_GL_SwapWindow(sdlWindow);
  // The swap may have drawn the whole frame (a software rasteriser without
  // threads draws at the flush).
  takeInputWithinTheFrame();
  // The blit left the window's framebuffer bound for drawing. Without this the next draw would go
  // into the window instead of the device's target.
  bindDeviceTargets();
  return kResultOk;
}

// Reads the area back into g_presented and, if there is a window, copies it to that window's
// surface. The image is stored first, so it can be read even when no surface can be had, and the
// call succeeds either way.
HRESULT CGlSwapChain::presentThroughSurface(SDL_Window* sdlWindow, HWND window, const SRect& area,
                                            const SRect* dest) {
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  SPresentedImage& image = g_presented[window];
  image.width = width;
  image.height = height;
  image.throughOpenGl = false;
  // present has already refused an area smaller than 1 x 1, so the product is positive.
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_context.readFramebuffer);
  backBuffer()->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(area.left, area.top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  image.pixels.data());
  if (sdlWindow == nullptr) {
    return kResultOk;
  }
  SDL_Surface* target = SDL_GetWindowSurface(sdlWindow);
  if (target != nullptr) {
    // The SDL surface borrows image.pixels without copying, so it has to be freed before those
    // pixels change or go.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        image.pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (frame != nullptr) {
      // SDL blends a surface that has alpha unless told otherwise, and the back buffer's alpha
      // would then let the old window contents show through.
      SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
      // Without dest the image keeps its size in the top left corner; a dest of another size has
      // it scaled.
      SDL_Rect to = {0, 0, width, height};
      if (dest != nullptr) {
        to = {dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top};
      }
      SDL_BlitScaled(frame, nullptr, target, &to);
      SDL_FreeSurface(frame);
      SDL_UpdateWindowSurface(sdlWindow);
    }
  }
  // SDL may serve a window surface through a renderer with a context of its
  // own: ours must be current again.
  g_context.currentWindow = nullptr;
  makeCurrent(g_context.window);
  return kResultOk;
}

// ---------------------------------------------------------------------------
// The context.

// A window the context draws into is going away: the context moves back to
// its own hidden window first.
void leaveDyingWindow(SDL_Window* window) {
  if (g_context.context != nullptr && g_context.currentWindow == window) {
    SDL_GL_MakeCurrent(g_context.window, g_context.context);
    g_context.currentWindow = g_context.window;
  }
}

// The first user makes the hidden window, the context and the objects every device shares; later
// ones only add to the count. A failure undoes what was made and leaves g_context as new, so a
// later call can try again. Each success has to be matched by one releaseContext.
bool acquireContext() {
  if (g_context.users > 0) {
    ++g_context.users;
    return true;
  }
  // SDL reads these attributes when it makes a window and a context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // The framebuffer the window system makes its windows with, so that the
  // context can draw into any of them.
  setWindowFramebufferAttributes();
  g_context.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (g_context.window == nullptr) {
    return false;
  }
  g_context.context = SDL_GL_CreateContext(g_context.window);
  if (g_context.context == nullptr || !loadGlFunctions()) {
    if (g_context.context != nullptr) {
      SDL_GL_DeleteContext(g_context.context);
    }
    SDL_DestroyWindow(g_context.window);
    // Also forgets the deleted context's pointer, which makeCurrent would otherwise take for a
    // live one.
    g_context = SGlContext{};
    return false;
  }
  // Creating the context has already made it current with this window, so only the record is
  // brought up to date.
  g_context.currentWindow = g_context.window;
  settleSoftwareRasteriser(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
  if (gl.glClipControl != nullptr) {
    // Only the depth range changes. The origin stays at the lower left because the vertex epilogue
    // turns y over on every context, with or without clip control.
    gl.glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  }
  gl.glGenFramebuffers(1, &g_context.drawFramebuffer);
  gl.glGenFramebuffers(1, &g_context.readFramebuffer);
  gl.glGenVertexArrays(1, &g_context.vertexArray);
  gl.glBindVertexArray(g_context.vertexArray);
  // From here on the scratch unit is the active one. setTexture and standInForOtherKinds leave it
  // only for a bind and come back.
  gl.glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
  gl.glGenSamplers(kMaxSamplers, g_context.samplers);
  for (uint32_t i = 0; i < kMaxSamplers; ++i) {
    // Each sampler object stays on the unit of its own number for good; applySamplerState changes
    // only what is inside it.
    gl.glBindSampler(i, g_context.samplers[i]);
  }
  setSdlWindowDestroyObserver(leaveDyingWindow);
  g_context.users = 1;
  return true;
}

void releaseContext() {
  // The test for 0 comes first, so a release without a matching acquire does nothing instead of
  // counting below zero.
  if (g_context.users == 0 || --g_context.users > 0) {
    return;
  }
  // Everything made in the context is deleted while it is still current; the context and then its
  // window go last.
  for (auto& entry : g_programs) {
    gl.glDeleteProgram(entry.second.program);
  }
  g_programs.clear();
  forgetRetainedShaders();
  gl.glDeleteSamplers(kMaxSamplers, g_context.samplers);
  // Kinds that were never needed have the name 0, which OpenGL ignores.
  deleteTextures(3, g_context.stockTextures);
  gl.glDeleteVertexArrays(1, &g_context.vertexArray);
  gl.glDeleteFramebuffers(1, &g_context.drawFramebuffer);
  gl.glDeleteFramebuffers(1, &g_context.readFramebuffer);
  // The observer moves the context to its hidden window, and neither of them will exist after the
  // next lines.
  setSdlWindowDestroyObserver(nullptr);
  SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(g_context.context);
  SDL_DestroyWindow(g_context.window);
  // Also clears the record of bound textures, the stock textures and the state owner, none of
  // which would be true of the next context.
  g_context = SGlContext{};
  g_presented.clear();
}

// Points the draw framebuffer at the device's present target and depth surface. Call it after
// changing either, and after anything that bound another framebuffer for drawing or attached
// something else to this one.
void bindDeviceTargets() {
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_context.drawFramebuffer);
  if (g_boundTarget != nullptr) {
    g_boundTarget->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  }
  const bool stencil = g_boundDepth != nullptr && g_boundDepth->desc().format == kFmtD24S8;
  if (g_boundDepth != nullptr) {
    // A depth-only surface fills just the depth attachment. The stencil half of an earlier D24S8
    // surface would stay attached beside it, so both are cleared first.
    if (!stencil) {
      gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                   GL_RENDERBUFFER, 0);
    }
    g_boundDepth->attach(GL_DRAW_FRAMEBUFFER,
                         stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
  } else {
    gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 0);
  }
  const GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
  gl.glDrawBuffers(1, buffers);
}

// ---------------------------------------------------------------------------
// State translation.

GLenum glCompare(uint32_t value) {
  switch (value) {
    case kCmpNever:
      return GL_NEVER;
    case kCmpLess:
      return GL_LESS;
    case kCmpEqual:
      return GL_EQUAL;
    case kCmpLessEqual:
      return GL_LEQUAL;
    case kCmpGreater:
      return GL_GREATER;
    case kCmpNotEqual:
      return GL_NOTEQUAL;
    case kCmpGreaterEqual:
      return GL_GEQUAL;
    // Covers kCmpAlways and any value outside the list.
    default:
      return GL_ALWAYS;
  }
}

GLenum glBlendFactor(uint32_t value) {
  switch (value) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    case kBlendInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    // Covers kBlendOne and any factor not listed.
    default:
      return GL_ONE;
  }
}

GLenum glBlendOperation(uint32_t value) {
  switch (value) {
    case kBlendOpSubtract:
      return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin:
      return GL_MIN;
    case kBlendOpMax:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLenum glStencilOperation(uint32_t value) {
  switch (value) {
    case kStencilOpZero:
      return GL_ZERO;
    case kStencilOpReplace:
      return GL_REPLACE;
    // The plain numbers are Direct3D's own values. OpenGL's GL_INCR and GL_DECR stop at the ends,
    // so 255 stays 255, while the wrapping pair further down turns 255 into 0.
    case 4:
      return GL_INCR;  // INCRSAT
    case 5:
      return GL_DECR;  // DECRSAT
    case 6:
      return GL_INVERT;
    case 7:
      return GL_INCR_WRAP;
    case 8:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLint glAddressMode(uint32_t value) {
  switch (value) {
    case kTextureAddressMirror:
      return GL_MIRRORED_REPEAT;
    case kTextureAddressClamp:
      return GL_CLAMP_TO_EDGE;
    case kTextureAddressBorder:
      return GL_CLAMP_TO_BORDER;
    // Wrap and any mode without a case here repeat the texture.
    default:
      return GL_REPEAT;
  }
}

GLenum glPrimitive(EPrimitiveType type) {
  switch (type) {
    case kPrimPointList:
      return GL_POINTS;
    case kPrimLineList:
      return GL_LINES;
    case kPrimLineStrip:
      return GL_LINE_STRIP;
    case kPrimTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case kPrimTriangleFan:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// How many vertices, or indices for an indexed draw, a number of primitives reads: 10 triangles
// take 30 as a list, but 12 as a strip or fan, where each triangle after the first adds one.
uint32_t primitiveVertices(EPrimitiveType type, uint32_t primitives) {
  switch (type) {
    case kPrimPointList:
      return primitives;
    case kPrimLineList:
      return primitives * 2;
    case kPrimLineStrip:
      return primitives + 1;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
      return primitives + 2;
    default:
      return primitives * 3;
  }
}

// Direct3D passes float states as the bits of a 32-bit integer: 0x3F800000 is 1.0. Converting the
// number itself would give 1065353216.
float floatOfBits(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// ---------------------------------------------------------------------------
// The device.

constexpr uint32_t kMaxStreams = 4;

// What is set on the device (shaders, textures, buffers, declaration) is held as a plain pointer
// with no reference added, so the caller has to keep each object alive for as long as it is set.
class CGlDevice : public CGlObject<IRenderDevice> {
 public:
  // Expects the caller to have acquired the context; the destructor gives that share back. The
  // comma in the initialiser starts the new object count before the swap chain is made.
  explicit CGlDevice(const SPresentParams& params)
      : m_implicit((startDeviceGeneration(), new CGlSwapChain(params))) {
    gl.glGenBuffers(1, &m_vertexConstantBuffer);
    gl.glGenBuffers(1, &m_pixelConstantBuffer);
    gl.glGenBuffers(1, &m_stateBuffer);
    gl.glGenBuffers(1, &m_userVertexBuffer);
    gl.glGenBuffers(1, &m_userIndexBuffer);
    gl.glGenBuffers(1, &m_vertexIntBuffer);
    gl.glGenBuffers(1, &m_pixelIntBuffer);
    // The buffers get their full size but no contents here. The dirty flags start out set, so the
    // first draw fills them.
    gl.glBindBuffer(GL_UNIFORM_BUFFER, m_vertexIntBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(m_vertexInts), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, m_pixelIntBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(m_pixelInts), nullptr, GL_DYNAMIC_DRAW);
    // Programs find these buffers through the binding numbers linkProgram gave their blocks, so
    // draws only update the contents and never bind the blocks again.
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, kVertexIntConstantBinding, m_vertexIntBuffer);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, kPixelIntConstantBinding, m_pixelIntBuffer);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, m_vertexConstantBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(m_vertexConstants), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, m_pixelConstantBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(m_pixelConstants), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, m_stateBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(m_deviceState), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, kVertexConstantBinding, m_vertexConstantBuffer);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, kPixelConstantBinding, m_pixelConstantBuffer);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, kDeviceStateBinding, m_stateBuffer);
    // Marks all 256 registers, since the new buffers hold nothing defined, not even the zeros that
    // the arrays here start with.
    m_vertexDirty = {0, kConstantRegisters};
    m_pixelDirty = {0, kConstantRegisters};
    attachSwapChain(params);
    putInDefaultState(params);
  }
  ~CGlDevice() override {
    // A later device could be given the same address. It would then pass for the owner and skip
    // states that the context doesn't hold.
    if (g_context.stateOwner == this) g_context.stateOwner = nullptr;
    m_implicit->release();
    releaseAutoDepth();
    g_boundTarget = nullptr;
    g_boundDepth = nullptr;
    // The program stays in the context's cache for later devices; only its use ends with this one.
    gl.glUseProgram(0);
    const GLuint buffers[7] = {m_vertexConstantBuffer, m_pixelConstantBuffer, m_stateBuffer,
                               m_userVertexBuffer,     m_userIndexBuffer,     m_vertexIntBuffer,
                               m_pixelIntBuffer};
    gl.glDeleteBuffers(7, buffers);
    // Comes last: it may destroy the context, which all the deletions above still need.
    releaseContext();
  }

  // Full screen through the window's own switch; a windowed device that was
  // full screen gives the desktop mode back.
  bool switchFullScreen(const SPresentParams& params) {
    const bool fullScreen = params.windowed == 0;
    // A device that was windowed and stays windowed never touches its window, so the desktop's
    // mode is left alone.
    if (!fullScreen && !m_fullScreen) return true;
    char error[256] = "";
    if (params.deviceWindow != nullptr &&
        !setWindowFullScreen(params.deviceWindow, static_cast<int32_t>(params.backBufferWidth),
                             static_cast<int32_t>(params.backBufferHeight), fullScreen, error,
                             static_cast<int32_t>(sizeof(error)))) {
      return false;
    }
    // Changed only after the window has agreed, so that after a refusal the device still knows
    // which mode it is in.
    m_fullScreen = fullScreen;
    return true;
  }
  HRESULT testCooperativeLevel() override {
    return g_lostState == 1 ? kErrDeviceLost : g_lostState == 2 ? kErrDeviceNotReset : kResultOk;
  }
  // Everything that can refuse comes before anything is released, so a failed reset leaves the
  // device with its old swap chain. A successful one replaces the chain and the automatic depth
  // surface, puts the states back to their defaults and empties every binding.
  HRESULT reset(SPresentParams* params) override {
    if (g_lostState == 1) return kErrDeviceLost;
    // The device's own back buffer and automatic depth surface are not in this count, so only
    // objects the caller still holds block a reset.
    if (g_defaultPoolObjects > 0) return kErrInvalidCall;
    if (!switchFullScreen(*params)) return kErrNotAvailable;
    // If the old back buffer is the bound target, its destructor clears g_boundTarget, and
    // attachSwapChain then sets the new one.
    m_implicit->release();
    releaseAutoDepth();
    m_implicit = new CGlSwapChain(*params);
    attachSwapChain(*params);
    putInDefaultState(*params);
    g_lostState = 0;
    return kResultOk;
  }
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow) override {
    if (g_lostState != 0) return kErrDeviceLost;
    return m_implicit->present(source, dest, destWindow, 0);
  }
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) override {
    return m_implicit->getBackBuffer(index, surface);
  }
  HRESULT createAdditionalSwapChain(SPresentParams* params, IRenderSwapChain** chain) override {
    CGlSwapChain* created = new CGlSwapChain(*params);
    // An additional chain belongs to the default pool and so blocks a reset until the caller
    // releases it.
    created->markDefaultPool(true);
    *chain = created;
    bindDeviceTargets();
    return kResultOk;
  }

  HRESULT createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        EFormat format, EPool pool, IRenderTexture** texture) override {
    CGlTexture* created = new CGlTexture();
    if (!created->storage.create(GL_TEXTURE_2D, width, height, levelCount(levels, width, height, 1),
                                 usage, format, pool)) {
      // The object has held one reference since birth, so this deletes it together with whatever
      // create had already made.
      created->release();
      *texture = nullptr;
      return kErrNotAvailable;
    }
    // Only default-pool textures count against a reset; those of the other pools live through it.
    created->markDefaultPool(pool == kPoolDefault);
    *texture = created;
    return kResultOk;
  }
  HRESULT createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, EFormat format,
                            EPool pool, IRenderCubeTexture** texture) override {
    CGlCubeTexture* created = new CGlCubeTexture();
    if (!created->storage.create(GL_TEXTURE_CUBE_MAP, edge, edge, levelCount(levels, edge, edge, 1),
                                 usage, format, pool)) {
      created->release();
      *texture = nullptr;
      return kErrNotAvailable;
    }
    created->markDefaultPool(pool == kPoolDefault);
    *texture = created;
    return kResultOk;
  }
  HRESULT createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                              uint32_t usage, EFormat format, EPool pool,
                              IRenderVolumeTexture** texture) override {
    CGlVolumeTexture* created = new CGlVolumeTexture();
    if (!created->create(width, height, depth, levelCount(levels, width, height, depth), format)) {
      created->release();
      *texture = nullptr;
      return kErrNotAvailable;
    }
    *texture = created;
    return kResultOk;
  }
  HRESULT createDepthStencilSurface(uint32_t width, uint32_t height, EFormat format,
                                    uint32_t multiSample, bool discard,
                                    IRenderSurface** surface) override {
    // Stays as it is for D24S8, the only one of the three formats with stencil; the tests below
    // change it or refuse the format.
    GLenum internal = GL_DEPTH24_STENCIL8;
    if (format == kFmtD32) {
      internal = GL_DEPTH_COMPONENT32F;
    } else if (format == kFmtD16) {
      internal = GL_DEPTH_COMPONENT16;
    } else if (format != kFmtD24S8) {
      *surface = nullptr;
      return kErrInvalidCall;
    }
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffers(1, &renderbuffer);
    CGlSurface* created = new CGlSurface({format, kUsageDepthStencil, kPoolDefault, width, height},
                                         renderbuffer, internal);
    created->markDefaultPool(true);
    *surface = created;
    return kResultOk;
  }
  HRESULT createVertexBuffer(uint32_t length, uint32_t usage, EPool pool,
                             IRenderVertexBuffer** buffer) override {
    CGlVertexBuffer* created = new CGlVertexBuffer(length, usage);
    created->markDefaultPool(pool == kPoolDefault);
    *buffer = created;
    return kResultOk;
  }
  HRESULT createIndexBuffer(uint32_t length, uint32_t usage, EFormat format, EPool pool,
                            IRenderIndexBuffer** buffer) override {
    if (format != kFmtIndex16 && format != kFmtIndex32) {
      *buffer = nullptr;
      return kErrInvalidCall;
    }
    CGlIndexBuffer* created = new CGlIndexBuffer(length, usage, format);
    created->markDefaultPool(pool == kPoolDefault);
    *buffer = created;
    return kResultOk;
  }
  HRESULT createVertexDeclaration(const SVertexElement* elements,
                                  IRenderVertexDeclaration** declaration) override {
    *declaration = nullptr;
    if (elements == nullptr) {
      return kErrInvalidCall;
    }
    CGlDeclaration* created = new CGlDeclaration();
    // The list has no length: it must end with an element of type kDeclUnused, or the loop reads
    // on past it.
    for (int32_t i = 0; elements[i].type != kDeclUnused; ++i) {
      SGlAttribute attribute;
      if (elements[i].stream >= kMaxStreams || !glAttributeOf(elements[i], &attribute)) {
        // One element that can't be translated refuses the whole declaration, and the output stays
        // null.
        created->release();
        return kErrInvalidCall;
      }
      created->attributes.push_back(attribute);
    }
    *declaration = created;
    return kResultOk;
  }
  HRESULT createVertexShader(const void* code, size_t size, IRenderVertexShader** shader) override {
    // Two kinds of code are taken: a Direct3D token stream, which is translated first, and GLSL
    // text written against the names in the prelude, which is compiled as it is.
    if (isShaderTokenStream(code, size)) {
      CGlVertexShader* created = nullptr;
      const HRESULT result = createTranslated(false, code, size, &created);
      *shader = created;
      return result;
    }
    *shader = code != nullptr ? createText<CGlVertexShader>(false, code, size) : nullptr;
    return *shader != nullptr ? kResultOk : kErrInvalidCall;
  }
  HRESULT createPixelShader(const void* code, size_t size, IRenderPixelShader** shader) override {
    if (isShaderTokenStream(code, size)) {
      CGlPixelShader* created = nullptr;
      const HRESULT result = createTranslated(true, code, size, &created);
      *shader = created;
      return result;
    }
    *shader = code != nullptr ? createText<CGlPixelShader>(true, code, size) : nullptr;
    return *shader != nullptr ? kResultOk : kErrInvalidCall;
  }

  // Shader text: compiled the first time its content is seen.
  template <class Shader>
  Shader* createText(bool pixel, const void* code, size_t size) {
    const uint64_t key = shaderKey(code, size, pixel, false, !pixel && gl.glClipControl == nullptr);
    const SRetainedShader* retained = retainedShader(key, [&] {
      SRetainedShader made;
      made.shader = compileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, code, size);
      if (pixel && made.shader != 0) made.pixelText.assign(static_cast<const char*>(code), size);
      return made;
    });
    // Every call gives a handle of its own with its own reference count, even when the compiled
    // shader behind it is shared.
    return retained != nullptr ? new Shader(*retained, key) : nullptr;
  }

  // A token stream: validated, translated, compiled; refused (the reason in
  // glShaderLog) when malformed, of the other kind, or when the compiler
  // will not take the translation.
  template <class Shader>
  HRESULT createTranslated(bool pixel, const void* code, size_t size, Shader** shader) {
    const bool remapZ = !pixel && gl.glClipControl == nullptr;
    const uint64_t key = shaderKey(code, size, pixel, true, remapZ);
    // The key holds the kind: a stream given as the other kind is never
    // found here and is refused below.
    if (g_retainedShaders.count(key) == 0) {
      auto translated = std::make_shared<STranslatedShader>();
      std::string error;
      // A refusal here or at the kind test keeps nothing, so the same stream is decoded again if
      // it is given again.
      if (!sm3::decodeProgram(code, size, &translated->program, &error)) {
        g_shaderLog = error;
        return kErrInvalidCall;
      }
      if (translated->program.pixel != pixel) {
        g_shaderLog = pixel ? "a vertex shader stream given as a pixel shader"
                            : "a pixel shader stream given as a vertex shader";
        return kErrInvalidCall;
      }
      sm3::STranslation translation = sm3::translateProgram(translated->program, attributeName);
      const GLuint compiled = compileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
                                            translation.glsl.data(), translation.glsl.size());
      if (compiled == 0) {
        return kErrInvalidCall;
      }
      // The varyings go into the shared record before it becomes const in the cache; findProgram
      // compares them between the two shaders of a pair.
      translated->varyings = std::move(translation.varyings);
      SRetainedShader made;
      made.shader = compiled;
      made.translated = std::move(translated);
      if (pixel) made.pixelText = std::move(translation.glsl);
      g_retainedShaders.emplace(key, std::move(made));
    }
    *shader = new Shader(g_retainedShaders.at(key), key);
    return kResultOk;
  }

  HRESULT setRenderTarget(uint32_t index, IRenderSurface* surface) override {
    // There is one target. Clearing a higher index is accepted, because it asks for nothing, while
    // setting one is refused.
    if (index != 0) {
      return surface == nullptr ? kResultOk : kErrInvalidCall;
    }
    if (surface == nullptr) {
      return kErrInvalidCall;
    }
    takeInputWithinTheFrame();
    g_boundTarget = static_cast<CGlSurface*>(surface);
    bindDeviceTargets();
    // As with Direct3D, a new render target resets the viewport to its size.
    const SSurfaceDesc& desc = g_boundTarget->desc();
    setViewport({0, 0, desc.width, desc.height, 0.0f, 1.0f});
    return kResultOk;
  }
  HRESULT getRenderTarget(uint32_t index, IRenderSurface** surface) override {
    *surface = index == 0 ? g_boundTarget : nullptr;
    if (*surface == nullptr) {
      return kErrNotFound;
    }
    (*surface)->addRef();
    return kResultOk;
  }
  HRESULT setDepthStencilSurface(IRenderSurface* surface) override {
    // Null is allowed and detaches both depth and stencil; the viewport is left as it is, unlike
    // with a new colour target.
    g_boundDepth = static_cast<CGlSurface*>(surface);
    bindDeviceTargets();
    return kResultOk;
  }
  HRESULT getDepthStencilSurface(IRenderSurface** surface) override {
    *surface = g_boundDepth;
    if (*surface == nullptr) {
      return kErrNotFound;
    }
    (*surface)->addRef();
    return kResultOk;
  }
  HRESULT stretchRect(IRenderSurface* source, const SRect* sourceRect, IRenderSurface* dest,
                      const SRect* destRect, uint32_t filter) override {
    CGlSurface* from = static_cast<CGlSurface*>(source);
    CGlSurface* to = static_cast<CGlSurface*>(dest);
    // Both sides have to be colour surfaces: the blit below copies only the colour buffer.
    if (from == nullptr || to == nullptr || from->isDepth() || to->isDepth()) {
      return kErrInvalidCall;
    }
    const SRect whole = {0, 0, static_cast<int32_t>(from->desc().width),
                         static_cast<int32_t>(from->desc().height)};
    const SRect wholeDest = {0, 0, static_cast<int32_t>(to->desc().width),
                             static_cast<int32_t>(to->desc().height)};
    const SRect& s = sourceRect != nullptr ? *sourceRect : whole;
    const SRect& d = destRect != nullptr ? *destRect : wholeDest;
    if (g_gpuProfile != nullptr) [[unlikely]] {
      gpuProfileTarget(to, static_cast<int32_t>(to->desc().width), static_cast<int32_t>(to->desc().height),
                       targetInternalFormat(to->desc().format), to == m_implicit->backBuffer());
      gpuProfileCopy();
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_context.readFramebuffer);
    from->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_context.drawFramebuffer);
    to->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // Nothing is turned over, since both images are stored top row first, unlike the blit to a
    // window. Any filter other than point smooths when the sizes differ.
    gl.glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                         GL_COLOR_BUFFER_BIT, filter == kFilterPoint ? GL_NEAREST : GL_LINEAR);
    // The destination was attached to the framebuffer that draws use, so the device's own target
    // has to go back on.
    bindDeviceTargets();
    return kResultOk;
  }

  HRESULT beginScene() override {
    // A scene costs no OpenGL call; the flag only refuses a second begin, or an end without a
    // begin.
    if (m_inScene) {
      return kErrInvalidCall;
    }
    m_inScene = true;
    return kResultOk;
  }
  HRESULT endScene() override {
    if (!m_inScene) {
      return kErrInvalidCall;
    }
    m_inScene = false;
    return kResultOk;
  }
  HRESULT clear(uint32_t rectCount, const SRect* rects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override {
    if (g_gpuProfile != nullptr) [[unlikely]] {
      profileBoundTarget();
      gpuProfileClear();
    }
    GLbitfield mask = 0;
    if ((flags & kClearTarget) != 0) {
      mask |= GL_COLOR_BUFFER_BIT;
      // OpenGL's clear obeys the write masks and Direct3D's does not, so each mask is opened for
      // the buffer it guards. applyWriteMasks puts the caller's masks back below.
      gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // The colour is 0xAARRGGBB: 0x80FF0000 clears to full red with an alpha of 128 / 255, about
      // 0.502.
      gl.glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                      (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
    }
    // Without a depth surface the depth and stencil parts of the request are dropped, and the
    // colour is still cleared.
    if ((flags & kClearZBuffer) != 0 && g_boundDepth != nullptr) {
      mask |= GL_DEPTH_BUFFER_BIT;
      gl.glDepthMask(GL_TRUE);
      gl.glClearDepth(z);
    }
    if ((flags & kClearStencil) != 0 && g_boundDepth != nullptr) {
      mask |= GL_STENCIL_BUFFER_BIT;
      gl.glStencilMask(0xFFFFFFFFu);
      gl.glClearStencil(static_cast<GLint>(stencil));
    }
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_context.drawFramebuffer);
    // Direct3D clears the viewport (or the given rectangles inside it).
    gl.glEnable(GL_SCISSOR_TEST);
    if (rectCount == 0 || rects == nullptr) {
      gl.glScissor(static_cast<GLint>(m_viewport.x), static_cast<GLint>(m_viewport.y),
                   static_cast<GLsizei>(m_viewport.width), static_cast<GLsizei>(m_viewport.height));
      gl.glClear(mask);
    } else {
      // Each rectangle is cut to the viewport: with a viewport from 0 to 100, one from 50 to 200
      // clears 50 to 100.
      const int32_t viewLeft = static_cast<int32_t>(m_viewport.x);
      const int32_t viewTop = static_cast<int32_t>(m_viewport.y);
      const int32_t viewRight = viewLeft + static_cast<int32_t>(m_viewport.width);
      const int32_t viewBottom = viewTop + static_cast<int32_t>(m_viewport.height);
      for (uint32_t i = 0; i < rectCount; ++i) {
        const int32_t left = rects[i].left > viewLeft ? rects[i].left : viewLeft;
        const int32_t top = rects[i].top > viewTop ? rects[i].top : viewTop;
        const int32_t right = rects[i].right < viewRight ? rects[i].right : viewRight;
        const int32_t bottom = rects[i].bottom < viewBottom ? rects[i].bottom : viewBottom;
        // A rectangle wholly outside leaves nothing to clear; its width or height would come out
        // as 0 or less, and glScissor refuses negative sizes.
        if (right > left && bottom > top) {
          gl.glScissor(left, top, right - left, bottom - top);
          gl.glClear(mask);
        }
      }
    }
    // Scissoring is on only during a clear. Left on, it would also cut later draws and blits.
    gl.glDisable(GL_SCISSOR_TEST);
    applyWriteMasks();
    if (g_drawCapture != nullptr && g_boundTarget != nullptr) [[unlikely]] {
      const uint32_t viewport[4] = {m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height};
      captureClear(g_boundTarget, g_boundTarget->wholeTexture(), static_cast<int32_t>(g_boundTarget->desc().width),
                   static_cast<int32_t>(g_boundTarget->desc().height),
                   targetInternalFormat(g_boundTarget->desc().format),
                   g_boundTarget == m_implicit->backBuffer(), viewport,
                   g_boundDepth != nullptr ? flags : flags & kClearTarget, color, z);
    }
    return kResultOk;
  }
  HRESULT setViewport(const SViewport& viewport) override {
    m_viewport = viewport;
    // y goes through unchanged: row 0 of a target is its top row, because the vertex epilogue
    // turns the image over.
    gl.glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                  static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    gl.glDepthRange(viewport.minZ, viewport.maxZ);
    applyDepthBias();  // a bias in the shader scales with the depth range
    return kResultOk;
  }
  HRESULT setRenderState(uint32_t state, uint32_t value) override {
    if (state >= kRenderStateCount) {
      return kErrInvalidCall;
    }
    // As Direct3D's runtime does, a state set to the value it holds is left
    // alone (most are), unless another device may have changed OpenGL's.
    if (m_renderStates[state] == value && g_context.stateOwner == this) {
      return kResultOk;
    }
    // Stored before it is applied, as applyRenderState and its helpers read the values from the
    // array, often several at once.
    m_renderStates[state] = value;
    applyRenderState(state);
    return kResultOk;
  }
  HRESULT setSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
    if (sampler >= kMaxSamplers || state >= kSamplerStateCount) {
      return kErrInvalidCall;
    }
    if (m_samplerStates[sampler][state] == value && g_context.stateOwner == this) {
      return kResultOk;
    }
    m_samplerStates[sampler][state] = value;
    applySamplerState(sampler, state);
    return kResultOk;
  }
  HRESULT setTexture(uint32_t sampler, IRenderBaseTexture* texture) override {
    if (sampler >= kMaxSamplers) {
      return kErrInvalidCall;
    }
    // Kept even when the bind below is skipped, because state blocks and captures ask for the
    // object and not for its name.
    m_textures[sampler] = texture;
    const SGlTextureName name = glNameOf(texture);
    // standInForOtherKinds compares this with the kind the program reads; 0 marks an empty stage.
    m_textureTargets[sampler] = name.texture != 0 ? name.target : 0;
    if (g_context.unitTextures[sampler] == name.texture) {
      return kResultOk;
    }
    g_context.unitTextures[sampler] = name.texture;
    gl.glActiveTexture(GL_TEXTURE0 + sampler);
    if (name.texture == 0) {
      // A unit keeps one texture for each target, and earlier sets may have left any of the three
      // behind, so emptying a stage clears them all.
      gl.glBindTexture(GL_TEXTURE_2D, 0);
      gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      gl.glBindTexture(GL_TEXTURE_3D, 0);
    } else {
      gl.glBindTexture(name.target, name.texture);
    }
    gl.glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    return kResultOk;
  }
  HRESULT setClipPlane(uint32_t index, const float* plane) override {
    if (index >= 6 || plane == nullptr) {
      return kErrInvalidCall;
    }
    // Planes are in clip space, as the vertex epilogue takes their dot product with the position.
    // The new values reach the card with the next draw's state block.
    std::memcpy(m_deviceState.clipPlanes[index], plane, sizeof(m_deviceState.clipPlanes[index]));
    m_stateDirty = true;
    return kResultOk;
  }
  HRESULT setVertexDeclaration(IRenderVertexDeclaration* declaration) override {
    m_declaration = static_cast<CGlDeclaration*>(declaration);
    m_inputDirty = true;
    return kResultOk;
  }
  HRESULT setVertexShader(IRenderVertexShader* shader) override {
    // Nothing is sent yet: the pair may change again before a draw, and it is looked up or linked
    // only then.
    m_vertexShader = static_cast<CGlVertexShader*>(shader);
    return kResultOk;
  }
  HRESULT setPixelShader(IRenderPixelShader* shader) override {
    m_pixelShader = static_cast<CGlPixelShader*>(shader);
    return kResultOk;
  }
  HRESULT setVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return storeConstants(m_vertexConstants, &m_vertexDirty, start, data, count);
  }
  HRESULT setPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return storeConstants(m_pixelConstants, &m_pixelDirty, start, data, count);
  }
  HRESULT setVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    // The 4 is the number of ints in a register. The bool setters pass 1, since bools are stored
    // one to an int.
    return storeInts(m_vertexInts.ints[0], kIntRegisters, 4, &m_vertexIntsDirty, start, data, count);
  }
  HRESULT setPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    return storeInts(m_pixelInts.ints[0], kIntRegisters, 4, &m_pixelIntsDirty, start, data, count);
  }
  HRESULT setVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return storeInts(m_vertexInts.bools, kBoolRegisters, 1, &m_vertexIntsDirty, start, data, count);
  }
  HRESULT setPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return storeInts(m_pixelInts.bools, kBoolRegisters, 1, &m_pixelIntsDirty, start, data, count);
  }
  HRESULT setStreamSource(uint32_t stream, IRenderVertexBuffer* buffer, uint32_t offset,
                          uint32_t stride) override {
    if (stream >= kMaxStreams) {
      return kErrInvalidCall;
    }
    SStream& target = m_streams[stream];
    m_streamObjects[stream] = buffer;
    const GLuint name = buffer != nullptr ? static_cast<CGlVertexBuffer*>(buffer)->name() : 0;
    // An attribute pointer captures buffer, offset and stride at the moment it is set, so a change
    // of any of the three means setting the pointers again; equal values cost nothing.
    if (target.buffer != name || target.offset != offset || target.stride != stride) {
      target = {name, offset, stride};
      m_inputDirty = true;
    }
    return kResultOk;
  }
  HRESULT setIndices(IRenderIndexBuffer* buffer) override {
    m_indices = static_cast<CGlIndexBuffer*>(buffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices != nullptr ? m_indices->name() : 0);
    return kResultOk;
  }
  HRESULT drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex,
                               uint32_t primitiveCount) override {
    if (m_indices == nullptr || !prepareDraw()) {
      return kErrInvalidCall;
    }
    const uint32_t indexBytes = m_indices->indexBytes();
    if (g_gpuProfile != nullptr) [[unlikely]] profileThisDraw(type, primitiveCount);
    // Making, locking or unlocking an index buffer binds it in the shared vertex array, so the
    // binding left by setIndices can't be relied on here.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->name());
    // The start is given in bytes: index 12 of a buffer of two-byte indices lies at byte 24.
    // OpenGL adds baseVertex to every index it reads.
    gl.glDrawElementsBaseVertex(
        glPrimitive(type), static_cast<GLsizei>(primitiveVertices(type, primitiveCount)),
        indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexBytes),
        baseVertex);
    if (g_drawCapture != nullptr) [[unlikely]] {
      captureThisDraw(type, primitiveVertices(type, primitiveCount), true, indexBytes,
                      startIndex * indexBytes, nullptr, baseVertex);
    }
    return kResultOk;
  }
  HRESULT drawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                          uint32_t stride) override {
    const uint32_t count = primitiveVertices(type, primitiveCount);
    if (vertices == nullptr || stride == 0) {
      return kErrInvalidCall;
    }
    // Goes before prepareDraw, because it puts the uploaded vertices on stream 0 and prepareDraw
    // then points the attributes at them.
    uploadUserVertices(vertices, count, stride);
    if (!prepareDraw()) {
      return kErrInvalidCall;
    }
    if (g_gpuProfile != nullptr) [[unlikely]] profileThisDraw(type, primitiveCount);
    gl.glDrawArrays(glPrimitive(type), 0, static_cast<GLsizei>(count));
    if (g_drawCapture != nullptr) [[unlikely]] {
      captureThisDraw(type, count, false, 2, 0, nullptr, 0);
    }
    // Drawing from the caller's memory leaves stream 0 empty, as in Direct3D, so a later draw from
    // a buffer has to set that stream again.
    unbindUserStream();
    return kResultOk;
  }
  // Links the pair as a draw would (kept in the program cache).
  HRESULT linkPair(IRenderVertexShader* vertexShader, IRenderPixelShader* pixelShader) {
    if (vertexShader == nullptr || pixelShader == nullptr) return kErrInvalidCall;
    CGlVertexShader* savedVertex = m_vertexShader;
    CGlPixelShader* savedPixel = m_pixelShader;
    m_vertexShader = static_cast<CGlVertexShader*>(vertexShader);
    m_pixelShader = static_cast<CGlPixelShader*>(pixelShader);
    // findProgram works on the bound pair, which is why the two shaders are swapped in and out
    // around it. It links the form for the present alpha test setting only; a draw with the other
    // setting links its own.
    const bool linked = m_vertexShader->canDraw() && m_pixelShader->canDraw() &&
                        findProgram() != nullptr;
    m_vertexShader = savedVertex;
    m_pixelShader = savedPixel;
    if (m_program != 0) gl.glUseProgram(m_program);
    return linked ? kResultOk : kErrInvalidCall;
  }
  HRESULT createStateBlock(uint32_t type, IRenderStateBlock** block) override {
    *block = nullptr;
    // Only the block that covers every state is offered; the narrower kinds are refused.
    if (type != kStateBlockAll) return kErrInvalidCall;
    *block = makeDeviceStateBlock(this, [](IRenderDevice* device, SDeviceState* state) {
      static_cast<CGlDevice*>(device)->readState(state);
    });
    return kResultOk;
  }
  // Copies the device's present values into state. Objects go over as plain pointers, and no
  // reference is added here.
  void readState(SDeviceState* state) const {
    std::memcpy(state->renderStates, m_renderStates, sizeof(m_renderStates));
    std::memcpy(state->samplerStates, m_samplerStates, sizeof(m_samplerStates));
    std::memcpy(state->textures, m_textures, sizeof(m_textures));
    state->vertexShader = m_vertexShader;
    state->pixelShader = m_pixelShader;
    state->declaration = m_declaration;
    state->viewport = m_viewport;
    std::memcpy(state->clipPlanes, m_deviceState.clipPlanes, sizeof(state->clipPlanes));
    std::memcpy(state->vertexConstants, m_vertexConstants, sizeof(state->vertexConstants));
    std::memcpy(state->pixelConstants, m_pixelConstants, sizeof(state->pixelConstants));
    static_assert(kStateIntRegisters == kIntRegisters && kStateBoolRegisters == kBoolRegisters &&
                  kStateStreams == kMaxStreams);
    std::memcpy(state->vertexConstantsI, m_vertexInts.ints, sizeof(state->vertexConstantsI));
    std::memcpy(state->pixelConstantsI, m_pixelInts.ints, sizeof(state->pixelConstantsI));
    std::memcpy(state->vertexConstantsB, m_vertexInts.bools, sizeof(state->vertexConstantsB));
    std::memcpy(state->pixelConstantsB, m_pixelInts.bools, sizeof(state->pixelConstantsB));
    for (uint32_t stream = 0; stream < kMaxStreams; ++stream) {
      // Takes the buffer objects and not the OpenGL names in m_streams, because setStreamSource
      // needs the object to set a stream again.
      state->streams[stream] = {m_streamObjects[stream], m_streams[stream].offset, m_streams[stream].stride};
    }
    state->indices = m_indices;
  }
  HRESULT drawIndexedPrimitiveUP(EPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t primitiveCount, const uint16_t* indices,
                                 const void* vertices, uint32_t stride) override {
    const uint32_t count = primitiveVertices(type, primitiveCount);
    if (vertices == nullptr || indices == nullptr || stride == 0) {
      return kErrInvalidCall;
    }
    // Indices count from the start of vertices, so the upload has to reach the highest one: a
    // minIndex of 10 with 20 vertices sends 30, including the first 10 that no index uses.
    uploadUserVertices(vertices, minIndex + vertexCount, stride);
    if (!prepareDraw()) {
      return kErrInvalidCall;
    }
    if (g_gpuProfile != nullptr) [[unlikely]] profileThisDraw(type, primitiveCount);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_userIndexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 2, indices,
                    GL_STREAM_DRAW);
    gl.glDrawElementsBaseVertex(glPrimitive(type), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                nullptr, 0);
    if (g_drawCapture != nullptr) [[unlikely]] {
      captureThisDraw(type, count, true, 2, 0, indices, 0);
    }
    // The caller's index buffer goes back into the vertex array in place of the temporary one, or
    // none if none was set.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices != nullptr ? m_indices->name() : 0);
    unbindUserStream();
    return kResultOk;
  }

 private:
  struct SStream {
    GLuint buffer = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
  };
  struct SDirtyRange {
    uint32_t first = 0;
    uint32_t end = 0;  ///< exclusive; first == end: clean
  };
  // The device state block as the shaders' DDeviceState sees it (std140).
  struct SDeviceStateBlock {
    float clipPlanes[6][4];
    float alphaTest[4];
    float depthBias[4];
  };

  static uint32_t levelCount(uint32_t levels, uint32_t width, uint32_t height, uint32_t depth) {
    if (levels != 0) {
      return levels;
    }
    // 0 asks for the whole chain down to 1 x 1.
    uint32_t largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    // Counts the halvings of the largest side and adds the top level: 256 x 64 gives 9 levels,
    // from 256 down to 1.
    uint32_t count = 1;
    while (largest > 1) {
      largest >>= 1;
      ++count;
    }
    return count;
  }

  // Makes the back buffer and, if asked for, an automatic depth surface of the same size the bound
  // targets, and resets the viewport to cover them.
  void attachSwapChain(const SPresentParams& params) {
    g_boundTarget = m_implicit->backBuffer();
    g_boundDepth = nullptr;
    if (params.enableAutoDepthStencil != 0) {
      IRenderSurface* depth = nullptr;
      // If the depth format is refused, the device goes on without a depth surface.
      if (createDepthStencilSurface(params.backBufferWidth > 0 ? params.backBufferWidth : 1,
                                    params.backBufferHeight > 0 ? params.backBufferHeight : 1,
                                    params.autoDepthStencilFormat, 0, false,
                                    &depth) == kResultOk) {
        m_autoDepth = static_cast<CGlSurface*>(depth);
        m_autoDepth->markDefaultPool(false);  // the device's own, gone with a reset
        g_boundDepth = m_autoDepth;
      }
    }
    bindDeviceTargets();
    const SSurfaceDesc& desc = g_boundTarget->desc();
    setViewport({0, 0, desc.width, desc.height, 0.0f, 1.0f});
  }
  void releaseAutoDepth() {
    if (m_autoDepth != nullptr) {
      m_autoDepth->release();
      m_autoDepth = nullptr;
    }
  }

  // The states a new or reset Direct3D device starts with.
  void putInDefaultState(const SPresentParams& params) {
    // Every state is applied: the context may hold another device's.
    g_context.stateOwner = nullptr;
    const std::pair<uint32_t, uint32_t> defaults[] = {
        {kRsZEnable, params.enableAutoDepthStencil != 0 ? 1u : 0u},
        {kRsFillMode, kFillSolid},
        {kRsShadeMode, kShadeGouraud},
        {kRsZWriteEnable, 1},
        {kRsAlphaTestEnable, 0},
        {kRsLastPixel, 1},
        {kRsSrcBlend, kBlendOne},
        {kRsDestBlend, kBlendZero},
        {kRsCullMode, kCullCcw},
        {kRsZFunc, kCmpLessEqual},
        {kRsAlphaRef, 0},
        {kRsAlphaFunc, kCmpAlways},
        {kRsDitherEnable, 0},
        {kRsAlphaBlendEnable, 0},
        {kRsFogEnable, 0},
        {kRsSpecularEnable, 0},
        {kRsFogColor, 0},
        {kRsStencilEnable, 0},
        {kRsStencilFail, kStencilOpKeep},
        {kRsStencilZFail, kStencilOpKeep},
        {kRsStencilPass, kStencilOpKeep},
        {kRsStencilFunc, kCmpAlways},
        {kRsStencilRef, 0},
        {kRsStencilMask, 0xFFFFFFFFu},
        {kRsStencilWriteMask, 0xFFFFFFFFu},
        {kRsClipping, 1},
        {kRsLighting, 1},
        {kRsClipPlaneEnable, 0},
        {kRsColorWriteEnable, 0xF},
        {kRsBlendOp, kBlendOpAdd},
        {kRsScissorTestEnable, 0},
        {kRsSlopeScaleDepthBias, 0},
        {kRsTwoSidedStencilMode, 0},
        {kRsCcwStencilFail, kStencilOpKeep},
        {kRsCcwStencilZFail, kStencilOpKeep},
        {kRsCcwStencilPass, kStencilOpKeep},
        {kRsCcwStencilFunc, kCmpAlways},
        {kRsDepthBias, 0},
    };
    for (const auto& entry : defaults) {
      setRenderState(entry.first, entry.second);
    }
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
      const std::pair<uint32_t, uint32_t> samplerDefaults[] = {
          {kSsAddressU, kTextureAddressWrap}, {kSsAddressV, kTextureAddressWrap},
          {kSsAddressW, kTextureAddressWrap}, {kSsBorderColor, 0},
          {kSsMagFilter, kFilterPoint},       {kSsMinFilter, kFilterPoint},
          {kSsMipFilter, kFilterNone},        {kSsMipMapLodBias, 0},
          {kSsMaxMipLevel, 0},                {kSsMaxAnisotropy, 1},
      };
      // Sampler objects are shared through the context too, so each stage gets every default even
      // if this device has never touched it.
      for (const auto& entry : samplerDefaults) {
        setSamplerState(sampler, entry.first, entry.second);
      }
      setTexture(sampler, nullptr);
    }
    m_declaration = nullptr;
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    m_indices = nullptr;
    for (SStream& stream : m_streams) {
      stream = SStream{};
    }
    for (IRenderVertexBuffer*& object : m_streamObjects) object = nullptr;
    m_inputDirty = true;
    m_stateDirty = true;
    m_inScene = false;
    // Claimed only now that the context really holds every value in the arrays. From here on,
    // setting a state to the value it has may be skipped.
    g_context.stateOwner = this;
  }

  void applyWriteMasks() {
    const uint32_t colour = m_renderStates[kRsColorWriteEnable];
    // The bits stand for red, green, blue and alpha in that order, so a value of 7 writes the
    // colours and leaves the target's alpha alone.
    gl.glColorMask((colour & 1) != 0, (colour & 2) != 0, (colour & 4) != 0, (colour & 8) != 0);
    gl.glDepthMask(m_renderStates[kRsZWriteEnable] != 0 ? GL_TRUE : GL_FALSE);
    // Called for the stencil write mask, which a clear opens; the rest of the stencil state is
    // sent again with the same values.
    applyStencil();
  }

  void applyBlend() {
    // The factors and the operation are sent together whichever of the three states changed, and
    // apply to colour and alpha alike.
    gl.glBlendFunc(glBlendFactor(m_renderStates[kRsSrcBlend]),
                   glBlendFactor(m_renderStates[kRsDestBlend]));
    gl.glBlendEquation(glBlendOperation(m_renderStates[kRsBlendOp]));
  }

  // Faces: with y turned over at the end of every vertex shader, OpenGL's
  // window coordinates equal Direct3D's screen coordinates, so a triangle
  // that runs clockwise on screen (y down) is counter-clockwise to OpenGL.
  // The front face stays GL_CCW: OpenGL's front is Direct3D's clockwise.
  void applyCull() {
    const uint32_t mode = m_renderStates[kRsCullMode];
    if (mode == kCullCw || mode == kCullCcw) {
      gl.glEnable(GL_CULL_FACE);
      gl.glCullFace(mode == kCullCw ? GL_FRONT : GL_BACK);
    } else {
      gl.glDisable(GL_CULL_FACE);
    }
  }

  void applyStencil() {
    const uint32_t* rs = m_renderStates;
    if (rs[kRsStencilEnable] != 0) {
      gl.glEnable(GL_STENCIL_TEST);
    } else {
      gl.glDisable(GL_STENCIL_TEST);
    }
    const GLint ref = static_cast<GLint>(rs[kRsStencilRef]);
    // The CCW states belong to OpenGL's back faces, because its front faces are Direct3D's
    // clockwise ones (see applyCull). With two-sided mode off, both faces get the same functions
    // and operations. The reference and masks are shared in either case.
    const bool twoSided = rs[kRsTwoSidedStencilMode] != 0;
    gl.glStencilFuncSeparate(GL_FRONT, glCompare(rs[kRsStencilFunc]), ref, rs[kRsStencilMask]);
    gl.glStencilOpSeparate(GL_FRONT, glStencilOperation(rs[kRsStencilFail]),
                           glStencilOperation(rs[kRsStencilZFail]),
                           glStencilOperation(rs[kRsStencilPass]));
    gl.glStencilFuncSeparate(GL_BACK, glCompare(twoSided ? rs[kRsCcwStencilFunc] : rs[kRsStencilFunc]),
                             ref, rs[kRsStencilMask]);
    gl.glStencilOpSeparate(
        GL_BACK, glStencilOperation(twoSided ? rs[kRsCcwStencilFail] : rs[kRsStencilFail]),
        glStencilOperation(twoSided ? rs[kRsCcwStencilZFail] : rs[kRsStencilZFail]),
        glStencilOperation(twoSided ? rs[kRsCcwStencilPass] : rs[kRsStencilPass]));
    gl.glStencilMask(rs[kRsStencilWriteMask]);
  }

  void applyDepthBias() {
    const float bias = floatOfBits(m_renderStates[kRsDepthBias]);
    const float slope = floatOfBits(m_renderStates[kRsSlopeScaleDepthBias]);
    const float depthRange = m_viewport.maxZ - m_viewport.minZ;
    // A bias without slope moves the vertices' z instead of the polygon
    // offset: a software rasteriser builds its triangle set-up around the
    // offset, and a bias that changes every frame (a blinking overlay)
    // would have it built anew each frame. Direct3D clips the unbiased
    // primitive and clamps the biased depth: the shader clips by the depth
    // planes itself while OpenGL's depth clipping gives way to clamping.
    // The bias is in window depth, so it is divided by the viewport's depth
    // range; a flat range falls back to the offset.
    const bool inShader = bias != 0.0f && slope == 0.0f && depthRange > 0.0f;
    // A bias of 0.001 under a viewport from 0 to 0.5 becomes 0.002 here; the depth range halves it
    // again on the way to the window, which gives back 0.001.
    const float shaderBias[2] = {inShader ? bias / depthRange : 0.0f, inShader ? 1.0f : 0.0f};
    // setViewport comes through here every time, so the state block is marked for upload only when
    // the pair really changes.
    if (std::memcmp(m_deviceState.depthBias, shaderBias, sizeof(shaderBias)) != 0) {
      std::memcpy(m_deviceState.depthBias, shaderBias, sizeof(shaderBias));
      m_stateDirty = true;
    }
    // Set every time: devices that follow one another share the context.
    for (GLenum capability : {GLenum{GL_CLIP_DISTANCE6}, GLenum{GL_CLIP_DISTANCE7}, GLenum{GL_DEPTH_CLAMP}}) {
      if (inShader) {
        gl.glEnable(capability);
      } else {
        gl.glDisable(capability);
      }
    }
    // Reached with a slope or with a flat depth range.
    if (!inShader && (bias != 0.0f || slope != 0.0f)) {
      // Direct3D's bias is in depth units (0..1); OpenGL's in steps of the
      // 24-bit depth buffer.
      gl.glEnable(GL_POLYGON_OFFSET_FILL);
      // Turned on for lines too, so that a wireframe fill is moved like a solid one.
      gl.glEnable(GL_POLYGON_OFFSET_LINE);
      // 16777216 is 2 to the 24th: a bias of 0.0001 becomes about 1678 steps.
      gl.glPolygonOffset(slope, bias * 16777216.0f);
    } else {
      gl.glDisable(GL_POLYGON_OFFSET_FILL);
      gl.glDisable(GL_POLYGON_OFFSET_LINE);
    }
  }

  // Sends one state, reading its value and any that go with it from m_renderStates, so the new
  // value must already be stored there.
  void applyRenderState(uint32_t state) {
    const uint32_t value = m_renderStates[state];
    switch (state) {
      case kRsZEnable:
        if (value != 0) {
          gl.glEnable(GL_DEPTH_TEST);
        } else {
          gl.glDisable(GL_DEPTH_TEST);
        }
        break;
      case kRsZWriteEnable:
        gl.glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
        break;
      case kRsZFunc:
        gl.glDepthFunc(glCompare(value));
        break;
      case kRsFillMode:
        gl.glPolygonMode(GL_FRONT_AND_BACK, value == kFillPoint       ? GL_POINT
                                            : value == kFillWireframe ? GL_LINE
                                                                      : GL_FILL);
        break;
      case kRsCullMode:
        applyCull();
        break;
      case kRsAlphaBlendEnable:
        if (value != 0) {
          gl.glEnable(GL_BLEND);
        } else {
          gl.glDisable(GL_BLEND);
        }
        break;
      case kRsSrcBlend:
      case kRsDestBlend:
      case kRsBlendOp:
        applyBlend();
        break;
      // OpenGL 3.3 core has no alpha test, so the three states go to the pixel epilogue through
      // the state block. The enable state also picks which form of the pixel shader findProgram
      // links.
      case kRsAlphaTestEnable:
      case kRsAlphaFunc:
      case kRsAlphaRef:
        m_deviceState.alphaTest[0] = static_cast<float>(m_renderStates[kRsAlphaFunc]);
        m_deviceState.alphaTest[1] = static_cast<float>(m_renderStates[kRsAlphaRef] & 0xFF);
        m_deviceState.alphaTest[2] = m_renderStates[kRsAlphaTestEnable] != 0 ? 1.0f : 0.0f;
        m_stateDirty = true;
        break;
      case kRsColorWriteEnable:
        gl.glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
      case kRsClipPlaneEnable:
        // Some drivers clip by every distance the shader writes, enabled or
        // not: the shader writes a distance that never clips for a plane
        // that is off.
        m_deviceState.alphaTest[3] = static_cast<float>(value & 0x3F);
        m_stateDirty = true;
        // The enables and the mask given to the shader agree: a value of 5 turns on planes 0 and 2
        // in both.
        for (uint32_t i = 0; i < 6; ++i) {
          if ((value >> i & 1) != 0) {
            gl.glEnable(GL_CLIP_DISTANCE0 + i);
          } else {
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
          }
        }
        break;
      case kRsDepthBias:
      case kRsSlopeScaleDepthBias:
        applyDepthBias();
        break;
      case kRsStencilEnable:
      case kRsStencilFail:
      case kRsStencilZFail:
      case kRsStencilPass:
      case kRsStencilFunc:
      case kRsStencilRef:
      case kRsStencilMask:
      case kRsStencilWriteMask:
      case kRsTwoSidedStencilMode:
      case kRsCcwStencilFail:
      case kRsCcwStencilZFail:
      case kRsCcwStencilPass:
      case kRsCcwStencilFunc:
        applyStencil();
        break;
      default:
        // Fixed-function states (fog, lighting, shading, dithering) belong to
        // the shaders; the rest have no OpenGL counterpart.
        break;
    }
  }

  void applySamplerState(uint32_t sampler, uint32_t state) {
    const uint32_t* ss = m_samplerStates[sampler];
    // The object belongs to the context and not to the device, which is why the setters skip a
    // value only while this device owns the context's state.
    const GLuint name = g_context.samplers[sampler];
    switch (state) {
      case kSsAddressU:
        gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_S, glAddressMode(ss[state]));
        break;
      case kSsAddressV:
        gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_T, glAddressMode(ss[state]));
        break;
      case kSsAddressW:
        gl.glSamplerParameteri(name, GL_TEXTURE_WRAP_R, glAddressMode(ss[state]));
        break;
      case kSsBorderColor: {
        const uint32_t c = ss[state];
        const float colour[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                                 (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
        gl.glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, colour);
        break;
      }
      case kSsMagFilter:
        // Everything but point, anisotropic included, magnifies smoothly.
        gl.glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER,
                               ss[kSsMagFilter] == kFilterPoint ? GL_NEAREST : GL_LINEAR);
        break;
      case kSsMinFilter:
      case kSsMipFilter: {
        const bool linear = ss[kSsMinFilter] != kFilterPoint && ss[kSsMinFilter] != kFilterNone;
        // OpenGL has one setting for what Direct3D splits in two, so both states are read
        // whichever changed. With no mip filter only the top level is read; a linear min filter
        // with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        if (ss[kSsMipFilter] == kFilterPoint) {
          filter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else if (ss[kSsMipFilter] >= kFilterLinear) {
          filter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        gl.glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, filter);
        break;
      }
      case kSsMipMapLodBias:
        gl.glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, floatOfBits(ss[state]));
        break;
      case kSsMaxMipLevel:
        // Direct3D's most detailed level to use is OpenGL's minimum level of detail.
        gl.glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[state]));
        break;
      default:
        break;
    }
  }

  HRESULT storeConstants(float (*registers)[4], SDirtyRange* dirty, uint32_t start,
                         const float* data, uint32_t count) {
    // count is compared with the room left after start, so that a huge count can't wrap round and
    // pass. A null pointer is accepted only when there is nothing to copy.
    if (start > kConstantRegisters || count > kConstantRegisters - start ||
        (data == nullptr && count > 0)) {
      return kErrInvalidCall;
    }
    // Most draws set again matrices and colours the registers already hold:
    // those need no upload.
    if (count == 0 || std::memcmp(registers[start], data, sizeof(float) * 4 * count) == 0) {
      return kResultOk;
    }
    std::memcpy(registers[start], data, sizeof(float) * 4 * count);
    if (dirty->first == dirty->end) {
      *dirty = {start, start + count};
    } else {
      // One range is kept, grown to cover both: a change of registers 0-3 and another of 18-29
      // upload 0 to 29. The ones between hold current values, so sending them again changes
      // nothing.
      dirty->first = start < dirty->first ? start : dirty->first;
      dirty->end = start + count > dirty->end ? start + count : dirty->end;
    }
    return kResultOk;
  }

  static HRESULT storeInts(int32_t* registers, uint32_t limit, uint32_t width, bool* dirty,
                           uint32_t start, const int32_t* data, uint32_t count) {
    // limit counts registers and width the ints in each one, so the same code serves the four-int
    // registers and the single bools.
    if (start > limit || count > limit - start || (data == nullptr && count > 0)) {
      return kErrInvalidCall;
    }
    const size_t bytes = sizeof(int32_t) * width * count;
    if (count > 0 && std::memcmp(registers + start * width, data, bytes) != 0) {
      std::memcpy(registers + start * width, data, bytes);
      *dirty = true;
    }
    return kResultOk;
  }
  static void uploadInts(GLuint buffer, const SIntConstants& constants, bool* dirty) {
    if (!*dirty) {
      return;
    }
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // The whole block goes, 320 bytes, which is small enough that no range is tracked for it.
    gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(constants), &constants);
    *dirty = false;
  }

  static void uploadConstants(GLuint buffer, float (*registers)[4], SDirtyRange* dirty) {
    if (dirty->first == dirty->end) {
      return;
    }
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // A register is 16 bytes: a range from 18 up to 30 is written at byte 288 with a length of
    // 192.
    gl.glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(dirty->first) * 16,
                       static_cast<GLsizeiptr>(dirty->end - dirty->first) * 16,
                       registers[dirty->first]);
    *dirty = SDirtyRange{};
  }

  void uploadUserVertices(const void* vertices, uint32_t count, uint32_t stride) {
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_userVertexBuffer);
    // New storage for every call, so the write need not wait for earlier draws that still read the
    // old vertices.
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices,
                    GL_STREAM_DRAW);
    m_streams[0] = {m_userVertexBuffer, 0, stride};
    // There is no buffer object behind this stream, so a state block read now records none.
    m_streamObjects[0] = nullptr;
    m_inputDirty = true;
  }
  void unbindUserStream() {
    m_streams[0] = SStream{};
    m_streamObjects[0] = nullptr;
    m_inputDirty = true;
  }

  // Hands the draw just made to the capture (draw_capture.h), with the
  // states converted as the device converts them.
  // The profile's target and counts for a draw about to be made.
  void profileBoundTarget() {
    if (g_boundTarget == nullptr) return;
    const SSurfaceDesc& desc = g_boundTarget->desc();
    gpuProfileTarget(g_boundTarget, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height),
                     targetInternalFormat(desc.format), g_boundTarget == m_implicit->backBuffer());
  }
  void profileThisDraw(EPrimitiveType type, uint32_t primitiveCount) {
    profileBoundTarget();
    // Points and lines are still recorded as a draw, but add no triangles.
    const bool triangles = type == kPrimTriangleList || type == kPrimTriangleStrip || type == kPrimTriangleFan;
    gpuProfileDraw(triangles ? primitiveCount : 0);
  }
  void captureThisDraw(EPrimitiveType type, uint32_t count, bool indexed, uint32_t indexBytes,
                       uint32_t indexOffset, const void* userIndices, int32_t baseVertex) {
    static const char* const kNames[kAttributeSlotCount] = {
        kAttributeSlots[0].name,  kAttributeSlots[1].name,  kAttributeSlots[2].name,
        kAttributeSlots[3].name,  kAttributeSlots[4].name,  kAttributeSlots[5].name,
        kAttributeSlots[6].name,  kAttributeSlots[7].name,  kAttributeSlots[8].name,
        kAttributeSlots[9].name,  kAttributeSlots[10].name, kAttributeSlots[11].name,
        kAttributeSlots[12].name, kAttributeSlots[13].name, kAttributeSlots[14].name,
        kAttributeSlots[15].name};
    // Must run right after its draw: m_program, the enabled attributes and the streams still
    // describe it, while the UP draws empty stream 0 straight afterwards.
    const uint32_t* rs = m_renderStates;
    const uint32_t* ss = m_samplerStates[0];
    SDrawCaptureInput input;
    input.program = m_program;
    input.vertexShader = m_vertexShader->shader();
    input.attributeNames = kNames;
    input.attributeCount = kAttributeSlotCount;
    input.enabledAttributes = m_enabledAttributes;
    input.count = count;
    input.indexed = indexed;
    input.indexBytes = indexBytes;
    input.indexOffset = indexOffset;
    input.userIndices = userIndices;
    input.baseVertex = baseVertex;
    // Stage 0's texture counts only when the pixel shader samples it.
    const SGlProgram* program = findProgram();
    const SGlTextureName texture = glNameOf(m_textures[0]);
    input.texture = texture.target == GL_TEXTURE_2D && program != nullptr &&
                            program->samplerTargets[0] == GL_TEXTURE_2D
                        ? texture.texture
                        : 0;
    for (uint32_t stage = 1; stage < kMaxSamplers && program != nullptr; ++stage) {
      // Only stages the program reads as 2D textures, and that hold one, are recorded; the others
      // keep the input's initial value.
      if (program->samplerTargets[stage] != GL_TEXTURE_2D) continue;
      const SGlTextureName other = glNameOf(m_textures[stage]);
      if (other.target == GL_TEXTURE_2D) input.otherTextures[stage - 1] = other.texture;
    }
    input.target = g_boundTarget;
    input.targetTexture = g_boundTarget != nullptr ? g_boundTarget->wholeTexture() : 0;
    input.targetWidth = g_boundTarget != nullptr ? static_cast<int32_t>(g_boundTarget->desc().width) : 0;
    input.targetHeight = g_boundTarget != nullptr ? static_cast<int32_t>(g_boundTarget->desc().height) : 0;
    input.targetFormat = g_boundTarget != nullptr ? targetInternalFormat(g_boundTarget->desc().format) : GL_RGBA8;
    input.backBuffer = g_boundTarget != nullptr && g_boundTarget == m_implicit->backBuffer();
    input.zeroToOneDepth = gl.glClipControl != nullptr;
    input.scratchTextureUnit = kScratchTextureUnit;
    SCapturedDraw& state = input.state;
    state.mode = glPrimitive(type);
    state.viewport[0] = m_viewport.x;
    state.viewport[1] = m_viewport.y;
    state.viewport[2] = m_viewport.width;
    state.viewport[3] = m_viewport.height;
    state.depthRange[0] = m_viewport.minZ;
    state.depthRange[1] = m_viewport.maxZ;
    // The same choice as in applySamplerState, for stage 0; the two have to agree, or a replay
    // would filter differently from the draw it copies.
    const bool linear = ss[kSsMinFilter] != kFilterPoint && ss[kSsMinFilter] != kFilterNone;
    state.minFilter = linear ? GL_LINEAR : GL_NEAREST;
    if (ss[kSsMipFilter] == kFilterPoint) {
      state.minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (ss[kSsMipFilter] >= kFilterLinear) {
      state.minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    state.magFilter = ss[kSsMagFilter] == kFilterPoint ? GL_NEAREST : GL_LINEAR;
    state.wrapS = static_cast<uint32_t>(glAddressMode(ss[kSsAddressU]));
    state.wrapT = static_cast<uint32_t>(glAddressMode(ss[kSsAddressV]));
    // Without a depth surface OpenGL lets every fragment pass the depth test, so the draw is
    // recorded as having it off.
    state.depthTest = rs[kRsZEnable] != 0 && g_boundDepth != nullptr;
    state.depthWrite = rs[kRsZWriteEnable] != 0;
    state.depthFunc = glCompare(rs[kRsZFunc]);
    state.cullFace = rs[kRsCullMode] == kCullCw ? GL_FRONT : rs[kRsCullMode] == kCullCcw ? GL_BACK : 0;
    state.blend = rs[kRsAlphaBlendEnable] != 0;
    state.srcBlend = glBlendFactor(rs[kRsSrcBlend]);
    state.destBlend = glBlendFactor(rs[kRsDestBlend]);
    state.blendEquation = glBlendOperation(rs[kRsBlendOp]);
    state.alphaTest = rs[kRsAlphaTestEnable] != 0;
    state.alphaFunc = rs[kRsAlphaFunc];
    state.alphaRef = rs[kRsAlphaRef] & 0xFF;
    state.colorWrite = rs[kRsColorWriteEnable] & 0xF;
    captureDraw(input);
  }

  // Everything a draw needs that is set lazily: the program, constants,
  // device state and attribute pointers. False when the draw can't happen.
  // The linked program of the bound pair, linked now when it is new; null
  // when it does not link.
  const SGlProgram* findProgram() {
    // A draw with the alpha test off gets the pixel shader without it: the
    // same pixels, and no discard to slow the rasteriser down.
    const bool alphaTest = m_renderStates[kRsAlphaTestEnable] != 0;
    // Alpha test on and off are two programs for the same pair, each linked when a draw first
    // needs it.
    const SProgramKey key{m_vertexShader->serial(), m_pixelShader->serial(), alphaTest};
    auto found = g_programs.find(key);
    if (found == g_programs.end()) {
      SGlProgram linked;
      GLuint vertexShader = m_vertexShader->shader();
      GLuint variant = 0;
      const STranslatedShader* vertexStream = m_vertexShader->translated();
      const STranslatedShader* pixelStream = m_pixelShader->translated();
      if (vertexStream != nullptr && pixelStream != nullptr) {
        // Varyings the pixel shader reads and the vertex shader does not
        // write come from a copy of the vertex shader that writes them as 0.
        std::vector<sm3::SSemantic> missing;
        // Only a pair of two translated shaders can be matched in this way; shader text keeps no
        // list of its varyings.
        for (const sm3::SSemantic& s : pixelStream->varyings) {
          if (std::find(vertexStream->varyings.begin(), vertexStream->varyings.end(), s) ==
              vertexStream->varyings.end()) {
            missing.push_back(s);
          }
        }
        if (!missing.empty()) {
          const sm3::STranslation t =
              sm3::translateProgram(vertexStream->program, attributeName, missing);
          variant = compileShader(GL_VERTEX_SHADER, t.glsl.data(), t.glsl.size());
          if (variant == 0) {
            return nullptr;
          }
          vertexShader = variant;
        }
      }
      const GLuint pixelShader = alphaTest ? m_pixelShader->shader() : pixelShaderWithoutAlphaTest();
      linked.program = linkProgram(vertexShader, pixelShader, linked.samplerTargets);
      ++g_programLinks;
      if (variant != 0) {
        // The linked program holds the code it needs. The extra shader is only marked for deletion
        // while attached and goes when the program does.
        gl.glDeleteShader(variant);
      }
      if (linked.program == 0) {
        return nullptr;
      }
      found = g_programs.emplace(key, linked).first;
      m_program = 0;  // linkProgram left it in use; use it again below
    }
    return &found->second;
  }

  // The bound pixel shader compiled without the alpha test (compiled the
  // first time it is asked for); the shader with it when that fails, which
  // draws the same with the test off.
  GLuint pixelShaderWithoutAlphaTest() const {
    const auto retained = g_retainedShaders.find(m_pixelShader->serial());
    if (retained == g_retainedShaders.end() || retained->second.pixelText.empty()) {
      return m_pixelShader->shader();
    }
    SRetainedShader& shader = retained->second;
    // 0 also after a failed compile, so the next new pair with this shader tries again.
    if (shader.withoutAlphaTest == 0) {
      shader.withoutAlphaTest =
          compileShader(GL_FRAGMENT_SHADER, shader.pixelText.data(), shader.pixelText.size(), false);
    }
    return shader.withoutAlphaTest != 0 ? shader.withoutAlphaTest : m_pixelShader->shader();
  }

  // Sends whatever changed since the last draw. False, which the draw calls report as an invalid
  // call, means that a shader or the declaration is not set, that a shader can't draw, or that the
  // pair doesn't link.
  bool prepareDraw() {
    // A software rasteriser spends a slow frame in the draws: the input that
    // comes meanwhile is taken now, with its own moment.
    takeInputWithinTheFrame();
    if (m_vertexShader == nullptr || m_pixelShader == nullptr || m_declaration == nullptr ||
        !m_vertexShader->canDraw() || !m_pixelShader->canDraw()) {
      return false;
    }
    const SGlProgram* program = findProgram();
    if (program == nullptr) {
      return false;
    }
    const SGlProgram* const foundProgram = program;
    // m_program is what the device believes to be in use; a link sets it to 0, so this test then
    // always calls glUseProgram.
    if (foundProgram->program != m_program) {
      m_program = foundProgram->program;
      gl.glUseProgram(m_program);
    }
    standInForOtherKinds(foundProgram->samplerTargets);
    uploadConstants(m_vertexConstantBuffer, m_vertexConstants, &m_vertexDirty);
    uploadConstants(m_pixelConstantBuffer, m_pixelConstants, &m_pixelDirty);
    uploadInts(m_vertexIntBuffer, m_vertexInts, &m_vertexIntsDirty);
    uploadInts(m_pixelIntBuffer, m_pixelInts, &m_pixelIntsDirty);
    if (m_stateDirty) {
      gl.glBindBuffer(GL_UNIFORM_BUFFER, m_stateBuffer);
      gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(m_deviceState), &m_deviceState);
      m_stateDirty = false;
    }
    // The attribute pointers depend on the declaration and on the streams together, so a change of
    // either has them set again.
    if (m_inputDirty || m_declaration != m_appliedDeclaration) {
      applyVertexInput();
    }
    return true;
  }

  // A sampler that reads a 2D texture where the stage holds a cube (or any
  // other mismatch) reads the device's stock texture of its kind instead of
  // an undefined value; the stage's own binding stays for the next draw.
  void standInForOtherKinds(const GLenum* samplerTargets) {
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
      const GLenum want = samplerTargets[s];
      // Passed over: stages the program doesn't read, stages with no texture, and those whose
      // texture is of the right kind.
      if (want == 0 || m_textureTargets[s] == 0 || m_textureTargets[s] == want) {
        continue;
      }
      static bool logged = false;
      // The message appears once in the program's life, for the first mismatch; later ones are
      // handled without a word.
      if (!logged) {
        logged = true;
        std::fprintf(stderr, "OpenGL device: sampler %u reads a texture of another kind; "
                     "a stock texture stands in\n", s);
      }
      gl.glActiveTexture(GL_TEXTURE0 + s);
      // The stage's own texture is bound to another target of the same unit, so it is not
      // displaced and the record in unitTextures stays true.
      gl.glBindTexture(want, stockTexture(want));
      gl.glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    }
  }

  void applyVertexInput() {
    uint32_t enabled = 0;
    // Attributes of one stream follow one another: their buffer is bound once.
    GLuint bound = 0;
    for (const SGlAttribute& attribute : m_declaration->attributes) {
      const SStream& stream = m_streams[attribute.stream];
      // The attribute stays disabled, and the shader reads OpenGL's constant value for that
      // location instead of a buffer.
      if (stream.buffer == 0) {
        continue;
      }
      if (stream.buffer != bound) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
        bound = stream.buffer;
      }
      // The stream's byte offset goes into the pointer itself: it need not be
      // a multiple of the stride.
      gl.glVertexAttribPointer(
          static_cast<GLuint>(attribute.location), attribute.size, attribute.type,
          attribute.normalized, static_cast<GLsizei>(stream.stride),
          reinterpret_cast<const void*>(static_cast<uintptr_t>(stream.offset) + attribute.offset));
      enabled |= 1u << attribute.location;
    }
    for (int32_t i = 0; i < kAttributeSlotCount; ++i) {
      const bool on = (enabled >> i & 1) != 0;
      // Compares the new set with the last one bit by bit, so only attributes that come or go cost
      // a call.
      if (on != ((m_enabledAttributes >> i & 1) != 0)) {
        if (on) {
          gl.glEnableVertexAttribArray(static_cast<GLuint>(i));
        } else {
          gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
        }
      }
    }
    m_enabledAttributes = enabled;
    m_appliedDeclaration = m_declaration;
    m_inputDirty = false;
  }

  // Owned through the one reference from its creation; reset releases it and makes another.
  CGlSwapChain* m_implicit;
  CGlSurface* m_autoDepth = nullptr;
  bool m_fullScreen = false;
  // Remembered because clear is limited to it and the shader's depth bias is divided by its depth
  // range.
  SViewport m_viewport = {0, 0, 1, 1, 0.0f, 1.0f};
  bool m_inScene = false;
  uint32_t m_renderStates[kRenderStateCount] = {};
  uint32_t m_samplerStates[kMaxSamplers][kSamplerStateCount] = {};
  IRenderBaseTexture* m_textures[kMaxSamplers] = {};
  GLenum m_textureTargets[kMaxSamplers] = {};  ///< target of each stage's texture; 0 none
  CGlDeclaration* m_declaration = nullptr;
  CGlDeclaration* m_appliedDeclaration = nullptr;
  CGlVertexShader* m_vertexShader = nullptr;
  CGlPixelShader* m_pixelShader = nullptr;
  // 0 when the program in use is unknown or none, which makes the next draw select its own.
  GLuint m_program = 0;
  CGlIndexBuffer* m_indices = nullptr;
  SStream m_streams[kMaxStreams];
  bool m_inputDirty = true;
  // One bit for each attribute location, matching what is enabled in the vertex array.
  uint32_t m_enabledAttributes = 0;
  float m_vertexConstants[kConstantRegisters][4] = {};
  float m_pixelConstants[kConstantRegisters][4] = {};
  SIntConstants m_vertexInts = {};
  // The objects behind m_streams (state blocks give them back).
  IRenderVertexBuffer* m_streamObjects[kMaxStreams] = {};
  SIntConstants m_pixelInts = {};
  bool m_vertexIntsDirty = true;
  bool m_pixelIntsDirty = true;
  GLuint m_vertexIntBuffer = 0;
  GLuint m_pixelIntBuffer = 0;
  SDirtyRange m_vertexDirty;
  SDirtyRange m_pixelDirty;
  SDeviceStateBlock m_deviceState = {};
  bool m_stateDirty = true;
  GLuint m_vertexConstantBuffer = 0;
  GLuint m_pixelConstantBuffer = 0;
  GLuint m_stateBuffer = 0;
  GLuint m_userVertexBuffer = 0;
  GLuint m_userIndexBuffer = 0;
};

// Answers questions about displays and formats from SDL and the tables above, treating each SDL
// display as an adapter. None of them needs a context; only createDevice makes one.
class CGlSystem : public CGlObject<IRenderSystem> {
 public:
  uint32_t getAdapterCount() override {
    const int count = SDL_GetNumVideoDisplays();
    // SDL reports failure as a negative number, which becomes no adapters instead of a huge
    // unsigned count.
    return count > 0 ? static_cast<uint32_t>(count) : 0;
  }
  HRESULT getAdapterIdentifier(uint32_t adapter, SAdapterIdentifier* identifier) override {
    std::memset(identifier, 0, sizeof(*identifier));
    if (adapter >= getAdapterCount()) {
      return kErrInvalidCall;
    }
    std::snprintf(identifier->description, sizeof(identifier->description), "OpenGL (Mesa)");
    return kResultOk;
  }
  bool getAdapterMonitorInfo(uint32_t adapter, SMonitorInfo* info) override {
    std::memset(info, 0, sizeof(*info));
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(static_cast<int>(adapter), &bounds) != 0) {
      return false;
    }
    const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
    std::snprintf(info->deviceName, sizeof(info->deviceName), "%s", name != nullptr ? name : "");
    // SDL gives a corner and a size, and the rectangle wants both corners: a display at x 1920
    // that is 1280 wide ends at 3200.
    info->rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
  }
  // A display that lists no usable modes of its own (the offscreen driver
  // lists one of size 0 x 0) offers its desktop mode in their place.
  uint32_t getAdapterModeCount(uint32_t adapter, EFormat format) override {
    const int count = SDL_GetNumDisplayModes(static_cast<int>(adapter));
    if (count > 0) return static_cast<uint32_t>(count);
    SDL_DisplayMode desktop;
    return SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &desktop) == 0 ? 1 : 0;
  }
  HRESULT enumAdapterModes(uint32_t adapter, EFormat format, uint32_t index,
                           SDisplayMode* mode) override {
    const int display = static_cast<int>(adapter);
    SDL_DisplayMode sdlMode;
    const int listed = SDL_GetNumDisplayModes(display);
    // With no modes listed, index 0 alone stands for the desktop mode, which matches the count of
    // 1 from getAdapterModeCount.
    int result = listed > 0 ? SDL_GetDisplayMode(display, static_cast<int>(index), &sdlMode) : (index == 0 ? 0 : -1);
    // A listed mode without a size is replaced by the desktop mode as well, so a caller never
    // receives 0 x 0 from the list.
    if (result == 0 && (listed <= 0 || sdlMode.w <= 0 || sdlMode.h <= 0)) {
      result = SDL_GetDesktopDisplayMode(display, &sdlMode);
    }
    if (result != 0) {
      return kErrInvalidCall;
    }
    *mode = {static_cast<uint32_t>(sdlMode.w), static_cast<uint32_t>(sdlMode.h),
             static_cast<uint32_t>(sdlMode.refresh_rate), kFmtX8R8G8B8};
    return kResultOk;
  }
  HRESULT getAdapterDisplayMode(uint32_t adapter, SDisplayMode* mode) override {
    SDL_DisplayMode sdlMode;
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &sdlMode) != 0) {
      return kErrInvalidCall;
    }
    *mode = {static_cast<uint32_t>(sdlMode.w), static_cast<uint32_t>(sdlMode.h),
             static_cast<uint32_t>(sdlMode.refresh_rate), kFmtX8R8G8B8};
    return kResultOk;
  }
  HRESULT checkDeviceFormat(uint32_t adapter, EFormat adapterFormat, uint32_t usage,
                            EResourceType type, EFormat checkFormat) override {
    if ((usage & kUsageDepthStencil) != 0) {
      // These are the formats createDepthStencilSurface takes, and the two lists have to stay the
      // same. Colour formats are asked of glFormatOf, which the textures use too.
      return checkFormat == kFmtD24S8 || checkFormat == kFmtD32 || checkFormat == kFmtD16
                 ? kResultOk
                 : kErrNotAvailable;
    }
    SGlFormat format;
    return glFormatOf(checkFormat, &format) ? kResultOk : kErrNotAvailable;
  }
  HRESULT getDeviceCaps(uint32_t adapter, SDeviceCaps* caps) override {
    if (adapter >= getAdapterCount()) {
      return kErrInvalidCall;
    }
    // OpenGL 3.3 core covers shader model 3 in full.
    *caps = {shaderVersion(3, 0), shaderVersion(3, 0), kTexOpCapsDotProduct3,
             kCaps2DynamicTextures, 8192, 8192, 6, kConstantRegisters, 16};
    return kResultOk;
  }
  HRESULT createDevice(uint32_t adapter, HWND focusWindow, uint32_t behaviourFlags,
                       SPresentParams* params, IRenderDevice** device) override {
    *device = nullptr;
    // The share of the context taken here passes to the device, whose destructor gives it back.
    if (!acquireContext()) {
      return kErrNotAvailable;
    }
    CGlDevice* created = new CGlDevice(*params);
    if (!created->switchFullScreen(*params)) {
      // The destructor behind this release also gives the context back, so a separate
      // releaseContext here would count it twice.
      created->release();
      return kErrNotAvailable;
    }
    *device = created;
    return kResultOk;
  }
};

}  // namespace

void setGlDeviceLost(bool lost) {
  if (lost) {
    g_lostState = 1;
  } else if (g_lostState == 1) {
    g_lostState = 2;
  }
}

int32_t glDefaultPoolObjects() { return g_defaultPoolObjects; }

// Starts SDL's video if nobody has yet, and returns null with the error set when that fails. No
// window or context is made until a device is created.
IRenderSystem* createGlRenderSystem(uint32_t sdkVersion) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    setRenderSystemError(1);
    return nullptr;
  }
  return new CGlSystem();
}

bool identifyGlRenderer() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Making the context is the whole point: acquireContext passes the renderer's name to
  // settleSoftwareRasteriser. While a device lives, this only counts a user in and out again.
  if (!acquireContext()) return false;
  releaseContext();
  return true;
}

bool readPresentedPixel(HWND window, int32_t x, int32_t y, uint32_t* color) {
  return readPresentedArea(window, x, y, 1, 1, color);
}

// Copies part of what window last showed into pixels, top row first and rows packed. False when
// nothing was presented there, when the area is empty or reaches outside the image, or when the
// window can't be read.
bool readPresentedArea(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* pixels) {
  auto found = g_presented.find(window);
  if (found == g_presented.end() || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      x + width > found->second.width || y + height > found->second.height) {
    return false;
  }
  const SPresentedImage& image = found->second;
  if (!image.throughOpenGl) {
    for (int32_t row = 0; row < height; ++row) {
      // pixels is packed to the area's width, while the stored image steps by its own, hence the
      // two different row lengths.
      std::memcpy(pixels + static_cast<size_t>(row) * width,
                  &image.pixels[static_cast<size_t>(y + row) * image.width + x], static_cast<size_t>(width) * 4);
    }
    return true;
  }
  // The window's framebuffer holds what was shown: the front buffer of a
  // double-buffered window, the only buffer of an offscreen one.
  SDL_Window* sdlWindow = getSdlWindow(window);
  if (sdlWindow == nullptr || !makeCurrent(sdlWindow)) {
    return false;
  }
  // Clears an older error, so that the next check speaks only of choosing the front buffer.
  gl.glGetError();
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl.glReadBuffer(GL_FRONT);
  if (gl.glGetError() != GL_NO_ERROR) {
    gl.glReadBuffer(GL_BACK);
  }
  // OpenGL counts rows from the bottom: in an image 600 high, the 10 rows from the top start at
  // 600 - 0 - 10 = 590.
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The framebuffer's rows come bottom first: read them, then turn them over.
  gl.glReadPixels(x, image.height - y - height, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  const bool read = gl.glGetError() == GL_NO_ERROR;
  // The read buffer belongs to the window's framebuffer and would otherwise stay changed for
  // whoever reads from it next.
  gl.glReadBuffer(GL_BACK);
  // Swaps rows from both ends towards the middle, in place; with an odd height the middle row
  // stays where it is.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + static_cast<size_t>(top) * width, pixels + static_cast<size_t>(top + 1) * width,
                     pixels + static_cast<size_t>(bottom) * width);
  }
  return read;
}

void setPresentCapture(bool on) { g_capturePresents = on; }

// The pointer is into the log itself, so it holds only until the next failure writes a new one.
const char* glShaderLog() { return g_shaderLog.c_str(); }

uint64_t glProgramLinkCount() { return g_programLinks; }

// Makes the context current on the calling thread, with the window it last had. A context can be
// current on one thread only, so the thread that had it must call detachDeviceFromThread first.
// With no context there is nothing to move, and that counts as success.
bool attachDeviceToThread() {
  if (g_context.context == nullptr) {
    return true;
  }
  SDL_Window* window = g_context.currentWindow != nullptr ? g_context.currentWindow
                                                          : g_context.window;
  if (SDL_GL_GetCurrentContext() == g_context.context) {
    return true;
  }
  if (SDL_GL_MakeCurrent(window, g_context.context) != 0) {
    return false;
  }
  g_context.currentWindow = window;
  return true;
}

void detachDeviceFromThread() {
  if (g_context.context != nullptr && SDL_GL_GetCurrentContext() == g_context.context) {
    // Leaves currentWindow as it is, so that attachDeviceToThread can take the context up again
    // with the same window.
    SDL_GL_MakeCurrent(g_context.currentWindow, nullptr);
  }
}

// Surfaces look their format up again at each lock and unlock, so set this before DXT textures are
// made and leave it alone while any live. Turning it off brings hardware blocks back only if the
// context has them.
void forceDxtDecoding(bool on) {
  g_forceDxtDecoding = on;
  g_decodeDxt = on || !g_contextS3tc;
}

HRESULT glLinkShaderPair(IRenderDevice* device, IRenderVertexShader* vertexShader,
                         IRenderPixelShader* pixelShader) {
  CGlDevice* glDevice = dynamic_cast<CGlDevice*>(device);
  // A device of another kind has no pair to link ahead of time, so the call counts as done.
  if (glDevice == nullptr) return kResultOk;
  return glDevice->linkPair(vertexShader, pixelShader);
}
