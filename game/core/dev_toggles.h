#pragma once

// The game's developer-menu toggles, kept in registration order until the
// developer variable tables take them over.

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

/// Appends a toggle.
void registerDevToggle(const SDevToggle& toggle);
int32_t getDevToggleCount();
const SDevToggle& getDevToggle(int32_t index);
/// Forgets every toggle (the tables are rebuilt at each start-up).
void clearDevToggles();

/// Switches of the renderer the toggles drive until their owner provides
/// its own.
struct SRenderSwitches {
  int32_t diffuseMaps = 1;
  int32_t specularMaps = 1;
};
extern SRenderSwitches g_renderSwitches;
