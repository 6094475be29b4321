#pragma once

// Test support for the window code: every test runs in a fresh working
// folder with the window state of a newly started program, on SDL's
// offscreen video driver, and shuts the window system (and SDL) down after
// itself so that tests stay independent.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/temp_folder_test_util.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "platform/render_window.h"
#include "platform/renderer_table.h"
#include "platform/window.h"
#include "sys/win32/window_events.h"
#include "sys/win32/window_system.h"

/// A renderer that only records the device resets and swap chains asked of
/// it; installed by tests that need a started renderer.
struct SFakeRenderer {
  static inline std::vector<SRenderWindowDesc> resets;
  static inline std::vector<SRenderWindowDesc> swapChainsOpened;
  static inline int32_t swapChainsClosed = 0;
  static inline bool fail = false;

  static int32_t setResolution(const SRenderWindowDesc* description, char* errorText) {
    resets.push_back(*description);
    if (fail) {
      snprintf(errorText, kRendererErrorSize, "device lost");
      return 0;
    }
    return 1;
  }
  static int32_t openWindow(const SRenderWindowDesc* description, char* errorText) {
    swapChainsOpened.push_back(*description);
    if (fail) {
      snprintf(errorText, kRendererErrorSize, "no swap chain");
      return 0;
    }
    return 1;
  }
  static void closeWindow(int32_t index) { ++swapChainsClosed; }

  static void install() {
    resets.clear();
    swapChainsOpened.clear();
    swapChainsClosed = 0;
    fail = false;
    g_rendererTable = {};
    g_rendererTable.APIDLLsetResolution = setResolution;
    g_rendererTable.APIDLLopenWindow = openWindow;
    g_rendererTable.APIDLLcloseWindow = closeWindow;
  }
};

class CWindowTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    resetWindowState();
  }

  void TearDown() override {
    shutdownMainWindow();
    g_rendererTable = {};
    resetWindowState();
    CTempFolderTest::TearDown();
  }

  static void resetWindowState() {
    displayMode = 1;
    savedWindowedMode = 1;
    screenWidth = 0;
    screenHeight = 0;
    gameResolutionWidth = 640;
    gameResolutionHeight = 480;
    mainWindowX = 0;
    mainWindowY = 0;
    resizableWidth = 0;
    resizableHeight = 0;
    quitRequested = 0;
    appActive = 1;
    waitWhenInactive = 0;
    busyCursorCount = 0;
    g_windowList.sizingWindow = nullptr;
    g_windowList.suspendCount = 0;
    g_viewportRect = {0, 0, 0, 0};
    setDistinguishExtendedKeys(false);
    clearInputBuffers();
    releasePendingKeys();
    cursorX = 0;
    cursorY = 0;
    keyboardIdleTime = 0.0f;
    mouseIdleTime = 0.0f;
  }

  /// Writes the settings file where the main window looks for it.
  static void writeSettings(const std::string& text) {
    writeRaw("editdata/system/settings.ini", text);
  }

  /// Creates the main window and settles what SDL reports about it at once
  /// (shown, exposed), as the first frame would.
  static void openMainWindow() {
    createMainWindow();
    ASSERT_NE(g_mainWindow, nullptr);
    setSizeMoveSettleMilliseconds(0);
    pumpMessages();
  }

  /// Focus arrives as the window manager gives it: the application becomes
  /// active.
  static void giveFocus(HWND window) {
    pushSyntheticWindowEvent(window, ESyntheticWindowEvent::FocusGained);
    pumpMessages();
  }

  static RECT windowRect(HWND window) {
    RECT rect = {0, 0, 0, 0};
    getWindowRect(window, &rect);
    return rect;
  }
};
