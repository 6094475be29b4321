/*
 * Builds the controls table as markdown from the key constants and default pad bindings the game
 * uses. Key text is put together as the rows are built, while pad labels are resolved as each row
 * is written: label to control index, index to binding, binding to button or axis name. Action
 * names and mouse wording are plain literals, so a change to those controls has to be repeated
 * here.
 */
#include "how_to_play.h"

#include <cstdint>
#include <vector>

#include "angler/angler.h"
#include "core/controls.h"
#include "hud/fish_finder.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"

namespace {

// The names of the keys the game binds, by scan code.
const char* keyName(int32_t key) {
  // The text follows the constant, not its scan code: giving kMapKey another key means changing
  // its "1" here too.
  switch (key) {
    case kKeyEscape: return "Escape";
    case kKeyEnter: return "Enter";
    case kKeyUp: return "Up";
    case kKeyDown: return "Down";
    case kKeyLeft: return "Left";
    case kKeyRight: return "Right";
    case kMapKey: return "1";
    case kFishFinderKey: return "2";
    case eAnglerKeyQ: return "Q";
    case eAnglerKeyW: return "W";
    case eAnglerKeyE: return "E";
    case eAnglerKeyR: return "R";
    case kTackleBoxKey: return "I";
    case eAnglerKeyA: return "A";
    case eAnglerKeyS: return "S";
    case eAnglerKeyD: return "D";
    case eAnglerKeySpace: return "Space";
    // The unit test searches the whole table for "?" to catch an unnamed key, so no row's wording
    // may contain one.
    default: return "?";
  }
}

// Returns a string by value because the fallback is built from the number: an unlisted 42 gives
// "button 42", wording the unit test rejects in the table.
std::string padButtonName(int32_t button) {
  switch (button) {
    case kButtonY: return "Y";
    case kButtonB: return "B";
    case kButtonA: return "A";
    case kButtonX: return "X";
    case kButtonLeftShoulder: return "LB";
    case kButtonRightShoulder: return "RB";
    case kButtonBack: return "Back";
    case kButtonStart: return "Start";
    case kButtonDPadLeft: return "D-pad left";
    case kButtonDPadRight: return "D-pad right";
    case kButtonDPadUp: return "D-pad up";
    case kButtonDPadDown: return "D-pad down";
    default: return "button " + std::to_string(button);
  }
}

std::string padAxisName(int32_t axis) {
  switch (axis) {
    case kAxisLeftX: return "left stick left/right";
    case kAxisLeftY: return "left stick forward/back";
    case kAxisRightX: return "right stick left/right";
    case kAxisLeftTrigger: return "left trigger";
    case kAxisRightTrigger: return "right trigger";
    case kAxisRightY: return "right stick forward/back";
    default: return "axis " + std::to_string(axis);
  }
}

// The control of the game's table with that label.
int32_t controlLabelled(const std::string& label) {
  // The match is exact, so case and spaces count, and the first control with the label wins.
  for (int32_t control = 0; control < kLogicalControlCount; ++control) {
    if (label == getControlLabel(control)->label) return control;
  }
  return -1;
}

// The pad side of a row: the labelled controls' default bindings, joined by
// " / ".
std::string padBindings(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) {
    const SControlMapEntry* entry = getDefaultControlBinding(controlLabelled(label));
    // Skipping comes before the joiner is added, so an unbound label leaves no stray " / " behind.
    if (entry == nullptr || entry->type == eControlType_Unassigned) continue;
    if (!text.empty()) text += " / ";
    text += entry->type == eControlType_Button ? padButtonName(entry->physical) : padAxisName(entry->physical);
  }
  // A row without labels, such as "Quit the game", shows "-" rather than an empty cell.
  return text.empty() ? "-" : text;
}

// Keeps the order given: W and S become "W / S", and an empty list gives an empty string.
std::string keys(const std::vector<int32_t>& codes, const char* joiner = " / ") {
  std::string text;
  for (int32_t code : codes) {
    if (!text.empty()) text += joiner;
    text += keyName(code);
  }
  return text;
}

// The key text is final, but padControls holds labels that must match the game's control table;
// their order is the order shown.
struct SRow {
  std::string action;
  std::string keysAndMouse;
  std::vector<std::string> padControls;
};

}  // namespace

std::string howToPlayTable() {
  // Cells that begin with a single key name and go on with + wrap it in std::string, since two
  // char pointers cannot be added.
  const SRow rows[] = {
      {"Menus: move", keys({kKeyUp, kKeyDown, kKeyLeft, kKeyRight}, ", ") + " or the pointer",
       {"Menu Up", "Menu Down", "Menu Left", "Menu Right"}},
      {"Menus: choose, back", std::string(keyName(kKeyEnter)) + " or left click, " + keyName(kKeyEscape),
       {"Menu Ok", "Menu Cancel"}},
      {"Pause menu (fishing tips, options, quit)", keyName(kKeyEscape), {"Start Button"}},
      {"Tackle box", keyName(kTackleBoxKey), {"Select Button"}},
      {"Drive the boat: throttle, steer", keys({eAnglerKeyW, eAnglerKeyS}) + ", " + keys({eAnglerKeyA, eAnglerKeyD}),
       {"Throttle Forward", "Throttle Reverse", "Steering"}},
      {"Stop the boat and fish from the deck", keyName(eAnglerKeySpace), {"Fishing Mode"}},
      {"Put the rod away and drive", keyName(eAnglerKeySpace), {"Boat Mode"}},
      {"Aim: cast distance, turn", keys({eAnglerKeyW, eAnglerKeyS}) + ", " + keys({eAnglerKeyA, eAnglerKeyD}),
       {"Move Axis", "Turn Axis"}},
      {"Cast style (overhead, underhand, sidearm)", keyName(eAnglerKeyR), {"Change Stance"}},
      {"Drag up, down", keys({eAnglerKeyE, eAnglerKeyQ}), {"Increase Drag", "Decrease Drag"}},
      {"Cast: hold, lift the rod back, swing it forward, let go", "left button; mouse back, then forward; release",
       {"Cast", "Rod forward/backward"}},
      {"Reel", "hold the left button", {"Cast"}},
      {"Work the lure (left/right, tug back)", "mouse left/right, back", {"Aim Heading", "Aim Pitch"}},
      {"Set the hook, lift a fish", "mouse back", {"Rod forward/backward"}},
      {"Take the line in and aim again (a hooked fish goes free)", keyName(eAnglerKeyR), {"Casting Reset"}},
      {"GPS map, fish finder", keys({kMapKey, kFishFinderKey}), {"GPS Map Display", "Fish Finder"}},
      {"Quit the game", "Alt+F4", {}},
  };
  // The unit test looks for the finished text as one piece in the README, so spacing, row order
  // and line ends all count.
  std::string table = "| Action | Keys and mouse | Pad |\n|---|---|---|\n";
  for (const SRow& row : rows) {
    // Cells go in unescaped, so a "|" inside one would split it. The "Reel" row looks up "Cast"
    // and comes out as "| Reel | hold the left button | right trigger |".
    table += "| " + row.action + " | " + row.keysAndMouse + " | " + padBindings(row.padControls) + " |\n";
  }
  return table;
}
