#pragma once

// Angle conventions of the whole engine, the Euler-angle record and the
// angle helpers game code calls each frame. All angles are radians.
//
// CEulerAngles holds pitch, yaw, roll in that order (x, y, z):
//   pitch: about the local right axis; positive tilts forward down (towards -y)
//   yaw:   about the up axis; positive turns forward from +z towards +x
//   roll:  about the forward axis; positive turns right towards +y
// Roll is applied first, then pitch, then yaw. The forward axis of an
// orientation is (sin yaw cos pitch, -sin pitch, cos yaw cos pitch).
// (Tagged property text writes them in degrees as yaw, pitch, roll; in memory
// the order is always pitch, yaw, roll.)

#include "base/math/vector.h"

/// The single-precision constants every angle computation uses.
constexpr float kMathPi = 3.1415927410125732f;
constexpr float kMathTwoPi = 6.2831854820251465f;
constexpr float kMathInvTwoPi = 0.15915493667125702f;
constexpr float kMathHalfPi = 1.5707963705062866f;

class CEulerAngles {
 public:
  float x;  ///< pitch
  float y;  ///< yaw
  float z;  ///< roll

  /// Leaves the angles unset, like a plain record.
  CEulerAngles() = default;
  constexpr CEulerAngles(float pitch, float yaw, float roll) : x(pitch), y(yaw), z(roll) {}

  void clear() { x = y = z = 0.0f; }
  bool operator==(const CEulerAngles& o) const { return x == o.x && y == o.y && z == o.z; }

  /// wrapPi of each angle, in place.
  void wrapToPi();
};

static_assert(sizeof(CEulerAngles) == 12, "CEulerAngles is stored as three floats");

/// atan2 rounded to float, with exact answers on the axes: 0 for (0, x >= 0),
/// pi for (0, x < 0), +-pi/2 for (y, 0).
float atan2Safe(float y, float x);

/// a unchanged when |a| <= pi, otherwise brought into [-pi, pi).
float wrapPi(float a);
/// wrapPi of each angle of e into out.
void wrapAngles(CEulerAngles& out, const CEulerAngles& e);
/// a brought into [0, 2 pi] (a remainder of exactly 2 pi stays).
float wrapTwoPi(float a);

/// delta unchanged when |delta| <= max; otherwise wrapPi(delta) clamped to [-max, max].
float limitAngleDelta(float delta, float max);
/// blendTowards for angles: the short way round, result wrapped into [-pi, pi).
float blendAngleTowards(float target, float rate, float current, float dt);
/// moveTowards for angles (short way round, at most speed * dt). mode 1 wraps
/// the result with wrapPi, mode 2 with wrapTwoPi, any other mode not at all.
float moveAngleTowards(float target, float speed, float current, float dt, int32_t mode);

/// The unit forward axis of e; roll is ignored.
void orientToDelta(CVector& out, const CEulerAngles& e);
/// The angles (roll 0) that look along d; a vertical or zero d gives yaw 0 and
/// pitch -pi/2 (d.y > 0) or +pi/2.
void deltaToOrient(CEulerAngles& out, const CVector& d);
