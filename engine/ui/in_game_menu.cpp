/*
 * Runs the in-game pause menu as one tree of UI windows, of which either the pause page or the
 * tackle-box page is opened. setup builds the tree and marks the menu ready; open then shows a
 * page and pauses the game, and close hides everything and resumes it. Input and drawing do
 * nothing while the menu is closed. The tackle box is plugged in through hooks that must be set
 * before setup for its windows to be built.
 */
#include "ui/in_game_menu.h"

#include <cctype>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "platform/controllers.h"
#include "ui/in_game_options.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "ui/textured_ui.h"
#include "ui/ui_element.h"

InGameMenu g_inGameMenu;

namespace {

SInGameTackleBoxHooks g_tackleBox;

// Level kind of a career lake.
constexpr int32_t kCareerLakeKind = 0;

// Tries the word at each position of the text, ignoring case, so "Lake Amistad" matches "amistad"
// at offset 5. An empty text never matches. The casts to unsigned char matter because tolower is
// undefined for negative char values other than EOF.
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

// Accepts null because a window may not have been built, as when no tackle-box hooks are set.
void closeWindow(CUIWindow* window) {
  if (window != nullptr) window->open = 0;
}

}  // namespace

void setInGameTackleBoxHooks(const SInGameTackleBoxHooks& hooks) { g_tackleBox = hooks; }

// The check reads the hooks when it is called, not when it is registered, and needs all three to
// be set.
const CSeamRegistration kTackleBoxSeam("the in-game menu's tackle box", [] {
  return g_tackleBox.buildCarousels != nullptr && g_tackleBox.buildWindow != nullptr &&
         g_tackleBox.checkReels != nullptr;
});

// ready is set only on the last step, so a failure on the way leaves the menu not ready. A partly
// built tree stays in root until the next release, which setup itself calls first.
bool InGameMenu::setup(String& errorText, CStrList& warnings) {
  release();
  if (!GenericTexturedUI::cacheKitResources(&errorText)) return false;
  root = new CUIContainer(nullptr);
  // Children draw in tree order: the tackle box's carousels and lure
  // category window, the tips windows, the tackle-box window, the options
  // window, the pause window on top.
  if (g_tackleBox.buildCarousels != nullptr && !g_tackleBox.buildCarousels(*this, errorText, warnings)) return false;
  tipsCategoryWindow = new InGameUI::FishingTipsCategoryWindow(root);
  tipsTextWindow = new InGameUI::FishingTipsTextWindow(root);
  if (g_tackleBox.buildWindow != nullptr && !g_tackleBox.buildWindow(*this, errorText, warnings)) return false;
  optionsWindow = new InGameOptions::OptionsWindow(root);
  pauseWindow = new InGameUI::MainWindow(root);
  root->setFocus(returnToGameButton);
  isOpen = 0;
  ready = 1;
  return true;
}

// Resets every member to its default except isOpen and part, so a new member that must survive has
// to be saved here too. It deletes nothing; release deletes the tree first.
void InGameMenu::forgetWindows() {
  const uint8_t keepOpen = isOpen;
  IInGameMenuPart* const keepPart = part;
  *this = InGameMenu();
  isOpen = keepOpen;
  part = keepPart;
}

// The part is told while the tree still exists, and the tree is deleted before its pointers are
// dropped.
void InGameMenu::release() {
  isOpen = 0;
  if (part != nullptr) part->released();
  if (root != nullptr) {
    // The dialog may still name a window or button of this tree.
    g_modalDialog.forgetTree(root);
    delete root;
  }
  forgetWindows();
}

// Leaves the pause and tackle-box pages alone, which is why open can call it after opening its
// page.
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
  // Tested before any state changes, so asking for a tackle box that was not built leaves the game
  // running.
  if (page == nullptr || focus == nullptr) return;
  isOpen = 1;
  openedOnTackleBox = tackleBox ? 1 : 0;
  page->open = 1;
  closeSubWindows();
  root->setFocus(focus);
  focus->select();
  IMenuGameHooks& game = menuGameHooks();
  // The keys the menu takes: Enter presses, Esc goes back.
  game.setMenuButtonHint(0, 1, kHintsBoth, 0, nullptr);
  game.pauseGame();
  game.setPausedByMenu(true);
  // The hold applies only when all three conditions are met.
  if (containsNoCase(game.currentLevelName(), "amistad") && game.levelKind() == kCareerLakeKind &&
      !game.tutorialFinished()) {
    game.setTutorialInputHold(true);
  }
}

// The early return keeps a second call from resuming the game again.
void InGameMenu::close() {
  if (isOpen == 0) return;
  isOpen = 0;
  if (root != nullptr && root->focused != nullptr) root->focused->deselect();
  closeSubWindows();
  closeWindow(pauseWindow);
  closeWindow(tackleBoxWindow);
  if (part != nullptr) part->closed();
  IMenuGameHooks& game = menuGameHooks();
  game.setMenuButtonHint(0, 0, 0, 0, nullptr);
  game.setPausedByMenu(false);
  game.resumeGame();
  clearPressedEvents();
  consumeMenuOkCancelKeys();
}

// Has no test of isOpen, so the tree is updated while the menu is closed too.
void InGameMenu::update(float dt) {
  menuGameHooks().updateSoundListener();
  if (root != nullptr) root->update(dt);
  if (isReady() && g_tackleBox.checkReels != nullptr) g_tackleBox.checkReels(*this);
}

void InGameMenu::processInput(SControlMap* controlMap) {
  if (isOpen == 0 || root == nullptr) return;
  // The lambda captures nothing and so asks the global menu, not this object, whether to go on; a
  // handler that closes the menu makes it answer false.
  uiDispatchInput(root, controlMap, [](void*) { return g_inGameMenu.isOpen != 0; }, nullptr);
}

void InGameMenu::draw(const float* cameraPosition, const float* cameraAngles) {
  // The menu is not drawn while a modal dialog is open, though it stays open itself.
  if (isOpen == 0 || root == nullptr || g_modalDialog.open != 0) return;
  drawMenuTreeOnCameraPlane(root, cameraPosition, cameraAngles);
}

void InGameMenu::returnToMainWindow() {
  if (root == nullptr) return;
  closeWindow(optionsWindow);
  if (pauseWindow != nullptr) pauseWindow->open = 1;
  root->setFocus(optionsButton);
}

void InGameMenu::addLureCard(CItemLure* lure, int32_t entryIndex) {
  if (part != nullptr && lure != nullptr) part->addLureCard(lure, entryIndex);
}

void InGameMenu::removeLureCard(CItem* item, int32_t entryIndex) {
  if (part != nullptr && item != nullptr) part->removeLureCard(item, entryIndex);
}
