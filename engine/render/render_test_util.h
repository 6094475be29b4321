#pragma once

// Test support for the render backend: every test starts from a cleared
// function table and renderer state on the recording device, and leaves no
// device object alive behind it.

#include <gtest/gtest.h>

#include <string>

#include "base/core/engine_string.h"
#include "platform/main_window.h"
#include "render/device_startup.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/renderer_start.h"
#include "sys/d3d9/recording_device.h"

/// A window handle for the recording device, which never looks at it.
inline HWND fakeWindow(intptr_t n) { return reinterpret_cast<HWND>(n); }

class CRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    installRecordingRenderSystem();
    clearRendererTable();
    resetRendererState();
    resetRenderStateCache();
    g_renderHooks = {};
    rendererWindow = nullptr;
    rendererAdapter = 0;
    displayMode = 1;
    screenWidth = 640;
    screenHeight = 480;
  }

  void TearDown() override {
    // Tests may call the entries without filling the table.
    APIDLLshutdown();
    shutdownRenderer();
    EXPECT_EQ(recordingLiveObjects(), 0);
    g_renderHooks = {};
    uninstallRecordingRenderSystem();
  }

  /// Starts the renderer on a fake window in the current display mode.
  static void start(int32_t width = 640, int32_t height = 480, bool windowed = true) {
    displayMode = windowed ? 1 : 0;
    screenWidth = width;
    screenHeight = height;
    String error;
    ASSERT_TRUE(startRenderer(fakeWindow(0x100), &error)) << error.c_str();
  }

  /// Log lines from mark on, joined with '\n' (for failure messages).
  static std::string logSince(size_t mark) {
    std::string text;
    for (const std::string& line : g_recordingLog.since(mark)) {
      text += line + "\n";
    }
    return text;
  }
};
