// Cylinder-cylinder collider: a separating-axis test over both axes, the
// radial direction of parallel axes, the direction between the closest
// points of the two axes, the normals of each cylinder's cap rim seen across
// the other's body (on ellipses), and the normal between two cap rims found
// by iteration. How both axes lie against the chosen normal then picks one of
// five contact generators: cap on cap, side on side, cap on side, or one rim
// point. At most five contacts, and never more than the room given.

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "dynamics/closest_points.h"
#include "dynamics/colliders.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/rbx_math.h"

namespace {

constexpr float kEps = kRbEpsilon;
// Sized for the fullest case, cap on cap: one point on the leaning rim plus four from the overlap
// pattern. Both the cursor's capacity and the arrays in keepDeepestSpread depend on it, so a
// generator that adds more points needs a larger value here.
constexpr int32_t kMostContacts = 5;

// One cylinder unpacked for the tests. pos and R point into the geom, so the geom must outlive
// this record. h is half the length, a is the unit axis (column 1 of R), and c0 and c2 span the
// cap plane.
struct SHalf {
  const float* pos;
  const float* R;
  float h, r, r2;
  float a[3], c0[3], c2[3];
};

struct SCylinderPairContext {
  SContactCursor cursor;
  SHalf half[2];
  // Set only once the least overlap is known, just before the contact generators run. The
  // generators read n as well, which by then holds the winning direction.
  float depth;
  float n[3];  ///< from the first cylinder towards the second
};

// R is stored by rows with four floats each, so the entries of one column lie four apart.
inline void col(float* out, const float* R, int j) {
  out[0] = R[j];
  out[1] = R[4 + j];
  out[2] = R[8 + j];
}

inline void sub(float* out, const float* a, const float* b) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

// v without its part along the half's axis.
void radialPart(const SHalf& c, const float* v, float* out) {
  const float t = rbDot3(v, c.a);
  for (int m = 0; m < 3; ++m) out[m] = v[m] - t * c.a[m];
}

// Measured to the endless axis line, not to the segment between the caps. Callers must clip points
// to the cylinder's length themselves.
float axisDistance(const SHalf& c, const float* p) {
  float d[3], v[3];
  sub(d, p, c.pos);
  radialPart(c, d, v);
  return std::sqrt(rbDot3(v, v));
}

void interval(const SHalf& c, const float* d, float* lo, float* hi) {
  cylinderProjectInterval(c.pos, c.R, c.h, c.r, d, lo, hi);
}

void addPoint(SCylinderPairContext& x, const float* p, float depth) {
  addContactWithPoint(&x.cursor, p, x.n, depth);
}

// The ellipse of the other cylinder's cap rim seen along this cylinder's
// axis, in this cylinder's radial coordinates (c0, c2).
SEllipse projectedCapEllipse(const SHalf& self, const SHalf& other) {
  SEllipse el;
  float pa[3], major[3], cr[3], minor[3];
  radialPart(self, other.a, pa);
  rbCross3(major, pa, self.a);
  rbNormalize3(major);
  el.major[0] = rbDot3(major, self.c0);
  el.major[1] = rbDot3(major, self.c2);
  el.a = other.r;
  rbCross3(cr, other.a, major);
  radialPart(self, cr, minor);
  const float l = normalizeWithLength(minor);
  el.minor[0] = rbDot3(minor, self.c0);
  el.minor[1] = rbDot3(minor, self.c2);
  el.b = other.r * l;
  return el;
}

// Finds the two caps that face each other, then lays sample points in the small cap's plane and
// keeps those at or below the big cap's plane. Each point gets its own depth, measured along the
// big cylinder's axis, while all share the normal x.n. The points lie on the small cap, not midway
// through the overlap.
int capCapContacts(SCylinderPairContext& x, int big, int small) {
  const SHalf& B = x.half[big];
  const SHalf& S = x.half[small];
  const float sign = big == 0 ? 1.0f : -1.0f;
  const float np[3] = {sign * x.n[0], sign * x.n[1], sign * x.n[2]};  // from B to S
  // Picks the cap of B on the side of S; the next line does the reverse for S. Both depend on np
  // running from B to S, which is why the stored normal is flipped when the big cylinder is the
  // second one.
  const float hB = rbDot3(B.a, np) <= 0.0f ? -B.h : B.h;
  const float hS = rbDot3(np, S.a) >= 0.0f ? -S.h : S.h;
  float KB[3], KS[3];
  for (int m = 0; m < 3; ++m) {
    KB[m] = B.pos[m] + hB * B.a[m];
    KS[m] = S.pos[m] + hS * S.a[m];
  }
  const float sgn = hB > 0.0f ? 1.0f : -1.0f;
  auto depthOf = [&](const float* X) {
    float d[3];
    sub(d, X, KB);
    return -sgn * rbDot3(B.a, d);
  };
  auto inB = [&](const float* X) {
    float d[3];
    sub(d, X, KB);
    return rbDot3(d, d) < B.r2;
  };
  const int before = x.cursor.count;
  float tilt[3];
  radialPart(S, np, tilt);
  // When S leans against the normal, one point of its rim reaches deepest, on the side opposite to
  // the tilt. It is added first and only if it lies within B's radius of the cap centre. Without a
  // lean there is no such single point.
  if (std::sqrt(rbDot3(tilt, tilt)) > kEps) {
    rbNormalize3(tilt);
    float X[3];
    for (int m = 0; m < 3; ++m) X[m] = KS[m] - S.r * tilt[m];
    const float d = depthOf(X);
    if (d >= 0.0f && inB(X)) addPoint(x, X, d);
  }
  float off[3], offB[3], u1[3], u2[3];
  sub(off, KS, KB);
  radialPart(B, off, offB);
  const float delta = std::sqrt(rbDot3(offB, offB));
  radialPart(S, off, u1);
  // u1 points from B's axis out towards the small cap's centre. For caps that share an axis there
  // is no such direction, and any one in the cap plane serves, so c0 is taken.
  if (std::sqrt(rbDot3(u1, u1)) > kEps) {
    rbNormalize3(u1);
  } else {
    for (int m = 0; m < 3; ++m) u1[m] = S.c0[m];
  }
  rbCross3(u2, S.a, u1);
  auto offsetPoint = [&](float p1, float p2, float* X) {
    for (int m = 0; m < 3; ++m) X[m] = KS[m] + p1 * u1[m] + p2 * u2[m];
  };
  float pts[5][2];
  int np2 = 0;
  bool overlapSet = false;
  // The small cap lies inside the big one, or nearly so, and four rim points a quarter turn apart
  // hold it. With radii 2 and 1 this covers offsets below 1.11.
  if (delta < B.r - 0.9f * S.r + 0.01f) {
    const float set[4][2] = {{S.r, 0}, {-S.r, 0}, {0, S.r}, {0, -S.r}};
    for (const auto& q : set) {
      pts[np2][0] = q[0];
      pts[np2][1] = q[1];
      ++np2;
    }
  } else if (delta > B.r + 0.9f * S.r) {
    float X[3];
    offsetPoint(-S.r, 0.0f, X);
    if (depthOf(X) < 0.0f && x.cursor.count == before) {
      overlapSet = true;
    } else {
      pts[np2][0] = -S.r;
      pts[np2][1] = 0.0f;
      ++np2;
    }
  } else {
    overlapSet = true;
  }
  if (overlapSet) {
    // Four points outline the lens shared by the two circles: S's rim point nearest B's axis, B's
    // rim point towards S, and the two corners where the rims cross. In these coordinates B's
    // centre is at (-delta, 0), so its rim point lies at B.r - delta.
    pts[np2][0] = -S.r;
    pts[np2][1] = 0.0f;
    pts[np2 + 1][0] = B.r - delta;
    pts[np2 + 1][1] = 0.0f;
    np2 += 2;
    float cx = 0.0f, cy = S.r;
    if (delta > 0.0f) {
      // Subtracting the two circle equations gives the line through their crossings. With radii 2
      // and 1 and delta 2, xx is (4 + 1 - 4) / 4 = 0.25, so the corners are (-0.25, 0.968) and
      // (-0.25, -0.968). If xx is not positive, the crossings are at or beyond S's centre, and the
      // widest points of S, (0, S.r) and (0, -S.r), stay in use.
      const float xx = (delta * delta + S.r2 - B.r2) / (2.0f * delta);
      if (xx > 0.0f) {
        const float y2 = S.r2 - xx * xx;
        cx = -xx;
        cy = y2 > 0.0f ? std::sqrt(y2) : 0.0f;
      }
    }
    pts[np2][0] = cx;
    pts[np2][1] = cy;
    pts[np2 + 1][0] = cx;
    pts[np2 + 1][1] = -cy;
    np2 += 2;
  }
  for (int i = 0; i < np2; ++i) {
    float X[3];
    offsetPoint(pts[i][0], pts[i][1], X);
    const float d = depthOf(X);
    if (d >= 0.0f) addPoint(x, X, d);
  }
  return x.cursor.count - before;
}

// Takes the line on B's side nearest to A, clips it to A's length and offers its two ends as
// contacts. The caller must pass nearly parallel axes, since the clipping divides by the cosine
// between them.
int sideSideContacts(SCylinderPairContext& x, int ia, int ib) {
  const SHalf& A = x.half[ia];
  const SHalf& B = x.half[ib];
  const float sign = ia == 0 ? 1.0f : -1.0f;
  const float np[3] = {sign * x.n[0], sign * x.n[1], sign * x.n[2]};  // from A to B
  float rad[3];
  radialPart(B, np, rad);
  rbNormalize3(rad);
  float L[3];
  for (int m = 0; m < 3; ++m) L[m] = B.pos[m] - B.r * rad[m];
  const float ab = rbDot3(A.a, B.a);
  const float k = std::fabs(ab);
  const float sigma = ab > 0.0f ? 1.0f : -1.0f;
  float LA[3];
  sub(LA, L, A.pos);
  const float z = rbDot3(A.a, LA);
  // o1 and o2 tell how far B's line runs past each end of A, measured along B. With both half
  // lengths 1, parallel axes and z = 0.5, o1 is 0.5 and o2 is -0.5. The line is then cut at t1 =
  // 0.5 and keeps t2 = 1, so it spans 1 down to -0.5 on A's axis.
  const float o1 = (k * B.h + z - A.h) / k;
  const float o2 = (k * B.h - A.h - z) / k;
  const float t1 = o1 > 0.0f ? B.h - o1 : B.h;
  const float t2 = o2 > 0.0f ? B.h - o2 : B.h;
  const int before = x.cursor.count;
  float ends[2][3];
  // An overshoot of the whole length of B or more means the line lies entirely beyond that end of
  // A, so the cut end is no contact.
  bool use[2] = {o1 < 2.0f * B.h, o2 < 2.0f * B.h};
  for (int m = 0; m < 3; ++m) {
    ends[0][m] = L[m] + sigma * t1 * B.a[m];
    ends[1][m] = L[m] - sigma * t2 * B.a[m];
  }
  for (int e = 0; e < 2; ++e) {
    if (!use[e]) continue;
    const float dist = axisDistance(A, ends[e]);
    if (dist * dist < A.r2) addPoint(x, ends[e], A.r - dist);
  }
  return x.cursor.count - before;
}

// Q offers its side and P its cap. Q's axis is carried along the normal onto the cap plane, where
// it marks a chord of the cap; the chord is clipped to Q's length and its ends become contacts if
// they lie inside Q's radius.
int capSideContacts(SCylinderPairContext& x, int iq, int ip) {
  const SHalf& Q = x.half[iq];
  const SHalf& P = x.half[ip];
  const float sign = iq == 0 ? 1.0f : -1.0f;
  const float np[3] = {sign * x.n[0], sign * x.n[1], sign * x.n[2]};  // from Q to P
  const bool facing = rbDot3(np, P.a) <= 0.0f;
  float KP[3], w[3];
  for (int m = 0; m < 3; ++m) KP[m] = P.pos[m] + (facing ? P.h : -P.h) * P.a[m];
  // The order of the cross product follows the cap in use. Together with the sign change of e
  // below, it makes e point the same way along Q's axis in both cases, which the clipping relies
  // on.
  if (facing) rbCross3(w, P.a, Q.a);
  else rbCross3(w, Q.a, P.a);
  const float L = std::sqrt(rbDot3(w, w));
  if (L <= kEps) return 0;
  for (float& v : w) v /= L;
  float mm[3], g[3], e[3];
  rbCross3(mm, w, Q.a);
  sub(g, Q.pos, KP);
  const float mn = rbDot3(mm, np);
  if (std::fabs(mn) <= kEps) return 0;
  // Moves Q's axis along np until it meets the line through the cap centre along w; t is the place
  // on that line. Taking the part along mm first removes the shift, hence the division by mn and
  // the exit above when mn is near zero.
  const float t = rbDot3(w, g) - rbDot3(mm, g) / mn * rbDot3(w, np);
  float M[3];
  for (int m = 0; m < 3; ++m) M[m] = KP[m] + t * w[m];
  rbCross3(e, w, P.a);
  if (!facing)
    for (float& v : e) v = -v;
  const float c = std::fabs(t) >= P.r ? 0.0f : std::sqrt(P.r2 - t * t);
  const float ag = rbDot3(Q.a, g);
  // The half chord c is shortened where Q ends first. For P.r = 1 and t = 0.6, c is 0.8. With Q.h
  // = 2, ag = 1.5 and L = 1, u1 becomes 0.8 - 0.3 = 0.5, while u2 stays 0.8. Dividing by L turns a
  // length on Q's axis into one along the cap.
  const float u1 = c - std::fmax(0.0f, c + (ag - Q.h) / L);
  const float u2 = c - std::fmax(0.0f, c - (Q.h + ag) / L);
  const int before = x.cursor.count;
  float ends[2][3];
  for (int m = 0; m < 3; ++m) {
    ends[0][m] = M[m] - u1 * e[m];
    ends[1][m] = M[m] + u2 * e[m];
  }
  for (const auto& p : ends) {
    const float dist = axisDistance(Q, p);
    if (dist * dist < Q.r2) addPoint(x, p, Q.r - dist);
  }
  return x.cursor.count - before;
}

// Gives the point of B's rim that reaches farthest towards A against the normal. As it is a single
// point, it carries the depth found by the axis tests instead of one measured here.
void rimContact(SCylinderPairContext& x, int ia, int ib) {
  const SHalf& B = x.half[ib];
  const float sign = ia == 0 ? 1.0f : -1.0f;
  const float np[3] = {sign * x.n[0], sign * x.n[1], sign * x.n[2]};  // from A to B
  float rad[3];
  radialPart(B, np, rad);
  rbNormalize3(rad);
  const float hB = rbDot3(np, B.a) >= 0.0f ? -B.h : B.h;
  float p[3];
  for (int m = 0; m < 3; ++m) p[m] = B.pos[m] + hB * B.a[m] - B.r * rad[m];
  addPoint(x, p, x.depth);
}

// Every candidate contact of the pair, at most kMostContacts, into the
// context's cursor.
int32_t cylinderPairCandidates(SCylinderPairContext& x, rbxGeom* g1, rbxGeom* g2) {
  rbxGeom* geoms[2] = {g1, g2};
  for (int i = 0; i < 2; ++i) {
    SHalf& c = x.half[i];
    const auto* cyl = static_cast<rbxCylinder*>(geoms[i]);
    c.pos = geoms[i]->pos;
    c.R = geoms[i]->R;
    c.h = cyl->length * 0.5f;
    c.r = cyl->radius;
    c.r2 = c.r * c.r;
    col(c.a, c.R, 1);
    col(c.c0, c.R, 0);
    col(c.c2, c.R, 2);
  }
  const SHalf& C1 = x.half[0];
  const SHalf& C2 = x.half[1];
  float d[3];
  sub(d, C2.pos, C1.pos);
  float c = std::fabs(rbDot3(C1.a, C2.a));
  // Rounding can lift the dot product of two unit axes slightly above 1, which would make the root
  // below a NaN.
  if (c > 1.0f) c = 1.0f;
  const float s = std::sqrt(1.0f - c * c);

  float best = -3.4028235e+38f;
  bool separated = false;
  // S is a signed gap: positive means the shapes are apart along dir, negative gives the overlap.
  // The largest value wins, so the least overlap supplies the normal, and on a tie the earlier
  // direction stays. sign must turn dir so that it points from the first cylinder to the second.
  auto offer = [&](float S, const float* dir, float sign) {
    if (S > 0.0f) separated = true;
    if (S > best) {
      best = S;
      for (int m = 0; m < 3; ++m) x.n[m] = sign * dir[m];
    }
  };

  const float da1 = rbDot3(d, C1.a);
  // Compares the centre distance along the first axis with the reach of both shapes. The second
  // one reaches C2.h * c + C2.r * s. For parallel axes, half lengths of 1 and centres 1.9 apart
  // along the axis, the gap is 1.9 - 1 - 1 = -0.1.
  offer(std::fabs(da1) - C1.h - (C2.h * c + C2.r * s), C1.a, da1 > 0.0f ? 1.0f : -1.0f);
  if (separated) return 0;
  const float da2 = rbDot3(d, C2.a);
  offer(std::fabs(da2) - C1.h * c - (C1.r * s + C2.h), C2.a, da2 >= 0.0f ? 1.0f : -1.0f);
  if (separated) return 0;

  bool inside1 = false, inside2 = false;
  // Starting values for the parallel branch, which leaves them as they are. The other branch
  // replaces them with the closest point on the second axis and the vector to it from the first
  // axis.
  float e[3] = {d[0], d[1], d[2]};
  float P2[3] = {C2.pos[0], C2.pos[1], C2.pos[2]};
  // Nearly parallel axes have no dependable common perpendicular, so the cross products of the
  // other branch are avoided. The radial direction between the axes takes their place, and both
  // inside flags stay false.
  if (c >= 0.9999881f || s < 1.1920929e-05f) {
    const float q2 = rbDot3(d, d) - da1 * da1;
    const float q = std::sqrt(q2 > 0.0f ? q2 : 0.0f);
    if ((C1.r + C2.r) * (C1.r + C2.r) < q * q) return 0;
    float rad[3];
    for (int m = 0; m < 3; ++m) rad[m] = d[m] - da1 * C1.a[m];
    rbNormalize3(rad);
    offer(q - (C1.r + C2.r), rad, 1.0f);
  } else {
    float top1[3], bot1[3], top2[3], bot2[3];
    for (int m = 0; m < 3; ++m) {
      top1[m] = C1.pos[m] + C1.h * C1.a[m];
      bot1[m] = C1.pos[m] - C1.h * C1.a[m];
      top2[m] = C2.pos[m] + C2.h * C2.a[m];
      bot2[m] = C2.pos[m] - C2.h * C2.a[m];
    }
    float t1 = 0.0f, t2 = 0.0f;
    segmentEndsDistanceSq(top1, bot1, top2, bot2, &t1, &t2);
    // Strictly between 0 and 1 means the closest point lies within the axis and not at a cap
    // centre. Both flags together mark sides that cross.
    inside1 = t1 > 0.0f && t1 < 1.0f;
    inside2 = t2 > 0.0f && t2 < 1.0f;
    float P1[3];
    for (int m = 0; m < 3; ++m) {
      P1[m] = top1[m] + t1 * (bot1[m] - top1[m]);
      P2[m] = top2[m] + t2 * (bot2[m] - top2[m]);
      e[m] = P2[m] - P1[m];
    }
    // Each cylinder lies within its radius of its own axis segment, so segments farther apart than
    // the sum of the radii cannot belong to touching shapes.
    if (rbDot3(e, e) > (C1.r + C2.r) * (C1.r + C2.r)) return 0;
    float mdir[3] = {e[0], e[1], e[2]};
    rbNormalize3(mdir);

    for (int self = 0; self < 2; ++self) {
      const SHalf& T = x.half[self];
      const SHalf& O = x.half[1 - self];
      float offset[3], w[3], v[3], E[3];
      sub(offset, O.pos, T.pos);
      rbCross3(w, T.a, O.a);
      rbNormalize3(w);
      rbCross3(v, w, T.a);
      // Selects the cap of O whose centre comes nearer to T's axis, seen along that axis. v points
      // along O's axis in this view, so a positive offset calls for the lower end.
      const float es = rbDot3(v, offset) >= 0.0f ? -O.h : O.h;
      for (int m = 0; m < 3; ++m) E[m] = O.pos[m] + es * O.a[m];
      const float k = std::fabs(rbDot3(O.a, v));
      const float g = k * O.h - std::fabs(rbDot3(v, offset));
      // The rim is searched only when T's axis passes beyond O's end or close to it. For k = 1,
      // O.h = 2 and an offset of 1.5 along v, g is 0.5. With O.r = 1, a sideways offset of 0.2
      // gives 0.5 - 0.8 = -0.3 and the search runs; an offset of 0.9 gives 0.4 and it is skipped.
      if (!(g <= 0.0f || g + (std::fabs(rbDot3(w, offset)) - O.r) * k <= 0.0f)) continue;
      const SEllipse el = projectedCapEllipse(T, O);
      float rel[3];
      sub(rel, T.pos, E);
      const float p[2] = {rbDot3(rel, T.c0), rbDot3(rel, T.c2)};
      for (int branch = 0; branch < 2; ++branch) {
        float gg[2], N[3];
        closestPointOnEllipse(p, el, branch, gg);
        for (int m = 0; m < 3; ++m) N[m] = gg[0] * T.c0[m] + gg[1] * T.c2[m];
        float lo1, hi1, lo2, hi2;
        interval(C1, N, &lo1, &hi1);
        interval(C2, N, &lo2, &hi2);
        // N may point either way, so both senses are offered. For intervals [-1, 1] and [0.9, 2.9]
        // the gaps are -3.9 and -0.1; the second wins and keeps N as the direction from first to
        // second.
        offer(lo1 - hi2, N, -1.0f);
        offer(lo2 - hi1, N, 1.0f);
        if (separated) return 0;
      }
    }
    {
      float lo1, hi1, lo2, hi2;
      interval(C1, mdir, &lo1, &hi1);
      interval(C2, mdir, &lo2, &hi2);
      if (lo1 - hi2 > 0.0f) return 0;
      offer(lo2 - hi1, mdir, 1.0f);
      if (separated) return 0;
    }
    if (!(inside1 && inside2)) {
      // Every pair of cap rims is searched for its closest points, not only
      // pairs whose cap planes cut both rims: rims that lie close without
      // interlocking have their separating direction there too, and an extra
      // direction can only sharpen the separating-axis test.
      for (float s1 : {-1.0f, 1.0f}) {
        for (float s2 : {-1.0f, 1.0f}) {
          float K1[3], K2[3];
          for (int m = 0; m < 3; ++m) {
            K1[m] = C1.pos[m] + s1 * C1.h * C1.a[m];
            K2[m] = C2.pos[m] + s2 * C2.h * C2.a[m];
          }
          float rho1[3], rho2[3], T1[3] = {}, T2[3] = {};
          // The search starts from the rim points that face each other along e, hence the reversed
          // sign for the second cylinder.
          radialPart(C1, e, rho1);
          radialPart(C2, e, rho2);
          for (float& v : rho2) v = -v;
          bool haveTangents = false;
          // Each pass replaces both rims by their tangent lines at the current points, finds the
          // closest points of the two lines, and pulls these back onto the rims at the start of
          // the next pass. The tangents lie in the cap planes, so rho1 and rho2 stay there too.
          for (int pass = 0; pass < 25; ++pass) {
            const float l1 = std::sqrt(rbDot3(rho1, rho1));
            const float l2 = std::sqrt(rbDot3(rho2, rho2));
            if (l1 <= 0.0f || l2 <= 0.0f) break;
            float R1[3], R2[3];
            for (int m = 0; m < 3; ++m) {
              R1[m] = K1[m] + C1.r * rho1[m] / l1;
              R2[m] = K2[m] + C2.r * rho2[m] / l2;
            }
            float nT1[3], nT2[3];
            rbCross3(nT1, rho1, C1.a);
            rbCross3(nT2, rho2, C2.a);
            const float A11 = rbDot3(nT1, nT1), A12 = rbDot3(nT1, nT2), A22 = rbDot3(nT2, nT2);
            const float det = A11 * A22 - A12 * A12;
            // Parallel tangents have no single pair of closest points. Stopping before T1 and T2
            // are stored keeps the last usable pair; if this happens in the first pass, the rim
            // pair is skipped.
            if (det <= 0.0f) break;
            for (int m = 0; m < 3; ++m) {
              T1[m] = nT1[m];
              T2[m] = nT2[m];
            }
            haveTangents = true;
            float w0[3];
            sub(w0, R1, R2);
            const float dd = rbDot3(nT1, w0), ee = rbDot3(nT2, w0);
            const float alpha = (A12 * ee - A22 * dd) / det;
            const float beta = (A11 * ee - A12 * dd) / det;
            for (int m = 0; m < 3; ++m) {
              rho1[m] = R1[m] + alpha * nT1[m] - K1[m];
              rho2[m] = R2[m] + beta * nT2[m] - K2[m];
            }
            // The permitted step grows with the distance of the rim point from the world origin,
            // as float rounding does. Near the origin the limit is about 2.3e-9, so r * alpha must
            // fall below about 4.8e-5.
            const float limit = (rbDot3(R1, R1) + 10000.0f) * 2.2737367544323206e-13f;
            if ((C1.r * alpha) * (C1.r * alpha) < limit && (C2.r * beta) * (C2.r * beta) < limit)
              break;
          }
          if (!haveTangents) continue;
          float N[3];
          // At the closest points of two curves the connecting line is square to both tangents, so
          // their cross product gives the direction to test.
          rbCross3(N, T1, T2);
          rbNormalize3(N);
          float lo1, hi1, lo2, hi2;
          interval(C1, N, &lo1, &hi1);
          interval(C2, N, &lo2, &hi2);
          offer(lo1 - hi2, N, -1.0f);
          offer(lo2 - hi1, N, 1.0f);
          if (separated) return 0;
        }
      }
    }
  }

  x.depth = -best;
  // A value near 1 means the normal runs along the axis and a cap faces the other shape; near 0 it
  // means the side does. The limits 0.98 and 0.2 each allow about 11.5 degrees.
  const float c1n = std::fabs(rbDot3(x.n, C1.a));
  const float c2n = std::fabs(rbDot3(x.n, C2.a));
  const float axesDot = std::fabs(rbDot3(C1.a, C2.a));
  if (c1n > 0.98f && c2n > 0.98f) {
    int big;
    if (C1.r != C2.r) big = C1.r > C2.r ? 0 : 1;
    else big = c1n > c2n ? 0 : 1;
    capCapContacts(x, big, 1 - big);
    return x.cursor.count;
  }
  if (c1n < 0.2f && c2n < 0.2f) {
    const float el = std::sqrt(rbDot3(e, e));
    if (inside1 && inside2 && el - std::fabs(rbDot3(x.n, e)) < 0.01f * el) {
      // Sides crossing: the contact lies in the middle of the overlap on the
      // line between the axes, not on the second axis itself.
      const float k = el > 0.0f ? (C2.r - 0.5f * x.depth) / el : 0.0f;
      const float p[3] = {P2[0] - k * e[0], P2[1] - k * e[1], P2[2] - k * e[2]};
      addPoint(x, p, x.depth);
    }
    if (axesDot > 0.98f) {
      int a;
      // The wider cylinder serves as the body that the other's line is clipped against. For equal
      // radii it is the one whose axis is squarer to the normal.
      if (C1.r != C2.r) a = C1.r > C2.r ? 0 : 1;
      else a = c2n <= c1n ? 1 : 0;
      sideSideContacts(x, a, 1 - a);
      return x.cursor.count;
    }
    if (x.cursor.count > 0) return x.cursor.count;
  }
  if (axesDot < 0.2f) {
    if (c1n < 0.2f && c2n > 0.98f) {
      capSideContacts(x, 0, 1);
      return x.cursor.count;
    }
    if (c2n < 0.2f && c1n > 0.98f) {
      capSideContacts(x, 1, 0);
      return x.cursor.count;
    }
  }
  // m1 and m2 are near 1 when the normal is along or square to an axis and fall to 0.5 at 45
  // degrees. The more oblique cylinder touches with its rim and supplies the point: c1n = 0.7
  // gives 0.51 and c2n = 0.1 gives 0.99, so the first one does.
  const float m1 = std::fmax(c1n * c1n, 1.0f - c1n * c1n);
  const float m2 = std::fmax(c2n * c2n, 1.0f - c2n * c2n);
  if (m1 <= m2) rimContact(x, 1, 0);
  else rimContact(x, 0, 1);
  return x.cursor.count;
}

// The caller's room may be smaller than the candidates: the deepest contact
// first, then each time the candidate farthest from those already taken, so
// that a short room still spreads over the touching area.
int32_t keepDeepestSpread(const rbGeomContact* cand, int32_t n, int32_t room, rbGeomContact* out,
                          int32_t stride) {
  int32_t order[kMostContacts];
  bool taken[kMostContacts] = {};
  // Even when everything fits, the contacts are reordered with the deepest first. With no
  // candidates nothing is written.
  const int32_t keep = n < room ? n : room;
  for (int32_t k = 0; k < keep; ++k) {
    int32_t best = -1;
    float bestScore = -1.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      float score;
      if (k == 0) {
        score = cand[i].depth;
      } else {
        // Squared distances suffice, as they are only compared. With the deepest contact at x = 0,
        // others at 1 and 3 and room for two, the scores are 1 and 9, so the one at 3 is taken.
        score = FLT_MAX;  // distance to the nearest taken contact
        for (int32_t j = 0; j < k; ++j) {
          float d[3];
          sub(d, cand[i].pos, cand[order[j]].pos);
          score = std::fmin(score, rbDot3(d, d));
        }
      }
      // The test for best < 0 accepts the first free candidate whatever its score. As keep is at
      // most n, one is still free in each round, so best is a valid index below.
      if (best < 0 || score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    taken[best] = true;
    order[k] = best;
  }
  // Only the words a collider writes: the caller's others stay as they were.
  for (int32_t k = 0; k < keep; ++k) {
    rbGeomContact* c = rbContactAt(out, k, stride);
    const rbGeomContact& from = cand[order[k]];
    for (int m = 0; m < 3; ++m) {
      c->pos[m] = from.pos[m];
      c->normal[m] = from.normal[m];
    }
    c->depth = from.depth;
    c->material = from.material;
  }
  return keep;
}

}  // namespace

// Candidates go into a local buffer with its own stride, so the generators need not know the
// caller's room or layout. Only the final selection applies the room taken from flags and the
// caller's stride. The normals point from g1 to g2.
int32_t rbCollideCylinderCylinder(rbxGeom* g1, rbxGeom* g2, int32_t flags,
                                  rbGeomContact* contact, int32_t stride) {
  rbGeomContact candidates[kMostContacts];
  SCylinderPairContext x;
  x.cursor = {candidates, static_cast<int32_t>(sizeof(rbGeomContact)), 0, kMostContacts};
  const int32_t n = cylinderPairCandidates(x, g1, g2);
  return keepDeepestSpread(candidates, n, rbContactRoom(flags), contact, stride);
}
