#pragma once

// The boat's sounds: the eleven sound definitions it looks up at set-up and
// the seven slots of playing instances (wake loop, wave slap, the start or
// stop one-shot, and the four engine loops idle, low, medium and high). The
// idle slot also holds the trolling loop, the low slot the reverse loop. The
// engine loops are started with the boat type's sound variant as user data.
//
// The engine crossfade: a smoothed value s runs from 0 to 1 over n loops;
// each loop has its centre at (i + 0.5) / n and sounds loudest while s sits
// near its centre, with its pitch rising the further s has passed it.
//
// Feet, seconds. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "sound/sound_handle.h"
#include "vehicles/boat_tables.h"

/// The boat's slots of playing sound instances.
enum EBoatSoundSlot : int32_t {
  eBoatSlotWake = 0,
  eBoatSlotWaveSlap,
  eBoatSlotOneShot,
  eBoatSlotIdle,
  eBoatSlotLow,
  eBoatSlotMedium,
  eBoatSlotHigh,
  kBoatSoundSlotCount
};

/// Moves s 0.9 x dt of the way to target and writes, for the n loops, each
/// one's volume clamp(1 - (|d| n - 0.5) / width, 0, 1) and pitch 1 + 0.4 d
/// with d = s - (i + 0.5) / n; width is 1.0. Returns the new s.
float crossfadeEngineSounds(float s, float target, int32_t n, float dt, float* volumes, float* pitches);

class CBoatSounds {
 public:
  CBoatSounds() = default;
  ~CBoatSounds();
  CBoatSounds(const CBoatSounds&) = delete;
  CBoatSounds& operator=(const CBoatSounds&) = delete;

  /// Looks up the eleven definitions by name; a missing one stays invalid
  /// and its starts do nothing.
  void cacheAll();
  /// Stops every slot and drops the definitions.
  void release();

  /// The slot's instance still plays.
  bool isPlaying(int32_t slot) const;
  /// Stops what the slot holds and starts sound there at position, with the
  /// sound variant as user data when withVariant is set (else 0).
  void start(int32_t slot, int32_t sound, const CVector& position, bool withVariant);
  /// As start, unless the slot already plays.
  void startUnlessPlaying(int32_t slot, int32_t sound, const CVector& position, bool withVariant);
  /// Stops the slot's instance and clears the slot.
  void stop(int32_t slot);
  void stopAll();
  void setVolume(int32_t slot, float volume);
  void setPitch(int32_t slot, float pitch);
  /// Moves a playing slot's instance to position.
  void place(int32_t slot, const CVector& position);
  /// A one-off "boat_collision" at position (no slot).
  void playCollision(const CVector& position);
  /// Seconds of its sample the one-shot has played, counted on the game's
  /// clock by advanceOneShot; the one-shot has played its whole sample so
  /// (or none was started, or it was stopped). Not the mixer's play position
  /// and end: the mixer runs on the output's thread in wall-clock time, and
  /// the motor's states (which take the driver's throttle or not) follow
  /// these two, so they would change at frames the machine decides.
  float oneShotSeconds() const { return oneShotPlayed; }
  bool oneShotEnded() const { return !(oneShotPlayed < oneShotLength); }
  /// The one-shot's clock moves on by dt game seconds at the pitch its
  /// instance started with (the sample's seconds a voice plays in dt).
  void advanceOneShot(float dt);

  /// The crossfade of the n engine loops (slots idle, low, medium, high in
  /// that order) towards target over dt; each playing loop gets its volume
  /// and pitch.
  void crossfade(float target, int32_t n, float dt);

  HSound sounds[kBoatSoundCount];
  HSoundInstance slots[kBoatSoundSlotCount];
  /// The sound each slot last started (-1 none).
  int32_t slotSound[kBoatSoundSlotCount] = {-1, -1, -1, -1, -1, -1, -1};
  uint32_t variant = 0;   ///< user data of the engine sounds
  float crossfadeValue = 0.0f;
  float oneShotPlayed = 0.0f;  ///< sample seconds, on the game's clock
  float oneShotLength = 0.0f;  ///< the one-shot sample's seconds; 0 when none plays
  float oneShotRate = 1.0f;    ///< sample seconds a game second
};
