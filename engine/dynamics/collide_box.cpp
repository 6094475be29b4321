// Colliders with a box as the second geom (sphere-box is with the sphere
// colliders): box-plane, box-box and capsule-box, with their 2D clipping and
// contact-spreading helpers.

#include <cmath>
#include <initializer_list>

#include "dynamics/closest_points.h"
#include "dynamics/colliders.h"
#include "dynamics/primitives.h"
#include "dynamics/rbx_math.h"

namespace {

// Used to keep angles within the range of atan2, -pi to pi.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

// Copies axis j of a box or capsule: rotations are stored by rows of four floats, so a column is
// read with step 4.
inline void col(float* out, const float* R, int j) {
  out[0] = R[j];
  out[1] = R[4 + j];
  out[2] = R[8 + j];
}

void setContact(rbGeomContact* c, const float* pos, const float* normal, float depth) {
  for (int i = 0; i < 3; ++i) {
    c->pos[i] = pos[i];
    c->normal[i] = normal[i];
  }
  c->depth = depth;
}

// A candidate contact, held both in space and in the plane of the reference face, so that the
// choice among candidates can be made in 2D.
struct SBoxPoint {
  float pos[3];  ///< relative to the reference box's position
  float depth;
  // Measured from the reference box's centre along its axes i1 and i2.
  float xy[2];
};

// Contacts of the reference face (axis ci of the reference box, outward normal
// nr towards the incident box) against the incident box's face most
// anti-parallel to nr. Positions are written relative to nothing: the
// reference position is added. Returns the number written (at most maxc).
int32_t faceContacts(const float* pa, const float* Ra, const float* Sa, int ci, const float* pb,
                     const float* Rb, const float* Sb, const float* nr, int32_t maxc,
                     rbGeomContact* out, int32_t stride) {
  // Find the incident axis most nearly parallel to nr, whatever its sign; starting at -1 lets the
  // first axis win at once.
  int k = 0;
  float bestDot = -1.0f;
  float dots[3];
  for (int j = 0; j < 3; ++j) {
    dots[j] = rbDot14(nr, Rb, j);
    if (std::fabs(dots[j]) > bestDot) {
      bestDot = std::fabs(dots[j]);
      k = j;
    }
  }
  // Of the two faces on axis k, take the one whose outward normal opposes nr: a positive dot
  // product means the negative side.
  const float faceSign = dots[k] > 0.0f ? -1.0f : 1.0f;
  float c[3];
  // Centre of the incident face, relative to the reference box.
  for (int i = 0; i < 3; ++i) c[i] = pb[i] + faceSign * Sb[k] * Rb[4 * i + k] - pa[i];
  const int i1 = ci == 0 ? 1 : 0;
  const int i2 = ci == 2 ? 1 : 2;
  const int j1 = k == 0 ? 1 : 0;
  const int j2 = k == 2 ? 1 : 2;
  float a1[3], a2[3], b1[3], b2[3];
  col(a1, Ra, i1);
  col(a2, Ra, i2);
  col(b1, Rb, j1);
  col(b2, Rb, j2);
  // Project the incident face onto the reference plane: (c1, c2) is its centre, and the matrix m
  // turns lengths along b1 and b2 into plane coordinates.
  const float c1 = rbDot3(c, a1), c2 = rbDot3(c, a2);
  const float m11 = rbDot3(a1, b1), m12 = rbDot3(a1, b2);
  const float m21 = rbDot3(a2, b1), m22 = rbDot3(a2, b2);
  const float e1x = m11 * Sb[j1], e1y = m21 * Sb[j1];
  const float e2x = m12 * Sb[j2], e2y = m22 * Sb[j2];
  // The corners must go round the outline, because clipping and the centroid both treat neighbours
  // in the list as edges.
  const float quad[8] = {c1 + e1x + e2x, c2 + e1y + e2y, c1 - e1x + e2x, c2 - e1y + e2y,
                         c1 - e1x - e2x, c2 - e1y - e2y, c1 + e1x - e2x, c2 + e1y - e2y};
  float clipped[16];
  const int32_t n = clipQuadToRect(Sa[i1], Sa[i2], quad, clipped);
  const float det = m11 * m22 - m12 * m21;
  // An incident face seen edge-on projects to a line, and m has no inverse to lift points back
  // with.
  if (std::fabs(det) < kRbEpsilon) return 0;
  const float inv = 1.0f / det;
  SBoxPoint pts[8];
  int32_t kept = 0;
  for (int32_t p = 0; p < n; ++p) {
    // Invert m to find where on the incident face each clipped point lies, then rebuild its 3D
    // position there.
    const float x = clipped[2 * p] - c1, y = clipped[2 * p + 1] - c2;
    const float alpha = (m22 * x - m12 * y) * inv;
    const float beta = (m11 * y - m21 * x) * inv;
    SBoxPoint& q = pts[kept];
    for (int i = 0; i < 3; ++i) q.pos[i] = c[i] + alpha * b1[i] + beta * b2[i];
    // Depth is measured down from the reference face along nr. Points up to 0.01 above it still
    // count, with depth 0; a rejected point leaves kept alone, so its slot is reused.
    q.depth = Sa[ci] - rbDot3(nr, q.pos);
    if (q.depth < -0.01f) continue;
    if (q.depth < 0.0f) q.depth = 0.0f;
    q.xy[0] = clipped[2 * p];
    q.xy[1] = clipped[2 * p + 1];
    ++kept;
  }
  if (kept == 0) return 0;
  int32_t count = maxc < kept ? maxc : kept;
  // At least one contact is written, even for maxc below 1.
  if (count < 1) count = 1;
  int32_t chosen[8];
  if (kept <= count) {
    for (int32_t i = 0; i < kept; ++i) chosen[i] = i;
  } else {
    // When there are too many points, the deepest must survive, so the spread is built round it.
    int32_t deepest = 0;
    for (int32_t i = 1; i < kept; ++i)
      if (pts[i].depth > pts[deepest].depth) deepest = i;
    float xy[16];
    for (int32_t i = 0; i < kept; ++i) {
      xy[2 * i] = pts[i].xy[0];
      xy[2 * i + 1] = pts[i].xy[1];
    }
    pickSpreadContacts(kept, xy, count, deepest, chosen);
  }
  // Normals are not written here; rbCollideBoxBox fills them in afterwards.
  for (int32_t i = 0; i < count; ++i) {
    const SBoxPoint& q = pts[chosen[i]];
    rbGeomContact* rec = rbContactAt(out, i, stride);
    for (int j = 0; j < 3; ++j) rec->pos[j] = q.pos[j] + pa[j];
    rec->depth = q.depth;
  }
  return count;
}

}  // namespace

// Cuts the quad with the four sides of the rectangle |x| <= hx, |y| <= hy in turn, each pass
// reading one buffer and writing the other. out needs room for 8 points; the result is 0 when
// nothing is left inside.
int32_t clipQuadToRect(float hx, float hy, const float* quad, float* out) {
  float bufA[16], bufB[16];
  for (int i = 0; i < 8; ++i) bufA[i] = quad[i];
  int32_t n = 4;
  float* src = bufA;
  float* dst = bufB;
  for (int side = 0; side < 4; ++side) {
    const int axis = side < 2 ? 0 : 1;
    const float sign = (side & 1) ? -1.0f : 1.0f;  // x >= -hx is x + hx >= 0
    const float h = axis == 0 ? hx : hy;
    int32_t m = 0;
    for (int32_t i = 0; i < n && m < 8; ++i) {
      const float* p = src + 2 * i;
      const float* q = src + 2 * ((i + 1) % n);
      // Signed distances inside the current side: zero on the line, negative outside.
      const float dp = h + sign * p[axis];
      const float dq = h + sign * q[axis];
      if (dp >= 0.0f) {
        dst[2 * m] = p[0];
        dst[2 * m + 1] = p[1];
        ++m;
        if (m == 8) break;
      }
      // Strict signs keep a corner lying on the line from being added twice. With h = 1, p at x =
      // 0 and q at x = -3, dp = 1 and dq = -2, so t = 1/3 and the new point is at x = -1.
      if ((dp > 0.0f && dq < 0.0f) || (dp < 0.0f && dq > 0.0f)) {
        const float t = dp / (dp - dq);
        dst[2 * m] = p[0] + t * (q[0] - p[0]);
        dst[2 * m + 1] = p[1] + t * (q[1] - p[1]);
        ++m;
      }
    }
    n = m;
    // After the swap src holds the newest polygon, which is why the final copy reads src.
    float* tmp = src;
    src = dst;
    dst = tmp;
    if (n == 0) break;
  }
  for (int32_t i = 0; i < 2 * n; ++i) out[i] = src[i];
  return n;
}

// Chooses m of the n points, i0 first, so that they lie at roughly equal angles round the
// centroid. n is at most 8, i0 must be a valid index, and points must be in outline order.
void pickSpreadContacts(int32_t n, const float* pts, int32_t m, int32_t i0, int32_t* chosen) {
  float cx, cy;
  if (n == 1) {
    cx = pts[0];
    cy = pts[1];
  } else if (n == 2) {
    cx = 0.5f * (pts[0] + pts[2]);
    cy = 0.5f * (pts[1] + pts[3]);
  } else {
    float area = 0.0f;
    cx = cy = 0.0f;
    // Shoelace sums: area collects twice the signed area, hence the divisor 3 * area. For the unit
    // square with a corner at the origin, area = 2 and cx = 3, giving 3 / 6 = 0.5.
    for (int32_t i = 0; i < n; ++i) {
      const float* p = pts + 2 * i;
      const float* q = pts + 2 * ((i + 1) % n);
      const float cr = p[0] * q[1] - q[0] * p[1];
      area += cr;
      cx += (p[0] + q[0]) * cr;
      cy += (p[1] + q[1]) * cr;
    }
    if (std::fabs(area) > kRbEpsilon) {
      cx /= 3.0f * area;
      cy /= 3.0f * area;
    } else {
      // A polygon of no area has no area centroid; its mean stands in.
      cx = cy = 0.0f;
      for (int32_t i = 0; i < n; ++i) {
        cx += pts[2 * i];
        cy += pts[2 * i + 1];
      }
      cx /= static_cast<float>(n);
      cy /= static_cast<float>(n);
    }
  }
  float angle[8];
  bool taken[8] = {};
  for (int32_t i = 0; i < n; ++i) angle[i] = std::atan2(pts[2 * i + 1] - cy, pts[2 * i] - cx);
  chosen[0] = i0;
  taken[i0] = true;
  for (int32_t j = 1; j < m; ++j) {
    // The target stays below 3 pi, so one subtraction brings it back in range. With m = 4 and i0
    // at 45 degrees the targets are 135, -135 and -45.
    float target = angle[i0] + static_cast<float>(j) * kTwoPi / static_cast<float>(m);
    if (target > kPi) target -= kTwoPi;
    float best = 1e9f;
    int32_t pick = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      float d = std::fabs(angle[i] - target);
      // Go the short way round: 170 and -170 degrees are 20 apart, not 340.
      if (d > kPi) d = kTwoPi - d;
      if (d < best) {
        best = d;
        pick = i;
      }
    }
    // With more picks than points, i0 is repeated.
    if (pick < 0) pick = i0;
    chosen[j] = pick;
    taken[pick] = true;
  }
}

// Shortens p-q in place to the part inside the box, face by face; half holds half sides. Returns
// false, with p and q untouched, when both current ends are outside one face.
bool clipSegmentToBox(float* p, float* q, const float* centre, const float* R, const float* half) {
  float a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = p[i] - centre[i];
    b[i] = q[i] - centre[i];
  }
  for (int k = 0; k < 3; ++k) {
    for (float sign : {1.0f, -1.0f}) {
      // Inside the face: h - sign (x . axis) >= 0.
      const float da = half[k] - sign * rbDot14(a, R, k);
      const float db = half[k] - sign * rbDot14(b, R, k);
      if (da < 0.0f && db < 0.0f) return false;
      if (da < 0.0f) {
        // Move the outside end to the face: da = -1 and db = 3 give t = 0.25, a quarter of the way
        // to b.
        const float t = da / (da - db);
        for (int i = 0; i < 3; ++i) a[i] += t * (b[i] - a[i]);
      } else if (db < 0.0f) {
        const float t = db / (db - da);
        for (int i = 0; i < 3; ++i) b[i] += t * (a[i] - b[i]);
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    p[i] = a[i] + centre[i];
    q[i] = b[i] + centre[i];
  }
  return true;
}

// Takes the box corner deepest below the plane, then up to two neighbours along the edges that
// rise least from it. The low 16 bits of flags limit the count, held to 1 to 3.
int32_t rbCollideBoxPlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                          int32_t stride) {
  const float* s = static_cast<rbxBox*>(g1)->side;
  const float* n = static_cast<rbxPlane*>(g2)->p;
  const float* p = g1->pos;
  const float* R = g1->R;
  float A[3], B[3];
  for (int i = 0; i < 3; ++i) {
    // How far the plane's normal rises along each full edge, signed in A and absolute in B.
    A[i] = rbDot14(n, R, i) * s[i];
    B[i] = std::fabs(A[i]);
  }
  // Half the sum of B is the box's reach towards the plane. A cube of side 2 lying flat with its
  // centre 0.9 above the plane gives 1 - 0.9 = 0.1.
  float depth = n[3] + (B[0] + B[1] + B[2]) * 0.5f - rbDot3(n, p);
  if (depth < 0.0f) return 0;
  int32_t m = flags & 0xffff;
  if (m == 0) m = 1;
  if (m > 3) m = 3;
  float corner[3] = {p[0], p[1], p[2]};
  for (int i = 0; i < 3; ++i) {
    // Step against the normal on each axis; an edge parallel to the plane takes the positive side.
    const float k = A[i] <= 0.0f ? 0.5f * s[i] : -0.5f * s[i];
    for (int j = 0; j < 3; ++j) corner[j] += k * R[4 * j + i];
  }
  setContact(c, corner, n, depth);
  if (m == 1) return 1;
  auto along = [&](int32_t index, int axis) -> bool {
    depth -= B[axis];
    if (depth < 0.0f) return false;
    // The opposite of the side chosen for the corner, so a full side length leads to the edge's
    // other end.
    const float k = A[axis] > 0.0f ? s[axis] : -s[axis];
    float pos[3];
    for (int j = 0; j < 3; ++j) pos[j] = corner[j] + k * R[4 * j + axis];
    setContact(rbContactAt(c, index, stride), pos, n, depth);
    return true;
  };
  int second;
  // Smallest B first. For the flat cube B is (0, 0, 2), so axes 1 and 0 follow and all three
  // contacts lie on the bottom face.
  if (B[0] < B[1]) {
    if (B[0] <= B[2]) second = 0;
    else second = 2;  // B3 < B1 < B2
  } else {
    second = B[2] < B[1] ? 2 : 1;
  }
  if (!along(1, second)) return 1;
  if (m == 2) return 2;
  int third;
  if (second == 0) third = B[1] < B[2] ? 1 : 2;
  else if (second == 1) third = B[0] < B[2] ? 0 : 2;
  else third = B[0] < B[1] ? 0 : 1;
  if (!along(2, third)) return 2;
  return 3;
}

// Separating-axis test over the face axes of both boxes and the cross products of their edges. A
// gap on any axis returns 0 with the outputs unwritten. Otherwise the axis of least overlap gives
// depth, normal (from box 1 towards box 2) and code: 1-3 and 4-6 for faces, 7 + 3i + j for edges i
// and j. The sides are full lengths.
int32_t rbBoxBoxSolve(const float* p1, const float* R1, const float* side1, const float* p2,
                      const float* R2, const float* side2, float* normal, float* depth,
                      int32_t* code, int32_t maxc, rbGeomContact* contact, int32_t stride) {
  float A[3], B[3], p[3], pp[3];
  for (int i = 0; i < 3; ++i) {
    A[i] = side1[i] * 0.5f;
    B[i] = side2[i] * 0.5f;
    p[i] = p2[i] - p1[i];
  }
  rbMultiply1_331(pp, R1, p);
  float Rm[3][3], Q[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Rm[i][j] = R1[i] * R2[j] + R1[4 + i] * R2[4 + j] + R1[8 + i] * R2[8 + j];
      Q[i][j] = std::fabs(Rm[i][j]);
    }
  float best = -INFINITY;
  int32_t bestCode = 0;
  bool invert = false;
  float crossN[3] = {};  // best cross axis in box-1 coordinates, normalised
  for (int i = 0; i < 3; ++i) {
    // Negative means overlap, so the largest value is the shallowest axis. Boxes that just touch
    // give 0 and still collide, and on a tie the earlier axis stays.
    const float s2 = std::fabs(pp[i]) - (A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2]);
    if (s2 > 0.0f) return 0;
    if (s2 > best) {
      best = s2;
      bestCode = 1 + i;
      invert = pp[i] < 0.0f;
    }
  }
  for (int j = 0; j < 3; ++j) {
    const float proj = rbDot14(p, R2, j);
    const float s2 = std::fabs(proj) - (A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j] + B[j]);
    if (s2 > 0.0f) return 0;
    if (s2 > best) {
      best = s2;
      bestCode = 4 + j;
      invert = proj < 0.0f;
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // e_i x (column j of Rm), in box-1 coordinates.
      const float bj[3] = {Rm[0][j], Rm[1][j], Rm[2][j]};
      const float e[3] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
      float n[3];
      rbCross3(n, e, bj);
      const float l2 = rbDot3(n, n);
      // Nearly parallel edges give no usable direction.
      if (l2 <= 0.00000001f) continue;
      const float proj = rbDot3(pp, n);
      float ext = A[0] * std::fabs(n[0]) + A[1] * std::fabs(n[1]) + A[2] * std::fabs(n[2]);
      for (int k = 0; k < 3; ++k)
        ext += B[k] * std::fabs(n[0] * Rm[0][k] + n[1] * Rm[1][k] + n[2] * Rm[2][k]);
      float s2 = std::fabs(proj) - ext;
      // The sign does not depend on the length of n, so a gap is found before the square root is
      // needed.
      if (s2 > 0.0f) return 0;
      const float l = std::sqrt(l2);
      s2 /= l;
      // Values are negative, so the factor favours the axis already held: against -0.100, an edge
      // at -0.097 loses (-0.10185) and one at -0.095 wins (-0.09975).
      if (1.05f * s2 > best) {
        best = s2;
        bestCode = 7 + 3 * i + j;
        invert = proj < 0.0f;
        for (int k = 0; k < 3; ++k) crossN[k] = n[k] / l;
      }
    }
  }
  // Reached when no comparison succeeded, as with NaN input.
  if (bestCode == 0) return 0;
  if (bestCode <= 3) {
    col(normal, R1, bestCode - 1);
  } else if (bestCode <= 6) {
    col(normal, R2, bestCode - 4);
  } else {
    rbMultiply0_331(normal, R1, crossN);
  }
  if (invert) {
    normal[0] = -normal[0];
    normal[1] = -normal[1];
    normal[2] = -normal[2];
  }
  *depth = -best;
  *code = bestCode;
  if (bestCode <= 6) {
    float nr[3] = {normal[0], normal[1], normal[2]};
    if (bestCode <= 3)
      return faceContacts(p1, R1, A, bestCode - 1, p2, R2, B, nr, maxc, contact, stride);
    // Box 2 is now the reference, and its normal must point towards box 1.
    for (float& v : nr) v = -v;
    return faceContacts(p2, R2, B, bestCode - 4, p1, R1, A, nr, maxc, contact, stride);
  }
  float nA[3], nB[3];
  rbMultiply1_331(nA, R1, normal);
  rbMultiply1_331(nB, R2, normal);
  int ia = 0, jb = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::fabs(nA[k]) > std::fabs(nA[ia])) ia = k;
    if (std::fabs(nB[k]) > std::fabs(nB[jb])) jb = k;
  }
  // If the edge axis nearly matches a face axis of both boxes (within about 6 degrees), face
  // clipping can give several points where the edge pair gives one. The normal and depth of the
  // edge axis are kept.
  if (std::fabs(nA[ia]) > 0.995f && std::fabs(nB[jb]) > 0.995f && Q[ia][jb] > 0.995f) {
    float nr[3];
    col(nr, R1, ia);
    if (nA[ia] < 0.0f)
      for (float& v : nr) v = -v;
    return faceContacts(p1, R1, A, ia, p2, R2, B, nr, maxc, contact, stride);
  }
  // Corner of box 1 farthest along the normal, and below that of box 2 farthest against it. Each
  // lies on its touching edge; which end does not matter, since whole lines are intersected next.
  float pa[3] = {p1[0], p1[1], p1[2]};
  for (int k = 0; k < 3; ++k) {
    const float sgn = rbDot14(normal, R1, k) > 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i) pa[i] += sgn * A[k] * R1[4 * i + k];
  }
  float pb[3] = {p2[0], p2[1], p2[2]};
  for (int k = 0; k < 3; ++k) {
    const float sgn = rbDot14(normal, R2, k) > 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) pb[i] += sgn * B[k] * R2[4 * i + k];
  }
  float ua[3], ub[3];
  // Undo the code: 12 gives 5 / 3 = 1 and 5 % 3 = 2, axis 1 of box 1 and axis 2 of box 2.
  col(ua, R1, (bestCode - 7) / 3);
  col(ub, R2, (bestCode - 7) % 3);
  float alpha, beta;
  closestApproachOfLines(pa, ua, pb, ub, &alpha, &beta);
  for (int i = 0; i < 3; ++i) {
    pa[i] += alpha * ua[i];
    pb[i] += beta * ub[i];
    contact->pos[i] = 0.5f * (pa[i] + pb[i]);
  }
  contact->depth = *depth;
  return 1;
}

int32_t rbCollideBoxBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                        int32_t stride) {
  float normal[3], depth;
  int32_t code;
  const int32_t n =
      rbBoxBoxSolve(g1->pos, g1->R, static_cast<rbxBox*>(g1)->side, g2->pos, g2->R,
                    static_cast<rbxBox*>(g2)->side, normal, &depth, &code, rbContactRoom(flags), c,
                    stride);
  // The solver's normal points from g1 to g2; contacts carry the reverse.
  for (int32_t i = 0; i < n; ++i) {
    rbGeomContact* rec = rbContactAt(c, i, stride);
    rec->normal[0] = -normal[0];
    rec->normal[1] = -normal[1];
    rec->normal[2] = -normal[2];
  }
  return n;
}

// Finds the axis of least overlap between capsule and box, refines it with true closest points
// when the capsule's core segment is clear of the box, then writes two contacts for a capsule
// lying along a face, else one. Normals point from box to capsule.
int32_t rbCollideCapsuleBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c,
                            int32_t stride) {
  const auto* cap = static_cast<rbxCapsule*>(g1);
  const float* cp = g1->pos;
  const float r = cap->radius;
  const float l = cap->length * 0.5f;
  float a[3];
  col(a, g1->R, 2);
  const float* b = g2->pos;
  const float* R = g2->R;
  float h[3], d[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = static_cast<rbxBox*>(g2)->side[i] * 0.5f;
    d[i] = cp[i] - b[i];
  }
  float best = INFINITY;
  float axisW[3] = {};
  float sign = 1.0f;
  // The order matters on ties, because a later axis must be strictly better to replace an earlier
  // one.
  for (int i : {0, 2, 1}) {
    const float da = rbDot14(d, R, i);
    const float overlap = h[i] + r + std::fabs(rbDot14(a, R, i)) * l - std::fabs(da);
    if (overlap < 0.0f) return 0;
    if (overlap < best) {
      best = overlap;
      col(axisW, R, i);
      sign = da > 0.0f ? 1.0f : -1.0f;
    }
  }
  float aLocal[3];
  rbMultiply1_331(aLocal, R, a);
  for (int j : {1, 0, 2}) {
    const float e[3] = {j == 0 ? 1.0f : 0.0f, j == 1 ? 1.0f : 0.0f, j == 2 ? 1.0f : 0.0f};
    float x[3];
    rbCross3(x, aLocal, e);
    const float l2 = rbDot3(x, x);
    if (l2 <= 0.000001f) continue;
    const float inv = 1.0f / std::sqrt(l2);
    for (float& v : x) v *= inv;
    float xw[3];
    rbMultiply0_331(xw, R, x);
    const float dd = rbDot3(d, xw);
    // These axes are perpendicular to the capsule, so its length adds nothing and just r remains.
    const float overlap =
        r + h[0] * std::fabs(x[0]) + h[1] * std::fabs(x[1]) + h[2] * std::fabs(x[2]) -
        std::fabs(dd);
    if (overlap < best) {
      // Testing inside the branch misses nothing: best is not negative here, so a negative overlap
      // always enters.
      if (overlap < 0.0f) return 0;
      best = overlap;
      for (int i = 0; i < 3; ++i) axisW[i] = xw[i];
      sign = dd > 0.0f ? 1.0f : -1.0f;
    }
  }
  float n[3] = {axisW[0] * sign, axisW[1] * sign, axisW[2] * sign};
  float D = best;
  float e0[3], e1[3];
  for (int i = 0; i < 3; ++i) {
    e0[i] = cp[i] - a[i] * l;
    e1[i] = cp[i] + a[i] * l;
  }
  // An overlap below r means the core segment is outside the box: r = 0.5 and best = 0.3 leave a
  // gap of at least 0.2. The closest points then give the real distance, which also rejects a
  // rounded end passing a corner.
  if (best <= r - 0.001f) {
    float onSeg[3], inBox[3];
    closestSegmentBoxPoints(e0, e1, b, R, static_cast<rbxBox*>(g2)->side, onSeg, inBox);
    float v[3] = {onSeg[0] - inBox[0], onSeg[1] - inBox[1], onSeg[2] - inBox[2]};
    const float len = std::sqrt(rbDot3(v, v));
    D = r - len;
    if (D < 0.0f) return 0;
    if (len > 0.0f) {
      for (int i = 0; i < 3; ++i) n[i] = v[i] / len;
    }
  }
  const float na = rbDot3(n, a);
  // Two contacts need a capsule within about 11.5 degrees of perpendicular to the normal, and room
  // for both.
  if (std::fabs(na) < 0.2f && rbContactRoom(flags) >= 2) {
    float q1[3], q2[3];
    for (int i = 0; i < 3; ++i) {
      // The line on the capsule's surface that faces the box.
      q1[i] = e0[i] - r * n[i];
      q2[i] = e1[i] - r * n[i];
    }
    if (clipSegmentToBox(q1, q2, b, R, h)) {
      // Lowest level of the capsule along n, where the depth is D. With na = 0.1, l = 1 and D =
      // 0.3, unclipped ends differ by 0.2 in height and get depths 0.3 and 0.1.
      const float m = rbDot3(n, cp) - r - std::fabs(na) * l;
      const float* qs[2] = {q1, q2};
      for (int k = 0; k < 2; ++k) {
        float depth = D - (rbDot3(n, qs[k]) - m);
        if (depth > -0.001f && depth < 0.0f) depth = 0.0f;
        setContact(rbContactAt(c, k, stride), qs[k], n, depth);
      }
      return 2;
    }
  }
  float pos[3];
  // One contact at the end lying deeper along n, or at the middle when neither does.
  const float end = na > 0.0f ? -l : (na < 0.0f ? l : 0.0f);
  for (int i = 0; i < 3; ++i) pos[i] = cp[i] + a[i] * end - r * n[i];
  setContact(c, pos, n, D);
  return 1;
}
