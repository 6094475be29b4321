#pragma once

// Geometric queries on flat-ended cylinders, capsule bodies and circles:
// where a line enters and leaves a finite cylinder or an infinite one, the
// least-penetration separating direction between a cylinder and a mesh
// triangle (with the features that decided it), and squared distances from
// a point or a segment to a circle. Lines are O + t D for any t (D not
// normalised); callers limit the parameters to their segments. No state, no
// allocation; any thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"

/// Result of findCylinderTrianglePenetration.
struct SCylinderTrianglePenetration {
  CVector normal;  ///< unit direction in which the cylinder must move to leave
  float depth;     ///< how far along normal
  CVector point;   ///< contact point (kinds 4, 5 and 6 only)
  /// 1 triangle normal, 2 axis, 3 reversed axis, 4 cap rim against an edge,
  /// 5 closest points of axis and triangle, 6 side against an edge with the
  /// axis through the triangle, 7 an edge nearly perpendicular to the axis.
  int32_t kind;
};

/// Line parameters where the line crosses the finite cylinder's surface
/// (caps first, then side roots); returns how many were written (0 to 2).
int32_t intersectLineCylinder(const CVector& O, const CVector& D, const SCapsule& cylinder, float* t);
/// The infinite cylinder of radius capsule radius + extraRadius about the
/// capsule's axis: false for a miss or a line parallel to the axis; the
/// roots are written smaller first (the second is -FLT_MAX for a grazing
/// line).
bool intersectLineWithCylinder(const SCapsule& capsule, float extraRadius, const CVector& origin,
                               const CVector& direction, float* first, float* second);
/// True when they overlap, with the smallest-depth separating direction; a
/// rim direction with no part in the cap plane is skipped.
bool findCylinderTrianglePenetration(SCylinderTrianglePenetration* out, const SMeshTriangle& triangle,
                                     const SCapsule& cylinder);
/// rotation12: three rows of four floats; column 1 is the circle's axis.
/// closest gets the circle point (three largest floats for a point on the
/// axis).
float pointCircleDistanceSq(const CVector& centre, const float* rotation12, float radius, const CVector& point,
                            CVector* closest);
/// Smallest squared distance between the segment S + t D and the circle over
/// the stationary points; FLT_MAX (nothing written) when there is none.
float segmentCircleDistanceSq(const CVector& centre, const float* rotation12, float radius, const CVector& S,
                              const CVector& D, CVector* circlePoint, float* param);
