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
    // Midway between the face (y = 1) and the lowest line (y = 0.9).
    EXPECT_NEAR(c[i].pos[1], 0.95f, 1e-5f);
  }
}

TEST_F(CylinderBox, TiltedLyingEndPastASideFaceStaysOnBothShapes) {
  // Axis (0, sin t, cos t), 0.6 rad out of the top face; the lowest line
  // runs from 1.23 deep to 0.1 deep, where its upper end hangs 0.3 past the
  // side face at z = 5. The contacts there must not leave the box by more
  // than half their depth.
  const float t = 0.6f, co = std::cos(t), si = std::sin(t);
  const float R[12] = {1, 0, 0, 0, 0, si, -co, 0, 0, co, si, 0};
  rbGeomSetRotation(cyl, R);
  // The lowest line is position + (0, -co, si) + s (0, si, co), s in [-1, 1].
  rbGeomSetPosition(cyl, 0, 0.9f + co - si, 5.3f - si - co);
  const int n = collide();
  ASSERT_EQ(n, 2);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-5f);
    const float tol = 1e-4f + 0.5f * c[i].depth;
    EXPECT_LE(collide_test::signedDistance(cyl, c[i].pos), tol) << i;
    EXPECT_LE(collide_test::signedDistance(box, c[i].pos), tol) << i;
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

// A unit cube whose corner points along -d, d = (1, 1, 0)/sqrt 2, placed with
// that corner at (1, 1, 0) + gap d: just off (gap > 0) or into (gap < 0) the
// top rim of the upright cylinder (radius 1, length 2) at the rim point
// (1, 1, 0). Its three axes each make the same angle with d.
class CylinderBoxCorner : public CylinderBox {
 protected:
  static constexpr float kD = 0.70710678f;
  void placeCube(float gap) {
    const float k = 0.57735027f, m = 0.81649658f;  // 1/sqrt 3, sqrt(2/3)
    // b_i = d/sqrt 3 + sqrt(2/3) (cos f_i z + sin f_i w), w = (1, -1, 0)/sqrt 2,
    // f_i = 0, 120, 240 degrees.
    const float cs[3] = {1.0f, -0.5f, -0.5f}, sn[3] = {0.0f, 0.8660254f, -0.8660254f};
    float b[3][3];
    for (int i = 0; i < 3; ++i) {
      b[i][0] = k * kD + m * sn[i] * kD;
      b[i][1] = k * kD - m * sn[i] * kD;
      b[i][2] = m * cs[i];
    }
    const float R[12] = {b[0][0], b[1][0], b[2][0], 0, b[0][1], b[1][1], b[2][1], 0,
                         b[0][2], b[1][2], b[2][2], 0};
    rbGeomSetRotation(box, R);
    rbGeomBoxSetLengths(box, 1, 1, 1);
    // The centre lies half the body diagonal (sqrt 3 / 2) beyond the corner.
    const float s = 1.0f + gap * kD + 0.8660254f * kD;
    rbGeomSetPosition(box, s, s, 0);
  }
};

TEST_F(CylinderBoxCorner, CornerJustOffTheRimGivesNothing) {
  // Along the faces and axes the two overlap; only the direction from the rim
  // point to the corner separates them.
  placeCube(0.05f);
  const float d[3] = {kD, kD, 0};
  EXPECT_LT(collide_test::overlapAlong(box, cyl, d), -0.049f);
  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  EXPECT_GT(collide_test::overlapAlong(box, cyl, x), 0.0f);
  EXPECT_GT(collide_test::overlapAlong(box, cyl, y), 0.0f);
  EXPECT_EQ(collide(), 0);
}

// Least overlap of the two shapes over a dense net of directions: the
// penetration depth to within the net's spacing.
float leastOverlap(rbxGeom* g1, rbxGeom* g2) {
  float least = 1e30f;
  for (int i = 0; i <= 300; ++i) {
    const float theta = 3.14159265f * static_cast<float>(i) / 300.0f;
    const int ring = 1 + static_cast<int>(600.0f * std::sin(theta));
    for (int j = 0; j < ring; ++j) {
      const float phi = 6.2831853f * static_cast<float>(j) / static_cast<float>(ring);
      const float d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                          std::sin(theta) * std::sin(phi)};
      least = std::fmin(least, collide_test::overlapAlong(g1, g2, d));
    }
  }
  return least;
}

TEST_F(CylinderBoxCorner, EdgeOutThroughTheRimPushesSquareToEdgeAndRim) {
  // Sunk 0.04 along d, the corner's edge along the box's third axis leaves
  // the cylinder through its side just under the rim: the least penetration
  // is square to that edge and to the rim there, shallower than along d.
  placeCube(-0.04f);
  ASSERT_EQ(collide(), 1);
  const float least = leastOverlap(cyl, box);
  EXPECT_LT(least, 0.039f);
  EXPECT_NEAR(c[0].depth, least, 2e-3f);
  EXPECT_NEAR(c[0].depth, collide_test::overlapAlong(cyl, box, c[0].normal), 1e-4f);
  float e[3];
  collide_test::column(e, box->R, 2);
  EXPECT_NEAR(rbDot3(c[0].normal, e), 0.0f, 1e-3f);
  const float tol = 1e-4f + 0.5f * c[0].depth;
  EXPECT_LE(collide_test::signedDistance(cyl, c[0].pos), tol);
  EXPECT_LE(collide_test::signedDistance(box, c[0].pos), tol);
  // The other order: the same contact with the normal negated.
  rbGeomContact swapped[12];
  ASSERT_EQ(rbCollide(box, cyl, 12, swapped, kStride), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(swapped[0].normal[k], -c[0].normal[k]);
    EXPECT_EQ(swapped[0].pos[k], c[0].pos[k]);
  }
}

}  // namespace
