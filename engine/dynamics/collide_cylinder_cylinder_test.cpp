// Edge cases of the cylinder-cylinder collider.

#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/collide_test_util.h"
#include "dynamics/colliders.h"
#include "dynamics/cylinder_geom.h"

namespace {

constexpr int32_t kStride = sizeof(rbGeomContact);
// Axis along z: local y (the cylinder axis) turned onto world z.
const float kLyingAlongZ[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
// Axis along x.
const float kLyingAlongX[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};

TEST(CylinderCylinder, StackedCapOnCapGivesTheRimOfTheFirst) {
  rbxGeom* a = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbGeomSetPosition(a, 0, 1.9f, 0);
  rbGeomContact c[5];
  const int n = rbCollide(a, b, 5, c, kStride);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(c[i].pos[1], 0.9f, 1e-5f);  // the first cylinder's lower rim
    EXPECT_NEAR(std::hypot(c[i].pos[0], c[i].pos[2]), 1.0f, 1e-5f);
  }
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CylinderCylinder, ParallelSideBySideGiveTheEndsOfTheOverlap) {
  rbxGeom* a = rbCreateCylinder(nullptr, 0.5f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 0.5f, 4.0f);
  rbGeomSetRotation(a, kLyingAlongZ);
  rbGeomSetRotation(b, kLyingAlongZ);
  rbGeomSetPosition(a, 0, 0.95f, 0.5f);
  rbGeomContact c[5];
  const int n = rbCollide(a, b, 5, c, kStride);
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(std::fabs(c[0].pos[2] - c[1].pos[2]), 2.0f, 1e-4f);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].depth, 0.05f, 1e-4f);
    EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-5f);
  }
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CylinderCylinder, LyingAcrossACapGivesTheChordEnds) {
  rbxGeom* upright = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* lying = rbCreateCylinder(nullptr, 0.25f, 4.0f);
  rbGeomSetRotation(lying, kLyingAlongX);
  rbGeomSetPosition(lying, 0, 1.2f, 0.3f);
  rbGeomContact c[5];
  const int n = rbCollide(lying, upright, 5, c, kStride);
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 2);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].depth, 0.05f, 1e-4f);
    EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-5f);
    EXPECT_LE(std::hypot(c[i].pos[0], c[i].pos[2]), 1.0f + 1e-4f);
  }
  rbGeomDestroy(upright);
  rbGeomDestroy(lying);
}

TEST(CylinderCylinder, ParallelAxesApartGiveNothingThoughCapsOverlapInHeight) {
  rbxGeom* a = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbGeomSetPosition(a, 2.05f, 0.5f, 0);
  collide_test::SContactBuffer buf(5);
  EXPECT_EQ(rbCollide(a, b, 5, buf.records.data(), kStride), 0);
  EXPECT_TRUE(buf.guardsIntact());
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CylinderCylinder, NeverWritesPastTheRoom) {
  rbxGeom* a = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbGeomSetPosition(a, 0, 1.9f, 0);
  for (int room = 1; room <= 4; ++room) {
    collide_test::SContactBuffer buf(room);
    EXPECT_EQ(rbCollide(a, b, room, buf.records.data(), kStride), room);
    EXPECT_TRUE(buf.guardsIntact());
  }
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

}  // namespace
