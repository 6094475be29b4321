#pragma once

// The static state of the immediate-mode drawing layer (render/mini3d.h),
// its records, and the narrow calls into services that come with later
// layers (fonts, the texture cache, the water, the level grid).
//
// g_mini3d is reached directly only by the layer itself, the renderer's
// hooks and tests; everyone else goes through CMini3D.

#include <cstdint>
#include <vector>

#include "base/core/render_stats.h"

struct SCriticalSection;

/// One matrix-stack entry (all f32): 0-2, 4-6, 8-10 the rotation rows with
/// the projection scale folded into columns 0 and 1; 12-14 the translation
/// -(c x M); 15 1.0; 16-18 c, the camera's position in the entry's local
/// frame; 20-35 the same transform without the projection scale as a 4 x 4
/// row-vector matrix.
struct SMatrixStackEntry {
  float m[36];
};

/// A projected point (28 bytes).
struct SProjectedPoint {
  float x;  ///< scaled view space
  float y;
  float z;  ///< depth
  float invZ;  ///< written only when the point is in front
  uint32_t clipCode;
  float screenX;  ///< pixels
  float screenY;
};
static_assert(sizeof(SProjectedPoint) == 28);

/// Clip code bits.
enum : uint32_t {
  kClipRight = 1,
  kClipLeft = 2,
  kClipTop = 4,
  kClipBottom = 8,
  kClipNear = 16,
  kClipFar = 32,
};

/// Maximum values of a material variable.
constexpr int32_t kMaterialVariableValues = 12;
/// Capacity of the material-variable table.
constexpr int32_t kMaterialVariableCount = 64;

/// A named shader input as callers ask for it (72 bytes).
struct SMaterialVariable {
  uint32_t count;        ///< 1-12
  int32_t cachedIndex;   ///< speeds up the lookup; any value is safe
  char name[16];         ///< NUL-terminated, compared without regard to case
  float values[kMaterialVariableValues];
};
static_assert(sizeof(SMaterialVariable) == 72);

/// One entry of the material-variable table (68 bytes).
struct SMaterialVariableEntry {
  uint32_t count;
  char name[16];
  float values[kMaterialVariableValues];
};
static_assert(sizeof(SMaterialVariableEntry) == 68);

/// Rows of the pixel-row table: at least 1440, more on taller screens.
constexpr int32_t kMinLineTableRows = 1440;
/// Matrix-stack entries above the base entry.
constexpr int32_t kMatrixStackDepth = 4;
/// Vertices of the immediate vertex buffer.
constexpr int32_t kImmediateVertexCount = 65535;

struct SMini3DState {
  // Device and frames.
  uint32_t deviceReady = 0;
  uint8_t frameLocked = 0;
  /// While the frame is locked: row y's first pixel for y below the screen
  /// height; null elsewhere. Never shorter than kMinLineTableRows.
  std::vector<uint32_t*> lineTable = std::vector<uint32_t*>(kMinLineTableRows, nullptr);
  SRenderStats renderStats = {};
  uint32_t frameCounter = 0;
  uint32_t textureFrameCounter = 0;
  float depth2D = 3.0f;

  // Render lock.
  uint8_t renderLockEnabled = 0;
  SCriticalSection* renderLockHandle = nullptr;
  uint32_t renderLockDepth = 0;
  uint32_t renderLockOwner = 0;
  uint32_t mainThreadId = 0;

  // Camera and projection.
  float cameraPosition[3] = {};
  float cameraAngles[3] = {};
  float viewRotation[9] = {};
  float inverseViewRotation[9] = {};
  float projScaleX = 1.0f;
  float projScaleY = 1.0f;
  float invProjScaleX = 1.0f;
  float invProjScaleY = 1.0f;
  float nearClip = 1.0f;
  float farClip = 1600.0f;
  uint32_t orthographic = 0;
  float frustumPlanes[4][4] = {};  ///< right, left, top, bottom: normal, distance

  // Viewport.
  float viewportLeft = 0.0f;
  float viewportTop = 0.0f;
  float viewportRight = 640.0f;
  float viewportBottom = 480.0f;
  float screenScale = 1.0f;
  float halfWidth = 320.0f;
  float negHalfHeight = -240.0f;
  float centreX = 320.0f;
  float centreY = 240.0f;
  int32_t viewportPixels[4] = {0, 0, 639, 479};  ///< left, top, right - 1, bottom - 1
  uint32_t renderToTexture = 0;
  uint32_t backBufferCopy = 0;
  uint32_t shadowMap = 0;
  uint32_t wideScreenMode = 0;
  uint32_t worldMatrixChanged = 1;
  uint32_t matrixCacheValid = 0;

  // Matrix stack.
  SMatrixStackEntry matrixStack[kMatrixStackDepth + 1] = {};
  int32_t matrixStackDepth = 0;

  // Render states.
  uint32_t srcBlend = 0;
  uint32_t destBlend = 0;
  uint32_t alphaTestMode = 0;
  uint32_t fillMode = 2;
  uint32_t zCompare = 1;
  float depthBias = 0.0f;
  uint32_t lightingMode = 1;
  uint32_t cullMode = 0;
  uint32_t blendEnabled = 0;
  uint32_t fogEnabled = 0;
  /// On while sky layers draw around the camera; they restore it.
  uint32_t skyDrawing = 0;
  uint32_t renderFlags = 0xC0;
  uint32_t baseDrawFlags = 0x205;

  // Fog.
  int32_t fogColour[3] = {};
  uint32_t fogColourPacked = 0;
  float fogColourF[3] = {};
  float fogStart = 0.0f;
  float fogEnd = 1600.0f;
  float fogMax = 1.0f;

  // Material variables.
  SMaterialVariableEntry materialVariables[kMaterialVariableCount] = {};
  int32_t materialVariableCount = 0;

  // Colour.
  float colourA = 1.0f;
  float colourR = 1.0f;
  float colourG = 1.0f;
  float colourB = 1.0f;
  uint32_t colourPacked = 0xFFFFFFFF;
  uint32_t colourRGB = 0xFFFFFF;
  int32_t fontAlpha = 255;

  // Lights.
  float ambientColour[3] = {0.5f, 0.5f, 0.5f};
  float lightDirection[3][3] = {};
  float lightColour[3][3] = {{1.0f, 1.0f, 1.0f}, {}, {}};
  float pointLightPosition[3] = {};
  float pointLightInObject[3] = {};

  // Clipping and cached matrices.
  uint32_t clipFlags = 0;
  float objectToWorld[16] = {};
  float worldToObject[16] = {};
  float objectToProjector[16] = {};
  float objectToProjectorTexture[16] = {};
  float projectorMatrix[16] = {};
  float projectorTextureMatrix[16] = {};

  // Vertex buffers.
  uint8_t* immediateVertices = nullptr;
  uint8_t* polyListScratch = nullptr;

  /// The current (top) matrix-stack entry.
  SMatrixStackEntry* top() { return &matrixStack[matrixStackDepth]; }
};

extern SMini3DState g_mini3d;

/// Validity bits of matrixCacheValid.
enum : uint32_t {
  kCacheObjectToWorld = 1,
  kCacheWorldToObject = 2,
  kCacheObjectToProjector = 4,
  kCacheObjectToProjectorTexture = 8,
  kCachePointLight = 16,
};

// Narrow calls into services that later layers own; until they land these
// do nothing (and report nothing to do).
namespace mini3d_services {
/// Flushes the queued text of every bitmap font.
void flushFonts();
/// Resets the texture stages and selects the stock white texture into
/// stage 0.
void selectWhiteTexture();
/// Creates the renderer's render textures and cube maps.
void initTextures();
/// The current material := none.
void clearCurrentMaterial();
/// The water's under-water fog when the camera is below a water that allows
/// it: colour 0-255, begin, end, maximum. False above water (or no water).
bool underWaterFog(int32_t* rgb, float* begin, float* end, float* maximum);
/// The texture cache sets up its render-texture entries.
void setupRenderTextureEntries();
}  // namespace mini3d_services
