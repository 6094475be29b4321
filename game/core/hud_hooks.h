#pragma once

// The HUD as the game drives it: built once at start-up, loaded with each
// level's resources, reset when a level is left or its active set refreshed,
// released when a level is unloaded and at shutdown, drawn after the player
// views and updated after the frame is presented; shown when play resumes.
// The HUD area installs its operations; until it does, every hook does
// nothing (and loading succeeds).
//
// Main thread only.

#include <cstdint>

class String;

struct SHudHooks {
  void (*build)() = nullptr;
  void (*reset)() = nullptr;
  /// False with the failing element's text in error.
  bool (*loadResources)(String* error, uint32_t flags) = nullptr;
  void (*release)() = nullptr;
  void (*update)(float dt) = nullptr;
  void (*draw)() = nullptr;
  void (*setEnabled)(bool enabled) = nullptr;
  /// which 0: the menu button hints (enable, value, mode); which 1: the
  /// level-select hints (enable, and the text unless null).
  void (*setMenuButtonHint)(int32_t which, bool enable, int32_t value, bool mode, const char* text) = nullptr;
  /// The boat garage's selection strip (the garage arrow element) on or off.
  void (*setGarageStrip)(bool shown) = nullptr;
  /// A fish landed on a career lake: the reputation meter shows again.
  void (*showReputationMeter)() = nullptr;
  /// Closes the menu manager's screen (a checkpoint has been loaded).
  void (*closeMenuScreen)() = nullptr;
};

/// Installs the hooks (copied); a null member does nothing.
void setHudHooks(const SHudHooks& hooks);
/// The installed hooks.
const SHudHooks& hudHooks();

void hudHookBuild();
void hudHookReset();
bool hudHookLoadResources(String* error, uint32_t flags);
void hudHookRelease();
void hudHookUpdate(float dt);
void hudHookDraw();
void hudHookSetEnabled(bool enabled);
void hudHookSetMenuButtonHint(int32_t which, bool enable, int32_t value, bool mode, const char* text);
void hudHookSetGarageStrip(bool shown);
void hudHookShowReputationMeter();
void hudHookCloseMenuScreen();
