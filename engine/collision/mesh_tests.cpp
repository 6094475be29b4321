/*
 * Collides a placed triangle mesh with a plane, a level triangle, or a sphere, capsule or box, and
 * leaves the contacts in the query. The triangle test first sorts the query's bounds against the
 * triangle's three edge planes: wholly beyond one ends it, wholly within all three hands the work
 * to the plane test, and anything between goes through a convex distance solve that can replace
 * the face normal as penetration direction. The mesh triangles are then clipped to the edge planes
 * and the points that reach below become contacts. The solve sees both shapes only through their
 * support functions, which the two small adapter classes supply.
 */
#include "collision/mesh_tests.h"

#include <cmath>

#include "collision/box_tests.h"
#include "collision/capsule_cylinder_tests.h"
#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/convex_distance.h"
#include "collision/sphere_tests.h"
#include "collision/triangle_features.h"

namespace {

constexpr float kSkirt = 0.1f;

// The level triangle with a flat skirt of 0.1 beyond each edge it shares
// with a neighbour, so across a smooth edge the surface goes on and the
// penetration direction stays the face normal. Fixed room on the stack.
class CSkirtedTriangle final : public IConvexSupport {
 public:
  CVector vertices[12];
  bool used[12];

  // Edge normals point into the triangle, so subtracting them moves a vertex outwards: an edge
  // along y = -10 with normal (0, 1, 0) gets its skirt at y = -10.1. Entries 5, 8 and 11 fill the
  // corners between two skirts.
  CSkirtedTriangle(const STriangle& t, const STriangleEdges& te) {
    const CVector& v0 = t.vertex0;
    const CVector& v1 = t.vertex1;
    const CVector& v2 = t.vertex2;
    const CVector& e0 = te.edgeNormals[0];
    const CVector& e1 = te.edgeNormals[1];
    const CVector& e2 = te.edgeNormals[2];
    vertices[0] = v0, vertices[1] = v1, vertices[2] = v2;
    vertices[3] = v0 - e0 * kSkirt;
    vertices[4] = v1 - e0 * kSkirt;
    vertices[5] = v1 - (e0 + e1) * kSkirt;
    vertices[6] = v1 - e1 * kSkirt;
    vertices[7] = v2 - e1 * kSkirt;
    vertices[8] = v2 - (e1 + e2) * kSkirt;
    vertices[9] = v2 - e2 * kSkirt;
    vertices[10] = v0 - e2 * kSkirt;
    vertices[11] = v0 - (e2 + e0) * kSkirt;
    for (bool& u : used) u = false;
    used[0] = used[1] = used[2] = true;
    // The vertices the skirt faces of each shared edge use.
    static const int32_t kSkirtVertices[3][4] = {{11, 3, 4, 5}, {5, 6, 7, 8}, {8, 9, 10, 11}};
    // A clear bit e in extraWord marks edge e as smooth and switches its skirt on; an edge with
    // its bit set adds none.
    for (int32_t e = 0; e < 3; ++e)
      if ((t.extraWord & (1u << e)) == 0)
        for (int32_t k : kSkirtVertices[e]) used[k] = true;
  }
  void support(const CVector& d, CVector& out) const override {
    float best = -1e30f;
    for (int32_t i = 0; i < 12; ++i)
      if (used[i] && d.dot(vertices[i]) > best) best = d.dot(vertices[i]), out = vertices[i];
  }
};

class CMeshSupport final : public IConvexSupport {
 public:
  explicit CMeshSupport(const SMeshShape& m) : mesh(m) {}
  void support(const CVector& d, CVector& out) const override { mesh.supportPoint(&d, &out); }
  const SMeshShape& mesh;
};

}  // namespace

bool collideMeshWithPlane(CCollision& q, const SMeshShape& mesh, const CVector& n, float k) {
  bool any = false;
  for (int32_t i = 0; i < mesh.triangleCount; ++i) {
    const SMeshTriangle& t = mesh.triangles[i];
    for (int32_t v = 0; v < 3; ++v) {
      const float h = n.dot(t.vertex(v)) + k;
      if (h < 0.0f && addContactResultV(q, t.vertex(v), -n, -h, q.currentTriangle, 0.0f, 0.0f, 0)) any = true;
    }
  }
  return any;
}

bool collideMeshWithTriangle(CCollision& q, const SMeshShape& mesh, const STriangle& tri) {
  STriangleEdges te;
  te.triangle = tri;
  prepareTriangleEdges(te);
  CVector corners[8];
  for (int32_t c = 0; c < 8; ++c) q.bounds.getCorner(corners[c], c);
  bool allInside = true;
  for (int32_t e = 0; e < 3; ++e) {
    int32_t inside = 0;
    for (const CVector& c : corners)
      if (te.edgeNormals[e].dot(c) > te.edgeOffsets[e]) ++inside;
    if (inside == 0) return false;
    if (inside != 8) allInside = false;
  }
  const CVector n = tri.normal();
  if (allInside) {
    // The plane test files its contacts under q.currentTriangle, so that must point at tri for the
    // call and go back to the caller's value afterwards.
    const STriangle* saved = q.currentTriangle;
    q.currentTriangle = &tri;
    const bool hit = collideMeshWithPlane(q, mesh, n, -n.dot(tri.vertex0));
    q.currentTriangle = saved;
    return hit;
  }

  const CSkirtedTriangle skirt(tri, te);
  const CMeshSupport support(mesh);
  CConvexDistance solver;
  CVector penetration = tri.vertex0 - mesh.centroid;
  CVector onMesh, onTriangle;
  // With d = -n a point's depth is its distance below the face: for n = (0, 0, 1) through z = 0, a
  // vertex at z = -0.1 gives 0.1. This default stands unless the solve below finds an exposed
  // closest feature.
  CVector d = -n;
  float offset = -n.dot(tri.vertex0);
  if (solver.solve(penetration, onMesh, onTriangle, support, skirt)) {
    CVector diff = onMesh - onTriangle;
    if (diff.lengthSquared() >= kCollisionEpsilon) {
      // Barycentric position of the triangle's closest point.
      const CVector a = tri.vertex1 - tri.vertex0, b = tri.vertex2 - tri.vertex0, p = onTriangle - tri.vertex0;
      const float aa = a.dot(a), ab = a.dot(b), bb = b.dot(b), pa = p.dot(a), pb = p.dot(b);
      const float det = aa * bb - ab * ab;
      if (det != 0.0f) {
        const float s = (bb * pa - ab * pb) / det, t = (aa * pb - ab * pa) / det;
        if (s >= 0.0f && t >= 0.0f && s + t < 1.0f && isFeatureExposed(tri, s, t)) {
          normalizeRobust(diff);
          // A direction with a positive part along n means the mesh lies in front of the face
          // there, so no contact is made.
          if (diff.dot(n) > 0.0f) return false;
          d = std::fabs(std::fabs(diff.dot(n)) - 1.0f) < 0.00001f ? -n : diff;
          offset = d.dot(onTriangle);
        }
      }
    }
  }

  for (int32_t i = 0; i < mesh.triangleCount; ++i) {
    const SMeshTriangle& m = mesh.triangles[i];
    SClipPolygon poly;
    poly.vertexCount = 3;
    for (int32_t v = 0; v < 3; ++v) {
      poly.positions[v] = m.vertex(v);
      poly.normals[v].clear();
    }
    for (int32_t e = 0; e < 3 && poly.vertexCount != 0; ++e)
      clipPolygonToPlane(&poly, te.edgeNormals[e], te.edgeOffsets[e]);
    for (int32_t k = 0; k < poly.vertexCount; ++k) {
      // Points exactly on the surface count here, at depth 0, whereas the plane test wants a
      // vertex strictly below.
      const float depth = poly.positions[k].dot(d) - offset;
      if (depth >= 0.0f) addContactResultV(q, poly.positions[k], d, depth, &tri, 0.0f, 0.0f, 0);
    }
  }
  return true;
}

bool collideMeshWithSphere(CCollision& q, const SMeshShape& mesh, const SSphere& sphere) {
  for (int32_t i = 0; i < mesh.triangleCount; ++i) collideSphereWithTriangle(q, sphere, mesh.triangles[i]);
  return false;
}

bool collideMeshWithCapsule(CCollision& q, const SMeshShape& mesh, const SCapsule& capsule) {
  for (int32_t i = 0; i < mesh.triangleCount; ++i) collideCapsuleWithTriangle(q, capsule, mesh.triangles[i]);
  return false;
}

bool collideMeshWithBox(CCollision& q, const SMeshShape& mesh, const SBox& box) {
  for (int32_t i = 0; i < mesh.triangleCount; ++i) collideBoxWithTriangle(q, box, mesh.triangles[i]);
  return false;
}
