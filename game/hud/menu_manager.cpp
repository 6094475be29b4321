#include "hud/menu_manager.h"

#include "core/save_container.h"

namespace {
CMenuManager gMenuManagerInstance;
}  // namespace

CMenuManager* const gMenuManager = &gMenuManagerInstance;

// gSaveDevice is constant-initialised to 0 before any dynamic initialiser
// runs, so this write wins whatever order the objects are built in.
CMenuManager::CMenuManager() { gSaveDevice = -1; }

void CMenuManager::close() {
  if (!open) return;
  open = false;
  frame.init();
}

void CMenuManager::drawFrame() {
  if (frameShown) frame.draw(false);
}

void postMenuBusyText(const char* text) {
  gMenuManager->setBusyMessage(text != nullptr && text[0] != '\0' ? text : nullptr);
}
