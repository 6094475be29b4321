// Ray against a convex hull: random rays against a rotated box hull (checked
// against the slab method in double precision) and a tetrahedron (checked
// against entry and exit parameters over its planes), and the limit rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/ray_hull.h"

using namespace collision_test;


TEST(RayHull, RandomRaysAgainstABox) {
  std::mt19937 rng(2180);
  int hits = 0, misses = 0;
  for (int i = 0; i < 3000; ++i) {
    const CMatrix r = randomRotation(rng);
    const CVector centre = randomVector(rng, 1.0f);
    const CVector half(0.5f + 0.5f * std::abs(randomVector(rng, 1).x), 0.7f, 0.4f);
    SHullFixture box = boxHull(r, centre, half);
    const CVector from = randomVector(rng, 4.0f), to = randomVector(rng, 4.0f);
    // Slab method in the box's frame, in double precision.
    double t0 = -1e30, t1 = 1e30;
    const double h[3] = {half.x, half.y, half.z};
    bool startInside = true;
    for (int k = 0; k < 3; ++k) {
      const CVector axis(r.m[0][k], r.m[1][k], r.m[2][k]);
      const double o = double(axis.dot(from - centre)), d = double(axis.dot(to - from));
      if (std::fabs(o) >= h[k]) startInside = false;
      if (std::fabs(d) < 1e-12) {
        if (std::fabs(o) > h[k]) t0 = 1e30;
        continue;
      }
      double a = (-h[k] - o) / d, b = (h[k] - o) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    const bool expect = !startInside && t0 <= t1 && t0 >= 0 && t0 < 1.0;
    // Leave out grazing rays and entries at the very ends.
    if (std::fabs(t1 - t0) < 1e-3 || std::fabs(t0) < 1e-4 || std::fabs(t0 - 1) < 1e-4) continue;
    // A ray passing within the hull's classification tolerance (0.01) of
    // its surface counts as entering: too close to call.
    if (t0 > t1 && t0 >= 0 && t0 < 1) {
      double outside = 0;
      for (int k = 0; k < 3; ++k) {
        const CVector axis(r.m[0][k], r.m[1][k], r.m[2][k]);
        const double x = double(axis.dot(from - centre)) + t0 * double(axis.dot(to - from));
        const double out = std::max(0.0, std::fabs(x) - h[k]);
        outside += out * out;
      }
      if (std::sqrt(outside) < 0.03) continue;
    }
    CCollisionInfo q;
    q.setSegment(from, to);
    const bool hit = collideRayWithGeomQuery(q, q.shape.segment, box.hull);
    ASSERT_EQ(hit, expect) << "case " << i << " t0 " << t0 << " t1 " << t1;
    if (hit) {
      ++hits;
      EXPECT_NEAR(q.limit, t0, 1e-4) << "case " << i;
      EXPECT_EQ(q.resultCount, 1);
      EXPECT_TRUE(near(q.results[0].point, from + (to - from) * float(t0), 1e-3f));
    } else {
      ++misses;
    }
  }
  EXPECT_GT(hits, 150);
  EXPECT_GT(misses, 300);
}

TEST(RayHull, RandomRaysAgainstATetrahedron) {
  std::mt19937 rng(2181);
  SHullFixture tetra({CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 2, 0), CVector(0, 0, 2)},
                     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
  // Outward planes in double: n . p <= k inside.
  struct Plane {
    double nx, ny, nz, k;
  };
  const double s = 1.0 / std::sqrt(3.0);
  const Plane planes[4] = {{0, 0, -1, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}, {s, s, s, 2 * s}};
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const CVector from = randomVector(rng, 3.0f) + CVector(0.5f, 0.5f, 0.5f);
    const CVector to = randomVector(rng, 3.0f) + CVector(0.5f, 0.5f, 0.5f);
    double enter = -1e30, leave = 1e30;
    bool inside = true;
    for (const Plane& p : planes) {
      const double o = p.nx * from.x + p.ny * from.y + p.nz * from.z - p.k;
      const double d = p.nx * (to.x - from.x) + p.ny * (to.y - from.y) + p.nz * (to.z - from.z);
      if (o >= 0) inside = false;
      if (std::fabs(d) < 1e-12) {
        if (o > 0) enter = 1e30;
        continue;
      }
      const double t = -o / d;
      if (d < 0) enter = std::max(enter, t);
      else leave = std::min(leave, t);
    }
    if (std::fabs(leave - enter) < 1e-3 || std::fabs(enter) < 1e-4 || std::fabs(enter - 1) < 1e-4) continue;
    if (enter > leave && enter >= 0 && enter < 1) {
      double outside = 0;
      for (const Plane& p : planes) {
        const double x = p.nx * (from.x + enter * (to.x - from.x)) + p.ny * (from.y + enter * (to.y - from.y)) +
                         p.nz * (from.z + enter * (to.z - from.z)) - p.k;
        outside = std::max(outside, x);
      }
      if (outside < 0.03) continue;
    }
    const bool expect = !inside && enter <= leave && enter >= 0 && enter < 1;
    CCollisionInfo q;
    q.setSegment(from, to);
    const bool hit = collideRayWithGeomQuery(q, q.shape.segment, tetra.hull);
    ASSERT_EQ(hit, expect) << "case " << i;
    if (hit) {
      ++hits;
      EXPECT_NEAR(q.limit, enter, 1e-4) << "case " << i;
    }
  }
  EXPECT_GT(hits, 200);
}

TEST(RayHull, LimitAndInsideRules) {
  CMatrix identity;
  identity.identity();
  SHullFixture box = boxHull(identity, CVector(0, 0, 0), CVector(1, 1, 1));
  CCollisionInfo q;
  // Starting inside: nothing.
  q.setSegment(CVector(0.2f, 0, 0), CVector(5, 0, 0));
  EXPECT_FALSE(collideRayWithGeomQuery(q, q.shape.segment, box.hull));
  // Entering at 0.5 of the segment: an entry exactly at the limit records
  // nothing, one just before records and lowers the limit.
  q.setSegment(CVector(-3, 0.25f, 0), CVector(1, 0.25f, 0));
  q.limit = 0.5f;
  EXPECT_FALSE(collideRayWithGeomQuery(q, q.shape.segment, box.hull));
  q.limit = 0.5f + 1e-6f;
  EXPECT_TRUE(collideRayWithGeomQuery(q, q.shape.segment, box.hull));
  EXPECT_EQ(q.limit, 0.5f);
  EXPECT_TRUE(near(q.results[0].point, CVector(-1, 0.25f, 0)));
  EXPECT_TRUE(near(q.results[0].normal, CVector(-1, 0, 0)));
  // Parallel to a face and beside the box: nothing.
  q.setSegment(CVector(-3, 1.5f, 0), CVector(3, 1.5f, 0));
  EXPECT_FALSE(collideRayWithGeomQuery(q, q.shape.segment, box.hull));
}
