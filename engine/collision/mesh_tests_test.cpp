// Mesh queries against level triangles and planes: a box mesh inside a
// ground triangle's edges, across a smooth shared edge, wholly beyond an
// edge, and a vertex exactly on a plane.

#include <gtest/gtest.h>

#include "collision/collision_test_util.h"
#include "collision/mesh_tests.h"
#include "collision/triangle_features.h"

using namespace collision_test;

namespace {

struct MeshQuery {
  SCollisionResult records[12];
  CCollisionInfo q;
  MeshQuery(const CVector& lo, const CVector& hi) {
    CMatrix identity;
    identity.identity();
    q.setBoxMesh(CBoundingBox(lo, hi), CVector(0, 0, 0), identity);
    q.setResultBuffer(records, 0, 12);
  }
};

}  // namespace

TEST(MeshTests, BoxInsideAGroundTriangleGivesItsSunkVerticesWithTheReversedNormal) {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  MeshQuery m(CVector(-0.5f, -0.5f, -0.1f), CVector(0.5f, 0.5f, 0.9f));
  EXPECT_TRUE(collideMeshWithTriangle(m.q, m.q.shape.mesh, t));
  // Four bottom corners; the copies from neighbouring mesh triangles merge.
  ASSERT_EQ(m.q.resultCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(near(m.records[i].normal, CVector(0, 0, -1)));
    EXPECT_NEAR(m.records[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(m.records[i].point.z, -0.1f, 1e-5f);
    EXPECT_NEAR(std::fabs(m.records[i].point.x), 0.5f, 1e-5f);
  }
}

TEST(MeshTests, WhollyBeyondAnEdgeGivesNothing) {
  STriangle t = makeTriangle(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
  t.extraWord = kTriangleAllFeatures;
  MeshQuery m(CVector(-0.5f, -12.0f, -0.1f), CVector(0.5f, -11.0f, 0.9f));
  EXPECT_FALSE(collideMeshWithTriangle(m.q, m.q.shape.mesh, t));
  EXPECT_EQ(m.q.resultCount, 0);
}

TEST(MeshTests, AcrossASmoothEdgeTheNormalStaysTheFaceNormal) {
  // Two coplanar triangles share the edge x = 0 (edge 0 of each, hidden).
  STriangle left = makeTriangle(CVector(0, -10, 0), CVector(0, 10, 0), CVector(-10, 0, 0));
  STriangle right = makeTriangle(CVector(0, 10, 0), CVector(0, -10, 0), CVector(10, 0, 0));
  left.extraWord = right.extraWord = kTriangleAllFeatures & ~1u;
  for (const STriangle* t : {&left, &right}) {
    MeshQuery m(CVector(-0.5f, -0.5f, -0.1f), CVector(0.5f, 0.5f, 0.9f));
    EXPECT_TRUE(collideMeshWithTriangle(m.q, m.q.shape.mesh, *t));
    EXPECT_GE(m.q.resultCount, 2);
    for (int i = 0; i < m.q.resultCount; ++i) {
      EXPECT_TRUE(near(m.records[i].normal, CVector(0, 0, -1), 1e-4f)) << i;
      EXPECT_NEAR(m.records[i].depth, 0.1f, 1e-4f) << i;
    }
  }
}

TEST(MeshTests, AVertexOnThePlaneGivesNoContact) {
  MeshQuery m(CVector(-0.5f, -0.5f, 0.0f), CVector(0.5f, 0.5f, 1.0f));
  EXPECT_FALSE(collideMeshWithPlane(m.q, m.q.shape.mesh, CVector(0, 0, 1), 0.0f));
  EXPECT_TRUE(collideMeshWithPlane(m.q, m.q.shape.mesh, CVector(0, 0, 1), -0.25f));
  ASSERT_EQ(m.q.resultCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.records[i].depth, 0.25f, 1e-6f);
}

TEST(MeshTests, PrimitiveEntriesRunTheirTestOnEveryMeshTriangle) {
  // A unit box mesh; a sphere dipping 0.1 into its top face; a plane under
  // its bottom face by 0.2.
  MeshQuery m(CVector(0, 0, 0), CVector(1, 1, 1));
  EXPECT_FALSE(m.q.collideGeomSphere(CVector(0.5f, 0.5f, 1.4f), 0.5f));
  ASSERT_GE(m.q.resultCount, 1);
  for (int i = 0; i < m.q.resultCount; ++i) {
    EXPECT_NEAR(m.records[i].depth, 0.1f, 1e-4f);
    EXPECT_TRUE(near(m.records[i].normal, CVector(0, 0, 1), 1e-4f));
  }
  MeshQuery p(CVector(0, 0, 0), CVector(1, 1, 1));
  EXPECT_TRUE(p.q.collideGeomPlane(CVector(0, 0, -1), 0.2f));
  EXPECT_EQ(p.q.resultCount, 4);
}
