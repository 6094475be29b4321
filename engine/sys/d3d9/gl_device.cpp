#include "sys/d3d9/gl_device.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Entry points, loaded through SDL once a context is current.
#define GL_FUNCTION_LIST(X)                                            \
  X(PFNGLGETSTRINGPROC, glGetString)                                   \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                               \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                 \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                               \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                         \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                               \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                 \
  X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                                 \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                           \
  X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                           \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)       \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)             \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                           \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                               \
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
  X(PFNGLSTENCILMASKPROC, glStencilMask)                               \
  X(PFNGLENABLEPROC, glEnable)                                         \
  X(PFNGLDISABLEPROC, glDisable)                                       \
  X(PFNGLSCISSORPROC, glScissor)                                       \
  X(PFNGLVIEWPORTPROC, glViewport)                                     \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                                 \
  X(PFNGLFINISHPROC, glFinish)                                         \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                 \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                           \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                 \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                 \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                           \
  X(PFNGLCREATESHADERPROC, glCreateShader)                             \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                             \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                           \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                               \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                             \
  X(PFNGLGETERRORPROC, glGetError)

struct SGlFunctions {
#define GL_FUNCTION_MEMBER(type, name) type name = nullptr;
  GL_FUNCTION_LIST(GL_FUNCTION_MEMBER)
#undef GL_FUNCTION_MEMBER
  PFNGLCLIPCONTROLPROC glClipControl = nullptr;
};

SGlFunctions gl;

bool loadGlFunctions() {
  bool complete = true;
#define GL_FUNCTION_LOAD(type, name)                                        \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));           \
  complete = complete && gl.name != nullptr;
  GL_FUNCTION_LIST(GL_FUNCTION_LOAD)
#undef GL_FUNCTION_LOAD
  // Depth range 0..1 as Direct3D: only with clip control (GL 4.5 or
  // ARB_clip_control); otherwise the shader translation remaps z.
  gl.glClipControl = nullptr;
  GLint major = 0;
  GLint minor = 0;
  gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  bool clipControl = major > 4 || (major == 4 && minor >= 5);
  GLint extensions = 0;
  gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions && !clipControl; ++i) {
    const char* name = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
    clipControl = name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0;
  }
  if (clipControl) {
    gl.glClipControl =
        reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  }
  return complete;
}

// The images last presented per destination window, top row first, ARGB.
struct SPresentedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};
std::map<HWND, SPresentedImage> g_presented;

struct SGlFormat {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
  bool compressed;
};

bool glFormatOf(EFormat format, SGlFormat* out) {
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
      return true;
    case kFmtA4R4G4B4:
      *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
      return true;
    case kFmtR5G6B5:
      *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
      return true;
    case kFmtA1R5G5B5:
      *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
      return true;
    case kFmtA8L8:
      *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false};
      return true;
    case kFmtL8:
    case kFmtA8:
      *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false};
      return true;
    case kFmtR32F:
      *out = {GL_R32F, GL_RED, GL_FLOAT, false};
      return true;
    case kFmtG16R16F:
      *out = {GL_RG16F, GL_RG, GL_HALF_FLOAT, false};
      return true;
    case kFmtA16B16G16R16F:
      *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false};
      return true;
    case kFmtA32B32G32R32F:
      *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
      return true;
    case kFmtDxt1:
      *out = {0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, 0, 0, true};
      return true;
    case kFmtDxt3:
      *out = {0x83F2, 0, 0, true};
      return true;
    case kFmtDxt5:
      *out = {0x83F3, 0, 0, true};
      return true;
    default:
      return false;
  }
}

uint32_t levelBytes(EFormat format, uint32_t width, uint32_t height, uint32_t* pitch) {
  if (format == kFmtDxt1 || format == kFmtDxt3 || format == kFmtDxt5) {
    const uint32_t blocksWide = (width + 3) / 4;
    *pitch = blocksWide * formatBytes(format);
    return *pitch * ((height + 3) / 4);
  }
  *pitch = width * formatBytes(format);
  return *pitch * height;
}

class CGlSurface;
// The device's colour and depth targets; a surface that dies while bound is
// unbound (binding holds no reference).
CGlSurface* g_boundTarget = nullptr;
CGlSurface* g_boundDepth = nullptr;

template <class Interface>
class CGlObject : public Interface {
 public:
  uint32_t addRef() override { return ++m_references; }
  uint32_t release() override {
    if (m_references == 0) {
      return 0;
    }
    const uint32_t left = --m_references;
    if (left == 0 && !m_owned) {
      delete this;
    }
    return left;
  }

 protected:
  uint32_t m_references = 1;
  bool m_owned = false;
};

// One surface: a level (or cube face) of a texture, or a renderbuffer for
// depth. Surfaces of a texture belong to it and die with it.
class CGlSurface : public CGlObject<IRenderSurface> {
 public:
  CGlSurface(const SSurfaceDesc& desc, GLuint texture, GLenum target, GLint level, bool owned)
      : m_desc(desc), m_texture(texture), m_target(target), m_level(level) {
    m_owned = owned;
    if (owned) {
      m_references = 0;
    }
  }
  CGlSurface(const SSurfaceDesc& desc, GLuint renderbuffer)
      : m_desc(desc), m_renderbuffer(renderbuffer) {}
  ~CGlSurface() override {
    if (g_boundTarget == this) {
      g_boundTarget = nullptr;
    }
    if (g_boundDepth == this) {
      g_boundDepth = nullptr;
    }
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
    if (m_renderbuffer != 0) {
      gl.glFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, m_renderbuffer);
    } else {
      gl.glFramebufferTexture2D(framebuffer, attachment, m_target, m_texture, m_level);
    }
  }
  bool isDepth() const { return m_renderbuffer != 0; }
  const SSurfaceDesc& desc() const { return m_desc; }

 private:
  SSurfaceDesc m_desc;
  GLuint m_texture = 0;
  GLenum m_target = GL_TEXTURE_2D;
  GLint m_level = 0;
  GLuint m_renderbuffer = 0;
  std::vector<uint8_t> m_lockMemory;
  uint32_t m_lockFlags = 0;
  bool m_locked = false;
};

GLuint g_readFramebuffer = 0;

HRESULT CGlSurface::lockRect(SLockedRect* locked, const SRect* rect, uint32_t flags) {
  if (m_locked || m_renderbuffer != 0) {
    return kErrInvalidCall;
  }
  SGlFormat format;
  if (!glFormatOf(m_desc.format, &format)) {
    return kErrInvalidCall;
  }
  uint32_t pitch = 0;
  m_lockMemory.assign(levelBytes(m_desc.format, m_desc.width, m_desc.height, &pitch), 0);
  if ((m_desc.usage & kUsageRenderTarget) != 0 && !format.compressed) {
    // A render target's pixels live on the card only: read them back.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_readFramebuffer);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, static_cast<GLsizei>(m_desc.width), static_cast<GLsizei>(m_desc.height),
                    format.format, format.type, m_lockMemory.data());
  }
  const uint32_t bytes = formatBytes(m_desc.format);
  size_t offset = 0;
  if (rect != nullptr && !format.compressed) {
    offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * bytes;
  }
  locked->pitch = static_cast<int32_t>(pitch);
  locked->bits = m_lockMemory.data() + offset;
  m_lockFlags = flags;
  m_locked = true;
  return kResultOk;
}

HRESULT CGlSurface::unlockRect() {
  if (!m_locked) {
    return kErrInvalidCall;
  }
  m_locked = false;
  if ((m_lockFlags & kLockReadOnly) == 0) {
    SGlFormat format;
    glFormatOf(m_desc.format, &format);
    gl.glBindTexture(m_target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format.compressed) {
      gl.glCompressedTexSubImage2D(m_target, m_level, 0, 0, static_cast<GLsizei>(m_desc.width),
                                   static_cast<GLsizei>(m_desc.height), format.internalFormat,
                                   static_cast<GLsizei>(m_lockMemory.size()), m_lockMemory.data());
    } else {
      gl.glTexSubImage2D(m_target, m_level, 0, 0, static_cast<GLsizei>(m_desc.width),
                         static_cast<GLsizei>(m_desc.height), format.format, format.type,
                         m_lockMemory.data());
    }
  }
  m_lockMemory.clear();
  m_lockMemory.shrink_to_fit();
  return kResultOk;
}

// A 2D or cube texture with its level surfaces.
class CGlTextureStorage {
 public:
  bool create(GLenum target, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
              EFormat format, EPool pool) {
    SGlFormat glFormat;
    if (!glFormatOf(format, &glFormat)) {
      return false;
    }
    m_target = target;
    gl.glGetError();
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(target, m_texture);
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
      const GLenum imageTarget =
          target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
      for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level > 0 ? width >> level : 1;
        const uint32_t h = height >> level > 0 ? height >> level : 1;
        if (glFormat.compressed) {
          uint32_t pitch = 0;
          std::vector<uint8_t> zero(levelBytes(format, w, h, &pitch), 0);
          gl.glCompressedTexImage2D(imageTarget, static_cast<GLint>(level),
                                    glFormat.internalFormat, static_cast<GLsizei>(w),
                                    static_cast<GLsizei>(h), 0, static_cast<GLsizei>(zero.size()),
                                    zero.data());
        } else {
          gl.glTexImage2D(imageTarget, static_cast<GLint>(level),
                          static_cast<GLint>(glFormat.internalFormat), static_cast<GLsizei>(w),
                          static_cast<GLsizei>(h), 0, glFormat.format, glFormat.type, nullptr);
        }
        m_surfaces.push_back(std::make_unique<CGlSurface>(SSurfaceDesc{format, usage, pool, w, h},
                                                          m_texture, imageTarget,
                                                          static_cast<GLint>(level), true));
      }
    }
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    m_levels = levels;
    return gl.glGetError() == GL_NO_ERROR;
  }
  ~CGlTextureStorage() {
    if (m_texture != 0) {
      gl.glDeleteTextures(1, &m_texture);
    }
  }
  CGlSurface* surface(uint32_t face, uint32_t level) {
    const size_t index = static_cast<size_t>(face) * m_levels + level;
    return level < m_levels && index < m_surfaces.size() ? m_surfaces[index].get() : nullptr;
  }
  uint32_t levels() const { return m_levels; }
  GLuint texture() const { return m_texture; }

 private:
  GLenum m_target = GL_TEXTURE_2D;
  GLuint m_texture = 0;
  uint32_t m_levels = 0;
  std::vector<std::unique_ptr<CGlSurface>> m_surfaces;
};

class CGlTexture : public CGlObject<IRenderTexture> {
 public:
  CGlTextureStorage storage;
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

class CGlCubeTexture : public CGlObject<IRenderCubeTexture> {
 public:
  CGlTextureStorage storage;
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

class CGlVolumeTexture : public CGlObject<IRenderVolumeTexture> {
 public:
  ~CGlVolumeTexture() override { gl.glDeleteTextures(1, &m_texture); }
  bool create(uint32_t width, uint32_t height, uint32_t depth, EFormat format) {
    if (!glFormatOf(format, &m_format) || m_format.compressed) {
      return false;
    }
    m_width = width;
    m_height = height;
    g_boundDepth = depth;
    m_bytes = formatBytes(format);
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(GL_TEXTURE_3D, m_texture);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(m_format.internalFormat),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                    static_cast<GLsizei>(depth), 0, m_format.format, m_format.type, nullptr);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    return true;
  }
  uint32_t getLevelCount() override { return 1; }
  HRESULT lockBox(uint32_t level, SLockedBox* locked, uint32_t flags) override {
    if (level != 0) {
      return kErrInvalidCall;
    }
    m_memory.assign(static_cast<size_t>(m_width) * m_height * g_boundDepth * m_bytes, 0);
    *locked = {static_cast<int32_t>(m_width * m_bytes),
               static_cast<int32_t>(m_width * m_height * m_bytes), m_memory.data()};
    return kResultOk;
  }
  HRESULT unlockBox(uint32_t level) override {
    gl.glBindTexture(GL_TEXTURE_3D, m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, static_cast<GLsizei>(m_width),
                       static_cast<GLsizei>(m_height), static_cast<GLsizei>(g_boundDepth),
                       m_format.format, m_format.type, m_memory.data());
    m_memory.clear();
    return kResultOk;
  }

 private:
  GLuint m_texture = 0;
  SGlFormat m_format = {};
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t g_boundDepth = 0;
  uint32_t m_bytes = 0;
  std::vector<uint8_t> m_memory;
};

// Vertex and index buffers keep a copy in memory (locks write into it) and
// hand the changed range to the card at unlock.
template <class Interface>
class CGlBuffer : public CGlObject<Interface> {
 public:
  CGlBuffer(GLenum target, uint32_t length) : m_target(target), m_memory(length, 0) {
    gl.glGenBuffers(1, &m_buffer);
    gl.glBindBuffer(target, m_buffer);
    gl.glBufferData(target, length, nullptr, GL_DYNAMIC_DRAW);
  }
  ~CGlBuffer() override { gl.glDeleteBuffers(1, &m_buffer); }
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    if (offset > m_memory.size() || (size != 0 && size > m_memory.size() - offset)) {
      *data = nullptr;
      return kErrInvalidCall;
    }
    m_lockOffset = offset;
    m_lockSize = size != 0 ? size : static_cast<uint32_t>(m_memory.size()) - offset;
    *data = m_memory.data() + offset;
    return kResultOk;
  }
  HRESULT unlock() override {
    gl.glBindBuffer(m_target, m_buffer);
    gl.glBufferSubData(m_target, m_lockOffset, m_lockSize, m_memory.data() + m_lockOffset);
    return kResultOk;
  }

 private:
  GLenum m_target;
  GLuint m_buffer = 0;
  std::vector<uint8_t> m_memory;
  uint32_t m_lockOffset = 0;
  uint32_t m_lockSize = 0;
};

class CGlDeclaration : public CGlObject<IRenderVertexDeclaration> {
 public:
  std::vector<SVertexElement> elements;
};

template <class Interface>
class CGlShader : public CGlObject<Interface> {
 public:
  explicit CGlShader(GLuint shader) : m_shader(shader) {}
  ~CGlShader() override { gl.glDeleteShader(m_shader); }

 private:
  GLuint m_shader;
};

GLuint compileShader(GLenum kind, const void* code, size_t size) {
  const GLuint shader = gl.glCreateShader(kind);
  const GLchar* text = static_cast<const GLchar*>(code);
  const GLint length = static_cast<GLint>(size);
  gl.glShaderSource(shader, 1, &text, &length);
  gl.glCompileShader(shader);
  GLint compiled = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == 0) {
    gl.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

class CGlSwapChain : public CGlObject<IRenderSwapChain> {
 public:
  CGlSwapChain(const SPresentParams& params) : m_window(params.deviceWindow) {
    m_backBuffer.create(GL_TEXTURE_2D, params.backBufferWidth, params.backBufferHeight, 1,
                        kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault);
  }
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow,
                  uint32_t flags) override;
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** out) override {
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
  HWND m_window;
  CGlTextureStorage m_backBuffer;
};

// SDL may serve a window surface through a renderer of its own, with its own
// context: ours must be current again afterwards.
void restoreContext();

HRESULT CGlSwapChain::present(const SRect* source, const SRect* dest, HWND destWindow,
                              uint32_t flags) {
  const HWND window = destWindow != nullptr ? destWindow : m_window;
  CGlSurface* back = backBuffer();
  const SSurfaceDesc& desc = back->desc();
  SRect area = {0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
  if (source != nullptr) {
    area = *source;
  }
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top;
  if (width < 1 || height < 1) {
    return kErrInvalidCall;
  }
  SPresentedImage& image = g_presented[window];
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_readFramebuffer);
  back->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(area.left, area.top, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  image.pixels.data());

  SDL_Window* sdlWindow = window != nullptr ? getSdlWindow(window) : nullptr;
  if (sdlWindow == nullptr) {
    return kResultOk;
  }
  SDL_Surface* target = SDL_GetWindowSurface(sdlWindow);
  if (target == nullptr) {
    restoreContext();
    return kResultOk;
  }
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
      image.pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (frame != nullptr) {
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_Rect to = {0, 0, width, height};
    if (dest != nullptr) {
      to = {dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top};
    }
    SDL_BlitScaled(frame, nullptr, target, &to);
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(sdlWindow);
  }
  restoreContext();
  return kResultOk;
}

// The hidden window and context that every OpenGL device draws with.
struct SGlContext {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint drawFramebuffer = 0;
  int32_t users = 0;
};
SGlContext g_context;

bool acquireContext() {
  if (g_context.users > 0) {
    ++g_context.users;
    return true;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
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
    g_context = SGlContext{};
    return false;
  }
  if (gl.glClipControl != nullptr) {
    gl.glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  }
  gl.glGenFramebuffers(1, &g_context.drawFramebuffer);
  gl.glGenFramebuffers(1, &g_readFramebuffer);
  g_context.users = 1;
  return true;
}

void restoreContext() {
  if (g_context.context != nullptr && SDL_GL_GetCurrentContext() != g_context.context) {
    SDL_GL_MakeCurrent(g_context.window, g_context.context);
  }
}

void releaseContext() {
  if (g_context.users == 0 || --g_context.users > 0) {
    return;
  }
  gl.glDeleteFramebuffers(1, &g_context.drawFramebuffer);
  gl.glDeleteFramebuffers(1, &g_readFramebuffer);
  g_readFramebuffer = 0;
  SDL_GL_DeleteContext(g_context.context);
  SDL_DestroyWindow(g_context.window);
  g_context = SGlContext{};
}

class CGlDevice : public CGlObject<IRenderDevice> {
 public:
  explicit CGlDevice(const SPresentParams& params) : m_implicit(new CGlSwapChain(params)) {
    g_boundTarget = m_implicit->backBuffer();
    bindTargets();
  }
  ~CGlDevice() override {
    m_implicit->release();
    g_boundTarget = nullptr;
    g_boundDepth = nullptr;
    releaseContext();
  }

  HRESULT testCooperativeLevel() override { return kResultOk; }
  HRESULT reset(SPresentParams* params) override {
    m_implicit->release();
    m_implicit = new CGlSwapChain(*params);
    g_boundTarget = m_implicit->backBuffer();
    g_boundDepth = nullptr;
    bindTargets();
    return kResultOk;
  }
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow) override {
    return m_implicit->present(source, dest, destWindow, 0);
  }
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) override {
    return m_implicit->getBackBuffer(index, surface);
  }
  HRESULT createAdditionalSwapChain(SPresentParams* params, IRenderSwapChain** chain) override {
    *chain = new CGlSwapChain(*params);
    return kResultOk;
  }

  HRESULT createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        EFormat format, EPool pool, IRenderTexture** texture) override {
    CGlTexture* created = new CGlTexture();
    if (!created->storage.create(GL_TEXTURE_2D, width, height, levels == 0 ? 1 : levels, usage,
                                 format, pool)) {
      created->release();
      *texture = nullptr;
      return kErrNotAvailable;
    }
    *texture = created;
    return kResultOk;
  }
  HRESULT createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, EFormat format,
                            EPool pool, IRenderCubeTexture** texture) override {
    CGlCubeTexture* created = new CGlCubeTexture();
    if (!created->storage.create(GL_TEXTURE_CUBE_MAP, edge, edge, levels == 0 ? 1 : levels, usage,
                                 format, pool)) {
      created->release();
      *texture = nullptr;
      return kErrNotAvailable;
    }
    *texture = created;
    return kResultOk;
  }
  HRESULT createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                              uint32_t usage, EFormat format, EPool pool,
                              IRenderVolumeTexture** texture) override {
    CGlVolumeTexture* created = new CGlVolumeTexture();
    if (!created->create(width, height, depth, format)) {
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
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height));
    *surface = new CGlSurface({format, kUsageDepthStencil, kPoolDefault, width, height},
                              renderbuffer);
    return kResultOk;
  }
  HRESULT createVertexBuffer(uint32_t length, uint32_t usage, EPool pool,
                             IRenderVertexBuffer** buffer) override {
    *buffer = new CGlBuffer<IRenderVertexBuffer>(GL_ARRAY_BUFFER, length);
    return kResultOk;
  }
  HRESULT createIndexBuffer(uint32_t length, uint32_t usage, EFormat format, EPool pool,
                            IRenderIndexBuffer** buffer) override {
    *buffer = new CGlBuffer<IRenderIndexBuffer>(GL_ELEMENT_ARRAY_BUFFER, length);
    return kResultOk;
  }
  HRESULT createVertexDeclaration(const SVertexElement* elements,
                                  IRenderVertexDeclaration** declaration) override {
    CGlDeclaration* created = new CGlDeclaration();
    for (int32_t i = 0; elements[i].type != kDeclUnused; ++i) {
      created->elements.push_back(elements[i]);
    }
    *declaration = created;
    return kResultOk;
  }
  HRESULT createVertexShader(const void* code, size_t size, IRenderVertexShader** shader) override {
    const GLuint compiled = compileShader(GL_VERTEX_SHADER, code, size);
    *shader = compiled != 0 ? new CGlShader<IRenderVertexShader>(compiled) : nullptr;
    return compiled != 0 ? kResultOk : kErrInvalidCall;
  }
  HRESULT createPixelShader(const void* code, size_t size, IRenderPixelShader** shader) override {
    const GLuint compiled = compileShader(GL_FRAGMENT_SHADER, code, size);
    *shader = compiled != 0 ? new CGlShader<IRenderPixelShader>(compiled) : nullptr;
    return compiled != 0 ? kResultOk : kErrInvalidCall;
  }

  HRESULT setRenderTarget(uint32_t index, IRenderSurface* surface) override {
    if (index != 0) {
      return surface == nullptr ? kResultOk : kErrInvalidCall;
    }
    if (surface == nullptr) {
      return kErrInvalidCall;
    }
    g_boundTarget = static_cast<CGlSurface*>(surface);
    bindTargets();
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
    g_boundDepth = static_cast<CGlSurface*>(surface);
    bindTargets();
    return kResultOk;
  }
  HRESULT stretchRect(IRenderSurface* source, const SRect* sourceRect, IRenderSurface* dest,
                      const SRect* destRect, uint32_t filter) override {
    CGlSurface* from = static_cast<CGlSurface*>(source);
    CGlSurface* to = static_cast<CGlSurface*>(dest);
    if (from == nullptr || to == nullptr || from->isDepth() || to->isDepth()) {
      return kErrInvalidCall;
    }
    const SRect whole = {0, 0, static_cast<int32_t>(from->desc().width),
                         static_cast<int32_t>(from->desc().height)};
    const SRect wholeDest = {0, 0, static_cast<int32_t>(to->desc().width),
                             static_cast<int32_t>(to->desc().height)};
    const SRect& s = sourceRect != nullptr ? *sourceRect : whole;
    const SRect& d = destRect != nullptr ? *destRect : wholeDest;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, g_readFramebuffer);
    from->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_context.drawFramebuffer);
    to->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                         GL_COLOR_BUFFER_BIT, filter == kFilterPoint ? GL_NEAREST : GL_LINEAR);
    bindTargets();
    return kResultOk;
  }

  HRESULT beginScene() override {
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
    GLbitfield mask = 0;
    if ((flags & kClearTarget) != 0) {
      mask |= GL_COLOR_BUFFER_BIT;
      gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                      (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
    }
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
      for (uint32_t i = 0; i < rectCount; ++i) {
        gl.glScissor(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                     rects[i].bottom - rects[i].top);
        gl.glClear(mask);
      }
    }
    gl.glDisable(GL_SCISSOR_TEST);
    return kResultOk;
  }
  HRESULT setViewport(const SViewport& viewport) override {
    m_viewport = viewport;
    gl.glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                  static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    gl.glDepthRange(viewport.minZ, viewport.maxZ);
    return kResultOk;
  }
  HRESULT setRenderState(uint32_t state, uint32_t value) override {
    if (state >= kRenderStateCount) {
      return kErrInvalidCall;
    }
    m_renderStates[state] = value;
    return kResultOk;
  }
  HRESULT setSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
    if (sampler >= kMaxSamplers || state >= kSamplerStateCount) {
      return kErrInvalidCall;
    }
    m_samplerStates[sampler][state] = value;
    return kResultOk;
  }
  HRESULT setTexture(uint32_t sampler, IRenderBaseTexture* texture) override {
    if (sampler >= kMaxSamplers) {
      return kErrInvalidCall;
    }
    m_textures[sampler] = texture;
    return kResultOk;
  }
  HRESULT setClipPlane(uint32_t index, const float* plane) override {
    if (index >= 6) {
      return kErrInvalidCall;
    }
    std::memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    return kResultOk;
  }
  HRESULT setVertexDeclaration(IRenderVertexDeclaration* declaration) override {
    m_declaration = declaration;
    return kResultOk;
  }
  HRESULT setVertexShader(IRenderVertexShader* shader) override {
    m_vertexShader = shader;
    return kResultOk;
  }
  HRESULT setPixelShader(IRenderPixelShader* shader) override {
    m_pixelShader = shader;
    return kResultOk;
  }
  HRESULT setVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return storeConstants(m_vertexConstants, start, data, count);
  }
  HRESULT setPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return storeConstants(m_pixelConstants, start, data, count);
  }
  HRESULT setStreamSource(uint32_t stream, IRenderVertexBuffer* buffer, uint32_t offset,
                          uint32_t stride) override {
    return stream == 0 ? kResultOk : kErrInvalidCall;
  }
  HRESULT setIndices(IRenderIndexBuffer* buffer) override { return kResultOk; }
  HRESULT drawIndexedPrimitive(EPrimitiveType, int32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t) override {
    return kErrNotAvailable;
  }
  HRESULT drawPrimitiveUP(EPrimitiveType, uint32_t, const void*, uint32_t) override {
    return kErrNotAvailable;
  }
  HRESULT drawIndexedPrimitiveUP(EPrimitiveType, uint32_t, uint32_t, uint32_t, const uint16_t*,
                                 const void*, uint32_t) override {
    return kErrNotAvailable;
  }

 private:
  static constexpr uint32_t kConstantRegisters = 256;

  HRESULT storeConstants(float (*registers)[4], uint32_t start, const float* data,
                         uint32_t count) {
    if (start > kConstantRegisters || count > kConstantRegisters - start) {
      return kErrInvalidCall;
    }
    std::memcpy(registers[start], data, sizeof(float) * 4 * count);
    return kResultOk;
  }

  void bindTargets() {
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_context.drawFramebuffer);
    if (g_boundTarget != nullptr) {
      g_boundTarget->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    }
    const bool stencil = g_boundDepth != nullptr && g_boundDepth->desc().format == kFmtD24S8;
    if (g_boundDepth != nullptr) {
      g_boundDepth->attach(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                   : GL_DEPTH_ATTACHMENT);
    }
    if (g_boundDepth == nullptr || !stencil) {
      gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    if (g_boundDepth == nullptr) {
      gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    const GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
    gl.glDrawBuffers(1, buffers);
  }

  CGlSwapChain* m_implicit;
  SViewport m_viewport = {0, 0, 1, 1, 0.0f, 1.0f};
  bool m_inScene = false;
  uint32_t m_renderStates[kRenderStateCount] = {};
  uint32_t m_samplerStates[kMaxSamplers][kSamplerStateCount] = {};
  IRenderBaseTexture* m_textures[kMaxSamplers] = {};
  float m_clipPlanes[6][4] = {};
  IRenderVertexDeclaration* m_declaration = nullptr;
  IRenderVertexShader* m_vertexShader = nullptr;
  IRenderPixelShader* m_pixelShader = nullptr;
  float m_vertexConstants[kConstantRegisters][4] = {};
  float m_pixelConstants[kConstantRegisters][4] = {};
};

class CGlSystem : public CGlObject<IRenderSystem> {
 public:
  uint32_t getAdapterCount() override {
    const int count = SDL_GetNumVideoDisplays();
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
    info->rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
  }
  uint32_t getAdapterModeCount(uint32_t adapter, EFormat format) override {
    const int count = SDL_GetNumDisplayModes(static_cast<int>(adapter));
    return count > 0 ? static_cast<uint32_t>(count) : 0;
  }
  HRESULT enumAdapterModes(uint32_t adapter, EFormat format, uint32_t index,
                           SDisplayMode* mode) override {
    SDL_DisplayMode sdlMode;
    if (SDL_GetDisplayMode(static_cast<int>(adapter), static_cast<int>(index), &sdlMode) != 0) {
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
             kCaps2DynamicTextures, 8192, 8192, 6, 256, 16};
    return kResultOk;
  }
  HRESULT createDevice(uint32_t adapter, HWND focusWindow, uint32_t behaviourFlags,
                       SPresentParams* params, IRenderDevice** device) override {
    *device = nullptr;
    if (!acquireContext()) {
      return kErrNotAvailable;
    }
    *device = new CGlDevice(*params);
    return kResultOk;
  }
};

}  // namespace

IRenderSystem* createGlRenderSystem(uint32_t sdkVersion) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    setRenderSystemError(1);
    return nullptr;
  }
  return new CGlSystem();
}

bool readPresentedPixel(HWND window, int32_t x, int32_t y, uint32_t* color) {
  auto found = g_presented.find(window);
  if (found == g_presented.end() || x < 0 || y < 0 || x >= found->second.width ||
      y >= found->second.height) {
    return false;
  }
  *color = found->second.pixels[static_cast<size_t>(y) * found->second.width + x];
  return true;
}
