// Edge cases of the cylinder-box collider.

#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/collide_test_util.h"
#include "dynamics/colliders.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"

namespace {

constexpr int32_t kStride = sizeof(rbGeomContact);

class CylinderBox : public ::testing::Test {
 protected:
  rbxGeom* cyl = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* box = rbCreateBox(nullptr, 10, 2, 10);  // top face at y = 1
  rbGeomContact c[16];
  ~CylinderBox() override {
    rbGeomDestroy(cyl);
    rbGeomDestroy(box);
  }
  int collide(int room = 12) { return rbCollide(cyl, box, room, c, kStride); }
};

TEST_F(CylinderBox, UprightOnLargeBoxGivesRimContacts) {
  rbGeomSetPosition(cyl, 0, 1.9f, 0);
  const int n = collide();
  ASSERT_EQ(n, 3);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(c[i].pos[1], 0.9f, 1e-5f);
    // On the rim: radius 1 from the axis.
    EXPECT_NEAR(std::hypot(c[i].pos[0], c[i].pos[2]), 1.0f, 1e-5f);
  }
}

TEST_F(CylinderBox, LyingAcrossAFaceGivesTheEndsOfItsLowestLine) {
  const float lying[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};  // axis along z
  rbGeomSetRotation(cyl, lying);
  rbGeomSetPosition(cyl, 0, 1.9f, 0);
  ASSERT_EQ(collide(), 2);
  EXPECT_NEAR(std::fabs(c[0].pos[2] - c[1].pos[2]), 2.0f, 1e-5f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(c[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(c[i].pos[1], 0.9f, 1e-5f);
  }
}

TEST_F(CylinderBox, CapAgainstASmallBoxTakesItsCorners) {
  // A slight tilt of the cylinder makes its axis the direction of least
  // penetration (upright, the box's face axis would tie with it).
  const float tilt = 0.02f, co = std::cos(tilt), si = std::sin(tilt);
  const float R[12] = {1, 0, 0, 0, 0, co, -si, 0, 0, si, co, 0};
  rbGeomSetRotation(cyl, R);
  rbGeomBoxSetLengths(box, 0.5f, 0.5f, 0.5f);
  rbGeomSetPosition(box, 0, 1.2f, 0);  // its bottom face 0.05 below the top cap
  const int n = collide();
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].depth, 0.05f, 0.01f);
    EXPECT_NEAR(c[i].normal[1], -co, 1e-5f);
    EXPECT_NEAR(std::fabs(c[i].pos[0]), 0.25f, 1e-5f);
    EXPECT_NEAR(std::fabs(c[i].pos[2]), 0.25f, 1e-5f);
  }
}

TEST_F(CylinderBox, SeparatedGivesNothingAndWritesNothing) {
  rbGeomSetPosition(cyl, 0, 2.01f, 0);
  collide_test::SContactBuffer buf(12);
  EXPECT_EQ(rbCollide(cyl, box, 12, buf.records.data(), kStride), 0);
  EXPECT_TRUE(buf.guardsIntact());
  const unsigned char* first = reinterpret_cast<const unsigned char*>(buf.records.data());
  EXPECT_EQ(first[0], 0xCD);
}

TEST_F(CylinderBox, NeverWritesPastTheRoom) {
  rbGeomSetPosition(cyl, 0, 1.9f, 0);
  for (int room = 1; room <= 3; ++room) {
    collide_test::SContactBuffer buf(room);
    EXPECT_EQ(rbCollide(cyl, box, room, buf.records.data(), kStride), room);
    EXPECT_TRUE(buf.guardsIntact());
  }
}

}  // namespace
