// Edge cases of the sphere, box, capsule and plane colliders.

#include <gtest/gtest.h>

#include "dynamics/colliders.h"
#include "dynamics/primitives.h"

namespace {

// Checks the simple shape colliders at poses where the answer can be worked out by hand: ties,
// exact touching, tight limits and parallel features. Most tests go through rbCollide, while the
// box-plane collider and the quad clipper are called directly. A geom is often moved and collided
// again within one test, so later checks depend on the last pose set.
constexpr int32_t kStride = sizeof(rbGeomContact);

TEST(CollidePrimitives, SphereInsideBoxTakesNearestFaceEarlierAxisOnTie) {
  rbxGeom* s = rbCreateSphere(nullptr, 0.5f);
  rbxGeom* b = rbCreateBox(nullptr, 4, 4, 4);
  rbGeomContact c;
  // The x and y faces are both 0.5 away, and the tie goes to x. The depth is that 0.5 plus the
  // radius.
  rbGeomSetPosition(s, 1.5f, 1.5f, 0);
  ASSERT_EQ(rbCollide(s, b, 1, &c, kStride), 1);
  EXPECT_EQ(c.normal[0], 1.0f);
  EXPECT_FLOAT_EQ(c.depth, 1.0f);
  rbGeomSetPosition(s, 0.2f, -1.8f, 0);
  ASSERT_EQ(rbCollide(s, b, 1, &c, kStride), 1);
  EXPECT_EQ(c.normal[1], -1.0f);
  // The centre is 0.5 outside the face at y = 2, equal to the radius, so the shapes just touch and
  // still give a contact of depth zero.
  rbGeomSetPosition(s, 0, 2.5f, 0);
  ASSERT_EQ(rbCollide(s, b, 1, &c, kStride), 1);
  EXPECT_FLOAT_EQ(c.depth, 0.0f);
  rbGeomDestroy(s);
  rbGeomDestroy(b);
}

TEST(CollidePrimitives, BoxOnPlaneClampsTheLimit) {
  rbxGeom* b = rbCreateBox(nullptr, 1, 1, 1);
  rbxGeom* p = rbCreatePlane(nullptr, 0, 1, 0, 0);
  rbGeomSetPosition(b, 0, 0.4f, 0);
  rbGeomContact c[5];
  // All four lower corners are at y = -0.1, yet three contacts are the most expected. A limit of 0
  // still yields one, so the caller needs space for a record even then.
  struct {
    int32_t limit, expected;
  } cases[] = {{5, 3}, {3, 3}, {2, 2}, {1, 1}, {0, 1}};
  for (const auto& k : cases) EXPECT_EQ(rbCollideBoxPlane(b, p, k.limit, c, kStride), k.expected);
  rbGeomDestroy(b);
  rbGeomDestroy(p);
}

TEST(CollidePrimitives, BoxesFaceToFaceSpreadUpToTheLimit) {
  rbxGeom* a = rbCreateBox(nullptr, 2, 2, 2);
  rbxGeom* b = rbCreateBox(nullptr, 2, 2, 2);
  rbGeomSetPosition(a, 0, 1.9f, 0);
  rbGeomContact c[8];
  for (int32_t limit = 1; limit <= 5; ++limit) {
    const int32_t n = rbCollide(a, b, limit, c, kStride);
    EXPECT_EQ(n, limit < 4 ? limit : 4);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(c[i].normal[1], 1.0f, 1e-6f);
      EXPECT_NEAR(c[i].depth, 0.1f, 1e-5f);
    }
  }
  // The faces are now 0.01 apart, and no contact may be made across the gap.
  rbGeomSetPosition(a, 0, 2.01f, 0);
  EXPECT_EQ(rbCollide(a, b, 5, c, kStride), 0);
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CollidePrimitives, ParallelCapsulesGiveTwoContacts) {
  rbxGeom* a = rbCreateCapsule(nullptr, 0.5f, 2);
  rbxGeom* b = rbCreateCapsule(nullptr, 0.5f, 2);
  // The axes are 0.9 apart against a radius sum of 1. The cores cover z from -0.5 to 1.5 and from
  // -1 to 1, so the contacts lie at the shared ends -0.5 and 1, lower end first.
  rbGeomSetPosition(a, 0.9f, 0, 0.5f);
  rbGeomContact c[2];
  EXPECT_EQ(rbCollide(a, b, 2, c, kStride), 2);
  EXPECT_NEAR(c[0].depth, 0.1f, 1e-5f);
  EXPECT_NEAR(c[0].pos[2], -0.5f, 1e-5f);
  EXPECT_NEAR(c[1].pos[2], 1.0f, 1e-5f);
  EXPECT_EQ(rbCollide(a, b, 1, c, kStride), 1);
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CollidePrimitives, CapsuleOnBoxLyingAndStanding) {
  rbxGeom* k = rbCreateCapsule(nullptr, 0.5f, 2);
  rbxGeom* b = rbCreateBox(nullptr, 4, 2, 4);
  rbGeomContact c[2];
  rbGeomSetPosition(k, 0, 1.4f, 0);  // axis z lies along the top face
  EXPECT_EQ(rbCollide(k, b, 2, c, kStride), 2);
  EXPECT_NEAR(c[0].depth, 0.1f, 1e-5f);
  EXPECT_NEAR(c[1].depth, 0.1f, 1e-5f);
  const float up[12] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0};  // axis along y
  rbGeomSetRotation(k, up);
  // Standing, the capsule reaches 1 + 0.5 below its centre, to y = 0.9 under the box top at 1. Its
  // other end is far above, so one contact is left.
  rbGeomSetPosition(k, 0, 2.4f, 0);
  EXPECT_EQ(rbCollide(k, b, 2, c, kStride), 1);
  EXPECT_NEAR(c[0].depth, 0.1f, 1e-5f);
  rbGeomDestroy(k);
  rbGeomDestroy(b);
}

TEST(CollidePrimitives, ClipQuadToRect) {
  // The quad covers the whole rectangle of half sizes 1 by 1, so the result is the rectangle's own
  // four corners.
  const float quad[8] = {-2, -2, 2, -2, 2, 2, -2, 2};
  float out[16];
  EXPECT_EQ(clipQuadToRect(1, 1, quad, out), 4);
  // The diamond's edges follow |x| + |y| = 1.5 and cut off each corner, where the sum is 2. Two
  // crossings per side make eight points, which fill the 16 floats of out.
  const float diamond[8] = {0, -1.5f, 1.5f, 0, 0, 1.5f, -1.5f, 0};
  EXPECT_EQ(clipQuadToRect(1, 1, diamond, out), 8);
  const float away[8] = {3, 3, 4, 3, 4, 4, 3, 4};
  EXPECT_EQ(clipQuadToRect(1, 1, away, out), 0);
}

}  // namespace
