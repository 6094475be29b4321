#include "ui/in_game_menu.h"

#include "platform/controllers.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"
#include "ui/ui_element.h"

InGameMenu g_inGameMenu;

void InGameMenu::open(bool tackleBox) {
  isOpen = 1;
  openedOnTackleBox = tackleBox ? 1 : 0;
  if (part != nullptr) part->opened(tackleBox);
  IMenuGameHooks& game = menuGameHooks();
  game.pauseGame();
  game.setPausedByMenu(true);
}

void InGameMenu::close() {
  if (isOpen == 0) return;
  isOpen = 0;
  if (root != nullptr && root->focused != nullptr) root->focused->deselect();
  if (part != nullptr) part->closed();
  IMenuGameHooks& game = menuGameHooks();
  game.setPausedByMenu(false);
  game.resumeGame();
  clearPressedEvents();
}

void InGameMenu::update(float dt) {
  if (root != nullptr) root->update(dt);
  if (part != nullptr) part->updated();
}

void InGameMenu::processInput(SControlMap* controlMap) {
  if (isOpen == 0 || root == nullptr) return;
  uiDispatchInput(root, controlMap, [](void*) { return g_inGameMenu.isOpen != 0; }, nullptr);
}

void InGameMenu::addLureCard(CItemLure* lure, int32_t entryIndex) {
  if (part != nullptr && lure != nullptr) part->addLureCard(lure, entryIndex);
}

void InGameMenu::removeLureCard(CItem* item, int32_t entryIndex) {
  if (part != nullptr && item != nullptr) part->removeLureCard(item, entryIndex);
}

void InGameMenu::release() {
  isOpen = 0;
  if (part != nullptr) part->released();
  if (root == nullptr) return;
  // The dialog may still name a window or button of this tree.
  g_modalDialog.forgetTree(root);
  delete root;
  root = nullptr;
}
