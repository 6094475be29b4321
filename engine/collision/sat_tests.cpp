/*
 * Decides whether two triangles, or a box and a triangle, meet, by projecting both shapes on one
 * candidate axis after another and giving up at the first axis that keeps them apart. The moving
 * tests feed each axis to one interval rule, which raises the first-contact time and reports which
 * side the gap was on. The find forms also save both projections' configurations whenever that
 * time rises, so after the last axis the saved pair tells which vertex, edge or face of each shape
 * touches and which clipping routine builds the contacts. Axis order matters, because an equal
 * time does not replace the axis already saved. The static overlap test has its own stricter rule
 * and keeps no state between axes.
 */
#include "collision/sat_tests.h"

#include <cfloat>
#include <cmath>

namespace {

// Compares the squared sine of the angle with the epsilon, so the lengths of a and b cancel out. A
// zero vector gives 0 < 0 and counts as not parallel.
bool nearlyParallel(const CVector& a, const CVector& b) {
  return a.crossProduct(b).lengthSquared() < kCollisionEpsilon * a.lengthSquared() * b.lengthSquared();
}

// Works on a copy, so the caller's triangle stays where it is and whatever else the record carries
// goes along unchanged.
SMeshTriangle translated(const SMeshTriangle& t, const CVector& by) {
  SMeshTriangle out = t;
  out.vertex0 += by;
  out.vertex1 += by;
  out.vertex2 += by;
  return out;
}

void setPoint(SClipPolygon* out, const CVector& p, const CVector& n) {
  out->vertexCount = 1;
  out->positions[0] = p;
  out->normals[0] = n;
}

// Relies on vertexCount being set already, so it must follow the clipping call; an empty set is
// left as it is.
void setAllNormals(SClipPolygon* out, const CVector& n) {
  for (int32_t i = 0; i < out->vertexCount; ++i) out->normals[i] = n;
}

// The shared interval rule; raised says whether tFirst went up and with
// which side (1: shape 0 below shape 1, 0: above).
bool intervalStep(float* tFirst, float* tLast, float s, float min0, float max0, float min1, float max1,
                  float tMax, int32_t* raisedSide) {
  *raisedSide = -1;
  // Shape 1 lies below shape 0, so only a positive relative speed s closes the gap. With shape 0
  // on [5, 6], shape 1 on [1, 2] and s = 2, they touch at (5 - 2) / 2 = 1.5 and part again at (6 -
  // 1) / 2 = 2.5; a tMax of 1 would reject the pair.
  if (max1 < min0) {
    if (!(s > 0.0f)) return false;
    const float t = (min0 - max1) / s;
    // Strictly greater: on a tie the earlier axis keeps its claim, and raisedSide stays -1 so the
    // caller saves nothing.
    if (t > *tFirst) {
      *tFirst = t;
      *raisedSide = 0;
    }
    if (*tFirst > tMax) return false;
    const float x = (max0 - min1) / s;
    if (x < tMax) *tLast = x;
  } else if (min1 > max0) {
    // The mirrored case: gap and speed are both negative here, so the quotient is again a positive
    // time.
    if (!(s < 0.0f)) return false;
    const float t = (max0 - min1) / s;
    if (t > *tFirst) {
      *tFirst = t;
      *raisedSide = 1;
    }
    if (*tFirst > tMax) return false;
    const float x = (min0 - max1) / s;
    if (x < tMax) *tLast = x;
  } else {
    // Already overlapping with no relative motion along the axis, so this axis never parts them.
    // It also lets a zero axis through, since its projections and speed are all 0, and guards the
    // division below.
    if (s == 0.0f) return true;
    const float x = s > 0.0f ? (max0 - min1) / s : (min0 - max1) / s;
    if (x < tMax) *tLast = x;
  }
  // Equal times pass, so shapes that meet and part at the same instant still count as meeting.
  return !(*tLast < *tFirst);
}

// Visits the moving-triangle axes in order; stops at the first false.
template <typename TStep>
bool forEachTriangleAxis(const SMeshTriangle& a, const SMeshTriangle& b, TStep step) {
  const CVector nA = a.normal();
  const CVector nB = b.normal();
  if (!step(nA)) return false;
  // With parallel normals the edge cross products would all point along the shared normal and add
  // nothing, so the in-plane perpendiculars of each triangle's edges are tried instead: 7 axes in
  // all, against 11 in the general case.
  if (nearlyParallel(nA, nB)) {
    for (int32_t k = 0; k < 3; ++k)
      if (!step(nA.crossProduct(a.edge(k)))) return false;
    for (int32_t k = 0; k < 3; ++k)
      if (!step(nB.crossProduct(b.edge(k)))) return false;
    return true;
  }
  if (!step(nB)) return false;
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i)
      if (!step(a.edge(i).crossProduct(b.edge(j)))) return false;
  return true;
}

// Keeps the order of the slots, so a face listed in loop order comes out as a rectangle whose
// neighbouring corners are adjacent.
void boxFaceCorners(const SBox& box, const CVector& shift, const int32_t* slots, CVector* out) {
  for (int32_t i = 0; i < 4; ++i) out[i] = box.corner(slots[i]) + shift;
}

}  // namespace

void projectTriangleConfig(SSatConfig* out, const STriangle& t, const CVector& axis) {
  float p[3] = {axis.dot(t.vertex0), axis.dot(t.vertex1), axis.dot(t.vertex2)};
  int32_t idx[3] = {0, 1, 2};
  // Insertion sort that moves the vertex indices along with the projections. For projections (3,
  // 1, 2) it ends with (1, 2, 3) and indices (1, 2, 0).
  for (int32_t i = 1; i < 3; ++i) {
    for (int32_t j = i; j > 0 && p[j] < p[j - 1]; --j) {
      const float tp = p[j];
      p[j] = p[j - 1];
      p[j - 1] = tp;
      const int32_t ti = idx[j];
      idx[j] = idx[j - 1];
      idx[j - 1] = ti;
    }
  }
  out->configIndex[0] = idx[0];
  out->configIndex[1] = idx[1];
  out->configIndex[2] = idx[2];
  out->configMin = p[0];
  out->configMid = p[1];
  out->configMax = p[2];
  const float d1 = p[1] - p[0];
  const float d2 = p[2] - p[1];
  // The whole spread must be within tolerance for kind 2, not just both gaps. Projections 0, 0.005
  // and 0.010 have two small gaps but a spread above 0.0078125, so they fall to kind 3, which is
  // tried before kind 4.
  if (d1 <= kSatConfigTolerance && p[2] - p[0] <= kSatConfigTolerance) {
    out->configKind = 2;
  } else if (d1 <= kSatConfigTolerance) {
    out->configKind = 3;
  } else if (d2 <= kSatConfigTolerance) {
    out->configKind = 4;
  } else {
    out->configKind = 5;
  }
}

void projectBoxConfig(SSatConfig* out, const SBox& box, const CVector& axis) {
  float d[3];
  float r = 0.0f;
  int32_t zeros = 0;
  int32_t zeroAxis = -1;
  int32_t liveAxis = -1;
  int32_t minVertex = 0;
  // The axes are not normalised: a zero is judged against the axis length,
  // so a cross product of a box axis counts as perpendicular to it.
  const float axisLength = std::sqrt(axis.lengthSquared());
  // The floor at length 1 stops the threshold shrinking with short axes. On a zero axis all three
  // directions therefore count as perpendicular, and the box ends up as kind 8.
  const float zero = kCollisionEpsilon * (axisLength > 1.0f ? axisLength : 1.0f) * 4.0f;
  for (int32_t k = 0; k < 3; ++k) {
    d[k] = axis.dot(box.axis(k));
    // Summing the extents scaled by |d| gives the box's half-width on the axis, so no corner has
    // to be projected.
    r += box.extent(k) * std::fabs(d[k]);
    if (std::fabs(d[k]) < zero) {
      ++zeros;
      zeroAxis = k;
    } else {
      liveAxis = k;
      // Bit k picks the box's positive end along axis k, which is the lower one on the projection
      // when d[k] is negative. Perpendicular axes leave their bit clear, and the edge and face
      // cases below depend on that.
      if (d[k] <= 0.0f) minVertex |= 1 << k;
    }
  }
  const float c = axis.dot(box.centre);
  out->configMin = c - r;
  out->configMax = c + r;
  out->configMid = kSmallestNormalFloat;
  for (int32_t& s : out->configIndex) s = 0;
  if (zeros == 1) {
    out->configKind = 7;
    // The edges run along the perpendicular axis, so their two ends differ in that bit alone. For
    // d = (1, -1, 0) minVertex is 2 and bit is 4, giving the lowest edge 2-6 and the highest edge
    // 1-5.
    const int32_t bit = 1 << zeroAxis;
    const int32_t maxVertex = (7 & ~bit) & ~minVertex;
    out->configIndex[0] = minVertex;
    out->configIndex[1] = minVertex | bit;
    out->configIndex[6] = maxVertex;
    out->configIndex[7] = maxVertex | bit;
  } else if (zeros == 2) {
    out->configKind = 6;
    const int32_t i = (liveAxis + 1) % 3;
    const int32_t j = (liveAxis + 2) % 3;
    const int32_t minBit = minVertex & (1 << liveAxis);
    const int32_t maxBit = minBit ^ (1 << liveAxis);
    // Successive entries differ in one bit, so the corners go round the face instead of crossing
    // it. With axis 0 live and d[0] positive the low face is 0, 2, 6, 4 and the high face 1, 3, 7,
    // 5.
    const int32_t loop[4] = {0, 1 << i, (1 << i) | (1 << j), 1 << j};
    for (int32_t s = 0; s < 4; ++s) {
      out->configIndex[s] = loop[s] | minBit;
      out->configIndex[4 + s] = loop[s] | maxBit;
    }
  } else {
    // Taken with no perpendicular axis, and also when all three are; the lowest and highest
    // corners are opposite, hence 7 - minVertex.
    out->configKind = 8;
    out->configIndex[0] = minVertex;
    out->configIndex[7] = 7 - minVertex;
  }
}

bool satIntervalStep(float* tFirst, float* tLast, const CVector& axis, const CVector& velocity, float min0,
                     float max0, float min1, float max1, float tMax) {
  int32_t side;
  return intervalStep(tFirst, tLast, axis.dot(velocity), min0, max0, min1, max1, tMax, &side);
}

bool satConfigStep(SSatFirstContact* state, const SSatConfig& c0, const SSatConfig& c1, const CVector& axis,
                   const CVector& velocity, float tMax) {
  int32_t side;
  const bool ok = intervalStep(&state->tFirst, &state->tLast, axis.dot(velocity), c0.configMin, c0.configMax,
                               c1.configMin, c1.configMax, tMax, &side);
  // The configurations belong to the axis that last raised tFirst. If no axis raises it, side
  // keeps the caller's starting value and the saved configurations are never filled in, so side
  // must be checked before they are read.
  if (side >= 0) {
    state->firstConfig0 = c0;
    state->firstConfig1 = c1;
    state->firstAxis = axis;
    state->side = side;
  }
  return ok;
}

bool satTriangleAxisSeparates(const CVector& axis, const SMeshTriangle& a, const SMeshTriangle& b) {
  // A cross product of near-parallel edges has no usable direction, and its nearly equal
  // projections would pass for a separation.
  if (axis.lengthSquared() <= kCollisionEpsilon) return false;
  float minA, maxA, minB, maxB;
  projectTriangle(a, axis, &minA, &maxA);
  projectTriangle(b, axis, &minB, &maxB);
  return !(minA < maxB && minB < maxA);
}

bool testTrianglesOverlap(const SMeshTriangle& a, const SMeshTriangle& b) {
  const CVector nA = a.normal();
  const CVector nB = b.normal();
  if (satTriangleAxisSeparates(nA, a, b) || satTriangleAxisSeparates(nB, a, b)) return false;
  if (nA.crossProduct(nB).lengthSquared() <= kCollisionEpsilon) {
    for (int32_t k = 0; k < 3; ++k)
      if (satTriangleAxisSeparates(nA.crossProduct(a.edge(k)), a, b)) return false;
    for (int32_t k = 0; k < 3; ++k)
      if (satTriangleAxisSeparates(nB.crossProduct(b.edge(k)), a, b)) return false;
    return true;
  }
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i)
      if (satTriangleAxisSeparates(a.edge(i).crossProduct(b.edge(j)), a, b)) return false;
  return true;
}

bool testMovingTriangles(const SMeshTriangle& a, const SMeshTriangle& b, const CVector& v, float tMax,
                         float* tFirst, float* tLast) {
  float first = 0.0f;
  float last = FLT_MAX;
  // The interval rule wants the velocity of shape 1 relative to shape 0; here shape 0 is the one
  // that moves, so the sign turns.
  const CVector rel = -v;
  const bool ok = forEachTriangleAxis(a, b, [&](const CVector& axis) {
    float min0, max0, min1, max1;
    projectTriangle(a, axis, &min0, &max0);
    projectTriangle(b, axis, &min1, &max1);
    return satIntervalStep(&first, &last, axis, rel, min0, max0, min1, max1, tMax);
  });
  // On failure the caller's tFirst and tLast are left untouched.
  if (!ok) return false;
  *tFirst = first;
  *tLast = last;
  return true;
}

bool findMovingTriangles(const SMeshTriangle& a, const SMeshTriangle& b, const CVector& v, float tMax,
                         float* tFirst, float* tLast, SClipPolygon* out) {
  SSatFirstContact st;
  st.tFirst = 0.0f;
  st.tLast = FLT_MAX;
  st.side = 2;
  st.shape0 = &a;
  st.shape1 = &b;
  const CVector rel = -v;
  const bool ok = forEachTriangleAxis(a, b, [&](const CVector& axis) {
    SSatConfig c0, c1;
    projectTriangleConfig(&c0, a, axis);
    projectTriangleConfig(&c1, b, axis);
    return satConfigStep(&st, c0, c1, axis, rel, tMax);
  });
  if (!ok) return false;
  *tFirst = st.tFirst;
  *tLast = st.tLast;
  // A where it stands at the first contact.
  const SMeshTriangle am = translated(a, v * st.tFirst);
  // Moving A does not change the order of its vertices along an axis, so the indices saved from
  // the unmoved triangle still hold for am.
  const CVector nA = am.normal();
  const CVector nB = b.normal();
  const int32_t kA = st.firstConfig0.configKind;
  const int32_t kB = st.firstConfig1.configKind;
  const int32_t* iA = st.firstConfig0.configIndex;
  const int32_t* iB = st.firstConfig1.configIndex;
  out->vertexCount = 0;
  // A lies below B, so A's highest features meet B's lowest. A single vertex on either side
  // settles it first; after that each triangle can only offer an edge (A kind 4, B kind 3) or its
  // whole face (kind 2), and the remaining branches cover those four pairings.
  if (st.side == 1) {
    if (kA == 3 || kA == 5) {
      setPoint(out, am.vertex(iA[2]), nB);
    } else if (kB == 4 || kB == 5) {
      setPoint(out, b.vertex(iB[0]), -nA);
    } else if (kA == 4 && kB == 3) {
      const CVector& a1 = am.vertex(iA[1]);
      const CVector& b0 = b.vertex(iB[0]);
      edgeCrossingContactSet(out, a1, am.vertex(iA[2]) - a1, b0, b.vertex(iB[1]) - b0);
    } else if (kA == 4) {
      const CVector& a1 = am.vertex(iA[1]);
      clipSegmentToTriangle(out, a1, am.vertex(iA[2]) - a1, b);
      setAllNormals(out, nB);
    } else if (kB == 3) {
      const CVector& b0 = b.vertex(iB[0]);
      clipSegmentToTriangle(out, b0, b.vertex(iB[1]) - b0, am);
      setAllNormals(out, -nA);
    } else {
      clipTriangleToTriangle(out, am, b);
      setAllNormals(out, nB);
    }
  } else if (st.side == 0) {
    // The same table with the roles swapped: B's highest features meet A's lowest, so kinds 3 and
    // 4 trade meanings.
    if (kB == 3 || kB == 5) {
      setPoint(out, b.vertex(iB[2]), -nA);
    } else if (kA == 4 || kA == 5) {
      setPoint(out, am.vertex(iA[0]), nB);
    } else if (kB == 4 && kA == 3) {
      const CVector& a0 = am.vertex(iA[0]);
      const CVector& b1 = b.vertex(iB[1]);
      edgeCrossingContactSet(out, a0, am.vertex(iA[1]) - a0, b1, b.vertex(iB[2]) - b1);
    } else if (kB == 4) {
      const CVector& b1 = b.vertex(iB[1]);
      clipSegmentToTriangle(out, b1, b.vertex(iB[2]) - b1, am);
      setAllNormals(out, -nA);
    } else if (kA == 3) {
      const CVector& a0 = am.vertex(iA[0]);
      clipSegmentToTriangle(out, a0, am.vertex(iA[1]) - a0, b);
      setAllNormals(out, nB);
    } else {
      clipTriangleToTriangle(out, am, b);
      setAllNormals(out, nB);
    }
  } else {
    // No axis had a gap to close, so the triangles overlap from the start; tFirst is still 0 and
    // am has not moved.
    triangleIntersectionContactSet(out, am, b);
  }
  // An edge crossing's normal is a bare cross product: turn it to point from
  // B towards A on the deciding axis, like the face normals of the table.
  if (st.side != 2 && out->vertexCount == 1) {
    // On side 1 A is below, so a normal towards A must have a negative component along the axis.
    // With axis (0, 0, 1) a normal of (0, 0, 1) gives 1 and is turned round. This runs for every
    // one-point set, vertex contacts included.
    const float along = out->normals[0].dot(st.firstAxis);
    if ((st.side == 1 && along > 0.0f) || (st.side == 0 && along < 0.0f)) out->normals[0] = -out->normals[0];
  }
  return true;
}

int32_t findMovingBoxTriangle(const SMeshTriangle& tri, const SBox& box, const CVector& v, float tMax,
                              float* tFirst, float* tLast, SClipPolygon* out) {
  SSatFirstContact st;
  st.tFirst = kSmallestNormalFloat;
  st.tLast = FLT_MAX;
  st.side = 2;
  st.shape0 = &tri;
  st.shape1 = &box;
  *tFirst = st.tFirst;
  // The triangle is shape 0 and the box, which moves, is shape 1, so v goes in without a change of
  // sign.
  auto step = [&](const CVector& axis) {
    SSatConfig c0, c1;
    projectTriangleConfig(&c0, tri, axis);
    projectBoxConfig(&c1, box, axis);
    return satConfigStep(&st, c0, c1, axis, v, tMax);
  };
  const CVector n = tri.normal();
  if (!step(n)) return 0;
  for (int32_t k = 0; k < 3; ++k)
    if (!step(box.axis(k))) return 0;
  bool parallel = false;
  for (int32_t k = 0; k < 3; ++k) {
    const float c = n.dot(box.axis(k));
    // When the triangle's normal runs along a box axis, the box axes already supply the box's
    // in-plane directions, and only the perpendiculars of the triangle's own edges remain to be
    // tried.
    if (std::fabs(1.0f - c * c) < kCollisionEpsilon) parallel = true;
  }
  if (parallel) {
    for (int32_t k = 0; k < 3; ++k)
      if (!step(n.crossProduct(tri.edge(k)))) return 0;
  } else {
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j)
        if (!step(tri.edge(j).crossProduct(box.axis(i)))) return 0;
  }
  // These axes are perpendicular to the motion, so apart from rounding the relative speed on them
  // is 0 and a gap there can never close. This rejects a box whose path passes beside the
  // triangle.
  for (int32_t k = 0; k < 3; ++k)
    if (!step(v.crossProduct(box.axis(k)))) return 0;
  *tFirst = st.tFirst;
  *tLast = st.tLast;
  // Side 2 means no axis had a gap at the start. Both times have been written by now, but the
  // contact set is left alone.
  if (!(st.tFirst >= 0.0f) || st.side == 2) return 2;

  const CVector shift = v * st.tFirst;
  const int32_t kT = st.firstConfig0.configKind;
  const int32_t kBox = st.firstConfig1.configKind;
  const int32_t* iT = st.firstConfig0.configIndex;
  const int32_t* iB = st.firstConfig1.configIndex;
  // Side 0: the triangle lies above the box on the axis, so the triangle's
  // minimum features meet the box's maximum ones; side 1 the reverse.
  const bool above = st.side == 0;
  const int32_t triVertex = above ? iT[0] : iT[2];
  const int32_t triEdge0 = above ? iT[0] : iT[1];
  const int32_t triEdge1 = above ? iT[1] : iT[2];
  // The triangle touches with a single vertex when its facing end holds just one: the minimum for
  // kinds 4 and 5, the maximum for 3 and 5. Otherwise it is an edge or, for kind 2, the whole
  // face.
  const bool triPoint = above ? (kT == 4 || kT == 5) : (kT == 3 || kT == 5);
  const bool triEdge = above ? kT == 3 : kT == 4;
  const int32_t* faceSlots = above ? iB + 4 : iB;
  const int32_t boxVertex = above ? iB[7] : iB[0];
  const int32_t boxEdge0 = above ? iB[6] : iB[0];
  const int32_t boxEdge1 = above ? iB[7] : iB[1];
  out->vertexCount = 0;
  if (triPoint) {
    // The zero normal is only a filler; every contact gets the deciding axis as its normal at the
    // end.
    setPoint(out, tri.vertex(triVertex), CVector(0, 0, 0));
  } else if (kBox == 8) {
    setPoint(out, box.corner(boxVertex) + shift, CVector(0, 0, 0));
  } else if (kT == 2 && kBox == 6) {
    CVector face[4];
    boxFaceCorners(box, shift, faceSlots, face);
    clipTriangleToRectangle(out, tri, face[0], face[1], face[2], face[3]);
  } else if (kT == 2 && kBox == 7) {
    const CVector e0 = box.corner(boxEdge0) + shift;
    clipSegmentToTriangle(out, e0, box.corner(boxEdge1) + shift - e0, tri);
  } else if (triEdge && kBox == 6) {
    CVector face[4];
    boxFaceCorners(box, shift, faceSlots, face);
    const CVector& s = tri.vertex(triEdge0);
    clipSegmentToRectangle(out, s, tri.vertex(triEdge1) - s, face[0], face[1], face[2], face[3]);
  } else if (triEdge && kBox == 7) {
    const CVector& s = tri.vertex(triEdge0);
    const CVector e0 = box.corner(boxEdge0) + shift;
    edgeCrossingContactSet(out, s, tri.vertex(triEdge1) - s, e0, box.corner(boxEdge1) + shift - e0);
  }
  CVector normal = st.firstAxis;
  normalizeRobust(normal);
  // Turns the axis to point from the contact towards the moved box's centre. With the contact at
  // height 2, the centre at 3 and an axis of (0, 0, -1), the product is 1, so the normal becomes
  // (0, 0, 1). An empty set skips this, and the function still returns 1.
  if (out->vertexCount > 0 && normal.dot(out->positions[0] - (box.centre + shift)) > 0.0f) normal = -normal;
  setAllNormals(out, normal);
  return 1;
}
