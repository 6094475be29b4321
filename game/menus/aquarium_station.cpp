/*
 * Runs a menu stop that has no visible menu: activation switches HUD panels, and handleInput()
 * turns key or control presses into a flight along nextPath() or a call to leaveAquarium(). The
 * window built in setup() shares that same exit through its cancel handler.
 */
#include "menus/aquarium_station.h"

#include "core/game.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "hud/hud.h"
#include "platform/control_map.h"
#include "platform/key_state.h"
#include "ui/menu_input.h"
#include "ui/ui_window.h"

namespace {

// The station's window: its cancel leaves as the station's does, though the
// tree never receives input.
class cui_main : public CUIWindow {
 public:
  explicit cui_main(CUIElement* parent) : CUIWindow(parent) {
    width = 8.0f;
    height = 8.0f;
  }
  void onCancel() override { leaveAquarium(); }
};

class cgooooooooooooooooo : public CUILabel {
 public:
  explicit cgooooooooooooooooo(CUIElement* parent) : CUILabel(parent) { setText("Aquarium", false); }
};

}  // namespace

void leaveAquarium() {
  // The request is raised before the level change starts, and it stays raised even when there is
  // no game to chain.
  gReturnToFrontEnd = 1;
  if (CGame* game = getGame()) game->chainToLevel("MAINMENU_OUTDOOR.lvl", 0.0f);
}

CMenuStation_Aquarium::CMenuStation_Aquarium() : CMenuStation(menuStationKind("CMenuStation_Aquarium")) {}

bool CMenuStation_Aquarium::setup(String& error, CStrList* warnings) {
  // A failed base set-up stops here, before any window is created.
  if (!CMenuStation::setup(error, warnings)) return false;
  auto* window = new cui_main(root);
  new cgooooooooooooooooo(window);
  currentWindow = window;
  setFocus(window);
  fitBoundsToWindow();
  return true;
}

CMenuCameraPath* CMenuStation_Aquarium::nextPath() const {
  // Resolved reference 0 is the "Next" link. The class is checked by name hash before the pointer
  // is used as a path.
  CActorBase* next = getResolved(0);
  return next != nullptr
             ? static_cast<CMenuCameraPath*>(entityDynamicCast(next, CMenuCameraPath::s_classType.getNameHash()))
             : nullptr;
}

void CMenuStation_Aquarium::activateStation() {
  gHud->root.aquariumInfo.enabled = 1;
  gHud->root.aquariumInfo.mode = 0;
  gHud->root.menuButtonHints.enabled = 0;
}

void CMenuStation_Aquarium::deactivateStation() {
  gHud->root.menuButtonHints.enabled = 1;
  // The panel stays enabled and only changes mode; the next activation sets mode 0 again.
  gHud->root.aquariumInfo.mode = 1;
}

void CMenuStation_Aquarium::handleInput(SControlMap* controls) {
  SKeyReader keys;
  bool next = keys.wasKeyPressed(kMenuKeyEnter);
  bool back = keys.wasKeyPressed(kMenuKeyEscape);
  if (!back) back = keys.wasKeyPressed(kMenuKeyBackspace);
  if (controls != nullptr) {
    // consumePress() stands left of the || so that it runs even when the key was already seen;
    // otherwise the control press would remain unconsumed.
    next = controls->consumePress(eControlMenuOK) || next;
    back = controls->consumePress(eControlMenuCancel) || back;
  }
  if (next) {
    CMenuCameraPath* path = nextPath();
    if (path != nullptr && hero != nullptr) hero->travelTo(path);
  }
  if (back) leaveAquarium();
}
