#pragma once

// CMallard: the duck. An animal that flies its "FLY" loop without gravity
// and without an AI controller, on a kinematic body, and measures its own
// velocity from its change of position each frame. Scripts and level logic
// move it through the ordinary actor operations. Level files place it by
// the class name "CMallard".

#include "characters/animal.h"

class CMallard : public CAnimal {
 public:
  CMallard() = default;
  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// Sets the frame's turn limit (dt x pi / 10, or the root turn of a turn
  /// animation), then the animal's post-process.
  void think(float frameTime) override;
  void animate(float dt) override;
  bool usesGravity() override { return false; }
  void updateLocomotion() override;
  void updateLocomotionAnimation() override;

  const CVector& setFlightPoint(const CVector& point) {
    flightPoint = point;
    return flightPoint;
  }
  const CVector& getFlightPoint() const { return flightPoint; }

  int32_t flyAnimation = -1;
  CVector flightVelocity = {0, 0, 0};  ///< feet per second, measured in the last process
  CVector flightPoint = {0, 0, 0};

  static void registerClass();
  static CEntityClassType& s_classType;
};

/// The turn limit of a frame for the animals that fly or float: the root
/// turn's absolute yaw while a turn animation plays, else dt x rate.
float animalFrameTurnLimit(bool turnAnimation, float rootYaw, float dt, float rate);
/// A uniform start frame in [0, frames - 1); 0 for clips of one frame or none.
float randomLoopStartFrame(int32_t frames);
