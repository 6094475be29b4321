/*
 * Finds when a capsule carried along q.motion meets a triangle, a segment or a sphere, with time
 * as a fraction of that motion. Both triangle entry points share one routine, which discards
 * triangles the motion does not approach or that lie outside the query's bounds, then tries edges,
 * vertices and, if asked, the face. During that routine q.currentTriangle names the triangle that
 * the point and segment tests attach to their hits. Those two tests solve for a time, check it
 * against the query's range, and only then check that the contact lies within the finite lengths.
 */
#include "collision/capsule_sweep.h"

#include <cfloat>
#include <cmath>

#include "collision/collision_query.h"
#include "collision/cylinder_queries.h"
#include "collision/sphere_tests.h"
#include "collision/triangle_features.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

// Every exposed edge and vertex is tried: the query's limit already keeps
// only nearer hits, and a vertex can be met before an edge that is found
// first.
bool sweepEdgesAndVertices(CCollision& q, const SCapsule& cap, const STriangle& tri, const int32_t outcodes[3]) {
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    if ((tri.extraWord & (1u << k)) == 0) continue;
    const int32_t next = (k + 1) % 3;
    // A shared outcode bit puts both ends beyond the same side of the bounds, so the edge cannot
    // enter them. A single vertex needs a code of 0.
    if ((outcodes[k] & outcodes[next]) != 0) continue;
    if (sweepCapsuleAgainstSegment(q, cap, triangleVertex(tri, k), triangleVertex(tri, next), 0.0f)) any = true;
  }
  for (int32_t k = 0; k < 3; ++k) {
    if ((tri.extraWord & (kTriangleVertex0 << k)) == 0 || outcodes[k] != 0) continue;
    SSphere point;
    buildSphere(point, triangleVertex(tri, k), 0.0f);
    if (sweepCapsuleAgainstPoint(q, cap, point)) any = true;
  }
  return any;
}

bool sweptCapsuleTriangle(CCollision& q, const SCapsule& cap, const STriangle& tri, bool withFace) {
  const CVector n = tri.normal();
  const float v = n.dot(q.motion);
  // Written as a negation so that a NaN is rejected along with motion parallel to or away from the
  // face.
  if (!(v < 0.0f)) return false;
  const int32_t outcodes[3] = {q.bounds.outcode(tri.vertex0), q.bounds.outcode(tri.vertex1),
                               q.bounds.outcode(tri.vertex2)};
  if ((outcodes[0] & outcodes[1] & outcodes[2]) != 0) return false;
  q.currentTriangle = &tri;
  bool any = sweepEdgesAndVertices(q, cap, tri, outcodes);
  if (withFace) {
    SSphere end;
    buildSphere(end, cap.base, cap.radius);
    if (sweepSphereAgainstTriangle(q, end, tri, v)) any = true;
    buildSphere(end, cap.base + cap.axis, cap.radius);
    if (sweepSphereAgainstTriangle(q, end, tri, v)) any = true;
  }
  // Cleared so that a later direct call to the point or segment test does not attach this triangle
  // to its hit.
  q.currentTriangle = nullptr;
  return any;
}

}  // namespace

bool collideSweptCapsuleWithTriangle(CCollision& q, const SCapsule& cap, const STriangle& tri) {
  return sweptCapsuleTriangle(q, cap, tri, true);
}

bool collideSweptCapsuleWithTriangleEdges(CCollision& q, const SCapsule& cap, const STriangle& tri) {
  return sweptCapsuleTriangle(q, cap, tri, false);
}

bool sweepCapsuleAgainstPoint(CCollision& q, const SCapsule& cap, const SSphere& sphere) {
  const float rho = cap.radius;
  if (!(rho + sphere.radius > kEps) || !(cap.halfLength > kEps)) return false;
  float t0 = 0.0f, t1 = 0.0f;
  // Seen from the capsule the sphere moves against the motion.
  if (!intersectLineWithCylinder(cap, sphere.radius, sphere.centre, -q.motion, &t0, &t1)) return false;
  if (t0 < 0.0f && t1 < 0.0f) return false;
  // If t0 comes before minParameter, t1 is tried. When that is the moment of leaving, the motion
  // points along the normal and the direction check below rejects it.
  const float t = t0 < q.minParameter ? t1 : t0;
  if (!(t <= 1.0f && t < q.limit && t >= q.minParameter)) return false;
  const CVector start = cap.base + q.motion * t;
  const float h = (sphere.centre - start).dot(cap.axisDir);
  // Beyond either end of the axis the rounded cap would be touched, not the body.
  if (h < 0.0f || h > 2.0f * cap.halfLength) return false;
  const CVector k = start + cap.axisDir * h;
  CVector normal = k - sphere.centre;
  normalizeRobust(normal);
  if (!(q.motionDir.dot(normal) < 0.0f)) return false;
  q.calcBounds(t);
  SCollisionResult* hit = q.newHit();
  hit->point = k - normal * rho;
  hit->normal = normal;
  // The motion left after the hit, measured against the normal: t = 0.75 of a head-on motion of
  // length 4 gives depth 1.
  hit->depth = (1.0f - t > 0.0f ? 1.0f - t : 0.0f) * q.motionLength * -q.motionDir.dot(normal);
  hit->intervalStart = t;
  hit->intervalEnd = FLT_MAX;
  setHitTriangle(hit, q.currentTriangle);
  return true;
}

bool sweepCapsuleAgainstSegment(CCollision& q, const SCapsule& cap, const CVector& p, const CVector& pEnd,
                                float extra) {
  const float R = cap.radius + extra;
  const CVector e = p - pEnd;
  const CVector g = cap.axis.crossProduct(e);
  const float gg = g.lengthSquared();
  // A segment parallel to the axis has no unique common perpendicular, so it yields no hit here.
  if (gg < 0.000001f) return false;
  // Separation of the two lines along their common perpendicular, linear in
  // the sweep parameter: f0 + f1 t.
  const float inv = 1.0f / std::sqrt(gg);
  const float f0 = (cap.base - pEnd).dot(g) * inv;
  const float f1 = q.motion.dot(g) * inv;
  const float alpha = f1 * f1;
  const float beta = 2.0f * f0 * f1;
  const float gamma = f0 * f0 - R * R;
  // The motion does not change the gap between the lines, so there is no moment of first touch to
  // solve for.
  if (alpha < 0.000001f) return false;
  const float disc = beta * beta - 4.0f * alpha * gamma;
  if (disc < 0.0f) return false;
  // The smaller root is the first time the gap equals R. With f0 = 3, f1 = -4 and R = 1, alpha is
  // 16, beta -24 and gamma 8, giving t = 0.5, where the gap is 3 - 2 = 1.
  const float t = (-beta - std::sqrt(disc)) / (2.0f * alpha);
  if (!(t <= 1.0f && t < q.limit && t >= q.minParameter)) return false;
  // Closest points of the two lines at that time.
  const CVector a = cap.base + q.motion * t;
  const CVector w0 = a - pEnd;
  const float AA = cap.axis.dot(cap.axis), AE = cap.axis.dot(e), EE = e.dot(e);
  const float AW = cap.axis.dot(w0), EW = e.dot(w0);
  const float den = AA * EE - AE * AE;
  if (!(den > 0.0f)) return false;
  const float u = (AE * EW - EE * AW) / den;  // along the capsule's axis
  const float s = (AA * EW - AE * AW) / den;  // along the segment, from its end
  // The quadratic treats both lines as endless; a touch past either one's ends is not a hit of
  // this pair.
  if (u < 0.0f || u > 1.0f || s < 0.0f || s > 1.0f) return false;
  const CVector onAxis = a + cap.axis * u;
  const CVector onSegment = pEnd + e * s;
  CVector normal = onAxis - onSegment;
  normalizeRobust(normal);
  q.calcBounds(t);
  SCollisionResult* hit = q.newHit();
  hit->normal = normal;
  hit->point = onSegment + normal * extra;
  hit->depth = (1.0f - t > 0.0f ? 1.0f - t : 0.0f) * -normal.dot(q.motion);
  setHitTriangle(hit, q.currentTriangle);
  return true;
}
