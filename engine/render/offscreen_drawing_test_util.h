#pragma once

// Test support for pixel checks: the drawing layer brought up on the OpenGL
// device in an SDL offscreen window of a given size, from a cleared function
// table, renderer state, state cache and hooks, and taken down again.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>

#include "base/core/engine_string.h"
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
