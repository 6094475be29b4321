// The drawing layer's side of device textures: the stock textures, the
// render-texture names in the texture cache, drawing into render textures
// and shadow maps with the viewport saved and restored, and the per-stage
// settings (addressing, filtering, texture-coordinate transforms, shader
// mode) passed on to the renderer function table. Every change of a target
// or a stage clears the cache's stage record, so that the next selection
// binds again.

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "platform/renderer_table.h"
#include "render/device_textures.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/shader_sets.h"
#include "render/texture_cache.h"
#include "render/text_probe.h"
#include "render/texture_format.h"

namespace {

// Passes texture, render-target and shadow calls on to optional entries of the renderer function
// table, and remembers what spans several calls: the render texture being drawn into, the viewport
// to return to, the shader mode and whether a texture transform is set. That state is shared
// through g_stages. Render-to-texture calls must come in pairs and may not nest, which is enforced
// with fatal errors. The stock and render textures are kept as references whose slot links them to
// the cache; initTextures unlinks them all and caches the render-texture names first, before other
// textures take slots.
struct STextureStageState {
  bool renderingToTexture = false;
  // Is -1 while no render texture is the target.
  int32_t renderTextureIndex = -1;
  // Left, top, right and bottom, in the order getViewport fills them.
  float savedViewport[4] = {};
  uint32_t shaderMode = 0;
  // Lets a general reset skip the renderer when no transform was set since the last one.
  bool transformSet = false;
};
STextureStageState g_stages;

// Slot 0 means not linked to a cache entry yet; the name is what the cache then searches for.
STextureRef g_whiteTexture = {0, 0, "white.tga"};
STextureRef g_grayTexture = {0, 0, "_swatch_gray_000.tga"};
STextureRef g_whiteCubeTexture = {0, 0, "whitecube.tga"};
STextureRef g_blackCubeTexture = {0, 0, "blackcube.tga"};
STextureRef g_flatBumpTexture = {0, 0, "_flat_bump.tga"};
STextureRef* const kStockTextures[] = {&g_whiteTexture, &g_grayTexture, &g_whiteCubeTexture,
                                       &g_blackCubeTexture, &g_flatBumpTexture};

// Sized for the largest configuration; only the first renderTextureCount references get a name.
STextureRef g_renderTextureRefs[kMaxRenderTextures] = {};
STextureRef g_renderCubeMapRefs[kMaxRenderTargetsPerKind] = {};

bool deviceReady() { return g_mini3d.deviceReady == 1; }

// Out may be null when the caller wants only the name. The returned name belongs to the stock
// reference, which lives as long as the program.
const char* copyStock(const STextureRef& stock, STextureRef* out) {
  if (out != nullptr) {
    *out = stock;
  }
  return stock.name;
}

}  // namespace

namespace mini3d_services {

void selectWhiteTexture() {
  CMini3D::resetTextureStages();
  // Without a cached white texture, stage 0 stays as it is, since resetTextureStages leaves its
  // record alone.
  if (CMini3D::findTextureEntry(&g_whiteTexture) != nullptr) {
    CMini3D::selectWhiteTexture(0);
  }
}

void initTextures() { CMini3D::initTextures(); }

// Tells the cache how many names are reserved. This has to come before the names are cached: a
// number outside the count is taken for an ordinary file name.
void setupRenderTextureEntries() {
  setReservedTextureCounts(renderTargetConfig.renderTextureCount,
                           renderTargetConfig.renderCubeMapCount);
}

}  // namespace mini3d_services

void resetTextureStageState() { g_stages = STextureStageState(); }

// Gives the device texture behind the stock white reference, or null when it is not linked, has no
// device handle or no device record. It neither loads nor links anything.
IRenderBaseTexture* stockWhiteDeviceTexture() {
  if (g_whiteTexture.slot <= 0) {
    return nullptr;
  }
  // The remembered slot only: a search by name would run for every draw
  // while no white texture is cached.
  const STextureEntry* entry = getTextureCacheEntry(g_whiteTexture.slot);
  // A slot can be given to another texture after it was remembered, so the entry's name is
  // compared as well.
  if (entry == nullptr || entry->deviceHandle == 0 ||
      strcmpNoCase(entry->name, g_whiteTexture.name) != 0) {
    return nullptr;
  }
  const SDeviceTexture* record = deviceTextureRecord(static_cast<int32_t>(entry->deviceHandle));
  return record != nullptr ? record->texture : nullptr;
}

// Empties the cache and links the render textures again. The old slot numbers mean nothing once
// the entries are freed, so they are zeroed before anything is cached. With three render textures
// and no cube maps, the names take slots 1 to 3.
void CMini3D::initTextures() {
  freeAllTextureEntries();
  resetTextureStageState();
  for (STextureRef* stock : kStockTextures) {
    stock->slot = 0;
  }
  mini3d_services::setupRenderTextureEntries();
  for (STextureRef& ref : g_renderTextureRefs) {
    ref.slot = 0;
  }
  for (STextureRef& ref : g_renderCubeMapRefs) {
    ref.slot = 0;
  }
  // With no cache allocated there are no slots to link the names to.
  if (getTextureCacheSize() == 0) {
    return;
  }
  char name[kTextureNameMax + 1];
  for (int32_t i = 0; i < renderTargetConfig.renderTextureCount; ++i) {
    std::snprintf(name, sizeof(name), "renderTexture%d", i);
    g_renderTextureRefs[i].setName(name);
    cacheTextureChecked(&g_renderTextureRefs[i]);
  }
  for (int32_t i = 0; i < renderTargetConfig.renderCubeMapCount; ++i) {
    std::snprintf(name, sizeof(name), "renderCubeMap%d", i);
    g_renderCubeMapRefs[i].setName(name);
    cacheTextureChecked(&g_renderCubeMapRefs[i]);
  }
}

void CMini3D::cacheStockTextures() {
  cacheTextureChecked(&g_whiteTexture);
  cacheTextureChecked(&g_grayTexture);
  // The cube textures are cached only when there is a device for them; the flat ones are cached
  // either way.
  if (hasTextureDevice()) {
    cacheTextureChecked(&g_whiteCubeTexture);
    cacheTextureChecked(&g_blackCubeTexture);
  }
  cacheTextureChecked(&g_flatBumpTexture);
  CMaterialCache::cacheStockMaterialTextures();
}

void CMini3D::selectWhiteTexture(int32_t stage) { selectTexture(&g_whiteTexture, stage); }
void CMini3D::selectGrayTexture(int32_t stage) { selectTexture(&g_grayTexture, stage); }
void CMini3D::selectBlackCubeTexture(int32_t stage) { selectTexture(&g_blackCubeTexture, stage); }
const char* CMini3D::getWhiteTexture(STextureRef* out) { return copyStock(g_whiteTexture, out); }
const char* CMini3D::getGrayTexture(STextureRef* out) { return copyStock(g_grayTexture, out); }

// Returns the stages to plain drawing. Stage 0 keeps its record, so choosing the same texture
// there again need not bind it a second time.
void CMini3D::resetTextureStages() {
  setAlphaTest(0);
  if (hasTextureDevice() && g_rendererTable.APIDLLsetTextureAddress != nullptr) {
    g_rendererTable.APIDLLsetTextureAddress(0, 0);
  }
  // Stage -1 with no matrix is the request to reset the transforms.
  setTextureTransform(-1, nullptr);
  for (int32_t stage = 1; stage < kTextureStages; ++stage) {
    g_textureStageRecord[stage] = 0;
  }
  selectMaterialShaderSet(nullptr);
  mini3d_services::clearCurrentMaterial();
}

void CMini3D::beginRenderToTexture(int32_t index, int32_t value) {
  if (g_stages.renderingToTexture) {
    FATAL_ERROR("CMini3D::beginRenderToTexture - Already doing it");
  }
  // Read before the renderer switches targets, because the switch may change the viewport.
  getViewport(&g_stages.savedViewport[0], &g_stages.savedViewport[1], &g_stages.savedViewport[2],
              &g_stages.savedViewport[3]);
  // Fatal here, while most missing table entries are skipped: without it the drawing meant for the
  // texture would land in the current target.
  if (g_rendererTable.APIDLLbeginRenderToTexture == nullptr) {
    FATAL_ERROR("Need DX8 driver to render to texture");
  }
  g_rendererTable.APIDLLbeginRenderToTexture(index, value);
  g_stages.renderingToTexture = true;
  g_stages.renderTextureIndex = index;
  g_mini3d.renderToTexture = 1;
  setTextProbeSurface(index);
  clearTextureStageRecord();
}

void CMini3D::endRenderToTexture() {
  if (!g_stages.renderingToTexture) {
    FATAL_ERROR("CMini3D::endRenderToTexture - Wasn't doing it");
  }
  if (g_rendererTable.APIDLLendRenderToTexture != nullptr) {
    g_rendererTable.APIDLLendRenderToTexture();
  }
  g_stages.renderingToTexture = false;
  g_stages.renderTextureIndex = -1;
  g_mini3d.renderToTexture = 0;
  setTextProbeSurface(-1);
  clearTextureStageRecord();
  // Comes last, when the old target is back. In Direct3D 9 a change of target sets the viewport to
  // the whole target, which would undo an earlier restore.
  setViewport(g_stages.savedViewport[0], g_stages.savedViewport[1], g_stages.savedViewport[2],
              g_stages.savedViewport[3]);
}

// A texture cannot be read while it is drawn into, so choosing the current target is fatal. Others
// are allowed: with texture 1 as target, texture 2 can be selected.
void CMini3D::selectRenderTexture(int32_t index, int32_t stage) {
  if (g_stages.renderingToTexture && g_stages.renderTextureIndex == index) {
    FATAL_ERROR("CMini3D::selectRenderTexture - Selecting render texture %d and rendering to it",
                index);
  }
  if (g_rendererTable.APIDLLselectRenderTexture != nullptr) {
    g_rendererTable.APIDLLselectRenderTexture(index, stage);
  }
  // The renderer bound this texture without the cache, so the record no longer matches the stage.
  // If it were kept, selecting the earlier texture again would be skipped as already bound.
  clearTextureStageRecord();
}

void CMini3D::selectRenderCubeMap(int32_t index, int32_t stage) {
  if (g_rendererTable.APIDLLselectRenderCubeMap != nullptr) {
    g_rendererTable.APIDLLselectRenderCubeMap(index, stage);
  }
  clearTextureStageRecord();
}

void CMini3D::copyBackBufferToTexture(int32_t index, float left, float top, float right,
                                      float bottom, uint32_t value) {
  // An all-zero rectangle means the viewport. With a viewport of 8, 16, 200, 100, those four
  // numbers are passed on.
  if (left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f) {
    getViewport(&left, &top, &right, &bottom);
  }
  if (g_rendererTable.APIDLLcopyBackBufferToTexture != nullptr) {
    // Raised only while the renderer copies, so code that runs inside the call can tell.
    g_mini3d.backBufferCopy = 1;
    g_rendererTable.APIDLLcopyBackBufferToTexture(index, left, top, right, bottom, value);
    g_mini3d.backBufferCopy = 0;
  }
  clearTextureStageRecord();
}

// Unlike beginRenderToTexture, this keeps no viewport and does not check for nesting. The flag is
// set even when the renderer has no such entry.
void CMini3D::beginShadowMapRender(int32_t light) {
  if (g_rendererTable.APIDLLbeginShadowMapRender != nullptr) {
    g_rendererTable.APIDLLbeginShadowMapRender(light);
  }
  g_mini3d.shadowMap = 1;
  clearTextureStageRecord();
}

void CMini3D::endShadowMapRender() {
  if (g_rendererTable.APIDLLendShadowMapRender != nullptr) {
    g_rendererTable.APIDLLendShadowMapRender();
  }
  g_mini3d.shadowMap = 0;
  clearTextureStageRecord();
}

// Shares the shadowMap flag with the flat shadow maps. Either end call clears it, so the two kinds
// of pass must not overlap.
void CMini3D::beginShadowCubeRender(int32_t cube, int32_t face) {
  if (g_rendererTable.APIDLLbeginShadowCubeRender != nullptr) {
    g_rendererTable.APIDLLbeginShadowCubeRender(cube, face);
  }
  g_mini3d.shadowMap = 1;
  clearTextureStageRecord();
}

void CMini3D::endShadowCubeRender() {
  if (g_rendererTable.APIDLLendShadowCubeRender != nullptr) {
    g_rendererTable.APIDLLendShadowCubeRender();
  }
  g_mini3d.shadowMap = 0;
  clearTextureStageRecord();
}

void CMini3D::selectShadowMap(int32_t index, int32_t stage) {
  if (g_rendererTable.APIDLLselectShadowMap != nullptr) {
    g_rendererTable.APIDLLselectShadowMap(index, stage);
  }
  clearTextureStageRecord();
}

void CMini3D::selectShadowCubeMap(int32_t index) {
  if (g_rendererTable.APIDLLselectShadowCubeMap != nullptr) {
    g_rendererTable.APIDLLselectShadowCubeMap(index);
  }
  clearTextureStageRecord();
}

void CMini3D::endRenderCubeFace() {
  if (g_rendererTable.APIDLLendRenderCubeFace != nullptr) {
    g_rendererTable.APIDLLendRenderCubeFace();
  }
  clearTextureStageRecord();
}

void CMini3D::allocRenderTargets() {
  if (g_rendererTable.APIDLLallocRenderTargets != nullptr) {
    // The render lock is held while the targets are made, and released before the stage record is
    // cleared.
    lockRender();
    g_rendererTable.APIDLLallocRenderTargets();
    unlockRender();
  }
  clearTextureStageRecord();
}

void CMini3D::freeRenderTargets() {
  if (g_rendererTable.APIDLLfreeRenderTargets != nullptr) {
    lockRender();
    g_rendererTable.APIDLLfreeRenderTargets();
    unlockRender();
  }
  // Stages may still be recorded as bound to targets that were just freed.
  clearTextureStageRecord();
}

uint32_t getCurrentShaderMode() { return g_stages.shaderMode; }

// Compares and stores in one step, so a caller that gets true must pass the mode on; asking again
// returns false. From the initial 0, the modes 5, 5, 0 give true, false, true.
bool shaderModeChanged(uint32_t mode) {
  if (mode == g_stages.shaderMode) {
    return false;
  }
  g_stages.shaderMode = mode;
  return true;
}

void CMini3D::setTextureFilter(uint32_t value, int32_t stage) {
  if (g_rendererTable.APIDLLsetTextureFilter != nullptr) {
    g_rendererTable.APIDLLsetTextureFilter(value, stage);
  }
}

// A negative stage means two things: without a matrix it resets all stages, with one it means
// stage 0, so -3 with a matrix sets stage 0.
void applyTextureTransform(int32_t stage, const float* matrix) {
  if (matrix == nullptr && stage < 0) {
    if (g_stages.transformSet) {
      if (deviceReady() && g_rendererTable.APIDLLsetTextureTransform != nullptr) {
        g_rendererTable.APIDLLsetTextureTransform(-1, nullptr);
      }
      // Cleared even when the device is not ready, so the next reset does nothing until a
      // transform is set again.
      g_stages.transformSet = false;
    }
    return;
  }
  if (stage < 0) {
    stage = 0;
  }
  if (deviceReady() && g_rendererTable.APIDLLsetTextureTransform != nullptr) {
    g_rendererTable.APIDLLsetTextureTransform(stage, matrix);
  }
  // Also set for a null matrix on a given stage; the next general reset then still reaches the
  // renderer.
  g_stages.transformSet = true;
}
