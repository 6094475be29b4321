#pragma once

// The graphics device interface that the render backend drives: a small
// object model in the shape of a Direct3D 9 device (a render system that
// lists adapters and creates devices; a device with swap chains, surfaces,
// textures, buffers, vertex declarations, shaders, render and sampler
// states), with our own names and our own numbering.
//
// Two implementations stand behind it:
//   - the recording device (sys/d3d9/recording_device.h): logs every call with
//     its arguments, can fail a chosen call or report a lost device; the
//     render backend's unit tests assert on its log;
//   - the OpenGL 3.3 core device (sys/d3d9/gl_device.h) on Mesa, on screen
//     through the SDL window or headless through SDL's offscreen driver.
// createRenderSystem() makes whichever factory is installed (the OpenGL one
// unless a test installed another).
//
// Reference counts: every object starts with one reference owned by its
// creator. A get* that hands out an object (getBackBuffer, getSurfaceLevel,
// getRenderTarget, ...) adds a reference that the caller releases. release()
// returns the remaining count; the object is destroyed at 0. Binding an
// object to the device (setTexture, setRenderTarget, setStreamSource, ...)
// does not add a reference: as with the original device, a caller that
// releases a bound object must unbind it first.
//
// Conventions fixed here once for every implementation (later code depends
// on them):
//   - Depth range: clip-space z runs 0..1 as in Direct3D. The OpenGL device
//     uses glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE) when the context has
//     it (GL 4.5 or ARB_clip_control); otherwise the end it adds to every
//     vertex shader remaps z' = 2z - w.
//   - Vertical orientation: row 0 of every surface (lockRect, texture
//     uploads, texture coordinate v = 0, viewport and rectangle y = 0) is the
//     TOP row, as in Direct3D. The OpenGL device stores it as OpenGL texture
//     row 0 too, so locks, uploads, blits and viewports never flip; instead
//     every vertex shader ends by negating clip-space y, so that clip-space
//     y = +1 lands in row 0 and a render target sampled with v = 0 shows its
//     top. Presenting turns the image over once more for the window.
//   - Half-pixel offset: screen-space ("transformed") vertices use Direct3D 9
//     pixel addressing, where pixel centres lie on integer coordinates; the
//     render backend subtracts 0.5 itself (the present quad is drawn from
//     -0.5), and the shaders that draw transformed vertices map x in
//     [-0.5, width - 0.5] to the viewport edges. The device adds nothing.
//   - Winding and culling: kCullCw culls triangles whose screen-space
//     vertices run clockwise, kCullCcw counter-clockwise, both judged with y
//     pointing down as on screen. With y negated in clip space, OpenGL's
//     window coordinates equal these screen coordinates, so the OpenGL device
//     keeps glFrontFace(GL_CCW) and culls GL_FRONT for kCullCw, GL_BACK for
//     kCullCcw (OpenGL's counter-clockwise is the screen's clockwise).
//   - User clip planes are given in clip space (the caller transforms the
//     plane by the inverse transpose of object-to-clip); the OpenGL device
//     writes gl_ClipDistance from the clip-space position, before its y flip.
//   - Alpha test is a render state here (kRsAlphaTestEnable, kRsAlphaFunc,
//     kRsAlphaRef); the OpenGL device emulates it with a discard at the end
//     of every pixel shader (OpenGL 3.3 core has no fixed alpha test),
//     comparing the output alpha in 0..255 with the reference.
//   - Shader code handed to createVertexShader/createPixelShader is either a
//     shader-model-3 token stream (vs_3_0 / ps_3_0, known by its version
//     token; both devices validate it and refuse a malformed one with
//     kErrInvalidCall, the OpenGL device translates it, sys/d3d9/sm3_glsl.h)
//     or the implementation's own: the body of an OpenGL Shading Language
//     3.30 shader for the OpenGL device (its inputs, constants and samplers
//     as sys/d3d9/gl_device.h names them); the recording device keeps any
//     other bytes.
//   - Buffers: a dynamic buffer locked with kLockDiscard gets fresh storage,
//     with kLockNoOverwrite a promise that no range in use is written; a
//     stream's byte offset need not be a multiple of its stride.
//
// Threads: a device belongs to the thread that created it; the render
// backend serialises calls from the loading-screen thread with its render
// lock; the OpenGL context moves with the lock through
// attachDeviceToThread / detachDeviceFromThread (gl_device.h).

#include <cstddef>
#include <cstdint>

#include "sys/win32/window_system.h"

/// Result of a device call: 0 success, a value with the top bit set a failure
/// (the Direct3D 9 codes, so that error reports read as they always did).
using HRESULT = uint32_t;

constexpr HRESULT kResultOk = 0;
constexpr HRESULT kResultFalse = 1;
constexpr HRESULT kErrWrongTextureFormat = 0x88760818;
constexpr HRESULT kErrUnsupportedColorOperation = 0x88760819;
constexpr HRESULT kErrUnsupportedColorArg = 0x8876081A;
constexpr HRESULT kErrUnsupportedAlphaOperation = 0x8876081B;
constexpr HRESULT kErrUnsupportedAlphaArg = 0x8876081C;
constexpr HRESULT kErrTooManyOperations = 0x8876081D;
constexpr HRESULT kErrConflictingTextureFilter = 0x8876081E;
constexpr HRESULT kErrUnsupportedFactorValue = 0x8876081F;
constexpr HRESULT kErrConflictingRenderState = 0x88760821;
constexpr HRESULT kErrUnsupportedTextureFilter = 0x88760822;
constexpr HRESULT kErrConflictingTexturePalette = 0x88760826;
constexpr HRESULT kErrDriverInternalError = 0x88760827;
constexpr HRESULT kErrNotFound = 0x88760866;
constexpr HRESULT kErrMoreData = 0x88760867;
constexpr HRESULT kErrDeviceLost = 0x88760868;
constexpr HRESULT kErrDeviceNotReset = 0x88760869;
constexpr HRESULT kErrNotAvailable = 0x8876086A;
constexpr HRESULT kErrInvalidDevice = 0x8876086B;
constexpr HRESULT kErrInvalidCall = 0x8876086C;
constexpr HRESULT kErrOutOfVideoMemory = 0x8876017C;
constexpr HRESULT kErrInvalidArg = 0x80070057;
constexpr HRESULT kErrFail = 0x80004005;
constexpr HRESULT kErrOutOfMemory = 0x8007000E;

inline bool failed(HRESULT result) { return (result & 0x80000000u) != 0; }

/// Render states; ids below 255 so that a 255-entry shadow array covers them.
#define RENDER_STATE_LIST(X) \
  X(ZEnable, 7)              \
  X(FillMode, 8)             \
  X(ShadeMode, 9)            \
  X(ZWriteEnable, 14)        \
  X(AlphaTestEnable, 15)     \
  X(LastPixel, 16)           \
  X(SrcBlend, 19)            \
  X(DestBlend, 20)           \
  X(CullMode, 22)            \
  X(ZFunc, 23)               \
  X(AlphaRef, 24)            \
  X(AlphaFunc, 25)           \
  X(DitherEnable, 26)        \
  X(AlphaBlendEnable, 27)    \
  X(FogEnable, 28)           \
  X(SpecularEnable, 29)      \
  X(FogColor, 34)            \
  X(StencilEnable, 52)       \
  X(StencilFail, 53)         \
  X(StencilZFail, 54)        \
  X(StencilPass, 55)         \
  X(StencilFunc, 56)         \
  X(StencilRef, 57)          \
  X(StencilMask, 58)         \
  X(StencilWriteMask, 59)    \
  X(Clipping, 136)           \
  X(Lighting, 137)           \
  X(ClipPlaneEnable, 152)    \
  X(ColorWriteEnable, 168)   \
  X(BlendOp, 171)            \
  X(ScissorTestEnable, 174)  \
  X(SlopeScaleDepthBias, 175) \
  X(TwoSidedStencilMode, 185) \
  X(CcwStencilFail, 186)     \
  X(CcwStencilZFail, 187)    \
  X(CcwStencilPass, 188)     \
  X(CcwStencilFunc, 189)     \
  X(DepthBias, 195)

enum ERenderState : uint32_t {
#define RENDER_STATE_ENUM(name, id) kRs##name = id,
  RENDER_STATE_LIST(RENDER_STATE_ENUM)
#undef RENDER_STATE_ENUM
};
/// Size of a render-state shadow array: every id is below it.
constexpr uint32_t kRenderStateCount = 255;

/// Sampler states, ids below 255.
#define SAMPLER_STATE_LIST(X) \
  X(AddressU, 1)              \
  X(AddressV, 2)              \
  X(AddressW, 3)              \
  X(BorderColor, 4)           \
  X(MagFilter, 5)             \
  X(MinFilter, 6)             \
  X(MipFilter, 7)             \
  X(MipMapLodBias, 8)         \
  X(MaxMipLevel, 9)           \
  X(MaxAnisotropy, 10)

enum ESamplerState : uint32_t {
#define SAMPLER_STATE_ENUM(name, id) kSs##name = id,
  SAMPLER_STATE_LIST(SAMPLER_STATE_ENUM)
#undef SAMPLER_STATE_ENUM
};
constexpr uint32_t kSamplerStateCount = 255;
constexpr uint32_t kMaxSamplers = 16;

/// The name of a state id ("ZEnable"); "?" for an unknown id.
const char* renderStateName(uint32_t state);
const char* samplerStateName(uint32_t state);

/// Values of render and sampler states, numbered as Direct3D 9 numbers them
/// (the engine's tables state several of these numbers).
enum : uint32_t {
  kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3,
  kShadeFlat = 1, kShadeGouraud = 2,
  kCullNone = 1, kCullCw = 2, kCullCcw = 3,
  kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
  kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8,
  kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
  kBlendDestColor = 9, kBlendInvDestColor = 10,
  kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4,
  kBlendOpMax = 5,
  kStencilOpKeep = 1, kStencilOpZero = 2, kStencilOpReplace = 3,
  kTextureAddressWrap = 1, kTextureAddressMirror = 2, kTextureAddressClamp = 3,
  kTextureAddressBorder = 4,
  kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3,
};

/// Surface and buffer formats (our own numbering).
enum EFormat : uint32_t {
  kFmtUnknown = 0,
  kFmtA8R8G8B8,
  kFmtX8R8G8B8,
  kFmtR8G8B8,
  kFmtR5G6B5,
  kFmtA4R4G4B4,
  kFmtA1R5G5B5,
  kFmtA8L8,
  kFmtL8,
  kFmtA8,
  kFmtR32F,
  kFmtG16R16F,
  kFmtA16B16G16R16F,
  kFmtA32B32G32R32F,
  kFmtDxt1,
  kFmtDxt3,
  kFmtDxt5,
  kFmtD24S8,
  kFmtD32,
  kFmtD16,
  kFmtIndex16,
  kFmtIndex32,
};

/// Bytes per pixel of an uncompressed colour format; for DXT formats the bytes
/// per 4x4 block; 0 for unknown and depth formats.
uint32_t formatBytes(EFormat format);

enum EPool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };

enum : uint32_t {
  kUsageRenderTarget = 0x1,
  kUsageDepthStencil = 0x2,
  kUsageWriteOnly = 0x8,
  kUsageDynamic = 0x200,
};

enum EResourceType : uint32_t { kResSurface = 1, kResTexture = 3, kResCubeTexture = 5 };

enum : uint32_t {
  kLockReadOnly = 0x10,
  kLockDiscard = 0x2000,
  kLockNoOverwrite = 0x1000,
  kLockNoSysLock = 0x800,
};

enum : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

enum EPrimitiveType : uint32_t {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

enum ECubeFace : uint32_t {
  kFacePositiveX = 0, kFaceNegativeX, kFacePositiveY, kFaceNegativeY, kFacePositiveZ,
  kFaceNegativeZ,
};

/// Device creation flags (createDevice's behaviour word).
enum : uint32_t {
  kCreateFpuPreserve = 0x2,
  kCreateMultithreaded = 0x4,
  kCreateHardwareVertexProcessing = 0x40,
};

constexpr uint32_t kPresentFlagLockableBackBuffer = 1;
constexpr uint32_t kPresentIntervalDefault = 0;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;
enum ESwapEffect : uint32_t { kSwapDiscard = 1, kSwapFlip = 2, kSwapCopy = 3 };

/// Texture-operation capability bit read by the shader-mode setter.
constexpr uint32_t kTexOpCapsDotProduct3 = 0x00800000;
/// Caps2 bit: textures can be created dynamic.
constexpr uint32_t kCaps2DynamicTextures = 0x20000000;

/// Shader versions as Direct3D encodes them: major in bits 8-15, minor in 0-7.
constexpr uint32_t shaderVersion(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t shaderVersionMajor(uint32_t version) { return (version >> 8) & 0xFF; }

struct SRect {
  int32_t left;
  int32_t top;
  int32_t right;   ///< exclusive
  int32_t bottom;  ///< exclusive
};

struct SDisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshRate;  ///< Hz; 0 unknown
  EFormat format;
};

struct SDeviceCaps {
  uint32_t vertexShaderVersion;  ///< shaderVersion(major, minor)
  uint32_t pixelShaderVersion;
  uint32_t textureOpCaps;
  uint32_t caps2;
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
  uint32_t maxUserClipPlanes;
  uint32_t maxVertexShaderConstants;  ///< float4 registers
  uint32_t maxSimultaneousTextures;
};

struct SAdapterIdentifier {
  char description[512];
  char deviceName[32];
};

/// The monitor that shows an adapter: name empty when unknown, rectangle in
/// desktop pixels.
struct SMonitorInfo {
  char deviceName[32];
  SRect rect;
};

struct SPresentParams {
  uint32_t backBufferWidth;
  uint32_t backBufferHeight;
  EFormat backBufferFormat;
  uint32_t backBufferCount;
  uint32_t multiSampleType;
  ESwapEffect swapEffect;
  HWND deviceWindow;
  uint32_t windowed;  ///< non-zero windowed
  uint32_t enableAutoDepthStencil;
  EFormat autoDepthStencilFormat;
  uint32_t flags;
  uint32_t fullScreenRefreshRate;
  uint32_t presentationInterval;
};

struct SViewport {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
  float minZ;
  float maxZ;
};

struct SSurfaceDesc {
  EFormat format;
  uint32_t usage;
  EPool pool;
  uint32_t width;
  uint32_t height;
};

struct SLockedRect {
  int32_t pitch;  ///< bytes from one row to the next (row 0 is the top row)
  void* bits;
};

struct SLockedBox {
  int32_t rowPitch;
  int32_t slicePitch;
  void* bits;
};

/// One element of a vertex declaration; a list ends with an element whose
/// type is kDeclUnused (kDeclEnd).
enum EDeclType : uint8_t {
  kDeclFloat1 = 0, kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3, kDeclColor = 4,
  kDeclUByte4 = 5, kDeclShort2 = 6, kDeclShort4 = 7, kDeclUByte4N = 8, kDeclShort2N = 9,
  kDeclShort4N = 10, kDeclFloat16x2 = 15, kDeclFloat16x4 = 16, kDeclUnused = 17,
};
enum EDeclUsage : uint8_t {
  kUsagePosition = 0, kUsageBlendWeight = 1, kUsageBlendIndices = 2, kUsageNormal = 3,
  kUsagePSize = 4, kUsageTexCoord = 5, kUsageTangent = 6, kUsageBinormal = 7,
  kUsagePositionT = 9, kUsageColor = 10, kUsageFog = 11,
};
struct SVertexElement {
  uint16_t stream;
  uint16_t offset;
  uint8_t type;    ///< EDeclType
  uint8_t method;  ///< 0
  uint8_t usage;   ///< EDeclUsage
  uint8_t usageIndex;
};
constexpr SVertexElement kDeclEnd = {0xFF, 0, kDeclUnused, 0, 0, 0};

/// Base of every device object.
class IDeviceObject {
 public:
  virtual uint32_t addRef() = 0;
  /// Drops one reference; returns the references left (the object is gone at 0).
  virtual uint32_t release() = 0;

 protected:
  virtual ~IDeviceObject() = default;
};

class IRenderSurface : public IDeviceObject {
 public:
  virtual HRESULT getDesc(SSurfaceDesc* desc) = 0;
  /// rect null locks the whole surface.
  virtual HRESULT lockRect(SLockedRect* locked, const SRect* rect, uint32_t flags) = 0;
  virtual HRESULT unlockRect() = 0;
};

/// Anything setTexture accepts.
class IRenderBaseTexture : public IDeviceObject {
 public:
  virtual uint32_t getLevelCount() = 0;
};

class IRenderTexture : public IRenderBaseTexture {
 public:
  virtual HRESULT getLevelDesc(uint32_t level, SSurfaceDesc* desc) = 0;
  /// Adds a reference to the surface.
  virtual HRESULT getSurfaceLevel(uint32_t level, IRenderSurface** surface) = 0;
  virtual HRESULT lockRect(uint32_t level, SLockedRect* locked, const SRect* rect,
                           uint32_t flags) = 0;
  virtual HRESULT unlockRect(uint32_t level) = 0;
};

class IRenderCubeTexture : public IRenderBaseTexture {
 public:
  virtual HRESULT getCubeMapSurface(ECubeFace face, uint32_t level, IRenderSurface** surface) = 0;
  virtual HRESULT lockRect(ECubeFace face, uint32_t level, SLockedRect* locked, const SRect* rect,
                           uint32_t flags) = 0;
  virtual HRESULT unlockRect(ECubeFace face, uint32_t level) = 0;
};

class IRenderVolumeTexture : public IRenderBaseTexture {
 public:
  virtual HRESULT lockBox(uint32_t level, SLockedBox* locked, uint32_t flags) = 0;
  virtual HRESULT unlockBox(uint32_t level) = 0;
};

class IRenderVertexBuffer : public IDeviceObject {
 public:
  /// size 0 locks from offset to the end.
  virtual HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT unlock() = 0;
};

class IRenderIndexBuffer : public IDeviceObject {
 public:
  virtual HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT unlock() = 0;
};

class IRenderVertexDeclaration : public IDeviceObject {};
/// Version tokens that open shader-model-3 token streams, the program form
/// the content tools compile material shaders into. A stream whose first
/// token has 0xFFFE or 0xFFFF in its upper half is taken for a token stream
/// (and refused unless it is one of these two versions).
constexpr uint32_t kVertexShaderToken = 0xFFFE0300u;
constexpr uint32_t kPixelShaderToken = 0xFFFF0300u;

/// Whether code is a token stream by its first token (0xFFFE or 0xFFFF in
/// the upper half, as every shader version token has).
bool isShaderTokenStream(const void* code, size_t size);

class IRenderVertexShader : public IDeviceObject {
 public:
  /// False for a program the device keeps but cannot draw with; the
  /// renderer chooses another.
  virtual bool canDraw() const { return true; }
};
class IRenderPixelShader : public IDeviceObject {
 public:
  virtual bool canDraw() const { return true; }
};

class IRenderSwapChain : public IDeviceObject {
 public:
  /// source null: the whole back buffer; destWindow null: the swap chain's
  /// window.
  virtual HRESULT present(const SRect* source, const SRect* dest, HWND destWindow,
                          uint32_t flags) = 0;
  /// Adds a reference to the surface.
  virtual HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) = 0;
};

/// Everything a state block captures and applies: every render state,
/// every sampler state and texture of the 16 samplers, the shaders, the
/// vertex declaration, the viewport, the six clip planes, the float,
/// integer and boolean constant registers of both files, the vertex streams
/// and the index buffer. Objects are held without references
/// (as bindings are): a caller keeps a captured object alive while a block
/// that holds it may be applied.
/// Integer and boolean constant registers per file, and vertex streams, that
/// a state block keeps.
constexpr uint32_t kStateIntRegisters = 16;
constexpr uint32_t kStateBoolRegisters = 16;
constexpr uint32_t kStateStreams = 4;

struct SDeviceState {
  uint32_t renderStates[kRenderStateCount];
  uint32_t samplerStates[kMaxSamplers][kSamplerStateCount];
  IRenderBaseTexture* textures[kMaxSamplers];
  IRenderVertexShader* vertexShader;
  IRenderPixelShader* pixelShader;
  IRenderVertexDeclaration* declaration;
  SViewport viewport;
  float clipPlanes[6][4];
  float vertexConstants[256][4];
  float pixelConstants[256][4];
  int32_t vertexConstantsI[kStateIntRegisters][4];
  int32_t pixelConstantsI[kStateIntRegisters][4];
  int32_t vertexConstantsB[kStateBoolRegisters];
  int32_t pixelConstantsB[kStateBoolRegisters];
  struct SStreamSource {
    IRenderVertexBuffer* buffer;
    uint32_t offset;
    uint32_t stride;
  } streams[kStateStreams];
  IRenderIndexBuffer* indices;
};

enum EStateBlockType : uint32_t { kStateBlockAll = 1 };

/// A captured device state: capture reads the device's current state, apply
/// sets all of it again (render and sampler states by the ids the device
/// knows, RENDER_STATE_LIST and SAMPLER_STATE_LIST).
class IRenderStateBlock : public IDeviceObject {
 public:
  virtual HRESULT capture() = 0;
  virtual HRESULT apply() = 0;
  /// What the last capture (or the creation) read.
  virtual const SDeviceState& state() const = 0;
};

class IRenderDevice;
/// A state block over a device whose current state read() fills in; both
/// devices make theirs with it.
IRenderStateBlock* makeDeviceStateBlock(IRenderDevice* device,
                                        void (*read)(IRenderDevice* device, SDeviceState* state));

class IRenderDevice : public IDeviceObject {
 public:
  virtual HRESULT testCooperativeLevel() = 0;
  virtual HRESULT reset(SPresentParams* params) = 0;
  /// Presents the device's own (implicit) swap chain.
  virtual HRESULT present(const SRect* source, const SRect* dest, HWND destWindow) = 0;
  /// Back buffer of the implicit swap chain; adds a reference.
  virtual HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) = 0;
  virtual HRESULT createAdditionalSwapChain(SPresentParams* params, IRenderSwapChain** chain) = 0;

  virtual HRESULT createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                EFormat format, EPool pool, IRenderTexture** texture) = 0;
  virtual HRESULT createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, EFormat format,
                                    EPool pool, IRenderCubeTexture** texture) = 0;
  virtual HRESULT createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                      uint32_t levels, uint32_t usage, EFormat format, EPool pool,
                                      IRenderVolumeTexture** texture) = 0;
  virtual HRESULT createDepthStencilSurface(uint32_t width, uint32_t height, EFormat format,
                                            uint32_t multiSample, bool discard,
                                            IRenderSurface** surface) = 0;
  virtual HRESULT createVertexBuffer(uint32_t length, uint32_t usage, EPool pool,
                                     IRenderVertexBuffer** buffer) = 0;
  virtual HRESULT createIndexBuffer(uint32_t length, uint32_t usage, EFormat format, EPool pool,
                                    IRenderIndexBuffer** buffer) = 0;
  virtual HRESULT createVertexDeclaration(const SVertexElement* elements,
                                          IRenderVertexDeclaration** declaration) = 0;
  virtual HRESULT createVertexShader(const void* code, size_t size,
                                     IRenderVertexShader** shader) = 0;
  virtual HRESULT createPixelShader(const void* code, size_t size, IRenderPixelShader** shader) = 0;

  virtual HRESULT setRenderTarget(uint32_t index, IRenderSurface* surface) = 0;
  /// Adds a reference; kErrNotFound when nothing is bound.
  virtual HRESULT getRenderTarget(uint32_t index, IRenderSurface** surface) = 0;
  virtual HRESULT setDepthStencilSurface(IRenderSurface* surface) = 0;
  /// Adds a reference; kErrNotFound when no depth surface is bound.
  virtual HRESULT getDepthStencilSurface(IRenderSurface** surface) = 0;
  /// Copies (and scales) a rectangle between two surfaces; filter is
  /// kFilterPoint or kFilterLinear.
  virtual HRESULT stretchRect(IRenderSurface* source, const SRect* sourceRect,
                              IRenderSurface* dest, const SRect* destRect, uint32_t filter) = 0;

  virtual HRESULT beginScene() = 0;
  virtual HRESULT endScene() = 0;
  /// rects null: the whole viewport. colour 0xAARRGGBB.
  virtual HRESULT clear(uint32_t rectCount, const SRect* rects, uint32_t flags, uint32_t color,
                        float z, uint32_t stencil) = 0;
  virtual HRESULT setViewport(const SViewport& viewport) = 0;

  virtual HRESULT setRenderState(uint32_t state, uint32_t value) = 0;
  virtual HRESULT setSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
  virtual HRESULT setTexture(uint32_t sampler, IRenderBaseTexture* texture) = 0;
  /// plane: a, b, c, d in clip space.
  virtual HRESULT setClipPlane(uint32_t index, const float* plane) = 0;

  virtual HRESULT setVertexDeclaration(IRenderVertexDeclaration* declaration) = 0;
  virtual HRESULT setVertexShader(IRenderVertexShader* shader) = 0;
  virtual HRESULT setPixelShader(IRenderPixelShader* shader) = 0;
  /// count float4 registers from start.
  virtual HRESULT setVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual HRESULT setPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  /// count integer registers (four ints each, i0..i15) from start.
  virtual HRESULT setVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
  virtual HRESULT setPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) = 0;
  /// count bool registers (one int each, 0 false, b0..b15) from start.
  virtual HRESULT setVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
  virtual HRESULT setPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;

  virtual HRESULT setStreamSource(uint32_t stream, IRenderVertexBuffer* buffer, uint32_t offset,
                                  uint32_t stride) = 0;
  virtual HRESULT setIndices(IRenderIndexBuffer* buffer) = 0;
  virtual HRESULT drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertex,
                                       uint32_t minIndex, uint32_t vertexCount,
                                       uint32_t startIndex, uint32_t primitiveCount) = 0;
  /// Draws straight from memory (stream 0 is unbound afterwards).
  virtual HRESULT drawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount,
                                  const void* vertices, uint32_t stride) = 0;
  virtual HRESULT drawIndexedPrimitiveUP(EPrimitiveType type, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t primitiveCount,
                                         const uint16_t* indices, const void* vertices,
                                         uint32_t stride) = 0;
  /// A block holding the device's current state (type kStateBlockAll);
  /// kErrNotAvailable on a device without state blocks.
  virtual HRESULT createStateBlock(uint32_t type, IRenderStateBlock** block) {
    *block = nullptr;
    (void)type;
    return kErrNotAvailable;
  }
};

/// The object that lists adapters and creates devices.
class IRenderSystem : public IDeviceObject {
 public:
  virtual uint32_t getAdapterCount() = 0;
  virtual HRESULT getAdapterIdentifier(uint32_t adapter, SAdapterIdentifier* identifier) = 0;
  /// False when the monitor can't be told (info zeroed).
  virtual bool getAdapterMonitorInfo(uint32_t adapter, SMonitorInfo* info) = 0;
  virtual uint32_t getAdapterModeCount(uint32_t adapter, EFormat format) = 0;
  virtual HRESULT enumAdapterModes(uint32_t adapter, EFormat format, uint32_t index,
                                   SDisplayMode* mode) = 0;
  virtual HRESULT getAdapterDisplayMode(uint32_t adapter, SDisplayMode* mode) = 0;
  virtual HRESULT checkDeviceFormat(uint32_t adapter, EFormat adapterFormat, uint32_t usage,
                                    EResourceType type, EFormat checkFormat) = 0;
  virtual HRESULT getDeviceCaps(uint32_t adapter, SDeviceCaps* caps) = 0;
  virtual HRESULT createDevice(uint32_t adapter, HWND focusWindow, uint32_t behaviourFlags,
                               SPresentParams* params, IRenderDevice** device) = 0;
};

/// Makes a render system; null on failure (the reason in
/// getRenderSystemError). sdkVersion is recorded, not checked.
using RenderSystemFactory = IRenderSystem* (*)(uint32_t sdkVersion);

/// Installs the factory that createRenderSystem uses; null restores the
/// OpenGL device.
void setRenderSystemFactory(RenderSystemFactory factory);
IRenderSystem* createRenderSystem(uint32_t sdkVersion);
/// The system error code of the last failed createRenderSystem.
uint32_t getRenderSystemError();
void setRenderSystemError(uint32_t error);
