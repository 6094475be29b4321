#pragma once

// The OpenGL device's side of the draw capture (draw_capture.h): what the
// device hands over for each clear and draw while a capture is on. For
// gl_device.cpp only.

#include <cstdint>

#include "sys/d3d9/device.h"
#include "sys/d3d9/draw_capture.h"

/// What the device hands the capture for one draw, with its program, vertex
/// input and stage-0 texture bound. Names are OpenGL object names.
struct SDrawCaptureInput {
  uint32_t program = 0;          ///< the draw's linked program (to restore)
  uint32_t vertexShader = 0;     ///< its vertex shader object
  const char* const* attributeNames = nullptr;  ///< by attribute location
  int32_t attributeCount = 0;
  uint32_t enabledAttributes = 0;  ///< bit per location
  uint32_t count = 0;              ///< vertices, or indices when indexed
  bool indexed = false;
  uint32_t indexBytes = 2;
  uint32_t indexOffset = 0;        ///< bytes into the bound element buffer
  const void* userIndices = nullptr;  ///< the indices in memory (drawn from memory)
  int32_t baseVertex = 0;          ///< added to every index; first vertex when not indexed
  uint32_t texture = 0;            ///< stage 0's texture when it is 2D; 0 none
  /// The 2D textures the draw's program samples on stages 1 and up, by
  /// stage (index 0 is stage 1); 0 none.
  uint32_t otherTextures[kMaxSamplers - 1] = {};
  /// The draw's states, filled in as the replay needs them (mode, viewport,
  /// depth range, filters, wrap modes, depth, cull, blend, alpha test,
  /// colour writes); the capture fills in the rest.
  SCapturedDraw state;
  const void* target = nullptr;    ///< the colour target's identity
  uint32_t targetTexture = 0;      ///< the 2D texture whose top level the target is; 0 none
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  uint32_t targetFormat = 0x8058;  ///< the colour target's OpenGL internal format
  bool backBuffer = false;
  bool zeroToOneDepth = false;
  uint32_t scratchTextureUnit = 0;  ///< the unit the capture may bind on (and leaves active)
};

/// Null unless a capture is on.
extern SCapturedFrame* g_drawCapture;

void captureDraw(const SDrawCaptureInput& input);
/// targetTexture: as SDrawCaptureInput's.
void captureClear(const void* target, uint32_t targetTexture, int32_t width, int32_t height, uint32_t format,
                  bool backBuffer, const uint32_t viewport[4], uint32_t flags, uint32_t color, float z);
