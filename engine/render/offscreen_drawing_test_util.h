#pragma once

// Test support for pixel checks: the drawing layer brought up on the OpenGL
// device in an SDL offscreen window of a given size, from a cleared function
// table, renderer state, state cache and hooks, and taken down again.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/scalar_math.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"

/// Starts the drawing layer at width x height. A failure is a fatal test
/// failure; callers check HasFatalFailure() before going on.
inline void startOffscreenDrawing(int32_t width, int32_t height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setRenderSystemFactory(nullptr);
  clearRendererTable();
  resetRendererState();
  resetRenderStateCache();
  g_renderHooks = {};
  CMini3D::resetRenderState();
  CMini3D::init();
  displayMode = 1;
  gameResolutionWidth = width;
  gameResolutionHeight = height;
  createMainWindow();
  String error;
  ASSERT_TRUE(CMini3D::startGraphics(&error)) << error.c_str();
}

/// Closes the device, the drawing layer and the window, and clears the hooks
/// and the drawing layer's state.
inline void stopOffscreenDrawing() {
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
  g_renderHooks = {};
  CMini3D::resetRenderState();
}

/// Puts the camera at the origin looking along +z with a field of view of 1
/// and the given clip planes, drawing relative to the origin.
inline void placeCameraAtOriginLookingDownZ(float nearPlane, float farPlane) {
  const float position[3] = {0.0f, 0.0f, 0.0f};
  const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setClipPlanes(nearPlane, farPlane);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
  CMini3D::setMatrixTranslationFromCamera(position);
}

/// A picture read back from a render target: 0xRRGGBB per pixel, row by row.
using SImage = std::vector<uint32_t>;

/// A colour channel of 0..1 as a byte, clamped.
inline uint32_t imageChannel(float value) {
  const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return static_cast<uint32_t>(std::lround(clamped * 255.0f));
}

/// Level 0 of texture (width x height) as 0xRRGGBB words; a half-float
/// target's channels are clamped to 0..1. A missing texture or a failed lock
/// is a test failure and gives a black picture.
inline SImage readRenderTextureImage(IRenderTexture* texture, int32_t width, int32_t height) {
  SImage image(static_cast<size_t>(width) * height, 0);
  EXPECT_NE(texture, nullptr);
  if (texture == nullptr) return image;
  SSurfaceDesc desc = {};
  texture->getLevelDesc(0, &desc);
  SLockedRect locked = {};
  EXPECT_EQ(texture->lockRect(0, &locked, nullptr, kLockReadOnly), kResultOk);
  if (locked.bits == nullptr) return image;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = 0;
      if (desc.format == kFmtA16B16G16R16F) {
        uint16_t h[4];
        std::memcpy(h, row + x * 8, sizeof(h));
        c = imageChannel(halfToFloat(h[0])) << 16 | imageChannel(halfToFloat(h[1])) << 8 |
            imageChannel(halfToFloat(h[2]));
      } else {
        std::memcpy(&c, row + x * 4, 4);
        c &= 0xFFFFFF;
      }
      image[static_cast<size_t>(y) * width + x] = c;
    }
  }
  texture->unlockRect(0);
  return image;
}
