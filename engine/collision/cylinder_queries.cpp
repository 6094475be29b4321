/*
 * Answers line, triangle and circle queries by working in the cylinder's own axis and side
 * directions. The line queries reduce to a quadratic. The triangle query searches for a separating
 * direction: a tested direction can show a gap, which ends the search with false, or yield a depth
 * that offer keeps if it is the smallest so far. Its cheap tests run first, and the rim and edge
 * loop runs only when a cap is close enough to matter. The segment query takes candidate
 * parameters from a quartic and has pointCircleDistanceSq measure them.
 */
#include "collision/cylinder_queries.h"

#include <cfloat>
#include <cmath>

#include "collision/triangle_distance.h"
#include "dynamics/closest_points.h"
#include "dynamics/cylinder_geom.h"

namespace {

constexpr float kEps = kCollisionEpsilon;
constexpr float kAxisAlongNormal = 0.99999976f;

// Replaces the record only for a strictly smaller depth, so on a tie the earlier kind stays, and a
// NaN depth is refused. A null point leaves the previous one in place, so point has meaning only
// for the kinds that pass one.
void offer(SCylinderTrianglePenetration* r, int32_t kind, float depth, const CVector& normal,
           const CVector* point) {
  if (!(depth < r->depth)) return;
  r->kind = kind;
  r->depth = depth;
  r->normal = normal;
  if (point) r->point = *point;
}

}  // namespace

int32_t intersectLineCylinder(const CVector& O, const CVector& D, const SCapsule& cyl, float* out) {
  if (D.lengthSquared() <= kEps) return 0;
  const CVector X = cyl.base + cyl.axis * 0.5f;
  const float h = cyl.halfLength;
  const float r2 = cyl.radius * cyl.radius;
  const CVector delta = O - X;
  const float dA = D.dot(cyl.axisDir), d1 = D.dot(cyl.side1), d2 = D.dot(cyl.side2);
  const float z = delta.dot(cyl.axisDir), q1 = delta.dot(cyl.side1), q2 = delta.dot(cyl.side2);
  const float rho = q1 * q1 + q2 * q2;
  const float dd = d1 * d1 + d2 * d2;
  // The line runs along the axis and can't cross the side, so it meets both caps or neither. The
  // cap at +h is written first, so the two parameters aren't sorted.
  if (dd <= kEps) {
    if (rho > r2) return 0;
    out[0] = (h - z) / dA;
    out[1] = (-h - z) / dA;
    return 2;
  }
  const float c = rho - r2;
  const float b = -(q1 * d1 + q2 * d2);
  // The roots solve dd t^2 - 2 b t + c = 0. With radius 1, q1 = -3 and d1 = 2, b is 6, dd is 4, c
  // is 8 and Q is 4, so t is (6 - 2) / 4 = 1 and (6 + 2) / 4 = 2, at -1 and 1 along side1.
  const float Q = b * b - dd * c;
  if (std::fabs(dA) > kEps) {
    int32_t n = 0;
    const float tT = (h - z) / dA;
    const float tB = (-h - z) / dA;
    auto inCap = [&](float t) {
      const float a = q1 + t * d1, bb = q2 + t * d2;
      return a * a + bb * bb <= r2;
    };
    if (inCap(tT)) out[n++] = tT;
    if (inCap(tB)) out[n++] = tB;
    if (n == 2) return 2;
    if (Q < 0.0f) return 0;
    const float lo = tT < tB ? tT : tB;
    const float hi = tT < tB ? tB : tT;
    auto trySide = [&](float t) {
      if (t >= lo && t <= hi && std::fabs(z + t * dA) <= h) out[n++] = t;
    };
    if (Q > 0.0f) {
      const float s = std::sqrt(Q);
      trySide((b - s) / dd);
      // A cap hit may already be stored, so stopping at two here keeps the second root from
      // writing past out[1].
      if (n == 2) return 2;
      trySide((b + s) / dd);
    } else {
      trySide(b / dd);
    }
    return n;
  }
  if (std::fabs(z) > h || Q < 0.0f) return 0;
  if (Q > 0.0f) {
    const float s = std::sqrt(Q);
    out[0] = (b - s) / dd;
    out[1] = (b + s) / dd;
    return 2;
  }
  out[0] = b / dd;
  return 1;
}

bool intersectLineWithCylinder(const SCapsule& c, float extra, const CVector& origin, const CVector& m,
                               float* first, float* second) {
  if (!(c.halfLength > 1.1920929e-6f) || !(extra >= 0.0f)) return false;
  const CVector& x = c.axisDir;
  const CVector mPerp = m - x * x.dot(m);
  const float A = mPerp.lengthSquared();
  if (!(A > kEps)) return false;
  const CVector w = origin - c.base;
  const CVector wPerp = w - x * x.dot(w);
  const float B = mPerp.dot(wPerp);
  const float R = c.radius + extra;
  const float disc = 4.0f * (B * B - A * (wPerp.lengthSquared() - R * R));
  if (disc < 0.0f) return false;
  const float q = std::sqrt(disc);
  // A is positive, so r0 is the larger root. From 3 units off the axis, heading straight at it
  // with a unit direction and R = 1, A is 1, B is -3 and q is 2, giving 4 here and 2 for r1.
  const float r0 = (q - 2.0f * B) / (2.0f * A);
  if (q < kEps) {
    *first = r0;
    *second = -FLT_MAX;
    return true;
  }
  const float r1 = -(2.0f * B + q) / (2.0f * A);
  *first = r0 < r1 ? r0 : r1;
  *second = r0 < r1 ? r1 : r0;
  return true;
}

bool findCylinderTrianglePenetration(SCylinderTrianglePenetration* R, const SMeshTriangle& tri,
                                     const SCapsule& cyl) {
  const CVector n = tri.normal();
  const CVector& a = cyl.axisDir;
  const float h = cyl.halfLength;
  const float r = cyl.radius;
  const CVector X = cyl.base + cyl.axis * 0.5f;
  float c = n.dot(a);
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  const float d = n.dot(tri.vertex0);
  // Half the cylinder's extent along the normal: h when the normal lies along the axis, r when it
  // is square to it. Without the clamp above, rounding could push c past 1 and make the root NaN.
  const float ext = h * std::fabs(c) + r * std::sqrt(1.0f - c * c);
  const float lo = n.dot(X) - ext;
  const float hi = n.dot(X) + ext;
  if (d > hi || d < lo) return false;
  // Written before the remaining tests, so after a false result the record may hold a partial
  // answer. Only the side the normal faces is offered: the cylinder moves until its lowest point
  // reaches the plane.
  R->kind = 1;
  R->depth = d - lo;
  R->normal = n;

  if (std::fabs(c) < kAxisAlongNormal) {
    float tmin, tmax;
    projectTriangle(tri, a, &tmin, &tmax);
    const float ab = a.dot(cyl.base);
    if (tmin > ab + 2.0f * h || tmax < ab) return false;
    offer(R, 2, tmax - ab, a, nullptr);
    offer(R, 3, ab + 2.0f * h - tmin, -a, nullptr);
  }

  float u = 0.0f, v = 0.0f, t = 0.0f;
  const float s2 = segmentTriangleDistanceSq(tri, cyl.base, cyl.axis, &u, &v, &t);
  // Each point of the cylinder lies within r of the axis segment, so a triangle farther away than
  // that can't touch it.
  if (s2 > r * r || s2 < 0.0f) return false;
  if (s2 > 0.0001f) {
    const CVector Q = tri.vertex0 * (1.0f - u - v) + tri.vertex1 * u + tri.vertex2 * v;
    const CVector P = cyl.base + cyl.axis * t;
    CVector normal = P - Q;
    normalizeRobust(normal);
    offer(R, 5, r - std::sqrt(s2), normal, &Q);
  } else if (R->depth > r - 0.01f) {
    // The axis passes through the triangle or within 0.01 of it, so leaving sideways past an edge
    // costs at least about r - 0.01. The edges are tried only if the depth so far is larger.
    const CVector& A = cyl.axis;
    for (int32_t k = 0; k < 3; ++k) {
      const CVector& E = tri.edge(k);
      const CVector& Vk = tri.vertex(k);
      CVector m = A.crossProduct(E);
      const float mm = m.lengthSquared();
      if (mm < 0.0001f) continue;
      const float len = std::sqrt(mm);
      m = m * (1.0f / (c > 0.0f ? len : -len));
      const float depth = (X - Vk).dot(m) + r;
      const float G = E.lengthSquared() * A.lengthSquared() - A.dot(E) * A.dot(E);
      if (depth < R->depth && G > 0.0f) {
        const CVector q = Vk - X;
        const float lambda = (A.dot(q) * A.dot(E) - E.dot(q) * A.lengthSquared()) / G;
        const CVector p = Vk + E * lambda;
        offer(R, 6, depth, -m, &p);
      }
    }
  }

  // The last branch compares r with the distance from the axis point to the nearer cap. With h = 2
  // and t = 0.25 that is (1 - 0.5) * 2 = 1, a quarter of the full length 4.
  if (std::fabs(t) <= kEps) {
    t = 0.0f;
  } else if (std::fabs(1.0f - t) <= kEps) {
    t = 1.0f;
  } else if ((1.0f - std::fabs(1.0f - 2.0f * t)) * h >= r) {
    return true;  // the axis point is too far from either cap for a rim
  }
  if (std::fabs(c) >= kAxisAlongNormal) return true;

  for (int32_t k = 0; k < 3; ++k) {
    const CVector& Vk = tri.vertex(k);
    CVector e = tri.edge(k);
    const float L = normalizeRobust(e);
    CVector w = e.crossProduct(a);
    const float sigma2 = w.lengthSquared();
    if (sigma2 < 0.0001f) continue;
    normalizeRobust(w);
    const CVector f = w.crossProduct(e);
    if (sigma2 > 0.9999f) {
      float tMin, tMax, cMin, cMax;
      projectTriangle(tri, f, &tMin, &tMax);
      projectCylinder(cyl, f, &cMin, &cMax);
      const float d1 = cMax - tMin;
      if (d1 < 0.0f) return false;
      offer(R, 7, d1, -f, nullptr);
      const float d2 = tMax - cMin;
      if (d2 < 0.0f) return false;
      offer(R, 7, d2, f, nullptr);
      continue;
    }
    const CVector g = X - Vk;
    const float wg = w.dot(g);
    if (std::fabs(wg) > r) continue;
    const float phi = f.dot(g);
    const CVector O = phi >= 0.0f ? X - a * h : X + a * h;
    const float s = (O - Vk).dot(e);
    const float slack = r * std::sqrt(sigma2) + 0.01f;
    if (s < -slack || s > L + slack) continue;
    const float fa = std::fabs(f.dot(a));
    const float mu = h * fa - std::fabs(phi);
    if (mu > 0.0f && mu + fa * (std::fabs(wg) - r) > 0.0f) continue;
    const float z0 = a.dot(Vk - X);
    const float z1 = z0 + a.dot(tri.edge(k));
    if (z0 * z1 > 0.0f && std::fmin(std::fabs(z0), std::fabs(z1)) > h + 0.01f) continue;
    const int32_t m0 = mu > 0.01f ? 1 : 0;
    const int32_t m1 = mu < -0.01f ? 1 : 2;
    SEllipse ellipse;
    ellipse.major[0] = 1.0f, ellipse.major[1] = 0.0f;
    ellipse.minor[0] = 0.0f, ellipse.minor[1] = -1.0f;
    ellipse.a = r;
    // Seen along the edge, the cap circle is an ellipse: full radius along w, which is square to
    // the axis, and shortened along f by the cosine between edge and axis. The edge itself shrinks
    // to the point trace.
    ellipse.b = r * std::fabs(e.dot(a));
    const CVector rel = Vk - O;
    const float trace[2] = {rel.dot(w), rel.dot(f)};
    for (int32_t branch = m0; branch < m1; ++branch) {
      float g2[2];
      closestPointOnEllipse(trace, ellipse, branch, g2);
      const CVector N = w * g2[0] + f * g2[1];
      CVector inCap = cyl.side1 * N.dot(cyl.side1) + cyl.side2 * N.dot(cyl.side2);
      const float len = inCap.length();
      if (!(len > 0.0f)) continue;  // no part in the cap plane: no rim point
      inCap = inCap * (1.0f / len);
      const CVector rim = O + inCap * r;
      float tMin, tMax, cMin, cMax;
      projectTriangle(tri, N, &tMin, &tMax);
      projectCylinder(cyl, N, &cMin, &cMax);
      const float d1 = cMax - tMin;
      if (d1 < 0.0f) return false;
      offer(R, 4, d1, -N, &rim);
      const float d2 = tMax - cMin;
      if (d2 < 0.0f) return false;
      offer(R, 4, d2, N, &rim);
    }
  }
  return true;
}

float pointCircleDistanceSq(const CVector& K, const float* R, float radius, const CVector& P, CVector* closest) {
  const CVector a(R[1], R[5], R[9]);
  const CVector d = P - K;
  const float z = d.dot(a);
  const CVector inPlane = d - a * z;
  const float len2 = inPlane.lengthSquared();
  if (len2 <= kEps) {
    if (closest) closest->set(FLT_MAX, FLT_MAX, FLT_MAX);
    return radius * radius + z * z;
  }
  const CVector q = K + inPlane * (radius / std::sqrt(len2));
  if (closest) *closest = q;
  return (P - q).lengthSquared();
}

float segmentCircleDistanceSq(const CVector& K, const float* R, float radius, const CVector& S, const CVector& D,
                              CVector* circlePoint, float* param) {
  const CVector w = S - K;
  const CVector a(R[1], R[5], R[9]);
  const float Da = D.dot(a), wa = w.dot(a), wD = w.dot(D), DD = D.dot(D);
  const float e = wD - Da * wa;
  const float f = DD - Da * Da;
  const float g = w.dot(w) - wa * wa;
  const float H = wD * wD;
  const float k = DD * DD;
  const float m = 2.0f * wD * DD;
  const float n = 2.0f * e;
  const float r2 = radius * radius;
  // Setting the derivative of the distance to zero and squaring away the root gives (wD + DD t)^2
  // (g + 2 e t + f t^2) = r^2 (e + f t)^2; the powers of t are collected here.
  const float c0 = g * H - r2 * e * e;
  const float c1 = m * g + n * H - f * n * r2;
  const float c2 = H * f + n * m + g * k - r2 * f * f;
  const float c3 = m * f + n * k;
  const float c4 = k * f;
  float roots[4];
  int32_t count = 0;
  solveQuartic(roots, &count, c0, c1, c2, c3, c4, 1.1920929e-05f);
  float best = FLT_MAX;
  // Squaring adds roots that belong to the far side of the circle, so each candidate is measured
  // and the smallest kept. A root outside 0 to 1 is moved to the nearer end of the segment.
  for (int32_t i = 0; i < count; ++i) {
    float t = roots[i];
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    CVector q;
    const float d2 = pointCircleDistanceSq(K, R, radius, S + D * t, &q);
    if (d2 < best) {
      best = d2;
      if (param) *param = t;
      if (circlePoint) *circlePoint = q;
    }
  }
  return best;
}
