// Box tests against triangles: hand-worked cases (resting flat, centre
// behind, edges crossing) and a randomised check on the flat grid fixture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/box_tests.h"
#include "collision/collision_test_util.h"
#include "collision/shape_test_reference.h"

using namespace collision_test;

namespace {

// Room for the twelve records the tests hand to setResultBuffer; it must outlive the query's use
// of it.
struct Results {
  SCollisionResult records[12];
};

// The columns are the rotated axes, so row 2 holds the z component of each one. The random tests
// below rely on this layout.
CMatrix rotationAboutX(float angle) {
  CMatrix m;
  m.identity();
  m.m[1][1] = std::cos(angle), m.m[1][2] = -std::sin(angle);
  m.m[2][1] = std::sin(angle), m.m[2][2] = std::cos(angle);
  return m;
}

// Takes full edge lengths, not half extents: a size of 1 reaches 0.5 either side of the centre.
void setBox(CCollisionInfo& q, const CVector& centre, const CMatrix& r, const CVector& size) {
  float r12[12];
  toRotation12(r, r12);
  q.setBox(centre, r12, size);
}

}  // namespace

TEST(BoxTests, RestingFlatGivesFourCornerContacts) {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  Results r;
  CCollisionInfo q;
  q.setResultBuffer(r.records, 0, 12);
  // Tilted 2 degrees about x, so the four corners sit at different depths.
  const float a = 2.0f * 3.14159265f / 180.0f;
  const CMatrix rot = rotationAboutX(a);
  // The lower pair of corners sits at 0.45 - 0.5 cos 2° - sin 2°, about -0.085, and the upper pair
  // at about -0.015. All four are therefore below the plane, and the tilt is small enough for the
  // face to count as aligned.
  setBox(q, CVector(1, 1, 0.5f - 0.05f), rot, CVector(2, 2, 1));
  EXPECT_TRUE(q.collideTriangle(t));
  ASSERT_EQ(q.resultCount, 4);
  for (int i = 0; i < 4; ++i) {
    const SCollisionResult& h = r.records[i];
    EXPECT_TRUE(near(h.normal, CVector(0, 0, 1)));
    EXPECT_NEAR(h.depth, -h.point.z, 1e-5f);  // each corner its own depth
    EXPECT_GT(h.depth, 0.0f);
  }
  // The deepest corner: 0.45 - 0.5 cos a - 1 sin a below... computed from
  // the lowest corner of the box.
  float low = 1e9f;
  SBox b = q.shape.box;
  // Taken from the box the query really holds, so the expected depth follows the same rounding as
  // the test itself.
  for (int c = 0; c < 8; ++c) low = std::min(low, b.corner(c).z);
  float deepest = 0;
  for (int i = 0; i < 4; ++i) deepest = std::max(deepest, r.records[i].depth);
  EXPECT_NEAR(deepest, -low, 1e-5f);
}

TEST(BoxTests, CentreBehindThePlaneGivesNothing) {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  CCollisionInfo q;
  CMatrix id;
  id.identity();
  // The centre lies exactly on the plane, which already counts as behind.
  setBox(q, CVector(0, 0, 0), id, CVector(1, 1, 1));
  EXPECT_FALSE(collideBoxWithTriangle(q, q.shape.box, t));
  setBox(q, CVector(0, 0, -0.2f), id, CVector(1, 1, 1));
  EXPECT_FALSE(collideBoxWithTriangle(q, q.shape.box, t));
  // Now the centre is in front and the lowest face is at -0.1, so the same box touches.
  setBox(q, CVector(0, 0, 0.4f), id, CVector(1, 1, 1));
  EXPECT_TRUE(collideBoxWithTriangle(q, q.shape.box, t));
}

TEST(BoxTests, EdgesCrossingAtRightAnglesMeetMidway) {
  // A triangle standing in the plane x = 0 (normal -x) with its top edge
  // along y at z = 0; a box turned 45 degrees about x with its lowest edge
  // along x, 0.05 below that edge.
  STriangle t = makeTriangle(CVector(0, -3, 0), CVector(0, 3, 0), CVector(0, 0, -3));
  t.extraWord = kTriangleAllFeatures;
  ASSERT_TRUE(near(t.normal(), CVector(-1, 0, 0)));
  Results r;
  CCollisionInfo q;
  q.setResultBuffer(r.records, 0, 12);
  const float c = std::sqrt(0.5f);
  // The half diagonal is c, so the lowest edge is at z = -0.05. Along the triangle normal the
  // overlap is 0.4, far more than the 0.05 of the crossing edges, so the edge pair wins.
  setBox(q, CVector(-0.1f, 0, c - 0.05f), rotationAboutX(3.14159265f / 4), CVector(1, 1, 1));
  EXPECT_TRUE(q.collideTriangle(t));
  ASSERT_EQ(q.resultCount, 1);
  // Midway between the triangle's edge at z = 0 and the box's edge at z = -0.05.
  EXPECT_TRUE(near(r.records[0].point, CVector(0, 0, -0.025f), 1e-4f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1), 1e-4f));
  EXPECT_NEAR(r.records[0].depth, 0.05f, 1e-4f);
}

TEST(BoxTests, TriangleSetNamesTheTriangle) {
  const std::vector<STriangle> grid = shape_reference::flatGrid(4, false);
  Results r;
  CCollisionInfo q;
  q.setResultBuffer(r.records, 0, 12);
  CMatrix id;
  id.identity();
  // The lowest face is at 0.2 - 0.25 = -0.05, just through the grid.
  setBox(q, CVector(1.3f, 0.4f, 0.2f), id, CVector(0.4f, 0.4f, 0.5f));
  EXPECT_TRUE(collideBoxWithTriangleSet(q, grid.data(), int32_t(grid.size())));
  for (int i = 0; i < q.resultCount; ++i) {
    const STriangle& named = grid[size_t(r.records[i].triangleIndex)];
    // The record points into the array itself, so the grid must stay alive and unmoved while the
    // records are read.
    EXPECT_EQ(r.records[i].triangleSource, &named);
  }
  q.firstHitOnly = true;
  q.clearResults();
  EXPECT_TRUE(collideBoxWithTriangleSet(q, grid.data(), int32_t(grid.size())));
  // The early return leaves the current index on the triangle just hit, which must be the one the
  // first record names.
  EXPECT_EQ(q.current.triangleIndex, r.records[0].triangleIndex);
}

TEST(BoxTests, SweptBoxDropsOntoAPlane) {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  Results r;
  CCollisionInfo q;
  q.setResultBuffer(r.records, 0, 12);
  CMatrix id;
  id.identity();
  // Lowest face 1.5 above the plane, falling 2: first touch at 0.75.
  float r12[12];
  toRotation12(id, r12);
  q.setSweptBox(CVector(0, 0, 2), r12, CVector(1, 1, 1), 0, 0, -2);
  EXPECT_TRUE(collideSweptBoxWithTriangle(q, q.shape.box, t));
  ASSERT_GT(q.resultCount, 0);
  for (int i = 0; i < q.resultCount; ++i) {
    EXPECT_NEAR(r.records[i].intervalStart, 0.75f, 1e-4f);
    EXPECT_TRUE(near(r.records[i].normal, CVector(0, 0, 1), 1e-4f));
  }
  // Starting in overlap: the static test's contacts.
  q.setSweptBox(CVector(0, 0, 0.4f), r12, CVector(1, 1, 1), 0, 0, -2);
  EXPECT_TRUE(collideSweptBoxWithTriangle(q, q.shape.box, t));
  ASSERT_EQ(q.resultCount, 4);
  // The lowest face starts at 0.4 - 0.5 = -0.1, and the box is level, so the corners share that
  // depth.
  EXPECT_NEAR(r.records[0].depth, 0.1f, 1e-5f);
}

TEST(BoxTests, RandomBoxesOnAGrid) {
  // A fixed seed keeps the cases the same between runs with the same library, so a reported case
  // number can be found again.
  std::mt19937 rng(2150);
  const std::vector<STriangle> mesh = shape_reference::flatGrid(6, false);
  int contacts = 0, separated = 0, depthChecks = 0, depthExact = 0, penetrating = 0, missed = 0;
  for (int i = 0; i < 3000; ++i) {
    const CMatrix rot = randomRotation(rng);
    const CVector size(0.4f + std::fabs(randomVector(rng, 0.8f).x), 0.4f + std::fabs(randomVector(rng, 0.8f).y),
                       0.4f + std::fabs(randomVector(rng, 0.8f).z));
    // The half height of the rotated box. Adding it to low places the lowest corner at exactly
    // that height, which gives every case a known answer.
    float reach = 0;
    for (int k = 0; k < 3; ++k) reach += std::fabs(rot.m[2][k]) * 0.5f * (&size.x)[k];
    const float low = std::uniform_real_distribution<float>(-0.3f, 0.15f)(rng);
    const CVector centre(std::uniform_real_distribution<float>(2, 4)(rng),
                         std::uniform_real_distribution<float>(2, 4)(rng), low + reach);
    Results r;
    CCollisionInfo q;
    q.setResultBuffer(r.records, 0, 12);
    setBox(q, centre, rot, size);
    q.collideTriangleListSolid(mesh.data(), int32_t(mesh.size()));
    // Cases from -0.01 up to 0.0001 are too close to touching to demand either outcome; they count
    // neither as separated nor as penetrating.
    if (low > 1e-4f) {
      ++separated;
      EXPECT_EQ(q.resultCount, 0) << "case " << i;
      continue;
    }
    contacts += q.resultCount;
    if (low < -0.01f) {
      ++penetrating;
      if (q.resultCount == 0) ++missed;
    }
    const SBox& b = q.shape.box;
    for (int k = 0; k < q.resultCount; ++k) {
      const SCollisionResult& h = r.records[k];
      // Depth runs along the normal while the error is measured vertically, so a slanted normal
      // earns more room: depth 0.1 with a normal z of 0.5 allows 0.22. The floor of 0.1 keeps the
      // division bounded.
      const float slack = h.depth / std::max(h.normal.z, 0.1f) + 0.02f;
      EXPECT_LE(std::fabs(h.point.z), slack) << "case " << i;
      // Within the box grown by the slack.
      float out = 0;
      // Only the part of the offset beyond each half extent is summed, so a point inside the box
      // scores zero.
      for (int a = 0; a < 3; ++a) {
        const float d = std::fabs(b.axis(a).dot(h.point - b.centre)) - b.extent(a);
        if (d > 0) out += d * d;
      }
      EXPECT_LE(std::sqrt(out), slack) << "case " << i;
      // From the triangle towards the box.
      const STriangle& own = mesh[size_t(h.triangleIndex)];
      const float boxTop = projectBoxMax(b, h.normal);
      const float triTop = std::max({h.normal.dot(own.vertex0), h.normal.dot(own.vertex1), h.normal.dot(own.vertex2)});
      // With the normal pointing from triangle to box, the box must reach farther along it than
      // its triangle does.
      EXPECT_GT(boxTop, triTop) << "case " << i;
    }
    float deepest = -1;
    bool up = false;
    for (int k = 0; k < q.resultCount; ++k)
      if (r.records[k].depth > deepest) deepest = r.records[k].depth, up = r.records[k].normal.z > 0.9999f;
    if (deepest >= 0 && up) {
      // No upward contact may be deeper than the lowest corner. Being equal to it is only counted
      // here, and nine tenths of the cases must manage it.
      EXPECT_LE(deepest, -low + 2e-3f) << "case " << i;
      ++depthChecks;
      if (std::fabs(deepest + low) <= 2e-3f) ++depthExact;
    }
  }
  // These minimum counts keep the test from passing on a sample that hardly exercised the checks.
  EXPECT_GT(contacts, 1000);
  EXPECT_GT(separated, 300);
  EXPECT_GT(depthChecks, 500);
  EXPECT_GE(depthExact, depthChecks * 9 / 10);
  // At most one penetrating case in fifty may go without a contact.
  EXPECT_LE(missed, penetrating / 50);
}

TEST(BoxTests, RandomDropsOntoAPlaneMatchTheAnalyticTime) {
  std::mt19937 rng(2151);
  STriangle t = makeTriangle(CVector(-50, -50, 0), CVector(50, -50, 0), CVector(0, 50, 0));
  t.extraWord = kTriangleAllFeatures;
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    const CMatrix rot = randomRotation(rng);
    const CVector size(0.5f + std::fabs(randomVector(rng, 1).x), 0.5f + std::fabs(randomVector(rng, 1).y), 1.0f);
    float reach = 0;
    for (int k = 0; k < 3; ++k) reach += std::fabs(rot.m[2][k]) * 0.5f * (&size.x)[k];
    const float gap = std::uniform_real_distribution<float>(0.1f, 2.0f)(rng);
    const float fall = std::uniform_real_distribution<float>(0.5f, 4.0f)(rng);
    const CVector drift = randomVector(rng, 0.5f);
    float r12[12];
    toRotation12(rot, r12);
    Results r;
    CCollisionInfo q;
    q.setResultBuffer(r.records, 0, 12);
    // The lowest corner starts at height gap. The sideways drift does not alter the time, because
    // the plane is level.
    q.setSweptBox(CVector(0, 0, gap + reach), r12, size, drift.x, drift.y, -fall);
    const bool hit = collideSweptBoxWithTriangle(q, q.shape.box, t);
    // Falls that end within 0.001 of the plane are left undecided, as rounding could tip them
    // either way.
    if (gap > fall - 1e-3f) {
      if (gap > fall + 1e-3f) {
        EXPECT_FALSE(hit) << "case " << i;
      }
      continue;
    }
    ASSERT_TRUE(hit) << "case " << i;
    ++hits;
    for (int k = 0; k < q.resultCount; ++k) {
      // A gap of 1 with a fall of 4 touches at 0.25, whatever the rotation.
      EXPECT_NEAR(r.records[k].intervalStart, gap / fall, 2e-4f) << "case " << i;
      EXPECT_TRUE(near(r.records[k].normal, CVector(0, 0, 1), 1e-4f));
    }
  }
  EXPECT_GT(hits, 200);
}
