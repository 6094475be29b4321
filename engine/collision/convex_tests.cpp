#include "collision/convex_tests.h"

#include <cfloat>
#include <cmath>

#include "collision/box_tests.h"
#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/sat_tests.h"
#include "collision/triangle_features.h"

namespace {

constexpr float kStartOverlap = 99999.9f;
constexpr float kCentreMargin = 0.01f;
constexpr float kDeepOverlap = 10.05f;
constexpr float kFaceAlign = 0.995f;
constexpr float kEdgeAlignSq = 0.990025f;
constexpr float kMinCrossSq = 0.0001f;

constexpr int32_t kAxisNone = -1;
constexpr int32_t kAxisTriangle = 0;
constexpr int32_t kAxisHullFace = 1;
constexpr int32_t kAxisEdgePair = 2;

struct SHullAxis {
  CVector axis;  // unit, from the triangle towards the hull
  float overlap;
  int32_t type;
  int32_t face;  // hull face, or the hull edge's first vertex
  int32_t edgeEnd;
  int32_t triangleEdge;
};

bool addContact(CCollision& q, const CVector& p, const CVector& n, float depth, const STriangle* tri) {
  return addContactResultV(q, p, n, depth, tri, 0.0f, 0.0f, 0);
}

bool insideTriangleEdges(const STriangleEdges& te, const CVector& p) {
  for (int32_t k = 0; k < 3; ++k)
    if (te.edgeNormals[k].dot(p) < te.edgeOffsets[k] - 0.0001f) return false;
  return true;
}

// The hull face clipped to the triangle's edge planes: one contact at the
// centroid when sunk past the deep limit, otherwise one per clipped point
// below the triangle.
bool clipHullFaceToTriangle(CCollision& q, const SConvexHull& h, int32_t face, const STriangleEdges& te,
                            const STriangle& tri, const CVector& normal, float overlap) {
  SClipPolygon poly;
  hullFacePolygon(&poly, h, face);
  for (int32_t k = 0; k < 3 && poly.vertexCount != 0; ++k)
    clipPolygonToPlane(&poly, te.edgeNormals[k], te.edgeOffsets[k]);
  if (poly.vertexCount < 3) return false;
  if (overlap > kDeepOverlap) {
    CVector c(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < poly.vertexCount; ++i) c += poly.positions[i];
    c *= 1.0f / float(poly.vertexCount);
    return addContact(q, c, normal, overlap, &tri);
  }
  return clipFacePolygonToTriangle(q, poly, te, tri, overlap);
}

}  // namespace

int32_t hullEdgeCount(const SConvexHull& h) {
  if (h.edgeCount > 0) return h.edgeCount;
  int32_t n = 0;
  for (int32_t f = 0; f < h.faceCount; ++f) n += h.faceVertexCount(f);
  return n;
}

// Edge i: from the edge array, or (without one) the face loops' sides, each
// shared side then visited twice.
void hullEdge(const SConvexHull& h, int32_t i, int32_t* a, int32_t* b) {
  if (h.edgeCount > 0) {
    *a = h.edges[2 * i];
    *b = h.edges[2 * i + 1];
    return;
  }
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const int32_t n = h.faceVertexCount(f);
    if (i < n) {
      *a = h.face(f)[i];
      *b = h.face(f)[(i + 1) % n];
      return;
    }
    i -= n;
  }
  *a = *b = 0;
}

void hullFacePolygon(SClipPolygon* poly, const SConvexHull& h, int32_t face) {
  int32_t n = h.faceVertexCount(face);
  if (n > kClipPolygonCapacity - 4) n = kClipPolygonCapacity - 4;
  poly->vertexCount = n;
  for (int32_t i = 0; i < n; ++i) {
    poly->positions[i] = h.points[h.face(face)[i]];
    poly->normals[i].clear();
  }
}

bool clipSegmentByHullFace(CCollision& q, SConvexHull& h, int32_t face, const CVector& start, const CVector& end,
                           const CVector& normal, float maxDepth, const STriangle* tri) {
  if (!h.planesReady) h.makePlanes();
  const SConvexFacePlane& plane = h.facePlanes[face];
  const int32_t n = h.faceVertexCount(face);
  const uint8_t* loop = h.face(face);
  SClipPolygon seg;
  seg.vertexCount = 2;
  seg.positions[0] = start;
  seg.positions[1] = end;
  // Loops run counter-clockwise seen from outside, so n x side points in.
  for (int32_t i = 0; i < n && seg.vertexCount != 0; ++i) {
    const CVector& a = h.points[loop[i]];
    CVector inward = plane.normal.crossProduct(h.points[loop[(i + 1) % n]] - a);
    if (normalizeRobust(inward) == 0.0f) continue;
    clipPolygonToPlane(&seg, inward, inward.dot(a));
  }
  return hullFaceSegmentContacts(q, seg, plane, normal, maxDepth, tri);
}

bool hullFaceSegmentContacts(CCollision& q, const SClipPolygon& seg, const SConvexFacePlane& plane,
                             const CVector& normal, float maxDepth, const STriangle* tri) {
  if (seg.vertexCount == 0) return false;
  float depth[2];
  for (int32_t i = 0; i < seg.vertexCount; ++i) depth[i] = plane.d - plane.normal.dot(seg.positions[i]);
  int32_t first = 0, count = seg.vertexCount;
  if (count == 2 && (seg.positions[1] - seg.positions[0]).lengthSquared() < 0.0001f) {
    first = depth[1] > depth[0] ? 1 : 0;
    count = 1;
  }
  bool any = false;
  for (int32_t i = first; i < first + count; ++i) {
    if (!(depth[i] > -0.01f)) continue;
    float d = depth[i] > 0.0f ? depth[i] : 0.0f;
    if (d > maxDepth) d = maxDepth;
    if (addContact(q, seg.positions[i], normal, d, tri)) any = true;
  }
  return any;
}

bool collideConvexWithTriangle(CCollision& q, SConvexHull& h, const STriangle& tri) {
  if (h.pointCount <= 0 || h.faceCount <= 0) return false;
  if (!h.planesReady) h.makePlanes();
  const CVector n = tri.normal();
  const float plane = n.dot(tri.vertex0);
  // One-sided: a hull whose centre lies behind the triangle is not pushed
  // through it.
  if (!(n.dot(h.convexCentre) > plane)) return false;
  const CVector centroid = (tri.vertex0 + tri.vertex1 + tri.vertex2) * (1.0f / 3.0f);

  // The centre direction only raises the bar.
  SHullAxis best{n, kStartOverlap, kAxisNone, -1, -1, -1};
  CVector d = centroid - h.convexCentre;
  if (normalizeRobust(d) != 0.0f) {
    float hMin, hMax, tMin, tMax;
    h.extent(d, &hMin, &hMax);
    projectTriangle(tri, d, &tMin, &tMax);
    const float overlap = hMax - tMin;
    if (overlap < 0.0f) return false;
    best.overlap = overlap + kCentreMargin;
  }

  // The triangle normal.
  float hMin, hMax;
  h.extent(n, &hMin, &hMax);
  const float faceOverlap = plane - hMin;
  if (faceOverlap < 0.0f) return false;
  const SHullAxis triangleAxis{n, faceOverlap, kAxisTriangle, -1, -1, -1};
  if (faceOverlap < best.overlap) best = triangleAxis;

  // Every hull face; a triangle vertex at the deep end that lies in the hull
  // must be exposed for the face to count.
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const SConvexFacePlane& fp = h.facePlanes[f];
    float tMin, tMax;
    projectTriangle(tri, fp.normal, &tMin, &tMax);
    const float overlap = fp.d - tMin;
    if (overlap < 0.0f) return false;
    if (!(overlap < best.overlap)) continue;
    bool usable = true;
    for (int32_t v = 0; v < 3 && usable; ++v) {
      const CVector& p = triangleVertex(tri, v);
      if (std::fabs(fp.normal.dot(p) - tMin) <= 0.01f && h.classifyPoint(p) <= 0 &&
          (tri.extraWord & (kTriangleVertex0 << v)) == 0)
        usable = false;
    }
    if (usable) best = {-fp.normal, overlap, kAxisHullFace, f, -1, -1};
  }

  // Hull edge x triangle edge.
  const int32_t edges = hullEdgeCount(h);
  for (int32_t e = 0; e < 3; ++e) {
    CVector te = triangleVertex(tri, (e + 1) % 3) - triangleVertex(tri, e);
    if (normalizeRobust(te) == 0.0f) continue;
    for (int32_t i = 0; i < edges; ++i) {
      int32_t a, b;
      hullEdge(h, i, &a, &b);
      // Face loops give each side twice, once each way.
      if (h.edgeCount == 0 && a > b) continue;
      CVector he = h.points[b] - h.points[a];
      if (normalizeRobust(he) == 0.0f) continue;
      CVector L = he.crossProduct(te);
      if (L.lengthSquared() <= kMinCrossSq) continue;
      normalizeRobust(L);
      if (L.dot(h.convexCentre - centroid) < 0.0f) L = -L;
      float lo, hi, tMin, tMax;
      h.extent(L, &lo, &hi);
      projectTriangle(tri, L, &tMin, &tMax);
      const float overlap = tMax - lo;
      if (overlap < 0.0f || hi - tMin < 0.0f) return false;
      if (overlap < best.overlap) best = {L, overlap, kAxisEdgePair, a, b, e};
    }
  }
  if (best.type == kAxisNone) return false;

  // Across an unexposed edge the surface goes on: the triangle normal.
  if (best.type == kAxisEdgePair && (tri.extraWord & (1u << best.triangleEdge)) == 0) best = triangleAxis;
  const CVector normal = best.axis;
  const float overlap = best.overlap;

  if (best.type == kAxisEdgePair) {
    // A convex geom keeps one edge per direction: the touching edge is the
    // one of that direction at the hull's deepest vertex along the axis.
    int32_t a = best.face, b = best.edgeEnd;
    const int32_t deepest = h.nearestPoint(normal, nullptr);
    const int32_t other = h.edgeMostParallel(deepest, h.points[b] - h.points[a]);
    if (other >= 0) a = deepest, b = other;
    const CVector& ts = triangleVertex(tri, best.triangleEdge);
    return addEdgePairContact(q, h.points[a], h.points[b] - h.points[a], ts,
                              triangleVertex(tri, (best.triangleEdge + 1) % 3) - ts, normal, overlap, tri);
  }

  STriangleEdges te;
  te.triangle = tri;
  prepareTriangleEdges(te);

  if (best.type == kAxisTriangle) {
    float value = 0.0f;
    const int32_t deepest = h.nearestPoint(n, &value);
    // The hull face lying on the triangle.
    float along = 0.0f;
    const int32_t face = h.faceMostOpposed(n, &along, nullptr);
    if (-along >= kFaceAlign && clipHullFaceToTriangle(q, h, face, te, tri, normal, overlap)) return true;
    // A hull edge from the deepest vertex lying along the triangle.
    const int32_t other = h.edgeLeastParallel(deepest, n);
    if (other >= 0) {
      CVector e = h.points[other] - h.points[deepest];
      const float ee = e.lengthSquared();
      const float c = e.dot(n);
      if (ee > 0.0f && 1.0f - c * c / ee > kEdgeAlignSq &&
          clipSegmentToTriangle(q, h.points[deepest], h.points[other], tri, normal, overlap))
        return true;
    }
    const CVector& p = h.points[deepest];
    if (!insideTriangleEdges(te, p)) return false;
    return addContact(q, p, normal, overlap, &tri);
  }

  // A hull face won: the triangle lying on it, a triangle edge along it, or
  // the deepest triangle vertex.
  const SConvexFacePlane& fp = h.facePlanes[best.face];
  if (-fp.normal.dot(n) >= kFaceAlign && clipHullFaceToTriangle(q, h, best.face, te, tri, normal, overlap))
    return true;
  int32_t flattest = -1;
  float flatness = kEdgeAlignSq;
  for (int32_t e = 0; e < 3; ++e) {
    const CVector& v = te.edges[e];
    const float ee = v.lengthSquared();
    if (!(ee > 0.0f)) continue;
    const float c = v.dot(fp.normal);
    const float sinSq = 1.0f - c * c / ee;
    if (sinSq > flatness) flatness = sinSq, flattest = e;
  }
  if (flattest >= 0) {
    const CVector& s = triangleVertex(tri, flattest);
    if (clipSegmentByHullFace(q, h, best.face, s, s + te.edges[flattest], normal, overlap, &tri)) return true;
  }
  int32_t deepest = 0;
  for (int32_t v = 1; v < 3; ++v)
    if (fp.normal.dot(triangleVertex(tri, v)) < fp.normal.dot(triangleVertex(tri, deepest))) deepest = v;
  return addContact(q, triangleVertex(tri, deepest), normal, overlap, &tri);
}

bool collideConvexWithPlane(CCollision& q, SConvexHull& h, const CVector& n, float k) {
  if (h.pointCount <= 0 || h.faceCount <= 0) return false;
  // The face planes are made only when a face may lie on the plane
  // (faceMostOpposed makes them): most hulls above a plane need none.
  if (n.dot(h.convexCentre) + k < 0.0f) return false;
  float lowest = 0.0f;
  const int32_t deepest = h.nearestPoint(n, &lowest);
  const float depth = -k - lowest;
  if (depth < 0.0f) return false;
  if (depth > kDeepOverlap) return addContact(q, h.points[deepest], n, depth, nullptr);
  float along = 0.0f;
  const int32_t face = h.faceMostOpposed(n, &along, nullptr);
  if (-along >= kFaceAlign) {
    bool any = false;
    const uint8_t* loop = h.face(face);
    const int32_t count = h.faceVertexCount(face);
    for (int32_t i = 0; i < count; ++i) {
      const CVector& v = h.points[loop[i]];
      if (n.dot(v) + k <= 0.0f && addContact(q, v, n, depth, nullptr)) any = true;
    }
    if (any) return true;
  }
  const bool hit = addContact(q, h.points[deepest], n, depth, nullptr);
  const int32_t other = h.edgeLeastParallel(deepest, n);
  if (other >= 0) {
    const CVector e = h.points[other] - h.points[deepest];
    const float ee = e.lengthSquared();
    const float c = e.dot(n);
    if (ee > 0.0f && 1.0f - c * c / ee > kEdgeAlignSq && n.dot(h.points[other]) + k <= 0.0f)
      addContact(q, h.points[other], n, depth, nullptr);
  }
  return hit;
}

bool collideConvexWithSphere(CCollision& q, SConvexHull& h, const CVector& c, float r) {
  if (h.pointCount <= 0 || h.faceCount <= 0) return false;
  float best = kStartOverlap;
  CVector normal(0.0f, 0.0f, 0.0f);
  bool chosen = false;
  // Overlap of the hull with the sphere along a unit axis from the hull
  // towards the sphere.
  auto along = [&](const CVector& a) {
    float lo, hi;
    h.extent(a, &lo, &hi);
    return hi - (a.dot(c) - r);
  };
  CVector d = c - h.convexCentre;
  if (normalizeRobust(d) != 0.0f) {
    const float overlap = along(d);
    if (overlap < 0.0f) return false;
    best = overlap + kCentreMargin;
  }
  if (!h.planesReady) h.makePlanes();
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const SConvexFacePlane& fp = h.facePlanes[f];
    const float overlap = fp.d - (fp.normal.dot(c) - r);
    if (overlap < 0.0f) return false;
    if (overlap < best) best = overlap, normal = -fp.normal, chosen = true;
  }
  if (h.classifyPoint(c) > 0) {
    // Of the directions from the hull's edges and vertices to the centre,
    // the one from the hull's nearest point overlaps least (any other
    // direction's overlap is at least r minus that distance), so it alone is
    // tried: the nearest point over every side of every face loop.
    float nearest = FLT_MAX;
    CVector closest(0.0f, 0.0f, 0.0f);
    for (int32_t f = 0; f < h.faceCount; ++f) {
      const int32_t n = h.faceVertexCount(f);
      const uint8_t* loop = h.face(f);
      for (int32_t i = 0; i < n; ++i) {
        const CVector& a = h.points[loop[i]];
        const CVector e = h.points[loop[(i + 1) % n]] - a;
        const float ee = e.lengthSquared();
        float t = ee > 0.0f ? e.dot(c - a) / ee : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const CVector p = a + e * t;
        const float d2 = (c - p).lengthSquared();
        if (d2 < nearest) nearest = d2, closest = p;
      }
    }
    CVector axis = c - closest;
    if (normalizeRobust(axis) != 0.0f) {
      const float overlap = along(axis);
      if (overlap < 0.0f) return false;
      if (overlap < best) best = overlap, normal = -axis, chosen = true;
    }
  }
  if (!chosen) return false;
  return addContact(q, c + normal * (r - best), normal, best, nullptr);
}
