#include "dynamics/cylinder_geom.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "dynamics/closest_points.h"
#include "dynamics/colliders.h"
#include "dynamics/convex_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world_guard.h"

namespace {

// Sizes the constructor's stack arrays, so it must not be less than the largest cylinderSideCount
// result. It also equals kConvexMaxLoop and kConvexMaxDirectionEdges: a prism with 17 sides would
// be a fatal error in the convex builder.
constexpr int32_t kMaxSides = 16;

// R is stored as three rows of four floats, so a column is read with a step of 4.
inline void col(float* out, const float* R, int j) {
  out[0] = R[j];
  out[1] = R[4 + j];
  out[2] = R[8 + j];
}

// Squared distance from P to the circle (centre K, axis column 1 of R,
// radius r), with the closest circle point (three largest floats for a point
// on the axis, where every rim point is equally close).
float pointCircleDistanceSq(const float* K, const float* R, float r, const float* P,
                            float* closest) {
  float a[3];
  col(a, R, 1);
  const float d[3] = {P[0] - K[0], P[1] - K[1], P[2] - K[2]};
  const float z = rbDot3(d, a);
  // Removing the axial part z leaves the offset within the circle's plane, which is then scaled to
  // length r. With r = 2, the axis along y and P at (4, 3, 0) from the centre, dp is (4, 0, 0),
  // the rim point (2, 0, 0) and the result 4 + 9 = 13.
  const float dp[3] = {d[0] - z * a[0], d[1] - z * a[1], d[2] - z * a[2]};
  const float l2 = rbDot3(dp, dp);
  if (l2 <= kRbEpsilon) {
    closest[0] = closest[1] = closest[2] = FLT_MAX;
    return r * r + z * z;
  }
  const float k = r / std::sqrt(l2);
  float diff[3];
  for (int i = 0; i < 3; ++i) {
    closest[i] = K[i] + k * dp[i];
    diff[i] = P[i] - closest[i];
  }
  return rbDot3(diff, diff);
}

// Reverses n, so the stored normal points from the second geom towards the cylinder. The position
// is left for the caller to fill in.
void writeRecord(rbGeomContact* rec, const float* n, float depth) {
  rec->normal[0] = -n[0];
  rec->normal[1] = -n[1];
  rec->normal[2] = -n[2];
  rec->depth = depth;
  rec->material = 0;
}

}  // namespace

// Despite its name, g receives the unit outward normal of the ellipse at the closest point, not
// the point itself. That point is (A p1 / (t + A), B p2 / (t + B)) in the ellipse's axes, and
// dropping the factors A and B gives the gradient direction. The parameter t is a root of the
// quartic F, found by Newton steps; p is taken relative to the ellipse's centre.
void closestPointOnEllipse(const float* p, const SEllipse& el, int branch, float* g) {
  const float p1 = p[0] * el.major[0] + p[1] * el.major[1];
  const float p2 = p[0] * el.minor[0] + p[1] * el.minor[1];
  const float A = el.a * el.a, B = el.b * el.b;
  float t;
  if (branch == 0) {
    // Both starting values lie at or above the largest root of F. Inside the ellipse F(0) = A B (A
    // B - B p1^2 - A p2^2) is not negative, and outside, the distance of p times the longer
    // semi-axis is already past the root.
    const bool in = (A > 0.0f && B > 0.0f) && p1 * p1 / A + p2 * p2 / B <= 1.0f;
    t = in ? 0.0f : std::sqrt((p1 * p1 + p2 * p2) * (A > B ? A : B));
  } else {
    // Starts from the larger root of F'' / 2 = 6 t^2 + k t + c, an inflection point of F, or from
    // -(A + B) / 2 when F'' has no two real roots.
    const float k = 6.0f * (A + B);
    const float disc = k * k - 24.0f * (4.0f * A * B + A * A + B * B - A * p1 * p1 - B * p2 * p2);
    t = disc <= 0.0f ? -k / 12.0f : (std::sqrt(disc) - k) / 12.0f;
  }
  float step = 0.0f;
  for (int i = 0; i < 25; ++i) {
    const float ta = t + A, tb = t + B;
    const float F = tb * tb * ta * ta - tb * tb * A * p1 * p1 - ta * ta * B * p2 * p2;
    const float dF = 2.0f * tb * ta * ta + 2.0f * tb * tb * ta - 2.0f * tb * A * p1 * p1 -
                     2.0f * ta * B * p2 * p2;
    step = dF != 0.0f ? F / dF : 0.0f;
    t -= step;
    // At least five steps are taken before the tolerance, relative to |t| + 1, may end the loop. A
    // zero derivative gives a zero step and so ends it too.
    if (i >= 4 && std::fabs(step) <= (std::fabs(t) + 1.0f) * 4.7683716e-07f) break;
  }
  // The direction of p itself is the fallback when the iteration has not settled or a denominator
  // is too close to zero to divide by.
  float g1 = p1, g2 = p2;
  if (std::fabs(step) <= (std::fabs(t) + 1.0f) * 2.3841858e-06f && std::fabs(t + A) >= kRbEpsilon &&
      t + B >= kRbEpsilon) {
    g1 = p1 / (t + A);
    g2 = p2 / (t + B);
  }
  g[0] = g1 * el.major[0] + g2 * el.minor[0];
  g[1] = g1 * el.major[1] + g2 * el.minor[1];
  const float l = std::sqrt(g[0] * g[0] + g[1] * g[1]);
  // A p at the centre has no direction, so the x axis is returned to keep the result a unit
  // vector.
  if (l <= 5.877472e-39f) {
    g[0] = 1.0f;
    g[1] = 0.0f;
  } else {
    g[0] /= l;
    g[1] /= l;
  }
}

// Smallest squared distance from segment S + t D to the circle over the
// stationary points of the squared distance (the real roots of a quartic in
// t, each clamped to the segment); FLT_MAX and nothing written when the
// quartic has no real root.
float segmentRimDistanceSq(const float* K, const float* R, float r, const float* S,
                              const float* D, float* circlePoint, float* param) {
  float a[3];
  col(a, R, 1);
  const float w[3] = {S[0] - K[0], S[1] - K[1], S[2] - K[2]};
  const float wD = rbDot3(w, D), DD = rbDot3(D, D), Da = rbDot3(D, a), wa = rbDot3(w, a);
  // Along the segment the squared distance from the axis is g + 2 e t + f t^2. Setting the
  // derivative of the rim distance to zero and squaring away the root gives (wD + DD t)^2 (g + n t
  // + f t^2) = r^2 (e + f t)^2, whose coefficients go to solveQuartic from the constant term
  // upwards. Squaring also lets in roots that are not stationary points, so the loop below
  // measures the real distance at each.
  const float e = wD - Da * wa;
  const float f = DD - Da * Da;
  const float g = rbDot3(w, w) - wa * wa;
  const float H = wD * wD, k = DD * DD, m = 2.0f * wD * DD, n = 2.0f * e;
  const float r2 = r * r;
  float roots[4];
  int32_t count = 0;
  solveQuartic(roots, &count, g * H - r2 * e * e, m * g + n * H - f * n * r2,
               H * f + n * m + g * k - r2 * f * f, m * f + n * k, k * f, 1.1920929e-05f);
  float best = FLT_MAX;
  for (int32_t i = 0; i < count; ++i) {
    float t = roots[i];
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float P[3] = {S[0] + t * D[0], S[1] + t * D[1], S[2] + t * D[2]};
    float q[3];
    const float dist = pointCircleDistanceSq(K, R, r, P, q);
    if (dist < best) {
      best = dist;
      *param = t;
      circlePoint[0] = q[0];
      circlePoint[1] = q[1];
      circlePoint[2] = q[2];
    }
  }
  return best;
}

// Thresholds belong to the higher step: a radius of exactly 1 gives 6 sides. Counts are even and
// stop at 16, which the arrays in the constructor rely on.
int32_t cylinderSideCount(float r) {
  if (r < 1.0f) return 4;
  if (r < 2.0f) return 6;
  if (r < 4.0f) return 8;
  if (r < 6.0f) return 10;
  if (r < 8.0f) return 12;
  if (r < 16.0f) return 14;
  return 16;
}

rbxCylinder::rbxCylinder(rbxGeom* space, float r, float l)
    : rbxGeom(space, true), radius(r), length(l) {
  geomClass = kGeomClassCylinder;
  const int32_t n = cylinderSideCount(r);
  const float h = l * 0.5f;
  float vertices[2 * kMaxSides * 3];
  // A prism needs 2n side triangles and n - 2 for each cap, 4n - 4 in all, or 60 for 16 sides.
  uint16_t triangles[(4 * kMaxSides - 4) * 3];
  for (int32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
    const float x = r * std::sin(t), z = r * std::cos(t);
    // Top vertex i and bottom vertex n + i share x and z, and the triangles below depend on this
    // numbering. They are wound to face outwards, as the convex builder requires; the two caps
    // therefore run in opposite orders.
    float* top = vertices + 3 * i;
    float* bottom = vertices + 3 * (n + i);
    top[0] = bottom[0] = x;
    top[2] = bottom[2] = z;
    top[1] = h;
    bottom[1] = -h;
  }
  int32_t nt = 0;
  auto tri = [&](int32_t a, int32_t b, int32_t c) {
    triangles[3 * nt] = static_cast<uint16_t>(a);
    triangles[3 * nt + 1] = static_cast<uint16_t>(b);
    triangles[3 * nt + 2] = static_cast<uint16_t>(c);
    ++nt;
  };
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = (i + 1) % n;
    tri(i, i + n, j + n);
    tri(j + n, j, i);
  }
  for (int32_t k = 1; k <= n - 2; ++k) {
    tri(0, k, k + 1);
    tri(n, n + k + 1, n + k);
  }
  char message[128] = {};
  int32_t warning = 0;
  // The convex is put in no space, so the cylinder alone is responsible for destroying it.
  convexBody = rbCreateConvex(nullptr, vertices, 2 * n, triangles, nt, message, &warning);
}

rbxCylinder::~rbxCylinder() { rbGeomDestroy(convexBody); }

void rbxCylinder::computeAABB() {
  // A geom with an offset must have its final pose worked out first, since pos and R are read
  // below.
  if (offset) rbGeomComputePosr(this);
  for (int i = 0; i < 3; ++i) {
    // Adding the two radial terms bounds the box around the cylinder, not the cylinder itself. An
    // upright one turned 45 degrees about its axis gets 1.414 r in x instead of r: larger than
    // needed, never too small.
    const float e = radius * (std::fabs(R[4 * i]) + std::fabs(R[4 * i + 2])) +
                    0.5f * std::fabs(length * R[4 * i + 1]);
    aabb[2 * i] = pos[i] - e;
    aabb[2 * i + 1] = pos[i] + e;
  }
}

rbxGeom* rbCreateCylinder(rbxGeom* space, float radius, float length) {
  void* memory = ::operator new(sizeof(rbxCylinder), std::nothrow);
  if (!memory) return nullptr;
  return new (memory) rbxCylinder(space, radius, length);
}

void rbGeomCylinderGetParams(const rbxGeom* geom, float* radius, float* length,
                             rbxGeom** convexBody) {
  const auto* c = static_cast<const rbxCylinder*>(geom);
  *radius = c->radius;
  *length = c->length;
  if (convexBody) *convexBody = c->convexBody;
}

void rbGeomCylinderSetParams(rbxGeom* geom, float radius, float length) {
  rbGuardGeomChange(geom, __func__);
  auto* c = static_cast<rbxCylinder*>(geom);
  c->radius = radius;
  c->length = length;
}

// Returns the cylinder's furthest point along d, which need not be a unit vector. With h = 1, r =
// 2, no rotation and d = (3, 5, 4), the radial length is 5 and the point (1.2, 1, 1.6). A d
// without an axial part picks the lower cap, and one without a radial part gives the cap's centre.
void cylinderSupportPoint(const float* d, const float* R, const float* pos, float h, float r,
                          float* out) {
  float a[3], c0[3], c2[3];
  col(a, R, 1);
  col(c0, R, 0);
  col(c2, R, 2);
  const float s = rbDot3(d, a) > 0.0f ? h : -h;
  const float x = rbDot3(d, c0), z = rbDot3(d, c2);
  const float l = std::sqrt(x * x + z * z);
  for (int i = 0; i < 3; ++i) out[i] = pos[i] + s * a[i];
  if (l > 0.0f) {
    const float k = r / l;
    for (int i = 0; i < 3; ++i) out[i] += k * (x * c0[i] + z * c2[i]);
  }
}

// The half-width is the axial reach |da| h plus the radial reach. For a unit d of (0.6, 0.8, 0) on
// an unrotated cylinder with h = 1 and r = 2 it is 0.8 + 1.2 = 2. Rounding can push rad just below
// 0, hence the clamp before the root.
void cylinderProjectInterval(const float* pos, const float* R, float h, float r, const float* d,
                             float* min, float* max) {
  const float c = rbDot3(pos, d);
  const float da = rbDot14(d, R, 1);
  const float rad = rbDot3(d, d) - da * da;
  const float e = std::fabs(da) * h + std::sqrt(rad > 0.0f ? rad : 0.0f) * r;
  *min = c - e;
  *max = c + e;
}

bool addContactWithPoint(SContactCursor* cursor, const float* point, const float* n, float depth) {
  if (cursor->full()) return false;
  rbGeomContact* rec = cursor->next;
  rec->pos[0] = point[0];
  rec->pos[1] = point[1];
  rec->pos[2] = point[2];
  writeRecord(rec, n, depth);
  cursor->next = rbContactAt(rec, 1, cursor->stride);
  ++cursor->count;
  return true;
}

// Unlike addContactWithPoint this leaves rec->pos unwritten, so the caller has to set it on the
// record that was next before the call.
bool addContactNormalDepth(SContactCursor* cursor, const float* n, float depth) {
  if (cursor->full()) return false;
  writeRecord(cursor->next, n, depth);
  cursor->next = rbContactAt(cursor->next, 1, cursor->stride);
  ++cursor->count;
  return true;
}

// Keeps the side where the signed distances dp and dq are not negative, moving p in place to the
// crossing point. With dp = -1 and dq = 3, t is 0.25 and p moves a quarter of the way to q. False
// means nothing is left.
bool clipPointToPlane(float* p, const float* q, float dp, float dq) {
  if (dp >= 0.0f) return true;
  if (dq < 0.0f) return false;
  if (std::fabs(dq - dp) <= kRbEpsilon) return false;
  const float t = -dp / (dq - dp);
  for (int i = 0; i < 3; ++i) p[i] += (q[i] - p[i]) * t;
  return true;
}

bool clipSegmentToPlane(float* p, float* q, float dp, float dq) {
  // This test must come first: a segment lying in the plane, with both distances 0, is dropped
  // here and would be kept by the next line.
  if (dp <= 0.0f && dq <= 0.0f) return false;
  if (dp >= 0.0f && dq >= 0.0f) return true;
  if (std::fabs(dq - dp) <= kRbEpsilon) return true;
  const float t = -dp / (dq - dp);
  float x[3];
  for (int i = 0; i < 3; ++i) x[i] = p[i] + (q[i] - p[i]) * t;
  float* moved = dp < 0.0f ? p : q;
  for (int i = 0; i < 3; ++i) moved[i] = x[i];
  return true;
}

// Dividing by the largest component first keeps the squares from overflowing or vanishing. For (3,
// 0, -4) the ratios are 0.75 and 0, s is 1.25, v becomes (0.6, 0, -0.8) and 5 is returned. A zero
// vector stays zero and returns 0.
float normalizeWithLength(float* v) {
  const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  int big;
  if (ax < ay) big = az > ay ? 2 : 1;
  else big = az > ax ? 2 : 0;
  const float m = std::fabs(v[big]);
  if (m == 0.0f) {
    v[0] = v[1] = v[2] = 0.0f;
    return 0.0f;
  }
  const int i1 = big == 0 ? 1 : 0;
  const int i2 = big == 2 ? 1 : 2;
  const float q1 = v[i1] / m, q2 = v[i2] / m;
  const float s = std::sqrt(q1 * q1 + q2 * q2 + 1.0f);
  const float inv = 1.0f / s;
  v[big] = v[big] < 0.0f ? -inv : inv;
  v[i1] = q1 * inv;
  v[i2] = q2 * inv;
  return s * m;
}

int32_t rbCollideCylinderSphere(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                                int32_t stride) {
  const auto* cyl = static_cast<rbxCylinder*>(g1);
  const float h = cyl->length * 0.5f, r = cyl->radius;
  const float* s = g2->pos;
  const float rs = static_cast<rbxSphere*>(g2)->radius;
  float a[3];
  col(a, g1->R, 1);
  float d[3] = {s[0] - g1->pos[0], s[1] - g1->pos[1], s[2] - g1->pos[2]};
  const float t = rbDot3(d, a);
  // Gap along the cylinder's axis. The normal for this case is only filled in after the other
  // tests, once it is known to have won.
  const float S1 = std::fabs(t) - (rs + h);
  if (S1 > 0.0f) return 0;
  float best = S1;
  bool axial = true;
  float n[3];
  float v[3] = {d[0] - t * a[0], d[1] - t * a[1], d[2] - t * a[2]};
  rbNormalize3(v);
  const float b = rbDot3(v, d);
  const float S2 = std::fabs(b) - (rs + r);
  if (S2 > 0.0f) return 0;
  if (best < S2) {
    best = S2;
    axial = false;
    const float k = b >= 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i) n[i] = k * v[i];
  }
  bool rim = false;
  // Beyond both the cap plane and the side, the nearest feature is the rim, and the two gaps above
  // can miss a separation. With h = r = rs = 1 and the centre 1.8 out and 1.8 up, both are -0.2,
  // yet the rim is 1.131 away, so S3 = 0.131 and there is no contact.
  if (h < std::fabs(t) && r < std::fabs(b)) {
    float dn[3] = {d[0], d[1], d[2]};
    rbNormalize3(dn);
    float q[3];
    cylinderSupportPoint(dn, g1->R, g1->pos, h, r, q);
    float w[3] = {s[0] - q[0], s[1] - q[1], s[2] - q[2]};
    const float S3 = std::sqrt(rbDot3(w, w)) - rs;
    if (S3 > 0.0f) return 0;
    if (best < S3) {
      best = S3;
      rbNormalize3(w);
      for (int i = 0; i < 3; ++i) n[i] = w[i];
      rim = true;
    }
  }
  if (!rim && axial) {
    const float k = t >= 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i) n[i] = k * a[i];
  }
  SContactCursor cursor = {c, stride, 0, rbContactRoom(flags)};
  // The contact is the sphere's surface point that reaches furthest into the cylinder.
  const float p[3] = {s[0] - rs * n[0], s[1] - rs * n[1], s[2] - rs * n[2]};
  addContactWithPoint(&cursor, p, n, -best);
  return cursor.count;
}

int32_t rbCollideCylinderPlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                               int32_t stride) {
  const auto* cyl = static_cast<rbxCylinder*>(g1);
  const float h = cyl->length * 0.5f, r = cyl->radius;
  const float* N = static_cast<rbxPlane*>(g2)->p;
  const float* pos = g1->pos;
  float a[3], c0[3], c2[3];
  col(a, g1->R, 1);
  col(c0, g1->R, 0);
  col(c2, g1->R, 2);
  const float m0 = rbDot3(N, c0), m1 = rbDot3(N, a), m2 = rbDot3(N, c2);
  const float s = std::sqrt(m0 * m0 + m2 * m2);
  // With the axis along the plane's normal there is no radial direction; k = 0 then avoids the
  // division and puts the first point at the cap's centre.
  const float k = s > 0.0f ? 1.0f / s : 0.0f;
  const float x = r * m0 * k, z = r * m2 * k;
  const float hs = m1 > 0.0f ? h : -h;
  // Depth of the cylinder's lowest point. Upright with h = 1 and its centre 0.9 above the plane y
  // = 0, it is -0.9 + 1 = 0.1.
  const float depth = N[3] - rbDot3(N, pos) + r * s + hs * m1;
  if (depth < 0.0f) return 0;
  const float n[3] = {-N[0], -N[1], -N[2]};
  SContactCursor cursor = {c, stride, 0, rbContactRoom(flags)};
  float q[3];
  for (int i = 0; i < 3; ++i) q[i] = pos[i] - x * c0[i] - hs * a[i] - z * c2[i];
  addContactWithPoint(&cursor, q, n, depth);
  // An axis within 45 degrees of the plane counts as lying down: the second contact is at the
  // other end of the same side line, shallower by the height gained. Otherwise the rim point is
  // mirrored across the cap along c0 and then c2, and points above the plane are dropped.
  if (std::fabs(m1) <= 0.70710677f) {
    const float depth2 = depth - std::fabs(2.0f * m1 * hs);
    if (depth2 > 0.0f) {
      float p2[3];
      for (int i = 0; i < 3; ++i) p2[i] = q[i] + 2.0f * hs * a[i];
      addContactWithPoint(&cursor, p2, n, depth2);
    }
  } else {
    const float depth2 = depth - std::fabs(2.0f * m0 * x);
    if (depth2 > 0.0f) {
      float p2[3];
      for (int i = 0; i < 3; ++i) p2[i] = q[i] + 2.0f * x * c0[i];
      addContactWithPoint(&cursor, p2, n, depth2);
    }
    const float depth3 = depth - std::fabs(2.0f * m2 * z);
    if (depth3 > 0.0f) {
      float p3[3];
      for (int i = 0; i < 3; ++i) p3[i] = q[i] + 2.0f * z * c2[i];
      addContactWithPoint(&cursor, p3, n, depth3);
    }
  }
  return cursor.count;
}

int32_t rbCollideCylinderCapsule(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                                 int32_t stride) {
  const auto* cyl = static_cast<rbxCylinder*>(g1);
  const auto* cap = static_cast<rbxCapsule*>(g2);
  const float h = cyl->length * 0.5f, r = cyl->radius;
  const float hk = cap->length * 0.5f, rk = cap->radius;
  const float* cp = g1->pos;
  const float* pk = g2->pos;
  float a[3], c0[3], c2[3], k[3], k0[3], k1[3];
  col(a, g1->R, 1);
  col(c0, g1->R, 0);
  col(c2, g1->R, 2);
  col(k, g2->R, 2);
  col(k0, g2->R, 0);
  col(k1, g2->R, 1);
  const float d[3] = {pk[0] - cp[0], pk[1] - cp[1], pk[2] - cp[2]};
  float best, n[3];
  int type = 0;

  const float t = rbDot3(d, a);
  best = std::fabs(t) - (hk * std::fabs(rbDot3(k, a)) + h + rk);
  if (best > 0.0f) return 0;
  for (int i = 0; i < 3; ++i) n[i] = t >= 0.0f ? a[i] : -a[i];

  // Records a direction if its gap beats the best so far; ties keep the earlier one. False means
  // the shapes are apart, and the collider must return 0. The kind stored here later decides how
  // the contact point is built.
  auto offer = [&](float S, const float* dir, int kind) -> bool {
    if (S > 0.0f) return false;
    if (S > best) {
      best = S;
      type = kind;
      n[0] = dir[0];
      n[1] = dir[1];
      n[2] = dir[2];
    }
    return true;
  };

  float top[3], bottom[3], ks[3], ke[3];
  for (int i = 0; i < 3; ++i) {
    top[i] = cp[i] + h * a[i];
    bottom[i] = cp[i] - h * a[i];
    ks[i] = pk[i] + hk * k[i];
    ke[i] = pk[i] - hk * k[i];
  }
  float u = 0.0f, w = 0.0f;
  segmentEndsDistanceSq(top, bottom, ks, ke, &u, &w);
  // True when the closest point on the cylinder's axis is strictly between the caps. The rim tests
  // are then skipped.
  const bool interior = u > 0.0f && u < 1.0f;
  float P[3], Q[3], e[3], m[3];
  for (int i = 0; i < 3; ++i) {
    P[i] = top[i] - 2.0f * h * u * a[i];
    Q[i] = ks[i] - 2.0f * hk * w * k[i];
    e[i] = Q[i] - P[i];
    m[i] = e[i];
  }
  // m runs from the cylinder's axis to the capsule's between their closest points.
  rbNormalize3(m);
  {
    const float centre = rbDot3(m, pk);
    const float half = hk * std::fabs(rbDot3(m, k)) + rk;
    float cmin, cmax;
    cylinderProjectInterval(cp, g1->R, h, r, m, &cmin, &cmax);
    if (cmax < centre - half || centre + half < cmin) return 0;
    if (!offer(centre - half - cmax, m, 2)) return 0;
  }
  {
    float v[3];
    const float e0 = rbDot3(e, c0), e2 = rbDot3(e, c2);
    for (int i = 0; i < 3; ++i) v[i] = c0[i] * e0 + c2[i] * e2;
    rbNormalize3(v);
    const float S = std::fabs(rbDot3(v, d)) - (hk * std::fabs(rbDot3(v, k)) + r + rk);
    if (!offer(S, v, 3)) return 0;
  }
  {
    float cc = std::fabs(rbDot3(a, k));
    if (cc > 1.0f) cc = 1.0f;
    // With nearly parallel axes, the direction across the capsule is the same as the one across
    // the cylinder, which has just been tested. The clamp above keeps rounding from making the
    // root's argument negative.
    if (std::sqrt(1.0f - cc * cc) > 1.1920929e-06f) {
      float v[3];
      const float e0 = rbDot3(e, k0), e1 = rbDot3(e, k1);
      for (int i = 0; i < 3; ++i) v[i] = -e0 * k0[i] - e1 * k1[i];
      rbNormalize3(v);
      const float vc0 = rbDot3(v, c0), vc2 = rbDot3(v, c2);
      const float S = std::fabs(rbDot3(d, v)) -
                      (std::sqrt(vc0 * vc0 + vc2 * vc2) * r + rk + std::fabs(rbDot3(v, a)) * h);
      const float nv[3] = {-v[0], -v[1], -v[2]};
      if (!offer(S, nv, 4)) return 0;
    }
  }
  float Qp[3] = {};
  if (!interior) {
    // Uses the cap on the capsule's side. The segment starts at ke, so wp = 1 is the end ks.
    const float* O = rbDot3(m, a) > 0.0f ? top : bottom;
    const float D[3] = {2.0f * hk * k[0], 2.0f * hk * k[1], 2.0f * hk * k[2]};
    float q[3], wp = 0.0f;
    const float dist = segmentRimDistanceSq(O, g1->R, r, ke, D, q, &wp);
    // FLT_MAX means that q and wp were never written, so both rim directions are skipped.
    if (dist < FLT_MAX) {
      float v[3];
      for (int i = 0; i < 3; ++i) {
        Qp[i] = ke[i] + wp * D[i];
        v[i] = Qp[i] - q[i];
      }
      rbNormalize3(v);
      float vc0 = rbDot3(v, c0), vc2 = rbDot3(v, c2);
      const float S6 = std::fabs(rbDot3(d, v)) -
                       (std::fabs(rbDot3(v, a)) * h + std::sqrt(vc0 * vc0 + vc2 * vc2) * r +
                        std::fabs(rbDot3(v, k)) * hk + rk);
      if (!offer(S6, v, 6)) return 0;
      float vp[3];
      const float v0 = rbDot3(v, k0), v1 = rbDot3(v, k1);
      // The second rim direction is the first with its part along the capsule's axis removed, so
      // the capsule's half-length drops out of S7.
      for (int i = 0; i < 3; ++i) vp[i] = k0[i] * v0 + k1[i] * v1;
      rbNormalize3(vp);
      vc0 = rbDot3(vp, c0);
      vc2 = rbDot3(vp, c2);
      const float S7 = std::fabs(rbDot3(d, vp)) -
                       (rk + std::fabs(rbDot3(vp, a)) * h + std::sqrt(vc0 * vc0 + vc2 * vc2) * r);
      if (!offer(S7, vp, 7)) return 0;
    }
  }
  float p[3];
  switch (type) {
    case 6:
    case 7:
      for (int i = 0; i < 3; ++i) p[i] = Qp[i] - rk * n[i];
      break;
    case 4:
      for (int i = 0; i < 3; ++i) p[i] = Q[i] - rk * n[i];
      break;
    case 2:
      // From an end of the axis, P + r n would leave the cylinder whenever n
      // has an axial part; the cylinder's point furthest along n is its
      // contact point in every case.
      if (!interior) {
        cylinderSupportPoint(n, g1->R, cp, h, r, p);
        break;
      }
      [[fallthrough]];
    case 3:
      for (int i = 0; i < 3; ++i) p[i] = P[i] + r * n[i];
      break;
    default: {
      // Picks the capsule end lying furthest against n, the one deepest in the cylinder's cap.
      const float hs = rbDot3(n, k) > 0.0f ? -hk : hk;
      for (int i = 0; i < 3; ++i) p[i] = pk[i] - rk * n[i] + hs * k[i];
    }
  }
  SContactCursor cursor = {c, stride, 0, rbContactRoom(flags)};
  addContactWithPoint(&cursor, p, n, -best);
  return cursor.count;
}
