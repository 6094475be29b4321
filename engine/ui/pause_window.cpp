/*
 * Builds the pause window's column of buttons and carries out what each one does. The constructor
 * records the buttons in the global g_inGameMenu, through which the handlers reach the other
 * windows and the focus root. A press either closes the menu, swaps the open flag from this window
 * to another, or hands a callback to the shared modal dialog. That callback takes no arguments, so
 * it learns the answer from g_modalDialog.result, then reopens the menu or asks the game hooks for
 * a level change.
 */
#include "ui/pause_window.h"

#include <cstdio>

#include "platform/key_state.h"
#include "ui/in_game_menu.h"
#include "ui/in_game_options.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/modal_dialog.h"

namespace InGameUI {

namespace {

SKeyReader g_keys;

// Asks a yes/no question over the pause window, No focused, the asking
// button given the focus back after the answer.
void confirm(const char* title, void (*answer)(), CUIElement* asker) {
  g_modalDialog.show(1, answer, title, nullptr, g_inGameMenu.pauseWindow, asker, 1, 1, 1);
}

}  // namespace

int32_t& MainWindow::escapeCounter() {
  static int32_t counter = 0;
  return counter;
}

MainWindow::MainWindow(CUIElement* parent) : GenericTexturedUI::Window(parent) {
  setTitle("Pause Menu");
  InGameMenu& menu = g_inGameMenu;
  const bool withStore = menuGameHooks().chosenLevelIndex() != -1;
  int32_t row = 0;
  menu.returnToGameButton = new ReturnToGameButton(this, kGridX, gridRow(row++));
  menu.restartLevelButton = new RestartLevelButton(this, kGridX, gridRow(row++));
  menu.fishingTipsButton = new FishingTipsButton(this, kGridX, gridRow(row++));
  menu.optionsButton = new OptionsButton(this, kGridX, gridRow(row++));
  // The row advances only when the button is built, so the last button leaves no gap: it stands at
  // y = -22 + 60 * 5 = 278 with the store button and at 218 without it. The null pointer marks the
  // button as absent.
  menu.returnToStoreButton = withStore ? new QuitToLodgeButton(this, kGridX, gridRow(row++)) : nullptr;
  menu.quitToMenuButton = new QuitToMenuButton(this, kGridX, gridRow(row++));
}

void MainWindow::processInput() {
  GenericTexturedUI::Window::processInput();
  // The base input can run onCancel, so the open flag is tested after it rather than before.
  if (g_inGameMenu.isOpen == 0) return;
  int32_t& counter = escapeCounter();
  if (fade < 1.0f) {
    counter = 0;
    return;
  }
  // Counting comes before the test, so the 20th call at full fade already accepts Escape. The
  // count stops at 20 and cannot overflow.
  if (counter < kEscapeSettleCalls) ++counter;
  // Read (and so consumed) on every call: a press before the window has
  // settled is dropped rather than kept for later.
  if (g_keys.wasKeyPressed(kMenuKeyEscape) && counter >= kEscapeSettleCalls) {
    onCancel();
    counter = 0;
  }
}

void MainWindow::onCancel() { g_inGameMenu.close(); }

ReturnToGameButton::ReturnToGameButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Return to game") {}

void ReturnToGameButton::onPress() { g_inGameMenu.close(); }

RestartLevelButton::RestartLevelButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Restart level") {}

void RestartLevelButton::onPress() { confirm("Restart level?", restartLevelConfirmed, this); }

FishingTipsButton::FishingTipsButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Fishing Tips") {}

void FishingTipsButton::onPress() {
  InGameMenu& menu = g_inGameMenu;
  // Both windows must exist before either flag changes; otherwise the pause window would be hidden
  // with nothing in its place.
  if (menu.pauseWindow == nullptr || menu.tipsCategoryWindow == nullptr) return;
  menu.pauseWindow->open = 0;
  menu.tipsCategoryWindow->open = 1;
  menu.root->setFocus(menu.firstTipsCategoryButton);
}

OptionsButton::OptionsButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Options") {}

void OptionsButton::onPress() {
  InGameMenu& menu = g_inGameMenu;
  if (menu.pauseWindow == nullptr || menu.optionsWindow == nullptr) return;
  menu.pauseWindow->open = 0;
  menu.optionsWindow->select();
  menu.optionsWindow->open = 1;
  menu.root->setFocus(menu.optionsWindow->musicSlider);
}

QuitToLodgeButton::QuitToLodgeButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Return to Store") {}

void QuitToLodgeButton::onPress() { confirm("Quit to Store?", quitToStoreConfirmed, this); }

QuitToMenuButton::QuitToMenuButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Quit to Menu") {}

void QuitToMenuButton::onPress() { confirm("Quit to Menu?", quitToMenuConfirmed, this); }

void restartLevelConfirmed() {
  if (g_modalDialog.result != 1) {
    g_inGameMenu.open(false);
    return;
  }
  IMenuGameHooks& game = menuGameHooks();
  // The hold is released before the level is chained, so the restart is not requested with it
  // still set.
  if (game.tutorialInputHold()) game.setTutorialInputHold(false);
  // Names of up to 295 characters fit whole with ".lvl" and the terminator.
  char level[300];
  std::snprintf(level, sizeof(level), "%s.lvl", game.currentLevelName());
  game.chainToLevel(level, 0.0f);
}

void quitToStoreConfirmed() {
  if (g_modalDialog.result != 1) {
    g_inGameMenu.open(false);
    return;
  }
  IMenuGameHooks& game = menuGameHooks();
  game.requestProfileSave();
  game.chainToLevel(kStoreLevel, 0.0f);
}

void quitToMenuConfirmed() {
  if (g_modalDialog.result != 1) {
    g_inGameMenu.open(false);
    return;
  }
  IMenuGameHooks& game = menuGameHooks();
  // Both requests are made before the level change, which comes last.
  game.requestReturnToFrontEnd();
  game.requestProfileSave();
  game.chainToLevel(kMainMenuLevel, 0.0f);
}

}  // namespace InGameUI
