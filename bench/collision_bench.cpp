// Collision benchmark: a plain program that prints a table. Narrow-phase
// tests over random poses, segment and swept box-mesh queries against a
// 10,000-triangle list (with the missesBox cull rate), addContactResult into
// a full 12-record array, heap allocations per query, and the convex
// penetration solver on random box and hull pairs beside Bullet's GJK-EPA
// penetration solver (public API only, a black-box comparator) on the same
// pairs. Run by hand: build/bench/bench_collision

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "allocation_counter.h"
#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/convex_distance.h"
#include "collision/sat_tests.h"

#ifdef HAVE_BULLET
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// All sections draw from this one generator in program order, so adding, removing or reordering a
// draw changes the inputs of everything measured after it.
std::mt19937 g_rng(2024);

float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g_rng); }
CVector randomVector(float s) {
  const float x = uni(-s, s), y = uni(-s, s), z = uni(-s, s);
  return CVector(x, y, z);
}

// Four normal draws scaled to unit length give a quaternion spread evenly over all rotations, with
// a as the scalar part; the matrix is its standard expansion. For a = 1 and b = c = d = 0 it comes
// out as the identity.
CMatrix randomRotation() {
  std::normal_distribution<float> n(0.0f, 1.0f);
  const float w = n(g_rng), x = n(g_rng), y = n(g_rng), z = n(g_rng);
  const float len = std::sqrt(w * w + x * x + y * y + z * z);
  const float a = w / len, b = x / len, c = y / len, d = z / len;
  CMatrix m;
  m.m[0][0] = 1 - 2 * (c * c + d * d), m.m[0][1] = 2 * (b * c - a * d), m.m[0][2] = 2 * (b * d + a * c);
  m.m[1][0] = 2 * (b * c + a * d), m.m[1][1] = 1 - 2 * (b * b + d * d), m.m[1][2] = 2 * (c * d - a * b);
  m.m[2][0] = 2 * (b * d - a * c), m.m[2][1] = 2 * (c * d + a * b), m.m[2][2] = 1 - 2 * (b * b + c * c);
  return m;
}

STriangle triangleAt(const CVector& at, float size) {
  STriangle t{};
  t.vertex0 = at + randomVector(size);
  t.vertex1 = at + randomVector(size);
  t.vertex2 = at + randomVector(size);
  t.calcNormal();
  return t;
}

SMeshTriangle meshTriangle(const STriangle& t) {
  SMeshTriangle m{};
  static_cast<STriangle&>(m) = t;
  m.calcEdges();
  return m;
}

// The triangle and contact loops add their results here. Being volatile, the writes must take
// place, so the compiler cannot drop the calls that feed them; main prints the sum at the end.
volatile int64_t g_sink = 0;

// Average wall time of body(i) for i from 0 to count - 1, including the loop and whatever set-up
// the body does; count must be above zero. For example, 400,000 calls in 0.02 s give 50 ns.
template <typename TBody>
double nsPer(int count, TBody body) {
  const auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) body(i);
  return secondsSince(t0) * 1e9 / count;
}

void narrowPhase() {
  // Must stay a power of two, because the loops wrap their index with & (kPoses - 1). As 7 is odd,
  // (k * 7) & 4095 then visits each partner once per pass, in another order than k: k = 1000 gives
  // 7000 & 4095 = 2904.
  constexpr int kPoses = 4096;
  std::vector<STriangle> tris(kPoses);
  std::vector<CVector> a(kPoses), b(kPoses), v(kPoses);
  for (int i = 0; i < kPoses; ++i) {
    tris[i] = triangleAt(CVector(0, 0, 0), 2);
    a[i] = randomVector(3), b[i] = randomVector(3), v[i] = randomVector(6);
  }
  constexpr int kRuns = 400000;
  CCollisionInfo q;
  const double seg = nsPer(kRuns, [&](int i) {
    const int k = i & (kPoses - 1);
    q.setSegment(a[k], b[k]);
    g_sink = g_sink + (q.collideTriangle(tris[(k * 7) & (kPoses - 1)]));
  });
  const double para = nsPer(kRuns, [&](int i) {
    const int k = i & (kPoses - 1);
    q.setParabola(a[k], v[k], CVector(0, -32, 0), 1.0f);
    g_sink = g_sink + (q.collideTriangle(tris[(k * 7) & (kPoses - 1)]));
  });
  std::vector<SMeshTriangle> mtris(kPoses);
  std::vector<SBox> boxes(kPoses);
  for (int i = 0; i < kPoses; ++i) {
    mtris[i] = meshTriangle(tris[i]);
    buildBoxFromMatrix(boxes[i], randomVector(3), randomRotation(), CVector(0.6f, 0.8f, 1.0f));
  }
  const double box = nsPer(kRuns, [&](int i) {
    const int k = i & (kPoses - 1);
    float tf, tl;
    SClipPolygon c;
    g_sink = g_sink + (findMovingBoxTriangle(mtris[k], boxes[(k * 7) & (kPoses - 1)], v[k], 1.0f, &tf, &tl, &c));
  });
  CMatrix identity;
  identity.identity();
  const CBoundingBox unit(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  SCollisionResult array[12];
  q.setResultBuffer(array, 0, 12);
  // An eighth of the runs, 50,000, because one call here works through 12 query triangles. Setting
  // up the query is part of the measured time.
  const double mesh = nsPer(kRuns / 8, [&](int i) {
    const int k = i & (kPoses - 1);
    q.setSweptBoxMesh(unit, a[k], identity, v[k]);
    g_sink = g_sink + (q.collideTriangle(tris[(k * 7) & (kPoses - 1)]));
  });
  q.reset();
  std::printf("narrow phase, random poses (ns per test)\n");
  std::printf("  segment-triangle            %8.1f\n", seg);
  std::printf("  parabola-triangle           %8.1f\n", para);
  std::printf("  findMovingBoxTriangle       %8.1f\n", box);
  std::printf("  moving box mesh-triangle    %8.1f  (12 query triangles)\n", mesh);
}

void triangleList() {
  constexpr int kTriangles = 10000;
  std::vector<STriangle> tris(kTriangles);
  std::vector<CBoundingBox> boxes(kTriangles);
  for (int i = 0; i < kTriangles; ++i) {
    tris[i] = triangleAt(randomVector(50), 1.5f);
    boxes[i].setPoint(tris[i].vertex0);
    boxes[i].includePoint(tris[i].vertex1);
    boxes[i].includePoint(tris[i].vertex2);
  }
  // Times one kind of query: setup loads a fresh query into q, then the whole list is walked, with
  // the box check first and the exact test for triangles that pass it. The time and the
  // allocations of setup count towards the figures; attaching the result buffer does not.
  auto run = [&](const char* name, int queries, auto setup) {
    CCollisionInfo q;
    SCollisionResult array[12];
    q.setResultBuffer(array, 0, 12);
    int64_t culled = 0, tested = 0;
    const int64_t alloc0 = allocationCount();
    const auto t0 = Clock::now();
    for (int n = 0; n < queries; ++n) {
      setup(q);
      for (int i = 0; i < kTriangles; ++i) {
        ++tested;
        if (q.missesBox(boxes[i])) {
          ++culled;
          continue;
        }
        // Set before the test, so the query already carries the right index while this triangle is
        // tested.
        q.current.triangleIndex = i;
        g_sink = g_sink + (q.collideTriangle(tris[i]));
      }
    }
    const double s = secondsSince(t0);
    const int64_t allocs = allocationCount() - alloc0;
    std::printf("  %-24s %9.0f queries/s  cull rate %6.2f%%  heap allocations per query %.2f\n", name,
                queries / s, 100.0 * culled / tested, static_cast<double>(allocs) / queries);
    q.reset();
  };
  std::printf("queries against a 10,000-triangle list\n");
  run("segment (20 ft)", 400, [](CCollision& q) {
    const CVector s = randomVector(50);
    q.setSegment(s, s + randomVector(20));
  });
  CMatrix identity;
  identity.identity();
  const CBoundingBox unit(CVector(-1, -1, -1), CVector(1, 1, 1));
  // Drawn once and captured by reference, so the 200 queries share one orientation while place and
  // motion change for each.
  CMatrix rot = randomRotation();
  run("swept box mesh (5 ft)", 200, [&](CCollision& q) {
    q.setSweptBoxMesh(unit, randomVector(50), rot, randomVector(5));
  });
}

void contactReduction() {
  CCollisionInfo q;
  SCollisionResult array[12];
  q.setResultBuffer(array, 0, 12);
  // Hits on the faces of a rough box: a few patches of similar normals, so
  // the array fills and every further hit goes through the reduction.
  constexpr int kRuns = 400000;
  std::vector<CVector> points(1024), normals(1024);
  for (int i = 0; i < 1024; ++i) {
    // i % 3 picks the axis and bit 2 of i the sign: i = 3 gives -x, i = 5 gives +z. Indexing from
    // &n.x relies on x, y and z lying next to each other in that order. The jitter makes normals
    // of one patch alike but not equal, and is why n is normalised afterwards.
    CVector n(0, 0, 0);
    (&n.x)[i % 3] = (i & 4) ? 1.0f : -1.0f;
    n += randomVector(0.1f);
    n.normalize();
    normals[i] = n;
    points[i] = n * 1.0f + randomVector(0.5f);
  }
  // Fills the array before the clock starts. The loop watches resultCount rather than counting
  // hits, and gives up after 64 tries.
  for (int i = 0; i < 64 && q.resultCount < 12; ++i) {
    addContactResultV(q, points[i], normals[i], uni(0, 0.1f), nullptr, 0, 3e38f, 0);
  }
  const double ns = nsPer(kRuns, [&](int i) {
    // One random number is drawn inside the loop, so its cost is part of the figure. Points and
    // normals repeat after 1024 calls.
    g_sink = g_sink + (addContactResultV(q, points[i & 1023], normals[i & 1023], uni(0, 0.1f), nullptr, 0, 3e38f, 0));
  });
  std::printf("addContactResult into a full 12-record array: %.1f ns (records %d)\n", ns, q.resultCount);
  q.reset();
}

// Support mapping of a box: from the centre it moves along each axis by the full extent, towards
// the side d points to. A zero dot product takes the positive side, so the result is a corner even
// then. An axis-aligned box at the origin with extents 0.5 and d = (1, -2, 0) gives (0.5, -0.5,
// 0.5). The length of d does not matter, as its dot products are used for their signs.
class CBoxSupport final : public IConvexSupport {
 public:
  SBox box;
  void support(const CVector& d, CVector& out) const override {
    out = box.centre;
    for (int k = 0; k < 3; ++k) out += box.axis(k) * (d.dot(box.axis(k)) >= 0.0f ? box.extent(k) : -box.extent(k));
  }
};

// Support mapping of a point cloud by a scan of all its points, so the cost grows with their
// number. The strict comparison keeps the first of equal points. points must not be empty, as out
// would then stay unwritten.
class CHullSupport final : public IConvexSupport {
 public:
  std::vector<CVector> points;
  void support(const CVector& d, CVector& out) const override {
    float best = -3e38f;
    for (const CVector& p : points) {
      const float v = p.dot(d);
      if (v > best) best = v, out = p;
    }
  }
};

void convexSolver() {
  constexpr int kPairs = 2000;
  std::printf("CConvexDistance::solve on random overlapping pairs\n");
  for (int kind = 0; kind < 2; ++kind) {
    // Sized up front and not resized later, since sa and sb keep pointers to these elements.
    std::vector<CBoxSupport> boxA(kPairs), boxB(kPairs);
    std::vector<CHullSupport> hullA(kPairs), hullB(kPairs);
    std::vector<const IConvexSupport*> sa(kPairs), sb(kPairs);
    std::vector<CVector> centreA(kPairs), centreB(kPairs);
    std::vector<CMatrix> rotA(kPairs), rotB(kPairs);
    std::vector<CVector> sizeA(kPairs), sizeB(kPairs);
    for (int i = 0; i < kPairs; ++i) {
      centreA[i] = randomVector(0.3f);
      centreB[i] = centreA[i] + randomVector(0.9f);
      rotA[i] = randomRotation();
      rotB[i] = randomRotation();
      sizeA[i] = CVector(uni(0.6f, 1.6f), uni(0.6f, 1.6f), uni(0.6f, 1.6f));
      sizeB[i] = CVector(uni(0.6f, 1.6f), uni(0.6f, 1.6f), uni(0.6f, 1.6f));
      if (kind == 0) {
        buildBoxFromMatrix(boxA[i].box, centreA[i], rotA[i], sizeA[i]);
        buildBoxFromMatrix(boxB[i].box, centreB[i], rotB[i], sizeB[i]);
        sa[i] = &boxA[i], sb[i] = &boxB[i];
      } else {
        for (int k = 0; k < 24; ++k) {
          // A unit direction stretched by the sizes and halved puts the point on an ellipsoid. The
          // second hull reuses the same draw with its components rotated, so the two hulls get
          // different points. Adding the centre leaves the points in world space.
          CVector p = randomVector(1);
          p.normalize();
          CVector pa, pb;
          rotA[i].multiplyVector(pa, CVector(p.x * sizeA[i].x, p.y * sizeA[i].y, p.z * sizeA[i].z) * 0.5f);
          rotB[i].multiplyVector(pb, CVector(p.z * sizeB[i].x, p.x * sizeB[i].y, p.y * sizeB[i].z) * 0.5f);
          hullA[i].points.push_back(pa + centreA[i]);
          hullB[i].points.push_back(pb + centreB[i]);
        }
        sa[i] = &hullA[i], sb[i] = &hullB[i];
      }
    }
    int64_t iterations = 0, supports = 0, capped = 0, solved = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kPairs; ++i) {
      CConvexDistance solver;
      // pen goes in as the difference of the centres and comes back as the penetration vector,
      // whose length the comparison below uses as the depth.
      CVector pen = centreA[i] - centreB[i], pa, pb;
      if (solver.solve(pen, pa, pb, *sa[i], *sb[i])) ++solved;
      iterations += solver.lastIterations;
      supports += solver.lastSupportPoints;
      capped += solver.lastHitCap ? 1 : 0;
    }
    const double us = secondsSince(t0) * 1e6 / kPairs;
    std::printf("  %-6s %7.2f us  solved %4.1f%%  iterations %5.1f  support points %5.1f  at the cap %4.1f%%\n",
                kind == 0 ? "boxes" : "hulls", us, 100.0 * solved / kPairs, double(iterations) / kPairs,
                double(supports) / kPairs, 100.0 * capped / kPairs);
#ifdef HAVE_BULLET
    std::vector<btConvexShape*> ba(kPairs), bb(kPairs);
    std::vector<btTransform> ta(kPairs), tb(kPairs);
    for (int i = 0; i < kPairs; ++i) {
      if (kind == 0) {
        ba[i] = new btBoxShape(btVector3(sizeA[i].x, sizeA[i].y, sizeA[i].z) * 0.5f);
        bb[i] = new btBoxShape(btVector3(sizeB[i].x, sizeB[i].y, sizeB[i].z) * 0.5f);
        auto basis = [](const CMatrix& m) {
          return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                             m.m[2][2]);
        };
        ta[i] = btTransform(basis(rotA[i]), btVector3(centreA[i].x, centreA[i].y, centreA[i].z));
        tb[i] = btTransform(basis(rotB[i]), btVector3(centreB[i].x, centreB[i].y, centreB[i].z));
      } else {
        auto* ha = new btConvexHullShape();
        auto* hb = new btConvexHullShape();
        // false puts off the bounds update, which recalcLocalAabb then does once for all points.
        for (const CVector& p : hullA[i].points) ha->addPoint(btVector3(p.x, p.y, p.z), false);
        for (const CVector& p : hullB[i].points) hb->addPoint(btVector3(p.x, p.y, p.z), false);
        ha->recalcLocalAabb();
        hb->recalcLocalAabb();
        ba[i] = ha, bb[i] = hb;
        // The hull points are already in world space, so the transform must add nothing.
        ta[i].setIdentity();
        tb[i].setIdentity();
      }
      // Bullet's default margin would pad the hulls, and the two solvers would then be measuring
      // different shapes.
      ba[i]->setMargin(0);
      bb[i]->setMargin(0);
    }
    int64_t bulletSolved = 0;
    double depthDiff = 0;
    int compared = 0;
    const auto t1 = Clock::now();
    for (int i = 0; i < kPairs; ++i) {
      btGjkEpaSolver2::sResults r;
      const CVector g = centreA[i] - centreB[i];
      if (btGjkEpaSolver2::Penetration(ba[i], ta[i], bb[i], tb[i], btVector3(g.x, g.y, g.z), r, false)) ++bulletSolved;
    }
    const double bulletUs = secondsSince(t1) * 1e6 / kPairs;
    // A second, untimed pass solves the pairs again with both solvers, which keeps the bookkeeping
    // of the comparison out of both timings. Pairs that just one of them solves are left out of
    // the mean.
    for (int i = 0; i < kPairs; ++i) {
      btGjkEpaSolver2::sResults r;
      const CVector g = centreA[i] - centreB[i];
      CConvexDistance solver;
      CVector pen = g, pa, pb;
      const bool ours = solver.solve(pen, pa, pb, *sa[i], *sb[i]);
      if (btGjkEpaSolver2::Penetration(ba[i], ta[i], bb[i], tb[i], btVector3(g.x, g.y, g.z), r, false) && ours) {
        // Relative to Bullet's depth, taken without its sign: 0.21 against 0.20 adds 0.05, or 5%.
        // The floor of 1e-6 avoids a division by zero.
        depthDiff += std::fabs(pen.length() - std::fabs(r.distance)) / std::fmax(1e-6, std::fabs(r.distance));
        ++compared;
      }
    }
    std::printf("  %-6s %7.2f us  Bullet btGjkEpaSolver2::Penetration, solved %4.1f%%; ratio ours/Bullet %.2f;"
                " mean depth difference %.2f%%\n",
                kind == 0 ? "boxes" : "hulls", bulletUs, 100.0 * bulletSolved / kPairs, us / bulletUs,
                compared ? 100.0 * depthDiff / compared : 0.0);
    for (int i = 0; i < kPairs; ++i) delete ba[i], delete bb[i];
#endif
  }
}

}  // namespace

// The sections share g_rng, so their order is part of the fixed input: swapping two of them
// changes the data both see.
int main() {
  narrowPhase();
  triangleList();
  contactReduction();
  convexSolver();
  std::printf("(sink %lld)\n", static_cast<long long>(g_sink));
  return 0;
}
