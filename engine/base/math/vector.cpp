/*
 * Implements the free vector operations, from distances and reflections to byte swapping. Those
 * with an output compute their results from the inputs before writing it, which is why it may be
 * one of the inputs. None of them keeps state between calls.
 */
#include "base/math/vector.h"

#include <cmath>
#include <cstring>

float distance(const CVector& a, const CVector& b) { return (a - b).length(); }

float distanceSquaredXZ(const CVector& a, const CVector& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

CVector& scaleVector(CVector& out, float s, const CVector& v) {
  out.set(s * v.x, s * v.y, s * v.z);
  return out;
}

void multiplyComponents(CVector& out, const CVector& a, const CVector& b) {
  out.set(a.x * b.x, a.y * b.y, a.z * b.z);
}

void reflectVector(CVector& out, const CVector& v, const CVector& n) {
  const float k = 2.0f * v.dot(n);
  out.set(v.x - k * n.x, v.y - k * n.y, v.z - k * n.z);
}

void projectOntoPlane(CVector& out, const CVector& n, const CVector& v) {
  const float k = n.dot(v);
  out.set(v.x - k * n.x, v.y - k * n.y, v.z - k * n.z);
}

void triangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2) {
  // For (0,0,0), (2,0,0), (2,0,2) the edges give (0, -4, 0), normalised to (0, -1, 0).
  out = (p1 - p0).crossProduct(p2 - p1);
  out.normalize();
}

void perpendicular(CVector& out, const CVector& v) {
  const float ax = std::fabs(v.x);
  const float ay = std::fabs(v.y);
  const float az = std::fabs(v.z);
  // Keeping the two larger components means a non-zero v cannot give a zero result. (5, 1, 2)
  // drops y and gives (-2, 0, 5); x wins ties.
  if (ax <= ay && ax <= az) {
    out.set(0.0f, -v.z, v.y);
  } else if (ay > az) {
    out.set(-v.y, v.x, 0.0f);
  } else {
    out.set(-v.z, 0.0f, v.x);
  }
}

void lerpVector(CVector& out, const CVector& a, const CVector& b, float t) {
  // t is not clamped, so values outside 0..1 extrapolate.
  out.set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

namespace {

// Works on the stored bits: a swapped pattern may be a signalling NaN, which
// must not pass through a float register.
void swapFloatBytes(float* f) {
  uint32_t bits;
  std::memcpy(&bits, f, 4);
  bits = __builtin_bswap32(bits);
  std::memcpy(f, &bits, 4);
}

}  // namespace

void swapVectorBytes(CVector& v) {
  swapFloatBytes(&v.x);
  swapFloatBytes(&v.y);
  swapFloatBytes(&v.z);
}

void swapVectorBytes2(CVector& v) { swapVectorBytes(v); }
