/*
 * Implements the axis-aligned box as loops over x, y and z, with axisOf turning a loop index into
 * a coordinate of either corner. The include methods only move corners outward, so a box is built
 * by starting from the empty box or a point and feeding it geometry. The queries read the corners
 * without changing them and rely on min <= max. boxBoxOverlap works apart from the class, on two
 * boxes that each carry a position and a rotation, and stops at the first axis that separates
 * them.
 */
#include "base/math/bounding_box.h"

#include <cmath>

#include "base/math/random.h"
#include "base/math/xform.h"

namespace {

float& axisOf(CVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
float axisOf(const CVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

}  // namespace

void CBoundingBox::setEmpty() {
  min.set(1e37f, 1e37f, 1e37f);
  max.set(-1e37f, -1e37f, -1e37f);
}

void CBoundingBox::getCenter(CVector& out) const { out = (min + max) * 0.5f; }

void CBoundingBox::getCorner(CVector& out, int32_t index) const {
  // Only the low three bits count, so index 8 gives the same corner as 0.
  out.set((index & 1) ? max.x : min.x, (index & 2) ? max.y : min.y, (index & 4) ? max.z : min.z);
}

float getBoxHalfDiagonal(const CBoundingBox& box) { return (box.max - box.min).length() * 0.5f; }

void CBoundingBox::includePoint(const CVector& p) {
  for (int a = 0; a < 3; ++a) {
    const float v = axisOf(p, a);
    // Both tests run, with no else between them, because the first point put into an empty box has
    // to move both corners.
    if (axisOf(min, a) > v) axisOf(min, a) = v;
    if (axisOf(max, a) < v) axisOf(max, a) = v;
  }
}

void CBoundingBox::includeBox(const CBoundingBox& other) {
  for (int a = 0; a < 3; ++a) {
    // Including an empty box changes nothing, as its 1e37 and -1e37 corners lose both comparisons.
    if (axisOf(other.min, a) < axisOf(min, a)) axisOf(min, a) = axisOf(other.min, a);
    if (axisOf(other.max, a) > axisOf(max, a)) axisOf(max, a) = axisOf(other.max, a);
  }
}

void CBoundingBox::includeSphere(const CVector& centre, float radius) {
  const CVector r(radius, radius, radius);
  includeBox(CBoundingBox(centre - r, centre + r));
}

void CBoundingBox::expand(float amount) {
  const CVector r(amount, amount, amount);
  min -= r;
  max += r;
}

void CBoundingBox::ensureMinimumSize(float size) {
  for (int a = 0; a < 3; ++a) {
    float& lo = axisOf(min, a);
    float& hi = axisOf(max, a);
    if (hi - lo < size) {
      // lo moves first and hi is then derived from the new lo. For 0..1 and size 2, lo = (0 + 1 -
      // 2) / 2 = -0.5 and hi = 1.5.
      lo = (lo + hi - size) * 0.5f;
      hi = lo + size;
    }
  }
}

void CBoundingBox::shrink(float amount, float minSize) {
  // This may push min past max on a thin axis. The next call repairs that, since a negative width
  // is below minSize and the centre is still right.
  expand(-amount);
  ensureMinimumSize(minSize);
}

void CBoundingBox::setTransformed(const CBoundingBox& box, const CXform& xform) {
  const CBoundingBox in = box;
  // Both corners start at the translation row; each matrix entry then adds its smaller product to
  // lo and its larger one to hi, which avoids transforming eight corners.
  CVector lo(xform.m[3][0], xform.m[3][1], xform.m[3][2]);
  CVector hi = lo;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const float e = xform.m[i][j];
      // The sign of e decides which end of the input gives the smaller product: for e = -2 and a
      // range of 1..3, lo gains -6 and hi gains -2.
      if (e > 0.0f) {
        axisOf(lo, j) += e * axisOf(in.min, i);
        axisOf(hi, j) += e * axisOf(in.max, i);
      } else {
        axisOf(lo, j) += e * axisOf(in.max, i);
        axisOf(hi, j) += e * axisOf(in.min, i);
      }
    }
  }
  min = lo;
  max = hi;
}

void CBoundingBox::clampPoint(CVector& out, const CVector& p) const {
  // Built in a local so that out and p may be the same vector.
  CVector r;
  for (int a = 0; a < 3; ++a) {
    float v = axisOf(p, a);
    if (v < axisOf(min, a)) v = axisOf(min, a);
    if (v > axisOf(max, a)) v = axisOf(max, a);
    axisOf(r, a) = v;
  }
  out = r;
}

int32_t CBoundingBox::outcode(const CVector& p) const {
  int32_t code = 0;
  for (int a = 0; a < 3; ++a) {
    // Each axis owns two bits, so z above max sets 2 << 4 = 32. If two points share a set bit,
    // both lie beyond the same face and the segment between them misses the box.
    if (axisOf(p, a) < axisOf(min, a)) code |= 1 << (2 * a);
    if (axisOf(p, a) > axisOf(max, a)) code |= 2 << (2 * a);
  }
  return code;
}

float CBoundingBox::distanceSquaredTo(const CVector& p) const {
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float above = axisOf(p, a) - axisOf(max, a);
    float excess = above > 0.0f ? above : 0.0f;
    const float below = axisOf(min, a) - axisOf(p, a);
    // In a valid box at most one of above and below is positive, so excess is the gap to the
    // nearer face, or 0 between the faces.
    if (below > excess) excess = below;
    sum += excess * excess;
  }
  return sum;
}

float CBoundingBox::getOriginRadius() const {
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float lo = std::fabs(axisOf(min, a));
    const float hi = std::fabs(axisOf(max, a));
    // The farther face on each axis leads to the farthest corner: -3..2, 1..2 and -1..4 give 9 + 4
    // + 16 = 29 under the root.
    const float r = lo > hi ? lo : hi;
    sum += r * r;
  }
  return std::sqrt(sum);
}

int32_t CBoundingBox::planeSide(const CVector& normal, float d) const {
  float lo = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float n = axisOf(normal, a);
    // Takes the corner lying least far along the normal. The normal need not have unit length,
    // provided d is on the same scale.
    lo += n * (n > 0.0f ? axisOf(min, a) : axisOf(max, a));
  }
  if (lo >= d) return 1;
  float hi = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float n = axisOf(normal, a);
    hi += n * (n > 0.0f ? axisOf(max, a) : axisOf(min, a));
  }
  return hi <= d ? -1 : 0;
}

float CBoundingBox::intersectSegment(const CVector& start, const CVector& delta,
                                     CVector* normalOut) const {
  // -1 marks an axis on which start already lies between the faces; it loses to any real entry
  // fraction.
  float t[3] = {-1.0f, -1.0f, -1.0f};
  float faceNormal[3] = {0.0f, 0.0f, 0.0f};
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    const float s = axisOf(start, a);
    const float d = axisOf(delta, a);
    const float lo = axisOf(min, a);
    const float hi = axisOf(max, a);
    if (s < lo) {
      inside = false;
      // Passing this test means d is at least the positive gap, so the division cannot be by zero
      // and t is at most 1. The negated form also turns a NaN delta into a miss.
      if (!(d >= lo - s)) return kBoxSegmentMiss;
      t[a] = (lo - s) / d;
      faceNormal[a] = -1.0f;
    } else if (s > hi) {
      inside = false;
      if (!(d <= hi - s)) return kBoxSegmentMiss;
      t[a] = (hi - s) / d;
      faceNormal[a] = 1.0f;
    }
  }
  if (inside) {
    if (normalOut) {
      *normalOut = -delta;
      normalOut->normalize();
    }
    return 0.0f;
  }
  int entry = 0;
  // The box is entered only once the last of the outer planes is crossed, so the largest fraction
  // wins; on a tie the lower axis is kept.
  if (t[1] > t[entry]) entry = 1;
  if (t[2] > t[entry]) entry = 2;
  const float tHit = t[entry];
  for (int a = 0; a < 3; ++a) {
    if (a == entry) continue;
    const float p = axisOf(start, a) + tHit * axisOf(delta, a);
    // At that moment the other two coordinates must lie between their faces, which also catches an
    // axis that started inside and has since left. A miss leaves normalOut unwritten.
    if (p < axisOf(min, a) || p > axisOf(max, a)) return kBoxSegmentMiss;
  }
  if (normalOut) {
    normalOut->clear();
    axisOf(*normalOut, entry) = faceNormal[entry];
  }
  return tHit;
}

void CBoundingBox::randomPoint(CVector& out) const {
  // Separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  const float z = fRand(min.z, max.z);
  const float y = fRand(min.y, max.y);
  const float x = fRand(min.x, max.x);
  out.set(x, y, z);
}

bool boxBoxOverlap(const CBoundingBox& boxA, const CVector& posA, const CMatrix& rotA,
                   const CBoundingBox& boxB, const CVector& posB, const CMatrix& rotB) {
  CVector localCentreA;
  CVector localCentreB;
  boxA.getCenter(localCentreA);
  boxB.getCenter(localCentreB);
  CVector centreA;
  CVector centreB;
  // The local box need not be centred on its origin, so its centre is rotated before the position
  // is added.
  rotA.multiplyVector(centreA, localCentreA);
  rotB.multiplyVector(centreB, localCentreB);
  centreA += posA;
  centreB += posB;
  const CVector halfA = (boxA.max - boxA.min) * 0.5f;
  const CVector halfB = (boxB.max - boxB.min) * 0.5f;
  const float a[3] = {halfA.x, halfA.y, halfA.z};
  const float b[3] = {halfB.x, halfB.y, halfB.z};

  CVector axisA[3];
  CVector axisB[3];
  for (int i = 0; i < 3; ++i) {
    axisA[i] = rotA.getColumn(i);
    axisB[i] = rotB.getColumn(i);
  }
  // R: B's axes in A's frame; T: the centre offset in A's frame. The small
  // bias on |R| keeps near-parallel edge pairs from producing a null cross
  // axis that would wrongly separate.
  float R[3][3];
  float absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = axisA[i].dot(axisB[j]);
      absR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  const CVector offset = centreB - centreA;
  const float T[3] = {offset.dot(axisA[0]), offset.dot(axisA[1]), offset.dot(axisA[2])};

  // A's three axes: the boxes are apart if the centre distance exceeds the sum of both half
  // extents projected on the axis.
  for (int i = 0; i < 3; ++i) {
    const float ra = a[i];
    const float rb = b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
    if (std::fabs(T[i]) > ra + rb) return false;
  }
  // The same test on B's axes, with the offset carried over through the columns of R.
  for (int j = 0; j < 3; ++j) {
    const float ra = a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j];
    const float rb = b[j];
    const float dist = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
    if (std::fabs(dist) > ra + rb) return false;
  }
  // The nine edge-pair axes. For i = j = 0 the axis is (0, -R[2][0], R[1][0]) in A's frame. It is
  // not normalised, which is harmless because distance and extents scale alike.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      // Axis A_i x B_j.
      const float ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
      const float rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
      const float dist = T[i2] * R[i1][j] - T[i1] * R[i2][j];
      if (std::fabs(dist) > ra + rb) return false;
    }
  }
  return true;
}
