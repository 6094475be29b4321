#pragma once

// The renderer function table: every device operation of the engine goes
// through one of its 113 entries (numbered 0-112 by their order here). The
// renderer (render/renderer_start.h) fills the table when it starts and
// clears it when it shuts down; an empty (null) entry means the operation is
// not supported, so callers test an entry before they call it. Entries that
// nothing calls are kept as placeholders so that the numbering holds.
//
// Entries return 1 for done and 0 for refused unless said otherwise; the
// start-up entries write a message into the caller's 256-character buffer
// (kRendererErrorSize).
//
// Threads: filled and cleared on the main thread outside a frame; called from
// the main thread and, while the loading screen runs, from its thread.

#include <cstddef>
#include <cstdint>

#include "sys/win32/window_system.h"

class IRenderVertexBuffer;
class IRenderIndexBuffer;
class IRenderTexture;
struct STextureEntry;
struct CVertexDescription;

/// Size of the error-text buffers of the start-up entries, terminator included.
constexpr int32_t kRendererErrorSize = 256;

/// A window handed to the card start-up, the resolution change and the extra
/// render windows.
struct SRenderWindowDesc {
  int32_t width;         ///< pixels
  int32_t height;        ///< pixels
  int32_t bitsPerPixel;  ///< colour depth
  int32_t windowed;      ///< non-zero windowed
  HWND window;
};

/// One display adapter as the video options list it.
struct SDisplayCardInfo {
  char displayName[128];  ///< zero-terminated
  int32_t monitorWidth;   ///< pixels
  int32_t monitorHeight;
  int32_t modes[32][2];   ///< width, height
  int32_t modeCount;      ///< 0-32
};

/// Capacity of the array APIDLLenumerateModes fills.
constexpr int32_t kMaxDisplayCards = 8;

/// An entry whose signature is given by the code that fills it; placeholders
/// of entries nothing calls.
using RendererEntry = int32_t (*)();
/// The indexed triangle-list draws: vertices, vertex count, 16-bit indices,
/// triangle count, draw flags.
using RendererPolyListEntry = int32_t (*)(const void* vertices, int32_t vertexCount,
                                          const uint16_t* indices, int32_t triangleCount,
                                          uint32_t flags);

struct SRendererTable {
  void (*APIDLLreleaseDevice)();                                       // 0
  int32_t (*APIDLLfreeAllResources)();                                 // 1
  int32_t (*APIDLLsetTextureImage)(int32_t handle, const STextureEntry* source);                                 // 2
  RendererEntry entry3;                                                // 3
  int32_t (*entry4)();                                                 // 4
  RendererEntry entry5;                                                // 5
  RendererEntry entry6;                                                // 6
  int32_t (*APIDLLbeginShadowCubeRender)(int32_t index, int32_t face);                           // 7
  RendererEntry entry8;                                                // 8
  RendererEntry entry9;                                                // 9
  RendererPolyListEntry APIDLLpolyList;                                // 10
  int32_t (*APIDLLenumerateModes)(SDisplayCardInfo* cards);            // 11
  int32_t (*APIDLLsetTexturePixels)(int32_t handle, const void* pixels);                                // 12
  int32_t (*entry13)();                                                // 13
  RendererEntry entry14;                                               // 14
  RendererEntry entry15;                                               // 15
  RendererEntry entry16;                                               // 16
  RendererEntry entry17;                                               // 17
  int32_t (*APIDLLsetFillMode)(int32_t mode);                          // 18
  int32_t (*APIDLLsetCullMode)(int32_t mode);                          // 19
  int32_t (*APIDLLopenWindow)(const SRenderWindowDesc* desc, char* error);  // 20
  int32_t (*APIDLLfreeIndexBuffer)(IRenderIndexBuffer* buffer);                                 // 21
  int32_t (*APIDLLallocTexture)(const int32_t* request, int32_t unused);                                    // 22
  RendererEntry entry23;                                               // 23
  void (*APIDLLsetViewport)(int32_t x, int32_t y, int32_t width, int32_t height);  // 24
  int32_t (*APIDLLsetProjection)(float scaleX, float scaleY, float nearClip, float farClip,
                                 uint32_t orthographic);                                   // 25
  int32_t (*APIDLLdrawLines)(const void* vertices, int32_t count, uint32_t flags, uint8_t strip);                                       // 26
  int32_t (*APIDLLpresent)();                                          // 27
  int32_t (*APIDLLsetClipping)(uint32_t flags);                                      // 28
  int32_t (*APIDLLselectShadowMap)(int32_t index, int32_t slot);                                 // 29
  int32_t (*APIDLLsetShaderMode)(uint32_t key);                        // 30
  int32_t (*APIDLLbeginScene)();                                       // 31
  RendererEntry entry32;                                               // 32
  int32_t (*APIDLLbeginShadowMapRender)(int32_t index);                            // 33
  int32_t (*APIDLLclear)(uint32_t flags, uint32_t color);              // 34
  int32_t (*APIDLLquadList)(const CVertexDescription* description, const void* vertices,
                            int32_t count, uint32_t flags);                                        // 35
  int32_t (*APIDLLInit)(char* error);                                  // 36
  int32_t (*APIDLLisSceneManaged)();                                   // 37
  RendererPolyListEntry APIDLLpolyListBone;                            // 38
  int32_t (*APIDLLselectRenderCubeMap)(int32_t index, int32_t slot);                             // 39
  int32_t (*APIDLLselectTexture)(int32_t handle, int32_t slot);                                   // 40
  int32_t (*APIDLLinitCard)(uint32_t adapter, const SRenderWindowDesc* desc, char* error);  // 41
  int32_t (*APIDLLselectRenderTexture)(int32_t index, int32_t slot);                             // 42
  RendererEntry entry43;                                               // 43
  int32_t (*APIDLLbeginRenderToTexture)(int32_t index, int32_t unused);                            // 44
  RendererPolyListEntry APIDLLpolyListBasis;                           // 45
  RendererEntry APIDLLendRenderCubeFace;                               // 46
  int32_t (*APIDLLfreeTexture)(int32_t handle);                        // 47
  RendererEntry entry48;                                               // 48
  int32_t (*APIDLLlineListTL)(const void* vertices, int32_t count, uint32_t flags, uint8_t strip);                                      // 49
  int32_t (*APIDLLfreeVertexBuffer)(IRenderVertexBuffer* buffer);                                // 50
  int32_t (*APIDLLallocVertexBuffer)(const void* data, int32_t count, int32_t size,
                                     IRenderVertexBuffer** out);                               // 51
  int32_t (*APIDLLenableClipPlane)(int32_t plane, uint8_t on);                                 // 52
  RendererEntry entry53;                                               // 53
  RendererEntry entry54;                                               // 54
  int32_t (*APIDLLsetAmbientColor)(float red, float green, float blue);                                 // 55
  RendererPolyListEntry APIDLLpolyListLit;                             // 56
  RendererEntry entry57;                                               // 57
  RendererEntry entry58;                                               // 58
  int32_t (*APIDLLselectShadowCubeMap)(int32_t index);                             // 59
  int32_t (*entry60)();                                                // 60
  int32_t (*APIDLLsetClipPlane)(int32_t plane, const float* normal, float distance);                                    // 61
  int32_t (*APIDLLendScene)();                                         // 62
  int32_t (*APIDLLsetPointLight)(float intensity, float red, float green, float blue);                                   // 63
  int32_t (*APIDLLsetAlphaRefValue)(float value);                                // 64
  int32_t (*entry65)();                                                // 65
  RendererEntry entry66;                                               // 66
  int32_t (*APIDLLsetResolution)(const SRenderWindowDesc* desc, char* error);  // 67
  int32_t (*APIDLLallocIndexBuffer)(const uint16_t* data, int32_t triangles,
                                    IRenderIndexBuffer** out);                                // 68
  int32_t (*APIDLLunlockFrame)();                                      // 69
  int32_t (*APIDLLlockFrame)(void** bits, int32_t* pitch);             // 70
  int32_t (*APIDLLsetSrcBlend)(int32_t mode);                          // 71
  int32_t (*APIDLLsetDestBlend)(int32_t mode);                         // 72
  RendererEntry entry73;                                               // 73
  int32_t (*APIDLLsetAlphaTest)(int32_t reference);                    // 74
  int32_t (*APIDLLsetLightingMode)(int32_t mode);                                 // 75
  int32_t (*APIDLLsetDepthBias)(uint32_t bits);                        // 76
  int32_t (*APIDLLsetZCompare)(int32_t mode);                          // 77
  int32_t (*APIDLLrestoreDevice)();                                    // 78
  RendererEntry entry79;                                               // 79
  RendererPolyListEntry APIDLLpolyListTL;                              // 80
  IRenderTexture* (*APIDLLgetShadowMapTexture)(int32_t index);                             // 81
  int32_t (*APIDLLflush)();                                            // 82
  RendererEntry entry83;                                               // 83
  int32_t (*APIDLLsetTextureTransform)(int32_t slot, const float* matrix);                             // 84
  int32_t (*APIDLLsetLightColor)(float red, float green, float blue, int32_t index);                                   // 85
  RendererEntry entry86;                                               // 86
  RendererEntry entry87;                                               // 87
  RendererEntry entry88;                                               // 88
  void (*APIDLLsetWorldMatrix)();                                      // 89
  void (*APIDLLcloseWindow)(int32_t index);                            // 90
  int32_t (*APIDLLsetTextureFilter)(uint32_t mode, int32_t slot);      // 91
  int32_t (*APIDLLsetColor)(float alpha, float red, float green, float blue);                                        // 92
  int32_t (*APIDLLcopyBackBufferToTexture)(int32_t index, float left, float top, float right, float bottom, uint32_t shaderMode);                         // 93
  RendererEntry entry94;                                               // 94
  int32_t (*APIDLLsetVertexShaderConstants)(const float* matrices, int32_t count);                        // 95
  RendererEntry entry96;                                               // 96
  int32_t (*APIDLLsetTextureAddress)(uint32_t flags, int32_t slot);    // 97
  RendererEntry entry98;                                               // 98
  RendererEntry APIDLLendShadowMapRender;                              // 99
  RendererEntry entry100;                                              // 100
  RendererEntry APIDLLendRenderToTexture;                              // 101
  int32_t (*APIDLLfreeRenderTargets)();                                // 102
  int32_t (*APIDLLshutdown)();                                         // 103
  int32_t (*APIDLLtextureNotify)(int32_t handle);                      // 104
  RendererEntry entry105;                                              // 105
  int32_t (*APIDLLsetAlpha)(float alpha);                                        // 106
  int32_t (*APIDLLsetShaderConstant)(int32_t id, const float* values, int32_t count);                               // 107
  int32_t (*APIDLLallocRenderTargets)();                               // 108
  int32_t (*APIDLLsetFog)(float red, float green, float blue, float start, float end,
                          float maximum);                              // 109
  RendererEntry APIDLLendShadowCubeRender;                             // 110
  int32_t (*APIDLLsetWaterClipHeight)(float height, const float* normal);                              // 111
  RendererEntry entry112;                                              // 112
};

/// Number of entries.
constexpr int32_t kRendererEntryCount = 113;
static_assert(sizeof(SRendererTable) == kRendererEntryCount * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLpresent) == 27 * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLInit) == 36 * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLsetResolution) == 67 * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLpolyListTL) == 80 * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLcloseWindow) == 90 * sizeof(void*));
static_assert(offsetof(SRendererTable, entry96) == 96 * sizeof(void*));
static_assert(offsetof(SRendererTable, APIDLLshutdown) == 103 * sizeof(void*));
static_assert(offsetof(SRendererTable, entry112) == 112 * sizeof(void*));

/// The renderer's entries; all null until the renderer fills them.
extern SRendererTable g_rendererTable;

/// Entry n of the table as an untyped pointer (null when empty); n 0-112.
/// For code that tests entries by number.
const void* rendererEntry(int32_t n);

/// Colour format passed to the renderer, bits per pixel.
extern int32_t g_renderColorFormat;

/// The renderer's pixel viewport rectangle, inclusive edges.
struct SViewportRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
extern SViewportRect g_viewportRect;
