#include "world/convex_polyhedron.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/convex_polyhedron_pool.h"
#include "world/cull_slab_list.h"
#include "world/world_test_util.h"

namespace {

const CBoundingBox kCube(CVector(0, 0, 0), CVector(2, 2, 2));

std::vector<STestPlane> boxPlanes(const CBoundingBox& b) {
  return {{CVector(-1, 0, 0), -b.min.x}, {CVector(1, 0, 0), b.max.x},
          {CVector(0, -1, 0), -b.min.y}, {CVector(0, 1, 0), b.max.y},
          {CVector(0, 0, -1), -b.min.z}, {CVector(0, 0, 1), b.max.z}};
}

const SPolyFace* findFace(const CConvexPolyhedron& p, const CVector& normal) {
  for (const SPolyFace* f = p.faces; f != nullptr; f = f->next) {
    if (f->normal.dot(normal) > 0.9999f) return f;
  }
  return nullptr;
}

int32_t loopSize(const SPolyFace* f) {
  int32_t n = 0;
  const SPolyHalfEdge* e = f->first;
  do {
    ++n;
    e = e->next;
  } while (e != f->first);
  return n;
}

bool poolsFull() {
  return getFreePolyFaceCount() == kPolyFacePoolSize &&
         getFreePolyVertexCount() == kPolyVertexPoolSize &&
         getFreePolyHalfEdgeCount() == kPolyHalfEdgePoolSize;
}

}  // namespace

TEST(ConvexPolyhedron, BoxAndPyramidBuildClosedOutwardSolids) {
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  EXPECT_TRUE(polyhedronValid(box));
  EXPECT_EQ(box.countFaces(), 6);
  EXPECT_EQ(box.countVertices(), 8);
  EXPECT_EQ(box.countHalfEdges(), 24);
  for (const STestPlane& p : boxPlanes(kCube)) {
    const SPolyFace* f = findFace(box, p.normal);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->distance, p.d, 1e-6f);
    EXPECT_NEAR(f->area, 4.0f, 1e-5f);
  }
  const CVector pyramid[5] = {CVector(-1, 0, -1), CVector(1, 0, -1), CVector(-1, 0, 1),
                              CVector(1, 0, 1), CVector(0, 3, 0)};
  CConvexPolyhedron pyr;
  pyr.setFromPyramid(pyramid);
  EXPECT_TRUE(polyhedronValid(pyr));
  EXPECT_EQ(pyr.countFaces(), 5);
  EXPECT_EQ(pyr.countHalfEdges(), 16);
  // Bit 1 runs along +z here, so the base (at y = 0, apex above) faces -y.
  const SPolyFace* base = findFace(pyr, CVector(0, -1, 0));
  ASSERT_NE(base, nullptr);
  EXPECT_NEAR(base->distance, 0.0f, 1e-6f);
}

TEST(ConvexPolyhedron, CutThroughTheMiddleGainsOneFaceOnThePlane) {
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  CVector n(1, 1, 0.5f);
  n.normalize();
  const float d = n.dot(CVector(1, 1, 1));
  ASSERT_TRUE(box.clipByPlane(n, d));
  EXPECT_TRUE(polyhedronValid(box));
  EXPECT_EQ(box.countFaces(), 7);
  const SPolyFace* cap = findFace(box, n);
  ASSERT_NE(cap, nullptr);
  EXPECT_NEAR(cap->distance, d, 1e-5f);
  std::vector<STestPlane> planes = boxPlanes(kCube);
  planes.push_back({n, d});
  EXPECT_TRUE(samePointSets(polyVertices(box), bruteForceVertices(planes, 1e-4f), 1e-4f));
  // The kept side is the one behind the normal: the origin corner stays.
  bool hasOrigin = false;
  for (const CVector& v : polyVertices(box)) hasOrigin |= v == CVector(0, 0, 0);
  EXPECT_TRUE(hasOrigin);
}

TEST(ConvexPolyhedron, VerticesInTheBandStayAndSplitNothing) {
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  CVector n(1, 1, 0);
  n.normalize();
  // (2, 0, z) and (0, 2, z) lie 0.005 inside, within the band 0.001 d + 0.01.
  const float d = n.dot(CVector(2, 0, 0)) + 0.005f;
  ASSERT_TRUE(box.clipByPlane(n, d));
  EXPECT_TRUE(polyhedronValid(box));
  EXPECT_EQ(box.countVertices(), 6);
  EXPECT_EQ(box.countFaces(), 5);
  for (const CVector& v : polyVertices(box)) {
    EXPECT_TRUE((v.x == 0 || v.x == 2) && (v.y == 0 || v.y == 2) && (v.z == 0 || v.z == 2));
    EXPECT_FALSE(v.x == 2 && v.y == 2);
  }
}

TEST(ConvexPolyhedron, EverythingInTheBandEmptiesTheSolid) {
  CConvexPolyhedron thin;
  thin.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(0.005f, 2, 2)));
  EXPECT_FALSE(thin.clipByPlane(CVector(1, 0, 0), 0.0f));
  EXPECT_TRUE(thin.isEmpty());
  EXPECT_EQ(thin.vertices, nullptr);
}

TEST(ConvexPolyhedron, ClipOutcomesByPlanePosition) {
  struct Case {
    float d;
    bool kept;
    int32_t faces;
  };
  // Plane x <= d against the cube [0, 2]^3.
  const Case cases[] = {{-1.0f, false, 0}, {1.0f, true, 6}, {3.0f, true, 6}, {2.0f, true, 6}};
  for (const Case& c : cases) {
    CConvexPolyhedron box;
    box.setFromBox(kCube);
    EXPECT_EQ(box.clipByPlane(CVector(1, 0, 0), c.d), c.kept) << c.d;
    EXPECT_EQ(box.countFaces(), c.faces) << c.d;
    EXPECT_TRUE(polyhedronValid(box));
  }
}

TEST(ConvexPolyhedron, SlabTouchedFromBelowEmptiesTheSolid) {
  CConvexPolyhedron box;
  box.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)));
  SCullSlabList slabs;
  slabs.count = 1;
  // Every x is below min + tLo (1.005 + 0.011), though none is below min - tLo.
  slabs.slabs[0] = {CVector(1, 0, 0), 1.005f, 5.0f};
  EXPECT_FALSE(box.clipToPlanes(slabs));
  EXPECT_TRUE(box.isEmpty());

  box.setFromBox(CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)));
  slabs.count = 2;
  slabs.slabs[0] = {CVector(1, 0, 0), 0.25f, 0.75f};
  slabs.slabs[1] = {CVector(0, 0, 1), -3.0f, 0.5f};
  ASSERT_TRUE(box.clipToPlanes(slabs));
  EXPECT_TRUE(polyhedronValid(box));
  EXPECT_TRUE(samePointSets(
      polyVertices(box),
      bruteForceVertices(boxPlanes(CBoundingBox(CVector(0.25f, 0, 0), CVector(0.75f, 1, 0.5f))),
                         1e-4f),
      1e-4f));
}

TEST(ConvexPolyhedron, DegenerateCapMergesIntoTheFaceAcrossItsFirstEdge) {
  // Shaving the corner (1, 1, 1) of the cube [-1, 1]^3 by s = 0.013 beyond
  // the plane, just past the band 0.001 d + 0.01 = 0.0117: the cut runs
  // s sqrt(3) along each edge, so the cap is an equilateral triangle whose
  // summed normal is sqrt(3) (s sqrt(3))^2 = 0.00088 long, below 0.001. It
  // joins a neighbour, which keeps its box plane.
  const CBoundingBox cube(CVector(-1, -1, -1), CVector(1, 1, 1));
  CConvexPolyhedron box;
  box.setFromBox(cube);
  CVector n(1, 1, 1);
  n.normalize();
  const float s = 0.013f;
  const float d = n.dot(CVector(1, 1, 1)) - s;
  ASSERT_GT(s, planeTolerance(d));
  ASSERT_LT(std::sqrt(3.0f) * 3.0f * s * s, 0.001f);
  ASSERT_TRUE(box.clipByPlane(n, d));
  EXPECT_EQ(box.countFaces(), 6);
  EXPECT_EQ(box.countVertices(), 10);
  // The three faces at the corner lost it to two cut points each (five
  // sides); the one that took the cap in has six.
  int32_t fiveSided = 0;
  int32_t sixSided = 0;
  for (const SPolyFace* f = box.faces; f != nullptr; f = f->next) {
    const float axis = std::max(std::fabs(f->normal.x), std::max(std::fabs(f->normal.y), std::fabs(f->normal.z)));
    EXPECT_EQ(axis, 1.0f);  // every face keeps a box plane
    fiveSided += loopSize(f) == 5;
    sixSided += loopSize(f) == 6;
  }
  EXPECT_EQ(fiveSided, 2);
  EXPECT_EQ(sixSided, 1);
  EXPECT_TRUE(polyhedronValid(box, 0.02f));
}

TEST(ConvexPolyhedron, MoreThanThirtyTwoCuttingPlanesGoInTwoBatches) {
  // 32 distinct planes cut corners and edges of the cube; the 33rd repeats the
  // first. Classified against the cube all 33 cut, but the 33rd is classified
  // after the first batch is applied, when it no longer cuts.
  std::vector<CVector> normals;
  std::vector<float> distances;
  std::mt19937 rng(7);
  const CVector centre(1, 1, 1);
  while (normals.size() < 32) {
    const CVector n = randomUnitVector(rng);
    const float support = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);  // half-size 1
    normals.push_back(n);
    distances.push_back(n.dot(centre) + 0.8f * support);
  }
  normals.push_back(normals[0]);
  distances.push_back(distances[0]);
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  const uint32_t before = g_polyPlaneClipCount;
  ASSERT_TRUE(box.clipToPlaneList(33, normals.data(), distances.data()));
  EXPECT_EQ(g_polyPlaneClipCount - before, 32u);
  EXPECT_TRUE(polyhedronValid(box));
  std::vector<STestPlane> planes = boxPlanes(kCube);
  for (size_t i = 0; i < normals.size(); ++i) planes.push_back({normals[i], distances[i]});
  for (const CVector& v : polyVertices(box)) {
    for (const STestPlane& p : planes) EXPECT_LE(p.normal.dot(v) - p.d, 0.02f);
  }
}

TEST(ConvexPolyhedron, PlaneListOutsideEveryVertexEmpties) {
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  const CVector normals[2] = {CVector(0, 1, 0), CVector(1, 0, 0)};
  const float distances[2] = {5.0f, -1.0f};
  EXPECT_FALSE(box.clipToPlaneList(2, normals, distances));
  EXPECT_TRUE(box.isEmpty());
  box.setFromBox(kCube);
  EXPECT_TRUE(box.clipToPlaneList(0, normals, distances));
  EXPECT_EQ(box.countFaces(), 6);
}

TEST(ConvexPolyhedron, ExtendToPointNearOrInsideChangesNothing) {
  const CVector points[] = {CVector(1, 1, 1), CVector(2.15f, 1, 1), CVector(1, 2.19f, 1),
                            CVector(2, 2, 2)};
  for (const CVector& p : points) {
    CConvexPolyhedron box;
    box.setFromBox(kCube);
    const std::vector<CVector> before = polyVertices(box);
    box.extendToPoint(p);
    EXPECT_EQ(box.countFaces(), 6);
    EXPECT_TRUE(samePointSets(polyVertices(box), before, 0.0f));
  }
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  box.extendToPoint(CVector(1, 5, 1));
  EXPECT_TRUE(polyhedronValid(box));
  EXPECT_EQ(box.countFaces(), 9);  // top face replaced by four triangles
  EXPECT_EQ(box.countVertices(), 9);
}

TEST(ConvexPolyhedron, CopiesAreStructuralAndSelfCopyIsANoOp) {
  CConvexPolyhedron box;
  box.setFromBox(kCube);
  box.clipByPlane(CVector(0.6f, 0.8f, 0), 2.0f);
  CConvexPolyhedron copy(box);
  EXPECT_TRUE(polyhedronValid(copy));
  EXPECT_EQ(copy.countFaces(), box.countFaces());
  EXPECT_EQ(copy.countHalfEdges(), box.countHalfEdges());
  EXPECT_TRUE(samePointSets(polyVertices(copy), polyVertices(box), 0.0f));
  for (const SPolyFace *f = box.faces, *g = copy.faces; f != nullptr; f = f->next, g = g->next) {
    EXPECT_EQ(f->normal, g->normal);
    EXPECT_EQ(f->distance, g->distance);
    EXPECT_EQ(loopSize(f), loopSize(g));
  }
  const int32_t freeFaces = getFreePolyFaceCount();
  copy.copyFrom(copy);
  EXPECT_EQ(getFreePolyFaceCount(), freeFaces);
  EXPECT_TRUE(polyhedronValid(copy));
}

TEST(ConvexPolyhedron, TenThousandCyclesLeaveThePoolsFull) {
  ASSERT_TRUE(poolsFull());
  std::mt19937 rng(11);
  for (int32_t i = 0; i < 10000; ++i) {
    CConvexPolyhedron a;
    a.setFromBox(randomBox(rng));
    CConvexPolyhedron b(a);
    b.clipByPlane(randomUnitVector(rng), randomFloat(rng, -20, 20));
    a.extendToPoint(CVector(randomFloat(rng, -90, 90), randomFloat(rng, -90, 90), 0));
    a.clear();
  }
  EXPECT_TRUE(poolsFull());
}

TEST(ConvexPolyhedronDeathTest, AnEmptyPoolIsFatal) {
  EXPECT_DEATH(
      {
        for (int32_t i = 0; i <= kPolyFacePoolSize; ++i) allocPolyFace();
      },
      "Out of convex polyhedra faces\\.");
  EXPECT_DEATH(
      {
        for (int32_t i = 0; i <= kPolyVertexPoolSize; ++i) allocPolyVertex();
      },
      "Out of convex polyhedra verts\\.");
  EXPECT_DEATH(
      {
        for (int32_t i = 0; i <= kPolyHalfEdgePoolSize; ++i) allocPolyHalfEdge();
      },
      "Out of convex polyhedra edges\\.");
}

// Seeded runs of every operation over random boxes, pyramids and planes; the
// invariant checker runs after each, and single clips of fresh boxes are
// compared with the brute-force half-space intersection.
TEST(ConvexPolyhedron, RandomOperationsKeepTheInvariants) {
  std::mt19937 rng(2024);
  int32_t bruteChecked = 0;
  int32_t hullChecked = 0;
  for (int32_t run = 0; run < 400; ++run) {
    CConvexPolyhedron p;
    const CBoundingBox box = randomBox(rng);
    if (run % 3 == 0) {
      CVector c;
      box.getCenter(c);
      const CVector pts[5] = {CVector(box.min.x, box.min.y, box.min.z),
                              CVector(box.max.x, box.min.y, box.min.z),
                              CVector(box.min.x, box.min.y, box.max.z),
                              CVector(box.max.x, box.min.y, box.max.z),
                              CVector(c.x, box.max.y, c.z)};
      p.setFromPyramid(pts);
    } else {
      p.setFromBox(box);
      // One clip of the fresh box against brute force, when no vertex sits
      // near the band so the two agree exactly.
      const CVector n = randomUnitVector(rng);
      CVector c;
      box.getCenter(c);
      const float d = n.dot(c) + randomFloat(rng, -8, 8);
      bool nearBand = false;
      for (const CVector& v : polyVertices(p)) nearBand |= std::fabs(n.dot(v) - d) < 3 * planeTolerance(d);
      if (!nearBand) {
        CConvexPolyhedron q(p);
        std::vector<STestPlane> planes = boxPlanes(box);
        planes.push_back({n, d});
        const std::vector<CVector> expected = bruteForceVertices(planes, 1e-3f);
        const bool kept = q.clipByPlane(n, d);
        ASSERT_TRUE(polyhedronValid(q));
        EXPECT_EQ(kept, !expected.empty());
        if (kept) {
          EXPECT_TRUE(samePointSets(polyVertices(q), expected, 2e-3f));
        }
        ++bruteChecked;
      }
    }
    ASSERT_TRUE(polyhedronValid(p)) << run;
    for (int32_t step = 0; step < 6 && !p.isEmpty(); ++step) {
      CVector c(0, 0, 0);
      const std::vector<CVector> vs = polyVertices(p);
      for (const CVector& v : vs) c += v;
      c *= 1.0f / static_cast<float>(vs.size());
      switch (rng() % 5) {
        case 0: {
          const CVector n = randomUnitVector(rng);
          p.clipByPlane(n, n.dot(c) + randomFloat(rng, -3, 6));
          break;
        }
        case 1: {
          SCullSlabList slabs;
          slabs.count = 1 + rng() % 4;
          for (uint32_t i = 0; i < slabs.count; ++i) {
            const CVector n = randomUnitVector(rng);
            const float m = n.dot(c);
            slabs.slabs[i] = {n, m - randomFloat(rng, 1, 15), m + randomFloat(rng, 1, 15)};
          }
          p.clipToPlanes(slabs);
          break;
        }
        case 2: {
          CVector normals[40];
          float distances[40];
          const int32_t count = 1 + static_cast<int32_t>(rng() % 40);
          for (int32_t i = 0; i < count; ++i) {
            normals[i] = randomUnitVector(rng);
            distances[i] = normals[i].dot(c) + randomFloat(rng, 0.5f, 12);
          }
          p.clipToPlaneList(count, normals, distances);
          break;
        }
        case 3: {
          // Points near a face's plane (within three times its tolerance)
          // keep that face by the tolerance rule, which the brute-force hull
          // has no notion of; draw again.
          CVector q;
          bool nearPlane = true;
          for (int32_t tries = 0; tries < 100 && nearPlane; ++tries) {
            q = c + randomUnitVector(rng) * randomFloat(rng, 5, 60);
            nearPlane = false;
            for (const SPolyFace* f = p.faces; f != nullptr; f = f->next) {
              const float tolerance = 0.001f * std::fabs(f->distance) + 0.001f * q.length() + 0.001f;
              nearPlane |= std::fabs(f->normal.dot(q) - f->distance) < 3.0f * tolerance;
            }
          }
          if (nearPlane) break;
          // Edges shorter than 0.1 come from cuts through a vertex's band;
          // fan triangles over them have planes too ill-conditioned for the
          // brute-force comparison, so such solids are not extended here.
          float shortest = 1e30f;
          for (const SPolyFace* f = p.faces; f != nullptr; f = f->next) {
            const SPolyHalfEdge* e = f->first;
            do {
              shortest = std::min(shortest, (e->next->start->position - e->start->position).length());
              e = e->next;
            } while (e != f->first);
          }
          if (shortest < 0.1f) break;
          std::vector<CVector> all = polyVertices(p);
          p.extendToPoint(q);
          all.push_back(q);
          // The result against the brute-force hull: every input point inside
          // the result, every result vertex an input point and inside the hull.
          const std::vector<STestPlane> hull = bruteForceHullPlanes(all, 1e-3f);
          for (const CVector& v : polyVertices(p)) {
            bool isInput = false;
            for (const CVector& a : all) isInput |= a == v;
            EXPECT_TRUE(isInput);
            for (const STestPlane& h : hull) EXPECT_LE(h.normal.dot(v) - h.d, 0.05f);
          }
          for (const SPolyFace* f = p.faces; f != nullptr; f = f->next) {
            for (const CVector& a : all) EXPECT_LE(f->normal.dot(a) - f->distance, 0.05f);
          }
          ++hullChecked;
          break;
        }
        default: {
          CConvexPolyhedron copy;
          copy = p;
          p.clear();
          EXPECT_TRUE(polyhedronValid(p));
          p.copyFrom(copy);
          break;
        }
      }
      ASSERT_TRUE(polyhedronValid(p)) << "run " << run << " step " << step;
    }
  }
  EXPECT_GT(bruteChecked, 150);
  EXPECT_GT(hullChecked, 100);
  EXPECT_TRUE(poolsFull());
}

// The structure alone: loops close, every half-edge has a twin running back
// in another face, every face start is a listed vertex.
::testing::AssertionResult polyhedronClosed(const CConvexPolyhedron& poly) {
  int32_t vertices = 0;
  for (const SPolyVertex* v = poly.vertices; v != nullptr; v = v->next) ++vertices;
  for (const SPolyFace* f = poly.faces; f != nullptr; f = f->next) {
    const SPolyHalfEdge* e = f->first;
    int32_t guard = 0;
    do {
      if (++guard > 4096) return ::testing::AssertionFailure() << "loop does not close";
      if (e->face != f || e->next->prev != e) return ::testing::AssertionFailure() << "loop links disagree";
      if (e->twin == nullptr) return ::testing::AssertionFailure() << "half-edge without twin";
      if (e->twin->twin != e || e->twin->start != e->next->start || e->twin->face == f)
        return ::testing::AssertionFailure() << "twins disagree";
      bool listed = false;
      for (const SPolyVertex* v = poly.vertices; v != nullptr && !listed; v = v->next) listed = v == e->start;
      if (!listed) return ::testing::AssertionFailure() << "half-edge starts at an unlisted vertex";
      e = e->next;
    } while (e != f->first);
  }
  return ::testing::AssertionSuccess() << vertices;
}

// Points anywhere, also within a face's tolerance band and far away (a view's
// far corners from its eye): growing must always leave a closed solid, or
// the next walk over its twins runs off the structure.
TEST(ConvexPolyhedron, GrowingByAnyPointsKeepsTheSolidClosed) {
  std::mt19937 rng(77);
  for (int32_t run = 0; run < 3000; ++run) {
    CConvexPolyhedron p;
    const float scale = (run % 3 == 0) ? 2000.0f : (run % 3 == 1 ? 50.0f : 2.0f);
    CVector corners[8];
    const CVector eye = randomUnitVector(rng) * randomFloat(rng, 0, scale);
    for (int32_t i = 0; i < 8; ++i) corners[i] = eye + randomUnitVector(rng) * randomFloat(rng, 0.1f, 1.0f) * scale * 0.01f;
    CBoundingBox box;
    box.setEmpty();
    for (const CVector& c : corners) box.includePoint(c);
    p.setFromBox(box);
    for (int32_t step = 0; step < 12; ++step) {
      CVector q;
      const SPolyFace* f = p.faces;
      for (uint32_t k = rng() % 8; k > 0 && f->next != nullptr; --k) f = f->next;
      switch (rng() % 3) {
        case 0:
          q = eye + randomUnitVector(rng) * randomFloat(rng, 0.5f, 3.0f) * scale;
          break;
        case 1: {
          // On or just off a face's plane, within its tolerance band.
          const SPolyHalfEdge* e = f->first;
          const CVector a = e->start->position;
          const CVector b = e->next->start->position;
          q = a + (b - a) * randomFloat(rng, -2.0f, 3.0f) + f->normal * randomFloat(rng, -0.5f, 0.5f) +
              randomUnitVector(rng) * randomFloat(rng, 0, 0.3f * scale);
          break;
        }
        default: {
          const SPolyHalfEdge* e = f->first;
          q = e->start->position + f->normal * randomFloat(rng, 0.15f, 0.4f) +
              randomUnitVector(rng) * randomFloat(rng, 0, 0.01f * scale);
          break;
        }
      }
      p.extendToPoint(q);
      ASSERT_TRUE(polyhedronClosed(p)) << "run " << run << " step " << step;
    }
  }
  EXPECT_TRUE(poolsFull());
}
