#include "dynamics/closest_points.h"

#include <algorithm>
#include <utility>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "dynamics/geom.h"
#include "dynamics/rbx_math.h"

namespace {

constexpr float kEps = kRbEpsilon;

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline void sub3(float* out, const float* a, const float* b) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

inline void madd3(float* out, const float* a, float s, const float* d) {
  out[0] = a[0] + s * d[0];
  out[1] = a[1] + s * d[1];
  out[2] = a[2] + s * d[2];
}

// |S1 + t D1 - S0 - s D0|^2.
float pairDistanceSq(const float* S0, const float* D0, const float* S1, const float* D1, float s,
                     float t) {
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = S1[i] + t * D1[i] - S0[i] - s * D0[i];
  return rbDot3(d, d);
}

// The minimum of the convex quadratic |S1 + t D1 - S0 - s D0|^2 (a = D0.D0,
// b = D0.D1, c = D1.D1, e = D0.(S1 - S0), f = D1.(S1 - S0)) over the edges of
// the unit square: each edge is a one-dimensional clamp.
void bestOnEdges(const float* S0, const float* D0, const float* S1, const float* D1, float a,
                 float b, float c, float e, float f, float* s, float* t) {
  float best = FLT_MAX;
  auto tryPair = [&](float ss, float tt) {
    const float dist = pairDistanceSq(S0, D0, S1, D1, ss, tt);
    if (dist < best) {
      best = dist;
      *s = ss;
      *t = tt;
    }
  };
  for (float ss : {0.0f, 1.0f}) tryPair(ss, c > 0.0f ? clamp01((b * ss - f) / c) : 0.0f);
  for (float tt : {0.0f, 1.0f}) tryPair(a > 0.0f ? clamp01((e + b * tt) / a) : 0.0f, tt);
}

// The closest pair of parameters: the free minimum when it lies in the unit
// square, else the best edge minimum (the constrained minimum of a convex
// quadratic lies on the boundary).
void closestParameters(const float* S0, const float* D0, const float* S1, const float* D1,
                       float* s, float* t) {
  const float a = rbDot3(D0, D0), b = rbDot3(D0, D1), c = rbDot3(D1, D1);
  float w[3];
  sub3(w, S1, S0);
  const float e = rbDot3(D0, w), f = rbDot3(D1, w);
  const float det = a * c - b * b;
  if (det > kEps * a * c && det > 0.0f) {
    *s = (c * e - b * f) / det;
    *t = (b * e - a * f) / det;
    if (*s >= 0.0f && *s <= 1.0f && *t >= 0.0f && *t <= 1.0f) return;
  }
  bestOnEdges(S0, D0, S1, D1, a, b, c, e, f, s, t);
}

float cubeRoot(float v) { return v < 0.0f ? -std::pow(-v, 1.0f / 3.0f) : std::pow(v, 1.0f / 3.0f); }

}  // namespace

int32_t sphereSphereContact(const float* c1, float r1, const float* c2, float r2,
                            rbGeomContact* contact) {
  float d3[3];
  sub3(d3, c1, c2);
  const float d = std::sqrt(rbDot3(d3, d3));
  if (d > r1 + r2) return 0;
  if (d <= 0.0f) {
    contact->pos[0] = c1[0];
    contact->pos[1] = c1[1];
    contact->pos[2] = c1[2];
    contact->normal[0] = 1.0f;
    contact->normal[1] = 0.0f;
    contact->normal[2] = 0.0f;
    contact->depth = r1 + r2;
    return 1;
  }
  const float inv = 1.0f / d;
  for (int i = 0; i < 3; ++i) contact->normal[i] = d3[i] * inv;
  const float k = (r2 - r1 - d) * 0.5f;
  for (int i = 0; i < 3; ++i) contact->pos[i] = c1[i] + contact->normal[i] * k;
  contact->depth = r1 + r2 - d;
  return 1;
}

void closestApproachOfLines(const float* pa, const float* ua, const float* pb, const float* ub,
                            float* alpha, float* beta) {
  float p[3];
  sub3(p, pb, pa);
  const float k = rbDot3(ua, ub);
  const float q1 = rbDot3(ua, p);
  const float q2 = -rbDot3(ub, p);
  const float d = 1.0f - k * k;
  if (d <= 0.0001f) {
    *alpha = 0.0f;
    *beta = 0.0f;
    return;
  }
  const float inv = 1.0f / d;
  *alpha = (q1 + k * q2) * inv;
  *beta = (k * q1 + q2) * inv;
}

void closestSegmentPoints(const float* a1, const float* a2, const float* b1, const float* b2,
                          float* onA, float* onB) {
  // The distance is a convex function of (s, t) on the unit square, so the
  // first candidate at which it cannot decrease into the square is the
  // minimum. The candidates are tried end points first, then an end point
  // against the other segment's interior, then the interior pair; when
  // several give the same distance (overlapping parallel segments) the first
  // in this order is the answer, and contact points are taken from it.
  float u[3], v[3];
  sub3(u, a2, a1);
  sub3(v, b2, b1);
  const float uu = rbDot3(u, u), vv = rbDot3(v, v);
  auto done = [&](const float* pa, const float* pb) {
    for (int i = 0; i < 3; ++i) {
      onA[i] = pa[i];
      onB[i] = pb[i];
    }
  };
  // Moving along a from its end ea (sa = +1 at a1, -1 at a2) does not bring
  // it closer to q.
  auto aStays = [&](const float* ea, float sa, const float* q) {
    float d[3];
    sub3(d, ea, q);
    return sa * rbDot3(d, u) >= 0.0f;
  };
  auto bStays = [&](const float* eb, float sb, const float* p) {
    float d[3];
    sub3(d, eb, p);
    return sb * rbDot3(d, v) >= 0.0f;
  };
  const float* aEnds[2] = {a1, a2};
  const float* bEnds[2] = {b1, b2};
  const float sign[2] = {1.0f, -1.0f};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      if (aStays(aEnds[i], sign[i], bEnds[j]) && bStays(bEnds[j], sign[j], aEnds[i]))
        return done(aEnds[i], bEnds[j]);
  // An end of b against the interior of a.
  if (uu > 0.0f) {
    for (int j = 0; j < 2; ++j) {
      float w[3], p[3];
      sub3(w, bEnds[j], a1);
      const float s = rbDot3(w, u) / uu;
      if (s <= 0.0f || s >= 1.0f) continue;
      madd3(p, a1, s, u);
      if (bStays(bEnds[j], sign[j], p)) return done(p, bEnds[j]);
    }
  }
  // An end of a against the interior of b.
  if (vv > 0.0f) {
    for (int i = 0; i < 2; ++i) {
      float w[3], q[3];
      sub3(w, aEnds[i], b1);
      const float t = rbDot3(w, v) / vv;
      if (t <= 0.0f || t >= 1.0f) continue;
      madd3(q, b1, t, v);
      if (aStays(aEnds[i], sign[i], q)) return done(aEnds[i], q);
    }
  }
  // Interior against interior.
  const float uv = rbDot3(u, v);
  const float det = uu * vv - uv * uv;
  if (det <= 0.0f) return done(a1, b1);
  float w[3];
  sub3(w, b1, a1);
  const float e = rbDot3(u, w), f = rbDot3(v, w);
  const float s = clamp01((vv * e - uv * f) / det);
  const float t = clamp01((uv * e - uu * f) / det);
  madd3(onA, a1, s, u);
  madd3(onB, b1, t, v);
}

void closestSegmentBoxPoints(const float* p1, const float* p2, const float* centre,
                             const float* R, const float* sides, float* onSegment, float* inBox) {
  float rel[3], delta[3], s[3], d[3], h[3], sign[3];
  sub3(rel, p1, centre);
  sub3(delta, p2, p1);
  rbMultiply1_331(s, R, rel);
  rbMultiply1_331(d, R, delta);
  for (int i = 0; i < 3; ++i) {
    h[i] = sides[i] * 0.5f;
    sign[i] = 1.0f;
    if (d[i] < 0.0f) {
      sign[i] = -1.0f;
      s[i] = -s[i];
      d[i] = -d[i];
    }
  }
  // Breakpoints of the piecewise quadratic |p(t) - box|^2 in (0, 1).
  float bp[6];
  int nb = 0;
  for (int i = 0; i < 3; ++i) {
    if (d[i] <= 0.0f) continue;
    const float lo = (-h[i] - s[i]) / d[i];
    const float hi = (h[i] - s[i]) / d[i];
    if (lo > 0.0f && lo < 1.0f) bp[nb++] = lo;
    if (hi > 0.0f && hi < 1.0f) bp[nb++] = hi;
  }
  for (int i = 1; i < nb; ++i)
    for (int j = i; j > 0 && bp[j] < bp[j - 1]; --j) std::swap(bp[j], bp[j - 1]);
  float t = 1.0f;
  float t0 = 0.0f;
  for (int k = 0; k <= nb; ++k) {
    const float t1 = k < nb ? bp[k] : 1.0f;
    // Active axes on (t0, t1): those whose coordinate lies outside the slab at
    // the interval's middle. Derivative / 2 = sum d_i (p_i(t) - bound_i).
    const float tm = 0.5f * (t0 + t1);
    float g0 = 0.0f, g1 = 0.0f;  // derivative / 2 = g0 + g1 t
    for (int i = 0; i < 3; ++i) {
      const float p = s[i] + tm * d[i];
      float bound;
      if (p < -h[i]) bound = -h[i];
      else if (p > h[i]) bound = h[i];
      else continue;
      g0 += d[i] * (s[i] - bound);
      g1 += d[i] * d[i];
    }
    if (g0 + g1 * t0 >= 0.0f) {
      t = t0;
      break;
    }
    if (g1 > 0.0f) {
      const float tz = -g0 / g1;
      if (tz < t1) {
        t = tz;
        break;
      }
    }
    t0 = t1;
  }
  madd3(onSegment, p1, t, delta);
  float q[3];
  for (int i = 0; i < 3; ++i) {
    float v = s[i] + t * d[i];
    v = std::clamp(v, -h[i], h[i]);
    q[i] = v * sign[i];
  }
  rbMultiply0_331(inBox, R, q);
  for (int i = 0; i < 3; ++i) inBox[i] += centre[i];
}

float segmentEndsDistanceSq(const float* p0, const float* p1, const float* q0, const float* q1,
                            float* sOut, float* tOut) {
  float u[3], v[3], w[3];
  sub3(u, p1, p0);
  sub3(v, q1, q0);
  sub3(w, p0, q0);
  const float a = rbDot3(u, u);
  const float c = rbDot3(v, v);
  const float b = -rbDot3(u, v);
  const float d = rbDot3(u, w);
  const float det = a * c - b * b;
  float s, t;
  if (a < kEps || c < kEps) {
    // A segment of (nearly) no length: the parallel rules below would pair
    // the far end of a point with the other segment's start; the closest
    // pair is the point's projection.
    closestParameters(p0, u, q0, v, &s, &t);
  } else if (std::fabs(det) < kEps) {
    if (b <= 0.0f) {
      if (-d >= a) {
        s = 1.0f;
        t = 0.0f;
      } else if (d <= 0.0f) {
        s = a > 0.0f ? -d / a : 0.0f;
        t = 0.0f;
      } else {
        s = 0.0f;
        t = -b > d ? -d / b : 1.0f;
      }
    } else {
      if (d >= 0.0f) {
        s = 0.0f;
        t = 0.0f;
      } else if (-d <= a) {
        s = -d / a;
        t = 0.0f;
      } else {
        s = 1.0f;
        t = -(d + a) < b ? -(d + a) / b : 1.0f;
      }
    }
  } else {
    closestParameters(p0, u, q0, v, &s, &t);
  }
  if (sOut) *sOut = s;
  if (tOut) *tOut = t;
  float diff[3];
  for (int i = 0; i < 3; ++i) diff[i] = p0[i] + s * u[i] - q0[i] - t * v[i];
  return std::fabs(rbDot3(diff, diff));
}

float segmentSegmentDistanceSq(const float* S0, const float* D0, const float* S1,
                               const float* D1, float* sOut, float* tOut) {
  const float a = rbDot3(D0, D0), b = rbDot3(D0, D1), c = rbDot3(D1, D1);
  float w[3];
  sub3(w, S1, S0);
  const float e = rbDot3(D0, w), f = rbDot3(D1, w);
  const float det = a * c - b * b;
  float s = 0.0f, t = 0.0f;
  if (det <= kEps * a * c) {
    float best = FLT_MAX;
    auto tryPair = [&](float ss, float tt) {
      const float dist = pairDistanceSq(S0, D0, S1, D1, ss, tt);
      if (dist < best) {
        best = dist;
        s = ss;
        t = tt;
      }
    };
    if (b >= 0.0f) {
      if (f <= -c || e < 0.0f) tryPair(0.0f, 1.0f);
      if (a < e || b < f) tryPair(1.0f, 0.0f);
    } else {
      if (c < b - f || a - b < e) tryPair(1.0f, 1.0f);
      if (e < 0.0f || f > 0.0f) tryPair(0.0f, 0.0f);
    }
    if (-c <= f && f <= 0.0f) tryPair(0.0f, c > 0.0f ? -f / c : 0.0f);
    if (f <= b && b <= f + c) tryPair(1.0f, c > 0.0f ? (b - f) / c : 0.0f);
    if (0.0f <= e && e <= a) tryPair(a > 0.0f ? e / a : 0.0f, 0.0f);
    if (-b <= e && e <= a - b) tryPair(a > 0.0f ? (e + b) / a : 0.0f, 1.0f);
    if (best == FLT_MAX) tryPair(0.0f, 0.0f);
  } else {
    closestParameters(S0, D0, S1, D1, &s, &t);
  }
  if (sOut) *sOut = s;
  if (tOut) *tOut = t;
  return pairDistanceSq(S0, D0, S1, D1, s, t);
}

bool segmentsWithinDistance(const float* S0, const float* D0, const float* S1, const float* D1,
                            float thresholdSq) {
  float w[3];
  sub3(w, S1, S0);
  if (rbDot3(w, w) < thresholdSq) return true;
  return segmentSegmentDistanceSq(S0, D0, S1, D1, nullptr, nullptr) < thresholdSq;
}

float pointSegmentDistanceSq(const float* S, const float* D, const float* P, float* tOut) {
  float w[3];
  sub3(w, P, S);
  const float u = rbDot3(w, D);
  const float dd = rbDot3(D, D);
  float t;
  if (u <= 0.0f) t = 0.0f;
  else if (dd <= u) t = 1.0f;
  else t = u / dd;
  if (tOut) *tOut = t;
  float diff[3];
  for (int i = 0; i < 3; ++i) diff[i] = w[i] - t * D[i];
  return rbDot3(diff, diff);
}

int32_t lineSphereIntersections(const float* O, const float* d, const float* Q, float r,
                                float* t) {
  float w[3];
  sub3(w, O, Q);
  const float a = rbDot3(d, d);
  const float b = rbDot3(w, d);
  const float k = rbDot3(w, w) - r * r;
  const float disc = b * b - a * k;
  if (disc < 0.0f) return 0;
  if (disc == 0.0f) {
    t[0] = -b / a;
    return 1;
  }
  const float sq = std::sqrt(disc);
  if (std::fabs(k) <= std::fabs(a)) {
    t[0] = (-b - sq) / a;
    t[1] = (sq - b) / a;
  } else if (b < 0.0f) {
    t[0] = k / (sq - b);
    t[1] = k / (a * t[0]);
  } else {
    t[1] = -k / (b + sq);
    t[0] = k / (a * t[1]);
  }
  return 2;
}

void solveQuadratic(float* roots, int32_t* count, float c0, float c1, float c2, float tolerance) {
  *count = 0;
  if (std::fabs(c2) <= tolerance) {
    if (std::fabs(c1) < tolerance) return;
    roots[0] = -c0 / c1;
    *count = 1;
    return;
  }
  float disc = c1 * c1 - 4.0f * c2 * c0;
  if (std::fabs(disc) <= kEps) disc = 0.0f;
  if (disc < 0.0f) return;
  if (disc == 0.0f) {
    roots[0] = -c1 / (2.0f * c2);
    *count = 1;
    return;
  }
  const float sq = std::sqrt(disc);
  roots[0] = (-c1 - sq) / (2.0f * c2);
  roots[1] = (sq - c1) / (2.0f * c2);
  *count = 2;
}

void solveCubic(float* roots, int32_t* count, float c0, float c1, float c2, float c3,
                float tolerance) {
  if (std::fabs(c3) <= tolerance) {
    solveQuadratic(roots, count, c0, c1, c2, tolerance);
    return;
  }
  float a = c2, b = c1, c = c0;
  const float inv = 1.0f / c3;
  if (inv != 1.0f) {
    a *= inv;
    b *= inv;
    c *= inv;
  }
  const float p = b - a * a / 3.0f;
  const float q = (2.0f * a * a * a - 9.0f * a * b) / 27.0f + c;
  float D = (q * 0.5f) * (q * 0.5f) + p * p * p / 27.0f;
  if (std::fabs(D) <= kEps) D = 0.0f;
  const float a3 = a / 3.0f;
  if (D == 0.0f) {
    const float u = -cubeRoot(q * 0.5f);
    roots[0] = 2.0f * u - a3;
    roots[1] = -u - a3;
    roots[2] = -u - a3;
    *count = 3;
  } else if (D > 0.0f) {
    const float sq = std::sqrt(D);
    roots[0] = cubeRoot(sq - q * 0.5f) + cubeRoot(-q * 0.5f - sq) - a3;
    *count = 1;
  } else {
    const float r = std::sqrt(-p / 3.0f);
    const float phi = std::atan2(std::sqrt(-D), -q * 0.5f) / 3.0f;
    const float cp = std::cos(phi), sp = std::sin(phi);
    const float root3 = 1.7320508f;
    roots[0] = 2.0f * r * cp - a3;
    roots[1] = -r * (cp + root3 * sp) - a3;
    roots[2] = -r * (cp - root3 * sp) - a3;
    *count = 3;
  }
}

bool solveQuartic(float* roots, int32_t* count, float c0, float c1, float c2, float c3, float c4,
                  float tolerance) {
  if (std::fabs(c4) <= tolerance) {
    solveCubic(roots, count, c0, c1, c2, c3, tolerance);
    return *count > 0;
  }
  // Ferrari's method loses a pair of close real roots to rounding in single
  // precision (the discriminants come out a little negative), so it runs in
  // double precision; the zero thresholds stay those of the float routines.
  double a = c3, b = c2, c = c1, d = c0;
  const double inv = 1.0 / c4;
  if (inv != 1.0) {
    a *= inv;
    b *= inv;
    c *= inv;
    d *= inv;
  }
  *count = 0;
  // The resolvent cubic y^3 - b y^2 + (a c - 4 d) y + (4 b d - a^2 d - c^2),
  // solved by Cardano's method; its first root is taken.
  double y;
  {
    const double ca = -b, cb = a * c - 4.0 * d, cc = 4.0 * b * d - a * a * d - c * c;
    const double p = cb - ca * ca / 3.0;
    const double q = (2.0 * ca * ca * ca - 9.0 * ca * cb) / 27.0 + cc;
    // No snapping of a small D to zero here: the coefficients are normalised
    // by the leading one, so D is small whenever the roots are, and a root of
    // the wrong branch sends R^2 below zero and loses every root.
    const double D = (q * 0.5) * (q * 0.5) + p * p * p / 27.0;
    const double a3 = ca / 3.0;
    if (D == 0.0) {
      y = -2.0 * std::cbrt(q * 0.5) - a3;
    } else if (D > 0.0) {
      const double sq = std::sqrt(D);
      y = std::cbrt(sq - q * 0.5) + std::cbrt(-q * 0.5 - sq) - a3;
    } else {
      const double r = std::sqrt(-p / 3.0);
      const double phi = std::atan2(std::sqrt(-D), -q * 0.5) / 3.0;
      y = 2.0 * r * std::cos(phi) - a3;
    }
  }
  double R2 = a * a * 0.25 - b + y;
  if (std::fabs(R2) <= kEps) R2 = 0.0;
  if (R2 < 0.0) return false;
  const double a4 = a * 0.25;
  const double base = 0.75 * a * a;
  if (R2 > 0.0) {
    const double R = std::sqrt(R2);
    const double k = (4.0 * a * b - 8.0 * c - a * a * a) / (4.0 * R);
    double D1 = base - R2 - 2.0 * b + k;
    double D2 = base - R2 - 2.0 * b - k;
    if (std::fabs(D1) <= kEps) D1 = 0.0;
    if (std::fabs(D2) <= kEps) D2 = 0.0;
    if (D1 >= 0.0) {
      const double s = std::sqrt(D1);
      roots[(*count)++] = static_cast<float>(-a4 + (R + s) * 0.5);
      roots[(*count)++] = static_cast<float>(-a4 + (R - s) * 0.5);
    }
    if (D2 >= 0.0) {
      const double s = std::sqrt(D2);
      roots[(*count)++] = static_cast<float>(-a4 + (s - R) * 0.5);
      roots[(*count)++] = static_cast<float>(-a4 - (R + s) * 0.5);
    }
  } else {
    const double y4 = y * y - 4.0 * d;
    if (y4 < -kEps) return false;
    const double w = y4 < 0.0 ? 0.0 : 2.0 * std::sqrt(y4);
    const double e1 = base - 2.0 * b + w;
    const double e2 = base - 2.0 * b - w;
    if (e1 >= kEps) {
      const double s = std::sqrt(e1);
      roots[(*count)++] = static_cast<float>(-a4 + s * 0.5);
      roots[(*count)++] = static_cast<float>(-a4 - s * 0.5);
    }
    if (e2 >= kEps) {
      const double s = std::sqrt(e2);
      roots[(*count)++] = static_cast<float>(-a4 + s * 0.5);
      roots[(*count)++] = static_cast<float>(-a4 - s * 0.5);
    }
  }
  return *count > 0;
}
