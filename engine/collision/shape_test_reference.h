#pragma once

// Independent references for the shape tests: double-precision closest
// distances (point, segment and triangle, written from the textbook region
// analysis, not from the engine's routines), a flagged mesh fixture (a flat
// grid with unexposed interior edges and exposed borders, and a ridge folded
// along a crease), and first-contact times of moving spheres and capsules
// found by sampling and bisection.

#include <cstdint>
#include <vector>

#include "base/math/vector.h"
#include "collision_records/collision_result.h"

namespace shape_reference {

struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit D3(const CVector& v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
  D3 cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double length() const;
};

double pointSegmentDistance(const D3& p, const D3& a, const D3& b);
double segmentSegmentDistance(const D3& p0, const D3& p1, const D3& q0, const D3& q1);
double pointTriangleDistance(const D3& p, const STriangle& t);
double segmentTriangleDistance(const D3& a, const D3& b, const STriangle& t);

/// Distance from a point or a segment to the nearest triangle of a list.
double pointMeshDistance(const D3& p, const std::vector<STriangle>& mesh);
double segmentMeshDistance(const D3& a, const D3& b, const std::vector<STriangle>& mesh);

/// Sets the feature flags of a triangle list: an edge is exposed when no
/// other triangle shares it or the two faces bend by more than a degree; a
/// vertex is exposed when an exposed edge ends there.
void flagFeatures(std::vector<STriangle>& mesh);
/// cells x cells unit squares on z = 0 from (0, 0), normals +z.
std::vector<STriangle> flatGrid(int32_t cells, bool flipWinding);
/// A roof over [0, 4] x [0, 4]: z = 1 - 0.5 |x - 2|, crease along x = 2.
std::vector<STriangle> foldedRidge();

/// First parameter in [0, 1] at which distance(t) <= radius, or -1; the
/// distance must exceed the radius at 0.
template <typename Distance>
double firstContact(Distance distance, double radius) {
  const int32_t kSteps = 400;
  double prev = 0.0;
  for (int32_t i = 1; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    if (distance(t) <= radius) {
      double lo = prev, hi = t;
      for (int32_t k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (distance(mid) <= radius) hi = mid;
        else lo = mid;
      }
      return hi;
    }
    prev = t;
  }
  return -1.0;
}

}  // namespace shape_reference
