#pragma once

// Textures that live on the device: the table of ordinary textures that the
// texture cache creates by handle, and the render targets (render textures,
// render cube maps, shadow maps, shadow cube maps, dynamic and volume
// textures, each kind with one shared depth surface) made all at once from
// the render-target set-up the game fills before the device objects exist.
//
// Ordinary textures: handle h (1-4095) is record h; 0 means none. They are
// created in the managed pool, so only a lost device that the renderer
// recovers frees them (the texture cache loads them again).
//
// Render targets: default pool, re-created with the device objects after
// every reset. Drawing goes into one by a begin / end pair that saves and
// restores the device's render target and depth surface; pairs do not nest.
// renderTargetMode (render_device.h) says which kind is being drawn into:
// 0 master buffers, 1 render texture, 2 render cube face, 3 shadow map,
// 4 shadow cube face.
//
// Threads: under the render lock (every entry takes it).

#include <cstdint>

#include "render/render_device.h"

struct STextureEntry;

/// Records of the device texture table; handles run 1 to kDeviceTextureCount - 1.
constexpr int32_t kDeviceTextureCount = 4096;
constexpr int32_t kMaxRenderTextures = 32;
constexpr int32_t kMaxRenderTargetsPerKind = 16;

/// One device texture. A record is free while both texture pointers are null.
struct SDeviceTexture {
  uint32_t format;  ///< engine format code (2 becomes 3)
  uint32_t width;
  uint32_t height;
  uint32_t word3;
  uint32_t extraLevels;  ///< levels - 1, as requested
  uint32_t word5;
  uint32_t word6;
  int16_t width16;
  int16_t height16;
  uint32_t levels;
  EFormat deviceFormat;
  IRenderTexture* texture;
  IRenderCubeTexture* cubeTexture;
};

/// The render targets the game wants, filled before the device objects are
/// made. Counts above a kind's room are fatal when the targets are made.
struct SRenderTargetConfig {
  int32_t renderTextureCount;                           ///< 0-32
  int32_t renderTextureSize[kMaxRenderTextures][2];     ///< width, height
  /// 0 A8R8G8B8, 1 A16B16G16R16F, 2 R32F, 3 A32B32G32R32F, 4 R5G6B5, other A8R8G8B8.
  int32_t renderTextureFormat[kMaxRenderTextures];
  int32_t renderCubeMapCount;                           ///< 0-16
  int32_t renderCubeMapEdge[kMaxRenderTargetsPerKind];
  int32_t shadowMapCount;                               ///< 0-16
  int32_t shadowMapSize[kMaxRenderTargetsPerKind][2];
  int32_t shadowCubeMapCount;                           ///< 0-16
  int32_t shadowCubeMapEdge[kMaxRenderTargetsPerKind];
  int32_t dynamicTextureCount;                          ///< 0-16
  int32_t dynamicTextureSize[kMaxRenderTargetsPerKind][2];
  int32_t volumeTextureCount;                           ///< 0-16
  int32_t volumeTextureSize[kMaxRenderTargetsPerKind][3];  ///< width, height, depth
};

extern SRenderTargetConfig renderTargetConfig;

/// The device objects of the render targets.
struct SRenderTargets {
  IRenderTexture* renderTextures[kMaxRenderTextures];
  IRenderCubeTexture* renderCubeMaps[kMaxRenderTargetsPerKind];
  IRenderTexture* shadowMaps[kMaxRenderTargetsPerKind];
  IRenderCubeTexture* shadowCubeMaps[kMaxRenderTargetsPerKind];
  IRenderTexture* dynamicTextures[kMaxRenderTargetsPerKind];
  IRenderVolumeTexture* volumeTextures[kMaxRenderTargetsPerKind];
  IRenderSurface* renderTextureDepth;
  IRenderSurface* renderCubeMapDepth;
  IRenderSurface* shadowMapDepth;
  IRenderSurface* shadowCubeMapDepth;
  IRenderSurface* savedRenderTarget;  ///< what a begin replaced; released by the end
  IRenderSurface* savedDepth;
};

extern SRenderTargets g_renderTargets;

/// The record of a handle (null outside 1-4095), for inspection.
const SDeviceTexture* deviceTextureRecord(int32_t handle);

// Ordinary textures (table entries 22, 47, 12, 2, 40, 1).
/// request: format, width, height, word 3, extra levels, words 5 and 6. The
/// lowest free handle, or 0 when the format is refused or the table full.
/// Fatal "Invalid format" for the paletted codes 1, 8 and 16, "Unknown
/// texture size : %d x %d" unless both sides lie in 1-4096 with the smaller
/// a power of two, "Invalid mip level count : %d" for more levels than the
/// smaller side allows.
int32_t APIDLLallocTexture(const int32_t* request, int32_t unused);
/// 1, or 0 for a handle outside 1-4095. Empties every texture slot first.
int32_t APIDLLfreeTexture(int32_t handle);
/// Level 0 from pixels (formats 3 and 5, rows packed); 0 for other formats.
int32_t APIDLLsetTexturePixels(int32_t handle, const void* pixels);
/// Every level (and cube face) from the entry's memory copy: level 0 first,
/// rows packed. A format-2 entry's palette and opacity plane become 32-bit
/// texels. Fatal "Invalid texture type" for a format without a layout.
int32_t APIDLLsetTextureImage(int32_t handle, const STextureEntry* source);
/// Texture slot 0-35 := the handle's texture. 1, or 0.
int32_t APIDLLselectTexture(int32_t handle, int32_t slot);
/// Frees every handle, empties the texture slots and drops the generated
/// shaders with the materials' shader sets (between levels). 1.
int32_t APIDLLfreeAllResources();

// Render targets (entries 108, 102, 44, 101, 46, 33, 99, 7, 110, 42, 39, 29,
// 59, 81, 93). Index errors answer 0 without a message.
int32_t APIDLLallocRenderTargets();
int32_t APIDLLfreeRenderTargets();
int32_t APIDLLbeginRenderToTexture(int32_t index, int32_t unused);
int32_t APIDLLendRenderToTexture();
int32_t APIDLLendRenderCubeFace();
int32_t APIDLLbeginShadowMapRender(int32_t index);
int32_t APIDLLendShadowMapRender();
int32_t APIDLLbeginShadowCubeRender(int32_t index, int32_t face);
int32_t APIDLLendShadowCubeRender();
int32_t APIDLLselectRenderTexture(int32_t index, int32_t slot);
int32_t APIDLLselectRenderCubeMap(int32_t index, int32_t slot);
/// Clamped addressing (flags 3) on the slot.
int32_t APIDLLselectShadowMap(int32_t index, int32_t slot);
/// Slot 15, clamped on all three axes.
int32_t APIDLLselectShadowCubeMap(int32_t index);
/// The shadow map's device texture; null outside the count.
IRenderTexture* APIDLLgetShadowMapTexture(int32_t index);
/// Draws the rectangle (pixels of the master back buffer) over the whole
/// render texture with the shader mode. Fatal "Scene is open. Can't copy back
/// buffer to render texture." inside a scene.
int32_t APIDLLcopyBackBufferToTexture(int32_t index, float left, float top, float right,
                                      float bottom, uint32_t shaderMode);

/// Fills the table entries of this file.
void installDeviceTextureEntries();
/// Installs the texture cache's device hooks onto these entries (null
/// members when the table lacks them).
void installTextureDeviceHooks();
