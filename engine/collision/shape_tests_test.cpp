// The sphere, swept-sphere, swept-capsule, capsule and cylinder tests on
// cases whose answers are worked out by hand, run through the query's
// triangle dispatch unless a test is only reachable by direct call.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "collision/capsule_cylinder_tests.h"
#include "collision/capsule_sweep.h"
#include "collision/collision_test_util.h"
#include "collision/shape_test_reference.h"
#include "collision/sphere_tests.h"
#include "collision/triangle_features.h"

using namespace collision_test;

namespace {

// A big lone triangle on z = 0 around the origin, everything exposed.
STriangle ground() {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  return t;
}

struct Results {
  SCollisionResult records[12];
};

void useBuffer(CCollisionInfo& q, Results& r) { q.setResultBuffer(r.records, 0, 12); }

}  // namespace

TEST(SphereTests, HeightZeroMissesAndHeightRadiusHits) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setSphere(CVector(1, 1, 0), 0.5f);
  EXPECT_FALSE(q.collideTriangle(t));
  q.setSphere(CVector(1, 1, 0.5f), 0.5f);
  // The sphere's box only touches the plane; the dispatch's box cull keeps
  // touching candidates out, so the test itself is called here.
  EXPECT_TRUE(collideSphereWithTriangle(q, q.shape.sphere, t));
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].point, CVector(1, 1, 0)));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  EXPECT_NEAR(r.records[0].depth, 0.0f, 1e-6f);
  q.setSphere(CVector(1, 1, 0.3f), 0.5f);
  EXPECT_TRUE(q.collideTriangle(t));
  EXPECT_NEAR(r.records[0].depth, 0.2f, 1e-6f);
  EXPECT_EQ(r.records[0].triangleSource, &t);
}

TEST(SphereTests, SharedSmoothEdgeReportsOneFaceContact) {
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, false);
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Over the interior edge x = 2 between cells, and over an interior vertex.
  for (const CVector centre : {CVector(2, 1.5f, 0.4f), CVector(2, 2, 0.4f), CVector(1.5f, 1.5f, 0.4f)}) {
    q.setSphere(centre, 0.5f);
    EXPECT_TRUE(q.collideTriangleListSolid(grid.data(), int32_t(grid.size())));
    ASSERT_EQ(q.resultCount, 1);
    EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
    EXPECT_TRUE(near(r.records[0].point, CVector(centre.x, centre.y, 0)));
    EXPECT_NEAR(r.records[0].depth, 0.1f, 1e-5f);
  }
}

TEST(SphereTests, BesideAnExposedBorderTheNormalPointsFromTheEdge) {
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, false);
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Outside the border x = 0, slightly above the plane: the nearest point is
  // (0, 1.5, 0) on the border edge.
  q.setSphere(CVector(-0.3f, 1.5f, 0.1f), 0.5f);
  EXPECT_TRUE(q.collideTriangleListSolid(grid.data(), int32_t(grid.size())));
  ASSERT_EQ(q.resultCount, 1);
  const float len = std::sqrt(0.09f + 0.01f);
  EXPECT_TRUE(near(r.records[0].normal, CVector(-0.3f / len, 0, 0.1f / len), 1e-5f));
  EXPECT_TRUE(near(r.records[0].point, CVector(0, 1.5f, 0), 1e-5f));
  EXPECT_NEAR(r.records[0].depth, 0.5f - len, 1e-5f);
}

TEST(SphereTests, PointAndSegmentTests) {
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  SSphere s;
  buildSphere(s, CVector(0, 0, 0), 1.0f);
  // A centre on the point or on the segment: the up direction.
  EXPECT_TRUE(collideSphereWithPoint(q, s, CVector(0, 0, 0), 0.5f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  EXPECT_TRUE(near(r.records[0].point, CVector(0, 0, 0.5f)));
  EXPECT_FLOAT_EQ(r.records[0].depth, 1.5f);
  EXPECT_TRUE(collideSphereWithSegment(q, s, CVector(-1, 0, 0), CVector(1, 0, 0), 0.25f));
  EXPECT_TRUE(near(r.records[1].normal, CVector(0, 0, 1)));
  EXPECT_FLOAT_EQ(r.records[1].depth, 1.25f);
  // Plain cases: point 1.2 away on y with extra radius 0.5.
  EXPECT_TRUE(collideSphereWithPoint(q, s, CVector(0, 1.2f, 0), 0.5f));
  EXPECT_TRUE(near(r.records[2].normal, CVector(0, -1, 0)));
  EXPECT_TRUE(near(r.records[2].point, CVector(0, 0.7f, 0)));
  EXPECT_NEAR(r.records[2].depth, 0.3f, 1e-6f);
  EXPECT_FALSE(collideSphereWithPoint(q, s, CVector(0, 1.6f, 0), 0.5f));
  // Segment 1.2 below the centre: normal from the centre towards it.
  EXPECT_TRUE(collideSphereWithSegment(q, s, CVector(-3, 0, -1.2f), CVector(3, 0, -1.2f), 0.5f));
  EXPECT_TRUE(near(r.records[3].normal, CVector(0, 0, -1)));
  EXPECT_TRUE(near(r.records[3].point, CVector(0, 0, -1)));
  EXPECT_NEAR(r.records[3].depth, 0.3f, 1e-6f);
}

TEST(SphereTests, SweptSphereOnAFace) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setSweptSphere(CVector(1, 2, 3), 0.5f, CVector(0, 0, -5));
  EXPECT_TRUE(q.collideTriangle(t));
  EXPECT_NEAR(q.limit, 2.5f / 5.0f, 1e-6f);
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].point, CVector(1, 2, 0)));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  // Moving parallel to the face (approach speed 0) is not tested.
  q.setSweptSphere(CVector(1, 2, 0.4f), 0.5f, CVector(3, 0, 0));
  EXPECT_FALSE(q.collideTriangle(t));
  // Moving away from the face.
  q.setSweptSphere(CVector(1, 2, 3), 0.5f, CVector(0, 0, 5));
  EXPECT_FALSE(q.collideTriangle(t));
}

TEST(SphereTests, VertexInsideTheStartSphereHitsAtZero) {
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setSweptSphere(CVector(0.2f, 0, 0), 1.0f, CVector(0, 0, -3));
  SSphere s = q.shape.sphere;
  EXPECT_TRUE(sweepSphereAgainstPoint(q, s, CVector(0, 0, 0), 0.0f));
  EXPECT_EQ(q.limit, 0.0f);
  EXPECT_TRUE(near(r.records[0].normal, CVector(1, 0, 0)));
  // A zero motion with the point at the centre: straight up.
  q.setSweptSphere(CVector(0, 0, 0), 1.0f, CVector(0, 0, 0));
  s = q.shape.sphere;
  EXPECT_TRUE(sweepSphereAgainstPoint(q, s, CVector(0, 0, 0), 0.25f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  EXPECT_TRUE(near(r.records[0].point, CVector(0, 0, -0.25f)));
  EXPECT_FLOAT_EQ(r.records[0].depth, 0.25f);
}

TEST(SphereTests, ShrinkingLimitKeepsOnlyNearerHits) {
  // Three walls crossed at 0.8, 0.3 and 0.5 of the sweep, visited in that order.
  std::vector<STriangle> walls;
  for (float z : {-8.5f, -3.5f, -5.5f}) {
    STriangle t = makeTriangle(CVector(-10, -10, z), CVector(10, -10, z), CVector(0, 10, z));
    t.extraWord = kTriangleAllFeatures;
    walls.push_back(t);
  }
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setSweptSphere(CVector(0, 0, 0), 0.5f, CVector(0, 0, -10));
  EXPECT_TRUE(q.collideTriangle(walls[0]));
  EXPECT_NEAR(q.limit, 0.8f, 1e-6f);
  EXPECT_TRUE(q.collideTriangle(walls[1]));
  EXPECT_NEAR(q.limit, 0.3f, 1e-6f);
  EXPECT_FALSE(q.collideTriangle(walls[2]));  // farther than the new limit
  EXPECT_NEAR(q.limit, 0.3f, 1e-6f);
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_NEAR(r.records[0].point.z, -3.5f, 1e-5f);
}

TEST(SphereTests, OverlapKindFallsBackToTheStaticTest) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Starts 0.2 deep in the face and keeps moving in: the face phase is
  // skipped (touch parameter before the skin) and no edge is near, so the
  // overlap kind reports the static contact.
  q.setSweptSphere(CVector(1, 1, 0.3f), 0.5f, CVector(0, 0, -1));
  q.kind = kQuerySweptSphereWithOverlap;
  EXPECT_TRUE(sweepSphereAgainstTriangle(q, q.shape.sphere, t, -1.0f));
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].point, CVector(1, 1, 0)));
  EXPECT_NEAR(r.records[0].depth, 0.2f, 1e-6f);
  // The plain swept kind reports nothing there.
  q.setSweptSphere(CVector(1, 1, 0.3f), 0.5f, CVector(0, 0, -1));
  EXPECT_FALSE(q.collideTriangle(t));
}

TEST(CapsuleSweepTests, DownOntoAnExposedVertex) {
  // A lone triangle standing with one vertex up at (0, 0, 0); the capsule
  // lies along x at height 2 and drops.
  STriangle t = makeTriangle(CVector(0, -1, -2), CVector(0, 1, -2), CVector(0, 0, 0));
  t.extraWord = kTriangleVertex2;
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setSweptCapsule(CVector(-1, 0.1f, 2), CVector(1, 0.1f, 2), 0.5f, CVector(-0.2f, 0, -4));
  // The face normal is +x or -x; flip so the capsule moves against it.
  if (t.normal().dot(q.motion) >= 0.0f) {
    std::swap(t.vertex0, t.vertex1);
    t.calcNormal();
    t.extraWord = kTriangleVertex2;
  }
  ASSERT_TRUE(q.collideTriangle(t));
  // The axis (y = 0.1) passes 0.1 beside the vertex: contact when the axis
  // is sqrt(0.25 - 0.01) above it.
  const float drop = 2.0f - std::sqrt(0.24f);
  EXPECT_NEAR(q.limit, drop / 4.0f, 1e-5f);
  const SCollisionResult& hit = r.records[q.resultCount - 1];
  EXPECT_TRUE(near(hit.point, CVector(0, 0, 0), 1e-4f));
  EXPECT_TRUE(near(hit.normal, CVector(0, 0.1f / 0.5f, std::sqrt(0.24f) / 0.5f), 1e-4f));
  EXPECT_EQ(hit.triangleSource, &t);
}

TEST(CapsuleSweepTests, ParallelAndSmoothCases) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Parallel to the face: never hits it.
  q.setSweptCapsule(CVector(0, 0, 0.2f), CVector(1, 0, 0.2f), 0.5f, CVector(2, 1, 0));
  EXPECT_FALSE(q.collideTriangle(t));
  // Axis parallel to an exposed edge: no edge hit, the end spheres meet the
  // face at the same parameter.
  q.setSweptCapsule(CVector(-2, -9.8f, 3), CVector(2, -9.8f, 3), 0.5f, CVector(0, 0, -4));
  EXPECT_TRUE(q.collideTriangle(t));
  EXPECT_NEAR(q.limit, 2.5f / 4.0f, 1e-6f);
  EXPECT_TRUE(near(r.records[q.resultCount - 1].normal, CVector(0, 0, 1)));
  // The edges-only form through the middle of a big triangle: nothing.
  q.setSweptCapsule(CVector(-1, 0, 3), CVector(1, 0.5f, 3), 0.5f, CVector(0, 0, -4));
  EXPECT_FALSE(collideSweptCapsuleWithTriangleEdges(q, q.shape.capsule, t));
  // On a smooth grid only face hits count: straight down onto interior
  // edges and vertices gives the face normal.
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, true);
  q.setSweptCapsule(CVector(1, 1, 3), CVector(3, 3, 3), 0.5f, CVector(0, 0, -4));
  EXPECT_TRUE(q.collideTriangleList(grid.data(), int32_t(grid.size())));
  EXPECT_NEAR(q.limit, 2.5f / 4.0f, 1e-6f);
  for (int i = 0; i < q.resultCount; ++i) EXPECT_TRUE(near(r.records[i].normal, CVector(0, 0, 1)));
}

TEST(CapsuleTests, LyingFlatInsideATriangleGivesTwoContacts) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setCapsule(CVector(-1, 0, 0.4f), CVector(2, 0, 0.4f), 0.5f);
  EXPECT_TRUE(q.collideTriangle(t));
  ASSERT_EQ(q.resultCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(near(r.records[i].normal, CVector(0, 0, 1)));
    EXPECT_NEAR(r.records[i].point.z, 0.0f, 1e-6f);
    EXPECT_NEAR(r.records[i].depth, 0.1f, 1e-6f);
  }
  EXPECT_NEAR(std::fabs(r.records[0].point.x - r.records[1].point.x), 3.0f, 1e-5f);
  // Its middle exactly on the plane: nothing.
  q.setCapsule(CVector(-1, 0, -0.3f), CVector(2, 0, 0.3f), 0.5f);
  EXPECT_FALSE(q.collideTriangle(t));
}

TEST(CapsuleTests, EndOnASharedEdgeIsReportedOnce) {
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, false);
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Upright capsule whose lower end sits over the interior edge x = 2.
  q.setCapsule(CVector(2, 1.5f, 0.4f), CVector(2, 1.5f, 2.4f), 0.5f);
  EXPECT_TRUE(q.collideTriangleListSolid(grid.data(), int32_t(grid.size())));
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  EXPECT_TRUE(near(r.records[0].point, CVector(2, 1.5f, 0), 1e-5f));
  EXPECT_NEAR(r.records[0].depth, 0.1f, 1e-5f);
}

TEST(CylinderTests, UprightOnAFaceGivesAtMostFourCapContacts) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  q.setCapsule(CVector(1, 1, -0.1f), CVector(1, 1, 1.9f), 0.5f);
  q.kind = kQueryCylinder;
  EXPECT_TRUE(q.collideTriangle(t));
  EXPECT_GE(q.resultCount, 1);
  EXPECT_LE(q.resultCount, 4);
  for (int i = 0; i < q.resultCount; ++i) {
    EXPECT_TRUE(near(r.records[i].normal, CVector(0, 0, 1)));
    EXPECT_NEAR(r.records[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(r.records[i].point.z, 0.0f, 1e-5f);
    const float dx = r.records[i].point.x - 1, dy = r.records[i].point.y - 1;
    EXPECT_LE(dx * dx + dy * dy, 0.25f + 1e-4f);
  }
}

TEST(CylinderTests, TiltedFortyFiveDegreesGetsTheAxisContact) {
  const STriangle t = ground();
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Axis along (1, 0, 1)/sqrt(2); the lower cap's lowest rim point lies
  // half a radius along (c, 0, -c) from its centre, 0.1 below the plane.
  const float c = std::sqrt(0.5f);
  const CVector capCentre(0, 0, -0.1f + 0.5f * c);
  q.setCapsule(capCentre, capCentre + CVector(c, 0, c) * 2.0f, 0.5f);
  q.kind = kQueryCylinder;
  EXPECT_TRUE(q.collideTriangle(t));
  ASSERT_GE(q.resultCount, 1);
  float deepest = 0.0f;
  for (int i = 0; i < q.resultCount; ++i) {
    EXPECT_GT(r.records[i].normal.z, 0.7f);
    deepest = std::fmax(deepest, r.records[i].depth);
  }
  EXPECT_NEAR(deepest, 0.1f, 2e-3f);
}

TEST(SphereTests, QueriesAgainstSpheresAndCapsules) {
  Results r;
  CCollisionInfo q;
  useBuffer(q, r);
  // Sphere query (radius 1) against a sphere of radius 0.5 at distance 1.2.
  q.setSphere(CVector(0, 0, 0), 1.0f);
  EXPECT_TRUE(q.collideSphere(CVector(1.2f, 0, 0), 0.5f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(-1, 0, 0)));
  EXPECT_NEAR(r.records[0].depth, 0.3f, 1e-6f);
  // Against a capsule lying 1.2 below: normal from the centre towards it.
  EXPECT_TRUE(q.collideCapsule(CVector(-3, 0, -1.2f), CVector(3, 0, -1.2f), 0.5f));
  EXPECT_TRUE(near(r.records[1].normal, CVector(0, 0, -1)));
  EXPECT_NEAR(r.records[1].depth, 0.3f, 1e-6f);

  // Swept sphere (radius 0.5) along +x by 10 against a sphere of radius 1
  // at x = 6: the centres meet at distance 1.5, at x = 4.5.
  q.setSweptSphere(CVector(0, 0, 0), 0.5f, CVector(10, 0, 0));
  EXPECT_TRUE(q.collideSphere(CVector(6, 0, 0), 1.0f));
  EXPECT_NEAR(q.limit, 0.45f, 1e-6f);
  EXPECT_TRUE(near(r.records[0].normal, CVector(-1, 0, 0)));
  EXPECT_TRUE(near(r.records[0].point, CVector(5, 0, 0)));
  // A capsule body across the path (axis along y at x = 3, radius 0.25):
  // the centre reaches x = 3 - 0.75, before the sphere above.
  EXPECT_TRUE(q.collideCapsule(CVector(3, -2, 0), CVector(3, 2, 0), 0.25f));
  EXPECT_NEAR(q.limit, 0.225f, 1e-6f);
  EXPECT_TRUE(near(r.records[0].normal, CVector(-1, 0, 0)));

  // Swept capsule (along y, radius 0.5) moving along +x by 10 against a
  // sphere of radius 1 beside its middle: the body meets it at x = 4.5.
  q.setSweptCapsule(CVector(0, -1, 0), CVector(0, 1, 0), 0.5f, CVector(10, 0, 0));
  EXPECT_TRUE(q.collideSphere(CVector(6, 0.3f, 0), 1.0f));
  EXPECT_NEAR(q.limit, 0.45f, 1e-5f);
  EXPECT_TRUE(near(r.records[q.resultCount - 1].normal, CVector(-1, 0, 0), 1e-5f));
  // Against a capsule body lying along z at x = 3 (radius 0.25): the axes
  // come within 0.75 at x = 2.25.
  q.setSweptCapsule(CVector(0, -1, 0), CVector(0, 1, 0), 0.5f, CVector(10, 0, 0));
  EXPECT_TRUE(q.collideCapsule(CVector(3, 0, -2), CVector(3, 0, 2), 0.25f));
  EXPECT_NEAR(q.limit, 0.225f, 1e-5f);
  EXPECT_TRUE(near(r.records[q.resultCount - 1].normal, CVector(-1, 0, 0), 1e-5f));
}

TEST(SphereTests, TestsKeepNoStateAcrossThreads) {
  // The same queries on four threads give the serial answers.
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, false);
  auto run = [&](int seed, std::vector<float>* out) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 400; ++i) {
      const CVector c = randomVector(rng, 2.0f) + CVector(2, 2, 0.5f);
      Results r;
      CCollisionInfo q;
      useBuffer(q, r);
      q.setCapsule(c, c + randomUnit(rng), 0.4f);
      q.collideTriangleListSolid(grid.data(), int32_t(grid.size()));
      float sum = float(q.resultCount);
      for (int k = 0; k < q.resultCount; ++k) sum += r.records[k].depth + r.records[k].point.x;
      q.setSweptSphere(c, 0.3f, CVector(0, 0, -2));
      q.collideTriangleList(grid.data(), int32_t(grid.size()));
      out->push_back(sum + q.limit);
    }
  };
  std::vector<float> serial[4], parallel[4];
  for (int t = 0; t < 4; ++t) run(t, &serial[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(run, t, &parallel[t]);
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(serial[t], parallel[t]);
}

TEST(CylinderTests, SegmentClipsAndCapRimCrossing) {
  // Cylinder of radius 1 along z from z = 0 to z = 2.
  SCapsule cyl;
  buildCapsule(cyl, CVector(0, 0, 0), CVector(0, 0, 2), 1.0f);
  float u[2];
  // Through the side: enters at x = -1, leaves at x = 1 (u 0.25 and 0.75).
  ASSERT_EQ(clipSegmentToCylinder(CVector(-2, 0, 1), CVector(4, 0, 0), cyl, u), 2);
  EXPECT_NEAR(u[0], 0.25f, 1e-5f);
  EXPECT_NEAR(u[1], 0.75f, 1e-5f);
  // Starting inside: clamped to its start.
  ASSERT_EQ(clipSegmentToCylinder(CVector(0, 0, 1), CVector(4, 0, 0), cyl, u), 2);
  EXPECT_EQ(u[0], 0.0f);
  EXPECT_NEAR(u[1], 0.25f, 1e-5f);
  // Wholly outside.
  EXPECT_EQ(clipSegmentToCylinder(CVector(3, 0, 1), CVector(1, 0, 0), cyl, u), 0);

  // A cylinder tilted 20 degrees whose lower cap only dips at the rim: the
  // two upper rim candidates move to where the rim crosses the plane.
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  const float a = 20.0f * 3.14159265f / 180.0f;
  const CVector axis(std::sin(a), 0, std::cos(a));
  // Lowest rim point 0.05 below the plane: cap centre at rho sin a - 0.05.
  const CVector base(0, 0, std::sin(a) * 1.0f - 0.05f);
  buildCapsule(cyl, base, base + axis * 2.0f, 1.0f);
  STriangleEdges te;
  te.triangle = t;
  prepareTriangleEdges(te);
  SCollisionResult records[12];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 12);
  EXPECT_TRUE(collideCylinderStanding(q, cyl, te));
  ASSERT_EQ(q.resultCount, 3);
  int onRim = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(records[i].point.z, 0.0f, 1e-5f);
    if (records[i].depth == 0.0f) {
      // A crossing point lies on the rim: one radius from the cap centre.
      EXPECT_NEAR((records[i].point - base).length(), 1.0f, 1e-4f);
      ++onRim;
    } else {
      EXPECT_NEAR(records[i].depth, 0.05f, 1e-5f);
    }
  }
  EXPECT_EQ(onRim, 2);
}

TEST(CapsuleTests, ParallelBesideAnUnexposedEdge) {
  // A capsule lying along x beside the edge V0->V1 (y = 0) of a triangle
  // that lies in y >= 0, the edge unexposed and owned here; the axis 0.3
  // out at height 0.1: contacts on the edge with the edge-to-axis normal.
  STriangle t = makeTriangle(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
  t.extraWord = kTriangleVertex0 | kTriangleVertex1 | kTriangleVertex2 | kTriangleEdge12 | kTriangleEdge20;
  SCapsule cap;
  buildCapsule(cap, CVector(1, -0.3f, 0.1f), CVector(3, -0.3f, 0.1f), 0.5f);
  STriangleEdges te;
  te.triangle = t;
  prepareTriangleEdges(te);
  SCollisionResult records[12];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 12);
  EXPECT_EQ(collideParallelCapsuleBesideTriangle(q, cap, te), kCapsuleBodyContact);
  ASSERT_EQ(q.resultCount, 2);
  const float delta = std::sqrt(0.09f + 0.01f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(records[i].point.y, 0.0f, 1e-6f);
    EXPECT_NEAR(records[i].depth, 0.5f - delta, 1e-5f);
    EXPECT_TRUE(near(records[i].normal, CVector(0, -0.3f / delta, 0.1f / delta), 1e-5f));
  }
  EXPECT_NEAR(std::fabs(records[0].point.x - records[1].point.x), 2.0f, 1e-5f);
}

TEST(CapsuleSweepTests, EdgesOnlyFormMeetsAnExposedEdge) {
  // Swept down onto the exposed edge V0->V1 (along x at y = -10) with the
  // axis across it: the body meets the edge when the axis is one radius
  // above it.
  const STriangle t = ground();
  SCollisionResult records[12];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 12);
  q.setSweptCapsule(CVector(0, -11, 2), CVector(0, -9.5f, 2), 0.5f, CVector(0, 0, -4));
  EXPECT_TRUE(collideSweptCapsuleWithTriangleEdges(q, q.shape.capsule, t));
  EXPECT_NEAR(q.limit, 1.5f / 4.0f, 1e-5f);
  EXPECT_TRUE(near(records[q.resultCount - 1].normal, CVector(0, 0, 1), 1e-5f));
  EXPECT_TRUE(near(records[q.resultCount - 1].point, CVector(0, -10, 0), 1e-4f));
  EXPECT_EQ(records[q.resultCount - 1].triangleSource, &t);
}

TEST(SphereTests, OverlapKindBeyondTheLimitTakesTheStaticTest) {
  // Already 0.05 into the plane and creeping in: the touch parameter (-5)
  // lies at or beyond a limit of -10, and the overlap kind reports the
  // sphere's present contact instead.
  const STriangle t = ground();
  SCollisionResult records[12];
  CCollisionInfo q;
  q.setResultBuffer(records, 0, 12);
  q.setSweptSphere(CVector(1, 1, 0.45f), 0.5f, CVector(0, 0, 0.5f));
  q.kind = kQuerySweptSphereWithOverlap;
  q.limit = -10.0f;
  EXPECT_TRUE(sweepSphereAgainstTriangle(q, q.shape.sphere, t, -0.01f));
  ASSERT_EQ(q.resultCount, 1);
  EXPECT_NEAR(records[0].depth, 0.05f, 1e-6f);
}
