#pragma once

// Test fixture of the front end's screens: the game object of the core's
// fixture, an offscreen main window so tests press keys and click as a
// player does (one input step per frame), a fixture font as the five menu
// fonts (every glyph 16 pixels, a quarter of a menu unit), a texture cache in
// which every name caches, the station classes registered, a recorder of
// the HUD hints and of the quads the menus draw, and small level builders
// (hero, camera points, paths, stations).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_test_support.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "platform/control_map.h"
#include "render/bit_font.h"
#include "sys/input/virtual_joystick.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_text.h"

class CHintRecorder : public CDoNothingMenuGameHooks {
 public:
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode, const char* text) override {
    if (hint == 0) {
      hint0Shown = shown;
      hint0Value = value;
    } else if (hint == 1) {
      hint1Shown = shown;
      if (text != nullptr) hint1Text = text;
    }
  }
  float brightness() override { return bright; }
  void setBrightness(float value) override { bright = value; }
  bool invertAim() override { return invert; }
  void setInvertAim(bool on) override { invert = on; }

  float bright = 0.5f;
  bool invert = false;
  int32_t hint0Shown = -1;
  int32_t hint0Value = -1;
  int32_t hint1Shown = -1;
  std::string hint1Text;
};

class CFrontEndMenusTest : public CGameTest {
 protected:
  static constexpr int32_t kWidth = 640;
  static constexpr int32_t kHeight = 480;
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override;
  void TearDown() override;

  template <typename A>
  A* place(A* actor, const char* name, const CVector& at = CVector(0, 0, 0)) {
    actor->setName(name);
    actor->setPosition(at);
    cgame->registerActor(actor);
    return actor;
  }
  /// The level's hero (its camera target is the first station given).
  CMenuHero* hero = nullptr;
  CMenuCameraPoint* point(const char* name);
  /// A two-key path to target of the given length (seconds of flight).
  CMenuCameraPath* path(const char* name, CMenuActor* target, float duration = 1.0f);
  /// Sets the hero up at station (no flight) and activates it.
  void startAt(CMenuActor* station);
  static void setUp(CActorBase* actor);

  static void key(int32_t scancode, bool down);
  static void mouseButton(bool down, float fx, float fy);
  /// One frame of a station: the input step, its input (when the hero
  /// routes it), then its update.
  void frame(CMenuActor* station, float dt = kFrame);
  void frames(CMenuActor* station, int32_t n, float dt = kFrame);
  /// A key down for one frame, then up for two (a release reaches the key
  /// table one step late).
  void tap(CMenuActor* station, int32_t scancode);
  void click(CMenuActor* station, float fx, float fy);

  /// A virtual pad in controller slot 0; controls becomes the game's menu
  /// bindings on it (A OK, B cancel, the D-pad, the shoulders 30 and 31).
  void startPad();

  SControlMap controls;
  std::optional<CVirtualJoystick> pad;
  CHintRecorder hints;
  std::vector<SMenuQuad> quads;
  std::unique_ptr<CBitFont> font;
};
