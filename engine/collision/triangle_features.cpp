/*
 * Computes in-plane edge normals of a triangle and decides, from a contact's barycentric position
 * and the flag bits, whether the triangle keeps the contact and whether the contact may have its
 * own normal. Both decisions use the same epsilon band around each edge. Edge data comes either
 * one normal at a time or as a whole prepared record.
 */
#include "collision/triangle_features.h"

#include <cmath>

#include "collision_records/collision_geometry.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

// Normalising the edge first yields the length to return; the edge is perpendicular to the
// triangle's unit normal, so the cross product needs no second normalisation.
float edgeNormal(CVector& out, const STriangle& t, const CVector& start, const CVector& end) {
  CVector e = end - start;
  const float length = normalizeRobust(e);
  if (length == 0.0f) {
    out.clear();
    return 0.0f;
  }
  out = t.normal().crossProduct(e);
  return length;
}

// True when b comes before a in x, then y, then z order.
bool precedes(const CVector& b, const CVector& a) {
  // The compares are exact, so two neighbours reach opposite answers only if both store equal
  // coordinates for a shared vertex.
  if (b.x != a.x) return b.x < a.x;
  if (b.y != a.y) return b.y < a.y;
  return b.z < a.z;
}

// An unexposed edge reached from start to end belongs to the neighbour when
// its end vertex comes first.
bool neighbourOwns(const CVector& start, const CVector& end) { return precedes(end, start); }

bool exposed(const STriangle& t, uint32_t bit) { return (t.extraWord & bit) != 0; }

}  // namespace

float triangleEdgeNormalAB(CVector& n, const STriangle& t) { return edgeNormal(n, t, t.vertex0, t.vertex1); }
float triangleEdgeNormalBC(CVector& n, const STriangle& t) { return edgeNormal(n, t, t.vertex1, t.vertex2); }
float triangleEdgeNormalCA(CVector& n, const STriangle& t) { return edgeNormal(n, t, t.vertex2, t.vertex0); }

float triangleEdgeNormal(CVector& n, const STriangle& t, int32_t edge) {
  return edgeNormal(n, t, triangleVertex(t, edge), triangleVertex(t, (edge + 1) % 3));
}

void prepareTriangleEdges(STriangleEdges& p) {
  const STriangle& t = p.triangle;
  const CVector n = t.normal();
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& start = triangleVertex(t, k);
    p.edges[k] = triangleVertex(t, (k + 1) % 3) - start;
    p.edgeNormals[k] = n.crossProduct(p.edges[k]);
    normalizeRobust(p.edgeNormals[k]);
    // Taken after normalising, to match the unit normal's scale: for (0,0,2), (4,0,2), (0,3,2),
    // edge 1 has normal (-0.6, -0.8, 0) and offset -2.4.
    p.edgeOffsets[k] = p.edgeNormals[k].dot(start);
  }
}

// The first unexposed edge whose band holds the point decides, even at a corner where a second
// edge would match too. Exposed edges are skipped, and a face point falls through to false.
bool isEdgeOwnedByNeighbour(const STriangle& t, float s, float u) {
  if (!exposed(t, kTriangleEdge01) && std::fabs(u) < kEps) {
    if ((exposed(t, kTriangleVertex0) && std::fabs(s) < kEps) ||
        (exposed(t, kTriangleVertex1) && std::fabs(s - 1.0f) <= kEps))
      return false;
    return neighbourOwns(t.vertex0, t.vertex1);
  }
  if (!exposed(t, kTriangleEdge20) && std::fabs(s) < kEps) {
    if ((exposed(t, kTriangleVertex0) && std::fabs(u) < kEps) ||
        (exposed(t, kTriangleVertex2) && std::fabs(u - 1.0f) <= kEps))
      return false;
    return neighbourOwns(t.vertex2, t.vertex0);
  }
  if (!exposed(t, kTriangleEdge12) && std::fabs(s + u - 1.0f) < kEps) {
    if ((exposed(t, kTriangleVertex1) && std::fabs(u) < kEps) ||
        (exposed(t, kTriangleVertex2) && std::fabs(s) <= kEps))
      return false;
    return neighbourOwns(t.vertex1, t.vertex2);
  }
  return false;
}

// With only kTriangleVertex1 set, (0.5, 0) lies on an unexposed edge and gives false, while (1, 0)
// is at the exposed vertex and gives true.
bool isFeatureExposed(const STriangle& t, float s, float u) {
  if (!exposed(t, kTriangleEdge20) && std::fabs(s) < kEps)
    return (exposed(t, kTriangleVertex0) && std::fabs(u) < kEps) ||
           (exposed(t, kTriangleVertex2) && std::fabs(u - 1.0f) <= kEps);
  if (!exposed(t, kTriangleEdge01) && std::fabs(u) < kEps)
    return (exposed(t, kTriangleVertex0) && std::fabs(s) < kEps) ||
           (exposed(t, kTriangleVertex1) && std::fabs(s - 1.0f) <= kEps);
  if (!exposed(t, kTriangleEdge12) && std::fabs(s + u - 1.0f) < kEps)
    return (exposed(t, kTriangleVertex1) && std::fabs(u) < kEps) ||
           (exposed(t, kTriangleVertex2) && std::fabs(s) <= kEps);
  return true;
}

// The hit gets a copy plus a reference to the caller's own triangle, which must outlive any use of
// that reference.
void setHitTriangle(SCollisionResult* hit, const STriangle* triangle) {
  if (triangle != nullptr) {
    hit->triangle = *triangle;
    hit->triangleSource = triangle;
  } else {
    hit->triangle = STriangle{};
    hit->triangleSource = nullptr;
  }
  hit->triangleExtra = 0;
}
