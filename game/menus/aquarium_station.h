#pragma once

// The aquarium station: one of the stops of the trophy-room level
// ("MAINMENU_AQUARIUM.lvl") where the player looks at the fish tanks. It
// shows no menu of its own: while it is current the HUD shows the aquarium
// panel instead of the menu button hints, OK (or Enter) flies on along its
// "Next" path, and cancel (Escape, else Backspace) leaves for the outdoor
// front end, where the hero stands at its return station without a flight.
//
// Main thread only.

#include "frontend/menu_stations.h"

class CMenuCameraPath;

class CMenuStation_Aquarium : public CMenuStation {
 public:
  CMenuStation_Aquarium();

  /// The station's set-up, then its window "Aquarium", current and focused.
  bool setup(String& error, CStrList* warnings) override;
  /// The station's tree is never drawn.
  int32_t addToDisplayList(IDisplayList*) override { return 0; }
  /// The aquarium panel shown (mode 0), the menu button hints hidden.
  void activateStation() override;
  /// The menu button hints shown again; the panel's mode 1.
  void deactivateStation() override;
  /// Enter or OK: on along "Next"; Escape (Backspace only without Escape)
  /// or cancel: back to the outdoor front end. Both may happen in one frame.
  void handleInput(SControlMap* controls) override;

  /// The "Next" path, null when empty or not a menu camera path.
  CMenuCameraPath* nextPath() const;
};

/// Sets the return-to-front-end request and chains to the outdoor front end
/// at once.
void leaveAquarium();
