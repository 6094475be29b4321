#pragma once

// Two sub-screens of the pause menu: the options window (music and sound
// volume, brightness, aim inversion; ui/options_values.h does the reading
// and writing) and the fishing tips (a window of tip categories that opens
// a scrolling text from the message list). Cancelling returns to the pause
// window on the button that opened the screen.
//
// Threads: main thread only.

#include <cstdint>

#include "ui/option_items.h"
#include "ui/textured_ui.h"

namespace InGameOptions {

class UIMusicSlider : public CUISlider {
 public:
  explicit UIMusicSlider(CUIElement* parent);
  /// The slider's input, then sound category 2 := value (every frame).
  void processInput() override;
};

class UISoundSlider : public CUISlider {
 public:
  explicit UISoundSlider(CUIElement* parent);
  /// The slider's input, then categories 0, 3 and 1 := value.
  void processInput() override;
};

class UIBrightnessSlider : public CUISlider {
 public:
  explicit UIBrightnessSlider(CUIElement* parent);
  /// The slider's input, then the game brightness := value.
  void processInput() override;
};

class UIInvertAim : public CUIOnOffOption {
 public:
  explicit UIInvertAim(CUIElement* parent);
  /// The switch's input, then the invert-aim flag := (value is On).
  void processInput() override;
};

class OptionsWindow : public GenericTexturedUI::BlankWindow {
 public:
  /// Titled "Options", the four items at x 214 on grid rows 7 to 10.
  explicit OptionsWindow(CUIElement* parent);
  /// Reads the current values into the items (volumes 0..1, brightness
  /// 0..1.5) and marks the window selected.
  void select() override;
  /// Back to the pause window on "Options".
  void onCancel() override;

  UIMusicSlider* musicSlider = nullptr;
  UISoundSlider* soundSlider = nullptr;
  UIBrightnessSlider* brightnessSlider = nullptr;
  UIInvertAim* invertAim = nullptr;
};

}  // namespace InGameOptions

namespace InGameUI {

/// A tip category: its window title and the message key of its text.
struct STipCategory {
  int32_t category;
  const char* title;
  const char* messageKey;
};
constexpr int32_t kTipCategoryCount = 7;
/// Categories 0 to 6 in order; the window offers each of them, finding
/// fish (6) first.
const STipCategory& tipCategory(int32_t index);

class FishingTipsCategoryWindow : public GenericTexturedUI::Window {
 public:
  /// Titled "Fishing Tips" with a button per category, casting first.
  explicit FishingTipsCategoryWindow(CUIElement* parent);
  /// Back to the pause window on "Fishing Tips".
  void onCancel() override;
};

class FishingTipsCategoryButton : public GenericTexturedUI::Button {
 public:
  FishingTipsCategoryButton(CUIElement* parent, float x, float y, int32_t category, const char* label);
  /// Shows the category's text in the tips text window (title "Tips" and
  /// the text unchanged for a category outside the table).
  void onPress() override;
  int32_t category = 0;
};

class FishingTipsTextWindow : public GenericTexturedUI::TextWindow {
 public:
  explicit FishingTipsTextWindow(CUIElement* parent);
  /// Back to the category window, focused on the button that opened it.
  void onCancel() override;
  CUIElement* openedBy = nullptr;
};

}  // namespace InGameUI
