/*
 * Holds one table of function pointers for the HUD and forwards the game's calls through it. A
 * pointer is tested at each call, so hooks may be installed at any time before or between calls.
 * Two registered checks tell whether the basic operations and the menu extras have been filled in.
 */
#include "core/hud_hooks.h"

#include "base/core/seam_registry.h"

namespace {
SHudHooks s_hudHooks;
}  // namespace

// Replaces the whole table: a member left null in hooks drops the operation installed before it.
void setHudHooks(const SHudHooks& hooks) { s_hudHooks = hooks; }

const SHudHooks& hudHooks() { return s_hudHooks; }

// The check reads the table when it is run, not when it is registered, so hooks installed later
// count. One null pointer fails the whole group.
const CSeamRegistration kHudSeam("the HUD", [] {
  const SHudHooks& h = s_hudHooks;
  return h.build != nullptr && h.reset != nullptr && h.loadResources != nullptr && h.release != nullptr &&
         h.update != nullptr && h.draw != nullptr && h.setEnabled != nullptr;
});
const CSeamRegistration kHudMenuHintsSeam("the HUD's menu hints, garage strip and reputation meter", [] {
  const SHudHooks& h = s_hudHooks;
  return h.setMenuButtonHint != nullptr && h.setGarageStrip != nullptr && h.showReputationMeter != nullptr &&
         h.closeMenuScreen != nullptr;
});

void hudHookBuild() {
  if (s_hudHooks.build != nullptr) s_hudHooks.build();
}

void hudHookReset() {
  if (s_hudHooks.reset != nullptr) s_hudHooks.reset();
}

bool hudHookLoadResources(String* error, uint32_t flags) {
  // Without a loader the test stops at the null check, and error is left untouched.
  return s_hudHooks.loadResources == nullptr || s_hudHooks.loadResources(error, flags);
}

void hudHookRelease() {
  if (s_hudHooks.release != nullptr) s_hudHooks.release();
}

void hudHookUpdate(float dt) {
  if (s_hudHooks.update != nullptr) s_hudHooks.update(dt);
}

void hudHookDraw() {
  if (s_hudHooks.draw != nullptr) s_hudHooks.draw();
}

void hudHookSetEnabled(bool enabled) {
  if (s_hudHooks.setEnabled != nullptr) s_hudHooks.setEnabled(enabled);
}

void hudHookSetMenuButtonHint(int32_t which, bool enable, int32_t value, bool mode, const char* text) {
  if (s_hudHooks.setMenuButtonHint != nullptr) s_hudHooks.setMenuButtonHint(which, enable, value, mode, text);
}

void hudHookSetGarageStrip(bool shown) {
  if (s_hudHooks.setGarageStrip != nullptr) s_hudHooks.setGarageStrip(shown);
}

void hudHookShowReputationMeter() {
  if (s_hudHooks.showReputationMeter != nullptr) s_hudHooks.showReputationMeter();
}

void hudHookCloseMenuScreen() {
  if (s_hudHooks.closeMenuScreen != nullptr) s_hudHooks.closeMenuScreen();
}
