// The query object: state, result model, culls, shape setters and bounds,
// mesh records, the tree dispatch and the fatal limits.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "collision/collision_query.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

namespace {

// A triangle facing -z at height z, covering x, y in [-1, 1].
STriangle wallAt(float z) {
  // The right angle sits at (-1, -1) and the long edge runs along x + y = 2, so the corner (1, 1)
  // of the covered square lies exactly on that edge. Tests aim well inside it.
  return makeTriangle(CVector(-1, -1, z), CVector(-1, 3, z), CVector(3, -1, z));
}

}  // namespace

TEST(CollisionQuery, FreshQuery) {
  CCollisionInfo q;
  EXPECT_EQ(q.kind, kQueryNone);
  EXPECT_EQ(q.resultCount, 0);
  EXPECT_EQ(q.resultCapacity, 1);
  // With no hits recorded, lastResult still answers the first record, here the built-in one.
  EXPECT_EQ(q.lastResult(), &q.singleResult);
  EXPECT_FLOAT_EQ(q.limit, 1.00001f);
  EXPECT_FLOAT_EQ(q.scale, 1.01f);
  EXPECT_EQ(q.ignoreCount, 0);
  EXPECT_EQ(q.classFilter[0], '\0');
}

// The segment is 10 long, so the walls lie at parameters 0.8, 0.3 and 0.5. The second replaces the
// first and the third is beyond the shrunken limit, which leaves triangle 1 as the only record.
TEST(CollisionQuery, NearestHitWinsWhateverTheOrder) {
  CCollisionInfo q;
  q.setSegment(CVector(0, 0, 0), CVector(0, 0, 10));
  const STriangle walls[3] = {wallAt(8), wallAt(3), wallAt(5)};
  EXPECT_TRUE(q.collideTriangleList(walls, 3));
  EXPECT_EQ(q.resultCount, 1);
  EXPECT_NEAR(q.limit, 0.3f, 1e-6f);
  EXPECT_TRUE(near(q.results[0].point, CVector(0, 0, 3)));
  EXPECT_TRUE(near(q.results[0].normal, CVector(0, 0, -1)));
  EXPECT_EQ(q.results[0].triangleIndex, 1);
  EXPECT_TRUE(near(q.results[0].triangle.vertex0, walls[1].vertex0, 0.0f));
}

// The wall at 20 is out of reach, so the first hit is triangle 1 at 0.8. The nearer wall at 3
// would have brought the limit down to 0.3, so a limit of 0.8 shows that the walk stopped.
TEST(CollisionQuery, FirstHitOnlyStopsTheListWalk) {
  CCollisionInfo q;
  q.setSegment(CVector(0, 0, 0), CVector(0, 0, 10));
  q.firstHitOnly = true;
  const STriangle walls[3] = {wallAt(20), wallAt(8), wallAt(3)};
  EXPECT_TRUE(q.collideTriangleList(walls, 3));
  EXPECT_EQ(q.current.triangleIndex, 1);
  EXPECT_NEAR(q.limit, 0.8f, 1e-6f);
}

TEST(CollisionQuery, NextResultReusesTheLastRecord) {
  CCollisionInfo q;
  SCollisionResult array[2];
  q.setResultBuffer(array, 0, 2);
  SCollisionResult* a = q.nextResult();
  a->depth = 1;
  SCollisionResult* b = q.nextResult();
  b->depth = 2;
  SCollisionResult* c = q.nextResult();
  EXPECT_EQ(a, &array[0]);
  EXPECT_EQ(b, &array[1]);
  EXPECT_EQ(c, &array[1]);
  // Reading 0 where b had stored 2 shows that the reused record is cleared before it is handed
  // out.
  EXPECT_EQ(c->depth, 0.0f);
  EXPECT_EQ(q.resultCount, 2);
  // The array is declared after the query and so is destroyed first; reset points the query back
  // to its own record while the array still exists.
  q.reset();
}

TEST(CollisionQuery, OverlapKindsAppend) {
  // Installed overlap tests append without touching the limit.
  const SCollisionTestTable installed = collisionTests();
  // Value initialisation makes every other entry null, so the install below replaces the sphere
  // test alone.
  SCollisionTestTable table{};
  table.sphereTriangle = [](CCollision& q, const STriangle&) {
    // Storing the triangle index as the depth shows afterwards which hit ended up in which record.
    q.newHit()->depth = static_cast<float>(q.current.triangleIndex);
    return true;
  };
  installCollisionTests(table);
  CCollisionInfo q;
  SCollisionResult array[2];
  q.setResultBuffer(array, 0, 2);
  q.setSphere(CVector(0, 0, 0), 100.0f);
  const STriangle walls[3] = {wallAt(1), wallAt(2), wallAt(3)};
  EXPECT_TRUE(q.collideTriangleList(walls, 3));
  EXPECT_EQ(q.resultCount, 2);
  EXPECT_EQ(array[0].depth, 0.0f);
  EXPECT_EQ(array[1].depth, 2.0f);  // the full array's last record was reused
  EXPECT_FLOAT_EQ(q.limit, 100.0f * 100.0f * 1.00001f);
  installCollisionTests(installed);
  q.reset();
}

TEST(CollisionQuery, SegmentStartingOnThePlaneHitsAtZero) {
  CCollisionInfo q;
  q.setSegment(CVector(0, 0, 3), CVector(0, 0, 10));
  const STriangle w = wallAt(3);
  EXPECT_TRUE(q.collideTriangle(w));
  EXPECT_EQ(q.limit, 0.0f);
  // Setting the segment again also restores the limit; the 0 left by the first hit would otherwise
  // shut out later ones.
  q.setSegment(CVector(0, 0, 5), CVector(0, 0, 0));  // leaves through the back face
  EXPECT_FALSE(q.collideTriangle(w));
  EXPECT_EQ(q.resultCount, 0);
}

TEST(CollisionQuery, SegmentStartingInsideABox) {
  CCollisionInfo q;
  q.setSegment(CVector(0.5f, 0.5f, 0.5f), CVector(0.5f, 5.5f, 0.5f));
  const CBoundingBox box(CVector(0, 0, 0), CVector(1, 1, 1));
  EXPECT_TRUE(q.collideBox(box));
  EXPECT_EQ(q.limit, 0.0f);
  EXPECT_TRUE(near(q.results[0].point, CVector(0.5f, 0.5f, 0.5f)));
  // No face is crossed on the way in, so the hit reports the start point and a normal opposite to
  // the segment's direction.
  EXPECT_TRUE(near(q.results[0].normal, CVector(0, -1, 0)));
  // A sphere query inside a box hits without a record.
  q.setSphere(CVector(0.5f, 0.5f, 0.5f), 0.2f);
  EXPECT_TRUE(q.collideBox(box));
  EXPECT_EQ(q.resultCount, 0);
}

TEST(CollisionQuery, SetterLimitsAndBounds) {
  CCollisionInfo q;
  q.setSweptSphere(CVector(1, 2, 3), 0.5f, CVector(0, 0, 0));
  EXPECT_EQ(q.minParameter, 0.0f);
  // The bounds reach 0.05 further than the radius: 1 - 0.5 - 0.05 = 0.45.
  EXPECT_TRUE(near(q.bounds.min, CVector(0.45f, 1.45f, 2.45f)));
  EXPECT_TRUE(near(q.bounds.max, CVector(1.55f, 2.55f, 3.55f)));
  q.setSweptSphere(CVector(0, 0, 0), 0.5f, CVector(0, 0, 4));
  EXPECT_FLOAT_EQ(q.minParameter, -1.0f / 48.0f);
  q.calcBounds(0.0f);  // limit 0: the sphere at its start
  EXPECT_TRUE(near(q.bounds.max, CVector(0.55f, 0.55f, 0.55f)));
  q.setParabola(CVector(0, 0, 0), CVector(0, 10, 0), CVector(0, -32, 0), 1.0f);
  EXPECT_FLOAT_EQ(q.limit, 1.0f);
  // The height is 10t - 16t², which ends at -6 for t = 1 and peaks at t = 10/32 with 1.5625. The
  // peak lies between the ends, so bounds taken from the two end points alone would miss it.
  EXPECT_NEAR(q.bounds.min.y, -6.0f, 1e-5f);
  EXPECT_NEAR(q.bounds.max.y, 1.5625f, 1e-5f);
  q.setSphere(CVector(0, 0, 0), 2.0f);
  EXPECT_FLOAT_EQ(q.limit, 4.0f * 1.00001f);
  float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  q.setCapsulePlaced(CVector(0, 0, 0), identity, 2.0f, 0.5f);
  EXPECT_TRUE(near(q.shape.capsule.axisDir, CVector(0, 0, 1), 0.0f));
  // The position is the middle of the axis, so a length of 2 puts the base one unit below it.
  EXPECT_TRUE(near(q.shape.capsule.base, CVector(0, 0, -1), 0.0f));
  q.setCylinderPlaced(CVector(0, 0, 0), identity, 2.0f, 0.5f);
  // The same identity rotation lays a placed cylinder along y but a placed capsule along z.
  EXPECT_TRUE(near(q.shape.capsule.axisDir, CVector(0, 1, 0), 0.0f));
  q.setSweptCapsule(CVector(0, 0, 0), CVector(0, 0, 1), 0.5f, CVector(0, 0, 3));
  // Motion along the capsule's own axis spans no plane with it, so the sweep normal is zero.
  EXPECT_TRUE(near(q.shape.capsule.sweepNormal, CVector(0, 0, 0), 0.0f));
  q.setSegment(CVector(2, 2, 2), CVector(2, 2, 2));
  EXPECT_EQ(q.shape.segment.length, 0.0f);
  EXPECT_TRUE(near(q.shape.segment.direction, CVector(0, 0, 0), 0.0f));
  EXPECT_TRUE(near(q.bounds.min, q.bounds.max, 0.0f));
}

TEST(CollisionQuery, BoxMeshRecords) {
  CCollisionInfo q;
  CMatrix identity;
  identity.identity();
  const CBoundingBox unit(CVector(0, 0, 0), CVector(1, 1, 1));
  q.setBoxMesh(unit, CVector(0, 0, 0), identity);
  ASSERT_EQ(q.kind, kQueryMesh);
  EXPECT_FLOAT_EQ(q.limit, 100000.0f);
  const SMeshShape& mesh = q.shape.mesh;
  ASSERT_EQ(mesh.triangleCount, 12);
  EXPECT_TRUE(near(mesh.centroid, CVector(0.5f, 0.5f, 0.5f)));
  for (int i = 0; i < 12; ++i) {
    const SMeshTriangle& t = mesh.triangles[i];
    const CVector centre = (t.vertex0 + t.vertex1 + t.vertex2) * (1.0f / 3);
    // Compares each normal with the direction from the box centre to the triangle's centre, so a
    // triangle with reversed winding gives a negative value and fails.
    EXPECT_GT(t.normal().dot(centre - CVector(0.5f, 0.5f, 0.5f)), 0.1f) << "triangle " << i;
  }
  // Setting the box mesh again reuses the arrays.
  const int64_t before = allocationCount();
  q.setBoxMesh(unit, CVector(1, 0, 0), identity);
  q.setSweptBoxMesh(unit, CVector(1, 0, 0), identity, CVector(0, -2, 0));
  // The change from still to moving mesh also costs no allocation, because setType does not
  // release mesh storage between those two kinds.
  EXPECT_EQ(allocationCount(), before);
  // Motion records do not fit the arrays: both are made again.
  q.shape.mesh.allocate(12, true);
  EXPECT_EQ(allocationCount(), before + 2);
  q.shape.mesh.allocate(12, false);
  q.setSweptBoxMesh(unit, CVector(0, 0, 0), identity, CVector(0, -2, 0));
  q.calcBounds(0.5f);
  // Half of a motion of -2 lowers the bottom face by 1, and the bounds add a margin of 0.05.
  EXPECT_NEAR(q.bounds.min.y, -1.0f - 0.05f, 1e-6f);
  q.setSweptBoxMesh(unit, CVector(0, 0, 0), identity, CVector(0, 0.0001f, 0));  // |m|^2 = 1e-8
  EXPECT_EQ(q.kind, kQueryMesh);
  EXPECT_FLOAT_EQ(q.limit, 100000.0f);
}

TEST(CollisionQuery, ConvexFaceLoops) {
  SConvexHull h{};
  h.init();
  uint8_t faces[16];
  for (int i = 0; i < 16; ++i) faces[i] = static_cast<uint8_t>(i);
  h.faceVertices = faces;
  h.faceCount = 1;
  // With no end marker among the entries, the count stops at 16.
  EXPECT_EQ(h.faceVertexCount(0), 16);
  faces[5] = 255;
  // The value 255 ends a loop early, so a marker at index 5 leaves the five vertices before it.
  EXPECT_EQ(h.faceVertexCount(0), 5);
}

TEST(CollisionQuery, MissesBoxForSegments) {
  CCollisionInfo q;
  const CBoundingBox box(CVector(0, 0, 0), CVector(1, 1, 1));
  // A start inside the box counts as contact, even though the segment leads away from it.
  q.setSegment(CVector(0.5f, 0.5f, 0.5f), CVector(5, 5, 5));
  EXPECT_FALSE(q.missesBox(box));
  q.setSegment(CVector(-5, 0.5f, 0.5f), CVector(-2, 0.5f, 0.5f));  // would reach it beyond its end
  EXPECT_TRUE(q.missesBox(box));
}

TEST(CollisionQuery, TreeWalkFollowsTheKind) {
  CBruteForceTree tree;
  tree.triangles.push_back(wallAt(3));
  CCollisionInfo q;
  q.setSegment(CVector(0, 0, 0), CVector(0, 0, 10));
  EXPECT_TRUE(q.collideTree(&tree));
  q.setSweptSphere(CVector(0, 0, 0), 0.5f, CVector(0, 0, 1));
  // The answer depends on which sphere test is installed, so only the walk counters are checked
  // for this query and for the box.
  q.collideTree(&tree);
  q.setParabola(CVector(0, 0, 0), CVector(0, 0, 10), CVector(0, 0, 0), 1.0f);
  EXPECT_TRUE(q.collideTree(&tree));
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  q.setBox(CVector(0, 0, 0), identity, CVector(1, 1, 1));
  q.collideTree(&tree);
  EXPECT_EQ(tree.walks[0], 1);
  EXPECT_EQ(tree.walks[2], 1);
  EXPECT_EQ(tree.walks[3], 1);
  EXPECT_EQ(tree.walks[4], 1);
}

TEST(CollisionQuery, CullsNeverRejectABruteForceHit) {
  // The fixed seed makes a failing case number reproducible.
  std::mt19937 rng(19);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    CCollisionInfo q;
    const CVector a = randomVector(rng, 4), b = randomVector(rng, 4);
    const CBoundingBox box(CVector(-0.5f, -0.7f, -0.3f), CVector(0.6f, 0.4f, 0.9f));
    const CVector centre = randomVector(rng, 1.5f);
    const float radius = 0.2f + 0.5f * std::fabs(randomVector(rng, 1).x);
    switch (i % 3) {
      case 0: q.setSegment(a, b); break;
      case 1: q.setParabola(a, randomVector(rng, 6), randomVector(rng, 10), 1.0f); break;
      default: q.setSweptSphere(a, 0.3f, b - a); break;
    }
    // Both culls are asked before sampling, while the query still has its full limit.
    const bool missBox = q.missesBox(box);
    const bool missSphere = q.missesSphere(centre, radius);
    // Brute force: dense samples of the query's path.
    bool hitBox = false, hitSphere = false;
    for (int s = 0; s <= 2000; ++s) {
      const float t = s / 2000.0f;
      CVector p;
      float r = 0.0f;
      if (q.kind == kQuerySegment) {
        p = a + (b - a) * t;
      } else if (q.kind == kQueryParabola) {
        p = q.shape.parabola.at(t);
      } else {
        p = a + (b - a) * t;
        r = 0.3f;
      }
      CVector c;
      box.clampPoint(c, p);
      // The swept sphere must reach 0.01 deeper than contact, so grazing cases that rounding could
      // tip either way are not counted. Segment and parabola samples have no radius and must lie
      // in the box itself, where clamping leaves the point unchanged.
      if ((c - p).length() < r - 0.01f || (r == 0.0f && (c - p).lengthSquared() == 0.0f)) hitBox = true;
      if ((p - centre).length() < radius + r - 0.01f) hitSphere = true;
    }
    // The check goes one way only: a cull may let a miss through, but it must not reject a path
    // that the samples show touching.
    if (hitBox) {
      ++hits;
      EXPECT_FALSE(missBox) << "case " << i;
    }
    if (hitSphere) {
      EXPECT_FALSE(missSphere) << "case " << i;
    }
  }
  // Makes sure the random cases produced enough box hits for the checks above to mean something.
  EXPECT_GT(hits, 200);
}

// Each statement runs in a child process that is expected to die with the given message, so the
// test program itself carries on. The first name fits with 100 characters; the second would bring
// the text to 201, above the 127 allowed.
TEST(CollisionQueryDeathTest, FatalLimits) {
  EXPECT_DEATH(
      {
        CCollisionInfo q;
        q.setResultBuffer(nullptr, 0, 0);
      },
      "CCollisionInfo::setResultBuffer - capacity below 1");
  EXPECT_DEATH(
      {
        CCollisionInfo q;
        const std::string longName(100, 'C');
        q.addClassFilter(longName.c_str());
        q.addClassFilter(longName.c_str());
      },
      "CCollisionInfo::addClassFilter - filter too long");
}

TEST(CollisionQuery, ClassFilterText) {
  CCollisionInfo q;
  q.addClassFilter("CBuoy");
  q.addClassFilter("CProp");
  // The bar appears only between names, as the first filter goes into an empty buffer.
  EXPECT_STREQ(q.classFilter, "CBuoy|CProp");
}
