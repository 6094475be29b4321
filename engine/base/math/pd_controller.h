#pragma once

// SPDController: the spring-and-damper record of the physics library, used by
// the floating-body routine (base/game_math.h) and by physics code. Seven
// floats; reset() leaves it with no error limit. Gravity in feet/s^2.

class SPDController {
 public:
  float stiffness;
  float damping;  ///< negative: opposes the rate
  float springScale;
  float dampingRatio;
  float errorLimit;  ///< 0 or less: no limit
  float lastError;
  float lastRate;

  /// All seven fields 0.
  void reset();
  /// Stores scale and dampingRatio and derives the stiffness and damping of a
  /// spring of natural frequency sqrt(g / ((scale / 2) 4 pi^2)) for the mass
  /// (frequency 0 when that is not a positive real).
  void setup(float mass, float g, float dampingRatio, float scale);
  /// Derives stiffness and damping as setup() does from the stored scale and
  /// damping ratio (owners that change the load, such as boat hull points,
  /// call it alone).
  void setFrequency(float mass, float g);
  /// stiffness * error + damping * rate, or stiffness * error alone when that
  /// sum is negative. With an error limit above 0 the error is first clamped to
  /// [0, limit]. Remembers error and rate.
  float compute(float error, float rate);
};

static_assert(sizeof(SPDController) == 28, "SPDController holds seven floats");
