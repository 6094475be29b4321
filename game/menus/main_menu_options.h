#pragma once

// The main menu's options: music and sound volume, brightness, inverted
// aiming (the same four items as the pause menu's options, which read and
// write the shared option values) and the "Credits" button. Every change
// applies at once; leaving after a change makes the main menu wait 0.4 s and
// then request a profile save, leaving without one does neither.
//
// COptionsWindow is the list-style options window a menu with a CMenuCallback
// owner can show (nothing in the game creates it): six rows moved with up
// and down, changed with left and right, OK on "Credits".
//
// Main thread only.

#include <cstdint>

#include "frontend/menu_station.h"
#include "render/texture_cache.h"
#include "ui/in_game_options.h"
#include "ui/textured_ui.h"
#include "ui/ui_window.h"

class CMS_BMainMenu;
class CUISlider;

namespace OptionsUI {

/// Seconds the main menu waits before saving after a change.
constexpr float kSaveDelay = 0.4f;

class OptionsWindow : public InGameOptions::OptionsWindow {
 public:
  /// The four items and the "Credits" button at (38, 638); fills the
  /// station's first options item and credits button.
  OptionsWindow(CUIElement* parent, CMS_BMainMenu& station);

  /// The current values read into the items, their changed flag bound,
  /// nothing changed yet, selected.
  void select() override;
  /// After a change: the station's save pending and 0.4 s input delay; then
  /// the main window on "Options".
  void onCancel() override;

  uint8_t changed = 0;
  GenericTexturedUI::Button* creditsButton = nullptr;
};

/// The "Credits" button of an options window: opens the station's credits,
/// focused and selected (which restarts the roll).
class CreditsButton : public GenericTexturedUI::Button {
 public:
  CreditsButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

/// The list-style window's "Credits" and "Select Storage Device" buttons:
/// they do nothing when pressed.
class ListCreditsButton : public GenericTexturedUI::Button {
 public:
  ListCreditsButton(CUIElement* parent, float x, float y) : Button(parent, x, y, "Credits") {}
};
class SelectDeviceButton : public GenericTexturedUI::Button {
 public:
  SelectDeviceButton(CUIElement* parent, float x, float y) : Button(parent, x, y, "Select Storage Device") {}
};

}  // namespace OptionsUI

class COptionsWindow : public CUITexturedWindow {
 public:
  enum ERow : int32_t {
    eRowSound,
    eRowMusic,
    eRowBrightness,
    eRowInvertLook,
    eRowVibration,
    eRowCredits,
    eRowCount
  };
  static constexpr uint32_t kCurrentColour = 0xFF00FF00u;
  static constexpr uint32_t kOtherColour = 0xFFFFFFFFu;
  static constexpr float kStep = 0.1f;

  /// 16 by 16 with look's texture; the values read from the live settings.
  COptionsWindow(CUIElement* parent, const STextureRef& look, CMenuCallback* owner);

  /// The three sliders and the two buttons (nothing calls it in the game).
  void buildItems();
  void draw(float x, float y, float z, float alpha) override;
  void processInput() override;

  /// The text of a row as drawn ("Invert Look: Yes" and so on).
  void rowText(int32_t row, char* out, int32_t size) const;

  float sound = 0.0f;       ///< 0..1
  float music = 0.0f;       ///< 0..1
  float brightness = 0.0f;  ///< the game's brightness / 1.5, 0..1
  uint8_t invertLook = 0;
  uint8_t vibration = 1;
  int32_t row = 0;
  uint8_t applied = 0;
  CMenuCallback* owner;
  CUISlider* soundSlider = nullptr;
  CUISlider* musicSlider = nullptr;
  CUISlider* brightnessSlider = nullptr;

 private:
  void apply();
};
