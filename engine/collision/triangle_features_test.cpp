// Feature flags, edge ownership and edge normals of collision triangles, and
// the contact feature builders and fast normalisation that use them.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "collision/collision_test_util.h"
#include "collision/contact_features.h"
#include "collision/shape_test_reference.h"
#include "collision/triangle_features.h"

using namespace collision_test;

namespace {

constexpr float kEdgeMidS[3] = {0.5f, 0.5f, 0.0f};
constexpr float kEdgeMidT[3] = {0.0f, 0.5f, 0.5f};

std::vector<STriangle> reversed(std::vector<STriangle> mesh) {
  for (STriangle& t : mesh) {
    std::swap(t.vertex1, t.vertex2);
    t.calcNormal();
  }
  shape_reference::flagFeatures(mesh);
  return mesh;
}

}  // namespace

TEST(TriangleFeatures, EveryInteriorEdgeHasOneOwner) {
  for (const bool flip : {false, true}) {
    for (const bool reverse : {false, true}) {
      std::vector<STriangle> mesh = shape_reference::flatGrid(4, flip);
      if (reverse) mesh = reversed(mesh);
      // Per undirected edge: how many triangles report it (do not leave it
      // to the neighbour).
      std::map<std::pair<std::tuple<float, float>, std::tuple<float, float>>, std::pair<int, int>> edges;
      for (const STriangle& t : mesh) {
        for (int k = 0; k < 3; ++k) {
          const CVector& a = triangleVertex(t, k);
          const CVector& b = triangleVertex(t, (k + 1) % 3);
          auto ka = std::make_tuple(a.x, a.y), kb = std::make_tuple(b.x, b.y);
          auto& entry = edges[ka < kb ? std::make_pair(ka, kb) : std::make_pair(kb, ka)];
          ++entry.first;
          if (!isEdgeOwnedByNeighbour(t, kEdgeMidS[k], kEdgeMidT[k])) ++entry.second;
        }
      }
      int interior = 0;
      for (const auto& [edge, count] : edges) {
        if (count.first == 2) {
          ++interior;
          EXPECT_EQ(count.second, 1) << "flip " << flip << " reverse " << reverse;
        } else {
          EXPECT_EQ(count.second, 1);  // a border edge is exposed: its one triangle keeps it
        }
      }
      EXPECT_EQ(interior, 4 * 3 * 2 + 16);  // grid lines inside plus one diagonal per cell
    }
  }
}

TEST(TriangleFeatures, FlatGridFlags) {
  const std::vector<STriangle> mesh = shape_reference::flatGrid(4, false);
  // The cell at (1, 1) is interior: nothing exposed. The corner cell's
  // first triangle (0,0)-(1,0)-(1,1) has one border edge and its two ends.
  EXPECT_EQ(mesh[2 * (1 * 4 + 1)].extraWord, 0u);
  EXPECT_EQ(mesh[0].extraWord, kTriangleEdge01 | kTriangleVertex0 | kTriangleVertex1);
}

TEST(TriangleFeatures, OwnershipCases) {
  // Two triangles sharing (0,0,0)-(1,0,0), opposite directions, nothing exposed.
  STriangle a = makeTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0));
  STriangle b = makeTriangle(CVector(1, 0, 0), CVector(0, 0, 0), CVector(0, -1, 0));
  a.extraWord = b.extraWord = 0;
  EXPECT_NE(isEdgeOwnedByNeighbour(a, 0.5f, 0.0f), isEdgeOwnedByNeighbour(b, 0.5f, 0.0f));
  EXPECT_FALSE(isEdgeOwnedByNeighbour(a, 0.5f, 0.0f));  // a runs it from the smaller vertex

  // Vertices differing only in z are ordered by z.
  STriangle z = makeTriangle(CVector(0, 0, 1), CVector(0, 0, 0), CVector(0, 1, 0));
  z.extraWord = 0;
  EXPECT_TRUE(isEdgeOwnedByNeighbour(z, 0.5f, 0.0f));
  std::swap(z.vertex0, z.vertex1);
  EXPECT_FALSE(isEdgeOwnedByNeighbour(z, 0.5f, 0.0f));

  // b does not own the edge; a contact at its exposed vertex is kept.
  ASSERT_TRUE(isEdgeOwnedByNeighbour(b, 0.5f, 0.0f));
  b.extraWord = kTriangleVertex1;
  EXPECT_TRUE(isEdgeOwnedByNeighbour(b, 0.5f, 0.0f));
  EXPECT_FALSE(isEdgeOwnedByNeighbour(b, 1.00000005f, 0.0f));
  EXPECT_FALSE(isEdgeOwnedByNeighbour(b, 1.0f + 1e-7f, 0.0f));
  EXPECT_TRUE(isEdgeOwnedByNeighbour(b, 1.0f + 4e-7f, 0.0f));
  b.extraWord = kTriangleVertex0;
  EXPECT_FALSE(isEdgeOwnedByNeighbour(b, 0.0f, 0.0f));
  EXPECT_TRUE(isEdgeOwnedByNeighbour(b, 0.001f, 0.0f));
}

TEST(TriangleFeatures, ExposureTable) {
  STriangle t = makeTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0));
  struct Case {
    uint32_t flags;
    float s, t;
    bool exposed;
  };
  const Case cases[] = {
      {0, 0.3f, 0.3f, true},                          // inside the face
      {0, 0.5f, 0.0f, false},                         // unexposed edge V0->V1
      {kTriangleEdge01, 0.5f, 0.0f, true},            // exposed edge
      {0, 0.0f, 0.5f, false},                         // unexposed edge V2->V0
      {0, 0.5f, 0.5f, false},                         // unexposed edge V1->V2
      {kTriangleVertex1, 1.00000005f, 0.0f, true},    // at the exposed vertex 1, within epsilon
      {kTriangleVertex1, 0.99f, 0.0f, false},         // near it but on the edge
      {kTriangleVertex2, 0.0f, 1.0f, true},
      {kTriangleVertex0, 0.0f, 0.0f, true},
      {kTriangleVertex2, 0.5f, 0.5f, false},
  };
  for (const Case& c : cases) {
    t.extraWord = c.flags;
    EXPECT_EQ(isFeatureExposed(t, c.s, c.t), c.exposed) << c.flags << " " << c.s << " " << c.t;
  }
}

TEST(TriangleFeatures, AllFlagsSet) {
  STriangle t = makeTriangle(CVector(3, 1, 0), CVector(1, 0, 0), CVector(0, 2, 1));
  t.extraWord = kTriangleAllFeatures;
  const float st[][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.2f, 0.3f}, {1.00000005f, 0}};
  for (const auto& p : st) {
    EXPECT_FALSE(isEdgeOwnedByNeighbour(t, p[0], p[1]));
    EXPECT_TRUE(isFeatureExposed(t, p[0], p[1]));
  }
}

TEST(TriangleFeatures, EdgeNormalsAndPreparedEdges) {
  // Right triangle in the z = 2 plane, legs 3 and 4, hypotenuse 5.
  const STriangle t = makeTriangle(CVector(0, 0, 2), CVector(4, 0, 2), CVector(0, 3, 2));
  CVector n;
  EXPECT_FLOAT_EQ(triangleEdgeNormalAB(n, t), 4.0f);
  EXPECT_TRUE(near(n, CVector(0, 1, 0), 1e-6f));
  EXPECT_FLOAT_EQ(triangleEdgeNormalBC(n, t), 5.0f);
  EXPECT_TRUE(near(n, CVector(-0.6f, -0.8f, 0), 1e-6f));
  EXPECT_FLOAT_EQ(triangleEdgeNormalCA(n, t), 3.0f);
  EXPECT_TRUE(near(n, CVector(1, 0, 0), 1e-6f));

  STriangleEdges te;
  te.triangle = t;
  prepareTriangleEdges(te);
  EXPECT_TRUE(near(te.edges[1], CVector(-4, 3, 0)));
  EXPECT_FLOAT_EQ(te.edgeOffsets[1], -0.6f * 4.0f);
  // The centroid lies inside all three slabs, a point beyond the hypotenuse
  // outside that one.
  const CVector centroid(4.0f / 3, 1, 2);
  for (int k = 0; k < 3; ++k) EXPECT_GE(te.edgeNormals[k].dot(centroid), te.edgeOffsets[k]);
  EXPECT_LT(te.edgeNormals[1].dot(CVector(3, 3, 2)), te.edgeOffsets[1]);

  // A zero-length edge gives length 0 and a zero normal.
  STriangle d = t;
  d.vertex1 = d.vertex0;
  n.set(9, 9, 9);
  EXPECT_EQ(triangleEdgeNormalAB(n, d), 0.0f);
  EXPECT_TRUE(near(n, CVector(0, 0, 0), 0.0f));
}

TEST(ContactFeatures, NormalizeFastNumbers) {
  CVector v(4, 0, 0);
  normalizeFast(v);
  EXPECT_EQ(v.x, 1.0f);
  v.set(2, 0, 0);
  normalizeFast(v);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 0.0f);
  v.set(1, 1, 0);
  normalizeFast(v);
  // |v|^2 = 2: the bit trick gives 0.75 as the reciprocal square root.
  EXPECT_NEAR(v.length(), 0.75f * std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(v.length(), 1.061f, 0.001f);
  // Over many magnitudes the length stays within [1, 1.089].
  for (float s = 1e-3f; s < 1e4f; s *= 1.37f) {
    CVector w(s, 0.3f * s, -0.7f * s);
    normalizeFast(w);
    EXPECT_GE(w.length(), 0.99999f);
    EXPECT_LE(w.length(), 1.0895f);
  }
}

TEST(ContactFeatures, CoplanarTrianglesGiveTheClippedFace) {
  // Reference: the unit right triangle; other: a larger coplanar one shifted
  // so that it covers the reference's corner region.
  const STriangle ref = makeTriangle(CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 2, 0));
  const STriangle other = makeTriangle(CVector(-1, -1, 0), CVector(1, -1, 0), CVector(-1, 1, 0));
  SClipPolygon f;
  buildTriangleFeature(&f, ref, other);
  // other is x >= -1, y >= -1, x + y <= 0; within ref (x, y >= 0, x + y <=
  // 2) only the origin remains.
  ASSERT_GE(f.vertexCount, 1);
  for (int i = 0; i < f.vertexCount; ++i) EXPECT_TRUE(near(f.positions[i], CVector(0, 0, 0), 1e-5f));

  // mid is x >= -1, y >= 0.5, x + y <= 3.5: what it shares with ref is the
  // triangle (0, 0.5), (1.5, 0.5), (0, 2).
  const STriangle mid = makeTriangle(CVector(-1, 0.5f, 0), CVector(3, 0.5f, 0), CVector(-1, 4.5f, 0));
  buildTriangleFeature(&f, ref, mid);
  ASSERT_EQ(f.vertexCount, 3);
  double area = 0;
  for (int i = 0; i < f.vertexCount; ++i) {
    const CVector& p = f.positions[i];
    const CVector& q = f.positions[(i + 1) % f.vertexCount];
    area += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    EXPECT_TRUE(near(f.normals[i], CVector(0, 0, 1), 1e-6f));
    EXPECT_GE(p.x, -1e-5f);
    EXPECT_GE(p.y, 0.5f - 1e-5f);
    EXPECT_LE(p.x + p.y, 2.0f + 1e-5f);
  }
  EXPECT_NEAR(std::fabs(area), 0.5 * 1.5 * 1.5, 1e-4);
}

TEST(ContactFeatures, DippingVertexAndEdge) {
  const STriangle ref = makeTriangle(CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 2, 0));
  // A tilted triangle with one vertex below the reference plane.
  const STriangle one = makeTriangle(CVector(0.5f, 0.5f, -0.2f), CVector(1.5f, 0.5f, 1.0f), CVector(0.5f, 1.5f, 0.8f));
  SClipPolygon f;
  buildTriangleFeature(&f, ref, one);
  ASSERT_EQ(f.vertexCount, 1);
  EXPECT_TRUE(near(f.positions[0], CVector(0.5f, 0.5f, -0.2f)));
  EXPECT_TRUE(near(f.normals[0], CVector(0, 0, -1)));
  // Two vertices exactly level at the bottom: their edge.
  const STriangle two = makeTriangle(CVector(0.5f, 0.5f, -0.2f), CVector(1.5f, 0.5f, -0.2f), CVector(0.5f, 1.5f, 0.8f));
  buildDeepestVertexFeature(&f, ref, two);
  EXPECT_EQ(f.vertexCount, 2);
  // Wholly above the reference plane: nothing dips.
  const STriangle above = makeTriangle(CVector(0.5f, 0.5f, 0.2f), CVector(1.5f, 0.5f, 1.0f), CVector(0.5f, 1.5f, 0.8f));
  buildDeepestVertexFeature(&f, ref, above);
  EXPECT_EQ(f.vertexCount, 0);
}

TEST(ContactFeatures, SegmentFeatures) {
  const STriangle tri = makeTriangle(CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 2, 0));
  SClipPolygon f;
  // A segment parallel to the triangle keeps both ends within the slab
  // 0 <= z <= 1 above it; one that is not gives one point with the unit
  // cross direction as normal.
  struct SCase {
    CVector start;
    CVector vector;
    int32_t count;
    CVector points[2];
  };
  const SCase cases[] = {
      {CVector(0.2f, 0.3f, 0), CVector(1, 0.5f, 0), 2, {CVector(0.2f, 0.3f, 0), CVector(1.2f, 0.8f, 0)}},
      {CVector(-1, 1, 0.5f), CVector(2, 0, 0), 2, {CVector(-1, 1, 0.5f), CVector(1, 1, 0.5f)}},
      {CVector(-1, 1, 2), CVector(2, 0, 0), 0, {}},
      // The point of the line nearest the normal line through vertex 0.
      {CVector(-1, 1, 0.5f), CVector(2, 0, -1), 1, {CVector(0, 1, 0)}},
  };
  for (const SCase& c : cases) {
    buildSegmentFeature(&f, c.start, c.vector, tri);
    ASSERT_EQ(f.vertexCount, c.count) << c.start.z << " " << c.vector.z;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_TRUE(near(f.positions[i], c.points[i])) << c.start.z << " " << c.vector.z << " " << i;
      const CVector normal = c.count == 1 ? CVector(0, -1, 0) : CVector(0, 0, 0);
      EXPECT_TRUE(near(f.normals[i], normal)) << c.start.z << " " << c.vector.z << " " << i;
    }
  }
  // The slab clips what reaches beyond it.
  buildParallelSegmentFeature(&f, CVector(0.5f, 0.5f, -1), CVector(0, 0, 3), tri);
  ASSERT_EQ(f.vertexCount, 2);
  EXPECT_NEAR(std::fmin(f.positions[0].z, f.positions[1].z), 0.0f, 1e-6f);
  EXPECT_NEAR(std::fmax(f.positions[0].z, f.positions[1].z), 1.0f, 1e-6f);
}
