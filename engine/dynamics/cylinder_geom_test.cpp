/*
 * Checks the cylinder shape and its colliders against results that can be worked out by hand. Each
 * test builds geoms in no space, poses them, asks for bounds or calls rbCollide with room for one
 * to three records, and compares counts, depths and normals. The cylinder is the first geom in the
 * collision tests, so an expected normal points from the other shape towards it. Each test
 * destroys the geoms it made.
 */
#include "dynamics/cylinder_geom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/colliders.h"
#include "dynamics/convex_geom.h"
#include "dynamics/primitives.h"

namespace {

constexpr int32_t kStride = sizeof(rbGeomContact);

TEST(CylinderGeom, SidesByRadius) {
  struct {
    float r;
    int32_t sides;
  } cases[] = {{0.5f, 4}, {1, 6}, {3.99f, 8}, {4, 10}, {15.99f, 14}, {16, 16}};
  // The radii sit on and just below the steps: 3.99 still gives 8 sides while 4 gives 10.
  for (const auto& c : cases) EXPECT_EQ(cylinderSideCount(c.r), c.sides) << c.r;
  rbxGeom* g = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* body = nullptr;
  float r, l;
  rbGeomCylinderGetParams(g, &r, &l, &body);
  ASSERT_NE(body, nullptr);
  // Radius 1 gives 6 sides, hence 2 * 6 = 12 vertices and 6 sides + 2 caps = 8 faces.
  EXPECT_EQ(static_cast<rbxConvex*>(body)->vertexCount, 12);
  EXPECT_EQ(static_cast<rbxConvex*>(body)->faceCount, 8);
  rbGeomDestroy(g);
  // The largest body fills a face loop exactly.
  g = rbCreateCylinder(nullptr, 16.0f, 2.0f);
  rbGeomCylinderGetParams(g, &r, &l, &body);
  EXPECT_EQ(static_cast<rbxConvex*>(body)->vertexCount, 32);
  EXPECT_EQ(static_cast<rbxConvex*>(body)->faceCount, 18);
  rbGeomDestroy(g);
}

TEST(CylinderGeom, Bounds) {
  rbxGeom* g = rbCreateCylinder(nullptr, 2.0f, 4.0f);
  float aabb[6];
  rbGeomGetAABB(g, aabb);
  EXPECT_FLOAT_EQ(aabb[0], -2.0f);
  EXPECT_FLOAT_EQ(aabb[3], 2.0f);
  const float c = std::sqrt(0.5f);
  // A 45 degree turn about the cylinder's own axis leaves the solid unchanged, yet the expected
  // extent grows from 2 to 2 * (c + c) = 2.828427: the bounds enclose the turned box around it.
  const float R[12] = {c, 0, c, 0, 0, 1, 0, 0, -c, 0, c, 0};
  rbGeomSetRotation(g, R);
  rbGeomGetAABB(g, aabb);
  EXPECT_NEAR(aabb[1], 2.828427f, 1e-5f);
  EXPECT_NEAR(aabb[5], 2.828427f, 1e-5f);
  rbGeomDestroy(g);
}

TEST(CylinderGeom, SphereAboveCap) {
  rbxGeom* cyl = rbCreateCylinder(nullptr, 1.0f, 4.0f);
  rbxGeom* s = rbCreateSphere(nullptr, 1.0f);
  rbGeomContact c;
  rbGeomSetPosition(s, 0, 4.5f, 0);
  EXPECT_EQ(rbCollide(cyl, s, 1, &c, kStride), 0);
  // The cap is at y = 2 and the sphere's lowest point at 2.9 - 1 = 1.9, so the depth is 0.1.
  rbGeomSetPosition(s, 0, 2.9f, 0);
  ASSERT_EQ(rbCollide(cyl, s, 1, &c, kStride), 1);
  EXPECT_FLOAT_EQ(c.normal[1], -1.0f);
  EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
  rbGeomDestroy(cyl);
  rbGeomDestroy(s);
}

TEST(CylinderGeom, UprightOnPlaneGivesThreeContacts) {
  rbxGeom* cyl = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* p = rbCreatePlane(nullptr, 0, 1, 0, 0);
  rbGeomContact c[3];
  rbGeomSetPosition(cyl, 0, 0.9f, 0);
  ASSERT_EQ(rbCollide(cyl, p, 3, c, kStride), 3);
  for (const auto& k : c) {
    EXPECT_NEAR(k.depth, 0.1f, 1e-5f);
    EXPECT_NEAR(k.pos[1], -0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(k.normal[1], 1.0f);
  }
  EXPECT_EQ(rbCollide(cyl, p, 2, c, kStride), 2);  // room respected
  // The lower cap now just touches the plane, which still counts as a contact, but a single one of
  // depth 0.
  rbGeomSetPosition(cyl, 0, 1.0f, 0);
  EXPECT_EQ(rbCollide(cyl, p, 3, c, kStride), 1);
  EXPECT_EQ(c[0].depth, 0.0f);
  // Lying on the plane: the two ends of its lowest line.
  const float lying[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
  rbGeomSetRotation(cyl, lying);
  rbGeomSetPosition(cyl, 0, 0.9f, 0);
  ASSERT_EQ(rbCollide(cyl, p, 3, c, kStride), 2);
  EXPECT_NEAR(std::fabs(c[0].pos[2] - c[1].pos[2]), 2.0f, 1e-5f);
  rbGeomDestroy(cyl);
  rbGeomDestroy(p);
}

TEST(CylinderGeom, CapsuleAcrossTheSide) {
  rbxGeom* cyl = rbCreateCylinder(nullptr, 1.0f, 4.0f);
  rbxGeom* k = rbCreateCapsule(nullptr, 0.5f, 2.0f);  // axis z, across the cylinder's y
  // Side against side: 1 + 0.5 - 1.4 = 0.1 of overlap along x.
  rbGeomSetPosition(k, 1.4f, 0.3f, 0);
  rbGeomContact c;
  ASSERT_EQ(rbCollide(cyl, k, 1, &c, kStride), 1);
  EXPECT_NEAR(c.normal[0], -1.0f, 1e-5f);
  EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
  rbGeomDestroy(cyl);
  rbGeomDestroy(k);
}

}  // namespace
