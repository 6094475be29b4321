#pragma once

// The global game script functions: one set of natives and the EMessageSlot
// enumeration through which level scripts reach the game object, the player
// profile, the inventory and the hero angler. Registered once per run by
// start-up, before the first level loads. No function reports an error to
// the script: a slot out of range or a missing hero makes a call do nothing
// (or answer 0).
//
// The script lights live here too: up to eight timed point lights that
// scripts add with addLight and the game's environment step hands to the
// frame's light list, scaled by their ramps.
//
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"

constexpr int32_t kScriptLightSlots = 8;
/// EMessageSlot values beyond the ten stored slots.
constexpr int32_t kMessageSlotDebug = 10;
constexpr int32_t kMessageSlotCount = 11;
/// Feet per second to miles per hour, as scripts read boat speeds.
constexpr float kFeetPerSecondToMph = 0.6818181872367859f;

/// One script light. Free while remaining is 0 or less.
struct SScriptLight {
  int32_t kind;        ///< 1, a point light
  CVector position;    ///< feet
  CVector extents;     ///< feet, twice the radius on each axis
  uint32_t flags[2];   ///< both 1
  uint32_t color;      ///< 0x00RRGGBB
  float intensity;
  float duration;      ///< seconds
  float rampUp;        ///< seconds
  float rampDown;      ///< seconds
  float remaining;     ///< seconds
};

extern SScriptLight gScriptLights[kScriptLightSlots];

/// Frees all eight lights.
void clearScriptLights();
/// Switches all eight lights off (remaining time 0): a level starts and ends
/// without the lights the last one's scripts added.
void switchScriptLightsOff();
/// The light rules: dropped when rampUp + rampDown exceeds duration or no
/// slot is free; else the first free slot takes it with remaining :=
/// duration. Colour components are truncated and used as bytes. Answers the
/// slot, or -1 when dropped.
int32_t addScriptLight(const CVector& position, float radius, const CVector& rgb, float intensity,
                       float duration, float rampUp, float rampDown);
/// Ramp factor of a light at its current remaining time (0 for a free one):
/// elapsed / rampUp while ramping up, remaining / rampDown while ramping
/// down, else 1.
float scriptLightFactor(const SScriptLight& light);
/// The environment step's part: counts every live light down by dt and hands
/// each one still alive to the frame's light list at its ramp factor.
void updateScriptLights(float dt);

/// Declares EMessageSlot (through its twelve values) and every global game
/// function, in order.
void registerGameNatives();
/// Installs the characters' walk seam that cancelWalkToOnAllCharacters uses.
void installCharacterWalkSeam();
