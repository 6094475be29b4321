/*
 * Finds contacts of a still or moving sphere and records them in the query passed in. A moving
 * sphere enters by collideSweptSphereWithTriangle, which culls and hands on to
 * sweepSphereAgainstTriangle; that tries the face first, then edges as zero-radius capsules, then
 * flagged vertices as points. The edge and vertex helpers read the query's currentTriangle, so it
 * is set before those calls and cleared on the way out. A swept hit calls calcBounds before
 * newHit, and the range checks of later features use the lowered limit.
 */
#include "collision/sphere_tests.h"

#include <cfloat>
#include <cmath>

#include "collision/collision_query.h"
#include "collision/contact_result.h"
#include "collision/triangle_distance.h"
#include "collision/cylinder_queries.h"
#include "collision/triangle_features.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kEps = kCollisionEpsilon;
// Relative squared offset beyond which a centre's projection counts as off
// the triangle.
constexpr float kProjectionOffTriangleSq = 1e-5f;
constexpr CVector kUp{0.0f, 0.0f, 1.0f};

// Midpoints of the edges V0->V1, V1->V2, V2->V0 in (s, t).
constexpr float kEdgeMidS[3] = {0.5f, 0.5f, 0.0f};
constexpr float kEdgeMidT[3] = {0.0f, 0.5f, 0.5f};

CVector barycentricPoint(const STriangle& t, float s, float u) {
  return t.vertex0 + (t.vertex1 - t.vertex0) * s + (t.vertex2 - t.vertex0) * u;
}

// Which feature flag a closest point at (s, t) stands on, compared exactly
// (the distance routine clamps to exact 0 and 1 on features); 0 inside.
uint32_t classifyFeature(float s, float t) {
  // Vertices are tested before edges because a vertex also meets an edge's condition. On the edge
  // V1->V2 the parameters come as 1 - w and w, whose sum can round below 1, hence the tolerance;
  // (0.5, 0.5) gives kTriangleEdge12.
  if (s == 0.0f) {
    if (t == 0.0f) return kTriangleVertex0;
    if (t == 1.0f) return kTriangleVertex2;
    return kTriangleEdge20;
  }
  if (s == 1.0f) return kTriangleVertex1;
  if (t == 0.0f) return kTriangleEdge01;
  if (s + t > 0.9999881f) return kTriangleEdge12;
  return 0;
}

}  // namespace

bool collideSphereWithTriangle(CCollision& q, const SSphere& sphere, const STriangle& tri) {
  const CVector& c = sphere.centre;
  const float r = sphere.radius;
  const CVector n = tri.normal();
  const float h = (c - tri.vertex0).dot(n);
  if (!(h > 0.0f && h <= r)) return false;
  float s = 0.0f, t = 0.0f;
  const float d2 = pointTriangleDistanceSq(tri, c, &s, &t);
  // A degenerate triangle comes back as a huge negative distance, so the sign has to be checked
  // before the square root.
  if (d2 > sphere.radiusSq || d2 < 0.0f) return false;
  const float depth = r - std::sqrt(d2);
  const CVector closest = barycentricPoint(tri, s, t);
  CVector w = c - closest;
  // Closer than 0.01 the offset is too short to give a steady direction, and the face normal is
  // used.
  if (w.lengthSquared() > 0.0001f) {
    normalizeRobust(w);
    const uint32_t feature = classifyFeature(s, t);
    const bool ownNormal = feature == 0 || (tri.extraWord & feature) != 0;
    // 0.95 is the cosine of about 18 degrees; a direction tilted further than that from the face
    // normal becomes the contact normal, if ownNormal allows it.
    if (w.dot(n) <= 0.95f) {
      if (ownNormal) return addContactResultV(q, closest, w, depth, &tri, 0.0f, 1.0f, 0);
    } else if (feature != 0 && ownNormal) {
      // Nearly straight above an exposed border or crease: the face normal,
      // but at the touched point; the centre's projection would lie off the
      // triangle, where no surface is.
      return addContactResultV(q, closest, n, depth, &tri, 0.0f, 1.0f, 0);
    }
    // An unexposed feature whose centre projects off this triangle: the
    // neighbour the projection falls on reports the contact. A projection
    // on the shared border is reported by both and merges into one.
    if (!ownNormal && d2 - h * h > kProjectionOffTriangleSq * sphere.radiusSq) return false;
  }
  return addContactResultV(q, c - n * h, n, depth, &tri, 0.0f, 1.0f, 0);
}

bool collideSweptSphereWithTriangle(CCollision& q, const SSphere& sphere, const STriangle& tri) {
  if (q.rejectsTriangle(tri)) return false;
  const CVector n = tri.normal();
  const float k = n.dot(q.motionDir);
  // Taking away the part along the motion leaves the sideways part of the normal; the smaller it
  // is, the more squarely the motion meets the face.
  if (q.collisionClass == kCollisionClassFloor && !((n - q.motionDir * k).lengthSquared() < q.scale)) return false;
  if (!(k < 0.0f)) return false;
  return sweepSphereAgainstTriangle(q, sphere, tri, k * q.motionLength);
}

bool sweepSphereAgainstTriangle(CCollision& q, const SSphere& sphere, const STriangle& tri, float v) {
  const CVector& c = sphere.centre;
  const float r = sphere.radius;
  const CVector n = tri.normal();
  const CVector& m = q.motion;
  const float h = (c - tri.vertex0).dot(n);
  if (h < 0.0f) return false;
  if (h > r && v > kEps) return false;
  // Time at which the centre stands one radius above the plane: r 1, h 3, v -4 gives 0.5. A sphere
  // that already reaches the plane gets a negative time when approaching: r 1, h 0.5, v -2 gives
  // -0.25.
  const float tPlane = (r - h) / v;
  const bool overlapKind = q.kind == kQuerySweptSphereWithOverlap;
  if (!(tPlane < q.limit) || tPlane > 1.0f) return overlapKind && collideSphereWithTriangle(q, sphere, tri);

  // Edge normals and lengths are computed on first use.
  CVector edgeNormals[3];
  float edgeLengths[3] = {-1.0f, -1.0f, -1.0f};
  auto edge = [&](int32_t k) {
    if (edgeLengths[k] < 0.0f) edgeLengths[k] = triangleEdgeNormal(edgeNormals[k], tri, k);
  };
  auto edgeExposed = [&](int32_t k) { return (tri.extraWord & (1u << k)) != 0; };

  if (tPlane > q.minParameter) {
    const CVector P = c + m * tPlane - n * r;
    bool inside = true;
    for (int32_t k = 0; k < 3 && inside; ++k) {
      edge(k);
      const float sigma = edgeNormals[k].dot(P - triangleVertex(tri, k));
      if (sigma >= -kEps) {
        // On the line of an unexposed edge that the neighbour owns, the neighbour reports the hit,
        // so this triangle gives up instead of adding a duplicate.
        if (sigma <= kEps && !edgeExposed(k) && isEdgeOwnedByNeighbour(tri, kEdgeMidS[k], kEdgeMidT[k]))
          return false;
      } else {
        // Beyond an unexposed edge and still heading outward, the triangle is given up without
        // trying its edges and vertices.
        if (!edgeExposed(k) && edgeNormals[k].dot(m) < 0.0f) return false;
        inside = false;
      }
    }
    if (inside) {
      q.calcBounds(tPlane);
      SCollisionResult* hit = q.newHit();
      hit->point = P;
      hit->normal = n;
      if (overlapKind) {
        // Depth is the travel left after the touch, measured along the normal: n . m of -4 at
        // tPlane 0.5 leaves 2.
        hit->depth = tPlane < 1.0f ? std::fabs(n.dot(m)) * (1.0f - tPlane) : 0.0f;
        hit->intervalStart = tPlane;
        hit->intervalEnd = FLT_MAX;
      }
      setHitTriangle(hit, &tri);
      return true;
    }
  }

  q.currentTriangle = &tri;
  const CVector end = c + m;
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    if (!edgeExposed(k) && isEdgeOwnedByNeighbour(tri, kEdgeMidS[k], kEdgeMidT[k])) continue;
    edge(k);
    if (edgeLengths[k] <= kEps) continue;
    const CVector& start = triangleVertex(tri, k);
    const float sigma0 = edgeNormals[k].dot(c - start);
    const float sigma1 = edgeNormals[k].dot(end - start);
    if (sigma0 < -r && sigma1 < -r) {
      // The whole path stays more than a radius outside this edge's line.
      q.currentTriangle = nullptr;
      return any;
    }
    if (sigma0 < kEps || sigma1 < kEps) {
      if (sweepSphereAgainstSegment(q, sphere, start, triangleVertex(tri, (k + 1) % 3), 0.0f)) any = true;
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    if ((tri.extraWord & (kTriangleVertex0 << k)) == 0) continue;
    if (sweepSphereAgainstPoint(q, sphere, triangleVertex(tri, k), 0.0f)) any = true;
  }
  q.currentTriangle = nullptr;
  if (any) return true;
  // Here the plane was already reached when the allowed range began, so the overlap kind asks the
  // static test for a contact.
  if (overlapKind && !(tPlane > q.minParameter)) return collideSphereWithTriangle(q, sphere, tri);
  return false;
}

bool sweepSphereAgainstPoint(CCollision& q, const SSphere& sphere, const CVector& p, float extra) {
  const CVector& c = sphere.centre;
  const float R = sphere.radius + extra;
  const CVector w = p - c;
  const float ww = w.lengthSquared();
  float t = 0.0f;
  if (R * R <= ww) {
    const float b = w.dot(q.motionDir);
    if (b < kEps || q.motionLengthSq < kEps) return false;
    // ww - b * b is the squared miss distance. With R 5 and p 10 ahead and 3 aside, delta is 25 +
    // 100 - 109 = 16 and s is 10 - 4 = 6; a motion of length 12 then gives t 0.5.
    const float delta = R * R + b * b - ww;
    if (delta <= 0.0f) return false;
    const float s = b - std::sqrt(delta);
    if (!(q.minParameter * q.motionLength < s && s <= q.motionLength && s < q.limit * q.motionLength))
      return false;
    t = s / q.motionLength;
  }
  q.calcBounds(t);
  SCollisionResult* hit = q.newHit();
  const CVector u = c + q.motion * t - p;
  const float ul = u.length();
  if (ul >= 0.00001f) {
    hit->normal = u * (1.0f / ul);
    hit->point = p + hit->normal * extra;
    hit->depth = 1.0f - t >= 0.0f ? (1.0f - t) * -q.motion.dot(hit->normal) : 0.0f;
  } else if (q.motionLength > kEps) {
    hit->normal = -q.motionDir;
    hit->point = p - q.motionDir * extra;
    hit->depth = extra + q.motionLength;
  } else {
    hit->normal = kUp;
    hit->point = p - kUp * extra;
    hit->depth = extra;
  }
  hit->intervalStart = t;
  hit->intervalEnd = FLT_MAX;
  setHitTriangle(hit, q.currentTriangle);
  return true;
}

bool sweepSphereAgainstSegment(CCollision& q, const SSphere& sphere, const CVector& start, const CVector& end,
                               float extra) {
  SCapsule body;
  // The body test leaves out the round ends, so a caller that needs them tests the end points
  // itself, as the triangle sweep does with its flagged vertices.
  buildCapsule(body, start, end, extra);
  return sweepSphereAgainstCapsuleBody(q, sphere, body);
}

bool sweepSphereAgainstCapsuleBody(CCollision& q, const SSphere& sphere, const SCapsule& cap) {
  const float r = sphere.radius;
  if (!(r + cap.radius > kEps) || !(cap.halfLength > kEps)) return false;
  float t0 = 0.0f, t1 = 0.0f;
  if (!intersectLineWithCylinder(cap, r, sphere.centre, q.motion, &t0, &t1)) return false;
  if (t0 < 0.0f && t1 < 0.0f) return false;
  // When t0 lies before the allowed range the other crossing is tried; if the sphere is leaving
  // the body there, the sign check on the normal below rejects it.
  const float t = t0 < q.minParameter ? t1 : t0;
  if (!(t <= 1.0f && t < q.limit && t >= q.minParameter)) return false;
  const CVector k = sphere.centre + q.motion * t;
  const CVector w = k - cap.base;
  const float h = w.dot(cap.axisDir);
  if (h < 0.0f || h > 2.0f * cap.halfLength) return false;
  CVector normal = w - cap.axisDir * h;
  normalizeRobust(normal);
  if (!(q.motion.dot(normal) < 0.0f)) return false;
  q.calcBounds(t);
  SCollisionResult* hit = q.newHit();
  hit->point = k - normal * r;
  hit->normal = normal;
  hit->depth = (1.0f - t > 0.0f ? 1.0f - t : 0.0f) * -q.motion.dot(normal);
  hit->intervalStart = t;
  hit->intervalEnd = FLT_MAX;
  setHitTriangle(hit, q.currentTriangle);
  return true;
}

bool collideSphereWithPoint(CCollision& q, const SSphere& sphere, const CVector& p, float extra) {
  const float R = sphere.radius + extra;
  const CVector w = sphere.centre - p;
  const float ww = w.lengthSquared();
  if (R * R < ww) return false;
  const float len = std::sqrt(ww);
  SCollisionResult* hit = q.newHit();
  // A centre exactly on the point has no direction of its own.
  hit->normal = len > 0.0f ? w * (1.0f / len) : kUp;
  hit->point = p + hit->normal * extra;
  hit->depth = R - len;
  return true;
}

bool collideSphereWithSegment(CCollision& q, const SSphere& sphere, const CVector& a, const CVector& b,
                              float extra) {
  const float R = sphere.radius + extra;
  const CVector d = b - a;
  float u = 0.0f;
  const float d2 = pointSegmentDistanceSq(&a.x, &d.x, &sphere.centre.x, &u);
  if (!(d2 >= 0.0f && d2 <= R * R)) return false;
  const CVector toSegment = a + d * u - sphere.centre;
  const float len = toSegment.length();
  SCollisionResult* hit = q.newHit();
  hit->normal = len > 0.0f ? toSegment * (1.0f / len) : kUp;
  // The normal points outward from the centre here, so the contact point sits on the sphere's own
  // surface, unlike in the point test.
  hit->point = sphere.centre + hit->normal * sphere.radius;
  hit->depth = R - len;
  return true;
}
