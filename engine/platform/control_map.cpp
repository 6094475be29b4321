/*
 * Answers logical control queries by looking up the map's entry and then the record of its
 * controller slot. The button queries share buttonOf for their range checks, while getValue checks
 * for itself because the entry's type decides between axis and button. consumePress and
 * clearPressed write the latches in the shared controller record; the other queries only read it.
 */
#include "platform/control_map.h"

#include "platform/controllers.h"

namespace {

// The controller record a map reads, or null for none.
SControllerState* mapController(int32_t controller) {
  if (controller < 0 || controller >= kControllerSlotCount) {
    return nullptr;
  }
  return &g_controllerStates[controller];
}

bool isButton(int32_t physical) { return physical >= 0 && physical < kControllerButtonCount; }
bool isAxis(int32_t physical) { return physical >= 0 && physical < kControllerAxisCount; }

// The entry's controller and button when both exist, for the button queries
// (which take physical as a button whatever the entry's type).
SControllerState* buttonOf(const SControlMap& map, int32_t control, int32_t* button) {
  SControllerState* state = mapController(map.controller);
  if (state == nullptr || control < 0 || control >= map.entries.count()) {
    return nullptr;
  }
  *button = map.entries[control].physical;
  // The index is written even when it is refused: physical 32 stores 32 and returns null, so
  // callers must test the state before indexing with it.
  return isButton(*button) ? state : nullptr;
}

}  // namespace

float SControlMap::getValue(int32_t control) const {
  const SControllerState* state = mapController(controller);
  if (state == nullptr || control < 0 || control >= entries.count()) {
    return 0.0f;
  }
  const SControlMapEntry& entry = entries[control];
  switch (entry.type) {
    case eControlType_Axis: {
      if (!isAxis(entry.physical)) {
        return 0.0f;
      }
      float value = state->axes[entry.physical];
      // The range test comes first, so a flag of -1 or 8 means no inversion and never indexes the
      // array.
      bool inverted = entry.invertFlag >= 0 && entry.invertFlag < kControlMapInvertFlagCount &&
                      invert[entry.invertFlag] != 0;
      return inverted ? -value : value;
    }
    case eControlType_NegatedAxis:
      return isAxis(entry.physical) ? -state->axes[entry.physical] : 0.0f;
    // Buttons, unassigned entries and unknown types all end here; an unassigned -1 fails isButton
    // and reads 0.
    default:
      return isButton(entry.physical) && state->buttons[entry.physical] != 0 ? 1.0f : 0.0f;
  }
}

bool SControlMap::isDown(int32_t control) const {
  int32_t button = 0;
  const SControllerState* state = buttonOf(*this, control, &button);
  return state != nullptr && state->latched[button] != 0 && disabled == 0 && state->buttons[button] != 0;
}

bool SControlMap::consumePress(int32_t control) {
  int32_t button = 0;
  SControllerState* state = buttonOf(*this, control, &button);
  // Disabled is tested before the latch is touched, so a press made meanwhile can still be
  // consumed once the map is enabled again, if the button is still held.
  if (state == nullptr || disabled != 0) {
    return false;
  }
  bool pressed = state->latched[button] != 0;
  state->latched[button] = 0;
  return pressed;
}

bool SControlMap::wasJustPressed(int32_t control) const {
  int32_t button = 0;
  const SControllerState* state = buttonOf(*this, control, &button);
  return state != nullptr && state->latched[button] != 0 && disabled == 0 &&
         state->prevButtons[button] == 0 && state->buttons[button] != 0;
}

void SControlMap::clearPressed() {
  SControllerState* state = mapController(controller);
  if (state == nullptr) {
    return;
  }
  // This clears buttons the map has no entry for as well, so other maps on the same slot lose
  // their pending presses too.
  for (int32_t& latch : state->latched) {
    latch = 0;
  }
}
