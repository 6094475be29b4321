/*
 * Routes menu calls through one global pointer that is never null, so callers need no check.
 */
#include "ui/menu_game_hooks.h"

#include "base/core/seam_registry.h"

namespace {
CDoNothingMenuGameHooks g_standIn;
IMenuGameHooks* g_hooks = &g_standIn;
}  // namespace

// The object is not owned and must outlive its installation.
void setMenuGameHooks(IMenuGameHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_standIn; }

IMenuGameHooks& menuGameHooks() { return *g_hooks; }

// The lambda reads g_hooks when called, so later installs count.
const CSeamRegistration kMenuGameHooksSeam("the options' game values", [] { return g_hooks != &g_standIn; });

void returnHeroAfterDialog(int32_t result, int32_t data) {
  if (result == 0 && data == 0) g_hooks->menuHeroTravelWithoutPath();
}
