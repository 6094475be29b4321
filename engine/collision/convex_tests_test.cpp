// Convex hull queries against triangles: hand-worked cases (a cube resting
// flat, sunk past the deep limit, behind the triangle, edge across edge, a
// triangle edge along a hull face), the dispatch of the hull kind, and a
// randomised check against an independent separating-axis computation in
// double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/convex_tests.h"
#include "collision/triangle_features.h"

using namespace collision_test;

namespace {

struct Results {
  SCollisionResult records[12];
  CCollisionInfo q;
  Results() {
    q.setResultBuffer(records, 0, 12);
    q.limit = kQueryFarLimit;
  }
};

CMatrix rotationAboutX(float angle) {
  CMatrix m;
  m.identity();
  m.m[1][1] = std::cos(angle), m.m[1][2] = -std::sin(angle);
  m.m[2][1] = std::sin(angle), m.m[2][2] = std::cos(angle);
  return m;
}

CMatrix identity() {
  CMatrix m;
  m.identity();
  return m;
}

STriangle flagged(const CVector& a, const CVector& b, const CVector& c) {
  STriangle t = makeTriangle(a, b, c);
  t.extraWord = kTriangleAllFeatures;
  return t;
}

const float kQuarter = 3.14159265f / 4.0f;

}  // namespace

TEST(ConvexTests, CubeRestingFlatGivesOneContactPerBottomCorner) {
  const STriangle t = flagged(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  SHullFixture cube = boxHull(identity(), CVector(1, 1, 0.45f), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  EXPECT_TRUE(collideConvexWithTriangle(r.q, cube.hull, t));
  ASSERT_EQ(r.q.resultCount, 4);
  for (int i = 0; i < 4; ++i) {
    const SCollisionResult& h = r.records[i];
    EXPECT_TRUE(near(h.normal, CVector(0, 0, 1)));
    EXPECT_NEAR(h.depth, 0.05f, 1e-5f);
    EXPECT_NEAR(h.point.z, -0.05f, 1e-5f);
    EXPECT_NEAR(std::fabs(h.point.x - 1.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(h.point.y - 1.0f), 0.5f, 1e-5f);
  }
}

TEST(ConvexTests, CentreBehindTheTriangleGivesNothing) {
  const STriangle t = flagged(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  SHullFixture cube = boxHull(identity(), CVector(1, 1, -0.2f), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  EXPECT_FALSE(collideConvexWithTriangle(r.q, cube.hull, t));
  EXPECT_EQ(r.q.resultCount, 0);
}

TEST(ConvexTests, SeparatedGivesNothing) {
  const STriangle t = flagged(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  SHullFixture above = boxHull(identity(), CVector(1, 1, 0.51f), CVector(0.5f, 0.5f, 0.5f));
  SHullFixture beside = boxHull(identity(), CVector(30, 1, 0.2f), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  EXPECT_FALSE(collideConvexWithTriangle(r.q, above.hull, t));
  EXPECT_FALSE(collideConvexWithTriangle(r.q, beside.hull, t));
  EXPECT_EQ(r.q.resultCount, 0);
}

TEST(ConvexTests, SunkPastTheDeepLimitGivesOneContactAtTheFaceCentroid) {
  // A 40-foot cube sunk 11 feet into a huge triangle under its centre.
  const STriangle t = flagged(CVector(-200, -200, 0), CVector(200, -200, 0), CVector(0, 200, 0));
  SHullFixture cube = boxHull(identity(), CVector(3, -2, 20.0f - 11.0f), CVector(20, 20, 20));
  Results r;
  EXPECT_TRUE(collideConvexWithTriangle(r.q, cube.hull, t));
  ASSERT_EQ(r.q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].point, CVector(3, -2, -11), 1e-3f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1)));
  EXPECT_NEAR(r.records[0].depth, 11.0f, 1e-3f);
}

TEST(ConvexTests, EdgeAcrossARidgeGivesOneContactMidway) {
  // The triangle's edge A->B runs along y on the ridge x = z = 0 of the
  // plane z = x; the cube, turned 45 degrees about x, rests its bottom edge
  // (along x, at z = -0.05) across it. The closest points of the two edges
  // are (0, 0, -0.05) and the origin.
  const STriangle t = flagged(CVector(0, -2, 0), CVector(0, 2, 0), CVector(-2, 0, -2));
  const float lift = std::sqrt(0.5f) - 0.05f;
  SHullFixture cube = boxHull(rotationAboutX(kQuarter), CVector(0, 0, lift), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  EXPECT_TRUE(collideConvexWithTriangle(r.q, cube.hull, t));
  ASSERT_EQ(r.q.resultCount, 1);
  EXPECT_TRUE(near(r.records[0].point, CVector(0, 0, -0.025f), 1e-4f));
  EXPECT_TRUE(near(r.records[0].normal, CVector(0, 0, 1), 1e-4f));
  EXPECT_NEAR(r.records[0].depth, 0.05f, 1e-4f);
}

TEST(ConvexTests, EdgeAcrossAHiddenRidgeFallsBackToTheFace) {
  // The same pose with the ridge edge shared with a neighbour: no sideways
  // normal, only contacts along the triangle normal.
  STriangle t = flagged(CVector(0, -2, 0), CVector(0, 2, 0), CVector(-2, 0, -2));
  t.extraWord &= ~1u;
  const float lift = std::sqrt(0.5f) - 0.05f;
  SHullFixture cube = boxHull(rotationAboutX(kQuarter), CVector(0, 0, lift), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  collideConvexWithTriangle(r.q, cube.hull, t);
  const CVector n = t.normal();
  for (int i = 0; i < r.q.resultCount; ++i) EXPECT_TRUE(near(r.records[i].normal, n, 1e-4f));
}

TEST(ConvexTests, TriangleEdgeAlongAHullFaceIsClippedToTheFace) {
  // A steep triangle whose top edge (along x, 4 long) pokes 0.03 into the
  // bottom face of a cube 1 across: the hull face wins, and the edge is
  // clipped to the face's sides at x = +-0.5.
  const STriangle t = flagged(CVector(-2, 0, 0.03f), CVector(2, 0, 0.03f), CVector(0, 0.5f, -3));
  SHullFixture cube = boxHull(identity(), CVector(0, 0, 0.5f), CVector(0.5f, 0.5f, 0.5f));
  Results r;
  EXPECT_TRUE(collideConvexWithTriangle(r.q, cube.hull, t));
  ASSERT_EQ(r.q.resultCount, 2);
  std::vector<float> xs;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(near(r.records[i].normal, CVector(0, 0, 1), 1e-4f));
    EXPECT_NEAR(r.records[i].depth, 0.03f, 1e-4f);
    xs.push_back(r.records[i].point.x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], -0.5f, 1e-4f);
  EXPECT_NEAR(xs[1], 0.5f, 1e-4f);
}

TEST(ConvexTests, TheHullKindDispatchesTrianglesToTheHullTest) {
  const STriangle tris[2] = {flagged(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0)),
                             flagged(CVector(50, 50, 0), CVector(60, 50, 0), CVector(50, 60, 0))};
  SHullFixture cube = boxHull(identity(), CVector(1, 1, 0.45f), CVector(0.5f, 0.5f, 0.5f));
  for (int solid = 0; solid < 2; ++solid) {
    Results r;
    r.q.setType(kQueryConvex);
    r.q.shape.convex.fill(cube.points.data(), int32_t(cube.points.size()), cube.faces.data(),
                          int32_t(cube.faces.size() / 16), cube.edges.data(), 0, cube.hull.convexCentre);
    cube.hull.bounds(r.q.bounds);
    r.q.limit = kQueryFarLimit;
    const bool hit = solid ? r.q.collideTriangleListSolid(tris, 2) : r.q.collideTriangle(tris[0]);
    EXPECT_TRUE(hit);
    EXPECT_EQ(r.q.resultCount, 4);
    if (!solid) {
      EXPECT_FALSE(r.q.collideTriangle(tris[1]));
    }
    r.q.reset();
  }
}

namespace {

// Projection interval of points on an axis, in double precision.
void interval(const std::vector<CVector>& pts, const double* a, double* lo, double* hi) {
  *lo = 1e30, *hi = -1e30;
  for (const CVector& p : pts) {
    const double v = a[0] * p.x + a[1] * p.y + a[2] * p.z;
    *lo = std::min(*lo, v), *hi = std::max(*hi, v);
  }
}

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// True when some axis (face normals of both, every edge pair) separates the
// hull from the triangle by more than margin.
bool separated(const SHullFixture& f, const std::vector<CVector>& tri, double margin) {
  std::vector<std::array<double, 3>> axes;
  auto vec = [](const CVector& a, const CVector& b) {
    return std::array<double, 3>{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  };
  std::vector<std::array<double, 3>> hullEdges, triEdges;
  const size_t faces = f.faces.size() / 16;
  for (size_t k = 0; k < faces; ++k) {
    const uint8_t* loop = &f.faces[16 * k];
    int n = 0;
    while (n < 16 && loop[n] != 255) ++n;
    for (int i = 0; i < n; ++i) hullEdges.push_back(vec(f.points[loop[i]], f.points[loop[(i + 1) % n]]));
    std::array<double, 3> nrm;
    const auto e0 = vec(f.points[loop[0]], f.points[loop[1]]), e1 = vec(f.points[loop[1]], f.points[loop[2]]);
    cross(e0.data(), e1.data(), nrm.data());
    axes.push_back(nrm);
  }
  for (int i = 0; i < 3; ++i) triEdges.push_back(vec(tri[size_t(i)], tri[size_t((i + 1) % 3)]));
  std::array<double, 3> tn;
  cross(triEdges[0].data(), triEdges[1].data(), tn.data());
  axes.push_back(tn);
  for (const auto& a : hullEdges)
    for (const auto& b : triEdges) {
      std::array<double, 3> c;
      cross(a.data(), b.data(), c.data());
      axes.push_back(c);
    }
  for (auto& a : axes) {
    const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (len < 1e-9) continue;
    for (double& v : a) v /= len;
    double hLo, hHi, tLo, tHi;
    interval(f.points, a.data(), &hLo, &hHi);
    interval(tri, a.data(), &tLo, &tHi);
    if (hLo > tHi + margin || tLo > hHi + margin) return true;
  }
  return false;
}

SHullFixture tetrahedron(const CMatrix& r, const CVector& centre, float size) {
  std::vector<CVector> pts;
  const CVector local[4] = {CVector(0, 0, 0), CVector(size, 0, 0), CVector(0, size, 0), CVector(0, 0, size)};
  for (const CVector& l : local) {
    CVector w;
    r.multiplyVector(w, l);
    pts.push_back(w + centre);
  }
  return SHullFixture(pts, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
}

}  // namespace

TEST(ConvexTests, RandomHullsAgainstTrianglesAgreeWithAnIndependentSeparatingAxisCheck) {
  std::mt19937 rng(2160);
  int touching = 0, apart = 0;
  for (int i = 0; i < 4000; ++i) {
    const CMatrix rot = randomRotation(rng);
    const CVector centre = randomVector(rng, 1.2f);
    SHullFixture f = (i & 1) ? boxHull(rot, centre, CVector(0.6f, 0.4f, 0.5f)) : tetrahedron(rot, centre, 1.3f);
    STriangle t = randomTriangle(rng, 2.0f);
    t.extraWord = kTriangleAllFeatures;
    const std::vector<CVector> tri = {t.vertex0, t.vertex1, t.vertex2};
    Results r;
    const bool hit = collideConvexWithTriangle(r.q, f.hull, t);
    EXPECT_EQ(hit, r.q.resultCount > 0);
    if (separated(f, tri, 1e-4)) {
      EXPECT_EQ(r.q.resultCount, 0) << "case " << i;
      ++apart;
      continue;
    }
    if (r.q.resultCount == 0) continue;
    ++touching;
    const CVector n = t.normal();
    for (int k = 0; k < r.q.resultCount; ++k) {
      const SCollisionResult& h = r.records[k];
      ASSERT_GE(h.depth, 0.0f);
      // On or within the depth of both shapes.
      const double m[3] = {h.normal.x, h.normal.y, h.normal.z};
      double hLo, hHi, tLo, tHi;
      interval(f.points, m, &hLo, &hHi);
      interval(tri, m, &tLo, &tHi);
      const double along = m[0] * h.point.x + m[1] * h.point.y + m[2] * h.point.z;
      EXPECT_GE(along, hLo - h.depth - 2e-3) << "case " << i;
      EXPECT_LE(along, tHi + h.depth + 2e-3) << "case " << i;
      // The depth never exceeds the true overlap along the normal.
      EXPECT_LE(h.depth, tHi - hLo + 2e-3) << "case " << i;
      // Within depth of the hull's every face plane and of the triangle's
      // plane and edges.
      float outside = -1e30f;
      for (int32_t p = 0; p < f.hull.faceCount; ++p)
        outside = std::max(outside, f.hull.facePlanes[p].normal.dot(h.point) - f.hull.facePlanes[p].d);
      EXPECT_LE(outside, h.depth + 2e-3f) << "case " << i;
      EXPECT_LE(std::fabs(n.dot(h.point - t.vertex0)), h.depth + 2e-3f) << "case " << i;
      STriangleEdges te;
      te.triangle = t;
      prepareTriangleEdges(te);
      for (int e = 0; e < 3; ++e)
        EXPECT_GE(te.edgeNormals[e].dot(h.point) - te.edgeOffsets[e], -h.depth - 2e-3f) << "case " << i;
    }
  }
  EXPECT_GT(touching, 300);
  EXPECT_GT(apart, 300);
}

namespace {

// A hull query made from a fixture, as the convex colliders make one.
struct HullQuery {
  SCollisionResult records[12];
  CCollisionInfo q;
  explicit HullQuery(SHullFixture& f) {
    q.setType(kQueryConvex);
    q.shape.convex.fill(f.points.data(), int32_t(f.points.size()), f.faces.data(), int32_t(f.faces.size() / 16),
                        f.edges.data(), 0, f.hull.convexCentre);
    f.hull.bounds(q.bounds);
    q.limit = kQueryFarLimit;
    q.setResultBuffer(records, 0, 12);
  }
};

}  // namespace

TEST(ConvexTests, HullsOnAPlaneThroughTheGeomDispatch) {
  // Plane z = 0.25 written as n.x + k = 0 with k = -0.25.
  const CVector up(0, 0, 1);
  const float k = -0.25f;
  struct Case {
    const char* name;
    int shape;  // 0 cube, 1 cube on an edge, 2 cube on a corner, 3 tetrahedron on a face
    int contacts;
  };
  const Case cases[] = {{"flat cube", 0, 4}, {"cube on an edge", 1, 2}, {"cube on a corner", 2, 1},
                        {"tetrahedron on a face", 3, 3}};
  for (const Case& c : cases) {
    CMatrix r = identity();
    if (c.shape == 1) r = rotationAboutX(kQuarter);
    if (c.shape == 2) {
      // The long diagonal along z: tilt about x by 45 degrees, then about y
      // by atan(1 / sqrt 2).
      const float b = std::atan(std::sqrt(0.5f));
      CMatrix ry = identity();
      ry.m[0][0] = std::cos(b), ry.m[0][2] = std::sin(b);
      ry.m[2][0] = -std::sin(b), ry.m[2][2] = std::cos(b);
      multiplyMatrix3(r, ry, rotationAboutX(kQuarter));
    }
    SHullFixture f = c.shape == 3 ? tetrahedron(identity(), CVector(0, 0, 0.2f), 1.0f)
                                  : boxHull(r, CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f));
    float lo, hi;
    f.hull.extent(up, &lo, &hi);
    if (c.shape != 3) {
      // Sink the lowest point 0.05 below the plane.
      for (CVector& p : f.points) p.z += 0.25f - 0.05f - lo;
      f.hull.convexCentre.z += 0.25f - 0.05f - lo;
      f.hull.planesReady = false;
    }
    HullQuery h(f);
    EXPECT_TRUE(h.q.collideGeomPlane(up, k)) << c.name;
    ASSERT_EQ(h.q.resultCount, c.contacts) << c.name;
    for (int i = 0; i < c.contacts; ++i) {
      EXPECT_TRUE(near(h.records[i].normal, up)) << c.name;
      EXPECT_NEAR(h.records[i].depth, 0.05f, 1e-4f) << c.name;
      EXPECT_NEAR(h.records[i].point.z, 0.2f, 1e-4f) << c.name;
    }
  }
}

TEST(ConvexTests, HullOnAPlaneSunkPastTheDeepLimitOrCentreBelow) {
  SHullFixture big = boxHull(identity(), CVector(0, 0, 20 - 11), CVector(20, 20, 20));
  HullQuery h(big);
  EXPECT_TRUE(h.q.collideGeomPlane(CVector(0, 0, 1), 0.0f));
  ASSERT_EQ(h.q.resultCount, 1);
  EXPECT_NEAR(h.records[0].depth, 11.0f, 1e-4f);
  EXPECT_NEAR(h.records[0].point.z, -11.0f, 1e-4f);

  SHullFixture below = boxHull(identity(), CVector(0, 0, -0.1f), CVector(0.5f, 0.5f, 0.5f));
  HullQuery b(below);
  EXPECT_FALSE(b.q.collideGeomPlane(CVector(0, 0, 1), 0.0f));
  EXPECT_EQ(b.q.resultCount, 0);
}
