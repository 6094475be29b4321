#pragma once

#include <cstdint>

// What the drawing code and the device-loss callbacks reach of the foliage:
// plain function pointers the foliage manager installs when the game makes
// it (null in programs without foliage; callers skip a null entry). Kept
// here so that the view and game-base layers need not link the foliage.

struct SFoliageHooks {
  /// The level sequence: before a level loads, the load by the set's name,
  /// and the unload when the level ends.
  void (*beginFoliageLoad)() = nullptr;
  bool (*loadFoliageForLevel)(const char* setName) = nullptr;
  void (*unloadFoliage)() = nullptr;
  /// Around a device reset: release the loaded foliage, load it again.
  void (*releaseForDeviceReset)() = nullptr;
  void (*restoreAfterDeviceReset)() = nullptr;
  /// The lit and reflection scenes' foliage; sunRecord is the display
  /// list's first directional light record. What stands wholly above
  /// keepBelow is left out (infinity: nothing is).
  void (*renderFoliage)(bool outdoorVisible, const void* sunRecord, float keepBelow) = nullptr;
  /// The forest's casters into a two-dimensional shadow map: the map's
  /// trapezoid, the transform of the light camera's clip position that every
  /// caster of the map goes through (16 floats, row-vector convention), the
  /// light's pitch and heading, and the pass's caster volume as slabCount
  /// slabs of five floats (unit normal, least and greatest n . p inside);
  /// trees wholly outside it are left out.
  void (*renderFoliageShadows)(const float* trapezoid, const float* angles, const float* slabs,
                               int32_t slabCount) = nullptr;
};

extern SFoliageHooks g_foliageHooks;
