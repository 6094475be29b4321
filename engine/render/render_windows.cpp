/*
 * Keeps the table of render windows and the single set of master buffers sized for them. Opening
 * or closing a window changes its record first and then, if the size is affected, calls
 * createMasterBuffers, which drops the old set and works the size out again from the records. A
 * failed step goes through failMasterBuffers, which drops whatever was built so far. Records,
 * buffers and master size all live in g_renderer.
 */
#include "render/render_windows.h"

#include <cstdio>

#include "render/device_errors.h"
#include "render/device_startup.h"
#include "sys/win32/window_system.h"

namespace {

// The message is written before the release, because releaseMasterBuffers zeroes the size it
// names. The format must take exactly two ints, width then height.
bool failMasterBuffers(char* error, const char* format) {
  if (error != nullptr) {
    snprintf(error, kRendererErrorSize, format, g_renderer.masterWidth, g_renderer.masterHeight);
  }
  releaseMasterBuffers();
  return false;
}

}  // namespace

int32_t APIDLLopenWindow(const SRenderWindowDesc* desc, char* error) {
  if (g_renderer.windowed == 0 || g_renderer.device == nullptr) {
    return 0;
  }
  int32_t index = 0;
  // A record with width or height 0 is free. The search takes the lowest free one, and starts at 1
  // because record 0 is the main window.
  for (int32_t i = 1; i < kMaxRenderWindows && index == 0; ++i) {
    const SRenderWindowRecord& record = g_renderer.renderWindows[i];
    if (record.width == 0 || record.height == 0) {
      index = i;
    }
  }
  if (index == 0) {
    snprintf(error, kRendererErrorSize, "Too many windows open");
    return 0;
  }
  SRenderWindowRecord& record = g_renderer.renderWindows[index];
  record = {desc->width, desc->height, desc->window};
  // Only growth needs a rebuild: under a 640x480 master, a 320x200 window changes nothing, while
  // 1000x300 leads to 1000x480.
  if (record.width > g_renderer.masterWidth || record.height > g_renderer.masterHeight) {
    if (!createMasterBuffers(error)) {
      // Frees the record again, so that later rebuilds don't count a window that never opened.
      record = {0, 0, nullptr};
      return 0;
    }
  }
  return index;
}

void APIDLLcloseWindow(int32_t index) {
  if (index < 1 || index >= kMaxRenderWindows) {
    return;
  }
  SRenderWindowRecord& record = g_renderer.renderWindows[index];
  // Copied because the size is needed below, after the record is cleared; it must be cleared
  // before the rebuild, which would otherwise still count it.
  const SRenderWindowRecord closed = record;
  record = {0, 0, nullptr};
  if (g_renderer.device != nullptr &&
      (closed.width >= g_renderer.masterWidth || closed.height >= g_renderer.masterHeight)) {
    char scratch[kRendererErrorSize] = "";
    createMasterBuffers(scratch);
  }
}

bool createMasterBuffers(char* error) {
  IRenderDevice* device = g_renderer.device;
  // Must come before the new size is stored, since it sets the size to 0.
  releaseMasterBuffers();
  const SRenderWindowRecord& main = g_renderer.renderWindows[0];
  g_renderer.masterWidth = main.width;
  g_renderer.masterHeight = main.height;
  if (g_renderer.windowed != 0) {
    for (int32_t i = 1; i < kMaxRenderWindows; ++i) {
      const SRenderWindowRecord& record = g_renderer.renderWindows[i];
      if (record.width == 0 || record.height == 0) {
        continue;
      }
      // Each axis has its own maximum, so the master size may match no single window.
      if (record.width > g_renderer.masterWidth) {
        g_renderer.masterWidth = record.width;
      }
      if (record.height > g_renderer.masterHeight) {
        g_renderer.masterHeight = record.height;
      }
    }
  }
  const uint32_t width = static_cast<uint32_t>(g_renderer.masterWidth);
  const uint32_t height = static_cast<uint32_t>(g_renderer.masterHeight);
  SPresentParams& params = g_renderer.presentParams;

  if (g_renderer.windowed != 0) {
    const SRenderWindowRecord master = {g_renderer.masterWidth, g_renderer.masterHeight,
                                        main.window};
    choosePresentParams(master, &params);
    // Set after choosePresentParams so that these three values hold whatever it chose.
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    params.backBufferCount = 1;
    if (failed(device->createAdditionalSwapChain(&params, &g_renderer.masterSwapChain))) {
      g_renderer.masterSwapChain = nullptr;
      return failMasterBuffers(error, "Can't create swap chain at resolution %dx%d");
    }
  }
  if (failed(device->createDepthStencilSurface(width, height, params.autoDepthStencilFormat, 0,
                                               false, &g_renderer.masterDepth))) {
    g_renderer.masterDepth = nullptr;
    return failMasterBuffers(error, "Can't create zbuffer at resolution %dx%d");
  }
  const bool halfFloat = !drawingReducedUnlessChosen(g_renderer.floatMasterBackBuffer);
  // A failed half-float texture is no error: the flag becomes false and the next step tries the
  // back buffer format.
  g_renderer.masterBackBufferHalfFloat =
      halfFloat && !failed(device->createTexture(width, height, 1, kUsageRenderTarget, kFmtA16B16G16R16F,
                                                 kPoolDefault, &g_renderer.masterBackBuffer));
  if (!g_renderer.masterBackBufferHalfFloat &&
      failed(device->createTexture(width, height, 1, kUsageRenderTarget, params.backBufferFormat,
                                   kPoolDefault, &g_renderer.masterBackBuffer))) {
    g_renderer.masterBackBuffer = nullptr;
    return failMasterBuffers(error, "Can't create master back buffer at resolution %dx%d");
  }

  IRenderSurface* level = nullptr;
  reportDirectXError(g_renderer.masterBackBuffer->getSurfaceLevel(0, &level), "set render target");
  reportDirectXError(device->setRenderTarget(0, level), "set render target");
  // getSurfaceLevel hands out a counted reference, as in Direct3D 9. Kept, it would upset the
  // count when the texture is released.
  level->release();
  reportDirectXError(device->setDepthStencilSurface(g_renderer.masterDepth),
                     "set depth stencil surface");
  callMasterBuffersCreated();
  return true;
}

void releaseMasterBuffers() {
  checkedReleaseNoCount(g_renderer.masterSwapChain);
  g_renderer.masterSwapChain = nullptr;
  checkedRelease(g_renderer.masterDepth);
  g_renderer.masterDepth = nullptr;
  checkedRelease(g_renderer.masterBackBuffer);
  g_renderer.masterBackBuffer = nullptr;
  g_renderer.masterWidth = 0;
  g_renderer.masterHeight = 0;
}
