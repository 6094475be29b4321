/*
 * Measures squared distances between points, segments, triangles and parallelograms by splitting
 * each pair into simpler ones. A segment is first tested for crossing the flat shape; failing
 * that, its end points and the shape's edges are measured and the smallest result wins. The
 * parallelogram against triangle case is built from such segment tests, running the edges of each
 * shape against the other. The routines that answer only yes or no follow the same path but stop
 * at the first success.
 */
#include "collision/triangle_distance.h"

#include <cfloat>
#include <cmath>

#include "collision_records/collision_geometry.h"
#include "dynamics/closest_points.h"

namespace {

constexpr float kEps = kCollisionEpsilon;

void put(float* out, float value) {
  if (out) *out = value;
}

bool isDegenerate(const CVector& e0, const CVector& e1) {
  const float a = e0.lengthSquared();
  const float b = e1.lengthSquared();
  const float c = e0.dot(e1);
  // a * b - c * c equals the squared length of the cross product, so it vanishes for parallel
  // edges: (2, 0, 0) and (4, 0, 0) give 4 * 16 - 64 = 0. The limits are absolute, so a very small
  // triangle counts as degenerate too.
  return a <= kEps || b <= kEps || std::fabs(a * b - c * c) <= kEps;
}

float segSeg(const CVector& s0, const CVector& d0, const CVector& s1, const CVector& d1, float* p0, float* p1) {
  return segmentSegmentDistanceSq(&s0.x, &d0.x, &s1.x, &d1.x, p0, p1);
}

}  // namespace

void buildEdgePlaneTriangle(SEdgePlaneTriangle& out, const STriangle& t) {
  out.triangle = t;
  const CVector v[3] = {t.vertex0, t.vertex1, t.vertex2};
  CVector n = (v[1] - v[0]).crossProduct(v[2] - v[0]);
  normalizeRobust(n);
  for (int32_t k = 0; k < 3; ++k) {
    const CVector e = v[(k + 1) % 3] - v[k];
    out.edges[k][0] = e.x, out.edges[k][1] = e.y, out.edges[k][2] = e.z, out.edges[k][3] = 0.0f;
    // n x e points into the triangle: for vertices (0, 0, 0), (1, 0, 0), (0, 1, 0) the normal is
    // +z and the first edge +x, which gives +y, the side of the third vertex.
    CVector pn = n.crossProduct(e);
    normalizeRobust(pn);
    out.planes[k][0] = pn.x, out.planes[k][1] = pn.y, out.planes[k][2] = pn.z;
    out.planes[k][3] = pn.dot(v[k]);
  }
}

void buildParallelogramFrame(SParallelogramFrame& out, const CVector& A, const CVector& B) {
  out.normal = A.crossProduct(B);
  normalizeRobust(out.normal);
  // Each product is perpendicular to one side, so a dot with it measures only the share of the
  // other. With A (2, 0, 0) and B (0, 3, 0), n x A is (0, 2, 0) and B x n is (3, 0, 0); their dots
  // with B and A both give the area, 6, the divisor that brings parameters into 0 to 1.
  out.normalCrossA = out.normal.crossProduct(A);
  out.bCrossNormal = B.crossProduct(out.normal);
}

float pointTriangleDistanceSq(const STriangle& tri, const CVector& X, float* u, float* v) {
  const CVector d = X - tri.vertex0;
  // This shortcut comes before the degenerate check, so a point at vertex0 gets its distance even
  // for a collapsed triangle.
  if (d.lengthSquared() <= kEps) {
    put(u, 0.0f);
    put(v, 0.0f);
    return d.lengthSquared();
  }
  const CVector e0 = tri.vertex1 - tri.vertex0;
  const CVector e1 = tri.vertex2 - tri.vertex0;
  // u and v stay unwritten here, so a caller has to check the sign of the result before using
  // them.
  if (isDegenerate(e0, e1)) return kDegenerateTriangleDistance;
  // Voronoi regions of the vertices, then the edges, then the face.
  float su, sv;
  const float d1 = e0.dot(d);
  const float d2 = e1.dot(d);
  const CVector bp = X - tri.vertex1;
  const float d3 = e0.dot(bp);
  const float d4 = e1.dot(bp);
  const CVector cp = X - tri.vertex2;
  const float d5 = e0.dot(cp);
  const float d6 = e1.dot(cp);
  // vc, vb and va are the weights of vertex2, vertex1 and vertex0, all scaled by the same squared
  // cross product. A weight at or below 0 puts the projection on or beyond the edge opposite that
  // vertex.
  const float vc = d1 * d4 - d3 * d2;
  const float vb = d5 * d2 - d1 * d6;
  const float va = d3 * d6 - d5 * d4;
  if (d1 <= 0.0f && d2 <= 0.0f) {
    su = 0.0f, sv = 0.0f;
  } else if (d3 >= 0.0f && d4 <= d3) {
    su = 1.0f, sv = 0.0f;
  } else if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    // d1 - d3 is the squared edge length. On an edge of length 4 with the projection 1 along it,
    // d1 is 4, d3 is -12 and su is 4 / 16 = 0.25.
    su = d1 / (d1 - d3), sv = 0.0f;
  } else if (d6 >= 0.0f && d5 <= d6) {
    su = 0.0f, sv = 1.0f;
  } else if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    su = 0.0f, sv = d2 / (d2 - d6);
  } else if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    su = 1.0f - w, sv = w;
  } else {
    const float inv = 1.0f / (va + vb + vc);
    su = vb * inv, sv = vc * inv;
  }
  put(u, su);
  put(v, sv);
  return (d - e0 * su - e1 * sv).lengthSquared();
}

float segmentTriangleDistanceSq(const STriangle& tri, const CVector& S, const CVector& D, float* u, float* v,
                                float* t) {
  if (D.lengthSquared() <= kEps) {
    put(t, 0.0f);
    return pointTriangleDistanceSq(tri, S, u, v);
  }
  const CVector& V0 = tri.vertex0;
  const CVector& V1 = tri.vertex1;
  const CVector& V2 = tri.vertex2;
  const CVector e0 = V1 - V0;
  const CVector e1 = V2 - V0;
  if (isDegenerate(e0, e1)) return kDegenerateTriangleDistance;
  const CVector w = S - V0;
  if (w.lengthSquared() <= kEps) {
    put(u, 0.0f), put(v, 0.0f), put(t, 0.0f);
    return w.lengthSquared();
  }
  const CVector p = D.crossProduct(e1);
  const float det = e0.dot(p);
  const CVector q = w.crossProduct(e0);
  const float wp = w.dot(p);
  const float dq = D.dot(q);
  bool crosses = false;
  // The values are not yet divided by det, so the bounds flip with its sign; a det near 0 means a
  // segment nearly parallel to the face, left to the distance tests. For vertices (0, 0, 0), (1,
  // 0, 0), (0, 1, 0), S (0.25, 0.25, 1) and D (0, 0, -2), det is 2, wp and dq are 0.5 and tc is
  // 0.5, so u and v are 0.25.
  if (det > kEps) {
    crosses = wp >= 0.0f && wp <= det && dq >= 0.0f && wp + dq <= det;
  } else if (det < -kEps) {
    crosses = wp <= 0.0f && wp >= det && dq <= 0.0f && wp + dq >= det;
  }
  if (crosses) {
    const float tc = e1.dot(q) / det;
    if (tc >= 0.0f && tc <= 1.0f) {
      put(u, wp / det), put(v, dq / det), put(t, tc);
      return 0.0f;
    }
  }
  CVector n = e0.crossProduct(e1);
  normalizeRobust(n);
  const CVector end = S + D;
  const CVector in01 = n.crossProduct(e0);
  // The operands are swapped because e1 runs from V0 to V2, against the winding; all three vectors
  // then point inward.
  const CVector in02 = e1.crossProduct(n);
  const CVector in12 = n.crossProduct(V2 - V1);
  const float s01 = in01.dot(S - V0), f01 = in01.dot(end - V0);
  const float s02 = in02.dot(S - V0), f02 = in02.dot(end - V0);
  const float s12 = in12.dot(S - V1), f12 = in12.dot(end - V1);
  float best = FLT_MAX, bu = 0.0f, bv = 0.0f, bt = 0.0f;
  float sp, ep;
  // An edge is measured only if an end of the segment lies on or beyond its line; with both ends
  // well inside, another feature is at least as close.
  if (s01 <= kEps || f01 <= kEps) {
    const float d = segSeg(S, D, V0, e0, &sp, &ep);
    if (d < best) best = d, bu = ep, bv = 0.0f, bt = sp;
  }
  if (s12 <= kEps || f12 <= kEps) {
    const float d = segSeg(S, D, V1, V2 - V1, &sp, &ep);
    // V1 + ep * (V2 - V1), written from V0, has the weights 1 - ep and ep: ep 0.25 gives u 0.75
    // and v 0.25.
    if (d < best) best = d, bu = 1.0f - ep, bv = ep, bt = sp;
  }
  if (s02 <= kEps || f02 <= kEps) {
    const float d = segSeg(S, D, V0, e1, &sp, &ep);
    if (d < best) best = d, bu = 0.0f, bv = ep, bt = sp;
  }
  float pu, pv;
  // An end point is measured only where it stands over the triangle. The tolerance overlaps that
  // of the edge tests, so an end near an edge line is covered by both and none falls between them.
  if (s01 > -kEps && s02 > -kEps && s12 > -kEps) {
    const float d = pointTriangleDistanceSq(tri, S, &pu, &pv);
    if (d < best) best = d, bu = pu, bv = pv, bt = 0.0f;
  }
  if (f01 > -kEps && f02 > -kEps && f12 > -kEps) {
    const float d = pointTriangleDistanceSq(tri, end, &pu, &pv);
    if (d < best) best = d, bu = pu, bv = pv, bt = 1.0f;
  }
  put(u, bu), put(v, bv), put(t, bt);
  return best;
}

bool segmentTriangleWithin(const SEdgePlaneTriangle& et, float threshold, const CVector& S, const CVector& D) {
  const STriangle& tri = et.triangle;
  // This has to come first: the negative marker for a degenerate triangle would pass as below the
  // threshold in the next line.
  if (isDegenerate(tri.vertex1 - tri.vertex0, tri.vertex2 - tri.vertex0)) return false;
  if (D.lengthSquared() <= kEps) return pointTriangleDistanceSq(tri, S, nullptr, nullptr) < threshold;
  const CVector n = tri.normal();
  const float nd = n.dot(D);
  const float ns = n.dot(S - tri.vertex0);
  // The segment reaches the plane when the start height ns and the change nd have opposite signs
  // and nd is at least as large: ns 1 and nd -4 cross at 0.25. One nearly parallel to the plane is
  // left to the edge and end tests.
  if (std::fabs(nd) > kEps && ((ns <= 0.0f) != (nd <= 0.0f) || ns == 0.0f) && std::fabs(ns) <= std::fabs(nd)) {
    const CVector p = S + D * (-ns / nd);
    const CVector v[3] = {tri.vertex0, tri.vertex1, tri.vertex2};
    bool inside = true;
    for (int32_t k = 0; k < 3 && inside; ++k) {
      const CVector e(et.edges[k][0], et.edges[k][1], et.edges[k][2]);
      if (e.crossProduct(p - v[k]).dot(n) < 0.0f) inside = false;
    }
    if (inside) return true;
  }
  const CVector end = S + D;
  float inS[3], inE[3];
  const CVector v[3] = {tri.vertex0, tri.vertex1, tri.vertex2};
  for (int32_t k = 0; k < 3; ++k) {
    const CVector pn(et.planes[k][0], et.planes[k][1], et.planes[k][2]);
    inS[k] = pn.dot(S) - et.planes[k][3];
    inE[k] = pn.dot(end) - et.planes[k][3];
    if (inS[k] > kEps && inE[k] > kEps) continue;
    const CVector e(et.edges[k][0], et.edges[k][1], et.edges[k][2]);
    if (segmentsWithinDistance(&S.x, &D.x, &v[k].x, &e.x, threshold)) return true;
  }
  if (inS[0] > -kEps && inS[1] > -kEps && inS[2] > -kEps &&
      pointTriangleDistanceSq(tri, S, nullptr, nullptr) < threshold) {
    return true;
  }
  if (inE[0] > -kEps && inE[1] > -kEps && inE[2] > -kEps &&
      pointTriangleDistanceSq(tri, end, nullptr, nullptr) < threshold) {
    return true;
  }
  return false;
}

bool pointInParallelogram(const CVector& P, const CVector& A, const CVector& B, const SParallelogramFrame* frame,
                          const CVector& X) {
  SParallelogramFrame local;
  if (frame == nullptr) {
    buildParallelogramFrame(local, A, B);
    frame = &local;
  }
  const CVector d = X - P;
  // Only the in-plane offset is measured, so a point above or below the parallelogram counts as
  // inside when its projection does, borders included.
  const float alpha = frame->normalCrossA.dot(d);
  const float beta = frame->bCrossNormal.dot(d);
  if (beta < 0.0f || beta > frame->bCrossNormal.dot(A)) return false;
  return alpha >= 0.0f && alpha <= frame->normalCrossA.dot(B);
}

float parallelogramSegmentDistanceSq(const CVector& P, const CVector& A, const CVector& B,
                                     const SParallelogramFrame* frame, const CVector& S, const CVector& D, float* a,
                                     float* b, float* t) {
  const CVector d = S - P;
  if (d.lengthSquared() <= kEps) {
    put(a, 0.0f), put(b, 0.0f), put(t, 0.0f);
    return d.lengthSquared();
  }
  SParallelogramFrame local;
  if (frame == nullptr) {
    buildParallelogramFrame(local, A, B);
    frame = &local;
  }
  const CVector& n = frame->normal;
  const float LA = frame->normalCrossA.dot(B);
  const float LB = frame->bCrossNormal.dot(A);
  const CVector dEnd = d + D;
  // Mind the crossed names: a0 and a1 grow along B, b0 and b1 along A. The output a is therefore a
  // b value over LB, and the output b an a value over LA.
  const float a0 = frame->normalCrossA.dot(d), b0 = frame->bCrossNormal.dot(d);
  const float a1 = frame->normalCrossA.dot(dEnd), b1 = frame->bCrossNormal.dot(dEnd);
  const float nD = n.dot(D);
  if (std::fabs(nD) > kEps) {
    const float tc = -n.dot(d) / nD;
    if (tc >= 0.0f && tc <= 1.0f) {
      const CVector x = d + D * tc;
      const float al = frame->normalCrossA.dot(x);
      const float be = frame->bCrossNormal.dot(x);
      if (al >= 0.0f && al <= LA && be >= 0.0f && be <= LB) {
        put(a, be / LB), put(b, al / LA), put(t, tc);
        return 0.0f;
      }
    }
  }
  float best = FLT_MAX, ba = 0.0f, bb = 0.0f, bt = 0.0f;
  const bool startIn = a0 >= 0.0f && b0 >= 0.0f && LA - a0 >= 0.0f && LB - b0 >= 0.0f;
  const bool endIn = a1 >= 0.0f && b1 >= 0.0f && LA - a1 >= 0.0f && LB - b1 >= 0.0f;
  if (startIn) {
    const float h = n.dot(d);
    if (h * h < best) best = h * h, ba = b0 / LB, bb = a0 / LA, bt = 0.0f;
  }
  if (endIn) {
    const float h = n.dot(dEnd);
    if (h * h < best) best = h * h, ba = b1 / LB, bb = a1 / LA, bt = 1.0f;
  }
  // With both ends over the parallelogram and no crossing, the height changes linearly along the
  // segment, so its smallest value is at an end and no edge can be nearer.
  if (!(startIn && endIn)) {
    float ep, sp;
    if (a0 < kEps || a1 < kEps) {
      const float dd = segSeg(P, A, S, D, &ep, &sp);
      if (dd < best) best = dd, ba = ep, bb = 0.0f, bt = sp;
    }
    if (b0 < kEps || b1 < kEps) {
      const float dd = segSeg(P, B, S, D, &ep, &sp);
      if (dd < best) best = dd, ba = 0.0f, bb = ep, bt = sp;
    }
    if (LA - a0 < kEps || LA - a1 < kEps) {
      const float dd = segSeg(P + B, A, S, D, &ep, &sp);
      if (dd < best) best = dd, ba = ep, bb = 1.0f, bt = sp;
    }
    if (LB - b0 < kEps || LB - b1 < kEps) {
      const float dd = segSeg(P + A, B, S, D, &ep, &sp);
      if (dd < best) best = dd, ba = 1.0f, bb = ep, bt = sp;
    }
  }
  put(a, ba), put(b, bb), put(t, bt);
  return best;
}

bool parallelogramSegmentWithin(const CVector& P, const CVector& A, const CVector& B,
                                const SParallelogramFrame& frame, const CVector& S, const CVector& D,
                                float threshold) {
  const CVector d = S - P;
  if (d.lengthSquared() < threshold) return true;
  const CVector& n = frame.normal;
  const float LA = frame.normalCrossA.dot(B);
  const float LB = frame.bCrossNormal.dot(A);
  const CVector dEnd = d + D;
  const float a0 = frame.normalCrossA.dot(d), b0 = frame.bCrossNormal.dot(d);
  const float a1 = frame.normalCrossA.dot(dEnd), b1 = frame.bCrossNormal.dot(dEnd);
  const float nD = n.dot(D);
  if (std::fabs(nD) > kEps) {
    const float tc = -n.dot(d) / nD;
    if (tc >= 0.0f && tc <= 1.0f) {
      const CVector x = d + D * tc;
      const float al = frame.normalCrossA.dot(x);
      const float be = frame.bCrossNormal.dot(x);
      if (al >= 0.0f && al <= LA && be >= 0.0f && be <= LB) return true;
    }
  }
  const bool startIn = a0 >= 0.0f && b0 >= 0.0f && LA - a0 >= 0.0f && LB - b0 >= 0.0f;
  const bool endIn = a1 >= 0.0f && b1 >= 0.0f && LA - a1 >= 0.0f && LB - b1 >= 0.0f;
  if (startIn) {
    const float h = n.dot(d);
    if (h * h < threshold) return true;
  }
  if (endIn) {
    const float h = n.dot(dEnd);
    if (h * h < threshold) return true;
  }
  if (startIn && endIn) return false;
  // These corners need names because the calls below take the address of their first component.
  const CVector PB = P + B;
  const CVector PA = P + A;
  if ((a0 < kEps || a1 < kEps) && segmentsWithinDistance(&P.x, &A.x, &S.x, &D.x, threshold)) return true;
  if ((b0 < kEps || b1 < kEps) && segmentsWithinDistance(&P.x, &B.x, &S.x, &D.x, threshold)) return true;
  if ((LA - a0 < kEps || LA - a1 < kEps) && segmentsWithinDistance(&PB.x, &A.x, &S.x, &D.x, threshold)) return true;
  if ((LB - b0 < kEps || LB - b1 < kEps) && segmentsWithinDistance(&PA.x, &B.x, &S.x, &D.x, threshold)) return true;
  return false;
}

float parallelogramTriangleDistanceSq(const CVector& P, const CVector& A, const CVector& B,
                                      const SParallelogramFrame* frame, const STriangle& tri, float* a, float* b,
                                      float* u, float* v) {
  SParallelogramFrame local;
  if (frame == nullptr) {
    buildParallelogramFrame(local, A, B);
    frame = &local;
  }
  float best = FLT_MAX, ba = 0.0f, bb = 0.0f, bu = 0.0f, bv = 0.0f;
  float pa, pb, pt, tu, tv;
  const CVector& V0 = tri.vertex0;
  const CVector& V1 = tri.vertex1;
  const CVector& V2 = tri.vertex2;
  // Two flat shapes come closest, or cross, at an edge of at least one of them, so three triangle
  // edges and four parallelogram sides cover every case. Only a strictly smaller distance replaces
  // the result, so on a tie the earlier pair stays.
  float d = parallelogramSegmentDistanceSq(P, A, B, frame, V0, V1 - V0, &pa, &pb, &pt);
  if (d < best) best = d, ba = pa, bb = pb, bu = pt, bv = 0.0f;
  d = parallelogramSegmentDistanceSq(P, A, B, frame, V0, V2 - V0, &pa, &pb, &pt);
  if (d < best) best = d, ba = pa, bb = pb, bu = 0.0f, bv = pt;
  d = parallelogramSegmentDistanceSq(P, A, B, frame, V1, V2 - V1, &pa, &pb, &pt);
  if (d < best) best = d, ba = pa, bb = pb, bu = 1.0f - pt, bv = pt;
  d = segmentTriangleDistanceSq(tri, P, A, &tu, &tv, &pt);
  if (d < best) best = d, ba = pt, bb = 0.0f, bu = tu, bv = tv;
  d = segmentTriangleDistanceSq(tri, P, B, &tu, &tv, &pt);
  if (d < best) best = d, ba = 0.0f, bb = pt, bu = tu, bv = tv;
  d = segmentTriangleDistanceSq(tri, P + B, A, &tu, &tv, &pt);
  if (d < best) best = d, ba = pt, bb = 1.0f, bu = tu, bv = tv;
  d = segmentTriangleDistanceSq(tri, P + A, B, &tu, &tv, &pt);
  if (d < best) best = d, ba = 1.0f, bb = pt, bu = tu, bv = tv;
  put(a, ba), put(b, bb), put(u, bu), put(v, bv);
  // The marker for a degenerate triangle is below any real distance and so wins the comparisons;
  // dropping its sign turns it into the largest float.
  return std::fabs(best);
}
