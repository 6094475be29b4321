#pragma once

// CCameraAmbientSounds: the sounds a game camera plays around its listener.
// Two lists of up to nine sounds, one for above the water surface and one
// for below it. At random intervals one sound of the list for the camera's
// side starts at a random point around the camera; crossing the surface
// stops the other side's sound at once and restarts the delay.
//
// Level scripts fill the lists through the camera's script methods after the
// level start has emptied them (clear). Units: feet, seconds, radians.
// Main thread only, in the game update.

#include <cstdint>

#include "sound/sound_handle.h"

class CVector;

class CCameraAmbientSounds {
 public:
  static constexpr int32_t kMaxSounds = 9;

  /// Delay 5-20 s, distance 10-25 ft, enabled, every volume 1.0.
  CCameraAmbientSounds();
  CCameraAmbientSounds(const CCameraAmbientSounds&) = delete;
  CCameraAmbientSounds& operator=(const CCameraAmbientSounds&) = delete;

  /// Stops both playing sounds and empties both lists (each sound handle
  /// released); keeps the ranges, the volumes and the enabled flag.
  void clear();
  /// Lists the sound found or loaded by name on one side. A volume above 0
  /// becomes the slot's; otherwise the slot keeps its stored one. False, the
  /// list unchanged, when the list is full or the sound cannot be had.
  bool addSound(const char* soundName, float volume, bool underwater);
  /// The scheduler's step: position and heading are the camera's, underwater
  /// whether it is below the water surface. Does nothing while disabled.
  void update(float step, const CVector& position, float heading, bool underwater);

  float ambientTimer = 0.0f;  ///< seconds until the next sound may start
  float ambientDelayMin;      ///< seconds
  float ambientDelayMax;
  float ambientDistanceMin;  ///< feet
  float ambientDistanceMax;
  bool ambientEnabled;
  HSound ambientSounds[kMaxSounds];
  HSoundInstance ambientInstance;
  float ambientVolumes[kMaxSounds];
  int32_t ambientCount = 0;
  HSound underwaterSounds[kMaxSounds];
  HSoundInstance underwaterInstance;
  float underwaterVolumes[kMaxSounds];
  int32_t underwaterCount = 0;

 private:
  /// Stops a playing instance and restarts the delay.
  void stopSide(HSoundInstance& instance);
};
