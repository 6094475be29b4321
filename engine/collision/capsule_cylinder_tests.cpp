/*
 * Turns the overlap of a motionless capsule or cylinder with one triangle into contacts, all
 * handed over through addContact. The capsule path filters by height above the face, picks a body
 * test by the axis's tilt, and then tries both ends unless the body was reported apart. The
 * cylinder path asks for a penetration axis first and lets its kind and the cylinder's tilt choose
 * between edge, lying and standing contacts. The helpers that take an STriangleEdges read its edge
 * planes, so prepareTriangleEdges must have run on it. The results tell whether a contact was
 * added, not merely whether the shapes overlap.
 */
#include "collision/capsule_cylinder_tests.h"

#include <cmath>

#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/triangle_distance.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

// s weighs vertex1 and u weighs vertex2, leaving 1 - s - u for vertex0; (1, 0) therefore gives
// vertex1.
CVector barycentricPoint(const STriangle& t, float s, float u) {
  return t.vertex0 + (t.vertex1 - t.vertex0) * s + (t.vertex2 - t.vertex0) * u;
}

bool addContact(CCollision& q, const CVector& point, const CVector& normal, float depth, const STriangle& tri) {
  return addContactResultV(q, point, normal, depth, &tri, 0.0f, 0.0f, 0);
}

// Clips against the three side planes only, so the height over the face plays no part. The kept
// side is where the edge normal's dot product reaches the offset, and the loop stops once nothing
// is left.
void clipByTriangleEdges(SClipPolygon& poly, const STriangleEdges& te) {
  for (int32_t k = 0; k < 3 && poly.vertexCount != 0; ++k)
    clipPolygonToPlane(&poly, te.edgeNormals[k], te.edgeOffsets[k]);
}

// The barycentric position of the point at u along edge k.
void edgeBarycentric(int32_t edge, float u, float* s, float* t) {
  // Edge 1 runs from vertex1 to vertex2: u = 0.25 gives (0.75, 0.25), whose sum of 1 leaves
  // vertex0 no weight. Edge 2 runs back to vertex0, so t falls from 1 to 0.
  if (edge == 0) {
    *s = u, *t = 0.0f;
  } else if (edge == 1) {
    *s = 1.0f - u, *t = u;
  } else {
    *s = 0.0f, *t = 1.0f - u;
  }
}

SMeshTriangle meshTriangleOf(const STriangle& t) {
  SMeshTriangle m;
  // The assignment goes through the base type and fills only the STriangle part, so calcEdges must
  // follow before the copy is used.
  static_cast<STriangle&>(m) = t;
  m.calcEdges();
  return m;
}

}  // namespace

// ---------------------------------------------------------------- capsule

bool collideCapsuleWithTriangle(CCollision& q, const SCapsule& cap, const STriangle& tri) {
  const CVector n = tri.normal();
  const float rho = cap.radius;
  const float h0 = (cap.base - tri.vertex0).dot(n);
  const float h1 = h0 + cap.axis.dot(n);
  if (h0 > rho && h1 > rho) return false;
  // The face is one-sided, judged by the axis midpoint: end heights 2 and -1 average 0.5 and go
  // on, while 1 and -1 average 0 and are dropped.
  if ((h0 + h1) * 0.5f <= 0.0f) return false;
  // An axis parallel to the face has no single closest point, so that case clips the axis and can
  // give two contacts instead of one.
  const int32_t body = std::fabs(cap.axisDir.dot(n)) < kEps ? collideCapsuleBodyParallel(q, cap, tri)
                                                             : collideCapsuleBody(q, cap, tri);
  // Only the non-parallel test reports apart. kCapsuleBodyNone must not stop here, since an end
  // cap may still touch.
  if (body == kCapsuleBodyApart) return false;
  bool any = body == kCapsuleBodyContact;
  const CVector ends[2] = {cap.base, cap.base + cap.axis};
  for (const CVector& end : ends) {
    float s = 0.0f, t = 0.0f;
    const float d2 = pointTriangleDistanceSq(tri, end, &s, &t);
    if (collideCapsuleEndCap(q, end, rho, tri, d2, s, t)) any = true;
  }
  return any;
}

int32_t collideCapsuleBody(CCollision& q, const SCapsule& cap, const STriangle& tri) {
  const CVector n = tri.normal();
  const float rho = cap.radius;
  float s = 0.0f, t = 0.0f, u = 0.0f;
  const float d2 = segmentTriangleDistanceSq(tri, cap.base, cap.axis, &s, &t, &u);
  if (d2 > cap.radiusSq) return kCapsuleBodyApart;
  // A closest point at either end of the axis is left to the end caps, so the body does not report
  // it as well.
  if (std::fabs(u) <= kEps || std::fabs(u - 1.0f) <= kEps || !isFeatureExposed(tri, s, t)) return kCapsuleBodyNone;
  const CVector P = cap.base + cap.axis * u;
  const CVector Q = barycentricPoint(tri, s, t);
  const float dist = std::sqrt(d2 > 0.0f ? d2 : 0.0f);
  // Capping the distance at the radius keeps rounding from making the depth negative. Radius 0.5
  // and distance 0.3 give depth 0.2.
  const float k = rho < dist ? rho : dist;
  const float depth = rho - k;
  bool added;
  if (k > 0.01f) {
    CVector w = Q - P;
    const float len = normalizeRobust(w);
    // w points from the axis to the triangle, so a positive product with n means the axis point is
    // behind the face.
    if (w.dot(n) > 0.0f) return kCapsuleBodyApart;
    // Within 0.95 of the face normal the contact takes n itself; a more sideways one keeps its own
    // direction. A product of 0.8 keeps -w, 0.98 takes n. Distances up to 0.01 skip this, as so
    // short a difference gives no reliable direction.
    if (-w.dot(n) <= 0.95f && len > kEps) {
      added = addContact(q, Q, -w, depth, tri);
      return added ? kCapsuleBodyContact : kCapsuleBodyNone;
    }
  }
  // At the touched point: P - n k lies off the triangle when the closest
  // point is on an edge or vertex.
  added = addContact(q, Q, n, depth, tri);
  return added ? kCapsuleBodyContact : kCapsuleBodyNone;
}

int32_t collideCapsuleBodyParallel(CCollision& q, const SCapsule& cap, const STriangle& tri) {
  STriangleEdges te;
  te.triangle = tri;
  prepareTriangleEdges(te);
  SClipPolygon seg;
  seg.vertexCount = 2;
  seg.positions[0] = cap.base;
  seg.positions[1] = cap.base + cap.axis;
  clipByTriangleEdges(seg, te);
  // Nothing of the axis lies over the triangle, but the radius may still reach an edge from the
  // side.
  if (seg.vertexCount == 0) return collideParallelCapsuleBesideTriangle(q, cap, te);
  const CVector n = tri.normal();
  bool any = false;
  for (int32_t i = 0; i < seg.vertexCount; ++i) {
    const CVector& p = seg.positions[i];
    const float h = (p - tri.vertex0).dot(n);
    const float depth = cap.radius - h > 0.0f ? cap.radius - h : 0.0f;
    // Subtracting n * h drops the axis point onto the face plane, so the contact lies on the
    // triangle rather than on the capsule.
    if (addContact(q, p - n * h, n, depth, tri)) any = true;
  }
  return any ? kCapsuleBodyContact : kCapsuleBodyNone;
}

int32_t collideParallelCapsuleBesideTriangle(CCollision& q, const SCapsule& cap, const STriangleEdges& te) {
  const STriangle& tri = te.triangle;
  const CVector& x = cap.axisDir;
  const float span = 2.0f * cap.halfLength;
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    if ((tri.extraWord & (1u << k)) != 0) continue;
    const CVector& start = triangleVertex(tri, k);
    const CVector& end = triangleVertex(tri, (k + 1) % 3);
    // With the axis parallel to the face, an edge normal perpendicular to it means that the edge
    // runs along the axis. The contacts then come from the overlap of two intervals measured from
    // cap.base.
    if (std::fabs(te.edgeNormals[k].dot(x)) < kEps) {
      const float sigma0 = (start - cap.base).dot(x);
      const float sigma1 = (end - cap.base).dot(x);
      // Removing the part along x leaves the perpendicular from axis to edge; its length is the
      // gap and -w points to the capsule.
      CVector w = (start - cap.base) - x * sigma0;
      const float delta = normalizeRobust(w);
      const float depth = cap.radius - delta;
      const float lo = sigma0 < sigma1 ? sigma0 : sigma1;
      const float hi = sigma0 < sigma1 ? sigma1 : sigma0;
      if (lo < span && hi > 0.0f && depth > 0.0f) {
        // With span 4 and an edge covering -1 to 3, the contacts sit at 0 and 3 along the axis.
        // Subtracting sigma0 turns these into offsets from the edge's start.
        const float from = lo > 0.0f ? lo : 0.0f;
        const float to = hi < span ? hi : span;
        if (addContact(q, start + x * (from - sigma0), -w, depth, tri)) any = true;
        if (addContact(q, start + x * (to - sigma0), -w, depth, tri)) any = true;
      }
      continue;
    }
    const CVector edge = end - start;
    float uEdge = 0.0f, uCap = 0.0f;
    const float d2 = segmentSegmentDistanceSq(&start.x, &edge.x, &cap.base.x, &cap.axis.x, &uEdge, &uCap);
    if (!(d2 < cap.radiusSq)) continue;
    float s = 0.0f, t = 0.0f;
    edgeBarycentric(k, uEdge, &s, &t);
    // The closest axis point is treated as the centre of a sphere, so the end cap test serves for
    // the capsule's side too.
    if (collideCapsuleEndCap(q, cap.base + cap.axis * uCap, cap.radius, tri, d2, s, t)) any = true;
  }
  return any ? kCapsuleBodyContact : kCapsuleBodyNone;
}

bool collideCapsuleEndCap(CCollision& q, const CVector& P, float rho, const STriangle& tri, float d2, float s,
                          float t) {
  if (isEdgeOwnedByNeighbour(tri, s, t)) return false;
  const CVector n = tri.normal();
  const float h = (P - tri.vertex0).dot(n);
  // A centre above the face needs the triangle within its radius. One on or behind the face counts
  // only when its closest point is strictly inside the triangle, clear of the edges by kEps.
  if (h > 0.0f) {
    if (!(d2 <= rho * rho)) return false;
  } else if (!(s > kEps && t > kEps && 1.0f - s - t > kEps)) {
    return false;
  }
  const CVector Q = barycentricPoint(tri, s, t);
  CVector w = h > 0.0f ? Q - P : P - Q;
  float k = std::sqrt(d2 > 0.0f ? d2 : 0.0f);
  // Behind the face the distance counts as negative, so the depth exceeds the radius: radius 0.5
  // and 0.2 behind give 0.7. A negative k also skips the sideways branch, so the normal is n.
  if (h <= 0.0f) k = -k;
  if (h > 0.0f && k > rho) k = rho;
  const float depth = rho - k;
  if (k > 0.01f) {
    const float len = normalizeRobust(w);
    if (-w.dot(n) <= 0.95f && len > kEps) return addContact(q, Q, -w, depth, tri);
  }
  // At the touched point (for an end behind the face it is P - n k).
  return addContact(q, Q, n, depth, tri);
}

// ---------------------------------------------------------------- cylinder

bool collideCylinderWithTriangle(CCollision& q, const SCapsule& cyl, const STriangle& tri) {
  const CVector n = tri.normal();
  const float h = (cyl.base - tri.vertex0).dot(n);
  // One end centre above the plane is enough to go on; only when neither is does the triangle
  // count as facing away.
  if (h <= 0.0f && h + cyl.axis.dot(n) <= 0.0f) return false;
  const SMeshTriangle mesh = meshTriangleOf(tri);
  SCylinderTrianglePenetration pen;
  if (!findCylinderTrianglePenetration(&pen, mesh, cyl)) return false;
  if (pen.normal.lengthSquared() < 0.01f || pen.kind < 1 || pen.kind > 7) return false;
  STriangleEdges te;
  te.triangle = tri;
  const float along = cyl.axisDir.dot(n);
  const float q2 = along * along;
  switch (pen.kind) {
    case 2:
    case 3:
      // When no exposed edge gives a contact, kinds 2 and 3 fall through to the face contacts
      // after the switch, as kind 1 does directly.
      if (collideCylinderEdges(q, pen, cyl, tri)) return true;
      break;
    case 4:
    case 5:
    case 6: {
      const float c = pen.normal.dot(n);
      if (c <= 0.99f) {
        const float ac = std::fabs(c);
        // A clearly slanted axis gives one contact at pen.point: c = 0.5 does, while c = 0.05 goes
        // to the edges. The upper bound of 0.995 matters only for negative c, because positive
        // values above 0.99 have already left this branch.
        if (ac >= 0.1f && ac <= 0.995f) return addContact(q, pen.point, pen.normal, pen.depth, tri);
        return collideCylinderEdges(q, pen, cyl, tri);
      }
      prepareTriangleEdges(te);
      // q2 is the squared cosine of the tilt: above 0.95 the axis is within about 13 degrees of n,
      // below 0.01 within about 6 degrees of the face. Tilts in between add nothing here.
      if (q2 > 0.95f) return collideCylinderStanding(q, cyl, te);
      if (q2 < 0.01f) return collideCylinderLying(q, cyl, te);
      return false;
    }
    case 7: return collideCylinderEdges(q, pen, cyl, tri);
    default: break;
  }
  prepareTriangleEdges(te);
  return q2 <= 0.5f ? collideCylinderLying(q, cyl, te) : collideCylinderStanding(q, cyl, te);
}

bool collideCylinderLying(CCollision& q, const SCapsule& cyl, const STriangleEdges& te) {
  const STriangle& tri = te.triangle;
  const CVector n = tri.normal();
  const CVector& x = cyl.axisDir;
  const float along = x.dot(n);
  // Taking the axis part out of -n leaves the direction across the axis that points most steeply
  // at the face. Scaled by the radius, it moves the axis onto the lowest line of the side.
  CVector down = x * along - n;
  normalizeRobust(down);
  const CVector offset = down * cyl.radius;
  SClipPolygon line;
  line.vertexCount = 2;
  const CVector first = along >= 0.0f ? cyl.base : cyl.base + cyl.axis;
  const CVector second = along >= 0.0f ? cyl.base + cyl.axis : cyl.base;
  line.positions[0] = first + offset;
  line.positions[1] = second + offset;
  clipByTriangleEdges(line, te);
  const float plane = n.dot(tri.vertex0);
  bool any = false;
  for (int32_t i = 0; i < line.vertexCount; ++i) {
    const CVector& p = line.positions[i];
    // Positive below the plane. Clipped points still above it are skipped, and the others are
    // lifted onto the face by the same amount.
    const float depth = plane - n.dot(p);
    if (depth >= 0.0f && addContact(q, p + n * depth, n, depth, tri)) any = true;
  }
  return any;
}

bool collideCylinderStanding(CCollision& q, const SCapsule& cyl, const STriangleEdges& te) {
  const STriangle& tri = te.triangle;
  const CVector n = tri.normal();
  const CVector& x = cyl.axisDir;
  const float along = x.dot(n);
  const CVector centre = along >= 0.0f ? cyl.base : cyl.base + cyl.axis;
  CVector u, w;
  // u points to the lowest rim point. For an almost upright cylinder it would shrink to nearly
  // zero before normalising, so the stored side vectors are used instead.
  if (std::fabs(along) <= 0.99999523f) {
    u = x * along - n;
    normalizeRobust(u);
    w = x.crossProduct(u);
    normalizeRobust(w);
  } else {
    u = cyl.side1;
    w = cyl.side2;
  }
  const float plane = n.dot(tri.vertex0);
  if (n.dot(cyl.base + cyl.axis * 0.5f) <= plane) return false;
  const float rho = cyl.radius;
  // The cap's centre and three rim points 120 degrees apart, the first of them the lowest; -0.5
  // and 0.866 are that angle's cosine and sine.
  CVector points[4] = {centre, centre + u * rho, centre - u * (0.5f * rho) + w * (0.8660254f * rho),
                       centre - u * (0.5f * rho) - w * (0.8660254f * rho)};
  float depths[4];
  for (int32_t i = 0; i < 4; ++i) depths[i] = plane - n.dot(points[i]);
  // A cap that only dips at its lowest rim point: the two upper rim points
  // move to where the rim crosses the plane.
  if (depths[2] < 0.0f && depths[1] - depths[0] > kEps) {
    // Depth along the rim is depths[0] + (depths[1] - depths[0]) * cosine, solved here for zero.
    // Depths of -0.1 and 0.1 give cosine 0.5. From 0.9 on, the crossings crowd the lowest point,
    // so the upper points stay put and are skipped for their negative depth.
    const float cosine = -depths[0] / (depths[1] - depths[0]);
    if (cosine * cosine < 0.81f) {
      const float sine = std::sqrt(1.0f - cosine * cosine);
      points[2] = centre + (u * cosine + w * sine) * rho;
      points[3] = centre + (u * cosine - w * sine) * rho;
      depths[2] = depths[3] = 0.0f;
    }
  }
  bool any = false;
  for (int32_t i = 0; i < 4; ++i) {
    if (depths[i] < 0.0f) continue;
    bool inside = true;
    for (int32_t k = 0; k < 3 && inside; ++k) inside = te.edgeNormals[k].dot(points[i]) > te.edgeOffsets[k];
    if (inside && addContact(q, points[i] + n * depths[i], n, depths[i], tri)) any = true;
  }
  return any;
}

bool collideCylinderEdges(CCollision& q, const SCylinderTrianglePenetration& pen, const SCapsule& cyl,
                          const STriangle& tri) {
  float support = 0.0f, top = 0.0f;
  projectCylinder(cyl, pen.normal, &support, &top);
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    const CVector& start = triangleVertex(tri, k);
    const CVector vector = triangleVertex(tri, (k + 1) % 3) - start;
    float params[2];
    const int32_t count = clipSegmentToCylinder(start, vector, cyl, params);
    for (int32_t i = 0; i < count; ++i) {
      uint32_t feature = 1u << k;
      // The exact comparisons work because clipSegmentToCylinder clamps to exactly 0 and 1. An end
      // point then answers to its vertex flag instead of the edge flag; the end of edge 2 is
      // vertex 0.
      if (params[i] == 0.0f) feature = kTriangleVertex0 << k;
      if (params[i] == 1.0f) feature = kTriangleVertex0 << ((k + 1) % 3);
      if ((tri.extraWord & feature) == 0) continue;
      const CVector p = start + vector * params[i];
      // Measured from the cylinder's lowest extent along the normal and held between 0 and
      // pen.depth, so no edge point reports more than the axis itself allows.
      float depth = pen.normal.dot(p) - support;
      if (depth < 0.0f) depth = 0.0f;
      if (depth > pen.depth) depth = pen.depth;
      if (addContact(q, p, pen.normal, depth, tri)) any = true;
    }
  }
  return any;
}

int32_t clipSegmentToCylinder(const CVector& start, const CVector& vector, const SCapsule& cyl, float params[2]) {
  float t[2];
  const int32_t count = intersectLineCylinder(start, vector, cyl, t);
  if (count == 0) return 0;
  float lo = t[0], hi = t[0];
  if (count == 2) {
    lo = t[0] < t[1] ? t[0] : t[1];
    hi = t[0] < t[1] ? t[1] : t[0];
  }
  if (hi < 0.0f || lo > 1.0f) return 0;
  // Clamping turns crossings at -1 and 0.4 into 0 and 0.4, and a segment wholly inside into 0 and
  // 1.
  params[0] = lo < 0.0f ? 0.0f : (lo > 1.0f ? 1.0f : lo);
  if (count == 1) return 1;
  params[1] = hi > 1.0f ? 1.0f : hi;
  return 2;
}
