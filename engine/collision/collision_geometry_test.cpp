// Normalisation, projections, clipping and the contact-set builders.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "collision_records/collision_geometry.h"
#include "collision/collision_test_util.h"

using namespace collision_test;

// Checks normalisation, projection, plane clipping and contact-set building against small cases
// that can be worked out by hand. Each test builds its own shapes, so they can run in any order. A
// tolerance of 0 marks results that must come out exactly.
TEST(CollisionGeometry, NormalizeRobust) {
  CVector v(0, 0, 0);
  EXPECT_EQ(normalizeRobust(v), 0.0f);
  EXPECT_TRUE(near(v, CVector(0, 0, 0), 0.0f));
  v.set(0, -5, 0);
  EXPECT_EQ(normalizeRobust(v), 5.0f);
  EXPECT_TRUE(near(v, CVector(0, -1, 0), 0.0f));
  v.set(3, 3, 0);  // x wins the tie: it comes out as the exact reciprocal
  const float len = normalizeRobust(v);
  EXPECT_NEAR(len, 3.0f * std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(v.x, v.y);
  v.set(1e30f, 2e30f, 2e30f);  // no overflow on the way
  EXPECT_NEAR(normalizeRobust(v) / 3e30f, 1.0f, 1e-6f);
  EXPECT_TRUE(near(v, CVector(1.0f / 3, 2.0f / 3, 2.0f / 3), 1e-6f));
}

TEST(CollisionGeometry, NormalizeFast) {
  CVector v(4, 0, 0);
  normalizeFast(v);
  EXPECT_TRUE(near(v, CVector(1, 0, 0), 0.0f));
  v.set(2, 0, 0);
  normalizeFast(v);
  EXPECT_TRUE(near(v, CVector(1, 0, 0), 0.0f));
  v.set(1, 1, 0);
  normalizeFast(v);
  // The fast version is only approximate: here the result is about 6 percent too long, while the
  // single-axis inputs above come out exact.
  EXPECT_NEAR(v.length(), 1.061f, 0.001f);
}

TEST(CollisionGeometry, ProjectCylinderAndBox) {
  SCapsule c{};
  c.base.set(0, 0, 0);
  c.axis.set(0, 2, 0);
  c.radius = 1.0f;
  float lo, hi;
  projectCylinder(c, CVector(1, 0, 0), &lo, &hi);
  EXPECT_FLOAT_EQ(lo, -1.0f);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  // The result scales with the axis given: the top at y = 2 projects to 4, and the radius adds
  // nothing along the cylinder's own direction.
  projectCylinder(c, CVector(0, 2, 0), &lo, &hi);  // unnormalised axis
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 4.0f);
  c.axis.set(0, 0, 0);
  projectCylinder(c, CVector(1, 0, 0), &lo, &hi);
  // A cylinder of zero length gives an inverted interval, with lo above hi, so callers cannot take
  // it as a real extent.
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, kSmallestNormalFloat);
  SBox b{CVector(1, 0, 0), 1, CVector(0, 1, 0), 2, CVector(0, 0, 1), 3, CVector(5, 0, 0)};
  // The centre projects to 5 and the half extents 1 and 2 add up to 3; the third side is
  // perpendicular to the axis.
  EXPECT_FLOAT_EQ(projectBoxMin(b, CVector(1, 1, 0)), 5 - 3);
  EXPECT_FLOAT_EQ(projectBoxMax(b, CVector(1, 1, 0)), 5 + 3);
}

TEST(CollisionGeometry, ClipTriangleByPlaneKeepsOrderAndNormals) {
  SClipPolygon p{};
  p.vertexCount = 3;
  p.positions[0].set(0, 0, 0), p.positions[1].set(2, 0, 0), p.positions[2].set(0, 2, 0);
  for (int i = 0; i < 3; ++i) p.normals[i].set(static_cast<float>(i), 0, 0);
  // x <= 1 keeps vertices 0 and 2 and cuts two edges: a quadrilateral.
  clipPolygonToPlane(&p, CVector(-1, 0, 0), -1.0f);
  ASSERT_EQ(p.vertexCount, 4);
  EXPECT_TRUE(near(p.positions[0], CVector(0, 0, 0)));
  EXPECT_TRUE(near(p.positions[1], CVector(1, 0, 0)));
  EXPECT_TRUE(near(p.positions[2], CVector(1, 1, 0)));
  EXPECT_TRUE(near(p.positions[3], CVector(0, 2, 0)));
  EXPECT_EQ(p.normals[1].x, 1.0f);  // crossing on edge 0->1 carries vertex 1's normal
  EXPECT_EQ(p.normals[2].x, 2.0f);  // crossing on edge 1->2 carries vertex 2's normal
  // A vertex exactly on the plane stays; a segment wholly outside empties.
  SClipPolygon s{};
  s.vertexCount = 2;
  s.positions[0].set(1, 0, 0), s.positions[1].set(3, 0, 0);
  clipPolygonToPlane(&s, CVector(-1, 0, 0), -1.0f);
  // The end at x = 3 is cut back to x = 1, so both points coincide, yet the count stays 2.
  EXPECT_EQ(s.vertexCount, 2);
  EXPECT_TRUE(near(s.positions[1], CVector(1, 0, 0)));
  s.positions[0].set(2, 0, 0), s.positions[1].set(3, 0, 0);
  clipPolygonToPlane(&s, CVector(-1, 0, 0), -1.0f);
  EXPECT_EQ(s.vertexCount, 0);
}

TEST(CollisionGeometry, PolygonInsidePrismIsUnchanged) {
  const SMeshTriangle t = makeMeshTriangle(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
  SClipPolygon p{};
  p.vertexCount = 3;
  p.positions[0].set(0.5f, 0.5f, 1), p.positions[1].set(1, 0.5f, -1), p.positions[2].set(0.5f, 1, 3);
  const SClipPolygon before = p;
  clipPolygonToTrianglePrism(&p, t);
  ASSERT_EQ(p.vertexCount, 3);
  // The heights 1, -1 and 3 survive because the prism has no top or bottom. Zero tolerance also
  // means that points inside must not be recomputed.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(p.positions[i], before.positions[i], 0.0f));
}

TEST(CollisionGeometry, ContactSetsOfEdgesAndTriangles) {
  SClipPolygon out{};
  edgeCrossingContactSet(&out, CVector(-1, 0, 0), CVector(2, 0, 0), CVector(0, -1, 1), CVector(0, 2, 0));
  ASSERT_EQ(out.vertexCount, 1);
  // Each edge is passed as a start and a vector. These two cross at x = y = 0 with heights 0 and
  // 1, so the contact is the midpoint and the normal runs from the first edge to the second.
  EXPECT_TRUE(near(out.positions[0], CVector(0, 0, 0.5f)));
  EXPECT_TRUE(near(out.normals[0], CVector(0, 0, 1)));
  edgeCrossingContactSet(&out, CVector(0, 0, 0), CVector(4, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0));
  // Collinear edges give the ends of their overlap: 0 to 4 and 1 to 3 share 1 to 3.
  ASSERT_EQ(out.vertexCount, 2);
  EXPECT_TRUE(near(out.positions[0], CVector(1, 0, 0)));
  EXPECT_TRUE(near(out.positions[1], CVector(3, 0, 0)));
  // Two triangles crossing at right angles cut along a segment on both.
  const SMeshTriangle a = makeMeshTriangle(CVector(-2, 0, -2), CVector(2, 0, -2), CVector(0, 0, 2));
  const SMeshTriangle b = makeMeshTriangle(CVector(-1, -1, 0), CVector(1, -1, 0), CVector(0, 1, 0));
  triangleIntersectionContactSet(&out, a, b);
  ASSERT_EQ(out.vertexCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(out.positions[i].y, 0.0f, 1e-5f);
    EXPECT_NEAR(out.positions[i].z, 0.0f, 1e-5f);
  }
  // On the x axis a spans -1 to 1 and b spans -0.5 to 0.5, so the shared segment has length 1.
  // Taking the absolute difference leaves the order of the two points open.
  EXPECT_NEAR(std::fabs(out.positions[0].x - out.positions[1].x), 1.0f, 1e-5f);
}
