#pragma once

// The records and values of a controller's steering: the arrival states the
// steer step records, the movement modes, the owner's movement-flag bits
// the goals raise, and the request the steer step hands to the path step.
// The steering itself is CAiControllerBase's (ai_steering.cpp): each frame
// the target point becomes a steer point (the navigation path's next point,
// bent around obstacles), and the movement step turns the owner toward it
// at its turn step and moves it by its root motion, never past it.
//
// Units are feet; y is up.

#include <cstdint>

#include "base/math/vector.h"

class CCharacter;

/// arrivalState values.
constexpr int32_t kArrivalUnknown = 0;  ///< not evaluated since the target was set
constexpr int32_t kArrivalArrived = 1;
constexpr int32_t kArrivalMoving = 2;
constexpr int32_t kArrivalNoPath = 3;

/// moveMode values.
constexpr int32_t kMoveMode3D = 0;
constexpr int32_t kMoveModeHorizontal = 2;

/// Bits of the owner's motionFlags the goals and the steering use.
constexpr int32_t kMotionWalk = 1 << 1;
constexpr int32_t kMotionStrafe = 1 << 3;
constexpr int32_t kMotionAiming = 1 << 5;

/// What the steer step hands to the path step.
struct SAiSteerRequest {
  CCharacter* owner = nullptr;
  CVector target{0, 0, 0};
  CVector result{0, 0, 0};  ///< the point to steer to
  float tolerance = 1.0f;   ///< feet
  bool unused = false;      ///< always false
  bool strafe = false;      ///< the owner's strafe bit
  bool volumeMode = false;  ///< plan in the water's volume (water movers)
};
