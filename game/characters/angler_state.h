#pragma once

// The angler's state word, shared by the angler and by the people who react
// to it (the NPC anglers watch for a hero who drives by).

#include <cstdint>

enum EAnglerState : int32_t {
  eAnglerStateOnFoot = 0,
  eAnglerStateDriving = 1,
  eAnglerStateBoatAim = 2,
  eAnglerStateShoreAim = 3,
  eAnglerStateCasting = 4,
  eAnglerStateRetrieve = 7,
  eAnglerStateFishOn = 8,
  eAnglerStateClaim = 10,
  eAnglerStateSnagged = 11,
};
