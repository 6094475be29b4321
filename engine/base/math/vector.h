#pragma once

// CVector: the three-float vector of positions, directions, velocities,
// forces and sizes throughout the engine, and the free vector operations.
//
// Frame: y is up; at zero angles forward is +z and right is +x (left-handed,
// as the Direct3D renderer draws it). Lengths are in feet. Every operation
// computes in single precision and rounds each result to float as written
// (the build turns off fused multiply-add), so results are bit-reproducible.
// Nothing here allocates, locks or reports an error. Free functions take their
// output first; outputs may alias inputs.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

class CVector {
 public:
  float x;
  float y;
  float z;

  /// Leaves the components unset, like a plain record.
  CVector() = default;
  constexpr CVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  void clear() { x = y = z = 0.0f; }
  void set(float ax, float ay, float az) {
    x = ax;
    y = ay;
    z = az;
  }

  CVector operator-(const CVector& o) const { return CVector(x - o.x, y - o.y, z - o.z); }
  CVector operator+(const CVector& o) const { return CVector(x + o.x, y + o.y, z + o.z); }
  /// The same as operator+.
  CVector add(const CVector& o) const { return CVector(x + o.x, y + o.y, z + o.z); }
  CVector operator*(float s) const { return CVector(x * s, y * s, z * s); }
  CVector& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  /// Multiplies by the reciprocal 1/s, computed once.
  CVector& operator/=(float s) {
    const float r = 1.0f / s;
    x *= r;
    y *= r;
    z *= r;
    return *this;
  }
  CVector& operator+=(const CVector& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  CVector& operator-=(const CVector& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  CVector operator-() const { return CVector(-x, -y, -z); }

  float dot(const CVector& o) const { return x * o.x + y * o.y + z * o.z; }
  /// this x other.
  CVector crossProduct(const CVector& o) const {
    return CVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }
  float lengthSquared() const { return x * x + y * y + z * z; }
  /// The sum is rounded to float before the root.
  float length() const {
    const float sum = x * x + y * y + z * z;
    return std::sqrt(sum);
  }
  float distanceTo(const CVector& p) const { return (*this - p).length(); }
  /// A cheap estimate of the length: the squared length's 32-bit pattern
  /// halved plus half the pattern of 1.0 (exact at powers of four, up to
  /// about 6 % long in between; a zero vector gives a tiny positive value,
  /// about 8e-20). For distance comparisons where speed beats accuracy.
  float fastLength() const {
    constexpr uint32_t kHalfOnePattern = 0x3F800000u >> 1;
    const uint32_t bits = std::bit_cast<uint32_t>(lengthSquared());
    return std::bit_cast<float>((bits >> 1) + kHalfOnePattern);
  }

  /// Scales to unit length; a zero-length or NaN vector becomes (0, 0, 0).
  void normalize() {
    const float len = length();
    if (!(len > 0.0f)) {  // also catches NaN
      clear();
      return;
    }
    *this *= 1.0f / len;
  }
  /// Scales to length len (a negative len reverses the direction); a
  /// zero-length or NaN vector becomes (0, 0, 0) whatever len is.
  void setLength(float len) {
    const float cur = length();
    if (!(cur > 0.0f)) {
      clear();
      return;
    }
    *this *= len / cur;
  }

  /// All three components equal (a NaN component is never equal).
  bool operator==(const CVector& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const CVector& o) const { return !(*this == o); }

  /// True when every component is a finite float (no infinity, no NaN).
  bool isFinite() const {
    return x >= -FLT_MAX && x <= FLT_MAX && y >= -FLT_MAX && y <= FLT_MAX && z >= -FLT_MAX &&
           z <= FLT_MAX;
  }
};

static_assert(sizeof(CVector) == 12, "CVector is stored as three floats");

/// Length of a - b.
float distance(const CVector& a, const CVector& b);
/// (a.x - b.x)^2 + (a.z - b.z)^2: the squared distance in the ground plane.
float distanceSquaredXZ(const CVector& a, const CVector& b);

/// out = s * v; returns out.
CVector& scaleVector(CVector& out, float s, const CVector& v);
/// Component-wise product.
void multiplyComponents(CVector& out, const CVector& a, const CVector& b);
/// v - 2 (v . n) n, for a unit normal n.
void reflectVector(CVector& out, const CVector& v, const CVector& n);
/// v - (n . v) n: v without its part along the unit normal n (normal first).
void projectOntoPlane(CVector& out, const CVector& n, const CVector& v);
/// The normalised (p1 - p0) x (p2 - p1); (0, 0, 0) for a degenerate triangle.
void triangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2);
/// A vector perpendicular to v with v's smallest-magnitude component left
/// out (not normalised).
void perpendicular(CVector& out, const CVector& v);
/// out = a + (b - a) * t per component.
void lerpVector(CVector& out, const CVector& a, const CVector& b, float t);

/// Reverse the byte order of each component in place (data in the other
/// byte order). The two are the same operation.
void swapVectorBytes(CVector& v);
void swapVectorBytes2(CVector& v);
