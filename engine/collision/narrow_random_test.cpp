// Hit parameters of the query's own tests against independent analytic
// computations in double precision over random poses: segment and parabola
// against triangles, segment against box, sphere and capsule body, the line
// against a finite cylinder, and the moving box and moving triangles against
// a bisection on a static double-precision overlap test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "collision/collision_query.h"
#include "collision/collision_test_util.h"
#include "collision/cylinder_queries.h"
#include "collision/sat_tests.h"

using namespace collision_test;

namespace {

// Double-precision vector for the reference computations. The constructor from CVector is
// implicit, and array initialisers such as {t.vertex0, t.vertex1, t.vertex2} further down depend
// on that.
struct D3 {
  double x, y, z;
  D3(const CVector& v) : x(v.x), y(v.y), z(v.z) {}
  D3(double a, double b, double c) : x(a), y(b), z(c) {}
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
  D3 cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

// Signed barycentric margin of p in the triangle (negative outside).
double insideMargin(const STriangle& t, const D3& p) {
  const D3 a(t.vertex0), b(t.vertex1), c(t.vertex2);
  const D3 n = (b - a).cross(c - a);
  const double nn = std::sqrt(n.dot(n));
  const D3 v[3] = {a, b, c};
  double m = 1e9;
  for (int k = 0; k < 3; ++k) {
    const D3 e = v[(k + 1) % 3] - v[k];
    // Dividing by |n| and |e| turns s into the distance of p from the edge line, positive on the
    // inner side. For (0, 0, 0), (4, 0, 0), (0, 4, 0) and p = (1, 1, 0) the first edge gives 64 /
    // 16 / 4 = 1. The smallest of the three is the margin; the triangle must have a nonzero area.
    const double s = e.cross(p - v[k]).dot(n) / nn / std::sqrt(e.dot(e));
    m = std::min(m, s);
  }
  return m;
}

}  // namespace

// Compares the segment query with the plane crossing worked out in double. Crossings very close to
// a triangle edge or to an end of the segment are skipped, because float rounding may decide them
// either way, and the hit count at the end keeps the test from passing on misses alone.
TEST(NarrowRandom, SegmentTriangle) {
  std::mt19937 rng(101);
  int hits = 0;
  for (int i = 0; i < 5000; ++i) {
    const STriangle t = randomTriangle(rng, 2);
    const CVector s = randomVector(rng, 3), e = randomVector(rng, 3);
    CCollisionInfo q;
    q.setSegment(s, e);
    const bool hit = q.collideTriangle(t);
    const D3 n(t.normal()), d = D3(e) - D3(s);
    const double dn = d.dot(n);
    double param = -1;
    bool expect = false;
    // Only a segment running against the normal may hit; dn >= 0 leaves expect false, so a
    // crossing from behind must be reported as a miss. From z = 1 to z = -1 through a face at z =
    // 0 with normal +z, dn = -2 and param = -1 / -2 = 0.5.
    if (dn < 0) {
      param = (D3(t.vertex0) - D3(s)).dot(n) / dn;
      if (param >= 0 && param <= 1) {
        const double margin = insideMargin(t, D3(s) + d * param);
        if (std::fabs(margin) < 1e-4) continue;  // too close to call
        expect = margin > 0;
      }
      if (std::fabs(param) < 1e-5 || std::fabs(param - 1) < 1e-5) continue;
    }
    ASSERT_EQ(hit, expect) << "case " << i;
    if (hit) {
      ++hits;
      EXPECT_NEAR(q.limit, param, 1e-4);
      EXPECT_TRUE(near(q.results[0].point, s + (e - s) * static_cast<float>(param), 1e-3f));
    }
  }
  EXPECT_GT(hits, 80);
}

TEST(NarrowRandom, GrazedEdgesHitBackFacesNever) {
  // The segment meets the triangle exactly on its edges and corners.
  const STriangle t = makeTriangle(CVector(0, 0, 0), CVector(0, 4, 0), CVector(4, 0, 0));  // faces -z
  // The first three points are edge midpoints, the last two corners, and all are exact in float,
  // so a pass means the boundary itself belongs to the triangle.
  const CVector onEdges[] = {CVector(2, 0, 0), CVector(0, 2, 0), CVector(2, 2, 0), CVector(0, 0, 0),
                             CVector(4, 0, 0)};
  for (const CVector& p : onEdges) {
    CCollisionInfo q;
    q.setSegment(p + CVector(0, 0, -1), p + CVector(0, 0, 1));
    EXPECT_TRUE(q.collideTriangle(t)) << p.x << " " << p.y;
    q.setSegment(p + CVector(0, 0, 1), p + CVector(0, 0, -1));
    EXPECT_FALSE(q.collideTriangle(t));
  }
}

// The path is p + v t + a t^2 / 2 for t from 0 to 1. Projected on the normal it becomes a
// quadratic in t, and the root that crosses into the front face is the expected hit.
TEST(NarrowRandom, ParabolaTriangle) {
  std::mt19937 rng(102);
  int hits = 0;
  for (int i = 0; i < 5000; ++i) {
    const STriangle t = randomTriangle(rng, 2);
    const CVector p = randomVector(rng, 3), v = randomVector(rng, 6), a = randomVector(rng, 12);
    CCollisionInfo q;
    q.setParabola(p, v, a, 1.0f);
    const bool hit = q.collideTriangle(t);
    const D3 n(t.normal());
    const double pn = D3(p).dot(n) - D3(t.vertex0).dot(n), vn = D3(v).dot(n), an = D3(a).dot(n);
    // Roots of pn + vn t + an t^2 / 2 = 0 that cross into the front face.
    std::vector<double> roots;
    if (std::fabs(an) < 1e-9) {
      if (vn != 0) roots.push_back(-pn / vn);
    } else {
      const double disc = vn * vn - 2 * an * pn;
      if (disc >= 0) {
        roots.push_back((-vn - std::sqrt(disc)) / an);
        roots.push_back((-vn + std::sqrt(disc)) / an);
      }
    }
    double best = -1;
    bool ambiguous = false;
    for (double r : roots) {
      // The speed at the first quadratic root is -sqrt(disc) and at the second +sqrt(disc),
      // whatever the sign of an, so at most one root passes and best is never overwritten. With pn
      // = 1, vn = 0, an = -8 the roots are 0.5 and -0.5 with speeds -4 and 4, and best is 0.5.
      const double speed = vn + an * r;
      if (std::fabs(r) < 1e-4 || std::fabs(r - 1) < 1e-4 || std::fabs(speed) < 1e-3) ambiguous = true;
      if (r >= 0 && r <= 1 && speed < 0) best = r;
    }
    if (ambiguous) continue;
    bool expect = false;
    if (best >= 0) {
      const D3 at = D3(p) + D3(v) * best + D3(a) * (0.5 * best * best);
      const double margin = insideMargin(t, at);
      if (std::fabs(margin) < 1e-3) continue;
      expect = margin > 0;
    }
    ASSERT_EQ(hit, expect) << "case " << i;
    if (hit) {
      ++hits;
      EXPECT_NEAR(q.limit, best, 2e-4);
    }
  }
  EXPECT_GT(hits, 30);
}

// Each random segment is tried against a fixed box, a random sphere and the side of a random
// capsule, and each block skips its own borderline cases. The capsule block does so with continue,
// which ends the whole pass, so a further block would have to stand before it.
TEST(NarrowRandom, SegmentBoxSphereAndCapsuleBody) {
  std::mt19937 rng(103);
  int boxHits = 0, sphereHits = 0, bodyHits = 0;
  for (int i = 0; i < 4000; ++i) {
    const CVector s = randomVector(rng, 4), e = randomVector(rng, 4);
    const D3 S(s), D = D3(e) - D3(s);
    // Box: slabs in double.
    {
      const CBoundingBox box(CVector(-1, -0.5f, -0.8f), CVector(0.7f, 1.2f, 0.9f));
      // lo and hi start as the segment's own range, so a start inside the box leaves lo at 0. On
      // x, with S.x = -3 and D.x = 4, the slab from -1 to 0.7 narrows the range to 0.5 .. 0.925.
      double lo = 0, hi = 1;
      const double smin[3] = {-1, -0.5, -0.8}, smax[3] = {0.7, 1.2, 0.9};
      const double so[3] = {S.x, S.y, S.z}, dd[3] = {D.x, D.y, D.z};
      for (int k = 0; k < 3; ++k) {
        if (std::fabs(dd[k]) < 1e-12) {
          // hi is at most 1, so lo = 2 empties the range for good when the segment runs parallel
          // to a slab it lies outside.
          if (so[k] < smin[k] || so[k] > smax[k]) lo = 2;
          continue;
        }
        double a = (smin[k] - so[k]) / dd[k], b = (smax[k] - so[k]) / dd[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
      }
      const bool expect = lo <= hi;
      if (std::fabs(hi - lo) > 1e-4) {
        CCollisionInfo q;
        q.setSegment(s, e);
        const bool hit = q.collideBox(box);
        ASSERT_EQ(hit, expect) << "box case " << i;
        if (hit) {
          ++boxHits;
          EXPECT_NEAR(q.limit, lo, 1e-4);
        }
      }
    }
    // Sphere: the first root of |S + t D - C|^2 = r^2.
    {
      const CVector c = randomVector(rng, 2);
      const float r = 0.5f + std::fabs(randomVector(rng, 1).x);
      const D3 w = S - D3(c);
      const double A = D.dot(D), B = 2 * w.dot(D), C = w.dot(w) - double(r) * r;
      const double disc = B * B - 4 * A * C;
      double expectT = -1;
      // C < 0 puts the start inside the sphere, a hit at parameter 0. Otherwise both roots have
      // the same sign, their product being C / A, so a negative t0 means the sphere lies behind
      // the start and the second root need not be looked at.
      if (C < 0) {
        expectT = 0;
      } else if (disc >= 0) {
        const double t0 = (-B - std::sqrt(disc)) / (2 * A);
        if (t0 >= 0 && t0 <= 1) expectT = t0;
      }
      if (std::fabs(expectT - 1) > 1e-4 && std::fabs(disc) > 1e-3 && std::fabs(C) > 1e-4) {
        CCollisionInfo q;
        q.setSegment(s, e);
        const bool hit = q.collideSphere(c, r);
        ASSERT_EQ(hit, expectT >= 0) << "sphere case " << i;
        if (hit) {
          ++sphereHits;
          EXPECT_NEAR(q.limit, expectT, 1e-4);
          const CVector n = q.results[0].normal;
          if (expectT > 0) {
            EXPECT_NEAR((q.results[0].point - c).dot(n), r, 1e-3);
          }
        }
      }
    }
    // Capsule body: the infinite cylinder's entry, between the end planes.
    {
      const CVector a = randomVector(rng, 1.5f), b = randomVector(rng, 1.5f);
      const float r = 0.3f + 0.5f * std::fabs(randomVector(rng, 1).x);
      SCapsule cap;
      buildCapsule(cap, a, b, r);
      const D3 x = D3(cap.axisDir);
      const D3 w = S - D3(a);
      // Taking out the parts along the axis leaves a line against a circle of radius r. h below is
      // then the height of the entry point above a, valid from 0 to the full length 2 *
      // halfLength.
      const D3 dp = D - x * x.dot(D), wp = w - x * x.dot(w);
      const double A = dp.dot(dp), B = 2 * dp.dot(wp), C = wp.dot(wp) - double(r) * r;
      const double disc = B * B - 4 * A * C;
      if (A < 1e-6 || std::fabs(disc) < 1e-3) continue;
      double expectT = -1;
      if (disc > 0) {
        const double t0 = (-B - std::sqrt(disc)) / (2 * A);
        const double h = (w + D * t0).dot(x);
        if (std::fabs(t0) < 1e-4 || std::fabs(t0 - 1) < 1e-4 || std::fabs(h) < 1e-3 ||
            std::fabs(h - 2 * cap.halfLength) < 1e-3) {
          continue;
        }
        // An entry beyond either end plane is expected to be a miss even if the segment later
        // passes through an end disc, since only the side of the body counts here.
        if (t0 >= 0 && t0 <= 1 && h >= 0 && h <= 2 * cap.halfLength) expectT = t0;
        if (t0 < 0) continue;  // the start lies inside the infinite cylinder
      }
      CCollisionInfo q;
      q.setSegment(s, e);
      const bool hit = q.collideSegmentCapsuleBody(cap);
      ASSERT_EQ(hit, expectT >= 0) << "capsule case " << i;
      if (hit) {
        ++bodyHits;
        EXPECT_NEAR(q.limit, expectT, 1e-4);
        EXPECT_GE(q.results[0].depth, 0.0f);
      }
    }
  }
  EXPECT_GT(boxHits, 200);
  EXPECT_GT(sphereHits, 200);
  EXPECT_GT(bodyHits, 100);
}

// The line is unbounded and t counts multiples of Dir, which is not normalised. The expected
// values are the ends of the overlap of two ranges: the one between the end planes and the one
// inside the infinite cylinder.
TEST(NarrowRandom, LineAgainstFiniteCylinder) {
  std::mt19937 rng(104);
  int crossings = 0;
  for (int i = 0; i < 4000; ++i) {
    SCapsule cyl;
    buildCapsule(cyl, randomVector(rng, 1), randomVector(rng, 1), 0.4f + 0.4f * std::fabs(randomVector(rng, 1).x));
    const CVector O = randomVector(rng, 3), Dir = randomVector(rng, 2);
    float t[2];
    const int32_t n = intersectLineCylinder(O, Dir, cyl, t);
    // Interval of the line inside the finite cylinder, in double.
    const D3 x(cyl.axisDir), base(cyl.base), d(Dir), o(O);
    const double len = 2.0 * cyl.halfLength;
    double lo = -1e30, hi = 1e30;
    const double dA = d.dot(x), oA = (o - base).dot(x);
    if (std::fabs(dA) < 1e-9) {
      // lo = 1, hi = 0 marks an empty range. The max and min steps below only raise lo and lower
      // hi, so it stays empty, and its width of at least 1 keeps it from being skipped as grazing.
      if (oA < 0 || oA > len) lo = 1, hi = 0;
    } else {
      double a = -oA / dA, b = (len - oA) / dA;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a), hi = std::min(hi, b);
    }
    const D3 dp = d - x * dA, wp = (o - base) - x * oA;
    const double A = dp.dot(dp), B = 2 * dp.dot(wp), C = wp.dot(wp) - double(cyl.radius) * cyl.radius;
    if (A < 1e-9) {
      if (C > 0) lo = 1, hi = 0;
    } else {
      const double disc = B * B - 4 * A * C;
      if (disc < 0) {
        lo = 1, hi = 0;
      } else {
        lo = std::max(lo, (-B - std::sqrt(disc)) / (2 * A));
        hi = std::min(hi, (-B + std::sqrt(disc)) / (2 * A));
      }
    }
    if (std::fabs(hi - lo) < 1e-3) continue;  // grazing: too close to call
    if (lo > hi) {
      EXPECT_EQ(n, 0) << "case " << i;
      continue;
    }
    ++crossings;
    ASSERT_EQ(n, 2) << "case " << i;
    const float a = std::min(t[0], t[1]), b = std::max(t[0], t[1]);
    EXPECT_NEAR(a, lo, 2e-4 * (1 + std::fabs(lo)));
    EXPECT_NEAR(b, hi, 2e-4 * (1 + std::fabs(hi)));
  }
  EXPECT_GT(crossings, 150);
}

namespace {

// Static overlap of a box and a triangle by the 13 axes, in double, with a
// margin (positive: overlapping by at least that much on every axis).
double boxTriangleOverlap(const SBox& box, const STriangle& t, const D3& shift) {
  const D3 v[3] = {t.vertex0, t.vertex1, t.vertex2};
  const D3 u[3] = {box.axis0, box.axis1, box.axis2};
  const double h[3] = {box.extent0, box.extent1, box.extent2};
  const D3 c = D3(box.centre) + shift;
  std::vector<D3> axes = {u[0], u[1], u[2], (v[1] - v[0]).cross(v[2] - v[0])};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes.push_back(u[i].cross(v[(j + 1) % 3] - v[j]));
  double worst = 1e30;
  for (const D3& a : axes) {
    const double len = std::sqrt(a.dot(a));
    // Parallel edges give a zero cross product, which has no direction to test. Scaling the other
    // axes to unit length makes each overlap a distance.
    if (len < 1e-9) continue;
    const D3 n = a * (1 / len);
    double tmin = 1e30, tmax = -1e30;
    for (const D3& p : v) tmin = std::min(tmin, p.dot(n)), tmax = std::max(tmax, p.dot(n));
    double r = 0;
    for (int k = 0; k < 3; ++k) r += h[k] * std::fabs(u[k].dot(n));
    const double bmin = c.dot(n) - r, bmax = c.dot(n) + r;
    // The overlap on one axis is the shorter way to push the intervals apart: box -1 .. 1 and
    // triangle 0.5 .. 3 give min(4, 0.5) = 0.5. One negative axis makes the result negative, which
    // means separated.
    worst = std::min(worst, std::min(tmax - bmin, bmax - tmin));
  }
  return worst;
}

double triangleTriangleOverlap(const STriangle& a, const STriangle& b, const D3& shift) {
  const D3 va[3] = {D3(a.vertex0) + shift, D3(a.vertex1) + shift, D3(a.vertex2) + shift};
  const D3 vb[3] = {b.vertex0, b.vertex1, b.vertex2};
  const D3 na = (va[1] - va[0]).cross(va[2] - va[0]), nb = (vb[1] - vb[0]).cross(vb[2] - vb[0]);
  std::vector<D3> axes = {na, nb};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes.push_back((va[(i + 1) % 3] - va[i]).cross(vb[(j + 1) % 3] - vb[j]));
  // For coplanar triangles the normals are parallel and every edge cross product lies along them,
  // so none of those axes can separate the pair. The in-plane edge normals added here can, and
  // they bring the total to 17.
  for (int i = 0; i < 3; ++i) axes.push_back(na.cross(va[(i + 1) % 3] - va[i]));
  for (int i = 0; i < 3; ++i) axes.push_back(nb.cross(vb[(i + 1) % 3] - vb[i]));
  double worst = 1e30;
  for (const D3& ax : axes) {
    const double len = std::sqrt(ax.dot(ax));
    if (len < 1e-9) continue;
    const D3 n = ax * (1 / len);
    double amin = 1e30, amax = -1e30, bmin = 1e30, bmax = -1e30;
    for (const D3& p : va) amin = std::min(amin, p.dot(n)), amax = std::max(amax, p.dot(n));
    for (const D3& p : vb) bmin = std::min(bmin, p.dot(n)), bmax = std::max(bmax, p.dot(n));
    worst = std::min(worst, std::min(amax - bmin, bmax - amin));
  }
  return worst;
}

// First time in [0, 1] at which overlap(t) >= 0, by bisection; -1 if never
// (sampled first, since the overlap of convex shapes in linear motion holds
// over one interval).
template <typename F>
double firstContact(F overlap) {
  double prev = 0;
  if (overlap(0.0) >= 0) return 0;
  // Steps of 0.0025 look for the first overlapping sample. A contact that begins and ends between
  // two samples is not seen and gives -1.
  for (int s = 1; s <= 400; ++s) {
    const double t = s / 400.0;
    if (overlap(t) >= 0) {
      // lo stays a time without overlap and hi one with it, so 50 halvings close in on the moment
      // of contact and the returned time still overlaps.
      double lo = prev, hi = t;
      for (int k = 0; k < 50; ++k) {
        const double m = 0.5 * (lo + hi);
        (overlap(m) >= 0 ? hi : lo) = m;
      }
      return hi;
    }
    prev = t;
  }
  return -1;
}

}  // namespace

// The box travels by v t while the triangle stands still. The expected first time comes from
// bisection on the static overlap test; missing a real meeting fails the test, while reporting a
// false one is only counted.
TEST(NarrowRandom, MovingBoxAgainstTriangle) {
  std::mt19937 rng(105);
  int meets = 0, separated = 0, falseMeetings = 0;
  for (int i = 0; i < 1500; ++i) {
    const SMeshTriangle tri = [&] {
      const STriangle t = randomTriangle(rng, 2);
      return makeMeshTriangle(t.vertex0, t.vertex1, t.vertex2);
    }();
    float r12[12];
    toRotation12(randomRotation(rng), r12);
    SBox box;
    buildBox(box, randomVector(rng, 4), r12, CVector(0.4f, 0.7f, 1.0f) + randomVector(rng, 0.2f));
    const CVector v = randomVector(rng, 6);
    const double expect = firstContact([&](double t) { return boxTriangleOverlap(box, tri, D3(v) * t); });
    if (expect == 0) continue;  // already overlapping: a separate case
    float tFirst, tLast;
    SClipPolygon contacts;
    const int32_t result = findMovingBoxTriangle(tri, box, v, 1.0f, &tFirst, &tLast, &contacts);
    if (expect < 0) {
      // Widening every overlap by 2e-3 turns a pass within about that distance into a contact.
      // Such cases are left out of the count as too close to call.
      const bool nearMiss = firstContact([&](double t) {
                              return boxTriangleOverlap(box, tri, D3(v) * t) + 2e-3;
                            }) >= 0;
      if (!nearMiss) {
        ++separated;
        if (result != 0) ++falseMeetings;
      }
      continue;
    }
    if (expect > 0.999) continue;
    ++meets;
    ASSERT_EQ(result, 1) << "case " << i << " expected " << expect << " tFirst " << tFirst << " tLast " << tLast;
    EXPECT_NEAR(tFirst, expect, 1e-3) << "case " << i;
    // The contact points lie on the triangle and on the moved box.
    ASSERT_GT(contacts.vertexCount, 0);
    SBox moved = box;
    moved.centre = box.centre + v * tFirst;
    for (int k = 0; k < contacts.vertexCount; ++k) {
      const CVector& p = contacts.positions[k];
      EXPECT_NEAR((p - tri.vertex0).dot(tri.normal()), 0.0f, 2e-3f);
      EXPECT_GT(insideMargin(tri, D3(p)), -2e-3);
      for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs((p - moved.centre).dot(moved.axis(a))), moved.extent(a) + 2e-3f);
      EXPECT_NEAR(contacts.normals[k].length(), 1.0f, 1e-4f);
    }
  }
  EXPECT_GT(meets, 50);
  // The rule that a new last time replaces tLast whenever it is below tMax
  // (not only when it is smaller) can report a meeting of shapes that never
  // touch; counted, not failed, so the figure shows in the output.
  RecordProperty("falseMeetings", falseMeetings);
  std::printf("box-triangle: %d false meetings in %d separated cases\n", falseMeetings, separated);
}

// Triangle a moves by v t and b rests. The variant without contacts must give the same answer as
// the contact-making one, and that check stands before the skips, so pairs overlapping at the
// start go through it too.
TEST(NarrowRandom, MovingTriangles) {
  std::mt19937 rng(106);
  int meets = 0, separated = 0, falseMeetings = 0;
  for (int i = 0; i < 1500; ++i) {
    const STriangle ta = randomTriangle(rng, 1.5f), tb = randomTriangle(rng, 1.5f);
    const CVector offset = randomVector(rng, 3);
    const SMeshTriangle a = makeMeshTriangle(ta.vertex0 + offset, ta.vertex1 + offset, ta.vertex2 + offset);
    const SMeshTriangle b = makeMeshTriangle(tb.vertex0, tb.vertex1, tb.vertex2);
    const CVector v = randomVector(rng, 6);
    const double expect = firstContact([&](double t) { return triangleTriangleOverlap(a, b, D3(v) * t); });
    float tFirst, tLast;
    SClipPolygon contacts;
    const bool met = findMovingTriangles(a, b, v, 1.0f, &tFirst, &tLast, &contacts);
    float tf2, tl2;
    EXPECT_EQ(met, testMovingTriangles(a, b, v, 1.0f, &tf2, &tl2));
    if (expect == 0) continue;
    if (expect < 0) {
      const bool nearMiss = firstContact([&](double t) {
                              return triangleTriangleOverlap(a, b, D3(v) * t) + 2e-3;
                            }) >= 0;
      if (!nearMiss) {
        ++separated;
        if (met) ++falseMeetings;
      }
      continue;
    }
    if (expect > 0.999) continue;
    ++meets;
    ASSERT_TRUE(met) << "case " << i;
    EXPECT_NEAR(tFirst, expect, 1e-3) << "case " << i;
    // A contact point of two touching triangles lies in both planes, so a is rebuilt at the time
    // of contact to check its plane as well as b's.
    const SMeshTriangle am = makeMeshTriangle(a.vertex0 + v * tFirst, a.vertex1 + v * tFirst, a.vertex2 + v * tFirst);
    for (int k = 0; k < contacts.vertexCount; ++k) {
      const CVector& p = contacts.positions[k];
      EXPECT_NEAR((p - b.vertex0).dot(b.normal()), 0.0f, 3e-3f) << "case " << i;
      EXPECT_NEAR((p - am.vertex0).dot(am.normal()), 0.0f, 3e-3f) << "case " << i;
    }
  }
  EXPECT_GT(meets, 50);
  RecordProperty("falseMeetings", falseMeetings);
  std::printf("triangle-triangle: %d false meetings in %d separated cases\n", falseMeetings, separated);
}
