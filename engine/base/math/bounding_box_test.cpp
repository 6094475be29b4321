/*
 * Checks the box operations on small boxes whose results can be worked out by hand. Exact
 * comparison is used where the floats come out exact, and a tolerance where a rotation brings in
 * rounding. Tests that modify a box work on a copy of the shared unit box, so they do not depend
 * on each other. The random test sets the generator's global seed itself, and the last test covers
 * the overlap of rotated boxes.
 */
#include "base/math/bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/math_test_util.h"
#include "base/math/random.h"
#include "base/math/xform.h"

namespace {

// Its minimum corner is at the origin, so its centre is (0.5, 0.5, 0.5); the overlap tests below
// depend on that.
const CBoundingBox kUnit(CVector(0, 0, 0), CVector(1, 1, 1));

TEST(BoundingBox, EmptyThenFirstPoint) {
  CBoundingBox b;
  b.setEmpty();
  EXPECT_EQ(b.min, CVector(1e37f, 1e37f, 1e37f));
  EXPECT_EQ(b.max, CVector(-1e37f, -1e37f, -1e37f));
  b.includePoint(CVector(1, 2, 3));
  EXPECT_EQ(b.min, CVector(1, 2, 3));
  EXPECT_EQ(b.max, CVector(1, 2, 3));
  // Only min x and max y lie outside the single-point box, so the other four values must stay.
  b.includePoint(CVector(-1, 5, 3));
  EXPECT_EQ(b.min, CVector(-1, 2, 3));
  EXPECT_EQ(b.max, CVector(1, 5, 3));
}

TEST(BoundingBox, CornersAndCentre) {
  const CBoundingBox b(CVector(-1, -2, -3), CVector(4, 5, 6));
  CVector c;
  // 5 is binary 101: max x, min y, max z.
  b.getCorner(c, 5);
  EXPECT_EQ(c, CVector(4, -2, 6));
  b.getCorner(c, 0);
  EXPECT_EQ(c, b.min);
  b.getCorner(c, 7);
  EXPECT_EQ(c, b.max);
  b.getCenter(c);
  EXPECT_EQ(c, CVector(1.5f, 1.5f, 1.5f));
  // The diagonal (2, 4, 4) has length 6, so half of it is exactly 3.
  EXPECT_EQ(getBoxHalfDiagonal(CBoundingBox(CVector(0, 0, 0), CVector(2, 4, 4))), 3.0f);
}

TEST(BoundingBox, GrowAndResize) {
  CBoundingBox b = kUnit;
  // This box reaches out only through min x and max y; the other faces must not move.
  b.includeBox(CBoundingBox(CVector(-1, 0.5f, 0.5f), CVector(0.5f, 3, 0.5f)));
  EXPECT_EQ(b.min, CVector(-1, 0, 0));
  EXPECT_EQ(b.max, CVector(1, 3, 1));
  b = kUnit;
  // The sphere spans 1.5..2.5 in x but just 0..1 in y and z, so x alone grows.
  b.includeSphere(CVector(2, 0.5f, 0.5f), 0.5f);
  EXPECT_EQ(b.max, CVector(2.5f, 1, 1));
  b = kUnit;
  b.expand(0.5f);
  EXPECT_EQ(b.min, CVector(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(b.max, CVector(1.5f, 1.5f, 1.5f));

  b = CBoundingBox(CVector(0, 0, 0), CVector(1, 3, 1));
  // x and z widen about 0.5, while y is already 3 wide and keeps its place.
  b.ensureMinimumSize(2.0f);
  EXPECT_EQ(b.min, CVector(-0.5f, 0, -0.5f));
  EXPECT_EQ(b.max, CVector(1.5f, 3, 1.5f));

  b = CBoundingBox(CVector(0, 0, 0), CVector(4, 4, 1));
  // On z the shrink turns 0..1 into 1..0; the minimum size then restores 0..1 about the same
  // centre.
  b.shrink(1.0f, 1.0f);
  EXPECT_EQ(b.min, CVector(1, 1, 0));
  EXPECT_EQ(b.max, CVector(3, 3, 1));
}

TEST(BoundingBox, SetTransformed) {
  CXform turn;
  turn.setRotationY(kMathHalfPi);
  CBoundingBox b;
  b.setTransformed(kUnit, turn);
  // The quarter turn carries z onto x and x onto -z, so z now spans -1..0. The tolerance covers a
  // cosine that is not exactly zero.
  EXPECT_TRUE(vectorNear(b.min, CVector(0, 0, -1), 1e-7f));
  EXPECT_TRUE(vectorNear(b.max, CVector(1, 1, 0), 1e-7f));

  // The result encloses every transformed corner.
  CXform x;
  x.setPosEuler(CVector(3, -2, 1), CEulerAngles(0.3f, 0.7f, -0.4f));
  const CBoundingBox in(CVector(-1, 0, 2), CVector(2, 1, 5));
  b.setTransformed(in, x);
  for (int i = 0; i < 8; ++i) {
    CVector c, t;
    in.getCorner(c, i);
    CXform::transformPoint(t, c, x);
    // An outcode of 0 allows no tolerance: each corner must lie within the faces exactly.
    EXPECT_EQ(b.outcode(t), 0) << i;
  }
  CBoundingBox same = in;
  same.setTransformed(same, x);  // in place
  EXPECT_EQ(same.min, b.min);
  EXPECT_EQ(same.max, b.max);
}

TEST(BoundingBox, OutcodeAndDistance) {
  EXPECT_EQ(kUnit.outcode(CVector(1, 0.5f, 0)), 0);  // faces count as inside
  // x below min sets 1 and z above max sets 32; y lies inside and adds nothing.
  EXPECT_EQ(kUnit.outcode(CVector(-1, 0.5f, 2)), 1 | 32);
  EXPECT_EQ(kUnit.outcode(CVector(2, -1, 0.5f)), 2 | 4);
  EXPECT_EQ(kUnit.outcode(CVector(0.5f, 2, -1)), 8 | 16);
  EXPECT_EQ(kUnit.distanceSquaredTo(CVector(0.5f, 0.5f, 0.5f)), 0.0f);
  // The gaps are 2 in x and 2 in z, so the squared distance is 4 + 4.
  EXPECT_EQ(kUnit.distanceSquaredTo(CVector(3, 0.5f, -2)), 8.0f);
  EXPECT_EQ(CBoundingBox(CVector(-3, 1, -1), CVector(2, 2, 4)).getOriginRadius(), std::sqrt(29.0f));
  CVector p;
  kUnit.clampPoint(p, CVector(3, 0.5f, -2));
  EXPECT_EQ(p, CVector(1, 0.5f, 0));
}

TEST(BoundingBox, PlaneSide) {
  EXPECT_EQ(kUnit.planeSide(CVector(0, 1, 0), 0.0f), 1);  // resting on the plane
  EXPECT_EQ(kUnit.planeSide(CVector(0, 1, 0), 1.0f), -1);
  EXPECT_EQ(kUnit.planeSide(CVector(0, 1, 0), 0.5f), 0);
  // With the normal flipped the box spans -1..0 along it, so its far side just reaches the plane
  // from below.
  EXPECT_EQ(kUnit.planeSide(CVector(0, -1, 0), 0.0f), -1);
  const CBoundingBox flat(CVector(0, 2, 0), CVector(1, 2, 1));
  EXPECT_EQ(flat.planeSide(CVector(0, 1, 0), 2.0f), 1);  // lying in the plane
}

TEST(BoundingBox, IntersectSegment) {
  CVector n;
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, 0.5f, 0.5f), CVector(2, 0, 0), &n), 0.5f);
  EXPECT_EQ(n, CVector(-1, 0, 0));
  // The segment stops at x = -0.5, short of the face.
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, 0.5f, 0.5f), CVector(0.5f, 0, 0), &n), 1e37f);
  // Starting inside gives 0, and the normal is (3, 0, 4) / 5 reversed.
  EXPECT_EQ(kUnit.intersectSegment(CVector(0.5f, 0.5f, 0.5f), CVector(3, 0, 4), &n), 0.0f);
  EXPECT_TRUE(vectorEq(n, CVector(-0.6000000238418579f, 0, -0.800000011920929f)));
  // y starts above the box and the segment has no motion in y, so that axis alone rejects it.
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, 2, 0.5f), CVector(2, 0, 0), &n), 1e37f);
  // From above, entering through the top face.
  EXPECT_EQ(kUnit.intersectSegment(CVector(0.5f, 3, 0.5f), CVector(0, -4, 0), &n), 0.5f);
  EXPECT_EQ(n, CVector(0, 1, 0));
  // Two candidate axes: the later entry wins.
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, -0.5f, 0.5f), CVector(2, 2, 0), &n), 0.5f);
  // x is entered at 0.5 and y already at 0.25, so the x face supplies the normal.
  EXPECT_EQ(n, CVector(-1, 0, 0));
  // The same path with x and y swapped, so that the result cannot come from a fixed axis
  // preference.
  EXPECT_EQ(kUnit.intersectSegment(CVector(-0.5f, -1, 0.5f), CVector(2, 2, 0), &n), 0.5f);
  EXPECT_EQ(n, CVector(0, -1, 0));
  // Passing beside a corner.
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, 0, 0.5f), CVector(2, -2, 0), nullptr), 1e37f);
  EXPECT_EQ(kUnit.intersectSegment(CVector(-1, 0.5f, 0.5f), CVector(2, 0, 0), nullptr), 0.5f);
}

TEST(BoundingBox, RandomPointDrawsZThenYThenX) {
  const CBoundingBox b(CVector(-1, 10, 100), CVector(1, 20, 300));
  randomSeed = 0;
  CVector p;
  b.randomPoint(p);
  randomSeed = 0;
  // Replaying the seed with draws in z, y, x order must rebuild the same point; another order
  // would scale the draws by the wrong ranges.
  const float z = fRand(100, 300);
  const float y = fRand(10, 20);
  const float x = fRand(-1, 1);
  EXPECT_EQ(p, CVector(x, y, z));
  EXPECT_EQ(randomSeed, 654583775u);  // three steps
  for (int i = 0; i < 1000; ++i) {
    b.randomPoint(p);
    EXPECT_EQ(b.outcode(p), 0);
  }
}

TEST(BoundingBox, BoxBoxOverlap) {
  const CMatrix id = identityMatrix();
  // The faces meet exactly at x = 1, which counts as overlap; the next case leaves a gap of 0.01.
  EXPECT_TRUE(boxBoxOverlap(kUnit, CVector(0, 0, 0), id, kUnit, CVector(1.0f, 0, 0), id));
  EXPECT_FALSE(boxBoxOverlap(kUnit, CVector(0, 0, 0), id, kUnit, CVector(1.01f, 0, 0), id));
  EXPECT_FALSE(boxBoxOverlap(kUnit, CVector(0, 0, 0), id, kUnit, CVector(0, -1.01f, 0), id));

  // A unit box turned 45 degrees about y reaches sqrt(2)/2 from its centre.
  const CBoundingBox centred(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  CMatrix turned;
  turned.setEulerAngles(CEulerAngles(0, kMathPi / 4, 0));
  // The limit along x is 0.5 + 0.707 = 1.207, so 1.15 overlaps and 1.25 does not.
  EXPECT_TRUE(boxBoxOverlap(centred, CVector(0, 0, 0), id, centred, CVector(1.15f, 0, 0), turned));
  EXPECT_FALSE(boxBoxOverlap(centred, CVector(0, 0, 0), id, centred, CVector(1.25f, 0, 0), turned));

  // Two crossing rods, one above the other.
  CMatrix a, b;
  a.setEulerAngles(CEulerAngles(kMathPi / 4, 0, 0));
  b.setEulerAngles(CEulerAngles(0, kMathPi / 4, 0));
  // Both rods are 4 long and 0.2 thick, one along x and the other along z before turning. Centres
  // 0.1 apart in y overlap, while 0.5 clears their combined thickness.
  const CBoundingBox rod(CVector(-2, -0.1f, -0.1f), CVector(2, 0.1f, 0.1f));
  const CBoundingBox rod2(CVector(-0.1f, -0.1f, -2), CVector(0.1f, 0.1f, 2));
  EXPECT_TRUE(boxBoxOverlap(rod, CVector(0, 0, 0), a, rod2, CVector(0, 0.1f, 0), b));
  EXPECT_FALSE(boxBoxOverlap(rod, CVector(0, 0, 0), a, rod2, CVector(0, 0.5f, 0), b));

  // The local box centre is placed through the rotation.
  const CBoundingBox offset(CVector(2, 0, 0), CVector(3, 1, 1));
  CMatrix half;
  half.setEulerAngles(CEulerAngles(0, kMathPi, 0));  // local +x -> world -x
  // The half turn moves the box to x -3..-2 and z -1..0, exactly where the unit box is placed.
  // Without the turn it stays at x 2..3, far away.
  EXPECT_TRUE(boxBoxOverlap(offset, CVector(0, 0, 0), half, kUnit, CVector(-3, 0, -1), id));
  EXPECT_FALSE(boxBoxOverlap(offset, CVector(0, 0, 0), id, kUnit, CVector(-3, 0, -1), id));
}

}  // namespace
