/*
 * Provides the vector, projection and clipping routines from which contact points are built.
 * Nearly all clipping comes down to cutting against one half-space, n . p >= d: the box,
 * rectangle, prism and convex face routines derive their bounding planes and apply them one after
 * another, each working on what the previous cut left. Polygons are cut in place and a vertex
 * count of 0 means nothing is left, which ends the sequence. The contact set builders first load a
 * segment or triangle into the output polygon and then run those cuts on it.
 */
#include "collision_records/collision_geometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Bits 0, 1 and 2 of k choose the positive side of axes 0, 1 and 2, so k = 5 is the corner at
// +axis0, -axis1, +axis2.
CVector SBox::corner(int32_t k) const {
  CVector p = centre;
  p += axis0 * ((k & 1) ? extent0 : -extent0);
  p += axis1 * ((k & 2) ? extent1 : -extent1);
  p += axis2 * ((k & 4) ? extent2 : -extent2);
  return p;
}

// The edges are stored values, so this must run again after a vertex changes.
void SMeshTriangle::calcEdges() {
  edge0 = vertex1 - vertex0;
  edge1 = vertex2 - vertex1;
  edge2 = vertex0 - vertex2;
}

// Dividing by the largest component first keeps the squares from overflowing or vanishing for very
// large or very small vectors. For (3, 0, 4) big is 4, the quotients are 0.75 and 0, s is 1.25 and
// r is 0.8, giving (0.6, 0, 0.8) and the returned length 1.25 * 4 = 5.
float normalizeRobust(float* x, float* y, float* z) {
  const float ax = std::fabs(*x);
  const float ay = std::fabs(*y);
  const float az = std::fabs(*z);
  // Pick the dominant component so the quotients stay within [-1, 1].
  float* dom;
  float* o1;
  float* o2;
  float big;
  if (ax < ay) {
    if (az > ay) {
      dom = z, o1 = x, o2 = y, big = az;
    } else {
      dom = y, o1 = x, o2 = z, big = ay;
    }
  } else if (az > ax) {
    dom = z, o1 = x, o2 = y, big = az;
  } else {
    // Here x is the largest magnitude, so a zero x means the whole vector is zero and there is no
    // direction to return.
    if (ax == 0.0f) {
      *x = *y = *z = 0.0f;
      return 0.0f;
    }
    dom = x, o1 = y, o2 = z, big = ax;
  }
  const float q1 = *o1 / big;
  const float q2 = *o2 / big;
  const float s = std::sqrt(q1 * q1 + q2 * q2 + 1.0f);
  // The dominant quotient is plus or minus 1, so its normalised value is r with the old sign; the
  // other two carry their signs in the quotients.
  const float r = 1.0f / s;
  *dom = *dom < 0.0f ? -r : r;
  *o1 = q1 * r;
  *o2 = q2 * r;
  return s * big;
}

namespace {

// One and a half times the bit pattern of 1.0: the magic of the fast
// reciprocal square root without a Newton step.
constexpr uint32_t kFastRsqrtMagic = 0x3F800000u + (0x3F800000u >> 1);
static_assert(kFastRsqrtMagic == 0x5F400000u, "fast normalisation constant");

}  // namespace

// Scales by an approximate reciprocal square root, so the result is at most about 9% too long. It
// is exact when the squared length is a power of four: for 4 the bits 0x40800000 become 0x5F400000
// - 0x20400000 = 0x3F000000, which is 0.5. A zero vector stays zero because the scale is finite.
void normalizeFast(CVector& v) {
  const float q = v.lengthSquared();
  uint32_t bits;
  std::memcpy(&bits, &q, 4);
  bits = kFastRsqrtMagic - (bits >> 1);
  float scale;
  std::memcpy(&scale, &bits, 4);
  v *= scale;
}

// The axis need not be unit length; the interval is scaled by its length, so compare only
// intervals taken on the same axis.
void projectTriangle(const STriangle& t, const CVector& axis, float* min, float* max) {
  const float a = axis.dot(t.vertex0);
  const float b = axis.dot(t.vertex1);
  const float c = axis.dot(t.vertex2);
  float lo = a, hi = a;
  if (b < lo) lo = b;
  if (b > hi) hi = b;
  if (c < lo) lo = c;
  if (c > hi) hi = c;
  *min = lo;
  *max = hi;
}

// Treats the capsule record as a flat-ended cylinder: its round caps add nothing to the interval.
// The record's axis runs the full height from the base, so its midpoint is the centre.
void projectCylinder(const SCapsule& c, const CVector& axis, float* min, float* max) {
  const float lenSq = c.axis.lengthSquared();
  // Guards the division by lenSq below; the negated form also sends a NaN length this way.
  if (!(lenSq > kCollisionEpsilon)) {
    *min = FLT_MAX;
    *max = kSmallestNormalFloat;
    return;
  }
  const float centre = axis.dot(c.base + c.axis * 0.5f);
  const float along = axis.dot(c.axis);
  // This is the squared length of the part of the projection axis perpendicular to the cylinder,
  // which scales the disc radius. For a cylinder axis (0,0,2) projected on (0,0,1), along is 2,
  // arg is 1 - 4/4 = 0 and half is 1, the half height. Rounding can push arg slightly below zero,
  // hence the test before the square root.
  const float arg = axis.lengthSquared() - along * along / lenSq;
  const float half = c.radius * (arg >= 0.0f ? std::sqrt(arg) : 0.0f) + std::fabs(along) * 0.5f;
  *min = centre - half;
  *max = centre + half;
}

// Adding absolute values picks the sign of each half extent that reaches furthest, so the eight
// corners need no separate test.
static float boxRadiusOn(const SBox& box, const CVector& axis) {
  return std::fabs(axis.dot(box.axis0)) * box.extent0 + std::fabs(axis.dot(box.axis1)) * box.extent1 +
         std::fabs(axis.dot(box.axis2)) * box.extent2;
}

float projectBoxMin(const SBox& box, const CVector& axis) { return axis.dot(box.centre) - boxRadiusOn(box, axis); }
float projectBoxMax(const SBox& box, const CVector& axis) { return axis.dot(box.centre) + boxRadiusOn(box, axis); }

// da and db are signed distances of a and b from the plane and must differ, or the division fails.
// With da = 3 and db = -1 the crossing lies 0.75 of the way from a to b.
CVector lerpToPlane(const CVector& a, const CVector& b, float da, float db) {
  const float t = da / (da - db);
  return a + (b - a) * t;
}

// Only signs and ratios of distances are used, so n need not be unit length as long as d is in the
// same scale. The vertex count must not exceed kClipPolygonCapacity on entry.
void clipPolygonToPlane(SClipPolygon* poly, const CVector& n, float d) {
  const int32_t count = poly->vertexCount;
  if (count <= 0) return;
  // Lowers the limit by a relative epsilon so that rounding does not cut off points lying on the
  // plane; with d = 0 there is no slack.
  const float relaxed = d - std::fabs(d) * kCollisionEpsilon;
  float dist[kClipPolygonCapacity];
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    dist[i] = n.dot(poly->positions[i]) - relaxed;
    if (dist[i] >= 0.0f) ++kept;
  }
  if (kept == 0) {
    poly->vertexCount = 0;
    return;
  }
  if (kept == count) return;
  // The general walk would treat a segment as a closed loop of two edges and emit the same
  // crossing twice. A single point does not get this far, since it is either wholly kept or wholly
  // removed.
  if (count == 2) {
    // A segment: the removed end moves to the crossing.
    const int32_t out = dist[0] >= 0.0f ? 1 : 0;
    poly->positions[out] = lerpToPlane(poly->positions[0], poly->positions[1], dist[0], dist[1]);
    return;
  }
  CVector pos[kClipPolygonCapacity + 1];
  CVector nrm[kClipPolygonCapacity + 1];
  int32_t m = 0;
  // Walk the edges (i -> j); emit vertex i when kept and a crossing when the
  // edge changes side. Starting at vertex 0 gives the order required: vertex
  // 0 first when it stays, else the first crossing.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = (i + 1) % count;
    const bool inI = dist[i] >= 0.0f;
    const bool inJ = dist[j] >= 0.0f;
    if (inI) {
      pos[m] = poly->positions[i];
      nrm[m] = poly->normals[i];
      ++m;
    }
    if (inI != inJ && m < kClipPolygonCapacity) {
      // f runs from j back towards i: with dist[i] = -1 and dist[j] = 3 it is 0.75, three quarters
      // of the way to i.
      const float f = dist[j] / (dist[j] - dist[i]);
      pos[m] = poly->positions[j] + (poly->positions[i] - poly->positions[j]) * f;
      // A crossing inherits the normal of the edge's end vertex, whether that vertex is kept or
      // dropped.
      nrm[m] = poly->normals[j];
      ++m;
    }
  }
  if (!(dist[0] >= 0.0f)) {
    // Vertex 0 was dropped: the list above already starts at the first
    // crossing after it, which is what an outside start calls for.
  }
  if (m > kClipPolygonCapacity) m = kClipPolygonCapacity;
  for (int32_t i = 0; i < m; ++i) {
    poly->positions[i] = pos[i];
    poly->normals[i] = nrm[i];
  }
  poly->vertexCount = m;
}

// Same cut as above, but carrying one flag bit per vertex instead of normals: bit i of edgeFlags
// belongs to vertex i and has to move with it.
void clipFlaggedPolygonToPlane(SClipPolygonFlagged* poly, const CVector& n, float d, bool edgeFlag) {
  const int32_t count = poly->vertexCount;
  if (count <= 0) return;
  constexpr int32_t kRoom = 22;
  const float relaxed = d - std::fabs(d) * kCollisionEpsilon;
  float dist[kRoom];
  int32_t kept = 0;
  const int32_t used = count < kRoom ? count : kRoom;
  for (int32_t i = 0; i < used; ++i) {
    dist[i] = n.dot(poly->positions[i]) - relaxed;
    if (dist[i] >= 0.0f) ++kept;
  }
  if (kept == 0) {
    poly->vertexCount = 0;
    return;
  }
  if (kept == used) return;
  // The meaning is inverted: a cut by a plane whose edgeFlag is set marks its new vertices 0, and
  // one whose flag is clear marks them 1.
  const uint32_t createdBit = edgeFlag ? 0u : 1u;
  if (used == 2) {
    const int32_t out = dist[0] >= 0.0f ? 1 : 0;
    poly->positions[out] = lerpToPlane(poly->positions[0], poly->positions[1], dist[0], dist[1]);
    // Replaces only the moved end's bit: with edgeFlags 0b11, out = 1 and createdBit 0 the result
    // is 0b01.
    poly->edgeFlags = (poly->edgeFlags & ~(1u << out)) | (createdBit << out);
    return;
  }
  CVector pos[kRoom + 1];
  // Rebuilt from zero because indices shift. When vertex 1 of a triangle is cut off, the output is
  // vertex 0, two crossings and vertex 2, so old bit 2 ends up at bit 3.
  uint32_t flags = 0;
  int32_t m = 0;
  for (int32_t i = 0; i < used && m < kRoom; ++i) {
    const int32_t j = (i + 1) % used;
    const bool inI = dist[i] >= 0.0f;
    const bool inJ = dist[j] >= 0.0f;
    if (inI) {
      pos[m] = poly->positions[i];
      flags |= ((poly->edgeFlags >> i) & 1u) << m;
      ++m;
    }
    if (inI != inJ && m < kRoom) {
      const float f = dist[j] / (dist[j] - dist[i]);
      pos[m] = poly->positions[j] + (poly->positions[i] - poly->positions[j]) * f;
      flags |= createdBit << m;
      ++m;
    }
  }
  for (int32_t i = 0; i < m; ++i) poly->positions[i] = pos[i];
  poly->edgeFlags = flags;
  poly->vertexCount = m;
}

void clipPolygonToBoxSlabs(SClipPolygon* poly, const SBox& box, int32_t faceAxis) {
  for (int32_t k = 0; k < 3; ++k) {
    if (k == faceAxis) continue;
    if (poly->vertexCount == 0) return;
    const CVector& u = box.axis(k);
    const float c = box.centre.dot(u);
    clipPolygonToPlane(poly, u, c - box.extent(k));
    if (poly->vertexCount == 0) return;
    // The upper bound is written as a lower bound on the negated axis. With centre 5 and extent 2
    // the two cuts keep 3 to 7.
    clipPolygonToPlane(poly, -u, -c - box.extent(k));
  }
}

// Each side vector serves as the plane normal at its own start, which bounds the area only if the
// corners follow one another around a true rectangle. For a unit square, the side (0,0) to (1,0)
// keeps x >= 0 and the opposite side keeps x <= 1. The winding does not matter.
void clipPolygonToRectangle(SClipPolygon* poly, const CVector& p0, const CVector& p1, const CVector& p2,
                            const CVector& p3) {
  const CVector* p[4] = {&p0, &p1, &p2, &p3};
  for (int32_t k = 0; k < 4 && poly->vertexCount != 0; ++k) {
    const CVector& prev = *p[(k + 3) % 4];
    const CVector e = *p[k] - prev;
    clipPolygonToPlane(poly, e, e.dot(prev));
  }
}

// The prism extends without limit along the normal, so height above the triangle is not tested.
// The cross products point inward when the normal agrees with the winding.
void clipPolygonToTrianglePrism(SClipPolygon* poly, const SMeshTriangle& t) {
  const CVector n = t.normal();
  for (int32_t k = 0; k < 3 && poly->vertexCount != 0; ++k) {
    const CVector pn = n.crossProduct(t.edge(k));
    clipPolygonToPlane(poly, pn, pn.dot(t.vertex(k)));
  }
}

void clipFlaggedPolygonToTrianglePrism(SClipPolygonFlagged* poly, const SMeshTriangle& t) {
  const CVector n = t.normal();
  for (int32_t k = 0; k < 3 && poly->vertexCount != 0; ++k) {
    const CVector pn = n.crossProduct(t.edge(k));
    // Bits 0 to 2 of extraWord are the exposure flags of edges 0 to 2, so vertices created on an
    // unexposed edge get bit 1.
    clipFlaggedPolygonToPlane(poly, pn, pn.dot(t.vertex(k)), ((t.extraWord >> k) & 1u) != 0);
  }
}

void clipPolygonToConvexFace(SClipPolygon* poly, const CVector& n, int32_t count, const uint8_t* face,
                             const CVector* points) {
  // The face is a loop of indices into points, with i = 0 closing it from the last entry. Its
  // winding must be counterclockwise about n, or the planes face outward.
  for (int32_t i = 0; i < count && poly->vertexCount != 0; ++i) {
    const CVector& prev = points[face[(i + count - 1) % count]];
    const CVector& cur = points[face[i]];
    const CVector pn = n.crossProduct(cur - prev);
    clipPolygonToPlane(poly, pn, pn.dot(cur));
  }
}

bool clipSegmentToConvexFace(CVector* a, CVector* b, bool* flagA, bool* flagB, uint32_t flagsWord,
                             int32_t edgeIndex, const CVector& n, int32_t count, const uint8_t* face,
                             const CVector* points) {
  *flagA = ((flagsWord >> (3 + edgeIndex)) & 1u) != 0;
  *flagB = ((flagsWord >> (3 + (edgeIndex + 1) % 3)) & 1u) != 0;
  // The segment is edge edgeIndex of a triangle, so its ends start with that edge's vertex flags;
  // for edge 2 these are bits 5 and 3. An end that gets cut is no longer at a vertex and takes the
  // edge's flag instead.
  const bool f = ((flagsWord >> edgeIndex) & 1u) != 0;
  for (int32_t i = 0; i < count; ++i) {
    const CVector& prev = points[face[(i + count - 1) % count]];
    const CVector& cur = points[face[i]];
    const CVector pn = n.crossProduct(cur - prev);
    const float d = pn.dot(cur);
    const float da = pn.dot(*a) - d;
    const float db = pn.dot(*b) - d;
    // Earlier planes may already have moved a or b, so on false their positions are no longer the
    // caller's originals.
    if (da < 0.0f && db < 0.0f) {
      *flagA = *flagB = false;
      return false;
    }
    if (da < 0.0f) {
      *a = lerpToPlane(*a, *b, da, db);
      *flagA = f;
    } else if (db < 0.0f) {
      *b = lerpToPlane(*a, *b, da, db);
      *flagB = f;
    }
  }
  return true;
}

bool clipSegmentToConvexFaceWithSlack(CVector* a, CVector* b, const CVector& n, int32_t count,
                                      const uint8_t* face, const CVector* points) {
  for (int32_t i = 0; i < count; ++i) {
    const CVector& prev = points[face[(i + count - 1) % count]];
    const CVector& cur = points[face[i]];
    CVector pn = n.crossProduct(cur - prev);
    // Needed so that the 0.01 slack below is a distance; without it the slack would shrink or grow
    // with the edge length.
    normalizeRobust(pn);
    const float d = pn.dot(cur);
    // Shifts each plane outward, so an end 0.005 outside is left alone, and one further out is
    // moved to the shifted plane instead of the face's edge.
    const float da = pn.dot(*a) - d + 0.01f;
    const float db = pn.dot(*b) - d + 0.01f;
    if (da < 0.0f && db < 0.0f) return false;
    if (da < 0.0f) {
      *a = lerpToPlane(*a, *b, da, db);
    } else if (db < 0.0f) {
      *b = lerpToPlane(*a, *b, da, db);
    }
  }
  return true;
}

void clipSegmentToTriangle(SClipPolygon* out, const CVector& start, const CVector& vector,
                           const SMeshTriangle& t) {
  out->vertexCount = 2;
  out->positions[0] = start;
  out->positions[1] = start + vector;
  out->normals[0] = out->normals[1] = t.normal();
  clipPolygonToTrianglePrism(out, t);
}

void clipTriangleToRectangle(SClipPolygon* out, const STriangle& t, const CVector& p0, const CVector& p1,
                             const CVector& p2, const CVector& p3) {
  // Normals are not written here, but the cuts still copy them along with the vertices, so they
  // mean something only if the caller filled them beforehand.
  out->vertexCount = 3;
  out->positions[0] = t.vertex0;
  out->positions[1] = t.vertex1;
  out->positions[2] = t.vertex2;
  clipPolygonToRectangle(out, p0, p1, p2, p3);
}

void clipSegmentToRectangle(SClipPolygon* out, const CVector& start, const CVector& vector, const CVector& p0,
                            const CVector& p1, const CVector& p2, const CVector& p3) {
  out->vertexCount = 2;
  out->positions[0] = start;
  out->positions[1] = start + vector;
  clipPolygonToRectangle(out, p0, p1, p2, p3);
}

// The first triangle only supplies the bounding planes; the points and normals come from the
// second.
void clipTriangleToTriangle(SClipPolygon* out, const SMeshTriangle& prism, const SMeshTriangle& clipped) {
  out->vertexCount = 3;
  out->positions[0] = clipped.vertex0;
  out->positions[1] = clipped.vertex1;
  out->positions[2] = clipped.vertex2;
  out->normals[0] = out->normals[1] = out->normals[2] = clipped.normal();
  clipPolygonToTrianglePrism(out, prism);
}

void edgeCrossingContactSet(SClipPolygon* out, const CVector& sA, const CVector& dA, const CVector& sB,
                            const CVector& dB) {
  CVector c = dA.crossProduct(dB);
  const float aa = dA.lengthSquared();
  const float bb = dB.lengthSquared();
  // Compares the squared sine of the angle with epsilon, independent of the segment lengths. It
  // also keeps denom, which equals the squared length of c, away from zero. A zero-length segment
  // fails the test and takes the parallel path.
  if (c.lengthSquared() > kCollisionEpsilon * aa * bb) {
    // The closest points of the two lines; at a crossing they coincide, and
    // the midpoint splits any small gap left by the caller's tolerance.
    const CVector w = sA - sB;
    const float ab = dA.dot(dB);
    const float denom = aa * bb - ab * ab;
    // s and t are not limited to 0..1, so the caller must already know that the segments cross.
    // For sA = (0,0,0), dA = (2,0,0), sB = (1,-1,0), dB = (0,2,0) both come out as 0.5 and meet at
    // (1,0,0).
    const float s = (ab * dB.dot(w) - bb * dA.dot(w)) / denom;
    const float t = (aa * dB.dot(w) - ab * dA.dot(w)) / denom;
    const CVector pa = sA + dA * s;
    const CVector pb = sB + dB * t;
    normalizeRobust(c);
    out->vertexCount = 1;
    out->positions[0] = (pa + pb) * 0.5f;
    out->normals[0] = c;
    return;
  }
  // Parallel: keep the part of A that lies within B's extent along B.
  out->vertexCount = 2;
  out->positions[0] = sA;
  out->positions[1] = sA + dA;
  out->normals[0].clear();
  out->normals[1].clear();
  clipPolygonToPlane(out, dB, dB.dot(sB));
  if (out->vertexCount != 0) clipPolygonToPlane(out, -dB, -dB.dot(sB + dB));
}

void triangleIntersectionContactSet(SClipPolygon* out, const SMeshTriangle& a, const SMeshTriangle& b) {
  const CVector nA = a.normal();
  const CVector nB = b.normal();
  const CVector c = nA.crossProduct(nB);
  // Nearly parallel planes have no stable line of intersection, so the overlap of the faces is
  // used instead.
  if (!(c.lengthSquared() >= kCollisionEpsilon * nA.lengthSquared() * nB.lengthSquared())) {
    clipTriangleToTriangle(out, a, b);
    return;
  }
  // A's trace on B's plane, clipped to B's prism, is where the two cut.
  const float dB = nB.dot(b.vertex0);
  float d[3];
  for (int32_t k = 0; k < 3; ++k) d[k] = nB.dot(a.vertex(k)) - dB;
  out->vertexCount = 0;
  // Collects at most two points where A's outline meets B's plane; they already lie within A, so
  // only B's prism is left to apply.
  for (int32_t k = 0; k < 3 && out->vertexCount < 2; ++k) {
    const int32_t j = (k + 1) % 3;
    if (d[k] == 0.0f) {
      out->positions[out->vertexCount] = a.vertex(k);
      // Requiring a nonzero d[j] avoids emitting a vertex on the plane twice. With d = (0, 2, -2),
      // vertex 0 is taken as it is and the edge from 1 to 2 adds its midpoint.
      out->normals[out->vertexCount++] = nB;
    } else if ((d[k] < 0.0f) != (d[j] < 0.0f) && d[j] != 0.0f) {
      out->positions[out->vertexCount] = lerpToPlane(a.vertex(k), a.vertex(j), d[k], d[j]);
      out->normals[out->vertexCount++] = nB;
    }
  }
  if (out->vertexCount == 0) return;
  clipPolygonToTrianglePrism(out, b);
}
