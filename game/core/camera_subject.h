#pragma once

// What the game camera reads of the person it follows, beyond what every
// actor offers (position, orientation, player index): the angler's cast
// target and aim, its look input, the boat it sits in and the fish on its
// line. The angler implements it; the camera finds it on its target with a
// cast and treats a target without it as a person on foot with no input, no
// cast target and no fish.
//
// Read-only: the camera only asks. Feet, seconds, radians unless degrees are
// named. Main thread only.

#include "base/math/vector.h"

class CActorBase;

/// A fish as the camera frames it.
struct SCameraFish {
  CActorBase* actor = nullptr;  ///< the fish itself (kept out of the camera's sweeps)
  CVector position = {0, 0, 0};  ///< world, feet
  float heading = 0.0f;          ///< world heading, radians
  float length = 0.0f;           ///< feet
};

class ICameraSubject {
 public:
  /// The person's own extra camera pitch, radians (the camera clamps it).
  virtual float getCameraPitchExtra() = 0;
  /// The player's look input this frame: pitch in radians, heading -1 to 1.
  virtual void getLookInput(float& pitch, float& heading) = 0;
  /// Forward speed of the vehicle the person sits in, in the vehicle's own
  /// frame, feet per second (negative reversing); 0 on foot.
  virtual float getVehicleForwardSpeed() = 0;
  /// The vehicle (boat) the person sits in, null on foot; the camera's
  /// collision tests look through it.
  virtual CActorBase* getVehicle() = 0;
  /// The cast target point: the cast distance straight ahead at the water
  /// surface height.
  virtual CVector getCastTarget() = 0;
  /// The two aim angles, degrees.
  virtual void getAimAngles(float& pitchDegrees, float& headingDegrees) = 0;
  /// The fish hooked on the person's lure; false without one.
  virtual bool getHookedFish(SCameraFish& out) = 0;

 protected:
  ~ICameraSubject() = default;
};
