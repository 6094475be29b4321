#include "hud/hud_element.h"

const char* hudElementStateName(int32_t state) {
  static const char* const kNames[4] = {"inactive", "activating", "active", "deactivating"};
  return state >= 0 && state < 4 ? kNames[state] : "?";
}
