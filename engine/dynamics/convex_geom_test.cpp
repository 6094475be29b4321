/*
 * Checks convex creation and closed-mesh mass against shapes whose answers can be worked out by
 * hand, then pushes the builder just past its table limits. Geoms are made without a space, read
 * back through a cast to rbxConvex or the getters, and destroyed by the test that made them. Fatal
 * input runs inside EXPECT_EXIT, which uses a child process, so the exit code and message can be
 * matched while the remaining tests carry on.
 */
#include "dynamics/convex_geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dynamics/mass.h"

namespace {

// A cube of side 2 centred on the origin, 12 outward-wound triangles.
const float kCube[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                       -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
// The first triangle shows the winding: 0, 2, 1 has edges (2, 2, 0) and (0, -2, 0), whose cross
// product (0, 0, -4) points out of the z = -1 face.
const uint16_t kCubeTris[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                              2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};

// The cube's 12 edges run in only three directions and one edge is kept for each, hence an
// edgeCount of 3. Merging must also turn the 12 triangles into 6 quads.
TEST(ConvexGeom, CubeHasSixQuadFacesAndThreeEdges) {
  char message[128] = {};
  int32_t warning = 0;
  rbxGeom* g = rbCreateConvex(nullptr, kCube, 8, kCubeTris, 12, message, &warning);
  auto* c = static_cast<rbxConvex*>(g);
  EXPECT_EQ(c->faceCount, 6);
  EXPECT_EQ(c->edgeCount, 3);
  EXPECT_EQ(warning, 0);
  for (int32_t f = 0; f < 6; ++f) {
    // Loops are 16 bytes apart, so a quad fills entries 0 to 3 and has its end marker in entry 4.
    EXPECT_NE(c->faceLoops[16 * f + 3], kConvexLoopEnd);
    EXPECT_EQ(c->faceLoops[16 * f + 4], kConvexLoopEnd);
  }
  EXPECT_NEAR(c->localCentre[0], 0.0f, 1e-3f);
  EXPECT_NEAR(c->localCentre[1], 0.0f, 1e-3f);
  EXPECT_NEAR(rbGeomConvexGetInnerRadius(g), 1.0f, 1e-3f);
  rbGeomSetPosition(g, 5, 0, 0);
  float aabb[6];
  rbGeomGetAABB(g, aabb);
  EXPECT_FLOAT_EQ(aabb[0], 4.0f);
  EXPECT_FLOAT_EQ(aabb[1], 6.0f);
  rbGeomDestroy(g);
}

// No two edges of this tetrahedron are parallel, so all six survive as separate directions. It
// also covers creation with null message and warning.
TEST(ConvexGeom, TetrahedronHasFourTriangleFacesAndSixEdges) {
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint16_t t[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  rbxGeom* g = rbCreateConvex(nullptr, v, 4, t, 4, nullptr, nullptr);
  auto* c = static_cast<rbxConvex*>(g);
  EXPECT_EQ(c->faceCount, 4);
  EXPECT_EQ(c->edgeCount, 6);
  EXPECT_EQ(c->faceLoops[3], kConvexLoopEnd);
  rbGeomDestroy(g);
}

TEST(ConvexGeom, LocalFacePlanesOfATetrahedron) {
  // The corner tetrahedron: three faces on the coordinate planes (outward
  // normals -x, -y, -z, offset 0) and the slanted face x + y + z = 1.
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint16_t t[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  rbxGeom* g = rbCreateConvex(nullptr, v, 4, t, 4, nullptr, nullptr);
  const float* planes = rbGeomConvexGetLocalPlanes(g);
  const float k = 1.0f / std::sqrt(3.0f);
  const float expected[4][4] = {{0, 0, -1, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}, {k, k, k, k}};
  // Face order is left open by comparing each plane with all four rows. The rows differ by far
  // more than the tolerance, so a plane can match one row at most.
  int matched = 0;
  for (int f = 0; f < 4; ++f)
    for (const auto& e : expected) {
      bool same = true;
      for (int i = 0; i < 4; ++i) same = same && std::fabs(planes[4 * f + i] - e[i]) < 1e-6f;
      matched += same;
    }
  EXPECT_EQ(matched, 4);
  rbGeomDestroy(g);
}

TEST(ConvexGeom, InputBeyondTheWorkingTablesFailsCleanly) {
  const uint16_t badIndex[] = {0, 1, 9};
  EXPECT_EXIT(rbCreateConvex(nullptr, kCube, 8, badIndex, 1, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "index 9 beyond 8 verts");
  std::vector<float> many(3 * 257, 0.0f);
  EXPECT_EXIT(rbCreateConvex(nullptr, many.data(), 257, kCubeTris, 12, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "257 verts, must be 1 to 256");
  EXPECT_EXIT(rbCreateConvex(nullptr, kCube, 8, kCubeTris, 0, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "ConvexHull with no faces, and 0 tri faces");
  // 40 distinct face normals: a fan of thin triangles around a pole.
  std::vector<float> fan = {0, 0, 10};
  // The 41 side triangles have 41 different normals, so nothing merges and the limit of 36 faces
  // is passed, while 42 vertices stay well inside theirs.
  std::vector<uint16_t> tris;
  for (int i = 0; i < 41; ++i) {
    const float a = 6.2831855f * i / 41.0f;
    fan.insert(fan.end(), {std::cos(a), std::sin(a), 0});
  }
  for (int i = 0; i < 41; ++i)
    tris.insert(tris.end(), {0, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % 41)});
  EXPECT_EXIT(rbCreateConvex(nullptr, fan.data(), 42, tris.data(), 41, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "more than 36 faces");
}

// A prism over a regular n-gon: 2n vertices, caps as fans, sides as quads.
void prism(int n, std::vector<float>* v, std::vector<uint16_t>* t) {
  // Vertices 0 to n - 1 form the ring at y = 1 and n to 2n - 1 the ring below. Indices count from
  // 0 while the vectors are appended to, so both must be empty on entry.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831855f * i / n;
      v->insert(v->end(), {std::cos(a), k == 0 ? 1.0f : -1.0f, std::sin(a)});
    }
  auto tri = [&](int a, int b, int c) {
    t->insert(t->end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    tri(i, j, j + n);
    tri(i, j + n, i + n);
  }
  for (int k = 1; k < n - 1; ++k) {
    tri(0, k + 1, k);
    tri(n, n + k, n + k + 1);
  }
}

TEST(ConvexGeom, FaceLoopAndBoundaryLimits) {
  std::vector<float> v;
  std::vector<uint16_t> t;
  // Sixteen sides sit exactly on two limits, 16 parallel side edges and 16 vertices in a cap loop,
  // and must still build: 16 sides and 2 caps give 18 faces.
  prism(16, &v, &t);
  rbxGeom* g = rbCreateConvex(nullptr, v.data(), 32, t.data(), static_cast<int32_t>(t.size() / 3),
                              nullptr, nullptr);
  EXPECT_EQ(static_cast<rbxConvex*>(g)->faceCount, 18);
  rbGeomDestroy(g);
  v.clear();
  t.clear();
  prism(17, &v, &t);  // 17 parallel side edges
  // The caps here have 17 vertices too, so this also expects the direction limit to be reported
  // ahead of the loop limit.
  EXPECT_EXIT(rbCreateConvex(nullptr, v.data(), 34, t.data(), static_cast<int32_t>(t.size() / 3),
                             nullptr, nullptr),
              ::testing::ExitedWithCode(1), "more than 16 edges in one direction");
  // A pyramid over a 17-gon: no parallel edges, a base loop of 17.
  v.assign({0, 2, 0});
  t.clear();
  for (int i = 0; i < 17; ++i) {
    const float a = 6.2831855f * i / 17;
    v.insert(v.end(), {std::cos(a), 0.0f, std::sin(a)});
  }
  for (int i = 0; i < 17; ++i)
    t.insert(t.end(), {0, static_cast<uint16_t>(1 + (i + 1) % 17), static_cast<uint16_t>(1 + i)});
  for (int k = 2; k < 17; ++k)
    t.insert(t.end(), {1, static_cast<uint16_t>(k), static_cast<uint16_t>(k + 1)});
  EXPECT_EXIT(rbCreateConvex(nullptr, v.data(), 18, t.data(), static_cast<int32_t>(t.size() / 3),
                             nullptr, nullptr),
              ::testing::ExitedWithCode(1), "more than 16 vertices in a face loop");
  v.clear();
  t.clear();
  // Each cap has 30 boundary edges, over the 28 allowed while merging, but 32 faces still fit
  // under 36.
  prism(30, &v, &t);
  EXPECT_EXIT(rbCreateConvex(nullptr, v.data(), 60, t.data(), static_cast<int32_t>(t.size() / 3),
                             nullptr, nullptr),
              ::testing::ExitedWithCode(1), "more than 28 boundary edges in a face");
}

TEST(MeshMass, UnitCube) {
  const float v[] = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                     -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
  rbMass m;
  rbMassSetTrimesh(&m, 1.0f, v, 8, kCubeTris, 12);
  EXPECT_NEAR(m.mass, 1.0f, 1e-5f);
  EXPECT_NEAR(m.c[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.I[0], 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(m.I[5], 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(m.I[10], 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(m.I[1], 0.0f, 1e-6f);
  rbMassSetTrimeshTotal(&m, 8.0f, kCube, 8, kCubeTris, 12);
  EXPECT_NEAR(m.mass, 8.0f, 1e-4f);
  EXPECT_NEAR(m.I[0], 8.0f * 4.0f / 6.0f, 1e-3f);  // side 2: m (2^2 + 2^2) / 12
  EXPECT_EXIT(rbMassSetTrimesh(&m, 1.0f, v, 8, kCubeTris, 0), ::testing::ExitedWithCode(1),
              "Non-Positive vertex or face count in mesh mass calculation");
}

}  // namespace
