#include "ui/in_game_menu.h"

#include <cctype>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "platform/controllers.h"
#include "ui/in_game_options.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/textured_ui.h"
#include "ui/ui_element.h"

InGameMenu g_inGameMenu;

namespace {

// Level kind of a career lake.
constexpr int32_t kCareerLakeKind = 0;

bool containsNoCase(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    size_t i = 0;
    while (i < n && p[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i]))) {
      ++i;
    }
    if (i == n) return true;
  }
  return false;
}

void closeWindow(CUIWindow* window) {
  if (window != nullptr) window->open = 0;
}

}  // namespace

bool InGameMenu::setup(String& errorText, CStrList& warnings) {
  release();
  if (!GenericTexturedUI::cacheKitResources(&errorText)) return false;
  root = new CUIContainer(nullptr);
  // The tackle box's carousels, its lure category window and the tackle-box
  // window come first in the tree; they are built with the tackle box.
  tipsCategoryWindow = new InGameUI::FishingTipsCategoryWindow(root);
  tipsTextWindow = new InGameUI::FishingTipsTextWindow(root);
  optionsWindow = new InGameOptions::OptionsWindow(root);
  pauseWindow = new InGameUI::MainWindow(root);
  root->setFocus(returnToGameButton);
  isOpen = 0;
  ready = 1;
  return true;
}

void InGameMenu::forgetWindows() {
  const uint8_t keepOpen = isOpen;
  *this = InGameMenu();
  isOpen = keepOpen;
}

void InGameMenu::release() {
  isOpen = 0;
  if (root != nullptr) {
    // The dialog may still name a window or button of this tree.
    g_modalDialog.forgetTree(root);
    delete root;
  }
  forgetWindows();
}

void InGameMenu::closeSubWindows() {
  closeWindow(optionsWindow);
  for (CUIWindow* carousel : lureCarousels) closeWindow(carousel);
  closeWindow(reelCarousel);
  closeWindow(rodCarousel);
  closeWindow(lineCarousel);
  closeWindow(lureCategoryWindow);
  closeWindow(tipsCategoryWindow);
  closeWindow(tipsTextWindow);
}

void InGameMenu::open(bool tackleBox) {
  if (!isReady()) return;
  CUIWindow* page = tackleBox ? tackleBoxWindow : pauseWindow;
  CUIElement* focus = tackleBox ? luresButton : returnToGameButton;
  if (page == nullptr || focus == nullptr) return;
  isOpen = 1;
  openedOnTackleBox = tackleBox ? 1 : 0;
  page->open = 1;
  closeSubWindows();
  root->setFocus(focus);
  focus->select();
  IMenuGameHooks& game = menuGameHooks();
  game.pauseGame();
  game.setPausedByMenu(true);
  if (containsNoCase(game.currentLevelName(), "amistad") && game.levelKind() == kCareerLakeKind &&
      !game.tutorialFinished()) {
    game.setTutorialInputHold(true);
  }
}

void InGameMenu::close() {
  if (isOpen == 0) return;
  isOpen = 0;
  if (root != nullptr && root->focused != nullptr) root->focused->deselect();
  closeSubWindows();
  closeWindow(pauseWindow);
  closeWindow(tackleBoxWindow);
  IMenuGameHooks& game = menuGameHooks();
  game.setPausedByMenu(false);
  game.resumeGame();
  clearPressedEvents();
}

void InGameMenu::update(float dt) {
  menuGameHooks().updateSoundListener();
  if (root != nullptr) root->update(dt);
}

void InGameMenu::processInput(SControlMap* controlMap) {
  if (isOpen == 0 || root == nullptr) return;
  uiDispatchInput(root, controlMap, [](void*) { return g_inGameMenu.isOpen != 0; }, nullptr);
}

void InGameMenu::draw(const float* cameraPosition, const float* cameraAngles) {
  if (isOpen == 0 || root == nullptr || g_modalDialog.open != 0) return;
  drawMenuTreeOnCameraPlane(root, cameraPosition, cameraAngles);
}

void InGameMenu::returnToMainWindow() {
  if (root == nullptr) return;
  closeWindow(optionsWindow);
  if (pauseWindow != nullptr) pauseWindow->open = 1;
  root->setFocus(optionsButton);
}
