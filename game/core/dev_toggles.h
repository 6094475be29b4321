#pragma once

// The game's developer toggles: a table of rows that registration hands to
// the variable table (gVarTable), each under its group and label.

#include <cstdint>

enum EDevToggleKind : int32_t {
  eDevToggleBool = 0,  ///< a bool8 variable
  eDevToggleInt = 1,   ///< an int32 variable within [minimum, maximum]
};

struct SDevToggle {
  const char* group;
  const char* label;
  int32_t kind;
  void* variable;
  int32_t minimum;
  int32_t maximum;
};

/// Registers the toggle's variable in the variable table (a bool, or an int
/// within [minimum, maximum] stepping by one).
void registerDevToggle(const SDevToggle& toggle);

/// The engine's developer bounds display, the developer toggle "Show actor
/// bounds" (group "Debug", in the developer menu; the tweak file sets only
/// saved tuning values, never a toggle): while set, actors that can show their bounds draw them and a
/// switched-off volume light still draws. Off at start.
extern uint8_t g_developerBoundsDisplay;

/// Switches of the renderer the toggles drive until their owner provides
/// its own.
struct SRenderSwitches {
  int32_t diffuseMaps = 1;
  int32_t specularMaps = 1;
};
extern SRenderSwitches g_renderSwitches;
