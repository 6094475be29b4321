/*
 * Brings the device back after a loss and changes the main window's size or mode. Both entries
 * follow the same order where a reset is needed: release the device objects, reset with
 * g_renderer.presentParams, create the objects again. The state they share is
 * g_renderer.deviceLost, which stays set until a restore has succeeded, so that a failed attempt
 * is repeated by the next call.
 */
#include "render/device_reset.h"

#include <cstdio>

#include "base/core/fatal_error.h"
#include "base/core/threads.h"
#include "render/device_errors.h"
#include "render/device_startup.h"
#include "render/frame_cycle.h"
#include "render/render_state_cache.h"
#include "render/render_windows.h"

namespace {

void setError(char* error, const char* text) {
  if (error != nullptr) {
    std::snprintf(error, kRendererErrorSize, "%s", text);
  }
}

void hideCursorInFullScreen(const SRenderWindowRecord& window) {
  placeWindowOnMonitor(window);
  // Positions count from 0, so the last pixel of a 1024x768 screen is 1023, 767.
  setCursorPos(window.width - 1, window.height - 1);
  while (showCursor(false) > 0) {
  }
}

// Colour, depth and (with D24S8) stencil to 0, 1.0 (0.0 in depth compare
// mode 3) and 0.
void clearEverything() {
  uint32_t flags = kClearTarget | kClearZBuffer;
  // Direct3D 9 rejects a stencil clear when the depth buffer has no stencil bits, so the flag
  // depends on the chosen format.
  if (g_renderer.presentParams.autoDepthStencilFormat == kFmtD24S8) {
    flags |= kClearStencil;
  }
  CRenderLockScope lock;
  const float depth = g_stateCache.zCompareMode == 3 ? 0.0f : 1.0f;
  if (failed(g_renderer.device->clear(0, nullptr, flags, 0, depth, 0))) {
    FATAL_ERROR("Clear failed");
  }
}

}  // namespace

int32_t APIDLLrestoreDevice() {
  IRenderDevice* device = g_renderer.device;
  if (g_renderer.d3d == nullptr || device == nullptr) {
    return 0;
  }
  if (g_renderer.deviceLost == 0) {
    // Windowed output also needs the master swap chain. A missing piece is treated like a loss,
    // and the next call goes through the reset.
    if (g_renderer.masterBackBuffer == nullptr ||
        (g_renderer.windowed != 0 && g_renderer.masterSwapChain == nullptr)) {
      g_renderer.deviceLost = 1;
      return 0;
    }
    return 1;
  }
  // The pause keeps a caller that polls every frame from spinning while the device stays lost.
  sleepSeconds(0.1);
  if (device->testCooperativeLevel() == kErrDeviceLost) {
    return 0;
  }
  // Direct3D 9 refuses a reset while default-pool resources exist, so they go first. If the reset
  // then reports another loss, the next call repeats this release on pointers that are already
  // null.
  releaseDeviceObjects(true);
  const HRESULT result = device->reset(&g_renderer.presentParams);
  if (result == kErrDeviceLost) {
    return 0;
  }
  if (failed(result)) {
    const SRenderWindowRecord main = g_renderer.renderWindows[0];
    if (main.width == 0 || main.height == 0) {
      FATAL_ERROR("Main window lost");
      return 0;
    }
    const SRenderWindowDesc desc = {main.width, main.height, 32,
                                    static_cast<int32_t>(g_renderer.windowed), main.window};
    char error[kRendererErrorSize] = "";
    // APIDLLinitCard releases the old device and makes a new one, so the local device pointer must
    // not be used after this call.
    if (APIDLLinitCard(g_renderer.adapter, &desc, error) == 0) {
      FATAL_ERROR("%s", error);
      return 0;
    }
  } else {
    char error[kRendererErrorSize] = "";
    if (!createDeviceObjects(error)) {
      releaseDeviceObjects(false);
      return 0;
    }
  }
  g_renderer.deviceLost = 0;
  if (g_renderer.windowed == 0) {
    hideCursorInFullScreen(g_renderer.renderWindows[0]);
  }
  return 2;
}

int32_t APIDLLsetResolution(const SRenderWindowDesc* desc, char* error) {
  SRenderWindowRecord& main = g_renderer.renderWindows[0];
  if (main.width == 0 || main.height == 0 || g_renderer.device == nullptr) {
    setError(error, "Cannot set resolution: window not valid.");
    return 0;
  }
  if (desc->window != main.window) {
    setError(error, "Cannot set resolution: window handles don't match.");
    return 0;
  }
  IRenderDevice* device = g_renderer.device;
  const uint32_t windowed = desc->windowed != 0 ? 1u : 0u;
  const HRESULT level = device->testCooperativeLevel();
  // The short way needs a window before and after the change and a working device. In other cases,
  // including a windowed device that needs a reset, the full reset follows.
  if (g_renderer.windowed != 0 && windowed != 0 && !failed(level)) {
    // In windowed mode only the master buffers follow the window's size.
    main.width = desc->width;
    main.height = desc->height;
    if (!createMasterBuffers(error)) {
      return 0;
    }
  } else {
    releaseDeviceObjects(false);
    main.width = desc->width;
    main.height = desc->height;
    g_renderer.windowed = windowed;
    // choosePresentParams reads g_renderer.windowed as well as the window record, so both are
    // updated before it runs.
    choosePresentParams(main, &g_renderer.presentParams);
    const HRESULT result = device->reset(&g_renderer.presentParams);
    if (result == kErrDeviceLost) {
      setError(error, "Cannot set resolution: device lost.");
      g_renderer.deviceLost = 1;
      return 0;
    }
    // A loss has been handled above, so any other nonzero result ends the program here.
    reportDirectXError(result, "Reset the device");
    g_renderer.deviceLost = 0;
    g_renderer.currentWindow = &main;
    g_renderer.currentWindowIndex = 0;
    if (!createDeviceObjects(error)) {
      releaseDeviceObjects(false);
      return 0;
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    clearEverything();
    APIDLLpresent();
  }
  return 1;
}
