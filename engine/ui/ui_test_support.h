#pragma once

// Test support for the menu UI: a main window on SDL's offscreen driver so
// tests press keys and move the mouse as a player does (synthetic events
// through the window layer, one input step per frame), virtual pads bound
// to the menu controls as the game binds them, and a recorder of the quads
// the menu helpers draw.

#include <gtest/gtest.h>

#include <vector>

#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/recording_input_devices.h"
#include "platform/window_test_util.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "sys/input/virtual_joystick.h"
#include "ui/ui_list_item.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/ui_element.h"

class CMenuUiTest : public CWindowTest {
 protected:
  void SetUp() override {
    CWindowTest::SetUp();
    resetInputGlobalsForTest();
    setInputDevices(nullptr);
    setInputFrameStepSource([] { return g_testFrameStep; });
    openMainWindow();
    g_menuLatch = 0;
    CUIListItem::resetCounters();
    quads.clear();
    // Any texture name caches (as a checkerboard) so drawing code can select
    // what it names; the stock white texture is there for focus boxes.
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    CMini3D::cacheStockTextures();
    setMenuQuadRecorder([](const SMenuQuad& q, void* self) { static_cast<CMenuUiTest*>(self)->quads.push_back(q); },
                        this);
  }

  void TearDown() override {
    setMenuQuadRecorder(nullptr, nullptr);
    CMini3D::freeTextureCache();
    setTextureRecoveryHook(nullptr);
    shutdownInput();
    if (m_sdlJoysticks) CVirtualJoystick::quitSdl();
    resetInputGlobalsForTest();
    setInputFrameStepSource(nullptr);
    CWindowTest::TearDown();
  }

  /// Starts SDL's joystick subsystems for virtual pads; call before making
  /// pads, then initInput once they exist.
  void startPads() {
    // The test window never has the system's focus; pads must still count.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_TRUE(CVirtualJoystick::initSdl());
    m_sdlJoysticks = true;
  }

  /// A control map reading controller slot `controller` with the game's
  /// menu bindings: OK A, Cancel B, the D-pad for the four directions.
  static SControlMap menuMap(int32_t controller) {
    SControlMap map;
    map.controller = controller;
    map.entries.setCount(32);
    for (int32_t i = 0; i < 32; ++i) map.entries[i] = {-1, eControlType_Unassigned, -1};
    map.entries[eControlMenuOK] = {kButtonA, eControlType_Button, -1};
    map.entries[eControlMenuCancel] = {kButtonB, eControlType_Button, -1};
    map.entries[eControlMenuUp] = {kButtonDPadUp, eControlType_Button, -1};
    map.entries[eControlMenuDown] = {kButtonDPadDown, eControlType_Button, -1};
    map.entries[eControlMenuLeft] = {kButtonDPadLeft, eControlType_Button, -1};
    map.entries[eControlMenuRight] = {kButtonDPadRight, eControlType_Button, -1};
    return map;
  }

  static void key(int32_t scancode, bool down) { pushSyntheticKey(g_mainWindowHandle, scancode, down); }
  static void mouseButton(bool down, int32_t x, int32_t y) {
    pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, x, y);
  }
  /// One input step: the queued events reach the key table, the pads are
  /// polled.
  static void step() { waitWhilePaused(); }
  /// One frame of a tree: the input step, input dispatch, then the update.
  static void frame(CUIContainer& root, SControlMap* map, float dt = 1.0f / 60.0f) {
    step();
    uiDispatchInput(&root, map);
    root.update(dt);
  }

  std::vector<SMenuQuad> quads;

 private:
  bool m_sdlJoysticks = false;
};
