// The hull query against solid shapes: boxes, capsules and other hulls.
//
// Each test is a separating-axis search: the centre direction only raises
// the bar (no contact unless a real axis beats it), every further axis is
// tried on both of its sides so that any axis that separates ends the test,
// and the side of least overlap is kept with the features that produced it.
// The contact builder then follows the winning axis's kind: a face lying on
// a face is clipped to it, an edge lying along a face is clipped to that
// face, crossing edges meet midway, and otherwise the deepest point counts.
// Normals point from the other shape towards the hull.

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "collision/box_tests.h"
#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/convex_tests.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kStartOverlap = 99999.9f;
constexpr float kCentreMargin = 0.01f;
constexpr float kCapsuleCentreMargin = 0.02f;
constexpr float kDeepOverlap = 10.05f;
constexpr float kFaceAlign = 0.995f;
constexpr float kEdgeAlignSq = 0.990025f;
constexpr float kMinCrossSq = 0.0001f;
// Closest points nearer than this give no direction of their own.
constexpr float kMinFeatureDistanceSq = 1e-10f;

constexpr int32_t kAxisNone = -1;
constexpr int32_t kAxisHullFace = 0;
constexpr int32_t kAxisOtherFace = 1;  // a box axis, or a face of the other hull
constexpr int32_t kAxisEdgePair = 2;
constexpr int32_t kAxisFeature = 3;  // the capsule's closest point to a hull edge or vertex

struct SSolidAxis {
  CVector normal;  // unit, from the other shape towards the hull
  float overlap;
  int32_t kind;
  int32_t hull;      // hull face, or the hull edge's first vertex
  int32_t hullEnd;   // the hull edge's second vertex
  int32_t other;     // box axis, other hull's face, or its edge's first vertex
  int32_t otherEnd;  // the other hull edge's second vertex
};

bool addContact(CCollision& q, const CVector& p, const CVector& n, float depth) {
  return addContactResultV(q, p, n, depth, nullptr, 0.0f, 0.0f, 0);
}

// The side of unit axis a on which the shapes overlap least, given both
// intervals: the normal (a or -a) and that overlap. False when a separates.
bool leastOverlap(const CVector& a, float hullMin, float hullMax, float otherMin, float otherMax, CVector* normal,
                  float* overlap) {
  const float plus = otherMax - hullMin;  // the hull leaves along +a
  const float minus = hullMax - otherMin;
  if (plus < 0.0f || minus < 0.0f) return false;
  if (plus <= minus) {
    *normal = a;
    *overlap = plus;
  } else {
    *normal = -a;
    *overlap = minus;
  }
  return true;
}

// The unit cross product of two edges, or false when they run within
// 0.01 radian of parallel (|a x b|^2 at most 0.0001 |a|^2 |b|^2). A plain
// square root: these axes are made by the hundred per hull pair.
bool edgeCrossAxis(const CVector& a, const CVector& b, CVector* axis) {
  const CVector L = a.crossProduct(b);
  const float ll = L.lengthSquared();
  if (!(ll > kMinCrossSq * a.lengthSquared() * b.lengthSquared())) return false;
  *axis = L * (1.0f / std::sqrt(ll));
  return true;
}

float boxRadius(const SBox& b, const CVector& a) {
  return std::fabs(a.dot(b.axis0)) * b.extent0 + std::fabs(a.dot(b.axis1)) * b.extent1 +
         std::fabs(a.dot(b.axis2)) * b.extent2;
}

void capsuleInterval(const SCapsule& c, const CVector& a, float* lo, float* hi) {
  const float p0 = a.dot(c.base), p1 = a.dot(c.base + c.axis);
  *lo = (p0 < p1 ? p0 : p1) - c.radius;
  *hi = (p0 < p1 ? p1 : p0) + c.radius;
}

// A clipped face polygon lying on another face: one contact at its centroid
// when sunk past the deep limit, otherwise one per point below the face
// (depth = offset - n.p for the face's outward n), capped at the overlap.
bool facePolygonContacts(CCollision& q, const SClipPolygon& poly, const CVector& faceNormal, float faceOffset,
                         const CVector& normal, float overlap) {
  if (poly.vertexCount < 3) return false;
  if (overlap > kDeepOverlap) {
    CVector c(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < poly.vertexCount; ++i) c += poly.positions[i];
    return addContact(q, c * (1.0f / float(poly.vertexCount)), normal, overlap);
  }
  bool any = false;
  for (int32_t i = 0; i < poly.vertexCount; ++i) {
    const float depth = faceOffset - faceNormal.dot(poly.positions[i]);
    if (depth > 0.0f && addContact(q, poly.positions[i], normal, depth < overlap ? depth : overlap)) any = true;
  }
  return any;
}

// Sin^2 of the angle between segment e and unit n, 0 for a point.
float sinSqToNormal(const CVector& e, const CVector& n) {
  const float ee = e.lengthSquared();
  if (!(ee > 0.0f)) return 0.0f;
  const float c = e.dot(n);
  return 1.0f - c * c / ee;
}

// A hull edge for an edge-pair axis: an edge array keeps one edge per
// direction, so the edge that touches is the one of that direction at the
// hull's vertex deepest along -normal.
void touchingHullEdge(const SConvexHull& h, const CVector& normal, int32_t a, int32_t b, CVector* start,
                      CVector* vector) {
  const int32_t deepest = h.nearestPoint(normal, nullptr);
  const int32_t other = h.edgeMostParallel(deepest, h.points[b] - h.points[a]);
  if (other >= 0) a = deepest, b = other;
  *start = h.points[a];
  *vector = h.points[b] - h.points[a];
}

// Crossing edges: midway between their closest points; when the closest
// points do not match the overlap (the touching edges were not found), the
// same point anyway, so an overlap never goes without a contact.
bool edgePairContact(CCollision& q, const CVector& s1, const CVector& v1, const CVector& s2, const CVector& v2,
                     const CVector& normal, float overlap) {
  if (addEdgePairContact(q, s1, v1, s2, v2, normal, overlap, static_cast<const STriangle*>(nullptr))) return true;
  float a = 0.0f, b = 0.0f;
  segmentSegmentDistanceSq(&s1.x, &v1.x, &s2.x, &v2.x, &a, &b);
  return addContact(q, (s1 + v1 * a + s2 + v2 * b) * 0.5f, normal, overlap);
}

// An edge of a hull with its two faces' outward normals: its arc on the
// unit sphere of normals.
struct SEdgeArc {
  int32_t a, b;  // vertex indices
  CVector n1, n2;
  CVector n2xn1;
};
// Most edges of a hull whose faces have at most kConvexMaxLoop sides.
constexpr int32_t kMaxArcs = 36 * 16 / 2;
// Faces closer than about 0.06 degrees to parallel or opposite span no arc.
constexpr float kMinArcSq = 1e-6f;

// The hull's edges from its face loops, each with its two faces; false when
// a side has no reversed twin in another face (then every pair is tested).
bool edgeArcs(const SConvexHull& h, SEdgeArc* arcs, int32_t* count) {
  // Side a->b to its face, open addressing on a 256 x 256 key.
  constexpr int32_t kSlots = 1024;
  uint32_t keys[kSlots];
  uint8_t faces[kSlots];
  int32_t sides = 0;
  for (int32_t f = 0; f < h.faceCount; ++f) sides += h.faceVertexCount(f);
  if (sides > kSlots / 2 || sides > 2 * kMaxArcs) return false;
  int32_t slots = 64;
  while (slots < 2 * sides) slots *= 2;
  for (int32_t i = 0; i < slots; ++i) keys[i] = 0;
  auto slotOf = [&](uint32_t key) {
    uint32_t i = (key * 2654435761u) >> 16;
    while (keys[i & uint32_t(slots - 1)] != 0 && keys[i & uint32_t(slots - 1)] != key) ++i;
    return int32_t(i & uint32_t(slots - 1));
  };
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const int32_t n = h.faceVertexCount(f);
    const uint8_t* loop = h.face(f);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t key = 1u + (uint32_t(loop[i]) << 8 | loop[(i + 1) % n]);
      const int32_t slot = slotOf(key);
      keys[slot] = key;
      faces[slot] = uint8_t(f);
    }
  }
  int32_t m = 0;
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const int32_t n = h.faceVertexCount(f);
    const uint8_t* loop = h.face(f);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t a = loop[i], b = loop[(i + 1) % n];
      if (a > b) continue;
      const int32_t slot = slotOf(1u + (uint32_t(b) << 8 | uint32_t(a)));
      if (keys[slot] == 0 || m >= kMaxArcs) return false;
      SEdgeArc& arc = arcs[m++];
      arc.a = a;
      arc.b = b;
      arc.n1 = h.facePlanes[f].normal;
      arc.n2 = h.facePlanes[faces[slot]].normal;
      arc.n2xn1 = arc.n2.crossProduct(arc.n1);
    }
  }
  *count = m;
  return true;
}

// Whether the arcs of an edge of one hull and of the reflected edge of the
// other cross on the sphere of normals: only then do the two edges make a
// face of the hulls' difference, whose normal can separate them or be the
// direction of least overlap.
bool arcsCross(const SEdgeArc& p, const SEdgeArc& q) {
  // The two faces of an edge of a flat hull face opposite ways: no arc to
  // go by, so the pair is kept.
  if (p.n2xn1.lengthSquared() < kMinArcSq || q.n2xn1.lengthSquared() < kMinArcSq) return true;
  // q's arc reflected: c = -q.n1, d = -q.n2, so d x c = q.n2 x q.n1.
  const float cba = -q.n1.dot(p.n2xn1);
  const float dba = -q.n2.dot(p.n2xn1);
  if (!(cba * dba < 0.0f)) return false;
  const float adc = p.n1.dot(q.n2xn1);
  const float bdc = p.n2.dot(q.n2xn1);
  return adc * bdc < 0.0f && cba * bdc > 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- box

bool collideConvexWithBox(CCollision& q, SConvexHull& h, const SBox& box) {
  if (h.pointCount <= 0 || h.faceCount <= 0) return false;
  SSolidAxis best{CVector(0.0f, 0.0f, 0.0f), kStartOverlap, kAxisNone, -1, -1, -1, -1};
  float hMin, hMax;
  CVector d = box.centre - h.convexCentre;
  if (normalizeRobust(d) != 0.0f) {
    h.extent(d, &hMin, &hMax);
    const float overlap = hMax - (d.dot(box.centre) - boxRadius(box, d));
    if (overlap < 0.0f) return false;
    best.overlap = overlap + kCentreMargin;
  }
  // Shapes apart along the centre direction need no face planes.
  if (!h.planesReady) h.makePlanes();
  CVector normal;
  float overlap;
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& a = box.axis(k);
    h.extent(a, &hMin, &hMax);
    const float c = a.dot(box.centre);
    if (!leastOverlap(a, hMin, hMax, c - box.extent(k), c + box.extent(k), &normal, &overlap)) return false;
    if (overlap < best.overlap) best = {normal, overlap, kAxisOtherFace, -1, -1, k, -1};
  }
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const SConvexFacePlane& fp = h.facePlanes[f];
    const float c = fp.normal.dot(box.centre), r = boxRadius(box, fp.normal);
    overlap = fp.d - (c - r);
    if (overlap < 0.0f) return false;
    if (overlap < best.overlap) {
      h.extent(fp.normal, &hMin, &hMax);
      if (c + r < hMin) return false;
      best = {-fp.normal, overlap, kAxisHullFace, f, -1, -1, -1};
    }
  }
  const int32_t edges = hullEdgeCount(h);
  for (int32_t i = 0; i < edges; ++i) {
    int32_t a, b;
    hullEdge(h, i, &a, &b);
    if (h.edgeCount == 0 && a > b) continue;
    const CVector e = h.points[b] - h.points[a];
    for (int32_t k = 0; k < 3; ++k) {
      CVector L;
      if (!edgeCrossAxis(e, box.axis(k), &L)) continue;
      h.extent(L, &hMin, &hMax);
      const float c = L.dot(box.centre), r = boxRadius(box, L);
      if (!leastOverlap(L, hMin, hMax, c - r, c + r, &normal, &overlap)) return false;
      if (overlap < best.overlap) best = {normal, overlap, kAxisEdgePair, a, b, k, -1};
    }
  }
  if (best.kind == kAxisNone) return false;
  const CVector n = best.normal;
  overlap = best.overlap;
  CVector corners[8];
  boxCorners(box, corners);

  if (best.kind == kAxisEdgePair) {
    CVector hs, hv;
    touchingHullEdge(h, n, best.hull, best.hullEnd, &hs, &hv);
    // The box edge along the axis through the corner deepest into the hull.
    int32_t corner = 0;
    for (int32_t i = 1; i < 8; ++i)
      if (n.dot(corners[i]) > n.dot(corners[corner])) corner = i;
    const CVector& bs = corners[corner];
    return edgePairContact(q, hs, hv, bs, corners[corner ^ (1 << best.other)] - bs, n, overlap);
  }

  if (best.kind == kAxisHullFace) {
    const SConvexFacePlane& fp = h.facePlanes[best.hull];
    int32_t corner = 0;
    for (int32_t i = 1; i < 8; ++i)
      if (fp.normal.dot(corners[i]) < fp.normal.dot(corners[corner])) corner = i;
    if (overlap <= kDeepOverlap || h.classifyPoint(corners[corner]) > 0) {
      // The box face lying on the hull face.
      int32_t k = 0;
      for (int32_t j = 1; j < 3; ++j)
        if (std::fabs(box.axis(j).dot(fp.normal)) > std::fabs(box.axis(k).dot(fp.normal))) k = j;
      const float s = box.axis(k).dot(fp.normal);
      if (std::fabs(s) >= kFaceAlign) {
        const CVector m = s > 0.0f ? -box.axis(k) : box.axis(k);
        SClipPolygon poly;
        hullFacePolygon(&poly, h, best.hull);
        clipPolygonToBoxSlabs(&poly, box, k);
        if (facePolygonContacts(q, poly, m, m.dot(box.centre) + box.extent(k), n, overlap)) return true;
      }
      // A box edge from the deepest corner lying along the hull face.
      int32_t flattest = -1;
      float flatness = kEdgeAlignSq;
      for (int32_t j = 0; j < 3; ++j) {
        const float sinSq = sinSqToNormal(box.axis(j), fp.normal);
        if (sinSq > flatness) flatness = sinSq, flattest = j;
      }
      if (flattest >= 0 &&
          clipSegmentByHullFace(q, h, best.hull, corners[corner], corners[corner ^ (1 << flattest)], n, overlap,
                                nullptr))
        return true;
    }
    return addContact(q, corners[corner], n, overlap);
  }

  // A box face won; its outward normal is n.
  const int32_t k = best.other;
  const float offset = n.dot(box.centre) + box.extent(k);
  const int32_t deepest = h.nearestPoint(n, nullptr);
  const CVector& v = h.points[deepest];
  if (overlap <= kDeepOverlap || classifyPointAgainstBox(box, v) > 0) {
    float along = 0.0f;
    const int32_t face = h.faceMostOpposed(n, &along, nullptr);
    if (-along >= kFaceAlign) {
      SClipPolygon poly;
      hullFacePolygon(&poly, h, face);
      clipPolygonToBoxSlabs(&poly, box, k);
      if (facePolygonContacts(q, poly, n, offset, n, overlap)) return true;
    }
    const int32_t other = h.edgeLeastParallel(deepest, n);
    if (other >= 0 && sinSqToNormal(h.points[other] - v, n) > kEdgeAlignSq) {
      SClipPolygon seg;
      seg.vertexCount = 2;
      seg.positions[0] = v;
      seg.positions[1] = h.points[other];
      clipPolygonToBoxSlabs(&seg, box, k);
      bool any = false;
      for (int32_t i = 0; i < seg.vertexCount; ++i) {
        const float depth = offset - n.dot(seg.positions[i]);
        if (depth >= 0.0f && addContact(q, seg.positions[i], n, depth < overlap ? depth : overlap)) any = true;
      }
      if (any) return true;
    }
  }
  return addContact(q, v, n, overlap);
}

// ---------------------------------------------------------------- hull

bool collideConvexWithConvex(CCollision& q, SConvexHull& h, SConvexHull& o) {
  if (h.pointCount <= 0 || h.faceCount <= 0 || o.pointCount <= 0 || o.faceCount <= 0) return false;
  SSolidAxis best{CVector(0.0f, 0.0f, 0.0f), kStartOverlap, kAxisNone, -1, -1, -1, -1};
  float hMin, hMax, oMin, oMax;
  CVector d = o.convexCentre - h.convexCentre;
  if (normalizeRobust(d) != 0.0f) {
    h.extent(d, &hMin, &hMax);
    o.extent(d, &oMin, &oMax);
    if (hMax - oMin < 0.0f) return false;
    best.overlap = hMax - oMin + kCentreMargin;
  }
  if (!h.planesReady) h.makePlanes();
  if (!o.planesReady) o.makePlanes();
  float overlap;
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const SConvexFacePlane& fp = h.facePlanes[f];
    o.extent(fp.normal, &oMin, &oMax);
    overlap = fp.d - oMin;
    if (overlap < 0.0f) return false;
    if (overlap < best.overlap) {
      h.extent(fp.normal, &hMin, &hMax);
      if (oMax < hMin) return false;
      best = {-fp.normal, overlap, kAxisHullFace, f, -1, -1, -1};
    }
  }
  for (int32_t f = 0; f < o.faceCount; ++f) {
    const SConvexFacePlane& fp = o.facePlanes[f];
    h.extent(fp.normal, &hMin, &hMax);
    overlap = fp.d - hMin;
    if (overlap < 0.0f) return false;
    if (overlap < best.overlap) {
      o.extent(fp.normal, &oMin, &oMax);
      if (hMax < oMin) return false;
      best = {fp.normal, overlap, kAxisOtherFace, -1, -1, f, -1};
    }
  }
  // An edge pair's axis: false when it separates the hulls.
  auto tryEdges = [&](int32_t a, int32_t b, int32_t c, int32_t e) {
    CVector L;
    if (!edgeCrossAxis(h.points[b] - h.points[a], o.points[e] - o.points[c], &L)) return true;
    h.extent(L, &hMin, &hMax);
    o.extent(L, &oMin, &oMax);
    CVector normal;
    if (!leastOverlap(L, hMin, hMax, oMin, oMax, &normal, &overlap)) return false;
    if (overlap < best.overlap) best = {normal, overlap, kAxisEdgePair, a, b, c, e};
    return true;
  };
  // With both hulls' edge arcs, only the pairs whose arcs cross; otherwise
  // every edge of one against every edge of the other.
  SEdgeArc hArcs[kMaxArcs], oArcs[kMaxArcs];
  int32_t hArcCount = 0, oArcCount = 0;
  if (edgeArcs(h, hArcs, &hArcCount) && edgeArcs(o, oArcs, &oArcCount)) {
    for (int32_t i = 0; i < hArcCount; ++i)
      for (int32_t j = 0; j < oArcCount; ++j)
        if (arcsCross(hArcs[i], oArcs[j]) && !tryEdges(hArcs[i].a, hArcs[i].b, oArcs[j].a, oArcs[j].b))
          return false;
  } else {
    const int32_t hEdges = hullEdgeCount(h), oEdges = hullEdgeCount(o);
    for (int32_t i = 0; i < hEdges; ++i) {
      int32_t a, b;
      hullEdge(h, i, &a, &b);
      if (h.edgeCount == 0 && a > b) continue;
      for (int32_t j = 0; j < oEdges; ++j) {
        int32_t c, e;
        hullEdge(o, j, &c, &e);
        if (o.edgeCount == 0 && c > e) continue;
        if (!tryEdges(a, b, c, e)) return false;
      }
    }
  }
  if (best.kind == kAxisNone) return false;
  const CVector n = best.normal;
  overlap = best.overlap;

  if (best.kind == kAxisEdgePair) {
    CVector hs, hv, os, ov;
    touchingHullEdge(h, n, best.hull, best.hullEnd, &hs, &hv);
    touchingHullEdge(o, -n, best.other, best.otherEnd, &os, &ov);
    return edgePairContact(q, hs, hv, os, ov, n, overlap);
  }

  // A face of one hull won: the other hull's face lying on it, then its edge
  // lying along it, then its deepest vertex. The contact points are clipped
  // hull points; their depths are measured below the other hull's face.
  const bool hullFace = best.kind == kAxisHullFace;
  SConvexHull& faceHull = hullFace ? h : o;
  SConvexHull& vertexHull = hullFace ? o : h;
  const int32_t face = hullFace ? best.hull : best.other;
  const SConvexFacePlane& fp = faceHull.facePlanes[face];
  float lowest = 0.0f;
  const int32_t deepest = vertexHull.nearestPoint(fp.normal, &lowest);
  const CVector& v = vertexHull.points[deepest];
  if (overlap <= kDeepOverlap || faceHull.classifyPoint(v) > 0) {
    float along = 0.0f;
    const int32_t opposite = vertexHull.faceMostOpposed(fp.normal, &along, nullptr);
    if (-along >= kFaceAlign) {
      // The query hull's face clipped into the other hull; the depths are
      // measured below that hull's face.
      SClipPolygon poly;
      const int32_t hullFaceIndex = hullFace ? face : opposite;
      const int32_t otherFace = hullFace ? opposite : face;
      hullFacePolygon(&poly, h, hullFaceIndex);
      clipPolygonToConvexFace(&poly, o.facePlanes[otherFace].normal, o.faceVertexCount(otherFace),
                              o.face(otherFace), o.points);
      const SConvexFacePlane& below = o.facePlanes[otherFace];
      if (facePolygonContacts(q, poly, below.normal, below.d, n, overlap)) return true;
    }
    const int32_t other = vertexHull.edgeLeastParallel(deepest, fp.normal);
    if (other >= 0 && sinSqToNormal(vertexHull.points[other] - v, fp.normal) > kEdgeAlignSq &&
        clipSegmentByHullFace(q, faceHull, face, v, vertexHull.points[other], n, overlap, nullptr))
      return true;
  }
  return addContact(q, v, n, overlap);
}

// ---------------------------------------------------------------- capsule

bool collideConvexWithCapsule(CCollision& q, SConvexHull& h, const SCapsule& cap) {
  if (h.pointCount <= 0 || h.faceCount <= 0) return false;
  const CVector p0 = cap.base, p1 = cap.base + cap.axis;
  const float r = cap.radius;
  SSolidAxis best{CVector(0.0f, 0.0f, 0.0f), kStartOverlap, kAxisNone, -1, -1, -1, -1};
  float hMin, hMax, cMin, cMax, overlap;
  CVector normal;
  CVector d = (p0 + p1) * 0.5f - h.convexCentre;
  if (normalizeRobust(d) != 0.0f) {
    h.extent(d, &hMin, &hMax);
    capsuleInterval(cap, d, &cMin, &cMax);
    if (hMax - cMin < 0.0f) return false;
    best.overlap = hMax - cMin + kCapsuleCentreMargin;
  }
  if (!h.planesReady) h.makePlanes();
  for (int32_t f = 0; f < h.faceCount; ++f) {
    const SConvexFacePlane& fp = h.facePlanes[f];
    capsuleInterval(cap, fp.normal, &cMin, &cMax);
    overlap = fp.d - cMin;
    if (overlap < 0.0f) return false;
    if (overlap < best.overlap) {
      h.extent(fp.normal, &hMin, &hMax);
      if (cMax < hMin) return false;
      best = {-fp.normal, overlap, kAxisHullFace, f, -1, -1, -1};
    }
  }
  // Of the directions from the hull's edges and vertices to their closest
  // capsule points, the one between the nearest pair overlaps least (any
  // other direction's overlap is at least r minus that distance), so it
  // alone is tried, after the edges.
  float nearest = FLT_MAX;
  CVector nearestHull(0.0f, 0.0f, 0.0f), nearestAxis(0.0f, 0.0f, 0.0f);
  int32_t nearestA = -1, nearestB = -1;
  CVector axisDir = cap.axis;
  const bool hasAxis = normalizeRobust(axisDir) != 0.0f;
  // A hull edge: its distance to the capsule's segment, and the edge x the
  // capsule's axis when asked.
  auto tryEdge = [&](int32_t a, int32_t b, bool crossAxis) {
    const CVector& s = h.points[a];
    const CVector e = h.points[b] - s;
    float u = 0.0f, t = 0.0f;
    const float d2 = segmentSegmentDistanceSq(&s.x, &e.x, &p0.x, &cap.axis.x, &u, &t);
    if (d2 < nearest) {
      nearest = d2, nearestHull = s + e * u, nearestAxis = p0 + cap.axis * t;
      nearestA = a, nearestB = b;
    }
    CVector L;
    if (!hasAxis || !crossAxis || !edgeCrossAxis(e, axisDir, &L)) return true;
    h.extent(L, &hMin, &hMax);
    capsuleInterval(cap, L, &cMin, &cMax);
    if (!leastOverlap(L, hMin, hMax, cMin, cMax, &normal, &overlap)) return false;
    if (overlap < best.overlap) best = {normal, overlap, kAxisEdgePair, a, b, -1, -1};
    return true;
  };
  // The hull's real edges (its edge array keeps one per direction). The
  // edge x axis only matters where the edge's two faces lie on either side
  // of the axis: elsewhere that axis is no face of the shapes' difference.
  SEdgeArc arcs[kMaxArcs];
  int32_t arcCount = 0;
  if (edgeArcs(h, arcs, &arcCount)) {
    for (int32_t i = 0; i < arcCount; ++i) {
      const SEdgeArc& arc = arcs[i];
      if (!tryEdge(arc.a, arc.b, arc.n1.dot(axisDir) * arc.n2.dot(axisDir) < 0.0f)) return false;
    }
  } else {
    // Every side of every face loop once.
    for (int32_t f = 0; f < h.faceCount; ++f) {
      const int32_t count = h.faceVertexCount(f);
      const uint8_t* loop = h.face(f);
      for (int32_t i = 0; i < count; ++i)
        if (loop[i] < loop[(i + 1) % count] && !tryEdge(loop[i], loop[(i + 1) % count], true)) return false;
    }
  }
  // The edges end at the vertices, so the nearest pair covers both.
  CVector L = nearestAxis - nearestHull;
  const float ll = L.lengthSquared();
  if (nearestA >= 0 && ll > kMinFeatureDistanceSq) {
    L *= 1.0f / std::sqrt(ll);
    h.extent(L, &hMin, &hMax);
    capsuleInterval(cap, L, &cMin, &cMax);
    if (!leastOverlap(L, hMin, hMax, cMin, cMax, &normal, &overlap)) return false;
    if (overlap < best.overlap) best = {normal, overlap, kAxisFeature, nearestA, nearestB, -1, -1};
  }
  if (best.kind == kAxisNone) return false;
  const CVector n = best.normal;
  overlap = best.overlap;
  // Contacts lie on the hull's surface under the capsule point deepest
  // along n: that point (c + n r) moved back by the depth.
  auto atCapsule = [&](const CVector& c, float depth) { return addContact(q, c + n * (r - depth), n, depth); };

  // Edges and vertices: the touching hull feature is the vertex deepest
  // along -n or a side from it (the feature that gave the axis may lie far
  // off); the contact lies midway between the feature nearest the capsule's
  // segment and the capsule's surface there.
  if (best.kind == kAxisFeature || best.kind == kAxisEdgePair) {
    const int32_t deepest = h.nearestPoint(n, nullptr);
    const CVector& v = h.points[deepest];
    CVector onHull = v, onAxis = p0;
    float u = 0.0f, t = 0.0f;
    const CVector zero(0.0f, 0.0f, 0.0f);
    float nearest = segmentSegmentDistanceSq(&v.x, &zero.x, &p0.x, &cap.axis.x, &u, &t);
    onAxis = p0 + cap.axis * t;
    for (int32_t f = 0; f < h.faceCount; ++f) {
      const int32_t count = h.faceVertexCount(f);
      const uint8_t* loop = h.face(f);
      for (int32_t i = 0; i < count; ++i) {
        if (loop[i] != deepest) continue;
        const CVector e = h.points[loop[(i + 1) % count]] - v;
        const float d2 = segmentSegmentDistanceSq(&v.x, &e.x, &p0.x, &cap.axis.x, &u, &t);
        if (d2 < nearest) nearest = d2, onHull = v + e * u, onAxis = p0 + cap.axis * t;
      }
    }
    CVector out = onHull - onAxis;
    if (normalizeRobust(out) == 0.0f) out = n;
    return addContact(q, (onHull + onAxis + out * r) * 0.5f, n, overlap);
  }
  // A hull face: a capsule lying along it gives both ends of its part over
  // the face, otherwise the deeper end decides.
  const SConvexFacePlane& fp = h.facePlanes[best.hull];
  if (hasAxis && sinSqToNormal(cap.axis, fp.normal) > kEdgeAlignSq) {
    CVector a = p0, b = p1;
    if (clipSegmentToConvexFaceWithSlack(&a, &b, fp.normal, fp.vertexCount, h.face(best.hull), h.points)) {
      bool any = false;
      for (const CVector& c : {a, b}) {
        const float depth = fp.d - fp.normal.dot(c) + r;
        if (depth > 0.0f && atCapsule(c, depth < overlap ? depth : overlap)) any = true;
      }
      if (any) return true;
    }
  }
  return atCapsule(fp.normal.dot(p0) <= fp.normal.dot(p1) ? p0 : p1, overlap);
}
