/*
 * Starts and stops the renderer through g_rendererTable, a table of function pointers.
 * startRenderer fills the table, then calls APIDLLInit and, if there is a window, APIDLLinitCard
 * through it. shutdownRenderer calls APIDLLshutdown from the table and then empties it, so a new
 * start has to fill it again. The window and adapter are globals that outlast a shutdown and serve
 * the next start.
 */
#include "render/renderer_start.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/device_reset.h"
#include "render/device_startup.h"
#include "render/device_textures.h"
#include "render/draw_calls.h"
#include "render/frame_cycle.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/mini3d_state.h"
#include "render/render_windows.h"
#include "render/vertex_types.h"

// 1 from fillRendererTable until clearRendererTable. It is set before any device is created, so it
// speaks for the table and not for the device.
uint8_t rendererReady = 0;
uint32_t rendererAdapter = 0;
// The last window passed to startRenderer, used again when a later start passes null.
HWND rendererWindow = nullptr;

namespace {

// Fixed answers for table entries that have nothing to do here, one for each signature and result
// needed, so that a caller never meets a null pointer there.
int32_t returnZero() { return 0; }
int32_t returnOne() { return 1; }
int32_t returnOneForFlags(uint32_t) { return 1; }
int32_t returnZeroForHandle(int32_t) { return 0; }

// The render window layer's display mode: the screen size (640 by 480 until
// it is known), the colour depth and the windowed flag.
SRenderWindowDesc describeDisplayMode(HWND window) {
  // Width and height fall back separately: a width of 0 with a height of 600 gives 640 by 600.
  return {screenWidth > 0 ? screenWidth : 640, screenHeight > 0 ? screenHeight : 480,
          g_renderColorFormat, displayMode != 0 ? 1 : 0, window};
}

}  // namespace

int32_t clearRendererTable() {
  // entry96 is carried over the reset; the other entries become null, so callers must check them
  // or fill the table first.
  const RendererEntry entry96 = g_rendererTable.entry96;
  g_rendererTable = {};
  g_rendererTable.entry96 = entry96;
  rendererReady = 0;
  g_mini3d.deviceReady = 0;
  return 0;
}

// Writes over the table without clearing it, so an entry set neither here nor by the installers
// below keeps its value. The result is true in every case.
bool fillRendererTable() {
  SRendererTable& table = g_rendererTable;
  table.APIDLLreleaseDevice = APIDLLreleaseDevice;
  table.entry4 = returnZero;
  table.APIDLLenumerateModes = APIDLLenumerateModes;
  table.entry13 = returnZero;
  table.APIDLLsetFillMode = APIDLLsetFillMode;
  table.APIDLLsetCullMode = APIDLLsetCullMode;
  table.APIDLLopenWindow = APIDLLopenWindow;
  table.APIDLLsetViewport = APIDLLsetViewport;
  table.APIDLLpresent = APIDLLpresent;
  // Accepts any clipping flags with 1 and does nothing with them.
  table.APIDLLsetClipping = returnOneForFlags;
  table.APIDLLsetShaderMode = APIDLLsetShaderMode;
  table.APIDLLbeginScene = APIDLLbeginScene;
  table.APIDLLclear = APIDLLclear;
  table.APIDLLInit = APIDLLInit;
  table.APIDLLisSceneManaged = returnZero;
  table.APIDLLinitCard = APIDLLinitCard;
  table.entry60 = returnZero;
  table.APIDLLendScene = APIDLLendScene;
  table.entry65 = returnOne;
  table.APIDLLunlockFrame = APIDLLunlockFrame;
  table.APIDLLlockFrame = APIDLLlockFrame;
  table.APIDLLsetSrcBlend = APIDLLsetSrcBlend;
  table.APIDLLsetDestBlend = APIDLLsetDestBlend;
  table.APIDLLsetAlphaTest = APIDLLsetAlphaTest;
  table.APIDLLsetDepthBias = APIDLLsetDepthBias;
  table.APIDLLsetZCompare = APIDLLsetZCompare;
  table.APIDLLflush = returnOne;
  table.APIDLLsetWorldMatrix = APIDLLsetWorldMatrix;
  table.APIDLLcloseWindow = APIDLLcloseWindow;
  table.APIDLLsetTextureFilter = APIDLLsetTextureFilter;
  table.APIDLLsetTextureAddress = APIDLLsetTextureAddress;
  table.APIDLLshutdown = APIDLLshutdown;
  table.APIDLLtextureNotify = returnZeroForHandle;
  table.APIDLLsetFog = APIDLLsetFog;
  table.APIDLLpolyList = APIDLLpolyList;
  table.APIDLLpolyListBasis = APIDLLpolyListBasis;
  table.APIDLLpolyListBone = APIDLLpolyListBone;
  table.APIDLLpolyListLit = APIDLLpolyListLit;
  table.APIDLLpolyListTL = APIDLLpolyListTL;
  table.APIDLLquadList = APIDLLquadList;
  table.APIDLLdrawLines = APIDLLdrawLines;
  table.APIDLLlineListTL = APIDLLlineListTL;
  table.APIDLLallocVertexBuffer = APIDLLallocVertexBuffer;
  table.APIDLLallocIndexBuffer = APIDLLallocIndexBuffer;
  table.APIDLLfreeVertexBuffer = APIDLLfreeVertexBuffer;
  table.APIDLLfreeIndexBuffer = APIDLLfreeIndexBuffer;
  table.APIDLLsetProjection = APIDLLsetProjection;
  table.APIDLLsetResolution = APIDLLsetResolution;
  table.APIDLLrestoreDevice = APIDLLrestoreDevice;
  table.APIDLLenableClipPlane = APIDLLenableClipPlane;
  table.APIDLLsetAmbientColor = APIDLLsetAmbientColor;
  table.APIDLLsetClipPlane = APIDLLsetClipPlane;
  table.APIDLLsetPointLight = APIDLLsetPointLight;
  table.APIDLLsetAlphaRefValue = APIDLLsetAlphaRefValue;
  table.APIDLLsetLightingMode = APIDLLsetLightingMode;
  table.APIDLLsetTextureTransform = APIDLLsetTextureTransform;
  table.APIDLLsetLightColor = APIDLLsetLightColor;
  table.APIDLLsetColor = APIDLLsetColor;
  table.APIDLLsetVertexShaderConstants = APIDLLsetVertexShaderConstants;
  table.APIDLLsetAlpha = APIDLLsetAlpha;
  table.APIDLLsetShaderConstant = APIDLLsetShaderConstant;
  table.APIDLLsetWaterClipHeight = APIDLLsetWaterClipHeight;
  installDeviceTextureEntries();
  installTextureDeviceHooks();
  installVertexTypeDeclarations();
  mini3d_services::setupRenderTextureEntries();
  // Set last, so that the flag is 1 only after the entries and installers above are done.
  rendererReady = 1;
  return true;
}

// Returns false with the message in error when either step fails; error is left alone on success.
bool startRenderer(HWND window, String* error) {
  if (window != nullptr) {
    rendererWindow = window;
  } else {
    window = rendererWindow;
  }
  fillRendererTable();
  // Starts empty, so that a failure without a message gives an empty error and not stray bytes.
  char buffer[kRendererErrorSize] = "";
  if (g_rendererTable.APIDLLInit(buffer) == 0) {
    *error = buffer;
    return false;
  }
  // With no window now or from an earlier start, only APIDLLInit has run, and that counts as
  // success.
  if (window == nullptr) {
    return true;
  }
  const SRenderWindowDesc desc = describeDisplayMode(window);
  if (g_rendererTable.APIDLLinitCard(rendererAdapter, &desc, buffer) == 0) {
    *error = buffer;
    return false;
  }
  return true;
}

void shutdownRenderer() {
  // Null when the table is empty, so a second shutdown skips the call. The table is cleared
  // afterwards because the pointer comes from it.
  if (g_rendererTable.APIDLLshutdown != nullptr) {
    g_rendererTable.APIDLLshutdown();
  }
  clearRendererTable();
}

// Only stores the number; it takes effect at the next startRenderer that has a window.
int32_t setRendererAdapter(uint32_t adapter) {
  rendererAdapter = adapter;
  return 1;
}

int32_t enumerateRenderCards(SDisplayCardInfo* cards) {
  // Returns 0 and leaves cards untouched until the table is filled.
  if (rendererReady != 1 || g_rendererTable.APIDLLenumerateModes == nullptr) {
    return 0;
  }
  return g_rendererTable.APIDLLenumerateModes(cards);
}
