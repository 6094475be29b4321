#include "render/frame_cycle.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/math/matrix4.h"
#include "render/device_errors.h"
#include "render/mini3d.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/shader_sets.h"

namespace {

// A screen-space vertex as the transformed-vertex draw takes it.
struct SPresentVertex {
  float x, y, z, rhw;
  uint32_t color;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SPresentVertex) == 32);

// Automatic constant id of the object-to-clip matrix.
constexpr int32_t kWorldViewProjectionConstant = 31;

bool isD24S8() { return g_renderer.presentParams.autoDepthStencilFormat == kFmtD24S8; }

// The depth a clear leaves: 1, or 0 for the reversed depth compare (mode 3).
float farDepth() { return g_stateCache.zCompareMode == 3 ? 0.0f : 1.0f; }

// The stencil test on (with its compare, reference and the operation of a
// pixel that passes both tests) or off as the device starts.
void setStencilStates(bool on, uint32_t compare, uint32_t reference, uint32_t passed) {
  setCachedRenderState(kRsStencilEnable, on ? 1 : 0);
  setCachedRenderState(kRsStencilFunc, on ? compare : kCmpAlways);
  setCachedRenderState(kRsStencilRef, on ? reference : 1);
  setCachedRenderState(kRsStencilPass, on ? passed : kStencilOpKeep);
}

// The window's share of the master back buffer as one screen quad, through
// the transformed-vertex draw. The quad starts at -0.5: Direct3D 9 puts pixel
// centres on integer coordinates, so this maps texels onto pixels one to one.
// The drawing layer's texture slot 0 with its transform, blending and fog
// switches and the selected material's shader set are set aside for the quad
// and restored after the scene ends.
void drawMasterQuad(const SRenderWindowRecord& window) {
  SRenderStateCache& cache = g_stateCache;
  cache.slotTextures[0] = g_renderer.masterBackBuffer;
  // A transform or shader set the frame's last material left would move,
  // scale or recolour the whole frame on its way to the window.
  APIDLLsetTextureTransform(0, nullptr);
  selectMaterialShaderSet(nullptr);
  // Bound afresh each time: rebuilt master buffers may reuse the address of
  // the texture the cache remembers as bound.
  cache.boundTextures[0] = nullptr;
  // Texels land on pixels one to one: point sampling copies them exactly.
  cache.slotFilterModes[0] = 1;
  g_mini3d.blendEnabled = 0;
  g_mini3d.fogEnabled = 0;
  // The quad turns clockwise on screen: a cull mode that drops clockwise
  // triangles would drop the whole frame.
  setCachedRenderState(kRsCullMode, kCullNone);
  CMini3D::flushWorldMatrix();
  const float right = static_cast<float>(window.width) - 0.5f;
  const float bottom = static_cast<float>(window.height) - 0.5f;
  // The window's share of the master back buffer, whose size (not the
  // device's own back buffer's, tiny in windowed mode) scales the texels.
  const float u = static_cast<float>(window.width) / static_cast<float>(g_renderer.masterWidth);
  const float v = static_cast<float>(window.height) / static_cast<float>(g_renderer.masterHeight);
  const SPresentVertex vertices[4] = {
      {-0.5f, -0.5f, 1.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, 0.0f},
      {right, -0.5f, 1.0f, 1.0f, 0xFFFFFFFF, 0, u, 0.0f},
      {right, bottom, 1.0f, 1.0f, 0xFFFFFFFF, 0, u, v},
      {-0.5f, bottom, 1.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, v},
  };
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // Shader key 0 copies the texels whatever mode the frame left behind, and
  // no user clip plane of the frame cuts the copy.
  const uint32_t shaderMode = cache.shaderMode;
  const uint32_t clipPlanes = cache.clipPlaneMask;
  cache.shaderMode = 0;
  cache.clipPlaneMask = 0;
  g_rendererTable.APIDLLpolyListTL(vertices, 4, indices, 2, g_mini3d.renderFlags);
  cache.shaderMode = shaderMode;
  cache.clipPlaneMask = clipPlanes;
}

// The inverse of a projection built by APIDLLsetProjection (row vectors).
void invertProjection(const float* m, float* out) {
  for (int32_t i = 0; i < 16; ++i) {
    out[i] = 0.0f;
  }
  out[0] = m[0] != 0.0f ? 1.0f / m[0] : 0.0f;
  out[5] = m[5] != 0.0f ? 1.0f / m[5] : 0.0f;
  if (m[11] != 0.0f) {
    // Perspective: z = w', w = (q w' - z') / (near q).
    const float nearQ = -m[14];
    out[11] = nearQ != 0.0f ? -1.0f / nearQ : 0.0f;
    out[14] = 1.0f;
    out[15] = nearQ != 0.0f ? m[10] / nearQ : 0.0f;
  } else {
    // Orthographic: z = range z' + near w', w = w'.
    const float range = m[10] != 0.0f ? 1.0f / m[10] : 0.0f;
    out[10] = range;
    out[14] = -m[14] * range;
    out[15] = 1.0f;
  }
}

// What drawMasterQuad changes of the drawing layer's state.
struct SPresentSaved {
  IRenderBaseTexture* slot0;
  float transform0[8];
  SShaderSetSelection shaderSet;
  uint32_t address0;
  uint32_t filter0;
  uint32_t blendEnabled;
  uint32_t fogEnabled;
  uint32_t cullMode;
};

SPresentSaved savePresentState() {
  SPresentSaved saved = {g_stateCache.slotTextures[0],
                         {},
                         getShaderSetSelection(),
                         g_stateCache.slotAddressFlags[0],
                         g_stateCache.slotFilterModes[0],
                         g_mini3d.blendEnabled,
                         g_mini3d.fogEnabled,
                         g_stateCache.renderStateShadow[kRsCullMode]};
  getTextureTransform(0, saved.transform0);
  return saved;
}

void restorePresentState(const SPresentSaved& saved) {
  g_stateCache.slotTextures[0] = saved.slot0;
  APIDLLsetTextureTransform(0, saved.transform0);
  setShaderSetSelection(saved.shaderSet);
  g_stateCache.slotAddressFlags[0] = saved.address0;
  g_stateCache.slotFilterModes[0] = saved.filter0;
  g_mini3d.blendEnabled = saved.blendEnabled;
  g_mini3d.fogEnabled = saved.fogEnabled;
  setCachedRenderState(kRsCullMode, saved.cullMode);
}

}  // namespace

int32_t APIDLLbeginScene() {
  CRenderLockScope lock;
  IRenderDevice* device = g_renderer.device;
  if (g_renderer.sceneOpen != 0 || device == nullptr || failed(device->beginScene())) {
    return 0;
  }
  g_renderer.sceneOpen = 1;
  if (g_renderer.renderTargetMode == 0 && g_renderer.currentWindow != nullptr &&
      g_renderer.masterBackBuffer != nullptr) {
    IRenderSurface* level = nullptr;
    reportDirectXError(g_renderer.masterBackBuffer->getSurfaceLevel(0, &level),
                       "Set render target to primary window.");
    reportDirectXError(device->setRenderTarget(0, level), "Set render target to primary window.");
    level->release();
    reportDirectXError(device->setDepthStencilSurface(g_renderer.masterDepth),
                       "set depth stencil surface");
    // A new render target resets the device viewport.
    if (g_renderer.cachedViewport.width > 0) {
      reportDirectXError(device->setViewport(g_renderer.cachedViewport),
                         "Restore viewport after D3D slammed it");
    }
  }
  return 1;
}

int32_t APIDLLendScene() {
  if (g_renderer.sceneOpen == 0) {
    return 0;
  }
  CRenderLockScope lock;
  g_renderer.sceneOpen = 0;
  return failed(g_renderer.device->endScene()) ? 0 : 1;
}

int32_t APIDLLclear(uint32_t flags, uint32_t color) {
  uint32_t deviceFlags = 0;
  if ((flags & 1) != 0) {
    deviceFlags |= kClearTarget;
  }
  if ((flags & 2) != 0) {
    deviceFlags |= kClearZBuffer | (isD24S8() ? static_cast<uint32_t>(kClearStencil) : 0u);
  }
  if ((flags & 4) != 0 && isD24S8()) {
    deviceFlags |= kClearStencil;
  }
  if (deviceFlags == 0 || g_renderer.device == nullptr) {
    return 1;
  }
  CRenderLockScope lock;
  const float depth = farDepth();
  if (failed(g_renderer.device->clear(0, nullptr, deviceFlags, color, depth, 0))) {
    FATAL_ERROR("Clear failed");
  }
  return 1;
}

void copyMasterToWindow(int32_t index) {
  if (g_renderer.masterBackBuffer == nullptr || index < 0 || index >= kMaxRenderWindows) {
    return;
  }
  if (index == 0 && g_renderer.skipNextMainCopy != 0) {
    g_renderer.skipNextMainCopy = 0;
    return;
  }
  const SRenderWindowRecord window = g_renderer.renderWindows[index];
  if (window.width == 0 || window.height == 0) {
    return;
  }
  IRenderDevice* device = g_renderer.device;
  IRenderSurface* back = nullptr;
  if (g_renderer.windowed != 0) {
    reportDirectXError(g_renderer.masterSwapChain->getBackBuffer(0, &back), "Get Back Buffer");
  } else {
    reportDirectXError(device->getBackBuffer(0, &back), "Get Back Buffer");
  }
  reportDirectXError(device->setRenderTarget(0, back), "Set render target to primary window.");
  reportDirectXError(device->setDepthStencilSurface(g_renderer.masterDepth),
                     "set depth stencil surface");
  reportDirectXError(device->beginScene(), "Can't begin scene");
  g_renderer.sceneOpen = 1;
  APIDLLsetViewport(0, 0, window.width, window.height);
  // The quad needs shaders to draw with; without them the same pixels move
  // by a copy. An 8-bit master picture moves by the copy too: nothing to
  // convert, the same pixels, and a software renderer copies rows where the
  // quad shades every pixel.
  if (g_rendererTable.APIDLLpolyListTL != nullptr && g_renderHooks.chooseShaders != nullptr &&
      g_renderer.masterBackBufferHalfFloat) {
    const SPresentSaved saved = savePresentState();
    drawMasterQuad(window);
    back->release();
    reportDirectXError(device->endScene(), "Can't end scene");
    g_renderer.sceneOpen = 0;
    restorePresentState(saved);
    return;
  } else {
    // Without the transformed-vertex draw the same pixels move by a copy.
    IRenderSurface* master = nullptr;
    reportDirectXError(g_renderer.masterBackBuffer->getSurfaceLevel(0, &master),
                       "Get Back Buffer");
    const SRect share = {0, 0, window.width, window.height};
    reportDirectXError(device->stretchRect(master, &share, back, &share, kFilterPoint),
                       "Copy the master back buffer");
    master->release();
  }
  back->release();
  reportDirectXError(device->endScene(), "Can't end scene");
  g_renderer.sceneOpen = 0;
}

int32_t APIDLLpresent() {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr || g_renderer.deviceLost != 0) {
    return 1;
  }
  CRenderLockScope lock;
  copyMasterToWindow(g_renderer.currentWindowIndex);
  HRESULT result = kResultOk;
  if (g_renderer.windowed != 0) {
    IRenderSurface* target = nullptr;
    if (!failed(device->getRenderTarget(0, &target)) && target != nullptr) {
      // Reading one pixel waits for the card to finish the frame, so frames
      // do not queue up behind the game.
      const SRect pixel = {0, 0, 1, 1};
      SLockedRect locked;
      if (!failed(target->lockRect(&locked, &pixel, kLockNoSysLock))) {
        target->unlockRect();
      }
      target->release();
    }
    const SRenderWindowRecord* window = g_renderer.currentWindow;
    if (g_renderer.masterSwapChain != nullptr && window != nullptr) {
      const SRect source = {0, 0, window->width, window->height};
      result = g_renderer.masterSwapChain->present(&source, nullptr, window->window, 0);
    }
  } else if (g_renderer.currentWindowIndex == 0) {
    result = device->present(nullptr, nullptr, nullptr);
  }
  if (result == kErrDeviceLost) {
    g_renderer.deviceLost = 1;
  } else {
    reportDirectXError(result, "Present the back buffer");
  }
  return 1;
}

int32_t APIDLLlockFrame(void** bits, int32_t* pitch) {
  *bits = nullptr;
  *pitch = 0;
  if (g_renderer.sceneOpen != 0) {
    FATAL_ERROR("APIDLLlockFrame - scene was still open");
    return 0;
  }
  if (g_renderer.frameLocked != 0) {
    FATAL_ERROR("APIDLLlockFrame - frame already locked");
    return 0;
  }
  if (g_renderer.device == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  g_renderer.skipNextMainCopy = 0;
  copyMasterToWindow(g_renderer.currentWindowIndex);
  g_renderer.skipNextMainCopy = 1;
  if (failed(g_renderer.device->getRenderTarget(0, &g_renderer.lockedSurface)) ||
      g_renderer.lockedSurface == nullptr) {
    g_renderer.lockedSurface = nullptr;
    return 0;
  }
  SLockedRect locked;
  if (failed(g_renderer.lockedSurface->lockRect(&locked, nullptr, kLockNoSysLock))) {
    checkedRelease(g_renderer.lockedSurface);
    g_renderer.lockedSurface = nullptr;
    return 0;
  }
  *bits = locked.bits;
  *pitch = locked.pitch;
  g_renderer.frameLocked = 1;
  return 1;
}

int32_t APIDLLunlockFrame() {
  if (g_renderer.frameLocked == 0) {
    return 0;
  }
  CRenderLockScope lock;
  g_renderer.frameLocked = 0;
  if (failed(g_renderer.lockedSurface->unlockRect())) {
    FATAL_ERROR("Cannot unlock back buffer");
  }
  g_renderer.lockedSurface->release();
  g_renderer.lockedSurface = nullptr;
  return 1;
}

void APIDLLsetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 1 || height < 1) {
    return;
  }
  const float nearest = g_renderer.farBackdrop != 0 ? farDepth() : 0.0f;
  const float farthest = g_renderer.farBackdrop != 0 ? farDepth() : 1.0f;
  g_renderer.cachedViewport = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                               static_cast<uint32_t>(width), static_cast<uint32_t>(height), nearest,
                               farthest};
  if (g_renderer.device != nullptr) {
    CRenderLockScope lock;
    g_renderer.device->setViewport(g_renderer.cachedViewport);
  }
  g_stateCache.constantsDirty = 1;
}

bool setBackdropCover(bool on) {
  if (!isD24S8()) {
    return false;
  }
  setStencilStates(on, kCmpAlways, 1, kStencilOpReplace);
  return true;
}

void setFarBackdrop(bool on) {
  if ((g_renderer.farBackdrop != 0) == on) {
    return;
  }
  g_renderer.farBackdrop = on ? 1 : 0;
  // Only where no covering draw marked the stencil (setBackdropCover).
  setStencilStates(on, kCmpEqual, 0, kStencilOpKeep);
  SViewport& viewport = g_renderer.cachedViewport;
  viewport.minZ = on ? farDepth() : 0.0f;
  viewport.maxZ = on ? farDepth() : 1.0f;
  if (g_renderer.device != nullptr && viewport.width > 0 && viewport.height > 0) {
    CRenderLockScope lock;
    g_renderer.device->setViewport(viewport);
  }
  // The next draw applies its depth, blending and alpha test states afresh,
  // whatever the last draw asked (selectShadersAndStates sends only what
  // changed since the last draw).
  g_stateCache.staleDrawFlags |= kDrawFlagDepthTest | kDrawFlagDepthWrite | kDrawFlagAlphaBlend;
}

void APIDLLsetWorldMatrix() {
  CRenderLockScope lock;
  const float* view =
      g_renderHooks.objectToView != nullptr ? g_renderHooks.objectToView() : kIdentityMatrix4;
  const float* projection = g_renderer.projectionMatrix;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int32_t k = 0; k < 4; ++k) {
        sum += view[r * 4 + k] * projection[k * 4 + c];
      }
      g_renderer.worldViewProjection[c * 4 + r] = sum;
    }
  }
  if (g_renderHooks.setShaderConstant != nullptr) {
    g_renderHooks.setShaderConstant(kWorldViewProjectionConstant, g_renderer.worldViewProjection);
  }
  g_stateCache.constantsDirty = 1;
  markClipPlanesChanged();
}

void getProjectionMatrix(float* out) {
  std::memcpy(out, g_renderer.projectionMatrix, sizeof(g_renderer.projectionMatrix));
}

int32_t APIDLLsetProjection(float scaleX, float scaleY, float nearClip, float farClip,
                            uint32_t orthographic) {
  float* m = g_renderer.projectionMatrix;
  for (int32_t i = 0; i < 16; ++i) {
    m[i] = 0.0f;
  }
  m[0] = scaleX;
  m[5] = scaleY;
  const float range = farClip - nearClip;
  if (orthographic == 1) {
    m[10] = 1.0f / range;
    m[14] = -nearClip / range;
    m[15] = 1.0f;
  } else {
    const float q = farClip / range;
    m[10] = q;
    m[11] = 1.0f;
    m[14] = -nearClip * q;
  }
  g_renderer.nearClip = nearClip;
  g_renderer.farClip = farClip;
  g_renderer.clippingConstant[0] = nearClip;
  g_renderer.clippingConstant[1] = 1.0f / range;
  g_renderer.clippingConstant[2] = farClip / range;
  g_renderer.clippingConstant[3] = 0.0f;
  invertProjection(m, g_renderer.projectionInverse);
  markClipPlanesChanged();
  g_stateCache.constantsDirty = 1;
  return 1;
}
