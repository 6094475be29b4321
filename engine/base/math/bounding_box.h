#pragma once

// CBoundingBox: the axis-aligned box used to bound geometry, reject work early
// and test segments.
//
// Six floats: min x, y, z then max x, y, z. A box with min <= max on every
// axis is valid; the operations do not check it. Boxes are accumulated from
// the empty box (min 1e37, max -1e37, see setEmpty), so that the first
// includePoint sets both corners to the point.

#include "base/math/matrix.h"
#include "base/math/vector.h"

class CXform;

/// The "no hit" answer of CBoundingBox::intersectSegment.
constexpr float kBoxSegmentMiss = 1e37f;

class CBoundingBox {
 public:
  CVector min;
  CVector max;

  /// Leaves the corners unset, like a plain record.
  CBoundingBox() = default;
  constexpr CBoundingBox(const CVector& lo, const CVector& hi) : min(lo), max(hi) {}

  /// min = (1e37, 1e37, 1e37), max = (-1e37, -1e37, -1e37).
  void setEmpty();
  /// min = max = p.
  void setPoint(const CVector& p) { min = max = p; }
  void getCenter(CVector& out) const;
  /// Corner 0..7: bit 0 picks max x, bit 1 max y, bit 2 max z.
  void getCorner(CVector& out, int32_t index) const;

  void includePoint(const CVector& p);
  void includeBox(const CBoundingBox& other);
  void includeSphere(const CVector& centre, float radius);
  /// min - amount, max + amount on every axis (negative shrinks, unchecked).
  void expand(float amount);
  /// Every axis narrower than size becomes exactly size wide about its centre.
  void ensureMinimumSize(float size);
  /// min + amount, max - amount, then ensureMinimumSize(minSize).
  void shrink(float amount, float minSize);
  /// The axis-aligned box enclosing box moved by xform. this may be box.
  void setTransformed(const CBoundingBox& box, const CXform& xform);

  /// Each coordinate of p clamped between min and max.
  void clampPoint(CVector& out, const CVector& p) const;
  /// Bits 1/2 (below min.x / above max.x), 4/8 for y, 16/32 for z; 0 inside
  /// (faces count as inside).
  int32_t outcode(const CVector& p) const;
  /// Squared distance from p to the nearest point of the box; 0 inside.
  float distanceSquaredTo(const CVector& p) const;
  /// Radius of the sphere about the origin that encloses the box.
  float getOriginRadius() const;
  /// 1 when the whole box lies where normal . p >= d (a box lying in the plane
  /// included), -1 when it lies where normal . p <= d, 0 when the plane cuts it.
  int32_t planeSide(const CVector& normal, float d) const;
  /// The fraction t in [0, 1] of the segment start .. start + delta where it
  /// enters the box; 0 when start is on or in the box (normal = -delta
  /// normalised); kBoxSegmentMiss for a miss. normalOut (may be null) gets the
  /// entry face's outward normal.
  float intersectSegment(const CVector& start, const CVector& delta, CVector* normalOut) const;
  /// A uniform random point; draws z, then y, then x from the engine generator
  /// (three steps).
  void randomPoint(CVector& out) const;
};

static_assert(sizeof(CBoundingBox) == 24, "CBoundingBox is stored as six floats");

/// Half the length of the box's diagonal.
float getBoxHalfDiagonal(const CBoundingBox& box);

/// Separating-axis test of two oriented boxes, each a local box placed at pos
/// with the rotation rot (columns = the box's axes). Touching boxes overlap.
bool boxBoxOverlap(const CBoundingBox& boxA, const CVector& posA, const CMatrix& rotA,
                   const CBoundingBox& boxB, const CVector& posB, const CMatrix& rotB);
