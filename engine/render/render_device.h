#pragma once

// The renderer's device state, shared by the parts of the render backend
// (device start-up, render windows, frame cycle, state cache, and the device
// textures, buffers, shaders and constants built on them). One renderer per
// process; everything here is static state reached through g_renderer.
//
// Lifecycle: no render system -> APIDLLInit -> render system, no device ->
// APIDLLinitCard -> device with its device objects -> APIDLLshutdown ->
// nothing (render/renderer_start.h drives it through the function table).
//
// Threads: the main thread, and the loading-screen thread under the render
// lock (renderLock, installed in g_renderHooks).

#include <cstdint>

#include "platform/renderer_table.h"
#include "sys/d3d9/device.h"

/// The SDK version number handed to createRenderSystem.
constexpr uint32_t kRenderSdkVersion = 32;
/// Render windows: record 0 is the main window, 1-5 extra windows.
constexpr int32_t kMaxRenderWindows = 6;
/// Texture slots of the state cache; slot 15 takes shadow cube maps.
constexpr int32_t kTextureSlots = 36;
/// Vertex types with a device declaration each.
constexpr int32_t kVertexTypeCount = 16;
/// Sizes of the device-lifetime buffers.
constexpr uint32_t kDynamicVertexBufferBytes = 0x1400000;
constexpr uint32_t kDynamicIndexBufferBytes = 0xA00000;
constexpr int32_t kQuadIndexBufferQuads = 512;
constexpr uint32_t kQuadIndexBufferBytes = kQuadIndexBufferQuads * 6 * 2;
static_assert(kQuadIndexBufferBytes == 6144);

/// One render window: a record with width or height 0 is free.
struct SRenderWindowRecord {
  int32_t width;
  int32_t height;
  HWND window;
};

/// The device declaration of one vertex type: elements (ending with kDeclEnd)
/// are given by the vertex-type table; the declaration is created with the
/// device objects. Types without elements get no declaration.
struct SVertexTypeDeclaration {
  const SVertexElement* elements;
  IRenderVertexDeclaration* declaration;
};

struct SRenderer {
  // Device start-up.
  IRenderSystem* d3d = nullptr;
  IRenderDevice* device = nullptr;
  SDeviceCaps deviceCaps = {};
  SPresentParams presentParams = {};
  HWND focusWindow = nullptr;
  uint32_t adapter = 0;
  uint32_t windowed = 1;
  uint32_t defaultTextureFormat = 0;
  IRenderVertexBuffer* dynamicVertexBuffer = nullptr;
  IRenderIndexBuffer* dynamicIndexBuffer = nullptr;
  IRenderIndexBuffer* quadIndexBuffer = nullptr;
  /// Next free byte of each ring buffer; 0 when the buffers are created.
  uint32_t dynamicVertexPos = 0;
  uint32_t dynamicIndexPos = 0;
  int32_t syncRetrace = 1;
  SVertexTypeDeclaration vertexDeclarations[kVertexTypeCount] = {};

  // Render windows and master buffers.
  SRenderWindowRecord renderWindows[kMaxRenderWindows] = {};
  SRenderWindowRecord* currentWindow = nullptr;
  int32_t currentWindowIndex = -1;
  IRenderSwapChain* masterSwapChain = nullptr;
  IRenderSurface* masterDepth = nullptr;
  IRenderTexture* masterBackBuffer = nullptr;
  /// The master back buffer's format: 1 half float (values above 1 and
  /// blending finer than a level, for the post-processing), 0 the swap
  /// chain's 8-bit format; -1 half float unless the renderer is a software
  /// one, which blends into an 8-bit target and presents it for less.
  int32_t floatMasterBackBuffer = -1;
  /// Whether the master back buffer made is a half-float one (else of the
  /// swap chain's format, which the present copies without a conversion).
  bool masterBackBufferHalfFloat = false;
  int32_t masterWidth = 0;
  int32_t masterHeight = 0;

  // Frame cycle.
  uint32_t sceneOpen = 0;
  uint8_t frameLocked = 0;
  IRenderSurface* lockedSurface = nullptr;
  uint8_t deviceLost = 0;
  uint32_t skipNextMainCopy = 0;
  SViewport cachedViewport = {};
  /// 1 while a far backdrop is drawn (setFarBackdrop): every draw lands at
  /// the far depth, tested and never written.
  uint32_t farBackdrop = 0;
  uint32_t renderTargetMode = 0;
  float projectionMatrix[16] = {};
  float worldViewProjection[16] = {};
  /// Kept by APIDLLsetProjection: the inverse projection, the clip distances
  /// and automatic constant 30 (near, 1 / (far - near), far / (far - near), 0).
  float projectionInverse[16] = {};
  float nearClip = 1.0f;
  float farClip = 1600.0f;
  float clippingConstant[4] = {};
};

extern SRenderer g_renderer;

/// Callbacks the engine installs to rebuild what it keeps on the device
/// (null when not installed). Called on the main thread.
using RendererCallback = void (*)();
void setMasterBuffersCreatedCallback(RendererCallback callback);
void setDeviceObjectsReleasedCallback(RendererCallback callback);
void setDeviceObjectsCreatedCallback(RendererCallback callback);
void callMasterBuffersCreated();
void callDeviceObjectsReleased();
void callDeviceObjectsCreated();

/// What the state cache needs of the shader choice for a draw: the chosen
/// shader entries (compared by address to skip rebinding), their device
/// objects (null when an entry has none) and the texture slot each sampler of
/// the pixel shader reads.
struct SShaderChoice {
  const void* vertexEntry;
  IRenderVertexShader* vertexShader;
  const void* pixelEntry;
  IRenderPixelShader* pixelShader;
  int32_t samplerCount;      ///< 0-16
  int32_t samplerSlots[16];  ///< texture slot 0-35 per sampler
};

/// Services of the drawing layer and the shader system that the backend
/// calls; each is null until its owner installs it, and the backend then does
/// without (no lock, identity matrix, no shaders, no constants).
struct SRenderHooks {
  /// The recursive render lock of the drawing layer.
  void (*lock)();
  void (*unlock)();
  /// The current object-to-view matrix (top of the matrix stack), 16 floats
  /// row-vector.
  const float* (*objectToView)();
  /// The camera's world-to-view matrix, 16 floats row-vector, written to
  /// the argument: user clip planes are world-space planes.
  void (*worldToView)(float* out);
  /// The fog maximum of the drawing layer (0-1).
  float (*fogMaximum)();
  /// Picks the shaders for a draw of vertexType with draw flags.
  void (*chooseShaders)(int32_t vertexType, uint32_t flags, SShaderChoice* choice);
  /// Uploads the constant lists of the chosen shaders.
  void (*uploadConstants)(const SShaderChoice& choice);
  /// Sets automatic shader constant id (values as many floats as it holds).
  void (*setShaderConstant)(int32_t id, const float* values);
  /// Releases the shaders' device objects (with the other device objects).
  void (*releaseShaders)();
  /// Allocates the shader lists (renderer start) and frees them (shutdown).
  void (*allocShaderLists)();
  void (*freeShaderLists)();
  /// Creates the shaders' device objects (with the other device objects).
  void (*createShaders)();
};

extern SRenderHooks g_renderHooks;

void renderLock();
void renderUnlock();

class CRenderLockScope {
 public:
  CRenderLockScope() { renderLock(); }
  ~CRenderLockScope() { renderUnlock(); }
  CRenderLockScope(const CRenderLockScope&) = delete;
  CRenderLockScope& operator=(const CRenderLockScope&) = delete;
};

/// Restores every field of g_renderer to its start-of-program value without
/// releasing anything (for tests that start from a clean process state).
void resetRendererState();
