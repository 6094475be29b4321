#pragma once

// The pause menu's own window ("Pause Menu") and its buttons: return to the
// game, restart the level, the fishing tips, the options, return to the
// store (only for a lake or invitational chosen at the level select) and
// quit to the main menu. Restart and both quits ask first (a yes/no dialog
// with No focused); Yes changes the level, anything else reopens the pause
// window on the asking button.
//
// Threads: main thread only.

#include <cstdint>

#include "ui/textured_ui.h"

namespace InGameUI {

/// Button grid of the pause menu's windows, 1/64 menu units.
constexpr float kGridX = 102.0f;
constexpr float gridRow(int32_t row) { return -22.0f + 60.0f * static_cast<float>(row); }

/// Input calls the pause window must have been fully open before its own
/// Escape rule closes it.
constexpr int32_t kEscapeSettleCalls = 20;

/// The level files the confirmations chain to.
constexpr const char* kStoreLevel = "MAINMENU_KWD.lvl";
constexpr const char* kMainMenuLevel = "MAINMENU_OUTDOOR.lvl";

class MainWindow : public GenericTexturedUI::Window {
 public:
  /// Titled "Pause Menu"; five buttons when the hooks' chosen level index
  /// is -1, else six (with "Return to Store"). Records them in the menu.
  explicit MainWindow(CUIElement* parent);
  /// The window's default input (cancel at full fade), then the Escape
  /// rule: while fully faded in a counter shared by all pause windows rises
  /// to 20 per call; an Escape press closes the menu once it has reached 20
  /// and is consumed and ignored before. Not fully faded in, the counter
  /// is 0.
  void processInput() override;
  /// Closes the menu.
  void onCancel() override;
  /// The shared counter (tests).
  static int32_t& escapeCounter();
};

class ReturnToGameButton : public GenericTexturedUI::Button {
 public:
  ReturnToGameButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

class RestartLevelButton : public GenericTexturedUI::Button {
 public:
  RestartLevelButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

class FishingTipsButton : public GenericTexturedUI::Button {
 public:
  FishingTipsButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

class OptionsButton : public GenericTexturedUI::Button {
 public:
  OptionsButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

class QuitToLodgeButton : public GenericTexturedUI::Button {
 public:
  QuitToLodgeButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

class QuitToMenuButton : public GenericTexturedUI::Button {
 public:
  QuitToMenuButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

/// The confirmations' answers (they read the dialog's result).
void restartLevelConfirmed();
void quitToStoreConfirmed();
void quitToMenuConfirmed();

}  // namespace InGameUI
