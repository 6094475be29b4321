#pragma once

// The HUD element: the base of every HUD element (see hud.h).

#include <cstdint>

/// The four states of an element's show/hide machine.
enum EHudElementState : int32_t {
  eHudInactive = 0,
  eHudActivating = 1,
  eHudActive = 2,
  eHudDeactivating = 3,
};

/// "inactive", "activating", "active", "deactivating"; "?" outside 0-3.
const char* hudElementStateName(int32_t state);
