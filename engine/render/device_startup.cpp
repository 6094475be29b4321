/*
 * Starts Direct3D, chooses display settings, and creates and releases the device with all that
 * depends on it. APIDLLInit has to come first; APIDLLinitCard then makes the device and calls
 * createDeviceObjects, which releaseDeviceObjects undoes. The two are kept apart from the device's
 * own creation so that a reset can run between them. They work on g_renderer, and optional parts
 * such as shaders and render targets are reached through tables whose entries may be null.
 */
#include "render/device_startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/text/ini_file.h"
#include "render/device_errors.h"
#include "render/device_textures.h"
#include "render/frame_cycle.h"
#include "render/render_state_cache.h"
#include "render/render_windows.h"

namespace {

// The format must take exactly one 32-bit value, because that is all that is passed on. A null
// error drops the message.
void setError(char* error, const char* format, uint32_t value) {
  if (error != nullptr) {
    snprintf(error, kRendererErrorSize, format, value);
  }
}

bool isColourModeFormat(EFormat format) {
  return format == kFmtA8R8G8B8 || format == kFmtR8G8B8 || format == kFmtX8R8G8B8;
}

// GetPrivateProfileInt: the default when the key is missing; the leading
// decimal number of the value otherwise (0 when there is none).
int32_t readProfileInt(const char* section, const char* key, int32_t def, const char* file) {
  char buffer[64];
  if (!iniReadString(section, key, "", buffer, sizeof(buffer), file)) {
    return def;
  }
  return static_cast<int32_t>(strtol(buffer, nullptr, 10));
}

void hideCursorInFullScreen(const SRenderWindowRecord& window) {
  placeWindowOnMonitor(window);
  // The window is moved to its monitor first. The cursor then goes to the last pixel, 1023, 767
  // for 1024x768.
  setCursorPos(window.width - 1, window.height - 1);
  while (showCursor(false) > 0) {
  }
}

// The whole quad index buffer: two triangles per quad.
void fillQuadIndices() {
  void* data = nullptr;
  reportDirectXError(g_renderer.quadIndexBuffer->lock(0, 0, &data, 0),
                     "Cannot lock quadlist index buffer");
  uint16_t* indices = static_cast<uint16_t*>(data);
  for (int32_t q = 0; q < kQuadIndexBufferQuads; ++q) {
    // A 16-bit index reaches vertex 65535, so quad 16383, with base 65532, is the last one whose
    // four corners can be numbered.
    const uint16_t base = static_cast<uint16_t>(4 * q);
    uint16_t* out = indices + 6 * q;
    out[0] = base;
    out[1] = static_cast<uint16_t>(base + 1);
    out[2] = static_cast<uint16_t>(base + 2);
    out[3] = base;
    out[4] = static_cast<uint16_t>(base + 2);
    out[5] = static_cast<uint16_t>(base + 3);
  }
  reportDirectXError(g_renderer.quadIndexBuffer->unlock(), "Cannot quadlist index buffer");
}

}  // namespace

int32_t APIDLLInit(char* error) {
  // Shutting down first lets this be called again on a running renderer. It has to come before the
  // window setup below, since it clears the current window and sets its index to -1.
  APIDLLshutdown();
  std::memset(g_renderer.renderWindows, 0, sizeof(g_renderer.renderWindows));
  g_renderer.currentWindow = &g_renderer.renderWindows[0];
  g_renderer.currentWindowIndex = 0;
  // The present value is passed as the default, so a missing key leaves the setting unchanged.
  g_renderer.syncRetrace =
      readProfileInt("Graphics", "syncRetrace", g_renderer.syncRetrace, kRenderIniFile);
  g_renderer.d3d = createRenderSystem(kRenderSdkVersion);
  // On failure g_renderer.d3d stays null, which APIDLLinitCard and the mode functions check before
  // they use it.
  if (g_renderer.d3d == nullptr) {
    setError(error, "Direct3DCreate9 failed, error code = 0x%08X", getRenderSystemError());
    return 0;
  }
  // The lists are allocated here and not with the device, so they outlive a reset or a new device
  // and are freed in APIDLLshutdown.
  if (g_renderHooks.allocShaderLists != nullptr) {
    g_renderHooks.allocShaderLists();
  }
  return 1;
}

int32_t APIDLLinitCard(uint32_t adapter, const SRenderWindowDesc* desc, char* error) {
  if (g_renderer.d3d == nullptr) {
    snprintf(error, kRendererErrorSize, "APIDLLinitCard - APIDLLInit not called yet");
    return 0;
  }
  SRenderWindowRecord& main = g_renderer.renderWindows[0];
  // The record is filled before the device exists because choosePresentParams and
  // createDeviceObjects take the size and window from it.
  main = {desc->width, desc->height, desc->window};
  g_renderer.focusWindow = desc->window;
  g_renderer.adapter = adapter;
  g_renderer.windowed = desc->windowed != 0 ? 1 : 0;

  // An earlier device is given up before the new one is made, together with its objects and
  // textures. Nothing happens on the first call.
  APIDLLreleaseDevice();

  const HRESULT capsResult = g_renderer.d3d->getDeviceCaps(adapter, &g_renderer.deviceCaps);
  if (failed(capsResult)) {
    setError(error, "IDirect3D9::GetDeviceCaps failed with error code %08X", capsResult);
    return 0;
  }
  // Both shader versions must have a major number of at least 3. A card that has it for one kind
  // alone is refused.
  if (shaderVersionMajor(g_renderer.deviceCaps.vertexShaderVersion) < 3 ||
      shaderVersionMajor(g_renderer.deviceCaps.pixelShaderVersion) < 3) {
    snprintf(error, kRendererErrorSize, "%s", kMinimumSpecText);
    return 0;
  }

  choosePresentParams(main, &g_renderer.presentParams);
  IRenderDevice* device = nullptr;
  // Device calls may come from more than one thread, which Direct3D 9 allows just with the
  // multithreaded flag. Without the FPU flag it would switch the calling thread's floating-point
  // unit to single precision.
  const HRESULT createResult = g_renderer.d3d->createDevice(
      adapter, g_renderer.focusWindow,
      kCreateHardwareVertexProcessing | kCreateMultithreaded | kCreateFpuPreserve,
      &g_renderer.presentParams, &device);
  if (failed(createResult) || device == nullptr) {
    setError(error, "Direct3D::CreateDevice failed with error code 0x%08X", createResult);
    return 0;
  }
  // createDeviceObjects and the functions it calls take the device from g_renderer, so it is
  // stored before they run.
  g_renderer.device = device;

  if (!createDeviceObjects(error)) {
    // Creation may have stopped halfway. The release accepts null pointers, so it clears up
    // whatever was made; the device itself stays until APIDLLreleaseDevice or APIDLLshutdown.
    releaseDeviceObjects(true);
    return 0;
  }
  if (g_renderer.windowed == 0) {
    hideCursorInFullScreen(main);
  }
  for (int32_t i = 0; i < 3; ++i) {
    APIDLLclear(1 | 2, 0);
    APIDLLpresent();
  }
  return 1;
}

// The first mode with the exact size wins, and its refresh rate goes with it. On false, mode is
// left as it was.
bool findFullScreenMode(int32_t width, int32_t height, SDisplayMode* mode) {
  IRenderSystem* d3d = g_renderer.d3d;
  if (d3d == nullptr) {
    return false;
  }
  const uint32_t adapter = g_renderer.adapter;
  const uint32_t count = d3d->getAdapterModeCount(adapter, kFmtX8R8G8B8);
  for (uint32_t i = 0; i < count; ++i) {
    SDisplayMode candidate;
    // An enumeration that fails for a listed index is fatal and is not skipped.
    reportDirectXError(d3d->enumAdapterModes(adapter, kFmtX8R8G8B8, i, &candidate),
                       "Error enumerating modes");
    if (static_cast<int32_t>(candidate.width) == width &&
        static_cast<int32_t>(candidate.height) == height && isColourModeFormat(candidate.format)) {
      *mode = candidate;
      return true;
    }
  }
  return false;
}

void choosePresentParams(const SRenderWindowRecord& window, SPresentParams* params) {
  IRenderSystem* d3d = g_renderer.d3d;
  const uint32_t adapter = g_renderer.adapter;
  SDisplayMode mode = {};
  // The mode comes from g_renderer.windowed and not from a parameter, so callers store the new
  // value before calling. Full screen needs a listed mode of this exact size, while a window takes
  // the desktop's current format.
  if (g_renderer.windowed == 0) {
    if (!findFullScreenMode(window.width, window.height, &mode)) {
      FATAL_ERROR("Can't find valid video mode for %dx%d", window.width, window.height);
    }
  } else {
    reportDirectXError(d3d->getAdapterDisplayMode(adapter, &mode),
                       "Can't get display mode for window mode");
  }

  // The order is the preference: the first format that the adapter supports with this display
  // format is taken. D24S8 leads and is the only one of the three with stencil bits.
  static constexpr EFormat kDepthFormats[3] = {kFmtD24S8, kFmtD32, kFmtD16};
  EFormat depthFormat = kFmtUnknown;
  for (EFormat candidate : kDepthFormats) {
    if (!failed(d3d->checkDeviceFormat(adapter, mode.format, kUsageDepthStencil, kResSurface,
                                       candidate))) {
      depthFormat = candidate;
      break;
    }
  }
  if (depthFormat == kFmtUnknown) {
    // An error code is made up for the report here, since no single device call failed.
    reportDirectXError(kErrNotAvailable, "Can't find a Z buffer format");
  }

  *params = {};
  // Windowed output goes through the master swap chain: the device's own
  // back buffer only has to exist.
  const bool windowed = g_renderer.windowed != 0;
  params->backBufferWidth = windowed ? 8 : static_cast<uint32_t>(window.width);
  params->backBufferHeight = windowed ? 8 : static_cast<uint32_t>(window.height);
  params->backBufferFormat = mode.format;
  // Direct3D 9 treats a count of 0 as one back buffer, so the windowed device still gets its small
  // one.
  params->backBufferCount = windowed ? 0 : 1;
  params->multiSampleType = 0;
  params->swapEffect = kSwapDiscard;
  params->deviceWindow = window.window;
  params->windowed = g_renderer.windowed;
  params->enableAutoDepthStencil = 0;
  // The device makes no depth buffer of its own, but the format is stored all the same, and
  // clearing reads it to decide whether there is a stencil part.
  params->autoDepthStencilFormat = depthFormat;
  params->flags = kPresentFlagLockableBackBuffer;
  // Direct3D 9 requires a refresh rate of 0 for a windowed device. In full screen the rate belongs
  // to the mode found above.
  params->fullScreenRefreshRate = windowed ? 0 : mode.refreshRate;
  params->presentationInterval = kPresentIntervalImmediate;
}

// Runs after the device is created and again after each successful reset. The old objects must
// have been released before, because the pointers are overwritten here without a check. False
// comes only from the master buffers, other failures are fatal, and the caller is expected to
// release what was already made.
bool createDeviceObjects(char* error) {
  IRenderDevice* device = g_renderer.device;
  // A new or reset device has default states, so remembered values from before would wrongly
  // suppress state changes.
  zeroStateShadows();
  for (SVertexTypeDeclaration& type : g_renderer.vertexDeclarations) {
    // Entries without elements are unused vertex types. They keep a null declaration, which the
    // release accepts.
    if (type.elements != nullptr) {
      reportDirectXError(device->createVertexDeclaration(type.elements, &type.declaration),
                         "create vertex declaration");
    }
  }
  if (g_renderer.currentWindow != nullptr) {
    APIDLLsetViewport(0, 0, g_renderer.currentWindow->width, g_renderer.currentWindow->height);
  }
  g_renderer.defaultTextureFormat = 3;
  if (!createMasterBuffers(error)) {
    return false;
  }
  if (g_renderer.windowed != 0) {
    // Window 0 is the main window and has just received its buffers, so the extra windows start at
    // 1. They are reopened in windowed mode alone.
    for (int32_t i = 1; i < kMaxRenderWindows; ++i) {
      // The record is copied, so the description below does not depend on what closing the window
      // does to its slot.
      const SRenderWindowRecord record = g_renderer.renderWindows[i];
      if (record.width == 0 || record.height == 0) {
        continue;
      }
      APIDLLcloseWindow(i);
      const SRenderWindowDesc desc = {record.width, record.height, 32, 1, record.window};
      char scratch[kRendererErrorSize] = "";
      if (APIDLLopenWindow(&desc, scratch) == 0) {
        FATAL_ERROR("Can't create window");
      }
    }
  }
  // Default-pool buffers do not survive a reset, which is why the three buffers are made here and
  // released in releaseDeviceObjects.
  reportDirectXError(device->createVertexBuffer(kDynamicVertexBufferBytes,
                                                kUsageDynamic | kUsageWriteOnly, kPoolDefault,
                                                &g_renderer.dynamicVertexBuffer),
                     "Unable to create dynamic vertex buffer");
  reportDirectXError(device->createIndexBuffer(kDynamicIndexBufferBytes, kUsageDynamic,
                                               kFmtIndex16, kPoolDefault,
                                               &g_renderer.dynamicIndexBuffer),
                     "Cannot create index buffer");
  reportDirectXError(device->createIndexBuffer(kQuadIndexBufferBytes, kUsageWriteOnly,
                                               kFmtIndex16, kPoolDefault,
                                               &g_renderer.quadIndexBuffer),
                     "Cannot create index buffer");
  // The quad indices are written once and then just read, so they have to be filled in again each
  // time this buffer is created.
  fillQuadIndices();
  // The new buffers are empty, so writing starts at their beginning and not where the old ones
  // stopped.
  g_renderer.dynamicVertexPos = 0;
  g_renderer.dynamicIndexPos = 0;
  if (g_rendererTable.APIDLLallocRenderTargets != nullptr) {
    g_rendererTable.APIDLLallocRenderTargets();
  }
  if (g_renderHooks.createShaders != nullptr) {
    g_renderHooks.createShaders();
  }
  if (!putDeviceInKnownState()) {
    FATAL_ERROR("Unable to put D3D in a known state");
  }
  // The callback comes last, so its receiver finds the buffers, render targets, shaders and known
  // state in place.
  callDeviceObjectsCreated();
  return true;
}

// Gives up what createDeviceObjects made and sets the pointers to null, so a second call or one
// after a partial creation finds nothing to release twice. A buffer that someone else still
// references is fatal.
void releaseDeviceObjects(bool withTextures) {
  checkedRelease(g_renderer.dynamicVertexBuffer);
  g_renderer.dynamicVertexBuffer = nullptr;
  checkedRelease(g_renderer.dynamicIndexBuffer);
  g_renderer.dynamicIndexBuffer = nullptr;
  checkedRelease(g_renderer.quadIndexBuffer);
  g_renderer.quadIndexBuffer = nullptr;
  releaseMasterBuffers();
  if (g_rendererTable.APIDLLfreeRenderTargets != nullptr) {
    g_rendererTable.APIDLLfreeRenderTargets();
  }
  // A resolution change passes false and keeps the textures. The restore after a loss and the
  // release of the device pass true.
  if (withTextures) {
    callDeviceObjectsReleased();
    // Only the textures: their owners load them again once the device is
    // back. The generated shaders and the materials' shader sets stay; the
    // shaders' device objects go below and come back with createShaders.
    if (g_rendererTable.APIDLLfreeTexture != nullptr) {
      // Handles are freed from 1 upwards, so handle 0 is not touched.
      for (int32_t handle = 1; handle < kDeviceTextureCount; ++handle) {
        g_rendererTable.APIDLLfreeTexture(handle);
      }
    }
  }
  if (g_renderHooks.releaseShaders != nullptr) {
    // A device keeps a reference to the shaders that are set on it, so they are unset before their
    // owner releases them.
    if (g_renderer.device != nullptr) {
      g_renderer.device->setVertexShader(nullptr);
      g_renderer.device->setPixelShader(nullptr);
    }
    // Without this, the next draw could take a released shader for the current one and skip
    // setting the new one.
    g_stateCache.currentVertexShader = nullptr;
    g_stateCache.currentPixelShader = nullptr;
    g_renderHooks.releaseShaders();
  }
  // Shader constants are lost with the device state, so they are marked for a new upload.
  g_stateCache.constantsDirty = 1;
  for (SVertexTypeDeclaration& type : g_renderer.vertexDeclarations) {
    checkedReleaseNoCount(type.declaration);
    type.declaration = nullptr;
  }
  g_renderer.sceneOpen = 0;
}

int32_t APIDLLenumerateModes(SDisplayCardInfo* cards) {
  IRenderSystem* d3d = g_renderer.d3d;
  if (d3d == nullptr) {
    return 0;
  }
  int32_t filled = 0;
  const uint32_t adapters = d3d->getAdapterCount();
  // The adapter index and the filled count run separately. If adapter 0 cannot be identified,
  // adapter 1 lands in cards[0], so a card's position need not be its adapter number.
  for (uint32_t a = 0; a < adapters && filled < kMaxDisplayCards; ++a) {
    SAdapterIdentifier identifier;
    if (failed(d3d->getAdapterIdentifier(a, &identifier))) {
      continue;
    }
    SDisplayCardInfo& card = cards[filled];
    std::memset(&card, 0, sizeof(card));
    SMonitorInfo monitor;
    if (!d3d->getAdapterMonitorInfo(a, &monitor)) {
      // Without monitor data the size becomes 0 by 0 and the device name is empty, so the display
      // name below is the description alone.
      std::memset(&monitor, 0, sizeof(monitor));
    }
    card.monitorWidth = monitor.rect.right - monitor.rect.left;
    card.monitorHeight = monitor.rect.bottom - monitor.rect.top;
    // A longer name is cut to the field (127 characters and the terminator).
    char name[1024];
    if (monitor.deviceName[0] == '\0') {
      snprintf(name, sizeof(name), "%s", identifier.description);
    } else {
      snprintf(name, sizeof(name), "%s on %s (%dx%d)", identifier.description, monitor.deviceName,
               card.monitorWidth, card.monitorHeight);
    }
    // At most one byte less than the field is copied, which leaves room for the terminator.
    const size_t length = std::min(std::strlen(name), sizeof(card.displayName) - 1);
    std::memcpy(card.displayName, name, length);
    card.displayName[length] = '\0';
    const uint32_t modeCount = d3d->getAdapterModeCount(a, kFmtX8R8G8B8);
    // The limit of 32 counts the sizes that were kept, not the modes looked at, so skipped and
    // repeated modes take no room.
    for (uint32_t m = 0; m < modeCount && card.modeCount < 32; ++m) {
      SDisplayMode mode;
      reportDirectXError(d3d->enumAdapterModes(a, kFmtX8R8G8B8, m, &mode),
                         "Error enumerating modes");
      const int32_t width = static_cast<int32_t>(mode.width);
      const int32_t height = static_cast<int32_t>(mode.height);
      if (!isColourModeFormat(mode.format) || width < 640 || height < 480) {
        continue;
      }
      bool listed = false;
      // Modes differ in refresh rate too, and the list holds sizes alone. 1024x768 at 60 and at 75
      // Hz gives one entry.
      for (int32_t k = 0; k < card.modeCount && !listed; ++k) {
        listed = card.modes[k][0] == width && card.modes[k][1] == height;
      }
      if (!listed) {
        card.modes[card.modeCount][0] = width;
        card.modes[card.modeCount][1] = height;
        ++card.modeCount;
      }
    }
    ++filled;
  }
  return filled;
}

void placeWindowOnMonitor(const SRenderWindowRecord& window) {
  SMonitorInfo monitor;
  if (g_renderer.d3d == nullptr || !g_renderer.d3d->getAdapterMonitorInfo(g_renderer.adapter,
                                                                           &monitor)) {
    // With no monitor data the rectangle is all zeros, and the window goes to the origin of the
    // desktop.
    std::memset(&monitor, 0, sizeof(monitor));
  }
  // The size arguments have no effect because of SWP_NOSIZE: the window moves to the monitor's
  // corner and to the top, without being activated. SWP_FRAMECHANGED makes the system work out its
  // border again.
  setWindowPos(window.window, HWND_TOP, monitor.rect.left, monitor.rect.top,
               monitor.rect.right - monitor.rect.left, monitor.rect.bottom - monitor.rect.top,
               SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void APIDLLreleaseDevice() {
  if (g_renderer.device == nullptr) {
    return;
  }
  if (g_renderer.sceneOpen != 0) {
    // An open scene is ended while the device objects still exist, since releaseDeviceObjects
    // merely clears the flag.
    g_renderer.device->endScene();
    g_renderer.sceneOpen = 0;
  }
  // The objects go before the device that made them, and the shaders are unset through it, so the
  // pointer is still needed here.
  releaseDeviceObjects(true);
  g_renderer.device->release();
  g_renderer.device = nullptr;
}

// Works from any stage of startup, because each step tests its own pointer, and the result is 1
// even when there was nothing to do.
int32_t APIDLLshutdown() {
  if (g_renderer.device != nullptr) {
    releaseDeviceObjects(true);
  }
  if (g_renderHooks.freeShaderLists != nullptr) {
    // The lists hold the shaders whose device objects were released just above, so freeing them
    // first would leave nothing to release those through.
    g_renderHooks.freeShaderLists();
  }
  g_renderer.currentWindow = nullptr;
  g_renderer.currentWindowIndex = -1;
  if (g_renderer.device != nullptr) {
    g_renderer.device->release();
    g_renderer.device = nullptr;
  }
  if (g_renderer.d3d != nullptr) {
    // The Direct3D object goes last, after the device that was created from it.
    g_renderer.d3d->release();
    g_renderer.d3d = nullptr;
  }
  return 1;
}
