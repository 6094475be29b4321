// Cylinder-box collider: a separating-axis test over the box's face normals,
// the cylinder axis, the direction from the cylinder axis to the box, for
// each box edge direction the normals between the box edges and the cap rims
// (found on the ellipse that a rim makes seen along the edge), and the
// directions between curved and sharp features that those miss: box edge
// square to the side, box corner to its closest rim point, and box edge to
// rim at every stationary point of their distance. The axis of least
// penetration picks the contact generator: the box face against the
// cylinder, the cylinder cap against the box, the cylinder side against the
// box, or one contact midway between the touching features. All generators
// share one counter that stops at the room given (at most
// kCylinderBoxContactBudget).

#include <cmath>
#include <initializer_list>

#include "dynamics/closest_points.h"
#include "dynamics/collider_table.h"
#include "dynamics/colliders.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

namespace {

constexpr float kEps = kRbEpsilon;

inline void col(float* out, const float* R, int j) {
  out[0] = R[j];
  out[1] = R[4 + j];
  out[2] = R[8 + j];
}

struct SCylinderBoxContext {
  SContactCursor cursor;
  const float* cylPos;
  const float* cylR;
  float h, r, r2;
  float a[3], c0[3], c2[3];
  float capCentre[3];
  float capPlane;
  const float* boxPos;
  const float* boxR;      ///< the box's 3x4 rotation
  const float* boxSides;  ///< full side lengths
  float b[3][3];  ///< box axes
  float B[3];     ///< half sides
  bool inside[3];
  uint32_t edgeFlags;
  float n[3];  ///< from the cylinder towards the box
  float rimOnBox[3], rimOnCylinder[3];  ///< the feature points of the best rim direction
  bool rimFeatures;                     ///< whether rimOnBox and rimOnCylinder are set
};

// Signed distances of x from the two faces across box axis i (positive inside).
void slabDistances(const SCylinderBoxContext& c, int i, const float* x, float* lower,
                   float* upper) {
  const float v = rbDot3(c.b[i], x) - rbDot3(c.b[i], c.boxPos);
  *lower = c.B[i] + v;
  *upper = c.B[i] - v;
}

bool clipPointToBoxSlabs(const SCylinderBoxContext& c, float* p, const float* q, int j, int k) {
  for (int axis : {j, k}) {
    if (axis < 0) continue;
    float pl, pu, ql, qu;
    slabDistances(c, axis, p, &pl, &pu);
    slabDistances(c, axis, q, &ql, &qu);
    if (!clipPointToPlane(p, q, pl, ql)) return false;
    slabDistances(c, axis, p, &pl, &pu);
    if (!clipPointToPlane(p, q, pu, qu)) return false;
  }
  return true;
}

bool clipSegmentToBoxSlabs(const SCylinderBoxContext& c, float* p, float* q, int i, int j, int k) {
  for (int axis : {i, j, k}) {
    if (axis < 0) continue;
    float pl, pu, ql, qu;
    slabDistances(c, axis, p, &pl, &pu);
    slabDistances(c, axis, q, &ql, &qu);
    if (!clipSegmentToPlane(p, q, pl, ql)) return false;
    slabDistances(c, axis, p, &pl, &pu);
    slabDistances(c, axis, q, &ql, &qu);
    if (!clipSegmentToPlane(p, q, pu, qu)) return false;
  }
  return true;
}

float axisDistanceSq(const SCylinderBoxContext& c, const float* p) {
  const float d[3] = {p[0] - c.cylPos[0], p[1] - c.cylPos[1], p[2] - c.cylPos[2]};
  const float t = rbDot3(d, c.a);
  const float v[3] = {d[0] - t * c.a[0], d[1] - t * c.a[1], d[2] - t * c.a[2]};
  return rbDot3(v, v);
}

bool pointInCylinderCap(const SCylinderBoxContext& c, const float* p, float* depth) {
  *depth = c.capPlane - rbDot3(c.n, p);
  return *depth > kEps && axisDistanceSq(c, p) < c.r2;
}

// The part [t0, t1] of segment p0-p1 inside the cylinder's infinite tube and
// on the inner side of the plane (normal . x <= offset).
bool clipSegmentToCylinder(const SCylinderBoxContext& c, const float* p0, const float* p1,
                           const float* normal, float offset, float* t0, float* t1) {
  const float d0 = rbDot3(normal, p0) - offset;
  const float d1 = rbDot3(normal, p1) - offset;
  if (d0 >= 0.0f && d1 > 0.0f) return false;
  const float tmin = d0 <= 0.0f ? 0.0f : -d0 / (d1 - d0);
  const float tmax = d1 <= 0.0f ? 1.0f : -d0 / (d1 - d0);
  const float rel[3] = {p0[0] - c.cylPos[0], p0[1] - c.cylPos[1], p0[2] - c.cylPos[2]};
  const float seg[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const float a0 = rbDot3(rel, c.c0), b0 = rbDot3(rel, c.c2);
  const float da = rbDot3(seg, c.c0), db = rbDot3(seg, c.c2);
  const bool in0 = a0 * a0 + b0 * b0 <= c.r2;
  const bool in1 = (a0 + da) * (a0 + da) + (b0 + db) * (b0 + db) <= c.r2;
  if (in0 && in1) {
    *t0 = tmin;
    *t1 = tmax;
    return true;
  }
  const float A = da * da + db * db;
  if (A <= kEps) return false;
  const float G = -(da * a0 + db * b0);
  if (!in0 && !(G > 0.0f)) return false;
  const float disc = G * G - (a0 * a0 + b0 * b0 - c.r2) * A;
  if (disc < 0.0f) return false;
  const float sq = std::sqrt(disc);
  float r0 = (G - sq) / A, r1 = (G + sq) / A;
  if ((r0 > 1.0f && r1 > 1.0f) || (r0 < 0.0f && r1 < 0.0f)) return false;
  // A tube stretch wholly outside [tmin, tmax] would clamp to a point outside
  // the tube; it is no part of the segment in both.
  if (r1 < tmin || r0 > tmax) return false;
  if (r0 < tmin) r0 = tmin;
  if (r1 > tmax) r1 = tmax;
  *t0 = r0;
  *t1 = r1;
  return true;
}

SEllipse projectCapRimEllipse(const float* e, const float* x, const float* y, const float* a,
                              float r) {
  SEllipse el;
  float w[3], w2[3];
  rbCross3(w, a, e);
  rbNormalize3(w);
  el.major[0] = rbDot3(w, x);
  el.major[1] = rbDot3(w, y);
  el.a = r;
  rbCross3(w2, a, w);
  float m0 = rbDot3(w2, x), m1 = rbDot3(w2, y);
  const float l = std::sqrt(m0 * m0 + m1 * m1);
  if (l > 0.0f) {
    m0 /= l;
    m1 /= l;
  }
  el.minor[0] = m0;
  el.minor[1] = m1;
  el.b = l * r;
  return el;
}

void addAt(SCylinderBoxContext& c, const float* p, float depth) {
  addContactWithPoint(&c.cursor, p, c.n, depth);
}

int boxFaceContacts(SCylinderBoxContext& c, int i) {
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const int sj = c.inside[j] ? -1 : j, sk = c.inside[k] ? -1 : k;
  const float F = rbDot3(c.n, c.boxPos) - c.B[i];
  auto depthOf = [&](const float* x) { return rbDot3(c.n, x) - F; };
  const float ca = rbDot3(c.n, c.a);
  float u[3] = {c.n[0] - ca * c.a[0], c.n[1] - ca * c.a[1], c.n[2] - ca * c.a[2]};
  float v[3];
  if (rbDot3(u, u) >= kEps) {
    rbNormalize3(u);
    rbCross3(v, u, c.a);
  } else {
    for (int m = 0; m < 3; ++m) {
      u[m] = c.c0[m];
      v[m] = c.c2[m];
    }
  }
  const float* cp = c.cylPos;
  if (std::fabs(ca) <= 0.70710677f) {
    float T[3], Bt[3];
    for (int m = 0; m < 3; ++m) {
      T[m] = cp[m] + c.h * c.a[m];
      Bt[m] = cp[m] - c.h * c.a[m];
    }
    const float dT = depthOf(T), dB = depthOf(Bt);
    const float nu = rbDot3(c.n, u);
    for (int m = 0; m < 3; ++m) {
      T[m] -= dT / nu * u[m];
      Bt[m] -= dB / nu * u[m];
    }
    if (!clipSegmentToBoxSlabs(c, T, Bt, -1, sj, sk)) return c.cursor.count;
    const float* ends[2] = {T, Bt};
    for (int e = 0; e < 2; ++e) {
      // The end was moved along u from the axis point at its parameter, so
      // the lowest line lies r - u . (end - position) further along u. (Taken
      // with its sign: a clipped end can lie across the face plane from the
      // segment end it came from, whose depth would give the wrong side.)
      const float rel[3] = {ends[e][0] - cp[0], ends[e][1] - cp[1], ends[e][2] - cp[2]};
      const float gg = c.r - rbDot3(u, rel);
      if (gg > 0.0f) {
        // The end lies on the face inside the cylinder; the lowest line lies
        // gg further along u, inside the box along n but possibly past a side
        // face by the part of gg u across n. Midway between the two, the
        // contact lies within half the depth of both shapes (n . u is at
        // least 0.70710677 here).
        const float k = 0.5f * gg;
        const float p[3] = {ends[e][0] + k * u[0], ends[e][1] + k * u[1], ends[e][2] + k * u[2]};
        addAt(c, p, gg * nu);
      }
    }
    return c.cursor.count;
  }
  float O[3];
  const float hs = ca > 0.0f ? c.h : -c.h;
  for (int m = 0; m < 3; ++m) O[m] = cp[m] + hs * c.a[m];
  for (int m = 0; m < 3; ++m) c.capCentre[m] = O[m];
  float P0[3] = {O[0] + c.r * u[0], O[1] + c.r * u[1], O[2] + c.r * u[2]};
  bool outside = !clipPointToBoxSlabs(c, P0, O, sj, sk);
  float sigma[3] = {0.0f, 0.0f, 0.0f};
  const int sides[2] = {j, k};
  for (int s = 0; s < 2; ++s) {
    const int jj = sides[s], kk = sides[1 - s];
    if (c.inside[jj]) continue;
    float w[3];
    rbCross3(w, c.a, c.b[jj]);
    rbNormalize3(w);
    const float cj = rbDot3(c.a, c.b[jj]);
    const float den = 1.0f - cj * cj;
    const float kw = rbDot3(c.b[kk], w);
    if (std::fabs(kw) < kEps || std::fabs(den) < kEps) continue;
    const float aO = rbDot3(c.a, O);
    const float centreJ = rbDot3(c.b[jj], c.boxPos);
    for (int face = 0; face < 2; ++face) {
      const float Q = face == 0 ? centreJ - c.B[jj] : centreJ + c.B[jj];
      float L0[3];
      for (int m = 0; m < 3; ++m)
        L0[m] = ((aO - Q * cj) * c.a[m] + (Q - aO * cj) * c.b[jj][m]) / den;
      float roots[2];
      if (lineSphereIntersections(L0, w, O, c.r, roots) != 2) continue;
      const float base = rbDot3(c.b[kk], c.boxPos) - rbDot3(c.b[kk], L0);
      float lo = (base - c.B[kk]) / kw, hi = (base + c.B[kk]) / kw;
      if (lo > hi) {
        const float tmp = lo;
        lo = hi;
        hi = tmp;
      }
      // A chord wholly outside the slab would clamp to points off the cap.
      if (roots[1] < lo || roots[0] > hi) continue;
      float t1 = roots[0] < lo ? lo : (roots[0] > hi ? hi : roots[0]);
      float t2 = roots[1] < lo ? lo : (roots[1] > hi ? hi : roots[1]);
      bool wrote = false;
      const float q1[3] = {L0[0] + t1 * w[0], L0[1] + t1 * w[1], L0[2] + t1 * w[2]};
      const float d1 = depthOf(q1);
      if (d1 > 0.0f && addContactWithPoint(&c.cursor, q1, c.n, d1)) wrote = true;
      if (std::fabs(t2 - t1) >= kEps) {
        const float q2[3] = {L0[0] + t2 * w[0], L0[1] + t2 * w[1], L0[2] + t2 * w[2]};
        const float d2 = depthOf(q2);
        if (d2 > 0.0f && addContactWithPoint(&c.cursor, q2, c.n, d2)) wrote = true;
      }
      if (std::fabs(t2 - t1) >= kEps && wrote) {
        const float sg = face == 0 ? 1.0f : -1.0f;
        for (int m = 0; m < 3; ++m) sigma[m] += sg * c.b[jj][m];
        if (std::fabs(rbDot3(c.b[jj], P0) - centreJ) > c.B[jj]) outside = true;
      }
    }
  }
  if (outside) {
    if (c.cursor.count > 0 && rbDot3(sigma, sigma) > 1.1920929e-05f) {
      const float sa = rbDot3(sigma, c.a);
      for (int m = 0; m < 3; ++m) u[m] = sigma[m] - sa * c.a[m];
      if (rbDot3(u, u) < kEps) {
        for (int m = 0; m < 3; ++m) {
          u[m] = c.c0[m];
          v[m] = c.c2[m];
        }
      } else {
        rbNormalize3(u);
        rbCross3(v, u, c.a);
      }
      float p[3] = {O[0] + c.r * u[0], O[1] + c.r * u[1], O[2] + c.r * u[2]};
      if (clipPointToBoxSlabs(c, p, O, sj, sk) && depthOf(p) > 0.0f) addAt(c, p, depthOf(p));
    }
  } else if (depthOf(P0) > 0.0f) {
    addAt(c, P0, depthOf(P0));
  }
  if (c.cursor.count < 3) {
    for (float sv : {0.8660254f, -0.8660254f}) {
      float p[3];
      for (int m = 0; m < 3; ++m) p[m] = O[m] - 0.5f * c.r * u[m] + sv * c.r * v[m];
      if (clipPointToBoxSlabs(c, p, O, sj, sk) && depthOf(p) > 0.0f) addAt(c, p, depthOf(p));
    }
  }
  return c.cursor.count;
}

void capEdge(SCylinderBoxContext& c, const float* p0, const float* p1, bool* startFlag,
             bool* endFlag) {
  float depth;
  if (*startFlag && pointInCylinderCap(c, p1, &depth)) {
    if (!*endFlag) addAt(c, p1, depth);
    *endFlag = true;
    return;
  }
  float ta, tb;
  if (!clipSegmentToCylinder(c, p0, p1, c.n, c.capPlane, &ta, &tb)) return;
  float pa[3], pb[3];
  for (int m = 0; m < 3; ++m) {
    pa[m] = p0[m] + ta * (p1[m] - p0[m]);
    pb[m] = p0[m] + tb * (p1[m] - p0[m]);
  }
  const bool startBefore = *startFlag, endBefore = *endFlag;
  if (std::fabs(ta) < kEps) *startFlag = true;
  if (std::fabs(tb - 1.0f) < kEps) *endFlag = true;
  if (!startBefore) {
    const float d = c.capPlane - rbDot3(c.n, pa);
    if (d > kEps) addAt(c, pa, d);
  }
  if (!endBefore && std::fabs(ta - tb) > kEps) {
    const float d = c.capPlane - rbDot3(c.n, pb);
    if (d > kEps) addAt(c, pb, d);
  }
}

int capContacts(SCylinderBoxContext& c) {
  float f[3], s[3][3];
  for (int i = 0; i < 3; ++i) {
    const float nb = rbDot3(c.n, c.b[i]);
    f[i] = std::fabs(nb * c.B[i]);
    const float k = nb >= 0.0f ? -c.B[i] : c.B[i];
    for (int m = 0; m < 3; ++m) s[i][m] = k * c.b[i][m];
  }
  // Order by |f| descending; on ties axis 1 beats 0 and 2, axis 2 beats 0.
  const int priority[3] = {0, 2, 1};
  int order[3] = {0, 1, 2};
  for (int x = 0; x < 3; ++x)
    for (int y = x + 1; y < 3; ++y) {
      const int p = order[x], q = order[y];
      if (f[q] > f[p] || (f[q] == f[p] && priority[q] > priority[p])) {
        order[x] = q;
        order[y] = p;
      }
    }
  const float* sA = s[order[0]];
  const float* sB = s[order[1]];
  const float* sD = s[order[2]];
  float V00[3], V01[3], V10[3], V11[3];
  for (int m = 0; m < 3; ++m) {
    const float base = c.boxPos[m] + sA[m];
    V00[m] = base + sB[m] + sD[m];
    V01[m] = base + sB[m] - sD[m];
    V10[m] = base - sB[m] + sD[m];
    V11[m] = base - sB[m] - sD[m];
  }
  float depth;
  const bool in00 = pointInCylinderCap(c, V00, &depth);
  if (in00) addAt(c, V00, depth);
  bool start = in00, end01 = false;
  capEdge(c, V00, V01, &start, &end01);
  bool start2 = in00 || start, end10 = false;
  capEdge(c, V00, V10, &start2, &end10);
  const bool in11 = pointInCylinderCap(c, V11, &depth);
  if (in11) addAt(c, V11, depth);
  if (!(end01 && in11)) {
    bool st = in11, en = end01;
    capEdge(c, V11, V01, &st, &en);
  }
  if (!(end10 && in11)) {
    bool st = in11, en = end10;
    capEdge(c, V11, V10, &st, &en);
  }
  return c.cursor.count;
}

int sideContacts(SCylinderBoxContext& c) {
  const float al = rbDot3(c.n, c.c0), be = rbDot3(c.n, c.c2);
  const float l = std::sqrt(al * al + be * be);
  if (l <= kEps) return c.cursor.count;
  float T[3], Bt[3];
  for (int m = 0; m < 3; ++m) {
    const float L = c.cylPos[m] + c.r / l * (al * c.c0[m] + be * c.c2[m]);
    T[m] = L + c.h * c.a[m];
    Bt[m] = L - c.h * c.a[m];
  }
  if (!clipSegmentToBoxSlabs(c, T, Bt, 0, 1, 2)) return c.cursor.count;
  float F = rbDot3(c.n, c.boxPos);
  for (int i = 0; i < 3; ++i) F -= std::fabs(rbDot3(c.n, c.b[i])) * c.B[i];
  const float dT = rbDot3(c.n, T) - F;
  if (dT > 0.0f) addAt(c, T, dT);
  const float dB = rbDot3(c.n, Bt) - F;
  if (dB > 0.0f) addAt(c, Bt, dB);
  return c.cursor.count;
}

// Along n, a box axis across which the box's extent varies by less than this
// (or the cylinder's axis or radius likewise) counts as flat: the support
// feature then spans it.
constexpr float kSupportTie = 0.01f;

// The point nearest p of the box's support feature towards the cylinder (the
// face, edge or corner furthest along -n).
void boxSupportNear(const SCylinderBoxContext& c, const float* p, float* out) {
  const float rel[3] = {p[0] - c.boxPos[0], p[1] - c.boxPos[1], p[2] - c.boxPos[2]};
  float local[3];
  for (int i = 0; i < 3; ++i) {
    const float k = rbDot3(c.n, c.b[i]);
    if (std::fabs(k) * 2.0f * c.B[i] < kSupportTie) {
      const float v = rbDot3(rel, c.b[i]);
      local[i] = v < -c.B[i] ? -c.B[i] : (v > c.B[i] ? c.B[i] : v);
    } else {
      local[i] = k > 0.0f ? -c.B[i] : c.B[i];
    }
  }
  for (int m = 0; m < 3; ++m)
    out[m] = c.boxPos[m] + local[0] * c.b[0][m] + local[1] * c.b[1][m] + local[2] * c.b[2][m];
}

// The point nearest p of the cylinder's support feature towards the box (the
// cap disc, the side line or the rim point furthest along n).
void cylinderSupportNear(const SCylinderBoxContext& c, const float* p, float* out) {
  const float na = rbDot3(c.n, c.a);
  const float nr[3] = {c.n[0] - na * c.a[0], c.n[1] - na * c.a[1], c.n[2] - na * c.a[2]};
  const float l = std::sqrt(rbDot3(nr, nr));
  const float rel[3] = {p[0] - c.cylPos[0], p[1] - c.cylPos[1], p[2] - c.cylPos[2]};
  const float pa = rbDot3(rel, c.a);
  float z;
  if (2.0f * c.h * std::fabs(na) < kSupportTie)
    z = pa < -c.h ? -c.h : (pa > c.h ? c.h : pa);
  else
    z = na > 0.0f ? c.h : -c.h;
  float rho[3];
  if (2.0f * c.r * l < kSupportTie) {
    for (int m = 0; m < 3; ++m) rho[m] = rel[m] - pa * c.a[m];
    const float k = rbDot3(rho, rho);
    if (k > c.r2) {
      const float s = c.r / std::sqrt(k);
      for (float& v : rho) v *= s;
    }
  } else {
    for (int m = 0; m < 3; ++m) rho[m] = c.r / l * nr[m];
  }
  for (int m = 0; m < 3; ++m) out[m] = c.cylPos[m] + z * c.a[m] + rho[m];
}

// The point of the solid cylinder closest to p (p itself inside).
void closestCylinderPoint(const SCylinderBoxContext& c, const float* p, float* out) {
  const float rel[3] = {p[0] - c.cylPos[0], p[1] - c.cylPos[1], p[2] - c.cylPos[2]};
  const float z = rbDot3(rel, c.a);
  const float zc = z < -c.h ? -c.h : (z > c.h ? c.h : z);
  float rho[3];
  for (int m = 0; m < 3; ++m) rho[m] = rel[m] - z * c.a[m];
  const float k = rbDot3(rho, rho);
  if (k > c.r2) {
    const float s = c.r / std::sqrt(k);
    for (float& v : rho) v *= s;
  }
  for (int m = 0; m < 3; ++m) out[m] = c.cylPos[m] + zc * c.a[m] + rho[m];
}

// One contact midway between a point of the cylinder and a point of the box
// that lie close together where the shapes touch along n: the closest of
// (a) the feature points behind the direction (when the caller has them),
// (b) the closest pair of the two shapes' support features along n (a few
// rounds of projecting from one feature onto the other), and (c) the closest
// pair of the cylinder's deepest side line and the box, and (d) the closest
// pair of the box's support feature and the cylinder. For the direction of
// least penetration the touching points are depth apart, so the contact lies
// within half the depth of both shapes; where the direction only nearly
// holds the touching features, the closest pair keeps the contact as near
// both shapes as these points allow.
void addPairContact(SCylinderBoxContext& c, float depth, const float* onBox,
                    const float* onCylinder) {
  float bestBox[3], bestCylinder[3];
  float bestGap = INFINITY;
  auto consider = [&](const float* x, const float* y) {
    const float g[3] = {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
    const float gap = rbDot3(g, g);
    if (gap < bestGap) {
      bestGap = gap;
      for (int m = 0; m < 3; ++m) {
        bestBox[m] = x[m];
        bestCylinder[m] = y[m];
      }
    }
  };
  if (onBox) consider(onBox, onCylinder);
  // Feature points no further apart than the depth are the touching pair.
  const float enough = (depth + kSupportTie) * (depth + kSupportTie);
  if (bestGap > enough) {
    float sc[3], sb[3];
    cylinderSupportNear(c, c.boxPos, sc);
    for (int round = 0; round < 4; ++round) {
      boxSupportNear(c, sc, sb);
      cylinderSupportNear(c, sb, sc);
    }
    consider(sb, sc);
    // (d) The box's support feature against the whole cylinder: where the
    // cylinder crosses that feature, the pair meets inside both shapes.
    for (int round = 0; round < 4; ++round) {
      boxSupportNear(c, sc, sb);
      closestCylinderPoint(c, sb, sc);
    }
    consider(sb, sc);
  }
  const float na = rbDot3(c.n, c.a);
  float u[3] = {c.n[0] - na * c.a[0], c.n[1] - na * c.a[1], c.n[2] - na * c.a[2]};
  const float l2 = rbDot3(u, u);
  if (bestGap > enough && l2 > kEps) {
    const float k = c.r / std::sqrt(l2);
    float T[3], Bt[3], onLine[3], inBox[3];
    for (int m = 0; m < 3; ++m) {
      T[m] = c.cylPos[m] + k * u[m] + c.h * c.a[m];
      Bt[m] = c.cylPos[m] + k * u[m] - c.h * c.a[m];
    }
    closestSegmentBoxPoints(T, Bt, c.boxPos, c.boxR, c.boxSides, onLine, inBox);
    consider(inBox, onLine);
  }
  float p[3];
  for (int m = 0; m < 3; ++m) p[m] = 0.5f * (bestBox[m] + bestCylinder[m]);
  addAt(c, p, depth);
}

enum { kTypeEdge = 5, kTypeRim = 6 };

// Distance of p from the cylinder (0 inside it).
float outsideDistance(const SCylinderBoxContext& c, const float* p) {
  const float rel[3] = {p[0] - c.cylPos[0], p[1] - c.cylPos[1], p[2] - c.cylPos[2]};
  const float z = rbDot3(rel, c.a);
  const float radialSq = rbDot3(rel, rel) - z * z;
  const float radial = std::sqrt(radialSq > 0.0f ? radialSq : 0.0f) - c.r;
  const float axial = std::fabs(z) - c.h;
  const float u = radial > 0.0f ? radial : 0.0f, v = axial > 0.0f ? axial : 0.0f;
  return std::sqrt(u * u + v * v);
}

// The point of the rim around O closest to p; false (q unchanged) when p
// lies on the axis line, where every rim point is equally close.
bool closestRimPoint(const SCylinderBoxContext& c, const float* O, const float* p, float* q) {
  float rho[3];
  for (int m = 0; m < 3; ++m) rho[m] = p[m] - O[m];
  const float z = rbDot3(rho, c.a);
  for (int m = 0; m < 3; ++m) rho[m] -= z * c.a[m];
  const float l2 = rbDot3(rho, rho);
  if (l2 <= kEps) return false;
  const float k = c.r / std::sqrt(l2);
  for (int m = 0; m < 3; ++m) q[m] = O[m] + k * rho[m];
  return true;
}

// Offers unit direction N (both ways) as a separating axis of the rim type:
// false when it separates the shapes, else best, type and c.n follow the
// larger separation when it beats best, and the box and cylinder points the
// direction came from (null when none) are kept for the contact.
bool offerRimAxis(SCylinderBoxContext& c, const float* N, const float* onBox,
                  const float* onCylinder, float* best, int* type) {
  const float centre = rbDot3(N, c.boxPos);
  const float half = std::fabs(rbDot3(N, c.b[0])) * c.B[0] + std::fabs(rbDot3(N, c.b[1])) * c.B[1] +
                     std::fabs(rbDot3(N, c.b[2])) * c.B[2];
  float cmin, cmax;
  cylinderProjectInterval(c.cylPos, c.cylR, c.h, c.r, N, &cmin, &cmax);
  const float above = centre - half - cmax;
  const float below = cmin - (centre + half);
  const float S = above > below ? above : below;
  if (S > 0.0f) return false;
  if (*best < S) {
    *best = S;
    *type = kTypeRim;
    const float k = above > below ? 1.0f : -1.0f;
    c.rimFeatures = onBox != nullptr;
    for (int m = 0; m < 3; ++m) {
      c.n[m] = k * N[m];
      if (onBox) {
        c.rimOnBox[m] = onBox[m];
        c.rimOnCylinder[m] = onCylinder[m];
      }
    }
  }
  return true;
}

// The directions between the rim around O and the box edge from corner S
// along box axis i (length 2 B_i): for every rim point q(w) = O + r (cos w c0
// + sin w c2) where the squared distance g(w) from q to the edge's line is
// stationary and the line's closest point P lies on the edge, the direction
// from q to P. Minima and maxima both count: an edge that runs inside the
// cylinder just under a cap crosses below the rim where g is least, but it
// pokes out of the side where g is greatest.
//
// With W = O - S, X = W.c0, Y = W.c2, t0 = W.e, al = r c0.e, be = r c2.e,
// the line parameter of q's closest point is t(w) = t0 + al cos w + be sin w,
// and g'(w)/2 = P1 cos w + Q1 sin w + P2 cos 2w + Q2 sin 2w with
// P1 = r Y - t0 be, Q1 = t0 al - r X, P2 = -al be, Q2 = (al^2 - be^2)/2: at
// most four roots, found by sign changes over 24 samples and two Newton
// steps each, which turn (cos w, sin w) by small angles instead of calling
// the trigonometric functions.
constexpr int kRimSamples = 24;
constexpr float kRimStep = 6.2831855f / kRimSamples;
// cos and sin of 2 pi k / 24.
constexpr float kRimCos[kRimSamples] = {
    1.0f,         0.96592583f,  0.86602540f,  0.70710678f,  0.5f,         0.25881905f,
    0.0f,         -0.25881905f, -0.5f,        -0.70710678f, -0.86602540f, -0.96592583f,
    -1.0f,        -0.96592583f, -0.86602540f, -0.70710678f, -0.5f,        -0.25881905f,
    0.0f,         0.25881905f,  0.5f,         0.70710678f,  0.86602540f,  0.96592583f};
constexpr float kRimSin[kRimSamples] = {
    0.0f,         0.25881905f,  0.5f,         0.70710678f,  0.86602540f,  0.96592583f,
    1.0f,         0.96592583f,  0.86602540f,  0.70710678f,  0.5f,         0.25881905f,
    0.0f,         -0.25881905f, -0.5f,        -0.70710678f, -0.86602540f, -0.96592583f,
    -1.0f,        -0.96592583f, -0.86602540f, -0.70710678f, -0.5f,        -0.25881905f};

bool offerEdgeRimAxes(SCylinderBoxContext& c, const float* O, const float* S, int i, float reach,
                      float* best, int* type) {
  const float* e = c.b[i];
  const float L = 2.0f * c.B[i];
  const float W[3] = {O[0] - S[0], O[1] - S[1], O[2] - S[2]};
  const float t0 = rbDot3(W, e);
  // Every pair of edge and rim points lies at least as far apart as the
  // edge point lies off the sphere that holds the rim.
  const float WW = rbDot3(W, W);
  const float tc = t0 < 0.0f ? 0.0f : (t0 > L ? L : t0);
  const float nearSq = WW - 2.0f * tc * t0 + tc * tc;
  const float endSq = WW - 2.0f * L * t0 + L * L;
  const float farSq = WW > endSq ? WW : endSq;
  if (nearSq > (c.r + reach) * (c.r + reach)) return true;
  if (c.r > reach && farSq < (c.r - reach) * (c.r - reach)) return true;
  // Nor can they lie closer than the edge lies off the rim's plane.
  const float zS = -rbDot3(W, c.a), zE = zS + L * rbDot3(e, c.a);
  if ((zS > reach && zE > reach) || (zS < -reach && zE < -reach)) return true;
  const float X = rbDot3(W, c.c0), Y = rbDot3(W, c.c2);
  const float al = c.r * rbDot3(c.c0, e), be = c.r * rbDot3(c.c2, e);
  const float P1 = c.r * Y - t0 * be, Q1 = t0 * al - c.r * X;
  const float P2 = -al * be, Q2 = 0.5f * (al * al - be * be);
  auto h = [&](float co, float si) {
    return P1 * co + Q1 * si + P2 * (co * co - si * si) + Q2 * 2.0f * co * si;
  };
  auto dh = [&](float co, float si) {
    return Q1 * co - P1 * si + 2.0f * (Q2 * (co * co - si * si) - P2 * 2.0f * co * si);
  };
  // Turns (co, si) by the small angle d (up to a sample step), to within a
  // few parts in a million of unit length.
  auto turn = [](float* co, float* si, float d) {
    const float d2 = d * d;
    const float cd = 1.0f - d2 * (0.5f - d2 * (1.0f / 24.0f));
    const float sd = d * (1.0f - d2 * (1.0f / 6.0f));
    const float nc = *co * cd - *si * sd;
    *si = *si * cd + *co * sd;
    *co = nc;
  };
  float hs[kRimSamples + 1];
  for (int k = 0; k < kRimSamples; ++k) hs[k] = h(kRimCos[k], kRimSin[k]);
  hs[kRimSamples] = hs[0];
  for (int k = 0; k < kRimSamples; ++k) {
    const float h0 = hs[k], h1 = hs[k + 1];
    if (!((h0 <= 0.0f && h1 > 0.0f) || (h0 >= 0.0f && h1 < 0.0f))) continue;
    float rc = kRimCos[k], rs = kRimSin[k];
    turn(&rc, &rs, kRimStep * (h0 / (h0 - h1)));
    // The Newton steps below move t by at most this much; a root whose edge
    // point lies further off the edge is dropped before them.
    const float slack = (std::fabs(al) + std::fabs(be)) * 2.0f * kRimStep;
    const float tEstimate = t0 + al * rc + be * rs;
    if (tEstimate < -slack || tEstimate > L + slack) continue;
    // The root lies within a sample step of the estimate, and the rim point
    // moves by at most r per radian: a pair already further apart than reach
    // by more than that cannot matter.
    const float gEstimate = WW + c.r2 + 2.0f * c.r * (X * rc + Y * rs) - tEstimate * tEstimate;
    const float most = reach + c.r * kRimStep;
    if (gEstimate > most * most) continue;
    for (int step = 0; step < 2; ++step) {
      const float slope = dh(rc, rs);
      if (std::fabs(slope) <= kEps) break;
      float d = -h(rc, rs) / slope;
      d = d < -kRimStep ? -kRimStep : (d > kRimStep ? kRimStep : d);
      turn(&rc, &rs, d);
    }
    const float l = 1.0f / std::sqrt(rc * rc + rs * rs);
    rc *= l;
    rs *= l;
    const float t = t0 + al * rc + be * rs;
    if (t < 0.0f || t > L) continue;
    float P[3], q[3], N[3];
    for (int m = 0; m < 3; ++m) {
      P[m] = S[m] + t * e[m];
      q[m] = O[m] + c.r * (rc * c.c0[m] + rs * c.c2[m]);
      N[m] = P[m] - q[m];
    }
    const float gapSq = rbDot3(N, N);
    if (gapSq <= kEps || gapSq > reach * reach) continue;
    rbNormalize3(N);
    if (!offerRimAxis(c, N, P, q, best, type)) return false;
  }
  return true;
}

// The directions that the face, axis, side and edge-line directions do not
// hold: square to a box edge and the cylinder axis, and for each rim, from
// the rim point closest to each corner towards that corner and between the
// rim and each edge (offerEdgeRimAxes). False when one of them separates the
// shapes.
bool offerRimAxes(SCylinderBoxContext& c, float apart, float* best, int* type) {
  // A rim direction matters when it separates the shapes, by at most their
  // distance (of which apart is an upper bound), or when its features
  // overlap by less than the least overlap found so far, -best; the features
  // behind it then lie no further apart than that. The small allowance
  // covers rounding.
  auto reach = [&] { return (apart > -*best ? apart : -*best) + 0.01f; };
  float corner[8][3];
  for (int v = 0; v < 8; ++v) {
    const float s0 = (v & 1) ? c.B[0] : -c.B[0];
    const float s1 = (v & 2) ? c.B[1] : -c.B[1];
    const float s2 = (v & 4) ? c.B[2] : -c.B[2];
    for (int m = 0; m < 3; ++m)
      corner[v][m] = c.boxPos[m] + s0 * c.b[0][m] + s1 * c.b[1][m] + s2 * c.b[2][m];
  }
  // The cylinder's side lines against the box edges: the direction square
  // to both. (The direction from the axis to the box's nearest point stands
  // for it only while the axis stays outside the box.)
  for (int i = 0; i < 3; ++i) {
    float N[3];
    rbCross3(N, c.b[i], c.a);
    if (rbDot3(N, N) <= 1.0e-4f) continue;
    rbNormalize3(N);
    if (!offerRimAxis(c, N, nullptr, nullptr, best, type)) return false;
  }
  for (float hs : {c.h, -c.h}) {
    float O[3];
    for (int m = 0; m < 3; ++m) O[m] = c.cylPos[m] + hs * c.a[m];
    for (int v = 0; v < 8; ++v) {
      // The corner lies at least as far from the rim as from the sphere
      // that holds the rim.
      const float rel[3] = {corner[v][0] - O[0], corner[v][1] - O[1], corner[v][2] - O[2]};
      const float distSq = rbDot3(rel, rel), shell = reach();
      if (distSq > (c.r + shell) * (c.r + shell)) continue;
      if (c.r > shell && distSq < (c.r - shell) * (c.r - shell)) continue;
      float q[3], N[3];
      if (!closestRimPoint(c, O, corner[v], q)) continue;
      for (int m = 0; m < 3; ++m) N[m] = corner[v][m] - q[m];
      const float gapSq = rbDot3(N, N), most = reach();
      if (gapSq <= kEps || gapSq > most * most) continue;
      rbNormalize3(N);
      if (!offerRimAxis(c, N, corner[v], q, best, type)) return false;
    }
    for (int v = 0; v < 8; ++v) {
      for (int i = 0; i < 3; ++i) {
        if (v & (1 << i)) continue;
        if (!offerEdgeRimAxes(c, O, corner[v], i, reach(), best, type)) return false;
      }
    }
  }
  return true;
}

}  // namespace

int32_t rbCollideCylinderBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* contact,
                             int32_t stride) {
  SCylinderBoxContext c;
  int32_t room = rbContactRoom(flags);
  if (room > kCylinderBoxContactBudget) room = kCylinderBoxContactBudget;
  c.cursor = {contact, stride, 0, room};
  const auto* cyl = static_cast<rbxCylinder*>(g1);
  c.cylPos = g1->pos;
  c.cylR = g1->R;
  c.h = cyl->length * 0.5f;
  c.r = cyl->radius;
  c.r2 = c.r * c.r;
  col(c.a, g1->R, 1);
  col(c.c0, g1->R, 0);
  col(c.c2, g1->R, 2);
  c.boxPos = g2->pos;
  c.boxR = g2->R;
  c.boxSides = static_cast<rbxBox*>(g2)->side;
  for (int i = 0; i < 3; ++i) {
    col(c.b[i], g2->R, i);
    c.B[i] = static_cast<rbxBox*>(g2)->side[i] * 0.5f;
  }
  c.edgeFlags = 0;
  const float d[3] = {c.boxPos[0] - c.cylPos[0], c.boxPos[1] - c.cylPos[1],
                      c.boxPos[2] - c.cylPos[2]};
  float dB[3], g[3], e[3];
  for (int i = 0; i < 3; ++i) {
    dB[i] = rbDot3(d, c.b[i]);
    g[i] = std::fabs(rbDot3(c.a, c.b[i]));
  }
  e[0] = g[0] * c.h + std::sqrt(g[1] * g[1] + g[2] * g[2]) * c.r;
  e[1] = g[1] * c.h + std::sqrt(g[0] * g[0] + g[2] * g[2]) * c.r;
  e[2] = g[2] * c.h + std::sqrt(g[0] * g[0] + g[1] * g[1]) * c.r;
  for (int i = 0; i < 3; ++i) c.inside[i] = dB[i] + e[i] <= c.B[i] && e[i] <= dB[i] + c.B[i];

  float best = -INFINITY;
  float apart = 0.0f;  // the distance of a box point from the cylinder
  int type = -1;
  bool skip = false;
  for (int i = 0; i < 3 && !skip; ++i) {
    const float S = std::fabs(dB[i]) - (c.B[i] + e[i]);
    if (S > 0.0f) return 0;
    if (best < S) {
      best = S;
      type = i;
      const float k = dB[i] < 0.0f ? -1.0f : 1.0f;
      for (int m = 0; m < 3; ++m) c.n[m] = k * c.b[i][m];
      if (c.inside[(i + 1) % 3] && c.inside[(i + 2) % 3]) skip = true;
    }
  }
  if (!skip) {
    {
      const float da = rbDot3(d, c.a);
      const float S = std::fabs(da) - (g[1] * c.B[1] + c.h + g[0] * c.B[0] + g[2] * c.B[2]);
      if (S > 0.0f) return 0;
      if (best < S) {
        best = S;
        type = 3;
        const float k = da < 0.0f ? -1.0f : 1.0f;
        for (int m = 0; m < 3; ++m) c.n[m] = k * c.a[m];
      }
    }
    {
      float top[3], bottom[3], onSeg[3], inBox[3];
      for (int m = 0; m < 3; ++m) {
        top[m] = c.cylPos[m] + c.h * c.a[m];
        bottom[m] = c.cylPos[m] - c.h * c.a[m];
      }
      closestSegmentBoxPoints(top, bottom, c.boxPos, g2->R, static_cast<rbxBox*>(g2)->side, onSeg,
                              inBox);
      apart = outsideDistance(c, inBox);
      float w[3] = {inBox[0] - onSeg[0], inBox[1] - onSeg[1], inBox[2] - onSeg[2]};
      if (rbDot3(w, w) < kEps)
        for (int m = 0; m < 3; ++m) w[m] = d[m];
      const float wa = rbDot3(w, c.a);
      for (int m = 0; m < 3; ++m) w[m] -= wa * c.a[m];
      rbNormalize3(w);
      const float wd = rbDot3(w, d);
      const float S = std::fabs(wd) - (std::fabs(rbDot3(w, c.b[1])) * c.B[1] +
                                       std::fabs(rbDot3(w, c.b[0])) * c.B[0] +
                                       std::fabs(rbDot3(w, c.b[2])) * c.B[2] + c.r);
      if (S > 0.0f) return 0;
      if (best < S) {
        best = S;
        type = 4;
        const float k = wd < 0.0f ? -1.0f : 1.0f;
        for (int m = 0; m < 3; ++m) c.n[m] = k * w[m];
      }
    }
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      const float* ed = c.b[i];
      float x[3], y[3];
      rbCross3(x, ed, c.a);
      const float x2 = rbDot3(x, x);
      if (x2 < 0.0001f || x2 > 0.9999f) continue;
      const float s = std::sqrt(x2);
      for (float& v : x) v /= s;
      rbCross3(y, x, ed);
      for (float sj : {-1.0f, 1.0f}) {
        for (float sk : {-1.0f, 1.0f}) {
          float P[3], q[3];
          for (int m = 0; m < 3; ++m) {
            P[m] = c.boxPos[m] + sj * c.B[j] * c.b[j][m] + sk * c.B[k] * c.b[k][m];
            q[m] = c.cylPos[m] - P[m];
          }
          const float dx = rbDot3(q, x), dy = rbDot3(q, y);
          if (std::fabs(dx) > c.r) continue;
          float O[3];
          const float hs = dy >= 0.0f ? -c.h : c.h;
          for (int m = 0; m < 3; ++m) O[m] = c.cylPos[m] + hs * c.a[m];
          const float t = s * c.h - std::fabs(dy);
          const float PO[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
          if (std::fabs(rbDot3(ed, PO)) > s * c.r + c.B[i] + 0.01f) continue;
          if (!(t <= 0.0f || t + (std::fabs(dx) - c.r) * s <= 0.0f)) continue;
          if (std::fabs(rbDot3(c.a, q)) > std::fabs(rbDot3(c.a, ed)) * c.B[i] + c.h + 0.01f)
            continue;
          const SEllipse el = projectCapRimEllipse(ed, x, y, c.a, c.r);
          const float p2[2] = {rbDot3(x, PO), rbDot3(y, PO)};
          const int m0 = t > 0.01f ? 1 : 0;
          const int m1 = t < -0.01f ? 1 : 2;
          for (int branch = m0; branch < m1; ++branch) {
            float gg[2];
            closestPointOnEllipse(p2, el, branch, gg);
            float N[3];
            for (int m = 0; m < 3; ++m) N[m] = gg[0] * x[m] + gg[1] * y[m];
            const float centre = rbDot3(N, c.boxPos);
            const float half = std::fabs(rbDot3(N, c.b[k])) * c.B[k] +
                               std::fabs(rbDot3(N, c.b[i])) * c.B[i] +
                               std::fabs(rbDot3(N, c.b[j])) * c.B[j];
            float cmin, cmax;
            cylinderProjectInterval(c.cylPos, c.cylR, c.h, c.r, N, &cmin, &cmax);
            float S = centre - half - cmax;
            if (S > 0.0f) return 0;
            if (best + 0.01f < S) {
              best = S;
              type = kTypeEdge;
              for (int m = 0; m < 3; ++m) c.n[m] = N[m];
            }
            S = cmin - (centre + half);
            if (S > 0.0f) return 0;
            if (best + 0.01f < S) {
              best = S;
              type = kTypeEdge;
              for (int m = 0; m < 3; ++m) c.n[m] = -N[m];
            }
          }
        }
      }
    }
    if (!offerRimAxes(c, apart, &best, &type)) return 0;
  }
  const float depth = -best;
  switch (type) {
    case 0:
    case 1:
    case 2:
      boxFaceContacts(c, type);
      break;
    case 3:
      for (int m = 0; m < 3; ++m) c.capCentre[m] = c.cylPos[m] + c.h * c.n[m];
      c.capPlane = rbDot3(c.capCentre, c.n);
      capContacts(c);
      break;
    case 4:
      sideContacts(c);
      break;
    case kTypeEdge:
      addPairContact(c, depth, nullptr, nullptr);
      break;
    case kTypeRim:
      addPairContact(c, depth, c.rimFeatures ? c.rimOnBox : nullptr, c.rimOnCylinder);
      break;
    default:
      break;
  }
  if (c.cursor.count == 0 && type >= 0) {
    // The shapes overlap along every tested direction, yet the generator's
    // feature (the lowest line or rim clipped to a face, the box face against
    // the cap) found nothing: the overlap lies past the feature's edge. One
    // contact keeps the pair from passing through each other.
    addPairContact(c, depth, nullptr, nullptr);
  }
  return c.cursor.count;
}
