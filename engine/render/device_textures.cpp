/*
 * Keeps the textures and render targets made on the device, and lets callers fill, select and draw
 * into them. Textures are found by handle in g_textures, render targets by index in
 * g_renderTargets, with counts and sizes from renderTargetConfig. Selecting writes a pointer into
 * the slots of g_stateCache without adding a reference, so slots are emptied before their textures
 * are released. A begin call saves the current colour and depth surfaces for its end call, and
 * renderTargetMode tells which kind is current. Callers come in through g_rendererTable, and the
 * texture cache through hooks that look there too.
 */
#include "render/device_textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/core/fatal_error.h"
#include "platform/renderer_table.h"
#include "render/device_errors.h"
#include "render/draw_calls.h"
#include "render/frame_cycle.h"
#include "render/mini3d.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/shader_sets.h"
#include "render/texture_entry.h"
#include "render/texture_format.h"
#include "sys/win32/message_box.h"

// Input of APIDLLallocRenderTargets, but also written by it: when an object of a kind can't be
// created, the kind's count becomes 0, and the begin and select calls then refuse its indices.
SRenderTargetConfig renderTargetConfig = {};
SRenderTargets g_renderTargets = {};

namespace {

// Indexed by handle. Entry 0 stays unused, so that 0 can mean failure. An entry is free when both
// texture pointers are null; a used one holds either a flat texture or a cube texture.
SDeviceTexture g_textures[kDeviceTextureCount] = {};

constexpr int32_t kMaxTextureSide = 4096;

bool isHandle(int32_t handle) { return handle >= 1 && handle < kDeviceTextureCount; }

bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Length of the full mip chain for a power-of-two side, down to a single texel: 256 gives 9
// levels, since 1 << 8 is the first value that reaches 256, and a side of 1 gives 1.
int32_t maxLevelsFor(int32_t side) {
  int32_t levels = 1;
  while ((1 << (levels - 1)) < side) {
    ++levels;
  }
  return levels;
}

// A side never drops below one texel, so in a 64 x 16 texture level 5 is 2 x 1 and not 2 x 0.
uint32_t halved(uint32_t size, uint32_t level) {
  return size >> level > 0 ? size >> level : 1;
}

// The device format of an engine code; false for a code the table refuses.
bool deviceFormatOf(int32_t code, EFormat* format) {
  switch (code) {
    // Paletted texels share the 32-bit device format because expandPaletteWithOpacity turns them
    // into 32-bit colour before they are uploaded.
    case kTexPalettedOpacity:
    case kTex32Bit:
    case kTexCube32Bit:
      *format = kFmtA8R8G8B8;
      return true;
    case kTex4444:
      *format = kFmtA4R4G4B4;
      return true;
    case kTexDxt3:
      *format = kFmtDxt3;
      return true;
    case kTexDxt1:
      *format = kFmtDxt1;
      return true;
    case kTexFloat16:
      *format = kFmtA16B16G16R16F;
      return true;
    case kTexXYNormal:
      *format = kFmtA8L8;
      return true;
    case kTexDxt5:
      *format = kFmtDxt5;
      return true;
    default:
      return false;
  }
}

// Bytes of one row and number of rows of a level (block rows for DXT).
bool levelLayout(uint32_t code, uint32_t width, uint32_t height, uint32_t* rowBytes,
                 uint32_t* rows) {
  // kTex4444 has no layout here, so such a texture is filled through APIDLLsetTexturePixels, which
  // works out its own row size.
  switch (code) {
    case kTex32Bit:
    case kTexCube32Bit:
      *rowBytes = width * 4;
      *rows = height;
      return true;
    case kTexFloat16:
      *rowBytes = width * 8;
      *rows = height;
      return true;
    case kTexXYNormal:
      *rowBytes = width * 2;
      *rows = height;
      return true;
    // DXT stores blocks of 4 x 4 texels, 8 bytes each for DXT1 and 16 for DXT3 and DXT5. A 256 x
    // 64 DXT1 level has rows of 64 * 8 = 512 bytes and 16 block rows. Levels smaller than a block
    // still take one whole block, hence the minimum of 1 in both directions.
    case kTexDxt1:
    case kTexDxt3:
    case kTexDxt5:
      *rowBytes = (width / 4 > 1 ? width / 4 : 1) * (code == kTexDxt1 ? 8u : 16u);
      *rows = height / 4 > 1 ? height / 4 : 1;
      return true;
    default:
      return false;
  }
}

// Copies row by row because the device's pitch may be larger than the packed source row; one
// single copy would then shear the image. For DXT formats a row is a row of blocks.
void copyRows(const SLockedRect& locked, const uint8_t* source, uint32_t rowBytes, uint32_t rows) {
  auto* out = static_cast<uint8_t*>(locked.bits);
  for (uint32_t row = 0; row < rows; ++row) {
    std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(locked.pitch),
                source + static_cast<size_t>(row) * rowBytes, rowBytes);
  }
}

// A format-2 entry's levels as 32-bit texels: the palette gives the colour of
// each index, the opacity plane the alpha.
std::vector<uint8_t> expandPaletteWithOpacity(const STextureEntry& entry, uint32_t levels) {
  // Counts the texels of all levels, which lie one after the other in the source. A 4 x 4 image
  // with 3 levels has 16 + 4 + 1 = 21 texels and needs 84 bytes. The pixel plane, and the opacity
  // plane if there is one, must hold that many entries.
  size_t texels = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    texels += static_cast<size_t>(halved(static_cast<uint32_t>(entry.width), level)) *
              halved(static_cast<uint32_t>(entry.height), level);
  }
  std::vector<uint8_t> out(texels * 4);
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t index = entry.pixels[i];
    const uint8_t* rgb = entry.palette + 3 * index;
    // The palette holds red, green, blue, while A8R8G8B8 lies in memory as blue, green, red,
    // alpha, so the colour bytes are swapped. Without an opacity plane the texel is opaque.
    out[4 * i + 0] = rgb[2];
    out[4 * i + 1] = rgb[1];
    out[4 * i + 2] = rgb[0];
    out[4 * i + 3] = entry.plane2 != nullptr ? entry.plane2[i] : 255;
  }
  return out;
}

// Empties every texture slot that holds texture and unbinds it from every
// sampler holding it.
void takeOutOfSlots(IRenderBaseTexture* texture) {
  // The loop takes each slot by reference to the pointer, so the assignment empties the slot
  // itself. A texture may sit in several slots and samplers at once, which is why neither loop
  // stops at the first match.
  SRenderStateCache& cache = g_stateCache;
  for (IRenderBaseTexture*& slot : cache.slotTextures) {
    if (slot == texture) {
      slot = nullptr;
    }
  }
  for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
    if (cache.boundTextures[sampler] == texture) {
      if (g_renderer.device != nullptr) {
        g_renderer.device->setTexture(sampler, nullptr);
      }
      // The record has to follow the device: a texture still noted as bound could be taken as
      // bound later, although its sampler is empty.
      cache.boundTextures[sampler] = nullptr;
    }
  }
}

// Empties every texture slot and sampler before device textures go. The
// texture cache's stage record goes with them: it names cache slots as bound
// to stages, and a slot whose device texture is freed here (a closed or lost
// device frees them behind the cache's back) must bind again on its next
// selection rather than be taken as bound.
void emptyAllSlots() {
  clearTextureStageRecord();
  SRenderStateCache& cache = g_stateCache;
  std::memset(cache.slotTextures, 0, sizeof(cache.slotTextures));
  // Direct3D keeps a reference to a bound texture, so the samplers are cleared before the caller
  // releases it. Without a device just the records are emptied.
  if (g_renderer.device != nullptr) {
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
      g_renderer.device->setTexture(sampler, nullptr);
    }
  }
  std::memset(cache.boundTextures, 0, sizeof(cache.boundTextures));
}

// Nulls the caller's own pointer, which is passed by reference. A null entry is what marks a table
// place as free or a target as absent, so a released pointer must not stay behind.
template <class T>
void releaseObject(T*& object) {
  checkedRelease(object);
  object = nullptr;
}

// The counts index fixed-size arrays in both renderTargetConfig and g_renderTargets, so one out of
// range is fatal before a loop can run past their ends.
void checkCount(int32_t count, int32_t room, const char* kind) {
  if (count < 0 || count > room) {
    FATAL_ERROR("APIDLLallocRenderTargets - %d %s (room for %d)", count, kind, room);
  }
}

// Codes outside 1 to 4, with 0 among them, give the plain 32-bit format.
EFormat renderTextureFormat(int32_t code) {
  switch (code) {
    case 1:
      return kFmtA16B16G16R16F;
    case 2:
      return kFmtR32F;
    case 3:
      return kFmtA32B32G32R32F;
    case 4:
      return kFmtR5G6B5;
    default:
      return kFmtA8R8G8B8;
  }
}

// Setting the count to 0 also ends the caller's loop, which tests the same field on each pass. If
// the second of three shadow maps fails, the third is not tried. The first stays in its table
// until APIDLLfreeRenderTargets, which walks whole tables and does not look at the counts.
void failedKind(const char* text, const char* title, int32_t* count) {
  messageBox(text, title, MB_OK);
  *count = 0;
}

// One depth surface serves all targets of a kind, so the caller passes the largest width and
// height among them. Nothing is created for a kind with no targets, and *out then keeps its value,
// which is null after APIDLLfreeRenderTargets.
void makeDepth(int32_t count, uint32_t width, uint32_t height, IRenderSurface** out,
               const char* doing) {
  if (count <= 0 || width == 0 || height == 0) {
    return;
  }
  reportDirectXError(g_renderer.device->createDepthStencilSurface(
                         width, height, g_renderer.presentParams.autoDepthStencilFormat, 0, true,
                         out),
                     doing);
}

// The references a begin saved; a begin without its end leaves them behind,
// and the next begin lets them go.
void releaseSaved() {
  if (g_renderTargets.savedRenderTarget != nullptr) {
    g_renderTargets.savedRenderTarget->release();
    g_renderTargets.savedRenderTarget = nullptr;
  }
  if (g_renderTargets.savedDepth != nullptr) {
    g_renderTargets.savedDepth->release();
    g_renderTargets.savedDepth = nullptr;
  }
}

// Points drawing at a level-0 surface and the kind's depth surface, saving
// what was current.
void beginTarget(IRenderBaseTexture* texture, IRenderSurface* surface, IRenderSurface* depth,
                 const char* doing, uint32_t mode) {
  IRenderDevice* device = g_renderer.device;
  // A texture can't be read and drawn into at the same time, so it leaves the slots and samplers
  // before it becomes the target.
  takeOutOfSlots(texture);
  // Must come before the two get calls, which overwrite the saved pointers; references left from
  // an earlier begin would otherwise be lost and never released.
  releaseSaved();
  device->getRenderTarget(0, &g_renderTargets.savedRenderTarget);
  device->getDepthStencilSurface(&g_renderTargets.savedDepth);
  reportDirectXError(device->setRenderTarget(0, surface), doing);
  // Drops the reference the caller got when it fetched the surface. The device holds its own one
  // while the surface is the target, so callers must not use or release it after this call.
  surface->release();
  reportDirectXError(device->setDepthStencilSurface(depth), "set depth stencil surface");
  g_renderer.renderTargetMode = mode;
}

void endTarget() {
  IRenderDevice* device = g_renderer.device;
  if (g_renderTargets.savedRenderTarget != nullptr) {
    reportDirectXError(device->setRenderTarget(0, g_renderTargets.savedRenderTarget),
                       "set render target");
  }
  // A null savedDepth is passed on as it is: when no depth surface was current at the begin, none
  // is current after the end.
  reportDirectXError(device->setDepthStencilSurface(g_renderTargets.savedDepth),
                     "set depth stencil surface");
  releaseSaved();
  g_renderer.renderTargetMode = 0;
}

// Begins drawing into level 0 of a texture of a kind's table; 0 for an index
// outside the kind's count or an empty entry.
int32_t beginTextureTarget(IRenderTexture* const* table, int32_t count, int32_t index, IRenderSurface* depth,
                           const char* doing, uint32_t mode) {
  // Refused before anything is touched, so after a 0 the earlier target is still current and no
  // end call is needed.
  if (index < 0 || index >= count || table[index] == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  IRenderTexture* texture = table[index];
  IRenderSurface* surface = nullptr;
  reportDirectXError(texture->getSurfaceLevel(0, &surface), doing);
  beginTarget(texture, surface, depth, doing, mode);
  return 1;
}

// Ends drawing into a target when the current mode is the kind's.
int32_t endTextureTarget(uint32_t mode) {
  // An end without its begin, or one for another kind, changes nothing and still returns 1. The
  // modes are 1 for render textures, 3 for shadow maps and 4 for shadow cube maps.
  if (g_renderer.renderTargetMode != mode) {
    return 1;
  }
  CRenderLockScope lock;
  endTarget();
  return 1;
}

}  // namespace

// Points into the table, so what it shows changes when the handle is freed or used again. A valid
// handle that is not in use gives an empty record, not null.
const SDeviceTexture* deviceTextureRecord(int32_t handle) {
  return isHandle(handle) ? &g_textures[handle] : nullptr;
}

// Takes the first free handle, copies the request into its record, checks format and size, then
// creates the texture. In request, word 0 is the format code, words 1 and 2 are width and height,
// and word 4 counts the mip levels beyond the first. Returns 0 when all handles are taken, the
// code is unknown or the device refuses; sizes and level counts out of range are fatal.
int32_t APIDLLallocTexture(const int32_t* request, int32_t unused) {
  (void)unused;
  // The nested APIDLLfreeTexture takes the same lock again, so it has to be one that its holder
  // may take twice.
  CRenderLockScope lock;
  int32_t handle = 1;
  while (handle < kDeviceTextureCount &&
         (g_textures[handle].texture != nullptr || g_textures[handle].cubeTexture != nullptr)) {
    ++handle;
  }
  if (handle >= kDeviceTextureCount) {
    return 0;
  }
  APIDLLfreeTexture(handle);
  SDeviceTexture& record = g_textures[handle];
  std::memcpy(&record, request, sizeof(uint32_t) * 7);
  const int32_t code = request[0];
  // These codes are stopped with a fatal error, while other codes that deviceFormatOf doesn't know
  // just give back 0.
  if (code == kTexPaletted24 || code == kTexPaletted32 || code == 16) {
    FATAL_ERROR("Invalid format");
  }
  EFormat format = kFmtUnknown;
  if (!deviceFormatOf(code, &format)) {
    // The request has already been copied into the record, so each way out with 0 clears it again.
    record = {};
    return 0;
  }
  // From here on record.format describes the uploaded texels, not the source: a paletted image is
  // expanded before upload, and levelLayout has no case for the paletted code.
  if (code == kTexPalettedOpacity || code == kTex32Bit) {
    record.format = g_renderer.defaultTextureFormat != 0 ? g_renderer.defaultTextureFormat : 3;
  }
  const int32_t width = request[1];
  const int32_t height = request[2];
  record.width16 = static_cast<int16_t>(width);
  record.height16 = static_cast<int16_t>(height);
  record.levels = record.extraLevels + 1;
  record.deviceFormat = format;
  // The smaller side limits the level count: 256 x 64 may have up to 7 levels, the last one being
  // 4 x 1.
  const int32_t smaller = width < height ? width : height;
  const int32_t larger = width < height ? height : width;
  if (!isPowerOfTwo(smaller) || smaller > kMaxTextureSide || larger > kMaxTextureSide) {
    FATAL_ERROR("Unknown texture size : %d x %d", width, height);
  }
  const int32_t levels = request[4] + 1;
  if (levels < 1 || levels > maxLevelsFor(smaller)) {
    FATAL_ERROR("Invalid mip level count : %d", levels);
  }
  IRenderDevice* device = g_renderer.device;
  // Starts as a failure, so that without a device the code below takes the same way out as a
  // refused creation.
  HRESULT result = kErrInvalidCall;
  if (device != nullptr) {
    if (code == kTexCube32Bit) {
      // Cube faces are square, so just the width is passed. Both kinds go into the managed pool,
      // whose contents Direct3D keeps in system memory and restores after a device reset.
      result = device->createCubeTexture(static_cast<uint32_t>(width), record.levels, 0,
                                         kFmtA8R8G8B8, kPoolManaged, &record.cubeTexture);
    } else {
      result = device->createTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                     record.levels, 0, format, kPoolManaged, &record.texture);
    }
  }
  if (!failed(result)) {
    return handle;
  }
  // The format is asked about just to report why creation failed; the outcome is 0 either way.
  if (g_renderer.d3d != nullptr) {
    reportDirectXError(g_renderer.d3d->checkDeviceFormat(0, kFmtX8R8G8B8, 0, kResTexture, format),
                       "Allocate texture");
  }
  record = {};
  return 0;
}

// Freeing a handle that is valid but unused succeeds, which lets APIDLLallocTexture and
// APIDLLfreeAllResources call it without a check first.
int32_t APIDLLfreeTexture(int32_t handle) {
  if (!isHandle(handle)) {
    return 0;
  }
  CRenderLockScope lock;
  SDeviceTexture& record = g_textures[handle];
  if (record.texture == nullptr && record.cubeTexture == nullptr) {
    record = {};
    return 1;
  }
  // Empties all slots and samplers, not just those with this texture, so textures still wanted
  // have to be selected again after a free.
  emptyAllSlots();
  if (record.texture != nullptr) {
    releaseObject(record.texture);
  } else {
    releaseObject(record.cubeTexture);
  }
  record = {};
  return 1;
}

// Fills level 0 alone, from tightly packed rows of width * 4 or width * 2 bytes. Cube textures and
// other formats give 0, and further levels keep what they had.
int32_t APIDLLsetTexturePixels(int32_t handle, const void* pixels) {
  if (!isHandle(handle) || g_textures[handle].texture == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  SDeviceTexture& record = g_textures[handle];
  uint32_t bytesPerTexel = 0;
  if (record.format == kTex32Bit) {
    bytesPerTexel = 4;
  } else if (record.format == kTex4444) {
    bytesPerTexel = 2;
  } else {
    return 0;
  }
  IRenderSurface* surface = nullptr;
  reportDirectXError(record.texture->getSurfaceLevel(0, &surface), "Unable to lock final texture");
  const SRect rect = {0, 0, static_cast<int32_t>(record.width), static_cast<int32_t>(record.height)};
  SLockedRect locked = {};
  if (failed(surface->lockRect(&locked, &rect, kLockDiscard))) {
    FATAL_ERROR("Unable to lock final texture");
  }
  copyRows(locked, static_cast<const uint8_t*>(pixels), record.width * bytesPerTexel,
           record.height);
  if (failed(surface->unlockRect())) {
    FATAL_ERROR("Unable to unlock texture level");
  }
  // Balances getSurfaceLevel, which hands out a surface with a reference added.
  surface->release();
  return 1;
}

// Fills every level, and for a cube every face, from one packed image. The source is read with the
// sizes and level count of the record, so it must have been made for the same dimensions as the
// allocation request. A paletted source is expanded to 32 bits first and needs its palette.
int32_t APIDLLsetTextureImage(int32_t handle, const STextureEntry* source) {
  if (!isHandle(handle) || source == nullptr || source->pixels == nullptr) {
    return 0;
  }
  SDeviceTexture& record = g_textures[handle];
  if (record.texture == nullptr && record.cubeTexture == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  std::vector<uint8_t> expanded;
  const uint8_t* image = source->pixels;
  if (source->format == kTexPalettedOpacity) {
    if (source->palette == nullptr) {
      return 0;
    }
    expanded = expandPaletteWithOpacity(*source, record.levels);
    image = expanded.data();
  }
  uint32_t rowBytes = 0;
  uint32_t rows = 0;
  // Tested once before the loop, so that the call for each level can go without a check of its
  // result.
  if (!levelLayout(record.format, record.width, record.height, &rowBytes, &rows)) {
    FATAL_ERROR("Invalid texture type");
  }
  for (uint32_t level = 0; level < record.levels; ++level) {
    const uint32_t width = halved(record.width, level);
    const uint32_t height = halved(record.height, level);
    levelLayout(record.format, width, height, &rowBytes, &rows);
    const uint32_t faces = record.cubeTexture != nullptr ? 6 : 1;
    // The source order is all six faces of level 0, then all six of level 1, and so on; image
    // moves on by one face at a time. A flat texture counts as having one face.
    for (uint32_t face = 0; face < faces; ++face) {
      SLockedRect locked = {};
      HRESULT result = kResultOk;
      if (record.cubeTexture != nullptr) {
        result = record.cubeTexture->lockRect(static_cast<ECubeFace>(face), level, &locked,
                                              nullptr, kLockNoSysLock);
        if (failed(result)) {
          FATAL_ERROR("Can't get surface face/level on cube texture");
        }
      } else if (failed(record.texture->lockRect(level, &locked, nullptr, kLockNoSysLock))) {
        FATAL_ERROR("Unable to lock final texture");
      }
      copyRows(locked, image, rowBytes, rows);
      image += static_cast<size_t>(rowBytes) * rows;
      result = record.cubeTexture != nullptr
                   ? record.cubeTexture->unlockRect(static_cast<ECubeFace>(face), level)
                   : record.texture->unlockRect(level);
      if (failed(result)) {
        FATAL_ERROR("Unable to unlock texture level");
      }
    }
  }
  return 1;
}

// Changes the slot table alone and makes no device call. A valid handle without a texture empties
// the slot. The pointer carries no reference, which is why freeing has to go through
// emptyAllSlots.
int32_t APIDLLselectTexture(int32_t handle, int32_t slot) {
  if (!isHandle(handle) || slot < 0 || slot >= kTextureSlots) {
    return 0;
  }
  const SDeviceTexture& record = g_textures[handle];
  g_stateCache.slotTextures[slot] =
      record.texture != nullptr ? static_cast<IRenderBaseTexture*>(record.texture)
                                : static_cast<IRenderBaseTexture*>(record.cubeTexture);
  return 1;
}

int32_t APIDLLfreeAllResources() {
  CRenderLockScope lock;
  for (int32_t handle = 1; handle < kDeviceTextureCount; ++handle) {
    APIDLLfreeTexture(handle);
  }
  // Needed even after the loop: if no handle was in use, nothing has emptied the slots yet, and
  // they may still hold render targets. The render targets themselves are not released here.
  emptyAllSlots();
  freeAutoGenShaders();
  return 1;
}

// Releases the old targets, then creates those renderTargetConfig asks for. Colour textures come
// first and depth surfaces after them, because a failed kind has its count set to 0 by then and so
// gets no depth surface. Returns 0 just when there is no device; a failed kind shows a message and
// the others go on.
int32_t APIDLLallocRenderTargets() {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    return 0;
  }
  APIDLLfreeRenderTargets();
  CRenderLockScope lock;
  SRenderTargetConfig& config = renderTargetConfig;
  SRenderTargets& targets = g_renderTargets;
  checkCount(config.renderTextureCount, kMaxRenderTextures, "render textures");
  checkCount(config.renderCubeMapCount, kMaxRenderTargetsPerKind, "render cube maps");
  checkCount(config.shadowMapCount, kMaxRenderTargetsPerKind, "shadow maps");
  checkCount(config.shadowCubeMapCount, kMaxRenderTargetsPerKind, "shadow cube maps");
  checkCount(config.dynamicTextureCount, kMaxRenderTargetsPerKind, "dynamic textures");
  checkCount(config.volumeTextureCount, kMaxRenderTargetsPerKind, "volume textures");
  EFormat backFormat = g_renderer.presentParams.backBufferFormat;
  if (backFormat == kFmtUnknown) {
    backFormat = kFmtA8R8G8B8;
  }
  // These are default-pool objects, which Direct3D wants released before a device reset, unlike
  // the managed textures in g_textures.
  for (int32_t i = 0; i < config.renderCubeMapCount; ++i) {
    if (failed(device->createCubeTexture(static_cast<uint32_t>(config.renderCubeMapEdge[i]), 1,
                                         kUsageRenderTarget, backFormat, kPoolDefault,
                                         &targets.renderCubeMaps[i]))) {
      failedKind("No cube map support detected", "DX8 Error", &config.renderCubeMapCount);
    }
  }
  for (int32_t i = 0; i < config.renderTextureCount; ++i) {
    if (failed(device->createTexture(static_cast<uint32_t>(config.renderTextureSize[i][0]),
                                     static_cast<uint32_t>(config.renderTextureSize[i][1]), 1,
                                     kUsageRenderTarget,
                                     renderTextureFormat(config.renderTextureFormat[i]),
                                     kPoolDefault, &targets.renderTextures[i]))) {
      failedKind("Cannot create texture render target(s)", "DX9 Error",
                 &config.renderTextureCount);
    }
  }
  for (int32_t i = 0; i < config.shadowMapCount; ++i) {
    if (failed(device->createTexture(static_cast<uint32_t>(config.shadowMapSize[i][0]),
                                     static_cast<uint32_t>(config.shadowMapSize[i][1]), 1,
                                     kUsageRenderTarget, kFmtR32F, kPoolDefault,
                                     &targets.shadowMaps[i]))) {
      failedKind("Cannot create texture render target(s)", "DX9 Error", &config.shadowMapCount);
    }
  }
  for (int32_t i = 0; i < config.shadowCubeMapCount; ++i) {
    if (failed(device->createCubeTexture(static_cast<uint32_t>(config.shadowCubeMapEdge[i]), 1,
                                         kUsageRenderTarget, kFmtR32F, kPoolDefault,
                                         &targets.shadowCubeMaps[i]))) {
      failedKind("Cannot allocate shadow cube map", "DX9 Error", &config.shadowCubeMapCount);
    }
  }
  // Dynamic usage is asked for just where the card's caps offer it; elsewhere the textures are
  // made without it.
  const uint32_t dynamicUsage =
      (g_renderer.deviceCaps.caps2 & kCaps2DynamicTextures) != 0 ? uint32_t{kUsageDynamic} : 0u;
  for (int32_t i = 0; i < config.dynamicTextureCount; ++i) {
    if (failed(device->createTexture(static_cast<uint32_t>(config.dynamicTextureSize[i][0]),
                                     static_cast<uint32_t>(config.dynamicTextureSize[i][1]), 1,
                                     dynamicUsage, kFmtA8R8G8B8, kPoolDefault,
                                     &targets.dynamicTextures[i]))) {
      failedKind("Cannot create dynamic textures", "DX8 Error", &config.dynamicTextureCount);
    }
  }
  uint32_t width = 0;
  uint32_t height = 0;
  // Direct3D needs a depth surface at least as large as the target in both directions, so width
  // and height are maximised separately: targets of 1024 x 128 and 256 x 512 share one of 1024 x
  // 512.
  for (int32_t i = 0; i < config.renderTextureCount; ++i) {
    width = std::max(width, static_cast<uint32_t>(config.renderTextureSize[i][0]));
    height = std::max(height, static_cast<uint32_t>(config.renderTextureSize[i][1]));
  }
  makeDepth(config.renderTextureCount, width, height, &targets.renderTextureDepth,
            "Can't create render texture ZB");
  uint32_t edge = 0;
  for (int32_t i = 0; i < config.renderCubeMapCount; ++i) {
    edge = std::max(edge, static_cast<uint32_t>(config.renderCubeMapEdge[i]));
  }
  makeDepth(config.renderCubeMapCount, edge, edge, &targets.renderCubeMapDepth,
            "Can't create cube texture ZB");
  // Set back to 0, or the shadow maps' depth surface would grow to the size of the render
  // textures.
  width = height = 0;
  for (int32_t i = 0; i < config.shadowMapCount; ++i) {
    width = std::max(width, static_cast<uint32_t>(config.shadowMapSize[i][0]));
    height = std::max(height, static_cast<uint32_t>(config.shadowMapSize[i][1]));
  }
  makeDepth(config.shadowMapCount, width, height, &targets.shadowMapDepth,
            "Can't create shadow map ZB");
  edge = 0;
  for (int32_t i = 0; i < config.shadowCubeMapCount; ++i) {
    edge = std::max(edge, static_cast<uint32_t>(config.shadowCubeMapEdge[i]));
  }
  makeDepth(config.shadowCubeMapCount, edge, edge, &targets.shadowCubeMapDepth,
            "Can't create shadow map ZB");
  for (int32_t i = 0; i < config.volumeTextureCount; ++i) {
    const int32_t* size = config.volumeTextureSize[i];
    reportDirectXError(device->createVolumeTexture(
                           static_cast<uint32_t>(size[0]), static_cast<uint32_t>(size[1]),
                           static_cast<uint32_t>(size[2]), 1, kUsageDynamic, kFmtR32F,
                           kPoolDefault, &targets.volumeTextures[i]),
                       "Can't create volume texture");
  }
  return 1;
}

int32_t APIDLLfreeRenderTargets() {
  CRenderLockScope lock;
  // The slots may point at the targets about to go, so they are emptied first.
  emptyAllSlots();
  SRenderTargets& targets = g_renderTargets;
  for (IRenderTexture*& texture : targets.renderTextures) {
    releaseObject(texture);
  }
  for (IRenderCubeTexture*& texture : targets.renderCubeMaps) {
    releaseObject(texture);
  }
  for (IRenderTexture*& texture : targets.shadowMaps) {
    releaseObject(texture);
  }
  for (IRenderCubeTexture*& texture : targets.shadowCubeMaps) {
    releaseObject(texture);
  }
  for (IRenderTexture*& texture : targets.dynamicTextures) {
    releaseObject(texture);
  }
  for (IRenderVolumeTexture*& texture : targets.volumeTextures) {
    releaseObject(texture);
  }
  // Surfaces saved by a begin without its end would otherwise keep their references past this
  // point.
  releaseSaved();
  releaseObject(targets.renderTextureDepth);
  releaseObject(targets.renderCubeMapDepth);
  releaseObject(targets.shadowMapDepth);
  releaseObject(targets.shadowCubeMapDepth);
  return 1;
}

int32_t APIDLLbeginRenderToTexture(int32_t index, int32_t unused) {
  (void)unused;
  return beginTextureTarget(g_renderTargets.renderTextures, renderTargetConfig.renderTextureCount, index,
                            g_renderTargets.renderTextureDepth, "set render target", 1);
}

int32_t APIDLLendRenderToTexture() { return endTextureTarget(1); }

int32_t APIDLLendRenderCubeFace() {
  g_renderer.renderTargetMode = 0;
  return 1;
}

int32_t APIDLLbeginShadowMapRender(int32_t index) {
  return beginTextureTarget(g_renderTargets.shadowMaps, renderTargetConfig.shadowMapCount, index,
                            g_renderTargets.shadowMapDepth, "set shadow map render target", 3);
}

int32_t APIDLLendShadowMapRender() { return endTextureTarget(3); }

int32_t APIDLLbeginShadowCubeRender(int32_t index, int32_t face) {
  // The bounds are tested before the table entry is read, so an index out of range never reaches
  // the array.
  if (index < 0 || index >= renderTargetConfig.shadowCubeMapCount || face < 0 || face > 5 ||
      g_renderTargets.shadowCubeMaps[index] == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  IRenderCubeTexture* texture = g_renderTargets.shadowCubeMaps[index];
  IRenderSurface* surface = nullptr;
  reportDirectXError(texture->getCubeMapSurface(static_cast<ECubeFace>(face), 0, &surface),
                     "set shadow map render target");
  beginTarget(texture, surface, g_renderTargets.shadowCubeMapDepth,
              "set shadow map render target", 4);
  return 1;
}

int32_t APIDLLendShadowCubeRender() {
  // Mode 0 means that no target is current, so there is nothing to restore.
  if (g_renderer.renderTargetMode == 0) {
    return 1;
  }
  CRenderLockScope lock;
  endTarget();
  return 1;
}

// Like APIDLLselectTexture, this writes the slot alone and adds no reference. The same goes for
// the other select calls below, and their pointers are taken out again by emptyAllSlots when the
// targets are freed.
int32_t APIDLLselectRenderTexture(int32_t index, int32_t slot) {
  if (index < 0 || index >= renderTargetConfig.renderTextureCount || slot < 0 ||
      slot >= kTextureSlots) {
    return 0;
  }
  g_stateCache.slotTextures[slot] = g_renderTargets.renderTextures[index];
  return 1;
}

int32_t APIDLLselectRenderCubeMap(int32_t index, int32_t slot) {
  if (index < 0 || index >= renderTargetConfig.renderCubeMapCount || slot < 0 ||
      slot >= kTextureSlots) {
    return 0;
  }
  g_stateCache.slotTextures[slot] = g_renderTargets.renderCubeMaps[index];
  return 1;
}

int32_t APIDLLselectShadowMap(int32_t index, int32_t slot) {
  if (index < 0 || index >= renderTargetConfig.shadowMapCount || slot < 0 ||
      slot >= kTextureSlots) {
    return 0;
  }
  g_stateCache.slotTextures[slot] = g_renderTargets.shadowMaps[index];
  APIDLLsetTextureAddress(3, slot);
  return 1;
}

// Has no slot parameter: the shadow cube map goes into slot 15, and a texture selected there
// before is replaced.
int32_t APIDLLselectShadowCubeMap(int32_t index) {
  if (index < 0 || index >= renderTargetConfig.shadowCubeMapCount) {
    return 0;
  }
  g_stateCache.slotTextures[15] = g_renderTargets.shadowCubeMaps[index];
  APIDLLsetTextureAddress(7, 15);
  return 1;
}

// Gives out the table's own pointer without adding a reference, so it is valid until the targets
// are freed or allocated again.
IRenderTexture* APIDLLgetShadowMapTexture(int32_t index) {
  if (index < 0 || index >= renderTargetConfig.shadowMapCount) {
    return nullptr;
  }
  return g_renderTargets.shadowMaps[index];
}

namespace {

// The transformed vertex of the copy quad: screen position, 1 / w, two
// colours and one texture coordinate pair.
struct SCopyVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// The vertices are handed to the draw entry as raw memory, so the size must stay 4 * 4 + 2 * 4 + 2
// * 4 = 32 bytes without padding.
static_assert(sizeof(SCopyVertex) == 32);

}  // namespace

// Draws the rectangle left, top, right, bottom of the master back buffer, in pixels, over the
// whole of a render texture. It opens a scene of its own, so it has to be called outside one. Slot
// 0, the viewport, shader mode, texture transform and cull mode are saved on the way in and put
// back on the way out.
int32_t APIDLLcopyBackBufferToTexture(int32_t index, float left, float top, float right,
                                      float bottom, uint32_t shaderMode) {
  if (g_renderer.sceneOpen != 0) {
    FATAL_ERROR("Scene is open. Can't copy back buffer to render texture.");
  }
  // With index, count and table entry checked here, the begin call below can't refuse, and its
  // result is left unread.
  if (index < 0 || index >= renderTargetConfig.renderTextureCount ||
      g_renderTargets.renderTextures[index] == nullptr ||
      g_rendererTable.APIDLLpolyListTL == nullptr || g_renderer.masterBackBuffer == nullptr) {
    return 0;
  }
  CRenderLockScope lock;
  SRenderStateCache& cache = g_stateCache;
  // Saved before the begin call, which empties each slot holding the target. If slot 0 held the
  // target itself, it still gets it back at the end.
  IRenderBaseTexture* const slot0 = cache.slotTextures[0];
  const uint32_t address0 = cache.slotAddressFlags[0];
  cache.slotTextures[0] = g_renderer.masterBackBuffer;
  APIDLLbeginRenderToTexture(index, 0);
  CMini3D::beginScene();
  // Must be read before APIDLLsetViewport sets the one for the target.
  const SViewport viewport = g_renderer.cachedViewport;
  SSurfaceDesc desc = {};
  g_renderTargets.renderTextures[index]->getLevelDesc(0, &desc);
  APIDLLsetViewport(0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height));
  float transform[8];
  getTextureTransform(0, transform);
  const uint32_t savedMode = cache.shaderMode;
  APIDLLsetShaderMode(shaderMode);
  APIDLLsetTextureTransform(0, nullptr);
  APIDLLsetTextureAddress(3, 0);

  // The master back buffer is larger than the window in windowed mode: its
  // own size turns pixels into texture coordinates.
  const float width = static_cast<float>(g_renderer.masterWidth);
  // With a master buffer 1024 wide, a right edge of 640 gives u1 = 640 / 1024 = 0.625.
  const float height = static_cast<float>(g_renderer.masterHeight);
  // Direct3D 9 puts pixel centres at whole coordinates, so the quad runs from -0.5 to size - 0.5,
  // for example to 255.5 for a width of 256. This lines texels up with pixels; without the shift a
  // copy of equal size would be blurred by filtering.
  const float x1 = static_cast<float>(desc.width) - 0.5f;
  const float y1 = static_cast<float>(desc.height) - 0.5f;
  const float u0 = left / width;
  const float v0 = top / height;
  const float u1 = right / width;
  const float v1 = bottom / height;
  const SCopyVertex vertices[4] = {
      {-0.5f, -0.5f, 1.0f, 1.0f, 0xFFFFFFFF, 0, u0, v0},
      {x1, -0.5f, 1.0f, 1.0f, 0xFFFFFFFF, 0, u1, v0},
      {x1, y1, 1.0f, 1.0f, 0xFFFFFFFF, 0, u1, v1},
      {-0.5f, y1, 1.0f, 1.0f, 0xFFFFFFFF, 0, u0, v1},
  };
  // Bound afresh: the cache may remember the master buffer as bound while the
  // sampler was given another texture since.
  cache.boundTextures[0] = nullptr;
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // The copy must neither be hidden by depth values nor write any, and fog must not tint it.
  const uint32_t flags =
      g_mini3d.renderFlags & ~(kDrawFlagDepthTest | kDrawFlagDepthWrite | kDrawFlagFog);
  // Culling is turned off so that the quad is drawn whatever cull mode the caller had set.
  const uint32_t cullMode = cache.renderStateShadow[kRsCullMode];
  setCachedRenderState(kRsCullMode, kCullNone);
  g_rendererTable.APIDLLpolyListTL(vertices, 4, indices, 2, flags);
  setCachedRenderState(kRsCullMode, cullMode);

  APIDLLsetShaderMode(savedMode);
  APIDLLsetTextureTransform(0, transform);
  CMini3D::endScene();
  // Follows endScene, the reverse of the order at the start, and brings back the target that was
  // current before the copy.
  APIDLLendRenderToTexture();
  cache.slotTextures[0] = slot0;
  APIDLLsetTextureAddress(address0, 0);
  // A width of 0 means that no viewport had been set when the copy began, so there is none to put
  // back.
  if (viewport.width > 0) {
    APIDLLsetViewport(static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                      static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height));
  }
  return 1;
}

// Until this has run the hooks below find empty entries and act as if there were no device.
// APIDLLcopyBackBufferToTexture also depends on the table, as it draws through the
// APIDLLpolyListTL entry, which is not set here.
void installDeviceTextureEntries() {
  SRendererTable& table = g_rendererTable;
  table.APIDLLallocTexture = APIDLLallocTexture;
  table.APIDLLfreeTexture = APIDLLfreeTexture;
  table.APIDLLsetTexturePixels = APIDLLsetTexturePixels;
  table.APIDLLsetTextureImage = APIDLLsetTextureImage;
  table.APIDLLselectTexture = APIDLLselectTexture;
  table.APIDLLfreeAllResources = APIDLLfreeAllResources;
  table.APIDLLallocRenderTargets = APIDLLallocRenderTargets;
  table.APIDLLfreeRenderTargets = APIDLLfreeRenderTargets;
  table.APIDLLbeginRenderToTexture = APIDLLbeginRenderToTexture;
  table.APIDLLendRenderToTexture = APIDLLendRenderToTexture;
  table.APIDLLendRenderCubeFace = APIDLLendRenderCubeFace;
  table.APIDLLbeginShadowMapRender = APIDLLbeginShadowMapRender;
  table.APIDLLendShadowMapRender = APIDLLendShadowMapRender;
  table.APIDLLbeginShadowCubeRender = APIDLLbeginShadowCubeRender;
  table.APIDLLendShadowCubeRender = APIDLLendShadowCubeRender;
  table.APIDLLselectRenderTexture = APIDLLselectRenderTexture;
  table.APIDLLselectRenderCubeMap = APIDLLselectRenderCubeMap;
  table.APIDLLselectShadowMap = APIDLLselectShadowMap;
  table.APIDLLselectShadowCubeMap = APIDLLselectShadowCubeMap;
  table.APIDLLgetShadowMapTexture = APIDLLgetShadowMapTexture;
  table.APIDLLcopyBackBufferToTexture = APIDLLcopyBackBufferToTexture;
}

namespace {

// The cache's view of a device: through the table, so that an emptied table
// (renderer shut down) means no device.
uint32_t hookAllocTexture(const STextureEntry* entry, uint32_t unused) {
  if (g_rendererTable.APIDLLallocTexture == nullptr) {
    return 0;
  }
  // Passes the entry's fields from format onward as the request array. Their order in
  // STextureEntry must therefore match what APIDLLallocTexture reads: code, width and height
  // first, the extra level count in word 4, and seven 32-bit words copied in all.
  return static_cast<uint32_t>(
      g_rendererTable.APIDLLallocTexture(&entry->format, static_cast<int32_t>(unused)));
}

int32_t hookSetTextureImage(uint32_t handle, const STextureEntry* entry) {
  return g_rendererTable.APIDLLsetTextureImage != nullptr
             ? g_rendererTable.APIDLLsetTextureImage(static_cast<int32_t>(handle), entry)
             : 0;
}

int32_t hookFreeTexture(uint32_t handle) {
  return g_rendererTable.APIDLLfreeTexture != nullptr
             ? g_rendererTable.APIDLLfreeTexture(static_cast<int32_t>(handle))
             : 0;
}

int32_t hookSelectTexture(uint32_t handle, int32_t stage) {
  return g_rendererTable.APIDLLselectTexture != nullptr
             ? g_rendererTable.APIDLLselectTexture(static_cast<int32_t>(handle), stage)
             : 0;
}

// Both are needed: the device may be gone while the table is still filled, and an emptied table
// makes the device unreachable for the hooks.
bool hookDevicePresent() {
  return g_renderer.device != nullptr && g_rendererTable.APIDLLallocTexture != nullptr;
}

}  // namespace

void installTextureDeviceHooks() {
  // Static because its address is passed on, so the structure has to outlive this call.
  static const STextureDeviceHooks hooks = {hookAllocTexture, hookSetTextureImage,
                                            hookFreeTexture, hookSelectTexture,
                                            hookDevicePresent};
  setTextureDeviceHooks(&hooks);
}
