// The triangle, parallelogram and circle distance routines against dense
// brute-force sampling.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "collision/collision_test_util.h"
#include "collision/cylinder_queries.h"
#include "collision/triangle_distance.h"

using namespace collision_test;

namespace {

// Nearest squared distance from X to samples of the triangle (u, v grid).
float sampledPointTriangle(const STriangle& t, const CVector& X) {
  float best = FLT_MAX;
  const int n = 120;
  // i + j stays at most n, so the 7381 samples all lie on the triangle and the result can't be
  // below the true distance except by rounding.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n - i; ++j) {
      const CVector p = t.vertex0 + (t.vertex1 - t.vertex0) * (i / float(n)) + (t.vertex2 - t.vertex0) * (j / float(n));
      best = std::fmin(best, (p - X).lengthSquared());
    }
  return best;
}

}  // namespace

TEST(Distance, WorkedPointAndSegmentCases) {
  const STriangle t = makeTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0));
  float u, v, s;
  // The point is 1 above the inside of the triangle. The next one lies past vertex1 on the x axis,
  // so its nearest point is that corner, with u = 1 and v = 0.
  EXPECT_FLOAT_EQ(pointTriangleDistanceSq(t, CVector(0.25f, 0.25f, 1), &u, &v), 1.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_FLOAT_EQ(pointTriangleDistanceSq(t, CVector(2, 0, 0), &u, &v), 1.0f);
  EXPECT_EQ(u, 1.0f);
  EXPECT_EQ(v, 0.0f);
  // The segment runs from z = 1 to z = -1 and pierces the plane halfway, hence s = 0.5 and a
  // distance of exactly 0.
  EXPECT_EQ(segmentTriangleDistanceSq(t, CVector(0.2f, 0.2f, 1), CVector(0, 0, -2), &u, &v, &s), 0.0f);
  EXPECT_NEAR(u, 0.2f, 1e-6f);
  EXPECT_NEAR(v, 0.2f, 1e-6f);
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_EQ(segmentTriangleDistanceSq(t, CVector(0, 0, 0), CVector(1, 1, 1), &u, &v, &s), 0.0f);
  // Two equal corners leave the triangle without area. Both distance routines must return the
  // marker value, with null outputs accepted, and the within test must answer false.
  const STriangle bad = makeTriangle(CVector(0, 0, 0), CVector(0, 0, 0), CVector(1, 0, 0));
  EXPECT_EQ(pointTriangleDistanceSq(bad, CVector(1, 1, 1), nullptr, nullptr), kDegenerateTriangleDistance);
  EXPECT_EQ(segmentTriangleDistanceSq(bad, CVector(1, 1, 1), CVector(1, 0, 0), nullptr, nullptr, nullptr),
            kDegenerateTriangleDistance);
  SEdgePlaneTriangle et;
  buildEdgePlaneTriangle(et, bad);
  EXPECT_FALSE(segmentTriangleWithin(et, 1.0f, CVector(0, 0, 0), CVector(0, 0, 0)));
}

TEST(Distance, ParallelogramBorders) {
  const CVector P(0, 0, 0), A(2, 0, 0), B(0, 0, 1);
  // The parallelogram lies in the plane y = 0, yet the point at y = 5 counts as inside: height off
  // the plane is ignored, and the borders belong to the shape. Being 0.001 past a border is
  // already outside.
  EXPECT_TRUE(pointInParallelogram(P, A, B, nullptr, CVector(2, 5, 1)));
  EXPECT_TRUE(pointInParallelogram(P, A, B, nullptr, CVector(0, 0, 0)));
  EXPECT_FALSE(pointInParallelogram(P, A, B, nullptr, CVector(2.001f, 0, 0.5f)));
  EXPECT_FALSE(pointInParallelogram(P, A, B, nullptr, CVector(1, 0, -0.001f)));
  float a, b, t;
  EXPECT_EQ(parallelogramSegmentDistanceSq(P, A, B, nullptr, P, CVector(1, 1, 1), &a, &b, &t), 0.0f);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(Distance, RandomAgainstSampling) {
  std::mt19937 rng(109);
  for (int i = 0; i < 150; ++i) {
    const STriangle t = randomTriangle(rng, 1.5f);
    const CVector X = randomVector(rng, 2.5f);
    float u, v;
    const float d = pointTriangleDistanceSq(t, X, &u, &v);
    EXPECT_NEAR(d, sampledPointTriangle(t, X), 2e-2f * (1 + d)) << "point " << i;
    // Rebuilds the nearest point from u and v, so wrong coordinates fail even if the distance is
    // right.
    const CVector Q = t.vertex0 + (t.vertex1 - t.vertex0) * u + (t.vertex2 - t.vertex0) * v;
    EXPECT_NEAR((Q - X).lengthSquared(), d, 1e-3f * (1 + d));

    // Segment: sample the segment, each sample measured exactly.
    const CVector S = randomVector(rng, 2.5f), D = randomVector(rng, 3);
    float su, sv, st;
    const float ds = segmentTriangleDistanceSq(t, S, D, &su, &sv, &st);
    float brute = FLT_MAX;
    for (int k = 0; k <= 400; ++k) brute = std::fmin(brute, pointTriangleDistanceSq(t, S + D * (k / 400.0f), nullptr, nullptr));
    // The bounds are uneven because samples can't beat the true minimum: ds may exceed brute only
    // by rounding, while brute may lie above ds by the error of stepping through the segment in
    // 400 parts.
    EXPECT_LE(ds, brute + 1e-4f) << "segment " << i;
    EXPECT_GE(ds, brute - 3e-2f * (1 + brute)) << "segment " << i;
    const CVector onT = t.vertex0 + (t.vertex1 - t.vertex0) * su + (t.vertex2 - t.vertex0) * sv;
    EXPECT_NEAR((onT - (S + D * st)).lengthSquared(), ds, 2e-3f * (1 + ds)) << "segment " << i;
    SEdgePlaneTriangle et;
    buildEdgePlaneTriangle(et, t);
    // Close to the limit the sampled value can fall on the wrong side, so cases within 0.05 of 0.3
    // are left out. The limit is a squared distance, like brute.
    if (std::fabs(brute - 0.3f) > 0.05f) {
      EXPECT_EQ(segmentTriangleWithin(et, 0.3f, S, D), brute < 0.3f) << i;
    }

    // Parallelogram against segment and triangle.
    const CVector P = randomVector(rng, 1.5f), A = randomVector(rng, 2), B = randomVector(rng, 2);
    SParallelogramFrame frame;
    buildParallelogramFrame(frame, A, B);
    float pa, pb, pt;
    const float dp = parallelogramSegmentDistanceSq(P, A, B, &frame, S, D, &pa, &pb, &pt);
    float bruteP = FLT_MAX, bruteT = FLT_MAX;
    const int n = 60;
    for (int x = 0; x <= n; ++x)
      for (int y = 0; y <= n; ++y) {
        const CVector g = P + A * (x / float(n)) + B * (y / float(n));
        float dummy;
        CVector seg = D;
        // Only the parallelogram is sampled. The nearest segment point is exact, from the
        // projection clamped to 0 to 1, and a segment of no length uses its start.
        const float dd = [&] {
          const CVector w = g - S;
          float tt = seg.lengthSquared() > 0 ? w.dot(seg) / seg.lengthSquared() : 0.0f;
          tt = std::fmin(1.0f, std::fmax(0.0f, tt));
          (void)dummy;
          return (S + seg * tt - g).lengthSquared();
        }();
        bruteP = std::fmin(bruteP, dd);
        // The same grid point is measured exactly against the triangle, for the
        // parallelogram-triangle bounds after the loop.
        bruteT = std::fmin(bruteT, pointTriangleDistanceSq(t, g, nullptr, nullptr));
      }
    EXPECT_LE(dp, bruteP + 1e-4f) << "parallelogram " << i;
    EXPECT_GE(dp, bruteP - 6e-2f * (1 + bruteP)) << "parallelogram " << i;
    if (std::fabs(bruteP - 0.2f) > 0.08f) {
      EXPECT_EQ(parallelogramSegmentWithin(P, A, B, frame, S, D, 0.2f), bruteP < 0.2f) << "within " << i;
    }
    const float dpt = parallelogramTriangleDistanceSq(P, A, B, &frame, t, nullptr, nullptr, nullptr, nullptr);
    EXPECT_LE(dpt, bruteT + 1e-4f) << "parallelogram-triangle " << i;
    EXPECT_GE(dpt, bruteT - 6e-2f * (1 + bruteT)) << "parallelogram-triangle " << i;
  }
}

TEST(Distance, CircleAgainstSampling) {
  std::mt19937 rng(110);
  for (int i = 0; i < 200; ++i) {
    float R[12];
    toRotation12(randomRotation(rng), R);
    const CVector K = randomVector(rng, 1);
    const float r = 0.5f + std::fabs(randomVector(rng, 1).x);
    const CVector axis(R[1], R[5], R[9]);
    // Columns 0 and 2 span the circle's plane and column 1 is its axis, the layout
    // pointCircleDistanceSq reads.
    const CVector s1(R[0], R[4], R[8]), s2(R[2], R[6], R[10]);
    auto circleAt = [&](int k) {
      const float a = 6.2831853f * k / 2000.0f;
      return K + s1 * (r * std::cos(a)) + s2 * (r * std::sin(a));
    };
    const CVector P = randomVector(rng, 2.5f);
    float brute = FLT_MAX;
    for (int k = 0; k < 2000; ++k) brute = std::fmin(brute, (circleAt(k) - P).lengthSquared());
    CVector closest;
    EXPECT_NEAR(pointCircleDistanceSq(K, R, r, P, &closest), brute, 1e-3f * (1 + brute));
    const CVector S = randomVector(rng, 2.5f), D = randomVector(rng, 3);
    float bruteS = FLT_MAX;
    for (int k = 0; k < 2000; k += 2)
      for (int j = 0; j <= 200; ++j) bruteS = std::fmin(bruteS, (circleAt(k) - (S + D * (j / 200.0f))).lengthSquared());
    float param = -1;
    const float ds = segmentCircleDistanceSq(K, R, r, S, D, &closest, &param);
    // A result is the distance from a real point of the segment to the circle, so it can fall
    // below the sampled minimum only by the spacing error. When no root is found the value is
    // FLT_MAX and there is nothing to compare.
    if (ds < FLT_MAX) {
      EXPECT_GE(ds, bruteS - 1e-2f * (1 + bruteS)) << "segment " << i;
    }
    (void)axis;
  }
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  CVector c;
  // The point is on the circle's axis, 3 from the centre: 2 * 2 + 3 * 3 = 13, and no single circle
  // point is closest.
  EXPECT_FLOAT_EQ(pointCircleDistanceSq(CVector(0, 0, 0), identity, 2.0f, CVector(0, 3, 0), &c), 13.0f);
  EXPECT_EQ(c.x, FLT_MAX);
}

TEST(Distance, CylinderTrianglePenetration) {
  SCapsule cyl;
  buildCapsule(cyl, CVector(0, 0, 0), CVector(0, 2, 0), 1.0f);
  // A floor exactly at the cylinder's lowest point: touching, depth 0.
  const SMeshTriangle floor = makeMeshTriangle(CVector(-5, 0, -5), CVector(-5, 0, 5), CVector(5, 0, -5));
  SCylinderTrianglePenetration r;
  // The cylinder's low end and the plane offset are both 0, and the range test rejects only strict
  // gaps, so touching counts as overlap.
  ASSERT_TRUE(findCylinderTrianglePenetration(&r, floor, cyl));
  EXPECT_EQ(r.kind, 1);
  EXPECT_NEAR(r.depth, 0.0f, 1e-6f);
  const SMeshTriangle below = makeMeshTriangle(CVector(-5, -0.1f, -5), CVector(-5, -0.1f, 5), CVector(5, -0.1f, -5));
  EXPECT_FALSE(findCylinderTrianglePenetration(&r, below, cyl));
  // Two corners coincide at the cylinder's centre, yet the expected answer is no overlap, because
  // the triangle is degenerate.
  const SMeshTriangle bad = makeMeshTriangle(CVector(0, 1, 0), CVector(0, 1, 0), CVector(0.5f, 1, 0));
  EXPECT_FALSE(findCylinderTrianglePenetration(&r, bad, cyl));
  // A floor cutting 0.25 into the cylinder's bottom is left upwards.
  const SMeshTriangle cut = makeMeshTriangle(CVector(-5, 0.25f, -5), CVector(-5, 0.25f, 5), CVector(5, 0.25f, -5));
  ASSERT_TRUE(findCylinderTrianglePenetration(&r, cut, cyl));
  // The centre projects to 1 and the extent is 1, so the low end is at 0 and the depth is 0.25 -
  // 0.
  EXPECT_NEAR(r.depth, 0.25f, 1e-5f);
  EXPECT_TRUE(near(r.normal, CVector(0, 1, 0)));
}
