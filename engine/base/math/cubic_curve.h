#pragma once

// Cubic polynomial segments (spline paths of cameras and AI, swimming curves,
// editor curves), their Bezier control points and the searches that work on
// those points by recursive halving; the cardinal-spline weights; the sine ease.
//
// A segment runs over t in [0, 1]. All arithmetic is single precision as
// written; t^2 and t^3 are rounded to float before use.

#include "base/math/bounding_box.h"
#include "base/math/vector.h"

/// One axis of a cubic: value(t) = a t^3 + b t^2 + c t + d.
class CCubic {
 public:
  float a;
  float b;
  float c;
  float d;

  float evaluate(float t) const;
  /// 3a t^2 + 2b t + c.
  float slope(float t) const;
  /// Quadratic Bezier through f0 and f2 with control value f1 (a = 0).
  void setQuadratic(float f0, float f1, float f2);
  /// The part between t0 and t1 re-parameterised to [0, 1]; a constant
  /// value(t0) when t1 <= t0. out may be this.
  void getSubCurve(float t0, float t1, CCubic& out) const;
  /// The smallest and largest of the four Bezier control values: bounds of
  /// the cubic over [0, 1].
  void getBounds(float& min, float& max) const;
};

static_assert(sizeof(CCubic) == 16, "CCubic is stored as four floats");

/// A cubic per axis; twelve floats x (a, b, c, d), y (...), z (...).
class CCubicCurve {
 public:
  CCubic x;
  CCubic y;
  CCubic z;

  CVector evaluate(float t) const;
  /// One axis's value at t (axis 0 x, 1 y, 2 z).
  float evaluateScalar(int32_t axis, float t) const;
  /// The derivative at t.
  CVector getTangent(float t) const;

  /// Start point, start tangent, END tangent, end point.
  void setHermite(const CVector& p0, const CVector& t0, const CVector& t1, const CVector& p1);
  void setBezier(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3);
  /// Quadratic Bezier through p0 and p2 with control point p1.
  void setQuadratic(const CVector& p0, const CVector& p1, const CVector& p2);
  void setLinear(const CVector& p0, const CVector& p1);

  /// The segment's four Bezier control points.
  void getBezierPoints(CVector& p0, CVector& p1, CVector& p2, CVector& p3) const;
  /// A box containing the curve between t0 and t1.
  void getSubCurveBounds(float t0, float t1, CBoundingBox& box) const;
  /// Arc length of the segment to within the absolute tolerance (feet).
  float getLength(float tolerance) const;
};

static_assert(sizeof(CCubicCurve) == 48, "CCubicCurve is stored as twelve floats");

/// Arc length of a Bezier segment: halves until the control polygon is within
/// tolerance (absolute) of the chord.
float bezierArcLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                      float tolerance);

/// true and the parameter at which the arc length from p0 reaches length in
/// out; false and the whole arc length in out when the segment is shorter.
bool bezierParameterAtLength(const CVector& p0, const CVector& p1, const CVector& p2,
                             const CVector& p3, float length, float& out, float tolerance);

/// The parameter in [t0, t1] of the point of curve nearest to point that
/// improves on bestDistanceSquared (updated in place), or -1. p0..p3 are the
/// Bezier control points of the curve's piece between t0 and t1 (a whole
/// segment: its own control points with t0 = 0, t1 = 1).
float closestPointOnCurve(const CCubicCurve& curve, const CVector& point,
                          float& bestDistanceSquared, const CVector& p0, const CVector& p1,
                          const CVector& p2, const CVector& p3, float t0, float t1);

/// Blending weights of four consecutive control values at t (w[0..3]) and of
/// their derivative with respect to t (w[4..7]).
class CSplineWeights {
 public:
  float w[8];

  /// Cardinal-spline weights; tension 0 gives Catmull-Rom (through f1 at t = 0
  /// and f2 at t = 1).
  void setCardinal(float t, float tension);
  /// w0 a0 + w1 a1 + w2 a2' + w3 a3' with each angle first brought within pi
  /// of its neighbour, so the blend does not jump at +-pi. Not wrapped afterwards.
  float blendAngles(float a0, float a1, float a2, float a3) const;
};

static_assert(sizeof(CSplineWeights) == 32, "CSplineWeights holds eight floats");

/// (sin(t pi - pi/2) + 1) / 2: 0, 0.5 and 1 at t = 0, 0.5 and 1, flat at both ends.
float easeInOut(float t);
