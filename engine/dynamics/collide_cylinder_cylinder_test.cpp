// Edge cases of the cylinder-cylinder collider.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dynamics/collide_test_util.h"
#include "dynamics/colliders.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/rbx_math.h"

namespace {

// Poses pairs of cylinders by hand, or from a seeded generator, and checks what rbCollide reports
// for them: the number of contacts, their depth, normal and place. Normals are expected to point
// from the second geom to the first, so the order of the arguments matters in the tests that check
// them. Tests about room pass a guarded buffer and also check that the memory around the records
// is untouched. Each test creates its own geoms and destroys them at the end.
constexpr int32_t kStride = sizeof(rbGeomContact);
// Axis along z: local y (the cylinder axis) turned onto world z.
const float kLyingAlongZ[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
// Axis along x.
const float kLyingAlongX[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};

TEST(CylinderCylinder, StackedCapOnCapGivesTheRimOfTheFirst) {
  rbxGeom* a = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  // Both half lengths are 1, so the first cylinder's lower cap lies at 1.9 - 1 = 0.9 and the
  // second's upper cap at 1, which gives the depth of 0.1.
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
  // The radii add up to 1 and the axes are 0.95 apart, hence the depth of 0.05. Along z the first
  // spans -0.5 to 1.5, wholly within the second's -2 to 2, so the contacts lie 2 apart. Their
  // order is left open, which is why the distance is taken with fabs.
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
  // The lying cylinder's lowest line is at 1.2 - 0.25 = 0.95, 0.05 below the cap at 1. At z = 0.3
  // the chord of the cap ends at x = ±sqrt(1 - 0.09), about ±0.95, well inside the lying half
  // length of 2.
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
  // The heights overlap by 1.5, but the axes are 2.05 apart against a radius sum of 2, so only a
  // sideways test can tell the two apart.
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
  // This pose has four contacts in full, so each room up to 4 must be filled exactly; a room of 5
  // would still return 4.
  for (int room = 1; room <= 4; ++room) {
    collide_test::SContactBuffer buf(room);
    EXPECT_EQ(rbCollide(a, b, room, buf.records.data(), kStride), room);
    EXPECT_TRUE(buf.guardsIntact());
  }
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

TEST(CylinderCylinder, ShortRoomKeepsTheDeepestThenTheFarthest) {
  // A small tilted cylinder standing on a large cap: contacts of different
  // depths. The two kept of room 2 are, from the full set, the deepest and
  // then the one farthest from it.
  rbxGeom* big = rbCreateCylinder(nullptr, 2.0f, 2.0f);
  rbxGeom* small = rbCreateCylinder(nullptr, 0.5f, 2.0f);
  const float c = std::cos(0.1f), s = std::sin(0.1f);
  // The turn about z lowers one side of the small cylinder's bottom rim to about y = 0.905 and
  // lifts the other to about 1.005, just clear of the big cap at 1. That spreads the contact
  // depths.
  const float tilted[12] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0};
  rbGeomSetRotation(small, tilted);
  rbGeomSetPosition(small, 0.3f, 1.95f, 0.2f);
  collide_test::SContactBuffer all(12);
  const int n = rbCollide(small, big, 12, all.records.data(), kStride);
  ASSERT_GE(n, 3);
  ASSERT_LE(n, 5);
  int deepest = 0;
  for (int i = 1; i < n; ++i)
    if (all.records[i].depth > all.records[deepest].depth) deepest = i;
  // At least three contacts were asserted above, so the search below always finds one besides the
  // deepest and the index never stays -1.
  int farthest = -1;
  float far2 = -1.0f;
  for (int i = 0; i < n; ++i) {
    float d2 = 0.0f;
    for (int m = 0; m < 3; ++m) {
      const float d = all.records[i].pos[m] - all.records[deepest].pos[m];
      d2 += d * d;
    }
    if (i != deepest && d2 > far2) {
      far2 = d2;
      farthest = i;
    }
  }
  collide_test::SContactBuffer two(2);
  ASSERT_EQ(rbCollide(small, big, 2, two.records.data(), kStride), 2);
  EXPECT_TRUE(two.guardsIntact());
  for (int m = 0; m < 3; ++m) {
    // The comparison is exact: a short room must pick records from the same computed set, in this
    // order, and not work out new points.
    EXPECT_EQ(two.records[0].pos[m], all.records[deepest].pos[m]);
    EXPECT_EQ(two.records[1].pos[m], all.records[farthest].pos[m]);
  }
  rbGeomDestroy(big);
  rbGeomDestroy(small);
}

TEST(CylinderCylinder, NoPoseGivesMoreThanFiveWhateverTheRoom) {
  rbxGeom* a = rbCreateCylinder(nullptr, 1.0f, 2.0f);
  rbxGeom* b = rbCreateCylinder(nullptr, 0.6f, 1.5f);
  // The fixed seed makes the sequence repeatable, and the unsigned arithmetic wraps by definition.
  // The upper 24 bits fit a float exactly, so the numbers lie in [0, 1).
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  int most = 0;
  for (int i = 0; i < 4000; ++i) {
    float q[4] = {next() - 0.5f, next() - 0.5f, next() - 0.5f, next() - 0.5f};
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q) v /= l;
    float R[12];
    rbQtoR(q, R);
    // Half the poses upright, so that caps meet caps often.
    if (i % 2 == 0) rbRSetIdentity(R);
    rbGeomSetRotation(b, R);
    // Upright poses always overlap: the sideways offset is at most about 1.41 against a radius sum
    // of 1.6, and the height offset at most 1.5 against half lengths summing to 1.75.
    rbGeomSetPosition(b, 2.0f * next() - 1.0f, 3.0f * next() - 1.5f, 2.0f * next() - 1.0f);
    // The room is far above five, so the limit checked below has to come from the collider itself.
    collide_test::SContactBuffer buf(12);
    const int n = rbCollide(a, b, 12, buf.records.data(), kStride);
    ASSERT_LE(n, 5);
    ASSERT_TRUE(buf.guardsIntact());
    most = std::max(most, n);
  }
  // Shows that the poses did reach full cap contacts; without it the upper bound could pass on
  // near misses alone.
  EXPECT_GE(most, 4);
  rbGeomDestroy(a);
  rbGeomDestroy(b);
}

}  // namespace
